// PS2_SPU2_MUTE=music: voices only, the ring still drains.
#include <gtest/gtest.h>

#include "tests/spu2/spu2_env_fixture.h"

namespace {

using namespace spu2test;

TEST_F(Scene, MusicMutedRingStillConsumed) {
  voice_tone();
  music();
  run_to(spu2.next_batch);
  EXPECT_EQ(spu2.cores[0].adma_count, 256u - 32);
  for (u32 i = 2; i < 32; ++i) {
    EXPECT_EQ(out[2 * i], kVoiceOut) << i;
    EXPECT_EQ(out[2 * i + 1], kVoiceOut) << i;
  }
  run_to(spu2.next_batch);
  EXPECT_EQ(spu2.cores[0].adma_count, 256u - 64);
}

TEST_F(Scene, MusicAloneIsSilent) {
  music();
  run_to(spu2.next_batch);
  for (i16 s : out) EXPECT_EQ(s, 0);
  // The capture blocks still carry the input.
  EXPECT_EQ(spu2.ram[0x0020], 0x2000);
}

}  // namespace
