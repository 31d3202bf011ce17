/*
 * Checks the memory watch and the pad read trace by the exact lines they print to stderr. Each
 * test sets the environment or the global watch state, frame number and RAM, starts a capture,
 * makes the call and compares the text. watch_init turns environment variables into a window and a
 * switch; the printing functions then report a single write, a copied block or a pad read. All of
 * this state is global to the process, so the fixture resets the watch, and loops over cases reset
 * it again where a case must not inherit from the one before.
 */
#include "runtime/watch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/clock.h"
#include "runtime/ee_context.h"
#include "runtime/memory.h"
#include "tests/support/capture_stderr.h"
#include "tests/support/env.h"

namespace {

using testsupport::set_env;
using testsupport::StderrCapture;
using testsupport::unset_env;

// ctest runs each test in its own process; the reset keeps a manual run of
// the whole binary meaningful too.
class Watch : public ::testing::Test {
 protected:
  // Gives the values the expected lines contain: pc 00345678, and ra 80ABCDEF, the low half of the
  // 64-bit register. Frame 700 lies inside the trace window. Clearing both variables keeps the
  // caller's own environment from arming anything.
  void SetUp() override {
    ps2::watch = ps2::WatchState{};
    unset_env("PS2_WATCH");
    unset_env("PS2_TRACE_PAD");
    ps2::live_context.pc = 0x00345678;
    ps2::live_context.gpr[31].lo = 0xFFFFFFFF80ABCDEFull;
    ps2::run_state.frame = 700;
  }
  void TearDown() override { ps2::watch = ps2::WatchState{}; }
};

// `off` is an offset into RAM, not a guest address, so mirrors must not be passed here.
void put32(u32 off, u32 v) { std::memcpy(ps2::ee_ram + off, &v, 4); }

TEST_F(Watch, EnvironmentArmsWindow) {
  // Both numbers are hexadecimal, with or without 0x, and the second is a length: 1000,10 gives
  // 0x1000 to 0x1010. The address is reduced to a RAM offset, so 81000000 becomes 0x1000000. In
  // the wrapping case 0x1FFFFF0 + 0xFFFFFFFF leaves 0x1FFFFEF in 32 bits. A missing address, comma
  // or length, or a zero length, arms nothing.
  const struct {
    const char* value;  // nullptr: unset
    bool armed;
    u32 lower, upper;
  } cases[] = {
      {"1000,10", true, 0x1000, 0x1010},
      {"0x1000,0x10", true, 0x1000, 0x1010},
      {"81000000,4", true, 0x1000000, 0x1000004},
      {"1FFFFF0,FFFFFFFF", true, 0x1FFFFF0, 0x1FFFFEF},  // wraps, not clamped
      {"1000,0", false, 0, 0},
      {"1000", false, 0, 0},
      {"garbage", false, 0, 0},
      {"", false, 0, 0},
      {",10", false, 0, 0},
      {nullptr, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    // Starts each case disarmed, so that an armed case before it cannot make an invalid value look
    // accepted.
    ps2::watch = ps2::WatchState{};
    if (c.value)
      set_env("PS2_WATCH", c.value);
    else
      unset_env("PS2_WATCH");
    StderrCapture cap;
    watch_init();
    const auto lines = cap.lines();
    EXPECT_EQ(ps2::watch.enabled, c.armed ? 1 : 0);
    // For an unarmed case the bounds are not compared; the zeros in the table are just fillers.
    if (!c.armed) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    EXPECT_EQ(ps2::watch.lower, c.lower);
    EXPECT_EQ(ps2::watch.upper, c.upper);
    char want[96];
    std::snprintf(want, sizeof want, "[watch] writes to 0x%08X..0x%08X will print", c.lower, c.upper);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], want);
  }
}

// The lower bound is inside and the upper one outside: a length of 0x10 from 0x1000 ends with
// 0x100F.
TEST_F(Watch, ArmedWindowCoversExactRange) {
  set_env("PS2_WATCH", "1000,10");
  StderrCapture cap;
  watch_init();
  const struct {
    u32 a;
    bool in;
  } cases[] = {{0x0FFF, false}, {0x1000, true}, {0x100F, true}, {0x1010, false}, {0x81000000, false}};
  for (const auto& c : cases) EXPECT_EQ(ps2::watched(c.a), c.in) << std::hex << c.a;
}

// The variable counts by being set, not by its value: an empty string and "0" both turn the trace
// on.
TEST_F(Watch, TraceSwitchFollowsPresence) {
  const struct {
    const char* value;
    u8 on;
  } cases[] = {{nullptr, 0}, {"", 1}, {"1", 1}, {"0", 1}};
  for (const auto& c : cases) {
    ps2::watch = ps2::WatchState{};
    if (c.value)
      set_env("PS2_TRACE_PAD", c.value);
    else
      unset_env("PS2_TRACE_PAD");
    StderrCapture cap;
    watch_init();
    EXPECT_EQ(ps2::watch.pad_trace, c.on) << (c.value ? c.value : "(unset)");
    EXPECT_EQ(cap.text(), "");
  }
}

TEST_F(Watch, WriteLineShowsOldValueByArea) {
  put32(0x1000, 0xCAFEF00D);
  // Last word of RAM, bytes 11 22 33 44 in memory. A read at 0x1FFFFFE gets 33 44 and then two
  // zeros from past the end, which makes 0x00004433.
  put32(0x1FFFFFC, 0x44332211);
  const u32 sp = 0x0BADBEEF;
  std::memcpy(ps2::ee_scratchpad + 0x10, &sp, 4);
  const u16 sp_end = 0x7788;
  std::memcpy(ps2::ee_scratchpad + 0x3FFE, &sp_end, 2);
  const struct {
    u32 a;
    u32 was;
  } cases[] = {
      {0x1000, 0xCAFEF00D},
      {0x70000010, 0x0BADBEEF},
      {0x70003FFE, 0x00007788},  // past the end reads 0
      {0x1FFFFFE, 0x00004433},
      {0x80001000, 0},  // mirrors are not looked through
      {0x12000000, 0},
  };
  for (const auto& c : cases) {
    StderrCapture cap;
    // Prints although the watch was never armed here: the window test is left to the caller. The
    // old value is read from memory during the call, so a caller has to report before it stores.
    watch_write(c.a, 0x12345678, "sif:pump");
    char want[160];
    std::snprintf(want, sizeof want,
                  "[watch] write %08X = 12345678 (was %08X) via sif:pump, pc 0x00345678 ra 0x80ABCDEF", c.a, c.was);
    const auto lines = cap.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], want);
  }
}

// Parses the printed span lines back into word addresses, in print order. Each word is expected to
// hold 0xA0000000 plus its own address, so a value read from the wrong place is caught as well.
std::vector<u32> span_words(const std::vector<std::string>& lines, const char* from) {
  std::vector<u32> words;
  for (const auto& l : lines) {
    unsigned w = 0, v = 0;
    char tag[32];
    char head[64];
    // The doubled percent signs come out of snprintf single, which turns `head` into a scan
    // format. %31[^,] stops at the comma and fits the 32-byte `tag`.
    std::snprintf(head, sizeof head, "[watch] span from %s: word %%x = %%x via %%31[^,], pc 0x00345678", from);
    EXPECT_EQ(std::sscanf(l.c_str(), head, &w, &v, tag), 3) << l;
    EXPECT_EQ(v, 0xA0000000u + w) << "new value of " << std::hex << w;
    EXPECT_STREQ(tag, "cdvd:read");
    words.push_back(w);
  }
  return words;
}

TEST_F(Watch, SpanPrintsWordsWhollyInsideWindow) {
  // The fill reaches past both ends of the windows below, so a word printed wrongly from outside
  // still has a recognisable value.
  for (u32 w = 0xFF0; w < 0x1020; w += 4) put32(w, 0xA0000000u + w);
  // A word prints if it lies wholly in the window and the block touches any byte of it. For block
  // 0xFFE to 0x1006 and window 0x1000 to 0x1008, 0x1004 counts though only half written; moving
  // the lower bound to 0x1002 drops 0x1000.
  const struct {
    u32 lower, upper;
    u32 addr, length;
    const char* from;
    std::vector<u32> words;
  } cases[] = {
      {0x1000, 0x1008, 0xFFE, 8, "00000FFE", {0x1000, 0x1004}},
      {0x1002, 0x1008, 0xFFE, 8, "00000FFE", {0x1004}},
      {0x1000, 0x1008, 0x80000FFE, 8, "80000FFE", {0x1000, 0x1004}},  // caller's address printed as given
      {0x1000, 0x1010, 0x1004, 4, "00001004", {0x1004}},
      {0x1000, 0x1010, 0x1006, 1, "00001006", {0x1004}},  // a block inside one word
      {0x1000, 0x1008, 0xFF0, 0x10, "00000FF0", {}},      // ends at the window: nothing
      {0x1000, 0x1008, 0x1008, 8, "00001008", {}},        // starts at the upper bound
      {0x1000, 0x1008, 0x1000, 0, "00001000", {}},
      {0x1000, 0x1003, 0x1000, 8, "00001000", {}},  // no whole word in the window
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " len " + std::to_string(c.length) + " window " + std::to_string(c.lower));
    ps2::watch.enabled = 1;
    ps2::watch.lower = c.lower;
    ps2::watch.upper = c.upper;
    StderrCapture cap;
    // The printed values come from RAM at the time of the call, so a span is reported after its
    // data has been copied in.
    watch_span(c.addr, c.length, "cdvd:read");
    EXPECT_EQ(span_words(cap.lines(), c.from), c.words);
  }
}

// Unlike watch_write, watch_span checks the enable flag itself. The same block and window print
// two words when the flag is set.
TEST_F(Watch, SpanSilentWhenOff) {
  ps2::watch.lower = 0x1000;
  ps2::watch.upper = 0x1008;
  StderrCapture cap;
  watch_span(0xFFE, 8, "cdvd:read");
  EXPECT_EQ(cap.text(), "");
}

// `addr` is expected as the caller gave it, mirror bits included, and `data` follows its label
// with no space. pc and ra are those from SetUp.
std::string trace_line(u64 frame, u32 addr, u32 bytes, const char* data) {
  char buf[200];
  std::snprintf(buf, sizeof buf, "[ee-pad-read] f %llu addr %08X bytes %u pc 00345678 ra 80ABCDEF data%s",
                static_cast<unsigned long long>(frame), addr, bytes, data);
  return buf;
}

TEST_F(Watch, TraceFrameWindow) {
  // Stored little-endian, so memory holds 01 02 03 04, and the trace prints bytes in address
  // order.
  put32(0x8BC780, 0x04030201);
  const struct {
    u64 frame;
    bool printed;
  } cases[] = {{0, false}, {629, false}, {630, true}, {700, true}, {1080, true}, {1081, false}, {~0ull - 1, false}};
  // Frames 630 to 1080 print, both ends included. pad_trace stays 0 throughout: the function does
  // not look at the switch, so its caller must.
  for (const auto& c : cases) {
    ps2::run_state.frame = c.frame;
    StderrCapture cap;
    pad_read_trace(0x8BC780, 4);
    const auto lines = cap.lines();
    if (!c.printed) {
      EXPECT_TRUE(lines.empty()) << c.frame;
      continue;
    }
    ASSERT_EQ(lines.size(), 1u) << c.frame;
    EXPECT_EQ(lines[0], trace_line(c.frame, 0x8BC780, 4, "01020304"));
  }
}

TEST_F(Watch, TracePrintsAtMost24LinesPerFrame) {
  // The steps build on each other. 25 calls in frame 700 print 24 lines and three more print none;
  // frame 701 starts a new count. Just one frame is remembered, so going back to 700 starts afresh
  // as well.
  const struct {
    u64 frame;
    int calls;
    size_t printed;
  } steps[] = {{700, 25, 24}, {700, 3, 0}, {701, 30, 24}, {700, 1, 1}};
  for (const auto& s : steps) {
    ps2::run_state.frame = s.frame;
    StderrCapture cap;
    for (int i = 0; i < s.calls; ++i) pad_read_trace(0x8BC800 + static_cast<u32>(i % 8) * 4, 4);
    EXPECT_EQ(cap.lines().size(), s.printed) << "frame " << s.frame;
  }
}

// Frames outside the window neither print nor disturb the count of the last one.
TEST_F(Watch, TraceOutsideWindowKeepsCount) {
  ps2::run_state.frame = 700;
  {
    StderrCapture cap;
    for (int i = 0; i < 23; ++i) pad_read_trace(0x8BC780, 1);
  }
  ps2::run_state.frame = 1081;
  pad_read_trace(0x8BC780, 1);
  ps2::run_state.frame = 700;
  // 23 lines were used before the call in frame 1081. Of these two calls one prints as the 24th;
  // had the outside frame reset the count, both would.
  StderrCapture cap;
  pad_read_trace(0x8BC780, 1);
  pad_read_trace(0x8BC780, 1);
  EXPECT_EQ(cap.lines().size(), 1u);
}

TEST_F(Watch, TraceDataBytes) {
  const u8 bytes[16] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF, 0x10, 0xA5,
                        0x5A, 0x0F, 0xF0, 0x11, 0x22, 0x33, 0x44, 0x55};
  std::memcpy(ps2::ee_ram + 0x8BC800, bytes, 16);
  ps2::ee_ram[0x1FFFFFE] = 0xC1;
  ps2::ee_ram[0x1FFFFFF] = 0xC2;
  ps2::ee_ram[0] = 0xC3;  // a wrap would show it
  // Outside RAM once masked: read as the guest sees it, here VU0 data memory.
  ee_store32_slow(0x11004000, 0x44332211);
  // 0x11004000 masked to the size of RAM is 0x1004000. The 0xEE filler there would show up if the
  // trace read RAM instead of VU0 memory.
  std::memset(ps2::ee_ram + 0x1004000, 0xEE, 4);
  const struct {
    u32 addr;
    u32 size;
    const char* data;
  } cases[] = {
      {0x8BC800, 4, "00017F80"},
      {0x8BC800, 1, "00"},
      {0xA08BC804, 2, "FEFF"},      // a mirror reads the RAM behind it
      {0x608BC800, 8, "00017F80FEFF10A5"},
      {0x8BC800, 16, "00017F80FEFF10A55A0FF01122334455"},
      {0x1FFFFFE, 4, "C1C20000"},  // past the end of RAM reads 0
      {0x11004000, 4, "11223344"},
  };
  for (const auto& c : cases) {
    ps2::watch = ps2::WatchState{};
    StderrCapture cap;
    pad_read_trace(c.addr, c.size);
    const auto lines = cap.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], trace_line(700, c.addr, c.size, c.data));
  }
}

}  // namespace
