// The entry-list scans of unit 0x37C000 and the side test that saves and
// restores 0x88 bytes of a side block around one (compiled with the harness
// probes). The tests of units 0x368000 and 0x36C000 they call are stand-ins
// of this file: the code test refuses one code, the slot test one slot
// byte, the entry test and the end-entry test answer the entry's bytes +4
// and +5 (a fixture's choice), the descriptor fetch gives descriptor n of
// the fixture, and the set-up routine 0x36C860 overwrites the saved area.
// Lists, the pool and the descriptors are game data: fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "generated/units/common/settings_records.h"
#include "tests/generated/common/settings_fixture.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {
namespace sd = step_records;
constexpr u32 kCodeTest = 0x36CBE8, kSetUp = 0x36C860, kSlotTest = 0x369008, kEntryTest = 0x3693E0,
              kEndTest = 0x368F78, kFetch = 0x368218;
// The code test answers 0 for this code and 1 for every other, so the default code 0x10 of En
// passes it.
constexpr u16 kRefusedCode = 0x0BAD;
constexpr u8 kRefusedSlot = 0x99;
// Descriptor 6, the one the tests reach, is at 0x102800 + 0x180 = 0x102980, and its list pointer
// at 0x10298C.
constexpr u32 kDescs = 0x102800;  // descriptor n at + 0x40 n; +0xC its entry list
constexpr u8 kScribble = 0xEE;    // what the set-up routine leaves in the saved area
}  // namespace

void unit_00368000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x368000>;
  // Entry numbers count from 1. Number 0 or one above the count gives target 0, which matches none
  // of the tests below, so v0 is then left as stub_enter had it.
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  const u32 a0v = static_cast<u32>(c.gpr[4].lo), a1v = static_cast<u32>(c.gpr[5].lo);
  const u32 a2v = static_cast<u32>(c.gpr[6].lo);
  harness::stub_enter(c, target, d);
  // The mask compares the slot at byte width, so a sign-extended 0x99 would be refused here just
  // the same. That the argument arrives unsigned is checked separately in the range test's loop.
  if (target == kSlotTest) c.gpr[2].lo = (a2v & 0xFF) != kRefusedSlot;
  // The entry test gets its entry in a0 while the end test gets it in a1, hence the different
  // register in the next line. Both answers come straight from bytes put() wrote, so a case
  // decides them per entry.
  if (target == kEntryTest) c.gpr[2].lo = guest_ram::ram(a0v)[4];
  if (target == kEndTest) c.gpr[2].lo = guest_ram::ram(a1v)[5];
  // Masking to three bits maps a signed index onto the fixture: 0xFFFE arrives as -2, and -2 & 7 =
  // 6, so it gets the same descriptor as index 6. The tests then see the sign in the recorded
  // argument, not in the answer.
  if (target == kFetch) c.gpr[2].lo = kDescs + 0x40 * (a1v & 7);
}
HARNESS_UNIT_STEP(00368000)

void unit_0036c000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x36C000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  const u32 a0v = static_cast<u32>(c.gpr[4].lo), a1v = static_cast<u32>(c.gpr[5].lo);
  harness::stub_enter(c, target, d);
  // Compared at 16 bits, so how the caller extended the code does not change the answer.
  if (target == kCodeTest) c.gpr[2].lo = (a1v & 0xFFFF) != kRefusedCode;
  if (target == kSetUp) {
    // Without this overwrite the area would still hold its old bytes at the return, and the test
    // that it is restored would pass even if nothing had been copied back.
    std::memset(guest_ram::ram(a0v + sd::kSavedArea), kScribble, sd::kSideSaveBytes);
    // These three values differ from the 0x0A0A, 0x0B0B and 0x0C0C of place_side, so a code test
    // that is given 0x1111 must have read the half after the set-up ran.
    guest_ram::wr16(a0v + 0x4B4, 0x1111);
    guest_ram::wr16(a0v + 0x4B6, 0x2222);
    guest_ram::wr16(a0v + 0x4B8, 0x3333);
  }
}
HARNESS_UNIT_STEP(0036c000)

namespace {

using namespace unit_test;
namespace ge = game_records::entry;
using settings_fixture::marked;
using L = kit::UnitInfo<0x37C000>;

// kScan also serves as the end of the address range over which the side test's own cycles are
// counted.
constexpr u32 kScanE1d8 = 0x37E1D8, kScan = 0x37E468, kRange = 0x37E670;
// A and B are 0x400 apart, while A's fields reach +0x4B8. A's last halves therefore lie inside the
// bytes from kB on: +0x4B4 is 0x1010B4. place_side depends on this in its order of writes.
constexpr u32 kA = 0x100C00, kB = 0x101000, kQ = 0x101400;  // a side block, the other, A's descriptor
constexpr u32 kList = 0x102000;

// One entry as the scans read it; +4 and +5 are the stand-ins' answers.
struct En {
  // The defaults make an entry that passes: the code and slot are not the refused ones, flags 0
  // leave the first scans without an entry test, and the bounds 0 to 0xFF take in every level a
  // byte can hold. A case names just the fields that make it differ.
  u16 code = 0x10;
  // slot goes to +2 and flags to +3. end_ok is 0 by default, so an end entry is refused by the end
  // test unless a case sets it.
  u8 slot = 0, flags = 0, entry_ok = 1, end_ok = 0;
  // idx, at +6, has two uses: in a header it is the number of the pool entry to go to, in an end
  // entry the descriptor whose list comes next.
  u16 idx = 0, h8 = 0;
  // The bounds at +0xB and +0xC are inclusive and unsigned: with 5 and 9, levels 5 and 9 pass
  // while 4 and 10 do not.
  u8 lo = 0, hi = 0xFF;
};
constexpr En kEndE{.code = ge::kEnd};
// A header sends the scan to pool entry idx. When the pool run meets a group end, the scan goes on
// with the entry after the header.
constexpr En group(u16 idx) { return En{.code = ge::kGroup, .idx = idx}; }
constexpr En kGroupEndE{.code = ge::kGroupEnd};

// The entry is cleared first, so bytes without a field in En, such as +0xA, are zero whatever an
// earlier case left there.
void put(u32 a, const En& e) {
  std::memset(ram(a), 0, ge::kBytes);
  wr16(a, e.code);
  ram(a)[2] = e.slot;
  ram(a)[3] = e.flags;
  ram(a)[4] = e.entry_ok;
  ram(a)[5] = e.end_ok;
  wr16(a + 6, e.idx);
  wr16(a + 8, e.h8);
  ram(a)[0xB] = e.lo;
  ram(a)[0xC] = e.hi;
}
// Entries are laid back to back and no end is appended. A list a scan may walk through needs its
// own end entry, and a pool run its group end, unless some entry stops the scan earlier.
void put_list(u32 at, const std::vector<En>& list) {
  for (std::size_t i = 0; i < list.size(); ++i) put(at + ge::kBytes * static_cast<u32>(i), list[i]);
}
constexpr u32 item(u32 n) { return kList + ge::kBytes * n; }

// Side A with its descriptor, level, P and +0x170; the halves the code test
// is given.
struct Side {
  // p goes to the word +0x188. When it is set, the first walk passes over every entry up to the
  // end and calls none of the tests.
  u32 p = 0;
  // level is the signed half +0xC4, and h170 matters to entries whose +8 is 0x1C. hda goes to
  // +0xDA and must be above zero for the range test to look at the end's range at all.
  i16 level = 5, h170 = 0, hda = 0;
};
// The block's address is a parameter so that the side test can be run on blocks that are not
// 8-aligned. Anything a test adds to the block has to be written after this call, which clears
// 0x500 bytes of it.
void place_side(const Side& s, u32 blk = kA) {
  std::memset(ram(blk), 0, 0x500);
  // This clearing must come before the halves at +0x4B4 to +0x4B8 are written. With blk at kA they
  // are at 0x1010B4 to 0x1010B8, within the 0x200 bytes zeroed here, and would be lost.
  std::memset(ram(kB), 0, 0x200);
  // The routines that take no list argument reach the list in two steps: the block's +0xC0 gives
  // the descriptor, whose +0xC gives kList.
  wr32(blk + 0xC0, kQ);
  wr32(kQ + 0xC, kList);
  wr16(blk + 0xC4, static_cast<u16>(s.level));
  wr32(blk + 0x188, s.p);
  wr16(blk + 0x170, static_cast<u16>(s.h170));
  wr16(blk + 0xDA, static_cast<u16>(s.hda));
  // Three different values, so that two of them handed over in the wrong order would show in the
  // recorded arguments.
  wr16(blk + 0x4B4, 0x0A0A);
  wr16(blk + 0x4B6, 0x0B0B);
  wr16(blk + 0x4B8, 0x0C0C);
}

// Besides the unit under test, the fixture names the two units whose step functions are defined
// above.
class Scans : public UnitTest<0x37C000, 0x368000, 0x36C000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
};

// ---- 0x37E468: the first entry that passes --------------------------------------------------------

TEST_F(Scans, ScanReturnsTheFirstEntryThatPasses) {
  const En pass{};
  const En high{.lo = 20, .hi = 30};  // above every level used
  const struct {
    const char* what;
    // A pool run keeps one place to return to. With list {group(0), pass, end} and pool {high,
    // group(4), pass, high, high, group end}, entry 1 is a header to entry 4, the group end at 5
    // returns to entry 2 and not to item(1), and entry 2 passes.
    std::vector<En> list, pool;
    Side side;
    // The scan takes its level from a3 and not from the side block, so the cases vary this one and
    // leave side.level at 5.
    i64 level;
    // The result is an entry's address. When nothing passes it is the address of the end entry
    // reached, not 0, so a caller has to look at the code there to tell the two apart.
    u32 want;
    // The counts show the cost of a step: with P set, an end in first place takes 36 and one
    // behind two entries 46, so passing over an entry costs 5. An entry refused for its level
    // costs 54 - 38 = 16.
    u64 cycles;  // 0: not counted
  } cases[] = {
      {"the first entry is the end", {kEndE}, {}, {}, 5, item(0), 38},
      {"P set: the walk goes to the end", {pass, pass, kEndE}, {}, {.p = 1}, 5, item(2), 46},
      {"P set, the first entry the end", {kEndE}, {}, {.p = 1}, 5, item(0), 36},
      {"level equal to +0xB", {En{.lo = 5, .hi = 9}, kEndE}, {}, {}, 5, item(0), 76},
      {"level equal to +0xC", {En{.lo = 5, .hi = 9}, kEndE}, {}, {}, 9, item(0), 76},
      {"level one below +0xB", {En{.lo = 5, .hi = 9}, kEndE}, {}, {}, 4, item(1), 54},
      {"level one above +0xC", {En{.lo = 5, .hi = 9}, kEndE}, {}, {}, 10, item(1), 0},
      {"a negative level is below +0xB = 0", {pass, kEndE}, {}, {}, -1, item(1), 0},
      {"a bound above 127 is unsigned", {En{.lo = 0x80, .hi = 0xFF}, kEndE}, {}, {}, 0x90, item(0), 0},
      {"the header's pool entry passes", {group(2), high, kEndE}, {high, high, pass}, {}, 5, ge::at(2), 0},
      {"a group end goes on after the header", {group(0), pass, kEndE}, {high, kGroupEndE}, {}, 5, item(1), 0},
      {"a header met in the pool replaces the first", {group(0), pass, kEndE},
       {high, group(4), pass, high, high, kGroupEndE}, {}, 5, ge::at(2), 0},
      {"a header reached through a header is tested as an entry", {group(0), kEndE}, {group(3)}, {}, 5, ge::at(0), 0},
      {"flags 0x60 pass over", {En{.flags = 0x60}, En{.flags = 0xE0}, kEndE}, {}, {}, 5, item(2), 0},
      {"flag 0x20, the entry test refusing", {En{.flags = 0x20, .entry_ok = 0}, kEndE}, {}, {}, 5, item(1), 0},
      {"flag 0x40, the entry test passing", {En{.flags = 0x40, .entry_ok = 1}, kEndE}, {}, {}, 5, item(0), 0},
      {"the code test refusing", {En{.code = kRefusedCode}, kEndE}, {}, {}, 5, item(1), 0},
      {"the slot test refusing", {En{.slot = kRefusedSlot}, pass, kEndE}, {}, {}, 5, item(1), 0},
      {"+8 = 0x2E: the end entry", {En{.h8 = 0x2E}, pass, kEndE}, {}, {}, 5, item(2), 0},
      {"+8 = 0x1C with +0x170 set", {En{.h8 = 0x1C}, pass, kEndE}, {}, {.h170 = -1}, 5, item(1), 0},
      {"+8 = 0x1C with +0x170 clear", {En{.h8 = 0x1C}, pass, kEndE}, {}, {}, 5, item(0), 0},
      {"0x2E to an end of +8 0x1C, +0x170 set: on past that end",
       {En{.h8 = 0x2E}, En{.code = ge::kEnd, .h8 = 0x1C}, kEndE}, {}, {.h170 = 1}, 5, item(2), 0},
      // A header's pool entry is tested before its code is, so code 0x8000 there is its own end.
      {"a pool entry of code 0x8000 with +8 = 0x2E is its own end", {group(1), kEndE},
       {high, En{.code = ge::kEnd, .h8 = 0x2E}, pass, kEndE}, {}, 5, ge::at(1), 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kScan, marked(
                                                               [&k](EeContext& c) {
                                                                 place_side(k.side);
                                                                 put_list(kList, k.list);
                                                                 put_list(ge::kTable, k.pool);
                                                                 c.gpr[a0].lo = kA;
                                                                 c.gpr[a1].lo = kB;
                                                                 c.gpr[a2].lo = kList;
                                                                 // The cast extends the sign to 64 bits, so level -1
                                                                 // arrives as all ones and is below a bound of 0.
                                                                 c.gpr[a3].lo = static_cast<u64>(k.level);
                                                               },
                                                               {}, {}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    if (k.cycles) {
      EXPECT_EQ(o.cycles, k.cycles);
    }
    // With P set the scan moves along the list by itself, so not one call may have been recorded.
    if (k.side.p) {
      EXPECT_TRUE(o.calls.empty());
    }
  }
}

TEST_F(Scans, ScanGivesTheTestsTheirArguments) {
  const harness::Outcome o = harness::checked_run(kScan, marked(
                                                             [](EeContext& c) {
                                                               place_side({});
                                                               // Flag 0x20 is what brings in the entry test. With
                                                               // flags 0 the scan would accept the entry after the
                                                               // code and slot tests, and there would be two calls
                                                               // instead of three.
                                                               put_list(kList, {En{.code = 0x77, .slot = 4, .flags = 0x20}, kEndE});
                                                               c.gpr[a0].lo = kA;
                                                               c.gpr[a1].lo = kB;
                                                               c.gpr[a2].lo = kList;
                                                               c.gpr[a3].lo = 5;
                                                             },
                                                             {}, {}));
  EXPECT_EQ(o.ctx.gpr[v0].lo, item(0));
  ASSERT_EQ(o.calls.size(), 3u);
  // The three tests take their arguments in different orders: the code test has the side first,
  // the slot test both sides and then the slot byte, the entry test the entry before the sides.
  const struct {
    u32 target;
    u64 a[3];
  } want[] = {{kCodeTest, {kA, 0x77, 0x0A0A}}, {kSlotTest, {kA, kB, 4}}, {kEntryTest, {item(0), kA, kB}}};
  for (u32 i = 0; i < 3; ++i) {
    EXPECT_EQ(o.calls[i].target, want[i].target);
    for (u32 j = 0; j < 3; ++j) EXPECT_EQ(o.calls[i].a[j], want[i].a[j]) << "call " << i << " a" << j;
  }
  EXPECT_EQ(o.calls[0].a[3], 0x0C0Cu);  // a3 = +0x4B8, t0 = +0x4B6
}

// ---- 0x37E1D8: the side test around the scans ----------------------------------------------------

// The bytes the side block's saved area holds before the run.
std::vector<u8> numbered_area(u32 blk) {
  // Since 13 is odd, i * 13 + 5 repeats only after 256 steps, so all 0x88 bytes differ and a byte
  // copied to the wrong place shows. The values run 5, 18, 31 and so on. Call this after
  // place_side, which clears the block.
  std::vector<u8> bytes(sd::kSideSaveBytes);
  for (u32 i = 0; i < sd::kSideSaveBytes; ++i) bytes[i] = static_cast<u8>(i * 13 + 5);
  std::memcpy(ram(blk + sd::kSavedArea), bytes.data(), bytes.size());
  return bytes;
}

constexpr u32 kList2 = 0x102400;  // descriptor 6's entry list

TEST_F(Scans, SideTestSavesAndRestoresTheAreaAtEveryAlignment) {
  const En pass{};
  const struct {
    const char* what;
    u32 blk;
    // The half at +0x1E, which selects the block's save slot.
    i16 side;
    // list2 is reached when the scan of list stops at an end entry that the end test accepts. The
    // fetch then gives the descriptor that holds list2.
    std::vector<En> list, list2;
    // 0xF0 when an entry passes in either list, which is 0x60 + 0x90 from the low halves of a2 and
    // a3, and 0 otherwise.
    u64 v0;
    // The order shows that the level is tested first: an entry with +0xB = 9 at level 3 leads to
    // the end test without a code or slot test before it.
    std::vector<u32> calls;
    // The copies depend on the block's alignment: the same passing entry costs 161 on an 8-aligned
    // block and 229 on a 2- or 4-aligned one, 68 more for saving and restoring together. 0 means
    // not counted.
    u64 own;  // the routine's own charges
  } cases[] = {
      {"8-aligned, an entry passes", kA, 0, {pass, kEndE}, {}, 0xF0, {kSetUp, kCodeTest, kSlotTest}, 161},
      {"2-aligned, an entry passes", kA + 2, 1, {pass, kEndE}, {}, 0xF0, {kSetUp, kCodeTest, kSlotTest}, 229},
      {"4-aligned, an entry passes", kA + 4, 0, {pass, kEndE}, {}, 0xF0, {kSetUp, kCodeTest, kSlotTest}, 229},
      {"8-aligned side 1, the end with its test refusing", kA, 1, {En{.lo = 9}, kEndE}, {}, 0,
       {kSetUp, kEndTest}, 170},
      {"the end, its next list's entry passing at level 1", kA, 0,
       {En{.code = ge::kEnd, .end_ok = 1, .idx = 0xFFFE}},
       {En{.lo = 1, .hi = 1}, kEndE}, 0xF0, {kSetUp, kEndTest, kFetch, kCodeTest, kSlotTest}, 179},
      {"the end, its next list empty", kA + 2, 0, {En{.code = ge::kEnd, .end_ok = 1, .idx = 6}}, {kEndE}, 0,
       {kSetUp, kEndTest, kFetch}, 0},
      {"the end, its next list's entry refused at level 1", kA, 1, {En{.code = ge::kEnd, .end_ok = 1, .idx = 6}},
       {En{.lo = 2}, kEndE}, 0, {kSetUp, kEndTest, kFetch}, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Each side has a slot of its own, side 1's following directly on side 0's, so the check would
    // fail if the routine saved to the other side's slot.
    const u32 save = sd::kSideSaves + sd::kSideSaveBytes * static_cast<u32>(k.side);
    std::vector<u8> original;
    const harness::Setup s = marked(
        [&](EeContext& c) {
          // Level 3 is neither 9 nor 1, the bounds the cases use. An entry with bounds 1 to 1 in
          // the second list can therefore pass only because that list is scanned at level 1 and
          // not at the side's own.
          place_side({.level = 3}, k.blk);
          wr16(k.blk + 0x1E, static_cast<u16>(k.side));
          put_list(kList, k.list);
          put_list(kList2, k.list2);
          wr32(kDescs + 0x40 * 6 + 0xC, kList2);
          // Cleared so that the comparison after the run cannot succeed on bytes an earlier case
          // saved.
          std::memset(ram(save), 0, sd::kSideSaveBytes);
          // The expected bytes are kept outside the guest's memory, since the run writes both the
          // area and the slot.
          original = numbered_area(k.blk);
          c.gpr[a0].lo = k.blk;
          c.gpr[a1].lo = kB;
          // The upper halves of a2 and a3 are filled to show that they are dropped: the set-up
          // routine must receive 0x60 and 0x90 alone.
          c.gpr[a2].lo = 0xFFFF0060u;  // X: its low half 0x60
          c.gpr[a3].lo = 0x00010090u;  // Y: 0x90
        },
        {{save, sd::kSideSaveBytes}, {k.blk + sd::kSavedArea, sd::kSideSaveBytes}},
        {{ram(save), sd::kSideSaveBytes}, {ram(k.blk + sd::kSavedArea), sd::kSideSaveBytes}});
    const harness::Outcome o = harness::checked_run(kScanE1d8, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    // The saved bytes are a plain copy of the area, and the area is back.
    EXPECT_EQ(std::memcmp(ram(save), original.data(), original.size()), 0);
    // The set-up has filled the area with 0xEE, so equality here means that the routine wrote the
    // saved bytes back.
    EXPECT_EQ(std::memcmp(ram(k.blk + sd::kSavedArea), original.data(), original.size()), 0);
    ASSERT_EQ(o.calls.size(), k.calls.size());
    for (std::size_t i = 0; i < k.calls.size(); ++i) EXPECT_EQ(o.calls[i].target, k.calls[i]) << "call " << i;
    EXPECT_EQ(o.calls[0].a[0], k.blk);
    EXPECT_EQ(o.calls[0].a[1], 0x60u);
    EXPECT_EQ(o.calls[0].a[2], 0x90u);
    // Every case's first list closes with its end entry, so the last item is what the end test
    // must be given: item(1) for two entries, item(0) for a lone end.
    const u32 end = item(static_cast<u32>(k.list.size() - 1));
    for (const auto& call : o.calls) {
      if (call.target == kCodeTest) {
        EXPECT_EQ(call.a[2], 0x1111u);
      }  // the halves the set-up left
      if (call.target == kEndTest) {
        EXPECT_EQ(call.a[1], end);
      }
      if (call.target == kFetch) {
        // The index at +6 is sign-extended to the full register: 0xFFFE must arrive as -2, not as
        // 65534.
        EXPECT_EQ(call.a[1], static_cast<u64>(static_cast<i64>(static_cast<i16>(rd16(end + 6)))));
      }
    }
    if (k.own) {
      EXPECT_EQ(harness::own_cycles(kScanE1d8, kScanE1d8, kScan, s).own, k.own);
    }
  }
}

// ---- 0x37E670: the first list, the range of its end, the second list ------------------------------

TEST_F(Scans, RangeTestTakesTheFirstListThenTheEndsRange) {
  const En pass{};
  // Cases that leave hda at 0 get the answer 0 on reaching this end, with no fetch. That is how
  // the first-list cases show that no entry passed.
  const En end_range{.code = ge::kEnd, .idx = 6, .lo = 10, .hi = 20};  // names descriptor 6's list
  // Passes at level 1 and no other, so a second list holding it fails if it is scanned at the
  // side's level.
  const En level1{.lo = 1, .hi = 1};
  const struct {
    const char* what;
    // Flags of which both 0x40 and 0x20 are set are passed over before anything else: 0x7D has the
    // low bits of 0x3D but is still skipped, and 0xE0 is skipped where 0xA0 goes to the entry
    // test. In the cases with +8 = 2, code 0x10 and flags 0 must hold together for the entry to be
    // skipped.
    std::vector<En> list, list2, pool;
    // The level serves twice, for the first list's bounds and then for the end's range, which
    // begins five below +0xB. With bounds 10 and 20, levels 5 to 20 go on to the second list while
    // 4 and 21 answer 0. The lower limit is signed: for bound 2 it is -3, so level 0 is in range.
    // P affects the first list alone.
    Side side;
    u64 v0;
    // An answer of 1 can come from either list. The fetch tells them apart, as it happens only
    // once the end's range has been accepted.
    bool fetched;
    u64 own;
    u64 idx = 6;  // the fetch's a1
  } cases[] = {
      // The first scan, at the side's level 5.
      {"an entry passes", {pass, end_range}, {}, {}, {}, 1, false, 91},
      {"+3 = 0x3D accepts without the entry test", {En{.flags = 0x3D}, end_range}, {}, {}, {}, 1, false, 0},
      {"+3 = 0x3F accepts", {En{.flags = 0x3F, .entry_ok = 0}, end_range}, {}, {}, {}, 1, false, 0},
      {"+3 = 0x40, the entry test refusing", {En{.flags = 0x40, .entry_ok = 0}, end_range}, {}, {}, {}, 0, false, 0},
      {"+3 = 0x60 passed over, even as 0x7D", {En{.flags = 0x60}, En{.flags = 0x7D}, end_range}, {}, {}, {}, 0,
       false, 0},
      {"code 0x10, +3 = 0, +8 = 2 passed over", {En{.h8 = 2}, end_range}, {}, {}, {}, 0, false, 0},
      {"code 0x11 with +8 = 2 passes", {En{.code = 0x11, .h8 = 2}, end_range}, {}, {}, {}, 1, false, 0},
      {"code 0x10, +3 = 0x20, +8 = 2 passes", {En{.flags = 0x20, .h8 = 2}, end_range}, {}, {}, {}, 1, false, 0},
      {"the slot test refusing", {En{.slot = kRefusedSlot}, end_range}, {}, {}, {}, 0, false, 0},
      {"the level equal to +0xC", {En{.lo = 1, .hi = 5}, end_range}, {}, {}, {}, 1, false, 0},
      {"the level one above +0xC", {En{.lo = 1, .hi = 4}, end_range}, {}, {}, {}, 0, false, 0},
      {"the level one below +0xB", {En{.lo = 6, .hi = 9}, end_range}, {}, {}, {}, 0, false, 0},
      {"the header's pool entry passes", {group(1), end_range}, {}, {En{.lo = 9}, pass}, {}, 1, false, 0},
      {"+8 = 0x2E: the end, then its range", {En{.h8 = 0x2E}, pass, end_range}, {level1, kEndE}, {},
       {.level = 12, .hda = 1}, 1, true, 0},
      {"+8 = 0x1C with +0x170 set passed over", {En{.h8 = 0x1C}, end_range}, {}, {}, {.h170 = 1}, 0, false, 0},
      {"+8 = 0x1C with +0x170 clear passes", {En{.h8 = 0x1C}, end_range}, {}, {}, {}, 1, false, 0},
      {"a group end goes on after the header", {group(0), pass, end_range}, {}, {En{.lo = 20, .hi = 30}, kGroupEndE},
       {}, 1, false, 0},
      {"a bound byte above 127 is unsigned", {En{.lo = 0x90}, end_range}, {}, {}, {.level = 0x85}, 0, false, 0},
      {"a negative level is below +0xB = 0", {pass, end_range}, {}, {}, {.level = -1}, 0, false, 64},
      {"a pool entry of code 0x8000 with +8 = 0x2E is its own end", {group(1), end_range}, {level1, kEndE},
       {En{.lo = 20, .hi = 30}, En{.code = ge::kEnd, .idx = 6, .h8 = 0x2E}, En{.code = ge::kEnd, .lo = 30, .hi = 40}},
       {.hda = 1}, 1, true, 0},
      // The end's range, h = the level, with +0xDA positive; the second list at level 1.
      {"h = b11 - 5: the second list", {end_range}, {level1, kEndE}, {}, {.level = 5, .hda = 1}, 1, true, 0},
      {"h = b11 - 6: 0", {end_range}, {level1, kEndE}, {}, {.level = 4, .hda = 1}, 0, false, 0},
      {"h = b11 - 1", {end_range}, {level1, kEndE}, {}, {.level = 9, .hda = 1}, 1, true, 0},
      {"h = b11", {end_range}, {level1, kEndE}, {}, {.level = 10, .hda = 1}, 1, true, 100},
      {"h = b12", {end_range}, {level1, kEndE}, {}, {.level = 20, .hda = 1}, 1, true, 0},
      {"h = b12 + 1: 0", {end_range}, {level1, kEndE}, {}, {.level = 21, .hda = 1}, 0, false, 0},
      {"h = 0, b11 = 2: b11 - 5 is negative", {En{.code = ge::kEnd, .idx = 6, .lo = 2, .hi = 20}}, {level1, kEndE},
       {}, {.level = 0, .hda = 1}, 1, true, 0},
      {"h = -3, b11 = 0: a negative h within five below", {En{.code = ge::kEnd, .idx = 6, .lo = 0, .hi = 20}},
       {level1, kEndE}, {}, {.level = -3, .hda = 1}, 1, true, 0},
      {"h = 0x95 within bounds 0x90-0xA0, unsigned bytes", {En{.code = ge::kEnd, .idx = 6, .lo = 0x90, .hi = 0xA0}},
       {level1, kEndE}, {}, {.level = 0x95, .hda = 1}, 1, true, 0},
      {"the end's +6 = 0xFFFE goes to the fetch signed", {En{.code = ge::kEnd, .idx = 0xFFFE, .lo = 10, .hi = 20}},
       {level1, kEndE}, {}, {.level = 10, .hda = 1}, 1, true, 0, ~u64{1}},
      {"P set, the first entry the end", {end_range}, {level1, kEndE}, {}, {.p = 1, .level = 12, .hda = 1}, 1, true,
       0},
      {"P set, the walk over two entries", {pass, pass, end_range}, {level1, kEndE}, {},
       {.p = 1, .level = 12, .hda = 1}, 1, true, 0},
      {"+0xDA = 0: 0", {end_range}, {level1, kEndE}, {}, {.level = 10, .hda = 0}, 0, false, 42},
      {"+0xDA negative: 0", {end_range}, {level1, kEndE}, {}, {.level = 10, .hda = -1}, 0, false, 0},
      {"P set: every entry passed over, the range", {pass, end_range}, {level1, kEndE}, {},
       {.p = 1, .level = 12, .hda = 1}, 1, true, 0},
      {"P set, out of range", {pass, end_range}, {level1, kEndE}, {}, {.p = 1, .level = 30, .hda = 1}, 0, false, 0},
      // The second list.
      {"second list empty", {end_range}, {kEndE}, {}, {.level = 10, .hda = 1}, 0, true, 0},
      {"second list: +0xB above 1, +0xC = 0, +3 = 0xE0 passed over",
       {end_range}, {En{.lo = 2}, En{.lo = 0, .hi = 0}, En{.flags = 0xE0}, kEndE}, {}, {.level = 10, .hda = 1}, 0,
       true, 0},
      {"second list: +3 = 0xA0 goes to the entry test", {end_range}, {En{.flags = 0xA0}, kEndE}, {},
       {.level = 10, .hda = 1}, 1, true, 0},
      {"second list: code 0x10, +3 = 0, +8 = 2 passed over", {end_range}, {En{.h8 = 2}, kEndE}, {},
       {.level = 10, .hda = 1}, 0, true, 0},
      {"second list: the entry test refusing", {end_range}, {En{.entry_ok = 0}, level1, kEndE}, {},
       {.level = 10, .hda = 1}, 1, true, 0},
      {"second list: the slot test refusing slot 0x99", {end_range}, {En{.slot = kRefusedSlot, .lo = 1, .hi = 1}, kEndE},
       {}, {.level = 10, .hda = 1}, 0, true, 0},
      {"second list: through a header and back", {end_range}, {group(0), En{.entry_ok = 0}, kEndE},
       {En{.lo = 2}, kGroupEndE}, {.level = 10, .hda = 1}, 0, true, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = marked(
        [&k](EeContext& c) {
          place_side(k.side);
          put_list(kList, k.list);
          put_list(kList2, k.list2);
          put_list(ge::kTable, k.pool);
          // The list pointer is in place in every case, so an unexpected fetch would lead to a
          // real list and be caught by the fetched flag.
          wr32(kDescs + 0x40 * 6 + 0xC, kList2);
          // This routine takes just the two sides. It finds the list through A's descriptor and
          // the level at +0xC4, so a2 and a3 are not set.
          c.gpr[a0].lo = kA;
          c.gpr[a1].lo = kB;
        },
        {}, {});
    const harness::Outcome o = harness::checked_run(kRange, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    bool fetched = false;
    for (const auto& call : o.calls) {
      if (call.target == kFetch) {
        fetched = true;
        EXPECT_EQ(call.a[0], kA);
        EXPECT_EQ(call.a[1], k.idx);
      }
      if (call.target == kSlotTest) {
        EXPECT_EQ(call.a[1], kB);
        EXPECT_LT(call.a[2], 0x100u);  // the slot byte, unsigned
      }
      if (call.target == kEntryTest) {
        EXPECT_EQ(call.a[2], kB);
      }
    }
    EXPECT_EQ(fetched, k.fetched);
    if (k.own) {
      // The second address is where this routine's range ends, so the charges of the tests it
      // calls are outside the count.
      EXPECT_EQ(harness::own_cycles(kRange, kRange, 0x37EA08, s).own, k.own);
    }
  }
}

// ---- halves and bytes with the top bit set -------------------------------------------------------

// A header's index, the halves the code test is given, and codes and flags
// left in a0-a3 and v1 at the return: each read unsigned, but the level +0xC4
// of the side test signed.
TEST_F(Scans, TopBitHalvesAndBytesAreReadAtTheirWidth) {
  // Read as a signed half this is -32767, which would lead below the pool instead of to the entry
  // the cases put there.
  constexpr u32 kFar = 0x8001;  // a pool index above 0x7FFF
  const En end_range{.code = ge::kEnd, .idx = 6, .lo = 10, .hi = 20};
  // Not the end code 0x8000, so it is handled as an ordinary entry, while its top bit shows in a
  // register whether the half was extended with zeros or with its sign.
  const En code8010{.code = 0x8010};
  const struct {
    const char* what;
    u32 start;
    std::vector<En> list, list2;
    Side side;
    u64 v0;
    // Where the result itself is the point, reg is v0 again. The other cases use a register that
    // still holds the code or flags last read, since a wrong extension there would not change the
    // answer.
    u32 reg;  // a register the return leaves as read, and its value
    u64 value;
  } cases[] = {
      {"scan: header index 0x8001", kScan, {group(kFar), kEndE}, {}, {}, ge::at(kFar), v0, ge::at(kFar)},
      {"range, first list: header index 0x8001", kRange, {group(kFar), end_range}, {}, {}, 1, v0, 1},
      {"range, second list: header index 0x8001", kRange, {end_range}, {group(kFar), kEndE}, {.level = 10, .hda = 1},
       1, v0, 1},
      {"range, first list: code 0x8010 passing is left in a1", kRange, {code8010, end_range}, {}, {}, 1, a1, 0x8010},
      {"range, first list: flags 0xE0 passed over are left in v1", kRange, {En{.flags = 0xE0}, end_range}, {}, {}, 0,
       v1, 0xE0},
      {"range, second list: code 0x8010 with flags 0x60 is left in a1", kRange, {end_range},
       {En{.code = 0x8010, .flags = 0x60, .lo = 1, .hi = 1}, kEndE}, {.level = 10, .hda = 1}, 0, a1, 0x8010},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(k.start, marked(
                                                                 [&k](EeContext& c) {
                                                                   place_side(k.side);
                                                                   put_list(kList, k.list);
                                                                   put_list(kList2, k.list2);
                                                                   // The bounds 1 to 20 let this entry pass at each
                                                                   // level the cases use: 5 in the scan and the first
                                                                   // list, 1 in the second list. A case that answers
                                                                   // otherwise has not reached it.
                                                                   put(ge::at(kFar), En{.lo = 1, .hi = 20});
                                                                   wr32(kDescs + 0x40 * 6 + 0xC, kList2);
                                                                   c.gpr[a0].lo = kA;
                                                                   c.gpr[a1].lo = kB;
                                                                   // a2 and a3 are arguments of the scan alone. The
                                                                   // range test gets its list and level from the side
                                                                   // block, so they may be loaded for every case.
                                                                   c.gpr[a2].lo = kList;
                                                                   c.gpr[a3].lo = 5;
                                                                 },
                                                                 {}, {}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.ctx.gpr[k.reg].lo, k.value);
  }

  // The scan hands the code test the side's halves +0x4B4, +0x4B8 and +0x4B6 unsigned.
  const harness::Outcome o = harness::checked_run(kScan, marked(
                                                             [](EeContext& c) {
                                                               place_side({});
                                                               // Written after place_side, replacing its halves
                                                               // with values that have the top bit set.
                                                               // Sign-extended, 0x8A0A would arrive as
                                                               // 0xFFFFFFFFFFFF8A0A.
                                                               wr16(kA + 0x4B4, 0x8A0A);
                                                               wr16(kA + 0x4B6, 0x9B0B);
                                                               wr16(kA + 0x4B8, 0xAC0C);
                                                               put_list(kList, {En{}, kEndE});
                                                               c.gpr[a0].lo = kA;
                                                               c.gpr[a1].lo = kB;
                                                               c.gpr[a2].lo = kList;
                                                               c.gpr[a3].lo = 5;
                                                             },
                                                             {}, {}));
  ASSERT_FALSE(o.calls.empty());
  EXPECT_EQ(o.calls[0].target, kCodeTest);
  EXPECT_EQ(o.calls[0].a[2], 0x8A0Au);
  EXPECT_EQ(o.calls[0].a[3], 0xAC0Cu);
  // The halves are not passed in the order of their offsets: +0x4B4 is in a2, +0x4B8 in a3 and
  // +0x4B6 in t0.
  EXPECT_EQ(o.calls[0].t[0], 0x9B0Bu);
}

// The side test hands the scan its level +0xC4 signed: a level of -2 is below
// every bound, and the scan leaves it in a3.
TEST_F(Scans, SideTestPassesANegativeLevelSigned) {
  // Side 0's slot, since place_side leaves the half +0x1E at zero.
  const u32 save = sd::kSideSaves;
  const harness::Setup s = marked(
      [&](EeContext& c) {
        place_side({.level = -2}, kA);
        put_list(kList, {En{}, kEndE});
        std::memset(ram(save), 0, sd::kSideSaveBytes);
        numbered_area(kA);
        c.gpr[a0].lo = kA;
        c.gpr[a1].lo = kB;
        c.gpr[a2].lo = 0x60;
        c.gpr[a3].lo = 0x90;
      },
      {{save, sd::kSideSaveBytes}, {kA + sd::kSavedArea, sd::kSideSaveBytes}},
      {{ram(save), sd::kSideSaveBytes}, {ram(kA + sd::kSavedArea), sd::kSideSaveBytes}});
  const harness::Outcome o = harness::checked_run(kScanE1d8, s);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  // This is -2 in 64 bits. The answer alone could not show the sign: read unsigned, the level
  // would be 0xFFFE, which is above +0xC = 0xFF and refused as well.
  EXPECT_EQ(o.ctx.gpr[a3].lo, ~u64{1});
  // The set-up and the end test. The entry is refused for its level before the code or slot test
  // is called.
  ASSERT_EQ(o.calls.size(), 2u);
  EXPECT_EQ(o.calls[1].target, kEndTest);
  EXPECT_EQ(o.calls[1].a[1], item(1));
}

// ---- the sweep and the unit's other entries --------------------------------------------------------

TEST_F(Scans, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kScanE1d8, 0x37EA08}});
  // A fixed count makes a change in the entries of this range show up here, instead of the sweep
  // quietly covering fewer of them.
  EXPECT_EQ(mine.size() - 1, 27u);
  harness::Setup s = marked(
      [](EeContext& c) {
        place_side({.level = 10, .hda = 1});
        // The first entry passes and the end is in range at level 10 with hda 1, so starts in
        // different places of the routines can all run on to a return. The first entry's index is
        // 0, which is why descriptor 0 needs a list too.
        put_list(kList, {En{}, En{.code = ge::kEnd, .idx = 6, .lo = 10, .hi = 20}});
        put_list(kList2, {En{.lo = 1, .hi = 1}, kEndE});
        wr32(kDescs + 0x40 * 6 + 0xC, kList2);
        wr32(kDescs + 0xC, kList2);  // descriptor 0, named by the first entry
        settings_fixture::sweep_frame(c, 0xA0);
        // The address about to be entered. The registers have different uses in the three
        // routines, so each is given a value that suits the code from that address on.
        const u32 at = harness::sweep_address();
        // At the two single addresses a0 stands for an entry's code, and the end code stops the
        // walk. From 0x37E390 up to 0x37E468 it is the save slot, the source for the copy back
        // into the block. Elsewhere it is side A.
        c.gpr[a0].lo = at == 0x37E4D0 || at == 0x37E6D0 ? ge::kEnd : at >= 0x37E390 && at < 0x37E468 ? sd::kSideSaves : kA;
        c.gpr[a1].lo = kB;
        c.gpr[a2].lo = kList;
        c.gpr[a3].lo = at < 0x37E304 ? kA + sd::kSavedArea : 5;  // the save loops' source
        // Goes with a3: before 0x37E304 the copy runs from the area to the slot, and afterwards v1
        // names the area as the place to write to.
        c.gpr[v1].lo = at < 0x37E304 ? sd::kSideSaves : kA + sd::kSavedArea;
        // Before 0x37E304 this is the address 0x80 past the copy's source, at which the loop ends.
        // Later starts find descriptor 6 in v0, as though the fetch had just returned it.
        c.gpr[v0].lo = at < 0x37E304 ? kA + sd::kSavedArea + 0x80 : kDescs + 0x40 * 6;
        c.gpr[s0].lo = kList;
        c.gpr[s1].lo = kA;
        c.gpr[s2].lo = sd::kSideSaves;
        c.gpr[s3].lo = ge::kEnd;
        // In the side test s4 is the slot's address 0x80 on, the counterpart of the bound above.
        // In the two scans it is the other side.
        c.gpr[s4].lo = at < 0x37E468 ? sd::kSideSaves + 0x80 : kB;
        // Another register with two uses: the saved area within the side test, the end code from
        // 0x37E468 on.
        c.gpr[s5].lo = at < 0x37E468 ? kA + sd::kSavedArea : ge::kEnd;
        c.gpr[s6].lo = kB;
        // The side test keeps Y here, and the range test the start of the pool.
        c.gpr[s7].lo = at < 0x37E670 ? 0x90 : ge::kTable;
        c.gpr[fp].lo = at >= 0x37E8F8 ? ~u64{0x80} : 0x60;
      },
      {{sd::kSideSaves, 2 * sd::kSideSaveBytes}, {kA + sd::kSavedArea, sd::kSideSaveBytes}}, {});
  // The same 0xA0 that sweep_frame is given above, so the two have to be changed together.
  s.frame = 0xA0;
  s.max_dispatches = 400;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
