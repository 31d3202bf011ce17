// The model packet preparation, the texture chain relocation, the image
// chain uploads and the model banks of unit 0x354000 (with the harness
// probes), over the real light block loading of unit 0x350000, the vector
// routines of unit 0x348000 and the key records, list header split and
// float fill of unit 0x340000; 0x3E1330, 0x3E13C8, the presence words of
// unit 0x364000 and the packet and DMA routines of units 0x35C000, 0x400000
// and 0x404000 are recording stubs. Models, banks, chains, the jump table at
// 0x522030, the key records at 0x521700, the slot bytes at 0x521FF0 and the
// light data are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "generated/units/common/light_records.h"
#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;

constexpr u32 kRelocate = 0x3568E0, kLastLights = 0x356A70, kPrepare = 0x356A78, kUploadInto = 0x356D78;
constexpr u32 kUpload = 0x356E00, kTagged = 0x356E20, kModelsEnd = 0x356E38;
constexpr u32 kRework = 0x3E1330;
using L = kit::UnitInfo<0x354000>;
constexpr u32 kGp = u12_unit::kGp;
constexpr u32 kFactorIndexByte = kGp - 0x60AC, kLightsEnd = kGp - 0x60A8;
constexpr u32 kTable = 0x522030;
constexpr u32 kTarget1600 = 0x356AEC, kTarget80 = 0x356AF4, kTarget930 = 0x356AFC;
constexpr u32 kModel = 0x200000, kBase = kModel + 112, kSp = 0x1F0000;
constexpr u32 kB = 0x20;  // the base offset every model test moves by

// The game's table as a fixture: each selector 0-5 to one of the three targets.
constexpr u32 kTargets[6] = {kTarget930, kTarget80, kTarget1600, kTarget930, kTarget1600, kTarget80};
constexpr u32 kMscalf[6] = {930, 80, 1600, 930, 1600, 80};

void place_table() {
  for (u32 s = 0; s < 6; ++s) wr32(kTable + 4 * s, kTargets[s]);
}

// ---- model fixtures ----------------------------------------------------------------------------

struct Block {
  u32 n;       // quadword count in +0x50
  bool batch;  // bit 15 of +0x50: the MSCALF word follows
  u32 gap;     // bytes skipped before the block (a pair marks them), 0 for none
};

constexpr u32 kTex0Lo = 0x5A5A3FF0u;  // texture base 0x3FF0
constexpr u32 kTex0Hi = 0x1237FE18u;  // palette base 0x3FF0 in bits 5-18
constexpr u32 kWord54 = 0xFFFFFFFFu;

// Where each block starts, and the pairs that mark the gaps: P counts
// quadwords, and P * 16 + (the gaps so far) - Q is the block's distance.
struct Layout {
  std::vector<u32> at;
  std::vector<std::pair<u32, u32>> pairs;
  u32 end;  // after the last block
};

Layout layout(const std::vector<Block>& blocks, u32 model = kModel) {
  const u32 base = model + 112;
  Layout l;
  u32 s = base + 36, skipped = 0;
  for (const Block& b : blocks) {
    if (b.gap) {
      const u32 d = s - base;
      l.pairs.push_back({(d + b.gap - skipped) / 16, b.gap});
      EXPECT_EQ((d + b.gap - skipped) % 16, 0u) << "a gap the pairs cannot mark";
      skipped = d + b.gap;
      s += b.gap;
    }
    l.at.push_back(s);
    s += 0x78 + 36 * b.n + (b.batch ? 4 : 0);
  }
  l.end = s;
  return l;
}

// The record, every block's words and data (a mark), the light descriptor
// after the last block and a clean stack below kSp (the walk compares with
// pair n, which no call writes).
void place_model(const std::vector<Block>& blocks, i32 last = -2, u32 model = kModel, u32 bytes = 0x1000) {
  const Layout l = layout(blocks, model);
  std::memset(ram(model), 0xEE, bytes);
  std::memset(ram(kSp - 0x400), 0, 0x400);
  wr32(model + 16, static_cast<u32>(l.pairs.size()));
  for (std::size_t j = 0; j < l.pairs.size(); ++j) {
    wr32(model + 20 + 8 * static_cast<u32>(j), l.pairs[j].first);
    wr32(model + 24 + 8 * static_cast<u32>(j), l.pairs[j].second);
  }
  wr32(model + 108, static_cast<u32>(last == -2 ? static_cast<i32>(blocks.size()) - 1 : last));
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const u32 s = l.at[i];
    for (u32 off = 0x20; off < 0x34; off += 4) wr32(s + off, 0x11110000u + off);
    wr32(s + 0x40, kTex0Lo);
    wr32(s + 0x44, kTex0Hi);
    wr32(s + 0x48, 0x48484848u);
    wr32(s + 0x4C, 0x4C4C4C4Cu);
    wr32(s + 0x50, blocks[i].n | (blocks[i].batch ? 0x8000u : 0u) | 0x00AB0000u);
    wr32(s + 0x54, kWord54);
    wr32(s + 0x58, 0x58585858u);
    wr32(s + 0x5C, 0x5C5C5C5Cu);
  }
}

// Where a preparation may store: the words it rewrites, the MSCALF words.
Spans block_writes(const std::vector<Block>& blocks, u32 model = kModel) {
  const Layout l = layout(blocks, model);
  Spans w;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    w.push_back({l.at[i] + 0x20, 0x40});
    if (blocks[i].batch) w.push_back({l.at[i] + 0x78 + 36 * blocks[i].n, 4});
  }
  return w;
}

// The light area and the position word, for selector 0.
Spans light_writes() {
  return {{light_records::kBlockA, 0x340}, {kLightsEnd, 4}};
}

// The light loading's game data: image 0 with no light to scale.
void place_light_data() {
  std::memset(ram(light_records::kBlockA), 0, 0x370);
  std::memset(ram(light_records::kLightImages), 0, 0x80);
  wr16(kGp + light_records::kLightTableIndex, 0);
}

harness::Setup model_run(const std::vector<Block>& blocks, u32 selector, i32 last = -2) {
  return {.init = from_marked(kSp, u12_unit::kGp,
                              [blocks, selector, last](EeContext& c) {
                                place_table();
                                place_model(blocks, last);
                                place_light_data();
                                wr32(kLightsEnd, 0xDEADBEEFu);
                                c.gpr[a0].lo = kModel;
                                c.gpr[a1].lo = kB;
                                c.gpr[a2].lo = sx(selector);
                              }),
          .memory = {{ram(kModel), 0x1000}, {ram(light_records::kBlockA), 0x370}},
          .writes = block_writes(blocks) + light_writes()};
}

// What the walk charges: the head, the pairs, each block by its selector
// and flags, the end (the light loading's own charges aside).
u64 prepare_cycles(const std::vector<Block>& blocks, u32 selector, bool walked = true) {
  u64 n = 23 + (selector < 6 ? 5 + (kTargets[selector] == kTarget930 ? 1 : 2) : 2);
  const Layout l = layout(blocks);
  n += 5 + (l.pairs.empty() ? 0 : 1 + 10 * l.pairs.size() + 3);
  n += 6;
  if (walked) {
    n += 9;
    for (const Block& b : blocks) {
      n += 10 + (b.gap ? 3 : 0) + 6;
      n += selector < 5 ? 14 : selector == 5 ? 3 + 11 : 3;
      n += 14 + (selector == 4 || selector == 5 ? 4 : 0) + 12 + (selector == 3 ? 14 : 0);
      n += 5 + (b.batch ? 3 : 0) + 3;
    }
  }
  n += 4 + (selector == 0 ? 3 + 2 : 0) + 12;
  return n;
}

class Models : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    harness::script(kRework, {});
  }
};

// Two blocks with a gap between them and a third after them: the batch flag
// set, clear and set.
const std::vector<Block> kThree = {{4, true, 0}, {2, false, 16}, {1, true, 0}};

// Two gaps: the walk over the pairs loops.
const std::vector<Block> kTwoGaps = {{4, true, 0}, {2, false, 16}, {1, true, 64}};

TEST_F(Models, EverySelectorRewritesTheBlocksInPlace) {
  // Selector -1 (sign-extended) is past the table and past 5 unsigned.
  for (const std::vector<Block>* blocks : {&kThree, &kTwoGaps})
  for (const u32 sel : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 0xFFFFFFFFu}) {
    if (blocks == &kTwoGaps && sel != 1) continue;
    const std::vector<Block>& kThree = *blocks;
    SCOPED_TRACE(testing::Message() << "selector " << static_cast<i32>(sel) << " blocks " << kThree.size());
    const harness::Setup s = model_run(kThree, sel);
    const harness::Outcome o = harness::checked_run(kPrepare, s);
    const Layout l = layout(kThree);
    for (std::size_t i = 0; i < kThree.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "block " << i);
      const u32 b = l.at[i];
      const bool moves = sel < 5, fixed = sel == 5;
      // A base 0x3FF0 moved by 0x20 wraps to 0x10 inside its field.
      EXPECT_EQ(rd32(b + 0x40), moves ? 0x5A5A0010u : fixed ? 0x20A13940u : kTex0Lo);
      EXPECT_EQ(rd32(b + 0x44), moves ? 0x12300218u : fixed ? 14u : kTex0Hi);
      const u32 want20[5] = {0x46, 0, 0x42, 0x42, 5};
      for (u32 k = 0; k < 5; ++k) EXPECT_EQ(rd32(b + 0x20 + 4 * k), fixed ? want20[k] : 0x11110020u + 4 * k) << k;
      EXPECT_EQ(rd32(b + 0x48), 0x48484848u);
      EXPECT_EQ(rd32(b + 0x4C), 0x4C4C4C4Cu);
      EXPECT_EQ(rd32(b + 0x54), sel == 4 || sel == 5 ? 0xFFBFFFFFu : kWord54);
      EXPECT_EQ(rd32(b + 0x58), 0x58585858u);
      const u32 after = b + 0x78 + 36 * kThree[i].n;
      EXPECT_EQ(rd32(after), kThree[i].batch ? 0x15000000u | (sel < 6 ? kMscalf[sel] : 80u) : 0xEEEEEEEEu);
    }
    // Selector 3 hands each block's second data part to 0x3E1330.
    std::vector<harness::StubCall> reworks;
    for (const auto& k : o.calls)
      if (k.target == kRework) reworks.push_back(k);
    ASSERT_EQ(reworks.size(), sel == 3 ? kThree.size() : 0u);
    for (std::size_t i = 0; i < reworks.size(); ++i) {
      EXPECT_EQ(reworks[i].a[0], l.at[i] + 0x78 + 12 * kThree[i].n);
      EXPECT_EQ(reworks[i].a[1], kThree[i].n);
    }
    // Selector 0 loads the lights that follow, at the next 16-byte boundary.
    const u32 lights = (l.end + 15) & ~15u;
    EXPECT_EQ(rd32(kLightsEnd), sel == 0 ? lights + 0xB0 : 0xDEADBEEFu);
    if (sel == 0) {
      EXPECT_EQ(rd32(light_records::kBlockA), 0xEEEEEEEEu);  // the descriptor's count word
      EXPECT_EQ(o.ctx.gpr[v0].lo, lights + 0xB0);
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(harness::own_cycles(kPrepare, kPrepare, kUploadInto, s).own, prepare_cycles(kThree, sel));
  }
}

TEST_F(Models, FieldMovesWrapInsideTheirFields) {
  const struct {
    u32 lo, hi, b;
    u32 want_lo, want_hi;
  } cases[] = {
      {0x5A5A3FF0u, 0x1237FE18u, 0x20, 0x5A5A0010u, 0x12300218u},
      {0xFFFFFFFFu, 0xFFFFFFFFu, 0x01, 0xFFFFC000u, 0xFFF8001Fu},  // both fields full: each wraps to 0
      {0x00000000u, 0x00000000u, 0x3FFF, 0x00003FFFu, 0x0007FFE0u},
      {0x12340100u, 0x00002000u, 0x4123, 0x12340223u, 0x00004460u},  // only b's low 14 bits count
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.lo << " " << k.hi << " by " << k.b);
    const std::vector<Block> one = {{1, false, 0}};
    harness::Setup s = model_run(one, 1);
    s.init = harness::chained(s.init, [&k](EeContext& c) {
               const u32 b0 = layout({{1, false, 0}}).at[0];
               wr32(b0 + 0x40, k.lo);
               wr32(b0 + 0x44, k.hi);
               c.gpr[a1].lo = k.b;
             }).init;
    harness::checked_run(kPrepare, s);
    const u32 b0 = layout(one).at[0];
    EXPECT_EQ(rd32(b0 + 0x40), k.want_lo);
    EXPECT_EQ(rd32(b0 + 0x44), k.want_hi);
  }
}

// A model whose count word is -1 has no block: the position is only aligned.
TEST_F(Models, AModelWithoutBlocksOnlyLoadsItsLights) {
  for (const u32 sel : {0u, 6u}) {
    SCOPED_TRACE(testing::Message() << "selector " << sel);
    const harness::Setup s = model_run({}, sel, -1);
    const harness::Outcome o = harness::checked_run(kPrepare, s);
    const u32 lights = (kBase + 36 + 15) & ~15u;
    EXPECT_EQ(rd32(kLightsEnd), sel == 0 ? lights + 0xB0 : 0xDEADBEEFu);
    EXPECT_EQ(o.calls.size(), 0u);
    EXPECT_EQ(harness::own_cycles(kPrepare, kPrepare, kUploadInto, s).own, prepare_cycles({}, sel, false));
  }
  EXPECT_EQ(prepare_cycles({}, 6, false), 52u);
}

// A negative pair count (signed) marks no gap: the blocks are walked as with
// a count of zero, every byte the same.
TEST_F(Models, ANegativePairCountWalksNoPair) {
  const std::vector<Block> blocks = {{4, true, 0}, {1, false, 0}};
  for (const u32 sel : {0u, 1u}) {
    SCOPED_TRACE(testing::Message() << "selector " << sel);
    const harness::Setup zero = model_run(blocks, sel);
    harness::checked_run(kPrepare, zero);
    const std::vector<u8> model(ram(kModel), ram(kModel) + 0x1000);
    const std::vector<u8> lights(ram(light_records::kBlockA), ram(light_records::kBlockA) + 0x370);
    const u32 end = rd32(kLightsEnd);
    for (const u32 count : {0xFFFFFFFFu, 0x80000000u}) {
      SCOPED_TRACE(testing::Message() << "count " << std::hex << count);
      harness::Setup s = zero;
      s.init = harness::chained(zero.init, [count](EeContext&) { wr32(kModel + 16, count); }).init;
      harness::checked_run(kPrepare, s);
      for (u32 k = 0; k < 0x1000; ++k) {
        if (k < 16 || k >= 20) {
          EXPECT_EQ(*ram(kModel + k), model[k]) << k;
        }
      }
      EXPECT_EQ(rd32(kModel + 16), count);
      for (u32 k = 0; k < 0x370; ++k) EXPECT_EQ(*ram(light_records::kBlockA + k), lights[k]) << k;
      EXPECT_EQ(rd32(kLightsEnd), end);
      EXPECT_EQ(harness::own_cycles(kPrepare, kPrepare, kUploadInto, s).own, prepare_cycles(blocks, sel));
    }
  }
}

// t3, t4 and t5 come back from their stack slots after 0x3E1330: a callee
// that rewrites the MSCALF address's slot changes the word written after it.
TEST_F(Models, SelectorThreeRestoresItsTemporariesFromTheFrame) {
  const u32 frame = kSp - 0x140;
  harness::script(kRework, {.writes = {{ram(frame + 0x80), {0x77, 0x07, 0, 0}}}});
  const std::vector<Block> one = {{2, true, 0}};
  const harness::Outcome o = harness::checked_run(kPrepare, model_run(one, 3));
  const Layout l = layout(one);
  EXPECT_EQ(rd32(l.at[0] + 0x78 + 72), 0x15000777u);
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(rd32(frame + 0x70), 0u);  // t3: no pair used
  EXPECT_EQ(rd32(frame + 0x90), 0u);  // t5
}

TEST_F(Models, TheLastLightsPositionIsReadBack) {
  const harness::Outcome o = harness::checked_run(
      kLastLights, {.init = from_marked(kSp, u12_unit::kGp, [](EeContext&) { wr32(kLightsEnd, 0x80001230u); })});
  EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0x80001230u));
  EXPECT_EQ(o.cycles, 2u);
}

// The tagged entry keeps only a0's low byte, as the signed colour factor
// index the light loading reads.
TEST_F(Models, TheTaggedEntryStoresTheIndexByteAndPreparesWithSelectorZero) {
  // a0, the byte stored, the index it reads as.
  const struct { u64 a0; u8 byte; i32 index; } cases[] = {
      {0x12340102u, 0x02, 2}, {0xFFu, 0xFF, -1}, {0xFFFFFFFFFFFFFF00ull, 0x00, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.a0);
    const std::vector<Block> one = {{1, true, 0}};
    const Layout l = layout(one);
    const u32 lights = (l.end + 15) & ~15u;
    harness::Setup s = model_run(one, 0);
    s.writes = s.writes + Spans{{kFactorIndexByte, 1}};
    s.init = harness::chained(s.init, [&k, lights](EeContext& c) {
               wr32(kFactorIndexByte - 1, 0xA5A5A5A5u);
               wr32(kFactorIndexByte + 1, 0xA5A5A5A5u);
               // Block B gets one colour, scaled by the factor the index picks.
               std::memset(ram(light_records::kLightImages), 0, 0x80);
               wr32(light_records::kLightImages, 1);
               wr32(light_records::kLightImages + 0x40, 0x3F800000u);
               wr16(kGp + light_records::kLightTableIndex, 0);
               for (i32 i = -1; i < 3; ++i)
                 wr32(light_records::kColourFactors + static_cast<u32>(4 * i), 0x40000000u + (static_cast<u32>(i + 1) << 20));
               wr32(lights, 0x12345678u);
               c.gpr[a0].lo = k.a0;
               c.gpr[a1].lo = kModel;
               c.gpr[a2].lo = kB;
             }).init;
    const harness::Outcome o = harness::checked_run(kTagged, s);
    EXPECT_EQ(ram(kFactorIndexByte)[0], k.byte);
    EXPECT_EQ(ram(kFactorIndexByte)[-1], 0xA5);
    EXPECT_EQ(ram(kFactorIndexByte)[1], 0xA5);
    EXPECT_EQ(rd32(light_records::kBlockA), 0x12345678u);
    EXPECT_EQ(rd32(light_records::kBlockB + 0x40), 0x40000000u + (static_cast<u32>(k.index + 1) << 20));
    EXPECT_EQ(rd32(kLightsEnd), lights + 0xB0);
    EXPECT_EQ(rd32(l.at[0] + 0x78 + 36), 0x15000000u | kMscalf[0]);
    EXPECT_EQ(harness::own_cycles(kTagged, kTagged, kModelsEnd, s).own, 5u);
  }
}

// ---- texture chains ----------------------------------------------------------------------------

constexpr u32 kBank = 0x300000, kChains = 0x300100;
constexpr u64 kTemplate = 0xA5A7FE1A'5A5A3FF0ull;  // both bases 0x3FF0, noise around them

struct Element {
  u32 kind;
  bool last;
  std::vector<u32> subs;  // kind 2: the sub-blocks' words at +12
};

// The chains one after another from kChains; gives each element's address.
std::vector<std::vector<u32>> place_chains(const std::vector<std::vector<Element>>& chains) {
  std::vector<std::vector<u32>> at;
  u32 p = kChains;
  std::memset(ram(kChains), 0x33, 0x1000);
  wr32(kBank, static_cast<u32>(chains.size()));
  wr32(kBank + 4, 0x40);  // the list, from the bank's address
  for (std::size_t i = 0; i < chains.size(); ++i) {
    wr32(kBank + 0x40 + 12 * static_cast<u32>(i), p);
    at.emplace_back();
    for (const Element& e : chains[i]) {
      at.back().push_back(p);
      wr32(p, e.last ? 0x00018000u : 0x00010000u);
      wr32(p + 12, e.kind);
      if (e.kind == 2) {
        wr64(p + 24, kTemplate);
        wr32(p + 32, static_cast<u32>(e.subs.size()) | (e.last ? 0x8000u : 0u) | 0x00CC0000u);
      }
      p += 48;
      for (u32 w : e.subs) {
        wr32(p + 12, w);
        p += ((w << 5) & 0xFF) + 32;
      }
    }
  }
  return at;
}

TEST_F(Models, TextureChainsMoveTheirTemplatesByKind) {
  // Sub-block words 3 and 9: (3 << 5) & 0xFF = 96, (9 << 5) & 0xFF = 32.
  const std::vector<std::vector<Element>> chains = {
      {{2, false, {3, 9}}, {1, false, {}}, {2, true, {}}},
      {{1, false, {}}, {0, false, {}}},
      {{7, false, {}}},  // a kind of its own ends the chain as kind 0 does
  };
  std::vector<std::vector<u32>> at;
  Spans writes;
  {
    at = place_chains(chains);
    for (std::size_t i = 0; i < chains.size(); ++i)
      for (std::size_t k = 0; k < chains[i].size(); ++k)
        if (chains[i][k].kind == 2) writes.push_back({at[i][k] + 16, 8});
  }
  const harness::Setup s{.init = from_marked(kSp, u12_unit::kGp,
                                             [&chains](EeContext& c) {
                                               place_chains(chains);
                                               c.gpr[a0].lo = kBank;
                                               c.gpr[a1].lo = kB;
                                             }),
                         .memory = {{ram(kChains), 0x1000}},
                         .writes = writes};
  const harness::Outcome o = harness::checked_run(kRelocate, s);
  // Each base moved by 0x20 inside its field, the other bits of the template kept.
  const u64 moved = 0xA5A0021A'5A5A0010ull;
  for (std::size_t i = 0; i < chains.size(); ++i)
    for (std::size_t k = 0; k < chains[i].size(); ++k)
      EXPECT_EQ(rd64(at[i][k] + 16), chains[i][k].kind == 2 ? moved : 0x3333333333333333ull) << i << " " << k;
  EXPECT_EQ(o.calls.size(), 0u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  // Head 26; chain 1: 4 + (46 + 2) + (10 + 2) + (26 + 2) + 2; chain 2: 4 + 12 + 12 + 2; chain 3: 4 + 12 + 2; end 5.
  EXPECT_EQ(harness::own_cycles(kRelocate, kRelocate, 0x356A20, s).own, 26u + 94u + 30u + 18u + 5u);
}

TEST_F(Models, ABankOfNoEntriesReadsNoChain) {
  const harness::Setup s{.init = from_marked(kSp, u12_unit::kGp, [](EeContext& c) {
                           wr32(kBank, 0);
                           wr32(kBank + 4, 0x40);
                           wr32(kBank + 0x40, 0xFFFFFFF0u);  // a chain address that must not be read
                           c.gpr[a0].lo = kBank;
                           c.gpr[a1].lo = kB;
                         })};
  const harness::Outcome o = harness::checked_run(kRelocate, s);
  EXPECT_EQ(o.calls.size(), 0u);
  EXPECT_EQ(harness::own_cycles(kRelocate, kRelocate, 0x356A20, s).own, 9u + 4u + 5u);
}

// ---- image chain uploads ---------------------------------------------------------------------

constexpr u32 kChain = 0x1000000, kBuffer = 0x1B0100;

void place_image_chain() {
  wr64(kChain + 0x10, u64{0x100} << 32);
  wr32(kChain + 0x50, 16 | 0x8000u);
}

TEST_F(Models, UploadsBuildThePacketSendItAndWait) {
  const struct {
    const char* what;
    u32 routine;
    u32 buffer;
    u32 record;
    u64 own;
  } cases[] = {{"into a buffer", kUploadInto, kBuffer, kSp - 0x50, 34},
               {"into the fixed buffer", kUpload, 0x1FC4840, kSp - 0x10 - 0x50, 8}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s{.init = from_marked(kSp, u12_unit::kGp,
                                               [&k](EeContext& c) {
                                                 place_image_chain();
                                                 c.gpr[a0].lo = kChain;
                                                 c.gpr[a1].lo = 0x80;
                                                 c.gpr[a2].lo = k.buffer;
                                               }),
                           .writes = {{kChain + 0x10, 8}}};
    const harness::Outcome o = harness::checked_run(k.routine, s);
    const std::vector<u32> want = {0x404508, 0x404598, 0x404598, 0x404630, 0x404518, 0x400460, 0x35E6B8};
    ASSERT_EQ(u12_unit::targets(o.calls), want);
    EXPECT_EQ(o.calls[0].a[0], k.record);
    EXPECT_EQ(o.calls[0].a[1], k.buffer);
    EXPECT_EQ(o.calls[3].a[0], k.record);
    for (u32 r = 1; r < 4; ++r) EXPECT_EQ(o.calls[3].a[r], 0u) << "the end tag's argument " << r;
    EXPECT_EQ(o.calls[4].a[0], k.record);
    EXPECT_EQ(o.calls[5].a[0], 0u) << "FlushCache mode 0";
    EXPECT_EQ(o.calls[6].a[0], k.buffer);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x81u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(harness::own_cycles(k.routine, k.routine, k.routine == kUpload ? kTagged : kUpload, s).own, k.own);
  }
}

// ---- model banks -------------------------------------------------------------------------------

constexpr u32 kSlotRecord = 0x356E38, kSlotFirstWord = 0x356E50, kPresence = 0x356EE8, kSelectorFor = 0x356F48;
constexpr u32 kGroupPrepare = 0x356F68, kBankPrepare = 0x357028, kRegister = 0x357160;
constexpr u32 kRegisterWith = 0x357230, kFloatsSet = 0x357258, kBanksEnd = 0x3572A0;
constexpr u32 kSlots = 0x1FC4680, kSlotBases = 0x1FC4580, kGroupFloats = 0x1FC47D0;
constexpr u32 kPresenceA = 0x3678A8, kPresenceB = 0x3678B8, kGroupRework = 0x3E13C8;
constexpr u32 kKeyRecords = 0x521700, kSlotBytes = 0x521FF0;

// A bank of three groups: group 0 with models, a zero model entry between
// them; group 1 a zero entry; group 2 with one model. Offsets from each head.
constexpr u32 kBankAt = 0x400000, kGroup0 = kBankAt + 0x100, kGroup2 = kBankAt + 0x800;
constexpr u32 kModels[3] = {kGroup0 + 0x100, kGroup0 + 0x300, kGroup2 + 0x100};
const std::vector<Block> kOneBlock = {{1, true, 0}};
constexpr u32 kKey = 2, kSlot = 1, kGsBase = 0x20;  // the registration's arguments
constexpr u32 kSmall = 0x0C0000, kList = 0x0C0100, kSmallSlot = 3;  // a bank of one zero group

void place_bank() {
  std::memset(ram(kBankAt), 0, 0x1000);
  wr32(kBankAt, 3);
  wr32(kBankAt + 4, 0x10);
  const u32 groups[3] = {kGroup0 - kBankAt, 0, kGroup2 - kBankAt};
  for (u32 g = 0; g < 3; ++g) wr32(kBankAt + 0x10 + 4 * g, groups[g]);
  wr32(kGroup0, 3);
  wr32(kGroup0 + 4, 0x10);
  wr32(kGroup0 + 0x10, kModels[0] - kGroup0);
  wr32(kGroup0 + 0x14, 0);
  wr32(kGroup0 + 0x18, kModels[1] - kGroup0);
  wr32(kGroup2, 1);
  wr32(kGroup2 + 4, 0x10);
  wr32(kGroup2 + 0x10, kModels[2] - kGroup2);
  for (u32 m : kModels) place_model(kOneBlock, -2, m, 0x180);
}

Spans bank_writes() {
  Spans w = {{kBankAt + 4, 4}, {kBankAt + 0x10, 12}, {kGroup0 + 4, 4}, {kGroup0 + 0x10, 12},
             {kGroup2 + 4, 4}, {kGroup2 + 0x10, 4}, {kSlots, 0x150}, {kSlotBases, 0x100}, {kGroupFloats, 27 * 4}};
  for (u32 m : kModels) w = w + block_writes(kOneBlock, m);
  return w;
}

TEST_F(Models, RegistrationMakesTheBankAbsoluteAndPreparesEveryModel) {
  const struct {
    i16 flag;  // the key record's halfword: 1 gives the other groups selector 3
    u32 selector;
    u64 own_register, own_bank;
  } cases[] = {{1, 3, 226, 111}, {0, 2, 224, 103}, {7, 2, 224, 103}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "flag " << k.flag);
    const harness::Setup s{
        .init = from_marked(kSp, u12_unit::kGp,
                            [&k](EeContext& c) {
                              place_table();
                              place_bank();
                              std::memset(ram(kSlots - 0x100), 0, 0x300);
                              std::memset(ram(kKeyRecords), 0, 0x100);
                              wr16(kKeyRecords + 48 * kKey + 4, static_cast<u16>(k.flag));
                              wr32(kKeyRecords + 48 * kKey + 0x14, 0x40200000u);  // 2.5
                              u12_unit::set_registers(c, {{a0, kKey}, {a1, kSlot}, {a2, kBankAt}, {a3, kGsBase}});
                            }),
        .memory = {{ram(kBankAt), 0x1000}, {ram(kSlots - 0x100), 0x300}},
        .writes = bank_writes()};
    const harness::Outcome o = harness::checked_run(kRegister, s);
    // The bank's and the groups' tables hold addresses now; zero entries stay 0.
    EXPECT_EQ(rd32(kBankAt + 4), kBankAt + 0x10);
    EXPECT_EQ(rd32(kBankAt + 0x10), kGroup0);
    EXPECT_EQ(rd32(kBankAt + 0x14), 0u);
    EXPECT_EQ(rd32(kBankAt + 0x18), kGroup2);
    EXPECT_EQ(rd32(kGroup0 + 4), kGroup0 + 0x10);
    EXPECT_EQ(rd32(kGroup0 + 0x10), kModels[0]);
    EXPECT_EQ(rd32(kGroup0 + 0x14), 0u);
    EXPECT_EQ(rd32(kGroup0 + 0x18), kModels[1]);
    EXPECT_EQ(rd32(kGroup2 + 0x10), kModels[2]);
    // The slot: its bank and group words, its base.
    const u32 slot = kSlots + 112 * kSlot;
    EXPECT_EQ(rd32(slot), kBankAt);
    EXPECT_EQ(rd32(slot + 4), kGroup0);
    EXPECT_EQ(rd32(slot + 8), 0u);
    EXPECT_EQ(rd32(slot + 12), kGroup2);
    EXPECT_EQ(rd32(slot + 16), 0u);
    EXPECT_EQ(rd32(kSlotBases + 4 * kSlot), kGsBase);
    EXPECT_EQ(rd32(kSlotBases), 0u);
    // Group 0's models with selector 5, group 2's with the key's selector.
    const u32 want_sel[3] = {5, 5, k.selector};
    for (u32 i = 0; i < 3; ++i) {
      const u32 b = layout(kOneBlock, kModels[i]).at[0];
      EXPECT_EQ(rd32(b + 0x40), want_sel[i] == 5 ? 0x20A13940u : 0x5A5A0010u) << "model " << i;
      EXPECT_EQ(rd32(b + 0x78 + 36), 0x15000000u | kMscalf[want_sel[i]]) << "model " << i;
    }
    // Selector 3 fills the float table (through 0x340000) and hands each
    // group of selector 3, the zero one too, its float before preparing it.
    std::vector<harness::StubCall> reworks;
    for (const auto& call : o.calls)
      if (call.target == kGroupRework) reworks.push_back(call);
    ASSERT_EQ(reworks.size(), k.selector == 3 ? 2u : 0u);
    for (const auto& r : reworks) {
      EXPECT_EQ(r.a[0], kGroupFloats);
      EXPECT_EQ(r.f12, 0x40200000u);
    }
    EXPECT_EQ(rd32(kGroupFloats + 26 * 4), k.selector == 3 ? 0x40200000u : 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(harness::own_cycles(kRegister, kRegister, kRegisterWith, s).own, k.own_register);
    EXPECT_EQ(harness::own_cycles(kRegister, kBankPrepare, kRegister, s).own, k.own_bank);
    EXPECT_EQ(harness::own_cycles(kRegister, kGroupPrepare, kBankPrepare, s).own, 68u + 25u + 48u);
  }
}

// A second registration adds the bank's address to its table word again
// and reads the groups through that.
TEST_F(Models, ASecondRegistrationAddsTheAddressAgain) {
  const harness::Setup s{
      .init = from_marked(
          kSp, u12_unit::kGp,
          [](EeContext& c) {
            std::memset(ram(kSmall), 0, 0x200);
            std::memset(ram(2 * kSmall), 0, 0x40);  // where the second pass looks
            wr32(kSmall, 1);
            wr32(kSmall + 4, 0x10);
            wr32(kList, 2);
            std::memset(ram(kSlots), 0xCC, 0x200);
            u12_unit::set_registers(
                c, {{a0, kSmallSlot}, {a1, kSlots + 112 * kSmallSlot}, {a2, kSmall}, {a3, 0x40}, {t0, kList}});
          }),
      .writes = {{kSmall + 4, 4}, {kSlots + 112 * kSmallSlot, 8}, {kSlotBases + 4 * kSmallSlot, 4}}};
  harness::checked_run(kRegisterWith, s);
  EXPECT_EQ(rd32(kSmall + 4), kSmall + 0x10);
  EXPECT_EQ(rd32(kSlots + 112 * kSmallSlot), kSmall);
  EXPECT_EQ(rd32(kSlots + 112 * kSmallSlot + 4), 0u);
  EXPECT_EQ(rd32(kSlotBases + 4 * kSmallSlot), 0x40u);
  const harness::Setup again = harness::chained(s.init, [](EeContext& c) {
    wr32(kSmall + 4, kSmall + 0x10);  // as the first registration left it
    c.gpr[a3].lo = 0x40;
  });
  harness::Setup twice = again;
  twice.writes = s.writes;
  harness::checked_run(kRegisterWith, twice);
  EXPECT_EQ(rd32(kSmall + 4), 2 * kSmall + 0x10);
  EXPECT_EQ(rd32(kSlots + 112 * kSmallSlot + 4), 0u);
  EXPECT_EQ(harness::own_cycles(kRegisterWith, kRegisterWith, kFloatsSet, s).own, 10u);
}

// A run of a routine that takes only a0, every other register marked.
harness::Outcome a0_run(u32 routine, u64 a0_value) {
  return harness::checked_run(routine,
                              {.init = from_marked(kSp, [a0_value](EeContext& c) { c.gpr[a0].lo = a0_value; })});
}

TEST_F(Models, SelectorForFlag) {
  const struct {
    u64 a0;
    u64 v0;
    u64 cycles;
  } cases[] = {{0, 2, 4}, {1, 3, 8}, {2, 2, 8}, {3, 2, 8}, {0xFFFFFFFFFFFFFFFFull, 2, 8}, {0x100000001ull, 2, 8}};
  for (const auto& k : cases) {
    const harness::Outcome o = a0_run(kSelectorFor, k.a0);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0) << std::hex << k.a0;
    EXPECT_EQ(o.cycles, k.cycles) << std::hex << k.a0;
  }
}

TEST_F(Models, SlotRecordsAreOneHundredTwelveBytesApart) {
  const struct {
    u64 k;
    u64 want;
  } cases[] = {{0, kSlots}, {1, kSlots + 112}, {4, 0x1FC4840}, {0xFFFFFFFFFFFFFFFFull, kSlots - 112}};
  for (const auto& k : cases) {
    const harness::Outcome o = a0_run(kSlotRecord, k.k);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want) << k.k;
    EXPECT_EQ(o.ctx.gpr[v1].lo, 112u);
    EXPECT_EQ(o.cycles, 6u);
  }
}

// The presence words pick the slot: both set, the game's byte for the index;
// only the second, slot 1; only the first, slot 0; neither, no slot and 0.
TEST_F(Models, SlotFirstWordFollowsThePresenceWords) {
  // The two answers, the calls they make, the word read and the own charge.
  const struct { u64 first, second; std::vector<u32> calls; u32 want; u64 own; } cases[] = {
      {1, 1, {kPresenceB, kPresenceA}, 0x3333, 26},
      {0, 1, {kPresenceB, kPresenceA, kPresenceB}, 0x2222, 27},
      {1, 0, {kPresenceB, kPresenceB, kPresenceA}, 0x1111, 26},
      {0, 0, {kPresenceB, kPresenceB, kPresenceA}, 0, 22},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "first " << k.first << " second " << k.second);
    harness::script(kPresenceA, {.v0 = k.first});
    harness::script(kPresenceB, {.v0 = k.second});
    const harness::Setup s{.init = from_marked(kSp, u12_unit::kGp, [](EeContext& c) {
                             for (u32 slot = 0; slot < 3; ++slot) wr32(kSlots + 112 * slot, 0x1111u * (slot + 1));
                             wr32(kSlotBytes, 0x00020000u);  // index 2 gives slot 2
                             c.gpr[a0].lo = 2;
                           })};
    const harness::Outcome o = harness::checked_run(kSlotFirstWord, s);
    EXPECT_EQ(u12_unit::targets(o.calls), k.calls);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    EXPECT_EQ(harness::own_cycles(kSlotFirstWord, kSlotFirstWord, kPresence, s).own, k.own);
  }
}

// Both words set: the game's byte is read signed, so 0xFF names the slot
// record below the first and 0x80 the one 128 below.
TEST_F(Models, SlotFirstWordReadsTheIndexByteSigned) {
  harness::script(kPresenceA, {.v0 = 1});
  harness::script(kPresenceB, {.v0 = 1});
  for (const u32 byte : {0xFFu, 0x80u}) {
    SCOPED_TRACE(byte);
    const i32 slot = static_cast<i8>(byte);
    const u32 at = kSlots + static_cast<u32>(112 * slot);
    const harness::Setup s{.init = from_marked(kSp, u12_unit::kGp, [byte, at](EeContext& c) {
                             for (u32 slot = 0; slot < 3; ++slot) wr32(kSlots + 112 * slot, 0x1111u * (slot + 1));
                             wr32(kSlotBytes, 0x01000300u | (byte << 16));
                             wr32(at, 0x5A5A0000u | byte);
                             c.gpr[a0].lo = 2;
                           })};
    const harness::Outcome o = harness::checked_run(kSlotFirstWord, s);
    EXPECT_EQ(u12_unit::targets(o.calls), (std::vector<u32>{kPresenceB, kPresenceA}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x5A5A0000u | byte);
    EXPECT_EQ(harness::own_cycles(kSlotFirstWord, kSlotFirstWord, kPresence, s).own, 26u);
  }
}

TEST_F(Models, PresenceTestAsksTheWordItsArgumentNames) {
  const struct {
    u64 a0;
    u64 answer;
    std::vector<u32> calls;
    u64 v0, v1;
    u64 cycles;
  } cases[] = {
      {0, 5, {kPresenceA}, 1, 5, 13}, {0, 0, {kPresenceA}, 0, 0, 13}, {1, 0x80000000u, {kPresenceB}, 1, 0x80000000u, 16},
      {1, 0, {kPresenceB}, 0, 0, 16}, {2, 5, {}, 0, 1, 9},
      // Negative answers (sign-extended) are set words too: the test is unsigned.
      {0, 0xFFFFFFFF80000000ull, {kPresenceA}, 1, 0xFFFFFFFF80000000ull, 13},
      {1, 0xFFFFFFFFFFFFFFFFull, {kPresenceB}, 1, 0xFFFFFFFFFFFFFFFFull, 16},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "a0 " << k.a0 << " answer " << k.answer);
    harness::script(kPresenceA, {.v0 = k.answer});
    harness::script(kPresenceB, {.v0 = k.answer});
    const harness::Outcome o = a0_run(kPresence, k.a0);
    EXPECT_EQ(u12_unit::targets(o.calls), k.calls);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.ctx.gpr[v1].lo, k.v1);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Models, BankFloatsAreCopiedAsTheyAre) {
  const u32 words[4] = {0x7FC00001u, 0x00000003u, 0x80000000u, 0x3F800000u};
  const struct {
    u64 count;
    u32 copied;
    u64 cycles;
  } cases[] = {{0, 0, 6}, {0xFFFFFFFFFFFFFFFFull, 0, 6}, {1, 1, 15}, {3, 3, 33}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "count " << k.count);
    const harness::Outcome o =
        harness::checked_run(kFloatsSet, {.init = from_marked(kSp,
                                                              [&words, &k](EeContext& c) {
                                                                std::memcpy(ram(kChains), words, sizeof words);
                                                                std::memset(ram(kGroupFloats), 0xAB, 16);
                                                                c.gpr[a0].lo = kChains;
                                                                c.gpr[a1].lo = k.count;
                                                              }),
                                          .writes = {{kGroupFloats, 12}}});
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rd32(kGroupFloats + 4 * i), i < k.copied ? words[i] : 0xABABABABu) << i;
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- the entry sweep -------------------------------------------------------------------------

// Registers and frame for an entry inside a routine: the roles its code
// gives them there, so that every walk ends and every store lands in the
// model's blocks, the chains, the light area or the frame.
void sweep_registers(EeContext& c, const Layout& l, const std::vector<Block>& one) {
  const u32 at = harness::sweep_address();
  from_marked(kSp, u12_unit::kGp)(c);
  place_table();
  place_model(one);
  place_light_data();
  place_chains({{{2, true, {3}}}});
  place_image_chain();
  for (u32 off = 0; off < 0x140; off += 16) wr64(kSp + off, 0x1000);  // ra's slots among them
  u12_unit::set_registers(c, {{a1, kB}, {s7, kB}});
  if (at < 0x356A20) {  // the chain walk
    wr32(kSp + 16, 1);  // the count and the list 0x343CA8 left
    wr32(kSp + 20, kBank + 0x40);
    u12_unit::set_registers(c, {{a0, at == kRelocate ? kBank : kBank + 0x40}, {a2, kChains},
                                {a3, kChains + 48}, {v1, 1}, {t0, 0}, {t3, 0}, {t4, kBank + 0x4C}, {t8, 1},
                                {t9, 0}, {s1, 2}});
  } else if (at < 0x356B88) {  // the preparation's head and its pairs
    std::memset(ram(kSp), 0, 0x60);
    wr32(kSp + 96, kBase);
    u12_unit::set_registers(c, {{a0, kModel}, {a2, 6}, {s0, kModel}, {s2, 6}, {t0, 0}, {t1, 0}, {t2, kModel},
                                {t6, kSp}});
  } else if (at < kUploadInto) {  // the walk, selector 6, one block left
    std::memset(ram(kSp), 0, 0x60);
    wr32(kSp + 96, kBase);
    const bool after_rework = at == 0x356CE8;
    u12_unit::set_registers(c, {{s0, after_rework ? l.at[0] + 0x78 + 12 : at == 0x356D3C ? l.end : l.at[0]},
                                {s1, 1}, {s2, at == 0x356D3C ? 0 : 6}, {s3, 1}, {s4, 0}, {s5, kSp + 48},
                                {s6, 0}, {v1, kBase}, {t3, 0}, {t5, 0}});
  } else if (at < kTagged) {  // the uploads
    u12_unit::set_registers(c, {{a0, kChain}, {a1, 0x80}, {a2, kBuffer}, {s0, kChain}, {s1, 0x80},
                                {s2, kBuffer}});
  } else if (at < kSlotRecord) {  // the tagged entry: selector 0 over the model
    u12_unit::set_registers(c, {{a0, 2}, {a1, kModel}, {a2, kB}});
  } else {  // the banks: the fixture bank, slot 1, selectors 6 from the list
    place_bank();
    for (u32 g = 0; g < 3; ++g) wr32(kList + 4 * g, 6);
    wr32(kKeyRecords + 48 * kKey + 4, 0);
    const u32 slot = kSlots + 112 * kSlot;
    u12_unit::set_registers(c, {{a0, at == kRegister ? kKey : at == kBankPrepare ? slot : kSlot},
                                {a1, at == kRegister ? kSlot : at == kBankPrepare ? kBankAt : slot},
                                {a2, at == kRegister || at == kRegisterWith ? kBankAt : kGsBase},
                                {a3, at == kBankPrepare ? kList : kGsBase}, {t0, at == kGroupPrepare ? 6 : kList}});
    if (at == kGroupPrepare) u12_unit::set_registers(c, {{a0, slot}, {a1, 2}, {a2, kGroup2}});
    if (at >= kFloatsSet)
      u12_unit::set_registers(c, {{a0, kList}, {a1, 3}, {a2, 0}, {a3, kGroupFloats & ~0xFFFFu}, {t0, kList}});
    // Inside the walks: a slot record in v0, the group's table, one model or group to go.
    u12_unit::set_registers(c, {{v0, slot}, {v1, 1}, {s0, 0}, {s1, kGroup2}, {s2, 0}, {s3, kGroup2 + 0x10},
                                {s4, at < kBankPrepare ? 6 : slot}, {s5, at < kBankPrepare ? kGsBase : 3},
                                {s6, kBankAt + 0x10}, {s7, kList}, {fp, kGsBase}, {t0, 3}});
    if (at == 0x356FD0 || at == 0x356FF0) c.gpr[s2].lo = 1;
    if (at >= kBankPrepare && at < kRegister) c.gpr[s3].lo = kBankAt;
    if (at == 0x3570CC || at == 0x3570E8) {  // group 0's entry made absolute
      wr32(kBankAt + 0x10, kGroup0);
      c.gpr[s1].lo = kBankAt + 0x10;
    }
    if (at >= kRegister && at < kRegisterWith) u12_unit::set_registers(c, {{s0, kKey}, {s1, kSlot}, {s2, kGsBase},
                                                                        {s3, 4 * kSlot}, {s4, kBankAt}});
  }
}

TEST_F(Models, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kRelocate, 0x356A20}, {kLastLights, kBanksEnd}});
  EXPECT_EQ(mine.size() - 1, 5u + 19u + 29u);
  harness::script(kPresenceA, {.v0 = 1});
  harness::script(kPresenceB, {.v0 = 1});
  const std::vector<Block> one = {{1, true, 0}};
  const Layout l = layout(one);
  harness::Setup s{.init = [&l, &one](EeContext& c) { sweep_registers(c, l, one); },
                   .max_dispatches = 2000,
                   .writes = block_writes(one) + light_writes() + bank_writes() +
                             Spans{{kChains, 0x100}, {kChain + 0x10, 8}, {kFactorIndexByte, 1}},
                   .frame = 0x140};
  s.memory = {{ram(kModel), 0x1000}};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
