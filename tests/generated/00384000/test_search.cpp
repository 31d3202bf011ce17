// The entry search by id 0x385DF8 of unit 0x384000 (with the harness
// probes). Unit 0x368000 is the stand-in of 00384000/entry_answers.h: 0x369008
// answers bit 0 of its a2 (the entry's selector byte) and 0x3693E0 bit 0 of
// byte +3 of the entry it is offered, so that each entry's answers are
// fixture bytes.
// The random routine answers a scripted list (u16_support); every other
// unit is a recording stub. The lists, the entry table and the objects are
// fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "generated/units/00380000/u_00380000_records.h"
#include "tests/generated/00384000/entry_answers.h"
#include "tests/generated/common/entry_lists.h"
#include "tests/generated/common/unit_00380000.h"
#include "tests/generated/00384000/sweep.h"
#include "tests/generated/00384000/wide_index.h"
#include "tests/generated/common/unit_test.h"

namespace {
using u16_entry_answers::kCondition, u16_entry_answers::kOffer;

using namespace unit_test;
using namespace side_records;
using u16_support::kSp;
using I = kit::UnitInfo<0x384000>;

// Runs the search over lists laid out in memory and checks its answer, the order of its calls and
// their arguments against model(). The first pass walks the list of R's own object; if nothing is
// accepted, that list's end record may name another object, whose list gets a second pass with a
// stricter test. Cases are built by position from small helpers, and place() writes them to
// memory. The id rule cases are run twice, once in each pass, through all_cases(). Two more tests
// check the cycles of the group test and a start from each entry.
constexpr u32 kSearch = 0x385DF8, kRand = u16_random::kRand;
constexpr u32 kS = side_state(0), kR = side_block(0), kP = side_block(1);
constexpr u32 kArray = 0x320000, kOwnObject = 0x300000, kOtherObject = 0x300040;
constexpr u32 kListA = 0x302000, kListB = 0x302400, kDecoyArray = 0x310000;

// An entry's selector bit 0 is 0x369008's answer, its type bit 0 0x3693E0's.
using E = u16_entry_lists::Entry;
using Rec = u16_entry_lists::Record;
// The end record of the first list decides whether there is a second pass. The model does not read
// that of the second list, so the cases leave it empty.
struct List {
  std::vector<Rec> recs;
  E end;  // the end record (code 0x8000): its index and bounds name the second list's object
};

// Cases are written by position: in the tail "5, 4, 0, 1" the bias is 5, x is 4, S+0x3DC is 0 and
// the flag is 1. A new field belongs at the end, with a default.
struct Case {
  const char* what;
  u32 a0;
  List a, b;
  u16_entry_lists::Table table = {};
  // The default bias of 5 lies within the bounds 0 to 10 that ent(), to_other() and to_own() use,
  // so a case passes the bounds unless it sets them or the bias.
  i16 bias = 5, x = 1;
  u32 s3dc = 0;
  u16 flag = 0;
  std::vector<u32> draws = {0};
  bool wide = false;  // R+0x20 of -1 (the array below the table)
};

void place(const Case& k) {
  u16_support::fill_pattern(kS, kSideStateBytes, 1);
  u16_entry_lists::point_records(kS, kR, kP, kArray);
  wr16(kR + 0x28, static_cast<u16>(k.x));
  wr16(kR + 0xC4, static_cast<u16>(k.bias));
  wr32(kR + 0xC0, kOwnObject);
  // Slot 0 of the array is R's own object and slot 1 the other one; each object holds the address
  // of its list at +0xC. The index in an end record picks the slot.
  wr32(kArray + 0, kOwnObject);
  wr32(kArray + 4, kOtherObject);
  wr32(kOwnObject + 0xC, kListA);
  wr32(kOtherObject + 0xC, kListB);
  wr32(kS + 0x3DC, k.s3dc);
  wr16(gp_word(kModeHalf), k.flag);
  u16_entry_lists::place(kListA, k.a.recs, k.a.end, k.table);
  u16_entry_lists::place(kListB, k.b.recs, k.b.end, {});
  // This comes last because it builds on the plain layout above and replaces part of it.
  if (k.wide) {
    // A wrong read of either index finds R's own object, which ends the search.
    u16_wide_index::array_below(kR, kArray, kDecoyArray);
    wr32(kDecoyArray + 4 * 0x8001, kOwnObject);
    u16_wide_index::top_object(kArray, 1, kOtherObject, kOwnObject);
  }
}

// The search as its description gives it, with the calls it makes.
struct Model {
  // The calls are kept in one list in the order made, while the arguments of each routine have a
  // list of their own, which the test walks with separate counters.
  u32 v0 = 0;
  std::vector<u32> calls;
  std::vector<u32> offered;  // entries offered to 0x3693E0
  std::vector<u32> selectors;  // 0x369008's a2: the entries' selector bytes
};

Model model(const Case& k) {
  Model m;
  // Only the low half of a0 counts, and it is signed: 0x12100 searches for 0x2100, while 0x8000
  // becomes -0x8000 and cannot equal an entry's id, which is compared unsigned.
  const i32 id = static_cast<i16>(static_cast<u16>(k.a0));
  u32 next = 0;
  // Each draw is also logged as a call. When the script runs out, its last value is repeated.
  const auto draw = [&] {
    m.calls.push_back(kRand);
    return k.draws[std::min<std::size_t>(next++, k.draws.size() - 1)];
  };
  // Runs between the call of 0x369008 and the offer, so a draw made here lands between those two
  // in the call list. The order inside each condition matters too: the draw stands behind the test
  // of x and is made only when x alone does not settle the rule.
  const auto allowed = [&]() -> bool {
    const i32 x = k.x;
    switch (id) {
      case 0xEE3: return k.flag == 0 || x != 4;
      case 0x181: case 0x197: return k.s3dc != 0;
      // With x of 0, a draw of 0xFF8F has bits 4-6 clear and allows the entry, while 0x10 refuses
      // it. With x of 1 nothing is drawn.
      case 0x3BC: return x != 0 || (draw() & 0x70) == 0;
      case 0x4CA: return false;
      case 0x1245: case 0x1253: return (x != 0 && x != 0xD) || (draw() & 0x70) == 0;
      case 0x1246: case 0x1255: return x != 0 && x != 0xD;
      // The draw works the other way round here: with x of 4, 0x20 allows the entry and 0xFF8F
      // refuses it.
      case 0x1262: return x != 4 || (draw() & 0x70) != 0;
      default: return true;
    }
  };
  // Walks one list, taking a plain record as one entry and a group as its run of table entries.
  // The tests go from id to bounds to 0x369008 to the id rule to the offer, and an entry that
  // fails one makes none of the later calls.
  const auto pass = [&](u32 at, const List& l, bool second) {
    for (u32 i = 0; i < l.recs.size(); ++i) {
      const auto es = u16_entry_lists::entries_of(at, l.recs, i, k.table);
      for (const auto& [ea, e] : es) {
        if (static_cast<i32>(e.id) != id) continue;
        // The second pass takes only entries whose low bound is exactly 1, so a bias of 0 can
        // match nothing there.
        if (second && e.low != 1) continue;
        // The bounds are unsigned bytes and the bias is signed: 0x90 lies within 0x80 to 0xFF, and
        // -1 is below a low bound of 0.
        if (k.bias < e.low || k.bias > e.high) continue;
        m.calls.push_back(kCondition);
        // Logged before the bit is tested, since a refused entry has still been asked about. The
        // whole byte is kept, so 0x81 is expected as 0x81 and not sign-extended.
        m.selectors.push_back(e.selector);
        if ((e.selector & 1) == 0) continue;
        if (!allowed()) continue;
        m.calls.push_back(kOffer);
        m.offered.push_back(ea);
        if (e.type & 1) {
          m.v0 = 1;
          // Leaves the group only. The records after it are still searched: in the case with a
          // group of three and a plain entry behind it, the first of the three and the plain entry
          // are both offered, which makes four calls.
          break;
        }
      }
    }
  };
  pass(kListA, k.a, false);
  // An acceptance anywhere in the first list means that the end record is not looked at.
  if (m.v0 != 0) return m;
  const E& t = k.a.end;
  // The wide case stores its index raised by kTopIndex; taking that off lets the next line serve
  // both layouts.
  const u32 index = k.wide ? t.id - u16_wide_index::kTopIndex : t.id;
  const u32 o2 = index == 0 ? kOwnObject : index == 1 ? kOtherObject : 0;
  // With a bias of 5, end record bounds of 6 to 9 or of 0 to 4 both end the search here, before
  // the second list is touched.
  if (o2 == kOwnObject || t.low > k.bias || k.bias > t.high) return m;
  if (!k.b.recs.empty()) pass(kListB, k.b, true);
  return m;
}

// By default both answer bits are set and the bounds hold the usual bias, so an entry is accepted
// unless a case clears a bit, narrows the bounds or uses an id with a rule.
E ent(u16 id, u8 sel = 1, u8 type = 1, u8 lo = 0, u8 hi = 10) { return E{0x100, sel, type, id, lo, hi, 0}; }
// An end record naming the other object (index 1) with bounds around the bias, or R's own (index 0).
E to_other(u8 lo = 0, u8 hi = 10) { return E{0, 0, 0, 1, lo, hi, 0}; }
E to_own() { return E{0, 0, 0, 0, 0, 10, 0}; }

// Table entries 0x8000-0x807F of other ids, the last of id 0x100 with byte
// +0xB = low.
u16_entry_lists::Table top_group(u8 low) {
  // Makes 0x80 entries of which only the last, at 0x807F, can match. The search finds it only by
  // taking both the count of 0x80 and the index of 0x8000 as unsigned and walking the group to its
  // end.
  u16_entry_lists::Table t;
  for (u16 j = 0; j < 0x7F; ++j) t.push_back({static_cast<u16>(0x8000 + j), ent(0x101, 1, 1, low)});
  t.push_back({0x807F, ent(0x100, 1, 1, low)});
  return t;
}

const std::vector<Case>& cases() {
  // Two things depend on this table's form. all_cases() repeats each case whose text begins with
  // "0x", so the wording of a name decides whether it also runs in the second pass; and the entry
  // sweep takes a case by its position, so new cases should go behind that one.
  static const std::vector<Case> c = {
      {"the first pass accepts", 0x100, {{{ent(0x100)}}, to_own()}, {}},
      {"no match, the own object ends the search", 0x100, {{{ent(0x101)}}, to_own()}, {}},
      {"the first accepted entry ends a group", 0x100,
       {{{E{}, true, 50, 3}, {ent(0x100)}}, to_own()}, {}, {{50, ent(0x100)}, {51, ent(0x100)}, {52, ent(0x100)}}},
      {"a refused offer goes on in the group", 0x100,
       {{{E{}, true, 50, 3}}, to_own()}, {}, {{50, ent(0x100, 1, 0)}, {51, ent(0x100, 0)}, {52, ent(0x100)}}},
      {"a group count of 0 stands for none", 0x100, {{{E{}, true, 50, 0}}, to_own()}, {}, {{50, ent(0x100)}}},
      {"id 0x7FFF matches", 0x7FFF, {{{ent(0x7FFF)}}, to_own()}, {}},
      {"id 0x8000 never matches", 0x8000, {{{ent(0x8000)}}, to_other()}, {{{ent(0x8000, 1, 1, 1)}}, {}}},
      {"id 0xFFFF never matches", 0xFFFFFFFF, {{{ent(0xFFFF)}}, to_own()}, {}},
      {"the id's low 16 bits", 0x12100, {{{ent(0x2100)}}, to_own()}, {}},
      {"the bias at the low bound", 0x100, {{{ent(0x100, 1, 1, 5, 9)}}, to_own()}, {}},
      {"the bias at the high bound", 0x100, {{{ent(0x100, 1, 1, 0, 5)}}, to_own()}, {}},
      {"the bias below the low bound", 0x100, {{{ent(0x100, 1, 1, 6, 9)}}, to_own()}, {}},
      {"the bias above the high bound", 0x100, {{{ent(0x100, 1, 1, 0, 4)}}, to_own()}, {}},
      {"a negative bias", 0x100, {{{ent(0x100, 1, 1, 0, 4)}}, to_own()}, {}, {}, -1},
      {"0x369008 refuses", 0x100, {{{ent(0x100, 0)}}, to_own()}, {}},
      {"the second pass accepts with byte +0xB of 1", 0x100, {{{ent(0x100, 1, 0)}}, to_other(0, 9)},
       {{{ent(0x100, 1, 1, 0)}, {ent(0x100, 1, 1, 1)}}, {}}},
      {"the second pass: the end record above the bias", 0x100, {{}, to_other(6, 9)}, {{{ent(0x100, 1, 1, 1)}}, {}}},
      {"the second pass: the bias above the end record", 0x100, {{}, to_other(0, 4)}, {{{ent(0x100, 1, 1, 1)}}, {}}},
      {"the second pass on an empty list", 0x100, {{}, to_other()}, {{}, {}}},
      {"both passes refuse", 0x100, {{{ent(0x100, 1, 0)}}, to_other()}, {{{ent(0x100, 1, 0, 1)}}, {}}},
      {"0xEE3 with the flag and x = 4", 0xEE3, {{{ent(0xEE3)}}, to_own()}, {}, {}, 5, 4, 0, 1},
      {"0xEE3 with the flag and x = 5", 0xEE3, {{{ent(0xEE3)}}, to_own()}, {}, {}, 5, 5, 0, 1},
      {"0xEE3 without the flag", 0xEE3, {{{ent(0xEE3)}}, to_own()}, {}, {}, 5, 4, 0, 0},
      {"0x181 without S+0x3DC", 0x181, {{{ent(0x181)}}, to_own()}, {}, {}, 5, 1, 0},
      {"0x197 with S+0x3DC", 0x197, {{{ent(0x197)}}, to_own()}, {}, {}, 5, 1, 1},
      {"0x3BC, x = 0, the draw's bits 4-6 clear", 0x3BC, {{{ent(0x3BC)}}, to_own()}, {}, {}, 5, 0, 0, 0, {0xFF8F}},
      {"0x3BC, x = 0, bit 4 set", 0x3BC, {{{ent(0x3BC)}}, to_own()}, {}, {}, 5, 0, 0, 0, {0x10}},
      {"0x3BC, x = 1", 0x3BC, {{{ent(0x3BC)}}, to_own()}, {}, {}, 5, 1, 0, 0, {0x70}},
      {"0x4CA never", 0x4CA, {{{ent(0x4CA)}}, to_other()}, {{{ent(0x4CA, 1, 1, 1)}}, {}}},
      {"0x1245, x = 0xD, draw clear", 0x1245, {{{ent(0x1245)}}, to_own()}, {}, {}, 5, 0xD, 0, 0, {0}},
      {"0x1253, x = 0, draw set", 0x1253, {{{ent(0x1253)}}, to_own()}, {}, {}, 5, 0, 0, 0, {0x40}},
      {"0x1253, x = 2", 0x1253, {{{ent(0x1253)}}, to_own()}, {}, {}, 5, 2, 0, 0, {0x40}},
      {"0x1246, x = 0xD", 0x1246, {{{ent(0x1246)}}, to_own()}, {}, {}, 5, 0xD},
      {"0x1255, x = 0", 0x1255, {{{ent(0x1255)}}, to_own()}, {}, {}, 5, 0},
      {"0x1255, x = -1", 0x1255, {{{ent(0x1255)}}, to_own()}, {}, {}, 5, -1},
      {"0x1262, x = 4, draw set", 0x1262, {{{ent(0x1262)}}, to_own()}, {}, {}, 5, 4, 0, 0, {0x20}},
      {"0x1262, x = 4, draw clear", 0x1262, {{{ent(0x1262)}}, to_own()}, {}, {}, 5, 4, 0, 0, {0xFF8F}},
      {"0x1262, x = 3", 0x1262, {{{ent(0x1262)}}, to_own()}, {}, {}, 5, 3},
      {"the rule in the second pass", 0x1262, {{}, to_other()}, {{{ent(0x1262, 1, 1, 1)}}, {}}, {}, 5, 4, 0, 0,
       {0x20}},
      {"the second pass: a group whose second entry accepts", 0x100, {{}, to_other()},
       {{{E{}, true, 60, 2}}, {}}, {{60, ent(0x100, 1, 0, 1)}, {61, ent(0x100, 1, 1, 1)}}},
      {"the second pass: the bias below byte +0xB of 1", 0x100, {{}, to_other()}, {{{ent(0x100, 1, 1, 1)}}, {}}, {},
       0},
      {"the second pass: a negative bias is below byte +0xB of 1", 0x100, {{}, to_other()},
       {{{ent(0x100, 1, 1, 1)}}, {}}, {}, -3},
      {"the second pass: a negative bias is below the end record", 0x100, {{}, to_other(0, 9)},
       {{{ent(0x100, 1, 1, 1)}}, {}}, {}, -3},
      {"the second pass: the bias above the high byte", 0x100, {{}, to_other()}, {{{ent(0x100, 1, 1, 1, 4)}}, {}}},
      {"bounds of 0x80 and more are unsigned", 0x100, {{{ent(0x100, 1, 1, 0x80, 0xFF)}}, to_own()}, {}, {}, 0x90},
      {"the second pass: end record bounds of 0x80 and more", 0x100, {{}, to_other(0x80, 0xFF)},
       {{{ent(0x100, 1, 1, 1, 0xFF)}}, {}}, {}, 0x90},
      {"the second pass: an end record's low bound of 0xA0 above the bias", 0x100, {{}, to_other(0xA0, 0xFF)},
       {{{ent(0x100, 1, 1, 1, 0xFF)}}, {}}, {}, 0x90},
      {"a selector of 0x81 reaches 0x369008 zero-extended", 0x100, {{{ent(0x100, 0x81, 0)}, {ent(0x100, 0xFF)}}, to_own()}, {}},
      {"the second pass: selectors of 0x81 and 0xFF", 0x100, {{}, to_other()},
       {{{ent(0x100, 0x81, 0, 1)}, {ent(0x100, 0xFF, 1, 1)}}, {}}},
      {"a group of 0x80 from table index 0x8000: its last entry", 0x100, {{{E{}, true, 0x8000, 0x80}}, to_own()}, {},
       top_group(0)},
      {"the second pass: a group of 0x80 from table index 0x8000", 0x100, {{}, to_other()},
       {{{E{}, true, 0x8000, 0x80}}, {}}, top_group(1)},
      {"R+0x20 of -1 and an end record's index of 0x8001", 0x100,
       {{}, E{0, 0, 0, 0x8001, 0, 10, 0}}, {{{ent(0x100, 1, 1, 1)}}, {}}, {}, 5, 1, 0, 0, {0}, true},
  };
  return c;
}

// The second pass runs the id rules at sites of its own: each id rule case
// (and 0x369008's refusal) again, its entry (byte +0xB then 1) in the list
// of the other object behind an empty first list.
const std::vector<Case>& all_cases() {
  // Case holds a bare pointer to its text, so the longer names need an owner that lives as long as
  // the cases. The vector is complete before a pointer into it is taken; growing it later could
  // move the strings.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const Case& k : cases())
      if (k.what[0] == '0' && k.what[1] == 'x') n.push_back(std::string(k.what) + ", in the second pass");
    return n;
  }();
  static const std::vector<Case> all = [] {
    std::vector<Case> a = cases();
    std::size_t name = 0;
    for (const Case& k : cases()) {
      // Must be the same test as the one that built the names, or the names and cases fall out of
      // step.
      if (k.what[0] != '0' || k.what[1] != 'x') continue;
      Case m = k;
      m.what = names[name++].c_str();
      // Takes the first record of the first list, so a case named with "0x" must have a plain
      // entry there. Its selector, type and id are kept; only the low bound becomes 1, which the
      // second pass asks for and which still admits the bias of 5.
      E e = k.a.recs.at(0).e;
      e.low = 1;
      m.a = {{}, to_other()};
      m.b = {{{e}}, {}};
      a.push_back(m);
    }
    return a;
  }();
  return all;
}

class Search : public u16_support::Fixture<0x384000, 0x368000, 0x40C000> {
 protected:
  static harness::Setup setup(const Case& k) {
    // The lambda keeps its own copy of the case, so the Setup does not depend on the caller's
    // object.
    return u16_support::setup(k.draws, [k](EeContext& c) {
      place(k);
      c.gpr[a0].lo = sx(k.a0);
    }, {}, 0, {});
  }
};

TEST_F(Search, EveryCaseFollowsTheTwoPasses) {
  for (const Case& k : all_cases()) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kSearch, setup(k));
    const Model want = model(k);
    EXPECT_EQ(o.ctx.gpr[v0].lo, want.v0);
    // Stops the test on a mismatch, because the loop below indexes the recorded calls by the
    // expected count.
    ASSERT_EQ(o.calls.size(), want.calls.size());
    // The two counters advance at different rates. In the case of the refused offer, the group's
    // three entries give three calls of 0x369008 but only two offers, as the middle entry's
    // selector is 0.
    std::size_t offer = 0, condition = 0;
    for (std::size_t i = 0; i < want.calls.size(); ++i) {
      const harness::StubCall& call = o.calls[i];
      EXPECT_EQ(call.target, want.calls[i]) << "call " << i;
      if (call.target == kCondition) {
        EXPECT_EQ(call.a[0], kR);
        EXPECT_EQ(call.a[1], kP);
        EXPECT_EQ(call.a[2], want.selectors[condition++]);
      } else if (call.target == kOffer) {
        EXPECT_EQ(call.a[0], want.offered[offer++]);
        EXPECT_EQ(call.a[1], kR);
        EXPECT_EQ(call.a[2], kP);
      }
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, gp,
                                                sp, ra}));
  }
  // An empty first list whose end record names R's own object.
  const Case empty{"empty", 0x100, {{}, to_own()}, {}};
  // No entry and no second pass means no calls, so this pins the shortest way through the search
  // at 51 cycles.
  EXPECT_EQ(harness::checked_run(kSearch, setup(empty)).cycles, 24u + 3u + 11u + 13u);
}

// The second pass's test of each record for a group: a plain entry branches
// at the test (5), a group header runs on to the group's entries (14).
TEST_F(Search, TheSecondPassGroupTestCharges) {
  // Both cases have an empty first list and a single record in the second, so the group test is
  // met once. The group's two entries do not raise the count, as they belong to one record.
  const struct {
    Case k;
    u64 own;
  } cases[] = {
      {{"a plain entry", 0x100, {{}, to_other()}, {{{ent(0x100, 1, 1, 1)}}, {}}}, 5},
      {{"a group", 0x100, {{}, to_other()}, {{{E{}, true, 60, 2}}, {}}, {{60, ent(0x100, 1, 0, 1)}, {61, ent(0x100, 1, 1, 1)}}},
       14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.k.what);
    // Counts only the cycles spent between these two addresses, which keeps the rest of the search
    // out of the figure.
    EXPECT_EQ(harness::own_cycles(kSearch, 0x386110, 0x386148, setup(c.k)).own, c.own);
  }
}

TEST_F(Search, TheEntrySweepEndsFromEveryEntry) {
  const std::vector<u32> mine = harness::entries_in<I>({{kSearch, 0x386388}});
  EXPECT_EQ(mine.size() - 1, 13u);
  // Case 15 is the one whose first list refuses and whose second accepts, so a run from the start
  // goes through both passes. The registers are given values in advance for runs that begin past
  // the code that would load them; 0xD and 4 are x values that the id rules compare with.
  EXPECT_TRUE(u16_sweep::entries(mine, setup(cases()[15]), 0xB0,
                                 {{s0, kListA}, {s1, kListA}, {s2, 1}, {s3, kR}, {s6, 0xD}, {s7, 4}}));
}

}  // namespace
