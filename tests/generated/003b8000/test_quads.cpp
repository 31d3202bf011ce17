// The quad packet senders, the text wrappers and the small counters of unit
// 0x3B8000 (0x3BB4E8-0x3BB937). Units 0x398000 (the packet buffer),
// 0x39C000 (the refusal test), 0x3C4000 and 0x3CC000 (the text routines) are
// this test's stand-ins: recording stubs that answer in turn and note, at
// every call, v0, v1 and the depth word. The templates, the levels, the
// depth word and the stubs' answers are fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "generated/units/00398000/e_00398000.h"
#include "generated/units/0039c000/e_0039c000.h"
#include "generated/units/003c4000/e_003c4000.h"
#include "generated/units/003cc000/e_003cc000.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/packet_words.h"
#include "tests/generated/common/unit_test.h"

ANSWERS_IN_TURN_UNIT(00398000)
ANSWERS_IN_TURN_UNIT(0039c000)
ANSWERS_IN_TURN_UNIT(003c4000)
ANSWERS_IN_TURN_UNIT(003cc000)

namespace {

using namespace unit_test;
using answers_in_turn::Answer;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
constexpr u32 kLevelQuad = 0x3BB4E8, kDepthQuad = 0x3BB680, kText = 0x3BB7F0, kFormat = 0x3BB890,
              kTotalSet = 0x3BB8B0, kTotalStep = 0x3BB8B8, kBlink = 0x3BB8E8, kFixedText = 0x3BB900;
constexpr u32 kRefuse = 0x39C778, kGet = packet_words::kGet, kClose = packet_words::kClose;
constexpr u32 kPrinter = 0x3C6C60, kMeasure = 0x3C71F0, kSetA = 0x3CD918, kSetB = 0x3CD868, kDraw = 0x3CE258;
constexpr u32 kB = packet_words::kBuffer;
constexpr u32 kTpl = 0x250000, kLevel = 0x251000;
// All of these lie within the 0x8000 bytes below gp that SetUp zeroes and run adds to its memory
// list. The depth word sits 8 bytes below the colour doubleword, so a guard word at kColour - 4
// overlaps neither.
constexpr u32 kDepthWord = kGp - 0x69C0, kColour = kGp - 0x69B8, kTotal = kGp - 0x6BC8, kBlinks = kGp - 0x62B8,
              kFlags = kGp - 0x74D8;

// What every stand-in call saw besides the recorded arguments.
struct Seen {
  u32 target;
  u64 v0, v1;
  u32 depth_word;
};
// Filled by observe and emptied in the init wrapper of run, so index i here matches calls[i] of
// the returned outcome. An entry left over from an earlier case would shift that pairing.
std::vector<Seen> seen;

// v0 and v1 are register indices here, as elsewhere in the tests. The depth word is read from
// memory at the moment of the call, which is how a temporary change between two calls becomes
// visible after it has been undone.
void observe(EeContext& c, u32 target) { seen.push_back({target, c.gpr[v0].lo, c.gpr[v1].lo, rd32(kDepthWord)}); }

using Tpl = std::array<u8, 0x48>;

// A template of distinct bytes with a level halfword at +0, the sign bit set
// in several vertex words.
Tpl fixture(u16 level) {
  Tpl t;
  // The step 13 is odd, so bytes modulo 256 cannot repeat within 0x48 entries: byte 0 is 0x91,
  // byte 1 is 0x9E and byte 0x10 wraps to 0x61. A field copied from a wrong offset therefore shows
  // up.
  for (u32 i = 0; i < t.size(); ++i) t[i] = static_cast<u8>(0x91 + 13 * i);
  // The level replaces the first two pattern bytes in host byte order, so those two may coincide
  // with pattern bytes elsewhere.
  std::memcpy(t.data(), &level, 2);
  return t;
}

u64 dword(const Tpl& t, u32 off) {
  u64 v;
  // Copied rather than cast, because a byte array carries no alignment guarantee for a u64. The
  // caller keeps off at 0x40 or below, the last offset with 8 bytes left.
  std::memcpy(&v, &t[off], 8);
  return v;
}

// The template as the routine leaves it: the four depth words, and the
// alpha bytes when given.
Tpl expected_template(Tpl t, u32 depth, int alpha) {
  // Vertex k has its position doubleword at 0x08 + 0x10k and its colour doubleword at 0x10 +
  // 0x10k. The depth is the upper half of the position, and the alpha is byte 3 of the colour: for
  // k = 3 these are 0x3C and 0x43.
  for (u32 k = 0; k < 4; ++k) {
    std::memcpy(&t[0x0C + 0x10 * k], &depth, 4);
    // A negative alpha means the routine leaves the colours alone; the depth quad's tests pass -1
    // for this.
    if (alpha >= 0) t[0x13 + 0x10 * k] = static_cast<u8>(alpha);
  }
  return t;
}

// The packet of a template: tag, ALPHA_2, then colour and position per vertex.
std::vector<u64> packet_of(const Tpl& t) {
  // Each value is followed by its register number: 0x44 goes with 0x43, a colour with 1 and a
  // position with 5. Four leading doublewords plus four per vertex make 20, which is the 0xA0
  // bytes that the tests allow and expect as the end offset.
  std::vector<u64> p = {0x91A6400000008001ull, 0x0000000EEEEEEEEEull, 0x44, 0x43};
  for (u32 k = 0; k < 4; ++k) {
    p.push_back(dword(t, 0x10 + 0x10 * k));
    p.push_back(1);
    p.push_back(dword(t, 0x08 + 0x10 * k));
    p.push_back(5);
  }
  return p;
}

class Quads : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    // The answers and the hook are globals that outlive a test, so each test starts with no
    // answers and its own hook, and TearDown takes the hook away again.
    answers_in_turn::answers.clear();
    answers_in_turn::observe = &observe;
    // Gp-relative variables start at zero, so a case has to set only those it cares about.
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
  }
  void TearDown() override { answers_in_turn::observe = nullptr; }

  static harness::Outcome run(u32 start, std::function<void(EeContext&)> init, Spans writes,
                              std::vector<harness::Region> memory = {}) {
    // The gp window is added for every case, so callers list just their own regions.
    memory.push_back({ram(kGp - 0x8000), 0x8000});
    // The case's init is captured by value and runs last, after the log is cleared and the answers
    // are rewound. Doing both inside init keeps each start from fixture state independent of what
    // ran before it.
    return harness::checked_run(start, {.init = from_marked(kSp, kGp,
                                                            [init](EeContext& c) {
                                                              seen.clear();
                                                              answers_in_turn::restart();
                                                              init(c);
                                                            }),
                                        .memory = memory,
                                        .writes = writes});
  }
};

// ---- 0x3BB680 -----------------------------------------------------------------------------------------

TEST_F(Quads, TheDepthQuadIsRefusedBeforeAnythingIsWritten) {
  const Tpl t = fixture(0x1234);
  // The third value has a zero low word, so a test of only 32 bits would take it for no refusal.
  // The second is negative, so a test for greater than zero would miss it.
  for (const u64 refusal : {u64{1}, sx(0x80000000), u64{0x100000000}}) {
    SCOPED_TRACE(refusal);
    answers_in_turn::answers[kRefuse] = {{refusal, 0}};
    const harness::Outcome o = run(kDepthQuad, [&](EeContext& c) {
      std::memcpy(ram(kTpl), t.data(), t.size());
      // A known colour value is planted because the accepted path overwrites it; finding it
      // unchanged shows the refusal comes before that store.
      wr64(kColour, 0x1122334455667788ull);
      c.gpr[a0].lo = kTpl, c.gpr[a1].lo = 0x12340;
    }, {}, {{ram(kTpl), 0x48}});
    EXPECT_EQ(call_targets(o), (std::vector<u32>{kRefuse}));
    EXPECT_EQ(o.calls[0].a[0], kTpl);
    EXPECT_EQ(o.calls[0].a[1], 0x12340u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, refusal) << "the refusal is the result";
    EXPECT_EQ(std::memcmp(ram(kTpl), t.data(), t.size()), 0);
    EXPECT_EQ(rd64(kColour), 0x1122334455667788ull);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, a0, a1, ra}));
    // The first 7 + 2 cycles are common to this routine's three paths: 13 in all when refused, 26
    // without a buffer and 87 with a packet.
    EXPECT_EQ(o.cycles, 7u + 2 + 4);
  }
}

TEST_F(Quads, TheDepthQuadWithoutABufferWritesOnlyTheDepthsAndTheColour) {
  const Tpl t = fixture(0x1234);
  answers_in_turn::answers[kRefuse] = {{0, 0}};
  answers_in_turn::answers[kGet] = {{0, 0}};
  const harness::Outcome o = run(kDepthQuad, [&](EeContext& c) {
    std::memcpy(ram(kTpl), t.data(), t.size());
    // Address 0 is marked over a packet's length, so a packet written through the zero pointer
    // would be seen.
    std::memset(ram(0), 0x5A, 0xA0);
    c.gpr[a0].lo = kTpl, c.gpr[a1].lo = 0x12345;
  }, {{kTpl, 0x48}, {kColour, 8}}, {{ram(kTpl), 0x48}, {ram(0), 0xA0}});
  // The close is not called when there is no buffer, and the zero from the get becomes the result.
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kRefuse, kGet}));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(o.ctx.gpr[a2].lo, 0u);
  // The depth is a1 shifted right by 4: 0x12345 gives 0x1234 and the low digit is dropped. It
  // reaches the template even though no packet follows.
  const Tpl want = expected_template(t, 0x1234, -1);
  EXPECT_EQ(std::memcmp(ram(kTpl), want.data(), want.size()), 0);
  EXPECT_EQ(rd64(kColour), 0x80808080ull);
  for (u32 i = 0; i < 0xA0; ++i) ASSERT_EQ(ram(0)[i], 0x5A) << "nothing at address 0";
  EXPECT_EQ(o.cycles, 7u + 2 + 10 + 3 + 4);
}

TEST_F(Quads, TheDepthQuadWritesTheTemplatesPacket) {
  // The shift is arithmetic on the 32-bit value: 0x80001235 becomes 0xF8000123, where a logical
  // shift would give 0x08000123.
  const struct {
    u32 depth;  // a1
    u32 z;      // the depth words
  } cases[] = {{0x12345, 0x1234}, {0x80001235, 0xF8000123}, {0xFFFFFFF0, 0xFFFFFFFF}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.depth);
    const Tpl t = fixture(0xBEEF);
    answers_in_turn::answers[kRefuse] = {{0, 0}};
    packet_words::prepare(kB);
    answers_in_turn::answers[kGet] = {{kB, 0}};
    const harness::Outcome o = run(kDepthQuad, [&](EeContext& c) {
      std::memcpy(ram(kTpl), t.data(), t.size());
      packet_words::prepare(kB);
      // The words on both sides of the colour are guards that show the store is exactly one
      // doubleword wide.
      wr32(kColour - 4, 0x13579BDF), wr32(kColour + 8, 0x2468ACE0);
      c.gpr[a0].lo = kTpl, c.gpr[a1].lo = sx(k.depth);
    }, {{kTpl, 0x48}, {kColour, 8}, {kB, 0xA0}}, {{ram(kTpl), 0x48}, {ram(kB), packet_words::kArea}});
    const Tpl want = expected_template(t, k.z, -1);
    EXPECT_EQ(std::memcmp(ram(kTpl), want.data(), want.size()), 0) << "only the depth words change";
    packet_words::expect_packet(o, packet_of(want));
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kRefuse, kGet, kClose}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, packet_words::kCloseAnswer) << "the close's answer is the result";
    EXPECT_EQ(rd64(kColour), 0x80808080ull);
    EXPECT_EQ(rd32(kColour - 4), 0x13579BDFu);
    EXPECT_EQ(rd32(kColour + 8), 0x2468ACE0u);
    // The depths go in the order +0x3C, +0x0C, +0x1C, +0x2C.
    std::vector<u32> depth_stores;
    // Stores to the stack, the colour and the packet are filtered out, leaving the template
    // offsets in the order they were written.
    for (const harness::Span& s : o.stores)
      if (s.addr >= kTpl && s.addr < kTpl + 0x48) depth_stores.push_back(s.addr - kTpl);
    EXPECT_EQ(depth_stores, (std::vector<u32>{0x3C, 0x0C, 0x1C, 0x2C}));
    // At the close: a0 = the end, a2 = the last doubleword, v0 = vertex 3's position, v1 = 5, a1 = 1.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].target, kClose);
    EXPECT_EQ(o.calls[2].a[0], kB + 0xA0);
    EXPECT_EQ(o.calls[2].a[1], 1u);
    EXPECT_EQ(o.calls[2].a[2], kB + 0x98);
    // The position is taken from the expected template, so v0 must already carry the new depth in
    // its upper half.
    EXPECT_EQ(seen[2].v0, dword(want, 0x38));
    EXPECT_EQ(seen[2].v1, 5u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
    EXPECT_EQ(o.ctx.gpr[s1].lo, harness::register_mark(s1));
    EXPECT_EQ(o.cycles, 7u + 2 + 10 + 3 + 65);
  }
}

// ---- 0x3BB4E8 -----------------------------------------------------------------------------------------

TEST_F(Quads, TheLevelQuadIsRefusedWithTheLevelUntouched) {
  const Tpl t = fixture(0x0010);
  answers_in_turn::answers[kRefuse] = {{sx(0x80000002), 0}};
  const harness::Outcome o = run(kLevelQuad, [&](EeContext& c) {
    std::memcpy(ram(kTpl), t.data(), t.size());
    // The level at a1 is larger than the template's 0x10, so a run that got past the refusal would
    // have lowered it. Equal or smaller values would hide such a store.
    wr16(kLevel, 0x0080);
    c.gpr[a0].lo = kTpl, c.gpr[a1].lo = kLevel;
  }, {}, {{ram(kTpl), 0x48}, {ram(kLevel), 2}});
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kRefuse}));
  EXPECT_EQ(o.calls[0].a[0], kTpl);
  EXPECT_EQ(o.calls[0].a[1], kLevel);
  EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0x80000002));
  EXPECT_EQ(rd16(kLevel), 0x0080u);
  EXPECT_EQ(std::memcmp(ram(kTpl), t.data(), t.size()), 0);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, a0, a1, ra}));
  EXPECT_EQ(o.cycles, 10u + 2 + 5);
}

TEST_F(Quads, TheLevelQuadTakesTheSmallerLevelAsAlpha) {
  // The result is the unsigned minimum of two halfwords, and its low byte becomes the alpha. With
  // 0x7FFF against 0x80F0 the minimum is 0x7FFF and the alpha 0xFF; a signed comparison would have
  // kept 0x80F0. Here the depth comes from the gp-relative word, again shifted right by 4 with
  // sign: 0x80000120 gives 0xF8000012.
  const struct {
    u16 tpl, level, after;  // the template's level, the halfword at a1 before and after
    u32 depth_word, z;
    u32 buffer;
  } cases[] = {
      {0x0030, 0x0080, 0x0030, 0x00012340, 0x1234, kB},      // smaller: stored
      {0x0080, 0x0030, 0x0030, 0x00012340, 0x1234, kB},      // larger: kept
      {0x0055, 0x0055, 0x0055, 0x80000120, 0xF8000012, kB},  // equal: kept
      {0x7FFF, 0x80F0, 0x7FFF, 0xFFFFFFFF, 0xFFFFFFFF, kB},  // unsigned halfwords
      {0x90A0, 0x7FFF, 0x7FFF, 0x7FFFFFF0, 0x07FFFFFF, kB},
      {0x0030, 0x0080, 0x0030, 0x00012340, 0x1234, 0},       // the packet goes to address 0
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.tpl << " " << k.level << " at " << k.buffer);
    const Tpl t = fixture(k.tpl);
    answers_in_turn::answers[kRefuse] = {{0, 0}};
    // A zero answer is not treated as a missing buffer here, unlike in the depth quad: the packet
    // and the close follow as usual.
    answers_in_turn::answers[kGet] = {{k.buffer, 0}};
    const harness::Outcome o = run(kLevelQuad, [&](EeContext& c) {
      std::memcpy(ram(kTpl), t.data(), t.size());
      packet_words::prepare(kB);
      // Both possible destinations are marked, so the one that a case does not use can be checked
      // for stray writes.
      std::memset(ram(0), packet_words::kMark, packet_words::kArea);
      wr16(kLevel, k.level), wr16(kLevel - 2, 0xA5A5), wr16(kLevel + 2, 0x5A5A);
      wr32(kDepthWord, k.depth_word);
      c.gpr[a0].lo = kTpl, c.gpr[a1].lo = kLevel;
    }, {{kTpl, 0x48}, {kLevel, 2}, {k.buffer, 0xA0}},
       {{ram(kTpl), 0x48}, {ram(kLevel - 2), 6}, {ram(kB), packet_words::kArea}, {ram(0), packet_words::kArea}});
    EXPECT_EQ(rd16(kLevel), k.after);
    EXPECT_EQ(rd16(kLevel - 2), 0xA5A5u);
    EXPECT_EQ(rd16(kLevel + 2), 0x5A5Au);
    // Comparing the value alone could not tell a skipped store from one that rewrites the same
    // level, so the stores to that address are counted. The equal case 0x55 must give none.
    u32 level_stores = 0;
    for (const harness::Span& s : o.stores) level_stores += s.addr == kLevel;
    EXPECT_EQ(level_stores, k.after != k.level ? 1u : 0u) << "stored only when smaller";
    const Tpl want = expected_template(t, k.z, k.after & 0xFF);
    EXPECT_EQ(std::memcmp(ram(kTpl), want.data(), want.size()), 0);
    std::vector<u32> template_stores;
    for (const harness::Span& s : o.stores)
      if (s.addr >= kTpl && s.addr < kTpl + 0x48) template_stores.push_back(s.addr - kTpl);
    // Three alphas come first, then the depths with vertex 3 leading, then the last alpha. Each
    // value must still be in place when the packet reads it.
    EXPECT_EQ(template_stores, (std::vector<u32>{0x13, 0x23, 0x33, 0x3C, 0x0C, 0x1C, 0x2C, 0x43}));
    const std::vector<u64> p = packet_of(want);
    for (u32 i = 0; i < p.size(); ++i) EXPECT_EQ(rd64(k.buffer + 8 * i), p[i]) << "word " << i;
    const u32 other = k.buffer == kB ? 0 : kB;
    for (u32 i = 0; i < packet_words::kArea; ++i) ASSERT_EQ(ram(other)[i], packet_words::kMark);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kRefuse, kGet, kClose}));
    // The registers left at the close differ from the depth quad's: a1 is 0x43, a2 is 5, v0 is the
    // address of the last doubleword and v1 is vertex 3's position.
    EXPECT_EQ(o.calls[2].a[0], k.buffer + 0xA0);
    EXPECT_EQ(o.calls[2].a[1], 0x43u);
    EXPECT_EQ(o.calls[2].a[2], 5u);
    EXPECT_EQ(seen[2].v0, k.buffer + 0x98u);
    EXPECT_EQ(seen[2].v1, dword(want, 0x38));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    for (u32 r : {s0, s1, s2}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
    EXPECT_EQ(o.cycles, 10u + 2 + 5 + 13 + 67);
  }
}

// ---- 0x3BB7F0 -----------------------------------------------------------------------------------------

TEST_F(Quads, TheTextCallRunsItsFourCallsAtTheFixedDepth) {
  // The choice between 0x81 and 0x82 tests all 64 bits, so 0x100000000 counts as set although its
  // low word is zero.
  for (const u64 flag : {u64{0}, u64{1}, sx(0x80000000), u64{0x100000000}}) {
    SCOPED_TRACE(flag);
    answers_in_turn::answers[kMeasure] = {{sx(0x8000ABCD), 0}};
    const harness::Outcome o = run(kText, [&](EeContext& c) {
      wr32(kDepthWord, 0x87654321);
      // The arguments are moved around: a3 goes to the measuring call, a1 becomes the draw's a3,
      // and a2 less 20 becomes its fifth argument, so 5 gives -15.
      c.gpr[a0].lo = flag, c.gpr[a1].lo = 0x111, c.gpr[a2].lo = 5, c.gpr[a3].lo = 0x5F0000;
    }, {{kDepthWord, 4}});
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kMeasure, kSetA, kSetB, kDraw}));
    EXPECT_EQ(o.calls[0].a[0], 0x5F0000u);
    // The measuring call still sees the caller's depth word; the fixed 0xFFFF0 is in force for the
    // three calls after it and is put back before the return.
    EXPECT_EQ(seen[0].depth_word, 0x87654321u);
    EXPECT_EQ((std::vector<u64>{o.calls[1].a[0], o.calls[1].a[1]}), (std::vector<u64>{1, 1}));
    EXPECT_EQ((std::vector<u64>{o.calls[2].a[0], o.calls[2].a[1]}), (std::vector<u64>{1, 0}));
    EXPECT_EQ(o.calls[3].a[0], 1u);
    EXPECT_EQ(o.calls[3].a[1], (flag == 0 ? 0x81u : 0x82u));
    EXPECT_EQ(o.calls[3].a[2], sx(0x8000ABCD)) << "the measured value";
    EXPECT_EQ(o.calls[3].a[3], 0x111u);
    EXPECT_EQ(o.calls[3].t[0], sx(static_cast<u32>(-15))) << "a2 - 20";
    for (u32 i = 1; i < 4; ++i) EXPECT_EQ(seen[i].depth_word, 0xFFFF0u) << "call " << i;
    EXPECT_EQ(rd32(kDepthWord), 0x87654321u) << "restored";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    for (u32 r : {s0, s1, s2, s3, s4}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
    EXPECT_EQ(o.cycles, 12u + 8 + 3 + 8 + 9);
  }
}

// ---- 0x3BB890 and 0x3BB900 ----------------------------------------------------------------------------

TEST_F(Quads, ThePrinterGetsOneOfTwoFormats) {
  // A zero flag selects 0x5F6520 and any tested non-zero flag 0x5F6518, one cycle dearer. The
  // other three arguments reach the printer in their original registers.
  const struct {
    u64 flag;
    u32 format;
    u64 cycles;
  } cases[] = {{0, 0x5F6520, 4}, {1, 0x5F6518, 5}, {sx(0x80000000), 0x5F6518, 5}, {0x100000000, 0x5F6518, 5}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.flag);
    const harness::Outcome o = run(kFormat, [&](EeContext& c) {
      c.gpr[a0].lo = k.flag, c.gpr[a1].lo = 0x1111, c.gpr[a2].lo = sx(0x80002222), c.gpr[a3].lo = 0x3333;
    }, {});
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kPrinter}));
    EXPECT_EQ(o.calls[0].a[0], k.format);
    EXPECT_EQ(o.calls[0].a[1], 0x1111u);
    EXPECT_EQ(o.calls[0].a[2], sx(0x80002222));
    EXPECT_EQ(o.calls[0].a[3], 0x3333u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, a0, a1, a2, a3}));
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Quads, TheFixedTextRunsOnlyWithBitTen) {
  // Bit ten is hexadecimal: the mask is 0x10. 0xFFEF has every other bit set and still prints
  // nothing, while 0x0020 rules out a neighbouring bit.
  const struct {
    u16 flags;
    bool prints;
  } cases[] = {{0x0010, true}, {0xFFFF, true}, {0xFFEF, false}, {0x0000, false}, {0x0020, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.flags);
    const harness::Outcome o = run(kFixedText, [&](EeContext& c) {
      wr16(kFlags, k.flags);
      c.gpr[a0].lo = sx(0x80000777);
    }, {});
    if (k.prints) {
      ASSERT_EQ(call_targets(o), (std::vector<u32>{kPrinter}));
      const harness::StubCall& p = o.calls[0];
      EXPECT_EQ((std::vector<u64>{p.a[0], p.a[1], p.a[2], p.a[3], p.t[0], p.t[1]}),
                (std::vector<u64>{0x51EB20, 0x33, sx(0x80000777), 10, 5, 11}));
      EXPECT_EQ(o.cycles, 11u);
    } else {
      EXPECT_TRUE(o.calls.empty());
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
      // The argument has already been moved to a2, its place in the printer's call, before the
      // flag decides, so it is there even when nothing is printed.
      EXPECT_EQ(o.ctx.gpr[a2].lo, sx(0x80000777));
      EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, a0, a2}));
      EXPECT_EQ(o.cycles, 6u);
    }
  }
}

// ---- the running total and the blink counters -------------------------------------------------------

TEST_F(Quads, TheRunningTotalIsSetAndClamped) {
  {
    const harness::Outcome o = run(kTotalSet, [](EeContext& c) { c.gpr[a0].lo = sx(0x80000005); }, {{kTotal, 4}});
    EXPECT_EQ(rd32(kTotal), 0x80000005u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, a0}));
    EXPECT_EQ(o.cycles, 2u);
  }
  // The sign of the step picks the side of the clamp. A positive step caps the sum at the limit:
  // 98 + 5 gives 100. A zero or negative step raises it to the limit: 52 - 5 gives 50. The
  // comparison uses the wrapped 32-bit sum, so 0x7FFFFFFF + 1 is stored as INT32_MIN.
  const struct {
    i32 total, step, limit, after;
    u64 cycles;
  } cases[] = {
      {10, 5, 100, 15, 10},    // below the limit
      {98, 5, 100, 100, 12},   // clamped from above
      {95, 5, 100, 100, 10},   // at the limit: not clamped
      {10, 0, 50, 50, 11},     // a zero step raises the total to the limit
      {60, 0, 50, 60, 9},
      {60, -5, 50, 55, 9},
      {52, -5, 50, 50, 11},    // clamped from below
      {55, -5, 50, 50, 9},     // at the limit
      {0x7FFFFFFF, 1, 0x7FFFFFFF, INT32_MIN, 10},  // the 32-bit sum wraps, the test is signed
      {-3, INT32_MIN + 1, -100, 0x7FFFFFFE, 9},  // the sum wraps past the lower limit: kept
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.total << " + " << k.step << " at " << k.limit);
    const harness::Outcome o = run(kTotalStep, [&](EeContext& c) {
      wr32(kTotal, static_cast<u32>(k.total));
      wr32(kTotal - 4, 0xDEAD0001), wr32(kTotal + 4, 0xDEAD0002);
      c.gpr[a0].lo = sx(static_cast<u32>(k.step)), c.gpr[a1].lo = sx(static_cast<u32>(k.limit));
    }, {{kTotal, 4}});
    EXPECT_EQ(rd32(kTotal), static_cast<u32>(k.after));
    EXPECT_EQ(rd32(kTotal - 4), 0xDEAD0001u);
    EXPECT_EQ(rd32(kTotal + 4), 0xDEAD0002u);
    // Both result registers hold the value finally stored, sign-extended, whether or not the clamp
    // acted.
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(k.after)));
    EXPECT_EQ(o.ctx.gpr[v1].lo, sx(static_cast<u32>(k.after)));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0, a1}));
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Quads, TheBlinkCounterOfASideIsSetTo300) {
  for (const u32 side : {0u, 1u}) {
    SCOPED_TRACE(side);
    const harness::Outcome o = run(kBlink, [&](EeContext& c) {
      // All four halfwords differ, so the test can tell which one was replaced. The allowed span
      // covers both sides' counters, and the comparison below proves that the other side kept its
      // value.
      wr16(kBlinks - 2, 0x1111), wr16(kBlinks, 0x2222), wr16(kBlinks + 2, 0x3333), wr16(kBlinks + 4, 0x4444);
      c.gpr[a0].lo = side;
    }, {{kBlinks, 4}});
    const u16 want[4] = {0x1111, static_cast<u16>(side == 0 ? 300 : 0x2222), static_cast<u16>(side == 1 ? 300 : 0x3333),
                         0x4444};
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rd16(kBlinks - 2 + 2 * i), want[i]) << i;
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(kBlinks));
    EXPECT_EQ(o.ctx.gpr[a0].lo, sx(kBlinks + 2 * side));
    EXPECT_EQ(o.ctx.gpr[v1].lo, 300u);
    EXPECT_EQ(o.cycles, 6u);
  }
}

}  // namespace
