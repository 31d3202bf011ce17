// The step of the two object records 0x36D860 of unit 0x36C000 (with the
// harness probes), the unit's own routines real: the call trace of each of
// its three sequences against the list of calls it is described to make.
// Every unit it calls is the test's recording stand-in, which notes each
// call made from the step itself (its return address inside the routine)
// with a0, a1 and f12-f15; the calls into its own unit and into unit
// 0x370000 (real, since the pair update's case bodies lie there) are noted
// at their labels. The records are in play with nothing to do for the pair
// update, the sequencer's state lies past its table.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

#include "generated/units/common/object_records.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/object_unit_checks.h"
#include "tests/generated/00370000/pair_idle.h"
#include "tests/generated/00370000/step_fixture.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

constexpr u32 kStep = 0x36D860, kStepEnd = 0x36DDD0;

// A call the step made: its target, a0 and a1, f12-f15.
struct Made {
  u32 target;
  u64 a0, a1;
  u32 f[4];
  u32 ra;
};
std::vector<Made> g_made;

// A callee's own last call, made as a jump, arrives with the step's return address as well: only
// the first call to each return address counts.
void note(const EeContext& c, u32 target) {
  const u32 ra = static_cast<u32>(c.gpr[31].lo);
  if (ra <= kStep || ra >= kStepEnd) return;
  if (!g_made.empty() && g_made.back().ra == ra) return;
  g_made.push_back({target, c.gpr[4].lo, c.gpr[5].lo, {c.fpr[12], c.fpr[13], c.fpr[14], c.fpr[15]}, ra});
}

// The routines it calls in its own unit and in unit 0x370000 (real: the pair update's case bodies
// lie there), noted at their labels.
const std::set<u32> kOwn = {0x36DEA8, 0x36E198, 0x36EA80, 0x36DDD0, 0x36FB40, 0x36DE10, 0x36E178, 0x36E158,
                            0x36C4C0, 0x371B18, 0x371330, 0x371458, 0x371A48, 0x3729B0, 0x372A88, 0x372BA8,
                            0x3720C8, 0x371C08, 0x371C68, 0x371D68, 0x371B98, 0x372A10, 0x372E98};
void (*g_probe_before)(EeContext&, u32) = nullptr;
void probe(EeContext& c, u32 addr) {
  g_probe_before(c, addr);
  if (kOwn.count(addr)) note(c, addr);
}

}  // namespace

#define STEP_STAND_IN(hex8)                                                 \
  void unit_##hex8(EeContext& c, u32 e, u32 d) {                            \
    using I = kit::UnitInfo<0x##hex8>;                                      \
    const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;            \
    note(c, target);                                                        \
    harness::stub_enter(c, target, d);                                      \
  }                                                                         \
  HARNESS_UNIT_STEP(hex8)
STEP_STAND_IN(00340000)
STEP_STAND_IN(0034c000)
STEP_STAND_IN(0035c000)
STEP_STAND_IN(00364000)
STEP_STAND_IN(00368000)
STEP_STAND_IN(00374000)
STEP_STAND_IN(00378000)
STEP_STAND_IN(0037c000)
STEP_STAND_IN(003a0000)
STEP_STAND_IN(003a4000)
STEP_STAND_IN(003b8000)
STEP_STAND_IN(003c0000)
STEP_STAND_IN(003d0000)
STEP_STAND_IN(003d8000)
#undef STEP_STAND_IN

namespace {

using namespace unit_test;
using u14_checks::kGp;
using u14_checks::kSp;
using M = kit::UnitInfo<0x36C000>;

constexpr u64 kE = 0x12345;  // what 0x365D00 answers: the step argument of sequence A
constexpr u32 kSeqBOff = 0x3D3528;

using u14_step::A;
using u14_step::B;
using u14_step::g;
using u14_step::Globals;
using u14_step::kRecordBytes;
using u14_step::kWrites;
using u14_step::place;

class Step : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    g_probe_before = kit::probe_hook;
    kit::probe_hook = &probe;
    script_defaults();
  }
  // 0x365D00's step argument; 0x364B50 answering 0 leads to sequence C.
  static void script_defaults() {
    harness::script(0x365D00, {kE, 0, {}});
    harness::script(0x364B50, {0, 0, {}});
  }
  void TearDown() override { kit::probe_hook = g_probe_before; }
  static harness::Setup setup(const Globals& k, std::function<void()> more = {}) {
    return {.init = from_marked(kSp, kGp,
                                [k, more](EeContext&) {
                                  g_made.clear();
                                  place(k);
                                  if (more) more();
                                }),
            .memory = {{ram(A), kRecordBytes}, {ram(B), kRecordBytes}, {ram(kGp - 0x7400), 0x400}},
            .writes = kWrites};
  }
};

// A run entered at a return point of the step, the calls noted from there on.
harness::Setup resumed(const Globals& k, std::function<void()> more) {
  return u14_step::resumed(k, [more] {
    g_made.clear();
    if (more) more();
  });
}

// ---- the sequences' call lists --------------------------------------------------------------------

constexpr u64 kAny = u14_checks::kAny;
struct Want {
  u32 target;
  u64 a0 = kAny, a1 = kAny;
};

void expect_made(const std::vector<Want>& want) {
  for (std::size_t i = 0; i < g_made.size() && i < want.size(); ++i)
    EXPECT_EQ(g_made[i].target, want[i].target) << "call " << i;
  ASSERT_EQ(g_made.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "call " << i << std::hex << " 0x" << want[i].target);
    EXPECT_EQ(g_made[i].target, want[i].target);
    if (want[i].a0 != kAny) {
      EXPECT_EQ(g_made[i].a0, want[i].a0);
    }
    if (want[i].a1 != kAny) {
      EXPECT_EQ(g_made[i].a1, want[i].a1);
    }
  }
}

std::vector<Want> operator+(std::vector<Want> a, const std::vector<Want>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<Want> kHead = {{0x3C1B38}};
const std::vector<Want> kChoice = {{0x3D3528}, {0x364B50}, {0x36E198, A, B}};
const std::vector<Want> kSeqA = {{0x365D00},       {0x36DDD0, A, B}, {0x35C320},      {0x341AE8, A, B},
                                 {0x371B18, A, B}, {0x378150, A, kE}, {0x378150, B, kE}, {0x378600, A},
                                 {0x378600, B},    {0x3A6390, A, kE}, {0x3A6390, B, kE}, {0x3A3148, sx(0x2345)},
                                 {0x3DB698, kE},   {0x375290}};
const std::vector<Want> kSeqBThen = {{0x3D3528},       {0x341AE8, A, B}, {0x371B18, A, B}, {0x378150, A, 1},
                                     {0x378150, B, 1}, {0x378600, A},    {0x378600, B},    {0x3A6390, A, 0},
                                     {0x3A6390, B, 0}, {0x3A3148, 0},    {0x3DB690}};
const std::vector<Want> kSeqBElse = {{0x3D3528},       {0x36EA80, A, B}, {0x341AE8, A, B}, {0x371B18, A, B},
                                     {0x378600, A},    {0x378600, B},    {0x3DB690}};
// Sequence C's first calls (no placements, gp-0x7200 above 0xD).
const std::vector<Want> kSeqCHead = {{0x36EA80, A, B}, {0x36DDD0, A, B}, {0x35C320},      {0x341AE8, A, B},
                                     {0x34F288, A},    {0x34F288, B},    {0x372A88, A, B}, {0x371330, A, B},
                                     {0x371458},       {0x371A48},       {0x36FB40, A, B}};
const std::vector<Want> kSeqCMiddle = {{0x371B18, A, B}, {0x378150, A, 1}, {0x378150, B, 1}, {0x378600, A},
                                       {0x378600, B},    {0x3BAEF0},       {0x3A6390, A, 1}, {0x3A6390, B, 1},
                                       {0x371B98, A},    {0x371B98, B},    {0x34F3D8, A},    {0x34F3D8, B}};
const std::vector<Want> kSeqCPair = {{0x377AE8, A, B}, {0x371D68, A, B}, {0x371C08, A, B}, {0x371C08, B, A},
                                     {0x3729B0, A, B}, {0x372BA8, A, B}, {0x3720C8, A, B}, {0x36E178}};
const std::vector<Want> kSeqCClose = {{0x375290}, {0x36DE10}};
const std::vector<Want> kEnd = {{0x36E158}};
const std::vector<Want> kSeqCEnd = {{0x37D668, A}, {0x37D668, B}, {0x36C4C0, A}, {0x36C4C0, B},
                                    {0x372A10, A, B}, {0x3DB690}, {0x372E98, A, B}, {0x36E158}};

TEST_F(Step, SequenceARunsWhenTheSequencerFlagIsSet) {
  harness::script(0x364B50, {7, 0, {}});
  const harness::Setup s = setup({.w71c4 = 1});
  const harness::Outcome o = harness::checked_run(kStep, s);
  ASSERT_TRUE(o.finished);
  expect_made(kHead + kChoice + kSeqA + kEnd);
  EXPECT_EQ(rd32(g(-0x71F8)), 7u);
  EXPECT_EQ(rd32(g(-0x71E0)), kE);
  EXPECT_EQ(rd32(g(-0x71C4)), 1u);  // only sequence C toggles it
  EXPECT_EQ(o.ctx.gpr[v0].lo, 7u);    // 0x36E158's state word
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(harness::own_cycles(kStep, kStep, kStepEnd, s).own, 96u);
}

// Step 1: +0x24 = 2 * +0x00 (signed) + +0x1E (unsigned) for both, as halfwords.
TEST_F(Step, TheDerivedHalfwordsAreStoredFirst) {
  harness::script(0x364B50, {7, 0, {}});
  const harness::Outcome o = harness::checked_run(kStep, setup({}, [] {
    wr16(A + 0x00, 0x8001);  // -0x7FFF
    wr16(A + 0x1E, 0xFFFF);
    wr16(B + 0x00, 0x1234);
    wr16(B + 0x1E, 0x0100);
  }));
  EXPECT_EQ(rd16(A + 0x24), static_cast<u16>(2 * -0x7FFF + 0xFFFF));
  EXPECT_EQ(rd16(B + 0x24), static_cast<u16>(2 * 0x1234 + 0x100));
  ASSERT_GE(o.stores.size(), 6u);  // the frame's four saves, then the two halfwords
  EXPECT_EQ(o.stores[4].addr, A + 0x24);
  EXPECT_EQ(o.stores[5].addr, B + 0x24);
}

// Sequence B when gp-0x7210 or gp-0x720C is set, its two branches by gp-0x71F8; gp-0x7208 = 0
// clears gp-0x720C, gp-0x71E4 and gp-0x71E8 first, so that gp-0x720C alone then leads to the choice.
TEST_F(Step, SequenceBAndTheClearedWords) {
  const std::vector<Want> kMask = {{0x36DEA8}};
  const struct {
    const char* what;
    Globals k;
    std::vector<Want> calls;
  } cases[] = {
      {"gp-0x7210, gp-0x71F8 clear", {.w7210 = 1}, kHead + kSeqBElse + kEnd},
      {"gp-0x7210, gp-0x71F8 set", {.w7210 = 1, .w71f8 = 9}, kHead + kSeqBThen + kEnd},
      {"gp-0x720C with gp-0x7208", {.w720c = 1, .w7208 = 3, .w71f8 = 9}, kHead + kMask + kSeqBThen + kEnd},
      {"gp-0x720C cleared by gp-0x7208 = 0", {.w720c = 1, .w71f8 = 9}, kHead + kChoice + kSeqA + kEnd},
      {"mode 7", {.w7210 = 1, .mode = 7}, kHead + std::vector<Want>{{0x3796B8}} + kSeqBElse + kEnd},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    harness::script(0x365D00, {kE, 0, {}});
    harness::script(0x364B50, {7, 0, {}});
    const harness::Outcome o = harness::checked_run(kStep, setup(k.k));
    ASSERT_TRUE(o.finished);
    expect_made(k.calls);
    EXPECT_EQ(rd32(g(-0x71C4)), 0u);
    if (k.k.w7208 == 0) {
      EXPECT_EQ(rd32(g(-0x720C)), 0u);
      EXPECT_EQ(rd32(g(-0x71E4)), 0u);
      EXPECT_EQ(rd32(g(-0x71E8)), 0u);
    }
    EXPECT_EQ(rd32(g(-0x71E0)), k.k.w720c && !k.k.w7208 ? kE : 1u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 7u);
  }
}

// Sequence C: the order word toggled, the conditional calls by A's and B's fields and the globals.
struct CCase {
  const char* what;
  Globals k;
  std::function<void()> more;
  std::vector<Want> placements, pair, close;  // after the middle, the pair calls, 0x375290 and 0x36DE10
  u32 order;                                   // gp-0x71C4 after the step
};

TEST_F(Step, SequenceCTogglesTheOrderAndCallsByTheRecordsAndGlobals) {
  const std::vector<Want> kNone, kNote = {{0x35C238}};
  const CCase cases[] = {
      {"plain", {}, {}, kNone, kNone, kNote, 1},
      {"order 1", {.w71c4 = 1}, {}, kNone, kNone, kNote, 0},
      {"order 2", {.w71c4 = 2}, {}, kNone, kNone, kNote, 1},
      {"gp-0x7200 = 0x11: no 0x35C238", {.w7200 = 0x11}, {}, kNone, kNone, kNone, 1},
      {"mode 7", {.mode = 7}, {}, kNone, kNone, kNote + std::vector<Want>{{0x37A258}}, 1},
      {"both records playing", {}, [] { ram(A)[0x127] = 1, ram(B)[0x127] = 2; }, kNone,
       {{0x375B60, A, B}, {0x375B60, B, A}}, kNote, 1},
      {"B playing", {}, [] { ram(B)[0x127] = 1, ram(B)[0x137] = 0; }, kNone, {{0x375B60, B, A}}, kNote, 1},
  };
  for (const CCase& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    script_defaults();
    const harness::Setup s = setup(k.k, k.more);
    const harness::Outcome o = harness::checked_run(kStep, s);
    ASSERT_TRUE(o.finished);
    std::vector<Want> want = kHead;
    if (k.k.mode == 7) want.push_back({0x3796B8});
    want = want + kChoice + kSeqCHead + std::vector<Want>{{0x3772F0, A, B}} + kSeqCMiddle + k.placements +
           kSeqCPair + k.pair + kSeqCClose + k.close + kSeqCEnd;
    expect_made(want);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 7u);
    EXPECT_EQ(rd32(g(-0x71C4)), k.order);
    EXPECT_EQ(rd32(g(-0x71E0)), 1u);
  }
}

// The pair's conditional calls: 0x3772F0 only with both +0xE0 clear; below gp-0x7200 = 0xE the two
// tests of 0x3D3228 and 0x371C68 when both answer 0.
TEST_F(Step, SequenceCsConditionalPairCalls) {
  const struct {
    const char* what;
    i16 ae0, be0;
    u32 w7200;
    u64 r;  // what 0x3D3228 answers
    std::vector<Want> both0, tests;
  } cases[] = {
      {"A+0xE0 set", -0x8000, 0, 0x20, 0, {}, {}},
      {"B+0xE0 set", 0, 1, 0x20, 0, {}, {}},
      {"gp-0x7200 = 0xE", 0, 0, 0xE, 0, {{0x3772F0, A, B}}, {}},
      {"gp-0x7200 = 0xD, both tests 0", 0, 0, 0xD, 0, {{0x3772F0, A, B}},
       {{0x3D3228, 0, 0}, {0x3D3228, 1, 0}, {0x371C68, A, B}}},
      {"gp-0x7200 negative, the first test 1", 0, 0, 0x80000000u, 1, {{0x3772F0, A, B}}, {{0x3D3228, 0, 0}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    script_defaults();
    harness::script(0x3D3228, {k.r, 0, {}});
    const harness::Setup s = setup({.w7200 = k.w7200}, [&k] {
      wr16(A + 0xE0, static_cast<u16>(k.ae0));
      wr16(B + 0xE0, static_cast<u16>(k.be0));
    });
    ASSERT_TRUE(harness::checked_run(kStep, s).finished);
    std::vector<Want> pair = kSeqCPair;
    pair.insert(pair.begin() + 1, k.tests.begin(), k.tests.end());
    expect_made(kHead + kChoice + kSeqCHead + k.both0 + kSeqCMiddle + pair + kSeqCClose +
                std::vector<Want>{{0x35C238}} + kSeqCEnd);
  }
}

// A record with +0x137 and +0x127 set is placed: 0x35C240 (record + 0x51C), 0x35C2C8 (0), then
// 0x3D3C68 with its three words and +0x122 made single by CVT.S.W, which truncates, +0x524 negated.
// The pair update clears +0x137 first: the runs enter after the calls before the placements.
TEST_F(Step, APlacedRecordsWordsGoToTheFpuArguments) {
  const struct {
    i32 x, y, z;
    i16 h;
    u32 f12, f13, f14, f15;
  } cases[] = {
      // Exact: the host's conversion.
      {3, -7, 0x100, -0x8000, std::bit_cast<u32>(3.0f), std::bit_cast<u32>(-7.0f), std::bit_cast<u32>(-256.0f),
       std::bit_cast<u32>(-32768.0f)},
      {0, 0x1000000, -0x1000000, 0x7FFF, 0, std::bit_cast<u32>(16777216.0f), std::bit_cast<u32>(16777216.0f),
       std::bit_cast<u32>(32767.0f)},
      // Past 24 bits the console truncates where the host rounds to nearest.
      {0x1000003, 0x7FFFFFFF, -0x1000003, 0, std::bit_cast<u32>(16777218.0f), 0x4EFFFFFFu,
       std::bit_cast<u32>(16777218.0f), 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.x);
    EXPECT_NE(std::bit_cast<u32>(static_cast<float>(0x1000003)), std::bit_cast<u32>(16777218.0f));
    for (const u32 r : {A, B}) {
      SCOPED_TRACE(r == A ? "A" : "B");
      harness::reset_run();
      script_defaults();
      const harness::Setup s = resumed({.w71cc = 0}, [&k, r] {
        ram(r)[0x137] = 1;
        ram(r)[0x127] = 1;
        wr32(r + 0x51C, static_cast<u32>(k.x));
        wr32(r + 0x520, static_cast<u32>(k.y));
        wr32(r + 0x524, static_cast<u32>(k.z));
        wr16(r + 0x122, static_cast<u16>(k.h));
      });
      ASSERT_TRUE(harness::checked_run(0x36DAE0, s).finished);
      const std::vector<Want> placed = {{0x35C240, r + 0x51C}, {0x35C2C8, 0}, {0x3D3C68}};
      const std::vector<Want> playing = {{0x375B60, r, r == A ? B : A}};
      expect_made(placed + kSeqCPair + playing + kSeqCClose + std::vector<Want>{{0x35C238}} + kSeqCEnd);
      const auto at = std::find_if(g_made.begin(), g_made.end(), [](const Made& m) { return m.target == 0x3D3C68; });
      ASSERT_NE(at, g_made.end());
      EXPECT_EQ(at->f[0], k.f12);
      EXPECT_EQ(at->f[1], k.f13);
      EXPECT_EQ(at->f[2], k.f14);
      EXPECT_EQ(at->f[3], k.f15);
    }
  }
}

// Sequence C's rest, entered after the input step: +0xC6 = +0xC4, 0x372A10, gp-0x7204 = gp-0x7208,
// 0x3DB690, 0x372E98 and the closing call, whose state word is the routine's v0.
TEST_F(Step, SequenceCsLastCallsFromAfterTheInputStep) {
  const harness::Setup s = resumed({.w7208 = 0x55}, [] {
    wr32(g(-0x7268), 0x1234);
    wr16(A + 0xC4, 0x1234);
    wr16(B + 0xC4, 0xFFFE);
  });
  const harness::Outcome o = harness::checked_run(0x36DCBC, s);
  ASSERT_TRUE(o.finished);
  expect_made({{0x372A10, A, B}, {0x3DB690}, {0x372E98, A, B}, {0x36E158}});
  EXPECT_EQ(rd16(A + 0xC6), 0x1234u);
  EXPECT_EQ(rd16(B + 0xC6), 0xFFFEu);
  EXPECT_EQ(rd32(g(-0x7204)), 0x55u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x1234u);
  EXPECT_EQ(o.ctx.gpr[s0].lo, 0x100u);
  EXPECT_EQ(o.ctx.gpr[s2].lo, 0x120u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + 0x40);
}

TEST_F(Step, TheSweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  harness::Setup s{.init =
                       [](EeContext& c) {
                         place({});
                         u14_checks::frame_slot(kSp, 3, 0x1000);
                         c.gpr[ee_regs::sp].lo = kSp;
                         c.gpr[ee_regs::gp].lo = kGp;
                         c.gpr[s0].lo = A;
                         c.gpr[s1].lo = B;
                         c.gpr[s2].lo = 0x440000;
                       },
                   .max_dispatches = 400,
                   .writes = kWrites,
                   .frame = 0x40};
  const std::vector<u32> mine = harness::entries_in<M>({{kStep, kStepEnd}});
  ASSERT_EQ(mine.size() - 1, 93u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<M>(mine, s)));
}

}  // namespace

