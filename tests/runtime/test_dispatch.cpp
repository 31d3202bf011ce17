#include "runtime/dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "generated/units/common/units.h"
#include "runtime/clock.h"
#include "runtime/options.h"
#include "tests/support/capture_stderr.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

// ---- fixtures ------------------------------------------------------------

// Several tests count the halt line, which ps2::halt prints only for the
// first halt of a run: every test starts unhalted, also when the whole
// binary runs in one process.
class FreshHalt : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    ps2::run_state.halted.store(false);
    ps2::run_state.halt_reason.clear();
  }
};
const bool g_fresh_halt = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new FreshHalt);
  return true;
}();

// Tables hold 64 words whatever the record's size, so a lookup that strays past
// a small unit reads a known zero instead of someone else's memory.
using Table = std::array<u16, 64>;

Table table_of(std::initializer_list<std::pair<u32, u16>> offsets) {
  Table t{};
  for (const auto& [off, entry] : offsets) t[off / 4] = entry;
  return t;
}

struct Call {
  int unit;
  u32 entry;
  u32 depth;
  u32 pc;  // ctx.pc when the unit was entered
};

std::vector<Call> g_calls;

// A translated unit as the dispatcher sees it: notes the entry and leaves
// through the host-call return address.
template <int Unit>
void unit_fn(EeContext& ctx, u32 entry, u32 depth) {
  g_calls.push_back({Unit, entry, depth, ctx.pc});
  ctx.pc = 0x1000;
}

template <int Unit>
Step unit_step(EeContext& ctx, u32 entry, u32 depth) {
  g_calls.push_back({Unit, entry, depth, ctx.pc});
  ctx.pc = 0x1000;
  return kStepDone;
}

bool operator==(const Call& a, const Call& b) {
  return a.unit == b.unit && a.entry == b.entry && a.depth == b.depth && a.pc == b.pc;
}

std::ostream& operator<<(std::ostream& os, const Call& c) {
  return os << "{unit " << c.unit << ", entry " << c.entry << ", depth " << c.depth << ", pc 0x"
            << std::hex << c.pc << std::dec << "}";
}

EeContext fresh_context(u32 pc) {
  EeContext ctx{};
  ctx.pc = pc;
  return ctx;
}

std::string hex_pc(u32 pc) {
  std::ostringstream os;
  os << "0x" << std::hex << pc;
  return os.str();
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream os;
  os << in.rdbuf();
  return os.str();
}

// A directory of its own for each test that writes files.
struct TempDir {
  TempDir() : path(testsupport::make_temp_dir("tarnvik-dispatch-")) {
    if (path.empty()) std::abort();
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  fs::path path;
};

// Unit 1 covers the host-call return (0x1000) and idle (0x1010) addresses, so a
// dispatcher that forgets to stop at them enters the unit instead.
const Table kLowTable = table_of({{0x00, 1}, {0x04, 2}, {0x10, 3}, {0x14, 4}, {0x20, 5}});
const UnitRecord kLowUnit{0x1000, 0x40, &unit_fn<1>, kLowTable.data(), nullptr};

// ---- addresses that are not guest code --------------------------------------

TEST(DispatchSentinels, ReturnIdleAndOddPcsAreLeftAlone) {
  register_units(&kLowUnit, 1);
  for (u32 pc : {0x1000u, 0x1001u, 0x1010u, 0x1011u, 0x1005u, 0x1015u, 0x1003u, 0x340001u, 0x3u,
                 0xFFFFFFFFu}) {
    SCOPED_TRACE(hex_pc(pc));
    g_calls.clear();
    EeContext ctx = fresh_context(pc);
    testsupport::StderrCapture cap;
    const Step s = ee_dispatch_step(ctx, 0, 4);
    EXPECT_EQ(s.fn, nullptr);
    ee_dispatch(ctx, 0, 4);
    EXPECT_EQ(cap.text(), "");
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(ctx.pc, pc);
  }
  EXPECT_FALSE(ps2::is_halted());
}

TEST(DispatchSentinels, NeighboursOfTheSentinelsAreDispatched) {
  register_units(&kLowUnit, 1);
  // Even addresses are looked up by their word, even a half-word into it.
  const struct {
    u32 pc;
    u32 entry;
  } cases[] = {{0x1004, 2}, {0x1014, 4}, {0x1020, 5}, {0x1002, 1}, {0x1012, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(hex_pc(c.pc));
    g_calls.clear();
    EeContext ctx = fresh_context(c.pc);
    ee_dispatch(ctx, 0, 9);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0], (Call{1, c.entry, 9, c.pc}));
    EXPECT_EQ(ctx.pc, 0x1000u);
  }
  EXPECT_FALSE(ps2::is_halted());
}

// ---- the static table ------------------------------------------------------

// Every unit has its list; routines not written yet answer as misses.
TEST(StaticUnits, TableCoversTheGameCodeInOrder) {
  std::vector<UnitFn> fns;
  for (std::size_t i = 0; i < kUnitCount; ++i) {
    SCOPED_TRACE(i);
    const UnitRecord& u = unit_table[i];
    EXPECT_EQ(u.guest_base, 0x340000u + 0x4000u * i);
    EXPECT_EQ(u.guest_size, 0x4000u);
    EXPECT_NE(u.fn, nullptr);
    ASSERT_NE(u.entries, nullptr);
    EXPECT_NE(u.step, nullptr);
    fns.push_back(u.fn);
  }
  EXPECT_EQ(unit_table[0].fn, &unit_00340000);
  EXPECT_EQ(unit_table[1].fn, &unit_00344000);
  EXPECT_EQ(unit_table[3].fn, &unit_0034c000);
  EXPECT_EQ(unit_table[kUnitCount - 1].fn, &unit_00414000);
  for (std::size_t i = 0; i < fns.size(); ++i)
    for (std::size_t j = i + 1; j < fns.size(); ++j) EXPECT_NE(fns[i], fns[j]) << i << " and " << j;
}

TEST(StaticUnits, OnlyListedWordsCountAsCodeAndEveryDispatchStillMisses) {
  register_static_units();
  for (u32 pc = 0x33FF00; pc < 0x340000; pc += 4) ASSERT_FALSE(unit_has_code(pc)) << hex_pc(pc);
  EXPECT_TRUE(unit_has_code(0x340000));
  EXPECT_TRUE(unit_has_code(0x344000));
  EXPECT_TRUE(unit_has_code(0x348000));
  EXPECT_FALSE(unit_has_code(0x344004));
  EXPECT_FALSE(unit_has_code(0x34A1D0));
  EXPECT_TRUE(unit_has_code(0x343F98));
  EXPECT_FALSE(unit_has_code(0x340008));
  for (u32 pc = 0x418000; pc < 0x418100; pc += 4) ASSERT_FALSE(unit_has_code(pc)) << hex_pc(pc);
  // 0x3C0000's first entry is its base; 0x414000's last entry is 0x415648.
  EXPECT_TRUE(unit_has_code(0x3C0000));
  EXPECT_TRUE(unit_has_code(0x415648));
  EXPECT_FALSE(unit_has_code(0x415660));
  // Below, inside a unit between entries (twice), at a listed entry of an
  // unwritten routine, past the covered range.
  for (u32 pc : {0x33FFFCu, 0x344004u, 0x41564Cu, 0x344030u, 0x3CB148u, 0x418000u}) {
    SCOPED_TRACE(hex_pc(pc));
    EeContext ctx = fresh_context(pc);
    testsupport::StderrCapture cap;
    ee_dispatch(ctx, 0, 0);
    const auto lines = cap.lines();
    ASSERT_FALSE(lines.empty());
    char head[40];
    std::snprintf(head, sizeof head, "[ee] no translated code at 0x%08X", pc);
    EXPECT_EQ(lines[0].rfind(head, 0), 0u) << lines[0];
    EXPECT_EQ(ctx.pc, pc + 1);
  }
  EXPECT_TRUE(ps2::is_halted());
}

TEST(StaticUnits, AnUnwrittenRoutineEnteredDirectlyReportsAMissAtItsEntry) {
  register_static_units();
  EeContext ctx = fresh_context(0x344040);
  testsupport::StderrCapture cap;
  unit_00344000(ctx, 2, 3);
  const auto lines = cap.lines();
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "[ee] no translated code at 0x00344030 (ra 0x00000000)");
  EXPECT_EQ(ctx.pc, 0x344031u);
  EXPECT_EQ(ps2::halt_reason(), "missing code at 0x00344030 (ra 0x00000000)");
}

// ---- the miss report -------------------------------------------------------

// Register n holds 0xNNNNNNNN in its low half and ones above, so a dump that
// prints 64 bits, starts at r0 or shifts by one shows up.
void fill_registers(EeContext& ctx) {
  for (u32 n = 0; n < 32; ++n) ctx.gpr[n].lo = 0xFFFFFFFF00000000ull | (0x01010101u * n);
  ctx.gpr[0].lo = 0xEEEEEEEEEEEEEEEEull;
  for (u32 n = 0; n < 32; ++n) ctx.gpr[n].hi = 0xABABABABABABABABull;
}

TEST(MissReport, PrintsRegistersHaltsAndStepsPastThePc) {
  EeContext ctx = fresh_context(0x00ABCDE0);
  fill_registers(ctx);
  EeContext before = ctx;
  testsupport::StderrCapture cap;
  ee_dispatch(ctx, 0, 0);  // nothing registered: every lookup fails
  const std::vector<std::string> expected = {
      "[ee] no translated code at 0x00ABCDE0 (ra 0x1F1F1F1F)",
      "[ee]   r1  01010101 02020202 03030303 04040404",
      "[ee]   r5  05050505 06060606 07070707 08080808",
      "[ee]   r9  09090909 0A0A0A0A 0B0B0B0B 0C0C0C0C",
      "[ee]   r13 0D0D0D0D 0E0E0E0E 0F0F0F0F 10101010",
      "[ee]   r17 11111111 12121212 13131313 14141414",
      "[ee]   r21 15151515 16161616 17171717 18181818",
      "[ee]   r25 19191919 1A1A1A1A 1B1B1B1B 1C1C1C1C",
      "[ee]   r29 1D1D1D1D 1E1E1E1E 1F1F1F1F 00000000",
      "[ee] halted: missing code at 0x00ABCDE0 (ra 0x1F1F1F1F)",
  };
  EXPECT_EQ(cap.lines(), expected);
  EXPECT_TRUE(ps2::is_halted());
  EXPECT_EQ(ps2::halt_reason(), "missing code at 0x00ABCDE0 (ra 0x1F1F1F1F)");
  EXPECT_EQ(ctx.pc, 0x00ABCDE1u);
  before.pc = ctx.pc;
  EXPECT_EQ(std::memcmp(&before, &ctx, sizeof ctx), 0) << "the report changed more than the pc";
}

TEST(MissReport, UnregisteredDispatcherMissesEverywhere) {
  // Whatever an earlier test of this process registered, one record far from
  // every address below leaves them all unregistered.
  const Table far_table = table_of({{0x00, 1}});
  const UnitRecord far_unit{0x20000000, 0x40, &unit_fn<1>, far_table.data(), nullptr};
  register_units(&far_unit, 1);
  for (u32 pc : {0x0u, 0x4u, 0x1004u, 0x340000u, 0xFFFFFFFCu}) {
    SCOPED_TRACE(hex_pc(pc));
    EXPECT_FALSE(unit_has_code(pc));
    EeContext ctx = fresh_context(pc);
    testsupport::StderrCapture cap;
    ee_dispatch(ctx, 0, 0);
    const auto lines = cap.lines();
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(ctx.pc, pc + 1);
  }
}

TEST(MissReport, ADirectReportTakesThePcAsItIs) {
  // Translated code reports misses itself; the dispatcher's filters do not apply.
  const struct {
    u32 pc;
    const char* line;
  } cases[] = {
      {0x1010, "[ee] no translated code at 0x00001010 (ra 0x00000000)"},
      {0x1235, "[ee] no translated code at 0x00001235 (ra 0x00000000)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EeContext ctx = fresh_context(c.pc);
    testsupport::StderrCapture cap;
    ee_report_miss(ctx);
    const auto lines = cap.lines();
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(lines[0], c.line);
    EXPECT_EQ(ctx.pc, c.pc + 1);
  }
}

TEST(MissReport, EveryMissReportsAndTheLastReasonStands) {
  // ps2::halt prints its line once; the dispatcher's own report comes every time.
  EeContext ctx = fresh_context(0x2000);
  ctx.gpr[31].lo = 0x123456789ull;
  testsupport::StderrCapture cap;
  ee_dispatch(ctx, 0, 0);
  ctx.pc = 0x2000;
  ee_dispatch(ctx, 0, 0);
  ctx.pc = 0x2008;
  ee_dispatch(ctx, 0, 0);
  const auto lines = cap.lines();
  ASSERT_EQ(lines.size(), 10u + 9u + 9u);
  EXPECT_EQ(lines[0], "[ee] no translated code at 0x00002000 (ra 0x23456789)");
  EXPECT_EQ(lines[9], "[ee] halted: missing code at 0x00002000 (ra 0x23456789)");
  EXPECT_EQ(lines[10], "[ee] no translated code at 0x00002000 (ra 0x23456789)");
  EXPECT_EQ(lines[19], "[ee] no translated code at 0x00002008 (ra 0x23456789)");
  EXPECT_EQ(ps2::halt_reason(), "missing code at 0x00002008 (ra 0x23456789)");
  EXPECT_EQ(ctx.pc, 0x2009u);
}

// ---- the misses file -------------------------------------------------------

void miss_at(u32 pc) {
  EeContext ctx = fresh_context(pc);
  ee_dispatch(ctx, 0, 0);
  ASSERT_EQ(ctx.pc, pc + 1);
}

TEST(MissesFile, AppendsEachAddressOnceInLowerCaseHex) {
  TempDir dir;
  const fs::path file = dir.path / "misses.txt";
  { std::ofstream(file, std::ios::binary) << "earlier run\n"; }
  ps2::options.misses_path = file.string();
  register_units(&kLowUnit, 1);
  testsupport::StderrCapture cap;
  for (u32 pc : {0x00ABCDE0u, 0x340000u, 0x00ABCDE0u, 0x1008u, 0x340000u, 0x4u, 0xFFFFFFFCu})
    miss_at(pc);
  const auto lines = cap.lines();
  EXPECT_EQ(read_file(file), "earlier run\nabcde0\n340000\n1008\n4\nfffffffc\n");
  std::size_t reports = 0;
  for (const auto& l : lines) reports += l.rfind("[ee] no translated code", 0) == 0;
  EXPECT_EQ(reports, 7u) << "a repeated address is reported again, only not listed again";
}

TEST(MissesFile, AMissWithoutAPathWritesNothing) {
  TempDir dir;
  const fs::path old_cwd = fs::current_path();
  fs::current_path(dir.path);
  ps2::options.misses_path.clear();
  {
    testsupport::StderrCapture cap;
    miss_at(0x5000);
    EXPECT_EQ(cap.lines().size(), 10u);
  }
  fs::current_path(old_cwd);
  EXPECT_TRUE(fs::is_empty(dir.path));
  EXPECT_TRUE(ps2::is_halted());
}

TEST(MissesFile, EachFileListsItsOwnAddresses) {
  // A miss before any file is named lists nothing and is listed later; a
  // second file starts its own list.
  TempDir dir;
  const fs::path first = dir.path / "first.txt", second = dir.path / "second.txt";
  testsupport::StderrCapture cap;
  ps2::options.misses_path.clear();
  miss_at(0x6000);
  ps2::options.misses_path = first.string();
  miss_at(0x6000);
  miss_at(0x6004);
  ps2::options.misses_path = second.string();
  miss_at(0x6004);
  miss_at(0x6004);
  ps2::options.misses_path.clear();
  EXPECT_EQ(read_file(first), "6000\n6004\n");
  EXPECT_EQ(read_file(second), "6004\n");
}

TEST(MissesFile, AnUnopenablePathLosesTheLineButIsNamed) {
  TempDir dir;
  const fs::path file = dir.path / "no-such-dir" / "misses.txt";
  ps2::options.misses_path = file.string();
  EeContext ctx = fresh_context(0x6000);
  testsupport::StderrCapture cap;
  ee_dispatch(ctx, 0, 0);
  const auto lines = cap.lines();
  ASSERT_EQ(lines.size(), 11u) << "the report and the path that could not be written";
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "[misses] cannot write " + file.string() + ": No such file or directory"),
            1);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[ee] no translated code at 0x00006000 (ra 0x00000000)"),
            lines.end());
  EXPECT_EQ(lines.back(), "[ee] halted: missing code at 0x00006000 (ra 0x00000000)");
  EXPECT_EQ(ctx.pc, 0x6001u);
  EXPECT_FALSE(fs::exists(file.parent_path()));
}

// ---- registration ------------------------------------------------------------

const Table kTableA = table_of({{0x00, 1}, {0x08, 2}, {0x3C, 3}});
const Table kTableB = table_of({{0x00, 4}, {0x10, 5}});
const Table kTableC = table_of({{0x00, 6}, {0x04, 7}, {0x10, 8}});

// Dispatches pc and returns the unit and entry that ran, or {0, 0} after a miss.
std::pair<int, u32> who_runs(u32 pc) {
  g_calls.clear();
  EeContext ctx = fresh_context(pc);
  testsupport::StderrCapture cap;
  ee_dispatch(ctx, 0, 0);
  if (g_calls.empty()) {
    EXPECT_EQ(ctx.pc, pc + 1) << hex_pc(pc);
    return {0, 0};
  }
  EXPECT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].pc, pc);
  return {g_calls[0].unit, g_calls[0].entry};
}

struct Expect {
  u32 pc;
  int unit;  // 0: miss
  u32 entry;
};

void expect_routes(std::initializer_list<Expect> cases) {
  for (const Expect& e : cases) {
    SCOPED_TRACE(hex_pc(e.pc));
    EXPECT_EQ(who_runs(e.pc), std::make_pair(e.unit, e.entry));
    EXPECT_EQ(unit_has_code(e.pc), e.unit != 0);
  }
}

TEST(Registration, PagesFollowTheFirstRecordAndLeaveGaps) {
  const UnitRecord recs[] = {
      {0x10000, 0x40, &unit_fn<1>, kTableA.data(), nullptr},
      {0x10040, 0x40, &unit_fn<2>, kTableB.data(), nullptr},
      {0x10100, 0x40, &unit_fn<3>, kTableC.data(), nullptr},  // pages 2 and 3 empty
  };
  register_units(recs, std::size(recs));
  expect_routes({
      {0xFFFC, 0, 0},    // below the first base
      {0x10000, 1, 1},
      {0x10008, 1, 2},
      {0x1003C, 1, 3},   // last word of a unit
      {0x10004, 0, 0},   // a word without an entry
      {0x10040, 2, 4},   // first word of the next
      {0x10050, 2, 5},
      {0x10080, 0, 0},   // a page nobody holds
      {0x100FC, 0, 0},
      {0x10104, 3, 7},
      {0x10140, 0, 0},   // past the last page
      {0x90000000, 0, 0},
  });
}

TEST(Registration, PageSizeIsDividedNotRounded) {
  // 0x30-byte pages: a lookup by a power-of-two shift lands on the wrong page.
  const UnitRecord recs[] = {
      {0x20000, 0x30, &unit_fn<1>, kTableA.data(), nullptr},
      {0x20030, 0x30, &unit_fn<2>, kTableB.data(), nullptr},
      {0x20090, 0x30, &unit_fn<3>, kTableC.data(), nullptr},
  };
  register_units(recs, std::size(recs));
  expect_routes({
      {0x20008, 1, 2},
      {0x20040, 2, 5},
      {0x20060, 0, 0},  // page 2 is empty
      {0x20090, 3, 6},
      {0x200A0, 3, 8},
      {0x200C0, 0, 0},  // past the last page
  });
}

TEST(Registration, OffsetIsNotCheckedAgainstTheUnitSize) {
  // The first record sets 0x80-byte pages; the second is smaller but answers for
  // its whole page.
  const Table wide = table_of({{0x3C, 9}, {0x60, 10}});
  const UnitRecord recs[] = {
      {0x30000, 0x80, &unit_fn<1>, kTableA.data(), nullptr},
      {0x30080, 0x40, &unit_fn<2>, wide.data(), nullptr},
  };
  register_units(recs, std::size(recs));
  expect_routes({
      {0x300BC, 2, 9},
      {0x300E0, 2, 10},
      {0x3003C, 1, 3},
  });
}

TEST(Registration, LaterRecordOnTheSamePageWins) {
  const UnitRecord recs[] = {
      {0x10000, 0x40, &unit_fn<1>, kTableA.data(), nullptr},
      {0x10040, 0x40, &unit_fn<2>, kTableB.data(), nullptr},
      {0x10040, 0x40, &unit_fn<3>, kTableC.data(), nullptr},
  };
  register_units(recs, std::size(recs));
  expect_routes({
      {0x10000, 1, 1},
      {0x10040, 3, 6},
      {0x10044, 3, 7},
      {0x10050, 3, 8},
  });
}

TEST(Registration, OfTwoRecordsForOneBaseTheOneGivenLaterWins) {
  // Enough records, given in descending order, that the sort cannot get away
  // with a simple insertion pass.
  std::vector<UnitRecord> recs;
  for (u32 i = 24; i-- > 0;) {
    recs.push_back({0x10000 + 0x40 * i, 0x40, &unit_fn<1>, kTableA.data(), nullptr});
    recs.push_back({0x10000 + 0x40 * i, 0x40, &unit_fn<2>, kTableB.data(), nullptr});
  }
  register_units(recs.data(), recs.size());
  for (u32 i = 0; i < 24; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(who_runs(0x10000 + 0x40 * i), std::make_pair(2, 4u));
  }
}

TEST(Registration, RecordOffItsPageStartReplacesAndReadsFromItsBase) {
  // 0x10050 falls on the page of 0x10040 and, given later, takes it over; the
  // part of the page before its base has no code rather than a wild read.
  const UnitRecord recs[] = {
      {0x10000, 0x40, &unit_fn<1>, kTableA.data(), nullptr},
      {0x10040, 0x40, &unit_fn<2>, kTableB.data(), nullptr},
      {0x10050, 0x40, &unit_fn<3>, kTableC.data(), nullptr},
  };
  register_units(recs, std::size(recs));
  expect_routes({
      {0x10040, 0, 0},
      {0x10050, 3, 6},
      {0x10054, 3, 7},
      {0x1007C, 0, 0},
  });
}

TEST(Registration, UnsortedRecordsAreSortedUnsigned) {
  // Given last-first; the true first record's size sets the pages. 0x90000000
  // sorts after 0x10000000 only when compared unsigned.
  const UnitRecord recs[] = {
      {0x90000000, 0x08000000, &unit_fn<3>, kTableC.data(), nullptr},
      {0x30000000, 0x10000000, &unit_fn<2>, kTableB.data(), nullptr},
      {0x10000000, 0x10000000, &unit_fn<1>, kTableA.data(), nullptr},
  };
  register_units(recs, std::size(recs));
  expect_routes({
      {0x10000008, 1, 2},
      {0x30000010, 2, 5},
      {0x20000000, 0, 0},
      {0x90000004, 3, 7},
      {0xA0000000, 0, 0},
  });
}

TEST(Registration, RecordsAreCopiedAndReplacedWhole) {
  std::vector<UnitRecord> recs = {
      {0x10000, 0x40, &unit_fn<1>, kTableA.data(), nullptr},
      {0x10040, 0x40, &unit_fn<2>, kTableB.data(), nullptr},
  };
  register_units(recs.data(), recs.size());
  recs[0].fn = &unit_fn<7>;
  recs.assign(100, UnitRecord{0, 0, nullptr, nullptr, nullptr});  // the caller's storage is gone
  expect_routes({{0x10000, 1, 1}, {0x10040, 2, 4}});

  const UnitRecord only_c{0x10100, 0x40, &unit_fn<3>, kTableC.data(), nullptr};
  register_units(&only_c, 1);
  expect_routes({{0x10000, 0, 0}, {0x10040, 0, 0}, {0x10100, 3, 6}});
}

TEST(Registration, AnEmptyRegistrationChangesNothing) {
  const UnitRecord recs[] = {
      {0x10000, 0x40, &unit_fn<1>, kTableA.data(), nullptr},
      {0x10100, 0x40, &unit_fn<3>, kTableC.data(), nullptr},
  };
  register_units(recs, std::size(recs));
  register_units(nullptr, 0);
  register_units(recs, 0);
  expect_routes({{0x10000, 1, 1}, {0x10104, 3, 7}, {0x10040, 0, 0}});
}

TEST(Registration, AZeroSizedFirstRecordFormsNoPage) {
  // Its size would be the page size: every lookup misses instead of dividing by it.
  const UnitRecord recs[] = {
      {0x10000, 0, &unit_fn<1>, kTableA.data(), nullptr},
      {0x10100, 0x40, &unit_fn<3>, kTableC.data(), nullptr},
  };
  register_units(recs, std::size(recs));
  expect_routes({{0x10000, 0, 0}, {0x10104, 0, 0}, {0x0FFFC, 0, 0}, {0x7FFFFFF0, 0, 0}});
}

// ---- calls, code queries, bad entries, breaks ------------------------------------

TEST(CallIndirect, DispatchesUpToDepth191) {
  register_units(&kLowUnit, 1);
  const struct {
    u32 depth;
    bool enters;
  } cases[] = {{0, true}, {1, true}, {191, true}, {192, false}, {193, false}, {0xFFFFFFFF, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    g_calls.clear();
    EeContext ctx = fresh_context(0x7777);
    ee_call_indirect(ctx, 0x1014, c.depth);
    if (c.enters) {
      ASSERT_EQ(g_calls.size(), 1u);
      EXPECT_EQ(g_calls[0], (Call{1, 4, c.depth, 0x1014}));
      EXPECT_EQ(ctx.pc, 0x1000u);
    } else {
      EXPECT_TRUE(g_calls.empty());
      EXPECT_EQ(ctx.pc, 0x1014u);
    }
  }
}

TEST(CallIndirect, TooDeepLeavesEvenAMissForLater) {
  register_units(&kLowUnit, 1);
  EeContext ctx = fresh_context(0);
  {
    testsupport::StderrCapture cap;
    ee_call_indirect(ctx, 0x1008, 192);
    EXPECT_EQ(cap.text(), "");
  }
  EXPECT_EQ(ctx.pc, 0x1008u);
  EXPECT_FALSE(ps2::is_halted());
  testsupport::StderrCapture cap;
  ee_call_indirect(ctx, 0x1008, 191);
  EXPECT_EQ(ctx.pc, 0x1009u);
  EXPECT_TRUE(ps2::is_halted());
}

TEST(UnitHasCode, AnswersForTheWordWithoutSpecialAddresses) {
  const Table t = table_of({{0x00, 1}, {0x10, 2}, {0x24, 3}});
  const UnitRecord recs[] = {
      {0x1000, 0x40, &unit_fn<1>, t.data(), nullptr},
      {0x340000, 0x40, &unit_fn<2>, t.data(), nullptr},
  };
  register_units(recs, std::size(recs));
  const struct {
    u32 pc;
    bool code;
  } cases[] = {
      {0x340024, true},  {0x340025, true},  {0x340026, true},  {0x340027, true},
      {0x340028, false}, {0x340020, false}, {0x340001, true},  {0x1000, true},
      {0x1010, true},    {0x1011, true},    {0x1004, false},   {0xFFC, false},
      {0x340040, false}, {0x200000, false}, {0x0, false},      {0xFFFFFFFF, false},
  };
  for (const auto& c : cases) EXPECT_EQ(unit_has_code(c.pc), c.code) << hex_pc(c.pc);
  EXPECT_FALSE(ps2::is_halted());
}

TEST(BadEntry, ReportsHaltsAndRequestsUnwind) {
  const struct {
    u32 pc;
    u32 base;
    const char* line;
    u32 after;
  } cases[] = {
      {0x340010, 0x340000, "[ee] bad entry into unit 0x00340000 for pc 0x00340010", 0x340011},
      {0x41ABCD, 0x418000, "[ee] bad entry into unit 0x00418000 for pc 0x0041ABCD", 0x41ABCD},
  };
  bool first = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EeContext ctx = fresh_context(c.pc);
    fill_registers(ctx);
    EeContext before = ctx;
    testsupport::StderrCapture cap;
    ee_bad_entry(ctx, c.base);
    std::vector<std::string> expected = {c.line};
    if (first) expected.push_back("[ee] halted: bad entry");
    first = false;
    EXPECT_EQ(cap.lines(), expected);
    EXPECT_TRUE(ps2::is_halted());
    EXPECT_EQ(ps2::halt_reason(), "bad entry");
    EXPECT_EQ(ctx.pc, c.after);
    before.pc = ctx.pc;
    EXPECT_EQ(std::memcmp(&before, &ctx, sizeof ctx), 0);
  }
}

TEST(Break, ReportsTheGivenPcAndChangesNothing) {
  EeContext ctx = fresh_context(0x123450);
  fill_registers(ctx);
  ctx.gpr[31].lo = 0xFFFFFFFF8034ABCCull;
  const EeContext before = ctx;
  testsupport::StderrCapture cap;
  ee_break(ctx, 0x0034ABC0);
  EXPECT_EQ(cap.lines(), std::vector<std::string>{"[ee] break at 0x0034ABC0 (ra 0x8034ABCC)"});
  EXPECT_EQ(std::memcmp(&before, &ctx, sizeof ctx), 0);
  EXPECT_FALSE(ps2::is_halted());
}

// ---- units entered as steps ----------------------------------------------------

TEST(StepUnits, DispatcherHandsTheStepBackInsteadOfCallingIt) {
  const Table t = table_of({{0x08, 3}});
  const UnitRecord rec{0x50000, 0x40, &unit_fn<1>, t.data(), &unit_step<2>};
  register_units(&rec, 1);
  g_calls.clear();
  EeContext ctx = fresh_context(0x50008);
  const Step s = ee_dispatch_step(ctx, 0, 7);
  EXPECT_EQ(s.fn, &unit_step<2>);
  EXPECT_EQ(s.entry, 3u);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(ctx.pc, 0x50008u);

  ee_dispatch(ctx, 0, 7);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0], (Call{2, 3, 7, 0x50008}));
  EXPECT_EQ(ctx.pc, 0x1000u);
}

TEST(StepUnits, UnitWithoutAStepIsCalledAndTheStepEnds) {
  const Table t = table_of({{0x08, 3}});
  const UnitRecord rec{0x50000, 0x40, &unit_fn<1>, t.data(), nullptr};
  register_units(&rec, 1);
  g_calls.clear();
  EeContext ctx = fresh_context(0x50008);
  const Step s = ee_dispatch_step(ctx, 0, 12);
  EXPECT_EQ(s.fn, nullptr);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0], (Call{1, 3, 12, 0x50008}));
}

constexpr u32 kHops = 1000000;
u32 g_hops = 0;
bool g_hop_wrong = false;

// Two units that jump to each other through a register, a million times.
template <u32 Other>
Step ping(EeContext& ctx, u32 entry, u32 depth) {
  if (entry != 1 || depth != 5) g_hop_wrong = true;
  ++g_hops;
  ctx.pc = g_hops == kHops ? 0x1010u : Other;
  return Step{&ee_dispatch_step, 0};
}

TEST(StepUnits, LongRegisterJumpChainRunsInBoundedStack) {
  const Table t = table_of({{0x20, 1}});
  const UnitRecord recs[] = {
      {0x60000, 0x40, &unit_fn<1>, t.data(), &ping<0x60060>},
      {0x60040, 0x40, &unit_fn<2>, t.data(), &ping<0x60020>},
  };
  register_units(recs, std::size(recs));
  g_calls.clear();
  EeContext ctx = fresh_context(0x60020);
  ee_dispatch(ctx, 0, 5);
  EXPECT_EQ(g_hops, kHops);
  EXPECT_FALSE(g_hop_wrong) << "a hop saw another entry or depth";
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(ctx.pc, 0x1010u);
  EXPECT_FALSE(ps2::is_halted());
}

}  // namespace
