// PS2_SPU2_MUTE=voices: the AutoDMA input only.
#include <gtest/gtest.h>

#include "tests/spu2/spu2_env_fixture.h"

namespace {

using namespace spu2test;

TEST_F(Scene, VoicesMuted) {
  voice_tone();
  music();
  run_to(spu2.next_batch);
  // The tone would add 28669 to both sides, so these two levels show that no voice leaked in.
  for (u32 i = 0; i < 32; ++i) {
    EXPECT_EQ(out[2 * i], kMusicLeft) << i;
    EXPECT_EQ(out[2 * i + 1], -8192) << i;
  }
}

}  // namespace
