// The host-facing forwarders: each pad forwarder reaches its receiver with
// the arguments in the receiver's order, out-of-range ports, axes and
// pressure indices change nothing; the ring and audio forwarders reach theirs.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "gs/command_ring.h"
#include "gs/display.h"
#include "runtime/facade.h"
#include "sio2/pad.h"
#include "sio2/pad_host.h"
#include "spu2/spu2.h"

namespace {

using ps2::sio2::host_pad_connected;
using ps2::sio2::host_pads;
using ps2::sio2::pad_aux;

// Everything the host side of the pads can change, both ports.
struct Pads {
  u16 buttons[2];
  u16 edges[2];
  u8 axes[2][4];
  u8 pressures[2][16];
  u8 connected[2];
  bool operator==(const Pads&) const = default;
};

Pads snapshot() {
  Pads p{};
  for (int port = 0; port < 2; ++port) {
    p.buttons[port] = host_pads[port].buttons.load();
    p.edges[port] = pad_aux[port].edges.load();
    for (int a = 0; a < 4; ++a) p.axes[port][a] = host_pads[port].axes[a].load();
    for (int i = 0; i < 16; ++i) p.pressures[port][i] = pad_aux[port].pressures[i].load();
    p.connected[port] = host_pad_connected[port].load();
  }
  return p;
}

std::string describe(const Pads& p) {
  std::string s;
  char buf[64];
  for (int port = 0; port < 2; ++port) {
    std::snprintf(buf, sizeof buf, "port %d: buttons %04X edges %04X conn %u axes", port,
                  p.buttons[port], p.edges[port], p.connected[port]);
    s += buf;
    for (u8 a : p.axes[port]) s.append(" ").append(std::to_string(a));
    s += " pressures";
    for (u8 v : p.pressures[port]) s.append(" ").append(std::to_string(v));
    s += "\n";
  }
  return s;
}

struct InputCase {
  const char* name;
  std::function<void()> call;
  std::function<void(Pads&)> expect;  // the change from the state before
};

void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

class FacadeInput : public ::testing::TestWithParam<InputCase> {};

TEST_P(FacadeInput, ReachesTheReceiverInItsOrder) {
  // A state unlike the defaults, so that a change in any field shows.
  for (int port = 0; port < 2; ++port) {
    host_pads[port].buttons = static_cast<u16>(0x0101 * (port + 1));
    pad_aux[port].edges = static_cast<u16>(0x1000 << port);
    for (int a = 0; a < 4; ++a) host_pads[port].axes[a] = static_cast<u8>(0x40 + 4 * port + a);
    for (int i = 0; i < 16; ++i) pad_aux[port].pressures[i] = static_cast<u8>(0x80 + 16 * port + i);
    host_pad_connected[port] = static_cast<u8>(port);
  }
  Pads want = snapshot();
  GetParam().expect(want);
  GetParam().call();
  const Pads got = snapshot();
  EXPECT_TRUE(got == want) << "got\n" << describe(got) << "want\n" << describe(want);
}

void none(Pads&) {}

const InputCase kInputCases[] = {
    {"ButtonsPort0", [] { ps2::input_buttons(0x8421, 0); }, [](Pads& p) { p.buttons[0] = 0x8421; }},
    {"ButtonsPort1", [] { ps2::input_buttons(0x0001, 1); }, [](Pads& p) { p.buttons[1] = 0x0001; }},
    {"ButtonsPort2Ignored", [] { ps2::input_buttons(0x0001, 2); }, none},
    {"ButtonsNegativePortIgnored", [] { ps2::input_buttons(0x0001, -1); }, none},
    // Taps are ORed into what is already latched.
    {"TapPort0", [] { ps2::input_tap(0x0030, 0); }, [](Pads& p) { p.edges[0] = 0x1030; }},
    {"TapPort1Twice",
     [] {
       ps2::input_tap(0x0001, 1);
       ps2::input_tap(0x4000, 1);
     },
     [](Pads& p) { p.edges[1] = 0x6001; }},
    {"TapPort2Ignored", [] { ps2::input_tap(0x0001, 2); }, none},
    {"AxisPort0", [] { ps2::input_axis(3, 0x11, 0); }, [](Pads& p) { p.axes[0][3] = 0x11; }},
    {"AxisPort1", [] { ps2::input_axis(0, 0xFE, 1); }, [](Pads& p) { p.axes[1][0] = 0xFE; }},
    {"AxisPort2Ignored", [] { ps2::input_axis(1, 0x22, 2); }, none},
    {"Axis4Ignored", [] { ps2::input_axis(4, 0x22, 1); }, none},
    {"AxisNegativeIgnored", [] { ps2::input_axis(-1, 0x22, 0); }, none},
    {"PressurePort0", [] { ps2::input_pressure(15, 0x33, 0); },
     [](Pads& p) { p.pressures[0][15] = 0x33; }},
    {"PressurePort1", [] { ps2::input_pressure(1, 0x00, 1); },
     [](Pads& p) { p.pressures[1][1] = 0x00; }},
    {"PressurePort2Ignored", [] { ps2::input_pressure(1, 0x33, 2); }, none},
    {"Pressure16Ignored", [] { ps2::input_pressure(16, 0x33, 1); }, none},
    {"PressureNegativeIgnored", [] { ps2::input_pressure(-1, 0x33, 0); }, none},
    {"ConnectPort0Off", [] { ps2::input_connected(0, false); },
     [](Pads& p) { p.connected[0] = 0; }},
    {"ConnectPort0On", [] { ps2::input_connected(0, true); }, [](Pads& p) { p.connected[0] = 1; }},
    {"ConnectPort1Off", [] { ps2::input_connected(1, false); },
     [](Pads& p) { p.connected[1] = 0; }},
    {"ConnectPort2Ignored", [] { ps2::input_connected(2, false); }, none},
};

INSTANTIATE_TEST_SUITE_P(Pads, FacadeInput, ::testing::ValuesIn(kInputCases),
                         [](const ::testing::TestParamInfo<InputCase>& info) {
                           return info.param.name;
                         });

TEST(FacadeRumble, ReadsThePortsOwnWord) {
  pad_aux[0].rumble = 0x0100;
  pad_aux[1].rumble = 0xFF01;
  EXPECT_EQ(ps2::input_rumble(0), 0x0100);
  EXPECT_EQ(ps2::input_rumble(1), 0xFF01);
  EXPECT_EQ(ps2::input_rumble(2), 0);
  EXPECT_EQ(ps2::input_rumble(-1), 0);
}

TEST(FacadePads, StartValues) {
  const Pads p = snapshot();
  for (int port = 0; port < 2; ++port) {
    EXPECT_EQ(p.edges[port], 0);
    for (u8 v : p.pressures[port]) EXPECT_EQ(v, 0xFF);
    for (u8 a : p.axes[port]) EXPECT_EQ(a, 0x80);
  }
  // A pad in port 0 only, until the host says otherwise.
  EXPECT_EQ(p.connected[0], 1);
  EXPECT_EQ(p.connected[1], 0);
}

TEST(FacadeAudio, TheSinkReachesTheSpu2) {
  std::vector<std::pair<i16, u32>> calls;
  ps2::set_audio_sink(
      [&calls](const i16* samples, u32 frames) { calls.emplace_back(samples[1], frames); });
  ASSERT_TRUE(static_cast<bool>(spu2_sink()));
  const i16 batch[64] = {0, -7};
  spu2_sink()(batch, 32);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, -7);
  EXPECT_EQ(calls[0].second, 32u);
}

TEST(FacadeRings, NoRingsUntilCreated) {
  EXPECT_FALSE(gs_threaded());
  EXPECT_FALSE(vif_ring_active());
  ps2::create_gs_ring();
  EXPECT_TRUE(gs_threaded());
  EXPECT_FALSE(vif_ring_active());
  EXPECT_EQ(gs_ring.capacity(), 0x2000000u);
  ps2::create_vif_ring();
  EXPECT_TRUE(vif_ring_active());
  EXPECT_EQ(vif_ring.capacity(), 0x2000000u);
}

TEST(FacadeRings, WakeAndWaitReachTheGsRing) {
  ps2::create_gs_ring();
  const u32 posts = gs_ring.post_count();
  ps2::wake_gs_ring();
  EXPECT_EQ(gs_ring.post_count(), posts + 1);
  // A record already there: the wait returns without sleeping out its limit.
  gs_ring.post(RingCommand::Vblank, 0, 0, nullptr, 0);
  ps2::wait_gs_ring(60000);
  EXPECT_FALSE(gs_ring.empty());
}

TEST(FacadeStats, StartAtZero) {
  EXPECT_EQ(ps2::vu1_interpreted_calls(), 0u);
  EXPECT_EQ(ps2::gpu_time_ms(), 0.0);
  for (i32 role : {0, 1, 2, 3, -1}) EXPECT_EQ(ps2::thread_wait_ms(role), 0.0) << role;
  EXPECT_EQ(ps2::vu_worker_wait_ms(), 0.0);
}

TEST(FacadeStats, ThreadWaitIsTheRolesRingWait) {
  ps2::create_gs_ring();
  ps2::wait_gs_ring(2);  // empty ring: sleeps out the limit on role 0
  EXPECT_GT(ps2::thread_wait_ms(0), 0.0);
  EXPECT_EQ(ps2::thread_wait_ms(0), role_wait_ms(0));
  EXPECT_EQ(ps2::thread_wait_ms(2), 0.0);
}

TEST(FacadeDisplay, WithoutARendererNothingIsShown) {
  ps2::init_gs();
  std::vector<u32> pixels;
  u32 width = 7, height = 9;
  EXPECT_FALSE(ps2::read_display_frame(pixels, width, height));
  const SurfaceDescriptor desc{0, nullptr, nullptr, nullptr, nullptr, 640, 480};
  EXPECT_FALSE(ps2::create_presenter(desc));
  // Without a surface these do nothing, whatever the size.
  ps2::resize_presenter(-5, 0);
  ps2::resize_presenter(1920, 1080);
  ps2::present_gpu();
}

TEST(FacadeDisplay, PostFrameWithoutAGsRingPostsNothing) {
  ps2::post_frame();
  EXPECT_EQ(ps2::gs::presents_posted(), 0u);
}

}  // namespace
