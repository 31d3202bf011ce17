// The counter rows and the slot display of unit 0x3C0000 (with the harness
// probes): the set-up jump 0x3C1C90, the copies 0x3C1C98, the panel 0x3C1DA0,
// the blink reset 0x3C1EC0 and the rows and slots 0x3C1F08 with their
// blinks. Units 0x3CC000 and 0x39C000 answer call by call; each call's ra,
// the colour doubleword and the depth word it finds are noted. The counter,
// panel, row and side records, the mode byte, the byte table 0x51F678 and
// the halfwords the rows read are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/draw_services.h"
#include "tests/generated/common/store_order.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/003c0000/counter_records.h"
#include "tests/support/capture_stderr.h"

// Runs six routines on fixture records through harness::checked_run and compares their calls,
// return addresses, charges, stores and final records with values worked out here. For the rows
// and slots that working out is a model: a World holds the inputs, expected() turns it into the
// list of calls and the charge while changing its counter records in place, and expect_frame()
// writes the World to memory, runs the routine and compares the two. Because the changed records
// stay in the World, calling expect_frame() again on it plays the next frame, which the 200-frame
// blink tests rely on. The last two tests cover the register save slots and entry at every address
// of the range.
ANSWERS_IN_TURN_UNIT(003cc000)
ANSWERS_IN_TURN_UNIT(0039c000)

namespace {

using namespace unit_test;
using namespace counter_records;
using L = kit::UnitInfo<0x3C0000>;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
constexpr u32 kSetUp = 0x3C1C90, kCopies = 0x3C1C98, kPanel = 0x3C1DA0, kReset = 0x3C1EC0, kRows = 0x3C1F08;
constexpr u32 kLayout = 0x3CF608, kFilter = 0x3CD918, kBlend = 0x3CD868, kNumber = 0x3CF230, kPause = 0x39C778,
              kBlended = 0x3CE398, kPair = 0x3CE258, kIcon = 0x3CF1C0;
// All four lie within the 0x8000 bytes below gp that SetUp clears, so a test that does not set
// them starts from zero. The depth word is 8 bytes below the colour doubleword.
constexpr u32 kColour = kGp - 0x69B8, kDepth = kGp - 0x69C0, kIcons = kGp - 0x7428, kSlots = kGp - 0x7480;
constexpr u32 kModeByte = 0x43B7F8, kBackgrounds = 0x51F678;
// Both are 32-bit patterns held in 64 bits: the routine is expected to store the whole doubleword
// with a zero upper half.
constexpr u64 kPlain = 0x80808080u, kDim = 0x801E1E64u;
// Both halves are non-zero, so a store that reached only the lower word would leave 0xDEADBEEF
// above it and fail the comparison.
constexpr u64 kColourBefore = 0xDEADBEEFCAFEF00Dull;
constexpr u32 kDepthBefore = 0x8123450F;

// Each call into the stand-ins, with its ra, the colour and depth words.
using Seen = draw_services::Call;

class Counters : public draw_services::NotedTest {
 protected:
  // The base SetUp runs first; the clearing then keeps the icon, slot, colour and depth values of
  // one test from reaching the next.
  void SetUp() override {
    NotedTest::SetUp();
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
  }
};

// What the rows and slots may store to besides their stack frame: both counter records, the colour
// doubleword and the depth word.
const Spans kRecordWrites = {{kCounters, 2 * kCounterBytes}, {kColour, 8}, {kDepth, 4}};

// ---- 0x3C1C90 ---------------------------------------------------------------------------------------

TEST_F(Counters, TheSetUpJumpsToLayoutTwoWithTheCallersReturn) {
  const harness::Outcome o = harness::checked_run(kSetUp, {.init = from_marked(kSp, kGp)});
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].target, kLayout);
  EXPECT_EQ(o.calls[0].a[0], 2u);
  ASSERT_EQ(draw_services::last(1).size(), 1u);
  EXPECT_EQ(draw_services::last(1)[0].ra, 0x1000u) << "a jump: the callee returns to the caller";
  EXPECT_EQ(o.cycles, 2u);
  // a0 is listed with sp, gp and ra because the routine loads 2 into it, so it cannot still hold
  // its starting mark.
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, a0}));
}

// ---- 0x3C1C98 ---------------------------------------------------------------------------------------

Counter junk_counter(u32 k) {
  Counter r;
  // Each of the twenty words of the two records is different, from 0x8B010101 for word 0 of record
  // 0 to 0x9E141414 for word 9 of record 1. A value taken from the wrong word or the wrong record
  // therefore shows.
  for (u32 w = 0; w < 10; ++w) r[w] = static_cast<i32>(0x8A000000u + 0x01010101u * (10 * k + w + 1));
  return r;
}

TEST_F(Counters, TheCopiesClearTheShakeAndCopyTheFirstValues) {
  const harness::Outcome o = harness::checked_run(
      kCopies, {.init = from_marked(kSp, kGp,
                                    [](EeContext&) {
                                      fill_panels();
                                      write_counter(0, junk_counter(0));
                                      write_counter(1, junk_counter(1));
                                    }),
                .writes = {{kCounters, 2 * kCounterBytes}, {kPanels, 4 * kPanelBytes}}});
  for (u32 i = 0; i < 2; ++i) {
    // Starting from the junk and changing three words also proves that the other seven words of
    // the record are left alone.
    Counter want = junk_counter(i);
    want[kShake] = 0;
    want[kTrail0] = static_cast<i32>(panel_word(i, 0, 3));
    want[kTrail1] = static_cast<i32>(panel_word(i, 1, 3));
    EXPECT_EQ(read_counter(i), want) << "counter record " << i;
    for (u32 j = 0; j < 2; ++j)
      for (u32 f = 0; f < 12; ++f) {
        // Words 6 and 7 are cleared and words 3 and 4 are copied to 8 and 9; the other eight must
        // still hold what fill_panels put there. Word 3 thus ends in two places, word 8 of the
        // panel and the trail word of the counter record.
        u32 w = panel_word(i, j, f);
        if (f == 6 || f == 7) w = 0;
        if (f == 8) w = panel_word(i, j, 3);
        if (f == 9) w = panel_word(i, j, 4);
        EXPECT_EQ(rd32(panel(i, j) + 4 * f), w) << "panel (" << i << ", " << j << ") word " << f;
      }
  }
  // Per side the shake word, then per panel +0x18, +0x1C, the counter copy, +0x20, +0x24.
  std::vector<u32> order;
  for (u32 i = 0; i < 2; ++i) {
    order.push_back(counter_at(i));
    for (u32 j = 0; j < 2; ++j)
      for (u32 a : {panel(i, j) + 0x18, panel(i, j) + 0x1C, counter_at(i) + 4 + 4 * j, panel(i, j) + 0x20,
                    panel(i, j) + 0x24})
        order.push_back(a);
  }
  std::vector<u32> records;
  // The routine also saves s0 to s7 in its frame, just below kSp. Those stores are dropped so that
  // only the record stores are compared in order.
  for (u32 a : store_order::addresses(o))
    if (a < kSp - harness::kStackWindow || a >= kSp) records.push_back(a);
  EXPECT_EQ(records, order);
  // The sum is 24 + 2 * 54 + 10 = 142: entry, two sides of two panels each at 22, and exit.
  EXPECT_EQ(o.cycles, 24u + 2 * (2 + 4 + 2 * 22 + 4) + 10);
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, t0, t1}));
}

// ---- 0x3C1EC0 ---------------------------------------------------------------------------------------

TEST_F(Counters, TheResetLeavesBothBlinksInactiveInPhaseOne) {
  const harness::Outcome o = harness::checked_run(kReset, {.init = from_marked(kSp, kGp,
                                                                                [](EeContext&) {
                                                                                  write_counter(0, junk_counter(0));
                                                                                  write_counter(1, junk_counter(1));
                                                                                }),
                                                           .writes = {{kCounters, 2 * kCounterBytes}}});
  std::vector<u32> order;
  for (u32 k = 0; k < 2; ++k) {
    Counter want = junk_counter(k);
    want[kPhase] = 1;
    // The stored count, the shake, the trails and the lift are not part of the reset, so they keep
    // their junk in the expected record.
    want[kActive] = want[kLeft] = want[kHalf] = want[kSteps] = 0;
    EXPECT_EQ(read_counter(k), want) << "counter record " << k;
    // The stores go phase, active, steps left, half-period, steps, which is not the order of the
    // words in the record.
    for (u32 w : {kPhase, kActive, kLeft, kHalf, kSteps}) order.push_back(counter_at(k) + 4 * w);
  }
  EXPECT_EQ(store_order::addresses(o), order);
  EXPECT_EQ(o.cycles, 6u + 2 * 10 + 2);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, t0}));
}

// ---- 0x3C1DA0 ---------------------------------------------------------------------------------------

TEST_F(Counters, ThePanelDrawsItsBackgroundOnlyWithoutThePauseButAlwaysItsIcon) {
  // Panel (i, j), its background byte, 0x39C778's answer and 0x3CF230's.
  const struct {
    u32 i, j;
    u8 byte;
    u64 pause;
    u64 number;
  } cases[] = {
      {0, 0, 1, 0, 0x12},          {0, 1, 0, 0, 0x34},          {1, 0, 0x80, 0, sx(0xFFFFFFFF)},
      {1, 1, 0, 1, 0x56},          {0, 0, 0xFF, sx(0xFFFF8000), 0x78}, {1, 1, 7, sx(0xFFFFFFFF), 0},
      {0, 1, 0xFF, 0x7FFF, 0x21},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.i << ", " << k.j << ", byte " << u32{k.byte} << ", pause " << k.pause);
    draw_services::calls().clear();
    // Answers are listed per target as register pairs, and init calls restart() so that each run
    // of it begins again at the first answer.
    answers_in_turn::answers[kPause] = {{k.pause, 0}};
    answers_in_turn::answers[kNumber] = {{k.number, 0}};
    // The four panels get indices 0x13, 0x18, 0x1D and 0x22, all inside the 0x40 table bytes
    // filled below, so each panel has a byte of its own.
    const u32 index = 0x13 + 5 * (2 * k.i + k.j);
    const harness::Outcome o = harness::checked_run(
        kPanel, {.init = from_marked(kSp, kGp, [&k, index](EeContext& c) {
                   answers_in_turn::restart();
                   fill_panels();
                   wr32(panel(k.i, k.j), index);
                   // The other bytes are 0x5A, which is not zero: in the cases with a zero byte, a
                   // read at a wrong index would pick the pair 0x3B and 0x3C instead of 0x39 and
                   // 0x3A.
                   for (u32 b = 0; b < 0x40; ++b) *ram(kBackgrounds + b) = static_cast<u8>(b == index ? k.byte : 0x5A);
                   c.gpr[a0].lo = k.i;
                   c.gpr[a1].lo = k.j;
                   // A negative x shows that the coordinate is still sign-extended to 64 bits when
                   // it reaches the background and icon calls.
                   c.gpr[a2].lo = sx(0xFFFFFF9C);  // x = -100
                   c.gpr[a3].lo = 0x1A7;
                 })});
    // Any non-zero answer suppresses the background, whatever its sign or size: the cases use 1,
    // 0x7FFF, 0xFFFF8000 and 0xFFFFFFFF.
    const bool background = k.pause == 0;
    // The number is fetched before anything is drawn and its answer has to outlast the filter,
    // blend, pause and background calls, since the icon call takes it as a1.
    std::vector<u32> targets = {kNumber, kFilter, kBlend, kPause};
    std::vector<u32> ras = {0x3C1DF0, 0x3C1E00, 0x3C1E0C, 0x3C1E14};
    if (background) {
      targets.push_back(kBlended);
      // The non-zero byte's call returns to 0x3C1E78 (charge 1), the zero byte's to 0x3C1E54 (charge 2).
      ras.push_back(k.byte ? 0x3C1E78 : 0x3C1E54);
    }
    for (u32 t : {kBlend, kIcon, kFilter}) targets.push_back(t);
    // The last filter call returns to 0x1000, the panel's own caller: the routine restores its
    // frame and then jumps there instead of calling.
    for (u32 r : {0x3C1E84u, 0x3C1E98u, 0x1000u}) ras.push_back(r);
    ASSERT_EQ(call_targets(o), targets);
    std::vector<u32> got_ras;
    for (const Seen& s : draw_services::last(targets.size())) got_ras.push_back(s.ra);
    EXPECT_EQ(got_ras, ras);
    EXPECT_EQ(o.calls[0].a[0], sx(index));
    EXPECT_EQ(o.calls[0].a[1], sx(panel_word(k.i, k.j, 1))) << "word +0x04 of the panel";
    EXPECT_EQ(o.calls[1].a[0], 0u);
    EXPECT_EQ(o.calls[1].a[1], 1u);
    EXPECT_EQ(o.calls[2].a[0], 0u);
    EXPECT_EQ(o.calls[2].a[1], 4u);
    // Calls 0 to 3 are the same in each case; from here the index depends on whether the
    // background call was made.
    std::size_t at = 4;
    if (background) {
      const harness::StubCall& b = o.calls[at++];
      EXPECT_EQ(b.a[0], 0u);
      EXPECT_EQ(b.a[1], k.byte ? 0x3Bu : 0x39u);
      EXPECT_EQ(b.a[2], k.byte ? 0x3Cu : 0x3Au);
      EXPECT_EQ(b.a[3], sx(0xFFFFFF9C));
      EXPECT_EQ(b.t[0], 0x1A7u);
      EXPECT_EQ(b.t[1], 0x7Cu);
      EXPECT_EQ(b.t[2], 0x22u);
    }
    EXPECT_EQ(o.calls[at].a[0], 0u);
    EXPECT_EQ(o.calls[at].a[1], 1u);
    const harness::StubCall& icon = o.calls[at + 1];
    EXPECT_EQ(icon.a[0], 0u);
    EXPECT_EQ(icon.a[1], k.number) << "0x3CF230's answer";
    EXPECT_EQ(icon.a[2], sx(0xFFFFFF9C));
    EXPECT_EQ(icon.a[3], 0x1A7u);
    EXPECT_EQ(o.calls[at + 2].a[0], 0u);
    EXPECT_EQ(o.calls[at + 2].a[1], 1u);
    // Without a background the charge is 47. A non-zero byte makes it 62 and a zero byte 63, as
    // the two arms differ by one.
    EXPECT_EQ(o.cycles, 20u + 4 + 3 + 2 + 2 + (background ? (k.byte ? 7 + 7 + 1 : 7 + 7 + 2) : 0) + 2 + 5 + 9);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0, a1, a2, a3, t0, t1, t2}));
  }
}

// ---- 0x3C1F08: the rows and slots as the description gives them ------------------------------------

struct World {
  // The inputs of one call of 0x3C1F08, of which expected() changes only the counter records. In
  // mode 2, states[k] must hold at least n[k] entries because the model indexes it that far. The
  // default mode 2 with everything else zero draws no marks and no slots.
  u8 mode = 2;
  u32 n[2] = {0, 0};
  std::vector<u8> states[2];
  Counter r[2] = {};
  i16 filled[2] = {0, 0};
  i16 icon[2] = {0, 0};
  // Kept unsigned because the routine reads this halfword in two ways: unsigned for the test
  // against 2, signed for the end of the slot loop.
  u16 slots = 0;
};

// Both sides with counter record r, one item in state 0 and one filled slot.
void one_item_each(World& w, const Counter& r) {
  for (u32 s = 0; s < 2; ++s) {
    w.r[s] = r;
    w.n[s] = 1;
    // One item not in state 2 gives a row count equal to n, and one filled slot is not above a
    // stored count of 1, so neither part restarts the blink a test has put in r.
    w.states[s] = {0};
    w.filled[s] = 1;
  }
}

// One expected call. Argument places a target does not use stay zero and are not compared, and the
// colour and depth are compared just for the drawing targets kBlended and kPair.
struct Want {
  u32 target, ra;
  u64 a[4];
  u64 t[3];
  u64 colour;
  u32 depth;
};

// Gives a coordinate as a 64-bit register holds it: -22 becomes 0xFFFFFFFFFFFFFFEA.
u64 s64(i64 v) { return sx(static_cast<u32>(v)); }

// One step of a blink; `first` is its first block's charge.
u64 step_blink(Counter& r, u64 first) {
  u64 c = first;
  if (r[kActive] != 1) return c;
  c += 3;
  // The end is tested before the decrement, so a blink started with 180 takes 180 steps and is
  // switched off by the call after them. Zero and negative values both end it, and left,
  // half-period and steps keep their values.
  if (r[kLeft] <= 0) {
    r[kPhase] = 1;
    r[kActive] = 0;
    return c + 2;
  }
  r[kLeft] -= 1;
  r[kSteps] += 1;
  c += 6;
  // The test is for equality, not for reaching or passing: with a half-period of 9 and steps
  // already 9, the step makes 10 and the phase does not switch.
  if (r[kSteps] != r[kHalf]) return c;
  r[kSteps] = 0;
  r[kPhase] ^= 1;
  // The new phase is what is subtracted. Going from 1 to 0 takes nothing off and going from 0 to 1
  // takes off one; a stray phase of 7 becomes 6 and turns a half-period of 4 into -2.
  r[kHalf] -= r[kPhase];
  c += 7;
  // A half-period of 1 is raised to 2, which ends the shrinking: from then on the phase switches
  // every second step.
  if (r[kHalf] != 1) return c;
  r[kHalf] = 2;
  return c + 3;
}

void start(Counter& r, i32 count) {
  // The start is followed by a step in the same call, so the first call already counts as step 1.
  // Phase 1 shows for 10 calls, the 11th step switches to phase 0, and that phase lasts the full
  // 11.
  r[kHalf] = 11;
  r[kLeft] = 180;
  r[kActive] = 1;
  // Storing the new count here stops the next call from seeing the same change again and
  // restarting the blink.
  r[kCount] = count;
  r[kSteps] = 0;
  r[kPhase] = 1;
}

// The calls, the charge and the records after one call of 0x3C1F08.
std::vector<Want> expected(World& w, u64& cycles) {
  std::vector<Want> out;
  // The first two calls are made in all modes and before the routine touches the colour or depth.
  out.push_back({kFilter, 0x3C1F40, {0, 1}, {}, kColourBefore, kDepthBefore});
  out.push_back({kBlend, 0x3C1F4C, {0, 0}, {}, kColourBefore, kDepthBefore});
  cycles = 14 + 3 + 5;
  u64 colour = kColourBefore;
  if (w.mode == 2) {
    cycles += 2;
    i32 x = 0xFC;
    for (u32 k = 0; k < 2; ++k) {
      Counter& r = w.r[k];
      const i32 n = static_cast<i32>(w.n[k]);
      // Side 0 with 3 items starts at 252 - 48 + 20 = 224 and draws at 224, 240 and 256. Side 1
      // starts at 382 + 48 - 16 = 414 and draws at 414, 398 and 382. The last mark thus stays at
      // 256 or 382 for any n, and longer rows grow outwards.
      x = k == 0 ? x - 16 * n + 20 : x + 16 * n - 16;
      i32 m = 0;
      if (n == 0) {
        r[kCount] = 0;
        cycles += k == 0 ? 24 : 23;
      } else {
        cycles += (k == 0 ? 21 : 20) + 13 * static_cast<u64>(n);
        for (i32 i = 0; i < n; ++i) m += w.states[k][i] != 2;
        // With no item in state 2 the count is stored unconditionally. A blink that is already
        // running is not stopped by this; it is still stepped below.
        if (m == n) {
          r[kCount] = n;
          cycles += 6;
        } else {
          cycles += 4 + 3;
          // For the rows a blink marks a fall. When m is equal to or above the stored count
          // nothing is stored, so a rise goes unrecorded as long as some item is in state 2.
          if (m < r[kCount]) {
            start(r, m);
            cycles += 8;
          }
        }
      }
      // The step comes after a possible start and before the drawing, so the marks show the phase
      // this step leaves.
      cycles += step_blink(r, 4);
      cycles += 2;
      if (n != 0) {
        cycles += 8;
        for (i32 i = 0; i < n; ++i) {
          cycles += 2;
          // Marks follow the count, not the state of the item at that place: states {2, 0, 2, 1}
          // give m = 2 and light marks 0 and 1. Mark m is the one that blinks, plain in phase 0;
          // later marks stay dim.
          if (i < m) {
            colour = kPlain;
          } else if (r[kActive] != 1) {
            colour = kDim;
            cycles += 4;
          } else if (i != m) {
            colour = kDim;
            cycles += 4 + 2;
          } else if (r[kPhase] == 0) {
            colour = kPlain;
            cycles += 4 + 2 + 3;
          } else {
            colour = kDim;
            cycles += 4 + 2 + 3 + 1;
          }
          out.push_back({kBlended, k == 0 ? 0x3C2128u : 0x3C2150u, {0, 0x49, 0x4A, s64(x)},
                         {0x3C, k == 0 ? 0x14u : sx(0xFFFFFFEC), 0x19}, colour, kDepthBefore});
          x += k == 0 ? 16 : -16;
          cycles += 2 + 8 + (k == 0 ? 5 : 4);
        }
      }
      cycles += 4;
      // Side 1 starts from its own fixed position, so the number of marks on side 0 does not move
      // it.
      x = 0x17E;
    }
  }
  cycles += 8;
  // The slot part sets the plain colour even when no rows were drawn, which is why expect_frame()
  // finds kPlain in memory after each run.
  colour = kPlain;
  for (u32 k = 0; k < 2; ++k) {
    Counter& r = w.r[k];
    cycles += 5 + (k == 0 ? 7 : 6);
    // Slots run outwards from the middle: side 0 from 250 in steps of -22, side 1 from 364 in
    // steps of 22. A positive lift moves them to a smaller y, so a lift of 8 gives 60 - 8 = 52;
    // the icon does not use it.
    i32 sxv = k ? 0x16C : 0xFA;
    const i32 step = k ? 0x16 : -0x16, ix = k ? 0x253 : 0x0D, sy = 0x3C - r[kLift];
    cycles += 6;
    // The depth word is 0xFFF00 just for the three icon calls and has its earlier value back
    // before the slots, which expect kDepthBefore.
    if (w.icon[k] != 0) {
      out.push_back({kFilter, 0x3C2208, {1, 1}, {}, colour, 0xFFF00});
      out.push_back({kBlend, 0x3C2214, {1, 1}, {}, colour, 0xFFF00});
      out.push_back({kPair, 0x3C222C, {1, 0x47, 0x48, s64(ix)}, {0x190}, colour, 0xFFF00});
      cycles += 6 + 3 + 6 + 1;
    }
    cycles += 4;
    // This comparison is unsigned, so 0xFFFF and 0x8002 pass it.
    if (w.slots >= 2) {
      const i32 f = w.filled[k];
      cycles += 7;
      if (f == 0) {
        r[kCount] = 0;
        cycles += 2;
      } else {
        cycles += 3;
        // Here a blink marks a rise, the opposite of the rows. A filled count of zero takes the
        // branch above, which stores 0 but leaves a running blink active, and a negative one is
        // neither stored nor able to exceed a stored count of 0.
        if (f > r[kCount]) {
          start(r, f);
          cycles += 8;
        }
      }
      cycles += step_blink(r, 3);
      i32 s = 0;
      // The body runs before the count is tested, and that test is signed: 0xFFFF reads as -1
      // there, so exactly one slot is drawn.
      do {
        cycles += 8;
        // Slots at or past the filled count use the empty pair 0x45 and 0x46. A filled slot takes
        // that pair too when a blink is active, the phase is 0 and its index is the stored count
        // less one.
        if (s >= f) {
          out.push_back({kPair, 0x3C2384, {0, 0x45, 0x46, s64(sxv)}, {s64(sy)}, colour, kDepthBefore});
          cycles += 5 + 5;
        } else {
          bool empty = false;
          if (r[kActive] != 1) {
            cycles += 7;
          } else if (s != r[kCount] - 1) {
            cycles += 10;
          } else if (r[kPhase] != 0) {
            cycles += 12;
          } else {
            cycles += 16;
            empty = true;
          }
          out.push_back({kPair, 0x3C2368, {0, empty ? 0x45u : 0x43u, empty ? 0x46u : 0x44u, s64(sxv)}, {s64(sy)}, colour,
                         kDepthBefore});
          cycles += 2 + 4;
        }
        ++s;
        sxv += step;
      } while (s < static_cast<i16>(w.slots));
      cycles += 2;
    }
    cycles += 3;
  }
  cycles += 14;
  // Like the panel, the routine leaves by a jump, so this call returns to the caller's 0x1000.
  out.push_back({kFilter, 0x1000, {0, 1}, {}, colour, kDepthBefore});
  return out;
}

void write_world(const World& w) {
  // The bytes around the mode byte get 0x30, 0x32 and 0x33, none of which is 2, so a read one
  // place off would not draw the rows.
  for (u32 b = 0; b < 4; ++b) *ram(kModeByte - 1 + b) = b == 1 ? w.mode : static_cast<u8>(0x30 + b);
  for (u32 k = 0; k < 2; ++k) {
    write_row(k, w.n[k], w.states[k]);
    write_counter(k, w.r[k]);
    write_filled(k, w.filled[k]);
    wr16(kIcons + 2 * k, static_cast<u16>(w.icon[k]));
  }
  // The halfwords on both sides of the icon pair are non-zero, so reading one in place of an empty
  // icon would add three calls. The slots halfword gets neighbours of its own in the same way.
  wr16(kIcons - 2, 0x1111);
  wr16(kIcons + 4, 0x2222);
  wr16(kSlots, w.slots);
  wr16(kSlots - 2, 0x3333);
  wr16(kSlots + 2, 0x4444);
  wr64(kColour, kColourBefore);
  wr32(kDepth, kDepthBefore);
}

// Runs 0x3C1F08 over the records of `written` and checks the calls, charge
// and records against the description's over `w` (the records as a callee
// leaves them, where one changes them); `w` is left as the records are after
// the call.
harness::Outcome expect_frame(World& w, const World& written) {
  draw_services::calls().clear();
  const World before = written;
  const harness::Outcome o = harness::checked_run(
      kRows, {.init = from_marked(kSp, kGp,
                                  [before](EeContext&) {
                                    answers_in_turn::restart();
                                    write_world(before);
                                  }),
              .writes = kRecordWrites});
  u64 cycles = 0;
  // This call turns the records in w into the expected ones, so it has to come before they are
  // compared with memory further down.
  const std::vector<Want> want = expected(w, cycles);
  EXPECT_EQ(o.cycles, cycles);
  EXPECT_EQ(o.calls.size(), want.size());
  // Takes the notes of as many calls as the outcome lists, so that seen[i] and o.calls[i] describe
  // the same call.
  const std::vector<Seen> seen = draw_services::last(o.calls.size());
  for (std::size_t i = 0; i < want.size() && i < o.calls.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "call " << i << " to 0x" << std::hex << want[i].target);
    const harness::StubCall& k = o.calls[i];
    EXPECT_EQ(k.target, want[i].target);
    EXPECT_EQ(seen[i].ra, want[i].ra);
    const u32 args = want[i].target == kFilter || want[i].target == kBlend ? 2 : 4;
    for (u32 j = 0; j < args; ++j) EXPECT_EQ(k.a[j], want[i].a[j]) << "a" << j;
    const u32 ts = want[i].target == kBlended ? 3 : want[i].target == kPair ? 1 : 0;
    for (u32 j = 0; j < ts; ++j) EXPECT_EQ(k.t[j], want[i].t[j]) << "t" << j;
    if (want[i].target == kBlended || want[i].target == kPair) {
      EXPECT_EQ(seen[i].colour, want[i].colour);
      EXPECT_EQ(seen[i].depth, want[i].depth);
    }
  }
  for (u32 k = 0; k < 2; ++k) EXPECT_EQ(read_counter(k), w.r[k]) << "counter record " << k;
  EXPECT_EQ(rd64(kColour), kPlain) << "the slot part's colour";
  EXPECT_EQ(rd32(kDepth), kDepthBefore) << "the depth word put back";
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0, a1, a2, a3, t0, t1, t2}));
  return o;
}

harness::Outcome expect_frame(World& w) {
  const World written = w;
  return expect_frame(w, written);
}

Counter lifted(i32 lift0, i32 count) {
  // An inactive record in phase 1. The shake, trail, left, half-period and steps words hold odd
  // values, so a step taken on an inactive blink, or a start that misses a word, would show.
  Counter r = {0x11, 0x22, 0x33, 0, count, 0x44, 0x55, 0x66, 1, lift0};
  return r;
}

TEST_F(Counters, RowsOfCountZeroStoreZeroAndDrawNoMarks) {
  World w;
  w.r[0] = lifted(0, 5);
  w.r[1] = lifted(8, -3);
  // One slot is below the two the slot part needs, so the zeros stored must come from the rows.
  w.slots = 1;
  expect_frame(w);
  EXPECT_EQ(w.r[0][kCount], 0);
  EXPECT_EQ(w.r[1][kCount], 0);
}

TEST_F(Counters, RowsWithoutATwoStoreTheirCountAndNeverBlink) {
  // n, the states, the stored count before: with no item in state 2 the
  // count becomes n whatever was stored, and no blink starts.
  const struct {
    u32 n;
    std::vector<u8> states;
    i32 stored;
  } cases[] = {{1, {0}, 9}, {3, {0, 1, 3}, 0}, {5, {0xFF, 1, 0x82, 3, 0x12}, 5}, {8, {1, 1, 1, 1, 1, 1, 1, 1}, -1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.n);
    World w;
    w.n[0] = k.n;
    w.states[0] = k.states;
    w.n[1] = k.n;
    w.states[1] = k.states;
    w.r[0] = lifted(0, k.stored);
    // A stored count far above n shows that even a large fall starts no blink while no item is in
    // state 2. States 0x82 and 0x12 in the table show that the whole byte is compared.
    w.r[1] = lifted(0, k.stored + 100);
    expect_frame(w);
    for (u32 s = 0; s < 2; ++s) {
      EXPECT_EQ(w.r[s][kCount], static_cast<i32>(k.n));
      EXPECT_EQ(w.r[s][kActive], 0);
    }
  }
}

TEST_F(Counters, AFallingRowCountStartsABlinkAndANotLowerOneLeavesTheStoreAlone) {
  // States with twos; the stored count against m (here 2 of 4).
  for (const i32 stored : {3, 4, 100, 2, 1, 0, -5, static_cast<i32>(0x80000000)}) {
    SCOPED_TRACE(stored);
    World w;
    w.n[0] = 4;
    // The twos sit in different places on the two sides, yet both give m = 2, since only their
    // number matters.
    w.states[0] = {2, 0, 2, 1};
    w.n[1] = 4;
    w.states[1] = {0, 1, 2, 2};
    w.r[0] = lifted(0, stored);
    w.r[1] = lifted(0, stored);
    expect_frame(w);
    for (u32 s = 0; s < 2; ++s) {
      if (stored > 2) {
        EXPECT_EQ(w.r[s][kActive], 1);
        EXPECT_EQ(w.r[s][kCount], 2);
        EXPECT_EQ(w.r[s][kLeft], 179) << "started and stepped once";
      } else {
        EXPECT_EQ(w.r[s][kCount], stored);
        EXPECT_EQ(w.r[s][kActive], 0);
      }
    }
  }
}

TEST_F(Counters, OutsideModeTwoOnlyTheSlotsAreDrawn) {
  for (const u8 mode : {u8{0}, u8{1}, u8{3}, u8{0x82}}) {
    World w;
    w.mode = mode;
    w.n[0] = 3;
    // All three items are in state 2 and the stored count is 3, so counting them would give 0 and
    // start a blink. The filled counts do not exceed the stored ones, so the slots start none
    // either.
    w.states[0] = {2, 2, 2};
    w.r[0] = lifted(0, 3);
    w.slots = 3;
    w.filled[0] = 2;
    w.filled[1] = 3;
    w.r[1] = lifted(-8, 3);
    expect_frame(w);
    EXPECT_EQ(w.r[0][kActive], 0) << "the rows are not counted";
  }
}

TEST_F(Counters, TheSlotsFollowTheCountAndTheIconsTheirHalfwords) {
  // slots halfword, F per side, icons per side, stored counts.
  const struct {
    u16 slots;
    i16 f0, f1;
    i16 i0, i1;
    i32 c0, c1;
  } cases[] = {
      {0, 3, 3, 1, 0, 0, 0},        {1, 3, 3, 0, -1, 0, 0},     {2, 0, 2, 1, 1, 5, 2},   {3, 1, 3, 0, 0, 1, 3},
      {4, -1, 4, 0x7FFF, 0, 0, 9},  {4, 2, 0, 0, 2, 0, 1},      {0xFFFF, 1, 0, 0, 0, 0, 0}, {0x8002, 2, 1, 0, 0, 3, 3},
      {5, 0x7FFF, 1, 0, 0, 0x7FFF, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.slots << ": " << k.f0 << ", " << k.f1);
    // In mode 0 the slot part is the only one that can change a record, so each stored count that
    // results comes from the filled count alone.
    World w;
    w.mode = 0;
    w.slots = k.slots;
    w.filled[0] = k.f0;
    w.filled[1] = k.f1;
    w.icon[0] = k.i0;
    w.icon[1] = k.i1;
    w.r[0] = lifted(8, k.c0);
    w.r[1] = lifted(-0x20, k.c1);
    expect_frame(w);
  }
}

TEST_F(Counters, TheItemCountIsAnUnsignedByte) {
  // Row 1 with 0x81 items (its states run on past the record, the count
  // byte itself being item 11's): the last in state 2, so 0x80 of them
  // count and a blink starts below the stored 200.
  World w;
  // Read as a signed byte this would be -127; the model expects 129 marks, the first at x = 382 +
  // 16 * 129 - 16 = 2430.
  w.n[1] = 0x81;
  w.states[1].assign(0x81, 0);
  w.states[1][10] = 0x7F;
  w.states[1][11] = 0x81;
  w.states[1][0x80] = 2;
  w.r[0] = lifted(0, 4);
  w.r[1] = lifted(0, 200);
  expect_frame(w);
  EXPECT_EQ(w.r[1][kCount], 0x80);
  EXPECT_EQ(w.r[1][kActive], 1);
  EXPECT_EQ(w.r[0][kCount], 0);
}

TEST_F(Counters, EachSlotRereadsTheFilledCount) {
  // Side 0's filled count before the run, and as 0x3CE258 leaves it at
  // side 0's first slot: the later slots follow the new count.
  const struct {
    i16 before, after;
  } cases[] = {{3, 1}, {1, 4}, {2, 0x7FFF}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.before << " -> " << k.after);
    // Static because the lambda below captures nothing and still has to reach the value of the
    // current case.
    static i16 after;
    after = k.after;
    answers_in_turn::observe = [](EeContext& c, u32 target) {
      // This observer replaces the usual one, so it must still note the call or the ra, colour and
      // depth checks would have nothing to read.
      draw_services::note(c, target);
      // An a3 of 0xFA picks the first slot of side 0; side 1 starts at 0x16C and the icon calls
      // pass 1 in a0.
      if (target == kPair && c.gpr[a0].lo == 0 && c.gpr[a3].lo == 0xFA)
        wr16(kSides + kFilled, static_cast<u16>(after));
    };
    World written;
    written.mode = 0;
    written.slots = 4;
    written.filled[0] = k.before;
    written.filled[1] = 2;
    written.r[0] = lifted(0, 0x7FFF);  // not below either count: no blink, the count kept
    written.r[1] = lifted(0, 0x7FFF);
    World w = written;
    // The model uses the new count for all four slots. That also holds for slot 0, drawn before
    // the change, because both counts are at least 1 in each case and slot 0 is filled either way.
    w.filled[0] = k.after;
    const harness::Outcome o = expect_frame(w, written);
    // Two opening calls, four slots a side and the closing filter call; the icons are zero and add
    // none.
    ASSERT_EQ(o.calls.size(), 2u + 4 + 4 + 1);
    for (u32 s = 0; s < 4; ++s)
      EXPECT_EQ(o.calls[2 + s].a[1], s == 0 || static_cast<i32>(s) < k.after ? 0x43u : 0x45u) << "slot " << s;
    EXPECT_EQ(w.r[0][kCount], 0x7FFF);
  }
}

TEST_F(Counters, ASlotCountFallingDuringABlinkHidesOnlyTheStoredNewestSlot) {
  // A blink of side 0 runs with the stored count 3; the side's filled count
  // falls to 2 (or to 1): no restart, the store kept, and in phase 0 the slot
  // hidden is the stored newest (2), which is empty anyway, not the side's
  // last filled one.
  for (const i16 f : {i16{2}, i16{1}})
    for (const i32 phase : {0, 1}) {
      SCOPED_TRACE(testing::Message() << f << ", phase " << phase);
      World w;
      w.mode = 0;
      w.slots = 4;
      w.filled[0] = f;
      // Active, stored count 3, 50 steps left and a half-period of 6 with no steps taken: one step
      // cannot reach the switch, so the phase under test is still in place when the slots are
      // drawn.
      w.r[0] = {0x11, 0x22, 0x33, 1, 3, 50, 6, 0, phase, 0};
      const harness::Outcome o = expect_frame(w);
      ASSERT_EQ(o.calls.size(), 2u + 4 + 4 + 1);
      for (u32 s = 0; s < 4; ++s)
        EXPECT_EQ(o.calls[2 + s].a[1], static_cast<i32>(s) < f ? 0x43u : 0x45u) << "slot " << s;
      EXPECT_EQ(w.r[0][kCount], 3);
      EXPECT_EQ(w.r[0][kActive], 1);
      EXPECT_EQ(w.r[0][kLeft], 49);
      EXPECT_EQ(w.r[0][kPhase], phase);
    }
}

TEST_F(Counters, ABlinkStartsWithItsWordsInTheirOrder) {
  // Row 0 falls to 1 of 2 (mode 2) or side 0's slots rise to 1 (mode 0);
  // the start's stores, then the first step's, then side 1's count of 0.
  for (const bool rows : {true, false}) {
    SCOPED_TRACE(rows ? "rows" : "slots");
    World w;
    w.mode = rows ? 2 : 0;
    w.n[0] = 2;
    w.states[0] = {2, 0};
    w.r[0] = lifted(0, rows ? 2 : 0);
    w.r[1] = lifted(0, 7);
    // With no slots in mode 2, and with mode 0 in the other case, just one of the two parts runs
    // and the store order is that part's own.
    w.slots = rows ? 0 : 2;
    w.filled[0] = 1;
    const harness::Outcome o = expect_frame(w);
    const u32 r0 = counter_at(0), r1 = counter_at(1);
    // The two parts store the same six words in different orders: the rows begin with the
    // half-period and the slots with the active word. Both end with steps and phase.
    const std::vector<u32> start = rows ? std::vector<u32>{r0 + 0x18, r0 + 0x14, r0 + 0x0C, r0 + 0x10, r0 + 0x1C, r0 + 0x20}
                                        : std::vector<u32>{r0 + 0x0C, r0 + 0x14, r0 + 0x10, r0 + 0x18, r0 + 0x1C, r0 + 0x20};
    std::vector<u32> order = start;
    for (u32 a : {r0 + 0x14, r0 + 0x1C, r1 + 0x10}) order.push_back(a);
    // The address range keeps out the stores to the stack frame, the colour and the depth word.
    EXPECT_EQ(store_order::addresses(o, kCounters, kCounters + 2 * kCounterBytes), order);
    EXPECT_EQ(w.r[0][kCount], 1);
    EXPECT_EQ(w.r[0][kLeft], 179);
    EXPECT_EQ(w.r[0][kSteps], 1);
  }
}

// ---- the blinks over 200 frames -----------------------------------------------------------------------

// The phases a started blink shows, call after call from its start: runs
// of (phase, calls); the half-period shrinks on each switch to phase 1, a
// period of 1 becomes 2, and after 180 steps it ends in phase 1.
std::vector<i32> phase_sequence() {
  const std::pair<i32, u32> runs[] = {{1, 10}, {0, 11}, {1, 10}, {0, 10}, {1, 9}, {0, 9}, {1, 8}, {0, 8}, {1, 7},
                                      {0, 7},  {1, 6},  {0, 6},  {1, 5},  {0, 5}, {1, 4}, {0, 4}, {1, 3}, {0, 3},
                                      {1, 2},  {0, 2}};
  std::vector<i32> p;
  // The listed runs add up to 129 calls, 64 in phase 1 and 65 in phase 0. The remaining 51
  // alternate in pairs beginning with phase 1 at index 129, so the 180th call shows phase 0 and
  // the end of the blink is what brings phase 1 back.
  for (const auto& [ph, n] : runs)
    for (u32 i = 0; i < n; ++i) p.push_back(ph);
  while (p.size() < 180) p.push_back(((p.size() - 129) / 2) % 2 == 0 ? 1 : 0);
  return p;
}

TEST_F(Counters, ARowBlinkRuns180StepsWithAShrinkingHalfPeriod) {
  const std::vector<i32> phases = phase_sequence();
  ASSERT_EQ(phases.size(), 180u);
  World w;
  w.n[0] = 3;
  w.states[0] = {0, 2, 0};  // m = 2 below the stored 3
  w.r[0] = lifted(0, 3);
  w.n[1] = 2;
  w.states[1] = {0, 0};
  // The 20 frames after the end show that the blink does not start again: the stored count is 2
  // since the first frame and m is still 2.
  for (u32 frame = 1; frame <= 200; ++frame) {
    SCOPED_TRACE(frame);
    const harness::Outcome o = expect_frame(w);
    const Counter& r = w.r[0];
    if (frame <= 180) {
      ASSERT_EQ(r[kActive], 1);
      ASSERT_EQ(r[kLeft], static_cast<i32>(180 - frame));
      ASSERT_EQ(r[kPhase], phases[frame - 1]);
      ASSERT_GE(r[kHalf], 2);
    } else {
      ASSERT_EQ(r[kActive], 0);
      ASSERT_EQ(r[kPhase], 1) << "ends in phase 1";
    }
    ASSERT_EQ(r[kCount], 2);
    // The changed mark (index 2) is drawn plain only in phase 0 of a blink.
    const std::vector<Seen> seen = draw_services::last(o.calls.size());
    ASSERT_EQ(seen.size(), 2u + 3 + 2 + 1);
    // Calls 0 and 1 are the opening filter and blend, so call 4 is mark 2 of row 0, the first one
    // past m.
    ASSERT_EQ(seen[4].target, kBlended);
    EXPECT_EQ(seen[4].colour, frame <= 180 && phases[frame - 1] == 0 ? kPlain : kDim);
  }
  EXPECT_EQ(w.r[0][kHalf], 2);
}

TEST_F(Counters, ASlotBlinkHidesTheNewestSlotInPhaseZero) {
  const std::vector<i32> phases = phase_sequence();
  World w;
  w.mode = 0;
  w.slots = 4;
  // The first frame stores 3, which makes index 2 the newest slot for the rest of the blink.
  w.filled[1] = 3;  // up from the stored 1
  w.r[1] = lifted(8, 1);
  for (u32 frame = 1; frame <= 200; ++frame) {
    SCOPED_TRACE(frame);
    const harness::Outcome o = expect_frame(w);
    const Counter& r = w.r[1];
    ASSERT_EQ(r[kCount], 3);
    ASSERT_EQ(r[kActive], frame <= 180 ? 1 : 0);
    ASSERT_EQ(r[kPhase], frame <= 180 ? phases[frame - 1] : 1);
    // Side 1's third slot call draws the newest slot: empty in phase 0.
    ASSERT_EQ(o.calls.size(), 2u + 4 + 4 + 1);
    const bool hidden = frame <= 180 && phases[frame - 1] == 0;
    for (u32 s = 0; s < 4; ++s) {
      // Calls 2 to 5 are the slots of side 0 and calls 6 to 9 those of side 1, hence the offset 6
      // below.
      const bool full = s < 2 || (s == 2 && !hidden);
      EXPECT_EQ(o.calls[6 + s].a[1], full ? 0x43u : 0x45u) << "side 1, slot " << s;
      EXPECT_EQ(o.calls[6 + s].a[3], 0x16Cu + 0x16 * s);
      EXPECT_EQ(o.calls[6 + s].t[0], 0x3Cu - 8);
      EXPECT_EQ(o.calls[2 + s].a[1], 0x45u) << "side 0 has none filled";
      EXPECT_EQ(o.calls[2 + s].a[3], 0xFAu - 0x16 * s);
    }
  }
}

TEST_F(Counters, TheHalfPeriodStepsAsDescribed) {
  // half-period, steps, phase and steps left before; the half-period,
  // steps and phase after one step (the same for rows and slots).
  const struct {
    // For example, {3, 2, 0, 50}: steps reach 3 and return to 0, the phase becomes 1 and the
    // half-period 2. With {3, 2, 1, 50} the phase becomes 0 and the half-period stays 3.
    i32 half, steps, phase, left;
    i32 half_after, steps_after, phase_after;
  } cases[] = {
      {3, 2, 1, 50, 3, 0, 0}, {3, 2, 0, 50, 2, 0, 1}, {2, 1, 0, 9, 2, 0, 1}, {2, 1, 1, 9, 2, 0, 0},
      {5, 0, 1, 1, 5, 1, 1},  {4, 3, 7, 2, -2, 0, 6},  {9, 9, 1, 3, 9, 10, 1}, {1, 0, 0, 4, 0, 0, 1},
      {3, 2, 3, 5, 2, 0, 2},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.half << ", " << k.steps << ", " << k.phase);
    for (const u8 mode : {u8{2}, u8{0}}) {
      World w;
      w.mode = mode;
      // One slot keeps the slot part out in mode 2, and mode 0 keeps the rows out, so each run
      // takes exactly one step.
      w.slots = mode == 2 ? 1 : 2;  // one of the two parts steps the blink
      one_item_each(w, {0, 0, 0, 1, 1, k.left, k.half, k.steps, k.phase, 0});
      expect_frame(w);
      for (u32 s = 0; s < 2; ++s) {
        EXPECT_EQ(w.r[s][kHalf], k.half_after);
        EXPECT_EQ(w.r[s][kSteps], k.steps_after);
        EXPECT_EQ(w.r[s][kPhase], k.phase_after);
        EXPECT_EQ(w.r[s][kLeft], k.left - 1);
      }
    }
  }
}

TEST_F(Counters, InModeTwoTheRowAndTheSlotsStepTheSameBlink) {
  // Both parts read and step counter record k: with two slots or more in
  // mode 2 a blink takes two steps a call, and the slots' count replaces
  // the row's.
  World w;
  // Two slots in the default mode 2 let both parts run in one call: left goes from 50 to 49 in the
  // rows and to 48 in the slots.
  w.slots = 2;
  one_item_each(w, {0, 0, 0, 1, 1, 50, 6, 0, 1, 0});
  w.filled[1] = 0;
  expect_frame(w);
  EXPECT_EQ(w.r[0][kLeft], 48);
  EXPECT_EQ(w.r[0][kSteps], 2);
  EXPECT_EQ(w.r[0][kCount], 1);
  EXPECT_EQ(w.r[1][kLeft], 48);
  EXPECT_EQ(w.r[1][kCount], 0) << "the row stored 1, the slots 0";
}

TEST_F(Counters, AnEndingBlinkGoesToPhaseOne) {
  for (const i32 left : {0, -1, static_cast<i32>(0x80000000)}) {
    World w;
    // Here too both parts run: the rows end the blink and the slots then find it inactive. Left is
    // expected unchanged, so 0x80000000 is not decremented past the lowest value.
    w.slots = 2;
    one_item_each(w, {0, 0, 0, 1, 1, left, 4, 3, 0, 0});
    expect_frame(w);
    for (u32 s = 0; s < 2; ++s) {
      EXPECT_EQ(w.r[s][kActive], 0);
      EXPECT_EQ(w.r[s][kPhase], 1);
      EXPECT_EQ(w.r[s][kLeft], left);
    }
  }
}

// ---- frames and entries ---------------------------------------------------------------------------------

TEST_F(Counters, EachRoutineSavesItsRegistersInItsOwnSlots) {
  const struct {
    u32 routine, frame;
    std::vector<std::pair<u32, u32>> slots;
  } cases[] = {
      {kCopies, 0x80, {{s0, 0}, {s1, 0x10}, {s2, 0x20}, {s3, 0x30}, {s4, 0x40}, {s5, 0x50}, {s6, 0x60}, {s7, 0x70}}},
      {kPanel, 0x50, {{s0, 0}, {s1, 0x10}, {s2, 0x20}, {s3, 0x30}, {ra, 0x40}}},
      {kRows, 0xA0, {{s0, 0}, {s1, 0x10}, {s2, 0x20}, {s3, 0x30}, {s4, 0x40}, {s5, 0x50}, {s6, 0x60}, {s7, 0x70},
                     {fp, 0x80}, {ra, 0x90}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.routine);
    const harness::Outcome o = harness::checked_run(
        k.routine, {.init = from_marked(kSp, kGp,
                                        [](EeContext& c) {
                                          answers_in_turn::restart();
                                          write_world(World{});
                                          fill_panels();
                                          // Sets the panel's index to 0 so that the background
                                          // byte is read at the start of the table and not at an
                                          // offset taken from the fill pattern.
                                          wr32(panel(0, 0), 0);
                                          c.gpr[a0].lo = 0;
                                          c.gpr[a1].lo = 0;
                                        }),
                    .writes = kRecordWrites + Spans{{kPanels, 4 * kPanelBytes}}});
    // The frame has been released by now, but its saved registers can still be read below kSp.
    // Each must hold the mark its register had on entry, or 0x1000 for ra, which ties every
    // register to one slot.
    const u32 f = kSp - k.frame;
    for (const auto& [r, off] : k.slots)
      EXPECT_EQ(rd64(f + off), r == ra ? 0x1000u : harness::register_mark(r)) << "register " << r << " at +0x" << std::hex << off;
  }
}

TEST_F(Counters, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{0x3C1C90, 0x3C23F0}});
  // The first element is set apart from the range's own entries, which run without a gap from 130
  // to 161, 32 in all.
  EXPECT_EQ(mine.size() - 1, 32u);
  EXPECT_EQ(mine[1], 130u);
  EXPECT_EQ(mine.back(), 161u);
  const harness::Setup st{.init =
                              [](EeContext& c) {
                                c.gpr[sp].lo = kSp;
                                c.gpr[gp].lo = kGp;
                                c.gpr[ra].lo = 0x1000;
                                // An entry in the middle of a routine skips the code that loads
                                // these registers, so they get values that let loops finish and
                                // keep pointers on the fixture records.
                                for (u32 r : {s0, s1, s3, s4, v0, v1}) c.gpr[r].lo = 0;
                                c.gpr[s2].lo = kCounters;
                                // The copies' record pointers; elsewhere s4 and s5 are counts.
                                const bool copies = harness::sweep_address() >= kCopies && harness::sweep_address() < kPanel;
                                c.gpr[s4].lo = copies ? kPanels : 0;
                                c.gpr[s5].lo = copies ? kCounters : 0;
                                c.gpr[s6].lo = kPanels;
                                c.gpr[s7].lo = kCounters;
                                c.gpr[t0].lo = kCounters;
                                c.gpr[t1].lo = kCounters;
                                // An entry past the prologue finds sp already at the frame, so the
                                // epilogue reloads its registers from here upwards. 0xA0 bytes
                                // cover the largest of the three frames.
                                for (u32 o = 0; o < 0xA0; o += 8) wr64(kSp + o, 0);
                                // The return address sits at +0x90 in the frame of the rows and at
                                // +0x40 in that of the panel. Both are written after the clearing
                                // loop, which would otherwise leave a return to address 0.
                                wr64(kSp + 0x90, 0x1000);
                                wr64(kSp + 0x40, 0x1000);
                              },
                          .max_dispatches = 1000,
                          .writes = kRecordWrites + Spans{{kPanels, 4 * kPanelBytes}},
                          .frame = 0xA0};
  const std::vector<std::string> failures = harness::sweep_entries<L>(mine, st);
  for (const std::string& f : failures) ADD_FAILURE() << f;
  EXPECT_TRUE(harness::no_failures(failures));
}

}  // namespace
