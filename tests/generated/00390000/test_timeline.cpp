// The timelines of unit 0x390000 (with the harness probes): the
// normalisation 0x393898 against a reference written here from the rules
// (prefix sums, the marker, the kinds, the truncating division and the
// console's quotient for a zero divisor), the pick 0x393A90, the read of
// the entry picked before 0x393BF0 and the value map 0x393C78. The random routines 0x40FBD0 and 0x3800D8 are scripted
// stubs; the timeline table, its lists, the value table, the mode word and
// the small-data words are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/generated/common/unit_test.h"
#include "tests/generated/common/view_control.h"
#include "tests/generated/common/view_timelines.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace view_timelines;
using view_control::kCb;
using view_control::kGp;
using view_control::kSp;
using L = kit::UnitInfo<0x390000>;
namespace cb = game_records::control;

constexpr u32 kNormalise = 0x393898, kPick = 0x393A90, kRead = 0x393BF0, kMap = 0x393C78;
constexpr u32 kReadValue = kGp - 0x6F58, kReadRecord = kGp - 0x6F54;
constexpr u32 kSelector = kCb + 0x34, kEntryIndex = kCb + 0x5C;
constexpr u32 kDone = kGp - 0x6F64, kPickValue = kGp - 0x6F60, kPickRecord = kGp - 0x6F5C;
constexpr u32 kMode = kCb + 0xB4, kPickedKind = kCb + 0xA0;
constexpr u32 kListsBytes = kListStride * kCount;

i32 s32(u32 a) { return static_cast<i32>(rd32(a)); }

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class Timeline : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

// ---- the reference ---------------------------------------------------------------------------------

// The console's DIV: a zero divisor gives 1 for a negative dividend, else -1.
i32 console_div(i32 a, i32 b) { return b == 0 ? (a < 0 ? 1 : -1) : a / b; }

struct Record {
  std::vector<Entry> entries;
  i16 count;  // as stored; the entries beyond it stay untouched
  u16 unit = 0xEEEE, marked = 0xEEEE, first = 0xEEEE;
};

// The normalisation of one record, and the charges of its pass.
u64 normalise(Record& r) {
  u64 cycles = 12;
  i16 pos = 0;
  i32 total = 0, first = -1, mark = -1;
  const i32 n = r.count;
  for (i32 i = 0; i < n; ++i) {
    Entry& e = r.entries[static_cast<u32>(i)];
    cycles += 2 + 9 + 3 + 12;
    if ((e.flags & 3) && first < 0) first = pos;
    if (e.flags & 0x10) {
      e.flags = static_cast<u16>(e.flags & ~0x10);
      if (mark < 0) mark = pos > 0 ? pos : -1;
      cycles += 7;
    }
    if ((e.flags & 3) == 1) {
      cycles += 4;
      if (e.value0 != e.value1) {
        e.flags = static_cast<u16>((e.flags & ~3) | 2);
        cycles += 3;
      }
    }
    const i16 d = static_cast<i16>(e.end);
    e.end = static_cast<u16>(e.end + static_cast<u16>(pos));
    total += d;
    pos = static_cast<i16>(e.end);
  }
  cycles += 3;
  if (n > 0) {
    cycles += 9;
    for (i32 i = 0; i < n; ++i) {
      Entry& e = r.entries[static_cast<u32>(i)];
      e.end = static_cast<u16>(console_div(static_cast<i16>(e.end) * 4096, total));
      cycles += 12;
    }
  }
  cycles += 2 + 8;
  if (mark >= 0) cycles += 8 + 4;
  r.marked = static_cast<u16>(mark < 0 ? 0x1000 : console_div(mark * 4096, total));
  r.first = static_cast<u16>(first);
  r.unit = 0x1000;
  return cycles;
}

void place(const std::vector<Record>& table) {
  for (u32 k = 0; k < kCount; ++k)
    put_record(k, kLists + kListStride * k, table[k].entries, table[k].count, table[k].unit, table[k].marked,
               table[k].first);
}

void expect_table(const std::vector<Record>& table) {
  for (u32 k = 0; k < kCount; ++k) {
    SCOPED_TRACE(testing::Message() << "record " << k);
    const Record& r = table[k];
    const u32 at = record_at(k);
    EXPECT_EQ(rd32(at), kLists + kListStride * k);
    EXPECT_EQ(static_cast<i16>(rd16(at + 4)), r.count);
    EXPECT_EQ(rd16(at + 6), r.unit);
    EXPECT_EQ(rd16(at + 8), r.marked);
    EXPECT_EQ(rd16(at + 10), r.first);
    for (u32 i = 0; i < r.entries.size(); ++i) {
      const Entry e = entry_at(kLists + kListStride * k, i);
      EXPECT_EQ(e.flags, r.entries[i].flags) << "entry " << i;
      EXPECT_EQ(e.end, r.entries[i].end) << "entry " << i;
      EXPECT_EQ(e.value0, r.entries[i].value0) << "entry " << i;
      EXPECT_EQ(e.value1, r.entries[i].value1) << "entry " << i;
    }
  }
}

Spans normalise_writes() { return {{kTable, kTableBytes}, {kLists, kListsBytes}, {kDone, 4}}; }

harness::Setup normalise_setup(const std::vector<Record>& table, u32 done = 0) {
  return {.init = from_marked(kSp, kGp,
                              [table, done](EeContext&) {
                                place(table);
                                wr32(kDone, done);
                              }),
          .memory = {{ram(kTable), kTableBytes}, {ram(kLists), kListsBytes}},
          .writes = normalise_writes()};
}

std::vector<Record> empty_table() { return std::vector<Record>(kCount, Record{{}, 0}); }

// ---- 0x393898 --------------------------------------------------------------------------------------

// Random records of 0 to 12 entries (random kinds, markers, values and
// durations) come out as the reference gives them; the charges follow the
// paths each entry takes. Some tables sum past 0x7FFF and wrap the position.
TEST_F(Timeline, NormalisationMatchesTheReferenceOnRandomTables) {
  std::mt19937 rng(0x393898);
  for (const u32 max_duration : {0x40u, 0x400u, 0x1800u, 0xA000u}) {
    SCOPED_TRACE(max_duration);
    harness::reset_run();
    std::vector<Record> table = empty_table();
    for (Record& r : table) {
      const u32 n = rng() % 13;
      for (u32 i = 0; i < n; ++i) {
        const u16 flags = static_cast<u16>((rng() & 0xFFEF) | ((rng() % 3 == 0) ? 0x10 : 0));
        const u16 duration = static_cast<u16>(1 + rng() % max_duration);
        const i16 v0 = static_cast<i16>(rng() % 5), v1 = rng() % 2 ? v0 : static_cast<i16>(rng() % 5);
        r.entries.push_back({flags, duration, v0, v1});
      }
      r.count = static_cast<i16>(n);
    }
    const harness::Setup set = normalise_setup(table);
    std::vector<Record> want = table;
    u64 cycles = 8 + 12 + 1 + 6;
    for (Record& r : want) cycles += normalise(r);
    const harness::Outcome o = harness::checked_run(kNormalise, set);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[v1].lo, 1u);
    EXPECT_EQ(rd32(kDone), 1u);
    expect_table(want);
    EXPECT_EQ(o.cycles, cycles);
  }
}

// The rules one at a time, on record 3 (every other record empty).
TEST_F(Timeline, NormalisationCases) {
  struct Case {
    const char* what;
    Record in;
  };
  const Case cases[] = {
      {"no entries: 0x1000, 0x1000, -1", {{}, 0}},
      {"a negative count is no entries", {{{1, 5, 0, 0}}, -1}},
      {"sums scaled to 0x1000", {{{0, 1, 0, 0}, {0, 2, 0, 0}, {0, 1, 0, 0}}, 3}},
      {"the first entry of a kind", {{{0, 3, 0, 0}, {0, 1, 0, 0}, {2, 4, 0, 0}, {3, 4, 0, 0}}, 4}},
      {"a marker at position 0 leaves the mark", {{{0x10, 3, 0, 0}, {0x11, 1, 0, 0}}, 2}},
      {"the first marker past 0 marks", {{{0, 3, 0, 0}, {0x12, 1, 0, 0}, {0x10, 4, 0, 0}}, 3}},
      {"kind 1: differing values become kind 2", {{{0x81, 3, 4, 5}, {0x91, 3, 4, 4}, {0x1, 3, -1, 1}}, 3}},
      {"the count bounds the walk", {{{0x11, 3, 1, 2}, {0x11, 3, 1, 2}, {0x11, 3, 1, 2}}, 2}},
      {"a truncating division", {{{0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}}, 3}},
      {"the position wraps at 0x8000", {{{0, 0x7000, 0, 0}, {0x10, 0x2000, 0, 0}, {0, 0x10, 0, 0}}, 3}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    std::vector<Record> table = empty_table();
    table[3] = k.in;
    std::vector<Record> want = table;
    u64 cycles = 8 + 12 + 1 + 6;
    for (Record& r : want) cycles += normalise(r);
    const harness::Outcome o = harness::checked_run(kNormalise, normalise_setup(table));
    expect_table(want);
    EXPECT_EQ(o.cycles, cycles);
  }
  // The reference's own numbers where they are plain.
  std::vector<Record> t = empty_table();
  t[3] = cases[2].in;
  normalise(t[3]);
  EXPECT_EQ(t[3].entries[0].end, 0x400);
  EXPECT_EQ(t[3].entries[1].end, 0xC00);
  EXPECT_EQ(t[3].entries[2].end, 0x1000);
  t[3] = cases[8].in;
  normalise(t[3]);
  EXPECT_EQ(t[3].entries[0].end, 0x555) << "4096 / 3 truncated";
  EXPECT_EQ(t[0].unit, 0xEEEE);
  Record empty{{}, 0};
  normalise(empty);
  EXPECT_EQ(empty.unit, 0x1000);
  EXPECT_EQ(empty.marked, 0x1000);
  EXPECT_EQ(empty.first, 0xFFFF);
}

// Done once: the word at gp-0x6F64 set, a second call returns at once.
TEST_F(Timeline, ASecondNormalisationReturnsAtOnce) {
  std::vector<Record> table = empty_table();
  table[0] = {{{0, 7, 0, 0}}, 1};
  for (const u32 done : {1u, 0xFFFFFFFFu}) {
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(kNormalise, normalise_setup(table, done));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[v1].lo, sx(done));
    EXPECT_EQ(rd16(kLists + 2), 7u) << "untouched";
    EXPECT_EQ(rd16(record_at(0) + 6), 0xEEEEu);
    EXPECT_EQ(o.cycles, 8u + 6);
  }
}

// A zero total reports the BREAK at 0x3939F0 for each entry and, with a
// mark, the one at 0x393A3C; the quotients are the console's.
TEST_F(Timeline, AZeroTotalBreaksAndGoesOn) {
  struct Case {
    const char* what;
    Record in;
    std::size_t entry_breaks, mark_breaks;
  };
  const Case cases[] = {
      {"all durations 0", {{{0, 0, 0, 0}, {0x10, 0, 0, 0}}, 2}, 2, 0},
      {"5 and -5 with a marker at 5", {{{0, 5, 0, 0}, {0x10, 0xFFFB, 0, 0}}, 2}, 2, 1},
      {"-5 and 5", {{{0, 0xFFFB, 0, 0}, {0, 5, 0, 0}}, 2}, 2, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    std::vector<Record> table = empty_table();
    table[9] = k.in;
    std::vector<Record> want = table;
    u64 cycles = 8 + 12 + 1 + 6;
    for (Record& r : want) cycles += normalise(r);
    testsupport::StderrCapture err;
    const harness::Outcome o = harness::checked_run(kNormalise, normalise_setup(table));
    const std::string text = err.text();
    expect_table(want);
    // Four runs: one for each mode and the plain one the outcome comes from.
    EXPECT_EQ(count_of(text, "[ee] break at 0x003939F0"), 4 * k.entry_breaks);
    EXPECT_EQ(count_of(text, "[ee] break at 0x00393A3C"), 4 * k.mark_breaks);
    EXPECT_EQ(o.cycles, cycles);
  }
  Record r = cases[1].in;
  normalise(r);
  EXPECT_EQ(r.entries[0].end, 0xFFFF) << "5 * 4096 / 0: -1";
  EXPECT_EQ(r.entries[1].end, 0xFFFF) << "0 / 0: -1";
  EXPECT_EQ(r.marked, 0xFFFF);
  Record neg = cases[2].in;
  normalise(neg);
  EXPECT_EQ(neg.entries[0].end, 1) << "a negative sum over 0: 1";
}

// ---- 0x393A90 --------------------------------------------------------------------------------------

// Record 5: ends 0x400, 0x400 (an empty entry), 0xC00, 0x1000; the bounds
// of modes 1 and 2 at +0x08 and +0x0A.
const std::vector<Entry> kPickList = {{1, 0x400, 10, 11}, {2, 0x400, 20, 21}, {0x81, 0xC00, 30, 31}, {3, 0x1000, 40, 41}};
constexpr u32 kOut = 0x1E0000;

struct Pick {
  u32 index = 5;
  u32 selector = 0;
  u32 mode = 3;
  u32 random = 0;  // what 0x40FBD0 or 0x3800D8 answers
  u16 marked = 0x0123, first = 0x0456;  // record 5's +0x08, +0x0A
  u16 end0 = 0x400;  // the end of record 5's entry 0
};

harness::Setup pick_setup(const Pick& p) {
  return {.init = from_marked(kSp, kGp,
                              [p](EeContext& c) {
                                clear_table();
                                std::vector<Entry> list = kPickList;
                                list[0].end = p.end0;
                                put_record(5, kLists + 0x100, list, 4, 0x1000, p.marked, p.first);
                                put_record(0, kLists, {{1, 0x1000, -7, -8}}, 1, 0x1000, 0x1000, 0);
                                wr32(kMode, p.mode);
                                wr32(kOut, 0xEEEEEEEE);
                                wr32(kPickedKind, 0xEEEEEEEE);
                                harness::script(0x40FBD0, {.v0 = p.random, .writes = {}});
                                harness::script(0x3800D8, {.v0 = p.random, .writes = {}});
                                c.gpr[a0].lo = sx(p.index);
                                c.gpr[a1].lo = p.selector;
                                c.gpr[a2].lo = kOut;
                              }),
          .writes = {{kOut, 4}, {kPickValue, 4}, {kPickRecord, 4}, {kPickedKind, 4}}};
}

// The position by mode: 0 the random word's low 12 bits, 1 and 2 a random
// integer below the record's +0x08 or +0x0A, any other 0; the walk stops at
// the first entry whose end is at least the position.
TEST_F(Timeline, APickWalksToTheEntryThePositionFallsIn) {
  struct Case {
    const char* what;
    Pick p;
    std::vector<u32> calls;
    u32 entry;
    u64 cycles;
  };
  const Case cases[] = {
      {"mode 3: position 0", {.mode = 3, .random = 0xC00}, {}, 0, 63},
      {"mode 7: position 0", {.mode = 7}, {}, 0, 63},
      {"mode -1: position 0", {.mode = 0xFFFFFFFF}, {}, 0, 63},
      {"mode 0: 0xFFF", {.mode = 0, .random = 0x12345FFF}, {0x40FBD0}, 3, 67 + 8 * 3},
      {"mode 0: 0x400, an end exactly", {.mode = 0, .random = 0x7FFFF400}, {0x40FBD0}, 0, 67},
      {"mode 0: 0x401 past the empty entry", {.mode = 0, .random = 0x401}, {0x40FBD0}, 2, 67 + 8 * 2},
      {"mode 0: 0", {.mode = 0, .random = 0x1000}, {0x40FBD0}, 0, 67},
      {"mode 1", {.mode = 1, .random = 0xC01}, {0x3800D8}, 3, 62 + 8 * 3},
      {"mode 2", {.mode = 2, .random = 0xBFF}, {0x3800D8}, 2, 65 + 8 * 2},
      {"mode 1, a negative bound", {.mode = 1, .random = 0xC01, .marked = 0x8123}, {0x3800D8}, 3, 62 + 8 * 3},
      {"mode 2, a negative bound", {.mode = 2, .random = 0xBFF, .first = 0xFFFE}, {0x3800D8}, 2, 65 + 8 * 2},
      {"mode 0: 0x401 past a negative first end", {.mode = 0, .random = 0x401, .end0 = 0x8400}, {0x40FBD0}, 2, 67 + 8 * 2},
      {"mode 3: position 0 past a negative first end", {.mode = 3, .end0 = 0x8400}, {}, 1, 63 + 8},
  };
  for (const Case& k : cases) {
    for (const u32 selector : {0u, 1u, 0x100u, 0x80000000u}) {
      SCOPED_TRACE(testing::Message() << k.what << ", selector " << selector);
      harness::reset_run();
      Pick p = k.p;
      p.selector = selector;
      const harness::Outcome o = harness::checked_run(kPick, pick_setup(p));
      EXPECT_EQ(call_targets(o), k.calls);
      if (k.p.mode == 1 || k.p.mode == 2) {
        ASSERT_EQ(o.calls.size(), 1u);
        EXPECT_EQ(o.calls[0].a[0], sx(static_cast<u32>(static_cast<i16>(k.p.mode == 1 ? k.p.marked : k.p.first))))
            << "the record's bound";
      }
      const Entry& e = kPickList[k.entry];
      const i32 want = selector ? e.value1 : e.value0;
      EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(want)));
      EXPECT_EQ(rd32(kOut), k.entry);
      EXPECT_EQ(s32(kPickValue), want);
      EXPECT_EQ(rd32(kPickRecord), 5u);
      EXPECT_EQ(rd32(kPickedKind), (e.flags & 3) == 1 && selector ? 1u : 0u);
      EXPECT_EQ(o.cycles, k.cycles);
    }
  }
}

// An index of 308 or more (unsigned) picks from record 0.
TEST_F(Timeline, ABadRecordIndexPicksRecordZero) {
  for (const u32 index : {307u, 308u, 0x10000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(index);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(kPick, pick_setup({.index = index, .selector = 1}));
    EXPECT_EQ(rd32(kPickRecord), index == 307 ? 307u : 0u);
    if (index != 307) {
      EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(-8)));
      EXPECT_EQ(rd32(kPickedKind), 1u);
    }
  }
}

// The walk has no count bound: a position past every end of a list that is
// not normalised goes on into the words after it.
TEST_F(Timeline, APositionPastEveryEndWalksPastTheList) {
  harness::Setup set = pick_setup({.mode = 1, .random = 0x300});
  const auto init = set.init;
  set.init = [init](EeContext& c) {
    init(c);
    put_record(5, kLists + 0x100, {{0, 0x10, 1, 1}, {0, 0x20, 2, 2}, {0, 0x7FFF, 3, 3}}, 2, 0x1000, 0x1000, 0);
  };
  const harness::Outcome o = harness::checked_run(kPick, set);
  EXPECT_EQ(rd32(kOut), 2u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 3u);
}

// ---- 0x393BF0 --------------------------------------------------------------------------------------

// The kind of the actor's object record (bits 23-31 of +0x24, 308 and more
// taken as 0) chooses the record, CB+0x5C the entry (unchecked against the
// count), CB+0x34 the value; the kind-1 flag only with a selector.
struct Read {
  u32 kind = 5;
  u32 index = 0;
  u32 selector = 0;
};
const std::vector<Entry> kReadList = {{0x11, 0x400, 10, 11}, {0x02, 0x800, -20, -21}, {0xFFFD, 0x1000, 30, -31}};

harness::Setup read_setup(const Read& r) {
  return {.init = from_marked(kSp, kGp,
                              [r](EeContext& c) {
                                clear_table();
                                put_record(5, kLists + 0x100, kReadList, 3);
                                put_record(0, kLists, {{1, 0x1000, -7, -8}}, 1);
                                put_record(307, kLists + 0x200, {{3, 0x1000, 0x7FFF, -0x8000}}, 1);
                                // Past record 5's count: what an index of 3 reads.
                                put_record(6, kLists + 0x100 + 8 * 3, {{1, 0x1000, 44, 45}}, 1);
                                view_control::place_kinds(0, 0);
                                // The kind's bits only: the low 23 bits set.
                                wr32(view_control::kObjects + game_records::object::class_word.off, r.kind << 23 | 0x7FFFFF);
                                wr32(kEntryIndex, r.index);
                                wr32(kSelector, r.selector);
                                wr32(kPickedKind, 0xEEEEEEEE);
                                wr32(kPickValue, 0x5A5A5A5A);
                                wr32(kPickRecord, 0xA5A5A5A5);
                                c.gpr[a0].lo = view_control::kX;
                              }),
          .writes = {{kReadValue, 4}, {kReadRecord, 4}, {kPickedKind, 4}}};
}

TEST_F(Timeline, TheReadOfThePickedEntry) {
  struct Case {
    const char* what;
    Read r;
    i32 want;
    u32 record, kind1;
  };
  const Case cases[] = {
      {"entry 0, selector 0", {.index = 0}, 10, 5, 0},
      {"entry 0 of kind 1, selector 1", {.index = 0, .selector = 1}, 11, 5, 1},
      {"entry 1 of kind 2, the sign bit as selector", {.index = 1, .selector = 0x80000000}, -21, 5, 0},
      {"entry 1, selector 0", {.index = 1}, -20, 5, 0},
      {"entry 2 of kind 1 (flags 0xFFFD), selector -1", {.index = 2, .selector = 0xFFFFFFFF}, -31, 5, 1},
      {"entry 2, selector 0: no kind-1 flag", {.index = 2}, 30, 5, 0},
      {"entry 3, past the count", {.index = 3, .selector = 2}, 45, 5, 1},
      {"kind 307", {.kind = 307, .selector = 1}, -0x8000, 307, 0},
      {"kind 308: record 0", {.kind = 308, .selector = 1}, -8, 0, 1},
      {"kind 511: record 0", {.kind = 511}, -7, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(kRead, read_setup(k.r));
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(k.want)));
    EXPECT_EQ(s32(kReadValue), k.want);
    EXPECT_EQ(rd32(kReadRecord), k.record);
    EXPECT_EQ(rd32(kPickedKind), k.kind1);
    EXPECT_EQ(rd32(kPickValue), 0x5A5A5A5Au) << "the pick's own words stay";
    EXPECT_EQ(rd32(kPickRecord), 0xA5A5A5A5u);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.cycles, 33u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, t0, t1, t2, t3, t4, t5, t6, sp, gp, ra}));
  }
}

// ---- 0x393C78 --------------------------------------------------------------------------------------

TEST_F(Timeline, TheValueMap) {
  struct Case {
    u32 v;
    i32 want;
    u64 cycles;
  };
  const Case cases[] = {{0, -3, 8},  {1, 100, 8},  {29, 0x7FFF, 8}, {30, -1, 7}, {31, -2, 7}, {0x231, -532, 7},
                        {0x232, 0, 7}, {0x10000, 0, 7}, {0xFFFFFFFF, 0, 7}, {0x80000000, 0, 7}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.v);
    harness::reset_run();
    const harness::Outcome o = harness::checked_run(kMap, {.init = from_marked(kSp, kGp, [k](EeContext& c) {
                                                             for (u32 i = 0; i < 30; ++i) wr16(kValues + 2 * i, 0x1111 * i);
                                                             wr16(kValues, static_cast<u16>(-3));
                                                             wr16(kValues + 2, 100);
                                                             wr16(kValues + 58, 0x7FFF);
                                                             wr16(kValues + 60, 0x5555);  // past the table
                                                             c.gpr[a0].lo = sx(k.v);
                                                           })});
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(k.want)));
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(o.stores.empty());
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, sp, gp, ra}));
  }
}

// ---- entries ---------------------------------------------------------------------------------------

TEST_F(Timeline, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entered past a start, a routine returns to a frame's zero
  const std::vector<u32> mine = harness::entries_in<L>({{kNormalise, 0x393CB8}});
  // 0x393898 and its four loop entries; 0x393A90, its three return points and
  // its walk; 0x393BF0; 0x393C78.
  EXPECT_EQ(mine.size() - 1, 5u + 5u + 1u + 1u);
  harness::Setup set = pick_setup({.mode = 3});
  const auto init = set.init;
  set.init = [init](EeContext& c) {
    init(c);
    wr32(kDone, 0);
    std::memset(ram(kSp), 0, 0x60);
    const u32 r = record_at(307);
    put_record(307, kLists + kListStride * 307, {{0, 4, 0, 0}}, 1);
    // The last record in the normalisation's registers; the pick's record,
    // output and an empty position.
    const bool pick = harness::sweep_address() >= kPick;
    // The read's actor: kind 5, entry 0.
    view_control::place_kinds(5, 5);
    wr32(kEntryIndex, 0);
    c.gpr[a0].lo = harness::sweep_address() == kRead ? view_control::kX : c.gpr[a0].lo;
    c.gpr[s0].lo = pick ? 5 : 307;
    c.gpr[s1].lo = pick ? 0 : r;
    c.gpr[s2].lo = pick ? kOut : 4;
    c.gpr[s3].lo = pick ? record_at(5) : kTable;
    c.gpr[t0].lo = pick ? kLists + 0x100 : kLists + kListStride * 307;
    c.gpr[t6].lo = kLists + kListStride * 307;
    c.gpr[t1].lo = 1;
    c.gpr[t2].lo = 0;
    c.gpr[t3].lo = sx(0xFFFFFFFF);
    c.gpr[t4].lo = sx(0xFFFFFFFF);
    c.gpr[t5].lo = 0;
    c.gpr[v0].lo = 0;
  };
  set.writes = set.writes + normalise_writes() + Spans{{kReadValue, 8}};
  set.frame = 0x60;
  set.max_dispatches = 2000;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, set)));
}

}  // namespace
