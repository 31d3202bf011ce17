// Main vertex routine from its kick and XTOP: the plain paths worked out by
// hand on one vertex, the path order, the packet walk and its edges. Both
// keys of the routine run every case.
#include <gtest/gtest.h>

#include "tests/vu/test_vu1_main_fixture.h"

using namespace vu1test;

namespace {

struct Entry {
  const char* name;
  NativeVuFn fn;
};
const Entry kEntries[] = {{"98C7", vu1_program_98C7DF5B6B6D6D3C}, {"9B80", vu1_program_9B80C53573ED4717}};

// ---- one vertex on each plain path -------------------------------------------------

struct PathCase {
  u32 word;       // the packet's path word
  u32 effective;  // the path it takes
};
struct PlainCase {
  Entry entry;
  PathCase path;
};
class MainPlain : public MainFixture, public ::testing::WithParamInterface<PlainCase> {};

TEST_P(MainPlain, WritesTheWholeStateOfItsPath) {
  const PlainCase c = GetParam();
  path(c.path.word);
  run(c.entry.fn);
  auto e = plain_expected(c.path.effective);
  e->regs.vi[10] = static_cast<u16>(c.path.word);
  expect_state(*e);
  expect_calls();
}

std::vector<PlainCase> plain_cases() {
  static constexpr PathCase kPaths[] = {
      {0x10, 0x10},   {0x20, 0x20},   {0x40, 0x40},     {0, 0},           {0x2, 0x2},     {0x1, 0x1},
      {0x100, 0x100}, {0x3, 0x2},     {0x11, 0x1},      {0x30, 0x10},     {0x60, 0x20},   {0x140, 0x40},
      {0x200, 0},     {0x8000, 0},    {0x120, 0x20},    {0xFAB0, 0x10},
  };
  std::vector<PlainCase> out;
  for (const Entry& e : kEntries)
    for (const PathCase& p : kPaths) out.push_back({e, p});
  return out;
}
INSTANTIATE_TEST_SUITE_P(Paths, MainPlain, ::testing::ValuesIn(plain_cases()),
                         [](const ::testing::TestParamInfo<PlainCase>& i) {
                           char b[48];
                           std::snprintf(b, sizeof b, "%s_word_%X", i.param.entry.name, i.param.path.word);
                           return std::string(b);
                         });

// ---- packet walk ----------------------------------------------------------------------

class Main : public MainFixture, public ::testing::WithParamInterface<Entry> {};

// A first packet of count 0 copies its header and ends: nothing else moves
// but the header registers, VI05 and VI07.
TEST_P(Main, CountZeroEndsAfterTheHeader) {
  for (u32 count_word : {0x8000u, 0x0000u, 0x48000u}) {
    SetUp();
    q(kH + 5)[0] = count_word;
    run(GetParam().fn);
    auto e = expected();
    VuRegs& r = e->regs;
    for (u32 k = 0; k < 5; ++k) std::memcpy(e->qw((kO + k) * 16), was(kH + 1 + k), 16);
    std::memcpy(r.vf[20], was(kH + 1), 16);
    std::memcpy(r.vf[25], was(kH + 2), 16);
    std::memcpy(r.vf[26], was(kH + 3), 16);
    std::memcpy(r.vf[19], was(kH + 4), 16);
    std::memcpy(r.vf[24], was(kH + 5), 16);
    std::memcpy(r.vf[18], was(kH + 8), 16);
    std::memcpy(r.vf[14], was(kH + 9), 16);
    r.clip = shifted(kEntryClip, 0, 3);
    r.vi[5] = kH + 6;
    r.vi[6] = kO;
    r.vi[7] = kO;
    r.vi[8] = 0;
    r.vi[9] = static_cast<u16>(count_word);
    r.vi[10] = 0;
    r.tpc = 0x5A0;
    expect_state(*e);
    expect_calls();
  }
}

// Behind the eye: 16.0 on the guard-band z, so this vertex and the next two
// get the kick word 0xFFFF; z < -w alone (VF31.z negative) never kicks.
TEST_P(Main, FlatPathMarksAVertexBehindTheEyeAndTheNextTwo) {
  path(0x100);
  q(kH + 5)[0] = 0x8004;
  m->set_vf(12, 0, 0, F(1), F(1));
  m->set_vf(13, 0, 0, 0, 0);  // w = p.z
  m->regs.vf[31][2] = F(-1.0f / 64);
  const float zs[4] = {-2, 2, 4, 8};
  for (u32 k = 0; k < 4; ++k) vertex(kH + 6 + 4 * k, {1, 2, 3, 4}, {F(2), F(4), 0, F(1)}, {0, 0, 0, 0}, {0, 0, F(zs[k]), 0});
  run(GetParam().fn);
  const u32 want_w[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0};
  for (u32 k = 0; k < 4; ++k) {
    EXPECT_EQ(q(kO + 7 + 3 * k)[2], 0u) << k;
    EXPECT_EQ(q(kO + 7 + 3 * k)[3], want_w[k]) << k;
    EXPECT_EQ(words(q(kO + 6 + 3 * k)), (std::vector<u32>{1, 2, 3, 4})) << k;
  }
  // Vertex 0: VF17.z = 1 · (-1/64) - 1 + 16, above +1.
  EXPECT_EQ(m->regs.vi[1], 0);
  EXPECT_EQ(m->regs.vi[2], 0);
  EXPECT_EQ(m->regs.tpc, 0x930u);
  EXPECT_EQ(m->regs.vf[19][2], 0u);
  EXPECT_EQ(m->regs.vf[17][2], F(-1.0f / 64 - 1));
  // Judgements oldest to newest: z above, then three times z below.
  EXPECT_EQ(m->regs.clip, 0x10u << 18 | 0x20u << 12 | 0x20u << 6 | 0x20u);
  EXPECT_EQ(m->regs.mac, 0xE0u);
}

TEST_P(Main, FlatPathTakesTheSignFromTheTransform) {
  path(0x100);
  m->regs.vf[13][3] = F(-2);  // Q = -0.5
  vertex(kH + 6, {1, 2, 3, 4}, {F(2), F(4), 0, F(1)}, {0, 0, 0, 0}, {0, 0, 0, 0});
  run(GetParam().fn);
  EXPECT_EQ(m->regs.vi[2], 0x10);
  EXPECT_EQ(m->regs.vi[1], 0xFFFF);
  EXPECT_EQ(m->regs.vf[19][2], F(16));
  EXPECT_EQ(words(m->regs.vf[22]), (std::vector<u32>{F(1), F(1), F(1), F(2)}));
  // x, y: -0 · VF31 - 1 = -1, inside; z = -1 + 16.
  EXPECT_EQ(words(m->regs.vf[17]), (std::vector<u32>{F(-1), F(-1), F(15), before->regs.vf[17][3]}));
  EXPECT_EQ(q(kO + 7)[3], 0xFFFFu);
  EXPECT_EQ(m->regs.clip & 0x3Fu, 0x10u);
  // Last flag writer: the guard-band add (x, y negative).
  EXPECT_EQ(m->regs.mac, 0xC0u);
}

// The kick bit comes from VI13 when any of the last three judgements is out.
TEST_P(Main, KickWordTakesVI13OnlyOutsideTheGuardBand) {
  struct KickCase {
    u16 vi13;
    u32 vf31x;  // 2.0 puts the header judgements outside
    u32 want;
  };
  const KickCase cases[] = {{0x8000, F(1.0f / 64), 0x100}, {0x8000, F(2), 0x8100}, {0, F(2), 0x100},
                            {0x4001, F(2), 0x4101},        {0x4001, F(1.0f / 64), 0x100}};
  for (const KickCase& c : cases) {
    SetUp();
    m->regs.vi[13] = c.vi13;
    m->regs.vf[31][0] = c.vf31x;
    run(GetParam().fn);
    EXPECT_EQ(q(kO + 7)[3], c.want) << c.vi13;
    EXPECT_EQ(m->regs.vi[1], c.want) << c.vi13;
    EXPECT_EQ(m->regs.vi[2], 0x100) << c.vi13;
  }
}

// Fog above VF09.z is limited to it, negative fog to 0; colour fields of the
// lit paths and of 0x20 to VF09.z.
TEST_P(Main, FogAndColourLimits) {
  struct FogCase {
    u32 word;
    float offset;
    u32 limit;
    u32 want_fog;
    std::vector<u32> want_rgba;
  };
  const FogCase cases[] = {
      {0x10, 300, F(255), 4080, {10, 20, 30, 128}},  // 306 -> 255
      {0x10, -100, F(255), 0, {10, 20, 30, 128}},    // -94 -> 0
      {0x10, -6, F(255), 0, {10, 20, 30, 128}},      // exactly 0
      {0, 10, F(16), 256, {16, 10, 16, 64}},         // 16 stays; colour 510, 760 -> 16
      {0x20, 10, F(25), 256, {20, 25, 25, 128}},     // 30, 40 -> 25, alpha not limited
      {0x40, 10, F(15.5f), 248, {15, 10, 15, 64}},   // fog 16 -> 15.5
  };
  for (const FogCase& c : cases) {
    SetUp();
    path(c.word);
    m->regs.vf[6][3] = F(c.offset);
    m->regs.vf[9][2] = c.limit;
    run(GetParam().fn);
    EXPECT_EQ(q(kO + 7)[3], c.want_fog) << c.word << " " << c.offset;
    EXPECT_EQ(words(q(kO + 6)), c.want_rgba) << c.word << " " << c.offset;
  }
}

// w = 0: Q = +0x7FFFFFFF (read as FLT_MAX), status D, saturated words.
TEST_P(Main, ZeroWSaturates) {
  for (u32 w : {0u, 0x80000000u, 0x00000001u}) {
    SetUp();
    path(0x10);
    m->regs.vf[13][3] = w;
    run(GetParam().fn);
    // ACC.w (+0) + VF13.w is +0 for each of them.
    EXPECT_EQ(m->regs.q, 0x7FFFFFFFu) << w;
    EXPECT_EQ(m->regs.status & 0x30u, 0x20u);
    const u32 s = 0x7FFFFFFFu;
    // Fog 0 · 3 + 10 = 160 in 1/16; the guard band is left: kick bit.
    EXPECT_EQ(words(q(kO + 7)), (std::vector<u32>{s, s, s, 0x80A0u})) << w;
    const u32 fm = 0x7F7FFFFFu;
    EXPECT_EQ(words(q(kO + 5)), (std::vector<u32>{fm, fm, fm, F(1)})) << w;
  }
}

// Two packets: the second starts after the first's last vertex in both
// buffers; an empty second packet ends the run and leaves VI11.
TEST_P(Main, TwoPacketChain) {
  path(0x10);
  q(kH + 5)[0] = 0x0001;  // no EOP
  const u32 h2 = kH + 10;
  packet(h2, 0x2, 1, true);
  vertex(h2 + 6, {1, 1, 1, 1}, {F(2), F(4), 0, F(1)}, {F(1), 0, 0, 0}, {F(4), F(8), F(12), F(1)});
  run(GetParam().fn);
  const u32 o2 = kO + 8;
  for (u32 k = 0; k < 5; ++k) EXPECT_EQ(0, std::memcmp(q(o2 + k), was(h2 + 1 + k), 16)) << k;
  EXPECT_EQ(words(q(kO + 6)), (std::vector<u32>{10, 20, 30, 128}));
  EXPECT_EQ(words(q(o2 + 5)), (std::vector<u32>{F(1.5f), F(2.25f), F(0.5f), F(1)}));
  EXPECT_EQ(words(q(o2 + 6)), (std::vector<u32>{128, 128, 128, 64}));
  EXPECT_EQ(words(q(o2 + 7)), (std::vector<u32>{32, 64, 96, 0x100}));
  const VuRegs& r = m->regs;
  EXPECT_EQ(r.vi[3], o2 + 5);
  EXPECT_EQ(r.vi[5], h2 + 10);
  EXPECT_EQ(r.vi[6], o2 + 8);
  EXPECT_EQ(r.vi[7], kO);
  EXPECT_EQ(r.vi[9], 0x8001);
  EXPECT_EQ(r.vi[10], 0x2);
  EXPECT_EQ(r.vi[11], 0x2);
  EXPECT_EQ(r.tpc, 0xDD0u);
  EXPECT_EQ(r.clip, shifted(kEntryClip, 0, 8));

  SetUp();
  path(0x10);
  q(kH + 5)[0] = 0x0001;
  packet(h2, 0x2, 0, false);
  run(GetParam().fn);
  for (u32 k = 0; k < 5; ++k) EXPECT_EQ(0, std::memcmp(q(o2 + k), was(h2 + 1 + k), 16)) << k;
  EXPECT_EQ(m->regs.vi[11], 0x10);
  EXPECT_EQ(m->regs.vi[10], 0x2);
  EXPECT_EQ(m->regs.vi[6], o2);
  EXPECT_EQ(m->regs.vi[5], h2 + 6);
  EXPECT_EQ(m->regs.vi[3], kO + 5);
  EXPECT_EQ(m->regs.tpc, 0x5A0u);
}

// A count beyond the unpacked data reads on through memory, every address
// wrapping at 16 KB: TOP 0x3F0 and TOP 0x7F0 give the same memory, and the
// VI registers differ by exactly 0x400.
TEST_P(Main, LongCountsWrapAt16KB) {
  auto at = [&](u32 t) {
    Machine in = *m;
    in.qw((t & 1023) * 16)[0] = 0x10;
    in.qw(((t + 5) & 1023) * 16)[0] = 0x8000u | 300u;  // 300 vertices: 1206 quadwords of input
    return run_on(GetParam().fn, in, t);
  };
  const RunResult a = at(0x3F0), b = at(0x7F0);
  EXPECT_EQ(diff_data(a.m->data, b.m->data), "");
  for (u32 n : {3u, 5u, 6u, 7u}) EXPECT_EQ(static_cast<u16>(a.m->regs.vi[n] + 0x400), b.m->regs.vi[n]) << n;
  EXPECT_EQ(a.m->regs.vi[5], 0x3F0 + 6 + 4 * 300);
  EXPECT_EQ(a.m->regs.vi[6], 0x3F0 + 0x106 + 5 + 3 * 300);
  EXPECT_EQ(a.m->regs.vi[8], 0);
  EXPECT_EQ(a.m->regs.tpc, 0x6D0u);
  EXPECT_EQ(diff_regs(a.m->regs, [&] {
              VuRegs r = b.m->regs;
              for (u32 n : {3u, 5u, 6u, 7u}) r.vi[n] = static_cast<u16>(r.vi[n] - 0x400);
              return r;
            }()),
            "");
}

INSTANTIATE_TEST_SUITE_P(Keys, Main, ::testing::ValuesIn(kEntries),
                         [](const ::testing::TestParamInfo<Entry>& i) { return std::string(i.param.name); });

}  // namespace
