// The double-buffered packet lists of unit 0x398000 (with the harness
// probes): open, close, the write pointer, commit, reference insertion and
// flush. The buffer getters of unit 0x360000 and the scratchpad area set-up
// of unit 0x35C000 run real; the tag buffers and the hand-off of unit
// 0x340000, FlushCache, the message print and the exit are recording stubs.
// The list state, its buffers and the closing block are fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "tests/generated/00398000/display_test.h"

namespace {

using namespace display_test;
using L = kit::UnitInfo<0x398000>;

constexpr u32 kOpenA = 0x3993B0, kOpenB = 0x399418, kOpenBoth = 0x399488, kCloseBoth = 0x3994A8,
              kPointerA = 0x3994C0, kPointerB = 0x399520, kCommitA = 0x399580, kCommitB = 0x399650,
              kInsertA = 0x399728, kInsertB = 0x399820, kFlushA = 0x399918, kFlushB = 0x399AF8, kEnd = 0x399CC8;
constexpr u32 kPrint = 0x40FB70, kExit = 0x40C078, kFlushCache = 0x400460, kTagBuffer = 0x342FB0,
              kHandOff = 0x343178;
constexpr u32 kSp = 0x1F0000, kGp = 0x300000;
constexpr u32 kBaseA = 0x200000, kBaseB = 0x400000;  // what the buffer getters answer
constexpr u32 kTags = 0x70001000;                    // the stubbed tag buffer

// One list's fields: offsets in the state at 0x8BD310, its entries, limits and messages.
struct List {
  const char* name;
  u32 pointer, mark, index, count, overflow, open, entries, pending;
  u32 size, warn, last;
  u32 not_open_request, not_open_commit, near_full, closed_flush;
  u32 open_routine, pointer_routine, commit_routine, insert_routine, flush_routine;
};
constexpr u32 kState = 0x8BD310;
const List kA = {"A",     0x40,   0x44,   0x50,     0x58,     0x60,     0x78,     0x80,     kGp - 0x6F10,
                 0x8000,  0x7000, 797,    0x518CD0, 0x518CD0, 0x518D30, 0x518DC8, kOpenA,   kPointerA,
                 kCommitA, kInsertA, kFlushA};
const List kB = {"B",      0x48,    0x4C,     0x54,     0x5C,     0x68,     0x7C,     0x1980,   kGp - 0x6F0C,
                 0x30000,  0x2C000, 97,       0x518CD0, 0x518D58, 0x518D90, 0x518E00, kOpenB,   kPointerB,
                 kCommitB, kInsertB, kFlushB};
const List* const kLists[] = {&kA, &kB};

u32 field(u32 off) { return rd32(kState + off); }
void set(u32 off, u32 v) { wr32(kState + off, v); }
u32 entry_address(const List& l, u32 k) { return field(l.entries + 8 * k); }
u32 entry_count(const List& l, u32 k) { return field(l.entries + 8 * k + 4); }
u32 base(const List& l, u32 n) { return (l.name[0] == 'A' ? kBaseA : kBaseB) + n * l.size; }

// The list open on buffer n with `used` quadwords in its open segment and k entries before it.
void place_open(const List& l, u32 n, u32 k, u32 used) {
  const u32 p = base(l, n);
  set(l.index, n);
  set(l.open, 1);
  set(l.count, k);
  set(l.mark, p);
  set(l.pointer, p + 16 * used);
  wr32(kState + l.entries + 8 * k, p);
  wr32(kState + l.entries + 8 * k + 4, 0);
}

class Lists : public UnitTest<0x398000, 0x360000, 0x35C000, 0x340000, 0x400000, 0x40C000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    for (const u32 t : {kPrint, kExit, kFlushCache, kTagBuffer, kHandOff}) harness::script(t, {});
  }
  static harness::Setup setup(std::function<void(EeContext&)> init) {
    return {.init = unit_test::from_marked(kSp, kGp,
                                           [init](EeContext& c) {
                                             std::memset(ram(kState), 0, 0x1CA0);
                                             wr32(kGp - 0x72DC, kBaseA);
                                             wr32(kGp - 0x72D8, kBaseB);
                                             wr32(kGp - 0x6F10, 0);
                                             wr32(kGp - 0x6F0C, 0);
                                             std::memset(ps2::ee_scratchpad + 0x1000, 0, 0x400);
                                             init(c);
                                           }),
            .memory = {{ram(kState), 0x1CA0}, {ram(kGp - 0x6F10), 8}, {ps2::ee_scratchpad + 0x1000, 0x400}},
            .writes = {{kState, 0x1CA0}, {kGp - 0x6F10, 8}, {kTags, 0x400}, {0x70000000, 0x10}}};
  }
  static harness::Outcome run_at(u32 routine, std::function<void(EeContext&)> init) {
    return harness::checked_run(routine, setup(std::move(init)));
  }
  static u64 own(u32 routine, u32 end, std::function<void(EeContext&)> init) {
    return harness::own_cycles(routine, routine, end, setup(std::move(init))).own;
  }
};

// ---- open and close ----------------------------------------------------------------------------------

TEST_F(Lists, OpeningPutsEntryZeroAtTheBuffersStart) {
  for (const List* l : kLists) {
    for (const u32 n : {0u, 1u}) {
      SCOPED_TRACE(testing::Message() << l->name << " buffer " << n);
      const harness::Outcome o = run_at(l->open_routine, [&](EeContext&) {
        set(l->index, n);
        set(l->overflow, 1);
        set(l->overflow + 4, 1);
        set(l->count, 9);
        set(l->entries + 4, 77);
      });
      const u32 p = base(*l, n);
      EXPECT_EQ(field(l->overflow + 4 * n), 0u);      // this buffer's flag cleared
      EXPECT_EQ(field(l->overflow + 4 * (1 - n)), 1u);  // the other kept
      EXPECT_EQ(field(l->open), 1u);
      EXPECT_EQ(entry_address(*l, 0), p);
      EXPECT_EQ(entry_count(*l, 0), 0u);
      EXPECT_EQ(field(l->pointer), p);
      EXPECT_EQ(field(l->mark), p);
      EXPECT_EQ(field(l->count), 0u);
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      if (l == &kB) {
        EXPECT_EQ(o.ctx.lo.lo, u64{n} * 0x30000);
      }  // B multiplies
      EXPECT_EQ(own(l->open_routine, l->open_routine + (l == &kA ? 0x68 : 0x70), [&](EeContext&) { set(l->index, n); }),
                l == &kA ? 24u : 25u);
    }
  }
}

TEST_F(Lists, OpenBothAndCloseBoth) {
  const harness::Outcome o = run_at(kOpenBoth, [](EeContext&) {
    set(kA.index, 1);
    set(kB.index, 0);
  });
  EXPECT_EQ(field(kA.pointer), kBaseA + 0x8000);
  EXPECT_EQ(field(kB.pointer), kBaseB);
  EXPECT_EQ(field(kA.open), 1u);
  EXPECT_EQ(field(kB.open), 1u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  const harness::Outcome closed = run_at(kCloseBoth, [](EeContext&) {
    set(kA.open, 1);
    set(kB.open, 1);
  });
  EXPECT_EQ(field(kA.open), 0u);
  EXPECT_EQ(field(kB.open), 0u);
  ASSERT_EQ(closed.stores.size(), 2u);
  EXPECT_EQ(closed.stores[0].addr, kState + kB.open);  // B first
  EXPECT_EQ(closed.stores[1].addr, kState + kA.open);
  EXPECT_EQ(closed.cycles, 4u);
}

// ---- the write pointer ---------------------------------------------------------------------------------

TEST_F(Lists, ThePointerOrZeroWhileOverflowedOrTheEndWhenClosed) {
  for (const List* l : kLists) {
    for (const u32 n : {0u, 1u}) {
      SCOPED_TRACE(testing::Message() << l->name << " buffer " << n);
      // Open: the pointer.
      harness::Outcome o = run_at(l->pointer_routine, [&](EeContext&) { place_open(*l, n, 3, 5); });
      EXPECT_EQ(o.ctx.gpr[v0].lo, base(*l, n) + 0x50);
      EXPECT_TRUE(o.calls.empty());
      EXPECT_EQ(o.cycles, 16u);
      // Overflowed: the message with the index, and 0.
      o = run_at(l->pointer_routine, [&](EeContext&) {
        place_open(*l, n, 3, 5);
        set(l->overflow + 4 * n, 1);
      });
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
      ASSERT_EQ(o.calls.size(), 1u);
      EXPECT_EQ(o.calls[0].target, kPrint);
      EXPECT_EQ(o.calls[0].a[0], 0x518D08u);
      EXPECT_EQ(o.calls[0].a[1], n);
      EXPECT_EQ(o.cycles, 19u);
      // Closed: the message and the exit.
      o = run_at(l->pointer_routine, [&](EeContext&) { set(l->index, n); });
      ASSERT_GE(o.calls.size(), 2u);
      EXPECT_EQ(o.calls[0].target, kPrint);
      EXPECT_EQ(o.calls[0].a[0], l->not_open_request);
      EXPECT_EQ(o.calls[0].a[1], n);
      EXPECT_EQ(o.calls[1].target, kExit);
      EXPECT_EQ(o.calls[1].a[0], 1u);
    }
  }
}

// ---- commit --------------------------------------------------------------------------------------------

TEST_F(Lists, CommittingWarnsAtTheLimitAndEndsAtTheBuffersEnd) {
  for (const List* l : kLists) {
    for (const u32 n : {0u, 1u}) {
      const u32 b = base(*l, n);
      const struct {
        u32 p;
        bool warns, ends;
      } cases[] = {{b, false, false},
                   {b + l->warn - 16, false, false},
                   {b + l->warn, true, false},
                   {b + l->size - 16, true, false},
                   {b + l->size, true, true},
                   {b - 16, false, false},  // below the base: under the limit
                   {b + 0x80000000u, true, true}};  // top bit set: far past the end, compared unsigned
      for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << l->name << " buffer " << n << " at +0x" << std::hex << k.p - b);
        const harness::Outcome o = run_at(l->commit_routine, [&](EeContext& c) {
          place_open(*l, n, 0, 0);
          c.gpr[a0].lo = sx(k.p);
        });
        EXPECT_EQ(field(l->pointer), k.p);  // stored in every case
        EXPECT_EQ(field(l->overflow + 4 * n), k.warns ? 1u : 0u);
        EXPECT_EQ(field(l->overflow + 4 * (1 - n)), 0u);
        std::vector<u32> want;
        if (k.warns) want.push_back(kPrint);
        if (k.ends) want.push_back(kExit);
        EXPECT_EQ(unit_test::call_targets(o), want);
        if (k.warns) {
          EXPECT_EQ(o.calls[0].a[0], l->near_full);
          EXPECT_EQ(o.calls[0].a[1], sx(static_cast<u32>(static_cast<i32>(k.p - b) >> 4)));
          EXPECT_EQ(o.calls[0].a[2], n);
        }
        EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
        EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, sp, gp, ra}));
        if (HasFailure()) return;
      }
    }
  }
}

TEST_F(Lists, CommittingToAClosedListEnds) {
  for (const List* l : kLists) {
    SCOPED_TRACE(l->name);
    const harness::Outcome o = run_at(l->commit_routine, [&](EeContext& c) {
      set(l->index, 1);
      c.gpr[a0].lo = base(*l, 1);
    });
    ASSERT_GE(o.calls.size(), 2u);
    EXPECT_EQ(o.calls[0].target, kPrint);
    EXPECT_EQ(o.calls[0].a[0], l->not_open_commit);
    EXPECT_EQ(o.calls[0].a[1], 1u);
    EXPECT_EQ(o.calls[1].target, kExit);
    EXPECT_EQ(o.calls[1].a[0], 1u);
  }
}

// ---- inserting references ------------------------------------------------------------------------------

TEST_F(Lists, AnInsertionClosesTheOpenSegmentOrReplacesAnEmptyOne) {
  constexpr u32 kBlockAt = 0x180000;
  for (const List* l : kLists) {
    for (const i32 used : {3, 0, -2}) {  // a mark past the pointer counts as empty
      SCOPED_TRACE(testing::Message() << l->name << " used " << used);
      const u32 b = base(*l, 0);
      const harness::Outcome o = run_at(l->insert_routine, [&](EeContext& c) {
        place_open(*l, 0, 4, 0);
        set(l->pointer, b + 0x100 + 16 * used);
        set(l->mark, b + 0x100);
        c.gpr[a0].lo = kBlockAt;
        c.gpr[a1].lo = 12;
      });
      const u32 t = b + 0x100 + 16 * used;
      EXPECT_EQ(rd32(l->pending), 1u);
      if (used > 0) {
        EXPECT_EQ(entry_count(*l, 4), static_cast<u32>(used));
        EXPECT_EQ(entry_address(*l, 5), kBlockAt);
        EXPECT_EQ(entry_count(*l, 5), 12u);
        EXPECT_EQ(entry_address(*l, 6), t);
        EXPECT_EQ(field(l->count), 6u);
      } else {
        EXPECT_EQ(entry_address(*l, 4), kBlockAt);
        EXPECT_EQ(entry_count(*l, 4), 12u);
        EXPECT_EQ(entry_address(*l, 5), t);
        EXPECT_EQ(field(l->count), 5u);
      }
      EXPECT_EQ(field(l->mark), t);
      EXPECT_TRUE(o.calls.empty());
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      // 8 to the open test, 3 to the count test, 7 to the segment test, then 7 or 4 stores'
      // worth, the mark, the return.
      EXPECT_EQ(o.cycles, used > 0 ? 8u + 3u + 7u + 7u + 1u + 3u : 8u + 3u + 7u + 4u + 1u + 3u);
    }
  }
}

TEST_F(Lists, AnInsertionThatWouldLeaveTheListEndsTheRunWritingNothing) {
  for (const List* l : kLists) {
    for (const u32 k : {l->last, l->last + 1, l->last + 2, l->last + 5}) {
      SCOPED_TRACE(testing::Message() << l->name << " count " << k);
      const u32 b = base(*l, 0);
      const auto init = [&](EeContext& c) {
        place_open(*l, 0, 0, 0);
        set(l->count, k);
        set(l->pointer, b + 0x40);  // a segment to close: three entries needed
        c.gpr[a0].lo = 0x180000;
        c.gpr[a1].lo = 0x4321;
      };
      const harness::Outcome o = run_at(l->insert_routine, init);
      if (k == l->last) {
        EXPECT_TRUE(o.calls.empty());
        EXPECT_EQ(field(l->count), k + 2);  // the last entry written is the list's last
        EXPECT_EQ(entry_address(*l, k + 2), b + 0x40);
        continue;
      }
      ASSERT_EQ(unit_test::call_targets(o), (std::vector<u32>{kPrint, kExit}));
      EXPECT_EQ(o.calls[0].a[0], 0x518DB8u);
      EXPECT_EQ(o.calls[0].a[1], 0x4321u);  // a1 as passed
      EXPECT_EQ(field(l->count), k);        // nothing inserted, even past the stubbed exit
      EXPECT_EQ(field(l->mark), b);
      for (const harness::Span& s : o.stores) EXPECT_FALSE(s.addr >= kState && s.addr < kState + 0x1CA0);
    }
  }
}

TEST_F(Lists, InsertingIntoAClosedListEnds) {
  for (const List* l : kLists) {
    SCOPED_TRACE(l->name);
    const harness::Outcome o = run_at(l->insert_routine, [&](EeContext& c) {
      set(l->index, 1);
      c.gpr[a0].lo = 0x180000;
      c.gpr[a1].lo = 1;
    });
    ASSERT_GE(o.calls.size(), 2u);
    EXPECT_EQ(o.calls[0].target, kPrint);
    EXPECT_EQ(o.calls[0].a[0], l->not_open_commit);
    EXPECT_EQ(o.calls[0].a[1], 1u);
    EXPECT_EQ(o.calls[1].target, kExit);
    EXPECT_EQ(o.calls[1].a[0], 1u);
    EXPECT_EQ(rd32(l->pending), 1u);
  }
}

// ---- flush --------------------------------------------------------------------------------------------

// The ref tags of a buffer handed on: {address, quadwords} each, checked to
// be ID 3 with zero upper words.
std::vector<std::pair<u32, u32>> tags_in(u32 n) {
  std::vector<std::pair<u32, u32>> out;
  for (u32 i = 0; i < n; ++i) {
    const auto w = quad(ps2::ee_scratchpad + 0x1000 + 16 * i);
    EXPECT_EQ(w[0] >> 16, 0x3000u) << i;
    EXPECT_EQ(w[2], 0u);
    EXPECT_EQ(w[3], 0u);
    out.push_back({w[1], w[0] & 0xFFFF});
  }
  return out;
}

TEST_F(Lists, FlushingSendsEverySegmentAsRefTagsAndReopensTheOtherBuffer) {
  harness::script(kTagBuffer, {.v0 = kTags});
  const struct {
    const List* l;
    std::vector<std::pair<u32, i32>> entries;  // before the open segment
    u32 used;                                  // quadwords in the open segment
    std::vector<std::vector<std::pair<u32, u32>>> sent;  // per hand-off
  } cases[] = {
      // A fresh A list: the closing block replaces the empty segment, the new empty one is skipped.
      {&kA, {}, 0, {{{0x518CB0, 2}}}},
      {&kA, {{0x180000, 0x1FFFE}}, 0, {{{0x180000, 0xFFFF}, {0x180000 + 0xFFFF0, 0xFFFF}}, {{0x518CB0, 2}}}},
      {&kA, {{0x180000, 0x10000}, {0x190000, 0}, {0x1A0000, -3}}, 4,
       {{{0x180000, 0xFFFF}, {0x180000 + 0xFFFF0, 1}}, {{kBaseA + 0x8000, 4}}, {{0x518CB0, 2}}}},
      // B inserts no closing block; a B list with an empty open segment sends nothing.
      {&kB, {{0x180000, 5}}, 0, {}},
      {&kB, {{0x180000, 5}}, 7, {{{0x180000, 5}}, {{kBaseB + 0x30000, 7}}}},
      // The last hand-off split in two: the second tag 0xFFFF quadwords on.
      {&kB, {}, 0x10000, {{{kBaseB + 0x30000, 0xFFFF}, {kBaseB + 0x30000 + 0xFFFF0, 1}}}},
  };
  for (const auto& k : cases) {
    const List& l = *k.l;
    SCOPED_TRACE(testing::Message() << l.name << " " << k.entries.size() << " entries, " << k.used << " open");
    const auto init = [&](EeContext&) {
      place_open(l, 1, 0, 0);
      u32 i = 0;
      for (const auto& [addr, n] : k.entries) {
        wr32(kState + l.entries + 8 * i, addr);
        wr32(kState + l.entries + 8 * i + 4, static_cast<u32>(n));
        ++i;
      }
      set(l.count, i);
      set(l.mark, base(l, 1));
      set(l.pointer, base(l, 1) + 16 * k.used);
      wr32(kState + l.entries + 8 * i, base(l, 1));
      wr32(l.pending, 1);
    };
    const harness::Outcome o = run_at(l.flush_routine, init);
    // Each hand-off: the stubbed buffer, so only the last stays; check their counts and the last's tags.
    std::vector<u32> handoffs;
    for (const harness::StubCall& c : o.calls)
      if (c.target == kHandOff) {
        EXPECT_EQ(c.a[0], kTags);
        handoffs.push_back(static_cast<u32>(c.a[1]));
      }
    ASSERT_EQ(handoffs.size(), k.sent.size());
    for (size_t i = 0; i < k.sent.size(); ++i) EXPECT_EQ(handoffs[i], k.sent[i].size()) << i;
    if (!k.sent.empty()) {
      EXPECT_EQ(tags_in(static_cast<u32>(k.sent.back().size())), k.sent.back());
    }
    const bool sends = !k.sent.empty();
    const std::vector<u32> called = unit_test::call_targets(o);
    EXPECT_EQ(std::count(called.begin(), called.end(), kFlushCache), sends ? 1 : 0);
    // Reopened on buffer 0.
    EXPECT_EQ(field(l.index), 0u);
    EXPECT_EQ(field(l.pointer), base(l, 0));
    EXPECT_EQ(field(l.count), 0u);
    // A's own closing insertion sets its pending word again after the clear.
    EXPECT_EQ(rd32(l.pending), &l == &kA ? 1u : 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    if (HasFailure()) return;
  }
}

TEST_F(Lists, FlushLoopsChargeThirteenATagAndEightASkippedEntry) {
  harness::script(kTagBuffer, {.v0 = kTags});
  // B's flush over one entry of n quadwords and s skipped entries before it.
  const auto charge = [](u32 quadwords, u32 skipped) {
    return own(kFlushB, kEnd, [=](EeContext&) {
      place_open(kB, 0, 0, 0);
      for (u32 i = 0; i < skipped; ++i) wr32(kState + kB.entries + 8 * i + 4, 0);
      wr32(kState + kB.entries + 8 * skipped, 0x180000);
      wr32(kState + kB.entries + 8 * skipped + 4, quadwords);
      set(kB.count, skipped + 1);
      set(kB.pointer, base(kB, 0) + 16);
      wr32(kState + kB.entries + 8 * (skipped + 1), base(kB, 0));
    });
  };
  EXPECT_EQ(charge(0x1FFFE, 0) - charge(0xFFFF, 0), 13u);  // one more tag
  EXPECT_EQ(charge(5, 3) - charge(5, 0), 3u * 8u);
}

TEST_F(Lists, AClosedListFlushesOnlyToReportForgottenReferences) {
  for (const List* l : kLists) {
    SCOPED_TRACE(l->name);
    harness::Outcome o = run_at(l->flush_routine, [&](EeContext&) { set(l->index, 1); });
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.cycles, 14u + 2u + 4u);
    o = run_at(l->flush_routine, [&](EeContext&) {
      set(l->index, 1);
      wr32(l->pending, 1);
    });
    ASSERT_EQ(unit_test::call_targets(o), (std::vector<u32>{kPrint, kExit}));
    EXPECT_EQ(o.calls[0].a[0], l->closed_flush);
    EXPECT_EQ(o.calls[0].a[1], 1u);
    EXPECT_EQ(o.calls[1].a[0], 1u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);  // the frame released before the jump
  }
}

// ---- negative indices and counts ----------------------------------------------------------------------

// A buffer index of -1 puts B's buffer 0x30000 below the base: the signed
// product, whose HI is all ones.
TEST_F(Lists, BsBufferIndexOfMinusOneIsASignedProduct) {
  const u32 below = kBaseB - 0x30000;
  const auto open = [](EeContext&) {
    set(kB.index, 0xFFFFFFFF);
    set(kB.overflow - 4, 1);
  };
  harness::Outcome o = run_at(kOpenB, open);
  EXPECT_EQ(field(kB.pointer), below);
  EXPECT_EQ(field(kB.mark), below);
  EXPECT_EQ(entry_address(kB, 0), below);
  EXPECT_EQ(field(kB.overflow - 4), 0u);  // the flag of buffer -1
  EXPECT_EQ(o.ctx.lo.lo, sx(0xFFFD0000u));
  EXPECT_EQ(o.ctx.hi.lo, ~0ull);
  EXPECT_EQ(own(kOpenB, kOpenB + 0x70, open), 25u);
  o = run_at(kCommitB, [&](EeContext& c) {
    set(kB.index, 0xFFFFFFFF);
    set(kB.open, 1);
    c.gpr[a0].lo = below + 0x100;
  });
  EXPECT_EQ(field(kB.pointer), below + 0x100);
  EXPECT_TRUE(o.calls.empty());  // under the limit of the buffer below
  EXPECT_EQ(o.ctx.lo.lo, sx(0xFFFD0000u));
  EXPECT_EQ(o.ctx.hi.lo, ~0ull);
}

// An entry count of -1 is below either list's limit: the insertion writes
// entries -1, 0 and 1.
TEST_F(Lists, AnEntryCountOfMinusOneIsBelowTheLimit) {
  for (const List* l : kLists) {
    SCOPED_TRACE(l->name);
    const u32 b = base(*l, 0);
    const harness::Outcome o = run_at(l->insert_routine, [&](EeContext& c) {
      place_open(*l, 0, 0, 0);
      set(l->count, 0xFFFFFFFF);
      set(l->pointer, b + 0x40);
      c.gpr[a0].lo = 0x180000;
      c.gpr[a1].lo = 12;
    });
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(field(l->count), 1u);
    EXPECT_EQ(field(l->entries - 4), 4u);  // entry -1's count: the closed segment
    EXPECT_EQ(entry_address(*l, 0), 0x180000u);
    EXPECT_EQ(entry_count(*l, 0), 12u);
    EXPECT_EQ(entry_address(*l, 1), b + 0x40);
    EXPECT_EQ(field(l->mark), b + 0x40);
    EXPECT_EQ(o.cycles, 8u + 3u + 7u + 7u + 1u + 3u);
  }
}

std::vector<u32> without_area_calls(const harness::Outcome& o) {
  std::vector<u32> t;
  for (const harness::StubCall& k : o.calls)
    if (k.target == kFlushCache || k.target == kHandOff || k.target == kTagBuffer || k.target == kPrint ||
        k.target == kExit)
      t.push_back(k.target);
  return t;
}

// A negative entry count sends nothing: the first test is signed, so that
// entry 0, which has quadwords, is never reached.
TEST_F(Lists, FlushingANegativeEntryCountSendsNothing) {
  harness::script(kTagBuffer, {.v0 = kTags});
  for (const List* l : kLists) {
    SCOPED_TRACE(l->name);
    const auto init = [&](EeContext&) {
      place_open(*l, 1, 0, 2);  // B closes a segment of two, A inserts its closing block
      wr32(kState + l->entries, 0x180000);
      wr32(kState + l->entries + 4, 5);
      set(l->count, 0xFFFFFFFC);
      wr32(l->pending, 1);
    };
    const harness::Outcome o = run_at(l->flush_routine, init);
    EXPECT_EQ(without_area_calls(o), (std::vector<u32>{kFlushCache}));
    EXPECT_EQ(field(l->index), 0u);
    EXPECT_EQ(field(l->pointer), base(*l, 0));
    EXPECT_EQ(field(l->count), 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // Their own words as placed: the head 14 and the flip 14; A's insertion's
    // set-up 6 and 24 from its return to the first test; B's 7 to the
    // segment test and 19 from it to the first test.
    EXPECT_EQ(harness::own_cycles(l->flush_routine, l->flush_routine, l == &kA ? kFlushB : kEnd, setup(init)).own,
              l == &kA ? 14u + 6u + 24u + 14u : 14u + 7u + 19u + 14u);
    if (l == &kB) {
      EXPECT_EQ(field(l->entries + 8 * -4 + 4), 2u);  // entry -4 closed with the open segment's two
      EXPECT_EQ(rd32(l->pending), 0u);
    } else {
      // The closing block replaces nothing: entry -4 closed, the block at -3 with the segment at -2.
      EXPECT_EQ(field(l->entries + 8 * -4 + 4), 2u);
      EXPECT_EQ(field(l->entries + 8 * -3), 0x518CB0u);
      EXPECT_EQ(field(l->entries + 8 * -3 + 4), 2u);
      EXPECT_EQ(rd32(l->pending), 1u);
    }
  }
}

// The count is read again after each entry: one that a hand-off turns to
// -1 ends the walk there, signed.
TEST_F(Lists, AnEntryCountThatTurnsNegativeEndsTheWalk) {
  harness::script(kTagBuffer, {.v0 = kTags});
  for (const List* l : kLists) {
    SCOPED_TRACE(l->name);
    harness::script(kHandOff, {.writes = {{ram(kState + l->count), {0xFF, 0xFF, 0xFF, 0xFF}}}});
    const harness::Outcome o = run_at(l->flush_routine, [&](EeContext&) {
      place_open(*l, 1, 0, 0);
      wr32(kState + l->entries, 0x180000);
      wr32(kState + l->entries + 4, 5);
      wr32(kState + l->entries + 8, 0x190000);
      wr32(kState + l->entries + 12, 6);
      set(l->count, 2);
      set(l->pointer, base(*l, 1) + 0x30);
      wr32(kState + l->entries + 16, base(*l, 1));
      wr32(l->pending, 1);
    });
    // Only the first entry sent, once.
    EXPECT_EQ(without_area_calls(o), (std::vector<u32>{kFlushCache, kTagBuffer, kHandOff}));
    EXPECT_EQ(tags_in(1), (std::vector<std::pair<u32, u32>>{{0x180000, 5}}));
    EXPECT_EQ(field(l->index), 0u);
    EXPECT_EQ(field(l->count), 0u);
  }
  harness::script(kHandOff, {});
}

// A write pointer below the mark closes a negative segment, which is skipped.
TEST_F(Lists, AFlushWithThePointerBelowTheMarkSkipsThatSegment) {
  harness::script(kTagBuffer, {.v0 = kTags});
  // B: the open segment's quadwords straight from the pointer and the mark.
  harness::Outcome o = run_at(kFlushB, [](EeContext&) {
    place_open(kB, 1, 0, 0);
    set(kB.pointer, base(kB, 1) - 0x40);
    wr32(kB.pending, 1);
  });
  EXPECT_EQ(without_area_calls(o), std::vector<u32>{});  // nothing to send: not even the cache flush
  EXPECT_EQ(entry_count(kB, 0), 0u);
  EXPECT_EQ(field(kB.index), 0u);
  EXPECT_EQ(field(kB.pointer), base(kB, 0));
  // A: only where its closing insertion ended the run (the exit a stub), so
  // that the mark stays above the pointer.
  o = run_at(kFlushA, [](EeContext&) {
    place_open(kA, 1, 0, 0);
    set(kA.count, kA.last + 1);
    set(kA.pointer, base(kA, 1) - 0x40);
    wr32(kA.pending, 1);
  });
  EXPECT_EQ(without_area_calls(o), (std::vector<u32>{kPrint, kExit, kFlushCache}));
  EXPECT_EQ(field(kA.index), 0u);
  EXPECT_EQ(field(kA.count), 0u);
  EXPECT_EQ(field(kA.entries + 8 * (kA.last + 1) + 4), 0xFFFFFFFCu);  // -4 quadwords, skipped
}

// ---- every entry ---------------------------------------------------------------------------------------

TEST_F(Lists, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  harness::script(kTagBuffer, {.v0 = kTags});
  const std::vector<u32> mine = harness::entries_in<L>({{kOpenA, kEnd}});
  EXPECT_EQ(mine.size() - 1, 54u);
  harness::Setup s = setup([](EeContext& c) {
    place_open(kA, 0, 0, 0);
    place_open(kB, 0, 0, 0);
    c.gpr[s0].lo = kState;
    c.gpr[s1].lo = kState;
    c.gpr[s6].lo = kState + kA.entries;
    c.gpr[s2].lo = 1;
    c.gpr[s4].lo = kTags;
    c.gpr[s5].lo = kTags;
    c.gpr[t0].lo = 0xFFFF;
    c.gpr[a3].lo = 0;
    c.gpr[a1].lo = 0;
    c.gpr[v1].lo = 0x8C0000;  // the state's page, as the open paths leave it
    c.gpr[v0].lo = kTags;     // the tag buffer, as 0x342FB0 answers
  });
  s.max_dispatches = 1000;
  s.frame = 0x80;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
