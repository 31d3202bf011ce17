// PS2_SPU2_COUNT: the voice-count line every 15000 batches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/spu2/spu2_env_fixture.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace spu2test;
using testsupport::StderrCapture;

TEST_F(Scene, LineEvery15000Batches) {
  voice_tone();
  // A second voice that stays in attack: rate 0x7F never steps.
  w_addr(voice_addr_reg(1, 3, 0), 0x6000);
  w16(voice_reg(1, 3, 6), 0x7F00);
  w16(reg(1, 0x1A0), 1u << 3);
  spu2_set_sink(nullptr);
  StderrCapture cap;
  run_to(spu2.next_batch + 14999 * kSpu2BatchCycles);
  run_to(spu2.next_batch + 14999 * kSpu2BatchCycles);
  // Batch 1 counts both voices before their key-on (phase 0); core 0's
  // voice then sits in sustain, core 1's in attack.
  EXPECT_EQ(cap.lines(), (std::vector<std::string>{
                             "[spu2] 2.0 voices per batch (attack 1.0 decay 0.0 sustain 1.0 release 0.0)",
                             "[spu2] 2.0 voices per batch (attack 1.0 decay 0.0 sustain 1.0 release 0.0)",
                         }));
  EXPECT_EQ(batches, 30000u);
}

}  // namespace
