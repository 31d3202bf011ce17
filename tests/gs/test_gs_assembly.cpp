/*
 * Feeds register writes to the GS and checks which vertices each vertex write hands on as a
 * primitive. The fixture resets the GS, empties the shared drawn list and installs record as the
 * observer, which appends a copy of each primitive it is given. Tests then compare that list, the
 * primitive count and the vertex queue left in gs::regs. The last two tests read local memory
 * instead, to see what the rasteriser did with the primitive.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "gs/gs.h"
#include "gs/local_memory.h"
#include "gs/regs.h"

namespace {

namespace gs = ps2::gs;

// What the consumers were handed, one entry per kicked primitive.
struct Drawn {
  u32 n;
  std::vector<u32> xs;     // vertex X, oldest first
  std::vector<u32> rgba;
};

std::vector<Drawn> drawn;

// The vertices must be handed over in the queue itself, not in a copy. Their values are saved here
// because later writes shift or overwrite the slots.
void record(const gs::Regs& r, const gs::Vertex* v, u32 n) {
  EXPECT_EQ(v, r.vq);
  Drawn d{n, {}, {}};
  for (u32 i = 0; i < n; ++i) {
    d.xs.push_back(v[i].x);
    d.rgba.push_back(v[i].rgba);
  }
  drawn.push_back(d);
}

class GsAssembly : public ::testing::Test {
 protected:
  void SetUp() override {
    gs::reset();
    drawn.clear();
    gs::set_primitive_observer(record);
  }
  // The observer is a global pointer, so leaving it set would keep filling drawn from whatever
  // test runs next in this process.
  void TearDown() override { gs::set_primitive_observer(nullptr); }
};

std::vector<std::vector<u32>> drawn_xs() {
  std::vector<std::vector<u32>> out;
  for (const Drawn& d : drawn) out.push_back(d.xs);
  return out;
}

struct Write {
  u32 reg;
  u64 value;
};

// A vertex whose X names it; Y and Z stay 0.
Write xyz2(u32 x) { return {gs::kXYZ2, x}; }
// The XYZ3 and XYZF3 forms queue a vertex without drawing. In the F forms the top byte is fog and
// Z has 24 bits, but X stays in the low 16 bits, so a small number sets X alone in all four.
Write xyz3(u32 x) { return {gs::kXYZ3, x}; }
Write xyzf2(u32 x) { return {gs::kXYZF2, x}; }
Write xyzf3(u32 x) { return {gs::kXYZF3, x}; }
Write prim(u64 v) { return {gs::kPRIM, v}; }

struct AssemblyCase {
  const char* name;
  std::vector<Write> writes;
  std::vector<std::vector<u32>> expected;
  // Vertices still queued after the last write: five line vertices draw two lines and leave 1,
  // while strips and fans hold on to 2 for the next triangle.
  i32 count_after;
};

// A strip drops its oldest vertex after each triangle, so 1 to 4 give {1,2,3} and {2,3,4}. A fan
// keeps slot 0 and replaces the other one, giving {1,2,3} and {1,3,4}. An XYZ3 write advances the
// queue in the same way: on a triangle it empties it, so the vertex after it is the first of a new
// one and the count ends at 1.
TEST_F(GsAssembly, KicksHandOnTheRightVerticesAndTheQueueAdvancesPerType) {
  const AssemblyCase cases[] = {
      {"point", {prim(0), xyz2(1), xyz2(2)}, {{1}, {2}}, 0},
      {"line", {prim(1), xyz2(1), xyz2(2), xyz2(3), xyz2(4), xyz2(5)}, {{1, 2}, {3, 4}}, 1},
      {"line strip of four", {prim(2), xyz2(1), xyz2(2), xyz2(3), xyz2(4)}, {{1, 2}, {2, 3}, {3, 4}}, 1},
      {"triangle", {prim(3), xyz2(1), xyz2(2), xyz2(3), xyz2(4), xyz2(5), xyz2(6)},
       {{1, 2, 3}, {4, 5, 6}}, 0},
      {"strip A-E", {prim(4), xyz2(1), xyz2(2), xyz2(3), xyz2(4), xyz2(5)},
       {{1, 2, 3}, {2, 3, 4}, {3, 4, 5}}, 2},
      {"fan A-E", {prim(5), xyz2(1), xyz2(2), xyz2(3), xyz2(4), xyz2(5)},
       {{1, 2, 3}, {1, 3, 4}, {1, 4, 5}}, 2},
      {"sprite", {prim(6), xyz2(1), xyz2(2), xyz2(3), xyz2(4)}, {{1, 2}, {3, 4}}, 0},
      {"reserved type kicks per vertex", {prim(7), xyz2(1), xyz2(2), xyz2(3)}, {{1}, {2}, {3}}, 0},
      {"XYZ3 third vertex of a strip shifts without drawing",
       {prim(4), xyz2(1), xyz2(2), xyz3(3), xyz2(4)}, {{2, 3, 4}}, 2},
      {"XYZF3 in a fan keeps the centre", {prim(5), xyzf2(1), xyzf2(2), xyzf3(3), xyzf2(4)},
       {{1, 3, 4}}, 2},
      {"XYZ3 on a triangle empties the queue", {prim(3), xyz2(1), xyz2(2), xyz3(3), xyz2(4)}, {}, 1},
      {"XYZ3 on a point draws nothing", {prim(0), xyz3(1), xyz3(2)}, {}, 0},
      {"PRIM resets a half-built triangle",
       {prim(3), xyz2(1), xyz2(2), prim(3), xyz2(3), xyz2(4), xyz2(5)}, {{3, 4, 5}}, 0},
      {"PRIM ends a strip", {prim(4), xyz2(1), xyz2(2), xyz2(3), prim(4), xyz2(4), xyz2(5)},
       {{1, 2, 3}}, 2},
      {"type from bits 0-2 only", {prim(0x7F8 | 4), xyz2(1), xyz2(2), xyz2(3), xyz2(4)},
       {{1, 2, 3}, {2, 3, 4}}, 2},
      {"attribute writes do not disturb the queue",
       {prim(3), xyz2(1), {gs::kRGBAQ, 5}, {gs::kST, 6}, {gs::kUV, 7}, {gs::kFOG, 8}, xyz2(2), xyz2(3)},
       {{1, 2, 3}}, 0},
  };
  for (const AssemblyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework runs SetUp once per test, not per case. Without this call the drawn list and
    // the primitive count would carry over from the case before.
    SetUp();
    for (const Write& w : c.writes) gs::write_reg(w.reg, w.value);
    EXPECT_EQ(drawn_xs(), c.expected);
    for (const Drawn& d : drawn) EXPECT_EQ(d.n, d.xs.size());
    // Only primitives handed on are counted, so an XYZ3 that completes a triangle adds nothing.
    EXPECT_EQ(gs::primitive_count(), c.expected.size());
    EXPECT_EQ(gs::regs.vertex_count, c.count_after);
  }
}

TEST_F(GsAssembly, VerticesKeepTheAttributesOfTheirOwnWrite) {
  gs::write_reg(gs::kPRIM, 1);  // line
  // Colour is the low word and Q the high word. Q, S and T are compared below as raw bits, with no
  // float conversion.
  gs::write_reg(gs::kRGBAQ, 0x3F800000'11223344ull);
  gs::write_reg(gs::kST, 0x40000000'3F000000ull);
  // All ones shows the field widths: U and V come back as 0x3FFF, 14 bits each.
  gs::write_reg(gs::kUV, 0xFFFF'FFFF'FFFF'FFFFull);
  // XYZ2 carries no fog, so the first vertex takes 0x77 from here. The XYZF2 below brings its own
  // 0x99, which wins over this register.
  gs::write_reg(gs::kFOG, 0x77ull << 56);
  gs::write_reg(gs::kXYZ2, 0x12345678'0010'0020ull);
  // A vertex made, then the attributes change before the kick.
  gs::write_reg(gs::kRGBAQ, 0x40400000'55667788ull);
  gs::write_reg(gs::kST, 0);
  gs::write_reg(gs::kUV, 0xFFFF'0000'1234'2345ull);  // bits above V ignored
  gs::write_reg(gs::kXYZF2, 0x99'ABCDEF'0030'0040ull);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].rgba, (std::vector<u32>{0x11223344, 0x55667788}));

  // The queue still holds them as they were taken.
  const gs::Vertex& a = gs::regs.vq[0];
  const gs::Vertex& b = gs::regs.vq[1];
  EXPECT_EQ(a.q, 0x3F800000u);
  EXPECT_EQ(a.s, 0x3F000000u);
  EXPECT_EQ(a.t, 0x40000000u);
  EXPECT_EQ(a.u, 0x3FFFu);
  EXPECT_EQ(a.v, 0x3FFFu);
  EXPECT_EQ(a.f, 0x77);
  EXPECT_EQ(a.x, 0x20u);
  EXPECT_EQ(a.y, 0x10u);
  EXPECT_EQ(a.z, 0x12345678u);
  EXPECT_EQ(b.q, 0x40400000u);
  EXPECT_EQ(b.s, 0u);
  EXPECT_EQ(b.t, 0u);
  EXPECT_EQ(b.u, 0x2345u);
  EXPECT_EQ(b.v, 0x1234u);
  EXPECT_EQ(b.f, 0x99);
  EXPECT_EQ(b.z, 0xABCDEFu);
}

TEST_F(GsAssembly, AnOutOfRangeVertexCountNeverIndexesOutsideTheQueue) {
  // The count is set by hand to values on both sides of the valid range, including the extremes
  // where adding or subtracting one would overflow.
  for (i32 bad : {-7, 3, 4, 1000, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(bad);
    SetUp();
    gs::regs.prim = 4;  // strip
    gs::regs.vertex_count = bad;
    gs::push_vertex(9, 0, 0, 0, true);
    EXPECT_GE(gs::regs.vertex_count, 0);
    EXPECT_LE(gs::regs.vertex_count, 3);
  }
}

// Software mode: the kicked primitive reaches the software rasteriser.
TEST_F(GsAssembly, KickedPointIsDrawnIntoLocalMemory) {
  gs::write_reg(gs::kFRAME_1, 1ull << 16);             // base 0, width 64, PSMCT32
  gs::write_reg(gs::kZBUF_1, 1ull << 32 | 0x100);      // Z writes masked, far away
  // Both ranges run from 0 to 63 inclusive, the upper bounds sitting at bits 16 and 48.
  gs::write_reg(gs::kSCISSOR_1, 63ull << 16 | 63ull << 48);
  gs::write_reg(gs::kPRIM, 0);
  gs::write_reg(gs::kRGBAQ, 0x80112233);
  // Coordinates have four fraction bits, so this is pixel (5, 3). The pixel to its left must stay
  // zero.
  gs::write_reg(gs::kXYZ2, (3u << 4) << 16 | (5u << 4));
  EXPECT_EQ(gs::read_pixel(gs::PSMCT32, 0, 1, 5, 3), 0x80112233u);
  EXPECT_EQ(gs::read_pixel(gs::PSMCT32, 0, 1, 4, 3), 0u);
}

TEST_F(GsAssembly, ReservedTypeCountsButDrawsNothing) {
  gs::write_reg(gs::kFRAME_1, 1ull << 16);
  gs::write_reg(gs::kZBUF_1, 1ull << 32 | 0x100);
  gs::write_reg(gs::kSCISSOR_1, 63ull << 16 | 63ull << 48);
  gs::write_reg(gs::kPRIM, 7);
  gs::write_reg(gs::kRGBAQ, 0x80FFFFFF);
  // Points along the diagonal from (0, 0) to (7, 7), all inside the scissor, so drawing any of
  // them would leave a nonzero pixel.
  for (u32 i = 0; i < 8; ++i) gs::write_reg(gs::kXYZ2, (i << 4) << 16 | (i << 4));
  EXPECT_EQ(gs::primitive_count(), 8u);
  const u8* mem = gs::local_memory();
  // The 64 by 64 target takes 16 KB from address 0, well within the range scanned. The check needs
  // the zeroed memory that SetUp's reset leaves.
  EXPECT_TRUE(std::all_of(mem, mem + 64 * 1024, [](u8 b) { return b == 0; }));
}

}  // namespace
