/*
 * Builds GIF packets by hand, feeds them to the decoder on one thread and compares the outcome
 * with GS registers, per-register write counts and the points drawn. Tests of the parser call
 * gif_decode directly, while tests of the PATH3 mask go through gif_input, where packets can be
 * held. The primitive observer collects vertices in a file-wide list that the fixture clears
 * before a test, so the order of x values shows the order of execution. The last part saves and
 * loads the decoder state in the middle of a packet, and spoils saved bytes to see them refused.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "gs/gif.h"
#include "gs/gs.h"
#include "gs/local_memory.h"
#include "gs/regs.h"
#include "state/stream.h"
#include "tests/gs/gif_packet.h"
#include "tests/support/capture_stderr.h"

namespace {

namespace gs = ps2::gs;
using testgif::kImage;
using testgif::kPacked;
using testgif::kReglist;
using testgif::Packet;

constexpr u32 kGifStat = 0x10003020;
constexpr u32 kGifMode = 0x10003010;
constexpr u32 kGifCtrl = 0x10003000;
// 1.0f as bits, the value Q returns to when a tag is read.
constexpr u32 kOne = 0x3F800000;

std::vector<gs::Vertex> drawn;
void record(const gs::Regs&, const gs::Vertex* v, u32 n) { drawn.insert(drawn.end(), v, v + n); }

// Tests give their points distinct x values, so this list tells both which points were drawn and
// in what order.
std::vector<u32> drawn_x() {
  std::vector<u32> xs;
  for (const gs::Vertex& v : drawn) xs.push_back(v.x);
  return xs;
}

void decode(u32 path, const Packet& p) { gif_decode(path, p.data(), p.count()); }

// A snapshot of the GS write counters. Tests compare two snapshots, so counts left by setup
// packets or earlier tests don't matter.
struct Counts {
  u64 n[128];
  static Counts now() {
    Counts c;
    for (u32 r = 0; r < 128; ++r) c.n[r] = gs::write_count(r);
    return c;
  }
  // Registers written since `before`, each as often as it was.
  std::vector<u32> since(const Counts& before) const {
    // The result is sorted by register number, not by time of writing: writes to 1, 0, 0xE, 0xF
    // come back as 0, 1, 0xE, 0xF.
    std::vector<u32> regs;
    for (u32 r = 0; r < 128; ++r) {
      for (u64 k = before.n[r]; k < n[r]; ++k) regs.push_back(r);
    }
    return regs;
  }
};

class Gif : public ::testing::Test {
 protected:
  void SetUp() override {
    gs::reset();
    gif_reset();
    // The mask needs its own call, since a GIF reset leaves it in force. drawn is cleared after
    // these calls, so anything they release while the observer is still installed from an earlier
    // pass of a table loop is dropped.
    gif_set_path3_mask(0);
    gif_clear_path3_hold();
    drawn.clear();
    gs::set_primitive_observer(record);
  }
  void TearDown() override { gs::set_primitive_observer(nullptr); }
};

// ---- PACKED conversion, one descriptor at a time ----

TEST_F(Gif, EachPackedDescriptorWritesWhatItShould) {
  struct Row {
    const char* name;
    u32 desc;
    u32 w[4];
    std::vector<u32> written;  // through write_reg, in order
    bool kicks;
    std::function<void()> check;
  };
  // Expected values follow from the words w[0] to w[3]. For RGBAQ the low bytes A1, B2, C3 and D4
  // pack into 0xD4C3B2A1, and the upper half is the Q of 1.0 that the tag set. For A+D, w[2] is
  // 0x145 and selects register 0x45, so bit 8 is no part of the number.
  const Row rows[] = {
      {"PRIM keeps 11 bits", 0x0, {0xFFFF, 1, 2, 3}, {gs::kPRIM}, false,
       [] { EXPECT_EQ(gs::regs.prim, 0x7FFu); }},
      {"RGBAQ takes Q from the record, stored directly", 0x1, {0x1A1, 0x2B2, 0x3C3, 0x4D4}, {}, false,
       [] { EXPECT_EQ(gs::regs.rgbaq, 0x3F800000D4C3B2A1ull); }},
      {"ST sets Q, stored directly", 0x2, {0x11111111, 0x22222222, 0x40000000, 7}, {}, false,
       [] {
         // w[0] and w[1] become the two halves of ST, and w[2] goes to Q, where a later RGBAQ
         // picks it up.
         EXPECT_EQ(gs::regs.st, 0x2222222211111111ull);
         EXPECT_EQ(gs::regs.q, 0x40000000u);
       }},
      {"UV masks both halves", 0x3, {0xFFFFF, 0xFFFFF, 9, 9}, {}, false,
       [] { EXPECT_EQ(gs::regs.uv, 0x3FFF3FFFull); }},
      {"XYZF2 packs and kicks", 0x4, {0x12345, 0x6789A, 0xABCDEF0, 0x560}, {gs::kXYZF2}, true,
       [] {
         // X and Y keep 16 bits, so 0x12345 gives 0x2345. Z is w[2] shifted right by 4, and fog is
         // w[3] bits 4-11, so 0x560 gives 0x56. Bit 15 of w[3] is ADC: 0x8560 in the next row has
         // it set, still gives fog 0x56, and queues the vertex without drawing.
         EXPECT_EQ(gs::regs.vq[0].x, 0x2345u);
         EXPECT_EQ(gs::regs.vq[0].y, 0x789Au);
         EXPECT_EQ(gs::regs.vq[0].z, 0xABCDEFu);
         EXPECT_EQ(gs::regs.vq[0].f, 0x56u);
       }},
      {"XYZF2 with ADC is XYZF3", 0x4, {1, 2, 0x30, 0x8560}, {gs::kXYZF3}, false,
       [] { EXPECT_EQ(gs::regs.vq[0].f, 0x56u); }},
      {"XYZ2 keeps all of Z and kicks", 0x5, {0x10, 0x20, 0xDEADBEEF, 0}, {gs::kXYZ2}, true,
       [] {
         // Z takes the full 32 bits of w[2] here, where XYZF2 takes 24 bits starting at bit 4.
         EXPECT_EQ(gs::regs.vq[0].x, 0x10u);
         EXPECT_EQ(gs::regs.vq[0].y, 0x20u);
         EXPECT_EQ(gs::regs.vq[0].z, 0xDEADBEEFu);
       }},
      {"XYZ2 with ADC is XYZ3", 0x5, {0x10, 0x20, 5, 0x8000}, {gs::kXYZ3}, false, [] {}},
      {"FOG takes w3 bits 4-11", 0xA, {1, 2, 3, 0xABC}, {}, false,
       [] { EXPECT_EQ(gs::regs.fog, 0xAB00000000000000ull); }},
      {"XYZF3 never kicks", 0xC, {1, 2, 0x30, 0x560}, {gs::kXYZF3}, false, [] {}},
      {"XYZ3 never kicks", 0xD, {1, 2, 3, 0}, {gs::kXYZ3}, false, [] {}},
      {"A+D writes the register of w2", 0xE, {1, 0, 0x145, 0x99}, {gs::kDTHE}, false,
       [] { EXPECT_EQ(gs::regs.dthe, 1u); }},
      {"NOP does nothing", 0xF, {1, 2, 3, 4}, {}, false, [] {}},
      {"TEX0_1 by number", 0x6, {0x1234, 0, 0, 0}, {gs::kTEX0_1}, false,
       [] { EXPECT_EQ(gs::regs.ctx[0].tex0, 0x1234u); }},
      {"CLAMP_2 by number", 0x9, {5, 6, 0, 0}, {gs::kCLAMP_2}, false,
       [] { EXPECT_EQ(gs::regs.ctx[1].clamp, 0x600000005ull); }},
      {"0xB by number", 0xB, {5, 6, 0, 0}, {0xB}, false, [] {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SetUp();
    Packet setup;
    setup.ad_packet({{gs::kPRIM, 0}});  // points: every kicked vertex draws
    decode(1, setup);
    Packet tag;
    // The tag goes in a call of its own, so that the snapshots below leave out whatever the tag
    // itself does and see just the one data qword.
    tag.tag(1, true, kPacked, 1, r.desc);
    decode(1, tag);
    const Counts before = Counts::now();
    const u32 gen = gs::state_generation();
    const u64 prims = gs::primitive_count();
    Packet data;
    data.qw(r.w[0], r.w[1], r.w[2], r.w[3]);
    decode(1, data);
    EXPECT_EQ(Counts::now().since(before), r.written);
    EXPECT_EQ(gs::primitive_count() - prims, r.kicks ? 1u : 0u);
    // Values stored directly bypass write_reg, and they must not move the state generation either.
    if (r.written.empty()) {
      EXPECT_EQ(gs::state_generation(), gen);
    }
    r.check();
    // One loop of one descriptor is used up by the single data qword, so the parser must be idle
    // again.
    EXPECT_FALSE(gif_parser(1).active);
  }
}

TEST_F(Gif, RgbaqTakesTheQOfAnEarlierStAndEveryTagResetsQ) {
  Packet p;
  // Descriptors are taken from the lowest nibble up, so 0x12 means ST first and RGBAQ second. ST's
  // third word, 0x40400000, becomes Q and then the upper half of RGBAQ.
  p.tag(1, false, kPacked, 2, 0x12).qw(0, 0, 0x40400000, 0).qw(1, 2, 3, 4);
  decode(2, p);
  EXPECT_EQ(gs::regs.rgbaq >> 32, 0x40400000u);
  for (u32 flg : {kPacked, kReglist, kImage, 3u}) {
    // Q gets a value no tag would set, so a tag that left it alone would show. The tags have NLOOP
    // 0 and bring no data, which leaves the tag as the only possible cause of the change.
    gs::regs.q = 5;
    Packet t;
    t.tag(0, true, flg, 1, 0x1);
    decode(2, t);
    EXPECT_EQ(gs::regs.q, kOne) << "flg " << flg;
  }
}

// ---- tags ----

TEST_F(Gif, PreWritesPrimForPackedOnly) {
  struct Row {
    u32 flg;
    bool writes;
  };
  for (const Row& r : {Row{kPacked, true}, Row{kReglist, false}, Row{kImage, false}}) {
    SetUp();
    const Counts before = Counts::now();
    Packet p;
    // The last two arguments are PRE and the PRIM value. NLOOP is 0, so a PRIM write can come from
    // the tag alone, and PACKED makes it even without data.
    p.tag(0, true, r.flg, 1, 0xF, true, 0x155);
    decode(3, p);
    const std::vector<u32> w = Counts::now().since(before);
    if (r.writes) {
      EXPECT_EQ(w, std::vector<u32>{gs::kPRIM});
      EXPECT_EQ(gs::regs.prim, 0x155u);
    } else {
      EXPECT_TRUE(w.empty()) << "flg " << r.flg;
    }
  }
}

TEST_F(Gif, ReglistOddCountTakesTwoQwordsAndIgnoresTheLastHighHalf) {
  Packet setup;
  setup.ad_packet({{gs::kPRIM, 0}});
  decode(1, setup);
  Packet p;
  // Three loops of one register need three 64-bit values. They fill one and a half qwords, and the
  // 4 in the last half is padding.
  p.tag(3, true, kReglist, 1, gs::kXYZ2).d64(1, 2).d64(3, 4);
  // A tag right behind: the second data qword's high half is not a fourth write.
  p.ad_packet({{gs::kDTHE, 1}});
  decode(1, p);
  EXPECT_EQ(drawn_x(), (std::vector<u32>{1, 2, 3}));
  EXPECT_EQ(gs::regs.dthe, 1u);
  EXPECT_EQ(gif_tag_count(1, kReglist), 1u);
}

TEST_F(Gif, ReglistWritesItsDescriptorsAsRegisterNumbers) {
  const Counts before = Counts::now();
  Packet p;
  // 0xFE01 read from the low nibble gives registers 1, 0, 0xE, 0xF for the values 0x10, 0x20,
  // 0x30, 0x40. In REGLIST, 0xE is no A+D and 0xF no NOP: both are plain register numbers and
  // count as writes.
  p.tag(1, true, kReglist, 4, 0xFE01).d64(0x10, 0x20).d64(0x30, 0x40);
  decode(1, p);
  EXPECT_EQ(Counts::now().since(before), (std::vector<u32>{0x0, 0x1, 0xE, 0xF}));
  EXPECT_EQ(gs::regs.rgbaq, 0x10u);  // through write_reg: no Q added
  EXPECT_EQ(gs::regs.prim, 0x20u);
}

TEST_F(Gif, NloopZeroWithEopIsAnEmptyPacket) {
  const u64 tags = gif_tag_count(2, kPacked);
  Packet p;
  // With NLOOP 0 no data follows, so the next qword must be read as a tag. A parser that waited
  // for an RGBAQ record would swallow the A+D tag, and DTHE would stay 0.
  p.tag(0, true, kPacked, 1, 0x1);
  p.ad_packet({{gs::kDTHE, 1}});
  decode(2, p);
  EXPECT_EQ(gs::regs.dthe, 1u);
  EXPECT_EQ(gif_tag_count(2, kPacked) - tags, 2u);
  EXPECT_FALSE(gif_parser(2).active);
}

TEST_F(Gif, ImageContinuesAcrossCalls) {
  // FLG 3 must act just as IMAGE does, so both run through the same transfer of 8 by 1 pixels at 4
  // bytes each, which is two qwords.
  for (u32 flg : {kImage, 3u}) {
    SetUp();
    Packet setup;
    setup.ad_packet({{gs::kBITBLTBUF, u64{1} << 48},  // DBP 0, DBW 1, PSMCT32
                     {gs::kTRXPOS, 0},
                     {gs::kTRXREG, 8 | (u64{1} << 32)},
                     {gs::kTRXDIR, 0}});
    decode(2, setup);
    const u64 tags = gif_tag_count(2, flg);
    Packet p;
    p.tag(2, true, flg, 1, 0).qw(10, 11, 12, 13).qw(14, 15, 16, 17);
    // Two qwords are the tag and the first four pixels. The parser has to remember the one qword
    // still due, and the second call must not count another tag.
    gif_decode(2, p.data(), 2);
    EXPECT_TRUE(gif_parser(2).active);
    gif_decode(2, p.at(2), 1);
    EXPECT_FALSE(gif_parser(2).active);
    for (u32 x = 0; x < 8; ++x) EXPECT_EQ(gs::read_pixel(gs::PSMCT32, 0, 1, x, 0), 10 + x) << "flg " << flg;
    EXPECT_EQ(gif_tag_count(2, flg) - tags, 1u);
  }
}

TEST_F(Gif, PathsKeepTheirOwnParsers) {
  Packet setup;
  setup.ad_packet({{gs::kPRIM, 0}});
  decode(1, setup);
  Packet a;
  a.tag(2, true, kPacked, 1, gs::kXYZ2).qw(1, 0, 0, 0).qw(2, 0, 0, 0);
  Packet b;
  b.tag(1, true, kPacked, 1, gs::kXYZ2).qw(50, 0, 0, 0);
  // Path 1 stops with one loop left, path 3 then runs a whole packet, and path 1 goes on where it
  // was. With shared state, the last qword would be misread as a tag.
  gif_decode(1, a.data(), 2);
  decode(3, b);
  gif_decode(1, a.at(2), 1);
  EXPECT_EQ(drawn_x(), (std::vector<u32>{1, 50, 2}));
}

TEST_F(Gif, StatsPrintTagCountsPerPath) {
  Packet packed;
  packed.tag(0, true, kPacked, 1, 0);
  Packet reglist;
  reglist.tag(0, true, kReglist, 1, 0);
  Packet image;
  // Path 3 reports two image tags below because FLG 3 is counted together with IMAGE.
  image.tag(0, true, kImage, 1, 0).tag(0, true, 3, 1, 0);
  decode(1, packed);
  decode(2, reglist);
  decode(2, reglist);
  decode(3, image);
  decode(3, packed);
  testsupport::StderrCapture err;
  gif_stats();
  EXPECT_EQ(err.text(),
            "[gif] path 1 tags: packed 1 reglist 0 image 0\n"
            "[gif] path 2 tags: packed 0 reglist 2 image 0\n"
            "[gif] path 3 tags: packed 1 reglist 0 image 2\n");
}

TEST_F(Gif, BadPathIsIgnored) {
  Packet p;
  p.ad_packet({{gs::kDTHE, 1}});
  // Paths run from 1 to 3. Other numbers must be dropped before they are used to pick a parser.
  gif_decode(4, p.data(), p.count());
  gif_prescan(7, p.data(), p.count());
  EXPECT_EQ(gs::regs.dthe, 0u);
}

// ---- registers ----

TEST_F(Gif, GifRegisters) {
  EXPECT_EQ(gif_read_reg(kGifStat), 0u);
  // Only bit 0 of the mode is kept, and it shows up in GIF_STAT. GIF_MODE itself reads as 0.
  gif_write_reg(kGifMode, 0xFF);
  EXPECT_EQ(gif_read_reg(kGifStat), 1u);
  EXPECT_EQ(gif_read_reg(kGifMode), 0u);
  gif_set_path3_mask(1);
  EXPECT_EQ(gif_read_reg(kGifStat), 0x10000003u);
  gif_write_reg(kGifCtrl, 2);  // not RST
  EXPECT_EQ(gif_read_reg(kGifStat), 0x10000003u);
  // Bit 0 of GIF_CTRL is the reset, and it clears the mode bit and the mask bits that GIF_STAT
  // shows. The hold itself stays in force, as the next test checks.
  gif_write_reg(kGifCtrl, 1);
  EXPECT_EQ(gif_read_reg(kGifStat), 0u);
  gif_set_path3_mask(0);
  EXPECT_EQ(gif_read_reg(kGifStat), 0u);
}

TEST_F(Gif, ResetClearsParsersAndTheHoldButKeepsTheMask) {
  Packet half;
  // Two loops are announced and one is delivered, which leaves the parser in the middle of a
  // packet.
  half.tag(2, true, kPacked, 1, 0xF).qw(0, 0, 0, 0);
  decode(2, half);
  ASSERT_TRUE(gif_parser(2).active);
  gif_set_path3_mask(1);
  Packet p3;
  p3.tag(1, true, kPacked, 1, 0xF).qw(0, 0, 0, 0);
  gif_input(3, p3.data(), p3.count());
  // The hold is counted in qwords, and the tag counts too: one tag and one data qword make 2.
  ASSERT_EQ(gif_path3_held(), 2u);
  gif_write_reg(kGifCtrl, 1);
  EXPECT_FALSE(gif_parser(2).active);
  EXPECT_EQ(gif_path3_held(), 0u);
  gif_input(3, p3.data(), p3.count());
  EXPECT_EQ(gif_path3_held(), 2u) << "the mask is kept";
}

// ---- PATH3 hold, one thread ----

Packet points(std::initializer_list<u32> xs, bool eop = true) {
  // One tag and one qword per point. The fourth word is 0, so ADC is clear and each vertex draws
  // as long as PRIM is set to points.
  Packet p;
  p.tag(static_cast<u32>(xs.size()), eop, kPacked, 1, gs::kXYZ2);
  for (u32 x : xs) p.qw(x, 0, 0, 0);
  return p;
}

class Path3 : public Gif {
 protected:
  void SetUp() override {
    Gif::SetUp();
    Packet setup;
    setup.ad_packet({{gs::kPRIM, 0}});
    // PRIM is set over path 2, which the PATH3 mask doesn't stop.
    gif_input(2, setup.data(), setup.count());
  }
};

TEST_F(Path3, MaskMidPacketFinishesItHoldsTheNextAndUnmaskReleasesOne) {
  const Packet a = points({1, 2, 3});
  gif_input(3, a.data(), 2);
  gif_set_path3_mask(1);
  Packet rest;
  // These two qwords are the missing end of packet a: d64(2, 0) has the same bits as qw(2, 0, 0,
  // 0). The packets for 10 and 20 follow in the same call, so the hold has to begin in the middle
  // of the input.
  rest.d64(2, 0).d64(3, 0);
  rest.append(points({10})).append(points({20}));
  gif_input(3, rest.data(), rest.count());
  EXPECT_EQ(drawn_x(), (std::vector<u32>{1, 2, 3}));
  EXPECT_EQ(gif_path3_held(), 4u);
  const Packet c = points({100});
  gif_input(2, c.data(), c.count());
  EXPECT_EQ(drawn_x(), (std::vector<u32>{1, 2, 3, 100}));
  // Clearing the mask releases one packet, up to its EOP. The other waits for a resume or for the
  // next input.
  gif_set_path3_mask(0);
  EXPECT_EQ(drawn_x(), (std::vector<u32>{1, 2, 3, 100, 10}));
  EXPECT_EQ(gif_path3_held(), 2u);
  gif_resume_path3();
  EXPECT_EQ(drawn_x(), (std::vector<u32>{1, 2, 3, 100, 10, 20}));
  EXPECT_EQ(gif_path3_held(), 0u);
}

TEST_F(Path3, AfterAnUnmaskTheNextInputReleasesTheRestFirst) {
  gif_set_path3_mask(1);
  Packet held = points({10});
  held.append(points({20})).append(points({30}));
  gif_input(3, held.data(), held.count());
  EXPECT_TRUE(drawn.empty());
  gif_set_path3_mask(0);
  EXPECT_EQ(drawn_x(), (std::vector<u32>{10}));
  const Packet c = points({100});
  // The input comes on path 2, yet 20 and 30 are drawn before 100: what is left in the hold goes
  // ahead of new data, whichever path brings it.
  gif_input(2, c.data(), c.count());
  EXPECT_EQ(drawn_x(), (std::vector<u32>{10, 20, 30, 100}));
}

TEST_F(Path3, HeldDataKeepsItsOrderBehindTheQueue) {
  gif_set_path3_mask(1);
  const Packet a = points({1});
  gif_input(3, a.data(), a.count());
  gif_set_path3_mask(0);
  EXPECT_EQ(drawn_x(), (std::vector<u32>{1}));
  // The mask is set again before the resume: nothing moves while it lasts.
  gif_set_path3_mask(1);
  const Packet b = points({2});
  gif_input(3, b.data(), b.count());
  gif_resume_path3();
  EXPECT_EQ(drawn_x(), (std::vector<u32>{1}));
  gif_set_path3_mask(0);
  gif_resume_path3();
  EXPECT_EQ(drawn_x(), (std::vector<u32>{1, 2}));
}

TEST_F(Path3, UnmaskedPath3AndEmptyPacketsPass) {
  Packet p = points({7});
  p.tag(0, true, kPacked, 1, 0).append(points({8}));
  gif_input(3, p.data(), p.count());
  EXPECT_EQ(drawn_x(), (std::vector<u32>{7, 8}));
  gif_set_path3_mask(1);
  Packet q;
  q.tag(0, false, kPacked, 1, 0);  // no EOP: the packet goes on
  gif_input(3, q.data(), q.count());
  EXPECT_EQ(gif_path3_held(), 1u);
}

TEST_F(Path3, MaskBetweenPacketsHoldsImageAndReglistDataWhole) {
  Packet p3;
  // Three REGLIST values take two qwords. This tag has no EOP, so the points tag behind it belongs
  // to the same packet, and one unmask must release both.
  p3.tag(3, false, kReglist, 1, gs::kXYZ2).d64(1, 2).d64(3, 0);
  p3.append(points({4}));
  gif_set_path3_mask(1);
  gif_input(3, p3.data(), p3.count());
  EXPECT_TRUE(drawn.empty());
  gif_set_path3_mask(0);
  EXPECT_EQ(drawn_x(), (std::vector<u32>{1, 2, 3, 4})) << "the first EOP ends the released packet";
}

// ---- the "gif" section ----

std::vector<u8> save_gif() {
  // Saving and loading both go through gif_serialize. The argument, a Writer or a Reader, decides
  // the direction.
  ps2::state::Writer w;
  gif_serialize(w);
  return w.buffer;
}

void load_gif(const std::vector<u8>& bytes) {
  ps2::state::Reader r(bytes.data(), bytes.data() + bytes.size());
  gif_serialize(r);
}

TEST_F(Gif, SectionRoundTripsMidPacket) {
  Packet setup;
  setup.ad_packet({{gs::kPRIM, 0}});
  decode(2, setup);
  const Packet a = points({1, 2, 3});
  gif_decode(2, a.data(), 2);
  gif_write_reg(kGifMode, 1);
  const u64 tags = gif_tag_count(2, kPacked);
  const std::vector<u8> saved = save_gif();
  // The sum pins the layout of the section. A field added or resized changes it, and then the
  // offsets in the next test need a look as well.
  EXPECT_EQ(saved.size(), 8u + 160 + 4 + 128 + 160);
  gif_reset();
  load_gif(saved);
  // Saving again must give the same bytes, which covers the state that the checks below don't look
  // at.
  EXPECT_EQ(save_gif(), saved);
  EXPECT_EQ(gif_read_reg(kGifStat), 1u);
  // The two remaining points arrive without a tag, so they draw only if the loop position was
  // restored.
  gif_decode(2, a.at(2), 2);
  EXPECT_EQ(drawn_x(), (std::vector<u32>{1, 2, 3}));
  EXPECT_EQ(gif_tag_count(2, kPacked), tags);
}

TEST_F(Gif, BrokenOrShortSectionsFailAndChangeNothing) {
  const Packet a = points({1, 2, 3});
  gif_decode(2, a.data(), 2);
  const std::vector<u8> good = save_gif();
  struct Row {
    const char* name;
    std::function<void(std::vector<u8>&)> spoil;
  };
  // Where path 2's parser starts: after 8 leading bytes and the entries for indices 0 and 1.
  // Within it, the rows below change the loop at +8, the register count at +12 and the register
  // index at +16. The good state has NLOOP 3 and one register, so loop 3 and index 1 are the first
  // values out of range.
  const size_t parser2 = 8 + 2 * sizeof(GifTagParser);
  const Row rows[] = {
      {"truncated", [](std::vector<u8>& b) { b.resize(b.size() - 1); }},
      {"wrong tag", [](std::vector<u8>& b) { b[0] = 'x'; }},
      {"17 registers", [&](std::vector<u8>& b) { b[parser2 + 12] = 17; }},
      {"register index past NREG", [&](std::vector<u8>& b) { b[parser2 + 16] = 1; }},
      {"loop past NLOOP", [&](std::vector<u8>& b) { b[parser2 + 8] = 3; }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<u8> bad = good;
    r.spoil(bad);
    // The saved bytes hold an active path 2 parser and the reset leaves an idle one. If a refused
    // load had copied part of the section, the parser would be active afterwards.
    gif_reset();
    EXPECT_THROW(load_gif(bad), std::runtime_error);
    EXPECT_FALSE(gif_parser(2).active);
  }
}

}  // namespace
