// The wave blocks, wave slots, frame update and replay ring of unit 0x3D0000
// (with the harness probes), 0x40C000 real for the clear of the sums. Units
// 0x348000 (the vector helpers) and 0x3D4000 (the stepping, the pre-roll's
// answers and the slot displacement's continuation) are stand-ins here; the
// rest are recording stubs. The scene lists, the gp constants (K, the
// amplitude factor, the slot reset's float) and the profiles are fixtures.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "tests/generated/003d0000/unit_3d0000.h"
#include "tests/generated/common/stub_calls.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

constexpr u32 kContinuation = 0x3D4000, kStepBlock = 0x3D4178, kStepSlot = 0x3D42A8;
constexpr u32 kNormalise = 0x34A978, kAdd = 0x34A9C0, kScale = 0x34B338;

// The pre-roll's scripted answers of 0x3D4178, in order; 0 once they run out.
std::vector<u64> g_step_answers;
// Moved on by the stub for each scripted answer and put back to 0 by with(), because one checked
// run executes the routine in several modes and each has to hear the same answers.
std::size_t g_step_at = 0;

// What the continuation found on entry: sp, the saved s2, the depth.
struct Continued {
  u32 sp;
  u64 saved_s2;
  u32 depth;
};
// Holds the entries of the latest mode alone, since with() clears it before each one. That is why
// a single slot displacement is expected to leave exactly one record.
std::vector<Continued> g_continued;

// Guest registers and memory hold raw 32-bit words, so values cross over by bit pattern. A numeric
// conversion would turn 0x3F800000 into about 1.07e9 instead of 1.0.
float flt(u32 b) { return std::bit_cast<float>(b); }
u32 bits(float f) { return std::bit_cast<u32>(f); }

}  // namespace

// 0x3D4000 entry 1 closes 0x3D3FF8's frame after writing (strength, 2, 3, 1)
// of the slot a0 at a1; 0x3D4178 answers from the script.
void unit_003d4000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x3D4000>;
  // Entry numbers start at 1. A number outside the unit's table becomes target 0, which matches
  // none of the addresses below, so the stub then has no effect of its own on guest memory.
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  harness::stub_enter(c, target, d);
  if (target == kContinuation) {
    // The caller has already opened its 0x60-byte frame, so sp points at the bottom of it and the
    // saved s2 lies at +0x30.
    const u32 s = static_cast<u32>(c.gpr[29].lo);
    g_continued.push_back({s, guest_ram::rd64(s + 0x30), d});
    const u32 out = static_cast<u32>(c.gpr[5].lo), slot = static_cast<u32>(c.gpr[4].lo);
    // Only x depends on the slot. The fixed 2, 3 and 1 make a slot's share of a sum easy to
    // recognise: two active slots add 4 to y, 6 to z and 2 to w.
    guest_ram::wr32(out, guest_ram::rd32(slot + 0x10));
    guest_ram::wr32(out + 4, bits(2.0f));
    guest_ram::wr32(out + 8, bits(3.0f));
    guest_ram::wr32(out + 12, bits(1.0f));
    // The routine that opened the frame ends inside this unit, so the stub has to restore s2 and
    // sp on its behalf. Without these two lines the caller would go on with sp 0x60 too low.
    c.gpr[18].lo = guest_ram::rd64(s + 0x30);
    c.gpr[29].lo = s + 0x60;
  }
  // A zero lets the pre-roll move to its next step number and a non-zero answer makes it repeat
  // the same one. With an empty script a block start therefore finishes after 1024 calls.
  if (target == kStepBlock) c.gpr[2].lo = g_step_at < g_step_answers.size() ? g_step_answers[g_step_at++] : 0;
}
HARNESS_UNIT_STEP(003d4000)

// The vector helpers with the host's floats: x, y, z divided by f12; a1 + a2
// in four lanes; a1's x, y, z times f12 with w copied.
void unit_00348000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x348000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  harness::stub_enter(c, target, d);
  const u32 a0 = static_cast<u32>(c.gpr[4].lo), a1 = static_cast<u32>(c.gpr[5].lo),
            a2 = static_cast<u32>(c.gpr[6].lo);
  const float f12 = flt(c.fpr[12]);
  float v[4], w[4];
  // The source is read in full before the store at the end, so calls with a0 equal to a1, as the
  // block start and the sums make, work in place.
  for (u32 i = 0; i < 4; ++i) v[i] = flt(guest_ram::rd32(a1 + 4 * i));
  if (target == kNormalise)
    for (u32 i = 0; i < 3; ++i) v[i] /= f12;
  if (target == kAdd)
    for (u32 i = 0; i < 4; ++i) {
      // The w lane is added as well. A total that starts with w 1 has w 3 after two vectors of w
      // 1, and the sum tests count on that.
      w[i] = flt(guest_ram::rd32(a2 + 4 * i));
      v[i] += w[i];
    }
  if (target == kScale)
    for (u32 i = 0; i < 3; ++i) v[i] *= f12;
  if (target == kNormalise || target == kAdd || target == kScale)
    for (u32 i = 0; i < 4; ++i) guest_ram::wr32(a0 + 4 * i, bits(v[i]));
}
HARNESS_UNIT_STEP(00348000)

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x3D0000>;

// Frames grow downwards from kSp, so a test can name a routine's temporaries by their distance
// below it, such as kSp - 0xC0.
constexpr u32 kGp = 0x5FD0F0, kSp = 0x1F0000;
constexpr u32 kSceneStart = 0x3D3630, kBlockReset = 0x3D3798, kSlotReset = 0x3D37C8, kUpdate = 0x3D37E0;
constexpr u32 kBlockStart = 0x3D3988, kSlotStart = 0x3D3B80, kSlotAt = 0x3D3C68, kSumBlocks = 0x3D3D08;
constexpr u32 kSumAll = 0x3D3E00, kBlockAt = 0x3D3F48, kSlotHead = 0x3D3FF8;
constexpr u32 kClear = 0x40FA60, kSceneTest = 0x3ABCD0, kOtherTest = 0x3AA558, kBusy = 0x3A9698;
constexpr u32 kAdvance = 0x365D00;
// Three blocks of 0x1060 bytes end exactly at 0x44B100, where the slots begin, so a store running
// past the last block would land in slot 0.
constexpr u32 kBlocks = 0x447FE0, kBlockBytes = 0x1060, kSlots = 0x44B100, kScenes = 0x447EC0;
// The ring has 120 entries of 32 bytes. Each entry is two halves of 16 bytes holding x, y, z and,
// in the place of w, the strength.
constexpr u32 kRing = 0x1FBE6F0, kRingBytes = 120 * 32;
// The gp words named here all lie less than 0x8000 below kGp, which is why SetUp clears that
// window and with() restores it as one piece.
constexpr u32 kAllowed = kGp - 0x6960, kEnable = kGp - 0x695C, kFactor = kGp - 0x7D54, kK = kGp - 0x7D4C;
constexpr u32 kSlotFloat = kGp - 0x7D50, kBusyA = kGp - 0x7210, kBusyB = kGp - 0x720C;
constexpr u32 kReplay = kGp - 0x61C4, kRecord = kGp - 0x61C0, kEntry = kGp - 0x61BC, kCounter = kGp - 0x61B8,
              kHalf = kGp - 0x61B4;
constexpr u32 kData = 0x600000;  // directions, points, outputs, scene lists

constexpr u32 block(u32 k) { return kBlocks + kBlockBytes * k; }
constexpr u32 slot(u32 k) { return kSlots + 48 * k; }
// The arithmetic is unsigned and wraps, so an entry number holding -5 gives kRing - 160. The test
// of the negative counter relies on this.
constexpr u32 ring(u32 e, u32 h) { return kRing + 32 * e + 16 * h; }

// These spans are as wide as the pools themselves, so a store to a wrong field or record inside
// them has to be caught by the byte comparisons in the tests.
const harness::Spans kPools = {{kBlocks, 3 * kBlockBytes}, {kSlots, 4 * 48}};
// The 20 bytes from kReplay take in five neighbouring words: replay, record, entry, counter and
// half. The enable word is not among them, so the scene tests add it.
const harness::Spans kRingWrites = {{kRing, kRingBytes}, {kReplay, 20}, {kAllowed, 4}};
// What a test sets up: scene table, pools, ring, the gp window, the data.
const harness::Spans kSaved = {{kScenes, slot(4) - kScenes}, {kRing, kRingBytes}, {kGp - 0x8000, 0x8000},
                               {kData, 0x2000}};

// Returns a copy, so that the state from before a run is still there to compare with once guest
// memory has changed.
std::vector<u8> bytes(u32 at, u32 n) { return std::vector<u8>(guest_ram::ram(at), guest_ram::ram(at) + n); }

// Within one unit in the last place (same sign, normal values).
testing::AssertionResult near(u32 got, float want) {
  // Float words of the same sign are ordered like integers, so their difference counts steps
  // between neighbouring values: 0x3F800000 and 0x3F800001 differ by 1 and pass. The wider type
  // keeps the subtraction from wrapping.
  const i64 d = static_cast<i64>(got) - static_cast<i64>(bits(want));
  if (d >= -1 && d <= 1) return testing::AssertionSuccess();
  return testing::AssertionFailure() << std::hex << "0x" << got << " (" << flt(got) << ") vs 0x" << bits(want)
                                     << " (" << want << ")";
}

void vec(u32 at, float x, float y, float z, float w) {
  guest_ram::wr32(at, bits(x));
  guest_ram::wr32(at + 4, bits(y));
  guest_ram::wr32(at + 8, bits(z));
  guest_ram::wr32(at + 12, bits(w));
}

// Keeps the setting up apart from the run: SetUp builds the defaults, the test changes what it
// needs, and with() fixes the result as the starting state.
class Wave : public testing::Test {
 protected:
  // Tests that loop over cases call this again for each case. It wipes the memory and the scripts,
  // so whatever a case needs must be set after the call.
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    // This leaves the record, replay, allowed, enable and busy words at 0, so a test has to turn
    // on each flag it depends on.
    std::memset(guest_ram::ram(kGp - 0x8000), 0, 0x8000);
    // every pool word non-zero and distinct, so a store that misses shows
    for (u32 a = kBlocks; a < block(3); a += 4) guest_ram::wr32(a, 0xA0000000u | (a - kBlocks));
    // The filling also makes each block and slot read as active, because activity is a non-zero
    // first word. A test that wants a free record must write 0 there.
    for (u32 a = kSlots; a < slot(4); a += 4) guest_ram::wr32(a, 0xB0000000u | (a - kSlots));
    // The strength words of the ring become non-zero too, so a half that is emptied shows up as a
    // change.
    for (u32 a = kRing; a < kRing + kRingBytes; a += 4) guest_ram::wr32(a, 0xC0000000u | (a - kRing));
    std::memset(guest_ram::ram(kData), 0, 0x2000);
    g_step_answers.clear();
    g_step_at = 0;
    g_continued.clear();
    for (u32 t : {kSceneTest, kOtherTest, kBusy, kAdvance}) harness::script(t, {});
    // For the direction (3, 0, 4) this gives 1600 / 1.5625 = 1024, whose root is 32, a round value
    // for the anchor.
    guest_ram::wr32(kK, bits(1600.0f));
    // A power of two scales without rounding: 8.0 becomes 2.0 and 9.0 becomes 2.25, so amplitudes
    // can be compared bit for bit.
    guest_ram::wr32(kFactor, bits(0.25f));
    guest_ram::wr32(kSlotFloat, 0x40490FDB);
  }
  // Each of the three modes starts from the memory the test set up before the
  // run (taken here) and from the start of the script.
  static std::function<void(EeContext&)> with(std::function<void(EeContext&)> f) {
    // The snapshot is taken when with() is called, not when the run begins. Guest memory written
    // to these ranges in between is undone by the restore, while the results of an earlier run
    // carry over when with() is called after it. Copies of the returned function share this one
    // snapshot.
    auto saved = std::make_shared<std::vector<std::vector<u8>>>();
    for (const harness::Span& r : kSaved) saved->push_back(bytes(r.addr, r.size));
    return from_marked(kSp, kGp, [f, saved](EeContext& c) {
      for (std::size_t i = 0; i < kSaved.size(); ++i)
        std::memcpy(guest_ram::ram(kSaved[i].addr), (*saved)[i].data(), kSaved[i].size);
      // The script position and the list of continuations live on the host, out of reach of the
      // memory restore above, so they are rewound separately.
      g_step_at = 0;
      g_continued.clear();
      // Tests that need no registers of their own pass with({}), which arrives here as an empty
      // function, and calling one would throw.
      if (f) f(c);
    });
  }
};

// ---- the entry sweep -------------------------------------------------------------------------------

TEST_F(Wave, TheEntrySweepEndsFromEveryEntryOfTheFamily) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{0x3D3630, 0x3D4000}});
  EXPECT_EQ(mine.size() - 1, 44u);
  const harness::Setup s = {
      .init =
          [](EeContext& c) {
            // With the other registers at zero, a store through a pointer that was never set up
            // lands near address 0, which is why the range from 0 to 0x4000 is permitted below.
            for (u32 r = 1; r < 32; ++r) c.gpr[r].lo = 0;
            c.gpr[29].lo = kSp;
            c.gpr[28].lo = kGp;
            c.gpr[31].lo = 0x1000;
            // An entry in the middle of a routine can reach the epilogue without having saved
            // anything. Filling the 0xC0 bytes above sp with the return address means that a
            // reloaded ra still leads to 0x1000.
            for (u32 k = 0; k < 0xC0; k += 8) guest_ram::wr64(kSp + k, 0x1000);
          },
      .max_dispatches = 20000,
      .writes = Spans{{0, 0x4000}, {kGp - 0x8000, 0x8000}} + kPools + kRingWrites,
      .frame = 0xC0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

// ---- resets ------------------------------------------------------------------------------------------

TEST_F(Wave, BlockResetStoresItsSevenFieldsOnly) {
  // The expected image is this copy with seven words patched, so comparing all three blocks proves
  // the stored values and also that the other fields and the neighbouring blocks keep theirs.
  const std::vector<u8> before = bytes(kBlocks, 3 * kBlockBytes);
  const harness::Outcome o = harness::checked_run(
      kBlockReset, {.init = with([](EeContext& c) { c.gpr[4].lo = block(1); }), .writes = kPools});
  std::vector<u8> want = before;
  auto put = [&](u32 off, u32 v) { std::memcpy(&want[kBlockBytes + off], &v, 4); };
  put(0x00, 0);
  put(0x58, 0x3F800000);
  put(0x40, 1);
  put(0x04, 0);
  put(0x44, 0);
  put(0x30, 0x3F800000);
  put(0x54, 0x3F800000);
  EXPECT_EQ(bytes(kBlocks, 3 * kBlockBytes), want);
  EXPECT_EQ(o.ctx.gpr[2].lo, 1u);
  EXPECT_EQ(o.ctx.gpr[1].lo, 0x3F800000u);
  EXPECT_EQ(o.ctx.fpr[0], 0x3F800000u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, at, v0, a0}));
  EXPECT_EQ(o.cycles, 11u);
  // The final bytes cannot show in which order the words were written, so the addresses of the
  // stores are compared one by one as well.
  const std::vector<u32> order = {block(1), block(1) + 0x58, block(1) + 0x40, block(1) + 4, block(1) + 0x44,
                                  block(1) + 0x30, block(1) + 0x54};
  ASSERT_EQ(o.stores.size(), order.size());
  for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(o.stores[i].addr, order[i]) << i;
}

// Four words change, at +0x00, +0x04, +0x0C and +0x10. The word at +0x08 and those from +0x14 on
// must keep the filling.
TEST_F(Wave, SlotResetTakesTheGpFloat) {
  const std::vector<u8> before = bytes(kSlots, 4 * 48);
  const harness::Outcome o = harness::checked_run(
      kSlotReset, {.init = with([](EeContext& c) { c.gpr[4].lo = slot(3); }), .writes = kPools});
  std::vector<u8> want = before;
  auto put = [&](u32 off, u32 v) { std::memcpy(&want[3 * 48 + off], &v, 4); };
  put(0x00, 0);
  put(0x0C, 0x40490FDB);
  put(0x04, 0);
  put(0x10, 0);
  EXPECT_EQ(bytes(kSlots, 4 * 48), want);
  ASSERT_EQ(o.stores.size(), 4u);
  EXPECT_EQ(o.stores[1].addr, slot(3) + 0x0C);
  EXPECT_EQ(o.stores[2].addr, slot(3) + 0x04);
  EXPECT_EQ(o.cycles, 6u);
}

// ---- block start -------------------------------------------------------------------------------------

constexpr u32 kDir = kData;  // quadword-aligned

void free_block(u32 k) { guest_ram::wr32(block(k), 0); }

// No block is freed here, so the filling from SetUp leaves all three active and the search has
// nowhere to put the wave.
TEST_F(Wave, AStartWithEveryBlockActiveChangesNothing) {
  vec(kDir, 3, 0, 4, 1);
  const std::vector<u8> before = bytes(kBlocks, 3 * kBlockBytes);
  const harness::Outcome o = harness::checked_run(kBlockStart, {.init = with([](EeContext& c) {
                                                                  c.gpr[4].lo = kDir;
                                                                  c.fpr[12] = bits(2.0f);
                                                                  c.fpr[13] = bits(5.0f);
                                                                }),
                                                                .writes = kPools});
  EXPECT_EQ(bytes(kBlocks, 3 * kBlockBytes), before);
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(o.ctx.gpr[2].lo, 0u);
  // Seven cycles for each of the three occupied blocks on top of the fixed parts make 16 + 21 + 2
  // + 8 = 47, so the search looks at all three before it gives up.
  EXPECT_EQ(o.cycles, 16u + 3u * (3u + 4u) + 2u + 8u);
}

TEST_F(Wave, AStartWhoseXOrZCountsAsZeroChangesNothing) {
  // With block 1 free the search would succeed, so only the test of x and z can stop these starts.
  free_block(1);
  const std::vector<u8> before = bytes(kBlocks, 3 * kBlockBytes);
  // Besides plain zero the cases use minus zero and words whose exponent field is empty, such as
  // 0x007FFFFF, which the guest's float unit takes as zero. The start needs both quotients, x / z
  // for the anchor and z / x for the slope, so neither value may be zero.
  for (const auto& [x, z] : {std::pair{0u, bits(4)}, {0x80000000u, bits(4)}, {0x007FFFFFu, bits(4)},
                            {bits(3), 0u}, {bits(3), 0x80400000u}}) {
    guest_ram::wr32(kDir, x);
    guest_ram::wr32(kDir + 8, z);
    const harness::Outcome o = harness::checked_run(kBlockStart, {.init = with([](EeContext& c) {
                                                                    c.gpr[4].lo = kDir;
                                                                    c.fpr[12] = bits(2.0f);
                                                                  }),
                                                                  .writes = kPools});
    EXPECT_EQ(bytes(kBlocks, 3 * kBlockBytes), before) << std::hex << x << " " << z;
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.ctx.gpr[2].lo, 0u);
  }
}

TEST_F(Wave, DirectionThreeZeroFourStartsTheFirstFreeBlock) {
  // Two blocks are free, so the later check that block 2 is unchanged shows that the search stops
  // at the first free one.
  free_block(1);
  free_block(2);
  vec(kDir, 3, 0, 4, 1);
  const std::vector<u8> before = bytes(kBlocks, 3 * kBlockBytes);
  const harness::Outcome o = harness::checked_run(kBlockStart, {.init = with([](EeContext& c) {
                                                                  c.gpr[4].lo = kDir;
                                                                  c.gpr[5].lo = 0x8765ABCD;
                                                                  c.fpr[12] = bits(2.0f);
                                                                  c.fpr[13] = bits(5.0f);
                                                                }),
                                                                .writes = kPools});
  const u32 b = block(1);
  auto f = [&](u32 off) { return guest_ram::rd32(b + off); };
  EXPECT_EQ(f(0x00), 1u);
  EXPECT_EQ(f(0x40), 0x8765ABCDu);
  for (u32 off : {0x48u, 0x4Cu, 0x50u, 0x2Cu}) EXPECT_EQ(f(off), 0x3F800000u) << off;
  // q = 9/16 + 1, r = sqrt(1600 / q) = 32, z r / x
  const float q = 9.0f / 16.0f + 1.0f, r = std::sqrt(1600.0f / q);
  // The x of the anchor is r = 32 and its z is 4 / 3 of that, about 42.67, so the anchor lies
  // along the given direction.
  EXPECT_TRUE(near(f(0x20), r));
  EXPECT_EQ(f(0x24), 0u);
  EXPECT_TRUE(near(f(0x28), (4.0f / 3.0f) * r));
  EXPECT_TRUE(near(f(0x10), 0.6f));
  EXPECT_EQ(f(0x14), 0u);
  EXPECT_TRUE(near(f(0x18), 0.8f));
  EXPECT_EQ(f(0x1C), 0x3F800000u);
  EXPECT_EQ(f(0x30), bits(5.0f));
  EXPECT_EQ(f(0x08), bits(2.0f));
  EXPECT_EQ(f(0x3C), bits(0.5f));
  // The word at +0x34 is the slope of the direction, 0.8 / 0.6 or about 1.333, and +0x38 is the
  // slope at right angles to it, about -0.75. Working from the stored words keeps the rounding of
  // the normalised direction out of these two checks.
  EXPECT_TRUE(near(f(0x34), flt(f(0x18)) / flt(f(0x10))));
  EXPECT_TRUE(near(f(0x38), -1.0f / flt(f(0x34))));
  // the untouched words: the counter, the phase, the reset's floats, the profile
  for (u32 off : {0x04u, 0x0Cu, 0x44u, 0x54u, 0x58u, 0x5Cu, 0x105Cu})
    EXPECT_EQ(f(off), 0xA0000000u | (kBlockBytes + off)) << off;
  EXPECT_EQ(bytes(block(2), kBlockBytes), std::vector<u8>(before.begin() + 2 * kBlockBytes, before.end()));
  const auto norm = stub_calls_to(o, kNormalise);
  ASSERT_EQ(norm.size(), 1u);
  // The direction is normalised in place inside the block. The helper does not work out the
  // length: the start passes it in f12, here the root of 9 + 16, which is 5.
  EXPECT_EQ(norm[0].a[0], b + 0x10);
  EXPECT_EQ(norm[0].a[1], b + 0x10);
  EXPECT_EQ(norm[0].f12, bits(5.0f));
  EXPECT_EQ(o.ctx.gpr[2].lo, 0u);
}

TEST_F(Wave, ThePreRollRepeatsOnNonZeroAndEndsAtTheThousandTwentyFourthZero) {
  free_block(0);
  vec(kDir, -2, 7, 0.5f, 1);
  // non-zero answers around the first zero, between zeros and before the last
  std::vector<u64> script = {1, 0x80000000, 0, 5};
  // One zero above, 1021 here and two below make 1024. The five other answers, 1, 0x80000000, 5, 7
  // and 9, each cost one repeated call.
  for (u32 i = 0; i < 1021; ++i) script.push_back(0);
  script.push_back(7);
  script.push_back(0);
  script.push_back(9);
  script.push_back(0);
  g_step_answers = script;
  const harness::Outcome o = harness::checked_run(kBlockStart, {.init = with([](EeContext& c) {
                                                                  c.gpr[4].lo = kDir;
                                                                  c.fpr[12] = bits(4.0f);
                                                                  c.fpr[13] = bits(1.5f);
                                                                }),
                                                                .writes = kPools});
  const auto steps = stub_calls_to(o, kStepBlock);
  // 1024 zero answers and the five non-zero ones; the last script word unused
  ASSERT_EQ(steps.size(), 1024u + 5u);
  std::vector<u64> want_n;
  // The expected step number starts at 1 and moves on after a zero alone. The answers 1,
  // 0x80000000 and 0 are all given to step 1, and the 5 that follows is given to step 2.
  u64 n = 1;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    want_n.push_back(n);
    if (script[i] == 0) ++n;
  }
  for (std::size_t i = 0; i < steps.size(); ++i) {
    ASSERT_EQ(steps[i].a[2], want_n[i]) << i;
    ASSERT_EQ(steps[i].a[0], block(0)) << i;
  }
  EXPECT_EQ(steps.back().a[2], 1024u);
  EXPECT_EQ(o.ctx.gpr[2].lo, 0u);
}

// ---- block displacement ------------------------------------------------------------------------------

// Block 0 with anchor (ax, az), slope m, 1/L, A, phase; profile[i] = i + 0.5
// and the four words before it distinct.
void displacement_block(float ax, float az, float m, float inv_l, float a, u32 phase) {
  const u32 b = block(0);
  guest_ram::wr32(b, 1);
  guest_ram::wr32(b + 0x20, bits(ax));
  guest_ram::wr32(b + 0x28, bits(az));
  guest_ram::wr32(b + 0x38, bits(m));
  guest_ram::wr32(b + 0x3C, bits(inv_l));
  guest_ram::wr32(b + 0x30, bits(a));
  guest_ram::wr32(b + 0x44, phase);
  // Entry i holds i + 0.5, so the factor passed to the scaling reveals which entry was read. The
  // 1024 entries run from +0x5C up to +0x105C, the last word of the block.
  for (u32 i = 0; i < 1024; ++i) guest_ram::wr32(b + 0x5C + 4 * i, bits(static_cast<float>(i) + 0.5f));
  vec(b + 0x10, 0.6f, 0.25f, 0.8f, 1.0f);
}

constexpr u32 kPoint = kData + 0x100, kOut = kData + 0x200;

TEST_F(Wave, DisplacementPicksTheProfileEntryByDistanceAndPhase) {
  struct Case {
    float px, pz;
    u32 phase;
    u32 index;  // word index from +0x5C (negative before the profile)
  };
  // m = 2, anchor (10, 20): the front z = 2x; e = sqrt(5); 1/L = 0.5
  const float e = std::sqrt(5.0f);
  const float d1 = std::fabs(2.0f * 10.0f - 20.0f + (3.0f - 2.0f * 11.0f)) / e;  // point (11, 3)
  // For the point (11, 3) the sum is 0 + (3 - 22) = -19, so the distance is 19 / sqrt(5), about
  // 8.50. Times 0.5 that is 4.25, cut to 4, and phase 1020 + 4 wraps round to entry 0.
  const i32 i1 = static_cast<i32>(d1 * 0.5f);
  for (const Case k : {Case{10, 20, 7, 7}, Case{11, 3, 1020, static_cast<u32>((1020 + i1) % 1024)},
                       Case{10, 20, 0xFFFFFFFEu, 0xFFFFFFFEu}, Case{10, 20, 0xFFFFFBFFu, 0xFFFFFFFFu}}) {
    SCOPED_TRACE(k.phase);
    displacement_block(10, 20, 2, 0.5f, 3.0f, k.phase);
    // The last two cases have negative phases. The signed remainder of -2 is -2 and that of -1025
    // is -1, so the words at +0x54 and +0x58, ahead of the profile, are read. With an amplitude of
    // 3 they give the factors -18 and 36.
    guest_ram::wr32(block(0) + 0x54, bits(-6.0f));
    guest_ram::wr32(block(0) + 0x58, bits(12.0f));
    // The distance is measured in x and z alone. A y of 99 would spoil the result if it took part.
    vec(kPoint, k.px, 99.0f, k.pz, 1);
    const harness::Outcome o = harness::checked_run(kBlockAt, {.init = with([](EeContext& c) {
                                                                 c.gpr[4].lo = block(0);
                                                                 c.gpr[5].lo = kOut;
                                                                 c.gpr[6].lo = kPoint;
                                                               }),
                                                               .writes = {{kOut, 16}}});
    const auto sc = stub_calls_to(o, kScale);
    ASSERT_EQ(sc.size(), 1u);
    EXPECT_EQ(sc[0].a[0], kOut);
    EXPECT_EQ(sc[0].a[1], block(0) + 0x10);
    // For the negative cases 4 * k.index wraps in 32 bits, so 0xFFFFFFFE reaches back 8 bytes from
    // +0x5C.
    const u32 word = guest_ram::rd32(block(0) + 0x5C + 4 * k.index);
    EXPECT_EQ(sc[0].f12, bits(3.0f * flt(word)));
    EXPECT_TRUE(near(guest_ram::rd32(kOut), 0.6f * 3.0f * flt(word)));
    // The scaling copies w unchanged, so this 1.0 is the one stored at +0x1C of the block and not
    // a product.
    EXPECT_EQ(guest_ram::rd32(kOut + 12), bits(1.0f));
  }
}

// ---- sums --------------------------------------------------------------------------------------------

TEST_F(Wave, NoActiveBlockGivesZeroWithWOne) {
  // The old contents are made conspicuous, because a sum over no records must still write all four
  // words of the output.
  for (u32 a = kOut; a < kOut + 16; a += 4) guest_ram::wr32(a, 0xDEADBEEF);
  for (u32 routine : {kSumBlocks, kSumAll}) {
    for (u32 k = 0; k < 3; ++k) free_block(k);
    for (u32 k = 0; k < 4; ++k) guest_ram::wr32(slot(k), 0);
    const harness::Outcome o = harness::checked_run(routine, {.init = with([](EeContext& c) {
                                                                // A quadword store on this processor ignores the low
                                                                // four bits of the address, so the result has to
                                                                // fill the 16 bytes from kOut, the only range
                                                                // permitted below.
                                                                c.gpr[4].lo = kOut + 4;  // rounded down
                                                                c.fpr[12] = bits(1.0f);
                                                                c.fpr[13] = bits(2.0f);
                                                                c.fpr[14] = bits(3.0f);
                                                              }),
                                                              .writes = {{kOut, 16}}});
    EXPECT_EQ(guest_ram::rd32(kOut), 0u);
    EXPECT_EQ(guest_ram::rd32(kOut + 4), 0u);
    EXPECT_EQ(guest_ram::rd32(kOut + 8), 0u);
    EXPECT_EQ(guest_ram::rd32(kOut + 12), 0x3F800000u);
    EXPECT_TRUE(stub_calls_to(o, kAdd).empty());
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9}));
  }
}

TEST_F(Wave, TheSumsAddEachActiveRecordAtThePoint) {
  displacement_block(0, 0, 1, 1.0f, 2.0f, 5);  // point (0, 0) on the front: profile[5] = 5.5
  std::memcpy(guest_ram::ram(block(2)), guest_ram::ram(block(0)), kBlockBytes);
  // Block 2 is a copy of block 0 with amplitude -1, so the two shares are 2 * 5.5 = 11 and -5.5.
  // The net factor is 5.5, which gives x = 3.3 and z = 4.4.
  guest_ram::wr32(block(2) + 0x30, bits(-1.0f));
  // A free block between two active ones shows that the sum skips it and does not stop there.
  free_block(1);
  for (u32 k = 0; k < 4; ++k) guest_ram::wr32(slot(k), k == 1 || k == 3 ? 1 : 0);
  guest_ram::wr32(slot(1) + 0x10, bits(0.5f));
  guest_ram::wr32(slot(3) + 0x10, bits(0.25f));
  // Both runs below use this one snapshot, so the second starts from the same pools and from the
  // output as it was before the first.
  auto init = with([](EeContext& c) {
    c.gpr[4].lo = kOut;
    c.fpr[12] = 0;
    c.fpr[13] = bits(7.0f);
    c.fpr[14] = 0;
  });
  // blocks: (0.6, 0.25, 0.8) * 11 and * -5.5, w 1 each, on (0, 0, 0, 1)
  const harness::Outcome b = harness::checked_run(kSumBlocks, {.init = init, .writes = {{kOut, 16}}});
  EXPECT_TRUE(near(guest_ram::rd32(kOut), 0.6f * 11.0f + 0.6f * -5.5f));
  EXPECT_TRUE(near(guest_ram::rd32(kOut + 8), 0.8f * 11.0f + 0.8f * -5.5f));
  // The total starts at w 1 and each of the two blocks adds 1.
  EXPECT_EQ(guest_ram::rd32(kOut + 12), bits(3.0f));
  EXPECT_EQ(call_targets(b), (std::vector<u32>{kScale, kAdd, kScale, kAdd}));
  const auto adds = stub_calls_to(b, kAdd);
  // The running total at sp - 0xC0 is both a source and the destination, and the displacement just
  // computed lies 16 bytes above it.
  EXPECT_EQ(adds[0].a[0], kSp - 0xC0);
  EXPECT_EQ(adds[0].a[1], kSp - 0xC0);
  EXPECT_EQ(adds[0].a[2], kSp - 0xB0);
  // the point passed to the blocks: (0, 7, 0, 1) at sp + 0x20
  EXPECT_EQ(stub_calls_to(b, kScale)[0].a[1], block(0) + 0x10);

  const harness::Outcome a = harness::checked_run(kSumAll, {.init = init, .writes = {{kOut, 16}}});
  EXPECT_TRUE(near(guest_ram::rd32(kOut), 0.6f * 11.0f + 0.6f * -5.5f + 0.5f + 0.25f));
  // The blocks give 0.25 * 5.5 = 1.375 for y and the two slots give 2 each, so y is 5.375.
  EXPECT_TRUE(near(guest_ram::rd32(kOut + 4), 0.25f * 11.0f + 0.25f * -5.5f + 4.0f));
  EXPECT_TRUE(near(guest_ram::rd32(kOut + 8), 0.8f * 11.0f + 0.8f * -5.5f + 6.0f));
  EXPECT_EQ(guest_ram::rd32(kOut + 12), bits(5.0f));
  // Blocks come before slots, and each displacement is added before the next is computed, because
  // they all go through the same temporary.
  EXPECT_EQ(call_targets(a), (std::vector<u32>{kScale, kAdd, kScale, kAdd, kContinuation, kAdd,
                                               kContinuation, kAdd}));
  const auto cont = stub_calls_to(a, kContinuation);
  EXPECT_EQ(cont[0].a[0], slot(1));
  EXPECT_EQ(cont[1].a[0], slot(3));
  // The slots write to the temporary that the blocks used, at sp - 0xB0, and read the point 16
  // bytes above it.
  EXPECT_EQ(cont[0].a[1], kSp - 0xB0);
  EXPECT_EQ(cont[0].a[2], kSp - 0xA0);
  // the continuation runs at the depth of the call into 0x3D3FF8, as the adds do
  EXPECT_EQ(cont[0].depth, stub_calls_to(a, kAdd)[0].depth);
  EXPECT_TRUE(harness::registers_kept(a.ctx, {sp, gp, ra, at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9}));
}

TEST_F(Wave, TheSlotDisplacementOpensItsFrameAndRunsOn) {
  guest_ram::wr32(slot(2) + 0x10, bits(9.0f));
  const harness::Outcome o = harness::checked_run(kSlotHead, {.init = with([](EeContext& c) {
                                                                c.gpr[4].lo = slot(2);
                                                                c.gpr[5].lo = kOut;
                                                                c.gpr[6].lo = kPoint;
                                                              }),
                                                              .writes = {{kOut, 16}}});
  ASSERT_EQ(g_continued.size(), 1u);
  EXPECT_EQ(g_continued[0].sp, kSp - 0x60);
  // The mark that s2 carried into the run must be found in the frame, because the stub reloads s2
  // from there when it closes the frame.
  EXPECT_EQ(g_continued[0].saved_s2, harness::register_mark(18));
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].target, kContinuation);
  EXPECT_EQ(o.calls[0].a[0], slot(2));
  EXPECT_EQ(guest_ram::rd32(kOut), bits(9.0f));
  EXPECT_EQ(o.ctx.gpr[29].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, a0, a1, a2}));
  EXPECT_EQ(o.cycles, 2u);
}

// ---- scene start ---------------------------------------------------------------------------------------

constexpr u32 kList = kData + 0x400;

// Writes one 12-byte record of the scene table: the number of waves, the address of their list and
// the enable word. Each scene set up this way shares the list at kList.
void scene(u32 n, u32 count, u32 enable) {
  guest_ram::wr32(kScenes + 12 * n, count);
  guest_ram::wr32(kScenes + 12 * n + 4, kList);
  guest_ram::wr32(kScenes + 12 * n + 8, enable);
}

TEST_F(Wave, ASceneOfNoWavesStillResetsThePoolsAndTheRing) {
  scene(4, 0, 0x80000003);
  // The words below start with values that differ from the expected ones, so a store the scene
  // start left out would show.
  guest_ram::wr32(kReplay, 7);
  guest_ram::wr32(kRecord, 0);
  guest_ram::wr32(kEntry, 55);
  guest_ram::wr32(kCounter, 0x80000001);
  guest_ram::wr32(kHalf, 0x1234);
  const harness::Outcome o = harness::checked_run(kSceneStart, {.init = with([](EeContext& c) { c.gpr[4].lo = 4; }),
                                                                .writes = kPools + kRingWrites + Spans{{kEnable, 4}}});
  for (u32 k = 0; k < 3; ++k) {
    EXPECT_EQ(guest_ram::rd32(block(k)), 0u);
    EXPECT_EQ(guest_ram::rd32(block(k) + 0x40), 1u);
  }
  for (u32 k = 0; k < 4; ++k) {
    EXPECT_EQ(guest_ram::rd32(slot(k)), 0u);
    EXPECT_EQ(guest_ram::rd32(slot(k) + 0x0C), 0x40490FDBu);
    EXPECT_EQ(guest_ram::rd32(slot(k) + 0x08), 0xB0000000u | (48 * k + 8));
  }
  EXPECT_EQ(guest_ram::rd32(kAllowed), 1u);
  EXPECT_EQ(guest_ram::rd32(kEnable), 0x80000003u);
  EXPECT_EQ(guest_ram::rd32(kReplay), 0u);
  EXPECT_EQ(guest_ram::rd32(kRecord), 1u);
  EXPECT_EQ(guest_ram::rd32(kEntry), 0u);
  EXPECT_EQ(guest_ram::rd32(kCounter), 0u);
  EXPECT_EQ(guest_ram::rd32(kHalf), 0x1234u);  // the next half is left
  EXPECT_EQ(o.ctx.gpr[2].lo, 1u);
  // Both tests are called even though the scene has no wave whose amplitude could be scaled.
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kSceneTest, kOtherTest}));
  EXPECT_TRUE(stub_calls_to(o, kStepBlock).empty());
}

TEST_F(Wave, TheSceneStartsItsWavesWithTheAmplitudeFactorWhereTheTestsSaySo) {
  struct Case {
    u32 n;
    u64 scene_test, other_test;
    bool factor, other_called;
  };
  // In these cases the first answer counts for scenes 9 and 18 but not for 10 or 17, where it is
  // non-zero too. When it counts, the factor applies and the second test is not called. Otherwise
  // the second answer decides, as the 5 does for scene 0.
  for (const Case k : {Case{9, 1, 0, true, false}, Case{18, 0x80000000, 0, true, false},
                       Case{9, 0, 0, false, true}, Case{10, 1, 0, false, true}, Case{17, 1, 1, true, true},
                       Case{0, 0, 5, true, true}}) {
    SCOPED_TRACE(k.n);
    // Each case needs fresh pools and scripts, and the answers scripted next would be lost if this
    // came after them.
    SetUp();
    harness::script(kSceneTest, {.v0 = k.scene_test});
    harness::script(kOtherTest, {.v0 = k.other_test});
    scene(k.n, 2, 1);
    for (u32 i = 0; i < 2; ++i) {
      const u32 e = kList + 32 * i;
      guest_ram::wr32(e, 0x100 + i);
      guest_ram::wr32(e + 4, bits(2.0f + i));
      guest_ram::wr32(e + 8, bits(8.0f + i));
      // The word at +12 holds a marker that none of the expected block fields contains.
      guest_ram::wr32(e + 12, 0xEEEEEEEE);
      // Both x and z are non-zero in each entry, since a block start would otherwise refuse the
      // wave.
      vec(e + 16, 3.0f + i, 0, 4.0f, 1);
    }
    const harness::Outcome o = harness::checked_run(
        kSceneStart, {.init = with([&k](EeContext& c) { c.gpr[4].lo = k.n; }),
                      .writes = kPools + kRingWrites + Spans{{kEnable, 4}}});
    const float f = k.factor ? 0.25f : 1.0f;
    for (u32 i = 0; i < 2; ++i) {
      EXPECT_EQ(guest_ram::rd32(block(i)), 1u) << i;
      EXPECT_EQ(guest_ram::rd32(block(i) + 0x40), 0x100u + i);
      EXPECT_EQ(guest_ram::rd32(block(i) + 0x08), bits(2.0f + i));
      // With the factor the two amplitudes are 8 * 0.25 = 2.0 and 9 * 0.25 = 2.25. Without it they
      // stay 8 and 9.
      EXPECT_EQ(guest_ram::rd32(block(i) + 0x30), bits((8.0f + i) * f));
    }
    // The pools are reset before the waves start, so wave i takes block i and the third block
    // stays free.
    EXPECT_EQ(guest_ram::rd32(block(2)), 0u);
    EXPECT_EQ(stub_calls_to(o, kOtherTest).size(), k.other_called ? 1u : 0u);
    // The answer script is empty, so each start makes its 1024 pre-roll calls with no repeats.
    EXPECT_EQ(stub_calls_to(o, kStepBlock).size(), 2u * 1024u);
    EXPECT_EQ(guest_ram::rd32(kRecord), 1u);
  }
}

// ---- slot starts ---------------------------------------------------------------------------------------

constexpr u32 kVec = kData + 0x800;

TEST_F(Wave, ASlotStartWithEverySlotActiveClearsTheAllowedWord) {
  // The first words are 0x80000000, 0x40000000 and so on, to show that active means non-zero and
  // not just equal to 1.
  for (u32 k = 0; k < 4; ++k) guest_ram::wr32(slot(k), 0x80000000u >> k);
  guest_ram::wr32(kAllowed, 1);
  guest_ram::wr32(kEnable, 1);
  guest_ram::wr32(kRecord, 1);
  const std::vector<u8> before = bytes(kSlots, 4 * 48), ring_before = bytes(kRing, kRingBytes);
  vec(kVec, 1, 2, 3, 4);
  const harness::Outcome o = harness::checked_run(
      kSlotStart, {.init = with([](EeContext& c) {
                     c.gpr[4].lo = kVec;
                     c.fpr[12] = bits(3.0f);
                   }),
                   .writes = kPools + kRingWrites});
  EXPECT_EQ(o.ctx.gpr[2].lo, 0u);
  EXPECT_EQ(guest_ram::rd32(kAllowed), 0u);
  EXPECT_EQ(bytes(kSlots, 4 * 48), before);
  EXPECT_EQ(bytes(kRing, kRingBytes), ring_before);
  // Seven cycles for each of the four occupied slots and the fixed parts make 8 + 28 + 3 = 39.
  EXPECT_EQ(o.cycles, 8u + 4u * (3u + 4u) + 3u);
  // then the start at a position does nothing until the scene start allows it again
  const harness::Outcome p = harness::checked_run(kSlotAt, {.init = with([](EeContext& c) { c.fpr[15] = bits(150.0f); }),
                                                            .writes = kPools + kRingWrites});
  // The second with() was called after the first run, so its snapshot holds the allowed word as
  // that run left it, at 0. The strength input of 150 would otherwise ask for a real start.
  EXPECT_EQ(bytes(kSlots, 4 * 48), before);
  EXPECT_TRUE(p.calls.empty());
  EXPECT_EQ(p.cycles, 5u + 3u + 3u);
}

TEST_F(Wave, TheStrengthFollowsFifteenAsThirtyTimesTheSquaredClampedRatio) {
  // The ratio is the input over 300: 150 gives 0.5, squared 0.25, times 30 is 7.5, and 90 gives
  // 0.3, 0.09 and 2.7. The ratio is held at 1 for 600 and at 0 for -10.
  for (const auto& [in, want] : {std::pair{150.0f, 7.5f}, {600.0f, 30.0f}, {300.0f, 30.0f}, {-10.0f, 0.0f},
                                {90.0f, 0.09f * 30.0f}}) {
    SCOPED_TRACE(in);
    SetUp();
    guest_ram::wr32(kAllowed, 1);
    guest_ram::wr32(kEnable, 0x80000000);
    // Slot 0 is taken, so the start has to land in slot 1.
    guest_ram::wr32(slot(0), 1);
    guest_ram::wr32(slot(1), 0);
    const harness::Outcome o = harness::checked_run(kSlotAt, {.init = with([in](EeContext& c) {
                                                                c.fpr[12] = bits(-1.5f);
                                                                c.fpr[13] = bits(2.5f);
                                                                c.fpr[14] = bits(8.0f);
                                                                c.fpr[15] = bits(in);
                                                              }),
                                                              .writes = kPools + kRingWrites});
    EXPECT_EQ(guest_ram::rd32(slot(1)), 1u);
    EXPECT_EQ(guest_ram::rd32(slot(1) + 4), 0u);
    // near() compares the patterns of normal values, so the zero case is checked exactly instead,
    // and a minus zero would not pass.
    EXPECT_TRUE(want == 0.0f ? guest_ram::rd32(slot(1) + 0x10) == 0u : near(guest_ram::rd32(slot(1) + 0x10), want));
    EXPECT_EQ(guest_ram::rd32(slot(1) + 0x20), bits(-1.5f));
    EXPECT_EQ(guest_ram::rd32(slot(1) + 0x24), bits(2.5f));
    EXPECT_EQ(guest_ram::rd32(slot(1) + 0x28), bits(8.0f));
    EXPECT_EQ(guest_ram::rd32(slot(1) + 0x2C), bits(1.0f));
    // A start leaves the word at +0x0C alone. Only the reset gives it the gp float.
    EXPECT_EQ(guest_ram::rd32(slot(1) + 0x0C), 0xB0000000u | (48 + 0x0C));
    EXPECT_EQ(guest_ram::rd32(slot(2)), 0xB0000000u | 96u);
    EXPECT_EQ(o.ctx.gpr[2].lo, 1u);
  }
}

TEST_F(Wave, RecordingFillsTheHalvesAndAThirdStartRewritesHalfZero) {
  // The allowed word is still 0 from SetUp, yet these starts succeed: it is the start at a
  // position that asks for it, not this routine.
  for (u32 k = 0; k < 4; ++k) guest_ram::wr32(slot(k), 0);
  guest_ram::wr32(kRecord, 0x80000000);
  guest_ram::wr32(kEntry, 119);
  guest_ram::wr32(kHalf, 0);
  const std::vector<u8> ring_before = bytes(kRing, kRingBytes);
  // with() is called inside the loop, so each start sees the slots, the ring and the half that the
  // one before it left.
  for (u32 i = 0; i < 3; ++i) {
    vec(kVec, 10.0f + i, 20.0f + i, 30.0f + i, 99.0f);
    harness::checked_run(kSlotStart, {.init = with([i](EeContext& c) {
                                        c.gpr[4].lo = kVec + 8;  // rounded down
                                        c.fpr[12] = bits(1.0f + i);
                                      }),
                                      .writes = kPools + kRingWrites});
    EXPECT_EQ(guest_ram::rd32(kHalf), (i + 1) % 2);
  }
  std::vector<u8> want = ring_before;
  auto put = [&](u32 at, float v) {
    const u32 b = bits(v);
    std::memcpy(&want[at - kRing], &b, 4);
  };
  // The third start, (12, 22, 32) with strength 3, has replaced the first in half 0, while half 1
  // keeps the second. The fourth word of a half is the strength. The 99 that the vector carried as
  // w goes only to the slot, at +0x2C.
  put(ring(119, 0), 12), put(ring(119, 0) + 4, 22), put(ring(119, 0) + 8, 32), put(ring(119, 0) + 12, 3);
  put(ring(119, 1), 11), put(ring(119, 1) + 4, 21), put(ring(119, 1) + 8, 31), put(ring(119, 1) + 12, 2);
  EXPECT_EQ(bytes(kRing, kRingBytes), want);
  for (u32 k = 0; k < 3; ++k) {
    EXPECT_EQ(guest_ram::rd32(slot(k)), 1u);
    EXPECT_EQ(guest_ram::rd32(slot(k) + 0x2C), bits(99.0f));
  }
  EXPECT_EQ(guest_ram::rd32(slot(3)), 0u);
}

// ---- frame update ------------------------------------------------------------------------------------------

TEST_F(Wave, TheUpdateStepsActiveRecordsUnlessBusyAndAdvancesTheRing) {
  struct Case {
    u32 busy_a, busy_b;
    u64 held;
    bool steps;
    u64 cycles;  // a hold ends the run at the test that holds: 2 more for each later test, the call's 2 among them
  };
  for (const Case k : {Case{0, 0, 0, true, 114}, Case{0x80000000, 0, 0, false, 34}, Case{0, 1, 0, false, 36},
                       Case{0, 0, 1, false, 40}}) {
    SCOPED_TRACE(k.busy_a + 2 * k.busy_b + 4 * k.held);
    SetUp();
    harness::script(kBusy, {.v0 = k.held});
    guest_ram::wr32(kBusyA, k.busy_a);
    guest_ram::wr32(kBusyB, k.busy_b);
    // Block 1 here and slot 0 below are free, so a full update makes five steps: blocks 0 and 2,
    // then slots 1, 2 and 3.
    for (u32 b = 0; b < 3; ++b) guest_ram::wr32(block(b), b == 1 ? 0 : 1);
    for (u32 s = 0; s < 4; ++s) guest_ram::wr32(slot(s), s == 2 ? 0x80000000 : (s == 0 ? 0 : 1));
    guest_ram::wr32(kRecord, 1);
    // The counter goes from 119 to 120, whose remainder by 120 is 0, so this frame wraps to the
    // first entry of the ring.
    guest_ram::wr32(kCounter, 119);
    guest_ram::wr32(kHalf, 1);
    const std::vector<u8> ring_before = bytes(kRing, kRingBytes);
    // The permitted writes leave out the pools. The stepping is done by stubs that store nothing,
    // so the update must not touch the records itself.
    const harness::Outcome o = harness::checked_run(kUpdate, {.init = with({}), .writes = kRingWrites});
    std::vector<u32> want;
    // The two gp words are tested before the call, so when either is set the routine at kBusy is
    // never asked.
    if (k.busy_a == 0 && k.busy_b == 0) want.push_back(kBusy);
    if (k.steps) want.insert(want.end(), {kStepBlock, kStepBlock, kStepSlot, kStepSlot, kStepSlot});
    EXPECT_EQ(call_targets(o), want);
    if (k.steps) {
      EXPECT_EQ(stub_calls_to(o, kStepBlock)[1].a[0], block(2));
      EXPECT_EQ(stub_calls_to(o, kStepSlot)[0].a[0], slot(1));
    }
    // These checks hold for the busy cases too: a hold stops the stepping, while the ring moves on
    // regardless.
    EXPECT_EQ(guest_ram::rd32(kCounter), 120u);
    EXPECT_EQ(guest_ram::rd32(kEntry), 0u);
    EXPECT_EQ(guest_ram::rd32(kHalf), 0u);
    std::vector<u8> ring_want = ring_before;
    // Only the two strength words of the entry are cleared. The old positions stay, because a zero
    // strength is enough to mark a half as empty.
    std::memset(&ring_want[0x0C], 0, 4);
    std::memset(&ring_want[0x1C], 0, 4);
    EXPECT_EQ(bytes(kRing, kRingBytes), ring_want);
    ASSERT_GE(o.stores.size(), 2u);
    // Half 1 is emptied before half 0, and these are the last two stores of the update.
    EXPECT_EQ(o.stores[o.stores.size() - 2].addr, kRing + 0x1C);
    EXPECT_EQ(o.stores.back().addr, kRing + 0x0C);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Wave, TheRingEntryIsTheSignedRemainder) {
  // Counter 238 becomes 239 and gives entry 119. The last case becomes 2147483633, which is 120 *
  // 17895696 + 113, so it gives entry 113.
  for (const auto& [counter, entry] : {std::pair{0u, 1u}, {238u, 119u}, {0x7FFFFFF0u, 0x7FFFFFF1u % 120u}}) {
    SetUp();
    guest_ram::wr32(kBusyA, 1);
    guest_ram::wr32(kRecord, 1);
    guest_ram::wr32(kCounter, counter);
    const harness::Outcome o = harness::checked_run(kUpdate, {.init = with({}), .writes = kRingWrites});
    EXPECT_EQ(guest_ram::rd32(kEntry), entry) << counter;
    EXPECT_EQ(guest_ram::rd32(kCounter), counter + 1);
    EXPECT_EQ(guest_ram::rd32(ring(entry, 0) + 12), 0u);
    EXPECT_EQ(guest_ram::rd32(ring(entry, 1) + 12), 0u);
    EXPECT_TRUE(o.calls.empty());
    // busy, recording, no replay: the head, the recording, the replay test, the restores
    EXPECT_EQ(o.cycles, 8u + 3u + 14u + 3u + 6u);
  }
}

// A negative counter gives a negative remainder: the entry before the ring's
// first is emptied.
TEST_F(Wave, ANegativeCounterEmptiesAnEntryBeforeTheRing) {
  const u32 entry = static_cast<u32>(-5);
  guest_ram::wr32(kBusyA, 1);
  guest_ram::wr32(kRecord, 1);
  guest_ram::wr32(kCounter, static_cast<u32>(-6));
  harness::Spans writes = kRingWrites;
  // Counter -6 becomes -5 and the signed remainder stays -5, not 115. The entry therefore lies 160
  // bytes below the ring, outside the usual spans, and its 32 bytes are permitted separately.
  writes.push_back({ring(entry, 0), 0x20});
  const harness::Outcome o = harness::checked_run(kUpdate, {.init = with({}), .writes = writes});
  EXPECT_EQ(guest_ram::rd32(kEntry), entry);
  EXPECT_EQ(guest_ram::rd32(kCounter), static_cast<u32>(-5));
  EXPECT_EQ(guest_ram::rd32(ring(entry, 0) + 12), 0u);
  EXPECT_EQ(guest_ram::rd32(ring(entry, 1) + 12), 0u);
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(o.cycles, 8u + 3u + 14u + 3u + 6u);
}

TEST_F(Wave, TheReplayRestartsTheNonEmptyHalvesOfTheCurrentEntry) {
  struct Case {
    u64 advance;
    u32 entry_before, entry;
    u32 strength0, strength1;
    u32 started;  // slots started
  };
  // Without an advance the entry stays. With one it goes up by 1, from 119 to 0, and 0x80000000
  // counts as an advance as well. Strengths with an empty exponent field, 0x00400000, 0x80000000
  // and 0x007FFFFF, mark empty halves just like 0, while -4.0 is replayed.
  for (const Case k : {Case{0, 5, 5, bits(2.0f), bits(3.0f), 2}, Case{1, 119, 0, bits(2.0f), 0, 1},
                       Case{0x80000000, 6, 7, 0x00400000, bits(-4.0f), 1}, Case{0, 8, 8, 0x80000000, 0x007FFFFF, 0}}) {
    SCOPED_TRACE(k.entry_before);
    SetUp();
    harness::script(kAdvance, {.v0 = k.advance});
    guest_ram::wr32(kBusyA, 1);
    guest_ram::wr32(kReplay, 0x80000000);
    guest_ram::wr32(kRecord, 0);
    // Recording is off, so the counter plays no part and the replay works from this entry.
    guest_ram::wr32(kEntry, k.entry_before);
    // Slot 0 is taken, so the first replayed start lands in slot 1 and a second one in slot 2.
    for (u32 s = 0; s < 4; ++s) guest_ram::wr32(slot(s), s == 0 ? 1 : 0);
    vec(ring(k.entry, 0), 1, 2, 3, flt(k.strength0));
    vec(ring(k.entry, 1), 4, 5, 6, flt(k.strength1));
    const std::vector<u8> ring_before = bytes(kRing, kRingBytes);
    const harness::Outcome o = harness::checked_run(kUpdate, {.init = with({}), .writes = kPools + kRingWrites});
    EXPECT_EQ(guest_ram::rd32(kEntry), k.entry);
    EXPECT_EQ(bytes(kRing, kRingBytes), ring_before);  // not recording: the ring is only read
    EXPECT_EQ(call_targets(o), (std::vector<u32>{kAdvance}));
    u32 started = 0;
    for (u32 s = 1; s < 4; ++s) started += guest_ram::rd32(slot(s)) == 1;
    EXPECT_EQ(started, k.started);
    if (k.started == 2) {
      EXPECT_EQ(guest_ram::rd32(slot(1) + 0x10), k.strength0);
      EXPECT_EQ(guest_ram::rd32(slot(1) + 0x20), bits(1.0f));
      EXPECT_EQ(guest_ram::rd32(slot(2) + 0x10), k.strength1);
      EXPECT_EQ(guest_ram::rd32(slot(2) + 0x28), bits(6.0f));
    }
    // A lone start takes slot 1 whichever half it came from, so the strength expected there is
    // that of the half that was not empty.
    if (k.strength0 == 0x00400000 || k.strength1 == 0) {
      const u32 s = k.strength1 == 0 ? k.strength0 : k.strength1;
      EXPECT_EQ(guest_ram::rd32(slot(1) + 0x10), s);
    }
  }
}

TEST_F(Wave, AReplayedStartIsRecordedAgainWhileRecording) {
  guest_ram::wr32(kBusyA, 1);
  guest_ram::wr32(kReplay, 1);
  guest_ram::wr32(kRecord, 1);
  guest_ram::wr32(kCounter, 40);  // the update moves to entry 41 and empties it first
  guest_ram::wr32(kEntry, 3);
  for (u32 s = 0; s < 4; ++s) guest_ram::wr32(slot(s), 0);
  vec(ring(41, 0), 1, 2, 3, 5.0f);
  const harness::Outcome o = harness::checked_run(kUpdate, {.init = with({}), .writes = kPools + kRingWrites});
  // the recording emptied both halves of entry 41, so the replay finds nothing
  EXPECT_EQ(guest_ram::rd32(kEntry), 41u);
  EXPECT_EQ(guest_ram::rd32(ring(41, 0) + 12), 0u);
  EXPECT_EQ(guest_ram::rd32(slot(0)), 0u);
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kAdvance}));
  // with the advance, entry 42 is replayed and its start written into its half 0
  SetUp();
  harness::script(kAdvance, {.v0 = 1});
  guest_ram::wr32(kBusyA, 1);
  guest_ram::wr32(kReplay, 1);
  guest_ram::wr32(kRecord, 1);
  guest_ram::wr32(kCounter, 40);
  for (u32 s = 0; s < 4; ++s) guest_ram::wr32(slot(s), 0);
  vec(ring(42, 0), 1, 2, 3, 5.0f);
  // Half 1 is left empty so that only one start is replayed, and the filling from SetUp would not
  // do that.
  vec(ring(42, 1), 0, 0, 0, 0.0f);
  harness::checked_run(kUpdate, {.init = with({}), .writes = kPools + kRingWrites});
  EXPECT_EQ(guest_ram::rd32(kEntry), 42u);
  EXPECT_EQ(guest_ram::rd32(slot(0)), 1u);
  EXPECT_EQ(guest_ram::rd32(ring(42, 0) + 12), bits(5.0f));
  // The replay writes strength 5 back into the half it was read from, so the ring alone cannot
  // show that anything was recorded. The half moving from 0 to 1 does.
  EXPECT_EQ(guest_ram::rd32(kHalf), 1u);
  // The update emptied entry 41 before the advance took the replay on to entry 42, so both entries
  // are touched in one frame.
  EXPECT_EQ(guest_ram::rd32(ring(41, 0) + 12), 0u);
  EXPECT_EQ(guest_ram::rd32(ring(41, 1) + 12), 0u);
}

}  // namespace
