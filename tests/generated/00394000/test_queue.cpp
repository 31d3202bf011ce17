// The request queue of unit 0x394000 (with the harness probes): set-up,
// teardown, the free-record search, the purge, queuing and the head of the
// dispatch, against a reference model of the 24 records and the ordered list.
// Unit 0x398000, where the dispatch goes on, is this test's stand-in; every
// other unit is a recording stub. The parameter tables are game data:
// fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "generated/units/common/game_records.h"
#include "tests/generated/00394000/standins.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace u17;
namespace rq = game_records::request;
namespace gl = game_records::globals;

constexpr u32 kAnnounce = 0x397A00, kSetUp = 0x397B40, kTeardown = 0x397C70, kFree = 0x397D48,
              kPurge = 0x397D80, kQueue = 0x397E78, kDispatch = 0x397FB0;
constexpr u32 kStep = 0x398000, kCommon = 0x398054, kPoll = 0x398100, kPurgeCall = 0x398318;
constexpr u32 kQueueBytes = rq::kQueued + 4 - rq::kRecords;

u32 gp_word(const game_records::Global& g) { return kGp + static_cast<u32>(g.gp); }

// ---- the reference model ----------------------------------------------------------------

struct Model {
  struct Rec {
    i32 number = -1;
    u32 data = 0, w8 = 0;
    i32 mark = 0, own = 0;
    u16 state = rq::kFree;
    u8 b2 = 0, b3 = 0;
  };
  std::array<Rec, rq::kCount> q{};
  std::array<u32, rq::kCount> list{};
  i32 count = 0;
  u32 queued = 0;

  Model() {
    for (u32 k = 0; k < rq::kCount; ++k) q[k].own = static_cast<i32>(k);
  }
  static u32 addr(u32 k) { return rq::at(k); }

  i32 queue(i32 n, u32 d, u8 b2, u8 b3) {
    u32 k = 0;
    while (k < rq::kCount && q[k].state != rq::kFree) ++k;
    if (k == rq::kCount) return -1;
    for (u32& place : list)
      if (place == 0) {
        place = addr(k);
        break;
      }
    Rec& r = q[k];
    r.number = n;
    if (n == static_cast<i32>(rq::kLongRequest)) {
      r.data = d;
      r.state = rq::kQueuedLong;
    } else {
      r.data = b3 != 0 ? d : (d & 0x0FFFFFFFu) | 0x20000000u;
      r.state = rq::kQueuedState;
    }
    r.mark = -1;
    r.b2 = b2;
    r.b3 = b3;
    queued = 1;
    ++count;
    return r.own;
  }

  Rec& at(u32 a) { return q[(a - rq::kRecords) / rq::kBytes]; }

  // Finished places emptied; an empty place takes the rest moved down by one
  // and is not looked at again; the last word keeps its value.
  u32 purge() {
    for (u32& place : list)
      if (place != 0 && (at(place).state == rq::kFinished || at(place).state == rq::kFree)) place = 0;
    for (u32 k = 0; k < rq::kCount; ++k)
      if (list[k] == 0 && k + 1 < rq::kCount)
        for (u32 j = k; j + 1 < rq::kCount; ++j) list[j] = list[j + 1];
    return static_cast<u32>(std::count_if(list.begin(), list.end(), [](u32 a) { return a != 0; }));
  }

  void place() const {
    for (u32 k = 0; k < rq::kCount; ++k) {
      const Rec& r = q[k];
      const u32 a = addr(k);
      wr32(a + rq::number.off, static_cast<u32>(r.number));
      wr32(a + rq::data.off, r.data);
      wr32(a + rq::word_08.off, r.w8);
      wr32(a + rq::queued_mark.off, static_cast<u32>(r.mark));
      wr32(a + rq::own.off, static_cast<u32>(r.own));
      wr16(a + rq::state.off, r.state);
      *ram(a + rq::byte2.off) = r.b2;
      *ram(a + rq::byte3.off) = r.b3;
      wr32(rq::list(k), list[k]);
    }
    wr32(gp_word(gl::queued_requests), static_cast<u32>(count));
    wr32(rq::kQueued, queued);
  }

  testing::AssertionResult matches() const {
    for (u32 k = 0; k < rq::kCount; ++k) {
      const Rec& r = q[k];
      const u32 a = addr(k);
      if (rd32(a + rq::number.off) != static_cast<u32>(r.number) || rd32(a + rq::data.off) != r.data ||
          rd32(a + rq::word_08.off) != r.w8 || rd32(a + rq::queued_mark.off) != static_cast<u32>(r.mark) ||
          rd32(a + rq::own.off) != static_cast<u32>(r.own) || rd16(a + rq::state.off) != r.state ||
          *ram(a + rq::byte2.off) != r.b2 || *ram(a + rq::byte3.off) != r.b3)
        return testing::AssertionFailure() << "record " << k << " differs";
      if (rd32(rq::list(k)) != list[k])
        return testing::AssertionFailure() << "list place " << k << " holds 0x" << std::hex << rd32(rq::list(k))
                                           << ", the model 0x" << list[k];
    }
    if (rd32(gp_word(gl::queued_requests)) != static_cast<u32>(count))
      return testing::AssertionFailure() << "queued count " << rd32(gp_word(gl::queued_requests));
    if (rd32(rq::kQueued) != queued) return testing::AssertionFailure() << "queued word " << rd32(rq::kQueued);
    return testing::AssertionSuccess();
  }
};

Spans queue_writes() { return {{rq::kRecords, kQueueBytes}, {gp_word(gl::queued_requests), 4}}; }

class RequestQueue : public Fixture {
 protected:
  // A run from `m` as placed; the three modes start from the same memory.
  static harness::Outcome run_on(u32 routine, const Model& m, std::function<void(EeContext&)> regs,
                                 Spans writes = queue_writes()) {
    const auto init = [&m, regs](EeContext& c) {
      m.place();
      regs(c);
    };
    return harness::checked_run(routine, setup(init, writes, {{ram(rq::kRecords), kQueueBytes}}));
  }
  static u64 own(u32 routine, u32 first, u32 end, const Model& m, std::function<void(EeContext&)> regs) {
    const auto init = [&m, regs](EeContext& c) {
      m.place();
      regs(c);
    };
    return harness::own_cycles(routine, first, end, setup(init, queue_writes(), {}, false)).own;
  }
};

std::function<void(EeContext&)> queue_args(u32 n, u32 d, u64 b2, u64 b3) {
  return [=](EeContext& c) {
    c.gpr[a0].lo = sx(n);
    c.gpr[a1].lo = sx(d);
    c.gpr[a2].lo = b2;
    c.gpr[a3].lo = b3;
  };
}

// ---- the free-record search and queuing -------------------------------------------------

TEST_F(RequestQueue, FreeRecordIsTheFirstInStateOne) {
  const struct {
    const char* what;
    std::vector<u32> taken;
    u32 want;  // record number, 24 = none
    u64 cycles;
  } cases[] = {
      {"all free", {}, 0, 9},
      {"first two taken", {0, 1}, 2, 23},
      {"a gap", {0, 1, 2, 4}, 3, 30},
      {"only the last free", {}, 23, 9 + 7 * 23},
      {"none free", {}, 24, 175},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Model m;
    for (u32 t : k.taken) m.q[t].state = rq::kQueuedState;
    if (k.want == 23)
      for (u32 t = 0; t < 23; ++t) m.q[t].state = static_cast<u16>(2 + t % 5);  // every state but 1
    if (k.want == 24)
      for (auto& r : m.q) r.state = 0;
    const harness::Outcome o = run_on(kFree, m, [](EeContext&) {}, {});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want == 24 ? 0u : rq::at(k.want));
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, sp, ra, v0, v1, a0, a1}));
  }
}

TEST_F(RequestQueue, QueuingFixedCases) {
  constexpr u32 kData = 0x00123450, kOdd = 0x00123458;
  const struct {
    const char* what;
    u32 n, d;
    u64 b2, b3;
    u32 listed_before;  // list places already taken (by records 23, 22, ...)
    bool none_free;
    u32 want_data;
    u16 want_state;
    bool aborted;  // 0x40C078(1) called
    u64 own_cycles;
  } cases[] = {
      {"ordinary, uncached", 5, kData, 0x1AB, 0, 0, false, 0x20123450, rq::kQueuedState, false, 60},
      {"cached address kept for b3", 5, 0x80123450, 0x11, 0x302, 0, false, 0x80123450, rq::kQueuedState, false,
       54},
      {"uncached form of a high address", 6, 0xF1234560, 0, 0, 0, false, 0x21234560, rq::kQueuedState, false, 60},
      {"0xFFF with a3 = 0 keeps its address", 0xFFF, 0x80123450, 0, 0, 0, false, 0x80123450, rq::kQueuedLong,
       false, 54},
      {"misaligned address", 7, kOdd, 0, 0, 0, false, 0x20123458, rq::kQueuedState, true, 62},
      {"list place 5 first empty", 8, kData, 0, 0, 5, false, 0x20123450, rq::kQueuedState, false, 60 + 7 + 4 * 7},
      {"list full: filled, not listed", 9, kData, 0, 0, 24, false, 0x20123450, rq::kQueuedState, false,
       60 + 3 + 23 * 7 + 2},
      {"no free record", 10, kData, 0, 0, 0, true, 0, 0, false, 25},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Model m;
    for (u32 i = 0; i < k.listed_before; ++i) {
      m.list[i] = rq::at(23 - i);
      if (k.listed_before < rq::kCount) m.q[23 - i].state = rq::kQueuedState;
    }
    if (k.none_free)
      for (auto& r : m.q) r.state = 5;
    m.count = 3;
    Model want = m;
    const i32 got = want.queue(static_cast<i32>(k.n), k.d, static_cast<u8>(k.b2), static_cast<u8>(k.b3));
    const harness::Outcome o = run_on(kQueue, m, queue_args(k.n, k.d, k.b2, k.b3));
    EXPECT_TRUE(want.matches());
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(got)));
    if (k.none_free) {
      EXPECT_EQ(got, -1);
      EXPECT_EQ(rd32(gp_word(gl::queued_requests)), 3u);
    } else {
      const Model::Rec& r = want.q[static_cast<u32>(got)];
      EXPECT_EQ(r.data, k.want_data);
      EXPECT_EQ(r.state, k.want_state);
    }
    // The calls: the abort for a misaligned address, the search, the cache flush.
    std::vector<u32> targets;
    for (const auto& call : o.calls) targets.push_back(call.target);
    std::vector<u32> want_targets;
    if (k.aborted) want_targets.push_back(0x40C078);
    if (!k.none_free) want_targets.push_back(0x400460);
    EXPECT_EQ(targets, want_targets);
    for (const auto& call : o.calls) EXPECT_EQ(call.a[0], call.target == 0x40C078 ? 1u : 0u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, sp, v0, v1, a0, a1, a2, a3, t0, t1, ra}));
    EXPECT_EQ(own(kQueue, kQueue, kDispatch, m, queue_args(k.n, k.d, k.b2, k.b3)), k.own_cycles);
  }
}

// ---- the purge ----------------------------------------------------------------------------

TEST_F(RequestQueue, PurgeEdgeCases) {
  const u32 A = rq::at(0), B = rq::at(1), C = rq::at(2), D = rq::at(3), Z = rq::at(23);
  std::vector<std::pair<u32, u32>> full_but_22;  // every place but 22 taken, record k in place k
  for (u32 k = 0; k < rq::kCount; ++k)
    if (k != 22) full_but_22.push_back({k, rq::at(k)});
  const struct {
    const char* what;
    std::vector<std::pair<u32, u32>> places;  // list place, address
    std::vector<std::pair<u32, u16>> states;  // record, state (others stay 1)
    bool all_queued;                          // every record in state 2 first
    std::vector<u32> want;                    // the first places after the purge
    u32 count;
    u64 cycles;
  } cases[] = {
      {"empty list", {}, {}, false, {0, 0}, 0,
       6 + 24 * 7 + 4 + (18 * 23 + 6 * (23 * 24 / 2)) + 9 + 4 + 192 + 2},
      // Both dropped; the one left moves down once and is not looked at again.
      {"states 1 and 6 finished", {{0, A}, {1, B}, {2, C}}, {{0, 1}, {1, 6}, {2, 2}}, false, {0, C, 0}, 1, 0},
      {"one gap closes", {{0, A}, {2, C}}, {{0, 2}, {2, 2}}, false, {A, C, 0}, 2, 0},
      // Two empty places in a row: the second moves into the first and is not
      // looked at again, so one gap stays.
      {"two gaps in a row leave one", {{0, A}, {3, D}}, {{0, 2}, {3, 2}}, false, {A, 0, D, 0}, 2, 0},
      // After a move the last place keeps its value and is counted twice.
      {"the last place counted twice", full_but_22, {}, true, {A, B, C}, 24, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Model m;
    if (k.all_queued)
      for (auto& r : m.q) r.state = rq::kQueuedState;
    for (auto [place, a] : k.places) m.list[place] = a;
    for (auto [r, st] : k.states) m.q[r].state = st;
    Model want = m;
    const u32 count = want.purge();
    const harness::Outcome o = run_on(kPurge, m, [](EeContext&) {}, {{rq::kList, 4 * rq::kCount}});
    EXPECT_TRUE(want.matches());
    EXPECT_EQ(count, k.count);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.count);
    for (u32 i = 0; i < k.want.size(); ++i) EXPECT_EQ(rd32(rq::list(i)), k.want[i]) << "place " << i;
    if (k.all_queued) {
      EXPECT_EQ(rd32(rq::list(22)), Z);
      EXPECT_EQ(rd32(rq::list(23)), Z);
    }
    if (k.cycles != 0) {
      EXPECT_EQ(o.cycles, k.cycles);
    }
    EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, sp, ra, v0, v1, a0, a1, a2, a3, t0, t1, t2}));
  }
}

// A list word in the kernel segment's form is a record too: its state is read
// through the mirror, and the count takes it as non-zero.
TEST_F(RequestQueue, PurgeCountsAListWordWithTheTopBit) {
  Model m;
  m.q[2].state = rq::kQueuedState;
  m.q[3].state = rq::kQueuedState;
  m.list[0] = 0x80000000u | rq::at(2);
  m.list[1] = rq::at(3);
  const harness::Outcome o = run_on(kPurge, m, [](EeContext&) {}, {{rq::kList, 4 * rq::kCount}});
  EXPECT_EQ(o.ctx.gpr[v0].lo, 2u);
  EXPECT_EQ(rd32(rq::list(0)), 0x80000000u | rq::at(2));
  EXPECT_EQ(rd32(rq::list(1)), rq::at(3));
  EXPECT_EQ(rd32(rq::list(2)), 0u);
}

// ---- the head of the dispatch ---------------------------------------------------------------

TEST_F(RequestQueue, DispatchHeadHandsTheRecordToTheNextUnit) {
  const struct {
    u16 state;
    bool first;
    u32 target;
    u64 cycles;
  } cases[] = {{0, true, kCommon, 17}, {1, true, kStep, 20}, {6, false, kStep, 20}, {7, true, kCommon, 17},
               {0xFFFF, false, kCommon, 17}};
  constexpr u64 kS0 = 0x5050505050505050ull;
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "state " << k.state);
    Model m;
    m.q[9].state = k.state;
    m.list[0] = k.first ? rq::at(9) : rq::at(2);
    m.list[1] = rq::at(9);
    u17::standins().pop_dispatch_frame = true;
    const harness::Outcome o = run_on(kDispatch, m, [](EeContext& c) {
      c.gpr[a0].lo = 9;
      c.gpr[s0].lo = kS0;
    });
    ASSERT_EQ(u17::standins().entered.size(), 1u);
    const u17::Entered& e = u17::standins().entered[0];
    EXPECT_EQ(e.target, k.target);
    EXPECT_EQ(e.depth, 0u);  // the routine's own depth: it runs on, no call
    EXPECT_EQ(e.s0, rq::at(9));
    EXPECT_EQ(e.a1, k.first ? 1u : 0u);
    if (k.target == kStep) {
      EXPECT_EQ(e.v1, rq::kStateTable + 4u * (k.state - 1u));
    }
    EXPECT_EQ(e.lo, 9u * 24u);
    EXPECT_EQ(e.hi, 0u);
    EXPECT_EQ(e.sp, kSp - 0x20);
    EXPECT_EQ(e.saved_s0, kS0);
    EXPECT_EQ(e.saved_ra, 0x1000u);
    // The stand-in's epilogue brings back the caller's frame and s0.
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[s0].lo, kS0);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// The first-in-list test is an equality of words: one bit apart, low or top,
// is not first; request -1 is the record below the first, LO -24 and HI its sign.
TEST_F(RequestQueue, DispatchHeadEdges) {
  const struct {
    const char* what;
    i32 request;
    u32 list0;
    bool first;
  } cases[] = {
      {"list word one above", 9, rq::at(9) ^ 1u, false},
      {"list word with the top bit", 9, rq::at(9) ^ 0x80000000u, false},
      {"request -1", -1, rq::at(0) - 24, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Model m;
    m.q[9].state = 1;
    m.list[0] = k.list0;
    u17::standins().pop_dispatch_frame = true;
    const u32 record = rq::at(0) + static_cast<u32>(24 * k.request);
    const i32 request = k.request;
    run_on(kDispatch, m, [request, record](EeContext& c) {
      wr16(record + rq::state.off, 1);
      c.gpr[a0].lo = sx(static_cast<u32>(request));
    });
    ASSERT_EQ(u17::standins().entered.size(), 1u);
    const u17::Entered& e = u17::standins().entered[0];
    EXPECT_EQ(e.target, kStep);
    EXPECT_EQ(e.s0, record);
    EXPECT_EQ(e.a1, k.first ? 1u : 0u);
    EXPECT_EQ(e.v1, rq::kStateTable);
    EXPECT_EQ(e.lo, sx(static_cast<u32>(24 * k.request)));
    EXPECT_EQ(e.hi, k.request < 0 ? sx(0xFFFFFFFFu) : 0u);
  }
}

// ---- set-up, announcement and teardown ----------------------------------------------------

// The parameter records and the entries they index, as fixtures.
void place_parameters() {
  for (u32 i = 0; i < 28; ++i) {
    const u32 e = 0x50CD00 + 10 * i;
    *ram(e + 0) = static_cast<u8>(0x80 + i);
    *ram(e + 1) = static_cast<u8>(i & 1 ? 0xF0 + i % 16 : i);
    wr16(e + 2, static_cast<u16>(0x8000 + 0x111 * i));
    wr16(e + 4, static_cast<u16>(i & 2 ? 0xFF00 + i : 0x0100 + i));
    wr16(e + 6, static_cast<u16>((i * 7) % 32));
    wr16(e + 8, static_cast<u16>(i & 4 ? 0x8001 + i : i * 3));
  }
  for (u32 h = 0; h < 32; ++h) {
    wr32(0x509E40 + 16 * h, 0x00100000u + 0x1000u * h);
    wr32(0x509E44 + 16 * h, 0x00800000u + 0x2340u * h);
  }
}

// 0x404BB8 as 0x397A00 calls it for record i: the packed bytes and halves of
// the fixture, sign-extended where the record's fields are signed.
std::array<u64, 8> announced(u32 i) {
  const u32 e = 0x50CD00 + 10 * i, h = rd16(e + 6);
  u32 a = rd32(0x509E40 + 16 * h), b = rd32(0x509E44 + 16 * h);
  if (i == 7) {
    a += 0xCF7;
    b -= 0x67B800;
  }
  const i32 b1 = static_cast<i8>(*ram(e + 1)), h4 = static_cast<i16>(rd16(e + 4));
  return {1,
          0x205E,
          i,
          sx(static_cast<u32>(b1 * 256) | *ram(e)),
          sx(static_cast<u32>(h4) * 65536u | rd16(e + 2)),
          sx(a),
          sx(b),
          sx(static_cast<u32>(static_cast<i16>(rd16(e + 8))))};
}

TEST_F(RequestQueue, SetUpResetsTheQueueAndAnnouncesTheParameterRecords) {
  place_parameters();
  Model dirty;
  for (u32 k = 0; k < rq::kCount; ++k) {
    dirty.q[k] = {static_cast<i32>(k * 3), 0x1234, 0x5678, -1, 99, 4, 7, 8};
    dirty.list[k] = rq::at(k);
  }
  dirty.count = 17;
  dirty.queued = 1;
  wr32(gp_word(gl::transfer_ready), 1);
  const Spans writes = queue_writes() + Spans{{gp_word(gl::transfer_ready), 4},
                                              {gp_word(gl::word_6f18), 8}};
  const harness::Outcome o = run_on(kSetUp, dirty, [](EeContext& c) { c.cop0[kCop0Status] = 0x10001; }, writes);
  Model fresh;  // the bytes +0x16 and +0x17 are not touched
  for (auto& r : fresh.q) r.b2 = 7, r.b3 = 8;
  EXPECT_TRUE(fresh.matches());
  EXPECT_EQ(rd32(gp_word(gl::transfer_ready)), 0u);
  EXPECT_EQ(rd32(gp_word(gl::word_6f14)), 0xFFFFFFFFu);
  EXPECT_EQ(rd32(gp_word(gl::word_6f18)), 0xFFFFFFFFu);
  EXPECT_EQ(o.ctx.cop0[kCop0Status] & 0x10000u, 0x10000u);  // EI after the DI loop
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  // The system calls in order, then the 28 announcements.
  ASSERT_EQ(o.calls.size(), 5u + 28u);
  const struct {
    u32 target;
    u64 a0, a1, a2;
  } head[] = {{0x402370, 0, 0, 0},
              {0x401F58, 0x8BCFF0, 0x10, 0},
              {0x401F88, 0, 0x397948, kGp - 0x6488},
              {0x401F88, 1, 0x3979C8, kGp - 0x6484},
              {0x404BB8, 1, 0x2051, 0}};
  for (u32 i = 0; i < 5; ++i) {
    EXPECT_EQ(o.calls[i].target, head[i].target) << i;
    EXPECT_EQ(o.calls[i].a[0], head[i].a0) << i;
    if (head[i].target != 0x402370) {
      EXPECT_EQ(o.calls[i].a[1], head[i].a1) << i;
    }
    if (head[i].target == 0x401F88) {
      EXPECT_EQ(o.calls[i].a[2], head[i].a2) << i;
    }
  }
  const auto& args = u17::standins().announce_args;
  ASSERT_EQ(args.size(), 1u + 28u);
  for (u32 i = 0; i < 28; ++i) EXPECT_EQ(args[1 + i], announced(i)) << "record " << i;
  EXPECT_EQ(o.cycles, 513u + 1159u);
}

TEST_F(RequestQueue, AnnouncementAloneReturnsTheLastAnswer) {
  place_parameters();
  u17::standins().announce_answer = 0x4321;
  Model m;
  const harness::Outcome o = run_on(kAnnounce, m, [](EeContext&) {}, {});
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x4321u);
  // LO and HI hold the multiply-add of the last record: 0x50CD06 + 10 * 27.
  EXPECT_EQ(o.ctx.lo.lo, 0x50CD06u + 270u);
  EXPECT_EQ(o.ctx.hi.lo, 0u);
  EXPECT_EQ(o.cycles, 1159u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {gp, sp, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, ra}));
}

// An entry index with bit 15 is read unsigned: 0x8002 is the entry 0x80020
// bytes past the table's start.
TEST_F(RequestQueue, AnnouncementReadsTheEntryIndexUnsigned) {
  place_parameters();
  wr16(0x50CD00 + 10 * 3 + 6, 0x8002);
  wr32(0x509E40 + 16 * 0x8002, 0x12345678);
  wr32(0x509E44 + 16 * 0x8002, 0x9ABCDEF0);
  Model m;
  run_on(kAnnounce, m, [](EeContext&) {}, {});
  const auto& args = u17::standins().announce_args;
  ASSERT_EQ(args.size(), 28u);
  for (u32 i = 0; i < 28; ++i) EXPECT_EQ(args[i], announced(i)) << "record " << i;
  EXPECT_EQ(args[3][5], 0x12345678u);
  EXPECT_EQ(args[3][6], sx(0x9ABCDEF0u));
}

TEST_F(RequestQueue, TeardownStopsListedRequestsAndResets) {
  const struct {
    const char* what;
    u32 pending;  // 0x398318's answer
    std::vector<u32> listed;
    u32 polls;  // rounds until 0x398100 answers 0
    u64 own_cycles;
  } cases[] = {
      {"nothing pending", 0, {3, 7}, 0, 287},
      {"two listed, two polls", 2, {3, 7}, 2, 6 + 2 + 4 + 22 * 6 + 2 * 9 + 1 + 12 + 8 + 264 + 7},
      {"pending, nothing listed", 1, {}, 1, 6 + 2 + 4 + 24 * 6 + 1 + 6 + 8 + 264 + 7},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Model m;
    for (u32 i = 0; i < k.listed.size(); ++i) {
      m.list[i * 5] = rq::at(k.listed[i]);
      m.q[k.listed[i]] = {1, 0x2000, 3, -1, static_cast<i32>(k.listed[i]), 2, 1, 1};
    }
    m.count = 9;
    u17::Standins& st = u17::standins();
    st.pop_dispatch_frame = true;
    st.purge_answer = k.pending;
    st.polls = k.polls;
    const harness::Outcome o = run_on(kTeardown, m, [](EeContext&) {});
    Model fresh;
    // The list and the bytes +0x16, +0x17 are not touched.
    fresh.list = m.list;
    for (u32 r = 0; r < rq::kCount; ++r) fresh.q[r].b2 = m.q[r].b2, fresh.q[r].b3 = m.q[r].b3;
    EXPECT_TRUE(fresh.matches());
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    // The listed requests stopped from the last place down, by number.
    std::vector<u32> stopped;
    for (const auto& e : st.entered) stopped.push_back(e.s0);
    std::vector<u32> want;
    if (k.pending > 0)
      for (u32 i = static_cast<u32>(k.listed.size()); i-- > 0;) want.push_back(rq::at(k.listed[i]));
    EXPECT_EQ(stopped, want);
    u32 waits = 0;
    for (const auto& call : o.calls) waits += call.target == 0x3F7060;
    EXPECT_EQ(waits, k.pending > 0 ? std::max(k.polls, 1u) : 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(own(kTeardown, kTeardown, kFree, m, [](EeContext&) {}), k.own_cycles);
  }
}

// ---- random sequences against the model ------------------------------------------------------

TEST_F(RequestQueue, RandomSequencesAgreeWithTheModel) {
  std::mt19937 rng(0x397E78);
  u17::standins().pop_dispatch_frame = true;
  u17::standins().finish_on_step = true;
  for (u32 round = 0; round < 6; ++round) {
    Model m;
    for (u32 op = 0; op < 60; ++op) {
      const u32 kind = rng() % 10;
      SCOPED_TRACE(testing::Message() << "round " << round << " op " << op << " kind " << kind);
      Model want = m;
      if (kind < 5) {
        const u32 n = rng() % 6 == 0 ? rq::kLongRequest : rng() % 0x2000;
        const u32 d = (rng() & 0xFFFFFFF0u) | (rng() % 8 == 0 ? 4u : 0u);
        const u64 b2 = rng() & 0x3FF, b3 = rng() % 3 == 0 ? 0 : rng() & 0x3FF;
        const i32 got = want.queue(static_cast<i32>(n), d, static_cast<u8>(b2), static_cast<u8>(b3));
        const harness::Outcome o = run_on(kQueue, m, queue_args(n, d, b2, b3));
        EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(got)));
      } else if (kind < 7) {
        const u32 count = want.purge();
        const harness::Outcome o = run_on(kPurge, m, [](EeContext&) {}, {{rq::kList, 4 * rq::kCount}});
        EXPECT_EQ(o.ctx.gpr[v0].lo, count);
      } else if (kind < 9) {
        // The stand-in of 0x398000 finishes a record whose state has a case.
        const u32 k = rng() % rq::kCount;
        Model::Rec& r = want.q[k];
        if (r.state >= 1 && r.state <= 6) r.state = rq::kFinished;
        const harness::Outcome o = run_on(kDispatch, m, [k](EeContext& c) { c.gpr[a0].lo = k; });
        EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      } else {
        // Unit 0x398000's steps move queued records on (states 4, 5 and 6).
        const u32 k = rng() % rq::kCount;
        if (want.q[k].state != rq::kFree) want.q[k].state = static_cast<u16>(4 + rng() % 3);
      }
      want.place();
      ASSERT_TRUE(want.matches());
      m = want;
      if (HasFailure()) return;
    }
  }
}

// ---- the entry sweep ------------------------------------------------------------------------

TEST_F(RequestQueue, TheEntrySweepEndsFromEveryEntry) {
  place_parameters();
  u17::standins().pop_dispatch_frame = true;
  const auto init = [](EeContext& c) {
    Model().place();
    // Counters past their bounds, pointers into the queue.
    c.gpr[v0].lo = 0;
    c.gpr[v1].lo = rq::kRecords;
    // The purge keeps the list's address in a0.
    const u32 at = harness::sweep_address();
    c.gpr[a0].lo = at >= kPurge && at < kQueue ? rq::kList : 0;
    c.gpr[t0].lo = rq::kList;
    c.gpr[t2].lo = rq::kList;
    c.gpr[s1].lo = rq::list(23);
    c.gpr[s4].lo = rq::kRecords;
  };
  const Spans set_up = {{gp_word(gl::transfer_ready), 4}, {gp_word(gl::word_6f18), 8}};
  EXPECT_TRUE(sweep({{kAnnounce, 0x398000}}, 33, init, queue_writes() + set_up, 0xA0));
}

}  // namespace
