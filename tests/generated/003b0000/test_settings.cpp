// The settings record and the request flags of unit 0x3B0000 (with the
// harness probes): the record's readers, its apply routine, the byte pokes
// of the item records, the label with its two quads, the request flags and
// the leave test. Unit 0x3B8000 is a stand-in that keeps the quad each call
// of 0x3BB680 is given; every other unit is a recording stub. The record,
// the item records, the colour table, the quad template and the request
// numbers are fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <span>
#include <vector>

#include "tests/generated/003b0000/unit_3b0000.h"
#include "tests/generated/common/quad_capture.h"

// Each test seeds emulated memory and registers through a setup lambda, starts one routine by its
// address with run, and then checks the returned outcome: registers, calls, stores, cycle counts
// and the memory left behind. The settings record is built by record, and the two words that its
// bytes +52 and +53 are added to come from words. The apply routine is checked through
// expect_applied, which the byte-poke test shares because that routine ends with the same stores
// and calls. Captured quads collect in a list that outlives a run, so they are cleared before use.
// The last test enters the range at its inner entries too, and therefore has to supply state that
// earlier code would have left.
QUAD_CAPTURE_UNIT()

namespace {

using namespace unit_test;
using namespace u3b0000;

// A record whose bytes have the sign bit set where the copies sign-extend;
// the other one gives each of them the other sign (and +45 an even value).
void record(bool other = false) {
  // The ramp gives neighbouring bytes different values, so a read from a wrong offset is likely to
  // show up. The listed offsets are overwritten afterwards and must stay after this loop.
  for (u32 i = 0; i < 0x80; ++i) ram(kRecord)[i] = static_cast<u8>(0x11 * i + 5);
  const std::pair<u32, u8> bytes[] = {{38, 0x80}, {39, 0x7F}, {40, 0xFF}, {41, 0x81}, {42, 0x01}, {43, 0xFE},
                                      {44, 0x40}, {45, 0xFB}, {46, 0xC0}, {47, 0x3F}, {48, 0x9A}, {52, 0xF0},
                                      {53, 0x10}, {54, 0xE7}};
  const std::pair<u32, u8> others[] = {{38, 0x00}, {39, 0xFF}, {40, 0x7F}, {41, 0x01}, {42, 0x81}, {43, 0x7E},
                                       {44, 0xC0}, {45, 0x7A}, {46, 0x40}, {47, 0xBF}, {48, 0x1A}, {52, 0x70},
                                       {53, 0x90}, {54, 0x67}};
  // Both arms are converted to the same span type because the conditional needs one common type.
  // Only the chosen table's 14 offsets change; every other byte of the record is the same in both
  // variants.
  for (const auto& [off, b] : other ? std::span<const std::pair<u32, u8>>(others) : std::span<const std::pair<u32, u8>>(bytes)) ram(kRecord + off)[0] = b;
}

class Settings : public EveryUnitTest<kSp, kGp> {
 protected:
  void SetUp() override {
    EveryUnitTest::SetUp();
    quad_capture::quads().clear();
  }
};

// ---- the readers --------------------------------------------------------------------------------------

TEST_F(Settings, TheReadersGiveTheirBytesUnsigned) {
  harness::Outcome o = run(0x3B1468, [](EeContext&) { record(); });
  // Byte +54 is 0xE7, which has its sign bit set, so a sign-extending load would give a huge value
  // instead of 0xE7.
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0xE7u);
  EXPECT_EQ(o.ctx.gpr[v1].lo, 0x440000u);
  EXPECT_EQ(o.cycles, 3u);
  for (u32 i = 0; i < 4; ++i) {
    o = run(0x3B15D0, [i](EeContext& c) {
      record();
      // Written after record so that the ramp does not overwrite it. The four bytes are 0x80,
      // 0x90, 0xA0 and 0xB0, all with the sign bit set, so each one tests the index and the zero
      // extension together.
      ram(kRecord + 60 + i)[0] = static_cast<u8>(0x80 + 0x10 * i);
      c.gpr[a0].lo = i;
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x80u + 0x10 * i);
    // The register holds the record address plus the index alone; the 60 is not part of it.
    EXPECT_EQ(o.ctx.gpr[v1].lo, kRecord + i);
    EXPECT_EQ(o.cycles, 5u);
  }
  o = run(0x3B1478, [](EeContext&) {});
  ASSERT_EQ(call_targets(o), std::vector<u32>{0x399390});
  // These are the addresses of the two words, not their contents. The apply routine later adds
  // record bytes +52 and +53 to the same two words.
  EXPECT_EQ(o.calls[0].a[0], gp_at(-0x6340));
  EXPECT_EQ(o.calls[0].a[1], gp_at(-0x633C));
  EXPECT_EQ(o.cycles, 3u);
}

// ---- the apply routine -------------------------------------------------------------------------------

// The halfwords of the apply routine in their order, with what the record
// above gives them.
const std::pair<i32, u16> kApplied[] = {
    {-0x7498, 0xFF80}, {-0x7496, 0x007F}, {-0x748A, 0xFFFF}, {-0x7490, 0x0001}, {-0x748C, 0xFFFE}, {-0x7482, 0x0040},
    {-0x749E, 0x0001}, {-0x7476, 0xFF9A}, {-0x7492, 0x0003}, {-0x7486, 0xFF81}, {-0x749C, 0x0001}, {-0x7488, 0xFF81},
    {-0x7494, 0x0003}, {-0x748E, 0x0001}, {-0x74A0, 0x0001}, {-0x7484, 0x0000}, {-0x747A, 0xFFC0}, {-0x7478, 0x003F}};
// ... and what the other record gives them.
const std::pair<i32, u16> kAppliedOther[] = {
    {-0x7498, 0x0000}, {-0x7496, 0xFFFF}, {-0x748A, 0x007F}, {-0x7490, 0xFF81}, {-0x748C, 0x007E}, {-0x7482, 0xFFC0},
    {-0x749E, 0x0000}, {-0x7476, 0x001A}, {-0x7492, 0x0003}, {-0x7486, 0x0001}, {-0x749C, 0x0001}, {-0x7488, 0x0001},
    {-0x7494, 0x0003}, {-0x748E, 0x0001}, {-0x74A0, 0x0001}, {-0x7484, 0x0000}, {-0x747A, 0x0040}, {-0x7478, 0xFFBF}};

// Derives the two-byte spans from kApplied, so the list follows the table. One list serves both
// records because kAppliedOther names the same offsets in the same order.
harness::Spans applied_writes() {
  harness::Spans w;
  for (const auto& [off, v] : kApplied) w.push_back({gp_at(off), 2});
  return w;
}

// The stores of a run outside the stack, in order.
std::vector<harness::Span> data_stores(const harness::Outcome& o) {
  // A store is dropped only if its address lies in the window of kStackWindow bytes just below
  // kSp. Stores at or above kSp are kept, as are those below the window.
  std::vector<harness::Span> d;
  for (const harness::Span& st : o.stores)
    if (st.addr >= kSp || st.addr < kSp - harness::kStackWindow) d.push_back(st);
  return d;
}

// first_store is the number of data stores that must come before the halfwords: 0 for the apply
// routine entered directly, 13 after the byte pokes. The ASSERT lines return from this helper
// only, so a caller carries on after a failure here.
void expect_applied(const harness::Outcome& o, std::size_t first_store, bool other = false) {
  const std::span<const std::pair<i32, u16>> want = other ? std::span(kAppliedOther) : std::span(kApplied);
  const std::vector<harness::Span> stores = data_stores(o);
  // The exact total rules out extra stores as well as missing ones, and it keeps the indexing
  // below in range.
  ASSERT_EQ(stores.size(), first_store + want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    const auto& [off, v] = want[i];
    EXPECT_EQ(rd16(gp_at(off)), v) << "gp" << off;
    EXPECT_EQ(stores[first_store + i].addr, gp_at(off)) << "store " << i;
    EXPECT_EQ(stores[first_store + i].size, 2u) << "store " << i;
  }
  ASSERT_EQ(call_targets(o), (std::vector<u32>{0x358180, 0x358180, 0x358180, 0x358180, 0x399328, 0x39A208, 0x3BFBB0}));
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(o.calls[i].a[0], i);
  // Both offsets are signed bytes and the sums wrap at 32 bits before being sign-extended. For the
  // other record, 0x7FFFFFF0 + 0x70 becomes 0x80000060, and 0x80000000 with byte 0x90 (-0x70)
  // becomes 0x7FFFFF90. For the first record, 0xF0 counts as -0x10 and 0x10 as itself.
  EXPECT_EQ(o.calls[4].a[0], other ? sx(0x80000060u) : sx(0x7FFFFFF0 - 0x10)) << "word gp-0x6340 + byte +52";
  EXPECT_EQ(o.calls[4].a[1], other ? sx(0x7FFFFF90u) : sx(0x80000010u)) << "word gp-0x633C + byte +53";
  // This is the halfword gp-0x749E, which is 1 for byte +45 = 0xFB and 0 for 0x7A, following
  // whether the byte is odd.
  EXPECT_EQ(o.calls[5].a[0], other ? 0u : 1u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

// The two values sit at either side of the signed 32-bit boundary, so small offsets from the other
// record carry both sums across it and change the sign extension.
void words() {
  wr32(gp_at(-0x6340), 0x7FFFFFF0);
  wr32(gp_at(-0x633C), 0x80000000);
}

TEST_F(Settings, TheApplyRoutineStoresItsHalfwordsInOrderAndGoesOnAt3BFBB0) {
  for (const bool other : {false, true}) {
    SCOPED_TRACE(other ? "the other record" : "the record");
    const harness::Outcome o = run(
        0x3B1488,
        [other](EeContext&) {
          record(other);
          words();
          // The filler differs from every expected halfword. Without it, an expected 0x0000 such
          // as the one at gp-0x7484 could pass with no store made.
          for (const auto& [off, v] : kApplied) wr16(gp_at(off), 0x5A5A);
        },
        applied_writes());
    expect_applied(o, 0, other);
    // 0x3B1488's own blocks: 52 to the loop, four passes of 6, 15 and 2 to the
    // calls, 6 to the jump.
    EXPECT_EQ(o.cycles, 52u + 4 * 6 + 15 + 2 + 6);
  }
}

// The halfword gp-0x749E passed to 0x39A208 is read back after 0x399328 and
// zero-extended: a call in between that leaves 0x8000 there passes 0x8000.
TEST_F(Settings, TheHalfwordPassedOnIsReadBackUnsigned) {
  // The scripted call writes bytes 0x34, 0x80, which read back little-endian as 0x8034. This
  // replaces the 1 that the apply routine had stored there, so the later argument shows whether
  // memory is read again.
  harness::script(0x399328, {0, 0, {{ram(gp_at(-0x749E)), {0x34, 0x80}}}});
  const harness::Outcome o = run(
      0x3B1488,
      [](EeContext&) {
        record(false);
        words();
      },
      applied_writes());
  // Cleared ahead of the ASSERT below, which would leave the test on failure with the script still
  // installed.
  harness::clear_scripts();
  ASSERT_EQ(call_targets(o), (std::vector<u32>{0x358180, 0x358180, 0x358180, 0x358180, 0x399328, 0x39A208, 0x3BFBB0}));
  EXPECT_EQ(o.calls[5].a[0], 0x8034u);
}

// The item bytes poked: the sign bit set on the even items, clear on the odd.
u8 poke(u32 i) { return static_cast<u8>(i % 2 ? 0x10 + i : 0x80 + i); }

// The items are 64 bytes apart, with a target address in the first word and the byte to write at
// +4. Targets lie two bytes apart, so the 0x22 after each one reveals a store wider than a byte.
// Item 5 has address zero, and its would-be target must keep 0x11.
TEST_F(Settings, TheBytePokesVisitAllFourteenItemsAndSkipAZeroAddress) {
  constexpr u32 kTargets = 0x600000;
  const harness::Outcome o = run(
      0x3B1820,
      [](EeContext&) {
        record();
        words();
        for (u32 i = 0; i < 14; ++i) {
          std::memset(ram(kItems + 64 * i), 0xEE, 64);
          wr32(kItems + 64 * i, i == 5 ? 0 : kTargets + 2 * i);
          ram(kItems + 64 * i + 4)[0] = poke(i);
          ram(kTargets + 2 * i)[0] = 0x11;
          ram(kTargets + 2 * i + 1)[0] = 0x22;
        }
        wr32(kItems + 64 * 14, kTargets + 0x100);  // the fifteenth stays untouched
      },
      applied_writes() + harness::Spans{{kTargets, 28}});
  for (u32 i = 0; i < 14; ++i) {
    EXPECT_EQ(ram(kTargets + 2 * i)[0], i == 5 ? 0x11 : poke(i)) << i;
    EXPECT_EQ(ram(kTargets + 2 * i + 1)[0], 0x22) << i;
  }
  // Fourteen items less the one with a zero address make 13 byte stores, and the halfword stores
  // must follow them. A fifteenth pass would store through the address set above and break the
  // total of 13 + 18.
  expect_applied(o, 13);
}

// ---- the label and its quads ---------------------------------------------------------------------------

TEST_F(Settings, TheLabelDrawsTwoShiftedQuadsInItsColour) {
  constexpr u32 kTemplate = 0x4402F8, kColours = 0x43A148;
  // The third value is what the scripted 0x3C6C60 returns. The last case is negative, -256, so the
  // position computed from it wraps in 16 bits.
  for (const auto& [offset, colour, width] : {std::tuple<u32, u32, u64>{0, 0, 0}, {3, 5, 0x25}, {1, 2, sx(0xFFFFFF00)}}) {
    SCOPED_TRACE(testing::Message() << offset << " " << colour);
    quad_capture::quads().clear();
    harness::script(0x3C6C60, {.v0 = width, .f0 = 0, .writes = {}});
    const harness::Outcome o = run(0x3B15F8, [&](EeContext& c) {
      for (u32 i = 0; i < 72; ++i) ram(kTemplate + i)[0] = static_cast<u8>(0xF0 - 3 * i);
      for (u32 i = 0; i < 24; ++i) ram(kColours + i)[0] = static_cast<u8>(0x81 + i);
      c.gpr[a0].lo = 0x1234;
      c.gpr[a1].lo = offset;
      c.gpr[a2].lo = colour;
    });
    ASSERT_EQ(call_targets(o), (std::vector<u32>{0x3C6C60, 0x3BB680, 0x3BB680}));
    EXPECT_EQ(o.calls[0].a[0], 0x51E0B8u);
    EXPECT_EQ(o.calls[0].a[1], 10u);
    EXPECT_EQ(o.calls[0].a[2], 4u);
    EXPECT_EQ(o.calls[0].a[3], 0x1234u);
    for (u32 k : {1u, 2u}) {
      // Both calls get the same stack address, so the second quad replaces the first in memory.
      // The contents therefore have to be compared from the copies captured at each call.
      EXPECT_EQ(o.calls[k].a[0], kSp - 0x90);
      EXPECT_EQ(o.calls[k].a[1], 0xFFEF0u);
      EXPECT_EQ(o.calls[k].a[2], 0u);
    }
    ASSERT_EQ(quad_capture::quads().size() % 2, 0u);  // two quads a run; the plain run's are the last
    for (u32 q = 0; q < 2; ++q) {
      std::array<u8, 72> want;
      std::memcpy(want.data(), ram(kTemplate), 72);
      // Adds to a little-endian halfword, with the carry going into its high byte and overflow
      // past 16 bits dropped. With offset 3 the template bytes 0xD2, 0xCF at 10 form 0xCFD2, and
      // adding 0x30 gives 0xD002.
      const auto add16 = [&want](u32 at, u32 v) {
        const u16 h = static_cast<u16>(want[at] | want[at + 1] << 8);
        const u16 r = static_cast<u16>(h + v);
        want[at] = static_cast<u8>(r);
        want[at + 1] = static_cast<u8>(r >> 8);
      };
      for (u32 at : {10u, 26u, 42u, 58u}) add16(at, 16 * offset);
      // Width 0x25 gives 16 * (37 + 160) = 0xC50. Width -256 gives 16 * -96, whose low halfword is
      // 0xFA00.
      const u32 t6 = 16 * (static_cast<u32>(width) + 160);
      for (u32 at : {24u, 56u}) {
        // The first quad adds the width term to the template's halfwords at 24 and 56. The second
        // has the fixed value 0x6C00 there, whatever the template and width are.
        if (q == 0) {
          add16(at, t6);
        } else {
          want[at] = 0x00;
          want[at + 1] = 0x6C;
        }
      }
      // A colour is three consecutive table bytes, so colour 5 starts at index 15 and gives 0x90,
      // 0x91, 0x92. The byte after each triple keeps its template value.
      for (u32 at : {16u, 32u, 48u, 64u})
        for (u32 b = 0; b < 3; ++b) want[at + b] = static_cast<u8>(0x81 + 3 * colour + b);
      EXPECT_EQ(quad_capture::quads()[quad_capture::quads().size() - 2 + q], want) << "quad " << q;
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// ---- the request flags ------------------------------------------------------------------------------

TEST_F(Settings, TheFlagsAreSetOneByOneAndClearedTogether) {
  for (u32 i = 0; i < 3; ++i) {
    const harness::Outcome o = run(
        0x3B18E0,
        [i](EeContext& c) {
          // Five bytes cover the three flags and one neighbour on each side.
          std::memset(ram(kFlags - 1), 0x00, 5);
          c.gpr[a0].lo = i;
        },
        {{kFlags + i, 1}});
    for (u32 j = 0; j < 3; ++j) EXPECT_EQ(ram(kFlags + j)[0], j == i ? 1 : 0);
    EXPECT_EQ(o.ctx.gpr[v0].lo, kFlags);
    EXPECT_EQ(o.ctx.gpr[v1].lo, 1u);
    EXPECT_EQ(o.cycles, 5u);
  }
  // The neighbours start at 0x81 like the flags, so a clear that runs one byte too far at either
  // end changes a guard byte.
  const harness::Outcome o = run(
      0x3B1860, [](EeContext&) { std::memset(ram(kFlags - 1), 0x81, 5); }, {{kFlags, 3}});
  EXPECT_EQ(ram(kFlags - 1)[0], 0x81);
  for (u32 j = 0; j < 3; ++j) EXPECT_EQ(ram(kFlags + j)[0], 0);
  EXPECT_EQ(ram(kFlags + 3)[0], 0x81);
  EXPECT_EQ(o.cycles, 2u + 3 * 4 + 2);
}

// Any nonzero byte counts as set, including 0x80 and 0xFF. Each clear flag passed over costs 4 + 3
// cycles, and the scan stops at the first set one: with flag 1 lowest, the total is 6 + 7 + 4 + 2
// + 3 = 22.
TEST_F(Settings, OnlyTheLowestSetFlagsRequestIsPassedOnAndNoneCleared) {
  const struct {
    std::array<u8, 3> flags;
    int passed;  // -1: none
    u64 cycles;
  } cases[] = {
      {{0, 0, 0}, -1, 6 + 3 * (4 + 3) + 2 + 3},
      {{1, 2, 3}, 0, 6 + 4 + 2 + 3},
      {{0, 0x80, 1}, 1, 6 + 7 + 4 + 2 + 3},
      {{0, 0, 0xFF}, 2, 6 + 14 + 4 + 2 + 3},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.passed);
    const harness::Outcome o = run(0x3B1890, [&](EeContext&) {
      for (u32 i = 0; i < 3; ++i) {
        ram(kFlags + i)[0] = k.flags[i];
        // The numbers are 0x8001, 0x8112 and 0x8223, all with bit 15 set, so the argument check
        // also proves that the halfword is zero-extended.
        wr16(kNumbers + 2 * i, static_cast<u16>(0x8001 + 0x111 * i));
      }
    });
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(ram(kFlags + i)[0], k.flags[i]);
    if (k.passed < 0) {
      EXPECT_TRUE(o.calls.empty());
    } else {
      ASSERT_EQ(call_targets(o), std::vector<u32>{0x374CD8});
      EXPECT_EQ(o.calls[0].a[0], 0x8001u + 0x111 * static_cast<u32>(k.passed));
      EXPECT_EQ(o.calls[0].a[1], 0u);
    }
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// The expected result is whether bits & (mask | 0x100) is nonzero. So 0x100 leaves with an empty
// mask, while 0x200 needs its own mask bit, and 0x8000 against 0x7FFF does not leave.
TEST_F(Settings, TheLeaveTestAlwaysLooksAtBit100) {
  const struct {
    u64 bits, mask;
    bool leaves;
  } cases[] = {{0x100, 0, true},   {0x200, 0x200, true}, {0x200, 0, false},         {0x8000, 0x7FFF, false},
               {0x0, sx(0xFFFFFFFF), false}, {sx(0x80000100), 0x0, true}, {0x1000000000, 0x10, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.bits << " " << k.mask);
    const harness::Outcome o = run(
        0x3B18F8,
        [&](EeContext& c) {
          std::memset(ram(kFlags), 0, 3);
          // A value other than 0 or 1 shows that the halfword is left alone when the test does not
          // leave.
          wr16(gp_at(-0x74CE), 0x7777);
          c.gpr[a0].lo = k.bits;
          c.gpr[a1].lo = k.mask;
        },
        {{kFlags + 1, 1}, {gp_at(-0x74CE), 2}});
    EXPECT_EQ(ram(kFlags + 1)[0], k.leaves ? 1 : 0);
    EXPECT_EQ(ram(kFlags)[0], 0);
    EXPECT_EQ(rd16(gp_at(-0x74CE)), k.leaves ? 1 : 0x7777);
    // On leaving, v0 holds the flag array's address and the last five cycles equal the flag
    // setter's cost, matching a call of 0x3B18E0 with index 1. Otherwise v0 is 1.
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.leaves ? u64{kFlags} : 1u);
    EXPECT_EQ(o.cycles, k.leaves ? 4u + 3 + 5 : 4u + 2);
  }
}

// ---- the unit's entries ---------------------------------------------------------------------------

TEST_F(Settings, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = harness::entries_in<L>({{0x3B1468, 0x3B1920}});
  EXPECT_EQ(entries.size() - 1, 24u);
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         record();
                                         // Zero addresses make the poke loop skip every item, so
                                         // the sweep needs no target bytes in its list of writes.
                                         std::memset(ram(kItems), 0, 64 * 14);
                                         // Fills all 0x90 bytes of the frame with known
                                         // doublewords, since an entry in the middle of a routine
                                         // runs without the code that would have filled it.
                                         for (u32 off = 0; off < 0x90; off += 8) wr64(kSp + off, 0x1000);
                                         const std::pair<u32, u64> regs[] = {
                                             {a0, 1}, {a1, 2}, {a2, 3}, {v0, kSp}, {v1, 0x4402F8}, {s0, 0},
                                             {s1, kRecord}, {t0, 0}, {t1, 0}, {t2, 0}};
                                         for (const auto& [r, v] : regs) c.gpr[r].lo = v;
                                         // These entries need registers other than the common set.
                                         // The loops get their bounds and a zero index: 14 for the
                                         // items, 3 for the flags. The first pair points 0x20 and
                                         // 0x40 bytes into the quad template, and the next pair
                                         // needs the colour table in s1 instead of the record.
                                         switch (harness::sweep_address()) {
                                           case 0x3B1664:
                                           case 0x3B1748: c.gpr[a1].lo = 0x440338, c.gpr[v1].lo = 0x440318; break;
                                           case 0x3B1700:
                                           case 0x3B1804: c.gpr[s1].lo = 0x43A148; break;
                                           case 0x3B1830: c.gpr[v1].lo = kItems, c.gpr[a1].lo = 14, c.gpr[a0].lo = 0; break;
                                           case 0x3B1868: c.gpr[a1].lo = 3, c.gpr[a0].lo = 0; break;
                                           case 0x3B18A8: c.gpr[a2].lo = 3, c.gpr[v1].lo = 0; break;
                                           default: break;
                                         }
                                       }),
                   .writes = applied_writes() + harness::Spans{{kFlags, 3}, {gp_at(-0x74CE), 2}},
                   .frame = 0x90};
  const std::vector<std::string> failures = harness::sweep_entries<L>(entries, s);
  // Each failure is reported on its own, so one bad entry does not hide the others.
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

}  // namespace
