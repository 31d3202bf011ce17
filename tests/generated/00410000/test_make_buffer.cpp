// A stream's first buffer (units 0x410000 and 0x414000 with unit 0x40C000's
// allocator real) for each kind of file: the flags, the buffer, the block
// size, the calls and the charges. Unit 0x400000 is the test's stand-in: the
// break, a status call that fails or reports the mode asked for, and a
// terminal test that says yes.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/common/guest_heap.h"
#include "tests/generated/common/stub_calls.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;
using namespace guest_heap;

using U400 = kit::UnitInfo<0x400000>;
constexpr u32 kMakeBuffer = 0x413EB8, kSysIsatty = 0x4008C0, kSysFstat = 0x4008C8;
constexpr u32 kErrorWord = 0x5F7118;  // the file level's error word, which the wrapper writes
constexpr u32 kSp = 0x1F0000, kS = 0x520000, kDefaultSeek = 0x40FE20, kOwnSeek = 0x404000;

// The status call's answer: -1, or 0 with this mode; the highest break.
bool g_fstat_fails = false;
u32 g_break_limit = kArena + kArenaSize;
u32 g_mode = 0x8000;

}  // namespace

void unit_00400000(EeContext& c, u32 e, u32 d) {
  const u32 target = e >= 1 && e <= U400::count ? U400::addr[e] : 0;
  const u32 buf = static_cast<u32>(c.gpr[a1].lo);
  harness::stub_enter(c, target, d);
  if (target == kSbrk) {
    grant_break(c, g_break_limit);
  } else if (target == kSysFstat) {
    if (g_fstat_fails) {
      c.gpr[v0].lo = ~0ull;
    } else {
      wr64(buf + 0x48, 0);
      wr32(buf + 4, g_mode);
      c.gpr[v0].lo = 0;
    }
  } else if (target == kSysIsatty) {
    c.gpr[v0].lo = 1;
  }
}
HARNESS_UNIT_STEP(00400000)

namespace {

class MakeBuffer : public UnitTest<0x40C000, 0x410000, 0x414000, 0x400000> {};

harness::Setup buffer_setup(u16 file, u32 seek_fn) {
  return {.init = from_marked(kSp,
                              [file, seek_fn](EeContext& c) {
                                fresh_heap();
                                std::memset(ram(kState), 0, 0x100);
                                std::memset(ram(kS), 0, 0x58);
                                wr16(kS + 0x0C, 0x0008);
                                wr16(kS + 0x0E, file);
                                wr32(kS + 0x28, seek_fn);
                                wr32(kS + 0x4C, 0x5A5A5A5A);
                                wr32(kS + 0x54, kState);
                                c.gpr[a0].lo = kS;
                              }),
          .memory = {{ram(kS), 0x58}, {ram(kState), 0x100}},
          .writes = {{kS, 0x58}, {kState, 0x100}, {0x4F5000, 0x1000}, {kBreakWord, 4}, {kArena, 0x2000}, {kErrorWord, 4}}};
}

TEST_F(MakeBuffer, EachKindOfFileTakesItsBuffer) {
  struct Case {
    const char* what;
    u16 file;
    bool fails;  // the status call
    u32 mode, seek_fn;
    bool heap;   // the break grows
    u16 flags;
    u32 block_size;
    size_t statuses, tty_tests;
    u64 own;  // the charges of 0x413EB8-0x414007
  };
  // All: head 10, the file test 3, the way out 5 and 2. With a status: its
  // call 2 and test 2, then 6 for the mode's tests and 4 for the seek
  // routine's; the 0x0800 flag 3 (2 more from a failed status or no file);
  // the allocation call 6 and its test 2; the heap buffer 10 or the spare
  // byte 8; the block size and flag 0x0400 6; the terminal test 3, 2 and 2.
  const Case cases[] = {
      {"a failed status", 3, true, 0x8000, kDefaultSeek, true, 0x0888, 0x5A5A5A5A, 1, 0,
       10 + 3 + 2 + 2 + 2 + 3 + 6 + 2 + 10 + 5 + 2},
      {"a regular file, own seek", 3, false, 0x8000, kOwnSeek, true, 0x0888, 0x5A5A5A5A, 1, 0,
       10 + 3 + 2 + 2 + 6 + 4 + 3 + 6 + 2 + 10 + 5 + 2},
      {"a regular file, default seek", 3, false, 0x8000, kDefaultSeek, true, 0x0488, 0x400, 1, 0,
       10 + 3 + 2 + 2 + 6 + 4 + 6 + 6 + 2 + 10 + 5 + 2},
      {"a character device", 3, false, 0x2000, kDefaultSeek, true, 0x0889, 0x5A5A5A5A, 1, 1,
       10 + 3 + 2 + 2 + 6 + 3 + 6 + 2 + 10 + 3 + 2 + 2 + 5 + 2},
      {"no file (-1)", 0xFFFF, false, 0x8000, kDefaultSeek, true, 0x0888, 0x5A5A5A5A, 0, 0,
       10 + 3 + 2 + 3 + 6 + 2 + 10 + 5 + 2},
      {"no heap", 3, true, 0x8000, kDefaultSeek, false, 0x080A, 0x5A5A5A5A, 1, 0,
       10 + 3 + 2 + 2 + 2 + 3 + 6 + 2 + 8 + 5 + 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    g_fstat_fails = k.fails;
    g_mode = k.mode;
    g_break_limit = k.heap ? kArena + kArenaSize : 0;
    const harness::Setup setup = buffer_setup(k.file, k.seek_fn);
    const harness::Outcome o = harness::checked_run(kMakeBuffer, setup);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(stub_calls_to(o, kSysFstat).size(), k.statuses);
    const auto tty = stub_calls_to(o, kSysIsatty);
    ASSERT_EQ(tty.size(), k.tty_tests);
    if (!tty.empty()) {
      EXPECT_EQ(tty[0].a[0], 3u);
    }
    const u32 p = rd32(kS + 0x10);
    if (k.heap) {
      EXPECT_GE(p, kArena);
      EXPECT_LT(p, kArena + 0x2000);
      EXPECT_EQ(rd32(kS + 0x14), 0x400u);
      EXPECT_EQ(rd32(kState + 0x3C), 0x40EE98u);
    } else {
      EXPECT_EQ(p, kS + 0x43);
      EXPECT_EQ(rd32(kS + 0x14), 1u);
      EXPECT_EQ(rd32(kState + 0x3C), 0u);
    }
    EXPECT_EQ(rd32(kS + 0x00), p);
    EXPECT_EQ(rd16(kS + 0x0C), k.flags);
    EXPECT_EQ(rd32(kS + 0x4C), k.block_size);
    EXPECT_EQ(harness::own_cycles(kMakeBuffer, 0x413EB8, 0x414008, setup).own, k.own);
  }
  g_break_limit = kArena + kArenaSize;
}

}  // namespace
