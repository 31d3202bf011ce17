// The handle release scans and the table accessors of unit 0x3AC000 (with
// the harness probes). The release 0x397FB0 and the busy test 0x398318 are
// recording stubs (the busy answer scripted); unit 0x3B0000, where 0x3AFFE0
// goes on, is not written yet and answers every entry as a miss here as in
// the program. The handle table, the table at 0x440C28, the
// word table at 0x8D7E50 and the slot and group tables are fixtures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/generated/003ac000/unit_3ac000.h"
#include "tests/generated/common/halting_run.h"
#include "tests/support/capture_stderr.h"

// Unit 0x3B0000 as the program has it until its code is written: every entry
// a miss.
TU_UNIT_UNWRITTEN(003b0000)

namespace {

using namespace unit_test;
using namespace u3ac000;

// Runs single routines by address on prepared memory and compares the returned registers, the
// touched memory and the cycle count with values worked out in C++ from the same fixtures. A test
// hands an init callback to the harness, which lays out tables and arguments, and then reads the
// returned Outcome together with emulated RAM. The scan tests share a set of helpers: handles()
// fills the table, scan_cycles() predicts the cost, handle_writes() lists the permitted stores and
// expect_released() checks the table against the recorded stub calls. The last two tests cover a
// jump out of the unit and entry at the addresses inside the routines.
constexpr u32 kRelease = 0x397FB0, kBusy = 0x398318;
constexpr u32 kReleaseAll = 0x3AF380, kReleaseIfIdle = 0x3AF448;
constexpr u32 kEntries = 0x440C28, kEnds = 0x8D7E50, kSlots = 0x8D7E68, kGroups = 0x8D7E88;

// Clears the 0x8000 bytes below gp before a test, because several routines read flags and kinds
// there and a value left by an earlier test would change their path.
class Handles : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
  }
};

// ---- the accessors ----------------------------------------------------------------------------------

TEST_F(Handles, TheEntryAccessorsFormTheirProductsInBothPipes) {
  // The offset is the field's place inside a 12-byte entry, with eight entries to a 96-byte row.
  // The first two fields are whole words; the third is a halfword that the routine must sign
  // extend.
  const struct {
    u32 routine, field;
    bool half;
  } fields[] = {{0x3AF2E0, 0, false}, {0x3AF308, 4, false}, {0x3AF330, 8, true}};
  for (const auto& f : fields) {
    // -1 as a row or a column: the signed products, HI and HI1 all ones
    for (const auto& [r, col] : {std::pair<u32, u32>{0, 0}, {1, 7}, {2, 3}, {1, 0xFFFFFFFF}, {0xFFFFFFFF, 2}}) {
      SCOPED_TRACE(testing::Message() << std::hex << f.routine << " " << r << "," << col);
      // Unsigned arithmetic wraps on purpose: row -1 with column 2 gives -96 + 24 = -72, still
      // inside the filled bytes, which begin 0x60 below the table.
      const u32 at = kEntries + 96 * r + 12 * col;
      const harness::Outcome o = harness::checked_run(f.routine, {.init = from_marked(kSp, kGp, [&](EeContext& c) {
                                                                    // Setting bit 7 of every byte makes each word and
                                                                    // halfword negative, so a load that zero extends
                                                                    // would fail the comparison.
                                                                    for (u32 k = 0; k < 0x180; ++k) ram(kEntries - 0x60)[k] = static_cast<u8>(0x80 | k);
                                                                    c.gpr[a0].lo = r;
                                                                    c.gpr[a1].lo = col;
                                                                  })});
      const u32 word = rd32(at + f.field);
      // Upper half of the signed 64-bit product, as the multiply leaves it in HI. For column -1
      // the product is -12, whose upper word is 0xFFFFFFFF, so sign extended it is all ones.
      const auto high = [](u32 x, i64 k) { return sx(static_cast<u32>(static_cast<u64>(static_cast<i32>(x) * k) >> 32)); };
      EXPECT_EQ(o.ctx.gpr[v0].lo, f.half ? sx(static_cast<u32>(static_cast<i16>(word & 0xFFFF))) : sx(word));
      EXPECT_EQ(o.ctx.lo.lo, sx(12u * col));
      EXPECT_EQ(o.ctx.lo.hi, sx(96u * r));
      EXPECT_EQ(o.ctx.hi.lo, high(col, 12));
      EXPECT_EQ(o.ctx.hi.hi, high(r, 96));
      EXPECT_EQ(o.ctx.gpr[a0].lo, sx(96u * r));
      EXPECT_EQ(o.ctx.gpr[a1].lo, at + f.field);
      EXPECT_EQ(o.cycles, 10u);
    }
  }
}

TEST_F(Handles, TheScene5TestReadsTheKindOnlyWhenTheWordIsSet) {
  // The answer is 1 only for a nonzero word together with kind 5. A zero word returns after 6
  // cycles even though the kind is 5, and 0x8005 fails because the whole halfword is compared, not
  // its low bits.
  const struct {
    u32 word;
    u16 kind;
    u64 v0, cycles;
  } cases[] = {{0, 5, 0, 6}, {1, 5, 1, 9}, {0x80000000, 5, 1, 9}, {1, 4, 0, 9}, {1, 0x8005, 0, 9}, {1, 6, 0, 9}};
  for (const auto& k : cases) {
    const harness::Outcome o = harness::checked_run(0x3AF358, {.init = from_marked(kSp, kGp, [&k](EeContext&) {
                                                                 wr32(0x440D04, k.word);
                                                                 wr16(kGp - 0x74D0, k.kind);
                                                               })});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Handles, TheEndWordOfAModel) {
  const harness::Outcome o = harness::checked_run(0x3AF528, {.init = from_marked(kSp, kGp, [](EeContext& c) {
                                                               // The neighbours get different values so that an
                                                               // index off by one shows up, and the chosen word has
                                                               // its top bit set to prove the sign extension.
                                                               wr32(kEnds + 4, 0x11111111);
                                                               wr32(kEnds + 8, 0x80654321);
                                                               wr32(kEnds + 12, 0x22222222);
                                                               c.gpr[a0].lo = 2;
                                                             })});
  EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0x80654321));
  EXPECT_EQ(o.cycles, 5u);
}

// Groups 0-3: members (s16) at +0 and +2 of 6 bytes each, the member picked
// by bit 0 of gp-0x6E48 + 2g.
void groups() {
  for (u32 g = 0; g < 4; ++g) {
    // Member 0 is negative and member 1 positive, so a wrong pick and a missing sign extension
    // both show. The third halfword, 0x7777, belongs to neither member.
    wr16(kGroups + 6 * g, 0x8000 | g);
    wr16(kGroups + 6 * g + 2, g + 1);
    wr16(kGroups + 6 * g + 4, 0x7777);
    // The other bits are set in both values, so the pick must mask bit 0: 0xFFFF selects member 1
    // for group 2, while 0xFFFE selects member 0 although it is not zero.
    wr16(kGp - 0x6E48 + 2 * g, g == 2 ? 0xFFFF : 0xFFFE);
  }
}

TEST_F(Handles, TheMemberAccessors) {
  for (u32 g : {0u, 2u, 3u}) {
    for (u32 n : {0u, 1u}) {
      SCOPED_TRACE(testing::Message() << g << " " << n);
      const harness::Outcome o = harness::checked_run(0x3AFFB8, {.init = from_marked(kSp, kGp, [&](EeContext& c) {
                                                                   groups();
                                                                   c.gpr[a0].lo = g;
                                                                   c.gpr[a1].lo = n;
                                                                 })});
      // Group 3, member 1 lies at 18 + 2 = 20 bytes into the table and holds 4.
      const u32 at = kGroups + 6 * g + 2 * n;
      EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(static_cast<i16>(rd16(at)))));
      EXPECT_EQ(o.ctx.lo.lo, 6u * g);
      EXPECT_EQ(o.ctx.gpr[a0].lo, 6u * g);
      EXPECT_EQ(o.ctx.gpr[a1].lo, at);
      EXPECT_EQ(o.ctx.gpr[v1].lo, 6u);
      EXPECT_EQ(o.cycles, 9u);
    }
    const harness::Outcome o = harness::checked_run(0x3AFF08, {.init = from_marked(kSp, kGp, [&](EeContext& c) {
                                                                 groups();
                                                                 c.gpr[a0].lo = g;
                                                               })});
    // This accessor takes no member argument; it finds the member through the selector halfword,
    // and group 2 is the one whose bit 0 is set.
    const u32 at = kGroups + 6 * g + (g == 2 ? 2 : 0);
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(static_cast<i16>(rd16(at)))));
    EXPECT_EQ(o.ctx.gpr[v1].lo, at);
    EXPECT_EQ(o.cycles, 13u);
  }
}

TEST_F(Handles, RaisingAMemberCountStopsAtTwo) {
  // The count is raised and stored first, then compared as a signed halfword; a result above 2
  // costs a second store that puts 2 back. So 5 ends at 2 with two stores, while 0x7FFF becomes
  // 0x8000, which is negative and stays.
  const struct {
    u16 before, after;
    u64 v0, cycles;
    u32 stores;
  } cases[] = {{0, 1, 1, 26, 1}, {1, 2, 1, 26, 1}, {2, 2, 2, 28, 2}, {5, 2, 2, 28, 2}, {0xFFFF, 0, 1, 26, 1},
               {0x8000, 0x8001, 1, 26, 1}, {0x7FFF, 0x8000, 1, 26, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.before);
    // Group 2 picks member 1: slot 3, its count at 0x8D7E6E + 24.
    const u32 count = kSlots + 8 * 3 + 6;
    const harness::Outcome o = harness::checked_run(0x3AFF40, {.init = from_marked(kSp, kGp,
                                                                                   [&k](EeContext& c) {
                                                                                     groups();
                                                                                     // Four slots of 8 bytes are marked before the count
                                                                                     // is set, so that a store of the wrong width or to a
                                                                                     // neighbouring slot is visible.
                                                                                     std::memset(ram(kSlots), 0x3C, 0x20);
                                                                                     wr16(kSlots + 8 * 3 + 6, k.before);
                                                                                     c.gpr[a0].lo = 2;
                                                                                   }),
                                                               .writes = {{count, 2}}});
    EXPECT_EQ(rd16(count), k.after);
    EXPECT_EQ(rd32(count - 6), 0x3C3C3C3Cu) << "the slot's other halfwords";
    EXPECT_EQ(rd16(count - 2), 0x3C3Cu);
    EXPECT_EQ(rd16(count - 8), 0x3C3Cu) << "the slot before";
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.stores.size(), k.stores);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- the release scans --------------------------------------------------------------------------------

// Twelve handles: free (-1), other negatives, 0 and positive ones.
const i32 kMix[12] = {-1, 0, 7, -2, -1, -1, 0x7FFFFFFF, -1, INT32_MIN, 3, -1, 12};

void handles(const i32 (&h)[12]) {
  // The fill covers four rows of 36 bytes plus a guard word before and after the table. It must
  // come before the handles are written, since it covers their words too.
  std::memset(ram(kHandles - 4), 0x6B, 36 * 4 + 8);
  for (u32 i = 0; i < 4; ++i)
    for (u32 j = 0; j < 3; ++j) wr32(handle(i, j), static_cast<u32>(h[3 * i + j]));
}

// The scan's charges: each row 4 + 4, each slot 9, or 12 with a release.
u64 scan_cycles(const i32 (&h)[12]) {
  // For kMix, five handles are released and seven skipped: 32 + 5 * 12 + 7 * 9 = 155.
  u64 n = 4 * 8;
  for (i32 w : h) n += w >= 0 ? 12 : 9;
  return n;
}

// Each handle that is not negative released in order and set to -1; the
// others and the slots' other words kept.
void expect_released(const harness::Outcome& o, const i32 (&h)[12]) {
  std::vector<u64> want, got;
  // The expected list is built in row order, so comparing it with the recorded arguments checks
  // order, number and values at once. For kMix it is 0, 7, 0x7FFFFFFF, 3, 12; -2 and INT32_MIN
  // must stay as they were and not turn into -1.
  for (u32 k = 0; k < 12; ++k) {
    EXPECT_EQ(static_cast<i32>(rd32(handle(k / 3, k % 3))), h[k] >= 0 ? -1 : h[k]) << k;
    EXPECT_EQ(rd64(handle(k / 3, k % 3) + 4), 0x6B6B6B6B6B6B6B6Bull) << "the slot's other words";
    if (h[k] >= 0) want.push_back(static_cast<u64>(h[k]));
  }
  for (const harness::StubCall& k : o.calls) {
    if (k.target == kRelease) {
      got.push_back(k.a[0]);
    } else {
      // The busy test is the one other call a scan may make, so the same check serves both release
      // routines.
      EXPECT_EQ(k.target, kBusy);
    }
  }
  EXPECT_EQ(got, want);
}

// Permits stores to the first word of each slot and leaves out the two words behind it.
harness::Spans handle_writes() {
  harness::Spans w;
  for (u32 k = 0; k < 12; ++k) w.push_back({handle(k / 3, k % 3), 4});
  return w;
}

TEST_F(Handles, ReleasingAllFreesEveryHandleThatIsNotNegative) {
  const harness::Outcome o = harness::checked_run(kReleaseAll, {.init = from_marked(kSp, kGp, [](EeContext&) { handles(kMix); }),
                                                                .writes = handle_writes()});
  expect_released(o, kMix);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0}));
  EXPECT_EQ(o.cycles, 18u + scan_cycles(kMix) + 11u);
}

TEST_F(Handles, ReleasingIfIdleTouchesNothingWhileBusy) {
  // With a busy answer of 1 the routine must return 0 before the scan starts: a single call, no
  // release and the table unchanged.
  harness::script(kBusy, {.v0 = 1, .f0 = 0, .writes = {}});
  const harness::Outcome o = harness::checked_run(kReleaseIfIdle, {.init = from_marked(kSp, kGp, [](EeContext&) { handles(kMix); }),
                                                                   .writes = handle_writes()});
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(call_targets(o), std::vector<u32>{kBusy});
  for (u32 k = 0; k < 12; ++k) EXPECT_EQ(static_cast<i32>(rd32(handle(k / 3, k % 3))), kMix[k]);
  EXPECT_EQ(o.cycles, 12u + 2 + 12);
}

TEST_F(Handles, ReleasingIfIdleAnswersWhetherAnyHandleWasInUse) {
  i32 none[12];
  i32 one[12];
  for (u32 k = 0; k < 12; ++k) none[k] = one[k] = -1;
  // Handle 0 counts as in use, because the scan tests for not negative rather than for nonzero.
  // One such handle is enough to turn the answer from 1 to 0.
  one[10] = 0;
  const struct {
    const char* what;
    const i32 (*h)[12];
    u64 v0;
  } cases[] = {{"none in use", &none, 1}, {"one released", &one, 0}, {"the mix", &kMix, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    harness::script(kBusy, {.v0 = 0, .f0 = 0, .writes = {}});
    const harness::Outcome o = harness::checked_run(kReleaseIfIdle, {.init = from_marked(kSp, kGp, [&k](EeContext&) { handles(*k.h); }),
                                                                     .writes = handle_writes()});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    ASSERT_FALSE(o.calls.empty());
    // The busy test has to come first; a release made before it could not be taken back.
    EXPECT_EQ(o.calls[0].target, kBusy);
    expect_released(o, *k.h);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0}));
    // Each slot of the scan costs one word less here than in 0x3AF380.
    u64 scan = 4 * 8;
    // With no handle in use the scan costs 32 + 12 * 8 = 128, and the whole routine 163.
    for (i32 w : *k.h) scan += w >= 0 ? 11 : 8;
    EXPECT_EQ(o.cycles, 12u + 2 + 8 + scan + 1 + 12);
  }
}

// ---- 0x3AFFE0 ---------------------------------------------------------------------------------------

TEST_F(Handles, JoiningGoesOnInUnit3B0000) {
  // The third flag has a zero low word but is nonzero as 64 bits, so it must take the same branch
  // as 1; a 32-bit test would send it to 0x3B0000.
  for (u64 flag : {u64{0}, u64{1}, u64{0x100000000}}) {
    SCOPED_TRACE(flag);
    const u32 target = flag ? 0x3B000C : 0x3B0000;
    const harness::Outcome o = halting_run::run(0x3AFFE0, {.init = from_marked(kSp, kGp, [flag](EeContext& c) {
                                                             // Slot 3 starts 24 bytes into the table, the offset
                                                             // expected in a3. Its first halfword, -2, is
                                                             // expected sign extended in a2 when the flag is set.
                                                             wr16(kSlots + 8 * 3, 0xFFFE);
                                                             c.gpr[a0].lo = flag;
                                                             c.gpr[a1].lo = 3;
                                                           })},
                                                halting_run::missing_code(target, 0x1000));
    EXPECT_EQ(o.ctx.gpr[t2].lo, 0x8D0000u);
    EXPECT_EQ(o.ctx.gpr[a3].lo, 24u);
    if (flag) {
      EXPECT_EQ(o.ctx.gpr[a2].lo, sx(0xFFFFFFFE)) << "the slot's group";
    }
    EXPECT_EQ(o.cycles, flag ? 7u : 4u);
  }
}

// ---- the unit's entries ---------------------------------------------------------------------------

TEST_F(Handles, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries =
      harness::entries_in<L>({{0x3AF2E0, 0x3AF540}, {0x3AFF08, 0x3B0000}});
  EXPECT_EQ(entries.size() - 1, 14u + 4u);
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         handles(kMix);
                                         groups();
                                         // An entry behind the prologue has not saved anything
                                         // itself, so the frame is filled with 0x1000 for the
                                         // epilogue to reload; that is also the return point the
                                         // test above expects.
                                         for (u32 off = 0; off < 0xA0; off += 8) wr64(kSp + off, 0x1000);
                                         // Entries in the middle of a scan take over registers
                                         // that earlier code would have set. These describe the
                                         // last row, so that a loop entered there has little left
                                         // to do.
                                         const std::pair<u32, u64> regs[] = {
                                             {a0, 2}, {a1, 1}, {v0, 0}, {s0, 0}, {s1, 3}, {s2, handle(3, 0)}, {s3, kHandles},
                                             {s4, sx(0xFFFFFFFF)}, {s5, 12}, {s6, 3}, {s7, handle(3, 0)}, {fp, 0}};
                                         for (const auto& [r, v] : regs) c.gpr[r].lo = v;
                                       }),
                   .writes = handle_writes() + harness::Spans{{kSlots, 0x20}},
                   .frame = 0xA0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(entries, s)));
}

}  // namespace
