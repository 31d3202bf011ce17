// The slot settings screen's frame step 0x3B2E08 of unit 0x3B0000 (with the
// harness probes), with the slot and group tables, the settings routines,
// the request flags and the screen's own drawing routines real. Units
// 0x394000 (the port results), 0x410000 (the text length) and 0x3B8000 (the
// two words of 0x3BA770 and the quads sent by 0x3BB680) are stand-ins; they
// and the text routine's stand-in overwrite t4, as any callee may. Every
// other unit is a recording stub. The input words, the settings record, the
// item and order tables, the text and colour tables, the position tables,
// the two slot number tables and the callees' results are fixtures. Unit 0x3CC000 is the shared drawing
// stand-in, which also records the depth word.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "tests/generated/003b0000/unit_3b0000.h"
#include "tests/generated/common/draw_services.h"
#include "tests/generated/common/stub_calls.h"

namespace {

struct SlotIn {
  i32 port = -1;  // what 0x3977C0 answers for the slot
  u32 n = 0, h = 0, b = 0;
  u16 row = 0, timer = 0;
  u8 flag = 0;
  u16 active = 0, group = 0;
  i32 item = -1;  // an item whose value byte is `value` instead of the fixture's
  u8 value = 0;
};

struct Scene {
  i16 g = 0;
  u8 mode = 0;
  i32 k = 4;            // 0x397828
  u64 stop = 0;         // 0x3B79E0
  u64 member = 0;       // 0x3AFFB8
  u64 owner = 0;        // 0x3E93F8
  u64 count = 0;        // 0x4057A0
  u64 length = 0;       // 0x41022C
  u64 pick = 0;         // 0x3F1F08
  u64 table = 0;        // 0x3977B8: which of the two number tables
  SlotIn s[4];
};

Scene g_scene;
std::vector<std::array<u8, 72>> g_quads;  // each 0x3BB680 call's 72 bytes
std::vector<u32> g_quad_kind;             // its a1

constexpr u64 kClobber = 0x5EC7E7C0DEull;

void clobber(EeContext& c) {
  c.gpr[ee_regs::t4].lo = kClobber;
  c.gpr[ee_regs::t4].hi = ~kClobber;
}

}  // namespace

void unit_00394000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x394000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  const u64 a0 = c.gpr[ee_regs::a0].lo;
  harness::stub_enter(c, target, d);
  if (target == 0x3977C0) c.gpr[ee_regs::v0].lo = static_cast<u64>(static_cast<i64>(a0 < 4 ? g_scene.s[a0].port : -1));
  if (target == 0x397828) c.gpr[ee_regs::v0].lo = static_cast<u64>(static_cast<i64>(g_scene.k));
  clobber(c);
}
HARNESS_UNIT_STEP(00394000)

void unit_00410000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x410000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  harness::stub_enter(c, target, d);
  if (target == 0x41022C) c.gpr[ee_regs::v0].lo = g_scene.length;
  clobber(c);
}
HARNESS_UNIT_STEP(00410000)

void unit_003b8000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x3B8000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  const u32 a0 = static_cast<u32>(c.gpr[ee_regs::a0].lo), a1 = static_cast<u32>(c.gpr[ee_regs::a1].lo),
            a2 = static_cast<u32>(c.gpr[ee_regs::a2].lo);
  if (target == 0x3BB680) {
    std::array<u8, 72> q;
    std::memcpy(q.data(), guest_ram::ram(a0), q.size());
    g_quads.push_back(q);
    g_quad_kind.push_back(a1);
  }
  if (target == 0x3BA770) {
    guest_ram::wr32(a1, 0x100 + a0);
    guest_ram::wr32(a2, 0x200 + a0);
  }
  harness::stub_enter(c, target, d);
  clobber(c);
}
HARNESS_UNIT_STEP(003b8000)

DRAW_SERVICES_UNIT()

void unit_003c4000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x3C4000>;
  harness::stub_enter(c, e >= 1 && e <= I::count ? I::addr[e] : 0, d);
  clobber(c);
}
HARNESS_UNIT_STEP(003c4000)

namespace {

using namespace unit_test;
using namespace u3b0000;

constexpr u32 kStep = 0x3B2E08;
constexpr u32 kRows = gp_at(-0x6358), kTimers = gp_at(-0x6350), kCollected = 0x8D7E98;
constexpr u32 kNew = 0x415728, kHeld = 0x415718;
constexpr u32 kFlagBytes = 0x439C9C, kValues = 0x439CA0;
constexpr u32 kItemTable = 0x43A0A0, kOrder = 0x43A100, kValueTexts = 0x43A068, kFlagTexts = 0x43A060;
constexpr u32 kModeTexts = 0x43A120, kPickText = 0x43A140, kColours = 0x43A168, kMode = 0x43B7F8;
constexpr u32 kT0 = 0x51E318, kPosA = 0x51E338, kPosB = 0x51E428;
constexpr u32 kDepth = gp_at(-0x69C0), kPhase = gp_at(-0x74CE), kKind = gp_at(-0x74D0);
constexpr u32 kP0 = 0x879640, kRecordBytes = 0xB8A0;
constexpr u32 kFlag2 = kFlags + 2, kFlag1 = kFlags + 1;

// The order table: the item shown at position t.
constexpr u32 kOrderOf[8] = {3, 0, 7, 1, 6, 2, 5, 4};
// Item k's kind set.
constexpr u8 kKinds[8] = {7, 2, 4, 1, 6, 3, 5, 2};
constexpr i32 kT0Words[7] = {3, -5, 7, 11, -13, 17, 19};

constexpr u32 item_mask(u32 k) { return 0x10000u << k; }
// Item k's two offset bytes, the sign bit set on the even items only.
constexpr u8 item_x(u32 k) { return static_cast<u8>(k % 2 ? 0x10 + k : 0x90 + k); }
constexpr u8 item_y(u32 k) { return static_cast<u8>(k % 2 ? 0x20 + k : 0xA0 + k); }
constexpr u32 item_label(u32 k) { return 0x51F000 + 0x10 * k; }
constexpr u32 value_text(u32 v) { return 0x560000 + 0x100 * v; }
constexpr u32 mode_text(u32 t) { return 0x540000 + 0x100 * t; }
// The slot numbers of the two tables, both with the sign bit set (read signed).
constexpr u32 kNumbersA = 0x439B20, kNumbersB = 0x439B30;
constexpr u32 number_a(u32 i) { return 0x8000A100u + 0x10 * i; }
constexpr u32 number_b(u32 i) { return 0xC000B200u + 0x10 * i; }
// The number 0x3B1418 gives slot i when 0x3977B8 answers `table`.
constexpr u64 number_of(u32 i, u64 table) { return sx(table != 0 ? number_a(i) : number_b(i)); }
constexpr u8 value_of(u32 i, u32 k) { return static_cast<u8>((3 * i + k) % 14); }

void game_data() {
  for (u32 k = 0; k < 8; ++k) {
    const u32 r = kItemTable + 12 * k;
    wr32(r, item_mask(k));
    wr32(r + 4, item_label(k));
    ram(r + 8)[0] = kKinds[k];
    ram(r + 9)[0] = item_x(k);
    ram(r + 10)[0] = item_y(k);
    ram(r + 11)[0] = 0xEE;
    wr32(kOrder + 4 * k, kOrderOf[k]);
    wr32(kModeTexts + 4 * k, mode_text(k));
  }
  for (u32 i = 0; i < 4; ++i) {
    wr32(kNumbersA + 4 * i, number_a(i));
    wr32(kNumbersB + 4 * i, number_b(i));
  }
  for (u32 v = 0; v < 14; ++v) wr32(kValueTexts + 4 * v, value_text(v));
  wr32(kFlagTexts, 0x530000);
  wr32(kFlagTexts + 4, 0x530100);
  wr32(kFlagTexts + 4 * 0x81, 0x531000);  // a flag byte of 0x81, unsigned
  wr32(kFlagTexts - 4 * 0x7F, 0x532000);  // ... and read signed
  wr32(kPickText, 0x54F000);
  for (u32 i = 0; i < 24; ++i) ram(kColours)[i] = static_cast<u8>(0x81 + 5 * i);
  for (u32 i = 0; i < 72 + 8; ++i) ram(0x4402F8)[i] = static_cast<u8>(0x10 + i);
  for (u32 i = 0; i < 72 + 8; ++i) ram(0x440610)[i] = static_cast<u8>(0x20 + 3 * i);
  for (u32 j = 0; j < 7; ++j) wr32(kT0 + 4 * j, static_cast<u32>(kT0Words[j]));
  wr32(kT0 + 28, 0x7777);  // the word after the seven is not copied
  // Layout A: four slot pairs, two count pairs, eight item offsets.
  const i32 a[28] = {100, 40, 300, 42, 104, 240, 304, 244, 200, 60, 210, 260};
  for (u32 j = 0; j < 12; ++j) wr32(kPosA + 4 * j, static_cast<u32>(a[j]));
  for (u32 t = 0; t < 8; ++t) {
    wr32(kPosA + 0x30 + 8 * t, 10 + t);
    wr32(kPosA + 0x34 + 8 * t, 20 * t + 1);
  }
  const i32 b[4] = {50, 30, 330, 32};
  for (u32 j = 0; j < 4; ++j) wr32(kPosB + 4 * j, static_cast<u32>(b[j]));
  for (u32 g = 0; g < 2; ++g) {
    wr16(gp_at(-0x7440 + 2 * static_cast<i32>(g)), 1);
    wr16(kP0 + kRecordBytes * g, static_cast<u16>(0x8001 + g));
  }
}

void scene_fixture(const Scene& sc) {
  g_scene = sc;
  g_quads.clear();
  g_quad_kind.clear();
  draw_services::calls().clear();
  game_data();
  wr16(kKind, static_cast<u16>(sc.g));
  wr16(kPhase, 0x7777);
  ram(kMode)[0] = sc.mode;
  std::memset(ram(kFlags), 0, 3);
  wr32(kDepth, 0x12345678);
  for (u32 i = 0; i < 4; ++i) {
    const SlotIn& s = sc.s[i];
    wr32(kNew + 4 * i, s.n);
    wr32(kHeld + 4 * i, s.h);
    wr32(kCollected + 4 * i, s.b);
    wr16(kRows + 2 * i, s.row);
    wr16(kTimers + 2 * i, s.timer);
    ram(kFlagBytes + i)[0] = s.flag;
    for (u32 k = 0; k < 10; ++k) ram(kValues + 10 * i + k)[0] = value_of(i, k);
    if (s.item >= 0) ram(kValues + 10 * i + static_cast<u32>(s.item))[0] = s.value;
    put_slot(i, {s.group, 0, s.active, 0});
  }
  harness::script(0x3B79E0, {.v0 = sc.stop});
  harness::script(0x3AFFB8, {.v0 = sc.member});
  harness::script(0x3E93F8, {.v0 = sc.owner});
  harness::script(0x4057A0, {.v0 = sc.count});
  harness::script(0x3F1F08, {.v0 = sc.pick});
  harness::script(0x3977B8, {.v0 = sc.table});
}

const harness::Spans kScreenWrites = {{kRows, 16},     {kCollected, 16}, {kFlagBytes, 4}, {kValues, 40},
                                      {kFlags, 3},     {kDepth, 4},      {kPhase, 2}};

class Step : public EveryUnitTest<kSp, kGp> {
 protected:
  harness::Outcome screen(const Scene& sc) {
    return run(kStep, [sc](EeContext&) { scene_fixture(sc); }, kScreenWrites);
  }
};


// ---- the cursor --------------------------------------------------------------------------------------

TEST_F(Step, TheCursorMovesByTheSlotRules) {
  const struct {
    const char* what;
    i16 g;
    u8 mode;
    i32 port;
    u32 n, h, b;
    u16 row, want;
    bool sound;
  } cases[] = {
      {"down", 0, 0, 7, 0x4000, 0, 0, 1, 2, true},
      {"up", 0, 0, 7, 0x1000, 0, 0, 1, 0, true},
      {"both bits: no move", 0, 0, 7, 0x5000, 0, 0, 1, 1, false},
      {"S with a low byte: no move", 0, 0, 7, 0x4000, 0x8001, 0x0101, 1, 1, false},
      {"S without a low byte moves", 0, 0, 7, 0x4000, 0x0100, 0x0100, 1, 2, true},
      {"held bits not collected before move", 0, 0, 7, 0x4000, 0x01, 0x00, 1, 2, true},
      {"down from 3 wraps to 0", 0, 0, 7, 0x4000, 0, 0, 3, 0, true},
      {"up from 0 wraps to 3", 0, 0, 7, 0x1000, 0, 0, 0, 3, true},
      {"kind 1 landing on row 1 moves on", 0, 0, 5, 0x4000, 0, 0, 0, 2, true},
      {"kind 1 coming up onto row 1 moves on", 0, 0, 5, 0x1000, 0, 0, 2, 0, true},
      {"kind 1 still on row 1 goes to 2 with a sound", 0, 0, 5, 0, 0, 0, 1, 2, true},
      {"kind 4 still on row 1 goes to 2", 0, 0, 2, 0, 0, 0, 1, 2, true},
      {"kind 2 still on row 1 stays", 0, 0, 7, 0, 0, 0, 1, 1, false},
      {"G 4, mode 8: still on 0 is pushed down to 1", 4, 8, 7, 0, 0, 0, 0, 1, false},
      {"G 4, mode 8: still on 2 is pushed to 3", 4, 8, 7, 0, 0, 0, 2, 3, false},
      {"G 4, mode 8: 2 down to 3", 4, 8, 7, 0x4000, 0, 0, 2, 3, true},
      {"G 4, mode 8: 3 down wraps and skips 0", 4, 8, 7, 0x4000, 0, 0, 3, 1, true},
      {"G 4, mode 8, kind 1: 3 down skips 0, 1 and 2", 4, 8, 5, 0x4000, 0, 0, 3, 3, true},
      {"G 4, mode 8: 2 up to 1 is allowed for kind 2", 4, 8, 7, 0x1000, 0, 0, 2, 1, true},
      {"G 4, mode 8, kind 1: 3 up skips 2, 1, 0 to 3", 4, 8, 5, 0x1000, 0, 0, 3, 3, true},
      {"G 4, mode 8, kind 1: still on 0 goes down to 3", 4, 8, 5, 0, 0, 0, 0, 3, false},
      {"G 4, mode 8: a row of 4 or more counts as 0", 4, 8, 7, 0, 0, 0, 7, 1, false},
      {"G 4, mode 8: a row of 0x8000 is negative and goes to 3", 4, 8, 7, 0, 0, 0, 0x8000, 3, false},
      {"G 4, mode 8, kind 1: still on 1 goes on to 3", 4, 8, 5, 0, 0, 0, 1, 3, false},
      {"G 4, mode 0: still on 0 stays", 4, 0, 7, 0, 0, 0, 0, 0, false},
      {"G 5, mode 8: still on 0 stays", 5, 8, 7, 0, 0, 0, 0, 0, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Scene sc;
    sc.g = k.g;
    sc.mode = k.mode;
    sc.count = 2;
    sc.s[1].port = k.port;
    sc.s[1].n = k.n;
    sc.s[1].h = k.h;
    sc.s[1].b = k.b;
    sc.s[1].row = k.row;
    const harness::Outcome o = screen(sc);
    EXPECT_EQ(rd16(kRows + 2), k.want);
    // An idle slot (kind 0) still on row 0 is pushed on to row 3 by G 4 with mode 8.
    const u16 idle = k.g == 4 && k.mode == 8 ? 3 : 0;
    for (u32 i : {0u, 2u, 3u}) EXPECT_EQ(rd16(kRows + 2 * i), idle) << i;
    EXPECT_EQ(ram(kFlag2)[0], k.sound ? 1 : 0);
    EXPECT_EQ(rd32(kCollected + 4), k.n | k.b);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_TRUE(stub_calls_to(o, 0x3AFFB8).empty()) << "no stop pending: no ownership test";
    // Every slot ends with its message report.
    const auto reports = stub_calls_to(o, 0x3BA888);
    ASSERT_EQ(reports.size(), 4u);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(reports[i].a[0], i);
  }
}

// Still on row 2 with new bits 2 to 7, G 4 and mode 8: the push clears those
// bits, so the row-3 action does not run on them.
TEST_F(Step, APushWithoutDirectionClearsBitsTwoToSevenOfThatFrame) {
  Scene sc;
  sc.g = 4;
  sc.mode = 8;
  sc.s[1].port = 5;
  sc.s[1].n = 0xFC | 0x100;
  sc.s[1].row = 2;
  const harness::Outcome o = screen(sc);
  EXPECT_EQ(rd16(kRows + 2), 3u);
  EXPECT_TRUE(stub_calls_to(o, 0x3B79E0).size() == 4u) << "no leave: 0x3B2DC8 would ask again";
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(rd32(kCollected + 4), 0x1FCu) << "the collected bits keep the whole word";
}

// ---- the slot kind ------------------------------------------------------------------------------------

// Row 0 selects the first item record whose kind set meets M and whose mask
// meets S; item 0 (all kinds) is left out of S, so the record chosen tells M.
TEST_F(Step, ThePortResultGivesTheSlotKind) {
  const struct {
    i32 port;
    u64 count;
    i32 item;  // the record whose value rises, -1 none
  } cases[] = {{5, 0, 3},  {2, 0, 2}, {4, 0, 3},      {7, 2, 1},  {7, 1, 3},  {7, 0xFFFFFFFF80000000ull, 3},
               {0x300, 0, 3}, {3, 0, -1}, {6, 0, -1}, {0x301, 0, -1}, {-1, 0, -1}, {1, 0, -1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.port);
    Scene sc;
    sc.count = k.count;
    sc.s[2].port = k.port;
    sc.s[2].n = 0x2000;
    sc.s[2].h = 0xFE0000;
    sc.s[2].b = 0xFE0000;
    const harness::Outcome o = screen(sc);
    for (u32 i = 0; i < 4; ++i)
      for (u32 j = 0; j < 10; ++j) {
        const u8 want = i == 2 && static_cast<i32>(j) == k.item ? value_of(i, j) + 1 : value_of(i, j);
        EXPECT_EQ(ram(kValues + 10 * i + j)[0], want) << i << " " << j;
      }
    const auto asks = stub_calls_to(o, 0x3BA770);
    if (k.port == 7) {
      ASSERT_EQ(asks.size(), 1u);
      EXPECT_EQ(asks[0].a[0], 2u);
      EXPECT_EQ(asks[0].a[1], kSp - 0x1A0 + 0xA0);
      EXPECT_EQ(asks[0].a[2], kSp - 0x1A0 + 0xA4);
      const auto counts = stub_calls_to(o, 0x4057A0);
      ASSERT_EQ(counts.size(), 1u);
      EXPECT_EQ(counts[0].a[0], 0x202u) << "the word at sp+0xA4 first";
      EXPECT_EQ(counts[0].a[1], 0x102u);
      EXPECT_EQ(counts[0].a[2], ~0ull);
      EXPECT_EQ(counts[0].a[3], 0u);
    } else {
      EXPECT_TRUE(asks.empty());
    }
  }
}

// ---- the row actions ----------------------------------------------------------------------------------

TEST_F(Step, RowZeroChangesTheSelectedItemsValueWithWraps) {
  const struct {
    const char* what;
    i32 port;
    u32 n, s;
    i32 item;
    u8 before, after;
    bool calls;
  } cases[] = {
      {"up", 7, 0x2000, item_mask(4) | item_mask(7), 4, 5, 6, true},
      {"down", 7, 0x8000, item_mask(4) | item_mask(7), 4, 5, 4, true},
      {"both: no change", 7, 0xA000, item_mask(4), 4, 5, 5, false},
      {"13 up wraps to 0", 7, 0x2000, item_mask(7), 7, 13, 0, true},
      {"0 down wraps to 13", 7, 0x8000, item_mask(7), 7, 0, 13, true},
      {"0x7F up reads negative: 13", 7, 0x2000, item_mask(5), 5, 0x7F, 13, true},
      {"0xF0 down reads negative: 13", 7, 0x8000, item_mask(5), 5, 0xF0, 13, true},
      {"12 up to 13 stays", 7, 0x2000, item_mask(1), 1, 12, 13, true},
      {"1 down to 0 stays", 7, 0x8000, item_mask(4), 4, 1, 0, true},
      {"kind 4", 2, 0x2000, item_mask(2) | item_mask(4), 2, 9, 10, true},
      {"no record of the kind: nothing", 5, 0x2000, item_mask(1) | item_mask(2), -1, 0, 0, false},
      {"no movement bit: nothing", 7, 0x0400, item_mask(4), 4, 5, 5, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Scene sc;
    sc.count = 2;
    sc.s[3].port = k.port;
    sc.s[3].n = k.n;
    sc.s[3].h = k.s | 0xFF000000u;
    sc.s[3].b = k.s;
    sc.s[3].item = k.item;
    sc.s[3].value = k.before;
    const harness::Outcome o = screen(sc);
    for (u32 j = 0; j < 10; ++j) {
      const u8 want = static_cast<i32>(j) == k.item ? k.after : value_of(3, j);
      EXPECT_EQ(ram(kValues + 30 + j)[0], want) << j;
    }
    for (u32 j = 0; j < 30; ++j) EXPECT_EQ(ram(kValues + j)[0], value_of(j / 10, j % 10)) << j;
    EXPECT_EQ(ram(kFlag2)[0], k.calls ? 1 : 0);
    EXPECT_EQ(stub_calls_to(o, 0x361968).size(), k.calls ? 1u : 0u);
    const auto applied = stub_calls_to(o, 0x358180);
    ASSERT_EQ(applied.size(), k.calls ? 1u : 0u);
    if (k.calls) {
      EXPECT_EQ(applied[0].a[0], 3u);
    }
  }
}

TEST_F(Step, RowOneTogglesTheSlotsFlagAndStartsItsMessage) {
  const struct {
    u32 n;
    u8 flag, after;
    u16 timer, timer_after;
    u64 report;
  } cases[] = {{0x2000, 0, 1, 0, 59, 1},  {0x8000, 0, 1, 7, 59, 1}, {0x8000, 1, 0, 7, 6, 1},
               {0x2000, 1, 0, 1, 0, 0},    {0x0004, 0, 0, 0, 0, 0}, {0x0000, 1, 1, 0x8000, 0x8000, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.n);
    Scene sc;
    sc.count = 2;
    sc.g = 1;
    sc.s[0].port = 7;
    sc.s[0].n = k.n;
    sc.s[0].row = 1;
    sc.s[0].flag = k.flag;
    sc.s[0].timer = k.timer;
    const harness::Outcome o = screen(sc);
    EXPECT_EQ(ram(kFlagBytes)[0], k.after);
    for (u32 i = 1; i < 4; ++i) EXPECT_EQ(ram(kFlagBytes + i)[0], 0u);
    EXPECT_EQ(rd16(kTimers), k.timer_after);
    const bool toggled = k.flag != k.after;
    const auto sent = stub_calls_to(o, 0x3BA818);
    ASSERT_EQ(sent.size(), toggled ? 1u : 0u);
    if (toggled) {
      EXPECT_EQ(sent[0].a[0], 0u);
      EXPECT_EQ(sent[0].a[1], k.after);
    }
    EXPECT_EQ(stub_calls_to(o, 0x361968).size(), toggled ? 1u : 0u);
    EXPECT_EQ(ram(kFlag2)[0], toggled ? 1 : 0);
    const auto reports = stub_calls_to(o, 0x3BA888);
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0].a[1], k.report);
    EXPECT_EQ(reports[0].a[2], 0u);
  }
}

TEST_F(Step, RowTwoResetsTheSlotOnNewBitsTwoToSeven) {
  for (u32 n : {0x04u, 0x80u, 0x100u, 0x03u}) {
    SCOPED_TRACE(n);
    Scene sc;
    sc.count = 2;
    sc.s[2].port = 7;
    sc.s[2].n = n;
    sc.s[2].row = 2;
    sc.s[2].flag = 1;
    const harness::Outcome o = screen(sc);
    const bool act = (n & 0xFC) != 0;
    EXPECT_EQ(ram(kFlags)[0], act ? 1 : 0);
    EXPECT_EQ(ram(kFlag2)[0], 0);
    const auto reset = stub_calls_to(o, 0x358258);
    ASSERT_EQ(reset.size(), act ? 1u : 0u);
    const auto sent = stub_calls_to(o, 0x3BA818);
    ASSERT_EQ(sent.size(), act ? 1u : 0u);
    if (act) {
      EXPECT_EQ(reset[0].a[0], 2u);
      EXPECT_EQ(sent[0].a[0], 2u);
      EXPECT_EQ(sent[0].a[1], 1u) << "the flag as 0x3B15D0 reads it";
      EXPECT_EQ(stub_calls_to(o, 0x361968).size(), 1u);
    }
    EXPECT_EQ(rd16(kRows + 4), 2u);
  }
}

// ---- leaving ----------------------------------------------------------------------------------------

// Slot 1 is handled (a stop pending, its group active, it is its group's
// member); the others are its group's too and skipped as not the member.
Scene leaving(i16 g, u32 n, u16 row) {
  Scene sc;
  sc.g = g;
  sc.stop = 1;
  sc.member = 1;
  sc.count = 2;
  for (u32 i = 0; i < 4; ++i) sc.s[i].n = 0x800;  // never read: not handled
  sc.s[1].port = 7;
  sc.s[1].n = n;
  sc.s[1].row = row;
  return sc;
}

TEST_F(Step, TheResultIsOneWhenTheScreenWasLeftExceptByTheFooterWithG9) {
  const struct {
    const char* what;
    i16 g;
    u32 n;
    u16 row;
    u64 result;
    bool left, phase;
  } cases[] = {
      {"row 3 with a new bit 2-7", 0, 0x40, 3, 1, true, false},
      {"row 3 with G 9", 9, 0x08, 3, 1, true, false},
      {"the footer's 0x800, G 0", 0, 0x800, 0, 1, true, false},
      {"the footer's 0x800, G 9", 9, 0x800, 0, 0, true, true},
      {"the footer's 0x100, G 9", 9, 0x100, 0, 0, true, true},
      {"0x100 with G 0 stays", 0, 0x100, 0, 0, false, false},
      {"0x200 with G 9 stays", 9, 0x200, 0, 0, false, false},
      {"row 3 without a new bit 2-7 stays", 0, 0x103, 3, 0, false, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Scene sc = leaving(k.g, k.n, k.row);
    // G 9 draws slot 1's panel too (through 0x3B1418); the checks below are the leave's.
    const harness::Outcome o = screen(sc);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.result);
    EXPECT_EQ(ram(kFlag1)[0], k.left ? 1 : 0) << "0x3B2DC8 ends by raising flag 1";
    EXPECT_EQ(rd16(kPhase), k.phase ? 1u : 0x7777u);
    EXPECT_EQ(stub_calls_to(o, 0x3BAA90).size(), k.phase ? 1u : 0u);
    EXPECT_EQ(rd32(kCollected + 4), k.n) << "slot 1 handled";
    for (u32 i : {0u, 2u, 3u}) EXPECT_EQ(rd32(kCollected + 4 * i), 0u) << "slot " << i << " skipped";
    // The frame's first and last calls by G.
    ASSERT_FALSE(o.calls.empty());
    if (k.g == 9) {
      // Slot 1's panel counts: the footer writes its title, not the empty text.
      EXPECT_EQ(stub_calls_to(o, 0x3CE258).size(), 1u);
      EXPECT_EQ(stub_calls_to(o, 0x3977B8).size(), 1u);
      for (const auto& t : stub_calls_to(o, 0x3C6C60)) EXPECT_NE(t.a[0], 0x51E468u);
      EXPECT_EQ(o.calls.front().target, 0x3CF608u);
      EXPECT_EQ(o.calls.front().a[0], 5u);
      EXPECT_EQ(o.calls.back().target, 0x3CF608u);
      EXPECT_EQ(o.calls.back().a[0], 0u);
    } else {
      // 0x3B1890 plays flag 1's request; else slot 3's member question is the last.
      EXPECT_EQ(o.calls.back().target, k.left ? 0x374CD8u : 0x3AFFB8u);
      EXPECT_TRUE(stub_calls_to(o, 0x3CF608).empty());
    }
  }
}

TEST_F(Step, TheFooterOfLayoutAWritesItsTitleAndTheEmptyTextWhenNoPanelWasDrawn) {
  Scene sc;
  sc.g = 9;
  const harness::Outcome o = screen(sc);
  const auto texts = stub_calls_to(o, 0x3C6C60);
  ASSERT_EQ(texts.size(), 2u);
  const u64 want[2][6] = {{0x51E448, 150, 40, 10, 5, 19}, {0x51E468, 68, 180, 10, 5, 11}};
  for (u32 j = 0; j < 2; ++j) {
    for (u32 r = 0; r < 4; ++r) EXPECT_EQ(texts[j].a[r], want[j][r]) << j << " a" << r;
    EXPECT_EQ(texts[j].t[0], want[j][4]) << j;
    EXPECT_EQ(texts[j].t[1], want[j][5]) << j;
  }
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
}

// ---- which slots are handled ------------------------------------------------------------------------

TEST_F(Step, WithAStopPendingOnlyTheMemberOfAnActiveGroupIsHandled) {
  const struct {
    const char* what;
    u8 mode;
    u16 active0, active1;
    u64 member, owner;
    u32 handled;  // a bit a slot
  } cases[] = {
      {"member 2 of group 0", 0, 1, 1, 2, 0, 1u << 2},
      {"member 2, its group inactive", 0, 0, 1, 2, 0, 0},
      {"member 3 of group 1", 0, 1, 1, 3, 0, 1u << 3},
      {"member 3, group 1 inactive", 0, 1, 0, 3, 0, 0},
      {"mode 8: owner is the group", 8, 1, 1, 3, 1, 1u << 3},
      {"mode 8: owner is another group", 8, 1, 1, 3, 0, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Scene sc;
    sc.mode = k.mode;
    sc.stop = 0x100000000ull;
    sc.member = k.member;
    sc.owner = k.owner;
    for (u32 i = 0; i < 4; ++i) {
      sc.s[i].n = 0x10 << i;
      sc.s[i].group = static_cast<u16>(i % 2);
    }
    const harness::Outcome o = run(kStep, [&](EeContext&) {
      scene_fixture(sc);
      wr16(gp_at(-0x7440), k.active0);
      wr16(gp_at(-0x743E), k.active1);
    }, kScreenWrites);
    for (u32 i = 0; i < 4; ++i)
      EXPECT_EQ(rd32(kCollected + 4 * i), (k.handled >> i & 1) ? 0x10u << i : 0u) << i;
    EXPECT_EQ(stub_calls_to(o, 0x3BA888).size(), static_cast<std::size_t>(__builtin_popcount(k.handled)));
    // The member is asked for with the player record's first halfword, unsigned.
    const auto asked = stub_calls_to(o, 0x3AFFB8);
    for (const auto& a : asked) {
      EXPECT_EQ(a.a[1], 0x8001u + a.a[0]);
    }
    // Mode 8 asks for the owner of the member only.
    const auto owners = stub_calls_to(o, 0x3E93F8);
    ASSERT_EQ(owners.size(), k.mode == 8 ? 1u : 0u);
    if (k.mode == 8) {
      EXPECT_EQ(owners[0].a[0], k.member);
    }
  }
}


// A slot of group -1 (signed) looks at the halfword before group 0's active
// one and at the player record 0xB8A0 bytes below record 0.
TEST_F(Step, WithAStopPendingASlotOfGroupMinusOneUsesTheRecordBelowRecord0) {
  Scene sc;
  sc.stop = 0x100000000ull;
  sc.member = 2;
  for (u32 i = 0; i < 4; ++i) {
    sc.s[i].n = 0x10 << i;
    sc.s[i].group = i == 2 ? 0xFFFF : static_cast<u16>(i % 2);
  }
  const harness::Outcome o = run(kStep, [&](EeContext&) {
    scene_fixture(sc);
    wr16(gp_at(-0x7440), 0);
    wr16(gp_at(-0x743E), 0);
    wr16(gp_at(-0x7442), 0x8000);
    wr16(kP0 - kRecordBytes, 0x0123);
  }, kScreenWrites);
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rd32(kCollected + 4 * i), i == 2 ? 0x40u : 0u) << i;
  const auto asked = stub_calls_to(o, 0x3AFFB8);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].a[0], sx(0xFFFFFFFFu));
  EXPECT_EQ(asked[0].a[1], 0x0123u);
}

// ---- the panels ---------------------------------------------------------------------------------------

// Slot 1 of kind 2 on row 0 with record 5 selected (its mask in S): the
// positions drawn for kind 2 are t = 1, 2, 3, 6 and 7 (items 0, 7, 1, 5, 4);
// item 5 at position 6 is the selected one.
constexpr u32 kDrawn[5] = {1, 2, 3, 6, 7};
constexpr u32 kSelectedPosition = 6;

Scene panel_scene(i16 g, i32 k, u64 length) {
  Scene sc;
  sc.g = g;
  sc.k = k;
  sc.count = 2;
  sc.length = length;
  sc.s[1].port = 7;
  sc.s[1].h = item_mask(5) | item_mask(2);
  sc.s[1].b = item_mask(5) | item_mask(2);
  return sc;
}

u16 half_of(const std::array<u8, 72>& q, u32 off) { return static_cast<u16>(q[off] | q[off + 1] << 8); }
u16 tmpl(u32 at, u32 off) { return rd16(at + off); }

// The box of position t at (x, y) as 0x3B2C28 patched it.
void expect_box(const std::array<u8, 72>& q, i32 x, i32 y, u32 t, bool selected) {
  for (u32 v = 0; v < 4; ++v) {
    EXPECT_EQ(half_of(q, 8 + 16 * v), static_cast<u16>(tmpl(0x440610, 8 + 16 * v) + 16 * x)) << "t " << t;
    EXPECT_EQ(half_of(q, 10 + 16 * v), static_cast<u16>(tmpl(0x440610, 10 + 16 * v) + 16 * y)) << "t " << t;
    for (u32 b = 0; b < 3; ++b) EXPECT_EQ(q[16 + 16 * v + b], ram(kColours + 3 * t)[b]) << "t " << t;
    EXPECT_EQ(q[19 + 16 * v], selected ? 0x80 : 0x38) << "t " << t;
  }
}

// The bar at (x, y) as 0x3B2B58 patched it.
void expect_bar(const std::array<u8, 72>& q, i32 x, i32 y) {
  EXPECT_EQ(half_of(q, 8), static_cast<u16>(16 * x + 0x6C00));
  EXPECT_EQ(half_of(q, 0x18), static_cast<u16>(16 * x + 0x7900));
  EXPECT_EQ(half_of(q, 10), static_cast<u16>(tmpl(0x4402F8, 10) + 16 * y));
}

u64 s64(i64 v) { return static_cast<u64>(v); }

// A panel's texts: at texts[number] the slot number m at (nx, ny) in
// `number_colour`; from texts[rows] rows 0 to 3 at xr from yr on, 18 apart,
// in `colour`, row 1 with its value t2 and text t3.
struct Tail {
  u64 number_colour;
  i32 nx, ny;
  u64 m;
  i32 xr, yr;
  u64 colour[4];
  u64 t2, t3;
};

void expect_tail(const std::vector<harness::StubCall>& texts, std::size_t number, std::size_t rows, const Tail& w) {
  ASSERT_GT(texts.size(), number);
  ASSERT_GE(texts.size(), rows + 4);
  const harness::StubCall& n = texts[number];
  EXPECT_EQ(n.a[0], 0x51E3B8u);
  EXPECT_EQ(n.a[1], 10u);
  EXPECT_EQ(n.a[2], 5u);
  EXPECT_EQ(n.a[3], w.number_colour);
  EXPECT_EQ(n.t[0], s64(w.nx));
  EXPECT_EQ(n.t[1], s64(w.ny));
  EXPECT_EQ(n.t[2], w.m) << "0x3B1418's word, sign-extended";
  const u32 formats[4] = {0x51E3C8, 0x51E3E0, 0x51E400, 0x51E418};
  for (u32 row = 0; row < 4; ++row) {
    const harness::StubCall& x = texts[rows + row];
    EXPECT_EQ(x.a[0], formats[row]) << row;
    EXPECT_EQ(x.a[1], 10u) << row;
    EXPECT_EQ(x.a[2], 4u) << row;
    EXPECT_EQ(x.a[3], w.colour[row]) << row;
    EXPECT_EQ(x.t[0], s64(w.xr)) << row;
    EXPECT_EQ(x.t[1], s64(w.yr + 18 * static_cast<i32>(row))) << row;
  }
  EXPECT_EQ(texts[rows + 1].t[2], w.t2);
  EXPECT_EQ(texts[rows + 1].t[3], w.t3);
}

// The stub calls from the first call to `target` on, `n` of them.
std::vector<u32> calls_from(const harness::Outcome& o, u32 target, std::size_t n) {
  std::vector<u32> r;
  for (const harness::StubCall& k : o.calls) {
    if (r.empty() && k.target != target) continue;
    if (r.size() < n) r.push_back(k.target);
  }
  return r;
}

// 0x3B1418's own charge: 16 when 0x3977B8 answers non-zero (the branch over
// the second load), 15 when it answers 0.
constexpr u64 number_charge(u64 table) { return table != 0 ? 16 : 15; }

TEST_F(Step, LayoutAPlacesThePanelAndDrawsTheItemsOfTheSlotsKind) {
  const struct {
    const char* what;
    i32 k;
    u64 length;
    i32 x, y, h;
    i32 adjust;  // T0[length mod 7], the length unsigned
    u64 table;   // 0x3977B8's answer: 0 picks 0x439B30
  } cases[] = {
      {"four ports: by slot", 4, 9, 300, 42, 0, 7, 1},
      {"three ports: by slot", 3, 0xFFFFFFF9u, 300, 42, 0, -13, 0},
      {"two ports: by count, slot 0 drawing none", 2, 0xFFFFFFF9u, 200, 60, 20, -13, 0x100000000ull},
      {"one port: by slot parity", 1, 14, 210, 260, 20, 3, sx(0x80000000)},
      {"a negative count: by slot parity", -1, 6, 210, 260, 20, 19, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Scene sc = panel_scene(9, k.k, k.length);
    sc.table = k.table;
    const harness::Setup s{.init = from_marked(kSp, kGp, [sc](EeContext&) { scene_fixture(sc); }),
                           .writes = kScreenWrites};
    EXPECT_EQ(harness::own_cycles(kStep, 0x3B1418, 0x3B1468, s).own, number_charge(k.table));
    const harness::Outcome o = harness::checked_run(kStep, s);
    const auto frames = stub_calls_to(o, 0x3CE258);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].a[0], 1u);
    EXPECT_EQ(frames[0].a[1], 299u);
    EXPECT_EQ(frames[0].a[2], 300u);
    EXPECT_EQ(frames[0].a[3], s64(k.x));
    EXPECT_EQ(frames[0].t[0], s64(k.y));
    // The frame is drawn at depth 0xFFB00 (unit 0x3CC000 records the word).
    bool seen = false;
    for (const draw_services::Call& d : draw_services::calls())
      if (d.target == 0x3CE258) {
        EXPECT_EQ(d.depth, 0xFFB00u);
        seen = true;
      }
    EXPECT_TRUE(seen);
    const auto lengths = stub_calls_to(o, 0x41022C);
    const auto texts = stub_calls_to(o, 0x3C6C60);
    const auto markers = stub_calls_to(o, 0x3BB890);
    ASSERT_EQ(lengths.size(), 5u);
    ASSERT_EQ(texts.size(), 5u + 5 + 1) << "five items, the number and four rows, the footer's title";
    ASSERT_EQ(g_quads.size(), 5u + 1) << "five boxes, row 0's bar";
    ASSERT_EQ(markers.size(), 2u) << "the selected item's; no row-1 arrow";
    for (u32 j = 0; j < 5; ++j) {
      const u32 t = kDrawn[j], item = kOrderOf[t];
      const bool sel = t == kSelectedPosition;
      const i32 x = k.x + 10 + static_cast<i32>(t), y = k.y + 20 * static_cast<i32>(t) + 1;
      const u32 s = value_text(value_of(1, item));
      EXPECT_EQ(lengths[j].a[0], s) << t;
      EXPECT_EQ(texts[j].a[0], 0x51E3A8u) << t;
      EXPECT_EQ(texts[j].a[1], sel ? 5u : 6u) << t;
      EXPECT_EQ(texts[j].a[2], s64(x + k.adjust)) << t;
      EXPECT_EQ(texts[j].a[3], s64(y)) << t;
      EXPECT_EQ(texts[j].t[0], s) << t;
      EXPECT_EQ(g_quad_kind[j], 0xFFEE0u);
      expect_box(g_quads[j], x, y, t, sel);
      if (sel) {
        EXPECT_EQ(markers[0].a[0], 0u);
        EXPECT_EQ(markers[0].a[1], s64(x - 20));
        EXPECT_EQ(markers[0].a[2], s64(y));
        EXPECT_EQ(markers[0].a[3], 5u);
        EXPECT_EQ(markers[1].a[0], 1u);
        EXPECT_EQ(markers[1].a[1], s64(x + 100));
        EXPECT_EQ(markers[1].a[2], s64(y));
        EXPECT_EQ(markers[1].a[3], 5u);
      }
    }
    // The number of slot 1 and its rows: the cursor on row 0, kind 2 (row 1
    // available), the flag byte 0.
    const i32 yr = k.y + 140 + k.h;
    expect_tail(texts, 5, 6,
                {11, k.x - 8, yr - 5, number_of(1, k.table), k.x + 60, yr, {11, 5, 5, 5}, 16, 0x530000});
    EXPECT_EQ(g_quad_kind[5], 0xFFEF0u);
    expect_bar(g_quads[5], k.x + 60, yr);
    EXPECT_EQ(texts[10].a[0], 0x51E448u) << "a panel was drawn: no empty text";
    // After the last item's markers: the number's lookup, the number, row
    // 0 and its bar, rows 1 to 3, then slot 2's turn.
    EXPECT_EQ(stub_calls_to(o, 0x3977B8).size(), 1u);
    EXPECT_EQ(calls_from(o, 0x3977B8, 8),
              (std::vector<u32>{0x3977B8, 0x3C6C60, 0x3C6C60, 0x3BB680, 0x3C6C60, 0x3C6C60, 0x3C6C60, 0x3B79E0}));
    ASSERT_FALSE(o.calls.empty());
    EXPECT_EQ(o.calls.back().target, 0x3CF608u);
    EXPECT_EQ(o.calls.back().a[0], 0u);
    EXPECT_EQ(rd32(kDepth), 0xFFB10u);
    EXPECT_EQ(rd32(kValues + 15), value_of(1, 5) | value_of(1, 6) << 8 | value_of(1, 7) << 16 | value_of(1, 8) << 24)
        << "selection only: no value changed";
    EXPECT_EQ(rd16(kRows + 2), 0u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// A cursor off row 0 shows no item in colour 5, but the selected item keeps
// its bright box and markers.
// A value byte of 0x85 indexes the value texts unsigned: the word 0x214
// bytes on, not the one 0x1EC bytes before.
TEST_F(Step, LayoutAIndexesTheValueTextsByAnUnsignedByte) {
  Scene sc = panel_scene(9, 4, 9);
  const u32 item = kOrderOf[kDrawn[0]];
  sc.s[1].item = static_cast<i32>(item);
  sc.s[1].value = 0x85;
  const harness::Outcome o = run(kStep, [&](EeContext&) {
    scene_fixture(sc);
    wr32(kValueTexts + 4 * 0x85, 0x5A0000);
    wr32(kValueTexts - 4 * 0x7B, 0x5B0000);
  }, kScreenWrites);
  const auto lengths = stub_calls_to(o, 0x41022C);
  ASSERT_EQ(lengths.size(), 5u);
  EXPECT_EQ(lengths[0].a[0], 0x5A0000u);
  for (u32 j = 1; j < 5; ++j) EXPECT_EQ(lengths[j].a[0], value_text(value_of(1, kOrderOf[kDrawn[j]]))) << j;
}

TEST_F(Step, LayoutAOffRowZeroDrawsTheSelectedItemInColourSix) {
  Scene sc = panel_scene(9, 4, 9);
  sc.s[1].row = 2;
  sc.table = 2;
  const harness::Outcome o = screen(sc);
  const auto texts = stub_calls_to(o, 0x3C6C60);
  ASSERT_EQ(texts.size(), 5u + 5 + 1);
  for (u32 j = 0; j < 5; ++j) EXPECT_EQ(texts[j].a[1], 6u) << j;
  EXPECT_TRUE(stub_calls_to(o, 0x3BB890).empty()) << "nothing is selected off row 0, no arrow off row 1";
  ASSERT_EQ(g_quads.size(), 5u + 1);
  for (u32 j = 0; j < 5; ++j) EXPECT_EQ(g_quads[j][19], 0x38);
  // The bar follows the cursor to row 2; slot 1 placed at (300, 42).
  expect_tail(texts, 5, 6, {11, 292, 42 + 140 - 5, sx(number_a(1)), 360, 182, {5, 5, 11, 5}, 16, 0x530000});
  EXPECT_EQ(g_quad_kind[5], 0xFFEF0u);
  expect_bar(g_quads[5], 360, 182 + 36);
  EXPECT_EQ(rd16(kRows + 2), 2u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
}

// Runs slot i's panel of layout A from the return point of 0x3B1418 with
// the frame as the step had made it; slots after i draw nothing.
struct RowsA {
  u16 cursor;
  u32 unavailable;  // sp+0xC8
  u8 flag;
};

harness::Outcome rows_a(Step& self, const RowsA& r, u64 m) {
  Scene sc;
  sc.g = 9;
  sc.k = 4;
  const harness::Setup s{
      .init = from_marked(kSp, kGp,
                          [sc, r, m](EeContext& c) {
                            scene_fixture(sc);
                            wr16(kRows + 2, r.cursor);
                            ram(kFlagBytes + 1)[0] = r.flag;
                            std::memset(ram(kSp), 0, 0x1A0);
                            wr32(kSp + 0xC8, r.unavailable);
                            wr32(kSp + 0xC0, 1);
                            wr32(kSp + 0xB8, 0);
                            wr32(kSp + 0xC4, 4);
                            wr64(kSp + 0x190, 0x1000);
                            c.gpr[v0].lo = m;
                            c.gpr[s1].lo = 1;
                            c.gpr[s2].lo = 300;
                            c.gpr[s4].lo = 42;
                            c.gpr[s6].lo = 42 + 140;
                            c.gpr[fp].lo = 360;
                          }),
      .writes = kScreenWrites,
      .frame = 0x1A0};
  (void)self;
  return harness::checked_run(0x3B3814, s);
}

TEST_F(Step, LayoutARowsShowTheCursorTheFlagAndTheUnavailableRow) {
  const struct {
    const char* what;
    RowsA r;
    u64 colour[4];  // rows 0 to 3
    u64 t2, t3;
  } cases[] = {
      {"cursor on 0", {0, 0, 0}, {11, 5, 5, 5}, 16, 0x530000},
      {"cursor on 1, flag 1", {1, 0, 1}, {5, 11, 5, 5}, 12, 0x530100},
      {"cursor on 2", {2, 0, 0}, {5, 5, 11, 5}, 16, 0x530000},
      {"cursor on 3, flag 1", {3, 0, 1}, {5, 5, 5, 11}, 12, 0x530100},
      {"row 1 unavailable, flag 1", {0, 1, 1}, {11, 22, 5, 5}, 16, 0x530000},
      {"row 1 unavailable under the cursor", {1, 1, 0}, {5, 22, 5, 5}, 16, 0x530000},
      {"a cursor of 0xFFFF matches no row", {0xFFFF, 0, 0}, {5, 5, 5, 5}, 16, 0x530000},
      {"cursor on 1, flag 0x81", {1, 0, 0x81}, {5, 11, 5, 5}, 12, 0x531000},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = rows_a(*this, k.r, 0x8000000000000007ull);
    const auto texts = stub_calls_to(o, 0x3C6C60);
    ASSERT_EQ(texts.size(), 6u) << "number, four rows, the footer's title";
    const i32 yr = 42 + 140;
    EXPECT_EQ(texts[0].a[0], 0x51E3B8u);
    EXPECT_EQ(texts[0].a[1], 10u);
    EXPECT_EQ(texts[0].a[2], 5u);
    EXPECT_EQ(texts[0].a[3], 11u);
    EXPECT_EQ(texts[0].t[0], 292u);
    EXPECT_EQ(texts[0].t[1], s64(yr - 5));
    EXPECT_EQ(texts[0].t[2], 0x8000000000000007ull);
    const u32 formats[4] = {0x51E3C8, 0x51E3E0, 0x51E400, 0x51E418};
    for (u32 row = 0; row < 4; ++row) {
      EXPECT_EQ(texts[1 + row].a[0], formats[row]) << row;
      EXPECT_EQ(texts[1 + row].a[1], 10u) << row;
      EXPECT_EQ(texts[1 + row].a[2], 4u) << row;
      EXPECT_EQ(texts[1 + row].a[3], k.colour[row]) << row;
      EXPECT_EQ(texts[1 + row].t[0], 360u) << row;
      EXPECT_EQ(texts[1 + row].t[1], s64(yr + 18 * static_cast<i32>(row))) << row;
    }
    EXPECT_EQ(texts[2].t[2], k.t2);
    EXPECT_EQ(texts[2].t[3], k.t3);
    EXPECT_EQ(texts[5].a[0], 0x51E448u);
    // The bar under the cursor's row (also row 1 when unavailable), and row 1's arrow.
    const u16 c = k.r.cursor;
    ASSERT_EQ(g_quads.size(), c < 4 ? 1u : 0u);
    if (c < 4) {
      EXPECT_EQ(g_quad_kind[0], 0xFFEF0u);
      expect_bar(g_quads[0], 360, yr + 18 * c);
    }
    const auto markers = stub_calls_to(o, 0x3BB890);
    ASSERT_EQ(markers.size(), c == 1 ? 1u : 0u);
    if (c == 1) {
      EXPECT_EQ(markers[0].a[0], 1u);
      EXPECT_EQ(markers[0].a[1], 300u + 281);
      EXPECT_EQ(markers[0].a[2], s64(yr + 18));
      EXPECT_EQ(markers[0].a[3], 5u);
    }
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + 0x1A0);
  }
}


TEST_F(Step, LayoutBDrawsOnlyTheActiveMemberOfItsGroupAndFramesItByGroup) {
  const struct {
    const char* what;
    u16 active;
    u64 member;
    i32 port;
    bool drawn;
    u64 colour;
    u64 table;  // 0x3977B8's answer
  } cases[] = {
      {"the member, a port", 1, 1, 7, true, 4, 1},
      {"the member, no port", 0xFFFF, 1, -1, true, 22, 0},
      {"inactive", 0, 1, 7, false, 0, 1},
      {"not the member", 1, 0x10001, 7, false, 0, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Scene sc;
    sc.g = 2;
    sc.count = 2;
    sc.member = k.member;
    sc.table = k.table;
    sc.s[1].port = k.port;
    sc.s[1].active = k.active;
    sc.s[1].group = 1;
    const harness::Setup s{.init = from_marked(kSp, kGp, [sc](EeContext&) { scene_fixture(sc); }),
                           .writes = kScreenWrites};
    const harness::Outcome o = harness::checked_run(kStep, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    if (k.drawn) {
      const auto frames = stub_calls_to(o, 0x3DC768);
      ASSERT_EQ(frames.size(), 1u);
      const u64 want[7] = {330, 12, 280, 240, 0xFFEE, 0x4040, 0x4040};
      for (u32 r = 0; r < 4; ++r) EXPECT_EQ(frames[0].a[r], want[r]) << r;
      for (u32 r = 0; r < 3; ++r) EXPECT_EQ(frames[0].t[r], want[4 + r]) << r;
      EXPECT_EQ(harness::own_cycles(kStep, 0x3B1418, 0x3B1468, s).own, number_charge(k.table));
      // Kind 2 with a port shows positions 1, 2, 3, 6 and 7, none selected
      // (S is 0); without one the kind is 0: no item, row 1 unavailable.
      const bool items = k.port >= 0;
      const std::size_t n = items ? 5 : 0;
      const auto texts = stub_calls_to(o, 0x3C6C60);
      ASSERT_EQ(texts.size(), 1 + n + 4) << "no footer text without G 9";
      EXPECT_EQ(stub_calls_to(o, 0x3977B8).size(), 1u);
      EXPECT_EQ(calls_from(o, 0x3977B8, 2), (std::vector<u32>{0x3977B8, 0x3C6C60}));
      expect_tail(texts, 0, 1 + n,
                  {k.colour, 338, 92, number_of(1, k.table), 376, 32 + 192, {11, items ? 5u : 22u, 5, 5}, 16, 0x530000});
      ASSERT_EQ(g_quads.size(), n + 1) << "the boxes, then row 0's bar";
      for (std::size_t j = 0; j < n; ++j) {
        const u32 t = kDrawn[j], item = kOrderOf[t];
        const i32 yt = 32 + 4 + 20 * static_cast<i32>(t);
        const harness::StubCall& x = texts[1 + j];
        EXPECT_EQ(x.a[0], 0x51E438u) << t;
        EXPECT_EQ(x.a[1], item_x(item)) << t;
        EXPECT_EQ(x.a[2], item_y(item) + 70u + 330 + 16) << t;
        EXPECT_EQ(x.a[3], s64(yt)) << t;
        EXPECT_EQ(x.t[0], item_label(item)) << t;
        EXPECT_EQ(x.t[1], s64(kT0Words[0] + 330 + 146)) << t;
        EXPECT_EQ(x.t[2], 6u) << t;
        EXPECT_EQ(x.t[3], value_text(value_of(1, item))) << t;
        expect_box(g_quads[j], 330 + 146, yt, t, false);
      }
      EXPECT_EQ(g_quad_kind[n], 0xFFEF0u);
      expect_bar(g_quads[n], 376, 32 + 192);
      EXPECT_TRUE(stub_calls_to(o, 0x3BB890).empty()) << "nothing selected, the cursor off row 1";
    } else {
      EXPECT_TRUE(stub_calls_to(o, 0x3DC768).empty());
      EXPECT_TRUE(stub_calls_to(o, 0x3C6C60).empty());
      EXPECT_TRUE(stub_calls_to(o, 0x3977B8).empty()) << "no panel: no number";
    }
    const auto members = stub_calls_to(o, 0x3AFFB8);
    if (k.active != 0) {
      ASSERT_EQ(members.size(), 1u) << "slot 1 only: the others are inactive";
      EXPECT_EQ(members[0].a[0], 1u);
      EXPECT_EQ(members[0].a[1], 0x8002u) << "player record 1's first halfword, unsigned";
    } else {
      EXPECT_TRUE(members.empty());
    }
  }
}

// Layout B's member test for a slot of group -1 (signed) takes the player
// record 0xB8A0 bytes below record 0; not the member, it draws nothing.
TEST_F(Step, LayoutBAsksForGroupMinusOnesMemberWithTheRecordBelowRecord0) {
  Scene sc;
  sc.g = 2;
  sc.count = 2;
  sc.member = 7;
  sc.s[1].port = 7;
  sc.s[1].active = 1;
  sc.s[1].group = 0xFFFF;
  const harness::Outcome o = run(kStep, [&](EeContext&) {
    scene_fixture(sc);
    wr16(kP0 - kRecordBytes, 0x0123);
  }, kScreenWrites);
  const auto members = stub_calls_to(o, 0x3AFFB8);
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0].a[0], sx(0xFFFFFFFFu));
  EXPECT_EQ(members[0].a[1], 0x0123u);
  EXPECT_TRUE(stub_calls_to(o, 0x3DC768).empty());
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
}

// Runs slot 1's panel of layout B at group 1's place (330, 32) from the
// return point of 0x3B1418, with the frame as the step had made it.
struct PanelB {
  u8 mode;
  u64 pick;
  u16 cursor;
  i32 x;  // the cursor row after the moves, sp+0xB0
  i32 sel;
  u32 unavailable;
  u8 flag;
  i32 item = -1;
  u8 value = 0;
};

harness::Outcome panel_b(const PanelB& p, u64 length) {
  Scene sc;
  sc.g = 2;
  sc.mode = p.mode;
  sc.pick = p.pick;
  sc.length = length;
  sc.s[1].item = p.item;
  sc.s[1].value = p.value;
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [sc, p](EeContext& c) {
                                               scene_fixture(sc);
                                               wr16(kRows + 2, p.cursor);
                                               ram(kFlagBytes + 1)[0] = p.flag;
                                               std::memset(ram(kSp), 0, 0x1A0);
                                               for (u32 j = 0; j < 7; ++j) wr32(kSp + 4 * j, static_cast<u32>(kT0Words[j]));
                                               wr32(kSp + 0xB0, static_cast<u32>(p.x));
                                               wr32(kSp + 0xAC, static_cast<u32>(p.sel));
                                               wr32(kSp + 0xC8, p.unavailable);
                                               wr64(kSp + 0x190, 0x1000);
                                               c.gpr[v0].lo = 0x66;
                                               c.gpr[s1].lo = 1;
                                               c.gpr[s2].lo = 330;
                                               c.gpr[s4].lo = 32;
                                               c.gpr[s3].lo = 4;
                                               c.gpr[s5].lo = 2;
                                             }),
                         .writes = kScreenWrites,
                         .frame = 0x1A0};
  return harness::checked_run(0x3B3A98, s);
}

TEST_F(Step, LayoutBItemsLeaveGapsForHiddenItemsAndShowTheirValues) {
  const struct {
    const char* what;
    PanelB p;
    u64 length;
    i32 adjust;
  } cases[] = {
      {"row 0, item 5 selected", {0, 0, 0, 0, 5, 0, 0}, 0xFFFFFFF9u, -13},
      {"row 2: colour 6 throughout", {0, 0, 2, 2, 5, 0, 0}, 9, 7},
      {"a value byte read signed", {0, 0, 0, 0, -1, 0, 0, 7, 0xFF}, 1, -5},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = panel_b(k.p, k.length);
    const auto texts = stub_calls_to(o, 0x3C6C60);
    ASSERT_EQ(texts.size(), 1u + 5 + 4);
    EXPECT_EQ(texts[0].a[0], 0x51E3B8u);
    EXPECT_EQ(texts[0].a[1], 10u);
    EXPECT_EQ(texts[0].a[2], 5u);
    EXPECT_EQ(texts[0].a[3], 4u);
    EXPECT_EQ(texts[0].t[0], 338u);
    EXPECT_EQ(texts[0].t[1], 92u);
    EXPECT_EQ(texts[0].t[2], 0x66u);
    const auto markers = stub_calls_to(o, 0x3BB890);
    ASSERT_EQ(g_quads.size(), 5u + (k.p.cursor == 0 || k.p.cursor == 2 ? 1 : 0));
    for (u32 j = 0; j < 5; ++j) {
      const u32 t = kDrawn[j], item = kOrderOf[t];
      const bool sel = static_cast<i32>(item) == k.p.sel;
      const i32 yt = 32 + 4 + 20 * static_cast<i32>(t);
      const u32 s = k.p.item == static_cast<i32>(item) ? 0x530100 : value_text(value_of(1, item));
      const harness::StubCall& x = texts[1 + j];
      EXPECT_EQ(x.a[0], 0x51E438u) << t;
      EXPECT_EQ(x.a[1], item_x(item)) << t;
      EXPECT_EQ(x.a[2], item_y(item) + 70u + 330 + 16) << t;
      EXPECT_EQ(x.a[3], s64(yt)) << t;
      EXPECT_EQ(x.t[0], item_label(item)) << t;
      EXPECT_EQ(x.t[1], s64(k.adjust + 330 + 146)) << t;
      EXPECT_EQ(x.t[2], sel && k.p.x == 0 ? 5u : 6u) << t;
      EXPECT_EQ(x.t[3], s) << t;
      expect_box(g_quads[j], 330 + 146, yt, t, sel);
    }
    if (k.p.sel == 5) {
      const i32 yt = 32 + 4 + 20 * 6;
      ASSERT_EQ(markers.size(), 2u);
      EXPECT_EQ(markers[0].a[0], 0u);
      EXPECT_EQ(markers[0].a[1], 330u + 128);
      EXPECT_EQ(markers[0].a[2], s64(yt));
      EXPECT_EQ(markers[1].a[0], 1u);
      EXPECT_EQ(markers[1].a[1], 330u + 244);
      EXPECT_EQ(markers[1].a[2], s64(yt));
    } else {
      EXPECT_TRUE(markers.empty());
    }
    EXPECT_TRUE(stub_calls_to(o, 0x3F1F08).empty());
  }
}

TEST_F(Step, LayoutBRowsWithModeEightAndTheUnavailableRow) {
  const struct {
    const char* what;
    PanelB p;
    u64 colour[4];
    bool bar;  // a bar under the cursor's row
    u64 t2, t3;
  } cases[] = {
      {"cursor 0", {0, 0, 0, 0, -1, 0, 0}, {11, 5, 5, 5}, true, 16, 0x530000},
      {"cursor 2", {0, 0, 2, 2, -1, 0, 1}, {5, 5, 11, 5}, true, 12, 0x530100},
      {"cursor 3: no bar", {0, 0, 3, 3, -1, 0, 0}, {5, 5, 5, 11}, false, 16, 0x530000},
      {"cursor 1 with the arrow", {0, 0, 1, 1, -1, 0, 1}, {5, 11, 5, 5}, true, 12, 0x530100},
      {"mode 8, cursor 0: rows 0 and 2 unavailable", {8, 0, 0, 0, -1, 0, 0}, {22, 5, 22, 5}, false, 16, 0x530000},
      {"mode 8, cursor 2", {8, 1, 2, 2, -1, 0, 0}, {22, 5, 22, 5}, false, 16, 0x530000},
      {"row 1 unavailable", {0, 0, 1, 1, -1, 1, 1}, {5, 22, 5, 5}, true, 16, 0x530000},
      {"cursor 2, flag 0x81", {0, 0, 2, 2, -1, 0, 0x81}, {5, 5, 11, 5}, true, 12, 0x531000},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = panel_b(k.p, 0);
    const auto texts = stub_calls_to(o, 0x3C6C60);
    ASSERT_EQ(texts.size(), 1u + 5 + 4);
    const u32 formats[4] = {0x51E3C8, 0x51E3E0, 0x51E400, 0x51E418};
    const i32 yr = 32 + 192;
    for (u32 row = 0; row < 4; ++row) {
      const harness::StubCall& x = texts[6 + row];
      EXPECT_EQ(x.a[0], formats[row]) << row;
      EXPECT_EQ(x.a[1], 10u) << row;
      EXPECT_EQ(x.a[2], 4u) << row;
      EXPECT_EQ(x.a[3], k.colour[row]) << row;
      EXPECT_EQ(x.t[0], 376u) << row;
      EXPECT_EQ(x.t[1], s64(yr + 18 * static_cast<i32>(row))) << row;
    }
    EXPECT_EQ(texts[7].t[2], k.t2);
    EXPECT_EQ(texts[7].t[3], k.t3);
    ASSERT_EQ(g_quads.size(), 5u + (k.bar ? 1 : 0));
    if (k.bar) {
      EXPECT_EQ(g_quad_kind[5], 0xFFEF0u);
      expect_bar(g_quads[5], 376, yr + 18 * k.p.cursor);
    }
    const auto markers = stub_calls_to(o, 0x3BB890);
    ASSERT_EQ(markers.size(), k.p.cursor == 1 ? 1u : 0u);
    if (k.p.cursor == 1) {
      EXPECT_EQ(markers[0].a[0], 1u);
      EXPECT_EQ(markers[0].a[1], 376u + 221);
      EXPECT_EQ(markers[0].a[2], s64(yr + 18));
    }
    // Mode 8: the value texts by position, position 5 by 0x3F1F08's answer.
    if (k.p.mode == 8) {
      EXPECT_EQ(stub_calls_to(o, 0x3F1F08).size(), 0u) << "position 5 holds item 2, not of kind 2";
      for (u32 j = 0; j < 5; ++j) EXPECT_EQ(texts[1 + j].t[3], mode_text(kDrawn[j])) << j;
    }
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  }
}

// Position 5 (item 2, kind 4) shows for kind 4: with mode 8 its text is the
// one of 0x43A140 when 0x3F1F08 answers non-zero.
TEST_F(Step, LayoutBModeEightAsksForPositionFivesText) {
  for (u64 pick : {0ull, 0x100000000ull, 1ull}) {
    SCOPED_TRACE(pick);
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [pick](EeContext& c) {
                                                 Scene sc;
                                                 sc.g = 2;
                                                 sc.mode = 8;
                                                 sc.pick = pick;
                                                 scene_fixture(sc);
                                                 std::memset(ram(kSp), 0, 0x1A0);
                                                 wr32(kSp + 0xAC, static_cast<u32>(-1));
                                                 wr64(kSp + 0x190, 0x1000);
                                                 c.gpr[v0].lo = 0;
                                                 c.gpr[s1].lo = 1;
                                                 c.gpr[s2].lo = 330;
                                                 c.gpr[s4].lo = 32;
                                                 c.gpr[s3].lo = 4;
                                                 c.gpr[s5].lo = 4;
                                               }),
                           .writes = kScreenWrites,
                           .frame = 0x1A0};
    const harness::Outcome o = harness::checked_run(0x3B3A98, s);
    ASSERT_EQ(stub_calls_to(o, 0x3F1F08).size(), 1u);
    // Kind 4: the positions whose item's kind set has bit 2.
    std::vector<u32> drawn;
    for (u32 t = 0; t < 8; ++t)
      if (kKinds[kOrderOf[t]] & 4) drawn.push_back(t);
    const auto texts = stub_calls_to(o, 0x3C6C60);
    ASSERT_EQ(texts.size(), 1u + drawn.size() + 4);
    for (u32 j = 0; j < drawn.size(); ++j) {
      const u32 want = drawn[j] == 5 && pick != 0 ? 0x54F000 : mode_text(drawn[j]);
      EXPECT_EQ(texts[1 + j].t[3], want) << drawn[j];
      ASSERT_LT(j, g_quads.size());
      expect_box(g_quads[j], 330 + 146, 32 + 4 + 20 * static_cast<i32>(drawn[j]), drawn[j], false);
    }
    // The stretch from the loop head 0x3B3AD8 to the next label, per position:
    // 15 where the kind leaves it out, 20 where it is drawn with x 0 and the
    // item not the selected one (the branch at 0x3B3B20 taken).
    EXPECT_EQ(harness::own_cycles(0x3B3A98, 0x3B3AD8, 0x3B3ADC, s).own, 20 * drawn.size() + 15 * (8 - drawn.size()));
  }
}


// ---- charges and entries ------------------------------------------------------------------------------

TEST_F(Step, TheSetUpSlotEndAndFooterChargeByTheirPaths) {
  // own_cycles counts a stretch for the label that starts it: the footer's
  // first block (to its first branch or call) counts with the slot loop's
  // end at 0x3B3E38, four passes of 6.
  const struct {
    const char* what;
    Scene sc;
    u64 setup, end, footer;
  } cases[] = {
      // G 2: 33 to the test, the two calls 2 each, 3 to the loop head; the
      // footer's 4; then 4 for the 0x800 test, 4 for G, 2 for 0x3B1890, 13.
      {"G 2, staying", [] { Scene s; s.g = 2; return s; }(), 40, 24 + 4, 4 + 4 + 2 + 13},
      // Leaving: the call 2 and the result's store 2 besides.
      {"G 2, leaving", leaving(2, 0x800, 0), 40, 24 + 4, 4 + 2 + 2 + 4 + 2 + 13},
      // G 9: 33, the call 2, the jump 2, the count call 2, 3; the footer's 4
      // and 17 to the title; 3 for the count, 8 to the empty text (no panel),
      // 4 for the leave bits, 4 for G, 6 to 0x3CF608, 2 for the jump, 13.
      {"G 9, no panel", [] { Scene s; s.g = 9; return s; }(), 42, 24 + 4 + 17, 3 + 8 + 4 + 4 + 6 + 2 + 13},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const Scene sc = k.sc;
    const harness::Setup s{.init = from_marked(kSp, kGp, [sc](EeContext&) { scene_fixture(sc); }),
                           .writes = kScreenWrites};
    EXPECT_EQ(harness::own_cycles(kStep, 0x3B2E08, 0x3B2EB8, s).own, k.setup);
    EXPECT_EQ(harness::own_cycles(kStep, 0x3B3E38, 0x3B3E50, s).own, k.end);
    EXPECT_EQ(harness::own_cycles(kStep, 0x3B3E50, 0x3B3F88, s).own, k.footer);
  }
}

TEST_F(Step, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = harness::entries_in<L>({{0x3B2E08, 0x3B3F88}});
  EXPECT_EQ(entries.size() - 1, 85u);
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         Scene sc;
                                         sc.g = 2;
                                         scene_fixture(sc);
                                         std::memset(ram(kSp), 0, 0x1A0);
                                         wr64(kSp + 0x190, 0x1000);
                                         wr32(kSp + 0xAC, static_cast<u32>(-1));
                                         const std::pair<u32, u64> regs[] = {
                                             {v0, 0},    {v1, 0},          {a0, 0},         {a1, 0},
                                             {s0, 0},    {s1, 1},          {s2, 100},       {s3, kItemTable},
                                             {s4, 0x440001}, {s5, 2},      {s6, 0},         {s7, kGp + 2},
                                             {fp, 360},  {t4, 0},          {t5, 0},         {t6, kItemTable}};
                                         for (const auto& [r, v] : regs) c.gpr[r].lo = v;
                                       }),
                   .writes = kScreenWrites,
                   .frame = 0x1A0};
  const std::vector<std::string> failures = harness::sweep_entries<L>(entries, s);
  for (const std::string& f : failures) ADD_FAILURE() << f;
}


// The frame's copy of 0x51E318 is seven words: the word after them on the
// stack keeps what it held. Without G 9 the set-up clears the request flags.
TEST_F(Step, TheSetUpCopiesSevenWordsAndClearsTheRequestFlagsWithoutG9) {
  constexpr u32 kFrame = kSp - 0x1A0;
  Scene sc;
  sc.g = 2;
  const harness::Outcome o = run(kStep, [sc](EeContext&) {
    scene_fixture(sc);
    wr32(kFrame + 0x1C, 0xA5A5A5A5);
    std::memset(ram(kFlags), 1, 3);
  }, kScreenWrites);
  for (u32 j = 0; j < 7; ++j) EXPECT_EQ(rd32(kFrame + 4 * j), static_cast<u32>(kT0Words[j])) << j;
  EXPECT_EQ(rd32(kFrame + 0x1C), 0xA5A5A5A5u);
  for (u32 f = 0; f < 3; ++f) EXPECT_EQ(ram(kFlags + f)[0], 0) << f;
  EXPECT_TRUE(stub_calls_to(o, 0x374CD8).empty()) << "no request left to play";
  EXPECT_EQ(rd64(kFrame + 0x190), 0x1000u) << "ra saved at sp+0x190";
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t8, sp, gp, ra}))
      << "s0-s7 and fp restored";
}

// Entry 348 (layout A's last return point) and entry 374 (layout B's) both
// go on with the slot loop's end: from either, the next slots and the footer
// run alike, 348 with its jump's 2 more.
TEST_F(Step, EntriesAfterEitherLayoutGoOnAtTheSlotLoopsEnd) {
  harness::Outcome out[2];
  const u32 starts[2] = {0x3B39B8, 0x3B3E38};
  for (u32 j = 0; j < 2; ++j) {
    Scene sc;
    sc.g = 2;
    sc.s[3].n = 0x4000;
    sc.s[3].port = 7;
    sc.count = 2;
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [sc](EeContext& c) {
                                                 scene_fixture(sc);
                                                 std::memset(ram(kSp), 0, 0x1A0);
                                                 wr64(kSp + 0x190, 0x1000);
                                                 c.gpr[s1].lo = 2;
                                               }),
                           .writes = kScreenWrites,
                           .frame = 0x1A0};
    out[j] = harness::checked_run(starts[j], s);
    EXPECT_EQ(rd16(kRows + 6), 1u) << "slot 3 handled";
    EXPECT_EQ(rd16(kRows + 4), 0u) << "slot 2 not handled again";
  }
  EXPECT_EQ(call_targets(out[0]), call_targets(out[1]));
  EXPECT_EQ(out[0].cycles, out[1].cycles + 2);
  EXPECT_EQ(stub_calls_to(out[1], 0x3BA888).size(), 1u);
}


// With K = 2 the second panel drawn takes count pair 1, whatever its slot:
// slot 2 after slot 1's panel (the count at 1) is framed at (210, 260).
TEST_F(Step, LayoutAWithTwoPortsPlacesTheSecondPanelByTheCount) {
  Scene sc;
  sc.g = 9;
  sc.k = 2;
  sc.count = 2;
  sc.table = 1;
  sc.s[2].port = 5;
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [sc](EeContext& c) {
                                               scene_fixture(sc);
                                               std::memset(ram(kSp), 0, 0x1A0);
                                               for (u32 j = 0; j < 7; ++j) wr32(kSp + 4 * j, static_cast<u32>(kT0Words[j]));
                                               for (u32 j = 0; j < 12; ++j) wr32(kSp + 0x20 + 4 * j, rd32(kPosA + 4 * j));
                                               wr32(kSp + 0xC0, 1);
                                               wr32(kSp + 0xC4, 2);
                                               wr64(kSp + 0x190, 0x1000);
                                               c.gpr[v0].lo = 0;
                                               c.gpr[s1].lo = 1;
                                               c.gpr[s2].lo = 200;
                                               c.gpr[s4].lo = 60;
                                               c.gpr[s6].lo = 60 + 140 + 20;
                                               c.gpr[fp].lo = 260;
                                             }),
                         .writes = kScreenWrites,
                         .frame = 0x1A0};
  EXPECT_EQ(harness::own_cycles(0x3B3814, 0x3B1418, 0x3B1468, s).own, number_charge(1)) << "slot 2's number";
  const harness::Outcome o = harness::checked_run(0x3B3814, s);
  const auto frames = stub_calls_to(o, 0x3CE258);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].a[3], 210u);
  EXPECT_EQ(frames[0].t[0], 260u);
  EXPECT_EQ(rd32(kSp + 0xC0), 2u) << "the count";
  // Kind 1: the positions whose item's kind set has bit 0.
  std::vector<u32> drawn;
  for (u32 t = 0; t < 8; ++t)
    if (kKinds[kOrderOf[t]] & 1) drawn.push_back(t);
  ASSERT_EQ(drawn, (std::vector<u32>{0, 1, 4, 6}));
  const auto texts = stub_calls_to(o, 0x3C6C60);
  ASSERT_EQ(texts.size(), 5u + drawn.size() + 5 + 1)
      << "slot 1's number and rows, slot 2's items, number and rows, the footer's title";
  for (u32 j = 0; j < drawn.size(); ++j)
    EXPECT_EQ(texts[5 + j].a[3], s64(260 + 20 * static_cast<i32>(drawn[j]) + 1)) << drawn[j];
  // Slot 1's tail, its number (v0) as given: the cursor on row 0, row 1 available.
  expect_tail(texts, 0, 1, {11, 192, 215, 0, 260, 220, {11, 5, 5, 5}, 16, 0x530000});
  // Slot 2's items: none selected (S is 0), the length 0 adjusting by T0[0].
  for (u32 j = 0; j < drawn.size(); ++j) {
    const u32 t = drawn[j], item = kOrderOf[t];
    const i32 x = 210 + 10 + static_cast<i32>(t);
    EXPECT_EQ(texts[5 + j].a[0], 0x51E3A8u) << t;
    EXPECT_EQ(texts[5 + j].a[1], 6u) << t;
    EXPECT_EQ(texts[5 + j].a[2], s64(x + kT0Words[0])) << t;
    EXPECT_EQ(texts[5 + j].t[0], value_text(value_of(2, item))) << t;
  }
  // Slot 2 of kind 1: row 1 unavailable; placed with the extra height 20.
  const i32 yr = 260 + 140 + 20;
  expect_tail(texts, 9, 10, {11, 202, yr - 5, sx(number_a(2)), 270, yr, {11, 22, 5, 5}, 16, 0x530000});
  EXPECT_EQ(texts[14].a[0], 0x51E448u);
  // Quads: slot 1's row-0 bar, slot 2's four boxes and its row-0 bar.
  ASSERT_EQ(g_quads.size(), 1u + drawn.size() + 1);
  expect_bar(g_quads[0], 260, 220);
  for (u32 j = 0; j < drawn.size(); ++j)
    expect_box(g_quads[1 + j], 210 + 10 + static_cast<i32>(drawn[j]), 260 + 20 * static_cast<i32>(drawn[j]) + 1,
               drawn[j], false);
  expect_bar(g_quads[5], 270, yr);
  EXPECT_TRUE(stub_calls_to(o, 0x3BB890).empty());
  const auto numbers = stub_calls_to(o, 0x3977B8);
  EXPECT_EQ(numbers.size(), 1u) << "slot 2's; slot 3 has no port";
  EXPECT_EQ(rd32(kDepth), 0xFFB10u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + 0x1A0);
}


// The slot head up to the input (0x3B2EB8-0x3B2F37) by the ownership path:
// 2 + 2 per slot with no stop pending; with one, 2 + 2, 2 to the group's
// call, 6 for its test, 8 to the member's call and 2 for its test (a member
// 5 more to the mode test, mode 8 then 3 to the owner's call and 2 for its
// test); 12 a slot when the group is inactive.
TEST_F(Step, TheSlotHeadChargesByTheOwnershipTests) {
  const struct {
    const char* what;
    bool stop;
    u8 mode;
    u16 group_active;
    u64 own;
  } cases[] = {
      {"no stop pending", false, 0, 1, 4 * 4},
      {"slot 1 the member", true, 0, 1, 27 + 3 * 22},
      {"slot 1 the member, mode 8", true, 8, 1, 32 + 3 * 22},
      {"the group inactive", true, 0, 0, 4 * 12},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Scene sc = leaving(2, 0, 0);
    if (!k.stop) {
      sc.stop = 0;
      for (SlotIn& x : sc.s) x.n = 0;  // all handled: no footer leave (it would ask 0x3B1920)
    }
    sc.mode = k.mode;
    sc.owner = 0;
    const u16 active = k.group_active;
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [sc, active](EeContext&) {
                                                 scene_fixture(sc);
                                                 wr16(gp_at(-0x7440), active);
                                               }),
                           .writes = kScreenWrites};
    EXPECT_EQ(harness::own_cycles(kStep, 0x3B2EB8, 0x3B2F38, s).own, k.own);
  }
}

}  // namespace
