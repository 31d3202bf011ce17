// The DMA controller's reset and set-up, the DMA channel start and wait
// helpers, the graphics path reset and sync, the GS reset, the display
// registers and the vsync field of unit 0x3F4000, run against the real DMA
// controller, VIF1, GIF, GS and EE kernel. Units 0x3FC000 and 0x400000 (the
// system-call stubs, vblank waits and locked wrappers) are compiled too; the
// formatted print of unit 0x40C000 is a recording stub.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dmac/dmac.h"
#include "dmac/dmac_internal.h"
#include "gs/gif.h"
#include "gs/gs.h"
#include "hw/hw.h"
#include "kernel/interrupts.h"
#include "kernel/kernel.h"
#include "kernel/kernel_state.h"
#include "runtime/clock.h"
#include "runtime/cop.h"
#include "runtime/memory.h"
#include "tests/generated/common/fresh_machine.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"
#include "vif/vif.h"

namespace {

using namespace unit_test;
using D = kit::UnitInfo<0x3F4000>;
namespace kn = ps2::kernel;

// Stack top handed to the fresh machine. Frames lie below it, which is why the fill pattern, the
// entered frames and the leftover zero record are all addressed as kSp minus an offset, and why
// most tests end by checking that sp is back at this value.
constexpr u32 kSp = 0x1F0000;
constexpr u32 kPrint = 0x40FB70;
constexpr u32 kState = 0x4F4AD0;     // the graphics state block
constexpr u32 kBases = 0x4F4A10;     // channel bases, paired with the flags
constexpr u32 kFlags = 0x4F4A50;
constexpr u32 kStsTable = 0x4F4A78;
constexpr u32 kStdTable = 0x4F4A88;
constexpr u32 kMfdTable = 0x4F4A98;
constexpr u32 kLastRecord = 0x4F4AA8;
constexpr u32 kDCtrl = 0x1000E000, kDPcr = 0x1000E020, kDSqwc = 0x1000E030, kDRbsr = 0x1000E040,
              kDRbor = 0x1000E050;
constexpr u32 kChcr = 0x00, kMadr = 0x10, kQwc = 0x20, kTadr = 0x30, kAsr0 = 0x40, kAsr1 = 0x50, kSadr = 0x80;
// Indexed by channel number, so the order matters: dreg, dmac_tables and busy_registers all use
// the position as the channel. Positions 5 to 7 are the SIF channels that the reset has to leave
// alone, and position 6 is the block used by the start and wait tests.
constexpr u32 kChannelBase[10] = {0x10008000, 0x10009000, 0x1000A000, 0x1000B000, 0x1000B400,
                                  0x1000C000, 0x1000C400, 0x1000C800, 0x1000D000, 0x1000D400};
constexpr u32 kStr = 0x100;
constexpr u32 kStuckMessage = 0x5F3448;

// ---- what the routines may store --------------------------------------------------

constexpr harness::Span reg32(u32 a) { return {a, 4}; }
constexpr harness::Span reg64(u32 a) { return {a, 8}; }

// guest_dmac_configure: the controller's registers and the copy of the record.
const std::vector<harness::Span> kDmacConfigureWrites = {reg32(kDCtrl), reg32(kDPcr), reg32(kDSqwc),
                                                         reg32(kDRbor), reg32(kDRbsr), {kLastRecord, 20}};
// guest_dmac_reset: besides those, D_STAT and the six registers it clears
// of every channel the table may mark (QWC is not one of them).
std::vector<harness::Span> dmac_reset_writes() {
  // Starts from a copy of the configure list because the reset ends in the same controller
  // registers and record copy.
  std::vector<harness::Span> w = kDmacConfigureWrites;
  w.push_back(reg32(0x1000E010));
  // All ten channels are allowed here, although the tables leave 5 to 7 unmarked. A stray store to
  // a SIF channel is therefore caught by the register values compared in the reset test, not by
  // this list.
  for (const u32 b : kChannelBase)
    for (const u32 off : {kSadr, kChcr, kTadr, kMadr, kAsr1, kAsr0}) w.push_back(reg32(b + off));
  return w;
}
// The video output: the GS CSR, the graphics state block, INTC_STAT (the
// vblank wait of guest_vsync_field) and the display registers of both circuits.
constexpr harness::Span kCsrWrite = reg64(0x12001000);
// Sixteen bytes cover the whole block: four halfwords at +0 to +6, then two words at +8 and +0xC,
// as put_state lays them out.
constexpr harness::Span kStateBlockWrite{kState, 16};
constexpr harness::Span kIntcStatWrite = reg32(0x1000F000);
const std::vector<harness::Span> kDisplayRegWrites = {reg64(0x12000000), reg64(0x12000020), reg64(0x12000070),
                                                      reg64(0x12000080), reg64(0x12000090), reg64(0x120000A0),
                                                      reg64(0x120000C0), reg64(0x120000E0)};
// The path reset: VIF1_FBRST, VIF1_ERR, two quadwords into the VIF1 FIFO, GIF_CTRL.
const std::vector<harness::Span> kPathResetWrites = {reg32(0x10003C10), reg32(0x10003C20), {0x10005000, 16},
                                                     reg32(0x10003000)};

// ---- probes: what a test wants to see or do at a label ------------------------------

void (*g_harness_probe)(EeContext&, u32) = nullptr;
// Labels reached, in order. fresh_machine empties the list, so the counts from times_at belong to
// the most recently initialised run and do not add up over several runs of one setup.
std::vector<u32> g_seen;
std::function<void(EeContext&, u32)> g_probe_action;
// The label is recorded before the action runs, and the harness's own probe comes last. An action
// can thus change device state at a chosen label, for example clear STR on the second visit to a
// loop head, and still leave the harness its normal view of the run.
void watch_probe(EeContext& c, u32 addr) {
  g_seen.push_back(addr);
  if (g_probe_action) g_probe_action(c, addr);
  g_harness_probe(c, addr);
}
// Each comparison adds 0 or 1, so a label that was not reached gives 0. The tests use that both to
// count loop passes and to prove that a path was not taken.
std::size_t times_at(u32 addr) {
  std::size_t n = 0;
  for (u32 a : g_seen) n += a == addr;
  return n;
}

// ---- the machine ------------------------------------------------------------------

void fresh_machine(EeContext& c) {
  u11_machine::fresh_machine(
      c, {.gs = u11_machine::Gs::reset_field, .restore_devices = true, .dma = true, .sp = kSp});
  // Has to happen on each initialisation, otherwise labels from a previous run would be counted
  // again.
  g_seen.clear();
}

// A frame of `size` bytes below kSp whose every doubleword reads 0x1000, so a
// run entered inside a routine restores ra = the harness's return address.
void entered_frame(EeContext& c, u32 size) {
  // With a size of 0x50 this fills 0x1EFFB0 to 0x1EFFFF and leaves sp at 0x1EFFB0. Filling the
  // whole frame means the test needs no knowledge of which slot holds ra; the saved s registers
  // are restored as 0x1000 too, so their final values mean nothing in these runs.
  for (u32 off = 0; off < size; off += 8) wr64(kSp - size + off, 0x1000);
  c.gpr[sp].lo = kSp - size;
}

// The machine reset comes first and the test's own preparation second, so anything a test sets up
// must be done inside `more`; device state set before the run would be wiped. The three memory
// areas hold the stack, the tables with the state block and VIF1 packets, and the scratch area for
// records and register sets.
harness::Setup fresh(std::function<void(EeContext&)> more = nullptr, std::vector<harness::Span> writes = {}) {
  harness::Setup s = harness::chained(fresh_machine, std::move(more),
                                      {{ram(kSp - 0x200), 0x200}, {ram(0x4F4A00), 0x100}, {ram(0x1E0000), 0x2000}});
  s.writes = std::move(writes);
  return s;
}

// One system call from the host on the live context; v0.
i64 sys(i32 n, u32 x0 = 0, u32 x1 = 0, u32 x2 = 0, u32 x3 = 0) { return u11_machine::syscall(n, {x0, x1, x2, x3}); }

// Reads from the host side through the register interface, so the expectations see what a guest
// load would see and not the raw channel structure.
u32 dreg(u32 ch, u32 off) { return dmac_read_reg(kChannelBase[ch] + off); }
// A channel whose STR reads set with no transfer behind it.
void hold_busy(u32 ch) { dmac_detail::channels[ch].chcr |= kStr; }

// Each test starts with the probe installed, an empty script for the print stub and known memory
// contents. The machine itself is reset later, by the setup's init, so device preparation placed
// directly in a test body does not survive into the run.
class U11Device : public UnitTest<0x3F4000, 0x3FC000, 0x400000, 0x40C000> {
 protected:
  // The GS picks its renderer on its first reset and says so: not inside a test's capture.
  static void SetUpTestSuite() {
    testsupport::StderrCapture quiet;
    fresh_machine(ps2::live_context);
  }
  void SetUp() override {
    UnitTest::SetUp();
    // The hook stays installed from one test to the next. Without this check the second SetUp
    // would save watch_probe as the harness's probe, and the forwarding call in watch_probe would
    // then call itself without end.
    if (kit::probe_hook != &watch_probe) {
      g_harness_probe = kit::probe_hook;
      kit::probe_hook = &watch_probe;
    }
    g_probe_action = nullptr;
    // Replaces the script of an earlier test. The one that moves MADR from inside the print call
    // would otherwise stay active for later tests that print.
    harness::script(kPrint, harness::Script{});
    // A non-zero pattern, so that stack bytes found to be zero after a run were written by the
    // routine. The reset test relies on this for its 20-byte zero record.
    std::memset(ram(kSp - 0x1000), 0xAB, 0x1000);
    std::memset(ram(0x4F4A00), 0, 0x100);
    std::memset(ram(0x1E0000), 0, 0x2000);
  }
  void TearDown() override {
    // Actions capture locals of the test by reference, so one that is left in place would refer to
    // variables that no longer exist.
    g_probe_action = nullptr;
    harness::reset_run();
    dmac_restore_devices();
  }
};

// The print calls of a run: (a0, a1) each.
std::vector<std::pair<u32, u32>> prints(const harness::Outcome& o) {
  // Both arguments are cut to 32 bits, which lets sign-extended register values compare equal to
  // the plain constants in the expectations. Calls to other stubs are skipped, and the order of
  // the prints is kept.
  std::vector<std::pair<u32, u32>> p;
  for (const harness::StubCall& k : o.calls)
    if (k.target == kPrint) p.push_back({static_cast<u32>(k.a[0]), static_cast<u32>(k.a[1])});
  return p;
}

// ---- DMA controller reset and set-up ------------------------------------------------

// The game's tables: channel bases 0-9 with every flag set but those of the
// SIF channels, and per-channel STS, STD and MFD values.
void dmac_tables() {
  // Entry 0 gets 2, 1 and 0 so that the three fields are told apart in D_CTRL: STS 2 at bit 4
  // gives 0x20, STD 1 at bit 6 gives 0x40 and MFD 0 at bit 2 adds nothing. Together they are the
  // 0x60 found in each expected value of the reset test.
  for (u32 i = 0; i < 10; ++i) {
    wr32(kBases + 4 * i, kChannelBase[i]);
    wr32(kFlags + 4 * i, (i >= 5 && i <= 7) ? 0 : 1);
    ram(kStsTable)[i] = static_cast<u8>(i == 0 ? 2 : i & 3);
    ram(kStdTable)[i] = static_cast<u8>(i == 0 ? 1 : (i + 1) & 3);
    ram(kMfdTable)[i] = static_cast<u8>(i == 0 ? 0 : (i + 2) & 3);
  }
}

// Every channel with registers of its own, stopped.
void busy_registers() {
  // Values differ by register and by channel, so a clear that hits the wrong block or offset shows
  // up. CHCR 0x44 has bit 8 clear, so writing it starts nothing; it is written last, after the
  // addresses and the count are in place.
  for (u32 ch = 0; ch < 10; ++ch) {
    const u32 b = kChannelBase[ch];
    dmac_write_reg(b + kMadr, 0x1000 + ch);
    dmac_write_reg(b + kTadr, 0x2000 + ch);
    dmac_write_reg(b + kAsr0, 0x3000 + ch);
    dmac_write_reg(b + kAsr1, 0x4000 + ch);
    dmac_write_reg(b + kSadr, 0x10 * (ch + 1));
    dmac_write_reg(b + kQwc, 5 + ch);
    dmac_write_reg(b + kChcr, 0x44);
  }
}

// The routine answers the DMAE bit as it was before the call, and sets DMAE only for an argument
// of exactly 1. Traced for 0x70F with argument 0: RCYC 7 stays as 0x700, DMAE stays as 1, RELE and
// the old selector bits go, and table entry 0 adds 0x60, giving 0x761 and an answer of 1.
TEST_F(U11Device, DmacResetClearsMarkedChannelsAndKeepsTheSifChannels) {
  struct Case {
    const char* what;
    u32 arg;
    u32 ctrl_before;
    u32 result;
    u32 ctrl_after;
  };
  // Channel 0's table entries: STS 2, STD 1, MFD 0; RELE off; RCYC kept.
  const Case cases[] = {
      {"DMAE off, a0 = 1 switches it on", 1, 0x000, 0, 0x061},
      {"DMAE on, a0 = 0 keeps it", 0, 0x70F, 1, 0x761},
      {"DMAE off, a0 = 0 leaves it off", 0, 0x0F0, 0, 0x060},
      {"a0 = 2 is not a request", 2, 0x000, 0, 0x060},
      {"DMAE on, a0 = 1", 1, 0x001, 1, 0x061},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // 0x18 bytes are four more than the record's 20, which leaves guard bytes behind it; byte 20
    // is checked after the run.
    std::memset(ram(kLastRecord), 0xEE, 0x18);
    const harness::Outcome o = harness::checked_run(0x3F5DB8, fresh([&k](EeContext& c) {
      dmac_tables();
      busy_registers();
      dmac_write_reg(kDCtrl, k.ctrl_before);
      dmac_write_reg(kDPcr, 0x11111111);
      dmac_write_reg(kDSqwc, 0x22222222);
      dmac_write_reg(kDRbor, 0x33333333);
      dmac_write_reg(kDRbsr, 0x44444444);
      // Status of every channel and SIS, MEIS, BEIS; masks of every channel, SIM and MEIM.
      ps2::hw::state.dstat = 0x63FFE3FF;
      c.gpr[a0].lo = k.arg;
    }, dmac_reset_writes()));
    // Charges from the placed layout of the unit as written (the description
    // states none): the zero record's 20-byte clear and the ten-entry loop
    // included; switching DMAE on costs five more.
    EXPECT_EQ(o.cycles, k.arg == 1 ? 312u : 307u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.result);
    EXPECT_EQ(dmac_read_reg(kDCtrl), k.ctrl_after);
    // Channel status sits in bits 0 to 9 and the channel masks in bits 16 to 25. What may remain
    // is bits 5 to 7, which is 0xE0, and bits 21 to 23, which is 0xE00000; the three further
    // status bits and two further mask bits that were set must be gone.
    EXPECT_EQ(ps2::hw::state.dstat, 0x00E000E0u) << "status and masks of channels 5-7 only";
    EXPECT_EQ(dmac_read_reg(kDPcr), 0u);
    EXPECT_EQ(dmac_read_reg(kDSqwc), 0u);
    EXPECT_EQ(dmac_read_reg(kDRbor), 0u);
    EXPECT_EQ(dmac_read_reg(kDRbsr), 0u);
    for (u32 ch = 0; ch < 10; ++ch) {
      SCOPED_TRACE(testing::Message() << "channel " << ch);
      const bool kept = ch >= 5 && ch <= 7;
      EXPECT_EQ(dreg(ch, kChcr), kept ? 0x44u : 0u);
      EXPECT_EQ(dreg(ch, kMadr), kept ? 0x1000 + ch : 0u);
      EXPECT_EQ(dreg(ch, kTadr), kept ? 0x2000 + ch : 0u);
      EXPECT_EQ(dreg(ch, kAsr0), kept ? 0x3000 + ch : 0u);
      EXPECT_EQ(dreg(ch, kAsr1), kept ? 0x4000 + ch : 0u);
      EXPECT_EQ(dreg(ch, kSadr), kept ? 0x10 * (ch + 1) : 0u);
      EXPECT_EQ(dreg(ch, kQwc), 5 + ch) << "QWC is not written";
    }
    for (u32 i = 0; i < 20; ++i) EXPECT_EQ(ram(kLastRecord)[i], 0u) << "record byte " << i;
    EXPECT_EQ(ram(kLastRecord)[20], 0xEEu) << "nothing past the record";
    // The frame is already released here, but its bytes stay in memory, so the record the reset
    // built and passed on can still be inspected at its place below kSp.
    for (u32 i = 0; i < 20; ++i) EXPECT_EQ(ram(kSp - 0x50)[i], 0u) << "the zero record on the stack";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(times_at(0x3F5DF0), 10u) << "ten table entries";
  }
}

// A configuration record, byte for byte.
struct Record {
  // The two split registers use opposite orders. PCR has its high half first, at +4, and SQWC its
  // low half first, at +8. In the first configure case 0x1234, 0x5678 gives D_PCR 0x12345678,
  // while 0x9ABC, 0xDEF0 gives D_SQWC 0xDEF09ABC.
  u8 sel[4];
  u16 pcr_hi, pcr_lo, sqwc_lo, sqwc_hi;
  u32 rbor, rbsr;
};
constexpr u32 kRecordAt = 0x1E0003;  // unaligned on purpose
// Copied field by field with memcpy because the target address is odd. The offsets written here
// are the guest's layout, so they must stay as they are even if the host structure is rearranged.
void put_record(const Record& r) {
  u8* p = ram(kRecordAt);
  std::memcpy(p, r.sel, 4);
  std::memcpy(p + 4, &r.pcr_hi, 2);
  std::memcpy(p + 6, &r.pcr_lo, 2);
  std::memcpy(p + 8, &r.sqwc_lo, 2);
  std::memcpy(p + 10, &r.sqwc_hi, 2);
  std::memcpy(p + 12, &r.rbor, 4);
  std::memcpy(p + 16, &r.rbsr, 4);
}

// The first three selector bytes index the STS, STD and MFD tables in that order, and the fourth
// is the release choice. For selectors 3, 4, 5 with release 0 the tables give 3, 1 and 3: 0x30 +
// 0x40 + 0x0C, plus the kept DMAE bit and the kept RCYC 0x300, makes 0x37D.
TEST_F(U11Device, DmacConfigureSetsTheControllerFromTheRecordAndTheTables) {
  struct Case {
    const char* what;
    Record rec;
    u32 ctrl_before, ctrl_after;
  };
  // Tables: STS[i] = i & 3, STD[i] = (i + 1) & 3, MFD[i] = (i + 2) & 3 (entry 0: 2, 1, 0).
  const Case cases[] = {
      {"highest selectors; release 6 sets RCYC 5 (bits 8 and 10) and clears bit 9",
       {{9, 9, 9, 6}, 0x1234, 0x5678, 0x9ABC, 0xDEF0, 0x00400000, 0x0000FFF0},
       0x201,
       0x59F},
      {"release 1 sets RELE, clears bits 8-9 and keeps bit 10",
       {{0, 0, 0, 1}, 0, 1, 2, 0, 0, 0},
       0x701,
       0x44B},
      {"release 0 turns RELE off and leaves RCYC",
       {{3, 4, 5, 0}, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0x12345678},
       0x3FF,
       0x37D},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(0x3F5EA8, fresh([&k](EeContext& c) {
      dmac_tables();
      // Overwrites entry 0 as well, so selector 0 follows the same formula and yields STS 0, STD
      // 1, MFD 2. With DMAE and RELE set that is 0x40 + 0x08 + 0x03 = 0x4B, the low byte of the
      // second case.
      for (u32 i = 0; i < 10; ++i) {
        ram(kStsTable)[i] = static_cast<u8>(i & 3);
        ram(kStdTable)[i] = static_cast<u8>((i + 1) & 3);
        ram(kMfdTable)[i] = static_cast<u8>((i + 2) & 3);
      }
      put_record(k.rec);
      dmac_write_reg(kDCtrl, k.ctrl_before);
      c.gpr[a0].lo = kRecordAt;
    }, kDmacConfigureWrites));
    EXPECT_EQ(o.cycles, k.rec.sel[3] == 0 ? 74u : 77u) << "placed layout; a release cycle costs three";
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(dmac_read_reg(kDCtrl), k.ctrl_after);
    EXPECT_EQ(dmac_read_reg(kDPcr), (u32{k.rec.pcr_hi} << 16) | k.rec.pcr_lo);
    EXPECT_EQ(dmac_read_reg(kDSqwc), (u32{k.rec.sqwc_hi} << 16) | k.rec.sqwc_lo);
    EXPECT_EQ(dmac_read_reg(kDRbor), k.rec.rbor);
    EXPECT_EQ(dmac_read_reg(kDRbsr), k.rec.rbsr);
    EXPECT_EQ(std::memcmp(ram(kLastRecord), ram(kRecordAt), 20), 0) << "the record is kept";
  }
}

// The checks run in record order and the first failure decides the code, so a record with all four
// bytes bad answers -1. The limits are 9 for the table selectors and 6 for the release byte.
// Values such as 255 and 0x90 show that the bytes are compared unsigned; read as signed they would
// be negative and slip under the limit.
TEST_F(U11Device, DmacConfigureRejectsARecordBeforeWritingAnything) {
  struct Case {
    u8 sel[4];
    i32 code;
  };
  const Case cases[] = {
      {{10, 0, 0, 0}, -1}, {{255, 0, 0, 0}, -1}, {{0, 10, 0, 0}, -2}, {{9, 200, 0, 0}, -2},
      {{0, 0, 10, 0}, -3}, {{0, 0, 0, 7}, -4},   {{0, 0, 0, 255}, -4}, {{10, 10, 10, 7}, -1},
      {{0, 0, 0x90, 0}, -3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "selectors " << int{k.sel[0]} << " " << int{k.sel[1]} << " "
                                    << int{k.sel[2]} << " " << int{k.sel[3]});
    std::memset(ram(kLastRecord), 0xEE, 20);
    const harness::Outcome o = harness::checked_run(0x3F5EA8, fresh([&k](EeContext& c) {
      dmac_tables();
      put_record({{k.sel[0], k.sel[1], k.sel[2], k.sel[3]}, 1, 2, 3, 4, 5, 6});
      dmac_write_reg(kDCtrl, 0x5A5);
      dmac_write_reg(kDPcr, 0x11111111);
      dmac_write_reg(kDSqwc, 0x22222222);
      dmac_write_reg(kDRbor, 0x33333333);
      dmac_write_reg(kDRbsr, 0x44444444);
      c.gpr[a0].lo = kRecordAt;
    }, kDmacConfigureWrites));
    // The code is negative, so this adds: -1 costs 9 cycles and -4 costs 18.
    EXPECT_EQ(o.cycles, 6u - 3u * static_cast<u64>(k.code)) << "placed layout: three per check passed";
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(k.code)));
    EXPECT_EQ(dmac_read_reg(kDCtrl), 0x5A5u);
    EXPECT_EQ(dmac_read_reg(kDPcr), 0x11111111u);
    EXPECT_EQ(dmac_read_reg(kDSqwc), 0x22222222u);
    EXPECT_EQ(dmac_read_reg(kDRbor), 0x33333333u);
    EXPECT_EQ(dmac_read_reg(kDRbsr), 0x44444444u);
    EXPECT_EQ(rd32(kLastRecord), 0xEEEEEEEEu);
  }
}

// The start address is odd and the 0x40-byte window reaches past the cleared range on both sides,
// so an overrun by one byte in either direction is noticed. With a count of 5, bytes 3 to 7 become
// zero and bytes 2 and 8 keep 0x5C. The zero count must leave before the loop, hence its own cycle
// figure.
TEST_F(U11Device, BzeroClearsExactlyTheCountedBytes) {
  for (const u32 count : {0u, 1u, 5u, 33u}) {
    SCOPED_TRACE(testing::Message() << count << " bytes");
    const harness::Outcome o = harness::checked_run(0x3F5D58, fresh([count](EeContext& c) {
      std::memset(ram(0x1E0100), 0x5C, 0x40);
      c.gpr[a0].lo = 0x1E0103;
      c.gpr[a1].lo = count;
    }, {{0x1E0103, 33}}));
    EXPECT_EQ(o.cycles, count == 0 ? 4u : 7u + 4u * count) << "placed layout: four per byte";
    for (u32 i = 0; i < 0x40; ++i) {
      const bool cleared = i >= 3 && i < 3 + count;
      ASSERT_EQ(ram(0x1E0100)[i], cleared ? 0u : 0x5Cu) << "byte " << i;
    }
    EXPECT_EQ(times_at(0x3F5D68), count) << "one pass per byte";
  }
}

// ---- DMA channel start and wait helpers ------------------------------------------------

// Channel 6 (SIF1) ends a transfer as soon as STR is set, so its registers
// show exactly what was programmed.
constexpr u32 kCh = 6;
constexpr u32 kBlock = 0x1000C400;
// STR, bit 8, is clear here, so the channel is idle once this value is written. The other low bits
// are chosen so that both clearing and keeping can be seen in the result.
constexpr u32 kOldChcr = 0x123400F7;  // tag bits, TIE, TTE, ASP 3, MOD 1, DIR 1
// The registers the start family programs; the wait stops a channel through CHCR.
constexpr harness::Span kChcrWrite = reg32(kBlock + kChcr);
const std::vector<harness::Span> kChannelWrites = {kChcrWrite, reg32(kBlock + kMadr), reg32(kBlock + kQwc),
                                                   reg32(kBlock + kTadr)};

// One row per routine of the family. `start` is its entry, `head` the label of its poll loop, and
// `other` the label reached when the channel has to be stopped. `frame` and `limit_reg` are needed
// to enter the routine at the loop head without running its prologue: the stack size to fake and
// the register that holds the remaining polls.
struct Member {
  const char* name;
  u32 start, head, ret, other;
  u32 addr_reg;    // kMadr, kTadr or 0 for none
  bool counted;    // a2 quadwords, else QWC 0
  u32 frame;
  u32 limit_reg;
  u32 chcr_after;  // STR reads clear once the transfer has ended
  u64 idle_cycles, stuck_cycles;  // charged, from the placed layout
};
// The CHCR column follows one pattern. Sending sets bit 0 and receiving clears it; chain mode puts
// 4 in the mode bits, interleave puts 8 and normal leaves them 0. From a low byte of 0xF7,
// send_interleave gives 0xF3 | 0x09 = 0xFB and recv_chain gives 0xF2 | 0x04 = 0xF6, with the tag
// half 0x1234 unchanged.
constexpr Member kMembers[] = {
    {"send_chain", 0x3F60E0, 0x3F6118, 0x3F6128, 0x3F6140, kTadr, false, 0x50, s2, (kOldChcr & ~0xCu) | 0x005, 31, 50},
    {"send_normal", 0x3F61B8, 0x3F61F8, 0x3F6208, 0x3F6220, kMadr, true, 0x60, s3, (kOldChcr & ~0xCu) | 0x001, 34, 51},
    {"send_interleave", 0x3F62A0, 0x3F62E0, 0x3F62F0, 0x3F6308, kMadr, true, 0x60, s3,
     (kOldChcr & ~0xCu) | 0x009, 34, 51},
    {"recv_chain", 0x3F6388, 0x3F63B8, 0x3F63C8, 0x3F63E0, 0, false, 0x40, s1, (kOldChcr & ~0xDu) | 0x004, 23, 44},
    {"recv_normal", 0x3F6450, 0x3F6490, 0x3F64A0, 0x3F64B8, kMadr, true, 0x60, s3, (kOldChcr & ~0xDu), 34, 51},
    {"recv_interleave", 0x3F6540, 0x3F6580, 0x3F6590, 0x3F65A8, kMadr, true, 0x60, s3,
     (kOldChcr & ~0xDu) | 0x008, 34, 51},
};

// QWC 0x77 matches neither the count of 8 nor 0, so the test can tell whether the routine wrote
// it. CHCR is written without STR, which keeps the later register writes from touching a running
// channel.
void channel_before(u32 madr = 0x00ABCD00, u32 tadr = 0x00EF0000) {
  dmac_write_reg(kBlock + kChcr, kOldChcr);
  dmac_write_reg(kBlock + kMadr, madr);
  dmac_write_reg(kBlock + kTadr, tadr);
  dmac_write_reg(kBlock + kQwc, 0x77);
}

// An address register that holds 0xFFFFFFFF beforehand is left as it is; otherwise it takes the
// address argument. The register that a routine does not use must keep its old value, and
// uncounted routines must write QWC as 0. The start count has to rise by exactly one, even after a
// forced stop.
void expect_programmed(const Member& m, u32 madr_before, u32 addr, u32 qwords, u64 starts_before,
                       u32 tadr_before = 0x00EF0000) {
  EXPECT_EQ(dreg(kCh, kChcr), m.chcr_after);
  const bool keeps_madr = m.addr_reg != kMadr || madr_before == 0xFFFFFFFF;
  EXPECT_EQ(dreg(kCh, kMadr), keeps_madr ? madr_before : addr);
  const bool keeps_tadr = m.addr_reg != kTadr || tadr_before == 0xFFFFFFFF;
  EXPECT_EQ(dreg(kCh, kTadr), keeps_tadr ? tadr_before : addr);
  EXPECT_EQ(dreg(kCh, kQwc), m.counted ? qwords : 0u);
  EXPECT_EQ(dmac_start_count(kCh), starts_before + 1) << "one start";
  EXPECT_TRUE(ps2::hw::state.dstat & (1u << kCh)) << "the transfer ended";
}

TEST_F(U11Device, ChannelFamilyProgramsAnIdleChannelAtOnce) {
  for (const Member& m : kMembers) {
    for (const u32 madr_before : {0x00ABCD00u, 0xFFFFFFFFu}) {
      SCOPED_TRACE(testing::Message() << m.name << std::hex << " MADR before 0x" << madr_before);
      u64 starts = 0;
      // TADR -1 as well where MADR is: the chain's kept TADR.
      const u32 tadr_before = madr_before == 0xFFFFFFFF ? 0xFFFFFFFF : 0x00EF0000;
      const harness::Outcome o = harness::checked_run(m.start, fresh([&](EeContext& c) {
        channel_before(madr_before, tadr_before);
        starts = dmac_start_count(kCh);
        c.gpr[a0].lo = kBlock;
        c.gpr[a1].lo = 0x00100000;
        c.gpr[a2].lo = 8;
      }, kChannelWrites));
      // Placed layout: a kept MADR or TADR skips its store.
      EXPECT_EQ(o.cycles, m.idle_cycles - (m.addr_reg != 0 && madr_before == 0xFFFFFFFF ? 1u : 0u));
      expect_programmed(m, madr_before, 0x00100000, 8, starts, tadr_before);
      EXPECT_TRUE(o.calls.empty()) << "no message";
      EXPECT_EQ(times_at(m.head), 0u) << "no poll";
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    }
  }
}

// From the start on a busy channel: the poll runs until the transfer ends
// (here at the loop head's second visit), then the channel is programmed.
TEST_F(U11Device, ChannelFamilyWaitsForABusyChannel) {
  for (const Member& m : kMembers) {
    SCOPED_TRACE(m.name);
    u64 starts = 0;
    u32 visits = 0;
    const harness::Outcome o = harness::checked_run(m.start, fresh([&](EeContext& c) {
      channel_before();
      hold_busy(kCh);
      starts = dmac_start_count(kCh);
      // Reset inside the init, because each initialised run must count its own visits; a count
      // carried over would pass 2 without ever releasing the channel.
      visits = 0;
      g_probe_action = [&visits, &m](EeContext&, u32 addr) {
        // Clears STR in the channel structure, as the end of a transfer would, without setting the
        // status bit. The bit that expect_programmed looks for therefore comes from the transfer
        // the routine starts afterwards.
        if (addr == m.head && ++visits == 2) dmac_detail::channels[kCh].chcr &= ~kStr;
      };
      c.gpr[a0].lo = kBlock;
      c.gpr[a1].lo = 0x00100000;
      c.gpr[a2].lo = 8;
    }, kChannelWrites));
    g_probe_action = nullptr;
    EXPECT_GE(visits, 2u) << "polled while busy";
    EXPECT_TRUE(o.calls.empty()) << "no message";
    EXPECT_EQ(times_at(m.other), 0u) << "not stopped";
    expect_programmed(m, 0x00ABCD00, 0x00100000, 8, starts);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// Entered at the loop head with one poll left, on a channel whose STR the
// controller holds: the limit runs out, the message comes once, the channel is
// stopped and then programmed.
TEST_F(U11Device, ChannelFamilyStopsAChannelThatNeverEnds) {
  // Starting at the loop head with a limit of 1 avoids running the full poll count. The head is
  // visited with 1, 0 and then a negative value, and the negative one leads to the print and the
  // stop. The channel must still be programmed afterwards with the arguments held in the s
  // registers.
  for (const Member& m : kMembers) {
    SCOPED_TRACE(m.name);
    u64 starts = 0;
    const harness::Outcome o = harness::checked_run(m.head, fresh([&](EeContext& c) {
      channel_before();
      hold_busy(kCh);
      starts = dmac_start_count(kCh);
      entered_frame(c, m.frame);
      c.gpr[s0].lo = kBlock;
      c.gpr[s1].lo = 0x00100000;
      c.gpr[s2].lo = 8;
      // Has to come after the three argument registers. send_chain keeps its limit in s2 and
      // recv_chain in s1, registers that hold the count and the address in other members; those
      // two routines do not take that argument, so overwriting it is correct.
      c.gpr[m.limit_reg].lo = 1;
    }, kChannelWrites));
    EXPECT_EQ(o.cycles, m.stuck_cycles) << "placed layout";
    ASSERT_EQ(prints(o).size(), 1u);
    EXPECT_EQ(prints(o)[0].first, kStuckMessage);
    EXPECT_EQ(times_at(m.head), 3u) << "limit 1, 0, then negative";
    EXPECT_EQ(times_at(m.other), 1u) << "the channel is stopped once";
    expect_programmed(m, 0x00ABCD00, 0x00100000, 8, starts);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// Mode 1 answers 1 while MADR is still below the address and 0 once it has reached it, so equality
// counts as reached. Mode 0 always answers 0 here because the wait is already over. The address
// 0x80000000 arrives sign-extended; a signed comparison would put it below 0x1000 and answer 0
// instead of 1.
TEST_F(U11Device, WaitAddressPollModeAnswersAtOnce) {
  struct Case {
    u32 address;
    u32 mode;
    u32 result;
  };
  const Case cases[] = {
      {0x1010, 1, 1}, {0x1000, 1, 0}, {0x0FF0, 1, 0},  // poll: MADR 0x1000 below the address?
      {0x1000, 0, 0}, {0x0FF0, 0, 0},                  // wait: already reached
      {0x80000000, 1, 1},                              // compared unsigned
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "address 0x" << k.address << " mode " << k.mode);
    const harness::Outcome o = harness::checked_run(0x3F6708, fresh([&k](EeContext& c) {
      channel_before(0x1000);
      c.gpr[a0].lo = kBlock;
      c.gpr[a1].lo = sx(k.address);
      c.gpr[a2].lo = k.mode;
      c.gpr[a3].lo = 0;
    }, {kChcrWrite}));
    EXPECT_EQ(o.cycles, k.mode == 1 ? 21u : 24u) << "placed layout";
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.result);
    EXPECT_EQ(times_at(0x3F6760), 0u) << "no poll";
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(dreg(kCh, kChcr), kOldChcr) << "the channel is left alone";
  }
}

// The wait polls MADR with its limit (0 standing for 0x1000000); here MADR
// reaches the address on the first poll.
TEST_F(U11Device, WaitAddressTakesItsLimitAndEndsWhenMadrReachesTheAddress) {
  struct Case {
    u32 limit;
    u32 first_count;  // the limit register at the loop head
  };
  for (const Case k : {Case{0, 0xFFFFFF}, Case{5, 4}, Case{1, 0}}) {
    SCOPED_TRACE(testing::Message() << "limit " << k.limit);
    std::vector<u64> counts;
    const harness::Outcome o = harness::checked_run(0x3F6708, fresh([&](EeContext& c) {
      channel_before(0x1000);
      counts.clear();
      g_probe_action = [&counts](EeContext& x, u32 addr) {
        if (addr != 0x3F6760) return;
        counts.push_back(x.gpr[s2].lo);
        // Moves MADR straight in the channel structure at the first visit, so the read that
        // follows already meets the target and exactly one count is collected.
        dmac_detail::channels[kCh].madr = 0x2000;
      };
      c.gpr[a0].lo = kBlock;
      c.gpr[a1].lo = 0x2000;
      c.gpr[a2].lo = 0;
      c.gpr[a3].lo = k.limit;
    }, {kChcrWrite}));
    g_probe_action = nullptr;
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_EQ(counts[0], k.first_count);
    EXPECT_TRUE(o.calls.empty());
  }
}

// An address with its top bit set (a scratchpad one): MADR below it, compared
// unsigned, keeps the wait going until MADR reaches it.
TEST_F(U11Device, WaitAddressComparesMadrUnsigned) {
  u32 visits = 0;
  const harness::Outcome o = harness::checked_run(0x3F6708, fresh([&](EeContext& c) {
    channel_before(0x1000);
    visits = 0;
    g_probe_action = [&visits](EeContext&, u32 addr) {
      // Released at the second visit only. A signed comparison would take 0x80002000 as negative,
      // treat MADR 0x1000 as already past it, and return without reaching the loop head at all.
      if (addr == 0x3F6760 && ++visits == 2) dmac_detail::channels[kCh].madr = 0x80002000;
    };
    c.gpr[a0].lo = kBlock;
    c.gpr[a1].lo = sx(0x80002000);
    c.gpr[a2].lo = 0;
    c.gpr[a3].lo = 5;
  }, {kChcrWrite}));
  g_probe_action = nullptr;
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(visits, 2u) << "0x1000 is below 0x80002000 unsigned: one more pass";
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(dreg(kCh, kChcr), kOldChcr);
}

// A MADR that does not move: once the limit runs out each pass prints; the
// test's print moves MADR to the address, which ends the wait.
TEST_F(U11Device, WaitAddressPrintsWhenTheLimitRunsOut) {
  const u32 target = 0x2000;
  harness::Script moves;
  // The four bytes are 0x2000 in little-endian order, the same value as `target`. They are written
  // when the print stub is called, so the loop can end only by way of its message. With a limit of
  // 2 the head is visited with 1, 0 and a negative count, which makes three visits.
  moves.writes.push_back({reinterpret_cast<u8*>(&dmac_detail::channels[kCh].madr),
                          std::vector<u8>{0x00, 0x20, 0x00, 0x00}});
  harness::script(kPrint, moves);
  const harness::Outcome o = harness::checked_run(0x3F6708, fresh([&](EeContext& c) {
    channel_before(0x1000);
    c.gpr[a0].lo = kBlock;
    c.gpr[a1].lo = target;
    c.gpr[a2].lo = 0;
    c.gpr[a3].lo = 2;
  }, {kChcrWrite}));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  ASSERT_EQ(prints(o).size(), 1u);
  EXPECT_EQ(prints(o)[0].first, kStuckMessage);
  EXPECT_EQ(times_at(0x3F6760), 3u);
  EXPECT_EQ(times_at(0x3F6788), 0u) << "an idle channel is not stopped";
  EXPECT_EQ(dreg(kCh, kChcr), kOldChcr);
}

TEST_F(U11Device, NoticesPrintTheirMessageAndReturnZero) {
  const std::pair<u32, u32> notices[] = {{0x3F67D8, 0x5F3488}, {0x3F6850, 0x5F34E0}};
  for (const auto& [start, message] : notices) {
    // v0 starts at 99 so that the zero checked below cannot simply be left over from the setup.
    const harness::Outcome o = harness::checked_run(start, fresh([](EeContext& c) { c.gpr[v0].lo = 99; }));
    EXPECT_EQ(o.cycles, 9u) << "placed layout";
    ASSERT_EQ(prints(o).size(), 1u);
    EXPECT_EQ(prints(o)[0].first, message);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// ---- graphics path reset and sync ------------------------------------------------------

constexpr u32 kVifMark = 0x07001234;      // MARK 0x1234
constexpr u32 kVifMaskPath3 = 0x06008000;  // MSKPATH3, mask on
// The cycle field takes the low 16 bits of the code, so 0x0102 is the value to look for in the VIF
// state. This code sits in the second quadword, which proves that both quadwords reached the FIFO.
constexpr u32 kVifStcycl = 0x01000102;     // STCYCL CL 2, WL 1

TEST_F(U11Device, PathResetResetsVif1FeedsItAndThenResetsTheGif) {
  const harness::Setup s = fresh([](EeContext&) {
    const u32 first[4] = {kVifMark, kVifMaskPath3, 0, 0};
    const u32 second[4] = {kVifStcycl, 0, 0, 0};
    std::memcpy(ram(0x4F4AE0), first, 16);
    std::memcpy(ram(0x4F4AF0), second, 16);
    // The mark and error values differ from what the routine should leave. Mark 0x5555 must give
    // way to 0x1234 from the packet, and the cleared error register must end as 2.
    VifState& v = vif_state(kVifRecordEe);
    v.mark = 0x5555;
    v.err = 0;
  }, kPathResetWrites);
  {
    testsupport::StderrCapture quiet;
    // Comparing the modes takes several runs, each of which writes to stderr, so that output is
    // captured separately and dropped. The single plain run below is what makes an exact list of
    // one line possible.
    EXPECT_TRUE(harness::same_in_all_modes(0x3F69C8, s));
  }
  testsupport::StderrCapture err;
  const harness::Outcome o = harness::run(0x3F69C8, harness::Mode::plain, s);
  ASSERT_TRUE(o.finished);
  EXPECT_EQ(o.cycles, 24u) << "placed layout";
  const VifState& v = vif_state(kVifRecordEe);
  EXPECT_EQ(v.mark, 0x1234u) << "the codes ran after the VIF1 reset";
  EXPECT_EQ(v.cycle, 0x0102u);
  EXPECT_EQ(v.err, 2u) << "ME0";
  // The first packet masks path 3, which sets this bit. It can read 0 at the end only if the GIF
  // was reset after VIF1 had worked through the packet, so the check pins the order of the two
  // steps.
  EXPECT_EQ(gif_read_reg(0x10003020) & 2u, 0u) << "the GIF reset came after MSKPATH3";
  EXPECT_EQ(err.lines(), std::vector<std::string>{"[vu0] cfc2 28"}) << "the VU1 reset is not modelled";
  EXPECT_TRUE(o.calls.empty());
}

// In the order in which the routine waits: channel 1, channel 2, VIF1, VU1, GIF. The message at
// the same position belongs to the same wait, so the two arrays must be kept in step.
constexpr u32 kSyncHeads[5] = {0x3F7130, 0x3F7170, 0x3F71C0, 0x3F71F0, 0x3F7230};
constexpr u32 kSyncMessages[5] = {0x5F3540, 0x5F3620, 0x5F3650, 0x5F3680, 0x5F36A8};
constexpr u32 kDumpLines[10] = {0x5F3570, 0x5F3580, 0x5F3590, 0x5F35A0, 0x5F35B0,
                                0x5F35C0, 0x5F35D0, 0x5F35E0, 0x5F35F0, 0x5F3608};

// Makes VIF1 count as busy without queuing real data. The state lasts until 0 is written to the
// same register, which is how the wait test ends it.
void vif1_fdr() { vif_write_reg(1, 0, 0x800000); }

// Each busy source contributes one bit: 1 for channel 1, 2 for channel 2 and 4 for VIF1, so all
// three together give 7. Poll mode must read each source once and return without entering a wait
// loop, whatever it finds.
TEST_F(U11Device, GraphicsSyncPollReportsTheBusySources) {
  struct Case {
    const char* what;
    std::function<void()> busy;
    u32 mask;
  };
  const Case cases[] = {
      {"all idle", [] {}, 0},
      {"VIF1 FIFO holding data", vif1_fdr, 4},
      {"channel 1 running", [] { hold_busy(1); }, 1},
      {"channel 2 running", [] { hold_busy(2); }, 2},
      {"everything that can be busy", [] { hold_busy(1); hold_busy(2); vif1_fdr(); }, 7},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(0x3F70F8, fresh([&k](EeContext& c) {
      // Called inside the init, after the machine reset, because the reset would otherwise undo
      // the busy state.
      k.busy();
      c.gpr[a0].lo = 1;
    }));
    EXPECT_EQ(o.cycles, 34u) << "placed layout: one read of each source";
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.mask);
    for (u32 h : kSyncHeads) EXPECT_EQ(times_at(h), 0u);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(U11Device, GraphicsSyncWaitReturnsAtOnceWhenAllIdle) {
  const harness::Outcome o = harness::checked_run(0x3F70F8, fresh([](EeContext& c) { c.gpr[a0].lo = 0; }));
  EXPECT_EQ(o.cycles, 39u) << "placed layout: five first reads, no poll";
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  for (u32 h : kSyncHeads) EXPECT_EQ(times_at(h), 0u) << std::hex << h;
  EXPECT_TRUE(o.calls.empty());
}

// From the start: channels 1 and 2 and VIF1 busy, each seen again by its
// wait's first pass and ended at its second; then the last two idle.
TEST_F(U11Device, GraphicsSyncWaitsForEachBusySourceInTurn) {
  std::vector<u32> seen;
  const harness::Outcome o = harness::checked_run(0x3F70F8, fresh([&seen](EeContext& c) {
    hold_busy(1);
    hold_busy(2);
    vif1_fdr();
    seen.clear();
    g_probe_action = [&seen](EeContext&, u32 addr) {
      if (addr != kSyncHeads[0] && addr != kSyncHeads[1] && addr != kSyncHeads[2]) return;
      seen.push_back(addr);
      // Acts on exactly the second visit to each head. The first visit shows that the wait really
      // polls a busy source, and the recorded sequence then shows that no later wait began before
      // the earlier one had ended.
      if (std::count(seen.begin(), seen.end(), addr) != 2) return;
      if (addr == kSyncHeads[0]) dmac_detail::channels[1].chcr &= ~kStr;
      if (addr == kSyncHeads[1]) dmac_detail::channels[2].chcr &= ~kStr;
      if (addr == kSyncHeads[2]) vif_write_reg(1, 0, 0);
    };
    c.gpr[a0].lo = 0;
  }));
  g_probe_action = nullptr;
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(seen, (std::vector<u32>{kSyncHeads[0], kSyncHeads[0], kSyncHeads[1], kSyncHeads[1], kSyncHeads[2],
                                    kSyncHeads[2]}));
  EXPECT_EQ(times_at(kSyncHeads[3]), 0u);
  EXPECT_EQ(times_at(kSyncHeads[4]), 0u);
  EXPECT_TRUE(o.calls.empty()) << "no time-out";
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

// The register values the dump reports.
void dump_registers() {
  // Every value is different, so a swapped register or channel in the dump is visible. Each row is
  // CHCR, TADR, MADR, QWC, the order in which the dump prints them. Call hold_busy afterwards: it
  // turns 0x11 into 0x111, and this function would wipe that bit.
  const u32 values[2][4] = {{0x11, 0x12, 0x13, 0x14}, {0x21, 0x22, 0x23, 0x24}};
  for (u32 i = 0; i < 2; ++i) {
    DmaChannel& d = dmac_detail::channels[1 + i];
    d.chcr = values[i][0];
    d.tadr = values[i][1];
    d.madr = values[i][2];
    d.qwc = values[i][3];
  }
}

// A time-out gives eleven prints: the message of the wait that failed, then ten dump lines. The
// message carries the counter, which is 0x1000001 because the wait gives up only once the counter
// has passed its limit of 0x1000000. The answer is -1 across the full 64-bit register.
void expect_timeout(const harness::Outcome& o, u32 message, u32 d1_chcr, u32 d2_chcr) {
  EXPECT_EQ(o.ctx.gpr[v0].lo, ~u64{0});
  const std::vector<std::pair<u32, u32>> want = {
      {message, 0x1000001},       {kDumpLines[0], d1_chcr}, {kDumpLines[1], 0x12}, {kDumpLines[2], 0x13},
      {kDumpLines[3], 0x14},      {kDumpLines[4], d2_chcr}, {kDumpLines[5], 0x22}, {kDumpLines[6], 0x23},
      {kDumpLines[7], 0x24},      {kDumpLines[8], vif_read_reg(1, 0)},             {kDumpLines[9], 0},
  };
  EXPECT_EQ(prints(o), want);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

// Entered at a wait's loop head: a1 the shared counter, a2 its limit, v1 the
// register the first three waits re-read, a3 VIF1's busy mask.
void sync_entered(EeContext& c, u32 counter, u32 reg) {
  entered_frame(c, 0x10);
  c.gpr[a1].lo = counter;
  c.gpr[a2].lo = 0x1000000;
  c.gpr[v1].lo = reg;
  c.gpr[a3].lo = 0x1F000003;
}

TEST_F(U11Device, GraphicsSyncTimesOutWithItsMessageAndTheDump) {
  {
    SCOPED_TRACE("channel 1 held busy, three polls left");
    const harness::Outcome o = harness::checked_run(0x3F7130, fresh([](EeContext& c) {
      dump_registers();
      hold_busy(1);
      sync_entered(c, 0x1000000 - 2, 0x10009000);
    }));
    // The counter runs 0xFFFFFE, 0xFFFFFF, 0x1000000 and 0x1000001, and the last value ends the
    // wait, which makes four visits.
    EXPECT_EQ(times_at(0x3F7130), 4u);
    expect_timeout(o, kSyncMessages[0], 0x111, 0x21);
    for (u32 i = 1; i < 5; ++i) EXPECT_EQ(times_at(kSyncHeads[i]), 0u) << "the later waits do not run";
  }
  {
    SCOPED_TRACE("the VU1 wait entered with the allowance used up");
    const harness::Outcome o = harness::checked_run(0x3F71F0, fresh([](EeContext& c) {
      dump_registers();
      sync_entered(c, 0x1000001, 0);
    }));
    expect_timeout(o, kSyncMessages[3], 0x11, 0x21);
    EXPECT_EQ(times_at(0x3F7230), 0u) << "GIF_STAT's wait does not run";
  }
}

// The first wait uses most of the allowance; the second, on a channel that
// never ends, gets only what is left.
TEST_F(U11Device, GraphicsSyncWaitsShareOneCounter) {
  u32 visits = 0;
  const harness::Outcome o = harness::checked_run(0x3F7130, fresh([&visits](EeContext& c) {
    dump_registers();
    hold_busy(1);
    hold_busy(2);
    visits = 0;
    g_probe_action = [&visits](EeContext&, u32 addr) {
      // Three passes raise the counter from 0xFFFFF6 to 0xFFFFF9, and the fourth visit ends the
      // first wait. The second wait then goes on from 0xFFFFFA and has eight visits left. If it
      // started a count of its own, it would poll about 16 million times before giving up.
      if (addr == 0x3F7130 && ++visits == 4) dmac_detail::channels[1].chcr &= ~kStr;
    };
    sync_entered(c, 0x1000000 - 10, 0x10009000);
  }));
  g_probe_action = nullptr;
  EXPECT_EQ(times_at(0x3F7130), 4u);
  EXPECT_EQ(times_at(0x3F7170), 8u) << "counter 0xFFFFFA to 0x1000001";
  expect_timeout(o, kSyncMessages[1], 0x11, 0x121);
}

// ---- GS reset and video mode --------------------------------------------------------

struct StateBlock {
  // The halfwords are signed because the routines treat them so; a recorded mode of 0xFF82
  // compares as -0x7E. The last two fields are a flag saying that a vblank handler is named and
  // the handler's id, and the id means something only while the flag is set.
  i16 interlace, mode, frame, revision;
  u32 handler_flag, handler_id;
};
// Written field by field at the guest's offsets, so the result does not depend on how the host
// lays out the structure.
void put_state(const StateBlock& b) {
  wr16(kState, static_cast<u16>(b.interlace));
  wr16(kState + 2, static_cast<u16>(b.mode));
  wr16(kState + 4, static_cast<u16>(b.frame));
  wr16(kState + 6, static_cast<u16>(b.revision));
  wr32(kState + 8, b.handler_flag);
  wr32(kState + 12, b.handler_id);
}
StateBlock get_state() {
  return {static_cast<i16>(rd16(kState)), static_cast<i16>(rd16(kState + 2)), static_cast<i16>(rd16(kState + 4)),
          static_cast<i16>(rd16(kState + 6)), rd32(kState + 8), rd32(kState + 12)};
}
bool operator==(const StateBlock& x, const StateBlock& y) {
  return x.interlace == y.interlace && x.mode == y.mode && x.frame == y.frame && x.revision == y.revision &&
         x.handler_flag == y.handler_flag && x.handler_id == y.handler_id;
}
std::ostream& operator<<(std::ostream& os, const StateBlock& b) {
  return os << "{" << b.interlace << ", " << b.mode << ", " << b.frame << ", 0x" << std::hex << b.revision << ", 0x"
            << b.handler_flag << ", 0x" << b.handler_id << std::dec << "}";
}

// An action whose low halfword is 0 records the interlace and mode arguments as signed halfwords,
// but the frame argument only as zero or non-zero: 0x8000 is stored as 1, and 0x20000 as 0 since
// its low half is empty. GsSetCrt instead receives bit 0 of the original flags and the low byte of
// the mode, so the same 0x8000 is reported as field 0 and mode 0x182 as 0x82.
TEST_F(U11Device, GsResetRecordsTheModeAndEndsInGsSetCrt) {
  struct Case {
    const char* what;
    u32 args[4];
    bool with_handler;
    StateBlock after;
    const char* line;
  };
  const Case cases[] = {
      {"the game's call with a vblank handler named", {0, 1, 2, 1}, true, {1, 2, 1, 0x1B, 0, 0},
       "[gs] SetGsCrt interlace 1 mode 0x2 field 1"},
      {"no handler: +0xC is left", {0, 1, 2, 1}, false, {1, 2, 1, 0x1B, 0, 0x77},
       "[gs] SetGsCrt interlace 1 mode 0x2 field 1"},
      {"arguments taken as their low 16 bits", {0x10000, 0x30000, 0xFFFF0003, 0x20000}, false,
       {0, 3, 0, 0x1B, 0, 0x77}, "[gs] SetGsCrt interlace 0 mode 0x3 field 0"},
      {"GsSetCrt gets the flags' low bits and the mode's low byte", {0, 0x7FFF, 0x0182, 0x8000}, false,
       {0x7FFF, 0x182, 1, 0x1B, 0, 0x77}, "[gs] SetGsCrt interlace 1 mode 0x82 field 0"},
      {"halfwords with the top bit set recorded signed", {0, 0x8001, 0xFF82, 3}, false,
       {-0x7FFF, -0x7E, 1, 0x1B, 0, 0x77}, "[gs] SetGsCrt interlace 1 mode 0x82 field 1"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    i32 handler = 0;
    testsupport::StderrCapture err;
    const harness::Outcome o = harness::checked_run(0x3F6878, fresh([&](EeContext& c) {
      ps2::gs::priv_regs.csr = 0;
      handler = static_cast<i32>(sys(16, 2, 0x3F69B8, static_cast<u32>(-1), 0));
      ps2::hw::intc_set_mask(2, true);
      put_state({-1, -1, -1, -1, k.with_handler ? 1u : 0u, k.with_handler ? static_cast<u32>(handler) : 0x77u});
      // Set last, because the host's system call above works on this same context.
      for (u32 i = 0; i < 4; ++i) c.gpr[a0 + i].lo = sx(k.args[i]);
    }, {kCsrWrite, kStateBlockWrite}));
    // Placed layout, with GsPutIMR and GsSetCrt (300 each), and with a named
    // handler the locked DisableIntc and RemoveIntcHandler.
    EXPECT_EQ(o.cycles, k.with_handler ? 4u * 300u + 107u : 2u * 300u + 65u);
    EXPECT_EQ(get_state(), k.after);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u) << "GsSetCrt's answer";
    EXPECT_EQ(ps2::hw::gs_imr(), 0xFF00u);
    EXPECT_EQ(ps2::gs::priv_regs.csr, ps2::gs::kCsrAfterReset) << "reset";
    EXPECT_EQ(kn::kstate().intc_handlers.empty(), k.with_handler) << "the named handler is removed";
    EXPECT_EQ((ps2::hw::state.intc_mask >> 2) & 1, k.with_handler ? 0u : 1u) << "vblank line masked";
    const auto lines = err.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), k.line);
    EXPECT_EQ(times_at(0x3FFDE0), 1u) << "GsSetCrt";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u) << "GsSetCrt returns to our caller";
  }
}

// Only the low halfword of the action counts, so 0x10001 flushes just as 1 does, while 5 and
// 0xFFFF do nothing. The block names a handler on purpose: if the reset path were entered by
// mistake, its removal would show in the block and in the labels checked below.
TEST_F(U11Device, GsResetFlushOrNothing) {
  for (const u32 action : {1u, 0x10001u, 5u, 0xFFFFu}) {
    SCOPED_TRACE(testing::Message() << std::hex << "action 0x" << action);
    testsupport::StderrCapture err;
    const harness::Outcome o = harness::checked_run(0x3F6878, fresh([action](EeContext& c) {
      ps2::gs::priv_regs.csr = 0;
      put_state({-1, -1, -1, -1, 1, 7});
      c.gpr[a0].lo = action;
      c.gpr[a1].lo = 1;
      c.gpr[a2].lo = 2;
      c.gpr[a3].lo = 1;
    }, {kCsrWrite}));
    EXPECT_EQ(o.cycles, (action & 0xFFFF) == 1 ? 34u : 31u) << "placed layout: the flush is three more";
    EXPECT_EQ(get_state(), (StateBlock{-1, -1, -1, -1, 1, 7}));
    EXPECT_EQ(ps2::gs::priv_regs.csr, 0u) << "no reset";
    EXPECT_EQ(ps2::hw::gs_imr(), ps2::gs::kImrAfterReset);
    EXPECT_TRUE(err.lines().empty());
    for (u32 stub : {0x3F69B8u, 0x400520u, 0x4009D0u, 0x3FFEE0u, 0x3FFDE0u}) EXPECT_EQ(times_at(stub), 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(U11Device, StateBlockAddress) {
  const harness::Outcome o = harness::checked_run(0x3F69B8, fresh());
  EXPECT_EQ(o.cycles, 3u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, kState);
}

// ---- display registers ---------------------------------------------------------------

constexpr u32 kSet = 0x1E1000;

// The fields are not masked. A negative MAGH or DW therefore spreads its sign bits over all higher
// fields, which is what the routine produces and what the negative cases compare against.
u64 display_word(u64 dh, u64 dw, u64 magh, u64 dy, u64 dx) {
  return (dh << 44) | (dw << 32) | (magh << 23) | (dy << 12) | dx;
}

// Magnification is (width + 2559) / width: 640 gives 4, stored as 3, and DW is 4 * 640 - 1 = 2559.
// The horizontal offset is scaled by it, so -8 in mode 2 gives 636 - 32 = 604. The height is
// doubled only when interlace and frame are both 1, so 224 gives 447. DISPFB joins width / 64 at
// bit 9 with the low four format bits at bit 15; format 0x31 and width 640 give 0x8000 + 0x1400 =
// 0x9400.
TEST_F(U11Device, DisplayRegsComputeForEachMode) {
  struct Case {
    const char* what;
    StateBlock st;
    u32 psm, w, h, dx, dy;
    u64 smode2, dispfb, display;
    u64 cycles;
  };
  const Case cases[] = {
      {"640 x 224, mode 2, interlaced frame", {1, 2, 1, 0x1B, 0, 0}, 0, 640, 224, 0, 0, 3, 0x1400,
       display_word(447, 2559, 3, 50, 636), 92},
      {"512, mode 3, non-interlaced", {0, 3, 0, 0x1B, 0, 0}, 2, 512, 256, 3, 4, 2, 0x11000,
       display_word(255, 2559, 4, 40, 671), 87},
      {"mode 2 interlaced field, negative offsets, 16-bit arguments", {1, 2, 0, 0x1B, 0, 0}, 0x31, 0xFFFF0280,
       0x100E0, 0xFFF8, 0xFFFFFFFE, 1, 0x9400, display_word(223, 2559, 3, 48, 604), 92},
      {"mode 3 interlaced frame", {1, 3, 1, 0x1B, 0, 0}, 0, 640, 256, 0, 0, 3, 0x1400,
       display_word(511, 2559, 3, 72, 656), 95},
      {"non-interlaced keeps its height in frame mode", {0, 2, 1, 0x1B, 0, 0}, 0, 320, 240, 0, 0, 2, 0xA00,
       display_word(239, 2559, 7, 25, 636), 85},
      {"interlace flag 2 counts as neither", {2, 3, 1, 0x1B, 0, 0}, 0, 640, 224, 0, 0, 3, 0x1400,
       display_word(223, 2559, 3, 36, 656), 91},
      // -1 for the flags, and format, width and height negative as 16 bits:
      // magh = 2495 / -64 = -38 (toward zero), DW 2431, MAGH and DH their
      // sign bits and all.
      {"negative halfwords throughout", {-1, 3, -1, 0x1B, 0, 0}, 0x8003, 0xFFC0, 0x8010, 0, 0, 3, 0x1FE00,
       display_word(static_cast<u64>(i64{-0x7FF1}), 2431, static_cast<u64>(i64{-39}), 36, 656), 91},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(0x3F6A30, fresh([&k](EeContext& c) {
      put_state(k.st);
      std::memset(ram(kSet), 0xCC, 40);
      c.gpr[a0].lo = kSet;
      c.gpr[a1].lo = sx(k.psm);
      c.gpr[a2].lo = sx(k.w);
      c.gpr[a3].lo = sx(k.h);
      c.gpr[t0].lo = sx(k.dx);
      c.gpr[t1].lo = sx(k.dy);
    }, {{kSet, 40}}));
    EXPECT_EQ(o.cycles, k.cycles) << "placed layout";
    // The set is five doublewords: PMODE, SMODE2, DISPFB, DISPLAY and BGCOLOR. The 0xCC fill makes
    // a word that was not stored stand out, including the zero expected in the last one.
    EXPECT_EQ(rd64(kSet), 0x66u);
    EXPECT_EQ(rd64(kSet + 8), k.smode2);
    EXPECT_EQ(rd64(kSet + 16), k.dispfb);
    EXPECT_EQ(rd64(kSet + 24), k.display) << std::hex << rd64(kSet + 24);
    EXPECT_EQ(rd64(kSet + 32), 0u);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(U11Device, DisplayRegsComputeReportsAnUnknownModeAndAZeroWidth) {
  // A mode other than those known prints one message and skips the DISPLAY word alone. The words
  // before and after it are still stored, so a caller gets a set whose DISPLAY is whatever was
  // there before.
  for (const i16 mode : {i16{4}, i16{-2}}) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    const harness::Outcome o = harness::checked_run(0x3F6A30, fresh([mode](EeContext& c) {
      put_state({1, mode, 1, 0x1B, 0, 0});
      std::memset(ram(kSet), 0xCC, 40);
      c.gpr[a0].lo = kSet;
      c.gpr[a1].lo = 0;
      c.gpr[a2].lo = 640;
      c.gpr[a3].lo = 224;
      c.gpr[t0].lo = c.gpr[t1].lo = 0;
    }, {{kSet, 40}}));
    ASSERT_EQ(prints(o).size(), 1u);
    EXPECT_EQ(prints(o)[0].first, 0x5F3508u);
    EXPECT_EQ(rd64(kSet + 16), 0x1400u);
    EXPECT_EQ(rd64(kSet + 24), 0xCCCCCCCCCCCCCCCCull) << "DISPLAY left as it was";
    EXPECT_EQ(rd64(kSet + 32), 0u) << "BGCOLOR still written";
  }
  {
    SCOPED_TRACE("width 0");
    testsupport::StderrCapture err;
    const harness::Outcome o = harness::checked_run(0x3F6A30, fresh([](EeContext& c) {
      put_state({0, 2, 0, 0x1B, 0, 0});
      c.gpr[a0].lo = kSet;
      c.gpr[a1].lo = 0;
      c.gpr[a2].lo = 0;
      c.gpr[a3].lo = 100;
      c.gpr[t0].lo = c.gpr[t1].lo = 0;
    }, {{kSet, 40}}));
    // magh -1: DW and MAGH come from -1 and -2, sign bits and all.
    EXPECT_EQ(rd64(kSet + 24), 0xFFFFFFFFFF01927Cull) << std::hex << rd64(kSet + 24);
    EXPECT_EQ(rd64(kSet + 16), 0u);
    const auto lines = err.lines();
    ASSERT_FALSE(lines.empty());
    // A position of 0 from rfind makes this a starts-with test, so the rest of the line may
    // differ. The values checked above show that the routine ran on to its end after the reported
    // break.
    EXPECT_EQ(lines.back().rfind("[ee] break at 0x003F6B1C", 0), 0u) << lines.back();
    EXPECT_TRUE(o.calls.empty());
  }
}

// Only a revision of exactly 1 selects the first circuit; -1 and 0x7FFF go to the second like
// 0x1B. On the first circuit SMODE2 is not written and the fifth word goes to EXTDATA, while on
// the second that word goes to BGCOLOR. PMODE is written in both cases.
TEST_F(U11Device, DisplayRegsPutChoosesTheCircuitByTheRevision) {
  static constexpr u64 kWords[5] = {0x1111000000000066ull, 0x22, 0x3333000000001400ull, 0x44444444444ull, 0x55};
  constexpr u64 kUntouched = 0xDEADBEEFull;
  for (const i16 revision : {i16{0x1B}, i16{1}, i16{-1}, i16{0x7FFF}}) {
    SCOPED_TRACE(testing::Message() << "revision " << revision);
    const harness::Outcome o = harness::checked_run(0x3F6C90, fresh([revision](EeContext& c) {
      put_state({1, 2, 1, revision, 0, 0});
      for (u32 i = 0; i < 5; ++i) wr64(kSet + 8 * i, kWords[i]);
      ps2::gs::PrivRegs& r = ps2::gs::priv_regs;
      r.pmode = r.smode2 = r.dispfb[0] = r.dispfb[1] = r.display[0] = r.display[1] = r.extdata = r.bgcolor =
          kUntouched;
      c.gpr[a0].lo = kSet;
    }, kDisplayRegWrites));
    EXPECT_EQ(o.cycles, 26u) << "placed layout: either circuit";
    const ps2::gs::PrivRegs& r = ps2::gs::priv_regs;
    const bool first = revision == 1;
    EXPECT_EQ(r.pmode, kWords[0]);
    EXPECT_EQ(r.smode2, first ? kUntouched : kWords[1]);
    EXPECT_EQ(r.dispfb[0], first ? kWords[2] : kUntouched);
    EXPECT_EQ(r.display[0], first ? kWords[3] : kUntouched);
    EXPECT_EQ(r.extdata, first ? kWords[4] : kUntouched);
    EXPECT_EQ(r.dispfb[1], first ? kUntouched : kWords[2]);
    EXPECT_EQ(r.display[1], first ? kUntouched : kWords[3]);
    EXPECT_EQ(r.bgcolor, first ? kUntouched : kWords[4]);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// ---- vsync field ----------------------------------------------------------------------

constexpr i32 kTestEvent = 900;
u32 g_vblanks = 0;
u64 g_csr_at_vblank = 0;

// The next vblank comes at once and shows `field`.
void vblank_showing(EeContext& c, u8 field) {
  // Call this from inside the init, as the event and the clock belong to the machine being
  // prepared. The event is scheduled for the current cycle, so the wait in the routine ends
  // without running a whole frame, and the counter is cleared so that each run can show exactly
  // one vblank.
  g_vblanks = 0;
  ps2::schedule_event(kTestEvent, ps2::cycle_now(), [field] {
    ++g_vblanks;
    ps2::hw::vblank_start();
    ps2::gs::priv_regs.field = field;
    kn::vsync_flag_store();
    // Read after the field has been set, so the test can confirm that bit 13 of the CSR really
    // showed the requested field when the vblank came.
    g_csr_at_vblank = ps2::hw::gs_csr();
  });
  ps2::rebase_clock(c, 1);
}

// Without interlace the answer is 1 whatever the field, as the two cases with field 0 show; with
// interlace 1 it is the field itself. The handler flag does not affect the answer but selects
// which of the two vblank waits is taken.
TEST_F(U11Device, VsyncFieldReportsTheFieldOnlyWhenInterlaced) {
  struct Case {
    i16 interlace;
    u32 handler_flag;
    u8 field;
    u32 result;
    u32 wait;  // the vblank wait taken
  };
  const Case cases[] = {
      {0, 0, 0, 1, 0x400650}, {0, 1, 0, 1, 0x400688}, {1, 0, 1, 1, 0x400650},
      {1, 0, 0, 0, 0x400650}, {1, 1, 1, 1, 0x400688}, {1, 1, 0, 0, 0x400688},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "interlace " << k.interlace << " handler flag " << k.handler_flag
                                    << " field " << int{k.field});
    const harness::Outcome o = harness::checked_run(0x3F7060, fresh([&k](EeContext& c) {
      put_state({k.interlace, 2, 1, 0x1B, k.handler_flag, 0});
      vblank_showing(c, k.field);
    }, {kIntcStatWrite}));
    // Placed layout; the flag's wait makes the SetVSyncFlag call (300).
    EXPECT_EQ(o.cycles, k.wait == 0x400650 ? 41u : 300u + 55u);
    EXPECT_EQ(g_vblanks, 1u) << "returned after the vblank";
    EXPECT_EQ((g_csr_at_vblank >> 13) & 1, k.field);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.result);
    EXPECT_EQ(times_at(k.wait), 1u);
    EXPECT_EQ(times_at(k.wait == 0x400650 ? 0x400688u : 0x400650u), 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// ---- entries and words without code -------------------------------------------------------

bool in_family(u32 addr) { return (addr >= 0x3F5D58 && addr < 0x3F6D50) || (addr >= 0x3F7060 && addr < 0x3F7410); }

TEST_F(U11Device, EveryEntryStartsAtItsLabelAndEnds) {
  // Registers and low RAM hold small counts and addresses that end every
  // loop soon; the stack holds return addresses, so any entry's epilogue
  // comes back; a vblank is due for the vsync field's waits.
  const harness::Setup s = fresh([](EeContext& c) {
    for (u32 off = 0; off < 0x200; off += 4) wr32(off, 0x10);
    // Register 0 is left out because it always reads zero. The value 0x10 serves both as a small
    // count and as an address in the low RAM filled above, so a routine entered in its middle
    // finds something usable in either role.
    for (u32 r = 1; r < 32; ++r) c.gpr[r] = Reg128{0x10, 0};
    // Covers 0x100 bytes on both sides of kSp. An entry behind a prologue has no frame of its own,
    // so its epilogue reads saved registers at and above kSp, and a normal entry uses the space
    // below.
    for (u32 off = 0; off < 0x200; off += 8) wr64(kSp - 0x100 + off, 0x1000);
    c.gpr[sp].lo = kSp;
    vblank_showing(c, 0);
  },
  // What the family writes, and the low RAM the registers point into.
  dmac_reset_writes() + kDisplayRegWrites + kPathResetWrites +
      Spans{kCsrWrite, kStateBlockWrite, kIntcStatWrite, {0, 0x200}});
  u32 entered = 0;
  // Entry numbers begin at 1; 0 is the answer for an address that has no entry.
  for (u32 e = 1; e <= D::count; ++e) {
    const u32 addr = D::addr[e];
    if (!in_family(addr)) continue;
    ++entered;
    SCOPED_TRACE(testing::Message() << "entry " << e << std::hex << " (0x" << addr << ")");
    testsupport::StderrCapture quiet;
    harness::reset_run();
    EeContext& c = ps2::live_context;
    // The run is driven by hand here, so the init has to be called explicitly. ra and pc follow it
    // because the init sets the general registers to 0x10, and a routine that does not reload ra
    // must still return to 0x1000.
    s.init(c);
    c.gpr[ra].lo = 0x1000;
    c.pc = addr;
    harness::Outcome out;
    harness::drive(192, true, 100000, out, s.writes, 0x100);
    ASSERT_FALSE(harness::probes().empty());
    EXPECT_EQ(harness::probes().front(), addr) << "did not start at its label";
    EXPECT_TRUE(out.finished || out.halted) << "did not end";
  }
  // Guards the filter: if the entry table or an address range changed, entries could drop out of
  // the loop unnoticed and the test would still pass.
  EXPECT_EQ(entered, 52u + 21u);
}

TEST_F(U11Device, WordsWithoutEntriesHoldNoCode) {
  const std::initializer_list<u32> pcs = {0x3F6634u, 0x3F6700u, 0x3F6704u, 0x3F67FCu, 0x3F684Cu, 0x3F6874u, 0x3F69C4u};
  // An entry number of 0 means that no label exists at the word. The check after it covers the
  // other half, that running from there finds no code.
  for (const u32 pc : pcs) EXPECT_EQ(kit::entry_number<0x3F4000>(pc), 0u) << std::hex << pc;
  EXPECT_TRUE(harness::no_code_at(pcs));
}

}  // namespace
