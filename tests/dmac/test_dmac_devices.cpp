// The DMAC with its real devices: a VIF1 stall and its STC, path-3 packets.
#include <gtest/gtest.h>

#include <cstring>

#include "dmac/dmac.h"
#include "gs/gif.h"
#include "hw/hw.h"
#include "runtime/memory.h"
#include "vif/vif.h"

namespace {

constexpr u32 kVif1 = 0x10009000, kGif = 0x1000A000;
constexpr u32 kVifFbrst = 0x10;

class DmacWithDevices : public ::testing::Test {
 protected:
  void SetUp() override {
    dmac_restore_devices();
    dmac_reset();
    vif_reset();
    ps2::hw::state.dstat = 0;
  }
  static void words(u32 at, std::initializer_list<u32> w) {
    u32 i = 0;
    for (u32 v : w) std::memcpy(ps2::ee_ram + at + 4 * i++, &v, 4);
  }
  static bool running(u32 base) { return (dmac_read_reg(base) & kChcrStr) != 0; }
};

TEST_F(DmacWithDevices, Vif1StallPausesTheNormalBlockUntilStc) {
  // NOP with the i bit, then three NOPs.
  words(0x2000, {0x80000000u, 0, 0, 0});
  dmac_write_reg(kVif1 + 0x10, 0x2000);
  dmac_write_reg(kVif1 + 0x20, 1);
  dmac_write_reg(kVif1, kChcrStr | kChcrDir);
  ASSERT_EQ(vif_stalled(1), 1) << "the i bit stalls the EE copy";
  EXPECT_TRUE(running(kVif1));
  EXPECT_EQ(dmac_channel(1).paused, 1);
  EXPECT_FALSE(ps2::hw::state.dstat & 2);
  vif_write_reg(1, kVifFbrst, 8);
  EXPECT_FALSE(running(kVif1));
  EXPECT_EQ(dmac_read_reg(kVif1 + 0x20), 0u);
  EXPECT_TRUE(ps2::hw::state.dstat & 2);
}

TEST_F(DmacWithDevices, Vif1StallInsideAChainResumesWithTheNextTag) {
  // cnt(1): NOP+i and three NOPs; end(1): four NOPs.
  words(0x3000, {0x10000001u, 0, 0, 0});
  words(0x3010, {0x80000000u, 0, 0, 0});
  words(0x3020, {0x70000001u, 0, 0, 0});
  words(0x3030, {0, 0, 0, 0});
  dmac_write_reg(kVif1 + 0x30, 0x3000);
  dmac_write_reg(kVif1, kChcrStr | kChcrDir | (1u << 2));
  ASSERT_EQ(dmac_channel(1).paused, 1);
  EXPECT_EQ(dmac_read_reg(kVif1 + 0x30), 0x3020u);
  vif_write_reg(1, kVifFbrst, 8);
  EXPECT_FALSE(running(kVif1));
  EXPECT_EQ(dmac_read_reg(kVif1 + 0x10), 0x3040u);
  EXPECT_TRUE(ps2::hw::state.dstat & 2);
}

TEST_F(DmacWithDevices, GifChainReachesPath3) {
  gif_reset();
  // cnt(1) holding one REGLIST GIF tag with EOP and no registers.
  words(0x4000, {0x10000001u, 0, 0, 0});
  words(0x4010, {0x00008000u, 0x04000000u, 0, 0});  // NLOOP 0, EOP, FLG 1, NREG 0
  words(0x4020, {0x70000000u, 0, 0, 0});
  const u64 before = gif_tag_count(3, 1);
  dmac_write_reg(kGif + 0x30, 0x4000);
  dmac_write_reg(kGif, kChcrStr | kChcrDir | (1u << 2));
  EXPECT_FALSE(running(kGif));
  EXPECT_EQ(gif_tag_count(3, 1), before + 1);
  EXPECT_TRUE(ps2::hw::state.dstat & 4);
}

}  // namespace
