/*
 * Runs two implementations of the same VU0 program from one starting state and finds the first
 * place where their results differ. The native results are set aside before the state is rewound,
 * so from the second run on the live context and data memory hold the reference's results, and a
 * match puts the native ones back. The copies live in static buffers shared between calls, so one
 * comparison must finish before the next begins.
 */
#include "vu/vu0_compare.h"

#include <cstring>

#include "runtime/ee_context.h"
#include "vu/vu_memory.h"

namespace {

// Index of the first differing byte, or -1.
long first_difference(const u8* a, const u8* b, size_t n) {
  // An equal buffer is settled by this one call; the byte loop runs just to locate a known
  // difference.
  if (std::memcmp(a, b, n) == 0) return -1;
  for (size_t k = 0; k < n; ++k)
    if (a[k] != b[k]) return static_cast<long>(k);
  return -1;
}

}  // namespace

Vu0Difference vu0_compare(Vu0NativeRun run, u32 entry, Vu0NativeRun reference) {
  EeContext& ctx = ps2::live_context;
  // Static: a native run happens on the emulation thread only, never nested.
  static EeContext before_ctx, native_ctx;
  alignas(16) static u8 before_data[kVu0MemSize], native_data[kVu0MemSize];
  std::memcpy(&before_ctx, &ctx, sizeof ctx);
  std::memcpy(before_data, vu0_data, kVu0MemSize);
  VuRunResult n{0, 0, 0};
  run(n, entry);
  std::memcpy(&native_ctx, &ctx, sizeof ctx);
  std::memcpy(native_data, vu0_data, kVu0MemSize);
  std::memcpy(&ctx, &before_ctx, sizeof ctx);
  std::memcpy(vu0_data, before_data, kVu0MemSize);
  VuRunResult ref{0, 0, 0};
  reference(ref, entry);

  Vu0Difference d{Vu0DiffArea::kNone, 0, n, ref};
  const long c = first_difference(reinterpret_cast<const u8*>(&ctx), reinterpret_cast<const u8*>(&native_ctx),
                                  sizeof ctx);
  // Data memory is searched only when the contexts are equal, so m stays -1 after a context
  // difference and the earlier area is reported.
  const long m = c >= 0 ? -1 : first_difference(vu0_data, native_data, kVu0MemSize);
  if (c >= 0) {
    d.area = Vu0DiffArea::kContext;
    d.offset = static_cast<u32>(c);
  } else if (m >= 0) {
    d.area = Vu0DiffArea::kData;
    d.offset = static_cast<u32>(m);
  } else if (n.steps != ref.steps) {
    d.area = Vu0DiffArea::kSteps;
  } else if (n.t != ref.t) {
    d.area = Vu0DiffArea::kT;
  } else if (n.stalls != ref.stalls) {
    d.area = Vu0DiffArea::kStalls;
  }
  if (d.area == Vu0DiffArea::kNone) {
    std::memcpy(&ctx, &native_ctx, sizeof ctx);
    std::memcpy(vu0_data, native_data, kVu0MemSize);
  }
  return d;
}

const char* vu0_diff_area_name(Vu0DiffArea area) {
  switch (area) {
    case Vu0DiffArea::kNone: return "none";
    case Vu0DiffArea::kContext: return "context";
    case Vu0DiffArea::kData: return "data";
    case Vu0DiffArea::kSteps: return "steps";
    case Vu0DiffArea::kT: return "t";
    case Vu0DiffArea::kStalls: return "stalls";
  }
  return "?";
}
