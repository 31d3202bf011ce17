// Short microprograms run by the cycle-exact interpreter and by native forms
// written by hand from the shared native pieces (counting, branches, the
// squaring loop, arithmetic, flags, Q), compared by the comparison function
// on every register, data byte, flag word, steps, t, stalls and TPC.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "runtime/cpu_features.h"
#include "runtime/ee_context.h"
#include "vu/native/vu0_native.h"
#include "vu/native/vu0_native_arith.h"
#include "vu/native/vu0_native_flags.h"
#include "vu/native/vu0_native_q.h"
#include "vu/native/vu0_native_run.h"
#include "vu/vu0_compare.h"
#include "vu/vu_asm.h"
#include "vu/vu_decode.h"
#include "vu/vu_memory.h"
#include "vu/vu_start.h"

namespace {

using namespace vuasm;

// The bits of 1.0f. Register fields are held as u32 words throughout, so operands and results are
// compared bit for bit.
constexpr u32 kOne = 0x3F800000u;

// The fixture and the native runs both go through this reference, so what a test seeds in `r` is
// what a native form starts from.
VuRegs& regs() { return ps2::live_context.vu0; }

// One native run on the live VU0 record.
struct Native {
  // Holds what the run has not yet put into the record: the counters, deferred flags, the MAC and
  // clip rings and a pending Q. exit() commits it.
  Vu0NativeState s;
  VuRegs& r = regs();
  // Starts the counters at steps 0 and t 16, which is why t stays 16 ahead of steps.
  Native() { vu0_native_begin(s, r); }
  // Count a pair before doing its work: the flag rings are handed s.t, so an operation placed
  // ahead of its pair() would be stamped one pair early.
  void pair(u32 stalls = 0) { vu0_native_advance(s, 1, stalls); }
  // n may be 0, as when a reader directly follows its writer.
  void pairs(u32 n) { vu0_native_advance(s, n, 0); }
  // VF00 and VI00 after a pair.
  void fix_zero() {
    // Needed only when a program starts with other values in VF00 or VI00, since the native forms
    // read both from the record like any other register.
    r.vf[0][0] = r.vf[0][1] = r.vf[0][2] = 0;
    r.vf[0][3] = kOne;
    r.vi[0] = 0;
  }
  // Mask bit 8 is x and bit 1 is w, so field k is tested with 8 >> k.
  void lq(u32 mask, u32 ft, u32 is, i32 off) {
    // The address counts quadwords and wraps inside the 4 KB data memory: VI 0 with offset 2 gives
    // 0x20, and a sum of 0x100 gives 0x1000 & 0xFF0 = 0.
    const u32 a = ((static_cast<u32>(r.vi[is]) + static_cast<u32>(off)) * 16u) & 0xFF0u;
    for (u32 k = 0; k < 4; ++k)
      if (mask & (8u >> k)) std::memcpy(&r.vf[ft][k], vu0_data + a + 4 * k, 4);
  }
  // Notes the result for MAC and status to be worked out later. It suits results whose flags no
  // instruction reads before the exit; with a reader, native_fmand uses the eager form.
  void defer(const u32* v, u32 mask) { vu0_native_defer(s, v, mask); }
  // e_addr is the byte address of the pair with the E bit. The exit counts that pair and its delay
  // slot itself, so callers must not call pair() for them.
  void exit(VuRunResult& out, u32 e_addr) { vu0_native_exit(s, r, out, e_addr); }
};

// Each test seeds `r`, loads a program and calls expect_same, which runs the native form and the
// interpreter from the same start.
class Vu0VsInterp : public ::testing::Test {
 protected:
  VuRegs& r = regs();

  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so no native form is called on a host
    // without these instructions.
    if (!ps2::cpu::has_avx2_fma()) GTEST_SKIP() << "no AVX2/FMA3 on this host: native forms not run";
    std::memset(&ps2::live_context, 0, sizeof ps2::live_context);
    // The memset above cleared VF00.w too, and programs expect 1.0 there.
    r.vf[0][3] = kOne;
    std::memset(vu0_micro, 0, kVu0MemSize);
    std::memset(vu0_data, 0, kVu0MemSize);
    // The bytes step by 7 modulo 256, so any 16 quadwords in a row all differ and a load from a
    // neighbouring address shows up.
    for (u32 k = 0; k < kVu0MemSize; ++k) vu0_data[k] = static_cast<u8>(k * 7 + 3);
  }

  // The program at 0, then E and its delay slot.
  void load(std::vector<Pair> code) {
    // Taken by value because the two closing pairs are appended here. The E pair therefore sits at
    // index code.size() as passed, and each native form gives exit() that index times 8.
    code.push_back({NOP | kEBit, NOP_L});
    code.push_back({NOP, NOP_L});
    // Cleared first so that no pair of a longer program loaded earlier stays behind the new one.
    std::memset(vu0_micro, 0, kVu0MemSize);
    place(vu0_micro, 0xFFF, 0, code);
    // Must follow the write: tests load several programs in one process, and this reports that the
    // code at these addresses has changed.
    vu_code_written(0);
  }

  void expect_same(Vu0NativeRun run, const std::string& what) {
    // The comparison yields the first area that differs, its offset and the counters of both runs,
    // which the message prints as steps/t/stalls.
    const Vu0Difference d = vu0_compare(run, 0, vu0_reference);
    EXPECT_EQ(d.area, Vu0DiffArea::kNone)
        << what << ": " << vu0_diff_area_name(d.area) << " at " << d.offset << "; native " << d.native.steps << "/"
        << d.native.t << "/" << d.native.stalls << " reference " << d.reference.steps << "/" << d.reference.t
        << "/" << d.reference.stalls;
    // t advances by one for each pair and not for stalls, so this holds for the stalling programs
    // as well.
    EXPECT_EQ(d.native.t, d.native.steps + 16) << what;
  }
};

// ---- counting and stalls ---------------------------------------------------------

u32 g_distance = 0;

// LQ VF04, then ADD VF05 = VF04 + VF04 `g_distance` pairs later.
void native_stall(VuRunResult& out, u32) {
  Native n;
  n.pair();
  n.lq(XYZW, 4, 0, 2);
  // The NOP pairs between load and reader; at distance 1 there are none.
  n.pairs(g_distance - 1);
  // A loaded register is ready four pairs after its LQ, so a nearer reader waits for the rest:
  // distance 1 stalls 3, distance 3 stalls 1, distances 4 and 5 stall 0.
  n.pair(g_distance < 4 ? 4 - g_distance : 0);
  vu0_native_add(n.r.vf[5], XYZW, n.r.vf[4], n.r.vf[4]);
  n.defer(n.r.vf[5], XYZW);
  // LQ is pair 0 and ADD is pair g_distance, which puts the E pair at g_distance + 1, with 8 bytes
  // to a pair.
  n.exit(out, 8 * (g_distance + 1));
}

TEST_F(Vu0VsInterp, StepsTAndStallsOfAStraightStretch) {
  // The distances lie on both sides of 4, where the stall disappears.
  for (u32 d : {1u, 2u, 3u, 4u, 5u}) {
    g_distance = d;
    std::vector<Pair> code{{NOP, LQ(XYZW, 4, 0, 2)}};
    for (u32 k = 1; k < d; ++k) code.push_back({NOP, NOP_L});
    code.push_back({ADD(XYZW, 5, 4, 4), NOP_L});
    load(code);
    expect_same(native_stall, "distance " + std::to_string(d));
  }
}

// ---- branches: which VI value is compared -------------------------------------------

struct BranchCase {
  const char* name;
  u32 writer;  // lower word writing VI01
  u32 gap;     // NOP pairs between writer and IBNE
  // Start values of VI01 to VI03. VI02 and VI03 matter only to the IAND writer.
  u16 vi1, vi2, vi3;
};

// A native form is passed as a plain function with no argument for the case, so the case travels
// through a global that must be set before expect_same.
BranchCase g_branch;

// The value the writer leaves in VI01, wrapped to 16 bits: 0xFFFB + 5 becomes 0. The constants 5
// and 1 repeat the immediates in the case table and must change with them.
u16 written_vi1(const BranchCase& c) {
  switch (vu_lower_op(c.writer)) {
    case kVuIaddiu: return static_cast<u16>(c.vi1 + 5);
    case kVuIsubiu: return static_cast<u16>(c.vi1 - 1);
    default: return static_cast<u16>(c.vi2 & c.vi3);
  }
}

void native_branch(VuRunResult& out, u32) {
  Native n;
  const BranchCase& c = g_branch;
  n.pair();
  // Saved ahead of the write because a branch in the very next pair still compares this older
  // value.
  const u16 before = n.r.vi[1];
  n.r.vi[1] = written_vi1(c);
  n.pairs(c.gap);
  n.pair();  // IBNE VI01: the value before an integer write right before it
  // With gap 0, iaddiu_old_zero compares the old 0 and falls through although VI01 is now 5. With
  // gap 1 the same write is seen and the branch is taken.
  const bool taken = (c.gap == 0 ? before : n.r.vi[1]) != 0;
  n.pair();  // delay slot, both outcomes
  // Counted in VI04 on both paths, so a delay slot that is skipped or run twice changes the
  // record.
  n.r.vi[4] = static_cast<u16>(n.r.vi[4] + 1);
  // The fall-through pair marks VI05, making the outcome of the branch visible in the registers as
  // well as in the step count.
  if (!taken) {
    n.pair();
    n.r.vi[5] = 9;
  }
  // Both paths meet here: writer, gap, IBNE, delay slot and the VI05 pair fill indices 0 to gap +
  // 3.
  n.exit(out, 8 * (c.gap + 4));
}

class Vu0VsInterpBranch : public Vu0VsInterp, public ::testing::WithParamInterface<BranchCase> {};

TEST_P(Vu0VsInterpBranch, IbneAfterAnIntegerWrite) {
  g_branch = GetParam();
  r.vi[1] = g_branch.vi1;
  r.vi[2] = g_branch.vi2;
  r.vi[3] = g_branch.vi3;
  std::vector<Pair> code{{NOP, g_branch.writer}};
  for (u32 k = 0; k < g_branch.gap; ++k) code.push_back({NOP, NOP_L});
  // The offset counts from the delay slot, so 2 skips the VI05 pair and lands on the E pair.
  code.push_back({NOP, IBNE(1, 0, 2)});
  code.push_back({NOP, IADDIU(4, 4, 1)});
  code.push_back({NOP, IADDIU(5, 0, 9)});
  load(code);
  expect_same(native_branch, g_branch.name);
}

// GoogleTest finds this overload by argument type and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const BranchCase& c, std::ostream* os) { *os << c.name; }

// In every row the old and the new VI01 lie on different sides of zero, so comparing the wrong one
// flips the branch. For IAND the old value is 1 and 0xF0 & 0x0F gives 0.
INSTANTIATE_TEST_SUITE_P(
    Writers, Vu0VsInterpBranch,
    ::testing::Values(BranchCase{"iaddiu_old_zero", IADDIU(1, 1, 5), 0, 0, 0, 0},
                      BranchCase{"iaddiu_old_nonzero", IADDIU(1, 1, 5), 0, 0xFFFB, 0, 0},
                      BranchCase{"iaddiu_new_later", IADDIU(1, 1, 5), 1, 0, 0, 0},
                      BranchCase{"isubiu_old", ISUBIU(1, 1, 1), 0, 1, 0, 0},
                      BranchCase{"isubiu_new_later", ISUBIU(1, 1, 1), 1, 1, 0, 0},
                      BranchCase{"iand_old", IAND(1, 2, 3), 0, 1, 0xF0, 0x0F},
                      BranchCase{"iand_new_later", IAND(1, 2, 3), 2, 1, 0xF0, 0x0F}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- MAC ring: FMAND and the IBNE right after it ------------------------------------

struct MacCase {
  const char* name;
  u32 distance;  // pairs from the MUL to the FMAND (3 or more)
  bool stall;    // a 3-cycle stall between them
  bool negative;  // the MUL's x result is negative
  // MAC at entry. Its x sign bit, 0x80, is what FMAND returns if the MUL's flags are not yet
  // visible.
  u32 entry_mac;
};

MacCase g_mac;

void native_fmand(VuRunResult& out, u32) {
  Native n;
  const MacCase& c = g_mac;
  n.pair();  // MUL.x VF01, VF02, VF03 with IADDIU VI08 = 0x80; a reader follows: eager
  vu0_native_mul(n.r.vf[1], X, n.r.vf[2], n.r.vf[3]);
  // Written into the MAC ring under the current s.t, so the pair must already be counted and VF01
  // already hold the product.
  vu0_native_flags_eager(n.r, n.s.mac, n.s.t, n.r.vf[1], X);
  n.r.vi[8] = 0x80;
  // The pairs strictly between MUL and FMAND. The stall variant uses two of them, hence the
  // minimum distance of 3: with less, this unsigned count would wrap.
  u32 filler = c.distance - 1;
  if (c.stall) {
    n.pair();
    n.lq(XYZW, 5, 0, 0);
    // MAX reads VF05 one pair after its LQ, which costs 4 - 1 = 3 stalls.
    n.pair(3);
    // MAX sets no MAC flags, so it can stand between the MUL and the FMAND without adding an entry
    // of its own.
    vu0_native_max_step_exact(n.r.vf[6], W, n.r.vf[5], n.r.vf[5]);
    filler -= 2;
  }
  n.pairs(filler);
  n.pair();  // FMAND VI07, VI08
  // The ring is asked with s.t alone, without the stalls. Three pairs after the MUL it still gives
  // the entry MAC; from four pairs on it gives the MUL's flags.
  n.r.vi[7] = vu0_native_fmand(n.s.mac, n.s.t, n.r.vi[8]);
  n.pair();  // IBNE VI07 sees the value FMAND just wrote
  const bool taken = n.r.vi[7] != 0;
  n.pair();  // delay slot
  if (!taken) {
    n.pair();
    n.r.vi[3] = 9;
  }
  // After FMAND at index distance come IBNE, its delay slot and the VI03 pair, so E is at distance
  // + 4 on both paths.
  n.exit(out, 8 * (c.distance + 4));
}

class Vu0VsInterpMac : public Vu0VsInterp, public ::testing::WithParamInterface<MacCase> {};

TEST_P(Vu0VsInterpMac, FmandSeesTheEntryFourPairsOld) {
  g_mac = GetParam();
  r.mac = g_mac.entry_mac;
  r.status = 0xC30u;
  // -2.0 or 2.0, times the 1.5 below, gives -3.0 or 3.0: an ordinary result in which only the sign
  // differs between cases.
  r.vf[2][0] = g_mac.negative ? 0xC0000000u : 0x40000000u;
  r.vf[3][0] = 0x3FC00000u;
  r.vf[2][1] = 0x80000000u;  // outside the mask: no flag
  std::vector<Pair> code{{MUL(X, 1, 2, 3), IADDIU(8, 0, 0x80)}};
  u32 filler = g_mac.distance - 1;
  if (g_mac.stall) {
    code.push_back({NOP, LQ(XYZW, 5, 0, 0)});
    code.push_back({MAX(W, 6, 5, 5), NOP_L});
    // LQ and MAX replace two NOP pairs, keeping FMAND at the same index with or without the stall.
    // The native form makes the same subtraction.
    filler -= 2;
  }
  for (u32 k = 0; k < filler; ++k) code.push_back({NOP, NOP_L});
  code.push_back({NOP, FMAND(7, 8)});
  code.push_back({NOP, IBNE(7, 0, 2)});
  code.push_back({NOP, NOP_L});
  code.push_back({NOP, IADDIU(3, 0, 9)});
  load(code);
  expect_same(native_fmand, g_mac.name);
}

void PrintTo(const MacCase& c, std::ostream* os) { *os << c.name; }

// The seed's sign bit and the MUL's sign are opposite in every row, so reading the wrong ring
// entry changes VI07 and the branch. In three_pairs_stall_ignored, three pairs plus three stalls
// still give the seed.
INSTANTIATE_TEST_SUITE_P(
    Distances, Vu0VsInterpMac,
    ::testing::Values(MacCase{"three_pairs_sees_seed", 3, false, true, 0},
                      MacCase{"three_pairs_seed_sign", 3, false, false, 0x80},
                      MacCase{"four_pairs_sees_write", 4, false, true, 0},
                      MacCase{"four_pairs_clear_write", 4, false, false, 0x80},
                      MacCase{"three_pairs_stall_ignored", 3, true, true, 0},
                      MacCase{"four_pairs_with_stall", 4, true, true, 0},
                      MacCase{"six_pairs", 6, false, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- clip ring: CLIP then FCAND -----------------------------------------------------

struct ClipCase {
  const char* name;
  u32 distance;
  bool stall;
  u32 x;  // fs.x against +-1.0
  // The clip register at entry, which FCAND sees while the CLIP is too recent.
  u32 entry_clip;
};

ClipCase g_clip;

void native_fcand(VuRunResult& out, u32) {
  Native n;
  const ClipCase& c = g_clip;
  n.pair();
  // Unlike the MAC ring, this one is given the stalls along with s.t, so the entry is stamped in
  // cycles. The limit is VF00.w, 1.0.
  vu0_native_clip(n.r, n.s.clip, n.s.t, n.s.stalls, n.r.vf[1], n.r.vf[0][3]);
  u32 filler = c.distance - 1;
  if (c.stall) {
    n.pair();
    n.lq(XYZW, 5, 0, 0);
    n.pair(3);
    vu0_native_max_step_exact(n.r.vf[6], W, n.r.vf[5], n.r.vf[5]);
    filler -= 2;
  }
  n.pairs(filler);
  n.pair();
  // FCAND gives 1 when any of the six newest clip bits is set. Three pairs after the CLIP they are
  // still the seed's; with the 3-cycle stall between, six cycles have passed and the CLIP counts.
  n.r.vi[1] = vu0_native_fcand(n.s.clip, vu0_native_clip_time(n.s), 0x3F);
  n.exit(out, 8 * (c.distance + 1));
}

class Vu0VsInterpClip : public Vu0VsInterp, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(Vu0VsInterpClip, FcandCountsStallsOnTheClipRing) {
  g_clip = GetParam();
  r.clip = g_clip.entry_clip;
  r.vf[1][0] = g_clip.x;
  // y is 0.5 and z is -0.5, both inside the limit, so x alone decides the new clip bits.
  r.vf[1][1] = 0x3F000000u;
  r.vf[1][2] = 0xBF000000u;
  std::vector<Pair> code{{CLIP(1, 0), NOP_L}};
  u32 filler = g_clip.distance - 1;
  if (g_clip.stall) {
    code.push_back({NOP, LQ(XYZW, 5, 0, 0)});
    code.push_back({MAX(W, 6, 5, 5), NOP_L});
    filler -= 2;
  }
  for (u32 k = 0; k < filler; ++k) code.push_back({NOP, NOP_L});
  code.push_back({NOP, FCAND(0x3F)});
  load(code);
  expect_same(native_fcand, g_clip.name);
}

void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }

// Seed and CLIP result disagree in all rows but exactly_one, where a seed of 0 checks that x equal
// to 1.0 sets no bit. 0xBF800001 is the next float beyond -1.0 and does set one.
INSTANTIATE_TEST_SUITE_P(
    Distances, Vu0VsInterpClip,
    ::testing::Values(ClipCase{"three_pairs_no_stall_sees_seed", 3, false, 0x40000000u, 0},
                      ClipCase{"three_pairs_no_stall_seed_set", 3, false, 0x3F000000u, 0x01},
                      ClipCase{"three_pairs_across_stall_sees_clip", 3, true, 0x40000000u, 0},
                      ClipCase{"three_pairs_across_stall_clear", 3, true, 0x3F800000u, 0x3F},
                      ClipCase{"four_pairs", 4, false, 0xBF800001u, 0},
                      ClipCase{"exactly_one", 4, false, 0x3F800000u, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- DIV, RSQRT and the Q readers ---------------------------------------------------

struct QCase {
  const char* name;
  bool rsqrt;
  u32 distance;      // pairs from the division to its reader
  bool second_div;   // the reader's pair issues another division
  u32 n, d;          // operands
};

QCase g_q;

void native_q(VuRunResult& out, u32) {
  Native n;
  const QCase& c = g_q;
  // Pairs until a result reaches Q by itself: 7 for DIV and 13 for RSQRT.
  const u32 latency = c.rsqrt ? 13 : 7;
  n.pair();
  if (c.rsqrt) {
    vu0_native_rsqrt(n.r, n.s.q, n.r.vf[1][0], n.r.vf[2][1]);
  } else {
    vu0_native_div(n.r, n.s.q, n.r.vf[1][0], n.r.vf[2][1]);
  }
  // No stalls are counted at any distance: a reader that comes too soon takes the older Q and does
  // not wait.
  n.pairs(c.distance - 1);
  n.pair();
  // The upper half reads Q before the pair's own division issues, and that
  // division makes the earlier result visible: newest form however near.
  const bool newest = c.second_div || c.distance >= latency;
  // div_6 multiplies by the 3.0 seeded in Q, while div_7 multiplies by the new 1/7.
  // paired_with_div_2 already takes the new value because of the second division.
  const u32 q = newest ? vu0_native_q_newest(n.r, n.s.q) : vu0_native_q_committed(n.r);
  vu0_native_mul_bc(n.r.vf[3], XYZW, n.r.vf[4], q);
  n.defer(n.r.vf[3], XYZW);
  // Issued after the multiply has taken its Q, with the operands swapped. Its result stays pending
  // until the exit commits it.
  if (c.second_div) vu0_native_div(n.r, n.s.q, n.r.vf[2][1], n.r.vf[1][0]);
  n.exit(out, 8 * (c.distance + 1));
}

class Vu0VsInterpQ : public Vu0VsInterp, public ::testing::WithParamInterface<QCase> {};

TEST_P(Vu0VsInterpQ, ReadersNearerAndFartherThanTheLatency) {
  g_q = GetParam();
  // 3.0, which none of the early-reader cases computes, so a read of the old Q can be told from a
  // read of the new one.
  r.q = 0x40400000u;
  r.status = 0x0F3Fu;
  r.vf[1][0] = g_q.n;
  r.vf[2][1] = g_q.d;
  // 1.0, -2.0, the largest finite float and a word with a zero exponent, so one multiply by Q
  // covers sign, large and tiny results.
  r.vf[4][0] = 0x3F800000u;
  r.vf[4][1] = 0xC0000000u;
  r.vf[4][2] = 0x7F7FFFFFu;
  r.vf[4][3] = 0x00000001u;
  std::vector<Pair> code{{NOP, g_q.rsqrt ? RSQRT(1, BX, 2, BY) : DIV(1, BX, 2, BY)}};
  for (u32 k = 1; k < g_q.distance; ++k) code.push_back({NOP, NOP_L});
  code.push_back({MULq(XYZW, 3, 4), g_q.second_div ? DIV(2, BY, 1, BX) : NOP_L});
  load(code);
  expect_same(native_q, g_q.name);
}

void PrintTo(const QCase& c, std::ostream* os) { *os << c.name; }

constexpr u32 kThree = 0x40400000u, kSeven = 0x40E00000u;

// The distances straddle each latency: 6 and 7 for DIV, 12 and 13 for RSQRT. Zero divisors come as
// 0, -0 and a word with a zero exponent.
INSTANTIATE_TEST_SUITE_P(
    Readers, Vu0VsInterpQ,
    ::testing::Values(QCase{"div_next_pair", false, 1, false, kOne, kSeven},
                      QCase{"div_6", false, 6, false, kOne, kSeven},
                      QCase{"div_7", false, 7, false, kOne, kSeven},
                      QCase{"div_9", false, 9, false, 0xBF800000u, kThree},
                      QCase{"div_by_zero_7", false, 7, false, kOne, 0x00000000u},
                      QCase{"div_zero_by_zero_3", false, 3, false, 0, 0x80000000u},
                      QCase{"rsqrt_12", true, 12, false, kOne, 0x40800000u},
                      QCase{"rsqrt_13", true, 13, false, kOne, 0x40000000u},
                      QCase{"rsqrt_15", true, 15, false, kOne, 0xC0800000u},
                      QCase{"rsqrt_zero_13", true, 13, false, kOne, 0x00400000u},
                      QCase{"paired_with_div_8", false, 8, true, kOne, kThree},
                      QCase{"paired_with_div_2", false, 2, true, kOne, kThree},
                      QCase{"zero_divisor_then_nonzero", false, 8, true, kThree, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the squaring loop --------------------------------------------------------------

// Set-up, first square, guard, four-pair iteration, exit: the loop shape of
// the images, compacted.
const std::vector<Pair> kLoop = {
    {NOP, IADDIU(7, 0, 0xFF)},                //
    {MUL(X, 24, 24, 24), IAND(9, 6, 7)},      // first squaring
    {NOP, ISUBIU(9, 9, 1)},                   //
    {NOP, NOP_L},                             //
    {NOP, IBEQ(9, 0, 5)},                     // guard, to the exit
    {NOP, NOP_L},                             // delay slot
    {MUL(X, 24, 24, 24), ISUBIU(9, 9, 1)},    // iteration
    {NOP, NOP_L},                             //
    {NOP, IBNE(9, 0, -3)},                    //
    {NOP, NOP_L},                             // delay slot
};

void native_loop(VuRunResult& out, u32) {
  Native n;
  VuRegs& r = n.r;
  n.pair();
  r.vi[7] = 0xFF;
  n.pair();
  vu0_native_mul(r.vf[24], X, r.vf[24], r.vf[24]);
  n.defer(r.vf[24], X);
  r.vi[9] = static_cast<u16>(r.vi[6] & r.vi[7]);
  n.pair();
  // The decrement wraps: a low byte of 0 gives 0xFFFF, hence 65535 further squarings after the
  // first.
  r.vi[9] = static_cast<u16>(r.vi[9] - 1);
  n.pairs(3);  // NOP, guard, delay slot
  // The guard needs no branch here, because a count of 0 leaves the helper nothing to do. The
  // helper counts its own four pairs for each iteration.
  vu0_native_square_loop(n.s, r, r.vi[9]);
  n.exit(out, 0x50);
}

struct LoopCase {
  // Only the low byte counts, so 0x0103 squares three times, just like 3.
  u16 vi6;
  u32 x;
};

class Vu0VsInterpLoop : public Vu0VsInterp, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(Vu0VsInterpLoop, SquaresTheLowByteOfVi06Times) {
  r.vi[6] = GetParam().vi6;
  r.vf[24][0] = GetParam().x;
  r.vf[24][1] = 0x80000000u;  // outside the mask
  r.status = 0x0C30u;
  load(kLoop);
  expect_same(native_loop, "loop");
  const u32 n = (GetParam().vi6 & 0xFF) == 0 ? 65536u : (GetParam().vi6 & 0xFFu);
  // expect_same does not return the counters, so the comparison is run again. The program does not
  // write VI06, so the count is the same even though VF24.x has changed.
  const Vu0Difference again = vu0_compare(native_loop, 0, vu0_reference);
  // Six pairs up to the guard's delay slot plus E and its delay slot make 8, then 4 for each
  // squaring after the first: n = 3 gives 16 steps.
  EXPECT_EQ(again.native.steps, 8u + 4u * (n - 1));
  EXPECT_EQ(r.vi[9], 0);
  // The E pair is at 0x50, and TPC ends two pairs beyond it.
  EXPECT_EQ(r.tpc, 0x60u);
}

// The rows include a value that overflows when squared, one with a zero exponent and a negative
// one. VI06 = 0 is the long run, with 65536 squarings and 262148 steps.
INSTANTIATE_TEST_SUITE_P(
    Counts, Vu0VsInterpLoop,
    ::testing::Values(LoopCase{1, 0x3F800001u}, LoopCase{3, 0x3F800001u}, LoopCase{3, 0xBF7FFFFFu},
                      LoopCase{0x0103, 0x3F800001u}, LoopCase{2, 0x7F000000u}, LoopCase{5, 0x00400000u},
                      LoopCase{200, 0x3F800001u}, LoopCase{0, 0x3F800001u}),
    [](const auto& info) {
      return "vi06_" + std::to_string(info.param.vi6) + "_x_" + std::to_string(info.param.x);
    });

// The loop helper against k plain exact squarings: the same word, the same
// sticky aggregates, the latest square pending under mask x. Scalar code
// only, so any host runs it.
TEST(Vu0SquareLoop, AgreesWithRepeatedExactSquaring) {
  // A fixed seed, so a failing word comes up again on the next run.
  std::mt19937 g(0x51u);
  // Beside zeros and extremes, these include the edges of the squaring range: 0x20000000 is 2^-63,
  // whose square 2^-126 is the smallest normal float, and 0x5F800000 is 2^64, whose square 2^128
  // is beyond the finite IEEE range.
  std::vector<u32> xs = {0x3F800000u, 0xBF800000u, 0x3F800001u, 0x3F7FFFFFu, 0x7FFFFFFFu, 0x7F800000u,
                         0x00000000u, 0x80000000u, 0x007FFFFFu, 0x00800000u, 0x1F800000u, 0x5F800000u,
                         0x3FB504F3u, 0x3FB504F4u, 0x5F7FFFFFu, 0x5F800000u, 0x20000000u, 0x1FFFFFFFu};
  for (int k = 0; k < 200; ++k) xs.push_back(static_cast<u32>(g()));
  for (u32 x0 : xs) {
    // 65535 is the largest count a u16 holds; a count of 0 has its own test below.
    for (u32 k : {1u, 2u, 3u, 7u, 29u, 30u, 31u, 100u, 65535u}) {
      u32 x = x0;
      VuFlagAggregates want{};
      for (u32 n = 0; n < k; ++n) {
        x = vu0n::mul(x, x);
        const u32 e = vu0n::exp_field(x);
        // Smallest exponent, OR of all bits and largest magnitude are kept over all k squares, the
        // last included, although that one is also left pending.
        want.min_exp = e < want.min_exp ? e : want.min_exp;
        want.bits_or |= x;
        want.max_mag = (x & vu0n::kMag) > want.max_mag ? (x & vu0n::kMag) : want.max_mag;
      }
      VuRegs r{};
      r.vf[24][0] = x0;
      // A marker in y, which must survive because the loop squares x alone.
      r.vf[24][1] = 0x12345678u;
      // Deliberately unrelated to k: the count comes from the argument, and VI09 must still end at
      // 0.
      r.vi[9] = 0x4444;
      Vu0NativeState s;
      vu0_native_begin(s, r);
      vu0_native_square_loop(s, r, static_cast<u16>(k));
      SCOPED_TRACE(::testing::Message() << std::hex << "x " << x0 << " k " << std::dec << k);
      ASSERT_EQ(r.vf[24][0], x);
      EXPECT_EQ(r.vf[24][1], 0x12345678u);
      EXPECT_EQ(r.vi[9], 0);
      EXPECT_EQ(s.sticky.min_exp, want.min_exp);
      EXPECT_EQ(s.sticky.bits_or, want.bits_or);
      EXPECT_EQ(s.sticky.max_mag, want.max_mag);
      EXPECT_EQ(s.flags.value[0], x);
      EXPECT_EQ(s.flags.field_mask, 8u);
      EXPECT_NE(s.flags.pending, 0u);
      EXPECT_EQ(s.steps, 4u * k);
      EXPECT_EQ(s.t, 16u + 4u * k);
      EXPECT_EQ(s.stalls, 0u);
    }
  }
}

TEST(Vu0SquareLoop, NoIterationChangesNothingButVi09) {
  VuRegs r{};
  r.vf[24][0] = 0x40000000u;
  r.vi[9] = 0;
  Vu0NativeState s;
  vu0_native_begin(s, r);
  vu0_native_square_loop(s, r, 0);
  EXPECT_EQ(r.vf[24][0], 0x40000000u);
  EXPECT_EQ(r.vi[9], 0);
  // With no squaring there is no result to take flags from, so nothing may be left pending.
  EXPECT_EQ(s.flags.pending, 0u);
  EXPECT_EQ(s.steps, 0u);
  EXPECT_EQ(s.t, 16u);
}

// The exit in its order: flags committed, Q committed, the last stretch
// counted, TPC, then the record.
TEST(Vu0NativeExit, CommitsCountsAndWritesTpc) {
  VuRegs r{};
  r.status = 0x0C30u;  // I, D, IS, DS kept
  r.mac = 0xFFFFu;
  r.q = 0x11111111u;
  r.tpc = 0xDEADu;
  r.p = 0x5u;
  Vu0NativeState s;
  vu0_native_begin(s, r);
  vu0_native_advance(s, 40);
  // Sets the counters outright instead of adding: 40 steps and t 56 become 42 and 58, and the
  // exit's two pairs make the 44 and 60 expected below.
  vu0_native_join(s, 42, 58, 0);
  // Negative zero in x under mask 8 raises both the sign and the zero flag of x, which gives MAC
  // 0x88.
  const u32 v[4] = {0x80000000u, 0, 0, 0};
  vu0_native_defer(s, v, 8);
  s.q = VuPendingQ{0x3EAAAAAAu, true};
  VuRunResult out{0, 0, 0};
  vu0_native_exit(s, r, out, 0x228);
  EXPECT_EQ(r.mac, 0x88u);
  EXPECT_EQ(r.status, 0x0C30u | 0x3u | 0xC0u);
  EXPECT_EQ(r.q, 0x3EAAAAAAu);
  EXPECT_FALSE(s.q.pending);
  EXPECT_EQ(s.flags.pending, 0u);
  // 0x228 plus 16, the address after the E pair and its delay slot.
  EXPECT_EQ(r.tpc, 0x238u);
  EXPECT_EQ(r.p, 0x5u);
  EXPECT_EQ(out.steps, 44u);
  EXPECT_EQ(out.t, 60u);
  EXPECT_EQ(out.stalls, 0u);
}

// ---- VF00 and VI00 as found at entry ------------------------------------------------

void native_vf00(VuRunResult& out, u32) {
  Native n;
  VuRegs& r = n.r;
  n.pair();
  // Taken from the record as found, 2.0 here, before fix_zero clears it.
  const u32 vf0x = r.vf[0][0];
  vu0_native_mul_bc(r.vf[1], XYZW, r.vf[0], vf0x);
  n.defer(r.vf[1], XYZW);
  r.vi[2] = static_cast<u16>(r.vi[0] + 3);
  // Must come after both halves of the first pair have read VF00 and VI00 and before the second
  // pair reads them, which has to see 0, 0, 0, 1.0 and 0.
  n.fix_zero();
  n.pair();
  vu0_native_add(r.vf[2], XYZW, r.vf[0], r.vf[0]);
  n.defer(r.vf[2], XYZW);
  r.vi[3] = static_cast<u16>(r.vi[0] + 1);
  n.exit(out, 0x10);
}

TEST_F(Vu0VsInterp, TheFirstPairReadsVf00AndVi00AsFound) {
  r.vf[0][0] = 0x40000000u;
  r.vf[0][1] = 0x40400000u;
  r.vf[0][2] = 0xC0800000u;
  r.vf[0][3] = 0x40A00000u;
  r.vi[0] = 5;
  // The first pair reads the odd values, giving 2.0 * 2.0 = 4.0 in VF01.x and 5 + 3 = 8 in VI02.
  // The second reads the restored ones.
  load({{MULbc(XYZW, 1, 0, 0, BX), IADDIU(2, 0, 3)}, {ADD(XYZW, 2, 0, 0), IADDIU(3, 0, 1)}});
  expect_same(native_vf00, "vf00");
  EXPECT_EQ(r.vf[1][0], 0x40800000u);
  EXPECT_EQ(r.vf[0][3], kOne);
  EXPECT_EQ(r.vi[0], 0);
  EXPECT_EQ(r.vi[2], 8);
}

// ---- every upper operation of the programs on seeded patterns ------------------------

enum class Form { kVec, kBc, kQ, kI };

struct OpCase {
  const char* name;
  u32 word;  // fd 3 (ACC forms: ACC), fs 1, ft 2
  // Must repeat the mask encoded in `word`: the interpreter takes it from the word, the native
  // form from here.
  u32 mask;
  Form form;
  u32 bc;
};

OpCase g_op;

void native_op(VuRunResult& out, u32) {
  Native n;
  VuRegs& r = n.r;
  const OpCase& c = g_op;
  n.pair();
  const u32* fs = r.vf[1];
  const u32* ft = r.vf[2];
  const u32 k = c.form == Form::kBc ? ft[c.bc] : c.form == Form::kQ ? r.q : r.i;
  u32 acc[4];
  // Copied because the ACC forms write r.acc while the multiply-add still needs its old fields.
  std::memcpy(acc, r.acc, sizeof acc);
  // Only the operation's kind and destination are taken from the word.
  const VuPredecoded p = vu_predecode(NOP_L, c.word);
  u32* d = p.dest == kVuDestAcc ? r.acc : r.vf[3];
  // Cleared by the operations that leave MAC and status alone, so that nothing is deferred for
  // them.
  bool flags = true;
  const bool vec = c.form == Form::kVec;
  switch (p.op_class) {
    case kVuUpMadd:
      vec ? vu0_native_madd(d, c.mask, acc, fs, ft) : vu0_native_madd_bc(d, c.mask, acc, fs, k);
      break;
    case kVuUpMsub:
      vec ? vu0_native_msub(d, c.mask, acc, fs, ft) : vu0_native_msub_bc(d, c.mask, acc, fs, k);
      break;
    case kVuUpMul: vec ? vu0_native_mul(d, c.mask, fs, ft) : vu0_native_mul_bc(d, c.mask, fs, k); break;
    case kVuUpAdd: vec ? vu0_native_add(d, c.mask, fs, ft) : vu0_native_add_bc(d, c.mask, fs, k); break;
    case kVuUpSub: vec ? vu0_native_sub(d, c.mask, fs, ft) : vu0_native_sub_bc(d, c.mask, fs, k); break;
    case kVuUpMax:
      flags = false;
      vec ? vu0_native_max_step_exact(d, c.mask, fs, ft) : vu0_native_max_bc_exact(d, c.mask, fs, k);
      break;
    case kVuUpMini:
      flags = false;
      vec ? vu0_native_mini_step_exact(d, c.mask, fs, ft) : vu0_native_mini_bc_exact(d, c.mask, fs, k);
      break;
    case kVuUpFtoi:
      flags = false;
      if (p.shift == 0) {
        // FTOI writes its ft register, so the destination is VF02 and `d` is not used.
        vu0_native_ftoi0_step_exact(r.vf[2], c.mask, fs);
      } else {
        vu0_native_ftoi4_step_exact(r.vf[2], c.mask, fs);
      }
      break;
    case kVuUpClip:
      flags = false;
      // CLIP takes its limit from ft.w and updates the clip state, with no vector result.
      vu0_native_clip(r, n.s.clip, n.s.t, n.s.stalls, fs, ft[3]);
      break;
    default: flags = false; break;
  }
  if (flags) n.defer(d, c.mask);
  n.exit(out, 0x08);
}

// Operand words: the special values of the rules, then random words.
u32 pattern(std::mt19937& g) {
  static const u32 kSpecial[] = {0x00000000u, 0x80000000u, 0x00000001u, 0x807FFFFFu, 0x00800000u, 0x80800000u,
                                 0x3F800000u, 0xBF800000u, 0x3F800001u, 0x3F7FFFFFu, 0x7F7FFFFFu, 0x7F800000u,
                                 0x7FFFFFFFu, 0xFFFFFFFFu, 0x33800000u, 0x33C00000u, 0x4B000000u, 0x5F000000u,
                                 0x1F800000u, 0x20000000u, 0xCF000000u, 0x4F000000u, 0x3D75C28Fu, 0xC2F00000u};
  // A quarter special values, a quarter near 1.0 and half arbitrary words.
  const u32 pick = g() % 4;
  if (pick == 0) return kSpecial[g() % (sizeof kSpecial / sizeof kSpecial[0])];
  // Sign and mantissa are random and the exponent field is 120 to 135, so magnitudes run from 2^-7
  // to just under 2^9. Such operands are close enough for sums to round and cancel.
  if (pick == 1) return (g() & 0x807FFFFFu) | ((120u + g() % 16u) << 23);  // near 1.0
  return static_cast<u32>(g());
}

class Vu0VsInterpOp : public Vu0VsInterp, public ::testing::WithParamInterface<OpCase> {};

TEST_P(Vu0VsInterpOp, SeededPatternsWithSpecialValues) {
  g_op = GetParam();
  load({{g_op.word, NOP_L}});
  // Seeded from the instruction word, so each operation has its own repeatable sequence, whatever
  // other tests run.
  std::mt19937 g(0x5EED0000u + g_op.word);
  for (int round = 0; round < 300; ++round) {
    for (u32 k = 0; k < 4; ++k) {
      r.vf[1][k] = pattern(g);
      r.vf[2][k] = pattern(g);
      // The old destination is seeded too, so a write outside the mask is noticed.
      r.vf[3][k] = pattern(g);
      r.acc[k] = pattern(g);
    }
    // Same operands in both lanes now and then: cancellation and equal keys.
    if (round % 5 == 0) std::memcpy(r.vf[2], r.vf[1], 16);
    // In rounds divisible by 35 both steps apply, leaving ft.y the exact negative of fs.y, which
    // cancels in ADD.
    if (round % 7 == 0) r.vf[2][1] ^= 0x80000000u;
    r.q = pattern(g);
    r.i = pattern(g);
    // The flag registers start random within 16, 12 and 24 bits, so both stale bits and sticky
    // bits that must stay are covered.
    r.mac = g() & 0xFFFFu;
    r.status = g() & 0xFFFu;
    r.clip = g() & 0xFFFFFFu;
    expect_same(native_op, std::string(g_op.name) + " round " + std::to_string(round));
    // expect_same records failures without stopping, so this ends the loop at the first bad round
    // instead of repeating the message up to 300 times.
    if (HasFailure()) return;
  }
}

void PrintTo(const OpCase& c, std::ostream* os) { *os << c.name; }

// The last column is the broadcast field and counts only for kBc rows; elsewhere it is 0.
INSTANTIATE_TEST_SUITE_P(
    Table, Vu0VsInterpOp,
    ::testing::Values(OpCase{"MUL", MUL(XYZW, 3, 1, 2), XYZW, Form::kVec, 0},
                      OpCase{"MULx", MULbc(XYZ, 3, 1, 2, BX), XYZ, Form::kBc, BX},
                      OpCase{"MULz", MULbc(XYZW, 3, 1, 2, BZ), XYZW, Form::kBc, BZ},
                      OpCase{"MULw", MULbc(XW, 3, 1, 2, BW), XW, Form::kBc, BW},
                      OpCase{"MULq", MULq(XYZ, 3, 1), XYZ, Form::kQ, 0},
                      OpCase{"MULi", MULi(XYZW, 3, 1), XYZW, Form::kI, 0},
                      OpCase{"MULA", MULA(XYZW, 1, 2), XYZW, Form::kVec, 0},
                      OpCase{"MULAx", MULAbc(XYZW, 1, 2, BX), XYZW, Form::kBc, BX},
                      OpCase{"ADD", ADD(XYZW, 3, 1, 2), XYZW, Form::kVec, 0},
                      OpCase{"ADDw", ADDbc(XYZ, 3, 1, 2, BW), XYZ, Form::kBc, BW},
                      OpCase{"ADDA", ADDA(XYZ, 1, 2), XYZ, Form::kVec, 0},
                      OpCase{"ADDAw", ADDAbc(XYZW, 1, 2, BW), XYZW, Form::kBc, BW},
                      OpCase{"SUB", SUB(XYZW, 3, 1, 2), XYZW, Form::kVec, 0},
                      OpCase{"SUBA", SUBA(XYZ, 1, 2), XYZ, Form::kVec, 0},
                      OpCase{"SUBAw", SUBAbc(XYZW, 1, 2, BW), XYZW, Form::kBc, BW},
                      OpCase{"MADD", MADD(XYZW, 3, 1, 2), XYZW, Form::kVec, 0},
                      OpCase{"MADDx", MADDbc(XYZW, 3, 1, 2, BX), XYZW, Form::kBc, BX},
                      OpCase{"MADDz", MADDbc(XYZ, 3, 1, 2, BZ), XYZ, Form::kBc, BZ},
                      OpCase{"MADDw", MADDbc(XYZW, 3, 1, 2, BW), XYZW, Form::kBc, BW},
                      OpCase{"MADDq", MADDq(XYZW, 3, 1), XYZW, Form::kQ, 0},
                      OpCase{"MADDAx", MADDAbc(XYZW, 1, 2, BX), XYZW, Form::kBc, BX},
                      OpCase{"MADDAy", MADDAbc(XYZW, 1, 2, BY), XYZW, Form::kBc, BY},
                      OpCase{"MADDAz", MADDAbc(XYZ, 1, 2, BZ), XYZ, Form::kBc, BZ},
                      OpCase{"MSUBw", MSUBbc(XYZW, 3, 1, 2, BW), XYZW, Form::kBc, BW},
                      OpCase{"MAXx", MAXbc(XYZW, 3, 1, 2, BX), XYZW, Form::kBc, BX},
                      OpCase{"MINIw", MINIbc(XYZ, 3, 1, 2, BW), XYZ, Form::kBc, BW},
                      OpCase{"FTOI0", FTOI(0, XYZW, 2, 1), XYZW, Form::kVec, 0},
                      OpCase{"FTOI4", FTOI(1, XYZ, 2, 1), XYZ, Form::kVec, 0},
                      OpCase{"CLIPw", CLIP(1, 2), XYZW, Form::kVec, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
