// Choosing an object record's next catalog record in unit 0x368000 (with
// the harness probes): 0x368B90 with the unit's list search 0x3691D8, range
// test, default record, catalog lookup, remapping and status clear running
// for real, and the end-marker range test 0x368F78 on its own: whether the
// position A+0xC4 lets a transition list's end marker E be used, from E's
// bounds, A+0xDA and A's newest history entry. Unit 0x36C000 is a recording
// stub whose code test 0x36CBE8 passes every entry; unit 0x370000 is the
// test's own recording stand-in that also notes A+0x3C at each call of
// 0x370F28. The lists, catalog records and A's default table are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "generated/units/common/object_records.h"
#include "tests/generated/common/object_unit_checks.h"
#include "tests/generated/00368000/lists.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {
std::vector<u16> g_a3c;  // A+0x3C at each call into unit 0x370000
}  // namespace

void unit_00370000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x370000>;
  g_a3c.push_back(static_cast<u16>(guest_ram::rd16(object_records::object::kSlot0 + 0x3C)));
  harness::stub_enter(c, e >= 1 && e <= I::count ? I::addr[e] : 0, d);
}
HARNESS_UNIT_STEP(00370000)

namespace {

using namespace unit_test;
using namespace object_records;
using u14_checks::kR0;
using u14_checks::kSp;

constexpr u32 kRangeTest = 0x368F78;
constexpr u32 kMarker = kTransitionTable + kTransitionSize * 40;

struct Case {
  const char* what;
  i16 c;       // A+0xC4
  u8 lo, hi;   // E+0xB, E+0xC
  i16 d;       // A+0xDA
  u16 newest;  // the history entry A+0x438 names
  u32 v0;
  u64 cycles;
};

class Choice : public UnitTest<0x368000> {};

TEST_F(Choice, TheEndMarkerIsUsableInItsWindowOrWithinItsBounds) {
  const Case cases[] = {
      {"six below lo", 4, 10, 20, 1, 0x1F0, 0, 8},
      {"five below lo, a history bit", 5, 10, 20, 1, 0x010, 1, 17},
      {"one below lo, the top history bit", 9, 10, 20, 1, 0x100, 1, 17},
      {"in the window, history bits 0-3 and 9 only", 9, 10, 20, 1, 0xFE0F, 0, 17},
      {"in the window, d = 0", 9, 10, 20, 0, 0x1F0, 0, 13},
      {"in the window, d negative", 7, 10, 20, -1, 0x1F0, 0, 13},
      {"at lo", 10, 10, 20, 1, 0, 1, 14},
      {"at hi", 20, 10, 20, 0x7FFF, 0, 1, 14},
      {"one above hi", 21, 10, 20, 1, 0x1F0, 0, 14},
      {"within the bounds, d = 0", 15, 10, 20, 0, 0x1F0, 0, 14},
      {"within the bounds, d negative", 15, 10, 20, -5, 0x1F0, 0, 14},
      {"hi below lo: c at lo is above hi", 10, 10, 5, 1, 0x1F0, 0, 14},
      {"unsigned bounds above 0x7F", 0xC8, 0x80, 0xFF, 1, 0, 1, 14},
      // lo below 5: the window reaches below 0.
      {"lo 2, c = -3", -3, 2, 9, 1, 0x020, 1, 17},
      {"lo 2, c = -4", -4, 2, 9, 1, 0x1F0, 0, 8},
      {"lo 0, c = -5", -5, 0, 9, 1, 0x040, 1, 17},
      {"lo 0, c = -6", -6, 0, 9, 1, 0x1F0, 0, 8},
      {"lo 0, c = 0", 0, 0, 9, 1, 0, 1, 14},
      {"c most negative", -0x8000, 0, 0xFF, 1, 0x1F0, 0, 8},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    for (const u32 newest : {0u, 0x3Bu}) {
      SCOPED_TRACE(newest);
      harness::reset_run();
      harness::Setup s{.init = from_marked([&k, newest](EeContext& c) {
                         std::memset(ram(kR0), 0, 0x4C0);
                         std::memset(ram(kMarker), 0xEE, kTransitionSize);
                         wr16(kR0 + 0xC4, static_cast<u16>(k.c));
                         wr16(kR0 + 0xDA, static_cast<u16>(k.d));
                         wr32(kR0 + object::kHistoryIndex, newest);
                         // Every other history entry has all bits set: only the newest counts.
                         for (u32 i = 0; i < object::kHistoryCount; ++i) wr16(kR0 + object::kHistory + 2 * i, 0xFFFF);
                         wr16(kR0 + object::kHistory + 2 * newest, k.newest);
                         ram(kMarker)[0xB] = k.lo;
                         ram(kMarker)[0xC] = k.hi;
                         c.gpr[sp].lo = kSp;
                         c.gpr[a0].lo = kR0;
                         c.gpr[a1].lo = kMarker;
                       })};
      const harness::Outcome o = harness::checked_run(kRangeTest, s);
      ASSERT_TRUE(o.finished);
      EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
      EXPECT_EQ(o.cycles, k.cycles);
      EXPECT_TRUE(o.stores.empty());
      EXPECT_TRUE(o.calls.empty());
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, sp, ra}));
    }
  }
}

// ---- 0x368B90 ------------------------------------------------------------------------------------

using u14_checks::element;
using u14_checks::kR1;
using u14_lists::Entry;
using u14_lists::put_list;
using L = kit::UnitInfo<0x368000>;

constexpr u32 kChoose = 0x368B90, kChooseEnd = 0x368F78;
constexpr u32 kCodeTest = 0x36CBE8, kDirections = 0x370F28;
constexpr u32 kP = catalog::record(10);  // A's current record
constexpr u32 kList = 0x610002, kList2 = 0x610102;
constexpr u16 kR2Index = 0x33;  // the end marker's record, whose list the second search walks
constexpr u32 kDefaults = 0x600000;  // A's default indices
constexpr u32 kPending = 0x00ABCDE0;
constexpr u16 kA3C = 0xFFF0, kP12 = 0x8010;  // A+0x3C, raised by P+0x12 around the second search
constexpr u8 kP18 = 0x40;

const harness::Spans kChoiceWrites = {{kR0 + 0x3C, 2},  {kR0 + 0xD8, 2},   {kR0 + 0xF8, 1},
                                      {kR0 + 0xFC, 2},  {kR0 + 0x12D, 1},  {kR0 + 0x172, 2},
                                      {kR0 + 0x178, 0x14}, {kR0 + 0x4BA, 1}, {kR0 + 0x4C0, 0x26}};

// A's state for the first search at s = A+0xC4 = 5, with its default record possible but not asked for.
void place_choice() {
  std::memset(ram(kR0), 0, 0x630);
  std::memset(ram(kR1), 0, 0x630);
  u14_checks::place_views();
  u14_lists::place_tables();
  wr32(kR0 + object::kHistoryIndex, 2);
  wr16(kR0 + object::kHistory + 4, 1);  // the mask byte 0x01
  wr32(kR0 + object::kCurrent, kP);
  wr16(kR0 + 0xC4, 5);
  wr16(kR0 + 0xDA, 1);
  wr16(kR0 + 0x3C, kA3C);
  wr16(kR0 + 0xD8, 0x1111);
  std::memset(ram(kP), 0, catalog::kSize);
  wr32(kP + 0xC, kList);
  wr16(kP + 0x12, kP12);
  ram(kP)[0x18] = kP18;
  const u32 r2 = element(0, kR2Index);
  std::memset(ram(r2), 0, catalog::kSize);
  wr32(r2 + 0xC, kList2);
  wr32(kR0 + 0x18C, kDefaults);
  for (u32 off = 0x1C; off <= 0x36; off += 2) wr16(kDefaults + off, 0x100 + off);
  for (u32 off = 0x178; off < 0x184; off += 2) wr16(kR0 + off, 0xAAAA);
  wr16(kR0 + 0x184, 0xAAAA);
  wr32(kR0 + 0x4D4, 7);
}

class Choose : public UnitTest<0x368000, 0x36C000, 0x370000, 0x374000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    harness::script(kCodeTest, {1, 0, {}});
  }
  static harness::Setup setup(std::function<void()> more) {
    return {.init = from_marked([more](EeContext& c) {
              g_a3c.clear();
              place_choice();
              if (more) more();
              u14_checks::pair_registers(c);
            }),
            .memory = {{ram(kR1), 0x630}},
            .writes = kChoiceWrites};
  }
  static u64 own(const harness::Setup& s) { return harness::own_cycles(kChoose, kChoose, kChooseEnd, s).own; }
};

// The fields of a chosen record: index, record, A+0x178, the code and its four flag fields, A+0xD8.
struct Chosen {
  u16 index;
  u16 a178;
  u16 code;
  u16 f8000, f4000, f2000, f182;
  u16 d8;
  u8 f8;
  u8 a12d;
};

void expect_chosen(const Chosen& k, u32 entry) {
  u14_checks::expect_fields(kR0, {{0x184, 2, k.index},
                                  {object::kNext, 4, element(0, k.index)},
                                  {0x178, 2, k.a178},
                                  {0x17A, 2, k.code},
                                  {0x17C, 2, k.f8000},
                                  {0x17E, 2, k.f4000},
                                  {0x180, 2, k.f2000},
                                  {0x182, 2, k.f182},
                                  {0xD8, 2, k.d8},
                                  {0xF8, 1, k.f8},
                                  {0x12D, 1, k.a12d},
                                  {0x4D4, 4, 1},
                                  {0x3C, 2, kA3C}});
  EXPECT_EQ(std::memcmp(ram(kR0 + 0x4D8), ram(entry), 14), 0);
}

// The default of step 2 comes first and overwrites a pending choice; without it the pending word is
// the answer and nothing is searched.
TEST_F(Choose, APendingChoiceStaysUnlessTheDefaultApplies) {
  const struct {
    const char* what;
    u8 a12f, a11c, a135;
    u32 cc;
    u32 defaults;  // A+0x18C
    bool applies;
    u64 own;
  } cases[] = {
      {"A+0x12F clear", 0, 0, 0, 0, kDefaults, false, 27},
      {"A+0x11C = 0", 1, 0, 1, 4, kDefaults, true, 36},
      {"A+0x11C = 0 without a default table", 1, 0, 0, 0, 0, false, 32},
      {"A+0x11C = 1", 1, 1, 0, 0, kDefaults, false, 31},
      {"A+0x11C = 2", 1, 2, 0, ~4u, kDefaults, true, 43},
      {"A+0x11C = 2 with A+0x135", 1, 2, 1, 0, kDefaults, false, 33},
      {"A+0x11C = 2 with bit 2 of A+0xCC", 1, 2, 0, 4, kDefaults, false, 38},
      {"A+0x11C = 3", 1, 3, 0, 0, kDefaults, false, 31},
      {"A+0x11C = 0xFF", 1, 0xFF, 0, 0, kDefaults, false, 31},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    harness::script(kCodeTest, {1, 0, {}});
    const harness::Setup s = setup([&k] {
      ram(kR0)[0x12F] = k.a12f;
      ram(kR0)[0x11C] = k.a11c;
      ram(kR0)[0x135] = k.a135;
      wr32(kR0 + 0xCC, k.cc);
      wr32(kR0 + 0x18C, k.defaults);
      wr32(kR0 + object::kNext, kPending);
      wr16(kR0 + 0xD2, 1);  // the default is code 0x25 with the index at +0x32 (+0x30 with bit 1)
      wr16(kR1 + 0xD0, 1);
    });
    const harness::Outcome o = harness::checked_run(kChoose, s);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(rd16(kR0 + 0xD8), 0xFFFFu);
    EXPECT_TRUE(o.calls.empty());
    if (k.applies) {
      const u16 index = (k.cc & 2) ? 0x130 : 0x132;
      EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
      u14_checks::expect_fields(kR0, {{0x17A, 2, 0x25},
                                      {0x184, 2, index},
                                      {object::kNext, 4, element(0, index)},
                                      {0xF8, 1, 1},
                                      {0x4D4, 4, 0},
                                      {0x12D, 1, 0}});
    } else {
      EXPECT_EQ(o.ctx.gpr[v0].lo, kPending);
      u14_checks::expect_fields(kR0, {{object::kNext, 4, kPending}, {0x184, 2, 0xAAAA}, {0xF8, 1, 0}, {0x4D4, 4, 7}});
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, gp, sp, ra}));
    EXPECT_EQ(own(s), k.own);
  }
}

TEST_F(Choose, ACountdownAbove0x19SkipsTheSearch) {
  for (const i16 count : {i16{0x19}, i16{0x1A}, i16{0x7FFF}, i16{-1}}) {
    SCOPED_TRACE(count);
    harness::reset_run();
    harness::script(kCodeTest, {1, 0, {}});
    const harness::Setup s = setup([count] {
      wr16(kR0 + 0x170, static_cast<u16>(count));
      put_list(kList, {{.key = 0x10, .target = 0x21}, {.key = 0x8000}});
    });
    const harness::Outcome o = harness::checked_run(kChoose, s);
    const bool searched = count <= 0x19;
    EXPECT_EQ(o.ctx.gpr[v0].lo, searched ? 1u : 0u);
    EXPECT_EQ(rd32(kR0 + object::kNext), searched ? element(0, 0x21) : 0u);
    EXPECT_EQ(rd16(kR0 + 0xD8), searched ? 0xFF - 5u : 0xFFFFu);
    if (!searched) {
      EXPECT_EQ(own(s), 30u);
    }
  }
}

// Step 6: the target of the entry found, A+0x178 from its bounds by the sign of A+0xDA, 0xFF standing
// for P+0x18; the kind's code remapped (0x30 stays) and its flag fields.
TEST_F(Choose, AFoundEntryIsTakenWithItsBoundsAndKind) {
  const struct {
    const char* what;
    i16 d;
    u8 hi, extra;  // e+0xC, e+0xD
    u16 a178;
    u64 own;
  } cases[] = {
      {"d positive: e+0xD", 1, 9, 7, 7, 93},
      {"d = 0: e+0xD", 0, 9, 7, 7, 93},
      {"d negative: e+0xC", -1, 9, 7, 9, 93},
      {"d positive, e+0xD = 0xFF: P+0x18", 1, 9, 0xFF, kP18, 94},
      {"d negative, e+0xC = 0xFF: P+0x18", -0x8000, 0xFF, 0, kP18, 94},
      {"d negative, e+0xD = 0xFF unused", -1, 9, 0xFF, 9, 93},
  };
  constexpr u16 kKind = 0xE000 | (0x15 << 7) | 0x30;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    harness::script(kCodeTest, {1, 0, {}});
    const harness::Setup s = setup([&k] {
      wr16(kR0 + 0xDA, static_cast<u16>(k.d));
      wr32(kR0 + object::kNext, 0);
      put_list(kList, {{.key = 0x10, .lo = 6},  // s = 5 below its bounds
                       {.key = 0x11, .param = 0x5A5A, .target = 0x21, .kind = kKind, .mask = 1, .lo = 5,
                        .hi = k.hi, .extra = k.extra},
                       {.key = 0x8000}});
    });
    const harness::Outcome o = harness::checked_run(kChoose, s);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    expect_chosen({0x21, k.a178, 0x30, 0x8000, 0x4000, 0x2000, 0x15, static_cast<u16>(k.hi - 5), 2, 0},
                  u14_lists::entry(kList, 1));
    EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{kCodeTest, kCodeTest}));
    EXPECT_TRUE(g_a3c.empty());
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, gp, sp, ra}));
    EXPECT_EQ(own(s), k.own);
  }
  // A kind of 0: the flag fields and the code all 0; the entry copied with unaligned accesses.
  harness::reset_run();
  harness::script(kCodeTest, {1, 0, {}});
  const harness::Outcome o = harness::checked_run(kChoose, setup([] {
    put_list(kList, {{.key = 0x8001, .param = 0x1234, .target = 0x22, .kind = 0, .lo = 5, .hi = 5, .extra = 0x5C}});
  }));
  expect_chosen({0x22, 0x5C, 0, 0, 0, 0, 0, 0, 2, 0}, kList);
}

// Step 7: the first entry of the list is its end marker, so the range test decides at once.
struct MarkerCase {
  const char* what;
  i16 c, d;           // A+0xC4, A+0xDA
  u8 lo, hi;          // the marker's e+0xB and e+0xC
  std::vector<Entry> list2;  // the second search's list, when the range test passes
  u8 f8;              // 0: nothing chosen; 3: the second search's entry; 4: the marker
  u64 own;
};

TEST_F(Choose, AnEndMarkerLeadsToTheSecondSearchOrIsTakenItself) {
  constexpr u16 kMarkerKind = 0x6000 | (0x2A << 7) | 0x2F;
  constexpr u16 kFoundKind = 0x8000 | 0x1F80 | 0x31;  // only its 0x8000 bit and code count
  const MarkerCase cases[] = {
      // The range test fails (c below lo - 5): b = 0x40 against u = c + d.
      {"failed test, u within P+0x18", 5, 1, 20, 30, {}, 0, 55},
      {"failed test, u = P+0x18", 0x3F, 1, 0x50, 0x60, {}, 0, 55},
      {"failed test, u above P+0x18", 0x40, 1, 0x50, 0x60, {}, 4, 94},
      {"failed test, u = 0", 1, -1, 20, 30, {}, 4, 96},
      {"failed test, u negative", -3, 0, 20, 30, {}, 4, 96},
      // The range test passes (lo <= c <= hi, d > 0): the second search at s = 1.
      {"found at s = 1", 5, 2, 3, 9, {{.key = 0x12, .target = 0x44, .kind = kFoundKind, .lo = 1, .hi = 0xB}}, 3, 122},
      {"found after an entry for s = 5",
       5,
       2,
       3,
       9,
       {{.key = 0x12, .target = 0x45, .lo = 5, .hi = 5}, {.key = 0x13, .target = 0x44, .kind = kFoundKind, .lo = 0, .hi = 0xB}},
       3,
       122},
      {"not found, u within P+0x18", 5, 2, 3, 9, {{.key = 0x12, .lo = 5}, {.key = 0x8000, .target = 0x46}}, 0, 82},
      {"not found, u above P+0x18", 0x3F, 2, 0x3F, 0x3F, {{.key = 0x8000}}, 4, 121},
  };
  for (const MarkerCase& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    harness::script(kCodeTest, {1, 0, {}});
    const harness::Setup s = setup([&k] {
      wr16(kR0 + 0xC4, static_cast<u16>(k.c));
      wr16(kR0 + 0xDA, static_cast<u16>(k.d));
      put_list(kList, {{.key = 0x8000, .param = 0x0BAD, .target = kR2Index, .kind = kMarkerKind, .mask = 0, .lo = k.lo,
                        .hi = k.hi, .extra = 0xEE},
                       {.key = 0x10}});
      put_list(kList2, k.list2);
    });
    const harness::Outcome o = harness::checked_run(kChoose, s);
    ASSERT_TRUE(o.finished);
    const bool searched = !k.list2.empty();
    const std::vector<u16> raised = {static_cast<u16>(kA3C + kP12), kA3C};
    EXPECT_EQ(g_a3c, searched ? raised : std::vector<u16>{});
    if (searched) {
      ASSERT_EQ(o.calls.size(), 2u + k.list2.size() - (k.list2.back().key == 0x8000 ? 1 : 0));
      EXPECT_EQ(o.calls[0].target, kDirections);
      EXPECT_EQ(o.calls[0].a[0], kR0);
      EXPECT_EQ(o.calls[0].a[1], kR1);
      EXPECT_EQ(o.calls.back().target, kDirections);
    } else {
      EXPECT_TRUE(o.calls.empty());
    }
    EXPECT_EQ(rd16(kR0 + 0x3C), kA3C);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.f8 ? 1u : 0u);
    if (k.f8 == 0) {
      u14_checks::expect_fields(kR0, {{0xD8, 2, 0xFFFF}, {object::kNext, 4, 0}, {0x184, 2, 0xAAAA},
                                      {0xF8, 1, 0}, {0x12D, 1, 0}, {0x4D4, 4, 7}});
    } else if (k.f8 == 3) {
      const u32 f = u14_lists::entry(kList2, k.list2.size() - 1);
      expect_chosen({0x44, k.lo, 0x31, 0x8000, 0x4000, 0x2000, 0x2A, static_cast<u16>(0xB - k.c), 3, 1}, f);
    } else {
      expect_chosen({kR2Index, static_cast<u16>(k.c), 0x2F, 0, 0x4000, 0x2000, 0x2A, 0xFFFF, 4, 1}, kList);
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, gp, sp, ra}));
    EXPECT_EQ(own(s), k.own);
  }
}

// The fields are stored in the order of their steps; the copy last.
TEST_F(Choose, TheSecondSearchsFieldsAreStoredInTheirOrder) {
  const harness::Outcome o = harness::checked_run(kChoose, setup([] {
    wr16(kR0 + 0xDA, 2);
    put_list(kList, {{.key = 0x8000, .target = kR2Index, .mask = 0, .lo = 3, .hi = 9}});
    put_list(kList2, {{.key = 0x12, .target = 0x44, .lo = 1, .hi = 0xB}});
  }));
  std::vector<u32> got;
  for (const harness::Span& st : o.stores)
    if (st.addr >= kR0 && st.addr < kR0 + 0x630 && (st.addr < kR0 + 0x4BA || st.addr == kR0 + 0x4D4) &&
        st.addr != kR0 + 0x172)
      got.push_back(st.addr - kR0);
  // The walks' own stores (A+0x172 and the status block) left out.
  const std::vector<u32> want = {0xD8,  0x3C,  0x3C,  0x184, 0x188, 0x178, 0xD8, 0x17A,
                                 0x17C, 0x17E, 0x180, 0x12D, 0xF8,  0x182, 0x4D4};
  EXPECT_EQ(got, want);
}

TEST_F(Choose, TheSweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  harness::Setup s{.init =
                       [](EeContext& c) {
                         place_choice();
                         put_list(kList, {{.key = 0x8000, .target = kR2Index, .mask = 0, .lo = 3, .hi = 9}});
                         put_list(kList2, {{.key = 0x8000}});
                         wr64(kSp + 0x60, 0x1000);  // the frame a resumed return finds
                         u14_checks::pair_registers(c);
                         c.gpr[s0].lo = kR0;
                         c.gpr[s1].lo = kR1;
                         c.gpr[s2].lo = kP;
                         c.gpr[s3].lo = kList;
                         c.gpr[s4].lo = 0x8000;
                         c.gpr[s5].lo = element(0, kR2Index);
                         c.gpr[v0].lo = element(0, kR2Index);  // an entry of key 0, or R2
                       },
                   .max_dispatches = 200,
                   .writes = kChoiceWrites,
                   .frame = 0x70};
  const std::vector<u32> mine = harness::entries_in<L>({{kChoose, kChooseEnd}});
  ASSERT_EQ(mine.size() - 1, 15u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
