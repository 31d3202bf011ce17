#include <cstdio>

#include "runtime/dispatch.h"
#include "runtime/fp_env.h"

namespace {

void print_usage() {
  std::fputs(
      "usage: tarnvik <elf> [--arg text]... [--frames n] [--run n] [--ntsc] [--misses file]\n"
      "              [--disc image.iso] [--memcard card.ps2] [--pal | --ntsc] [--trace-syscalls] [--trace-io] [--trace-threads]\n"
      "              [--trace-iop] [--trace-iop-hle] [--frames-dir dir] [--frame-every n]\n"
      "              [--press frame:button[+button][:frames]]... [--window] [--fullscreen]\n"
      "              [--save-state frame:file] [--load-state file] [--widescreen] [--patches file]\n",
      stderr);
}

}  // namespace

int main(int argc, char** argv) {
  ps2::set_default_fp_env();  // headless runs emulate on this thread
  if (argc < 2) {
    print_usage();
    return 2;
  }
  register_static_units();
  // Loading and booting a game comes with the ELF loader and the run loop.
  std::fprintf(stderr, "cannot load %s\n", argv[1]);
  return 1;
}
