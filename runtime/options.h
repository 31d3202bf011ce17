#pragma once
#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/types.h"

// A scripted button press of --press, applied to port 0 at each vblank.
struct PressRecord {
  u64 frame = 0;
  u32 frames = 6;
  u16 buttons = 0;
  u8 stick = 0;  // bit 0 up, 1 down, 2 left, 3 right
};

// A scripted stick value of --axis.
struct AxisRecord {
  u64 frame = 0;
  u32 frames = 6;
  i32 axis = 0;  // 0 rx, 1 ry, 2 lx, 3 ly
  u8 value = 0x80;
};

// The command-line settings: filled once by main, read everywhere afterwards.
struct RuntimeOptions {
  bool trace_syscalls = false;
  bool trace_io = false;
  bool trace_threads = false;
  std::atomic<bool> pal{true};  // read by the presentation on the main thread
  bool widescreen = false;
  bool video_mode_fixed = false;
  u64 frame_limit = 0;
  std::string misses_path;
  std::string disc_path;
  bool trace_iop = false;
  bool trace_iop_hle = false;
  std::string frames_dir;
  u32 frame_every = 60;
  std::vector<PressRecord> presses;
  std::vector<AxisRecord> axes;
  std::string memcard_path;
  std::string save_state_path;
  u64 save_state_frame = 0;
};

namespace ps2 {

extern RuntimeOptions options;

// A whole number of `base` (10, 16, or 0 for C's 0x/0 prefixes) no larger
// than `max`: digits only, no sign, no space, nothing after them.
bool parse_number(std::string_view text, u64 max, u64& out, int base = 10);

// Read by translated code: rescale the horizontal projection for 16:9, and keep
// full-width elements unscaled while doing so.
extern bool horplus;
extern bool horplus_fsfix;

}  // namespace ps2
