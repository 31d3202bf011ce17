// The movie player's queues (with the harness probes): the frame queue's
// slots of unit 0x3A0000 and its set-up in unit 0x39C000, and the input
// ring's time-stamp queue of unit 0x39C000 (cut back, push, look-up). The
// semaphore routines of unit 0x400000 are recording stubs; the look-up
// reads the live D4_MADR and IPU_BP, which the tests set through the DMA
// controller and the IPU. The time-stamp queue is also run against a
// reference queue written here from its description, over random sequences.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dmac/dmac.h"
#include "hw/io.h"
#include "ipu/ipu.h"
#include "runtime/cop.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using Lo = kit::UnitInfo<0x39C000>;
using Hi = kit::UnitInfo<0x3A0000>;

constexpr u32 kSp = 0x1F0000;

// ---- the frame queue ---------------------------------------------------------------------------------

constexpr u32 kQueue = 0x436550, kPictures = 0x20A00000, kRecords = 0x1200000;
constexpr u32 kPicture = 0x118000, kRecord = 0x85740;
constexpr u32 kEndOfData = 0x3A0000, kFull = 0x3A0008, kCommit = 0x3A0020, kFilling = 0x3A00A0, kEmpty = 0x3A00E8,
              kOldest = 0x3A00F8, kRelease = 0x3A0160, kSlotsEnd = 0x3A0180;
constexpr u32 kSetUp = 0x39FFA0, kFreeQueue = 0x39FFF0, kClear = 0x39FFF8;

struct Queue {
  u32 pictures = kPictures, records = kRecords;
  i32 index, filled, count;
};
void put_queue(const Queue& q) {
  wr32(kQueue, q.pictures);
  wr32(kQueue + 4, q.records);
  wr32(kQueue + 8, static_cast<u32>(q.index));
  wr32(kQueue + 0xC, static_cast<u32>(q.filled));
  wr32(kQueue + 0x10, static_cast<u32>(q.count));
}
i32 word(u32 a) { return static_cast<i32>(rd32(a)); }

bool eie(EeContext& c) { return (ee_mfc0(c, kCop0Status, 0) & kStatusEie) != 0; }

class Queues : public UnitTest<0x39C000, 0x3A0000, 0x400000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
  static harness::Setup setup(std::function<void(EeContext&)> init, Spans writes) {
    return {.init = from_marked(kSp,
                                [init](EeContext& c) {
                                  c.gpr[a0].lo = kQueue;
                                  init(c);
                                }),
            .memory = {{ram(kQueue), 0x14}},
            .writes = std::move(writes)};
  }
  static harness::Outcome run_queue(u32 routine, const Queue& q, Spans writes = {}) {
    return harness::checked_run(routine, setup([q](EeContext&) { put_queue(q); }, std::move(writes)));
  }
};

TEST_F(Queues, FullAndEmptyTestsCompareTheCounts) {
  const struct {
    i32 filled, count;
    u64 full, empty;
  } cases[] = {{0, 5, 0, 1}, {5, 5, 1, 0}, {4, 5, 0, 0}, {0, 0, 1, 1}, {-1, 5, 0, 0}, {6, 5, 0, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.filled << " of " << k.count);
    harness::Outcome o = run_queue(kFull, {.index = 1, .filled = k.filled, .count = k.count});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.full);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, sp, ra}));
    EXPECT_EQ(o.cycles, 5u);
    o = run_queue(kEmpty, {.index = 1, .filled = k.filled, .count = k.count});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.empty);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, sp, ra}));
    EXPECT_EQ(o.cycles, 3u);
    EXPECT_TRUE(o.stores.empty());
  }
}

// Entry 1 is the index reset's last store: the write index cleared, then
// the full test.
TEST_F(Queues, EntryOneClearsTheIndexAndRunsOnIntoTheFullTest) {
  const harness::Outcome o = run_queue(kEndOfData, {.index = 3, .filled = 5, .count = 5}, {{kQueue + 8, 4}});
  EXPECT_EQ(word(kQueue + 8), 0);
  EXPECT_EQ(word(kQueue + 0xC), 5);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(o.cycles, 2u + 5u);
}

// The index reset of unit 0x39C000 stores the filled count, then (its
// return's slot) the write index; the release does nothing.
TEST_F(Queues, TheIndexResetClearsCountThenIndex) {
  harness::Outcome o = run_queue(kClear, {.index = 3, .filled = 2, .count = 5}, {{kQueue + 8, 8}});
  EXPECT_EQ(word(kQueue + 8), 0);
  EXPECT_EQ(word(kQueue + 0xC), 0);
  ASSERT_EQ(o.stores.size(), 2u);
  EXPECT_EQ(o.stores[0].addr, kQueue + 0xC);
  EXPECT_EQ(o.stores[1].addr, kQueue + 8);
  EXPECT_EQ(o.cycles, 3u);
  o = run_queue(kFreeQueue, {.index = 3, .filled = 2, .count = 5});
  EXPECT_TRUE(o.stores.empty());
  EXPECT_TRUE(harness::registers_kept(o.ctx, {a0, sp, ra}));
  EXPECT_EQ(o.cycles, 2u);
}

// Commit: the slot's first word 2, one more filled, the index on modulo the
// count; interrupts enabled at the end. A count of 0 reaches the guard and
// keeps the dividend.
TEST_F(Queues, CommitMarksTheSlotAndMovesTheIndexOn) {
  const struct {
    i32 index, filled, count;
    i32 new_index;
    bool guard;
  } cases[] = {{1, 0, 2, 0, false}, {0, 0, 5, 1, false}, {3, 4, 5, 4, false}, {2, 1, 0, 3, true},
               // signed: slot -2 lies below the first, -1 mod 3 is -1 (unsigned it would be 0)
               {-2, 0, 3, -1, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.index);
    wr32(kRecords + static_cast<u32>(k.index) * kRecord, 7);
    testsupport::StderrCapture err;
    const harness::Outcome o =
        run_queue(kCommit, {.index = k.index, .filled = k.filled, .count = k.count},
                  {{kQueue + 8, 8}, {kRecords + static_cast<u32>(k.index) * kRecord, 4}});
    EXPECT_EQ(rd32(kRecords + static_cast<u32>(k.index) * kRecord), 2u);
    EXPECT_EQ(word(kQueue + 0xC), k.filled + 1);
    EXPECT_EQ(word(kQueue + 8), k.new_index);
    EXPECT_EQ(o.ctx.gpr[v1].lo, sx(static_cast<u32>(k.new_index)));
    EXPECT_EQ(o.ctx.gpr[a3].lo, sx(static_cast<u32>(k.index) * kRecord));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, sp, ra}));
    EXPECT_TRUE(eie(const_cast<EeContext&>(o.ctx)));
    // 4 to the loop, one pass of 7, 17 to the guard, 4 to the return.
    EXPECT_EQ(o.cycles, 4u + 7u + 17u + 4u);
    const std::string text = err.text();
    EXPECT_EQ(text.find("[ee] break at 0x003A008C") != std::string::npos, k.guard) << text;
  }
  // The oldest slot after the first case's commit is slot 1.
  const harness::Outcome o = run_queue(kOldest, {.index = 0, .filled = 1, .count = 2});
  EXPECT_EQ(o.ctx.gpr[v0].lo, kRecords + kRecord);
}

TEST_F(Queues, TheSlotBeingFilledOrZeroWhenFull) {
  const struct {
    i32 index, filled, count;
    u64 want;
    u64 cycles;  // 5 to the call, the full test's 5, 2 the branch, 6 the address, 4 the return
  } cases[] = {{0, 0, 5, kPictures, 5 + 5 + 2 + 6 + 4},
               {4, 3, 5, kPictures + 4 * kPicture, 5 + 5 + 2 + 6 + 4},
               {2, 5, 5, 0, 5 + 5 + 2 + 4},
               {-1, 0, 5, kPictures - kPicture, 5 + 5 + 2 + 6 + 4}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.index);
    const harness::Outcome o = run_queue(kFilling, {.index = k.index, .filled = k.filled, .count = k.count});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, sp, ra}));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.stores.size(), 2u);  // the frame only
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Queues, TheOldestFilledSlotOrZeroWhenEmpty) {
  const struct {
    i32 index, filled, count;
    u64 want;
    bool guard;
    u64 cycles;  // 5 to the call, the empty test's 3, 2 the branch, 8 to the guard, 7 the address, 4 the return
  } cases[] = {{0, 3, 4, kRecords + kRecord, false, 5 + 3 + 2 + 8 + 7 + 4},
               {1, 1, 2, kRecords, false, 5 + 3 + 2 + 8 + 7 + 4},
               {3, 0, 4, 0, false, 5 + 3 + 2 + 4},
               {2, 1, 0, kRecords + kRecord, true, 5 + 3 + 2 + 8 + 7 + 4},  // the dividend 1
               // 0 - 3 + 2 = -1: signed, -1 mod 2 is -1, the slot below the first (unsigned, slot 1)
               {0, 3, 2, kRecords - kRecord, false, 5 + 3 + 2 + 8 + 7 + 4}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.index);
    testsupport::StderrCapture err;
    const harness::Outcome o = run_queue(kOldest, {.index = k.index, .filled = k.filled, .count = k.count});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(err.text().find("[ee] break at 0x003A0134") != std::string::npos, k.guard);
  }
}

TEST_F(Queues, ReleaseLowersAPositiveCountOnly) {
  for (const i32 filled : {3, 1, 0, -2}) {
    SCOPED_TRACE(filled);
    const harness::Outcome o = run_queue(kRelease, {.index = 0, .filled = filled, .count = 5}, {{kQueue + 0xC, 4}});
    EXPECT_EQ(word(kQueue + 0xC), filled > 0 ? filled - 1 : filled);
    EXPECT_EQ(o.stores.size(), filled > 0 ? 1u : 0u);
    EXPECT_EQ(o.cycles, filled > 0 ? 3u + 2u + 2u : 3u + 2u);
  }
}

// Set-up: the five fields in their order, then word 0 of each frame record
// (0x85740 apart), 8 a pass.
TEST_F(Queues, SetUpStoresTheFieldsAndClearsEachFrameState) {
  const struct {
    i32 count;
    u32 cleared;
    u64 cycles;
  } cases[] = {{0, 0, 7 + 2}, {5, 5, 7 + 3 + 5 * 8 + 2}, {1, 1, 7 + 3 + 8 + 2}, {-3, 0, 7 + 2}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.count);
    for (u32 i = 0; i < 6; ++i) wr32(kRecords + i * kRecord, 0xEEEE);
    const harness::Outcome o = harness::checked_run(
        kSetUp, setup(
                    [&k](EeContext& c) {
                      put_queue({.pictures = 1, .records = 2, .index = 3, .filled = 4, .count = 9});
                      c.gpr[a1].lo = kPictures;
                      c.gpr[a2].lo = kRecords;
                      c.gpr[a3].lo = sx(static_cast<u32>(k.count));
                    },
                    {{kQueue, 0x14}, {kRecords, 6 * kRecord}}));
    EXPECT_EQ(rd32(kQueue), kPictures);
    EXPECT_EQ(rd32(kQueue + 4), kRecords);
    EXPECT_EQ(word(kQueue + 8), 0);
    EXPECT_EQ(word(kQueue + 0xC), 0);
    EXPECT_EQ(word(kQueue + 0x10), k.count);
    for (u32 i = 0; i < 6; ++i) EXPECT_EQ(rd32(kRecords + i * kRecord), i < k.cleared ? 0u : 0xEEEEu) << i;
    std::vector<u32> order;
    for (const auto& s : o.stores) order.push_back(s.addr);
    std::vector<u32> want = {kQueue + 0xC, kQueue, kQueue + 4, kQueue + 0x10, kQueue + 8};
    for (u32 i = 0; i < k.cleared; ++i) want.push_back(kRecords + i * kRecord);
    EXPECT_EQ(order, want);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- the time-stamp queue ------------------------------------------------------------------------------

constexpr u32 kRing = 0x436618, kEntries = 0x480000, kRec = 0x4A0000, kOut = 0x4A0100, kData = 0x600000;
constexpr u32 kCutBack = 0x39FB90, kPush = 0x39FCE8, kLookUp = 0x39FDF8, kStampsEnd = 0x39FFA0;
constexpr u32 kWaitSema = 0x400220, kSignalSema = 0x400200, kSema = 0x2A;

struct Entry {
  i64 first = -1, second = -1;
  i32 pos = 0, len = 0;
  bool operator==(const Entry&) const = default;
};

// The queue as its description has it, for comparison.
struct Model {
  i32 m, n, used = 0, wr = 0;
  std::vector<Entry> e;
  Model(i32 blocks, i32 entries) : m(blocks), n(entries), e(static_cast<std::size_t>(entries)) {}
  i32 s() const { return m * 2048; }
  Entry& at(i32 i) { return e[static_cast<std::size_t>(i)]; }

  void cut_back(const Entry& rec) {
    i32 rd = (wr - used + n) % n;
    if (used <= 0) return;
    if (at(rd).len == 0 || rec.len == 0) return;
    for (;;) {
      Entry& x = at(rd);
      const bool inside = (s() + x.pos - rec.pos) % s() < rec.len;
      if (inside) {
        const i32 cut = std::min(x.len, rec.pos + rec.len - x.pos);
        x.len -= cut;
        x.pos = (x.pos + cut) % s();
        if (x.len == 0) {
          if (x.first >= 0) x = Entry{};
          used = used - 1 >= 0 ? used - 1 : 0;
        }
      }
      rd = (rd + 1) % n;
      if (!(inside && at(rd).len != 0 && rec.len != 0)) return;
    }
  }
  i32 push(const Entry& rec) {
    if (used >= n) return 0;
    cut_back(rec);
    if (rec.first < 0 && rec.second < 0) return 1;
    at(wr) = rec;
    ++used;
    wr = (wr + 1) % n;
    return 1;
  }
  // The stamps of the entry holding byte `cur` of the data area.
  std::pair<i64, i64> look_up(u32 cur) {
    for (i32 i = 0; i < used; ++i) {
      Entry& x = at((n + wr - used + i) % n);
      if ((s() + static_cast<i32>(cur) - x.pos) % s() < x.len) {
        const std::pair<i64, i64> r{x.first, x.second};
        x.first = x.second = -1;
        used = used >= 2 ? used - 1 : 0;
        return r;
      }
    }
    return {-1, -1};
  }
};

void put_ring(const Model& q) {
  std::memset(ram(kRing), 0, 0x60);
  wr32(kRing, kData);
  wr32(kRing + 8, static_cast<u32>(q.m));
  wr32(kRing + 0x18, static_cast<u32>(q.s()));
  wr32(kRing + 0x40, kSema);
  wr32(kRing + 0x50, kEntries);
  wr32(kRing + 0x54, static_cast<u32>(q.n));
  wr32(kRing + 0x58, static_cast<u32>(q.used));
  wr32(kRing + 0x5C, static_cast<u32>(q.wr));
  for (std::size_t i = 0; i < q.e.size(); ++i) {
    const u32 a = kEntries + 24 * static_cast<u32>(i);
    wr64(a, static_cast<u64>(q.e[i].first));
    wr64(a + 8, static_cast<u64>(q.e[i].second));
    wr32(a + 0x10, static_cast<u32>(q.e[i].pos));
    wr32(a + 0x14, static_cast<u32>(q.e[i].len));
  }
}
Entry get_entry(u32 i) {
  const u32 a = kEntries + 24 * i;
  return {static_cast<i64>(rd64(a)), static_cast<i64>(rd64(a + 8)), word(a + 0x10), word(a + 0x14)};
}
void put_record(const Entry& r) {
  wr64(kRec, static_cast<u64>(r.first));
  wr64(kRec + 8, static_cast<u64>(r.second));
  wr32(kRec + 0x10, static_cast<u32>(r.pos));
  wr32(kRec + 0x14, static_cast<u32>(r.len));
}

// The guest queue equals the model.
testing::AssertionResult same_queue(const Model& q) {
  if (word(kRing + 0x58) != q.used || word(kRing + 0x5C) != q.wr)
    return testing::AssertionFailure() << "used " << word(kRing + 0x58) << " wr " << word(kRing + 0x5C) << ", model "
                                       << q.used << ", " << q.wr;
  for (u32 i = 0; i < q.e.size(); ++i) {
    const Entry g = get_entry(i), &w = q.e[i];
    if (!(g == w))
      return testing::AssertionFailure() << "entry " << i << ": {" << g.first << ", " << g.second << ", " << std::hex
                                         << g.pos << ", " << g.len << "}, model {" << std::dec << w.first << ", "
                                         << w.second << ", " << std::hex << w.pos << ", " << w.len << "}";
  }
  return testing::AssertionSuccess();
}

// The IPU's input FIFO holding `quadwords` with the bit pointer at `bp`
// (through BCLR and the FIFO port), channel 4's address at `madr`.
void set_read_position(u32 madr, u32 quadwords, u32 bp) {
  dmac_reset();
  ps2::ipu::reset();
  ps2::ipu::write_reg(0x10002000, bp & 0x7F);  // BCLR
  const u8 zeros[16] = {};
  for (u32 i = 0; i < quadwords; ++i) ps2::ipu::write_fifo(zeros);
  ps2::hw::io_write32(0x1000B410, madr);
}

class Stamps : public Queues {
 protected:
  static Spans writes(const Model& q) {
    return {{kRing + 0x58, 8}, {kEntries, 24 * static_cast<u32>(q.n)}, {kOut, 16}};
  }
  static harness::Outcome run_op(u32 routine, const Model& q, std::function<void(EeContext&)> more) {
    return harness::checked_run(routine, {.init = from_marked(kSp,
                                                              [&q, more](EeContext& c) {
                                                                c.gpr[a0].lo = kRing;
                                                                put_ring(q);
                                                                more(c);
                                                              }),
                                          .memory = {{ram(kRing), 0x60}, {ram(kEntries), 24u * q.n}, {ram(kOut), 16}},
                                          .writes = writes(q)});
  }
  static harness::Outcome cut_back(const Model& q, const Entry& rec) {
    return run_op(kCutBack, q, [rec](EeContext& c) {
      put_record(rec);
      c.gpr[a1].lo = kRec;
    });
  }
  static harness::Outcome push(const Model& q, const Entry& rec) {
    return run_op(kPush, q, [rec](EeContext& c) {
      put_record(rec);
      c.gpr[a1].lo = kRec;
    });
  }
  // IPU_BP saved at the ring's +0x38 as the last pause left it.
  static harness::Outcome look_up(const Model& q, u32 madr, u32 quadwords, u32 bp, u32 saved_bp) {
    return run_op(kLookUp, q, [=](EeContext& c) {
      set_read_position(madr, quadwords, bp);
      wr32(kRing + 0x38, saved_bp);
      wr64(kOut, 0x1111);
      wr64(kOut + 8, 0x2222);
      c.gpr[a1].lo = kOut;
    });
  }
};

// The semaphore taken, then given back, both with the ring's id.
void expect_semaphore(const harness::Outcome& o) {
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kWaitSema, kSignalSema}));
  EXPECT_EQ(o.calls[0].a[0], kSema);
  EXPECT_EQ(o.calls[1].a[0], kSema);
}

TEST_F(Stamps, CutBackShortensOrDropsWhatTheNewStretchOverwrites) {
  const struct {
    const char* what;
    Entry rec;
    Entry after;
    i32 used_after;
  } cases[] = {
      // The stretch starts before the entry and covers it all.
      {"covered", {-1, -1, 0x7FE00, 0x300}, {}, 0},
      // It covers the entry's first 0x80 bytes.
      {"shortened", {-1, -1, 0x7FE00, 0x180}, {9, 10, 0x7FF80, 0x180}, 1},
      // It starts past the entry's start: nothing to cut.
      {"after its start", {-1, -1, 0x7FF10, 0x1000}, {9, 10, 0x7FF00, 0x200}, 1},
      {"no length", {-1, -1, 0x7FE00, 0}, {9, 10, 0x7FF00, 0x200}, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Model q(0x100, 0x200);
    q.wr = 5;
    q.used = 1;
    q.at(4) = {9, 10, 0x7FF00, 0x200};
    cut_back(q, k.rec);
    q.at(4) = k.after;
    q.used = k.used_after;
    EXPECT_TRUE(same_queue(q));
  }
}

// Three passes: an entry emptied that had a first stamp (cleared, 53), one
// emptied without (kept as it is but for its length, 48), one shortened
// (40 less the loop's closing branch: the next entry is empty).
TEST_F(Stamps, CutBackPassesChargeByWhatTheyDo) {
  Model q(4, 8);
  q.wr = 3;
  q.used = 3;
  q.at(0) = {5, 6, 0, 0x100};
  q.at(1) = {-1, 6, 0x100, 0x100};
  q.at(2) = {7, 8, 0x200, 0x100};
  const harness::Outcome o = cut_back(q, {-1, -1, 0, 0x280});
  q.at(0) = {};
  q.at(1) = {-1, 6, 0x200, 0};
  q.at(2) = {7, 8, 0x280, 0x80};
  q.used = 1;
  EXPECT_TRUE(same_queue(q));
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(o.cycles, 28u + 53u + 48u + 38u + 2u);
  // A shortened entry whose successor is queued: the pass goes round (40),
  // the next one finds its entry past the stretch and ends (22).
  Model round(4, 8);
  round.wr = 2;
  round.used = 2;
  round.at(0) = {5, 6, 0x100, 0x200};
  round.at(1) = {7, 8, 0x300, 0x100};
  const harness::Outcome r = cut_back(round, {-1, -1, 0x100, 0x100});
  round.at(0) = {5, 6, 0x200, 0x100};
  EXPECT_TRUE(same_queue(round));
  EXPECT_EQ(r.cycles, 28u + 40u + 22u + 2u);
  // Nothing queued: the used test returns.
  Model empty(4, 8);
  EXPECT_EQ(cut_back(empty, {-1, -1, 0, 0x280}).cycles, 9u + 4u + 2u);
}

TEST_F(Stamps, PushStoresAtTheWriteIndexAndWraps) {
  Model q(0x100, 0x200);
  q.wr = 0x1FF;
  q.used = 3;
  q.at(0x1FC) = {1, 1, 0x1000, 0x800};
  q.at(0x1FD) = {2, 2, 0x1800, 0x800};
  q.at(0x1FE) = {3, 3, 0x2000, 0x800};
  const Entry rec{0x123456789, -1, 0x2800, 0x800};
  const harness::Outcome o = push(q, rec);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  expect_semaphore(o);
  q.at(0x1FF) = rec;
  q.used = 4;
  q.wr = 0;
  EXPECT_TRUE(same_queue(q));
}

TEST_F(Stamps, PushOnAFullQueueOrWithoutStamps) {
  Model full(4, 4);
  full.used = 4;
  for (i32 i = 0; i < 4; ++i) full.at(i) = {i, i, 0x400 * i, 0x400};
  harness::Outcome o = push(full, {5, 5, 0, 0x800});
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  expect_semaphore(o);
  EXPECT_TRUE(same_queue(full));
  EXPECT_EQ(o.cycles, 10u + 5u + 2u + 7u);
  // Both stamps negative: the cut back runs, nothing is stored, 1.
  Model q(4, 4);
  q.used = 1;
  q.wr = 1;
  q.at(0) = {5, 5, 0, 0x400};
  o = push(q, {-1, -2, 0, 0x100});
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  expect_semaphore(o);
  q.at(0) = {5, 5, 0x100, 0x300};
  EXPECT_TRUE(same_queue(q));
}

// The read position: D4_MADR less the FIFO's quadwords (ifc + fp) plus the
// saved bit pointer's bytes, in the data area.
TEST_F(Stamps, LookUpFindsTheEntryTheIpuReads) {
  Model q(0x100, 0x200);
  q.wr = 2;
  q.used = 3;
  q.at(0x1FF) = {1, 2, 0, 0x800};
  q.at(0) = {3, 4, 0x800, 0x1000};
  q.at(1) = {5, 6, 0x1800, 0x800};
  // Four quadwords held with a bit pointer: ifc 3, fp 1; the saved bp 0x28.
  harness::Outcome o = look_up(q, kData + 0x1230, 4, 9, 0x28);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  expect_semaphore(o);
  EXPECT_EQ(static_cast<i64>(rd64(kOut)), 3);
  EXPECT_EQ(static_cast<i64>(rd64(kOut + 8)), 4);
  Model after = q;
  EXPECT_EQ(after.look_up(0x1230 - 0x40 + 5), (std::pair<i64, i64>{3, 4}));
  EXPECT_TRUE(same_queue(after));
  // 30 to the wait, 9 + 11 the position, one pass without a match, the match's 21 + 14, the return 10.
  EXPECT_EQ(o.cycles, 30u + 9u + 11u + 24u + 21u + 14u + 10u);
  // Outside every entry: both words -1, nothing changed.
  o = look_up(q, kData + 0x3000, 0, 0, 0);
  EXPECT_EQ(rd64(kOut), ~u64{0});
  EXPECT_EQ(rd64(kOut + 8), ~u64{0});
  EXPECT_TRUE(same_queue(q));
  EXPECT_EQ(o.cycles, 30u + 9u + 11u + 3u * 24u + 2u + 2u + 10u);
  // Behind the data area's start the position wraps to its end, into an
  // entry that wraps too.
  Model wrapped(0x100, 0x200);
  wrapped.wr = 1;
  wrapped.used = 1;
  wrapped.at(0) = {7, 8, 0x7FF80, 0x100};
  o = look_up(wrapped, kData + 0x10, 2, 0, 0);
  EXPECT_EQ(rd64(kOut), 7u);
  EXPECT_EQ(rd64(kOut + 8), 8u);
  EXPECT_EQ(word(kRing + 0x58), 0);
}

// Random pushes of consecutive stretches (some without stamps) and look-ups
// at random read positions, on a small ring that wraps often and a queue
// that fills, against the model.
TEST_F(Stamps, RandomSequencesAgreeWithTheModel) {
  std::mt19937 rng(88);
  for (const auto& [m, n] : {std::pair{4, 8}, std::pair{2, 3}, std::pair{16, 32}}) {
    SCOPED_TRACE(testing::Message() << m << " blocks, " << n << " entries");
    Model q(m, n);
    i32 at = 0;
    i64 stamp = 100;
    for (int step = 0; step < 120; ++step) {
      SCOPED_TRACE(step);
      if (rng() % 3 != 0) {
        Entry rec{rng() % 5 == 0 ? -1 : stamp++, rng() % 4 == 0 ? -1 : stamp++, at,
                  static_cast<i32>(1 + rng() % (static_cast<u32>(q.s()) / 2))};
        const harness::Outcome o = push(q, rec);
        const i32 want = q.push(rec);
        ASSERT_EQ(o.ctx.gpr[v0].lo, static_cast<u64>(want));
        if (want) at = (at + rec.len) % q.s();
      } else {
        const u32 quadwords = rng() % 9, bp = rng() % 128, saved = rng() % 128;
        const u32 cur = rng() % static_cast<u32>(q.s());
        const u32 madr = kData + cur + 16 * quadwords - saved / 8;  // ifc + fp = the quadwords held
        const harness::Outcome o = look_up(q, madr, quadwords, bp, saved);
        const auto want = q.look_up(cur);
        ASSERT_EQ(static_cast<i64>(rd64(kOut)), want.first);
        ASSERT_EQ(static_cast<i64>(rd64(kOut + 8)), want.second);
        ASSERT_EQ(o.ctx.gpr[v0].lo, 1u);
      }
      ASSERT_TRUE(same_queue(q));
    }
  }
}

// ---- the entry sweeps and the units' other entries ---------------------------------------------------------

harness::Setup sweep_setup() {
  return {.init =
              [](EeContext& c) {
                c.gpr[sp].lo = kSp;
                Model q(4, 8);
                q.used = 2;
                q.wr = 2;
                q.at(0) = {1, 2, 0, 0x100};
                q.at(1) = {3, 4, 0x100, 0x100};
                put_ring(q);
                put_record({5, 6, 0x80, 0x100});
                put_queue({.index = 1, .filled = 1, .count = 2});
                const bool ring = harness::sweep_address() >= kCutBack && harness::sweep_address() < kStampsEnd;
                for (const u32 r : {a0, s0}) c.gpr[r].lo = ring ? kRing : kQueue;
                c.gpr[a1].lo = kRec;
                c.gpr[s1].lo = harness::sweep_address() >= kLookUp ? kOut : kRec;
                if (harness::sweep_address() >= kLookUp) c.gpr[a1].lo = kOut;
                c.gpr[t2].lo = kEntries;
                c.gpr[t3].lo = kEntries;
                c.gpr[a2].lo = kRecords;
                c.gpr[a3].lo = 2;
                c.gpr[t1].lo = 0x2000;
                c.gpr[s5].lo = 0x2000;
                if (!ring) c.gpr[a1].lo = kQueue;
                c.gpr[a0].lo = harness::sweep_address() == 0x3A0030 || harness::sweep_address() == 0x3A0038 ? 0x80000
                                                                                                         : c.gpr[a0].lo;
              },
          .max_dispatches = 1000,
          .writes = {{kRing, 0x60}, {kEntries, 24 * 8}, {kOut, 16}, {kQueue, 0x14}, {kRecords, 2 * kRecord}},
          .frame = 0x70};
}

TEST_F(Queues, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // the guards report
  const std::vector<u32> low = harness::entries_in<Lo>({{kCutBack, 0x3A0000}});
  EXPECT_EQ(low.size() - 1, 14u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<Lo>(low, sweep_setup())));
  const std::vector<u32> high = harness::entries_in<Hi>({{kEndOfData, kSlotsEnd}});
  EXPECT_EQ(high.size() - 1, 13u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<Hi>(high, sweep_setup())));
}

}  // namespace
