// The recorded view streams of unit 0x390000 (0x3923F0, 0x392B38 and the
// play of a frame into slot 2, 0x392B68, with the harness probes), the side
// test 0x3927F0 and the small view routines beside them (0x390F48, 0x391048,
// 0x391058, 0x3927B8, 0x3927D8, 0x392888). The word copy 0x35C698 runs real
// in unit 0x35C000; the base address 0x3B8778, the angle 0x366108, the side
// 0x39BDA8 and the placement routines 0x38E308 and 0x38E460 are scripted
// stubs. The stream's start table, the channel handler table, the stream
// bytes, the frame record, the control block words, a test-made sine table,
// the actor records, and the timeline entry and value table the scripted
// view reads are fixtures; the streams come from an encoder
// written here from the format.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "generated/units/common/game_records.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/common/view_control.h"
#include "tests/generated/common/view_timelines.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace view_control;
using L = kit::UnitInfo<0x390000>;
namespace st = game_records::stream;
namespace ac = game_records::actor;
namespace rf = game_records::reference;

constexpr u32 kStream = 0x3923F0, kStreamEnd = 0x3927B8, kStart = 0x392B38, kStartEnd = 0x392B68;
constexpr u32 kBaseCall = 0x3B8778, kAngle = 0x366108;
constexpr u32 kBase = 0x200000;  // what 0x3B8778 answers
constexpr u32 kState = st::kCleared, kStateBytes = st::kFill + 4 - st::kCleared;

i16 get16(u32 a) {
  i16 v;
  std::memcpy(&v, ram(a), 2);
  return v;
}

// ---- the encoder --------------------------------------------------------------------------------

using Frame = std::array<i32, 8>;  // channels 0-5 as signed halfwords, 6 and 7 as words

// Encodes each frame's values as the deltas from the last frame: code 1 when
// the delta repeats the channel's last one, 0 for no change, 2 for a signed
// byte, else 3. `first` is the byte before the first frame. Gives the bytes
// and each frame's length.
struct Encoded {
  std::vector<u8> bytes;
  std::vector<u32> lengths;
};
Encoded encode(u8 first, const std::vector<Frame>& frames, Frame acc = {}) {
  Encoded e{{first}, {}};
  std::array<i32, 8> last{};
  for (const Frame& f : frames) {
    u16 header = 0;
    std::vector<u8> body;
    for (u32 ch = 0; ch < 8; ++ch) {
      const i32 d = ch < 6 ? static_cast<i16>(static_cast<u16>(f[ch] - acc[ch]))
                           : static_cast<i32>(static_cast<u32>(f[ch]) - static_cast<u32>(acc[ch]));
      EXPECT_TRUE(d >= -32768 && d <= 32767) << "a test frame's step does not fit a halfword";
      u32 code;
      if (d == last[ch]) code = 1;
      else if (d == 0) code = 0;
      else if (d >= -128 && d <= 127) code = 2;
      else code = 3;
      header = static_cast<u16>(header | code << (2 * ch));
      if (code == 2) body.push_back(static_cast<u8>(d));
      if (code == 3) {
        body.push_back(static_cast<u8>(d));
        body.push_back(static_cast<u8>(d >> 8));
      }
      last[ch] = d;
      acc[ch] = f[ch];
    }
    e.bytes.push_back(static_cast<u8>(header));
    e.bytes.push_back(static_cast<u8>(header >> 8));
    e.bytes.insert(e.bytes.end(), body.begin(), body.end());
    e.lengths.push_back(2 + static_cast<u32>(body.size()));
  }
  return e;
}

// ---- fixture ------------------------------------------------------------------------------------

// Stream n starts at kBase + offset; its bytes are placed there, with 0xEE
// before them up to the aligned address and 0x200 bytes of 0xDD after them.
struct Stream {
  u32 n = 3;
  u32 offset = 0x1001;
  std::vector<u8> bytes;
  u32 address() const { return kBase + offset; }
};

void place_stream(const Stream& s) {
  wr32(st::kStarts + 4 * (s.n - 1), s.offset);
  std::memset(ram(s.address() & ~3u), 0xEE, 4);
  std::memcpy(ram(s.address()), s.bytes.data(), s.bytes.size());
  std::memset(ram(s.address() + static_cast<u32>(s.bytes.size())), 0xDD, 0x200);
  place_channel_handlers();
  harness::script(kBaseCall, {.v0 = kBase, .writes = {}});
}

Spans stream_writes() { return {{kState, kStateBytes}, {g(st::source), 4}}; }

// The stream's state between calls: its records, buffer and positions, and
// the source word.
struct Saved {
  std::vector<u8> block = std::vector<u8>(kStateBytes);
  u32 source = 0;
};
Saved save() {
  Saved s;
  std::memcpy(s.block.data(), ram(kState), kStateBytes);
  s.source = rd32(g(st::source));
  return s;
}
void restore(const Saved& s) {
  std::memcpy(ram(kState), s.block.data(), kStateBytes);
  wr32(g(st::source), s.source);
}

// A call of 0x3923F0 from the saved state.
harness::Setup call(const Stream& k, const Saved& from, u32 n, u32 record, u32 flag) {
  return {.init = from_marked(kSp, kGp,
                              [=](EeContext& c) {
                                restore(from);
                                place_stream(k);
                                c.gpr[a0].lo = n;
                                c.gpr[a1].lo = record;
                                c.gpr[a2].lo = flag;
                              }),
          .memory = {{ram(kState), kStateBytes}, {ram(g(st::source)), 4}},
          .writes = stream_writes()};
}

// A state before any start: every word of it marked.
Saved marked() {
  Saved s;
  std::memset(s.block.data(), 0xA5, s.block.size());
  s.source = 0x5A5A5A5A;
  return s;
}

u32 read_pos() { return rd32(st::kRead); }
u32 write_pos() { return rd32(st::kWrite); }
i32 fill() { return s32(st::kFill); }

Frame frame_at(u32 record) {
  Frame f{};
  for (u32 ch = 0; ch < 8; ++ch)
    f[ch] = ch < 6 ? get16(record + st::kFrameOffset[ch]) : s32(record + st::kFrameOffset[ch]);
  return f;
}

class Stream_ : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

// ---- start ----------------------------------------------------------------------------------------

// A start clears the three channel arrays, fetches 0x40 bytes from the
// aligned source, skips (address & 3) and returns the first byte, or -1
// without consuming it under the flag.
TEST_F(Stream_, StartFetchesFromTheAlignedSourceAndSkipsTheOffset) {
  struct Case {
    u32 offset, flag;
  };
  for (const Case k : {Case{0x1000, 0}, Case{0x1001, 0}, Case{0x1003, 0}, Case{0x2002, 1}, Case{0x1000, 1}}) {
    SCOPED_TRACE(testing::Message() << "offset 0x" << std::hex << k.offset << " flag " << k.flag);
    harness::reset_run();
    Stream s{.n = 5, .offset = k.offset, .bytes = {0xC3, 1, 2, 3, 4, 5}};
    const harness::Outcome o = harness::checked_run(kStream, call(s, marked(), 5, st::kFrame, k.flag));
    const u32 r = s.address() & 3, aligned = s.address() & ~3u;
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.flag ? sx(0xFFFFFFFF) : 0xC3u);
    EXPECT_EQ(write_pos(), st::kBuffer + 0x40);
    EXPECT_EQ(rd32(g(st::source)), aligned + 0x40);
    EXPECT_EQ(read_pos(), st::kBuffer + r + (k.flag ? 0 : 1));
    EXPECT_EQ(fill(), static_cast<i32>(0x40 - r - (k.flag ? 0 : 1)));
    EXPECT_EQ(0, std::memcmp(ram(st::kBuffer), ram(aligned), 0x40));
    for (u32 ch = 0; ch < 8; ++ch) {
      EXPECT_EQ(rd32(st::kCleared + 4 * ch), 0u);
      EXPECT_EQ(rd32(st::kValues + 4 * ch), 0u);
      EXPECT_EQ(get16(st::kDeltas + 2 * ch), 0);
    }
    EXPECT_EQ(rd32(st::kBuffer + 0x40), 0xA5A5A5A5u) << "one fetch only";
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, kBaseCall);
    // The frame 10, the clear set-up 10, eight clear passes of 8, the positions
    // and the call 8, the source and the copy's call 12, the positions and the
    // fill 15, the first byte 6 (not under the flag), the epilogue 8; the
    // copy's 12 + 7 for each of its 16 words.
    EXPECT_EQ(o.cycles, (k.flag ? 127u : 133u) + 124u);
  }
}

// ---- decode ---------------------------------------------------------------------------------------

// Random channel values, channels 0-5 crossing 0x7FFF both ways, decoded
// frame by frame give back what was encoded; each frame consumes its length,
// and a fetch happens exactly when 0x20 or fewer bytes were buffered.
TEST_F(Stream_, DecodingGivesBackTheEncodedFrames) {
  std::mt19937 rng(1234);
  std::vector<Frame> frames(1, Frame{});  // the first frame: all code 1, all 0
  std::uniform_int_distribution<int> pick(0, 5), small(-128, 127), large(-32768, 32767);
  for (u32 i = 1; i < 120; ++i) {
    Frame f = frames.back();
    for (u32 ch = 0; ch < 8; ++ch) {
      const int how = pick(rng);
      const i32 step = how == 0 ? 0 : how < 3 ? small(rng) : large(rng);
      f[ch] = ch < 6 ? static_cast<i16>(static_cast<u16>(f[ch] + step)) : static_cast<i32>(static_cast<u32>(f[ch]) + step);
    }
    if (i % 7 == 0) f = frames.back();  // a frame of code 0 on every channel
    frames.push_back(f);
  }
  const Encoded e = encode(0x42, frames);
  ASSERT_EQ(static_cast<u16>(e.bytes[1] | e.bytes[2] << 8), 0x5555) << "code 1 on every channel first";
  Stream s{.n = 3, .offset = 0x1001, .bytes = e.bytes};
  harness::checked_run(kStream, call(s, marked(), 3, st::kFrame, 0));
  bool crossed = false;
  u32 fetches = 0;
  for (u32 i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "frame " << i);
    const Saved before = save();
    const i32 fill0 = fill();
    const u32 read0 = read_pos(), write0 = write_pos();
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(kStream, call(s, before, 0, st::kFrame, 0));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(frame_at(st::kFrame), frames[i]);
    const bool fetched = fill0 <= 0x20;
    fetches += fetched;
    EXPECT_EQ(write_pos(), write0 + (fetched ? 0x40 : 0));
    EXPECT_EQ(read_pos(), read0 + e.lengths[i]);
    EXPECT_EQ(fill(), fill0 + (fetched ? 0x40 : 0) - static_cast<i32>(e.lengths[i]));
    for (u32 ch = 0; ch < 6; ++ch) {
      EXPECT_EQ(s32(st::kValues + 4 * ch), frames[i][ch]) << "the accumulator keeps the sign of bit 15";
      if (i > 0 && (frames[i][ch] < 0) != (frames[i - 1][ch] < 0) &&
          std::abs(frames[i][ch] - frames[i - 1][ch]) > 32768)
        crossed = true;
    }
  }
  EXPECT_TRUE(crossed) << "no channel crossed 0x7FFF";
  EXPECT_GT(fetches, 4u);
  EXPECT_EQ(write_pos() - st::kBuffer, 0x40 * (fetches + 1));
}

// Code 1 repeats the channel's last step: a negative one stays negative on
// the 32-bit channels 6 and 7 as on channel 0.
TEST_F(Stream_, ARepeatedNegativeStepKeepsItsSign) {
  std::vector<Frame> frames(1, Frame{});
  for (i32 i = 1; i <= 3; ++i) {
    Frame f{};
    f[0] = -200 * i;
    f[6] = -300 * i;
    f[7] = -5 * i;
    frames.push_back(f);
  }
  const Encoded e = encode(0x42, frames);
  // The header after the first 0x42, frame 0's header and frame 1's 2 + 5
  // bytes: every channel repeats its step.
  ASSERT_EQ(e.bytes[10] | e.bytes[11] << 8, 0x5555) << "frame 2 is all code 1";
  Stream s{.n = 3, .offset = 0x1001, .bytes = e.bytes};
  harness::checked_run(kStream, call(s, marked(), 3, st::kFrame, 0));
  for (u32 i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "frame " << i);
    const Saved before = save();
    harness::reset_run();
    harness::checked_run(kStream, call(s, before, 0, st::kFrame, 0));
    EXPECT_EQ(frame_at(st::kFrame), frames[i]);
    for (const u32 ch : {0u, 6u, 7u}) EXPECT_EQ(s32(st::kValues + 4 * ch), frames[i][ch]) << ch;
  }
}

// Channel 0 at 0x7FFF plus 1 stores 0x8000 and keeps -32768; channels 6 and
// 7 wrap at 32 bits. The state is placed after a start.
TEST_F(Stream_, ChannelsWrapAtTheirWidths) {
  const Frame from = {0x7FFF, -0x8000, 5, 0, 0, 0, 0x7FFFFFF0, static_cast<i32>(0x80000005u)};
  const Frame to = {static_cast<i16>(0x8000), 0x7FFF, 5, 0, 0, 0, static_cast<i32>(0x80000010u), 0x7FFFFFF5};
  const Encoded e = encode(0, {to}, from);
  Stream s{.bytes = e.bytes};
  harness::checked_run(kStream, call(s, marked(), 3, st::kFrame, 0));
  for (u32 ch = 0; ch < 8; ++ch) wr32(st::kValues + 4 * ch, static_cast<u32>(from[ch]));
  const Saved before = save();
  harness::reset_run();
  harness::checked_run(kStream, call(s, before, 0, st::kFrame, 0));
  EXPECT_EQ(frame_at(st::kFrame), to);
  EXPECT_EQ(rd16(st::kFrame + st::kFrameOffset[0]), 0x8000u);
  EXPECT_EQ(s32(st::kValues), -32768);
  EXPECT_EQ(s32(st::kValues + 4), 0x7FFF);
  EXPECT_EQ(rd32(st::kValues + 4 * 6), 0x80000010u);
  EXPECT_EQ(rd32(st::kValues + 4 * 7), 0x7FFFFFF5u);
}

// Under the flag every decoded frame has 0x80 in +0x10 (channel 7's word),
// while channel 7's accumulator still follows the stream.
TEST_F(Stream_, TheFlagMarksEveryFrame) {
  const std::vector<Frame> frames = {Frame{1, 2, 3, 4, 5, 6, 7, 8}, Frame{-1, -2, -3, -4, -5, -6, 700, 800}};
  const Encoded e = encode(9, frames);
  Stream s{.bytes = e.bytes};
  const harness::Outcome o = harness::checked_run(kStream, call(s, marked(), 3, st::kFrame, 1));
  EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0xFFFFFFFF));
  // The first byte stays in the buffer: the flagged caller skips it itself.
  wr32(st::kRead, read_pos() + 1);
  wr32(st::kFill, static_cast<u32>(fill() - 1));
  for (const Frame& f : frames) {
    const Saved before = save();
    harness::reset_run();
    harness::checked_run(kStream, call(s, before, 0, st::kFrame, 1));
    Frame want = f;
    want[7] = 0x80;
    EXPECT_EQ(frame_at(st::kFrame), want);
    EXPECT_EQ(s32(st::kValues + 4 * 7), f[7]);
  }
}

// The decoder's own blocks from the placed layout, the copy aside: a frame
// of code 0 on every channel without a fetch (the frame 10, the fill test
// 6, the header 13, each channel 5 + 7 to its handler, the handlers 7, 5
// and 4, each step 6, the flag test 2, the fill 4, the epilogue 8); each
// code 1 adds 3, code 2 10, code 3 15; a fetch adds 12, the flag 1.
TEST_F(Stream_, OwnCyclesOfAFrame) {
  struct Case {
    Frame f;
    u32 flag;
    bool fetch;
    u64 own;
    u32 fill = 0x20;  // placed when fetching
  };
  constexpr u64 kZeros = 10 + 6 + 13 + 8 * (5 + 7) + 6 * 7 + 5 + 4 + 8 * 6 + 2 + 4 + 8;
  static_assert(kZeros == 238);
  // From a start at offset 0x1001 the fill is 0x3E: no fetch for the first
  // frame; a fill of 0x20 is placed for the fetching cases.
  const Case cases[] = {
      {Frame{}, 0, false, kZeros + 8 * 3},  // code 1 on every channel (last deltas 0)
      {Frame{0, 0, 0, 0, 0, 0, 0, 0}, 1, true, kZeros + 8 * 3 + 12 + 1},
      {Frame{5, -5, 0, 0, 0, 0, 0, 0}, 0, false, kZeros + 2 * 10 + 6 * 3},
      {Frame{0x1234, 0, 0, 0, 0, 0, 0, -0x300}, 0, true, kZeros + 2 * 15 + 6 * 3 + 12},
      // a negative fill is below 0x21 signed (an unsigned test would not fetch)
      {Frame{}, 0, true, kZeros + 8 * 3 + 12, 0xFFFFFFFFu},
  };
  for (const Case& k : cases) {
    harness::reset_run();
    const Encoded e = encode(0, {k.f});
    Stream s{.bytes = e.bytes};
    harness::checked_run(kStream, call(s, marked(), 3, st::kFrame, 0));
    if (k.fetch) wr32(st::kFill, k.fill);
    const Saved before = save();
    harness::reset_run();
    const harness::OwnCycles oc = harness::own_cycles(kStream, kStream, kStreamEnd, call(s, before, 0, st::kFrame, k.flag));
    EXPECT_EQ(oc.own, k.own);
    Frame want = k.f;
    if (k.flag) want[7] = 0x80;
    EXPECT_EQ(frame_at(st::kFrame), want);
  }
}

// 0x392B38 starts the stream, drops its first byte and decodes the first
// frame into 0x8B92D0; the tail call returns straight to the caller.
TEST_F(Stream_, StartingAStreamDecodesItsFirstFrame) {
  const Frame f = {300, -2, 3, 0x7FFF, 5, -6, 30000, -7};
  const Encoded e = encode(0x17, {f, Frame{}});
  Stream s{.n = 0x21, .offset = 0x3002, .bytes = e.bytes};
  harness::Setup set = call(s, marked(), 0x21, 0, 0);
  const auto init = set.init;
  set.init = [init](EeContext& c) {
    init(c);
    c.gpr[a1].lo = 0x1234;  // not passed on
    c.gpr[a2].lo = 1;
  };
  const harness::Outcome o = harness::checked_run(kStart, set);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(frame_at(st::kFrame), f);
  EXPECT_EQ(read_pos(), st::kBuffer + 2 + 1 + e.lengths[0]);
  EXPECT_EQ(call_targets(o), std::vector<u32>{kBaseCall});
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(harness::own_cycles(kStart, kStart, kStartEnd, set).own, 5u + 7u);
}

// ---- one frame into slot 2 ------------------------------------------------------------------------

// The frame's two points, mirrored in z under CB+0xA0, the first summed with
// the second (or scaled by f / g under CB+0xB0, each as a halfword), turned
// by the scripted heading about the base: a host model of the same 32-bit
// arithmetic gives the two points 0x38E308 receives on the stack.
struct Play {
  std::array<i16, 3> p{120, -45, 300}, q{-7, 1000, 25};
  i32 g = 3, f = 0x1C0, heading = 0x123, mirror = 0, scale = 0;
  std::array<i32, 3> base{50000, -1200, -80000};
};

i32 toward_zero_4096(i32 x) { return (x < 0 ? x + 4095 : x) >> 12; }
i32 console_div(i32 n, i32 d) { return d == 0 ? (n < 0 ? 1 : -1) : d == -1 ? static_cast<i32>(0u - static_cast<u32>(n)) : n / d; }

std::array<std::array<i32, 3>, 2> play_model(const Play& k) {
  i32 p[3] = {k.p[0], k.p[1], k.p[2]}, q[3] = {k.q[0], k.q[1], k.q[2]};
  if (k.mirror) {
    p[2] = static_cast<i16>(-p[2]);
    q[2] = static_cast<i16>(-q[2]);
  }
  for (u32 j = 0; j < 3; ++j)
    p[j] = static_cast<i16>(k.scale ? console_div(static_cast<i32>(static_cast<u32>(p[j]) * static_cast<u32>(k.f)), k.g) + q[j]
                                    : p[j] + q[j]);
  const u32 a = static_cast<u32>(k.heading) & 0xFFF;
  const i32 sn = table_entry(a), cs = table_entry(a + 0x400);
  std::array<std::array<i32, 3>, 2> out{};
  const i32* pts[2] = {p, q};
  for (u32 i = 0; i < 2; ++i) {
    const i32* v = pts[i];
    out[i] = {k.base[0] + toward_zero_4096(v[0] * cs - v[2] * sn), k.base[1] + v[1],
              k.base[2] + toward_zero_4096(v[2] * cs + v[0] * sn)};
  }
  return out;
}

harness::Setup play_setup(const Play& k) {
  return {.init = from_marked(kSp, kGp,
                              [k](EeContext& c) {
                                place_sine_table();
                                for (u32 j = 0; j < 3; ++j) {
                                  std::memcpy(ram(st::kFrame + 2 * j), &k.p[j], 2);
                                  std::memcpy(ram(st::kFrame + 8 + 2 * j), &k.q[j], 2);
                                  wr32(kCb + cb::base_position.at(j), static_cast<u32>(k.base[j]));
                                }
                                wr32(st::kFrame + 0x10, 0x6677);
                                wr32(st::kFrame + 0x14, static_cast<u32>(k.g));
                                wr32(kCb + cb::slot1_angles.at(1), static_cast<u32>(k.heading));
                                wr32(kCb + cb::mirror.off, static_cast<u32>(k.mirror));
                                wr32(kCb + cb::scale_mode.off, static_cast<u32>(k.scale));
                                wr32(kCb + cb::focal.off, static_cast<u32>(k.f));
                                wr32(kCb + cb::stream_frame.off, 41);
                                // The next frame: all code 0 from accumulators 1..8.
                                std::memset(ram(st::kBuffer), 0, 2);
                                wr32(st::kRead, st::kBuffer);
                                wr32(st::kFill, 0x40);
                                for (u32 ch = 0; ch < 8; ++ch) wr32(st::kValues + 4 * ch, ch + 1);
                                place_channel_handlers();
                                c.gpr[a0].lo = kX;
                                c.gpr[a1].lo = kY;
                              }),
          .writes = stream_writes() + Spans{{kCb + cb::stream_frame.off, 4}}};
}

TEST_F(Stream_, AFrameTurnsIntoSlotTwo) {
  struct Case {
    const char* what;
    Play k;
  };
  const Case cases[] = {
      {"summed", {}},
      {"mirrored", {.mirror = 1}},
      {"scaled", {.scale = 1}},
      {"scaled, a negative x", {.p = {-120, -45, 300}, .scale = 1}},
      {"scaled and mirrored, a negative g", {.g = -5, .mirror = 1, .scale = 1}},
      {"sums past a halfword", {.p = {30000, 30000, -30000}, .q = {30000, 5000, -30000}}},
      {"the heading's low 12 bits", {.heading = 0x7FFFF}},
      {"a heading of a quarter", {.heading = 0x400}},
  };
  for (const Case& e : cases) {
    SCOPED_TRACE(e.what);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(0x392B68, play_setup(e.k));
    constexpr u32 kFrameSp = kSp - 0xA0;
    ASSERT_EQ(call_targets(o), (std::vector<u32>{0x38E308, 0x38E460}));
    EXPECT_EQ(o.calls[0].a[0], kFrameSp + 0x20);
    EXPECT_EQ(o.calls[0].a[1], kFrameSp + 0x40);
    EXPECT_EQ(o.calls[0].a[2], kFrameSp + 0x50);
    EXPECT_EQ(o.calls[0].a[3], 0u);
    EXPECT_EQ(o.calls[0].t[0], sx(static_cast<u32>(e.k.g)));
    EXPECT_EQ(o.calls[1].a[0], kFrameSp + 0x20);
    EXPECT_EQ(o.calls[1].a[1], 2u);
    const auto want = play_model(e.k);
    for (u32 i = 0; i < 2; ++i)
      for (u32 j = 0; j < 3; ++j) EXPECT_EQ(s32(kFrameSp + 0x40 + 0x10 * i + 4 * j), want[i][j]) << i << " " << j;
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x6677u) << "the frame word +0x10 before the next frame";
    EXPECT_EQ(s32(kCb + cb::stream_frame.off), 42);
    EXPECT_EQ(frame_at(st::kFrame), (Frame{1, 2, 3, 4, 5, 6, 7, 8})) << "the next frame decoded";
  }
}

// A zero g in scale mode reports the break at each of the three divisions
// and goes on with the console's quotient (-1 for a non-negative dividend,
// 1 for a negative one).
TEST_F(Stream_, AZeroScaleDivisorBreaksAndGoesOn) {
  Play k{.p = {5, -6, 0}, .g = 0, .scale = 1};
  testsupport::StderrCapture err;
  const harness::Outcome o = harness::checked_run(0x392B68, play_setup(k));
  EXPECT_TRUE(o.finished);
  const auto want = play_model(k);
  constexpr u32 kFrameSp = kSp - 0xA0;
  for (u32 j = 0; j < 3; ++j) EXPECT_EQ(s32(kFrameSp + 0x40 + 4 * j), want[0][j]);
  std::vector<std::string> lines = err.lines();
  std::vector<std::string> want_lines;
  for (int mode = 0; mode < 4; ++mode)  // three modes and the plain run checked_run gives back
    for (u32 at : {0x392C38u, 0x392C54u, 0x392C70u}) {
      char w[64];
      std::snprintf(w, sizeof w, "[ee] break at 0x%08X (ra 0x00001000)", at);
      want_lines.push_back(w);
    }
  lines.resize(std::min(lines.size(), want_lines.size()));
  EXPECT_EQ(std::vector<std::string>(want_lines.begin(), want_lines.begin() + lines.size()), lines);
  EXPECT_FALSE(lines.empty());
}

// The frame play's own blocks (the decoder charged apart): the frame, the
// copies and the mirror test 20, the sine pair and the scale test 16, the
// sums 7, the points and the arguments 76, the calls 3 and 9, the epilogue
// 7; the mirror adds the negations' 5, the scale 22 for the sums' 7.
TEST_F(Stream_, OwnCyclesOfAFramePlay) {
  constexpr u64 kSummed = 20 + 16 + 7 + 76 + 3 + 9 + 7;
  static_assert(kSummed == 138);
  EXPECT_EQ(harness::own_cycles(0x392B68, 0x392B68, 0x392E00, play_setup({})).own, kSummed);
  EXPECT_EQ(harness::own_cycles(0x392B68, 0x392B68, 0x392E00, play_setup({.mirror = 1})).own, kSummed + 5);
  EXPECT_EQ(harness::own_cycles(0x392B68, 0x392B68, 0x392E00, play_setup({.scale = 1})).own, kSummed - 7 + 22);
}

// ---- the side test --------------------------------------------------------------------------------

// 0x3927F0 builds (A x, B x), the midpoint of the +0x51C and +0x524 words
// (halved toward zero) and the frame's first x and z on its stack, passes
// their addresses to 0x39BDA8 and answers 1 for a negative result.
TEST_F(Stream_, TheSideTestPassesItsPairsByAddress) {
  for (const i32 answer : {-3, 0, 7}) {
    SCOPED_TRACE(answer);
    harness::reset_run();
    constexpr u32 kFrameSp = kSp - 0x40;
    const harness::Outcome o = harness::checked_run(
        0x3927F0, {.init = from_marked(kSp, kGp, [answer](EeContext& c) {
                     wr32(kX + ac::world_position.at(0), 0x10011);
                     wr32(kY + ac::world_position.at(0), static_cast<u32>(-0x24));
                     wr32(kX + ac::world_position.at(2), static_cast<u32>(-7));
                     wr32(kY + ac::world_position.at(2), 4);
                     const i16 fx = answer == 7 ? 300 : -300, fz = 77;
                     std::memcpy(ram(st::kFrame), &fx, 2);
                     std::memcpy(ram(st::kFrame + 4), &fz, 2);
                     harness::script(0x39BDA8, {.v0 = sx(static_cast<u32>(answer)), .writes = {}});
                     c.gpr[a0].lo = kX;
                     c.gpr[a1].lo = kY;
                   })});
    ASSERT_EQ(call_targets(o), std::vector<u32>{0x39BDA8});
    EXPECT_EQ(o.calls[0].a[0], kFrameSp + 0x10);
    EXPECT_EQ(o.calls[0].a[1], kFrameSp + 0x20);
    EXPECT_EQ(o.calls[0].a[2], kFrameSp);
    EXPECT_EQ(get16(kFrameSp + 0x10), 0x11);
    EXPECT_EQ(get16(kFrameSp + 0x12), -0x24);
    EXPECT_EQ(get16(kFrameSp + 0x20), static_cast<i16>((0x10011 - 0x24) / 2));
    EXPECT_EQ(get16(kFrameSp + 0x22), (-7 + 4) / 2) << "toward zero: -1";
    EXPECT_EQ(get16(kFrameSp), answer == 7 ? 300 : -300);
    EXPECT_EQ(get16(kFrameSp + 2), 77);
    EXPECT_EQ(o.ctx.gpr[v0].lo, answer < 0 ? 1u : 0u);
    EXPECT_EQ(o.ctx.gpr[v1].lo, sx(static_cast<u32>(answer)));
    EXPECT_EQ(o.cycles, 29u + 2 + 5);
  }
}

// ---- the scripted view of slot 1 ------------------------------------------------------------------

constexpr u32 kScripted = 0x3928B8, kHeadings = 0x5088F0;
// The game's table of heading handlers, as the fixture orders it.
constexpr std::array<u32, 6> kHeadingHandler = {0x392948, 0x392958, 0x392968, 0x392990, 0x3929AC, 0x392968};

struct Script {
  u32 stream = 0;  // a0
  u8 first = 0;    // the stream's first byte
  i32 mode = 5;    // CB+0x58
  i16 angle = -0x1234;
  u32 kind_x = 0x50, kind_last = 0x9E;
  i16 mark = 1;
  bool same_object = false;
  i32 side = -5;  // what 0x39BDA8 answers
  // The entry 0x393BF0 reads for the first record's kind: entry 1 of the
  // kind's timeline, the value the selector CB+0x34 chooses.
  view_timelines::Entry entry = {0, 0x1000, 33, 0};
  u32 selector = 0;
};
constexpr u32 kReadList = 0x1F0000;
constexpr u32 kReadWords = kGp - 0x6F58;  // the read's value and record

harness::Setup script_setup(const Script& k) {
  return {.init = from_marked(kSp, kGp,
                              [k](EeContext& c) {
                                Stream st_{.n = 4, .offset = 0x1002,
                                           .bytes = encode(k.first, {Frame{1, 2, 3, 4, 5, 6, 7, 8},
                                                                     Frame{2, 3, 4, 5, 6, 7, 8, 9}})
                                                        .bytes};
                                restore(marked());
                                place_stream(st_);
                                for (u32 i = 0; i < kHeadingHandler.size(); ++i) wr32(kHeadings + 4 * i, kHeadingHandler[i]);
                                place_sine_table();
                                place_kinds(k.kind_x, 0x60);
                                constexpr u32 kLast = kObjects + 0x80;
                                wr32(kLast + game_records::object::class_word.off, k.kind_last << 23);
                                wr32(kCb + cb::last_object.off, k.same_object ? kObjects : kLast);
                                std::memcpy(ram(kX + ac::count_e0.off), &k.mark, 2);
                                std::memcpy(ram(kY + ac::angle.off), &k.angle, 2);
                                for (u32 j = 0; j < 3; ++j) wr32(kY + ac::position.at(j), 0x7000 + j);
                                wr32(kCb + cb::framing_mode.off, static_cast<u32>(k.mode));
                                wr32(kCb + cb::stream_frame.off, 9);
                                wr32(kCb + cb::scale_mode.off, 0);
                                wr32(kCb + cb::mirror.off, 0);
                                harness::script(0x39BDA8, {.v0 = sx(static_cast<u32>(k.side)), .writes = {}});
                                view_timelines::put_record(k.kind_x, kReadList, {{1, 0x800, -1, -1}, k.entry}, 2);
                                wr32(kCb + cb::picked_entry.off, 1);
                                wr32(kCb + cb::direction.off, k.selector);
                                wr32(kCb + cb::picked.off, 0xEEEEEEEE);
                                for (u32 i = 0; i < 30; ++i) wr16(view_timelines::kValues + 2 * i, static_cast<u16>(0x100 + i));
                                wr16(view_timelines::kValues + 2 * 7, static_cast<u16>(-4));
                                wr16(view_timelines::kValues + 2 * 3, 2);
                                // Stream -2 (M = 2): its start word lies before the table.
                                wr32(st::kStarts + 4 * static_cast<u32>(-3), 0x1002);
                                c.gpr[a0].lo = k.stream;
                                c.gpr[a1].lo = kX;
                                c.gpr[a2].lo = kY;
                              }),
          .writes = stream_writes() + Spans{{kCb, kCbBytes}, {kReadWords, 8}}};
}

// A start: the frame counter cleared, the stream started and its first
// frame decoded, the heading from the second record's angle by the
// stream's first byte (above 5: 0), the base from its position; then a
// mode of 0 or more runs the view step on the first record, a negative one
// plays the frame (its +0x10 the result, the counter 1).
TEST_F(Stream_, TheScriptedViewStartsWithTheStreamsHeading) {
  const i32 d = -0x1234 / 16;  // toward zero
  static_assert(-0x1234 / 16 == -291);
  struct Case {
    u8 first;
    u32 heading;
  };
  const Case cases[] = {{0, (0x400 - d) & 0xFFF}, {1, (0x400 - d) & 0xFFF}, {2, (0x800 - d) & 0xFFF},
                        {3, (-d) & 0xFFF},        {4, (-(d + 0x400)) & 0xFFF}, {5, (0x800 - d) & 0xFFF},
                        {6, 0},                   {0xFF, 0}};
  for (const Case& e : cases) {
    for (const i32 mode : {5, -2}) {
      SCOPED_TRACE(testing::Message() << "byte " << int(e.first) << " mode " << mode);
      harness::reset_run();
      const harness::Outcome o = harness::checked_run(kScripted, script_setup({.stream = 4, .first = e.first, .mode = mode}));
      EXPECT_EQ(rd32(kCb + cb::slot1_angles.at(1)), e.heading);
      for (u32 j = 0; j < 3; ++j) EXPECT_EQ(rd32(kCb + cb::base_position.at(j)), 0x7000 + j);
      if (mode >= 0) {
        ASSERT_EQ(call_targets(o), (std::vector<u32>{kBaseCall, 0x38C0F0}));
        EXPECT_EQ(o.calls[1].a[0], kX);
        EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
        EXPECT_EQ(s32(kCb + cb::stream_frame.off), 0);
        EXPECT_EQ(frame_at(st::kFrame), (Frame{1, 2, 3, 4, 5, 6, 7, 8}));
      } else {
        ASSERT_EQ(call_targets(o), (std::vector<u32>{kBaseCall, 0x38E308, 0x38E460}));
        EXPECT_EQ(o.ctx.gpr[v0].lo, 8u) << "the first frame's +0x10";
        EXPECT_EQ(s32(kCb + cb::stream_frame.off), 1);
        EXPECT_EQ(frame_at(st::kFrame), (Frame{2, 3, 4, 5, 6, 7, 8, 9}));
      }
    }
  }
}

// Following: the same object, a mark of 0 or less, or kind 0x11 only run
// the step; a new kind below 0x68 asks the side test (the answer's sign
// gives 0x38D1B8's a0) and returns -1; any other keeps the object, calls
// 0x38D290 after 0x9E unless the new kind is 0x9F, reads the picked entry
// (0x393BF0) into CB+0x54 and its mapped value M into CB+0x58, and starts
// stream -M: a negative M plays its first frame into slot 2, any other
// runs the step. Here M = -4 by 33 >= 30 and by the table at 7 (the second
// value of a kind-1 entry, which mirrors the play), and 2 by the table at
// 3, whose stream -2 takes its start word from before the table.
TEST_F(Stream_, TheScriptedViewFollowsANewObject) {
  struct Case {
    const char* what;
    Script k;
    bool kept;
    std::vector<u32> calls;
    u64 v0;
    i32 picked = 0, mapped = 0;
    u32 mirror = 0;
  };
  const Case cases[] = {
      {"the same object", {.same_object = true}, false, {0x38C0F0}, 0},
      {"mark 0", {.mark = 0}, false, {0x38C0F0}, 0},
      {"kind 0x11", {.kind_x = 0x11}, false, {0x38C0F0}, 0},
      {"kind 0x67, the side negative", {.kind_x = 0x67}, true, {0x39BDA8, 0x38D1B8}, sx(0xFFFFFFFF)},
      {"kind 0x50, the side positive", {.side = 3}, true, {0x39BDA8, 0x38D1B8}, sx(0xFFFFFFFF)},
      {"kind 0x68 after 0x9E: 33, stream 4 played",
       {.kind_x = 0x68},
       true,
       {0x38D290, kBaseCall, 0x38E308, 0x38E460},
       8,
       33,
       -4},
      {"kind 0x9F after 0x9E: the second value 7, stream 4 played mirrored",
       {.kind_x = 0x9F, .entry = {1, 0x1000, 3, 7}, .selector = 1},
       true,
       {kBaseCall, 0x38E308, 0x38E460},
       8,
       7,
       -4,
       1},
      {"kind 0x111 after 0x9E (a class word with bit 31 set): neither 0x11 nor below 0x68, 33, stream 4 played",
       {.kind_x = 0x111},
       true,
       {0x38D290, kBaseCall, 0x38E308, 0x38E460},
       8,
       33,
       -4},
      {"kind 0x70 after 0x50: 3, stream -2 started, the step",
       {.kind_x = 0x70, .kind_last = 0x50, .entry = {2, 0x1000, 3, 7}},
       true,
       {kBaseCall, 0x38C0F0},
       0,
       3,
       2},
  };
  for (const Case& e : cases) {
    SCOPED_TRACE(e.what);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(kScripted, script_setup(e.k));
    EXPECT_EQ(call_targets(o), e.calls);
    EXPECT_EQ(rd32(kCb + cb::last_object.off), e.kept ? kObjects : (e.k.same_object ? kObjects : kObjects + 0x80));
    EXPECT_EQ(o.ctx.gpr[v0].lo, e.v0);
    if (!o.calls.empty() && o.calls.back().target == 0x38D1B8) {
      EXPECT_EQ(o.calls.back().a[0], e.k.side < 0 ? 1u : 0u);
      EXPECT_EQ(o.calls.back().a[1], kX);
      EXPECT_EQ(o.calls.back().a[2], kY);
    }
    if (!o.calls.empty() && o.calls.front().target == 0x38D290) {
      EXPECT_EQ(o.calls.front().a[0], 0u);
      EXPECT_EQ(o.calls.front().a[1], kX);
      EXPECT_EQ(o.calls.front().a[2], kY);
    }
    if (e.picked == 0) continue;
    // The read and the stream.
    EXPECT_EQ(s32(kCb + cb::picked.off), e.picked);
    EXPECT_EQ(s32(kReadWords), e.picked);
    EXPECT_EQ(rd32(kReadWords + 4), e.k.kind_x) << "the record the read took";
    EXPECT_EQ(s32(kCb + cb::framing_mode.off), e.mapped);
    EXPECT_EQ(rd32(kCb + cb::mirror.off), e.mirror);
    if (e.mapped < 0) {
      EXPECT_EQ(s32(kCb + cb::stream_frame.off), 1) << "one frame played";
      EXPECT_EQ(frame_at(st::kFrame), (Frame{2, 3, 4, 5, 6, 7, 8, 9}));
      EXPECT_EQ(o.calls.back().a[1], 2u) << "slot 2";
    } else {
      EXPECT_EQ(s32(kCb + cb::stream_frame.off), 0);
      EXPECT_EQ(frame_at(st::kFrame), (Frame{1, 2, 3, 4, 5, 6, 7, 8}));
      EXPECT_EQ(o.calls.back().a[0], kX);
    }
  }
}

// The scripted view's own blocks (the decoder and the stubs apart), a start
// with a mode of 0 or more: the frame 15, the two calls 5 and 7, the table
// 6 and the JR 3, the handler 0x392948's J and 0x392958's (2 + 2), the
// heading 6, the stores 8, the mode 3, the step's call 2, the epilogue 11;
// the last handler falls into the heading (1 for the two jumps' 4), a byte
// above 5 skips the JR, the handlers and the heading.
TEST_F(Stream_, OwnCyclesOfTheScriptedStart) {
  constexpr u64 kByte0 = 15 + 5 + 7 + 6 + 3 + 2 + 2 + 6 + 8 + 3 + 2 + 11;
  static_assert(kByte0 == 70);
  const auto own = [](u8 first) {
    return harness::own_cycles(kScripted, kScripted, 0x392B38, script_setup({.stream = 4, .first = first})).own;
  };
  EXPECT_EQ(own(0), kByte0);
  EXPECT_EQ(own(4), kByte0 - 4 + 1);
  EXPECT_EQ(own(6), kByte0 - 3 - 4 - 6);
}

// ---- the small routines -----------------------------------------------------------------------------

struct Leaves : Stream_ {};

// 0x390F48: 1 for the four kinds unless CB+0xB4 is 2; 0 for every other kind.
TEST_F(Leaves, KindPredicate) {
  struct Case {
    u32 kind, mode, want;
    u64 cycles;
  };
  const Case cases[] = {{0x71, 0, 1, 11}, {0xA2, 1, 1, 13}, {0xA1, 3, 1, 15}, {0xA3, 0xFFFFFFFF, 1, 17},
                        {0x71, 2, 0, 11}, {0xA3, 2, 0, 17},  {0x70, 0, 0, 14},  {0xA0, 2, 0, 14},
                        {0xA4, 1, 0, 14}, {0x1FF, 0, 0, 14}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "kind 0x" << k.kind << " mode 0x" << k.mode);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(
        0x390F48, {.init = from_marked(kSp, kGp, [k](EeContext& c) {
                     place_kinds(k.kind, 0);
                     wr32(kCb + cb::position_mode.off, k.mode);
                     c.gpr[a0].lo = kX;
                   })});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, sp, gp, ra}));
  }
}

// 0x392888: a new kind below 0x68 gives 1; after 0x9E, 0x9F gives 0 and any
// other 2; else 0.
TEST_F(Leaves, KindTransition) {
  struct Case {
    u32 now, old, want;
    u64 cycles;
  };
  const Case cases[] = {{0x67, 0x9E, 1, 5},  {0xFFFFFFFF, 0, 1, 5}, {0x68, 0x9E, 2, 12}, {0x9F, 0x9E, 0, 12},
                        {0x9F, 0x9D, 0, 8},  {0x68, 0, 0, 8},        {0xA0, 0x9E, 2, 12}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "0x" << k.now << " after 0x" << k.old);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(0x392888, {.init = from_marked(kSp, kGp, [k](EeContext& c) {
                                                                  c.gpr[a0].lo = sx(k.now);
                                                                  c.gpr[a1].lo = k.old;
                                                                })});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// The resets: 0x3927B8 stores -1, 0, -1 and returns v0 = the control
// block's address; 0x3927D8 stores 0 and -1 and returns 0; 0x391048 stores
// -1 to CB+0x54. Each writes exactly its words, in order.
TEST_F(Leaves, ResetsStoreTheirWordsInOrder) {
  struct Case {
    u32 start;
    std::vector<u32> stores;
    u64 v0, v1, cycles;
  };
  const u32 w64d0 = g(game_records::globals::view_word_64d0);
  const u32 w9c = kCb + cb::word_9c.off, frame = kCb + cb::stream_frame.off, picked = kCb + cb::picked.off;
  const Case cases[] = {{0x3927B8, {w64d0, w9c, frame}, kCb, sx(0xFFFFFFFF), 7},
                        {0x3927D8, {w9c, w64d0}, 0, sx(0xFFFFFFFF), 6},
                        {0x391048, {picked}, sx(0xFFFFFFFF), 0, 4}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "0x" << k.start);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(
        k.start, {.init = from_marked(kSp, kGp,
                                      [](EeContext&) {
                                        wr32(g(game_records::globals::view_word_64d0), 7);
                                        wr32(kCb + cb::word_9c.off, 7);
                                        wr32(kCb + cb::stream_frame.off, 7);
                                        wr32(kCb + cb::picked.off, 7);
                                      }),
                  .writes = {{w64d0, 4}, {w9c, 4}, {frame, 4}, {picked, 4}}});
    std::vector<u32> at;
    for (const harness::Span& sp_ : o.stores) at.push_back(sp_.addr);
    EXPECT_EQ(at, k.stores);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    if (k.start != 0x391048) {
      EXPECT_EQ(o.ctx.gpr[v1].lo, k.v1);
    }
    for (u32 a : k.stores) EXPECT_EQ(rd32(a), a == w9c ? 0u : 0xFFFFFFFFu);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// 0x391058: point 0 to point 1 when A's halfword +0x624 is below B's, else
// (equal included) point 1 to point 0; the angle shifted to 0x40000 units.
TEST_F(Leaves, HeadingBetweenTheReferencePositions) {
  struct Case {
    i16 ha, hb;
    bool forward;
  };
  for (const Case k : {Case{1, 2, true}, Case{-5, 3, true}, Case{2, 2, false}, Case{3, -1, false}}) {
    SCOPED_TRACE(testing::Message() << k.ha << " against " << k.hb);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(
        0x391058, {.init = from_marked(kSp, kGp, [k](EeContext& c) {
                     std::memcpy(ram(kX + ac::code_624.off), &k.ha, 2);
                     std::memcpy(ram(kY + ac::code_624.off), &k.hb, 2);
                     const i32 p[6] = {100, 0x11, -300, -7000, 0x22, 90000};
                     for (u32 j = 0; j < 3; ++j) {
                       wr32(rf::kAddress + 4 * j, static_cast<u32>(p[j]));
                       wr32(rf::kAddress + 0x10 + 4 * j, static_cast<u32>(p[3 + j]));
                     }
                     harness::script(kAngle, {.v0 = 0xC01, .writes = {}});
                     c.gpr[a0].lo = kX;
                     c.gpr[a1].lo = kY;
                   })});
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, kAngle);
    const i64 dx = -7000 - 100, dz = 90000 - -300;
    EXPECT_EQ(o.calls[0].a[0], static_cast<u64>(k.forward ? dx : -dx));
    EXPECT_EQ(o.calls[0].a[1], static_cast<u64>(k.forward ? dz : -dz));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0xC01u << 6);
    EXPECT_EQ(o.cycles, 21u);
  }
}

// ---- entries ----------------------------------------------------------------------------------------

// Every written routine of the unit (the other families' too).
const std::vector<std::pair<u32, u32>> kWritten = {{0x390000, 0x390E08}, {0x390E08, 0x391358}, {0x391358, 0x3923F0},
                                                   {kStream, 0x392888},  {0x392888, 0x392B38},
                                                   {kStart, 0x393290},  {0x3932F0, 0x394000}};

std::vector<u32> written_entries() {
  std::vector<u32> e = {0};
  for (u32 i = 1; i <= L::count; ++i)
    for (const auto& [first, end] : kWritten)
      if (L::addr[i] >= first && L::addr[i] < end) e.push_back(i);
  return e;
}

TEST_F(Stream_, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entered past a start, a routine returns to a frame's zero
  std::vector<u32> mine = {0};
  for (u32 e : written_entries())
    if (e && L::addr[e] >= 0x390E08 && L::addr[e] < 0x392E00 &&  // the framings have a sweep of their own
        !(L::addr[e] >= 0x391358 && L::addr[e] < 0x3923F0) &&
        !(L::addr[e] >= 0x390E08 && L::addr[e] < 0x391358 && !(L::addr[e] >= 0x390F48 && L::addr[e] < 0x390FA8) &&
          !(L::addr[e] >= 0x391048 && L::addr[e] < 0x3910D0)))
      mine.push_back(e);
  // 0x390F48; 0x391048, 0x391058 and its two return points; 0x3923F0 with its
  // two loop heads, three return points and eight handlers; the two resets;
  // 0x3927F0 and its return point; 0x392888; 0x392B38 and its return point;
  // 0x3928B8 with its twelve return points and five handlers; 0x392B68 and
  // its three.
  EXPECT_EQ(mine.size() - 1, 1u + 4u + 14u + 2u + 2u + 1u + 18u + 2u + 4u);
  Stream s{.bytes = encode(1, {Frame{1, 2, 3, 4, 5, 6, 7, 8}}).bytes};
  Saved from = marked();
  harness::Setup set = call(s, from, 0, st::kFrame, 0);
  const auto init = set.init;
  set.init = [init](EeContext& c) {
    init(c);
    std::memset(ram(kSp), 0, 0x60);
    place_kinds(0x71, 0x71);
    wr32(st::kRead, st::kBuffer);
    wr32(st::kWrite, st::kBuffer + 0x40);
    wr32(st::kFill, 0x40);
    wr32(g(st::source), kBase + 0x1000);
    c.gpr[s1].lo = st::kFrame;
    // The stream records' upper half; the second record in the scripted view.
    c.gpr[s2].lo = harness::sweep_address() >= kScripted && harness::sweep_address() < kStart ? kY : 0x8C0000;
    c.gpr[s3].lo = 0x430000;
    c.gpr[s4].lo = kObjects;
    c.gpr[s6].lo = 0;
    for (u32 i = 0; i < kHeadingHandler.size(); ++i) wr32(kHeadings + 4 * i, kHeadingHandler[i]);
    // The channel in the decoder, the control block's upper half in the frame play.
    c.gpr[s0].lo = harness::sweep_address() >= 0x392B68 ? 0x430000 : 0;
    c.gpr[t1].lo = st::kCleared;
    c.gpr[t2].lo = st::kDeltas;
    c.gpr[t5].lo = 0x8C0000;
    c.gpr[v1].lo = 0x8C0000;
    c.gpr[a2].lo = st::kBuffer;
    // The actors for the two routines that take them; elsewhere a0 = 0 (a
    // decode) and the frame record.
    const bool actors = harness::sweep_address() == 0x390F48 || harness::sweep_address() == 0x391058;
    c.gpr[a0].lo = actors ? kX : harness::sweep_address() == kStart ? 3 : 0;
    c.gpr[a1].lo = actors ? kY : st::kFrame;
  };
  // Entered at 0x392AA8, the scripted view goes on through 0x393C78 into the
  // stream call whose record is a1 = 0: the sweep's stream state decodes a
  // frame into the words at 0. Entered before it, the read of the picked
  // entry writes its two words.
  set.writes = set.writes + Spans{{0, 0x18}, {kReadWords, 8}, {g(game_records::globals::view_word_64d0), 4}, {kCb, kCbBytes},
                                  {kCb + cb::word_9c.off, 4},
                                  {kCb + cb::stream_frame.off, 4},
                                  {kCb + cb::picked.off, 4}};
  set.max_dispatches = 200;
  set.frame = 0xA0;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, set)));
}

TEST_F(Stream_, EveryOtherEntryStillMisses) {
  const std::vector<u32> mine = written_entries();
  EXPECT_EQ(expect_misses_outside<L>(mine), L::count - (mine.size() - 1));
}

}  // namespace
