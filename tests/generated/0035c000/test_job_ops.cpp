// The job record's state setters, operation starts and completion poll of
// unit 0x35C000 (with the harness probes) on a fixture record at 0x617300;
// the library routines are recording stubs, the completion query scripted to
// write its code and result through the addresses it is given. The filing
// table at 0x4FC0C0 is a fixture.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "generated/units/common/dialog_records.h"
#include "tests/generated/common/dialog_run.h"

namespace {

using namespace unit_test;
using u13_dialog::kSp;
namespace job = dialog_records::job;
using L = kit::UnitInfo<0x35C000>;

// The poll is the routine under test. The query is the call it makes, answered by a script, and
// the table holds the addresses of the poll's own filing blocks.
constexpr u32 kPoll = 0x35F180, kQuery = 0x406BC0, kFilingTable = 0x4FC0C0;
// The filing blocks; which code leads to which is game data, placed here.
constexpr u32 kFileResultCheck = 0x35F208, kFileHandle = 0x35F220, kFile38 = 0x35F228, kFileSet54 = 0x35F230,
              kFileClear54 = 0x35F298, kFileDefault = 0x35F2BC;
// The table is indexed by code minus one, so it serves codes 1 to 18: code 1 goes to the result
// check, 5 to the block that clears +0x54, and 6 to 18 to the default.
constexpr u32 kTable[18] = {kFileResultCheck, kFileHandle, kFile38,      kFileSet54,   kFileClear54, kFileDefault,
                            kFileDefault,     kFileDefault, kFileDefault, kFileDefault, kFileDefault, kFileDefault,
                            kFileDefault,     kFileDefault, kFileDefault, kFileDefault, kFileDefault, kFileDefault};

// For example, +0x54 starts as 0x7054. No field starts at zero, so clearing one is always visible,
// and a value copied from the wrong field is recognisable.
u32 base_word(u32 off) { return 0x7000 + off; }  // every field distinct before a run

// Tests here change a few words of a patterned record and then compare all of it, so a stray store
// in a field that no case mentions also fails.
class JobOps : public UnitTest<0x35C000, 0x404000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    for (u32 off = 0; off < job::kEnd; off += 4) wr32(job::at(off), base_word(off));
    for (u32 i = 0; i < 18; ++i) wr32(kFilingTable + 4 * i, kTable[i]);
  }
  // a0 is set to the record first and the caller's function runs after it, so a test can add
  // registers or override a0. The function may be empty and is checked before use.
  static harness::Outcome call(u32 routine, std::function<void(EeContext&)> regs = {}) {
    return u13_dialog::run_on(
        routine, {{job::kRecord, job::kEnd}},
        [regs = std::move(regs)](EeContext& c) {
          c.gpr[a0].lo = job::kRecord;
          if (regs) regs(c);
        },
        {{job::kRecord, job::kEnd}});
  }
  // The record against its start with `changed` applied.
  static void expect_record(std::vector<std::pair<u32, u32>> changed) {
    for (u32 off = 0; off < job::kEnd; off += 4) {
      u32 want = base_word(off);
      // There is no early exit, so the last pair for an offset wins. Callers rely on this: {0x08,
      // 2} followed by {0x08, 0} expects 0.
      for (const auto& [o, v] : changed)
        if (o == off) want = v;
      EXPECT_EQ(rd32(job::at(off)), want) << "+0x" << std::hex << off;
    }
  }
};

// ---- the state setters ------------------------------------------------------------------------

TEST_F(JobOps, EachSetterStoresItsParametersThenItsState) {
  struct Case {
    u32 routine, state;
    std::vector<std::pair<u32, u32>> stores;  // in order, the state's last
  };
  // a1 = 0xA1, a2 = 0xA2, a3 = 0xA3, t0 = 0xB0, t1 = 0xB1
  const Case cases[] = {
      {0x35EB20, 0x11, {{0x10, 0xA3}, {0x1C, 0xA1}, {0x48, 0xA2}}},
      {0x35EB38, 0x08, {{0x10, 0xB1}, {0x18, 0xA1}, {0x28, 0xA2}, {0x20, 0xA3}, {0x24, 0xB0}}},
      {0x35EB58, 0x0B, {{0x10, 0xB1}, {0x18, 0xA1}, {0x28, 0xA2}, {0x20, 0xA3}, {0x24, 0xB0}}},
      {0x35EB78, 0x0E, {{0x10, 0xA2}, {0x18, 0xA1}}},
      {0x35EB90, 0x0F, {{0x10, 0xA1}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.routine);
    // The previous setter left its values in the record, so the pattern is restored before each
    // case.
    SetUp();
    const harness::Outcome o = call(k.routine, [](EeContext& c) {
      c.gpr[a1].lo = 0xA1;
      c.gpr[a2].lo = 0xA2;
      c.gpr[a3].lo = 0xA3;
      c.gpr[t0].lo = 0xB0;
      c.gpr[t1].lo = 0xB1;
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.state);
    std::vector<std::pair<u32, u32>> changed = k.stores;
    // The state at +0x0C is expected as the last store, so it never appears in the record ahead of
    // the parameters that belong to it.
    changed.push_back({0x0C, k.state});
    expect_record(changed);
    // The loop below indexes the stores by position, so a wrong count has to stop the test here.
    ASSERT_EQ(o.stores.size(), changed.size());
    for (std::size_t i = 0; i < changed.size(); ++i) EXPECT_EQ(o.stores[i].addr, job::at(changed[i].first)) << i;
    // The charge is two plus one for each store: 0x35EB20 stores three parameters and the state,
    // which makes 6.
    EXPECT_EQ(o.cycles, 2u + changed.size());
    EXPECT_TRUE(o.calls.empty());
  }
}

// ---- the operation starts ---------------------------------------------------------------------

TEST_F(JobOps, EachStartCallsItsRoutineAndNotesItsCodeOnlyWhenAccepted) {
  struct Case {
    u32 routine, target, code;
    // These are the values the called routine must receive. An entry with w is the content of a
    // field before the run, one with r is an address inside the record: w(4) is 0x7004, while r +
    // 0x4C points at the field itself.
    std::vector<u64> args;  // a0-a3, then t0, t1
    std::vector<std::pair<u32, u32>> extra;  // besides +0x08, when accepted
  };
  const u64 r = job::kRecord;
  const auto w = [](u32 off) { return u64{base_word(off)}; };
  // The caller's a1-t0 for the two that take them: 0xA1, 0xA2, 0xA3, 0xB0.
  const Case cases[] = {
      {0x35EDE8, 0x406D08, 1, {w(0), w(4), r + 0x4C, r + 0x50, r + 0x54}, {}},
      {0x35EE38, 0x4066E0, 2, {w(0), w(4), w(0x18), w(0x28)}, {}},
      {0x35EE80, 0x406800, 3, {w(0x2C)}, {}},
      {0x35EEC0, 0x4069B0, 5, {w(0x2C), w(0x20), w(0x24)}, {}},
      {0x35EF08, 0x406A88, 6, {w(0x2C), w(0x20), w(0x24)}, {}},
      {0x35EF50, 0x407138, 0x0F, {w(0), w(4), w(0x18)}, {}},
      {0x35EF98, 0x406E50, 0x0D, {w(0), w(4), 0xA1, 0xA2, 0xA3, 0xB0}, {{0x1C, 0xA1}, {0x28, 0xA2}, {0x34, 0xA3}, {0x30, 0xB0}}},
      {0x35F028, 0x4067C8, 0x0B, {w(0), w(4), 0xA1}, {{0x1C, 0xA1}}},
      {0x35F080, 0x406FC0, 0x0C, {w(0), w(4), w(0x1C), w(0x48)}, {}},
      {0x35F0C8, 0x4070A8, 0x10, {w(0), w(4)}, {}},
      {0x35F108, 0x4074F8, 0x11, {w(0), w(4)}, {}},
  };
  for (const Case& k : cases) {
    // Only an answer of 0 means accepted. Both a positive and a negative answer are tried as
    // refusals.
    for (const u64 answer : {u64{0}, u64{1}, sx(0xFFFFFFFFu)}) {
      SCOPED_TRACE(testing::Message() << std::hex << k.routine << " answer " << answer);
      // SetUp resets the run, so the script for the called routine is installed after it.
      SetUp();
      harness::script(k.target, {.v0 = answer, .f0 = 0, .writes = {}});
      const harness::Outcome o = call(k.routine, [](EeContext& c) {
        c.gpr[a1].lo = 0xA1;
        c.gpr[a2].lo = 0xA2;
        c.gpr[a3].lo = 0xA3;
        c.gpr[t0].lo = 0xB0;
      });
      EXPECT_EQ(o.ctx.gpr[v0].lo, answer);
      EXPECT_EQ(o.ctx.gpr[v1].lo, answer);
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      ASSERT_EQ(o.calls.size(), 1u);
      EXPECT_EQ(o.calls[0].target, k.target);
      for (std::size_t i = 0; i < k.args.size(); ++i) {
        // The fifth and sixth arguments travel in t0 and t1. For 0x35EF98, argument 5 is read from
        // t[1] and must be 0xB0.
        const u64 got = i < 4 ? o.calls[0].a[i] : o.calls[0].t[i - 4];
        EXPECT_EQ(got, k.args[i]) << "argument " << i;
      }
      if (answer == 0) {
        // +0x1C before +0x08, the others after it
        std::vector<std::pair<u32, u32>> changed = k.extra;
        changed.push_back({0x08, k.code});
        expect_record(changed);
        std::vector<u32> order;
        // Stores outside the record are left out, so only the order of the record's own fields is
        // compared.
        for (const harness::Span& s : o.stores)
          if (s.addr >= job::kRecord && s.addr < job::kRecord + job::kEnd) order.push_back(s.addr - job::kRecord);
        std::vector<u32> want;
        for (const auto& [off, v] : k.extra)
          if (off == 0x1C) want.push_back(off);
        want.push_back(0x08);
        for (const auto& [off, v] : k.extra)
          if (off != 0x1C) want.push_back(off);
        // For 0x35EF98 the expected order is 0x1C, 0x08, 0x28, 0x34, 0x30.
        EXPECT_EQ(order, want);
      } else {
        // A refusal leaves the whole record as it was. Even +0x1C, which is stored ahead of the
        // code, is written only once the answer is known.
        expect_record({});
      }
    }
  }
}

// ---- the completion poll ----------------------------------------------------------------------

struct PollCase {
  const char* what;
  u32 noted;  // +0x08 before the run
  // 1 means finished and leads to filing. Any other answer is returned as it is and changes
  // nothing.
  u32 r;      // the query's answer
  u32 code, res;  // what a finished query writes
  std::vector<std::pair<u32, u32>> before;
  u64 v0;
  // These are applied after the starting values and the query's own writes, so a case lists only
  // what the filing leaves behind.
  std::vector<std::pair<u32, u32>> changed;
};

// The script's writes are raw bytes, lowest first: 0xFFFFFFFE is appended as FE FF FF FF.
void le32(std::vector<u8>& b, u32 v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<u8>(v >> (8 * i)));
}

TEST_F(JobOps, ThePollFilesAFinishedOperationOnce) {
  // Every negative result leaves these values, and the cases add to them or override them.
  const std::vector<std::pair<u32, u32>> negative = {{0x64, 0}, {0x68, 0}, {0x6C, 0}, {0x14, 1}, {0x5C, 1}, {0x08, 0}};
  const auto neg = [&negative](std::vector<std::pair<u32, u32>> more, u32 res) {
    std::vector<std::pair<u32, u32>> v = negative;
    v.push_back({0x58, res});
    // The extras go last so that they can replace a common value, as {0x5C, 0} does with the 1 in
    // the common list.
    v.insert(v.end(), more.begin(), more.end());
    return v;
  };
  const u32 m1 = 0xFFFFFFFFu, m2 = 0xFFFFFFFEu;
  // A finished operation is filed by the code the query wrote, not by the one noted before. The
  // code 18 case notes 5, yet +0x54 must stay untouched, which it would not if 5 were used. When
  // code 1 finds +0x54 clear, the stored result becomes -2 but the fields of a negative result are
  // not touched, as the sign was judged on the original 7.
  const PollCase cases[] = {
      {"running", 3, 0, 0, 0, {}, 0, {}},
      {"another answer is passed on", 3, 2, 0, 0, {}, 2, {}},
      {"a negative answer is passed on", 3, 0xFFFFFFFDu, 0, 0, {}, sx(0xFFFFFFFDu), {}},
      // finished, res >= 0, by the table
      {"code 1 with +0x54 set", 1, 1, 1, 7, {{0x54, 5}}, 1, {{0x58, 7}, {0x5C, 1}, {0x08, 0}}},
      {"code 1 with +0x54 clear: -2", 1, 1, 1, 7, {{0x54, 0}}, 1, {{0x58, m2}, {0x5C, 1}, {0x08, 0}}},
      {"code 2: the handle", 2, 1, 2, 9, {}, 1, {{0x58, 9}, {0x2C, 9}, {0x5C, 1}, {0x08, 0}}},
      {"code 3: +0x38", 3, 1, 3, 0, {}, 1, {{0x58, 0}, {0x38, 0}, {0x5C, 1}, {0x08, 0}}},
      {"code 4 sets +0x54", 4, 1, 4, 3, {}, 1, {{0x58, 3}, {0x54, 1}, {0x5C, 1}, {0x08, 0}}},
      {"code 5 clears +0x54", 5, 1, 5, 3, {}, 1, {{0x58, 3}, {0x54, 0}, {0x5C, 1}, {0x08, 0}}},
      {"code 18: the default", 5, 1, 18, 3, {}, 1, {{0x58, 3}, {0x5C, 1}, {0x08, 0}}},
      {"code 19 is past the table", 5, 1, 19, 3, {}, 1, {{0x58, 3}, {0x5C, 1}, {0x08, 0}}},
      {"code 0 is past the table", 5, 1, 0, 3, {}, 1, {{0x58, 3}, {0x5C, 1}, {0x08, 0}}},
      // finished, res < 0
      {"-2", 2, 1, 2, m2, {}, 1, neg({{0x60, 1}, {0x54, 0}}, m2)},
      {"code 0x10 with -1", 0x10, 1, 0x10, m1, {}, 1, neg({{0x5C, 0}}, m1)},
      {"another code with -1", 3, 1, 3, m1, {}, 1, neg({{0x60, 1}, {0x54, 1}}, m1)},
      {"-3", 3, 1, 3, 0xFFFFFFFDu, {}, 1, neg({}, 0xFFFFFFFDu)},
      {"-7", 3, 1, 3, 0xFFFFFFF9u, {}, 1, neg({}, 0xFFFFFFF9u)},
      {"-8, code 1, +0x4C = 1", 1, 1, 1, 0xFFFFFFF8u, {{0x4C, 1}}, 1, neg({}, 0xFFFFFFF8u)},
      {"-8, code 1, +0x4C = 2", 1, 1, 1, 0xFFFFFFF8u, {{0x4C, 2}}, 1, neg({{0x5C, 0}}, 0xFFFFFFF8u)},
      {"-0x80000000, code 2", 2, 1, 2, 0x80000000u, {}, 1, neg({{0x5C, 0}}, 0x80000000u)},
  };
  for (const PollCase& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    wr32(job::at(0x08), k.noted);
    for (const auto& [off, v] : k.before) wr32(job::at(off), v);
    harness::Script s{.v0 = sx(k.r), .f0 = 0, .writes = {}};
    // The query fills in its code and result only when it has finished; for other answers the
    // script writes nothing.
    if (k.r == 1) {
      std::vector<u8> code, res;
      le32(code, k.code);
      le32(res, k.res);
      s.writes = {{ram(job::at(0x08)), code}, {ram(job::at(0x58)), res}};
    }
    harness::script(kQuery, s);
    const harness::Outcome o = call(kPoll);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].a[0], 1u);
    // The query receives the addresses of +0x08 and +0x58, so it overwrites the noted code and the
    // result in place.
    EXPECT_EQ(o.calls[0].a[1], job::at(0x08));
    EXPECT_EQ(o.calls[0].a[2], job::at(0x58));
    std::vector<std::pair<u32, u32>> changed = k.before;
    changed.push_back({0x08, k.noted});
    // The order follows time: noted code, then the query's code, then the filing, which clears
    // +0x08. With any other answer the noted code survives, so the operation can be polled again.
    if (k.r == 1) changed.push_back({0x08, k.code});
    changed.insert(changed.end(), k.changed.begin(), k.changed.end());
    expect_record(changed);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(JobOps, ThePollsLifeCycleAndItsCharges) {
  // nothing noted: -1, no query
  wr32(job::at(0x08), 0);
  harness::Outcome o = call(kPoll);
  EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0xFFFFFFFFu));
  EXPECT_TRUE(o.calls.empty());
  // With nothing noted the poll returns before it calls the query.
  EXPECT_EQ(o.cycles, 13u);
  expect_record({{0x08, 0}});
  // noted and running: 0
  wr32(job::at(0x08), 0x13);
  harness::script(kQuery, {.v0 = 0, .f0 = 0, .writes = {}});
  o = call(kPoll);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(o.cycles, 17u);
  // finished with code 0x13: the default files it once
  std::vector<u8> res;
  le32(res, 4);
  // Only the result is scripted here, so +0x08 keeps 0x13. That is 19, one past the table's last
  // code, and it reaches the default without a table entry.
  harness::script(kQuery, {.v0 = 1, .f0 = 0, .writes = {{ram(job::at(0x58)), res}}});
  o = call(kPoll);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(o.cycles, 26u);
  expect_record({{0x08, 0}, {0x58, 4}, {0x5C, 1}});
  // then nothing is noted any more
  harness::reset_run();
  // The record is deliberately not restored: the zero that the previous poll left in +0x08 is what
  // makes this one return -1 without a query.
  o = call(kPoll);
  EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0xFFFFFFFFu));
  EXPECT_TRUE(o.calls.empty());
}

TEST_F(JobOps, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> mine =
      harness::entries_in<L>({{0x35EB20, 0x35EBA0}, {0x35EDE8, 0x35F148}, {kPoll, 0x35F2D8}});
  // The number of entries is pinned before the sweep, so a change in the ranges or in the entry
  // list shows up here first.
  ASSERT_EQ(mine.size() - 1, 5u + 22u + 8u);
  harness::Setup s{.init =
                       [](EeContext& c) {
                         c.gpr[sp].lo = kSp;
                         // An entry past the start of a routine hasn't saved ra itself but still
                         // reloads it on return, so a value is planted at each offset where a
                         // frame may keep it.
                         for (const u32 off : {0x10u, 0x20u, 0x50u}) wr64(kSp + off, 0x1000);  // ra in each frame
                         c.gpr[a0].lo = job::kRecord;
                         c.gpr[s0].lo = job::kRecord;
                         // An entry just before the poll's jump through the table needs a
                         // destination in t0; the default block lies within the poll.
                         c.gpr[t0].lo = kFileDefault;
                       },
                   .writes = {{job::kRecord, job::kEnd}},
                   .frame = 0x60};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
