/*
 * Brings the machine to the state in which the guest's first instruction can run. boot_guest
 * resets the devices and the kernel before anything is placed in guest memory, then writes the
 * arguments and creates the main thread that points at them. args_that_fit alone decides how many
 * arguments are kept, so the vector in memory and the argc given to the thread agree.
 */
#include "runtime/boot.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "disc/image.h"
#include "hw/hw.h"
#include "iop/boot.h"
#include "iop/trace.h"
#include "kernel/kernel.h"
#include "runtime/clock.h"
#include "runtime/memory.h"
#include "runtime/options.h"
#include "runtime/patches.h"
#include "runtime/run_loop.h"
#include "runtime/watch.h"

namespace {

constexpr i32 kVblankEvent = 0;
// The kernel's system-call vector table starts here; the arguments must
// stay below it.
constexpr u32 kBootArgsEnd = 0x1800;

// Stores the low byte first whatever the host's byte order; addr is not checked.
void put32(u32 addr, u32 v) {
  const u8 b[4] = {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16), static_cast<u8>(v >> 24)};
  std::memcpy(ps2::ee_ram + addr, b, 4);
}

// How many of the arguments fit, vector and strings together, below the
// vector table.
std::size_t args_that_fit(const std::vector<std::string>& args) {
  const u64 room = kBootArgsEnd - ps2::kBootArgv;
  u64 strings = 0;
  std::size_t n = 0;
  while (n < args.size()) {
    const u64 next = strings + args[n].size() + 1;
    // n + 2 pointers are the ones taken so far, this one and the closing null. Room is 0x1000
    // bytes, so a single string of 4087 characters just fits: 8 + 4088 = 4096.
    if (4 * (n + 2) + next > room) break;
    strings = next;
    ++n;
  }
  return n;
}

void write_argv(const std::vector<std::string>& args) {
  const std::size_t n = args_that_fit(args);
  if (n < args.size())
    std::fprintf(stderr, "[ee] boot arguments past 0x%X left out: %zu of %zu\n", kBootArgsEnd, args.size() - n,
                 args.size());
  u32 text = ps2::kBootArgv + 4 * static_cast<u32>(n + 1);
  for (std::size_t i = 0; i < n; ++i) {
    put32(ps2::kBootArgv + 4 * static_cast<u32>(i), text);
    std::memcpy(ps2::ee_ram + text, args[i].c_str(), args[i].size() + 1);
    text += static_cast<u32>(args[i].size() + 1);
  }
  put32(ps2::kBootArgv + 4 * static_cast<u32>(n), 0);
}

}  // namespace

namespace ps2 {

std::string boot_argv0(const std::string& path) {
  if (path.find(':') != std::string::npos) return path;
  const std::size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return "cdrom0:\\" + name + ";1";
}

void boot_guest(u32 entry, const std::vector<std::string>& args) {
  watch_init();
  hw::reset();
  kernel::reset();

  if (!options.disc_path.empty() && !disc::open(options.disc_path))
    std::fprintf(stderr, "[ee] cannot open disc image %s\n", options.disc_path.c_str());

  iop_set_trace(options.trace_iop, options.trace_iop_hle);
  iop_reset();

  std::vector<std::string> argv = args;
  // Converted before the fit is worked out, because the new name has a different length.
  if (!argv.empty()) argv[0] = boot_argv0(argv[0]);
  write_argv(argv);
  const u32 argc = static_cast<u32>(args_that_fit(argv));

  kernel::boot_main_thread(entry, 0, argc, kBootArgv);
  apply_patches(true);
  schedule_event(kVblankEvent, options.pal ? kPalFieldCycles : kNtscFieldCycles, [] { vblank(); });
}

}  // namespace ps2
