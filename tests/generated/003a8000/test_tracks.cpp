// The animation tracks of unit 0x3A8000: the per-frame send 0x3A8090, the
// set-up 0x3A82C8, the seek 0x3A86D8 and its front ends 0x3A8890 and
// 0x3A88A0 (with the harness probes). Every other unit is a recording stub:
// the track list (0x3AF528), the model block (0x367270), the animation count
// (0x364550) and the packet size (0x404580) are scripted. The model blocks,
// the track list, the word table at 0x437CC0, the frame packets and the
// scratchpad header word at 0x70000104 are game data: fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "runtime/memory.h"
#include "tests/generated/003a8000/unit_3a8000.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x3A8000>;

constexpr u32 kGp = 0x5FD0F0, kSp = 0x1F0000;
constexpr u32 kSend = 0x3A8090, kSetUp = 0x3A82C8, kSeek = 0x3A86D8, kFrame0 = 0x3A8890, kFrame1 = 0x3A88A0;
constexpr u32 kTracks = 0x8D5E20, kPackets = 0x8D5EA0, kBases = 0x437CC0, kFlag = 0x43B800;
constexpr u32 kClear = 0x35D480, kOpen = 0x404508, kReserve = 0x4046A8, kTag = 0x404598, kClose = 0x404518,
              kSize = 0x404580, kSender = 0x343178;
constexpr u32 kList = 0x3AF528, kModel = 0x367270, kAnims = 0x364550, kWrite = 0x354120;
constexpr u32 kHeader = 0x70000100, kData = 0x70000110;
constexpr u32 kRecord = 0x600000, kListAt = 0x602000, kBlock = 0x610000;

u32 track(u32 slot, u32 t) { return kTracks + 32 * slot + 16 * t; }
u32 packet(u32 slot, u32 t, u32 f) { return kPackets + 0x300 * slot + 0x180 * t + 0x30 * f; }

struct Track {
  u16 state;
  u32 position, step, frames;
};

// Every track with its own marks, the halfword after the state included.
void mark_tracks() {
  for (u32 i = 0; i < 8; ++i) {
    const u32 r = kTracks + 16 * i;
    wr16(r, 0x00F0 + i);
    wr16(r + 2, 0xA5A0 + i);
    wr32(r + 4, 0x8000F000 + i);
    wr32(r + 8, 0x7000E000 + i);
    wr32(r + 12, 0x6000D000 + i);
  }
}
void set_track(u32 slot, u32 t, const Track& k) {
  wr16(track(slot, t), k.state);
  wr32(track(slot, t) + 4, k.position);
  wr32(track(slot, t) + 8, k.step);
  wr32(track(slot, t) + 12, k.frames);
}
Track track_now(u32 slot, u32 t) {
  return {rd16(track(slot, t)), rd32(track(slot, t) + 4), rd32(track(slot, t) + 8), rd32(track(slot, t) + 12)};
}
void expect_track(u32 slot, u32 t, const Track& k) {
  SCOPED_TRACE(testing::Message() << "track " << slot << "/" << t);
  const Track n = track_now(slot, t);
  EXPECT_EQ(n.state, k.state);
  EXPECT_EQ(n.position, k.position);
  EXPECT_EQ(n.step, k.step);
  EXPECT_EQ(n.frames, k.frames);
  EXPECT_EQ(rd16(track(slot, t) + 2), 0xA5A0 + 2 * slot + t) << "the halfword after the state";
}
// Every track keeps its marks but those of `slot` (only its track `only`, when given).
void expect_marked_except(u32 slot, int only = -1) {
  for (u32 i = 0; i < 8; ++i) {
    if (i / 2 == slot && (only < 0 || static_cast<int>(i % 2) == only)) continue;
    SCOPED_TRACE(i);
    const u32 r = kTracks + 16 * i;
    EXPECT_EQ(rd16(r), 0x00F0 + i);
    EXPECT_EQ(rd32(r + 4), 0x8000F000 + i);
    EXPECT_EQ(rd32(r + 8), 0x7000E000 + i);
    EXPECT_EQ(rd32(r + 12), 0x6000D000 + i);
  }
}

u32 spr32(u32 a) {
  u32 v;
  std::memcpy(&v, ps2::ee_scratchpad + (a & 0x3FFF), 4);
  return v;
}

class Tracks : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
    std::memset(ps2::ee_scratchpad, 0, 0x400);
  }
};

// ---- the seek and its front ends ----------------------------------------------------------------

TEST_F(Tracks, TheSeekHoldsTheFrameModuloTheCount) {
  const struct {
    const char* what;
    u64 slot, t, frame;
    Track before;
    bool acts;
    u32 position;
    u64 cycles;
  } cases[] = {
      {"a frame inside", 1, 1, 3, {1, 0x77, 0x100, 8}, true, 0x300, 26},
      {"a frame past the count wraps", 1, 1, 11, {4, 0x77, 0x100, 8}, true, 0x300, 26},
      {"the count itself gives 0", 2, 0, 8, {3, 0x77, 0x100, 8}, true, 0, 26},
      {"state 2 seeks again", 3, 0, 5, {2, 0x400, 0x100, 3}, true, 0x200, 26},
      {"a count of 0 gives frame 0", 0, 1, 5, {1, 0x77, 0x100, 0}, true, 0, 22},
      {"the count is divided signed", 0, 0, 7, {1, 0x77, 0x100, 0xFFFFFFFB}, true, 0x200, 26},
      // The remainder keeps the frame's sign: the position becomes negative.
      {"a negative frame", 2, 1, sx(0xFFFFFFFD), {1, 0x77, 0x100, 8}, true, 0xFFFFFD00, 26},
      {"a negative multiple of the count", 2, 1, sx(0xFFFFFFF8), {1, 0x77, 0x100, 8}, true, 0, 26},
      {"state 0 stays", 1, 0, 3, {0, 0x77, 0x100, 8}, false, 0x77, 15},
      {"slot 4", 4, 0, 3, {1, 0x77, 0x100, 8}, false, 0x77, 5},
      {"track 2", 1, 2, 3, {1, 0x77, 0x100, 8}, false, 0x77, 7},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const u32 slot = static_cast<u32>(k.slot), t = static_cast<u32>(k.t);
    const harness::Outcome o = harness::checked_run(
        kSeek, {.init = from_marked(kSp, kGp,
                                    [&](EeContext& c) {
                                      mark_tracks();
                                      if (slot < 4 && t < 2) set_track(slot, t, k.before);
                                      c.gpr[a0].lo = k.slot;
                                      c.gpr[a1].lo = k.t;
                                      c.gpr[a2].lo = k.frame;
                                    }),
                .writes = {{kTracks, 0x80}}});
    if (slot < 4 && t < 2) {
      expect_track(slot, t, {static_cast<u16>(k.acts ? 2 : k.before.state), k.position, k.before.step, k.before.frames});
      expect_marked_except(slot, static_cast<int>(t));
    } else {
      expect_marked_except(8);
      EXPECT_TRUE(o.stores.empty());
    }
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// 0x3A8890 and 0x3A88A0 seek track 0 of the slot in +0x20 (signed), not of +0x22.
TEST_F(Tracks, TheFrontEndsSeekTrack0OfTheRecordsSlot) {
  const struct {
    u32 routine;
    u16 slot;
    u32 frames;
    u32 position;
  } cases[] = {{kFrame0, 3, 4, 0}, {kFrame1, 3, 4, 0x100}, {kFrame1, 1, 1, 0}, {kFrame0, 0, 2, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.routine << " slot " << k.slot);
    const harness::Outcome o = harness::checked_run(
        k.routine, {.init = from_marked(kSp, kGp,
                                        [&](EeContext& c) {
                                          mark_tracks();
                                          set_track(k.slot, 0, {3, 0x555, 0x80, k.frames});
                                          set_track(k.slot ^ 2, 0, {3, 0x555, 0x80, k.frames});
                                          wr16(kRecord + 0x20, k.slot);
                                          wr16(kRecord + 0x22, k.slot ^ 2);
                                          c.gpr[a0].lo = kRecord;
                                        }),
                    .writes = {{kTracks, 0x80}}});
    expect_track(k.slot, 0, {2, k.position, 0x80, k.frames});
    expect_track(k.slot ^ 2, 0, {3, 0x555, 0x80, k.frames});
    EXPECT_EQ(o.ctx.gpr[a0].lo, k.slot);
    EXPECT_EQ(o.ctx.gpr[a1].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[a2].lo, k.routine == kFrame1 ? 1u : 0u);
    EXPECT_EQ(o.cycles, 4u + 26u);
  }
}

// The slot is +0x20 sign-extended: 4 reaches the seek, which leaves
// everything; 0xFFFF reaches it as -1, which passes the signed range test and
// finds the word below the table in state 0 (no packet lies there).
TEST_F(Tracks, TheFrontEndsPassTheSlotSignExtended) {
  const struct {
    u16 slot;
    u64 a0;
    u64 cycles;
  } cases[] = {{4, 4, 4 + 5}, {0xFFFF, ~0ull, 4 + 15}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.slot);
    const harness::Outcome o = harness::checked_run(kFrame1, {.init = from_marked(kSp, kGp, [&k](EeContext& c) {
                                                               mark_tracks();
                                                               std::memset(ram(kTracks - 32), 0, 32);
                                                               wr32(kTracks - 32 + 12, 3);
                                                               wr16(kRecord + 0x20, k.slot);
                                                               wr16(kRecord + 0x22, 0);
                                                               c.gpr[a0].lo = kRecord;
                                                             })});
    expect_marked_except(8);
    EXPECT_TRUE(o.stores.empty());
    EXPECT_EQ(o.ctx.gpr[a0].lo, k.a0);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- the per-frame send --------------------------------------------------------------------------

// The frame packets of every slot: byte i of the table holds a mark of its address.
void fill_packets() {
  for (u32 i = 0; i < 0xC00; ++i) ram(kPackets + i)[0] = static_cast<u8>(i * 7 + (i >> 8) * 13 + 1);
}
std::array<u8, 16> quad_at(u32 a) {
  std::array<u8, 16> q;
  std::memcpy(q.data(), ram(a & ~15u), 16);
  return q;
}
std::array<u8, 16> spr_quad(u32 a) {
  std::array<u8, 16> q;
  std::memcpy(q.data(), ps2::ee_scratchpad + (a & 0x3FFF), 16);
  return q;
}

struct SendCase {
  const char* what;
  u32 slot;
  Track t0, t1;
  u32 pause0, pause1;  // gp-0x7210, gp-0x720C
  u16 hold;            // gp-0x63CC
  Track after0, after1;
  std::vector<std::pair<u32, u32>> sent;  // (track, frame) of each quadword sent, in order
};

harness::Setup send_setup(const SendCase& k) {
  return {.init = from_marked(kSp, kGp,
                              [&k](EeContext& c) {
                                mark_tracks();
                                fill_packets();
                                set_track(k.slot, 0, k.t0);
                                set_track(k.slot, 1, k.t1);
                                wr32(kGp - 0x7210, k.pause0);
                                wr32(kGp - 0x720C, k.pause1);
                                wr16(kGp - 0x63CC, k.hold);
                                std::memset(ps2::ee_scratchpad + 0x100, 0xEE, 0x100);
                                const u32 start = 0x70000130;  // what 0x404508 would leave at 0x70000104
                                std::memcpy(ps2::ee_scratchpad + 0x104, &start, 4);
                                harness::script(kSize, {.v0 = 0x1234});
                                c.gpr[a0].lo = k.slot;
                              }),
          .writes = {{kTracks, 0x80}, {kData, 0x20}}};
}

TEST_F(Tracks, TheSendAdvancesTheTracksAndSendsTheirFrames) {
  const u32 kPause = 0x80000000;
  const SendCase cases[] = {
      {"loop wraps, once advances", 2, {4, 0x2F0, 0x100, 3}, {3, 0x180, 0x80, 4}, 0, 0, 0,
       {4, 0, 0x100, 3}, {3, 0x200, 0x80, 4}, {{0, 2}, {1, 1}}},
      {"once reaches its last frame and holds", 1, {3, 0x2C0, 0x40, 3}, {4, 0x2BF, 0x40, 3}, 0, 0, 0,
       {2, 0, 0x40, 3}, {4, 0x2FF, 0x40, 3}, {{0, 2}, {1, 2}}},
      {"once just before its last frame", 0, {3, 0x2BF, 0x40, 3}, {4, 0x2C0, 0x40, 3}, 0, 0, 0xFFFE,
       {3, 0x2FF, 0x40, 3}, {4, 0, 0x40, 3}, {{0, 2}, {1, 2}}},
      {"the first pause word holds both", 3, {3, 0x2C0, 0x40, 3}, {4, 0x2C0, 0x40, 3}, 1, 0, 0,
       {3, 0x2C0, 0x40, 3}, {4, 0x2C0, 0x40, 3}, {{0, 2}, {1, 2}}},
      {"the second pause word holds both", 3, {3, 0x2C0, 0x40, 3}, {4, 0x2C0, 0x40, 3}, 0, kPause, 0,
       {3, 0x2C0, 0x40, 3}, {4, 0x2C0, 0x40, 3}, {{0, 2}, {1, 2}}},
      {"the hold bit holds both", 3, {3, 0x2C0, 0x40, 3}, {4, 0x2C0, 0x40, 3}, 0, 0, 0x0001,
       {3, 0x2C0, 0x40, 3}, {4, 0x2C0, 0x40, 3}, {{0, 2}, {1, 2}}},
      {"state 2 is sent and stays", 1, {2, 0x1FF, 0x100, 2}, {5, 0x100, 0x100, 2}, 0, 0, 0,
       {2, 0x1FF, 0x100, 2}, {5, 0x100, 0x100, 2}, {{0, 1}, {1, 1}}},
      {"states 0 and 1 are not sent", 2, {1, 0x100, 0x100, 2}, {3, 0x000, 0x100, 2}, 0, 0, 0,
       {1, 0x100, 0x100, 2}, {3, 0x100, 0x100, 2}, {{1, 0}}},
      // Negative positions: frames below 0 are below the count, signed, so both play on.
      {"negative positions play on", 1, {4, static_cast<u32>(-0x300), 0x100, 3},
       {3, static_cast<u32>(-0x180), 0x80, 4}, 0, 0, 0, {4, static_cast<u32>(-0x200), 0x100, 3},
       {3, static_cast<u32>(-0x100), 0x80, 4}, {{0, static_cast<u32>(-3)}, {1, static_cast<u32>(-2)}}},
  };
  for (const SendCase& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kSend, send_setup(k));
    expect_track(k.slot, 0, k.after0);
    expect_track(k.slot, 1, k.after1);
    expect_marked_except(k.slot);
    for (std::size_t i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      if (i < k.sent.size()) {
        EXPECT_EQ(spr_quad(kData + 16 * i), quad_at(packet(k.slot, k.sent[i].first, k.sent[i].second)));
      } else {
        EXPECT_EQ(spr32(kData + 16 * i), 0xEEEEEEEEu) << "nothing more";
      }
    }
    std::vector<u32> want{kClear, kOpen};
    for (std::size_t i = 0; i < k.sent.size(); ++i) want.push_back(kReserve);
    for (u32 t : {kTag, kClose, kSize, kSender}) want.push_back(t);
    ASSERT_EQ(call_targets(o), want);
    EXPECT_EQ(o.calls[0].a[0], 0u);
    EXPECT_EQ(o.calls[0].a[1], 0xB0u);
    EXPECT_EQ(o.calls[1].a[0], kHeader);
    EXPECT_EQ(o.calls[1].a[1], kData);
    for (std::size_t i = 0; i < k.sent.size(); ++i) {
      EXPECT_EQ(o.calls[2 + i].a[0], kHeader);
      EXPECT_EQ(o.calls[2 + i].a[1], 4u);
    }
    const harness::StubCall& tag = o.calls[2 + k.sent.size()];
    EXPECT_EQ(tag.a[0], kHeader);
    EXPECT_EQ(tag.a[1], 0x455E30u);
    EXPECT_EQ(tag.a[2], 2u);
    EXPECT_EQ(tag.a[3], 0u);
    EXPECT_EQ(tag.t[0], 0u);
    EXPECT_EQ(tag.t[1], 0u);
    EXPECT_EQ(o.calls[3 + k.sent.size()].a[0], kHeader);
    EXPECT_EQ(o.calls[4 + k.sent.size()].a[0], kHeader);
    // The send is a jump at the routine's own depth, with the registers restored.
    const harness::StubCall& send = o.calls.back();
    EXPECT_EQ(send.a[0], 0x70000130u);
    EXPECT_EQ(send.a[1], 0x1234u);
    EXPECT_EQ(send.depth + 1, o.calls[0].depth);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    for (u32 r : {s0, s1, s2, s3, s4}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r)) << r;
  }
}

// Cycles of two paths: both tracks sent (loop wraps, once advances), and a
// slot whose tracks are idle.
TEST_F(Tracks, TheSendChargesItsPaths) {
  const SendCase sent{"", 2, {4, 0x2F0, 0x100, 3}, {3, 0x180, 0x80, 4}, 0, 0, 0, {}, {}, {}};
  // 28 to the loop; track 0: 4 + 19 + 4 + 2 + 4 + 9 + 3 (0x3A9698) + 2 + 3 + 5 + 2 + 3; track 1: 4 + 19
  // + 4 + 5 + 5 + 3 + 2 + 3 + 5 + 3; then 3 + 8 + 3 + 3 + 10.
  EXPECT_EQ(harness::checked_run(kSend, send_setup(sent)).cycles, 28u + 60u + 53u + 27u);
  const SendCase idle{"", 1, {0, 0, 0x100, 3}, {1, 0, 0x100, 3}, 0, 0, 0, {}, {}, {}};
  EXPECT_EQ(harness::checked_run(kSend, send_setup(idle)).cycles, 28u + 7u + 7u + 3u + 8u);
}

// A slot above 3 (unsigned) or with no track from state 2 up only opens the
// header: no quadword, no send, a plain return.
TEST_F(Tracks, TheSendSendsNothingForAnIdleOrMissingSlot) {
  const struct {
    const char* what;
    u64 slot;
    u64 cycles;
  } cases[] = {{"slot 4", 4, 28}, {"slot -1", ~0ull, 28}, {"idle slot 3", 3, 53}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(
        kSend, {.init = from_marked(kSp, kGp,
                                    [&k](EeContext& c) {
                                      mark_tracks();
                                      set_track(3, 0, {1, 0x100, 0x100, 2});
                                      set_track(3, 1, {0, 0x100, 0x100, 2});
                                      std::memset(ps2::ee_scratchpad + 0x100, 0xEE, 0x100);
                                      c.gpr[a0].lo = k.slot;
                                    }),
                .writes = {{kTracks, 0x80}}});
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kClear, kOpen}));
    for (const harness::Span& st : o.stores) EXPECT_TRUE((harness::Span{kSp - 0x60, 0x60}.contains(st.addr, st.size)));
    EXPECT_EQ(spr32(kData), 0xEEEEEEEEu);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    for (u32 r : {s0, s1, s2, s3, s4}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r)) << r;
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// The frame is the position's whole part (8.8): 0x1F0 reads frame 1, 0x8FF
// frame 8, whatever the count.
TEST_F(Tracks, TheSendReadsTheFrameOfThePositionsWholePart) {
  const SendCase k{"", 0, {2, 0x1F0, 0, 9}, {2, 0x8FF, 0, 9}, 0, 0, 0, {}, {}, {}};
  harness::checked_run(kSend, send_setup(k));
  EXPECT_EQ(spr_quad(kData), quad_at(packet(0, 0, 1)));
  EXPECT_EQ(spr_quad(kData + 16), quad_at(packet(0, 1, 8)));
}

// A seek to a negative frame leaves a negative position (the remainder keeps
// the frame's sign); the next send reads the quadword that many packets
// before the track's first, and the held track stays as it is.
TEST_F(Tracks, ANegativeSeekIsSentFromBeforeTheTracksPackets) {
  harness::checked_run(kSeek, {.init = from_marked(kSp, kGp,
                                                   [](EeContext& c) {
                                                     mark_tracks();
                                                     set_track(1, 0, {1, 0x40, 0x100, 8});
                                                     c.gpr[a0].lo = 1;
                                                     c.gpr[a1].lo = 0;
                                                     c.gpr[a2].lo = sx(static_cast<u32>(-11));
                                                   }),
                               .writes = {{kTracks, 0x80}}});
  const Track held = track_now(1, 0);
  EXPECT_EQ(held.state, 2u);
  EXPECT_EQ(held.position, static_cast<u32>(-3 * 0x100));
  const SendCase k{"", 1, held, {0, 0, 0x100, 8}, 0, 0, 0, {}, {}, {}};
  harness::checked_run(kSend, send_setup(k));
  EXPECT_EQ(spr_quad(kData), quad_at(packet(1, 0, 0) - 3 * 0x30));
  EXPECT_EQ(packet(1, 0, 0) - 3 * 0x30, 0x8D6110u);
  expect_track(1, 0, held);
}

// ---- the set-up ----------------------------------------------------------------------------------

// The model block: an offset table whose entry 0 is the animation set, whose
// entry t is animation t, whose entry f is the block of frame f.
constexpr u32 kSet = kBlock + 0x100, kAnim0 = kBlock + 0x200, kAnim1 = kBlock + 0x300;
constexpr u32 kBlk = kBlock + 0x1000;  // frame block (t, f) at kBlk + 0x100 x (4t + f)
u32 blk(u32 t, u32 f) { return kBlk + 0x100 * (4 * t + f); }

void offset_table(u32 at, std::initializer_list<u32> targets) {
  wr32(at, static_cast<u32>(targets.size()));
  u32 i = 0;
  for (u32 target : targets) {
    wr32(at + 4 + 8 * i, target - at);
    wr32(at + 8 + 8 * i, 0xBAD00000 + i);
    ++i;
  }
}

struct Entry {
  u16 number;
  u16 p[7];  // +0x02 .. +0x0E
};
// Two entries of distinct parameters, the sign bits of several set.
constexpr Entry kE0{1, {0x8001, 0x1234, 0xFEDC, 0x8765, 0xA001, 0x00C3, 0x00F5}};
constexpr Entry kE1{0, {0x0102, 0x8888, 0x0077, 0x0004, 0xFFFF, 0x0080, 0x00FF}};

struct SetUpCase {
  const char* what;
  u16 scene;     // gp-0x74D0
  u8 flag;       // 0x43B800
  u16 kind;      // record +0x2A
  u32 count;     // the list's count word
  u32 model;     // what 0x367270 returns
  u32 anims;     // what 0x364550 returns
  u32 frames0, frames1;
};

constexpr u16 kRecSlot = 1, kRecModel = 3;  // record +0x20, +0x22

void set_up_fixture(const SetUpCase& k, EeContext& c) {
  mark_tracks();
  std::memset(ram(kBlock), 0x5A, 0x2000);
  offset_table(kBlock, {kSet});
  offset_table(kSet, {kAnim0, kAnim1});
  offset_table(kAnim0, {blk(0, 0), blk(0, 1), blk(0, 2), blk(0, 3)});
  wr32(kAnim0, k.frames0);
  offset_table(kAnim1, {blk(1, 0), blk(1, 1), blk(1, 2), blk(1, 3)});
  wr32(kAnim1, k.frames1);
  for (u32 t = 0; t < 2; ++t) {
    for (u32 f = 0; f < 4; ++f) wr32(blk(t, f) + 0x50, 0x80001234 + 0x10 * f + t);
  }
  std::memset(ram(kListAt), 0x33, 0x40);
  wr32(kListAt, k.count);
  for (u32 i = 0; i < 2; ++i) {
    const Entry& e = i == 0 ? kE0 : kE1;
    wr16(kListAt + 4 + 16 * i, e.number);
    for (u32 j = 0; j < 7; ++j) wr16(kListAt + 6 + 16 * i + 2 * j, e.p[j]);
  }
  for (u32 s = 0; s < 4; ++s) wr32(kBases + 4 * s, 0x10000000u * (s + 1) + 0xF0F0u);
  std::memset(ram(kRecord), 0, 0x40);
  wr16(kRecord + 0x20, kRecSlot);
  wr16(kRecord + 0x22, kRecModel);
  wr16(kRecord + 0x2A, k.kind);
  wr16(kGp - 0x74D0, k.scene);
  ram(kFlag)[0] = k.flag;
  harness::script(kList, {.v0 = kListAt});
  harness::script(kModel, {.v0 = k.model});
  harness::script(kAnims, {.v0 = sx(k.anims)});  // a returned word, sign-extended
  harness::script(kWrite, {});
  c.gpr[a0].lo = kRecord;
}

harness::Setup set_up_setup(const SetUpCase& k) {
  return {.init = from_marked(kSp, kGp, [&k](EeContext& c) { set_up_fixture(k, c); }),
          .writes = {{kTracks, 0x80}, {kBlock, 0x2000}}};
}

// The patches of one frame block from its entry and the slot's base word.
void expect_patched(u32 t, u32 f, const Entry& e, u32 base) {
  SCOPED_TRACE(testing::Message() << "block " << t << "/" << f);
  const u32 b = blk(t, f);
  const u32 w14 = (u32{e.p[6]} << 24) + (u32{e.p[5]} << 16) + e.p[0] + base;
  EXPECT_EQ(rd32(b + 0x14), w14);
  EXPECT_EQ(rd32(b + 0x24), (u32{e.p[2]} << 16) | e.p[1]);
  EXPECT_EQ(rd32(b + 0x30), e.p[3]);
  EXPECT_EQ(rd32(b + 0x34), e.p[4]);
  EXPECT_EQ(rd32(b + 0x50), (0x80001234 + 0x10 * f + t) | 0x8000);
  // Every other byte of the block stays.
  for (u32 i = 0; i < 0x100; i += 4) {
    if (i == 0x14 || i == 0x24 || i == 0x30 || i == 0x34 || i == 0x50) continue;
    EXPECT_EQ(rd32(b + i), 0x5A5A5A5Au) << i;
  }
}
void expect_unpatched(u32 t, u32 f) {
  SCOPED_TRACE(testing::Message() << "untouched block " << t << "/" << f);
  EXPECT_EQ(rd32(blk(t, f) + 0x14), 0x5A5A5A5Au);
  EXPECT_EQ(rd32(blk(t, f) + 0x50), 0x80001234 + 0x10 * f + t);
}

// Two entries filed by their numbers (the list's first entry is track 1):
// every frame of both tracks gets its packet, in track and frame order.
TEST_F(Tracks, TheSetUpBuildsEveryFramePacketOfBothTracks) {
  const SetUpCase k{"", 0, 0, 7, 2, kBlock, 2, 2, 3};
  const harness::Outcome o = harness::checked_run(kSetUp, set_up_setup(k));
  const u32 base = 0x2000F0F0;  // slot 1's word at 0x437CC0
  expect_track(kRecSlot, 0, {1, 0, 0x100, 2});
  expect_track(kRecSlot, 1, {1, 0, 0x100, 3});
  expect_marked_except(kRecSlot);
  // Track 0 is the list's second entry, track 1 its first.
  for (u32 f = 0; f < 2; ++f) expect_patched(0, f, kE1, base);
  for (u32 f = 0; f < 3; ++f) expect_patched(1, f, kE0, base);
  expect_unpatched(0, 2);
  expect_unpatched(1, 3);
  std::vector<u32> want{kList, kModel, kModel, kAnims};
  for (u32 f = 0; f < 2; ++f) want.insert(want.end(), {kOpen, kWrite});
  want.push_back(kAnims);
  for (u32 f = 0; f < 3; ++f) want.insert(want.end(), {kOpen, kWrite});
  ASSERT_EQ(call_targets(o), want);
  EXPECT_EQ(o.calls[0].a[0], kRecModel);
  EXPECT_EQ(o.calls[1].a[0], kRecModel);
  EXPECT_EQ(o.calls[2].a[0], kRecModel);
  EXPECT_EQ(o.calls[3].a[0], kSet);
  const u32 header = kSp - 0xE0;
  std::size_t i = 4;
  for (u32 t = 0; t < 2; ++t) {
    const Entry& e = t == 0 ? kE1 : kE0;
    for (u32 f = 0; f < (t == 0 ? 2u : 3u); ++f, i += 2) {
      SCOPED_TRACE(testing::Message() << "frame " << t << "/" << f);
      EXPECT_EQ(o.calls[i].a[0], header);
      EXPECT_EQ(o.calls[i].a[1], packet(kRecSlot, t, f));
      EXPECT_EQ(o.calls[i + 1].a[0], header);
      EXPECT_EQ(o.calls[i + 1].a[1], blk(t, f));
      EXPECT_EQ(o.calls[i + 1].a[2], sx(e.p[0] + base));
      EXPECT_EQ(o.calls[i + 1].a[3], sx((0x80001234 + 0x10 * f + t) | 0x8000));
    }
    if (t == 0) {
      EXPECT_EQ(o.calls[i].a[0], kSet);
      ++i;
    }
  }
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  for (u32 r : {s0, s1, s2, s3, s4, s5, s6, s7, fp}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r)) << r;
  EXPECT_EQ(rd32(kSp - 0xE0 + 0x20), kRecord) << "the record kept at sp+0x20";
}

// The frame loop runs while f is below the track's own count word, read
// again after each frame: a 0x354120 that lowers track 1's count to 1 ends
// that track's loop after its first frame.
TEST_F(Tracks, TheFrameLoopRereadsTheTracksCount) {
  const SetUpCase k{"", 0, 0, 7, 2, kBlock, 2, 2, 3};
  harness::Setup s = set_up_setup(k);
  s.init = from_marked(kSp, kGp, [&k](EeContext& c) {
    set_up_fixture(k, c);
    harness::script(kWrite, {.writes = {{ram(track(kRecSlot, 1) + 12), {1, 0, 0, 0}}}});
  });
  const harness::Outcome o = harness::checked_run(kSetUp, s);
  std::vector<u32> want{kList, kModel, kModel, kAnims, kOpen, kWrite, kOpen, kWrite, kAnims, kOpen, kWrite};
  EXPECT_EQ(call_targets(o), want);
  expect_track(kRecSlot, 1, {1, 0, 0x100, 1});
  expect_patched(1, 0, kE0, 0x2000F0F0);
  expect_unpatched(1, 1);
}

// What is left when the set-up stops early or skips a track: the two tracks
// of the slot reset (state 0, position 0, step 0x100, the count kept) or set
// up without packets.
TEST_F(Tracks, TheSetUpsEdgeCases) {
  const struct {
    SetUpCase k;
    Track t0, t1;
    std::vector<u32> calls;
  } cases[] = {
      {{"no entries", 0, 0, 9, 0, kBlock, 2, 2, 3}, {0, 0, 0x100, 0x6000D002}, {0, 0, 0x100, 0x6000D003}, {kList}},
      {{"three entries", 0, 0, 9, 3, kBlock, 2, 2, 3}, {0, 0, 0x100, 0x6000D002}, {0, 0, 0x100, 0x6000D003}, {kList}},
      {{"a negative count", 0, 0, 9, 0x80000001, kBlock, 2, 2, 3},
       {0, 0, 0x100, 0x6000D002},
       {0, 0, 0x100, 0x6000D003},
       {kList}},
      {{"no model block", 0, 0, 9, 2, 0, 2, 2, 3}, {0, 0, 0x100, 0x6000D002}, {0, 0, 0x100, 0x6000D003}, {kList, kModel}},
      // In scene 5 the tracks are slot 3's (+0x22) while the kind-9 seek would
      // hold slot 1's (+0x20) marked track 0: it stays marked, so no seek ran.
      {{"no entries in scene 5", 5, 0, 9, 0, kBlock, 2, 2, 3}, {0, 0, 0x100, 0x6000D006}, {0, 0, 0x100, 0x6000D007}, {kList}},
      {{"three entries in scene 5", 5, 0, 9, 3, kBlock, 2, 2, 3},
       {0, 0, 0x100, 0x6000D006},
       {0, 0, 0x100, 0x6000D007},
       {kList}},
      {{"no model block in scene 5", 5, 0, 9, 2, 0, 2, 2, 3},
       {0, 0, 0x100, 0x6000D006},
       {0, 0, 0x100, 0x6000D007},
       {kList, kModel}},
      // One entry, numbered 1: track 0 has none, and track 1 is past the count.
      {{"one entry for track 1", 0, 0, 7, 1, kBlock, 2, 2, 3},
       {0, 0, 0x100, 0x6000D002},
       {0, 0, 0x100, 0x6000D003},
       {kList, kModel, kModel}},
      {{"one animation in the set", 0, 0, 7, 2, kBlock, 1, 2, 3},
       {1, 0, 0x100, 2},
       {0, 0, 0x100, 0x6000D003},
       {kList, kModel, kModel, kAnims, kOpen, kWrite, kOpen, kWrite, kAnims}},
      // A top-bit animation count is negative: no track is below it.
      {{"an animation count of -1", 0, 0, 7, 2, kBlock, 0xFFFFFFFF, 2, 3},
       {0, 0, 0x100, 0x6000D002},
       {0, 0, 0x100, 0x6000D003},
       {kList, kModel, kModel, kAnims, kAnims}},
      {{"an animation count of 0x80000000", 0, 0, 7, 2, kBlock, 0x80000000, 2, 3},
       {0, 0, 0x100, 0x6000D002},
       {0, 0, 0x100, 0x6000D003},
       {kList, kModel, kModel, kAnims, kAnims}},
      {{"an animation of no frames", 0, 0, 7, 2, kBlock, 2, 0, 0xFFFFFFFF},
       {1, 0, 0x100, 0},
       {1, 0, 0x100, 0xFFFFFFFF},
       {kList, kModel, kModel, kAnims, kAnims}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.k.what);
    const harness::Outcome o = harness::checked_run(kSetUp, set_up_setup(c.k));
    const u32 slot = c.k.scene == 5 ? kRecModel : kRecSlot;
    expect_track(slot, 0, c.t0);
    expect_track(slot, 1, c.t1);
    expect_marked_except(slot);
    EXPECT_EQ(call_targets(o), c.calls);
    if (c.t0.state == 0) {
      for (u32 f = 0; f < 4; ++f) expect_unpatched(0, f);
    }
    if (c.t1.state == 0) {
      for (u32 f = 0; f < 4; ++f) expect_unpatched(1, f);
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// The scene decides the slot (5: +0x22) and, with 0x43B800, whether a
// record of kind 9 ends with track 0 of its +0x20 slot at frame 1.
TEST_F(Tracks, TheSetUpsKind9SeekAndTheScene5Slot) {
  const struct {
    SetUpCase k;
    u32 slot;    // whose tracks are set up
    bool seeks;  // track 0 of slot kRecSlot held at frame 1
  } cases[] = {
      {{"kind 9", 0, 0, 9, 2, kBlock, 2, 2, 3}, kRecSlot, true},
      {{"kind 9 in scene 5 with the flag clear", 5, 0, 9, 2, kBlock, 2, 2, 3}, kRecModel, true},
      {{"kind 9 in scene 5 with the flag set", 5, 0x80, 9, 2, kBlock, 2, 2, 3}, kRecModel, false},
      {{"kind 9 with the flag set outside scene 5", 4, 1, 9, 2, kBlock, 2, 2, 3}, kRecSlot, true},
      {{"kind 8", 0, 0, 8, 2, kBlock, 2, 2, 3}, kRecSlot, false},
      {{"kind 0x8009", 0, 0, 0x8009, 2, kBlock, 2, 2, 3}, kRecSlot, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.k.what);
    const harness::Outcome o = harness::checked_run(kSetUp, set_up_setup(c.k));
    const bool own = c.slot == kRecSlot;
    // Slot 1's track 0 after the set-up (when it is slot 1's) and the seek.
    if (own) {
      expect_track(kRecSlot, 0, {static_cast<u16>(c.seeks ? 2 : 1), c.seeks ? 0x100u : 0u, 0x100, 2});
    } else {
      expect_track(c.slot, 0, {1, 0, 0x100, 2});
      // The seek finds slot 1's marked track (state 0xF2) and holds its frame 1 mod its count.
      if (c.seeks) {
        expect_track(kRecSlot, 0, {2, (1 % 0x6000D002) << 8, 0x7000E002, 0x6000D002});
      } else {
        expect_marked_except(c.slot);
      }
    }
    expect_track(c.slot, 1, {1, 0, 0x100, 3});
    EXPECT_EQ(o.calls[3].a[0], kSet);
    EXPECT_EQ(o.calls[4].a[1], packet(c.slot, 0, 0));
    EXPECT_EQ(o.calls[5].a[2], sx(kE1.p[0] + 0x10000000u * (c.slot + 1) + 0xF0F0u));
  }
}

// Cycles of the set-up: both tracks built and the kind-9 seek, and the
// early stop at the count.
TEST_F(Tracks, TheSetUpChargesItsPaths) {
  {
    const SetUpCase k{"", 0, 0, 0, 0, kBlock, 2, 2, 3};
    // 0x3A82C8 to the call 16 + 10; 5; the init loop 8 + 8; the count test 5; the restore 12.
    EXPECT_EQ(harness::checked_run(kSetUp, set_up_setup(k)).cycles, 26u + 5u + 16u + 5u + 12u);
  }
  {
    const SetUpCase k{"", 0, 0, 9, 2, kBlock, 2, 2, 3};
    // 26 + 5 + 16 + 5 (to the filing loop) + 1 (NOP); filing 2 x 13 + 7 (the call); 2 + 13; 5 and 9
    // (0x3A9488); 3; per track 6 + 9 (to 0x364550), 3 + 5 + 9 (0x3A9488), 6, 3; per frame 2 + 9 + 14 + 25
    // + 5; the J 2 and the next track 5 (+2 after the last); the scene test 4, the kind 5, the 10 NOPs
    // and the call 12, 4 + 26 (the front end and the seek), the restore 12.
    const u64 frame = 2 + 9 + 14 + 25 + 5;
    const u64 track0 = 6 + 9 + 3 + 5 + 9 + 6 + 3 + 2 * frame + 2 + 5;
    const u64 track1 = 6 + 9 + 3 + 5 + 9 + 6 + 3 + 3 * frame + 2 + 5 + 2;
    const u64 head = 26 + 5 + 16 + 5 + 1 + 2 * 13 + 7 + 2 + 13 + 5 + 9 + 3;
    const u64 tail = 4 + 5 + 12 + 4 + 26 + 12;
    EXPECT_EQ(harness::checked_run(kSetUp, set_up_setup(k)).cycles, head + track0 + track1 + tail);
  }
}

// ---- every entry ---------------------------------------------------------------------------------

// Registers and frames that every inner entry of the family can run from:
// slot 0's tracks, a list of two entries, the model fixture's blocks, both
// frames' saved ra 0x1000.
TEST_F(Tracks, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = harness::entries_in<L>({{0x3A8090, 0x3A87E8}, {0x3A8890, 0x3A88B0}});
  EXPECT_EQ(entries.size() - 1, 27u + 2u);
  static const SetUpCase k{"", 0, 0, 9, 2, kBlock, 2, 2, 3};
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         set_up_fixture(k, c);
                                         set_track(0, 0, {3, 0x100, 0x100, 2});
                                         set_track(0, 1, {4, 0x100, 0x100, 2});
                                         std::memset(ram(kSp), 0, 0xE0);
                                         wr64(kSp + 0x50, 0x1000);  // ra of 0x3A8090's frame
                                         wr64(kSp + 0xD0, 0x1000);  // ra of 0x3A82C8's frame
                                         wr32(kSp + 0x10, kListAt + 0x14);
                                         wr32(kSp + 0x14, kListAt + 0x04);
                                         wr32(kSp + 0x20, kRecord);
                                         wr32(kSp + 0x28, kSet);
                                         wr32(kSp + 0x30, kSp + 0x10);
                                         c.gpr[s0].lo = kHeader;
                                         c.gpr[s1].lo = kTracks;
                                         c.gpr[s2].lo = 0;
                                         c.gpr[s3].lo = kAnim0;
                                         c.gpr[s4].lo = kTracks + 0x20;
                                         c.gpr[s5].lo = kListAt + 0x14;
                                         c.gpr[s6].lo = blk(0, 0);
                                         c.gpr[s7].lo = kListAt;
                                         c.gpr[fp].lo = kRecModel;
                                         // What the callees gave: the track list where 0x3AF528 returns,
                                         // else the model block (and a block for the frame loop's lookup).
                                         c.gpr[v0].lo = harness::sweep_address() == 0x3A8334 ? kListAt : kBlock;
                                         c.gpr[a1].lo = 0;
                                         c.gpr[a2].lo = 1;
                                       }),
                   // a0 (the record) is the animation the frame loop's head looks up.
                   .writes = {{kTracks, 0x80}, {kBlock, 0x2000}, {kHeader, 0x100}, {kRecord, 0x100}},
                   .frame = 0xE0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(entries, s)));
}

}  // namespace
