#include "runtime/cost.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/capture_stderr.h"
#include "tests/support/env.h"

namespace {

using std::chrono::milliseconds;

constexpr u64 kMs = 1000000;
// sleep_for never returns early on steady time; this only absorbs rounding.
constexpr u64 kSlackNs = kMs / 2;

using testsupport::set_env;
using testsupport::unset_env;

u64 wall_ns() {
  return static_cast<u64>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count());
}

// Totals at one moment, so checks work on differences and stay valid when
// several tests share a process in a manual run.
struct Totals {
  std::array<u64, kCostIdCount> ns{};
  std::array<u64, kCostIdCount> calls{};
  static Totals now() {
    Totals t;
    for (i32 id = 0; id < kCostIdCount; ++id) {
      t.ns[id] = cost_total_ns(id);
      t.calls[id] = cost_total_calls(id);
    }
    return t;
  }
  Totals since(const Totals& before) const {
    Totals d;
    for (i32 id = 0; id < kCostIdCount; ++id) {
      d.ns[id] = ns[id] - before.ns[id];
      d.calls[id] = calls[id] - before.calls[id];
    }
    return d;
  }
};

class CostOn : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(cost_enabled()) << "run with PS2_COST set (empty is fine)"; }
};

TEST_F(CostOn, EmptyValueEnables) {
  const char* v = std::getenv("PS2_COST");
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(cost_enabled());
}

TEST_F(CostOn, NamesInIdOrder) {
  const char* expected[] = {
      "EE-dispatch-runtime", "IOP-sync",       "VU0-exact",     "VU1-entry",
      "IOP-execute",         "IOP-HLE",        "GIF-GS",        "DMAC",
      "VIF",                 "GPU-submit-CPU", "GPU-poll-wait", "GPU-present-CPU",
      "SW-raster",           "SPU2-audio",     "host-present",  "host-pace",
      "VU0-dispatch",
  };
  static_assert(sizeof expected / sizeof expected[0] == kCostIdCount);
  for (i32 id = 0; id < kCostIdCount; ++id) EXPECT_STREQ(cost_name(id), expected[id]) << id;
  EXPECT_STREQ(cost_name(kCostVif), "VIF");
  EXPECT_STREQ(cost_name(kCostVu0Dispatch), "VU0-dispatch");
}

// ---- report ----

// With nothing measured since the snapshot every line is zero; the literal
// lines pin the names, their order and the number format.
TEST_F(CostOn, ReportWithNothingSinceSnapshot) {
  { CostScope before(kCostDmac); }
  report_costs(true);
  testsupport::StderrCapture cap;
  report_costs(false);
  const std::vector<std::string> expected = {
      "[cost] EE-dispatch-runtime exclusive-ms 0.000 calls 0",
      "[cost] IOP-sync exclusive-ms 0.000 calls 0",
      "[cost] VU0-exact exclusive-ms 0.000 calls 0",
      "[cost] VU1-entry exclusive-ms 0.000 calls 0",
      "[cost] IOP-execute exclusive-ms 0.000 calls 0",
      "[cost] IOP-HLE exclusive-ms 0.000 calls 0",
      "[cost] GIF-GS exclusive-ms 0.000 calls 0",
      "[cost] DMAC exclusive-ms 0.000 calls 0",
      "[cost] VIF exclusive-ms 0.000 calls 0",
      "[cost] GPU-submit-CPU exclusive-ms 0.000 calls 0",
      "[cost] GPU-poll-wait exclusive-ms 0.000 calls 0",
      "[cost] GPU-present-CPU exclusive-ms 0.000 calls 0",
      "[cost] SW-raster exclusive-ms 0.000 calls 0",
      "[cost] SPU2-audio exclusive-ms 0.000 calls 0",
      "[cost] host-present exclusive-ms 0.000 calls 0",
      "[cost] host-pace exclusive-ms 0.000 calls 0",
      "[cost] VU0-dispatch exclusive-ms 0.000 calls 0",
  };
  EXPECT_EQ(cap.text().back(), '\n');
  EXPECT_EQ(cap.lines(), expected);
}

struct ReportedLine {
  std::string name;
  double ms = -1;
  long long calls = -1;
};

// Parses one report line; fails the test unless the whole line matches.
ReportedLine parse_line(const std::string& line) {
  ReportedLine r;
  char name[64] = {};
  int used = -1;
  const int n = std::sscanf(line.c_str(), "[cost] %63s exclusive-ms %lf calls %lld%n", name,
                            &r.ms, &r.calls, &used);
  EXPECT_EQ(n, 3) << line;
  EXPECT_EQ(used, static_cast<int>(line.size())) << "trailing text: " << line;
  r.name = name;
  return r;
}

struct Burst {
  i32 id;
  int entries;
  int sleep_ms;  // per entry
};

// Prints differences since the snapshot: what ran before it is left out and
// the totals themselves keep growing.
TEST_F(CostOn, ReportPrintsDifferencesSinceSnapshot) {
  const Burst before_snapshot[] = {{kCostIopSync, 3, 10}, {kCostVif, 2, 0}, {kCostHostPace, 1, 5}};
  const Burst after_snapshot[] = {{kCostIopSync, 1, 0},  {kCostVif, 4, 0},     {kCostGifGs, 2, 3},
                                  {kCostEeDispatchRuntime, 1, 0}, {kCostVu0Dispatch, 5, 0}};
  auto run = [](const Burst& b) {
    for (int i = 0; i < b.entries; ++i) {
      CostScope s(b.id);
      if (b.sleep_ms) std::this_thread::sleep_for(milliseconds(b.sleep_ms));
    }
  };
  for (const Burst& b : before_snapshot) run(b);
  report_costs(true);
  const Totals snap = Totals::now();
  for (const Burst& b : after_snapshot) run(b);
  const Totals delta = Totals::now().since(snap);

  std::array<long long, kCostIdCount> want_calls{};
  std::array<u64, kCostIdCount> min_ns{};
  for (const Burst& b : after_snapshot) {
    want_calls[b.id] += b.entries;
    min_ns[b.id] += static_cast<u64>(b.entries) * static_cast<u64>(b.sleep_ms) * kMs;
  }

  testsupport::StderrCapture cap;
  report_costs(false);
  const std::vector<std::string> lines = cap.lines();
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kCostIdCount));
  for (i32 id = 0; id < kCostIdCount; ++id) {
    SCOPED_TRACE(lines[id]);
    const ReportedLine r = parse_line(lines[id]);
    EXPECT_EQ(r.name, cost_name(id));
    EXPECT_EQ(r.calls, want_calls[id]);
    EXPECT_EQ(delta.calls[id], static_cast<u64>(want_calls[id]));
    EXPECT_GE(r.ms * 1e6 + kSlackNs, static_cast<double>(min_ns[id]));
    // The printed figure is exactly the nanosecond difference in milliseconds.
    char want[128];
    std::snprintf(want, sizeof want, "[cost] %s exclusive-ms %.3f calls %lld", cost_name(id),
                  static_cast<double>(delta.ns[id]) / 1000000.0, want_calls[id]);
    EXPECT_EQ(lines[id], want);
  }
  // Sleeps before the snapshot would show if the report ignored it.
  EXPECT_LT(parse_line(lines[kCostIopSync]).ms, 10.0);
  EXPECT_LT(parse_line(lines[kCostHostPace]).ms, 5.0);
  EXPECT_GE(cost_total_calls(kCostIopSync), 4u);
  EXPECT_GE(cost_total_ns(kCostIopSync), 30 * kMs);
}

// A report does not move the snapshot: two in a row print the same, and a
// new snapshot starts counting afresh.
TEST_F(CostOn, ReportLeavesSnapshotInPlace) {
  report_costs(true);
  for (int i = 0; i < 3; ++i) CostScope s(kCostSpu2Audio);
  std::vector<std::string> first, second, after_new_snapshot;
  {
    testsupport::StderrCapture cap;
    report_costs(false);
    first = cap.lines();
  }
  {
    testsupport::StderrCapture cap;
    report_costs(false);
    second = cap.lines();
  }
  report_costs(true);
  {
    testsupport::StderrCapture cap;
    report_costs(false);
    after_new_snapshot = cap.lines();
  }
  ASSERT_EQ(first.size(), static_cast<std::size_t>(kCostIdCount));
  EXPECT_EQ(first, second);
  EXPECT_EQ(parse_line(first[kCostSpu2Audio]).calls, 3);
  ASSERT_EQ(after_new_snapshot.size(), static_cast<std::size_t>(kCostIdCount));
  EXPECT_EQ(after_new_snapshot[kCostSpu2Audio], "[cost] SPU2-audio exclusive-ms 0.000 calls 0");
}

// ---- nesting ----

struct Node {
  i32 id;
  int sleep_ms;  // own work, outside any child
  std::vector<Node> children;
};

// Sleeps half its own time before the children and half after, so each
// scope's own work sits on both sides of its children.
void run_tree(const Node& n) {
  CostScope s(n.id);
  std::this_thread::sleep_for(milliseconds(n.sleep_ms / 2));
  for (const Node& c : n.children) run_tree(c);
  std::this_thread::sleep_for(milliseconds(n.sleep_ms - n.sleep_ms / 2));
}

void add_expected(const Node& n, std::array<u64, kCostIdCount>& own_ns,
                  std::array<u64, kCostIdCount>& calls) {
  own_ns[n.id] += static_cast<u64>(n.sleep_ms) * kMs;
  calls[n.id] += 1;
  for (const Node& c : n.children) add_expected(c, own_ns, calls);
}

struct TreeCase {
  const char* name;
  Node root;
};

void PrintTo(const TreeCase& tc, std::ostream* os) { *os << tc.name; }

class CostNesting : public CostOn, public ::testing::WithParamInterface<TreeCase> {};

// Every scope's exclusive time holds at least its own work, and together they
// add up to no more than the wall time: time counted twice (a parent not
// subtracting a child, a child counted into a grandparent as well, or a
// scope still parented to a sibling that has left) breaks one of the two.
TEST_P(CostNesting, EachSpanCountedOnce) {
  const TreeCase& tc = GetParam();
  std::array<u64, kCostIdCount> own_ns{}, want_calls{};
  add_expected(tc.root, own_ns, want_calls);

  const Totals before = Totals::now();
  const u64 t0 = wall_ns();
  run_tree(tc.root);
  const u64 wall = wall_ns() - t0;
  const Totals d = Totals::now().since(before);

  u64 sum = 0;
  for (i32 id = 0; id < kCostIdCount; ++id) {
    SCOPED_TRACE(cost_name(id));
    EXPECT_EQ(d.calls[id], want_calls[id]);
    EXPECT_GE(d.ns[id] + kSlackNs, own_ns[id]);
    // Also catches a total driven below zero by over-subtraction.
    EXPECT_LE(d.ns[id], wall);
    sum += d.ns[id];
  }
  EXPECT_LE(sum, wall);
  EXPECT_GT(sum, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, CostNesting,
    ::testing::Values(
        TreeCase{"single", {kCostVu1Entry, 10, {}}},
        TreeCase{"outer_and_inner", {kCostGifGs, 10, {{kCostSwRaster, 30, {}}}}},
        TreeCase{"three_deep",
                 {kCostIopExecute, 8, {{kCostIopHle, 8, {{kCostSpu2Audio, 30, {}}}}}}},
        TreeCase{"siblings",
                 {kCostGpuSubmitCpu, 6, {{kCostGpuPollWait, 20, {}}, {kCostGpuPresentCpu, 20, {}}}}},
        // The first child is empty: if leaving it did not restore the parent,
        // the second would be parented to the gone scope.
        TreeCase{"empty_sibling_then_work",
                 {kCostHostPresent, 6, {{kCostDmac, 0, {}}, {kCostVif, 30, {}}}}},
        TreeCase{"same_id_recursion", {kCostVu0Exact, 6, {{kCostVu0Exact, 6, {{kCostVu0Exact, 20, {}}}}}}},
        TreeCase{"wide_and_deep",
                 {kCostEeDispatchRuntime,
                  4,
                  {{kCostIopSync, 4, {{kCostIopExecute, 10, {}}, {kCostIopHle, 10, {}}}},
                   {kCostVu0Dispatch, 4, {{kCostVu0Exact, 10, {}}}},
                   {kCostHostPace, 10, {}}}}}),
    [](const ::testing::TestParamInfo<TreeCase>& info) { return std::string(info.param.name); });

// ---- threads ----

// A scope on another thread, opened while the main thread sits in its own
// scope waiting for it, is no child of it: the main scope keeps that time.
TEST_F(CostOn, OtherThreadDoesNotNestIntoMainScope) {
  u64 worker_wall = 0;
  const Totals before = Totals::now();
  {
    CostScope main_scope(kCostEeDispatchRuntime);
    std::thread worker([&worker_wall] {
      const u64 t0 = wall_ns();
      {
        CostScope outer(kCostIopExecute);
        std::this_thread::sleep_for(milliseconds(10));
        {
          CostScope inner(kCostIopHle);
          std::this_thread::sleep_for(milliseconds(30));
        }
      }
      worker_wall = wall_ns() - t0;
    });
    worker.join();
  }
  const Totals d = Totals::now().since(before);
  const u64 worker_ns = d.ns[kCostIopExecute] + d.ns[kCostIopHle];
  EXPECT_GE(worker_ns + kSlackNs, 40 * kMs);
  // The main scope waited through all of the worker's time.
  EXPECT_GE(d.ns[kCostEeDispatchRuntime], worker_ns);
  // The worker's own nesting still works.
  EXPECT_GE(d.ns[kCostIopHle] + kSlackNs, 30 * kMs);
  EXPECT_GE(d.ns[kCostIopExecute] + kSlackNs, 10 * kMs);
  EXPECT_LE(worker_ns, worker_wall);
  EXPECT_EQ(d.calls[kCostEeDispatchRuntime], 1u);
  EXPECT_EQ(d.calls[kCostIopExecute], 1u);
  EXPECT_EQ(d.calls[kCostIopHle], 1u);
}

// After a worker's scopes come and go, the main thread's innermost scope is
// still its own: a child opened now is taken off the main scope.
TEST_F(CostOn, MainNestingSurvivesWorkerScopes) {
  const Totals before = Totals::now();
  const u64 t0 = wall_ns();
  {
    CostScope outer(kCostHostPresent);
    std::thread worker([] {
      CostScope s(kCostSwRaster);
      CostScope t(kCostGifGs);
    });
    worker.join();
    CostScope inner(kCostHostPace);
    std::this_thread::sleep_for(milliseconds(30));
  }
  const u64 wall = wall_ns() - t0;
  const Totals d = Totals::now().since(before);
  EXPECT_GE(d.ns[kCostHostPace] + kSlackNs, 30 * kMs);
  EXPECT_LE(d.ns[kCostHostPresent] + d.ns[kCostHostPace], wall);
}

// Totals are shared through atomics: no entry is lost when threads leave
// scopes of the same id at once.
TEST_F(CostOn, ConcurrentCountsAreExact) {
  constexpr int kThreads = 8;
  constexpr int kEntries = 20000;
  const Totals before = Totals::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kEntries; ++i) {
        CostScope shared(kCostVif);
        CostScope own(t % 2 ? kCostDmac : kCostGifGs);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  const Totals d = Totals::now().since(before);
  EXPECT_EQ(d.calls[kCostVif], static_cast<u64>(kThreads) * kEntries);
  EXPECT_EQ(d.calls[kCostDmac], static_cast<u64>(kThreads / 2) * kEntries);
  EXPECT_EQ(d.calls[kCostGifGs], static_cast<u64>(kThreads / 2) * kEntries);
}

// ---- flag ----

// Taken once: removing the variable later does not switch accounting off.
TEST_F(CostOn, UnsettingVariableAfterFirstUseChangesNothing) {
  const char* v = std::getenv("PS2_COST");
  const std::string saved = v ? v : "";
  unset_env("PS2_COST");
  const Totals before = Totals::now();
  { CostScope s(kCostIopSync); }
  std::string text;
  {
    testsupport::StderrCapture cap;
    report_costs(false);
    text = cap.text();
  }
  const bool still = cost_enabled();
  set_env("PS2_COST", saved.c_str());
  EXPECT_TRUE(still);
  EXPECT_EQ(Totals::now().since(before).calls[kCostIopSync], 1u);
  EXPECT_NE(text.find("[cost] IOP-sync exclusive-ms "), std::string::npos);
}

}  // namespace
