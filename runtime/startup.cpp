/*
 * Takes the process from its command line to its exit code. run_main parses the arguments into the
 * global options and a local StartupSettings, readies the host, registers the units, then runs
 * emulation_body, through run_window when a window is asked for and directly otherwise. Parsing is
 * driven by kOptions: find_option picks the row, parse_command_line fetches the value and
 * apply_option stores it. A usage error answers 2, a failed setup step 1, and after that the code
 * comes from run_emulation.
 */
#include "runtime/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <limits>

#include "host/host.h"
#include "runtime/boot.h"
#include "runtime/clock.h"
#include "runtime/dispatch.h"
#include "runtime/elf.h"
#include "runtime/fp_env.h"
#include "runtime/input_file.h"
#include "runtime/patches.h"
#include "runtime/run_loop.h"
#include "state/machine.h"
#include "vu/native/vu1_programs.h"

void print_usage() {
  std::fputs(
      "usage: tarnvik <elf> [--arg text]... [--frames n] [--run n] [--ntsc] [--misses file]\n"
      "              [--disc image.iso] [--memcard card.ps2] [--pal | --ntsc] [--trace-syscalls] [--trace-io] "
      "[--trace-threads]\n"
      "              [--trace-iop] [--trace-iop-hle] [--frames-dir dir] [--frame-every n]\n"
      "              [--press frame:button[+button][:frames]]... [--window] [--fullscreen]\n"
      "              [--save-state frame:file] [--load-state file] [--widescreen] [--patches file]\n",
      stderr);
}

namespace ps2 {

namespace {

// A numeric option's value: a whole decimal number that fits its field.
bool number_value(const char* text, u64 max, u64& out) { return parse_number(text, max, out); }

// Ties a row of kOptions to a case of apply_option, so a new option needs all three. Without the
// row its name is refused as unknown; without the case apply_option falls through to false and the
// option reads as a usage error.
enum class Opt {
  Arg, Frames, Run, Pal, Ntsc, Misses, Disc, Memcard, TraceSyscalls, TraceIo, TraceThreads, TraceIop, TraceIopHle,
  FramesDir, FrameEvery, Press, Axis, Window, Fullscreen, SaveState, LoadState, Widescreen, Horplus, HorplusFsfix,
  Patches,
};

struct OptName {
  const char* name;
  Opt opt;
  // When true the next argument is consumed whole, even if it looks like an option: "--arg
  // --window" hands "--window" to the guest. When false apply_option gets a null value, so a case
  // that reads the value needs true here.
  bool takes_value;
};

constexpr OptName kOptions[] = {
    {"--arg", Opt::Arg, true},
    {"--frames", Opt::Frames, true},
    {"--run", Opt::Run, true},
    {"--pal", Opt::Pal, false},
    {"--ntsc", Opt::Ntsc, false},
    {"--misses", Opt::Misses, true},
    {"--disc", Opt::Disc, true},
    {"--memcard", Opt::Memcard, true},
    {"--trace-syscalls", Opt::TraceSyscalls, false},
    {"--trace-io", Opt::TraceIo, false},
    {"--trace-threads", Opt::TraceThreads, false},
    {"--trace-iop", Opt::TraceIop, false},
    {"--trace-iop-hle", Opt::TraceIopHle, false},
    {"--frames-dir", Opt::FramesDir, true},
    {"--frame-every", Opt::FrameEvery, true},
    {"--press", Opt::Press, true},
    {"--axis", Opt::Axis, true},
    {"--window", Opt::Window, false},
    {"--fullscreen", Opt::Fullscreen, false},
    {"--save-state", Opt::SaveState, true},
    {"--load-state", Opt::LoadState, true},
    {"--widescreen", Opt::Widescreen, false},
    {"--horplus", Opt::Horplus, false},
    {"--horplus-fsfix", Opt::HorplusFsfix, false},
    {"--patches", Opt::Patches, true},
};

// The whole argument must match, so "--frames=10" is unknown and the value has to be an argument
// of its own.
const OptName* find_option(const char* arg) {
  for (const OptName& o : kOptions)
    if (std::strcmp(o.name, arg) == 0) return &o;
  return nullptr;
}

// One option with its value (null for a switch); false on a malformed value.
bool apply_option(Opt opt, const char* value, RuntimeOptions& opts, StartupSettings& s) {
  switch (opt) {
    case Opt::Arg: s.guest_args.emplace_back(value); return true;
    case Opt::Frames: return number_value(value, ~u64{0}, opts.frame_limit);
    case Opt::Run: return number_value(value, ~u64{0}, s.run_frames);
    // Pal and Ntsc write the same two fields, so the last one on the command line wins.
    case Opt::Pal:
      opts.pal = true;
      opts.video_mode_fixed = true;
      return true;
    case Opt::Ntsc:
      opts.pal = false;
      opts.video_mode_fixed = true;
      return true;
    case Opt::Misses: opts.misses_path = value; return true;
    case Opt::Disc: opts.disc_path = value; return true;
    case Opt::Memcard: opts.memcard_path = value; return true;
    case Opt::TraceSyscalls: opts.trace_syscalls = true; return true;
    case Opt::TraceIo: opts.trace_io = true; return true;
    case Opt::TraceThreads: opts.trace_threads = true; return true;
    case Opt::TraceIop: opts.trace_iop = true; return true;
    case Opt::TraceIopHle: opts.trace_iop_hle = true; return true;
    case Opt::FramesDir: opts.frames_dir = value; return true;
    case Opt::FrameEvery: {
      u64 n = 0;
      // The cap is checked in 64 bits before the cast: 4294967296 is refused here, where a bare
      // narrowing would turn it into 0.
      if (!number_value(value, 0xFFFFFFFFu, n)) return false;
      opts.frame_every = static_cast<u32>(n);
      return true;
    }
    case Opt::Press: {
      PressRecord r;
      if (!parse_press(value, r)) return false;
      opts.presses.push_back(r);
      return true;
    }
    case Opt::Axis: {
      AxisRecord r;
      if (!parse_axis(value, r)) return false;
      opts.axes.push_back(r);
      return true;
    }
    case Opt::Window: s.window = true; return true;
    // Fullscreen turns the window on too, because run_main opens the host and passes the
    // fullscreen flag only when window is set.
    case Opt::Fullscreen:
      s.window = true;
      s.fullscreen = true;
      return true;
    case Opt::SaveState: {
      // Splits at the first colon, so a path may hold colons itself: "600:a:b" means field 600 and
      // path "a:b".
      const char* colon = std::strchr(value, ':');
      if (!colon) return false;
      // Fields count from 1: a save at frame 0 would never happen.
      if (!parse_number(std::string_view(value, static_cast<std::size_t>(colon - value)), ~u64{0},
                        opts.save_state_frame) ||
          opts.save_state_frame == 0)
        return false;
      opts.save_state_path = colon + 1;
      return true;
    }
    case Opt::LoadState: s.load_state_path = value; return true;
    case Opt::Widescreen: opts.widescreen = true; return true;
    case Opt::Horplus: s.horplus = true; return true;
    case Opt::HorplusFsfix: s.horplus_fsfix = true; return true;
    case Opt::Patches: return read_patches(value);
  }
  return false;
}

}  // namespace

bool parse_command_line(int argc, const char* const* argv, RuntimeOptions& opts, StartupSettings& s) {
  if (argc < 2) return false;
  // Must come before the loop, since --arg appends: the path has to stay at index 0, where
  // emulation_body takes it with front().
  s.guest_args.assign(1, argv[1]);  // the ELF path, whatever it looks like
  for (int i = 2; i < argc; ++i) {
    const OptName* o = find_option(argv[i]);
    if (!o) return false;
    const char* value = nullptr;
    if (o->takes_value) {
      if (i + 1 >= argc) return false;
      value = argv[++i];
    }
    // An error stops midway with the earlier options already stored, so opts and s are not usable
    // after false.
    if (!apply_option(o->opt, value, opts, s)) return false;
  }
  return true;
}

// With now at 100 and n at 60 the answer is 160; with now 5 below the maximum and n at 10, room is
// 5 and the answer is the maximum itself.
u64 run_frame_limit(u64 now, u64 n) {
  const u64 room = std::numeric_limits<u64>::max() - now;
  return now + (n < room ? n : room);
}

int emulation_body(const StartupSettings& s) {
  const std::string& elf = s.guest_args.front();
  u32 entry = 0;
  std::string why;
  if (!load_elf(elf, entry, &why)) {
    if (why.empty())
      std::fprintf(stderr, "cannot load %s\n", elf.c_str());
    else
      std::fprintf(stderr, "cannot load %s: %s\n", elf.c_str(), why.c_str());
    return 1;
  }
  // The card is read at the boot and replaced by a rename at each save: a
  // directory never takes it, a pipe would hold up the boot and a device
  // would be replaced by a plain file.
  if (!options.memcard_path.empty()) {
    why = kept_file_problem(options.memcard_path);
    if (!why.empty()) {
      std::fprintf(stderr, "[mc] cannot use %s: %s\n", options.memcard_path.c_str(), why.c_str());
      return 1;
    }
  }
  boot_guest(entry, s.guest_args);
  if (!s.load_state_path.empty() && !load_state_file(s.load_state_path)) return 1;
  // Worked out after the boot and any load, so n counts from the field the run starts at: 60 from
  // field 500 gives 560. It replaces a --frames limit.
  if (s.run_frames != 0) options.frame_limit = run_frame_limit(current_frame(), s.run_frames);
  if (!options.frames_dir.empty()) {
    // The pictures are a help: the run goes on without them, but says so.
    std::error_code ec;
    // The error_code form does not throw; a check that fails counts as no directory.
    if (!std::filesystem::is_directory(options.frames_dir, ec))
      std::fprintf(stderr, "[frames] cannot write into %s: no such directory\n", options.frames_dir.c_str());
  }
  const char* profile = std::getenv("PS2_PROFILE");
  if (!profile) return run_emulation();
  const char* from = std::getenv("PS2_PROFILE_FROM");
  start_profile(from ? std::strtoull(from, nullptr, 10) : 0);
  const int code = run_emulation();
  stop_profile(profile);
  return code;
}

int run_main(int argc, const char* const* argv) {
  StartupSettings s;
  if (!parse_command_line(argc, argv, options, s)) {
    print_usage();
    return 2;
  }
  horplus = s.horplus;
  horplus_fsfix = s.horplus_fsfix;
  if (s.window && !init_sdl_host(s.fullscreen)) return 1;
  register_static_units();
  vu1_register_table_a();
  // The body holds s by reference, and s lives in this call, so run_window must not return while
  // the body still runs.
  if (s.window) return run_window([&s] { return emulation_body(s); });
  set_default_fp_env();  // headless: the body emulates on this thread
  return emulation_body(s);
}

}  // namespace ps2
