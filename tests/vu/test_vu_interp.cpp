/*
 * Checks the table-driven interpreter at two levels: its arithmetic helpers are called directly
 * with bit patterns, and short microprograms are run on VU1 and once on VU0. A program test fills
 * registers and data, places code, calls vu_interpret and then reads the register record or data
 * memory. `load` adds the ending pairs itself, while `load_raw` and `place` store just what they
 * are given. The records and memories outlive a run, so tests that loop over a table call SetUp
 * before each case, and setup values must be written after it.
 */
#include "vu/vu_interp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "tests/support/capture_stderr.h"
#include "tests/vu/gif_capture.h"
#include "runtime/ee_context.h"
#include "tests/vu/vu_fixture.h"

using namespace vuasm;

namespace {

// ---- float rules ---------------------------------------------------------------------

TEST(VuFloatRules, OperandAndResultNormalisation) {
  struct Case {
    const char* name;
    u32 (*op)(u32, u32);
    u32 a, b, expected;
  };
  // This model has no numbers in exponent 255: such operands and overflowing results become
  // 0x7F7FFFFF with their sign, and denormals become zero with theirs. Sums round to nearest: 1 +
  // 2^-24 is a tie and stays 1, while 1 + 1.5 * 2^-24 goes up to 0x3F800001. The exact model
  // differs in both points.
  const Case cases[] = {
      {"largest plus largest stays largest", vu_fadd, 0x7F7FFFFF, 0x7F7FFFFF, 0x7F7FFFFF},
      {"exponent 255 operand is the largest", vu_fadd, 0x7F800000, 0x00000000, 0x7F7FFFFF},
      {"negative exponent 255 operand", vu_fadd, 0xFFC00000, 0x00000000, 0xFF7FFFFF},
      {"exponent 255 minus itself", vu_fsub, 0x7FFFFFFF, 0x7F800001, 0x00000000},
      {"denormal operand is zero", vu_fadd, 0x00400000, 0x3F800000, 0x3F800000},
      {"round to nearest even (tie)", vu_fadd, 0x3F800000, 0x33800000, 0x3F800000},
      {"round to nearest (above half)", vu_fadd, 0x3F800000, 0x33C00000, 0x3F800001},
      {"x - x is +0", vu_fsub, 0x40490FDB, 0x40490FDB, 0x00000000},
      {"-0 + -0", vu_fadd, 0x80000000, 0x80000000, 0x80000000},
      {"denormal times one", vu_fmul, 0x00000001, 0x3F800000, 0x00000000},
      {"negative denormal keeps the sign", vu_fmul, 0x80000001, 0x3F800000, 0x80000000},
      {"overflow is the largest", vu_fmul, 0x7F000000, 0x40000000, 0x7F7FFFFF},
      {"negative overflow", vu_fmul, 0xFF000000, 0x40000000, 0xFF7FFFFF},
      {"underflow to a denormal is zero", vu_fmul, 0x00800000, 0x3F000000, 0x00000000},
      {"negative underflow is -0", vu_fmul, 0x80800000, 0x3F000000, 0x80000000},
      {"exponent 255 squared", vu_fmul, 0x7F800000, 0x7F800000, 0x7F7FFFFF},
  };
  for (const Case& c : cases) EXPECT_EQ(c.op(c.a, c.b), c.expected) << c.name;
}

TEST(VuFloatRules, MacAndStatus) {
  // `res` holds finished results, so the flags are derived from the words alone, and only for the
  // fields that `mask` selects.
  struct Case {
    const char* name;
    u32 res[4];
    u32 mask;
    u32 status_before;
    u32 mac, status;
  };
  // MAC has four bits for each kind of flag, Z in 0-3, S in 4-7 and O in 12-15, with x as the
  // highest bit of a group and w as the lowest. Signs in x and w thus give 1001 in the S group,
  // 0x90. The status keeps Z, S and O in bits 0, 1 and 3 and repeats them six places higher as
  // sticky bits: S alone is 0x02 + 0x80 = 0x82.
  const Case cases[] = {
      {"largest value is no overflow", {0x7F7FFFFF, 0, 0, 0}, X, 0, 0x0000, 0x000},
      {"zero in y", {0x3F800000, 0, 0x3F800000, 0x3F800000}, XYZW, 0, 0x0004, 0x041},
      {"sign in x and w", {0xBF800000, 0x3F800000, 0x3F800000, 0xBF800000}, XYZW, 0, 0x0090, 0x082},
      {"all ones magnitude is O", {0x7FFFFFFF, 0, 0, 0}, X, 0, 0x8000, 0x208},
      {"fields outside the mask count nothing", {0, 0, 0x80000000, 0x7FFFFFFF}, X, 0, 0x0008, 0x041},
      {"empty mask clears MAC and bits 0-3", {0, 0, 0, 0}, 0, 0x3CF, 0x0000, 0x3C0},
      {"I, D and IS, DS stay", {0x3F800000, 0, 0, 0}, X, 0xC30, 0x0000, 0xC30},
      {"sticky Z stays when Z clears", {0x3F800000, 0, 0, 0}, X, 0x041, 0x0000, 0x040},
      {"sticky bits accumulate", {0x80000000, 0, 0, 0}, X, 0x041, 0x0088, 0x0C3},
  };
  for (const Case& c : cases) {
    VuRegs r{};
    // MAC starts full, so any bit that is merged instead of replaced shows up.
    r.mac = 0xFFFF;
    r.status = c.status_before;
    vu_update_mac_status(r, c.res, c.mask);
    EXPECT_EQ(r.mac, c.mac) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
  }
}

TEST(VuFloatRules, MaddRoundsTheProductFirst) {
  VuRegs r{};
  r.vf[1][0] = 0x3F800001;  // 1 + 2^-23: the square needs 47 bits
  r.vf[2][0] = 0x3F800001;
  r.acc[0] = 0xBF800002;  // -(1 + 2^-22), the rounded square
  u32 out[4] = {};
  u32 clip = 0;
  // The helper is called without a program: the pair is decoded on the spot and the result is read
  // from `out`, not from vf3. ACC + product is 0 only if the product was rounded to 1 + 2^-22
  // beforehand.
  vu_compute_upper<VuTableArith>(vu_predecode(0, MADD(X, 3, 1, 2)), r, out, clip);
  EXPECT_EQ(out[0], 0x00000000u) << "a fused multiply-add gives 2^-46";
  // MSUB gets the positive rounded square, so the same cancellation is tested for the subtracting
  // form.
  r.acc[0] = 0x3F800002;
  vu_compute_upper<VuTableArith>(vu_predecode(0, MSUB(X, 3, 1, 2)), r, out, clip);
  EXPECT_EQ(out[0], 0x00000000u);
}

TEST(VuFloatRules, Conversions) {
  struct Case {
    const char* name;
    bool ftoi;
    u32 shift, in, out;
  };
  // `shift` is the number of fraction bits in the integer. FTOI4 of 1.5 is 1.5 * 16 = 24, and
  // ITOF4 of 24 goes back to 1.5. Both directions cut off surplus bits: 0x7FFFFFFF has 31
  // significant bits and becomes 0x4EFFFFFF, where rounding to nearest would give 2^31.
  const Case cases[] = {
      {"FTOI0 2^31 saturates", true, 0, 0x4F000000, 0x7FFFFFFF},
      {"FTOI0 -2^31", true, 0, 0xCF000000, 0x80000000},
      {"FTOI0 largest below 2^31", true, 0, 0x4EFFFFFF, 0x7FFFFF80},
      {"FTOI4 1.5", true, 4, 0x3FC00000, 24},
      {"FTOI0 -1.5 truncates toward zero", true, 0, 0xBFC00000, 0xFFFFFFFF},
      {"FTOI0 below one", true, 0, 0x3F7FFFFF, 0},
      {"FTOI15 1.0", true, 15, 0x3F800000, 32768},
      {"FTOI12 0.5", true, 12, 0x3F000000, 2048},
      {"FTOI0 denormal", true, 0, 0x00000001, 0},
      {"FTOI12 exponent 255", true, 12, 0x7F800000, 0x7FFFFFFF},
      {"FTOI0 -0", true, 0, 0x80000000, 0},
      {"ITOF0 truncates", false, 0, 0x7FFFFFFF, 0x4EFFFFFF},
      {"ITOF0 -2^31", false, 0, 0x80000000, 0xCF000000},
      {"ITOF4 24", false, 4, 24, 0x3FC00000},
      {"ITOF12 1", false, 12, 1, 0x39800000},
      {"ITOF15 -32768", false, 15, 0xFFFF8000, 0xBF800000},
      {"ITOF0 0 is +0", false, 0, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.ftoi ? vu_ftoi(c.in, c.shift) : vu_itof(c.in, c.shift), c.out) << c.name;
}

TEST(VuFloatRules, MaxMiniKeys) {
  struct Case {
    const char* name;
    u32 fs, b, max, mini;
  };
  // Operands are compared as if denormals were zero, but the chosen word is returned unchanged, so
  // a denormal can come out. On a tie both functions return fs, as with 0x00000001 against +0.
  // Exponent 255 is not clamped here: 0x7F800000 ranks above 0x7F7FFFFF.
  const Case cases[] = {
      {"denormal fs versus +0 keeps fs", 0x00000001, 0x00000000, 0x00000001, 0x00000001},
      {"-0 versus +0 keeps fs", 0x80000000, 0x00000000, 0x80000000, 0x80000000},
      {"negative denormal versus 1", 0x80000005, 0x3F800000, 0x3F800000, 0x80000005},
      {"-1 versus 1", 0xBF800000, 0x3F800000, 0x3F800000, 0xBF800000},
      {"-2 versus -1", 0xC0000000, 0xBF800000, 0xBF800000, 0xC0000000},
      {"exponent 255 is the largest", 0x7F800000, 0x7F7FFFFF, 0x7F800000, 0x7F7FFFFF},
      {"negative exponent 255", 0xFFFFFFFF, 0xFF7FFFFF, 0xFF7FFFFF, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vu_max(c.fs, c.b), c.max) << c.name;
    EXPECT_EQ(vu_mini(c.fs, c.b), c.mini) << c.name;
  }
}

TEST(VuFloatRules, ClipJudgement) {
  struct Case {
    const char* name;
    u32 fs[4];
    u32 w;
    u32 bits;
  };
  // Each of x, y and z has two bits, above +|w| and below -|w|, starting with x at bit 0. y = 3
  // sets 0x04 and z = -3 sets 0x20, together 0x24. The fourth field of fs is not judged, and
  // equality counts as inside.
  const Case cases[] = {
      {"inside", {fbits(0.5f), fbits(-0.5f), 0, 0}, fbits(1.0f), 0x00},
      {"x above", {fbits(2.0f), 0, 0, 0}, fbits(1.0f), 0x01},
      {"x below", {fbits(-2.0f), 0, 0, 0}, fbits(1.0f), 0x02},
      {"y, z", {0, fbits(3.0f), fbits(-3.0f), 0}, fbits(1.0f), 0x24},
      {"w sign ignored", {fbits(2.0f), fbits(-2.0f), 0, 0}, fbits(-1.0f), 0x09},
      {"on the boundary is inside", {fbits(1.0f), fbits(-1.0f), 0, 0}, fbits(1.0f), 0x00},
      {"denormal w is zero", {0x00000002, 0x80000002, 0x3F800000, 0}, 0x00000001, 0x10},
  };
  for (const Case& c : cases) EXPECT_EQ(vu_clip_judge(c.fs, c.w), c.bits) << c.name;
  // The older judgements move up by six bits, the new one fills the gap and the result is cut to
  // 24 bits: 0xFFFFFF becomes 0xFFFFC0, and with 0x2A added 0xFFFFEA. The oldest of the four is
  // lost.
  EXPECT_EQ(vu_clip_next(0xFFFFFF, 0x2A), 0xFFFFEAu);
  EXPECT_EQ(vu_clip_next(0x000001, 0x00), 0x000040u);
}

// ---- upper instructions in a program --------------------------------------------------

using Vu1Interp = Vu1Fixture;

TEST_F(Vu1Interp, UpperOperations) {
  struct Case {
    const char* name;
    u32 upper;
    u32 expect[4];
    // The value 32 lies beyond the 32 VF registers, so it cannot clash with a real destination.
    u32 dest;  // 32: ACC
  };
  // vf1 = (1, 2, 3, 4), vf2 = (10, 20, 30, 40), ACC = (100, 200, 300, 400),
  // Q = 0.5, I = 3.
  const Case cases[] = {
      {"ADD", ADD(XYZW, 3, 1, 2), {fbits(11), fbits(22), fbits(33), fbits(44)}, 3},
      {"SUBbc w", SUBbc(XYZW, 3, 1, 2, BW), {fbits(-39), fbits(-38), fbits(-37), fbits(-36)}, 3},
      {"MULq", MULq(XYZW, 3, 1), {fbits(0.5f), fbits(1), fbits(1.5f), fbits(2)}, 3},
      {"ADDi", ADDi(XY, 3, 1), {fbits(4), fbits(5), 0, 0}, 3},
      {"MADD", MADD(XYZW, 3, 1, 2), {fbits(110), fbits(240), fbits(390), fbits(560)}, 3},
      {"MSUBbc x", upper(0x0C, XYZW, 2, 1, 3), {fbits(90), fbits(180), fbits(270), fbits(360)}, 3},
      {"MAXi", MAXi(XYZW, 3, 1), {fbits(3), fbits(3), fbits(3), fbits(4)}, 3},
      {"MINIbc y", MINIbc(XYZW, 3, 2, 1, BY), {fbits(2), fbits(2), fbits(2), fbits(2)}, 3},
      {"OPMULA", OPMULA(1, 2), {fbits(2 * 30), fbits(3 * 10), fbits(1 * 20), fbits(400)}, 32},
      {"OPMSUB", OPMSUB(3, 1, 2), {fbits(100 - 60), fbits(200 - 30), fbits(300 - 20), 0}, 3},
      {"MULAbc z", MULAbc(XYZW, 1, 2, BZ), {fbits(30), fbits(60), fbits(90), fbits(120)}, 32},
      {"MADDAbc x", MADDAbc(X, 1, 2, BX), {fbits(110), fbits(200), fbits(300), fbits(400)}, 32},
      {"ITOF0 into ft", ITOF(0, XYZW, 3, 4), {fbits(7), fbits(-1), 0, 0}, 3},
      {"FTOI4 into ft", FTOI(1, XYZW, 3, 1), {16, 32, 48, 64}, 3},
      {"ABS", ABS(XYZW, 3, 5), {fbits(1.5f), 0x00000000, 0x7F800000, 0x00000001}, 3},
  };
  for (const Case& c : cases) {
    // vf3 and ACC would otherwise carry one case's result into the next, where the untouched
    // fields are checked too.
    SetUp();
    set_vf(1, 1.0f, 2.0f, 3.0f, 4.0f);
    set_vf(2, 10.0f, 20.0f, 30.0f, 40.0f);
    // Integer bit patterns for ITOF0: 7 and -1. The words of vf5 are special values for ABS.
    set_vf(4, 7u, 0xFFFFFFFFu, 0u, 0u);
    set_vf(5, 0xBFC00000u, 0x80000000u, 0xFF800000u, 0x80000001u);
    r.acc[0] = fbits(100);
    r.acc[1] = fbits(200);
    r.acc[2] = fbits(300);
    r.acc[3] = fbits(400);
    r.q = fbits(0.5f);
    r.i = fbits(3.0f);
    load({{c.upper, NOP_L}});
    vu_interpret(1, 0);
    const u32* got = c.dest == 32 ? r.acc : r.vf[c.dest];
    for (int f = 0; f < 4; ++f) EXPECT_EQ(got[f], c.expect[f]) << c.name << " field " << f;
  }
}

TEST_F(Vu1Interp, IBitLoadsIAndUpperReadsTheOldI) {
  r.i = fbits(1.0f);
  set_vf(1, 1.0f, 1.0f, 1.0f, 1.0f);
  load({{ADDi(XYZW, 2, 1) | kIBit, fbits(5.0f)}, {ADDi(XYZW, 3, 1), NOP_L}});
  vu_interpret(1, 0);
  // The first ADDi still uses the old I, 1 + 1 = 2, although its own pair carries the literal 5.
  // The second gives 1 + 5 = 6.
  EXPECT_EQ(r.vf[2][0], fbits(2.0f));
  EXPECT_EQ(r.vf[3][0], fbits(6.0f));
  EXPECT_EQ(r.i, fbits(5.0f));
}

TEST_F(Vu1Interp, ClipWritesFlagsAndHistory) {
  r.clip = 0x3F;
  set_vf(1, 2.0f, -2.0f, 0.5f, 0.0f);
  set_vf(2, 0.0f, 0.0f, 0.0f, 1.0f);
  load({{CLIP(1, 2), NOP_L}, {CLIP(1, 2), NOP_L}});
  vu_interpret(1, 0);
  // Each CLIP finds x above and y below, 0x01 | 0x08 = 0x09. The history runs from 0x3F through
  // 0xFC9 to 0x3F249, so the second judgement must not overwrite the first.
  EXPECT_EQ(r.clip, ((((0x3Fu << 6) | 0x09u) << 6) | 0x09u) & 0xFFFFFFu);
}

TEST_F(Vu1Interp, MacAndStatusStayStaleWithoutFlagReaders) {
  r.mac = 0x1234;
  r.status = 0x0;
  set_vf(1, 0.0f, 0.0f, 0.0f, 0.0f);
  load({{ADD(XYZW, 2, 1, 1), NOP_L}});
  vu_interpret(1, 0);
  // MAC keeps its old value although all four results are zero. This interpreter leaves the flag
  // update out when no instruction in micro memory reads flags, so a test that looks at MAC or the
  // status needs such a reader.
  EXPECT_EQ(r.mac, 0x1234u);
  EXPECT_EQ(r.status, 0u);
  // The same program with a flag reader anywhere in micro memory.
  load_raw({{NOP, FSAND(1, 0)}}, 0x2000);
  // The FSAND at 0x2000 is never executed; its presence is enough. Four zeros then give Z for
  // every field, MAC 0xF, and the status 0x41.
  vu_interpret(1, 0);
  EXPECT_EQ(r.mac, 0x000Fu);
  EXPECT_EQ(r.status, 0x041u);
}

// ---- lower instructions --------------------------------------------------------------

struct LowerCase {
  const char* name;
  std::function<void(Vu1Fixture&)> setup;
  std::vector<Pair> code;
  std::function<void(Vu1Fixture&)> check;
};

TEST_F(Vu1Interp, LowerInstructions) {
  const LowerCase cases[] = {
      {"LQ with negative offset wraps",
       [](Vu1Fixture& f) { f.qword(1023)[1] = 77; },
       {{NOP, LQ(Y, 3, 0, -1)}},
       [](Vu1Fixture& f) { EXPECT_EQ(f.r.vf[3][1], 77u); }},
      {"LQ to VF0 writes nothing",
       [](Vu1Fixture& f) { f.qword(5)[0] = 9; },
       {{NOP, LQ(XYZW, 0, 0, 5)}},
       [](Vu1Fixture& f) { EXPECT_EQ(f.r.vf[0][0], 0u); }},
      {"SQ address wraps (1030 is 6)",
       [](Vu1Fixture& f) {
         // Quadword addresses are taken modulo 1024: 1030 - 1024 = 6. The mask leaves y of that
         // quadword at 0.
         f.r.vi[2] = 1030;
         f.set_vf(4, 1u, 2u, 3u, 4u);
       },
       {{NOP, SQ(X | W, 4, 2, 0)}},
       [](Vu1Fixture& f) {
         EXPECT_EQ(f.qword(6)[0], 1u);
         EXPECT_EQ(f.qword(6)[1], 0u);
         EXPECT_EQ(f.qword(6)[3], 4u);
       }},
      {"ILW takes the first selected field",
       [](Vu1Fixture& f) {
         // With Y and Z both selected y is taken, and only its low 16 bits fit the register:
         // 0x12345 becomes 0x2345.
         u32* q = f.qword(3);
         q[1] = 0x12345;
         q[2] = 7;
       },
       {{NOP, ILW(Y | Z, 5, 0, 3)}},
       [](Vu1Fixture& f) { EXPECT_EQ(f.r.vi[5], 0x2345u); }},
      {"ISW zero-extends",
       [](Vu1Fixture& f) { f.r.vi[5] = 0xFFFF; },
       {{NOP, ISW(X | Z, 5, 0, 2)}},
       [](Vu1Fixture& f) {
         // The upper half of the word is filled with zeros, so 0xFFFF does not turn into -1. The
         // unselected y stays as it was.
         EXPECT_EQ(f.qword(2)[0], 0xFFFFu);
         EXPECT_EQ(f.qword(2)[1], 0u);
         EXPECT_EQ(f.qword(2)[2], 0xFFFFu);
       }},
      {"ILWR and ISWR",
       [](Vu1Fixture& f) {
         f.r.vi[2] = 8;
         f.qword(8)[3] = 0x10001;
         f.r.vi[6] = 0x55;
       },
       {{NOP, ILWR(W, 5, 2)}, {NOP, ISWR(X, 6, 2)}},
       [](Vu1Fixture& f) {
         EXPECT_EQ(f.r.vi[5], 1u);
         EXPECT_EQ(f.qword(8)[0], 0x55u);
       }},
      {"IADDIU and ISUBIU wrap at 16 bits",
       [](Vu1Fixture& f) { f.r.vi[2] = 0xFFFF; },
       {{NOP, IADDIU(3, 2, 2)}, {NOP, ISUBIU(4, 0, 1)}, {NOP, IADDIU(0, 2, 5)}},
       [](Vu1Fixture& f) {
         // 0xFFFF + 2 wraps to 1 and 0 - 1 to 0xFFFF. The third instruction computes 4, but a
         // write to VI0 is lost.
         EXPECT_EQ(f.r.vi[3], 1u);
         EXPECT_EQ(f.r.vi[4], 0xFFFFu);
         EXPECT_EQ(f.r.vi[0], 0u);
       }},
      {"IADD, ISUB, IADDI, IAND, IOR",
       [](Vu1Fixture& f) {
         f.r.vi[1] = 0x00F0;
         f.r.vi[2] = 0x0F0F;
       },
       {{NOP, IADD(3, 1, 2)}, {NOP, ISUB(4, 1, 2)}, {NOP, IADDI(5, 1, -16)}, {NOP, IAND(6, 1, 2)},
        {NOP, IOR(7, 1, 2)}},
       [](Vu1Fixture& f) {
         EXPECT_EQ(f.r.vi[3], 0x0FFFu);
         EXPECT_EQ(f.r.vi[4], static_cast<u16>(0x00F0 - 0x0F0F));
         // The difference is negative, so the expected value is cut to 16 bits like the register:
         // 0xF1E1.
         EXPECT_EQ(f.r.vi[5], 0x00E0u);
         EXPECT_EQ(f.r.vi[6], 0x0000u);
         EXPECT_EQ(f.r.vi[7], 0x0FFFu);
       }},
      {"MOVE and MR32 (fs read first)",
       [](Vu1Fixture& f) { f.set_vf(1, 1u, 2u, 3u, 4u); },
       {{NOP, MOVE(X | Z, 2, 1)}, {NOP, MR32(XYZW, 1, 1)}},
       [](Vu1Fixture& f) {
         EXPECT_EQ(f.r.vf[2][0], 1u);
         EXPECT_EQ(f.r.vf[2][1], 0u);
         EXPECT_EQ(f.r.vf[2][2], 3u);
         // Source and destination are the same register, so all four fields have to be read before
         // any is written. Otherwise w would get the new x, 2, instead of the old one, 1.
         EXPECT_EQ(f.r.vf[1][0], 2u);
         EXPECT_EQ(f.r.vf[1][1], 3u);
         EXPECT_EQ(f.r.vf[1][2], 4u);
         EXPECT_EQ(f.r.vf[1][3], 1u);
       }},
      {"LQI and SQD with VI0 leave VI0 alone",
       [](Vu1Fixture& f) {
         f.qword(0)[0] = 11;
         f.set_vf(4, 5u, 6u, 7u, 8u);
       },
       {{NOP, LQI(X, 3, 0)}, {NOP, SQD(W, 4, 0)}},
       [](Vu1Fixture& f) {
         EXPECT_EQ(f.r.vf[3][0], 11u);
         // With VI0 the decrement has no effect either: the store goes to quadword 0, not to 1023.
         EXPECT_EQ(f.qword(0)[3], 8u);
         EXPECT_EQ(f.r.vi[0], 0u);
       }},
      {"LQI, SQI increment after; LQD, SQD decrement before",
       [](Vu1Fixture& f) {
         // vi2 goes 1023, 1024, 1025, using 1023 and then 1024, which is quadword 0. vi3 goes from
         // 0 to 0xFFFF, 0xFFFE and 0xFFFD, using 1023, 1022 and 1021. The order matters: the LQI
         // reads 21 from quadword 1023 before the SQD replaces it with 9.
         f.r.vi[2] = 1023;
         f.r.vi[3] = 0;
         f.qword(1023)[0] = 21;
         f.qword(1022)[0] = 22;
         f.set_vf(4, 9u, 9u, 9u, 9u);
       },
       {{NOP, LQI(X, 5, 2)}, {NOP, SQD(X, 4, 3)}, {NOP, LQD(X, 6, 3)}, {NOP, LQD(Y, 6, 3)}, {NOP, SQI(Y, 4, 2)}},
       [](Vu1Fixture& f) {
         EXPECT_EQ(f.r.vf[5][0], 21u);
         EXPECT_EQ(f.qword(1023)[0], 9u) << "SQD at 0xFFFF wraps to 1023";
         EXPECT_EQ(f.r.vf[6][0], 22u);
         EXPECT_EQ(f.r.vi[3], 0xFFFDu);
         EXPECT_EQ(f.r.vi[2], 1025u);
         EXPECT_EQ(f.qword(0)[1], 9u) << "SQI at 1024 wraps to 0";
       }},
      {"MTIR and MFIR",
       [](Vu1Fixture& f) { f.set_vf(1, 0u, 0u, 0x12348001u, 0u); },
       {{NOP, MTIR(2, 1, BZ)}, {NOP, MFIR(X | W, 3, 2)}},
       [](Vu1Fixture& f) {
         // MTIR keeps the low half of the word. MFIR extends the sign on the way back, so bit 15
         // of 0x8001 fills the upper half, unlike ISW.
         EXPECT_EQ(f.r.vi[2], 0x8001u);
         EXPECT_EQ(f.r.vf[3][0], 0xFFFF8001u);
         EXPECT_EQ(f.r.vf[3][1], 0u);
         EXPECT_EQ(f.r.vf[3][3], 0xFFFF8001u);
       }},
      {"RNEXT feeds back bits 4 and 22",
       [](Vu1Fixture& f) { f.r.r = 0x400010; },
       {{NOP, RNEXT(X, 3)}, {NOP, RNEXT(Y, 3)}},
       [](Vu1Fixture& f) {
         // Bits 4 and 22 are both set, so their exclusive or feeds in 0. The shift pushes bit 22
         // out of the 23-bit register and leaves 0x20; the next step gives 0x40. The register
         // value is placed in the fraction of 1.0, hence 0x3F800020.
         EXPECT_EQ(f.r.vf[3][0], 0x3F800020u);
         EXPECT_EQ(f.r.vf[3][1], 0x3F800040u);
         EXPECT_EQ(f.r.r, 0x40u);
       }},
      {"RNEXT with one feedback bit",
       [](Vu1Fixture& f) { f.r.r = 0x000010; },
       {{NOP, RNEXT(XYZW, 0)}},
       [](Vu1Fixture& f) {
         // Only bit 4 is set, so a 1 is fed in: 0x10 becomes 0x20 | 1. R advances even though VF0
         // takes no result.
         EXPECT_EQ(f.r.r, 0x21u);
         EXPECT_EQ(f.r.vf[0][0], 0u);
       }},
      {"RINIT, RXOR, RGET",
       [](Vu1Fixture& f) { f.set_vf(1, 0xFFFFFFFFu, 0x00F0F0F0u, 0u, 0u); },
       {{NOP, RINIT(1, BX)}, {NOP, RXOR(1, BY)}, {NOP, RGET(Z, 2)}},
       [](Vu1Fixture& f) {
         // R keeps 23 bits, so RINIT stores 0x7FFFFF and RXOR applies 0x70F0F0 without the
         // operand's top bit; 0x0F0F0F remains.
         EXPECT_EQ(f.r.r, 0x7FFFFFu ^ 0x70F0F0u);
         EXPECT_EQ(f.r.vf[2][2], 0x3F800000u | (0x7FFFFFu ^ 0x70F0F0u));
       }},
      {"MFP",
       [](Vu1Fixture& f) { f.r.p = 0x40400000; },
       {{NOP, MFP(Y, 2)}},
       [](Vu1Fixture& f) { EXPECT_EQ(f.r.vf[2][1], 0x40400000u); }},
      {"XTOP and XITOP of VU1",
       [](Vu1Fixture&) {
         // Entries 0 and 1 are what XTOP reads on VU0 and VU1, and entry 3 is what XITOP reads on
         // VU1. Each entry gets its own value so that a wrong index is noticed.
         vu_top_itop[0] = 1;
         vu_top_itop[1] = 0x123;
         vu_top_itop[2] = 2;
         vu_top_itop[3] = 0x45;
       },
       {{NOP, XTOP(2)}, {NOP, XITOP(3)}},
       [](Vu1Fixture& f) {
         EXPECT_EQ(f.r.vi[2], 0x123u);
         EXPECT_EQ(f.r.vi[3], 0x45u);
       }},
      {"FCSET, FCGET, FCEQ, FCOR, FCAND",
       [](Vu1Fixture&) {},
       {{NOP, FCSET(0xABCFFF)}, {NOP, FCGET(2)}, {NOP, FCEQ(0xABCFFF)}, {NOP, IADDIU(5, 1, 0)},
        {NOP, FCOR(0x543000)}, {NOP, IADDIU(6, 1, 0)}, {NOP, FCAND(0x000000)}},
       [](Vu1Fixture& f) {
         // The comparisons all answer in vi1, so the first two results are copied to vi5 and vi6
         // before the next one overwrites them. FCOR is true because 0xABCFFF | 0x543000 fills all
         // 24 bits; FCAND with 0 has no bit to find.
         EXPECT_EQ(f.r.clip, 0xABCFFFu);
         EXPECT_EQ(f.r.vi[2], 0xFFFu);
         EXPECT_EQ(f.r.vi[5], 1u);
         EXPECT_EQ(f.r.vi[6], 1u);
         EXPECT_EQ(f.r.vi[1], 0u);
       }},
      {"BAL links and JALR reads the old register",
       [](Vu1Fixture& f) { f.r.vi[3] = 0x40 / 8; },
       {{NOP, BAL(2, 2)}, {NOP, NOP_L}, {NOP, IADDIU(9, 0, 99)}, {NOP, JALR(3, 3)}, {NOP, NOP_L}},
       [](Vu1Fixture& f) {
         EXPECT_EQ(f.r.vi[2], 2u) << "address of the pair after the delay slot / 8";
         EXPECT_EQ(f.r.vi[9], 0u) << "skipped";
         // The jump uses the old vi3, 8 * 8 = 0x40, although the link (0x18 + 16) / 8 = 5 goes
         // into the same register. Two ending pairs at 0x40 then put TPC at 0x50.
         EXPECT_EQ(f.r.vi[3], (0x18u + 16) / 8);
         EXPECT_EQ(f.r.tpc, 0x50u);
       }},
  };
  for (const LowerCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.setup(*this);
    std::vector<Pair> code = c.code;
    // The case is recognised by the start of its name, so renaming it would take away the end of
    // the program at its jump target.
    if (std::string(c.name).rfind("BAL", 0) == 0) {
      // JALR to 0x40 where the program ends.
      load(code);
      load({}, 0x40);
    } else {
      load(code);
    }
    vu_interpret(1, 0);
    c.check(*this);
    // VI0 has to read 0 after each of the cases, including those that name it as a destination.
    EXPECT_EQ(r.vi[0], 0u);
  }
}

// The operands go into the x fields of vf1 and vf2. SQRT uses only `ft`, so its `fs` is a mere
// filler.
struct DivCase {
  const char* name;
  u32 lower;
  u32 fs, ft;
  u32 status_before;
  u32 q, status;
};

TEST_F(Vu1Interp, DivisionUnit) {
  const u32 div = DIV(1, BX, 2, BX), sqrt = SQRT(2, BX), rsqrt = RSQRT(1, BX, 2, BX);
  // A zero or denormal divisor gives the largest magnitude and sets D, bit 5. DIV takes the sign
  // from both operands, RSQRT from fs alone, so 1 / -0 is negative for DIV and positive for RSQRT.
  // DIV and RSQRT clear bits 4 and 5 on ordinary operands, while SQRT leaves 0x30 standing; bits
  // 10 and 11 pass through. Results are truncated: 1 / 3 is 0x3EAAAAAA, not the nearest value
  // 0x3EAAAAAB.
  const DivCase cases[] = {
      {"1 / +0", div, 0x3F800000, 0x00000000, 0, 0x7FFFFFFF, 0x20},
      {"-0 / +0", div, 0x80000000, 0x00000000, 0, 0xFFFFFFFF, 0x20},
      {"1 / -0", div, 0x3F800000, 0x80000000, 0, 0xFFFFFFFF, 0x20},
      {"1 / denormal", div, 0x3F800000, 0x00000001, 0, 0x7FFFFFFF, 0x20},
      {"zero divisor keeps the sticky bits", div, 0x3F800000, 0, 0xC00, 0x7FFFFFFF, 0xC20},
      {"+0 / 2 clears D", div, 0x00000000, 0x40000000, 0x30, 0x00000000, 0x00},
      {"-0 / 2", div, 0x80000000, 0x40000000, 0, 0x80000000, 0x00},
      {"1 / 3 truncates", div, 0x3F800000, 0x40400000, 0x20, 0x3EAAAAAA, 0x00},
      {"-6 / 2", div, 0xC0C00000, 0x40000000, 0, 0xC0400000, 0},
      {"exponent 255 taken exactly", div, 0x7F800000, 0x40000000, 0, 0x7F000000, 0},
      {"quotient above exponent 255", div, 0x7F7FFFFF, 0x00800000, 0, 0x7FFFFFFF, 0},
      {"SQRT 4", sqrt, 0, 0x40800000, 0x30, 0x40000000, 0x30},
      {"SQRT -4 ignores the sign", sqrt, 0, 0xC0800000, 0, 0x40000000, 0},
      {"SQRT 5 truncates", sqrt, 0, 0x40A00000, 0, 0x400F1BBC, 0},
      {"SQRT denormal", sqrt, 0, 0x80000001, 0, 0x00000000, 0},
      {"RSQRT 1 / sqrt 4", rsqrt, 0x3F800000, 0x40800000, 0x30, 0x3F000000, 0},
      {"RSQRT 1 / sqrt 6 truncates", rsqrt, 0x3F800000, 0x40C00000, 0, 0x3ED105EB, 0},
      {"RSQRT of a negative uses the magnitude", rsqrt, 0x3F800000, 0xC0800000, 0, 0x3F000000, 0},
      {"RSQRT -1 / 0", rsqrt, 0xBF800000, 0x00000000, 0, 0xFFFFFFFF, 0x20},
      {"RSQRT 1 / 0", rsqrt, 0x3F800000, 0x80000000, 0, 0x7FFFFFFF, 0x20},
      {"RSQRT -0 / 4", rsqrt, 0x80000000, 0x40800000, 0x20, 0x80000000, 0},
  };
  for (const DivCase& c : cases) {
    SetUp();
    r.vf[1][0] = c.fs;
    r.vf[2][0] = c.ft;
    r.status = c.status_before;
    // A recognisable old Q, so an operation that writes nothing cannot pass by chance.
    r.q = 0x12345678;
    load({{NOP, c.lower}});
    vu_interpret(1, 0);
    EXPECT_EQ(r.q, c.q) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
  }
}

TEST_F(Vu1Interp, ElementaryFunctions) {
  struct Case {
    const char* name;
    u32 lower;
    u32 v[4];
    u32 p;
  };
  // Expected for each reciprocal of zero in the table, whether the zero is a sum, a length, a root
  // or a plain operand. The sign of the zero does not matter: ERCPR of -0 gives the same positive
  // value.
  const u32 huge = 0x7F7FC99E;
  // ESADD leaves w out, 1 + 4 + 9 = 14, while ESUM includes it, 1 + 2 + 3 + 4 = 10. Exponent 255
  // is clamped to the largest single before the function is applied. The two-operand arctangents
  // take x as the second argument of atan2, so EATANxz of (-1, 2) is atan2(2, -1).
  const Case cases[] = {
      {"ESADD", EFU(0x70, 1, BX), {fbits(1), fbits(2), fbits(3), fbits(9)}, fbits(14)},
      {"ERSADD of zero", EFU(0x71, 1, BX), {0, 0x80000000, 0x00000005, fbits(9)}, huge},
      {"ERSADD", EFU(0x71, 1, BX), {fbits(2), 0, 0, 0}, fbits(0.25f)},
      {"ELENG", EFU(0x72, 1, BX), {fbits(3), fbits(4), 0, 0}, fbits(5)},
      {"ERLENG of zero", EFU(0x73, 1, BX), {0, 0, 0, fbits(1)}, huge},
      {"ESUM", EFU(0x76, 1, BX), {fbits(1), fbits(2), fbits(3), fbits(4)}, fbits(10)},
      {"ESQRT of a negative", EFU(0x78, 1, BY), {0, fbits(-16), 0, 0}, fbits(4)},
      {"ESQRT exponent 255", EFU(0x78, 1, BX), {0x7FFFFFFF, 0, 0, 0}, fbits(std::sqrt(3.4028235e38f))},
      {"ERSQRT of zero", EFU(0x79, 1, BZ), {0, 0, 0x00000003, 0}, huge},
      {"ERSQRT", EFU(0x79, 1, BW), {0, 0, 0, fbits(4)}, fbits(0.5f)},
      {"ERCPR of -0", EFU(0x7A, 1, BX), {0x80000000, 0, 0, 0}, huge},
      {"ERCPR", EFU(0x7A, 1, BX), {fbits(-4), 0, 0, 0}, fbits(-0.25f)},
      {"ESIN of exponent 255", EFU(0x7C, 1, BX), {0x7F800000, 0, 0, 0}, fbits(std::sin(3.4028235e38f))},
      {"EATAN", EFU(0x7D, 1, BX), {fbits(1), 0, 0, 0}, fbits(std::atan(1.0f))},
      {"EEXP negates", EFU(0x7E, 1, BX), {fbits(1), 0, 0, 0}, fbits(std::exp(-1.0f))},
      {"EATANxy", EFU(0x74, 1, BX), {fbits(1), fbits(1), 0, 0}, fbits(std::atan2(1.0f, 1.0f))},
      {"EATANxz", EFU(0x75, 1, BX), {fbits(-1), 0, fbits(2), 0}, fbits(std::atan2(2.0f, -1.0f))},
      {"WAITP keeps P", WAITP, {0, 0, 0, 0}, 0x11111111},
  };
  for (const Case& c : cases) {
    SetUp();
    r.p = 0x11111111;
    set_vf(1, c.v[0], c.v[1], c.v[2], c.v[3]);
    // MFP stands in the very next pair and must already deliver the new P, with no WAITP between
    // them.
    load({{NOP, c.lower}, {NOP, MFP(XYZW, 2)}});
    vu_interpret(1, 0);
    EXPECT_EQ(r.p, c.p) << c.name;
    EXPECT_EQ(r.vf[2][0], c.p) << c.name;
  }
}

TEST_F(Vu1Interp, XgkickSendsThePacketAtVi) {
  // The captured packets are kept globally, so those of earlier tests have to go first.
  gifcap::packets().clear();
  r.vi[2] = 1030;  // quadword 6
  u32* tag = qword(6);
  tag[0] = 0x8000 | 1;      // NLOOP 1, EOP
  tag[1] = 0x10000000u;     // PACKED, NREG 1
  qword(7)[0] = 0xABCD;
  load({{NOP, XGKICK(2)}});
  vu_interpret(1, 0);
  ASSERT_EQ(gifcap::packets().size(), 1u);
  EXPECT_EQ(gifcap::packets()[0].path, 1u);
  // One quadword for the tag and NLOOP 1 times NREG 1 for the data make 32 bytes. Byte 16 is the
  // lowest byte of 0xABCD in little-endian order.
  ASSERT_EQ(gifcap::packets()[0].bytes.size(), 32u);
  EXPECT_EQ(gifcap::packets()[0].bytes[16], 0xCD);
}

TEST_F(Vu1Interp, InstructionCap) {
  r.tpc = 0x1234;
  r.q = 7;
  // The branch at 8 goes to 8 + 8 - 8, itself, and its delay slot counts the rounds in vi3. The
  // DIV runs once and stays outside the loop.
  load_raw({{NOP, DIV(1, BX, 2, BX)}, {NOP, B(-1)}, {NOP, IADDIU(3, 3, 1)}});
  set_vf(1, 1.0f, 0.0f, 0.0f, 0.0f);
  set_vf(2, 2.0f, 0.0f, 0.0f, 0.0f);
  testsupport::StderrCapture cap;
  vu_interpret(1, 0x4000);
  EXPECT_EQ(cap.text(), "[vu1] program at 0x4000 did not end\n");
  EXPECT_EQ(r.tpc, 0x1234u);
  EXPECT_EQ(r.q, 7u) << "a pending Q stays pending";
  // After the DIV, cap - 1 pairs remain, and every second one is the IADDIU. The register holds 16
  // bits, so the expected count is reduced the same way.
  EXPECT_EQ(r.vi[3], static_cast<u16>((kVuInstructionCap - 1) / 2));
}

TEST_F(Vu1Interp, EntryWrapsAndTpc) {
  load({}, 0x100);
  vu_interpret(1, 0x4100);
  // 0x4100 wraps to 0x100. The empty program is just the two ending pairs, so TPC is 0x100 + 16.
  EXPECT_EQ(r.tpc, 0x110u);
  // A program across the end of micro memory.
  SetUp();
  load({{NOP, IADDIU(2, 0, 5)}}, 0x3FF8);
  vu_interpret(1, 0x3FF8);
  EXPECT_EQ(r.vi[2], 5u);
  EXPECT_EQ(r.tpc, 0x10u);
  // An entry inside a pair starts at that pair: no word is read past the end.
  r.vi[2] = 0;
  // vi2 was cleared first, so the 5 must come from this run: 0x3FFC is taken down to 0x3FF8 and
  // the same three pairs execute again.
  vu_interpret(1, 0x3FFC);
  EXPECT_EQ(r.vi[2], 5u);
  EXPECT_EQ(r.tpc, 0x10u);
}

// VU0 runs on the record inside the EE context with its own masks.
TEST(Vu0Interp, Vu0MemoriesAndRecord) {
  // 512 pairs of 8 bytes fill all 4096 bytes with harmless code, so nothing from an earlier test
  // remains. None of them has the E bit; the end has to come from the pair placed at 0x20.
  place(vu0_micro, 0xFFF, 0, std::vector<Pair>(512, Pair{NOP, NOP_L}));
  std::memset(vu0_data, 0, sizeof vu0_data);
  VuRegs& r = ps2::live_context.vu0;
  std::memset(&r, 0, sizeof r);
  r.vi[2] = 260;  // quadword 4 of 256
  r.vf[1][0] = 0x1234;
  // 0x204 * 8 is 0x1020, and VU0's mask brings it down to 0x20. With VU1's mask the jump would go
  // elsewhere.
  r.vi[3] = 0x200 + 0x20 / 8;  // JR wraps with 0xFFF
  vu_top_itop[0] = 0x77;
  vu_top_itop[1] = 0x88;
  // Four pairs from the last slot onwards occupy 0xFF8, 0, 8 and 0x10, so the code wraps and stays
  // clear of the end at 0x20.
  place(vu0_micro, 0xFFF, 0xFF8, {{NOP, SQ(X, 1, 2, 0)}, {NOP, XTOP(4)}, {NOP, JR(3)}, {NOP, NOP_L}});
  place(vu0_micro, 0xFFF, 0x20, {{NOP | kEBit, NOP_L}, {NOP, NOP_L}});
  // `place` only copies words; the interpreter has to be told separately.
  vu_code_written(0);
  vu_interpret(0, 0xFF8);
  EXPECT_EQ(reinterpret_cast<u32*>(vu0_data + 16 * 4)[0], 0x1234u);
  EXPECT_EQ(r.vi[4], 0x77u);
  EXPECT_EQ(r.tpc, 0x30u);
  // The record was cleared completely, w included, so the 1.0 was put there by the run.
  EXPECT_EQ(r.vf[0][3], 0x3F800000u);
}

TEST_F(Vu1Interp, PredecodedPairsFollowMicroMemory) {
  set_vf(1, 1.0f, 1.0f, 1.0f, 1.0f);
  load({{ADD(X, 2, 1, 1), NOP_L}});
  vu_interpret(1, 0);
  EXPECT_EQ(r.vf[2][0], fbits(2.0f));
  // Rewritten without notification: the stored words no longer match.
  place(vu1_micro, 0x3FFF, 0, {{MUL(X, 2, 2, 2), NOP_L}});
  // The interpreter has to compare its decoded pair with the words in memory. A stale ADD would
  // leave 1 + 1 = 2 again, while the new MUL gives 2 * 2 = 4.
  vu_interpret(1, 0);
  EXPECT_EQ(r.vf[2][0], fbits(4.0f));
}

}  // namespace
