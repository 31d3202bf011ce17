// PS2_SPU2_MUTE with another value mutes nothing.
#include <gtest/gtest.h>

#include "tests/spu2/spu2_env_fixture.h"

namespace {

using namespace spu2test;

TEST_F(Scene, NothingMuted) {
  voice_tone();
  music();
  run_to(spu2.next_batch);
  // 28669 + 8191 before MVOL 0x7FFF: 36860 * 0x7FFF >> 15 saturates.
  EXPECT_EQ(out[2 * 5], 32767);
  // Right: 28669 - 8192 = 20477, * 0x7FFF >> 15.
  EXPECT_EQ(out[2 * 5 + 1], 20476);
}

}  // namespace
