// The two VU0 images rebuilt from the pair listings: the game's hashes, the
// layout rules, the stall distances and branch targets the native programs
// fold in, and the image match.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/cpu_features.h"
#include "runtime/ee_context.h"
#include "vu/native/vu0_native.h"
#include "vu/native/vu0_pairs.h"
#include "vu/vu0_image.h"
#include "vu/vu0_record.h"
#include "vu/vu_analysis.h"
#include "vu/vu_asm.h"
#include "vu/vu_decode.h"
#include "vu/vu_memory.h"
#include "vu/vu_start.h"

namespace {

// Checks two 4096-byte program images and the code that recognises them. Most tests only read the
// images, taking a pair apart into lower and upper word and comparing it with the pair lists, the
// decoder, the stall analysis or a table of branches. The later ones copy an image into vu0_micro,
// announce the write with vu_code_written and then look at what the match or a full start reports.
// Index 0 is image A and 1 is image B throughout, the same numbers vu0_image_is_b takes.
constexpr u64 kHashA = 0x7A849CC518A9087Bull;
constexpr u64 kHashB = 0x485CC1C0F513796Dull;

// The width is fixed at "0x" plus 16 digits, which the end bit test relies on when it cuts the
// text at position 15.
std::string hex(u64 v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%016llX", static_cast<unsigned long long>(v));
  return buf;
}

// Copies the bytes out, since a byte array promises no alignment for a u32 read. The address must
// leave four bytes before the image's end.
u32 word(const u8* image, u32 addr) {
  u32 w;
  std::memcpy(&w, image + addr, 4);
  return w;
}
// A pair is eight bytes with the lower word first and the upper word at +4.
u32 lower_at(const u8* image, u32 addr) { return word(image, addr); }
u32 upper_at(const u8* image, u32 addr) { return word(image, addr + 4); }

struct Range {
  u32 from, to;  // [from, to)
};
// The pairs of image A's four programs; everything else is zero.
constexpr Range kProgramsA[] = {{0x000, 0x238}, {0x250, 0x6F0}, {0x750, 0xB00}, {0xC30, 0xEB8}};

const u8* image_a() { return vu0_native_images[0]; }
const u8* image_b() { return vu0_native_images[1]; }

TEST(Vu0Images, HashesAreTheGames) {
  ASSERT_NE(image_a(), nullptr);
  ASSERT_NE(image_b(), nullptr);
  EXPECT_EQ(hex(vu_fnv1a64(image_a(), 4096)), hex(kHashA)) << "image A";
  EXPECT_EQ(hex(vu_fnv1a64(image_b(), 4096)), hex(kHashB)) << "image B";
}

TEST(Vu0Images, DescriptorHoldsImageA) {
  EXPECT_EQ(vu0_native_descriptor.image, image_a());
  EXPECT_EQ(vu0_native_descriptor.run, &vu0_run_native);
}

TEST(Vu0Images, ImageAIsZeroOutsideItsPrograms) {
  // Walks the gaps between programs, which works only while kProgramsA is sorted and free of
  // overlap. The first gap is 0x238 to 0x250, the last runs from 0xEB8 to the end.
  u32 at = 0;
  for (const Range& r : kProgramsA) {
    for (u32 a = at; a < r.from; ++a) ASSERT_EQ(image_a()[a], 0) << "byte " << a;
    at = r.to;
  }
  for (u32 a = at; a < 4096; ++a) ASSERT_EQ(image_a()[a], 0) << "byte " << a;
}

TEST(Vu0Images, UnlistedPairsAreNoOperations) {
  // Each program's pairs are either listed or NOP / NOP_L.
  const Vu0PairList* lists[] = {&vu0_pairs_0000, &vu0_pairs_0250, &vu0_pairs_0750, &vu0_pairs_0c30};
  // One flag for each of the 4096 / 8 pairs. Addresses must be multiples of 8, or the division
  // would mark the wrong pair.
  bool listed[512] = {};
  for (const Vu0PairList* l : lists)
    for (u32 k = 0; k < l->count; ++k) {
      ASSERT_EQ(l->pairs[k].addr % 8, 0u);
      ASSERT_FALSE(listed[l->pairs[k].addr / 8]) << "pair listed twice at " << l->pairs[k].addr;
      listed[l->pairs[k].addr / 8] = true;
      EXPECT_EQ(upper_at(image_a(), l->pairs[k].addr), l->pairs[k].upper);
      EXPECT_EQ(lower_at(image_a(), l->pairs[k].addr), l->pairs[k].lower);
    }
  for (const Range& r : kProgramsA)
    for (u32 a = r.from; a < r.to; a += 8) {
      if (listed[a / 8]) continue;
      EXPECT_EQ(upper_at(image_a(), a), vuasm::NOP) << a;
      EXPECT_EQ(lower_at(image_a(), a), vuasm::NOP_L) << a;
    }
}

TEST(Vu0Images, LoiPairsCarry128) {
  u32 count = 0;
  for (u32 a = 0; a < 4096; a += 8) {
    if (!vu_i_bit(upper_at(image_a(), a))) continue;
    ++count;
    EXPECT_EQ(lower_at(image_a(), a), 0x43000000u) << a;
  }
  EXPECT_GE(count, 2u);  // at least 0x130 and 0xD60
}

TEST(Vu0Images, EndBitsSitOnTheListedPairs) {
  for (const u8* image : {image_a(), image_b()}) {
    std::string ends;
    for (u32 a = 0; a < 4096; a += 8)
      if (vu_e_bit(upper_at(image, a))) ends += hex(a).substr(15) + " ";
    if (image == image_a()) {
      EXPECT_EQ(ends, "228 600 6E0 AC8 AF0 EA8 ");
    } else {
      // The copy at 0x250 ends at 0x478, the stub at 0x760; image A's words
      // at 0x600, 0x6E0, 0xAC8 and 0xAF0 stay where no entry reaches them.
      EXPECT_EQ(ends, "228 478 600 6E0 760 AC8 AF0 EA8 ");
    }
  }
  for (u32 a : {0x228u, 0x600u, 0x6E0u, 0xAC8u, 0xAF0u, 0xEA8u}) EXPECT_TRUE(vu_e_bit(upper_at(image_a(), a))) << a;
  for (u32 a : {0x228u, 0x478u, 0x760u, 0xEA8u}) EXPECT_TRUE(vu_e_bit(upper_at(image_b(), a))) << a;
}

TEST(Vu0Images, ImageBIsACopyAndAStub) {
  // The four compares cover everything but the stub. A's first 0x238 bytes land at 0x250 and end
  // at 0x488; the other three ranges equal A at the same address, and only 0x750 to 0x770 is left
  // for the checks below.
  EXPECT_EQ(std::memcmp(image_b() + 0x250, image_a(), 0x238), 0);
  EXPECT_EQ(std::memcmp(image_b(), image_a(), 0x250), 0);
  EXPECT_EQ(std::memcmp(image_b() + 0x488, image_a() + 0x488, 0x750 - 0x488), 0);
  EXPECT_EQ(std::memcmp(image_b() + 0x770, image_a() + 0x770, 4096 - 0x770), 0);
  using namespace vuasm;
  EXPECT_EQ(lower_at(image_b(), 0x750), LQ(W, 22, 0, 1));
  EXPECT_EQ(upper_at(image_b(), 0x750), NOP);
  for (u32 a : {0x758u, 0x760u, 0x768u}) {
    EXPECT_EQ(lower_at(image_b(), a), NOP_L) << a;
    // The E bit is masked off because the pair at 0x760 carries it; where it sits is checked by
    // the end bit test.
    EXPECT_EQ(upper_at(image_b(), a) & ~kEBit, NOP) << a;
  }
}

TEST(Vu0Images, StallDistancesAreZeroButTwo) {
  for (const Range& r : kProgramsA)
    for (u32 a = r.from; a < r.to; a += 8) {
      const u32 expect = a == 0x398 ? 1u : a == 0x6A0 ? 2u : 0u;
      EXPECT_EQ(vu_stall_distance(image_a(), 0xFFF, a), expect) << "image A " << hex(a);
    }
  // The copy gets its own check because 0x398 holds other code in image B, namely A's pair from
  // 0x148, and has no stall there.
  for (u32 a = 0x250; a < 0x488; a += 8) EXPECT_EQ(vu_stall_distance(image_b(), 0xFFF, a), 0u) << "image B " << a;
  for (u32 a = 0x750; a < 0x770; a += 8) EXPECT_EQ(vu_stall_distance(image_b(), 0xFFF, a), 0u) << "stub " << a;
}

struct BranchSite {
  u32 image;  // 0 A, 1 B
  u32 addr;
  u32 op;  // kVuIbeq or kVuIbne
  u32 vi;
  u32 target;
};

// Offsets are relative, so the copied program branches 0x250 further on: 0x048 to 0x130 in image A
// becomes 0x298 to 0x380 in image B. A new branch in image A needs a row here, or the count at the
// end of the test fails.
constexpr BranchSite kBranches[] = {
    {0, 0x048, kVuIbeq, 3, 0x130}, {0, 0x090, kVuIbeq, 4, 0x130}, {0, 0x0D8, kVuIbeq, 5, 0x130},
    {0, 0x208, kVuIbeq, 1, 0x228}, {1, 0x298, kVuIbeq, 3, 0x380}, {1, 0x2E0, kVuIbeq, 4, 0x380},
    {1, 0x328, kVuIbeq, 5, 0x380}, {1, 0x458, kVuIbeq, 1, 0x478}, {0, 0x298, kVuIbeq, 3, 0x380},
    {0, 0x2E0, kVuIbeq, 4, 0x380}, {0, 0x328, kVuIbeq, 5, 0x380}, {0, 0x3D0, kVuIbne, 7, 0x610},
    {0, 0x520, kVuIbne, 1, 0x6D0}, {0, 0x530, kVuIbne, 7, 0x6E0}, {0, 0x540, kVuIbeq, 9, 0x570},
    {0, 0x560, kVuIbne, 9, 0x550}, {0, 0x6C0, kVuIbeq, 1, 0x6E0}, {0, 0x798, kVuIbeq, 3, 0x880},
    {0, 0x7E0, kVuIbeq, 4, 0x880}, {0, 0x828, kVuIbeq, 5, 0x880}, {0, 0x8D8, kVuIbne, 7, 0xAD8},
    {0, 0xA28, kVuIbne, 1, 0xAE0}, {0, 0xA38, kVuIbne, 7, 0xAF0}, {0, 0xA48, kVuIbeq, 9, 0xA78},
    {0, 0xA68, kVuIbne, 9, 0xA58}, {0, 0xC78, kVuIbeq, 3, 0xD60}, {0, 0xCC0, kVuIbeq, 4, 0xD60},
    {0, 0xD08, kVuIbeq, 5, 0xD60}, {0, 0xE88, kVuIbeq, 1, 0xEA8},
};

TEST(Vu0Images, BranchTargetsDecodeAsListed) {
  u32 count[2] = {0, 0};
  for (const BranchSite& b : kBranches) {
    const u8* image = b.image ? image_b() : image_a();
    const u32 lo = lower_at(image, b.addr);
    EXPECT_EQ(vu_lower_op(lo), b.op) << hex(b.addr);
    EXPECT_EQ(vu_it(lo), b.vi) << hex(b.addr);
    // The other operand is VI00, which is constantly 0, so each listed branch tests one register
    // against zero.
    EXPECT_EQ(vu_is(lo), 0u) << hex(b.addr);
    EXPECT_EQ(vu_branch_target(b.addr, lo, 0xFFF), b.target) << hex(b.addr);
    if (b.image == 0) ++count[0];
  }
  // No other branch anywhere in image A's programs.
  for (u32 a = 0; a < 4096; a += 8) {
    const u32 op = vu_lower_op(lower_at(image_a(), a));
    // The lower word of an I-bit pair is a literal whose top bits could pass for a branch opcode,
    // so it is left out of the count.
    if (vu_i_bit(upper_at(image_a(), a))) continue;
    if (op >= 0x20 && op <= 0x2F) ++count[1];
  }
  EXPECT_EQ(count[1], count[0]);
}

TEST(Vu0Images, MatchFindsEachImage) {
  // Image B goes first so that the selector has to change from 1 to 0 when image A follows. The
  // match returns 0 for success and 1 for unknown code.
  std::memcpy(vu0_micro, image_b(), 4096);
  vu_code_written(0);
  EXPECT_EQ(vu0_native_image_match(), 0);
  EXPECT_EQ(vu0_image_is_b, 1);
  std::memcpy(vu0_micro, image_a(), 4096);
  vu_code_written(0);
  EXPECT_EQ(vu0_native_image_match(), 0);
  EXPECT_EQ(vu0_image_is_b, 0);
  vu0_micro[0xFFF] ^= 1;  // a byte the programs never use still counts
  EXPECT_EQ(vu0_native_image_match(), 1);
  EXPECT_EQ(vu0_image_is_b, 0);
}

#ifdef VU0N_START_CHECK
// Through vu_start with PS2_VU0_MODE=check (this binary's environment): one
// checked run and one native call per start, no interpreter call, and no
// mismatch line (a mismatch would end the process).
struct StartCase {
  int image;
  u32 entry;
  // The address after the delay slot of the ending pair: E at 0x228 gives 0x238, E at 0x760 gives
  // 0x770.
  u32 tpc;
};

class Vu0StartCheck : public ::testing::TestWithParam<StartCase> {};

TEST_P(Vu0StartCheck, EachEntryCountsOneCheckedNativeRun) {
  if (!ps2::cpu::has_avx2_fma()) GTEST_SKIP() << "no AVX2/FMA3 on this host: native programs not run";
  const StartCase c = GetParam();
  std::memset(&ps2::live_context, 0, sizeof ps2::live_context);
  VuRegs& r = ps2::live_context.vu0;
  r.vf[0][3] = 0x3F800000u;
  for (u32 k = 0; k < kVu0MemSize / 4; ++k) {
    // The masked product is added to 0x3F000000, so each word is a float from 0.5 to just under
    // 2.0, with no zeros or extreme exponents. For k = 1 it is 0x3F9E3779, about 1.236.
    const u32 v = 0x3F000000u + (k * 0x9E3779u & 0x00FFFFFFu);
    std::memcpy(vu0_data + 4 * k, &v, 4);
  }
  r.vi[2] = 16;
  r.vi[3] = 32;
  std::memcpy(vu0_micro, vu0_native_images[c.image], kVu0MemSize);
  vu_code_written(0);
  // Cleared right before the start, so the counts below belong to this run alone.
  vu0_run_counters = Vu0RunCounters{};
  vu_start(0, c.entry);
  EXPECT_EQ(vu0_run_counters.checked, 1u);
  EXPECT_EQ(vu0_run_counters.native_calls, 1u);
  // Holds for the stub at 0x750 as well: it is interpreted, but inside a native call, and counts
  // only as that.
  EXPECT_EQ(vu0_run_counters.interp_calls, 0u);
  EXPECT_EQ(vu0_image_is_b, c.image);
  EXPECT_EQ(r.tpc, c.tpc);
  // t starts from 16 and grows by one per pair; the stub's 4 steps end at 20.
  EXPECT_EQ(vu0_last_result.t, vu0_last_result.steps + 16);
}

INSTANTIATE_TEST_SUITE_P(Entries, Vu0StartCheck,
                         ::testing::Values(StartCase{0, 0x000, 0x238}, StartCase{0, 0xC30, 0xEB8},
                                           StartCase{1, 0x000, 0x238}, StartCase{1, 0x250, 0x488},
                                           StartCase{1, 0xC30, 0xEB8}, StartCase{1, 0x750, 0x770}),
                         [](const auto& info) {
                           char buf[16];
                           // Gives names such as A_0000 and B_0750. The image letter keeps them
                           // unique, since both images are started at 0x000 and 0xC30.
                           std::snprintf(buf, sizeof buf, "%c_%04X", info.param.image ? 'B' : 'A', info.param.entry);
                           return std::string(buf);
                         });
#endif

}  // namespace
