// The figure update sequence of unit 0x34C000 (with the harness probes):
// figure_update and its second entry, the placement on the circle, the group
// flag test, the joint view transform and the marker projection. Unit
// 0x398000 (the current transform and the projection) is a scripted
// stand-in; every other unit is a recording stub. The sine table, the joint
// list and the view matrix are game data: fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "generated/units/common/game_records.h"
#include "tests/generated/common/rpc_stub.h"
#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

// Handlers set with rpc_stub::script answer the calls into this unit. Such calls show up both in
// rpc_stub::log() and in the outcome's calls; the marker test reads the first, the flag test the
// second.
RPC_STUB_SCRIPTED_UNIT(00398000)

namespace {

using namespace unit_test;
namespace actor = game_records::actor;
using L34C = kit::UnitInfo<0x34C000>;

constexpr u32 kUpdate = 0x34E748, kUpdateEnd = 0x34E8B0, kSecond = 0x34E8B0, kPlace = 0x34FA60, kFlag = 0x34FB48;
constexpr u32 kFlagEnd = 0x34FBA0, kViewTransform = 0x34FD10, kMarkers = 0x34FD90, kMarkersEnd = 0x34FF10;
constexpr u32 kFetch = 0x363AB8, kFetch2 = 0x363BD0, kSetFlag = 0x3D3210, kStop = 0x3D3228, kProject = 0x398600;
constexpr u32 kRotation = 0x39BB70, kApply = 0x39B600, kTranslation = 0x39BBC8, kCombine = 0x39ADF0;
constexpr u32 kSp = 0x1F0000, kFigure = actor::fixed(1), kGroup = 0x100000, kWords = 0x100100;
constexpr u32 kSine = 0x4FCE88, kJointList = 0x51DE50, kView = 0x436530;

// A figure with every byte zero but its number, slot and the two fetch pointers.
void place_figure() {
  std::memset(ram(kFigure), 0, 0x1000);
  // Number and slot are both 1 here, so a test with this figure cannot tell which of them was
  // passed on. FigureUpdatePassesItsFieldsSigned sets them apart as -2 and -1.
  wr16(kFigure + actor::array_index.off, 1);
  wr16(kFigure + actor::ribbon_slot.off, 1);
  // The routines follow this pointer and hand the first word behind it, 0x11110000, to 0x363AB8 in
  // a0. As the fetch is a stub, the value only has to be recognisable.
  wr32(kFigure + 0xB8, kWords);
  wr32(kFigure + actor::object.off, kGroup);
  wr32(kWords, 0x11110000);
  // Leaves the flag word at +0x24 clear, so 0x3D3210 is not called unless a test sets bit 0x10000.
  std::memset(ram(kGroup), 0, 0x40);
}

class Update : public u12_unit::StandIns {};

// ---- figure_place_on_circle -------------------------------------------------------------------

struct Place {
  const char* what;
  i16 frame, offset;  // +0xBC, +0xDA
  i16 angle, heading;  // the fetched angle, +0x1A
  u16 distance;
  i16 s, c;  // the table's entries at the index
  // The expected a2 of the fetch, which is frame - offset - 1 but not below 0: 5 - 2 - 1 = 2, 5 +
  // 3 - 1 = 7, and 1 - 3 - 1 = -3 gives 0.
  u32 fetched_frame;
  // The routine's own cycles: 50, plus 1 for each negative product, since rounding toward zero
  // takes an extra step there.
  u64 own;
};

// Adds the angles as signed values, drops the low 4 bits and keeps 12: 0x1230 + 0x10 gives 0x124.
// A sum of -0x20 shifts to -2 and is masked to 0xFFE, the same index 0x7FF0 + 0x7FF0 gives.
u32 sine_index(const Place& k) { return static_cast<u32>((k.angle + k.heading) >> 4) & 0xFFF; }

TEST_F(Update, PlaceOnCircleMovesTheFigureOnRequest) {
  const Place cases[] = {
      {"both products positive", 5, 2, 0x1230, 0x10, 300, 2048, 4096, 2, 50},
      {"products of 0 take the non-negative way", 5, 2, 0x1230, 0x10, 300, 0, 0, 2, 50},
      {"a negative product of -1 gives 0", 2, 0, 0x100, 0, 1, -1, 4095, 1, 51},
      {"both negative", 3, 0, 0x800, 0x40, 1000, -4095, -3000, 2, 52},
      {"frames below 1 fetch frame 0", 1, 3, -0x20, 0, 2, 1, 1, 0, 50},
      {"the index wraps at 0x1000", 0, 0, 0x7FF0, 0x7FF0, 7, 100, -100, 0, 51},
      // The frame and offset are taken signed, the distance unsigned.
      {"a frame of -32768 fetches frame 0", -32768, 0, 0x1230, 0x10, 300, 2048, 4096, 0, 50},
      {"an offset of -3", 5, -3, 0x1230, 0x10, 300, 2048, 4096, 7, 50},
      {"a distance of 0x9000", 5, 2, 0x100, 0, 0x9000, -4095, 4095, 2, 51},
  };
  for (const Place& k : cases) {
    SCOPED_TRACE(k.what);
    // The fetch writes its result into the routine's own stack frame, so the stub's output has to
    // be aimed at where that frame will lie once the routine has lowered sp by 0x40.
    const u32 frame_sp = kSp - 0x40;  // the callee's a1
    std::vector<u8> fetched(6, 0);
    std::memcpy(fetched.data(), &k.angle, 2);
    // The fetched record has the angle at byte 0 and the distance at byte 4; the halfword between
    // them stays 0.
    std::memcpy(fetched.data() + 4, &k.distance, 2);
    harness::script(kFetch, {.v0 = 0, .f0 = 0, .writes = {{ram(frame_sp), fetched}}});
    const harness::Setup s = u12_unit::logged_run(
        kSp,
        [k](EeContext& c) {
          place_figure();
          // A request is any nonzero byte, here 3, and the routine must clear it to 0, so that one
          // request moves the figure once.
          ram(kFigure + 0x126)[0] = 3;
          wr16(kFigure + 0xBC, static_cast<u16>(k.frame));
          wr16(kFigure + 0xDA, static_cast<u16>(k.offset));
          wr16(kFigure + actor::angle.off, static_cast<u16>(k.heading));
          wr32(kFigure + 0x51C, 1000);
          wr32(kFigure + 0x524, static_cast<u32>(-2000));
          // The pattern fills the table and the 0x800 bytes past it that the second lookup can
          // reach, so a wrong index picks up 0x5A5A and spoils the sums below.
          std::memset(ram(kSine), 0x5A, 0x2000 + 0x800);
          wr16(kSine + 2 * sine_index(k), static_cast<u16>(k.s));
          // The second factor is read 0x800 bytes further on, which is 0x400 entries or a quarter
          // of the 0x1000-entry turn: the cosine out of a sine table.
          wr16(kSine + 2 * sine_index(k) + 0x800, static_cast<u16>(k.c));
          c.gpr[a0].lo = kFigure;
        },
        {{kFigure + 0x126, 1}, {kFigure + 0x04, 4}, {kFigure + 0x0C, 4}});
    const harness::Outcome o = harness::checked_run(kPlace, s);
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, kFetch);
    EXPECT_EQ(o.calls[0].a[0], 0x11110000u);
    EXPECT_EQ(o.calls[0].a[1], frame_sp);
    EXPECT_EQ(o.calls[0].a[2], k.fetched_frame);
    EXPECT_EQ(o.calls[0].a[3], kFigure);
    EXPECT_EQ(ram(kFigure + 0x126)[0], 0u);
    // C's division truncates toward zero, as the routine's does.
    EXPECT_EQ(static_cast<i32>(rd32(kFigure + 0x04)), 1000 + k.s * k.distance / 4096);
    // In the first case 300 * 4096 / 4096 = 300 takes -2000 to -1700. With both negative, 1000 *
    // -3000 / 4096 is -732.4, cut to -732, where an arithmetic shift alone would give -733.
    EXPECT_EQ(static_cast<i32>(rd32(kFigure + 0x0C)), -2000 + k.distance * k.c / 4096);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, sp, gp, ra}));
    EXPECT_EQ(harness::own_cycles(kPlace, kPlace, kFlag, s).own, k.own);
  }
}

// place_figure leaves the request byte +0x126 at 0, so the routine returns before the fetch and
// the position stays as it was.
TEST_F(Update, PlaceOnCircleWithoutARequestDoesNothing) {
  const harness::Setup s = u12_unit::logged_run(kSp, [](EeContext& c) {
    place_figure();
    c.gpr[a0].lo = kFigure;
  });
  const harness::Outcome o = harness::checked_run(kPlace, s);
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(o.cycles, 13u);
}

// ---- the group flag test and the markers -------------------------------------------------------

// The stand-in of unit 0x398000: the projection writes 0x100 + n at a3 and
// answers 0x7000 + n; the translation step notes the three sums it is given.
std::vector<std::array<i32, 3>> g_sums;

void script_transform() {
  // The vector is global and outlives a case, so it is emptied before the next one indexes it from
  // 0.
  g_sums.clear();
  rpc_stub::script(kApply, [](EeContext&, const rpc_stub::Call& call, unsigned n) {
    // Gives each call its own three words, 10 * n + i, so a later sum shows which call and which
    // component it came from.
    for (u32 i = 0; i < 3; ++i) wr32(static_cast<u32>(call.arg[1]) + 4 * i, 10 * n + i);
  });
  rpc_stub::script(kTranslation, [](EeContext&, const rpc_stub::Call& call, unsigned) {
    const u32 m = static_cast<u32>(call.arg[0]);
    // The sums are copied at the time of the call because they sit in a stack frame that the next
    // joint's transform uses again.
    g_sums.push_back({static_cast<i32>(rd32(m + 20)), static_cast<i32>(rd32(m + 24)), static_cast<i32>(rd32(m + 28))});
  });
  rpc_stub::script(kProject, [](EeContext& c, const rpc_stub::Call& call, unsigned n) {
    wr16(static_cast<u32>(call.arg[3]), 0x100 + n);
    // The upper half 0xABCD must not reach the figure: just the low halfword of the answer, 0x7000
    // + n, is expected at +0x626.
    c.gpr[v0].lo = 0xABCD0000u + 0x7000 + n;
  });
}

void place_markers(const std::vector<u8>& list) {
  // Clears the list's 18 bytes first; a byte of 0 selects no joint, so a shorter list is padded
  // with entries that are passed over.
  std::memset(ram(kJointList), 0, 18);
  if (!list.empty()) std::memcpy(ram(kJointList), list.data(), list.size());
  // The view's translation, 1000, 2000 and 3000, is large beside the stub's 10 * n + i, so both
  // parts can be read off a sum.
  for (u32 i = 0; i < 3; ++i) wr32(kView + 20 + 4 * i, 1000 * (i + 1));
  // Covers the five output halfwords from +0x624 to +0x62C; one whose joint is not listed must
  // still read 0xA5A5.
  std::memset(ram(kFigure + 0x624), 0xA5, 10);
}

// Joint records are 80 bytes apart from +0x630, with the matrix 0x24 into the record: joint 11 has
// its matrix at +0x9C4.
constexpr u32 joint_matrix(u32 j) { return kFigure + 0x630 + 80 * j + 0x24; }

TEST_F(Update, MarkersProjectTheListedJoints) {
  const struct {
    const char* what;
    std::vector<u8> list;
    std::vector<u32> joints;  // projected, in order
    u64 own;                  // the loop's charge by the bytes' paths
  } cases[] = {
      {"each once", {11, 2, 14, 17}, {11, 2, 14, 17}, 336},
      {"a duplicate, 0x8B and others ignored", {3, 17, 0x8B, 12, 2, 0x82, 17, 1, 13, 15, 16, 18}, {17, 2, 17}, 347},
      {"none", {0, 1, 3, 0x8B, 0xFF, 10, 12, 13}, {}, 310},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    script_transform();
    // The markers' frame lies 0xB0 below the caller's sp, and the view transform builds its matrix
    // in a further 0x50 bytes below that.
    const u32 frame_sp = kSp - 0xB0;
    const harness::Setup s = u12_unit::logged_run(
        kSp,
        [k](EeContext& c) {
          place_figure();
          place_markers(k.list);
          c.gpr[a0].lo = kFigure;
        },
        {{kFigure + 0x624, 10}});
    const harness::Outcome o = harness::checked_run(kMarkers, s);
    const std::vector<rpc_stub::Call> log = rpc_stub::log();
    // Five calls per projected joint: the rotation, the translation through the view, the setting
    // of the summed translation, the combination with the joint's matrix, and the projection. The
    // loop below relies on this to find a joint's calls at 5 * i.
    ASSERT_EQ(log.size(), 5 * k.joints.size());
    u16 last[32] = {};
    for (u32 i = 0; i < k.joints.size(); ++i) {
      SCOPED_TRACE(i);
      const u32 j = joint_matrix(k.joints[i]);
      const rpc_stub::Call* call = &log[5 * i];
      EXPECT_TRUE(rpc_stub::called(call[0], kRotation, {kView, j}));
      // Offset 20 is the translation part in both matrices: the joint's own is the input, and the
      // result goes to the same place in the matrix on the stack, where the view's translation is
      // then added.
      EXPECT_TRUE(rpc_stub::called(call[1], kApply, {j + 20, frame_sp - 0x50 + 20}));
      EXPECT_TRUE(rpc_stub::called(call[2], kTranslation, {frame_sp - 0x50}));
      EXPECT_TRUE(rpc_stub::called(call[3], kCombine, {j}));
      // Joint 11 has its halfword projected straight into the figure. The others go through the
      // bottom of the frame, and the routine copies the value to the joint's field afterwards.
      const u32 out = k.joints[i] == 11 ? kFigure + 0x624 : frame_sp;
      EXPECT_TRUE(rpc_stub::called(call[4], kProject, {0, 0, 0, out}));
      ASSERT_LT(i, g_sums.size());
      // For the second joint, i = 1, the third component is 10 + 2 + 3000 = 3012.
      for (u32 n = 0; n < 3; ++n) EXPECT_EQ(g_sums[i][n], static_cast<i32>(10 * i + n + 1000 * (n + 1)));
      // A joint listed twice is projected twice and the later result stays: 17 comes first and
      // third in the second case, so its halfword ends as 0x102. Results start at 0x100, which
      // leaves 0 free to mean not projected.
      last[k.joints[i]] = static_cast<u16>(0x100 + i);
    }
    const struct {
      u32 joint, at;
    } outputs[] = {{2, 0x628}, {14, 0x62A}, {17, 0x62C}, {11, 0x624}};
    for (const auto& out : outputs)
      EXPECT_EQ(rd16(kFigure + out.at), last[out.joint] ? last[out.joint] : 0xA5A5u) << out.joint;
    const bool eleven = std::find(k.joints.begin(), k.joints.end(), 11u) != k.joints.end();
    // Joint 11 alone also keeps the projection's return value. It is first in its list, so n is 0
    // and the halfword is 0x7000.
    EXPECT_EQ(rd16(kFigure + 0x626), eleven ? 0x7000u : 0xA5A5u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, sp, gp, ra}));
    EXPECT_EQ(harness::own_cycles(kMarkers, kMarkers, kMarkersEnd, s).own, k.own);
    // The view transform is charged apart from the loop, at 31 cycles for each projected joint.
    EXPECT_EQ(harness::own_cycles(kMarkers, kViewTransform, kMarkers, s).own, 31 * k.joints.size());
  }
}

// The group's word +0x24 with bit 0x10000 asks for 0x3D3210 (figure number, 1); the
// markers follow through the tail jump.
TEST_F(Update, GroupFlagThenMarkers) {
  // The four words isolate the bit: alone, set among its neighbours, the one bit clear, and a
  // different bit set alone.
  for (const u32 word : {0x10000u, 0x7FFFFu, 0xFFFEFFFFu, 0x80000u}) {
    SCOPED_TRACE(word);
    script_transform();
    const harness::Setup s = u12_unit::logged_run(
        kSp,
        [word](EeContext& c) {
          place_figure();
          // One listed joint gives exactly one group of five transform calls after the optional
          // flag call.
          place_markers({11});
          wr32(kGroup + 0x24, word);
          c.gpr[a0].lo = kFigure;
        },
        {{kFigure + 0x624, 10}});
    const harness::Outcome o = harness::checked_run(kFlag, s);
    std::vector<u32> want;
    if (word & 0x10000) want.push_back(kSetFlag);
    for (u32 t : {kRotation, kApply, kTranslation, kCombine, kProject}) want.push_back(t);
    EXPECT_EQ(u12_unit::targets(o.calls), want);
    if (word & 0x10000) {
      EXPECT_EQ(o.calls[0].a[0], 1u);
      EXPECT_EQ(o.calls[0].a[1], 1u);
    }
    EXPECT_EQ(harness::own_cycles(kFlag, kFlag, kFlagEnd, s).own, (word & 0x10000) ? 21u : 18u);
  }
  // Figure -1's number goes to 0x3D3210 sign-extended.
  script_transform();
  const harness::Setup s = u12_unit::logged_run(
      kSp,
      [](EeContext& c) {
        place_figure();
        place_markers({11});
        // The number is a halfword in the figure, so 0xFFFF has to arrive as 64 set bits, not as
        // 65535.
        wr16(kFigure + actor::array_index.off, 0xFFFF);
        wr32(kGroup + 0x24, 0x10000);
        c.gpr[a0].lo = kFigure;
      },
      {{kFigure + 0x624, 10}});
  const harness::Outcome o = harness::checked_run(kFlag, s);
  ASSERT_FALSE(o.calls.empty());
  EXPECT_EQ(o.calls[0].target, kSetFlag);
  EXPECT_EQ(o.calls[0].a[0], ~u64{0});
  EXPECT_EQ(o.calls[0].a[1], 1u);
}

// ---- figure_update -------------------------------------------------------------------------------

// The figure, and the group tables 0x34E018 keeps outside mode 5.
const Spans kUpdateWrites = {{kFigure, 0xB8A0}, {0x1FAB6D0, 0x100}, {u12_unit::kGp - 0x62D8, 0x10}};

// One path through figure_update. Both answers are tested against zero, not against 1: the last
// case stops on 0x55.
struct Sequence {
  const char* what;
  i16 mode;
  u32 word;     // gp-0x71E0
  u64 active;   // 0x346378's answer
  u64 stopped;  // 0x3D3228's answer
  u64 own;      // figure_update's own charge
};

TEST_F(Update, FigureUpdateCallsInOrder) {
  const Sequence cases[] = {{"mode 5, running on", 5, 0, 1, 0, 80},
                            {"mode 5, stopped by 0x3D3228", 5, 0, 0, 1, 69},
                            {"mode 3 with the word set", 3, 1, 0, 0, 78},
                            {"mode 3 without the word", 3, 0, 1, 0x55, 69}};
  for (const Sequence& k : cases) {
    SCOPED_TRACE(k.what);
    script_transform();
    harness::script(0x346378, {.v0 = k.active, .f0 = 0, .writes = {}});
    harness::script(kStop, {.v0 = k.stopped, .f0 = 0, .writes = {}});
    const harness::Setup s = u12_unit::logged_run(
        kSp,
        [k](EeContext& c) {
          place_figure();
          place_markers({});
          // The frame numbers at +0xBC and +0xC4 are passed on less one: 4 becomes 3 for the first
          // fetch and 9 becomes 8 for the second.
          wr16(kFigure + 0xBC, 4);
          wr16(kFigure + 0xC4, 9);
          wr32(kGroup, 0x22220000);
          wr16(u12_unit::kGp - 0x74D0, static_cast<u16>(k.mode));
          wr32(u12_unit::kGp - 0x71E0, k.word);
          // The first fetch is given 0x5F5E70 as its output, but the stub writes nothing there, so
          // these halfwords stand in for the fetched ones that figure_update copies to +0x30.
          for (u32 i = 0; i < 3; ++i) wr16(0x5F5E70 + 2 * i, 0xFFF0 + i);
          c.gpr[a0].lo = kFigure;
        },
        kUpdateWrites);
    const harness::Outcome o = harness::checked_run(kUpdate, s);
    // The calls figure_update and its tail routines make themselves.
    std::vector<harness::StubCall> own;
    for (const harness::StubCall& call : o.calls)
      if (call.depth == 1) own.push_back(call);
    std::vector<u32> want = {0x3ADFB0, 0x365300, 0x346378};
    // The expected order is built from the same conditions: a nonzero answer of 0x346378 adds
    // 0x353280, mode 5 adds 0x373E38, and another mode adds 0x373428 if the gp word is set.
    if (k.active) want.push_back(0x353280);
    for (u32 t : {kFetch, kFetch2}) want.push_back(t);
    if (k.mode == 5) want.push_back(0x373E38);
    if (k.mode != 5 && k.word) want.push_back(0x373428);
    for (u32 t : {0x365248u, 0x3632E0u, 0x362C28u, 0x350728u, kStop}) want.push_back(t);
    // A nonzero answer from 0x3D3228 ends the sequence there; the two calls after it and the three
    // tail routines are then skipped.
    if (!k.stopped) for (u32 t : {0x3478F0u, 0x353878u}) want.push_back(t);
    EXPECT_EQ(u12_unit::targets(own), want);
    for (const harness::StubCall& call : own) {
      SCOPED_TRACE(call.target);
      // Lists the arguments worth checking per callee. An empty list checks none, and a callee not
      // named takes the figure in a0.
      const std::vector<u64> args = [&]() -> std::vector<u64> {
        switch (call.target) {
          case 0x346378: case 0x353280: return {1};
          case kFetch: return {0x11110000, 0x5F5E70, 3, kFigure};
          case kFetch2: return {0x22220000, 0x416A18, 8};
          case kStop: return {1, 1};
          case 0x3478F0: return {kFigure, 0};
          case 0x353878: return {1, kFigure + 0x590};
          case 0x3ADFB0: return {};
          default: return {kFigure};
        }
      }();
      for (u32 i = 0; i < args.size(); ++i) EXPECT_EQ(call.a[i], args[i]) << i;
    }
    // The routines of this unit, entered in order; the tail ones only when running on.
    std::vector<u32> entered;
    // Picks the watched entry points out of the probe trace and merges direct repeats, so the list
    // gives the order of entry and not how often a probe fired.
    for (u32 at : harness::probes())
      if ((at == 0x34E018 || at == 0x34FA60 || at == 0x34E938 || at == 0x34EF20 || at == kFlag || at == kMarkers) &&
          (entered.empty() || entered.back() != at))
        entered.push_back(at);
    std::vector<u32> want_entered = {0x34E018, 0x34FA60, 0x34E938};
    if (!k.stopped) for (u32 t : {0x34EF20u, kFlag, kMarkers}) want_entered.push_back(t);
    EXPECT_EQ(entered, want_entered);
    EXPECT_EQ(rd16(kFigure + 0x30), 0xFFF0u);
    EXPECT_EQ(rd16(kFigure + 0x32), 0xFFF1u);
    // The third halfword loses its top bit on the way, 0xFFF2 to 0x7FF2, while the first two are
    // copied whole.
    EXPECT_EQ(rd16(kFigure + 0x34), 0x7FF2u);
    if (k.stopped) {
      // When stopped, the answer of 0x3D3228 is also figure_update's return value, 0x55 in the
      // last case.
      EXPECT_EQ(o.ctx.gpr[v0].lo, k.stopped);
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(harness::own_cycles(kUpdate, kUpdate, kUpdateEnd, s).own, k.own);
  }
}

// Group -1, figure -2, frames 0x8004 and 0x8009: each passed on signed
// (the frames less one), the group's tables below group 0's.
TEST_F(Update, FigureUpdatePassesItsFieldsSigned) {
  script_transform();
  harness::script(0x346378, {.v0 = 1, .f0 = 0, .writes = {}});
  harness::script(kStop, {.v0 = 0, .f0 = 0, .writes = {}});
  const harness::Setup s = u12_unit::logged_run(
      kSp,
      [](EeContext& c) {
        place_figure();
        place_markers({});
        wr16(kFigure + actor::ribbon_slot.off, 0xFFFF);
        wr16(kFigure + actor::array_index.off, 0xFFFE);
        // 0x8004 is -32764 when signed; less one it is -32765, which the fetch must receive as
        // 0xFFFF8003 sign-extended to 64 bits. Read unsigned it would arrive as 0x8003.
        wr16(kFigure + 0xBC, 0x8004);
        wr16(kFigure + 0xC4, 0x8009);
        wr32(kGroup, 0x22220000);
        wr16(u12_unit::kGp - 0x74D0, 3);
        wr32(u12_unit::kGp - 0x71E0, 0);
        c.gpr[a0].lo = kFigure;
      },
      kUpdateWrites + Spans{{0x1FAB6D0 - 16, 16}, {u12_unit::kGp - 0x62D8 - 2, 2}, {u12_unit::kGp - 0x62D0 - 4, 4}});
  const harness::Outcome o = harness::checked_run(kUpdate, s);
  std::vector<harness::StubCall> own;
  for (const harness::StubCall& call : o.calls)
    if (call.depth == 1) own.push_back(call);
  const std::vector<u32> want = {0x3ADFB0, 0x365300, 0x346378, 0x353280, kFetch,   kFetch2,  0x365248,
                                 0x3632E0, 0x362C28, 0x350728, kStop,    0x3478F0, 0x353878};
  // Must hold before the checks below, which find a call by its position in this order: 2 and 3
  // take the group, 4 and 5 are the fetches, 10 is 0x3D3228 and 12 is 0x353878.
  ASSERT_EQ(u12_unit::targets(own), want);
  // Different values for group and figure number, so passing one in place of the other fails.
  const u64 group = ~u64{0}, figure = sx(0xFFFFFFFEu);
  EXPECT_EQ(own[2].a[0], group);
  EXPECT_EQ(own[3].a[0], group);
  EXPECT_EQ(own[4].a[2], sx(0xFFFF8003u));
  EXPECT_EQ(own[5].a[2], sx(0xFFFF8008u));
  EXPECT_EQ(own[10].a[0], figure);
  EXPECT_EQ(own[10].a[1], 1u);
  EXPECT_EQ(own[12].a[0], group);
  EXPECT_EQ(own[12].a[1], kFigure + 0x590);
  EXPECT_EQ(harness::own_cycles(kUpdate, kUpdate, kUpdateEnd, s).own, 78u);
}

// The second entry branches back to the first, checking the budget: with
// every check leaving the run resumes at 0x34E748.
TEST_F(Update, SecondEntryRunsTheSequence) {
  // Stops the sequence at 0x3D3228, so the tail routines do not run and v0 shows that the first
  // entry's code was carried through.
  harness::script(kStop, {.v0 = 1, .f0 = 0, .writes = {}});
  const harness::Setup s = u12_unit::logged_run(
      kSp,
      [](EeContext& c) {
        place_figure();
        // Mode 5 leaves the group vector tables alone, which is why the figure is the one range
        // listed as written.
        wr16(u12_unit::kGp - 0x74D0, 5);
        c.gpr[a0].lo = kFigure;
      },
      {{kFigure, 0xB8A0}});
  const harness::Outcome o = harness::checked_run(kSecond, s);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(harness::probes().front(), kSecond);
  // The second entry is two instructions long, 8 bytes, and is charged 2 cycles of its own before
  // the first entry takes over.
  EXPECT_EQ(harness::own_cycles(kSecond, kSecond, kSecond + 8, s).own, 2u);
}

TEST_F(Update, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const harness::Setup s{.init = from_marked(kSp, u12_unit::kGp,
                                             [](EeContext& c) {
                                               // The initialiser runs for a new start, so the log
                                               // is emptied here and does not grow over the sweep.
                                               rpc_stub::clear_log();
                                               place_figure();
                                               place_markers({11, 2, 14, 17});
                                               wr16(u12_unit::kGp - 0x74D0, 5);
                                               // Fills the largest frame of these routines, the
                                               // markers' 0xB0 bytes, with a known value, since a
                                               // start past the prologue reloads registers that
                                               // were never saved.
                                               for (u32 off = 0; off < 0xB0; off += 8) wr64(kSp + off, 0x1000);
                                               // Gives the registers usable addresses for a start
                                               // in mid-routine: the figure in the saved registers
                                               // that may hold it, a joint matrix in a1, and in s6
                                               // the marker output at +0x624.
                                               u12_unit::set_registers(c, {{a0, kFigure},
                                                                           {a1, joint_matrix(2)},
                                                                           {s0, kFigure},
                                                                           {s1, kFigure},
                                                                           {s2, kFigure},
                                                                           {s6, kFigure + 0x624},
                                                                           {v0, 0}});
                                             }),
                         .max_dispatches = 20000,
                         .writes = {{kFigure, 0xB8A0}},
                         .frame = 0xB0};
  const std::vector<u32> mine =
      harness::entries_in<L34C>({{kUpdate, 0x34E8B8}, {kPlace, kFlagEnd}, {kViewTransform, kMarkersEnd}});
  // Three ranges are swept together; the list's size is one more than the 40 entries counted.
  EXPECT_EQ(mine.size() - 1, 40u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L34C>(mine, s)));
}

}  // namespace
