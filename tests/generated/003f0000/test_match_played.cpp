// One bowling match played end to end: the reset before the match, then the
// match step once a frame as the game's frame loop calls it, through the
// throw, the ball and pin physics, the camera and the scoring of units
// 0x3E8000 and 0x3EC000 to the result case, then the result sequence that
// places the score in the ranking table. Units 0x3F0000, 0x3EC000, 0x3E8000
// and 0x348000 run real; the test stands in for unit 0x364000 (the motion
// lengths), 0x40C000 (the random words) and 0x404000 (the host's cosine and
// sine); every other unit is a recording stub, some with a scripted answer.
// The pads are scripted through the pad words at 0x415718 and 0x415728: the
// throw's forward button while the throw waits for it. The jump tables, the
// rack constants, the side's row of 0x523618, the ball's offset and the
// motion matrices, the camera's goal, the gp-relative factors and limits, the
// ranking table and the settings are game data: fixtures.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "tests/generated/003e8000/bowling_fixture.h"
#include "tests/generated/003f0000/match_tables.h"
#include "tests/generated/common/host_trig.h"
#include "tests/generated/common/motion_lengths.h"
#include "tests/generated/common/random_words.h"
#include "tests/generated/common/unit_test.h"

MOTION_LENGTHS_STAND_IN()
RANDOM_WORDS_STAND_IN()
HOST_TRIG_STAND_IN()

namespace {

using namespace unit_test;

constexpr u32 kSp = 0x1F0000, kGp = 0x300000;
constexpr u32 kStep = 0x3F0008, kReset = 0x3F0C00, kSequence = 0x3F1570;

// Guest records.
constexpr u32 kBlock0 = 0x879640, kBlockSize = 0xB8A0;
constexpr u32 kRecords = 0x1FC5000, kRecordsSize = 0x1400;  // camera, ball, pins, sheets, play record
constexpr u32 kBall = 0x1FC51E0, kPins = 0x1FC5260, kPlay = 0x1FC62A0, kInfo0 = 0x1FC61E0;
constexpr u32 kResult = 0x43B7F8, kHeld = 0x415718, kPressed = 0x415728;
constexpr u32 kTable = 0x46BC70, kSlotSize = 0x66, kSettings = 0x46BE6E;
constexpr u32 kBuffer = 0x1E0000, kBufferSize = 0x2000;
constexpr u32 kState = kGp - 0x6048, kSide = kGp - 0x6044, kEnable = kGp - 0x7440, kSubState = kGp - 0x6004;
constexpr u32 kStanding = kGp - 0x603C, kFoul = kGp - 0x6030;

u32 block(u32 s) { return kBlock0 + kBlockSize * s; }
u32 info(u32 s) { return kInfo0 + 0x5E * s; }
u32 pin(u32 i) { return kPins + 0x180 * i; }
u32 bits(float f) { return std::bit_cast<u32>(f); }
void put_quad(u32 at, float x, float y, float z, float w) {
  wr32(at, bits(x)), wr32(at + 4, bits(y)), wr32(at + 8, bits(z)), wr32(at + 12, bits(w));
}

// Callees whose answers the match needs.
constexpr u32 kPacketSpace = 0x3994C0, kAllPressed = 0x3712C0, kNameStep = 0x3D0350, kHandle = 0x35C738;

constexpr u32 kAnswerZero[] = {0x3AFFB8, 0x3D3228, 0x3B6220, 0x3BB938, 0x3DB8A8, 0x3B7A48, 0x3B7B38,
                               0x3977B8, 0x3977C0, 0x3B1468, 0x3A9680};

// The motion lengths: every motion runs 120 frames.
constexpr u64 kMotionLength = 120;
// The side row of 0x523618: rating 1000.
constexpr i16 kRating = 1000;

void game_data() {
  // The case tables in the order the routines' own tests use.
  match_tables::put_match_table();
  match_tables::put_result_table();
  match_tables::put_model_table();
  bowling_fixture::put_throw_table();
  bowling_fixture::put_camera_table();
  bowling_fixture::put_table();
  bowling_fixture::put_constants(kGp);
  bowling_fixture::put_sine(kGp);
  // The angle wrap: the remainder by 2 pi, then one turn into (-pi, pi].
  wr32(kGp - 0x7930, 0x40C90FDB), wr32(kGp - 0x792C, 0x40490FDB), wr32(kGp - 0x7928, 0xC0490FDB);
  // The side's row of 0x523618: the rating, no mirrored set.
  std::memset(ram(0x523618), 0, 0x100);
  wr16(0x523618, static_cast<u16>(kRating));
  // The set-up's factors: no curve step.
  wr32(kGp - 0x776C, bits(0.25f)), wr32(kGp - 0x7768, 0), wr32(kGp - 0x7764, 0), wr32(kGp - 0x7760, 0);
  // The ball's offset vector and the scale of the three matrices' sum.
  put_quad(0x523950, 0.0f, 150.0f, 0.0f, 1.0f);
  wr32(kGp - 0x76F0, bits(1.0f / 3.0f));
  // The launch angles: 0 for a straight throw.
  wr32(kGp - 0x770C, bits(0.001f)), wr32(kGp - 0x7708, bits(0.001f));
  // The camera's goal.
  put_quad(0x523960, 0.0f, -500.0f, 9000.0f, 1.0f);
  // The ball's start z, the z limit of the next phase, the speed factors.
  wr32(kGp - 0x775C, 0);
  wr32(kGp - 0x7548, bits(12000.0f));
  // The rest test's squared radius: 1204 around the rack's centre.
  wr32(kGp - 0x754C, bits(1204.0f * 1204.0f));
  // The squared reach of a pin's foot contact: none (a contact tips the pin).
  wr32(kGp - 0x7620, 0);
  wr32(kGp - 0x7550, bits(20000.0f));
  wr32(kGp - 0x771C, bits(0.1f)), wr32(kGp - 0x7718, bits(1.0f));
  // The ball's fall per step and the field.
  wr32(kGp - 0x7680, bits(12.5f)), wr32(kGp - 0x767C, bits(1.25f));
  wr32(kGp - 0x7678, bits(6.0f)), wr32(kGp - 0x7674, bits(-0.375f));
  wr32(kGp - 0x7670, bits(2000.0f)), wr32(kGp - 0x766C, bits(8000.0f));
  // The slot records' lookups answer with records whose byte +4 is 0x90.
  std::memset(ram(0x101000), 0x44, 0x10);
  *ram(0x101004) = 0x90;
  // The ranking table as a fresh game leaves it: scores 250 ... 50.
  for (u32 j = 0; j < 5 * kSlotSize; ++j) *ram(kTable + j) = static_cast<u8>(0x30 + 3 * j);
  for (u32 i = 0; i < 5; ++i) {
    wr16(kTable + kSlotSize * i + 0x5E, static_cast<u16>(250 - 50 * i));
    *ram(kTable + kSlotSize * i + 1) = static_cast<u8>(i);  // the ranks
  }
  // The settings: no band; the two flag words with bits of their own.
  wr16(kSettings, 0), wr16(kSettings + 2, 0x0040), wr16(kSettings + 4, 0x8100), wr16(kSettings + 6, 0x8200);
}

void machine() {
  std::memset(ram(kGp - 0x8000), 0, 0x8000);
  std::memset(ram(kRecords), 0, kRecordsSize);
  std::memset(ram(kBlock0), 0, 2 * kBlockSize);
  std::memset(ram(kBuffer), 0, kBufferSize);
  std::memset(ram(kResult), 0, 0x30);
  std::memset(ram(0x415700), 0, 0x140);
  game_data();
  // Each side's three matrices of both sets: the identity.
  for (u32 s = 0; s < 2; ++s)
    for (u32 m : {0x2BB0u, 0x30F0u, 0x3330u, 0x3E70u, 0x43B0u, 0x45F0u})
      for (u32 r = 0; r < 4; ++r) put_quad(block(s) + m + 16 * r, r == 0, r == 1, r == 2, r == 3);
  // The base matrices the reset's callees would make: the identity.
  for (u32 r = 0; r < 4; ++r) {
    put_quad(0x1FC61A0 + 16 * r, r == 0, r == 1, r == 2, r == 3);
    put_quad(0x1FC6160 + 16 * r, r == 0, r == 1, r == 2, r == 3);
  }
  // Both sides play; the result record counts two sides.
  wr16(kEnable, 1), wr16(kEnable + 2, 1);
  *ram(kResult + 0x1A) = 2;
  *ram(kGp - 0x7432) = 1;
  random_words::answers = {0x800000};
  random_words::next = 0;
  motion_lengths::length.fill(kMotionLength);
}

void scripts() {
  harness::script(kPacketSpace, {kBuffer, 0, {}});
  harness::script(kHandle, {0x101000, 0, {}});
  harness::script(kNameStep, {1, 0, {}});
  harness::script(kAllPressed, {0x800, 0, {}});
  // The pad of side 0 is pad 0; no side is driven by the game, no fade or
  // wait holds the sequence, no target of the ball is shown.
  for (u32 t : kAnswerZero) harness::script(t, {0, 0, {}});
}

// What a frame of the match may store.
const harness::Spans kWrites = {{kGp - 0x8000, 0x8000}, {kRecords, kRecordsSize}, {kBlock0, 2 * kBlockSize},
                                {kResult, 0x30},         {kTable, 0x210},          {kBuffer, kBufferSize},
                                {0x415700, 0x140}};

// The pads: the throw's forward button while the throw waits for it.
void pads() {
  const i16 t = static_cast<i16>(rd16(kPlay));
  wr32(kHeld, 0);
  wr32(kPressed, (t >= 1 && t <= 3) ? 0x40 : 0);
}

harness::Setup frame_setup() {
  harness::Setup s;
  s.init = from_marked(kSp, kGp, [](EeContext&) {
    scripts();
    pads();
  });
  s.writes = kWrites;
  s.max_dispatches = 2000000;
  return s;
}

u32 standing() {
  u32 n = 0;
  for (u32 i = 0; i < 10; ++i) n += rd32(pin(i) + 0x170) != 0;
  return n;
}

// Ten-pin scoring on the host: the rolls' pins, frame by frame.
std::array<int, 10> host_totals(const std::vector<int>& rolls) {
  std::array<int, 10> t{};
  std::size_t r = 0;
  int sum = 0;
  for (int f = 0; f < 10; ++f) {
    const auto at = [&](std::size_t k) { return k < rolls.size() ? rolls[k] : 0; };
    if (at(r) == 10) {
      sum += 10 + at(r + 1) + at(r + 2);
      r += 1;
    } else if (at(r) + at(r + 1) == 10) {
      sum += 10 + at(r + 2);
      r += 2;
    } else {
      sum += at(r) + at(r + 1);
      r += 2;
    }
    t[f] = sum;
  }
  return t;
}

// The memory a frame works on, kept and put back so that each mode of a
// checked frame starts from the same machine.
struct Machine {
  static constexpr std::array<std::pair<u32, u32>, 7> kAreas = {{{kGp - 0x8000, 0x8000},
                                                                {kRecords, kRecordsSize},
                                                                {kBlock0, 2 * kBlockSize},
                                                                {kResult, 0x30},
                                                                {kTable, 0x210},
                                                                {kBuffer, kBufferSize},
                                                                {0x415700, 0x140}}};
  std::vector<std::vector<u8>> bytes;
  std::size_t random_next = 0;
  void take() {
    bytes.clear();
    for (const auto& [at, n] : kAreas) bytes.emplace_back(ram(at), ram(at) + n);
    random_next = random_words::next;
  }
  void put() const {
    for (std::size_t i = 0; i < kAreas.size(); ++i) std::memcpy(ram(kAreas[i].first), bytes[i].data(), bytes[i].size());
    random_words::next = random_next;
  }
  static std::vector<harness::Region> regions() {
    std::vector<harness::Region> r;
    for (const auto& [at, n] : kAreas) r.push_back({ram(at), n});
    return r;
  }
};

// One call of `start` as the frame loop makes it: plain, or in all three
// modes from the same machine.
harness::Outcome call(u32 start, bool checked) {
  if (!checked) return harness::run(start, harness::Mode::plain, frame_setup());
  auto m = std::make_shared<Machine>();
  m->take();
  harness::Setup s = frame_setup();
  s.init = from_marked(kSp, kGp, [m](EeContext&) {
    m->put();
    scripts();
    pads();
  });
  s.memory = Machine::regions();
  return harness::checked_run(start, s);
}

class MatchPlayed : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    machine();
    table0.assign(ram(kTable), ram(kTable) + 5 * kSlotSize);
  }

  // The reset, then the match step once a frame up to the frame of the
  // result case. Every pin the physics leave without their standing flag
  // counts as knocked down: the real code's course decides the rolls.
  void play() {
    {
      const auto o = call(kReset, true);
      ASSERT_TRUE(o.finished) << "the reset";
      EXPECT_EQ(rd16(kState), 0u);
      EXPECT_EQ(rd16(kSide), 0u);
      EXPECT_EQ(standing(), 10u) << "the reset racks the pins";
      for (u32 s = 0; s < 2; ++s) EXPECT_EQ(*ram(info(s)), 2u) << "the sheets start at roll 2";
    }
    u32 before = 10;
    u16 last = 0xFFFF;
    for (; frames < 60000; ++frames) {
      const u16 st = rd16(kState);
      const u32 side = rd16(kSide);
      const bool entered = st != last;
      last = st;
      if (entered && frames < 1200) visited.push_back(st);
      if (st == 0) before = standing();
      // Three modes on the first frame of each state over the first rolls
      // and on the evaluations and the result.
      const bool three = entered && (frames < 1200 || st == 8 || st == 10);
      checked += three;
      const auto o = call(kStep, three);
      ASSERT_TRUE(o.finished) << "frame " << frames << " state " << st;
      ASSERT_TRUE(o.faults.empty()) << "frame " << frames;
      const u16 now = rd16(kState);
      // The set-up runs on into the play in the same frame: the throw starts.
      if (frames == 0) {
        EXPECT_EQ(rd16(kPlay), 1u) << "the throw's first state ran in the set-up's frame";
      }
      // The roll is scored in the frame the play hands over to its end.
      if ((st == 1 || st == 3) && now != st && now != 3 && now != 2) {
        rolls[side].push_back(rd16(kFoul) != 0 ? 0 : static_cast<int>(before) - static_cast<int>(standing()));
        before = standing();
      }
      if (st == 10) {
        result_v0 = o.ctx.gpr[v0].lo;
        break;
      }
    }
    ASSERT_EQ(rd16(kState), 10u) << "the match reached its result";
    EXPECT_EQ(result_v0, 5u);
  }

  // Both score sheets against the host's scoring of the rolls.
  void sheets_scored() {
    ASSERT_EQ(rolls[0].size(), rolls[1].size()) << "the sides took turns";
    for (u32 s = 0; s < 2; ++s) {
      SCOPED_TRACE(testing::Message() << "side " << s);
      const auto want = host_totals(rolls[s]);
      for (u32 f = 1; f <= 10; ++f)
        EXPECT_EQ(static_cast<i16>(rd16(info(s) + 0x42 + 2 * f)), want[f - 1]) << "frame " << f;
      EXPECT_EQ(static_cast<i16>(rd16(info(s) + 0x56)), want[9]);
      for (std::size_t r = 0, n = 2; r < rolls[s].size(); ++r) {
        EXPECT_EQ(static_cast<i8>(*ram(info(s) + 0xD + n)), rolls[s][r]) << "roll " << n;
        // A first roll that clears the rack skips the second roll, in the tenth frame too.
        n += (n % 2 == 0 && rolls[s][r] == 10) ? 2 : 1;
      }
    }
  }

  // The result sequence, once a frame, every frame in three modes, to the
  // end of its fade.
  void results() {
    u32 steps = 0;
    u64 r = 0;
    for (; steps < 200 && r == 0; ++steps) {
      const auto o = call(kSequence, true);
      ASSERT_TRUE(o.finished) << "result step " << steps;
      r = o.ctx.gpr[v0].lo;
    }
    EXPECT_EQ(r, 1u);
    EXPECT_EQ(rd16(kSubState), 4u);
    EXPECT_EQ(rd16(kGp - 0x6008), 0x3Du) << "the fade counted to 0x3C";
  }

  std::vector<u8> table0;
  std::vector<u16> visited;  // the states in the order entered, over the first rolls
  std::vector<int> rolls[2];
  u32 frames = 0, checked = 0;
  u64 result_v0 = 0;
};

// Every contact of a pin with the ground tips it: each roll clears the rack,
// both sides bowl a perfect game, and equal scores give the first place to
// the side of gp-0x7432.
TEST_F(MatchPlayed, PerfectGamesTakeTheTopPlaces) {
  *ram(kGp - 0x7432) = 1;
  play();
  if (HasFatalFailure()) return;
  SCOPED_TRACE(testing::Message() << frames << " frames, " << checked << " in three modes");
  // Set-up, play, the ball past 4000.0 into the second play, the strike's
  // two-side sequence, the evaluation, the other side's set-up.
  const std::vector<u16> course = {0, 1, 3, 5, 6, 7, 8, 0, 1, 3, 5, 6, 7, 8, 0};
  EXPECT_EQ(std::vector<u16>(visited.begin(), visited.begin() + std::min(visited.size(), course.size())), course);
  sheets_scored();
  EXPECT_EQ(rolls[0], std::vector<int>(12, 10));
  EXPECT_EQ(static_cast<i16>(rd16(info(0) + 0x56)), 300);
  // Equal scores: the first place to the side in gp-0x7432, the other its complement.
  EXPECT_EQ(*ram(kResult + 0x1F), 3u);
  EXPECT_EQ(*ram(kResult + 0x20), 1u);
  EXPECT_EQ(*ram(kResult + 0x21), 0u);
  EXPECT_EQ(*ram(kResult + 0x1A), 2u);
  // The places: side 1 first at 0, side 0 below it at 1.
  EXPECT_EQ(rd16(kGp - 0x5FFE), 0u);
  EXPECT_EQ(rd16(kGp - 0x6000), 1u);
  results();
  // A placed 300: both flags, ORed into the settings by the completed names.
  EXPECT_EQ(rd16(kGp - 0x5FFC), 1u);
  EXPECT_EQ(rd16(kGp - 0x5FFA), 1u);
  EXPECT_EQ(rd16(kSettings + 4), 0x8101u);
  EXPECT_EQ(rd16(kSettings + 6), 0x8201u);
  EXPECT_EQ(rd16(kGp - 0x6000), 5u) << "the names completed";
  EXPECT_EQ(rd16(kGp - 0x5FFE), 5u);
  // The table: the two new rows on top with their sheets and identifiers,
  // the old first three below, the ranks re-numbered (equal scores share one).
  const u32 side_of_row[2] = {1, 0};
  const u8 ranks[5] = {1, 1, 3, 4, 5};
  for (u32 i = 0; i < 5; ++i) {
    SCOPED_TRACE(testing::Message() << "row " << i);
    const u32 row = kTable + kSlotSize * i;
    EXPECT_EQ(*ram(row + 1), ranks[i]);
    if (i < 2) {
      EXPECT_EQ(*ram(row + 0), 0u) << "the name entry ended";
      EXPECT_EQ(*ram(row + 2), 0x90u);
      EXPECT_EQ(*ram(row + 3), 0x90u);
      EXPECT_EQ(std::memcmp(ram(row + 8), ram(info(side_of_row[i])), 0x5E), 0);
    } else {
      const u8* was = table0.data() + kSlotSize * (i - 2);
      for (u32 j = 0; j < kSlotSize; ++j) {
        if (j == 1) continue;
        EXPECT_EQ(*ram(row + j), was[j]) << "byte " << j;
      }
    }
  }
}

// A pin's foot contact within the reach keeps it standing and the ball
// passes the rack: twenty empty rolls a side, the side changing after every
// second roll, equal scores of 0 won by side 0 (gp-0x7432 = 0), and no
// place in the table.
TEST_F(MatchPlayed, EmptyGamesTakeNoPlace) {
  wr32(kGp - 0x7620, bits(1.0e6f));
  *ram(kGp - 0x7432) = 0;
  play();
  if (HasFatalFailure()) return;
  SCOPED_TRACE(testing::Message() << frames << " frames, " << checked << " in three modes");
  // Two rolls of side 0 (the first without a change of side), then side 1.
  const std::vector<u16> course = {0, 1, 3, 8, 0, 1, 3, 8, 0, 1, 3, 8, 0};
  EXPECT_EQ(std::vector<u16>(visited.begin(), visited.begin() + std::min(visited.size(), course.size())), course);
  sheets_scored();
  EXPECT_EQ(rolls[0], std::vector<int>(20, 0));
  EXPECT_EQ(rd16(info(1) + 0x56), 0u);
  // Marks: no pin on a first roll 3, on a second roll 4.
  for (u32 n = 2; n < 22; ++n) EXPECT_EQ(*ram(info(0) + 0x27 + n), n % 2 == 0 ? 3u : 4u) << "roll " << n;
  EXPECT_EQ(*ram(kResult + 0x1F), 3u);
  EXPECT_EQ(*ram(kResult + 0x20), 0u);
  EXPECT_EQ(*ram(kResult + 0x21), 1u);
  EXPECT_EQ(rd16(kGp - 0x6000), 5u) << "below every row";
  EXPECT_EQ(rd16(kGp - 0x5FFE), 5u);
  results();
  EXPECT_EQ(rd16(kGp - 0x5FFC), 0u);
  EXPECT_EQ(rd16(kGp - 0x5FFA), 0u);
  EXPECT_EQ(rd16(kSettings + 4), 0x8100u) << "no name entry, no flags";
  EXPECT_EQ(rd16(kSettings + 6), 0x8200u);
  // The rows stay; only their ranks are numbered again.
  for (u32 i = 0; i < 5; ++i) {
    SCOPED_TRACE(testing::Message() << "row " << i);
    const u32 row = kTable + kSlotSize * i;
    EXPECT_EQ(*ram(row + 1), i + 1);
    for (u32 j = 0; j < kSlotSize; ++j) {
      if (j == 1) continue;
      EXPECT_EQ(*ram(row + j), table0[kSlotSize * i + j]) << "byte " << j;
    }
  }
}

}  // namespace
