// The slot geometry of unit 0x378000 (compiled with the harness probes): the
// points of a slot, the width handed on, the angle from the block's matrix
// and the four type handlers, against a host model in 32-bit integers. The
// table lookups (unit 0x354000) and the random numbers (unit 0x40C000) run
// real over fixtures; every other unit is a recording stub, the mode test,
// the transform and the angle function with scripted answers.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "generated/helpers/fpu.h"
#include "generated/units/common/settings_records.h"
#include "tests/generated/common/fixed_point.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
namespace cs = collision_slots;
using L = kit::UnitInfo<0x378000>;

// Entry addresses inside the unit under test. kAngle is also reached from within the first and
// second handlers when the mode test answers nonzero, which is why the handler tests script the
// transform and the angle function too.
constexpr u32 kPoints = 0x378500, kWidth = 0x378600, kAngle = 0x378760;
constexpr u32 kFirst = 0x378810, kSecond = 0x378A28, kPhased = 0x378C48, kElevated = 0x378E70;
constexpr u32 kModeTest = 0x3ABCD0, kTransform = 0x34A7A8, kAtan2 = 0x407B28, kHandOn = 0x3A8D08,
              kTail = 0x35BF10;
// The gp value ties the small globals together: 0x5FD0F0 - 0x7F80 is 0x5F5170, the address of
// kPeriodAt. Moving kGp alone would make gp-relative loads miss the fixture's values.
constexpr u32 kSp = 0x1F0000, kGp = 0x5FD0F0;
constexpr u32 kBlk = 0x884EE0;  // side block 1, side 1
// Both records are the second of their arrays, matching the side number 1 that place() writes into
// the block. Changing that side means changing these two addresses as well.
constexpr u32 kSlot = cs::kSlots + cs::kSlotBytes, kQ = cs::kRequests + cs::kRequestBytes;
constexpr u32 kRequestBlock = 0x8A7AB0, kKinds = 0x4FF690, kPairs = 0x506248, kPeriodAt = 0x5F5170,
              kScaleBytes = 0x5F5F58, kSwing = 0x5F5F5C, kSwingDir = 0x5F5F5E, kPhaseCount = 0x5F5F60;
constexpr u32 kRandPtr = 0x4F5A8C, kRandRecord = 0x4F6000;
constexpr u32 kPeriod = 0x40C90FDB;  // the float the fixture places at gp-0x7F80
constexpr u32 kDescriptor = 0x531EA0 + 0x34 * 7;
// The width divides by hi - lo + 30, so this default range gives 20 - 10 + 30 = 40. The handlers
// use just the low byte, as the value subtracted from h.
constexpr u8 kLo = 10, kHi = 20;

// The pairs {r, h} at 0x506248 + 4 i (i = 0-5) and the kind halves.
// The pairs each handler loads whatever the kind (0, 2 and 4) have a
// negative r and h; the ones kind 107 picks instead, a positive r.
constexpr i16 kPairValues[6][2] = {{-300, -40}, {250, 75}, {-180, -20}, {90, -15}, {-410, -33}, {120, -60}};
// Indices 3 and 7 give kind 107, which selects the second pair of a handler. The default index 5
// gives kind 12, which selects the first.
constexpr i16 kKindValues[8] = {0, 1, 2, 107, 4, 12, -1, 107};
// Kind indices -1 and -2 read below the table; read unsigned they would land
// 0x20000 bytes on, where the other answer of the kind test waits.
constexpr i16 kBelowKinds[2] = {107, -5}, kAboveKinds[2] = {0, 107};
// The three values straddle the sign bit of a byte, so a signed load of 0x80 or 0xFF would give
// different scaled results from the unsigned one the width test expects.
constexpr u8 kScales[3] = {0x80, 0x40, 0xFF};

// ---- the host model ---------------------------------------------------------------------

i32 clamp_table(i32 v) { return v > 4095 ? 4095 : v < -4095 ? -4095 : v; }
// Angles are 16-bit fractions of a turn, and dropping the low four bits leaves a table index from
// 0 to 4095. With the clamp the result lies within -32760 to 32760, so it never reaches the
// divisor 32768 used in X and Z.
i32 sinv(i32 a) { return 8 * clamp_table(fixed_point::host_sine((static_cast<u32>(a) >> 4) & 0xFFF)); }
// The quarter turn is added after the mask, so the index handed to host_sine runs up to 0x13FF and
// is not wrapped here.
i32 cosv(i32 a) { return 8 * clamp_table(fixed_point::host_sine(((static_cast<u32>(a) >> 4) & 0xFFF) + 0x400)); }
// Multiplies in 64 bits and keeps the low 32, as a 32-bit multiply on the target would. Doing it
// in i32 would be undefined behaviour on overflow.
i32 mul32(i64 a, i64 b) { return static_cast<i32>(static_cast<u32>(a * b)); }
// The division truncates towards zero, unlike an arithmetic shift: a product of -1 gives 0, not
// -1. Even at the largest sine, 200 * 32760 / 32768 gives 199, so a length of 200 loses one unit.
i32 X(i32 len, i32 a) { return mul32(len, sinv(a)) / 32768; }
i32 Z(i32 len, i32 a) { return mul32(len, cosv(a)) / 32768; }
// Adding as unsigned makes overflow wrap as it does on the target, where a signed host addition
// would be undefined.
i32 add(i32 a, i32 b) { return static_cast<i32>(static_cast<u32>(a) + static_cast<u32>(b)); }
i32 sub(i32 a, i32 b) { return static_cast<i32>(static_cast<u32>(a) - static_cast<u32>(b)); }
// Brings an angle back into the signed 16-bit range, so 0x8000 becomes -32768 and sums past half a
// turn turn negative.
i32 s16(i32 v) { return static_cast<i16>(static_cast<u16>(v)); }

// The expected state after a call. As the model uses them, slot words 5-7 are the step V, 8-10 the
// offset O1, 11-13 the offset O2, 14-16 the point P1 and 17-19 the point P2; word 2 is the phase
// and word 4 the call counter.
struct Model {
  std::array<i32, 20> slot{};   // the slot record's words
  std::array<i32, 6> points{};  // the block's +0x190-+0x1A4
  // Set when the model expects the request block to be written. The request words mean nothing for
  // the comparison while this is false.
  bool filled = false;
  std::array<i32, 3> request{};
};

struct Pos {
  i32 x, y, z;
};

// 0x378500 on the model.
void model_points(Model& m, Pos p) {
  // Works in place, so the step and both offsets must already be in the slot words. With position
  // (-300, 0, 800), O1 (123, 0, 5) and V (1000, 40, -70000), P1 is (-177, 0, 805) and P2 is (823,
  // 40, -69195).
  auto& w = m.slot;
  const i32 p1[3] = {add(w[8], p.x), sub(p.y, w[9]), add(w[10], p.z)};
  const i32 p2[3] = {add(p1[0], w[5]), add(p1[1], w[6]), add(p1[2], w[7])};
  for (int i = 0; i < 3; ++i) w[14 + i] = p1[i], w[17 + i] = p2[i];
  // The block's pair of points starts from O2 instead of O1 but runs along the same step. As with
  // O1, the y offset is subtracted, so a negative h raises the y value.
  m.points = {add(w[11], p.x), sub(p.y, w[12]), add(w[13], p.z), 0, 0, 0};
  for (int i = 0; i < 3; ++i) m.points[3 + i] = add(w[5 + i], m.points[i]);
  // A negative P2.y ends the call before the counter moves, so calls that return here do not count
  // towards the eighth. Zero goes on to the clamp.
  if (w[18] < 0) return;
  w[18] = 0;
  // The block's second point is set to y 0 whenever P2 is clamped, whatever its own y was; the
  // test that decides is on P2 alone.
  m.points[4] = 0;
  const i32 count = w[4];
  w[4] = add(count, 1);
  // Tests the counter as it was before the increment, so counts 0 and 8 fill the request and 7
  // does not. In two's complement -8 also has its low three bits clear, so it fills too.
  if ((count & 7) != 0) return;
  m.filled = true;
  m.request = {w[17], 10, w[19]};
}

// The offsets O1 from the pair chosen by the kind, O2 from the first.
void model_offsets(Model& m, i32 phi, u32 pair, i16 kind) {
  // Kind 107 moves O1 to the next pair, while O2 keeps the handler's first pair. For the first
  // handler that means r = 250, h = 75 for O1 and r = -300, h = -40 for O2.
  const u32 e1 = kind == 107 ? pair + 1 : pair;
  m.slot[8] = X(kPairValues[e1][0], phi), m.slot[9] = kPairValues[e1][1], m.slot[10] = Z(kPairValues[e1][0], phi);
  m.slot[11] = X(kPairValues[pair][0], phi), m.slot[12] = kPairValues[pair][1],
  m.slot[13] = Z(kPairValues[pair][0], phi);
}

// Takes and handles the float as raw bits through the fpu helpers, so the result follows their
// arithmetic and not the host's. A full period maps to 65536: an input of 1.0 gives 65536 /
// 6.2831855 = 10430.38, which converts to 10430.
i32 model_angle(u32 f0) {
  u32 f1 = f0;
  // Subtracts the period at most once, so 300.0 stays far above one period and relies on the final
  // cut to 16 bits. An input equal to the period is reduced as well and gives 0.
  if (fpu_detail::exp_of(f0) != 0 && std::bit_cast<float>(kPeriod) <= std::bit_cast<float>(f0)) f1 = fpu_sub(f0, kPeriod);
  EeContext c{};
  fpu_div(c, 0, fpu_mul(f1, 0x47800000), kPeriod);
  // The cut to 16 bits comes after the conversion. For 1e10 the conversion saturates at
  // 0x7FFFFFFF, whose low half 0xFFFF reads as -1.
  return s16(fpu_cvt_w(c.fpr[0]));
}

// ---- fixtures ---------------------------------------------------------------------------

struct Block {
  i16 angle = 0x1234;
  // Index 5 leads to kind 12, so a default block stays on the handlers' first pairs.
  i16 kind_index = 5;
  // With the default low byte of 10 this gives a step count of 25 - 10 = 15 in the handlers.
  i16 h = 25;
  // Replaces h - lo as the step count in the first and second handlers when the mode test answers
  // nonzero.
  i16 q_count = 7;
  // The low y keeps a default block away from the clamp: in the first handler P2.y is -5000 + 40 =
  // -4960, so the call returns early and leaves the counter and the request block alone.
  Pos pos{-300, -5000, 800};
  i32 counter = 0;
  // Zero marks the slot idle, and the width routine then makes no calls at all.
  i32 state = 1;
  i32 scale_mode = 1;
  u8 lo = kLo;  // the descriptor's low byte
};

// Writes the whole fixture into target memory. The bulk fills of the block and the slots come
// before the single fields, which they would otherwise overwrite.
void place(const Block& b) {
  fixed_point::place_host_sine_table();
  for (u32 i = 0; i < 8; ++i) wr16(kKinds + 2 * i, static_cast<u16>(kKindValues[i]));
  // Index -1 read as unsigned is 0xFFFF, and twice that is 0x1FFFE, the first address written in
  // the far row. There the kind is 0 where the true one is 107, so a zero-extending load would
  // pick the wrong pair.
  for (u32 i = 0; i < 2; ++i) {
    wr16(kKinds - 2 - 2 * i, static_cast<u16>(kBelowKinds[i]));
    wr16(kKinds + 0x1FFFE - 2 * i, static_cast<u16>(kAboveKinds[i]));
  }
  for (u32 i = 0; i < 6; ++i) {
    wr16(kPairs + 4 * i, static_cast<u16>(kPairValues[i][0]));
    wr16(kPairs + 4 * i + 2, static_cast<u16>(kPairValues[i][1]));
  }
  for (u32 i = 0; i < 3; ++i) *ram(kScaleBytes + i) = kScales[i];
  wr32(kPeriodAt, kPeriod);
  wr32(kRandPtr, kRandRecord);
  // The random state sits at +0x58 of the record that kRandPtr leads to. The phased test starts
  // its own seed from the same value, so the two must change together.
  wr32(kRandRecord + 0x58, 0x2468ACE1);
  std::memset(ram(kBlk), 0, 0x800);
  wr16(kBlk + cs::kSide, 1);
  wr16(kBlk + 0x26, static_cast<u16>(b.kind_index));
  wr16(kBlk + 0x3C, static_cast<u16>(b.angle));
  wr32(kBlk + cs::kDescriptor, kDescriptor);
  wr16(kBlk + cs::kHeight, static_cast<u16>(b.h));
  *ram(kDescriptor + cs::kLow) = b.lo;
  *ram(kDescriptor + cs::kHigh) = kHi;
  wr32(kBlk + cs::kPosition, static_cast<u32>(b.pos.x));
  wr32(kBlk + cs::kPosition + 4, static_cast<u32>(b.pos.y));
  wr32(kBlk + cs::kPosition + 8, static_cast<u32>(b.pos.z));
  // A varying byte pattern over both records gives the untouched words recognisable values. The
  // comparisons cover all 20 words, so a write to a word the model leaves alone shows up.
  for (u32 i = 0; i < 2 * cs::kSlotBytes; ++i) *ram(cs::kSlots + i) = static_cast<u8>(0x31 * i + 5);
  wr32(kSlot + cs::kState, static_cast<u32>(b.state));
  wr32(kSlot + cs::kScaleMode, static_cast<u32>(b.scale_mode));
  wr32(kSlot + cs::kCalls, static_cast<u32>(b.counter));
  // The 0xAA bytes let expect_model tell a request block that was never written from one filled
  // with zeros.
  std::memset(ram(kRequestBlock), 0xAA, 0x18);
  wr16(kQ + cs::kRequestCount, static_cast<u16>(b.q_count));
}

// The slot record's words as they stand.
Model read_model() {
  // Besides giving the result of a run, this supplies the starting state for a model, which then
  // changes just the words it expects to change. The filled flag stays false because memory alone
  // does not show it.
  Model m;
  for (u32 i = 0; i < 20; ++i) m.slot[i] = static_cast<i32>(rd32(kSlot + 4 * i));
  for (u32 i = 0; i < 6; ++i) m.points[i] = static_cast<i32>(rd32(kBlk + cs::kBlockPoints + 4 * i));
  m.request = {static_cast<i32>(rd32(kRequestBlock)), static_cast<i32>(rd32(kRequestBlock + 4)),
               static_cast<i32>(rd32(kRequestBlock + 8))};
  return m;
}

// The ranges named as writable: both slot records, the request block, the block's six point words,
// the random state and the three halves for swing, direction and phase count, which lie together
// in 6 bytes.
const harness::Spans kWrites = {{cs::kSlots, 2 * cs::kSlotBytes},
                                {kRequestBlock, 0x18},
                                {kBlk + cs::kBlockPoints, 24},
                                {kRandRecord + 0x58, 4},
                                {kSwing, 6}};

// Builds a run whose init places the block and scripts the answers of the mode test and the angle
// function. The lambda captures by value because it runs after this function has returned.
harness::Setup setup_for(const Block& b, u64 mode, u32 f0, std::function<void(EeContext&)> more = {}) {
  return {.init = from_marked(kSp, kGp,
                              [b, mode, f0, more](EeContext& c) {
                                place(b);
                                harness::script(kModeTest, {.v0 = mode, .f0 = 0, .writes = {}});
                                harness::script(kAtan2, {.v0 = 0, .f0 = f0, .writes = {}});
                                c.gpr[a0].lo = kBlk;
                                // Runs last, so a test can overwrite fixture fields and then
                                // compute its expected model from the memory exactly as the unit
                                // will find it.
                                if (more) more(c);
                              }),
          .memory = {{ram(cs::kSlots), 2 * cs::kSlotBytes}, {ram(kBlk), 0x800}, {ram(kRequestBlock), 0x18}},
          .writes = kWrites};
}

// Checks the slot words and block points in both cases, then either the request with its three
// zero halves or the untouched 0xAA filling.
void expect_model(const Model& want) {
  const Model got = read_model();
  for (u32 i = 0; i < 20; ++i) EXPECT_EQ(got.slot[i], want.slot[i]) << "slot +0x" << std::hex << 4 * i;
  for (u32 i = 0; i < 6; ++i) EXPECT_EQ(got.points[i], want.points[i]) << "block point word " << i;
  if (want.filled) {
    EXPECT_EQ(got.request, want.request);
    EXPECT_EQ(rd16(kRequestBlock + 0x10), 0u);
    EXPECT_EQ(rd16(kRequestBlock + 0x12), 0u);
    EXPECT_EQ(rd16(kRequestBlock + 0x14), 0u);
  } else {
    EXPECT_EQ(rd32(kRequestBlock), 0xAAAAAAAAu);
  }
}

// The two transformed points 0x34A7A8 leaves in 0x378760's frame at `base`:
// (1.5, 0, 2.25) and (4.0, 0, -3.5).
void script_transform(u32 base) {
  // Each row is four little-endian floats, so the bytes 0, 0, 0xC0, 0x3F are 0x3FC00000, or 1.5.
  // The fourth float of both points is 1.0.
  const u8 p0[16] = {0, 0, 0xC0, 0x3F, 0, 0, 0, 0, 0, 0, 0x10, 0x40, 0, 0, 0x80, 0x3F};
  const u8 p1[16] = {0, 0, 0x80, 0x40, 0, 0, 0, 0, 0, 0, 0x60, 0xC0, 0, 0, 0x80, 0x3F};
  // One script carries both points, though the unit calls the transform twice with a destination
  // for each. The base must therefore match the frame position of 0x378760 in the run at hand.
  harness::script(kTransform, {.v0 = 0, .f0 = 0,
                               .writes = {{ram(base), std::vector<u8>(p0, p0 + 16)},
                                          {ram(base + 0x10), std::vector<u8>(p1, p1 + 16)}}});
}

class SlotGeometry : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

// ---- the points --------------------------------------------------------------------------

TEST_F(SlotGeometry, ThePointsClampAndFillEveryEighthCall) {
  // The cycle counts separate the three paths: 50 for the early return, 56 for clamping and
  // counting, and 62 when the request is filled and handed on.
  const struct {
    const char* what;
    i32 y;  // the block's y: P2.y = y - O1.y + V.y
    i32 counter;
    bool tail;
    u64 cycles;
  } cases[] = {
      {"P2.y negative: returns at once", -100000, 0, false, 50},
      {"y 0 (P2.y 40), counter 0: clamped and filled", 0, 0, true, 62},
      {"P2.y exactly 0, counter 3: only clamped", -40, 3, false, 56},
      {"P2.y positive, counter 1: only clamped", 100000, 1, false, 56},
      {"counter 7: only clamped", 100000, 7, false, 56},
      {"counter 8: filled", 100000, 8, true, 62},
      {"counter -8: filled", 100000, -8, true, 62},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Block b{.pos = {-300, 0, 800}, .counter = k.counter};
    Model want;
    // The model is computed inside init and captured by reference, so want holds nothing useful
    // until checked_run has returned.
    const harness::Setup s = setup_for(b, 0, 0, [&want, &k](EeContext&) {
      // V, O1 and O2 such that P2.y = y exactly when y is 0.
      const i32 words[9] = {1000, 40, -70000, 123, 0, 5, -7, 11, 13};
      // Nine consecutive words from the step onwards cover V, O1 and O2 in that order. They must
      // be in place before read_model takes its copy.
      for (u32 i = 0; i < 9; ++i) wr32(kSlot + cs::kStep + 4 * i, static_cast<u32>(words[i]));
      wr32(kBlk + cs::kPosition + 4, static_cast<u32>(k.y));
      want = read_model();
      model_points(want, {-300, k.y, 800});
    });
    const harness::Outcome o = harness::checked_run(kPoints, s);
    expect_model(want);
    // Holds the model itself to the table, so a mistake in its every-eighth rule cannot hide
    // behind an equal mistake in the unit.
    EXPECT_EQ(want.filled, k.tail);
    if (k.tail) {
      ASSERT_EQ(call_targets(o), (std::vector<u32>{kTail}));
      EXPECT_EQ(o.calls[0].depth, 0u);  // a jump
      EXPECT_EQ(o.calls[0].a[0], 2u);
      EXPECT_EQ(o.calls[0].a[1], 3u);
      EXPECT_EQ(o.calls[0].a[2], kRequestBlock);
      EXPECT_EQ(o.calls[0].a[3], 0u);
    } else {
      EXPECT_TRUE(o.calls.empty());
    }
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- the width ---------------------------------------------------------------------------

TEST_F(SlotGeometry, TheWidthByTheRangeAndTheScaleMode) {
  const struct {
    const char* what;
    i32 state;
    u64 mode;
    u8 lo, hi;
    i16 h;
    i32 scale_mode;
    u64 cycles;     // 0 where not counted
    u8 flip = 0;    // XORed into the three scale bytes below gp
  } cases[] = {
      {"idle slot: nothing", 0, 0, 10, 20, 15, 1, 18},
      {"mode test: q = 4096, mode 1", 1, 1, 10, 20, 15, 1, 41},
      {"mode test: q = 4096, mode 0", 1, 1, 10, 20, 15, 0, 42},
      {"h = lo: q = 4096", 1, 0, 10, 20, 10, 1, 79},
      {"h inside: q truncated", 1, 0, 10, 20, 20, 2, 0},
      {"h far above: q negative", 1, 0, 10, 20, 100, 1, 0},
      {"hi below lo: the divisor replaced by 1", 1, 0, 200, 100, 150, 1, 0},
      {"h far above, scale mode 2: q negative", 1, 0, 10, 20, 100, 2, 0},
      {"h negative: q above 4096", 1, 0, 10, 20, -20, 1, 0},
      {"the range bytes 0x90..0xF0 are unsigned", 1, 0, 0x90, 0xF0, 0xA0, 2, 0},
      {"the scale bytes' top bits flipped", 1, 0, 10, 20, 15, 1, 0, 0x80},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Block b{.h = k.h, .state = k.state, .scale_mode = k.scale_mode};
    // Overrides the descriptor's range bytes that place() has just set, as well as the scale bytes
    // and the scratch bytes below sp.
    const harness::Setup s = setup_for(b, k.mode, 0, [&k](EeContext&) {
      *ram(kDescriptor + cs::kLow) = k.lo;
      *ram(kDescriptor + cs::kHigh) = k.hi;
      // Flipping bit 7 turns 0x80, 0x40, 0xFF into 0x00, 0xC0, 0x7F, so each byte is also tried
      // with the other sign bit.
      for (u32 i = 0; i < 3; ++i) *ram(kScaleBytes + i) = kScales[i] ^ k.flip;
      std::memset(ram(kSp - 0x40), 0x5A, 4);
    });
    const harness::Outcome o = harness::checked_run(kWidth, s);
    if (k.state == 0) {
      EXPECT_TRUE(o.calls.empty());
    } else {
      // A factor in 4096ths, where 4096 stands for full size. It keeps this value when the mode
      // test answers nonzero, and the range is not consulted.
      i32 q = 4096;
      if (k.mode == 0) {
        i32 w = k.hi - k.lo + 30;
        // Keeps the divisor positive. For lo 200 and hi 100 the sum is -70, so it becomes 1, and h
        // = 150 then gives q = 51 * 4096 = 208896.
        if (w <= 0) w = 1;
        // With lo 10, hi 20 and h 15 this is (35 << 12) / 40 = 3584. At h = 100 the numerator is
        // -50 << 12, giving -5120; the shift is done unsigned and the division signed.
        q = static_cast<i32>(static_cast<u32>((k.lo - k.h) + w) << 12) / w;
        for (u32 i = 0; i < 3; ++i)
          EXPECT_EQ(*ram(kSp - 0x40 + i), static_cast<u8>(mul32(kScales[i] ^ k.flip, q) / 4096)) << "byte " << i;
      } else {
        EXPECT_EQ(rd32(kSp - 0x40), 0x5A5A5A5Au);  // no bytes
      }
      // For q = 3584 scale mode 1 gives 113 + 70 = 183. Any other scale mode uses the second
      // formula, so at q = 4096 the two widths are 200 and 150. A negative q can make the width
      // negative: -5120 gives -162 + 70 = -92.
      const i32 width = k.scale_mode == 1 ? mul32(q, 130) / 4096 + 70 : mul32(q, 100) / 4096 + 50;
      ASSERT_EQ(call_targets(o), (std::vector<u32>{kModeTest, kHandOn}));
      EXPECT_EQ(o.calls[1].a[0], kBlk);
      EXPECT_EQ(o.calls[1].a[1], kSlot + cs::kPoint1);
      EXPECT_EQ(o.calls[1].a[2], kSlot + cs::kPoint2);
      // The width is expected sign-extended to the full register, which matters for the negative
      // results.
      EXPECT_EQ(o.calls[1].a[3], sx(static_cast<u32>(width)));
    }
    if (k.cycles) {
      EXPECT_EQ(o.cycles, k.cycles);
    }
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, sp, gp, ra}));
  }
}

// ---- the angle ---------------------------------------------------------------------------

TEST_F(SlotGeometry, TheAngleReducesOnceByThePeriod) {
  const float period = std::bit_cast<float>(kPeriod);
  const struct {
    const char* what;
    u32 f0;
    i32 v0;  // 0x7FFFFFFF marks: from the model
    bool reduced;
  } cases[] = {
      {"1.0: below the period, the host's quotient", std::bit_cast<u32>(1.0f), 10430, false},
      {"a quarter period: 16384", std::bit_cast<u32>(period * 0.25f), 16384, false},
      {"the period itself: reduced to 0", kPeriod, 0, true},
      {"7.0: reduced exactly", std::bit_cast<u32>(7.0f), 0x7FFFFFFF, true},
      {"300.0: the truncated difference", std::bit_cast<u32>(300.0f), 0x7FFFFFFF, true},
      {"-1.0: negative", std::bit_cast<u32>(-1.0f), -10430, false},
      {"1e10: the conversion saturates", std::bit_cast<u32>(1e10f), -1, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Called directly, the angle routine has its frame 0x50 below the test's sp, so that is where
    // the scripted points must land.
    const harness::Setup s = setup_for({}, 0, k.f0, [](EeContext&) { script_transform(kSp - 0x50); });
    const harness::Outcome o = harness::checked_run(kAngle, s);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kTransform, kTransform, kAtan2}));
    EXPECT_EQ(o.calls[0].a[0], kSp - 0x50);
    EXPECT_EQ(o.calls[0].a[1], kBlk + 0x1BF0);
    EXPECT_EQ(o.calls[0].a[2], 0x42F120u);
    EXPECT_EQ(o.calls[1].a[0], kSp - 0x40);
    EXPECT_EQ(o.calls[1].a[2], 0x42F130u);
    // The differences of the two scripted points go to the angle function: x gives 4.0 - 1.5 = 2.5
    // and z gives -3.5 - 2.25 = -5.75. The scripted answer does not depend on them, so the order
    // of the arguments is checked here.
    EXPECT_EQ(o.calls[2].f13, std::bit_cast<u32>(2.5f));
    EXPECT_EQ(o.calls[2].f12, std::bit_cast<u32>(-5.75f));
    const i32 want = k.v0 == 0x7FFFFFFF ? model_angle(k.f0) : k.v0;
    EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), want);
    // For rows with a literal result this checks the model against the table as well, which the
    // handler tests rely on less directly.
    EXPECT_EQ(model_angle(k.f0), want);
    // Bit 23 of the FPU control register is the compare flag, so it shows whether the period test
    // came out true and the subtraction was due.
    EXPECT_EQ((o.ctx.fcr31 >> 23) & 1u, k.reduced ? 1u : 0u);
    EXPECT_EQ(o.cycles, k.reduced ? 41u : 40u);
  }
}

// ---- the type handlers --------------------------------------------------------------------

// The handlers' step vector and offsets on the model, then 0x378500's points.
Model model_handler(u32 handler, const Block& b, u64 mode, i32 matrix_angle) {
  // Starts from the slot words in memory, so it must run after the fixture is placed and before
  // the handler changes them.
  Model m;
  for (u32 i = 0; i < 20; ++i) m.slot[i] = static_cast<i32>(rd32(kSlot + 4 * i));
  // The index is widened to u32 with its sign, so -1 times 2 wraps to 0xFFFFFFFE and the address
  // ends up two bytes below the table.
  const i16 kind = static_cast<i16>(rd16(kKinds + 2 * static_cast<u32>(b.kind_index)));
  const i32 lo_step = b.h - b.lo;
  if (handler == kFirst || handler == kSecond) {
    // The mode test's answer switches two things at once: the angle comes from the matrix instead
    // of the block, and the step count below comes from the request record instead of h - lo.
    const i32 theta = mode ? matrix_angle : b.angle;
    const bool second = handler == kSecond;
    // The second handler doubles both lengths when the mode test answers nonzero, 102 to 204 and
    // 110 to 220. The first keeps 200 and has no vertical part.
    const i32 len = second ? (mode ? 204 : 102) : 200, ly = second ? (mode ? 220 : 110) : 0;
    i32 d = mode ? b.q_count : lo_step;
    // A negative count becomes 0, so the step vanishes and P2 coincides with P1 before any clamp.
    if (d < 0) d = 0;
    // The component is truncated before it is multiplied by the count. At the largest sine, 200
    // gives 199, and 15 steps give 2985; multiplying by the count first would give 2999.
    m.slot[5] = mul32(X(len, theta), d), m.slot[6] = mul32(ly, d), m.slot[7] = mul32(Z(len, theta), d);
    // The offsets point half a turn away from the step. For the block angle 0x1234 that is 4660 -
    // 32768 = -28108.
    model_offsets(m, s16(theta - 0x8000), second ? 2 : 0, kind);
    m.slot[3] = second ? 1 : 0;
  } else {
    // Splits a length of 300 by a fixed tilt of 0xAAA, about 15 degrees, into a horizontal part
    // and a negative vertical one. The horizontal part is then turned by the block's angle, with a
    // second truncation.
    const i32 e = mul32(cosv(-0xAAA), 300) / 32768, up = mul32(sinv(-0xAAA), 300) / 32768;
    const i32 t = lo_step < 0 ? 0 : lo_step;
    m.slot[5] = mul32(mul32(e, sinv(b.angle)) / 32768, t), m.slot[6] = mul32(up, t),
    m.slot[7] = mul32(mul32(e, cosv(b.angle)) / 32768, t);
    // Flipping the top bit of a 16-bit angle is the same as adding half a turn, so this matches
    // the subtraction in the other branch.
    model_offsets(m, s16(static_cast<u16>(b.angle) ^ 0x8000), 4, kind);
    m.slot[3] = 0;
  }
  // Comes last because the points are built from the step and offsets just stored.
  model_points(m, b.pos);
  return m;
}

TEST_F(SlotGeometry, TheHandlersFillStepAndOffsets) {
  const float period = std::bit_cast<float>(kPeriod);
  const u32 quarter = std::bit_cast<u32>(period * 0.25f);  // 16384 through the matrix angle
  const struct {
    const char* what;
    u32 handler;
    u64 mode;
    Block b;
    u64 own;  // 0 where not counted
  } cases[] = {
      {"first, block angle, kind 12", kFirst, 0, {}, 129},
      {"first, kind 107, h below lo: no step", kFirst, 0, {.angle = -0x4000, .kind_index = 3, .h = 5}, 130},
      {"first, matrix angle and the request's count", kFirst, 1, {.angle = 0x7777}, 130},
      {"first, a negative count: no step", kFirst, 1, {.q_count = -3}, 0},
      {"first, P2.y clamped and the block filled", kFirst, 0, {.pos = {-300, 100000, 800}}, 0},
      {"second, block angle", kSecond, 0, {.angle = 0x4321, .h = 1000}, 130},
      {"second, matrix angle, kind 107", kSecond, 1, {.kind_index = 7, .q_count = 33}, 0},
      {"second, matrix angle", kSecond, 1, {.q_count = 2}, 135},
      {"elevated, kind 107", kElevated, 0, {.angle = 0x2000, .kind_index = 3, .h = 40}, 136},
      {"elevated, below lo", kElevated, 0, {.angle = -0x7000, .h = 3}, 135},
      {"elevated, ignores the mode test", kElevated, 1, {.angle = 0x0ABC, .h = 300}, 0},
      {"first, a negative X times a step", kFirst, 0, {.angle = -0x4000, .h = 30}, 0},
      {"second, a negative block angle and X, h below lo", kSecond, 0, {.angle = -0x1234, .h = 3}, 0},
      {"second, a negative X times a step", kSecond, 0, {.angle = -0x4000, .h = 50}, 0},
      {"second, matrix angle, a negative count", kSecond, 1, {.q_count = -2}, 0},
      {"first, kind index -1: 107 below the table", kFirst, 0, {.kind_index = -1}, 0},
      {"first, kind index -2: a negative kind", kFirst, 0, {.kind_index = -2}, 0},
      {"second, kind index -1", kSecond, 0, {.kind_index = -1}, 0},
      {"second, kind index -2", kSecond, 0, {.kind_index = -2}, 0},
      {"elevated, kind index -1", kElevated, 0, {.kind_index = -1}, 0},
      {"elevated, kind index -2", kElevated, 0, {.kind_index = -2}, 0},
      {"first, a low byte of 0x90 is unsigned", kFirst, 0, {.h = 0xA0, .lo = 0x90}, 0},
      {"second, a low byte of 0x90 is unsigned", kSecond, 0, {.h = 0xA0, .lo = 0x90}, 0},
      {"elevated, a low byte of 0x90 is unsigned", kElevated, 0, {.h = 0xA0, .lo = 0x90}, 0},
      {"first, h = -0x100: no step", kFirst, 0, {.h = -0x100}, 0},
      {"second, h = -0x100: no step", kSecond, 0, {.h = -0x100}, 0},
      {"elevated, h = -0x100: no step", kElevated, 0, {.h = -0x100}, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Model want;
    const harness::Setup s = setup_for(k.b, k.mode, quarter, [&](EeContext&) {
      // The angle routine runs below the handler's own 0x90-byte frame, so its points lie at sp -
      // 0xE0 here, not at the sp - 0x50 of the direct call.
      script_transform(kSp - 0x90 - 0x50);
      want = model_handler(k.handler, k.b, k.mode, 16384);
    });
    const harness::Outcome o = harness::checked_run(k.handler, s);
    expect_model(want);
    // The expected order of calls: a mode test before the angle, the matrix path if it answers
    // nonzero, then a second mode test. The elevated handler makes none of these, so nothing but
    // the tail call can appear for it.
    std::vector<u32> calls;
    if (k.handler != kElevated) {
      calls.push_back(kModeTest);
      if (k.mode) calls.insert(calls.end(), {kTransform, kTransform, kAtan2});
      calls.push_back(kModeTest);
    }
    if (want.filled) calls.push_back(kTail);
    EXPECT_EQ(call_targets(o), calls);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, sp, gp, ra, at}));
    // A handler's code ends where the next one starts; the last range ends at 0x3790D8, the same
    // bound the sweep uses.
    const u32 end = k.handler == kFirst ? kSecond : k.handler == kSecond ? kPhased : 0x3790D8;
    if (k.own) {
      EXPECT_EQ(harness::own_cycles(k.handler, k.handler, end, s).own, k.own);
    }
  }
}

// The phased handler over a run of calls: phase 0 starts phase 1, which
// lowers y by 800 to -6400 and hands over to phase 2 on its ninth call; phase
// 2 swings the offset by 0x200 a call and turns at 0x3000.
// A second run starts y at 1000 (above 0 after the first lowering: the clamp
// at -6400 is signed) with the angle near 0x8000, so that the swung angle
// passes 0x8000 and comes signed to the sine and cosine.
TEST_F(SlotGeometry, ThePhasedHandlerOverItsPhases) {
  const struct {
    i16 angle;
    i32 y0;
  } runs[] = {{0x1357, 0}, {0x7E57, 1000}};
  for (const auto& [angle, y0] : runs) {
  SCOPED_TRACE(testing::Message() << "angle " << angle << " y " << y0);
  harness::reset_run();
  // The y of -100000 keeps P2.y negative through all phases, so the points never clamp, the call
  // counter stands still and no request is filled.
  Block b{.angle = angle, .pos = {-300, -100000, 800}};
  place(b);
  wr32(kSlot + cs::kPhase, 0);
  wr32(kSlot + cs::kStep + 4, 0);
  wr32(kSlot + 0x18, static_cast<u32>(y0));
  // The swing, direction and count start with leftovers that would spoil the run. The model
  // expects the count to be 1 after the first call and the swing to begin at 0 with direction 0,
  // so the handler has to reset them itself.
  wr16(kSwing, 0x1111), wr16(kSwingDir, 1), wr16(kPhaseCount, 0x2222);
  u32 seed = 0x2468ACE1;
  i32 y = y0;
  u16 swing = 0, dir = 0;
  for (int call = 1; call <= 40; ++call) {
    SCOPED_TRACE(call);
    Model want;
    for (u32 i = 0; i < 20; ++i) want.slot[i] = static_cast<i32>(rd32(kSlot + 4 * i));
    const i32 phase_before = want.slot[2];
    if (phase_before <= 1) {
      if (phase_before == 0) want.slot[2] = 1;
      // From 0 the value reaches -6400 on the eighth call and the ninth holds it there. From 1000
      // it passes 200 and -600 and stands at -6200 when phase 1 ends.
      y = y - 800 < -6400 ? -6400 : y - 800;
      want.slot[5] = 0, want.slot[6] = y, want.slot[7] = 0;
      if (call >= 9) want.slot[2] = 2;  // the count read 8 on the ninth call
    } else {
      const u32 t = dir == 0 ? swing + 0x200u : swing - 0x200u;
      swing = static_cast<u16>(t);
      // True when t, read as a signed half, is at or beyond 0x3000 on either side. For 0x3000 the
      // sum is 0x5FFF and the direction turns; for 0x2E00 it is 0x5DFF and it does not; -0x3000
      // gives 0xFFFF and turns.
      if (((t + 0x2FFF) & 0xFFFF) >= 0x5FFF) dir = static_cast<u16>((dir + 1) & 1);
      // Wraps as a 16-bit angle: 0x7E57 + 0x200 is 0x8057, which becomes -32681.
      const i32 alpha = s16(static_cast<u16>(angle) + swing);
      // Two draws are taken per call, the first for x and the second for z, each reduced to its
      // low ten bits (0 to 1023). Swapping or skipping one would shift the model's sequence for
      // the rest of the run.
      seed = seed * 0x41C64E6Du + 0x3039u;
      const i32 r1 = static_cast<i32>(seed & 0x3FF);
      seed = seed * 0x41C64E6Du + 0x3039u;
      const i32 r2 = static_cast<i32>(seed & 0x3FF);
      // Word 6 is left out on purpose of the comparison's logic: phase 2 changes x and z but keeps
      // the y that phase 1 ended with.
      want.slot[5] = mul32(sinv(alpha), r1) / 32768, want.slot[7] = mul32(cosv(alpha), r2) / 32768;
    }
    const i32 alpha = s16(static_cast<u16>(angle) ^ 0x8000);
    want.slot[8] = X(140, alpha), want.slot[9] = 160, want.slot[10] = Z(140, alpha);
    want.slot[3] = 1;
    model_points(want, b.pos);
    // This init does not call place(), so slots, swing and random state carry over from one call
    // to the next.
    harness::Setup s{.init = from_marked(kSp, kGp,
                                         [](EeContext& c) {
                                           harness::script(kModeTest, {});
                                           c.gpr[a0].lo = kBlk;
                                         }),
                     .writes = kWrites};
    // One plain run advances the state; the three modes are compared on
    // copies in the checked runs of the first calls of each phase.
    if (call == 1 || call == 9 || call == 10) {
      std::vector<u8> keep(ram(cs::kSlots), ram(cs::kSlots) + 2 * cs::kSlotBytes);
      std::vector<u8> g(ram(kSwing), ram(kSwing) + 6), r(ram(kRandRecord + 0x58), ram(kRandRecord + 0x5C));
      harness::Setup each = s;
      // Restores the saved bytes before running the common init, because a run advances the slots,
      // the swing and the random state and the next mode must start from the same point.
      each.init = [keep, g, r, s](EeContext& c) {
        std::memcpy(ram(cs::kSlots), keep.data(), keep.size());
        std::memcpy(ram(kSwing), g.data(), g.size());
        std::memcpy(ram(kRandRecord + 0x58), r.data(), r.size());
        s.init(c);
      };
      EXPECT_TRUE(harness::same_in_all_modes(kPhased, each));
      // Puts the state back once more after the comparison; otherwise the plain run below would be
      // a further step ahead of the model.
      std::memcpy(ram(cs::kSlots), keep.data(), keep.size());
      std::memcpy(ram(kSwing), g.data(), g.size());
      std::memcpy(ram(kRandRecord + 0x58), r.data(), r.size());
    }
    const harness::Outcome o = harness::run(kPhased, harness::Mode::plain, s);
    ASSERT_TRUE(o.finished);
    const Model got = read_model();
    for (u32 i = 0; i < 20; ++i) EXPECT_EQ(got.slot[i], want.slot[i]) << "slot +0x" << std::hex << 4 * i;
    if (phase_before >= 2) {
      EXPECT_EQ(rd16(kSwing), swing);
      EXPECT_EQ(rd16(kSwingDir), dir);
    } else {
      EXPECT_EQ(rd16(kPhaseCount), static_cast<u16>(phase_before == 0 ? 1 : call));
    }
    if (call == 33) {  // phase 2 from call 10: the 24th step turns
      EXPECT_EQ(rd16(kSwing), 0x3000u);
      EXPECT_EQ(rd16(kSwingDir), 1u);
    }
    if (call == 34) {
      EXPECT_EQ(rd16(kSwing), 0x2E00u);
    }
  }
  }
}

// Phase 1's count is a signed half: one of 0xFFF0 (-16) is below 8 and keeps
// the phase, counting on to 0xFFF1.
TEST_F(SlotGeometry, ThePhasedCountIsSigned) {
  const Block b{.angle = 0x1357, .pos = {-300, -100000, 800}};
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [b](EeContext& c) {
                                         place(b);
                                         wr32(kSlot + cs::kPhase, 1);
                                         // Read as unsigned, 0xFFF0 would be 65520, well above 8,
                                         // and the handler would move on to phase 2.
                                         wr16(kPhaseCount, 0xFFF0);
                                         harness::script(kModeTest, {});
                                         c.gpr[a0].lo = kBlk;
                                       }),
                   .writes = kWrites};
  const harness::Outcome o = harness::checked_run(kPhased, s);
  ASSERT_TRUE(o.finished);
  EXPECT_EQ(rd32(kSlot + cs::kPhase), 1u);
  EXPECT_EQ(rd16(kPhaseCount), 0xFFF1u);
}

// Phases below 0 and above 2 only set the offset.
TEST_F(SlotGeometry, ThePhasedHandlersOtherPhases) {
  for (i32 phase : {-1, 3}) {
    SCOPED_TRACE(phase);
    const Block b{.angle = -0x100, .pos = {5, -100000, 6}};
    Model want;
    const harness::Setup s = setup_for(b, 0, 0, [&want, phase, b](EeContext&) {
      wr32(kSlot + cs::kPhase, static_cast<u32>(phase));
      // Taken after the phase is written, so the expected words keep that phase and the step left
      // by the fixture's pattern.
      for (u32 i = 0; i < 20; ++i) want.slot[i] = static_cast<i32>(rd32(kSlot + 4 * i));
      const i32 alpha = s16(static_cast<u16>(b.angle) ^ 0x8000);
      want.slot[8] = X(140, alpha), want.slot[9] = 160, want.slot[10] = Z(140, alpha);
      want.slot[3] = 1;
      model_points(want, b.pos);
    });
    const harness::Outcome o = harness::checked_run(kPhased, s);
    const Model got = read_model();
    for (u32 i = 0; i < 20; ++i) EXPECT_EQ(got.slot[i], want.slot[i]) << "slot +0x" << std::hex << 4 * i;
    EXPECT_TRUE(o.calls.empty());
  }
}

// ---- every entry ------------------------------------------------------------------------------

TEST_F(SlotGeometry, TheSweepOfEveryEntry) {
  testsupport::StderrCapture quiet;
  // The sweep enters the code at its various entry points, many of them past a prologue, so sp
  // starts as if a 0x90-byte frame were already open.
  harness::Setup s{.init = from_marked(kSp - 0x90, kGp,
                                       [](EeContext& c) {
                                         place(Block{});
                                         // Fills the frame with a fixed value, so an epilogue
                                         // reached without its prologue loads known contents
                                         // instead of leftovers.
                                         for (u32 off = 0; off < 0x90; off += 8) wr64(kSp - 0x90 + off, 0x1000);
                                         c.gpr[a0].lo = kBlk;
                                         for (u32 r : {s0, s1, s2, s3}) c.gpr[r].lo = 7;
                                         c.gpr[s4].lo = kSlot;
                                         c.gpr[s5].lo = kBlk;
                                         // The register roles differ by routine: from kElevated
                                         // upwards s6 is set to the slot, below it to the block.
                                         // Below kFirst s0 and s1 take the slot and the block
                                         // instead of the small value 7.
                                         c.gpr[s6].lo = harness::sweep_address() >= kElevated ? kSlot : kBlk;
                                         if (harness::sweep_address() < kFirst)
                                           c.gpr[s0].lo = kSlot, c.gpr[s1].lo = kBlk;
                                         c.gpr[s7].lo = 0x500000;
                                       }),
                   .max_dispatches = 1000,
                   .writes = kWrites,
                   .frame = 0x90};
  const std::vector<u32> mine = harness::entries_in<L>({{kPoints, 0x3790D8}});
  // Pins the number of entries in the range, so a change in the unit's entry list is noticed here
  // before the sweep runs.
  EXPECT_EQ(mine.size() - 1, 48u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
