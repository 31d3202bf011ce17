#pragma once
// The GS general-register record. Its bytes are stored raw in save states,
// so the layout is a file format.
#include <cstddef>

#include "runtime/types.h"

namespace ps2::gs {

struct Context {
  u64 tex0;
  u64 clamp;
  u64 tex1;
  u64 reserved;  // nothing writes it
  u64 xyoffset;
  u64 miptbp1;
  u64 miptbp2;
  u64 scissor;
  u64 alpha;
  u64 test;
  u64 fba;
  u64 frame;
  u64 zbuf;
};
static_assert(sizeof(Context) == 104);

struct Vertex {
  u32 x;  // 12.4 fixed point
  u32 y;
  u32 z;
  u32 rgba;
  u32 q;  // float bits
  u32 s;  // float bits
  u32 t;  // float bits
  u32 u;  // 14 bits
  u32 v;  // 14 bits
  u8 f;   // fog
  u8 pad[3];
};
static_assert(sizeof(Vertex) == 40);

// 4-byte packing: the record carries u64 fields at offsets that are only
// 4-aligned after the vertex queue.
#pragma pack(push, 4)
struct Regs {
  u64 prim;
  u64 prmode;
  u64 prmodecont;
  u64 rgbaq;
  u64 st;
  u64 uv;
  u64 fog;
  u64 texclut;
  u64 scanmsk;
  u64 texa;
  u64 fogcol;
  u64 dimx;
  u64 dthe;
  u64 colclamp;
  u64 pabe;
  u64 bitbltbuf;
  u64 trxpos;
  u64 trxreg;
  u64 trxdir;
  Context ctx[2];
  u32 q;  // float bits; the Q a PACKED ST left for the next PACKED RGBAQ
  Vertex vq[3];
  i32 vertex_count;  // 0..3
  u32 clut[512];
};
#pragma pack(pop)
static_assert(sizeof(Regs) == 2536);
static_assert(offsetof(Regs, ctx) == 152);
static_assert(offsetof(Regs, q) == 360);
static_assert(offsetof(Regs, vq) == 364);
static_assert(offsetof(Regs, vertex_count) == 484);
static_assert(offsetof(Regs, clut) == 488);

// General register numbers.
enum Reg : u32 {
  kPRIM = 0x00,
  kRGBAQ = 0x01,
  kST = 0x02,
  kUV = 0x03,
  kXYZF2 = 0x04,
  kXYZ2 = 0x05,
  kTEX0_1 = 0x06,
  kTEX0_2 = 0x07,
  kCLAMP_1 = 0x08,
  kCLAMP_2 = 0x09,
  kFOG = 0x0A,
  kXYZF3 = 0x0C,
  kXYZ3 = 0x0D,
  kTEX1_1 = 0x14,
  kTEX1_2 = 0x15,
  kTEX2_1 = 0x16,
  kTEX2_2 = 0x17,
  kXYOFFSET_1 = 0x18,
  kXYOFFSET_2 = 0x19,
  kPRMODECONT = 0x1A,
  kPRMODE = 0x1B,
  kTEXCLUT = 0x1C,
  kSCANMSK = 0x22,
  kMIPTBP1_1 = 0x34,
  kMIPTBP1_2 = 0x35,
  kMIPTBP2_1 = 0x36,
  kMIPTBP2_2 = 0x37,
  kTEXA = 0x3B,
  kFOGCOL = 0x3D,
  kTEXFLUSH = 0x3F,
  kSCISSOR_1 = 0x40,
  kSCISSOR_2 = 0x41,
  kALPHA_1 = 0x42,
  kALPHA_2 = 0x43,
  kDIMX = 0x44,
  kDTHE = 0x45,
  kCOLCLAMP = 0x46,
  kTEST_1 = 0x47,
  kTEST_2 = 0x48,
  kPABE = 0x49,
  kFBA_1 = 0x4A,
  kFBA_2 = 0x4B,
  kFRAME_1 = 0x4C,
  kFRAME_2 = 0x4D,
  kZBUF_1 = 0x4E,
  kZBUF_2 = 0x4F,
  kBITBLTBUF = 0x50,
  kTRXPOS = 0x51,
  kTRXREG = 0x52,
  kTRXDIR = 0x53,
  kHWREG = 0x54,
  kSIGNAL = 0x60,
  kFINISH = 0x61,
  kLABEL = 0x62,
};

// Pixel storage modes.
enum Psm : u32 {
  PSMCT32 = 0x00,
  PSMCT24 = 0x01,
  PSMCT16 = 0x02,
  PSMCT16S = 0x0A,
  PSMT8 = 0x13,
  PSMT4 = 0x14,
  PSMT8H = 0x1B,
  PSMT4HL = 0x24,
  PSMT4HH = 0x2C,
  PSMZ32 = 0x30,
  PSMZ24 = 0x31,
  PSMZ16 = 0x32,
  PSMZ16S = 0x3A,
};

// The one global register record.
extern Regs regs;

}  // namespace ps2::gs
