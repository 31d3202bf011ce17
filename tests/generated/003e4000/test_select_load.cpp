// The selection screen's load path end to end: a picture written by the
// codec's own encoder stands in the device's buffer; the machine's waiting
// state opens it through the real decoder of unit 0x3E8000, and its
// transfer state decodes one half per step to B + 0x60 and sends it with
// its image-transfer packet. The device's result and the packet routines
// are recording stubs.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tests/generated/common/jpeg_fixture.h"

namespace {

using namespace jpeg_fixture;

constexpr u32 kStep = 0x3E5A98, kSend = 0x399820, kPacketSpace = 0x399520, kResult = 0x35EA90;
constexpr u32 kScreen = 0x1FC4A90, kTable = 0x5234B0, kB = 0x800000, kStatus = kB + 0x8E860,
              kBuffer = kB + 0x69060, kPacket = 0x500000;
constexpr u32 kHalf = kRowBytes * 224;

class SelectLoad : public CodecTest {
 protected:
  void SetUp() override {
    CodecTest::SetUp();
    // The fixture table: state n to the n-th handler; only 4 and 5 are used.
    const u32 handlers[16] = {0x3E5B74, 0x3E5BA4, 0x3E5C2C, 0x3E606C, 0x3E6154, 0x3E61CC, 0x3E6304, 0x3E6384,
                              0x3E63C4, 0x3E6570, 0x3E66D4, 0x3E6768, 0x3E67F4, 0x3E68E4, 0x3E6968, 0x3E6A20};
    for (u32 s = 0; s < 16; ++s) wr32(kTable + 4 * s, handlers[s]);
    harness::script(0x3B8838, {.v0 = kB, .f0 = 0, .writes = {}});
    harness::script(0x3B1378, {.v0 = 0, .f0 = 0, .writes = {}});
    harness::script(0x361B58, {.v0 = 1, .f0 = 0, .writes = {}});
    harness::script(kPacketSpace, {.v0 = kPacket, .f0 = 0, .writes = {}});
    harness::script(kResult, {.v0 = 2, .f0 = 0, .writes = {}});
  }
  // One step of the machine, as bulk work; the stub calls it made.
  static std::vector<harness::StubCall> step(u64& strays) {
    BulkRun bulk(work_writes() + stream_writes() +
                 Spans{{kScreen, 12}, {kStatus, 13}, {kB, 0x60 + kHalf}, {kPacket, 0x20}});
    const harness::Setup s{.init = from_marked(kSp, kGp), .max_dispatches = 100000000};
    const harness::Outcome o = harness::run(kStep, harness::Mode::plain, s);
    EXPECT_TRUE(o.finished);
    strays += bulk.strays();
    return o.calls;
  }
  static i16 field(u32 k) { return static_cast<i16>(rd16(kScreen + 2 * k)); }
};

TEST_F(SelectLoad, BothHalvesOfAnEncodedPictureReachTheirTransfer) {
  const Picture p = test_picture();
  const Encoded e = guest_encode(p);
  ASSERT_TRUE(e.finished);
  ASSERT_FALSE(e.file.empty());
  ASSERT_LT(e.file.size(), 0x25800u);
  // The decoder's own reading of it, the game's way, for reference.
  SetUp();
  const Decoded ref = guest_decode(e.file, 0x400000, 0x25800, 0x200000);
  ASSERT_TRUE(ref.finished);
  ASSERT_EQ(ref.open + ref.first + ref.second, 0u);

  SetUp();
  put_bytes(kBuffer, e.file);
  std::memset(ram(kStatus), 0, 13);
  ram(kStatus)[8] = 1;
  const i16 rec[6] = {4, 8, 9, -1, 0, 0};
  for (u32 k = 0; k < 6; ++k) wr16(kScreen + 2 * k, static_cast<u16>(rec[k]));
  std::memset(ram(kB), 0xEE, 0x60);
  u64 strays = 0;

  // Waiting: the device says done, the picture opens.
  step(strays);
  EXPECT_EQ(field(0), 5);
  EXPECT_EQ(field(2), 0);
  EXPECT_EQ(ram(kStatus)[8], 1);

  for (u32 half = 0; half < 2; ++half) {
    SCOPED_TRACE(half);
    const std::vector<harness::StubCall> calls = step(strays);
    EXPECT_EQ(field(0), half ? 6 : 5);
    EXPECT_EQ(field(2), static_cast<i16>(half + 1));
    EXPECT_EQ(ram(kStatus)[8], 1) << "decoded without a fault";
    // The half as the decoder gives it, at B + 0x60.
    EXPECT_EQ(std::memcmp(ram(kB + 0x60), ref.picture.rgb.data() + half * kHalf, kHalf), 0);
    const Difference d = difference(std::vector<u8>(ram(kB + 0x60), ram(kB + 0x60) + kHalf),
                                    std::vector<u8>(p.rgb.begin() + half * kHalf, p.rgb.begin() + (half + 1) * kHalf));
    EXPECT_LT(d.mean, 8.0);
    // Its packet: TRXPOS y = 224 x half, then the IMAGE tag of 0x6900 quadwords.
    EXPECT_EQ(rd64(kB + 0x20), u64{224 * half} << 48);
    EXPECT_EQ(rd64(kB + 0x50), 0x080000000000E900ull);
    std::vector<harness::StubCall> sends;
    for (const auto& k : calls)
      if (k.target == kSend) sends.push_back(k);
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].a[0], kB);
    EXPECT_EQ(sends[0].a[1], 0x6906u);
    EXPECT_EQ(rd64(kPacket + 0x18), 0x3Full);  // TEXFLUSH
  }
  EXPECT_EQ(strays, 0u);
}

}  // namespace
