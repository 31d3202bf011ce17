// The native set's descriptor and the images it belongs to, apart from the
// programs so tests can link a stand-in set.
#include "vu/native/vu0_native.h"
#include "vu/native/vu0_pairs.h"

namespace {

constexpr u32 kEntries[4] = {0x250, 0x000, 0xC30, 0x750};

}  // namespace

// The images rebuilt from the pair listings (vu0_images.cpp).
const u8* const vu0_native_images[2] = {vu0_image_bytes[0], vu0_image_bytes[1]};
const Vu0NativeSet vu0_native_descriptor = {vu0_image_bytes[0], vu0_run_native, kEntries, 4};
