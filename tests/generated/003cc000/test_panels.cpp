// The board screen's panel picture 0x3CC260, node icons 0x3CC6C8 and slot
// cursors 0x3CC9E0 of unit 0x3CC000 (with the harness probes). Units
// 0x3CC000 and 0x3D0000 run real, the packet routines among them; unit
// 0x398000 answers each display-list open with a packet of its own; unit
// 0x3C8000 answers call by call and notes the colour each call finds;
// every other unit is a recording stub. The match record, the node records,
// the item lists, the brightness words, the code and pair tables and the
// image records are fixtures.
#include "generated/units/00398000/e_00398000.h"
#include "generated/units/003c8000/e_003c8000.h"
#include "tests/generated/003cc000/sequence_packets.h"
#include "tests/generated/common/zeroed_registers.h"

ANSWERS_IN_TURN_UNIT(00398000)
ANSWERS_IN_TURN_UNIT(003c8000)

namespace {

using namespace draw_test;
using namespace sequence_packets;

// The layout the fixtures rely on: node records of 12 bytes, 36 of them; item lists of 96 bytes a
// slot with an entry every 12 bytes; and in the match record two slot records of 28 bytes from
// +32. The two lists end at 0x440C28 + 0xC0 = 0x440CE8, exactly where the match record begins.
constexpr u32 kM = 0x440CE8, kNodes = 0x440A68, kLists = 0x440C28;
constexpr u32 kPanel = 0x3CC260, kIcons = 0x3CC6C8, kCursors = 0x3CC9E0;
constexpr u32 kAltPanel = 0x3BEAB0, kNodeCheck = 0x3CBE88, kKindIcon = 0x3CBFB8, kBacking = 0x3BE038;

// Colours found by each call into unit 0x3C8000.
std::vector<u64> colours;
// The colour is one global word that the routine rewrites between icons, so it has to be read at
// the moment of each call. After the run only its last value would be left.
void note_colour(EeContext&, u32) { colours.push_back(rd64(kColour)); }

// Called from the init of a run, before the fixtures are written. The colour list is global, so
// without the clear here the colours of an earlier run would be counted with those of the next
// one.
void restart() {
  own_packets();
  answers_in_turn::observe = note_colour;
  colours.clear();
}

// ---- the panel picture ------------------------------------------------------------------------------

TEST_F(Draw, ThePanelPictureSitsAtItsPlaceAndRestoresTheDepth) {
  images();
  const struct {
    const char* what;
    u64 side, flag;
    u8 alt, mode;
    u32 checked;  // the word M + 20 + 4s
    u64 node_check;
    i32 x, y;     // 0: not drawn
    bool to_alt;
    // Cycles spent in the routine's own code, from 0x3CC260 up to 0x3CC3E0. They tell apart the
    // rows that draw nothing: 32 when the mode rules the panel out, 61 when the node check fails.
    u32 own;
  } cases[] = {
      {"side 0, flag 1", 0, 1, 0, 2, 7, 1, 41, 238, false, 71},
      {"side 1, flag 1", 1, 1, 0, 2, 7, 1, 475, 238, false, 71},
      {"side 0, flag 0", 0, 0, 0, 5, 0, 0, 138, 264, false, 73},
      {"side 1, flag 0 in mode 6", 1, 0, 0, 6, 0, 0, 376, 264, false, 73},
      {"flag 1 in mode 5: not drawn", 0, 1, 0, 5, 7, 1, 0, 0, false, 32},
      {"flag 1 in mode 6: not drawn", 1, 1, 0, 6, 7, 1, 0, 0, false, 32},
      // any non-zero flag counts: -1 is not below zero as the test is unsigned
      {"flag -1 in mode 5: not drawn", 0, ~u64{0}, 0, 5, 7, 1, 0, 0, false, 32},
      {"the node check due and failing", 1, 1, 0, 2, 0, 0, 0, 0, false, 61},
      {"the node check due and passing", 0, 1, 0, 7, 0, 1, 41, 238, false, 79},
      // a side of -1 is not zero as the test is unsigned: the right-hand place
      {"side -1, the node check due and passing", ~u64{0}, 1, 0, 2, 0, 1, 475, 238, false, 79},
      {"the alternate layout", 1, 0, 0x80, 2, 0, 0, 0, 0, true, 28},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // The picture is found in two steps. The pair (5, 2) selects pointer 8 * 5 + 2 = 42, which
    // leads to 0x600000, and the byte at +4 there is the code 0x13. Entry 0x13 of the table at
    // 0x5206B8, 8 bytes an entry, then names image 0x313.
    const u32 i = 0x13;  // the code of (5, 2)
    // An x of 0 marks a row without a panel, so its expected packet stays empty. A drawn panel is
    // expected at depth 0xFFFF0 whatever the depth word held before the call.
    const std::vector<u8> want =
        k.x ? sprite_alone(0x300 + i, 76, static_cast<u64>(k.x), static_cast<u64>(k.y), 0xFFFF0, 0x80808080ull)
            : std::vector<u8>{};
    harness::reset_run();
    answers_in_turn::answers[kNodeCheck] = {{k.node_check, 0}};
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [&](EeContext& c) {
                                                 restart();
                                                 images();
                                                 wr32(0x415840 + 4 * (8 * 5 + 2), 0x600000);
                                                 ram(0x600004)[0] = static_cast<u8>(i);
                                                 wr32(0x5206B8 + 8 * i, 0x300 + i);
                                                 ram(0x43B800)[0] = k.alt;
                                                 ram(0x43B7F8)[0] = k.mode;
                                                 // A side of -1 wraps in 32 bits: 4 * 0xFFFFFFFF is
                                                 // -4, so the word is written at M + 16, the place
                                                 // that the formula M + 20 + 4s gives.
                                                 wr32(kM + 20 + 4 * static_cast<u32>(k.side), k.checked);
                                                 // The top bit is set so that the restore is checked
                                                 // over the whole word, not just over the bits a
                                                 // depth would use.
                                                 wr32(kDepth, 0x80012345);
                                                 wr64(kColour, 0x80808080ull);
                                                 c.gpr[a0].lo = kM;
                                                 c.gpr[a1].lo = k.side;
                                                 c.gpr[a2].lo = k.flag;
                                                 c.gpr[a3].lo = 5;
                                                 c.gpr[t0].lo = 2;
                                               }),
                           .writes = kWrites};
    const harness::Outcome o = harness::checked_run(kPanel, s);
    EXPECT_EQ(rd32(kDepth), 0x80012345u);
    EXPECT_EQ(harness::own_cycles(kPanel, kPanel, 0x3CC3E0, s).own, k.own);
    if (k.to_alt) {
      // The alternate layout passes its arguments one register down: M is dropped, and the side,
      // the flag, 5 and 2 move from a1 to t0 into a0 to a3. That must be the one call the stubs
      // see.
      ASSERT_EQ(o.calls.size(), 1u);
      EXPECT_EQ(o.calls[0].target, kAltPanel);
      EXPECT_EQ(o.calls[0].a[0], k.side);
      EXPECT_EQ(o.calls[0].a[1], k.flag);
      EXPECT_EQ(o.calls[0].a[2], 5u);
      EXPECT_EQ(o.calls[0].a[3], 2u);
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      continue;
    }
    // The node check is due when the flag is exactly 1, the side's word is zero and the mode is
    // neither 5 nor 6. With that word at 7 the panel is drawn without asking.
    const bool checked = k.flag == 1 && k.checked == 0 && !(k.mode == 5 || k.mode == 6);
    const auto check = std::find_if(o.calls.begin(), o.calls.end(), [](const auto& c) { return c.target == kNodeCheck; });
    EXPECT_EQ(check != o.calls.end(), checked);
    if (checked) {
      // The check gets the side's slot record, M + 32 + 28s. For side -1 the 64-bit product wraps
      // to -28, which gives 0x440CEC.
      EXPECT_EQ(check->a[0], 0x440D08u + 28 * k.side);
    }
    if (!k.x) {
      EXPECT_EQ(opens(o, kOpen1), 0u);
      continue;
    }
    // A drawn panel takes four packets, and the sprite is the third of them, hence the offset of
    // two packets below.
    ASSERT_EQ(opens(o, kOpen1), 4u);
    EXPECT_EQ(bytes(kPackets + 2 * kPacketBytes, kPacketBytes), want);
  }
}

// The depth word is saved after the node check and given back only around a
// drawn panel: what the node check leaves there stays, drawn or not.
TEST_F(Draw, AnUndrawnPanelLeavesTheDepthWordAsTheNodeCheckLeftIt) {
  for (const u64 node_check : {u64{0}, u64{1}}) {
    SCOPED_TRACE(node_check);
    harness::reset_run();
    answers_in_turn::answers[kNodeCheck] = {{node_check, 0}};
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [&](EeContext& c) {
                                                 restart();
                                                 // This observer must be set after restart, which
                                                 // installs the colour observer and would otherwise
                                                 // replace it. It plays a node check that changes the
                                                 // depth word while the panel routine is running.
                                                 answers_in_turn::observe = [](EeContext&, u32 target) {
                                                   if (target == kNodeCheck) wr32(kDepth, 0x00055550);
                                                 };
                                                 images();
                                                 wr32(0x415840 + 4 * (8 * 5 + 2), 0x600000);
                                                 ram(0x600004)[0] = 0x13;
                                                 wr32(0x5206B8 + 8 * 0x13, 0x313);
                                                 ram(0x43B800)[0] = 0;
                                                 ram(0x43B7F8)[0] = 2;
                                                 wr32(kM + 20, 0);
                                                 wr32(kDepth, 0x80012345);
                                                 c.gpr[a0].lo = kM;
                                                 c.gpr[a1].lo = 0;
                                                 c.gpr[a2].lo = 1;
                                                 c.gpr[a3].lo = 5;
                                                 c.gpr[t0].lo = 2;
                                               }),
                           .writes = kWrites};
    harness::checked_run(kPanel, s);
    // The observer is global, so it is taken out here; otherwise later calls to the node check
    // could go on changing the depth word.
    answers_in_turn::observe = nullptr;
    // Had the depth been saved before the node check, the drawn case would give back 0x80012345
    // here.
    EXPECT_EQ(rd32(kDepth), 0x00055550u);
  }
}

// ---- the node icons ---------------------------------------------------------------------------------------

struct Board {
  // The routine draws a node whose active byte is not zero, whatever the value. Kinds and corners
  // are signed halfwords in the record.
  u8 active[36]{};
  i16 kind[36]{}, x[36]{}, y[36]{};
  u32 status[2]{}, node[2]{}, shown[2]{};
  u32 list[2][8]{};
  // What a node of kind 55 is drawn as while a cursor is on it, one word a slot.
  u32 kind55[2]{};
  u8 mode = 2, alt = 0;

  // Writes the whole fixture into guest memory. It has to run in the init of the run that reads
  // it.
  void put() const {
    for (u32 n = 0; n < 36; ++n) {
      const u32 r = kNodes + 12 * n;
      // Filler that varies with node and byte goes in first. The active byte at +5 and the
      // halfwords at +6, +8 and +10 then replace it, and bytes 0 to 4 keep it, so a read at a
      // wrong offset does not find zeros.
      for (u32 b = 0; b < 12; ++b) ram(r)[b] = static_cast<u8>(0x71 + n + 3 * b);
      ram(r + 5)[0] = active[n];
      wr16(r + 6, static_cast<u16>(kind[n]));
      wr16(r + 8, static_cast<u16>(x[n]));
      wr16(r + 10, static_cast<u16>(y[n]));
    }
    for (u32 s = 0; s < 2; ++s) {
      wr32(kM + 32 + 28 * s, status[s]);
      wr32(kM + 36 + 28 * s, node[s]);
      // The shown word is at +8 of the slot record, the same word that the cursor fixture further
      // down calls kind.
      wr32(kM + 40 + 28 * s, shown[s]);
      for (u32 k = 0; k < 8; ++k) wr32(kLists + 96 * s + 12 * k, list[s][k]);
      wr32(kGp - 27112 + 4 * s, kind55[s]);
    }
    ram(0x43B7F8)[0] = mode;
    ram(0x43B800)[0] = alt;
  }
};

// The first three arguments of an icon call, and the colour word found at that call. The values
// are 64 bits wide because the registers hold sign-extended words.
struct Icon {
  u64 kind, x, y, colour;
};

// The icons the level rules give, in node order.
std::vector<Icon> model(const Board& b, std::vector<std::pair<u64, u64>>& backings) {
  std::vector<Icon> icons;
  // The alternate layout moves each icon down by 52 and puts a backing at the same place as the
  // icon.
  const i32 off = b.alt ? 52 : 0;
  for (u32 n = 0; n < 36; ++n) {
    if (!b.active[n]) continue;
    if (b.alt) backings.push_back({sx(static_cast<u32>(b.x[n])), sx(static_cast<u32>(b.y[n] + off))});
    i32 kind = b.kind[n];
    u32 level = 128, matched = 0;
    for (u32 s = 0; s < 2; ++s) {
      // Out of play means status 3 in mode 1 or 6. In the other modes a slot of status 3 still
      // lights its node.
      if ((b.mode == 1 || b.mode == 6) && b.status[s] == 3) continue;
      if (b.node[s] != n || b.shown[s] != 1) continue;
      matched = s;
      // Slot 1 is looked at last and overwrites both the level and the matched slot, so it decides
      // when both cursors are on one node.
      level = 160;
      // The list is searched with the node's own kind, before 55 or 15 is replaced below. Both
      // sides are compared as signed 32-bit values, so a kind halfword of 0x8001 matches the list
      // word 0xFFFF8001.
      for (u32 k = 0; k < 8; ++k)
        if (static_cast<i32>(b.list[s][k]) == kind) level = 48;
    }
    // A cursor leaves the level at 160 or 48, so a level other than 128 means that a slot matched.
    // A node of kind 55 without a cursor keeps 55.
    if (level != 128 && kind == 55) kind = static_cast<i32>(b.kind55[matched]);
    // The level fills the three low bytes under a top byte of 0x80: 160 gives 0x80A0A0A0, 48 gives
    // 0x80303030 and 128 gives 0x80808080.
    const u64 colour = 0x80000000ull | level | level << 8 | level << 16;
    // Kind 15 becomes 36 only at this point. Node 7 is therefore dimmed because slot 1's list
    // holds 15, yet its icon is asked for as 36.
    icons.push_back({sx(static_cast<u32>(kind == 15 ? 36 : kind)), sx(static_cast<u32>(b.x[n])),
                     sx(static_cast<u32>(b.y[n] + off)), colour});
  }
  return icons;
}

// The board the icon cases start from; each case edits its own copy. Kinds, corners and cursors
// are chosen so that one pass meets the special kinds 55 and 15, a lit node and a dimmed one.
Board a_board() {
  Board b;
  for (u32 n = 0; n < 36; ++n) {
    // Nodes 4, 9 and so on up to 34 are inactive, which leaves 29 icons. The 0x80 keeps node 0
    // active, whose number alone would be zero.
    b.active[n] = n % 5 != 4 ? static_cast<u8>(0x80 | n) : 0;
    b.kind[n] = static_cast<i16>(n % 3 == 0 ? 55 : 10 + n);
    // Nodes 0 and 1 lie left of zero, at -30 and -10, and node 0 also above it, so the sign
    // extension of the corners is tested.
    b.x[n] = static_cast<i16>(-30 + 20 * n);
    b.y[n] = static_cast<i16>(-8 + 12 * n);
  }
  b.kind[7] = 15;
  b.node[0] = 3, b.shown[0] = 1;  // slot 0's cursor on node 3 (kind 55)
  b.node[1] = 7, b.shown[1] = 1;  // slot 1's cursor on node 7 (kind 15)
  b.kind55[0] = 0x11, b.kind55[1] = 0x22;
  b.list[1][5] = 15;             // dims node 7
  return b;
}

// The expected icons come from the model above, which is written apart from the routine. A case is
// an edit of the board, and the model and the guest memory are both filled from the edited copy.
TEST_F(Draw, TheNodeIconsTakeTheirLevelFromTheCursors) {
  const struct {
    const char* what;
    std::function<void(Board&)> edit;
  } cases[] = {
      {"two cursors on two nodes", [](Board&) {}},
      {"both cursors on node 3: slot 1 decides", [](Board& b) { b.node[1] = 3; }},
      {"slot 1 shown 0", [](Board& b) { b.shown[1] = 0; }},
      {"mode 1 with slot 1 out of play", [](Board& b) { b.mode = 1, b.status[1] = 3; }},
      {"mode 2 with slot 1 of status 3", [](Board& b) { b.status[1] = 3; }},
      {"the alternate layout", [](Board& b) { b.alt = 1; }},
      {"no node active", [](Board& b) { std::memset(b.active, 0, 36); }},
      // modes 0 and 7 sit next to 1 and 6: a slot of status 3 still counts
      {"mode 0 with slot 1 of status 3", [](Board& b) { b.mode = 0, b.status[1] = 3; }},
      {"mode 7 with slot 1 of status 3", [](Board& b) { b.mode = 7, b.status[1] = 3; }},
      {"mode 0x81 with slot 1 of status 3", [](Board& b) { b.mode = 0x81, b.status[1] = 3; }},
      // a kind of 0x8001 is -32767: it matches the list word 0xFFFF8001, not 0x8001
      {"a kind with the top bit set, found in slot 0's list",
       [](Board& b) { b.kind[3] = static_cast<i16>(0x8001), b.list[0][2] = 0xFFFF8001u; }},
      {"a kind with the top bit set, not in slot 1's list",
       [](Board& b) { b.kind[7] = static_cast<i16>(0x8002), b.list[1][5] = 0x8002; }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Board b = a_board();
    k.edit(b);
    std::vector<std::pair<u64, u64>> backings;
    const std::vector<Icon> want = model(b, backings);
    harness::reset_run();
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [&](EeContext& c) {
                                                 restart();
                                                 b.put();
                                                 c.gpr[a0].lo = kM;
                                               }),
                           .writes = kWrites};
    const harness::Outcome o = harness::checked_run(kIcons, s);
    std::vector<harness::StubCall> icons, backs;
    for (const auto& c : o.calls) {
      if (c.target == kKindIcon) icons.push_back(c);
      if (c.target == kBacking) backs.push_back(c);
    }
    ASSERT_EQ(icons.size(), want.size());
    // A colour is noted for each call into unit 0x3C8000, whichever routine is called. Equal
    // counts therefore also show that the icons are the sole calls into that unit.
    ASSERT_EQ(colours.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(icons[i].a[0], want[i].kind) << i;
      EXPECT_EQ(icons[i].a[1], want[i].x) << i;
      EXPECT_EQ(icons[i].a[2], want[i].y) << i;
      EXPECT_EQ(icons[i].a[3], 0u) << i;
      EXPECT_EQ(colours[i], want[i].colour) << i;
    }
    // Backings and icons are compared as two separate lists, so their order among each other is
    // not checked here.
    ASSERT_EQ(backs.size(), backings.size());
    for (std::size_t i = 0; i < backings.size(); ++i) {
      EXPECT_EQ(backs[i].a[0], backings[i].first) << i;
      EXPECT_EQ(backs[i].a[1], backings[i].second) << i;
    }
    for (const u32 r : {s0, s1, s2, s3, s4, s5, s6, s7, fp}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r));
    // With no active node the cost is fixed: 30 cycles to enter, 7 for each of the 36 nodes and 12
    // to leave, 294 in all.
    if (want.empty()) {
      EXPECT_EQ(harness::own_cycles(kIcons, kIcons, 0x3CC930, s).own, 30u + 36 * 7 + 12);
    }
  }
}

// ---- the cursors ------------------------------------------------------------------------------------

struct Cursors {
  // The fixture for one frame of the cursors: the pause word, two slots, their pulse and the
  // corners of their home nodes. By default both slots are shown and of kind 1, on different
  // nodes, with slot 0 brightening and slot 1 fading.
  u32 pause = 0;
  // The node values keep their low byte zero because the shown flag is ORed into it when they are
  // written. A new value should do the same, or the slot would read as shown regardless of the
  // flag.
  u32 status[2]{}, shown[2]{1, 1}, kind[2]{1, 1}, node[2]{0x400, 0x900};
  // The brightness of each slot and the amount added to it each unpaused frame. The routine
  // changes both.
  i32 g[2]{96, 200}, step[2]{6, -6};
  i16 hx[2]{100, 400}, hy[2]{50, 60};  // the home nodes' corners
  u8 mode = 2, alt = 0;

  void put() const {
    for (u32 b = 0; b < 0x60; ++b) ram(kM)[b] = static_cast<u8>(0x15 + 7 * b);
    wr32(kM + 28, pause);
    for (u32 s = 0; s < 2; ++s) {
      const u32 r = kM + 32 + 28 * s;
      wr32(r, status[s]);
      ram(r + 4)[0] = static_cast<u8>(shown[s]);
      wr32(r + 8, kind[s]);
      wr32(kGp - 27104 + 4 * s, static_cast<u32>(g[s]));
      wr32(kGp - 27096 + 4 * s, static_cast<u32>(step[s]));
      // The stride of 48 bytes is four node records, so slot 0's home is node 0 and slot 1's is
      // node 4.
      wr16(kNodes + 48 * s + 8, static_cast<u16>(hx[s]));
      wr16(kNodes + 48 * s + 10, static_cast<u16>(hy[s]));
    }
    // slot 0's and slot 1's words +4: the node, its low byte the shown flag
    wr32(kM + 36, node[0] | shown[0]);
    // Flag and node share one word: 0x900 with the flag 1 is stored as 0x901. Two slots on the
    // same node have equal words only if their flags are equal too, which matters for the gradient
    // strip.
    wr32(kM + 64, node[1] | shown[1]);
    ram(0x43B7F8)[0] = mode;
    ram(0x43B800)[0] = alt;
  }
};

// Besides the usual spans the cursors may write the two brightness words and the two steps, four
// words in a row from gp - 27104.
const Spans kCursorWrites = kWrites + Spans{{kGp - 27104, 16}};

// Runs one frame and carries the brightness and the step back into the caller's fixture, so that
// repeated calls continue the pulse. The run works from a copy, and the caller's fixture changes
// after it has ended.
harness::Outcome cursor_frame(Cursors& k) {
  harness::reset_run();
  answers_in_turn::answers[0x3CBE18] = {{6, 0}};
  const Cursors at = k;
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [at](EeContext& c) {
                                               restart();
                                               images();
                                               at.put();
                                               c.gpr[a0].lo = kM;
                                             }),
                         .writes = kCursorWrites};
  const harness::Outcome o = harness::checked_run(kCursors, s);
  for (u32 s = 0; s < 2; ++s) {
    k.g[s] = static_cast<i32>(rd32(kGp - 27104 + 4 * s));
    k.step[s] = static_cast<i32>(rd32(kGp - 27096 + 4 * s));
  }
  return o;
}

// Paused and hidden, neither slot may pulse or draw, so no call is seen. What remains is 26 cycles
// to enter, 18 for each slot and 12 to leave, 74 in all.
TEST_F(Draw, HiddenCursorsWhilePausedOnlyStepTheLoop) {
  Cursors k;
  k.pause = 1;
  k.shown[0] = k.shown[1] = 0;
  harness::reset_run();
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [&](EeContext& c) {
                                               restart();
                                               k.put();
                                               c.gpr[a0].lo = kM;
                                             }),
                         .writes = kCursorWrites};
  const harness::Outcome o = harness::checked_run(kCursors, s);
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(o.cycles, 26u + 2 * 18 + 12);
}

// Sixty frames are enough for both turns: 25 to climb from 96 to 246, 26 to fall to 90, and the
// rest climbing again.
TEST_F(Draw, TheCursorBrightnessPulsesWithItsOvershoot) {
  Cursors k;
  std::vector<i32> seen;
  for (u32 f = 0; f < 60; ++f) {
    cursor_frame(k);
    seen.push_back(k.g[0]);
  }
  // 96 climbs by 6 to 246, turns, falls to 90, turns again
  EXPECT_EQ(seen[0], 102);
  const auto top = std::max_element(seen.begin(), seen.end());
  EXPECT_EQ(*top, 246);
  // The lowest value is sought from the peak onward, so it belongs to the fall and not to the
  // start of the climb.
  EXPECT_EQ(*std::min_element(seen.begin() + (top - seen.begin()), seen.end()), 90);
  // A constant difference of 6 shows that the brightness passes its bounds and turns on the next
  // frame; it is not clamped to them.
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(std::abs(seen[i] - seen[i - 1]), 6) << i;
}

// The pulse turns down from 241 on and up below 96, the brightness read as
// signed: a word below zero (or a sum past 0x7FFFFFFF) is below both bounds.
TEST_F(Draw, TheCursorPulseTurnsAtItsBoundsSigned) {
  // The first two rows sit on either side of each bound. In the last one 0x7FFFFFFA + 6 wraps to
  // 0x80000000, which is negative when read as signed, so the step stays upward and does not turn
  // down.
  const struct {
    const char* what;
    i32 g0, step0, g1, step1;  // before the frame
    i32 want_g0, want_step0, want_g1, want_step1;
  } cases[] = {
      {"241 turns down, 240 does not", 235, 6, 234, 6, 241, -6, 240, 6},
      {"96 holds, 95 turns up", 102, -6, 101, -6, 96, -6, 95, 6},
      {"below zero turns up", -100, -6, 0x7FFFFFFA, 6, -106, 6, INT32_MIN, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Cursors k;
    k.g[0] = c.g0, k.step[0] = c.step0, k.g[1] = c.g1, k.step[1] = c.step1;
    harness::reset_run();
    answers_in_turn::answers[0x3CBE18] = {{7, 0}, {7, 0}};
    const Cursors at = k;
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [at](EeContext& e) {
                                                 restart();
                                                 images();
                                                 at.put();
                                                 e.gpr[a0].lo = kM;
                                               }),
                           .writes = kCursorWrites};
    harness::checked_run(kCursors, s);
    EXPECT_EQ(static_cast<i32>(rd32(kGp - 27104)), c.want_g0);
    EXPECT_EQ(static_cast<i32>(rd32(kGp - 27096)), c.want_step0);
    EXPECT_EQ(static_cast<i32>(rd32(kGp - 27100)), c.want_g1);
    EXPECT_EQ(static_cast<i32>(rd32(kGp - 27092)), c.want_step1);
    // the pulse's words: 14 a slot, one more for the turn down, three for the turn up
    u32 want = 0;
    for (const i32 g : {c.want_g0, c.want_g1}) want += 14 + (g >= 241 ? 1 : 0) + (g < 96 ? 3 : 0);
    // Only the pulse is measured, 0x3CCA78 to 0x3CCAC0. The three rows come to 29, 31 and 34
    // cycles for the two slots together.
    EXPECT_EQ(harness::own_cycles(kCursors, 0x3CCA78, 0x3CCAC0, s).own, want);
  }
}

// The rows separate what stops the pulse from what stops the drawing. A hidden slot, or one whose
// kind is not 1, still pulses but has no result sprite. A slot out of play in mode 6 does neither,
// so slot 1 stays at 200.
TEST_F(Draw, TheCursorsDrawSlotOneFirstAndHoldWhilePaused) {
  const struct {
    const char* what;
    std::function<void(Cursors&)> edit;
    i32 g0, g1;       // after the frame
    u32 results;      // result sprites drawn
  } cases[] = {
      {"both drawn", [](Cursors&) {}, 102, 194, 2},
      {"paused: no pulse, still drawn", [](Cursors& k) { k.pause = 1; }, 96, 200, 2},
      {"slot 0 hidden", [](Cursors& k) { k.shown[0] = 0; }, 102, 194, 1},
      {"slot 1 of kind 2", [](Cursors& k) { k.kind[1] = 2; }, 102, 194, 1},
      {"slot 1 of kind 0", [](Cursors& k) { k.kind[1] = 0; }, 102, 194, 1},
      {"slot 1 out of play in mode 6", [](Cursors& k) { k.mode = 6, k.status[1] = 3; }, 102, 200, 1},
      {"slot 1 of status 3 in mode 2", [](Cursors& k) { k.status[1] = 3; }, 102, 194, 2},
      {"a bound overshot: 240 + 6", [](Cursors& k) { k.g[0] = 240; }, 246, 194, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Cursors k;
    c.edit(k);
    const harness::Outcome o = cursor_frame(k);
    EXPECT_EQ(k.g[0], c.g0);
    EXPECT_EQ(k.g[1], c.g1);
    u32 results = 0;
    for (const auto& call : o.calls) results += call.target == 0x3CBE18;
    EXPECT_EQ(results, c.results);
    // The first letter picks the overshoot row, where 246 must have turned the step to -6. A new
    // row whose name begins with a small a would be held to this check too.
    if (c.what[0] == 'a') {
      EXPECT_EQ(k.step[0], -6);
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// The sprite 0x3CE318 run by itself on list 1 with the cursor's arguments: its packet.
std::vector<u8> cursor_sprite_alone(u64 image_index, u64 x, u64 y, u32 depth, u64 colour) {
  // This is a full run on the same guest memory, so it resets the harness and overwrites the
  // packet area. Call it before the run it is to be compared with, and keep the returned bytes.
  harness::reset_run();
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [=](EeContext& c) {
                                               own_packets();
                                               images();
                                               // The sprite takes depth and colour from the global
                                               // words, not from arguments, so both have to be set
                                               // to what the cursor routine will have there.
                                               wr32(kDepth, depth);
                                               wr64(kColour, colour);
                                               c.gpr[a0].lo = 1;
                                               c.gpr[a1].lo = 115;
                                               c.gpr[a2].lo = image_index;
                                               c.gpr[a3].lo = x;
                                               c.gpr[t0].lo = y;
                                               c.gpr[t1].lo = 55;
                                               c.gpr[t2].lo = 53;
                                             }),
                         .writes = kWrites};
  harness::checked_run(0x3CE318, s);
  return bytes(kPackets, kPacketBytes);
}

// Slot 1's sprite (image 117) comes before slot 0's (image 116), both with
// palette 115 at the home node's corner less one, 52 lower with the
// alternate layout, in the slot's brightness as a doubleword with a zero
// high word; each slot's result sprite follows its own.
TEST_F(Draw, TheCursorSpritesTakeTheirImagesPlacesAndColours) {
  const struct {
    const char* what;
    u8 alt;
    u32 pause;
    i32 g0, g1;
    // Rows that give no corners use these, the same as the fixture's defaults.
    i16 x0 = 100, y0 = 50, x1 = 400, y1 = 60;
  } cases[] = {
      {"plain layout", 0, 0, 96, 200},
      {"alternate layout", 0x80, 0, 96, 200},
      {"paused with brightness words past the bounds", 0, 1, -200, 0x8123},
      // halfwords 0x8000+ are corners below zero
      {"corners below zero", 0, 0, 96, 200, static_cast<i16>(0x8010), static_cast<i16>(0xFFF0),
       static_cast<i16>(0xFF00), static_cast<i16>(0x8000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Cursors k;
    k.alt = c.alt;
    k.pause = c.pause;
    k.g[0] = c.g0;
    k.g[1] = c.g1;
    k.hx[0] = c.x0, k.hy[0] = c.y0, k.hx[1] = c.x1, k.hy[1] = c.y1;
    // The pulse comes before the drawing, so the expected colour uses the brightness after the
    // step: 102 and 194 when running, the starting words when paused.
    const i32 g1 = c.pause ? c.g1 : c.g1 - 6, g0 = c.pause ? c.g0 : c.g0 + 6;
    const u64 off = c.alt ? 52 : 0;
    const auto colour = [](i32 g) {
      // The brightness is not cut to a byte, so high bits run into the neighbouring ones. The
      // paused word 0x8123 gives 0x81A3A323, and -200 gives 0xFFFFFF38.
      const u32 v = static_cast<u32>(g);
      return static_cast<u64>(0x80000000u | v << 16 | v << 8 | v);
    };
    // The one is taken off after the halfword has been extended to 32 bits. A corner of 0x8000 is
    // -32768 and its place is -32769, where halfword arithmetic would wrap to 32767.
    const auto place = [](i32 v) { return sx(static_cast<u32>(v)); };
    // Both expected packets are made before the real run, since each call to the helper resets the
    // harness and reuses the packet area.
    const std::vector<u8> want1 =
        cursor_sprite_alone(117, place(c.x1 - 1), place(c.y1 - 1) + off, 0x4567, colour(g1));
    const std::vector<u8> want0 =
        cursor_sprite_alone(116, place(c.x0 - 1), place(c.y0 - 1) + off, 0x4567, colour(g0));
    harness::reset_run();
    answers_in_turn::answers[0x3CBE18] = {{7, 0}, {7, 0}};  // no result picture: no packet of its own
    const Cursors at = k;
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [at](EeContext& e) {
                                                 restart();
                                                 images();
                                                 at.put();
                                                 wr32(kDepth, 0x4567);
                                                 e.gpr[a0].lo = kM;
                                               }),
                           .writes = kCursorWrites};
    const harness::Outcome o = harness::checked_run(kCursors, s);
    // per slot: the filter, the test state, the sprite, then the filter again
    ASSERT_EQ(opens(o, kOpen1), 8u);
    // At four packets a slot, the third of each group is the sprite: packet 2 for slot 1 and
    // packet 6 for slot 0.
    EXPECT_EQ(bytes(kPackets + 2 * kPacketBytes, kPacketBytes), want1);
    EXPECT_EQ(bytes(kPackets + 6 * kPacketBytes, kPacketBytes), want0);
    // the result sprites: slot 1's before slot 0's, each after its own cursor's packets
    std::vector<std::size_t> opens_before;
    std::vector<u64> sides;
    std::size_t n_opens = 0;
    for (const auto& call : o.calls) {
      if (call.target == kOpen1) ++n_opens;
      if (call.target == 0x3CBE18) opens_before.push_back(n_opens), sides.push_back(call.a[0]);
    }
    // Three opens before the first result and seven before the second put each result after its
    // slot's sprite and before the closing filter packet.
    EXPECT_EQ(opens_before, (std::vector<std::size_t>{3, 7}));
    EXPECT_EQ(sides, (std::vector<u64>{1, 0}));
  }
}

// The packet of the strip with vertex alphas (its tag: NREG 14), if any.
std::vector<u64> strip_packet() {
  // The place of the strip in the sequence is not assumed: the first sixteen packets are searched
  // for its tag, and an empty result means that no strip was drawn.
  for (u32 k = 0; k < 16; ++k) {
    const u32 p = kPackets + kPacketBytes * k;
    if (rd64(p) == 0xE400000000008001ull) {
      std::vector<u64> w;
      // The tag and its register list take two doublewords and the 14 registers one each, which
      // makes the 16 read here.
      for (u32 i = 0; i < 16; ++i) w.push_back(rd64(p + 8 * i));
      return w;
    }
  }
  return {};
}

// The cursors over k, slot 0's gradient at 120, checked in the three modes:
// the strip packet they leave.
std::vector<u64> strip_of(Cursors& k) {
  // Changes the caller's fixture. One unpaused frame adds 6, so the strip is drawn at 126, or
  // 0x7E.
  k.g[0] = 120;
  harness::reset_run();
  answers_in_turn::answers[0x3CBE18] = {{6, 0}};
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [&](EeContext& c) {
                                               restart();
                                               images();
                                               k.put();
                                               c.gpr[a0].lo = kM;
                                             }),
                         .writes = kCursorWrites};
  harness::checked_run(kCursors, s);
  return strip_packet();
}

// Both slots on one node must yield the strip, and on different nodes none. The colours are three
// doublewords apart, at 4, 7, 10 and 13, with the brightness in their top byte.
TEST_F(Draw, TheGradientStripReplacesSlotZerosSprite) {
  for (const bool same : {true, false}) {
    SCOPED_TRACE(same);
    Cursors k;
    if (same) k.node[1] = k.node[0];  // slot 0 on slot 1's node, slot 1's kind word 1
    const std::vector<u64> strip = strip_of(k);
    if (!same) {
      EXPECT_TRUE(strip.empty());
      continue;
    }
    ASSERT_EQ(strip.size(), 16u);
    // alphas 1 and 3 the brightness (126 after the step), 2 and 4 zero
    EXPECT_EQ(strip[4], 0x7E808080ull);
    EXPECT_EQ(strip[7], 0x808080ull);
    EXPECT_EQ(strip[10], 0x7E808080ull);
    EXPECT_EQ(strip[13], 0x808080ull);
  }
}

// The strip needs slot 1's node word equal to slot 0's in all 32 bits and
// slot 1's kind word 1: the test of their differences is unsigned.
TEST_F(Draw, TheGradientStripNeedsTheWholeNodeWordAndKindOne) {
  // The rows with high bits guard the comparison. 0x80000001 less 1 is 0x80000000, which would
  // pass for a value below one if it were read as signed.
  const struct {
    const char* what;
    std::function<void(Cursors&)> edit;
    bool strip;
  } cases[] = {
      {"the same node", [](Cursors& k) { k.node[1] = k.node[0]; }, true},
      {"node words apart in the top bit", [](Cursors& k) { k.node[1] = k.node[0] | 0x80000000u; }, false},
      {"node words apart in bit 30", [](Cursors& k) { k.node[1] = k.node[0] | 0x40000000u; }, false},
      {"the same node, slot 1 of kind 0: the difference is 1",
       [](Cursors& k) { k.node[1] = k.node[0], k.kind[1] = 0; }, false},
      {"the same node, slot 1 of kind 0x80000001",
       [](Cursors& k) { k.node[1] = k.node[0], k.kind[1] = 0x80000001u; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Cursors k;
    c.edit(k);
    EXPECT_EQ(strip_of(k).size(), c.strip ? 16u : 0u);
  }
}

// Enters the three routines at each of their entry points, also in mid-loop. The registers and the
// stack must therefore already hold what the skipped code would have put there.
TEST_F(Draw, ThePanelsIconsAndCursorsSweep) {
  testsupport::StderrCapture quiet;
  using U = kit::UnitInfo<0x3CC000>;
  const std::vector<u32> entries =
      harness::entries_in<U>({{0x3CC260, 0x3CC3E0}, {0x3CC6C8, 0x3CC930}, {0x3CC9E0, 0x3CCCB8}});
  EXPECT_EQ(entries.size() - 1, 24u);
  const harness::Setup setup{.init =
                                 [](EeContext& c) {
                                   zero_registers(c, kSp, kGp);
                                   restart();
                                   images();
                                   a_board().put();
                                   // The order matters: the cursor fixture overwrites the slot
                                   // records, the corners of nodes 0 and 4 and the two mode bytes
                                   // of the board, so its values are the ones in force.
                                   Cursors{}.put();
                                   // the loops on their last turns: node 35, slot 1, item 7; the cursor slot 0
                                   c.gpr[s0].lo = harness::sweep_address() < 0x3CC930 ? kNodes + 12 * 35 : kM;
                                   c.gpr[s1].lo = 35;
                                   c.gpr[s5].lo = harness::sweep_address() < 0x3CC930 ? kM : kM + 32;
                                   c.gpr[s7].lo = harness::sweep_address() < 0x3CC930 ? 1 : 0;
                                   c.gpr[fp].lo = kM + 60;
                                   c.gpr[a2].lo = 7;
                                   // The last entry of slot 1's list: 96 bytes for slot 0's list,
                                   // then 7 * 12 = 84.
                                   c.gpr[a3].lo = kLists + 96 + 84;
                                   c.gpr[s4].lo = kQuad;
                                   // An entry behind the prologue reloads saved registers that
                                   // were never stored. Filling the frame's 0xD0 bytes gives those
                                   // loads a known value.
                                   for (u32 k = 0; k < 0xD0; k += 8) wr64(kSp + k, 0x1000);
                                 },
                             .max_dispatches = 20000,
                             .writes = kCursorWrites,
                             .frame = 0xD0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(entries, setup)));
}

}  // namespace
