// The switch routine 0x394648 of unit 0x394000 (with the harness probes):
// slot 1's view by the code of the published record, through a jump-table
// fixture, in its seven case blocks. The units it calls are the test's
// recording stand-ins; the published record, the jump table, the actors, the
// control block and the sine table are fixtures. Expected values come from
// a reference written here in host integer arithmetic.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "generated/units/common/game_records.h"
#include "tests/generated/00394000/standins.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/common/view_control.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using u17::Fixture;
using u17::standins;
namespace vc = view_control;
namespace cb = game_records::control;
namespace gl = game_records::globals;
namespace ac = game_records::actor;
namespace pb = game_records::published;

// The half-open range kSwitch to kEnd is also what the cycle tests charge to the routine and what
// the entry sweep walks.
constexpr u32 kSwitch = 0x394648, kEnd = 0x3953AC;
// These block addresses serve twice: as the words of the jump-table fixture and as the keys by
// which code_of and the dispatch test name a case.
constexpr u32 kFramingCase = 0x3946BC, kDirectionCase = 0x3947D8, kResetCase = 0x394A30, kRotatedCase = 0x394A40,
              kMidpointCase = 0x394D3C, kTargetCase = 0x3950B0, kDefaultCase = 0x395370;
constexpr u32 kDraw = 0x3800D8, kRandom = 0x40FBD0, kFill = 0x40FA60, kHeadingCall = 0x391058, kFraming = 0x38FD90,
              kReset = 0x38C0F0, kBuild = 0x38E308, kRead = 0x38E408, kWrite = 0x38E460, kMatrix = 0x39BA60,
              kTurn = 0x39B310;
constexpr u32 kTable = 0x509BC0;
constexpr u32 kP = 0x110000;         // the published record
constexpr u32 kObjects = 0x100000;   // X's and Y's object records
constexpr u32 kT = game_records::target::kTriple;
constexpr u32 kCb = vc::kCb;
constexpr u32 kX = vc::kX, kY = vc::kY;
// The routine's frame is 0x170 bytes, so its stack locals are checked at kFrameSp plus an offset.
// The same size appears in the observed spans of setup_of and in the entry sweep.
constexpr u32 kFrameSp = u17::kSp - 0x170;  // sp inside the routine

// The jump-table fixture: codes 0..17 over the case blocks, 17 to the default.
constexpr u32 kCases[18] = {kFramingCase,  kDirectionCase, kResetCase,    kRotatedCase, kMidpointCase, kTargetCase,
                            kTargetCase,   kMidpointCase,  kRotatedCase,  kResetCase,   kDirectionCase, kFramingCase,
                            kFramingCase,  kDirectionCase, kRotatedCase,  kMidpointCase, kTargetCase,   kDefaultCase};
// Returns the lowest code whose table word is the block, so kResetCase gives 2 and kDefaultCase
// gives 17. A block missing from the table gives 0xFFFF, which is itself above 17 and would run
// the reset path.
u16 code_of(u32 c) {
  for (u16 i = 0; i < 18; ++i)
    if (kCases[i] == c) return i;
  return 0xFFFF;
}

// The offset is signed; casting it to u32 lets a negative one wrap, so the sum lands below gp.
u32 g(const game_records::Global& w) { return u17::kGp + static_cast<u32>(w.gp); }
i32 s32(u32 a) { return static_cast<i32>(rd32(a)); }
// Sign-extends the halfword, so 0xFFFF reads as -1. The record's pitches, headings and height may
// all be negative.
i32 s16at(u32 a) { return static_cast<i16>(rd16(a)); }

// ---- the reference ---------------------------------------------------------------------------

i32 mul(i32 a, i32 b) { return static_cast<i32>(static_cast<u32>(static_cast<i64>(a) * b)); }
// Takes the index unmasked. eye_by asks for entries up to 0x13FF, its masked 0xFFF plus a quarter
// turn of 0x400.
i32 sine(u32 i) { return vc::table_entry(i); }
// With divisor 0, a dividend of -12288 gives 1, while 0 and 12288 give -1. The interpolations then
// turn -1 into 0 and keep 1.
i32 div0(i32 a, i32 b) { return b == 0 ? (a < 0 ? 1 : -1) : a / b; }  // the console's DIV, zero divisor included
// Holds y within -1400..-900. Both bounds come back unchanged; -899 becomes -900 and -1401 becomes
// -1400.
i32 clamp(i32 y) { return y >= -899 ? -900 : y <= -1401 ? -1400 : y; }
// Keeps the low halfword and sign-extends it: 0x8500 comes back as -0x7B00.
i32 low16(i32 v) { return static_cast<i16>(static_cast<u16>(v)); }

using Triple = std::array<i32, 3>;

// Places the eye at distance d from base. Angles h and q come in 64ths of a table step, with 4096
// steps to a turn. Each product is cut toward zero by its own division by 4096 before the next
// multiplication; merging the divisions would change the last digit.
Triple eye_by(const Triple& base, i32 h, i32 q, i32 d) {
  // The mask wraps negative angles into the table. For h = -0x9040, h / 64 is -0x241, and adding
  // 0x400 gives entry 0x1BF.
  const u32 ih = static_cast<u32>(h / 64 + 0x400) & 0xFFF, iq = static_cast<u32>(q / 64) & 0xFFF;
  // Adding 0x400 to an index moves a quarter turn along, so one table yields both sine and cosine.
  const i32 a = sine(ih), b = sine(ih + 0x400), sq = sine(iq), cq = sine(iq + 0x400);
  return {base[0] - mul(mul(b, d) / 4096, cq) / 4096, base[1] - mul(sq, d) / 4096,
          base[2] - mul(mul(a, d) / 4096, cq) / 4096};
}

// ---- the scene --------------------------------------------------------------------------------

struct Scene {
  u16 code = 0;
  // The two ends of the distance. The rotated and interpolated cases go from wc to w8 as the steps
  // pass; the direction case starts at wc and moves toward w8.
  i32 w8 = 3000, wc = 1000;
  // The third value never reaches the routine, because place() writes the height over its
  // halfword.
  std::array<i16, 4> pitches = {10, 30, 50, 70};
  i16 height = 25;
  std::array<i16, 4> headings = {100, 300, 500, 700};
  // m is the step reached and n the step count. The default focal of twice 955 makes the final
  // scaling by focal / 955 an exact doubling.
  i32 m = 3, n = 4, direction = 0, mode = 0, focal = 955 * 2, base_heading = 0x20;
  i32 pitch = 0x1234, heading = -0x5678, third = 77;
  Triple target = {1000, -1100, 2000};
  Triple position = {3000, -1200, -1000};  // X's
  // In sixteenths of a table step: 0x3000 / 16 is entry 0x300.
  i16 angle = 0x3000;
  // A two-bit value, 0 to 3, which place() puts in bits 20 and 21 of the object's class word.
  u32 klass = 0;
  // Non-zero makes the rotated and midpoint cases copy slot 3 instead of placing an eye.
  i32 reuse = 0;
  // A non-zero a2 makes the framing and direction cases draw new angles, a3 is the framing
  // distance before scaling, and choose travels in t0 to pick which actor is used.
  u64 a2 = 1, a3 = 0x400, choose = 0;
  // The first answer picks the pitch and the second the heading, by their low two bits: 6 picks
  // index 2 and 3 picks index 3.
  std::vector<u64> randoms = {6, 3};
  u64 heading_answer = 0x4100;
  // The rotated case stores its distance over the third word, so 99 must not survive there.
  Triple vector = {7, -5, 99};  // what the stand-ins leave at sp+0x30 (no fill, no turn)
  i32 record_y = 40;            // the placement record's y word as the stand-in leaves it
};

// A non-zero choose selects the actor passed in a1, otherwise the one in a0. place() gives the
// scene's values to this actor and different ones to the other.
u32 actor_of(const Scene& s) { return s.choose != 0 ? kY : kX; }

void place(const Scene& s) {
  for (u32 c = 0; c < 18; ++c) wr32(kTable + 4 * c, kCases[c]);
  vc::place_sine_table();
  // Clearing first leaves zero in whatever part of the record's 0x20 bytes is not set below.
  std::memset(ram(kP), 0, 0x20);
  wr16(kP + pb::code.off, s.code);
  wr32(kP + pb::distances.at(0), static_cast<u32>(s.w8));
  wr32(kP + pb::distances.at(1), static_cast<u32>(s.wc));
  // This must come before the height is stored, since the third pitch and the height share a
  // halfword and the later write wins.
  for (u32 i = 0; i < 4; ++i) wr16(kP + pb::pitches.at(i), static_cast<u16>(s.pitches[i]));
  for (u32 i = 0; i < 4; ++i) wr16(kP + pb::headings.at(i), static_cast<u16>(s.headings[i]));
  wr16(kP + pb::height.off, static_cast<u16>(s.height));  // over the third pitch: the record's own layout
  // The routine finds the record through this gp-relative pointer, not through an argument.
  wr32(g(gl::published_record), kP);
  wr32(g(gl::word_64c4), static_cast<u32>(s.reuse));
  std::memset(ram(kCb), 0, vc::kCbBytes);
  wr32(kCb + cb::steps.off, static_cast<u32>(s.m));
  wr32(kCb + cb::channel1.off, static_cast<u32>(s.n));
  wr32(kCb + cb::direction.off, static_cast<u32>(s.direction));
  wr32(kCb + cb::position_mode.off, static_cast<u32>(s.mode));
  wr32(kCb + cb::focal.off, static_cast<u32>(s.focal));
  wr32(kCb + cb::base_heading.off, static_cast<u32>(s.base_heading));
  wr32(kCb + cb::slot1_angles.at(0), static_cast<u32>(s.pitch));
  wr32(kCb + cb::slot1_angles.at(1), static_cast<u32>(s.heading));
  wr32(kCb + cb::slot1_angles.at(2), static_cast<u32>(s.third));
  for (u32 i = 0; i < 3; ++i) wr32(kT + 4 * i, static_cast<u32>(s.target[i]));
  // Both actors are filled in with differing data, so using the wrong one changes the class, the
  // angle and the position that the tests see.
  for (const u32 r : {kX, kY}) {
    const u32 obj = r == kX ? kObjects : kObjects + 0x40;
    wr32(r + ac::object.off, obj);
    // X's class as given; the other actor's the opposite of class 2, so that reading it is visible.
    const u32 klass = r == actor_of(s) ? s.klass : (s.klass == 2 ? 1 : 2);
    // The bits around the class field are all ones, so a wrong mask or shift shows. Class 2 gives
    // 0xFFEFFFFF.
    wr32(obj + game_records::object::class_word.off, 0xFFCFFFFFu | (klass << 20));
    // The other actor's angle is 0x1000 away, which is 0x100 table steps after the division by 16.
    wr16(r + ac::angle_3c.off, static_cast<u16>(r == actor_of(s) ? s.angle : s.angle + 0x1000));
    for (u32 i = 0; i < 3; ++i)
      wr32(r + ac::world_position.at(i), static_cast<u32>(r == actor_of(s) ? s.position[i] : 0x7000 + i));
  }
  for (u32 i = 0; i < 3; ++i) wr32(kFrameSp + 0x30 + 4 * i, static_cast<u32>(s.vector[i]));
  // The y word of the record at sp+0x80, which the rotated case uses. The next line does the same
  // for the record at sp+0x70 of the midpoint and target cases.
  wr32(kFrameSp + 0x84, static_cast<u32>(s.record_y));
  wr32(kFrameSp + 0x74, static_cast<u32>(s.record_y));
}

// The record's values as placed (its third pitch is the height's halfword).
i32 pitch_value(u32 i) { return s16at(kP + pb::pitches.at(i)); }
// Reads the value back from guest memory rather than from the Scene, so the expectation uses the
// halfword the routine itself read.
i32 heading_value(u32 i) { return s16at(kP + pb::headings.at(i)); }

// The memory outside the stack that the routine may change: the control block, the target triple
// and the reuse word. The published record, jump table and actors are inputs and are not listed.
harness::Spans switch_writes() { return {{kCb, vc::kCbBytes}, {kT, 12}, {g(gl::word_64c4), 4}}; }

// Each test describes a Scene, passes it to run(), then compares the recorded calls, the registers
// and the guest memory with the reference.
class Switch : public Fixture {
 protected:
  // The lambda captures its own copy of the scene, so the set-up does not depend on the caller's
  // object staying alive.
  static harness::Setup setup_of(const Scene& s) {
    return setup(
        [s](EeContext& c) {
          place(s);
          // The answers are set inside the set-up, so they are given afresh whenever it is
          // applied, and a repeated run starts from the first answer again.
          standins().answers[kRandom] = s.randoms;
          standins().answers[kHeadingCall] = {s.heading_answer};
          c.gpr[a0].lo = kX;
          c.gpr[a1].lo = kY;
          c.gpr[a2].lo = s.a2;
          c.gpr[a3].lo = s.a3;
          c.gpr[t0].lo = s.choose;
        },
        switch_writes(), {{ram(kCb), vc::kCbBytes}, {ram(kT), 12}, {ram(kFrameSp), 0x170}});
  }
  // Holds the checks common to all paths: the routine finishes, returns 0 in v0 and restores sp.
  // They are EXPECTs because gtest's ASSERT macros cannot be used in a function that returns a
  // value.
  static harness::Outcome run(const Scene& s) {
    const harness::Outcome o = harness::checked_run(kSwitch, setup_of(s));
    EXPECT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, u17::kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9,
                                                gp, sp, ra}));
    return o;
  }
  // Lists the call targets in call order, so one vector comparison checks which units are called,
  // how often and in what sequence.
  static std::vector<u32> targets(const harness::Outcome& o) {
    std::vector<u32> t;
    for (const auto& call : o.calls) t.push_back(call.target);
    return t;
  }
  static Triple words(u32 a) { return {s32(a), s32(a + 4), s32(a + 8)}; }
};

// ---- dispatch -----------------------------------------------------------------------------------

// Codes above 17 (-1 and 0x8000 among them) and the codes the table sends to
// either reset case call 0x38C0F0 with the registers as they came.
TEST_F(Switch, ResetCodesCallTheResetWithTheIncomingArguments) {
  // A code above 17 skips the 5 cycles of the table jump: 22 + 2 + 13 = 37. Code 17 goes through
  // the table to the same block for 42, and the reset case costs 2 more, 44.
  const struct {
    u16 code;
    u64 cycles;
  } cases[] = {{18, 37}, {0xFFFF, 37}, {0x8000, 37}, {code_of(kResetCase), 44}, {17, 22 + 5 + 2 + 13}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.code);
    Scene s;
    s.code = k.code;
    // Values unlike the Scene defaults of 1 and 0x400, so that the check below shows these very
    // arguments being forwarded.
    s.a2 = 5;
    s.a3 = 0x1234;
    const harness::Outcome o = run(s);
    // An ASSERT, because the following lines index the first call.
    ASSERT_EQ(targets(o), std::vector<u32>{kReset});
    EXPECT_EQ(o.calls[0].a[0], kX);
    EXPECT_EQ(o.calls[0].a[1], kY);
    EXPECT_EQ(o.calls[0].a[2], 5u);
    EXPECT_EQ(o.calls[0].a[3], 0x1234u);
    EXPECT_EQ(s32(kCb + cb::slot1_angles.at(1)), s.heading);  // untouched
    EXPECT_EQ(words(kT), s.target);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// The table is read at 4 * code: each code goes to the block its word names.
TEST_F(Switch, EachCodeTakesItsTableWord) {
  // The first call each block makes when no angles are drawn and no heading is requested.
  const std::map<u32, u32> first = {{kFramingCase, kFraming}, {kDirectionCase, kBuild}, {kResetCase, kReset},
                                    {kRotatedCase, kFill},    {kMidpointCase, kBuild},  {kTargetCase, kBuild},
                                    {kDefaultCase, kReset}};
  for (u16 code = 0; code < 18; ++code) {
    SCOPED_TRACE(code);
    Scene s;
    s.code = code;
    // With a2 non-zero the framing and direction cases would start with the draw call instead.
    s.a2 = 0;
    s.m = 0;  // no heading call in the interpolating cases
    const harness::Outcome o = run(s);
    ASSERT_FALSE(o.calls.empty());
    EXPECT_EQ(o.calls[0].target, first.at(kCases[code]));
  }
}

// ---- 0x3946BC: framing ---------------------------------------------------------------------------

TEST_F(Switch, FramingKeepsOrDrawsItsAngles) {
  const struct {
    const char* what;
    u64 a2;
    i32 mode, direction;
    i64 a3;
  } cases[] = {
      {"a2 = 0 keeps the control block's angles", 0, 1, 0, 0x400},
      {"a negative distance divides toward zero", 0, 0, 0, -1000},
      {"mode 0 draws", 1, 0, 0, 0x400},
      {"mode 1: pitch 0", 1, 1, 0, 0x400},
      {"mode 2: pitch 0, heading subtracted", 1, 2, 1, 0x400},
      {"mode 3 keeps the drawn pitch", 1, 3, 1, 0x400},
      {"mode -1 keeps the drawn pitch", 3, -1, 0, 0x400},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Scene s;
    s.code = code_of(kFramingCase);
    s.a2 = k.a2;
    // The cast sign-extends, so -1000 fills the full 64-bit register as a negative number.
    s.a3 = static_cast<u64>(k.a3);
    s.mode = k.mode;
    s.direction = k.direction;
    s.randoms = {0x12345677, 0xFFFFFFFD};  // r AND 3 = 3, then 1
    const harness::Outcome o = run(s);
    // Truncation toward zero matters here: -1000 * 114 / 128 is -890.6 and must give -890, where
    // an arithmetic shift would give -891. The usual 0x400 gives 912.
    const i32 d = mul(static_cast<i32>(k.a3), 114) / 128;
    i32 pitch = s.pitch, heading = s.heading, third = s.third;
    if (k.a2 != 0) {
      // The first random value ends in binary 11, so it picks pitch 3: 70 * 64 = 4480.
      pitch = 64 * pitch_value(3);
      const i32 off = 64 * heading_value(1);
      // Modes 1 and 2 drop the drawn pitch, yet both random calls still take place, as the call
      // list below demands.
      if (k.mode == 1 || k.mode == 2) pitch = 0;
      // The offset is 300 * 64 = 19200 and the heading answer 16640, giving 35840 when added and
      // -2560 when subtracted.
      heading = k.direction != 0 ? static_cast<i32>(s.heading_answer) - off : static_cast<i32>(s.heading_answer) + off;
      third = 0;
      EXPECT_EQ(targets(o), (std::vector<u32>{kDraw, kHeadingCall, kRandom, kRandom, kFraming}));
      EXPECT_EQ(o.calls[0].a[0], 0xE3u);
      EXPECT_EQ(o.calls[1].a[0], kX);
      EXPECT_EQ(o.calls[1].a[1], kY);
      // The spilled pitch is the one after the mode rule, so it is 0 in modes 1 and 2. The word
      // beside it holds the heading offset before it is combined with the answer.
      EXPECT_EQ(s32(kFrameSp + 0xB0), pitch);
      EXPECT_EQ(s32(kFrameSp + 0xB4), off);
    } else {
      EXPECT_EQ(targets(o), std::vector<u32>{kFraming});
    }
    // The angles in use end up in the control block on both paths. Without a draw they are the
    // values that were there before.
    EXPECT_EQ(s32(kCb + cb::slot1_angles.at(0)), pitch);
    EXPECT_EQ(s32(kCb + cb::slot1_angles.at(1)), heading);
    EXPECT_EQ(s32(kCb + cb::slot1_angles.at(2)), third);
    const auto& f = o.calls.back();
    EXPECT_EQ(f.a[0], kX);
    EXPECT_EQ(f.a[1], kY);
    // Registers are compared at 64 bits, so the 32-bit angles must be sign-extended: -0x5678 is
    // expected as 0xFFFFFFFFFFFFA988.
    EXPECT_EQ(f.a[2], sx(static_cast<u32>(pitch)));
    EXPECT_EQ(f.a[3], sx(static_cast<u32>(heading)));
    EXPECT_EQ(f.t[0], sx(static_cast<u32>(third)));
    EXPECT_EQ(f.t[1], k.a2);
    EXPECT_EQ(f.t[2], sx(static_cast<u32>(d)));
    EXPECT_EQ(f.t[3], 1u);
  }
}

// Each draw picks one of the record's four values by its low two bits, in
// both drawing cases.
TEST_F(Switch, EachDrawPicksOneOfTheFourValues) {
  for (const u32 block : {kFramingCase, kDirectionCase}) {
    for (u32 r = 0; r < 4; ++r) {
      SCOPED_TRACE(testing::Message() << std::hex << block << " r " << r);
      Scene s;
      s.code = code_of(block);
      s.pitches = {-0x111, 0x222, 0, 0x444};
      // The value takes the place of the 0 given as the third pitch, which is why the expected
      // list has 0x333 at index 2.
      s.height = 0x333;  // the third pitch
      s.headings = {0x55, -0x66, 0x77, -0x88};
      // The high bits are noise that the routine must mask off. The heading index is one past the
      // pitch index, wrapping from 3 to 0, so swapping the two draws would show.
      s.randoms = {0xABCD0000u + r, 0xFFFFFFF0u + ((r + 1) & 3)};
      run(s);
      const std::array<i32, 4> pitches = {-0x111, 0x222, 0x333, 0x444};
      EXPECT_EQ(s32(kCb + cb::slot1_angles.at(0)), 64 * pitches[r]);
      EXPECT_EQ(s32(kCb + cb::slot1_angles.at(1)),
                static_cast<i32>(s.heading_answer) + 64 * s.headings[(r + 1) & 3]);
    }
  }
}

// ---- 0x3947D8: the eye by direction -------------------------------------------------------------

TEST_F(Switch, TheDirectionEyeGrowsWithTheSteps) {
  // The ratio m * 4096 / n counts only above 0x400. So 1/4 gives 1024 and k = 0, 1/5 gives 819 and
  // also k = 0, and 1025/4096 gives 1025 and k = 1.
  const struct {
    const char* what;
    i32 m, n;
    u64 a2;
    i32 pitch, heading;
  } cases[] = {
      {"ratio 0x400: k = 0", 1, 4, 0, 0x4000, 0x9000},
      {"ratio below 0x400", 1, 5, 0, -0x4000, -0x9040},
      {"three quarters", 3, 4, 0, 0x2FC0, 0x12345},
      {"all steps", 7, 7, 0, -0x3FFFF, 0x3FFFF},
      {"drawn angles", 5, 6, 1, 0, 0},
      {"a negative step count divides toward zero", -3, 4, 0, 0x4000, 0x9000},
      {"ratio 0x401: k = 1", 1025, 4096, 0, 0x4000, 0x9000},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Scene s;
    s.code = code_of(kDirectionCase);
    s.m = k.m;
    s.n = k.n;
    s.a2 = k.a2;
    s.pitch = k.pitch;
    s.heading = k.heading;
    s.w8 = 5000;
    s.wc = -1200;
    s.focal = 1234;
    // The first draw takes pitch 2, the halfword shared with the height, and the second takes
    // heading 1.
    s.randoms = {2, 1};
    const harness::Outcome o = run(s);
    i32 pitch = k.pitch, heading = k.heading;
    if (k.a2 != 0) {
      pitch = 64 * pitch_value(2);  // the third pitch shares its halfword with the height
      EXPECT_EQ(pitch, 64 * s.height);
      heading = static_cast<i32>(s.heading_answer) + 64 * heading_value(1);
      EXPECT_EQ(s32(kFrameSp + 0xB8), pitch);
      EXPECT_EQ(s32(kFrameSp + 0xBC), 64 * heading_value(1));
      EXPECT_EQ(targets(o), (std::vector<u32>{kDraw, kHeadingCall, kRandom, kRandom, kBuild, kWrite}));
    } else {
      EXPECT_EQ(targets(o), (std::vector<u32>{kBuild, kWrite}));
    }
    // k cannot go below 0, and with all steps done it is 4096 - 1024 = 3072, so the distance
    // covers at most three quarters of the way from wc to w8 in these cases.
    const i32 ratio = (k.m * 4096) / k.n, kk = ratio - 0x400 > 0 ? ratio - 0x400 : 0;
    // For 3 of 4 steps, k is 2048: 2048 * 6200 / 4096 = 3100, plus -1200 gives 1900, and 1900 *
    // 1234 / 955 gives 2455.
    const i32 d = mul(mul(kk, s.w8 - s.wc) / 4096 + s.wc, s.focal) / 955;
    // Checks the reference against the plain formula: at k = 0 the distance is wc scaled by the
    // focal value, here -1550.
    if (kk == 0) {
      EXPECT_EQ(d, s.wc * s.focal / 955);
    }
    EXPECT_EQ(words(kFrameSp + 0x20), eye_by(s.target, heading, pitch, d));
    // The build call is the last but one whether or not angles were drawn, so counting from the
    // end suits both paths.
    const auto& b = o.calls[o.calls.size() - 2];
    EXPECT_EQ(b.a[0], kFrameSp);
    EXPECT_EQ(b.a[1], kFrameSp + 0x20);
    EXPECT_EQ(b.a[2], kT);
    EXPECT_EQ(b.a[3], 0u);
    EXPECT_EQ(b.t[0], static_cast<u64>(s.focal));
    EXPECT_EQ(o.calls.back().a[0], kFrameSp);
    EXPECT_EQ(o.calls.back().a[1], 1u);
    EXPECT_EQ(words(kT), s.target);  // no clamp here
    EXPECT_EQ(s32(kCb + cb::slot1_angles.at(0)), pitch);
    EXPECT_EQ(s32(kCb + cb::slot1_angles.at(1)), heading);
  }
}

// ---- 0x394A40: the rotated distance -----------------------------------------------------------

struct Rotated {
  // The pitch and heading as signed halfwords, the base heading after the replacement rule, and
  // the scaled distance.
  i32 pa, ha, base, d;
  // Both points are kept as the routine stores them, with y already clamped.
  Triple mid, eye;
};
// Works the rotated case out from the Scene alone. The fraction f is the share of steps left, from
// 4096 at step 0 down to 0 at the last, so values move from the second of each pair to the first.
Rotated rotated(const Scene& s) {
  i32 h0 = s.headings[0], h1 = s.headings[1];
  if (s.direction != 0) {
    // Mirroring wraps at 16 bits: for a heading of -0x7500, 0x1000 + 0x7500 is 0x8500, which
    // becomes -0x7B00.
    h0 = low16(0x1000 - h0);
    h1 = low16(0x1000 - h1);
  }
  // With m = 2 and n = 8 this is 6 * 4096 / 8 = 3072. Once m passes n it turns negative and the
  // next line holds it at 0.
  i32 f = div0((s.n - s.m) * 4096, s.n);
  if (f <= 0) f = 0;
  // For the angle -0x1230 this is -0x123, and adding 4096 below gives r = 0xEDD.
  const i32 e = s.angle / 16;
  i32 r = e % 4096;
  if (r < 0) r += 4096;
  Rotated out{};
  out.pa = low16(s.pitches[0] + mul(s.pitches[1] - s.pitches[0], f) / 4096);
  out.ha = low16(h0 + mul(h1 - h0, f) / 4096);
  // |base - r| as the console takes it: 0x80000000 stays negative.
  const u32 diff = static_cast<u32>(s.base_heading) - static_cast<u32>(r);
  // The negation is done unsigned, because negating 0x80000000 as a signed integer would overflow
  // on the host.
  const i32 mag = static_cast<i32>(static_cast<i32>(diff) < 0 ? 0u - diff : diff);
  // The actor's own angle replaces the base when they are at most a quarter turn apart. With r =
  // 0x300, a base of 0x20 is replaced (0x2E0 apart) and 0xC00 is kept (0x900 apart).
  out.base = mag <= 0x400 ? r : s.base_heading;
  out.d = mul(mul(f, s.wc - s.w8) / 4096 + s.w8, s.focal) / 955;
  // Half the difference is cut toward zero and added to the target, rather than halving the sum,
  // which can round differently.
  for (u32 i = 0; i < 3; ++i) out.mid[i] = s.target[i] + (s.position[i] - s.target[i]) / 2;
  const std::array<i32, 3> v = {s.vector[0], s.vector[1], out.d};
  for (u32 i = 0; i < 3; ++i) out.eye[i] = out.mid[i] + v[i];
  // The clamp must follow the eye's computation. For a midpoint y of -899 the eye is -899 - 5 =
  // -904; starting from the clamped -900 would give -905.
  out.mid[1] = clamp(out.mid[1]);
  out.eye[1] = clamp(out.eye[1]);
  return out;
}

TEST_F(Switch, TheRotatedDistanceTurnsItsVectorAroundTheMidpoint) {
  const struct {
    const char* what;
    i32 m, n, direction, base;
    i16 angle;
    i32 ty, xy;
    u64 choose;
    // The default initializers let a row leave out the arrays and height; the last row sets its
    // own.
    std::array<i16, 4> pitches = {-2000, 0x6000, 0, 0};
    std::array<i16, 4> headings = {-300, 0x7F00, 0, 0};
    i16 height = 25;
  } cases[] = {
      {"a step at the start", 0, 8, 0, 0x20, 0x3000, -1000, -1000, 0},
      {"mirrored headings", 2, 8, 1, 0x20, 0x3000, -1000, -1000, 0},
      {"a base far from the angle is kept", 6, 8, 0, 0xC00, 0x3000, -1000, -1000, 0},
      {"a negative angle wraps into 0..4095", 6, 8, 0, 0xF00, -0x1230, -1000, -1000, 0},
      {"m at n: f = 0", 8, 8, 0, 0, 0x10, -1000, -1000, 0},
      {"m beyond n: f = 0", 9, 8, 0, 0, 0x10, -1000, -1000, 1},
      {"height -899 becomes -900", 3, 8, 0, 0, 0x10, -899, -899, 0},
      {"height -1401 becomes -1400", 3, 8, 0, 0, 0x10, -1401, -1401, 1},
      {"the midpoint's y clamped", 3, 8, 0, 0, 0x10, -2000, -1200, 0},
      // r = 0x300 for the angle 0x3000: the base is replaced up to |base - r| = 0x400.
      {"|base - r| = 0x400 takes r", 2, 8, 0, 0x300 - 0x400, 0x3000, -1000, -1000, 0},
      {"|base - r| = 0x401 keeps the base", 2, 8, 0, 0x300 + 0x401, 0x3000, -1000, -1000, 0},
      {"base - r = -0x80000000 takes r", 2, 8, 0, static_cast<i32>(0x80000300u), 0x3000, -1000, -1000, 0},
      {"a kept base with bit 15", 2, 8, 0, 0x9000, 0x3000, -1000, -1000, 0},
      {"negative second pitch, mirrored heading past 0x7FFF, negative height", 2, 8, 1, 0x20, 0x3000, -1400,
       -1400, 0, {0x2000, -0x6000, 0, 0}, {-0x7500, 0x300, 0, 0}, -0x123},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Scene s;
    s.code = code_of(kRotatedCase);
    s.m = k.m;
    s.n = k.n;
    s.direction = k.direction;
    s.base_heading = k.base;
    s.angle = k.angle;
    s.target[1] = k.ty;
    s.position[1] = k.xy;
    s.choose = k.choose;
    s.headings = k.headings;
    s.pitches = k.pitches;
    s.height = k.height;
    s.vector = {7, -5, 0};
    s.w8 = 800;
    s.wc = -4000;
    s.focal = 3000;
    const harness::Outcome o = run(s);
    const Rotated want = rotated(s);
    // The actor's class and the reuse word permit placing here, so the build and write calls
    // follow the three vector calls.
    EXPECT_EQ(targets(o), (std::vector<u32>{kFill, kMatrix, kTurn, kBuild, kWrite}));
    EXPECT_EQ(o.calls[0].a[0], kFrameSp + 0x30);
    EXPECT_EQ(o.calls[0].a[1], 0u);
    EXPECT_EQ(o.calls[0].a[2], 16u);
    EXPECT_EQ(o.calls[1].a[0], kFrameSp + 0x40);
    EXPECT_EQ(o.calls[1].a[1], kFrameSp + 0x50);
    EXPECT_EQ(o.calls[1].a[2], sx(static_cast<u32>(want.d)));
    // The turn is done in place: the vector at sp+0x30 is both its input and its output.
    EXPECT_EQ(o.calls[2].a[0], kFrameSp + 0x50);
    EXPECT_EQ(o.calls[2].a[1], kFrameSp + 0x30);
    EXPECT_EQ(o.calls[2].a[2], kFrameSp + 0x30);
    EXPECT_EQ(s16at(kFrameSp + 0x40), want.pa);
    // Compared as an unsigned halfword, since base plus heading may carry past 16 bits and only
    // the low half is stored.
    EXPECT_EQ(rd16(kFrameSp + 0x42), static_cast<u16>(want.base + want.ha));
    EXPECT_EQ(rd16(kFrameSp + 0x44), 0u);
    EXPECT_EQ(s32(kFrameSp + 0x38), want.d);
    // The chosen base is written back, so a later step starts from it.
    EXPECT_EQ(s32(kCb + cb::base_heading.off), want.base);
    EXPECT_EQ(words(kT), want.mid);
    EXPECT_EQ(words(kFrameSp + 0x70), want.eye);
    EXPECT_EQ(o.calls[3].a[0], kFrameSp + 0x80);
    EXPECT_EQ(o.calls[3].a[1], kFrameSp + 0x70);
    EXPECT_EQ(o.calls[3].a[2], kT);
    EXPECT_EQ(o.calls[3].t[0], static_cast<u64>(s.focal));
    // The routine adds the height to the record's y between the build and write calls. With the
    // preset 40 and a height of -0x123 the word is -251.
    EXPECT_EQ(s32(kFrameSp + 0x84), s.record_y + s.height);
    EXPECT_EQ(o.calls[4].a[0], kFrameSp + 0x80);
    EXPECT_EQ(o.calls[4].a[1], 1u);
    EXPECT_EQ(s32(g(gl::word_64c4)), 0);
  }
}

// An actor of class 2, or the reuse word already set, reads slot 3 into the
// record and writes it to slot 1; the target stays. Both cases that test it.
TEST_F(Switch, ClassTwoOrTheReuseWordCopiesSlotThree) {
  const struct {
    const char* what;
    u32 block, record;
    // The rows that test the reuse word use classes 3 and 0, so the class cannot be what triggers
    // the copy.
    u32 klass;
    i32 reuse;
    u64 choose;
  } cases[] = {
      {"rotated, class 2", kRotatedCase, 0x80, 2, 0, 0},
      {"rotated, class 2 of a1", kRotatedCase, 0x80, 2, 0, 1},
      {"rotated, reuse word", kRotatedCase, 0x80, 3, 1, 0},
      {"midpoint, class 2", kMidpointCase, 0x70, 2, 0, 1},
      {"midpoint, reuse word", kMidpointCase, 0x70, 0, 1, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Scene s;
    s.code = code_of(k.block);
    s.klass = k.klass;
    s.reuse = k.reuse;
    s.choose = k.choose;
    const harness::Outcome o = run(s);
    // The rotated case does its vector work before testing the class. The midpoint case requests a
    // heading first, as the default scene has one step left (4 - 3).
    const std::vector<u32> head = k.block == kRotatedCase ? std::vector<u32>{kFill, kMatrix, kTurn}
                                                          : std::vector<u32>{kHeadingCall};
    std::vector<u32> want = head;
    want.push_back(kRead);
    want.push_back(kWrite);
    EXPECT_EQ(targets(o), want);
    const auto& r = o.calls[o.calls.size() - 2];
    EXPECT_EQ(r.a[0], kFrameSp + k.record);
    EXPECT_EQ(r.a[1], 3u);
    EXPECT_EQ(o.calls.back().a[0], kFrameSp + k.record);
    EXPECT_EQ(o.calls.back().a[1], 1u);
    EXPECT_EQ(words(kT), s.target);
    // The class 2 rows start with this word at 0, so the routine itself sets it, which would make
    // a later call take the copy path too.
    EXPECT_EQ(s32(g(gl::word_64c4)), 1);
  }
}

// ---- 0x394D3C and 0x3950B0: the interpolated eyes --------------------------------------------

struct Interpolated {
  bool called;
  i32 base, pitch, heading, d;
};
Interpolated interpolated(const Scene& s) {
  Interpolated out{};
  // The heading is requested again only with one or two steps left; otherwise the stored base
  // heading serves.
  out.called = s.n - s.m == 1 || s.n - s.m == 2;
  out.base = out.called ? static_cast<i32>(s.heading_answer) : s.base_heading;
  // With m = 5 and n = 8 this is 3 * 4096 / 8 = 1536.
  i32 f = div0((s.n - s.m) * 4096, s.n);
  if (f <= 0) f = 0;
  // For pitches -768 and 288 with f = 1536: 1056 * 1536 / 4096 = 396, so -372, times 64 is -23808.
  // Unlike the rotated case, the sum is not cut to a halfword.
  out.pitch = 64 * (s.pitches[0] + mul(s.pitches[1] - s.pitches[0], f) / 4096);
  const i32 off = 64 * (s.headings[0] + mul(s.headings[1] - s.headings[0], f) / 4096);
  // Direction flips the sign of the offset here, while the rotated case mirrors the headings
  // themselves.
  out.heading = s.direction != 0 ? out.base - off : out.base + off;
  out.d = mul(mul(f, s.wc - s.w8) / 4096 + s.w8, s.focal) / 955;
  return out;
}

TEST_F(Switch, TheInterpolatedEyesFollowTheStepsLeft) {
  const struct {
    const char* what;
    i32 m, n, direction;
    i32 ty, xy;
    u64 choose = 0;
    std::array<i16, 4> pitches = {-0x300, 0x120, 0, 0};
    std::array<i16, 4> headings = {0x180, -0x3C0, 0, 0};
    i16 height = 25;
  } cases[] = {
      {"three steps left: the base heading kept", 5, 8, 0, -1000, -1100},
      {"X is a1", 5, 8, 1, -1000, -1300, 1},
      {"two steps left: the heading drawn", 6, 8, 1, -1000, -1100},
      {"one step left: the heading drawn", 7, 8, 0, -1000, -1100},
      {"m at n: f = 0", 8, 8, 0, -1000, -1000},
      {"m beyond n: f = 0", 12, 8, 1, -1000, -1000},
      {"no step yet", 0, 8, 0, -1000, -1000},
      {"height -899", 5, 8, 0, -899, -899},
      {"height -1401", 5, 8, 0, -1401, -1401},
      {"a high target", 5, 8, 0, 500, 500},
      {"height -1400 kept", 5, 8, 0, -1400, -1400},
      {"a negative second pitch, first heading and height", 5, 8, 1, -1000, -1100, 0, {0x250, -0x7000, 0, 0},
       {-0x7F00, 0x100, 0, 0}, -0x40},
  };
  // The two blocks share the reference and the rows. They differ in the base point, the eye's
  // place in the frame and whether the height is added.
  for (const u32 block : {kMidpointCase, kTargetCase}) {
    for (const auto& k : cases) {
      SCOPED_TRACE(testing::Message() << std::hex << block << " " << k.what);
      Scene s;
      s.code = code_of(block);
      s.m = k.m;
      s.n = k.n;
      s.direction = k.direction;
      s.target[1] = k.ty;
      s.position[1] = k.xy;
      s.choose = k.choose;
      s.pitches = k.pitches;
      s.headings = k.headings;
      s.height = k.height;
      s.w8 = -600;
      s.wc = 9000;
      s.focal = 2100;
      const harness::Outcome o = run(s);
      const Interpolated want = interpolated(s);
      std::vector<u32> calls = {kBuild, kWrite};
      if (want.called) calls.insert(calls.begin(), kHeadingCall);
      EXPECT_EQ(targets(o), calls);
      if (want.called) {
        EXPECT_EQ(o.calls[0].a[0], kX);
        EXPECT_EQ(o.calls[0].a[1], kY);
        EXPECT_EQ(s32(kFrameSp + 0xC0), k.n - k.m);  // t9 kept across the call
      }
      // With no steps left f is 0, so the first pitch and w8 must come through exactly, whatever
      // the second values are.
      if (k.m >= k.n) {
        EXPECT_EQ(want.pitch, s.pitches[0] * 64);
        EXPECT_EQ(want.d, s.w8 * s.focal / 955);
      }
      // A heading that was requested is also stored as the new base heading.
      EXPECT_EQ(s32(kCb + cb::base_heading.off), want.base);
      EXPECT_EQ(s32(kCb + cb::slot1_angles.at(0)), want.pitch);
      EXPECT_EQ(s32(kCb + cb::slot1_angles.at(1)), want.heading);
      EXPECT_EQ(s32(kCb + cb::slot1_angles.at(2)), 0);
      Triple base = s.target;
      if (block == kMidpointCase)
        for (u32 i = 0; i < 3; ++i) base[i] = s.target[i] + (s.position[i] - s.target[i]) / 2;
      // The eye starts from the unclamped base, and then both y values are clamped separately.
      Triple eye = eye_by(base, want.heading, want.pitch, want.d);
      eye[1] = clamp(eye[1]);
      base[1] = clamp(base[1]);
      const u32 at = block == kMidpointCase ? 0xA0 : 0x90;
      // The base point replaces the target, clamped even in the target case: a target y of 500
      // becomes -900.
      EXPECT_EQ(words(kT), base);
      EXPECT_EQ(words(kFrameSp + at), eye);
      const auto& b = o.calls[o.calls.size() - 2];
      EXPECT_EQ(b.a[0], kFrameSp + 0x70);
      EXPECT_EQ(b.a[1], kFrameSp + at);
      EXPECT_EQ(b.a[2], kT);
      EXPECT_EQ(b.a[3], 0u);
      EXPECT_EQ(b.t[0], static_cast<u64>(s.focal));
      EXPECT_EQ(s32(kFrameSp + 0x74), block == kMidpointCase ? s.record_y + s.height : s.record_y);
      EXPECT_EQ(o.calls.back().a[0], kFrameSp + 0x70);
      EXPECT_EQ(o.calls.back().a[1], 1u);
    }
  }
}

// ---- zero step counts ---------------------------------------------------------------------------

// Each division by the step count reports its BREAK and goes on with the
// console's quotient: -1 for a dividend of 0 or more, 1 below.
TEST_F(Switch, AZeroStepCountReportsEachBreak) {
  // The midpoint and target blocks divide by the step count twice, so a run of either reports two
  // addresses; the direction and rotated blocks divide once.
  const struct {
    u32 block;
    i32 m;
    std::vector<u32> breaks;
  } cases[] = {
      {kDirectionCase, 3, {0x3948DC}},     {kDirectionCase, -3, {0x3948DC}},
      {kRotatedCase, -3, {0x394AB0}},      {kRotatedCase, 3, {0x394AB0}},
      {kMidpointCase, -3, {0x394DB0, 0x394E54}}, {kMidpointCase, 3, {0x394DB0, 0x394E54}},
      {kMidpointCase, -2, {0x394DB0, 0x394E54}}, {kTargetCase, 3, {0x395118, 0x3951BC}},
      {kTargetCase, -1, {0x395118, 0x3951BC}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.block << " m " << std::dec << k.m);
    Scene s;
    s.code = code_of(k.block);
    s.m = k.m;
    s.n = 0;
    s.a2 = 0;
    // The wide pitch pair makes f = 1 visible: 8704 / 4096 adds 2 to -768, giving -49024 after the
    // factor 64 instead of -49152.
    s.pitches = {-0x300, 0x1F00, 0, 0};
    s.headings = {0x180, -0x3C0, 0, 0};
    // The capture has to exist before the run, since the BREAK reports are written while the
    // routine executes.
    testsupport::StderrCapture err;
    const harness::Outcome o = run(s);
    std::vector<std::string> seen;
    // The prefix takes 14 characters and the address 10, so 24 keep exactly the part built below
    // and drop anything after it.
    for (const std::string& l : err.lines())
      if (l.rfind("[ee] break at", 0) == 0) seen.push_back(l.substr(0, 24));
    // Each mode's run reports the same breaks in order.
    std::vector<std::string> want;
    for (const u32 b : k.breaks) {
      char line[32];
      std::snprintf(line, sizeof line, "[ee] break at 0x%08X", b);
      want.push_back(line);
    }
    // Expects at least three runs' worth of reports. The next check demands whole repetitions, so
    // a run that lost one report of a pair cannot go unnoticed.
    ASSERT_GE(seen.size(), 3 * want.size());
    ASSERT_EQ(seen.size() % want.size(), 0u);
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], want[i % want.size()]);
    if (k.block == kMidpointCase || k.block == kTargetCase) {
      const Interpolated w = interpolated(s);  // f = 1 for m > 0, else 0
      EXPECT_EQ(s32(kCb + cb::slot1_angles.at(0)), w.pitch);
      EXPECT_EQ(s32(kCb + cb::slot1_angles.at(1)), w.heading);
      // With n = 0 the steps left are -m, so just the rows with m = -2 and m = -1 request the
      // heading.
      EXPECT_EQ(targets(o).front() == kHeadingCall, k.m == -2 || k.m == -1);
    }
    if (k.block == kRotatedCase) {
      EXPECT_EQ(s32(kFrameSp + 0x38), rotated(s).d);
    }
    // The quotient is -1 or 1, both far below 0x400, so k is 0 and the distance is wc scaled: 1000
    // * 1910 / 955 = 2000.
    if (k.block == kDirectionCase) {
      EXPECT_EQ(words(kFrameSp + 0x20), eye_by(s.target, s.heading, s.pitch, s.wc * s.focal / 955));
    }
  }
}

// ---- cycles -------------------------------------------------------------------------------------

// The routine's own charges on each path (the callees' are their tests').
TEST_F(Switch, OwnCyclesOfEachPath) {
  const struct {
    const char* what;
    u32 block;
    u64 a2;
    u32 klass;
    u64 cycles;
  } cases[] = {
      // head 22 + 5, the case, its calls' blocks, the exit 13
      {"framing kept", kFramingCase, 0, 0, 27 + 8 + 10 + 2 + 13},
      {"framing drawn", kFramingCase, 1, 0, 27 + 8 + 2 + 3 + 4 + 7 + 35 + 6 + 2 + 13},
      {"direction kept", kDirectionCase, 0, 0, 27 + 2 + 3 + 9 + 82 + 2 + 2 + 2 + 13},
      {"direction drawn", kDirectionCase, 1, 0, 27 + 2 + 2 + 3 + 4 + 7 + 36 + 9 + 82 + 2 + 2 + 2 + 13},
      {"reset", kResetCase, 0, 0, 27 + 2 + 2 + 13},
      {"default", kDefaultCase, 0, 0, 27 + 2 + 13},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Scene s;
    s.code = code_of(k.block);
    s.a2 = k.a2;
    s.klass = k.klass;
    // Counts the cycles spent between kSwitch and kEnd, which keeps the callees out. Framing
    // without a draw is 27 + 8 + 10 + 2 + 13 = 60.
    EXPECT_EQ(harness::own_cycles(kSwitch, kSwitch, kEnd, setup_of(s)).own, k.cycles);
  }
}

// The interpolated and rotated cases on their main paths: totals counted
// from the block layout.
TEST_F(Switch, OwnCyclesOfTheInterpolatingCases) {
  // With n = 8, m = 3 leaves five steps and requests no heading. m = 6 leaves two, and the extra 4
  // + 3 cycles raise the midpoint total from 248 to 255.
  const struct {
    const char* what;
    u32 block;
    i32 m;
    u32 klass;
    u64 cycles;
  } cases[] = {
      {"rotated, placed", kRotatedCase, 3, 0, 27 + 5 + 10 + 7 + 26 + 1 + 30 + 14 + 4 + 7 + 3 + 63 + 6 + 2 + 13},
      {"rotated, slot 3", kRotatedCase, 3, 2, 27 + 5 + 10 + 7 + 26 + 1 + 30 + 14 + 4 + 7 + 1 + 3 + 3 + 2 + 2 + 2 + 13},
      {"midpoint, placed", kMidpointCase, 3, 0, 27 + 14 + 9 + 41 + 26 + 3 + 107 + 6 + 2 + 13},
      {"midpoint, heading drawn", kMidpointCase, 6, 0, 27 + 14 + 4 + 3 + 9 + 41 + 26 + 3 + 107 + 6 + 2 + 13},
      {"target, placed", kTargetCase, 3, 0, 27 + 14 + 8 + 41 + 103 + 1 + 2 + 2 + 13},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Scene s;
    s.code = code_of(k.block);
    s.m = k.m;
    s.n = 8;
    s.klass = k.klass;
    EXPECT_EQ(harness::own_cycles(kSwitch, kSwitch, kEnd, setup_of(s)).own, k.cycles);
  }
}

// ---- the entry sweep ------------------------------------------------------------------------------

TEST_F(Switch, TheEntrySweepEndsFromEveryEntry) {
  // A sweep entry can lie past the prologue, so the set-up also fills registers that the routine
  // would have loaded by then.
  const auto init = [](EeContext& c) {
    Scene s;
    place(s);
    c.gpr[a0].lo = kX;
    c.gpr[a1].lo = kY;
    c.gpr[s0].lo = kX;
    c.gpr[s1].lo = kY;
    c.gpr[s2].lo = 1;
    c.gpr[s3].lo = 0x400;
    c.gpr[s4].lo = kX;
    // The interpolating cases keep the steps left in t9, so it gets a plausible non-zero count.
    c.gpr[t9].lo = 8;
    c.gpr[ra].lo = 0x1000;
    // An entry past the prologue never lowers sp, so the epilogue looks for ra at 0x160 above kSp.
    // It must find the same return address as in the register.
    wr32(u17::kSp + 0xD0 + 0x90, 0x1000);  // the saved ra
  };
  EXPECT_TRUE(sweep({{kSwitch, kEnd}}, 33, init, switch_writes(), 0x170));
}

}  // namespace
