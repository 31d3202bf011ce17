// The ribbon's update and drawing in unit 0x350000 (with the harness probes),
// over the template senders of unit 0x34C000 and the vector routines of unit
// 0x348000. The buffer allocator, the toSPR copy, the channel wait and the
// packet sender of unit 0x340000 are scripted stand-ins: each packet is noted
// as the wait sees it. The pause, mode and game-value tests, the work area
// 0x35D480, the texture base 0x3988E0 and the arc tangent 0x407B28 are
// recording stubs answering scripted values. Runs that reach a flare's
// rotation are read where it hands over to the sine helper 0x34AAF0 and go on
// to the end; the phases after the rotations also run from their return
// points, a quarter turn standing for the rotation.
// Game data (the kind table, the quadwords at 0x521E20 and 0x521E30, the
// matrices, colour records, shape and triangle tables, the flare factors and
// the sine series) are fixtures: small binary fractions where the host's
// arithmetic is compared, so it is the console's.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "generated/units/common/game_records.h"
#include "generated/units/common/ribbon_records.h"
#include "runtime/memory.h"
#include "tests/generated/common/first_at.h"
#include "tests/generated/common/rotation_model.h"
#include "tests/generated/common/rpc_stub.h"
#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

RPC_STUB_SCRIPTED_UNIT(00340000)

namespace {

using namespace unit_test;
using namespace ribbon_records;
using namespace ribbon_records::draw;
using u12_unit::bf;
using u12_unit::fb;
namespace actor = game_records::actor;
using L350 = kit::UnitInfo<0x350000>;
using Vec = std::array<float, 4>;

constexpr u32 kDraw = 0x350C40, kDrawEnd = 0x3517F0;
constexpr u32 kGetBuffer = 0x342FB0, kToSpr = 0x343128, kWait = 0x343278, kSend = 0x343178;
constexpr u32 kPaused = 0x3A9698, kWorkAt = 0x35D480, kModeIs8 = 0x3ABCC0, kByte = 0x3AA460, kWord = 0x3AA478;
constexpr u32 kTexBase = 0x3988E0, kAtan = 0x407B28;
constexpr u32 kClosing = 0x4543B0, kThird = 0x4543D0, kClampTmpl = 0x4543F0, kStripTmpl = 0x454450,
              kTriangleTmpl = 0x454430, kTextureTmpl = 0x454410;
constexpr i32 kHold1 = -0x7210, kHold2 = -0x720C;
constexpr i32 kPost1 = -0x7AA0, kStretch1 = -0x7A9C, kStretch2 = -0x7A98, kPost2 = -0x7A94, kPost3 = -0x7A90,
              kStretch3 = -0x7A8C;
constexpr u32 kGp = u12_unit::kGp;
constexpr u32 kSp = 0x1F0000;       // a call from the top
constexpr u32 kInner = 0x1EF000;    // the frame's sp for runs from inside
constexpr u32 kFrameBytes = 0x3E0;
constexpr u32 kFigure = actor::fixed(0), kBuffer = 0x100000;
constexpr u64 kTexture = 0x12340;   // what 0x3988E0 answers
constexpr u32 kCase[6] = {0x350D48, 0x350D50, 0x350D30, 0x350D3C, 0x350D5C, 0x350D68};  // by ribbon kind

u8* pad(u32 a) { return ps2::ee_scratchpad + (a & 0x3FFF); }
u32 pad32(u32 a) { u32 v; std::memcpy(&v, pad(a), 4); return v; }
void pad_wr32(u32 a, u32 v) { std::memcpy(pad(a), &v, 4); }
u32 on(u32 slot) { return kGp + kOn + slot; }

// ---- the packets as the wait saw them -----------------------------------------------------

struct Packet {
  u32 tmpl = 0, count = 0;
  std::vector<u32> words;  // the data quadwords' words, from +0x20
  u32 w(u32 q, u32 i) const { return words.at(4 * q + i); }
};
std::vector<Packet> g_packets;

void script_packets() {
  rpc_stub::script(kGetBuffer, rpc_stub::returns(kBuffer));
  rpc_stub::script(kToSpr, [](EeContext&, const rpc_stub::Call& call, unsigned) {
    g_packets.push_back({static_cast<u32>(call.arg[1]), 0, {}});
  });
  rpc_stub::script(kWait, [](EeContext&, const rpc_stub::Call&, unsigned) {
    std::vector<u32>& w = g_packets.back().words;
    w.resize(48);
    std::memcpy(w.data(), ram(kBuffer + 0x20), 48 * 4);
  });
  rpc_stub::script(kSend, [](EeContext&, const rpc_stub::Call& call, unsigned) {
    g_packets.back().count = static_cast<u32>(call.arg[1]);
  });
}

// The stub calls outside unit 0x340000 (whose packets g_packets holds), of
// the first `first` calls.
std::vector<u32> game_calls(const harness::Outcome& o, std::size_t first = SIZE_MAX) {
  std::vector<u32> t;
  const std::vector<u32> all = u12_unit::targets(o.calls);
  for (std::size_t i = 0; i < all.size() && i < first; ++i)
    if (all[i] < 0x340000 || all[i] >= 0x344000) t.push_back(all[i]);
  return t;
}

std::vector<u32> templates(const std::vector<Packet>& packets = g_packets) {
  std::vector<u32> t;
  for (const Packet& p : packets) t.push_back(p.tmpl);
  return t;
}

// The sine helper under a flare's rotation about z (its return point
// 0x34ABA0): where the runs below are read, the packets sent by then kept.
constexpr u32 kSine = 0x34AAF0, kSineReturn = 0x34ABA0;
std::vector<Packet> g_sent_before;

// ---- the world the routine reads --------------------------------------------------------------

Vec hist_point(u32 slot, u32 i, u32 p) {  // sixteenths, so the projection is exact
  return {100.0f + 2.0f * i + 0.0625f * p + 8.0f * slot, 300.0f - i + 4.0f * p, 10.0f + p, 1.0f};
}
Vec block_point(u32 slot, u32 p, u32 k) {
  return {50.0f + 8.0f * k + 4.0f * p, 60.0f + 2.0f * k - p, 20.0f + 16.0f * slot, 1.0f};
}
constexpr Vec kW[5] = {{0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.25f, 0.75f, 0.0f}, {0.0f, 0.0f, 0.5f, 0.5f},
                       {0.0f, 0.0f, 0.25f, 0.75f}, {0.0f, 0.0f, 0.0f, 1.0f}};
// The figure's matrix: a translation.
constexpr Vec kRows[4] = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f},
                          {4.0f, -8.0f, 2.0f, 1.0f}};
constexpr Vec kIdentity[4] = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f},
                              {0.0f, 0.0f, 0.0f, 1.0f}};
Vec tmpl_point(u32 tmpl, u32 p) {
  const float b = static_cast<float>(p + 1) + (tmpl == kPointsAlt ? 8.0f : 0.0f);
  return {b, 2.0f * b, 0.5f * b, 1.0f};
}
u32 colour_word(u32 kind, u32 q, u32 i) { return 0xC0000000u | kind << 16 | q << 8 | i; }
u32 flare_colour(u32 base, u32 kind, u32 i, u32 w) { return base + (kind << 12) + (i << 4) + w; }

void put_matrix(u32 at, const Vec (&rows)[4]) {
  for (u32 r = 0; r < 4; ++r) u12_unit::put_vec(at + 16 * r, rows[r]);
}

struct World {
  i16 figure_kind = 4, state = 0, model_kind = 17;
  u32 slot = 0;
  u8 on = 1;
  u32 hold1 = 0, hold2 = 0, paused = 0;
  bool mode8 = false;
  i64 byte = 0, word = 0;
};

// Every fixture, the scripts and the figure.
void place_world(EeContext& c, const World& w, u32 sp_value) {
  from_marked(sp_value, u12_unit::kGp)(c);
  c.vu0.vf[0][3] = fb(1.0f);  // VF0 is (0, 0, 0, 1)
  c.fcr31 = 0;
  rpc_stub::clear_log();
  g_packets.clear();
  std::memset(ram(kFigure), 0, 0x3D80);
  wr16(kFigure + actor::value_2a.off, static_cast<u16>(w.figure_kind));
  wr16(kFigure + actor::selector.off, static_cast<u16>(w.state));
  wr16(kFigure + actor::ribbon_slot.off, static_cast<u16>(w.slot));
  wr16(kFigure + actor::model_kind.off, static_cast<u16>(w.model_kind));
  put_matrix(kFigure + actor::point_matrix.off, kRows);
  put_matrix(kFigure + actor::point_matrix.off + 0x40, kIdentity);
  for (u32 tmpl : {kPointsDefault, kPointsAlt})
    for (u32 p = 0; p < 3; ++p) u12_unit::put_vec(tmpl + 16 * p, tmpl_point(tmpl, p));
  for (u32 j = 0; j < 5; ++j) u12_unit::put_vec(kWeights + 16 * j, kW[j]);
  for (u32 s = 0; s < kSlots; ++s) {
    for (u32 p = 0; p < 3; ++p)
      for (u32 k = 0; k < 4; ++k) u12_unit::put_vec(control::block(s, p) + 16 * k, block_point(s, p, k));
    for (u32 i = 0; i < history::kEntries; ++i)
      for (u32 p = 0; p < 3; ++p) u12_unit::put_vec(history::point(s, i, p), hist_point(s, i, p));
    ram(on(s))[0] = s == w.slot ? w.on : 0x77;
  }
  for (u32 k = 0; k < kKindTableEntries; ++k) wr32(kKindTable + 4 * k, kCase[k % 6]);
  // Read only by a wrong bounds test: the words on either side say kind 5.
  wr32(kKindTable - 4, kCase[5]);
  wr32(kKindTable + 4 * kKindTableEntries, kCase[5]);
  for (u32 i = 0; i < 4; ++i) {
    wr32(kSetupQuad + 4 * i, 0x5E700000u + i);
    wr32(kFlareQuad + 4 * i, 0xF1A00000u + i);
  }
  put_matrix(kView, kIdentity);
  put_matrix(kFlareView, kIdentity);
  for (u32 k = 0; k < kKinds; ++k)
    for (u32 q = 0; q < 6; ++q)
      for (u32 i = 0; i < 4; ++i) wr32(kColours + kColourBytes * k + 16 * q + 4 * i, colour_word(k, q, i));
  std::memset(pad(kWorkArea), 0xA5, kWorkBytes);
  wr32(kGp + kHold1, w.hold1);
  wr32(kGp + kHold2, w.hold2);
  harness::script(kPaused, {.v0 = w.paused, .f0 = 0, .writes = {}});
  harness::script(kWorkAt, {.v0 = kWorkArea, .f0 = 0, .writes = {}});
  harness::script(kTexBase, {.v0 = kTexture, .f0 = 0, .writes = {}});
  harness::script(kModeIs8, {.v0 = w.mode8 ? 1u : 0u, .f0 = 0, .writes = {}});
  harness::script(kByte, {.v0 = static_cast<u64>(w.byte), .f0 = 0, .writes = {}});
  harness::script(kWord, {.v0 = static_cast<u64>(w.word), .f0 = 0, .writes = {}});
  rotation_model::put_row(rotation_model::kCoefficients2, rotation_model::kTaylor);
  script_packets();
}

// What the whole routine may store besides its stack.
harness::Spans draw_writes(u32 slot) {
  return {{control::at(slot), control::kBytes}, {history::at(slot), history::kBytes},
          {kWorkArea, kWorkBytes},            {kBuffer, 0x100},
          {kColours, kColourBytes * kKinds}};
}

harness::Setup from_the_top(const World& w) {
  return {.init = [w](EeContext& c) {
            place_world(c, w, kSp);
            c.gpr[a0].lo = kFigure;
          },
          .writes = draw_writes(w.slot)};
}

// The mode gate skips the flares: mode 8, the byte 7, the word 440.
constexpr World kNoFlares{.mode8 = true, .byte = 7, .word = 440};

class Draw : public u12_unit::StandIns {};

// ---- entry, kind and the early way out ---------------------------------------------------------

TEST_F(Draw, TheRibbonKindByModelKind) {
  const struct {
    i16 model;
    u32 kind;
  } cases[] = {{17, 0}, {18, 1}, {19, 2}, {20, 3}, {21, 4}, {22, 5}, {64, 47 % 6}, {120, 103 % 6},
               {16, 2}, {121, 2}, {-1, 2}, {0x7FFF, 2}, {-32768, 2}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.model);
    World w = kNoFlares;
    w.on = 0;
    w.model_kind = k.model;
    const harness::Outcome o = harness::checked_run(kDraw, from_the_top(w));
    EXPECT_EQ(rd32(kSp - kFrameBytes + 0x2D8), k.kind);
    EXPECT_EQ(rd32(kSp - kFrameBytes + 0x2D4), (k.model >= 65 && k.model <= 69) || k.model == 120 ? kPointsAlt : kPointsDefault);
    // The ribbon off: no strips, the flares skipped, the closing packet alone.
    EXPECT_EQ(templates(), std::vector<u32>{kClosing});
    EXPECT_EQ(game_calls(o), (std::vector<u32>{kPaused, kWorkAt, kModeIs8, kByte, kWord, kWord}));
    EXPECT_EQ(o.calls[1].a[0], 2u);
    EXPECT_EQ(o.calls[1].a[1], 0x3D20u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, at,
                                                 gp, sp, ra}));
  }
  // Kind 0's case block, the way past the ribbon, the gate's four tests and the end.
  World w = kNoFlares;
  w.on = 0;
  EXPECT_EQ(harness::own_cycles(kDraw, kDraw, kDrawEnd, from_the_top(w)).own, 100u);
}

// Kinds 15 and 33 pass in state 4 (five and seven words more than kind 4's
// test); a slot halfword of 0xFFFF reads the on byte of slot -1, below slot
// 0's, where the byte 0xFFFF above it says on.
TEST_F(Draw, KindsInState4AndTheOnByteOfSlotMinus1) {
  const struct {
    const char* what;
    i16 kind, state;
    u32 slot;
    u64 own;
  } cases[] = {{"kind 15 in state 4", 15, 4, 0, 105}, {"kind 33 in state 4", 33, 4, 1, 107},
               {"kind 4 on slot -1", 4, 0, 0xFFFFFFFFu, 100}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    World w = kNoFlares;
    w.figure_kind = k.kind;
    w.state = k.state;
    w.slot = k.slot;
    w.on = 0;
    harness::Setup s = from_the_top(w);
    s.writes = draw_writes(0);
    const auto init = s.init;
    s.init = [init, k](EeContext& c) {
      init(c);
      if (k.slot != 0xFFFFFFFFu) return;
      ram(on(k.slot))[0] = 0;
      ram(on(0))[0] = 0;
      ram(kGp + kOn + 0xFFFF)[0] = 1;
    };
    const harness::Outcome o = harness::checked_run(kDraw, s);
    EXPECT_EQ(templates(), std::vector<u32>{kClosing});
    EXPECT_EQ(game_calls(o), (std::vector<u32>{kPaused, kWorkAt, kModeIs8, kByte, kWord, kWord}));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(harness::own_cycles(kDraw, kDraw, kDrawEnd, s).own, k.own);
  }
}

// Not accepted: nothing sent, nothing stored but the stack, and no work area.
TEST_F(Draw, AFigureNotAcceptedReturnsWithoutTheClosingPacket) {
  const struct {
    const char* what;
    i16 kind, state;
    u32 hold1;
    std::vector<u32> calls;
  } cases[] = {{"kind 15 in state 5", 15, 5, 0, {kPaused}},
               {"kind 33 in state 0", 33, 0, 0, {kPaused}},
               {"kind 3, held by the first word", 3, 4, 1, {}},
               {"kind 4 with the top bit set", -32764, 4, 0, {kPaused}},
               {"kind 15 in state 4 with the top bit set", 15, -32764, 0, {kPaused}},
               {"kind 33 with the top bit set in state 4", -32735, 4, 0, {kPaused}}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    World w;
    w.figure_kind = k.kind;
    w.state = k.state;
    w.hold1 = k.hold1;
    harness::Setup s = from_the_top(w);
    s.writes = {};
    const harness::Outcome o = harness::checked_run(kDraw, s);
    EXPECT_TRUE(g_packets.empty());
    EXPECT_EQ(game_calls(o), k.calls);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
  World w;
  w.figure_kind = 15;
  w.state = 5;
  EXPECT_EQ(harness::own_cycles(kDraw, kDraw, kDrawEnd, from_the_top(w)).own, 59u);
}

// The argument registers a callee is entered with from one call site (its
// return point in ra), read through the harness's probes while it lives.
struct EnteredFrom {
  u32 entry, ret;
  bool seen = false;
  u64 a[3] = {};
};
std::vector<EnteredFrom*> g_entered;
void (*g_entered_previous)(EeContext&, u32) = nullptr;
void entered_probe(EeContext& c, u32 at) {
  for (EnteredFrom* e : g_entered)
    if (!e->seen && at == e->entry && c.gpr[ra].lo == e->ret) {
      e->seen = true;
      for (u32 i = 0; i < 3; ++i) e->a[i] = c.gpr[a0 + i].lo;
    }
  g_entered_previous(c, at);
}
class WatchEntries {
 public:
  explicit WatchEntries(std::vector<EnteredFrom*> e) {
    g_entered = std::move(e);
    g_entered_previous = kit::probe_hook;
    kit::probe_hook = &entered_probe;
  }
  ~WatchEntries() {
    kit::probe_hook = g_entered_previous;
    g_entered.clear();
  }
  WatchEntries(const WatchEntries&) = delete;
  WatchEntries& operator=(const WatchEntries&) = delete;
};

// The word 0x3AA478 answers its second call (from 0x3511B8) while it lives,
// set again at each run's return point 0x3511AC from the first.
i64 g_second = 0;
void (*g_second_previous)(EeContext&, u32) = nullptr;
void second_probe(EeContext& c, u32 at) {
  if (at == 0x3511AC) harness::script(kWord, {.v0 = static_cast<u64>(g_second), .f0 = 0, .writes = {}});
  g_second_previous(c, at);
}
class SecondWord {
 public:
  explicit SecondWord(i64 second) : on_(second != 0) {
    if (!on_) return;
    g_second = second;
    g_second_previous = kit::probe_hook;
    kit::probe_hook = &second_probe;
  }
  ~SecondWord() {
    if (on_) kit::probe_hook = g_second_previous;
  }
  SecondWord(const SecondWord&) = delete;
  SecondWord& operator=(const SecondWord&) = delete;

 private:
  bool on_;
};

// The flares are skipped only in mode 8 with the byte 7 and the word 432-463;
// otherwise the 0x521E20 quadword goes out before the first flare's rotation,
// and the run draws the three flares and ends with the closing packet.
TEST_F(Draw, TheModeGate) {
  const struct {
    const char* what;
    bool mode8;
    i64 byte, word;
    bool skipped;
    i64 second = 0;  // the second call's word where it differs from the first
  } cases[] = {{"not mode 8", false, 7, 440, false}, {"the byte 6", true, 6, 440, false},
               {"431", true, 7, 431, false},        {"432", true, 7, 432, true},
               {"463", true, 7, 463, true},         {"464", true, 7, 464, false},
               {"-1", true, 7, -1, false},          {"464, then -1", true, 7, 464, true, -1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    World w;
    w.on = 0;
    w.mode8 = k.mode8;
    w.byte = k.byte;
    w.word = k.word;
    const harness::Setup s = from_the_top(w);
    const SecondWord second(k.second);
    if (k.skipped) {
      const harness::Outcome o = harness::checked_run(kDraw, s);
      EXPECT_EQ(templates(), std::vector<u32>{kClosing});
      EXPECT_EQ(game_calls(o), (std::vector<u32>{kPaused, kWorkAt, kModeIs8, kByte, kWord, kWord}));
      EXPECT_EQ(harness::own_cycles(kDraw, kDraw, kDrawEnd, s).own, 100u);
      continue;
    }
    harness::Outcome o;
    // The flares' matrix: the product 0x34A7D8 into the frame's +0x150, then
    // 0x351860 from there into +0x120.
    EnteredFrom product{0x34A7D8, 0x351210}, next{0x351860, 0x351220};
    {
      const first_at::Watch sine(kSine, [] { g_sent_before = g_packets; });
      const WatchEntries entries({&product, &next});
      o = harness::checked_run(kDraw, s);
    }
    const u64 frame = kSp - kFrameBytes;
    ASSERT_TRUE(product.seen);
    EXPECT_EQ(product.a[0], frame + 0x150);
    EXPECT_EQ(product.a[1], 0x433400u);
    ASSERT_TRUE(next.seen);
    EXPECT_EQ(next.a[0], frame + 0x120);
    EXPECT_EQ(next.a[1], frame + 0x150);
    ASSERT_TRUE(first_at::seen());
    EXPECT_EQ(first_at::ctx().gpr[ra].lo, kSineReturn);
    ASSERT_EQ(templates(g_sent_before), std::vector<u32>{kThird});
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(g_sent_before[0].w(0, i), 0xF1A00000u + i);
    std::vector<u32> want = {kPaused, kWorkAt, kModeIs8};
    if (k.mode8) want.push_back(kByte);
    if (k.mode8 && k.byte == 7) want.push_back(kWord);
    if (k.mode8 && k.byte == 7 && k.word >= 432) want.push_back(kWord);
    want.push_back(kAtan);
    EXPECT_EQ(game_calls(o, first_at::calls()), want);
    // Then the flares' 12 + 8 + 8 triangles and the closing packet.
    std::vector<u32> sent = {kThird};
    sent.insert(sent.end(), 28, kTriangleTmpl);
    sent.push_back(kClosing);
    EXPECT_EQ(templates(), sent);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // The ribbon off: its slot areas untouched.
    for (u32 i = 0; i < history::kEntries; ++i) ASSERT_EQ(u12_unit::get_vec(history::point(0, i, 2)), hist_point(0, i, 2));
    for (u32 p = 0; p < 3; ++p) EXPECT_EQ(u12_unit::get_vec(control::block(0, p) + 0x30), block_point(0, p, 3));
  }
}

// ---- the history's advance and its projection ---------------------------------------------------

// The new control set of point p: quadwords 0-2 the old 1-3, 3 the figure's point.
Vec new_point(u32 p) {
  return u12_unit::times(kRows, tmpl_point(kPointsDefault, 2 - p));  // the template lands in reverse
}

void expect_projected(u32 slot) {

  for (u32 i = 0; i < history::kEntries; ++i) {
    const u32 e = kWorkArea + kWorkEntryBytes * i;
    for (u32 p = 0; p < 3; ++p) {
      const Vec h = u12_unit::get_vec(history::point(slot, i, p));
      for (u32 n = 0; n < 3; ++n)
        ASSERT_EQ(pad32(e + 16 * p + 4 * n), static_cast<u32>(static_cast<i32>(16.0f * h[n])))
            << "entry " << i << " point " << p << " word " << n;
      EXPECT_EQ(pad32(e + 16 * p + 12), 0u);
      const float x = static_cast<float>(static_cast<i32>(16.0f * h[0])) * 0x1p-14f - 1.6875f;
      const float y = static_cast<float>(static_cast<i32>(16.0f * h[1])) * 0x1p-14f - 1.78125f;
      EXPECT_EQ(pad32(e + 0x30 + 16 * p), fb(x)) << "entry " << i;
      EXPECT_EQ(pad32(e + 0x34 + 16 * p), fb(y)) << "entry " << i;
      EXPECT_EQ(pad32(e + 0x38 + 16 * p), fb(1.0f));
      EXPECT_EQ(pad32(e + 0x3C + 16 * p), 0xA5A5A5A5u);  // not written
    }
  }
}

// The two set-up packets, then the texture value through 0x350020 (the low
// half from 0x3988E0 with 0x2A8128000, the upper half v0's), the 146 strips
// and the closing packet.
void expect_set_up_packets() {
  ASSERT_EQ(g_packets.size(), 3u + 146u + 1u);
  EXPECT_EQ(g_packets[0].tmpl, kThird);
  EXPECT_EQ(g_packets[1].tmpl, kClampTmpl);
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(g_packets[0].w(0, i), 0x5E700000u + i);
  EXPECT_EQ((std::vector<u32>{g_packets[1].w(0, 0), g_packets[1].w(0, 1), g_packets[1].w(0, 2), g_packets[1].w(0, 3)}),
            (std::vector<u32>{0x00A0000A, 0x700, 0, 0}));
  const Packet& tex = g_packets[2];
  EXPECT_EQ(tex.tmpl, kTextureTmpl);
  EXPECT_EQ(tex.count, 3u);
  const u64 lo = kTexture | 0x2A8128000ull, hi = 0;  // the marks fill only the low halves
  EXPECT_EQ((std::vector<u32>{tex.w(0, 0), tex.w(0, 1), tex.w(0, 2), tex.w(0, 3)}),
            (std::vector<u32>{static_cast<u32>(lo), static_cast<u32>(lo >> 32), static_cast<u32>(hi),
                              static_cast<u32>(hi >> 32)}));
  for (u32 n = 3; n < 3 + 146; ++n) EXPECT_EQ(g_packets[n].tmpl, kStripTmpl) << n;
  EXPECT_EQ(g_packets.back().tmpl, kClosing);
}

TEST_F(Draw, OneAdvanceShiftsAppendsAndProjects) {
  for (const u32 slot : {0u, 1u}) {
    SCOPED_TRACE(slot);
    World w = kNoFlares;
    w.slot = slot;
    harness::checked_run(kDraw, from_the_top(w));
    // The strip loop: 73 passes of 46 words (the strips' two calls, their
    // set-up, the alpha steps and the BEQL closing the loop).
    EXPECT_EQ(harness::own_cycles(kDraw, 0x3510C0, 0x351178, from_the_top(w)).own, 73u * 46u);
    for (u32 p = 0; p < 3; ++p) {
      SCOPED_TRACE(p);
      Vec block[4] = {block_point(slot, p, 0), block_point(slot, p, 1), block_point(slot, p, 2), new_point(p)};
      for (u32 i = 0; i < 70; ++i)
        ASSERT_EQ(u12_unit::get_vec(history::point(slot, i, p)), hist_point(slot, i + 5, p)) << "entry " << i;
      for (u32 j = 0; j < 5; ++j)
        EXPECT_EQ(u12_unit::get_vec(history::point(slot, 70 + j, p)), u12_unit::times(block, kW[j])) << 70 + j;
      // Aged: quadwords 0-2 the old 1-2 and the new point, which stays in 3.
      EXPECT_EQ(u12_unit::get_vec(control::block(slot, p)), block_point(slot, p, 1));
      EXPECT_EQ(u12_unit::get_vec(control::block(slot, p) + 0x10), block_point(slot, p, 2));
      EXPECT_EQ(u12_unit::get_vec(control::block(slot, p) + 0x20), new_point(p));
      EXPECT_EQ(u12_unit::get_vec(control::block(slot, p) + 0x30), new_point(p));
    }
    const u32 other = 1 - slot;
    EXPECT_EQ(u12_unit::get_vec(history::point(other, 0, 0)), hist_point(other, 0, 0));
    EXPECT_EQ(u12_unit::get_vec(control::block(other, 0)), block_point(other, 0, 0));
    expect_projected(slot);
    expect_set_up_packets();
  }
}

// Held (either word or 0x3A9698): the ribbon is drawn from the history as it stands.
TEST_F(Draw, WhileHeldTheHistoryStays) {
  for (const auto& [hold1, hold2, paused] :
       {std::tuple<u32, u32, u32>{1, 0, 0}, {0, 0x80000000u, 0}, {0, 0, 1}}) {
    SCOPED_TRACE(testing::Message() << hold1 << " " << hold2 << " " << paused);
    World w = kNoFlares;
    w.slot = 1;
    w.hold1 = hold1;
    w.hold2 = hold2;
    w.paused = paused;
    harness::checked_run(kDraw, from_the_top(w));
    for (u32 i = 0; i < history::kEntries; ++i)
      for (u32 p = 0; p < 3; ++p) ASSERT_EQ(u12_unit::get_vec(history::point(1, i, p)), hist_point(1, i, p));
    for (u32 p = 0; p < 3; ++p)
      for (u32 k = 0; k < 4; ++k) EXPECT_EQ(u12_unit::get_vec(control::block(1, p) + 16 * k), block_point(1, p, k));
    expect_projected(1);
    expect_set_up_packets();
  }
}

// ---- the strips, from the return point after 0x350020 --------------------------------------------

// The frame as the routine left it before the call of 0x350020, the saved
// registers holding the caller's marked ones and ra 0x1000.
void place_frame(EeContext& c, u32 kind) {
  const u32 f = kInner;
  for (u32 off = 0; off < kFrameBytes; off += 4) wr32(f + off, 0xF0F0F0F0u);
  const u32 saved[] = {s0, s1, s2, s3, s4, s5, s6, s7, fp};
  for (u32 i = 0; i < 9; ++i) wr64(f + 0x310 + 0x10 * i, c.gpr[saved[i]].lo);
  wr64(f + 0x338, c.gpr[s2].hi);
  wr64(f + 0x3A0, 0x1000);
  for (u32 i = 0; i < 5; ++i) wr32(f + 0x3B0 + 8 * i, fb(100.0f + i));
  wr32(f + 0x2D0, kFigure);
  wr32(f + 0x2D4, kPointsDefault);
  wr32(f + 0x2D8, kind);
}

void strip_registers(EeContext& c, u32 kind) {
  const u32 r = kColours + kColourBytes * kind;
  place_frame(c, kind);
  wr32(kInner + 0x2DC, 75);
  wr32(kInner + 0x2E0, r + 0x10);
  wr32(kInner + 0x300, r + 0x20);
  wr32(kInner + 0x304, r + 0x30);
  wr32(kInner + 0x2F4, r + 0x50);
  u12_unit::set_registers(c, {{s3, kWorkArea + 0x1B00}, {s4, kWorkArea + 0x1B00}, {s5, r}, {s6, 75},
                              {fp, r + 0x40}, {s7, kWorkArea}});
}

// A projected entry: three positions inside the range, three float quadwords.
void place_work(bool all_equal) {
  for (u32 i = 0; i < history::kEntries; ++i) {
    const u32 e = kWorkArea + kWorkEntryBytes * i, n = all_equal ? 0 : i;
    for (u32 p = 0; p < 3; ++p) {
      const u32 pos[4] = {0x8000 + 16 * n + p, 0x7000 + 32 * n + p, 0x1000 + n, 0};
      for (u32 k = 0; k < 4; ++k) pad_wr32(e + 16 * p + 4 * k, pos[k]);
      for (u32 k = 0; k < 4; ++k) pad_wr32(e + 0x30 + 16 * p + 4 * k, 0xF1000000u | n << 8 | p << 4 | k);
    }
  }
}

std::array<u32, 4> work_quad(u32 at) { return {pad32(at), pad32(at + 4), pad32(at + 8), pad32(at + 12)}; }
std::array<u32, 4> colour_at(u32 kind, u32 q, u32 alpha) {
  return {colour_word(kind, q, 0), colour_word(kind, q, 1), colour_word(kind, q, 2), alpha};
}
std::array<u32, 4> sent(const Packet& pk, u32 q) { return {pk.w(q, 0), pk.w(q, 1), pk.w(q, 2), pk.w(q, 3)}; }

TEST_F(Draw, StripsFromTheNewestPairBack) {
  for (const bool equal : {false, true}) {
    SCOPED_TRACE(equal ? "an all-equal history" : "a history of distinct entries");
    const u32 kind = 4;
    const harness::Setup s{.init =
                               [equal](EeContext& c) {
                                 place_world(c, kNoFlares, kInner);
                                 strip_registers(c, kind);
                                 place_work(equal);
                               },
                           .writes = draw_writes(0),
                           .frame = kFrameBytes};
    const harness::Outcome o = harness::checked_run(0x3510BC, s);
    ASSERT_EQ(g_packets.size(), 146u + 1u);
    EXPECT_EQ(g_packets.back().tmpl, kClosing);
    for (u32 n = 0; n < 73; ++n) {
      SCOPED_TRACE(n);
      const u32 oldest = kWorkArea + kWorkEntryBytes * (72 - n), older = oldest + 96, newer = oldest + 192;
      const u32 a_new = 75 - n, a_old = 74 - n;
      for (u32 b = 0; b < 2; ++b) {  // strip A points 0 and 1, strip B points 1 and 2
        const Packet& pk = g_packets[2 * n + b];
        ASSERT_EQ(pk.tmpl, kStripTmpl);
        ASSERT_EQ(pk.count, 14u);
        const std::array<u32, 4> want[12] = {
            work_quad(older + 0x30 + 16 * b),  colour_at(kind, b, a_new),     work_quad(newer + 16 * b),
            work_quad(older + 0x40 + 16 * b),  colour_at(kind, b + 1, a_new), work_quad(newer + 16 * (b + 1)),
            work_quad(oldest + 0x30 + 16 * b), colour_at(kind, 3 + b, a_old), work_quad(older + 16 * b),
            work_quad(oldest + 0x40 + 16 * b), colour_at(kind, 4 + b, a_old), work_quad(older + 16 * (b + 1))};
        for (u32 q = 0; q < 12; ++q) ASSERT_EQ(sent(pk, q), want[q]) << "strip " << b << " quadword " << q;
      }
    }
    const u32 r = kColours + kColourBytes * kind;
    for (u32 q = 0; q < 6; ++q) EXPECT_EQ(rd32(r + 16 * q + 12), q < 3 ? 3u : 2u) << q;
    EXPECT_EQ(rd32(r - 4), colour_word(kind - 1, 5, 3));  // the other kinds' records untouched
    EXPECT_EQ(rd32(r + kColourBytes + 12), colour_word(kind + 1, 0, 3));
    // Back to the caller with the saved registers.
    EXPECT_EQ(o.ctx.gpr[sp].lo, kInner + kFrameBytes);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, at,
                                                 gp, sp, ra}));
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(o.ctx.fpr[20 + i], fb(100.0f + i));
    // 46 a pair, then the gate and the end.
    EXPECT_EQ(harness::own_cycles(0x3510BC, kDraw, kDrawEnd, s).own, 1u + 73 * 46 + 40);
  }
}

// ---- the flares ----------------------------------------------------------------------------------

// Screen points in 12.4 in the work area: point 0 - point 1 = (3, 4), point 1 - point 2 = (-6, 8) in pixels.
constexpr i32 kScreen[3][2] = {{0x6000, 0x5000}, {0x6000 - 48, 0x5000 - 64}, {0x6000 + 48, 0x5000 - 192}};

void place_screen() {
  for (u32 p = 0; p < 3; ++p) {
    pad_wr32(kWorkArea + 16 * p, static_cast<u32>(kScreen[p][0]));
    pad_wr32(kWorkArea + 16 * p + 4, static_cast<u32>(kScreen[p][1]));
    pad_wr32(kWorkArea + 16 * p + 8, 0x4444);
    pad_wr32(kWorkArea + 16 * p + 12, 0);
  }
}

// Depth and the start of the first flare, from the return point after 0x34FF60.
TEST_F(Draw, TheFlareDepthAndTheFirstDirection) {
  const struct {
    const char* what;
    float z;
    u32 depth, clamp;
    bool coincide;
  } cases[] = {{"z 350: 1/0 saturates", 350.0f, 0x7FFFFFFF, 1, false},
               {"z 600", 600.0f, 1048576, 1, false},
               {"z 606", 606.0f, 1024000, 0, false},
               {"z 349: negative", 349.0f, static_cast<u32>(-262144000), 0, false},
               {"points 0 and 1 coincide", 606.0f, 1024000, 0, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s{.init =
                               [k](EeContext& c) {
                                 place_world(c, {}, kInner);
                                 place_frame(c, 3);
                                 wr32(kInner + 0x138, fb(k.z));
                                 wr32(kInner + 0x2F8, kWorkArea + 0x10);
                                 wr32(kInner + 0x2FC, kWorkArea + 0x20);
                                 wr32(kGp + kPost1, fb(0.5f));
                                 place_screen();
                                 if (k.coincide) {
                                   pad_wr32(kWorkArea + 0x10, static_cast<u32>(kScreen[0][0]));
                                   pad_wr32(kWorkArea + 0x14, static_cast<u32>(kScreen[0][1]));
                                 }
                                 c.gpr[s7].lo = kWorkArea;
                               },
                           .writes = draw_writes(0),
                           .frame = kFrameBytes};
    u32 depth = 0, clamp = 0;
    std::array<Vec, 5> rows{};  // the matrix at +0x1A0, the point at +0x220
    harness::Outcome o;
    {
      const first_at::Watch sine(kSine, [&] {
        g_sent_before = g_packets;
        depth = rd32(kInner + 0x2E4);
        clamp = rd32(kInner + 0x2E8);
        for (u32 r = 0; r < 4; ++r) rows[r] = u12_unit::get_vec(kInner + 0x1A0 + 16 * r);
        rows[4] = u12_unit::get_vec(kInner + 0x220);
      });
      o = harness::checked_run(0x351240, s);
    }
    ASSERT_TRUE(first_at::seen());
    const EeContext& at = first_at::ctx();
    EXPECT_EQ(at.gpr[ra].lo, kSineReturn);
    EXPECT_EQ(depth, k.depth);
    EXPECT_EQ(clamp, k.clamp);
    for (u32 r = 0; r < 4; ++r) EXPECT_EQ(rows[r], kIdentity[r]);
    EXPECT_EQ(rows[4], (Vec{1536.0f, 1280.0f, 1092.25f, 0.0f}));
    ASSERT_EQ(game_calls(o, first_at::calls()), std::vector<u32>{kAtan});
    if (k.coincide) {
      EXPECT_EQ(o.calls[0].f12, 0u);
      EXPECT_EQ(o.calls[0].f13, 0x80000000u);  // -0.0
      EXPECT_EQ(at.fpr[21], 0u);
    } else {
      EXPECT_EQ(o.calls[0].f12, fb(3.0f));
      EXPECT_EQ(o.calls[0].f13, fb(-4.0f));
      EXPECT_EQ(at.fpr[21], fb(5.0f));
    }
    EXPECT_EQ(at.fpr[22], fb(0.5f));
    EXPECT_TRUE(g_sent_before.empty());
    // The run goes on through the three flares to the closing packet and returns.
    EXPECT_EQ(g_packets.size(), 28u + 1);
    EXPECT_EQ(templates().back(), kClosing);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kInner + kFrameBytes);
  }
}

// The shape and triangle tables: point i at (i / 4, 1 + i / 8) for the first
// flare (eleven points), (-i / 8, i / 16) for the others (ten); triangle t
// uses points t, t + 1, t + 2, the first flare's modulo 11.
u32 point_of(bool first, u32 t, u32 v) { return first ? (t + v) % 11 : t + v; }
Vec shape(bool first, u32 i) {
  return first ? Vec{0.25f * i, 1.0f + 0.125f * i, 0, 0} : Vec{-0.125f * i, 0.0625f * i, 0, 0};
}
void place_flare_tables(u32 kind) {
  for (u32 i = 0; i < 11; ++i) {
    wr32(kShapeFirst + 8 * i, fb(shape(true, i)[0]));
    wr32(kShapeFirst + 8 * i + 4, fb(shape(true, i)[1]));
  }
  for (u32 i = 0; i < 10; ++i) {
    wr32(kShapeOther + 8 * i, fb(shape(false, i)[0]));
    wr32(kShapeOther + 8 * i + 4, fb(shape(false, i)[1]));
  }
  for (u32 t = 0; t < kTrianglesFirstCount; ++t)
    for (u32 v = 0; v < 3; ++v) wr32(kTrianglesFirst + 12 * t + 4 * v, point_of(true, t, v));
  for (u32 t = 0; t < kTrianglesOtherCount; ++t)
    for (u32 v = 0; v < 3; ++v) wr32(kTrianglesOther + 12 * t + 4 * v, t + v);
  for (u32 k = 0; k < kKinds; ++k) {
    for (u32 i = 0; i < 11; ++i)
      for (u32 w = 0; w < 4; ++w) wr32(kFlareColoursFirst + 176 * k + 16 * i + 4 * w, flare_colour(0xA0000000u, k, i, w));
    for (u32 i = 0; i < 10; ++i)
      for (u32 w = 0; w < 4; ++w) wr32(kFlareColoursOther + 160 * k + 16 * i + 4 * w, flare_colour(0xB0000000u, k, i, w));
  }
  (void)kind;
}

// A quarter turn: (x, y) to (-y, x), as rows of the vector transform.
constexpr Vec kTurn[4] = {{0.0f, 1.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f},
                          {0.0f, 0.0f, 0.0f, 1.0f}};

struct Flare {
  bool first;        // the 12-triangle table
  u32 colours;       // the colour block
  float stretch, post;
  u32 centre;        // work area point
  u32 depth;
  bool clamp;
};

bool outside(i32 x, i32 y, u32 z) { return z > 0xFFF00u || x < 0 || x > 0x10000 || y < 0 || y > 0x10000; }

// Triangle t of a flare as the sender got it.
void expect_triangle(const Packet& pk, const Flare& f, u32 t) {
  ASSERT_EQ(pk.tmpl, kTriangleTmpl);
  ASSERT_EQ(pk.count, 8u);
  bool any_out = false;
  for (u32 v = 0; v < 3; ++v) {
    const u32 i = point_of(f.first, t, v);
    const Vec s = shape(f.first, i);
    const Vec turned = u12_unit::times(kTurn, Vec{s[0], s[1] * f.stretch, 0.0f, 1.0f});
    const i32 x = pad32(f.centre) + static_cast<i32>(turned[0] * f.post * 16.0f);
    const i32 y = pad32(f.centre + 4) + static_cast<i32>(turned[1] * f.post * 16.0f);
    const u32 z = f.clamp ? kDepthLimit : f.depth;
    any_out = any_out || outside(x, y, z);
    // Colour before position: +0x20 + 32v the colour, +0x30 + 32v the position.
    for (u32 w = 0; w < 4; ++w) EXPECT_EQ(pk.w(2 * v, w), rd32(f.colours + 16 * i + 4 * w)) << "vertex " << v;
    EXPECT_EQ(static_cast<i32>(pk.w(2 * v + 1, 0)), x) << "vertex " << v;
    EXPECT_EQ(static_cast<i32>(pk.w(2 * v + 1, 1)), y) << "vertex " << v;
    EXPECT_EQ(pk.w(2 * v + 1, 2), z) << "vertex " << v;
    if (v < 2) {
      EXPECT_EQ(pk.w(2 * v + 1, 3), 0u);
    }
  }
  EXPECT_EQ(pk.w(5, 3), any_out ? 0x8000u : 0u);
}

// The first and second flares, from the return point after the first
// rotation (a quarter turn as a fixture); the second's depth from f24.
TEST_F(Draw, TheFirstAndSecondFlares) {
  const struct {
    const char* what;
    u32 depth1, clamp1;
    float f24;
    u32 depth2;
    bool clamp2;
  } cases[] = {{"depths in range", 0x1234, 0, 4660.0f, 4660, false},
               {"the limit stays", 0x100000, 1, 1048560.0f, 0xFFFF0, false},
               {"one above is clamped", 0x1234, 0, 1048561.0f, 0xFFFF1, true},
               {"a negative depth is not", 0x1234, 0, -5.0f, static_cast<u32>(-5), false}};
  const u32 kind = 2;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s{.init =
                               [&k](EeContext& c) {
                                 place_world(c, {}, kInner);
                                 place_frame(c, kind);
                                 place_flare_tables(kind);
                                 place_screen();
                                 put_matrix(kInner + 0x1E0, kTurn);
                                 wr32(kInner + 0x2E4, k.depth1);
                                 wr32(kInner + 0x2E8, k.clamp1);
                                 wr32(kInner + 0x2F8, kWorkArea + 0x10);
                                 wr32(kInner + 0x2FC, kWorkArea + 0x20);
                                 for (u32 p = 0; p < 3; ++p)
                                   u12_unit::put_vec(kInner + 0x220 + 16 * p,
                                                     Vec{kScreen[p][0] / 16.0f, kScreen[p][1] / 16.0f, 0, 0});
                                 wr32(kGp + kStretch1, fb(0.5f));
                                 wr32(kGp + kStretch2, fb(2.0f));
                                 wr32(kGp + kPost2, fb(4.0f));
                                 c.fpr[21] = fb(5.0f);  // the length
                                 c.fpr[22] = fb(8.0f);  // the first post-scale
                                 c.fpr[23] = fb(1.0f);
                                 c.fpr[24] = fb(k.f24);
                                 u12_unit::set_registers(c, {{s4, kDepthLimit}, {s7, kWorkArea}});
                               },
                           .writes = draw_writes(0),
                           .frame = kFrameBytes};
    harness::Outcome o;
    {
      const first_at::Watch sine(kSine, [] { g_sent_before = g_packets; });
      o = harness::checked_run(0x351328, s);
    }
    ASSERT_TRUE(first_at::seen());
    const EeContext& at = first_at::ctx();
    EXPECT_EQ(at.gpr[ra].lo, kSineReturn);
    ASSERT_EQ(g_sent_before.size(), 20u);
    const Flare first{true, kFlareColoursFirst + 176 * kind, 5.0f * 0.5f, 8.0f, kWorkArea, k.depth1, k.clamp1 != 0};
    for (u32 t = 0; t < 12; ++t) {
      SCOPED_TRACE(t);
      expect_triangle(g_sent_before[t], first, t);
    }
    const Flare second{false, kFlareColoursOther + 160 * kind, 5.0f * 2.0f, 4.0f, kWorkArea + 0x10, k.depth2,
                       k.clamp2};
    for (u32 t = 0; t < 8; ++t) {
      SCOPED_TRACE(12 + t);
      expect_triangle(g_sent_before[12 + t], second, t);
    }
    // The third flare's direction: point 1 - point 2 = (-6, 8), so f12 -6 and f13 -8.
    ASSERT_EQ(game_calls(o, first_at::calls()), std::vector<u32>{kAtan});
    const harness::StubCall& atan = o.calls[first_at::calls() - 1];
    EXPECT_EQ(atan.f12, fb(-6.0f));
    EXPECT_EQ(atan.f13, fb(-8.0f));
    EXPECT_EQ(at.fpr[21], fb(10.0f));
    EXPECT_EQ(rd32(kInner + 0x2EC), kFlareColoursOther + 160 * kind);
    // Then the third flare and the closing packet.
    EXPECT_EQ(g_packets.size(), 20u + 8 + 1);
    EXPECT_EQ(templates().back(), kClosing);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kInner + kFrameBytes);
  }
}

// The third flare and the end, from the return point after the last rotation.
TEST_F(Draw, TheThirdFlareAndTheClosingPacket) {
  const struct {
    u32 kind, depth, clamp;
  } cases[] = {{5, 0x2000, 0}, {0, 0x7FFFFFFF, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.kind);
    const harness::Setup s{.init =
                               [&k](EeContext& c) {
                                 place_world(c, {}, kInner);
                                 place_frame(c, k.kind);
                                 place_flare_tables(k.kind);
                                 place_screen();
                                 put_matrix(kInner + 0x1E0, kTurn);
                                 wr32(kInner + 0x2F0, k.clamp);
                                 wr32(kInner + 0x2FC, kWorkArea + 0x20);
                                 wr32(kGp + kStretch3, fb(0.25f));
                                 c.fpr[21] = fb(8.0f);
                                 c.fpr[22] = fb(2.0f);  // the third post-scale
                                 c.fpr[23] = fb(1.0f);
                                 u12_unit::set_registers(c, {{s4, kDepthLimit}, {s5, kInner + 0x260}, {fp, k.depth}});
                               },
                           .writes = draw_writes(0),
                           .frame = kFrameBytes};
    const harness::Outcome o = harness::checked_run(0x351658, s);
    ASSERT_EQ(g_packets.size(), 9u);
    const Flare third{false, kFlareColoursOther + 160 * k.kind, 8.0f * 0.25f, 2.0f, kWorkArea + 0x20, k.depth,
                      k.clamp != 0};
    for (u32 t = 0; t < 8; ++t) {
      SCOPED_TRACE(t);
      expect_triangle(g_packets[t], third, t);
    }
    EXPECT_EQ(g_packets[8].tmpl, kClosing);
    EXPECT_EQ(g_packets[8].count, 2u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kInner + kFrameBytes);
    // 57 a vertex, 187 a triangle.
    EXPECT_EQ(harness::own_cycles(0x351658, kDraw, kDrawEnd, s).own, 10u + 8 * 187 + 19);
  }
}

// ---- the sweep and the charges --------------------------------------------------------------------

TEST_F(Draw, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  static constexpr u32 kScratch = 0x200100;
  const harness::Setup s{
      .init =
          [](EeContext& c) {
            place_world(c, kNoFlares, kInner);
            place_frame(c, 0);
            place_flare_tables(0);
            std::memset(ram(kScratch - 0x100), 0, 0x4000);
            for (u32 off : {0x2E0u, 0x2ECu, 0x2F4u, 0x2F8u, 0x2FCu, 0x300u, 0x304u}) wr32(kInner + off, kScratch);
            wr32(kInner + 0x2DC, 0);
            c.gpr[a0].lo = kFigure;
            // s0 is the slot up to the history's shift, s6 the interpolated points' address up to the
            // projection: later both are pointers or counters.
            const u32 at = harness::sweep_address();
            u12_unit::set_registers(c, {{v0, kScratch}, {v1, 4}, {a2, 5}, {s0, at < 0x350DF8 ? 0u : kScratch},
                                        {s1, kScratch}, {s2, 5}, {s3, kScratch}, {s4, kScratch}, {s5, kScratch},
                                        {s6, at < 0x350F60 ? kInner + 0x30 : 100u}, {s7, kScratch}, {fp, kScratch}});
          },
      .max_dispatches = 200000,
      .writes = harness::Spans{{kScratch - 0x100, 0x4000}} + draw_writes(0),
      .frame = kFrameBytes};
  const std::vector<u32> mine = harness::entries_in<L350>({{kDraw, kDrawEnd}});
  EXPECT_EQ(mine.size() - 1, 59u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L350>(mine, s)));
}

}  // namespace
