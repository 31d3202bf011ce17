// The cue request wrappers of unit 0x35C000 (with the harness probes). Unit
// 0x398000's cue routines are the test's scripted stand-ins: they answer from
// a cue table fixture at 0x509E40 as the description gives them (a cue's
// value is its word +4 less 0x350A, present when that is positive; a run
// answers 0x10000 + the cue for 0x398398 and 0x20000 + the cue for
// 0x398400). The halfword cue_table at 0x4FBF50 is a fixture too.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/common/rpc_stub.h"
#include "tests/generated/common/tables_run.h"

RPC_STUB_SCRIPTED_UNIT(00398000)

namespace {

using namespace unit_test;
namespace rs = rpc_stub;
using u13_tables::kGp;
using u13_tables::kSp;
using L = kit::UnitInfo<0x35C000>;

constexpr u32 kPresent = 0x398358, kValue = 0x398378, kRun = 0x398398, kRunAlt = 0x398400;
constexpr u32 kCues = 0x509E40, kCueTable = 0x4FBF50;

// The fixture's value of cue c: a few cues absent (0 and -1), the rest c * 3.
i32 cue_value(u32 c) {
  if (c == 0x15C || c == 0xC4) return 0;
  if (c == 0x162 || c == 0xC2) return -1;
  return static_cast<i32>(c * 3);
}
// The fixture's cue_table: 0x300 + 5i, but -1 (a halfword with its top bit set) at 63.
i16 table(u32 i) { return i == 63 ? i16{-1} : static_cast<i16>(0x300 + 5 * i); }

void place_cues() {
  for (u32 c = 0; c < 0x400; ++c) wr32(kCues + 16 * c + 4, static_cast<u32>(cue_value(c) + 0x350A));
  for (u32 i = 0; i < 64; ++i) wr16(kCueTable + 2 * i, static_cast<u16>(table(i)));
  // Cue -1, the words just below the table, answers 0x77.
  wr32(kCues - 16 + 4, static_cast<u32>(0x77 + 0x350A));
}

i32 difference(u64 c) { return static_cast<i32>(rd32(kCues + 16 * static_cast<u32>(c) + 4) - 0x350A); }

void script_cues() {
  rs::script(kPresent, [](EeContext& c, const rs::Call& k, unsigned) { c.gpr[v0].lo = difference(k.arg[0]) > 0 ? 1 : 0; });
  rs::script(kValue, [](EeContext& c, const rs::Call& k, unsigned) { c.gpr[v0].lo = sx(static_cast<u32>(difference(k.arg[0]))); });
  rs::script(kRun, [](EeContext& c, const rs::Call& k, unsigned) { c.gpr[v0].lo = 0x10000 + k.arg[0]; });
  rs::script(kRunAlt, [](EeContext& c, const rs::Call& k, unsigned) { c.gpr[v0].lo = 0x20000 + k.arg[0]; });
}

class Cues : public testing::Test {
 protected:
  void SetUp() override {
    use_units<0x35C000, 0x398000>();
    harness::reset_run();
    rs::reset();
    script_cues();
    place_cues();
  }
  void TearDown() override { rs::reset(); }
};

// Charges: a one-call wrapper its words to the call, the call's block and
// three at the return; the present-then-run ones also 2 for the branch
// and 5 at the return.
constexpr u64 one(u32 start, u32 site) { return (site - start) / 4 + 2 + 3; }
constexpr u64 kRunCycles = one(0x35CE40, 0x35CE48);  // cue_run, cue_present, cue_value, cue_run_alt alike

struct Want {
  u32 target;
  u64 a0, a1;  // a1 checked for the runs only
};

struct Case {
  const char* what;
  u32 start;
  u64 a0, a1;
  std::vector<Want> calls;  // the stand-in calls, in order
  u64 v0;
  u64 cycles;
};

void check(const Case& k) {
  SCOPED_TRACE(k.what);
  const harness::Outcome o = u13_tables::run_marked(k.start, [&k](EeContext& c) {
    rs::clear_log();
    c.gpr[a0].lo = k.a0;
    c.gpr[a1].lo = k.a1;
  });
  EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
  const auto& log = rs::log();
  ASSERT_EQ(log.size(), k.calls.size());
  for (std::size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].target, k.calls[i].target) << i;
    EXPECT_EQ(log[i].arg[0], k.calls[i].a0) << i;
    if (k.calls[i].target == kRun || k.calls[i].target == kRunAlt) {
      EXPECT_EQ(log[i].arg[1], k.calls[i].a1) << i;
    }
  }
  EXPECT_EQ(o.cycles, k.cycles);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
}

TEST_F(Cues, ForwardersAndFixedCues) {
  const u64 x = 0x1230;
  const Case cases[] = {
      {"cue_run", 0x35CE40, 0x41, x, {{kRun, 0x41, x}}, 0x10041, kRunCycles},
      {"cue_present, present", 0x35CE60, 0x41, 0, {{kPresent, 0x41, 0}}, 1, kRunCycles},
      {"cue_present, value 0", 0x35CE60, 0x15C, 0, {{kPresent, 0x15C, 0}}, 0, kRunCycles},
      {"cue_value", 0x35CED8, 0x162, 0, {{kValue, 0x162, 0}}, sx(0xFFFFFFFFu), kRunCycles},
      {"cue_value of 0x159 + 3k", 0x35CEF8, 2, 0, {{kValue, 0x15F, 0}}, 0x15F * 3, one(0x35CEF8, 0x35CF08) + kRunCycles},
      {"cue 0x2B", 0x35D028, x, 0, {{kRun, 0x2B, x}}, 0x1002B, one(0x35D028, 0x35D034) + kRunCycles},
      {"cue_table[i] run", 0x35D048, 7, x, {{kRun, sx(static_cast<u32>(table(7))), x}}, 0x10000 + 0x300 + 35,
       one(0x35D048, 0x35D060) + kRunCycles},
      {"cue_table[i] run, the entry -1 sign-extended", 0x35D048, 63, x, {{kRun, sx(0xFFFFFFFFu), x}}, 0xFFFF,
       one(0x35D048, 0x35D060) + kRunCycles},
      {"cue_table[i] value", 0x35D1C8, 9, 0, {{kValue, sx(static_cast<u32>(table(9))), 0}}, (0x300 + 45) * 3,
       one(0x35D1C8, 0x35D1E0) + kRunCycles},
      {"cue_table[i] value, the entry -1 sign-extended", 0x35D1C8, 63, 0, {{kValue, sx(0xFFFFFFFFu), 0}}, 0x77,
       one(0x35D1C8, 0x35D1E0) + kRunCycles},
      {"cue 0x85", 0x35D1F8, x, 0, {{kRun, 0x85, x}}, 0x10085, one(0x35D1F8, 0x35D204) + kRunCycles},
      {"cue 0xC", 0x35D218, x, 0, {{kRun, 0xC, x}}, 0x1000C, one(0x35D218, 0x35D224) + kRunCycles},
      {"cue_run again", 0x35D2A0, 0x99, x, {{kRun, 0x99, x}}, 0x10099, one(0x35D2A0, 0x35D2A8) + kRunCycles},
      {"cue 2 the other way", 0x35D2C0, x, 0, {{kRunAlt, 2, x}}, 0x20002, one(0x35D2C0, 0x35D2CC)},
      {"cue 0x2C", 0x35D2E0, x, 0, {{kRun, 0x2C, x}}, 0x1002C, one(0x35D2E0, 0x35D2EC) + kRunCycles},
      {"cue 0x2D the other way", 0x35D300, 0, 0, {{kRunAlt, 0x2D, 0x82D90}}, 0x2002D, one(0x35D300, 0x35D310) + kRunCycles},
      {"cue 1 the other way", 0x35D328, 0, 0, {{kRunAlt, 1, 0x5010}}, 0x20001, one(0x35D328, 0x35D334) + kRunCycles},
      {"cue 0xBB + 7k the other way", 0x35D348, 3, 0, {{kRunAlt, 0xBB + 21, 0x82D90}}, 0x20000 + 0xBB + 21,
       one(0x35D348, 0x35D360) + kRunCycles},
      {"cue_run_alt", 0x35D3A0, 0x77, x, {{kRunAlt, 0x77, x}}, 0x20077, kRunCycles},
      // 3k and 7k from 32-bit words: a negative k
      {"0xBB + 7k for k = -1", 0x35D348, sx(0xFFFFFFFFu), 0, {{kRunAlt, 0xBB - 7, 0x82D90}}, 0x20000 + 0xBB - 7,
       one(0x35D348, 0x35D360) + kRunCycles},
  };
  for (const Case& k : cases) check(k);
}

TEST_F(Cues, RunOnlyWhenPresent) {
  const u64 x = 0x40;
  constexpr u64 kAbsent = 8 + 2 + kRunCycles + 2 + 5, kPresentRun = kAbsent + 2 + kRunCycles;
  const Case cases[] = {
      {"0x159 + 3k, value 0", 0x35CE80, x, 1, {{kPresent, 0x15C, 0}}, 0, kAbsent},
      {"0x159 + 3k, value -1", 0x35CE80, x, 3, {{kPresent, 0x162, 0}}, 0, kAbsent},
      {"0x159 + 3k runs", 0x35CE80, x, 0, {{kPresent, 0x159, 0}, {kRun, 0x159, x}}, 0x10159, kPresentRun},
      {"0xBD + 7k runs", 0x35CF20, x, 2, {{kPresent, 0xBD + 14, 0}, {kRun, 0xBD + 14, x}}, 0x10000 + 0xBD + 14,
       kPresentRun},
      {"0xBD + 7k absent", 0x35CF20, x, 1, {{kPresent, 0xC4, 0}}, 0, kAbsent},
      {"0xBC + 7k runs", 0x35CF78, x, 0, {{kPresent, 0xBC, 0}, {kRun, 0xBC, x}}, 0x100BC, kPresentRun},
      {"0xBC + 7k for k = -1", 0x35CF78, x, sx(0xFFFFFFFFu), {{kPresent, 0xB5, 0}, {kRun, 0xB5, x}},
       0x100B5, kPresentRun},
      {"the cue given, present", 0x35D408, x, 0x50, {{kPresent, 0x50, 0}, {kRun, 0x50, x}}, 0x10050,
       kPresentRun - 2},
      {"the cue given, absent", 0x35D408, x, 0xC2, {{kPresent, 0xC2, 0}}, 0, kAbsent - 2},
  };
  for (const Case& k : cases) check(k);
}

TEST_F(Cues, TheTwoMappings) {
  const u64 x = 0x5550;
  // the first: a0 = x, a1 = k; the charges with cue_run's seven
  const struct {
    u64 k;
    i32 cue;  // -1: none
    u64 cycles;
  } first[] = {{1, 0x2A, 19}, {2, 0x30, 23}, {0x28, 0x7C, 23}, {0x2A, 0x80, 28},
               {0, -1, 17},   {0x29, -1, 17}, {0x2B, -1, 17}, {sx(0xFFFFFFFFu), -1, 17}};
  for (const auto& m : first) {
    Case k{"first mapping", 0x35CFD0, x, m.k, {}, 0, m.cycles};
    if (m.cue >= 0) {
      k.calls = {{kRun, static_cast<u64>(m.cue), x}};
      k.v0 = 0x10000 + static_cast<u64>(m.cue);
    }
    SCOPED_TRACE(m.k);
    check(k);
  }
  // the second: a0 = k, a1 = x
  const struct {
    u64 k;
    u32 cue;
    u64 cycles;
  } second[] = {{0, 0x29, 18},    {1, 0x2D, 21},    {0x3F, 0xA9, 21}, {0x40, 0xB7, 28}, {0x43, 0xBA, 28},
                {0x44, 0xBE, 28}, {0x47, 0xC1, 28}, {0x48, 0xC5, 28}, {sx(0xFFFFFFFFu), 0x29, 21}};
  for (const auto& m : second) {
    SCOPED_TRACE(m.k);
    check(Case{"second mapping", 0x35D238, m.k, x, {{kRun, m.cue, x}}, 0x10000 + m.cue, m.cycles});
  }
}

TEST_F(Cues, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine =
      harness::entries_in<L>({{0x35CE40, 0x35D078}, {0x35D1C8, 0x35D3C0}, {0x35D408, 0x35D458}});
  ASSERT_EQ(mine.size() - 1, 48u);  // 16 one-call wrappers, two mappings, four present-then-run
  harness::Setup s{.init =
                       [](EeContext& c) {
                         c.gpr[sp].lo = kSp;
                         c.gpr[gp].lo = kGp;
                         for (const u32 off : {0x0u, 0x20u}) wr64(kSp + off, 0x1000);  // ra in either frame
                         c.gpr[a0].lo = 1;
                         c.gpr[a1].lo = 2;
                         c.gpr[s0].lo = 3;
                         c.gpr[s1].lo = 4;
                       },
                   .frame = 0x30};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
