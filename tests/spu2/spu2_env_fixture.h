#pragma once
// A steady voice on core 0 and AutoDMA input, for the switch tests.
#include <vector>

#include "tests/spu2/spu2_fixture.h"

namespace spu2test {

class Scene : public Spu2Test {
 protected:
  void SetUp() override {
    Spu2Test::SetUp();
    spu2_set_sink([this](const i16* s, u32 n) { out.insert(out.end(), s, s + 2 * n); });
  }
  // Voice 0 of core 0 plays a constant 28672 at full level (from frame 2).
  void voice_tone() {
    put_flat_block(0x6000, 0x0700, 7);
    w_addr(voice_addr_reg(0, 0, 0), 0x6000);
    w16(voice_reg(0, 0, 4), 0x1000);
    w16(voice_reg(0, 0, 6), 0x00FF);
    w16(voice_reg(0, 0, 0), 0x3FFF);
    w16(voice_reg(0, 0, 2), 0x3FFF);
    w16(kBase + 0x760, 0x8000);
    w16(kBase + 0x762, 0x8000);
    spu2_write(reg(0, 0x1A0), 1, 4);
  }
  // 256 AutoDMA frames of 0x2000 (left) and -0x2000 (right) on core 0.
  void music(u32 iop_addr = 0x8000) {
    for (u32 k = 0; k < 256; ++k) {
      put_iop16(iop_addr + 2 * k, 0x2000);
      put_iop16(iop_addr + 512 + 2 * k, static_cast<u16>(-0x2000));
    }
    w16(reg(0, 0x1B0), 1);
    spu2_dma(0, iop_addr, 256, true, 4);
  }
  std::vector<i16> out;
};

// Steady voice output: 28671 * 0x7FFE >> 15 = 28669, * 0x7FFF >> 15.
inline constexpr i16 kVoiceOut = 28668;
// Music: 0x2000 * 0x7FFF >> 15 = 8191, * 0x7FFF >> 15 = 8190.
inline constexpr i16 kMusicLeft = 8190;

}  // namespace spu2test
