// XGKICK: the packet is copied whole out of data memory, with wrap-around,
// and handed to path 1 in one call.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/vu/gif_capture.h"
#include "vu/vu_memory.h"
#include "vu/xgkick.h"

namespace {

constexpr u64 kEop = 1ull << 15;

// Builds the low 64 bits of a GIF tag: NLOOP in bits 0-14, EOP in bit 15, FLG in bits 58-59 and
// NREG in bits 60-63. The bits between stay zero.
u64 tag(u32 nloop, u32 flg, u32 nreg, bool eop) {
  return (nloop & 0x7FFFull) | (eop ? kEop : 0) | (static_cast<u64>(flg & 3) << 58) |
         (static_cast<u64>(nreg & 15) << 60);
}

// Each quadword of the memory holds its own index in every word, a tag
// overwriting the low 64 bits where asked.
void fill(u8* data, u32 qwords) {
  for (u32 q = 0; q < qwords; ++q)
    for (u32 w = 0; w < 4; ++w) std::memcpy(data + q * 16 + w * 4, &q, 4);
}

// Replaces the x and y words only; z and w keep the quadword's index, which sources() relies on.
void put_tag(u8* data, u32 q, u64 t) { std::memcpy(data + q * 16, &t, 8); }

// Quadword indexes the packet was copied from, read back from the fill.
std::vector<u32> sources(const gifcap::Packet& p) {
  std::vector<u32> out;
  for (std::size_t k = 0; k < p.bytes.size(); k += 16) {
    u32 idx;
    std::memcpy(&idx, p.bytes.data() + k + 12, 4);  // w word: never part of a tag
    out.push_back(idx);
  }
  return out;
}

class XgkickTest : public ::testing::Test {
 protected:
  // The packet list, the silent flag and the memories are globals, so tags or packets of an
  // earlier test would otherwise leak into this one.
  void SetUp() override {
    gifcap::packets().clear();
    vu_xgkick_silent = 0;
    fill(vu0_data, 256);
    fill(vu1_data, 1024);
  }
  // The size check does not stop the test, but at(0) throws on an empty list. The reference is
  // good only until the list is changed again.
  const gifcap::Packet& only_packet() {
    EXPECT_EQ(gifcap::packets().size(), 1u);
    return gifcap::packets().at(0);
  }
};

// Expected indexes with wrap-around: range(1023, 4, 1024) gives 1023, 0, 1, 2.
std::vector<u32> range(u32 from, u32 count, u32 wrap) {
  std::vector<u32> v;
  for (u32 k = 0; k < count; ++k) v.push_back((from + k) % wrap);
  return v;
}

// Packed data takes NLOOP * NREG quadwords, with NREG 0 counting as 16. Reglist fits two registers
// in a quadword and rounds up, so 3 * 1 takes 2. Image data takes NLOOP quadwords whatever NREG
// says, and FLG 3 behaves the same.
TEST_F(XgkickTest, DataLengthByTagKind) {
  struct Row {
    const char* name;
    u64 tag;
    u32 data_qwords;
  };
  const Row rows[] = {
      {"packed", tag(3, 0, 2, true), 6},        {"packed nreg 0 is 16", tag(2, 0, 0, true), 32},
      {"reglist odd", tag(3, 1, 1, true), 2},   {"reglist even", tag(2, 1, 4, true), 4},
      {"reglist nreg 0", tag(1, 1, 0, true), 8}, {"image", tag(5, 2, 7, true), 5},
      {"image flg 3", tag(4, 3, 1, true), 4},   {"nloop 0", tag(0, 0, 3, true), 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    gifcap::packets().clear();
    fill(vu1_data, 1024);
    put_tag(vu1_data, 10, r.tag);
    vu_xgkick(1, 10);
    const gifcap::Packet& p = only_packet();
    EXPECT_EQ(p.path, 1u);
    // The extra quadword is the tag itself, which is part of the packet.
    EXPECT_EQ(sources(p), range(10, 1 + r.data_qwords, 1024));
    u64 first;
    std::memcpy(&first, p.bytes.data(), 8);
    EXPECT_EQ(first, r.tag);
  }
}

// Each next tag sits right after the previous data: 100 + 1 + 2 = 103, then 105, and the last data
// is at 106. That makes 3 + 2 + 2 = 7 quadwords.
TEST_F(XgkickTest, ChainUpToEopIsOnePacket) {
  put_tag(vu1_data, 100, tag(2, 0, 1, false));  // 2 data
  put_tag(vu1_data, 103, tag(1, 2, 0, false));  // image, 1 data
  put_tag(vu1_data, 105, tag(1, 0, 1, true));   // 1 data, end
  put_tag(vu1_data, 107, tag(9, 2, 0, true));   // after the end: not copied
  vu_xgkick(1, 100);
  EXPECT_EQ(sources(only_packet()), range(100, 7, 1024));
}

TEST_F(XgkickTest, TagAtLastQuadwordContinuesAtZero) {
  put_tag(vu1_data, 1023, tag(3, 0, 1, true));
  vu_xgkick(1, 1023);
  EXPECT_EQ(sources(only_packet()), (std::vector<u32>{1023, 0, 1, 2}));
}

// Addresses count quadwords and are reduced to the unit's memory size: 1030 becomes 6 for both
// units, since 1030 - 1024 = 6 and 1030 - 4 * 256 = 6. Unit 7 uses VU1 memory.
TEST_F(XgkickTest, AddressWrapsToMemory) {
  struct Row {
    u32 vu, address, qword;
  };
  const Row rows[] = {{1, 1030, 6}, {1, 0xFFFF, 1023}, {0, 256 + 17, 17}, {0, 1030, 6}, {7, 2048 + 3, 3}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.address);
    gifcap::packets().clear();
    fill(vu0_data, 256);
    fill(vu1_data, 1024);
    u8* data = r.vu == 0 ? vu0_data : vu1_data;
    put_tag(data, r.qword, tag(1, 2, 0, true));
    vu_xgkick(r.vu, r.address);
    EXPECT_EQ(sources(only_packet()), range(r.qword, 2, r.vu == 0 ? 256 : 1024));
  }
}

TEST_F(XgkickTest, ChainWithoutEopStopsAtMemorySize) {
  struct Row {
    u32 vu, qwords;
  };
  const Row rows[] = {{1, 1024}, {0, 256}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.vu);
    gifcap::packets().clear();
    u8* data = r.vu == 0 ? vu0_data : vu1_data;
    fill(data, r.qwords);
    // A tag on each even quadword, with one data quadword behind it, forms a ring with no end. The
    // kick at 4 stays on tags after wrapping, so only the size limit stops the walk, after one
    // full lap.
    for (u32 q = 0; q < r.qwords; q += 2) put_tag(data, q, tag(1, 2, 0, false));
    vu_xgkick(r.vu, 4);
    EXPECT_EQ(sources(only_packet()), range(4, r.qwords, r.qwords));
  }
}

TEST_F(XgkickTest, LongDataIsCutAtTheBuffer) {
  // An image tag claiming more data than the memory holds.
  put_tag(vu0_data, 200, tag(0x7FFF, 2, 0, true));
  vu_xgkick(0, 200);
  // The tag counts towards the limit: 256 quadwords in total, from 200 to 255 and then 0 to 199.
  EXPECT_EQ(sources(only_packet()), range(200, 256, 256));
}

// The flag silences both the kick and the direct send. One packet at the end, not three, shows
// that silenced packets are dropped and not held back.
TEST_F(XgkickTest, SilentDuringReferenceRun) {
  put_tag(vu1_data, 0, tag(1, 2, 0, true));
  vu_xgkick_silent = 1;
  vu_xgkick(1, 0);
  vu_send_gif_packet(vu1_data, 1024, 0);
  EXPECT_TRUE(gifcap::packets().empty());
  vu_xgkick_silent = 0;
  vu_send_gif_packet(vu1_data, 1024, 0);
  EXPECT_EQ(gifcap::packets().size(), 1u);
}

}  // namespace
