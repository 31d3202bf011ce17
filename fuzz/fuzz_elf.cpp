// The ELF loader over any bytes: bounds are checked before any copy.
#include "fuzz/fuzz.h"
#include "fuzz/seed_tools.h"
#include "runtime/elf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<u8> file(data, data + size);
  u32 entry = 0;
  ps2::load_elf_image(file, entry);
  return 0;
}

void fuzz::seeds(std::vector<Input>& out) {
  out.push_back(hand_made_elf());
  for (Input& m : built_modules()) out.push_back(std::move(m));
}
