/*
 * Checks an allocator for two areas of emulated RAM: a heap of 256-byte units with a block table,
 * and a kernel area handed out by a bump pointer. The table-driven cases replay allocation
 * sequences and compare both the returned addresses and the lines printed to stderr. The remaining
 * tests look at the block table, freeing, the free-space queries and the bump pointer. The
 * allocator state is global, so the shared fixture resets it before every test and no test depends
 * on another.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "iop/cpu.h"
#include "iop/heap.h"
#include "tests/support/capture_stderr.h"

namespace {

using testsupport::StderrCapture;

class IopHeap : public ::testing::Test {
 protected:
  void SetUp() override { iop_heap_reset(); }
};

// One allocation call and its expected result. The mode is a plain u32 so that a case can also
// pass a value that is none of the known modes.
struct Alloc {
  u32 size;
  u32 mode;
  u32 address;
  u32 expect;  // 0 = refused
};

// The steps run in order on one heap, so each expected address depends on the blocks placed before
// it. An empty list of lines asserts that nothing was printed.
struct HeapCase {
  const char* name;
  std::vector<Alloc> steps;
  std::vector<std::string> lines;  // what the refusals print
};

constexpr u32 kLow = kIopHeapLowest, kHigh = kIopHeapHighest, kAt = kIopHeapAt;

// Worked example, first hole that fits: blocks at 0x20000 and 0x20200 leave 0x100 bytes free at
// 0x20100. A request for 0x200 does not fit there and lands at 0x20300, then one for 0x100 takes
// the hole. Refusals print the rounded size, so a request for 1 byte reports 0x100.
const HeapCase kCases[] = {
    {"zero bytes lowest on empty heap", {{0, kLow, 0, 0x20000}}, {}},
    {"highest on empty heap", {{0x4000, kHigh, 0, 0x1FC000}}, {}},
    {"at an address rounds it down", {{0x100, kAt, 0x30080, 0x30000}}, {}},
    {"at an address below the heap", {{0x100, kAt, 0x1FF00, 0}}, {"[iop] out of memory allocating 0x100"}},
    {"lowest fills the first hole that fits",
     {{0x100, kAt, 0x20000, 0x20000}, {0x100, kAt, 0x20200, 0x20200}, {0x200, kLow, 0, 0x20300},
      {0x100, kLow, 0, 0x20100}},
     {}},
    {"unknown mode is lowest fit", {{0x100, kAt, 0x20000, 0x20000}, {1, 7, 0, 0x20100}}, {}},
    {"sizes round up to 256", {{0x101, kLow, 0, 0x20000}, {1, kLow, 0, 0x20200}}, {}},
    {"highest skips a hole that is too small",
     {{0x100, kAt, 0x1FFE00, 0x1FFE00}, {0x200, kHigh, 0, 0x1FFC00}, {0x100, kHigh, 0, 0x1FFF00},
      {0x300, kHigh, 0, 0x1FF900}},
     {}},
    {"highest uses the gap below the lowest block",
     {{0x1DF000, kAt, 0x21000, 0x21000}, {0x1000, kHigh, 0, 0x20000}, {1, kHigh, 0, 0}},
     {"[iop] out of memory allocating 0x100"}},
    {"at an address overlapping the block above",
     {{0x100, kAt, 0x30100, 0x30100}, {0x200, kAt, 0x30000, 0}, {0x100, kAt, 0x30000, 0x30000}},
     {"[iop] out of memory allocating 0x200"}},
    {"at an address inside the block below",
     {{0x200, kAt, 0x30000, 0x30000}, {0x100, kAt, 0x30100, 0}, {0x100, kAt, 0x30200, 0x30200}},
     {"[iop] out of memory allocating 0x100"}},
    {"at an address past the heap end",
     {{0x200, kAt, 0x1FFF00, 0}, {0x100, kAt, 0x1FFF00, 0x1FFF00}},
     {"[iop] out of memory allocating 0x200"}},
    {"whole heap, then nothing more",
     {{kIopHeapSize, kLow, 0, 0x20000}, {1, kLow, 0, 0}, {1, kHigh, 0, 0}},
     {"[iop] out of memory allocating 0x100", "[iop] out of memory allocating 0x100"}},
    {"more than the heap", {{kIopHeapSize + 1, kLow, 0, 0}}, {"[iop] out of memory allocating 0x1E0100"}},
    // A request near 4 GB must not wrap into a small block.
    {"size that would wrap when rounded",
     {{0xFFFFFFFF, kLow, 0, 0}, {0xFFFFFF01, kHigh, 0, 0}, {0xFFFFFFFF, kAt, 0x20000, 0}},
     {"[iop] out of memory allocating 0x100000000", "[iop] out of memory allocating 0x100000000",
      "[iop] out of memory allocating 0x100000000"}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// HeapCase; failures then show the case name instead of raw bytes.
void PrintTo(const HeapCase& c, std::ostream* os) { *os << c.name; }

class IopHeapCases : public IopHeap, public ::testing::WithParamInterface<HeapCase> {};

TEST_P(IopHeapCases, AllocatesAsExpected) {
  const HeapCase& c = GetParam();
  StderrCapture err;
  for (size_t i = 0; i < c.steps.size(); ++i) {
    const Alloc& a = c.steps[i];
    EXPECT_EQ(iop_heap_alloc(a.size, a.mode, a.address), a.expect) << "step " << i;
  }
  EXPECT_EQ(err.lines(), c.lines);
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique, so
// case names must still differ after the replacement.
INSTANTIATE_TEST_SUITE_P(Table, IopHeapCases, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string n = info.param.name;
  for (char& ch : n) {
    // The cast matters because isalnum is undefined for negative char values.
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return n;
});

TEST_F(IopHeap, RecordsTheRoundedSize) {
  EXPECT_EQ(iop_heap_alloc(0, kLow), 0x20000u);
  ASSERT_EQ(iop_heap_blocks().size(), 1u);
  EXPECT_EQ(iop_heap_blocks().at(0x20000), 0x100u);
}

TEST_F(IopHeap, FreeAndQueries) {
  EXPECT_EQ(iop_heap_total_free(), kIopHeapSize);
  EXPECT_EQ(iop_heap_max_free(), kIopHeapSize);

  ASSERT_EQ(iop_heap_alloc(0x100, kLow), 0x20000u);
  EXPECT_EQ(iop_heap_total_free(), kIopHeapSize - 0x100);
  EXPECT_EQ(iop_heap_max_free(), kIopHeapSize - 0x100);

  // Two holes of 0x300 and 0x1000 under a block at the top.
  ASSERT_EQ(iop_heap_alloc(0x100, kAt, 0x20400), 0x20400u);
  ASSERT_EQ(iop_heap_alloc(0x100, kAt, 0x21500), 0x21500u);
  ASSERT_EQ(iop_heap_alloc(0x100, kAt, 0x1FFF00), 0x1FFF00u);
  // Four blocks of 0x100 are in use. The largest gap runs from the end of the block at 0x21500 up
  // to the one at 0x1FFF00.
  EXPECT_EQ(iop_heap_total_free(), kIopHeapSize - 0x400);
  EXPECT_EQ(iop_heap_max_free(), 0x1FFF00u - 0x21600u);

  // Not a block start: nothing changes.
  iop_heap_free(0x20480);
  iop_heap_free(0x10000);
  EXPECT_EQ(iop_heap_blocks().size(), 4u);

  // kseg addresses reach the same block.
  iop_heap_free(0x80021500);
  iop_heap_free(0xA01FFF00);
  EXPECT_EQ(iop_heap_blocks().size(), 2u);
  // Blocks at 0x20000 and 0x20400 remain, so the largest gap starts at 0x20500 and reaches the
  // heap end.
  EXPECT_EQ(iop_heap_max_free(), kIopHeapEnd - 0x20500u);
  iop_heap_free(0x20000);
  iop_heap_free(0x20400);
  EXPECT_TRUE(iop_heap_blocks().empty());
  EXPECT_EQ(iop_heap_total_free(), kIopHeapSize);
}

TEST_F(IopHeap, ResetEmptiesTheTableAndTheBumpPointer) {
  iop_heap_alloc(0x100, kLow);
  iop_kernel_alloc(0x40);
  iop_heap_reset();
  EXPECT_TRUE(iop_heap_blocks().empty());
  EXPECT_EQ(iop_kernel_bump(), kIopKernelAreaBase);
}

// Lengths round up to 16: 1 takes 16 bytes and 20 takes 32.
TEST_F(IopHeap, KernelAreaStepsBySixteen) {
  const u32 a = iop_kernel_alloc(1);
  const u32 b = iop_kernel_alloc(20);
  const u32 c = iop_kernel_alloc(0);
  const u32 d = iop_kernel_alloc(16);
  EXPECT_EQ(a, kIopKernelAreaBase);
  EXPECT_EQ(b, a + 16);
  EXPECT_EQ(c, b + 32);
  EXPECT_EQ(d, c);  // a zero length takes nothing
  EXPECT_EQ(iop_kernel_bump(), d + 16);
}

TEST_F(IopHeap, KernelAreaClearsExactlyTheLength) {
  std::memset(iop_ram + 0x1000, 0xAB, 0x40);
  ASSERT_EQ(iop_kernel_alloc(5), 0x1000u);
  for (u32 i = 0; i < 5; ++i) EXPECT_EQ(iop_ram[0x1000 + i], 0) << i;
  // The allocation reserved 16 bytes but cleared only the 5 requested, so the padding keeps its
  // fill.
  EXPECT_EQ(iop_ram[0x1005], 0xAB);
  ASSERT_EQ(iop_kernel_alloc(0x20), 0x1010u);
  for (u32 i = 0x10; i < 0x30; ++i) EXPECT_EQ(iop_ram[0x1000 + i], 0) << i;
  EXPECT_EQ(iop_ram[0x1030], 0xAB);
}

TEST_F(IopHeap, KernelAreaExhaustedStillHandsOut) {
  iop_set_kernel_bump(kIopKernelAreaEnd - 0x20);
  StderrCapture err;
  EXPECT_EQ(iop_kernel_alloc(0x20), kIopKernelAreaEnd - 0x20);  // ends exactly at the limit
  // Past the limit the area still returns addresses and advances, printing one line per call.
  EXPECT_EQ(iop_kernel_alloc(1), kIopKernelAreaEnd);
  EXPECT_EQ(iop_kernel_alloc(16), kIopKernelAreaEnd + 16);
  EXPECT_EQ(err.lines(), (std::vector<std::string>{"[iop] kernel area exhausted", "[iop] kernel area exhausted"}));
}

TEST_F(IopHeap, KernelAreaClearingStaysInRam) {
  // A pointer at the end of RAM with a long length clears only up to the end.
  iop_set_kernel_bump(kIopRamSize - 8);
  iop_ram[0] = 0x5A;
  iop_ram[kIopRamSize - 1] = 0x5A;
  StderrCapture err;
  EXPECT_EQ(iop_kernel_alloc(64), kIopRamSize - 8);
  EXPECT_EQ(iop_ram[kIopRamSize - 1], 0);
  // Only 8 of the 64 bytes lie inside RAM; this byte would change if clearing wrapped round to
  // address 0.
  EXPECT_EQ(iop_ram[0], 0x5A);
  EXPECT_EQ(err.lines(), std::vector<std::string>{"[iop] kernel area exhausted"});
}

}  // namespace
