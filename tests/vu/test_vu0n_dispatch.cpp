// The native VU0 dispatch: image and entry select a program, image B's stub
// at 0x750 runs in the interpreter, and entries without a program end the
// process. No native program is executed here, so any host runs these.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/ee_context.h"
#include "vu/native/vu0_native.h"
#include "vu/vu0_compare.h"
#include "vu/vu0_image.h"
#include "vu/vu_asm.h"
#include "vu/vu_memory.h"
#include "vu/vu_start.h"

namespace {

using namespace vuasm;

constexpr u32 kOne = 0x3F800000u;

class Vu0Dispatch : public ::testing::Test {
 protected:
  VuRegs& r = ps2::live_context.vu0;

  void SetUp() override {
    std::memset(&ps2::live_context, 0, sizeof ps2::live_context);
    r.vf[0][3] = kOne;
    std::memset(vu0_micro, 0, kVu0MemSize);
    std::memset(vu0_data, 0, kVu0MemSize);
    // Image B's stub: LQ.w VF22, 1(VI00); NOPs; E; delay slot.
    place(vu0_micro, 0xFFF, 0x750,
          {{NOP, LQ(W, 22, 0, 1)}, {NOP, NOP_L}, {NOP | kEBit, NOP_L}, {NOP, NOP_L}});
    vu_code_written(0);
    for (u32 k = 0; k < 4; ++k) {
      const u32 w = 0x40000000u + k;
      std::memcpy(vu0_data + 16 + 4 * k, &w, 4);
    }
    r.vf[22][0] = 0x11111111u;
    r.vf[22][3] = 0x22222222u;
    vu0_image_is_b = 1;
  }
};

TEST_F(Vu0Dispatch, ImageBStubRunsInTheInterpreter) {
  const Vu0RunCounters before = vu0_run_counters;
  VuRunResult res{99, 99, 99};
  vu0_run_native(res, 0x750);
  EXPECT_EQ(r.vf[22][3], 0x40000003u);  // w of data quadword 1
  EXPECT_EQ(r.vf[22][0], 0x11111111u);  // outside the mask: kept
  EXPECT_EQ(r.tpc, 0x770u);
  EXPECT_EQ(res.steps, 4u);
  EXPECT_EQ(res.t, 20u);
  EXPECT_EQ(res.stalls, 0u);
  EXPECT_EQ(vu0_last_result.steps, 4u);
  EXPECT_EQ(vu0_last_result.t, 20u);
  EXPECT_EQ(vu0_reference_run, 0);
  // The nested start is no interpreter call of its own.
  EXPECT_EQ(vu0_run_counters.interp_calls, before.interp_calls);
  EXPECT_EQ(vu0_run_counters.interp_instructions, before.interp_instructions);
  EXPECT_EQ(vu0_run_counters.native_calls, before.native_calls);
  EXPECT_EQ(vu0_run_counters.checked, before.checked);
}

TEST_F(Vu0Dispatch, ImageBStubAgreesWithTheInterpreterUnderComparison) {
  const Vu0Difference d = vu0_compare(vu0_run_native, 0x750, vu0_reference);
  EXPECT_EQ(d.area, Vu0DiffArea::kNone) << vu0_diff_area_name(d.area) << " at " << d.offset;
  EXPECT_EQ(d.native.steps, 4u);
  EXPECT_EQ(d.reference.t, 20u);
  EXPECT_EQ(r.vf[22][3], 0x40000003u);
  EXPECT_EQ(vu0_reference_run, 0);
  EXPECT_EQ(vu0_run_counters.interp_calls, 0u);
}

TEST(Vu0NativeSetRecord, TheDescriptorNamesTheRunAndTheFourEntries) {
  EXPECT_EQ(vu0_native_descriptor.run, &vu0_run_native);
  EXPECT_EQ(vu0_native_descriptor.image, vu0_native_images[0]);
  ASSERT_EQ(vu0_native_descriptor.count, 4u);
  const u32 expect[4] = {0x250, 0x000, 0xC30, 0x750};
  for (u32 k = 0; k < 4; ++k) EXPECT_EQ(vu0_native_descriptor.entries[k], expect[k]);
}

// Entries outside each image's list end the process without a word.
struct BadEntry {
  u8 image_is_b;
  u32 entry;
};

class Vu0DispatchDeath : public ::testing::TestWithParam<BadEntry> {};

TEST_P(Vu0DispatchDeath, EntryWithoutAProgramAborts) {
  const BadEntry c = GetParam();
  VuRunResult res{0, 0, 0};
  if (c.image_is_b) {
    EXPECT_DEATH(vu0_native_image_b(res, c.entry), "^$");
  } else {
    EXPECT_DEATH(vu0_native_image_a(res, c.entry), "^$");
  }
}

INSTANTIATE_TEST_SUITE_P(Entries, Vu0DispatchDeath,
                         ::testing::Values(BadEntry{0, 0x008}, BadEntry{0, 0x100}, BadEntry{0, 0x251},
                                           BadEntry{0, 0xFF8}, BadEntry{0, 0x1000}, BadEntry{1, 0x750},
                                           BadEntry{1, 0x008}, BadEntry{1, 0xC38}, BadEntry{1, 0x1250}));

}  // namespace
