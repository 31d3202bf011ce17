/*
 * Defines the native VU0 images and descriptor for tests, with a run that logs its call, lets the
 * exact interpreter do the work and then applies the chosen fault.
 */
#include "tests/vu/vu0_native_double.h"

#include "runtime/ee_context.h"
#include "vu/native/vu0_native.h"
#include "vu/vu0_image.h"
#include "vu/vu_exact.h"
#include "vu/vu_memory.h"
#include "vu/vu_start.h"

namespace vu0double {

u8 image_a[4096];
u8 image_b[4096];
Fault fault = Fault::kNone;
std::vector<Call> calls;

namespace {

void run(VuRunResult& out, u32 entry) {
  calls.push_back({entry, vu0_image_is_b});
  const VuExactResult r = vu_exact_run(0, entry);
  out = {r.steps, r.t, r.stalls};
  // Applied after the interpreter has finished, so each fault leaves just one difference: a
  // flipped bit or a count one too high.
  switch (fault) {
    case Fault::kDataByte: vu0_data[100] ^= 1; break;
    case Fault::kSteps: out.steps += 1; break;
    case Fault::kReservedByte: ps2::live_context.vu0.reserved[11] ^= 0x80; break;
    case Fault::kStalls: out.stalls += 1; break;
    case Fault::kNone: break;
  }
}

constexpr u32 kEntries[4] = {0x250, 0x000, 0xC30, 0x750};

}  // namespace

}  // namespace vu0double

const u8* const vu0_native_images[2] = {vu0double::image_a, vu0double::image_b};
const Vu0NativeSet vu0_native_descriptor = {vu0double::image_a, vu0double::run, vu0double::kEntries, 4};
