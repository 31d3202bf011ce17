// The object state machine callback 0x3D62A0 of unit 0x3D4000: the near-side
// and rectangle test, the four states with their switches and the two-level
// output. Unit 0x3D8000 (the fold 0x3D80E8, the random float 0x3D8128) is
// the shared answers-in-turn stand-in; the matrix routines, the current
// matrix, the identity, sine and cosine, the random integer and the level
// routine are recording stubs with scripted answers, the projected point and
// the normalised direction written into the frame by their scripts. Every
// case is checked against a host model of the described steps with the
// console's arithmetic. The gp constants, the mode halves, the matrices at
// 0x4334C0 and 0x433400, the vector at 0x521BF0 and the answers are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "generated/units/003d8000/e_003d8000.h"
#include "tests/generated/003d4000/unit_3d4000.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/services_test.h"
#include "tests/generated/common/watched_stores.h"
#include "tests/support/capture_stderr.h"

ANSWERS_IN_TURN_UNIT(003d8000)

namespace {

using namespace services_test;
using answers_in_turn::Answer;
using U = kit::UnitInfo<0x3D4000>;

// kWrapY is never entered here: it marks the exclusive end of the routine's address range, for the
// cycle charge in check() and for the list of entry labels in the last test.
constexpr u32 kMachine = 0x3D62A0, kWrapY = 0x3D6B50;
constexpr u32 kCurrent = 0x3D1EE0, kIdentity = 0x356710, kRot3 = 0x34AD60, kTranslate = 0x34AA20,
              kMatMul = 0x34A7D8, kTimes = 0x34A7A8, kDivW = 0x34A978, kNormalise = 0x34A868, kDot = 0x34A840,
              kFold = 0x3D80E8, kRandF = 0x3D8128, kRandI = 0x3800D8, kSin = 0x407728, kCos = 0x407640,
              kLevels = 0x375930;
constexpr u32 kObj = 0x260000, kS = 0x261000, kM = 0x262000;
constexpr u32 kObjBytes = 0x70, kSBytes = 0x20, kMBytes = 0x60;
// The frame is 0x1D0 bytes, the same figure the resume tests give as .frame. The scripts write
// their results at offsets from this address, so a changed frame size moves every one of them.
constexpr u32 kRsp = kSp - 0x1D0;  // sp inside the routine
constexpr u32 kFixedVec = 0x521BF0;

// Every callee address above falls inside one of these units, for example kSin 0x407728 in
// 0x404000 and kLevels 0x375930 in 0x374000, so the list has to follow the callee constants.
class StateMachine
    : public Fixture<0x3D4000, 0x3D8000, 0x3D0000, 0x348000, 0x354000, 0x374000, 0x380000, 0x404000> {};

// Game data as fixtures, by gp offset.
struct Const {
  i32 off;
  float v;
};
// Several cases are tuned to these values: 4980.0 plus a climb of 20.0 meets -0x7C30 exactly,
// phases of 1.5, 2.0 and 2.75 straddle -0x7C04, and height 5000.0 is 2000.0 plus -0x7BF0. Changing
// a value here can turn an edge case into an ordinary one while it still passes.
constexpr Const kConsts[] = {
    {-0x7C48, 0.0625f}, {-0x7C44, 1.25f},  {-0x7C40, 0.375f},  {-0x7C3C, -0.5f},   {-0x7C38, 0.0078125f},
    {-0x7C34, 3.0f},    {-0x7C30, 5000.0f}, {-0x7C2C, 0.25f},  {-0x7C28, 0.75f},   {-0x7C24, 1.5f},
    {-0x7C20, 0.125f},  {-0x7C1C, -2.5f},  {-0x7C18, 600.0f},  {-0x7C14, -300.0f}, {-0x7C10, 2.5f},
    {-0x7C0C, 0.01f},   {-0x7C08, 1.75f},  {-0x7C04, 2.0f},    {-0x7C00, -1.125f}, {-0x7BFC, 0.625f},
    {-0x7BF8, 0.875f},  {-0x7BF4, 0.125f}, {-0x7BF0, 3000.0f}, {-0x7BEC, 0.5f},    {-0x7BE8, 0.3f},
    {-0x7BE4, 9.0f},    {-0x7BE0, 9.5f},   {-0x7BDC, 10.0f},   {-0x7BD8, 11.0f},   {-0x7BD4, 11.5f},
    {-0x7BD0, 12.0f},
};

// One run's input: the records, the mode halves, the projected point and the
// callees' answers.
struct In {
  // The defaults describe state 0 with an in-range point: 2048.0 lies inside both 0x6C0-0x940 and
  // 0x720-0x8E0 and z is positive, so the point test takes its 26-cycle path unless a case moves
  // it.
  u32 state = 0;
  i32 count = 10;
  u32 flag = 0;  // S+0x14
  u32 px = bits(2048.0f), py = bits(2048.0f), pz = bits(0.5f), pw = bits(2.0f);
  // Mode 0x11 permits the switch by itself, so with the defaults the count alone decides it.
  u16 mode = 0x11, mode_flag = 0;
  u16 mode_next = 0x5A5A, flag_next = 0xA5A5;  // the halves after each, not read
  float a40 = 0.25f, a44 = -1.5f, a48 = 0.75f, x50 = 100.0f, h54 = 1200.0f, z58 = -300.0f;
  float m0C = 0.5f, m10 = -0.25f, m1C = 40.0f, m28 = 1500.0f, m3C = 0.125f, m44 = 7.0f, m48 = 1.25f,
        m4C = 0.1f, m50 = 1.0f;
  // Answers are used up in call order. State 0 takes five (two for the motion block, three for the
  // output), rising in state 1 takes four, and the other paths take three, so six never run out.
  std::vector<u32> folds = {bits(0.3f), bits(-0.7f), bits(1.1f), bits(-1.3f), bits(0.9f), bits(2.1f)};
  // One for each of the four draws made when state 2 hands over to state 3; a switch into state 2
  // uses just the first.
  std::vector<u32> rands = {bits(0.25f), bits(0.5f), bits(0.75f), bits(0.125f)};
  u64 randint = 0xFFFFFFFF80000003ull;  // bit 0 set
  u32 sine = bits(0.5f), cosine = bits(-0.25f), d = bits(0.5f), nx = bits(0.25f);
  // An entry replaces the value of the same offset in kConsts. setup_of writes only the offsets
  // kConsts lists, so an override for any other offset would reach the model but not the routine.
  std::vector<Const> consts = {};  // overrides
};

// Overrides are searched before the defaults. An unknown offset fails the test and returns 0
// instead of stopping, so later mismatches in the same case may merely follow from it.
float konst(const In& in, i32 off) {
  for (const Const& k : in.consts)
    if (k.off == off) return k.v;
  for (const Const& k : kConsts)
    if (k.off == off) return k.v;
  ADD_FAILURE() << "no constant at gp" << off;
  return 0;
}
u32 kb(const In& in, i32 off) { return bits(konst(in, off)); }

// The three blocks get different byte patterns, and within a block no byte value repeats, as the
// factor is odd and the blocks are shorter than 256 bytes. A misplaced copy or a stray store
// therefore shows in the whole-block comparison.
u8 fill_obj(u32 i) { return static_cast<u8>(0x31 + 7 * i); }
u8 fill_s(u32 i) { return static_cast<u8>(0x93 + 5 * i); }
u8 fill_m(u32 i) { return static_cast<u8>(0x17 + 11 * i); }

struct Images {
  std::vector<u8> obj, s, m;
};

// There is no bounds check in put or get: off + 4 must not pass the end of the vector.
void put(std::vector<u8>& b, u32 off, u32 v) { std::memcpy(&b[off], &v, 4); }
u32 get(const std::vector<u8>& b, u32 off) {
  u32 v;
  std::memcpy(&v, &b[off], 4);
  return v;
}

// Builds the blocks as they stand before the run. setup_of copies them into memory and model()
// starts from the same images, so bytes the model leaves alone are expected to keep their pattern.
Images initial(const In& in) {
  Images im{std::vector<u8>(kObjBytes), std::vector<u8>(kSBytes), std::vector<u8>(kMBytes)};
  for (u32 i = 0; i < kObjBytes; ++i) im.obj[i] = fill_obj(i);
  for (u32 i = 0; i < kSBytes; ++i) im.s[i] = fill_s(i);
  for (u32 i = 0; i < kMBytes; ++i) im.m[i] = fill_m(i);
  // The object carries the addresses of the other two blocks; the routine receives just the object
  // in a0 and has to reach both through these words.
  put(im.obj, 0x28, kS);
  put(im.obj, 0x30, kM);
  put(im.obj, 0x40, bits(in.a40));
  put(im.obj, 0x44, bits(in.a44));
  put(im.obj, 0x48, bits(in.a48));
  put(im.obj, 0x50, bits(in.x50));
  put(im.obj, 0x54, bits(in.h54));
  put(im.obj, 0x58, bits(in.z58));
  put(im.s, 0x0C, in.state);
  put(im.s, 0x10, static_cast<u32>(in.count));
  put(im.s, 0x14, in.flag);
  const std::pair<u32, float> m[] = {{0x0C, in.m0C}, {0x10, in.m10}, {0x1C, in.m1C}, {0x28, in.m28}, {0x3C, in.m3C},
                                     {0x44, in.m44}, {0x48, in.m48}, {0x4C, in.m4C}, {0x50, in.m50}};
  for (const auto& [off, v] : m) put(im.m, off, bits(v));
  return im;
}

// Lays words out low byte first: 0x11223344 becomes 44 33 22 11.
std::vector<u8> le(std::initializer_list<u32> words) {
  std::vector<u8> b;
  for (u32 w : words)
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<u8>(w >> (8 * i)));
  return b;
}

// The input is captured by value, so the returned setup does not depend on the caller's variable.
// The ranges under .writes cover the words model() stores to, so a new store there needs its range
// here.
harness::Setup setup_of(const In& in) {
  return {.init = from_marked(kSp, kGp,
                              [in](EeContext& c) {
                                const Images im = initial(in);
                                std::memcpy(ram(kObj), im.obj.data(), kObjBytes);
                                std::memcpy(ram(kS), im.s.data(), kSBytes);
                                std::memcpy(ram(kM), im.m.data(), kMBytes);
                                for (const Const& k : kConsts) wrf(kGp + k.off, konst(in, k.off));
                                wr16(kGp - 0x74D0, in.mode);
                                // The neighbouring half holds a non-zero pattern, so a word-wide
                                // read of the mode would not compare equal to 0x11 or 4.
                                wr16(kGp - 0x74CE, in.mode_next);
                                wr16(kGp - 0x7434, in.mode_flag);
                                wr16(kGp - 0x7432, in.flag_next);
                                // Four distinct words, 0xBE000000, 0xBE010101 and so on, let the
                                // frame test recognise each component of the copied vector.
                                for (u32 i = 0; i < 4; ++i) wr32(kFixedVec + 4 * i, 0xBE000000u + 0x10101u * i);
                                // The same setup is run more than once, by checked_run and then by
                                // own_cycles, so each run must rewind the turn counters and
                                // rebuild the queues or it would begin on leftover answers.
                                answers_in_turn::restart();
                                answers_in_turn::answers.clear();
                                for (u32 f : in.folds) answers_in_turn::answers[kFold].push_back(Answer{0, f});
                                for (u32 r : in.rands) answers_in_turn::answers[kRandF].push_back(Answer{0, r});
                                // The product's transform leaves w for the divide; the divide
                                // leaves the projected point.
                                harness::script(kTimes, {.writes = {{ram(kRsp + 0x80),
                                                                     le({0x11111111, 0x22222222, 0x33333333, in.pw})}}});
                                // Scripts write to fixed addresses, not to the one passed as an
                                // argument. The second kTimes call is aimed at kRsp + 0x120, but
                                // the direction found there comes from the kNormalise script.
                                harness::script(kDivW, {.writes = {{ram(kRsp + 0x80), le({in.px, in.py, in.pz, in.pw})}}});
                                harness::script(kNormalise, {.writes = {{ram(kRsp + 0x120),
                                                                         le({in.nx, bits(0.5f), bits(-0.75f), 0})}}});
                                // The result is taken from f0; the non-zero v0 would show up if
                                // the integer register were used instead.
                                harness::script(kDot, {.v0 = 0x1234, .f0 = in.d});
                                harness::script(kSin, {.v0 = 0, .f0 = in.sine});
                                harness::script(kCos, {.v0 = 0, .f0 = in.cosine});
                                harness::script(kRandI, {.v0 = in.randint});
                                // These three must survive the run: check() compares them at the
                                // end, and the frame test looks for the same marks in their save
                                // slots.
                                c.fpr[20] = 0x20202020;
                                c.fpr[21] = 0x21212121;
                                c.fpr[22] = 0x22222222;
                                c.gpr[a0].lo = kObj;
                              }),
          .memory = {{ram(kObj), kObjBytes}, {ram(kS), kSBytes}, {ram(kM), kMBytes}},
          .writes = {{kObj + 0x40, 0x1C},
                     {kS + 0x0C, 0x0C},
                     {kM + 0x0C, 8},
                     {kM + 0x1C, 4},
                     {kM + 0x28, 4},
                     {kM + 0x3C, 4},
                     {kM + 0x44, 0x10}}};
}

// ---- the model -----------------------------------------------------------------------------

u32 add(u32 a, u32 b) { return fpu_add(a, b); }
u32 sub(u32 a, u32 b) { return fpu_sub(a, b); }
u32 mul(u32 a, u32 b) { return fpu_mul(a, b); }
// fpu_div leaves its quotient in a context register instead of returning it, hence the throwaway
// context.
u32 quot(u32 a, u32 b) {
  EeContext c{};
  fpu_div(c, 0, a, b);
  return c.fpr[0];
}
u32 cvt(i32 v) { return fpu_cvt_s(v); }
u32 F(float f) { return bits(f); }

struct Call {
  u32 target;
  // Calls for which f12 is not compared hold 0 on both sides; besides the three named, the value
  // handed to kDivW is compared too.
  u32 f12;  // checked for the folds, sine and cosine
  bool operator==(const Call&) const = default;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Call; without it a failed comparison prints raw bytes.
void PrintTo(const Call& c, std::ostream* os) { *os << std::hex << c.target << "(" << c.f12 << ")"; }

struct Want {
  Images im;
  std::vector<Call> calls;
  // Expected a0 and a1 of the closing kLevels call, cut to 16 bits.
  u32 level0 = 0, level1 = 0;
};

// Recomputes the run from the input alone. Values are raw float bits and each operation goes
// through the console helpers, which round step by step, so regrouping an expression can change
// the last bit and fail the comparison. The rectangle test is absent because it leaves no trace in
// memory.
Want model(const In& in) {
  Want w{initial(in), {}, 0, 0};
  std::vector<u8>& o = w.im.obj;
  std::vector<u8>& s = w.im.s;
  std::vector<u8>& m = w.im.m;
  std::size_t next_fold = 0, next_rand = 0;
  auto call = [&](u32 t, u32 f12 = 0) { w.calls.push_back({t, f12}); };
  // Records the argument and returns the next scripted answer, which does not depend on that
  // argument. Checking the recorded f12 is therefore what proves the routine passed the right
  // angle.
  auto fold = [&](u32 f12) {
    call(kFold, f12);
    const u32 r = in.folds[std::min(next_fold, in.folds.size() - 1)];
    ++next_fold;
    return r;
  };
  auto rand = [&] {
    call(kRandF);
    const u32 r = in.rands[std::min(next_rand, in.rands.size() - 1)];
    ++next_rand;
    return r;
  };
  // Only bit 0 of the random integer counts: the default 0xFFFFFFFF80000003 is odd and gives 1.0,
  // while 0x7FFFFFFE is even and gives -1.0.
  auto direction = [&] {
    call(kRandI);
    put(m, 0x50, (in.randint & 1) ? F(1.0f) : F(-1.0f));
  };
  auto k = [&](i32 off) { return kb(in, off); };
  for (u32 t : {kCurrent, kIdentity, kRot3, kTranslate, kMatMul, kTimes}) call(t);
  // The w left by the product travels to the divide in f12, so it belongs to the compared call
  // list.
  call(kDivW, in.pw);
  // Written as "not below zero" so that both 0.0 and -0.0 count as near.
  const bool near = !lt(in.pz, 0);
  // The move to state 2, shared by states 0 and 1, which differ just in the three constants. It
  // needs a count of at least 600 and either mode 0x11 or mode 4 with a zero flag half.
  auto sw = [&](i32 count, i32 c_end, i32 c_a, i32 c_b) {
    if (count < 600) return;
    const i16 mode = static_cast<i16>(in.mode);
    if (!(mode == 0x11 || (mode == 4 && in.mode_flag == 0))) return;
    put(s, 0x10, 0);
    put(s, 0x0C, 2);
    put(m, 0x1C, 0);
    // The current height becomes the base that state 2 adds its climb to, so the caller must have
    // stored the new height before it gets here.
    put(m, 0x28, get(o, 0x54));
    put(m, 0x48, k(c_end));
    // The ease starts from the angle as it is before the output section folds it.
    put(m, 0x3C, get(o, 0x40));
    const u32 r = rand();
    // With the state 0 constants and the default input: 0.25 * 0.375 = 0.09375, -0.5 - 0.09375 =
    // -0.59375, and -1.5 added gives -2.09375.
    put(m, 0x4C, add(get(o, 0x44), sub(k(c_b), mul(r, k(c_a)))));
    direction();
  };
  // The state is compared as a signed word; a value outside 0 to 3 changes nothing here and goes
  // straight to the output.
  const i32 state = static_cast<i32>(in.state);
  if (state == 0) {
    if (near) put(s, 0x10, get(s, 0x10) + 1);
    put(m, 0x0C, add(get(m, 0x0C), k(-0x7C48)));
    put(m, 0x10, add(get(m, 0x10), k(-0x7C48)));
    // Both sums are stored before either is folded. By default the folds receive 0.5625 and
    // -0.1875, and the sine then gets the first answer, 0.3, not the raw sum.
    put(m, 0x0C, fold(get(m, 0x0C)));
    put(m, 0x10, fold(get(m, 0x10)));
    call(kSin, get(m, 0x0C));
    // By default 1500.0 + 0.5 * 100.0 = 1550.0.
    put(o, 0x54, add(get(m, 0x28), mul(in.sine, F(100.0f))));
    // The count is read again after the increment, so 599 on the near side switches in this very
    // run, while 599 on the far side stays 599 and does not.
    sw(static_cast<i32>(get(s, 0x10)), -0x7C44, -0x7C40, -0x7C3C);
  } else if (state == 1) {
    if (get(s, 0x14) == 0) {
      const u32 h = sub(get(o, 0x54), F(2.0f));
      put(o, 0x54, h);
      // Strictly below zero: a height of 2.0 sinks to exactly 0.0 and keeps the flag clear until
      // the next run, whereas 1.5 goes to -0.5 and is pulled up to 0.0 with the flag set.
      if (lt(h, 0)) {
        put(o, 0x54, 0);
        put(s, 0x14, 1);
      }
    } else {
      i32 c = static_cast<i32>(get(s, 0x10));
      // From 120 on the height is left alone and the count moves on the near side alone; below 120
      // it moves on either side.
      if (c >= 120) {
        if (near) put(s, 0x10, static_cast<u32>(++c));
        sw(c, -0x7C00, -0x7BFC, -0x7BF8);
      } else {
        const u32 c08 = k(-0x7C08);
        put(s, 0x10, static_cast<u32>(c + 1));
        // The phase uses the count before the increment, the ramp below the one after it. For
        // count 60 the fold receives 60 * 1.75 / 60 + 1.75 = 3.5.
        const u32 f21 = fold(add(quot(mul(cvt(c), c08), F(60.0f)), c08));
        u32 f20 = quot(cvt(c + 1), F(120.0f));
        call(kSin, f21);
        u32 g = in.sine;
        f20 = mul(f20, f20);
        // Past -0x7C04 the sine is faded out linearly. A phase of 2.75 gives 1 - 0.75 / 1.75,
        // about 0.571; a phase of exactly 2.0 leaves it untouched.
        if (lt(k(-0x7C04), f21)) g = mul(g, sub(F(1.0f), quot(sub(f21, k(-0x7C04)), c08)));
        // The ramp is squared, so the swing grows slowly at first. At count 119 the ramp is 120 /
        // 120 = 1.0, and with a sine of 0.5 the height is 15.0.
        put(o, 0x54, mul(mul(f20, F(30.0f)), g));
        sw(c + 1, -0x7C00, -0x7BFC, -0x7BF8);
      }
    }
  } else if (state == 2) {
    const i32 c = static_cast<i32>(get(s, 0x10)) + 1;
    put(s, 0x10, static_cast<u32>(c));
    const u32 f20 = quot(cvt(c), F(450.0f));
    // The climb gathers speed with the count: count 11 adds 11 / 450 * 20, about 0.489, to the
    // 40.0 already there, for a height of about 1540.489.
    put(m, 0x1C, add(get(m, 0x1C), mul(f20, F(20.0f))));
    put(o, 0x54, add(get(m, 0x28), get(m, 0x1C)));
    put(o, 0x44, add(get(o, 0x44), mul(mul(get(m, 0x50), k(-0x7C38)), f20)));
    // The ease ends after count 329, and object + 0x40 then keeps its last value while the climb
    // and the turn go on.
    if (c <= 329) {
      const u32 span = sub(get(m, 0x48), get(m, 0x3C));
      call(kCos, add(quot(mul(cvt(c), k(-0x7C34)), F(330.0f)), k(-0x7C34)));
      // The cosine is mapped from -1..1 to 0..1. By default (-0.25 + 1) * 0.5 = 0.375, and 0.125 +
      // 1.125 * 0.375 = 0.546875.
      put(o, 0x40, add(get(m, 0x3C), mul(span, mul(add(in.cosine, F(1.0f)), F(0.5f)))));
    }
    if (lt(k(-0x7C30), get(o, 0x54))) {
      // The count at S + 0x10 is not reset here, unlike in the switch to state 2: state 3 counts
      // back down from wherever the climb ended.
      put(s, 0x0C, 3);
      put(m, 0x1C, 0);
      put(m, 0x28, get(o, 0x54));
      // State 3 eases from the angle saved at M + 0x3C towards this end value, so it finishes
      // level at 0.0.
      put(m, 0x48, 0);
      put(m, 0x3C, get(o, 0x40));
      put(o, 0x44, add(sub(k(-0x7C24), mul(rand(), k(-0x7C28))), k(-0x7C2C)));
      // This overwrites the line before, yet both draws and both stores are kept, since the random
      // answers come in sequence and dropping one would shift the two position draws below. By
      // default the values are 1.5625, then -2.3125.
      put(o, 0x44, add(sub(k(-0x7C1C), mul(rand(), k(-0x7C20))), k(-0x7C2C)));
      // The third and fourth draws place x and z anew: by default 2000 - 0.75 * 4000 = -1000.0 and
      // 0.125 * 600 - 300 = -225.0.
      put(o, 0x50, sub(F(2000.0f), mul(rand(), F(4000.0f))));
      put(o, 0x58, add(mul(rand(), k(-0x7C18)), k(-0x7C14)));
      direction();
    }
  } else if (state == 3) {
    const i32 c = static_cast<i32>(get(s, 0x10)) - 1;
    put(s, 0x10, static_cast<u32>(c));
    const u32 f20 = quot(cvt(c), F(450.0f));
    // The offset starts from 0 at the switch and is reduced, so the height falls below the base
    // saved in M + 0x28, fast at first and slower as the count nears zero.
    put(m, 0x1C, sub(get(m, 0x1C), mul(f20, F(20.0f))));
    put(o, 0x54, add(get(m, 0x28), get(m, 0x1C)));
    if (c <= 329) {
      const u32 span = sub(get(m, 0x48), get(m, 0x3C));
      call(kCos, add(quot(mul(cvt(c), k(-0x7C10)), F(330.0f)), k(-0x7C10)));
      // The complement of state 2's factor: a cosine of -0.25 gives 1 - 0.375 = 0.625.
      const u32 back = sub(F(1.0f), mul(add(in.cosine, F(1.0f)), F(0.5f)));
      put(o, 0x40, add(get(m, 0x3C), mul(span, back)));
      // The turn is scaled by count / 330 here, not by the count / 450 that state 2 uses, and it
      // stops altogether above 329.
      put(o, 0x44, add(get(o, 0x44), mul(mul(get(m, 0x50), k(-0x7C0C)), quot(cvt(c), F(330.0f)))));
      // Reached when the count passes from 0 to -1. The ease and the turn above have already run
      // for -1, so the values saved here include that last step.
      if (c < 0) {
        put(m, 0x0C, 0);
        put(m, 0x10, 0);
        put(m, 0x1C, 0);
        put(m, 0x28, get(o, 0x54));
        put(m, 0x3C, get(o, 0x40));
        put(m, 0x44, get(o, 0x48));
        put(s, 0x0C, 1);
        // With the flag cleared, state 1 begins by sinking to the ground; its rise waits until the
        // height has gone below zero.
        put(s, 0x14, 0);
        put(s, 0x10, 0);
      }
    }
  }
  // The output.
  put(o, 0x40, fold(get(o, 0x40)));
  // The three angles are folded and stored before the matrices are built, because the rotation is
  // handed the address of these very fields.
  put(o, 0x44, fold(get(o, 0x44)));
  put(o, 0x48, fold(get(o, 0x48)));
  for (u32 t : {kCurrent, kIdentity, kRot3, kTranslate, kMatMul, kTimes, kNormalise, kDot, kLevels}) call(t);
  const u32 one = F(1.0f), two = F(2.0f);
  // With d = 0.5 this is 0.5 + 1 + 0.125 = 1.625, below the cap of 2.0, and the base level becomes
  // 1.625 * 0.5 * 2048 = 1664.
  u32 f4 = add(add(in.d, one), k(-0x7BF4));
  if (lt(two, f4)) f4 = two;
  u32 g = mul(mul(f4, F(0.5f)), F(2048.0f));
  // Height 2000.0 leaves the level whole and 5000.0 brings it to zero. Higher still it would turn
  // negative, hence the clamp; below 2000.0 the factor exceeds 1.
  g = mul(g, sub(one, quot(sub(get(o, 0x54), F(2000.0f)), k(-0x7BF0))));
  if (lt(g, 0)) g = 0;
  const bool left = lt(in.nx, 0);
  // The mask clears the sign bit, giving the magnitude of d. For d = 0.5 and x not negative, kk =
  // 0.5 * 0.3 + 1 = 1.15, and the other side gets 2 - 1.15 = 0.85.
  const u32 kk = add(mul(sub(one, in.d & 0x7FFFFFFFu), k(left ? -0x7BEC : -0x7BE8)), one);
  const u32 first = left ? sub(two, kk) : kk, second = left ? kk : sub(two, kk);
  // At height 2000.0 with the defaults, level1 is 1664 * 1.15 = 1913.6, cut to 1913, and level0 is
  // 1664 * 0.85 = 1414.4, cut to 1414. A negative x gives the larger share to level0 instead.
  w.level1 = static_cast<u32>(fpu_cvt_w(mul(g, first))) & 0xFFFF;
  w.level0 = static_cast<u32>(fpu_cvt_w(mul(g, second))) & 0xFFFF;
  return w;
}

struct Case {
  const char* what;
  // May be null, which runs the case on the default input.
  std::function<void(In&)> set;
  u64 cycles = 0;  // the routine's own charge, where asserted
};

// Clears f12 for callees that do not take it, since the register then holds whatever earlier
// arithmetic left there and would spoil the comparison with the model.
std::vector<Call> calls_seen(const harness::Outcome& o) {
  std::vector<Call> v;
  for (const harness::StubCall& c : o.calls) {
    const bool f12 = c.target == kFold || c.target == kSin || c.target == kCos || c.target == kDivW;
    v.push_back({c.target, f12 ? c.f12 : 0});
  }
  return v;
}

// Runs the routine and the model on one input and compares the three blocks, the call list, the
// two levels and the preserved registers. memory[0] to memory[2] follow the order of .memory in
// setup_of.
void check(const Case& k) {
  SCOPED_TRACE(k.what);
  In in;
  if (k.set) k.set(in);
  const harness::Setup st = setup_of(in);
  const harness::Outcome o = harness::checked_run(kMachine, st);
  const Want w = model(in);
  EXPECT_EQ(o.memory[0], w.im.obj) << "the object";
  EXPECT_EQ(o.memory[1], w.im.s) << "the state block";
  EXPECT_EQ(o.memory[2], w.im.m) << "the motion block";
  // This has to stop the test on failure: the next step reads the last call and takes it to be
  // kLevels, which holds once the lists agree.
  ASSERT_EQ(calls_seen(o), w.calls);
  const harness::StubCall& lv = o.calls.back();
  EXPECT_EQ(lv.a[0], w.level0);
  EXPECT_EQ(lv.a[1], w.level1);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.ctx.fpr[20], 0x20202020u);
  EXPECT_EQ(o.ctx.fpr[21], 0x21212121u);
  EXPECT_EQ(o.ctx.fpr[22], 0x22222222u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, at, s0, s1, s2, s3, s4, s5, s6, gp, sp, ra}));
  if (k.cycles) {
    // Runs the same setup again to measure the charge, which is why the setup must rebuild its
    // whole state each time.
    EXPECT_EQ(harness::own_cycles(kMachine, kMachine, kWrapY, st).own, k.cycles);
  }
}

// Phase three of the default fixture: no clamp, x not negative.
constexpr u64 kOut = 108;

// The charges are sums over the path taken. The 26 or 6 after the leading 45 is the point test,
// near or behind, and kOut closes each sum, so 45 + 26 + 9 + 14 + 3 + 3 + 10 + 108 = 218 for the
// first case.
TEST_F(StateMachine, StateZeroCountsTurnsBobsAndSwitchesByMode) {
  const Case cases[] = {
      {"near side, count 10", nullptr, 45 + 26 + 9 + 14 + 3 + 3 + 10 + kOut},
      {"far side (z < 0): no count", [](In& i) { i.pz = bits(-0.5f); }, 45 + 6 + 9 + 11 + 3 + 3 + 10 + kOut},
      {"z = 0.0 is the near side", [](In& i) { i.pz = 0; }},
      {"z = -0.0 is the near side", [](In& i) { i.pz = 0x80000000; }},
      {"a count of 598 reaches 599: no switch", [](In& i) { i.count = 598; }},
      {"599 reaches 600 in mode 0x11: state 2, direction +1.0", [](In& i) { i.count = 599; },
       45 + 26 + 9 + 14 + 3 + 3 + 25 + 9 + 2 + 8 + kOut},
      {"600 on the far side stays 600 and switches",
       [](In& i) {
         i.count = 600;
         i.pz = bits(-1.0f);
       }},
      {"599 on the far side: no switch",
       [](In& i) {
         i.count = 599;
         i.pz = bits(-1.0f);
       }},
      {"mode 4, flag clear: switch, direction -1.0",
       [](In& i) {
         i.count = 599;
         i.mode = 4;
         i.randint = 0x7FFFFFFE;
       },
       45 + 26 + 9 + 14 + 3 + 3 + 29 + 9 + 2 + 6 + kOut},
      {"mode 4, flag set: no switch",
       [](In& i) {
         i.count = 700;
         i.mode = 4;
         i.mode_flag = 1;
       },
       45 + 26 + 9 + 14 + 3 + 3 + 18 + kOut},
      {"mode 4, flag half 0x8000", [](In& i) {
         i.count = 700;
         i.mode = 4;
         i.mode_flag = 0x8000;
       }},
      {"mode 4 with the flag's next half set", [](In& i) {
         i.count = 700;
         i.mode = 4;
         i.flag_next = 0xFFFF;
       }},
      {"mode 5: never", [](In& i) {
         i.count = 5000;
         i.mode = 5;
       },
       45 + 26 + 9 + 14 + 3 + 3 + 16 + kOut},
      {"mode 0x10", [](In& i) {
         i.count = 5000;
         i.mode = 0x10;
       }},
      {"mode 0x12", [](In& i) {
         i.count = 5000;
         i.mode = 0x12;
       }},
      {"mode 0xFFFF", [](In& i) {
         i.count = 5000;
         i.mode = 0xFFFF;
       }},
      {"mode 0x11 with its next half set", [](In& i) {
         i.count = 800;
         i.mode_next = 0x0001;
       }},
      {"a negative count", [](In& i) { i.count = -5; }},
  };
  for (const Case& k : cases) check(k);
  // What the cases stand for.
  In in;
  // Checks the model itself, so that the table cannot pass with a model that never switches.
  in.count = 599;
  EXPECT_EQ(get(model(in).im.s, 0x0C), 2u);
  in.mode = 0x10;
  EXPECT_EQ(get(model(in).im.s, 0x0C), 0u);
}

// The rectangle's outcome is kept nowhere (a1 is overwritten before it is
// read): its edges show in the charges of the test alone, 0x3D6354-0x3D63BF.
TEST_F(StateMachine, RectangleEdgesAreInclusiveAndOnlyTheNearSideCounts) {
  struct Point {
    const char* what;
    float x, y;
    u32 z;
    u64 charged;
  };
  // The bounds are compared as integers after truncation: 2368.999 becomes 0x940 and is inside,
  // while 1727.999 becomes 0x6BF and is outside. Each way out has a charge of its own: 6 behind,
  // 18 x low, 21 x high, 24 y low, 27 y high, 26 inside.
  const float x0 = 0x6C0, x1 = 0x940, y0 = 0x720, y1 = 0x8E0;
  const Point points[] = {
      {"behind", 2048.0f, 2048.0f, bits(-0.001f), 6},
      {"behind, outside", 0.0f, 0.0f, bits(-100.0f), 6},
      {"z 0.0, inside", 2048.0f, 2048.0f, 0, 26},
      {"z -0.0, inside", 2048.0f, 2048.0f, 0x80000000, 26},
      {"x on the low edge", x0, 2048.0f, bits(1.0f), 26},
      {"x just below it, truncated to 0x6BF", x0 - 0.001f, 2048.0f, bits(1.0f), 18},
      {"x on the high edge", x1, 2048.0f, bits(1.0f), 26},
      {"x 0x940 + 0.999 truncates onto the edge", x1 + 0.999f, 2048.0f, bits(1.0f), 26},
      {"x past it", x1 + 1.0f, 2048.0f, bits(1.0f), 21},
      {"y on the low edge", 2048.0f, y0, bits(1.0f), 26},
      {"y below it", 2048.0f, y0 - 1.0f, bits(1.0f), 24},
      {"y on the high edge", 2048.0f, y1, bits(1.0f), 26},
      {"y past it", 2048.0f, y1 + 1.0f, bits(1.0f), 27},
      {"x far off, saturated high", 1.0e12f, 2048.0f, bits(1.0f), 21},
      {"x far off, saturated low", -1.0e12f, 2048.0f, bits(1.0f), 18},
      {"y far off, saturated high", 2048.0f, 3.0e38f, bits(1.0f), 27},
      {"y negative: below the low edge as a signed word", 2048.0f, -3.0f, bits(1.0f), 24},
      {"y far off, saturated low", 2048.0f, -1.0e12f, bits(1.0f), 24},
  };
  for (const Point& p : points) {
    SCOPED_TRACE(p.what);
    const harness::Setup st = setup_of([&] {
      In in;
      in.px = bits(p.x);
      in.py = bits(p.y);
      in.pz = p.z;
      return in;
    }());
    const harness::Outcome o = harness::checked_run(kMachine, st);
    EXPECT_EQ(rd32(kS + 0x10), lt(p.z, 0) ? 10u : 11u) << "state 0 counts on the near side only";
    EXPECT_EQ(harness::own_cycles(kMachine, 0x3D6354, 0x3D63C0, st).own, p.charged);
    EXPECT_TRUE(o.faults.empty());
  }
}

TEST_F(StateMachine, StateOneSinksRisesAndSwitches) {
  const Case cases[] = {
      {"sinking by 2.0", [](In& i) { i.state = 1; }, 45 + 26 + 5 + 3 + 8 + kOut},
      {"sinking to exactly 0.0: the flag stays clear",
       [](In& i) {
         i.state = 1;
         i.h54 = 2.0f;
       }},
      {"sinking below 0.0: the height 0.0, the flag 1",
       [](In& i) {
         i.state = 1;
         i.h54 = 1.5f;
       },
       45 + 26 + 5 + 3 + 8 + 3 + kOut},
      {"rising from count 0, the phase below c04",
       [](In& i) {
         i.state = 1;
         i.flag = 1;
         i.count = 0;
         // The first fold of the rising branch is the phase, so this answer sets it directly
         // whatever the count; the output folds take the answers after it.
         i.folds[0] = bits(1.5f);
       },
       45 + 26 + 5 + 3 + 3 + 10 + 10 + 7 + 6 + 3 + kOut},
      {"rising, the phase above c04",
       [](In& i) {
         i.state = 1;
         // Non-zero as an integer but -0.0 as a float, so a float comparison would wrongly see a
         // clear flag.
         i.flag = 0x80000000u;
         i.count = 60;
         i.folds[0] = bits(2.75f);
       },
       45 + 26 + 5 + 3 + 3 + 10 + 10 + 7 + 6 + 6 + 3 + kOut},
      {"rising, the phase equal to c04",
       [](In& i) {
         i.state = 1;
         i.flag = 1;
         i.count = 119;
         i.folds[0] = bits(2.0f);
       }},
      {"a negative count rises",
       [](In& i) {
         i.state = 1;
         i.flag = 1;
         i.count = -3;
       }},
      {"count 120 waits and counts",
       [](In& i) {
         i.state = 1;
         i.flag = 1;
         i.count = 120;
       },
       45 + 26 + 5 + 3 + 3 + 2 + 3 + 3 + kOut},
      {"count 599 near: 600, switch with its values",
       [](In& i) {
         i.state = 1;
         i.flag = 1;
         i.count = 599;
       },
       45 + 26 + 5 + 3 + 3 + 2 + 3 + 3 + 5 + 13 + 9 + 8 + kOut},
      {"count 599 far: no switch",
       [](In& i) {
         i.state = 1;
         i.flag = 1;
         i.count = 599;
         i.pz = bits(-2.0f);
       }},
      {"count 600 far: switch in mode 4",
       [](In& i) {
         i.state = 1;
         i.flag = 1;
         i.count = 600;
         // Behind the viewer the count stays at 600, which is still enough to switch.
         i.pz = bits(-2.0f);
         i.mode = 4;
         i.randint = 2;
       },
       45 + 6 + 5 + 3 + 3 + 2 + 3 + 5 + 3 + 4 + 13 + 9 + 6 + kOut},
      {"count 600, mode 4 with the flag set",
       [](In& i) {
         i.state = 1;
         i.flag = 1;
         i.count = 600;
         i.mode = 4;
         i.mode_flag = 7;
       }},
      {"count 700 near, mode 5: no switch",
       [](In& i) {
         i.state = 1;
         i.flag = 1;
         i.count = 700;
         i.mode = 5;
       },
       45 + 26 + 5 + 3 + 3 + 2 + 3 + 3 + 5 + 3 + kOut},
      {"count 700 near, mode 0xFFFF: no switch",
       [](In& i) {
         i.state = 1;
         i.flag = 1;
         i.count = 700;
         i.mode = 0xFFFF;
       }},
  };
  for (const Case& k : cases) check(k);
}

TEST_F(StateMachine, StateTwoClimbsEasesAndSwitchesWithFourDraws) {
  const Case cases[] = {
      {"count 10 to 11, eased", [](In& i) { i.state = 2; }, 45 + 26 + 10 + 28 + 12 + 11 + 5 + kOut},
      {"count 328 to 329 still eases", [](In& i) {
         i.state = 2;
         i.count = 328;
       }},
      {"count 329 to 330 skips the ease", [](In& i) {
         i.state = 2;
         i.count = 329;
       },
       45 + 26 + 10 + 28 + 5 + kOut},
      {"the height exactly c30: no switch", [](In& i) {
         i.state = 2;
         i.count = 449;  // 450 / 450: a climb of 20.0
         i.m1C = 0.0f;
         i.m28 = 4980.0f;
       }},
      {"above c30: state 3 with four draws and the direction",
       [](In& i) {
         i.state = 2;
         i.count = 100;
         // Starting above 5000.0 forces the switch in this run whatever the climb adds.
         i.m28 = 6000.0f;
         i.randint = 0;
       },
       45 + 26 + 10 + 28 + 12 + 11 + 5 + 9 + 7 + 7 + 8 + 7 + 2 + 6 + kOut + 1 /* level clamped at 0 */},
      {"above c30 with a negative turn direction", [](In& i) {
         i.state = 2;
         i.count = 100;
         i.m28 = 6000.0f;
         i.m50 = -1.0f;
         i.rands = {bits(0.0f), bits(0.99f), bits(0.5f), bits(0.375f)};
       }},
      {"count -5 to -4 eases (a signed count)", [](In& i) {
         i.state = 2;
         i.count = -5;
       },
       45 + 26 + 10 + 28 + 12 + 11 + 5 + kOut},
  };
  for (const Case& k : cases) check(k);
  // What the cases stand for: the edge case climbs onto c30 exactly.
  In edge;
  // Index 3 is the case that lands on the limit and 4 the one above it; a case inserted ahead of
  // them must shift both numbers.
  cases[3].set(edge);
  const Want w = model(edge);
  EXPECT_EQ(get(w.im.obj, 0x54), bits(5000.0f));
  EXPECT_EQ(get(w.im.s, 0x0C), 2u);
  In above;
  cases[4].set(above);
  EXPECT_EQ(get(model(above).im.s, 0x0C), 3u);
}

TEST_F(StateMachine, StateThreeSinksEasesBackAndReturnsToStateOne) {
  const Case cases[] = {
      {"count 1 to 0 stays", [](In& i) {
         i.state = 3;
         i.count = 1;
       }},
      {"count 0 to -1: state 1, sinking", [](In& i) {
         i.state = 3;
         // The charge includes the ease and the turn (12 + 24) as well as the 13 for the return to
         // state 1, as both run in the same pass.
         i.count = 0;
       },
       45 + 26 + 13 + 21 + 12 + 24 + 13 + kOut},
      {"count 331 to 330: no ease, no turn", [](In& i) {
         i.state = 3;
         i.count = 331;
       },
       45 + 26 + 13 + 21 + kOut},
      {"count 330 to 329 eases", [](In& i) {
         i.state = 3;
         i.count = 330;
       },
       45 + 26 + 13 + 21 + 12 + 24 + kOut},
  };
  for (const Case& k : cases) check(k);
}

// State 7 charges 15 and state -1 charges 9 before the output, so the two leave the state tests at
// different points although neither alters the state block.
TEST_F(StateMachine, OtherStatesRunOnlyTheOutput) {
  const Case cases[] = {
      {"state 7", [](In& i) { i.state = 7; }, 45 + 26 + 15 + kOut},
      {"state -1", [](In& i) { i.state = 0xFFFFFFFF; }, 45 + 26 + 9 + kOut},
      {"state 0x80000000", [](In& i) { i.state = 0x80000000; }},
      {"state 4", [](In& i) { i.state = 4; }},
  };
  for (const Case& k : cases) check(k);
}

TEST_F(StateMachine, OutputLevelsFromHeightAndDirection) {
  const Case cases[] = {
      {"height 2000.0: the full level",
       [](In& i) {
         i.state = 7;
         i.h54 = 2000.0f;
       }},
      {"height 2000.0 + c0: level 0",
       [](In& i) {
         i.state = 7;
         // The factor is exactly 0 here, which is not below zero, so the clamp is not taken;
         // 5001.0 in the next case takes it and costs one cycle more.
         i.h54 = 5000.0f;
       }},
      {"height above 2000.0 + c0: clamped at 0",
       [](In& i) {
         i.state = 7;
         i.h54 = 5001.0f;
       },
       45 + 26 + 15 + kOut + 1},
      {"x negative", [](In& i) {
         i.state = 7;
         i.nx = bits(-0.25f);
       },
       45 + 26 + 15 + kOut + 1},
      {"x -0.0 is not negative", [](In& i) {
         i.state = 7;
         i.nx = 0x80000000;
       }},
      {"d + 1 + c4 above 2.0 clamped",
       [](In& i) {
         i.state = 7;
         i.d = bits(0.95f);
       },
       45 + 26 + 15 + kOut + 1},
      {"d = -1", [](In& i) {
         i.state = 7;
         // With a magnitude of 1 the side term vanishes and kk is 1.0, so both levels come out
         // equal: 0.0625 * 2048 * 1.2667, cut to 162.
         i.d = bits(-1.0f);
         i.nx = bits(-0.5f);
       }},
      {"a huge side factor saturates", [](In& i) {
         i.state = 7;
         i.consts = {{-0x7BE8, 1.0e30f}};
       }},
      {"a low height gives levels above 0x7FFF", [](In& i) {
         i.state = 7;
         i.h54 = -30000.0f;
       }},
  };
  for (const Case& k : cases) check(k);
  In in;
  in.state = 7;
  in.h54 = 5000.0f;
  const Want zero = model(in);
  EXPECT_EQ(zero.level0, 0u);
  EXPECT_EQ(zero.level1, 0u);
}

TEST_F(StateMachine, MatrixCallsFrameAndSavedRegisters) {
  In in;
  in.state = 7;
  const harness::Outcome o = harness::checked_run(kMachine, setup_of(in));
  // State 7 makes no calls of its own: seven for the projected point, three folds at 7 to 9, then
  // nine for the output. That fixes the indexes in the table below.
  ASSERT_EQ(o.calls.size(), 19u);
  struct Args {
    u32 i, target, a0, a1, a2;
  };
  // Marks an argument the test leaves unchecked.
  constexpr u32 kAny = 0xFFFFFFFF;
  const Args want[] = {
      {0, kCurrent, kRsp, kAny, kAny},
      {1, kIdentity, kRsp + 0x40, kAny, kAny},
      {2, kRot3, kRsp + 0x40, kRsp + 0x40, kObj + 0x40},
      {3, kTranslate, kRsp + 0x40, kRsp + 0x40, kObj + 0x50},
      {4, kMatMul, kRsp + 0x40, kRsp, kRsp + 0x40},
      {5, kTimes, kRsp + 0x80, 0x4334C0, kRsp + 0x70},
      {6, kDivW, kRsp + 0x80, kRsp + 0x80, kAny},
      {10, kCurrent, kRsp + 0x90, kAny, kAny},
      {11, kIdentity, kRsp + 0xD0, kAny, kAny},
      {12, kRot3, kRsp + 0xD0, kRsp + 0xD0, kObj + 0x40},
      {13, kTranslate, kRsp + 0xD0, kRsp + 0xD0, kObj + 0x50},
      {14, kMatMul, kRsp + 0xD0, kRsp + 0x90, kRsp + 0xD0},
      {15, kTimes, kRsp + 0x120, 0x433400, kRsp + 0x100},
      {16, kNormalise, kRsp + 0x120, kRsp + 0x120, kAny},
      {17, kDot, kRsp + 0x110, kRsp + 0x120, kAny},
  };
  for (const Args& a : want) {
    SCOPED_TRACE(testing::Message() << "call " << a.i);
    EXPECT_EQ(o.calls[a.i].target, a.target);
    EXPECT_EQ(o.calls[a.i].a[0], a.a0);
    if (a.a1 != kAny) {
      EXPECT_EQ(o.calls[a.i].a[1], a.a1);
    }
    if (a.a2 != kAny) {
      EXPECT_EQ(o.calls[a.i].a[2], a.a2);
    }
  }
  // No script writes to this slot, so these words can have come only from the routine's own copy
  // of kFixedVec.
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rd32(kRsp + 0x110 + 4 * i), 0xBE000000u + 0x10101u * i) << "the fixed vector";
  const std::pair<u32, u32> saved[] = {{0x130, s0}, {0x140, s1}, {0x150, s2}, {0x160, s3},
                                       {0x170, s4}, {0x180, s5}, {0x190, s6}};
  for (const auto& [off, r] : saved) EXPECT_EQ(rd64(kRsp + off), harness::register_mark(r)) << "slot " << off;
  EXPECT_EQ(rd64(kRsp + 0x1A0), 0x1000u);
  EXPECT_EQ(rd32(kRsp + 0x1B0), 0x20202020u);
  EXPECT_EQ(rd32(kRsp + 0x1B8), 0x21212121u);
  EXPECT_EQ(rd32(kRsp + 0x1C0), 0x22222222u);
  // The random integer's range in both switches.
  for (const u32 state : {0u, 2u}) {
    In sw;
    sw.state = state;
    sw.count = 599;
    // Lifts state 2 over its height limit so that it switches at once; state 0 switches because
    // its count goes from 599 to 600.
    sw.m28 = 6000.0f;
    const harness::Outcome r = harness::checked_run(kMachine, setup_of(sw));
    u32 seen = 0;
    for (const harness::StubCall& c : r.calls)
      if (c.target == kRandI) {
        EXPECT_EQ(c.a[0], 0xFFu);
        ++seen;
      }
    EXPECT_EQ(seen, 1u) << "state " << state;
  }
}

TEST_F(StateMachine, TheSwitchToStateThreeStoresBothDrawnTurnsInOrder) {
  In in;
  in.state = 2;
  in.count = 100;
  in.m28 = 6000.0f;
  const harness::Setup st = setup_of(in);
  // Watches the single word at object + 0x44, since the final memory image shows just the last of
  // its four stores.
  const std::vector<watched::Store> w =
      watched::stores(kObj + 0x44, kObj + 0x48, [&] { harness::run(kMachine, harness::Mode::plain, st); });
  ASSERT_EQ(w.size(), 4u) << "the turn, the two drawn values, the folded output";
  const u32 c2C = kb(in, -0x7C2C);
  EXPECT_EQ(w[1].value, add(sub(kb(in, -0x7C24), mul(in.rands[0], kb(in, -0x7C28))), c2C));
  EXPECT_EQ(w[2].value, add(sub(kb(in, -0x7C1C), mul(in.rands[1], kb(in, -0x7C20))), c2C));
  // Guards the fixture: if the two drawn values were equal, the checks above could not tell their
  // order.
  EXPECT_NE(w[1].value, w[2].value);
  // The second answer, because the output folds object + 0x40 first.
  EXPECT_EQ(w[3].value, in.folds[1]);
  EXPECT_EQ(answers_in_turn::calls_of(kRandF), 4u);
}

TEST_F(StateMachine, ResumesAtTheSharedDirectionStore) {
  // Entered at the random integer's return points: each runs the one
  // direction store, then the output.
  for (const u32 ret : {0x3D64ECu, 0x3D6690u, 0x3D6958u})
    for (const u64 v : {u64{1}, u64{0xFFFFFFFFFFFFFFFEull}}) {
      SCOPED_TRACE(testing::Message() << std::hex << ret << " v0 " << v);
      In in;
      harness::Setup st = setup_of(in);
      // The earlier init is copied into the capture before being replaced, so the new one can run
      // it first and then set the mid-routine registers on top.
      st.init = [in, v, base = st.init](EeContext& c) {
        base(c);
        // The prologue is skipped, so its saves never happened. Filling the frame gives the
        // closing reloads a known value, 0x1000, the one the frame test finds in slot 0x1A0.
        for (u32 off = 0; off < 0x1D0; off += 8) wr64(kSp + off, 0x1000);
        // What the skipped part would have loaded: the object, both blocks and the addresses of
        // the object's angles and position.
        c.gpr[s2].lo = kObj;
        c.gpr[s3].lo = kS;
        c.gpr[s1].lo = kM;
        c.gpr[s5].lo = kObj + 0x40;
        c.gpr[s6].lo = kObj + 0x50;
        c.gpr[v0].lo = v;
      };
      // Here the frame lies upwards from kSp, while the scripts still write relative to kRsp below
      // it, so the levels are not compared in this test.
      st.frame = 0x1D0;
      const harness::Outcome o = harness::checked_run(ret, st);
      EXPECT_EQ(rd32(kM + 0x50), (v & 1) ? bits(1.0f) : bits(-1.0f));
      // The store to M + 0x4C comes before the random call in the full routine, so finding the
      // fixture's 0.1 shows that entry at the return point did not repeat it.
      EXPECT_EQ(rd32(kM + 0x4C), bits(0.1f)) << "nothing before the store";
      ASSERT_FALSE(o.calls.empty());
      EXPECT_EQ(o.calls[0].target, kFold);
      EXPECT_EQ(o.calls.back().target, kLevels);
    }
}

// ---- every entry ---------------------------------------------------------------------------

constexpr u32 kScratch = 0x200000, kScratchBytes = 0x1000;

// Starts the routine at each of its labels with registers that suit none in particular; the
// concern is that every entry runs to an end, not what it computes.
TEST_F(StateMachine, EveryEntryStartsAtItsLabelAndEnds) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<U>({{kMachine, kWrapY}});
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         answers_in_turn::restart();
                                         answers_in_turn::answers.clear();
                                         std::memset(ram(kScratch), 0, kScratchBytes);
                                         // An entry that loads the block pointers from the object
                                         // finds them inside the same scratch area, which is also
                                         // the range listed for writes.
                                         wr32(kScratch + 0x28, kScratch + 0x100);
                                         wr32(kScratch + 0x30, kScratch + 0x200);
                                         for (u32 off = 0; off < 0x1D0; off += 8) wr64(kSp + off, 0x1000);
                                         // Register 0 is fixed at zero on this processor, so the
                                         // loop starts at 1; sp, gp and ra keep the values the
                                         // harness needs.
                                         for (u32 r = 1; r < 32; ++r)
                                           if (r != sp && r != gp && r != ra) c.gpr[r].lo = kScratch;
                                       }),
                   .writes = {{kScratch, kScratchBytes}},
                   .frame = 0x1D0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(mine, s)));
  // One entry is left out of the count, so the range must hold 37; an empty list would wrap round
  // to a huge number and fail as well.
  EXPECT_EQ(mine.size() - 1, 36u);
}

}  // namespace
