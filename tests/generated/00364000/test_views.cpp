// The view matrices, anchors, yaw and turn offset of unit 0x364000 (with the
// harness probes), with the identity of unit 0x354000 real. Unit 0x348000
// is the test's scripted stand-in: it records each matrix call with its
// operands, the copy copies and the transforms answer fixed vectors (which
// put the routines' tests where a case wants them), and the tests check the
// calls, their operands and what the routines compute from the answers;
// test_views_real.cpp runs view_set_yaw over the real unit. The base matrices, the fallback words, the word table and the
// constants are fixtures; the predicates 0x393810, 0x36E158, 0x3ABD78 and
// 0x3BB4D8, the direction 0x3A0180 and the wrap 0x3D80E8 are scripted
// stand-ins too; every other unit is a recording stub.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "generated/helpers/fpu.h"
#include "tests/generated/common/fixed_point.h"
#include "tests/generated/common/rpc_stub.h"
#include "tests/generated/common/tables_run.h"

RPC_STUB_SCRIPTED_UNIT(00348000)
RPC_STUB_SCRIPTED_UNIT(00390000)
RPC_STUB_SCRIPTED_UNIT(0036c000)
RPC_STUB_SCRIPTED_UNIT(003a0000)
RPC_STUB_SCRIPTED_UNIT(003a8000)
RPC_STUB_SCRIPTED_UNIT(003b8000)
RPC_STUB_SCRIPTED_UNIT(003d8000)

namespace {

using namespace unit_test;
namespace rs = rpc_stub;
namespace fp = fixed_point;
using u13_tables::kGp;
using u13_tables::kSp;
using L = kit::UnitInfo<0x364000>;

// Consecutive entry addresses also bound the routines, and for the short ones the expected cycles
// equal the length divided by four. kAnchors0 to kAnchors1 is 0x70 bytes, so 28 instructions and
// 28 cycles.
constexpr u32 kTurn = 0x366C18, kModeSet = 0x366DB0, kAnchors0 = 0x366DC8, kAnchors1 = 0x366E38,
              kCopyCombined = 0x366EA8, kCopyView = 0x366EB8, kYawGet = 0x366EC8, kUpdate = 0x366ED0,
              kSetYaw = 0x3671D0;
constexpr u32 kDirection = 0x3A0180, kBusy = 0x393810, kFlowState = 0x36E158, kPairTest = 0x3ABD78,
              kFixedTest = 0x3BB4D8, kWrap = 0x3D80E8;
constexpr u32 kIdentity = 0x356710, kTransform = 0x34A7A8, kProduct = 0x34A7D8, kInvert = 0x34A8E8,
              kCopy = 0x34AA60, kRotate = 0x34ACB8;
// The three blocks are contiguous: 64 bytes of combined matrix, 64 of view matrix, then two
// 16-byte anchor vectors. A single fill of 0x80 bytes from kCombined therefore covers both
// matrices and stops at the anchors.
constexpr u32 kCombined = 0x879420, kViewMatrix = 0x879460, kAnchorVecs = 0x8794A0;
constexpr u32 kBase1 = 0x433400, kBase2 = 0x433480, kFallback = 0x433520, kModeTable = 0x417780;
// The tests use three words of kGlobalView: the heading at +4, x at +0x14 and z at +0x1C. The two
// slots hold their anchor integers at +0x51C.
constexpr u32 kGlobalView = 0x415808, kSlot0 = 0x879640, kSlot1 = 0x884EE0;
constexpr u32 kYaw = kGp - 0x7278, kMode = kGp - 0x652C, kScaleA = kGp - 0x7F9C, kScaleB = kGp - 0x7F98,
              kFixedYaw = kGp - 0x7F94;
// These six words are adjacent, from kPrevHeading at gp-0x6544 up to kPointZ at gp-0x6530. The
// span {kPrevHeading, 0x18} covers them all and ends exactly at kMode, gp-0x652C.
constexpr u32 kPointX = kGp - 0x6534, kPointZ = kGp - 0x6530, kPrevX = kGp - 0x653C, kPrevZ = kGp - 0x6538,
              kHeading = kGp - 0x6540, kPrevHeading = kGp - 0x6544;
constexpr u32 kState2 = kGp - 0x74D0;
constexpr u32 kScratch = 0x300000;  // the oracle runs' buffers

// Floats are compared as raw bits, so a wrong last bit or a zero of the wrong sign fails a check
// that a float comparison might pass.
u32 f(float v) { return std::bit_cast<u32>(v); }

using M = std::array<u32, 16>;
M get_m(u32 a) {
  M m;
  std::memcpy(m.data(), ram(a), 64);
  return m;
}
void put_m(u32 a, const M& m) { std::memcpy(ram(a), m.data(), 64); }

// A base matrix of the game's kind: a rotation with a translation row.
M base(float ang, float tx, float ty, float tz) {
  // Rows are stored one after another with the translation in words 12 to 14, the layout the
  // update test relies on when it checks the last row of the view.
  const float c = std::cos(ang), s = std::sin(ang);
  return {f(c), 0, f(-s), 0, 0, f(1.0f), 0, 0, f(s), 0, f(c), 0, f(tx), f(ty), f(tz), f(1.0f)};
}

// The matrix calls as the stand-in saw them: target, a0..a2, f12 and, for a
// transform, the vector it was given.
struct MatCall {
  u32 target, a0, a1, a2, f12;
  std::array<u32, 4> v;
  // The defaulted comparison includes f12 and v. A caller that does not care about f12 has to copy
  // the recorded value into its expected call.
  bool operator==(const MatCall&) const = default;
};
std::vector<MatCall> g_mat;
// The transforms' answers in turn.
std::vector<std::array<u32, 4>> g_answers;

void script_matrices() {
  for (const u32 t : {kTransform, kProduct, kInvert, kCopy, kRotate}) {
    // The lambda captures t by value because it outlives the loop. The index n counts the calls to
    // this one target, so the update's three transforms take answers 0, 1 and 2 even though an
    // inversion comes between the last two.
    rs::script(t, [t](EeContext& c, const rs::Call& k, unsigned n) {
      MatCall m{t, static_cast<u32>(k.arg[0]), static_cast<u32>(k.arg[1]), static_cast<u32>(k.arg[2]), c.fpr[12], {}};
      if (t == kTransform) {
        // The input is saved before the answer is written because the two may share an address.
        // The midpoint transform reads and writes sp0 + 0x20, so the reverse order would record
        // the answer as the input.
        std::memcpy(m.v.data(), ram(m.a2), 16);
        if (n < g_answers.size()) std::memcpy(ram(m.a0), g_answers[n].data(), 16);
      }
      // Only the copy and the transforms change memory. Rotations, products and inversions are
      // just recorded, so a matrix that was the identity before a rotation is still the identity
      // after it.
      if (t == kCopy) std::memcpy(ram(m.a0), ram(m.a1), 64);
      g_mat.push_back(m);
    });
  }
}

M identity() {
  M m{};
  for (int i = 0; i < 4; ++i) m[5 * i] = f(1.0f);
  return m;
}

class Views : public testing::Test {
 protected:
  void SetUp() override {
    use_units<0x364000, 0x348000, 0x354000, 0x390000, 0x36C000, 0x3A0000, 0x3A8000, 0x3B8000, 0x3D8000>();
    harness::reset_run();
    rs::reset();
    fp::place_host_sine_table();
    g_mat.clear();
    g_answers.clear();
    script_matrices();
    put_m(kBase1, base(0.3f, 10.0f, -4.0f, 250.0f));
    put_m(kBase2, base(-1.1f, -3.0f, 2.5f, 7.0f));
    // Two anchors of x, y, z and a fourth word. The odd fourth words 0x5A5A and 0x5B5B would show
    // up in the result if the routine converted them instead of setting w to 1.0.
    const i32 fallback[8] = {100, -20, 300, 0x5A5A, -400, 50, -600, 0x5B5B};
    std::memcpy(ram(kFallback), fallback, 32);
    // Powers of two keep the yaw arithmetic exact: an offset of 1 adds 1 / 4 * 2 * 0.5 = 0.25,
    // which can be compared bit for bit.
    wr32(kScaleA, f(4.0f));
    wr32(kScaleB, f(0.5f));
    wr32(kFixedYaw, f(-0.75f));
  }
  // Drops the scripts and the log so that they do not carry over into a later test.
  void TearDown() override { rs::reset(); }
};

// Both matrices take 0x80 bytes; the remaining 0x10 reach over the first anchor vector.
const Spans kMatrixWrites = {{kCombined, 0x90}, {kYaw, 4}};

// ---- view_turn_offset -----------------------------------------------------------------------------

struct Turn {
  const char* what;
  u32 dir, heading, prev;  // s1 from 0x3A0180, the view's heading word, gp-0x6540 before
  u64 busy, flow;           // 0x393810's and 0x36E158's answers
  u32 table;                // the mode's word
  u32 want;
  u64 own;
};

// The expected offset is the signed 12-bit difference times 16, divided by 34 toward zero and kept
// in 12 bits. Three units give 48 / 34 = 1, and minus three give -1, stored as 0xFFF. The limit
// falls between 0x16B0 and 0x16C0; past it the result is 0xAA, or 0xF56 for -0xAA. A heading that
// moved by more than one unit since the last call, a busy answer, flow state 0 or a zero mode word
// each give 0.
TEST_F(Views, TurnOffsetClampsTheDirectionsDifference) {
  const Turn cases[] = {
      {"no difference", 0x100, 0x100, 0x100, 0, 1, 1, 0, 73},
      {"one unit: 16 / 34", 0x101, 0x100, 0x100, 0, 1, 1, 0, 73},
      {"three units: 48 / 34", 0x103, 0x100, 0x100, 0, 1, 1, 1, 73},
      {"0x16B units: e = 0x16B0, under the limit", 0x16B, 0, 0, 0, 3, 1, 0x16B0 / 34, 73},
      {"0x16C units: e = 0x16C0, clamped", 0x16C, 0, 0, 0, 3, 1, 0xAA, 70},
      {"0x7FF units", 0x7FF, 0, 0, 0, 3, 1, 0xAA, 70},
      {"minus three: q = 1 as 0xFFF", 0x0FD, 0x100, 0x100, 0, 1, 1, 0xFFF, 77},
      {"minus one: q = 0", 0xFFF, 0, 0, 0, 1, 1, 0, 77},
      {"minus 0x16C: clamped", 0x1000 - 0x16C, 0, 0, 0, 1, 1, 0xF56, 75},
      {"half a turn is negative", 0x800, 0, 0, 0, 1, 1, 0xF56, 75},
      {"the heading moved by one unit", 0x103, 0x100, 0x101, 0, 1, 1, 1, 73},
      {"the heading moved by minus one unit", 0x103, 0x100, 0x0FF, 0, 1, 1, 1, 73},
      {"the heading moved by two units", 0x103, 0x100, 0x102, 0, 1, 1, 0, 63},
      {"the heading moved by minus two units", 0x103, 0x100, 0x0FE, 0, 1, 1, 0, 63},
      {"across the wrap by one unit", 0x003, 0x000, 0xFFF, 0, 1, 1, 3 * 16 / 34, 73},
      {"busy", 0x103, 0x100, 0x100, 5, 1, 1, 0, 45},
      {"flow state 0", 0x103, 0x100, 0x100, 0, 0, 1, 0, 49},
      {"the mode's word 0", 0x103, 0x100, 0x100, 0, 1, 0, 0, 55},
      {"only the low 12 bits of the heading count", 0x103, 0xABC100, 0x100, 0, 1, 1, 1, 73},
  };
  for (const Turn& k : cases) {
    SCOPED_TRACE(k.what);
    const i32 view_x = 1000, view_z = -2000, px = 1500, pz = 700;
    const auto init = [&k, view_x, view_z, px, pz](EeContext&) {
      std::memset(ram(kGlobalView), 0, 36);
      // The heading goes in whole, with bits above the low 12 in the last case, where 0xABC100
      // must act as 0x100 and be stored back as 0x100.
      wr32(kGlobalView + 4, k.heading);
      wr32(kGlobalView + 0x14, static_cast<u32>(view_x));
      wr32(kGlobalView + 0x1C, static_cast<u32>(view_z));
      wr32(kPointX, static_cast<u32>(px));
      wr32(kPointZ, static_cast<u32>(pz));
      wr32(kHeading, k.prev | 0x7000);  // only its low 12 bits are kept
      wr32(kMode, 3);
      // Only entry 3, the mode set just above, holds the case's word. The others are nonzero, so
      // reading a wrong entry would break the case that expects 0 from a zero word.
      for (u32 i = 0; i < 8; ++i) wr32(kModeTable + 4 * i, i == 3 ? k.table : 0xFFFF);
      rs::clear_log();
      rs::script(kDirection, rs::returns(k.dir));
      rs::script(kBusy, rs::returns(k.busy));
      rs::script(kFlowState, rs::returns(k.flow));
    };
    const Spans writes = {{kPrevHeading, 0x18}};
    const harness::Outcome o = u13_tables::run_marked(kTurn, init, writes);
    EXPECT_EQ(o.ctx.gpr[v0].lo, u64{k.want});
    // The old point moves to the previous slot before the new one replaces it, and the headings
    // shift the same way.
    EXPECT_EQ(rd32(kPrevX), static_cast<u32>(px));
    EXPECT_EQ(rd32(kPrevZ), static_cast<u32>(pz));
    EXPECT_EQ(rd32(kPrevHeading), k.prev & 0xFFF);
    EXPECT_EQ(rd32(kHeading), k.heading & 0xFFF);
    const auto dirs = rs::calls_to(kDirection);
    ASSERT_EQ(dirs.size(), 1u);
    // The direction is asked for the old point relative to the view position, here 1500 - 1000 =
    // 500 and 700 + 2000 = 2700, not for the point computed in this call.
    EXPECT_EQ(dirs[0].arg[0], sx(static_cast<u32>(px - view_x)));
    EXPECT_EQ(dirs[0].arg[1], sx(static_cast<u32>(pz - view_z)));
    // the point: sincos_scale's words (its own test checks them), then the view position added
    const u32 sx_ = rd32(kPointX) - static_cast<u32>(view_x), sz_ = rd32(kPointZ) - static_cast<u32>(view_z);
    // The same helper is run directly with the masked heading and 0x1000, and its two words must
    // equal the stored point less the view position. This checks the arguments passed to it
    // without repeating its arithmetic here.
    u13_tables::run_marked(
        0x366BD0,
        [&k](EeContext& c) {
          c.gpr[a0].lo = k.heading & 0xFFF;
          c.gpr[a1].lo = 0x1000;
          c.gpr[a2].lo = kScratch;
          c.gpr[a3].lo = kScratch + 4;
        },
        {{kScratch, 8}});
    EXPECT_EQ(sx_, rd32(kScratch));
    EXPECT_EQ(sz_, rd32(kScratch + 4));
    // The same init serves a second run that counts only the cycles spent between kTurn and
    // 0x366DB0, where kModeSet begins. The figure differs with the path taken: 45 when busy stops
    // it early, 73 for the full unclamped path.
    harness::Setup s{.init = from_marked(kSp, kGp, init), .writes = writes};
    EXPECT_EQ(harness::own_cycles(kTurn, kTurn, 0x366DB0, s).own, k.own);
  }
}

// ---- the small ones ---------------------------------------------------------------------------

TEST_F(Views, ModeSetClearsTheYawAndTheCombinedMatrix) {
  const auto init = [](EeContext& c) {
    // The fill guarantees that the identity found afterwards was written by this call, in all 64
    // bytes.
    std::memset(ram(kCombined), 0x77, 64);
    wr32(kYaw, f(2.0f));
    c.gpr[a0].lo = 9;
  };
  u13_tables::run_marked(kModeSet, init, {{kMode, 4}, {kYaw, 4}, {kCombined, 64}});
  EXPECT_EQ(rd32(kMode), 9u);
  EXPECT_EQ(rd32(kYaw), 0u);
  EXPECT_EQ(get_m(kCombined), identity());
  harness::Setup s{.init = from_marked(kSp, kGp, init), .writes = {{kMode, 4}, {kYaw, 4}, {kCombined, 64}}};
  EXPECT_EQ(harness::own_cycles(kModeSet, kModeSet, 0x366DC8, s).own, 6u);
}

// Both entry points must give the same result from the same slots: integers converted to floats,
// the first z turned from 56 to -56, the second z left at -1234567, and the yaw cleared. The
// fourth word of each vector keeps its 0x66 fill, which shows that w is not touched.
TEST_F(Views, AnchorsFromSlotsNegateOnlyTheFirstZ) {
  for (const u32 start : {kAnchors0, kAnchors1}) {
    SCOPED_TRACE(testing::Message() << std::hex << start);
    const auto init = [](EeContext&) {
      const i32 a[3] = {12, -34, 56}, b[3] = {-78, 90, -1234567};
      std::memcpy(ram(kSlot0 + 0x51C), a, 12);
      std::memcpy(ram(kSlot1 + 0x51C), b, 12);
      std::memset(ram(kAnchorVecs), 0x66, 32);
      wr32(kYaw, f(1.0f));
    };
    const Spans writes = {{kAnchorVecs, 32}, {kYaw, 4}};
    const harness::Outcome o = u13_tables::run_marked(start, init, writes);
    const u32 want[8] = {f(12), f(-34), f(-56), 0x66666666, f(-78), f(90), f(-1234567), 0x66666666};
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(rd32(kAnchorVecs + 4 * i), want[i]) << i;
    EXPECT_EQ(rd32(kYaw), 0u);
    EXPECT_EQ(o.cycles, 28u);
    EXPECT_TRUE(o.calls.empty());
  }
}

TEST_F(Views, CopiesAndTheYaw) {
  for (const auto& [start, from] : {std::pair{kCopyCombined, kCombined}, std::pair{kCopyView, kViewMatrix}}) {
    const harness::Outcome o = u13_tables::run_marked(
        start,
        [](EeContext& c) {
          // Every word gets a different value across the two matrices, 0x1000 to 0x100F and then
          // 0x1010 to 0x101F, so copying from the wrong matrix or offset cannot pass.
          for (u32 i = 0; i < 32; ++i) wr32(kCombined + 4 * i, 0x1000 + i);
          g_mat.clear();
          c.gpr[a0].lo = kScratch;
        },
        {{kScratch, 64}});
    EXPECT_EQ(get_m(kScratch), get_m(from));
    EXPECT_EQ(o.ctx.gpr[a1].lo, u64{from});
    ASSERT_EQ(g_mat.size(), 1u);
    EXPECT_EQ(g_mat[0].target, kCopy);
    EXPECT_EQ(o.cycles, 4u);
  }
  wr32(kYaw, f(-2.5f));
  const harness::Outcome o = u13_tables::run_marked(kYawGet, [](EeContext&) {});
  EXPECT_EQ(o.ctx.fpr[0], f(-2.5f));
  EXPECT_EQ(o.cycles, 2u);
}

// ---- view_set_yaw and view_matrices_update ----------------------------------------------------

TEST_F(Views, SetYawRotatesTheViewAndRebuildsTheCombined) {
  for (const float yaw : {0.0f, 0.5f, -2.0f}) {
    SCOPED_TRACE(yaw);
    const auto init = [yaw](EeContext& c) {
      std::memset(ram(kCombined), 0x55, 0x80);
      g_mat.clear();
      c.fpr[12] = f(yaw);
      // f20 holds a marker because the routine must give it back unchanged to its caller; the
      // check after the run looks for 9.0 again.
      c.fpr[20] = f(9.0f);
    };
    const harness::Outcome o = u13_tables::run_marked(kSetYaw, init, kMatrixWrites);
    EXPECT_EQ(get_m(kViewMatrix), identity());  // the rotation is the stand-in's
    ASSERT_EQ(g_mat.size(), 3u);
    EXPECT_EQ(g_mat[0].target, kRotate);
    EXPECT_EQ(g_mat[0].a0, kViewMatrix);
    EXPECT_EQ(g_mat[0].a1, kViewMatrix);
    EXPECT_EQ(g_mat[0].f12, f(yaw));
    EXPECT_EQ((std::array<u32, 4>{g_mat[1].target, g_mat[1].a0, g_mat[1].a1, g_mat[1].a2}),
              (std::array<u32, 4>{kProduct, kCombined, kBase2, kBase1}));
    EXPECT_EQ((std::array<u32, 4>{g_mat[2].target, g_mat[2].a0, g_mat[2].a1, g_mat[2].a2}),
              (std::array<u32, 4>{kProduct, kCombined, kCombined, kViewMatrix}));
    EXPECT_EQ(rd32(kYaw), f(yaw));
    EXPECT_EQ(o.ctx.fpr[20], f(9.0f));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);  // the product's return goes to the caller
    harness::Setup s{.init = from_marked(kSp, kGp, init), .writes = kMatrixWrites};
    EXPECT_EQ(harness::own_cycles(kSetYaw, kSetYaw, 0x367250, s).own, 32u);
  }
}

// One path through the update. The answer lists are used up in call order across the whole run,
// including the calls made inside view_turn_offset, so the second busy or flow answer may belong
// to that routine.
struct Update {
  const char* what;
  i16 state;
  std::vector<u64> busy;     // 0x393810's answers in turn
  std::vector<u64> pairs;    // 0x3ABD78's
  std::vector<u64> flow;     // 0x36E158's
  u64 fixed;                 // 0x3BB4D8's
  std::vector<u32> targets;  // the stand-ins reached, in order
};

// In state 4 the busy predicate is asked first. If the first pair test fails, the update takes the
// short path through the fixed test. If the second passes, the anchors stay and no flow state is
// read for them; if it fails, flow states 3 to 5 keep the anchors and others reload them, and a
// third pair test decides on the midpoint's x. The turn offset and the wrap come last.
TEST_F(Views, MatricesUpdateByItsPredicates) {
  const Update cases[] = {
      {"state 4, free: A2 passes, the anchors kept", 4, {0, 1}, {1, 1}, {9}, 0,
       {kBusy, kPairTest, kPairTest, kDirection, kBusy, kWrap}},
      {"state 4, busy: A1, A2 fail, flow 3 keeps the anchors", 4, {1, 1}, {1, 0, 0}, {3}, 0,
       {kBusy, kPairTest, kPairTest, kFlowState, kPairTest, kDirection, kBusy, kWrap}},
      {"flow 4 keeps the anchors, the midpoint's x", 0, {1}, {1, 0, 1}, {4}, 0,
       {kPairTest, kPairTest, kFlowState, kPairTest, kDirection, kBusy, kWrap}},
      {"flow 5", 0, {1}, {1, 0, 1}, {5}, 0, {kPairTest, kPairTest, kFlowState, kPairTest, kDirection, kBusy, kWrap}},
      {"flow 2 reloads the fallback anchors", 0, {1}, {1, 0, 0}, {2}, 0,
       {kPairTest, kPairTest, kFlowState, kPairTest, kDirection, kBusy, kWrap}},
      {"flow 6 reloads too", 0, {1}, {1, 0, 1}, {6}, 0,
       {kPairTest, kPairTest, kFlowState, kPairTest, kDirection, kBusy, kWrap}},
      {"an offset of 1 turns the yaw", 0, {0}, {1, 0, 1}, {4, 1}, 0,
       {kPairTest, kPairTest, kFlowState, kPairTest, kDirection, kBusy, kFlowState, kWrap}},
      {"A1 fails, the fixed yaw", 0, {}, {0}, {}, 1, {kPairTest, kFixedTest}},
      {"A1 fails, no fixed yaw", 0, {}, {0}, {}, 0, {kPairTest, kFixedTest}},
  };
  const std::array<u32, 8> anchors = {f(40.0f), f(1.0f), f(-300.0f), f(1.0f), f(-60.0f), f(2.0f), f(120.0f), f(1.0f)};
  for (const Update& k : cases) {
    SCOPED_TRACE(k.what);
    const auto init = [&k, &anchors](EeContext&) {
      std::memset(ram(kCombined), 0x55, 0x80);
      std::memcpy(ram(kAnchorVecs), anchors.data(), 32);
      wr32(kYaw, f(1.0f));
      wr16(kState2, static_cast<u16>(k.state));
      // view_turn_offset: one unit of difference, the mode's word set: offset 0 or 1 by the predicates
      std::memset(ram(kGlobalView), 0, 36);
      // The heading equals the previous one and the direction is 0x103, so the difference of 3
      // gives offset 1 whenever the predicates let it through. A busy answer of 1 inside the turn
      // routine makes it 0.
      wr32(kGlobalView + 4, 0x100);
      wr32(kHeading, 0x100);
      wr32(kPointX, 0);
      wr32(kPointZ, 0);
      wr32(kMode, 0);
      wr32(kModeTable, 1);
      rs::clear_log();
      // An empty list is replaced by a single 0 so that the script has an answer to hand out even
      // where the case expects no call.
      rs::script(kBusy, rs::returns_in_turn(k.busy.empty() ? std::vector<u64>{0} : k.busy));
      rs::script(kPairTest, rs::returns_in_turn(k.pairs));
      rs::script(kFlowState, rs::returns_in_turn(k.flow.empty() ? std::vector<u64>{0} : k.flow));
      rs::script(kFixedTest, rs::returns(k.fixed));
      rs::script(kDirection, rs::returns(0x103));  // 3 units: offset 1
      rs::script(kWrap, [](EeContext& c, const rs::Call&, unsigned) { c.fpr[0] = f(0.125f); });
      g_mat.clear();
      // The first two answers are the transformed anchors, with the midpoint x = (10 + 30.5) / 2 =
      // 20.25 and z = (-20 + 40.25) / 2 = 10.125. The third answer supplies the view's
      // translation.
      g_answers = {{f(10.0f), f(1.0f), f(-20.0f), f(1.0f)},
                   {f(30.5f), f(2.0f), f(40.25f), f(1.0f)},
                   {f(-7.0f), f(3.0f), f(11.0f), f(1.0f)}};
    };
    const Spans writes = Spans{{kAnchorVecs, 32}, {kPrevHeading, 0x18}} + kMatrixWrites;
    const harness::Outcome o = u13_tables::run_marked(kUpdate, init, writes);
    std::vector<u32> stand_ins;  // the calls but the matrix ones
    for (const u32 t : call_targets(o))
      if (t < 0x348000 || t >= 0x34C000) stand_ins.push_back(t);
    EXPECT_EQ(stand_ins, k.targets);
    // Locals are checked by their place in this frame: the transformed anchors at 0 and 0x10, the
    // midpoint at 0x20, the working matrix at 0x30, and the product of the bases at 0x70, or at
    // 0xB0 on the fixed-yaw path.
    const u32 sp0 = kSp - 0x130;  // the routine's frame
    if (k.targets.size() == 2) {  // the first test failed
      EXPECT_EQ(get_m(kViewMatrix), identity());
      // With the fixed yaw the view is rotated and joined to the bases through a local matrix;
      // without it the view stays the identity and the bases' product goes straight into
      // kCombined. The f12 values listed for the products are not compared.
      std::vector<MatCall> want;
      if (k.fixed) want.push_back({kRotate, kViewMatrix, kViewMatrix, 0, f(-0.75f), {}});
      if (k.fixed) {
        want.push_back({kProduct, sp0 + 0xB0, kBase2, kBase1, f(-0.75f), {}});
        want.push_back({kProduct, kCombined, sp0 + 0xB0, kViewMatrix, f(-0.75f), {}});
      } else {
        want.push_back({kProduct, kCombined, kBase2, kBase1, 0, {}});
      }
      ASSERT_EQ(g_mat.size(), want.size());
      for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(g_mat[i].target, want[i].target) << i;
        EXPECT_EQ(g_mat[i].a0, want[i].a0) << i;
        EXPECT_EQ(g_mat[i].a1, want[i].a1) << i;
        if (want[i].target != kRotate) {  // the rotation takes no a2
          EXPECT_EQ(g_mat[i].a2, want[i].a2) << i;
        }
      }
      if (k.fixed) {
        EXPECT_EQ(g_mat[0].f12, f(-0.75f));
      }
      // The short path leaves the stored yaw alone, even when it rotates by the fixed one.
      EXPECT_EQ(rd32(kYaw), f(1.0f));
      continue;
    }
    // the anchors: kept, or the fallback words converted with both z negated and w = 1.0
    const bool reload = std::find(k.targets.begin(), k.targets.end(), kFlowState) != k.targets.end() &&
                        (k.flow[0] < 3 || k.flow[0] > 5);
    std::array<u32, 8> want_anchors = anchors;
    if (reload) want_anchors = {f(100), f(-20), f(-300), f(1.0f), f(-400), f(50), f(600), f(1.0f)};
    std::array<u32, 8> got;
    std::memcpy(got.data(), ram(kAnchorVecs), 32);
    EXPECT_EQ(got, want_anchors);
    // the calls: the anchors by the first base matrix, its inverse, the midpoint by it, the
    // rotation by the wrapped yaw, the copy, the two products
    ASSERT_EQ(g_mat.size(), 8u);
    const auto t0 = g_answers[0], t1 = g_answers[1], m2 = g_answers[2];
    // Passing the recorded f12 back in leaves it out of the comparison, since a transform takes no
    // float argument.
    EXPECT_EQ(g_mat[0], (MatCall{kTransform, sp0, kBase1, kAnchorVecs, g_mat[0].f12,
                                 {want_anchors[0], want_anchors[1], want_anchors[2], want_anchors[3]}}));
    EXPECT_EQ(g_mat[1], (MatCall{kTransform, sp0 + 0x10, kBase1, kAnchorVecs + 0x10, g_mat[1].f12,
                                 {want_anchors[4], want_anchors[5], want_anchors[6], want_anchors[7]}}));
    EXPECT_EQ(g_mat[2].target, kInvert);
    EXPECT_EQ(g_mat[2].a0, sp0 + 0x30);
    EXPECT_EQ(g_mat[2].a1, kBase1);
    // the midpoint of the two answers, its x only when the third pair test holds
    const bool with_x = k.pairs.back() != 0;
    const u32 half = f(0.5f);
    // The expected midpoint goes through the emulated FPU helpers rather than host floats, so
    // rounding agrees bit for bit. Its y is 0 and its w is 1.0 whatever the anchors hold.
    const std::array<u32, 4> mid = {with_x ? fpu_mul(fpu_add(t0[0], t1[0]), half) : 0u, 0u,
                                    fpu_mul(fpu_add(t0[2], t1[2]), half), f(1.0f)};
    EXPECT_EQ(g_mat[3], (MatCall{kTransform, sp0 + 0x20, sp0 + 0x30, sp0 + 0x20, g_mat[3].f12, mid}));
    // the yaw: 1.0 + offset / 4 * 2 * 0.5, through the wrap's stand-in (0.125)
    const bool offset = std::count(k.targets.begin(), k.targets.end(), kFlowState) == 2;
    const auto wrap = std::find_if(o.calls.begin(), o.calls.end(), [](const harness::StubCall& x) { return x.target == kWrap; });
    ASSERT_NE(wrap, o.calls.end());
    EXPECT_EQ(wrap->f12, offset ? f(1.25f) : f(1.0f));
    // The stored yaw and the rotation's argument must both be the wrap's answer, 0.125, and not
    // the sum that was passed to it.
    EXPECT_EQ(rd32(kYaw), f(0.125f));
    EXPECT_EQ(g_mat[4].target, kRotate);
    EXPECT_EQ(g_mat[4].a0, sp0 + 0x30);
    EXPECT_EQ(g_mat[4].a1, sp0 + 0x30);
    EXPECT_EQ(g_mat[4].f12, f(0.125f));
    EXPECT_EQ(g_mat[5].target, kCopy);
    EXPECT_EQ(g_mat[5].a0, kViewMatrix);
    EXPECT_EQ(g_mat[5].a1, sp0 + 0x30);
    M view = identity();  // the real identity, the rotation the stand-in's, the midpoint's row
    view[12] = m2[0];
    // The third answer has y = 3.0, so a 0 here shows that the height is dropped and only x and z
    // reach the view.
    view[13] = 0;
    view[14] = m2[2];
    EXPECT_EQ(get_m(kViewMatrix), view);
    EXPECT_EQ(g_mat[6].target, kProduct);
    EXPECT_EQ((std::array<u32, 3>{g_mat[6].a0, g_mat[6].a1, g_mat[6].a2}),
              (std::array<u32, 3>{sp0 + 0x70, kBase2, kBase1}));
    // The last product takes the view from the working matrix at sp0 + 0x30, not from the copy in
    // kViewMatrix.
    EXPECT_EQ(g_mat[7].target, kProduct);
    EXPECT_EQ((std::array<u32, 3>{g_mat[7].a0, g_mat[7].a1, g_mat[7].a2}),
              (std::array<u32, 3>{kCombined, sp0 + 0x70, sp0 + 0x30}));
  }
}

// ---- entries ----------------------------------------------------------------------------------

TEST_F(Views, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kTurn, 0x367250}});
  ASSERT_EQ(mine.size() - 1, 39u);
  harness::Setup s{.init =
                       [](EeContext& c) {
                         c.gpr[sp].lo = kSp;
                         c.gpr[gp].lo = kGp;
                         // A start in mid-routine restores ra from a frame that it never filled.
                         // Placing the return address 0x1000 at both offsets lets either frame
                         // size return to the harness.
                         for (const u32 off : {0x20u, 0x120u}) wr64(kSp + off, 0x1000);  // ra in each frame
                         c.gpr[a0].lo = kScratch;
                         // The saved registers get usable addresses because code entered past its
                         // setup would otherwise load and store through whatever they held.
                         c.gpr[s0].lo = kGlobalView;
                         c.gpr[s1].lo = kAnchorVecs;
                         c.gpr[s2].lo = 0x430000;
                       },
                   .max_dispatches = 2000,
                   .writes = Spans{{kAnchorVecs, 32}, {kPrevHeading, 0x18}, {kMode, 4}, {kScratch, 0x400}} + kMatrixWrites,
                   .frame = 0x130};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
