#include "runtime/run_loop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "runtime/clock.h"
#include "runtime/ee_context.h"
#include "runtime/options.h"
#include "runtime/state_request.h"
#include "tests/runtime/run_unit.h"
#include "tests/support/capture_stderr.h"

namespace {

using ps2::live_context;
using ps2::run_state;

constexpr u64 kField = ps2::kPalFieldCycles;
constexpr u64 kIdleStep = 0x24000;

// Every test runs once per process: the halt is never cleared.
class RunLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    rununit::entries.clear();
    rununit::passes = 0;
    rununit::on_spin = nullptr;
  }
  void TearDown() override {
    for (const std::string& p : cleanup_) std::filesystem::remove(p);
  }

  // Halts at the given pass and lets the next budget test see it at once.
  static void halt_at_pass(u64 n) {
    rununit::on_spin = [n](EeContext& c) {
      if (rununit::passes == n) {
        ps2::halt("test done");
        c.budget = 0;
      }
    };
  }

  std::string temp_path(const char* name) {
    const std::string p = (std::filesystem::temp_directory_path() /
                           (std::string("tarnvik-run-loop-") + test_name() + "-" + name))
                              .string();
    cleanup_.push_back(p);
    return p;
  }

  // Tests run side by side in separate processes: names keep their files apart.
  static std::string test_name() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string n = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& ch : n)
      if (ch == '/') ch = '-';
    return n;
  }

  int run(std::vector<std::string>& lines) {
    testsupport::StderrCapture cap;
    const int rc = ps2::run_emulation();
    lines = cap.lines();
    return rc;
  }

  static bool has_line(const std::vector<std::string>& lines, const std::string& l) {
    for (const std::string& x : lines)
      if (x == l) return true;
    return false;
  }

  std::vector<std::string> cleanup_;
};

TEST_F(RunLoop, ClearsPcBitZeroBeforeDispatch) {
  rununit::boot_at(rununit::kSpinner);
  live_context.pc = rununit::kSpinner | 1u;
  halt_at_pass(1);
  std::vector<std::string> lines;
  EXPECT_EQ(run(lines), 0);
  ASSERT_EQ(rununit::entries.size(), 1u);
  EXPECT_EQ(rununit::entries[0].pc, rununit::kSpinner);
}

// A halt inside translated code stops the loop: no dispatch after it.
TEST_F(RunLoop, HaltInTranslatedCodeEndsTheRun) {
  rununit::boot_at(rununit::kSpinner);
  halt_at_pass(7);
  std::vector<std::string> lines;
  run(lines);
  EXPECT_EQ(rununit::passes, 7u);
  EXPECT_EQ(rununit::entries.size(), 1u);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(std::regex_match(lines.back(), std::regex(R"(\[ee\] stopped after 0 frames, \d+ cycles: test done)")))
      << lines.back();
}

// The event queued before the run runs before the first dispatch; the
// kernel's delivery comes between the two (the thread is entered at all).
TEST_F(RunLoop, DueEventsRunBeforeTheFirstDispatch) {
  rununit::boot_at(rununit::kSpinner);
  ps2::schedule_event(0, 0, [] { ps2::vblank(); });
  halt_at_pass(1);
  std::vector<std::string> lines;
  run(lines);
  ASSERT_EQ(rununit::entries.size(), 1u);
  EXPECT_EQ(rununit::entries[0].frame, 1u);
}

struct SliceCase {
  const char* name;
  bool state_loaded;
  i32 budget;      // left of the slice when the run starts
  i64 event_in;    // earliest event this far ahead of now; < 0: none
  i32 expected;    // budget seen by the first dispatch
};

class RunLoopSlice : public RunLoop, public ::testing::WithParamInterface<SliceCase> {};

TEST_P(RunLoopSlice, FirstDispatchBudget) {
  const SliceCase& k = GetParam();
  rununit::boot_at(rununit::kSpinner);
  run_state.state_loaded = k.state_loaded;
  run_state.cycle_base = 1000000;
  run_state.slice = 20000;
  live_context.budget = k.budget;
  if (k.event_in >= 0) ps2::schedule_event(40, ps2::cycle_now() + static_cast<u64>(k.event_in), nullptr);
  halt_at_pass(1);
  std::vector<std::string> lines;
  run(lines);
  ASSERT_EQ(rununit::entries.size(), 1u);
  EXPECT_EQ(rununit::entries[0].budget, k.expected);
}

// Without a loaded state the run starts a 20000-cycle slice whatever is
// queued; a loaded slice is kept while budget is left, else a fresh one is
// sized to the earliest event.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunLoopSlice,
    ::testing::Values(SliceCase{"fresh_no_event", false, 5, -1, 20000},
                      SliceCase{"fresh_event_near", false, 5, 500, 20000},
                      SliceCase{"loaded_budget_left", true, 777, 500, 777},
                      SliceCase{"loaded_spent_no_event", true, 0, -1, 20000},
                      SliceCase{"loaded_overspent_event_near", true, -50, 500, 500},
                      SliceCase{"loaded_spent_event_far", true, 0, 50000, 20000},
                      SliceCase{"loaded_spent_event_next_cycle", true, 0, 1, 1}),
    [](const ::testing::TestParamInfo<SliceCase>& i) { return std::string(i.param.name); });

TEST_F(RunLoop, DeadlockWhenEveryThreadSleepsAndNothingIsQueued) {
  rununit::boot_at(rununit::kSleeper);
  std::vector<std::string> lines;
  EXPECT_EQ(run(lines), 0);
  EXPECT_TRUE(has_line(lines, "[ee] halted: deadlock: every thread waits and no event is pending"));
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(std::regex_match(
      lines.back(),
      std::regex(R"(\[ee\] stopped after 0 frames, \d+ cycles: deadlock: every thread waits and no event is pending)")))
      << lines.back();
}

// While every thread sleeps the clock walks to the next vblank in steps of
// 0x24000 and lands on its due time exactly. Each turn serves one request,
// whose callback posts the next, so the callbacks see every turn's time.
TEST_F(RunLoop, IdleClockStepsToTheNextEvent) {
  rununit::boot_at(rununit::kSleeper);
  ps2::options.frame_limit = 1;
  ps2::schedule_event(0, kField, [] { ps2::vblank(); });
  const std::string path = temp_path("no-such-dir/x.state");
  std::vector<u64> times;
  std::function<void(bool, bool)> again;
  again = [&](bool is_load, bool) {
    EXPECT_FALSE(is_load);
    times.push_back(ps2::cycle_now());
    EXPECT_TRUE(ps2::request_state_op(0, path, again));
  };
  ASSERT_TRUE(ps2::request_state_op(0, path, again));
  std::vector<std::string> lines;
  run(lines);
  EXPECT_EQ(ps2::halt_reason(), "frame limit reached");
  EXPECT_EQ(lines.back(), "[ee] stopped after 1 frames, " + std::to_string(kField) + " cycles: frame limit reached");
  ASSERT_GE(times.size(), 40u);
  // times[0]: before the first dispatch; times[1]: the thread has gone to sleep.
  for (std::size_t i = 2; i < times.size(); ++i) EXPECT_EQ(times[i] - times[i - 1], kIdleStep) << i;
  EXPECT_LT(times.back(), kField);
  EXPECT_LE(kField - times.back(), kIdleStep);
}

TEST_F(RunLoop, FrameLimitWhileTheGuestSpins) {
  rununit::boot_at(rununit::kSpinner);
  ps2::options.frame_limit = 3;
  ps2::schedule_event(0, kField, [] { ps2::vblank(); });
  std::vector<std::string> lines;
  run(lines);
  EXPECT_EQ(run_state.frame, 3u);
  EXPECT_EQ(ps2::halt_reason(), "frame limit reached");
  EXPECT_TRUE(has_line(lines, "[ee] halted: frame limit reached"));
  // The vblank still scheduled its successor.
  EXPECT_NE(ps2::event_due(0), ps2::kNoEvent);
}

TEST_F(RunLoop, SaveStateFrameSavesOnTheTurnAfterItsVblank) {
  rununit::boot_at(rununit::kSpinner);
  const std::string path = temp_path("frame2.state");
  ps2::options.frame_limit = 3;
  ps2::options.save_state_frame = 2;
  ps2::options.save_state_path = path;
  u64 saves_seen_in_code = 0;
  rununit::on_spin = [&](EeContext&) {
    if (run_state.save_due) ++saves_seen_in_code;
  };
  ps2::schedule_event(0, kField, [] { ps2::vblank(); });
  std::vector<std::string> lines;
  run(lines);
  EXPECT_TRUE(std::filesystem::exists(path));
  int saved = 0;
  for (const std::string& l : lines)
    if (l.rfind("[state] saved frame 2 to " + path + " (", 0) == 0) ++saved;
  EXPECT_EQ(saved, 1);
  EXPECT_FALSE(run_state.save_due);
  // Translated code never runs a pass with the save pending.
  EXPECT_EQ(saves_seen_in_code, 0u);
}

TEST_F(RunLoop, SecondRequestIsRefusedAndTheFirstCompletes) {
  rununit::boot_at(rununit::kSpinner);
  halt_at_pass(1);
  const std::string path = temp_path("quick.state");
  std::vector<std::pair<bool, bool>> first, second;
  ASSERT_TRUE(ps2::request_state_op(0, path, [&](bool l, bool ok) { first.emplace_back(l, ok); }));
  EXPECT_EQ(ps2::state_request.kind.load(), 1u);
  EXPECT_FALSE(ps2::request_state_op(1, path, [&](bool l, bool ok) { second.emplace_back(l, ok); }));
  EXPECT_FALSE(ps2::request_state_op(0, path, [&](bool l, bool ok) { second.emplace_back(l, ok); }));
  std::vector<std::string> lines;
  run(lines);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0], std::make_pair(false, true));
  EXPECT_TRUE(second.empty());
  EXPECT_EQ(ps2::state_request.kind.load(), 0u);
  EXPECT_TRUE(std::filesystem::exists(path));
  // The request was served before the guest ran.
  EXPECT_EQ(rununit::entries.size(), 1u);
}

TEST_F(RunLoop, FailedQuickLoadHaltsBeforeTheGuestRuns) {
  rununit::boot_at(rununit::kSpinner);
  const std::string path = temp_path("missing.state");
  std::vector<std::pair<bool, bool>> got;
  ASSERT_TRUE(ps2::request_state_op(1, path, [&](bool l, bool ok) { got.emplace_back(l, ok); }));
  EXPECT_EQ(ps2::state_request.kind.load(), 2u);
  std::vector<std::string> lines;
  run(lines);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], std::make_pair(true, false));
  EXPECT_EQ(ps2::halt_reason(), "Quick load failed. Reload the player to continue safely.");
  EXPECT_TRUE(has_line(lines, "[state] cannot open " + path));
  EXPECT_TRUE(rununit::entries.empty());
}

TEST_F(RunLoop, RequestOfUnknownKindIsRefused) {
  bool called = false;
  for (int kind : {-1, 2, 7}) EXPECT_FALSE(ps2::request_state_op(kind, "x", [&](bool, bool) { called = true; }));
  EXPECT_EQ(ps2::state_request.kind.load(), 0u);
  EXPECT_TRUE(ps2::request_state_op(0, "x", nullptr));
  EXPECT_FALSE(called);
}

TEST_F(RunLoop, AlreadyHaltedGoesStraightToTheEnd) {
  rununit::boot_at(rununit::kSpinner);
  ps2::halt("before the start");
  std::vector<std::string> lines;
  EXPECT_EQ(run(lines), 0);
  EXPECT_TRUE(rununit::entries.empty());
  EXPECT_EQ(lines.back(), "[ee] stopped after 0 frames, 0 cycles: before the start");
}

TEST(BlitOptions, StoresTheWord) {
  EXPECT_EQ(ps2::blit_options(), 0u);
  ps2::set_blit_options(0xDEADBEEF);
  EXPECT_EQ(ps2::blit_options(), 0xDEADBEEFu);
}

}  // namespace
