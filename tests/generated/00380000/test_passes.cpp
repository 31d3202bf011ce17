// The permission test, the two slot passes and their slot tests of unit
// 0x380000 (with the harness probes). Unit 0x384000 is a stand-in of this
// file: a slot test at 0x384D68 answers bit 0 of the slot's entry word and,
// for a slot whose entry word has bit 1, lowers R+0xAC by one (the pass must
// read R+0xAC anew); 0x384B80 and the continuation of the last slot test
// (0x384004 to 0x384024) do what their descriptions give. Every other unit
// is a recording stub. The permission table and the records are game data:
// fixtures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "generated/units/00380000/u_00380000_records.h"
#include "tests/generated/common/unit_00380000.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {
constexpr u32 kForeignTest = 0x384D68, kEntryBits = 0x384B80;
}  // namespace

void unit_00384000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x384000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  const u32 slot = static_cast<u32>(c.gpr[4].lo);
  harness::stub_enter(c, target, d);
  if (target == kEntryBits) {
    const u32 e = guest_ram::rd32(slot + 8);
    c.gpr[2].lo = ((guest_ram::rd16(e) & 0x4000) || (guest_ram::rd16(e + 8) & 0x2000)) ? 1 : 0;
    return;
  }
  if (target >= 0x384004 && target <= 0x384024) {
    // The last slot test's closing code, as the description gives it.
    u32 at = target;
    if (at == 0x384004) c.gpr[2].lo = (c.gpr[18].lo & 0x10000) ? 1 : 0;
    if (at == 0x384014) c.gpr[2].lo = 0;
    if (at == 0x38401C) c.gpr[2].lo = 1;
    if (at != 0x384024) at = 0x384020;
    const u32 sp_ = static_cast<u32>(c.gpr[29].lo);
    if (at == 0x384020) c.gpr[31].lo = guest_ram::rd64(sp_ + 0x30);
    c.gpr[18].lo = guest_ram::rd64(sp_ + 0x20);
    c.gpr[17].lo = guest_ram::rd64(sp_ + 0x10);
    c.gpr[16].lo = guest_ram::rd64(sp_);
    c.gpr[29].lo = sp_ + 0x40;
    c.pc = static_cast<u32>(c.gpr[31].lo);
    return;
  }
  if (target != kForeignTest) return;
  const u32 word = guest_ram::rd32(slot + 8);
  c.gpr[2].lo = word & 1;
  if (word & 2) {
    const u32 r = guest_ram::rd32(side_records::gp_word(side_records::kCurrentState));
    guest_ram::wr32(r + 0xAC, guest_ram::rd32(r + 0xAC) - 1);
  }
  if (word & 4) guest_ram::wr16(slot, 0x8000);
  if (word & 8) {
    const u32 r = guest_ram::rd32(side_records::gp_word(side_records::kCurrentState));
    guest_ram::wr32(r + 0xAC, 0xFFFFFFFFu);
  }
}
HARNESS_UNIT_STEP(00384000)

namespace {

using namespace unit_test;
using namespace side_records;
using u16_support::kSp;
using L = kit::UnitInfo<0x380000>;

constexpr u32 kPermit = 0x383B88, kGuarded = 0x383D10, kAccept = 0x383D70, kFree = 0x383E20;
constexpr u32 kBit14Test = 0x383ED8, kFlag200 = 0x383EF0, kFlag20 = 0x383F00, kLastTest = 0x383F10;
constexpr u32 kTable = 0x4318D8, kRec = 0x300000, kEntries = 0x300100, kCodes = 0x300800;
constexpr u32 kR = side_state(0), kC = side_block(1);

class Passes : public u16_support::Fixture<0x380000, 0x384000, 0x40C000> {
 protected:
  static harness::Setup setup(std::function<void(EeContext&)> init, Spans writes) {
    return u16_support::setup({}, std::move(init), std::move(writes), 0,
                              {{ram(kSlotTable), kSlots * kSlotBytes}, {ram(kR), kSideStateBytes}});
  }
};

// ---- 0x383B88 permission ------------------------------------------------------------

void place_table() {
  for (u32 i = 0; i < 6 * 8; ++i) wr32(kTable + 4 * i, 0x00010000u << (i % 16));
}

TEST_F(Passes, PermissionMasksTheHighHalfWithTheTableWord) {
  place_table();
  const struct {
    u32 word8, column, row;
    bool added;  // 0xC0000 added: none of 0x1C0000 set
  } cases[] = {{0x00010000, 0, 0, true}, {0x00040000, 1, 0, false}, {0x00000FFF, 2, 0, true},
               {0x00100000, 4, 0, false}, {0x80000000, 3, 2, true},  {0xFFFF0000, 5, 7, false},
               {0x00080000, 3, 0, false}, {0x00000000, 2, 1, true}};
  for (const auto& k : cases) {
    const auto kc = k;
    const harness::Outcome o = harness::checked_run(kPermit, setup([kc](EeContext& c) {
                                                      wr32(kRec + 8, kc.word8);
                                                      c.gpr[a0].lo = kRec;
                                                      c.gpr[a1].lo = kc.column;
                                                      c.gpr[a2].lo = kc.row;
                                                    }, {}));
    const u32 t_addr = kTable + 24 * k.row + 4 * k.column;
    u32 m = k.word8 & 0xFFFF0000u;
    if ((k.word8 & 0x1C0000u) == 0) m |= 0xC0000u;
    EXPECT_EQ(o.ctx.gpr[v0].lo, (m & rd32(t_addr)) != 0 ? 1u : 0u) << std::hex << k.word8 << " " << k.row;
    EXPECT_EQ(o.ctx.gpr[v1].lo, t_addr);
    EXPECT_EQ(o.ctx.gpr[a0].lo, 24u * k.row);
    EXPECT_EQ(o.ctx.lo.lo, 24u * k.row);
    EXPECT_EQ(o.cycles, k.added ? 19u : 18u);
  }
}

// A row of -1 takes the word 24 bytes before the table's; LO/HI keep the
// signed product.
TEST_F(Passes, PermissionAtANegativeRow) {
  place_table();
  for (const u32 word : {0x00010000u, 0x00200000u}) {
    const u32 t_addr = kTable - 24 + 4 * 5;
    const harness::Outcome o = harness::checked_run(kPermit, setup([word, t_addr](EeContext& c) {
                                                      wr32(t_addr, word);
                                                      wr32(kRec + 8, 0x00200000);
                                                      c.gpr[a0].lo = kRec;
                                                      c.gpr[a1].lo = 5;
                                                      c.gpr[a2].lo = sx(0xFFFFFFFFu);
                                                    }, {}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, word == 0x00200000u ? 1u : 0u);
    EXPECT_EQ(o.ctx.gpr[v1].lo, t_addr);
    EXPECT_EQ(o.ctx.gpr[a0].lo, sx(0xFFFFFFE8u));
    EXPECT_EQ(o.ctx.lo.lo, sx(0xFFFFFFE8u));
    EXPECT_EQ(o.ctx.hi.lo, sx(0xFFFFFFFFu));
    EXPECT_EQ(o.cycles, 19u);  // 0xC0000 added: none of 0x1C0000 set
  }
}

// ---- 0x383BD8 the codes of the opposite descriptor's state flags ----------------------

constexpr u32 kCodes383 = 0x383BD8;

// The description's first rule that applies.
u32 codes_model(u32 f, u64 mode, u16 h) {
  if (mode > 1) return 0;
  const auto in = [h](std::initializer_list<u16> set) {
    for (u16 x : set)
      if (h == x) return 1u;
    return 0u;
  };
  if ((f & 0xFFFF) == 0x4C02) return 1;
  if (f & 0x400) return in({0x412, 0x217, 0x31F});
  if (f & 0x4) return in({0x10F, 0x51F});
  if (f & 0x1) return mode == 0 ? in({0x217}) : in({0x217, 0x10F});
  if (f & 0x2) return mode == 0 ? in({0x10F}) : in({0x10F, 0x217, 0x412});
  return 0;
}

TEST_F(Passes, CodesFollowTheStateFlags) {
  const u32 flags[] = {0x4C02, 0x14C02, 0x400, 0x4, 0x1, 0x2, 0x3, 0x405, 0x0, 0x8, 0xFFFF0000};
  const u16 codes[] = {0x412, 0x217, 0x31F, 0x10F, 0x51F, 0x100, 0x0, 0x8217, 0xFFFF};
  const u64 modes[] = {0, 1, 2, ~0ull};
  for (const u32 f : flags) {
    for (const u64 mode : modes) {
      for (const u16 h : codes) {
        const harness::Outcome o = harness::checked_run(kCodes383, setup([f, mode, h](EeContext& c) {
          wr32(gp_word(kCurrentState), kR);
          wr32(kR + 0x33C, f);
          wr16(kRec + 8, h);
          c.gpr[a0].lo = kRec;
          c.gpr[a1].lo = mode;
        }, {}));
        const u32 want = codes_model(f, mode, h);
        ASSERT_EQ(o.ctx.gpr[v0].lo, want) << std::hex << "f " << f << " mode " << mode << " h " << h;
        EXPECT_EQ(o.ctx.gpr[v1].lo, want);
        EXPECT_EQ(o.ctx.gpr[a2].lo, h);  // read before the mode test
        if (mode > 1) {
          EXPECT_EQ(o.cycles, 9u);  // the mode test, the 0 tail and the return
        }
      }
    }
  }
}

// ---- 0x383D10 the guarded permission -----------------------------------------------

TEST_F(Passes, GuardedPermissionAsksOnlyWithinItsGates) {
  place_table();
  const struct {
    const char* what;
    u32 r2ac, g;
    i16 c40;
    u32 r98;
    bool asks;
    u64 cycles;  // a closed gate: to its test, then the return's 3
  } cases[] = {{"all gates open", 1, 2950, 0x4FFF, 0, true, 0},
               {"R+0x2AC clear", 0, 0, 0, 0, false, 6 + 3},
               {"G above 2950", 1, 2951, 0, 0, false, 10 + 3},
               {"G negative (unsigned)", 1, 0xFFFFFFFF, 0, 0, false, 10 + 3},
               {"half +0x40 above 0x4FFF", 1, 0, 0x5000, 0, false, 14 + 3},
               {"half +0x40 below 0", 1, 0, -32768, 0, true, 0},
               {"R+0x98 set", 1, 0, 0, 1, false, 16 + 3}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto kc = k;
    const harness::Outcome o = harness::checked_run(kGuarded, setup([kc](EeContext& c) {
                                                      wr32(gp_word(kCurrentState), kR);
                                                      wr32(gp_word(kOppositeBlock), kC);
                                                      wr32(kR + 0x2AC, kc.r2ac);
                                                      wr32(gp_word(-0x74C8), kc.g);
                                                      wr16(kC + 0x40, static_cast<u16>(kc.c40));
                                                      wr32(kR + 0x98, kc.r98);
                                                      wr32(kC + 0xC0, kRec);
                                                      wr32(kRec + 8, 0x00200000);
                                                      wr32(kR + 0x24, 3);
                                                      // The permission's word answers 1 when asked.
                                                      wr32(kTable + 24 + 12, 0x00200000);
                                                      c.gpr[a0].lo = 1;
                                                    }, {}));
    // The opposite descriptor's permission at row 1 (a0), column 3 (R+0x24).
    const u32 mask = 0x00200000u | 0xC0000u;
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.asks && (rd32(kTable + 24 + 12) & mask) != 0 ? 1u : 0u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.asks ? 1u : 0u);
    if (!k.asks) {
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
      EXPECT_EQ(o.cycles, k.cycles);
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
  // The shortest path: the first gate and the return.
  const harness::Outcome o = harness::checked_run(kGuarded, setup([](EeContext&) {
    wr32(gp_word(kCurrentState), kR);
    wr32(kR + 0x2AC, 0);
  }, {}));
  EXPECT_EQ(o.cycles, 9u);
}

// ---- 0x383D70 / 0x383E20 the slot passes -----------------------------------------------

// Slot states, entry words (bit 0: the stand-in's answer, bit 1: it lowers
// R+0xAC, bit 2: it leaves the slot's state at -0x8000, bit 3: it sets
// R+0xAC to -1) for ten slots.
struct Slot {
  i16 state;
  u32 entry;
};

void place_slots(const std::vector<Slot>& slots, i32 in_use, u32 accepted) {
  u16_support::fill_pattern(kSlotTable, kSlots * kSlotBytes, 2);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const u32 a = kSlotTable + 12 * static_cast<u32>(i);
    wr16(a, static_cast<u16>(slots[i].state));
    wr32(a + 4, kCodes + 0x30 * static_cast<u32>(i));
    wr32(a + 8, slots[i].entry);
  }
  wr32(gp_word(kCurrentState), kR);
  wr32(kR + 0xAC, static_cast<u32>(in_use));
  wr32(kR + 0xB0, accepted);
}

// The passes as the description gives them, with the stand-in's answers.
u32 pass_model(bool accept, std::vector<Slot> slots, i32 in_use, std::vector<i16>& after, u32& calls) {
  u32 n = 0;
  calls = 0;
  for (i32 i = 0; in_use > 0 && i < in_use && i < static_cast<i32>(slots.size()); ++i) {
    Slot& s = slots[static_cast<std::size_t>(i)];
    if (accept ? s.state != 0 : s.state < 0) continue;
    ++calls;
    if (s.entry & 2) --in_use;
    if (s.entry & 4) s.state = -0x8000;
    if (s.entry & 8) in_use = -1;
    if ((s.entry & 1) == 0) continue;
    if (accept) {
      s.state = 1;
      ++n;
    } else {
      n += s.state > 0;
      s.state = -1;
    }
  }
  after.clear();
  for (const Slot& s : slots) after.push_back(s.state);
  return n;
}

TEST_F(Passes, PassesVisitTheSlotsInUse) {
  const std::vector<Slot> slots = {{0, 1}, {1, 1}, {-1, 1}, {0, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 3}, {0, 1}, {0, 1}};
  const struct {
    const char* what;
    i32 in_use;
  } cases[] = {{"all ten", 10}, {"the first five", 5}, {"none", 0}, {"negative", -3}, {"one", 1}};
  for (const bool accept : {true, false}) {
    for (const auto& k : cases) {
      SCOPED_TRACE(testing::Message() << (accept ? "accept " : "free ") << k.what);
      const i32 in_use = k.in_use;
      const harness::Outcome o = harness::checked_run(accept ? kAccept : kFree, setup([&slots, in_use](EeContext& c) {
        place_slots(slots, in_use, 100);
        c.gpr[a0].lo = kForeignTest;
      }, {{kSlotTable, kSlots * kSlotBytes}, {kR + 0xAC, 8}}));
      std::vector<i16> after;
      u32 calls = 0;
      const u32 n = pass_model(accept, slots, in_use, after, calls);
      EXPECT_EQ(o.ctx.gpr[v0].lo, n);
      EXPECT_EQ(rd32(kR + 0xB0), accept ? 100 + n : 100 - n);
      for (std::size_t i = 0; i < slots.size(); ++i)
        EXPECT_EQ(static_cast<i16>(rd16(kSlotTable + 12 * static_cast<u32>(i))), after[i]) << "slot " << i;
      EXPECT_EQ(o.calls.size(), calls);
      for (const auto& call : o.calls) EXPECT_EQ(call.target, kForeignTest);
      if (in_use <= 0) {
        EXPECT_EQ(o.cycles, 29u);
      }
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, t0, sp, gp, ra}));
    }
  }
}

// The freeing pass counts a slot by its state read after the test: one the
// test left negative is freed but not counted, one left at 0 neither.
TEST_F(Passes, TheFreeingPassCountsByTheStateTheTestLeft) {
  const std::vector<Slot> slots = {{1, 5}, {1, 1}, {0, 5}, {1, 4}, {0x7FFF, 1}, {1, 5}};
  for (const bool accept : {true, false}) {
    SCOPED_TRACE(accept ? "accept" : "free");
    const harness::Outcome o = harness::checked_run(accept ? kAccept : kFree, setup([&slots](EeContext& c) {
      place_slots(slots, 6, 100);
      c.gpr[a0].lo = kForeignTest;
    }, {{kSlotTable, kSlots * kSlotBytes}, {kR + 0xAC, 8}}));
    std::vector<i16> after;
    u32 calls = 0;
    const u32 n = pass_model(accept, slots, 6, after, calls);
    EXPECT_EQ(n, accept ? 1u : 2u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, n);
    EXPECT_EQ(rd32(kR + 0xB0), accept ? 100 + n : 100 - n);
    for (std::size_t i = 0; i < slots.size(); ++i)
      EXPECT_EQ(static_cast<i16>(rd16(kSlotTable + 12 * static_cast<u32>(i))), after[i]) << "slot " << i;
    EXPECT_EQ(o.calls.size(), calls);
  }
}

// R+0xAC is compared signed after each slot: a test that leaves it at -1
// ends the pass.
TEST_F(Passes, ATestLeavingTheCountNegativeEndsThePass) {
  const std::vector<Slot> slots = {{0, 9}, {0, 1}, {1, 1}};
  for (const bool accept : {true, false}) {
    SCOPED_TRACE(accept ? "accept" : "free");
    harness::Setup s = setup([&slots](EeContext& c) {
      place_slots(slots, 3, 100);
      c.gpr[a0].lo = kForeignTest;
    }, {{kSlotTable, kSlots * kSlotBytes}, {kR + 0xAC, 8}});
    s.max_dispatches = 200;  // a pass that runs on past the count ends soon
    const harness::Outcome o = harness::checked_run(accept ? kAccept : kFree, s);
    std::vector<i16> after;
    u32 calls = 0;
    const u32 n = pass_model(accept, slots, 3, after, calls);
    EXPECT_EQ(calls, 1u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, n);
    EXPECT_EQ(rd32(kR + 0xAC), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(kR + 0xB0), accept ? 101u : 100u);
    for (std::size_t i = 0; i < slots.size(); ++i)
      EXPECT_EQ(static_cast<i16>(rd16(kSlotTable + 12 * static_cast<u32>(i))), after[i]) << "slot " << i;
    EXPECT_EQ(o.calls.size(), 1u);
  }
}

// This unit's slot tests through the pointer, and called directly.
TEST_F(Passes, SlotTestsThroughThePointer) {
  const struct {
    u32 test;
    u32 entry_half, p24;
    bool passes;
  } cases[] = {{kBit14Test, 0x0001, 0, true},  {kBit14Test, 0x4001, 0, false}, {kFlag200, 0, 0x200, true},
               {kFlag200, 0, 0x1FF, false},   {kFlag20, 0, 0x20, true},       {kFlag20, 0, 0xFFDF, false}};
  for (const auto& k : cases) {
    const auto kc = k;
    const auto init = [kc](EeContext& c) {
      place_slots({{0, kEntries}}, 1, 0);
      wr16(kEntries, kc.entry_half);
      wr32(kCodes + 0x24, kc.p24);
      c.gpr[a0].lo = kc.test;
    };
    harness::Outcome o = harness::checked_run(kAccept, setup(init, {{kSlotTable, 12}, {kR + 0xB0, 4}}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.passes ? 1u : 0u) << std::hex << k.test;
    EXPECT_EQ(static_cast<i16>(rd16(kSlotTable)), k.passes ? 1 : 0);
    // Directly: a0 the slot.
    o = harness::checked_run(k.test, setup([init](EeContext& c) {
      init(c);
      c.gpr[a0].lo = kSlotTable;
    }, {}));
    EXPECT_EQ(o.ctx.gpr[v0].lo != 0, k.passes);
    EXPECT_EQ(o.ctx.gpr[v1].lo, k.test == kBit14Test ? kEntries : kCodes);
    EXPECT_EQ(o.cycles, k.test == kBit14Test ? 5u : 4u);
  }
}

// A pointer to an address without code halts the run with the miss there:
// a routine of another unit not written yet, and an address no unit covers.
TEST_F(Passes, APointerWithoutCodeHalts) {
  for (const u32 target : {0x37FE58u, 0x300000u}) {
    testsupport::StderrCapture quiet;
    const harness::Outcome o = harness::run(kAccept, harness::Mode::plain, setup([target](EeContext& c) {
      place_slots({{0, 1}}, 1, 0);
      c.gpr[a0].lo = target;
    }, {}));
    EXPECT_TRUE(o.halted);
    char want[64];
    std::snprintf(want, sizeof want, "missing code at 0x%08X (ra 0x00383DC4)", target);
    EXPECT_EQ(ps2::halt_reason(), std::string(want));
  }
}

// At depth 192 the JALR only sets pc: the pass unwinds with the test's
// address, to resume at its return point.
TEST_F(Passes, TheJalrAtTheDepthLimitUnwinds) {
  for (const u32 routine : {kAccept, kFree}) {
    harness::reset_run();
    place_slots({{0, 1}}, 1, 0);
    EeContext& c = ps2::live_context;
    c.gpr[sp].lo = kSp;
    c.gpr[gp].lo = kGp;
    c.gpr[ra].lo = 0x1000;
    c.gpr[a0].lo = kForeignTest;
    L::fn(c, kit::entry_number<0x380000>(routine), 191);
    EXPECT_EQ(c.pc, kForeignTest);
    EXPECT_EQ(c.gpr[ra].lo, routine == kAccept ? 0x383DC4u : 0x383E74u);
  }
}

// ---- 0x383F10 the slot test that goes on in unit 0x384000 -----------------------------

struct LastCase {
  const char* what;
  u8 b19, b2c;
  u32 p4, p8;
  u16 e0, e8;
  u32 r3e0;
  u32 permit;  // the table word at row 0, column R+0x20
};

// The description's steps: the result and where the code goes on.
std::pair<u32, u32> last_model(const LastCase& k) {
  const bool bits = (k.e0 & 0x4000) || (k.e8 & 0x2000);
  if (k.b19 != 0 && !(k.p4 & 0x80000) && !(k.p8 & 0x200000)) return {0, 0x384020};
  if (k.e0 == 0x8001) return {1, 0x38401C};
  if ((k.p4 & 0x80000) && !bits) return {1, 0x384020};
  if (bits && k.r3e0 != 0) return k.b2c == 0 ? std::pair<u32, u32>{0, 0x384014} : std::pair<u32, u32>{1, 0x384024};
  if (k.b2c == 0) return {0, 0x384014};
  if (k.p8 & 0x400000) return {0, 0x384020};
  if (k.p4 & 0x20000) return {0, 0x384020};
  u32 m = k.p8 & 0xFFFF0000u;
  if ((k.p8 & 0x1C0000u) == 0) m |= 0xC0000u;
  if (m & k.permit) return {1, 0x384020};
  return {(k.p4 & 0x10000) ? 1u : 0u, 0x384004};
}

TEST_F(Passes, TheLastSlotTestGoesOnInTheNextUnit) {
  const LastCase cases[] = {
      {"step 1: byte +0x19 without the bits", 1, 1, 0, 0, 0, 0, 0, 0},
      {"step 2: the entry 0x8001", 0, 1, 0, 0, 0x8001, 0, 0, 0},
      {"step 3: bit 0x80000 and a clear entry test", 0, 1, 0x80000, 0, 0, 0, 0, 0},
      {"step 5: the entry's bit 14 with R+0x3E0, byte +0x2C clear", 0, 0, 0x80000, 0, 0x4000, 0, 1, 0},
      {"step 5: the entry's bit 13 at +0x08 with R+0x3E0", 0, 5, 0, 0, 0, 0x2000, 1, 0},
      {"step 6: byte +0x2C clear", 0, 0, 0, 0, 0, 0, 0, 0},
      {"step 6: bit 0x400000", 0, 1, 0, 0x400000, 0, 0, 0, 0},
      {"step 6: bit 0x20000", 0, 1, 0x20000, 0, 0, 0, 0, 0},
      {"step 7: permitted", 0, 1, 0, 0x00010000, 0, 0, 0, 0x00010000},
      {"step 7: not permitted, bit 0x10000", 0, 1, 0x10000, 0x00010000, 0, 0, 0, 0x00020000},
      {"step 7: not permitted", 0, 1, 0, 0x00010000, 0x4000, 0, 0, 0x00020000},
      {"step 7: the added bits permitted", 0, 1, 0, 0, 0, 0, 0, 0x00040000},
      {"step 1: byte +0x19 of 0x80 with bit 0x80000", 0x80, 1, 0x80000, 0, 0, 0, 0, 0},
      {"step 1: byte +0x19 with bit 0x200000", 1, 1, 0, 0x200000, 0, 0, 0, 0},
  };
  constexpr u32 kP = 0x300400, kE = 0x300500;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const LastCase kc = k;
    const auto init = [kc](EeContext& c) {
      place_slots({{0, kE}}, 1, 0);
      wr32(kSlotTable + 4, kP);
      ram(kP)[0x19] = kc.b19;
      ram(kP)[0x2C] = kc.b2c;
      wr32(kP + 4, kc.p4);
      wr32(kP + 8, kc.p8);
      wr16(kE, kc.e0);
      wr16(kE + 8, kc.e8);
      wr32(kR + 0x3E0, kc.r3e0);
      wr32(kR + 0x20, 2);
      wr32(kTable + 8, kc.permit);
      c.gpr[a0].lo = kSlotTable;
      c.gpr[s0].lo = 0x5050;
      c.gpr[s1].lo = 0x5151;
      c.gpr[s2].lo = 0x5252;
    };
    const harness::Outcome o = harness::checked_run(kLastTest, setup(init, {}));
    const auto [result, at] = last_model(k);
    EXPECT_EQ(o.ctx.gpr[v0].lo, result);
    ASSERT_FALSE(o.calls.empty());
    EXPECT_EQ(o.calls.back().target, at);
    EXPECT_EQ(o.calls.back().depth, 0u);  // the same depth: a jump, not a call
    EXPECT_EQ(o.ctx.gpr[s0].lo, 0x5050u);
    EXPECT_EQ(o.ctx.gpr[s1].lo, 0x5151u);
    EXPECT_EQ(o.ctx.gpr[s2].lo, 0x5252u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // Through the accepting pass: the slot is accepted on a result of 1.
    const harness::Outcome p = harness::checked_run(kAccept, setup([init](EeContext& c) {
      init(c);
      c.gpr[a0].lo = kLastTest;
    }, {{kSlotTable, 12}, {kR + 0xB0, 4}}));
    EXPECT_EQ(p.ctx.gpr[v0].lo, result);
    EXPECT_EQ(rd16(kSlotTable), result);
  }
  // The charges of step 2's path: nine words to step 1's first test, four to step 2's jump.
  const LastCase k = cases[1];
  const harness::Outcome o = harness::checked_run(kLastTest, setup([k](EeContext& c) {
    place_slots({{0, 0x300500}}, 1, 0);
    wr32(kSlotTable + 4, 0x300400);
    ram(0x300400)[0x19] = 0;
    wr16(0x300500, k.e0);
    c.gpr[a0].lo = kSlotTable;
  }, {}));
  EXPECT_EQ(o.cycles, 11u + 5u);
}

// ---- the entry sweep ----------------------------------------------------------------

TEST_F(Passes, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kPermit, 0x384000}});
  EXPECT_EQ(mine.size() - 1, 1u + 4 + 11 + 4);
  place_table();
  harness::Setup s = setup([](EeContext& c) {
    place_slots({{0, 1}, {1, 1}}, 2, 0);
    c.gpr[a0].lo = kSlotTable;
    c.gpr[s0].lo = kSlotTable;
    c.gpr[s3].lo = kForeignTest;
    c.gpr[s2].lo = 0;
    c.gpr[a1].lo = 0;
    c.gpr[a2].lo = 0;
    wr32(gp_word(kOppositeBlock), kC);
    wr32(kC + 0xC0, kRec);
  }, {{kSlotTable, kSlots * kSlotBytes}, {kR + 0xAC, 8}});
  s.max_dispatches = 500;
  s.frame = 0x60;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
