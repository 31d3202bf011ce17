// The template packet senders of unit 0x34C000, the last of which ends in unit
// 0x350000, the quadword sender and the vertex senders of unit 0x350000 (both with the harness
// probes). The buffer allocator, the toSPR copy, the channel wait and the
// packet sender of unit 0x340000 are scripted stand-ins: the allocator answers
// a buffer, the wait notes the packet as it stands then. What the toSPR copy brings is not these
// routines' concern.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "tests/generated/common/rpc_stub.h"
#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

RPC_STUB_SCRIPTED_UNIT(00340000)

namespace {

using namespace unit_test;
using L34C = kit::UnitInfo<0x34C000>;
using L350 = kit::UnitInfo<0x350000>;

constexpr u32 kGetBuffer = 0x342FB0, kToSpr = 0x343128, kWait = 0x343278, kSend = 0x343178;
constexpr u32 kToSprControl = 0x1000D400;
constexpr u32 kSp = 0x1F0000, kBuffer = 0x100000;
constexpr u64 kLo = 0x7654321076543210ull, kHi = 0x89ABCDEF01234567ull;  // four distinct words

class Senders : public u12_unit::StandIns {};

// The third quadword of the packet as the wait sees it.
std::vector<u8> g_at_wait;
void note_third_at_wait(u32 buffer) {
  g_at_wait.clear();
  rpc_stub::script(kWait, [buffer](EeContext&, const rpc_stub::Call&, unsigned) {
    const u32 third = (buffer & ~15u) + 32;
    g_at_wait.assign(ram(third), ram(third) + 16);
  });
}
// The caller's a0 with four distinct words; the buffer filled.
void callers_quadword(EeContext& c) {
  std::memset(ram(kBuffer), 0xA5, 0x40);
  c.gpr[a0].lo = kLo;
  c.gpr[a0].hi = kHi;
}
// All 128 bits, stored before the wait.
void expect_callers_quadword() {
  u64 q[2];
  ASSERT_EQ(g_at_wait.size(), 16u);
  std::memcpy(q, g_at_wait.data(), 16);
  EXPECT_EQ(q[0], kLo);
  EXPECT_EQ(q[1], kHi);
}

TEST_F(Senders, EachSendsItsTemplateAndTheCallersQuadword) {
  const struct {
    const char* what;
    u32 routine, tmpl, quadwords;
    u32 buffer;  // what the allocator answers
    u64 own;
  } cases[] = {
      {"two quadwords", 0x34FF10, 0x4543B0, 2, kBuffer, 20},
      {"three quadwords", 0x34FF60, 0x4543D0, 3, kBuffer, 23},
      {"three quadwords, an unaligned buffer", 0x34FF60, 0x4543D0, 3, kBuffer + 8, 23},
      {"three quadwords across the units", 0x34FFC0, 0x4543F0, 3, kBuffer, 23},
      {"the ribbon's quadword", 0x350020, 0x454410, 3, kBuffer, 23},
      {"the ribbon's quadword, an unaligned buffer", 0x350020, 0x454410, 3, kBuffer + 4, 23},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    rpc_stub::script(kGetBuffer, rpc_stub::returns(k.buffer));
    note_third_at_wait(k.buffer);
    const u32 third = (k.buffer & ~15u) + 32;
    const harness::Setup s = u12_unit::logged_run(
        kSp,
        [](EeContext& c) {
          callers_quadword(c);
          c.gpr[s1].hi = 0x5151515151515151ull;
        },
        k.quadwords == 3 ? Spans{{third, 16}} : Spans{});
    const harness::Outcome o = harness::checked_run(k.routine, s);
    const std::vector<rpc_stub::Call> log = rpc_stub::log();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_TRUE(rpc_stub::called(log[0], kGetBuffer, {}));
    EXPECT_TRUE(rpc_stub::called(log[1], kToSpr, {k.buffer, k.tmpl, 2}));
    EXPECT_TRUE(rpc_stub::called(log[2], kWait, {kToSprControl}));
    EXPECT_TRUE(rpc_stub::called(log[3], kSend, {k.buffer, k.quadwords}));
    if (k.quadwords == 3) {
      expect_callers_quadword();
    } else {
      EXPECT_EQ(rd32(kBuffer + 32), 0xA5A5A5A5u);
    }
    // The jump returns from the sender to our caller with the frame gone and
    // the saved registers back, s1's upper half too.
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, a1, a2, gp, sp, ra}));
    EXPECT_EQ(o.ctx.gpr[s1].hi, 0x5151515151515151ull);
    EXPECT_EQ(harness::own_cycles(k.routine, k.routine, k.routine + 0x60, s).own, k.own);
    if (k.routine == 0x34FFC0) {
      EXPECT_EQ(harness::own_cycles(k.routine, k.routine, 0x350000, s).own, 16u);
      EXPECT_EQ(harness::own_cycles(k.routine, 0x350000, 0x350020, s).own, 7u);  // the end in the next unit
    }
  }
}

// Entered at the delay slot of its first call, the quadword sender takes v0 as
// the buffer without asking for one: the POR runs on into the return point.
TEST_F(Senders, TheQuadwordSenderEnteredAtItsFirstDelaySlotMakesNoCall) {
  note_third_at_wait(kBuffer);
  const harness::Setup s = u12_unit::logged_run(
      kSp,
      [](EeContext& c) {
        callers_quadword(c);
        c.gpr[v0].lo = kBuffer;
        wr64(kSp + 32, 0x1000);  // the frame the head made: ra, and s0 and s1 as the caller's
        wr64(kSp, 0x5050);
        wr64(kSp + 16, 0x5151);
        wr64(kSp + 24, 0x5151515151515151ull);
      },
      Spans{{kBuffer + 32, 16}});
  harness::Setup at_slot = s;
  at_slot.frame = 48;
  const harness::Outcome o = harness::checked_run(0x350034, at_slot);
  const std::vector<rpc_stub::Call> log = rpc_stub::log();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_TRUE(rpc_stub::called(log[0], kToSpr, {kBuffer, 0x454410, 2}));
  EXPECT_TRUE(rpc_stub::called(log[1], kWait, {kToSprControl}));
  EXPECT_TRUE(rpc_stub::called(log[2], kSend, {kBuffer, 3}));
  expect_callers_quadword();
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + 48);
  EXPECT_EQ(o.ctx.gpr[s0].lo, 0x5050u);
  EXPECT_EQ(o.ctx.gpr[s1].lo, 0x5151u);
  EXPECT_EQ(o.ctx.gpr[s1].hi, 0x5151515151515151ull);
  // The slot's POR, then the block up to the template's call and its slot: 1 + 6 words.
  EXPECT_EQ(harness::own_cycles(0x350034, 0x350034, 0x350050, at_slot).own, 7u);
}

// ---- the vertex senders ----------------------------------------------------------------------

constexpr u32 kTriangle = 0x350080, kStrip = 0x350238, kStripEnd = 0x3504C0;
constexpr u32 kSources = 0x101000;  // the quadwords the senders copy, 16 bytes apart

// A position's x, y, z and the words of its range test it runs through: 17
// inside, 4 when z decides, 7 and 10 for x below 0 or above 0x10000, 13 and
// 16 for y.
struct Position {
  u32 x, y, z;
  u32 words;
};
constexpr Position kInside{0x8000, 0x4000, 0x1000, 17}, kEdge{0x10000, 0x10000, 0xFFF00, 17},
    kZero{0, 0, 0, 17}, kXAbove{0x10001, 0, 0, 10}, kXBelow{0xFFFFFFFF, 0, 0, 7}, kYAbove{0, 0x10001, 0, 16},
    kYBelow{0, 0xFFFFFFFF, 0, 13}, kZAbove{0, 0, 0xFFF01, 4}, kZNegative{0x8000, 0x8000, 0xFFFFFFFF, 4};

// Source quadword q: four distinct words, a position's x, y, z in the first three.
u32 source(u32 q) { return kSources + 16 * q; }
void place_source(u32 q, const Position* p) {
  for (u32 w = 0; w < 4; ++w) wr32(source(q) + 4 * w, 0x5A000000u + 0x100 * q + w);
  if (p) {
    wr32(source(q), p->x);
    wr32(source(q) + 4, p->y);
    wr32(source(q) + 8, p->z);
  }
}

// One vertex sender's run: the packet as the wait saw it, the log, the outcome.
struct Sent {
  std::vector<u8> packet;
  std::vector<rpc_stub::Call> log;
  harness::Outcome o;
  u64 own;
};

// The sender's argument registers, each naming a source quadword; the strip's
// four stack arguments are the low words of doublewords whose high words are
// not addresses.
Sent send(u32 routine, u32 quadwords, std::vector<std::pair<u32, u32>> regs, std::vector<u32> stacked,
          std::vector<const Position*> positions) {
  Sent out;
  rpc_stub::script(kGetBuffer, rpc_stub::returns(kBuffer));
  rpc_stub::script(kWait, [&out, quadwords](EeContext&, const rpc_stub::Call&, unsigned) {
    out.packet.assign(ram(kBuffer), ram(kBuffer) + 16 * quadwords);
  });
  const harness::Setup s = u12_unit::logged_run(
      kSp,
      [regs, stacked, positions](EeContext& c) {
        std::memset(ram(kBuffer), 0xA5, 0x100);
        for (u32 q = 0; q < 16; ++q) place_source(q, nullptr);
        for (u32 i = 0; i < positions.size(); ++i) place_source(i, positions[i]);
        for (const auto& [r, q] : regs) c.gpr[r].lo = source(q);
        for (u32 i = 0; i < stacked.size(); ++i) wr64(kSp + 8 * i, 0xDEAD000000000000ull | source(stacked[i]));
        c.gpr[s1].hi = 0x5151515151515151ull;
      },
      {{kBuffer + 0x20, 16 * quadwords - 0x20}});
  out.o = harness::checked_run(routine, s);
  out.log = rpc_stub::log();
  out.own = harness::own_cycles(routine, routine, routine == kTriangle ? kStrip : kStripEnd, s).own;
  return out;
}

// The packet's data quadwords are their sources, but for the kick marks;
// the header is left to the toSPR copy.
void expect_packet(const Sent& k, const std::vector<u32>& order, const std::vector<u32>& marked) {
  ASSERT_EQ(k.packet.size(), 16 * (order.size() + 2));
  for (u32 i = 0; i < 0x20; ++i) EXPECT_EQ(k.packet[i], 0xA5) << "header byte " << i;
  for (u32 i = 0; i < order.size(); ++i) {
    const u32 off = 0x20 + 16 * i;
    for (u32 w = 0; w < 4; ++w) {
      u32 got;
      std::memcpy(&got, k.packet.data() + off + 4 * w, 4);
      const bool mark = w == 3 && std::find(marked.begin(), marked.end(), off + 12) != marked.end();
      EXPECT_EQ(got, mark ? 0x8000u : rd32(source(order[i]) + 4 * w)) << "+0x" << std::hex << off + 4 * w;
    }
  }
}

void expect_calls(const Sent& k, u32 tmpl, u32 quadwords) {
  ASSERT_EQ(k.log.size(), 4u);
  EXPECT_TRUE(rpc_stub::called(k.log[0], kGetBuffer, {}));
  EXPECT_TRUE(rpc_stub::called(k.log[1], kToSpr, {kBuffer, tmpl, 2}));
  EXPECT_TRUE(rpc_stub::called(k.log[2], kWait, {kToSprControl}));
  EXPECT_TRUE(rpc_stub::called(k.log[3], kSend, {kBuffer, quadwords}));
  EXPECT_EQ(k.o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(k.o.ctx.gpr[s1].hi, 0x5151515151515151ull);
}

u32 words_of(const std::vector<const Position*>& ps) {
  u32 n = 0;
  for (const Position* p : ps) n += p->words;
  return n;
}

// Positions 0-2 in a0-a2; the quadwords before them (3-5) in a3, t0, t1.
TEST_F(Senders, TriangleMarksItsLastPositionWhenAnyIsOutside) {
  const struct {
    const char* what;
    std::vector<const Position*> at;
    bool marked;
  } cases[] = {
      {"all on the edges", {&kEdge, &kEdge, &kEdge}, false},
      {"inside and zero", {&kInside, &kZero, &kEdge}, false},
      {"x above on the first", {&kXAbove, &kEdge, &kEdge}, true},
      {"x above on the third", {&kEdge, &kInside, &kXAbove}, true},
      {"x below", {&kInside, &kXBelow, &kInside}, true},
      {"y above", {&kYAbove, &kInside, &kInside}, true},
      {"y below", {&kInside, &kInside, &kYBelow}, true},
      {"z above", {&kInside, &kZAbove, &kInside}, true},
      {"z negative", {&kZNegative, &kInside, &kInside}, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const Sent sent = send(kTriangle, 8, {{a0, 0}, {a1, 1}, {a2, 2}, {a3, 3}, {t0, 4}, {t1, 5}}, {}, k.at);
    expect_calls(sent, 0x454430, 8);
    expect_packet(sent, {3, 0, 4, 1, 5, 2}, k.marked ? std::vector<u32>{0x7C} : std::vector<u32>{});
    EXPECT_TRUE(harness::registers_kept(sent.o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t4, t5, t6, t7, t9, gp, sp, ra}));
    EXPECT_EQ(sent.own, 108u + words_of(k.at) - 51u + (k.marked ? 1u : 0u));
  }
}

// Positions 0-3 in a0-a3, the quadwords before them (4-7) in t0-t3, the first
// ones (8-11) on the stack. The first three decide +0xAC, all four +0xDC.
TEST_F(Senders, StripMarksItsThirdAndFourthPositions) {
  const struct {
    const char* what;
    std::vector<const Position*> at;
    std::vector<u32> marked;
  } cases[] = {
      {"all inside", {&kEdge, &kInside, &kZero, &kEdge}, {}},
      {"the fourth outside", {&kInside, &kInside, &kInside, &kXAbove}, {0xDC}},
      {"the fourth below in z", {&kInside, &kInside, &kInside, &kZNegative}, {0xDC}},
      {"the first outside", {&kYBelow, &kInside, &kInside, &kInside}, {0xAC, 0xDC}},
      {"the third outside", {&kInside, &kEdge, &kZAbove, &kInside}, {0xAC, 0xDC}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const Sent sent = send(kStrip, 14,
                           {{a0, 0}, {a1, 1}, {a2, 2}, {a3, 3}, {t0, 4}, {t1, 5}, {t2, 6}, {t3, 7}}, {8, 9, 10, 11},
                           k.at);
    expect_calls(sent, 0x454450, 14);
    expect_packet(sent, {8, 4, 0, 9, 5, 1, 10, 6, 2, 11, 7, 3}, k.marked);
    EXPECT_TRUE(harness::registers_kept(
        sent.o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, gp, sp, ra}));
    EXPECT_EQ(sent.own, 159u + words_of(k.at) - 68u + static_cast<u32>(k.marked.size()));
  }
}

// Each position's range test left by each of its ways out, in both senders:
// the others inside, the quadwords and the charges as above.
TEST_F(Senders, EveryPositionLeavesByEachOfItsTests) {
  const Position* const outside[] = {&kXBelow, &kXAbove, &kYBelow, &kYAbove, &kZAbove, &kZNegative};
  for (u32 p = 0; p < 4; ++p) {
    for (const Position* out : outside) {
      SCOPED_TRACE(testing::Message() << "position " << p << ", " << out->words << " words, z " << out->z);
      if (p < 3) {
        std::vector<const Position*> at(3, &kInside);
        at[p] = out;
        const Sent sent = send(kTriangle, 8, {{a0, 0}, {a1, 1}, {a2, 2}, {a3, 3}, {t0, 4}, {t1, 5}}, {}, at);
        expect_packet(sent, {3, 0, 4, 1, 5, 2}, {0x7C});
        EXPECT_EQ(sent.own, 108u + words_of(at) - 51u + 1u);
      }
      std::vector<const Position*> at(4, &kInside);
      at[p] = out;
      const std::vector<u32> marked = p < 3 ? std::vector<u32>{0xAC, 0xDC} : std::vector<u32>{0xDC};
      const Sent sent = send(kStrip, 14, {{a0, 0}, {a1, 1}, {a2, 2}, {a3, 3}, {t0, 4}, {t1, 5}, {t2, 6}, {t3, 7}},
                             {8, 9, 10, 11}, at);
      expect_packet(sent, {8, 4, 0, 9, 5, 1, 10, 6, 2, 11, 7, 3}, marked);
      EXPECT_EQ(sent.own, 159u + words_of(at) - 68u + static_cast<u32>(marked.size()));
    }
  }
}

TEST_F(Senders, TheEntrySweepsEndFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  rpc_stub::script(kGetBuffer, rpc_stub::returns(kBuffer));
  const harness::Setup s{
      .init = from_marked(kSp, u12_unit::kGp,
                          [](EeContext& c) {
                            rpc_stub::clear_log();
                            for (u32 off = 0; off < 0x30; off += 16) wr64(kSp + off, 0x1000);
                            for (u32 off = 0x30; off < 0xB0; off += 16) wr64(kSp + off, 0x1000);
                            wr64(kSp, kBuffer);  // the saved s0
                            u12_unit::set_registers(c, {{s0, kBuffer}, {v0, kBuffer}});
                            for (u32 r : {a0, a1, a2, a3, t0, t1, t2, t3, s1, s2, s3, s4, s5, s6, s7, fp})
                              c.gpr[r].lo = kSources;
                          }),
      .max_dispatches = 2000,
      .writes = {{kBuffer, 0x100}},
      .frame = 0xB0};
  const std::vector<u32> mine = harness::entries_in<L34C>({{0x34FF10, 0x350000}});
  EXPECT_EQ(mine.size() - 1, 11u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L34C>(mine, s)));
  const std::vector<u32> tail = harness::entries_in<L350>({{0x350000, 0x350080}, {kTriangle, kStripEnd}});
  EXPECT_EQ(tail.size() - 1, 15u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L350>(tail, s)));
}

TEST_F(Senders, TheUnitsOtherEntriesStillMiss) {
  const std::vector<u32> written = u12_unit::entries_34c000();
  EXPECT_EQ(expect_misses_outside<L34C>(written), L34C::count - (written.size() - 1));
}

}  // namespace
