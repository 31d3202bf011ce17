/*
 * Calls the vblank handler directly, or through the event queue, and checks what one field
 * changes: the frame count, the queued events, the halt and save flags, the trace output, pad
 * input and memory patches. No guest code runs, so the tests place the clock themselves where the
 * time matters. They work on process-wide state such as run_state, options and the event queue,
 * and no fixture resets it. Several expectations, such as frame 1 after the first call, therefore
 * need that state to be fresh when the test starts. The last tests cover the PPM picture writer on
 * its own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hw/hw.h"
#include "runtime/clock.h"
#include "runtime/ee_context.h"
#include "runtime/memory.h"
#include "runtime/options.h"
#include "runtime/patches.h"
#include "runtime/run_loop.h"
#include "sio2/pad.h"
#include "tests/support/capture_stderr.h"

namespace {

using ps2::live_context;
using ps2::run_state;

// With both the slice and the budget at zero, no part of a slice counts towards the time, so the
// clock reads exactly the base.
void set_now(u64 now) {
  run_state.cycle_base = now;
  run_state.slice = 0;
  live_context.budget = 0;
}

// Returns the queue size when the id is absent, which compares greater than every real position.
std::size_t queue_index(i32 id) {
  const auto& q = ps2::event_queue();
  for (std::size_t i = 0; i < q.size(); ++i)
    if (q[i].id == id) return i;
  return q.size();
}

TEST(Vblank, EndEventsOfBothProcessorsFallTogetherEeFirst) {
  set_now(5000000);
  ps2::vblank();
  const u64 end = 5000000 + 22 * ps2::scanline_cycles();
  EXPECT_EQ(ps2::event_due(1), end);
  // Also proves that event 101 is queued, which the order check below cannot: a missing 101 would
  // get the queue size as its index and still compare as later.
  EXPECT_EQ(ps2::event_due(101), end);
  // Equal due times run in queue order.
  EXPECT_LT(queue_index(1), queue_index(101));
  EXPECT_EQ(run_state.frame, 1u);
}

struct NextCase {
  const char* name;
  bool pal;
  u64 due;   // when the vblank fell due
  u64 now;   // when it runs
};

class VblankNext : public ::testing::TestWithParam<NextCase> {};

// The next field is counted from the time the vblank runs, so lateness carries over.
TEST_P(VblankNext, ScheduledOneFieldFromNow) {
  const NextCase& k = GetParam();
  ps2::options.pal = k.pal;
  ps2::schedule_event(0, k.due, [] { ps2::vblank(); });
  // Moves the clock to or past the due time, so that run_due_events finds the vblank ready.
  set_now(k.now);
  ps2::run_due_events();
  const u64 field = k.pal ? ps2::kPalFieldCycles : ps2::kNtscFieldCycles;
  EXPECT_EQ(run_state.frame, 1u);
  EXPECT_EQ(ps2::event_due(0), k.now + field);
}

// Only the late cases tell the two ways of counting apart. In pal_late the vblank runs 4321 cycles
// after 0x5A0000, so the next is due at 0x5A0000 + 4321 + one PAL field; counting from the old due
// time would come out 4321 cycles early.
INSTANTIATE_TEST_SUITE_P(Cases, VblankNext,
                         ::testing::Values(NextCase{"pal_on_time", true, 0x5A0000, 0x5A0000},
                                           NextCase{"pal_late", true, 0x5A0000, 0x5A0000 + 4321},
                                           NextCase{"ntsc_late", false, 0x4B0000, 0x4B0000 + 77}),
                         [](const auto& i) { return std::string(i.param.name); });

struct LimitCase {
  const char* name;
  u64 limit;
  u64 frame_before;
  bool halts;
};

class VblankLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(VblankLimit, HaltsAtTheLimit) {
  const LimitCase& k = GetParam();
  ps2::options.frame_limit = k.limit;
  run_state.frame = k.frame_before;
  set_now(1000);
  // Keeps the halt message out of the test output; the captured text is dropped, as the halt state
  // is what counts here.
  testsupport::StderrCapture cap;
  ps2::vblank();
  cap.lines();
  EXPECT_EQ(ps2::is_halted(), k.halts);
  if (k.halts) {
    EXPECT_EQ(ps2::halt_reason(), "frame limit reached");
  }
  // The next vblank is queued either way.
  EXPECT_NE(ps2::event_due(0), ps2::kNoEvent);
}

// The limit is compared with the count after this field is added: 4 becomes 5 and halts at limit
// 5, while 3 becomes 4 and runs on. Going from 10 to 11 also halts, so the test is "at least", not
// "equal". A limit of 0 turns it off.
INSTANTIATE_TEST_SUITE_P(Cases, VblankLimit,
                         ::testing::Values(LimitCase{"first_field", 1, 0, true},
                                           LimitCase{"off", 0, 99, false},
                                           LimitCase{"below", 5, 3, false},
                                           LimitCase{"reached", 5, 4, true},
                                           LimitCase{"past", 5, 10, true}),
                         [](const auto& i) { return std::string(i.param.name); });

// Unlike the frame limit, this needs an exact match with the new count: 9 becomes 10 and sets the
// flag, but 10 becomes 11 and does not.
TEST(Vblank, SaveFrameSetsSaveDueOnlyOnItsField) {
  struct Case {
    u64 save_frame;
    u64 frame_before;
    bool due;
  };
  const Case cases[] = {{10, 9, true}, {10, 8, false}, {10, 10, false}, {1, 0, true}};
  for (const Case& k : cases) {
    ps2::options.save_state_frame = k.save_frame;
    run_state.frame = k.frame_before;
    // Cleared for each case, or a flag set by the first would carry over into the ones that expect
    // false.
    run_state.save_due = false;
    ps2::vblank();
    EXPECT_EQ(run_state.save_due, k.due) << k.save_frame << " " << k.frame_before;
  }
}

TEST(Vblank, SaveFrameZeroNeverSaves) {
  ps2::options.save_state_frame = 0;
  for (int i = 0; i < 300; ++i) {
    ps2::vblank();
    ASSERT_FALSE(run_state.save_due) << run_state.frame;
  }
}

TEST(Vblank, FrameTraceEveryTwentyFifthFieldWithTraceIop) {
  ps2::options.trace_iop = true;
  testsupport::StderrCapture cap;
  // From frame 0, 51 fields pass the multiples 25 and 50 and stop short of 75, hence exactly two
  // lines.
  for (int i = 0; i < 51; ++i) ps2::vblank();
  std::vector<std::string> frames;
  for (const std::string& l : cap.lines())
    if (l.rfind("[frame]", 0) == 0) frames.push_back(l);
  EXPECT_EQ(frames, (std::vector<std::string>{"[frame] 25 prims 0", "[frame] 50 prims 0"}));
}

TEST(Vblank, NoFrameTraceWithoutTraceIop) {
  testsupport::StderrCapture cap;
  // Reaches frame 25, the first at which the trace would print if it were on.
  for (int i = 0; i < 25; ++i) ps2::vblank();
  for (const std::string& l : cap.lines()) EXPECT_NE(l.rfind("[frame]", 0), 0u) << l;
}

TEST(Vblank, CallsTheFrameHookOncePerField) {
  int calls = 0;
  ps2::frame_hook = [&] { ++calls; };
  for (int i = 0; i < 4; ++i) ps2::vblank();
  // The hook holds a reference to the local counter, so it must be gone before this function
  // returns.
  ps2::frame_hook = nullptr;
  EXPECT_EQ(calls, 4);
}

TEST(Vblank, AppliesScriptedInputAndFieldPatches) {
  PressRecord press;
  // Starts at field 2 and lasts one field, so the button must be up in field 1, down in field 2
  // and up again in field 3.
  press.frame = 2;
  press.frames = 1;
  press.buttons = 0x4000;  // cross
  ps2::options.presses.push_back(press);
  ps2::patch_list.push_back(PatchRecord{1, 4, 0x1F00, 0x2A});
  ps2::patch_list.push_back(PatchRecord{0, 4, 0x1F04, 0x55});  // boot only
  ps2::vblank();  // field 1
  EXPECT_EQ(ps2::sio2::host_pads[0].buttons.load(), 0u);
  u32 w = 0;
  std::memcpy(&w, ps2::ee_ram + 0x1F00, 4);
  EXPECT_EQ(w, 0x2Au);
  std::memcpy(&w, ps2::ee_ram + 0x1F04, 4);
  // The boot record was skipped by the vblank, so the word keeps the zero it had at the start.
  EXPECT_EQ(w, 0u);
  ps2::vblank();  // field 2
  EXPECT_EQ(ps2::sio2::host_pads[0].buttons.load(), 0x4000u);
  ps2::vblank();  // field 3: released
  EXPECT_EQ(ps2::sio2::host_pads[0].buttons.load(), 0u);
}

TEST(Vblank, NoFrameDumpWithoutADisplayedPicture) {
  const auto dir = std::filesystem::temp_directory_path() / "tarnvik-vblank-frames";
  // The directory must exist: is_empty throws on a missing path, and a dump could otherwise fail
  // for want of a folder rather than of a picture.
  std::filesystem::create_directories(dir);
  ps2::options.frames_dir = dir.string();
  // Asks for a dump on every field, so the interval cannot be the reason that the directory stays
  // empty.
  ps2::options.frame_every = 1;
  for (int i = 0; i < 3; ++i) ps2::vblank();
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  std::filesystem::remove_all(dir);
}

TEST(Ppm, WritesHeaderAndThreeLowBytes) {
  const auto path = (std::filesystem::temp_directory_path() / "tarnvik-vblank-small.ppm").string();
  // Each pixel gives its lowest byte first, so 0xFF030201 becomes 01 02 03, and the six pixels
  // together give the bytes 1 to 18. The top bytes vary to show that they never reach the file.
  const u32 px[6] = {0xFF030201, 0x00060504, 0x80090807, 0x000C0B0A, 0x7F0F0E0D, 0x00121110};
  ASSERT_TRUE(ps2::write_ppm(path, px, 3, 2));
  std::ifstream in(path, std::ios::binary);
  const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::filesystem::remove(path);
  std::string want = "P6\n3 2\n255\n";
  for (int i = 1; i <= 18; ++i) want += static_cast<char>(i);
  EXPECT_EQ(got, want);
}

TEST(Ppm, UncreatableFileIsFalse) {
  const u32 px[1] = {0};
  EXPECT_FALSE(ps2::write_ppm("/nonexistent-tarnvik-dir/x.ppm", px, 1, 1));
}

}  // namespace
