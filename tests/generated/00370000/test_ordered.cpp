// The ordered calls on a pair of object records, 0x3729B0, 0x372A10 and
// 0x372A88 of unit 0x370000 (with the harness probes): the callees in unit
// 0x368000 in both directions, in the order of the word at gp-0x71C4; and the
// shift 0x372E98 of the pair's words +0x04 and +0x0C back within +-0x78000.
// Units 0x368000, 0x36C000 (0x36E158), 0x38C000 (0x38E2D0, 0x38C0F0) and
// 0x350000 (0x350578) are recording stubs, some scripted.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "generated/units/common/object_records.h"
#include "tests/generated/common/object_unit_checks.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using u14_checks::kAny;
using u14_checks::kGp;
using u14_checks::kR0;
using u14_checks::kR1;
using u14_checks::kSp;
using V = kit::UnitInfo<0x370000>;

// The three ordered routines lie back to back, so each start also serves as the end of the range
// whose cycles are charged to the routine before it.
constexpr u32 kChanges = 0x3729B0, kChoices = 0x372A10, kSteps = 0x372A88, kOrderedEnd = 0x372BA8;
constexpr u32 kShift = 0x372E98, kShiftEnd = 0x373038;
constexpr u32 kChange = 0x368A00, kChoose = 0x368B90, kSwitchTest = 0x368B08, kPend = 0x3688B0,
              kStep = 0x36A428;
constexpr u32 kState = 0x36E158, kAllowed = 0x38E2D0, kAfterShift = 0x38C0F0, kPlace = 0x350578;
constexpr u32 kOrder = kGp - 0x71C4;

// A call as the trace shows it: the target and a0, a1.
struct Traced {
  u32 target;
  u64 a0, a1;
  // Whole call lists are compared with this equality, so an extra, missing or reordered call fails
  // a test just as a wrong argument does.
  bool operator==(const Traced&) const = default;
};

// Call depth is dropped here, so the tests check it separately on the outcome to tell a final jump
// from an ordinary call.
std::vector<Traced> trace(const harness::Outcome& o) {
  std::vector<Traced> t;
  for (const harness::StubCall& k : o.calls) t.push_back({k.target, k.a[0], k.a[1]});
  return t;
}

void print_traced(const Traced& t, std::ostream* os) {
  *os << std::hex << "0x" << t.target << "(0x" << t.a0 << ", 0x" << t.a1 << ")";
}
// GoogleTest finds this overload by argument-dependent lookup, so a mismatch prints hex targets
// and arguments instead of raw bytes.
void PrintTo(const Traced& t, std::ostream* os) { print_traced(t, os); }

// Both records cleared but for the fields a case sets; the order word.
void place_pair(u32 order) {
  // The 0x530 bytes reach past the highest field used here, the word at +0x524. Anything a case
  // doesn't set reads as zero, so callers must write their fields after this call.
  std::memset(ram(kR0), 0, 0x530);
  std::memset(ram(kR1), 0, 0x530);
  wr32(kOrder, order);
}

class Ordered : public UnitTest<0x370000, 0x368000, 0x36C000, 0x38C000, 0x350000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
  // The same Setup goes to checked_run and then to own_cycles, so the initialiser places the whole
  // state itself. It captures by value because it runs after this function has returned.
  static harness::Setup setup(u32 order, std::function<void()> more = {}) {
    return {.init = from_marked([order, more](EeContext& c) {
              place_pair(order);
              // The guard is needed because calling an empty std::function throws. The extra
              // fields go in after place_pair, which would otherwise wipe them.
              if (more) more();
              u14_checks::pair_registers(c);
            }),
            .memory = {{ram(kR0), 0x530}, {ram(kR1), 0x530}}};
  }
};

// ---- 0x3729B0, 0x372A10, 0x372A88 -----------------------------------------------------------------

// With the order word 0, X = a1 and Y = a0; any other value keeps a0 first. The last call is a jump
// from the caller's depth.
TEST_F(Ordered, EachRoutineCallsItsCalleesInBothDirections) {
  constexpr u32 A = kR0, B = kR1;
  // The value 0x80000000 shows that the whole word is tested for non-zero: a test of the low bit
  // or for a positive number would treat it like 0.
  for (const u32 order : {0u, 1u, 0x80000000u}) {
    // With order 0, X is B and Y is A, so 0x3729B0 must call 0x368A00 with (B, A) and then with
    // (A, B).
    const u32 X = order ? A : B, Y = order ? B : A;
    const struct {
      u32 start, end;
      std::vector<Traced> calls;
      // Cycles charged to the routine's own range. The 37 of 0x372A88 holds for cleared records,
      // where neither one qualifies; the next test gives the costs of the other paths.
      u64 own;
    } cases[] = {
        {kChanges, kChoices, {{kChange, X, Y}, {kChange, Y, X}}, 23},
        {kChoices, kSteps, {{kChoose, X, Y}, {kChoose, Y, X}, {kSwitchTest, X, Y}, {kSwitchTest, Y, X}}, 29},
        {kSteps, kOrderedEnd, {{kStep, X, Y}, {kStep, Y, X}}, 37},
    };
    for (const auto& k : cases) {
      SCOPED_TRACE(testing::Message() << std::hex << k.start << " order " << order);
      harness::reset_run();
      const harness::Setup s = setup(order);
      const harness::Outcome o = harness::checked_run(k.start, s);
      ASSERT_TRUE(o.finished);
      EXPECT_EQ(trace(o), k.calls);
      // This stops the test before front() and back() are used, which is undefined on an empty
      // list; a single call could not show a drop in depth either.
      ASSERT_GE(o.calls.size(), 2u);
      EXPECT_LT(o.calls.back().depth, o.calls.front().depth);  // the jump
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, t0, t1, gp, sp, ra}));
      EXPECT_EQ(o.stores.size(), 3u);  // only the frame's saves
      EXPECT_EQ(harness::own_cycles(k.start, k.start, k.end, s).own, k.own);
    }
  }
}

// One record's four fields of the 0x372A88 condition.
struct Pending {
  u32 next = 0;  // +0x188
  i16 i = 0, e = 0;  // +0xC4, +0x178
  i16 code = 0;  // +0x17A
};
// It meets the condition at its edge: +0x188 non-zero, +0xC4 not below +0x178 (5 against 5), and
// +0x17A exactly 0x20. The cases below break one part at a time.
constexpr Pending kQualifies{.next = 0x500000, .i = 5, .e = 5, .code = 0x20};

void put_pending(u32 r, const Pending& p) {
  wr32(r + 0x188, p.next);
  // The casts keep the bit pattern, so -0x8000 is stored as 0x8000 and the routine has to read it
  // back as signed for the cases to hold.
  wr16(r + 0xC4, static_cast<u16>(p.i));
  wr16(r + 0x178, static_cast<u16>(p.e));
  wr16(r + 0x17A, static_cast<u16>(p.code));
}

TEST_F(Ordered, AQualifyingRecordGoesSecondAfterThePendingStart) {
  enum Way { kNone, kX, kY };
  const struct {
    const char* what;
    Pending x, y;
    // Which record's branch is expected. X is tested first, so when both qualify only X's branch
    // runs.
    Way way;
    // The cost shows how far the tests got. X failing only at its code adds 3 to the base 37,
    // giving 40; the same 3 on top of Y's 42 gives the 45 of "X of another code, Y".
    u64 own;
  } cases[] = {
      {"neither", {}, {}, kNone, 37},
      {"X", kQualifies, {}, kX, 45},
      {"Y", {}, kQualifies, kY, 42},
      {"both: X's branch only", kQualifies, kQualifies, kX, 45},
      {"X with i above e", {.next = 1, .i = 0x7FFF, .e = -0x8000, .code = 0x20}, {}, kX, 45},
      {"X with +0x188 clear", {.next = 0, .i = 5, .e = 5, .code = 0x20}, {}, kNone, 37},
      {"X with i below e", {.next = 1, .i = 4, .e = 5, .code = 0x20}, {}, kNone, 37},
      {"X with i below e as signed", {.next = 1, .i = -1, .e = 0, .code = 0x20}, {}, kNone, 37},
      {"X of another code, Y", {.next = 1, .i = 5, .e = 5, .code = 0x21}, kQualifies, kY, 45},
      {"X of another code", {.next = 1, .i = 5, .e = 5, .code = 0x1F}, {}, kNone, 40},
      {"Y of another code", {}, {.next = 1, .i = 5, .e = 5, .code = -0x20}, kNone, 39},
      {"Y with +0x188 clear", {}, {.next = 0, .i = 5, .e = 4, .code = 0x20}, kNone, 37},
      // +0x188 is any non-zero word, bit 31 included; +0xC4 and +0x178 are signed in Y's test too.
      {"X with +0x188 of bit 31", {.next = 0x80000000u, .i = 5, .e = 5, .code = 0x20}, {}, kX, 45},
      {"Y with +0x188 of bit 31", {}, {.next = 0x80000000u, .i = 5, .e = 5, .code = 0x20}, kY, 42},
      {"Y with i below e as signed", {}, {.next = 1, .i = -0x8000, .e = 5, .code = 0x20}, kNone, 37},
      {"Y with i above e as signed", {}, {.next = 1, .i = 5, .e = -0x8000, .code = 0x20}, kY, 42},
  };
  for (const u32 order : {0u, 1u}) {
    const u32 X = order ? kR0 : kR1, Y = order ? kR1 : kR0;
    for (const auto& k : cases) {
      SCOPED_TRACE(testing::Message() << k.what << ", order " << order);
      harness::reset_run();
      // Capturing k by reference is sound because s is used only within this iteration, while the
      // case table outlives it.
      const harness::Setup s = setup(order, [&k, X, Y] {
        put_pending(X, k.x);
        put_pending(Y, k.y);
      });
      const harness::Outcome o = harness::checked_run(kSteps, s);
      ASSERT_TRUE(o.finished);
      // The qualifying record is the second argument of 0x3688B0 and of the first step. With order
      // 0 and X (B) qualifying, the calls are 0x3688B0(A, B), 0x36A428(A, B), 0x36A428(B, A); with
      // none qualifying, the steps start with X.
      const std::vector<Traced> want =
          k.way == kX   ? std::vector<Traced>{{kPend, Y, X}, {kStep, Y, X}, {kStep, X, Y}}
          : k.way == kY ? std::vector<Traced>{{kPend, X, Y}, {kStep, X, Y}, {kStep, Y, X}}
                        : std::vector<Traced>{{kStep, X, Y}, {kStep, Y, X}};
      EXPECT_EQ(trace(o), want);
      EXPECT_LT(o.calls.back().depth, o.calls.front().depth);
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      EXPECT_EQ(harness::own_cycles(kSteps, kSteps, kOrderedEnd, s).own, k.own);
    }
  }
}

// ---- 0x372E98 --------------------------------------------------------------------------------------

struct Words {
  // ua and ub are the words at +0x04 of A and B, wa and wb those at +0x0C. They are signed because
  // the bounds are checked on both sides of zero.
  i32 ua = 0, ub = 0, wa = 0, wb = 0;
};

void put_words(const Words& w) {
  wr32(kR0 + 0x04, static_cast<u32>(w.ua));
  wr32(kR1 + 0x04, static_cast<u32>(w.ub));
  wr32(kR0 + 0x0C, static_cast<u32>(w.wa));
  wr32(kR1 + 0x0C, static_cast<u32>(w.wb));
  // The words at +0x08 and +0x520 sit between shifted fields and must survive. Those at +0x10 and
  // +0x14 start non-zero so that clearing them is visible, and values built from r expose a mix-up
  // of the two records.
  for (const u32 r : {kR0, kR1}) {
    wr32(r + 0x08, 0x0808 + r);
    wr32(r + 0x10, 0x1010);
    wr32(r + 0x14, 0x1414);
    wr32(r + 0x51C, 0x51C0000 + (r & 0xFFFF));
    wr32(r + 0x520, 0x5200000);
    wr32(r + 0x524, 0x5240000 + (r & 0xFFFF));
  }
  // These halfwords become the second argument of 0x350578. 0x8001 must arrive sign-extended as
  // 0xFFFF8001, while 0x7FFE stays positive.
  wr16(kR0 + 0x1E, 0x8001);
  wr16(kR1 + 0x1E, 0x7FFE);
}

// The 0xC bytes from +0x0C take in +0x0C, +0x10 and +0x14; +0x08 and +0x520 are deliberately
// outside the spans.
const harness::Spans kShiftWrites = {{kR0 + 0x04, 4},   {kR0 + 0x0C, 0xC}, {kR0 + 0x51C, 4}, {kR0 + 0x524, 4},
                                     {kR1 + 0x04, 4},   {kR1 + 0x0C, 0xC}, {kR1 + 0x51C, 4}, {kR1 + 0x524, 4}};

harness::Setup shift_setup(const Words& w) {
  return {.init = from_marked([w](EeContext& c) {
            // place_pair comes first because it zeroes both records and would erase the words.
            place_pair(0);
            put_words(w);
            u14_checks::pair_registers(c);
          }),
          .memory = {{ram(kR0), 0x530}, {ram(kR1), 0x530}},
          .writes = kShiftWrites};
}

// The stores of a run on the records as (record, offset), B as 0x1000 + offset.
std::vector<u32> record_stores(const harness::Outcome& o) {
  std::vector<u32> got;
  // Program order is kept, and stores outside both records, such as the frame's saves, are
  // dropped. A store to B's +0x10 appears as 0x1010.
  for (const harness::Span& st : o.stores)
    if (st.addr >= kR0 && st.addr < kR0 + 0x530) got.push_back(st.addr - kR0);
    else if (st.addr >= kR1 && st.addr < kR1 + 0x530) got.push_back(0x1000 + st.addr - kR1);
  return got;
}

// Inside the bounds only the amounts are cleared; the state test and 0x38E2D0 decide whether they
// are cleared once before.
TEST_F(Ordered, InsideTheBoundsTheAmountsAreCleared) {
  const struct {
    const char* what;
    // The scripted results: r is returned by the state stub 0x36E158, q by 0x38E2D0.
    u64 r, q;
    Words w;
    // True when the early clear runs as well, which is the case unless the state is 1 and q is
    // non-zero.
    bool twice;
    u64 own;
  } cases[] = {
      {"state 0", 0, 1, {}, true, 44},
      {"state 2", 2, 1, {0x78000, -0x78000, 0x78000, -0x78000}, true, 44},
      {"state 1, allowed", 1, 1, {-0x78000, 0x78000, 0, 0x77FFF}, false, 45},
      {"state 1, allowed by any non-zero", 1, 0x80000000, {}, false, 45},
      {"state 1, not allowed", 1, 0, {}, true, 49},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    harness::script(kState, {k.r, 0, {}});
    harness::script(kAllowed, {k.q, 0, {}});
    const harness::Setup s = shift_setup(k.w);
    const harness::Outcome o = harness::checked_run(kShift, s);
    ASSERT_TRUE(o.finished);
    std::vector<Traced> calls = {{kState, kR0, kR1}};
    // 0x38E2D0 is scripted in every case but may be called only in state 1, so a stray call in
    // states 0 and 2 fails the comparison.
    if (k.r == 1) calls.push_back({kAllowed, kR0, kR1});
    EXPECT_EQ(trace(o), calls);
    // Each amount is cleared in B before A, first +0x10 and then +0x14.
    std::vector<u32> want = {0x1010, 0x10, 0x1014, 0x14};
    if (k.twice) want.insert(want.end(), {0x1010, 0x10, 0x1014, 0x14});
    EXPECT_EQ(record_stores(o), want);
    for (const u32 r : {kR0, kR1}) {
      EXPECT_EQ(rd32(r + 0x10), 0u);
      EXPECT_EQ(rd32(r + 0x14), 0u);
    }
    EXPECT_EQ(rd32(kR0 + 0x04), static_cast<u32>(k.w.ua));
    EXPECT_EQ(rd32(kR1 + 0x0C), static_cast<u32>(k.w.wb));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t1, t2, gp, sp, ra}));
    EXPECT_EQ(harness::own_cycles(kShift, kShift, kShiftEnd, s).own, k.own);
  }
}

// Any watched word outside (the bounds inclusive) shifts both records by A's values.
TEST_F(Ordered, AWordOutsideTheBoundsShiftsBothRecordsByAsValues) {
  const struct {
    const char* what;
    Words w;
    // The words are tested in the order ua, ub, wa, wb, and each one found inside adds 3 cycles:
    // 62 when ua is outside, then 65, 68 and 71 when wb is the first one outside.
    u64 own;
  } cases[] = {
      {"ua = 0x78001", {0x78001, 0, 0, 0}, 62},
      {"ua = -0x78001", {-0x78001, 5, 6, 7}, 62},
      {"ub only", {0x100, 0x80000, 0x20, 0x30}, 65},
      {"ub only, below the bounds", {0x100, -0x80000, 0x20, 0x30}, 65},
      {"wa only", {0x100, 0x200, -0x7FFFFFFF - 1, 0x30}, 68},
      {"wb only", {-0x100, 0x200, 0x300, 0x78001}, 71},
      {"wb most negative", {0, 0, 0, -0x7FFFFFFF - 1}, 71},
      {"wrapping", {0x7FFFFFFF, -0x7FFFFFFF - 1, 0x78001, -0x78001}, 62},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    harness::script(kState, {0, 0, {}});
    const harness::Setup s = shift_setup(k.w);
    const harness::Outcome o = harness::checked_run(kShift, s);
    ASSERT_TRUE(o.finished);
    // Unsigned arithmetic makes the wrapping case well defined: ub - ua is 0x80000000 - 0x7FFFFFFF
    // = 1.
    const u32 ua = static_cast<u32>(k.w.ua), ub = static_cast<u32>(k.w.ub), wa = static_cast<u32>(k.w.wa),
              wb = static_cast<u32>(k.w.wb);
    const u32 a51c = 0x51C0000 + (kR0 & 0xFFFF), b51c = 0x51C0000 + (kR1 & 0xFFFF);
    const u32 a524 = 0x5240000 + (kR0 & 0xFFFF), b524 = 0x5240000 + (kR1 & 0xFFFF);
    // A's own words become 0, while +0x10 and +0x14 receive the amounts added, -ua and -wa.
    u14_checks::expect_fields(kR0, {{0x04, 4, 0},
                                    {0x08, 4, 0x0808 + kR0},
                                    {0x0C, 4, 0},
                                    {0x10, 4, 0u - ua},
                                    {0x14, 4, 0u - wa},
                                    {0x51C, 4, a51c - ua},
                                    {0x520, 4, 0x5200000},
                                    {0x524, 4, a524 - wa}},
                              "A");
    // B moves by A's values and not its own, which keeps the distance between the records. In "wb
    // only", +0x04 becomes 0x200 + 0x100 = 0x300 and +0x0C becomes 0x78001 - 0x300 = 0x77D01.
    u14_checks::expect_fields(kR1, {{0x04, 4, ub - ua},
                                    {0x08, 4, 0x0808 + kR1},
                                    {0x0C, 4, wb - wa},
                                    {0x10, 4, 0u - ua},
                                    {0x14, 4, 0u - wa},
                                    {0x51C, 4, b51c - ua},
                                    {0x520, 4, 0x5200000},
                                    {0x524, 4, b524 - wa}},
                              "B");
    const std::vector<Traced> calls = {{kState, kR0, kR1}, {kAfterShift, kAny, kAny}, {kPlace, kR0, sx(0xFFFF8001u)},
                                       {kPlace, kR1, 0x7FFE}};
    // The size must match before the loop and the depth check below index into the calls.
    ASSERT_EQ(o.calls.size(), calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(o.calls[i].target, calls[i].target) << i;
      // kAny marks an argument left unchecked, which is why the calls are compared one by one here
      // and not through trace().
      if (calls[i].a0 != kAny) {
        EXPECT_EQ(o.calls[i].a[0], calls[i].a0) << i;
      }
      if (calls[i].a1 != kAny) {
        EXPECT_EQ(o.calls[i].a[1], calls[i].a1) << i;
      }
    }
    EXPECT_LT(o.calls[3].depth, o.calls[2].depth);  // B's call is the jump
    // State 0 brings the early clear, the first four stores; the next four write the amounts. B's
    // +0x04 and +0x0C are then stored before A's are zeroed.
    const std::vector<u32> want = {0x1010, 0x10,  0x1014, 0x14,  0x1010, 0x10,   0x1014, 0x14,  0x1004,
                                   0x100C, 0x51C, 0x524,  0x04,  0x0C,   0x151C, 0x1524};
    EXPECT_EQ(record_stores(o), want);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(harness::own_cycles(kShift, kShift, kShiftEnd, s).own, k.own);
  }
}

// The sweep of all four routines: the frame made, X and Y in s1 and s0.
TEST_F(Ordered, TheSweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  harness::Setup s{.init =
                       [](EeContext& c) {
                         place_pair(0);
                         // With ua just past the bound, a run of 0x372E98 takes the shifting path,
                         // not the short one.
                         put_words({0x78001, 0, 0, 0});
                         wr64(kSp + 0x20, 0x1000);  // the frame a resumed return finds
                         u14_checks::pair_registers(c);
                         // With order 0, X is B and Y is A, so B goes in s1 and A in s0, as an
                         // entry in the middle of an ordered routine expects.
                         c.gpr[s0].lo = kR0;
                         c.gpr[s1].lo = kR1;
                         c.gpr[t0].lo = 0;
                         c.gpr[t1].lo = 0;
                       },
                   .max_dispatches = 100,
                   .writes = kShiftWrites,
                   .frame = 0x30};
  // Two ranges are needed because the code between 0x372BA8 and 0x372E98 is not part of this
  // sweep.
  const std::vector<u32> mine = harness::entries_in<V>({{kChanges, kOrderedEnd}, {kShift, kShiftEnd}});
  // Fixing the count keeps the sweep from passing with fewer entries; for an empty list the
  // unsigned subtraction wraps to a huge value and fails too.
  ASSERT_EQ(mine.size() - 1, 17u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<V>(mine, s)));
}

}  // namespace
