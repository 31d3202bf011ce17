/*
 * Checks GS image transfers from host to local, local to local and local to host, then CLUT loads,
 * the read-back cache and the shadow of the transfer registers. Small helpers pack the register
 * values; start() writes them and sets a transfer going, after which data enters through GIF
 * packets, HWREG or write_image and leaves through read_image or read_fifo. Results are checked
 * with read_pixel or in the register state. That state is global, so the fixture resets it before
 * a test, and loops over cases call SetUp() again to start clean.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "gs/gif.h"
#include "gs/gs.h"
#include "gs/local_memory.h"
#include "gs/regs.h"
#include "gs/transfer.h"
#include "tests/gs/gif_packet.h"

namespace {

namespace gs = ps2::gs;
using testgif::Packet;

// Source fields fill the low word and destination fields the high one, each as base, width and
// format. The operands are widened to u64 first, since shifting a 32-bit value by 32 or more is
// undefined.
u64 bitbltbuf(u32 sbp, u32 sbw, u32 spsm, u32 dbp, u32 dbw, u32 dpsm) {
  return u64{sbp} | (u64{sbw} << 16) | (u64{spsm} << 24) | (u64{dbp} << 32) | (u64{dbw} << 48) |
         (u64{dpsm} << 56);
}
u64 trxpos(u32 ssax, u32 ssay, u32 dsax, u32 dsay, u32 dir = 0) {
  return u64{ssax} | (u64{ssay} << 16) | (u64{dsax} << 32) | (u64{dsay} << 48) | (u64{dir} << 59);
}
u64 trxreg(u32 rrw, u32 rrh) { return u64{rrw} | (u64{rrh} << 32); }

// TRXDIR has to be written last: that write starts the transfer with whatever the other three
// registers hold. For direction 2 the copy is already done when this returns, as the local copy
// tests read the result straight away.
void start(u64 buf, u64 pos, u64 reg, u32 dir) {
  gs::write_reg(gs::kBITBLTBUF, buf);
  gs::write_reg(gs::kTRXPOS, pos);
  gs::write_reg(gs::kTRXREG, reg);
  gs::write_reg(gs::kTRXDIR, dir);
}

class Transfer : public ::testing::Test {
 protected:
  void SetUp() override {
    gs::reset();
    gif_reset();
  }
};

// ---- host to local ----

TEST_F(Transfer, Pixels24BitStraddleImageQwords) {
  // 16 pixels of 3 bytes make 48 bytes, exactly 3 qwords, but the pixels do not line up with them:
  // pixel 5 takes bytes 15 to 17, the last of one qword and the first two of the next.
  start(bitbltbuf(0, 0, 0, 0, 1, gs::PSMCT24), trxpos(0, 0, 0, 0), trxreg(16, 1), 0);
  std::vector<u8> bytes(48);
  for (u32 i = 0; i < 48; ++i) bytes[i] = static_cast<u8>(i + 1);
  Packet p;
  p.tag(3, true, testgif::kImage, 1, 0);
  for (u32 q = 0; q < 3; ++q) {
    u32 w[4];
    std::memcpy(w, bytes.data() + 16 * q, 16);
    p.qw(w[0], w[1], w[2], w[3]);
  }
  // Four calls: the tag, then three data qwords. A pixel cut by a qword's end must therefore
  // survive from one call to the next.
  for (u32 q = 0; q < 4; ++q) gif_decode(2, p.at(q), 1);  // one qword per call
  for (u32 x = 0; x < 16; ++x) {
    const u32 want = bytes[3 * x] | bytes[3 * x + 1] << 8 | bytes[3 * x + 2] << 16;
    EXPECT_EQ(gs::read_pixel(gs::PSMCT24, 0, 1, x, 0), want) << "pixel " << x;
  }
  EXPECT_FALSE(gs::transfer.active);
}

TEST_F(Transfer, HwregIntoT4WritesSixteenPixelsLowNibbleFirst) {
  // The rectangle is 16 × 2, so one 64-bit HWREG write of 16 nibbles fills the first row only.
  // Nibble x of the value equals x, counted from the low end, which makes the expected pixel its
  // own index.
  start(bitbltbuf(0, 0, 0, 0, 2, gs::PSMT4), trxpos(0, 0, 4, 2), trxreg(16, 2), 0);
  gs::write_reg(gs::kHWREG, 0xFEDCBA9876543210ull);
  for (u32 x = 0; x < 16; ++x) EXPECT_EQ(gs::read_pixel(gs::PSMT4, 0, 2, 4 + x, 2), x) << "pixel " << x;
  // The row counter is relative to the rectangle: it stands at 1 after the first row although that
  // row lies at y = 2 in the buffer. The second row is still owed, so the transfer stays active.
  EXPECT_EQ(gs::transfer.y, 1u);
  EXPECT_TRUE(gs::transfer.active);
}

TEST_F(Transfer, EachDepthTakesItsBytes) {
  struct Row {
    u32 psm;
    u32 bytes;
  };
  for (const Row& r : {Row{gs::PSMCT32, 4}, Row{gs::PSMCT16, 2}, Row{gs::PSMT8, 1}, Row{gs::PSMZ32, 4}}) {
    SetUp();
    start(bitbltbuf(0, 0, 0, 64, 2, r.psm), trxpos(0, 0, 3, 1), trxreg(5, 2), 0);
    std::vector<u8> data(10 * r.bytes);
    // An odd factor keeps the products distinct modulo 256, so with at most 40 bytes no two are
    // equal and a swapped or skipped byte shows.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<u8>(0x31 * (i + 1));
    gs::write_image(data.data(), data.size());
    for (u32 k = 0; k < 10; ++k) {
      u32 want = 0;
      std::memcpy(&want, data.data() + k * r.bytes, r.bytes);
      // The rectangle is 5 wide, so k = 7 is column 2 of row 1 and lands at (3 + 2, 1 + 1) = (5,
      // 2).
      EXPECT_EQ(gs::read_pixel(r.psm, 64, 2, 3 + k % 5, 1 + k / 5), want) << "psm " << r.psm << " pixel " << k;
    }
    EXPECT_FALSE(gs::transfer.active);
  }
}

TEST_F(Transfer, PixelsWrapAt2048PerAxis) {
  // Four columns from 2046 fall on 2046, 2047, 0 and 1, and two rows from 2047 fall on 2047 and 0.
  // A buffer width of 32 covers all 2048 columns, so the wrapped pixels have addresses of their
  // own.
  start(bitbltbuf(0, 0, 0, 0, 32, gs::PSMCT32), trxpos(0, 0, 2046, 2047), trxreg(4, 2), 0);
  const u32 px[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  gs::write_image(reinterpret_cast<const u8*>(px), sizeof px);
  const u32 xs[4] = {2046, 2047, 0, 1};
  for (u32 k = 0; k < 8; ++k) {
    EXPECT_EQ(gs::read_pixel(gs::PSMCT32, 0, 32, xs[k % 4], k < 4 ? 2047 : 0), px[k]) << k;
  }
}

TEST_F(Transfer, EmptyRectangleConsumesDataAndWritesNothing) {
  for (u64 reg : {trxreg(0, 4), trxreg(4, 0)}) {
    SetUp();
    start(bitbltbuf(0, 0, 0, 0, 1, gs::PSMCT32), trxpos(0, 0, 0, 0), reg, 0);
    Packet p;
    p.tag(2, true, testgif::kImage, 1, 0).qw(1, 2, 3, 4).qw(5, 6, 7, 8);
    // A register write packed behind the image data. It takes effect only if the decoder has
    // consumed exactly the two data qwords; otherwise data would be read as a tag, or the tag as
    // data.
    p.ad_packet({{gs::kDTHE, 1}});
    gif_decode(2, p.data(), p.count());
    EXPECT_EQ(gs::regs.dthe, 1u) << "the qword after the data is a tag";
    const u8* m = gs::local_memory();
    EXPECT_TRUE(std::all_of(m, m + 8192, [](u8 b) { return b == 0; }));
  }
}

TEST_F(Transfer, DataWithoutAHostToLocalTransferIsDropped) {
  // Direction 1 is local to host, and direction 3 further down starts nothing. Data pushed in
  // either state must leave the pixel at 0.
  start(bitbltbuf(0, 0, 0, 0, 1, gs::PSMCT32), trxpos(0, 0, 0, 0), trxreg(4, 1), 1);
  const u32 px[4] = {9, 9, 9, 9};
  gs::write_image(reinterpret_cast<const u8*>(px), sizeof px);
  gs::write_reg(gs::kTRXDIR, 3);
  gs::write_image(reinterpret_cast<const u8*>(px), sizeof px);
  EXPECT_EQ(gs::read_pixel(gs::PSMCT32, 0, 1, 0, 0), 0u);
}

TEST_F(Transfer, ANarrowedRectangleMidTransferGoesOnAtTheNextRow) {
  start(bitbltbuf(0, 0, 0, 0, 1, gs::PSMCT32), trxpos(0, 0, 0, 0), trxreg(8, 2), 0);
  const u32 px[6] = {1, 2, 3, 4, 5, 6};
  gs::write_image(reinterpret_cast<const u8*>(px), sizeof px);
  // Six pixels are in, so the next column is 6, already past the new width of 4. The transfer must
  // go on at column 0 of row 1 rather than finish the old row, which is why (6, 0) stays empty.
  gs::write_reg(gs::kTRXREG, trxreg(4, 2));
  const u32 more[2] = {7, 8};
  gs::write_image(reinterpret_cast<const u8*>(more), sizeof more);
  EXPECT_EQ(gs::read_pixel(gs::PSMCT32, 0, 1, 0, 1), 7u);
  EXPECT_EQ(gs::read_pixel(gs::PSMCT32, 0, 1, 1, 1), 8u);
  EXPECT_EQ(gs::read_pixel(gs::PSMCT32, 0, 1, 6, 0), 0u);
}

// ---- local to local ----

constexpr u32 kW = 5;
constexpr u32 kH = 3;

// Each source pixel encodes its own position: (x, y) holds 100 * y + x + 1. The added 1 keeps the
// first pixel apart from cleared memory.
void fill_source() {
  for (u32 y = 0; y < kH; ++y)
    for (u32 x = 0; x < kW; ++x) gs::write_pixel(gs::PSMCT32, 0, 4, 10 + x, 20 + y, 100 * y + x + 1);
}

TEST_F(Transfer, LocalCopyMirrorsByDir) {
  for (u32 dir = 0; dir < 4; ++dir) {
    SetUp();
    fill_source();
    start(bitbltbuf(0, 4, gs::PSMCT32, 0, 4, gs::PSMCT32), trxpos(10, 20, 100, 50, dir), trxreg(kW, kH), 2);
    for (u32 row = 0; row < kH; ++row) {
      for (u32 col = 0; col < kW; ++col) {
        // Bit 0 of dir mirrors columns and bit 1 rows. With dir 3, the destination's (0, 0) comes
        // from column 4 of row 2, so it must hold 100 * 2 + 4 + 1 = 205.
        const u32 sc = (dir & 1) ? kW - 1 - col : col;
        const u32 sr = (dir & 2) ? kH - 1 - row : row;
        EXPECT_EQ(gs::read_pixel(gs::PSMCT32, 0, 4, 100 + col, 50 + row), 100 * sr + sc + 1)
            << "dir " << dir << " at " << col << "," << row;
      }
    }
    EXPECT_FALSE(gs::transfer.active);
  }
}

TEST_F(Transfer, OverlappingCopyActsAsThroughATemporary) {
  for (u32 y = 0; y < 16; ++y)
    for (u32 x = 0; x < 16; ++x) gs::write_pixel(gs::PSMCT32, 0, 1, x, y, y * 16 + x + 1);
  std::vector<u32> before(16 * 16);
  for (u32 y = 0; y < 16; ++y)
    for (u32 x = 0; x < 16; ++x) before[y * 16 + x] = gs::read_pixel(gs::PSMCT32, 0, 1, x, y);
  // The destination is the source moved by (2, 1), so a plain forward copy would read pixels it
  // had already overwritten. The expected values come from the snapshot taken before the copy.
  start(bitbltbuf(0, 1, gs::PSMCT32, 0, 1, gs::PSMCT32), trxpos(0, 0, 2, 1), trxreg(12, 10), 2);
  for (u32 row = 0; row < 10; ++row)
    for (u32 col = 0; col < 12; ++col)
      EXPECT_EQ(gs::read_pixel(gs::PSMCT32, 0, 1, 2 + col, 1 + row), before[row * 16 + col]) << col << "," << row;
}

TEST_F(Transfer, LocalCopyConvertsBetweenFormats) {
  gs::write_pixel(gs::PSMCT32, 0, 1, 0, 0, 0xAABBCCDD);
  start(bitbltbuf(0, 1, gs::PSMCT32, 32, 1, gs::PSMCT16), trxpos(0, 0, 0, 0), trxreg(1, 1), 2);
  // The conversion keeps the low 16 bits as they are and does not repack colour channels:
  // 0xAABBCCDD gives 0xCCDD.
  EXPECT_EQ(gs::read_pixel(gs::PSMCT16, 32, 1, 0, 0), 0xCCDDu);
}

// ---- local to host ----

TEST_F(Transfer, ReadImage24BitContinuesAcrossCalls) {
  std::vector<u8> want;
  for (u32 x = 0; x < 16; ++x) {
    const u32 v = 0x010203 * (x + 1);
    // The top byte 0xEE is stored with the pixel but must not appear in the output, since a 24-bit
    // read returns three bytes per pixel.
    gs::write_pixel(gs::PSMCT32, 0, 1, 8 + x, 3, v | 0xEE000000);
    want.push_back(static_cast<u8>(v));
    want.push_back(static_cast<u8>(v >> 8));
    want.push_back(static_cast<u8>(v >> 16));
  }
  start(bitbltbuf(0, 1, gs::PSMCT24, 0, 0, 0), trxpos(8, 3, 0, 0), trxreg(16, 1), 1);
  std::vector<u8> got;
  // 48 bytes leave in three reads of one qword, so pixel 5 is split between the first and the
  // second call.
  for (int call = 0; call < 3; ++call) {
    u8 q[16];
    gs::read_image(q, 1);
    got.insert(got.end(), q, q + 16);
  }
  EXPECT_EQ(got, want);
  u8 after[32];
  std::memset(after, 0xAB, sizeof after);
  gs::read_image(after, 2);
  EXPECT_TRUE(std::all_of(after, after + 32, [](u8 b) { return b == 0; })) << "zeros after the end";
}

TEST_F(Transfer, ReadImageDepthsAndShortEnd) {
  for (u32 x = 0; x < 3; ++x) gs::write_pixel(gs::PSMT4, 0, 2, x, 0, 0xA + x);
  start(bitbltbuf(0, 2, gs::PSMT4, 0, 0, 0), trxpos(0, 0, 0, 0), trxreg(3, 1), 1);
  u8 q[16];
  // The buffer is filled with ones so that the zeros expected behind the last pixel must have been
  // written by the read.
  std::memset(q, 0xFF, sizeof q);
  gs::read_image(q, 1);
  EXPECT_EQ(q[0], 0xBA);
  EXPECT_EQ(q[1], 0x0C) << "the last pixel alone in its byte";
  EXPECT_EQ(q[2], 0);

  gs::write_pixel(gs::PSMCT16, 0, 1, 0, 0, 0x1234);
  start(bitbltbuf(0, 1, gs::PSMCT16, 0, 0, 0), trxpos(0, 0, 0, 0), trxreg(1, 1), 1);
  gs::read_image(q, 1);
  EXPECT_EQ(q[0], 0x34);
  EXPECT_EQ(q[1], 0x12);
  EXPECT_EQ(q[2], 0);
}

TEST_F(Transfer, ReadImageWithoutLocalToHostGivesZeros) {
  gs::write_pixel(gs::PSMCT32, 0, 1, 0, 0, 0x55555555);
  // Direction 2 copies the pixel onto itself, so it leaves memory unchanged. In all three cases
  // the read must still overwrite the buffer with zeros instead of leaving it alone.
  for (u32 dir : {0u, 2u, 3u}) {
    start(bitbltbuf(0, 1, gs::PSMCT32, 0, 1, gs::PSMCT32), trxpos(0, 0, 0, 0), trxreg(1, 1), dir);
    u8 q[16];
    std::memset(q, 0xFF, sizeof q);
    gs::read_image(q, 1);
    EXPECT_TRUE(std::all_of(q, q + 16, [](u8 b) { return b == 0; })) << "dir " << dir;
  }
  // And through the FIFO, without a ring.
  u8 q[32];
  std::memset(q, 0xFF, sizeof q);
  gs::read_fifo(q, 2);
  EXPECT_TRUE(std::all_of(q, q + 32, [](u8 b) { return b == 0; }));
}

TEST_F(Transfer, FifoReadsDirectlyWithoutARing) {
  const u32 px[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (u32 k = 0; k < 8; ++k) gs::write_pixel(gs::PSMCT32, 0, 1, k % 4, k / 4, px[k]);
  start(bitbltbuf(0, 1, gs::PSMCT32, 0, 0, 0), trxpos(0, 0, 0, 0), trxreg(4, 2), 1);
  u32 got[8];
  gs::read_fifo(got, 1);
  gs::read_fifo(got + 4, 1);
  EXPECT_EQ(std::memcmp(got, px, sizeof px), 0);
}

// ---- CLUT loads ----

constexpr u32 kCbpA = 0x100;
constexpr u32 kCbpB = 0x200;
constexpr u32 kMarker = 0xDEAD;

u64 tex0(u32 cld, u32 cbp, u32 psm = gs::PSMT4, u32 cpsm = gs::PSMCT32, bool csm2 = false, u32 csa = 0) {
  return (u64{psm} << 20) | (u64{cbp} << 37) | (u64{cpsm} << 51) | (u64{csm2} << 55) | (u64{csa} << 56) |
         (u64{cld} << 61);
}

// The steps depend on one another, because modes 2 to 5 use remembered bases. Modes 2 and 3 load
// and remember CBP, each in a slot of its own; 4 and 5 load only when CBP differs from their slot
// and then remember it. Mode 1 loads regardless, while 0, 6 and 7 do not load. The 4 with kCbpA
// after the mode 5 steps loads because the first slot still holds kCbpB.
TEST_F(Transfer, CldDecidesWhetherToLoad) {
  gs::write_pixel(gs::PSMCT32, kCbpA, 1, 0, 0, 0xA);
  gs::write_pixel(gs::PSMCT32, kCbpB, 1, 0, 0, 0xB);
  struct Step {
    u32 cld;
    u32 cbp;
    u32 want;  // CLUT[0] afterwards; kMarker: no load
  };
  const Step steps[] = {
      {0, kCbpA, kMarker}, {1, kCbpA, 0xA},     {2, kCbpA, 0xA},     {4, kCbpA, kMarker},
      {4, kCbpB, 0xB},     {4, kCbpB, kMarker}, {3, kCbpA, 0xA},     {5, kCbpA, kMarker},
      {5, kCbpB, 0xB},     {5, kCbpB, kMarker}, {4, kCbpA, 0xA},     {6, kCbpB, kMarker},
      {7, kCbpB, kMarker}, {2, kCbpB, 0xB},     {4, kCbpB, kMarker}, {1, kCbpB, 0xB},
  };
  int n = 0;
  for (const Step& s : steps) {
    // Put back before every step, so that a skipped load can be told from one that fetched the
    // same colour again.
    gs::regs.clut[0] = kMarker;
    gs::write_reg(gs::kTEX0_1, tex0(s.cld, s.cbp));
    EXPECT_EQ(gs::regs.clut[0], s.want) << "step " << n;
    ++n;
  }
}

TEST_F(Transfer, Tex2LoadsToo) {
  gs::write_pixel(gs::PSMCT32, kCbpA, 1, 0, 0, 0x77);
  gs::write_reg(gs::kTEX2_2, tex0(1, kCbpA));
  EXPECT_EQ(gs::regs.clut[0], 0x77u);
}

TEST_F(Transfer, Csm1With256EntriesUsesTheBlockOrder) {
  for (u32 y = 0; y < 16; ++y)
    for (u32 x = 0; x < 16; ++x) gs::write_pixel(gs::PSMCT32, kCbpA, 1, x, y, 0x1000 + y * 64 + x);
  for (u32 psm : {u32{gs::PSMT8}, u32{gs::PSMT8H}}) {
    std::memset(gs::regs.clut, 0, sizeof gs::regs.clut);
    // CSA is 5 here, yet entry 0 must still land in clut[0]: a 256-entry load ignores it.
    gs::write_reg(gs::kTEX0_1, tex0(1, kCbpA, psm, gs::PSMCT32, false, 5));
    struct Pt {
      u32 i, x, y;
    };
    // Bits 3 and 4 of the index swap roles: bit 4 picks the right half of the block and bit 3 the
    // odd row. Entry 200 has bit 3 set and bit 4 clear, so x = 0 and y = (200 >> 5) * 2 + 1 = 13.
    for (const Pt& p : {Pt{0, 0, 0}, Pt{7, 7, 0}, Pt{8, 0, 1}, Pt{15, 7, 1}, Pt{16, 8, 0}, Pt{24, 8, 1},
                        Pt{31, 15, 1}, Pt{32, 0, 2}, Pt{200, 0, 13}, Pt{216, 8, 13}, Pt{255, 15, 15}}) {
      EXPECT_EQ(gs::regs.clut[p.i], 0x1000 + p.y * 64 + p.x) << "psm " << psm << " entry " << p.i;
    }
  }
}

TEST_F(Transfer, Csm1With16EntriesGoesToItsCsa) {
  for (u32 y = 0; y < 2; ++y)
    for (u32 x = 0; x < 8; ++x) gs::write_pixel(gs::PSMCT16, kCbpA, 1, x, y, 0x100 + y * 8 + x);
  // CSA counts groups of 16 entries, so 3 means entries 48 to 63. The entries on both sides must
  // stay 0.
  gs::write_reg(gs::kTEX0_1, tex0(1, kCbpA, gs::PSMT4, gs::PSMCT16, false, 3));
  for (u32 i = 0; i < 16; ++i) EXPECT_EQ(gs::regs.clut[48 + i], 0x100 + i) << i;
  EXPECT_EQ(gs::regs.clut[47], 0u);
  EXPECT_EQ(gs::regs.clut[64], 0u);
}

TEST_F(Transfer, Csm2ReadsARowAtTexclut) {
  for (u32 x = 0; x < 320; ++x) gs::write_pixel(gs::PSMCT16, kCbpA, 2, x, 5, 0x2000 + x);
  // COU counts 16 pixels, so the load starts at column 3 * 16 = 48 of row 5. The 256-entry load
  // runs to column 303, inside the 320 columns written above.
  gs::write_reg(gs::kTEXCLUT, 2 | (3 << 6) | (5 << 12));  // CBW 2, COU 3, COV 5
  gs::write_reg(gs::kTEX0_1, tex0(1, kCbpA, gs::PSMT4, gs::PSMCT16, true, 31));
  for (u32 k = 0; k < 16; ++k) EXPECT_EQ(gs::regs.clut[(31 * 16 + k) % 512], 0x2000 + 48 + k) << k;
  gs::write_reg(gs::kTEX0_1, tex0(1, kCbpA, gs::PSMT8, gs::PSMCT16, true, 0));
  for (u32 k = 0; k < 256; ++k) EXPECT_EQ(gs::regs.clut[k], 0x2000 + 48 + k) << k;
}

// ---- the read-back cache ----

gs::ReadbackKey key(u32 offset) { return {1, 2, 3, offset, 1}; }

TEST(ReadbackCache, StoresLooksUpAndEvictsTheSmallestStamp) {
  gs::ReadbackCache c;
  u8 bytes[16];
  for (u32 k = 0; k < 16; ++k) {
    std::memset(bytes, static_cast<int>(k), sizeof bytes);
    c.store(key(k), bytes, sizeof bytes);
  }
  u8 got[16];
  // A successful lookup renews the stamp, which leaves key 1 as the oldest. The failed lookup
  // below, with the wrong length, does not renew key 1, so storing a 17th key evicts it.
  ASSERT_TRUE(c.lookup(key(0), got, sizeof got));  // key 0 is now the newest
  EXPECT_EQ(got[0], 0);
  EXPECT_FALSE(c.lookup(key(1), got, 32)) << "length must match";
  c.store(key(16), bytes, sizeof bytes);
  EXPECT_EQ(c.size(), 16u);
  EXPECT_TRUE(c.contains(key(0)));
  EXPECT_FALSE(c.contains(key(1)));
  EXPECT_TRUE(c.contains(key(2)));
  // Storing an existing key replaces its bytes without growing.
  std::memset(bytes, 0x5A, sizeof bytes);
  c.store(key(2), bytes, sizeof bytes);
  ASSERT_TRUE(c.lookup(key(2), got, sizeof got));
  EXPECT_EQ(got[15], 0x5A);
  EXPECT_EQ(c.size(), 16u);
  c.erase(key(2));
  EXPECT_FALSE(c.contains(key(2)));
  c.clear();
  EXPECT_EQ(c.size(), 0u);
}

TEST(ReadbackCache, KeysDifferInEveryField) {
  gs::ReadbackCache c;
  u8 b[16] = {};
  const gs::ReadbackKey base{1, 2, 3, 4, 1};
  c.store(base, b, 16);
  for (gs::ReadbackKey k : {gs::ReadbackKey{9, 2, 3, 4, 1}, gs::ReadbackKey{1, 9, 3, 4, 1},
                            gs::ReadbackKey{1, 2, 9, 4, 1}, gs::ReadbackKey{1, 2, 3, 9, 1},
                            gs::ReadbackKey{1, 2, 3, 4, 2}}) {
    EXPECT_FALSE(c.contains(k));
  }
  EXPECT_TRUE(c.contains(base));
}

// Writing the first three registers only records their values; the write to TRXDIR begins a new
// transfer and sets the read offset back to 0.
TEST_F(Transfer, ShadowFollowsTheTransferRegisters) {
  gs::transfer_shadow.offset = 64;
  gs::set_transfer_shadow(gs::kBITBLTBUF, 11);
  gs::set_transfer_shadow(gs::kTRXPOS, 12);
  gs::set_transfer_shadow(gs::kTRXREG, 13);
  EXPECT_EQ(gs::transfer_shadow.offset, 64u);
  gs::set_transfer_shadow(gs::kTRXDIR, 1);
  EXPECT_EQ(gs::transfer_shadow.bitbltbuf, 11u);
  EXPECT_EQ(gs::transfer_shadow.trxpos, 12u);
  EXPECT_EQ(gs::transfer_shadow.trxreg, 13u);
  EXPECT_EQ(gs::transfer_shadow.offset, 0u);
  gs::reset();
  EXPECT_EQ(gs::transfer_shadow.bitbltbuf, 0u);
}

}  // namespace
