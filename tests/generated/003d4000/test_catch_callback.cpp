// The catch, push and wobble callback 0x3D7378 of unit 0x3D4000, with the
// source test 0x3D7A40 and the folds and random float of unit 0x3D8000 as
// written. Units 0x3D0000 (the field vector W at a0), 0x348000 (difference,
// normalise, the scales, sum, the rotation about y and vector times matrix,
// each computed with the console's operations), 0x354000 (the identity) and
// 0x40C000 (the generator's words from a list) are this test's stand-ins. The
// source records, the centre, the gp constants, the three constant vectors
// and W are fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "generated/units/00348000/e_00348000.h"
#include "generated/units/00354000/e_00354000.h"
#include "generated/units/003d0000/e_003d0000.h"
#include "tests/generated/003d4000/unit_3d4000.h"
#include "tests/generated/common/random_words.h"
#include "tests/generated/common/services_test.h"
#include "tests/generated/common/stand_in_matrices.h"

using V4 = std::array<u32, 4>;

namespace catch_stand_in {

inline V4 field{};  // W, as 0x3D3D08 answers
inline std::vector<V4> to_normalise;  // what each normalise call is given

// The division leaves its quotient in register 0 of a scratch context, so a host-side divide does
// not disturb the registers of the run.
inline u32 div_s(u32 a, u32 b) {
  EeContext c{};
  fpu_div(c, 0, a, b);
  return c.fpr[0];
}
inline V4 rd4(u32 a) {
  V4 v;
  std::memcpy(v.data(), guest_ram::ram(a), 16);
  return v;
}
inline void wr4(u32 a, const V4& v) { std::memcpy(guest_ram::ram(a), v.data(), 16); }

// xyz over their length, w = 0.
inline V4 normalised(const V4& v) {
  // The squares are added as (x*x + y*y) + z*z. Console arithmetic rounds at each step, so another
  // order could change the last bit and break the exact comparisons.
  const u32 len = fpu_sqrt(fpu_add(fpu_add(fpu_mul(v[0], v[0]), fpu_mul(v[1], v[1])), fpu_mul(v[2], v[2])));
  return {div_s(v[0], len), div_s(v[1], len), div_s(v[2], len), 0};
}

template <u32 Base>
void enter(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<Base>;
  // Entry numbers count from 1, so 0 or a number past the table becomes target 0, which matches no
  // routine below.
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  harness::stub_enter(c, target, d);
  const u32 a0 = static_cast<u32>(c.gpr[4].lo), a1 = static_cast<u32>(c.gpr[5].lo),
            a2 = static_cast<u32>(c.gpr[6].lo), f12 = c.fpr[12];
  V4 r{};
  switch (target) {
    case 0x3D3D08: wr4(a0, field); return;
    case 0x356710: {
      const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
      std::memcpy(guest_ram::ram(a0), id, 64);
      return;
    }
    case 0x34ACB8: {
      u32 m[16];
      stand_in_matrices::rot_y(f12, m);
      std::memcpy(guest_ram::ram(a0), m, 64);
      return;
    }
    case 0x34A7A8: {
      u32 m[16];
      // The matrix is copied out of guest memory and the vector read by value before the result is
      // stored, so a0 may overlap either input.
      std::memcpy(m, guest_ram::ram(a1), 64);
      wr4(a0, stand_in_matrices::vec_mat(rd4(a2), m));
      return;
    }
    case 0x34A868:
      // The input is logged before the store, since a0 may be the same address as a1. The log lets
      // check() compare the vector before its length is divided out, which the result alone would
      // not show.
      to_normalise.push_back(rd4(a1));
      wr4(a0, normalised(rd4(a1)));
      return;
    default: break;
  }
  const bool two = target == 0x34A9D8 || target == 0x34A9C0;
  // Both operands are read whole before the store, so the output may be one of the inputs. For the
  // scales a2 holds no vector, and y stays zero.
  const V4 x = rd4(a1), y = two ? rd4(a2) : V4{};
  // The two scales differ in the last lane: 0x34AA08 multiplies all four, while 0x34B338
  // multiplies x, y and z and copies w.
  for (u32 i = 0; i < 4; ++i) {
    if (target == 0x34A9D8) r[i] = fpu_sub(x[i], y[i]);
    else if (target == 0x34A9C0) r[i] = fpu_add(x[i], y[i]);
    else if (target == 0x34AA08) r[i] = fpu_mul(x[i], f12);
    else if (target == 0x34B338) r[i] = i < 3 ? fpu_mul(x[i], f12) : x[i];
    else return;
  }
  wr4(a0, r);
}

}  // namespace catch_stand_in

void unit_003d0000(EeContext& c, u32 e, u32 d) { catch_stand_in::enter<0x3D0000>(c, e, d); }
HARNESS_UNIT_STEP(003d0000)
void unit_00348000(EeContext& c, u32 e, u32 d) { catch_stand_in::enter<0x348000>(c, e, d); }
HARNESS_UNIT_STEP(00348000)
void unit_00354000(EeContext& c, u32 e, u32 d) { catch_stand_in::enter<0x354000>(c, e, d); }
HARNESS_UNIT_STEP(00354000)
RANDOM_WORDS_STAND_IN()

namespace {

using namespace services_test;
using catch_stand_in::div_s;
using catch_stand_in::normalised;

// kCsp is the stack pointer once the callback has opened its frame of 0x170 bytes; check() expects
// W to be written there.
constexpr u32 kCb = 0x3D7378, kCbEnd = 0x3D7A40, kCsp = kSp - 0x170;
constexpr u32 kObj = 0x260000, kBlock = 0x261000, kPush = 0x261100, kSources = 0x44B100, kCentre = 0x444CD0;
constexpr u32 kField = 0x3D3D08, kRandom = 0x40FBD0, kIdentity = 0x356710, kDiff = 0x34A9D8, kNorm = 0x34A868,
              kScale3 = 0x34B338, kScale4 = 0x34AA08, kSum = 0x34A9C0, kRotY = 0x34ACB8, kVecMat = 0x34A7A8;

// Game data as fixtures.
constexpr float kPi = 3.14159265f, kTwoPi = 6.28318531f;
constexpr float kCap = 0.5f, kXLow = -0.6f, kXHigh = 0.6f, kZLow = -0.4f, kZHigh = 0.4f;
constexpr float kTumbleX = 0.25f, kTumbleY = -0.5f, kTumbleZ = 0.125f, kEndTumble = 0.75f;
// The mirrors for x and z differ, 3.0 against 3.25, so using one for the other changes the
// position. A scale of 1.0 leaves the tilts as they are when divided.
constexpr float kTilt = 1.5f, kMirrorX = 3.0f, kTiltScale = 1.0f, kMirrorZ = 3.25f;
constexpr float kLower = 0.05f, kUpper = 0.6f, kAddend = 0.2f, kSpread = 6.0f, kBase = 3.0f;
const V4 kSpawn = {bits(100.0f), bits(0.0f), bits(5000.0f), bits(1.0f)};
// The w lane is not zero because the wobble adds all four lanes, so the fourth angle word moves by
// 0.04 as well.
const V4 kStep = {bits(0.01f), bits(0.02f), bits(-0.03f), bits(0.04f)};
// The y of 1.0 does not reach the position: the model replaces it with the clamped tilt product
// times -500.0 before the vector is rotated.
const V4 kThrow = {bits(200.0f), bits(1.0f), bits(300.0f), bits(0.5f)};

void write_constants() {
  const std::pair<int, float> gp[] = {
      {0x7BB0, kCap},     {0x7BAC, kXLow},   {0x7BA8, kXHigh},    {0x7BA4, kZLow},     {0x7BA0, kZHigh},
      {0x7B9C, kTumbleX}, {0x7B98, kTumbleY}, {0x7B94, kTumbleZ}, {0x7B90, kEndTumble}, {0x7B8C, kTilt},
      {0x7B88, kMirrorX}, {0x7B84, kTiltScale}, {0x7B80, kMirrorZ}, {0x7B7C, kLower},   {0x7B78, kUpper},
      {0x7B74, kAddend},  {0x7B70, kSpread},  {0x7B6C, kBase},
      // the fold 0x3D80E8: above pi less 2pi, below -pi plus 2pi
      {0x7B30, kPi}, {0x7B2C, kTwoPi}, {0x7B28, -kPi}, {0x7B24, kTwoPi}};
  for (const auto& [off, f] : gp) wrf(kGp - off, f);
  catch_stand_in::wr4(0x521C00, kSpawn);
  catch_stand_in::wr4(0x521C10, kStep);
  catch_stand_in::wr4(0x521C20, kThrow);
  // Fills the 16 bytes after the third vector, so a read past the end of the table brings in a
  // recognisable value.
  std::memset(ram(0x521C30), 0x5C, 16);
}

struct Source {
  u32 active;
  i32 age;
  float strength, x, y, z;
};

// Everything one call of the callback depends on. State 0 wobbles and sinks, state 1 is pushed
// until counter reaches limit, and any other state leaves the object where it is unless it is
// caught or too far from the centre (cx, cz). push_x and push_z persist between calls, since a
// catch sets them and later calls in state 1 spend them.
struct World {
  V4 angles, pos;
  i32 state, counter, limit;
  float push_x, push_z;
  std::array<Source, 4> sources;
  float cx, cz;
  V4 w;  // the field vector
  std::vector<u32> words;
};

// Built from lt with the operands swapped, so equal values pass. That decides the cases lying
// exactly on a bound.
bool le(u32 a, u32 b) { return !lt(b, a); }
// Takes off or adds one turn at most, so an angle far outside the range stays outside. 3.2 becomes
// about -3.083, while an angle of exactly pi is kept.
u32 fold(u32 f) {
  if (lt(bits(kPi), f)) return fpu_sub(f, bits(kTwoPi));
  if (lt(f, bits(-kPi))) return fpu_add(f, bits(kTwoPi));
  return f;
}

// What the callback leaves, on the host.
struct Result {
  V4 angles, pos;
  u32 state, counter, limit, push_x, push_z;
  std::vector<u32> calls;
  // Cycles spent in the callback's own code, without its callees; check() compares them with the
  // harness's count.
  u64 own = 0;
  std::string path;  // the branches taken, so that a case shows what it tries
  std::vector<V4> to_normalise = {};  // the push direction before its normalising: y 0.0, w 1.0
};

// Recomputes the call in the callback's order: the four sources, then the branch for the state,
// then the distance from the centre. The order matters, because a catch changes the state that the
// same call goes on to act on, and the distance is taken from the moved position. Arithmetic stays
// in console operations on raw bits, since results are compared bit for bit. The numbers added to
// own are cycle counts per stretch of code, so a changed path in the callback needs its count
// changed here.
Result model(const World& w) {
  Result r{w.angles, w.pos, static_cast<u32>(w.state), static_cast<u32>(w.counter), static_cast<u32>(w.limit),
           bits(w.push_x), bits(w.push_z), {}, 0, {}};
  std::size_t drawn = 0;
  // Logs the call and turns the next word into a fraction by multiplying it by 2^-31: 0x40000000
  // gives 0.5. The words start again when the list runs out, and an empty list gives 0.
  auto draw = [&] {
    r.calls.push_back(kRandom);
    const u32 v = w.words.empty() ? 0 : w.words[drawn++ % w.words.size()];
    return fpu_mul(fpu_cvt_s(static_cast<i32>(v)), 0x30000000u);
  };
  auto add4 = [](V4& a, const V4& b) {
    for (u32 i = 0; i < 4; ++i) a[i] = fpu_add(a[i], b[i]);
  };
  // Adds 20 times W to the position in all four lanes, so a W with w 1.0 also raises the
  // position's w by 20. Both branches of state 1 end their movement with it.
  auto drift = [&] {
    V4 d = w.w;
    for (u32& x : d) x = fpu_mul(x, bits(20.0f));
    r.calls.push_back(kScale4);
    r.calls.push_back(kSum);
    add4(r.pos, d);
  };
  r.own = 30;
  // The position does not change inside this loop, so the sources are all measured from the same
  // point. A later catch overwrites the limit and the push of an earlier one rather than adding to
  // them.
  for (u32 k = 0; k < 4; ++k) {
    const Source& s = w.sources[k];
    r.own += 6;
    if (s.active != 0) {
      r.own += 4 + 4;
      const u32 dx = fpu_sub(r.pos[0], bits(s.x)), dz = fpu_sub(r.pos[2], bits(s.z));
      const u32 d = fpu_sqrt(fpu_add(fpu_mul(dx, dx), fpu_mul(dz, dz)));
      // The range is strict and the age must be exactly 1, so a source catches at one age only and
      // not again as it grows older.
      if (lt(d, bits(4000.0f)) && s.age == 1) {
        r.own += 5;
        if (lt(r.pos[1], bits(800.0f))) {
          const u32 f21 = div_s(bits(s.strength), bits(30.0f));
          const u32 a = div_s(fpu_sub(bits(4000.0f), d), bits(4000.0f));
          const u32 b = div_s(fpu_sub(bits(800.0f), r.pos[1]), bits(800.0f));
          // The weight is the product of nearness and lowness, squared, then capped at 0.5. For a
          // source 670.8 away and an object at height 400.0 the factors are about 0.832 and 0.5,
          // and the weight is about 0.173.
          u32 wt = fpu_mul(a, b);
          wt = fpu_mul(wt, wt);
          r.own += 24 + 22 + 7 + 7 + 4;
          if (le(bits(kCap), wt)) {
            wt = bits(kCap);
            r.own += 1;
            r.path += " cap";
          }
          r.path += " catch" + std::to_string(k);
          r.counter = 0;
          r.state = 1;
          // The conversion drops the fraction. Strength 90 gives f21 = 3, and with a weight of
          // 0.173 the limit is 3 * 60 * 0.173, or 31 calls. Strength 0.5 stays below 1 and gives
          // 0, so the push ends on the call that began it.
          r.limit = static_cast<u32>(fpu_cvt_w(fpu_mul(fpu_mul(f21, bits(60.0f)), wt)));
          // Points from the source to the object, with the height set to 0 before normalising. The
          // push is therefore level and its size does not depend on how high the object is.
          V4 v = {fpu_sub(r.pos[0], bits(s.x)), 0, fpu_sub(r.pos[2], bits(s.z)), bits(1.0f)};
          r.to_normalise.push_back(v);
          v = normalised(v);
          const u32 f = fpu_mul(fpu_mul(f21, bits(100.0f)), wt);
          r.push_x = fpu_mul(v[0], f);
          r.push_z = fpu_mul(v[2], f);
          r.calls.insert(r.calls.end(), {kDiff, kNorm, kScale3});
        }
      }
    }
    r.own += 4;
  }
  r.own += 4;
  // States 0 and 1 cost one more cycle than the others before the distance is taken; the flag
  // carries that difference past the branches.
  bool load_x = true;
  // Tested after the sources, so an object caught in state 0 skips the wobble and gets its first
  // push at once.
  if (r.state == 0) {
    r.own += 2 + 10;
    V4 q = kStep;
    const u32 ax = r.angles[0], az = r.angles[2];
    // The sign of the angle picks the bound. A negative angle negates the step when it is below
    // the lower bound, any other when it is at or below the upper one. So -0.65 and 0.6 negate,
    // while -0.6 and 0.61 do not. -0.0 is not less than 0 and takes the upper bound.
    bool cx = lt(ax, 0) ? lt(ax, bits(kXLow)) : le(ax, bits(kXHigh));
    r.own += lt(ax, 0) ? 3 : 2;
    r.own += 2;
    // Flips the sign bit of the copy in q, which leaves kStep as it was for the next case.
    if (cx) q[0] ^= 0x80000000u, r.own += 3, r.path += " negx";
    bool cz = lt(az, 0) ? lt(az, bits(kZLow)) : le(az, bits(kZHigh));
    r.own += 5 + (lt(az, 0) ? 3 : 2) + 2;
    if (cz) q[2] ^= 0x80000000u, r.own += 3, r.path += " negz";
    add4(r.angles, q);
    r.calls.push_back(kSum);
    r.own += 7 + 5;
    // The step of 2.5 is not clamped on this call: 0.001 sinks to about -2.499 and is set to 0
    // when a later call finds it negative. Both 0.0 and -0.0 fail the two compares and keep their
    // bits.
    if (lt(0, r.pos[1])) {
      r.pos[1] = fpu_sub(r.pos[1], bits(2.5f));
      r.own += 5;
      r.path += " sink";
    } else {
      if (lt(r.pos[1], 0)) r.pos[1] = 0, r.path += " floor";
      r.own += 3;
    }
    // The wobble folds the x and z angles but not y, which can pass pi here; state 1 folds all
    // three.
    r.angles[0] = fold(r.angles[0]);
    r.angles[2] = fold(r.angles[2]);
    r.own += 2 + 7 + 3;
  } else if (r.state == 1) {
    r.own += 5 + 2;
    r.calls.push_back(kField);
    const i32 n = static_cast<i32>(r.counter) + 1, m = static_cast<i32>(r.limit);
    // The raised counter is stored whichever branch follows, and the compare with the limit is
    // signed. With a limit below zero the push is over at the first call.
    r.counter = static_cast<u32>(n);
    if (n < m) {
      const u32 fm = fpu_cvt_s(m);
      // The push fades in a straight line. Counter 2 becomes 3, and with a limit of 10 the share
      // is (10 - 3) / 10 = 0.7, which scales the push on x and z and the lift of 50.0 on y.
      const u32 share = div_s(fpu_sub(fm, fpu_cvt_s(n)), fm);
      r.pos[0] = fpu_add(r.pos[0], fpu_mul(r.push_x, share));
      r.pos[1] = fpu_add(r.pos[1], fpu_mul(share, bits(50.0f)));
      r.pos[2] = fpu_add(r.pos[2], fpu_mul(r.push_z, share));
      drift();
      const float steps[3] = {kTumbleX, kTumbleY, kTumbleZ};
      // The three draws go to x, y and z in that order and come after the calls of the drift.
      // Swapping them would hand the words to other angles.
      for (u32 i = 0; i < 3; ++i) r.angles[i] = fpu_add(r.angles[i], fpu_mul(draw(), bits(steps[i])));
      for (u32 i = 0; i < 3; ++i) r.angles[i] = fold(r.angles[i]);
      r.own += 2 + 2 + 6 + 6 + 7 + 3 + 4 + 5 + 3;
      r.path += " share";
    } else {
      // After the push one step size serves all three angles. The draws and folds must come before
      // the throw, which is computed from the new angles.
      for (u32 i = 0; i < 3; ++i) r.angles[i] = fpu_add(r.angles[i], fpu_mul(draw(), bits(kEndTumble)));
      for (u32 i = 0; i < 3; ++i) r.angles[i] = fold(r.angles[i]);
      r.own += 5 + 5 + 5 + 6 + 3 + 3 + 7 + 6 + 8;
      r.path += " end";
      const u32 t = bits(kTilt);
      // The tilts are taken without their sign, and one above 1.5 is mirrored. An x angle of -2.0
      // gives 3.0 - 2.0 = 1.0, and a z angle of 2.1 gives 3.25 - 2.1 = 1.15. Exactly 1.5 is left
      // alone.
      u32 f1 = r.angles[0] & 0x7FFFFFFFu, f2 = r.angles[2] & 0x7FFFFFFFu;
      if (lt(t, f1)) f1 = fpu_sub(bits(kMirrorX), f1), r.own += 2, r.path += " mirx";
      u32 f4 = div_s(f1, bits(kTiltScale));
      if (lt(t, f2)) f2 = fpu_sub(bits(kMirrorZ), f2), r.own += 2, r.path += " mirz";
      f4 = fpu_mul(f4, f4);
      u32 f3 = div_s(f2, bits(kTiltScale));
      f3 = fpu_mul(f3, f3);
      u32 f5 = fpu_mul(f4, f3);
      // The clamps are not symmetric: the lower one changes the product alone, while the upper one
      // also adds 0.2 to both squared tilts. Squares of 1.44 and 1.0 have a product of 1.44, so
      // the product becomes 0.6 and the squares 1.64 and 1.2.
      if (lt(f5, bits(kLower))) {
        f5 = bits(kLower);
        r.path += " lower";
      } else {
        r.own += 4;
        if (lt(bits(kUpper), f5)) {
          f5 = bits(kUpper);
          f3 = fpu_add(f3, bits(kAddend));
          f4 = fpu_add(f4, bits(kAddend));
          r.own += 4;
          r.path += " upper";
        }
      }
      V4 p = kThrow;
      // The squared tilts scale the throw on x and z, and the clamped product sets y between -25.0
      // and -300.0, always downwards. The vector is then turned by the new y angle before it is
      // added.
      p[0] = fpu_mul(p[0], f4);
      p[2] = fpu_mul(p[2], f3);
      p[1] = fpu_mul(f5, bits(-500.0f));
      u32 m16[16];
      stand_in_matrices::rot_y(r.angles[1], m16);
      add4(r.pos, stand_in_matrices::vec_mat(p, m16));
      r.calls.insert(r.calls.end(), {kIdentity, kRotY, kVecMat, kSum});
      drift();
      r.own += 21 + 4 + 5 + 4 + 5 + 4 + 6;
      // Landing returns the object to the wobble. Above that height the state stays 1 with the
      // counter at or past the limit, so the next call throws it again unless a source catches it
      // first.
      if (lt(r.pos[1], bits(50.0f))) r.state = 0, r.own += 1, r.path += " land";
    }
  } else {
    r.own += 2;
    load_x = false;
  }
  if (load_x) r.own += 1;
  const u32 dx = fpu_sub(bits(w.cx), r.pos[0]), dz = fpu_sub(bits(w.cz), r.pos[2]);
  const u32 d = fpu_sqrt(fpu_add(fpu_mul(dx, dx), fpu_mul(dz, dz)));
  r.own += 12;
  // Strict, so an object exactly 8000.0 away stays. The test applies in any state and uses the
  // position after this call's movement.
  if (lt(bits(8000.0f), d)) {
    // A draw of 0 turns by 3.0 and a draw near 1 by almost -3.0; the first word of base(), worth
    // 0.5, gives no turn.
    const u32 turn = fpu_sub(bits(kBase), fpu_mul(draw(), bits(kSpread)));
    u32 m16[16];
    stand_in_matrices::rot_y(turn, m16);
    // The old position is dropped altogether: the spawn vector is turned, then moved to the
    // centre. The state becomes 0, but the angles, counter, limit and push keep their values.
    r.pos = stand_in_matrices::vec_mat(kSpawn, m16);
    add4(r.pos, {bits(w.cx), 0, bits(w.cz), bits(1.0f)});
    r.state = 0;
    r.calls.insert(r.calls.end(), {kIdentity, kRotY, kVecMat, kSum});
    r.own += 15 + 7 + 4 + 4 + 4 + 1;
    r.path += " respawn";
  }
  r.own += 16;
  return r;
}

// The stores expected outside the stack: the angles and position, three words of the block and two
// of the push. The source records are not among them.
harness::Spans object_writes() { return {{kObj + 0x40, 0x20}, {kBlock, 12}, {kPush, 8}}; }

harness::Setup setup(const World& w) {
  return {.init = from_marked(kSp, kGp,
                              [w](EeContext& c) {
                                write_constants();
                                catch_stand_in::field = w.w;
                                // The log and the word index are globals, so they are reset
                                // whenever the fixture is placed. Otherwise a repeated run would
                                // add to the old log and start in the middle of the words.
                                catch_stand_in::to_normalise.clear();
                                random_words::answers = w.words;
                                random_words::next = 0;
                                for (u32 i = 0; i < 0x70; ++i) ram(kObj)[i] = static_cast<u8>(0xA0 + 7 * i);
                                // The callback reaches the state block and the push through these
                                // two pointers in the object, so both must be in place before it
                                // runs.
                                wr32(kObj + 0x28, kBlock);
                                wr32(kObj + 0x30, kPush);
                                catch_stand_in::wr4(kObj + 0x40, w.angles);
                                catch_stand_in::wr4(kObj + 0x50, w.pos);
                                for (u32 i = 0; i < 0x20; ++i) ram(kBlock)[i] = static_cast<u8>(0x31 + i);
                                wr32(kBlock + 0, static_cast<u32>(w.state));
                                wr32(kBlock + 4, static_cast<u32>(w.counter));
                                wr32(kBlock + 8, static_cast<u32>(w.limit));
                                for (u32 i = 0; i < 0x10; ++i) ram(kPush)[i] = static_cast<u8>(0x71 + i);
                                wrf(kPush + 0, w.push_x);
                                wrf(kPush + 4, w.push_z);
                                for (u32 i = 0; i < 0xC0; ++i) ram(kSources)[i] = static_cast<u8>(0x90 + i);
                                for (u32 k = 0; k < 4; ++k) {
                                  const u32 a = kSources + 0x30 * k;
                                  const Source& s = w.sources[k];
                                  wr32(a + 0x00, s.active);
                                  wr32(a + 0x04, static_cast<u32>(s.age));
                                  wrf(a + 0x10, s.strength);
                                  wrf(a + 0x20, s.x);
                                  wrf(a + 0x24, s.y);
                                  wrf(a + 0x28, s.z);
                                  wrf(a + 0x2C, 1.0f);
                                }
                                wrf(kCentre, w.cx);
                                wrf(kCentre + 4, w.cz);
                                wr32(kCentre + 8, 0xCECECECE);
                                // Marks f20 to f24 with distinct values; check() expects them back
                                // unchanged after the call.
                                for (u32 f = 20; f <= 24; ++f) c.fpr[f] = 0x01010101u * f;
                                c.gpr[a0].lo = kObj;
                              }),
          .memory = {{ram(kObj), 0x70}, {ram(kBlock), 0x20}, {ram(kPush), 0x10}, {ram(kSources), 0xC0}},
          .writes = object_writes()};
}

class CatchCallback : public Fixture<0x3D4000, 0x3D8000, 0x3D0000, 0x348000, 0x354000, 0x40C000> {};

V4 v4(float x, float y, float z, float w) { return {bits(x), bits(y), bits(z), bits(w)}; }

// Inactive, but a catching source in every other way: age 1 and, from the position in base(),
// about 1118 away. A callback that ignored the active word would be caught by it.
constexpr Source kOff = {0, 1, 900.0f, 0.0f, 0.0f, 0.0f};

// A quiet start: state 7 matches neither branch, no source is active and the centre is about 283
// away. Unless a case changes something, nothing moves and the path is empty.
World base() {
  World w{};
  w.angles = v4(0.3f, -1.25f, -0.2f, 0.0625f);
  w.pos = v4(1000.0f, 120.0f, -500.0f, 1.0f);
  w.state = 7;
  w.counter = 0x11;
  w.limit = 0x22;
  w.push_x = 11.0f;
  w.push_z = -13.0f;
  w.sources = {kOff, kOff, kOff, kOff};
  w.cx = 800.0f;
  w.cz = -300.0f;
  w.w = v4(1.5f, -0.25f, 2.0f, 1.0f);
  w.words = {0x40000000u, 0x20000000u, 0x60000000u, 0x10000000u};
  return w;
}

struct Case {
  const char* what;
  World w;
  const char* path;  // the branches the case is meant to take
};

void check(const Case& k) {
  SCOPED_TRACE(k.what);
  const harness::Setup s = setup(k.w);
  const Result e = model(k.w);
  // Stops a case whose numbers no longer take the branches it is named for, before the callback
  // runs.
  ASSERT_EQ(e.path, k.path) << "the case as meant";
  const harness::Outcome o = harness::checked_run(kCb, s);
  EXPECT_EQ(call_targets(o), e.calls);
  EXPECT_EQ(catch_stand_in::to_normalise, e.to_normalise);
  for (const harness::StubCall& call : o.calls) {
    if (call.target != kField) continue;
    EXPECT_EQ(call.a[0], kCsp) << "W at sp";
    // Compared with the starting position because the field is asked for before anything in state
    // 1 moves the object.
    EXPECT_EQ(call.f12, k.w.pos[0]);
    EXPECT_EQ(call.f13, k.w.pos[1]);
  }
  for (u32 i = 0; i < 4; ++i) {
    EXPECT_EQ(rd32(kObj + 0x40 + 4 * i), e.angles[i]) << "angle " << i;
    EXPECT_EQ(rd32(kObj + 0x50 + 4 * i), e.pos[i]) << "position " << i;
  }
  EXPECT_EQ(rd32(kBlock + 0), e.state);
  EXPECT_EQ(rd32(kBlock + 4), e.counter);
  EXPECT_EQ(rd32(kBlock + 8), e.limit);
  EXPECT_EQ(rd32(kPush + 0), e.push_x);
  EXPECT_EQ(rd32(kPush + 4), e.push_z);
  // Every other byte of the records as placed.
  for (u32 i = 0; i < 0x70; ++i) {
    // Leaves out the two pointers and the 0x20 bytes of angles and position, which do not hold the
    // fill.
    if (i < 0x28 || (i >= 0x2C && i < 0x30) || (i >= 0x34 && i < 0x40) || i >= 0x60) {
      EXPECT_EQ(ram(kObj)[i], static_cast<u8>(0xA0 + 7 * i)) << "object byte " << i;
    }
  }
  for (u32 i = 12; i < 0x20; ++i) EXPECT_EQ(ram(kBlock)[i], static_cast<u8>(0x31 + i)) << "block byte " << i;
  for (u32 i = 8; i < 0x10; ++i) EXPECT_EQ(ram(kPush)[i], static_cast<u8>(0x71 + i)) << "push byte " << i;
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {at, v0, v1, a0, a1, a2, sp, gp, ra}));
  for (u32 f = 20; f <= 24; ++f) EXPECT_EQ(o.ctx.fpr[f], 0x01010101u * f) << "f" << f;
  EXPECT_EQ(harness::own_cycles(kCb, kCb, kCbEnd, s).own, e.own);
}

// ---- the catch ---------------------------------------------------------------------------------

TEST_F(CatchCallback, ASourceOfAgeOneCatchesBelow800) {
  std::vector<Case> cases;
  auto with = [](World w, u32 k, Source s) {
    w.sources[k] = s;
    return w;
  };
  // The height of 5000.0 plays no part: lowness is judged from the object's y, not from the
  // source's.
  const Source near1 = {1, 1, 90.0f, 1300.0f, 5000.0f, 100.0f};  // 670.8 away
  {
    World w = with(base(), 2, near1);
    w.pos[1] = down(800.0f);
    cases.push_back({"just below 800.0: a weight near 0, the push ends at once", w, " catch2 end"});
    w.pos[1] = bits(800.0f);
    cases.push_back({"at 800.0: not caught", w, ""});
    w.pos[1] = bits(400.0f);
    cases.push_back({"caught below the cap: pushed on the same call", w, " catch2 share"});
    w.pos[1] = bits(0.0f);
    cases.push_back({"at a height of 0.0", w, " cap catch2 share"});
  }
  cases.push_back({"age 2 does not catch", with(base(), 1, {1, 2, 90.0f, 1300.0f, 0, 100.0f}), ""});
  cases.push_back({"age -1 does not catch", with(base(), 0, {1, -1, 90.0f, 1300.0f, 0, 100.0f}), ""});
  cases.push_back({"an inactive record of age 1", with(base(), 3, {0, 1, 90.0f, 1300.0f, 0, 100.0f}), ""});
  cases.push_back({"exactly 4000.0 away", with(base(), 0, {1, 1, 90.0f, 1000.0f + 2400.0f, 0, -500.0f + 3200.0f}), ""});
  // Along one axis only, so that the distance is of x and z and no other lane.
  cases.push_back({"3999.5 away on x alone", with(base(), 1, {1, 1, 90.0f, 1000.0f + 3999.5f, 0, -500.0f}),
                   " catch1 end"});
  cases.push_back({"4000.5 away on z alone", with(base(), 2, {1, 1, 90.0f, 1000.0f, 0, -500.0f + 4000.5f}), ""});
  {
    // The weight squared past the cap: close and low.
    World w = with(base(), 1, {1, 1, 300.0f, 1000.5f, 0, -500.0f});
    w.pos[1] = bits(1.0f);
    cases.push_back({"the weight capped", w, " cap catch1 share"});
    // Source 3 is about 1414 away, so its weight of about 0.417 stays under the cap, but the limit
    // and push it computes replace those of the capped source 1.
    World v = with(w, 3, {1, 1, 3000.0f, 2000.0f, 0, 500.0f});
    cases.push_back({"two catching sources: the last one wins", v, " cap catch1 catch3 share"});
  }
  {
    // strength 0.5: 0.5/30 * 60 * weight truncates to 0
    World w = with(base(), 0, {1, 1, 0.5f, 1100.0f, 0, -400.0f});
    cases.push_back({"a limit of 0: the push ends on the same call", w, " cap catch0 end"});
    w.state = 0;
    cases.push_back({"caught in state 0", w, " cap catch0 end"});
  }
  for (const Case& k : cases) check(k);
}

// ---- state 0 -----------------------------------------------------------------------------------

TEST_F(CatchCallback, StateZeroWobblesWithinTheBoundsAndSinks) {
  struct Row {
    const char* what;
    float ax, az, y;
    const char* path;
  };
  const Row rows[] = {
      {"x at its lower bound, z above its upper; y sinks", -0.6f, 0.45f, 1.0f, " sink"},
      {"x below its lower bound, z at its upper; y of 0.0 kept", -0.65f, 0.4f, 0.0f, " negx negz"},
      {"x at its upper bound, z at its lower; a negative y becomes 0", 0.6f, -0.4f, -3.0f, " negx floor"},
      {"x above its upper, z below its lower; y sinks to 0.0", 0.61f, -0.41f, 2.5f, " negz sink"},
      {"-0.0 angles count as not negative, a y of -0.0 is kept", -0.0f, -0.0f, -0.0f, " negx negz"},
      {"both angles folded past pi; y sinks below 0", 3.14f, 3.2f, 0.001f, " sink"},
  };
  for (const Row& r : rows) {
    World w = base();
    w.state = 0;
    w.angles = v4(r.ax, 0.7f, r.az, -0.5f);
    w.pos[1] = bits(r.y);
    check({r.what, w, r.path});
  }
}

// ---- state 1 -----------------------------------------------------------------------------------

TEST_F(CatchCallback, StateOnePushesUntilTheLimit) {
  struct Row {
    const char* what;
    // Both are signed. A counter of -3 with a limit of 1 rises to -2, and the share is (1 + 2) / 1
    // = 3, so it can exceed 1.
    i32 counter, limit;
    float ax, az, y, w;
    const char* path;
  };
  // The end's draws add 0 to x, 0.75 to y and 0.375 to z before the tilts.
  const Row rows[] = {
      {"mid-push, W's w 1.0", 2, 10, 0.3f, -0.2f, 120.0f, 1.0f, " share"},
      {"mid-push, W's w 0.0", 8, 10, 0.3f, -0.2f, 120.0f, 0.0f, " share"},
      {"the counter reaches the limit: no mirror, no clamp", 9, 10, 0.9f, 0.225f, 400.0f, 1.0f, " end"},
      {"the upper clamp with its addend", 9, 10, 1.2f, 0.625f, 400.0f, 0.0f, " end upper"},
      {"the lower clamp; lands", 9, 10, 0.1f, -0.175f, 40.0f, 1.0f, " end lower land"},
      {"both tilts mirrored; lands", 9, 10, -2.0f, 1.725f, 10.0f, 0.0f, " end mirx mirz upper land"},
      {"x mirrored only", 0x7FFFFFF0, 0x7FFFFFF1, 2.5f, 0.625f, 400.0f, 1.0f, " end mirx"},
      {"a tilt of exactly the threshold is not mirrored", 3, 4, -1.5f, 0.025f, 400.0f, 1.0f, " end"},
      {"a limit below zero", 0, -5, 1.1f, -1.3f, 40.0f, 1.0f, " end upper land"},
      {"a counter from below", -3, 1, 0.5f, 0.5f, 60.0f, 1.0f, " share"},
  };
  for (const Row& r : rows) {
    World w = base();
    w.state = 1;
    w.counter = r.counter;
    w.limit = r.limit;
    w.angles = v4(r.ax, 0.9f, r.az, 0.25f);
    w.pos[1] = bits(r.y);
    w.w = v4(1.5f, -0.25f, 2.0f, r.w);
    w.words = {0x00000000u, 0x7FFFFFFFu, 0x40000000u};
    check({r.what, w, r.path});
  }
}

// ---- distance from the centre ------------------------------------------------------------------

TEST_F(CatchCallback, BeyondEightThousandFromTheCentreRespawns) {
  struct Row {
    const char* what;
    i32 state;
    float x, z;
    const char* path;
  };
  const Row rows[] = {
      {"exactly 8000.0 away: kept", 7, 800.0f + 4800.0f, -300.0f - 6400.0f, ""},
      {"a state with the sign bit set counts as another", static_cast<i32>(0x80000001u), 800.0f, 9000.0f, " respawn"},
      {"state 0 kept near the centre", 0, 800.0f, 1000.0f, " negx sink"},
      {"just beyond: respawned from another state", 7, 800.0f + 4800.0f, -300.0f - 6401.0f, " respawn"},
      {"from state 0", 0, -9000.0f, 0.0f, " negx sink respawn"},
      {"from state 1", 1, 800.0f, 9000.0f, " share respawn"},
  };
  for (const Row& r : rows) {
    World w = base();
    w.state = r.state;
    w.counter = 1;
    w.limit = 5;
    w.pos = v4(r.x, 60.0f, r.z, 1.0f);
    // With W at zero the drift adds nothing. From state 1 the object moves by the push alone, 0.6
    // of 11.0 and of -13.0, too little to bring it back within 8000.0.
    w.w = v4(0.0f, 0.0f, 0.0f, 0.0f);
    check({r.what, w, r.path});
  }
}

// ---- every entry -------------------------------------------------------------------------------

TEST_F(CatchCallback, EveryEntryStartsAtItsLabelAndEnds) {
  constexpr u32 kScratch = 0x200000, kScratchBytes = 0x1000;
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         write_constants();
                                         std::memset(ram(kScratch), 0, kScratchBytes);
                                         std::memset(ram(kSources), 0, 0xC0);
                                         // An entry past the start of the callback does not open
                                         // the frame, yet its end still restores registers from
                                         // it. These bytes above kSp stand for that frame and need
                                         // known contents.
                                         for (u32 off = 0; off < 0x170; off += 8) wr64(kSp + off, 0x1000);
                                         // Starting in the middle means that registers have not
                                         // been loaded by earlier code, so they point into zeroed
                                         // scratch memory where loads and stores do no harm to the
                                         // run.
                                         for (u32 r = 1; r < 32; ++r)
                                           if (r != sp && r != gp && r != ra) c.gpr[r].lo = kScratch;
                                         c.gpr[s4].lo = 0;
                                         c.gpr[s7].lo = 0x450000;
                                         c.gpr[a0].lo = kObj;
                                         wr32(kObj + 0x28, kScratch);
                                         wr32(kObj + 0x30, kScratch + 0x10);
                                       }),
                   .writes = {{kScratch, kScratchBytes}, {kObj + 0x40, 0x20}},
                   .frame = 0x170};
  const std::vector<u32> mine = harness::entries_in<kit::UnitInfo<0x3D4000>>({{kCb, kCbEnd}});
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<kit::UnitInfo<0x3D4000>>(mine, s)));
  // The range must give 35 entries, the callback's start and 34 more; this catches a range that
  // has lost or gained some.
  EXPECT_EQ(mine.size() - 1, 34u);
}

}  // namespace
