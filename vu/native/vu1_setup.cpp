// Set-up, end-only and restart programs: they clear working registers, load
// constants for the vertex batches that follow and set the integer bases,
// masks and kick addresses those batches use. None writes a flag or kicks.
#include <cstring>

#include "vu/native/vu1_kit.h"
#include "vu/native/vu1_programs.h"

namespace {

using namespace vu1k;

constexpr u32 kI128 = 0x43000000u;  // 128.0
constexpr u16 kCountMask = 0x7FFF;
constexpr u16 kAdcBit = 0x8000;

inline void clear_vf(VuRegs* r, u32 first, u32 last) {
  std::memset(r->vf[first], 0, (last - first + 1) * sizeof r->vf[0]);
}
inline void clear_vi(VuRegs* r, u32 first, u32 last) {
  for (u32 n = first; n <= last; ++n) r->vi[n] = 0;
}
// VF01 counts up by one in every field.
inline void vf01_plus_one(VuRegs* r) { store_v(r->vf[1], add_v(load_v(r->vf[1]), splat_v(kOne))); }
// The two constant quadwords at the start of data memory, and I.
inline void load_constants(VuRegs* r, const u8* data) {
  copy4(r->vf[9], qw(data, 0, 0));
  copy4(r->vf[31], qw(data, 0, 1));
  r->i = kI128;
}
inline void set_masks(VuRegs* r) {
  r->vi[12] = kCountMask;
  r->vi[13] = kAdcBit;
}
// VF31.z := VF00 + VF07.w broadcast, z only: 0.0 + condition(VF07.w).
inline void vf31z_from_vf07w(VuRegs* r) { r->vf[31][2] = add(0u, r->vf[7][3]); }

// The tail shared by 819E and 52CB: from the buffer at VI05.
inline void buffer_tail(VuRegs* r, const u8* data) {
  const u16 b = r->vi[5];
  copy4(r->vf[30], qw(data, b, 0xE));
  vf31z_from_vf07w(r);
  copy4(r->vf[21], qw(data, b, 0xF));
  r->vi[7] = 0x306;
  r->tpc = 0x228;
}

// Destinations of the buffer's quadwords 0-13 in 819E; quadword 7 is not read.
constexpr u8 kBufferDest[14] = {10, 11, 12, 13, 2, 3, 4, 255, 5, 6, 7, 8, 28, 29};

}  // namespace

void vu1_program_2F17B6C92FF95451(VuRegs* r, u8* data) {
  clear_vf(r, 5, 30);
  vf01_plus_one(r);
  load_constants(r, data);
  r->vi[5] = xtop();
  clear_vi(r, 6, 11);
  set_masks(r);
  r->vi[14] = 0;
  r->tpc = 0x150;
}

void vu1_program_63CE63E4B4DBB872(VuRegs* r, u8* data) {
  clear_vf(r, 1, 30);
  store_v(r->vf[1], splat_v(kOne));
  load_constants(r, data);
  clear_vi(r, 1, 4);
  r->vi[5] = xtop();
  clear_vi(r, 6, 11);
  set_masks(r);
  r->vi[14] = 0;
  r->tpc = 0x150;
}

void vu1_program_66B9AEB0B93C05C8(VuRegs* r, u8* data) {
  clear_vf(r, 29, 30);
  vf01_plus_one(r);
  load_constants(r, data);
  r->vi[5] = xtop();
  set_masks(r);
  r->tpc = 0x150;
}

void vu1_program_B3541668C0DAA13F(VuRegs* r, u8* data) {
  clear_vf(r, 13, 30);
  vf01_plus_one(r);
  load_constants(r, data);
  r->vi[5] = xtop();
  set_masks(r);
  r->vi[14] = 0;
  r->tpc = 0x150;
}

void vu1_program_34879A8AC543ECA6(VuRegs* r, u8* data) {
  copy4(r->vf[5], qw(data, 0, 0x7E));
  copy4(r->vf[6], qw(data, 0, 0x7F));
  copy4(r->vf[7], qw(data, 0, 0x80));
  copy4(r->vf[8], qw(data, 0, 0x81));
  r->vi[7] = 0x320;
  r->tpc = 0x2B00;
}

void vu1_program_819E2A276A24283A(VuRegs* r, u8* data) {
  const u16 b = xtop();
  r->vi[5] = b;
  for (u32 k = 0; k < 14; ++k)
    if (kBufferDest[k] != 255) copy4(r->vf[kBufferDest[k]], qw(data, b, static_cast<i32>(k)));
  buffer_tail(r, data);
}

void vu1_program_52CB9DD95F86A390(VuRegs* r, u8* data) { buffer_tail(r, data); }

void vu1_program_313AB472672855ED(VuRegs* r, u8*) { r->tpc = 0x10; }

// TPC is left to the program started at address 0.
void vu1_program_E93EB7536348AAF8(VuRegs*, u8*) { start_deferred(0); }

namespace {

// The table B set-up routine; the first cleared VF and whether VI02/VI03
// are cleared are its two variants.
inline void table_b_setup(VuRegs* r, u8* data, u32 first_vf, bool clear_vi23) {
  clear_vf(r, first_vf, 30);
  const u16 t = xtop();
  vf01_plus_one(r);
  load_constants(r, data);
  if (clear_vi23) clear_vi(r, 2, 3);
  r->vi[4] = 0;
  r->vi[5] = t;
  clear_vi(r, 6, 11);
  set_masks(r);
  r->vi[14] = 0;
  r->tpc = 0x150;
}

}  // namespace

void vu1_program_7CF133AA396F7430(VuRegs* r, u8* data) { table_b_setup(r, data, 2, true); }
void vu1_program_DB2D121A42EAF5AD(VuRegs* r, u8* data) { table_b_setup(r, data, 4, false); }
