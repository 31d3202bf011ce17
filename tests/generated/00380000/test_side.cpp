// The side set-up, the opposite side's lookup words, the per-side step and
// the end-of-step bookkeeping of unit 0x380000 (with the harness probes);
// unit 0x40C000's random routine answers scripted values, the lookups of
// units 0x368000, 0x388000 and 0x390000 are recording stubs with scripted
// answers. Side blocks, the item table and the parameter blocks are game
// data: fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "generated/units/00380000/u_00380000_records.h"
#include "tests/generated/common/unit_00380000.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace side_records;
using namespace side_records::state;
using L = kit::UnitInfo<0x380000>;

// kSetUpEnd and kOpposite share an address because the second routine starts where the set-up
// ends. kStepAfterDecision lies inside the step at kStep, so a test can enter there with a
// hand-built frame and skip the gate and the decision step.
constexpr u32 kSetUp = 0x380560, kSetUpEnd = 0x3809C0, kOpposite = 0x3809C0, kStep = 0x380A50;
constexpr u32 kStepAfterDecision = 0x380ACC, kKeep = 0x380B10, kKeepEnd = 0x380F38;
using u16_random::kRand;
constexpr u32 kSideTable = 0x368200, kLookup = 0x38BEE0, kGate = 0x393810, kDecision = 0x380F38;
constexpr u32 kItems = 0x432E10, kModeRecord = 0x43B7F8, kBlocks = 0x431918, kAltBlock = 0x432D90;
using u16_support::fill_pattern;
using u16_support::kSp;
// Scratch addresses, 0x100 apart so the fixtures written there do not overlap: the step's caller
// record (read at +0x20), the two result halves, and the 0x20-byte reload record used by the
// bookkeeping.
constexpr u32 kCaller = 0x200000, kHalves = 0x200100, kReload = 0x200200;
constexpr u32 kStatePtr = gp_word(kCurrentState), kOwnPtr = gp_word(kOwnBlock), kOppPtr = gp_word(kOppositeBlock);
constexpr u32 kSeed = gp_word(kMixSeed), kMode = gp_word(kModeHalf), kWords = gp_word(kSideWords);


// The three pointer words that the set-up, the opposite lookup and the step make current. Their
// tests add their own spans to these. The bookkeeping reads the pointers without storing them, so
// its tests leave this list out.
Spans pointer_writes() { return {{kStatePtr, 4}, {kOwnPtr, 4}, {kOppPtr, 4}}; }

class Side : public u16_support::Fixture<0x380000, 0x40C000, 0x368000, 0x384000, 0x388000, 0x390000> {
 protected:
  // Passes both side records and the slot table along as memory regions on each run, so a test has
  // to name just its scripted draws, its fixture and the spans it expects to be written.
  static harness::Setup setup(std::vector<u32> answers, std::function<void(EeContext&)> init, Spans writes,
                              u32 frame = 0) {
    return u16_support::setup(std::move(answers), std::move(init), std::move(writes), frame,
                              {{ram(kSideStates), 2 * kSideStateBytes}, {ram(kSlotTable), kSlots * kSlotBytes}});
  }
};

// ---- 0x380560 the side set-up -------------------------------------------------------

struct SideInput {
  // Ends up in the record's word +0x40, which the bookkeeping later compares with the block's
  // current +0x3F4 to notice that the value has dropped.
  u32 word3F4;
  i16 item;  // signed half +0x2A: the item index
  i16 key;   // signed half +0x28
};

// Two different values, so a record word shows which stub's answer reached it: the table's at
// +0x10, the lookup's at +0xB4 and +0xB8.
constexpr u32 kTableAnswer = 0x00ABC000, kLookupAnswer = 0x0038A408;

// Both blocks, twelve items, the parameter blocks and the mode record that
// makes the block choice take block [2][5] without a draw.
void place_set_up(const SideInput (&sides)[2], u16 mode_half, u32 seed) {
  // The pattern's last argument differs per side, so the two sides' fixtures are told apart. The
  // fields that matter are written after the fill, which would otherwise overwrite them.
  for (u32 s = 0; s < 2; ++s) {
    fill_pattern(side_block(s), 0x420, 3 + s);
    wr32(side_block(s) + 0x3F4, sides[s].word3F4);
    wr16(side_block(s) + 0x2A, static_cast<u16>(sides[s].item));
    wr16(side_block(s) + 0x28, static_cast<u16>(sides[s].key));
    fill_pattern(side_state(s), kSideStateBytes, 9 + s);
  }
  // Starts four 12-byte items before the table and covers sixteen, so indexes -4 to 11 hold known
  // bytes. The cases need this, since item -2 is read at kItems - 24.
  fill_pattern(kItems - 12 * 4, 12 * 16, 5);
  // Five rows of 0x400 bytes, each holding eight blocks of 0x80. Block [2][5] starts at 2 * 0x400
  // + 5 * 0x80 = 0xA80, well inside the filled range.
  fill_pattern(kBlocks, 5 * 0x400, 6);
  fill_pattern(kAltBlock, 0x80, 7);
  fill_pattern(kSlotTable, kSlots * kSlotBytes, 8);
  std::memset(ram(kModeRecord), 0, 0x28);
  ram(kModeRecord)[0xD] = 2;
  wr32(kModeRecord + 0x24, 5);
  ram(gp_word(-0x7423))[0] = 0;
  wr16(kMode, mode_half);
  wr32(kSeed, seed);
  // Clears both sides' words, so finding kTableAnswer in each afterwards proves that this run
  // stored it.
  wr64(kWords, 0);
  harness::script(kSideTable, {.v0 = kTableAnswer, .f0 = 0, .writes = {}});
  harness::script(kLookup, {.v0 = kLookupAnswer, .f0 = 0, .writes = {}});
}

// Beyond the three pointers the set-up stores to both records, the two side words, the mixing seed
// and the slot table. The blocks, items and parameter blocks are inputs and so are not listed.
Spans set_up_writes() {
  return pointer_writes() + Spans{{kSideStates, 2 * kSideStateBytes}, {kWords, 8}, {kSeed, 4},
                                  {kSlotTable, kSlots * kSlotBytes}};
}

// Record words that start at -1. Among them are the down-counters of the bookkeeping, which counts
// a word while it is zero or above, so -1 means stopped. The one counter missing here is +0x5C,
// which gets a drawn start value instead.
constexpr u32 kMinusOne[] = {0x44, 0x4C, 0x60, 0x64, 0x68, 0x6C,  0x70,  0x78,
                             0x84, 0x9C, 0xCC, 0xD0, 0x124, 0x2C0, 0x320};
// Record words that start at zero. They include the history at +0x288 to +0x290, the pair +0xA4
// and +0xA8, and the flags +0x54 and +0x58 that the bookkeeping maintains.
constexpr u32 kZero[] = {0x0C,  0x28,  0x2C,  0x38,  0x3C,  0x48,  0x50,  0x54,  0x58,  0x74,  0x88,
                         0x90,  0x98,  0xA0,  0xA4,  0xA8,  0xAC,  0xB0,  0xFC,  0x100, 0x108, 0x128,
                         0x12C, 0x130, 0x144, 0x150, 0x214, 0x21C, 0x220, 0x224, 0x250, 0x258, 0x260,
                         0x268, 0x26C, 0x270, 0x274, 0x278, 0x27C, 0x280, 0x2C4, 0x324, 0x328, 0x288,
                         0x28C, 0x290, 0xE0,  0xE4,  0xE8,  0xEC,  0xF0,  0xF4,  0xF8};

// What the set-up writes into one record, with the values the description
// gives; every other byte keeps the fixture's.
struct Expected {
  // A whole record image, compared byte by byte, so a stray store into a byte that should have
  // been kept is caught as well.
  std::array<u8, kSideStateBytes> bytes;
  // Offsets the model has set. They serve the failure message, which says whether a wrong byte
  // should have been written or kept; the comparison itself does not use them.
  std::set<u32> written;
  void word(u32 off, u32 v) {
    std::memcpy(&bytes[off], &v, 4);
    for (u32 i = 0; i < 4; ++i) written.insert(off + i);
  }
  // Takes a u32 and keeps the low 16 bits, so a negative value converted by the caller survives:
  // -1 arrives as 0xFFFFFFFF and is stored as 0xFFFF.
  void half(u32 off, u32 v) {
    const u16 h = static_cast<u16>(v);
    std::memcpy(&bytes[off], &h, 2);
    written.insert(off);
    written.insert(off + 1);
  }
  // Reads emulated memory at the moment of the call, so the fixture must already be in place when
  // the model is built.
  void copy(u32 off, u32 src, u32 n) {
    std::memcpy(&bytes[off], ram(src), n);
    for (u32 i = 0; i < n; ++i) written.insert(off + i);
  }
  // Reads back from the expected image, not from emulated memory. A caller therefore sees the
  // effect of earlier copy and half calls, such as a value that has already been halved.
  i16 shalf(u32 off) const {
    i16 h;
    std::memcpy(&h, &bytes[off], 2);
    return h;
  }
};

// Builds the image in dependency order: the parameter block is copied first, then values derived
// from it are computed, and the halving comes before +0x94 because that word uses the halved
// +0x34E. The seed is passed by reference and moves two steps per record, so side 0 must be
// modelled before side 1.
Expected expected_record(u32 side, const SideInput (&sides)[2], u16 mode_half, u32& seed, u32 q94, u32 q5C) {
  Expected e;
  // Starting from the fixture's bytes makes each offset not set below an expectation that the byte
  // is unchanged.
  std::memcpy(e.bytes.data(), ram(side_state(side)), kSideStateBytes);
  e.word(0x00, side);
  e.half(0x04, side);
  e.half(0x06, 0);
  e.half(0x08, 0);
  e.half(0x0A, 0);
  e.word(0x10, kTableAnswer);
  e.word(0x40, sides[side].word3F4);
  for (u32 off : kMinusOne) e.word(off, 0xFFFFFFFFu);
  for (u32 off : kZero) e.word(off, 0);
  // Twenty consecutive words, +0x2D0 to +0x31C inclusive.
  for (u32 off = 0x2D0; off <= 0x31C; off += 4) e.word(off, 0);
  // The 0x80 bytes fill +0x344 to +0x3C3, directly followed by the two 12-byte items at +0x3C4 and
  // +0x3D0. A set mode halfword replaces the chosen block with the alternative one.
  e.copy(0x344, mode_half != 0 ? kAltBlock : kBlocks + 0x400 * 2 + 0x80 * 5, 0x80);
  e.word(0x3DC, 2);
  // The larger of two signed halves of the block just copied, so this has to follow the copy.
  e.word(0x25C, static_cast<u32>(std::max<i32>(e.shalf(0x37A), e.shalf(0x37E))));
  // The product is computed signed and then wraps in u32, so a negative index steps backwards:
  // item -2 gives -24, and the sum is kItems - 24.
  e.copy(0x3C4, kItems + static_cast<u32>(12 * sides[side].item), 12);
  e.copy(0x3D0, kItems + static_cast<u32>(12 * sides[1 - side].item), 12);
  e.word(0xB4, kLookupAnswer);
  e.word(0xB8, kLookupAnswer);
  // C++ division truncates toward zero, which is the rounding wanted here: -3 / 2 is -1, where an
  // arithmetic shift would give -2.
  if (mode_half != 0) {
    for (u32 off : {0x34Eu, 0x350u, 0x352u, 0x354u}) e.half(off, static_cast<u32>(e.shalf(off) / 2));
    e.half(0x364, static_cast<u32>(e.shalf(0x364) / 4));
  }
  // The seed is added to the raw draw with 32-bit wrap-around, then bits 8 to 14 are taken, giving
  // 0 to 127. With seed 0 and draw 0x7F00 the result is 127.
  const u32 r = ((q94 + seed) >> 8) & 0x7F;
  // Multiplies before dividing, and the quotient truncates toward zero. A halved +0x34E of 4 with
  // r = 127 gives 508 / 256 = 1, so 61; a value of -1 gives 0 and leaves 60.
  e.word(0x94, static_cast<u32>(60 + e.shalf(0x34E) * static_cast<i32>(r) / 256));
  // The seed advances after each draw, so +0x5C is mixed with a different seed than +0x94, and the
  // next side starts from the seed left here.
  seed = u16_random::next_seed(seed);
  e.word(0x5C, static_cast<u32>(50 + u16_random::range(48, q5C, seed)));
  seed = u16_random::next_seed(seed);
  return e;
}

// The assertion ends this helper at the first wrong byte but does not end the calling test, so the
// second record and the later checks still run.
void expect_record(u32 side, const Expected& e) {
  for (u32 i = 0; i < kSideStateBytes; ++i)
    ASSERT_EQ(ram(side_state(side))[i], e.bytes[i])
        << "side " << side << " byte +0x" << std::hex << i << (e.written.count(i) ? " (written)" : " (kept)");
}

// Compares both records with the model, then checks the pointers, slots, call order and cycle
// count. Side 1 is set up last, which is why its pointers remain current.
TEST_F(Side, SetUpFillsBothRecordsAndLeavesSideOneCurrent) {
  const struct {
    const char* what;
    u16 mode_half;
    std::vector<u32> draws;  // side 0: +0x94, +0x5C; side 1 likewise
    SideInput sides[2];
  } cases[] = {
      {"plain", 0, {0x00001234, 0x00000000, 0x7FFFFFFF, 0x00007FFF}, {{0x11223344, 3, 14}, {0x55667788, -2, 7}}},
      {"mode halfword set", 1, {0x0000FF00, 0x12345678, 0x00000080, 0x40000000},
       {{0x11223344, 3, 14}, {0x55667788, -2, 7}}},
      // Keys with bit 15 set reach the lookup sign-extended.
      {"negative keys", 0, {0x00001234, 0x00000000, 0x7FFFFFFF, 0x00007FFF},
       {{0x11223344, 3, -0x7FF0}, {0x55667788, -2, -2}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const SideInput(&sides)[2] = k.sides;
    const u16 mode_half = k.mode_half;
    const u32 seed0 = 0x0BADF00D;
    const auto init = [&sides, mode_half, seed0](EeContext&) { place_set_up(sides, mode_half, seed0); };
    // Places the fixture directly as well, because expected_record reads the records, blocks and
    // items from emulated memory. The expectations must be taken before the run, which overwrites
    // the records.
    init(ps2::live_context);
    u32 seed = seed0;
    // These two calls share the running seed, so their order matters. Once both are done it holds
    // the final value expected in memory, four steps past seed0.
    const Expected e0 = expected_record(0, sides, mode_half, seed, k.draws[0], k.draws[1]);
    const Expected e1 = expected_record(1, sides, mode_half, seed, k.draws[2], k.draws[3]);
    const harness::Outcome o = harness::checked_run(kSetUp, setup(k.draws, init, set_up_writes()));
    expect_record(0, e0);
    expect_record(1, e1);
    EXPECT_EQ(rd32(kStatePtr), side_state(1));
    // Literal addresses, so an error in the address helpers shared with the fixture cannot hide
    // itself. The own and opposite blocks lie 0x884EE0 - 0x879640 = 0xB8A0 apart.
    EXPECT_EQ(rd32(kStatePtr), 0x8B8460u);
    EXPECT_EQ(rd32(kOwnPtr), 0x884EE0u);
    EXPECT_EQ(rd32(kOppPtr), 0x879640u);
    EXPECT_EQ(rd32(kWords), kTableAnswer);
    EXPECT_EQ(rd32(kWords + 4), kTableAnswer);
    EXPECT_EQ(rd32(kSeed), seed);
    // Each 12-byte slot gets 0xFFFF in its first half. The second check would catch a store that
    // spread the -1 over the whole word.
    for (u32 i = 0; i < kSlots; ++i) {
      EXPECT_EQ(rd16(kSlotTable + 12 * i), 0xFFFFu) << "slot " << i;
      EXPECT_NE(rd16(kSlotTable + 12 * i + 2), 0xFFFFu) << "slot " << i;
    }
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, sp, gp, ra}));
    // The stub calls in order: per side the table twice with the side, the
    // lookup with the opposite key (a0 1), then the own key (a0 0).
    const std::vector<harness::StubCall>& calls = o.calls;
    std::vector<std::pair<u32, u64>> seen;
    // Reduces each call to its target and first argument, enough to compare the order; the keys in
    // the second argument are checked separately below.
    for (const auto& call : calls) seen.emplace_back(call.target, call.a[0]);
    const std::vector<std::pair<u32, u64>> want = {
        {kSideTable, 0}, {kSideTable, 0}, {kLookup, 1}, {kLookup, 0}, {kRand, 0}, {kRand, 0},
        {kSideTable, 1}, {kSideTable, 1}, {kLookup, 1}, {kLookup, 0}, {kRand, 0}, {kRand, 0}};
    // Must stop the test on a mismatch, because the code below indexes the calls up to number 9.
    ASSERT_EQ(seen.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(seen[i].first, want[i].first) << "call " << i;
      // The random routine's first argument is not compared, so the 0 in its pairs is a filler.
      if (want[i].first != kRand) {
        EXPECT_EQ(seen[i].second, want[i].second) << "call " << i;
      }
    }
    // Calls 2 and 3 belong to side 0, calls 8 and 9 to side 1, so the same two keys appear in
    // swapped order. The key -0x7FF0 is the half 0x8010 and must arrive as 0xFFFFFFFFFFFF8010.
    EXPECT_EQ(calls[2].a[1], sx(static_cast<u32>(sides[1].key)));
    EXPECT_EQ(calls[3].a[1], sx(static_cast<u32>(sides[0].key)));
    EXPECT_EQ(calls[8].a[1], sx(static_cast<u32>(sides[0].key)));
    EXPECT_EQ(calls[9].a[1], sx(static_cast<u32>(sides[1].key)));
    // Its own blocks: 24 to the side loop, 1567 a side (34 more for the
    // halving), 13 to return; the block choice's are counted in its tests.
    const u64 own = harness::own_cycles(kSetUp, kSetUp, kSetUpEnd, setup(k.draws, init, set_up_writes())).own;
    // Comes to 24 + 2 * 1567 + 13 = 3171 cycles without the mode halfword and 3239 with it, since
    // the 34 extra are spent once per side.
    EXPECT_EQ(own, 24u + 2 * (1567 + (mode_half != 0 ? 34 : 0)) + 13);
  }
}

// The halving and quartering round toward zero; +0x94 is 60 for a zero
// half +0x34E; +0x5C spans 50 to 97 with the draw.
TEST_F(Side, SetUpHalvesTowardZeroAndKeepsTheDrawsInRange) {
  const SideInput sides[2] = {{1, 0, 0}, {2, 1, 0}};
  const struct {
    // The raw halves as placed in the alternative block; the second row holds what the record
    // should contain after the division.
    i16 h34E, h350, h364;
    i16 half34E, half350, quarter364;
  } cases[] = {
      {-3, 3, -3, -1, 1, 0}, {0, -1, 7, 0, 0, 1}, {-32768, 32767, -7, -16384, 16383, -1}, {9, -9, 4, 4, -4, 1}};
  for (const auto& k : cases) {
    // These are the draw values wanted after the seed is added. The script therefore supplies q5C
    // - 3 against seed 3: for 0 that is 0xFFFFFFFD, which wraps back to 0, and for 0x7FFF it is
    // 0x7FFC. They give the two ends of the range, 50 and 97.
    for (const u32 q5C : {0x0u, 0x7FFFu}) {
      // A const integer with a constant initializer, so the lambda below can use it without
      // capturing it.
      const u32 seed0 = 0;
      const auto init = [&sides, &k](EeContext&) {
        place_set_up(sides, 1, seed0);
        // Record offsets less 0x344, where the copied block begins, give offsets inside the block:
        // 0x34E becomes +0xA. These writes must follow place_set_up, which fills the alternative
        // block with a pattern.
        wr16(kAltBlock + 0x34E - 0x344, static_cast<u16>(k.h34E));
        wr16(kAltBlock + 0x350 - 0x344, static_cast<u16>(k.h350));
        wr16(kAltBlock + 0x364 - 0x344, static_cast<u16>(k.h364));
      };
      // Seed 0 on side 0: r = (q + 0) >> 8 & 0x7F, and the +0x5C draw sees seed 3.
      const harness::Outcome o =
          harness::checked_run(kSetUp, setup({0x7F00, q5C - 3, 0, 0}, init, set_up_writes()));
      const u32 r0 = side_state(0);
      EXPECT_EQ(static_cast<i16>(rd16(r0 + 0x34E)), k.half34E) << k.h34E;
      EXPECT_EQ(static_cast<i16>(rd16(r0 + 0x350)), k.half350) << k.h350;
      EXPECT_EQ(static_cast<i16>(rd16(r0 + 0x364)), k.quarter364) << k.h364;
      // The draw fixes r at 127. For the halved value -16384 the quotient is -8128, so the word is
      // -8068: it is signed and has no lower limit at zero.
      EXPECT_EQ(static_cast<i32>(rd32(r0 + 0x94)), 60 + k.half34E * 0x7F / 256);
      EXPECT_EQ(rd32(r0 + 0x5C), q5C == 0 ? 50u : 97u);
      if (k.half34E == 0) {
        EXPECT_EQ(rd32(r0 + 0x94), 60u);
      }
      (void)o;
    }
  }
}

// ---- 0x3809C0 the opposite side's lookup words --------------------------------------

TEST_F(Side, OppositeLookupWorksOnTheOtherSide) {
  const struct {
    u32 side;
    // Tested as a full word: the case 0x80000000 counts as set although its low half is zero.
    u32 word418;  // of block 1 - side
    u16 key, other_key;  // halves +0x28 of the blocks of side and 1 - side
  } cases[] = {{0, 1, 0x8005, 0x0021},          {1, 0x80000000, 0x8005, 0x0021}, {0, 0, 0x8005, 0x0021},
               {1, 0, 0x8005, 0x0021},          {1, 1, 0x0021, 0x8005},          {0, 1, 0x7FFF, 0xFFFF},
               // Sides 2 and -1: the other side's record number 1 - side
               // negative for side 2, with LO/HI its signed product.
               {2, 1, 0x1234, 0x9876},          {0xFFFFFFFF, 1, 0x8000, 0x0001}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "side " << static_cast<i32>(k.side) << " +0x418 " << k.word418 << " keys 0x"
                                    << std::hex << k.key << " 0x" << k.other_key);
    // Unsigned subtraction wraps, so side 2 gives 0xFFFFFFFF, meaning -1, and side -1 gives 2. The
    // address helpers are used with these values as well.
    const u32 side = k.side, other = 1 - k.side, word = k.word418;
    const u16 key = k.key, other_key = k.other_key;
    const auto init = [side, other, word, key, other_key](EeContext& c) {
      fill_pattern(kSideStates, 2 * kSideStateBytes, 1);
      // Marker values that are not valid side addresses, so a pointer left alone can be told from
      // one that was rewritten.
      wr32(kStatePtr, 0x1111);
      wr32(kOwnPtr, 0x2222);
      wr32(kOppPtr, 0x3333);
      wr32(side_block(other) + 0x418, word);
      wr16(side_block(side) + 0x28, key);
      wr16(side_block(other) + 0x28, other_key);
      harness::script(kLookup, {.v0 = 0x38A500, .f0 = 0, .writes = {}});
      c.gpr[a0].lo = side;
    };
    const harness::Outcome o =
        harness::checked_run(kOpposite, setup({}, init, pointer_writes() + Spans{{side_state(other) + 0xB4, 8}}));
    // With the word at zero the routine returns early: pointers kept, no lookup, and no store
    // outside its own stack frame.
    if (word == 0) {
      EXPECT_EQ(rd32(kStatePtr), 0x1111u);
      EXPECT_EQ(rd32(kOwnPtr), 0x2222u);
      EXPECT_EQ(rd32(kOppPtr), 0x3333u);
      EXPECT_TRUE(o.calls.empty());
      for (const harness::Span& st : o.stores)  // only the frame
        EXPECT_TRUE(st.addr >= kSp - 0x20 && st.addr < kSp) << std::hex << st.addr;
      // On the early return v0 still holds the block offset computed from the argument, and the
      // run must reproduce that leftover exactly.
      EXPECT_EQ(o.ctx.gpr[v0].lo, side * kSideBlockBytes);
      EXPECT_EQ(o.cycles, 19u);
    } else {
      // The roles are swapped relative to the argument: the other side becomes current and owns
      // the work, and the side passed in becomes its opposite.
      EXPECT_EQ(rd32(kStatePtr), side_state(other));
      EXPECT_EQ(rd32(kOwnPtr), side_block(other));
      EXPECT_EQ(rd32(kOppPtr), side_block(side));
      EXPECT_EQ(rd32(side_state(other) + 0xB4), 0x38A500u);
      EXPECT_EQ(rd32(side_state(other) + 0xB8), 0x38A500u);
      ASSERT_EQ(o.calls.size(), 2u);
      // Same order as in the set-up: first the opposite block's key with a0 at 1, then the current
      // side's own key with a0 at 0. Here the opposite block is that of the argument's side.
      EXPECT_EQ(o.calls[0].a[0], 1u);
      EXPECT_EQ(o.calls[0].a[1], sx(static_cast<u32>(static_cast<i16>(key))));
      EXPECT_EQ(o.calls[1].a[0], 0u);
      EXPECT_EQ(o.calls[1].a[1], sx(static_cast<u32>(static_cast<i16>(other_key))));
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0x38A500u);
      // The 64-bit product is split into sign-extended 32-bit halves. For side 2 it is -1000, so
      // LO is 0xFFFFFFFFFFFFFC18 and HI is all ones.
      const i64 product = static_cast<i64>(static_cast<i32>(other)) * 1000;
      EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(product)));
      EXPECT_EQ(o.ctx.hi.lo, sx(static_cast<u32>(static_cast<u64>(product) >> 32)));
      EXPECT_EQ(o.cycles, 36u);
    }
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, sp, gp, ra}));
  }
}

// ---- 0x380A50 the per-side step ------------------------------------------------------

Spans step_writes(u32 side) {
  return pointer_writes() + Spans{{kHalves, 4}, {side_state(side) + kPreviousBits, 2}};
}

// The gate answering non-zero: both halves 0, R+0x08 kept, v0 the answer.
// The side is the caller's signed half +0x20 (0xFFFF is side -1); LO/HI
// keep the signed product (1 - side) * 0xB8A0.
TEST_F(Side, StepUnderTheGateReportsNothing) {
  for (const u32 side : {0u, 1u, 2u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(static_cast<i32>(side));
    const auto init = [side](EeContext& c) {
      // Stores the low 16 bits, so 0xFFFFFFFF becomes 0xFFFF, which the step must sign-extend to
      // reach side -1.
      wr16(kCaller + 0x20, side);
      // A non-zero marker, so the zero expected below has to come from the step's own stores.
      wr32(kHalves, 0xA5A5A5A5);
      // Current and previous bits are both non-zero and differ, so a step that computed its report
      // despite the gate would leave something other than zero.
      wr16(side_state(side) + kBits, 0x00F0);
      wr16(side_state(side) + kPreviousBits, 0x1234);
      harness::script(kGate, {.v0 = 1, .f0 = 0, .writes = {}});
      c.gpr[a0].lo = kCaller;
      c.gpr[a1].lo = kHalves;
      c.gpr[a2].lo = kHalves + 2;
    };
    const harness::Outcome o = harness::checked_run(kStep, setup({}, init, step_writes(side)));
    EXPECT_EQ(rd32(kStatePtr), side_state(side));
    EXPECT_EQ(rd32(kOwnPtr), side_block(side));
    EXPECT_EQ(rd32(kOppPtr), side_block(1 - side));
    EXPECT_EQ(rd32(kHalves), 0u);
    EXPECT_EQ(rd16(side_state(side) + kPreviousBits), 0x1234u);
    // On this path v0 carries the gate's answer, not the newly set bits, so it is non-zero
    // although both reported halves are 0.
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, kGate);
    const i64 product = static_cast<i64>(1 - static_cast<i32>(side)) * 0xB8A0;
    EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(product)));
    EXPECT_EQ(o.ctx.hi.lo, sx(static_cast<u32>(static_cast<u64>(product) >> 32)));
    EXPECT_EQ(o.cycles, 36u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// Without the gate the decision step runs on the side just made current,
// its chain through this unit's own tests and the stubs' zeros; nothing of
// it changes the bits, which the step reports.
TEST_F(Side, StepRunsTheDecisionStep) {
  // One descriptor serves both blocks. Its word +0x0C points back to itself, so following that
  // link stays within the filled 0x30 bytes.
  constexpr u32 kDesc = 0x300000;
  const auto init = [](EeContext& c) {
    fill_pattern(side_state(1), kSideStateBytes, 3);
    for (u32 s = 0; s < 2; ++s) {
      fill_pattern(side_block(s), 0x420, 4 + s);
      wr32(side_block(s) + 0xC0, kDesc);
      wr16(side_block(s) + 0x2A, 3);
      wr32(side_block(s) + 0x188, 0);
      wr16(side_block(s) + 0xE0, 0);
      for (u32 off : {0x00u, 0x02u, 0x1Eu}) wr16(side_block(s) + off, 0);
    }
    fill_pattern(kDesc, 0x30, 6);
    wr32(kDesc + 0x0C, kDesc);
    wr16(kCaller + 0x20, 1);
    harness::script(kGate, {.v0 = 0, .f0 = 0, .writes = {}});
    harness::script(0x388D70, {.v0 = 1, .f0 = 0, .writes = {}});
    // These words, like the bits below, are set after the pattern fill so that its bytes do not
    // steer the decision step.
    wr32(side_state(1) + 0x8C, 0);
    wr16(side_state(1) + 0x0A, 0);
    wr32(side_state(1) + 0x0C, 0);
    wr16(side_state(1) + kBits, 0x00F3);
    wr16(side_state(1) + kPreviousBits, 0x0031);
    wr16(gp_word(kModeHalf), 0);
    ram(0x43B7F8)[0] = 0;
    c.gpr[a0].lo = kCaller;
    c.gpr[a1].lo = kHalves;
    c.gpr[a2].lo = kHalves + 2;
  };
  // Wider than for the gated step: the decision step may store anywhere in the current record and
  // also writes the decision code.
  const Spans writes = step_writes(1) + Spans{{side_state(1), kSideStateBytes}, {gp_word(kDecisionCode), 4}};
  const harness::Outcome o = harness::checked_run(kStep, setup({0}, init, writes));
  EXPECT_EQ(rd32(kStatePtr), side_state(1));
  EXPECT_EQ(rd32(gp_word(kDecisionCode)), 99u);
  EXPECT_EQ(rd16(kHalves), 0x00F3u);
  // The bits set now but not before: 0x00F3 & ~0x0031 = 0x00C2. The value is also returned in v0.
  EXPECT_EQ(rd16(kHalves + 2), 0x00C2u);
  EXPECT_EQ(rd16(side_state(1) + kPreviousBits), 0x00F3u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x00C2u);
}

// After the decision step: the current bits to a1's half, the newly set
// ones to a2's half and v0; the current bits become the previous ones.
TEST_F(Side, StepReportsTheNewlySetBits) {
  const struct {
    u16 bits, previous, fresh;
  } cases[] = {{0x00F0, 0x0030, 0x00C0}, {0x8001, 0x8001, 0x0000}, {0xFFFF, 0x0000, 0xFFFF}, {0x0000, 0xFFFF, 0x0000}};
  for (const auto& k : cases) {
    const u16 bits = k.bits, previous = k.previous;
    // Entering in the middle of the routine skips its prologue, so the test lowers the stack
    // pointer by 0x30 itself and passes the same size to setup.
    const u32 frame = kSp - 0x30;
    const auto init = [bits, previous, frame](EeContext& c) {
      wr32(kStatePtr, side_state(0));
      wr16(side_state(0) + kBits, bits);
      wr16(side_state(0) + kPreviousBits, previous);
      wr32(kHalves, 0xA5A5A5A5);
      // The frame as the step made it: s0, s1 and ra saved.
      wr64(frame + 0x00, 0x5050);
      wr64(frame + 0x10, 0x5151);
      wr64(frame + 0x20, 0x1000);
      c.gpr[sp].lo = frame;
      // At this point the step keeps its two output pointers in saved registers: s1 for the
      // current bits, s0 for the newly set ones.
      c.gpr[s1].lo = kHalves;
      c.gpr[s0].lo = kHalves + 2;
    };
    const harness::Outcome o =
        harness::checked_run(kStepAfterDecision, setup({}, init, step_writes(0), 0x30));
    EXPECT_EQ(rd16(kHalves), bits);
    EXPECT_EQ(rd16(kHalves + 2), k.fresh);
    EXPECT_EQ(rd16(side_state(0) + kPreviousBits), bits);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.fresh);
    // The epilogue must reload the callers' values from the hand-built frame and release it,
    // returning sp to kSp.
    EXPECT_EQ(o.ctx.gpr[s0].lo, 0x5050u);
    EXPECT_EQ(o.ctx.gpr[s1].lo, 0x5151u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, 14u);
  }
}

// ---- 0x380B10 the bookkeeping ---------------------------------------------------------

// The bookkeeping as the description gives it, on a copy of the record.
using u16_support::Record;

// The fields of the two side blocks that the bookkeeping reads, named by owner and offset. The
// same values feed the fixture and the model, so the two cannot drift apart.
struct Blocks {
  u32 own_c0, own_3f4;
  u8 own_12f, own_133;
  i16 opp_28;
  u16 opp_10c;
  u32 opp_c0;
  u8 opp_133;
};

// Mirrors the routine's order, which matters throughout: the reload precedes the countdown, resets
// follow it, and +0x40 is refreshed after its old value has been compared. It changes the copied
// record and nothing in emulated memory.
void keep_model(Record& r, const Blocks& k, u16 mode_half, u8 reload, const std::vector<u32>& draws) {
  std::size_t next = 0;
  // Once the list runs out its last value repeats, so a single entry serves both possible draws.
  const auto draw = [&]() { return draws.empty() ? 0u : draws[std::min(next++, draws.size() - 1)]; };
  const u32 w = static_cast<u32>(r.w(0x330));
  // The mask covers bits 0, 2 and 9, so the flag is 1 when bit 0 is set and the other two are
  // clear; 0x201 therefore gives 0.
  r.w(0x54, (w & 0x205) == 1);
  // A stopped +0x6C restarts when there is a reload record with a non-zero byte. The next line
  // counts it down in the same step, so a byte of 9 leaves 8.
  if (r.w(0x6C) < 0 && r.w(0x8C) != 0 && reload != 0) r.w(0x6C, reload);
  if (r.w(0x6C) >= 0) r.w(0x6C, r.w(0x6C) - 1);
  // A counter at 0 still counts and ends at -1, where it then stays.
  for (u32 off : {0x4Cu, 0x5Cu, 0x84u, 0x68u, 0x64u, 0x60u, 0xCCu, 0xD0u, 0x320u})
    if (r.w(off) >= 0) r.w(off, r.w(off) - 1);
  r.w(0x2B8, r.w(0x2AC));
  // A provisional value: if the history moves further down, +0x294 is overwritten with the old
  // +0x290.
  r.w(0x294, k.opp_28 == 14 && (k.opp_10c == 0xBA9 || k.opp_10c == 0x1A6));
  // The pair stays valid while +0xA8 matches the own block's word +0xC0; a mismatch clears both
  // words.
  if (r.w(0xA4) != 0 && static_cast<u32>(r.w(0xA8)) != k.own_c0) {
    r.w(0xA8, 0);
    r.w(0xA4, 0);
  }
  // The high half is ignored, so 0x10001052 matches as 0x1052.
  const u32 key = w & 0xFFFF;
  // Saved before the flag is recomputed, because +0xF4 survives only if the flag was on in the
  // last step and is on again now.
  const i32 old58 = r.w(0x58);
  r.w(0x58, key == 0x1052 || key == 0x2829);
  if (!(old58 != 0 && r.w(0x58) == 1)) r.w(0xF4, 0);
  // Comes after the countdown, so the step ends with the full 40 in +0x5C and +0x6C stopped, not
  // with counted-down values.
  if (k.own_12f != 0) {
    r.w(0x5C, 40);
    r.w(0x6C, -1);
    for (u32 off : {0x100u, 0x50u, 0x4Cu, 0x220u, 0x12Cu, 0x14Cu}) r.w(off, 0);
  }
  if (k.own_133 != 0 && r.w(0x24) <= 2) r.w(0x84, 30);
  // The draw stands behind two short-circuit tests, so it is consumed only if both hold. With
  // +0x368 at 1, a draw of 0x7000 masks to 0 and takes 3 off +0x94, while 0x7001 masks to 1 and
  // does not.
  if (k.opp_133 != 0 && r.w(0x20) < 2 && static_cast<i32>(draw() & 0xFFF) < r.h(0x368)) r.w(0x94, r.w(0x94) - 3);
  // The draw is the left operand, so it is consumed even when +0x40 has not dropped. The history
  // moves if the masked draw is not below +0x38E and the remembered +0x40 is above the block's
  // value, compared as signed.
  if (!(static_cast<i32>(draw() & 0xFFF) < r.h(0x38E)) && r.w(0x40) > static_cast<i32>(k.own_3f4)) {
    r.w(0x94, r.w(0x94) - 3);
    // The shift runs from the oldest entry to the newest; in the reverse order one value would be
    // copied through the whole history.
    r.w(0x294, r.w(0x290));
    r.w(0x290, r.w(0x28C));
    r.w(0x28C, r.w(0x288));
    r.w(0x288, static_cast<i32>(k.opp_c0));
    // Evaluated after the shift, so it is 1 when the new entry equals the two before it: old
    // +0x288 and +0x28C both 0x200 with an opposite +0xC0 of 0x200.
    r.w(0x298, static_cast<u32>(r.w(0x28C)) == k.opp_c0 && static_cast<u32>(r.w(0x290)) == k.opp_c0);
  }
  // Stored whether or not the history moved, so the next step compares against this step's value.
  r.w(0x40, static_cast<i32>(k.own_3f4));
  // A set mode halfword keeps the resets made above but skips the raising of the capped values.
  if (k.own_12f == 0 || mode_half != 0) return;
  r.w(0x5C, 40);
  r.w(0x6C, -1);
  r.w(0x50, 0);
  r.w(0x4C, 0);
  // Each value has its cap in the half right after it. The sum wraps to 16 bits before the
  // comparison: 32760 + 40 becomes -32736, which is below a cap of 32767 and is stored.
  const auto raise = [&](u32 off, i32 step) {
    r.h(off, std::min<i32>(static_cast<i16>(r.h(off) + step), r.h(off + 2)));
  };
  raise(0x364, 10);
  raise(0x368, 10);
  // The set-up starts +0x2C0 at -1, so this second pair is not raised until something makes that
  // word positive.
  if (r.w(0x2C0) > 0) {
    raise(0x372, 40);
    raise(0x36E, 20);
  }
}

struct KeepCase {
  const char* what;
  Blocks k;
  u16 mode_half;
  // Placed at byte +0x19 of the record that +0x8C points to. It is read unsigned, so 0x85 reloads
  // 133 and not a negative number.
  u8 reload;
  std::vector<u32> draws;
  std::vector<std::pair<u32, i32>> words;  // record words set
  std::vector<std::pair<u32, i32>> halves;
  u64 cycles;  // 0: not counted here
};

void place_keep(const KeepCase& k) {
  const u32 r = side_state(0);
  fill_pattern(r, kSideStateBytes, 2);
  // Timers spread over both signs; the rest as the case gives.
  const u32 timers[] = {0x4C, 0x5C, 0x60, 0x64, 0x68, 0x6C, 0x84, 0xCC, 0xD0, 0x320};
  // Gives -10, -7, -4, -1, 2 and so on up to 17 in list order. The first four of these counters
  // are negative and must stay as they are.
  for (u32 i = 0; i < std::size(timers); ++i) wr32(r + timers[i], static_cast<u32>(static_cast<i32>(i) * 3 - 10));
  wr32(r + 0x8C, kReload);
  wr32(r + 0x330, 0);
  wr32(r + 0x58, 0);
  wr32(r + 0xA4, 0);
  wr32(r + 0x20, 0);
  wr32(r + 0x24, 0);
  wr32(r + 0x40, 0);
  // With +0x38E at 0x7FFF any 12-bit draw is below it, so the history stays put, and +0x368 at 0
  // lets no draw pass the other test. A case has to opt in to either effect.
  wr16(r + 0x38E, 0x7FFF);
  wr16(r + 0x368, 0);
  // Applied after the defaults so that a case's values win, including a zero +0x8C that removes
  // the reload record.
  for (const auto& [off, v] : k.words) wr32(r + off, static_cast<u32>(v));
  for (const auto& [off, v] : k.halves) wr16(r + off, static_cast<u32>(v));
  fill_pattern(kReload, 0x20, 4);
  ram(kReload)[0x19] = k.reload;
  const u32 own = side_block(0), opp = side_block(1);
  wr32(own + 0xC0, k.k.own_c0);
  wr32(own + 0x3F4, k.k.own_3f4);
  ram(own)[0x12F] = k.k.own_12f;
  ram(own)[0x133] = k.k.own_133;
  wr16(opp + 0x28, static_cast<u16>(k.k.opp_28));
  wr16(opp + 0x10C, k.k.opp_10c);
  wr32(opp + 0xC0, k.k.opp_c0);
  ram(opp)[0x133] = k.k.opp_133;
  wr16(kMode, k.mode_half);
  // Side 0 is made current by hand, since the bookkeeping takes its record and both blocks from
  // these pointers and not from arguments.
  wr32(kStatePtr, r);
  wr32(kOwnPtr, own);
  wr32(kOppPtr, opp);
}

TEST_F(Side, BookkeepingFollowsTheDescription) {
  // A baseline that triggers none of the block-driven branches: both bytes of the own block and
  // the opposite byte are 0, and the opposite key is 3 instead of 14. Together with a draw of 0
  // against +0x38E at 1, the history stays still too.
  const Blocks quiet{0x100, 50, 0, 0, 3, 0, 0x200, 0};
  const std::vector<KeepCase> cases = {
      // Four of the nine timers negative: their stores skipped.
      {"quiet", quiet, 0, 0, {0}, {{0x6C, 5}}, {{0x38E, 1}}, 114},
      {"timer at 0 and at -1", quiet, 0, 0, {0}, {{0x4C, 0}, {0x5C, -1}, {0x6C, 0}}, {{0x38E, 1}}, 0},
      {"every timer at 0", quiet, 0, 0, {0},
       {{0x4C, 0}, {0x5C, 0}, {0x6C, 0}, {0x84, 0}, {0x68, 0}, {0x64, 0}, {0x60, 0}, {0xCC, 0}, {0xD0, 0}, {0x320, 0}},
       {{0x38E, 1}}, 118},
      {"+0x6C at -1 reloads and counts at once", quiet, 0, 9, {0}, {{0x6C, -1}}, {{0x38E, 1}}, 0},
      {"+0x6C at -1 without a reload record", quiet, 0, 9, {0}, {{0x6C, -1}, {0x8C, 0}}, {{0x38E, 1}}, 0},
      {"+0x6C at -1 with a zero reload byte", quiet, 0, 0, {0}, {{0x6C, -7}}, {{0x38E, 1}}, 0},
      {"flags from +0x330", quiet, 0, 0, {0}, {{0x330, 0x10001052}, {0x58, 1}, {0xF4, 77}}, {{0x38E, 1}}, 0},
      {"+0x58 off again", quiet, 0, 0, {0}, {{0x330, 0x205}, {0x58, 1}, {0xF4, 77}}, {{0x38E, 1}}, 0},
      {"+0x58 on from off", quiet, 0, 0, {0}, {{0x330, 0x2829}, {0xF4, 77}}, {{0x38E, 1}}, 0},
      {"+0x54 needs exactly bit 0", quiet, 0, 0, {0}, {{0x330, 0x201}}, {{0x38E, 1}}, 0},
      {"opposite kind 14 with 0xBA9", {0x100, 50, 0, 0, 14, 0xBA9, 0x200, 0}, 0, 0, {0}, {}, {{0x38E, 1}}, 0},
      {"opposite kind 14 with 0x1A6", {0x100, 50, 0, 0, 14, 0x1A6, 0x200, 0}, 0, 0, {0}, {}, {{0x38E, 1}}, 0},
      {"opposite kind 14 with another half", {0x100, 50, 0, 0, 14, 0x1A7, 0x200, 0}, 0, 0, {0}, {}, {{0x38E, 1}}, 0},
      {"+0xA4 pair cleared", quiet, 0, 0, {0}, {{0xA4, 3}, {0xA8, 0x101}}, {{0x38E, 1}}, 0},
      {"+0xA4 pair kept on the own word", quiet, 0, 0, {0}, {{0xA4, 3}, {0xA8, 0x100}}, {{0x38E, 1}}, 0},
      {"own +0x133 with +0x24 at 2", {0x100, 50, 0, 1, 3, 0, 0x200, 0}, 0, 0, {0}, {{0x24, 2}}, {{0x38E, 1}}, 0},
      {"own +0x133 with +0x24 at 3", {0x100, 50, 0, 1, 3, 0, 0x200, 0}, 0, 0, {0}, {{0x24, 3}}, {{0x38E, 1}}, 0},
      {"opposite +0x133, draw below +0x368", {0x100, 50, 0, 0, 3, 0, 0x200, 1}, 0, 0, {0x7000, 0},
       {{0x94, 10}}, {{0x368, 1}, {0x38E, 1}}, 0},
      {"opposite +0x133, draw at +0x368", {0x100, 50, 0, 0, 3, 0, 0x200, 1}, 0, 0, {0x7001, 0}, {{0x94, 10}},
       {{0x368, 1}, {0x38E, 1}}, 0},
      {"opposite +0x133 with +0x20 at 2", {0x100, 50, 0, 0, 3, 0, 0x200, 1}, 0, 0, {0}, {{0x20, 2}},
       {{0x368, 1}, {0x38E, 1}}, 0},
      {"history moves", quiet, 0, 0, {0xFFF}, {{0x40, 51}, {0x94, 10}, {0x288, 0x200}, {0x28C, 0x200}, {0x290, 5}},
       {{0x38E, 0xFFF}}, 0},
      {"history moves, three equal", quiet, 0, 0, {0xFFF}, {{0x40, 51}, {0x288, 0x200}, {0x28C, 0x300}},
       {{0x38E, 0xFFF}}, 0},
      {"history stays: +0x40 not above", quiet, 0, 0, {0xFFF}, {{0x40, 50}}, {{0x38E, 0xFFF}}, 0},
      {"history stays: draw below", quiet, 0, 0, {0xFFE}, {{0x40, 51}}, {{0x38E, 0xFFF}}, 0},
      {"own +0x12F: resets and capped values", {0x100, 50, 1, 0, 3, 0, 0x200, 0}, 0, 0, {0}, {{0x2C0, 1}},
       {{0x364, 5}, {0x366, 100}, {0x368, 95}, {0x36A, 100}, {0x36E, 200}, {0x370, 150}, {0x372, 32760},
        {0x374, 32767}, {0x38E, 1}},
       0},
      {"own +0x12F without the second pair", {0x100, 50, 1, 0, 3, 0, 0x200, 0}, 0, 0, {0}, {{0x2C0, 0}},
       {{0x364, -20}, {0x366, -15}, {0x38E, 1}}, 0},
      {"own +0x12F under the mode halfword", {0x100, 50, 1, 0, 3, 0, 0x200, 0}, 1, 0, {0}, {{0x2C0, 1}},
       {{0x364, 5}, {0x366, 100}, {0x38E, 1}}, 0},
      // Top bits, signs and values one off the tests' constants.
      {"a top-bit reload byte", quiet, 0, 0x85, {0}, {{0x6C, -1}}, {{0x38E, 1}}, 0},
      {"opposite kind 14 with 0x8BA9", {0x100, 50, 0, 0, 14, 0x8BA9, 0x200, 0}, 0, 0, {0}, {}, {{0x38E, 1}}, 0},
      {"opposite kind 14 with 0xBA8", {0x100, 50, 0, 0, 14, 0xBA8, 0x200, 0}, 0, 0, {0}, {}, {{0x38E, 1}}, 0},
      {"+0x330 at 0x1053", quiet, 0, 0, {0}, {{0x330, 0x1053}, {0x58, 1}, {0xF4, 77}}, {{0x38E, 1}}, 0},
      {"+0x330 at 0x2828", quiet, 0, 0, {0}, {{0x330, 0x2828}, {0x58, 1}, {0xF4, 77}}, {{0x38E, 1}}, 0},
      {"own +0x133 a top-bit byte", {0x100, 50, 0, 0x80, 3, 0, 0x200, 0}, 0, 0, {0}, {{0x24, 2}}, {{0x38E, 1}}, 0},
      {"opposite +0x133, +0x20 at -1, +0x368 negative", {0x100, 50, 0, 0, 3, 0, 0x200, 1}, 0, 0, {0x7000, 0},
       {{0x20, -1}, {0x94, 10}}, {{0x368, -0x8000}, {0x38E, 1}}, 0},
      {"+0x38E negative: the history moves on any draw", quiet, 0, 0, {0}, {{0x40, 51}, {0x288, 0x200}},
       {{0x38E, -0x8000}}, 0},
      {"own +0x3F4 far below +0x40", {0x100, 0x80000000u, 0, 0, 3, 0, 0x200, 0}, 0, 0, {0xFFF}, {{0x40, 51}},
       {{0x38E, 0xFFF}}, 0},
      {"history: +0x28C off t in the sign bit", quiet, 0, 0, {0xFFF},
       {{0x40, 51}, {0x288, 0x200}, {0x28C, static_cast<i32>(0x80000200u)}}, {{0x38E, 0xFFF}}, 0},
      {"history: +0x28C one off t", quiet, 0, 0, {0xFFF}, {{0x40, 51}, {0x288, 0x200}, {0x28C, 0x201}},
       {{0x38E, 0xFFF}}, 0},
      {"own +0x12F under a top-bit mode halfword", {0x100, 50, 1, 0, 3, 0, 0x200, 0}, 0x8000, 0, {0}, {{0x2C0, 1}},
       {{0x364, 5}, {0x366, 100}, {0x38E, 1}}, 0},
  };
  for (const KeepCase& k : cases) {
    SCOPED_TRACE(k.what);
    const auto init = [&k](EeContext&) { place_keep(k); };
    // Places the fixture before the run so that the model can start from the same record bytes the
    // routine will see.
    init(ps2::live_context);
    Record want;
    std::memcpy(want.b.data(), ram(side_state(0)), kSideStateBytes);
    keep_model(want, k.k, k.mode_half, k.reload, k.draws);
    const harness::Outcome o =
        harness::checked_run(kKeep, setup(k.draws, init, {{side_state(0), kSideStateBytes}}));
    for (u32 i = 0; i < kSideStateBytes; ++i)
      ASSERT_EQ(ram(side_state(0))[i], want.b[i]) << "byte +0x" << std::hex << i;
    // The first draw only behind the opposite block's byte +0x133 and +0x20 below 2.
    const bool gated =
        std::any_of(k.words.begin(), k.words.end(), [](const auto& p) { return p.first == 0x20 && p.second >= 2; });
    // The second draw happens in each case, the first only behind its two conditions, so a routine
    // that drew too early or too often fails here even if the record matches.
    EXPECT_EQ(u16_random::calls(), k.k.opp_133 != 0 && !gated ? 2u : 1u);
    if (k.cycles != 0) {
      EXPECT_EQ(o.cycles, k.cycles);
    }
    // Ending at the +0x12F test or the mode half's, v0 keeps the unsigned half.
    if (k.k.own_12f == 0 || k.mode_half != 0) {
      EXPECT_EQ(o.ctx.gpr[v0].lo, k.mode_half);
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, sp, gp, ra}));
  }
}

// The edges stated as examples: literal values rather than the model's.
TEST_F(Side, BookkeepingExamples) {
  const Blocks quiet{0x100, 50, 0, 0, 3, 0, 0x200, 0};
  const u32 r = side_state(0);
  // The inner lambda refers to the case by reference, which holds because the temporary passed in
  // lives until the run has finished.
  const auto run = [r](const KeepCase& k) {
    harness::checked_run(kKeep, setup(k.draws, [&k](EeContext&) { place_keep(k); }, {{r, kSideStateBytes}}));
  };
  // A timer at 0 goes to -1, one at -1 stays there.
  run({"timer", quiet, 0, 0, {0}, {{0x4C, 0}, {0x5C, -1}, {0x6C, -1}}, {{0x38E, 1}}, 0});
  EXPECT_EQ(rd32(r + 0x4C), 0xFFFFFFFFu);
  EXPECT_EQ(rd32(r + 0x5C), 0xFFFFFFFFu);
  EXPECT_EQ(rd32(r + 0x6C), 0xFFFFFFFFu);
  // +0x6C at -1 with a reload byte of 9 ends the step at 8.
  run({"reload", quiet, 0, 9, {0}, {{0x6C, -1}}, {{0x38E, 1}}, 0});
  EXPECT_EQ(rd32(r + 0x6C), 8u);
  // A capped value above its cap comes down to it.
  run({"cap", {0x100, 50, 1, 0, 3, 0, 0x200, 0}, 0, 0, {0}, {}, {{0x364, 120}, {0x366, 100}, {0x38E, 1}}, 0});
  EXPECT_EQ(rd16(r + 0x364), 100u);
  // The sum wraps as a signed half: 32767 + 10 is below any cap.
  run({"wrap", {0x100, 50, 1, 0, 3, 0, 0x200, 0}, 0, 0, {0}, {}, {{0x364, 32767}, {0x366, 5}, {0x38E, 1}}, 0});
  EXPECT_EQ(static_cast<i16>(rd16(r + 0x364)), -32759);
  // The flag of the opposite kind is replaced by the old +0x290 when the
  // history moves.
  run({"moved", {0x100, 50, 0, 0, 14, 0xBA9, 0x200, 0}, 0, 0, {0xFFF}, {{0x40, 99}, {0x288, 1}, {0x28C, 2}, {0x290, 3}},
       {{0x38E, 0}}, 0});
  EXPECT_EQ(rd32(r + 0x294), 3u);
  EXPECT_EQ(rd32(r + 0x290), 2u);
  EXPECT_EQ(rd32(r + 0x28C), 1u);
  EXPECT_EQ(rd32(r + 0x288), 0x200u);
  // After the move +0x28C is 1, which differs from the new entry 0x200, so the three-equal flag is
  // off.
  EXPECT_EQ(rd32(r + 0x298), 0u);
  EXPECT_EQ(rd32(r + 0x40), 50u);
}

// ---- the entry sweep ----------------------------------------------------------------

constexpr u32 kScratch = 0x200000;

TEST_F(Side, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1, and the decision step's miss
  // The swept range covers the four routines from the set-up to the end of the bookkeeping.
  // Pinning the count makes a changed entry table show up by itself.
  const std::vector<u32> mine = harness::entries_in<L>({{kSetUp, kKeepEnd}});
  EXPECT_EQ(mine.size() - 1, 22u);
  harness::Setup s{.init =
                       [](EeContext& c) {
                         c.gpr[sp].lo = kSp;
                         c.gpr[gp].lo = kGp;
                         u16_random::answer({1});
                         wr32(kStatePtr, side_state(0));
                         wr32(kOwnPtr, side_block(0));
                         wr32(kOppPtr, side_block(1));
                         // No reload record, so the bookkeeping has no pointer to follow there.
                         wr32(side_state(0) + 0x8C, 0);
                         // The step's record names side 0; the decision step's
                         // descriptors and accumulator index stay in bounds.
                         wr16(kScratch + 0x20, 0);
                         for (u32 side = 0; side < 2; ++side) wr32(side_block(side) + 0xC0, kScratch);
                         wr16(side_block(0), 0);
                         // Entries in the middle of a routine expect registers that earlier code
                         // would have loaded. Pointing them at scratch keeps accesses through them
                         // inside memory the sweep declares.
                         for (u32 r : {a0, a1, a2, a3, t0, v0, v1, s0, s1}) c.gpr[r].lo = kScratch;
                         c.gpr[s4].lo = side_state(0);
                         // The set-up's side index, the step's half pointer.
                         const u32 at = harness::sweep_address();
                         // Must follow the loop above, which has set s1 to scratch. Within the
                         // set-up s1 is a side index, so an address there would select a record
                         // far out of range.
                         c.gpr[s1].lo = at >= kSetUp && at < kOpposite ? 0 : kScratch;
                         c.gpr[a2].lo = at >= kStep && at < kKeep ? kScratch + 0x10 : 0;  // the step's half pointer
                       },
                   .memory = {{ram(kScratch), 0x800}},
                   .max_dispatches = 500,
                   .writes = pointer_writes() + Spans{{kScratch, 0x800}, {kSeed, 4}, {kWords, 8},
                                                      {gp_word(kDecisionCode), 4},
                                                      {kSideStates, 2 * kSideStateBytes},
                                                      {kSlotTable, kSlots * kSlotBytes}},
                   .frame = 0xA0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
