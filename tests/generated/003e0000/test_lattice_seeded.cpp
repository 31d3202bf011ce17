// The hexagon lattice backdrop of unit 0x3E0000 over the game's random
// generator of unit 0x40C000 (its state record a fixture): the words follow
// the generator's rule from the seed n / 384, and a second call with the same
// counters draws the same lattice whatever the generator held before it.
// The test stands in for unit 0x398000's packet buffer; the scissor of unit
// 0x3D8000 is a recording stub.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "generated/units/00398000/e_00398000.h"
#include "tests/generated/003e0000/lattice_model.h"
#include "tests/generated/common/packet_buffer.h"
#include "tests/generated/common/services_test.h"
#include "tests/generated/common/stub_calls.h"

PACKET_BUFFER_UNIT()

namespace {

using namespace services_test;

constexpr u32 kLattice = 0x3E2A08;
constexpr u32 kRandomPointer = 0x4F5A8C, kRandomRecord = 0x250000;  // the generator's record (fixture)
constexpr u32 kA = 0x1FC4A42, kB = 0x1FC4A76;
constexpr u32 kBuf = 0x240000, kBufBytes = 0x9000;

// The generator's words from a seed: seed = seed x 0x41C64E6D + 0x3039,
// the word its low 31 bits.
std::vector<u32> generator_words(u32 seed, u32 count) {
  std::vector<u32> w;
  for (u32 i = 0; i < count; ++i) {
    seed = seed * 0x41C64E6Du + 0x3039u;
    w.push_back(seed & 0x7FFFFFFF);
  }
  return w;
}

harness::Setup setup(u16 a, u16 b, u32 state_before) {
  return {.init = from_marked(kSp, kGp,
                              [=](EeContext& c) {
                                wr32(kRandomPointer, kRandomRecord);
                                wr32(kRandomRecord + 0x58, state_before);
                                packet_buffer::start(kBuf);
                                std::memset(ram(kBuf), 0xEE, kBufBytes);
                                wr16(kA, a);
                                wr16(kB, b);
                                c.gpr[a0].lo = 420;
                                c.gpr[a1].lo = 88;
                                c.gpr[a2].lo = 122;
                                c.gpr[a3].lo = 340;
                              }),
          .memory = {{ram(kBuf), kBufBytes}, {ram(kRandomRecord + 0x58), 4}},
          .writes = {{kBuf, kBufBytes}, {kRandomRecord + 0x58, 4}}};
}

class LatticeSeeded : public Fixture<0x3E0000, 0x398000, 0x40C000, 0x3D8000> {};

TEST_F(LatticeSeeded, WordsFromTheSeedAndTheSameLatticeAgain) {
  struct Case {
    u16 a, b;
  };
  for (const Case& k : {Case{0x07E0, 0x0FC0}, Case{0x07E0, 50}, Case{0x0560, 0xFFCB}, Case{0x07E0, 1000}}) {
    SCOPED_TRACE(testing::Message() << "B " << k.b);
    const i32 seed = static_cast<i16>(k.b) / 384;
    const lattice_model::Expected want = lattice_model::model(
        {"", 420, 88, 122, 340, k.a, {k.b}, generator_words(static_cast<u32>(seed), 61)});
    ASSERT_FALSE(want.lines.empty());
    std::vector<u8> first;
    for (u32 before : {0x12345678u, 0x9ABCDEF1u}) {
      harness::checked_run(kLattice, setup(k.a, k.b, before));
      std::vector<u8> now(ram(kBuf), ram(kBuf) + kBufBytes);
      if (first.empty()) {
        first = now;
      } else {
        EXPECT_EQ(now, first) << "the same lattice after another generator state";
      }
      for (u32 i = 0; i < want.lines.size(); ++i) {
        const u32 at = kBuf + 0x60 * i;
        EXPECT_EQ(rd32(at + 0x40), static_cast<u32>(want.lines[i].x0)) << i;
        EXPECT_EQ(rd32(at + 0x44), static_cast<u32>(want.lines[i].y0)) << i;
        EXPECT_EQ(rd32(at + 0x50), static_cast<u32>(want.lines[i].x1)) << i;
        EXPECT_EQ(rd32(at + 0x54), static_cast<u32>(want.lines[i].y1)) << i;
      }
      EXPECT_EQ(ram(kBuf)[0x60 * want.lines.size()], 0xEE);
      // The generator stepped once per word from the seed.
      const std::vector<u32> w = generator_words(static_cast<u32>(seed), want.randoms);
      u32 s = static_cast<u32>(seed);
      for (u32 i = 0; i < want.randoms; ++i) s = s * 0x41C64E6Du + 0x3039u;
      EXPECT_EQ(rd32(kRandomRecord + 0x58), s);
      EXPECT_EQ(w.back(), s & 0x7FFFFFFF);
    }
  }
}

// The vertical edges hang on A and the words alone: counters B of the same n / 384
// (400 and 500, both with n / 48 even) draw the same ones, 768 (seed 2)
// others.
TEST_F(LatticeSeeded, SameSeedForNOfTheSameQuotient) {
  auto vertical_edges = [](u16 b) {
    harness::checked_run(kLattice, setup(0x0020, b, 0x55555555u));  // edges on odd words
    std::vector<u64> edges;
    const u32 left = (420 - 14 + 0x6C0) * 16;
    for (u32 at = kBuf; at < kBuf + kBufBytes && rd64(at) != 0xEEEEEEEEEEEEEEEEull; at += 0x60) {
      const u32 x0 = rd32(at + 0x40), x1 = rd32(at + 0x50);
      if (x0 == x1 && (x0 - left) % 0x100 == 0) edges.push_back(rd64(at + 0x40));
    }
    return edges;
  };
  const std::vector<u64> a = vertical_edges(400), b = vertical_edges(500), c = vertical_edges(768);
  ASSERT_GT(a.size(), 10u);
  ASSERT_LT(a.size(), 50u);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

}  // namespace
