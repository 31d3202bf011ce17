// The calling contract for the main vertex routine's three keys, on seeded
// random packet chains that mix paths: runs on copies agree, the runtime
// calls come in their order, nothing outside the record and the 16 KB is
// touched, and registers the routine does not write keep their bits.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "tests/vu/vu1_batch_lists.h"
#include "tests/vu/vu1_native_fixture.h"

using namespace vu1test;

namespace {

// Path words for the packet headers and for VI10. Values such as 0x404, 0xA, 0x1FF and 0xFFFF set
// several path bits at once, so the order in which the routine tests the bits matters too.
constexpr u32 kWords[] = {0, 0x40, 0x100, 0x10, 0x20, 0x2, 0x1, 0x8, 0x4, 0x400, 0x404, 0xA, 0x1FF, 0xFFFF};

// A chain of one to three packets of 0-20 vertices from `start`.
void chain(Machine& m, std::mt19937& rng, u32 start) {
  // A packet takes 6 + 4n quadwords, so three packets of 20 vertices span 258. That stays below
  // the output, which starts 0x106 (262) quadwords after TOP when the chain starts there.
  const u32 np = 1 + rng() % 3;
  u32 h = start;
  for (u32 k = 0; k < np; ++k) {
    const u32 n = rng() % 21;
    at_q(m, h)[0] = (rng() & 0xFFFF0000u) | kWords[rng() % (sizeof kWords / sizeof kWords[0])];
    for (u32 j = 1; j <= 4; ++j) put_floats(at_q(m, h + j), rng);
    at_q(m, h + 5)[0] = tag_field(rng, n, k + 1 == np);
    for (u32 j = 0; j < 4 * n; ++j) put_floats(at_q(m, h + 6 + j), rng);
    // Must follow the float fill above, which would otherwise overwrite these words.
    for (u32 v = 0; v < n; ++v) at_q(m, h + 6 + 4 * v)[3] = rng() % 300;  // integer alpha now and then large
    h += 6 + 4 * n;
  }
}

// The same seed gives the same case, so a failing seed can be replayed. With `at_choice` the
// registers describe a packet whose header has already been taken in; otherwise the chain starts
// at TOP.
BatchCase main_case(u32 seed, bool at_choice) {
  std::mt19937 rng(seed * 2654435761u + 11);
  BatchCase c;
  base_case(c, seed, rng);
  // These are VF1 to VF31 without the registers that the last test allows the routine to change.
  for (u32 n : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 21u, 28u, 29u, 30u, 31u}) put_reg(c.m, n, rng);
  if (rng() % 3 == 0) c.m.set_vf(31, 0x3C800000u, 0x3C800000u, 0x3C800000u, 0x3F800000u);  // inside the cube
  // With all four w fields zero the transformed w is 0, which reaches the division by zero.
  if (rng() % 4 == 0)
    for (u32 n = 10; n <= 13; ++n) c.m.regs.vf[n][3] = 0;
  c.m.regs.vi[13] = rng() % 3 ? 0x8000 : (rng() % 2 ? 0 : static_cast<u16>(rng()));
  if (!at_choice) {
    chain(c.m, rng, c.top);
    return c;
  }
  VuRegs& r = c.m.regs;
  const u32 v = rng() & 1023u;
  // At least 1, because an entry count of 0 runs 65,536 turns.
  const u32 n = 1 + rng() % 20;
  r.vi[5] = static_cast<u16>(v);
  r.vi[6] = static_cast<u16>(rng() & 1023u);
  r.vi[8] = static_cast<u16>(n);
  r.vi[10] = static_cast<u16>(kWords[rng() % (sizeof kWords / sizeof kWords[0])]);
  // A non-zero VI11 selects mode 0x20 whatever VI10 holds, so about half the seeds leave the
  // choice to VI10.
  r.vi[11] = rng() % 2 ? 0 : static_cast<u16>(rng());
  const bool more = rng() % 2;
  // Bit 15 is the end-of-packet flag. When it is clear the routine reads a header right after the
  // last vertex: with v = 100 and n = 5 that is quadword 120, where the chain below is placed.
  r.vi[9] = static_cast<u16>((rng() & 0x7FFFu) | (more ? 0u : 0x8000u));
  for (u32 j = 0; j < 4 * n; ++j) put_floats(at_q(c.m, v + j), rng);
  if (more) chain(c.m, rng, v + 4 * n);
  return c;
}

struct Key {
  const char* name;
  NativeVuFn fn;
  bool at_choice;
};
const Key kKeys[] = {{"k98C7", vu1_program_98C7DF5B6B6D6D3C, false},
                     {"k9B80", vu1_program_9B80C53573ED4717, false},
                     {"k1336", vu1_program_133673A169058B58, true}};
// GoogleTest finds this overload by the argument's type and prints the name instead of the raw
// bytes.
void PrintTo(const Key& k, std::ostream* os) { *os << k.name; }

class MainContract : public ::testing::TestWithParam<Key> {};

TEST_P(MainContract, RunsOnCopiesAgreeAndCallsComeInOrder) {
  const Key& k = GetParam();
  for (u32 seed = 1; seed <= 200; ++seed) {
    const BatchCase c = main_case(seed, k.at_choice);
    const RunResult a = run_on(k.fn, c.m, c.top);
    const RunResult b = run_on(k.fn, c.m, c.top);
    EXPECT_EQ(diff_regs(a.m->regs, b.m->regs), "") << seed;
    EXPECT_EQ(diff_data(a.m->data, b.m->data), "") << seed;
    EXPECT_TRUE(a.calls == b.calls) << seed;
    // The kick carries the entry VI07 and the memory as it was before the run, since it comes
    // before the routine moves VI07 to the new output.
    const std::vector<Call> want =
        k.at_choice ? std::vector<Call>{}
                    : std::vector<Call>{{Call::kKick, 1, c.m.regs.vi[7], packet_at(c.m.data, c.m.regs.vi[7])},
                                        {Call::kXtop, 1, c.top, {}}};
    EXPECT_TRUE(a.calls == want) << seed << " " << describe(a.calls);
    EXPECT_EQ(a.captured_start, ~u64{0}) << seed;
    if (!k.at_choice) {
      EXPECT_EQ(a.m->regs.vi[7], static_cast<u16>(c.top + 0x106)) << seed;
    }
    // The end addresses of the paths; 0x5A0 also stands for a run that ends on an empty packet.
    static const std::set<u32> kTpc = {0x5A0, 0xB60, 0xDD0, 0xC98, 0x6D0, 0x1230, 0x800, 0x930};
    EXPECT_TRUE(kTpc.count(a.m->regs.tpc)) << seed << " " << a.m->regs.tpc;
    if (HasFailure()) return;
  }
}

// Entirely random registers and memory: the routine runs to its end and
// writes nothing outside the record and the data memory.
struct Guarded {
  u8 before_regs[256];
  VuRegs regs;
  u8 between[256];
  alignas(16) u8 data[16384];
  u8 after_data[256];
};

TEST_P(MainContract, TouchesNothingOutsideTheRecordAndTheDataMemory) {
  const Key& k = GetParam();
  auto g = std::make_unique<Guarded>();
  auto m = std::make_unique<Machine>();
  for (u32 seed = 900; seed < 940; ++seed) {
    seed_machine(*m, seed);
    m->regs.vi[12] = static_cast<u16>(m->regs.vi[12] & 0x3Fu);
    // Fills the whole struct, so it has to come before the registers and data are copied in.
    std::memset(g.get(), 0xA5, sizeof *g);
    g->regs = m->regs;
    std::memcpy(g->data, m->data, sizeof m->data);
    // The same TOP as the comparison run below, or the two results could not match.
    vu_set_top_itop(1, seed * 97u, 0);
    {
      CallRecorder rec(g->data);
      k.fn(&g->regs, g->data);
    }
    for (u8 b : g->before_regs) ASSERT_EQ(b, 0xA5) << k.name << " seed " << seed;
    for (u8 b : g->between) ASSERT_EQ(b, 0xA5) << k.name << " seed " << seed;
    for (u8 b : g->after_data) ASSERT_EQ(b, 0xA5) << k.name << " seed " << seed;
    // Same words as a run on a copy.
    const RunResult want = run_on(k.fn, *m, seed * 97u);
    EXPECT_EQ(diff_regs(g->regs, want.m->regs), "") << k.name << " seed " << seed;
    EXPECT_EQ(diff_data(g->data, want.m->data), "") << k.name << " seed " << seed;
  }
}

TEST_P(MainContract, LeavesEveryRegisterItDoesNotNameUnchanged) {
  const Key& k = GetParam();
  // Byte offsets of the words that may change, for example VF14.y at 16 × 14 + 4 = 228 past `vf`.
  std::set<std::size_t> may;
  for (u32 n : {14u, 15u, 16u, 17u, 18u, 19u, 20u, 22u, 23u, 24u, 25u, 26u, 27u})
    for (u32 f = 0; f < 4; ++f) may.insert(offsetof(VuRegs, vf) + 16 * n + 4 * f);
  for (u32 n : {1u, 2u, 3u, 5u, 6u, 7u, 8u, 9u, 10u, 11u}) may.insert(offsetof(VuRegs, vi) + 2 * n);
  for (u32 f = 0; f < 4; ++f) may.insert(offsetof(VuRegs, acc) + 4 * f);
  for (std::size_t off : {offsetof(VuRegs, q), offsetof(VuRegs, p), offsetof(VuRegs, mac), offsetof(VuRegs, status),
                          offsetof(VuRegs, clip), offsetof(VuRegs, tpc)})
    may.insert(off);
  // Entered at the mode choice, the routine reads no TOP and must leave VI07 alone.
  if (k.at_choice) may.erase(offsetof(VuRegs, vi) + 2 * 7);
  for (u32 seed = 1; seed <= 60; ++seed) {
    const BatchCase c = main_case(seed, k.at_choice);
    const RunResult got = run_on(k.fn, c.m, c.top);
    const u8* g = reinterpret_cast<const u8*>(&got.m->regs);
    const u8* w = reinterpret_cast<const u8*>(&c.m.regs);
    for (std::size_t off = 0; off < sizeof(VuRegs);) {
      // VI registers are 16 bits wide and the other fields are walked in 32-bit words. The steps
      // must land on the offsets stored in `may`, or the lookup would miss them.
      const std::size_t step = (off >= offsetof(VuRegs, vi) && off < offsetof(VuRegs, q)) ? 2 : 4;
      if (!may.count(off)) {
        // Compares bytes, so NaN patterns and the sign of zero count as well.
        EXPECT_EQ(0, std::memcmp(g + off, w + off, step)) << k.name << " seed " << seed << " " << reg_word_name(off);
      }
      off += step;
    }
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, MainContract, ::testing::ValuesIn(kKeys),
                         [](const ::testing::TestParamInfo<Key>& i) { return std::string(i.param.name); });

}  // namespace
