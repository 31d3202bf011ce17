// The IRX loader over any bytes: headers, sections and relocations are
// bounded before they are followed; the module is loaded, never started.
#include <span>

#include "fuzz/fuzz.h"
#include "fuzz/seed_tools.h"
#include "iop/boot.h"
#include "iop/loader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool quiet = [] {
    iop_set_trace(false, false);
    return true;
  }();
  (void)quiet;
  // A fresh heap each time, so that earlier inputs do not fill it.
  iop_reset();
  iop_load_irx(std::span<const u8>(data, size), "host0:fuzz.irx");
  return 0;
}

void fuzz::seeds(std::vector<Input>& out) {
  for (Input& m : built_modules()) out.push_back(std::move(m));
  // Without the cross tools, at least an ELF header to start from.
  out.push_back(hand_made_elf());
}
