#pragma once
// The GIF: the three paths into the GS, the PATH3 hold, the tag decoder and
// the emulation thread's pre-scan of packets bound for the GS ring.
#include "runtime/types.h"

namespace ps2::state {
class Stream;
}

// One path's tag parser. Stored raw in the "gif" save-state section.
struct GifTagParser {
  u8 active;  // a tag's data is being consumed
  u8 pad0[3];
  u32 nloop;
  u32 loop;
  u32 nreg;  // 1..16
  u32 reg;   // register index
  u32 flg;   // 0 PACKED, 1 REGLIST, 2 and 3 IMAGE
  u64 regs;  // descriptors, 4 bits each, the first in bits 0-3
  u8 eop;
  u8 has_ad;  // pre-scan only: a PACKED descriptor is A+D
  u8 pad1[6];
};
static_assert(sizeof(GifTagParser) == 40);

// Mode word bits.
inline constexpr u32 kGifModeM3r = 1u;
inline constexpr u32 kGifModePath3Mask = 2u;

void gif_reset();
u32 gif_read_reg(u32 addr);
void gif_write_reg(u32 addr, u32 value);

// Every producer's entry; `path` is 1-3, `qwords` holds `count` quadwords.
void gif_input(u32 path, const void* qwords, u32 count);
// Hands a packet to the GS: decoded here, or posted to the GS ring.
void gif_to_gs(u32 path, const void* qwords, u32 count);
// The GS-side decoder: register writes and image data.
void gif_decode(u32 path, const void* qwords, u32 count);
// The emulation thread's pre-scan: SIGNAL, FINISH, LABEL and the transfer shadow.
void gif_prescan(u32 path, const void* qwords, u32 count);

// VIF1 MSKPATH3.
void gif_set_path3_mask(u8 mask);
// Releases held path-3 packets unless path 3 is masked (end of a VIF1 DMA).
void gif_resume_path3();
// Hands held path-3 packets to the GS; `one`: the first complete packet only.
void gif_release_path3(bool one);
// Clears the path-3 hold state, keeping the mask.
void gif_clear_path3_hold();
// Clears the GS-side tag parsers.
void gif_clear_tag_parsers();

// End-of-run tag counts per path.
void gif_stats();
// The "gif" save-state section.
void gif_serialize(ps2::state::Stream& s);

// Observation, for tests.
const GifTagParser& gif_parser(u32 path);
const GifTagParser& gif_prescan_parser(u32 path);
u32 gif_mode_word();
u64 gif_tag_count(u32 path, u32 flg);
// Quadwords held back on path 3.
u64 gif_path3_held();

namespace ps2::gs {

// One PACKED quadword (four 32-bit words) under descriptor `desc`.
void write_packed(u32 desc, const u32* w);

// Fills `count` quadwords at `dst16` with the local-to-host transfer's data.
void read_fifo(void* dst16, u32 count);

}  // namespace ps2::gs
