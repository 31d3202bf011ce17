// The decision step and its item codes of unit 0x380000 (with the harness
// probes); the chain's tests in units 0x384000 and 0x388000 and the stream
// lookup of unit 0x36C000 are recording stubs with scripted answers, unit
// 0x40C000's random routine answers scripted values for the bookkeeping.
// The translation tables and item streams are game data: fixtures.
#include <gtest/gtest.h>

#include <cstring>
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
using u16_random::kRand;
using u16_support::fill_pattern;
using u16_support::kSp;
using L = kit::UnitInfo<0x380000>;

constexpr u32 kDecide = 0x380F38, kDecideEnd = 0x3811E8, kStreamItem = 0x3811E8, kCommand = 0x381278;
constexpr u32 kOwnTest = 0x381408, kTake = 0x381418, kTakeEnd = 0x3814C8, kStreamOf = 0x36CF30;
constexpr u32 kItemBits = 0x5073F0, kMasks = 0x507410, kMaskBits = 0x507428, kLowBits = 0x507440, kBit14 = 0x507448;
constexpr u32 kStream = 0x300000, kDescOwn = 0x300100, kDescOpp = 0x300200;
constexpr u32 kStatePtr = gp_word(kCurrentState), kCodeWord = gp_word(kDecisionCode);
constexpr u32 kR = side_state(0), kOwn = side_block(0), kOpp = side_block(1);

// The chain in its order, with the code each test leaves.
struct Link {
  u32 test, code;
};
constexpr Link kChain[25] = {
    {0x381D30, 1},  {0x381BF8, 2},  {0x388DE0, 3},  {0x381408, 5},  {0x388FA8, 4},  {0x38A408, 6},  {0x38AD00, 22},
    {0x38A500, 7},  {0x38AC40, 23}, {0x388170, 8},  {0x388DA8, 9},  {0x385C80, 10}, {0x38ABE8, 22}, {0x3864E8, 11},
    {0x389B70, 12}, {0x389D58, 13}, {0x38A780, 20}, {0x387600, 14}, {0x3879A0, 15}, {0x387DA8, 16}, {0x38A928, 21},
    {0x388278, 17}, {0x387120, 18}, {0x388840, 19}, {0x388D70, 99}};


// Fixture tables with a bit pattern of their own in every half.
void place_tables() {
  for (u32 i = 0; i < 16; ++i) wr16(kItemBits + 2 * i, 0x1000 * (i & 7) + (i << 8 & 0xF00) + 0x0001 + i);
  const u16 masks[10] = {0x0000, 0x0001, 0x0006, 0x0008, 0x0030, 0x0040, 0x0080, 0x0100, 0x0000, 0x0001};
  for (u32 i = 0; i < 10; ++i) wr16(kMasks + 2 * i, masks[i]);
  for (u32 i = 0; i < 10; ++i) wr16(kMaskBits + 2 * i, 0x0100u << (i % 8) | i);
  const u16 low[4] = {0x0002, 0x0004, 0x0008, 0x8000};
  for (u32 i = 0; i < 4; ++i) wr16(kLowBits + 2 * i, low[i]);
  wr16(kBit14, 0x4000);
}

// The description's translation of an item.
u16 translated(u16 c) {
  u16 r = rd16(kItemBits + 2 * (c & 0xF));
  if (c & 0x100) r |= 0x80;
  if (c & 0x200) r |= 0x10;
  if (c & 0x400) r |= 0x40;
  if (c & 0x800) r |= 0x20;
  return r;
}

// The description's composed code, with the mask index found.
u16 composed(u16 c, u32& index) {
  const u32 m = (c >> 5) & 0x1FF;
  u32 i = 9;
  while (i > 0 && (rd16(kMasks + 2 * i) & m) == 0) --i;
  index = i;
  u16 t = 0;
  for (u32 k = 0; k < 4; ++k)
    if (c & (1u << k)) t |= rd16(kLowBits + 2 * k);
  if (c & 0x4000) t |= rd16(kBit14);
  return static_cast<u16>(t | rd16(kMaskBits + 2 * i));
}

// The side as the decision step and the bookkeeping find it.
void place_side() {
  fill_pattern(kR, kSideStateBytes, 1);
  fill_pattern(kOwn, 0x420, 2);
  fill_pattern(kOpp, 0x420, 3);
  wr32(kStatePtr, kR);
  wr32(gp_word(kOwnBlock), kOwn);
  wr32(gp_word(kOppositeBlock), kOpp);
  wr32(kOwn + 0xC0, kDescOwn);
  wr32(kOpp + 0xC0, kDescOpp);
  fill_pattern(kDescOwn, 0x10, 4);
  fill_pattern(kDescOpp, 0x10, 5);
  wr16(kOwn + 0x2A, 3);
  wr16(kOwn + 0x00, 1);
  wr32(kR + 0x8C, 0);  // the bookkeeping's reload record
  wr32(kOwn + 0x188, 0);  // test 4 does not act
  wr16(gp_word(kModeHalf), 0);
  wr32(kCodeWord, 0x77);
  wr32(kR + 0x0C, 0);
  wr16(kR + 0x0A, 0);
}

// Every chain test answers 0 but the one given (0: none).
void script_chain(u32 acting) {
  for (const Link& l : kChain)
    if (l.test >= 0x384000) harness::script(l.test, {.v0 = l.test == acting ? 1u : 0u, .f0 = 0, .writes = {}});
}

Spans decide_writes() { return {{kR, kSideStateBytes}, {kCodeWord, 4}, {kOwn + 0x12B, 1}}; }

class Decide : public u16_support::Fixture<0x380000, 0x40C000, 0x384000, 0x388000, 0x36C000> {
 protected:
  static harness::Setup setup(std::function<void(EeContext&)> init, Spans writes, u32 frame = 0) {
    return u16_support::setup({0}, std::move(init), std::move(writes), frame,
                              {{ram(kR), kSideStateBytes}, {ram(kCodeWord), 4}});
  }
  // A run from inside the step: its frame made, ra saved, v0 the last answer.
  static harness::Setup inside(u64 answer, std::function<void(EeContext&)> more) {
    return setup(
        [answer, more](EeContext& c) {
          place_side();
          c.gpr[sp].lo = kSp - 0x10;
          wr64(kSp - 0x10, 0x1000);
          c.gpr[v0].lo = answer;
          more(c);
        },
        decide_writes(), 0x10);
  }
};

std::vector<u32> tests_called(const harness::Outcome& o) {
  std::vector<u32> t;
  for (const auto& call : o.calls)
    if (call.target != kRand) t.push_back(call.target);
  return t;
}

// ---- 0x380F38 the chain --------------------------------------------------------------

// Test k the first to act: its code is recorded and no later test runs.
// Tests 1 and 2 are this unit's own, not written yet: their runs start at
// their return points with the answer in v0.
TEST_F(Decide, TheFirstActingTestLeavesItsCode) {
  for (u32 k = 1; k <= 25; ++k) {
    SCOPED_TRACE(testing::Message() << "test " << k);
    const u32 acting = kChain[k - 1].test;
    const u32 start = k == 1 ? 0x380FFC : 0x38100C;
    const u64 answer = k <= 2 ? 1 : 0;
    const harness::Setup s = inside(answer, [acting](EeContext&) {
      script_chain(acting);
      wr32(kOwn + 0x188, acting == kOwnTest ? 1 : 0);
    });
    const harness::Outcome o = harness::checked_run(start, s);
    EXPECT_EQ(rd32(kCodeWord), kChain[k - 1].code);
    std::vector<u32> want;
    for (u32 j = 3; j <= k; ++j)  // test 4 is this unit's own
      if (kChain[j - 1].test >= 0x384000) want.push_back(kChain[j - 1].test);
    EXPECT_EQ(tests_called(o), want);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // Per test four words, the code's store and the tail's fifteen.
    const u64 own = harness::own_cycles(start, kDecide, kDecideEnd, s).own;
    EXPECT_EQ(own, k <= 2 ? 17u : 4u * k + 9);
  }
}

// No test acting, the last included: the code word keeps its value.
TEST_F(Decide, AChainWithoutAnActingTestKeepsTheCode) {
  const harness::Setup s = inside(0, [](EeContext&) { script_chain(0); });
  const harness::Outcome o = harness::checked_run(0x38100C, s);
  EXPECT_EQ(rd32(kCodeWord), 0x77u);
  EXPECT_EQ(tests_called(o).size(), 22u);
  EXPECT_EQ(harness::own_cycles(0x38100C, kDecide, kDecideEnd, s).own, 108u);
}

// From the start with neither a pending code nor a stream: the whole chain,
// its first two tests this unit's own (the side state update, the choice
// with its mode 0), the others answering 0 up to the last.
TEST_F(Decide, TheWholeChainRunsFromTheStart) {
  const auto init = [](EeContext&) {
    place_side();
    script_chain(kChain[24].test);
    fill_pattern(kDescOwn, 0x30, 4);
    fill_pattern(kDescOpp, 0x30, 5);
    wr32(kDescOpp + 0x0C, kStream);
    wr16(kOwn + 0xE0, 0);
    wr16(kOwn + 0x02, 1);
    wr16(kOwn + 0x1E, 0);
    ram(0x43B7F8)[0] = 0;
    wr32(kR + 0x274, 10);
  };
  const harness::Outcome o = harness::checked_run(kDecide, setup(init, decide_writes()));
  EXPECT_EQ(rd32(kCodeWord), 99u);
  EXPECT_EQ(rd32(kR + 0xBC), 0u);   // the update ran
  EXPECT_EQ(rd32(kR + 0x274), 9u);
  EXPECT_EQ(rd32(kR + 0x124), 0xFFFFFFFFu);  // the choice in mode 0
  std::vector<u32> want = {0x38ACA8};
  for (const Link& l : kChain)
    if (l.test >= 0x384000) want.push_back(l.test);
  EXPECT_EQ(tests_called(o), want);
}

// A pending code: recorded as code 0, the derived fields refreshed, no test
// run, then the bookkeeping.
TEST_F(Decide, APendingCodeSkipsTheChain) {
  place_tables();
  for (const bool moved : {true, false}) {
    SCOPED_TRACE(moved ? "level moved" : "level kept");
    const auto init = [moved](EeContext&) {
      place_side();
      script_chain(0);
      wr16(kR + 0x0A, 0x1234);
      wr32(kR + 0x0C, kStream);
      wr16(kR + 0x04, 0xFFFF);
      wr16(kOwn + 0xC4, 0x8001);
      wr32(kR + 0x44, moved ? 5 : 0xFFFF8001u);
      // the block index signed (-1: the word before the accumulators), the half unsigned
      wr16(kOwn + 0x00, moved ? 2 : 0xFFFF);
      wr16(kOwn + 0x144, moved ? 0x000F : 0x800F);
      wr32(kR + 0x27C + 8, 0x00001000);
      wr32(kR + 0x27C - 4, 0x00002000);
      wr32(kR + 0x8C, 0xABCD);
    };
    const harness::Setup s = setup(init, decide_writes());
    const harness::Outcome o = harness::checked_run(kDecide, s);
    EXPECT_EQ(rd32(kCodeWord), 0u);
    EXPECT_TRUE(tests_called(o).empty());
    EXPECT_EQ(rd16(kR + 0x06), 0x1234u);
    EXPECT_EQ(rd16(kR + 0x0A), 0u);
    EXPECT_EQ(rd32(kR + 0x0C), kStream);  // the stream waits for the next step
    EXPECT_EQ(rd32(kR + 0x8C), 0u);
    EXPECT_EQ(rd16(kR + 0x04), moved ? 0u : 0xFFFFu);
    EXPECT_EQ(rd32(kR + 0x44), 0xFFFF8001u);
    EXPECT_EQ(rd32(kR + 0x32C), rd32(kDescOwn + 8));
    EXPECT_EQ(rd32(kR + 0x330), rd32(kDescOwn + 4));
    EXPECT_EQ(rd32(kR + 0x334), rd16(kDescOwn + 8));
    EXPECT_EQ(rd32(kR + 0x338), rd32(kDescOpp + 8));
    EXPECT_EQ(rd32(kR + 0x33C), rd32(kDescOpp + 4));
    EXPECT_EQ(rd32(kR + 0x340), rd16(kDescOpp + 8));
    EXPECT_EQ(rd32(kR + 0x27C + 8), moved ? 0x00001000u + (0xFu << 12) : 0x00001000u);
    EXPECT_EQ(rd32(kR + 0x27C - 4), moved ? 0x00002000u : 0x00002000u + (0x800Fu << 12));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(harness::own_cycles(kDecide, kDecide, kDecideEnd, s).own, moved ? 62u : 59u);
  }
}

// Bit 4 of the side's bits cleared after the chain: the own kind 0x21 with
// byte +0x401 clear, or under the mode halfword with gp - 0x6FAC clear.
TEST_F(Decide, TheClearingTest) {
  const struct {
    i16 kind;
    i8 b401;
    u16 mode;
    u32 word;
    u16 bits;
    bool cleared;
  } cases[] = {
      {0x21, 0, 0, 1, 0x0004, true},   {0x21, 0, 0, 1, 0xFFFB, false}, {0x21, 1, 0, 0, 0x0004, false},
      {0x21, -1, 1, 0, 0x00FF, true},  {0x20, 0, 1, 0, 0x0004, true},  {0x20, 0, 1, 1, 0x0004, false},
      {0x20, 0, 0, 0, 0x0004, false},  {0x21, 1, 1, 7, 0xFFFF, false},
  };
  for (const auto& k : cases) {
    const auto kcase = k;
    const harness::Setup s = inside(1, [kcase](EeContext&) {
      wr16(kOwn + 0x2A, static_cast<u16>(kcase.kind));
      ram(kOwn)[0x401] = static_cast<u8>(kcase.b401);
      wr16(gp_word(kModeHalf), kcase.mode);
      wr32(gp_word(-0x6FAC), kcase.word);
      wr16(kR + 0x06, kcase.bits);
    });
    harness::checked_run(0x38117C, s);
    EXPECT_EQ(rd16(kR + 0x06), k.cleared ? 0u : k.bits) << k.kind << " " << int{k.b401} << " " << k.mode;
    EXPECT_EQ(rd32(kCodeWord), 99u);
  }
}

// ---- 0x381418 / 0x3811E8 items ----------------------------------------------------------

TEST_F(Decide, ItemsAreTranslatedFromTheirFourLowBitsAndBitsEightToEleven) {
  place_tables();
  const u16 codes[] = {0x0000, 0x000F, 0x0100, 0x0200, 0x0400, 0x0800, 0x0F00, 0xF0F0, 0xFFFF, 0x1234, 0x8009};
  for (const u16 code : codes) {
    SCOPED_TRACE(testing::Message() << "item 0x" << std::hex << code);
    for (const u16 next : {u16{0}, u16{0x0005}, u16{0x8000}}) {
      const auto init = [code, next](EeContext& c) {
        place_side();
        wr16(kStream, code);
        wr16(kStream + 2, next);
        c.gpr[a0].lo = kStream;
      };
      // From the stream routine, given the item.
      harness::Outcome o = harness::checked_run(kStreamItem, setup(init, decide_writes()));
      EXPECT_EQ(rd16(kR + 0x06), translated(code));
      EXPECT_EQ(rd32(kR + 0x0C), next != 0 ? kStream + 2 : 0u);
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
      EXPECT_EQ(o.cycles, 26u);
      // Taken by the step from the record's stream.
      o = harness::checked_run(kTake, setup(
                                          [init](EeContext& c) {
                                            init(c);
                                            wr32(kR + 0x0C, kStream);
                                          },
                                          decide_writes()));
      EXPECT_EQ(rd16(kR + 0x06), translated(code));
      EXPECT_EQ(rd32(kR + 0x0C), next != 0 ? kStream + 2 : 0u);
      EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
      EXPECT_EQ(o.cycles, 31u);
    }
  }
}

// A table half with bit 15 set (a fixture's) is read unsigned: a3 keeps
// the translated bits as the half stored.
TEST_F(Decide, ItemBitsWithBit15SetAreReadUnsigned) {
  place_tables();
  wr16(kItemBits + 2 * 9, 0x8421);
  const u16 code = 0x0909;  // entry 9, bit 8 giving 0x80, bit 11 0x20
  ASSERT_EQ(translated(code), 0x84A1u);
  const auto init = [code](EeContext& c) {
    place_side();
    wr16(kItemBits + 2 * 9, 0x8421);
    wr16(kStream, code);
    wr16(kStream + 2, 0);
    c.gpr[a0].lo = kStream;
  };
  for (const bool take : {false, true}) {
    SCOPED_TRACE(take ? "taken by the step" : "the stream routine");
    const harness::Outcome o = harness::checked_run(take ? kTake : kStreamItem, setup(
                                                                                   [init](EeContext& c) {
                                                                                     init(c);
                                                                                     wr32(kR + 0x0C, kStream);
                                                                                   },
                                                                                   decide_writes()));
    EXPECT_EQ(rd16(kR + 0x06), 0x84A1u);
    EXPECT_EQ(o.ctx.gpr[a3].lo, 0x84A1u);
  }
}

TEST_F(Decide, TakingPrefersThePendingCode) {
  place_tables();
  const struct {
    u16 pending;
    u32 stream;
    u64 v0;
    u16 bits;
    u32 stream_after;
    u64 cycles;
  } cases[] = {
      {0x0F0F, kStream, 1, 0x0F0F, kStream, 8},  // untranslated, the stream waits
      {0x0000, 0, 0, 0x5A5A, 0, 8},             // nothing to take
      {0x8000, 0, 1, 0x8000, 0, 8},
  };
  for (const auto& k : cases) {
    const auto kcase = k;
    const harness::Outcome o = harness::checked_run(kTake, setup(
                                                              [kcase](EeContext&) {
                                                                place_side();
                                                                wr16(kR + 0x06, 0x5A5A);
                                                                wr16(kR + 0x0A, kcase.pending);
                                                                wr32(kR + 0x0C, kcase.stream);
                                                                wr32(kStream, 0x00020001);
                                                              },
                                                              decide_writes()));
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(rd16(kR + 0x06), k.bits);
    EXPECT_EQ(rd16(kR + 0x0A), 0u);
    EXPECT_EQ(rd32(kR + 0x0C), k.stream_after);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- 0x381278 command codes ----------------------------------------------------------------

TEST_F(Decide, CommandCodeEightThousandThreeMarksTheOwnBlock) {
  const harness::Outcome o = harness::checked_run(kCommand, setup(
                                                                [](EeContext& c) {
                                                                  place_side();
                                                                  ram(kOwn)[0x12B] = 0;
                                                                  wr16(kR + 0x06, 0xFFFF);
                                                                  wr32(kR + 0x0C, kStream);
                                                                  wr32(kR + 0x8C, 0x1111);
                                                                  c.gpr[a0].lo = 0xABCD8003;
                                                                  c.gpr[a1].lo = 0x2222;
                                                                },
                                                                decide_writes()));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(ram(kOwn)[0x12B], 1u);
  EXPECT_EQ(rd16(kR + 0x06), 0u);
  EXPECT_EQ(rd32(kR + 0x0C), kStream);
  EXPECT_EQ(rd32(kR + 0x8C), 0x1111u);
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(o.cycles, 19u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, gp, ra}));
}

TEST_F(Decide, StreamCommandsStartTheirStream) {
  place_tables();
  const struct {
    u64 a0;
    u16 item, next;
    u64 cycles;
  } cases[] = {{0x8001, 0x0103, 7, 50}, {0x8002, 0x0F00, 0, 50}, {0x8006, 0x0001, 1, 55},
               {0xFFFF, 0x0800, 0, 55}, {0x7777FFFFFFFF8001ull, 0x000A, 2, 50}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << k.a0);
    const auto kcase = k;
    const auto init = [kcase](EeContext& c) {
      place_side();
      harness::script(kStreamOf, {.v0 = kStream - 2, .f0 = 0, .writes = {}});
      wr16(kStream, kcase.item);
      wr16(kStream + 2, kcase.next);
      c.gpr[a0].lo = kcase.a0;
      c.gpr[a1].lo = 0x3333;
    };
    const harness::Outcome o = harness::checked_run(kCommand, setup(init, decide_writes()));
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, kStreamOf);
    EXPECT_EQ(o.calls[0].a[0], k.a0 & 0xFFFF);
    EXPECT_EQ(rd16(kR + 0x06), translated(k.item));
    EXPECT_EQ(rd32(kR + 0x0C), k.next != 0 ? kStream + 2 : 0u);
    EXPECT_EQ(rd32(kR + 0x8C), 0x3333u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, ~0ull);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// The composed codes against the description's rule, with their charges:
// the mask search from index 9 down, eight or eleven words a low bit.
u64 composed_cycles(u16 c, u32 index) {
  u64 n = 15 + 15 + 3 + 5 + 4;
  n += index == 9 ? 8 : index == 0 ? 8 + 3 + 9 * 8 : 8 + 3 + 9 * (8 - index) + 6;
  for (u32 k = 0; k < 4; ++k) n += (c & (1u << k)) ? 11 : 8;
  if (c & 0x4000) n += 2;
  return n;
}

TEST_F(Decide, OtherCodesAreComposed) {
  place_tables();
  const u16 codes[] = {0x0000, 0x8004, 0x8005, 0x7FFF, 0x0020, 0x0040, 0x00C0, 0x0100, 0x0600,
                       0x1000, 0x2000, 0x3FE0, 0x400F, 0x4000, 0x0005, 0x000A, 0x2A55};
  for (const u16 code : codes) {
    SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << code);
    const harness::Outcome o = harness::checked_run(kCommand, setup(
                                                                  [code](EeContext& c) {
                                                                    place_side();
                                                                    c.gpr[a0].lo = code;
                                                                    c.gpr[a1].lo = 0x4444;
                                                                  },
                                                                  decide_writes()));
    u32 index = 0;
    const u16 want = composed(code, index);
    EXPECT_EQ(rd16(kR + 0x06), want);
    EXPECT_EQ(o.ctx.gpr[v0].lo, want);
    EXPECT_EQ(rd32(kR + 0x8C), 0x4444u);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.cycles, composed_cycles(code, index)) << "mask index " << index;
  }
  // Code 0: no mask, no low bit: the half at 0x507428 alone.
  u32 index = 0;
  EXPECT_EQ(composed(0, index), rd16(kMaskBits));
}

TEST_F(Decide, TheOwnBlockTest) {
  for (const u32 word : {0u, 1u, 0x80000000u}) {
    const harness::Outcome o = harness::checked_run(kOwnTest, setup(
                                                                  [word](EeContext&) {
                                                                    place_side();
                                                                    wr32(kOwn + 0x188, word);
                                                                  },
                                                                  {}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, word != 0 ? 1u : 0u);
    EXPECT_EQ(o.cycles, 4u);
  }
}

// ---- the entry sweep ----------------------------------------------------------------

TEST_F(Decide, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1, and the chain's first miss
  const std::vector<u32> mine = harness::entries_in<L>({{kDecide, kTakeEnd}});
  EXPECT_EQ(mine.size() - 1, 36u);
  place_tables();
  harness::Setup s{.init =
                       [](EeContext& c) {
                         c.gpr[sp].lo = kSp;
                         c.gpr[gp].lo = kGp;
                         u16_random::answer({1});
                         place_side();
                         script_chain(0);
                         harness::script(kStreamOf, {.v0 = kStream, .f0 = 0, .writes = {}});
                         wr32(kStream, 0);
                         for (u32 r : {a0, a1, a2, a3, t0, t1, v0, v1, s0}) c.gpr[r].lo = kStream;
                         c.gpr[t0].lo = kMasks;
                         c.gpr[a1].lo = 0;
                       },
                   .max_dispatches = 500,
                   .writes = decide_writes() + Spans{{kStream, 0x100}},
                   .frame = 0x20};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
