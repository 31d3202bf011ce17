// The flat-colour primitives of unit 0x3E0000: every word of each packet at
// the buffer the get routine hands out (unit 0x398000 a scripted recording
// stub), the close at the packet's end with its answer as the result, the
// no-buffer path that writes nothing, the charges of both paths, and the
// sign of the X and Z words where the words are widened signed or not.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/generated/common/packet_words.h"
#include "tests/generated/common/services_test.h"

namespace {

using namespace services_test;
using namespace packet_words;

constexpr u32 kPointLine = 0x3E1438, kRect = 0x3E1580, kStrip = 0x3E1700, kCornerLine = 0x3E1888,
              kTriangle = 0x3E19E0, kEnd = 0x3E1B40;
constexpr u32 kVerts = 0x230000;  // vertex records
constexpr u64 kBit32 = 0x100000000ull;

class Flat : public Fixture<0x3E0000, 0x398000> {};

struct Regs {
  u64 a0 = 0, a1 = 0, a2 = 0, a3 = 0, t0 = 0, t1 = 0, t2 = 0;
};

// Vertex records of 16 bytes at kVerts: X, Y, Z and a fourth word each, all
// distinct so that a wrong offset shows.
using Vertex = std::array<u32, 4>;

harness::Setup setup(const Regs& k, const std::vector<Vertex>& verts, u32 buffer) {
  return {.init = from_marked(kSp, kGp, [k, verts, buffer](EeContext& c) {
            prepare(buffer);
            for (u32 i = 0; i < verts.size(); ++i)
              for (u32 w = 0; w < 4; ++w) wr32(kVerts + 16 * i + 4 * w, verts[i][w]);
            c.gpr[a0].lo = k.a0;
            c.gpr[a1].lo = k.a1;
            c.gpr[a2].lo = k.a2;
            c.gpr[a3].lo = k.a3;
            c.gpr[t0].lo = k.t0;
            c.gpr[t1].lo = k.t1;
            c.gpr[t2].lo = k.t2;
          }),
          .memory = {{ram(kBuffer), kArea}},
          .writes = {{kBuffer, kArea}}};
}

u64 lo32(u64 v) { return v & 0xFFFFFFFF; }
// Y << 32 | X, X widened signed from its word.
u64 xy_signed(u32 x, u32 y) { return sx(x) | static_cast<u64>(y) << 32; }
// y << 32 | the low 32 bits of the register x.
u64 xy_low(u64 x, u64 y) { return lo32(x) | y << 32; }

struct Member {
  const char* what;
  u32 start;
  Regs regs;
  std::vector<Vertex> verts;
  std::vector<u64> words;  // the whole packet
  u32 full, early;         // charges with and without a buffer
};

std::vector<u64> head(u64 tag, u64 regs, u64 test, u64 alpha, u32 colour) {
  std::vector<u64> w = {tag, regs, test, 0x48, alpha, 0x43};
  for (u64 x : rgbaq(colour)) w.push_back(x);
  return w;
}

std::vector<u64> operator+(std::vector<u64> a, const std::vector<u64>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<Member> members() {
  const u32 colour = 0x8142C3F4;  // every byte distinct, R and A with the top bit
  std::vector<Member> m;
  // Points at kVerts and kVerts + 0x10: the first with negative X and Z.
  {
    const std::vector<Vertex> v = {{0xFFFFF000, 0x12345678, 0x80000010, 0x0BADF00D},
                                   {0x00006C00, 0x00007200, 0x00FFFFF0, 0x0DEFACED}};
    m.push_back({"point line", kPointLine, {.a0 = kVerts, .a1 = kVerts + 0x10, .a2 = sx(colour)}, v,
                 head(0x5160C00000008001, 0x441EE, 0x7000D, 0x44, colour) +
                     std::vector<u64>{0xFFFFFFFFFFFFF000ull, 0xFFFFFFFF80000010ull, 0x0000720000006C00ull,
                                      kBit32 | 0x00FFFFF0},
                 77, 17});
  }
  // The rectangle: negative x1 and z touch only the low word; t2 with bit
  // 31 set goes whole into ALPHA_2, FIX 0xFF.
  {
    const Regs r{.a0 = sx(0xFFFFFF00), .a1 = 0x7220, .a2 = 0x6E40, .a3 = sx(0x8000ABCD), .t0 = sx(0x80001230),
                 .t1 = sx(colour), .t2 = sx(0x80000044)};
    const u64 z = kBit32 | 0x80001230;
    m.push_back({"rectangle", kRect, r, {},
                 head(0x5123400000008001, 0x441EE, 0x31001, 0xFFFFFFFF80000044ull, colour) +
                     std::vector<u64>{0x00007220FFFFFF00ull, z, 0x8000ABCD00006E40ull, z},
                 87, 29});
    EXPECT_EQ(xy_low(r.a0, r.a1), 0x00007220FFFFFF00ull);
  }
  // The strip: only the low word of a2 reaches ALPHA_2; negative X sets the high word.
  {
    const std::vector<Vertex> v = {{0xFFFFFFF0, 0x00000010, 0x11111111, 0x22222222},
                                   {0x00007000, 0x00007100, 0x33333333, 0x44444444},
                                   {0x80000000, 0x7FFFFFFF, 0x55555555, 0x66666666},
                                   {0x00000001, 0xFFFFFFFF, 0x77777777, 0x88888888}};
    std::vector<u64> tail;
    for (const Vertex& x : v) {
      tail.push_back(xy_signed(x[0], x[1]));
      tail.push_back(0x00000001000FFFF0ull);
    }
    m.push_back({"strip", kStrip, {.a0 = kVerts, .a1 = sx(colour), .a2 = sx(0x80000044)}, v,
                 head(0x7122400000008001, 0x44441EE, 0x31001, 0x80000044, colour) + tail, 93, 17});
    EXPECT_EQ(tail[0], 0xFFFFFFFFFFFFFFF0ull);
    EXPECT_EQ(tail[4], 0xFFFFFFFF80000000ull);
  }
  // The corner line: negative x1 only in the low word.
  {
    const Regs r{.a0 = sx(0xFFFF8000), .a1 = 0x7300, .a2 = 0x6F00, .a3 = 0x7480, .t0 = sx(colour)};
    m.push_back({"corner line", kCornerLine, r, {},
                 head(0x5120C00000008001, 0x441EE, 0x71001, 0x44, colour) +
                     std::vector<u64>{0x00007300FFFF8000ull, 0xFFFF0, xy_low(r.a2, r.a3), 0xFFFF0},
                 79, 23});
  }
  // The triangle: X and Z widened signed.
  {
    const std::vector<Vertex> v = {{0xFFFFFF00, 0x00007000, 0xFFFFFFFF, 0x99999999},
                                   {0x00006C10, 0x00007210, 0x00000010, 0xAAAAAAAA},
                                   {0x00006C20, 0x80007220, 0x7FFFFFF0, 0xBBBBBBBB}};
    std::vector<u64> tail;
    for (const Vertex& x : v) {
      tail.push_back(xy_signed(x[0], x[1]));
      tail.push_back(kBit32 | sx(x[2]));
    }
    m.push_back({"triangle", kTriangle, {.a0 = kVerts, .a1 = sx(colour)}, v,
                 head(0x6121C00000008001, 0x4441EE, 0x31001, 0x44, colour) + tail, 84, 14});
    EXPECT_EQ(tail[1], 0xFFFFFFFFFFFFFFFFull);
  }
  return m;
}

u32 next_start(u32 start) {
  for (u32 s : {kPointLine, kRect, kStrip, kCornerLine, kTriangle, kEnd})
    if (s > start) return s;
  return kEnd;
}

TEST_F(Flat, EachPacketWordForWordThenTheClose) {
  for (const Member& k : members()) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(k.start, setup(k.regs, k.verts, kBuffer));
    expect_packet(o, k.words);
    expect_closed(o, 8 * static_cast<u32>(k.words.size()));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, sp, gp, ra}));
    EXPECT_EQ(harness::own_cycles(k.start, k.start, next_start(k.start), setup(k.regs, k.verts, kBuffer)).own,
              k.full);
  }
}

TEST_F(Flat, NoBufferWritesNothingAndReturnsZero) {
  for (const Member& k : members()) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(k.start, setup(k.regs, k.verts, 0));
    expect_nothing_written(o);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, sp, gp, ra}));
    EXPECT_EQ(o.ctx.gpr[a0].lo, k.regs.a0) << "the arguments as received";
    EXPECT_EQ(o.ctx.gpr[t2].lo, k.regs.t2);
    EXPECT_EQ(harness::own_cycles(k.start, k.start, next_start(k.start), setup(k.regs, k.verts, 0)).own, k.early);
  }
}

// The arguments reach the saved registers unchanged: the get routine is
// called with the caller's a0-a2 as received, and each saved register is
// back as it was on both paths.
TEST_F(Flat, SavedRegistersComeBackOnBothPaths) {
  for (const Member& k : members())
    for (u32 buffer : {kBuffer, 0u}) {
      SCOPED_TRACE(testing::Message() << k.what << " buffer " << buffer);
      const harness::Outcome o = harness::checked_run(k.start, setup(k.regs, k.verts, buffer));
      for (u32 r = s0; r <= s7; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r)) << "s" << r - s0;
      EXPECT_EQ(o.calls[0].a[0], k.regs.a0);
      EXPECT_EQ(o.calls[0].a[1], k.regs.a1);
    }
}

}  // namespace
