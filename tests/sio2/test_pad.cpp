// The pad protocol and the host pad interface, through the SIO2 registers.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/clock.h"
#include "sio2/pad_host.h"
#include "sio2/pad.h"
#include "sio2/sio2.h"
#include "tests/sio2/sio2_util.h"
#include "tests/support/capture_stderr.h"
#include "tests/support/env.h"

namespace {

using namespace sio2test;
using ps2::sio2::host_pad_connected;
using ps2::sio2::host_pads;
using ps2::sio2::pad_aux;
using ps2::sio2::sio2;

// Bits of the buttons word. A poll reply carries the word inverted, low byte first: kCross alone
// is ~0x4000 = 0xBFFF, sent as FF BF.
constexpr u16 kCross = 0x4000, kCircle = 0x2000, kRight = 0x0020, kL2 = 0x0100;

class Pad : public ::testing::Test {
 protected:
  // sio2_reset() leaves the pressures alone, so a value set by one test would reach the next
  // unless they are refilled here.
  void SetUp() override {
    host_pad_connected[0] = 1;
    host_pad_connected[1] = 0;
    for (auto& p : pad_aux[0].pressures) p = 0xFF;
    sio2_reset();
  }
};

// State expected once the command has run. The reply to 0x43 still uses the state from before it:
// entering config answers 41, and the command that leaves config answers F3.
struct ModeAfter {
  u8 mode, config, lock;
};

struct PadCase {
  const char* name;
  std::vector<std::string> before;  // commands sent first, rx 9 each
  std::function<void()> host;       // host input before the command
  std::string tx;
  // Exact reply length: a longer reply is cut, a shorter one is filled up with FF.
  u32 rx;
  std::string reply;
  ModeAfter after;
};

void no_input() {}

// Parameters count from t[0], the 01 byte. 0x43 takes config from t[3] and keeps it when t[3] is
// absent; 0x44 takes the mode from t[3] and the lock from t[4] (03 locks, 00 and 02 do not), and
// changes nothing without t[4]. 0x44 and 0x4F work outside config mode too. For 0x46 and 0x4C a
// missing t[3] gives the same reply as 01. While config is on, the second reply byte is F3
// whatever the mode.
const std::vector<PadCase> kCases = {
    {"40_digital", {}, no_input, "01 40 00 00 00 00 00 00 00", 9, "FF 41 5A 00 00 02 00 00 5A", {0x41, 0, 0}},
    {"41_digital", {}, no_input, "01 41 00 00 00 00 00 00 00", 9, "FF 41 5A 00 00 00 00 00 00", {0x41, 0, 0}},
    {"41_analog_reports_mask", {"01 44 00 01 00"}, no_input, "01 41 00 00 00 00 00 00 00", 9,
     "FF 73 5A FF FF 03 00 00 5A", {0x73, 0, 0}},
    {"42_digital_cross", {}, [] { pad_set_buttons(0, kCross); }, "01 42 00 00 00", 5, "FF 41 5A FF BF",
     {0x41, 0, 0}},
    {"42_reply_cut_to_rx", {}, [] { pad_set_buttons(0, kCross); }, "01 42 00 00 00", 3, "FF 41 5A", {0x41, 0, 0}},
    {"42_rx_longer_than_reply", {}, no_input, "01 42 00 00 00", 7, "FF 41 5A FF FF FF FF", {0x41, 0, 0}},
    {"43_enters_config_with_poll_reply", {}, [] { pad_set_buttons(0, kCircle); }, "01 43 00 01 00", 5,
     "FF 41 5A FF DF", {0x41, 1, 0}},
    {"43_in_config", {"01 43 00 01"}, no_input, "01 43 00 00 00 00 00 00 00", 9, "FF F3 5A 00 00 00 00 00 00",
     {0x41, 0, 0}},
    {"43_without_t3_keeps_config", {"01 43 00 01"}, no_input, "01 43 00", 9, "FF F3 5A 00 00 00 00 00 00",
     {0x41, 1, 0}},
    {"44_analog_locked", {"01 43 00 01"}, no_input, "01 44 00 01 03 00 00 00 00", 9,
     "FF F3 5A 00 00 00 00 00 00", {0x73, 1, 1}},
    {"44_digital_unlocked", {"01 43 00 01", "01 44 00 01 03"}, no_input, "01 44 00 00 02", 9,
     "FF F3 5A 00 00 00 00 00 00", {0x41, 1, 0}},
    {"44_needs_t4", {"01 43 00 01"}, no_input, "01 44 00 01", 9, "FF F3 5A 00 00 00 00 00 00", {0x41, 1, 0}},
    {"45_digital", {}, no_input, "01 45 00 00 00 00 00 00 00", 9, "FF 41 5A 03 02 00 02 01 00", {0x41, 0, 0}},
    {"45_analog", {"01 44 00 01 00"}, no_input, "01 45 00 00 00 00 00 00 00", 9, "FF 73 5A 03 02 01 02 01 00",
     {0x73, 0, 0}},
    {"46_zero", {}, no_input, "01 46 00 00 00 00 00 00 00", 9, "FF 41 5A 00 00 01 02 00 0A", {0x41, 0, 0}},
    {"46_one", {}, no_input, "01 46 00 01 00 00 00 00 00", 9, "FF 41 5A 00 00 01 01 01 14", {0x41, 0, 0}},
    {"46_no_t3", {}, no_input, "01 46 00", 9, "FF 41 5A 00 00 01 01 01 14", {0x41, 0, 0}},
    {"47", {}, no_input, "01 47 00 00 00 00 00 00 00", 9, "FF 41 5A 00 00 02 00 01 00", {0x41, 0, 0}},
    {"4C_zero", {}, no_input, "01 4C 00 00 00 00 00 00 00", 9, "FF 41 5A 00 00 00 04 00 00", {0x41, 0, 0}},
    {"4C_one", {}, no_input, "01 4C 00 01 00 00 00 00 00", 9, "FF 41 5A 00 00 00 07 00 00", {0x41, 0, 0}},
    {"4C_no_t3", {}, no_input, "01 4C 00", 9, "FF 41 5A 00 00 00 07 00 00", {0x41, 0, 0}},
    {"4D", {}, no_input, "01 4D 00 00 01 FF FF FF FF", 9, "FF 41 5A FF FF FF FF FF FF", {0x41, 0, 0}},
    {"4F_in_config", {"01 43 00 01"}, no_input, "01 4F 00 FF FF 03 00 00 00", 9, "FF F3 5A 00 00 00 00 00 5A",
     {0x79, 1, 0}},
    {"4F_short_sets_mode_only", {}, no_input, "01 4F 00", 9, "FF 41 5A 00 00 00 00 00 5A", {0x79, 0, 0}},
    {"other_command_polls", {}, [] { pad_set_buttons(0, kCross); }, "01 50 00 00 00", 5, "FF 41 5A FF BF",
     {0x41, 0, 0}},
    {"one_byte_is_command_0", {}, no_input, "01", 5, "FF 41 5A FF FF", {0x41, 0, 0}},
    {"analog_mode_after_43_44_43",
     {"01 43 00 01", "01 44 00 01 03", "01 43 00 00"},
     [] {
       pad_set_buttons(0, kCross);
       // A different value per axis shows the order: axes 0 to 3 follow the buttons as 10 11 12
       // 13. The lock set by 0x44 also survives leaving config.
       for (int a = 0; a < 4; ++a) pad_set_analog(0, a, static_cast<u8>(0x10 + a));
     },
     "01 42 00 00 00 00 00 00 00", 9, "FF 73 5A FF BF 10 11 12 13", {0x73, 0, 1}},
    {"pressure_mode_poll",
     {"01 43 00 01", "01 4F 00 FF FF 03", "01 43 00 00"},
     [] {
       // 0x0020 | 0x4000 | 0x0100 = 0x4120; inverted that is 0xBEDF, sent as DF BE.
       pad_set_buttons(0, kRight | kCross | kL2);
       // Pressures are indexed by button bit: Right is bit 5 (A5), L2 bit 8 (A8), Cross bit 14
       // (AE). The reply has its own order for the twelve pressure bytes, and buttons that are not
       // held send 00 although a pressure is stored for them.
       for (int i = 0; i < 16; ++i) pad_set_pressure(0, i, static_cast<u8>(0xA0 + i));
     },
     "01 42 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", 21,
     "FF 79 5A DF BE 80 80 80 80 A5 00 00 00 00 00 AE 00 00 00 A8 00", {0x79, 0, 0}},
};

void PrintTo(const PadCase& c, std::ostream* os) { *os << c.name; }

class PadProtocol : public Pad, public ::testing::WithParamInterface<PadCase> {};

TEST_P(PadProtocol, ReplyAndState) {
  const PadCase& c = GetParam();
  for (const std::string& cmd : c.before) transfer(0, cmd, 9);
  c.host();
  EXPECT_EQ(text(transfer(0, c.tx, c.rx)), c.reply);
  const ps2::sio2::PadState& pad = host_pads[0];
  EXPECT_EQ(pad.mode, c.after.mode);
  EXPECT_EQ(pad.config, c.after.config);
  EXPECT_EQ(pad.lock, c.after.lock);
}

// The name becomes part of the test name, so it has to be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Commands, PadProtocol, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Pad, MaskFrom4FIsReportedBy41) {
  transfer(0, "01 4F 00 12 34 56", 9);
  EXPECT_EQ(text(transfer(0, "01 41 00 00 00 00 00 00 00", 9)), "FF 79 5A 12 34 56 00 00 5A");
}

// A latched edge waits in pad_aux until a 0x42 poll takes it, even if the button is not held; that
// poll shows it and clears it. The 0x43 reply has the poll layout but leaves the tap out.
TEST_F(Pad, TapShowsInExactlyOnePoll) {
  pad_latch_edges(0, kCross);
  // Neither a config poll nor another command takes the tap.
  EXPECT_EQ(text(transfer(0, "01 43 00 00 00", 5)), "FF 41 5A FF FF");
  EXPECT_EQ(text(transfer(0, "01 45 00", 3)), "FF 41 5A");
  EXPECT_EQ(pad_aux[0].edges.load(), kCross);
  EXPECT_EQ(text(transfer(0, "01 42 00 00 00", 5)), "FF 41 5A FF BF");
  EXPECT_EQ(text(transfer(0, "01 42 00 00 00", 5)), "FF 41 5A FF FF");
}

TEST_F(Pad, TapOrsOntoHeldButtons) {
  pad_set_buttons(0, kCircle);
  pad_latch_edges(0, kCross);
  pad_latch_edges(0, kRight);
  // Both latches and the held button combine: 0x2000 | 0x4000 | 0x0020 = 0x6020, inverted 0x9FDF,
  // sent as DF 9F.
  EXPECT_EQ(text(transfer(0, "01 42 00 00 00", 5)), "FF 41 5A DF 9F");
}

TEST_F(Pad, VibrationFromActuatorMap) {
  // The map tells which motor each parameter byte drives: 00 in the first entry gives t[3] to the
  // small motor, 01 in the second gives t[4] to the large one. Entries of FF drive nothing.
  transfer(0, "01 4D 00 00 01 FF FF FF FF", 9);
  transfer(0, "01 42 00 01 C0", 5);
  // The large motor's strength sits in the high byte, the small motor's on/off bit in the low
  // byte.
  EXPECT_EQ(pad_get_rumble(0), 0xC001);
  // Only bit 0 drives the small motor.
  transfer(0, "01 42 00 FE 40", 5);
  EXPECT_EQ(pad_get_rumble(0), 0x4000);
  // A poll without parameters stops both motors.
  transfer(0, "01 42 00", 5);
  EXPECT_EQ(pad_get_rumble(0), 0);
  transfer(0, "01 42 00 01 C0", 5);
  transfer(0, "01 4D 00 01 00", 9);  // a new map stops them too
  EXPECT_EQ(pad_get_rumble(0), 0);
  transfer(0, "01 42 00 01 C0", 5);
  EXPECT_EQ(pad_get_rumble(0), 0x0100);  // map 01 00: large = t[3], small = t[4] & 1
}

TEST_F(Pad, UnmappedActuatorsDriveNothing) {
  transfer(0, "01 42 00 FF FF FF FF FF FF", 5);
  EXPECT_EQ(pad_get_rumble(0), 0);
}

struct NoDeviceCase {
  const char* name;
  std::function<void()> setup;
  u32 port;
  std::string tx;
};

void PrintTo(const NoDeviceCase& c, std::ostream* os) { *os << c.name; }

class PadNoDevice : public Pad, public ::testing::WithParamInterface<NoDeviceCase> {};

TEST_P(PadNoDevice, AnswersFFAndFlagsRecv1) {
  const NoDeviceCase& c = GetParam();
  c.setup();
  const Bytes tx = hex(c.tx);
  EXPECT_EQ(text(transfer(c.port, tx, 5)), "FF FF FF FF FF");
  // Compared with 0x1100 for a pad that answers, a failed transfer adds 0xC000 and bit 16 + its
  // index, here bit 16 for transfer 0.
  EXPECT_EQ(sio2_read(ps2::sio2::kSio2Recv1), 0x1D100u);
}

// In the two send2 cases and the first-byte case the pad on port 0 is connected; the port setting
// or the frame alone silences it.
const std::vector<NoDeviceCase> kNoDevice = {
    {"send2_5ffff", [] { sio2.send2[0] = 0x0005FFFF; }, 0, "01 42 00 00 00"},
    {"send2_30064", [] { sio2.send2[0] = 0x00030064; }, 0, "01 42 00 00 00"},
    {"port1_not_connected", [] {}, 1, "01 42 00 00 00"},
    {"port0_disconnected_by_host", [] { pad_set_connected(0, false); }, 0, "01 42 00 00 00"},
    {"first_byte_not_01", [] {}, 0, "81 42 00 00 00"},
    {"empty_tx", [] {}, 0, ""},
    {"port3", [] {}, 3, "01 42 00 00 00"},
    {"port2_without_card", [] {}, 2, "81 26 00 00 00"},
};

INSTANTIATE_TEST_SUITE_P(Ports, PadNoDevice, ::testing::ValuesIn(kNoDevice),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Pad, Port1AnswersOnceConnected) {
  pad_set_connected(1, true);
  EXPECT_EQ(host_pad_connected[1].load(), 1);
  EXPECT_EQ(host_pads[1].connected.load(), 1);
  pad_set_buttons(1, kCross);
  EXPECT_EQ(text(transfer(1, "01 42 00 00 00", 5)), "FF 41 5A FF BF");
  EXPECT_EQ(sio2_read(ps2::sio2::kSio2Recv1), 0x1100u);
}

TEST_F(Pad, IndexAdvancesPerTransferAndWraps) {
  sio2_write(ps2::sio2::kSio2Ctrl, 0xC);
  // Slot k: port 1 (no pad) for odd k, port 0 for even k; 5 bytes each.
  for (u32 k = 0; k < 16; ++k) sio2_write(ps2::sio2::kSio2Send3 + 4 * k, send3_word(k & 1, 5, 5));
  for (u32 n = 0; n < 17; ++n)
    for (u8 b : hex("01 42 00 00 00")) sio2_write(ps2::sio2::kSio2Fifo, b);
  // The index goes on counting past 16; only the slot lookup wraps, so the seventeenth frame has
  // to reuse one of the 16 slots.
  EXPECT_EQ(sio2.index, 17u);
  // Odd transfers k fail and each sets bit 16 + k, which gives 0xAAAA0000; the bits add up, and a
  // later good transfer does not clear them.
  EXPECT_EQ(sio2.recv1, 0xAAAA0000u | 0x1100u | 0xC000u);
  EXPECT_EQ(sio2.rx_count(), 17u * 5);
}

TEST_F(Pad, TransferWaitsForItsBytes) {
  sio2_write(ps2::sio2::kSio2Ctrl, 0xC);
  sio2_write(ps2::sio2::kSio2Send3, send3_word(0, 5, 5));
  pad_set_buttons(0, kCross);
  for (u8 b : hex("01 42 00")) sio2_write(ps2::sio2::kSio2Fifo, b);
  EXPECT_EQ(sio2.index, 0u);
  EXPECT_EQ(sio2.rx_count(), 0u);
  EXPECT_EQ(sio2_read(ps2::sio2::kSio2Rx), 0xFFu);  // empty RX FIFO
  // The fifth byte completes the frame announced in SEND3, and the transfer runs inside that
  // write, without a CTRL start.
  for (u8 b : hex("00 00")) sio2_write(ps2::sio2::kSio2Fifo, b);
  EXPECT_EQ(sio2.index, 1u);
  EXPECT_TRUE(sio2.tx.empty());
  Bytes reply;
  for (int k = 0; k < 5; ++k) reply.push_back(static_cast<u8>(sio2_read(ps2::sio2::kSio2Rx)));
  EXPECT_EQ(text(reply), "FF 41 5A FF BF");
}

TEST_F(Pad, ResetValuesKeepPressures) {
  // The calls up to sio2_reset() move state away from its reset values: for example 0x4F sets mode
  // 79 and mask 01 02 03, which must return to 41 and FF FF 03.
  pad_set_pressure(0, 3, 0x42);
  pad_set_connected(1, true);
  transfer(0, "01 43 00 01", 9);
  transfer(0, "01 4F 00 01 02 03", 9);
  transfer(0, "01 4D 00 00 01", 9);
  transfer(0, "01 42 00 01 C0", 5);
  pad_set_buttons(0, kCross);
  pad_set_analog(0, 1, 0);
  pad_latch_edges(0, kCircle);
  sio2_write(ps2::sio2::kSio2Send3 + 12, 7);
  sio2_write(ps2::sio2::kSio2Send1, 8);
  sio2_dma_setup(11, 0x100, 1, 2);
  sio2_write(ps2::sio2::kSio2Fifo, 0x01);
  sio2_reset();
  const ps2::sio2::PadState& pad = host_pads[0];
  EXPECT_EQ(pad.buttons.load(), 0);
  for (auto& a : pad.axes) EXPECT_EQ(a.load(), 0x80);
  EXPECT_EQ(pad.mode, 0x41);
  EXPECT_EQ(pad.config, 0);
  EXPECT_EQ(pad.lock, 0);
  EXPECT_EQ(text({pad.mask[0], pad.mask[1], pad.mask[2]}), "FF FF 03");
  // Connections, like pressures, outlive a reset, while buttons, axes and latched edges do not.
  EXPECT_EQ(pad.connected.load(), 1);
  EXPECT_EQ(host_pads[1].connected.load(), 1);
  EXPECT_EQ(text(Bytes(pad_aux[0].actuators, pad_aux[0].actuators + 6)), "FF FF FF FF FF FF");
  EXPECT_EQ(pad_get_rumble(0), 0);
  EXPECT_EQ(pad_aux[0].edges.load(), 0);
  EXPECT_EQ(pad_aux[0].pressures[3].load(), 0x42);
  EXPECT_EQ(sio2.send3[3], 0u);
  EXPECT_EQ(sio2.send1[0], 0u);
  EXPECT_EQ(sio2.index, 0u);
  EXPECT_EQ(sio2.recv1, 0u);
  EXPECT_TRUE(sio2.tx.empty());
  EXPECT_EQ(sio2.rx_count(), 0u);
  EXPECT_EQ(sio2.dma11.pending, 0);
  EXPECT_EQ(sio2.dma11.address, 0u);
}

TEST_F(Pad, HostInterfaceIgnoresOtherPorts) {
  for (int port : {2, 3, -1}) {
    pad_set_buttons(port, 0xFFFF);
    pad_latch_edges(port, 0xFFFF);
    pad_set_analog(port, 0, 0);
    pad_set_pressure(port, 0, 0);
    pad_set_connected(port, true);
    EXPECT_EQ(pad_get_rumble(port), 0);
  }
  // Axes run from 0 to 3 and pressures from 0 to 15, so both calls use the first index past the
  // end.
  pad_set_analog(0, 4, 0);
  pad_set_pressure(0, 16, 0);
  for (int port = 0; port < 2; ++port) {
    EXPECT_EQ(host_pads[port].buttons.load(), 0);
    EXPECT_EQ(pad_aux[port].edges.load(), 0);
    for (auto& a : host_pads[port].axes) EXPECT_EQ(a.load(), 0x80);
    for (auto& p : pad_aux[port].pressures) EXPECT_EQ(p.load(), 0xFF);
  }
  EXPECT_EQ(host_pad_connected[1].load(), 0);
}

TEST_F(Pad, TransferTraceReadOnceHostTraceEveryCall) {
  // Field 700 is inside the range where transfer lines are printed, so their absence below comes
  // from the switch and not from the frame number.
  ps2::run_state.frame = 700;
  testsupport::StderrCapture capture;
  transfer(0, "01 42 00 00 00", 5);  // reads the switch: off for good
  testsupport::set_env("PS2_TRACE_PAD", "1");
  pad_set_buttons(1, 0x0008);
  pad_latch_edges(0, kCross);
  transfer(0, "01 42 00 00 00", 5);
  testsupport::unset_env("PS2_TRACE_PAD");
  // This change would print if the variable were still set: pad_set_buttons() looks it up again on
  // each call.
  pad_set_buttons(1, 0);
  EXPECT_EQ(capture.lines(), std::vector<std::string>{"[host-pad] f 700 port 1 buttons 0008"});
}

}  // namespace
