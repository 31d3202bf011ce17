// The three entry collectors and the slot driver of unit 0x384000 (with the
// harness probes). Unit 0x380000 is the stand-in of common/claim_pass.h (its
// ownership test 0x383B88 and the table rebuild 0x382AD8 answer scripted
// values); the random routine answers a scripted list (u16_support); every
// other unit is a recording stub. The entry lists, the entry table at
// 0x47F780 and the objects are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "generated/units/00380000/u_00380000_records.h"
#include "tests/generated/common/claim_pass.h"
#include "tests/generated/common/entry_lists.h"
#include "tests/generated/common/unit_00380000.h"
#include "tests/generated/00384000/sweep.h"
#include "tests/generated/00384000/wide_index.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;
using namespace side_records;
using u16_claim_pass::kS1;
using u16_claim_pass::kS2;
using u16_support::kSp;
using I = kit::UnitInfo<0x384000>;
using Rec = u16_support::Record;

// The collectors and the driver are run by these addresses. The four on the next line are call
// targets, and the tests match them against the recorded calls to check which routine ran and in
// what order.
constexpr u32 kFirst = 0x3856C0, kSecond = 0x3857F8, kThird = 0x385A60, kDriver = 0x385C80;
constexpr u32 kRand = u16_random::kRand, kOwnership = 0x383B88, kRebuild = 0x382AD8, kPass = 0x383D70;
constexpr u32 kR = side_block(0), kP = side_block(1);
constexpr u32 kArray = 0x320000, kObjects = 0x300000, kList = 0x302000, kListObject = 0x303000;

using E = u16_entry_lists::Entry;
using Record = u16_entry_lists::Record;
// An object: word +0x04, word +0x08, word +0x24 and byte +0x19.
struct Obj {
  // The member order matters because the fixtures use positional braces: {0x80000, 0, 0, 1} sets f
  // and b19, while {0, 0, 0x20} sets w24 and leaves b19 at 0.
  u32 f = 0, k = 0, w24 = 0;
  u8 b19 = 0;
};

// The list at kList (ended by 0x8000), the table's entries and the objects.
struct World {
  std::vector<Record> list;
  u16_entry_lists::Table table;
  std::vector<Obj> objects;
  i16 x = 0;  // R+0x28
};

// Tests run this twice: once as the run's initial state and again afterwards to rebuild that state
// for comparison. The patterns go in first, since the later writes land inside the filled ranges
// and would otherwise be lost. Bytes that no rule mentions keep the pattern, so a stray store
// shows up as a difference.
void place_world(const World& w) {
  u16_support::fill_pattern(kS1, kSideStateBytes, 1);
  u16_support::fill_pattern(kS2, kSideStateBytes, 2);
  u16_entry_lists::point_records(kS1, kR, kP, kArray);
  wr16(kR + 0x28, static_cast<u16>(w.x));
  u16_entry_lists::place(kList, w.list, E{}, w.table);
  for (u32 i = 0; i < w.objects.size(); ++i) {
    // Objects lie 0x40 bytes apart, so object 2 is at 0x300080. The list starts 0x2000 bytes after
    // the first object, so a world can hold at most 0x80 objects before they run into it.
    const u32 o = kObjects + 0x40 * i;
    u16_support::fill_pattern(o, 0x40, 4);
    wr32(o + 4, w.objects[i].f);
    wr32(o + 8, w.objects[i].k);
    wr32(o + 0x24, w.objects[i].w24);
    ram(o)[0x19] = w.objects[i].b19;
    wr32(kArray + 4 * i, o);
  }
  // The list is reached in two steps: S+0x88 points to the list object, whose word +0xC points to
  // the records.
  wr32(kListObject + 0xC, kList);
  wr32(kS1 + 0x88, kListObject);
}

// The walk as the description gives it: `take` answers whether the entry is
// stored (and may record calls); the array's size ends a record's entries
// and skips any later entry.
std::vector<u32> walk(const World& w, u32 size, const std::function<bool(u32 at, const E&)>& take) {
  // Holds entry addresses, not copies, since addresses are what the collectors store in S.
  std::vector<u32> out;
  for (u32 i = 0; i < w.list.size(); ++i) {
    const auto es = u16_entry_lists::entries_of(kList, w.list, i, w.table);
    for (const auto& [at, e] : es) {
      // `take` is asked before the size is checked, so entries of later records still record their
      // calls once the array is full. Only the record that fills the array is cut short by the
      // break below. With size 48, a group of 60 followed by a single entry gives 49 questions: 48
      // for the group and one for the single entry, which is not stored.
      if (!take(at, e)) continue;
      if (out.size() == size) continue;
      out.push_back(at);
      if (out.size() == size) break;
    }
  }
  return out;
}

bool selector(const World& w, const E& e) {
  if (e.selector == 0) return true;
  // A selector from 1 to 0x21 names x directly: 4 matches x = 3. The upper bound matters for 0x22,
  // which must not match x = 0x21.
  if (e.selector <= 0x21 && w.x == e.selector - 1) return true;
  // This range has no lower bound, and the subtraction is signed. Selector 0x25 matches x = 3, and
  // selector 1 also matches x = -0x21, because 1 - 0x22 = -0x21. Selectors above 0x42 match no x.
  return e.selector <= 0x42 && w.x == e.selector - 0x22;
}

class Collect : public u16_support::Fixture<0x384000, 0x380000, 0x40C000> {
 protected:
  void SetUp() override {
    u16_support::Fixture<0x384000, 0x380000, 0x40C000>::SetUp();
    // Scripted claim counts are shared state, so they are cleared before each test as well as
    // after each driver case.
    u16_claim_pass::reset();
  }
  // Names S as the captured memory region. records_of depends on it being the first one, as it
  // reads o.memory[0].
  static harness::Setup setup(std::vector<u32> draws, std::function<void(EeContext&)> init) {
    return u16_support::setup(std::move(draws), std::move(init), {{kS1, kSideStateBytes}}, 0,
                              {{ram(kS1), kSideStateBytes}});
  }
};

// Gives S as the run left it, taken from the captured copy, so it stays valid after the test has
// written the fixture back into live memory.
Rec records_of(const harness::Outcome& o) {
  Rec r;
  std::memcpy(r.b.data(), o.memory[0].data(), kSideStateBytes);
  return r;
}

// S as it is now, with the collector's array and count as `want` gives them.
Rec expected(u32 count_at, u32 array_at, const std::vector<u32>& want) {
  // Starts from live memory, so the caller must put the initial state back first; after the run, S
  // still holds the collector's own results. Only the count and the first want.size() slots are
  // changed, so unused slots must still hold their initial bytes.
  Rec r;
  std::memcpy(r.b.data(), ram(kS1), kSideStateBytes);
  r.w(count_at, static_cast<i32>(want.size()));
  for (u32 i = 0; i < want.size(); ++i) r.w(array_at + 4 * i, static_cast<i32>(want[i]));
  return r;
}

std::vector<u32> words(u32 at, u32 n) {
  std::vector<u32> v;
  for (u32 i = 0; i < n; ++i) v.push_back(rd32(at + 4 * i));
  return v;
}

// Objects: 0 and 2 with bit 5 of word +0x24, 1 without.
World selector_world() {
  World w;
  w.x = 3;
  // 0xFFDF has each of the low 16 bits except bit 5, and 0x7F has bit 5 among others, so a test of
  // the wrong bit or of the whole word gives a different result.
  w.objects = {{0, 0, 0x20}, {0, 0, 0xFFDF}, {0, 0, 0x7F}};
  E e;
  // With x = 3, selectors 0, 4 and 0x25 match, but 4 falls on object 1, which lacks bit 5, so the
  // first collector stores two entries. Selector 0x22 appears twice because its first use is also
  // on object 1 and could not show a match there.
  const u8 sels[] = {0, 4, 5, 0x25, 0x26, 0x21, 0x42, 0x43, 0xFF, 1, 0x22, 0x22};  // the last on object 2
  for (u32 i = 0; i < std::size(sels); ++i) {
    e.selector = sels[i];
    e.id = static_cast<u16>(i % 3);
    w.list.push_back({e});
  }
  return w;
}

// Every selector of selector_world's list on entry `base`, all of object 0,
// with R+0x28 = x.
World selectors_on(E base, Obj object, i16 x) {
  World w;
  w.x = x;
  w.objects = {object};
  // Only the selector varies between the entries. All else comes from `base`, so with an object
  // that passes the other rules the stored set depends on the selector alone.
  for (const Record& r : selector_world().list) {
    base.selector = r.e.selector;
    w.list.push_back({base});
  }
  return w;
}

// ---- 0x3856C0 -------------------------------------------------------------------------------

TEST_F(Collect, TheFirstCollectorTakesSelectedEntriesWithBit5) {
  const struct {
    const char* what;
    std::function<World()> world;
  } cases[] = {
      {"the selector and bit 5", selector_world},
      {"x negative: b - 0x22 below 0", [] {
         World w = selector_world();
         // Selector 0 and selector 1 match here, the latter through 1 - 0x22 = -0x21. Both are on
         // object 0, so two entries are stored.
         w.x = -0x21;
         return w;
       }},
      {"x = 0x20: b of 0x21 and 0x42 at the ranges' ends", [] {
         World w = selector_world();
         // Selectors 0x21 (0x21 - 1) and 0x42 (0x42 - 0x22) both give 0x20. With selector 0 that
         // makes three stored entries.
         w.x = 0x20;
         return w;
       }},
      {"x = 0: b of 0x22 by the second range", [] {
         World w = selector_world();
         // Selector 1 matches by the first range and 0x22 by the second. The 0x22 on object 2 is
         // stored, the one on object 1 is not.
         w.x = 0;
         return w;
       }},
      {"x = 0x21: b of 0x22 is past the first range", [] {
         World w = selector_world();
         // Only selector 0 matches. If the first range ran one further, 0x22 - 1 = 0x21 would let
         // in the entry on object 2.
         w.x = 0x21;
         return w;
       }},
      {"an empty list", [] { return World{}; }},
      {"a group of six fills the array at 4 and ends the group", [] {
         World w;
         w.objects = {{0, 0, 0x20}};
         // All six table entries would pass. Those at 40 to 43 fill the array, and neither the
         // rest of the group nor the two later records may add to it.
         for (u16 k = 0; k < 6; ++k) w.table.push_back({static_cast<u16>(40 + k), E{}});
         w.list = {{E{}, true, 40, 6}, {E{}}, {E{}, true, 40, 2}};
         return w;
       }},
      {"a group count of 0 stands for none", [] {
         World w;
         w.objects = {{0, 0, 0x20}};
         // The table entry would pass if it were read, so a group of 0 handled as a group of one
         // would store an extra address.
         w.table = {{40, E{}}};
         w.list = {{E{}, true, 40, 0}, {E{}}};
         return w;
       }},
      {"full in one record: later entries skipped", [] {
         World w;
         w.objects = {{0, 0, 0x20}};
         // Each record has one entry, so here the array fills across records and the fifth and
         // sixth must be passed over one by one.
         w.list = {{E{}}, {E{}}, {E{}}, {E{}}, {E{}}, {E{}}};
         return w;
       }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const World w = k.world();
    const harness::Outcome o = harness::checked_run(kFirst, setup({}, [w](EeContext&) { place_world(w); }));
    // The first collector's rule makes no calls, so this `take` only decides. The array holds 4
    // entries.
    const std::vector<u32> want = walk(w, 4, [&w](u32, const E& e) {
      return selector(w, e) && (w.objects[e.id].w24 & 0x20) != 0;
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, want.size());
    EXPECT_EQ(rd32(kS1 + 0x130), want.size());
    EXPECT_EQ(words(kS1 + 0x134, static_cast<u32>(want.size())), want);
    // Nothing past the array and the count.
    place_world(w);
    EXPECT_EQ(records_of(o).b, expected(0x130, 0x134, want).b);
    if (w.list.empty()) {
      EXPECT_EQ(o.cycles, 9u + 3u);
    }
  }
}

// ---- 0x3857F8 -------------------------------------------------------------------------------

struct SecondCase {
  const char* what;
  World w;
  // When nonzero, objects with K bit 22 are refused, even those that also have bit 21.
  u32 w2a4 = 0;
  i16 chance = 0x800;  // S+0x35E
  // The first draw becomes s7, and later ones decide objects that have K bit 22 alone. The last
  // value repeats once the list runs out.
  std::vector<u32> draws;
  // The scripted answer of the ownership test; 0 refuses each entry that gets that far.
  u32 own = 1;
};

// The expected array and the expected call sequence come from one walk over the same rules.
// Comparing both catches a rule applied in the wrong order even when the stored entries happen to
// agree.
TEST_F(Collect, TheSecondCollectorTakesObjectsThatPassTheStateTests) {
  // Objects by index: the flag and kind bits each rule reads.
  const std::vector<Obj> objects = {
      {0x80000, 0, 0, 0},          // 0: F bit 19
      {0, 0x200000, 0, 0},         // 1: K bit 21
      {0, 0x400000, 0, 0},         // 2: K bit 22 alone: a draw decides
      {0, 0, 0, 0},                // 3: none: skipped
      {0xA0000, 0, 0, 0},          // 4: F bits 19 and 17: skipped
      {0x80000, 0, 0, 1},          // 5: byte +0x19 with x = 0 and s7 above 0xC: skipped
      {0x80000, 0x600000, 0, 0},   // 6: K bits 21 and 22
  };
  const auto world = [&objects](i16 x) {
    World w;
    w.x = x;
    w.objects = objects;
    for (u16 i = 0; i < objects.size(); ++i) {
      E e;
      e.id = i;
      w.list.push_back({e});
    }
    E unselected;
    // Selector 9 matches x = 8 or x = -0x19. The worlds built here use 0 and 2, so this entry must
    // be dropped before its object is looked at.
    unselected.selector = 9;
    w.list.push_back({unselected});
    return w;
  };
  // In the first case s7 is 0xFFD, so object 5 is refused, and the draw 0x7FF is below 0x800, so
  // object 2 passes: entries 0, 1, 2 and 6 are stored. In the second case s7 is 0xC, which lets
  // object 5 in, while the draw 0x800 is not below the chance: entries 0, 1, 5 and 6 are stored.
  std::vector<SecondCase> cases = {
      {"the rules, s7 above 0xC", world(0), 0, 0x800, {0xFFD, 0x7FF}},
      {"the rules, s7 of 0xC", world(0), 0, 0x800, {0x00C, 0x800}},
      {"the draw at the chance", world(0), 0, 0x800, {0xD, 0x800}},
      {"a negative chance is never met", world(0), 0, -0x100, {0xD, 0}},
      {"x set: byte +0x19 does not matter", world(2), 0, 0x800, {0xFFF, 0}},
      {"S+0x2A4 bars K bit 22", world(0), 1, 0x800, {0, 0}},
      {"the ownership test refuses", world(0), 0, 0x800, {0, 0}, 0},
      {"the selector with x = 3", selectors_on(E{}, objects[0], 3), 0, 0x800, {0}},
      {"the selector with x = -0x21: b - 0x22 below 0", selectors_on(E{}, objects[0], -0x21), 0, 0x800, {0}},
      {"the selector with x = 0x20: the ranges' ends", selectors_on(E{}, objects[0], 0x20), 0, 0x800, {0}},
      {"the selector with x = 0: b of 0x22", selectors_on(E{}, objects[0], 0), 0, 0x800, {0}},
      {"the selector with x = 0x21: b of 0x22 is past the first range", selectors_on(E{}, objects[0], 0x21), 0, 0x800, {0}},
  };
  {
    SecondCase big{"a group of 60 fills the array at 48", World{}, 0, 0x800, {0}};
    big.w.objects = {{0x80000, 0, 0, 0}};
    // The group stops after its 48th entry, but the single entry after it is still tested. That
    // gives 50 calls: the opening draw, 48 ownership tests for stored entries and one for the
    // entry that finds the array full.
    for (u16 k = 0; k < 60; ++k) big.w.table.push_back({static_cast<u16>(100 + k), E{}});
    big.w.list = {{E{}, true, 100, 60}, {E{}}};
    cases.push_back(big);
  }
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Used both as the run's initial state and, after the run, to rebuild that state in live
    // memory for the expected record.
    const auto init = [&k](EeContext&) {
      place_world(k.w);
      wr32(kS1 + 0x2A4, k.w2a4);
      wr16(kS1 + 0x35E, static_cast<u16>(k.chance));
      // This word is expected back as the second argument of each ownership call.
      wr32(kS1 + 0x20, 7);
      harness::script(kOwnership, {.v0 = k.own, .f0 = 0, .writes = {}});
    };
    const harness::Outcome o = harness::checked_run(kSecond, setup(k.draws, init));
    // The description's rules, with the calls they make.
    std::vector<u32> calls = {kRand};
    // Draw 0 has already gone to s7. It is made once before the walk, even if no entry is
    // selected.
    u32 next = 1;
    const u32 s7 = k.draws[0] & 0xFFF;
    const std::vector<u32> want = walk(k.w, 48, [&](u32, const E& e) {
      if (!selector(k.w, e)) return false;
      const Obj& ob = k.w.objects[e.id];
      // Comes before the draw, so a barred object uses up no random value.
      if (k.w2a4 != 0 && (ob.k & 0x400000)) return false;
      // Either K bit 21 or F bit 19 admits the object without a draw. With neither, K bit 22 is
      // required and the draw decides.
      if (!(ob.k & 0x200000) && !(ob.f & 0x80000)) {
        if (!(ob.k & 0x400000)) return false;
        calls.push_back(kRand);
        const u32 v = k.draws[std::min<std::size_t>(next++, k.draws.size() - 1)];
        // The draw's low 12 bits lie in 0 to 0xFFF and the comparison is signed, so a chance of
        // -0x100 refuses even a draw of 0.
        if (static_cast<i32>(v & 0xFFF) >= k.chance) return false;
      }
      if (ob.f & 0x20000) return false;
      // The byte matters only when x is 0 and s7 is at least 0xD; at exactly 0xC the object still
      // passes.
      if (ob.b19 != 0 && k.w.x == 0 && s7 > 0xC) return false;
      // Recorded before the answer is used, because a refused entry has made the call too.
      calls.push_back(kOwnership);
      return k.own != 0;
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, want.size());
    init(ps2::live_context);
    EXPECT_EQ(records_of(o).b, expected(0x150, 0x154, want).b);
    // Fatal on a mismatch, since the loop below indexes the recorded calls by the expected count.
    ASSERT_EQ(o.calls.size(), calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(o.calls[i].target, calls[i]) << "call " << i;
      if (calls[i] == kOwnership) {
        EXPECT_EQ(o.calls[i].a[1], 7u);
        EXPECT_EQ(o.calls[i].a[2], 0u);
      }
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
  const World empty;
  // Without entries the cost is fixed: 15 + 8 + 15 = 38 cycles, including the one opening draw.
  EXPECT_EQ(harness::checked_run(kSecond, setup({0}, [&empty](EeContext&) { place_world(empty); })).cycles,
            15u + 8u + 15u);
}

// ---- 0x385A60 -------------------------------------------------------------------------------

TEST_F(Collect, TheThirdCollectorTakesEntriesBoundedToOneValue) {
  struct ThirdCase {
    const char* what;
    World w;
    // When 0, entries whose code has bit 14 are refused.
    u32 w3e0;
    i16 chance;  // S+0x38E
    // One draw is used for each entry that passes the earlier tests and whose object has bit 5. It
    // may be empty if no object has that bit.
    std::vector<u32> draws;
  };
  const auto world = [] {
    World w;
    w.objects = {{0, 0, 0}, {0, 0, 0x20}};
    // {code, selector, type, object index, +0xB, +0xC, +0xD}
    const E es[] = {
        {0x0100, 0, 0, 0, 1, 5, 5},       {0x0100, 0, 0, 0, 2, 5, 5},    {0x0100, 0, 0, 0, 1, 5, 6},
        {0x4100, 0, 0, 0, 1, 7, 7},       {0x0100, 0, 0, 1, 1, 9, 9},    {0x0100, 0, 0, 0, 1, 0x3C, 0x3C},
        {0x0100, 0, 0, 0, 1, 0x3B, 0x3B}, {0x0100, 9, 0, 0, 1, 8, 8},    {0x0100, 0, 0, 1, 1, 0xFF, 0xFF},
        {0x0100, 0, 0, 0, 1, 2, 2},
    };
    // With S+0x3E0 clear and both draws passing, entries 0, 4, 5, 6, 8 and 9 are stored. The
    // largest value is then 0x3B, since 0x3C and 0xFF are stored but are not below 0x3C. The
    // trailing entry of value 2 shows that the largest is kept, not the last.
    for (const E& e : es) w.list.push_back({e});
    return w;
  };
  std::vector<ThirdCase> cases = {
      {"S+0x3E0 clear bars bit 14; draws pass", world(), 0, 0x100, {0x100, 0x100}},
      {"S+0x3E0 set; the draws below the chance", world(), 1, 0x100, {0xFF, 0xFFFFF0FF}},
      {"the draw's low 12 bits", world(), 1, 0x100, {0xFFFFF100, 0}},
      {"a negative chance is never met", world(), 1, -0x100, {0, 0}},
      {"the selector with x = 3", selectors_on({0x0100, 0, 0, 0, 1, 5, 5}, {}, 3), 0, 0, {}},
      {"the selector with x = -0x21: b - 0x22 below 0", selectors_on({0x0100, 0, 0, 0, 1, 5, 5}, {}, -0x21), 0, 0,
       {}},
      {"the selector with x = 0x20: the ranges' ends", selectors_on({0x0100, 0, 0, 0, 1, 5, 5}, {}, 0x20), 0, 0, {}},
      {"the selector with x = 0: b of 0x22", selectors_on({0x0100, 0, 0, 0, 1, 5, 5}, {}, 0), 0, 0, {}},
      {"the selector with x = 0x21: b of 0x22 is past the first range", selectors_on({0x0100, 0, 0, 0, 1, 5, 5}, {}, 0x21), 0, 0, {}},
  };
  {
    ThirdCase big{"a group of 12 fills the array at 10", World{}, 1, 0, {0}};
    big.w.objects = {{0, 0, 0}};
    // The values run from 1 to 12 and ten entries fit, so the largest must come out as 10. Neither
    // 11 and 12, cut off with the group, nor the 50 of the later record may count.
    for (u16 k = 0; k < 12; ++k) big.w.table.push_back({static_cast<u16>(200 + k), E{0x100, 0, 0, 0, 1, static_cast<u8>(k + 1), static_cast<u8>(k + 1)}});
    big.w.list = {{E{}, true, 200, 12}, {E{0x100, 0, 0, 0, 1, 50, 50}}};
    cases.push_back(big);
  }
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const auto init = [&k](EeContext&) {
      place_world(k.w);
      // Must be 0 here: a set word makes the collector clear it and return 0 without collecting.
      wr32(kS1 + 0x21C, 0);
      wr32(kS1 + 0x3E0, k.w3e0);
      wr16(kS1 + 0x38E, static_cast<u16>(k.chance));
    };
    const harness::Outcome o = harness::checked_run(kThird, setup(k.draws, init));
    std::vector<u32> calls;
    u32 next = 0;
    i32 largest = 0;
    const std::vector<u32> want = walk(k.w, 10, [&](u32, const E& e) {
      // Byte +0xB must be 1 and bytes +0xC and +0xD equal. These tests and the selector come
      // before the draw, so an entry they refuse uses none.
      if (e.low != 1 || e.high != e.count || !selector(k.w, e)) return false;
      if (k.w.objects[e.id].w24 & 0x20) {
        calls.push_back(kRand);
        // The clamp needs at least one draw in the list, as size() - 1 wraps on an empty one.
        // Cases without draws have no object with bit 5 and do not get here.
        const u32 v = k.draws[std::min<std::size_t>(next++, k.draws.size() - 1)];
        // The sense is the reverse of the second collector's: here a draw below the chance
        // refuses. With 0x100, a draw of 0xFFFFF100 is masked to 0x100 and passes, while 0xFF is
        // refused. A negative chance refuses nothing.
        if (static_cast<i32>(v & 0xFFF) < k.chance) return false;
      }
      return k.w3e0 != 0 || !(e.code & 0x4000);
    });
    // The largest byte +0xC below 0x3C among those stored.
    for (const u32 at : want) {
      // Read from the entry in memory as an unsigned byte, so 0xFF counts as 255 and is left out.
      // If no stored value is below 0x3C, the expected word stays 0.
      const i32 b = ram(at)[0xC];
      if (b < 0x3C && b > largest) largest = b;
    }
    init(ps2::live_context);
    Rec r = expected(0x224, 0x228, want);
    r.w(0x254, largest);
    EXPECT_EQ(o.ctx.gpr[v0].lo, want.size());
    EXPECT_EQ(records_of(o).b, r.b);
    EXPECT_EQ(o.calls.size(), calls.size());
  }
  // A set skip word: cleared, 0, nothing else.
  const World w = world();
  const harness::Outcome o = harness::checked_run(kThird, setup({}, [&w](EeContext&) {
    place_world(w);
    wr32(kS1 + 0x21C, 5);
  }));
  place_world(w);
  Rec r;
  std::memcpy(r.b.data(), ram(kS1), kSideStateBytes);
  // The 5 need not be written back first, since this word is expected to be 0 whatever it held.
  // Count, array and largest value must keep their initial bytes.
  r.w(0x21C, 0);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(records_of(o).b, r.b);
  EXPECT_EQ(o.cycles, 12u + 3u + 9u);
}

// ---- 0x385C80 -------------------------------------------------------------------------------

TEST_F(Collect, TheDriverRunsOneCollectorAndRebuildsTheSlots) {
  struct DriverCase {
    const char* what;
    // Words +0x1C, +0x12C, +0x14C and +0x80 and the count byte are tested in that order, and the
    // first that decides ends the choice. A positive +0x12C therefore wins over a positive +0x14C,
    // and a negative value counts as not set.
    u32 w1c;
    i32 w12c, w14c;
    u32 w80;
    u8 count;   // byte +0x2C of R's object
    bool finds;  // the list has an entry every collector takes
    i32 w3c;
    u32 claims;  // the claim count with 0x383ED8
  };
  const DriverCase cases[] = {
      {"S+0x1C clear: no collector", 0, 1, 1, 0, 1, true, 0, 0},
      {"the first collector finds", 1, 1, 1, 0, 1, true, 0, 0},
      {"the first collector finds none", 1, 1, 1, 0, 1, false, 0, 0},
      {"the second collector finds", 1, 0, 1, 0, 1, true, 0, 0},
      {"the second collector finds none", 1, -1, 1, 0, 1, false, 0, 0},
      {"S+0x80 set: none", 1, 0, 0, 1, 1, true, 0, 0},
      {"R's object without count: the words cleared", 1, 0, 0, 0, 0, true, 0, 0},
      {"the third collector finds", 1, 0, 0, 0, 1, true, 0, 0},
      {"the third collector finds none", 1, 0, 0, 0, 1, false, 0, 0},
      {"S+0x3C of 0xDD claims and picks", 0, 0, 0, 0, 1, true, 0xDD, 2},
      {"S+0x3C of 0xDD, no claim", 0, 0, 0, 0, 1, true, 0xDD, 0},
      {"S+0x3C of 0xDC", 0, 0, 0, 0, 1, true, 0xDC, 2},
      {"S+0x3C negative: no claim", 0, 0, 0, 0, 1, true, -1, 2},
  };
  constexpr u32 kRObject = kListObject;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    World w;
    // One object and one entry satisfy all three collectors: F bit 19 for the second, bit 5 for
    // the first, equal bounds for the third. The outcome thus depends on the driver's words and on
    // whether the list is empty.
    w.objects = {{0x80000, 0, 0x20}};
    if (k.finds) w.list = {{E{0x100, 0, 0, 0, 1, 5, 5}}};
    const auto init = [&k, w](EeContext&) {
      place_world(w);
      // Undoes the pointer that place_world set, so the list can be found only if the driver
      // copies R+0xC0 to S+0x88.
      wr32(kS1 + 0x88, 0);
      wr32(kR + 0xC0, kRObject);
      ram(kRObject)[0x2C] = k.count;
      // 0xFFF3 is -13 as a signed halfword, and S+0x78 is expected to hold it sign-extended to a
      // word.
      wr16(kR + 0xC4, 0xFFF3);
      wr32(kS1 + 0x1C, k.w1c);
      wr32(kS1 + 0x12C, static_cast<u32>(k.w12c));
      wr32(kS1 + 0x14C, static_cast<u32>(k.w14c));
      wr32(kS1 + 0x80, k.w80);
      wr32(kS1 + 0x3C, static_cast<u32>(k.w3c));
      wr32(kS1 + 0x21C, 0);
      wr32(kS1 + 0x2A4, 0);
      wr32(kS1 + 0x3E0, 1);
      wr16(kS1 + 0x38E, 0);
      // When a collector finds an entry, S+0x06 takes only the top four bits of this value, so
      // 0xABCD gives 0xA000.
      wr16(kS1 + 0x08, 0xABCD);
      harness::script(kOwnership, {.v0 = 1, .f0 = 0, .writes = {}});
      // The rebuild's answer is expected in S+0xAC, replacing the 0 written there at the start.
      harness::script(kRebuild, {.v0 = 17, .f0 = 0, .writes = {}});
      u16_claim_pass::counts({{0x383ED8, k.claims}});
    };
    const harness::Outcome o = harness::checked_run(kDriver, setup({0x800}, init));
    init(ps2::live_context);
    Rec r;
    std::memcpy(r.b.data(), ram(kS1), kSideStateBytes);
    u32 result = 0;
    r.w(0xB0, 0);
    r.w(0xAC, 0);
    // Shared by the three collectors' success paths: the driver answers 1 and S+0x06 is derived
    // from S+0x08.
    const auto found = [&r, &result] {
      result = 1;
      r.h(0x06, r.hu(0x08) & 0xF000);
    };
    if (k.w1c != 0) {
      r.w(0x88, static_cast<i32>(kRObject));
      r.w(0x260, 0);
      r.w(0x78, -13);
      r.w(0x270, 0);
      r.w(0x26C, 0);
      const i32 n = k.finds ? 1 : 0;
      const i32 at = static_cast<i32>(kList);
      if (k.w12c > 0) {
        r.w(0x130, n);
        if (n) r.w(0x134, at);
        // Finding nothing clears the word that chose this collector along with its count, and
        // leaves the result at 0.
        if (n > 0) found(); else { r.w(0x12C, 0); r.w(0x130, 0); }
      } else if (k.w14c > 0) {
        r.w(0x150, n);
        if (n) r.w(0x154, at);
        if (n > 0) found(); else { r.w(0x14C, 0); r.w(0x150, 0); }
      } else if (k.w80 != 0) {
      } else if (k.count == 0) {
        // These words are cleared without running a collector, so no draw is expected either.
        for (const u32 off : {0x100u, 0x224u, 0x150u, 0x130u, 0x220u, 0x14Cu, 0x12Cu}) r.w(off, 0);
      } else {
        // The largest value is reset before the collector runs, so it reads 0 when nothing is
        // found.
        r.w(0x254, 0);
        r.w(0x224, n);
        if (n) {
          r.w(0x228, at);
          r.w(0x254, 5);
          // Added to whatever S+0x220 held, whereas finding nothing resets it to 0.
          r.add(0x220, 1);
          found();
        } else {
          r.w(0x220, 0);
          r.w(0x224, 0);
        }
      }
    }
    // Written whether or not a collector was run, so it is expected even with S+0x1C clear.
    r.w(0x78, -13);
    r.w(0xAC, 17);
    // The second collector's one call, and the ownership test of its entry;
    // the third collector's draw for the entry's object with bit 5.
    std::vector<u32> calls;
    const bool second = k.w1c != 0 && k.w12c <= 0 && k.w14c > 0;
    const bool third = k.w1c != 0 && k.w12c <= 0 && k.w14c <= 0 && k.w80 == 0 && k.count != 0;
    // The second collector draws before its walk, so this call is made on an empty list too. The
    // third draws only when it meets the entry.
    if (second) calls.push_back(kRand);
    if (second && k.finds) calls.push_back(kOwnership);
    if (third && k.finds) calls.push_back(kRand);
    calls.push_back(kRebuild);
    // The comparison is signed: 0xDD runs the pass, while 0xDC and -1 do not. A claim sets the
    // result to 1 even if no collector ran.
    if (k.w3c >= 0xDD) {
      calls.push_back(kPass);
      if (k.claims > 0) result = 1;
    }
    EXPECT_EQ(o.ctx.gpr[v0].lo, result);
    EXPECT_EQ(records_of(o).b, r.b);
    ASSERT_EQ(o.calls.size(), calls.size());
    for (std::size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(o.calls[i].target, calls[i]) << "call " << i;
    // The rebuild comes last, or last but one when the pass follows it. The size check above keeps
    // this index in range.
    const harness::StubCall& rebuild = o.calls[calls.size() - (k.w3c >= 0xDD ? 2 : 1)];
    EXPECT_EQ(rebuild.a[0], kS1);
    if (k.w3c >= 0xDD) {
      EXPECT_EQ(o.calls.back().a[0], 0x383ED8u);
    }
    if (k.w1c == 0 && k.w3c < 0xDD) {
      EXPECT_EQ(o.cycles, 10u + 4u + 6u + 5u);
    }
    // Drops this case's claim count so that the next case starts without it.
    u16_claim_pass::reset();
  }
}

// ---- top-bit indices and counts ---------------------------------------------------------------

// R+0x20 of -1, one group of 0x80 entries from table index 0x8000, each on
// object index 0x8000: every collector fills its array from the group's
// first entries, and its object is the one past the array's first 0x8000.
TEST_F(Collect, EachCollectorReadsTopBitIndicesAndAGroupOf0x80) {
  constexpr u32 kTopObject = 0x304000, kDecoyObject = 0x305000;
  constexpr u16 kFrom = u16_wide_index::kTopIndex;
  World w;
  // All entries are alike except for their table index, so a wrong index shows up as a wrong
  // stored address.
  for (u16 j = 0; j < 0x80; ++j) w.table.push_back({static_cast<u16>(kFrom + j), E{0x100, 0, 0, kFrom, 1, 5, 5}});
  w.list = {{E{}, true, kFrom, 0x80}};
  const auto place = [w](u32 s3e0) {
    // Goes first because it refills S and the records. The world lists no objects, so the object
    // pointers come from top_object below.
    place_world(w);
    u16_wide_index::array_below(kR, kArray);
    u16_support::fill_pattern(kTopObject, 0x40, 5);
    wr32(kTopObject + 4, 0x80000);
    wr32(kTopObject + 8, 0);
    wr32(kTopObject + 0x24, 0x20);
    ram(kTopObject)[0x19] = 0;
    // The zeroed decoy has no flag bits, so the first two collectors would store nothing if they
    // used it. The third would still store its entries but make no draws, which its call count
    // catches.
    std::memset(ram(kDecoyObject), 0, 0x40);
    u16_wide_index::top_object(kArray, 0, kTopObject, kDecoyObject);
    wr32(kS1 + 0x2A4, 0);
    wr32(kS1 + 0x20, 7);
    wr32(kS1 + 0x21C, 0);
    wr32(kS1 + 0x3E0, s3e0);
    // With a chance of 0 no masked draw is below it, so each entry passes the third collector's
    // draw.
    wr16(kS1 + 0x38E, 0);
    harness::script(kOwnership, {.v0 = 1, .f0 = 0, .writes = {}});
  };
  // The expected arrays: the addresses of the first n table entries starting at the top-bit index.
  const auto firsts = [](u32 n) {
    std::vector<u32> v;
    for (u32 j = 0; j < n; ++j) v.push_back(u16_entry_lists::entry::at(kFrom + j));
    return v;
  };
  {
    SCOPED_TRACE("the first collector");
    const harness::Outcome o = harness::checked_run(kFirst, setup({}, [&place](EeContext&) { place(1); }));
    place(1);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 4u);
    EXPECT_EQ(records_of(o).b, expected(0x130, 0x134, firsts(4)).b);
  }
  {
    SCOPED_TRACE("the second collector");
    const harness::Outcome o = harness::checked_run(kSecond, setup({0}, [&place](EeContext&) { place(1); }));
    place(1);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 48u);
    EXPECT_EQ(records_of(o).b, expected(0x150, 0x154, firsts(48)).b);
    // The group is the only record, so filling the array ends the walk: one opening draw and one
    // ownership test for each stored entry, with none after the 48th.
    ASSERT_EQ(o.calls.size(), 1u + 48u);
    EXPECT_EQ(o.calls[0].target, kRand);
    for (std::size_t i = 1; i < o.calls.size(); ++i) {
      EXPECT_EQ(o.calls[i].target, kOwnership) << "call " << i;
      EXPECT_EQ(o.calls[i].a[0], kTopObject) << "call " << i;
    }
  }
  {
    SCOPED_TRACE("the third collector");
    const harness::Outcome o = harness::checked_run(kThird, setup({0x123}, [&place](EeContext&) { place(1); }));
    place(1);
    Rec r = expected(0x224, 0x228, firsts(10));
    r.w(0x254, 5);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 10u);
    EXPECT_EQ(records_of(o).b, r.b);
    EXPECT_EQ(o.calls.size(), 10u);  // a draw for each entry: its object has bit 5
  }
}

// ---- the entry sweep ------------------------------------------------------------------------

TEST_F(Collect, TheEntrySweepEndsFromEveryEntry) {
  const std::vector<u32> mine = harness::entries_in<I>({{kFirst, 0x385DF8}});
  EXPECT_EQ(mine.size() - 1, 3u + 6 + 4 + 7);
  World w;
  w.objects = {{0x80000, 0, 0x20}};
  // One direct entry and one group of two, so both kinds of record are present for the walks.
  w.list = {{E{}}, {E{}, true, 40, 2}};
  w.table = {{40, E{}}, {41, E{}}};
  const harness::Setup s = setup({1}, [w](EeContext&) {
    place_world(w);
    // The driver takes its list object from here, so this must point to a valid one when the sweep
    // enters through the driver.
    wr32(kR + 0xC0, kListObject);
  });
  // The walk's registers at its inner entries: the record, the entry, one
  // entry left, the object, the arrays and R's object array.
  EXPECT_TRUE(u16_sweep::entries(mine, s, 0xA0,
                                 {{a0, kList}, {a1, kList}, {a2, 1}, {s0, kList}, {s1, kList}, {s2, 1},
                                  {s3, kObjects}, {s4, kS1 + 0x154}, {s6, 0}, {t1, kS1 + 0x134}, {t3, 0},
                                  {t6, kArray}}));
}

}  // namespace
