// The host side of the pads from another thread: taps are seen exactly once,
// buttons and rumble are read whole.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "sio2/pad_host.h"
#include "sio2/pad.h"
#include "sio2/sio2.h"
#include "tests/sio2/sio2_util.h"

namespace {

using namespace sio2test;

constexpr u16 kTap = 0x0001;  // Select: in neither held pattern
// The two patterns differ in every bit but bit 0, so a word mixed from both, such as 0x12CA,
// matches neither.
constexpr u16 kHeldA = 0x1234, kHeldB = 0xEDCA;
constexpr int kTaps = 2000;

TEST(PadThreads, EveryTapSeenOnceAndWordsWhole) {
  ps2::sio2::host_pad_connected[0] = 1;
  sio2_reset();
  transfer(0, "01 4D 00 00 01", 9);

  std::atomic<int> seen{0};
  std::atomic<bool> stop{false};
  std::atomic<int> torn_rumble{0};
  std::thread host([&] {
    for (int i = 0; i < kTaps; ++i) {
      pad_set_buttons(0, (i & 1) ? kHeldA : kHeldB);
      pad_latch_edges(0, kTap);
      // Waiting until tap i is seen keeps one tap outstanding; a second latch before the poll
      // would merge with the first and the count would fall short.
      while (seen.load(std::memory_order_acquire) <= i) {
        const u16 r = pad_get_rumble(0);
        if (r != 0 && r != 0xC001) torn_rumble.fetch_add(1);
        std::this_thread::yield();
      }
    }
    stop.store(true, std::memory_order_release);
  });

  int polls = 0, torn_buttons = 0, extra = 0;
  int taps = 0;
  while (!stop.load(std::memory_order_acquire)) {
    // With map 00 01, polls alternate between rumble 0xC001 and 0, so the host must read one of
    // these two; 0xC000 would be a mix of both.
    const Bytes r = transfer(0, (polls & 1) ? "01 42 00 01 C0" : "01 42 00 00 00", 5);
    ++polls;
    // Undoes the inversion and the byte order of the reply; r[3] is the low byte.
    const u16 pressed = static_cast<u16>(~(r[3] | r[4] << 8));
    const u16 held = pressed & ~kTap;
    if (held != 0 && held != kHeldA && held != kHeldB) ++torn_buttons;
    if (pressed & kTap) {
      ++taps;
      if (taps > seen.load(std::memory_order_relaxed) + 1) ++extra;
      seen.store(taps, std::memory_order_release);
    }
  }
  host.join();
  EXPECT_EQ(taps, kTaps);
  EXPECT_EQ(extra, 0);
  EXPECT_EQ(torn_buttons, 0);
  EXPECT_EQ(torn_rumble.load(), 0);
  EXPECT_EQ(ps2::sio2::pad_aux[0].edges.load(), 0);
}

}  // namespace
