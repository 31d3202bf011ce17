/*
 * Expands the data of UNPACK commands into 16-byte quadwords of VU data memory. vif_unpack_words
 * tells the interpreter how many words must have arrived; vif_unpack then picks a specialised loop
 * from a table for plain writes, or vif_unpack_general for masks, row arithmetic, filling and the
 * packed 16-bit format. Both paths must consume no more than vif_unpack_words counted, or they
 * read past the command's data.
 */
#include "vif/vif_unpack.h"

#include <algorithm>
#include <cstring>

#include "vu/vu_memory.h"

namespace {

struct Format {
  u32 n;      // qwords written
  u32 vn;     // components - 1
  u32 width;  // component bits
  // One 16-bit value holds all four components, in 5, 5, 5 and 1 bits.
  bool v45;
  bool usn;
  bool masked;
};

Format format_of(u32 code) {
  Format f;
  f.n = (code >> 16) & 0xFF;
  // The field has 8 bits, so 0 stands for 256.
  if (f.n == 0) f.n = 256;
  f.vn = (code >> 26) & 3;
  const u32 vl = (code >> 24) & 3;
  f.width = vl == 0 ? 32 : vl == 2 ? 8 : 16;
  f.v45 = f.vn == 3 && vl == 3;
  f.usn = (code >> 14) & 1;
  f.masked = (code >> 28) & 1;
  return f;
}

u32 element_bits(const Format& f) { return f.v45 ? 16 : (f.vn + 1) * f.width; }

// The sum may lie beyond memory; callers mask the address at each quadword. Bit 15 makes it
// relative to tops, on VIF1 only.
u32 first_qword(u32 vif, const VifState& s, u32 code) {
  u32 addr = code & 0x3FF;
  if (vif == 1 && (code & 0x8000)) addr += s.tops;
  return addr;
}

// Widens one component to 32 bits: byte 0xFF becomes 0xFF when unsigned and 0xFFFFFFFF when
// signed.
template <u32 Bits, bool Usn>
inline u32 component(const u8* p) {
  if constexpr (Bits == 32) {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
  } else if constexpr (Bits == 16) {
    u16 v;
    std::memcpy(&v, p, 2);
    return Usn ? u32{v} : static_cast<u32>(static_cast<i32>(static_cast<i16>(v)));
  } else {
    return Usn ? u32{p[0]} : static_cast<u32>(static_cast<i32>(static_cast<i8>(p[0])));
  }
}

// Two components repeat as x, y, x, y, and three leave w at 0. Only components present in the data
// are read, so the last element does not run past its end.
template <u32 Vn, u32 Bits, bool Usn>
inline void element(const u8* p, u32 out[4]) {
  constexpr u32 b = Bits / 8;
  const u32 x = component<Bits, Usn>(p);
  if constexpr (Vn == 0) {
    out[0] = out[1] = out[2] = out[3] = x;
  } else {
    const u32 y = component<Bits, Usn>(p + b);
    if constexpr (Vn == 1) {
      out[0] = x, out[1] = y, out[2] = x, out[3] = y;
    } else {
      out[0] = x, out[1] = y, out[2] = component<Bits, Usn>(p + 2 * b);
      out[3] = Vn == 2 ? 0 : component<Bits, Usn>(p + 3 * b);
    }
  }
}

// Writes wl quadwords, then steps over skip of them. With wl 1 and skip 3, elements land at addr,
// addr + 4 and addr + 8. Each write is masked, so a transfer wraps at the end of memory.
template <u32 Vn, u32 Bits, bool Usn>
void unpack_fast(u8* mem, u32 qmask, u32 addr, u32 wl, u32 skip, const u32* data, u32 n) {
  constexpr u32 step = (Vn + 1) * Bits / 8;
  const u8* p = reinterpret_cast<const u8*>(data);
  alignas(16) u32 q[4];
  if (skip == 0) {
    for (u32 e = 0; e < n; ++e, p += step, ++addr) {
      element<Vn, Bits, Usn>(p, q);
      std::memcpy(mem + (addr & qmask) * 16, q, 16);
    }
    return;
  }
  u32 c = 0;
  for (u32 e = 0; e < n; ++e, p += step) {
    element<Vn, Bits, Usn>(p, q);
    std::memcpy(mem + (addr & qmask) * 16, q, 16);
    ++addr;
    if (++c >= wl) {
      c = 0;
      addr += skip;
    }
  }
}

}  // namespace

// Gives each shape a named function for the table below, whose order must match the slot computed
// in vif_unpack.
#define VIF_FAST(name, vn, bits, usn)                                                       \
  void name(u8* mem, u32 qmask, u32 addr, u32 wl, u32 skip, const u32* data, u32 n) {     \
    unpack_fast<vn, bits, usn>(mem, qmask, addr, wl, skip, data, n);                        \
  }
// The 32-bit pairs do the same: there is nothing to extend.
VIF_FAST(vif_unpack_s32, 0, 32, false)
VIF_FAST(vif_unpack_s32_u, 0, 32, true)
VIF_FAST(vif_unpack_v2_32, 1, 32, false)
VIF_FAST(vif_unpack_v2_32_u, 1, 32, true)
VIF_FAST(vif_unpack_v3_32, 2, 32, false)
VIF_FAST(vif_unpack_v3_32_u, 2, 32, true)
VIF_FAST(vif_unpack_v4_32, 3, 32, false)
VIF_FAST(vif_unpack_v4_32_u, 3, 32, true)
VIF_FAST(vif_unpack_s16, 0, 16, false)
VIF_FAST(vif_unpack_s16_u, 0, 16, true)
VIF_FAST(vif_unpack_v2_16, 1, 16, false)
VIF_FAST(vif_unpack_v2_16_u, 1, 16, true)
VIF_FAST(vif_unpack_v3_16, 2, 16, false)
VIF_FAST(vif_unpack_v3_16_u, 2, 16, true)
VIF_FAST(vif_unpack_v4_16, 3, 16, false)
VIF_FAST(vif_unpack_v4_16_u, 3, 16, true)
VIF_FAST(vif_unpack_s8, 0, 8, false)
VIF_FAST(vif_unpack_s8_u, 0, 8, true)
VIF_FAST(vif_unpack_v2_8, 1, 8, false)
VIF_FAST(vif_unpack_v2_8_u, 1, 8, true)
VIF_FAST(vif_unpack_v3_8, 2, 8, false)
VIF_FAST(vif_unpack_v3_8_u, 2, 8, true)
VIF_FAST(vif_unpack_v4_8, 3, 8, false)
VIF_FAST(vif_unpack_v4_8_u, 3, 8, true)
#undef VIF_FAST

const VifUnpackFast vif_unpack_fast[32] = {
    vif_unpack_s32,   vif_unpack_s32_u,   vif_unpack_v2_32, vif_unpack_v2_32_u,
    vif_unpack_v3_32, vif_unpack_v3_32_u, vif_unpack_v4_32, vif_unpack_v4_32_u,
    vif_unpack_s16,   vif_unpack_s16_u,   vif_unpack_v2_16, vif_unpack_v2_16_u,
    vif_unpack_v3_16, vif_unpack_v3_16_u, vif_unpack_v4_16, vif_unpack_v4_16_u,
    vif_unpack_s8,    vif_unpack_s8_u,    vif_unpack_v2_8,  vif_unpack_v2_8_u,
    vif_unpack_v3_8,  vif_unpack_v3_8_u,  vif_unpack_v4_8,  vif_unpack_v4_8_u,
    // vl 3 below V4 reads 16-bit components.
    vif_unpack_s16,   vif_unpack_s16_u,   vif_unpack_v2_16, vif_unpack_v2_16_u,
    vif_unpack_v3_16, vif_unpack_v3_16_u, nullptr,          nullptr,
};

u32 vif_unpack_words(u32 code, u32 cycle) {
  const Format f = format_of(code);
  const u32 cl = cycle & 0xFF;
  const u32 wl = (cycle >> 8) & 0xFF;
  // When wl exceeds cl, only the first cl quadwords of each wl take data. For n 10, cl 2 and wl 4
  // that is 2 * 2 + min(2, 2) = 6 elements; at three bytes each, 144 bits round up to 5 words. A
  // wl of 0 takes the first branch and never divides.
  const u32 elements = wl <= cl ? f.n : cl * (f.n / wl) + std::min(cl, f.n % wl);
  return (elements * element_bits(f) + 31) / 32;
}

// Works one quadword at a time and decides each of its four words separately. It can change s.r,
// so the effect of mode 2 outlasts the command.
void vif_unpack_general(u32 vif, VifState& s, u32 code, const u32* data, u8* mem, u32 qmask) {
  const Format f = format_of(code);
  const u32 cl = s.cycle & 0xFF;
  const u32 wl = (s.cycle >> 8) & 0xFF;
  const u8* p = reinterpret_cast<const u8*>(data);
  const u32 step = f.width / 8;
  u32 addr = first_qword(vif, s, code);
  u32 c = 0;
  for (u32 q = 0; q < f.n; ++q) {
    // A filled quadword takes nothing from the data, so p must stay where it is.
    const bool fill = cl < wl && c >= cl;
    u32 lane[4] = {0, 0, 0, 0};
    if (!fill) {
      u32 x[4] = {0, 0, 0, 0};
      if (f.v45) {
        u16 v;
        std::memcpy(&v, p, 2);
        p += 2;
        // The bits move to the top of a byte: 0x801F gives x 0xF8, y 0, z 0 and w 0x80.
        x[0] = (v & 0x1Fu) << 3;
        x[1] = ((v >> 5) & 0x1Fu) << 3;
        x[2] = ((v >> 10) & 0x1Fu) << 3;
        x[3] = static_cast<u32>(v >> 15) << 7;
      } else {
        for (u32 k = 0; k <= f.vn; ++k, p += step) {
          if (f.width == 32)
            x[k] = f.usn ? component<32, true>(p) : component<32, false>(p);
          else if (f.width == 16)
            x[k] = f.usn ? component<16, true>(p) : component<16, false>(p);
          else
            x[k] = f.usn ? component<8, true>(p) : component<8, false>(p);
        }
      }
      switch (f.vn) {
        case 0: lane[0] = lane[1] = lane[2] = lane[3] = x[0]; break;
        case 1: lane[0] = x[0], lane[1] = x[1], lane[2] = x[0], lane[3] = x[1]; break;
        case 2: lane[0] = x[0], lane[1] = x[1], lane[2] = x[2], lane[3] = 0; break;
        default: std::memcpy(lane, x, sizeof lane); break;
      }
    }
    // The mask has four rows; later quadwords of a longer cycle share the last one.
    const u32 row = std::min(c, 3u);
    u8* dst = mem + (addr & qmask) * 16;
    for (u32 k = 0; k < 4; ++k) {
      // Two bits choose the source of each word: row 1, word 2 uses bits 12 and 13.
      u32 mc = f.masked ? (s.mask >> (8 * row + 2 * k)) & 3 : 0;
      // With no data to take, the row register stands in.
      if (fill && mc == 0) mc = 1;
      u32 v;
      switch (mc) {
        case 0:
          v = lane[k];
          if (s.mode == 1) {
            v += s.r[k];
          } else if (s.mode == 2) {
            // The running sum goes back to the row register, so the next quadword adds to it: with
            // r at 10, inputs 1 and 2 store 11 and 13.
            s.r[k] += v;
            v = s.r[k];
          }
          break;
        case 1: v = s.r[k]; break;
        case 2: v = s.c[row]; break;
        default: continue;  // the word in memory stays
      }
      std::memcpy(dst + 4 * k, &v, 4);
    }
    bool wrapped = false;
    if (++c >= wl) {
      c = 0;
      wrapped = true;
    }
    ++addr;
    // Skipping applies only when nothing is filled: cl 4 and wl 2 write quadwords 0, 1, 4 and 5.
    if (cl >= wl && wrapped) addr += cl - wl;
  }
}

void vif_unpack(u32 vif, VifState& s, u32 code, const u32* data, bool registers_only) {
  if (registers_only) {
    // Only MODE 2 changes a register (R0-R3); the data lands in the scratch.
    if (s.mode == 2) vif_unpack_general(vif, s, code, data, vif_unpack_scratch, 0x3FF);
    s.num = 0;
    return;
  }
  u8* mem = vif ? vu1_data : vu0_data;
  const u32 qmask = vif ? kVu1MemSize / 16 - 1 : kVu0MemSize / 16 - 1;
  const Format f = format_of(code);
  const u32 cl = s.cycle & 0xFF;
  const u32 wl = (s.cycle >> 8) & 0xFF;
  // Requiring cl >= wl rules out filling and keeps cl - wl from going below zero. Excluding v45
  // avoids the two null table entries.
  if (!f.masked && !f.v45 && s.mode == 0 && cl >= wl) {
    // Unsigned three-component 16-bit data gives 1 * 8 + 2 * 2 + 1 = 13, the entry
    // vif_unpack_v3_16_u.
    const u32 slot = ((code >> 24) & 3) * 8 + f.vn * 2 + (f.usn ? 1 : 0);
    vif_unpack_fast[slot](mem, qmask, first_qword(vif, s, code), wl, cl - wl, data, f.n);
  } else {
    vif_unpack_general(vif, s, code, data, mem, qmask);
  }
  s.num = 0;
}
