// The per-frame drawing passes of unit 0x354000 and their packet senders
// (with the harness probes); units 0x35C000, 0x3D0000 and 0x404000 are
// scripted stand-ins that answer in turn, every other unit a recording stub.
// The figure records' active bytes and model numbers are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/rpc_stub.h"
#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"

// Runs the drawing routines at their entry addresses on a prepared state and checks the calls they
// make, the arguments, the cycle counts and the registers left behind. Each test places its
// counts, flags and figure records through setup, and checked_run returns the outcome. A scripted
// answer may also change N or flag C in mid-run, which shows where a routine reads the word again
// instead of keeping its first value. Scripts stay in force from one test to the next, so a test
// that installs a side effect must also replace it. The closing sweep starts the same routines
// from their inner entries.
RPC_STUB_SCRIPTED_UNIT(0035c000)
RPC_STUB_SCRIPTED_UNIT(003d0000)
RPC_STUB_SCRIPTED_UNIT(00404000)

namespace {

using namespace unit_test;
using u12_unit::targets;
namespace rs = rpc_stub;
using Passes = u12_unit::StandIns;
using L = kit::UnitInfo<0x354000>;

// These are addresses of routines, given to checked_run as the place to start. The address of
// kPassB also serves as the end of kFirst when the first pass's own cycles are counted.
constexpr u32 kPair = 0x3567A8, kPairDirect = 0x356840, kFigurePacket = 0x357640;
constexpr u32 kPassA = 0x357A50, kFirst = 0x357A78, kPassB = 0x357B28, kFlagASteps = 0x357C88;
constexpr u32 kFlagABSteps = 0x357D38, kDrawHelper = 0x357DB8;
// N is tested as a signed word. Zero skips the packet pair and the figures, while a negative value
// still sends the pair but walks no figure. The index is a halfword and is placed with wr16.
constexpr u32 kN = 0x5F6B00, kFlagA = 0x5F6B04, kFlagB = 0x5F6B08, kByteB = 0x5F5C04, kIndexWord = 0x5F5CB6;
// Runs start with this stack pointer, and the tests expect to find it again at the end. Frame
// addresses are worked out downwards from it.
constexpr u32 kSp = 0x1F0000, kBuffer = 0x1C0000;
constexpr u32 kRecords = 0x879640, kRecordBytes = 0xB8A0;
constexpr u32 kAskFigure = 0x3D3228;

// The arithmetic wraps at 32 bits, so index 0xFFFFFFFF gives 0x879640 - 0xB8A0 = 0x86DDA0, the
// record below the first. The packet test relies on this for its figure -1.
u32 record(u32 i) { return kRecords + kRecordBytes * i; }

// The spans in writes are address and length pairs. Tests whose scripted calls may store to N or
// flag C name those words here, as {kN, 4}.
harness::Setup setup(std::function<void(EeContext&)> more, Spans writes = {}) {
  return u12_unit::logged_run(kSp, std::move(more), std::move(writes));
}

// The stand-ins' log as (target, a0-a3, t0, t1).
struct Call {
  u32 target;
  // May be shorter than what was logged: log_is compares just the arguments given, from a0
  // upwards. A caller can therefore leave out registers that the call does not define.
  std::vector<u64> args;
};

testing::AssertionResult log_is(const std::vector<Call>& want) {
  const auto& got = rs::log();
  // The common part of both lists is compared before their lengths, so a missing call in the
  // middle is reported at the place where the order first differs and not merely as a wrong total.
  for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
    if (got[i].target != want[i].target)
      return testing::AssertionFailure() << "call " << i << ": " << got[i] << ", not 0x" << std::hex
                                         << want[i].target;
    // Indexes the logged arguments by the wanted list, which must not be longer than the six that
    // are recorded.
    for (std::size_t j = 0; j < want[i].args.size(); ++j)
      if (got[i].arg[j] != want[i].args[j])
        return testing::AssertionFailure() << "call " << i << ": " << got[i] << ", argument " << j << " not 0x"
                                           << std::hex << want[i].args[j];
  }
  if (got.size() != want.size()) return testing::AssertionFailure() << got.size() << " calls, not " << want.size();
  return testing::AssertionSuccess();
}

// ---- the fixed packet pairs -----------------------------------------------------------------

TEST_F(Passes, FixedPacketPairsBuildTwoReferencesAndSendThem) {
  // Both routines follow one sequence with different callees, so one table covers them. The direct
  // form differs by its code words, its flush word, its blocks and two more cycles.
  const struct {
    const char* what;
    u32 routine, begin, add, close, finish;
    u64 code8, code2, flush;
    u32 blocks[2];
    u64 cycles;
  } cases[] = {
      {"plain", kPair, 0x404508, 0x404598, 0x404518, 0x404580, 0, 0, 0, {0x521CE0, 0x521D60}, 37},
      {"direct", kPairDirect, 0x4046C0, 0x4047B8, 0x4046E0, 0x404748, 0x50000008, 0x50000002, 0x11000000,
       {0x521D80, 0x521E00}, 39},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const u32 finish = k.finish;
    // The two scripted answers are distinct so that each can be followed: 0x70000040 has to come
    // back as the second argument of begin and the first of the final send, and 5 as that send's
    // count.
    const harness::Outcome o = harness::checked_run(k.routine, setup([finish](EeContext&) {
                                                      rs::script(0x35D480, rs::returns(0x70000040));
                                                      rs::script(finish, rs::returns(5));
                                                    }));
    // The packet state lives in the routine's own frame, so its address depends on the frame size:
    // 0x1F0000 - 48 = 0x1EFFD0 for the plain pair and 0x1F0000 - 64 = 0x1EFFC0 for the direct one.
    const u32 frame = kSp - (k.routine == kPair ? 48 : 64);
    EXPECT_TRUE(log_is({{0x35D480, {1, 0}},
                        {k.begin, {frame, 0x70000040}},
                        {k.add, {frame, k.blocks[0], 8, k.flush, k.code8, 0}},
                        {k.add, {frame, k.blocks[1], 2, 0, k.code2, 0}},
                        {k.close, {frame}},
                        {finish, {frame}}}));
    // One more than the log above, because 0x343178 belongs to a unit with recording stubs: it
    // shows up in the outcome's calls but not in the scripted units' log.
    ASSERT_EQ(o.calls.size(), 7u);
    EXPECT_EQ(o.calls[6].target, 0x343178u);
    EXPECT_EQ(o.calls[6].a[0], 0x70000040u);
    EXPECT_EQ(o.calls[6].a[1], 5u);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // The list names the registers that are allowed to differ, which is why sp, being on it, is
    // compared by itself just before.
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, a1, a2, a3, t0, t1, sp, gp, ra}));
  }
}

// ---- send_figure_packet --------------------------------------------------------------------

TEST_F(Passes, FigurePacketGoesThroughTheScratchpadChannel) {
  // The figure index (-1: the record below the first, the product signed)
  // and the packet's quadword count, a halfword read zero-extended.
  const struct {
    u32 i, quadwords;
  } kCases[] = {{0, 7}, {1, 8}, {2, 9}, {3, 10}, {4, 0x8000}, {5, 0xFFFF}, {0xFFFFFFFFu, 11}};
  // The counts 0x8000 and 0xFFFF would turn negative if the halfword were sign-extended, so they
  // are the rows that tell the two kinds of load apart.
  for (const auto& k : kCases) {
    const u32 i = k.i;
    SCOPED_TRACE(static_cast<i32>(i));
    harness::Setup s = setup([i, k](EeContext& c) {
      c.gpr[a0].lo = sx(i);
      // Each figure gets its own negative model number: figure 5 stores -10 (0xFFF6) and figure -1
      // stores -4 (0xFFFC). A wrong record or an unsigned load then shows in the argument of
      // 0x3B8798.
      wr16(record(i) + 0x22, static_cast<u16>(-5 - static_cast<i32>(i)));
      // The stub for 0x3430D8 builds no packet, so the count the routine reads back from the
      // buffer's first halfword has to be in place before the run.
      wr16(kBuffer, static_cast<u16>(k.quadwords));
      harness::Script buffer, size;
      buffer.v0 = kBuffer;
      size.v0 = 0x1234;
      harness::script(0x342FB0, buffer);
      harness::script(0x3B8798, size);
    });
    const harness::Outcome o = harness::checked_run(kFigurePacket, s);
    const std::vector<u32> want = {0x35D480, 0x342FB0, 0x3B8798, 0x3430D8, 0x343278, 0x343178};
    EXPECT_EQ(targets(o.calls), want);
    ASSERT_EQ(o.calls.size(), want.size());
    EXPECT_EQ(o.calls[0].a[0], 2u);
    EXPECT_EQ(o.calls[0].a[1], 0u);
    EXPECT_EQ(o.calls[2].a[0], sx(static_cast<u32>(-5 - static_cast<i32>(i)))) << "the model number, signed";
    EXPECT_EQ(o.calls[3].a[0], kBuffer);
    EXPECT_EQ(o.calls[3].a[1], 0x1234u);
    EXPECT_EQ(o.calls[4].a[0], 0x1000D400u);
    // The send starts one quadword, 16 bytes, into the buffer, behind the one that holds the
    // count.
    EXPECT_EQ(o.calls[5].a[0], kBuffer + 16);
    EXPECT_EQ(o.calls[5].a[1], k.quadwords);
    // Depth 0 means that no call of the routine is still open: the last send is reached by a jump
    // after the frame is released, and returns straight to the caller.
    EXPECT_EQ(o.calls[5].depth, 0u);
    EXPECT_EQ(o.cycles, 32u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// ---- the figure pass -----------------------------------------------------------------------

// Four figures: active bytes, what 0x3D3228 answers for each (in call order)
// and a figure count it may set on its first call.
struct FigureCase {
  const char* what;
  u32 n;
  u8 active[4];
  // Zero lets the figure through and a nonzero value refuses it. When the list runs out its last
  // entry repeats, so {0} accepts every figure and {1, 0} refuses just the first one asked about.
  std::vector<u64> answers;
  // A 64-bit type keeps the marker -1 apart from the count 0x80000000, which stays positive here
  // and becomes negative only when it is stored as a 32-bit word.
  i64 n_after_first;  // -1: N unchanged
  // The asked figures that were answered with zero. An inactive figure is in neither list, since
  // its active byte is tested before the question is put.
  std::vector<u32> handled;
  std::vector<u32> asked;
};

void place_figures(const FigureCase& k) {
  wr32(kN, k.n);
  for (u32 i = 0; i < 4; ++i) ram(record(i) + 0x127)[0] = k.active[i];
  // The case is captured by value because the script outlives this function. N changes during the
  // first question, so the figure being asked about is still finished and the new count takes
  // effect at the loop's next test.
  rs::script(kAskFigure, [k](EeContext& c, const rs::Call&, unsigned n) {
    c.gpr[v0].lo = k.answers[n < k.answers.size() ? n : k.answers.size() - 1];
    if (n == 0 && k.n_after_first >= 0) wr32(kN, static_cast<u32>(k.n_after_first));
  });
}

// The changing counts pin down the re-reading of N. With 4 dropping to 1, only figure 0 is
// handled; with 1 growing to 3, figures 0, 1 and 2 are. Other tests pick rows by position (0, 2
// and 4), so new rows belong at the end.
const FigureCase kFigureCases[] = {
    {"none", 0, {1, 1, 1, 1}, {0}, -1, {}, {}},
    {"negative count", 0x80000000u, {1, 1, 1, 1}, {0}, -1, {}, {}},
    {"all four", 4, {1, 1, 1, 1}, {0}, -1, {0, 1, 2, 3}, {0, 1, 2, 3}},
    {"inactive skipped unasked", 3, {1, 0, 1, 1}, {0}, -1, {0, 2}, {0, 2}},
    {"refused", 2, {1, 1, 1, 1}, {1, 0}, -1, {1}, {0, 1}},
    {"count drops", 4, {1, 1, 1, 1}, {0}, 1, {0}, {0}},
    {"count grows", 1, {1, 1, 1, 1}, {0}, 3, {0, 1, 2}, {0, 1, 2}},
    {"count turns negative", 4, {1, 1, 1, 1}, {0}, 0x80000000, {0}, {0}},
};

TEST_F(Passes, FirstPassHandsEachActiveFigureOn) {
  for (const FigureCase& k : kFigureCases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o =
        harness::checked_run(kFirst, setup([&k](EeContext&) { place_figures(k); }, {{kN, 4}}));
    std::vector<u32> want = {0x35DC58};
    // The test is for nonzero and not for positive, because a negative N still gets the packet
    // pair.
    if (k.n != 0) want.insert(want.end(), {0x35D480, 0x404508, 0x404598, 0x404598, 0x404518, 0x404580, 0x343178});
    // Rebuilds the order of a single walk: a figure's question comes directly before its own
    // packet and drawing calls, and the next figure follows only after them.
    for (u32 i = 0; i < 4; ++i) {
      if (std::find(k.asked.begin(), k.asked.end(), i) != k.asked.end()) want.push_back(kAskFigure);
      if (std::find(k.handled.begin(), k.handled.end(), i) != k.handled.end())
        want.insert(want.end(), {0x35D480, 0x342FB0, 0x3B8798, 0x3430D8, 0x343278, 0x343178, 0x3A8090, 0x343340});
    }
    want.push_back(0x35DA70);
    EXPECT_EQ(targets(o.calls), want);
    // The figure numbers and records handed on.
    std::vector<u64> asked, drawn, records;
    // The target list alone cannot tell one figure from another, so the arguments are gathered per
    // callee: 0x3A8090 takes the figure's number, 0x343340 the address of its record.
    for (const harness::StubCall& c : o.calls) {
      if (c.target == kAskFigure) {
        asked.push_back(c.a[0]);
        EXPECT_EQ(c.a[1], 0u);
      }
      if (c.target == 0x3A8090) drawn.push_back(c.a[0]);
      if (c.target == 0x343340) {
        records.push_back(c.a[0]);
        EXPECT_EQ(c.a[1], 0u) << "the first pass";
      }
    }
    std::vector<u64> want_asked(k.asked.begin(), k.asked.end()), want_drawn(k.handled.begin(), k.handled.end());
    std::vector<u64> want_records;
    for (u32 i : k.handled) want_records.push_back(record(i));
    EXPECT_EQ(asked, want_asked);
    EXPECT_EQ(drawn, want_drawn);
    EXPECT_EQ(records, want_records);
    EXPECT_EQ(o.calls.back().depth, 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, sp, gp, ra}));
  }
}

TEST_F(Passes, FirstPassCharges) {
  // N = 0: the frame, the helper's jump and N's test, the restores.
  const harness::Outcome none =
      harness::checked_run(kFirst, setup([](EeContext&) { place_figures(kFigureCases[0]); }, {{kN, 4}}));
  // This is the whole run, 17 cycles, and so includes the helper's 2. The count taken with
  // own_cycles further down covers kFirst's address range alone and has no such term.
  EXPECT_EQ(none.cycles, 6u + 2u + 3u + 6u);
  // Two figures, both handled: the loop's own blocks, the callees' in their tests.
  const harness::Setup s = setup([](EeContext&) { place_figures(kFigureCases[4]); }, {{kN, 4}});
  // The frame, N's test, the pair's call, the reload and BLEZ, a refused
  // figure (14), a handled one (22), the restores.
  EXPECT_EQ(harness::own_cycles(kFirst, kFirst, 0x357B28, s).own, 6u + 3u + 2u + 5u + 14u + 22u + 6u);
}

// ---- frame_pass_a, frame_pass_b and their steps -----------------------------------------------

TEST_F(Passes, PassAWaitsForVif0AndRunsFlagASteps) {
  // The last two steps of the third row, 0x340E28 with 0 and 0x3D11D8 with 1, reverse the
  // arguments those routines got earlier in the list. They run here only with byte B clear; with
  // it set, pass B makes the same two calls.
  const struct {
    u32 flag_a, byte_b;
    std::vector<u32> steps;
  } cases[] = {
      {0, 0, {}},
      {1, 1, {0x3DE6C0, 0x3D11D8, 0x340E28, 0x3DB758, 0x3621F8, 0x3A6C80, 0x341F68, 0x3DB7B0}},
      {1, 0, {0x3DE6C0, 0x3D11D8, 0x340E28, 0x3DB758, 0x3621F8, 0x3A6C80, 0x341F68, 0x3DB7B0, 0x340E28, 0x3D11D8}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "flag A " << k.flag_a << " byte " << k.byte_b);
    const u32 flag = k.flag_a, byte = k.byte_b;
    const harness::Outcome o = harness::checked_run(kPassA, setup([flag, byte](EeContext&) {
                                                      wr32(kFlagA, flag);
                                                      wr32(kByteB, byte);
                                                      wr16(kIndexWord, 19);
                                                    }));
    std::vector<u32> want = {0x35DB90, 0x343278};
    want.insert(want.end(), k.steps.begin(), k.steps.end());
    want.push_back(0x35DA70);
    EXPECT_EQ(targets(o.calls), want);
    ASSERT_EQ(o.calls.size(), want.size());
    EXPECT_EQ(o.calls[1].a[0], 0x10008000u) << "D0_CHCR";
    EXPECT_EQ(o.calls[1].depth, 1u) << "0x357C60's tail jump";
    if (k.flag_a) {
      const u64 args[] = {19, 0, 1, 0, 0, 0, 0x433440, 0};
      // Calls 0 and 1 belong to the pass itself, so step i is call 2 + i. Steps 3, 5 and 7 are
      // left out because the table gives no expected argument for them.
      for (u32 i = 0; i < 8; ++i)
        if (i != 3 && i != 5 && i != 7) {
          EXPECT_EQ(o.calls[2 + i].a[0], args[i]) << "step " << i;
        }
      EXPECT_EQ(o.calls[8].a[1], 0x433400u);
    }
    if (k.flag_a && !k.byte_b) {
      EXPECT_EQ(o.calls[10].a[0], 0u);
      EXPECT_EQ(o.calls[11].a[0], 1u);
      EXPECT_EQ(o.calls[11].depth, 1u) << "flag_a_steps' tail jump";
    }
    EXPECT_EQ(o.calls.back().depth, 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
  // Flag A clear: the frame, the two calls, and each callee's own blocks.
  const harness::Outcome o = harness::checked_run(kPassA, setup([](EeContext&) { wr32(kFlagA, 0); }));
  EXPECT_EQ(o.cycles, (4u + 2u + 4u) + (4u + 6u) + (4u + 4u));
}

TEST_F(Passes, PassBStepsByFlagsAndIndex) {
  // The call to 0x3E7270 needs flag A and an index of 2, 19 or 22: index 2 with flag A clear and
  // index 21 with it set both go without. Flag B acts independently of flag A and adds its
  // 0x3D11D8 as the final step.
  const struct {
    u32 flag_a, byte_b, index, flag_b;
    std::vector<u32> steps;
  } cases[] = {
      {0, 1, 2, 0, {}},
      {0, 1, 2, 1, {0x3D11D8}},
      {1, 0, 5, 0, {}},
      {1, 1, 5, 0, {0x340E28, 0x3D11D8}},
      {1, 0, 2, 0, {0x3E7270}},
      {1, 0, 19, 1, {0x3E7270, 0x3D11D8}},
      {1, 1, 22, 0, {0x340E28, 0x3D11D8, 0x3E7270}},
      {1, 0, 21, 0, {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "flag A " << k.flag_a << " byte " << k.byte_b << " index " << k.index
                                    << " flag B " << k.flag_b);
    const auto f = k;
    const harness::Outcome o = harness::checked_run(kPassB, setup([f](EeContext&) {
                                                      wr32(kFlagA, f.flag_a);
                                                      wr32(kFlagB, f.flag_b);
                                                      wr32(kByteB, f.byte_b);
                                                      wr16(kIndexWord, f.index);
                                                    }));
    std::vector<u32> want = {0x35DDE0};
    want.insert(want.end(), k.steps.begin(), k.steps.end());
    want.push_back(0x35DA70);
    EXPECT_EQ(targets(o.calls), want);
    for (const harness::StubCall& c : o.calls) {
      if (c.target == 0x3E7270) {
        EXPECT_EQ(c.a[0], 0x4334C0u);
      }
      if (c.target == 0x3D11D8) {
        EXPECT_EQ(c.a[0], 1u);
      }
      if (c.target == 0x340E28) {
        EXPECT_EQ(c.a[0], 0u);
      }
    }
  }
}

TEST_F(Passes, FlagABStepsLeaveTheIndexTestsValues) {
  // Index 21 matches none of the three index tests, and byte B and flag B are clear, so the
  // routine goes through its tests without a call. The registers then still hold what those tests
  // loaded.
  const harness::Outcome o = harness::checked_run(kFlagABSteps, setup([](EeContext&) {
                                                    wr32(kFlagA, 1);
                                                    wr32(kFlagB, 0);
                                                    wr32(kByteB, 0);
                                                    wr16(kIndexWord, 21);
                                                  }));
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u) << "flag B";
  EXPECT_EQ(o.ctx.gpr[v1].lo, 21u);
  EXPECT_EQ(o.ctx.gpr[a0].lo, 1u);
  // Both flag tests, the byte test, the three index tests, the return.
  EXPECT_EQ(o.cycles, 4u + 3u + 3u + 2u + 2u + 4u + 2u);
}

TEST_F(Passes, SecondPassHelperTailJumps) {
  const harness::Outcome o = harness::checked_run(kDrawHelper, setup([](EeContext&) {}));
  EXPECT_EQ(targets(o.calls), (std::vector<u32>{0x35DE68, 0x399918}));
  EXPECT_EQ(o.calls[1].depth, 0u);
  EXPECT_EQ(o.cycles, 7u);
  // Shorter than the lists of the other tests: the helper is also held to leaving v0 and the
  // argument registers as they were.
  EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra}));
}

// ---- figure_pass_second_entry and figure_pass_second -------------------------------------------

constexpr u32 kSecondEntry = 0x357B50, kSecond = 0x357DD8, kSecondEnd = 0x357F18, kFlagC = 0x5F6B0C;
constexpr u32 kRibbon = 0x350C40;

// The fixed pair's calls, and send_figure_packet's.
const std::vector<u32> kPairCalls = {0x35D480, 0x404508, 0x404598, 0x404598, 0x404518, 0x404580, 0x343178};
const std::vector<u32> kPacketCalls = {0x35D480, 0x342FB0, 0x3B8798, 0x3430D8, 0x343278, 0x343178};

struct SecondCase {
  const char* what;
  u32 flag_a, flag_b, flag_c, n;
  u8 active[4];
  // With three active figures, {0, 1, 0, 1, 0, 0} splits into 0, 1, 0 for the drawing loop and 1,
  // 0, 0 for the ribbon loop. Figures 0 and 2 are drawn, and figures 1 and 2 get ribbons.
  std::vector<u64> answers;  // 0x3D3228's, in call order over both loops
  // What a callee changes: 0x346830 sets flag C to this (-1: not), the first
  // 0x3D3228 sets N and flag C (-1: not).
  i64 c_after_346830, n_after_first, c_after_first;
  // Leaves out the helper's 0x35DE68 and 0x399918, which the test puts in front of every case.
  std::vector<u32> want;  // after 0x357DB8's two calls
  // The figures asked about, drawn (0x343340) and given their ribbons.
  std::vector<u32> asked, drawn, ribbons;
};

std::vector<u32> cat(std::initializer_list<std::vector<u32>> parts) {
  std::vector<u32> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const std::vector<u32> kAsk = {kAskFigure}, kDraw = {0x3A8090, 0x343340}, kRib = {kRibbon};
const std::vector<u32> kFlagCOpen = {0x346830}, kFlagCClose = {0x3469D8, 0x3A8B10}, kEnd = {0x399AF8, 0x3A6C08};
// Built at start-up from the lists above it. Objects in one source file are initialised in the
// order they are defined, so this must stay below its parts and above the case table that uses it.
const std::vector<u32> kHandled = cat({kAsk, kPacketCalls, kDraw});

// Flag C is read twice, once for the opening call and again for the closing two. Clearing it in
// 0x346830 drops the closing calls, and setting it during the first question adds them without an
// opening one. Flags A and B change nothing here. Rows 0, 2 and 5 are used by position in later
// tests.
const SecondCase kSecondCases[] = {
    {"N 0, flags clear", 0, 0, 0, 0, {1, 1, 1, 1}, {0}, -1, -1, -1, kEnd, {}, {}, {}},
    {"N 0, flags A and B", 1, 1, 0, 0, {1, 1, 1, 1}, {0}, -1, -1, -1, kEnd, {}, {}, {}},
    {"N 0, flag C: its steps still run", 0, 0, 1, 0, {1, 1, 1, 1}, {0}, -1, -1, -1,
     cat({kFlagCOpen, kFlagCClose, kEnd}), {}, {}, {}},
    {"N 0, flag C cleared by 0x346830: re-read", 1, 1, 1, 0, {1, 1, 1, 1}, {0}, 0, -1, -1, cat({kFlagCOpen, kEnd}),
     {}, {}, {}},
    {"negative N: both pairs, no walk", 0, 0, 0, 0x80000000u, {1, 1, 1, 1}, {0}, -1, -1, -1,
     cat({kPairCalls, kPairCalls, kEnd}), {}, {}, {}},
    {"two figures, the second inactive", 0, 0, 0, 2, {1, 0, 1, 1}, {0}, -1, -1, -1,
     cat({kPairCalls, kHandled, kPairCalls, kAsk, kRib, kEnd}), {0, 0}, {0}, {0}},
    {"three figures, refusals differ by loop", 1, 0, 1, 3, {1, 1, 1, 0}, {0, 1, 0, 1, 0, 0}, -1, -1, -1,
     cat({kFlagCOpen, kPairCalls, kHandled, kAsk, kHandled, kPairCalls, kAsk, kAsk, kRib, kAsk, kRib, kFlagCClose,
          kEnd}),
     {0, 1, 2, 0, 1, 2}, {0, 2}, {1, 2}},
    {"the count drops to 1 and flag C is set on the way", 0, 1, 0, 4, {1, 1, 1, 1}, {0}, -1, 1, 1,
     cat({kPairCalls, kHandled, kPairCalls, kAsk, kRib, kFlagCClose, kEnd}), {0, 0}, {0}, {0}},
    {"the count turns negative: both loops end", 0, 0, 0, 4, {1, 1, 1, 1}, {0}, -1, 0x80000000, -1,
     cat({kPairCalls, kHandled, kPairCalls, kEnd}), {0}, {0}, {}},
};

void place_second(const SecondCase& k) {
  wr32(kFlagA, k.flag_a);
  wr32(kFlagB, k.flag_b);
  wr32(kFlagC, k.flag_c);
  wr32(kN, k.n);
  for (u32 i = 0; i < 4; ++i) ram(record(i) + 0x127)[0] = k.active[i];
  rs::script(kAskFigure, [k](EeContext& c, const rs::Call&, unsigned n) {
    c.gpr[v0].lo = k.answers[n < k.answers.size() ? n : k.answers.size() - 1];
    if (n == 0 && k.n_after_first >= 0) wr32(kN, static_cast<u32>(k.n_after_first));
    if (n == 0 && k.c_after_first >= 0) wr32(kFlagC, static_cast<u32>(k.c_after_first));
  });
  // Scripts last the whole process: each case sets its own.
  harness::Script flag_c;
  // Stores the word in little-endian order with three zero bytes above the low one, so the value
  // has to fit in a byte.
  if (k.c_after_346830 >= 0) flag_c.writes.push_back({ram(kFlagC), {static_cast<u8>(k.c_after_346830), 0, 0, 0}});
  // Installed even when it is empty, since otherwise the write to flag C from an earlier case
  // would still happen in this one.
  harness::script(0x346830, flag_c);
}

TEST_F(Passes, SecondPassRunsBothLoopsAndItsFlagCSteps) {
  for (const SecondCase& k : kSecondCases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(
        kSecondEntry, setup([&k](EeContext&) { place_second(k); }, {{kN, 4}, {kFlagC, 4}}));
    EXPECT_EQ(targets(o.calls), cat({{0x35DE68, 0x399918}, k.want}));
    ASSERT_GE(o.calls.size(), 2u);
    EXPECT_EQ(o.calls[1].depth, 1u) << "0x357DB8's tail jump";
    EXPECT_EQ(o.calls.back().target, 0x3A6C08u);
    EXPECT_EQ(o.calls.back().depth, 0u) << "the tail jump";
    // Figure numbers to the test and the packet, records to the drawing
    // (with a1 = 1) and to the ribbon.
    std::vector<u64> asked, numbers, records, ribbons, want_asked, want_numbers, want_records, want_ribbons;
    // Both loops ask through the same routine, so asked holds the numbers of the drawing loop
    // followed by those of the ribbon loop, such as 0, 1, 2, 0, 1, 2.
    for (const harness::StubCall& c : o.calls) {
      if (c.target == kAskFigure) {
        asked.push_back(c.a[0]);
        EXPECT_EQ(c.a[1], 0u);
      }
      if (c.target == 0x3A8090) numbers.push_back(c.a[0]);
      if (c.target == 0x343340) {
        records.push_back(c.a[0]);
        EXPECT_EQ(c.a[1], 1u) << "the second pass";
      }
      if (c.target == kRibbon) ribbons.push_back(c.a[0]);
    }
    for (u32 i : k.asked) want_asked.push_back(i);
    for (u32 i : k.drawn) want_numbers.push_back(i), want_records.push_back(record(i));
    for (u32 i : k.ribbons) want_ribbons.push_back(record(i));
    EXPECT_EQ(asked, want_asked);
    EXPECT_EQ(numbers, want_numbers);
    EXPECT_EQ(records, want_records);
    EXPECT_EQ(ribbons, want_ribbons);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, sp, gp, ra}));
  }
}

TEST_F(Passes, SecondPassCharges) {
  // N = 0, flag C clear: the entry's two blocks, 0x357DB8's 7, the frame and
  // flag C's test, N's test, step 6's test, 0x399AF8's call, the restores.
  const auto run = [](const SecondCase& k) {
    return harness::checked_run(kSecondEntry,
                                setup([&k](EeContext&) { place_second(k); }, {{kN, 4}, {kFlagC, 4}}));
  };
  // Comes to 36. With flag C set the sum below is 42, the difference being 2 cycles for each of
  // the three extra calls.
  EXPECT_EQ(run(kSecondCases[0]).cycles, 4u + 4u + 7u + 7u + 3u + 2u + 2u + 7u);
  // Flag C set: its three calls' blocks.
  EXPECT_EQ(run(kSecondCases[2]).cycles, 4u + 4u + 7u + 7u + 2u + 3u + 2u + 2u + 2u + 2u + 7u);
  // Two figures, the second inactive: the figure loop's handled figure (6 +
  // 2 + 2 + 2 + 2 + 3 + 1 + 4) and inactive one (6 + 4), the ribbon loop's
  // (6 + 3 + 2 + 2 + 1 + 4, and 6 + 4), the pairs' calls with their tests.
  const harness::Setup s = setup([](EeContext&) { place_second(kSecondCases[5]); }, {{kN, 4}, {kFlagC, 4}});
  // Counts only the blocks from kSecond to kSecondEnd, which leaves out the entry at 0x357B50 and
  // the helper's 7 cycles. The sum is 94.
  EXPECT_EQ(harness::own_cycles(kSecondEntry, kSecond, kSecondEnd, s).own,
            7u + 3u + 2u + 4u + (22u + 10u) + 2u + 4u + (18u + 10u) + 1u + 2u + 2u + 7u);
}

// The pair's last call (0x343178) clears N: each loop's BLEZ, on the count
// reloaded after the pair, sees zero and walks no figure.
TEST_F(Passes, ACountClearedByThePairWalksNoFigure) {
  harness::Script clear;
  // Acts on every call of 0x343178, so N becomes zero as soon as the first pair has been sent,
  // before any loop reads it.
  clear.writes.push_back({ram(kN), {0, 0, 0, 0}});
  harness::script(0x343178, clear);
  const harness::Setup s = setup([](EeContext&) { place_figures(kFigureCases[2]); }, {{kN, 4}});
  const harness::Outcome first = harness::checked_run(kFirst, s);
  // The frame, N's test, the pair's call, the reload and BLEZ, the restores.
  EXPECT_EQ(harness::own_cycles(kFirst, kFirst, 0x357B28, s).own, 6u + 3u + 2u + 5u + 6u);
  const harness::Outcome second = harness::checked_run(
      kSecondEntry, setup([](EeContext&) { place_second(kSecondCases[5]); }, {{kN, 4}, {kFlagC, 4}}));
  // Takes the write to N away again. Left in place, it would clear the count in every later test
  // that sends a packet.
  harness::script(0x343178, {});
  EXPECT_EQ(targets(first.calls), cat({{0x35DC58}, kPairCalls, {0x35DA70}}));
  EXPECT_EQ(rd32(kN), 0u);
  // The second pair is still sent although N is already zero: the zero test is made once, ahead of
  // the first pair, and covers both. Only the loops load the count again.
  EXPECT_EQ(targets(second.calls), cat({{0x35DE68, 0x399918}, kPairCalls, kPairCalls, kEnd}));
  EXPECT_EQ(second.ctx.gpr[sp].lo, kSp);
}

// 0x357DD4 lies between routines and is never executed; 0x357DD8, where the
// second figure pass starts, is no entry: only 0x357B50's jump reaches it.
TEST_F(Passes, TheWordsAfterTheHelperHaveNoCode) { EXPECT_TRUE(harness::no_code_at({0x357DD4, 0x357DD8})); }

// ---- the entry sweep -------------------------------------------------------------------------

TEST_F(Passes, TheEntrySweepEndsFromEveryEntry) {
  // Five address ranges that step around the gaps between the routines. The third runs on past
  // kPassB to take in the second pass's entry at 0x357B50, and the fourth holds both flag step
  // routines and the drawing helper.
  const std::vector<u32> mine = harness::entries_in<L>(
      {{kPair, 0x3568E0}, {kFigurePacket, 0x3576C0}, {kPassA, 0x357B70}, {0x357C60, 0x357DD4}, {kSecond, kSecondEnd}});
  // The terms follow the ranges in order and add up to 72, one less than the size of the list. A
  // changed number of entries in a range has to be carried over here.
  EXPECT_EQ(mine.size() - 1, 16u + 6u + 16u + 20u + 14u);
  const harness::Setup s{.init = from_marked(kSp, u12_unit::kGp,
                                             [](EeContext& c) {
                                               rs::reset();
                                               // Two figures and a set flag C open the branches
                                               // that an N of zero or a clear flag would skip.
                                               wr32(kN, 2);
                                               wr32(kFlagC, 1);
                                               // An entry inside a loop skips the code that sets up
                                               // the loop's registers, so they are given here as
                                               // for figure 0 and its record.
                                               c.gpr[s0].lo = 0;
                                               c.gpr[s1].lo = record(0);
                                               c.gpr[s2].lo = 0x880000;
                                               c.gpr[a1].lo = 2;
                                               c.gpr[v0].lo = kRecordBytes;
                                               // The ra each made frame holds.
                                               for (u32 off : {0x00u, 0x10u, 0x20u, 0x30u}) wr64(kSp + off, 0x1000);
                                             }),
                         .max_dispatches = 1000,
                         .frame = 64};
  testsupport::StderrCapture quiet;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
