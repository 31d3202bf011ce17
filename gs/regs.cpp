/*
 * Holds the GS general registers and carries out each write to them. write_reg counts the write,
 * advances the state generation if drawing state may change, and traces it on request. It then
 * stores the value or starts the action tied to the register: vertices go on to assembly, TEX0 and
 * TEX2 load the CLUT, TRXDIR starts a transfer and HWREG feeds it. The counters and registers are
 * plain globals with no locking here.
 */
#include <array>
#include <cstdio>
#include <cstdlib>

#include "gpu/gpu.h"
#include "gs/command_ring.h"
#include "gs/counters.h"
#include "gs/gs.h"
#include "gs/transfer.h"

namespace ps2::gs {

Regs regs;

namespace detail {
u32 generation = 0;
u64 primitives = 0;
u64 write_counts[128] = {};
}  // namespace detail

namespace {

// Vertex and attribute registers: writing them leaves the drawing state alone.
constexpr u64 kNoGenerationMask = 0x343E;

// The two masks are complements, so each bit of the merged TEX0 has exactly one source: bits 20 to
// 25 and 37 to 63 come from TEX2.
constexpr u64 kTex2KeepMask = 0x0000001FFC0FFFFFull;  // TBP0, TBW, TW, TH, TCC, TFX
constexpr u64 kTex2TakeMask = 0xFFFFFFE003F00000ull;  // PSM and the CLUT fields

constexpr u64 kTraceWindow = 100000;

struct SeqTrace {
  bool on;
  u64 from;
  u64 calls;
};

// The variable's number is the first write to print; text that is not a number reads as 0, which
// starts at the first write.
SeqTrace load_seq_trace() {
  const char* v = std::getenv("PS2_TRACE_GSSEQ");
  if (!v) return {false, 0, 0};
  return {true, std::strtoull(v, nullptr, 10), 0};
}

// The function-local static reads the environment once, at the first register write, so later
// changes to the variable have no effect.
SeqTrace& seq_trace() {
  static SeqTrace trace = load_seq_trace();
  return trace;
}

void trace_write(u32 reg, u64 value) {
  SeqTrace& t = seq_trace();
  if (!t.on) return;
  const u64 n = ++t.calls;
  // The first test keeps the subtraction from wrapping below zero. With a start of 500, writes 500
  // to 100499 are printed.
  if (n >= t.from && n - t.from < kTraceWindow) {
    std::fprintf(stderr, "[gs] w %02X %016llX\n", reg, static_cast<unsigned long long>(value));
  }
}

// Indexed by psm - 1; every code not listed is 32 bits.
constexpr std::array<u8, 58> kBppTable = [] {
  std::array<u8, 58> t{};
  t.fill(32);
  const u32 codes[] = {PSMCT24, PSMCT16, PSMCT16S, PSMT8, PSMT4, PSMT8H,
                       PSMT4HL, PSMT4HH, PSMZ24,   PSMZ16, PSMZ16S};
  const u8 bits[] = {24, 16, 16, 8, 4, 8, 4, 4, 24, 16, 16};
  // Code 0 has no slot, hence the minus 1; the highest listed code, PSMZ16S at 58, lands in the
  // last slot, 57.
  for (u32 i = 0; i < 11; ++i) t[codes[i] - 1] = bits[i];
  return t;
}();

// Fits only pairs whose first register has an even number: CLAMP_1 is 8 and picks ctx[0]. TEST_1
// is 0x47, which is odd, so the TEST cases name their context directly.
Context& ctx_of(u32 reg) { return regs.ctx[reg & 1]; }

// This form packs a 24-bit Z in bits 32 to 55 and the fog value in the top byte.
void vertex_f(u64 v, bool kick) {
  push_vertex(static_cast<u32>(v & 0xFFFF), static_cast<u32>((v >> 16) & 0xFFFF),
              static_cast<u32>((v >> 32) & 0xFFFFFF), static_cast<u8>(v >> 56), kick);
}

// Z fills the whole upper half here, leaving no room for fog, so it comes from the top byte of the
// last FOG write.
void vertex(u64 v, bool kick) {
  push_vertex(static_cast<u32>(v & 0xFFFF), static_cast<u32>((v >> 16) & 0xFFFF),
              static_cast<u32>(v >> 32), static_cast<u8>(regs.fog >> 56), kick);
}

}  // namespace

u32 bits_per_pixel(u32 psm) {
  // Rejects 0 first, since psm - 1 would wrap to a huge index.
  if (psm == 0 || psm > 58) return 32;
  return kBppTable[psm - 1];
}

u32 state_generation() { return detail::generation; }

u64 write_count(u32 reg) { return detail::write_counts[reg & 0x7F]; }

void write_reg(u32 reg, u64 value) {
  // Only the counter folds the number to 7 bits; the switch sees it whole, so register 0x80 counts
  // under 0 but does not act as PRIM.
  ++detail::write_counts[reg & 0x7F];
  // Numbers from 64 up are tested first because shifting a 64-bit value that far is undefined.
  // XYZ2 is 5 and bit 5 of the mask is set, so the generation stays; PRIM is 0 and advances it.
  if (reg >= 64 || !((kNoGenerationMask >> reg) & 1)) ++detail::generation;
  trace_write(reg, value);

  switch (reg) {
    case kPRIM:
      regs.prim = value;
      // Empties the vertex queue, so vertices sent under the old PRIM do not count toward the next
      // primitive.
      regs.vertex_count = 0;
      return;
    case kRGBAQ: regs.rgbaq = value; return;
    case kST: regs.st = value; return;
    case kUV: regs.uv = value; return;
    case kXYZF2: vertex_f(value, true); return;
    case kXYZ2: vertex(value, true); return;
    case kTEX0_1:
    case kTEX0_2:
      ctx_of(reg).tex0 = value;
      load_clut(value);
      return;
    case kCLAMP_1:
    case kCLAMP_2: ctx_of(reg).clamp = value; return;
    case kFOG: regs.fog = value; return;
    case kXYZF3: vertex_f(value, false); return;
    case kXYZ3: vertex(value, false); return;
    case kTEX1_1:
    case kTEX1_2: ctx_of(reg).tex1 = value; return;
    case kTEX2_1:
    case kTEX2_2: {
      Context& c = ctx_of(reg);
      c.tex0 = (c.tex0 & kTex2KeepMask) | (value & kTex2TakeMask);
      // Passes the merged TEX0, because the raw TEX2 value does not supply the kept fields.
      load_clut(c.tex0);
      return;
    }
    case kXYOFFSET_1:
    case kXYOFFSET_2: ctx_of(reg).xyoffset = value; return;
    case kPRMODECONT: regs.prmodecont = value; return;
    case kPRMODE: regs.prmode = value; return;
    case kTEXCLUT: regs.texclut = value; return;
    case kSCANMSK: regs.scanmsk = value; return;
    case kMIPTBP1_1:
    case kMIPTBP1_2: ctx_of(reg).miptbp1 = value; return;
    case kMIPTBP2_1:
    case kMIPTBP2_2: ctx_of(reg).miptbp2 = value; return;
    case kTEXA: regs.texa = value; return;
    case kFOGCOL: regs.fogcol = value; return;
    case kTEXFLUSH:
      if (gpu_mode() != 0) gpu_texflush();
      return;
    case kSCISSOR_1:
    case kSCISSOR_2: ctx_of(reg).scissor = value; return;
    case kALPHA_1:
    case kALPHA_2: ctx_of(reg).alpha = value; return;
    case kDIMX: regs.dimx = value; return;
    case kDTHE: regs.dthe = value; return;
    case kCOLCLAMP: regs.colclamp = value; return;
    case kTEST_1: regs.ctx[0].test = value; return;
    case kTEST_2: regs.ctx[1].test = value; return;
    case kPABE: regs.pabe = value; return;
    case kFBA_1: regs.ctx[0].fba = value; return;
    case kFBA_2: regs.ctx[1].fba = value; return;
    case kFRAME_1: regs.ctx[0].frame = value; return;
    case kFRAME_2: regs.ctx[1].frame = value; return;
    case kZBUF_1: regs.ctx[0].zbuf = value; return;
    case kZBUF_2: regs.ctx[1].zbuf = value; return;
    case kBITBLTBUF: regs.bitbltbuf = value; return;
    case kTRXPOS: regs.trxpos = value; return;
    case kTRXREG: regs.trxreg = value; return;
    case kTRXDIR:
      // Of the four transfer setup registers only this one acts; BITBLTBUF, TRXPOS and TRXREG just
      // store their value.
      regs.trxdir = value;
      start_transfer(value);
      return;
    case kHWREG: {
      u8 bytes[8];
      // The lowest byte goes first, whatever the host's byte order: 0x0807060504030201 becomes 1,
      // 2, 3 and so on up to 8.
      for (u32 i = 0; i < 8; ++i) bytes[i] = static_cast<u8>(value >> (8 * i));
      write_image(bytes, sizeof bytes);
      return;
    }
    case kSIGNAL:
    case kFINISH:
    case kLABEL:
      // With the ring the emulation thread's pre-scan has delivered them;
      // acting here too would raise every event twice.
      if (!gs_threaded()) write_event_reg(reg, value);
      return;
    default:
      return;  // counted above, otherwise ignored
  }
}

}  // namespace ps2::gs
