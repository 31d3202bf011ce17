// The start values of a new catalog record, 0x36A2D0 and 0x36A330 of unit
// 0x368000 (with the harness probes); unit 0x36C000, whose guarded-entry scan
// 0x36C1A0 answers the entry of B's run, is a recording stub with a scripted
// answer. The catalog records and the GuardedEntry are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "generated/units/common/object_records.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace object_records;
using L = kit::UnitInfo<0x368000>;

constexpr u32 kValue = 0x36A2D0, kFromRun = 0x36A330, kScan = 0x36C1A0;
constexpr u32 kA = object::kSlot0, kB = object::kSlot1;
// Three different catalog records, so a byte or flag taken from the wrong one shows in the result.
constexpr u32 kCurrent = catalog::record(10), kNextA = catalog::record(11), kNextB = catalog::record(12);
constexpr u32 kEntry = guarded::entry(700);
constexpr u32 kSp = 0x1F0000;

struct Records {
  u32 flags = 0;         // the current record's word +0x24
  u16 a146 = 0, a160 = 0;
  u8 next_a18 = 0, next_b18 = 0, next_b1b = 0;
  i16 v = 0;             // the guarded entry's halfword +2
};

// Clears the first 0x190 bytes of both object records, then sets only the fields in r. The catalog
// records are not cleared: just the flags word and the bytes set here are defined.
void place(const Records& r) {
  std::memset(ram(kA), 0, 0x190);
  std::memset(ram(kB), 0, 0x190);
  wr32(kA + object::kCurrent, kCurrent);
  wr32(kA + object::kNext, kNextA);
  wr32(kB + object::kNext, kNextB);
  wr16(kA + 0x146, r.a146);
  wr16(kA + 0x160, r.a160);
  wr32(kCurrent + catalog::kFlags, r.flags);
  ram(kNextA)[catalog::kFirstByte] = r.next_a18;
  ram(kNextB)[catalog::kFirstByte] = r.next_b18;
  ram(kNextB)[catalog::kStartByte] = r.next_b1b;
  wr16(kEntry, 1);
  // The halfword is signed. With v = -1 it holds 0xFFFF; a zero-extending read would give 65535
  // and end at the limit 0x42, where the test expects 0x22.
  wr16(kEntry + guarded::kValue, static_cast<u16>(r.v));
}

class Start : public UnitTest<0x368000, 0x36C000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    // The scan answers the address of the entry that place() fills, so the routine reads v from
    // there whatever arguments it passes; the test checks those arguments on their own.
    harness::script(kScan, {kEntry, 0, {}});
  }
  static harness::Outcome run(u32 start, const Records& r, Spans writes) {
    harness::Setup s{.init = from_marked(kSp,
                                         [r](EeContext& c) {
                                           place(r);
                                           // Marks the upper 64 bits of s0. A routine that uses s0
                                           // must save and restore the whole 128-bit register, or
                                           // the check after the run finds this pattern gone.
                                           c.gpr[s0].hi = 0x5050505050505050ull;
                                           c.gpr[a0].lo = kA;
                                           c.gpr[a1].lo = kB;
                                         }),
                     .writes = std::move(writes)};
    return harness::checked_run(start, s);
  }
};

// With bit 4 of the flags set the result is 0. Otherwise it is A+0x146 plus half of A+0x160, as a
// signed halfword: 0x30 + 0x25 / 2 = 48 + 18 = 0x42, and -3 / 2 = -1 gives 0x2F. A sum of 0x8000
// comes back sign-extended to 64 bits, as the limit is only an upper one.
TEST_F(Start, ValueFromTheCurrentRecordIsLimitedTo0x42) {
  const struct {
    const char* what;
    u32 flags;
    u16 a146, a160;
    u64 v0;
    u64 cycles;
  } cases[] = {
      {"bit 4 set", 0x10, 0x30, 0x25, 0, 12},
      {"bit 4 set among others", 0xFFFFFFFFu, 0x7FFF, 0x7FFF, 0, 12},
      {"0x30 + 0x25 / 2 reaches the limit", 0xFFEF, 0x30, 0x25, 0x42, 20},
      {"0x30 + 0x23 / 2", 0, 0x30, 0x23, 0x41, 20},
      {"a negative half rounds toward zero", 0, 0x30, static_cast<u16>(-3), 0x2F, 20},
      {"the 16-bit sum wraps to 0", 0, 0xFFFF, 2, 0, 20},
      {"the 16-bit sum is negative", 0, 0x8000, 0, sx(0xFFFF8000u), 20},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Records r{.flags = k.flags, .a146 = k.a146, .a160 = k.a160, .next_a18 = 0xF3};
    std::memset(ram(kA + 0x162), 0xAB, 2);
    const harness::Outcome o = run(kValue, r, {{kA + 0x162, 2}});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(rd16(kA + 0x162), 0x00F3u);  // written on both paths
    // A+0x160 is an input here and must stay as it was; only 0x36A330 stores to it.
    EXPECT_EQ(rd16(kA + 0x160), k.a160);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, ra}));
  }
}

// 0x22 + 32v/45 with the host's truncating division, then the limit and the floor.
u16 from_run(i16 v) {
  // The product is taken in int, so 32 * 0x7FFF does not overflow. v = 44 gives 34 + 31 = 0x41, v
  // = 45 gives 34 + 32 = 0x42, and v = 1 adds 0.
  i32 t = static_cast<i16>(0x22 + 32 * v / 45);
  if (v >= 0x2D) t = 0x42;
  // Equality changes nothing in the value, but it matches the routine, which stores the floor
  // again when the value is already 0x22.
  if (t <= 0x22) t = 0x22;
  return static_cast<u16>(t);
}

TEST_F(Start, ValueFromTheGuardedEntryOfBsRun) {
  // The values sit on both sides of each edge: -1, 0 and 1 end at the floor, 2 is the first above
  // it (0x23), 44 and 45 straddle the limit, and -100 gives 34 - 71 = -37 before the floor.
  for (const i16 v : {i16{-1}, i16{0}, i16{1}, i16{2}, i16{44}, i16{45}, i16{100}, i16{-100}, i16{0x7FFF}}) {
    SCOPED_TRACE(v);
    const Records r{.next_a18 = 0x11, .next_b18 = 0x22, .v = v};
    const harness::Outcome o = run(kFromRun, r, {{kA + 0x160, 4}});
    EXPECT_EQ(rd16(kA + 0x160), from_run(v));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x22u);
    // A+0x162 first, then A+0x160 once, once more at the limit, once more at the floor.
    const u16 first = static_cast<u16>(0x22 + 32 * v / 45);
    // The two flags exclude each other, since a limited value is 0x42 and so above the floor. One
    // run therefore makes two or three stores to A.
    const bool limit = v >= 0x2D, floor = static_cast<i16>(limit ? 0x42 : first) <= 0x22;
    std::vector<u32> want = {kA + 0x162, kA + 0x160};
    if (limit) want.push_back(kA + 0x160);
    if (floor) want.push_back(kA + 0x160);
    std::vector<u32> got;
    // Only stores at or above kA count, which keeps the saves in the stack frame out of the
    // expected order.
    for (const harness::Span& s : o.stores)
      if (s.addr >= kA) got.push_back(s.addr);
    EXPECT_EQ(got, want);
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, kScan);
    // The routine is entered with (A, B) but calls the scan with the two swapped, and B's next
    // record as third argument.
    EXPECT_EQ(o.calls[0].a[0], kB);
    EXPECT_EQ(o.calls[0].a[1], kA);
    EXPECT_EQ(o.calls[0].a[2], kNextB);
    EXPECT_EQ(o.calls[0].depth, 1u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[s0].hi, 0x5050505050505050ull);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, sp, ra}));
    // Own blocks: 16 before the call, 18 after it and one store each at the limit and the floor.
    EXPECT_EQ(o.cycles, 16u + 18u + (limit ? 1u : 0u) + (floor ? 1u : 0u));
  }
}

TEST_F(Start, TheFirstHalfwordComesFromBsStartByteOrItsFirstByte) {
  // A zero start byte in B's next record selects that record's first byte. Any other start byte is
  // added to the first byte of A's next record: 0x11 + 0x05 = 0x16. The bytes are unsigned and the
  // sum is a halfword, so 0xFF + 0xFF stays 0x1FE and 0x90 is not sign-extended.
  const struct {
    u8 a18, b18, b1b;
    u16 want;
    u64 cycles;
  } cases[] = {{0x11, 0x22, 0, 0x22, 35}, {0x11, 0x22, 0x05, 0x16, 37}, {0xFF, 0x22, 0xFF, 0x1FE, 37}, {0x11, 0x90, 0, 0x90, 35}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.want);
    const Records r{.next_a18 = k.a18, .next_b18 = k.b18, .next_b1b = k.b1b, .v = 1};
    const harness::Outcome o = run(kFromRun, r, {{kA + 0x160, 4}});
    EXPECT_EQ(rd16(kA + 0x162), k.want);
    EXPECT_EQ(o.cycles, k.cycles);  // v = 1: the floor's store
  }
}

TEST_F(Start, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  // The range stops at 0x36A428, where the catalog step update begins. The count below fails if
  // the unit gains or loses an entry in this range.
  const std::vector<u32> mine = harness::entries_in<L>({{kValue, 0x36A428}});
  ASSERT_EQ(mine.size() - 1, 3u);
  // One register state has to serve each entry: a0 and a1 for the routine starts, and s0 = A with
  // v0 = the scan's answer for the return point after the call.
  harness::Setup s{.init =
                       [](EeContext& c) {
                         place(Records{.v = 3});
                         wr64(kSp + 0x10, 0x1000);  // the frame a resumed return finds
                         c.gpr[sp].lo = kSp;
                         c.gpr[a0].lo = kA;
                         c.gpr[a1].lo = kB;
                         c.gpr[s0].lo = kA;
                         c.gpr[v0].lo = kEntry;
                       },
                   .max_dispatches = 100,
                   .writes = {{kA + 0x160, 4}},
                   .frame = 0x20};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
