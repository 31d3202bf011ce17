// The particle packet of unit 0x3E4000: the UNPACK opener and closer, the
// batch of eight records, the packet builder in its two sizes, the selector
// by game mode and the per-frame refresh. The random source (0x40FBD0), the
// cosine (0x407640), the texture table (0x343F08) and every routine the
// refresh calls are recording stubs with scripted results; every run is in
// the three modes.
#include <gtest/gtest.h>

#include "tests/generated/common/jpeg_fixture.h"

namespace {

using namespace jpeg_fixture;

// Follows the particle packet from its smallest piece to its use in a frame. The opener notes
// where an UNPACK code belongs and the closer fills it in from the length written since; a batch
// is one such block of records. The builder joins batches into a packet and leaves pointers to its
// changeable words in globals below gp, the selector picks the builder's size, and the refresh
// writes through those pointers. The refresh therefore needs a built packet, which its fixture
// makes first.
constexpr u32 kOpenUnpack = 0x3E6AA8, kCloseUnpack = 0x3E6AB0, kBatch = 0x3E6B10, kBuild = 0x3E6DA0,
              kSelect = 0x3E7210, kRefresh = 0x3E7270;
constexpr u32 kRandom = 0x40FBD0, kCosine = 0x407640, kTexture = 0x343F08;
constexpr u32 kPacket = 0x500000, kTexRecord = 0x480000, kRecord = 0x481000;
constexpr u64 kTex0 = 0x123456789ABCDEF0ull;

u32 f2u(float f) { return std::bit_cast<u32>(f); }
u16 half(u32 a) { return rd16(a); }

// Scripted random and cosine results make each record predictable, and the packet's 0xEE fill
// shows which words were left unwritten.
class Particles : public CodecTest {
 protected:
  // The constants rise by 1/16 per word, so a read of the wrong neighbour changes the result. The
  // fill of 0xD200 bytes goes past the larger packet's 0xD0C0, which leaves marked bytes behind
  // its end.
  void SetUp() override {
    CodecTest::SetUp();
    // The float constants gp-0x7814 ... gp-0x77C0, each its own value.
    for (u32 off = 0x7814; off >= 0x77C0; off -= 4) put_float(kGp - off, 1.0f + (0x7814 - off) / 64.0f);
    put_float(kGp - 0x7814, 3.0f);   // the angle range
    put_float(kGp - 0x7810, 50.0f);  // the spread above which the bound is 512
    std::memset(ram(kPacket), 0xEE, 0xD200);
    wr64(kTexRecord + 0x10, kTex0);
    script(0xC00123, 0.6f);
    harness::script(kTexture, {.v0 = kTexRecord, .f0 = 0, .writes = {}});
  }
  // Sets the raw random integer and the cosine for every later call, so all records of a batch
  // come out alike.
  static void script(u32 random, float cosine) {
    harness::script(kRandom, {.v0 = random, .f0 = 0, .writes = {}});
    harness::script(kCosine, {.v0 = 0, .f0 = f2u(cosine), .writes = {}});
  }
  // The nine words from gp-0x6084 to gp-0x6064: the frame counter, the size in quadwords, the
  // pointers into the packet and the opener's saved address.
  static Spans globals() { return {{kGp - 0x6084, 0x24}}; }
};

TEST_F(Particles, TheUnpackCodesCountVectors) {
  // The address saved here stays in gp-0x6064 for the cases below, which pass the closer only the
  // end of the data.
  const harness::Outcome open = call(kOpenUnpack, [](EeContext& c) { c.gpr[a0].lo = kPacket; }, globals());
  EXPECT_EQ(rd32(kGp - 0x6064), kPacket);
  EXPECT_EQ(own(kOpenUnpack, kOpenUnpack + 8, [](EeContext& c) { c.gpr[a0].lo = kPacket; }, globals()), 2u);
  (void)open;
  // The count is the data's length divided by 2 words for V4-16 or 4 for V4-32, rounded down and
  // kept in 8 bits. So 64 words with the flag give 32, or 0x20, and 512 give 256, which is written
  // as 0. The address 0x7FF is cut to 0x3FF and joined with the flag's 0x8000.
  const struct {
    u32 words, flag, addr, code;
  } cases[] = {
      {512, 1, 0, 0x6D008000},       // 256 V4-16 vectors: NUM 0
      {64, 1, 0x7FF, 0x6D2083FF},    // NUM 32, the address's low 10 bits
      {124, 0, 5, 0x6C1F0005},       // 31 V4-32 vectors
      {125, 0, 0, 0x6C1F0000},       // not a whole vector: rounded down
      {3, 1, 0x11, 0x6D018011},      // one and a half V4-16 vectors: 1
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.words);
    const harness::Outcome o = call(kCloseUnpack, [&k](EeContext& c) {
      // The end pointer counts the 4 bytes of the code word itself, as the data starts after it.
      c.gpr[a0].lo = kPacket + 4 + 4 * k.words;
      c.gpr[a1].lo = k.flag;
      c.gpr[a2].lo = k.addr;
    }, Spans{{kPacket, 4}} + globals());
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(k.code));
    EXPECT_EQ(rd32(kPacket), k.code);
  }
}

TEST_F(Particles, ABatchIsEightRecordsOfFiveRandomsEach) {
  const harness::Outcome o = call(kBatch, [](EeContext& c) {
    c.gpr[a0].lo = kPacket;
    c.fpr[12] = f2u(100.0f);
    c.fpr[13] = f2u(12288.0f);
  }, Spans{{kPacket, 0x110}} + globals());
  // One code word and eight records of 32 bytes: 4 + 256 = 0x104. Each record is four V4-16
  // vectors, hence the NUM of 32.
  EXPECT_EQ(o.ctx.gpr[v0].lo, kPacket + 0x104);
  EXPECT_EQ(rd32(kPacket), 0x6D208000u) << "UNPACK V4-16, FLG, NUM 32";
  EXPECT_EQ(rd32(kPacket + 0x104), 0xEEEEEEEEu) << "nothing after the batch";
  u32 randoms = 0, cosines = 0;
  for (const harness::StubCall& k : o.calls) {
    randoms += k.target == kRandom;
    cosines += k.target == kCosine;
  }
  EXPECT_EQ(randoms, 40u);
  EXPECT_EQ(cosines, 8u);
  ASSERT_EQ(o.calls.size(), 48u);
  // r1 ... r4, the cosine of the angle, r5.
  const u32 order[] = {kRandom, kRandom, kRandom, kRandom, kCosine, kRandom};
  for (u32 i = 0; i < 6; ++i) EXPECT_EQ(o.calls[i].target, order[i]) << i;
  // The random integer is scaled by 2^-24, so 0xC00123 gives just over 0.75. Its low bits 0x123
  // survive in the record's word at +20, which is taken from the integer and not from the
  // fraction.
  const float u = static_cast<float>(0xC00123) * 0x1p-24f;
  const float angle = ((u + u) * 3.0f) - 3.0f;
  // Compared bit for bit; 1.5 x 3 - 3 is about 1.5, so the sine is taken as positive.
  EXPECT_EQ(o.calls[4].f12, f2u(angle));
  for (u32 r = 0; r < 8; ++r) {
    SCOPED_TRACE(r);
    const u32 R = kPacket + 4 + 32 * r;
    EXPECT_EQ(half(R + 0), 25) << "(0.75 - 0.5) x 100";
    EXPECT_EQ(half(R + 2), 12288);
    EXPECT_EQ(half(R + 4), 25);
    EXPECT_EQ(half(R + 6), 1);
    // About 9. With the cosine 0.6 the word at +8 is 86.4 cut to 86, and with the sine 0.8 the one
    // at +12 is about 115, given a tolerance of 1.
    const float rho = u * 12.0f;
    EXPECT_EQ(static_cast<i16>(half(R + 8)), static_cast<i16>((0.6f * rho) * 16.0f));
    EXPECT_EQ(half(R + 10), 0xFE7F);
    EXPECT_NEAR(static_cast<i16>(half(R + 12)), (rho * 0.8f) * 16.0f, 1.0f) << "the positive angle";
    EXPECT_EQ(half(R + 14), 0);
    EXPECT_EQ(half(R + 16), 24000);
    EXPECT_EQ(half(R + 18), 24000);
    EXPECT_EQ(half(R + 20), 0x123);
    EXPECT_EQ(half(R + 22), 512);
    for (u32 i = 24; i < 32; i += 2) EXPECT_EQ(half(R + i), 0);
  }
}

TEST_F(Particles, AnAngleOfZeroTakesTheNegativeBranchAndANarrowSpreadTheSmallBound) {
  // The fraction is exactly 0.5, so the angle is 1.0 x 3 - 3 = 0 and the centred offset (0.5 -
  // 0.5) x 20 is 0. The spread of 20 is under the limit of 50, which selects the bound 256 and the
  // mask 0xFF.
  script(0x800000, 1.0f);
  call(kBatch, [](EeContext& c) {
    c.gpr[a0].lo = kPacket;
    c.fpr[12] = f2u(20.0f);
    c.fpr[13] = f2u(6144.0f);
  }, Spans{{kPacket, 0x110}} + globals());
  const u32 R = kPacket + 4;
  EXPECT_EQ(half(R + 0), 0);
  EXPECT_EQ(half(R + 2), 6144);
  EXPECT_EQ(half(R + 8), 96) << "(1.0 x 6.0) x 16";
  EXPECT_EQ(half(R + 12), 0) << "-(rho x 0) x 16 truncates to 0";
  EXPECT_EQ(half(R + 20), 0x000) << "0x800000 & 0xFF";
  EXPECT_EQ(half(R + 22), 256);
}

TEST_F(Particles, ThePacketHasItsTwoSizes) {
  // n1 is the number of batches before the second block of settings. The sizes are 155 x 16 =
  // 0x9B0 bytes and 3340 x 16 = 0xD0C0.
  const struct {
    u32 flag, quadwords, n1;
  } cases[] = {{0, 155, 5}, {1, 3340, 130}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.flag);
    SetUp();
    const harness::Outcome o = call(kBuild, [&k](EeContext& c) {
      c.gpr[a0].lo = kPacket;
      c.gpr[a1].lo = k.flag;
    }, Spans{{kPacket, 0xD0C0}} + globals(), 3000000);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.quadwords);
    EXPECT_EQ(rd32(kGp - 0x6080), k.quadwords);
    EXPECT_EQ(rd32(kGp - 0x6084), 0u);
    EXPECT_EQ(rd32(kPacket + 16 * k.quadwords), k.flag ? 0xEEEEEEEEu : 0xEEEEEEEEu) << "nothing past the end";
    // The larger packet's last batch ends 8 bytes short of a quadword, so two zero words fill it
    // up.
    if (k.flag) {
      EXPECT_EQ(rd32(kPacket + 0xD0B8), 0u) << "two padding words";
      EXPECT_EQ(rd32(kPacket + 0xD0BC), 0u);
    }
    // FLUSH, STCYCL, NOP, UNPACK; then TEX0, CLAMP, TEST and ALPHA with their registers.
    EXPECT_EQ(rd64(kPacket + 0x000), 0x0100040411000000ull);
    // The NUM of 0x1F covers 31 quadwords, from +0x10 up to the next codes at +0x200.
    EXPECT_EQ(rd64(kPacket + 0x008), 0x6C1F000000000000ull);
    const u64 regs[] = {kTex0, 6, 5, 8, 0x53005, 0x47, 0x44, 0x42};
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(rd64(kPacket + 0x10 + 8 * i), regs[i]) << i;
    EXPECT_EQ(rd32(kPacket + 0x050), 128u);
    EXPECT_EQ(rd32(kPacket + 0x05C), 96u);
    EXPECT_EQ(rd32(kPacket + 0x064), rd32(kGp - 0x780C));
    EXPECT_EQ(rd32(kPacket + 0x06C), rd32(kGp - 0x7808));
    EXPECT_EQ(rd32(kPacket + 0x080), 0x8020u);
    EXPECT_EQ(rd32(kPacket + 0x084), 0x902A4000u);
    EXPECT_EQ(rd32(kPacket + 0x088), 0x24242421u);
    EXPECT_EQ(rd32(kPacket + 0x094), 511u);
    EXPECT_EQ(rd32(kPacket + 0x0A0), 0xEEEEEEEEu) << "the 16 refreshed words are not written";
    EXPECT_EQ(rd32(kPacket + 0x0E8), f2u(1.0f));
    EXPECT_EQ(rd32(kPacket + 0x120), rd32(kGp - 0x77FC));
    EXPECT_EQ(rd32(kPacket + 0x140), rd32(kGp - 0x77FC) ^ 0x80000000u);
    EXPECT_EQ(rd32(kPacket + 0x200), 0x03000020u);
    EXPECT_EQ(rd32(kPacket + 0x204), 0x02000210u);
    EXPECT_EQ(rd32(kPacket + 0x208), 0x6D208000u);
    EXPECT_EQ(rd32(kPacket + 0x30C), 0x14000708u) << "MSCAL after the first batch";
    EXPECT_EQ(rd32(kPacket + 0x414), 0x17000000u) << "MSCNT after the second";
    // Each batch after the first takes 0x104 bytes and a 4-byte start code, 0x108 in all. With n1
    // = 5 this gives 0x310 + 4 x 0x108 = 0x730 from the packet's start.
    const u32 Q = kPacket + 0x310 + (k.n1 - 1) * 0x108;
    EXPECT_EQ(rd32(Q), 0x10000000u) << "FLUSHE";
    // The blocks after the FLUSHE replace vectors of the first upload at the same addresses.
    // Address 5 matches +0x60, since (0x60 - 0x10) / 16 = 5; address 8 matches +0x90, and 0x11
    // matches +0x120.
    EXPECT_EQ(rd32(Q + 0x04), 0x6C010005u);
    EXPECT_EQ(rd32(Q + 0x18), 0x6C010008u);
    EXPECT_EQ(rd32(Q + 0x20), 255u);
    EXPECT_EQ(rd32(Q + 0x2C), 0x6C040011u);
    EXPECT_EQ(rd32(Q + 0x30), rd32(kGp - 0x77E0));
    EXPECT_EQ(rd32(Q + 0x70), 0x6D208000u);
    EXPECT_EQ(rd32(Q + 0x70 + 0x104), 0x14000708u);
    // These six pointers are what the refresh writes through. The position and the counter have
    // two each, one in the first upload and one in the block that replaces it.
    EXPECT_EQ(rd32(kGp - 0x607C), kPacket + 0x10);
    EXPECT_EQ(rd32(kGp - 0x6078), kPacket + 0x60);
    EXPECT_EQ(rd32(kGp - 0x6074), Q + 8);
    EXPECT_EQ(rd32(kGp - 0x6070), kPacket + 0x90);
    EXPECT_EQ(rd32(kGp - 0x606C), Q + 0x1C);
    EXPECT_EQ(rd32(kGp - 0x6068), kPacket + 0xA0);
  }
}

TEST_F(Particles, TheSelectorBuildsByGameMode) {
  const struct {
    u16 mode;
    u32 bytes;
  } cases[] = {{19, 53440}, {2, 2480}, {22, 2480}, {0, 0}, {20, 0}, {21, 0}, {3, 0}, {0x8013, 0}};
  // The result is in bytes while gp-0x6080 holds quadwords, hence the division by 16 below. The
  // mode 0x8013 has the low bits of 19 but builds nothing, so the whole halfword counts.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.mode);
    SetUp();
    wr16(kGp - 0x743A, k.mode);
    const harness::Outcome o = call(kSelect, [](EeContext& c) { c.gpr[a0].lo = kPacket; },
                                    Spans{{kPacket, 0xD0C0}} + globals(), 3000000);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.bytes);
    if (k.bytes == 0) {
      EXPECT_TRUE(o.calls.empty());
    }
    EXPECT_EQ(rd32(kGp - 0x6080), k.bytes / 16);
  }
}

// Starts from a small packet made by the real builder, so the pointers and the size the refresh
// reads are the ones it leaves.
class Refresh : public Particles {
 protected:
  static constexpr u32 kPacketStore = 0x3678C8, kHold = 0x3A9698;
  void SetUp() override {
    Particles::SetUp();
    call(kBuild, [](EeContext& c) {
      c.gpr[a0].lo = kPacket;
      c.gpr[a1].lo = 0;
    }, Spans{{kPacket, 0xD0C0}} + globals());
    // Drops the builder's recorded calls and its scripts, so the texture has to be scripted again.
    // The new TEX0 value differs from the built one, which proves that the refresh copies it.
    harness::reset_run();
    harness::script(kTexture, {.v0 = kTexRecord, .f0 = 0, .writes = {}});
    wr64(kTexRecord + 0x10, 0x0FEDCBA987654321ull);
    harness::script(kPacketStore, {.v0 = kPacket, .f0 = 0, .writes = {}});
    harness::script(0x404748, {.v0 = 0x70000100, .f0 = 0, .writes = {}});
    harness::script(kCosine, {.v0 = 0, .f0 = f2u(0.6f), .writes = {}});
    for (u32 i = 0; i < 16; ++i) wr32(kRecord + 4 * i, 0x1000 + i);
    wr32(0x41581C, static_cast<u32>(-100));
    wr32(0x415824, 40);
    wr32(kGp - 0x71E0, 1);
  }
  // Allows stores to the small packet's 0x9B0 bytes, the packet globals and the two state words at
  // gp-0x7210 and gp-0x720C.
  static harness::Outcome run() {
    return call(kRefresh, [](EeContext& c) { c.gpr[a0].lo = kRecord; },
                Spans{{kPacket, 0x9B0}} + globals() + Spans{{kGp - 0x7210, 8}});
  }
};

TEST_F(Refresh, NoPacketNoWork) {
  // Replaces the pointer set by SetUp; a null packet ends the routine after this one query.
  harness::script(kPacketStore, {.v0 = 0, .f0 = 0, .writes = {}});
  const harness::Outcome o = run();
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{kPacketStore}));
}

TEST_F(Refresh, TheAngleAndPositionWordsAndTheCounter) {
  for (const u16 h : {u16(0), u16(0x800), u16(0x123)}) {
    SCOPED_TRACE(h);
    wr16(0x41580C, h);
    const harness::Outcome o = run();
    const std::vector<u32> want = {kPacketStore, 0x344150, 0x3622F8, kTexture, kCosine,  0x400460, 0x35D480,
                                   0x4046C0,     0x343278, 0x4047B8, 0x4046E0, 0x404748, 0x343178, kHold};
    EXPECT_EQ(unit_test::call_targets(o), want);
    // The checks below index into the calls, so a list of another length must not reach them.
    if (o.calls.size() != want.size()) continue;
    // Only the low 12 bits of -h count, moved to the top of a signed halfword. 0x123 gives
    // -0x1230, and 0x800 gives -32768, the one value whose negation would not fit. The sign then
    // picks the scale constant.
    const i32 s = static_cast<i32>(static_cast<u32>(-static_cast<i32>(h)) << 20) >> 16;
    const float theta = s < 0 ? float(s) * get_float(kGp - 0x77C8) : get_float(kGp - 0x77CC) * float(s);
    EXPECT_EQ(o.calls[4].f12, f2u(theta));
    if (h == 0) {
      EXPECT_EQ(o.calls[4].f12, 0u) << "theta = 0";
    }
    if (h == 0x800) {
      EXPECT_EQ(s, -32768);
    }
    // The stub answers 0.6 whatever the angle, so the sine has the size 0.8 and takes only its
    // sign from s.
    const float sine = s < 0 ? -0.8f : 0.8f, c = 0.6f;
    const float K1 = get_float(kGp - 0x77C4), K2 = get_float(kGp - 0x77C0);
    const float f20 = get_float(kGp - 0x77D4), f21 = get_float(kGp - 0x77D0);
    // The second position vector, in the block that replaces the first. It uses the same formula
    // with another offset and radius.
    const u32 X = rd32(kGp - 0x6074);
    EXPECT_NEAR(get_float(kPacket + 0x60), (f20 + sine * K1) + -100.0f, 1e-4);
    EXPECT_NEAR(get_float(kPacket + 0x68), (f20 - c * K1) - 40.0f, 1e-4);
    EXPECT_NEAR(get_float(X), (f21 + sine * K2) + -100.0f, 1e-4);
    EXPECT_NEAR(get_float(X + 8), (f21 - c * K2) - 40.0f, 1e-4);
    EXPECT_EQ(rd64(kPacket + 0x10), 0x0FEDCBA987654321ull);
    for (u32 i = 0; i < 16; ++i) EXPECT_EQ(rd32(kPacket + 0xA0 + 4 * i), 0x1000 + i);
    EXPECT_EQ(o.calls[5].a[0], 0u);
    EXPECT_EQ(o.calls[6].a[0], 1u);
    EXPECT_EQ(o.calls[6].a[1], 0x200u);
    EXPECT_EQ(o.calls[8].a[0], 0x1000D400u);
    EXPECT_EQ(o.calls[9].a[1], kPacket);
    EXPECT_EQ(o.calls[9].a[2], 155u);
    EXPECT_EQ(o.calls[12].a[1], 0x70000100u);
  }
  // The counter: written before the increase, then counted up.
  EXPECT_EQ(rd32(kGp - 0x6084), 3u);
  EXPECT_EQ(rd32(kPacket + 0x90), 2u);
  EXPECT_EQ(rd32(rd32(kGp - 0x606C)), 2u);
}

TEST_F(Refresh, TheGameStateDecidesTheResult) {
  // The words are tried in turn: gp-0x7210 first, then gp-0x720C once the first is 0, then the
  // mode. Each nonzero one becomes the result.
  wr32(kGp - 0x7210, 7);
  EXPECT_EQ(run().ctx.gpr[v0].lo, 7u);
  wr32(kGp - 0x7210, 0);
  wr32(kGp - 0x720C, 9);
  EXPECT_EQ(run().ctx.gpr[v0].lo, 9u);
  wr32(kGp - 0x720C, 0);
  wr16(kGp - 0x74D0, 5);
  wr32(kGp - 0x71E0, 4);
  EXPECT_EQ(run().ctx.gpr[v0].lo, 4u) << "mode 5: the word, no count";
  // Covers the three runs so far: none of these results advanced the counter.
  EXPECT_EQ(rd32(kGp - 0x6084), 0u);
  wr16(kGp - 0x74D0, 0);
  // Outside mode 5 a nonzero answer from this routine is returned and also stops the count, even
  // though gp-0x71E0 still holds 4.
  harness::script(kHold, {.v0 = 6, .f0 = 0, .writes = {}});
  EXPECT_EQ(run().ctx.gpr[v0].lo, 6u);
  EXPECT_EQ(rd32(kGp - 0x6084), 0u);
  // A mode with its top bit is not 5 and stays in v1; no word: no count.
  harness::script(kHold, {.v0 = 0, .f0 = 0, .writes = {}});
  wr16(kGp - 0x74D0, 0x8005);
  wr32(kGp - 0x71E0, 0);
  const harness::Outcome o = run();
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(o.ctx.gpr[v1].lo, 0xFFFFFFFFFFFF8005ull);
  EXPECT_EQ(rd32(kGp - 0x6084), 0u);
}

}  // namespace
