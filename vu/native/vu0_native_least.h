#pragma once
// The native VU0 programs and the two VU0 micro-memory images they belong
// to. None is supplied yet: no image is known, so VU0 always interprets.
#include "runtime/types.h"

struct VuRunResult;

// Runs the native program of the matched image at `entry` on VU0's record
// and data memory, as the cycle-exact interpreter would.
using Vu0NativeRun = void (*)(VuRunResult& out, u32 entry);

struct Vu0NativeSet {
  const u8* image;  // image A, 4096 bytes
  Vu0NativeRun run;
  const u32* entries;
  u32 count;
};

// Images A and B (4096 bytes each); null while absent.
extern const u8* const vu0_native_images[2];
// The descriptor `vu_start` keeps while micro memory matches an image.
extern const Vu0NativeSet vu0_native_descriptor;
