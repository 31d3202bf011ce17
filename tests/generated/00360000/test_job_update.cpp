// job_update, the job record's state machine, over units 0x35C000 and
// 0x360000 (with the harness probes) with the job operations, block pack and
// unpack, mem_copy_bytes and cue_value as written and the string compare of
// units 0x40C000 and 0x410000 real; the library routines of unit 0x404000 and the item
// routines of units 0x394000 and 0x398000 are recording stubs with scripted
// answers. The state table at 0x4FC180, the filing table at 0x4FC0C0, the
// name tables at 0x416000 / 0x416010, the names and the lists are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "generated/units/common/dialog_records.h"
#include "tests/generated/common/dialog_run.h"

namespace {

using namespace unit_test;
using u13_dialog::kGp;
using u13_dialog::kSp;
namespace job = dialog_records::job;
using L = kit::UnitInfo<0x35C000>;
using H = kit::UnitInfo<0x360000>;

constexpr u32 kUpdate = 0x35F370, kQuery = 0x406BC0, kStateTable = 0x4FC180, kFilingTable = 0x4FC0C0;
constexpr u32 kBlock = 0x5F7300, kFourNames = 0x416000, kTwelveNames = 0x416010, kHeadName = 0x4FC138;
constexpr u32 kParam4FC120 = 0x4FC120, kParam4FC150 = 0x4FC150, kParam4FC108 = 0x4FC108;
constexpr u32 kStrings = 0x4FD000;  // the fixture names, 0x20 bytes each
constexpr u32 kDest = 0x500400;     // a request's guest address
constexpr u32 kDefaultFiling = 0x35F2BC;

// The state table as placed here: state n runs kBlocks[n] (game data, so a
// fixture; the numbers the blocks store follow their chains).
constexpr u32 kBlocks[38] = {
    0x35F3E4, 0x35F40C, 0x35F454, 0x35F498, 0x35F538, 0x35F63C, 0x35F6BC, 0x35F7C0,  // 0-7
    0x35F894, 0x35F90C, 0x35F988, 0x35FA04, 0x35FA7C, 0x35FAF8, 0x35FB44, 0x35FBD0,  // 8-0xF
    0x35FC44, 0x35FC90, 0x35FD1C, 0x35FDDC, 0x35FEA0, 0x35FEB0, 0x35FEDC, 0x35FF60,  // 0x10-0x17
    0x35FF8C, 0x35FFE8, 0x360040, 0x360090, 0x3600CC, 0x36014C, 0x3601C0, 0x3601CC,  // 0x18-0x1F
    0x36023C, 0x3602A0, 0x3602CC, 0x360348, 0x360398, 0x3603E0};                      // 0x20-0x25

struct Area {
  u32 addr, bytes;
};
constexpr Area kAreas[4] = {{0x439C60, 0x68}, {0x440D58, 0xC8}, {0x415D60, 0x116}, {0x46BC70, 0x206}};

Spans memory_spans() {
  Spans s = {{job::kRecord, job::kEnd}, {kBlock, 0x480}, {kDest, 0x480}};
  for (const Area& a : kAreas) s.push_back({a.addr, a.bytes});
  return s;
}

u32 name_at(u32 n) { return kStrings + 0x20 * n; }

std::vector<u8> le32(u32 v) { return {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16), static_cast<u8>(v >> 24)}; }

class JobUpdate : public UnitTest<0x35C000, 0x360000, 0x40C000, 0x410000, 0x404000, 0x394000, 0x398000, 0x400000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    for (const harness::Span& s : memory_spans()) std::memset(ram(s.addr), 0, s.size);
    word(job::kResult54, 1);  // no flag bit 4
    for (u32 n = 0; n < 38; ++n) wr32(kStateTable + 4 * n, kBlocks[n]);
    for (u32 n = 0; n < 18; ++n) wr32(kFilingTable + 4 * n, kDefaultFiling);
    // names: 0-3 the four-name set, 4-15 the twelve-name set, the head's own
    for (u32 n = 0; n < 16; ++n) put_string(name_at(n), "name" + std::to_string(n));
    for (u32 k = 0; k < 4; ++k) wr32(kFourNames + 4 * k, name_at(k));
    for (u32 k = 0; k < 12; ++k) wr32(kTwelveNames + 4 * k, name_at(4 + k));
    put_string(kHeadName, "head");
    word(0x30, kBlock);
  }
  static void put_string(u32 at, const std::string& s) { std::memcpy(ram(at), s.c_str(), s.size() + 1); }
  static void word(u32 off, u32 v) { wr32(job::at(off), v); }
  static u32 word(u32 off) { return rd32(job::at(off)); }
  static void state(u32 n) { word(0x0C, n); }
  // List entry i: its head's 16 bytes from `seed`, its size, its name.
  static void entry(u32 i, const std::string& name, u32 size, u8 seed) {
    const u32 e = kBlock + 64 * i;
    for (u32 b = 0; b < 16; ++b) *ram(e + b) = static_cast<u8>(seed + b);
    wr32(e + 0x10, size);
    put_string(e + 0x20, name);
  }
  static void list(u32 n) { word(0x38, n); }
  static void finished(u32 code, u32 res) {
    harness::script(kQuery, {.v0 = 1, .f0 = 0, .writes = {{ram(job::at(0x08)), le32(code)}, {ram(job::at(0x58)), le32(res)}}});
  }
  // One pass from marked registers; every mode starts from the fixture as it stands.
  static harness::Setup setup() {
    const Spans spans = memory_spans();
    std::vector<std::vector<u8>> before;
    std::vector<harness::Region> memory;
    for (const harness::Span& f : spans) {
      before.emplace_back(ram(f.addr), ram(f.addr) + f.size);
      memory.push_back({ram(f.addr), f.size});
    }
    return harness::Setup{.init = from_marked(kSp, kGp,
                                              [spans, before](EeContext&) {
                                                for (std::size_t i = 0; i < spans.size(); ++i)
                                                  std::memcpy(ram(spans[i].addr), before[i].data(), before[i].size());
                                              }),
                          .memory = std::move(memory),
                          .writes = spans};
  }
  static harness::Outcome pass() {
    const harness::Outcome o = harness::checked_run(kUpdate, setup());
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7, t8, t9,
                                                gp, sp, ra}));
    return o;
  }
  // What job_update's own code charges on one plain pass; the fixture is
  // left as it stood.
  static u64 own() {
    std::vector<std::vector<u8>> before;
    for (const harness::Span& f : memory_spans()) before.emplace_back(ram(f.addr), ram(f.addr) + f.size);
    const u64 n = harness::own_cycles(kUpdate, kUpdate, 0x360410, setup()).own;
    std::size_t i = 0;
    for (const harness::Span& f : memory_spans()) std::memcpy(ram(f.addr), before[i++].data(), f.size);
    return n;
  }
  static std::vector<u32> record_stores(const harness::Outcome& o) {
    return u13_dialog::stored_offsets(o, job::kRecord, job::kEnd);
  }
};

// The charges of job_update's own code on the shortest path: the head (15,
// 3, 5) and the exit (12).
constexpr u64 kHeadAndExit = 15 + 3 + 5 + 12;

// ---- the head -------------------------------------------------------------------------------------

TEST_F(JobUpdate, AStateOf38OrMoreOnlyPollsAndReturns) {
  for (const u32 s : {38u, 0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(s);
    SetUp();
    state(s);
    const harness::Outcome o = pass();
    EXPECT_TRUE(o.calls.empty());  // nothing noted: no query
    EXPECT_TRUE(record_stores(o).empty());
    EXPECT_EQ(word(0x0C), s);
    EXPECT_EQ(own(), kHeadAndExit);
  }
}

TEST_F(JobUpdate, TheIntakeTakesTheSlotsRequest) {
  word(job::kSlot, 0x1D);
  // the table's JR (6), the intake's test (3) and stores (4)
  EXPECT_EQ(own(), kHeadAndExit + 6 + 3 + 4);
  harness::Outcome o = pass();
  EXPECT_EQ(word(0x0C), 0x1Du);
  EXPECT_EQ(word(job::kWorking), 1u);
  EXPECT_EQ(word(job::kSlot), 0u);
  EXPECT_EQ(record_stores(o), (std::vector<u32>{0x0C, 0xCC, 0xC8}));
  // an empty slot: state 3
  SetUp();
  EXPECT_EQ(own(), kHeadAndExit + 6 + 3 + 3);
  o = pass();
  EXPECT_EQ(word(0x0C), 3u);
  EXPECT_EQ(record_stores(o), (std::vector<u32>{0x0C}));
}

TEST_F(JobUpdate, TheIdleBlocksEndInTheFlagsRefresh) {
  for (const u32 s : {1u, 2u}) {
    SCOPED_TRACE(s);
    SetUp();
    state(s);
    word(0xCC, 1);
    word(0xD0, 1);
    word(0x5C, 0);  // flag 0x1
    word(0x6C, 0);  // flag 0x200
    const harness::Outcome o = pass();
    EXPECT_EQ(word(0x70), s == 1 ? 1u : 0u);
    EXPECT_EQ(word(0xCC), 0u);
    EXPECT_EQ(word(0xD0), 0u);
    EXPECT_EQ(word(0x0C), 0u);
    const u32 flags = 0x1 | 0x8 | 0x200 | 0x2000 | (s == 1 ? 0x4000 : 0);
    EXPECT_EQ(word(job::kFlags), flags);
    EXPECT_EQ(o.ctx.gpr[v0].lo, flags);
    EXPECT_EQ(record_stores(o), (std::vector<u32>{0x70, 0xCC, 0xD0, 0x0C, 0x74}));
  }
}

// ---- the operation blocks ------------------------------------------------------------------------------

struct Op {
  u32 state, issue, code;
  std::vector<u64> args;  // a2, a3, t0, t1 of the library call where they come from the block
};

const Op kOps[] = {
    {3, 0x406D08, 1, {}},
    {4, 0x406E50, 0x0D, {kParam4FC108, 0, 0x18, kBlock}},
    {8, 0x4066E0, 2, {}},
    {9, 0x4069B0, 5, {}},
    {0xA, 0x406800, 3, {}},
    {0xB, 0x4066E0, 2, {}},
    {0xC, 0x406A88, 6, {}},
    {0xD, 0x406800, 3, {}},
    {0xE, 0x407138, 0x0F, {}},
    {0xF, 0x4070A8, 0x10, {}},
    {0x10, 0x4074F8, 0x11, {}},
    {0x11, 0x406FC0, 0x0C, {}},
    {0x13, 0x4067C8, 0x0B, {kParam4FC120}},
};

TEST_F(JobUpdate, EachOperationIsIssuedWhenNoneIsNotedUntilTheLibraryAccepts) {
  for (const Op& op : kOps) {
    SCOPED_TRACE(testing::Message() << "state 0x" << std::hex << op.state);
    SetUp();
    state(op.state);
    // refused: nothing noted, and the next pass issues it again
    harness::script(op.issue, {.v0 = 1, .f0 = 0, .writes = {}});
    for (int n = 0; n < 2; ++n) {
      harness::reset_run();
      harness::script(op.issue, {.v0 = 1, .f0 = 0, .writes = {}});
      const harness::Outcome o = pass();
      ASSERT_EQ(o.calls.size(), 1u);
      EXPECT_EQ(o.calls[0].target, op.issue);
      EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
      EXPECT_EQ(word(0x08), 0u);
      EXPECT_EQ(word(0x0C), op.state);
      for (std::size_t i = 0; i < op.args.size(); ++i) {
        const u64 got = i < 2 ? o.calls[0].a[2 + i] : o.calls[0].t[i - 2];
        EXPECT_EQ(got, op.args[i]) << "argument " << i;
      }
    }
    // accepted: the code noted, the state kept
    harness::reset_run();
    harness::script(op.issue, {.v0 = 0, .f0 = 0, .writes = {}});
    pass();
    EXPECT_EQ(word(0x08), op.code);
    EXPECT_EQ(word(0x0C), op.state);
    // running: the query alone
    harness::reset_run();
    harness::script(kQuery, {.v0 = 0, .f0 = 0, .writes = {}});
    const harness::Outcome o = pass();
    EXPECT_EQ(call_targets(o), (std::vector<u32>{kQuery}));
    EXPECT_EQ(word(0x08), op.code);
    EXPECT_EQ(word(0x0C), op.state);
    EXPECT_TRUE(record_stores(o).empty());
  }
}

// The head to the table's JR: 15, 3, 5 and 6.
constexpr u64 kHeadToBlock = 15 + 3 + 5 + 6;

TEST_F(JobUpdate, TheChargesOfAHandOverAndOfAnExit) {
  // operation 1 issued: the -1 test (3), a0 and the restores to the J (13)
  state(3);
  EXPECT_EQ(own(), kHeadToBlock + 3 + 13);
  // finished with res 5: the tests (3, 2, 4), state 2 and ra's restore (5), the exit from 0x3603E8 (10)
  word(0x08, 1);
  finished(1, 5);
  EXPECT_EQ(own(), kHeadToBlock + 3 + 2 + 4 + 5 + 10);
  // still running: the exit from 0x3603E0 (12)
  harness::reset_run();
  harness::script(kQuery, {.v0 = 0, .f0 = 0, .writes = {}});
  EXPECT_EQ(own(), kHeadToBlock + 3 + 2 + 12);
}

TEST_F(JobUpdate, AQueryAnswerOtherThanFinishedChangesNothing) {
  for (const u32 answer : {2u, 0xFFFFFFFDu}) {
    for (const u32 s : {3u, 0xAu, 0xFu}) {
      SCOPED_TRACE(testing::Message() << answer << " state " << s);
      SetUp();
      state(s);
      word(0x08, 7);
      harness::script(kQuery, {.v0 = sx(answer), .f0 = 0, .writes = {}});
      const harness::Outcome o = pass();
      EXPECT_EQ(call_targets(o), (std::vector<u32>{kQuery}));
      EXPECT_TRUE(record_stores(o).empty());
      harness::reset_run();
      harness::script(kQuery, {.v0 = sx(answer), .f0 = 0, .writes = {}});
      // The -1 test (3) and the next (2); a positive answer past the BLEZ of
      // operations 3 and 0x10 reaches their s0 = 1 test (7); the exit from 0x3603E0 (12).
      EXPECT_EQ(own(), kHeadToBlock + 3 + 2 + (answer == 2 && s != 3 ? 7 : 0) + 12);
    }
  }
}

TEST_F(JobUpdate, AFinishedOperationChoosesTheNextState) {
  struct Case {
    const char* what;
    u32 state, code, res;
    std::vector<std::pair<u32, u32>> before;
    u32 want;
    std::vector<std::pair<u32, u32>> after;  // further fields
  };
  const u32 m1 = 0xFFFFFFFFu;
  const Case cases[] = {
      {"op 1, res 0", 3, 1, 0, {}, 1, {}},
      {"op 1, res 0, +0x14", 3, 1, 0, {{0x14, 1}}, 4, {}},
      {"op 1, res 0, +0xD0", 3, 1, 0, {{0xD0, 1}}, 4, {}},
      {"op 1, res -1 (the poll sets +0x14)", 3, 1, m1, {}, 4, {{0x14, 1}}},
      {"op 1, res 5", 3, 1, 5, {}, 2, {}},
      {"op 1, res -2", 3, 1, 0xFFFFFFFEu, {}, 2, {}},
      {"op 1, res 1: past the bound even with +0x14", 3, 1, 1, {{0x14, 1}, {0xD0, 1}}, 2, {}},
      {"op 0xD, res 0", 4, 0xD, 0, {}, 0x11, {{0x10, 5}, {0x1C, kParam4FC120}, {0x48, 0}}},
      {"op 0xD, res -3, +0x50 = 361", 4, 0xD, 0xFFFFFFFDu, {{0x50, 361}}, 1, {{0x64, 0}}},
      {"op 0xD, res -4, +0x50 = 360", 4, 0xD, 0xFFFFFFFCu, {{0x50, 360}}, 2, {{0x64, 1}}},
      {"op 0xD, res -4, +0x50 negative", 4, 0xD, 0xFFFFFFFCu, {{0x50, 0x80000000u}}, 2, {{0x64, 1}}},
      {"op 0xD, res -5", 4, 0xD, 0xFFFFFFFBu, {{0x50, 400}}, 2, {{0x64, 0}}},
      {"op 0xD, res -2", 4, 0xD, 0xFFFFFFFEu, {{0x50, 400}}, 2, {{0x64, 0}}},
      {"op 2 to 9", 8, 2, 0, {}, 9, {{0x14, 1}}},
      {"op 2 to 9, res 0x7FFFFFFF", 8, 2, 0x7FFFFFFF, {}, 9, {{0x14, 1}}},
      {"op 2, res -1", 8, 2, m1, {}, 2, {{0x14, 1}}},
      {"op 5, res +0x24", 9, 5, 0x480, {{0x24, 0x480}}, 0xA, {}},
      {"op 5, res not +0x24", 9, 5, 0x47F, {{0x24, 0x480}}, 2, {}},
      {"op 3, res 0: the continuation", 0xA, 3, 0, {{0x10, 0x19}}, 0x19, {}},
      {"op 3, res 1", 0xA, 3, 1, {{0x10, 0x19}}, 2, {}},
      {"op 2 to 0xC", 0xB, 2, 3, {}, 0xC, {{0x14, 1}}},
      {"op 2, res -3", 0xB, 2, 0xFFFFFFFDu, {}, 2, {{0x14, 1}}},
      {"op 6, res +0x24", 0xC, 6, 0x203, {{0x24, 0x203}}, 0xD, {}},
      {"op 6, res not +0x24", 0xC, 6, 0, {{0x24, 0x203}}, 2, {}},
      {"op 3 of the second chain, res 0", 0xD, 3, 0, {{0x10, 0x1F}}, 0x1F, {}},
      {"op 3 of the second chain, res -1", 0xD, 3, m1, {{0x10, 0x1F}}, 2, {}},
      {"op 0xF, res 0", 0xE, 0xF, 0, {{0x10, 0x13}}, 0x13, {{0x14, 1}}},
      {"op 0xF, res 3", 0xE, 0xF, 3, {{0x10, 0x13}}, 2, {{0x14, 1}}},
      {"op 0x10, res 0", 0xF, 0x10, 0, {{0x10, 0x13}}, 0x13, {{0x14, 1}}},
      {"op 0x10, res 1", 0xF, 0x10, 1, {{0x10, 0x13}}, 2, {{0x14, 1}}},
      {"op 0x11, res 0", 0x10, 0x11, 0, {{0x10, 0x22}}, 0x22, {{0x14, 1}}},
      {"op 0x11, res 2", 0x10, 0x11, 2, {{0x10, 0x22}}, 2, {{0x14, 1}}},
      {"op 0xC, res 0", 0x11, 0xC, 0, {{0x10, 0x1B}}, 0x1B, {}},
      {"op 0xC, res 1", 0x11, 0xC, 1, {{0x10, 0x1B}}, 2, {}},
      {"op 0xB, res 0", 0x13, 0xB, 0, {}, 0x11, {{0x10, 0x14}, {0x1C, kParam4FC120}, {0x48, 0}}},
      {"op 0xB, res 1", 0x13, 0xB, 1, {}, 2, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    state(k.state);
    word(0x08, k.code);
    word(0x48, 0x4848);
    for (const auto& [off, v] : k.before) word(off, v);
    finished(k.code, k.res);
    const harness::Outcome o = pass();
    EXPECT_EQ(call_targets(o), (std::vector<u32>{kQuery}));
    EXPECT_EQ(word(0x0C), k.want);
    EXPECT_EQ(word(0x08), 0u);
    for (const auto& [off, v] : k.after) EXPECT_EQ(word(off), v) << "+0x" << std::hex << off;
  }
}

TEST_F(JobUpdate, TheTwoChainsRunPassByPassToTheContinuation) {
  struct Step {
    u32 issue, code, res;
    u32 want;  // the state once it finished
  };
  // state 0xB as the packing sets it: +0x24 the byte count; continuation 0x19
  const std::vector<Step> first = {{0x4066E0, 2, 0, 9}, {0x4069B0, 5, 0x480, 0xA}, {0x406800, 3, 0, 0x19}};
  const std::vector<Step> second = {{0x4066E0, 2, 0, 0xC}, {0x406A88, 6, 0x480, 0xD}, {0x406800, 3, 0, 0x19}};
  for (const u32 start : {8u, 0xBu}) {
    SCOPED_TRACE(start);
    SetUp();
    state(start);
    word(0x10, 0x19);
    word(0x24, 0x480);
    for (const Step& st : start == 8 ? first : second) {
      SCOPED_TRACE(st.code);
      const u32 at = word(0x0C);
      harness::reset_run();
      harness::script(st.issue, {.v0 = 0, .f0 = 0, .writes = {}});
      harness::Outcome o = pass();  // issued and accepted
      EXPECT_EQ(call_targets(o), (std::vector<u32>{st.issue}));
      EXPECT_EQ(word(0x08), st.code);
      EXPECT_EQ(word(0x0C), at);
      harness::reset_run();
      finished(st.code, st.res);
      o = pass();
      EXPECT_EQ(call_targets(o), (std::vector<u32>{kQuery}));
      EXPECT_EQ(word(0x08), 0u);
      EXPECT_EQ(word(0x0C), st.want);
    }
  }
}

// ---- the blocks by the state code ------------------------------------------------------------------------

// +0x74 and +0x54 giving job_state_code the code c (1..9).
void set_code(u32 c) {
  static constexpr u32 kFlag[10] = {0, 0, 0x2, 0x4000, 0x200, 0x100, 0x400, 0, 0x8, 0x1};
  wr32(job::at(0x74), kFlag[c]);
  wr32(job::at(0x54), c == 7 ? 0 : 1);
}

TEST_F(JobUpdate, TheStateCodeBlocks) {
  for (u32 code = 1; code <= 9; ++code) {
    SCOPED_TRACE(code);
    // 0x35FD1C: 4 -> 0x13; 7 -> 0xF continuing at 0x13; 1, 2 -> 0x11 continuing at 0x18; else 2
    SetUp();
    state(0x12);
    set_code(code);
    pass();
    const u32 want = code == 4 ? 0x13 : code == 7 ? 0xF : code <= 2 ? 0x11 : 2;
    EXPECT_EQ(word(0x0C), want);
    if (code == 7) {
      EXPECT_EQ(word(0x10), 0x13u);
    }
    if (code <= 2) {
      EXPECT_EQ(word(0x10), 0x18u);
      EXPECT_EQ(word(0x1C), kParam4FC120);
    }
    // 0x35FFE8 on to 0x360000: 1, 2 -> 0x11 continuing at 0x1B; else 2
    SetUp();
    state(0x19);
    set_code(code);
    pass();
    EXPECT_EQ(word(0x0C), code <= 2 ? 0x11u : 2u);
    if (code <= 2) {
      EXPECT_EQ(word(0x10), 0x1Bu);
      EXPECT_EQ(word(0x1C), kParam4FC120);
      EXPECT_EQ(word(0x48), 0u);
    }
  }
}

TEST_F(JobUpdate, TheRequestBlocksTestTheCodeTheFlagsAndTheNamesBit) {
  struct Case {
    const char* what;
    u32 state, code, flags_extra, index, mask;
    u32 want, continuation;
  };
  const Case cases[] = {
      {"0x3600CC, code 1, bit clear", 0x1C, 1, 0, 3, 0x0F7, 0x11, 0x1E},
      {"0x3600CC, code 2, bit clear", 0x1C, 2, 0, 3, 0, 0x11, 0x1E},
      {"0x3600CC, code 3", 0x1C, 3, 0, 3, 0, 2, 0},
      {"0x3600CC, flag 0x1000", 0x1C, 1, 0x1000, 3, 0, 2, 0},
      {"0x3600CC, flag 0x2000", 0x1C, 2, 0x2000, 3, 0, 2, 0},
      {"0x3600CC, bit set", 0x1C, 1, 0, 3, 0x8, 2, 0},
      {"0x3600CC, index 35 is bit 3", 0x1C, 1, 0, 35, 0x8, 2, 0},
      {"0x3601CC, bit set", 0x1F, 1, 0, 5, 0x20, 0x11, 0x21},
      {"0x3601CC, bit clear", 0x1F, 1, 0, 5, 0xFDF, 2, 0},
      {"0x3601CC, code 9", 0x1F, 9, 0, 5, 0x20, 2, 0},
      {"0x3601CC, code 3", 0x1F, 3, 0, 5, 0x20, 2, 0},
      {"0x3601CC, bit 31 set", 0x1F, 2, 0, 31, 0x80000000, 0x11, 0x21},
      {"0x3602CC, bit set", 0x22, 2, 0, 11, 0x800, 0x11, 0x24},
      {"0x3602CC, index 43 is bit 11", 0x22, 2, 0, 43, 0x800, 0x11, 0x24},
      {"0x3602CC, code 7", 0x22, 7, 0, 11, 0x800, 2, 0},
      {"0x3602CC, code 3", 0x22, 3, 0, 11, 0x800, 2, 0},
      {"0x3600CC, bit 31 clear below set bits", 0x1C, 1, 0, 31, 0x7FFFFFFF, 0x11, 0x1E},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    state(k.state);
    set_code(k.code);
    word(0x74, word(0x74) | k.flags_extra);
    word(job::kParamIndex, k.index);
    word(job::kFoundMask, k.mask);
    pass();
    EXPECT_EQ(word(0x0C), k.want);
    if (k.continuation != 0) {
      EXPECT_EQ(word(0x10), k.continuation);
      EXPECT_EQ(word(0x1C), kParam4FC120);
    }
  }
}

// ---- the scans ---------------------------------------------------------------------------------

TEST_F(JobUpdate, TheFourNameScan) {
  // an empty list
  state(5);
  word(0xC4, 0xFF);
  harness::Outcome o = pass();
  EXPECT_EQ(word(0xC4), 0u);
  EXPECT_EQ(word(0x0C), 6u);
  // names 0, 2 and 3 among others, name 3 twice
  SetUp();
  state(5);
  entry(0, "name3", 1, 0);
  entry(1, "other", 1, 0);
  entry(2, "name0", 1, 0);
  entry(3, "name2", 1, 0);
  entry(4, "name3", 1, 0);
  list(5);
  o = pass();
  EXPECT_EQ(word(0xC4), 0xDu);
  EXPECT_EQ(word(0x0C), 6u);
  // 13 cycles an entry tried: no name in a list of 1, then of 3
  SetUp();
  state(5);
  entry(0, "x", 1, 0);
  entry(1, "y", 1, 0);
  entry(2, "z", 1, 0);
  list(1);
  const u64 one = own();
  list(3);
  EXPECT_EQ(own() - one, 4u * 2u * 13u);
}

TEST_F(JobUpdate, TheHeadSearch) {
  struct Case {
    const char* what;
    bool match;
    u32 size, d0, c4, w68;
    u32 want;
    bool heads_equal;
  };
  const Case cases[] = {
      {"found, 0x480, all names, +0xD0: state 7", true, 0x480, 1, 0xF, 0, 7, true},
      {"found, 0x480, +0xD0 clear: the heads differ", true, 0x480, 0, 0xF, 0, 7, false},
      {"found, size 0x47F", true, 0x47F, 1, 0xF, 0, 2, true},
      {"found, three names", true, 0x480, 1, 0x7, 0, 2, true},
      {"found, +0x68 already set", true, 0x480, 1, 0xF, 1, 2, true},
      {"not found", false, 0x480, 1, 0xF, 0, 2, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    state(6);
    entry(0, "other", 0x480, 0x10);
    entry(1, k.match ? "head" : "heads", k.size, 0x40);
    entry(2, k.match ? "head" : "hea", 0x480, 0x80);  // a later match is not looked at
    list(3);
    word(0xD0, k.d0);
    word(0xC4, k.c4);
    word(0x68, k.w68);
    word(0x60, 1);
    for (u32 b = 0; b < 16; ++b) *ram(job::at(0xE4 + b)) = static_cast<u8>(0xC0 + b);
    const harness::Outcome o = pass();
    EXPECT_EQ(word(0x0C), k.want);
    EXPECT_EQ(word(0x6C), k.match ? 1u : 0u);
    for (u32 b = 0; b < 16; ++b) {
      EXPECT_EQ(*ram(job::at(0xD4 + b)), k.match ? 0x40 + b : 0) << b;
      const u8 e4 = k.d0 == 0 ? 0xC0 + b : k.match ? 0x40 + b : (b == 0 ? 0xFF : 0xC0 + b);
      EXPECT_EQ(*ram(job::at(0xE4 + b)), e4) << b;
    }
    EXPECT_EQ(word(0x60), k.heads_equal ? 0u : 1u);
    EXPECT_EQ(word(0x68), k.want == 2 ? 1u : 0u);
    EXPECT_TRUE(o.calls.empty());
  }
}

TEST_F(JobUpdate, TheHeadSearchOverAnEmptyListStillCompares) {
  state(6);
  word(0x6C, 0);
  word(0x60, 1);  // +0xD4 and +0xE4 both zero: equal
  pass();
  EXPECT_EQ(word(0x60), 0u);
  EXPECT_EQ(word(0x0C), 2u);
  EXPECT_EQ(word(0x68), 1u);
}

TEST_F(JobUpdate, TheHeadSearchCharges11AnEntry) {
  state(6);
  entry(0, "a", 1, 0);
  entry(1, "b", 1, 0);
  entry(2, "c", 1, 0);
  entry(3, "d", 1, 0);
  list(1);
  const u64 one = own();
  list(4);
  EXPECT_EQ(own() - one, 3u * 11u);
}

TEST_F(JobUpdate, TheTwelveNameScan) {
  state(7);
  for (u32 k = 0; k < 12; ++k) word(0x80 + 4 * k, 0x5555);
  word(0x14, 1);
  entry(0, "name5", 0x111, 0);  // k = 1
  entry(1, "name9", 0x222, 0);  // k = 5
  entry(2, "name5", 0x333, 0);  // k = 1 again: the first counts
  entry(3, "name15", 0x444, 0);  // k = 11, the last
  list(4);
  pass();
  for (u32 k = 0; k < 12; ++k) {
    const u32 want = k == 1 ? 0x111 : k == 5 ? 0x222 : k == 11 ? 0x444 : 0;
    EXPECT_EQ(word(0x80 + 4 * k), want) << k;
  }
  EXPECT_EQ(word(0x7C), 0x822u);
  EXPECT_EQ(word(0x78), 3u);
  EXPECT_EQ(word(0x14), 0u);
  EXPECT_EQ(word(0x0C), 1u);
  // an empty list clears every size word; 12 cycles an entry tried
  SetUp();
  state(7);
  for (u32 k = 0; k < 12; ++k) word(0x80 + 4 * k, 0x5555);
  pass();
  for (u32 k = 0; k < 12; ++k) EXPECT_EQ(word(0x80 + 4 * k), 0u) << k;
  EXPECT_EQ(word(0x7C), 0u);
  EXPECT_EQ(word(0x78), 0u);
  state(7);
  entry(0, "a", 1, 0);
  entry(1, "b", 1, 0);
  list(1);
  const u64 one = own();
  list(2);
  EXPECT_EQ(own() - one, 12u * 12u);
}

// A count at +0x38 with bit 31 set is an unsigned bound: each scan goes on
// past entry 0 and ends at its match, trying what a count that just fits tries.
TEST_F(JobUpdate, TheScansCompareTheListCountUnsigned) {
  constexpr u32 kHuge = 0x80000000u;
  // four names: names 0-3 as entries 0-3
  state(5);
  for (u32 k = 0; k < 4; ++k) entry(k, "name" + std::to_string(k), 1, 0);
  list(4);
  const u64 four = own();
  list(kHuge);
  EXPECT_EQ(own(), four);
  pass();
  EXPECT_EQ(word(0xC4), 0xFu);
  EXPECT_EQ(word(0x0C), 6u);
  // the head search: the match at entry 1
  SetUp();
  state(6);
  entry(0, "other", 0x480, 0x10);
  entry(1, "head", 0x47F, 0x40);
  word(0x60, 1);
  list(2);
  const u64 two = own();
  list(kHuge);
  EXPECT_EQ(own(), two);
  pass();
  EXPECT_EQ(word(0x6C), 1u);
  for (u32 b = 0; b < 16; ++b) EXPECT_EQ(*ram(job::at(0xD4 + b)), 0x40 + b) << b;
  EXPECT_EQ(word(0x60), 1u);
  EXPECT_EQ(word(0x68), 1u);
  EXPECT_EQ(word(0x0C), 2u);
  // twelve names: name k as entry 11 - k, so each scan passes entry 0
  SetUp();
  state(7);
  word(0x14, 1);
  for (u32 k = 0; k < 12; ++k) entry(11 - k, "name" + std::to_string(4 + k), 0x100 + k, 0);
  list(12);
  const u64 twelve = own();
  list(kHuge);
  EXPECT_EQ(own(), twelve);
  pass();
  for (u32 k = 0; k < 12; ++k) EXPECT_EQ(word(0x80 + 4 * k), 0x100u + k) << k;
  EXPECT_EQ(word(0x7C), 0xFFFu);
  EXPECT_EQ(word(0x78), 12u);
  EXPECT_EQ(word(0x14), 0u);
  EXPECT_EQ(word(0x0C), 1u);
}

// ---- the item loop and the block ---------------------------------------------------------------------

TEST_F(JobUpdate, TheItemLoopRunsForFourItemsThenState0x18) {
  constexpr u32 kNumber = 0x397E78, kWait = 0x398318, kDone = 0x397FB0, kCue = 0x398378;
  state(0x14);
  word(0xC0, 9);
  pass();
  EXPECT_EQ(word(0xC0), 0u);
  EXPECT_EQ(word(0x0C), 0x15u);
  for (u32 k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    harness::reset_run();
    harness::script(kNumber, {.v0 = 0x700 + k, .f0 = 0, .writes = {}});
    harness::Outcome o = pass();
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kNumber}));
    EXPECT_EQ(o.calls[0].a[0], 0x89u + k);
    EXPECT_EQ(o.calls[0].a[1], kBlock);
    EXPECT_EQ(o.calls[0].a[2], 0u);
    EXPECT_EQ(o.calls[0].a[3], 0u);
    EXPECT_EQ(word(0xBC), 0x700u + k);
    EXPECT_EQ(word(0x0C), 0x16u);
    // the wait: unchanged while 0x398318 answers non-zero
    harness::reset_run();
    harness::script(kWait, {.v0 = 1, .f0 = 0, .writes = {}});
    o = pass();
    EXPECT_EQ(call_targets(o), (std::vector<u32>{kWait}));
    EXPECT_TRUE(record_stores(o).empty());
    harness::reset_run();
    harness::script(kWait, {.v0 = 0, .f0 = 0, .writes = {}});
    harness::script(kCue, {.v0 = 0x180 + k, .f0 = 0, .writes = {}});
    o = pass();
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kWait, kDone, kCue}));
    EXPECT_EQ(o.calls[1].a[0], 0x700u + k);
    EXPECT_EQ(o.calls[2].a[0], 0x89u + k);
    EXPECT_EQ(word(0x0C), 0xBu);
    EXPECT_EQ(word(0x10), 0x17u);
    EXPECT_EQ(word(0x18), name_at(k));
    EXPECT_EQ(word(0x28), 0x203u);
    EXPECT_EQ(word(0x20), kBlock);
    EXPECT_EQ(word(0x24), 0x180u + k);
    // the chain's end
    state(0x17);
    harness::reset_run();
    pass();
    EXPECT_EQ(word(0xC0), k + 1);
    EXPECT_EQ(word(0x0C), k < 3 ? 0x15u : 0x18u);
  }
}

TEST_F(JobUpdate, TheItemCountIsComparedUnsigned) {
  // +1 giving a top bit set is past 4: state 0x18, charged as the count of 3
  state(0x17);
  word(0xC0, 3);
  const u64 last = own();
  for (const u32 n : {0x7FFFFFFFu, 0xFFFFFFFEu}) {
    SCOPED_TRACE(n);
    state(0x17);
    word(0xC0, n);
    EXPECT_EQ(own(), last);
    const harness::Outcome o = pass();
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(word(0xC0), n + 1);
    EXPECT_EQ(word(0x0C), 0x18u);
    EXPECT_EQ(record_stores(o), (std::vector<u32>{0xC0, 0x0C}));
  }
}

TEST_F(JobUpdate, TheBlockIsPackedForTheChainAndUnpackedAtItsEnd) {
  constexpr u32 kFlush = 0x400460;
  for (const Area& a : kAreas)
    for (u32 i = 0; i < a.bytes; ++i) *ram(a.addr + i) = static_cast<u8>(a.addr + 7 * i);
  std::vector<std::vector<u8>> saved;
  for (const Area& a : kAreas) saved.emplace_back(ram(a.addr), ram(a.addr) + a.bytes);
  state(0x18);
  harness::Outcome o = pass();
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kFlush}));
  EXPECT_EQ(word(0x0C), 0xBu);
  EXPECT_EQ(word(0x10), 0x19u);
  EXPECT_EQ(word(0x18), kHeadName);
  EXPECT_EQ(word(0x28), 0x203u);
  EXPECT_EQ(word(0x20), kBlock);
  EXPECT_EQ(word(0x24), 0x480u);
  const std::vector<u8> packed(ram(kBlock), ram(kBlock) + 0x480);
  // the areas overwritten, then state 0x1B unpacks: state 4 with +0xD0
  for (const Area& a : kAreas) std::memset(ram(a.addr), 0xEE, a.bytes);
  state(0x1B);
  harness::reset_run();
  o = pass();
  EXPECT_TRUE(o.calls.empty());
  for (std::size_t n = 0; n < 4; ++n)
    EXPECT_EQ(std::vector<u8>(ram(kAreas[n].addr), ram(kAreas[n].addr) + kAreas[n].bytes), saved[n]) << n;
  EXPECT_EQ(word(0x0C), 4u);
  EXPECT_EQ(word(0xD0), 1u);
  EXPECT_EQ(word(0x68), 0u);
  // a damaged block: state 2 with +0x68, the areas untouched
  std::memcpy(ram(kBlock), packed.data(), 0x480);
  *ram(kBlock + 0x47F) ^= 1;
  for (const Area& a : kAreas) std::memset(ram(a.addr), 0xEE, a.bytes);
  state(0x1B);
  word(0xD0, 0);
  pass();
  EXPECT_EQ(word(0x0C), 2u);
  EXPECT_EQ(word(0x68), 1u);
  EXPECT_EQ(word(0xD0), 0u);
  for (const Area& a : kAreas) EXPECT_EQ(*ram(a.addr), 0xEEu);
}

// ---- the tail blocks of the next unit ---------------------------------------------------------------

TEST_F(JobUpdate, TheTailBlocksSetTheirStatesAndParameters) {
  struct Case {
    const char* what;
    u32 state;
    u32 want;
    std::vector<std::pair<u32, u32>> after;
  };
  const u32 k = 5;  // the request's index: name 9 of the twelve
  const Case cases[] = {
      {"0x360040: state 8 reading the block", 0x1A, 8,
       {{0x10, 0x1C}, {0x18, kHeadName}, {0x28, 1}, {0x20, kBlock}, {0x24, 0x480}}},
      {"0x36023C: state 8 reading the name", 0x20, 8,
       {{0x10, 0x22}, {0x18, name_at(4 + k)}, {0x28, 1}, {0x20, kBlock}, {0x24, 0x321}}},
      {"0x360348: state 0xE with the name", 0x23, 0xE, {{0x10, 4}, {0x18, name_at(4 + k)}}},
      {"0x360398: state 0xE with 0x4FC150", 0x24, 0xE, {{0x10, 1}, {0x18, kParam4FC150}, {0x68, 1}}},
      {"0x3601C0: state 4", 0x1E, 4, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    state(c.state);
    word(job::kParamIndex, k);
    word(0x80 + 4 * k, 0x321);
    const harness::Outcome o = pass();
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(word(0x0C), c.want);
    for (const auto& [off, v] : c.after) EXPECT_EQ(word(off), v) << "+0x" << std::hex << off;
  }
}

TEST_F(JobUpdate, TheRequestsBytesGoIntoTheBlockAndBackOut) {
  // 0x36014C: +0xB4 bytes from +0xB8 into the block, state 0xB for name k
  for (u32 i = 0; i < 0x40; ++i) *ram(kDest + i) = static_cast<u8>(0x30 + i);
  state(0x1D);
  word(job::kParamIndex, 2);
  word(job::kParamBytes, 0x3F);
  word(job::kParamAddress, kDest);
  pass();
  for (u32 i = 0; i < 0x3F; ++i) EXPECT_EQ(*ram(kBlock + i), 0x30 + i) << i;
  EXPECT_EQ(*ram(kBlock + 0x3F), 0u);
  EXPECT_EQ(word(0x0C), 0xBu);
  EXPECT_EQ(word(0x10), 0x1Fu);
  EXPECT_EQ(word(0x18), name_at(4 + 2));
  EXPECT_EQ(word(0x28), 0x203u);
  EXPECT_EQ(word(0x20), kBlock);
  EXPECT_EQ(word(0x24), 0x3Fu);
  // 0x3602A0: name k's size word of bytes back out to +0xB8, state 4
  for (u32 i = 0; i < 0x40; ++i) *ram(kBlock + i) = static_cast<u8>(0x90 + i);
  std::memset(ram(kDest), 0, 0x40);
  state(0x21);
  word(job::kParamIndex, 7);
  word(0x80 + 4 * 7, 0x21);
  harness::reset_run();
  pass();
  for (u32 i = 0; i < 0x21; ++i) EXPECT_EQ(*ram(kDest + i), 0x90 + i) << i;
  EXPECT_EQ(*ram(kDest + 0x21), 0u);
  EXPECT_EQ(word(0x0C), 4u);
}

// ---- the entries ----------------------------------------------------------------------------------

TEST_F(JobUpdate, TheEntrySweepsEndFromEveryEntry) {
  const auto regs = [](EeContext& c) {
    wr64(kSp + 0x90, 0x1000);  // ra in the frame
    c.gpr[s2].lo = job::kRecord;
    c.gpr[s0].lo = sx(0xFFFFFFFFu);
    c.gpr[a1].lo = 1;
    c.gpr[s1].lo = 0;
    c.gpr[s3].lo = 0;
    c.gpr[s4].lo = job::kRecord;
    c.gpr[s5].lo = 0x410000;
    c.gpr[s6].lo = kBlock;
    c.gpr[s7].lo = 0x410000;
    c.gpr[a0].lo = job::kRecord;  // as the jumps into the next unit leave it
    c.gpr[v0].lo = 2;
    c.gpr[v1].lo = 1;
  };
  const Spans writes = memory_spans();
  // the block's loops leave at every check
  EXPECT_TRUE(u13_dialog::sweep_clean<L>({{kUpdate, 0x360000}}, regs, writes, 0xA0, 8000));
  EXPECT_TRUE(u13_dialog::sweep_clean<H>({{0x360000, 0x360410}}, regs, writes, 0xA0, 8000));
  EXPECT_EQ(harness::entries_in<L>({{kUpdate, 0x360000}}).size() - 1, 47u);
  EXPECT_EQ(harness::entries_in<H>({{0x360000, 0x360410}}).size() - 1, 26u);
}

}  // namespace
