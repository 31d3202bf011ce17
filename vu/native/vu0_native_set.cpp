// The native set's descriptor and the images it belongs to, apart from the
// programs so tests can link a stand-in set.
#include "vu/native/vu0_native.h"

namespace {

constexpr u32 kEntries[4] = {0x250, 0x000, 0xC30, 0x750};

}  // namespace

// No image bytes yet: nothing matches, so nothing runs natively.
const u8* const vu0_native_images[2] = {nullptr, nullptr};
const Vu0NativeSet vu0_native_descriptor = {nullptr, vu0_run_native, kEntries, 4};
