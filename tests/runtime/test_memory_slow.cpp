/*
 * Drives the slow-path guest loads and stores of 8 to 128 bits against RAM mirrors, scratchpad, VU
 * memory, register space and unmapped addresses, and checks values, side effects and stderr
 * messages. Many cases fill the memories with a pattern, take a Snapshot, access one address, put
 * the changed bytes back and require an equal Snapshot, which exposes stray writes. The fixture
 * resets the shared program counter, trace flag, watch and unmodelled register map before each
 * test. The set of register addresses already reported outlives io_reset, so an expected first
 * report needs an address not yet reported in the same process.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dmac/dmac.h"
#include "hw/io.h"
#include "runtime/ee_context.h"
#include "runtime/memory.h"
#include "runtime/options.h"
#include "runtime/watch.h"
#include "tests/support/capture_stderr.h"
#include "vu/vu_memory.h"

namespace {

using ps2::ee_ram;
using ps2::ee_scratchpad;

// SetUp puts this into live_context.pc, and the expected message lines below are built with the
// same value.
constexpr u32 kPc = 0x00123458;

// The enumerators equal the access size in bytes, and the tests use them as copy lengths and in
// offset arithmetic. Quadwords are left out because they pass through a byte buffer instead of an
// integer.
enum Width { W8 = 1, W16 = 2, W32 = 4, W64 = 8 };

// Widens the result to 64 bits, so one masked doubleword can serve as the expected value at every
// width.
u64 load(Width w, u32 a) {
  switch (w) {
    case W8: return ee_load8_slow(a);
    case W16: return ee_load16_slow(a);
    case W32: return ee_load32_slow(a);
    case W64: return ee_load64_slow(a);
  }
  return 0;
}

// Keeps the low bytes of v: storing 0x0123456789ABCDEF with W16 passes 0xCDEF to the handler.
void store(Width w, u32 a, u64 v) {
  switch (w) {
    case W8: ee_store8_slow(a, static_cast<u8>(v)); break;
    case W16: ee_store16_slow(a, static_cast<u16>(v)); break;
    case W32: ee_store32_slow(a, static_cast<u32>(v)); break;
    case W64: ee_store64_slow(a, v); break;
  }
}

// W64 is a case of its own because shifting a 64-bit value by 64 is undefined. W16 gives (1 << 16)
// - 1 = 0xFFFF.
u64 mask_of(Width w) { return w == W64 ? ~0ull : (1ull << (8 * w)) - 1; }

// A format with a single conversion is fine, since printf ignores surplus arguments.
std::string fmt(const char* f, u32 a, u32 b = 0) {
  char buf[160];
  std::snprintf(buf, sizeof buf, f, a, b);
  return buf;
}

// The whole line is compared, so a change to the wording or number format of the handler's message
// must be repeated here.
std::string mem_line(const char* kind, u32 a) {
  return std::string("[mem] ") + kind + fmt(" at unmapped 0x%08X (pc 0x%08X)", a, kPc);
}

// The value has no leading zeros, so zero prints as 0x0. It holds at most 64 bits, which is why
// quadword stores show only their low half.
std::string io_line(const char* kind, u32 a, unsigned long long v) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "[io] %s 0x%08X = 0x%llX (pc 0x%08X)", kind, a, v, kPc);
  return buf;
}

// memcpy permits any alignment, which offsets into the byte arrays need.
u32 le32(const u8* p) {
  u32 v;
  std::memcpy(&v, p, 4);
  return v;
}

// Every state the handlers may touch starts known, so each case can prove
// what it changed and what it did not.
class SlowMemory : public ::testing::Test {
 protected:
  // The memories, vu_code_dirty and the DMAC are not set up explicitly here. Tests that depend on
  // them fill, save or reset them on their own.
  void SetUp() override {
    ps2::live_context.pc = kPc;
    ps2::options.trace_io = false;
    ps2::watch.enabled = 0;
    ps2::hw::io_reset();
  }
  // Some tests end with trace_io still set, and a failed assertion can leave a test early, so both
  // switches are turned off again.
  void TearDown() override {
    ps2::options.trace_io = false;
    ps2::watch.enabled = 0;
  }
};

// Copies of every memory outside RAM and of RAM's first and last pages.
struct Snapshot {
  // The middle of RAM is not copied, so a stray write there goes unnoticed by the comparison.
  std::vector<u8> sp, v0m, v0d, v1m, v1d, ram_lo, ram_hi;
  Snapshot()
      : sp(ee_scratchpad, ee_scratchpad + ps2::kScratchpadSize),
        v0m(vu0_micro, vu0_micro + kVu0MemSize),
        v0d(vu0_data, vu0_data + kVu0MemSize),
        v1m(vu1_micro, vu1_micro + kVu1MemSize),
        v1d(vu1_data, vu1_data + kVu1MemSize),
        ram_lo(ee_ram, ee_ram + 0x1000),
        ram_hi(ee_ram + ps2::kEeRamSize - 0x1000, ee_ram + ps2::kEeRamSize) {}
  // Compares the vectors byte by byte, so a single changed byte in any of them makes two snapshots
  // differ.
  bool operator==(const Snapshot&) const = default;
};

// Each region has its own multiplier, so the same offset usually holds different bytes in
// different memories and a load from the wrong one shows. With seed 9, offset 0x10 holds 89 in
// vu0_micro (9 + 16 * 5) but 121 in vu0_data (9 + 16 * 7).
void fill_all_memories(u8 seed) {
  for (u32 i = 0; i < ps2::kScratchpadSize; ++i) ee_scratchpad[i] = static_cast<u8>(seed + i * 3);
  for (u32 i = 0; i < kVu0MemSize; ++i) vu0_micro[i] = static_cast<u8>(seed + i * 5);
  for (u32 i = 0; i < kVu0MemSize; ++i) vu0_data[i] = static_cast<u8>(seed + i * 7);
  for (u32 i = 0; i < kVu1MemSize; ++i) vu1_micro[i] = static_cast<u8>(seed + i * 11);
  for (u32 i = 0; i < kVu1MemSize; ++i) vu1_data[i] = static_cast<u8>(seed + i * 13);
  for (u32 i = 0; i < 0x1000; ++i) ee_ram[i] = static_cast<u8>(seed + i * 17);
  for (u32 i = ps2::kEeRamSize - 0x1000; i < ps2::kEeRamSize; ++i) ee_ram[i] = static_cast<u8>(seed + i * 19);
}

// Must stay first: the counters' values at program start.
TEST_F(SlowMemory, VuCodeStateStartsDirtyAtGenerationOne) {
  // Stores into micro memory change these values and the fixture does not restore them, so an
  // earlier test in the same process could break the checks.
  EXPECT_EQ(vu_code_dirty.dirty[0], 1);
  EXPECT_EQ(vu_code_dirty.dirty[1], 1);
  EXPECT_EQ(vu_code_dirty.generation[0], 1u);
  EXPECT_EQ(vu_code_dirty.generation[1], 1u);
  EXPECT_EQ(vu0_image_tested, 0);
}

// The cases pin three rules. From 0x80000000 to 0xBFFFFFFF the top three bits are dropped
// (0x9FC00000 becomes 0x1FC00000), from 0x20000000 to 0x3FFFFFFF only the low 28 bits stay
// (0x2E000004 becomes 0x0E000004), and other addresses pass unchanged.
TEST_F(SlowMemory, FoldAddress) {
  const struct {
    u32 in, out;
  } cases[] = {
      {0x9FC00000, 0x1FC00000}, {0x30000100, 0x00000100}, {0x70000000, 0x70000000},
      {0x80000000, 0x00000000}, {0xBFFFFFFF, 0x1FFFFFFF}, {0xA0100000, 0x00100000},
      {0x20000000, 0x00000000}, {0x3FFFFFFF, 0x0FFFFFFF}, {0x2E000004, 0x0E000004},
      {0x1FFFFFFF, 0x1FFFFFFF}, {0x02100000, 0x02100000},  // no RAM mask
      {0x40000000, 0x40000000}, {0x7FFFFFFF, 0x7FFFFFFF}, {0xC0000000, 0xC0000000},
      {0xFFFFFFFF, 0xFFFFFFFF}, {0x00000000, 0x00000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt("0x%08X", c.in));
    EXPECT_EQ(fold_address(c.in), c.out);
  }
}

// The 32 MB of RAM also repeat within a region: 0x02100000 & 0x01FFFFFF is 0x00100000, so that
// address reaches the same bytes as 0x80100000.
TEST_F(SlowMemory, RamMirrorsReachTheirOffsetAtEveryWidth) {
  const struct {
    u32 addr, offset;
  } cases[] = {
      {0x80100000, 0x100000}, {0xA0100000, 0x100000}, {0x20100000, 0x100000},
      {0x30100000, 0x100000}, {0x02100000, 0x100000}, {0x0E100000, 0x100000},
      {0x8FFFFFF0, 0x1FFFFF0}, {0x3FFFFFF0, 0x1FFFFF0}, {0x23000010, 0x1000010},
      {0x00000008, 0x8},       {0xA1FFFFF0, 0x1FFFFF0}, {0x0FFFC000, 0x1FFC000},
  };
  // Several cases share offset 0x100000, so the pattern changes with each case and bytes left by
  // the previous one cannot pass.
  u8 seed = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt("0x%08X", c.addr));
    for (u32 i = 0; i < 16; ++i) ee_ram[c.offset + i] = static_cast<u8>(seed * 31 + i);
    u64 expect64;
    std::memcpy(&expect64, ee_ram + c.offset, 8);
    // A narrow load must return the low bytes of the doubleword, because the lowest address holds
    // the least significant byte.
    for (Width w : {W8, W16, W32, W64}) EXPECT_EQ(load(w, c.addr), expect64 & mask_of(w));
    u8 q[16];
    ee_load128_slow(c.addr, q);
    EXPECT_EQ(0, std::memcmp(q, ee_ram + c.offset, 16));

    const u64 v = 0x0123456789ABCDEFull ^ (u64{seed} << 56);
    for (Width w : {W8, W16, W32, W64}) {
      // The 0xEE background exposes a store that is too wide. A W16 store of v must leave
      // 0xEEEEEEEEEEEECDEF in the doubleword.
      std::memset(ee_ram + c.offset, 0xEE, 16);
      store(w, c.addr, v);
      u64 got = 0;
      std::memcpy(&got, ee_ram + c.offset, 8);
      const u64 want = (v & mask_of(w)) | (0xEEEEEEEEEEEEEEEEull & ~mask_of(w));
      EXPECT_EQ(got, want) << "width " << w;
      // This is the first byte after the widest of these stores, which the 8-byte comparison does
      // not cover.
      EXPECT_EQ(ee_ram[c.offset + 8], 0xEE);
    }
    u8 src[16];
    for (u32 i = 0; i < 16; ++i) src[i] = static_cast<u8>(0xA0 + i + seed);
    ee_store128_slow(c.addr, src);
    EXPECT_EQ(0, std::memcmp(src, ee_ram + c.offset, 16));
    ++seed;
  }
}

// The one-test form of the mirrors, at both ends of every 256 MB region:
// where it says RAM, a store and a load reach addr & (32 MB - 1).
TEST_F(SlowMemory, RamMirrorTestAtEveryRegionEdge) {
  const struct {
    u32 addr;
    bool ram;
  } cases[] = {
      {0x00000000, true},  {0x0FFFFFFF, true},  {0x10000000, false}, {0x1FFFFFFF, false},
      {0x20000000, true},  {0x2FFFFFFF, true},  {0x30000000, true},  {0x3FFFFFFF, true},
      {0x40000000, false}, {0x6FFFFFFF, false}, {0x70000000, false}, {0x7FFFFFFF, false},
      {0x80000000, true},  {0x8FFFFFFF, true},  {0x90000000, false}, {0x9FC00000, false},
      {0xA0000000, true},  {0xAFFFFFFF, true},  {0xB0000000, false}, {0xBFFFFFFF, false},
      {0xC0000000, false}, {0xFFFFFFFF, false},
  };
  u8 v = 0x81;
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt("0x%08X", c.addr));
    EXPECT_EQ(ee_ram_mirrored(c.addr), c.ram);
    // Only the predicate is checked outside RAM. An access there would reach registers, other
    // memories or unmapped space.
    if (!c.ram) continue;
    // RAM size is a power of two, so the mask yields the offset: 0x2FFFFFFF becomes 0x1FFFFFF, the
    // last byte.
    const u32 offset = c.addr & (ps2::kEeRamSize - 1);
    // Cleared first so that the check sees this store. The values run from 0x81 in steps of 0x17
    // and do not hit zero within these cases.
    ee_ram[offset] = 0;
    ee_store8_slow(c.addr, v);
    EXPECT_EQ(ee_ram[offset], v);
    EXPECT_EQ(ee_load8_slow(c.addr), v);
    v = static_cast<u8>(v + 0x17);
  }
}

// The last whole access of each width in a mirror: the bytes before it and
// the first bytes of RAM stay, the watch sees the store, the load reads it.
TEST_F(SlowMemory, TheLastWholeAccessOfAMirrorStaysInsideAndIsWatched) {
  for (u32 base : {0x20000000u, 0x3E000000u, 0x80000000u, 0xA0000000u}) {
    for (Width w : {W8, W16, W32, W64}) {
      SCOPED_TRACE(fmt("0x%08X width %u", base, w));
      // The access ends exactly on the last byte of RAM. For W32 the offset is 0x1FFFFFC, and with
      // base 0x3E000000 the address is 0x3FFFFFFC.
      const u32 offset = ps2::kEeRamSize - w, addr = base + offset;
      fill_all_memories(static_cast<u8>(base >> 24 ^ w));
      const Snapshot before;
      // The watch bounds are RAM offsets, not guest addresses, so one range catches the store
      // through any mirror. Covering just the first byte of the access is enough to trigger it.
      ps2::watch.lower = offset;
      ps2::watch.upper = offset + 1;
      ps2::watch.enabled = 1;
      const u64 value = 0xF1E2D3C4B5A69788ull;
      testsupport::StderrCapture cap;
      store(w, addr, value);
      // Switched off before the assertions, because a failing ASSERT leaves the test at once.
      ps2::watch.enabled = 0;
      const auto lines = cap.lines();
      ASSERT_EQ(lines.size(), 1u);
      // rfind with position 0 tests for a prefix, so the rest of the line is left open. The value
      // shown is cut to 32 bits: the W64 store prints B5A69788.
      EXPECT_EQ(lines[0].rfind(fmt("[watch] write %08X = %08X", offset, static_cast<u32>(value & mask_of(w))), 0), 0u)
          << lines[0];
      EXPECT_EQ(load(w, addr), value & mask_of(w));
      // Starts at zero because the copy fills only w bytes, and the bytes above them must match
      // the masked value.
      u64 got = 0;
      std::memcpy(&got, ee_ram + offset, w);
      EXPECT_EQ(got, value & mask_of(w));
      // ram_hi begins 0x1000 bytes before the end of RAM, so the access sits at index 0x1000 - w,
      // for example 0xFF8 for W64. Once the old bytes are back, a remaining difference is a stray
      // write, such as one wrapped round to the start of RAM.
      std::memcpy(ee_ram + offset, before.ram_hi.data() + (0x1000 - w), w);
      EXPECT_TRUE(Snapshot() == before);
    }
    SCOPED_TRACE(fmt("0x%08X quadword", base));
    fill_all_memories(0x5A);
    const Snapshot before;
    const u32 offset = ps2::kEeRamSize - 16;
    u8 src[16], q[16];
    for (u32 i = 0; i < 16; ++i) src[i] = static_cast<u8>(0xB0 + 3 * i);
    ee_store128_slow(base + offset, src);
    EXPECT_EQ(0, std::memcmp(ee_ram + offset, src, 16));
    ee_load128_slow(base + offset, q);
    EXPECT_EQ(0, std::memcmp(q, src, 16));
    std::memcpy(ee_ram + offset, before.ram_hi.data() + (0x1000 - 16), 16);
    EXPECT_TRUE(Snapshot() == before);
  }
}

TEST_F(SlowMemory, ScratchpadOnlyAtItsOwn16KiB) {
  fill_all_memories(3);
  // Inside: served by the scratchpad, no message.
  const struct {
    u32 addr, offset;
  } inside[] = {{0x70000000, 0}, {0x70001230, 0x1230}, {0x70003FF8, 0x3FF8}};
  for (const auto& c : inside) {
    SCOPED_TRACE(fmt("0x%08X", c.addr));
    testsupport::StderrCapture cap;
    EXPECT_EQ(ee_load32_slow(c.addr), le32(ee_scratchpad + c.offset));
    // Adding the offset makes each case's value distinct, so a store that hits another case's
    // location fails the check.
    ee_store32_slow(c.addr, 0xC0FFEE00u + c.offset);
    EXPECT_EQ(le32(ee_scratchpad + c.offset), 0xC0FFEE00u + c.offset);
    EXPECT_TRUE(cap.lines().empty());
  }
  // Neighbours of the scratchpad are not the scratchpad.
  const Snapshot before;
  // The word after the end, the word before the start, and two addresses whose low 14 bits are
  // also a valid scratchpad offset. Masking the address without checking its upper bits would
  // wrongly accept them.
  const u32 unmapped[] = {0x70004000, 0x6FFFFFFC, 0xF0000000, 0x7FFFC000};
  for (u32 a : unmapped) {
    SCOPED_TRACE(fmt("0x%08X", a));
    testsupport::StderrCapture cap;
    EXPECT_EQ(ee_load32_slow(a), 0u);
    ee_store32_slow(a, 0x5555AAAA);
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{mem_line("read", a), mem_line("write", a)}));
  }
  EXPECT_TRUE(Snapshot() == before);
}

// Loads from 0x1FC00000 up to 0x1FFFFFFF return zero in silence through each mirror tried, while
// stores there are reported and dropped. Elsewhere in unmapped space narrow loads are reported
// too, but a quadword load stays silent.
TEST_F(SlowMemory, UnmappedAndBiosArea) {
  enum Op { Load, Store, Load128, Store128 };
  const struct {
    Op op;
    // The quadword operations ignore the width, so their rows carry W32 just to fill the field.
    Width w;
    u32 addr;
    const char* kind;  // nullptr: silent
  } cases[] = {
      {Load, W32, 0x1FC00100, nullptr},   {Load, W32, 0xBFC00100, nullptr},
      {Load, W32, 0x9FC00100, nullptr},   {Load, W8, 0x1FFFFFFF, nullptr},
      {Load, W64, 0x1FC00000, nullptr},   {Load, W16, 0xBFFFFFFE, nullptr},
      {Store, W32, 0xBFC00100, "write"},  {Store, W8, 0x1FC00000, "write"},
      {Load, W32, 0x14000000, "read"},    {Load, W32, 0xB4000000, "read"},
      {Load, W32, 0x1FBFFFFC, "read"},    {Load, W32, 0x13000000, "read"},
      {Load, W64, 0xC0000000, "read"},    {Load, W16, 0x40000000, "read"},
      {Load, W8, 0xFFFFFFFF, "read"},     {Store, W64, 0xFFFFFFF0, "write"},
      {Store, W16, 0x14000000, "write"},  {Load128, W32, 0x14000000, nullptr},
      {Load128, W32, 0xBFC00000, nullptr}, {Store128, W32, 0x14000000, "write128"},
      {Store128, W32, 0x9FC00000, "write128"},
  };
  fill_all_memories(5);
  const Snapshot before;
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt("op %u at 0x%08X", c.op, c.addr));
    testsupport::StderrCapture cap;
    u8 q[16];
    // Filled with nonzero bytes so that a quadword load which leaves the buffer untouched fails.
    // The quadword store uses the same bytes as its source.
    std::memset(q, 0xAA, sizeof q);
    const u8 zeros[16] = {};
    switch (c.op) {
      case Load: EXPECT_EQ(load(c.w, c.addr), 0u); break;
      case Store: store(c.w, c.addr, 0x8877665544332211ull); break;
      case Load128:
        ee_load128_slow(c.addr, q);
        EXPECT_EQ(0, std::memcmp(q, zeros, 16));
        break;
      case Store128: ee_store128_slow(c.addr, q); break;
    }
    const std::vector<std::string> want =
        c.kind ? std::vector<std::string>{mem_line(c.kind, c.addr)} : std::vector<std::string>{};
    EXPECT_EQ(cap.lines(), want);
  }
  EXPECT_TRUE(Snapshot() == before);
  // Unmapped accesses must not end up in the register dispatch, whose map would otherwise hold an
  // entry.
  EXPECT_TRUE(ps2::hw::io_unmodelled().empty());
}

// The offset is the distance from the start of the memory's window: 0x1100BFFC - 0x11008000 =
// 0x3FFC in vu1_micro. The mirrors at 0x91000000 and 0xB1000000 must behave in the same way,
// notification included.
TEST_F(SlowMemory, VuWindowPagesReachTheirMemoryAndNotifyMicroWrites) {
  const struct {
    u32 addr;
    u8* mem;
    u32 offset;
    int notify;  // -1: none
  } cases[] = {
      {0x11000010, vu0_micro, 0x10, 0},   {0x11000FFC, vu0_micro, 0xFFC, 0},
      {0x11004000, vu0_data, 0x0, -1},    {0x11004FFC, vu0_data, 0xFFC, -1},
      {0x11008010, vu1_micro, 0x10, 1},   {0x11009000, vu1_micro, 0x1000, 1},
      {0x1100BFFC, vu1_micro, 0x3FFC, 1}, {0x1100C010, vu1_data, 0x10, -1},
      {0x1100E000, vu1_data, 0x2000, -1}, {0x1100FFFC, vu1_data, 0x3FFC, -1},
      {0x91008010, vu1_micro, 0x10, 1},   {0xB100C010, vu1_data, 0x10, -1},
      {0xB1000020, vu0_micro, 0x20, 0},
  };
  fill_all_memories(9);
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt("0x%08X", c.addr));
    testsupport::StderrCapture cap;
    EXPECT_EQ(ee_load32_slow(c.addr), le32(c.mem + c.offset));
    // The top byte of the word checks that a byte load keeps its low address bits and is not
    // rounded down to the word.
    EXPECT_EQ(ee_load8_slow(c.addr + 3), c.mem[c.offset + 3]);

    const Snapshot before;
    u8 old[4];
    std::memcpy(old, c.mem + c.offset, 4);
    // Generations keep counting across cases and tests, so they are compared with this copy
    // instead of fixed numbers.
    const VuCodeDirty d0 = vu_code_dirty;
    // These flags are set to the opposite of what a notification leaves behind, so both a missing
    // and an unwanted notification are visible.
    vu0_image_tested = 1;
    vu_code_dirty.dirty[0] = vu_code_dirty.dirty[1] = 0;
    ee_store32_slow(c.addr, 0xFEED0000u | c.offset);
    EXPECT_EQ(le32(c.mem + c.offset), 0xFEED0000u | c.offset);
    // Both units are checked for every store, so a write to one unit's code that also marks the
    // other fails. Stores into data memory must mark neither.
    for (int u = 0; u < 2; ++u) {
      EXPECT_EQ(vu_code_dirty.generation[u], d0.generation[u] + (c.notify == u ? 1u : 0u)) << "vu " << u;
      EXPECT_EQ(vu_code_dirty.dirty[u], c.notify == u ? 1 : 0) << "vu " << u;
    }
    // Only a store into VU0 micro memory clears this flag. A store into VU1 micro memory leaves it
    // at 1.
    EXPECT_EQ(vu0_image_tested, c.notify == 0 ? 0 : 1);
    // With the four bytes put back, nothing else may differ.
    std::memcpy(c.mem + c.offset, old, 4);
    EXPECT_TRUE(Snapshot() == before);
    EXPECT_TRUE(cap.lines().empty());
  }
  EXPECT_TRUE(ps2::hw::io_unmodelled().empty());
}

// One store counts as one change whatever its size, so even a quadword raises the generation by
// exactly 1.
TEST_F(SlowMemory, EveryStoreWidthIntoMicroMemoryNotifies) {
  const struct {
    // Most of these addresses are misaligned for the wider stores, which must notify all the same.
    u32 addr;
    int notify;
  } cases[] = {{0x11000001, 0}, {0x11008002, 1}, {0x11004001, -1}, {0x1100D000, -1}};
  for (const auto& c : cases) {
    // Indexes 0 to 3 give the widths 1, 2, 4 and 8 through 1 << w, and index 4 stands for the
    // quadword store.
    for (int w = 0; w < 5; ++w) {
      SCOPED_TRACE(fmt("0x%08X width index %u", c.addr, static_cast<u32>(w)));
      const VuCodeDirty d0 = vu_code_dirty;
      if (w < 4) {
        store(static_cast<Width>(1 << w), c.addr, 0x1122334455667788ull);
      } else {
        const u8 q[16] = {1, 2, 3};
        ee_store128_slow(c.addr, q);
      }
      for (int u = 0; u < 2; ++u)
        EXPECT_EQ(vu_code_dirty.generation[u], d0.generation[u] + (c.notify == u ? 1u : 0u)) << "vu " << u;
    }
  }
}

// VU0's memories fill only the first 4 KiB of their 16 KiB windows. The rest, such as 0x11001000,
// is not a mirror: it falls through to the register dispatch and acts as plain storage there.
TEST_F(SlowMemory, WindowHolesAndOtherRegisterAddressesGoToTheUnmodelledMap) {
  const struct {
    u32 addr, folded;
  } cases[] = {
      {0x11001000, 0x11001000}, {0x11003FFC, 0x11003FFC}, {0x11005000, 0x11005000},
      {0x11007FF0, 0x11007FF0}, {0x11010000, 0x11010000}, {0x1000E100, 0x1000E100},
      {0x12FFFFFC, 0x12FFFFFC}, {0xB000F410, 0x1000F410}, {0x9000F480, 0x1000F480},
      {0x10FFFFF0, 0x10FFFFF0},
  };
  fill_all_memories(13);
  const Snapshot before;
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt("0x%08X", c.addr));
    // The low half of the address goes into the value, so a word read from another case's entry
    // does not match.
    const u32 v = 0xD00D0000u | (c.addr & 0xFFFF);
    testsupport::StderrCapture cap;
    ee_store32_slow(c.addr, v);
    EXPECT_EQ(ee_load32_slow(c.addr), v);
    EXPECT_EQ(ps2::hw::io_read32(c.folded), v);
    // There is only one line although two loads follow the store, because the store has already
    // reported the address. The line shows the folded address, not the one the guest used.
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{io_line("write", c.folded, v)}));
    const auto& map = ps2::hw::io_unmodelled();
    ASSERT_EQ(map.count(c.folded), 1u);
    EXPECT_EQ(map.at(c.folded), v);
  }
  // An equal count proves that each case made one entry under its folded address and nothing else
  // was added.
  EXPECT_EQ(ps2::hw::io_unmodelled().size(), std::size(cases));
  EXPECT_TRUE(Snapshot() == before);
}

// The map is keyed by the exact byte address: storing 0xAB at 0x1000F103 makes an entry 0xAB under
// that key, not 0xAB000000 under 0x1000F100.
TEST_F(SlowMemory, NarrowRegisterStoresArriveUnshiftedAtTheirOwnAddress) {
  const struct {
    Width w;
    u32 addr;
    u64 value;
    u32 key;
    u32 stored;
  } cases[] = {
      {W16, 0x1000F482, 0xBEEF, 0x1000F482, 0xBEEF},
      {W8, 0x1000F103, 0xAB, 0x1000F103, 0xAB},
      {W8, 0xB000F481, 0x80, 0x1000F481, 0x80},  // zero-extended, not sign-extended
      {W16, 0x1000F112, 0x8001, 0x1000F112, 0x8001},
      {W32, 0x1000F116, 0x89ABCDEF, 0x1000F116, 0x89ABCDEF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt("0x%08X", c.addr));
    // Empties the map for each case, so the single entry checked below can only come from this
    // store.
    ps2::hw::io_reset();
    store(c.w, c.addr, c.value);
    const auto& map = ps2::hw::io_unmodelled();
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.begin()->first, c.key);
    EXPECT_EQ(map.begin()->second, c.stored);
    EXPECT_EQ(ps2::hw::io_read32(c.key), c.stored);
  }
}

// The aligned word is shifted right by 8 bits per byte of misalignment and cut to the width. At
// 0x1000F401 a halfword gives 0x2233. At 0x1000F403 only 0x11 is left, since the next word is not
// read.
TEST_F(SlowMemory, NarrowRegisterLoadsReadTheirLaneOfTheAlignedWord) {
  ps2::hw::io_write32(0x1000F400, 0x11223344);
  const struct {
    Width w;
    u32 addr;
    u64 expect;
  } cases[] = {
      {W8, 0x1000F400, 0x44},        {W8, 0x1000F401, 0x33},      {W8, 0x1000F402, 0x22},
      {W8, 0x1000F403, 0x11},        {W16, 0x1000F400, 0x3344},   {W16, 0x1000F401, 0x2233},
      {W16, 0x1000F402, 0x1122},     {W16, 0x1000F403, 0x11},     {W32, 0x1000F400, 0x11223344},
      {W32, 0x1000F401, 0x00112233}, {W32, 0x1000F403, 0x11},     {W8, 0x9000F402, 0x22},
      {W16, 0xB000F402, 0x1122},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt("width %u at 0x%08X", c.w, c.addr));
    EXPECT_EQ(load(c.w, c.addr), c.expect);
  }
  // The dispatch is asked for the aligned word only.
  ps2::options.trace_io = true;
  testsupport::StderrCapture cap;
  // Tracing prints every dispatched read with its address, which makes the rounding visible:
  // 0x1000F503 and 0x1000F502 both ask for 0x1000F500.
  EXPECT_EQ(ee_load8_slow(0x1000F503), 0u);
  EXPECT_EQ(ee_load16_slow(0x1000F502), 0u);
  EXPECT_EQ(cap.lines(), (std::vector<std::string>{io_line("read", 0x1000F500, 0), io_line("read", 0x1000F500, 0)}));
  EXPECT_EQ(ps2::hw::io_unmodelled().count(0x1000F500), 0u);
}

// The low half goes to the address itself and the high half to address + 4, in that order for
// loads and stores alike. Tracing is on so that the sequence can be read from the lines.
TEST_F(SlowMemory, SixtyFourBitRegisterAccessesAreTwoHalvesLowFirst) {
  ps2::options.trace_io = true;
  testsupport::StderrCapture cap;
  ee_store64_slow(0x1000F300, 0x1122334455667788ull);
  EXPECT_EQ(ee_load64_slow(0xB000F300), 0x1122334455667788ull);
  // Calling the dispatch directly must split the value in the same way as the slow handler does.
  ps2::hw::io_write64(0x1000F310, 0xCAFEBABE00000001ull);
  EXPECT_EQ(ps2::hw::io_read32(0x1000F314), 0xCAFEBABEu);
  EXPECT_EQ(cap.lines(), (std::vector<std::string>{
                             io_line("write", 0x1000F300, 0x55667788),
                             io_line("write", 0x1000F304, 0x11223344),
                             io_line("read", 0x1000F300, 0x55667788),
                             io_line("read", 0x1000F304, 0x11223344),
                             io_line("write", 0x1000F310, 0x1),
                             io_line("write", 0x1000F314, 0xCAFEBABE),
                             io_line("read", 0x1000F314, 0xCAFEBABE),
                         }));
}

TEST_F(SlowMemory, QuadwordRegisterAccessesNeverTouchTheMap) {
  // Both addresses get a nonzero word first, so the zeros loaded below show that a quadword load
  // does not return stored register contents.
  ps2::hw::io_write32(0x10008000, 0x77);
  ps2::hw::io_write32(0x1000F600, 0x66);
  ps2::options.trace_io = true;
  const struct {
    u32 addr, folded;
  } cases[] = {{0x10008000, 0x10008000}, {0xB000F600, 0x1000F600}, {0x11002000, 0x11002000},
               {0x1000F700, 0x1000F700}};
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt("0x%08X", c.addr));
    // The stores below must leave this copy equal to the live map, which shows that their data is
    // dropped.
    const auto map_before = ps2::hw::io_unmodelled();
    testsupport::StderrCapture cap;
    u8 q[16];
    std::memset(q, 0x5A, sizeof q);
    ee_load128_slow(c.addr, q);
    const u8 zeros[16] = {};
    EXPECT_EQ(0, std::memcmp(q, zeros, 16));
    u8 src[16];
    for (u32 i = 0; i < 16; ++i) src[i] = static_cast<u8>(0x10 + i);
    ee_store128_slow(c.addr, src);
    // The write line shows only the low eight bytes, least significant first in memory: 0x10 to
    // 0x17 read as 0x1716151413121110. The upper eight bytes do not appear.
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{io_line("read128", c.folded, 0),
                                                     io_line("write128", c.folded, 0x1716151413121110ull)}));
    EXPECT_TRUE(ps2::hw::io_unmodelled() == map_before);
  }
}

// The steps form one sequence and cannot be reordered, since each depends on the addresses
// reported and the values stored by those before it. Reads, writes and both sizes share a single
// reported set.
TEST_F(SlowMemory, UnmodelledReportsOncePerAddressUnlessTracing) {
  enum Op { R32, W32_, R128, W128 };
  const struct {
    bool trace;
    Op op;
    u32 addr;
    u32 value;
    const char* kind;  // nullptr: no line
    u64 shown;
  } steps[] = {
      {false, R32, 0x1000F600, 0, "read", 0},       // never written: 0, reported
      {false, W32_, 0x1000F600, 7, nullptr, 0},     // already reported by the read
      {false, R32, 0x1000F600, 0, nullptr, 0},
      {false, R128, 0x1000F600, 0, nullptr, 0},     // one set for every kind
      {false, W128, 0x1000F610, 0, "write128", 0x0807060504030201ull},
      {false, W32_, 0x1000F610, 9, nullptr, 0},
      {false, W32_, 0x1000F620, 0x42, "write", 0x42},
      {true, W32_, 0x1000F620, 0x43, "write", 0x43},  // tracing: every access
      {true, R32, 0x1000F620, 0, "read", 0x43},
      {true, R128, 0x1000F620, 0, "read128", 0},
      {false, R32, 0x1000F620, 0, nullptr, 0},
      {false, R32, 0x1000F630, 0, "read", 0},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(fmt("0x%08X value 0x%X", s.addr, s.value));
    ps2::options.trace_io = s.trace;
    testsupport::StderrCapture cap;
    // As a little-endian doubleword the first eight bytes are 0x0807060504030201, the value
    // expected in the write128 line.
    u8 q[16] = {1, 2, 3, 4, 5, 6, 7, 8};
    switch (s.op) {
      case R32: ps2::hw::io_read32(s.addr); break;
      case W32_: ps2::hw::io_write32(s.addr, s.value); break;
      case R128: ps2::hw::io_read128(s.addr, q); break;
      case W128: ps2::hw::io_write128(s.addr, q); break;
    }
    const std::vector<std::string> want =
        s.kind ? std::vector<std::string>{io_line(s.kind, s.addr, s.shown)} : std::vector<std::string>{};
    EXPECT_EQ(cap.lines(), want);
  }
  // A read of a never-written address creates no entry.
  EXPECT_EQ(ps2::hw::io_unmodelled().count(0x1000F630), 0u);
  // Still the 7 from the second step, so the quadword load of this address changed nothing.
  EXPECT_EQ(ps2::hw::io_unmodelled().at(0x1000F600), 7u);
}

TEST_F(SlowMemory, ResetEmptiesTheMapButKeepsTheReportedSet) {
  // These writes happen before the capture begins, so their own messages are not part of the
  // expected lines.
  ps2::hw::io_write32(0x1000F700, 0x1234);
  ps2::hw::io_write32(0x1000F704, 0x5678);
  ps2::hw::io_reset();
  EXPECT_TRUE(ps2::hw::io_unmodelled().empty());
  testsupport::StderrCapture cap;
  EXPECT_EQ(ee_load32_slow(0x1000F700), 0u);
  ee_store32_slow(0x1000F704, 1);
  ee_store32_slow(0x1000F708, 2);
  // The first two addresses stay quiet although their entries are gone, because they were reported
  // before the reset. Only 0x1000F708 is new.
  EXPECT_EQ(cap.lines(), (std::vector<std::string>{io_line("write", 0x1000F708, 2)}));
}

TEST_F(SlowMemory, F130ReadsZeroAndDEnableRReadsDEnableW) {
  testsupport::StderrCapture cap;
  ps2::hw::io_write32(0x1000F130, 0x99);
  EXPECT_EQ(ps2::hw::io_read32(0x1000F130), 0u);  // always 0, never reported as a read
  EXPECT_EQ(ps2::hw::io_read32(0x1000F520), 0u);  // D_ENABLER before any D_ENABLEW write
  // at() throws on a missing key, and the map was empty after SetUp. The accesses above must
  // therefore have created a zero entry here before any write to this address.
  EXPECT_EQ(ps2::hw::io_unmodelled().at(0x1000F590), 0u);
  // The value written here must come back from 0x1000F520, through a mirror as well, without an
  // entry being made under 0x1000F520 itself.
  ee_store32_slow(0x1000F590, 0x12345678);
  EXPECT_EQ(ee_load32_slow(0xB000F520), 0x12345678u);
  EXPECT_EQ(ps2::hw::io_unmodelled().count(0x1000F520), 0u);
  EXPECT_EQ(cap.lines(), (std::vector<std::string>{io_line("write", 0x1000F130, 0x99),
                                                   io_line("write", 0x1000F590, 0x12345678)}));
}

// Every DMAC register word, channels' and controller's, by address.
std::vector<std::pair<u32, u32>> dmac_words() {
  static const u32 kBlocks[] = {0x10008000, 0x10009000, 0x1000A000, 0x1000B000, 0x1000B400,
                                0x1000C000, 0x1000C400, 0x1000C800, 0x1000D000, 0x1000D400};
  // The words are read straight from the controller, not through the slow handlers under test.
  // Comparing two such lists shows both the register that changed and those that had to stay.
  std::vector<std::pair<u32, u32>> words;
  for (u32 b : kBlocks)
    for (u32 off : {0x00u, 0x10u, 0x20u, 0x30u, 0x40u, 0x50u, 0x80u}) words.push_back({b + off, dmac_read_reg(b + off)});
  // Offset 0x10, the D_STAT word that the next test reads, is not in this list, so the comparisons
  // do not cover it.
  for (u32 off : {0x00u, 0x20u, 0x30u, 0x40u, 0x50u, 0x60u})
    words.push_back({0x1000E000 + off, dmac_read_reg(0x1000E000 + off)});
  return words;
}

// The channels' aligned words go from the slow handlers to the controller by
// a shorter road than the other registers; every form of address must land
// where the I/O dispatch puts it, and nothing else may change.
TEST_F(SlowMemory, DmacRegistersAnswerAlikeOnEveryRoad) {
  const struct {
    const char* what;
    Width w;
    u32 addr;
    u64 value;
    u32 reg;       // the register the store reaches, 0: none
    u32 stored;    // what it then reads
    u64 loaded;    // a load of the same width at the same address
    bool to_map;   // the store lands in the unmodelled map instead
  } cases[] = {
      {"channel 8 MADR, sign bit set", W32, 0x1000D010, 0x80001230, 0x1000D010, 0x80001230, 0x80001230, false},
      {"channel 8 QWC keeps 16 bits", W32, 0x1000D020, 0xFFFF8001, 0x1000D020, 0x8001, 0x8001, false},
      {"channel 8 SADR keeps bits 4-13", W32, 0x1000D080, 0xFFFFFFFF, 0x1000D080, 0x3FF0, 0x3FF0, false},
      {"first block's TADR", W32, 0x10008030, 0x9ABCDEF0, 0x10008030, 0x9ABCDEF0, 0x9ABCDEF0, false},
      {"last block's ASR1", W32, 0x1000D450, 0x87654321, 0x1000D450, 0x87654321, 0x87654321, false},
      {"kseg1 MADR by the dispatch", W32, 0xB000D010, 0xC0000010, 0x1000D010, 0xC0000010, 0xC0000010, false},
      {"kseg0 ASR0 by the dispatch", W32, 0x9000C440, 0xA5A5A5A0, 0x1000C440, 0xA5A5A5A0, 0xA5A5A5A0, false},
      {"unaligned word: dropped, loads its lane", W32, 0x1000D012, 0xDEADBEEF, 0, 0, 0x2222, false},
      {"halfword: unshifted at its own address", W16, 0x1000D010, 0x8421, 0x1000D010, 0x8421, 0x8421, false},
      {"byte lane of TADR", W8, 0x1000D033, 0x80, 0, 0, 0x44, false},
      {"doubleword: its high half at +4 is no register", W64, 0x1000D010, 0xF00DF00DCAFEBAB0ull, 0x1000D010,
       0xCAFEBAB0, 0xCAFEBAB0, false},
      {"no register in a block", W32, 0x1000D060, 0x12345678, 0, 0, 0, false},
      {"past a block's registers", W32, 0x1000DFFC, 0x12345678, 0, 0, 0, false},
      {"D_CTRL", W32, 0x1000E000, 0x80000009, 0x1000E000, 0x80000009, 0x80000009, false},
      {"below the first block", W32, 0x10007FFC, 0x89ABCDEF, 0, 0, 0x89ABCDEF, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both resets are needed for each case: one empties the map whose size is checked below, the
    // other clears what the previous case wrote to the controller.
    ps2::hw::io_reset();
    dmac_reset();
    // Channel 8's words distinct and non-zero, STR clear.
    const u32 kSet[][2] = {{0x1000D000, 0x11110000}, {0x1000D010, 0x22222220}, {0x1000D020, 0x3333},
                           {0x1000D030, 0x44444440}, {0x1000D040, 0x55555550}, {0x1000D050, 0x66666660},
                           {0x1000D080, 0x0770},     {0x1000E050, 0x00300000}};
    for (const auto& [a, v] : kSet) dmac_write_reg(a, v);
    // The expected state is the present one with a single word replaced. A reg of 0 matches no
    // address in the list, so those cases demand that nothing changes at all.
    auto want = dmac_words();
    for (auto& [a, v] : want)
      if (a == c.reg) v = c.stored;
    store(c.w, c.addr, c.value);
    // For the doubleword case, 0xCAFEBAB0 must be in 0x1000D010 and the high half 0xF00DF00D
    // nowhere, since 0x1000D014 is no register.
    EXPECT_EQ(dmac_words(), want);
    EXPECT_EQ(ps2::hw::io_unmodelled().size(), c.to_map ? 1u : 0u);
    // The load can differ from the value stored. The word dropped at 0x1000D012 reads back the old
    // 0x22222220 shifted right by 16, which is 0x2222, and the byte at 0x1000D033 gives 0x44, the
    // top of 0x44444440.
    EXPECT_EQ(load(c.w, c.addr), c.loaded);
  }
}

// A raised STR through the slow handler starts the channel as a guest store
// must: channel 5 ends at once, STR clear, its D_STAT bit set.
TEST_F(SlowMemory, ChcrStoresStartTheirChannel) {
  dmac_reset();
  // The count may already be above zero, so the checks compare with this starting value.
  const u64 starts = dmac_start_count(5);
  const u32 dstat = ps2::hw::io_read32(0x1000E010);
  // Writing a 1 to a channel bit clears it, so writing back the bits that are set leaves all ten
  // at zero.
  ps2::hw::io_write32(0x1000E010, dstat & 0x3FF);  // clear the channel bits
  // Bit 8 (0x100) is STR. The transfer is over when the store returns, so the next load finds the
  // bit cleared and the rest of the word kept.
  ee_store32_slow(0x1000C000, 0x80000100);
  EXPECT_EQ(dmac_start_count(5), starts + 1);
  EXPECT_EQ(ee_load32_slow(0x1000C000), 0x80000000u);
  // Requiring equality shows that bit 5 is set and that no other channel's bit was raised.
  EXPECT_EQ(ps2::hw::io_read32(0x1000E010) & 0x3FF, 1u << 5);
  ee_store32_slow(0x1000C000, 0x80000000);  // STR stays low: no start
  EXPECT_EQ(dmac_start_count(5), starts + 1);
}

TEST_F(SlowMemory, SlowRamStoresFeedTheWatchFirst) {
  // The upper bound is exclusive: a store at 0x1004 prints nothing. The bounds are RAM offsets, so
  // mirrors such as 0x80001000 and 0x02001000 match as well.
  ps2::watch.lower = 0x1000;
  ps2::watch.upper = 0x1004;
  enum Op { S8, S16, S32, S64, S128 };
  const struct {
    Op op;
    u32 addr;
    // The line shows the low 32 bits of the value, so the S64 case prints CAFEF00D. The old value
    // is four bytes from the store's own address whatever the width: at 0x1001 the bytes 22 33 44
    // 55 read as 55443322.
    u64 value;
    const char* line;  // nullptr: no line
  } cases[] = {
      {S32, 0x80001000, 0x12345678, "[watch] write 00001000 = 12345678 (was 44332211) via store-slow,"},
      {S8, 0x20001001, 0xAB, "[watch] write 00001001 = 000000AB (was 55443322) via store-slow,"},
      {S16, 0xA0001002, 0xBEEF, "[watch] write 00001002 = 0000BEEF (was 66554433) via store-slow,"},
      {S64, 0x02001000, 0x99887766CAFEF00Dull, "[watch] write 00001000 = CAFEF00D (was 44332211) via store-slow,"},
      {S32, 0x3E001003, 0x01020304, "[watch] write 00001003 = 01020304 (was 77665544) via store-slow,"},
      {S128, 0x80001000, 0, nullptr},
      {S32, 0x80001004, 0x1, nullptr},
      {S32, 0x80000FFC, 0x1, nullptr},
      {S32, 0x70001000, 0x1, nullptr},  // the scratchpad is never watched
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt("0x%08X", c.addr));
    // Refilled for each case because the previous store overwrote part of it. The byte at 0x1000 +
    // k is 0x11 * (k + 1), and the watch must read it before the store lands for the old values to
    // match.
    for (u32 i = 0; i < 16; ++i) ee_ram[0xFF8 + i] = static_cast<u8>(0x11 * ((i + 9) % 16));
    ee_ram[0x1000] = 0x11, ee_ram[0x1001] = 0x22, ee_ram[0x1002] = 0x33, ee_ram[0x1003] = 0x44;
    ee_ram[0x1004] = 0x55, ee_ram[0x1005] = 0x66, ee_ram[0x1006] = 0x77;
    ps2::watch.enabled = 1;
    testsupport::StderrCapture cap;
    const u8 q[16] = {9, 9, 9, 9};
    switch (c.op) {
      case S8: ee_store8_slow(c.addr, static_cast<u8>(c.value)); break;
      case S16: ee_store16_slow(c.addr, static_cast<u16>(c.value)); break;
      case S32: ee_store32_slow(c.addr, static_cast<u32>(c.value)); break;
      case S64: ee_store64_slow(c.addr, c.value); break;
      case S128: ee_store128_slow(c.addr, q); break;
    }
    // Turned off before the checks, so a failing ASSERT cannot leave the watch on.
    ps2::watch.enabled = 0;
    const auto lines = cap.lines();
    if (!c.line) {
      EXPECT_TRUE(lines.empty()) << (lines.empty() ? "" : lines[0]);
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].rfind(c.line, 0), 0u) << lines[0];
    }
  }
}

// An access that begins inside a memory and runs past its end keeps the part that fits. The bytes
// beyond load as zero and are dropped by stores, neither wrapping to the start nor spilling into
// another memory.
TEST_F(SlowMemory, StraddlingTheEndOfAMemoryStaysInside) {
  const struct {
    const char* name;
    u32 addr;
    u8* mem;
    u32 size;
    u32 offset;
  } cases[] = {
      {"ram", 0x21FFFFFE, ee_ram, ps2::kEeRamSize, 0x1FFFFFE},
      {"ram kseg1", 0xA1FFFFFD, ee_ram, ps2::kEeRamSize, 0x1FFFFFD},
      {"scratchpad", 0x70003FFE, ee_scratchpad, ps2::kScratchpadSize, 0x3FFE},
      {"vu0 data", 0x11004FFE, vu0_data, kVu0MemSize, 0xFFE},
      {"vu0 micro", 0x11000FFF, vu0_micro, kVu0MemSize, 0xFFF},
      {"vu1 micro", 0x1100BFFA, vu1_micro, kVu1MemSize, 0x3FFA},
      {"vu1 data", 0x1100FFFE, vu1_data, kVu1MemSize, 0x3FFE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The number of bytes from the address to the end of the memory: for vu1 micro 0x4000 - 0x3FFA
    // = 6.
    const u32 inside = c.size - c.offset;
    for (Width w : {W16, W32, W64}) {
      // A width that fits completely does not straddle, so with 6 bytes left only W64 is tested.
      if (inside >= static_cast<u32>(w)) continue;
      fill_all_memories(static_cast<u8>(w * 7 + inside));
      // Zeros stand for the bytes past the end. With 2 bytes left, a W32 load must have zeros in
      // its upper half.
      u8 want[8] = {};
      std::memcpy(want, c.mem + c.offset, inside);
      u64 want64;
      std::memcpy(&want64, want, 8);
      EXPECT_EQ(load(w, c.addr), want64 & mask_of(w)) << "width " << w;

      // Taken after the load and before the store, so it holds the filled pattern that must be
      // back once the inside bytes are restored.
      Snapshot expect;
      store(w, c.addr, 0xA1A2A3A4A5A6A7A8ull);
      // The stored value in memory order, lowest byte first. Only the first inside bytes are
      // compared, because the others must not land.
      const u8 bytes[8] = {0xA8, 0xA7, 0xA6, 0xA5, 0xA4, 0xA3, 0xA2, 0xA1};
      EXPECT_EQ(0, std::memcmp(c.mem + c.offset, bytes, inside)) << "width " << w;
      // Undo the bytes that belong inside; everything else must be as before.
      std::memcpy(c.mem + c.offset, want, inside);
      EXPECT_TRUE(Snapshot() == expect) << "width " << w;
    }
    fill_all_memories(0x3C);
    u8 want[16] = {};
    std::memcpy(want, c.mem + c.offset, inside);
    u8 q[16];
    // Nonzero filler, so the load must write the zeros past the end itself instead of leaving
    // those bytes as they were.
    std::memset(q, 0xCC, sizeof q);
    ee_load128_slow(c.addr, q);
    EXPECT_EQ(0, std::memcmp(q, want, 16));
    // All 16 bytes straddle in every case here, so the quadword needs no check for fitting inside.
    Snapshot expect;
    u8 src[16];
    for (u32 i = 0; i < 16; ++i) src[i] = static_cast<u8>(0xE0 + i);
    ee_store128_slow(c.addr, src);
    EXPECT_EQ(0, std::memcmp(c.mem + c.offset, src, inside));
    std::memcpy(c.mem + c.offset, want, inside);
    EXPECT_TRUE(Snapshot() == expect);
  }
}

// Bit 0 of the argument picks the unit and the other bits are ignored: 0xFFFFFFFE selects unit 0
// and 3 selects unit 1.
TEST_F(SlowMemory, VuCodeWrittenUsesBitZeroOnly) {
  const struct {
    u32 arg;
    u32 unit;
  } cases[] = {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {0xFFFFFFFE, 0}, {0xFFFFFFFF, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt("arg 0x%X", c.arg));
    vu_code_dirty.dirty[0] = vu_code_dirty.dirty[1] = 0;
    // Different starting values keep the two counters apart, so raising the wrong one or mixing
    // them up fails.
    vu_code_dirty.generation[0] = 100;
    vu_code_dirty.generation[1] = 200;
    vu0_image_tested = 1;
    vu_code_written(c.arg);
    EXPECT_EQ(vu_code_dirty.dirty[c.unit], 1);
    EXPECT_EQ(vu_code_dirty.dirty[1 - c.unit], 0);
    EXPECT_EQ(vu_code_dirty.generation[0], c.unit == 0 ? 101u : 100u);
    EXPECT_EQ(vu_code_dirty.generation[1], c.unit == 1 ? 201u : 200u);
    EXPECT_EQ(vu0_image_tested, c.unit == 0 ? 0 : 1);
  }
  // The 32-bit generation wraps from its maximum to 0, and no value is skipped.
  vu_code_dirty.generation[1] = 0xFFFFFFFF;
  vu_code_written(1);
  EXPECT_EQ(vu_code_dirty.generation[1], 0u);
}

}  // namespace
