// The panel items and their variants, 0x3C0CD0 of unit 0x3C0000 (with the
// harness probes): the random routines 0x40FBD0 and 0x3800D8 and the
// special 0x3BFAA8 (with 0x3BFE58 of the same unit) answer in turn; the
// byte reader 0x3ADA08 and the variant test 0x3AE608 of unit 0x3AC000 run
// real over fixture tables: the usable items at 0x43B968, the variant
// halfwords at 0x4FF690 and the bytes at 0x43B9B8. The variant check
// 0x3C0210 of this unit runs real through its jump table 0x51F3B0, a
// fixture like the other tables (lineup_fixtures.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/generated/003c0000/items_fixtures.h"
#include "tests/generated/003c0000/lineup_fixtures.h"
#include "tests/generated/003c0000/lineup_model.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/first_at.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/return_addresses.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

ANSWERS_IN_TURN_UNIT(0040c000)
ANSWERS_IN_TURN_UNIT(00380000)
ANSWERS_IN_TURN_UNIT(003bc000)

namespace {

using namespace unit_test;
using namespace items_fixtures;
using L = kit::UnitInfo<0x3C0000>;
using Call = return_addresses::Call;
namespace lm = lineup_model;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
constexpr u32 kItems = 0x3C0CD0, kEnd = 0x3C0F48, kAfterCheck = 0x3C0EC8;
constexpr u32 kRand = 0x40FBD0, kRange = 0x3800D8, kSpecial = 0x3BFAA8, kFlagTest = 0x3BFE58;
constexpr u32 kByteAt = 0x3ADA08, kFourth = 0x3AE608, kCheck = 0x3C0210;
constexpr u32 kUsable = 0x43B968;

// The game's tables as a case gives them: the usable items here, the
// variant records 0x4FF690, the bytes 0x43B9B8 and the variant check's jump
// table as the lineup's fixture holds them.
struct Tables {
  std::array<u8, 34> usable{};
  lineup_fixtures::Tables items;
};

// The halfwords of variants 2, 3 and 4 of an item's record.
void set_halves(Tables& t, u32 item, std::array<u16, 3> h) {
  for (u32 v = 0; v < 3; ++v) t.items.variants[item][2 + v] = h[v];
}
u16 half(const Tables& t, u32 item, u32 variant) { return t.items.variants[item][variant]; }

// Usable: a few items, markers with the sign bit among them; every variant
// there; the +0x08 halfwords with bit 15 clear; the record's other
// halfwords distinct. The jump table sends 0 and 5 to the case of 0, 1 and
// 2 to that of 1, 3 to the variant-2 test and 4 to the variant-3 test.
Tables plain_tables() {
  Tables t;
  const std::pair<u32, u8> usable[] = {{1, 1}, {4, 0x80}, {7, 0xFF}, {8, 2}, {12, 0x40}, {20, 1}, {29, 0x7F}, {33, 3}};
  for (const auto& [i, b] : usable) t.usable[i] = b;
  for (u32 i = 0; i < 34; ++i) {
    for (u32 h = 0; h < 8; ++h) t.items.variants[i][h] = static_cast<u16>((0xA0 + 2 * h + i) | (0xA1 + 2 * h + i) << 8);
    set_halves(t, i, {static_cast<u16>(0x100 + i), static_cast<u16>(0x7F00 + i), static_cast<u16>(0x0200 + i)});
    t.items.bytes[i] = static_cast<i8>(i % 2 ? 0x80 : 1);  // signed bytes: negative is non-zero
  }
  t.items.jumps = {lm::kCaseZero, lm::kCaseOne, lm::kCaseOne, lm::kCaseUp, lm::kCaseDown, lm::kCaseZero};
  return t;
}

void write_tables(const Tables& t) {
  std::memcpy(ram(kUsable), t.usable.data(), 34);
  lineup_fixtures::write_tables(t.items);
}

// One run's answers: the random numbers (0x40FBD0), the special and the
// ranges (0x3800D8) in call order.
struct Script {
  std::vector<u64> rand;
  u64 special;
  std::vector<u64> range;
};

// A call of 0x3C0210: the item, the variant sent and the one it answers.
struct Check {
  u32 item, wanted, got;
  bool operator==(const Check&) const = default;
};

// What the description makes of them, on the host, with the charges it
// states; 0x3C0210 answers as the lineup's model of it says.
struct Model {
  std::vector<std::pair<u32, u32>> placed;  // item, variant per pass done
  std::vector<Call> calls;                  // out of the unit and into 0x3C0210, with ra
  std::vector<Check> checks;
  u64 cycles = 0;        // the routine's own charges
  u64 check_cycles = 0;  // what 0x3C0210 charged
  std::vector<u32> words;  // the list on the stack at the end, as far as it was written
  i32 special = -1;        // as sp+0x90 holds it
};

Model model(const Tables& t, const Script& s) {
  Model m;
  std::size_t r = 0, q = 0;
  const auto rand = [&] { return s.rand[std::min(r++, s.rand.size() - 1)]; };
  const auto range = [&] { return s.range[std::min(q++, s.range.size() - 1)]; };
  m.cycles = 13;
  m.calls.push_back({kRand, 0x3C0D04, harness::register_mark(a0), 0});
  const u64 first = rand();
  i32 special = -1;
  u32 fp = 0;
  if ((first & 1) == 0) {
    m.cycles += 10;
  } else {
    m.calls.push_back({kSpecial, 0x3C0D1C, harness::register_mark(a0), 0});
    special = static_cast<i32>(s.special);
    if (special < 0) {
      m.cycles += 6 + 8;
    } else {
      m.calls.push_back({kRand, 0x3C0D2C, harness::register_mark(a0), 0});
      fp = rand() & 1;
      m.cycles += 6 + 4 + 7;
    }
  }
  std::vector<u32> list;
  for (u32 i = 0; i < 34; ++i) {
    m.calls.push_back({kByteAt, 0x3C0D50, kUsable, i});
    const bool listed = t.usable[i] != 0 && static_cast<i32>(i) != special;
    if (listed) list.push_back(i);
    m.cycles += 2 + (t.usable[i] == 0 ? 6 : listed ? 11 : 8);
  }
  m.cycles += 3;
  std::vector<u32> words(34, 0);  // the list on the stack: stale words stay
  std::copy(list.begin(), list.end(), words.begin());
  u32 count = static_cast<u32>(list.size());
  for (u32 pass = 0; pass < 4; ++pass) {
    const bool head = pass % 2 == 0;
    u32 item;
    if (special != -1 && fp == pass) {
      item = static_cast<u32>(special);
      m.cycles += head ? 14 : 11;
    } else {
      m.cycles += special == -1 ? (head ? 10 : 7) : (head ? 12 : 9);
      m.calls.push_back({kRange, 0x3C0DBC, count, 0});
      const u32 k = static_cast<u32>(range());
      item = words[k];
      const i32 last = static_cast<i32>(count) - 1;
      if (static_cast<i32>(k) < last) {
        const u32 moved = static_cast<u32>(last) - k;
        for (u32 w = k; w < static_cast<u32>(last); ++w) words[w] = words[w + 1];
        m.cycles += 13 + 10 * moved;
      } else {
        m.cycles += 12;
      }
      count -= 1;
    }
    m.calls.push_back({kRange, 0x3C0E24, 5, 0});
    u32 v = static_cast<u32>(range());
    // Up to the call, then 15 from its return to the next slot.
    const auto check = [&](u64 to_call) {
      m.calls.push_back({kCheck, kAfterCheck, item, v});
      const u32 got = static_cast<u32>(lm::check(t.items, static_cast<i32>(item), v));
      m.checks.push_back({item, v, got});
      m.check_cycles += lm::check_cycles(t.items, static_cast<i32>(item), v);
      m.cycles += to_call + 15;
      v = got;
    };
    if (v == 2 || v == 3) {
      if (half(t, item, v) == 0xFFFF) {
        check(17);
      } else if (t.items.bytes[item] == 0) {
        check(23);
      } else {
        m.cycles += 32;
      }
    } else if (v == 4) {
      if (half(t, item, 4) == 0xFFFF) {
        check(21);
      } else {
        m.calls.push_back({kFourth, 0x3C0EB4, item, 4});
        // 0x3AE608: item 26 asks the flag test (which answers 0 here), others bit 15.
        if (item == 26) m.calls.push_back({kFlagTest, 0x3AE634, 0x1A0, 0});
        const bool ok = item != 26 && (half(t, item, 4) & 0x8000) == 0;
        if (!ok) {
          check(20 + 5);
        } else {
          m.cycles += 20 + 2 + 15;  // its return to the stores: placed
        }
      }
    } else {
      m.cycles += 21;
    }
    m.placed.push_back({item, v});
    if (!head) m.cycles += 4;
  }
  m.cycles += 12;
  words.resize(list.size());
  m.words = words;
  m.special = special;
  return m;
}

// Equal call lists, else the first call that differs.
testing::AssertionResult same_calls(const std::vector<Call>& got, const std::vector<Call>& want) {
  for (std::size_t i = 0; i < got.size() || i < want.size(); ++i) {
    if (i < got.size() && i < want.size() && got[i] == want[i]) continue;
    const auto show = [](const std::vector<Call>& v, std::size_t i) {
      std::ostringstream o;
      if (i >= v.size()) return std::string("none");
      o << std::hex << "0x" << v[i].target << " ra 0x" << v[i].ra << " a0 0x" << v[i].a0 << " a1 0x" << v[i].a1;
      return o.str();
    };
    return testing::AssertionFailure() << "call " << i << ": " << show(got, i) << ", want " << show(want, i);
  }
  return testing::AssertionSuccess();
}

// What the callees charge that run real: those of unit 0x3AC000 (no split
// by code there), the byte reader 3 a call, the variant test 16; and
// 0x3C0210.
u64 callee_cycles(const Model& m) {
  u64 n = m.check_cycles;
  for (const Call& k : m.calls) n += k.target == kByteAt ? 3 : k.target == kFourth ? 16 : 0;
  return n;
}

class Items : public answers_in_turn::Test {
 protected:
  static void answer(const Script& s) {
    auto& a = answers_in_turn::answers;
    a.clear();
    for (u64 v : s.rand) a[kRand].push_back({v, 0});
    a[kSpecial].push_back({s.special, 0});
    for (u64 v : s.range) a[kRange].push_back({v, 0});
    a[kFlagTest].push_back({0, 0});
  }

  static harness::Setup setup(const Tables& t, std::function<void(EeContext&)> more = {}) {
    return {.init = from_marked(kSp, kGp,
                                [t, more](EeContext& c) {
                                  answers_in_turn::restart();
                                  fill_panels();
                                  write_tables(t);
                                  std::memset(ram(kSp - 0x140), 0xEE, 0x140);
                                  if (more) more(c);
                                }),
            .memory = {{ram(kPanels), kPanelBytes}},
            .writes = {{kPanels, kPanelBytes}}};
  }

  // The calls out of the unit and into 0x3ADA08, 0x3AE608 and 0x3C0210,
  // with ra, of a plain run.
  static std::vector<Call> calls_of(u32 start, const harness::Setup& s, bool halts = false) {
    {
      testsupport::StderrCapture quiet;
      (void)return_addresses::watched_run(start, {kByteAt, kFourth, kCheck}, s);
    }
    (void)halts;
    // a1 is an argument of the byte reader, the variant test and the check only.
    std::vector<Call> log = return_addresses::log();
    for (Call& k : log)
      if (k.target != kByteAt && k.target != kFourth && k.target != kCheck) k.a1 = 0;
    return log;
  }

  static Image placed_image(const Model& m) {
    Image p = filled_panels();
    for (u32 pass = 0; pass < m.placed.size(); ++pass) {
      const u32 at = panel(pass / 2, pass % 2);
      p.word(at, m.placed[pass].first);
      p.word(at + 4, m.placed[pass].second);
    }
    return p;
  }

  // The run as the model has it: the panel records, the own and the whole
  // charge and the calls of a plain run.
  static void expect_as_modelled(const harness::Outcome& o, const harness::Setup& su, const Model& m) {
    EXPECT_TRUE(same_bytes(panels(), placed_image(m)));
    EXPECT_EQ(harness::own_cycles(kItems, kItems, kEnd, su).own, m.cycles);
    EXPECT_EQ(o.cycles, m.cycles + callee_cycles(m));
    EXPECT_TRUE(same_calls(calls_of(kItems, su), m.calls));
  }
};

// ---- whole runs --------------------------------------------------------------------------------------------

TEST_F(Items, FourItemsWithoutRepetitionAndTheSpecialOnSideZero) {
  const Tables t = plain_tables();
  const struct {
    const char* what;
    Script s;
    std::array<std::pair<u32, u32>, 4> want;  // item, variant of side 0 slot 0 ... side 1 slot 1
  } cases[] = {
      {"an even first number: four draws, the list closing up",
       {{0x7FFFFFFE}, 12, {3, 0, 0, 1, 5, 2, 0, 3}},
       {{{8, 0}, {1, 1}, {33, 2}, {4, 3}}}},
      {"the last word drawn each time: nothing moves",
       {{0}, 12, {7, 1, 6, 0, 5, 1, 4, 0}},
       {{{33, 1}, {29, 0}, {20, 1}, {12, 0}}}},
      {"the special on slot 1 of side 0",
       {{1, 0x7FFFFFFF}, 20, {0, 4, 3, 2, 2, 4, 0}},
       {{{1, 4}, {20, 3}, {8, 2}, {33, 0}}}},
      {"the special on slot 0: no draw there",
       {{0x41C64E6D, 0x7FFFFFFE}, 7, {0, 1, 0, 0, 1, 4, 1}},
       {{{7, 0}, {4, 0}, {1, 1}, {33, 1}}}},
      {"a special the usable bytes do not name",
       {{3, 2}, 30, {0, 0, 0, 0, 0, 0}},
       {{{30, 0}, {1, 0}, {4, 0}, {7, 0}}}},
      {"a special of -1: none, all drawn",
       {{5}, 0xFFFFFFFFFFFFFFFFull, {0, 0, 0, 1, 0, 2, 0, 3}},
       {{{1, 0}, {4, 1}, {7, 2}, {8, 3}}}},
      {"another negative special is placed on slot 0",
       {{5}, sx(0xFFFFFFF0), {1, 0, 1, 0, 1, 0, 1}},
       {{{0xFFFFFFF0, 1}, {1, 1}, {4, 1}, {7, 1}}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const Model m = model(t, k.s);
    ASSERT_TRUE(m.checks.empty());
    ASSERT_EQ(m.placed.size(), 4u);
    for (u32 p = 0; p < 4; ++p) EXPECT_EQ(m.placed[p], k.want[p]) << "the model, pass " << p;
    answer(k.s);
    const harness::Setup s = setup(t);
    const harness::Outcome o = harness::checked_run(kItems, s);
    EXPECT_TRUE(same_bytes(panels(), placed_image(m)));
    // The frame: the list at sp+0x00 as the draws left it, the special at
    // sp+0x90, the side bound at sp+0x94.
    constexpr u32 kFrame = kSp - 0x140;
    for (u32 w = 0; w < m.words.size(); ++w) EXPECT_EQ(rd32(kFrame + 4 * w), m.words[w]) << "list word " << w;
    EXPECT_EQ(rd32(kFrame + 4 * m.words.size()), 0xEEEEEEEEu) << "nothing past the list";
    EXPECT_EQ(rd32(kFrame + 0x90), static_cast<u32>(m.special));
    EXPECT_EQ(rd32(kFrame + 0x94), 2u);
    EXPECT_EQ(rd64(kFrame + 0x130), 0x1000u) << "ra at sp+0x130";
    EXPECT_EQ(harness::own_cycles(kItems, kItems, kEnd, s).own, m.cycles);
    EXPECT_EQ(o.cycles, m.cycles + callee_cycles(m));
    EXPECT_TRUE(same_calls(calls_of(kItems, s), m.calls));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, v0, v1, a0, a1, a2, a3, t0, at, ra, k0, k1}));
    EXPECT_EQ(o.ctx.gpr[a1].lo, panel(1, 1)) << "a1: the last record stored";
    EXPECT_EQ(o.ctx.lo.lo, 0x30u) << "LO: 0x30 slot";
    EXPECT_EQ(o.ctx.lo.hi, 0x60u) << "LO1: 0x60 side";
  }
}

TEST_F(Items, VariantsThatNeedNoCheckStay) {
  Tables t = plain_tables();
  set_halves(t, 1, {0xFFFF, 0xFFFF, 0x7FFF});  // variants 0 and 1 never look
  set_halves(t, 4, {0x8000, 0x0000, 0x0000});  // sign bits that are not -1
  t.items.bytes[7] = -1;
  const Script s{{0}, 0, {0, 0, 0, 2, 0, 4, 0, 1}};
  const Model m = model(t, s);
  ASSERT_TRUE(m.checks.empty());
  EXPECT_EQ(m.placed, (std::vector<std::pair<u32, u32>>{{1, 0}, {4, 2}, {7, 4}, {8, 1}}));
  answer(s);
  const harness::Setup su = setup(t);
  const harness::Outcome o = harness::checked_run(kItems, su);
  expect_as_modelled(o, su, m);
}

// A draw from an empty list takes the list's first word as it stands: with
// three usable items and no special the fourth pass draws from nothing.
TEST_F(Items, TheEmptyListDrawTakesTheStaleFirstWord) {
  Tables t = plain_tables();
  t.usable = {};
  t.usable[3] = 1, t.usable[9] = 0x80, t.usable[27] = 0xFF;
  const Script s{{0}, 0, {1, 0, 1, 0, 0, 0, 0, 0}};
  const Model m = model(t, s);
  ASSERT_EQ(m.placed.size(), 4u);
  EXPECT_EQ(m.placed[2].first, 3u);
  EXPECT_EQ(m.placed[3].first, 3u) << "item 3 again: the word the last draws left at sp+0";
  answer(s);
  const harness::Setup su = setup(t);
  harness::checked_run(kItems, su);
  EXPECT_TRUE(same_bytes(panels(), placed_image(m)));
  const std::vector<Call> calls = calls_of(kItems, su);
  EXPECT_TRUE(same_calls(calls, m.calls));
  EXPECT_EQ(std::count(calls.begin(), calls.end(), Call{kRange, 0x3C0DBC, 0, 0}), 1)
      << "0x3800D8 asked for a number below 0";
}

// ---- the variant check --------------------------------------------------------------------------------------

// The check's answer as the item's table gives it, with each of the four
// cases behind the jump table's word for the variant; the other words lead
// to a case that answers otherwise, so a wrong word shows.
TEST_F(Items, TheVariantCheckIsCalledWithTheItemAndVariant) {
  const struct {
    const char* what;
    u32 item;  // the first drawn: list position 0 is item 1, 1 is 4, 2 is 7, 4 is 12
    u32 pos, v;
    std::array<u16, 3> halves;
    i8 allowed;
    u32 jump;  // the table word for v
    u32 want;  // the variant stored
    u64 check;  // what 0x3C0210 charges
  } cases[] = {
      {"variant 2 without its halfword: the variant-2 test, -1", 1, 0, 2, {0xFFFF, 0x10, 0x10}, 1, lm::kCaseUp, 1, 24},
      {"variant 3 without its halfword: the variant-3 test, -1", 4, 1, 3, {0x10, 0xFFFF, 0x10}, 1, lm::kCaseDown, 0, 23},
      {"variant 3 with the byte 0: the variant-2 test, byte 0", 12, 4, 3, {0x10, 0x10, 0x10}, 0, lm::kCaseUp, 1, 30},
      {"variant 2 with the byte 0: the variant-3 test, byte 0", 1, 0, 2, {0x10, 0x10, 0x10}, 0, lm::kCaseDown, 0, 30},
      {"variant 4 without its halfword: the variant-3 test gives 3", 4, 1, 4, {0x10, 0x10, 0xFFFF}, 1, lm::kCaseDown, 3, 28},
      {"variant 4 with bit 15 set: the variant-2 test gives 2", 12, 4, 4, {0x10, 0x10, 0x8001}, 1, lm::kCaseUp, 2, 28},
      {"variant 3 without its halfword, byte 0x80: 2", 7, 2, 3, {0x8000, 0xFFFF, 0x10}, static_cast<i8>(0x80), lm::kCaseUp,
       2, 28},
      {"variant 3 to the case of 1", 4, 1, 3, {0x10, 0xFFFF, 0x10}, 1, lm::kCaseOne, 1, 15},
      {"variant 4 to the case of 0", 1, 0, 4, {0x10, 0x10, 0xFFFF}, 1, lm::kCaseZero, 0, 14},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Tables t = plain_tables();
    set_halves(t, k.item, k.halves);
    t.items.bytes[k.item] = k.allowed;
    t.items.jumps.fill(k.want == 0 ? lm::kCaseOne : lm::kCaseZero);
    t.items.jumps[k.v] = k.jump;
    // The later passes draw list word 0 and variant 0: no other check.
    const Script s{{0}, 0, {k.pos, k.v, 0, 0, 0, 0, 0, 0}};
    const Model m = model(t, s);
    ASSERT_EQ(m.checks, (std::vector<Check>{{k.item, k.v, k.want}}));
    EXPECT_EQ(m.check_cycles, k.check);
    ASSERT_EQ(m.placed.size(), 4u);
    answer(s);
    const harness::Setup su = setup(t);
    std::vector<u8> before;
    const first_at::Watch back(kAfterCheck, [&before] { before = panels(); });
    const harness::Outcome o = harness::checked_run(kItems, su);
    ASSERT_TRUE(first_at::seen());
    EXPECT_TRUE(same_bytes(before, filled_panels())) << "nothing stored before the check";
    EXPECT_EQ(first_at::ctx().gpr[v0].lo, k.want) << "v0 at the return";
    EXPECT_EQ(first_at::ctx().gpr[a2].lo, k.want) << "a2 = v0";
    EXPECT_EQ(first_at::ctx().gpr[a3].lo, k.item) << "a3 = the item";
    EXPECT_EQ(first_at::ctx().gpr[ra].lo, kAfterCheck);
    EXPECT_EQ(rd32(panel(0, 0)), k.item);
    EXPECT_EQ(rd32(panel(0, 0) + 4), k.want) << "the checked variant stored";
    expect_as_modelled(o, su, m);
  }
}

TEST_F(Items, Item26AsksTheFlagTestForVariant4) {
  Tables t = plain_tables();
  t.usable = {};
  t.usable[26] = 1, t.usable[2] = 1, t.usable[3] = 1, t.usable[5] = 1;
  // The fourth listed: 26 with variant 4, the flag test says no; the
  // variant-3 test then keeps 3. The later passes take variant 0.
  const Script s{{0}, 0, {3, 4, 0, 0, 0, 0, 0, 0}};
  const Model m = model(t, s);
  ASSERT_EQ(m.checks, (std::vector<Check>{{26, 4, 3}}));
  answer(s);
  const harness::Setup su = setup(t);
  const first_at::Watch back(kAfterCheck);
  const harness::Outcome o = harness::checked_run(kItems, su);
  ASSERT_TRUE(first_at::seen());
  EXPECT_EQ(first_at::ctx().gpr[v0].lo, 3u);
  EXPECT_EQ(first_at::ctx().gpr[a2].lo, 3u);
  EXPECT_EQ(first_at::ctx().gpr[a3].lo, 26u);
  EXPECT_EQ(rd32(panel(0, 0)), 26u);
  EXPECT_EQ(rd32(panel(0, 0) + 4), 3u);
  EXPECT_EQ(m.check_cycles, 28u);
  expect_as_modelled(o, su, m);
}

// Entered where 0x3C0210 returns, with its variant in v0: the stores, then
// the passes that are left.
TEST_F(Items, AfterTheCheckItsVariantIsStored) {
  const Tables t = plain_tables();
  const struct {
    const char* what;
    u32 side, slot;
    u64 cycles;
  } cases[] = {
      {"the last pass: 31 to the return", 1, 1, 19 + 12},
      // stores 15, the draw 7, one word moved 13 + 10, a kept 1: 21, the side 4
      {"side 1 slot 0: one more draw", 1, 0, 15 + 7 + 13 + 10 + 21 + 4 + 12},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    answers_in_turn::forget();
    answers_in_turn::answers[kRange] = {{0, 0}, {1, 0}};
    const auto more = [&k](EeContext& c) {
      c.gpr[v0].lo = 3;
      c.gpr[s3].lo = 17;  // the item
      c.gpr[s4].lo = k.slot;
      c.gpr[s7].lo = k.side;
      c.gpr[s1].lo = 0x440000;
      c.gpr[s5].lo = sx(0xFFFFFFFD);
      c.gpr[fp].lo = sx(0xFFFFFFFE);
      c.gpr[s6].lo = 2;
      c.gpr[s2].lo = 1;
      wr32(kSp + 0x00, 20), wr32(kSp + 0x04, 29);
      wr32(kSp + 0x90, 0xFFFFFFFF);
      wr32(kSp + 0x94, k.side + 1);
      wr64(kSp + 0x130, 0x1000);
    };
    harness::Setup su = setup(t, more);
    su.frame = 0x140;
    const harness::Outcome o = harness::checked_run(kAfterCheck, su);
    Image p = filled_panels();
    p.word(panel(k.side, k.slot), 17), p.word(panel(k.side, k.slot) + 4, 3);
    if (k.slot == 0) p.word(panel(1, 1), 20), p.word(panel(1, 1) + 4, 1);
    EXPECT_TRUE(same_bytes(panels(), p));
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + 0x140);
    EXPECT_EQ(o.ctx.lo.lo, 0x30u) << "LO: 0x30 slot of the last store";
    EXPECT_EQ(o.ctx.lo.hi, 0x60u) << "LO1: 0x60 side of the last store";
  }
  // The same passes in whole runs, the check made there.
  const struct {
    const char* what;
    u32 side, slot;
    Script s;
    u32 item, want;
  } runs[] = {
      // Item 8's byte 0 sends variant 2 to the table's case of 1.
      {"the last pass", 1, 1, {{0}, 0, {0, 0, 0, 0, 0, 0, 0, 2}}, 8, 1},
      // Item 7 without variant 3: the variant-2 test with its byte 0x80 gives 2.
      {"side 1 slot 0", 1, 0, {{0}, 0, {0, 0, 0, 0, 0, 3, 0, 0}}, 7, 2},
  };
  for (const auto& k : runs) {
    SCOPED_TRACE(k.what);
    Tables t = plain_tables();
    t.items.bytes[8] = 0;
    t.items.variants[7][3] = 0xFFFF;
    const Model m = model(t, k.s);
    ASSERT_EQ(m.checks.size(), 1u);
    EXPECT_EQ(m.checks[0], (Check{k.item, k.want == 1 ? 2u : 3u, k.want}));
    answer(k.s);
    const harness::Setup su = setup(t);
    const harness::Outcome o = harness::checked_run(kItems, su);
    EXPECT_EQ(rd32(panel(k.side, k.slot)), k.item);
    EXPECT_EQ(rd32(panel(k.side, k.slot) + 4), k.want);
    expect_as_modelled(o, su, m);
    EXPECT_EQ(o.ctx.lo.lo, 0x30u);
    EXPECT_EQ(o.ctx.lo.hi, 0x60u);
  }
}

// The frame's saved registers are doublewords: each slot's second eight
// bytes keep what the stack held.
TEST_F(Items, TheFrameSavesDoublewords) {
  const Tables t = plain_tables();
  const Script s{{0}, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
  answer(s);
  harness::checked_run(kItems, setup(t));
  constexpr u32 kFrame = kSp - 0x140;
  const std::pair<u32, u32> slots[] = {{s0, 0xA0}, {s1, 0xB0}, {s2, 0xC0},  {s3, 0xD0},  {s4, 0xE0},
                                       {s5, 0xF0}, {s6, 0x100}, {s7, 0x110}, {fp, 0x120}};
  for (const auto& [r, at] : slots) {
    SCOPED_TRACE(at);
    EXPECT_EQ(rd64(kFrame + at), harness::register_mark(r));
    EXPECT_EQ(rd64(kFrame + at + 8), 0xEEEEEEEEEEEEEEEEull);
  }
  EXPECT_EQ(rd64(kFrame + 0x130), 0x1000u);
  EXPECT_EQ(rd64(kFrame + 0x138), 0xEEEEEEEEEEEEEEEEull);
}

// ---- the entry sweep ---------------------------------------------------------------------------------------

TEST_F(Items, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine = harness::entries_in<L>({{kItems, kEnd}});
  EXPECT_EQ(mine.size() - 1, 13u);
  const Tables t = plain_tables();
  const harness::Setup s{.init =
                             [t](EeContext& c) {
                               for (u32 r = 1; r < 32; ++r) c.gpr[r].lo = 0;
                               c.gpr[sp].lo = kSp;
                               c.gpr[gp].lo = kGp;
                               c.gpr[s1].lo = 0x440000;
                               c.gpr[s0].lo = 40;
                               c.gpr[a0].lo = kUsable;
                               c.gpr[v1].lo = kSp;  // the move loop's word
                               fill_panels();
                               write_tables(t);
                               std::memset(ram(kSp), 0, 0x140);
                               wr32(kSp + 0x94, 2);
                               wr64(kSp + 0x130, 0x1000);
                               answers_in_turn::restart();
                             },
                         .max_dispatches = 1000,
                         .writes = {{kPanels, kPanelBytes}},
                         .frame = 0x140};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
