// The two-line layout check and the captions of the two sides of unit
// 0x3BC000 (0x3BC508, 0x3BC600-0x3BCB9F). The string copy 0x35C488 runs
// real; the formatted text printer 0x3C6C60 is the text stub, answering
// with a chosen advance and noting the text it was handed; the slot checks
// 0x3977C0, 0x3B00F0, 0x3B0078 and the layout query 0x35A578 answer by
// their arguments. The caption tables, the three formats and the mode
// values are fixtures written here.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/leaving_checks.h"
#include "tests/generated/common/stub_calls.h"
#include "tests/generated/common/text_stub.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/003bc000/caption_fixtures.h"
#include "tests/support/capture_stderr.h"

TEXT_STUB_UNIT()
ANSWERS_IN_TURN_UNIT(00358000)
ANSWERS_IN_TURN_UNIT(00394000)
ANSWERS_IN_TURN_UNIT(003b0000)

namespace {

using namespace unit_test;
using namespace caption_fixtures;
using L = kit::UnitInfo<0x3BC000>;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
constexpr u32 kLayout = 0x3BC508, kBoth = 0x3BC600, kBySlots = 0x3BC650, kByBits = 0x3BC828, kByEntry = 0x3BC868,
              kMiddle = 0x3BC998, kOfThree = 0x3BCA30;
constexpr u32 kPrinter = 0x3C6C60, kCopy = 0x35C488, kQuery = 0x35A578, kActive = 0x3977C0, kCheck = 0x3B00F0,
              kSideOf = 0x3B0078;
constexpr u32 kMode = kGp - 0x74D0, kBits = kGp - 0x74D8;
constexpr u32 kModeByte = 0x43B7F8, kLayoutByte = 0x43B800;
constexpr u32 kOwnEnd = 0x3BCBA0;

// The texts the printer was handed, in order.
std::vector<std::string> printed;
// The heading's advance; every other text answers kAdvance.
i32 heading_advance = 7;
constexpr u32 kAdvance = 0x55;

// What the slot checks answer, by slot.
struct Slots {
  std::array<i64, 4> active{-1, -1, -1, -1};  // 0x3977C0
  std::array<i64, 4> check{0, 0, 0, 0};       // 0x3B00F0
  std::array<i64, 4> side{0, 0, 0, 0};        // 0x3B0078(1, slot)
  i64 query = 0;                               // 0x35A578
};

// The layout: -1 one line, 0 two lines at 0x190, 1 two lines at 0x12A.
void set_layout(i32 layout) {
  wr16(kMode, layout < 0 ? 4 : 5);
  wr16(kMode + 2, 0x0102);  // the neighbour
  ram(kLayoutByte)[0] = 1;
  ram(kModeByte)[0] = layout == 1 ? 2 : 3;
}

void answer(const Slots& s) {
  using answers_in_turn::by_registers;
  const auto by_slot = [](const std::array<i64, 4>& a, int reg) {
    return [a, reg](EeContext& c) {
      const u64 slot = c.gpr[reg].lo;
      return slot < 4 ? static_cast<u64>(a[slot]) : u64{0xBAD};
    };
  };
  by_registers[kActive] = by_slot(s.active, a0);
  by_registers[kCheck] = by_slot(s.check, a0);
  by_registers[kSideOf] = by_slot(s.side, a1);
  const i64 q = s.query;
  by_registers[kQuery] = [q](EeContext&) { return static_cast<u64>(q); };
}

u64 by_entry_cycles(i32 layout, bool side);

// The one text of the one-line form: the prefix and the caption built in
// `buffer` (every byte, the terminator, nothing after), printed from there.
void expect_one_line(u32 buffer, const std::string& caption, u32 x, u32 y, u32 a3, u32 t0) {
  ASSERT_EQ(text_stub::texts().size(), 1u);
  const text_stub::Text& t = text_stub::texts()[0];
  EXPECT_EQ(t.format, buffer) << "the buffer on the frame";
  EXPECT_EQ(t.x, x);
  EXPECT_EQ(t.y, y);
  EXPECT_EQ(t.a3, a3);
  EXPECT_EQ(t.t0, t0);
  const std::string want = "<1>" + caption;
  EXPECT_EQ(printed[0], want);
  EXPECT_EQ(std::memcmp(ram(buffer), want.c_str(), want.size() + 1), 0);
  EXPECT_EQ(ram(buffer)[want.size() + 1], 0xCC);
}

// The two texts of the two-line form: the heading with the caption's text
// as its argument, then the second prefix and the caption from `buffer`.
void expect_two_lines(u32 buffer, u32 text, const std::string& caption, u32 x, u32 y, u32 t2) {
  ASSERT_EQ(text_stub::texts().size(), 2u);
  const text_stub::Text& h = text_stub::texts()[0];
  EXPECT_EQ(h.format, kHeading);
  EXPECT_EQ(h.x, 0xAu);
  EXPECT_EQ(h.y, 4u);
  EXPECT_EQ(h.a3, text) << "the caption's text";
  const text_stub::Text& t = text_stub::texts()[1];
  EXPECT_EQ(t.format, buffer);
  EXPECT_EQ(t.x, x);
  EXPECT_EQ(t.y, y);
  EXPECT_EQ(t.a3, 0xAu);
  EXPECT_EQ(t.t0, 4u);
  EXPECT_EQ(t.t1, 0x11u);
  EXPECT_EQ(t.t2, t2);
  const std::string want = "<2>" + caption;
  EXPECT_EQ(printed[1], want);
  EXPECT_EQ(std::memcmp(ram(buffer), want.c_str(), want.size() + 1), 0);
  EXPECT_EQ(ram(buffer)[want.size() + 1], 0xCC);
}
u64 of_three_cycles(const Slots& s, u64 side);

class Captions : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    heading_advance = 7;
    text_stub::width() = [](const text_stub::Text& t) -> u64 {
      printed.emplace_back(reinterpret_cast<const char*>(ram(t.format)));
      return t.format == kHeading ? sx(static_cast<u32>(heading_advance)) : kAdvance;
    };
  }
  void TearDown() override {
    text_stub::width() = nullptr;
    answers_in_turn::by_registers.clear();
  }

  static harness::Setup setup(std::function<void(EeContext&)> more) {
    return {.init = from_marked(kSp, kGp,
                                [more](EeContext& c) {
                                  printed.clear();
                                  text_stub::texts().clear();
                                  answers_in_turn::restart();
                                  std::memset(ram(kGp - 0x8000), 0, 0x8000);
                                  std::memset(ram(kSp - 0x400), 0xCC, 0x400);
                                  write_fixtures();
                                  if (more) more(c);
                                }),
            .memory = {{ram(kSp - 0x400), 0x400}}};
  }
  // The cycles the captions' own code charged (the string copy's own are its tests').
  static u64 own(u32 start, const harness::Setup& s) { return harness::own_cycles(start, kLayout, kOwnEnd, s).own; }
};

// ---- 0x3BC508 -----------------------------------------------------------------------------------------------

TEST_F(Captions, TheLayoutCheckAnswersByTheModeAndTheControlRecord) {
  const struct {
    u16 mode;
    u8 layout, mode_byte;
    i64 v0;
    u64 cycles;
  } cases[] = {
      {4, 1, 2, -1, 6},      {6, 1, 2, -1, 6},     {0x8005, 1, 2, -1, 6}, {0xFFFF, 0, 2, -1, 6},
      {5, 0, 2, -1, 10},     {5, 0, 0, -1, 10},    {5, 1, 2, 1, 11},      {5, 0x80, 2, 1, 11},
      {5, 1, 0, 0, 11},      {5, 1, 1, 0, 11},     {5, 1, 3, 0, 11},      {5, 0xFF, 0x82, 0, 11},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.mode << " " << int{k.layout} << " " << int{k.mode_byte});
    const harness::Outcome o = harness::checked_run(kLayout, setup([&k](EeContext&) {
      wr16(kMode, k.mode);
      wr16(kMode + 2, 5);  // the neighbour: a word load would see it
      ram(kLayoutByte)[0] = k.layout;
      ram(kLayoutByte)[1] = 2;
      ram(kLayoutByte)[-1] = 0;
      ram(kModeByte)[0] = k.mode_byte;
      ram(kModeByte)[1] = 2;
    }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, static_cast<u64>(k.v0));
    EXPECT_EQ(o.ctx.gpr[a0].lo, 0x440000u);
    EXPECT_EQ(o.ctx.gpr[v1].lo, k.mode != 5 ? sx(static_cast<i16>(k.mode)) : u64{k.layout});
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0}));
    EXPECT_TRUE(o.calls.empty());
    EXPECT_TRUE(o.stores.empty());
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- 0x3BC650 ---------------------------------------------------------------------------------------------

// The charges of 0x3BC650 from its entry to its return, from the stated blocks.
u64 by_slots_cycles(const Slots& s, i32 layout, bool side, bool less_width) {
  const bool loop_a = s.query != 0;
  u64 n = 18 + (loop_a ? 5 : 4);
  for (u32 k = 0; k < 4; ++k) {
    const bool last = k == 3;
    n += 2;
    if (s.active[k] < 0) n += 2 + (last ? (loop_a ? 6 : 7) : 3);
    else n += 4 + (last ? (loop_a ? 8 : 9) : 5);
  }
  n += layout < 0 ? 6 : 11;  // the check: mode 4, or mode 5 with the layout byte set
  if (layout < 0) n += 7 + 3 + 9 + (side ? 1 : 0) + (less_width ? 3 : 0) + 13;
  else n += 9 + 11 + 3 + 9 + 12;
  return n;
}

// The flag the four slots give: loop B (query 0) sets it for an active slot
// whose check answers 0, loop A for one whose check answers non-zero.
u32 flag_of(const Slots& s) {
  for (u32 k = 0; k < 4; ++k)
    if (s.active[k] >= 0 && ((s.query == 0) == (s.check[k] == 0))) return 1;
  return 0;
}

TEST_F(Captions, OneSidesCaptionFollowsTheFourSlots) {
  const Slots cases[] = {
      {},                                                                      // none active
      {.active = {0, -1, -1, -1}, .check = {0, 1, 1, 1}},                      // slot 0 active, check 0
      {.active = {-1, 5, 0x7FFFFFFF, -1}, .check = {0, 1, 2, 0}},             // active, checks non-zero
      {.active = {-1, -1, -1, 0}, .check = {1, 1, 1, 0}},                      // only the last slot
      {.active = {INT64_MIN, -1, -1, 0}, .check = {0, 0, 0, 0x80000000}, .query = 1},  // loop A, the last slot
      {.active = {0, 1, 2, 3}, .check = {0, 0, 0, 0}, .query = -0x80000000LL},  // loop A: none non-zero
      {.active = {0, 1, 2, 3}, .check = {0, 0, 7, 0}, .query = 2},              // loop A: slot 2
      {.active = {-1, -1, -1, -1}, .check = {1, 1, 1, 1}, .query = 1},          // loop A: none active
  };
  for (const Slots& k : cases) {
    SCOPED_TRACE(testing::Message() << "query " << k.query << " active " << k.active[0] << k.active[1] << k.active[2]
                                    << k.active[3] << " check " << k.check[0] << k.check[1] << k.check[2] << k.check[3]);
    const harness::Setup s = setup([&k](EeContext& c) {
      answer(k);
      set_layout(-1);
      c.gpr[a0].lo = 0, c.gpr[a3].lo = 0x100, c.gpr[t0].lo = 0x1C2, c.gpr[t1].lo = 5, c.gpr[t2].lo = 0;
    });
    const harness::Outcome o = harness::checked_run(kBySlots, s);
    // the checks: 0x3B00F0 only for the active slots, in order
    std::vector<u64> checked;
    for (const harness::StubCall& call : stub_calls_to(o, kCheck)) checked.push_back(call.a[0]);
    std::vector<u64> active;
    for (u32 slot = 0; slot < 4; ++slot)
      if (k.active[slot] >= 0) active.push_back(slot);
    EXPECT_EQ(checked, active);
    ASSERT_EQ(stub_calls_to(o, kActive).size(), 4u);
    for (u32 slot = 0; slot < 4; ++slot) EXPECT_EQ(stub_calls_to(o, kActive)[slot].a[0], slot);
    EXPECT_TRUE(stub_calls_to(o, kSideOf).empty());
    const u32 flag = flag_of(k);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0], "<1>" + text_of(kFlagTable, flag));
    EXPECT_EQ(own(kBySlots, s), by_slots_cycles(k, -1, false, false));
  }
}

TEST_F(Captions, TheOneLineFormPlacesTheCaptionBySideAndWidth) {
  const struct {
    u64 side, less_width;
    u32 x;
  } cases[] = {
      {0, 0, 0x100 - 0x10},
      {1, 0, 0x100 + 0x10},
      {sx(0x80000000), 0, 0x100 + 0x10},
      {0, 1, 0x100 - 0x10 - width_of(kFlagTable, 0)},
      {1, sx(0x80000000), 0x100 + 0x10 - width_of(kFlagTable, 0)},
      // the tests read the whole registers: a value in the upper half alone is non-zero
      {u64{1} << 32, u64{1} << 40, 0x100 + 0x10 - width_of(kFlagTable, 0)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.side << " " << k.less_width);
    const harness::Setup s = setup([&k](EeContext& c) {
      answer({});
      set_layout(-1);
      c.gpr[a0].lo = k.side, c.gpr[a3].lo = 0x100, c.gpr[t0].lo = sx(0xFFFF0123), c.gpr[t1].lo = 0x77;
      c.gpr[t2].lo = k.less_width;
    });
    const harness::Outcome o = harness::checked_run(kBySlots, s);
    // the caller's a1 and a2 are not read
    expect_one_line(kSp - 0x1A0, text_of(kFlagTable, 0), k.x, 0xFFFF0123u, 0x77, 0);
    // the copies: the prefix to sp, the caption to the terminator
    const auto copies = stub_calls_to(o, kCopy);
    EXPECT_TRUE(copies.empty()) << "the copy runs real";
    // the frame: the saves in their slots
    const u32 f = kSp - 0x1A0;
    const u32 saved[] = {s0, s1, s2, s3, s4, s5, s6, s7, fp};
    for (u32 r = 0; r < 9; ++r) EXPECT_EQ(rd64(f + 0x100 + 0x10 * r), harness::register_mark(saved[r])) << r;
    EXPECT_EQ(rd64(f + 0x190), 0x1000u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, at,
                                                ra}));
    EXPECT_EQ(own(kBySlots, s), by_slots_cycles({}, -1, k.side != 0, k.less_width != 0));
  }
}

// The width is an unsigned halfword: one below 0x8000 moves the caption left
// by itself as well.
TEST_F(Captions, TheOneLineFormTakesANarrowWidthAsItStands) {
  for (const u16 width : {u16{0x0123}, u16{0x7FFF}, u16{0}}) {
    SCOPED_TRACE(width);
    const harness::Setup s = setup([width](EeContext& c) {
      answer({});
      set_layout(-1);
      wr16(kFlagTable + 4, width);
      c.gpr[a0].lo = 1, c.gpr[a3].lo = 0x100, c.gpr[t0].lo = 0x1D0, c.gpr[t1].lo = 0x77, c.gpr[t2].lo = 1;
    });
    const harness::Outcome o = harness::checked_run(kBySlots, s);
    expect_one_line(kSp - 0x1A0, text_of(kFlagTable, 0), 0x100 + 0x10 - width, 0x1D0, 0x77, 0);
    EXPECT_EQ(own(kBySlots, s), by_slots_cycles({}, -1, true, true));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, at,
                                                ra}));
  }
}

TEST_F(Captions, TheTwoLineFormCentresUnderTheHalvedHeading) {
  const struct {
    i32 layout;
    u64 side;
    i32 advance;
    u32 x, y;
  } cases[] = {
      {0, 0, 7, 0xA0 - 3, 0x190},       {1, 0, 7, 0xA0 - 3, 0x12A},      {0, 1, 7, 0x1E0 - 3, 0x190},
      {1, 0, -7, 0xA0 + 3, 0x12A},      {0, 1, -7, 0x1E0 + 3, 0x190},   {1, 1, 0x141, 0x1E0 - 0xA0, 0x12A},
      {0, sx(0x80000000), 0x141, 0x1E0 - 0xA0, 0x190},                   {1, 0, 0, 0xA0, 0x12A},
      {1, u64{1} << 32, 7, 0x1E0 - 3, 0x12A},  // the side's upper half alone
      {0, 0, -1, 0xA0, 0x190},                 // -1 halves to 0, not -1
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.layout << " " << k.side << " " << k.advance);
    heading_advance = k.advance;
    const Slots slots{.active = {-1, 0, -1, -1}, .check = {1, 0, 1, 1}};  // flag 1
    const harness::Setup s = setup([&k, slots](EeContext& c) {
      answer(slots);
      set_layout(k.layout);
      c.gpr[a0].lo = k.side, c.gpr[a3].lo = 0x100, c.gpr[t0].lo = 0x1C2, c.gpr[t1].lo = 5;
      c.gpr[t2].lo = 1;  // not used by this form
    });
    harness::checked_run(kBySlots, s);
    // t2 as entered: only the table caption sets it
    expect_two_lines(kSp - 0x1A0, text_at(kFlagTable, 1), text_of(kFlagTable, 1), k.x, k.y, 1);
    EXPECT_EQ(own(kBySlots, s), by_slots_cycles(slots, k.layout, k.side != 0, true));
  }
}

// ---- 0x3BC600 ---------------------------------------------------------------------------------------------

TEST_F(Captions, BothSidesAreDrawnSideZeroFirst) {
  const Slots slots{.active = {2, -1, -1, -1}, .check = {0, 0, 0, 0}};  // flag 1
  const harness::Setup s = setup([slots](EeContext&) {
    answer(slots);
    set_layout(-1);
  });
  const harness::Outcome o = harness::checked_run(kBoth, s);
  ASSERT_EQ(text_stub::texts().size(), 2u);
  EXPECT_EQ(text_stub::texts()[0].x, 0xDu - 0x10);
  EXPECT_EQ(text_stub::texts()[1].x, 0x1CEu + 0x10);
  for (u32 k = 0; k < 2; ++k) {
    const text_stub::Text& t = text_stub::texts()[k];
    EXPECT_EQ(t.format, kSp - 0x10 - 0x1A0 + 0x10 * k) << "the second call is a jump: its frame one level up";
    EXPECT_EQ(t.y, 0x1C2u);
    EXPECT_EQ(t.a3, 5u);
    EXPECT_EQ(t.t0, 0u);
    EXPECT_EQ(printed[k], "<1>" + text_of(kFlagTable, 1));
  }
  EXPECT_EQ(stub_calls_to(o, kQuery).size(), 2u);
  EXPECT_EQ(rd64(kSp - 0x10), 0x1000u) << "ra at sp+0";
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.ctx.gpr[t2].lo, 0u);
  EXPECT_EQ(own(kBoth, s), 10u + by_slots_cycles(slots, -1, false, false) + 10 + by_slots_cycles(slots, -1, true, false));
}

// ---- 0x3BC828 ---------------------------------------------------------------------------------------------

TEST_F(Captions, TheBitsChooseTheDrawing) {
  enum Way { kNothing, kSlots, kThree };
  const struct {
    u16 bits;
    Way way;
  } cases[] = {
      {0x0000, kNothing}, {0x0040, kNothing}, {0xFF8F, kNothing}, {0x0010, kThree}, {0x0020, kThree},
      {0x0030, kThree},   {0xFFBF, kThree},   {0x0050, kSlots},   {0x0060, kSlots}, {0xFFFF, kSlots},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.bits);
    const Slots slots{};  // no slot active: entry 0 either way
    const harness::Setup s = setup([&k, slots](EeContext& c) {
      answer(slots);
      set_layout(-1);
      wr16(kBits, k.bits);
      wr16(kBits + 2, 0x0030);  // the neighbour
      c.gpr[a0].lo = 1, c.gpr[a1].lo = 0x120, c.gpr[a2].lo = 0x1B0, c.gpr[a3].lo = 9;
      c.gpr[t0].lo = 0x99, c.gpr[t2].lo = 0;
    });
    const harness::Outcome o = harness::checked_run(kByBits, s);
    const u64 t1_kept = o.ctx.gpr[t1].lo;
    EXPECT_EQ(t1_kept, 9u) << "t1 = a3 on every path";
    if (k.way == kNothing) {
      EXPECT_TRUE(o.calls.empty());
      EXPECT_TRUE(text_stub::texts().empty());
      EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, t1, a0, a1, a2, a3, t0, t2}));
      EXPECT_EQ(o.ctx.gpr[a1].lo, 0x120u);
      EXPECT_EQ(o.ctx.gpr[a2].lo, 0x1B0u);
      EXPECT_EQ(o.ctx.gpr[t0].lo, 0x99u);
      EXPECT_EQ(o.ctx.gpr[v1].lo, u64{k.bits}) << "the halfword, unsigned";
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
      EXPECT_EQ(o.cycles, 6u);
      continue;
    }
    if (k.way == kSlots) {
      // 0x3BC650 with the side, x = a1, y = a2, t1 = a3 and the width taken off
      expect_one_line(kSp - 0x1A0, text_of(kFlagTable, 0), 0x120u + 0x10 - width_of(kFlagTable, 0), 0x1B0, 9, 0);
      EXPECT_EQ(own(kByBits, s), 12u + by_slots_cycles(slots, -1, true, true));
    } else {
      // 0x3BCA30 with a0..a3 as they came: x = a1, y = a2 (in t0 too), the
      // printer's a3 = a3
      expect_one_line(kSp - 0xE0, text_of(kThreeTable, 0), 0x120u + 0x10 - width_of(kThreeTable, 0), 0x1B0, 9, 0x1B0);
      EXPECT_EQ(own(kByBits, s), 9u + of_three_cycles(slots, 1) + by_entry_cycles(-1, true));
    }
  }
}

// ---- 0x3BC868 ---------------------------------------------------------------------------------------------

// The charges of 0x3BC868 from its entry to its return.
u64 by_entry_cycles(i32 layout, bool side) {
  u64 n = 15 + (layout < 0 ? 6 : 11);
  if (layout < 0) n += 7 + 3 + 8 + (side ? 1 : 0) + 10;
  else n += 9 + 11 + 3 + 10 + 9;
  return n;
}

TEST_F(Captions, ACallersEntryIsDrawnWithItsWidthAlwaysTakenOff) {
  const struct {
    u64 side;
    u32 entry, x;
  } cases[] = {
      {0, 0, 0x200 - 0x10 - width_of(kOwnTable, 0)},
      {1, 3, 0x200 + 0x10 - width_of(kOwnTable, 3)},
      {sx(0xFFFFFFFF), 2, 0x200 + 0x10 - width_of(kOwnTable, 2)},
      {u64{1} << 33, 1, 0x200 + 0x10 - width_of(kOwnTable, 1)},  // the side's upper half alone
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.entry);
    const harness::Setup s = setup([&k](EeContext& c) {
      set_layout(-1);
      c.gpr[a0].lo = k.side, c.gpr[a1].lo = k.entry, c.gpr[a2].lo = kOwnTable, c.gpr[a3].lo = 0x200;
      c.gpr[t0].lo = 0x1A5, c.gpr[t1].lo = 0x66, c.gpr[t2].lo = 0;
    });
    const harness::Outcome o = harness::checked_run(kByEntry, s);
    // t0 as entered
    expect_one_line(kSp - 0xE0, text_of(kOwnTable, k.entry), k.x, 0x1A5, 0x66, 0x1A5);
    const u32 saved[] = {s0, s1, s2, s3, s4, s5};
    for (u32 r = 0; r < 6; ++r) EXPECT_EQ(rd64(kSp - 0xE0 + 0x70 + 0x10 * r), harness::register_mark(saved[r])) << r;
    EXPECT_EQ(rd64(kSp - 0xE0 + 0xD0), 0x1000u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, at,
                                                ra}));
    EXPECT_EQ(own(kByEntry, s), by_entry_cycles(-1, k.side != 0));
  }
}

TEST_F(Captions, ACallersEntryInTwoLines) {
  const struct {
    i32 layout;
    u64 side;
    i32 advance;
    u32 x, y;
  } cases[] = {
      {0, 0, 7, 0xA0 - 3, 0x190}, {1, 1, -7, 0x1E0 + 3, 0x12A}, {1, 0, 0x141, 0, 0x12A}, {0, 1, 0x141, 0x140, 0x190}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.layout << " " << k.side << " " << k.advance);
    heading_advance = k.advance;
    const harness::Setup s = setup([&k](EeContext& c) {
      set_layout(k.layout);
      c.gpr[a0].lo = k.side, c.gpr[a1].lo = 1, c.gpr[a2].lo = kOwnTable, c.gpr[a3].lo = 0x200;
      c.gpr[t0].lo = 0x1A5, c.gpr[t1].lo = 0x66, c.gpr[t2].lo = 0x5;
    });
    harness::checked_run(kByEntry, s);
    expect_two_lines(kSp - 0xE0, text_at(kOwnTable, 1), text_of(kOwnTable, 1), k.x, k.y, 0);
    EXPECT_EQ(own(kByEntry, s), by_entry_cycles(k.layout, k.side != 0));
  }
}

// ---- 0x3BC998 ---------------------------------------------------------------------------------------------

TEST_F(Captions, TheMiddleCaptionTakesTheFirstActiveSlot) {
  const struct {
    std::array<i64, 4> active;
    u32 entry, asked;
  } cases[] = {
      {{-1, -1, -1, -1}, 0, 4}, {{0, -1, -1, -1}, 1, 1}, {{-1, -1, 3, 0}, 1, 3},
      {{INT64_MIN, -1, -1, 0x7FFFFFFF}, 1, 4}, {{-1, -1, -1, INT64_MIN}, 0, 4},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.asked);
    Slots slots;
    slots.active = k.active;
    const harness::Setup s = setup([slots](EeContext& c) {
      answer(slots);
      set_layout(-1);
      wr16(kBits, 0x10);
      c.gpr[t2].lo = 0;
    });
    const harness::Outcome o = harness::checked_run(kMiddle, s);
    const auto asked = stub_calls_to(o, kActive);
    ASSERT_EQ(asked.size(), k.asked);
    for (u32 slot = 0; slot < k.asked; ++slot) {
      EXPECT_EQ(asked[slot].a[0], slot);
      EXPECT_EQ(asked[slot].a[1], harness::register_mark(a1)) << "a1 is set only on leaving the loop";
    }
    // side flag -1; y 0x149 in t0 too
    expect_one_line(kSp - 0xE0, text_of(kMiddleTable, k.entry), 0x140u + 0x10 - width_of(kMiddleTable, k.entry), 0x149,
                    5, 0x149);
    const bool found = k.entry == 1;
    const u64 head = found ? 17 + 7 * (k.asked - 1) + 15 : 17 + 7 * 3 + 2 + 14;
    EXPECT_EQ(own(kMiddle, s), head + by_entry_cycles(-1, true));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(Captions, TheMiddleCaptionNeedsABitOfThirtyHex) {
  for (const u16 bits : {u16{0}, u16{0x40}, u16{0xFFCF}}) {
    SCOPED_TRACE(bits);
    const harness::Outcome o = harness::checked_run(kMiddle, setup([bits](EeContext&) {
      answer({});
      wr16(kBits, bits);
    }));
    EXPECT_TRUE(o.calls.empty());
    EXPECT_TRUE(text_stub::texts().empty());
    EXPECT_EQ(o.cycles, 14u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0}));
    EXPECT_EQ(rd64(kSp - 0x40 + 0x30), 0x1000u) << "ra saved even so";
    for (u32 r = 0; r < 3; ++r) EXPECT_EQ(rd64(kSp - 0x40 + 0x10 * r), harness::register_mark(s0 + r)) << r;
  }
}

// ---- 0x3BCA30 ---------------------------------------------------------------------------------------------

// The charges of 0x3BCA30 from its entry to its jump into 0x3BC868.
u64 of_three_cycles(const Slots& s, u64 side) {
  const bool loop_a = s.query != 0;
  u64 n = 19 + 5;
  for (u32 k = 0; k < 4; ++k) {
    n += 2;
    if (s.active[k] < 0) n += 7;
    else if (!loop_a) n += 4 + (s.check[k] != 0 ? 7 : 9);
    else if (s.check[k] == 0) n += 4 + 8;
    else n += 4 + 4 + (static_cast<u64>(s.side[k]) == side ? 10 : 7);
  }
  return n + (loop_a ? 16 : 17);
}

TEST_F(Captions, ACaptionOfThreeFollowsTheSlotsAndTheSideFlag) {
  const struct {
    Slots slots;
    u64 side;
    u32 entry;
  } cases[] = {
      {{}, 0, 0},
      {{.active = {0, -1, -1, -1}, .check = {0, 1, 1, 1}}, 0, 1},
      {{.active = {0, -1, -1, -1}, .check = {0, 1, 1, 1}}, 1, 2},
      {{.active = {-1, 4, 4, 4}, .check = {0, 1, 0x80000000, 0}}, sx(0x80000000), 2},
      {{.active = {-1, 4, 4, -1}, .check = {0, 1, 2, 0}}, 1, 0},
      // loop A: the slot's side must be the side flag exactly
      {{.active = {0, 0, 0, 0}, .check = {1, 1, 0, 1}, .side = {1, 2, 0, 3}, .query = 1}, 0, 0},
      {{.active = {0, 0, 0, 0}, .check = {1, 0, 1, 1}, .side = {1, 0, 0, 3}, .query = 1}, 0, 1},
      {{.active = {0, 0, 0, 0}, .check = {1, 1, 0, 1}, .side = {0, 1, 1, 0}, .query = 1}, 1, 2},
      {{.active = {0, -1, 0, 0}, .check = {1, 1, 0, 1}, .side = {0, 1, 1, 0}, .query = -0x80000000LL}, 1, 0},
      {{.active = {0, 0, 0, 0}, .check = {0, 0, 0, 0}, .side = {0, 0, 0, 0}, .query = 1}, 0, 0},
      // a side flag with the sign bit matched: non-zero, so the second entry
      {{.active = {0, -1, 0, 0}, .check = {0, 1, 1, 1}, .side = {0, 0, -0x80000000LL, 1}, .query = 1},
       sx(0x80000000), 2},
      {{.active = {0, 0, -1, 0}, .check = {1, 0, 0, 1}, .side = {-1, 0, 0, 0}, .query = 1}, sx(0xFFFFFFFF), 2},
  };
  u32 n = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(n++);
    const harness::Setup s = setup([&k](EeContext& c) {
      answer(k.slots);
      set_layout(-1);
      wr16(kBits, 0x20);
      c.gpr[a0].lo = k.side, c.gpr[a1].lo = 0x180, c.gpr[a2].lo = 0x1D0, c.gpr[a3].lo = 3;
    });
    const harness::Outcome o = harness::checked_run(kOfThree, s);
    // 0x3B0078 asked (1, slot) only in loop A, for the slots whose check answered non-zero
    std::vector<u64> sided;
    for (const harness::StubCall& call : stub_calls_to(o, kSideOf)) {
      EXPECT_EQ(call.a[0], 1u);
      sided.push_back(call.a[1]);
    }
    std::vector<u64> want_sided;
    for (u32 slot = 0; slot < 4; ++slot)
      if (k.slots.query != 0 && k.slots.active[slot] >= 0 && k.slots.check[slot] != 0) want_sided.push_back(slot);
    EXPECT_EQ(sided, want_sided);
    expect_one_line(kSp - 0xE0, text_of(kThreeTable, k.entry),
                    (k.side != 0 ? 0x190u : 0x170u) - width_of(kThreeTable, k.entry), 0x1D0, 3, 0x1D0);
    EXPECT_EQ(own(kOfThree, s), of_three_cycles(k.slots, k.side) + by_entry_cycles(-1, k.side != 0));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, at,
                                                ra}));
  }
}

TEST_F(Captions, ACaptionOfThreeNeedsABitOfThirtyHex) {
  const harness::Outcome o = harness::checked_run(kOfThree, setup([](EeContext& c) {
    answer({});
    wr16(kBits, 0xFFCF);
    c.gpr[a0].lo = 1;
  }));
  EXPECT_TRUE(o.calls.empty());
  EXPECT_TRUE(text_stub::texts().empty());
  EXPECT_EQ(o.cycles, 28u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, a0}));
  EXPECT_EQ(o.ctx.gpr[a0].lo, 1u);
  // the saves in their slots (the frame the jump into 0x3BC868 would reuse)
  const u32 saved[] = {s0, s1, s2, s3, s4, s5, s6, s7};
  for (u32 r = 0; r < 8; ++r) EXPECT_EQ(rd64(kSp - 0x90 + 0x10 * r), harness::register_mark(saved[r])) << r;
  EXPECT_EQ(rd64(kSp - 0x90 + 0x80), 0x1000u);
}

// ---- the charges from each start point ------------------------------------------------------------------

// Entered at an inner entry on the frame its routine made (ra's slot holding
// 0x1000), each run goes on to the routine's return; the sums are the charges
// stated for each start point along the path, the layout check (mode 4: 6) and
// 0x3BC868 (side 0: 49, side non-zero: 50) included where the path reaches them.
// Every slot check answers "not active", 0x3B00F0 and 0x3B0078 answer 1.
TEST_F(Captions, EachStartPointChargesItsStatedBlocks) {
  using Regs = std::vector<std::pair<u32, u64>>;
  struct Start {
    u32 at;
    u32 frame, ra_slot;
    Regs regs;
    u64 cycles;
  };
  constexpr u32 kF1 = kSp - 0x1A0, kF2 = kSp - 0xE0;
  // 0x3BC650's registers: the entry of table 0x51EEE0, x, y, the side, t2, the printer's a3
  const Regs by_slots = {{s0, kFlagTable}, {s1, 0x100}, {s2, 0}, {s3, 1}, {s4, 0x1C2},
                         {s5, 0},          {s6, 0},     {s7, 5}, {fp, 0x520000}};
  const auto with = [](Regs r, const Regs& more) {
    r.insert(r.end(), more.begin(), more.end());
    return r;
  };
  constexpr u64 kOneLine = 6 + 7 + 3 + 9 + 13;  // from the layout check's call to the return, s5 = s6 = 0
  const Regs by_entry = {{s0, 0x200}, {s1, kOwnTable + 8}, {s2, 0x1A5}, {s3, 0}, {s4, 0x66}, {s5, 0}};
  const Regs middle = {{s1, 0}, {s2, 0x520000}};
  const Regs of_three = {{s1, 0}, {s2, 0}, {s3, 1}, {s4, 0x180}, {s5, 0x1D0}, {s6, 3}, {s7, 0x520000}};
  const Start cases[] = {
      // 0x3BC600: the second side's call
      {0x3BC628, 0x10, 0x00, {}, 10 + by_slots_cycles({}, -1, true, false)},
      // 0x3BC650: the choice of loop, the loops, the one-line and two-line forms
      {0x3BC698, 0x1A0, 0x190, with(by_slots, {{v0, 0}}), 4 + 3 * 7 + 11 + kOneLine},
      {0x3BC698, 0x1A0, 0x190, with(by_slots, {{v0, 1}}), 5 + 3 * 7 + 10 + kOneLine},
      {0x3BC6A8, 0x1A0, 0x190, with(by_slots, {{s0, 0}}), 3 * 7 + 11 + kOneLine},
      {0x3BC6A8, 0x1A0, 0x190, with(by_slots, {{s0, 3}}), 2 + 9 + kOneLine},
      {0x3BC6B0, 0x1A0, 0x190, with(by_slots, {{s0, 3}, {v0, sx(-1)}}), 9 + kOneLine},
      {0x3BC6B0, 0x1A0, 0x190, with(by_slots, {{s0, 2}, {v0, sx(-1)}}), 5 + 2 + 9 + kOneLine},
      {0x3BC6B0, 0x1A0, 0x190, with(by_slots, {{s0, 3}, {v0, 0}}), 4 + 9 + kOneLine},
      {0x3BC6C0, 0x1A0, 0x190, with(by_slots, {{s0, 3}, {v0, 1}}), 9 + kOneLine},
      {0x3BC6C0, 0x1A0, 0x190, with(by_slots, {{s0, 2}, {v0, 1}}), 5 + 2 + 9 + kOneLine},
      {0x3BC6E8, 0x1A0, 0x190, with(by_slots, {{s0, 0}}), 3 * 7 + 10 + kOneLine},
      {0x3BC6E8, 0x1A0, 0x190, with(by_slots, {{s0, 3}}), 2 + 8 + kOneLine},
      {0x3BC6F0, 0x1A0, 0x190, with(by_slots, {{s0, 3}, {v0, sx(-1)}}), 8 + kOneLine},
      {0x3BC6F0, 0x1A0, 0x190, with(by_slots, {{s0, 2}, {v0, sx(-1)}}), 5 + 2 + 8 + kOneLine},
      {0x3BC6F0, 0x1A0, 0x190, with(by_slots, {{s0, 3}, {v0, 0}}), 4 + 8 + kOneLine},
      {0x3BC700, 0x1A0, 0x190, with(by_slots, {{s0, 3}, {v0, 0}}), 8 + kOneLine},
      {0x3BC700, 0x1A0, 0x190, with(by_slots, {{s0, 2}, {v0, 0}}), 5 + 2 + 8 + kOneLine},
      {0x3BC720, 0x1A0, 0x190, with(by_slots, {{v0, sx(-1)}}), 7 + 3 + 9 + 13},
      {0x3BC720, 0x1A0, 0x190, with(by_slots, {{v0, sx(-1)}, {s5, 1}}), 7 + 3 + 10 + 13},
      {0x3BC720, 0x1A0, 0x190, with(by_slots, {{v0, sx(-1)}, {s6, 1}}), 7 + 3 + 12 + 13},
      {0x3BC720, 0x1A0, 0x190, with(by_slots, {{v0, sx(-1)}, {s5, 1}, {s6, 1}}), 7 + 3 + 13 + 13},
      {0x3BC720, 0x1A0, 0x190, with(by_slots, {{v0, 0}}), 9 + 11 + 3 + 9 + 12},
      {0x3BC720, 0x1A0, 0x190, with(by_slots, {{v0, 1}}), 9 + 11 + 3 + 9 + 12},
      {0x3BC73C, 0x1A0, 0x190, with(by_slots, {{v0, kF1}}), 3 + 9 + 13},
      {0x3BC748, 0x1A0, 0x190, with(by_slots, {{v0, kF1}}), 9 + 13},
      {0x3BC748, 0x1A0, 0x190, with(by_slots, {{v0, kF1}, {s5, 1}}), 10 + 13},
      {0x3BC748, 0x1A0, 0x190, with(by_slots, {{v0, kF1}, {s6, 1}}), 12 + 13},
      {0x3BC748, 0x1A0, 0x190, with(by_slots, {{v0, kF1}, {s5, 1}, {s6, 1}}), 13 + 13},
      {0x3BC77C, 0x1A0, 0x190, by_slots, 13},
      {0x3BC79C, 0x1A0, 0x190, with(by_slots, {{v0, 7}, {s4, 0x190}}), 11 + 3 + 9 + 12},
      {0x3BC7C8, 0x1A0, 0x190, with(by_slots, {{v0, kF1}, {s4, 0x190}}), 3 + 9 + 12},
      {0x3BC7D4, 0x1A0, 0x190, with(by_slots, {{v0, kF1}, {s4, 0x190}}), 9 + 12},
      {0x3BC7F8, 0x1A0, 0x190, by_slots, 12},
      // 0x3BC868
      {0x3BC8A4, 0xE0, 0xD0, with(by_entry, {{v0, sx(-1)}}), 7 + 3 + 8 + 10},
      {0x3BC8A4, 0xE0, 0xD0, with(by_entry, {{v0, sx(-1)}, {s5, 1}}), 7 + 3 + 9 + 10},
      {0x3BC8A4, 0xE0, 0xD0, with(by_entry, {{v0, 0}}), 9 + 11 + 3 + 10 + 9},
      {0x3BC8C0, 0xE0, 0xD0, with(by_entry, {{v0, kF2}}), 3 + 8 + 10},
      {0x3BC8CC, 0xE0, 0xD0, with(by_entry, {{v0, kF2}}), 8 + 10},
      {0x3BC8CC, 0xE0, 0xD0, with(by_entry, {{v0, kF2}, {s5, 1}}), 9 + 10},
      {0x3BC8F0, 0xE0, 0xD0, by_entry, 10},
      {0x3BC910, 0xE0, 0xD0, with(by_entry, {{v0, 7}, {s2, 0x190}}), 11 + 3 + 10 + 9},
      {0x3BC93C, 0xE0, 0xD0, with(by_entry, {{v0, kF2}, {s2, 0x190}}), 3 + 10 + 9},
      {0x3BC948, 0xE0, 0xD0, with(by_entry, {{v0, kF2}, {s2, 0x190}}), 10 + 9},
      {0x3BC970, 0xE0, 0xD0, by_entry, 9},
      // 0x3BC998: the loop and its two ways out, then 0x3BC868 with side -1
      {0x3BC9C8, 0x40, 0x30, with(middle, {{s0, 4}}), 14 + 50},
      {0x3BC9C8, 0x40, 0x30, with(middle, {{s0, 3}}), 5 + 2 + 14 + 50},
      {0x3BC9DC, 0x40, 0x30, with(middle, {{s0, 3}, {v0, 0}}), 15 + 50},
      {0x3BC9DC, 0x40, 0x30, with(middle, {{s0, 3}, {v0, sx(-1)}}), 2 + 14 + 50},
      // 0x3BCA30: the loops, then 0x3BC868 with side 0
      {0x3BCA7C, 0x90, 0x80, with(of_three, {{v0, 0}}), 5 + 3 * 9 + 2 + 24 + 49},
      {0x3BCA7C, 0x90, 0x80, with(of_three, {{v0, 1}}), 5 + 3 * 9 + 2 + 23 + 49},
      {0x3BCA90, 0x90, 0x80, with(of_three, {{s0, 3}}), 2 + 24 + 49},
      {0x3BCA98, 0x90, 0x80, with(of_three, {{s0, 3}, {v0, sx(-1)}}), 24 + 49},
      {0x3BCA98, 0x90, 0x80, with(of_three, {{s0, 2}, {v0, sx(-1)}}), 7 + 2 + 24 + 49},
      {0x3BCA98, 0x90, 0x80, with(of_three, {{s0, 3}, {v0, 0}}), 4 + 24 + 49},
      {0x3BCAA8, 0x90, 0x80, with(of_three, {{s0, 3}, {v0, 1}}), 24 + 49},
      {0x3BCAA8, 0x90, 0x80, with(of_three, {{s0, 3}, {v0, 0}}), 26 + 49},
      {0x3BCAA8, 0x90, 0x80, with(of_three, {{s0, 2}, {v0, 0}}), 9 + 2 + 24 + 49},
      {0x3BCAE0, 0x90, 0x80, with(of_three, {{s0, 3}}), 2 + 23 + 49},
      {0x3BCAE8, 0x90, 0x80, with(of_three, {{s0, 3}, {v0, sx(-1)}}), 23 + 49},
      {0x3BCAE8, 0x90, 0x80, with(of_three, {{s0, 2}, {v0, sx(-1)}}), 7 + 2 + 23 + 49},
      {0x3BCAE8, 0x90, 0x80, with(of_three, {{s0, 3}, {v0, 0}}), 4 + 4 + 23 + 49},
      {0x3BCAF8, 0x90, 0x80, with(of_three, {{s0, 3}, {v0, 0}}), 24 + 49},
      {0x3BCAF8, 0x90, 0x80, with(of_three, {{s0, 3}, {v0, 1}}), 4 + 23 + 49},
      {0x3BCB08, 0x90, 0x80, with(of_three, {{s0, 3}, {v0, 1}}), 23 + 49},
      {0x3BCB08, 0x90, 0x80, with(of_three, {{s0, 3}, {v0, 0}}), 26 + 49},
      {0x3BCB08, 0x90, 0x80, with(of_three, {{s0, 2}, {v0, 1}}), 7 + 2 + 23 + 49},
      // the loop tests are signed (a slot of -1 is asked, and answers 0xBAD: active, its check
      // non-zero); 0x3BCA30's slot is a signed halfword, so 0xFFFF + 1 starts over at 0
      {0x3BC6C0, 0x1A0, 0x190, with(by_slots, {{s0, sx(-2)}, {v0, 1}}), 5 + (2 + 4 + 5) + 3 * 7 + 11 + kOneLine},
      {0x3BC9C8, 0x40, 0x30, with(middle, {{s0, sx(-1)}}), 5 + 15 + 50},
      {0x3BCAA8, 0x90, 0x80, with(of_three, {{s0, sx(-2)}, {v0, 1}}), 7 + (2 + 4 + 7) + 3 * 9 + 2 + 24 + 49},
      {0x3BCAA8, 0x90, 0x80, with(of_three, {{s0, 0xFFFF}, {v0, 1}}), 7 + 3 * 9 + 2 + 24 + 49},
      {0x3BCB08, 0x90, 0x80, with(of_three, {{s0, 0xFFFF}, {v0, 1}}), 7 + 3 * 9 + 2 + 23 + 49},
  };
  const Slots slots{.check = {1, 1, 1, 1}, .side = {1, 1, 1, 1}};
  u32 n = 0;
  for (const Start& k : cases) {
    SCOPED_TRACE(testing::Message() << n++ << " at 0x" << std::hex << k.at);
    harness::Setup s = setup([&k, slots](EeContext& c) {
      answer(slots);
      set_layout(-1);
      wr16(kBits, 0x30);
      const u32 f = kSp - k.frame;
      c.gpr[sp].lo = f;
      wr64(f + k.ra_slot, 0x1000);
      for (const auto& [r, v] : k.regs) c.gpr[r].lo = v;
    });
    s.frame = k.frame;
    const harness::OwnCycles r = harness::own_cycles(k.at, kLayout, kOwnEnd, s);
    EXPECT_TRUE(r.o.finished) << "returned to 0x1000";
    EXPECT_TRUE(r.o.faults.empty());
    EXPECT_EQ(r.own, k.cycles);
    EXPECT_TRUE(harness::same_in_all_modes(k.at, s));
  }
}

// ---- the entries --------------------------------------------------------------------------------------------

const std::initializer_list<std::pair<u32, u32>> kMine = {{0x3BC508, 0x3BC540}, {0x3BC600, 0x3BCBA0}};

TEST_F(Captions, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>(kMine);
  EXPECT_EQ(mine.size() - 1, 41u);
  answer({.active = {0, -1, 0, -1}, .check = {0, 1, 0, 1}, .side = {0, 0, 1, 1}});
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               printed.clear();
                               std::memset(ram(kGp - 0x8000), 0, 0x8000);
                               write_fixtures();
                               wr16(kBits, 0x30);
                               set_layout(-1);
                               // the entry pointers at the caption tables, the slots small
                               c.gpr[sp].lo = kSp;
                               c.gpr[gp].lo = kGp;
                               for (u32 r : {s0, s1, s2, s3, s4, s5, s6, s7, a0, a1, a2, a3, t0, t1, t2, v0, v1})
                                 c.gpr[r].lo = 0;
                               const u32 at = harness::sweep_address();
                               if (at >= 0x3BC720 && at < 0x3BC828) c.gpr[s0].lo = kFlagTable;
                               if (at >= 0x3BC8A4 && at < 0x3BC998) c.gpr[s1].lo = kOwnTable;
                               if (at >= 0x3BC9C8 && at < 0x3BCA30) c.gpr[s2].lo = 0x520000;
                               if (at >= 0x3BCA7C && at < 0x3BCBA0) c.gpr[s7].lo = 0x520000;
                               c.gpr[fp].lo = 0x520000;
                               c.gpr[s3].lo = 1;
                               c.gpr[v0].lo = kSp - 0x80;  // a copy's terminator, on the frame
                               for (u32 off = 0; off < 0x1A0; off += 8) wr64(kSp + off, 0x1000);
                             },
                         .max_dispatches = 1000,
                         .frame = 0x1A0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

TEST_F(Captions, TheLoopsCheckTheBudgetAtTheirHeads) {
  // with every check leaving, each backward transfer resumes at its head
  const Slots slots{.active = {0, -1, 0, 0}, .check = {0, 1, 1, 0}, .side = {1, 1, 0, 1}, .query = 1};
  for (const u32 start : {kBySlots, kMiddle, kOfThree, kByBits}) {
    SCOPED_TRACE(start);
    EXPECT_TRUE(harness::same_in_all_modes(start, setup([slots](EeContext& c) {
      answer(slots);
      set_layout(0);
      wr16(kBits, 0x70);
      c.gpr[a0].lo = 1, c.gpr[a1].lo = 0x100, c.gpr[a2].lo = 0x100;
    })));
  }
}

// Each backward transfer checks the budget: the loops' branches back to their
// heads and the jumps back into 0x3BC650 and 0x3BC868 each leave once when
// every check must leave; the forward jump into 0x3BCA30 does not.
TEST_F(Captions, EveryBackwardTransferLeavesOnce) {
  const struct {
    const char* what;
    u32 start;
    u16 bits;
    Slots slots;
    u64 dispatches;
  } cases[] = {
      {"one side: three branches back", kBySlots, 0x30, {}, 1 + 3},
      {"by the bits, 0x40: the jump back and three branches", kByBits, 0x70, {}, 1 + 1 + 3},
      {"by the bits, no 0x40: three branches and the jump back", kByBits, 0x30, {}, 1 + 3 + 1},
      {"by the bits, none of 0x30: nothing", kByBits, 0x40, {}, 1},
      {"the middle, none active: four branches and the jump back", kMiddle, 0x30, {}, 1 + 4 + 1},
      {"the middle, slot 0 active: the jump back alone", kMiddle, 0x30, {.active = {0, -1, -1, -1}}, 1 + 1},
      {"the middle, slot 2 active: two branches and the jump back", kMiddle, 0x30, {.active = {-1, -1, 0, 0}},
       1 + 2 + 1},
      {"of three, loop A: three branches and the jump back", kOfThree, 0x30, {.query = 1}, 1 + 3 + 1},
      {"a table's entry: no transfer back", kByEntry, 0x30, {}, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    expect_checks_leave(k.start, setup([&k](EeContext& c) {
                          // one-byte texts: the string copy takes no branch back of its own
                          std::memcpy(ram(kPrefix), "<", 2);
                          for (const auto& [table, n] : {std::pair{kFlagTable, 2u}, {kThreeTable, 3u},
                                                         {kMiddleTable, 2u}, {kOwnTable, 4u}})
                            for (u32 e = 0; e < n; ++e) std::memcpy(ram(text_at(table, e)), "x", 2);
                          answer(k.slots);
                          set_layout(-1);
                          wr16(kBits, k.bits);
                          c.gpr[a0].lo = 1, c.gpr[a1].lo = 0, c.gpr[a2].lo = kOwnTable, c.gpr[a3].lo = 0x100;
                          c.gpr[t0].lo = 0x1C2, c.gpr[t1].lo = 5, c.gpr[t2].lo = 0;
                        }),
                        k.dispatches);
  }
}

}  // namespace
