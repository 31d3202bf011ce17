// The rotated cell quad 0x3DFF30, its head in unit 0x3DC000 and its rest in
// unit 0x3E0000 (both real), with the packet buffer's get and close (unit
// 0x398000) and the sine and cosine (unit 0x404000) scripted recording
// stubs: every word of the packet against the stated corner arithmetic on
// the console's single operations, the exact corners at angle 0, the
// unsigned conversions of x and y with bit 31 set and their charges, a
// negative X filling the high half, the no-buffer return.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/common/packet_words.h"
#include "tests/generated/common/services_test.h"

namespace {

using namespace services_test;
using namespace packet_words;

constexpr u32 kQuad = 0x3DFF30, kSine = 0x407728, kCosine = 0x407640;

class Quad : public Fixture<0x3DC000, 0x3E0000, 0x398000, 0x404000> {};

u64 pair(u32 hi, u32 lo) { return static_cast<u64>(hi) << 32 | lo; }
// X is sign-extended before the OR, so a negative X sets all 32 high bits and y is lost: x =
// 0xFFFFFE20 gives 0xFFFFFFFFFFFFFE20 whatever y is.
u64 xy(u32 x, u32 y) { return static_cast<u64>(y) << 32 | static_cast<u64>(static_cast<i64>(static_cast<i32>(x))); }

// x as the description converts it: halved and doubled when bit 31 is set.
u32 unsigned_float(u32 x) {
  if ((x & 0x80000000u) == 0) return fpu_cvt_s(static_cast<i32>(x));
  // A signed conversion would read bit 31 as a minus sign. The dropped low bit is ORed back into
  // the half so that it still counts; 0x80000010 is converted as 0x40000008 and then added to
  // itself.
  const u32 h = fpu_cvt_s(static_cast<i32>((x >> 1) | (x & 1)));
  return fpu_add(h, h);
}

// Raw 32-bit words: a coordinate below zero is kept in two's complement, and xy() restores its
// sign.
struct Corner {
  u32 x, y;
};

// The four corners A, B, C, D.
std::vector<Corner> corners(u32 x, u32 y, u32 size, u32 s, u32 cs) {
  // The shift and division are unsigned: size 80 gives 20480 / 200 = 102, and 0x00800001 shifts to
  // 0x80000100, which must not be divided as a negative number. Flipping the sign bit gives -r.
  const u32 r = fpu_cvt_s(static_cast<i32>((size << 8) / 200u)), m = r ^ 0x80000000u;
  const u32 k480 = 0x43F00000;
  EeContext scratch{};
  std::vector<Corner> out;
  // The u offset changes slowest. packet() lists its texture coordinates in the same order, so the
  // two must change together.
  for (const auto& [u, v] : {std::pair{m, m}, std::pair{m, r}, std::pair{r, m}, std::pair{r, r}}) {
    const u32 dx = fpu_sub(fpu_mul(u, cs), fpu_mul(v, s));
    // Multiplying by 480 and dividing by 480 cancel on paper, but each single-precision step can
    // round, so both stay to match the result bit for bit.
    fpu_div(scratch, 0, fpu_mul(fpu_add(fpu_mul(u, s), fpu_mul(v, cs)), k480), k480);
    const u32 dy = scratch.fpr[0];
    // The offset is added in floating point and only the sum becomes an integer; rounding dx or dy
    // first could move a corner by one.
    out.push_back({static_cast<u32>(fpu_cvt_w(fpu_add(unsigned_float(x), dx))),
                   static_cast<u32>(fpu_cvt_w(fpu_add(unsigned_float(y), dy)))});
  }
  return out;
}

std::vector<u64> packet(u32 index, u32 colour, const std::vector<Corner>& k) {
  // The index counts from 1. Index 0x76 gives i = 0x75: column 5, so cu = 0x500, and row 1, so cv
  // = (15 + 4) << 4 = 0x130. Bits 4 and 5 of i choose no position here; they go into the third
  // packet word.
  const u32 i = index - 1, cu = (i & 15) << 8, cv = ((static_cast<u32>(static_cast<i32>(i) >> 6) * 15) + 4) << 4;
  const std::vector<u64> c = rgbaq(colour);
  std::vector<u64> w = {0xC1AA400000008001ull, 0x0000434343431EEEull, ((i & 0x30) << 2) | 4, 0x1C,
                        0x20D7680621413B40ull, 7, 0x44, 0x43, c[0], c[1]};
  // Both ranges start 8 units inside the cell; u spans 0xF0 and v spans 0xE0.
  const u32 us[4] = {cu + 8, cu + 8, cu + 0xF8, cu + 0xF8}, vs[4] = {cv + 8, cv + 0xE8, cv + 8, cv + 0xE8};
  // Four words a corner after the ten above make 26 words, 0xD0 bytes, which is the end address
  // expect_quad() wants passed to the close.
  for (u32 n = 0; n < 4; ++n) w.insert(w.end(), {pair(vs[n], us[n]), 0, xy(k[n].x, k[n].y), 0x00000001FFFFFFFFull});
  return w;
}

harness::Setup setup(u32 x, u32 y, u32 size, u32 index, u32 colour, u32 angle, u32 s, u32 cs, u32 buffer) {
  // The lambda copies its captures because the returned setup outlives these parameters.
  return {.init = from_marked(kSp, kGp,
                              [=](EeContext& c) {
                                prepare(buffer);
                                // The stubs answer with the given bits whatever the angle, so s
                                // and cs need not belong to it; the angle is only checked as an
                                // argument.
                                harness::script(kSine, {.v0 = 0, .f0 = s, .writes = {}});
                                harness::script(kCosine, {.v0 = 0, .f0 = cs, .writes = {}});
                                c.gpr[a0].lo = sx(x);
                                c.gpr[a1].lo = sx(y);
                                c.gpr[a2].lo = size;
                                c.gpr[a3].lo = index;
                                c.gpr[t0].lo = sx(colour);
                                c.fpr[12] = angle;
                                // Distinct marks, 0x3C000014 to 0x3C000016, let expect_quad() see
                                // that the quad restores these registers.
                                for (u32 f = 20; f <= 22; ++f) c.fpr[f] = 0x3C000000u + f;
                              }),
          .memory = {{ram(kBuffer), kArea}},
          .writes = {{kBuffer, kArea}}};
}

void expect_quad(const harness::Outcome& o, const std::vector<u64>& want, u32 angle, u64 cycles) {
  expect_packet(o, want);
  // This must stop the helper on a mismatch, since the lines below index the recorded calls.
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kGet, kSine, kCosine, kClose}));
  EXPECT_EQ(o.calls[1].f12, angle);
  EXPECT_EQ(o.calls[2].f12, angle);
  EXPECT_EQ(o.calls[3].a[0], kBuffer + 0xD0);
  EXPECT_EQ(o.ctx.gpr[v0].lo, kCloseAnswer);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  for (u32 r = s0; r <= s4; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
  for (u32 f = 20; f <= 22; ++f) EXPECT_EQ(o.ctx.fpr[f], 0x3C000000u + f);
  EXPECT_EQ(o.cycles, cycles);
}

// Angle 0 with a whole r: the corners exactly; size 80 gives r = 102.
TEST_F(Quad, AngleZeroGivesTheCornersExactly) {
  const u32 x = 0x8000, y = 0x7000;
  // Written out by hand rather than taken from corners(), so an error shared by the model and the
  // quad cannot hide here.
  const std::vector<Corner> k = {{x - 102, y - 102}, {x - 102, y + 102}, {x + 102, y - 102}, {x + 102, y + 102}};
  EXPECT_EQ(corners(x, y, 80, 0, bits(1.0f))[3].x, x + 102) << "the model agrees";
  const harness::Outcome o =
      harness::checked_run(kQuad, setup(x, y, 80, 0x76, 0xF0E0D0C0, 0, 0, bits(1.0f), kBuffer));
  expect_quad(o, packet(0x76, 0xF0E0D0C0, k), 0, 267);
  EXPECT_EQ(o.ctx.lo.lo, 102u) << "the size's quotient";
  EXPECT_EQ(o.ctx.hi.lo, 80u * 256 % 200);
}

TEST_F(Quad, RotatedCornersAndUnsignedConversions) {
  // Each of the four corners converts x and y again. With bit 31 set, x costs 3 once and 2 for
  // each of the other three corners, and y costs 2 for all four; both together add 3 + 2 * 7 = 17.
  const struct {
    const char* name;
    u32 x, y, size, index, colour;
    float s, c;
    u64 cycles;
  } cases[] = {
      {"30 degrees", 0x6000, 0x5000, 123, 1, 0x11223344, 0.5f, 0.8660254f, 267},
      {"a negative angle", 0x6000, 0x5000, 200, 0x3F, 0x80808080, -0.70710677f, 0.70710677f, 267},
      {"x with bit 31: 3 then 2 more", 0x80000010, 0x5000, 80, 2, 0x01020304, 0.25f, 0.96824583f, 267 + 3 + 2 * 3},
      {"y with bit 31", 0x6000, 0xC0000001, 80, 2, 0x01020304, 0.25f, 0.96824583f, 267 + 2 * 4},
      {"both", 0xFFFFFFF1, 0x80000000, 1000, 0x41, 0x01020304, 1.0f, 0.0f, 267 + 3 + 2 * 7},
      {"a negative X", 0x20, 0x5000, 400, 3, 0x55667788, 0.0f, 1.0f, 267},
      {"x and y at 0", 0, 0, 80, 2, 0x01020304, 0.25f, 0.96824583f, 267},
      {"a size whose shift sets bit 31: the quotient unsigned", 0x6000, 0x5000, 0x00800001, 5, 0x0A0B0C0D, 0.5f,
       0.8660254f, 267},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const u32 angle = bits(0.5236f);
    const std::vector<Corner> cn = corners(k.x, k.y, k.size, bits(k.s), bits(k.c));
    const harness::Outcome o = harness::checked_run(
        kQuad, setup(k.x, k.y, k.size, k.index, k.colour, angle, bits(k.s), bits(k.c), kBuffer));
    expect_quad(o, packet(k.index, k.colour, cn), angle, k.cycles);
  }
  // Proves that the negative X case really reaches the sign fill: r is 400 * 256 / 200 = 512, so
  // corner A has X = 32 - 512 = -480.
  const std::vector<Corner> neg = corners(0x20, 0x5000, 400, 0, bits(1.0f));
  EXPECT_EQ(xy(neg[0].x, neg[0].y) >> 32, 0xFFFFFFFFu) << "a negative X fills the high half";
}

TEST_F(Quad, NoBufferNoSineNoCosine) {
  // The last argument, 0, is the buffer address the get hands back; saved registers and the stack
  // must still be restored on this early return.
  const harness::Outcome o =
      harness::checked_run(kQuad, setup(0x6000, 0x5000, 80, 1, 0x11223344, 0, 0, bits(1.0f), 0));
  expect_nothing_written(o);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  for (u32 r = s0; r <= s4; ++r) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
  for (u32 f = 20; f <= 22; ++f) EXPECT_EQ(o.ctx.fpr[f], 0x3C000000u + f);
  EXPECT_EQ(o.cycles, 41u);
}

}  // namespace
