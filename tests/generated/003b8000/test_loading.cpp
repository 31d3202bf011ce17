// The seven-state loading sequence of unit 0x3B8000: 0x3B94E8, which opens
// the ten handles, and the state machine 0x3B9628. Units 0x35C000 (the sizes
// of 0x35CED8) and 0x394000 (the handles of 0x397E78, the closes of
// 0x397FB0) are this test's stand-ins, answering call by call; every other
// unit is a recording stub with scripted answers (the loading check
// 0x361710, the base 0x3453F0 and the limit 0x345400). The game's table at
// 0x51E9B0, the sizes, the handles, the base, the limit and the requested
// mode are fixtures.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "generated/units/0035c000/e_0035c000.h"
#include "generated/units/00394000/e_00394000.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/unit_test.h"

// These two units answer from lists because one pass calls the same address repeatedly and needs
// different results: the loading pass asks for seven sizes and ten handles. The other stubs give
// one fixed answer per address.
ANSWERS_IN_TURN_UNIT(0035c000)
ANSWERS_IN_TURN_UNIT(00394000)

namespace {

using namespace unit_test;
using answers_in_turn::Answer;

constexpr u32 kGp = 0x5FD0F0, kSp = 0x1F0000;
// The sum is taken in signed 64 bits and then cut to 32, so negative offsets work: gp_at(-0x74CE)
// is 0x5FD0F0 - 0x74CE = 0x5F5C22.
constexpr u32 gp_at(i32 off) { return static_cast<u32>(static_cast<i64>(kGp) + off); }

// The mode and the state are neighbouring halfwords, 0x5F5C20 and 0x5F5C22, so the one four-byte
// range at kMode in step_setup covers both.
constexpr u32 kState = gp_at(-0x74CE), kMode = gp_at(-0x74D0), kCounter = gp_at(-0x74D8);
// The requested and previous modes are bytes 1 and 2 of the eight bytes at gp - 0x6BE8, and the
// start word follows directly after those eight.
constexpr u32 kStart = gp_at(-0x6BE0), kRequested = gp_at(-0x6BE7), kPrevious = gp_at(-0x6BE6);
constexpr u32 kLatch = gp_at(-0x7434), kTable = 0x51E9B0;
// The block is 0x90 bytes: eight record words, seven size words at +0x28, the count at +0x50, and
// the handle slots from +0x54. kExtra lies 0x30 past kHandles, so it would be slot 12, beyond the
// ten slots that the opening fills.
constexpr u32 kRecord = 0x1FAB0C0, kSizes = 0x1FAB0E8, kCount = 0x1FAB110, kHandles = 0x1FAB114,
              kExtra = 0x1FAB144, kBlockEnd = 0x1FAB150;
constexpr u32 kOpen = 0x3B94E8, kStep = 0x3B9628, kStepEnd = 0x3B9AE0;

constexpr u32 kOpenHandle = 0x397E78, kCloseHandle = 0x397FB0, kRelease = 0x3984A8, kSize = 0x35CED8,
              kLoading = 0x361710, kBase = 0x3453F0, kLimit = 0x345400, kTooBig = 0x40C078, kFade = 0x366AB8,
              kRestart = 0x3992C8, kChain1 = 0x3BFF38, kChain2 = 0x3B1488, kNext = 0x3C4828, kClear = 0x3CF0E0,
              kArrays = 0x3638F0, kRegions = 0x345410, kAfter = 0x3745E8, kValue = 0x3639E0;

// The fixture's table: state -> case start (the game's own lies in its data).
constexpr u32 kCases[7] = {0x3B966C, 0x3B96B4, 0x3B9818, 0x3B9888, 0x3B9908, 0x3B9A14, 0x3B9A8C};

// Float registers are compared as raw words, and this is the single-precision pattern of 1.0.
constexpr u32 kOne = 0x3F800000;
// Expected floats go through their bit patterns so that the comparison is exact, with no
// tolerance.
u32 bits(float f) { return std::bit_cast<u32>(f); }

// The dispatch ([10] [7]) and the epilogue ([1] [6]).
constexpr u64 kDispatch = 10 + 7, kEpilogue = 1 + 6;
// 0x3B94E8: [16], nine blocks of [6], [9].
constexpr u64 kOpenCharge = 16 + 9 * 6 + 9;

// The guest state a pass reads and leaves, carried from one frame to the next.
struct World {
  // The state is signed so that the tests can hand in negative values; it is written to the guest
  // as its 16-bit pattern.
  i16 state = 0;
  // 0x4321 is a mark: the tests expect it to survive every pass except the leave, which replaces
  // it with the requested byte.
  u16 mode = 0x4321;
  u16 counter = 0x2000;
  // Counter and start are equal by default, so a timed state sees 0 elapsed frames unless a test
  // moves one of them.
  u32 start = 0x2000;
  // 0x85 has its top bit set, so a sign-extended read would give a mode of 0xFF85 instead of 0x85.
  u8 requested = 0x85, previous = 9;
  u16 latch = 0x7777;
  std::array<u8, kBlockEnd - kRecord> block{};
};

// Reads the same fields back from guest memory that step_setup's init writes, so it describes the
// latest run and must be called before another run overwrites them.
World world_now() {
  World w;
  w.state = static_cast<i16>(rd16(kState));
  w.mode = rd16(kMode);
  w.counter = rd16(kCounter);
  w.start = rd32(kStart);
  w.requested = ram(kRequested)[0];
  w.previous = ram(kPrevious)[0];
  w.latch = rd16(kLatch);
  std::memcpy(w.block.data(), ram(kRecord), w.block.size());
  return w;
}

// A block whose every byte is distinct, so that a wrong offset shows.
World patterned(i16 state) {
  World w;
  w.state = state;
  // The step 3 is odd, so the bytes do not repeat within 256 positions, and the block has only
  // 144. The words this makes are not plausible counts or handles; a test that depends on those
  // must set them with put_word.
  for (u32 i = 0; i < w.block.size(); ++i) w.block[i] = static_cast<u8>(0x40 + 3 * i);
  return w;
}

// Changes only the host copy in w, which reaches the guest when init runs. The address is a guest
// address and must lie between kRecord and kBlockEnd - 4, because the offset is not checked.
void put_word(World& w, u32 addr, u32 v) { std::memcpy(w.block.data() + (addr - kRecord), &v, 4); }
struct Answers {
  u64 loading = 0;
  u64 base = 0x100000, limit = 0x1000, value = 0x5A5A0001, other = 0x77;
  // The answers are for numbers 3 to 9. The first does not enter the layout; the other six are
  // chosen around the alignment of 16: 1 rounds up, 0x10 and 0x20 are exact, 0x11 and 0x35 just
  // pass a multiple, and 0 adds no room.
  std::vector<Answer> sizes = {{0x80001234, 0}, {1, 0}, {0x10, 0}, {0x11, 0}, {0, 0}, {0x20, 0}, {0x35, 0}};
  // An empty list means the default from handle_answers, so it cannot be used to ask for no
  // answers.
  std::vector<Answer> handles = {};
};

// Call k gets 0x00C0FF00 + k, so the value found in a slot tells which call filled it. The opening
// uses ten, its last handle being 0x00C0FF0A, and one is left over.
std::vector<Answer> handle_answers() {
  std::vector<Answer> h;
  for (u32 k = 1; k <= 11; ++k) h.push_back({0x00C0FF00u + k, 0});
  return h;
}

// Builds the scripts at once but the guest memory only later, inside init. The lambda therefore
// holds its own copy of w, since it runs after this function has returned. Changing the caller's
// World after this call has no effect on the setup.
harness::Setup step_setup(const World& w, const Answers& a = {}) {
  harness::reset_run();
  harness::script(kLoading, {.v0 = a.loading});
  harness::script(kBase, {.v0 = a.base});
  harness::script(kLimit, {.v0 = a.limit});
  harness::script(kValue, {.v0 = a.value});
  // These stubs all return 0x77 by default, a value a test can recognise when it turns up in a
  // register or is passed on as an argument.
  for (u32 t : {kChain1, kChain2, kTooBig, kRestart, kNext, kClear, kArrays, kRegions, kAfter, kFade, kRelease,
                0x3637D0u, 0x366A20u, 0x3616F8u, 0x3BFF88u})
    harness::script(t, {.v0 = a.other});
  answers_in_turn::answers = {{kSize, a.sizes}, {kOpenHandle, a.handles.empty() ? handle_answers() : a.handles}};
  return {.init = from_marked(kSp, kGp,
                              [w](EeContext& c) {
                                // The lists are restarted within init and not beside the scripts
                                // above, so that a repeated run of one setup begins again with the
                                // first answer.
                                answers_in_turn::restart();
                                // This must come before the writes below: the state, mode,
                                // counter, start, latch and mode bytes all lie in the 0x8000 bytes
                                // under gp and would be wiped by it.
                                std::memset(guest_ram::ram(kGp - 0x8000), 0, 0x8000);
                                for (u32 i = 0; i < 7; ++i) wr32(kTable + 4 * i, kCases[i]);
                                wr16(kState, static_cast<u16>(w.state));
                                wr16(kMode, w.mode);
                                wr16(kCounter, w.counter);
                                // A mark in the halfword above the counter. If the routine read
                                // the counter as a word, a start of 0x3456 would come out as
                                // 0xEEEE3456.
                                wr16(kCounter + 2, 0xEEEE);
                                wr32(kStart, w.start);
                                // The eight bytes are filled with 0xA0 to 0xA7 first, and the two
                                // modes are then laid over bytes 1 and 2. The other six keep their
                                // marks and show a store that is too wide or misplaced.
                                for (u32 i = 0; i < 8; ++i) ram(gp_at(-0x6BE8))[i] = static_cast<u8>(0xA0 + i);
                                ram(kRequested)[0] = w.requested;
                                ram(kPrevious)[0] = w.previous;
                                wr16(kLatch, w.latch);
                                std::memcpy(ram(kRecord), w.block.data(), w.block.size());
                                // With junk in the float registers, an expected 0 or 1.0 in f12 or
                                // f13 has to come from the routine itself. The cleared fcr31 does
                                // the same for the condition bit that the fade test reads.
                                c.fpr[0] = c.fpr[1] = c.fpr[12] = c.fpr[13] = 0xDEADBEEF;
                                c.fcr31 = 0;
                              }),
          .memory = {{guest_ram::ram(kRecord), kBlockEnd - kRecord}, {guest_ram::ram(kGp - 0x8000), 0x8000}},
          .writes = {{kMode, 4}, {kStart, 4}, {gp_at(-0x6BE8), 8}, {kLatch, 2}, {kRecord, kBlockEnd - kRecord}}};
}

// The same set-up entered at 0x3B94E8 with a0 = the record.
harness::Setup open_setup(const World& w) {
  harness::Setup s = step_setup(w);
  // The old init is copied into the new lambda before s.init is replaced, so the wrapper calls
  // step_setup's init and not itself. Setting a0 after it keeps the argument from being
  // overwritten by that init.
  s.init = [init = s.init](EeContext& c) {
    init(c);
    c.gpr[a0].lo = kRecord;
  };
  return s;
}

// Only the routine's own frame below the starting sp, and nothing else.
bool only_the_frame_written(const harness::Outcome& o) {
  // The frame is the 0x50 bytes from 0x1EFFB0 up to, but not including, 0x1F0000. A run with no
  // stores also passes.
  for (const harness::Span& st : o.stores)
    if (st.addr < kSp - 0x50 || st.addr >= kSp) return false;
  return true;
}

// GoogleTest makes a new fixture object for each test and calls SetUp before the body, so the
// units are selected before any run starts.
class Loading : public testing::Test {
 protected:
  void SetUp() override { use_every_unit(); }
};

// ---- 0x3B94E8 --------------------------------------------------------------------------------------------------

TEST_F(Loading, TheOpeningStoresTenHandlesButTheCountNine) {
  World w = patterned(0);
  // These words run from 0x80000010 to 0x80007787, all with the sign bit set, so a zero-extended
  // load would differ from the expected 64-bit argument.
  for (u32 k = 0; k < 8; ++k) put_word(w, kRecord + 4 * k, 0x80000010u + 0x1111 * k);
  put_word(w, kExtra, 0x12345678);
  const harness::Outcome o = harness::checked_run(kOpen, open_setup(w));
  ASSERT_EQ(o.calls.size(), 10u);
  for (const harness::StubCall& k : o.calls) EXPECT_EQ(k.target, kOpenHandle);
  EXPECT_EQ(o.calls[0].a[0], 2u);
  EXPECT_EQ(o.calls[0].a[1], 0x128000u);
  EXPECT_EQ(o.calls[0].a[2], 0u);
  EXPECT_EQ(o.calls[0].a[3], 1u);
  EXPECT_EQ(o.calls[1].a[0], 1u);
  EXPECT_EQ(o.calls[1].a[1], 0x5010u);
  EXPECT_EQ(o.calls[1].a[2], 0u);
  EXPECT_EQ(o.calls[1].a[3], 1u);
  // The first two calls have fixed arguments; the remaining eight walk the record, so call 2 + k
  // opens number 3 + k with record word k.
  for (u32 k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(o.calls[2 + k].a[0], 3u + k);
    EXPECT_EQ(o.calls[2 + k].a[1], sx(0x80000010u + 0x1111 * k)) << "the record's word, sign-extended";
    EXPECT_EQ(o.calls[2 + k].a[2], 0u);
    EXPECT_EQ(o.calls[2 + k].a[3], 0u);
  }
  // The table: count 9, number 2's handle at +4, number 1's at +8, 3 to 10
  // at +0xC to +0x28, -1 at +0x34; every other byte of the block kept.
  World want = w;
  put_word(want, kCount, 9);
  put_word(want, kHandles, 0x00C0FF01);
  put_word(want, kHandles + 4, 0x00C0FF02);
  // The slot follows the order of the calls and not the number opened: the k-th handle goes to
  // slot k - 1, so the tenth lands at kHandles + 0x24.
  for (u32 k = 3; k <= 10; ++k) put_word(want, kHandles + 4 * (k - 1), 0x00C0FF00u + k);
  put_word(want, kExtra, 0xFFFFFFFF);
  // Comparing the whole block also proves that nothing else moved, including the two slots between
  // the tenth handle and kExtra, which keep their pattern.
  EXPECT_EQ(world_now().block, want.block);
  EXPECT_EQ(o.ctx.gpr[v1].lo, 9u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x00C0FF0Au);
  EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
  EXPECT_EQ(o.ctx.gpr[s1].lo, harness::register_mark(s1));
  EXPECT_EQ(o.ctx.gpr[s2].lo, harness::register_mark(s2));
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.cycles, kOpenCharge);
}

// What 0x397E78 finds at 0x1FAB144 on its first call.
u32 g_extra_at_first_open = 0;

TEST_F(Loading, TheOpeningLeavesMinusOneAtTheFurtherHandleBeforeItsFirstCall) {
  World w = patterned(0);
  put_word(w, kExtra, 0x00000005);
  // The observer captures nothing and so leaves its finding in a global. A count of 0 picks out
  // the first call, which means the observer runs before that call is counted. The fixture's 5 at
  // kExtra ensures that the -1 seen there was written by the routine.
  answers_in_turn::observe = [](EeContext&, u32 t) {
    if (t == kOpenHandle && answers_in_turn::calls_of(kOpenHandle) == 0) g_extra_at_first_open = rd32(kExtra);
  };
  const harness::Outcome o = harness::checked_run(kOpen, open_setup(w));
  // The observer is global and would otherwise stay installed for the tests that follow.
  answers_in_turn::observe = nullptr;
  EXPECT_EQ(g_extra_at_first_open, 0xFFFFFFFFu);
  EXPECT_EQ(o.calls.size(), 10u);
  EXPECT_EQ(rd32(kExtra), 0xFFFFFFFFu);
}

// ---- the state machine: the table of its cases ------------------------------------------------------------------

// The same set-up with the table's seven words replaced.
harness::Setup with_table(const World& w, const std::array<u32, 7>& table) {
  harness::Setup s = step_setup(w);
  s.init = [init = s.init, table](EeContext& c) {
    // The inner init writes kCases into the same seven words, so it has to run first; in the other
    // order the replacement table would be lost.
    init(c);
    for (u32 i = 0; i < 7; ++i) wr32(kTable + 4 * i, table[i]);
  };
  return s;
}

TEST_F(Loading, TheCaseIsTheOneTheTableInGuestMemoryNames) {
  // State s now leads to the case that normally belongs to 6 - s: state 0 to the leave and state 4
  // to the first fade.
  const std::array<u32, 7> reversed = {kCases[6], kCases[5], kCases[4], kCases[3], kCases[2], kCases[1], kCases[0]};
  {
    SCOPED_TRACE("state 0 reaching the leave");
    World w = patterned(0);
    // With -1 here the leave has no further handle to release, so kNext is its only call.
    put_word(w, kExtra, 0xFFFFFFFF);
    const harness::Outcome o = harness::checked_run(kStep, with_table(w, reversed));
    EXPECT_EQ(call_targets(o), std::vector<u32>{kNext});
    EXPECT_EQ(world_now().state, 0);
    EXPECT_EQ(world_now().mode, 0x85u);
    EXPECT_EQ(o.cycles, kDispatch + 5 + 2 + 4 + kEpilogue);
  }
  {
    SCOPED_TRACE("state 4 reaching the first fade, which writes 3");
    World w = patterned(4);
    // 45 elapsed frames are past the fade's 30, so the case ends. It then stores the fixed number
    // 3; adding one to the current state would have given 5.
    w.counter = 0x2000 + 45;
    const harness::Outcome o = harness::checked_run(kStep, with_table(w, reversed));
    ASSERT_EQ(call_targets(o), std::vector<u32>{kFade});
    EXPECT_EQ(o.calls[0].f12, kOne);
    EXPECT_EQ(o.calls[0].f13, 0u);
    EXPECT_EQ(world_now().state, 3);
    EXPECT_EQ(o.cycles, kDispatch + 12 + 5 + 8);
  }
  {
    SCOPED_TRACE("a word that names no entry leaves through the dispatcher");
    std::array<u32, 7> table = reversed;
    // 0x3BA480 lies beyond the end of the state machine. The run is expected to halt there with
    // the dispatch fully charged, no epilogue, and the address still in a0.
    table[2] = 0x3BA480;
    const harness::Outcome o =
        halting_run::run(kStep, with_table(patterned(2), table), halting_run::missing_code(0x3BA480, 0x1000));
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.cycles, kDispatch);
    EXPECT_EQ(o.ctx.gpr[a0].lo, 0x3BA480u);
  }
}

// ---- the state machine: its cases one by one ----------------------------------------------------------------------

TEST_F(Loading, AStateOfSevenOrMoreOrNegativeReturnsThroughTheEpilogueWithNoCall) {
  // The values cover both sides of the valid range 0 to 6 and both extremes of a signed halfword.
  // Negative and too-large states are expected to take the same path, at the same cost and with
  // the same 0 in v0.
  for (const i16 state : {i16{7}, i16{8}, i16{-1}, i16{0x7FFF}, i16{-32768}}) {
    SCOPED_TRACE(state);
    const World w = patterned(state);
    const harness::Outcome o = harness::checked_run(kStep, step_setup(w));
    EXPECT_TRUE(o.calls.empty());
    EXPECT_TRUE(only_the_frame_written(o));
    const World a = world_now();
    EXPECT_EQ(a.state, state);
    EXPECT_EQ(a.mode, 0x4321u);
    EXPECT_EQ(a.start, 0x2000u);
    EXPECT_EQ(a.block, w.block);
    // Only the first block of the dispatch is charged; the 7 cycles of the jump through the table
    // are not reached.
    EXPECT_EQ(o.cycles, 10u + kEpilogue);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u) << "the bound test's result";
    EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
    EXPECT_EQ(o.ctx.gpr[s1].lo, harness::register_mark(s1));
    EXPECT_EQ(o.ctx.gpr[s2].lo, harness::register_mark(s2));
    EXPECT_EQ(o.ctx.gpr[s3].lo, harness::register_mark(s3));
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(Loading, TheSetUpCaseRunsItsChainAndMovesToTheLoadingState) {
  const World w = patterned(0);
  harness::Setup s = step_setup(w);
  // The chain of this case stores outside the ranges that step_setup lists, so two are added: the
  // 0x8000 bytes below gp, and the 0x70 bytes that end exactly where the record begins.
  s.writes.push_back({kGp - 0x8000, 0x8000});
  s.writes.push_back({0x1FAB050, 0x70});
  // The chain also runs code of other routines, whose charges are in the total. own_cycles is
  // given this routine's address range so that only its own part is compared below.
  const harness::OwnCycles oc = harness::own_cycles(kStep, kStep, kStepEnd, s);
  const harness::Outcome o = harness::checked_run(kStep, s);
  // The calls this routine makes itself, in order, with 0x3B9078's own
  // calls in between.
  const std::vector<u32> mine = {kRestart /* 0x3B9078's tail, a0 = 0 */, 0x3BFF88, 0x3637D0, kValue, 0x366A20,
                                 0x3616F8};
  std::vector<u32> got;
  // Keeps the calls whose target is in the list, in the order they were made. A missing, repeated
  // or reordered one makes the sequences differ, while the chain's other calls are ignored.
  for (const harness::StubCall& k : o.calls)
    for (u32 t : mine)
      if (k.target == t) got.push_back(t);
  EXPECT_EQ(got, mine);
  for (const harness::StubCall& k : o.calls) {
    if (k.target == kRestart) {
      EXPECT_EQ(k.a[0], 0u);
    }
    if (k.target == 0x366A20) {
      EXPECT_EQ(k.a[0], 0x5A5A0001u) << "0x3639E0's result";
      EXPECT_EQ(k.a[1], 0x77u) << "0x3637D0's result, kept in s0";
    }
  }
  EXPECT_EQ(rd32(gp_at(-0x6BC8)), 0x80u) << "0x3BB8B0 with a0 = 0x80";
  const World a = world_now();
  EXPECT_EQ(a.state, 1);
  EXPECT_EQ(a.mode, 0x4321u);
  EXPECT_EQ(a.start, 0x2000u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(oc.own, kDispatch + 2 + 2 + 2 + 2 + 2 + 3 + 2 + 3 + kEpilogue);
}

TEST_F(Loading, WhileLoadingGoesOnThePassReturnsAtOnce) {
  // The answer is tested in all 64 bits: 0x0000000100000000 has a zero low word and still means
  // busy. A 32-bit test would take it for finished and go on to load.
  for (const u64 busy : {u64{1}, u64{0xFFFFFFFF80000000}, u64{0x0000000100000000}}) {
    SCOPED_TRACE(busy);
    const World w = patterned(1);
    const harness::Outcome o = harness::checked_run(kStep, step_setup(w, {.loading = busy}));
    const std::vector<u32> want = {kLoading};
    EXPECT_EQ(call_targets(o), want);
    EXPECT_TRUE(only_the_frame_written(o));
    const World a = world_now();
    EXPECT_EQ(a.state, 1);
    EXPECT_EQ(a.block, w.block);
    EXPECT_EQ(a.latch, 0x7777u);
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
    EXPECT_EQ(o.ctx.gpr[s1].lo, harness::register_mark(s1));
    EXPECT_EQ(o.cycles, kDispatch + 2 + 2 + 6);
  }
}

// The loading pass that goes on: [2] [2] [2] [3] [12] [4], five [3], [2],
// [4], [27], [7], [5], the call of 0x3B94E8 [2] with its own charges, and
// 0x3B8760 [3]; then the first fade's pass at elapsed 0: [12] [3] [8].
constexpr u64 kLoadPass = 2 + 2 + 2 + 3 + 12 + 4 + 5 * 3 + 2 + 4 + 27 + 7 + 5 + 2 + kOpenCharge + 3;
// Ending the fade costs two cycles more than staying in it.
constexpr u64 kFadeOn = 12 + 3 + 8, kFadeEnd = 12 + 5 + 8;

TEST_F(Loading, TheLoadingPassAsksForTheSizesAndLaysOutSixAlignedRegions) {
  World w = patterned(1);
  // The pass copies this into the start and then runs the first fade at once, so that fade sees 0
  // elapsed frames and hands over 0 in f12.
  w.counter = 0x3456;
  const harness::Outcome o = harness::checked_run(kStep, step_setup(w));
  const std::vector<u32> want = {kLoading, kChain1, kChain2, kSize, kSize, kSize, kSize, kSize, kSize,
                                 kSize, kValue, kBase, kLimit, kOpenHandle, kOpenHandle, kOpenHandle,
                                 kOpenHandle, kOpenHandle, kOpenHandle, kOpenHandle, kOpenHandle, kOpenHandle,
                                 kOpenHandle, kFade};
  ASSERT_EQ(call_targets(o), want);
  EXPECT_EQ(o.calls[3].a[0], 3u);
  EXPECT_EQ(o.calls[3].a[1], 2u);
  EXPECT_EQ(o.calls[3].a[2], 2u);
  EXPECT_EQ(o.calls[3].a[3], 0x3456u) << "the counter the timer starts from";
  // The seven size calls ask for numbers 3 to 9; the answers are stored in that order from kSizes.
  for (u32 k = 0; k < 7; ++k) EXPECT_EQ(o.calls[3 + k].a[0], 3u + k);
  // The record: 0x3639E0's result, the base, the five starts, 0x1859080;
  // the seven sizes; then the handle table of 0x3B94E8.
  World wantw = w;
  // Each start is the previous one plus its size, rounded up to 16. From 0x100000, size 1 gives
  // 0x100010, 0x10 gives 0x100020, 0x11 gives 0x100031 and so 0x100040, 0 repeats 0x100040, and
  // 0x20 gives 0x100060. The last size, 0x35, yields only the end, 0x1000A0, which is not stored.
  const u32 record[8] = {0x5A5A0001, 0x100000, 0x100010, 0x100020, 0x100040, 0x100040, 0x100060, 0x1859080};
  for (u32 k = 0; k < 8; ++k) put_word(wantw, kRecord + 4 * k, record[k]);
  const u32 sizes[7] = {0x80001234, 1, 0x10, 0x11, 0, 0x20, 0x35};
  for (u32 k = 0; k < 7; ++k) put_word(wantw, kSizes + 4 * k, sizes[k]);
  put_word(wantw, kCount, 9);
  put_word(wantw, kHandles, 0x00C0FF01);
  put_word(wantw, kHandles + 4, 0x00C0FF02);
  for (u32 k = 3; k <= 10; ++k) put_word(wantw, kHandles + 4 * (k - 1), 0x00C0FF00u + k);
  put_word(wantw, kExtra, 0xFFFFFFFF);
  const World a = world_now();
  EXPECT_EQ(a.block, wantw.block);
  // The handles 3 to 10 are opened with the record's words as 0x3B94E8 reads them.
  for (u32 k = 0; k < 8; ++k) EXPECT_EQ(o.calls[15 + k].a[1], sx(record[k])) << k;
  EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
  // The globals, and the first fade in the same pass at elapsed 0.
  EXPECT_EQ(a.state, 2);
  EXPECT_EQ(a.start, 0x3456u);
  EXPECT_EQ(a.requested, 2u);
  EXPECT_EQ(a.previous, 4u);
  EXPECT_EQ(a.latch, 1u);
  const u8 bytes[8] = {0xA0, 2, 4, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};  // only the requested and previous modes
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(ram(gp_at(-0x6BE8))[i], bytes[i]) << i;
  EXPECT_EQ(rd16(kCounter + 2), 0xEEEEu);
  EXPECT_EQ(a.mode, 0x4321u);
  EXPECT_EQ(o.calls.back().f12, 0u);
  EXPECT_EQ(o.calls.back().f13, 0u);
  EXPECT_EQ(o.cycles, kDispatch + kLoadPass + kFadeOn);
}

TEST_F(Loading, TheEndIsComparedUnsignedAndStrictlyAgainstBasePlusLimit) {
  // Each case picks a base and a limit around the fixed end at base + 0xA0. A signed comparison
  // would fail the fourth case: base + limit is 0x80000000, which would look negative beside the
  // end 0x7FFFFFA0. The last case, whose sum is 0x80100000, would fail in the same way.
  struct Case {
    const char* what;
    u64 base, limit;
    bool too_big;
  };
  // With the sizes of the fixture the end lies 0xA0 past the base.
  const Case cases[] = {
      {"end equal to base + limit", 0x100000, 0xA0, false},
      {"end one above base + limit", 0x100000, 0x9F, true},
      {"end far below", 0x100000, 0x7FFF0000, false},
      {"base + limit at the sign bit, end below it", 0x7FFFFF00, 0x100, false},
      {"end across the sign bit, one above", 0x7FFFFFF0, 0x9F, true},
      {"end across the sign bit, equal", 0x7FFFFFF0, 0xA0, false},
      {"a limit with the sign bit", 0x100000, 0x80000000, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kStep, step_setup(patterned(1), {.base = k.base, .limit = k.limit}));
    u32 calls = 0;
    for (const harness::StubCall& c : o.calls)
      if (c.target == kTooBig) {
        ++calls;
        EXPECT_EQ(c.a[0], 1u);
      }
    EXPECT_EQ(calls, k.too_big ? 1u : 0u);
    // The call comes right after 0x345400 and before the handles are opened.
    if (k.too_big) {
      // Thirteen calls come before it: the loading check, the two chain calls, seven sizes,
      // 0x3639E0, the base and the limit. Index 13 is therefore the very next call.
      EXPECT_EQ(o.calls[13].target, kTooBig);
    }
    // The pass goes on after the report: it still opens the handles and runs the first fade, so
    // only the 2 cycles of the extra call are added.
    EXPECT_EQ(o.cycles, kDispatch + kLoadPass + kFadeOn + (k.too_big ? 2 : 0));
    EXPECT_EQ(rd32(kRecord + 4), static_cast<u32>(k.base));
    EXPECT_EQ(rd32(kRecord + 0x18), static_cast<u32>(k.base) + 0x60);
  }
}

TEST_F(Loading, TheRegionsAreAlignedUpToSixteenFromAnyBase) {
  // A base that is not aligned itself stays as it is; each start after it is.
  const std::vector<Answer> sizes = {{7, 0}, {0xF, 0}, {0xFFFFFFF0, 0}, {0x1F, 0}, {0x10, 0}, {2, 0}, {0x11, 0}};
  const harness::Outcome o =
      harness::checked_run(kStep, step_setup(patterned(1), {.base = 0x200003, .limit = 0x1000, .sizes = sizes}));
  EXPECT_EQ(rd32(kRecord + 4), 0x200003u);
  EXPECT_EQ(rd32(kRecord + 8), 0x200020u);   // align(0x200003 + 0xF)
  // The size 0xFFFFFFF0 is added modulo 2^32, which moves the start back by 0x10, so this region
  // begins below the one before it.
  EXPECT_EQ(rd32(kRecord + 0xC), 0x200010u);  // align(0x200020 - 0x10)
  // 0x200010 + 0x1F = 0x20002F, which rounds up to 0x200030.
  EXPECT_EQ(rd32(kRecord + 0x10), 0x200030u);
  EXPECT_EQ(rd32(kRecord + 0x14), 0x200040u);
  EXPECT_EQ(rd32(kRecord + 0x18), 0x200050u);
  // The end align(0x200050 + 0x11) = 0x200070 is within 0x200003 + 0x1000.
  for (const harness::StubCall& c : o.calls) EXPECT_NE(c.target, kTooBig);
}

// ---- the fades and the wait ----------------------------------------------------------------------------------------

TEST_F(Loading, TheFadesAndTheWaitHandTheirValuesTo0x366AB8) {
  struct Case {
    i16 state;
    u32 elapsed;
    i16 next;
    u32 f12, f13;
    u64 cycles;
  };
  const float t30 = 30.0f, t90 = 90.0f;
  // Divides in single precision and compares the rounded result bit for bit, so a quotient such as
  // 10/30 has to match in its last bit too.
  auto q = [](u32 e, float d) { return bits(static_cast<float>(e) / d); };
  // State 2 raises f12 as elapsed/30, state 3 holds f12 at 1 and raises f13 as elapsed/90, and
  // state 5 lowers both as 1 - elapsed/30, so 15 gives 0.5. A state ends only past its limit, at
  // 31, 91 and 31, and the value handed over in that pass is held at its end value.
  const Case cases[] = {
      {2, 0, 2, 0, 0, kFadeOn},
      {2, 10, 2, q(10, t30), 0, kFadeOn},
      {2, 29, 2, q(29, t30), 0, kFadeOn},
      {2, 30, 2, kOne, 0, kFadeOn},  // strict: 30 is not past 30
      {2, 31, 3, kOne, 0, kFadeEnd},
      {2, 0xFFFF, 3, kOne, 0, kFadeEnd},
      {3, 0, 3, kOne, 0, 12 + 3 + 9},
      {3, 45, 3, kOne, bits(0.5f), 12 + 3 + 9},
      {3, 89, 3, kOne, q(89, t90), 12 + 3 + 9},
      {3, 90, 3, kOne, kOne, 12 + 3 + 9},
      {3, 91, 4, kOne, kOne, 12 + 4 + 4 + 9},
      {5, 0, 5, kOne, kOne, 12 + 6 + 8},
      {5, 15, 5, bits(0.5f), bits(0.5f), 12 + 6 + 8},
      {5, 30, 5, 0, 0, 12 + 6 + 8},
      {5, 31, 6, 0, 0, 12 + 4 + 8},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "state " << k.state << " elapsed " << k.elapsed);
    World w = patterned(k.state);
    w.start = 0xFFFF1000;  // only the low halfword counts
    // The cast wraps on purpose: for 0xFFFF elapsed the counter becomes 0x0FFF, and the pass must
    // get 0xFFFF back from a 16-bit difference.
    w.counter = static_cast<u16>(0x1000 + k.elapsed);
    const harness::Outcome o = harness::checked_run(kStep, step_setup(w));
    const bool ends = k.next != k.state;
    std::vector<u32> want = {kFade};
    // The end of the wait makes one more call than the other ends, to 0x3992C8 with a0 = 1, before
    // the fade call.
    if (k.state == 3 && ends) want = {kRestart, kFade};
    ASSERT_EQ(call_targets(o), want);
    if (want.size() == 2) {
      EXPECT_EQ(o.calls[0].a[0], 1u);
    }
    EXPECT_EQ(o.calls.back().f12, k.f12);
    EXPECT_EQ(o.calls.back().f13, k.f13);
    const World a = world_now();
    EXPECT_EQ(a.state, k.next);
    // While the state goes on, the start keeps its odd upper half, 0xFFFF. Once it ends, the whole
    // word is replaced by the zero-extended counter.
    EXPECT_EQ(a.start, ends ? w.counter : 0xFFFF1000u);
    EXPECT_EQ(a.block, w.block);
    EXPECT_EQ(a.mode, 0x4321u);
    EXPECT_EQ(o.cycles, kDispatch + k.cycles);
    // Bit 23 of fcr31 is the FPU condition flag; it is expected to be set exactly in the passes
    // that end their state.
    EXPECT_EQ((o.ctx.fcr31 >> 23) & 1, ends ? 1u : 0u) << "the comparison's condition bit";
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u) << "the jump leaves with the caller's return";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[s3].lo, harness::register_mark(s3));
  }
}

// ---- closing and reopening ----------------------------------------------------------------------------------------

constexpr u64 k3B8778 = 3;  // LUI, JR ra and its slot

// A block as state 4 expects it, with a count chosen by the caller. Record words 0 and 4, the
// first size and the ten handles have the sign bit set, so sign extension shows in the arguments.
// With a count of 9, slot 9 is the one the loop does not close.
World with_handles(u32 count) {
  World w = patterned(4);
  const u32 record[8] = {0xA0000001, 0x00300000, 0x00300100, 0x00300200, 0x80300300, 0x00300400, 0x00300500,
                         0x01859080};
  for (u32 k = 0; k < 8; ++k) put_word(w, kRecord + 4 * k, record[k]);
  put_word(w, kSizes, 0x8000ABCD);
  put_word(w, kCount, count);
  for (u32 k = 0; k < 10; ++k) put_word(w, kHandles + 4 * k, 0x90000000u + 0x10 * k);
  put_word(w, kExtra, 0xFFFFFFFF);
  w.counter = 0x4242;
  return w;
}

TEST_F(Loading, TheCloseCaseReleasesTheTenthSlotAndClosesSlotsEightDownToZero) {
  const World w = with_handles(9);
  const harness::Outcome o =
      harness::checked_run(kStep, step_setup(w, {.handles = {{0x00C0FFEE, 0}}}));
  std::vector<u32> want = {kRelease};
  for (u32 k = 0; k < 9; ++k) want.push_back(kCloseHandle);
  for (u32 t : {kRestart, kOpenHandle, kClear, kArrays, kRegions, kAfter, kFade}) want.push_back(t);
  ASSERT_EQ(call_targets(o), want);
  // The release gets the address of the slot whose index is the count, while the closes below get
  // the handle values themselves.
  EXPECT_EQ(o.calls[0].a[0], 0x1FAB138u) << "0x1FAB114 + 4 * 9";
  for (u32 k = 0; k < 9; ++k) EXPECT_EQ(o.calls[1 + k].a[0], sx(0x90000000u + 0x10 * (8 - k))) << k;
  const harness::StubCall& restart = o.calls[10];
  EXPECT_EQ(restart.a[0], 0u);
  const harness::StubCall& open = o.calls[11];
  EXPECT_EQ(open.a[0], 0xCu);
  EXPECT_EQ(open.a[1], 0x176A80u) << "0x3B8778's value";
  EXPECT_EQ(open.a[2], 0u);
  EXPECT_EQ(open.a[3], 0u);
  const harness::StubCall& clear = o.calls[12];
  EXPECT_EQ(clear.a[0], 0u);
  EXPECT_EQ(clear.a[1], sx(0xA0000001));
  EXPECT_EQ(clear.a[2], 0x48481u);
  EXPECT_EQ(clear.a[3], sx(0x8000ABCD));
  const harness::StubCall& regions = o.calls[14];
  // The six region starts are record words 1 to 6: four travel in a0 to a3 and the last two in t0
  // and t1. Record word 0 goes to 0x3CF0E0 instead.
  EXPECT_EQ(regions.a[0], 0x00300000u);
  EXPECT_EQ(regions.a[1], 0x00300100u);
  EXPECT_EQ(regions.a[2], 0x00300200u);
  EXPECT_EQ(regions.a[3], sx(0x80300300));
  EXPECT_EQ(regions.t[0], 0x00300400u);
  EXPECT_EQ(regions.t[1], 0x00300500u);
  EXPECT_EQ(o.calls.back().f12, kOne);
  EXPECT_EQ(o.calls.back().f13, kOne);
  // Only the further handle changes in the block; the closed slots keep
  // their words (0x3984A8 and 0x397FB0 are the ones that would clear them).
  World wantw = w;
  put_word(wantw, kExtra, 0x00C0FFEE);
  const World a = world_now();
  EXPECT_EQ(a.block, wantw.block);
  EXPECT_EQ(a.state, 5);
  EXPECT_EQ(a.start, 0x4242u);
  EXPECT_EQ(a.mode, 0x4321u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x77u) << "0x366AB8's result";
  EXPECT_EQ(o.ctx.gpr[v1].lo, 0x4242u);
  EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
  EXPECT_EQ(o.ctx.gpr[s1].lo, harness::register_mark(s1));
  EXPECT_EQ(o.ctx.gpr[s2].lo, harness::register_mark(s2));
  EXPECT_EQ(o.ctx.gpr[s3].lo, harness::register_mark(s3));
  // [7] [4] [3], nine loops of [5] [2], [2] [2], [2] with 0x3B8778's [3], [5] [8] [2] [7] [2] [14]
  EXPECT_EQ(o.cycles, kDispatch + 7 + 4 + 3 + 9 * 7 + 2 + 2 + 2 + k3B8778 + 5 + 8 + 2 + 7 + 2 + 14);
}

// What each call of 0x397FB0 saw: v0, v1, a0, s0, s2, s3.
std::vector<std::array<u64, 6>> g_closes;

TEST_F(Loading, EachCloseOfTheLoopSeesItsSlotOfTheTable) {
  // Emptied first because the vector is global and keeps growing across runs.
  g_closes.clear();
  answers_in_turn::observe = [](EeContext& c, u32 t) {
    if (t == kCloseHandle)
      g_closes.push_back({c.gpr[v0].lo, c.gpr[v1].lo, c.gpr[a0].lo, c.gpr[s0].lo, c.gpr[s2].lo, c.gpr[s3].lo});
  };
  harness::checked_run(kStep, step_setup(with_handles(9)));
  answers_in_turn::observe = nullptr;
  // Three modes of nine calls each; the last run's nine are compared.
  ASSERT_GE(g_closes.size(), 9u);
  const std::vector<std::array<u64, 6>> last(g_closes.end() - 9, g_closes.end());
  for (u32 i = 0; i < 9; ++i) {
    const u32 k = 8 - i;
    SCOPED_TRACE(k);
    // This address is 4 below the slot being closed, because the slots begin one word after the
    // count at 0x1FAB110.
    EXPECT_EQ(last[i][0], 0x1FAB110u + 4 * k) << "v0 = 0x1FAB110 + 4k";
    EXPECT_EQ(last[i][1], 4u * k);
    EXPECT_EQ(last[i][2], sx(0x90000000u + 0x10 * k));
    // For slot 0 the counter is already -1, which is all ones in 64 bits.
    EXPECT_EQ(last[i][3], static_cast<u64>(static_cast<i64>(k) - 1)) << "s0 counted down before the call";
    EXPECT_EQ(last[i][4], 0x1FB0000u);
    EXPECT_EQ(last[i][5], 0x1FB0000u);
  }
}

TEST_F(Loading, EachPassStoresInItsOwnOrder) {
  // Short names for the globals, so that the expected store lists below read as sequences.
  const u32 state = kState, mode = kMode, start = kStart, requested = kRequested, previous = kPrevious,
            latch = kLatch;
  struct Case {
    const char* what;
    World w;
    std::vector<u32> stores;  // outside the stack
  };
  World fade_end = patterned(2), wait_end = patterned(3), fade2_end = patterned(5), leave = with_handles(9);
  // 91 elapsed frames are past both the 30 of the fades and the 90 of the wait, so one counter
  // ends all three.
  fade_end.counter = wait_end.counter = fade2_end.counter = static_cast<u16>(0x2000 + 91);
  leave.state = 6;
  put_word(leave, kExtra, 3);
  // The new state and start are stored before any size is requested. The sizes, the record and the
  // opening's table follow, with the -1 at kExtra ahead of the ten handles and the count last.
  std::vector<u32> load = {previous, latch, requested, start, state};
  for (u32 k = 0; k < 7; ++k) load.push_back(kSizes + 4 * k);
  for (u32 k = 0; k < 8; ++k) load.push_back(kRecord + 4 * k);
  load.push_back(kExtra);
  for (u32 k = 0; k < 10; ++k) load.push_back(kHandles + 4 * k);
  load.push_back(kCount);
  // The order differs between cases: the fades and the wait store the start before the state,
  // whereas the close and the leave store the state first. The leave makes no store to kExtra
  // itself, even though it calls the release for it.
  const Case cases[] = {
      {"the loading pass with the opening and the first fade", patterned(1), load},
      {"the end of the first fade", fade_end, {start, state}},
      {"the end of the wait", wait_end, {start, state}},
      {"the close and reopen", with_handles(9), {kExtra, state, start}},
      {"the end of the second fade", fade2_end, {start, state}},
      {"the leave", leave, {state, mode, start}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(kStep, step_setup(k.w));
    std::vector<u32> got;
    for (const harness::Span& st : o.stores) {
      if (st.addr >= kSp - 0x100 && st.addr < kSp) continue;  // the frames
      got.push_back(st.addr);
    }
    EXPECT_EQ(got, k.stores);
  }
}

TEST_F(Loading, TheCloseCaseWithCountsZeroAndOne) {
  {
    // The release is made even with nothing to close; the slot with index 0 is then the first one,
    // at kHandles. Against the count of 9 this path saves 3 + 9 * 7 = 66 cycles.
    SCOPED_TRACE("count 0: no slot is closed");
    const harness::Outcome o = harness::checked_run(kStep, step_setup(with_handles(0)));
    const std::vector<u32> want = {kRelease, kRestart, kOpenHandle, kClear, kArrays, kRegions, kAfter, kFade};
    ASSERT_EQ(call_targets(o), want);
    EXPECT_EQ(o.calls[0].a[0], 0x1FAB114u);
    EXPECT_EQ(o.calls[1].a[0], 0u);
    EXPECT_EQ(o.calls[5].a[0], 0x00300000u) << "s0 is the record on this path too";
    EXPECT_EQ(o.cycles, kDispatch + 7 + 4 + 2 + 2 + 2 + k3B8778 + 5 + 8 + 2 + 7 + 2 + 14);
  }
  {
    SCOPED_TRACE("count 1: slot 0 alone");
    // One turn of the loop: slot 1 is released and slot 0 closed, which costs 3 + 7 cycles more
    // than a count of 0.
    const harness::Outcome o = harness::checked_run(kStep, step_setup(with_handles(1)));
    const std::vector<u32> want = {kRelease, kCloseHandle, kRestart, kOpenHandle, kClear,
                                   kArrays, kRegions, kAfter, kFade};
    ASSERT_EQ(call_targets(o), want);
    EXPECT_EQ(o.calls[0].a[0], 0x1FAB118u);
    EXPECT_EQ(o.calls[1].a[0], sx(0x90000000));
    EXPECT_EQ(o.calls[6].a[0], 0x00300000u);
    EXPECT_EQ(o.cycles, kDispatch + 7 + 4 + 3 + 7 + 2 + 2 + 2 + k3B8778 + 5 + 8 + 2 + 7 + 2 + 14);
  }
}

TEST_F(Loading, TheTimerRestartsFromTheCounterReadUnsigned) {
  for (const i16 state : {i16{1}, i16{2}, i16{3}, i16{4}, i16{5}}) {
    SCOPED_TRACE(state);
    // State 4 needs a real count. The pattern would put 0x39363330 there, and the case uses the
    // count both to address a slot and as its number of closes.
    World w = state == 4 ? with_handles(9) : patterned(state);
    // The top bit is set, so a sign-extended read would store 0xFFFF8123 as the new start.
    w.counter = 0x8123;
    w.start = 0x8000;  // 0x123 frames: past every limit
    const harness::Outcome o = harness::checked_run(kStep, step_setup(w));
    EXPECT_EQ(world_now().state, state + 1);
    EXPECT_EQ(world_now().start, 0x8123u);
    if (state == 1) {
      EXPECT_EQ(o.calls[3].a[3], 0x8123u);
    }
  }
}

// ---- leaving -------------------------------------------------------------------------------------------------------

TEST_F(Loading, TheLeaveCaseReleasesTheFurtherHandleOnlyWhenItIsNotNegative) {
  // The four values surround the sign test: 0 and 0x7FFFFFFF count as handles and are released, -1
  // and 0x80000000 are not.
  for (const u32 extra : {0x7FFFFFFFu, 0u, 0xFFFFFFFFu, 0x80000000u}) {
    SCOPED_TRACE(extra);
    World w = with_handles(9);
    w.state = 6;
    put_word(w, kExtra, extra);
    w.requested = 0x85;
    const harness::Outcome o = harness::checked_run(kStep, step_setup(w));
    const bool release = static_cast<i32>(extra) >= 0;
    const std::vector<u32> want = release ? std::vector<u32>{kRelease, kNext} : std::vector<u32>{kNext};
    ASSERT_EQ(call_targets(o), want);
    if (release) {
      EXPECT_EQ(o.calls[0].a[0], 0x1FAB144u);
    }
    const World a = world_now();
    EXPECT_EQ(a.state, 0);
    EXPECT_EQ(a.mode, 0x85u) << "the requested byte, unsigned";
    EXPECT_EQ(a.start, 0u);
    // The block is unchanged even after a release, because the stub does not clear the slot and
    // the case itself does not either.
    EXPECT_EQ(a.block, w.block);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x85u);
    EXPECT_EQ(o.cycles, kDispatch + 5 + (release ? 2 : 0) + 2 + 4 + kEpilogue);
  }
}

// ---- the whole walk ------------------------------------------------------------------------------------------------

TEST_F(Loading, TheWholeWalkRunsFromZeroThroughSixBackToZeroWithTheRequestedMode) {
  World w = patterned(0);
  w.requested = 0x33;
  w.counter = 0x0100;
  w.start = 0;
  // One pass of the walk: the input that changes before it and what is expected after it.
  struct Frame {
    u16 advance;    // frames since the previous pass
    u64 loading;    // 0x361710's answer
    i16 state;      // after the pass
    std::vector<u32> calls;
  };
  const std::vector<u32> loading_calls = [] {
    std::vector<u32> t = {kLoading, kChain1, kChain2};
    for (u32 k = 0; k < 7; ++k) t.push_back(kSize);
    t.push_back(kValue);
    t.push_back(kBase);
    t.push_back(kLimit);
    for (u32 k = 0; k < 10; ++k) t.push_back(kOpenHandle);
    t.push_back(kFade);
    return t;
  }();
  std::vector<u32> close_calls = {kRelease};
  for (u32 k = 0; k < 9; ++k) close_calls.push_back(kCloseHandle);
  for (u32 t : {kRestart, kOpenHandle, kClear, kArrays, kRegions, kAfter, kFade}) close_calls.push_back(t);
  // The counter starts at 0x100 and the loading pass restarts the timer at 0x104. The fade then
  // sees 20 and 31 frames and ends past 30, the wait sees 60 and 91 and ends past 90, and the
  // close restarts the timer so that the second fade ends after 31. Changing one advance shifts
  // the elapsed frames of the passes after it until the next restart.
  const Frame frames[] = {
      {1, 0, 1, {}},  // the set-up's calls are checked on their own
      {1, 1, 1, {kLoading}},
      {1, 1, 1, {kLoading}},
      {1, 0, 2, loading_calls},
      {20, 0, 2, {kFade}},
      {11, 0, 3, {kFade}},
      {60, 0, 3, {kFade}},
      {31, 0, 4, {kRestart, kFade}},
      {1, 0, 5, close_calls},
      {31, 0, 6, {kFade}},
      {1, 0, 0, {kRelease, kNext}},
  };
  for (size_t i = 0; i < std::size(frames); ++i) {
    const Frame& f = frames[i];
    SCOPED_TRACE(i);
    w.counter = static_cast<u16>(w.counter + f.advance);
    // The handle answers begin anew in every frame. The loading pass uses the first ten, and the
    // close pass, which opens one handle, gets the first answer again.
    harness::Setup s = step_setup(w, {.loading = f.loading, .handles = handle_answers()});
    // The same two extra ranges as in the set-up test, needed here because the first frame runs
    // that chain.
    s.writes.push_back({kGp - 0x8000, 0x8000});
    s.writes.push_back({0x1FAB050, 0x70});
    const harness::Outcome o = harness::checked_run(kStep, s);
    // An empty list means that the calls are not compared, not that none are expected.
    if (!f.calls.empty()) {
      EXPECT_EQ(call_targets(o), f.calls);
    }
    const i16 before = w.state;
    // Everything the pass left behind becomes the input of the next frame, so the count, the
    // handles and the timer used later are those the routine itself produced.
    w = world_now();
    EXPECT_EQ(w.state, f.state) << "from " << before;
    if (f.state != 0) {
      EXPECT_EQ(w.mode, 0x4321u);
    }
  }
  // The walk began with 0x33 as the requested mode, but the loading pass stored 2 over it, and the
  // leave copies whatever is there at the end.
  EXPECT_EQ(w.mode, 2u) << "the loading pass asked for mode 2";
  EXPECT_EQ(w.start, 0u);
  EXPECT_EQ(w.previous, 4u);
  EXPECT_EQ(rd32(kExtra), 0x00C0FF01u) << "the reopened further handle";
}

}  // namespace
