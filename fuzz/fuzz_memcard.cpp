// The memory card's commands: an image of any size and content, then any
// card commands through the transfer call. Every reply stays inside its
// buffer. The image is put in place as the load leaves it (the input's bytes,
// blank 0xFF after them) without the file and the whole image's fill, which
// fuzz_memcard_load keeps: only the bytes an input changed are made blank
// again.
#include <algorithm>
#include <cstring>

#include "fuzz/fuzz.h"
#include "fuzz/memcard_input.h"
#include "sio2/memcard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using ps2::sio2::kMemcardSize;
  using ps2::sio2::memcard;
  static const bool blank = [] {
    memcard.image.assign(kMemcardSize, 0xFF);
    return true;
  }();
  (void)blank;
  fuzz::Bytes in{data, size};
  const std::uint8_t* image = nullptr;
  const std::size_t image_bytes = std::min(fuzz::memcard_image(in, image), kMemcardSize);
  std::memcpy(memcard.image.data(), image, image_bytes);
  memcard.loaded = true;
  memcard.position = 0;
  memcard.terminator = 0x55;
  memcard.dirty = false;
  memcard.frames_since_write = 0;
  std::size_t lo = kMemcardSize, hi = 0;
  fuzz::memcard_transfers(in, lo, hi);
  // Blank again what this input wrote: its image and the pages it wrote.
  std::memset(memcard.image.data(), 0xFF, image_bytes);
  if (lo < hi) std::memset(memcard.image.data() + lo, 0xFF, std::min(hi, kMemcardSize) - lo);
  memcard.dirty = false;
  return 0;
}

void fuzz::seeds(std::vector<Input>& out) { memcard_seeds(out); }
