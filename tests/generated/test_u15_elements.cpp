// The element records' accessors, the control groups' clear and the flag
// words of unit 0x37C000 (compiled with the harness probes). The records'
// contents are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "generated/units/settings_records.h"
#include "tests/generated/settings_fixture.h"
#include "tests/generated/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
namespace sd = side_records;
namespace sr = settings_records;
using settings_fixture::kGp;
using settings_fixture::marked;
using L = kit::UnitInfo<0x37C000>;

// Runs small routines of one unit against a patterned memory image and checks both what they
// return and what they leave untouched. numbered() lays down the pattern, a case plants its own
// values over it, and run_and_compare() runs the routine, snapshots the result with state(), then
// rebuilds the pattern with the expected edits and compares the two. Register, multiplier and
// cycle checks follow on the returned outcome. The last test only enters the routines at their
// entries and asks that no run fails.
constexpr u32 kBlock = 0x100C00;  // the side block: +0x1E group, +0x22 record
constexpr u32 kFlag = kGp + sd::kElementFlagGp;
constexpr u32 kRecords = 4;

u32 element_record(u32 n) { return sd::kElements + sd::kElementBytes * n; }

// The element records are left out of this list although numbered() fills them; state() still
// compares them, so a stray store there shows up as a difference.
const Spans kWrites = {{sd::kControlGroups, 16}, {sd::kElementBlock, 24}, {kFlag, 4}};

class Elements : public UnitTest<0x37C000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
};

// Every byte of the records, groups and block its own; then `more`.
void numbered() {
  // The step 11 is odd, so the byte pattern repeats only after 256 bytes and a read at a wrong
  // nearby offset gives another value: byte 0 is 1, byte 23 is 254, byte 24 wraps to 9.
  for (u32 i = 0; i < kRecords * sd::kElementBytes; ++i) *ram(sd::kElements + i) = static_cast<u8>(i * 11 + 1);
  for (u32 i = 0; i < 16; ++i) *ram(sd::kControlGroups + i) = static_cast<u8>(0xC0 + i);
  // The block flag row relies on this pattern: bytes 4 to 7 are B4 B5 B6 B7, which read as a
  // little-endian word give 0xB7B6B5B4, negative and so sign-extended in v0.
  for (u32 i = 0; i < 24; ++i) *ram(sd::kElementBlock + i) = static_cast<u8>(0xB0 + i);
  wr32(kFlag, 0x5A5A5A5A);
}

// Copies the bytes out, so a snapshot survives a later numbered(). The regions are joined in a
// fixed order, which makes two snapshots comparable as plain vectors.
std::vector<u8> state() {
  std::vector<u8> s(ram(sd::kElements), ram(sd::kElements) + kRecords * sd::kElementBytes);
  s.insert(s.end(), ram(sd::kControlGroups), ram(sd::kControlGroups) + 16);
  s.insert(s.end(), ram(sd::kElementBlock), ram(sd::kElementBlock) + 24);
  s.insert(s.end(), ram(kFlag), ram(kFlag) + 4);
  return s;
}

// Runs `routine` in the three modes from `init`; passes when the records,
// groups, block and flag are as numbered() leaves them with `edits` applied.
harness::Outcome run_and_compare(u32 routine, std::function<void(EeContext&)> init, std::function<void()> edits) {
  const harness::Outcome o = harness::checked_run(routine, marked(std::move(init), kWrites, {}));
  // Must be taken before numbered() below, which overwrites what the routine left in memory.
  const std::vector<u8> got = state();
  numbered();
  // The edits land on a fresh pattern, so they have to repeat whatever init planted before the run
  // as well as the routine's own stores.
  edits();
  EXPECT_EQ(got, state());
  return o;
}

TEST_F(Elements, AccessorsOfTheSideBlocksRecord) {
  // Record 0 gives a zero product, which alone would not show that the record number is used;
  // record 3 is the last one that numbered() fills.
  for (const u32 n : {0u, 3u}) {
    SCOPED_TRACE(testing::Message() << "record " << n);
    const u32 r = element_record(n);
    const u64 product = u64{sd::kElementBytes} * n;
    const struct {
      const char* what;
      u32 routine;
      u64 a1;
      // pre is planted before the run and again in the expected image; post goes into the expected
      // image only, as the store the routine itself must make.
      std::function<void()> pre, post;
      u64 v0, v1, cycles;
    } cases[] = {
        {"list B count", 0x37D380, 0, [r] { wr32(r + sd::kListBCount, 0x81); }, [] {}, 0x81, r, 8},
        {"element count", 0x37D478, 0, [r] { wr32(r, 0xFFFFFFFFu); }, [] {}, sx(0xFFFFFFFFu), r, 8},
        {"list A count", 0x37D4F8, 0, [r] { wr32(r + sd::kListACount, 16); }, [] {}, 16, r, 8},
        {"list B entry 5", 0x37D3A0, 5, [r] { wr32(r + sd::kListB + 20, 77); }, [] {}, 77, r + 20, 14},
        {"list B entry -5 reads 0", 0x37D3A0, static_cast<u64>(-5), [r] { wr32(r + sd::kListB, 66); }, [] {}, 66, r,
         14},
        {"list B entry 0x200 reads 0x7F", 0x37D3A0, 0x200, [r] { wr32(r + sd::kListB + 4 * 0x7F, 55); }, [] {}, 55,
         r + 4 * 0x7F, 15},
        {"list A entry 15", 0x37D518, 15, [r] { wr32(r + sd::kListA + 60, 44); }, [] {}, 44, r + 60, 13},
        {"list A entry 16", 0x37D518, 16, [] {}, [] {}, 0, 16, 5},
        {"list A entry -1", 0x37D518, static_cast<u64>(-1), [] {}, [] {}, 0, static_cast<u64>(-1), 5},
        {"element 2's steps", 0x37D498, 2, [r] { wr16(r + 8 + 2 * 0x42, 0xFFEE); }, [] {}, 0xFFEE,
         r + 2 * 0x42, 11},
        {"element 122's half +4", 0x37D4C8, 122, [r] { wr16(r + 8 + 122 * 0x42 + 4, 0x8001); }, [] {}, 0x8001,
         r + 122 * 0x42, 11},
        {"mode clear", 0x37D828, 0, [] {}, [] { wr16(sd::kControlGroups + 8, 0); }, 8, sd::kControlGroups + 8, 7},
    };
    for (const auto& k : cases) {
      SCOPED_TRACE(k.what);
      const auto& kk = k;
      const harness::Outcome o = run_and_compare(
          k.routine,
          [&kk, n](EeContext& c) {
            // Comes first because it rewrites the records; planting a case's value earlier would
            // lose it.
            numbered();
            wr16(kBlock + 0x22, static_cast<u16>(n));
            // The mode clear row depends on this 1: its halfword store is expected 8 bytes into
            // the control groups, and v0 comes back as 8.
            wr16(kBlock + 0x1E, 1);
            kk.pre();
            c.gpr[a0].lo = kBlock;
            c.gpr[a1].lo = kk.a1;
          },
          [&kk] {
            kk.pre();
            kk.post();
          });
      EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
      EXPECT_EQ(o.ctx.gpr[v1].lo, k.v1);
      EXPECT_EQ(o.cycles, k.cycles);
      // a1 is unsigned here, so -1 counts as a huge index and is refused like 16. Those rows
      // return 0 with a1 left in v1, and the product checks below are skipped for them.
      const bool refused = k.routine == 0x37D518 && k.a1 >= 16;
      if (k.routine == 0x37D498 || k.routine == 0x37D4C8) {
        // The record's product on the second multiplier, the element's on the first.
        EXPECT_EQ(o.ctx.lo.hi, product);
        // Element 2 gives 2 * 0x42 = 0x84 and element 122 gives 0x1F74, whichever record is
        // chosen.
        EXPECT_EQ(o.ctx.lo.lo, k.a1 * 0x42);
        EXPECT_EQ(o.ctx.gpr[a0].lo, product);
        EXPECT_EQ(o.ctx.gpr[a1].lo, k.a1 * 0x42);
      } else if (k.routine != 0x37D828 && !refused) {
        EXPECT_EQ(o.ctx.lo.lo, product);
        EXPECT_EQ(o.ctx.gpr[a0].lo, product);
      }
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, gp, ra}));
      // Stops at the first bad row, so one broken routine does not bury the log under the rows
      // after it.
      if (HasFailure()) return;
    }
  }
}

TEST_F(Elements, RecordAddressGroupsBlockAndFlags) {
  // A scratch context supplies the mark that v0 should still hold after a routine that does not
  // touch it, so the rows need not spell the number out.
  EeContext marks{};
  harness::mark_registers(marks);
  const u64 kMarkedV0 = marks.gpr[v0].lo;  // v0 where a routine leaves it
  const struct {
    const char* what;
    u32 routine;
    u64 a0;
    // Matters to 0x37D898, which returns the gp flag in mode 7 and 0 in mode 6, one cycle sooner.
    u8 mode;
    std::function<void()> post;
    u64 v0, cycles;
  } cases[] = {
      {"the empty routine", 0x37CFA0, 0, 7, [] {}, kMarkedV0, 2},
      {"record 2's address", 0x37D460, 2, 7, [] {}, element_record(2), 6},
      {"groups cleared", 0x37D630, 0, 7, [] { std::memset(ram(sd::kControlGroups), 0, 16); }, 0, 22},
      {"block reset", 0x37D848, 0, 7,
       [] {
         std::memset(ram(sd::kElementBlock), 0, 24);
         // Has to follow the memset, since offset 0x10 lies inside the 24 bytes just cleared.
         wr32(sd::kElementBlock + 0x10, 0x4B0);
       },
       kMarkedV0, 10},
      {"block flag cleared", 0x37D870, 0, 7, [] { wr32(sd::kElementBlock + 4, 0); }, 0x430000, 3},
      {"block flag read", 0x37D880, 0, 7, [] {}, sx(0xB7B6B5B4u), 3},
      {"gp flag cleared", 0x37D890, 0, 7, [] { wr32(kFlag, 0); }, kMarkedV0, 2},
      {"gp flag in mode 7", 0x37D898, 0, 7, [] {}, 0x5A5A5A5A, 8},
      {"gp flag in mode 6", 0x37D898, 0, 6, [] {}, 0, 7},
      {"gp flag set", 0x37D8B8, 0, 7, [] { wr32(kFlag, 1); }, 1, 3},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto& kk = k;
    const harness::Outcome o = run_and_compare(
        k.routine,
        [&kk](EeContext& c) {
          numbered();
          *ram(sr::kModeByte) = kk.mode;
          c.gpr[a0].lo = kk.a0;
        },
        kk.post);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.cycles, k.cycles);
    if (k.routine == 0x37D460) {
      EXPECT_EQ(o.ctx.gpr[a0].lo, u64{sd::kElementBytes} * 2);
      EXPECT_EQ(o.ctx.gpr[v1].lo, sd::kElementBytes);
    }
    if (k.routine == 0x37D848) {
      EXPECT_EQ(o.ctx.gpr[a0].lo, 0x4B0u);
      EXPECT_EQ(o.ctx.gpr[v1].lo, sd::kElementBlock);
    }
    if (k.routine == 0x37D898) {
      EXPECT_EQ(o.ctx.gpr[a0].lo, 7u);
      EXPECT_EQ(o.ctx.gpr[v1].lo, k.mode);
    }
    // The leftovers fit two groups of 8 bytes: a0 ends at 2 and v1 just past the 16 bytes.
    if (k.routine == 0x37D630) {
      EXPECT_EQ(o.ctx.gpr[a0].lo, 2u);
      EXPECT_EQ(o.ctx.gpr[v1].lo, sd::kControlGroups + 16);
    }
    // Unlike the accessors' list, this one omits a1, so these routines must leave it alone.
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, sp, gp, ra}));
  }
}

TEST_F(Elements, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{0x37CFA0, 0x37CFA8}, {0x37D380, 0x37D3E0},
                                                        {0x37D460, 0x37D558}, {0x37D630, 0x37D668},
                                                        {0x37D828, 0x37D8C8}});
  // The list is one item longer than the count, so 19 items stand for 18 entries. Changing the
  // ranges above means changing this number too.
  EXPECT_EQ(mine.size() - 1, 18u);
  harness::Setup s = marked(
      [](EeContext& c) {
        numbered();
        c.gpr[a0].lo = kBlock;
        c.gpr[a1].lo = 1;
        // An entry in the middle of a routine skips the code that would set its registers, so v1
        // is given an address inside the writable groups beforehand.
        c.gpr[v1].lo = sd::kControlGroups;
      },
      kWrites, {});
  // Caps each run, so an entry that lands in a loop with odd register values still ends.
  s.max_dispatches = 100;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
