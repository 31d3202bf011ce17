// A stream's first buffer (units 0x410000 and 0x414000 with unit 0x40C000's
// allocator real): a file whose status cannot be read, and a regular file
// with a seek routine of its own, both take the heap buffer with flag 0x0800
// and no terminal test. Unit 0x400000 is the test's stand-in: the break,
// and a status call that fails or reports the mode asked for.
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

// The status call's answer: -1, or 0 with this mode.
bool g_fstat_fails = false;
u32 g_mode = 0x8000;

}  // namespace

void unit_00400000(EeContext& c, u32 e, u32 d) {
  const u32 target = e >= 1 && e <= U400::count ? U400::addr[e] : 0;
  const u32 buf = static_cast<u32>(c.gpr[a1].lo);
  harness::stub_enter(c, target, d);
  if (target == kSbrk) {
    if (!grant_break(c, kArena + kArenaSize)) c.gpr[v0].lo = ~0ull;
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

harness::Setup buffer_setup(u32 seek_fn) {
  return {.init = from_marked(kSp,
                              [seek_fn](EeContext& c) {
                                fresh_heap();
                                std::memset(ram(kState), 0, 0x100);
                                std::memset(ram(kS), 0, 0x58);
                                wr16(kS + 0x0C, 0x0008);
                                wr16(kS + 0x0E, 3);
                                wr32(kS + 0x28, seek_fn);
                                wr32(kS + 0x4C, 0x5A5A5A5A);
                                wr32(kS + 0x54, kState);
                                c.gpr[a0].lo = kS;
                              }),
          .memory = {{ram(kS), 0x58}, {ram(kState), 0x100}},
          .writes = {{kS, 0x58}, {kState, 0x100}, {0x4F5000, 0x1000}, {kBreakWord, 4}, {kArena, 0x2000}, {kErrorWord, 4}}};
}

TEST_F(MakeBuffer, NoStatusOrAnOwnSeekTakesTheHeapBufferUntested) {
  struct Case {
    bool fails;
    u32 mode, seek_fn;
    u64 own;  // the charges of 0x413EB8-0x414007
  };
  // Both: head 10, the file test 3 and the call 2, then the flag 3, the
  // allocation call 6, its test 2, the heap buffer 10 and the way out 5 and 2.
  // A failed status: its test 2 and 2 words to the flag; a regular file: the
  // tests 2 + 6 and the seek routine's 4.
  const Case cases[] = {{true, 0x8000, kDefaultSeek, 10 + 3 + 2 + 2 + 2 + 3 + 6 + 2 + 10 + 5 + 2},
                        {false, 0x8000, kOwnSeek, 10 + 3 + 2 + 2 + 6 + 4 + 3 + 6 + 2 + 10 + 5 + 2}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "fails " << k.fails << " seek " << std::hex << k.seek_fn);
    g_fstat_fails = k.fails;
    g_mode = k.mode;
    const harness::Setup setup = buffer_setup(k.seek_fn);
    const harness::Outcome o = harness::checked_run(kMakeBuffer, setup);
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(stub_calls_to(o, kSysFstat).size(), 1u);
    EXPECT_TRUE(stub_calls_to(o, kSysIsatty).empty());
    const u32 p = rd32(kS + 0x10);
    EXPECT_GE(p, kArena);
    EXPECT_LT(p, kArena + 0x2000);
    EXPECT_EQ(rd32(kS + 0x00), p);
    EXPECT_EQ(rd32(kS + 0x14), 0x400u);
    EXPECT_EQ(rd16(kS + 0x0C), 0x0008u | 0x0800 | 0x0080);
    EXPECT_EQ(rd32(kS + 0x4C), 0x5A5A5A5Au);  // no block size
    EXPECT_EQ(rd32(kState + 0x3C), 0x40EE98u);
    EXPECT_EQ(harness::own_cycles(kMakeBuffer, 0x413EB8, 0x414008, setup).own, k.own);
  }
}

}  // namespace
