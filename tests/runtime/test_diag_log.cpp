/*
 * Tests DiagLog, a fixed ring of 64 line slots that printf fills and a writer thread empties into
 * a sink callback. Most tests pass GateSink as that callback, so they can stall the writer at a
 * known point and later read what arrived. The usual order is start, printf, stop, and then the
 * checks: stop waits until accepted lines are written, so counters and recorded lines are settled
 * by then. The last tests cover the stderr sink, the global log and the summary text.
 */
#include "runtime/diag_log.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/capture_stderr.h"

namespace {

// A sink that records every line and can hold the writer inside its first
// call until released.
struct GateSink {
  std::mutex m;
  std::condition_variable cv;
  bool open = true;
  // Never reset, so wait_entered returns at once after the first call.
  bool entered = false;
  std::vector<std::string> lines;

  static int call(void* user, const char* line) {
    auto* self = static_cast<GateSink*>(user);
    std::unique_lock<std::mutex> lock(self->m);
    self->entered = true;
    self->cv.notify_all();
    // Waiting gives up the mutex, which lets release and wait_entered take it while the writer is
    // held here. With open left at true the call passes straight through.
    self->cv.wait(lock, [self] { return self->open; });
    self->lines.emplace_back(line);
    return 0;
  }
  void close() {
    std::lock_guard<std::mutex> lock(m);
    open = false;
  }
  void release() {
    std::lock_guard<std::mutex> lock(m);
    open = true;
    cv.notify_all();
  }
  void wait_entered() {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [this] { return entered; });
  }
  std::vector<std::string> seen() {
    std::lock_guard<std::mutex> lock(m);
    return lines;
  }
};

struct DiagLogTest : ::testing::Test {
  std::unique_ptr<DiagLog> log = std::make_unique<DiagLog>();
  GateSink sink;

  // Starts with the writer stalled inside the sink on a first line, so the
  // 64 slots can then be filled without it taking any.
  void start_stalled() {
    // The gate must be shut before the log starts, or the writer could finish the first line and
    // free its slot.
    sink.close();
    log->start(&GateSink::call, &sink);
    ASSERT_TRUE(log->printf("first\n"));
    sink.wait_entered();
  }
};

TEST_F(DiagLogTest, FullRingDropsAndCountsWithoutBlocking) {
  start_stalled();
  // The stalled line still holds its slot: 63 more fit.
  for (int i = 1; i < 64; ++i) ASSERT_TRUE(log->printf("line %d\n", i)) << i;
  // One stalled line and 63 queued ones fill the 64 slots, so printf returns false instead of
  // waiting for the writer, which could not move before release.
  EXPECT_FALSE(log->printf("line 64\n"));
  EXPECT_FALSE(log->printf("line 65\n"));
  sink.release();
  log->stop();

  const DiagLogStats s = log->stats();
  // Refused lines count as produced too: 64 accepted and 2 dropped make 66.
  EXPECT_EQ(s.produced, 66u);
  EXPECT_EQ(s.accepted, 64u);
  EXPECT_EQ(s.dropped, 2u);
  EXPECT_EQ(s.written, 64u);
  EXPECT_EQ(s.truncated, 0u);
  // The line being written still counts as pending, so the peak is 64 and not 63.
  EXPECT_EQ(s.max_pending, 64u);

  const std::vector<std::string> lines = sink.seen();
  ASSERT_EQ(lines.size(), 64u);
  EXPECT_EQ(lines.front(), "first\n");
  for (int i = 1; i < 64; ++i) EXPECT_EQ(lines[i], "line " + std::to_string(i) + "\n");
}

// A line of 319 characters is kept whole; one of 320 loses its last character and adds one to
// truncated. A cut line is still accepted, so printf returns true.
TEST_F(DiagLogTest, LongLinesCutAt319) {
  struct Case {
    std::size_t length;
    std::size_t kept;
    u64 truncated;
  };
  const Case cases[] = {{318, 318, 0}, {319, 319, 0}, {320, 319, 1}, {1000, 319, 1}};
  log->start(&GateSink::call, &sink);
  u64 expect_truncated = 0;
  for (const Case& c : cases) {
    const std::string text(c.length, 'x');
    EXPECT_TRUE(log->printf("%s", text.c_str()));
    expect_truncated += c.truncated;
  }
  log->stop();
  EXPECT_EQ(log->stats().truncated, expect_truncated);
  const std::vector<std::string> lines = sink.seen();
  ASSERT_EQ(lines.size(), std::size(cases));
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(lines[i], std::string(cases[i].kept, 'x')) << "length " << cases[i].length;
}

TEST_F(DiagLogTest, StopDrainsEveryAcceptedLine) {
  start_stalled();
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(log->printf("%d\n", i));
  // Released only once stop is under way: stop must still wait for all.
  std::thread releaser([this] { sink.release(); });
  // With the gate shut this call could not finish by itself, which is why the release comes from
  // another thread.
  log->stop();
  releaser.join();
  EXPECT_FALSE(log->running());
  const DiagLogStats s = log->stats();
  EXPECT_EQ(s.written, s.accepted);
  // The stalled first line and the ten numbered ones.
  EXPECT_EQ(s.accepted, 11u);
  EXPECT_EQ(sink.seen().size(), 11u);
}

TEST_F(DiagLogTest, AFormattingErrorLeavesAnEmptyLine) {
  log->start(&GateSink::call, &sink);
  // Not representable in the "C" locale of any C library (some take the
  // locale for Latin-1): the formatting fails where the library reports it.
  char probe[8];
  if (std::snprintf(probe, sizeof probe, "%ls", L"\u4e2d") >= 0)
    GTEST_SKIP() << "this C library drops an unconvertible character instead of failing";
  EXPECT_TRUE(log->printf("%ls\n", L"\u4e2d"));
  EXPECT_TRUE(log->printf("after\n"));
  log->stop();
  // The failed line loses its newline along with its text, yet it still takes a slot and reaches
  // the sink in order.
  EXPECT_EQ(sink.seen(), (std::vector<std::string>{"", "after\n"}));
  EXPECT_EQ(log->stats().accepted, 2u);
}

TEST_F(DiagLogTest, StartTwiceKeepsOneWriterAndTheFirstSink) {
  GateSink other;
  log->start(&GateSink::call, &sink);
  // Ignored because a writer is already running; the other sink must stay empty.
  log->start(&GateSink::call, &other);
  EXPECT_TRUE(log->running());
  EXPECT_TRUE(log->printf("a\n"));
  EXPECT_TRUE(log->printf("b\n"));
  log->stop();
  EXPECT_EQ(sink.seen(), (std::vector<std::string>{"a\n", "b\n"}));
  EXPECT_TRUE(other.seen().empty());
  EXPECT_EQ(log->stats().written, 2u);
}

TEST_F(DiagLogTest, StopWithoutStartDoesNothing) {
  log->stop();
  EXPECT_FALSE(log->running());
  const DiagLogStats s = log->stats();
  EXPECT_EQ(s.produced, 0u);
  EXPECT_EQ(s.written, 0u);
}

TEST_F(DiagLogTest, RestartAfterStopWritesAgain) {
  log->start(&GateSink::call, &sink);
  EXPECT_TRUE(log->printf("one\n"));
  log->stop();
  log->start(&GateSink::call, &sink);
  EXPECT_TRUE(log->printf("two\n"));
  log->stop();
  EXPECT_EQ(sink.seen(), (std::vector<std::string>{"one\n", "two\n"}));
  // The counters carry on across a restart: one line from each run gives 2.
  EXPECT_EQ(log->stats().written, 2u);
}

TEST_F(DiagLogTest, LinesWhileStoppedWaitInTheirSlots) {
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(log->printf("%d\n", i));
  // Lines are accepted before any start, but the 65th finds no free slot.
  EXPECT_FALSE(log->printf("too many\n"));
  log->start(&GateSink::call, &sink);
  // Stopping straight after the start must still drain all 64 waiting lines.
  log->stop();
  EXPECT_EQ(sink.seen().size(), 64u);
  EXPECT_EQ(log->stats().dropped, 1u);
}

TEST_F(DiagLogTest, DestroyingARunningLogDrainsIt) {
  log->start(&GateSink::call, &sink);
  EXPECT_TRUE(log->printf("last\n"));
  // The log is destroyed here, while the sink is still alive to receive the remaining line.
  log.reset();
  EXPECT_EQ(sink.seen(), (std::vector<std::string>{"last\n"}));
}

TEST(DiagLogStderr, SinkWritesTheLineUnchanged) {
  testsupport::StderrCapture capture;
  DiagLog log;
  log.start(stderr_sink, nullptr);
  EXPECT_TRUE(log.printf("[present-callback] f %llu %s\n", 12ull, "title"));
  EXPECT_TRUE(log.printf("no newline"));
  // Stop comes before the capture is read, since the writer may not have printed both lines yet.
  log.stop();
  EXPECT_EQ(capture.text(), "[present-callback] f 12 title\nno newline");
}

TEST(DiagLogStderr, GlobalLogStartsStoppedWithStderrSink) {
  EXPECT_FALSE(ps2::diag_log.running());
  testsupport::StderrCapture capture;
  ps2::diag_log.start(stderr_sink, nullptr);
  ps2::diag_log.printf("x\n");
  ps2::diag_log.stop();
  EXPECT_EQ(capture.lines(), (std::vector<std::string>{"x"}));
}

TEST(DiagLogSummary, Format) {
  // The values are positional, with dropped (2) before written (8), while the text prints written
  // first. The last two are nanoseconds: 1500 prints as 1.500 us and 2500000 as 2.500 ms.
  const DiagLogStats s{10, 8, 2, 8, 1, 5, 1500, 2500000};
  EXPECT_EQ(ps2::diag_log_summary(s),
            "[diag-log] produced 10 accepted 8 written 8 dropped 2 truncated 1 max_pending 5 "
            "max_enqueue_us 1.500 max_write_ms 2.500\n");
}

}  // namespace
