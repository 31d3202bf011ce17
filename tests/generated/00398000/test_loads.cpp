// The file loads of unit 0x398000 (with the harness probes): the queue step
// and its loop, the descrambler and its key stream, the dispatch tail, the
// synchronous loads, the file-table lookups and the loader's words. The
// request queue of unit 0x394000 and the 64-bit multiply of unit 0x40C000 run
// real; the command call 0x404BB8, the vertical-blank wait 0x3F7060 and
// FlushCache 0x400460 are recording stubs. The file table, both state tables
// and the key-stream constants are the test's fixtures: the game's are not
// known here.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <tuple>
#include <vector>

#include "generated/units/common/game_records.h"
#include "generated/units/common/key_stream.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x398000>;
namespace rq = game_records::request;
namespace gl = game_records::globals;

constexpr u32 kTail = 0x398000, kSeed = 0x398070, kKeyStep = 0x3980D8, kStep = 0x398100, kRun = 0x3982C0,
              kCompact = 0x398318, kWordA = 0x398338, kAboveBase = 0x398358, kOverBase = 0x398378,
              kLoad = 0x398398, kLoadPlain = 0x398400, kHeadTag = 0x398460, kBit4 = 0x398490, kCancel = 0x3984A8,
              kBit6Clear = 0x3984E8, kSetOffset = 0x398500, kClearOffset = 0x398508, kSetDistance = 0x398540,
              kEnd = 0x398548;
constexpr u32 kDispatch = 0x397FB0, kQueue = 0x397E78;  // unit 0x394000
constexpr u32 kCommand = 0x404BB8, kVblank = 0x3F7060, kFlush = 0x400460;
constexpr u32 kSp = 0x1F0000, kGp = 0x300000;
constexpr u32 kDest = 0x600000, kDestMirror = 0x20000000 | kDest;  // as a descrambled request holds it
constexpr u32 kDataBytes = 0x1100;

// The bodies of the step and of the dispatch tail, by state 1..6.
constexpr u32 kNothing = 0x398290, kStart = 0x39816C, kAdvance = 0x3981EC, kFinish = 0x3981F4;
constexpr std::array<u32, 6> kStepBodies = {kNothing, kStart, kNothing, kAdvance, kFinish, kNothing};
constexpr u32 kStopIfHead = 0x39800C, kFreeIfHead = 0x39802C, kFree = 0x398040, kCompactOnly = 0x398054;
constexpr std::array<u32, 6> kTailBodies = {kCompactOnly, kStopIfHead, kStopIfHead, kFreeIfHead, kFreeIfHead, kFree};

u32 gp_word(const game_records::Global& g) { return kGp + static_cast<u32>(g.gp); }
constexpr u32 kStatus = kGp - 0x6490, kCount = kGp - 0x648C;

// File n's table entry: a recognisable first word and a length.
u32 first_word(u32 n) { return 0x00A00000 + 0x100 * n; }
void place_file(u32 n, u32 length) {
  wr32(rq::kFileTable + 16 * n, first_word(n));
  wr32(rq::kFileTable + 16 * n + 4, length);
}

// Data word i before any descrambling.
u32 plain_word(u32 i) { return 0x5EED0000u ^ (i * 0x9E3779B1u); }

// Two records of constants: small values, and ones with bit 31 set (LUI and
// ORI make them negative in 64 bits).
constexpr key_stream::Constants kKeyA{true, 0x1234, 0x41C64E6D, 0xFFFFFF9B, 0x6C078965, 0x5851F42D, 0x3039};
constexpr key_stream::Constants kKeyB{true, 0x80000001, 0x9E3779B9, 0x7FFF0000, 0xDEADBEEF, 0xC2B2AE35, -0x7000};

// The key stream as the description gives it, in the host's 64-bit arithmetic.
u64 seed(const key_stream::Constants& k, u32 n) {
  const u64 x = sx(n);
  return (x + sx(k.seed_offset_a)) * sx(k.seed_multiplier_a) + (x + sx(k.seed_offset_b)) * sx(k.seed_multiplier_b);
}
u64 next_key(const key_stream::Constants& k, u64 key) {
  return key * sx(k.step_multiplier) + static_cast<u64>(static_cast<i64>(k.step_addend));
}
std::vector<u32> scrambled(const key_stream::Constants& k, u32 n, u32 words) {
  std::vector<u32> w;
  u64 key = seed(k, n);
  for (u32 i = 0; i < words; ++i) {
    w.push_back(plain_word(i) ^ static_cast<u32>(key));
    key = next_key(k, key);
  }
  return w;
}

// The 24 records free, the queue empty, nothing counted.
void clear_queue() {
  for (u32 k = 0; k < rq::kCount; ++k) {
    const u32 a = rq::at(k);
    std::memset(ram(a), 0, rq::kBytes);
    wr32(a + rq::number.off, 0xFFFFFFFFu);
    wr32(a + rq::own.off, k);
    wr16(a + rq::state.off, rq::kFree);
    wr32(rq::list(k), 0);
  }
  wr32(kCount, 0);
  wr32(rq::kQueued, 0);
}

// Request k at the queue's place `place` in `state`, as 0x397E78 leaves one.
void place_request(u32 k, u32 place, u32 n, u16 state, u8 param, u8 no_descramble, u32 dest) {
  const u32 a = rq::at(k);
  wr32(a + rq::number.off, n);
  wr32(a + rq::data.off, dest);
  wr32(a + rq::word_08.off, 0);
  wr32(a + rq::queued_mark.off, 0xFFFFFFFFu);
  wr16(a + rq::state.off, state);
  *ram(a + rq::byte2.off) = param;
  *ram(a + rq::byte3.off) = no_descramble;
  wr32(rq::list(place), a);
  wr32(kCount, rd32(kCount) + 1);
}

u16 state_of(u32 k) { return rd16(rq::at(k) + rq::state.off); }

Spans queue_writes() {
  return {{rq::kRecords, rq::kQueued + 4 - rq::kRecords}, {kStatus, 8}};
}

class Loads : public UnitTest<0x398000, 0x394000, 0x40C000, 0x404000, 0x3F4000, 0x400000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    kit::key_stream_constants = &kKeyA;
    for (u32 s = 0; s < 6; ++s) {
      wr32(rq::kStepTable + 4 * s, kStepBodies[s]);
      wr32(rq::kStateTable + 4 * s, kTailBodies[s]);
    }
    for (u32 n = 0; n < 0x40; ++n) place_file(n, 0x3500 + n);
    wr32(gp_word(gl::transfer_ready), 0);  // the sender has nothing to send
    harness::script(kCommand, {0, 0, {}});
    harness::script(kVblank, {});
    harness::script(kFlush, {});
    clear_queue();
    reset_data();
  }
  void TearDown() override { kit::key_stream_constants = &key_stream::kGame; }

  static void reset_data() {
    for (u32 i = 0; i < kDataBytes / 4; ++i) wr32(kDest + 4 * i, plain_word(i));
  }
  static std::vector<u32> data_words(u32 words) {
    std::vector<u32> w(words);
    std::memcpy(w.data(), ram(kDest), 4 * words);
    return w;
  }

  // Registers marked, sp and gp set, then `more`; the queue, the status
  // words and the data compared between modes.
  static harness::Setup setup(std::function<void(EeContext&)> more, Spans writes = queue_writes()) {
    return {.init = from_marked(kSp, kGp, std::move(more)),
            .memory = {{ram(rq::kRecords), rq::kQueued + 4 - rq::kRecords}, {ram(kStatus), 8},
                       {ram(kDest), kDataBytes}},
            .writes = std::move(writes)};
  }
  // A run from a state of memory that `prepare` makes (again before each mode).
  static harness::Outcome run_from(u32 routine, std::function<void()> prepare,
                                   std::function<void(EeContext&)> regs = [](EeContext&) {},
                                   Spans writes = queue_writes()) {
    return harness::checked_run(routine, setup(
                                             [prepare, regs](EeContext& c) {
                                               prepare();
                                               regs(c);
                                             },
                                             std::move(writes)));
  }
};

std::vector<u32> targets_without(const harness::Outcome& o, u32 skip) {
  std::vector<u32> t;
  for (const harness::StubCall& k : o.calls)
    if (k.target != skip) t.push_back(k.target);
  return t;
}

// ---- the step on an empty queue and the queue loop -----------------------------------------

TEST_F(Loads, AnEmptyQueueOnlyAsksTheStatusAndClearsTheQueuedMark) {
  harness::script(kCommand, {0x13, 0, {}});
  const harness::Outcome o = run_from(kStep, [] {
    clear_queue();
    wr32(rq::kQueued, 1);
  });
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].target, kCommand);
  EXPECT_EQ(o.calls[0].a[0], 1u);
  EXPECT_EQ(o.calls[0].a[1], 0x2030u);
  EXPECT_EQ(rd32(kStatus), 0x13u);
  EXPECT_EQ(rd32(rq::kQueued), 0u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, gp, sp, ra}));
  // Its own blocks: the frame and the status call 11, the sender's call 2,
  // the empty test 4, the end 3 and 8.
  EXPECT_EQ(harness::own_cycles(kStep, kStep, kRun, setup([](EeContext&) { clear_queue(); })).own, 28u);
}

TEST_F(Loads, TheQueueLoopWaitsAFieldBeforeEachStepUntilTheQueueIsEmpty) {
  // One request that the steps start (accepted), advance and finish without
  // descrambling: three steps, each after its vertical-blank wait.
  const harness::Outcome o = run_from(kRun, [] {
    clear_queue();
    place_request(3, 0, 7, rq::kQueuedState, 0, 1, kDest);
  });
  EXPECT_EQ(targets_without(o, kCommand), (std::vector<u32>{kVblank, kVblank, kVblank, kFlush}));
  EXPECT_EQ(o.calls[0].a[0], 0u);
  EXPECT_EQ(state_of(3), rq::kFinished);
  EXPECT_EQ(rd32(rq::list(0)), 0u);  // dropped when finished
  // An empty queue: one wait, one step.
  const harness::Outcome e = run_from(kRun, [] { clear_queue(); });
  EXPECT_EQ(call_targets(e), (std::vector<u32>{kVblank, kCommand}));
  // 6 a pass, the frame 2 and the return 3.
  EXPECT_EQ(harness::own_cycles(kRun, kRun, kCompact, setup([](EeContext&) { clear_queue(); })).own, 11u);
}

// ---- a request through its states ----------------------------------------------------------------

TEST_F(Loads, ARequestIsStartedAdvancedAndFinishedOneStepEach) {
  clear_queue();
  place_request(5, 0, 9, rq::kQueuedState, 0x5A, 1, kDest);
  const u32 r = rq::at(5);
  // The command call answers both the status and the start: bit 0 of the
  // status holds the start back; a non-zero answer to the start retries it.
  const struct {
    u32 answer;
    bool start_sent;
    u16 state_after;
  } steps[] = {
      {2, true, rq::kQueuedState},   // refused: tried again next step
      {1, false, rq::kQueuedState},  // held back
      {0, true, rq::kStarted},       {1, false, rq::kLoaded},  // the advance ignores the status
      {1, false, rq::kLoaded},       // the finish is held back
      {0, false, rq::kFinished},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(testing::Message() << "answer " << s.answer << ", state " << state_of(5));
    harness::script(kCommand, {s.answer, 0, {}});
    std::vector<u8> before(ram(rq::kRecords), ram(rq::kQueued + 4));
    harness::Setup st = setup([before](EeContext&) { std::memcpy(ram(rq::kRecords), before.data(), before.size()); });
    const harness::Outcome o = harness::checked_run(kStep, st);
    ASSERT_GE(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].a[1], 0x2030u);
    EXPECT_EQ(rd32(kStatus), s.answer);
    if (s.start_sent) {
      ASSERT_EQ(o.calls.size(), 2u);
      const harness::StubCall& k = o.calls[1];
      EXPECT_EQ(k.target, kCommand);
      EXPECT_EQ(k.a[0], 1u);
      EXPECT_EQ(k.a[1], 0x2045u);  // no descrambling asked
      EXPECT_EQ(k.a[2], first_word(9));
      EXPECT_EQ(k.a[3], kDest);
      EXPECT_EQ(k.t[0], 0x3500u + 9);
      EXPECT_EQ(k.t[1], 0x5Au);
      EXPECT_EQ(rd32(r + rq::word_08.off), first_word(9));
      EXPECT_EQ(rd32(r + rq::length.off), 0x3500u + 9);
    }
    EXPECT_EQ(state_of(5), s.state_after);
    const bool finished = s.state_after == rq::kFinished;
    EXPECT_EQ(targets_without(o, kCommand), finished ? std::vector<u32>{kFlush} : std::vector<u32>{});
    EXPECT_EQ(rd32(rq::list(0)), finished ? 0u : r);
    EXPECT_EQ(o.ctx.gpr[v0].lo, finished ? 0u : 1u);
  }
}

TEST_F(Loads, TheStartCommandAsksForDescramblingByTheFlagByte) {
  // The byte +0x16 goes to the command zero-extended, top bit set or not.
  for (const u8 param : {u8{3}, u8{0x80}, u8{0xFE}}) {
    SCOPED_TRACE(testing::Message() << "byte +0x16 " << unsigned{param});
    const harness::Outcome o = run_from(kStep, [param] {
      clear_queue();
      place_request(0, 0, 4, rq::kQueuedState, param, 0, kDestMirror);
    });
    ASSERT_EQ(o.calls.size(), 2u);
    EXPECT_EQ(o.calls[1].a[1], 0x204Eu);
    EXPECT_EQ(o.calls[1].a[3], kDestMirror);
    EXPECT_EQ(o.calls[1].t[1], u64{param});
    EXPECT_EQ(state_of(0), rq::kStarted);
  }
}

TEST_F(Loads, AStateOutsideOneToSixOnlyDoesTheEndWork) {
  for (const u16 state : {u16{0}, u16{7}, u16{0xFFFF}}) {
    SCOPED_TRACE(state);
    const harness::Outcome o = run_from(kStep, [state] {
      clear_queue();
      place_request(2, 0, 4, state, 0, 0, kDestMirror);
    });
    EXPECT_EQ(call_targets(o), (std::vector<u32>{kCommand}));
    EXPECT_EQ(state_of(2), state);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  }
}

// ---- descrambling ------------------------------------------------------------------------------------

// A finish of file n with the data at the uncached mirror of kDest.
void place_finish(u32 n, i32 length, u8 no_descramble = 0) {
  clear_queue();
  place_request(1, 0, n, rq::kLoaded, 0, no_descramble, kDestMirror);
  wr32(rq::at(1) + rq::length.off, static_cast<u32>(length));
}

TEST_F(Loads, TheFinishDescramblesAtMostTheFirst0x800BytesWithTheKeyStream) {
  const struct {
    i32 length;
    u32 words;
  } cases[] = {{0x1000, 0x200}, {0x800, 0x200}, {0x7FF, 0x1FF}, {7, 1}, {4, 1}, {3, 0}, {0, 0},
               // A negative length descrambles nothing and stores nowhere.
               {-4, 0}, {-0x7FFFFFFF - 1, 0}, {0x7FFFFFFF, 0x200}};
  // The loop's own code charges 12 a pass (the key routines charge apart).
  const u64 own_none = harness::own_cycles(kStep, kStep, kRun, setup([](EeContext&) { place_finish(11, 0); })).own;
  for (const key_stream::Constants* key : {&kKeyA, &kKeyB}) {
    kit::key_stream_constants = key;
    for (const auto& k : cases) {
      SCOPED_TRACE(testing::Message() << "length " << k.length << (key == &kKeyB ? ", record B" : ""));
      const i32 length = k.length;
      const Spans writes = queue_writes() + Spans{{kDestMirror, 4 * k.words}};
      const harness::Outcome o = run_from(
          kStep,
          [length] {
            reset_data();
            place_finish(11, length);
          },
          [](EeContext&) {}, writes);
      const std::vector<u32> want = scrambled(*key, 11, k.words);
      const std::vector<u32> got = data_words(kDataBytes / 4);
      for (u32 i = 0; i < kDataBytes / 4; ++i) {
        ASSERT_EQ(got[i], i < k.words ? want[i] : plain_word(i)) << "word " << i;
      }
      EXPECT_EQ(state_of(1), rq::kFinished);
      EXPECT_EQ(targets_without(o, kCommand), (std::vector<u32>{kFlush}));
      EXPECT_EQ(o.calls.back().a[0], 0u);
      const u64 own = harness::own_cycles(kStep, kStep, kRun, setup([length](EeContext&) {
                        reset_data();
                        place_finish(11, length);
                      }, writes)).own;
      EXPECT_EQ(own, own_none + 12 * k.words);
    }
  }
}

TEST_F(Loads, DescramblingTwiceRestoresTheData) {
  reset_data();
  for (int round = 0; round < 2; ++round) {
    place_finish(0x21, 0x1000);
    harness::Setup s = setup([](EeContext&) {}, queue_writes() + Spans{{kDestMirror, 0x800}});
    s.memory.clear();  // one plain run: the data is what changes
    const harness::Outcome o = harness::run(kStep, harness::Mode::plain, s);
    ASSERT_TRUE(o.finished);
  }
  EXPECT_EQ(data_words(kDataBytes / 4), [] {
    std::vector<u32> w;
    for (u32 i = 0; i < kDataBytes / 4; ++i) w.push_back(plain_word(i));
    return w;
  }());
}

TEST_F(Loads, FileTwoCAndTheFlagByteLeaveTheDataAsLoaded) {
  for (const auto& [n, flag] : {std::pair<u32, u8>{rq::kUndescrambledFile, 0}, {0x2B, 1}}) {
    SCOPED_TRACE(n);
    const harness::Outcome o = run_from(kStep, [n, flag] {
      reset_data();
      place_finish(n, 0x1000, flag);
    });
    EXPECT_EQ(data_words(kDataBytes / 4)[0], plain_word(0));
    EXPECT_EQ(data_words(kDataBytes / 4)[0x1FF], plain_word(0x1FF));
    EXPECT_EQ(state_of(1), rq::kFinished);
    EXPECT_EQ(targets_without(o, kCommand), (std::vector<u32>{kFlush}));
  }
}

TEST_F(Loads, WithTheGamesConstantsUnknownTheKeyRoutinesAnswerAsMissingCode) {
  kit::key_stream_constants = &key_stream::kGame;
  // The finish stops at the seed, before any word changes.
  const harness::Outcome o = halting_run::run(kStep, setup([](EeContext&) {
                                                reset_data();
                                                place_finish(11, 0x1000);
                                              }),
                                              "missing code at 0x00398070 (ra 0x0039821C)");
  EXPECT_EQ(data_words(kDataBytes / 4)[0], plain_word(0));
  EXPECT_EQ(state_of(1), rq::kLoaded);
  halting_run::run(kKeyStep, setup([](EeContext&) {}), "missing code at 0x003980D8 (ra 0x00001000)");
  // Their return points too.
  EXPECT_TRUE(harness::no_code_at({0x3980C0, 0x3980F0}));
}

TEST_F(Loads, TheKeyRoutinesAgreeWithTheHostsArithmetic) {
  for (const key_stream::Constants* key : {&kKeyA, &kKeyB}) {
    kit::key_stream_constants = key;
    for (const u32 n : {0u, 1u, 0x2Bu, 0xFFFu, 0xFFFFFFFFu}) {
      SCOPED_TRACE(n);
      const harness::Outcome s = harness::checked_run(kSeed, setup([n](EeContext& c) { c.gpr[a0].lo = sx(n); }));
      EXPECT_EQ(s.ctx.gpr[v0].lo, seed(*key, n));
      EXPECT_TRUE(harness::registers_kept(s.ctx, {at, v0, v1, a0, a1, a2, a3, t0, gp, sp, ra}));
      const u64 k0 = seed(*key, n);
      const harness::Outcome t = harness::checked_run(kKeyStep, setup([k0](EeContext& c) { c.gpr[a0].lo = k0; }));
      EXPECT_EQ(t.ctx.gpr[v0].lo, next_key(*key, k0));
    }
  }
}

// ---- the dispatch tail, entered from the real head 0x397FB0 -------------------------------------------

TEST_F(Loads, TheDispatchTailCancelsByStateAndCompacts) {
  const struct {
    const char* what;
    u16 state;
    bool head;
    bool stop_sent;
    u16 state_after;
    bool counted_off;
  } cases[] = {
      {"queued, at the head: the stop command", rq::kQueuedState, true, true, rq::kFree, true},
      {"queued, behind the head", rq::kQueuedState, false, false, rq::kQueuedState, true},
      {"started, at the head", rq::kStarted, true, false, rq::kFree, true},
      {"started, behind the head", rq::kStarted, false, false, rq::kStarted, true},
      {"finished", rq::kFinished, false, false, rq::kFree, true},
      {"free: the compaction only", rq::kFree, true, false, rq::kFree, false},
      {"a state outside 1..6", 9, true, false, 9, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const u16 state = k.state;
    const bool head = k.head;
    const harness::Outcome o = run_from(
        kDispatch,
        [state, head] {
          clear_queue();
          place_request(6, 0, 4, head ? state : rq::kQueuedState, 0, 0, kDestMirror);
          place_request(7, 1, 5, head ? rq::kQueuedState : state, 0, 0, kDestMirror);
        },
        [head](EeContext& c) { c.gpr[a0].lo = head ? 6 : 7; });
    const u32 k_ = head ? 6 : 7;
    EXPECT_EQ(state_of(k_), k.state_after);
    EXPECT_EQ(rd32(kCount), k.counted_off ? 1u : 2u);
    if (k.stop_sent) {
      ASSERT_EQ(o.calls.size(), 1u);
      EXPECT_EQ(o.calls[0].a[0], 1u);
      EXPECT_EQ(o.calls[0].a[1], 0x2050u);
    } else {
      EXPECT_TRUE(o.calls.empty());
    }
    // A freed or finished request leaves the queue.
    const bool gone = k.state_after == rq::kFree || k.state_after == rq::kFinished;
    EXPECT_EQ(rd32(rq::list(0)) == rq::at(k_) || rd32(rq::list(1)) == rq::at(k_), !gone);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8,
                                                t9, gp, sp, ra}));
  }
}

// ---- the synchronous loads and the cancel by handle ---------------------------------------------------------

TEST_F(Loads, TheSynchronousLoadsQueueRunReleaseAndAnswerTheLengthOverTheBase) {
  place_file(0x12, 0x5000);
  for (const u32 routine : {kLoad, kLoadPlain}) {
    SCOPED_TRACE(routine == kLoad ? "descrambled" : "as loaded");
    const harness::Outcome o = run_from(
        routine,
        [] {
          reset_data();
          clear_queue();
        },
        [](EeContext& c) {
          c.gpr[a0].lo = 0x12;
          c.gpr[a1].lo = kDest;
        },
        queue_writes() + Spans{{kDestMirror, 0x800}});
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0x5000 - 0x350A));
    // Queued at record 0, run to its end, released.
    EXPECT_EQ(state_of(0), rq::kFree);
    EXPECT_EQ(rd32(rq::list(0)), 0u);
    EXPECT_EQ(rd32(kCount), 0u);
    // The queuing's flush, the steps' waits, the finish's flush, and for the
    // first only a flush of its own after the queue has run.
    const std::vector<u32> want_calls =
        routine == kLoad ? std::vector<u32>{kFlush, kVblank, kVblank, kVblank, kFlush, kFlush}
                         : std::vector<u32>{kFlush, kVblank, kVblank, kVblank, kFlush};
    EXPECT_EQ(targets_without(o, kCommand), want_calls);
    const auto start = std::find_if(o.calls.begin(), o.calls.end(),
                                    [](const harness::StubCall& k) { return k.target == kCommand && k.a[1] != 0x2030; });
    ASSERT_NE(start, o.calls.end());
    EXPECT_EQ(start->a[1], routine == kLoad ? 0x204Eu : 0x2045u);
    const std::vector<u32> want = scrambled(kKeyA, 0x12, 0x200);
    EXPECT_EQ(data_words(1)[0], routine == kLoad ? want[0] : plain_word(0));
    EXPECT_TRUE(harness::registers_kept(o.ctx, {at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8,
                                                t9, gp, sp, ra}));
  }
}

TEST_F(Loads, TheCancelByHandleRunsTheQueueReleasesAndMarksTheHandle) {
  constexpr u32 kHandle = 0x610000;
  const harness::Outcome o = run_from(
      kCancel,
      [] {
        clear_queue();
        place_request(4, 0, 7, rq::kQueuedState, 0, 1, kDest);
        wr32(kHandle, 4);
      },
      [](EeContext& c) { c.gpr[a0].lo = kHandle; }, queue_writes() + Spans{{kHandle, 4}});
  EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0xFFFFFFFF));
  EXPECT_EQ(rd32(kHandle), 0xFFFFFFFFu);
  EXPECT_EQ(state_of(4), rq::kFree);
  EXPECT_EQ(rd32(kCount), 0u);
  // The queue's three steps (their finish flushes), then the cancel's own flush.
  EXPECT_EQ(targets_without(o, kCommand), (std::vector<u32>{kVblank, kVblank, kVblank, kFlush, kFlush}));
}

// ---- the file table and the loader's words -------------------------------------------------------------------

TEST_F(Loads, TheFileTableLookups) {
  const struct {
    u32 n, word4;
    u32 above;  // 0x398358
  } cases[] = {{0, 0x350A, 0}, {1, 0x350B, 1}, {2, 0, 0}, {3, 0x80000000u, 1} /* the difference wraps */,
               {0x3F, 0x7FFFFFFFu, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.n);
    const u32 n = k.n;
    wr32(rq::kFileTable + 16 * (n + 14), 0xC0DE0000u + n);
    wr32(rq::kFileTable + 16 * n + 4, k.word4);
    const auto with_n = setup([n](EeContext& c) { c.gpr[a0].lo = n; });
    EXPECT_EQ(harness::checked_run(kWordA, with_n).ctx.gpr[v0].lo, sx(0xC0DE0000u + n));
    EXPECT_EQ(harness::checked_run(kAboveBase, with_n).ctx.gpr[v0].lo, k.above);
    EXPECT_EQ(harness::checked_run(kOverBase, with_n).ctx.gpr[v0].lo, sx(k.word4 - 0x350A));
  }
}

TEST_F(Loads, TheHeadTagTest) {
  const struct {
    const char* what;
    bool queued;
    u32 tag;
    u16 state;
    u64 want;
  } cases[] = {{"an empty queue", false, 8, rq::kLoaded, 0},
               {"the tag, loaded", true, 8, rq::kLoaded, 1},
               {"the tag, started", true, 8, rq::kStarted, 0},
               {"another tag", true, 9, rq::kLoaded, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    clear_queue();
    if (k.queued) place_request(8, 0, 1, k.state, 0, 0, kDest);
    const u32 tag = k.tag;
    EXPECT_EQ(harness::checked_run(kHeadTag, setup([tag](EeContext& c) { c.gpr[a0].lo = tag; })).ctx.gpr[v0].lo,
              k.want);
  }
}

TEST_F(Loads, TheLoaderStatusBitsAndTheSetters) {
  for (const auto& [status, bit4, bit6_clear] :
       {std::tuple<u32, u64, u64>{0x10, 1, 1}, {0xEF, 0, 0}, {0x40, 0, 0}, {0xFFFFFFBF, 1, 1}}) {
    SCOPED_TRACE(status);
    wr32(kStatus, status);
    EXPECT_EQ(harness::checked_run(kBit4, setup([](EeContext&) {})).ctx.gpr[v0].lo, bit4);
    EXPECT_EQ(harness::checked_run(kBit6Clear, setup([](EeContext&) {})).ctx.gpr[v0].lo, bit6_clear);
  }
  const u32 offset = gp_word(gl::transfer_offset), distance = gp_word(gl::projection_distance);
  const auto with_a0 = [](u32 r, u32 value, u32 word) {
    return harness::checked_run(
        r, setup([value](EeContext& c) { c.gpr[a0].lo = sx(value); }, {{word, 4}}));
  };
  wr32(offset, 0);
  with_a0(kSetOffset, 0x12345678, offset);
  EXPECT_EQ(rd32(offset), 0x12345678u);
  with_a0(kClearOffset, 0x5555, offset);
  EXPECT_EQ(rd32(offset), 0u);
  with_a0(kSetDistance, 0xFFFF8000u, distance);
  EXPECT_EQ(rd32(distance), 0xFFFF8000u);
}

// ---- every entry ----------------------------------------------------------------------------------------------

TEST_F(Loads, EveryEntryStartsAtItsOwnLabel) {
  // A queue with one loaded request, so that every body finds a record.
  // Saved registers as a made frame holds them, ra 0x1000; the argument a
  // file number, or the handle's address for the cancel.
  harness::Setup s = setup(
      [](EeContext& c) {
        clear_queue();
        place_request(0, 0, 3, rq::kLoaded, 0, 1, kDestMirror);
        for (u32 off = 0; off < 0x60; off += 8) wr64(kSp + off, 0x1000);
        c.gpr[s0].lo = rq::at(0);
        c.gpr[s2].lo = rq::at(0);
        c.gpr[s4].lo = kDestMirror;
        c.gpr[s1].lo = 0;
        c.gpr[s3].lo = 0;
        c.gpr[v0].lo = 0;
        c.gpr[v1].lo = rq::kStateTable;
        c.gpr[a1].lo = kDest;
        c.gpr[a0].lo = harness::sweep_address() == kCancel ? 0x610000 : 3;
        wr32(0x610000, 0);
      },
      queue_writes() + Spans{{kDestMirror, 0x800}, {0x610000, 4}, {gp_word(gl::transfer_offset), 4},
                             {gp_word(gl::projection_distance), 4}});
  s.frame = 0x60;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(harness::entries_in<L>({{kTail, kEnd}}), s)));
}

}  // namespace
