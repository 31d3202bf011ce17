// The swap countdowns, the member exchange 0x3D3288, the follow-up 0x3D33F8
// and the two services of unit 0x3D0000 (with the harness probes). Every
// routine they call in other units is a recording stub; the calls inside
// the unit run real. The member entries at 0x440940, the side records and
// the mode byte 0x43B7F8 are game data: fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/003d0000/unit_3d0000.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x3D0000>;

// Register gp points 0x5FD0F0 and the small data is reached at signed offsets from it; gp_at
// widens to 64 bits first, so that a negative offset subtracts. The flag at -0x71FC is thus the
// word at 0x5F5EF4, inside the 0x8000 bytes below gp that SetUp clears.
constexpr u32 kGp = 0x5FD0F0, kSp = 0x1F0000;
constexpr u32 gp_at(i32 off) { return static_cast<u32>(static_cast<i64>(kGp) + off); }
// Two arrays of four 32-bit words, back to back: A[3] is at 0x1FB6EDC and B[0] follows at
// 0x1FB6EE0. One span of 0x20 bytes from kA therefore covers both, and an index of 4 into A would
// land in B.
constexpr u32 kA = 0x1FB6ED0, kB = 0x1FB6EE0;
constexpr u32 kP0 = 0x879640, kRecordBytes = 0xB8A0, kMembers = 0x440940, kMode = 0x43B7F8;
constexpr u32 kFlag = gp_at(-0x71FC);
// Side 1's record starts at 0x879640 + 0xB8A0 = 0x884EE0.
constexpr u32 side(u32 s) { return kP0 + kRecordBytes * s; }
// Two entries of 48 bytes per side, so side 1's entry 1 is at 0x440940 + 96 + 48 = 0x4409D0.
constexpr u32 member(u32 s, u32 m) { return kMembers + 96 * s + 48 * m; }

// The exchange's callees, in their order, and the follow-up's.
constexpr u32 kMemberSet = 0x3C1A78, kLoad = 0x35C8D0, kApply = 0x35C850, kRebuild = 0x368168,
              kPose = 0x377F58, kVu = 0x3465F0, kFlush = 0x344318, kModel = 0x3A82C8,
              kState = 0x370E20, kSound = 0x38ADF8, kMode7 = 0x37A970, kMode7Tail = 0x37EA08;
// The first seven are the follow-up's callees; kIdle belongs to the service alone and stays out of
// kFollowUp.
constexpr u32 kLook = 0x367310, kPrep = 0x3AF540, kSwapIn = 0x3AFDA8, kFlags = 0x363068,
              kMotion = 0x362B38, kPanel = 0x3BB8E8, kCue = 0x3809C0, kIdle = 0x3C1900;
// The order matters to the tests as much as the set: the flush test finds the side number of the
// n-th follow-up at call 7 * n + 5, the place of kPanel in this list.
const std::vector<u32> kFollowUp = {kLook, kPrep, kSwapIn, kFlags, kMotion, kPanel, kCue};

// Fixture for the routines that work on the counters A and B. Each test runs a routine through
// checked_run on marked registers, then compares memory, calls, registers and cycles. Loops over
// cases call reset_run again themselves, because SetUp runs once per test and not once per case.
class Swap : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    // Zeroing the words below gp gives the flag at kFlag a known value of 0, which
    // TheServiceChargesPerPath relies on for its idle call.
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
    // The fill covers 0x10 bytes before A, both arrays, and 0x10 bytes after B. The clear test
    // looks for 0x5C5C5C5C on either side to show that the loop does not run past the arrays.
    std::memset(ram(kA - 0x10), 0x5C, 0x40);
  }
};

// Fills A and B from index 0. The callers give four values per array; a fifth value for A would
// fall on B[0] and then be overwritten by the second loop.
void counters(std::initializer_list<i32> a, std::initializer_list<i32> b) {
  u32 i = 0;
  for (i32 v : a) wr32(kA + 4 * i++, static_cast<u32>(v));
  i = 0;
  for (i32 v : b) wr32(kB + 4 * i++, static_cast<u32>(v));
}
// Read back as signed, since the sign and zero decide what the routines do with a counter.
i32 A(u32 i) { return static_cast<i32>(rd32(kA + 4 * i)); }
i32 B(u32 i) { return static_cast<i32>(rd32(kB + 4 * i)); }

// ---- the count-down ------------------------------------------------------------------------------

TEST_F(Swap, TheCountDownStepsOnlyPositiveCountersAndReports) {
  // The rule behind the rows: a counter above 0 loses d, one at 0 or below stays. If the new A is
  // still above 0, v0 is A and v1 keeps B's address. Otherwise v0 is 100 with v1 = 0 when the new
  // B is above 0, and 0 with v1 = 1 when it is not. So {0, 4, 1} steps B to 3 and gives 100, while
  // {1, 1, 1} brings both to 0 and gives 0. The v1 column is unused where report is false.
  const struct {
    i32 a, b, d;
    i32 a_after, b_after;
    u64 v0;
    bool report;  // v1 reports B's sign (else v1 holds B's address)
    u64 v1;
  } cases[] = {
      {3, 0, 5, -2, 0, 0, true, 1},         // A may go negative; B at 0 is not stepped
      {0, 4, 1, 0, 3, 100, true, 0},        // A at 0 is not stepped
      {2, 0, 1, 1, 0, 1, false, 0},         // the new A
      {2, -5, 1, 1, -5, 1, false, 0},       // a negative B stays
      {1, 1, 1, 0, 0, 0, true, 1},          // B is read again after its step
      {1, 2, 1, 0, 1, 100, true, 0},        //
      {7, 9, 0, 7, 9, 7, false, 0},         // d = 0 only reports
      {-1, 1, 0, -1, 1, 100, true, 0},      //
      {0, 0, 0, 0, 0, 0, true, 1},          //
      {5, 2, -3, 8, 5, 8, false, 0},        // a negative amount counts up
      {static_cast<i32>(0x80000001u), 0x7FFFFFFF, -1, static_cast<i32>(0x80000001u),
       static_cast<i32>(0x80000000u), 0, true, 1},  // 32-bit steps: B wraps negative
      {static_cast<i32>(0x80000001u), 0x7FFFFFF0, 0x7FFFFFFF, static_cast<i32>(0x80000001u),
       -15, 0, true, 1},
  };
  // Index 1 has neighbours on both sides; index 3 is the last of A and borders on B[0], so a wrong
  // scale or bound would show in another word.
  for (const u32 i : {1u, 3u}) {
    for (const auto& k : cases) {
      SCOPED_TRACE(testing::Message() << "i " << i << " A " << k.a << " B " << k.b << " d " << k.d);
      harness::reset_run();
      const harness::Outcome o = harness::checked_run(
          0x3D3228, {.init = from_marked(kSp, kGp,
                                         [&](EeContext& c) {
                                           // Distinct values go into all eight words first and the
                                           // pair under test is then overwritten, so the three
                                           // other indexes can be checked as untouched.
                                           counters({0x11, 0x22, 0x33, 0x44}, {0x55, 0x66, 0x77, 0x7788});
                                           wr32(kA + 4 * i, static_cast<u32>(k.a));
                                           wr32(kB + 4 * i, static_cast<u32>(k.b));
                                           c.gpr[a0].lo = i;
                                           // The amount is passed as a sign-extended 64-bit
                                           // register, so -3 arrives as a negative number and the
                                           // subtraction counts up from 5 to 8.
                                           c.gpr[a1].lo = sx(static_cast<u32>(k.d));
                                         }),
                     .writes = {{kA + 4 * i, 4}, {kB + 4 * i, 4}}});
      EXPECT_EQ(A(i), k.a_after);
      EXPECT_EQ(B(i), k.b_after);
      for (u32 j = 0; j < 4; ++j) {
        if (j == i) continue;
        EXPECT_EQ(rd32(kA + 4 * j), 0x11u * (j + 1));
        // B's first three words follow 0x55 + 0x11 * j; the fourth was set to 0x7788, outside that
        // series, and needs its own case.
        EXPECT_EQ(rd32(kB + 4 * j), j == 3 ? 0x7788u : 0x55u + 0x11u * j);
      }
      EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
      EXPECT_EQ(o.ctx.gpr[v1].lo, k.report ? k.v1 : kB + 4 * i);
      EXPECT_EQ(o.ctx.gpr[a3].lo, kA + 4 * i);
      EXPECT_TRUE(o.calls.empty());
      EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0, a1, a2, a3}));
      // The step costs depend on the counters as they came in, the report cost on A after its
      // step. For {3, 0, 5}: 7 + 2 + 6 + 0 + 2 + 4 + 2 = 23 cycles. For {2, 0, 1}, where A stays
      // positive, the 4 drops out and the sum is 19.
      const u64 cycles = 7 + (k.a > 0 ? 2 : 0) + 6 + (k.b > 0 ? 1 : 0) + 2 + (k.report ? 4 : 0) + 2;
      EXPECT_EQ(o.cycles, cycles);
    }
  }
}

// Besides the zeros, the order of the eight stores is fixed: for each index the word of A is
// stored first and the word of B right after it. The loop leaves its count 4 in a0, and the cost
// is 6 + 4 * 8 + 2 = 40 cycles.
TEST_F(Swap, TheClearZeroesBothCountdownsIndexByIndexAAfterB) {
  const harness::Outcome o = harness::checked_run(
      0x3D31B8, {.init = from_marked(kSp, kGp,
                                     [](EeContext&) {
                                       counters({1, -2, 3, static_cast<i32>(0x80000000u)}, {5, 6, -7, 8});
                                     }),
                 .writes = {{kA, 0x20}}});
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_EQ(A(i), 0);
    EXPECT_EQ(B(i), 0);
  }
  EXPECT_EQ(rd32(kA - 4), 0x5C5C5C5Cu);
  EXPECT_EQ(rd32(kB + 0x10), 0x5C5C5C5Cu);
  ASSERT_EQ(o.stores.size(), 8u);
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_EQ(o.stores[2 * i].addr, kA + 4 * i);
    EXPECT_EQ(o.stores[2 * i + 1].addr, kB + 4 * i);
  }
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(o.ctx.gpr[a0].lo, 4u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0, t0, t1}));
  EXPECT_EQ(o.cycles, 6u + 4u * 8u + 2u);
}

// The two setters differ in their array alone. Index 2 makes the byte offset 8, and the value has
// its sign bit set to show that it is stored unchanged, with no clamping of a negative count. On
// return v0 holds the array's base and a0 the address of the word stored.
TEST_F(Swap, TheSettersStoreOneWordAndLeaveItsAddress) {
  for (const auto& [start, array] : {std::pair{0x3D31F8u, kA}, std::pair{0x3D3210u, kB}}) {
    SCOPED_TRACE(start);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(
        start, {.init = from_marked(kSp, kGp,
                                    [](EeContext& c) {
                                      counters({1, 2, 3, 4}, {5, 6, 7, 8});
                                      c.gpr[a0].lo = 2;
                                      c.gpr[a1].lo = sx(0x80000005u);
                                    }),
                .writes = {{array + 8, 4}}});
    EXPECT_EQ(rd32(array + 8), 0x80000005u);
    EXPECT_EQ(rd32(array + 4), array == kA ? 2u : 6u);
    EXPECT_EQ(rd32(array + 12), array == kA ? 4u : 8u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, array);
    EXPECT_EQ(o.ctx.gpr[a0].lo, array + 8);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, a0, a1}));
    EXPECT_EQ(o.cycles, 6u);
  }
}

TEST_F(Swap, TheBareReturnDoesNothing) {
  const harness::Outcome o = harness::checked_run(0x3D33F0, {.init = from_marked(kSp, kGp)});
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra}));
  EXPECT_TRUE(o.stores.empty());
  EXPECT_EQ(o.cycles, 2u);
}

// ---- the exchange --------------------------------------------------------------------------------

// Member entries with distinct words; side records with their halfwords.
void members() {
  // Each word names its own place: word 4 of side 1's member 0 is 0x80010004, and word 3 of its
  // member 1 is 0x80011003. A copy from the wrong side, member or offset thus gives a different
  // value, and the set top bit shows whether an argument was sign-extended.
  for (u32 s = 0; s < 2; ++s)
    for (u32 m = 0; m < 2; ++m)
      for (u32 w = 0; w < 12; ++w) wr32(member(s, m) + 4 * w, 0x80000000u | (s << 16) | (m << 12) | w);
}
// Pattern bytes go in before the two halfwords, as the first fill covers offsets 0 and 2 as well.
// The 0x3B fill spans 0x3F0 to 0x3FF, leaving one word on each side of the two that the exchange
// writes.
void record(u32 s, u16 active, u16 waiting) {
  std::memset(ram(side(s)), 0x3A, 0x40);
  std::memset(ram(side(s) + 0x3F0), 0x3B, 0x10);
  wr16(side(s), active);
  wr16(side(s) + 2, waiting);
}
// The memory an exchange of side s may change: both halfwords at the start of the record, the two
// words at 0x3F4 and 0x3F8, and that side's own A.
Spans exchange_writes(u32 s) { return {{side(s), 4}, {side(s) + 0x3F4, 8}, {kA + 4 * s, 4}}; }

TEST_F(Swap, TheExchangeFlipsTakesTheWaitingMemberAndCallsInOrder) {
  // Two different entries are in play. The words copied into the record come from the member in
  // the waiting halfword before the flip; the words handed to 0x35C8D0 come from the active
  // halfword after it. With 1 and 0 both are member 0. With both halfwords 0, the copy uses member
  // 0 and the load member 1.
  const struct {
    const char* what;
    u32 s;
    u16 active, waiting;
    u32 entry;  // the member copied (the waiting one before the flip)
    u32 loaded; // the member of 0x35C8D0 (the new active one)
  } cases[] = {
      {"side 0, member 1 active", 0, 1, 0, 0, 0},
      {"side 1, member 0 active", 1, 0, 1, 1, 1},
      // inconsistent halfwords tell the halfword before the flip from after it
      {"side 1, both 0", 1, 0, 0, 0, 1},
      {"side 0, both 1", 0, 1, 1, 1, 0},
  };
  for (const auto& k : cases) {
    // 0x87 shares its low bits with 7 but must behave like 0, so the mode is compared as a whole
    // byte and not through a mask.
    for (const u8 mode : {u8{0}, u8{7}, u8{0x87}}) {
      SCOPED_TRACE(testing::Message() << k.what << " mode " << int(mode));
      harness::reset_run();
      const harness::Outcome o = harness::checked_run(
          0x3D3288, {.init = from_marked(kSp, kGp,
                                         [&](EeContext& c) {
                                           members();
                                           record(k.s, k.active, k.waiting);
                                           counters({0x10, 0x20, 0x30, 0x40}, {1, 2, 3, 4});
                                           ram(kMode)[0] = mode;
                                           c.gpr[a0].lo = k.s;
                                         }),
                     .writes = exchange_writes(k.s)});
      const u32 P = side(k.s), E = member(k.s, k.entry), E2 = member(k.s, k.loaded);
      // Each halfword is flipped by itself with an exclusive or of 1, not swapped with the other:
      // both 0 become both 1.
      EXPECT_EQ(rd16(P), k.active ^ 1u);
      EXPECT_EQ(rd16(P + 2), k.waiting ^ 1u);
      EXPECT_EQ(rd32(P + 0x3F8), rd32(E + 0x10));
      EXPECT_EQ(rd32(P + 0x3F4), rd32(E + 0x0C));
      EXPECT_EQ(rd32(P + 0x3F0), 0x3B3B3B3Bu);
      EXPECT_EQ(rd32(P + 0x3FC), 0x3B3B3B3Bu);
      // The exchange sets this side's A to 2. A count-down by 1 then makes it 1, the value at
      // which the service runs the follow-up.
      EXPECT_EQ(A(k.s), 2);
      EXPECT_EQ(A(1 - k.s), k.s == 0 ? 0x20 : 0x10);
      // Ten calls are made whatever the mode; mode 7 adds one call and a final tail call.
      std::vector<u32> want = {kMemberSet, kLoad, kApply, kRebuild, kPose, kVu, kFlush, kModel, kState, kSound};
      if (mode == 7) {
        want.push_back(kMode7);
        want.push_back(kMode7Tail);
      }
      ASSERT_EQ(call_targets(o), want);
      const auto& cl = o.calls;
      EXPECT_EQ(cl[0].a[0], k.s);
      EXPECT_EQ(cl[0].a[1], sx(rd32(E + 0x10)));
      EXPECT_EQ(cl[0].a[2], E);
      EXPECT_EQ(cl[1].a[0], P);
      EXPECT_EQ(cl[1].a[1], sx(rd32(E2)));
      EXPECT_EQ(cl[1].a[2], sx(rd32(E2 + 4)));
      EXPECT_EQ(cl[2].a[0], P);
      EXPECT_EQ(cl[2].a[1], 1u);
      for (const u32 n : {3u, 4u, 7u, 8u}) EXPECT_EQ(cl[n].a[0], P) << n;
      EXPECT_EQ(cl[8].a[1], 1u);
      // 0x3465F0 and 0x344318 get what the calls before them left
      for (const u32 n : {5u, 6u}) {
        // The values can be traced back: a2 is still the second word loaded for call 1, a1 is the
        // 1 given to call 2, and a3 has not been set since the start, so it carries its mark. This
        // holds because the stubs leave the argument registers alone.
        EXPECT_EQ(cl[n].a[0], P) << n;
        EXPECT_EQ(cl[n].a[1], 1u) << n;
        EXPECT_EQ(cl[n].a[2], sx(rd32(E2 + 4))) << n;
        EXPECT_EQ(cl[n].a[3], harness::register_mark(a3)) << n;
      }
      EXPECT_EQ(cl[9].a[0], k.s);
      if (mode == 7) {
        EXPECT_EQ(cl[10].a[0], P);
        // the tail call keeps the registers 0x37A970 left, at the routine's own depth
        EXPECT_EQ(cl[11].a[0], P);
        EXPECT_EQ(cl[11].depth + 1, cl[10].depth);
      }
      for (const u32 r : {s0, s1, s2, s3, s4, s5})
        EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r)) << r;
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      // The frame is 0x70 bytes, with ra at offset 0x60 and s2 at 0x20. The entry sweep relies on
      // the same offset for ra.
      EXPECT_EQ(rd64(kSp - 0x70 + 0x60), 0x1000u) << "ra in the frame";
      EXPECT_EQ(rd64(kSp - 0x70 + 0x20), harness::register_mark(s2));
      EXPECT_EQ(o.cycles, mode == 7 ? 88u : 85u);
    }
  }
}

TEST_F(Swap, TwoExchangesOfOneSideBringTheFirstMemberBack) {
  // the second run starts from what the first left
  u16 active = 1, waiting = 0;
  // Side 1 starts as active 1, waiting 0. The first run copies member 0 and leaves 0 and 1; the
  // second copies member 1 and ends at 1 and 0 again. The init rebuilds the record on each run, so
  // the halfwords are carried over in the two variables, and A[1] as the 2 that the first run
  // stored.
  for (u32 n = 0; n < 2; ++n) {
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(
        0x3D3288, {.init = from_marked(kSp, kGp,
                                       [&](EeContext& c) {
                                         members();
                                         record(1, active, waiting);
                                         counters({0, n == 0 ? 0 : 2, 0, 0}, {0, 0, 0, 0});
                                         c.gpr[a0].lo = 1;
                                       }),
                   .writes = exchange_writes(1)});
    ASSERT_EQ(o.calls.size(), 10u);
    // the entry copied is the member that was waiting
    EXPECT_EQ(o.calls[0].a[2], member(1, n == 0 ? 0 : 1));
    active = rd16(side(1));
    waiting = rd16(side(1) + 2);
  }
  EXPECT_EQ(active, 1u);
  EXPECT_EQ(waiting, 0u);
  EXPECT_EQ(rd32(side(1) + 0x3F4), rd32(member(1, 1) + 0x0C));
  EXPECT_EQ(rd32(side(1) + 0x3F8), rd32(member(1, 1) + 0x10));
  EXPECT_EQ(A(1), 2);
  EXPECT_EQ(A(0), 0);
}

// ---- the follow-up -------------------------------------------------------------------------------

Spans follow_writes(u32 s) { return {{side(s) + 0x508, 0x20}, {side(s) + 0xB134, 2}}; }

// Prepares what the follow-up reads and may change. The halfword at 0x22 is negative, so that it
// must reach the callees as 0xFFFFFFF3 and not 0xFFF3. The bytes from 0x500 to 0x52F all differ,
// and the halfwords around 0xB134 show that just that one is cleared.
void follow_record(u32 s) {
  const u32 P = side(s);
  std::memset(ram(P), 0x3A, 0x40);
  wr16(P + 0x22, 0xFFF3);  // -13
  for (u32 b = 0; b < 0x30; ++b) ram(P + 0x500 + b)[0] = static_cast<u8>(0xA0 + b);
  wr16(P + 0xB132, 0x1111);
  wr16(P + 0xB134, 0x2222);
  wr16(P + 0xB136, 0x3333);
}

TEST_F(Swap, TheFollowUpKeepsThe32BytesAcrossTheSwapInAndCallsInOrder) {
  for (const u32 s : {0u, 1u}) {
    SCOPED_TRACE(s);
    harness::reset_run();
    const u32 P = side(s);
    // 0x3AF540's write stays, 0x3AFDA8's is undone
    std::vector<u8> before(0x20), after(0x20, 0xEE);
    for (u32 b = 0; b < 0x20; ++b) before[b] = static_cast<u8>(0x40 + b);
    harness::script(kLook, {.v0 = sx(0x8000ABCDu)});
    // The scripts fix when the 32 bytes are saved. kPrep writes 0x40 to 0x5F over them, and this
    // must survive, so the save comes after kPrep; kSwapIn then writes 0xEE over them, and this
    // must vanish, so the restore comes after kSwapIn.
    harness::script(kPrep, {.writes = {{ram(P + 0x508), before}}});
    // 0x28 bytes from 0x504 reach 4 bytes past the saved range at each end. Those two words must
    // stay 0xEE, which shows that the restore covers 0x508 to 0x527 and no more.
    harness::script(kSwapIn, {.writes = {{ram(P + 0x504), std::vector<u8>(0x28, 0xEE)}}});
    const harness::Outcome o = harness::checked_run(
        0x3D33F8, {.init = from_marked(kSp, kGp,
                                       [&](EeContext& c) {
                                         follow_record(s);
                                         c.gpr[a0].lo = s;
                                       }),
                   .writes = follow_writes(s)});
    EXPECT_EQ(std::vector<u8>(ram(P + 0x508), ram(P + 0x528)), before);
    EXPECT_EQ(rd32(P + 0x504), 0xEEEEEEEEu) << "outside the 32 bytes";
    EXPECT_EQ(rd32(P + 0x528), 0xEEEEEEEEu) << "outside the 32 bytes";
    EXPECT_EQ(rd16(P + 0xB134), 0u);
    EXPECT_EQ(rd16(P + 0xB132), 0x1111u);
    EXPECT_EQ(rd16(P + 0xB136), 0x3333u);
    ASSERT_EQ(call_targets(o), kFollowUp);
    const auto& cl = o.calls;
    EXPECT_EQ(cl[0].a[0], sx(0xFFFFFFF3u));
    EXPECT_EQ(cl[1].a[0], P);
    EXPECT_EQ(cl[1].a[1], 0u);
    // The result of kLook goes on to both kPrep and kSwapIn as a2; its top bit is set to show that
    // the full sign-extended register is passed.
    EXPECT_EQ(cl[1].a[2], sx(0x8000ABCDu));
    EXPECT_EQ(cl[2].a[0], s);
    EXPECT_EQ(cl[2].a[1], sx(0xFFFFFFF3u));
    EXPECT_EQ(cl[2].a[2], sx(0x8000ABCDu));
    EXPECT_EQ(cl[3].a[0], P);
    EXPECT_EQ(cl[3].a[1], 1u);
    EXPECT_EQ(cl[4].a[0], P);
    EXPECT_EQ(cl[4].a[1], 0u);
    EXPECT_EQ(cl[4].a[2], 1u);
    EXPECT_EQ(cl[4].a[3], 0u);
    EXPECT_EQ(cl[5].a[0], s);
    EXPECT_EQ(cl[6].a[0], s);
    // the copy on the stack
    EXPECT_EQ(std::vector<u8>(ram(kSp - 0x60), ram(kSp - 0x40)), before);
    for (const u32 r : {s0, s1, s2}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r)) << r;
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, 75u);
  }
}

// ---- the services --------------------------------------------------------------------------------

// The count-down stores back a positive counter even when the amount is 0.
Spans service_writes() { return follow_writes(0) + follow_writes(1) + Spans{{kA, 0x20}}; }

// For each side the service asks the count-down for a report with amount 0. A result of 1 runs the
// follow-up, 0 makes the idle call if the flag is 0, and other results do nothing. With A = 0 and
// B = 2 the report is 100, so that side is neither pending nor idle.
TEST_F(Swap, TheServiceRunsTheFollowUpAtOneAndTheIdleCallAtZero) {
  const struct {
    const char* what;
    i32 a0_, a1_, b0, b1;
    u32 flag;
    std::vector<std::pair<u32, u32>> calls;  // target, a0
  } cases[] = {
      {"side 0 idle, side 1 pending", 0, 1, 0, 0, 0, {{kIdle, 0}, {kLook, 0}, {kPanel, 1}}},
      {"the flag stops the idle call", 0, 1, 0, 0, 1, {{kLook, 0}, {kPanel, 1}}},
      {"side 0 pending, side 1 idle", 1, 0, 0, -4, 0, {{kLook, 0}, {kPanel, 0}, {kIdle, 1}}},
      {"neither: counting, or B running (100)", 3, 0, 0, 2, 0, {}},
      {"both idle with the flag negative", -2, 0, -1, 0, 0x80000000u, {}},
      {"both pending", 1, 1, 5, 5, 0, {{kLook, 0}, {kPanel, 0}, {kLook, 0}, {kPanel, 1}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    harness::script(kLook, {.v0 = 9});
    const harness::Outcome o = harness::checked_run(
        0x3D3528, {.init = from_marked(kSp, kGp,
                                       [&](EeContext&) {
                                         follow_record(0);
                                         follow_record(1);
                                         counters({k.a0_, k.a1_, 0x77, 0x78}, {k.b0, k.b1, 0x79, 0x7A});
                                         wr32(kFlag, k.flag);
                                       }),
                   .writes = service_writes()});
    // the pairs name the first call of each follow-up (0x367310 gets P+0x22) and its 0x3BB8E8
    std::vector<u32> want;
    // Expands the short table into the full call list: a kLook entry stands for the follow-up's
    // calls before kPanel, and a kPanel entry adds itself and kCue. For one pending side this
    // gives the seven calls of kFollowUp.
    for (const auto& [t, _] : k.calls) {
      if (t == kLook)
        for (u32 f : kFollowUp) {
          if (f == kPanel) break;
          want.push_back(f);
        }
      else
        want.push_back(t);
      if (t == kPanel) want.push_back(kCue);
    }
    ASSERT_EQ(call_targets(o), want);
    for (std::size_t n = 0, m = 0; n < o.calls.size(); ++n) {
      const u32 t = o.calls[n].target;
      // These two callees take the side number, so their a0 is compared with the table. The inner
      // loop skips the kLook entries, whose second value is a filler and is not checked.
      if (t == kIdle || t == kPanel) {
        while (k.calls[m].first != t) ++m;
        EXPECT_EQ(o.calls[n].a[0], k.calls[m].second) << n;
        ++m;
      }
    }
    EXPECT_EQ(A(0), k.a0_);
    // The service leaves the counters as they were, even after a follow-up: a side at 1 stays at 1
    // and is still pending until it is stepped or cleared.
    EXPECT_EQ(A(1), k.a1_);
    EXPECT_EQ(B(0), k.b0);
    EXPECT_EQ(B(1), k.b1);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    for (const u32 r : {s0, s1}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r)) << r;
  }
}

TEST_F(Swap, TheServiceChargesPerPath) {
  // side 0 idle with the flag clear, side 1 counting: 0x3D3228 and 0x3C1900 only
  const harness::OwnCycles oc = harness::own_cycles(
      0x3D3528, 0x3D3528, 0x3D35B8,
      {.init = from_marked(kSp, kGp, [](EeContext&) { counters({0, 5, 0, 0}, {0, 0, 0, 0}); }),
       .writes = service_writes()});
  // Confirms the path before the cost is compared. The own cycles cover the words from 0x3D3528 up
  // to 0x3D35B8, so the count-down's cycles are not part of the sum 8 + 18 + 10 + 5 = 41.
  ASSERT_EQ(call_targets(oc.o), std::vector<u32>{kIdle});
  // head 8 (one word with no work); s = 0: the call 2, BEQ 2, BNE 2, LW and BNE 3, a word with no
  // work, the call 2, B 2, the step 4; s = 1: the call 2, BEQ 2, BNE 2 taken, the step 4; the end 5
  EXPECT_EQ(oc.own, 8u + (2 + 2 + 2 + 3 + 1 + 2 + 2 + 4) + (2 + 2 + 2 + 4) + 5u);
}

// Unlike the service, the flush zeroes A for both sides afterwards, whatever it held. A side at 7
// is dropped without its follow-up, a side at 1 gets it first, and with {1, 1} side 0 goes before
// side 1. The words A[2] and A[3] are not touched.
TEST_F(Swap, TheFlushRunsAPendingFollowUpOnceAndZeroesA) {
  const struct {
    i32 a0_, a1_;
    std::vector<u32> sides;  // the follow-ups run
  } cases[] = {{1, 7, {0}}, {7, 1, {1}}, {0, -3, {}}, {1, 1, {0, 1}}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.a0_ << ", " << k.a1_);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(
        0x3D35B8, {.init = from_marked(kSp, kGp,
                                       [&](EeContext&) {
                                         follow_record(0);
                                         follow_record(1);
                                         counters({k.a0_, k.a1_, 0x77, 0x78}, {4, 0, 0x79, 0x7A});
                                       }),
                   .writes = service_writes()});
    std::vector<u32> want;
    for (std::size_t n = 0; n < k.sides.size(); ++n) want.insert(want.end(), kFollowUp.begin(), kFollowUp.end());
    ASSERT_EQ(call_targets(o), want);
    // Call 5 of each group of seven is kPanel, which receives the side number and so tells whose
    // follow-up ran.
    for (std::size_t n = 0; n < k.sides.size(); ++n) EXPECT_EQ(o.calls[7 * n + 5].a[0], k.sides[n]);
    EXPECT_EQ(A(0), 0);
    EXPECT_EQ(A(1), 0);
    EXPECT_EQ(rd32(kA + 8), 0x77u);
    EXPECT_EQ(B(0), 4) << "B is only read";
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  }
}

// The sums come to 35 for the service row, 35 for the flush with nothing pending and 41 for the
// flush with side 0 pending. The last two differ by the 6 cycles of the follow-up branch, which a
// side counting at 5 skips as one at 0 does.
TEST_F(Swap, TheServicesChargeTheirOwnWordsPerPath) {
  const struct {
    const char* what;
    u32 start, end;
    i32 a0_, a1_;
    u64 own;
  } cases[] = {
      // head 8 (one word with no work); per side the call 2, BEQ 2, then the follow-up's two calls 4, the step 4
      {"service, side 0 pending, side 1 counting", 0x3D3528, 0x3D35B8, 1, 5, 8 + (2 + 2 + 4 + 4) + (2 + 2 + 2 + 4) + 5},
      // head 8; per side the call 2, BNE 2, then two words with no work and the two calls 6, the A clear 3, the step 4
      {"flush, nothing pending", 0x3D35B8, 0x3D3630, 0, 5, 8 + 2 * (2 + 2 + 3 + 4) + 5},
      {"flush, side 0 pending", 0x3D35B8, 0x3D3630, 1, 5, 8 + (2 + 2 + 6 + 3 + 4) + (2 + 2 + 3 + 4) + 5},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    const harness::OwnCycles oc = harness::own_cycles(
        k.start, k.start, k.end,
        {.init = from_marked(kSp, kGp,
                             [&](EeContext&) {
                               follow_record(0);
                               counters({k.a0_, k.a1_, 0, 0}, {0, 0, 0, 0});
                             }),
         .writes = service_writes()});
    EXPECT_EQ(oc.own, k.own);
  }
}

// ---- the entry sweep -----------------------------------------------------------------------------

TEST_F(Swap, TheEntrySweepEndsFromEveryEntry) {
  const std::vector<u32> e = harness::entries_in<L>({{0x3D31B8, 0x3D3630}});
  // The list holds one element ahead of the unit's entries, hence the size less 1. The entries run
  // without a gap from 243 to 281, which makes 39.
  EXPECT_EQ(e.size() - 1, 39u);
  EXPECT_EQ(e[1], 243u);
  EXPECT_EQ(e.back(), 281u);
  // One setup has to serve every entry, including those in the middle of a routine, so it loads
  // the registers such code would already hold: the side's record in s2, the member entry in s4,
  // and the two arrays in t0 and t1.
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         members();
                                         follow_record(0);
                                         // This must follow follow_record, which fills the same
                                         // first 0x40 bytes and would wipe the two halfwords. The
                                         // refill in turn leaves 0x3A3A at offset 0x22 in place of
                                         // -13, which is enough for a run that checks no
                                         // arguments.
                                         record(0, 1, 0);
                                         counters({1, 0, 0, 0}, {0, 0, 0, 0});
                                         // An entry past a routine's prologue takes kSp as the
                                         // stack pointer already lowered and loads ra from its
                                         // frame slot. The exchange keeps ra at 0x60; the return
                                         // address is put at each of the three offsets so that one
                                         // setup fits all routines.
                                         for (const u32 at : {0x20u, 0x50u, 0x60u}) wr64(kSp + at, 0x1000);
                                         c.gpr[a0].lo = 0;
                                         c.gpr[a1].lo = 0;
                                         c.gpr[s0].lo = 0;
                                         c.gpr[s1].lo = 0;
                                         c.gpr[s2].lo = side(0);
                                         c.gpr[s4].lo = member(0, 0);
                                         c.gpr[t0].lo = kA;
                                         c.gpr[t1].lo = kB;
                                         // the follow-up's own inner entries hold P in s0
                                         const u32 at = harness::sweep_address();
                                         if (at > 0x3D33F8 && at < 0x3D3528) c.gpr[s0].lo = side(0);
                                       }),
                   .writes = exchange_writes(0) + exchange_writes(1) + service_writes(),
                   .frame = 0x70};
  const std::vector<std::string> failures = harness::sweep_entries<L>(e, s);
  for (const std::string& f : failures) ADD_FAILURE() << f;
  EXPECT_TRUE(harness::no_failures(failures));
}

}  // namespace
