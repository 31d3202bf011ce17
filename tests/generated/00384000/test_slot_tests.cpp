// The slot tests of unit 0x384000 and the tail of the slot test begun in
// unit 0x380000 (with the harness probes). The ownership test 0x383B88 and
// the kind test 0x383BD8 (unit 0x380000) and the area lookup 0x36C1A0 (unit
// 0x36C000) are recording stubs with scripted answers; every other unit is
// a recording stub. Each routine runs on a pool of fixtures (a slot pointing
// at an object record O and a descriptor D, the lookup's record, the state
// record's words) against the rules of its description, with the callees
// it asks in order. The records and the index lists at 0x507860 and
// 0x507868 are game data: fixtures.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "generated/units/00380000/u_00380000_records.h"
#include "tests/generated/common/entry_lists.h"
#include "tests/generated/common/unit_00380000.h"
#include "tests/generated/00384000/sweep.h"
#include "tests/generated/00384000/wide_index.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;
using namespace side_records;
using u16_support::kSp;
using I = kit::UnitInfo<0x384000>;

constexpr u32 kOwnership = 0x383B88, kKindTest = 0x383BD8, kArea = 0x36C1A0;
constexpr u32 kO = 0x300000, kD = 0x300100, kAreaRec = 0x300200, kFirstEntry = 0x300300;
constexpr u32 kArray = 0x320000, kWrongArray = 0x340000;  // object arrays 1 and 0 of the table at gp-0x64F0
constexpr u32 kList2 = 0x507860, kList1 = 0x507868;
constexpr u32 kS = side_state(0), kR = side_block(0), kP = side_block(1);
constexpr u32 kSlot = kSlotTable;
constexpr u32 kColumn = 3;  // S+0x20, the ownership test's a1

// The fields the slot tests read.
struct Fx {
  u8 b19 = 0, b2c = 0;
  u32 f = 0, k = 0;
  u16 d0 = 0, d6 = 0, d8 = 0;
  u8 db = 0, dc = 0, dd = 0;
  u32 own = 0;       // the ownership test's answer
  i16 area = 0;      // half +2 of the area lookup's record
  u32 kind_ans = 0;  // the kind test's answer
  u32 g = 0;         // S+0x33C
  i32 bound = 0;     // S+0x2A8
  u8 type = 0;       // byte +3 of O's first entry
  u16 l0 = 0, l1 = 0, l2 = 0;  // the index lists' halves
};

void place(const Fx& x) {
  u16_support::fill_pattern(kO, 0x40, 1);
  u16_support::fill_pattern(kD, 14, 2);
  wr16(kSlot, 0);
  wr32(kSlot + 4, kO);
  wr32(kSlot + 8, kD);
  ram(kO)[0x19] = x.b19;
  ram(kO)[0x2C] = x.b2c;
  wr32(kO + 4, x.f);
  wr32(kO + 8, x.k);
  wr32(kO + 0xC, kFirstEntry);
  ram(kFirstEntry)[3] = x.type;
  wr16(kD, x.d0);
  wr16(kD + 6, x.d6);
  wr16(kD + 8, x.d8);
  ram(kD)[0xB] = x.db;
  ram(kD)[0xC] = x.dc;
  ram(kD)[0xD] = x.dd;
  wr16(kAreaRec + 2, static_cast<u16>(x.area));
  // The object by index of 0x384C98: array 1 of the table, entry u16 D+6.
  u16_entry_lists::point_records(kS, kR, kP, kArray);
  wr32(gp_word(kSideWords), kWrongArray);
  wr32(kS + 0x20, kColumn);
  wr32(kS + 0x33C, x.g);
  wr32(kS + 0x2A8, static_cast<u32>(x.bound));
  wr32(kArray + 4u * x.d6, kO);
  wr32(kWrongArray + 4u * x.d6, 0x1000);
  wr16(kList2, x.l0);
  wr16(kList2 + 2, x.l1);
  wr16(kList1, x.l2);
  harness::script(kOwnership, {.v0 = x.own, .f0 = 0, .writes = {}});
  harness::script(kKindTest, {.v0 = x.kind_ans, .f0 = 0, .writes = {}});
  harness::script(kArea, {.v0 = kAreaRec, .f0 = 0, .writes = {}});
}

// A routine's answer by its description, and the callees it asks in order.
struct Answer {
  u32 v0 = 0;
  std::vector<u32> calls;
};

u32 kind_of(const Fx& x) { return x.k & 0xFFFF; }
bool fbit(const Fx& x, u32 b) { return (x.f >> b) & 1; }
bool kbit(const Fx& x, u32 b) { return (x.k >> b) & 1; }

// The ownership step shared by 0x384038, 0x384130 and 0x384C98.
u32 owned_or_bit16(const Fx& x, Answer& a) {
  a.calls.push_back(kOwnership);
  return x.own == 1 ? 1u : (fbit(x, 16) ? 1u : 0u);
}

// 0x384038 (with its kind exclusions) and 0x384C98 (without).
Answer object_check(const Fx& x, bool kinds) {
  Answer a;
  if (x.b19 != 0 && !fbit(x, 19) && !kbit(x, 21)) return a;
  if (x.b2c == 0) return a;
  if (kinds && (kind_of(x) == 0x412 || kind_of(x) == 0x706)) return a;
  if (kbit(x, 22) || fbit(x, 17)) return a;
  a.v0 = owned_or_bit16(x, a);
  return a;
}

Answer area_count_check(const Fx& x) {  // 0x384130
  Answer a;
  a.calls.push_back(kArea);
  if (x.area <= 0 || fbit(x, 23) || x.b2c == 0 || x.b19 != 0 || kbit(x, 22) || x.b2c > 0xB || fbit(x, 17)) return a;
  a.v0 = owned_or_bit16(x, a);
  return a;
}

Answer kind_exclusions(const Fx& x) {  // 0x384210
  Answer a;
  if (fbit(x, 17) || kbit(x, 22) || x.b2c == 0 || x.b19 != 0) return a;
  a.calls.push_back(kArea);
  if (x.area < 0 || fbit(x, 23)) return a;
  a.calls.push_back(kOwnership);
  if (x.own == 0) return a;
  const u32 kind = kind_of(x);
  if (x.g & 2) a.v0 = kind != 0x412;
  else if (x.g & 1) a.v0 = kind != 0x412 && kind != 0x10F;
  else if (x.g & 4) a.v0 = kind != 0x412 && kind != 0x217;
  else a.v0 = 1;
  return a;
}

Answer ownership_and_kind(const Fx& x, bool no_412) {  // 0x384370, 0x384408
  Answer a;
  if (x.b2c == 0 || x.b19 != 0 || (no_412 && kind_of(x) == 0x412)) return a;
  if (kbit(x, 22) || fbit(x, 17)) return a;
  a.calls.push_back(kOwnership);
  if (x.own == 0) return a;
  a.calls.push_back(kKindTest);
  a.v0 = x.kind_ans != 0;
  return a;
}

Answer class_check(const Fx& x) {  // 0x3844B0
  Answer a;
  if (x.b2c == 0 || fbit(x, 17)) return a;
  a.calls.push_back(kArea);
  if (x.area < 0 || fbit(x, 23) || kbit(x, 22) || x.b19 != 0) return a;
  a.calls.push_back(kOwnership);
  if (x.own == 0) return a;
  a.v0 = (x.d0 & 0x3FE0) == 0;
  return a;
}

Answer count_check(const Fx& x, bool is_7d8) {  // 0x384708, 0x3847D8
  Answer a;
  if (kbit(x, 22)) return a;
  a.calls.push_back(kArea);
  if (x.area <= 0 || fbit(x, 23) || x.b2c == 0) return a;
  if (!is_7d8 && x.b19 != 0 && !fbit(x, 19)) return a;
  if (is_7d8 && kind_of(x) == 0x412) return a;
  if (static_cast<i32>(x.b2c) >= x.bound || fbit(x, 17)) return a;
  a.calls.push_back(kOwnership);
  a.v0 = x.own != 0;
  return a;
}

bool in_list2(const Fx& x) {
  return static_cast<i32>(x.d6) == static_cast<i16>(x.l0) || static_cast<i32>(x.d6) == static_cast<i16>(x.l1);
}

Answer leaf(u32 v0) { return Answer{v0, {}}; }

struct Routine {
  u32 start;
  const char* what;
  std::function<Answer(const Fx&)> model;
  u32 a0 = kSlot;         // 0x384C98 takes D, 0x384D68 the address of a half
  u32 zero_cycles = 0;    // charged on the all-zero fixture, from the placed layout
};

const std::vector<Routine>& routines() {
  static const std::vector<Routine> r = {
      {0x384038, "object check", [](const Fx& x) { return object_check(x, true); }, kSlot, 15},
      {0x3840F8, "kind 0x10F or K bit 16", [](const Fx& x) { return leaf(kind_of(x) == 0x10F || kbit(x, 16)); },
       kSlot, 11},
      {0x384130, "area and count check", area_count_check, kSlot, 22},
      {0x384210, "kind exclusions", kind_exclusions, kSlot, 24},
      {0x384338, "F bit 19 alone",
       [](const Fx& x) { return leaf(!fbit(x, 19) || x.b19 != 0 ? 0u : !fbit(x, 17)); }, kSlot, 8},
      {0x384370, "ownership and kind", [](const Fx& x) { return ownership_and_kind(x, false); }, kSlot, 15},
      {0x384408, "ownership and kind, not 0x412", [](const Fx& x) { return ownership_and_kind(x, true); }, kSlot,
       15},
      {0x3844B0, "class check", class_check, kSlot, 14},
      {0x384578, "code 0x8001 or F bit 19",
       [](const Fx& x) {
         if (x.d0 == 0x8001) return leaf(1);
         if (!fbit(x, 19) || (x.k & 0x600000)) return leaf(0);
         return leaf(!fbit(x, 17));
       },
       kSlot, 13},
      {0x3845D8, "K bit 22 and mask 0xBFE0",
       [](const Fx& x) { return leaf(kbit(x, 22) && (x.d0 & 0xBFE0) == 0); }, kSlot, 8},
      {0x384610, "K bit 22 and mask 0x8200",
       [](const Fx& x) { return leaf(kbit(x, 22) && (x.d0 & 0x8200) != 0x200); }, kSlot, 8},
      {0x384648, "K bit 16 or 0x51F",
       [](const Fx& x) { return leaf((kbit(x, 16) || kind_of(x) == 0x51F) && !kbit(x, 22)); }, kSlot, 11},
      {0x384688, "K bit 16, 0x51F or 0x10F",
       [](const Fx& x) {
         return leaf((kbit(x, 16) || kind_of(x) == 0x51F || kind_of(x) == 0x10F) && !kbit(x, 22));
       },
       kSlot, 13},
      {0x3846D0, "first entry's type 0x38",
       [](const Fx& x) { return leaf((x.type & 0x7F) == 0x38 && !kbit(x, 22)); }, kSlot, 9},
      {0x384708, "count check", [](const Fx& x) { return count_check(x, false); }, kSlot, 26},
      {0x3847D8, "count check, not 0x412", [](const Fx& x) { return count_check(x, true); }, kSlot, 26},
      {0x384898, "F & 0x20001 = 1 and ownership",
       [](const Fx& x) {
         Answer a;
         if (x.b2c == 0 || (x.f & 0x20001) != 1) return a;
         a.calls.push_back(kOwnership);
         a.v0 = x.own == 1;
         return a;
       },
       kSlot, 9},
      {0x3848F0, "code 0x1052",
       [](const Fx& x) { return leaf(x.d0 != 0x8002 && (x.f & 0xFFFF) == 0x1052); }, kSlot, 11},
      {0x384920, "F bit 0 and no count", [](const Fx& x) { return leaf(fbit(x, 0) && x.b2c == 0); }, kSlot, 7},
      {0x384950, "K bit 16 and no count",
       [](const Fx& x) { return leaf(kbit(x, 16) && x.b19 == 0 && x.b2c == 0); }, kSlot, 8},
      {0x384988, "code 0x8001", [](const Fx& x) { return leaf(x.d0 == 0x8001); }, kSlot, 5},
      {0x3849A0, "code 0x8002", [](const Fx& x) { return leaf(x.d0 == 0x8002); }, kSlot, 5},
      {0x3849B8, "F & 0x20000", [](const Fx& x) { return leaf(x.f & 0x20000); }, kSlot, 5},
      {0x3849D0, "index in the list of two", [](const Fx& x) { return leaf(in_list2(x)); }, kSlot, 20},
      {0x384A10, "index in the list of one",
       [](const Fx& x) { return leaf(static_cast<i32>(x.d6) == static_cast<i16>(x.l2)); }, kSlot, 14},
      {0x384A50, "free object outside the list",
       [](const Fx& x) {
         return leaf(x.b2c == 0 && x.b19 == 0 && !fbit(x, 17) && !(x.d0 & 0x4000) && !in_list2(x));
       },
       kSlot, 45},
      {0x384AB8, "byte +0x19 with F bit 19 or K bit 21",
       [](const Fx& x) { return leaf(x.b19 != 0 && !fbit(x, 17) && (fbit(x, 19) || kbit(x, 21))); }, kSlot, 6},
      {0x384B08, "count with F bit 19 or K bit 21",
       [](const Fx& x) { return leaf(x.b2c != 0 && (fbit(x, 19) || kbit(x, 21)) && !fbit(x, 17)); }, kSlot, 6},
      {0x384B50, "class 0x1C/0x1D", [](const Fx& x) { return leaf((x.d8 & 0xFFFE) == 0x1C); }, kSlot, 6},
      {0x384B68, "class 0x1E", [](const Fx& x) { return leaf(x.d8 == 0x1E); }, kSlot, 5},
      {0x384B80, "code bit 14 or class bit 13",
       [](const Fx& x) { return leaf((x.d0 & 0x4000) || (x.d8 & 0x2000)); }, kSlot, 10},
      {0x384BB0, "either bit, K bit 22 clear",
       [](const Fx& x) { return leaf(((x.d0 & 0x4000) || (x.d8 & 0x2000)) && !kbit(x, 22)); }, kSlot, 10},
      {0x384BF0, "bounds, then the object by index",
       [](const Fx& x) {
         if (x.db != 1 || x.dc <= x.dd || x.dd == 1 || x.dc == 0xFF) return Answer{};
         Answer a = object_check(x, false);
         a.v0 = a.v0 != 0;
         return a;
       },
       kSlot, 12},
      {0x384C58, "class 0x1A/0x1B", [](const Fx& x) { return leaf((x.d8 & 0xFFFE) == 0x1A); }, kSlot, 6},
      {0x384C70, "class bit 13 with 0x1F80",
       [](const Fx& x) { return leaf((x.d8 & 0x1F80) == 0 ? 0u : x.d8 & 0x2000u); }, kSlot, 7},
      {0x384C98, "object by index", [](const Fx& x) { return object_check(x, false); }, kD, 23},
      {0x384D68, "half & 0x4000", [](const Fx& x) { return leaf(x.d0 & 0x4000u); }, kD, 3},
  };
  return r;
}

// A pool of fixtures: values drawn so that each routine meets both answers.
std::vector<Fx> pool() {
  std::vector<Fx> p;
  u32 s = 12345;
  const auto next = [&s](u32 n) {
    s = s * 1103515245u + 12345u;
    return (s >> 16) % n;
  };
  const auto pick = [&next](std::initializer_list<u32> v) { return *(v.begin() + next(static_cast<u32>(v.size()))); };
  const auto bits = [&next](std::initializer_list<u32> v) {
    u32 m = 0;
    for (u32 b : v)
      if (next(3) == 0) m |= 1u << b;
    return m;
  };
  for (int i = 0; i < 600; ++i) {
    Fx x;
    x.b19 = static_cast<u8>(pick({0, 0, 0, 1, 0x80}));
    x.b2c = static_cast<u8>(pick({0, 1, 5, 0xB, 0xC, 0xFF}));
    x.f = bits({0, 16, 17, 19, 23}) | pick({0, 0x1052, 0x1053});
    x.k = bits({16, 21, 22}) | pick({0x10F, 0x217, 0x412, 0x51F, 0x706, 0x100}) | (next(4) == 0 ? 0x80000u : 0u);
    x.d0 = static_cast<u16>(pick({0, 0x8001, 0x8002, 0x4000, 0x0200, 0x0020, 0x8200, 0xC000, 0x1000, 0x8000, 0x8003}));
    x.d6 = static_cast<u16>(pick({0, 3, 7, 0x7FFF, 0x8000, 0x9000}));
    x.d8 = static_cast<u16>(pick({0, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x2000, 0x0080, 0x2080, 0x1000, 0x3F80}));
    x.db = static_cast<u8>(pick({1, 1, 0, 2}));
    x.dc = static_cast<u8>(pick({0, 1, 4, 9, 0xFF}));
    x.dd = static_cast<u8>(pick({0, 1, 4, 0xFE}));
    x.own = pick({0, 1});
    x.area = static_cast<i16>(pick({0, 1, 0x7FFF, 0xFFFF, 0x8000}));
    x.kind_ans = pick({0, 1, 0x20});
    x.g = pick({0, 1, 2, 3, 4, 5, 6, 7, 0xFFFFFFF8});
    x.bound = static_cast<i32>(pick({0, 1, 6, 12, 0x100, 0xFFFFFFFF}));
    x.type = static_cast<u8>(pick({0x38, 0xB8, 0x39, 0}));
    x.l0 = static_cast<u16>(pick({3, 0x7FFF, 0x8000, 0x9000}));
    x.l1 = static_cast<u16>(pick({7, 0, 0x9000}));
    x.l2 = static_cast<u16>(pick({3, 0x8000, 0x9000, 0}));
    p.push_back(x);
  }
  return p;
}

class SlotTests : public u16_support::Fixture<0x384000, 0x380000, 0x36C000> {
 protected:
  static harness::Setup setup(std::function<void(EeContext&)> init) {
    return u16_support::setup({}, std::move(init), {}, 0, {});
  }
  static harness::Outcome run(const Routine& r, const Fx& x) {
    const u32 a0_ = r.a0;
    return harness::checked_run(r.start, setup([x, a0_](EeContext& c) {
      place(x);
      c.gpr[a0].lo = a0_;
    }));
  }
};

void expect_calls(const harness::Outcome& o, const Answer& want) {
  ASSERT_EQ(o.calls.size(), want.calls.size());
  for (std::size_t i = 0; i < want.calls.size(); ++i) {
    const harness::StubCall& call = o.calls[i];
    EXPECT_EQ(call.target, want.calls[i]) << "call " << i;
    if (call.target == kOwnership) {
      EXPECT_EQ(call.a[0], kO);
      EXPECT_EQ(call.a[1], kColumn);
      EXPECT_EQ(call.a[2], 0u);
    } else if (call.target == kArea) {
      EXPECT_EQ(call.a[0], kR);
      EXPECT_EQ(call.a[1], kP);
      EXPECT_EQ(call.a[2], kO);
    } else if (call.target == kKindTest) {
      EXPECT_EQ(call.a[0], kO);
      EXPECT_EQ(call.a[1], 1u);
    }
  }
}

// Every routine on every fixture of the pool: its answer, its callees with
// their arguments, the saved registers and sp kept.
TEST_F(SlotTests, EachTestAnswersAsItsRulesOnThePool) {
  const std::vector<Fx> fixtures = pool();
  for (const Routine& r : routines()) {
    SCOPED_TRACE(testing::Message() << std::hex << r.start << " " << r.what);
    std::map<bool, u32> seen;
    for (std::size_t i = 0; i < fixtures.size(); ++i) {
      const Fx& x = fixtures[i];
      const harness::Outcome o = run(r, x);
      const Answer want = r.model(x);
      ASSERT_EQ(o.ctx.gpr[v0].lo, want.v0) << "fixture " << std::dec << i;
      expect_calls(o, want);
      ASSERT_EQ(o.ctx.gpr[sp].lo, kSp);
      ASSERT_TRUE(harness::registers_kept(o.ctx, {at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8,
                                                  t9, gp, sp, ra}));
      ++seen[want.v0 != 0];
    }
    // The pool reaches both answers of every routine.
    EXPECT_GT(seen[true], 0u);
    EXPECT_GT(seen[false], 0u);
  }
}

// The charges of the all-zero fixture, counted from the placed layout (the
// stubs charge nothing; 0x384A50 includes its call of 0x3849D0).
TEST_F(SlotTests, ChargesOfTheAllZeroFixture) {
  Fx zero;
  zero.l0 = 5;
  zero.l1 = 6;
  zero.l2 = 7;
  for (const Routine& r : routines()) {
    const harness::Outcome o = run(r, zero);
    EXPECT_EQ(o.cycles, r.zero_cycles) << std::hex << r.start;
  }
}

const Routine& routine(u32 start) {
  for (const Routine& r : routines())
    if (r.start == start) return r;
  ADD_FAILURE() << "no routine " << std::hex << start;
  return routines().front();
}

// A fixture every test of the check accepts up to the step a case changes.
Fx accepting() {
  Fx x;
  x.b2c = 1;
  x.k = 0x100;
  x.own = 1;
  x.area = 1;
  x.kind_ans = 1;
  x.bound = 12;
  x.l0 = 5;
  x.l1 = 6;
  x.l2 = 7;
  return x;
}

// The edge cases the descriptions name, as their own cases.
TEST_F(SlotTests, TheNamedEdgeCases) {
  const struct {
    const char* what;
    u32 routine;
    std::function<void(Fx&)> change;
    u32 v0;
  } cases[] = {
      {"0x384210: bits 0-2 all set reject 0x412", 0x384210, [](Fx& x) { x.g = 7, x.k = 0x412; }, 0},
      {"0x384210: bits 0-2 all set keep 0x10F (as bit 1 alone)", 0x384210, [](Fx& x) { x.g = 7, x.k = 0x10F; }, 1},
      {"0x384210: bits 0-2 all set keep 0x217", 0x384210, [](Fx& x) { x.g = 7, x.k = 0x217; }, 1},
      {"0x384210: bit 0 rejects 0x10F", 0x384210, [](Fx& x) { x.g = 1, x.k = 0x10F; }, 0},
      {"0x384210: bit 0 rejects 0x412 (the block at 0x3842D0)", 0x384210, [](Fx& x) { x.g = 1, x.k = 0x412; }, 0},
      {"0x384210: bit 2 rejects 0x217", 0x384210, [](Fx& x) { x.g = 4, x.k = 0x217; }, 0},
      {"0x384210: bit 2 rejects 0x412", 0x384210, [](Fx& x) { x.g = 4, x.k = 0x412; }, 0},
      {"0x384210: bit 2 keeps 0x10F", 0x384210, [](Fx& x) { x.g = 4, x.k = 0x10F; }, 1},
      {"0x384210: an area half of 0 passes", 0x384210, [](Fx& x) { x.area = 0; }, 1},
      {"0x384210: a negative area half rejects", 0x384210, [](Fx& x) { x.area = -1; }, 0},
      {"0x384130: an area half of 0 rejects", 0x384130, [](Fx& x) { x.area = 0; }, 0},
      {"0x384130: count 0xB passes", 0x384130, [](Fx& x) { x.b2c = 0xB; }, 1},
      {"0x384130: count 0xC rejects", 0x384130, [](Fx& x) { x.b2c = 0xC; }, 0},
      {"0x384130: ownership 0 with F bit 16", 0x384130, [](Fx& x) { x.own = 0, x.f = 0x10000; }, 1},
      {"0x384708: count equal to the bound rejects", 0x384708, [](Fx& x) { x.b2c = 12; }, 0},
      {"0x384708: count one below the bound", 0x384708, [](Fx& x) { x.b2c = 11; }, 1},
      {"0x384708: a negative bound rejects", 0x384708, [](Fx& x) { x.bound = -1; }, 0},
      {"0x384708: byte +0x19 with F bit 19", 0x384708, [](Fx& x) { x.b19 = 1, x.f = 0x80000; }, 1},
      {"0x3847D8: byte +0x19 does not matter", 0x3847D8, [](Fx& x) { x.b19 = 1; }, 1},
      {"0x3847D8: kind 0x412 rejects", 0x3847D8, [](Fx& x) { x.k = 0x412; }, 0},
      {"0x3849B8: the masked bit, not 1", 0x3849B8, [](Fx& x) { x.f = 0xFFFFFFFF; }, 0x20000},
      {"0x384C70: class 0x2000 alone gives 0", 0x384C70, [](Fx& x) { x.d8 = 0x2000; }, 0},
      {"0x384C70: class 0x2080 gives bit 13", 0x384C70, [](Fx& x) { x.d8 = 0x2080; }, 0x2000},
      {"0x384C70: class 0x1F80 without bit 13", 0x384C70, [](Fx& x) { x.d8 = 0x1F80; }, 0},
      {"0x384D68: the masked bit", 0x384D68, [](Fx& x) { x.d0 = 0xFFFF; }, 0x4000},
      {"0x3849D0: 0x8000 in the list never matches", 0x3849D0, [](Fx& x) { x.l0 = 0x8000, x.d6 = 0x8000; }, 0},
      {"0x3849D0: the second half matches", 0x3849D0, [](Fx& x) { x.l1 = 0x7FFF, x.d6 = 0x7FFF; }, 1},
      {"0x3849D0: 0xFFFF never matches", 0x3849D0, [](Fx& x) { x.l1 = 0xFFFF, x.d6 = 0xFFFF; }, 0},
      {"0x384A10: 0x8000 in the list never matches", 0x384A10, [](Fx& x) { x.l2 = 0x8000, x.d6 = 0x8000; }, 0},
      {"0x384A10: its one half matches", 0x384A10, [](Fx& x) { x.l2 = 0x7FFF, x.d6 = 0x7FFF; }, 1},
      {"0x384A10: the list of two is not read", 0x384A10, [](Fx& x) { x.l0 = 9, x.d6 = 9; }, 0},
      {"0x384BF0: bytes 1, 4, 0", 0x384BF0, [](Fx& x) { x.db = 1, x.dc = 4, x.dd = 0; }, 1},
      {"0x384BF0: +0xC equal to +0xD", 0x384BF0, [](Fx& x) { x.db = 1, x.dc = 4, x.dd = 4; }, 0},
      {"0x384BF0: +0xD of 1", 0x384BF0, [](Fx& x) { x.db = 1, x.dc = 4, x.dd = 1; }, 0},
      {"0x384BF0: +0xC of 0xFF", 0x384BF0, [](Fx& x) { x.db = 1, x.dc = 0xFF, x.dd = 0; }, 0},
      {"0x384BF0: +0xB of 2", 0x384BF0, [](Fx& x) { x.db = 2, x.dc = 4, x.dd = 0; }, 0},
      {"0x384C98: kind 0x412 is no exclusion", 0x384C98, [](Fx& x) { x.k = 0x412; }, 1},
      {"0x384038: kind 0x706 rejects", 0x384038, [](Fx& x) { x.k = 0x706; }, 0},
      {"0x384038: byte +0x19 with K bit 21", 0x384038, [](Fx& x) { x.b19 = 1, x.k = 0x200100; }, 1},
      {"0x384038: byte +0x19 alone rejects", 0x384038, [](Fx& x) { x.b19 = 1; }, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Fx x = accepting();
    k.change(x);
    const Routine& r = routine(k.routine);
    ASSERT_EQ(r.model(x).v0, k.v0);  // the case states what the description gives
    const harness::Outcome o = run(r, x);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
  }
}

// R+0x20 of -1: 0x384C98 finds its object in the array the word below the
// table names (a half read unsigned would take the wrong array).
TEST_F(SlotTests, TheObjectByIndexTakesANegativeArrayIndex) {
  Fx x = accepting();
  x.own = 1;
  const Routine& r = routine(0x384C98);
  ASSERT_EQ(r.model(x).v0, 1u);
  const harness::Outcome o = harness::checked_run(r.start, setup([x](EeContext& c) {
    place(x);
    u16_wide_index::array_below(kR, kArray, kWrongArray);
    c.gpr[a0].lo = kD;
  }));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].target, kOwnership);
  EXPECT_EQ(o.calls[0].a[0], kO);
}

// Through a slot pass's register call, the slot tests leave pc = ra for its
// return test: the stand-in pass below calls each test by JALR at depth 1.
TEST_F(SlotTests, ReachedThroughARegisterCallTheyReturnToTheCaller) {
  const Fx x = accepting();
  for (const Routine& r : routines()) {
    harness::reset_run();
    place(x);
    EeContext& c = ps2::live_context;
    from_marked(kSp, kGp)(c);
    c.gpr[a0].lo = r.a0;
    c.gpr[ra].lo = 0x383DC4;  // the accepting pass's return point
    c.pc = r.start;
    ee_call_indirect(c, r.start, 1);
    EXPECT_EQ(c.pc, 0x383DC4u) << std::hex << r.start;
    EXPECT_EQ(c.gpr[sp].lo, kSp);
    EXPECT_EQ(c.gpr[v0].lo, r.model(x).v0) << std::hex << r.start;
  }
}

// ---- the tail of 0x383F10 -----------------------------------------------------------

// Entered at each of its entries with the caller's frame in place: v0 as
// the entry gives it, ra, s2, s1 and s0 from the frame (ra not at 0x384024).
TEST_F(SlotTests, TheTailRestoresTheCallersFrame) {
  constexpr u32 kFrame = kSp;  // the frame of 0x383F10 lies at the starting sp
  const struct {
    u32 entry;
    u64 v0_in, s2_in;
    u32 v0;
    bool ra_loaded;
    u32 cycles;
  } cases[] = {
      {0x384000, 7, 0x10000, 1, true, 1 + 4 + 1 + 6},  // runs on as the not-taken branch
      {0x384000, 7, 0, 0, true, 1 + 4 + 2 + 6},
      {0x384004, 7, 0x10000, 1, true, 4 + 1 + 6},
      {0x384004, 7, 0xFFFEFFFF, 0, true, 4 + 2 + 6},
      {0x384014, 7, 0x10000, 0, true, 2 + 6},
      {0x38401C, 7, 0, 1, true, 1 + 6},
      {0x384020, 7, 0, 7, true, 6},
      {0x384024, 7, 0, 7, false, 5},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.entry << " s2 " << k.s2_in);
    const auto kc = k;
    harness::Setup s = setup([kc](EeContext& c) {
      c.gpr[v0].lo = kc.v0_in;
      c.gpr[s2].lo = kc.s2_in;
      wr64(kFrame + 0x00, 0x5050);
      wr64(kFrame + 0x10, 0x5151);
      wr64(kFrame + 0x20, 0x5252);
      wr64(kFrame + 0x30, 0x1000);  // the caller's ra
    });
    s.frame = 0x40;
    const harness::Outcome o = harness::checked_run(k.entry, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.ctx.gpr[s0].lo, 0x5050u);
    EXPECT_EQ(o.ctx.gpr[s1].lo, 0x5151u);
    EXPECT_EQ(o.ctx.gpr[s2].lo, 0x5252u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + 0x40);
    EXPECT_EQ(o.cycles, k.cycles);
    if (!k.ra_loaded) {
      EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);  // as the run set it
    }
  }
}

// ---- the entry sweep ----------------------------------------------------------------

TEST_F(SlotTests, TheEntrySweepEndsFromEveryEntry) {
  const std::vector<u32> mine = harness::entries_in<I>({{0x384000, 0x384D78}});
  EXPECT_EQ(mine.size() - 1, 66u);  // entries 1-66; the claim planner's 14 follow
  const harness::Setup s = setup([](EeContext& c) {
    place(accepting());
    c.gpr[a0].lo = harness::sweep_address() == 0x384C98 ? kD : kSlot;
  });
  EXPECT_TRUE(u16_sweep::entries(mine, s, 0x40, {{s0, kO}, {s1, kSlot}, {t1, 2}, {a1, kList2}, {v0, kAreaRec}}));
  // Every entry of the unit lies in a written routine.
  const std::vector<u32> written = harness::entries_in<I>({{0x384000, 0x388000}});
  EXPECT_EQ(written.size() - 1, I::count);
}

}  // namespace
