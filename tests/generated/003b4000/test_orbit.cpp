// The orbit camera's set-up and frame and the menu flag routines of unit
// 0x3B4000 (with the harness probes); unit 0x3B0000 runs real behind the
// reset's jump to 0x3B1488, every other unit is a recording stub whose
// answers the cases script. The sine table (filled from the host's sin, with
// single entries overridden), the camera record, the player words, the menu
// globals, the mode byte and the mode table at 0x51E580 are fixtures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "tests/generated/003b4000/unit_3b4000.h"
#include "tests/generated/common/watched_stores.h"

namespace {

using namespace unit_test;
using namespace u3b4000;

// The two player records kP0 and kP1 are handled alike by the routines under test, so the tests
// loop over the pair for both seeding and checking.
constexpr u32 kSine = 0x4FCE88, kCam = 0x415808, kP0 = 0x879640, kP1 = 0x884EE0;
// The angle is a halfword that ends exactly where the cursor word starts (gp-0x6312 + 2 =
// gp-0x6310), so a word store to the angle would damage the cursor. The flags halfword follows the
// cursor after a gap of two bytes. The guard values written around these addresses in the tests
// depend on this layout.
constexpr u32 kAngle = gp_at(-0x6312), kCursor = gp_at(-0x6310), kFlags = gp_at(-0x630A);
// A nonzero word at kPause0 or kPause1 holds the orbit frame. kThird is cleared together with them
// by the leave and reset sequences, and the ten untouched words around the three are checked as
// well.
constexpr u32 kPause0 = gp_at(-0x7210), kPause1 = gp_at(-0x720C), kThird = gp_at(-0x71E8);
constexpr u32 kMode = 0x43B7F8, kModeTable = 0x51E580;

using Orbit = EveryUnitTest<kSp, kGp>;

// A product over 4096 the way the host's integer division rounds: toward zero.
i32 scaled(i16 t) { return 5000 * i32{t} / 4096; }

// 0x1400 entries from the host's sine, 4096 a turn, scaled by 4096.
void sine_table() {
  // A turn has 0x1000 entries, and the extra 0x400 let a quarter turn be added to an angle without
  // wrapping the index: the highest one needed is 0xFFF + 0x400 = 0x13FF, the last entry. Entry i
  // + 0x400 thus serves as the cosine of angle i.
  for (u32 i = 0; i < 0x1400; ++i)
    wr16(kSine + 2 * i, static_cast<u16>(std::lround(4096.0 * std::sin(6.283185307179586 * i / 4096.0))));
}
// Reads the entry back as signed, overrides included, so expectations follow whatever the case put
// in the table and not the host's sine.
i16 sine(u32 i) { return static_cast<i16>(rd16(kSine + 2 * i)); }

// The camera record's eight words, each its own.
void camera() {
  // With a different pattern in each word, a store to a wrong offset or a copy between words shows
  // up in the checks of all eight.
  for (u32 i = 0; i < 8; ++i) wr32(kCam + 4 * i, 0xA5A50000 + i);
}

// Leaves out stores in the stack window below kSp and in the 0x100 bytes from kSp upward, so a
// count of the result covers the routine's effects on globals and records without its frame saves.
std::vector<harness::Span> off_stack(const harness::Outcome& o) {
  std::vector<harness::Span> s;
  for (const harness::Span& k : o.stores)
    if (k.addr < kSp - harness::kStackWindow || k.addr >= kSp + 0x100) s.push_back(k);
  return s;
}

// The entry number of a routine's start.
u32 entry(u32 addr) {
  // Entry numbers start at 1, which leaves 0 free to mean that the address is not an entry start.
  for (u32 i = 1; i <= L::count; ++i)
    if (L::addr[i] == addr) return i;
  return 0;
}

// ---- 0x3B77B8: the set-up ---------------------------------------------------------------------------

TEST_F(Orbit, TheSetUpPlacesTheCameraAtAngle0xC00AndClearsThePlayerWords) {
  // The first number of a pair overrides sine entry 0xC00, the second entry 0x1000, which is 0xC00
  // plus a quarter turn. {-4096, 0} are the true values; the others probe rounding near zero and
  // both i16 limits. For {-4095, 1} the camera must get -4998 at +0x1C and 1 at +0x14.
  const std::pair<i16, i16> cases[] = {{-4096, 0}, {-4095, 1}, {-1, -1},         {0x7FFF, -0x8000},
                                       {4096, 3},  {-3, 4095}, {-0x8000, 0x7FFF}};
  for (const auto& [t_c00, t_1000] : cases) {
    SCOPED_TRACE(testing::Message() << t_c00 << " " << t_1000);
    const harness::Outcome o = run(0x3B77B8,
                                   [&](EeContext&) {
                                     sine_table();
                                     // The overrides have to come after sine_table(), which fills
                                     // the whole table and would overwrite them.
                                     wr16(kSine + 2 * 0xC00, static_cast<u16>(t_c00));
                                     wr16(kSine + 2 * 0x1000, static_cast<u16>(t_1000));
                                     camera();
                                     for (u32 p : {kP0, kP1}) {
                                       // Seeds one byte on each side of +0x127, so that a store
                                       // wider than a byte or one byte off is seen.
                                       std::memset(ram(p + 0x126), 0x77, 3);
                                       // Five words are seeded, but only the middle three, +0x51C
                                       // to +0x524, may be cleared; +0x518 and +0x528 are guards.
                                       for (u32 off = 0x518; off < 0x52C; off += 4) wr32(p + off, 0x66660000 + off);
                                     }
                                     // This word ends right below the angle, and the cursor begins
                                     // right above it, so both neighbours of the halfword store
                                     // are watched.
                                     wr32(kAngle - 4, 0x12345678);
                                     wr16(kAngle, 0x4321);
                                     wr32(kCursor, 0x87654321);
                                     wr32(kPause0 - 4, 0x11111111);
                                     wr32(kPause0, 0x80000001);
                                     wr32(kPause1, 0x22222222);
                                   },
                                   {{kAngle, 2},
                                    {kCam, 0x0C},
                                    {kCam + 0x14, 0x0C},
                                    {kP0 + 0x127, 1},
                                    {kP1 + 0x127, 1},
                                    {kP0 + 0x51C, 12},
                                    {kP1 + 0x51C, 12},
                                    {kPause0, 4}});
    // Compares the targets in call order; the argument check on the next line belongs to the third
    // call, 0x3A9510, which must get 0 in a0.
    EXPECT_EQ(call_targets(o), (std::vector<u32>{0x3DB578, 0x38DBC0, 0x3A9510}));
    EXPECT_EQ(o.calls[2].a[0], 0u);
    EXPECT_EQ(rd16(kAngle), 0xC00);
    EXPECT_EQ(rd32(kAngle - 4), 0x12345678u);
    EXPECT_EQ(rd32(kCursor), 0x87654321u);
    // Words +0x0C and +0x10 keep their seeds because the set-up skips them. The position goes to
    // +0x14, +0x18 and +0x1C: the quarter-turn entry scaled by 5000/4096, the fixed -1400, and the
    // entry for the angle itself.
    const u32 want_cam[8] = {0,
                             0,
                             0,
                             0xA5A50003,
                             0xA5A50004,
                             static_cast<u32>(scaled(t_1000)),
                             static_cast<u32>(-1400),
                             static_cast<u32>(scaled(t_c00))};
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(rd32(kCam + 4 * i), want_cam[i]) << "camera +" << 4 * i;
    for (u32 p : {kP0, kP1}) {
      EXPECT_EQ(ram(p + 0x126)[0], 0x77);
      EXPECT_EQ(ram(p + 0x127)[0], 0);
      EXPECT_EQ(ram(p + 0x128)[0], 0x77);
      for (u32 off = 0x518; off < 0x52C; off += 4)
        EXPECT_EQ(rd32(p + off), off >= 0x51C && off <= 0x524 ? 0u : 0x66660000 + off) << std::hex << p + off;
    }
    EXPECT_EQ(rd32(kPause0), 0u);
    EXPECT_EQ(rd32(kPause0 - 4), 0x11111111u);
    EXPECT_EQ(rd32(kPause1), 0x22222222u);
    // The count rules out doubled stores, which the final values cannot show: 1 for the angle, 6
    // camera words, 2 player bytes, 6 player words and 1 for kPause0 make 16.
    EXPECT_EQ(off_stack(o).size(), 16u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // LO still holding the product for entry 0x1000 shows that the entry for 0xC00 is multiplied
    // first.
    EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(5000 * i32{t_1000})));  // the second product's LO
    // frame and three calls (4 + 2 + 2), then the stores up to the JR ra (38)
    EXPECT_EQ(o.cycles, 46u);
  }
}

// ---- 0x3B7888: one orbit frame ----------------------------------------------------------------------------

struct FrameCase {
  const char* what;
  u16 angle;
  // Either word holds the angle when nonzero, whatever the bit: the cases use 1, the sign bit
  // alone and all ones. kPause0 is tested first, and a hold there skips the remaining tests.
  u32 pause0, pause1;
  // Kept at 64 bits because the routine tests the full register: an answer of 0x100000000, whose
  // low word is zero, still holds the angle.
  u64 answer;                              // of 0x3A9698
  // Overrides for the angle the frame ends on and for that angle plus 0x400, the two entries the
  // camera is placed from. The case ending at 0xFFE sets 0xFFE and 0x13FE, so a lookup that
  // wrapped the second index to 0x3FE would fail.
  std::vector<std::pair<u32, i16>> table;  // entries set over the host's sine
  // The angle after the frame, within 12 bits even when held: 0x1C00 comes out as 0xC00 without a
  // turn, and 0xF00A turns to 0xF007 and is then cut to 0x007.
  u16 after;
  // asked tells whether 0x3A9698 is called, which happens only when both pause words are zero.
  // turned tells whether the angle and the camera word at +4 each drop by 3, which also needs a
  // zero answer.
  bool asked, turned;
  // The sums follow the path taken. A full turn costs 4 + 3 + 3 + 2 + 2 + 6 + 36 + 8 + 3 = 67. A
  // hold at the first word costs 4 + 3 + 36 + 8 + 3 = 54, at the second 57, and a hold by the
  // answer 67 - 6 = 61.
  u64 cycles;
};

// Setup shared by the checked run and the watched run of a case, so both start from the same
// memory. The lambda keeps a reference to the case, which must therefore outlive the returned
// Setup.
harness::Setup frame_setup(const FrameCase& k) {
  return {.init = from_marked(kSp, kGp,
                              [&k](EeContext&) {
                                sine_table();
                                for (const auto& [i, v] : k.table) wr16(kSine + 2 * i, static_cast<u16>(v));
                                camera();
                                // Chosen so that taking 3 away crosses the signed limit:
                                // 0x80000002 - 3 = 0x7FFFFFFF. The subtraction has to wrap
                                // silently.
                                wr32(kCam + 4, 0x80000002);
                                wr16(kAngle, k.angle);
                                wr16(kAngle - 2, 0x5555);
                                wr32(kCursor, 0x87654321);
                                wr32(kPause0, k.pause0);
                                wr32(kPause1, k.pause1);
                              }),
          .writes = {{kAngle, 2}, {kCam + 4, 4}, {kCam + 0x14, 4}, {kCam + 0x1C, 4}}};
}

TEST_F(Orbit, TheFrameTurnsByThreeUnlessHeldAndAlwaysPlacesTheCameraFromTheAngle) {
  // Charges: to 0x3B7898 (4); the pause tests (3 each), 0x3A9698 (2) and its
  // answer (2); the turn (6); from 0x3B78D8 to the first JAL after it (36),
  // four more JALs (8) and the J (3).
  const FrameCase cases[] = {
      {"0xC00 turns to 0xBFD", 0xC00, 0, 0, 0, {}, 0xBFD, true, true, 67},
      {"1 turns through -2 to 0xFFE", 1, 0, 0, 0, {{0xFFE, -0x8000}, {0x13FE, 0x7FFF}}, 0xFFE, true, true, 67},
      {"0 turns to 0xFFD", 0, 0, 0, 0, {{0xFFD, -1}, {0x13FD, -4097}}, 0xFFD, true, true, 67},
      {"3 turns to 0", 3, 0, 0, 0, {{0x400, -4095}}, 0, true, true, 67},
      {"the bits above 12 drop out", 0xF00A, 0, 0, 0, {}, 0x007, true, true, 67},
      {"gp-0x7210 holds without asking", 0xC00, 1, 0, 0, {}, 0xC00, false, false, 54},
      {"gp-0x7210 sign bit only, still ANDed", 0x1C00, 0x80000000, 0, 0, {}, 0xC00, false, false, 54},
      {"gp-0x720C holds without asking", 5, 0, 0xFFFFFFFF, 0, {}, 5, false, false, 57},
      {"0x3A9698 answers 1", 0x800, 0, 0, 1, {{0x800, -3}, {0xC00, 3}}, 0x800, true, false, 61},
      {"0x3A9698 answers above bit 31 only", 0x800, 0, 0, 0x100000000, {}, 0x800, true, false, 61},
  };
  for (const FrameCase& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    // The answer is scripted after the reset and before the run, and again for the second run
    // below, which has a reset of its own.
    harness::script(0x3A9698, {.v0 = k.answer});
    const harness::Outcome o = harness::checked_run(0x3B7888, frame_setup(k));
    // The expected list is built in call order: 0x3ADFB0 comes first, 0x3A9698 only if asked, and
    // the six calls after the placement in held and turned frames alike.
    std::vector<u32> want = {0x3ADFB0};
    if (k.asked) want.push_back(0x3A9698);
    for (u32 t : {0x35B4B0u, 0x366ED0u, 0x341218u, 0x3D1040u, 0x3D37E0u, 0x3DB690u}) want.push_back(t);
    ASSERT_EQ(call_targets(o), want);
    // 0x35B4B0 follows directly on the pause tests, so its index moves by one depending on whether
    // 0x3A9698 was called. The ASSERT on the call list above makes the index valid.
    const harness::StubCall& rotation = o.calls[k.asked ? 2 : 1];
    EXPECT_EQ(rotation.a[0], kCam);
    EXPECT_EQ(rotation.a[1], 0x436530u);
    EXPECT_EQ(rd16(kAngle), k.after);
    EXPECT_EQ(rd16(kAngle - 2), 0x5555);
    EXPECT_EQ(rd32(kCursor), 0x87654321u);
    const u32 want_cam[8] = {0xA5A50000, k.turned ? 0x7FFFFFFFu : 0x80000002u,
                             0xA5A50002, 0xA5A50003,
                             0xA5A50004, static_cast<u32>(scaled(sine(k.after + 0x400u))),
                             0xA5A50006, static_cast<u32>(scaled(sine(k.after)))};
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(rd32(kCam + 4 * i), want_cam[i]) << "camera +" << 4 * i;
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // The last target, 0x3DB690, is reached by a jump and not a call, so the caller's return
    // address must be back in ra by then.
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    EXPECT_EQ(o.cycles, k.cycles);
    // the angle's stores in order: the turned value as it stands, then the
    // angle ANDed with 0xFFF
    harness::reset_run();
    harness::script(0x3A9698, {.v0 = k.answer});
    // A second run is needed because final memory shows only the last store to the angle. From
    // angle 1 the routine must store 0xFFFE and then 0xFFE; a held frame makes just the masked
    // store.
    const std::vector<watched::Store> angle =
        watched::stores(kAngle, kAngle + 2, [&] { harness::run(0x3B7888, harness::Mode::plain, frame_setup(k)); });
    std::vector<watched::Store> want_angle;
    if (k.turned) want_angle.push_back({kAngle, static_cast<u16>(k.angle - 3)});
    want_angle.push_back({kAngle, k.after});
    EXPECT_EQ(angle, want_angle);
  }
}

TEST_F(Orbit, FramesInARowGoRoundTheCircleByThrees) {
  // From 0xC00, 1366 frames: 4098 units, so the angle wraps once to 0xBFE.
  harness::reset_run();
  harness::script(0x3A9698, {.v0 = 0});
  // The live context is driven directly here and memory is set up only once, so each frame starts
  // from the angle and camera word that the one before it left.
  EeContext& c = ps2::live_context;
  from_marked(kSp, kGp)(c);
  sine_table();
  camera();
  wr32(kCam + 4, 0);
  wr16(kAngle, 0xC00);
  u32 seen_wrap = 0;
  for (u32 f = 1; f <= 1366; ++f) {
    // Registers are renewed for each frame as a fresh call would have them; the return address
    // 0x1000 is also where the run is expected to stop.
    c.gpr[ra].lo = 0x1000;
    c.gpr[sp].lo = kSp;
    c.pc = 0x3B7888;
    harness::Outcome o;
    harness::drive(harness::Mode::plain, 1000, o, {{kAngle, 2}, {kCam + 4, 4}, {kCam + 0x14, 4}, {kCam + 0x1C, 4}});
    ASSERT_EQ(c.pc, 0x1000u) << f;
    // Two whole turns are added to keep the difference positive and vanish in the mask. Frame 1024
    // reaches 0, frame 1025 gives 0xFFD, and frame 1366 gives 3072 + 8192 - 4098 = 7166, which
    // masks to 3070 = 0xBFE.
    const u32 a = (0xC00u + 4096u * 2 - 3 * f) & 0xFFF;
    ASSERT_EQ(rd16(kAngle), a) << f;
    // The angle starts at 0xC00 and only falls, so a value above that proves it passed zero.
    if (a > 0xC00) seen_wrap = 1;
    ASSERT_EQ(rd32(kCam + 0x14), static_cast<u32>(scaled(sine(a + 0x400)))) << f;
    ASSERT_EQ(rd32(kCam + 0x1C), static_cast<u32>(scaled(sine(a)))) << f;
  }
  EXPECT_EQ(rd16(kAngle), 0xBFE);
  // Unlike the angle, the word at +4 is not masked: it runs on to -4098 past the wrap.
  EXPECT_EQ(rd32(kCam + 4), static_cast<u32>(-3 * 1366));
  EXPECT_EQ(seen_wrap, 1u);
}

// ---- the flag routines ----------------------------------------------------------------------------------

TEST_F(Orbit, TheFlagRoutinesReadAndChangeTheFlagsAndTheCursor) {
  constexpr u64 kLong = 0xFFFFFFFF80000001;  // an answer with bits above 31
  // One row is one call of one routine, with the state before and after it. The rows for 0x3B79E0
  // show its order of tests by their cost: 14 cycles when kPause0 is set, 17 for kPause1 and 21
  // for 0x3A9698. Bit 4 is returned only if one of them is nonzero; otherwise the result is 0.
  const struct {
    const char* what;
    u32 routine;
    // Needs all 64 bits, since 0x3B7998 chooses between setting and clearing bit 0 on the whole
    // register: 0x100000000 sets it.
    u64 a0;
    u16 flags;
    u32 cursor, pause0, pause1;
    u64 answer;  // of 0x3A9698 and 0x361B28
    u16 flags_after;
    u32 cursor_after;
    // The value depends on how the routine ends. 0x77 is both the seed in v0 and the answer of
    // 0x39C6E8, so it stands for a v0 left alone or for that callee's answer passed on. Bit 0 and
    // bit 4 are returned as 0 or 1, but bit 5 in place, as 0x20.
    u64 v0;
    std::vector<u32> calls;
    // For 0x3B7AC8 the parts add up to 5 + 3 + 2 + 6 + 2 + 9 = 27, and the cursor store adds 1. It
    // is made only when the cursor is exactly 1, so 2, -1 and 0x80000001 stay as they are and cost
    // 27.
    u64 cycles;
  } cases[] = {
      {"bit 0 set", 0x3B7998, 1, 0x8040, 7, 0, 0, 0, 0x8041, 7, 0x77, {0x35EA48, 0x39C6E8}, 12},
      {"bit 0 set by a0 above bit 31 only", 0x3B7998, 0x100000000, 0, 7, 0, 0, 0, 1, 7, 0x77, {0x35EA48, 0x39C6E8}, 12},
      {"bit 0 cleared", 0x3B7998, 0, 0xFFFF, 7, 0, 0, 0, 0xFFFE, 7, 0xFFFE, {}, 9},
      {"bit 0 cleared, nothing else set", 0x3B7998, 0, 0x0001, 7, 0, 0, 0, 0, 7, 0, {}, 9},
      {"no stop pending: 0 whatever the flags", 0x3B79E0, 0, 0xFFFF, 7, 0, 0, 0, 0xFFFF, 7, 0, {0x3A9698}, 18},
      {"gp-0x7210 pending, bit 4 set", 0x3B79E0, 0, 0x0010, 7, 1, 0, 0, 0x0010, 7, 1, {}, 14},
      {"gp-0x7210 pending, bit 4 clear", 0x3B79E0, 0, 0xFFEF, 7, 1, 0, 0, 0xFFEF, 7, 0, {}, 14},
      {"gp-0x720C pending", 0x3B79E0, 0, 0x0030, 7, 0, 0x80000000, 0, 0x0030, 7, 1, {}, 17},
      {"0x3A9698 pending, bit 4 set", 0x3B79E0, 0, 0x8011, 7, 0, 0, 2, 0x8011, 7, 1, {0x3A9698}, 21},
      {"0x3A9698 above bit 31, bit 4 clear", 0x3B79E0, 0, 0x0020, 7, 0, 0, 0x100000000, 0x0020, 7, 0, {0x3A9698}, 21},
      {"bit 0 read", 0x3B7A38, 0, 0xFFFF, 7, 0, 0, 0, 0xFFFF, 7, 1, {}, 3},
      {"bit 0 read clear", 0x3B7A38, 0, 0xFFFE, 7, 0, 0, 0, 0xFFFE, 7, 0, {}, 3},
      {"bit 5 read", 0x3B7A48, 0, 0x0020, 7, 0, 0, 0, 0x0020, 7, 0x20, {}, 3},
      {"bit 5 read clear", 0x3B7A48, 0, 0xFFDF, 7, 0, 0, 0, 0xFFDF, 7, 0, {}, 3},
      {"cursor and flags cleared", 0x3B7AB8, 0, 0xFFFF, 0x80000001, 0, 0, 0, 0, 0, 0x77, {}, 3},
      {"the flags unsigned", 0x3B7B38, 0, 0x8001, 7, 0, 0, 0, 0x8001, 7, 0x8001, {}, 2},
      {"0x361B28's answer", 0x3B7B18, 0, 0x8001, 7, 0, 0, kLong, 0x8001, 7, kLong, {0x361B28}, 7},
      // 0x3B7AC8: its own blocks (5, 3, 2, 6, the SW, 2) and 0x3B7998's zero path (9)
      {"clear, cursor 1", 0x3B7AC8, 0, 0xFFFF, 1, 0, 0, 0, 0, 0, 1, {0x374CD8, 0x3BAA38}, 28},
      {"clear, cursor 2", 0x3B7AC8, 0, 0x8001, 2, 0, 0, 0, 0, 2, 1, {0x374CD8, 0x3BAA38}, 27},
      {"clear, cursor 0x80000001", 0x3B7AC8, 0, 1, 0x80000001, 0, 0, 0, 0, 0x80000001, 1, {0x374CD8, 0x3BAA38}, 27},
      {"clear, cursor -1", 0x3B7AC8, 0, 1, 0xFFFFFFFF, 0, 0, 0, 0, 0xFFFFFFFF, 1, {0x374CD8, 0x3BAA38}, 27},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    harness::script(0x3A9698, {.v0 = k.answer});
    harness::script(0x361B28, {.v0 = k.answer});
    // An answer with its upper half set shows that it reaches 0x39C6E8 as a1 in full width; this
    // is compared in the loop over the calls.
    harness::script(0x35EA48, {.v0 = 0xFFFFFFFF80001234});
    harness::script(0x39C6E8, {.v0 = 0x77});
    harness::script(0x3BAA38, {.v0 = 0x77});
    harness::Spans writes;
    // The permitted stores are listed per routine, so a routine that should only read fails on a
    // store to the flags or the cursor. 0x3B7AC8 is listed for the flags because it clears them by
    // way of 0x3B7998.
    if (k.routine == 0x3B7998 || k.routine == 0x3B7AB8 || k.routine == 0x3B7AC8) writes.push_back({kFlags, 2});
    if (k.routine == 0x3B7AB8 || k.routine == 0x3B7AC8) writes.push_back({kCursor, 4});
    if (k.routine == 0x3B7AC8) writes.push_back({kMode + 2, 1});
    const harness::Outcome o = harness::checked_run(k.routine, {.init = from_marked(kSp, kGp,
                                                                                    [&](EeContext& c) {
                                                                                      wr16(kFlags - 2, 0x3C3C);
                                                                                      wr16(kFlags, k.flags);
                                                                                      wr16(kFlags + 2, 0x4B4B);
                                                                                      wr32(kCursor, k.cursor);
                                                                                      wr32(kPause0, k.pause0);
                                                                                      wr32(kPause1, k.pause1);
                                                                                      wr32(kMode, 0xF1F2F3F4);
                                                                                      c.gpr[a0].lo = k.a0;
                                                                                      c.gpr[v0].lo = 0x77;
                                                                                    }),
                                                                .writes = writes});
    EXPECT_EQ(call_targets(o), k.calls);
    EXPECT_EQ(rd16(kFlags), k.flags_after);
    EXPECT_EQ(rd16(kFlags - 2), 0x3C3C);
    EXPECT_EQ(rd16(kFlags + 2), 0x4B4B);
    EXPECT_EQ(rd32(kCursor), k.cursor_after);
    // Only the byte at +2 may change: 0xF1F2F3F4 becomes 0xF100F3F4 in little-endian order.
    EXPECT_EQ(rd32(kMode), k.routine == 0x3B7AC8 ? 0xF100F3F4u : 0xF1F2F3F4u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, k.cycles);
    for (const harness::StubCall& call : o.calls) {
      if (call.target == 0x39C6E8) {
        EXPECT_EQ(call.a[0], 0u);
        EXPECT_EQ(call.a[1], 0xFFFFFFFF80001234u);
      }
      if (call.target == 0x374CD8) {
        EXPECT_EQ(call.a[0], 4u);
        EXPECT_EQ(call.a[1], 0u);
      }
    }
    if (k.routine == 0x3B79E0) {
      // s0 must come back with the mark it was given before the run, on the paths with and without
      // the call to 0x3A9698.
      EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
    }
    // without a call, nothing but v0 changes (sp and ra restored where a frame is made)
    if (k.calls.empty()) {
      EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, a0, v0}));
    }
  }
}

TEST_F(Orbit, TheJumpsBackTo0x39C6E8And0x3B1488CheckTheBudget) {
  for (const auto& [routine, target] : {std::pair<u32, u32>{0x3B7998, 0x39C6E8}, {0x3B7B40, 0x3B1488}}) {
    SCOPED_TRACE(testing::Message() << std::hex << routine);
    harness::reset_run();
    EeContext& c = ps2::live_context;
    from_marked(kSp, kGp, [](EeContext& k) {
      // A nonzero a0 is needed to reach the jump at all, as the clearing path of 0x3B7998 makes no
      // calls. Mode 11 lies past the table, so the reset does not depend on table entries that are
      // not set up here.
      k.gpr[a0].lo = 1;
      ram(kMode)[0] = 11;
    })(c);
    c.gpr[ra].lo = 0x1000;
    // With the budget used up and a save due, a jump that checks must stop there instead of
    // entering its target. The run then ends with the target's address plus 1 in pc, and with sp
    // and ra already restored for the caller.
    c.budget = -1;
    ps2::run_state.save_due = true;
    L::fn(c, entry(routine), 0);
    EXPECT_EQ(c.pc, target | 1u);
    EXPECT_EQ(c.gpr[sp].lo, kSp);
    EXPECT_EQ(c.gpr[ra].lo, 0x1000u);
  }
  // the forward jumps do not check: the run goes on into their targets
  for (const auto& [routine, target] : {std::pair<u32, u32>{0x3B7888, 0x3DB690}, {0x3B7A68, 0x3BAA90}}) {
    SCOPED_TRACE(testing::Message() << std::hex << routine);
    harness::reset_run();
    EeContext& c = ps2::live_context;
    from_marked(kSp, kGp)(c);
    c.gpr[ra].lo = 0x1000;
    c.budget = -1;
    ps2::run_state.save_due = true;
    L::fn(c, entry(routine), 0);
    // The target being the last recorded call, and pc being back at 0x1000, together show that the
    // jump went through despite the spent budget.
    EXPECT_EQ(call_targets(harness::calls()).back(), target);
    EXPECT_EQ(c.pc, 0x1000u);
  }
}

// ---- 0x3B7A58 and the leave sequence -------------------------------------------------------------------

TEST_F(Orbit, TheLeaveSequenceCallsInOrderAndClearsThePauseWords) {
  const auto init = from_marked(kSp, kGp, [](EeContext&) {
    wr32(gp_at(-0x742C), 0x11111111);
    wr32(gp_at(-0x7428), 0x22222222);
    wr32(gp_at(-0x7424), 0x33333333);
    // Each word is seeded with a value made from its own address, from one word below kPause0 to
    // one above kThird, so a stray clear or a copy is found by address.
    for (u32 w = kPause0 - 4; w <= kThird + 4; w += 4) wr32(w, 0xC0000000 + w);
  });
  // 0x3B7A58 alone clears its two halfwords only
  harness::Outcome o = harness::checked_run(0x3B7A58, {.init = init, .writes = {{gp_at(-0x7428), 4}}});
  EXPECT_EQ(rd32(gp_at(-0x742C)), 0x11111111u);
  EXPECT_EQ(rd32(gp_at(-0x7428)), 0u);
  EXPECT_EQ(rd32(gp_at(-0x7424)), 0x33333333u);
  EXPECT_EQ(o.cycles, 3u);
  EXPECT_TRUE(o.calls.empty());

  harness::reset_run();
  // The sequence runs 0x3B7A58 as part of itself, hence the span at gp-0x7428 among its permitted
  // stores.
  o = harness::checked_run(0x3B7A68,
                           {.init = init, .writes = {{gp_at(-0x7428), 4}, {kPause0, 4}, {kPause1, 4}, {kThird, 4}}});
  ASSERT_EQ(call_targets(o), (std::vector<u32>{0x39A140, 0x35D090, 0x397C70, 0x3B90C0, 0x3BAA90}));
  // 0x3B90C0, the fourth call, must receive 3 in a0.
  EXPECT_EQ(o.calls[3].a[0], 3u);
  EXPECT_EQ(rd32(gp_at(-0x7428)), 0u);
  EXPECT_EQ(rd32(gp_at(-0x742C)), 0x11111111u);
  EXPECT_EQ(rd32(gp_at(-0x7424)), 0x33333333u);
  for (u32 w = kPause0 - 4; w <= kThird + 4; w += 4)
    EXPECT_EQ(rd32(w), w == kPause0 || w == kPause1 || w == kThird ? 0u : 0xC0000000 + w) << std::hex << w;
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  // the frame and five calls (4 + 8), 0x3B7A58 (3), the stores and the J (6)
  EXPECT_EQ(o.cycles, 21u);
}

// ---- the order of stores and calls ----------------------------------------------------------------------

std::vector<u8> le(u32 v, u32 bytes) {
  // Lowest byte first, as the memory under test is little-endian: le(0x1234, 2) gives 0x34, 0x12.
  std::vector<u8> b;
  for (u32 i = 0; i < bytes; ++i) b.push_back(static_cast<u8>(v >> (8 * i)));
  return b;
}

TEST_F(Orbit, TheStoresFallBeforeOrAfterTheCallsAsTheSequencesOrderThem) {
  // Callees that write what the routine writes or reads: a store the
  // routine makes before the call is overwritten, one after it wins, a read
  // after it sees the callee's value.
  struct Write {
    // bytes gives the width of the callee's store, so that a halfword or a single byte can be
    // changed without touching its neighbours.
    u32 target, addr, value, bytes;
  };
  const struct {
    const char* what;
    u32 routine;
    std::vector<Write> writes;
    // These are compared as whole words even where the target is narrower. The check on kFlags
    // therefore includes the two bytes above it, and the one at kAngle - 2 reads the angle in its
    // upper half: 0x0C000000 is angle 0xC00 over a zero halfword.
    std::vector<std::pair<u32, u32>> after;  // word addresses and their values
  } cases[] = {
      {"0x3B7998 sets bit 0 before 0x35EA48", 0x3B7998, {{0x35EA48, kFlags, 0x1234, 2}}, {{kFlags, 0x1234}}},
      {"0x3B7AC8 clears the flags first, the byte and cursor last",
       0x3B7AC8,
       {{0x374CD8, kFlags, 0x00FF, 2}, {0x3BAA38, kMode + 2, 5, 1}, {0x3BAA38, kCursor, 1, 4}},
       {{kFlags, 0x00FF}, {kMode, 0x0000F30Bu}, {kCursor, 0}}},
      {"0x3B7A68 clears after its calls, before its jump",
       0x3B7A68,
       {{0x39A140, kPause0, 9, 4}, {0x397C70, kThird, 9, 4}, {0x3BAA90, kPause1, 7, 4}},
       {{kPause0, 0}, {kThird, 0}, {kPause1, 7}}},
      {"0x3B7B40 clears before the refreshes",
       0x3B7B40,
       {{0x36C490, kFlags, 0x4444, 2}, {0x36C490, kPause0, 0x55, 4}},
       {{kFlags, 0x4444}, {kPause0, 0x55}}},
      {"0x3B7888 tests the pause words after 0x3ADFB0 and places the camera before 0x35B4B0",
       0x3B7888,
       {{0x3ADFB0, kPause0, 1, 4}, {0x35B4B0, kCam + 0x14, 0x99, 4}},
       {{kAngle - 2, 0x0C000000u}, {kCam + 0x14, 0x99}, {kCam + 0x1C, static_cast<u32>(-5000)}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    for (u32 t : {0x3ADFB0u, 0x3A9698u, 0x35EA48u, 0x374CD8u, 0x3BAA38u, 0x39A140u, 0x397C70u, 0x3BAA90u, 0x36C490u,
                  0x35B4B0u}) {
      harness::Script sc;
      // One target can have several writes, as 0x3BAA38 does in the 0x3B7AC8 case, so they are
      // gathered into a single script per target. Targets without writes in this case get an empty
      // script.
      for (const Write& w : k.writes)
        if (w.target == t) sc.writes.push_back({ram(w.addr), le(w.value, w.bytes)});
      harness::script(t, sc);
    }
    const harness::Outcome o = harness::checked_run(
        k.routine, {.init = from_marked(kSp, kGp,
                                        [](EeContext& c) {
                                          sine_table();
                                          wr16(kSine + 2 * 0xC00, static_cast<u16>(-4096));
                                          wr16(kSine + 2 * 0x1000, 0);
                                          camera();
                                          wr16(kAngle - 2, 0);
                                          wr16(kAngle, 0xC00);
                                          wr16(kFlags, 0x0040);
                                          // A starting cursor of 3 would be left alone by
                                          // 0x3B7AC8. It ends at 0 only if the routine reads the
                                          // cursor after 0x3BAA38 has changed it to 1.
                                          wr32(kCursor, 3);
                                          wr32(kMode, 0x0000F30B);  // mode byte 11: past the mode table
                                          c.gpr[a0].lo = 1;
                                        }),
                    .writes = {{kAngle, 2},
                               {kCam + 4, 4},
                               {kCam + 0x14, 4},
                               {kCam + 0x1C, 4},
                               {kFlags, 2},
                               {kCursor, 4},
                               {kMode + 2, 1},
                               {kPause0, 4},
                               {kPause1, 4},
                               {kThird, 4},
                               {gp_at(-0x7428), 4},
                               {gp_at(-0x74A0), 0x2C}}});
    // In the 0x3B7888 case, kPause0 set by 0x3ADFB0 must already hold the angle at 0xC00. The 0x99
    // from 0x35B4B0 must survive at +0x14, while +0x1C keeps the routine's own -5000, from entry
    // -4096.
    for (const auto& [addr, value] : k.after) EXPECT_EQ(rd32(addr), value) << std::hex << addr;
  }
}

// ---- 0x3B7B40: the reset sequence ---------------------------------------------------------------------------

TEST_F(Orbit, TheResetStoresTheModeSetAnswerClearsTheFlagsAndGoesOnIn0x3B1488) {
  // mode values 3 and 9 in the set, the rest out; 11 is past the table
  for (const auto& [mode, in] : {std::pair<u8, u8>{3, 1}, {9, 1}, {4, 0}, {11, 0}}) {
    SCOPED_TRACE(int{mode});
    const harness::Setup s{
        .init = from_marked(kSp, kGp,
                            [mode](EeContext&) {
                              // The table has 11 entries, for modes 0 to 10. Those for 3 and 9
                              // point at the code that answers 1 and the others at the code that
                              // answers 0; mode 11 must get 0 without a table entry.
                              for (u32 i = 0; i < 11; ++i)
                                wr32(kModeTable + 4 * i, i == 3 || i == 9 ? 0x3B5318 : 0x3B5320);
                              // The byte at +2 starts as 0xE2, neither 0 nor 1, so the store of
                              // the answer is visible in both outcomes.
                              wr32(kMode, 0xE1E2E300 | mode);
                              wr32(kMode + 4, 0xD5D6D7D8);
                              wr16(kFlags, 0xFFFF);
                              for (u32 w = kPause0 - 4; w <= kThird + 4; w += 4) wr32(w, 0xC0000000 + w);
                            }),
        .writes = {{kMode + 2, 1}, {kFlags, 2}, {kPause0, 4}, {kPause1, 4}, {kThird, 4}, {gp_at(-0x74A0), 0x2C}}};
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(0x3B7B40, s);
    // Guards the indexing of the first two calls and the begin() + 2 below; with fewer calls the
    // test stops here.
    ASSERT_GE(o.calls.size(), 2u);
    EXPECT_EQ(o.calls[0].target, 0x36C490u);
    EXPECT_EQ(o.calls[0].a[0], kP0);
    EXPECT_EQ(o.calls[1].target, 0x36C490u);
    EXPECT_EQ(o.calls[1].a[0], kP1);
    // what 0x3B1488 calls after them, ending in its jump to 0x3BFBB0
    const std::vector<u32> targets = call_targets(o);
    EXPECT_EQ(std::vector<u32>(targets.begin() + 2, targets.end()),
              (std::vector<u32>{0x358180, 0x358180, 0x358180, 0x358180, 0x399328, 0x39A208, 0x3BFBB0}));
    // For mode 3 the word goes from 0xE1E2E303 to 0xE101E303, for mode 4 from 0xE1E2E304 to
    // 0xE100E304: only the byte at +2 takes the answer.
    EXPECT_EQ(rd32(kMode), ((0xE1E2E300u | mode) & 0xFF00FFFFu) | (u32{in} << 16));
    EXPECT_EQ(rd32(kMode + 4), 0xD5D6D7D8u);
    EXPECT_EQ(rd16(kFlags), 0);
    for (u32 w = kPause0 - 4; w <= kThird + 4; w += 4)
      EXPECT_EQ(rd32(w), w == kPause0 || w == kPause1 || w == kThird ? 0u : 0xC0000000 + w) << std::hex << w;
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
    // its own blocks: 7, 8, 3 and 4
    harness::reset_run();
    // The run also passes through code of the other real unit, so only the routine's own share is
    // compared: 7 + 8 + 3 + 4 = 22.
    EXPECT_EQ(harness::own_cycles(0x3B7B40, 0x3B7B40, 0x3B7B98, s).own, 22u);
  }
}

// ---- every entry ----------------------------------------------------------------------------------------------

TEST_F(Orbit, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = harness::entries_in<L>({{0x3B77B8, 0x3B7B98}});
  EXPECT_EQ(entries.size() - 1, 37u);
  // One setup has to serve starts in the middle of routines as well as at their heads, so the
  // permitted stores are the union of what the routines in the range write.
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         // An entry past a routine's prologue loads its return
                                         // address from a frame that was not built. With 0x1000 in
                                         // all four doublewords of the 0x20 bytes, such a load
                                         // still leads to the expected stop.
                                         for (u32 off = 0; off < 0x20; off += 8) wr64(kSp + off, 0x1000);
                                         ram(kMode)[0] = 11;
                                         c.gpr[a0].lo = 1;
                                         // kMode lies 0x4808 below this value, within reach of a
                                         // signed 16-bit offset, so a start past the point where
                                         // s0 is set still addresses the mode bytes.
                                         c.gpr[s0].lo = 0x440000;  // the reset's base past its first call
                                       }),
                   .writes = {{kAngle, 2},
                              {kCursor, 4},
                              {kFlags, 2},
                              {gp_at(-0x7428), 4},
                              {kPause0, 4},
                              {kPause1, 4},
                              {kThird, 4},
                              {gp_at(-0x74A0), 0x2C},
                              {kMode + 2, 1},
                              {kCam, 0x20},
                              {kP0 + 0x127, 1},
                              {kP1 + 0x127, 1},
                              {kP0 + 0x51C, 12},
                              {kP1 + 0x51C, 12}},
                   .frame = 0x20};
  const std::vector<std::string> failures = harness::sweep_entries<L>(entries, s);
  // Reports the failures one by one without stopping, so a single run names all the entries that
  // went wrong.
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

}  // namespace
