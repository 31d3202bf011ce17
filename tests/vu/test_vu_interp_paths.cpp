// The table interpreter's loop (decoded lower kinds, the four-lane FMAC and
// flags, the stall kept with the decoded pair) against a plain loop built
// from the shared pieces: scalar upper classes, vu_exec_lower for every
// lower word, vu_update_mac_status. Random programs over edge-case values
// on both units, and a table of FMAC operands lane by lane.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "vu/vu1.h"
#include "vu/vu_analysis.h"
#include "vu/vu_asm.h"
#include "vu/vu_interp.h"
#include "vu/vu_memory.h"

using namespace vuasm;

namespace {

// The interpreter's rules one step at a time, nothing decoded ahead.
void reference_run(u32 unit, u32 entry) {
  VuRegs& r = vu_regs(unit);
  u8* const micro = unit ? vu1_micro : vu0_micro;
  u8* const data = unit ? vu1_data : vu0_data;
  // The same mask wraps both code and data addresses, so it relies on a power-of-two size; qwords
  // counts the same memory in 16-byte units.
  const u32 mask = unit ? kVu1MemSize - 1 : kVu0MemSize - 1;
  const u32 qwords = (unit ? kVu1MemSize : kVu0MemSize) / 16;
  // The flag step in the loop tests vu_has_flag_readers[unit], so the scan has to come before the
  // first pair.
  vu_rescan_flag_readers(unit);
  VuTiming t;
  vu_timing_init(t, r);
  // The final -1 is fsset's "nothing written" mark: the loop acts only on values of 0 or more and
  // puts -1 back afterwards.
  VuExecContext ctx{unit, &r, micro, data, mask, qwords, &t, nullptr, -1};
  // A pair is 8 bytes, lower word first, so the entry is wrapped into memory and rounded down to a
  // pair boundary.
  u32 pc = entry & mask & ~7u;
  // Keeping pc and npc apart gives the branch delay slot: a taken branch changes only what follows
  // npc, so the pair already in npc still runs.
  u32 npc = (pc + 8) & mask;
  // Two copies of the integer registers are enough because snap flips on every pair: what one pair
  // saves in snaps[snap], the next finds in snaps[snap ^ 1].
  u16 snaps[2][16];
  u32 snap = 0;
  bool use_snap = false, prev_e = false;
  for (u32 run = 0;;) {
    const u32 lower = vu_fetch_word(micro, pc);
    const u32 upper = vu_fetch_word(micro, pc + 4);
    const VuPredecoded d = vu_predecode(lower, upper);
    ++t.clock;
    t.stalls += vu_cached_stall(unit, micro, mask, pc);
    // A finished Q result has to land before the upper half is computed, since that half may read
    // Q.
    if (t.q_pending) vu_commit_q(micro, mask, t, r, pc, upper);
    // The upper result waits in res until the lower half has run. Both halves therefore read the
    // registers as they were before the pair, and the upper write wins where both target the same
    // field.
    u32 res[4] = {0, 0, 0, 0};
    u32 new_clip = 0;
    vu_compute_upper<VuTableArith>(d, r, res, new_clip);
    const bool next_branches = (vu_lower_op(vu_fetch_word(micro, npc)) & 0x78u) == kVuIbeq &&
                               !vu_i_bit(vu_fetch_word(micro, npc + 4));
    if (next_branches) std::memcpy(snaps[snap], r.vi, sizeof(r.vi));
    bool taken = false;
    u32 target = 0;
    if (vu_i_bit(upper)) {
      r.i = lower;
    } else {
      // A branch right after an integer write tests the values from before that write; nullptr
      // makes it use the live registers.
      ctx.prev_vi = use_snap ? snaps[snap ^ 1] : nullptr;
      vu_exec_lower(ctx, lower, pc, &target, &taken);
    }
    use_snap = next_branches && !vu_i_bit(upper) && !vu_lower_keeps_live_vi(lower);
    snap ^= 1;
    // Register 0 is constant, so writes to it are dropped, as are those of uppers with no
    // destination. ACC passes this test and is picked out below.
    if (d.dest < kVuDestNone && d.dest != 0) {
      u32* dst = d.dest == kVuDestAcc ? r.acc : r.vf[d.dest];
      // Mask bit 8 is field 0 and bit 1 is field 3, so a mask of 0xA writes fields 0 and 2.
      for (u32 f = 0; f < 4; ++f)
        if (d.mask & (8u >> f)) dst[f] = res[f];
    }
    // Without a flag reader in the program, MAC and status keep their old values; the interpreter
    // must skip them too or the comparison fails.
    if (d.flags && vu_has_flag_readers[unit]) {
      vu_update_mac_status(r, res, d.mask);
      vu_push_mac(t, t.clock, r.mac, r.status);
    }
    // This comes after the upper half's flags so that the written value replaces everything above
    // the low six bits, which stay live. For example, fsset 0xFC0 with status 0x045 gives 0xFC5.
    if (ctx.fsset >= 0) {
      r.status = static_cast<u32>(ctx.fsset) | (r.status & 0x3Fu);
      vu_push_mac(t, t.clock - 4, r.mac, r.status);
      ctx.fsset = -1;
    }
    if (d.op_class == kVuUpClip) {
      r.clip = new_clip;
      vu_push_clip(t, t.clock + t.stalls, new_clip);
    }
    // The constant registers are restored after the pair, not before the run, so odd starting
    // values are visible to the first pair only.
    r.vf[0][0] = r.vf[0][1] = r.vf[0][2] = 0;
    r.vf[0][3] = 0x3F800000u;
    r.vi[0] = 0;
    // Leaving here, before the counter, keeps the E-bit delay slot out of the instruction count.
    // npc already points past that slot: an E-bit pair at 0x40 without a branch ends with tpc
    // 0x50.
    if (prev_e) break;
    ++vu_interp_instructions;
    prev_e = vu_e_bit(upper);
    pc = npc;
    npc = taken ? target : (npc + 8) & mask;
    // Reaching the cap returns at once, skipping the final Q and tpc updates below.
    if (++run >= kVuInstructionCap) return;
  }
  // A division still in flight at the end is completed, so Q holds its result for whatever runs
  // next.
  if (t.q_pending) r.q = t.q_value;
  r.tpc = npc;
}

// Zeros, denormals, exponent 255, the largest magnitude, values whose
// products and sums overflow or underflow, and ordinary ones.
constexpr u32 kEdges[] = {
    0x00000000, 0x80000000, 0x00000001, 0x807FFFFF, 0x00400000, 0x00800000, 0x80800000, 0x00FFFFFF,
    0x3F800000, 0xBF800000, 0x3F800001, 0xBFC00000, 0x40490FDB, 0x3EAAAAAB, 0x7F7FFFFF, 0xFF7FFFFF,
    0x7F800000, 0xFF800000, 0x7FC00000, 0xFFFFFFFF, 0x7F800001, 0x7F000000, 0xFF000000, 0x5F000000,
    0x1F800000, 0x20000000, 0xA0000000, 0x0C000000, 0x33800000, 0x4B000000, 0xCB7FFFFF, 0x3F7FFFFF,
};

struct Rng {
  std::mt19937 g;
  explicit Rng(u32 seed) : g(seed) {}
  u32 below(u32 n) { return static_cast<u32>(g() % n); }
  // A quarter of the values are raw bits, a quarter have moderate exponents and half come from the
  // edge table.
  u32 value() {
    switch (below(4)) {
      case 0: return static_cast<u32>(g());
      // Sign and mantissa are random while the exponent field runs from 0x70 to 0x8F, a scale of
      // 2^-15 to 2^16, so that many sums and products stay in range.
      case 1: return (g() & 0x807FFFFFu) | ((0x70u + below(32)) << 23);  // moderate exponents
      default: return kEdges[below(sizeof kEdges / sizeof kEdges[0])];
    }
  }
};

// Registers 0-7 only, so values flow from one pair into the next.
struct Gen {
  Rng& rng;
  u32 reg() { return rng.below(8); }
  u32 dest() { return rng.below(16); }
  u32 bc() { return rng.below(4); }

  u32 upper() {
    const u32 d = dest(), fd = reg(), fs = reg(), ft = reg(), b = bc();
    // Numbers 28 and 29 have no case and fall through to NOP.
    switch (rng.below(30)) {
      case 0: return ADD(d, fd, fs, ft);
      case 1: return SUB(d, fd, fs, ft);
      case 2: return MUL(d, fd, fs, ft);
      case 3: return MADD(d, fd, fs, ft);
      case 4: return MSUB(d, fd, fs, ft);
      case 5: return ADDbc(d, fd, fs, ft, b);
      case 6: return SUBbc(d, fd, fs, ft, b);
      case 7: return MULbc(d, fd, fs, ft, b);
      case 8: return MADDbc(d, fd, fs, ft, b);
      case 9: return MSUBbc(d, fd, fs, ft, b);
      case 10: return MULq(d, fd, fs);
      case 11: return ADDi(d, fd, fs);
      case 12: return MADDq(d, fd, fs);
      case 13: return MSUBi(d, fd, fs);
      case 14: return SUBq(d, fd, fs);
      case 15: return MULAbc(d, fs, ft, b);
      case 16: return MADDAbc(d, fs, ft, b);
      case 17: return MSUBA(d, fs, ft);
      case 18: return ADDAi(d, fs);
      case 19: return MAX(d, fd, fs, ft);
      case 20: return MINIbc(d, fd, fs, ft, b);
      case 21: return ABS(d, ft, fs);
      case 22: return FTOI(rng.below(4), d, ft, fs);
      case 23: return ITOF(rng.below(4), d, ft, fs);
      case 24: return CLIP(fs, ft);
      case 25: return OPMULA(fs, ft);
      case 26: return OPMSUB(fd, fs, ft);
      case 27: return MULA(d, fs, ft);
      default: return NOP;
    }
  }

  // `left` pairs remain before the E-bit pair: branches go forward only.
  u32 lower(u32 left) {
    const u32 d = dest(), ft = reg(), fs = reg(), it = rng.below(8), is = rng.below(8);
    // The offset counts from the pair after the branch. Zero continues with that pair and `left`
    // lands on the E-bit pair, so no program can loop or jump past its end.
    const i32 off = static_cast<i32>(rng.below(left + 1));
    switch (rng.below(34)) {
      case 0: case 1: return LQI(d, ft, is);
      case 2: case 3: return SQI(d, fs, it);
      case 4: return LQ(d, ft, is, static_cast<i32>(rng.below(64)) - 32);
      case 5: return SQ(d, fs, it, static_cast<i32>(rng.below(64)) - 32);
      case 6: return IADDIU(it, is, rng.below(40));
      case 7: return ISUBIU(it, is, rng.below(40));
      case 8: return IADD(rng.below(8), is, it);
      case 9: return IADDI(it, is, static_cast<i32>(rng.below(16)) - 8);
      case 10: return IBNE(it, is, off);
      case 11: return IBEQ(it, is, off);
      case 12: return B(off);
      case 13: return BAL(it, off);
      case 14: return IBGTZ(is, off);
      case 15: return FSAND(it, rng.below(0x1000));
      case 16: return FMAND(it, is);
      case 17: return FSEQ(it, rng.below(0x1000));
      case 18: return FSSET(rng.below(0x1000));
      case 19: return FCAND(rng.below(0x1000000));
      case 20: return FCGET(it);
      case 21: return FCSET(rng.below(0x1000000));
      case 22: return DIV(fs, rng.below(4), ft, rng.below(4));
      case 23: return SQRT(ft, rng.below(4));
      case 24: return RSQRT(fs, rng.below(4), ft, rng.below(4));
      case 25: return WAITQ;
      case 26: return MOVE(d, ft, fs);
      case 27: return MR32(d, ft, fs);
      case 28: return MTIR(it, fs, rng.below(4));
      case 29: return MFIR(d, ft, is);
      case 30: return ILW(d, it, is, static_cast<i32>(rng.below(16)));
      default: return NOP_L;
    }
  }
};

// All that a run may change and the comparison looks at; microcode is left out because both runs
// execute the same program.
struct Snapshot {
  VuRegs regs;
  std::vector<u8> data;
  u64 instructions;
};

Snapshot take(u32 unit) {
  const u8* data = unit ? vu1_data : vu0_data;
  const u32 size = unit ? kVu1MemSize : kVu0MemSize;
  return {vu_regs(unit), std::vector<u8>(data, data + size), vu_interp_instructions};
}

// The snapshot must come from the same unit, since its data size decides how much is copied back.
void restore(u32 unit, const Snapshot& s) {
  vu_regs(unit) = s.regs;
  std::memcpy(unit ? vu1_data : vu0_data, s.data.data(), s.data.size());
  // The counter is global and keeps growing, so it is wound back to let both runs count from the
  // same start.
  vu_interp_instructions = s.instructions;
}

// Runs the program at entry both ways from the same state and compares
// everything the run leaves behind.
void expect_same_run(u32 unit, const char* what, u32 entry = 0) {
  // The order matters: the reference result is saved before the state is rewound for the
  // interpreter. A failed ASSERT leaves only this function, so callers have to check
  // HasFatalFailure() themselves.
  const Snapshot start = take(unit);
  reference_run(unit, entry);
  const Snapshot want = take(unit);
  restore(unit, start);
  vu_interpret(unit, entry);
  const Snapshot got = take(unit);
  const VuRegs& a = got.regs;
  const VuRegs& b = want.regs;
  // Registers are compared as bit patterns, so NaN encodings and the sign of zero count as
  // differences.
  for (u32 n = 0; n < 32; ++n)
    for (u32 f = 0; f < 4; ++f) ASSERT_EQ(a.vf[n][f], b.vf[n][f]) << what << ": vf" << n << "[" << f << "]";
  for (u32 f = 0; f < 4; ++f) ASSERT_EQ(a.acc[f], b.acc[f]) << what << ": acc[" << f << "]";
  for (u32 n = 0; n < 16; ++n) ASSERT_EQ(a.vi[n], b.vi[n]) << what << ": vi" << n;
  ASSERT_EQ(a.q, b.q) << what;
  ASSERT_EQ(a.p, b.p) << what;
  ASSERT_EQ(a.i, b.i) << what;
  ASSERT_EQ(a.r, b.r) << what;
  ASSERT_EQ(a.mac, b.mac) << what;
  ASSERT_EQ(a.status, b.status) << what;
  ASSERT_EQ(a.clip, b.clip) << what;
  ASSERT_EQ(a.tpc, b.tpc) << what;
  // The checks above give readable messages; this one catches any other byte of VuRegs that
  // differs.
  ASSERT_EQ(std::memcmp(&a, &b, sizeof(VuRegs)), 0) << what;
  ASSERT_TRUE(got.data == want.data) << what << ": data memory";
  ASSERT_EQ(got.instructions, want.instructions) << what;
}

void fill_state(u32 unit, Rng& rng, bool odd_zero_registers) {
  VuRegs& r = vu_regs(unit);
  std::memset(&r, 0, sizeof r);
  for (u32 n = 1; n < 32; ++n)
    for (u32 f = 0; f < 4; ++f) r.vf[n][f] = rng.value();
  for (u32 f = 0; f < 4; ++f) r.acc[f] = rng.value();
  // Integer registers serve as quadword addresses. Starting below 48 puts most early accesses
  // inside the 64 quadwords that get random data below.
  for (u32 n = 1; n < 16; ++n) r.vi[n] = static_cast<u16>(rng.below(48));
  r.vf[0][3] = 0x3F800000u;
  // Breaks the constant registers on purpose, to check that both loops restore them at the same
  // point; vi0 gets 1 to 9, never its proper 0.
  if (odd_zero_registers) {
    r.vf[0][0] = rng.value();
    r.vf[0][3] = rng.value();
    r.vi[0] = static_cast<u16>(1 + rng.below(9));
  }
  r.q = rng.value();
  r.i = rng.value();
  r.p = rng.value();
  r.r = rng.value() & 0x7FFFFFu;
  r.mac = rng.below(0x10000);
  r.status = rng.below(0x1000);
  r.clip = rng.below(0x1000000);
  u8* data = unit ? vu1_data : vu0_data;
  const u32 size = unit ? kVu1MemSize : kVu0MemSize;
  for (u32 a = 0; a < size; a += 4) {
    const u32 v = a < 64 * 16 ? rng.value() : 0;
    std::memcpy(data + a, &v, 4);
  }
}

// length pairs from `at`, then the E-bit pair and its delay slot; NOPs
// around.
void place_program(u32 unit, Rng& rng, u32 length, bool flag_reader_far, u32 at = 0) {
  u8* micro = unit ? vu1_micro : vu0_micro;
  const u32 mask = unit ? kVu1MemSize - 1 : kVu0MemSize - 1;
  // Clearing all of micro memory first removes the previous program, including flag readers that
  // would otherwise still be found.
  place(micro, mask, 0, std::vector<Pair>((mask + 1) / 8, Pair{NOP, NOP_L}));
  Gen g{rng};
  std::vector<Pair> code;
  for (u32 k = 0; k < length; ++k) {
    if (rng.below(12) == 0) {
      code.push_back({ADDi(XYZW, g.reg(), g.reg()) | kIBit, rng.value()});  // LOI
      continue;
    }
    // The pair at index k has length - k - 1 pairs between it and the E-bit pair, which bounds its
    // branch offset.
    code.push_back({g.upper(), g.lower(length - k - 1)});
  }
  code.push_back({NOP | kEBit, NOP_L});
  code.push_back({NOP, NOP_L});
  place(micro, mask, at, code);
  // Halfway through memory the FSAND is never executed, but its presence is enough to have MAC and
  // status kept for programs that read no flags themselves.
  if (flag_reader_far) place(micro, mask, (mask + 1) / 2, {{NOP, FSAND(5, 0xFFF)}});
  // Has to follow the last place(), so that nothing decoded from the earlier contents is used.
  vu_code_written(unit);
}

TEST(VuInterpPaths, RandomProgramsMatchThePlainLoop) {
  for (u32 unit = 0; unit < 2; ++unit) {
    for (u32 seed = 0; seed < 600; ++seed) {
      // Doubling the seed and adding the unit gives each unit and seed pair its own random stream.
      Rng rng(seed * 2 + unit);
      // Every fourth program runs across the end of micro memory.
      const u32 size = unit ? kVu1MemSize : kVu0MemSize;
      const u32 at = seed % 4 == 3 ? size - 8 * (1 + rng.below(20)) : 0;
      place_program(unit, rng, 8 + rng.below(40), rng.below(3) == 0, at);
      fill_state(unit, rng, rng.below(8) == 0);
      char what[48];
      std::snprintf(what, sizeof what, "unit %u seed %u", unit, seed);
      expect_same_run(unit, what, at);
      if (HasFatalFailure()) return;
      // The second run finds every pair decoded and its stall kept.
      fill_state(unit, rng, false);
      std::snprintf(what, sizeof what, "unit %u seed %u, again", unit, seed);
      expect_same_run(unit, what, at);
      if (HasFatalFailure()) return;
    }
  }
}

// A pair rewritten between runs, with and without telling the caches.
TEST(VuInterpPaths, RewrittenPairsAreDecodedAgain) {
  Rng rng(77);
  for (u32 round = 0; round < 40; ++round) {
    place_program(1, rng, 24, false);
    fill_state(1, rng, false);
    expect_same_run(1, "before the rewrite");
    if (HasFatalFailure()) return;
    Gen g{rng};
    // One of the 24 generated pairs is chosen, never the E-bit pair, so the program still ends.
    // lower(0) below limits a new branch to offset 0.
    const u32 at = 8 * rng.below(24);
    place(vu1_micro, 0x3FFF, at, {{g.upper(), g.lower(0)}});
    // Odd rounds announce the change; even rounds leave the interpreter to notice the different
    // words by itself.
    if (round & 1) vu_code_written(1);
    fill_state(1, rng, false);
    expect_same_run(1, "after the rewrite");
    if (HasFatalFailure()) return;
  }
}

// Every FMAC class and operand kind over the edge table, four operand
// combinations a run, against the scalar float rules; the FSAND makes the
// interpreter keep MAC and status.
TEST(VuInterpPaths, FmacLanesMatchTheScalarRules) {
  struct Form {
    const char* name;
    u32 upper;  // fd 3, fs 1, ft 2 (bc y), or Q / I
  };
  const Form forms[] = {
      {"ADD", ADD(XYZW, 3, 1, 2)},          {"SUB", SUB(XYZW, 3, 1, 2)},
      {"MUL", MUL(XYZW, 3, 1, 2)},          {"MADD", MADD(XYZW, 3, 1, 2)},
      {"MSUB", MSUB(XYZW, 3, 1, 2)},        {"ADDbc", ADDbc(XYZW, 3, 1, 2, BY)},
      {"SUBbc", SUBbc(XYZW, 3, 1, 2, BY)},  {"MULbc", MULbc(XYZW, 3, 1, 2, BY)},
      {"MADDbc", MADDbc(XYZW, 3, 1, 2, BY)}, {"MSUBbc", MSUBbc(XYZW, 3, 1, 2, BY)},
      {"ADDq", ADDq(XYZW, 3, 1)},           {"SUBq", SUBq(XYZW, 3, 1)},
      {"MULq", MULq(XYZW, 3, 1)},           {"MADDq", MADDq(XYZW, 3, 1)},
      {"MSUBq", MSUBq(XYZW, 3, 1)},         {"ADDi", ADDi(XYZW, 3, 1)},
      {"SUBi", SUBi(XYZW, 3, 1)},           {"MULi", MULi(XYZW, 3, 1)},
      {"MADDi", MADDi(XYZW, 3, 1)},         {"MSUBi", MSUBi(XYZW, 3, 1)},
      {"MADDAi", MADDAi(XYZW, 1)},          {"MSUBAq", MSUBAq(XYZW, 1)},
  };
  constexpr u32 n = sizeof kEdges / sizeof kEdges[0];
  VuRegs& r = vu1_regs;
  for (const Form& f : forms) {
    // The tested upper comes first and the other uppers are NOP, so the final MAC and status are
    // its own.
    place(vu1_micro, 0x3FFF, 0, {{f.upper, NOP_L}, {NOP | kEBit, FSAND(4, 0xFFF)}, {NOP, NOP_L}});
    vu_code_written(1);
    const VuPredecoded d = vu_predecode(NOP_L, f.upper);
    // The 32 table entries give 32768 operand triples, taken four at a time, one per lane.
    for (u32 k = 0; k < n * n * n; k += 4) {
      std::memset(&r, 0, sizeof r);
      r.vf[0][3] = 0x3F800000u;
      for (u32 lane = 0; lane < 4; ++lane) {
        // c is read as a three-digit number in base n: fs, then ft, then ACC. With n = 32, c =
        // 1234 picks entries 18, 6 and 1.
        const u32 c = k + lane;
        r.vf[1][lane] = kEdges[c % n];
        r.vf[2][lane] = kEdges[(c / n) % n];
        r.acc[lane] = kEdges[(c / n / n) % n];
      }
      // The scalar operands of the Q, I and broadcast forms walk the table too.
      r.vf[2][1] = r.q = r.i = kEdges[(k / 4) % n];
      // Copied once all operands are set: the scalar rules work on the copy while the interpreter
      // changes the live registers.
      VuRegs want = r;
      u32 res[4] = {0, 0, 0, 0}, clip = 0;
      vu_compute_upper<VuTableArith>(d, want, res, clip);
      u32* dst = d.dest == kVuDestAcc ? want.acc : want.vf[d.dest];
      // No mask is needed because every form in the table writes XYZW.
      for (u32 lane = 0; lane < 4; ++lane) dst[lane] = res[lane];
      vu_update_mac_status(want, res, d.mask);
      vu_interpret(1, 0);
      for (u32 lane = 0; lane < 4; ++lane)
        ASSERT_EQ(dst == want.acc ? r.acc[lane] : r.vf[d.dest][lane], dst[lane])
            << f.name << " case " << k + lane << " lane " << lane;
      // Flags are compared for the whole run, as one MAC word covers all four lanes.
      ASSERT_EQ(r.mac, want.mac) << f.name << " case " << k;
      ASSERT_EQ(r.status, want.status) << f.name << " case " << k;
    }
  }
}

}  // namespace
