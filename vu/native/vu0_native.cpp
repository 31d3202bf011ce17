#include "vu/native/vu0_native.h"

#include <cstdlib>

#include "vu/vu0_image.h"
#include "vu/vu_start.h"

void vu0_native_image_a(VuRunResult& out, u32 entry) {
  switch (entry) {
    case 0x000: vu0_program_a_0000(out); return;
    case 0x250: vu0_program_a_0250(out); return;
    case 0x750: vu0_program_a_0750(out); return;
    case 0xC30: vu0_program_a_0c30(out); return;
    default: std::abort();
  }
}

void vu0_native_image_b(VuRunResult& out, u32 entry) {
  switch (entry) {
    case 0x000: vu0_program_b_0000(out); return;
    case 0x250: vu0_program_b_0250(out); return;
    case 0xC30: vu0_program_b_0c30(out); return;
    default: std::abort();
  }
}

void vu0_run_native(VuRunResult& out, u32 entry) {
  if (!vu0_image_is_b) {
    vu0_native_image_a(out, entry);
    return;
  }
  if (entry == 0x000 || entry == 0x250 || entry == 0xC30) {
    vu0_native_image_b(out, entry);
    return;
  }
  // Image B's stub at 0x750 has no native form: the interpreter runs it,
  // and the run still counts as a native call, not as an interpreter one.
  vu0_reference(out, entry);
}
