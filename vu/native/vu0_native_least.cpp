/*
 * Constant tables: four entry values, and image and run pointers that are all null.
 */
#include "vu/native/vu0_native_least.h"

namespace {

constexpr u32 kEntries[4] = {0x250, 0x000, 0xC30, 0x750};

}  // namespace

const u8* const vu0_native_images[2] = {nullptr, nullptr};
const Vu0NativeSet vu0_native_descriptor = {nullptr, nullptr, kEntries, 4};
