/*
 * Compares the whole of VU0 micro memory with each native image in turn; a null table entry never
 * matches, and a miss leaves vu0_image_is_b unchanged.
 */
#include "vu/vu0_image.h"

#include <cstring>

#include "vu/native/vu0_native.h"
#include "vu/vu_memory.h"

u8 vu0_image_is_b = 0;

namespace {

bool holds(const u8* image) { return image != nullptr && std::memcmp(vu0_micro, image, kVu0MemSize) == 0; }

}  // namespace

int vu0_native_image_match() {
  if (holds(vu0_native_images[0])) {
    vu0_image_is_b = 0;
    return 0;
  }
  if (holds(vu0_native_images[1])) {
    vu0_image_is_b = 1;
    return 0;
  }
  return 1;
}
