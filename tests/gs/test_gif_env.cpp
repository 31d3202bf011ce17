// Options read once per process: each build of this file sets one of them
// (GIF_ENV_CASE) and checks what it does.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gs/gif.h"
#include "gs/gs.h"
#include "gs/regs.h"
#include "runtime/clock.h"
#include "tests/gs/gif_packet.h"
#include "tests/support/capture_stderr.h"

namespace {

namespace gs = ps2::gs;
using testgif::Packet;

// Just some of the cases send packets, and a build with one of the others would warn about an
// unused function.
[[maybe_unused]] void send(u32 path, const Packet& p) { gif_input(path, p.data(), p.count()); }

#if GIF_ENV_CASE == 1  // PS2_TRACE_PATH3

TEST(GifTracePath3, PrintsEachMaskChange) {
  testsupport::StderrCapture err;
  gif_set_path3_mask(1);
  gif_set_path3_mask(0);
  EXPECT_EQ(err.text(), "[gif] path3 masked\n[gif] path3 unmasked\n");
}

#elif GIF_ENV_CASE == 2  // PS2_CAPTURE_GIF=gif_capture.bin

TEST(GifCapture, WritesPacketsOfFrames620To750) {
  gs::reset();
  Packet p;
  p.ad_packet({{gs::kDTHE, 1}});
  // Both ends of the range are included, so 619 and 751 are the nearest frames that must leave no
  // record.
  for (u64 frame : {619ull, 620ull, 750ull, 751ull}) {
    ps2::run_state.frame = frame;
    // The two recorded frames use different paths, so a wrong path field in a record can't go
    // unnoticed.
    send(frame == 620 ? 2 : 3, p);
  }
  gif_input(1, p.data(), 0);  // nothing for an empty packet
  // The file is read while the process that writes it is still running, so the records must have
  // reached it by now.
  std::FILE* f = std::fopen("gif_capture.bin", "rb");
  ASSERT_NE(f, nullptr);
  std::vector<u8> bytes(4096);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
  // A record is a 16-byte head followed by the packet's raw qwords, with nothing between records.
  const size_t record = 16 + 16 * p.count();
  ASSERT_EQ(bytes.size(), 2 * record);
  // Mirrors the head in the file: 8 + 4 + 4 bytes without padding, so it can be copied straight
  // out of the buffer.
  struct Head {
    u64 frame;
    u32 path;
    u32 qwc;
  };
  const Head want[2] = {{620, 2, p.count()}, {750, 3, p.count()}};
  for (int k = 0; k < 2; ++k) {
    Head h;
    std::memcpy(&h, bytes.data() + k * record, sizeof h);
    EXPECT_EQ(h.frame, want[k].frame);
    EXPECT_EQ(h.path, want[k].path);
    EXPECT_EQ(h.qwc, want[k].qwc);
    EXPECT_EQ(std::memcmp(bytes.data() + k * record + 16, p.data(), 16 * p.count()), 0);
  }
}

#elif GIF_ENV_CASE == 3  // PS2_DIAG_DMA

TEST(GifDiagDma, SuspectAdWritesInFrames630To720AtMost40) {
  gs::reset();
  struct Row {
    u64 frame;
    u32 reg;
    bool prints;
  };
  // Registers 0x23 and 0x33 print while their neighbours 0x22 and 0x34 don't. Frames 629 and 721
  // repeat a printing register just outside the range.
  const Row rows[] = {{630, 0x63, true},  {630, 0x23, true},  {720, 0x33, true},  {630, 0x7F, true},
                      {630, 0x34, false}, {630, 0x22, false}, {630, 0x60, false}, {629, 0x63, false},
                      {721, 0x63, false}};
  for (const Row& r : rows) {
    ps2::run_state.frame = r.frame;
    Packet p;
    p.ad_packet({{r.reg, 0xABCD}});
    testsupport::StderrCapture err;
    send(2, p);
    char line[128];
    std::snprintf(line, sizeof line, "[gs-suspect] f %llu AD %016llX %016llX\n",
                  static_cast<unsigned long long>(r.frame), 0xABCDull, static_cast<unsigned long long>(r.reg));
    EXPECT_EQ(err.text(), r.prints ? std::string(line) : std::string()) << "reg " << r.reg;
  }
  // Four printed so far: 36 more, then silence.
  ps2::run_state.frame = 700;
  Packet many;
  for (int k = 0; k < 50; ++k) many.ad_packet({{0x70, 1}});
  testsupport::StderrCapture err;
  send(2, many);
  // The limit of 40 counts over the whole process. A printing row added to the table above lowers
  // this number by one.
  EXPECT_EQ(err.lines().size(), 36u);
}

#elif GIF_ENV_CASE == 4  // PS2_TRACE_DISPLAY

TEST(GsTraceTransfer, TrxdirPrintsTheTransferRegisters) {
  gs::reset();
  gs::write_reg(gs::kBITBLTBUF, 0x1122);
  gs::write_reg(gs::kTRXPOS, 0x3344);
  gs::write_reg(gs::kTRXREG, 0x5566);
  testsupport::StderrCapture err;
  // The line is printed when TRXDIR is written, and it shows the other three registers as they
  // stand then, so they have to be set first.
  gs::write_reg(gs::kTRXDIR, 2);
  EXPECT_EQ(err.text(),
            "[gs] trx dir 2 buf 0x0000000000001122 pos 0x0000000000003344 reg 0x0000000000005566\n");
}

#elif GIF_ENV_CASE == 5  // PS2_TRACE_GSSEQ=2

TEST(GifTraceSeq, PackedWritesAreNumberedApartFromRegisterWrites) {
  Packet p;
  // 0x512 means ST, RGBAQ, XYZ2, which are packed calls 1, 2 and 3. The option is 2, so ST stays
  // silent. The trace shows the first two words of the record as they came: 5 and 6 give
  // 0000000600000005, not a packed colour.
  p.tag(1, true, testgif::kPacked, 3, 0x512).qw(1, 2, 3, 4).qw(5, 6, 7, 8).qw(0x10, 0x20, 0x30, 0);
  testsupport::StderrCapture err;
  gif_decode(2, p.data(), p.count());
  // Packed calls 2 and 3 print; write_reg's only call (XYZ2) is number 1.
  EXPECT_EQ(err.text(),
            "[gs] w 01 0000000600000005\n"
            "[gs] w 05 0000002000000010\n");
}

#endif

}  // namespace
