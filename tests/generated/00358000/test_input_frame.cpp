// The per-frame input sampling of unit 0x358000 (with the harness probes):
// axis_center_bits, byte_level_bits, input_frame_update over frame
// sequences and input_any_new_masked. The port read 0x3975C8, the slot's port
// 0x3AFFB8 and the slot hook 0x3B04F0 are the test's scripted stand-ins; every
// other unit is a recording stub. The input maps are fixtures (word k of a
// port's map is bit 31 - k), the slot records' halfwords and the kind byte too.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "tests/generated/common/store_order.h"
#include "tests/generated/common/rpc_stub.h"
#include "tests/generated/00358000/written.h"
#include "tests/generated/common/tables_run.h"

RPC_STUB_SCRIPTED_UNIT(00394000)
RPC_STUB_SCRIPTED_UNIT(003ac000)
RPC_STUB_SCRIPTED_UNIT(003b0000)

namespace {

using namespace unit_test;
namespace rs = rpc_stub;
using u13_tables::kGp;
using u13_tables::kSp;
using U = kit::UnitInfo<0x358000>;

constexpr u32 kAxis = 0x358698, kLevels = 0x358720, kFrame = 0x358758, kAnyNew = 0x3589B8;
constexpr u32 kReadPort = 0x3975C8, kSlotPort = 0x3AFFB8, kSlotHook = 0x3B04F0;
constexpr u32 kInputNow = 0x415718, kInputNew = 0x415728, kInputRepeat = 0x415738;
constexpr u32 kMappedNow = 0x415748, kMappedRepeat = 0x415768, kAxisBytes = 0x4157B8;
constexpr u32 kMaps = 0x439B40, kCounters = 0x5F7180, kKind = 0x43B7F8;
constexpr u32 kSlotRecord = 0x879640, kSlotStride = 0xB8A0;
constexpr u32 kMerged = kGp - 0x7418, kSlotNow = kGp - 0x74B0, kSlotNew = kGp - 0x74A8, kEnable = kGp - 0x7440;
constexpr u32 kState2 = kGp - 0x74D0, kLastPoll = kGp - 0x65E0;

// What the frame update reads and writes, carried from one frame to the next
// (each run's three modes start from the same bytes).
const harness::Spans kState = {{kInputNow, 0x60},     {kAxisBytes, 0x10}, {kMaps, 0x120}, {kCounters, 0x120},
                               {kMerged, 0x18},       {kSlotNow, 0x10},   {kEnable, 4},   {kState2, 2},
                               {kKind, 1},            {kSlotRecord, 2},   {kSlotRecord + kSlotStride, 2}};
const harness::Spans kFrameWrites = {{kInputNow, 0x60}, {kCounters, 0x120}, {kMerged, 0x18}, {kSlotNow, 0x10}};

struct Saved {
  std::vector<std::vector<u8>> bytes;
  void take() {
    bytes.clear();
    for (const harness::Span& s : kState) bytes.emplace_back(ram(s.addr), ram(s.addr) + s.size);
  }
  void put() const {
    for (std::size_t i = 0; i < kState.size(); ++i) std::memcpy(ram(kState[i].addr), bytes[i].data(), kState[i].size);
  }
};

// The ports' bits for the read of the run to come: the stand-in answers a0's.
std::array<u32, 4> g_pads{};

void script_reads() {
  rs::script(kReadPort, [](EeContext& c, const rs::Call& k, unsigned) { c.gpr[v0].lo = sx(g_pads[k.arg[0] & 3]); });
}

class InputFrame : public testing::Test {
 protected:
  void SetUp() override {
    use_units<0x358000, 0x394000, 0x3AC000, 0x3B0000>();
    harness::reset_run();
    rs::reset();
    script_reads();
    g_pads = {};
    // A fresh game: every table clear, every axis byte far from the centre,
    // the maps of word k = bit 31 - k, second state word 5.
    std::memset(ram(kInputNow), 0, 0x60);
    std::memset(ram(kAxisBytes), 0x80, 0x10);
    std::memset(ram(kCounters), 0, 0x120);
    std::memset(ram(kMerged), 0, 0x18);
    std::memset(ram(kSlotNow), 0, 0x10);
    for (u32 p = 0; p < 4; ++p)
      for (u32 k = 0; k < 18; ++k) wr32(kMaps + 72 * p + 4 * k, 1u << (31 - k));
    wr32(kEnable, 0);
    wr16(kState2, 5);
    *ram(kKind) = 0;
    state_.take();
  }
  void TearDown() override { rs::reset(); }

  // One frame on the carried state; `more` changes it first.
  harness::Outcome frame(std::function<void()> more = {}) {
    if (more) {
      state_.put();
      more();
      state_.take();
    }
    const Saved at = state_;
    harness::Setup s{.init = from_marked(kSp, kGp,
                                         [at](EeContext&) {
                                           at.put();
                                           rs::clear_log();
                                         }),
                     .writes = kFrameWrites};
    harness::Outcome o = harness::checked_run(kFrame, s);
    state_.take();
    return o;
  }
  Saved state_;
};

u32 counter(u32 port, u32 bit) { return rd32(kCounters + 72 * port + 4 * (17 - bit)); }

// The bit pass of one port as stated: 8 for a clear bit, 11 for a new one,
// 13 for a held one (16 from a count of 20), 5 more each.
u64 pass_cycles(const std::array<int, 18>& kind) {
  u64 n = 0;
  for (int k : kind) n += (k == 0 ? 8 : k == 1 ? 11 : k == 2 ? 13 : 16) + 5;
  return n;
}

// ---- axis_center_bits and byte_level_bits ------------------------------------------------------

TEST_F(InputFrame, AxisPairAddsItsBitWhenEitherByteIsWithin24) {
  const struct {
    i8 b[4];
    u32 bits;    // added to a1
    u64 cycles;  // 8 to the loop, the passes, 4 to return
  } cases[] = {
      {{0, 0, 0, 0}, 0x30000, 8 + 14 + 14 + 4},
      {{30, -10, 30, 30}, 0x10000, 8 + (19 + 1) + 19 + 4},  // the second byte's negation adds one
      {{-128, -128, -24, 100}, 0x20000, 8 + (1 + 19 + 1) + (1 + 14) + 4},
      {{25, -25, -25, 24}, 0x20000, 8 + (19 + 1) + (1 + 19) + 4},
      {{24, 0x7F, 127, -127}, 0x10000, 8 + 14 + (19 + 1) + 4},
  };
  for (const auto& k : cases) {
    for (u32 p : {0u, 3u}) {
      SCOPED_TRACE(testing::Message() << "port " << p << " bytes " << int{k.b[0]} << " " << int{k.b[1]} << " "
                                      << int{k.b[2]} << " " << int{k.b[3]});
      const harness::Outcome o = u13_tables::run_marked(kAxis, [&k, p](EeContext& c) {
        std::memset(ram(kAxisBytes), 0, 0x10);
        std::memcpy(ram(kAxisBytes + 4 * p), k.b, 4);
        c.gpr[a0].lo = p;
        c.gpr[a1].lo = sx(0x80001234u);
      });
      EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0x80001234u | k.bits));
      EXPECT_EQ(o.cycles, k.cycles);
      EXPECT_TRUE(o.stores.empty());
    }
  }
}

TEST_F(InputFrame, ByteLevelsAbove0x60GiveTheirBits) {
  const struct {
    u8 b5, b6, b7;
    u32 v0;
  } cases[] = {{0, 0, 0, 0},          {0x61, 0, 0, 0x40},      {0x60, 0x61, 0x60, 0x80},
               {0x60, 0x60, 0x61, 4}, {0xFF, 0xFF, 0xFF, 0xC4}, {0x80, 0x10, 0xA0, 0x44}};
  constexpr u32 kRecord = 0x200000;
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int{k.b5} << " " << int{k.b6} << " " << int{k.b7});
    const harness::Outcome o = u13_tables::run_marked(kLevels, [&k](EeContext& c) {
      const u8 rec[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, k.b5, k.b6, k.b7};
      std::memcpy(ram(kRecord), rec, 8);
      c.gpr[a1].lo = kRecord;
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.ctx.gpr[a0].lo, k.b6 < 0x61 ? 1u : 0u);
    EXPECT_EQ(o.ctx.gpr[a2].lo, k.b7 < 0x61 ? 1u : 0u);
    EXPECT_EQ(o.cycles, 14u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, sp, gp, ra}));
  }
}

// ---- input_frame_update ------------------------------------------------------------------------

TEST_F(InputFrame, HeldBitRepeatsAt20AndEveryFourthCountAfter) {
  constexpr u32 kBit = 0x8;  // bit 3, counter 14
  std::vector<u32> pulses;
  for (u32 f = 1; f <= 30; ++f) {
    g_pads = {kBit, 0, 0, 0};
    const harness::Outcome o = frame();
    EXPECT_EQ(counter(0, 3), f) << "frame " << f;
    EXPECT_EQ(rd32(kInputNow), kBit);
    EXPECT_EQ(rd32(kInputNew), f == 1 ? kBit : 0u) << "frame " << f;
    if (rd32(kInputRepeat) & kBit) pulses.push_back(f);
    EXPECT_EQ(rd32(kInputRepeat) & ~kBit, 0u);
    EXPECT_EQ(rd32(kMappedRepeat), (rd32(kInputRepeat) & kBit) ? 1u << (31 - 3) : 0u);
    EXPECT_EQ(rd32(kMerged + 8), rd32(kInputRepeat)) << "merged repeat";
    if (f == 1 || f == 2 || f == 20 || f == 21) {
      SCOPED_TRACE(f);
      EXPECT_EQ(call_targets(o), (std::vector<u32>{kReadPort, kReadPort, kReadPort, kReadPort}));
    }
  }
  EXPECT_EQ(pulses, (std::vector<u32>{1, 20, 24, 28}));
  // Released: the counter starts again, and so does the repeat.
  g_pads = {};
  frame();
  EXPECT_EQ(counter(0, 3), 0u);
  EXPECT_EQ(rd32(kInputRepeat), 0u);
  g_pads = {kBit, 0, 0, 0};
  frame();
  EXPECT_EQ(counter(0, 3), 1u);
  EXPECT_EQ(rd32(kInputRepeat), kBit);
}

TEST_F(InputFrame, BitPassChargesByTheBitsState) {
  // Port 2: bit 0 new, bit 17 held at a count of 19 (so 20 now), bit 4 held at 5.
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [this](EeContext&) {
                                         state_.put();
                                         wr32(kInputNow + 8, 0x20010);
                                         wr32(kCounters + 72 * 2 + 4 * 0, 19);
                                         wr32(kCounters + 72 * 2 + 4 * 13, 5);
                                         rs::clear_log();
                                       }),
                   .writes = kFrameWrites};
  g_pads = {0, 0, 0x20011, 0};
  std::array<int, 18> clear{}, port2{};
  port2[0] = 3;   // bit 17 at 20
  port2[13] = 2;  // bit 4
  port2[17] = 1;  // bit 0
  const harness::OwnCycles pass = harness::own_cycles(kFrame, 0x358830, 0x3588A4, s);
  // The split counts by label: the seven words after the pass up to the call count with it.
  EXPECT_EQ(pass.own, 3 * pass_cycles(clear) + pass_cycles(port2) + 4 * 7);
  EXPECT_EQ(rd32(kInputRepeat + 8), 0x20001u);  // the new bit and the pulse at 20
  EXPECT_EQ(rd32(kCounters + 72 * 2), 20u);
  EXPECT_EQ(rd32(kCounters + 72 * 2 + 4 * 13), 6u);
  EXPECT_EQ(rd32(kCounters + 72 * 2 + 4 * 17), 1u);
  // The whole routine's own charge with nothing pressed and the plain slot pass:
  // 16 to the loop, 36 + the pass + 10 a port, 7 to the mode test, 7 a slot, 11 to return.
  g_pads = {};
  const harness::OwnCycles all = harness::own_cycles(kFrame, kFrame, 0x3589B8, s);
  EXPECT_EQ(all.own, 16 + 4 * (36 + pass_cycles(clear) + 10) + 7 + 2 * 7 + 11);
}

// The held count is compared unsigned: a count past 0x7FFFFFFF is above 20,
// so every fourth count pulses.
TEST_F(InputFrame, AHeldCountAboveTheSignedRangeRepeats) {
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [this](EeContext&) {
                                         state_.put();
                                         wr32(kInputNow + 8, 0x10);
                                         wr32(kCounters + 72 * 2 + 4 * 13, 0xFFFFFFFBu);
                                         rs::clear_log();
                                       }),
                   .writes = kFrameWrites};
  g_pads = {0, 0, 0x10, 0};
  harness::checked_run(kFrame, s);
  EXPECT_EQ(rd32(kCounters + 72 * 2 + 4 * 13), 0xFFFFFFFCu);
  EXPECT_EQ(rd32(kInputRepeat + 8), 0x10u);  // -4 & 3 = 0: a pulse
  g_pads = {};
}

TEST_F(InputFrame, BitsAbove17AndOppositePairs) {
  // Port 0: a bit above 17 and the 0x5000 pair (cancelled in the port's word);
  // ports 1 and 2: 0x1000 and 0x4000 (kept in each port, cancelled in the merge).
  g_pads = {0x40000u | 0x5000u | 0x1, 0x1000, 0x4000, 0xA000};
  frame();
  EXPECT_EQ(rd32(kInputNow), 0x40001u);
  EXPECT_EQ(rd32(kInputNew), 0x40001u);
  EXPECT_EQ(rd32(kInputRepeat), 0x1u);  // no repeat bit above 17
  EXPECT_EQ(rd32(kInputNow + 4), 0x1000u);
  EXPECT_EQ(rd32(kInputNow + 8), 0x4000u);
  EXPECT_EQ(rd32(kInputNow + 12), 0u);  // 0xA000 cancelled in its port
  EXPECT_EQ(rd32(kMerged), 0x40001u);   // 0x1000 | 0x4000 cancelled after the merge
  EXPECT_EQ(rd32(kMerged + 4), 0x40001u);
  EXPECT_EQ(rd32(kMerged + 8), 0x1u);
  EXPECT_EQ(rd32(kMappedNow), 0x80000000u);  // bit 0 through the map; bit 18 has no map word
  for (u32 k = 0; k < 18; ++k) EXPECT_EQ(rd32(kCounters + 4 * k), k == 17 ? 1u : 0u) << k;
}

TEST_F(InputFrame, AxisBitsJoinTheSampledBits) {
  g_pads = {0, 0, 0, 0};
  frame([] {
    const i8 p1[4] = {30, -10, 30, 30};
    std::memcpy(ram(kAxisBytes + 4), p1, 4);
  });
  EXPECT_EQ(rd32(kInputNow + 4), 0x10000u);
  EXPECT_EQ(rd32(kInputRepeat + 4), 0x10000u);
  EXPECT_EQ(counter(1, 16), 1u);
  EXPECT_EQ(rd32(kInputNow), 0u);
}

TEST_F(InputFrame, SlotPassBySecondStateWord) {
  // The mapped now of port p is bit 31 - p (each port presses bit p).
  const std::array<u32, 4> pads = {0x1, 0x2, 0x4, 0x8};
  const auto mapped = [](u32 p) { return 1u << (31 - p); };
  {
    SCOPED_TRACE("state 5: slot k copies port k, forced");
    g_pads = pads;
    const harness::Outcome o = frame();
    EXPECT_EQ(rd32(kSlotNow), mapped(0));
    EXPECT_EQ(rd32(kSlotNow + 4), mapped(1));
    EXPECT_EQ(rd32(kSlotNew), mapped(0));
    EXPECT_EQ(rd32(kSlotNew + 4), mapped(1));
    EXPECT_EQ(call_targets(o).size(), 4u);
  }
  const struct {
    const char* what;
    u8 kind;
    u16 enable0, enable1;
    std::vector<u32> hooks;  // slots whose hook is called
    bool copies0, copies1;
  } cases[] = {
      {"kind 7, slot 1 enabled: the hook for slot 0", 7, 0, 1, {0}, false, true},
      {"kind 7, neither enabled: the hook for both", 7, 0, 0, {0, 1}, false, false},
      {"kind 6: no hook", 6, 0, 0, {}, false, false},
      {"kind 7, both enabled", 7, 1, 0x8000, {}, true, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Slot k's record names port 3 - k through the stand-in of 0x3AFFB8.
    rs::script(kSlotPort, [](EeContext& c, const rs::Call& call, unsigned) {
      c.gpr[v0].lo = sx(static_cast<u32>(static_cast<i32>(static_cast<i64>(call.arg[1])) + 3 - 2 * static_cast<i32>(call.arg[0])));
    });
    g_pads = pads;
    const harness::Outcome o = frame([&k] {
      wr16(kState2, 4);
      *ram(kKind) = k.kind;
      wr16(kEnable, k.enable0);
      wr16(kEnable + 2, k.enable1);
      wr16(kSlotRecord, 0xFFFF);  // -1: slot 0 names port -1 + 3 = 2, slot 1 port -1 + 3 - 2 = 0
      wr16(kSlotRecord + kSlotStride, 0xFFFF);
      std::memset(ram(kSlotNow), 0x5A, 0x10);
      std::memset(ram(kMappedNow), 0, 0x10);  // so that the mapped new words hold the pressed bits
    });
    EXPECT_EQ(rd32(kSlotNow), k.copies0 ? mapped(2) : 0u);
    EXPECT_EQ(rd32(kSlotNew), k.copies0 ? mapped(2) : 0u);
    EXPECT_EQ(rd32(kSlotNow + 4), k.copies1 ? mapped(0) : 0u);
    EXPECT_EQ(rd32(kSlotNew + 4), k.copies1 ? mapped(0) : 0u);
    std::vector<u32> want = {kReadPort, kReadPort, kReadPort, kReadPort, kSlotPort};
    const auto slot_calls = rs::calls_to(kSlotPort);
    ASSERT_EQ(slot_calls.size(), 2u);
    for (u32 s = 0; s < 2; ++s) {
      EXPECT_EQ(slot_calls[s].arg[0], s);
      EXPECT_EQ(slot_calls[s].arg[1], sx(0xFFFFFFFFu));  // the record's halfword, signed
    }
    for (u32 s = 0; s < 2; ++s) {
      if (s == 1) want.push_back(kSlotPort);
      if (std::find(k.hooks.begin(), k.hooks.end(), s) != k.hooks.end()) want.push_back(kSlotHook);
    }
    EXPECT_EQ(call_targets(o), want);
    const auto hooks = rs::calls_to(kSlotHook);
    ASSERT_EQ(hooks.size(), k.hooks.size());
    for (std::size_t i = 0; i < hooks.size(); ++i) {
      EXPECT_EQ(hooks[i].arg[0], u64{kSlotNow + 4 * k.hooks[i]});
      EXPECT_EQ(hooks[i].arg[1], u64{kSlotNew + 4 * k.hooks[i]});
    }
  }
}

// ---- input_any_new_masked ----------------------------------------------------------------------

TEST_F(InputFrame, AnyNewMaskedReportsABitOnce) {
  const auto poll = [](i16 state, u32 last) {
    return u13_tables::run_marked(
        kAnyNew,
        [state, last](EeContext&) {
          wr16(kState2, static_cast<u16>(state));
          wr32(kLastPoll, last);
          rs::clear_log();
        },
        {{kLastPoll, 4}});
  };
  const struct {
    const char* what;
    i16 state;
    std::array<u32, 4> pads;
    u32 last;
    u64 v0;
  } cases[] = {
      {"0x800 new on port 3", 0, {0, 0, 0, 0x800}, 0, 1},
      {"0x800 held", 0, {0x800, 0, 0, 0}, 0x800, 0},
      {"0x800 held on one port, new on another: the OR was set", 0, {0x800, 0x800, 0, 0}, 0x800, 0},
      {"0x04 outside state 13", 12, {0x4, 0, 0, 0}, 0, 0},
      {"0x04 in state 13", 13, {0, 0x4, 0, 0}, 0, 1},
      {"0x100 not in either mask", 13, {0x100, 0x0, 0, 0}, 0, 0},
      {"0x8FC's top bit, state 13", 13, {0, 0, 0x800, 0}, 0x8FC & ~0x800u, 1},
      {"released", 0, {0, 0, 0, 0}, 0x800, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    g_pads = k.pads;
    const harness::Outcome o = poll(k.state, k.last);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(rd32(kLastPoll), k.pads[0] | k.pads[1] | k.pads[2] | k.pads[3]);
    const auto reads = rs::calls_to(kReadPort);
    ASSERT_EQ(reads.size(), 4u);
    for (u32 p = 0; p < 4; ++p) EXPECT_EQ(reads[p].arg[0], p);
    // 11 to the mode's branch, 1 for state 13's mask, 7 a port, 11 to return.
    EXPECT_EQ(o.cycles, 11 + (k.state == 13 ? 1 : 0) + 4 * 7 + 11);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, t0, sp, gp, ra}));
  }
  // Twice in a row: the second poll sees the word the first one left.
  g_pads = {0x800, 0, 0, 0};
  EXPECT_EQ(poll(0, 0).ctx.gpr[v0].lo, 1u);
  const u32 left = rd32(kLastPoll);
  EXPECT_EQ(poll(0, left).ctx.gpr[v0].lo, 0u);
}

// ---- entries ----------------------------------------------------------------------------------

TEST_F(InputFrame, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<U>({{kAxis, 0x358A30}});
  ASSERT_EQ(mine.size() - 1, 19u);
  harness::Setup s{.init =
                       [this](EeContext& c) {
                         state_.put();
                         c.gpr[gp].lo = kGp;
                         c.gpr[sp].lo = kSp;
                         wr64(kSp + 0x80, 0x1000);  // ra in the update's frame
                         wr64(kSp + 0x30, 0x1000);  // and in the poll's
                         c.gpr[a0].lo = harness::sweep_address() == kAxis ? 1 : 0x20000;
                         c.gpr[a1].lo = kCounters;  // the byte record, the counter pointer
                         c.gpr[a2].lo = kAxisBytes;
                         c.gpr[a3].lo = 0;
                         c.gpr[v1].lo = 0;
                         c.gpr[s0].lo = 1;
                         c.gpr[s1].lo = 2;
                         c.gpr[s2].lo = kGp - 0x74A8;
                         c.gpr[s3].lo = 0x410000;
                         c.gpr[s4].lo = kSlotRecord;
                         c.gpr[s5].lo = kEnable;
                         c.gpr[s6].lo = kKind;
                         c.gpr[s7].lo = 4;
                       },
                   .max_dispatches = 5000,
                   .writes = kFrameWrites + harness::Spans{{kLastPoll, 4}},
                   .frame = 0x90};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(mine, s)));
}

TEST_F(InputFrame, EveryOtherEntryOfTheUnitStillMisses) {
  const std::vector<u32> mine = u13_358000::written_entries();
  EXPECT_EQ(expect_misses_outside<U>(mine), U::count - (mine.size() - 1));
}

}  // namespace
