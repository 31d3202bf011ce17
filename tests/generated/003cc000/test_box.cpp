// The shaded box (with the harness probes): from entry 279 of unit 0x3CC000
// on into unit 0x3D0000, three Gouraud strips by 0x3CE770. The display lists
// (unit 0x398000) hand every packet its own slot; each strip the box draws
// is compared with the colour strip run on its own with the vertices and
// colours a host model of the box gives.
#include <array>

#include "tests/generated/003cc000/slot_test.h"

RPC_STUB_SCRIPTED_UNIT(00398000)

namespace {

using namespace slot_test;

constexpr u32 kBox = 0x3CFE38, kColourStrip = 0x3CE770, kBytes = 0x300000;
constexpr u32 kStripWords = 11;  // the colour strip's packet

struct Vertex {
  i32 x, y;
  u64 colour;
};
using Strip = std::array<Vertex, 4>;

struct Box {
  i32 r, t, w, h;
  std::array<u8, 6> bytes;
};

u64 rgba(const u8* c, u32 num, u32 alpha) {
  return (c[0] * num >> 7) | (c[1] * num >> 7) << 8 | (c[2] * num >> 7) << 16 | u64{alpha} << 24;
}
i32 quarter(i32 v) { return v / 4; }  // C++ division truncates toward zero, as the box's shifts do

// The three strips of a box: top, front, left.
std::array<Strip, 3> model(const Box& b) {
  const i32 l = static_cast<i32>(static_cast<u32>(b.r) - static_cast<u32>(b.w));
  const i32 d = quarter(b.h), e = static_cast<i32>(static_cast<u32>(3) * static_cast<u32>(b.h)) / 4;
  const u8* A = b.bytes.data();
  const u8* B = b.bytes.data() + 3;
  const u64 a3 = rgba(A, 96, 0x60), b3 = rgba(B, 96, 0x60), a7 = rgba(A, 112, 0x80), b7 = rgba(B, 112, 0x80);
  const u64 a1 = rgba(A, 128, 0x80);
  const i32 td = b.t + d, th = b.t + b.h;
  return {{{{{l, b.t, a3}, {b.r, b.t, b3}, {l + d, td, a3}, {b.r + d, td, b3}}},
           {{{l + d, td, a7}, {b.r + d, td, b7}, {l + d, th, a7}, {b.r + d, th, b7}}},
           {{{l, b.t, a1}, {l + d, td, a1}, {l, b.t + e, a1}, {l + d, th, a1}}}}};
}

class BoxTest : public Slotted {
 protected:
  void SetUp() override {
    Slotted::SetUp();
    wr32(kDepth, 0x12340);
  }
  // The packet 0x3CE770 writes for strip s on its own, and the depth of its open call.
  std::pair<std::vector<u64>, u32> alone(const Strip& s) {
    const harness::Outcome o = go(kColourStrip, [&s](EeContext& c) {
      c.gpr[a0].lo = sx(static_cast<u32>(s[0].x)), c.gpr[a1].lo = sx(static_cast<u32>(s[0].y));
      c.gpr[a2].lo = s[0].colour;
      c.gpr[a3].lo = sx(static_cast<u32>(s[1].x)), c.gpr[t0].lo = sx(static_cast<u32>(s[1].y));
      c.gpr[t1].lo = s[1].colour;
      c.gpr[t2].lo = sx(static_cast<u32>(s[2].x)), c.gpr[t3].lo = sx(static_cast<u32>(s[2].y));
      wr64(kSp, s[2].colour);
      wr64(kSp + 8, 0xDEAD000000000000ull | static_cast<u32>(s[3].x));
      wr64(kSp + 16, 0xDEAD000000000000ull | static_cast<u32>(s[3].y));
      wr64(kSp + 24, s[3].colour);
    });
    return {words(slot(0), kStripWords), o.calls.at(0).depth};
  }
  harness::Outcome box(const Box& b) {
    return go(kBox, [&b](EeContext& c) {
      std::memcpy(ram(kBytes), b.bytes.data(), 6);
      wr16(kBytes + 6, 0xFFFF);  // past the colours
      c.gpr[a0].lo = sx(static_cast<u32>(b.r));
      c.gpr[a1].lo = sx(static_cast<u32>(b.t));
      c.gpr[a2].lo = sx(static_cast<u32>(b.w));
      c.gpr[a3].lo = sx(static_cast<u32>(b.h));
      c.gpr[t0].lo = kBytes;
    });
  }
  void expect_box(const Box& b) {
    const harness::Outcome o = box(b);
    std::array<std::vector<u64>, 3> drawn;
    for (u32 n = 0; n < 3; ++n) drawn[n] = words(slot(n), kStripWords);
    EXPECT_EQ(rd64(slot(3)), kUnwritten) << "three strips";
    ASSERT_EQ(o.calls.size(), 6u);
    const std::array<Strip, 3> want = model(b);
    for (u32 n = 0; n < 3; ++n) {
      SCOPED_TRACE(testing::Message() << "strip " << n);
      const auto [packet, depth] = alone(want[n]);
      EXPECT_EQ(drawn[n], packet);
      // Entered at the harness's depth, the box calls the strip one deeper from unit 0x3D0000's part.
      EXPECT_EQ(o.calls[2 * n].depth, depth + 1) << "the run went on into unit 0x3D0000 at the same depth";
    }
  }
};

TEST_F(BoxTest, TheStatedBox) {
  const Box b{1000, 2000, 300, 400, {0x10, 0x20, 0x30, 0x40, 0x50, 0x60}};
  const std::array<Strip, 3> m = model(b);
  const Strip top{{{700, 2000, 0x6024180C}, {1000, 2000, 0x60483C30}, {800, 2100, 0x6024180C}, {1100, 2100, 0x60483C30}}};
  const Strip front{{{800, 2100, 0x802A1C0E}, {1100, 2100, 0x80544638}, {800, 2400, 0x802A1C0E}, {1100, 2400, 0x80544638}}};
  const Strip left{{{700, 2000, 0x80302010}, {800, 2100, 0x80302010}, {700, 2300, 0x80302010}, {800, 2400, 0x80302010}}};
  const Strip* stated[] = {&top, &front, &left};
  for (u32 n = 0; n < 3; ++n)
    for (u32 v = 0; v < 4; ++v) {
      EXPECT_EQ(m[n][v].x, (*stated[n])[v].x) << n << " " << v;
      EXPECT_EQ(m[n][v].y, (*stated[n])[v].y) << n << " " << v;
      EXPECT_EQ(m[n][v].colour, (*stated[n])[v].colour) << n << " " << v;
    }
  expect_box(b);
  EXPECT_EQ(rd32(kDepth), 0x12340u) << "the depth word not touched";
}

TEST_F(BoxTest, HeightsAndColourBytes) {
  const Box cases[] = {
      {1000, 2000, 300, 401, {0x10, 0x20, 0x30, 0x40, 0x50, 0x60}},  // d 100, e 300
      {1000, 2000, 300, -401, {0x10, 0x20, 0x30, 0x40, 0x50, 0x60}},  // d -100, e -300
      {50, 60, 70, 0, {0xFF, 0x01, 0x80, 0x01, 0xFF, 0x00}},          // 0xFF to 0xBF and 0xDF, 0x01 to 0
      {50, 60, 70, 1, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {50, 60, 70, 2, {0x7F, 0x80, 0x81, 0xFE, 0x02, 0x03}},
      {50, 60, 70, 3, {0, 0, 0, 0, 0, 0}},
      {-20, -30, -40, -3, {1, 2, 3, 4, 5, 6}},                       // L right of R
  };
  for (const Box& b : cases) {
    SCOPED_TRACE(testing::Message() << "H " << b.h);
    SetUp();
    expect_box(b);
  }
  const Box a{0, 0, 0, 401, {}}, n{0, 0, 0, -401, {}};
  EXPECT_EQ(model(a)[0][2].y, 100);
  EXPECT_EQ(model(a)[2][2].y, 300);
  EXPECT_EQ(model(n)[0][2].y, -100);
  EXPECT_EQ(model(n)[2][2].y, -300);
  const Box bytes{0, 0, 0, 0, {0xFF, 0x01, 0, 0, 0, 0}};
  EXPECT_EQ(model(bytes)[0][0].colour, 0x600000BFull);
  EXPECT_EQ(model(bytes)[1][0].colour, 0x800000DFull);
}

}  // namespace
