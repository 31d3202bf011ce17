// VU register record, memories, reset, code-change bookkeeping, accessors and
// the "vu" save-state section.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "runtime/ee_context.h"
#include "state/stream.h"
#include "vu/vu1.h"
#include "vu/vu_memory.h"
#include "vu/vu_state.h"

namespace {

// The "vu" section stores this record as 608 raw bytes, so a moved or resized field would change
// what older saved bytes mean. Each offset follows from the sizes before it: 32 vectors of 16
// bytes put acc at 512, and acc's 16 bytes put vi at 528.
TEST(VuRegsLayout, FieldOffsets) {
  struct Row {
    std::size_t offset, expect;
  };
  const Row rows[] = {
      {offsetof(VuRegs, vf), 0},       {offsetof(VuRegs, acc), 512},   {offsetof(VuRegs, vi), 528},
      {offsetof(VuRegs, q), 560},      {offsetof(VuRegs, p), 564},     {offsetof(VuRegs, i), 568},
      {offsetof(VuRegs, r), 572},      {offsetof(VuRegs, mac), 576},   {offsetof(VuRegs, status), 580},
      {offsetof(VuRegs, clip), 584},   {offsetof(VuRegs, cmsar0), 588}, {offsetof(VuRegs, tpc), 592},
      {offsetof(VuRegs, reserved), 596}, {sizeof(VuRegs), 608},
  };
  for (const Row& r : rows) EXPECT_EQ(r.offset, r.expect);
}

TEST(VuMemory, SizesAreFixed) {
  EXPECT_EQ(sizeof vu0_micro, 4096u);
  EXPECT_EQ(sizeof vu0_data, 4096u);
  EXPECT_EQ(sizeof vu1_micro, 16384u);
  EXPECT_EQ(sizeof vu1_data, 16384u);
}

// Reads the globals as the process starts them, so it holds only while nothing earlier in the same
// process has written code, assigned vu_code_dirty or loaded a state.
TEST(VuMemory, GenerationsAndDirtyStartAtOne) {
  EXPECT_EQ(vu_code_dirty.dirty[0], 1);
  EXPECT_EQ(vu_code_dirty.dirty[1], 1);
  EXPECT_EQ(vu_code_dirty.generation[0], 1u);
  EXPECT_EQ(vu_code_dirty.generation[1], 1u);
}

// The unit is the argument's lowest bit, so 2 means VU0 and 3 means VU1. The accessors below
// differ: there 2 selects VU1.
TEST(VuMemory, CodeWrittenUsesBitZeroOnly) {
  struct Row {
    u32 arg;
    u32 unit;
  };
  const Row rows[] = {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {0xFFFFFFFE, 0}, {0xFFFFFFFF, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.arg);
    // Unequal generations make a bump of the wrong unit visible: argument 3 must give 10 and 21.
    vu_code_dirty = {{0, 0}, {10, 20}};
    vu0_image_tested = 1;
    vu_code_written(r.arg);
    const u32 other = 1 - r.unit;
    EXPECT_EQ(vu_code_dirty.dirty[r.unit], 1);
    EXPECT_EQ(vu_code_dirty.dirty[other], 0);
    EXPECT_EQ(vu_code_dirty.generation[r.unit], (r.unit ? 20u : 10u) + 1);
    EXPECT_EQ(vu_code_dirty.generation[other], other ? 20u : 10u);
    // Only a write to VU0 code makes the image test stale; a VU1 write leaves the flag at 1.
    EXPECT_EQ(vu0_image_tested, r.unit == 0 ? 0 : 1);
  }
}

// Zero is an ordinary generation after the wrap, not a mark for "never written".
TEST(VuMemory, GenerationWraps) {
  vu_code_dirty.generation[1] = 0xFFFFFFFFu;
  vu_code_written(1);
  EXPECT_EQ(vu_code_dirty.generation[1], 0u);
}

TEST(Vu1Reset, ClearsRecordAndBothUnitsTopItop) {
  // A nonzero pattern in every byte exposes any byte the reset skips, the reserved tail included.
  std::memset(&vu1_regs, 0xA5, sizeof vu1_regs);
  for (u32& w : vu_top_itop) w = 0x1234;
  vu1_micro[5] = 0x77;
  vu1_data[9] = 0x66;
  vu1_reset();
  const u8* bytes = reinterpret_cast<const u8*>(&vu1_regs);
  for (std::size_t k = 0; k < sizeof(VuRegs); ++k) {
    // Bytes 12 to 15 are vf[0][3], the w of VF00, which reset sets to 1.0f (0x3F800000) instead of
    // zero.
    const bool w_of_vf0 = k >= 12 && k < 16;
    if (!w_of_vf0) {
      ASSERT_EQ(bytes[k], 0) << k;
    }
  }
  EXPECT_EQ(vu1_regs.vf[0][3], 0x3F800000u);
  for (u32 w : vu_top_itop) EXPECT_EQ(w, 0u);
  // The memories stay.
  EXPECT_EQ(vu1_micro[5], 0x77);
  EXPECT_EQ(vu1_data[9], 0x66);
}

// Any nonzero unit selects the VU1 record, with no masking to the low bit.
TEST(VuAccessors, UnitZeroIsTheEeContextsRecord) {
  struct Row {
    u32 vu;
    VuRegs* regs;
  };
  const Row rows[] = {{0, &ps2::live_context.vu0}, {1, &vu1_regs}, {2, &vu1_regs}, {0xFFFFFFFF, &vu1_regs}};
  for (const Row& r : rows) EXPECT_EQ(&vu_regs(r.vu), r.regs) << r.vu;
  ps2::live_context.vu0.tpc = 0x250;
  vu1_regs.tpc = 0x1230;
  EXPECT_EQ(vu_tpc(0), 0x250u);
  EXPECT_EQ(vu_tpc(1), 0x1230u);
  EXPECT_EQ(vu_tpc(7), 0x1230u);
}

// The array holds both TOP words first and then both ITOP words: TOP of unit n is at index n, ITOP
// at 2 + n.
TEST(VuAccessors, TopItopPerUnit) {
  std::memset(vu_top_itop, 0, sizeof vu_top_itop);
  vu_set_top_itop(0, 0x11, 0x22);
  vu_set_top_itop(1, 0x33, 0x44);
  EXPECT_EQ(vu_top_itop[0], 0x11u);
  EXPECT_EQ(vu_top_itop[1], 0x33u);
  EXPECT_EQ(vu_top_itop[2], 0x22u);
  EXPECT_EQ(vu_top_itop[3], 0x44u);
  EXPECT_EQ(vu_xtop(0), 0x11u);
  EXPECT_EQ(vu_xtop(1), 0x33u);
  vu_set_top_itop(5, 0x55, 0x66);  // any unit but 0 is VU1
  EXPECT_EQ(vu_xtop(1), 0x55u);
  EXPECT_EQ(vu_top_itop[3], 0x66u);
  EXPECT_EQ(vu_xtop(0), 0x11u);
}

// ---- "vu" section -------------------------------------------------------------------

constexpr std::size_t kMemBytes = 4096 + 4096 + 16384 + 16384;

// Gives each area a pattern that depends on the seed, so swapped areas or stale contents show up
// in a comparison. Seed 3 sets the TOP/ITOP words to 0x301 to 0x304. It writes the memories
// directly, without vu_code_written, so the dirty flags and generations stay as they were.
void fill_state(u8 seed) {
  u8* regs = reinterpret_cast<u8*>(&vu1_regs);
  for (std::size_t k = 0; k < sizeof(VuRegs); ++k) regs[k] = static_cast<u8>(seed + k * 7);
  for (u32 k = 0; k < 4; ++k) vu_top_itop[k] = 0x100u * seed + k + 1;
  for (u32 k = 0; k < kVu0MemSize; ++k) vu0_micro[k] = static_cast<u8>(seed + k), vu0_data[k] = static_cast<u8>(seed ^ k);
  for (u32 k = 0; k < kVu1MemSize; ++k)
    vu1_micro[k] = static_cast<u8>(seed + 3 * k), vu1_data[k] = static_cast<u8>(seed ^ (k >> 3));
}

std::vector<u8> write_section(u32 version) {
  ps2::state::Writer w;
  // The version has to be set before the call because it decides how many TOP/ITOP words are
  // written.
  w.version = version;
  vu_serialize(w);
  return w.buffer;
}

void read_section(const std::vector<u8>& bytes, u32 version) {
  ps2::state::Reader r(bytes.data(), bytes.data() + bytes.size());
  r.version = version;
  vu_serialize(r);
  // Leftover bytes would mean that reading and writing disagree about the layout of this version.
  EXPECT_EQ(r.remaining(), 0u);
}

TEST(VuSection, LayoutByVersion) {
  struct Row {
    u32 version;
    std::size_t top_bytes;
  };
  // Version 5 stores two of the TOP/ITOP words, versions 6 and 7 all four.
  const Row rows[] = {{5, 8}, {6, 16}, {7, 16}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.version);
    fill_state(3);
    const std::vector<u8> bytes = write_section(r.version);
    // For version 6 this is 8 tag bytes + 608 + 16 + 40960 = 41592.
    ASSERT_EQ(bytes.size(), 8 + 608 + r.top_bytes + kMemBytes);
    EXPECT_EQ(std::memcmp(bytes.data(), "vu\0\0\0\0\0\0", 8), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 8, &vu1_regs, 608), 0);
    const u8* top = bytes.data() + 616;
    if (r.top_bytes == 16) {
      EXPECT_EQ(std::memcmp(top, vu_top_itop, 16), 0);
    } else {
      // The short form keeps only VU1's pair, TOP (index 1) before ITOP (index 3).
      EXPECT_EQ(std::memcmp(top, &vu_top_itop[1], 4), 0);
      EXPECT_EQ(std::memcmp(top + 4, &vu_top_itop[3], 4), 0);
    }
    const u8* mem = top + r.top_bytes;
    EXPECT_EQ(std::memcmp(mem, vu0_micro, 4096), 0);
    EXPECT_EQ(std::memcmp(mem + 4096, vu0_data, 4096), 0);
    EXPECT_EQ(std::memcmp(mem + 8192, vu1_micro, 16384), 0);
    EXPECT_EQ(std::memcmp(mem + 24576, vu1_data, 16384), 0);
  }
}

// vu_serialize serves both directions, so the invalidation has to depend on reading; otherwise
// taking a save would mark unchanged code as dirty.
TEST(VuSection, WritingChangesNoFlag) {
  vu_code_dirty = {{0, 0}, {5, 9}};
  vu0_image_tested = 1;
  write_section(6);
  EXPECT_EQ(vu_code_dirty.dirty[0], 0);
  EXPECT_EQ(vu_code_dirty.dirty[1], 0);
  EXPECT_EQ(vu_code_dirty.generation[0], 5u);
  EXPECT_EQ(vu_code_dirty.generation[1], 9u);
  EXPECT_EQ(vu0_image_tested, 1);
}

TEST(VuSection, RoundTripRestoresEverythingAndInvalidatesCaches) {
  fill_state(11);
  const VuRegs regs = vu1_regs;
  u32 top[4];
  std::memcpy(top, vu_top_itop, sizeof top);
  const std::vector<u8> bytes = write_section(6);
  // Overwrites everything with another seed, so the comparisons below can pass only if the load
  // really restored the data.
  fill_state(99);
  vu_code_dirty = {{0, 0}, {5, 9}};
  vu0_image_tested = 1;
  read_section(bytes, 6);
  EXPECT_EQ(std::memcmp(&vu1_regs, &regs, sizeof regs), 0);
  EXPECT_EQ(std::memcmp(vu_top_itop, top, sizeof top), 0);
  // 632 is tag, record and four TOP/ITOP words (8 + 608 + 16); the next 8192 bytes are the two VU0
  // memories.
  EXPECT_EQ(std::memcmp(vu1_micro, bytes.data() + 632 + 8192, 16384), 0);
  EXPECT_EQ(vu0_micro[100], static_cast<u8>(11 + 100));
  EXPECT_EQ(vu1_data[1000], static_cast<u8>(11 ^ (1000 >> 3)));
  EXPECT_EQ(vu_code_dirty.dirty[0], 1);
  EXPECT_EQ(vu_code_dirty.dirty[1], 1);
  // A load counts as one code write for each unit, so 5 becomes 6 and 9 becomes 10.
  EXPECT_EQ(vu_code_dirty.generation[0], 6u);
  EXPECT_EQ(vu_code_dirty.generation[1], 10u);
  EXPECT_EQ(vu0_image_tested, 0);
}

// Version 5 bytes have no words for VU0, so the reader copies VU1's pair into both units. Clearing
// the array before the read proves that all four values come from the bytes.
TEST(VuSection, OldVersionGivesVu0TheTopItopOfVu1) {
  fill_state(4);
  vu_top_itop[1] = 0xAAAA;
  vu_top_itop[3] = 0xBBBB;
  const std::vector<u8> bytes = write_section(5);
  std::memset(vu_top_itop, 0, sizeof vu_top_itop);
  read_section(bytes, 5);
  EXPECT_EQ(vu_top_itop[0], 0xAAAAu);
  EXPECT_EQ(vu_top_itop[1], 0xAAAAu);
  EXPECT_EQ(vu_top_itop[2], 0xBBBBu);
  EXPECT_EQ(vu_top_itop[3], 0xBBBBu);
}

// Changing one tag byte must be enough to reject the section. The truncated copy lacks only the
// last byte of vu1_data, so even the final block's length has to be checked.
TEST(VuSection, WrongTagAndTruncationThrow) {
  fill_state(1);
  std::vector<u8> bytes = write_section(6);
  std::vector<u8> wrong = bytes;
  wrong[0] = 'x';
  EXPECT_ANY_THROW(read_section(wrong, 6));
  bytes.resize(bytes.size() - 1);
  EXPECT_ANY_THROW(read_section(bytes, 6));
}

}  // namespace
