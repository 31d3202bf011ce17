// The element records' accessors, the control groups' clear and the flag
// words of unit 0x37C000 (compiled with the harness probes). The records'
// contents are fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "generated/units/common/settings_records.h"
#include "tests/generated/common/settings_fixture.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
namespace sd = step_records;
namespace sr = settings_records;
using settings_fixture::kGp;
using settings_fixture::marked;
using L = kit::UnitInfo<0x37C000>;

constexpr u32 kBlock = 0x100C00;  // the side block: +0x1E group, +0x22 record
// The flag word is addressed from the global pointer, so kFlag is kGp plus the word's offset and
// must follow kGp if that moves.
constexpr u32 kFlag = kGp + sd::kElementFlagGp;
// Record numbers 0 to 3. The fill ignores a record number of 4, and the clear counts up to this
// bound.
constexpr u32 kRecords = 4;

// The sum is unsigned 32-bit and may wrap: element_record(0xFFFFFFFF) is kElements -
// kElementBytes, the place of record -1. Several tests rely on that wrap.
u32 element_record(u32 n) { return sd::kElements + sd::kElementBytes * n; }

// The records too: the comparison of the whole state catches a stray store.
const Spans kWrites = {{sd::kElements, kRecords * sd::kElementBytes},
                       {sd::kControlGroups, 16},
                       {sd::kElementBlock, 24},
                       {kFlag, 4}};

// Fixture shared by the tests here. The base class sets up first, and the harness's run state is
// reset after it, before each test.
class Elements : public UnitTest<0x37C000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
};

// Every byte of the records, groups and block its own; then `more`.
void numbered() {
  // 11 is odd, so i * 11 + 1 takes 256 different values before it repeats, and a copy from a
  // nearby wrong offset shows up. Tests also use particular bytes: offset 279 gives 3070, whose
  // low byte is 0xFE.
  for (u32 i = 0; i < kRecords * sd::kElementBytes; ++i) *ram(sd::kElements + i) = static_cast<u8>(i * 11 + 1);
  for (u32 i = 0; i < 16; ++i) *ram(sd::kControlGroups + i) = static_cast<u8>(0xC0 + i);
  // The block's bytes +4 to +7 become B4 B5 B6 B7, which read as the little-endian word
  // 0xB7B6B5B4. The "block flag read" case expects exactly that word, so a change of pattern must
  // be carried there.
  for (u32 i = 0; i < 24; ++i) *ram(sd::kElementBlock + i) = static_cast<u8>(0xB0 + i);
  wr32(kFlag, 0x5A5A5A5A);
}

// Joins the four areas in the order of kWrites, so the index of a mismatch tells the area: the
// records first, then 16 bytes of groups, 24 of the block and 4 of the flag.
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
  // The routine's result must be copied out before numbered() runs, because the expected image is
  // built in the same memory. After this function returns, ram holds the expected image and not
  // what the routine left.
  const harness::Outcome o = harness::checked_run(routine, marked(std::move(init), kWrites, {}));
  const std::vector<u8> got = state();
  numbered();
  // The edits start from the bare numbered state, so they must repeat whatever `init` planted on
  // top of it as well as what the routine changes.
  edits();
  EXPECT_EQ(got, state());
  return o;
}

// Runs each accessor through the side block's record number for three records. The counts are
// plain loads, list B clamps its position to 0..0x7F, and list A returns 0 for a position outside
// 0..15. Values are planted by `pre`, so a read from a wrong record or slot gives a numbered value
// instead.
TEST_F(Elements, AccessorsOfTheSideBlocksRecord) {
  // Record -1: the signed half +0x22 puts it just below record 0.
  for (const i32 n : {0, 3, -1}) {
    SCOPED_TRACE(testing::Message() << "record " << n);
    // For n = -1 the cast gives 0xFFFFFFFF and the address wraps to one record length below record
    // 0.
    const u32 r = element_record(static_cast<u32>(n));
    // The routines leave a 32-bit product sign-extended to 64 bits. For record -1 that is minus
    // kElementBytes as a 64-bit value, which a plain u32 would not match.
    const u64 product = sx(sd::kElementBytes * static_cast<u32>(n));
    // `pre` plants what the accessor reads and is run for both the start and the expected state;
    // `post` is what the routine itself changes. For list entries v1 is expected to be the record
    // plus 4 times the clamped position: entry 0x200 gives r + 4 * 0x7F.
    const struct {
      const char* what;
      u32 routine;
      u64 a1;
      std::function<void()> pre, post;
      u64 v0, v1, cycles;
    } cases[] = {
        {"list B count", 0x37D380, 0, [r] { wr32(r + sd::kListBCount, 0x81); }, [] {}, 0x81, r, 8},
        {"element count", 0x37D478, 0, [r] { wr32(r, 0xFFFFFFFFu); }, [] {}, sx(0xFFFFFFFFu), r, 8},
        {"list A count", 0x37D4F8, 0, [r] { wr32(r + sd::kListACount, 16); }, [] {}, 16, r, 8},
        {"list B entry 5", 0x37D3A0, 5, [r] { wr32(r + sd::kListB + 20, 77); }, [] {}, 77, r + 20, 14},
        {"list B entry -5 reads 0", 0x37D3A0, static_cast<u64>(-5), [r] { wr32(r + sd::kListB, 66); }, [] {}, 66, r,
         14},
        {"list B entry 0x80 reads 0x7F", 0x37D3A0, 0x80, [r] { wr32(r + sd::kListB + 4 * 0x7F, 56); }, [] {}, 56,
         r + 4 * 0x7F, 15},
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
            numbered();
            // Stored as a halfword, -1 becomes 0xFFFF; the routine has to read it back signed to
            // reach record -1.
            wr16(kBlock + 0x22, static_cast<u16>(n));
            // Group 1 lies 8 bytes into the control groups. The "mode clear" case expects that
            // offset, 8, in v0 and the group's address in v1.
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
      // The comparison is unsigned, so it takes in both 16 and -1, which is 2^64 - 1 here. Those
      // two cases return before a record address is formed, and the product checks below do not
      // apply to them.
      const bool refused = k.routine == 0x37D518 && k.a1 >= 16;
      if (k.routine == 0x37D498 || k.routine == 0x37D4C8) {
        // The record's product on the second multiplier, the element's on the first.
        EXPECT_EQ(o.ctx.lo.hi, product);
        // An element is 0x42 bytes, or 33 halves: element 2 starts 132 bytes past the record's +8,
        // and element 122 starts 8052 bytes past it.
        EXPECT_EQ(o.ctx.lo.lo, k.a1 * 0x42);
        EXPECT_EQ(o.ctx.gpr[a0].lo, product);
        EXPECT_EQ(o.ctx.gpr[a1].lo, k.a1 * 0x42);
      } else if (k.routine != 0x37D828 && !refused) {
        EXPECT_EQ(o.ctx.lo.lo, product);
        EXPECT_EQ(o.ctx.gpr[a0].lo, product);
      }
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, gp, ra}));
      // Leaves at the first failing case, since the same fault would otherwise be reported again
      // for the remaining cases and records.
      if (HasFailure()) return;
    }
  }
}

// Covers the routines that take no side block: a record's address, the clears of the groups, block
// and flag, and the flag read that depends on the mode byte. Each is checked for its memory,
// result register and cycle count.
TEST_F(Elements, RecordAddressGroupsBlockAndFlags) {
  const u64 kMarkedV0 = harness::register_mark(v0);  // v0 where a routine leaves it
  const struct {
    const char* what;
    u32 routine;
    u64 a0;
    u8 mode;
    std::function<void()> post;
    u64 v0, cycles;
  } cases[] = {
      {"the empty routine", 0x37CFA0, 0, 7, [] {}, kMarkedV0, 2},
      {"record 2's address", 0x37D460, 2, 7, [] {}, element_record(2), 6},
      {"groups cleared", 0x37D630, 0, 7, [] { std::memset(ram(sd::kControlGroups), 0, 16); }, 0, 22},
      {"block reset", 0x37D848, 0, 7,
       [] {
         // The expected block is zero but for the word at +0x10, so the 0x4B0 has to be written
         // after the memset.
         std::memset(ram(sd::kElementBlock), 0, 24);
         wr32(sd::kElementBlock + 0x10, 0x4B0);
       },
       kMarkedV0, 10},
      {"block flag cleared", 0x37D870, 0, 7, [] { wr32(sd::kElementBlock + 4, 0); }, 0x430000, 3},
      {"block flag read", 0x37D880, 0, 7, [] {}, sx(0xB7B6B5B4u), 3},
      {"gp flag cleared", 0x37D890, 0, 7, [] { wr32(kFlag, 0); }, kMarkedV0, 2},
      {"gp flag in mode 7", 0x37D898, 0, 7, [] {}, 0x5A5A5A5A, 8},
      {"gp flag in mode 6", 0x37D898, 0, 6, [] {}, 0, 7},
      {"gp flag in mode 0x87", 0x37D898, 0, 0x87, [] {}, 0, 7},
      {"gp flag set", 0x37D8B8, 0, 7, [] { wr32(kFlag, 1); }, 1, 3},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto& kk = k;
    const harness::Outcome o = run_and_compare(
        k.routine,
        [&kk](EeContext& c) {
          // The mode byte is set after numbered(), in the starting state alone; it lies outside
          // what state() compares, so the edits need not repeat it.
          numbered();
          *ram(sr::kModeByte) = kk.mode;
          c.gpr[a0].lo = kk.a0;
        },
        kk.post);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.cycles, k.cycles);
    if (k.routine == 0x37D460) {
      // The multiplication leaves its product in a0 and the record size in v1, here for record 2.
      EXPECT_EQ(o.ctx.gpr[a0].lo, u64{sd::kElementBytes} * 2);
      EXPECT_EQ(o.ctx.gpr[v1].lo, sd::kElementBytes);
    }
    if (k.routine == 0x37D848) {
      EXPECT_EQ(o.ctx.gpr[a0].lo, 0x4B0u);
      EXPECT_EQ(o.ctx.gpr[v1].lo, sd::kElementBlock);
    }
    // The whole byte is compared with 7, not its low bits: 0x87 is read unsigned, stays 0x87 in v1
    // and yields 0, as mode 6 does. In mode 7 the flag word itself comes back.
    if (k.routine == 0x37D898) {
      EXPECT_EQ(o.ctx.gpr[a0].lo, 7u);
      EXPECT_EQ(o.ctx.gpr[v1].lo, k.mode);
    }
    // The clear counts two groups of 8 bytes, so it ends with 2 in a0 and the pointer just past
    // the sixteenth byte in v1.
    if (k.routine == 0x37D630) {
      EXPECT_EQ(o.ctx.gpr[a0].lo, 2u);
      EXPECT_EQ(o.ctx.gpr[v1].lo, sd::kControlGroups + 16);
    }
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, sp, gp, ra}));
  }
}

// ---- the records' clear --------------------------------------------------------------------

TEST_F(Elements, ClearingTheFourRecordsKeepsTheirTwoUnusedBytes) {
  // Memory is filled with 0xA5 from 16 bytes before the records to 16 bytes after them, so a
  // cleared byte and an untouched one can be told apart at both edges.
  const harness::Outcome o = harness::checked_run(
      0x37CFA8, marked([](EeContext&) { std::memset(ram(sd::kElements - 16), 0xA5, kRecords * sd::kElementBytes + 32); },
                       {{sd::kElements, kRecords * sd::kElementBytes}},
                       {{ram(sd::kElements - 16), kRecords * sd::kElementBytes + 32}}));
  for (u32 n = 0; n < kRecords; ++n)
    for (u32 off = 0; off < sd::kElementBytes; ++off) {
      // The groups start at 8 + 123 * 0x42 = 0x1FBE and end at 0x1FBE + 986 * 8 = 0x3E8E. The two
      // bytes from there belong to no element or group and keep their 0xA5.
      const bool kept = off == 0x3E8E || off == 0x3E8F;
      // ASSERT stops at the first wrong byte; the loops visit whole records, and EXPECT could
      // print thousands of lines.
      ASSERT_EQ(*ram(element_record(n) + off), kept ? 0xA5u : 0u) << "record " << n << " +0x" << std::hex << off;
    }
  EXPECT_EQ(*ram(sd::kElements - 1), 0xA5u);
  EXPECT_EQ(*ram(element_record(kRecords)), 0xA5u);
  // Per record: its head 10, list A 16 x 5, the turn 5, list B 128 x 5, the
  // turn 5, 123 elements of 141, the turn 5, 986 groups of 8, the test 4.
  constexpr u64 kRecord = 10 + 16 * 5 + 5 + 128 * 5 + 5 + 123 * 141 + 5 + 986 * 8 + 4;
  // One record takes 25980 cycles by the sum above, so four take 103920, and the routine's entry
  // and return bring the total to 103926.
  EXPECT_EQ(o.cycles, 4 + kRecords * kRecord + 2);
  // The loop ends with the record count in v1 and the pointer past record 3 in a1.
  EXPECT_EQ(o.ctx.gpr[v1].lo, 4u);
  EXPECT_EQ(o.ctx.gpr[a1].lo, element_record(kRecords));
}

// ---- filling a record from a halfword stream ------------------------------------------------

constexpr u32 kStream = 0x180000;

// A stream of n1 elements and n2 groups; element e's half +8 set where
// `in_a`(e), half +6 where `in_b`(e); every other half its own value.
std::vector<u16> make_stream(u32 n1, u32 n2, std::function<bool(u32)> in_a, std::function<bool(u32)> in_b) {
  // The stream opens with two halves, the element count and the group count, so the first element
  // half is st[2].
  std::vector<u16> st = {static_cast<u16>(n1), static_cast<u16>(n2)};
  for (u32 e = 0; e < n1; ++e)
    for (u32 h = 0; h < 33; ++h) {
      // With up to 130 elements these values run from 0x3000 to 0x40C1. They are never zero, which
      // matters because a nonzero half is what puts an element on a list, and they do not meet the
      // groups' values from 0x7000.
      u16 v = static_cast<u16>(0x3000 + e * 33 + h);
      // h counts halves, so h == 3 is byte offset +6, the test for list B, and h == 4 is +8, the
      // test for list A. A zero there keeps the element off that list.
      if (h == 3) v = in_b(e) ? v : 0;
      if (h == 4) v = in_a(e) ? v : 0;
      st.push_back(v);
    }
  // The cast wraps for very long streams: with 0x8001 groups the values repeat after 0x4000
  // groups. With 986 groups the last value is 0x7F67.
  for (u32 g = 0; g < n2; ++g)
    for (u32 h = 0; h < 4; ++h) st.push_back(static_cast<u16>(0x7000 + 4 * g + h));
  return st;
}

// The record as the fill leaves it from the numbered state.
void filled(u32 record, const std::vector<u16>& st) {
  // Both counts come from u16 values and so widen without a sign: 0x8001 means 32769 groups.
  const u32 r = element_record(record), n1 = st[0], n2 = st[1];
  wr32(r, n1);
  wr32(r + 4, n2);
  // The element count is not held to 123. With 130 elements the copy ends at 8 + 130 * 0x42 =
  // 0x218C, beyond the groups' start at 0x1FBE.
  for (u32 e = 0; e < n1; ++e)
    for (u32 h = 0; h < 33; ++h) wr16(r + 8 + 0x42 * e + 2 * h, st[2 + 33 * e + h]);
  // The order of the steps here matters when counts are large. Groups follow the elements and can
  // run over the lists, so the lists and their counts have to be written afterwards to stand.
  for (u32 g = 0; g < n2; ++g)
    for (u32 h = 0; h < 4; ++h) wr16(r + 0x1FBE + 8 * g + 2 * h, st[2 + 33 * n1 + 4 * g + h]);
  u32 na = 0, nb = 0;
  // The lists hold element numbers in rising order and the scan stops when the list is full. With
  // 20 elements and element 2 not marked, list A takes 0, 1 and 3 to 16, which makes 16, and
  // element 17 is dropped. Slots past the count keep their old contents.
  for (u32 e = 0; e < n1 && na < 16; ++e)
    if (st[2 + 33 * e + 4]) wr32(r + sd::kListA + 4 * na++, e);
  for (u32 e = 0; e < n1 && nb < 128; ++e)
    if (st[2 + 33 * e + 3]) wr32(r + sd::kListB + 4 * nb++, e);
  wr32(r + sd::kListACount, na);
  wr32(r + sd::kListBCount, nb);
}

// Fills a record from streams that leave the lists empty, partly filled or full, and compares the
// memory with the image that filled() builds from the same stream.
TEST_F(Elements, FillingARecordFromAStream) {
  const struct {
    const char* what;
    u32 record;
    std::vector<u16> stream;
    u32 list_a, list_b;
  } cases[] = {
      {"the 17th element for list A left out", 2, make_stream(20, 5, [](u32 e) { return e != 2; },
                                                              [](u32 e) { return e % 7 == 1; }), 16, 3},
      {"no elements: empty lists, the groups copied", 0, make_stream(0, 3, [](u32) { return true; },
                                                                     [](u32) { return true; }), 0, 0},
      {"the 129th element for list B left out", 3, make_stream(123, 986, [](u32 e) { return e == 122; },
                                                               [](u32 e) { return e != 0; }), 1, 122},
      // Record 0's element 4 holds 0xFE in the top byte of its half +6.
      {"four elements, the half past them with its top bit set", 0,
       make_stream(4, 1, [](u32 e) { return e == 1; }, [](u32 e) { return e % 2 == 0; }), 1, 2},
      {"130 elements run past the record, list B full", 1, make_stream(130, 0, [](u32) { return false; },
                                                                       [](u32) { return true; }), 0, 128},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Two header halves, 33 per element and 4 per group: 20 elements and 5 groups make 682 halves,
    // or 1364 bytes. The routine's stream pointer must end exactly that far on.
    const u32 bytes = static_cast<u32>(k.stream.size() * 2);
    const harness::Outcome o = harness::checked_run(
        0x37D0F8, marked(
                      [&k, bytes](EeContext& c) {
                        numbered();
                        std::memcpy(ram(kStream), k.stream.data(), bytes);
                        c.gpr[a0].lo = kStream;
                        c.gpr[a1].lo = k.record;
                      },
                      {{sd::kElements, kRecords * sd::kElementBytes + 0x2000}}, {}));
    // Taken before numbered() and filled() rebuild the records in place. The copy reaches 0x2000
    // bytes beyond record 3 to take in fills that run on past it.
    const std::vector<u8> got(ram(sd::kElements), ram(sd::kElements) + kRecords * sd::kElementBytes + 0x2000);
    numbered();
    filled(k.record, k.stream);
    EXPECT_EQ(got, std::vector<u8>(ram(sd::kElements), ram(sd::kElements) + kRecords * sd::kElementBytes + 0x2000));
    // Memory now holds the image made by filled(), so these two checks tie its list counts to the
    // table's figures; the comparison above ties them to the routine.
    EXPECT_EQ(rd32(element_record(k.record) + sd::kListACount), k.list_a);
    EXPECT_EQ(rd32(element_record(k.record) + sd::kListBCount), k.list_b);
    EXPECT_EQ(o.ctx.gpr[a0].lo, kStream + bytes);  // past the last half read
    EXPECT_EQ(o.ctx.gpr[a1].lo, element_record(k.record));
    // List B's scan ending on the element count leaves v0 the half +6 of the
    // element past the last, read unsigned in the scan's last delay slot.
    if (k.stream[0] > 0 && k.list_b < 128) {
      // If the count ends list B's scan, the half read belongs to the slot after the last element,
      // which the stream did not write, so its numbered value is expected.
      EXPECT_EQ(o.ctx.gpr[v0].lo, rd16(element_record(k.record) + 8 + 0x42 * k.stream[0] + 6));
    }
    // Element 4's half +6 in record 0 is 0xFEF3 from the numbering. Only a value with its top bit
    // set can tell an unsigned read from a signed one, so this guards the fixture against a change
    // of pattern.
    if (k.record == 0 && k.stream[0] == 4) {
      EXPECT_GE(o.ctx.gpr[v0].lo, 0x8000u);  // the fixture's point
    }
  }
}

// The record number is tested first: 4 and above return with memory unchanged. With a valid record
// and a null stream, the element count alone is cleared, while the group count, lists and data
// stay as they were.
TEST_F(Elements, FillIgnoresALargeRecordNumberOrANullStream) {
  const struct {
    const char* what;
    u64 stream, record, cycles;
    bool cleared;  // record 1's element count
  } cases[] = {
      {"record 4", kStream, 4, 6, false},
      {"record 0x7FFFFFFF", kStream, 0x7FFFFFFF, 6, false},
      {"a null stream clears the count", 0, 1, 12, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o =
        run_and_compare(0x37D0F8,
                        [&k](EeContext& c) {
                          numbered();
                          c.gpr[a0].lo = k.stream;
                          c.gpr[a1].lo = k.record;
                        },
                        [&k] {
                          // One word changes, at the record's +0; the group count at +4 keeps its
                          // numbered value.
                          if (k.cleared) wr32(element_record(1), 0);
                        });
    EXPECT_EQ(o.ctx.gpr[a0].lo, k.stream);
    EXPECT_EQ(o.cycles, k.cycles);
  }
  // An empty stream: the counts, both scans' empty tests.
  wr32(kStream, 0);
  const harness::Outcome o = harness::checked_run(0x37D0F8, marked(
                                                                [](EeContext& c) {
                                                                  c.gpr[a0].lo = kStream;
                                                                  c.gpr[a1].lo = 0;
                                                                },
                                                                {{sd::kElements, sd::kElementBytes}}, {}));
  // The parts add up to 41 cycles. This run checks the timing of the path through both empty
  // scans.
  EXPECT_EQ(o.cycles, 4u + 6u + 11u + 4u + 6u + 8u + 2u);
}

// A record number of -1 is below 4 and fills the record before record 0; a
// group count of 0x8001 is read unsigned and fills that many groups, past
// the four records.
TEST_F(Elements, FillTakesRecordMinusOneAndATopBitGroupCount) {
  // Record -1 passes the upper limit because the number is compared as signed. It is given as a
  // full 64-bit -1, as a sign-extended register would hold it.
  const struct {
    const char* what;
    u64 record;
    std::vector<u16> stream;
  } cases[] = {
      {"record -1", ~u64{0}, make_stream(3, 2, [](u32 e) { return e == 1; }, [](u32 e) { return e != 1; })},
      {"0x8001 groups", 0, make_stream(2, 0x8001, [](u32) { return true; }, [](u32 e) { return e == 0; })},
  };
  // The window starts at record -1 and reaches past the last of 0x8001 groups in record 0: one
  // record, then 0x1FBE + 0x40008 bytes, with one group's length to spare.
  const u32 from = element_record(0xFFFFFFFFu), bytes = sd::kElementBytes + 0x1FBE + 8 * 0x8001 + 8;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const u32 n = static_cast<u32>(k.stream.size() * 2);
    harness::Setup s = marked(
        [&k, n](EeContext& c) {
          numbered();
          std::memcpy(ram(kStream), k.stream.data(), n);
          c.gpr[a0].lo = kStream;
          c.gpr[a1].lo = k.record;
        },
        {{from, bytes}}, {});
    const harness::Outcome o = harness::checked_run(0x37D0F8, s);
    const std::vector<u8> got(ram(from), ram(from) + bytes);
    numbered();
    filled(static_cast<u32>(k.record), k.stream);
    EXPECT_EQ(got, std::vector<u8>(ram(from), ram(from) + bytes));
    EXPECT_EQ(o.ctx.gpr[a0].lo, kStream + n);
    // A 32-bit address is kept sign-extended in its 64-bit register, so the expected value is
    // extended in the same way.
    EXPECT_EQ(o.ctx.gpr[a1].lo, sx(element_record(static_cast<u32>(k.record))));
  }
}

// ---- expanding, building step list 0, the control mode and the loaders -------------------------

constexpr u32 kDest = 0x100D00;
constexpr u32 kStepRecord = 1;  // the block's +0x1E: step-list record and control group
u32 step_record(u32 n) { return sd::kStepLists + sd::kStepListBytes * n; }
// Adds what the loaders can touch beyond the elements' areas: the 64-byte destination of an
// expansion, the block's outcome word at +0x420 and the four step-list records.
const Spans kLoadWrites = kWrites + Spans{{kDest, 64}, {kBlock + 0x420, 4},
                                          {sd::kStepLists, 4 * sd::kStepListBytes}};

// The element's halves +0x0A-+0x10, two with the top bit set (which two
// the test picks): the block at 0x431848 takes them as unsigned words.
constexpr u16 kHalfSets[2][4] = {{0x80A0, 0x00A1, 0xF0A2, 0x00A3}, {0x00A0, 0x80A1, 0x00A2, 0xF0A3}};
// Shared by place_element() and built(), which read it when called. It must keep one value from
// the start of a run until its expected state is built, and a test that changes it has to put it
// back.
const u16* kElementHalves = kHalfSets[0];

// Element record 1 with element 4 of `groups` groups from group 5, and the
// block pointing at it; the step-list records cleared.
void place_element(u16 groups) {
  const u32 r = element_record(1), e = r + 8 + 0x42 * 4;
  // An element count of 10 lets the loaders accept elements 0 to 9, so 10 is the first number
  // refused.
  wr32(r, 10);  // N1
  wr16(e + 0, groups);
  wr16(e + 2, 5);
  for (u32 i = 0; i < 4; ++i) wr16(e + 0x0A + 2 * i, kElementHalves[i]);
  // Sixteen halves from +0x22 end at +0x42, the element's end. Their top bit is set, so the
  // expansion must give 0xF000 and not 0xFFFFF000.
  for (u32 i = 0; i < 16; ++i) wr16(e + 0x22 + 2 * i, 0xF000 + i);
  // Eight groups are planted whatever `groups` says, so a build that reads one too many copies a
  // recognisable value. Group 5 holds 0x100 to 0x103 and group 6 holds 0x200 to 0x203.
  for (u32 g = 0; g < 8; ++g)
    for (u32 h = 0; h < 4; ++h) wr16(r + 0x1FBE + 8 * (5 + g) + 2 * h, 0x100 * (g + 1) + h);
  // Clears all four step-list records, so a caller must plant its own step-list fields after this
  // function and not before.
  std::memset(ram(sd::kStepLists), 0, 4 * sd::kStepListBytes);
  wr16(kBlock + 0x22, 1);
  wr16(kBlock + 0x1E, kStepRecord);
  wr32(kBlock + 0x420, 0);
}

// What building step list 0 from that element leaves.
void built(u16 groups) {
  const u32 sl = step_record(kStepRecord);
  // Each group is split over two arrays: halves 0 and 1 go to 4-byte entries from +0xA38, half 2
  // to 2-byte entries from +0x26, and half 3 is not copied. For k = 1, group 6 puts 0x200 at
  // +0xA3C, 0x201 at +0xA3E and 0x202 at +0x28.
  for (u32 k = 0; k < groups; ++k) {
    wr16(sl + 0xA38 + 4 * k, 0x100 * (k + 1) + 0);
    wr16(sl + 0xA38 + 4 * k + 2, 0x100 * (k + 1) + 1);
    wr16(sl + 0x26 + 2 * k, 0x100 * (k + 1) + 2);
  }
  wr32(sl + 0xA28, 0);
  wr32(sl + 0xA2C, groups);
  // The four halves land as zero-extended words at the block's +8 to +0x14, so 0x80A0 is stored as
  // 0x000080A0.
  for (u32 i = 0; i < 4; ++i) wr32(sd::kElementBlock + 8 + 4 * i, kElementHalves[i]);
}

std::vector<u8> load_state() {
  std::vector<u8> s = state();
  s.insert(s.end(), ram(sd::kStepLists), ram(sd::kStepLists) + 4 * sd::kStepListBytes);
  s.insert(s.end(), ram(kDest), ram(kDest) + 64);
  s.insert(s.end(), ram(kBlock + 0x420), ram(kBlock + 0x420) + 4);
  return s;
}

// As run_and_compare, over the step-list records, the destination and the
// block's outcome too; `init` runs on the numbered state.
harness::Outcome run_load(u32 routine, std::function<void(EeContext&)> init, std::function<void()> edits) {
  // `init` is captured by value, so the closure handed to the harness has its own copy. The
  // destination is cleared before `init` runs, so that `init` may still write to it.
  const auto fresh = [init](EeContext& c) {
    numbered();
    std::memset(ram(kDest), 0, 64);
    init(c);
  };
  const harness::Outcome o = harness::checked_run(routine, marked(fresh, kLoadWrites, {}));
  const std::vector<u8> got = load_state();
  numbered();
  std::memset(ram(kDest), 0, 64);
  // The steps match those in `fresh`, with `edits` in the place of `init`; callers therefore begin
  // their edits with the same preparation and then add the routine's effects.
  edits();
  EXPECT_EQ(got, load_state());
  return o;
}

TEST_F(Elements, ExpandingAnElementOfListB) {
  for (const u64 position : {u64{3}, u64{0x200}}) {
    SCOPED_TRACE(testing::Message() << "position " << position);
    // Mirrors the clamp of the list B accessor: position 0x200 reads entry 0x7F, and the element
    // number 4 is planted there.
    const u32 at = position > 0x7F ? 0x7F : static_cast<u32>(position);
    auto pre = [at] {
      place_element(3);
      wr32(element_record(1) + sd::kListB + 4 * at, 4);
    };
    const harness::Outcome o = run_load(
        0x37D3E0,
        [&pre, position](EeContext& c) {
          pre();
          c.gpr[a0].lo = kBlock;
          c.gpr[a1].lo = position;
          c.gpr[a2].lo = kDest;
        },
        [&pre] {
          pre();
          // Sixteen halves become sixteen words, which fills the 64-byte destination exactly.
          for (u32 i = 0; i < 16; ++i) wr32(kDest + 4 * i, 0xF000 + i);
        });
    EXPECT_EQ(o.ctx.lo.lo, 4u * 0x42);
    // The middle term is the list B accessor's own cost, 14 cycles or 15 when it clamps. Position
    // 3 takes 14 + 14 + 4 + 128 + 6 = 166 cycles, and position 0x200 takes 167.
    EXPECT_EQ(o.cycles, 14u + (position > 0x7F ? 15u : 14u) + 4u + 16u * 8u + 6u);
  }
}

TEST_F(Elements, BuildingStepListZeroFromAnElement) {
  for (const u16 groups : {u16{3}, u16{0}, u16{2}}) {
    SCOPED_TRACE(testing::Message() << groups << " groups");
    // Two groups use the other set of halves, so over the three runs each of the four halves has
    // its top bit set at least once.
    kElementHalves = kHalfSets[groups == 2 ? 1 : 0];
    const harness::Outcome o = run_load(
        0x37D558,
        [groups](EeContext& c) {
          place_element(groups);
          c.gpr[a0].lo = kBlock;
          c.gpr[a1].lo = 4;
        },
        [groups] {
          place_element(groups);
          built(groups);
        });
    // LO holds the step-list record's product.
    EXPECT_EQ(o.ctx.lo.lo, u64{sd::kStepListBytes} * kStepRecord);
    // 14 cycles per group on a base of 40: 82 for three groups, 68 for two and 40 for none.
    EXPECT_EQ(o.cycles, 36u + 14u * groups + 4u);
  }
  // Later tests expect the first set. EXPECT failures do not leave the function, so this line is
  // still reached after one.
  kElementHalves = kHalfSets[0];
}

// Record -1 by a signed half +0x22, for the expansion and the build; a first
// group and a group count with the top bit set, read unsigned. The build is
// checked against a copy made here in the routine's order (the two step
// lists' stores overlap for a count of 0x8000).
TEST_F(Elements, ExpansionAndBuildOfRecordMinusOneAndTopBitGroups) {
  const u32 rm1 = element_record(0xFFFFFFFFu);
  {
    const u32 e = rm1 + 8 + 0x42 * 6;
    const harness::Outcome o = harness::checked_run(
        0x37D3E0, marked(
                      [rm1, e](EeContext& c) {
                        std::memset(ram(kDest), 0, 64);
                        wr16(kBlock + 0x22, 0xFFFF);
                        // Entry 2 of record -1's list B names element 6, the element whose halves
                        // are planted next.
                        wr32(rm1 + sd::kListB + 4 * 2, 6);
                        for (u32 i = 0; i < 16; ++i) wr16(e + 0x22 + 2 * i, static_cast<u16>(0xE100 + i));
                        c.gpr[a0].lo = kBlock;
                        c.gpr[a1].lo = 2;
                        c.gpr[a2].lo = kDest;
                      },
                      {{kDest, 64}}, {}));
    for (u32 i = 0; i < 16; ++i) EXPECT_EQ(rd32(kDest + 4 * i), 0xE100u + i) << i;
    EXPECT_EQ(o.ctx.lo.lo, 6u * 0x42);
  }
  const struct {
    const char* what;
    u32 record;  // as +0x22
    u16 first, count;
  } cases[] = {
      {"record -1", 0xFFFFu, 5, 2},
      {"first group 0x8001", 1, 0x8001, 2},
      {"0x8000 groups", 1, 0, 0x8000},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const u32 r = element_record(k.record == 0xFFFF ? 0xFFFFFFFFu : k.record), e = r + 8 + 0x42 * 4;
    // The span runs from the step-list record to 8 bytes past its last 4-byte entry; for 0x8000
    // groups it is 0x20A40 bytes.
    const u32 t6 = step_record(kStepRecord), span = 0xA38 + 4 * u32{k.count} + 8;
    // The step-list record and the element block may lie in either order, so the window runs from
    // the lower start to the higher end and takes in both.
    const u32 from = std::min(t6, sd::kElementBlock), bytes = std::max(t6 + span, sd::kElementBlock + 0x18) - from;
    const auto init = [&k, r, e, from, bytes] {
      // The window is cleared first, so that input planted inside it by the lines below is kept.
      std::memset(ram(from), 0, bytes);
      wr16(kBlock + 0x22, static_cast<u16>(k.record));
      wr16(kBlock + 0x1E, kStepRecord);
      wr16(e + 0, k.count);
      wr16(e + 2, k.first);
      for (u32 i = 0; i < 4; ++i) wr16(e + 0x0A + 2 * i, static_cast<u16>(0x90A0 + i));
      const u32 g = r + 0x1FBE + 8 * u32{k.first};
      // Every byte of the source groups gets a pattern. The first group is widened without a sign,
      // so 0x8001 lies 0x40008 bytes above group 0.
      for (u32 i = 0; i < 8 * u32{k.count}; ++i) *ram(g + i) = static_cast<u8>(i * 7 + 3);
    };
    const harness::Outcome o = harness::checked_run(0x37D558, marked(
                                                                  [&init](EeContext& c) {
                                                                    init();
                                                                    c.gpr[a0].lo = kBlock;
                                                                    c.gpr[a1].lo = 4;
                                                                  },
                                                                  {{from, bytes}}, {}));
    const std::vector<u8> got(ram(from), ram(from) + bytes);
    init();
    for (u32 i = 0; i < 4; ++i) wr32(sd::kElementBlock + 8 + 4 * i, 0x90A0u + i);
    u32 src = r + 0x1FBE + 8 * u32{k.first}, l2 = t6 + 0xA38, l1 = t6 + 0x26;
    // The order of the stores decides the result when the arrays overlap. The 2-byte entries start
    // at +0x26, so entry 0x509 falls on +0xA38 and overwrites the first 4-byte entry. One step
    // must therefore finish before the next begins, as here.
    for (u32 n = 0; n < k.count; ++n, src += 8, l2 += 4, l1 += 2) {
      wr16(l2 + 2, rd16(src + 2));
      wr16(l2, rd16(src));
      wr16(l1, rd16(src + 4));
    }
    // These words come after the loop because a long run of 2-byte entries crosses them: entry
    // 0x501 falls on +0xA28.
    wr32(t6 + 0xA28, 0);
    wr32(t6 + 0xA2C, k.count);
    EXPECT_EQ(got, std::vector<u8>(ram(from), ram(from) + bytes));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.count);
  }
}

// Both loaders check the element number against 0 and the record's count, then the element's group
// count, and return 0 without a store if a check fails. On success they build step list 0 and
// record the element in the control group. The second loader also sets the group's mode to 1.
TEST_F(Elements, LoadersRefuseOrBuildAndMark) {
  const struct {
    const char* what;
    u32 routine;
    u64 element, v0;
    u16 groups;
  } cases[] = {
      {"load element 4", 0x37D710, 4, 1, 3},
      {"element N1 refused", 0x37D710, 10, 0, 3},
      {"a negative element refused", 0x37D710, static_cast<u64>(-1), 0, 3},
      {"no steps refused", 0x37D710, 4, 0, 0},
      {"load with the start pending", 0x37D798, 4, 1, 3},
      {"pending, no steps refused", 0x37D798, 4, 0, 0},
      {"pending, element N1 refused", 0x37D798, 10, 0, 3},
      {"pending, a negative element refused", 0x37D798, static_cast<u64>(-1), 0, 3},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run_load(
        k.routine,
        [&k](EeContext& c) {
          place_element(k.groups);
          c.gpr[a0].lo = kBlock;
          c.gpr[a1].lo = k.element;
        },
        [&k] {
          place_element(k.groups);
          // A refusal must leave memory as place_element() made it, including the group's mode and
          // element number.
          if (k.v0 == 0) return;
          built(k.groups);
          const u32 group = sd::kControlGroups + 8 * kStepRecord;
          // The group keeps the element number at +6. Its mode, the half at +0, changes for
          // 0x37D798 alone, and 1 is the value on which the control mode routine starts list 0.
          wr16(group + 6, 4);
          if (k.routine == 0x37D798) wr16(group, 1);
        });
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    // The loaders must hand the stack pointer back as they got it, on the refusing paths as well.
    EXPECT_EQ(o.ctx.gpr[sp].lo, settings_fixture::kSp);
  }
  // Element 0x8000 below an N1 of 0x9000: its own half +0 is tested, but the
  // build is handed its low half sign-extended, element -0x8000.
  for (const u32 routine : {0x37D710u, 0x37D798u}) {
    SCOPED_TRACE(testing::Message() << std::hex << routine);
    const auto pre = [] {
      place_element(3);
      const u32 r = element_record(1);
      wr32(r, 0x9000);
      // The two candidates differ on purpose, 2 groups from group 9 here against 3 groups from
      // group 5 below, so the built list shows which element was used.
      wr16(r + 8 + 0x42 * 0x8000, 2);  // element 0x8000: 2 groups from group 9
      wr16(r + 8 + 0x42 * 0x8000 + 2, 9);
      // 0x42 * 0x8000 is 0x210000 bytes, so this element lies that far below element 0. It copies
      // element 4, which place_element() must have written first, and so built(3) describes the
      // result.
      const u32 below = r + 8 - 0x42 * 0x8000;  // element -0x8000: element 4's halves
      std::memcpy(ram(below), ram(r + 8 + 0x42 * 4), 0x42);
    };
    const harness::Outcome o = run_load(
        routine,
        [&pre](EeContext& c) {
          pre();
          c.gpr[a0].lo = kBlock;
          c.gpr[a1].lo = 0x8000;
        },
        [&pre, routine] {
          pre();
          built(3);
          const u32 group = sd::kControlGroups + 8 * kStepRecord;
          // The stored half is the low 16 bits of the element number, the same for 0x8000 and
          // -0x8000.
          wr16(group + 6, 0x8000);
          if (routine == 0x37D798) wr16(group, 1);
        });
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  }
}

// The group's mode half drives the routine: 1 starts step list 0 and moves to 2, and 2 falls back
// to 0 once the step-list record's first word is 0. In both modes the block's +0x420 gets 3; modes
// 0 and 3 change nothing.
TEST_F(Elements, ControlModeStartsAndEndsTheList) {
  const u32 group = sd::kControlGroups + 8 * kStepRecord;
  const u32 sl = step_record(kStepRecord);
  const struct {
    const char* what;
    u16 mode;
    bool active;  // the step-list record before
    u16 mode_after;
    bool outcome;
  } cases[] = {
      {"mode 0: nothing", 0, true, 0, false},
      {"mode 3: nothing", 3, true, 3, false},
      {"mode 2, record active: stays", 2, true, 2, true},
      {"mode 2, record idle: ends", 2, false, 0, true},
      {"mode 1 starts list 0: running", 1, false, 2, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto& kk = k;
    auto pre = [&kk, group, sl] {
      // Must come first, as it clears the step-list records that the lines below fill in.
      place_element(3);
      wr16(group, kk.mode);
      wr32(sl, kk.active ? 1 : 0);
      // List 0: first step 0 of duration 7 and value 9.
      wr16(sl + 0xA38, 7);
      wr16(sl + 0xA3A, 9);
      wr32(sl + 0xA2C, 1);
    };
    run_load(
        0x37D668,
        [&pre](EeContext& c) {
          pre();
          c.gpr[a0].lo = kBlock;
        },
        [&] {
          pre();
          wr16(group, kk.mode_after);
          if (kk.outcome) wr32(kBlock + 0x420, 3);
          // Starting takes the first step: its value 9 goes to +0x20 and +0x22, its duration 7 to
          // +0xA34, and the word at +0 marks the record active. The half at +0x26 is 0 after
          // place_element(), so +0x24 receives 0.
          if (kk.mode == 1) {  // the start of list 0
            wr32(sl + 0xA30, 0);
            wr32(sl, 1);
            wr16(sl + 0x24, rd16(sl + 0x26));
            wr16(sl + 0x20, 9);
            wr32(sl + 0xA34, 7);
            wr16(sl + 0x22, 9);
          }
        });
  }
}

// Enters the unit at each of its entry points, including those inside loops, and collects the runs
// that go wrong. The setup therefore has to give the registers values that the code at that
// address could meet, with loops close to their end so that they finish.
TEST_F(Elements, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{0x37CFA0, 0x37D8C8}});
  EXPECT_EQ(mine.size() - 1, 51u);
  harness::Setup s = marked(
      [](EeContext& c) {
        numbered();
        place_element(3);
        settings_fixture::sweep_frame(c, 0x40);
        c.gpr[a0].lo = kBlock;
        c.gpr[a1].lo = 4;  // the element with three groups; a position too
        c.gpr[a2].lo = kDest;
        c.gpr[v1].lo = sd::kControlGroups;
        // The saved registers as each routine keeps them at its return points.
        const u32 at_ = harness::sweep_address();
        const u32 group = sd::kControlGroups + 8 * kStepRecord;
        if (at_ < 0x37D460) {  // the expansion: record, index, destination
          c.gpr[s0].lo = element_record(1);
          c.gpr[s1].lo = 0;
          c.gpr[s2].lo = kDest;
        } else if (at_ < 0x37D710) {  // the control mode: block, group
          c.gpr[s0].lo = kBlock;
          c.gpr[s1].lo = group;
        } else {  // the loaders: element, block, group
          c.gpr[s0].lo = 4;
          c.gpr[s1].lo = kBlock;
          c.gpr[s2].lo = group;
        }
        // General values for the temporaries. The two blocks below replace them for the fill and
        // the clear, so they have to come later.
        for (u32 r : {t0, t2, t3, t4, t6}) c.gpr[r].lo = step_record(1);
        c.gpr[t5].lo = 0;
        if (at_ >= 0x37D0F8 && at_ < 0x37D380) {
          // The stream fill on the last record, one element and one group.
          const u32 r = element_record(kRecords - 1);
          wr32(r, 1);
          wr32(r + 4, 1);
          wr32(r + sd::kListACount, 0);
          wr32(r + sd::kListBCount, 0);
          c.gpr[a0].lo = kStream;
          c.gpr[a1].lo = r;
          // The stream fill's destination depends on the loop entered: r + 0x2A is element 0's
          // half +0x22, r + 0x1FBE is the first group, and r + 8 is the element's start.
          c.gpr[a2].lo = at_ == 0x37D1F8 ? r + 0x2A : at_ == 0x37D250 ? r + 0x1FBE : r + 8;
          c.gpr[a3].lo = 0;
          c.gpr[v0].lo = 0;
          c.gpr[v1].lo = 0;
          c.gpr[t0].lo = r + 8 + 0x12;
          c.gpr[t1].lo = r + 0x2A;
          // Limits inside element 0: r + 0x2A is its +0x22, and r + 0x4A is its end, 8 + 0x42 past
          // the record's start.
          c.gpr[t2].lo = r + 0x4A;
          c.gpr[t3].lo = 1;
          c.gpr[t4].lo = r + 0x1FBE;
          c.gpr[t5].lo = r + 8;
        }
        if (at_ >= 0x37CFA8 && at_ < 0x37D0F8) {
          // The records' clear on its last record, each loop's pointer and bound.
          const u32 r = element_record(kRecords - 1);
          c.gpr[t0].lo = r + 8;
          c.gpr[t1].lo = r + 0x1FBE;
          c.gpr[t2].lo = r + sd::kElementBytes;
          // Bounds for the last record, number 3, so that the outer loop ends after it.
          c.gpr[t3].lo = kRecords;
          c.gpr[a0].lo = 0;
          c.gpr[t4].lo = 0;
          // Registers for one loop entry per row; other addresses in the range keep the values set
          // above. The bounds match the record's layout: 128 entries of list B, 123 elements and
          // 0x3DA = 986 groups. In the element's inner loops, +0x12 plus 8 halves reaches +0x22,
          // and +0x22 plus 16 halves reaches +0x42.
          const struct {
            u32 at, a1, a2, a3, v1, t5;
          } loops[] = {{0x37CFB8, r, 0, 0, kRecords - 1, 0},
                       {0x37CFE0, r, r + sd::kListA, r + sd::kListB, 0, 0},
                       {0x37D008, r + sd::kListB, 128, 0, 0, 0},
                       {0x37D030, 0, 123, 0, r + 8, 0},
                       {0x37D068, 0, 123, r + 8 + 0x12, r + 8, 8},
                       {0x37D088, 0, 123, r + 8 + 0x22, r + 8, 16},
                       {0x37D0C0, 0, 0x3DA, 0, r + 0x1FBE, 0}};
          for (const auto& l : loops)
            if (l.at == at_) {
              c.gpr[a1].lo = l.a1;
              c.gpr[a2].lo = l.a2;
              c.gpr[a3].lo = l.a3;
              c.gpr[v1].lo = l.v1;
              c.gpr[t5].lo = l.t5;
            }
        }
      },
      kLoadWrites + Spans{{sd::kElements, kRecords * sd::kElementBytes}}, {});
  s.max_dispatches = 40000;  // the records' clear leaves at each of its loops' checks
  s.frame = 0x40;
  const std::vector<std::string> failures = harness::sweep_entries<L>(mine, s);
  // Each returned message becomes a failure of its own, so one bad entry does not hide the others.
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

}  // namespace
