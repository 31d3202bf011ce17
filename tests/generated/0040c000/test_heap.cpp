// The library layer's heap, streams, locale and memory leaves and stream
// writing (units 0x40C000, 0x410000 and 0x414000): the heap state machine
// against its own invariants, the leaves against the host C library, the
// streams' writing paths with a recording write routine, the loop charges,
// the three harness modes and the entry sweep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <random>
#include <string>
#include <vector>

#include "generated/helpers/ee_memory.h"
#include "runtime/clock.h"
#include "runtime/memory.h"
#include "tests/generated/common/guest_heap.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace guest_heap;

using U40C = kit::UnitInfo<0x40C000>;
using U410 = kit::UnitInfo<0x410000>;
using U414 = kit::UnitInfo<0x414000>;
using U400 = kit::UnitInfo<0x400000>;
using U404 = kit::UnitInfo<0x404000>;

// Routines.
constexpr u32 kMalloc = 0x40F238, kExtendTop = 0x40EFE0, kSbrkCtx = 0x40FC00, kLock = 0x40FB20, kUnlock = 0x40FB28;
constexpr u32 kFree = 0x413500, kTrim = 0x413820, kCalloc = 0x4152F0;
constexpr u32 kStreamInit = 0x40ECF0, kBlockAlloc = 0x40ED48, kFindFree = 0x40EDB8, kCleanupCtx = 0x40EE98;
constexpr u32 kCleanup = 0x40EEA8, kSetup = 0x40EEB8, kWalk = 0x40EF48;
constexpr u32 kDefRead = 0x40FD38, kDefWrite = 0x40FDA0, kDefSeek = 0x40FE20, kDefClose = 0x40FE88;
constexpr u32 kWriteCtx = 0x411E48, kPrepare = 0x411EA8, kCloseCtx = 0x411FB8, kFflush = 0x4133F8;
constexpr u32 kWriteVector = 0x413990, kSetlocale = 0x413D68, kLocaleconvCtx = 0x413DF0, kLocaleconv = 0x413E30;
constexpr u32 kLseekCtx = 0x413E58, kMakeBuffer = 0x413EB8, kMbtowc = 0x414008, kMemchr = 0x414044;
constexpr u32 kMemmove = 0x414124, kReadCtx = 0x415248, kIsinf = 0x4152A8, kFstatCtx = 0x4153B0;
constexpr u32 kMemset = 0x40FA60, kStrcmp = 0x40FFD4;

// Unit 0x400000's routines.
constexpr u32 kSysRead = 0x400760, kSysWrite = 0x4006E0, kSysClose = 0x400800;
constexpr u32 kSysLseek = 0x400810, kSysIsatty = 0x4008C0, kSysFstat = 0x4008C8;

// Guest data.
constexpr u32 kErrorWord = 0x5F7118;
constexpr u32 kTop = 0x4F5A98, kLrFwd = 0x4F5AA0, kLrBack = 0x4F5AA4;
constexpr u32 kHeapMax = 0x4F5EB0, kHeapMaxTotal = 0x4F5EB8, kHeapSize = 0x4F5EC0;
constexpr u32 kSp = 0x1F0000;

// ---- unit 0x400000: the break and the file level, scripted -------------------------

struct FileLevel {
  u32 limit = kArena + kArenaSize;  // the highest break the stub grants
  bool refuse_shrink = false;        // a negative increment fails
  u32 error_word = 0;                // written to 0x5F7118 by a failing call, as a later file level might
  std::map<u32, u64> results;        // fixed results by routine
  std::vector<std::vector<u8>> written;  // bytes handed to the file-level write
  struct Seen {
    u32 target;
    u64 a0, a1, a2;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> calls;  // every call that reached the stub, in order
};
FileLevel g_files;

}  // namespace

void unit_00400000(EeContext& c, u32 e, u32 d) {
  const u32 target = e >= 1 && e <= U400::count ? U400::addr[e] : 0;
  const u64 arg0 = c.gpr[a0].lo, arg1 = c.gpr[a1].lo, arg2 = c.gpr[a2].lo;
  harness::stub_enter(c, target, d);
  g_files.calls.push_back({target, arg0, arg1, arg2});
  auto fail = [&]() {
    c.gpr[v0].lo = ~0ull;
    if (g_files.error_word != 0) wr32(kErrorWord, g_files.error_word);
  };
  if (target == kSbrk) {
    if (g_files.refuse_shrink && static_cast<i32>(arg0) < 0)
      fail();
    else if (!grant_break(c, g_files.limit))
      fail();
    return;
  }
  auto it = g_files.results.find(target);
  if (target == kSysWrite) {
    const u32 n = static_cast<u32>(arg2);
    g_files.written.emplace_back(ram(static_cast<u32>(arg1)), ram(static_cast<u32>(arg1)) + n);
    c.gpr[v0].lo = it != g_files.results.end() ? it->second : ((arg0 == 1 || arg0 == 2) ? n : ~0ull);
  } else if (target == kSysClose || target == kSysLseek || target == kSysRead) {
    c.gpr[v0].lo = it != g_files.results.end() ? it->second : ~0ull;
  } else if (target == kSysIsatty) {
    c.gpr[v0].lo = it != g_files.results.end() ? it->second : 1;
  } else if (target == kSysFstat) {
    const u32 buf = static_cast<u32>(arg1);
    wr64(buf + 0x48, 0);
    const auto mode = g_files.results.find(0x4008C9);  // the mode word to report
    wr32(buf + 4, mode != g_files.results.end() ? static_cast<u32>(mode->second) : 0x2000);
    c.gpr[v0].lo = it != g_files.results.end() ? it->second : 0;
  } else {
    return;
  }
  if (c.gpr[v0].lo == ~0ull && g_files.error_word != 0) wr32(kErrorWord, g_files.error_word);
}
HARNESS_UNIT_STEP(00400000)

namespace {

// ---- unit 0x404000: the stream's own routines, reached by JALR ----------------------

// Write routines at entries of unit 0x404000, each with a behaviour.
constexpr u32 kWriteAll = 0x404000, kWriteZero = 0x40400C, kWriteHalf = 0x404018;
struct Written {
  u32 cookie;
  std::vector<u8> bytes;
};
std::vector<Written> g_writes;

}  // namespace

void unit_00404000(EeContext& c, u32 e, u32 d) {
  const u32 target = e >= 1 && e <= U404::count ? U404::addr[e] : 0;
  const u32 cookie = static_cast<u32>(c.gpr[a0].lo), p = static_cast<u32>(c.gpr[a1].lo);
  const u32 n = static_cast<u32>(c.gpr[a2].lo);
  harness::stub_enter(c, target, d);
  if (target == kWriteAll || target == kWriteHalf || target == kWriteZero) {
    const u32 took = target == kWriteAll ? n : target == kWriteHalf ? (n + 1) / 2 : 0;
    g_writes.push_back({cookie, std::vector<u8>(ram(p), ram(p) + took)});
    c.gpr[v0].lo = took;
  } else {
    c.gpr[v0].lo = rd32(cookie + 0x38);  // a walked routine answers the stream's own word
  }
}
HARNESS_UNIT_STEP(00404000)

// The other units left out are recording stubs from tarnvik_unit_stubs.
namespace {

// ---- fixture -------------------------------------------------------------------------

// A fresh heap, and the bit-length table that the trim's 64-bit division reads.
void fresh_heap_and_table(u32 brk = kArena + 0x18) {
  fresh_heap(brk);
  for (u32 i = 0; i < 256; ++i) *ram(0x5F4AC8 + i) = static_cast<u8>(i ? 32 - __builtin_clz(i) : 0);
}

void reset_world() {
  harness::reset_run();
  std::memset(ram(kArena), 0xA5, kArenaSize);
  std::memset(ram(kState), 0, 0x1000);
  wr32(kErrorWord, 0);
  fresh_heap_and_table();
  g_files = FileLevel{};
  g_writes.clear();
}

std::vector<harness::Region> world_regions() {
  return {{ram(0x4F5000), 0x1000}, {ram(kArena), kArenaSize}, {ram(kState), 0x1000}, {ram(kErrorWord), 4},
          {ram(kSp - 0x400), 0x400}};
}

// ---- what the routines may write, by family -------------------------------------------


// The file-level wrappers and the break wrapper: the global error word they
// clear and the state's error field they copy it into.
const Spans kWrapperWrites = {{kErrorWord, 4}, {kState, 4}};
// The memory the stand-in's break grants: every chunk lies in it.
const Spans kArenaWrites = {{kArena, kArenaSize}};
// The top chunk that top_of() makes, for the trim's tests.
constexpr u32 kTopOfChunk = kArena + 0x8;
// The trim: the heap size, the size word of the top chunk as the call finds
// it, and its break calls.
Spans trim_writes() { return Spans{{kHeapSize, 4}, {rd32(kTop) + 4, 4}} + kWrapperWrites; }
// free: the bin headers (top, last remainder, bitmap), the chunks, and the
// trim's words (the top chunk lies among the chunks).
const Spans kFreeWrites = Spans{{kBins, 258 * 4}, {kHeapSize, 4}} + kArenaWrites + kWrapperWrites;
// malloc, its growth and calloc: the free's, the heap base and the statistics.
const Spans kHeapWrites = Spans{{kHeapBase, 4}, {kHeapMax, 8}, {kHeapMaxTotal, 8}} + kFreeWrites;

Spans heap_writes(u32 routine) {
  switch (routine) {
    case kLock:
    case kUnlock:
      return {};
    case kSbrkCtx:
      return kWrapperWrites;
    case kTrim:  // a set-up made before its heap: the top chunk somewhere among the chunks
      return Spans{{kHeapSize, 4}} + kArenaWrites + kWrapperWrites;
    case kFree:
      return kFreeWrites;
    default:  // malloc, the growth, calloc
      return kHeapWrites;
  }
}

class Heap : public UnitTest<0x40C000, 0x410000, 0x414000, 0x400000, 0x404000, 0x408000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    reset_world();
  }
};

Spans stream_writes(u32 routine, const std::vector<u64>& args, u32 buffer);

// What a call of `start` with `args` may store: its family's regions, a
// stream's buffer taken as the window's first 0x800 bytes (below kS).
Spans call_writes(u32 start, const std::vector<u64>& args) {
  switch (start) {
    case kTrim:
      return trim_writes();
    case kMalloc:
    case kExtendTop:
    case kFree:
    case kCalloc:
      return heap_writes(start);
    default:
      return stream_writes(start, args, 0x800);
  }
}

// Calls a routine on the live world and returns v0; the cycles it charged in
// `cycles`. Its stores must lie in call_writes or on the stack.
struct Call {
  u64 v0;
  u64 cycles;
  bool finished;
};
Call call(u32 start, std::vector<u64> args, harness::Mode mode = harness::Mode::plain) {
  const Spans writes = call_writes(start, args);
  EeContext& c = ps2::live_context;
  for (size_t i = 0; i < args.size(); ++i) c.gpr[a0 + i].lo = args[i];
  c.gpr[sp].lo = kSp;
  c.gpr[ra].lo = 0x1000;
  c.pc = start;
  const u64 before = ps2::cycle_now();
  harness::Outcome o;
  harness::drive(mode, 1000000, o, writes);
  return {c.gpr[v0].lo, ps2::cycle_now() - before, o.finished};
}

u32 guest_malloc(u32 n, harness::Mode m = harness::Mode::plain) {
  const Call r = call(kMalloc, {kState, sx(n)}, m);
  EXPECT_TRUE(r.finished);
  return static_cast<u32>(r.v0);
}
void guest_free(u32 p, harness::Mode m = harness::Mode::plain) { EXPECT_TRUE(call(kFree, {kState, p}, m).finished); }
u32 guest_calloc(u32 n, u32 size, harness::Mode m = harness::Mode::plain) {
  const Call r = call(kCalloc, {kState, n, size}, m);
  EXPECT_TRUE(r.finished);
  return static_cast<u32>(r.v0);
}

u32 chunk_size(u32 p) { return rd32(p + 4) & ~3u; }
u32 bin_of(u32 sz) {
  if (sz < 512) return sz / 8;
  if (sz <= 0x9FF) return 56 + sz / 64;
  if (sz <= 0x29FF) return 91 + sz / 512;
  if (sz <= 0xA9FF) return 110 + sz / 4096;
  if (sz <= 0x2A9FF) return 119 + sz / 32768;
  if (sz <= 0xAA9FF) return 124 + sz / 262144;
  return 126;
}
u32 request_size(u32 n) { return n + 19 < 31 ? 16 : (n + 19) & ~15u; }

// The heap's invariants, from its data model; empty when they all hold.
std::string check_heap(u32 first) {
  std::ostringstream err;
  const u32 top = rd32(kTop), lr = rd32(kLrFwd);
  if (lr != kTop && rd32(kLrBack) != lr) err << "last-remainder links differ; ";
  std::map<u32, u32> free_chunks;  // chunk -> size
  u32 p = first;
  bool prev_free = false;
  int guard = 0;
  while (p != top) {
    if (++guard > 100000) return "chunk walk does not reach the top";
    const u32 sz = chunk_size(p);
    if (sz < 16 || sz % 16 || p + sz > top) {
      err << std::hex << "bad chunk at " << p << " size " << sz;
      return err.str();
    }
    const u32 next = p + sz;
    const bool in_use = (rd32(next + 4) & 1) != 0;
    if (((rd32(p + 4) & 1) == 0) != prev_free) err << std::hex << "in-use bit before " << p << " wrong; ";
    if (!in_use) {
      if (prev_free) err << std::hex << "free chunks touch at " << p << "; ";
      if (rd32(next) != sz) err << std::hex << "size not repeated after " << p << "; ";
      free_chunks[p] = sz;
    } else if ((p + 8) % 16) {
      err << std::hex << "user block " << p + 8 << " not 16-aligned; ";
    }
    prev_free = !in_use;
    p = next;
  }
  if (prev_free) err << "a free chunk touches the top; ";
  if (top + chunk_size(top) != rd32(kBreakWord)) err << "the top does not end at the break; ";
  // Bins: every listed chunk is free, in the bin its size selects; large bins sorted.
  std::map<u32, bool> seen;
  const u32 map = rd32(kMap);
  for (u32 i = 2; i < 128; ++i) {
    const u32 h = kBins + 8 * i;
    u32 q = rd32(h + 8), prev = h, last_size = 0xFFFFFFFFu;
    int n = 0;
    while (q != h) {
      if (++n > 100000) return "a bin does not close";
      if (!free_chunks.count(q)) err << std::hex << "bin " << std::dec << i << " holds a chunk in use; ";
      if (bin_of(chunk_size(q)) != i) err << "chunk in bin " << i << " of the wrong size; ";
      if (rd32(q + 12) != prev) err << "back link broken in bin " << i << "; ";
      if (chunk_size(q) > last_size) err << "large bin " << i << " not sorted; ";
      last_size = chunk_size(q);
      seen[q] = true;
      prev = q;
      q = rd32(q + 8);
    }
    if (rd32(h + 12) != prev) err << "bin " << i << " header back link broken; ";
    if (n && !(map & (1u << (i / 4)))) err << "bitmap misses bin " << i << "; ";
  }
  for (auto& [q, sz] : free_chunks)
    if (!seen.count(q) && q != lr) err << std::hex << "free chunk " << q << " in no bin; ";
  return err.str();
}

u32 first_chunk() {
  const u32 base = rd32(kHeapBase);
  return base + ((16 - ((base + 8) & 15)) & 15);
}

// ---- charges of the heap's paths ------------------------------------------------------

// Counted from the placed layouts: one cycle a word on the path taken, delay
// slots included, plus the callees' own charges. Each term is one block,
// named by the site that ends it.

// guest_sbrk_ctx: 9 to the break call, 4 to the -1 test, 6 back; a failure
// adds 3 for the error word's test, and 2 more to copy a set word.
constexpr u64 kSbrkOk = 9 + 4 + 6, kSbrkFail = kSbrkOk + 3, kSbrkFailCopied = kSbrkFail + 2;
constexpr u64 kLockCycles = 2;  // guest_heap_lock, guest_heap_unlock: JR ra and its slot

// guest_malloc_extend_top. Before the first growth (no base): 36 to the
// base test, 5 to the break call, 2 + 6 + 5 through the -1, foreign-move and
// join tests, 4 + 2 storing the base, 15 to the correction's break call,
// 2 + 10 to the old-top test, the statistics 4 + 1 + 4 + 3, 12 back.
constexpr u64 kFirstGrowth = 36 + 5 + kSbrkOk + 2 + 6 + 5 + 4 + 2 + 15 + kSbrkOk + 2 + 10 + 4 + 1 + 4 + 3 + 12;
// A growth that joins the old top: 2 for the page rounding, then the join's
// 6 to the statistics.
constexpr u64 kJoinGrowth = 36 + 2 + 5 + kSbrkOk + 2 + 6 + 5 + 6 + 4 + 1 + 4 + 3 + 12;
// The first break call refused: from the -1 test (2) straight to the 12 back.
constexpr u64 refused_growth(u64 sbrk) { return 36 + 5 + sbrk + 2 + 12; }

// guest_malloc_ctx up to the top's test, the bins and the last remainder
// empty and the bitmap below the request's block: 18 to the lock, then for a
// small request 4 + 3 + 2 (size test, its bin, on), for a large one 4 + 12 +
// 2 + 1 (size test, its bin's walk, the next index); 4 for the last
// remainder, 5 for the bitmap.
constexpr u64 kSmallToTop = 18 + kLockCycles + 4 + 3 + 2 + 4 + 5;
constexpr u64 kLargeToTop = 18 + kLockCycles + 4 + 12 + 2 + 1 + 4 + 5;
// From there: the top fits (5 + 2, the split 9, 2 + 8 back); or the growth
// first (5 + 5 to it, 5 + 2 + 2 after it) and then the same; or the growth
// fails (5 + 5, then 5 + 6 to the unlock, 2 + 8).
constexpr u64 kFromTop = 5 + 2 + 9 + kLockCycles + 2 + 8;
constexpr u64 grown_from_top(u64 growth) { return 5 + 5 + growth + 5 + 2 + 2 + 9 + kLockCycles + 2 + 8; }
constexpr u64 grown_and_failed(u64 growth) { return 5 + 5 + growth + 5 + 6 + kLockCycles + 2 + 8; }
constexpr u64 kFirstSmallMalloc = kSmallToTop + grown_from_top(kFirstGrowth);

// guest_free_ctx up to the test for the top: 2 for the zero test, 7 to the
// lock, 9 reading the chunk and its neighbour; the tail call to the unlock.
constexpr u64 kFreeHead = 2 + 7 + kLockCycles + 9;
// guest_heap_trim_ctx: 10 to the lock, 15 to the division, 3 to the product,
// 4 for the page test; the division by 0x1000 of a value below 2^32 and the
// product are their own stated charges (78 and 24).
constexpr u64 kUdiv64Small = 78, kMul64 = 24;
constexpr u64 kTrimHead = 10 + kLockCycles + 15 + kUdiv64Small + 3 + kMul64 + 4;
// guest_free_ctx's paths: into the top (3 for the previous chunk's bit, 12
// for the threshold, 5 to the tail call), and with the trim (6 to it, 1
// after it).
constexpr u64 kFreeIntoTop = kFreeHead + 3 + 12 + 5 + kLockCycles;
constexpr u64 free_into_top_and_trim(u64 trim) { return kFreeHead + 3 + 12 + 6 + trim + 1 + 5 + kLockCycles; }
// Between chunks in use: 5 + 4 past both neighbours' bits, 5 for the last
// remainder's test, 2 for the size; a small bin 13, or an empty large bin 5
// + 2 + 6, or a large bin walked past k larger chunks (5, 7 each, 1, 6);
// then 6 to the tail call.
constexpr u64 kFreeToBins = kFreeHead + 5 + 4 + 5 + 2;
constexpr u64 kFreeSmallBin = kFreeToBins + 13 + 6 + kLockCycles;
constexpr u64 kFreeEmptyLargeBin = kFreeToBins + 5 + 2 + 6 + 6 + kLockCycles;
constexpr u64 free_large_bin_past(u64 k) { return kFreeToBins + 5 + 7 * k + 1 + 6 + 6 + kLockCycles; }
// Both neighbours free and in bins: 5, 6 + 3 unlinking the one before, 4, 5
// + 2 unlinking the one after, then as above into a small bin.
constexpr u64 kFreeMergeBoth = kFreeHead + 5 + 6 + 3 + 4 + 5 + 2 + 5 + 2 + 13 + 6 + kLockCycles;

// Leaving from the page test: 2 to the unlock, 2 on, 8 back; from later
// paths: 4 to the unlock, 2 on, 8 back.
constexpr u64 kTrimNoPage = kTrimHead + 2 + kLockCycles + 2 + 8;
constexpr u64 kTrimLeave = 4 + kLockCycles + 2 + 8;
// The break where the top ends (6 to the call, 4 to the test); then the
// shrink granted (3, 2, then 9 storing the new sizes), or refused (3, 2; 4
// to measure again, 5 for its test, 5 storing the sizes).
constexpr u64 kTrimMoved = kTrimHead + 6 + kSbrkOk + 4 + kTrimLeave;
constexpr u64 kTrimGave = kTrimHead + 6 + kSbrkOk + 4 + 3 + kSbrkOk + 2 + 9 + kTrimLeave;
constexpr u64 kTrimRepaired = kTrimHead + 6 + kSbrkOk + 4 + 3 + kSbrkFail + 2 + 4 + kSbrkOk + 5 + 5 + kTrimLeave;

// ---- request sizes, the first growth and the top ----------------------------------

TEST_F(Heap, SmallRequestsGiveSixteenByteChunks) {
  for (u32 n : {0u, 1u, 12u, 13u, 28u, 29u, 100u}) {
    reset_world();
    const Call r = call(kMalloc, {kState, n});
    ASSERT_TRUE(r.finished);
    const u32 p = static_cast<u32>(r.v0);
    ASSERT_NE(p, 0u) << n;
    // Every small request takes the same path into the first growth.
    EXPECT_EQ(r.cycles, kFirstSmallMalloc) << n;
    EXPECT_EQ(p % 16, 0u);
    EXPECT_EQ(chunk_size(p - 8), request_size(n)) << n;
    EXPECT_EQ(rd32(p - 4) & 1, 1u);
  }
  EXPECT_EQ(request_size(12), 16u);
  EXPECT_EQ(request_size(13), 32u);
}

TEST_F(Heap, FirstGrowthAsksThirtyTwoBytesThenThePageCorrection) {
  const u32 brk0 = kArena + 0x18;  // (brk + 8) & 15 = 0: no alignment step
  const Call first = call(kMalloc, {kState, 4});
  ASSERT_TRUE(first.finished);
  const u32 p = static_cast<u32>(first.v0);
  ASSERT_NE(p, 0u);
  EXPECT_EQ(first.cycles, kFirstSmallMalloc);  // 227
  EXPECT_EQ(rd32(kHeapBase), brk0);
  const u32 corr = 0x1000 - ((brk0 + 32) & 0xFFF);
  EXPECT_EQ(rd32(kBreakWord), brk0 + 32 + corr);
  EXPECT_EQ(rd32(kHeapSize), 32 + corr);
  EXPECT_EQ(rd64(kHeapMax), 32u + corr);
  EXPECT_EQ(rd64(kHeapMaxTotal), 32u + corr);
  EXPECT_EQ(p, brk0 + 8);
  EXPECT_EQ(rd32(kTop), brk0 + 16);
  using Seen = FileLevel::Seen;
  const std::vector<Seen> want = {{kSbrk, 32, 0, 0}, {kSbrk, corr, 0, 0}};
  EXPECT_EQ(g_files.calls.size(), 2u);
  for (size_t i = 0; i < want.size() && i < g_files.calls.size(); ++i) {
    EXPECT_EQ(g_files.calls[i].target, want[i].target);
    EXPECT_EQ(static_cast<u32>(g_files.calls[i].a0), static_cast<u32>(want[i].a0));
  }
  EXPECT_EQ(rd32(rd32(kTop) + 4), (32 + corr - 16) | 1u);
  EXPECT_EQ(check_heap(first_chunk()), "");
  // The next request is split off the top without a growth.
  const Call second = call(kMalloc, {kState, 4});
  EXPECT_EQ(static_cast<u32>(second.v0), p + 16);
  EXPECT_EQ(second.cycles, kSmallToTop + kFromTop);  // 66
}

// The growth routine on its own: the first growth, one that joins the old
// top, and a refused break.
TEST_F(Heap, GrowthChargesOfItsPaths) {
  Call r = call(kExtendTop, {kState, 16});
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.cycles, kFirstGrowth);  // 149
  const u32 top = rd32(kTop), size = chunk_size(top);
  EXPECT_EQ(top, kArena + 0x18);
  EXPECT_EQ(top + size, rd32(kBreakWord));
  // 0x2000 + 16, raised to whole pages, added to the old top.
  r = call(kExtendTop, {kState, 0x2000});
  EXPECT_EQ(r.cycles, kJoinGrowth);  // 105
  EXPECT_EQ(rd32(kTop), top);
  EXPECT_EQ(chunk_size(top), size + 0x3000);
  EXPECT_EQ(top + chunk_size(top), rd32(kBreakWord));
  for (u32 word : {0u, 9u}) {
    reset_world();
    g_files.limit = 0;
    g_files.error_word = word;
    r = call(kExtendTop, {kState, 16});
    EXPECT_EQ(r.cycles, refused_growth(word ? kSbrkFailCopied : kSbrkFail)) << word;
    EXPECT_EQ(rd32(kTop), kBins);
    EXPECT_EQ(rd32(kHeapBase), 0xFFFFFFFFu);
  }
}

TEST_F(Heap, BreakCallsOfTheFirstGrowth) {
  // An unaligned break: 16 - ((brk + 8) & 15) more, then to the page.
  fresh_heap_and_table(kArena + 0x3);
  const Call r = call(kMalloc, {kState, 1});
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.cycles, kFirstSmallMalloc);  // the alignment step has no branch
  const u32 brk0 = kArena + 3, aligned = brk0 + (16 - ((brk0 + 8) & 15));
  EXPECT_EQ(static_cast<u32>(r.v0), aligned + 8);
  EXPECT_EQ(rd32(kBreakWord) % 0x1000, 0u);
  EXPECT_EQ(rd32(kHeapBase), brk0);
  EXPECT_EQ(check_heap(first_chunk()), "");
  // An aligned break whose new end is already on a page (top_pad 8): a
  // whole extra page.
  reset_world();
  fresh_heap_and_table(kArena + 0xFD8);
  wr64(kTopPad, 8);
  ASSERT_NE(guest_malloc(1), 0u);
  EXPECT_EQ(rd32(kBreakWord), kArena + 0xFD8 + 40 + 0x1000);
}

TEST_F(Heap, ExactSmallBinFitLeavesTheLastRemainder) {
  const u32 a = guest_malloc(40), guard1 = guest_malloc(8), b = guest_malloc(100), guard2 = guest_malloc(8);
  (void)guard1;
  (void)guard2;
  guest_free(b);  // 112 bytes into bin 14
  // 64 of it taken by the block search: the 48 left become the last remainder.
  ASSERT_EQ(guest_malloc(60), b);
  const u32 lr = rd32(kLrFwd);
  ASSERT_EQ(lr, b - 8 + 64);
  ASSERT_EQ(chunk_size(lr), 48u);
  guest_free(a);  // 48 bytes into bin 6
  EXPECT_EQ(rd32(kBins + 8 * 6 + 8), a - 8);
  EXPECT_EQ(rd32(kMap) & (1u << 1), 1u << 1);
  // A 48-byte request: the exact small bin wins over the remainder of the same size.
  const Call hit = call(kMalloc, {kState, 40});
  EXPECT_EQ(static_cast<u32>(hit.v0), a);
  EXPECT_EQ(hit.cycles, 49u);
  EXPECT_EQ(rd32(kLrFwd), lr);
  EXPECT_EQ(rd32(kLrBack), lr);
  EXPECT_EQ(check_heap(first_chunk()), "");
}

TEST_F(Heap, LastRemainderEqualAndSixteenLarger) {
  // A 160-byte free chunk split by a 64-byte request leaves a 96-byte last remainder.
  const u32 big = guest_malloc(150), guard = guest_malloc(8);
  (void)guard;
  guest_free(big);
  ASSERT_EQ(chunk_size(big - 8), 160u);
  const u32 x = guest_malloc(70);  // nb 80: from bin 20 by the block search, 80 left
  EXPECT_EQ(x, big);
  const u32 lr = rd32(kLrFwd);
  ASSERT_EQ(lr, big - 8 + 80);
  EXPECT_EQ(chunk_size(lr), 80u);
  EXPECT_EQ(check_heap(first_chunk()), "");
  // 16 larger than nb 64: split, a 16-byte remainder stays.
  const u32 y = guest_malloc(50);  // nb 64
  EXPECT_EQ(y, lr + 8);
  const u32 lr2 = rd32(kLrFwd);
  EXPECT_EQ(lr2, lr + 64);
  EXPECT_EQ(chunk_size(lr2), 16u);
  EXPECT_EQ(check_heap(first_chunk()), "");
  // Equal: handed out whole, the list emptied.
  const u32 z = guest_malloc(1);
  EXPECT_EQ(z, lr2 + 8);
  EXPECT_EQ(rd32(kLrFwd), kTop);
  EXPECT_EQ(rd32(kLrBack), kTop);
  EXPECT_EQ(check_heap(first_chunk()), "");
}

TEST_F(Heap, FreedChunksGoToTheBinsTheirSizesSelect) {
  struct Case {
    u32 request, size, bin, bit;
    u64 cycles;
  };
  const Case cases[] = {{0x1E0, 0x1F0, 62, 15, kFreeSmallBin},
                        {0x1F0, 0x200, 64, 16, kFreeEmptyLargeBin},
                        {0x29F0, 0x2A00, 112, 28, kFreeEmptyLargeBin}};
  for (const Case& k : cases) {
    reset_world();
    const u32 p = guest_malloc(k.request), guard = guest_malloc(8);
    (void)guard;
    ASSERT_EQ(chunk_size(p - 8), k.size);
    const Call r = call(kFree, {kState, p});
    ASSERT_TRUE(r.finished);
    SCOPED_TRACE(k.size);
    EXPECT_EQ(r.cycles, k.cycles);
    EXPECT_EQ(rd32(kBins + 8 * k.bin + 8), p - 8);
    EXPECT_EQ(rd32(kBins + 8 * k.bin + 12), p - 8);
    EXPECT_EQ(rd32(kMap), 1u << k.bit);
    EXPECT_EQ(check_heap(first_chunk()), "");
  }
  EXPECT_EQ(kBins + 8 * 62, 0x4F5C80u);
}

TEST_F(Heap, FreeMergesBothNeighbours) {
  const u32 a = guest_malloc(40), b = guest_malloc(40), c = guest_malloc(40), guard = guest_malloc(8);
  (void)guard;
  EXPECT_EQ(call(kFree, {kState, a}).cycles, kFreeSmallBin);  // 57
  EXPECT_EQ(call(kFree, {kState, c}).cycles, kFreeSmallBin);
  EXPECT_EQ(call(kFree, {kState, b}).cycles, kFreeMergeBoth);  // 73
  EXPECT_EQ(chunk_size(a - 8), 144u);
  EXPECT_EQ(rd32(kBins + 8 * bin_of(144) + 8), a - 8);
  EXPECT_EQ(check_heap(first_chunk()), "");
}

TEST_F(Heap, FreeNextToTheLastRemainderTakesItsPlace) {
  const u32 big = guest_malloc(150), guard = guest_malloc(8);
  (void)guard;
  guest_free(big);
  const u32 x = guest_malloc(40);  // split off the 160-byte chunk: 112 left as the last remainder
  ASSERT_EQ(x, big);
  ASSERT_EQ(rd32(kLrFwd), big - 8 + 48);
  guest_free(x);
  EXPECT_EQ(rd32(kLrFwd), big - 8);
  EXPECT_EQ(rd32(kLrBack), big - 8);
  EXPECT_EQ(chunk_size(big - 8), 160u);
  EXPECT_EQ(rd32(big), kTop);
  EXPECT_EQ(rd32(big + 4), kTop);
  EXPECT_EQ(check_heap(first_chunk()), "");
}

TEST_F(Heap, FreeIntoTheTopAndTheTrimThreshold) {
  wr64(kThreshold, 0x2000);
  const u32 a = guest_malloc(0x2800);
  const u32 brk = rd32(kBreakWord);
  // The whole heap becomes the top, 0x2FE8 bytes: two pages go back.
  const Call r = call(kFree, {kState, a});
  EXPECT_EQ(r.cycles, free_into_top_and_trim(kTrimGave));  // 263
  EXPECT_EQ(rd32(kTop), a - 8);
  EXPECT_EQ(rd32(kBreakWord), brk - 0x2000);
  EXPECT_EQ(check_heap(first_chunk()), "");
  // Below the threshold nothing is given back.
  reset_world();
  const u32 b = guest_malloc(0x100);
  const u32 brk2 = rd32(kBreakWord);
  EXPECT_EQ(call(kFree, {kState, b}).cycles, kFreeIntoTop);  // 42
  EXPECT_EQ(rd32(kBreakWord), brk2);
  EXPECT_EQ(rd32(kTop), b - 8);
}

TEST_F(Heap, TheLockRoutinesReturnAtOnce) {
  for (u32 routine : {kLock, kUnlock}) {
    const Call r = call(routine, {kState});
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.cycles, 2u) << std::hex << routine;
  }
}

TEST_F(Heap, FreeOfZeroReturnsBeforeTheLock) {
  const Call r = call(kFree, {kState, 0});
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(r.cycles, 4u);
  EXPECT_EQ(rd32(kTop), kBins);
}

// A top chunk of `size` bytes ending at the break.
void top_of(u32 size) {
  const u32 top = kTopOfChunk;
  wr32(kHeapBase, kArena);
  wr32(kTop, top);
  wr32(top + 4, size | 1);
  wr32(kBreakWord, top + size);
  wr32(kHeapSize, size + 8);
}

TEST_F(Heap, TrimOfTopChunks) {
  top_of(0x2010);
  Call r = call(kTrim, {kState, 0});
  EXPECT_EQ(r.v0, 1u);
  EXPECT_EQ(r.cycles, kTrimGave);  // 214
  EXPECT_EQ(chunk_size(rd32(kTop)), 0x1010u);
  // The break asked where it is, then to shrink by a page.
  ASSERT_EQ(g_files.calls.size(), 2u);
  EXPECT_EQ(g_files.calls[0].a0, 0u);
  EXPECT_EQ(g_files.calls[1].a0, sx(static_cast<u32>(-0x1000)));
  EXPECT_EQ(rd32(kBreakWord), kArena + 8 + 0x1010);
  EXPECT_EQ(rd32(kHeapSize), 0x2018u - 0x1000);
  // (0x1FF0 + 0xFEF) / 0x1000 - 1 is one page as well.
  reset_world();
  top_of(0x1FF0);
  r = call(kTrim, {kState, 0});
  EXPECT_EQ(r.v0, 1u);
  EXPECT_EQ(r.cycles, kTrimGave);
  EXPECT_EQ(chunk_size(rd32(kTop)), 0xFF0u);
  // Up to 0x1010 bytes there is no whole page: no break call at all.
  for (u32 size : {0x1010u, 0x20u}) {
    reset_world();
    top_of(size);
    r = call(kTrim, {kState, 0});
    EXPECT_EQ(r.v0, 0u);
    EXPECT_EQ(r.cycles, kTrimNoPage) << size;  // 150
    EXPECT_EQ(chunk_size(rd32(kTop)), size);
    EXPECT_EQ(rd32(kBreakWord), kArena + 8 + size);
    EXPECT_TRUE(g_files.calls.empty());
  }
  // The pad counts against the top.
  reset_world();
  top_of(0x2010);
  r = call(kTrim, {kState, 0x1000});
  EXPECT_EQ(r.v0, 0u);
  EXPECT_EQ(r.cycles, kTrimNoPage);
}

TEST_F(Heap, TrimGivesNothingWhenTheBreakMovedAndRepairsAFailedShrink) {
  top_of(0x5000);
  wr32(kBreakWord, kArena + 0x9000);  // someone else's area above the heap
  Call r = call(kTrim, {kState, 0});
  EXPECT_EQ(r.v0, 0u);
  EXPECT_EQ(r.cycles, kTrimMoved);  // 181
  EXPECT_EQ(chunk_size(rd32(kTop)), 0x5000u);
  EXPECT_EQ(rd32(kBreakWord), kArena + 0x9000);
  // The shrink refused: the top is measured against the break again and the
  // heap size recomputed from the base.
  reset_world();
  top_of(0x5000);
  wr32(kHeapSize, 0x1234);
  g_files.refuse_shrink = true;
  r = call(kTrim, {kState, 0});
  EXPECT_EQ(r.v0, 0u);
  EXPECT_EQ(r.cycles, kTrimRepaired);  // 241
  ASSERT_EQ(g_files.calls.size(), 3u);
  EXPECT_EQ(g_files.calls[1].a0, sx(static_cast<u32>(-0x4000)));
  EXPECT_EQ(g_files.calls[2].a0, 0u);
  EXPECT_EQ(chunk_size(rd32(kTop)), 0x5000u);
  EXPECT_EQ(rd32(kHeapSize), 0x5008u);
}

// guest_calloc_ctx: 7 to the allocation (here split off the top), 3 for its
// zero test, 6 for the usable size's; 3 words inline: 3 + 5 (the last three)
// + 4 back; 7 words: 3 + 6 + 4 (two pairs) and then the same 5 + 4; through
// guest_memset: 4 to it, 2 after it, 4 back. guest_memset of 0x2C bytes at a
// 16-aligned block: 4 + 2 + 6 + 3 to the 32-byte loop, one pass 7, 2 + 3 + 4
// + 3 for one 8-byte step, four bytes at 7, 2 + 2 to return.
constexpr u64 kCallocHead = kSmallToTop + kFromTop + 7 + 3 + 6;
constexpr u64 kMemset2C = 4 + 2 + 6 + 3 + 7 + 2 + 3 + 4 + 3 + 4 * 7 + 2 + 2;
// guest_memset of n bytes at an address that is not 16-aligned: 4 + 2 to the
// byte loop, 7 a byte, 2 + 2 to return.
constexpr u64 memset_bytes(u64 n) { return 4 + 2 + 7 * n + 2 + 2; }
constexpr u64 kCalloc3Words = kCallocHead + 3 + 5 + 4, kCalloc7Words = kCallocHead + 3 + 6 + 4 + 5 + 4;
constexpr u64 kCallocMemset = kCallocHead + 4 + kMemset2C + 2 + 4;

TEST_F(Heap, CallocZeroesInlineOrThroughMemset) {
  struct Case {
    u32 n, size, chunk;
    bool memset;
    u64 cycles;
  };
  const Case cases[] = {{3, 4, 16, false, kCalloc3Words},  {1, 0x1C, 32, false, kCalloc7Words},
                        {1, 0x14, 32, false, kCalloc7Words}, {1, 0x2C, 48, true, kCallocMemset},
                        {4, 9, 48, true, kCallocMemset},     {0, 5, 16, false, kCalloc3Words}};
  for (const Case& k : cases) {
    reset_world();
    // Leave garbage where the block will be.
    const u32 junk = guest_malloc(k.n * k.size);
    std::memset(ram(junk), 0xEE, chunk_size(junk - 8) - 4);
    guest_free(junk);
    harness::reset_run();
    const Call r = call(kCalloc, {kState, k.n, k.size});
    ASSERT_TRUE(r.finished);
    const u32 p = static_cast<u32>(r.v0);
    ASSERT_EQ(p, junk);
    SCOPED_TRACE(testing::Message() << k.n << " x " << k.size);
    EXPECT_EQ(r.cycles, k.cycles);
    EXPECT_EQ(chunk_size(p - 8), k.chunk);
    for (u32 i = 0; i < k.chunk - 4; ++i) ASSERT_EQ(*ram(p + i), 0) << i;
    const auto& seen = harness::probes();
    EXPECT_EQ(std::find(seen.begin(), seen.end(), kMemset) != seen.end(), k.memset);
  }
}

TEST_F(Heap, CallocOfThreeByFourStoresThreeWords) {
  const u32 junk = guest_malloc(12);
  std::memset(ram(junk), 0xEE, 12);
  wr32(junk + 12, 0xDDDDDDDD);  // the next chunk's prev_size word stays
  guest_free(junk);
  // The chunk returns to the top; the same block comes back.
  const u32 p = guest_calloc(3, 4);
  ASSERT_EQ(p, junk);
  for (u32 i = 0; i < 12; ++i) EXPECT_EQ(*ram(p + i), 0);
}

// ---- exhaustion ---------------------------------------------------------------------

TEST_F(Heap, ExhaustedBreakGivesZero) {
  for (u32 word : {0u, 77u}) {
    reset_world();
    g_files.limit = 0;
    g_files.error_word = word;
    wr32(kState, 0);
    const Call r = call(kMalloc, {kState, 100});
    const u32 p = static_cast<u32>(r.v0);
    EXPECT_EQ(p, 0u);
    const u64 failed = kSmallToTop + grown_and_failed(refused_growth(word ? kSbrkFailCopied : kSbrkFail));
    EXPECT_EQ(r.cycles, failed);
    // calloc passes the 0 on: 7 to the allocation, 3 for the test, 4 back.
    const Call z = call(kCalloc, {kState, 4, 25});
    EXPECT_EQ(z.v0, 0u);
    EXPECT_EQ(z.cycles, 7 + failed + 3 + 4);
    // The break routine records 12 itself; the wrapper copies a set word over it.
    EXPECT_EQ(rd32(kState), word ? word : 12u);
    EXPECT_EQ(rd32(kTop), kBins);
  }
}

// A request near 2^31: nb = (n + 19) & ~15 is compared unsigned, so it is a
// large request the break cannot serve, not a small one.
TEST_F(Heap, ARequestNear2To31IsLargeAndFails) {
  for (u32 n : {0x7FFFFFF0u, 0xFFFFFFE0u}) {
    SCOPED_TRACE(n);
    reset_world();
    wr32(kState, 0);
    const Call r = call(kMalloc, {kState, sx(n)});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(static_cast<u32>(r.v0), 0u);
  }
}

TEST_F(Heap, SbrkCtxCopiesTheErrorWordOnlyOnFailure) {
  struct Case {
    u32 limit, word;
    u64 v0;
    u32 error;
    u64 cycles;
  };
  const Case cases[] = {{0xFFFFFFFF, 9, sx(kArena + 0x18), 0, kSbrkOk},
                        {0, 0, ~0ull, 12, kSbrkFail},
                        {0, 9, ~0ull, 9, kSbrkFailCopied}};
  for (const Case& k : cases) {
    reset_world();
    g_files.limit = k.limit;
    g_files.error_word = k.word;
    wr32(kErrorWord, 5);  // cleared before the call
    const Call r = call(kSbrkCtx, {kState, 64});
    EXPECT_EQ(r.v0, k.v0);
    EXPECT_EQ(r.cycles, k.cycles);
    EXPECT_EQ(rd32(kState), k.error);
    EXPECT_EQ(rd32(kErrorWord), k.v0 == ~0ull ? k.word : 0u);
  }
}

TEST_F(Heap, ABreakThatDoesNotJoinClosesTheOldTop) {
  const u32 a = guest_malloc(100);
  ASSERT_NE(a, 0u);
  const u32 old_top = rd32(kTop), old_size = chunk_size(old_top);
  // Someone takes memory above the heap; the next growth is not contiguous.
  wr32(kBreakWord, rd32(kBreakWord) + 0x100);
  const u32 b = guest_malloc(0x2000);
  ASSERT_NE(b, 0u);
  const u32 closed = (old_size - 12) & ~15u;
  EXPECT_EQ(chunk_size(old_top), closed);
  // Two fenceposts of size 4; freeing the old top cleared the first one's in-use bit.
  EXPECT_EQ(rd32(old_top + closed + 4), 4u);
  EXPECT_EQ(rd32(old_top + closed + 8), 5u);
  EXPECT_EQ(rd32(old_top + closed), closed);
  // The old top's rest went to a bin.
  EXPECT_EQ(rd32(kBins + 8 * bin_of(closed) + 8), old_top);
}

TEST_F(Heap, ATinyOldTopMakesTheNewTopUnusable) {
  ASSERT_NE(guest_malloc(100), 0u);
  // An 8-byte top at the break, then someone else's area above it.
  const u32 t = rd32(kTop);
  wr32(t + 4, 8 | 1);
  wr32(kBreakWord, t + 8 + 0x40);
  EXPECT_EQ(guest_malloc(64), 0u);
  EXPECT_EQ(rd32(rd32(kTop) + 4), 1u);
  EXPECT_EQ(guest_malloc(1), 0u);
}

// ---- the seeded sequence with the checker -------------------------------------------

struct Block {
  u32 p, n;
  u8 fill;
};

void run_sequence(u32 seed, harness::Mode mode, std::vector<u8>* final_memory) {
  reset_world();
  wr64(kThreshold, 0x4000);
  std::mt19937 g(seed);
  std::vector<Block> live;
  u32 first = 0;
  for (int step = 0; step < 400; ++step) {
    const u32 op = g() % 10;
    if (op < 4 || live.empty()) {
      const u32 n = g() % 3 == 0 ? g() % 0x3000 : g() % 300;
      const u32 p = guest_malloc(n, mode);
      ASSERT_NE(p, 0u) << step;
      ASSERT_EQ(p % 16, 0u);
      ASSERT_GE(chunk_size(p - 8) - 4, n);
      const u8 fill = static_cast<u8>(g());
      std::memset(ram(p), fill, n);
      live.push_back({p, n, fill});
    } else if (op < 6) {
      const u32 n = g() % 20 + 1, size = g() % 40;
      const u32 p = guest_calloc(n, size, mode);
      ASSERT_NE(p, 0u) << step;
      for (u32 i = 0; i < n * size; ++i) ASSERT_EQ(*ram(p + i), 0) << step;
      const u8 fill = static_cast<u8>(g());
      std::memset(ram(p), fill, n * size);
      live.push_back({p, n * size, fill});
    } else if (op < 9) {
      const size_t i = g() % live.size();
      guest_free(live[i].p, mode);
      live.erase(live.begin() + static_cast<long>(i));
    } else {
      ASSERT_TRUE(call(kTrim, {kState, g() % 0x2000}, mode).finished);
    }
    if (first == 0) first = first_chunk();
    const std::string bad = check_heap(first);
    ASSERT_EQ(bad, "") << "step " << step;
    for (const Block& b : live)
      for (u32 i = 0; i < b.n; ++i) ASSERT_EQ(*ram(b.p + i), b.fill) << "step " << step;
  }
  if (final_memory) final_memory->assign(ram(0x4F5000), ram(0x4F6000));
}

TEST_F(Heap, SeededSequenceKeepsTheInvariants) {
  for (u32 seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    run_sequence(seed, harness::Mode::plain, nullptr);
  }
}

TEST_F(Heap, SeededSequenceIsTheSameInEveryMode) {
  std::vector<u8> plain, deep, leave;
  run_sequence(7, harness::Mode::plain, &plain);
  run_sequence(7, harness::Mode::depth192, &deep);
  run_sequence(7, harness::Mode::forced_leave, &leave);
  EXPECT_TRUE(plain == deep);
  EXPECT_TRUE(plain == leave);
}

// ---- loop charges -------------------------------------------------------------------

// Frees into one large bin already holding k larger chunks: 7 a chunk passed.
TEST_F(Heap, FreeBinWalkChargesSevenPerChunkPassed) {
  std::vector<u64> cycles;  // from one larger chunk on: an empty bin takes another path
  for (u32 k = 1; k < 4; ++k) {
    reset_world();
    std::vector<u32> big;
    for (u32 i = 0; i < k; ++i) {
      big.push_back(guest_malloc(0x430 - 16 * i - 8));  // chunks of 0x430, 0x420, 0x410: bin 72
      guest_malloc(8);
    }
    const u32 small = guest_malloc(0x400 - 8);  // the smallest of bin 72
    guest_malloc(8);
    for (u32 b : big) guest_free(b);
    const Call r = call(kFree, {kState, small});
    ASSERT_TRUE(r.finished);
    ASSERT_EQ(check_heap(first_chunk()), "");
    cycles.push_back(r.cycles);
  }
  for (u32 k = 1; k < 3; ++k) EXPECT_EQ(cycles[k] - cycles[k - 1], 7u) << k;
  EXPECT_EQ(cycles[0], free_large_bin_past(1));  // 63
}

// Too-small chunks in the searched bin: 16 each in the block search, after
// the first walk of the request's own bin (12 each) stopped at the fit.
TEST_F(Heap, MallocBinWalkChargesSixteenPerTooSmallChunk) {
  std::vector<u64> cycles;
  for (u32 k = 0; k < 4; ++k) {
    reset_world();
    std::vector<u32> smalls;
    // Chunks of 0x400-0x43F share bin 72 (56 + size / 64).
    for (u32 i = 0; i < k; ++i) {
      smalls.push_back(guest_malloc(0x400 - 8));  // 0x400-byte chunks
      guest_malloc(8);
    }
    const u32 fit = guest_malloc(0x430 - 8);  // 0x430, the same bin, larger
    guest_malloc(8);
    for (u32 s : smalls) guest_free(s);
    guest_free(fit);
    // A request of 0x420 searches bin 72 from its smallest end.
    const Call r = call(kMalloc, {kState, 0x420 - 8});
    ASSERT_TRUE(r.finished);
    ASSERT_EQ(static_cast<u32>(r.v0), fit);
    cycles.push_back(r.cycles);
  }
  for (u32 k = 1; k < 4; ++k) EXPECT_EQ(cycles[k] - cycles[k - 1], 16u + 12u) << k;
}

// A large request whose bin holds a chunk of its own size takes that chunk
// whole from the first walk: 12 for each too-small chunk before it.
TEST_F(Heap, MallocLargeBinTakesAnExactChunkWhole) {
  const struct {
    u32 chunk, before;  // the fitting chunk's size, the 0x400 chunks ahead of it
    u64 cycles;
  } cases[] = {{0x420, 0, 67}, {0x420, 2, 67 + 2 * 12}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.chunk << " after " << k.before);
    reset_world();
    std::vector<u32> smalls;
    for (u32 i = 0; i < k.before; ++i) {
      smalls.push_back(guest_malloc(0x400 - 8));
      guest_malloc(8);
    }
    const u32 fit = guest_malloc(k.chunk - 8);
    guest_malloc(8);
    for (u32 p : smalls) guest_free(p);
    guest_free(fit);
    const Call r = call(kMalloc, {kState, 0x420 - 8});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(static_cast<u32>(r.v0), fit);
    EXPECT_EQ(r.cycles, k.cycles);
  }
}

// Empty blocks skipped in the bitmap search: 7 each.
TEST_F(Heap, MallocBlockSkipChargesSevenPerBlock) {
  std::vector<u64> cycles;
  const u32 sizes[] = {0x300, 0x400, 0x600, 0x900};  // bins 68, 72, 80, 92: blocks 17, 18, 20, 23
  for (u32 k = 0; k < 4; ++k) {
    reset_world();
    const u32 p = guest_malloc(sizes[k] - 8);
    guest_malloc(8);
    guest_free(p);
    // A 32-byte request: bin 4's block 1 is empty; the search skips to the block that holds p.
    const Call r = call(kMalloc, {kState, 20});
    ASSERT_TRUE(r.finished);
    cycles.push_back(r.cycles);
  }
  EXPECT_EQ(cycles[1] - cycles[0], 7u);
  EXPECT_EQ(cycles[2] - cycles[1], 14u);
  EXPECT_EQ(cycles[3] - cycles[2], 21u);
}

// ---- three modes on single routines -------------------------------------------------

// `prepare` builds the heap and may name the block for a1 (0: keep start_a1).
harness::Setup heap_setup(u32 routine, std::function<u32()> prepare, u32 start_a1, u32 start_a2 = 0) {
  return harness::Setup{[prepare, start_a1, start_a2](EeContext& c) {
                          std::memset(ram(kArena), 0xA5, kArenaSize);
                          std::memset(ram(kState), 0, 0x1000);
                          fresh_heap_and_table();
                          g_files = FileLevel{};
                          const u32 block = prepare();
                          harness::reset_run();
                          c = EeContext{};
                          c.budget = ps2::kMaxSlice;
                          c.gpr[a0].lo = kState;
                          c.gpr[a1].lo = block ? block : start_a1;
                          c.gpr[a2].lo = start_a2;
                          c.gpr[sp].lo = kSp;
                          c.gpr[s0].lo = 0x1111;
                          c.gpr[s7].lo = 0x7777;
                        },
                        world_regions(), 1000000, heap_writes(routine)};
}

TEST_F(Heap, EveryHeapRoutineAgreesInTheThreeModes) {
  auto with_blocks = []() -> u32 {
    const u32 a = guest_malloc(40), b = guest_malloc(0x500);
    guest_malloc(40);
    guest_malloc(8);
    guest_free(b);
    guest_free(a);
    return 0;
  };
  auto nothing = []() -> u32 { return 0; };
  EXPECT_TRUE(harness::same_in_all_modes(kMalloc, heap_setup(kMalloc, nothing, 24)));
  EXPECT_TRUE(harness::same_in_all_modes(kMalloc, heap_setup(kMalloc, with_blocks, 0x300)));
  EXPECT_TRUE(harness::same_in_all_modes(kMalloc, heap_setup(kMalloc, with_blocks, 30)));
  EXPECT_TRUE(harness::same_in_all_modes(kMalloc, heap_setup(kMalloc, with_blocks, 0x4000)));
  EXPECT_TRUE(harness::same_in_all_modes(kCalloc, heap_setup(kCalloc, with_blocks, 7, 9)));
  EXPECT_TRUE(harness::same_in_all_modes(kCalloc, heap_setup(kCalloc, with_blocks, 3, 4)));
  // b between a free a and an allocated chunk; then a large one into a sorted bin.
  EXPECT_TRUE(harness::same_in_all_modes(kFree, heap_setup(kFree, []() -> u32 {
                                           const u32 a = guest_malloc(40), b = guest_malloc(40);
                                           guest_malloc(40);
                                           guest_free(a);
                                           return b;
                                         },
                                                           0)));
  EXPECT_TRUE(harness::same_in_all_modes(kFree, heap_setup(kFree, []() -> u32 {
                                           const u32 a = guest_malloc(0x3F0), b = guest_malloc(0x300);
                                           guest_malloc(8);
                                           const u32 c = guest_malloc(0x3E0);
                                           guest_malloc(8);
                                           guest_free(a);
                                           guest_free(c);
                                           return b;
                                         },
                                                           0)));
  EXPECT_TRUE(harness::same_in_all_modes(kTrim, heap_setup(kTrim, []() -> u32 {
                                           top_of(0x5010);
                                           return 0;
                                         },
                                                           0)));
  EXPECT_TRUE(harness::same_in_all_modes(kExtendTop, heap_setup(kExtendTop, nothing, 0x40)));
  EXPECT_TRUE(harness::same_in_all_modes(kSbrkCtx, heap_setup(kSbrkCtx, nothing, 0x40)));
  EXPECT_TRUE(harness::same_in_all_modes(kLock, heap_setup(kLock, nothing, 0)));
  EXPECT_TRUE(harness::same_in_all_modes(kUnlock, heap_setup(kUnlock, nothing, 0)));
}

// ---- leaves against the host ----------------------------------------------------------

constexpr u32 kWin = 0x100000, kWinSize = 0x1000;

using Leaves = Heap;

std::vector<u8> window(u32 seed) {
  std::mt19937 g(seed);
  std::vector<u8> w(kWinSize);
  for (u8& b : w) b = static_cast<u8>(g());
  return w;
}

// guest_memchr's cycles: 4 (and 3 more from 16 bytes on), 17 to set up the
// blocks and 15 a block, 2 into the byte scan (4 more when it has bytes), 5 a
// byte, 2 to return.
u64 memchr_cycles(const u8* base, u32 s, u32 n, u8 ch) {
  u64 cyc = 4;
  auto bytes = [&](u32 p, u32 cnt) -> u64 {
    cyc += 2;
    if (cnt == 0) return cyc + 2;
    cyc += 4;
    for (u32 k = 0; k < cnt; ++k)
      if (base[p - kWin + k] == ch) return cyc + 5ull * k + 3 + 2;
    return cyc + 5ull * cnt + 2;
  };
  if (n < 16) return bytes(s, n);
  cyc += 3;
  if (s & 15) return bytes(s, n);
  cyc += 17;
  u32 p = s, cnt = n;
  for (;;) {
    cyc += 11;
    if (std::memchr(base + (p - kWin), ch, 16)) {
      cyc += 2;
      return bytes(p, cnt);
    }
    cyc += 4;
    cnt -= 16, p += 16;
    if (cnt < 16) {
      cyc += 2;
      return bytes(p, cnt);
    }
  }
}

TEST_F(Leaves, MemchrAgainstHostMemchr) {
  u32 row = 0;
  for (u32 off = 0; off < 16; off += 3)
    for (u32 n = 0; n <= 40; ++n)
      for (int variant = 0; variant < 3; ++variant) {
        std::vector<u8> img = window(row);
        const u32 s = kWin + 0x100 + off;
        u32 ch = img[(s - kWin) + (n ? (row * 7) % n : 0)];
        if (variant == 1) ch = 0x1FF, img[(s - kWin) + n / 2] = 0xFF;  // only the low byte counts
        if (variant == 2) {  // absent
          ch = 0x33;
          for (u32 i = 0; i < n; ++i)
            if (img[s - kWin + i] == 0x33) img[s - kWin + i] = 0x34;
        }
        std::memcpy(ram(kWin), img.data(), img.size());
        const void* host = std::memchr(img.data() + (s - kWin), static_cast<int>(ch & 0xFF), n);
        const u32 want = host ? kWin + static_cast<u32>(static_cast<const u8*>(host) - img.data()) : 0;
        const Call r = call(kMemchr, {s, ch, n});
        SCOPED_TRACE(testing::Message() << "offset " << off << " n " << n << " variant " << variant);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.v0, want);
        EXPECT_EQ(r.cycles, memchr_cycles(img.data(), s, n, static_cast<u8>(ch)));
        ++row;
      }
}

TEST_F(Leaves, MemchrEdgeCases) {
  std::memset(ram(kWin), 1, 64);
  // n = 0 reads nothing; c in the 16th byte of an aligned block.
  EXPECT_EQ(call(kMemchr, {kWin, 1, 0}).v0, 0u);
  *ram(kWin + 15) = 9;
  EXPECT_EQ(call(kMemchr, {kWin, 9, 16}).v0, kWin + 15);
  // Large and unaligned: bytes all the way.
  std::memset(ram(kWin), 1, 0x400);
  *ram(kWin + 0x3F0) = 7;
  const Call r = call(kMemchr, {kWin + 1, 7, 0x3FF});
  EXPECT_EQ(r.v0, kWin + 0x3F0);
  EXPECT_EQ(r.cycles, 4 + 3 + 2 + 4 + 5ull * (0x3EF) + 3 + 2);
}

// guest_memmove's cycles from its block layout.
u64 memmove_cycles(u32 d, u32 s, u32 n) {
  u64 cyc = 5;
  if (s < d) {
    cyc += 3;
    if (d < s + n) return cyc + 4 + 1 + 7ull * n + 2;
  }
  cyc += 3;
  u32 m = n;
  if (n >= 32) {
    cyc += 3;
    if (((s | d) & 15) == 0) {
      cyc += 2 + 11ull * (n / 32) + 3 + 7ull * ((n % 32) / 8) + 1;
      m = n % 8;
    }
  }
  return cyc + 4 + (m == 0 ? 2 : 7ull * m + 2);
}

TEST_F(Leaves, MemmoveAgainstHostMemmove) {
  u32 row = 0;
  const int shifts[] = {-33, -17, -16, -3, -1, 1, 2, 16, 17, 40, 300};
  std::vector<u32> lengths;
  for (u32 n = 0; n <= 40; ++n) lengths.push_back(n);
  for (u32 n : {63u, 64u, 100u, 255u}) lengths.push_back(n);
  for (u32 so : {0u, 1u, 8u, 15u})
    for (int sh : shifts)
      for (u32 n : lengths) {
        const std::vector<u8> img = window(row + 1000);
        const u32 s = kWin + 0x400 + so, d = static_cast<u32>(static_cast<i32>(s) + sh);
        std::vector<u8> want = img;
        std::memmove(want.data() + (d - kWin), want.data() + (s - kWin), n);
        std::memcpy(ram(kWin), img.data(), img.size());
        const Call r = call(kMemmove, {d, s, n});
        SCOPED_TRACE(testing::Message() << "src +" << so << " shift " << sh << " n " << n);
        ASSERT_TRUE(r.finished);
        ASSERT_EQ(std::memcmp(ram(kWin), want.data(), kWinSize), 0);
        EXPECT_EQ(r.v0, d);
        EXPECT_EQ(r.cycles, memmove_cycles(d, s, n));
        ++row;
      }
}

TEST_F(Leaves, IsinfAgainstHostIsinf) {
  std::vector<u64> patterns = {0x7FF0000000000000ull, 0xFFF0000000000000ull, 0x7FF0000000000001ull,
                               0x7FEFFFFFFFFFFFFFull, 0x7FF8000000000000ull, 0xFFF8000000000000ull,
                               0x7FF0000100000000ull, 0xFFFFFFFFFFFFFFFFull, 0, 0x8000000000000000ull,
                               0x3FF0000000000000ull, 0x0000000000000001ull, 0x7FF00000FFFFFFFFull};
  std::mt19937_64 g(5);
  for (int i = 0; i < 200; ++i) patterns.push_back(g());
  for (u64 bits : patterns) {
    double d;
    std::memcpy(&d, &bits, 8);
    const Call r = call(kIsinf, {bits});
    EXPECT_EQ(r.v0, std::isinf(d) ? 1u : 0u) << std::hex << bits;
    EXPECT_EQ(r.cycles, 18u);
    // The scratch registers as the guest leaves them.
    u32 h = static_cast<u32>(bits >> 32) & 0x7FFFFFFF;
    if (static_cast<u32>(bits)) h |= 1;
    const u32 t = 0x7FF00000u - h;
    const EeContext& c = ps2::live_context;
    EXPECT_EQ(c.gpr[a1].lo, 0x7FF00000u);
    EXPECT_EQ(c.gpr[v1].lo, sx(0u - t));
    EXPECT_EQ(c.gpr[a0].lo, static_cast<u64>((t | (0u - t)) >> 31));
  }
}

TEST_F(Leaves, MbtowcAgainstHostMbtowcInTheCLocale) {
  const u32 out = kWin, str = kWin + 0x10;
  // Charges from the layout: 3 to the result-pointer test (1 more without
  // one), 2 for the string's test, 2 for the count's, 5 for the byte, 2 back.
  constexpr u64 kNoString = 3 + 2 + 2, kNoCount = 3 + 2 + 2 + 2, kOneByte = 3 + 2 + 2 + 5 + 2;
  std::mbtowc(nullptr, nullptr, 0);
  // A null string, a zero count.
  Call r = call(kMbtowc, {kState, out, 0, 4});
  EXPECT_EQ(static_cast<i64>(r.v0), std::mbtowc(nullptr, nullptr, 4));
  EXPECT_EQ(r.cycles, kNoString);
  *ram(str) = 'A';
  wchar_t wc = 0;
  // No byte holds no whole character: -1, as the C standard has it (some
  // hosts answer 0).
  r = call(kMbtowc, {kState, out, str, 0});
  EXPECT_EQ(static_cast<i64>(r.v0), -1);
  EXPECT_EQ(r.cycles, kNoCount);
  for (u32 b = 0; b < 0x80; ++b) {
    *ram(str) = static_cast<u8>(b);
    wr32(out, 0xEEEEEEEE);
    r = call(kMbtowc, {kState, out, str, 1});
    const int host = std::mbtowc(&wc, reinterpret_cast<const char*>(ram(str)), 1);
    ASSERT_EQ(static_cast<i64>(r.v0), host) << b;
    ASSERT_EQ(rd32(out), static_cast<u32>(wc)) << b;
    ASSERT_EQ(r.cycles, kOneByte) << b;
  }
  // Without a result pointer the character goes to the routine's own frame.
  *ram(str) = 'z';
  wr32(kSp - 16, 0);
  r = call(kMbtowc, {kState, 0, str, 1});
  EXPECT_EQ(r.v0, 1u);
  EXPECT_EQ(r.cycles, kOneByte + 1);
  EXPECT_EQ(rd32(kSp - 16), static_cast<u32>('z'));
  // Bytes from 0x80 are single characters too.
  *ram(str) = 0xE9;
  EXPECT_EQ(call(kMbtowc, {kState, out, str, 1}).v0, 1u);
  EXPECT_EQ(rd32(out), 0xE9u);
}

// An indirect call (JALR) from the host, as a stream or a table would make it.
Call call_indirect(u32 target, std::vector<u64> args) {
  EeContext& c = ps2::live_context;
  for (size_t i = 0; i < args.size(); ++i) c.gpr[a0 + i].lo = args[i];
  c.gpr[sp].lo = kSp;
  c.gpr[ra].lo = 0x1000;
  c.pc = target;
  const u64 before = ps2::cycle_now();
  const Spans writes = call_writes(target, args);
  const std::size_t from = harness::stores().size();
  ee_call_indirect(c, target, 1);
  harness::check_stores(from, writes, 0, kSp, "indirect call");
  harness::Outcome o;
  harness::drive(harness::Mode::plain, 100000, o, writes);
  return {c.gpr[v0].lo, ps2::cycle_now() - before, o.finished};
}

TEST_F(Leaves, LocaleRoutines) {
  std::strcpy(reinterpret_cast<char*>(ram(0x5F4F78)), "C");
  std::strcpy(reinterpret_cast<char*>(ram(0x5F4F68)), "POSIX");
  std::strcpy(reinterpret_cast<char*>(ram(kWin)), "POSIX");
  std::strcpy(reinterpret_cast<char*>(ram(kWin + 0x10)), "de_DE");
  std::strcpy(reinterpret_cast<char*>(ram(kWin + 0x20)), "C");
  Call r = call_indirect(kSetlocale, {kState, 3, kWin});
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(r.v0, 0x5F4F78u);
  EXPECT_EQ(rd32(kState + 0x30), 3u);
  EXPECT_EQ(rd32(kState + 0x34), kWin);
  r = call_indirect(kSetlocale, {kState, 5, kWin + 0x10});
  EXPECT_EQ(r.v0, 0u);
  EXPECT_EQ(rd32(kState + 0x30), 3u);
  r = call_indirect(kSetlocale, {kState, 6, kWin + 0x20});
  EXPECT_EQ(r.v0, 0x5F4F78u);
  EXPECT_EQ(rd32(kState + 0x34), kWin + 0x20);
  r = call_indirect(kSetlocale, {kState, 7, 0});
  EXPECT_EQ(r.v0, 0x5F4F78u);
  EXPECT_EQ(rd32(kState + 0x30), 6u);
  EXPECT_EQ(call(kLocaleconvCtx, {0}).v0, 0x5F4F38u);
  EXPECT_EQ(call(kLocaleconv, {}).v0, 0x5F4F38u);
  // From the placed layout: 3; and 6 to the call, 3 after it.
  EXPECT_EQ(call(kLocaleconvCtx, {0}).cycles, 3u);
  EXPECT_EQ(call(kLocaleconv, {}).cycles, 6u + 3 + 3);
}

// guest_setlocale_ctx's charges on each path, with names at odd addresses so
// that guest_strcmp compares byte by byte: 4 + 2 into its byte loop, 10 a
// matching byte, then 5 when the name ends or 8 at a differing byte.
// setlocale: 11 to the name test, then 3 to each comparison and 2 for its
// result; 2 storing, 3 on the accepted result, 1 on the rejected one; 7 back.
TEST_F(Leaves, SetlocaleChargesOnEachPath) {
  constexpr u32 kFirst = 0x5F4F78, kSecond = 0x5F4F68;
  std::strcpy(reinterpret_cast<char*>(ram(kFirst)), "C");
  std::strcpy(reinterpret_cast<char*>(ram(kSecond)), "POSIX");
  auto strcmp_cycles = [](u64 matched, bool ended) { return 4 + 2 + 10 * matched + (ended ? 5 : 8); };
  struct Case {
    const char* name;  // nullptr: a2 = 0
    u64 v0, cycles;
  };
  const Case cases[] = {
      {nullptr, kFirst, 11 + 3 + 7},
      {"C", kFirst, 11 + 3 + strcmp_cycles(1, true) + 2 + 2 + 3 + 7},
      {"POSIX", kFirst, 11 + 3 + strcmp_cycles(0, false) + 2 + 3 + strcmp_cycles(5, true) + 2 + 2 + 3 + 7},
      {"de_DE", 0, 11 + 3 + strcmp_cycles(0, false) + 2 + 3 + strcmp_cycles(0, false) + 2 + 1 + 7},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name ? k.name : "(none)");
    wr32(kState + 0x30, 0);
    if (k.name) std::strcpy(reinterpret_cast<char*>(ram(kWin + 1)), k.name);
    const Call r = call_indirect(kSetlocale, {kState, 4, k.name ? kWin + 1 : 0});
    ASSERT_TRUE(r.finished);
    EXPECT_EQ(r.v0, k.v0);
    EXPECT_EQ(r.cycles, k.cycles);
    EXPECT_EQ(rd32(kState + 0x30), k.name && k.v0 ? 4u : 0u);
  }
}

// ---- the file-level wrappers ---------------------------------------------------------

// Their charges from the layouts: the head to the file-level call (11; 10
// for fstat, whose call moves one argument less; 9 for close), then 3 for
// the -1 test and 5 back; a -1 adds 3 for the error word's test and 1 to
// copy a set word. Close restores ra before its -1 test (4), returns in 4
// and copies in 2.
constexpr u64 kWrapperHead = 11, kFstatHead = 10, kCloseHead = 9;
constexpr u64 kWrapperKept = 3 + 5, kWrapperFailed = kWrapperKept + 3, kWrapperCopied = kWrapperFailed + 1;
constexpr u64 kWrapperTails[] = {kWrapperKept, kWrapperFailed, kWrapperCopied};
constexpr u64 kCloseTails[] = {4 + 4, 4 + 3 + 4, 4 + 3 + 2 + 4};

TEST_F(Leaves, WrappersKeepTheErrorCode) {
  struct W {
    u32 routine, callee;
    std::vector<u64> args;
    u64 head;
    const u64* tails;  // result kept, -1 with the word 0, -1 with it copied
  };
  const W wrappers[] = {{kWriteCtx, kSysWrite, {kState, 5, kWin, 4}, kWrapperHead, kWrapperTails},
                        {kCloseCtx, kSysClose, {kState, 5}, kCloseHead, kCloseTails},
                        {kLseekCtx, kSysLseek, {kState, 5, 10, 1}, kWrapperHead, kWrapperTails},
                        {kReadCtx, kSysRead, {kState, 5, kWin, 4}, kWrapperHead, kWrapperTails},
                        {kFstatCtx, kSysFstat, {kState, 5, kWin}, kFstatHead, kWrapperTails}};
  for (const W& w : wrappers)
    for (int k = 0; k < 3; ++k) {
      reset_world();
      g_files.results[w.callee] = k == 0 ? 4 : ~0ull;
      g_files.error_word = k == 2 ? 21 : 0;
      wr32(kErrorWord, 99);
      wr32(kState, 3);
      const Call r = call(w.routine, w.args);
      SCOPED_TRACE(testing::Message() << std::hex << w.routine << " case " << k);
      EXPECT_EQ(r.v0, k == 0 ? 4u : ~0ull);
      EXPECT_EQ(r.cycles, w.head + w.tails[k]);
      EXPECT_EQ(rd32(kState), k == 2 ? 21u : 3u);
      EXPECT_EQ(rd32(kErrorWord), k == 2 ? 21u : 0u);
      // The arguments shifted down one register.
      ASSERT_EQ(g_files.calls.size(), 1u);
      EXPECT_EQ(g_files.calls[0].target, w.callee);
      EXPECT_EQ(g_files.calls[0].a0, 5u);
      if (w.args.size() > 2) {
        EXPECT_EQ(g_files.calls[0].a1, w.args[2]);
      }
    }
}

// ---- streams ----------------------------------------------------------------------

using Streams = Heap;
constexpr u32 kStream0 = kState + 0x1E4, kStream1 = kState + 0x23C, kStream2 = kState + 0x294;

// Charges of the stream routines from their layouts.
// guest_stream_init: 22 words, no branch. guest_stream_setup: 16 to the
// first init, 5 to each of the others, 10 after the last.
constexpr u64 kInitCycles = 22, kSetupCycles = 16 + 5 + 5 + 10 + 3 * kInitCycles;
// guest_stream_block_alloc: 10 to the allocation, 2 for its test, 9 to the
// zero fill of the streams (at block + 12, so byte by byte), 1 + 6 back; a
// failed allocation goes from the test to the 6.
constexpr u64 block_alloc_cycles(u64 malloc, u64 count) {
  return 10 + malloc + 2 + 9 + memset_bytes(count * 0x58) + 1 + 6;
}
constexpr u64 block_alloc_failed(u64 malloc) { return 10 + malloc + 2 + 6; }
// guest_stream_find_free: 8 to the set-up test (taken once set up; else 2
// to the call, the set-up and 2 after it), 1 + 5 into a block, 5 a stream in
// use, 3 for the free one's flags, 15 claiming it, 5 back. At a block's end
// 3 for its link; without a next block 3 to the allocation, 3 for its result
// and on to the block's 1 + 5, or 4 to the 5 back when it failed.
constexpr u64 kFindFreeHead = 8, kFindFreeSetup = 8 + 2 + kSetupCycles + 2;
constexpr u64 kFindFreeBlock = 1 + 5, kFindFreeClaim = 3 + 15 + 5;
// guest_stream_walk: 12 to the block loop, 3 for a block's count (and 1
// into its streams), 9 a stream in use (3, 2 to the call, 1 after, 3), 6 one
// that is not (3, 3), 3 for the next block's test, 10 back.
constexpr u64 walk_cycles(std::initializer_list<std::pair<u64, u64>> blocks) {  // {in use, not} a block
  u64 n = 12 + 10;
  for (const auto& [used, unused] : blocks) n += 3 + (used + unused ? 1 : 0) + 9 * used + 6 * unused + 3;
  return n;
}
// guest_fflush of a stream: 7 to the stream test, 3 + 3 for its state and
// set-up, 6 for the write mode and buffer (and out, 5 back, when neither),
// 2 + 8 to the write loop, 13 a round, 5 back. A round whose write took
// nothing: 5 to the call, 2 for its result, 5 marking the stream, 5 back.
constexpr u64 kFflushIdle = 7 + 3 + 3 + 6 + 5;
constexpr u64 fflush_rounds(u64 rounds) { return 7 + 3 + 3 + 6 + 2 + 8 + 13 * rounds + 5; }
constexpr u64 kFflushFailed = 7 + 3 + 3 + 6 + 2 + 8 + 5 + 2 + 5 + 5;

TEST_F(Streams, SetupMakesTheBuiltInStreams) {
  wr32(kStream1 + 0x14, 0x1234);  // buf_size stays
  const Call r = call(kSetup, {kState});
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(r.cycles, kSetupCycles);  // 102
  EXPECT_EQ(rd32(kState + 0x3C), 0x40EE98u);
  EXPECT_EQ(rd32(kState + 0x38), 1u);
  EXPECT_EQ(rd32(kState + 0x1D8), 0u);
  EXPECT_EQ(rd32(kState + 0x1DC), 3u);
  EXPECT_EQ(rd32(kState + 0x1E0), kStream0);
  const u32 streams[] = {kStream0, kStream1, kStream2};
  const u16 flags[] = {4, 9, 0xA};
  for (int i = 0; i < 3; ++i) {
    const u32 st = streams[i];
    EXPECT_EQ(rd16(st + 0xC), flags[i]);
    EXPECT_EQ(static_cast<i16>(rd16(st + 0xE)), i);
    EXPECT_EQ(rd32(st + 0x1C), st);
    EXPECT_EQ(rd32(st + 0x20), 0x40FD38u);
    EXPECT_EQ(rd32(st + 0x24), 0x40FDA0u);
    EXPECT_EQ(rd32(st + 0x28), 0x40FE20u);
    EXPECT_EQ(rd32(st + 0x2C), 0x40FE88u);
    EXPECT_EQ(rd32(st + 0x54), kState);
  }
  EXPECT_EQ(rd32(kStream1 + 0x14), 0x1234u);
}

TEST_F(Streams, InitLeavesTheRoutineAddressesInRegisters) {
  const Call r = call(kStreamInit, {kWin, 0x12345, 0x7FFF7, kState});
  EXPECT_EQ(r.cycles, kInitCycles);
  EXPECT_EQ(rd16(kWin + 0xC), 0x2345);
  EXPECT_EQ(rd16(kWin + 0xE), 0xFFF7);
  EXPECT_EQ(ps2::live_context.gpr[v0].lo, 0x40FD38u);
  EXPECT_EQ(ps2::live_context.gpr[v1].lo, 0x40FDA0u);
  EXPECT_EQ(ps2::live_context.gpr[t0].lo, 0x40FE20u);
  EXPECT_EQ(ps2::live_context.gpr[t0 + 1].lo, 0x40FE88u);
}

// Every byte of the record: the cleared words, the flags and file halves,
// the self pointer, the four routines and the state; buf_size at +0x14 and
// everything past close_fn but the state stay as they were.
TEST_F(Streams, InitWritesItsFieldsAndLeavesTheRest) {
  for (u32 i = 0; i < 0x60; ++i) *ram(kWin + i) = static_cast<u8>(0x81 + i);
  std::vector<u8> want(ram(kWin), ram(kWin) + 0x60);
  auto put32 = [&](u32 off, u32 v) { std::memcpy(want.data() + off, &v, 4); };
  for (u32 off : {0x00u, 0x04u, 0x08u, 0x10u, 0x18u}) put32(off, 0);
  want[0xC] = 0x45, want[0xD] = 0x23, want[0xE] = 0xF7, want[0xF] = 0xFF;
  put32(0x1C, kWin);
  put32(0x20, 0x40FD38), put32(0x24, 0x40FDA0), put32(0x28, 0x40FE20), put32(0x2C, 0x40FE88);
  put32(0x54, kState);
  const Call r = call(kStreamInit, {kWin, 0x12345, 0x7FFF7, kState});
  EXPECT_EQ(r.cycles, kInitCycles);
  for (u32 i = 0; i < 0x60; ++i) EXPECT_EQ(*ram(kWin + i), want[i]) << "byte " << i;
}

TEST_F(Streams, FindFreeChainsABlockOfFour) {
  ASSERT_TRUE(call(kSetup, {kState}).finished);
  // All three built-in streams in use.
  const Call r = call(kFindFree, {kState});
  const u32 first = static_cast<u32>(r.v0);
  ASSERT_NE(first, 0u);
  // The block's allocation is the heap's first growth.
  EXPECT_EQ(r.cycles, kFindFreeHead + kFindFreeBlock + 3 * 5 + 3 + 3 +
                          block_alloc_cycles(kFirstSmallMalloc, 4) + 3 + kFindFreeBlock + kFindFreeClaim);
  const u32 block = rd32(kState + 0x1D8);
  ASSERT_EQ(first, block + 12);
  EXPECT_EQ(chunk_size(block - 8), request_size(0x16C));
  EXPECT_EQ(rd32(block + 4), 4u);
  EXPECT_EQ(rd32(block + 8), block + 12);
  EXPECT_EQ(rd16(first + 0xC), 1);
  EXPECT_EQ(rd16(first + 0xE), 0xFFFF);
  EXPECT_EQ(rd32(first + 0x54), kState);
  for (u32 i = 1; i < 4; ++i) {
    EXPECT_EQ(rd32(block + 12 + 0x58 * i + 0x1C), 0u);  // still zero-filled
    const Call n = call(kFindFree, {kState});
    const u32 next = static_cast<u32>(n.v0);
    EXPECT_EQ(next, first + 0x58 * i);
    // Past the first block (its link 3) into the next, i of it in use.
    EXPECT_EQ(n.cycles, kFindFreeHead + kFindFreeBlock + 3 * 5 + 3 + 5 + 5 * i + kFindFreeClaim);
    EXPECT_EQ(rd32(kState + 0x1D8), block);  // no new block
  }
  // A freed record is found again; flags 0x8000 counts as in use.
  wr16(first + 0xC, 0x8000);
  wr16(first + 0x58 + 0xC, 0);
  EXPECT_EQ(static_cast<u32>(call(kFindFree, {kState}).v0), first + 0x58);
}

TEST_F(Streams, FindFreeChargesFivePerStreamInUse) {
  ASSERT_TRUE(call(kSetup, {kState}).finished);
  wr16(kStream1 + 0xC, 0);
  const u64 one = call(kFindFree, {kState}).cycles;
  wr16(kStream1 + 0xC, 9);
  wr16(kStream2 + 0xC, 0);
  const u64 two = call(kFindFree, {kState}).cycles;
  EXPECT_EQ(two - one, 5u);
  EXPECT_EQ(one, kFindFreeHead + kFindFreeBlock + 5 + kFindFreeClaim);  // 42
}

TEST_F(Streams, FindFreeWithoutMemoryStoresTwelve) {
  ASSERT_TRUE(call(kSetup, {kState}).finished);
  g_files.limit = 0;
  g_files.error_word = 0;
  wr32(kState, 0);
  const Call r = call(kFindFree, {kState});
  EXPECT_EQ(r.v0, 0u);
  const u64 malloc_failed = kSmallToTop + grown_and_failed(refused_growth(kSbrkFail));
  EXPECT_EQ(r.cycles, kFindFreeHead + kFindFreeBlock + 3 * 5 + 3 + 3 + block_alloc_failed(malloc_failed) + 3 + 4 + 5);
  EXPECT_EQ(rd32(kState), 12u);
  EXPECT_EQ(rd32(kState + 0x1D8), 0u);
}

TEST_F(Streams, FindFreeRunsTheSetupOnce) {
  const Call r = call(kFindFree, {kState});
  EXPECT_EQ(rd32(kState + 0x38), 1u);
  EXPECT_NE(r.v0, 0u);  // all three built-in streams are in use after the set-up
  EXPECT_EQ(r.cycles, kFindFreeSetup + kFindFreeBlock + 3 * 5 + 3 + 3 + block_alloc_cycles(kFirstSmallMalloc, 4) + 3 +
                          kFindFreeBlock + kFindFreeClaim);
}

TEST_F(Streams, BlockAllocHeadsItsZeroedStreams) {
  std::memset(ram(kArena), 0xA5, 0x1000);
  Call r = call(kBlockAlloc, {kState, 4});
  const u32 block = static_cast<u32>(r.v0);
  ASSERT_NE(block, 0u);
  EXPECT_EQ(r.cycles, block_alloc_cycles(kFirstSmallMalloc, 4));
  EXPECT_EQ(rd32(block), 0u);
  EXPECT_EQ(rd32(block + 4), 4u);
  EXPECT_EQ(rd32(block + 8), block + 12);
  for (u32 i = 0; i < 4 * 0x58; ++i) ASSERT_EQ(*ram(block + 12 + i), 0) << i;
  reset_world();
  g_files.limit = 0;
  r = call(kBlockAlloc, {kState, 4});
  EXPECT_EQ(r.v0, 0u);
  EXPECT_EQ(r.cycles, block_alloc_failed(kSmallToTop + grown_and_failed(refused_growth(kSbrkFail))));
}

TEST_F(Streams, WalkOrsTheResultsOfStreamsInUse) {
  ASSERT_TRUE(call(kSetup, {kState}).finished);
  ASSERT_NE(call(kFindFree, {kState}).v0, 0u);  // a second block
  const u32 block = rd32(kState + 0x1D8);
  wr16(kStream1 + 0xC, 0);  // not in use: not called
  wr32(kStream0 + 0x38, 1);
  wr32(kStream1 + 0x38, 2);
  wr32(kStream2 + 0x38, 4);
  wr32(block + 12 + 0x38, 0x10);
  const Call r = call(kWalk, {kState, 0x404040});
  EXPECT_EQ(r.v0, 0x15u);
  EXPECT_EQ(r.cycles, walk_cycles({{2, 1}, {1, 3}}));  // 87; the test's routine charges nothing
  // None in use, no stream at all: 0.
  reset_world();
  const Call none = call(kWalk, {kState, 0x404040});
  EXPECT_EQ(none.v0, 0u);
  EXPECT_EQ(none.cycles, walk_cycles({{0, 0}}));  // 28
}

// The default routines' charges from their layouts, with the wrappers'
// above: write 11 to the append test (5 to the seek, 1 after it), 7 to the
// write, 8 back; seek 10 to the call, 3 for the -1 test, 5 keeping the
// offset or 3 forgetting it, 4 back; read 10 to the call, 3 for the sign, 5
// moving the offset or 3 forgetting it, 5 back; close 5 to the call, 3 back.
constexpr u64 def_write_cycles(bool append) {
  return 11 + (append ? 5 + kWrapperHead + kWrapperFailed : 0) + 8 + kWrapperHead + kWrapperKept + 8;
}
constexpr u64 def_seek_cycles(bool ok) {
  return 10 + kWrapperHead + (ok ? kWrapperKept + 3 + 5 : kWrapperFailed + 3 + 3) + 4;
}
constexpr u64 def_read_cycles(bool ok) {
  return 10 + kWrapperHead + (ok ? kWrapperKept + 3 + 5 : kWrapperFailed + 3 + 3) + 5;
}
constexpr u64 kDefCloseCycles = 5 + kCloseHead + kCloseTails[1] + 3;

TEST_F(Streams, DefaultRoutinesThroughTheFileLevel) {
  ASSERT_TRUE(call(kSetup, {kState}).finished);
  const u32 st = kStream1;
  // Write: an append stream seeks to the end before every write.
  wr16(st + 0xC, 0x1109);
  std::memcpy(ram(kWin), "hello", 5);
  harness::reset_run();
  Call r = call_indirect(kDefWrite, {st, kWin, 5});
  EXPECT_EQ(r.v0, 5u);
  EXPECT_EQ(r.cycles, def_write_cycles(true));  // 73: the seek fails, the write does not
  EXPECT_EQ(rd16(st + 0xC), 0x0109);
  ASSERT_EQ(g_files.calls.size(), 2u);
  EXPECT_EQ(g_files.calls[0], (FileLevel::Seen{kSysLseek, 1, 0, 2}));
  EXPECT_EQ(g_files.calls[1], (FileLevel::Seen{kSysWrite, 1, kWin, 5}));
  ASSERT_EQ(g_files.written.size(), 1u);
  EXPECT_EQ(std::string(g_files.written[0].begin(), g_files.written[0].end()), "hello");
  // Seek: -1 forgets the offset; a result is kept.
  g_files.results[kSysLseek] = 0x40;
  r = call_indirect(kDefSeek, {st, 0x40, 0});
  EXPECT_EQ(r.v0, 0x40u);
  EXPECT_EQ(r.cycles, def_seek_cycles(true));
  EXPECT_EQ(rd32(st + 0x50), 0x40u);
  EXPECT_EQ(rd16(st + 0xC) & 0x1000, 0x1000);
  g_files.results[kSysLseek] = ~0ull;
  r = call_indirect(kDefSeek, {st, 0, 2});
  EXPECT_EQ(r.v0, ~0ull);
  EXPECT_EQ(r.cycles, def_seek_cycles(false));
  EXPECT_EQ(rd16(st + 0xC) & 0x1000, 0);
  // Read: a count moves the offset; a failure forgets it.
  wr16(st + 0xC, 0x1004);
  g_files.results[kSysRead] = 3;
  r = call_indirect(kDefRead, {st, kWin, 8});
  EXPECT_EQ(r.v0, 3u);
  EXPECT_EQ(r.cycles, def_read_cycles(true));
  EXPECT_EQ(rd32(st + 0x50), 0x43u);
  g_files.results[kSysRead] = ~0ull;
  r = call_indirect(kDefRead, {st, kWin, 8});
  EXPECT_EQ(r.v0, ~0ull);
  EXPECT_EQ(r.cycles, def_read_cycles(false));
  EXPECT_EQ(rd16(st + 0xC) & 0x1000, 0);
  // Close: the file level answers -1.
  r = call_indirect(kDefClose, {st});
  EXPECT_EQ(r.v0, ~0ull);
  EXPECT_EQ(r.cycles, kDefCloseCycles);  // 28
  EXPECT_EQ(rd32(kState), 0u);
  // Write without append: no seek.
  wr16(st + 0xC, 0x1009);
  g_files.calls.clear();
  r = call_indirect(kDefWrite, {st, kWin, 5});
  EXPECT_EQ(r.v0, 5u);
  EXPECT_EQ(r.cycles, def_write_cycles(false));  // 46
  EXPECT_EQ(rd16(st + 0xC), 0x0009);
  ASSERT_EQ(g_files.calls.size(), 1u);
  EXPECT_EQ(g_files.calls[0].target, kSysWrite);
}

// The file number is a signed halfword: a negative one (a stream whose file
// was never opened) reaches the file level sign-extended, on every path.
TEST_F(Streams, DefaultRoutinesPassANegativeFileNumberSignExtended) {
  ASSERT_TRUE(call(kSetup, {kState}).finished);
  const u32 st = kStream1;
  constexpr u64 kFile = ~1ull;  // -2
  wr16(st + 0xE, 0xFFFE);
  struct Case {
    u32 routine;
    u16 flags;
    std::vector<u64> args;
    std::vector<FileLevel::Seen> seen;
  };
  const Case cases[] = {
      {kDefRead, 0x0004, {st, kWin, 8}, {{kSysRead, kFile, kWin, 8}}},
      {kDefWrite, 0x0109, {st, kWin, 5}, {{kSysLseek, kFile, 0, 2}, {kSysWrite, kFile, kWin, 5}}},
      {kDefWrite, 0x0009, {st, kWin, 5}, {{kSysWrite, kFile, kWin, 5}}},
      {kDefSeek, 0x0004, {st, 0x40, 0}, {{kSysLseek, kFile, 0x40, 0}}},
      {kDefClose, 0x0004, {st}, {{kSysClose, kFile, 0, 0}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.routine);
    wr16(st + 0xC, k.flags);
    g_files.calls.clear();
    harness::reset_run();
    const Call r = call_indirect(k.routine, k.args);
    ASSERT_TRUE(r.finished);
    ASSERT_EQ(g_files.calls.size(), k.seen.size());
    for (size_t i = 0; i < k.seen.size(); ++i) {
      EXPECT_EQ(g_files.calls[i].target, k.seen[i].target);
      EXPECT_EQ(g_files.calls[i].a0, k.seen[i].a0);
      if (k.seen[i].target != kSysClose) {
        EXPECT_EQ(g_files.calls[i].a1, k.seen[i].a1);
        EXPECT_EQ(g_files.calls[i].a2, k.seen[i].a2);
      }
    }
    EXPECT_EQ(static_cast<i16>(rd16(st + 0xE)), -2);
  }
}

TEST_F(Streams, CleanupFlushesEveryStreamInUse) {
  ASSERT_TRUE(call(kSetup, {kState}).finished);
  // Standard output with three bytes buffered, written by a recording routine.
  const u32 st = kStream1, buf = kWin;
  std::memcpy(ram(buf), "abc", 3);
  wr32(st + 0x10, buf);
  wr32(st + 0x14, 0x400);
  wr32(st + 0x00, buf + 3);
  wr32(st + 0x24, kWriteAll);
  wr16(kStream0 + 0xC, 0);
  wr16(kStream2 + 0xC, 0);
  const Call r = call(kCleanup, {});
  EXPECT_TRUE(r.finished);
  EXPECT_EQ(r.v0, 0u);
  // 3 to the branch into guest_stream_cleanup_ctx, 3 to its jump into the
  // walk, which flushes one stream with one round.
  EXPECT_EQ(r.cycles, 3 + 3 + walk_cycles({{1, 2}}) + fflush_rounds(1));  // 103
  ASSERT_EQ(g_writes.size(), 1u);
  EXPECT_EQ(g_writes[0].cookie, st);
  EXPECT_EQ(std::string(g_writes[0].bytes.begin(), g_writes[0].bytes.end()), "abc");
  EXPECT_EQ(rd32(st), buf);
  // The state's own clean-up routine: the same walk without the branch.
  wr32(st, buf + 2);
  const Call ctx = call(kCleanupCtx, {kState});
  EXPECT_EQ(ctx.v0, 0u);
  EXPECT_EQ(ctx.cycles, 3 + walk_cycles({{1, 2}}) + fflush_rounds(1));
  ASSERT_EQ(g_writes.size(), 2u);
  EXPECT_EQ(std::string(g_writes[1].bytes.begin(), g_writes[1].bytes.end()), "ab");
}

TEST_F(Streams, FflushOfZeroFlushesEveryStreamOfTheCurrentState) {
  ASSERT_TRUE(call(kSetup, {kState}).finished);
  const u32 bufs[] = {kWin, kWin + 0x100};
  const u32 streams[] = {kStream1, kStream2};
  for (int i = 0; i < 2; ++i) {
    std::memcpy(ram(bufs[i]), i ? "err" : "out", 3);
    wr32(streams[i] + 0x10, bufs[i]);
    wr32(streams[i] + 0x14, 0x100);
    wr32(streams[i] + 0x00, bufs[i] + 3);
    wr32(streams[i] + 0x24, kWriteAll);
  }
  const Call r = call(kFflush, {0});
  EXPECT_EQ(r.v0, 0u);
  // 7 to the stream test, 5 to the walk, 3 + 5 back; the walk flushes
  // standard input (not writing), output and error (one round each).
  EXPECT_EQ(r.cycles, 7 + 5 + walk_cycles({{3, 0}}) + kFflushIdle + 2 * fflush_rounds(1) + 3 + 5);  // 194
  ASSERT_EQ(g_writes.size(), 2u);
  EXPECT_EQ(g_writes[0].cookie, kStream1);
  EXPECT_EQ(std::string(g_writes[1].bytes.begin(), g_writes[1].bytes.end()), "err");
  // A failing stream makes the OR -1.
  wr32(kStream1, kWin + 2);
  wr32(kStream1 + 0x24, kWriteZero);
  EXPECT_EQ(call(kFflush, {0}).v0, ~0ull);
}

// ---- writing ---------------------------------------------------------------------

// A stream at kWin + 0x800 with its own buffer at kWin.
constexpr u32 kS = kWin + 0x800, kBuf = kWin, kVec = kWin + 0xC00, kSeg = kWin + 0xC40, kData = 0x110000;

void make_stream(u16 flags, u32 size, u32 room, u32 write_fn = kWriteAll) {
  std::memset(ram(kS), 0, 0x58);
  wr16(kS + 0xC, flags);
  wr16(kS + 0xE, 1);
  wr32(kS + 0x10, kBuf);
  wr32(kS + 0x00, kBuf);
  wr32(kS + 0x14, size);
  wr32(kS + 0x08, room);
  wr32(kS + 0x1C, kS);
  wr32(kS + 0x24, write_fn);
  wr32(kS + 0x54, kState);
  wr32(kState + 0x38, 1);
}

void make_vector(const std::vector<std::string>& segs) {
  u32 total = 0, at = kData;
  for (size_t i = 0; i < segs.size(); ++i) {
    std::memcpy(ram(at), segs[i].data(), segs[i].size());
    wr32(kSeg + 8 * static_cast<u32>(i), at);
    wr32(kSeg + 8 * static_cast<u32>(i) + 4, static_cast<u32>(segs[i].size()));
    at += static_cast<u32>(segs[i].size());
    total += static_cast<u32>(segs[i].size());
  }
  wr32(kVec, kSeg);
  wr32(kVec + 4, static_cast<u32>(segs.size()));
  wr32(kVec + 8, total);
}

std::string bytes_at(u32 a, u32 n) { return std::string(reinterpret_cast<const char*>(ram(a)), n); }

using Writing = Heap;

// guest_stream_write_vector's charges from its layout: 15 to the pending
// test, 5 for the write mode and buffer, 5 for the unbuffered bit; 11 back.
// Unbuffered: 2 into the round, 7 a segment taken, 8 to the write, 2 for
// its result, 5 storing the count; 2 out.
constexpr u64 kVectorHead = 15 + 5 + 5, kVectorBack = 11;

// guest_stream_prepare_write: 7 for the stream's state (3 more to fill it
// in), 4 for the set-up test, 4 for the write bit; then 4 back.
constexpr u64 kPrepareHead = 7 + 4 + 4, kPrepareBack = 4;

// guest_stream_make_buffer: 10 for the unbuffered bit (then 6 to the spare
// byte); 3 for the file number, without one 2 + 3 on; with one 2 to the
// status, 2 for its result, 6 for the type: a character device 3 on, a
// regular file 4 for the default seek and 6 keeping the block size. Then 6
// to the allocation, 2 for its result, and 10 storing the buffer (3 to the
// terminal test, 2 for its answer, 2 setting the line bit) or 8 the spare
// byte; 5 to the return's jump, 2 for the return.
constexpr u64 kMakeBufferBack = 5 + 2;
constexpr u64 kMakeBufferUnbuffered = 10 + 6 + kMakeBufferBack;
constexpr u64 kMakeBufferStatus = 10 + 3 + 2 + kFstatHead + kWrapperKept + 2 + 6;
constexpr u64 make_buffer_no_file(u64 malloc) { return 10 + 3 + 2 + 3 + 6 + malloc + 2 + 10 + kMakeBufferBack; }
constexpr u64 make_buffer_device(u64 malloc, bool terminal) {
  return kMakeBufferStatus + 3 + 6 + malloc + 2 + 10 + 3 + 2 + (terminal ? 2 : 0) + kMakeBufferBack;
}
constexpr u64 make_buffer_regular(u64 malloc) {
  return kMakeBufferStatus + 4 + 6 + 6 + malloc + 2 + 10 + kMakeBufferBack;
}
constexpr u64 make_buffer_no_heap(u64 malloc) { return kMakeBufferStatus + 3 + 6 + malloc + 2 + 8 + kMakeBufferBack; }

TEST_F(Writing, StringStreamTakesWhatFitsAndTheWholeSegment) {
  make_stream(0x0208, 0x100, 5);
  make_vector({"abcdefgh"});
  const Call r = call(kWriteVector, {kS, kVec});
  EXPECT_EQ(r.v0, 0u);
  // 6 to the fully buffered loop, 4 + 7 + 1 taking the segment, 4 for the
  // string bit, 6 to the move, 8 after it, 6 storing the count, 2 out.
  EXPECT_EQ(r.cycles,
            kVectorHead + 6 + 4 + 7 + 1 + 4 + 6 + memmove_cycles(kBuf, kData, 5) + 8 + 6 + 2 + kVectorBack);  // 129
  EXPECT_EQ(bytes_at(kBuf, 5), "abcde");
  EXPECT_EQ(rd32(kS + 8), 0u);
  EXPECT_EQ(rd32(kS), kBuf + 5);
  EXPECT_EQ(rd32(kVec + 8), 0u);
  EXPECT_TRUE(g_writes.empty());
}

TEST_F(Writing, LineBufferedFlushesAtTheNewLine) {
  make_stream(0x0009, 0x400, 0);
  wr32(kS + 0x18, static_cast<u32>(-0x400));
  make_vector({"ab\ncd"});
  const Call r = call(kWriteVector, {kS, kVec});
  EXPECT_EQ(r.v0, 0u);
  // 6 to the line-buffered loop. A round: 2 for the length (2 + 7 taking a
  // segment), 2 for the new-line's distance (4 to the search, 3 after it, 2
  // when found), 14 to the fill test, 3 for the direct write's, 3 to the
  // move, 7 after it, 2 for the new-line test (2 to the flush, 2 after it),
  // 6 storing the count; 2 out.
  const u64 round1 = 2 + 2 + 7 + 2 + 4 + memchr_cycles(ram(kWin), kData, 5, '\n') + 3 + 2 + 14 + 3 + 3 +
                     memmove_cycles(kBuf, kData, 3) + 7 + 2 + 2 + fflush_rounds(1) + 2 + 6;
  const u64 round2 = 2 + 2 + 4 + memchr_cycles(ram(kWin), kData + 3, 2, '\n') + 3 + 14 + 3 + 3 +
                     memmove_cycles(kBuf, kData + 3, 2) + 7 + 2 + 6;
  EXPECT_EQ(r.cycles, kVectorHead + 6 + round1 + round2 + 2 + kVectorBack);  // 308
  ASSERT_EQ(g_writes.size(), 1u);
  EXPECT_EQ(std::string(g_writes[0].bytes.begin(), g_writes[0].bytes.end()), "ab\n");
  EXPECT_EQ(rd32(kS), kBuf + 2);
  EXPECT_EQ(bytes_at(kBuf, 2), "cd");
  EXPECT_EQ(rd32(kVec + 8), 0u);
}

TEST_F(Writing, UnbufferedWritesChunksOfAtMost1024) {
  make_stream(0x000A, 1, 0);
  make_vector({std::string(3000, 'x')});
  const Call r = call(kWriteVector, {kS, kVec});
  EXPECT_EQ(r.v0, 0u);
  // The segment taken once (7), then three rounds of 2 + 8 + 2 + 5.
  EXPECT_EQ(r.cycles, kVectorHead + 7 + 3 * (2 + 8 + 2 + 5) + 2 + kVectorBack);  // 96
  ASSERT_EQ(g_writes.size(), 3u);
  EXPECT_EQ(g_writes[0].bytes.size(), 1024u);
  EXPECT_EQ(g_writes[1].bytes.size(), 1024u);
  EXPECT_EQ(g_writes[2].bytes.size(), 952u);
  EXPECT_EQ(rd32(kVec + 8), 0u);
}

TEST_F(Writing, EmptySegmentsCostSevenEach) {
  make_stream(0x000A, 1, 0);
  make_vector({"hi"});
  const u64 plain = call(kWriteVector, {kS, kVec}).cycles;
  EXPECT_EQ(plain, kVectorHead + 2 + 7 + 8 + 2 + 5 + 2 + kVectorBack);  // 62
  make_stream(0x000A, 1, 0);
  make_vector({"", "", "hi"});
  g_writes.clear();
  const u64 with_empty = call(kWriteVector, {kS, kVec}).cycles;
  ASSERT_EQ(g_writes.size(), 1u);
  EXPECT_EQ(std::string(g_writes[0].bytes.begin(), g_writes[0].bytes.end()), "hi");
  EXPECT_EQ(with_empty - plain, 14u);
}

TEST_F(Writing, FullyBufferedFillsFlushesAndWritesLargeSegments) {
  make_stream(0x0008, 16, 16);
  make_vector({"0123456789", "abcdefghij", std::string(40, 'L')});
  const Call r = call(kWriteVector, {kS, kVec});
  EXPECT_EQ(r.v0, 0u);
  // "0123456789" fits; "abcdef" fills the buffer and it is flushed; "ghij"
  // waits; then the 40-byte segment: the buffer holds data, so 12 more fill
  // it and it is flushed, then 16 go straight out, then 12 are buffered.
  std::string all;
  for (const Written& w : g_writes) all += std::string(w.bytes.begin(), w.bytes.end());
  EXPECT_EQ(all + bytes_at(kBuf, rd32(kS) - kBuf), "0123456789abcdefghij" + std::string(40, 'L'));
  EXPECT_EQ(rd32(kVec + 8), 0u);
  // 6 to the fully buffered loop. A round: 4 (7 + 1 more taking a segment),
  // 4 for the string bit, 7 for the fill test; then filling and flushing, 2
  // to the move, 5 to the flush, 2 + 2 after it; or a buffer's worth
  // straight out, 4 + 5 to the write, 2 + 2; or a copy, 4 + 5 to the move, 6
  // after it; 6 storing the count. 2 out.
  const u64 take = 7 + 1, head = 4 + 4 + 7, count = 6;
  const u64 fill_flush = 2 + 5 + fflush_rounds(1) + 2 + 2, direct = 4 + 5 + 2 + 2, copy = 4 + 5 + 6;
  const u64 rounds = (head + take + copy + memmove_cycles(kBuf, kData, 10) + count) +
                     (head + take + fill_flush + memmove_cycles(kBuf + 10, kData + 10, 6) + count) +
                     (head + copy + memmove_cycles(kBuf, kData + 16, 4) + count) +
                     (head + take + fill_flush + memmove_cycles(kBuf + 4, kData + 20, 12) + count) +
                     (head + direct + count) + (head + copy + memmove_cycles(kBuf, kData + 48, 12) + count);
  EXPECT_EQ(r.cycles, kVectorHead + 6 + rounds + 2 + kVectorBack);  // 746
}

TEST_F(Writing, AFailedWriteMarksTheStream) {
  make_stream(0x000A, 1, 0, kWriteZero);
  make_vector({"abc"});
  const Call r = call(kWriteVector, {kS, kVec});
  EXPECT_EQ(r.v0, ~0ull);
  // From the write's result (2) to the failure: 3 marking the stream, 1 for -1.
  EXPECT_EQ(r.cycles, kVectorHead + 2 + 7 + 8 + 2 + 3 + 1 + kVectorBack);  // 59
  EXPECT_EQ(rd16(kS + 0xC) & 0x40, 0x40);
  EXPECT_EQ(rd32(kVec + 8), 3u);
  // fflush: -1, the flag, the bytes stay in the buffer.
  make_stream(0x0008, 0x100, 0x100, kWriteZero);
  std::memcpy(ram(kBuf), "keep", 4);
  wr32(kS, kBuf + 4);
  const Call f = call(kFflush, {kS});
  EXPECT_EQ(f.v0, ~0ull);
  EXPECT_EQ(f.cycles, kFflushFailed);  // 46
  EXPECT_EQ(rd16(kS + 0xC) & 0x40, 0x40);
  EXPECT_EQ(bytes_at(kBuf, 4), "keep");
}

TEST_F(Writing, AStreamThatCannotBePreparedGivesMinusOneWithoutTheFlag) {
  make_stream(0x0004, 0x100, 0);
  make_vector({"abc"});
  const Call r = call(kWriteVector, {kS, kVec});
  EXPECT_EQ(r.v0, ~0ull);
  // 15, then 5 (not writing), 3 to the preparation, 2 for its result, 1 for
  // -1; the preparation's read-only path: 5 for the read-write bit.
  EXPECT_EQ(r.cycles, 15 + 5 + 3 + kPrepareHead + 5 + kPrepareBack + 2 + 1 + kVectorBack);  // 61
  EXPECT_EQ(rd16(kS + 0xC), 0x0004);
}

TEST_F(Writing, FflushRoundsChargeThirteen) {
  std::vector<u64> cycles;
  for (u32 n : {1u, 2u, 4u}) {  // a routine that takes half: 1, 2 and 3 rounds
    make_stream(0x0008, 0x100, 0, kWriteHalf);
    wr32(kS, kBuf + n);
    cycles.push_back(call(kFflush, {kS}).cycles);
  }
  EXPECT_EQ(cycles[0], fflush_rounds(1));  // 47
  EXPECT_EQ(cycles[1] - cycles[0], 13u);
  EXPECT_EQ(cycles[2] - cycles[1], 13u);
}

TEST_F(Writing, FflushCases) {
  // Not in write mode: 0 and nothing written.
  make_stream(0x0004, 0x100, 0);
  wr32(kS, kBuf + 5);
  Call r = call(kFflush, {kS});
  EXPECT_EQ(r.v0, 0u);
  EXPECT_EQ(r.cycles, kFflushIdle);  // 24
  EXPECT_TRUE(g_writes.empty());
  // Line-buffered: the room becomes 0; fully buffered: the size.
  make_stream(0x0009, 0x100, 77);
  wr32(kS, kBuf + 2);
  EXPECT_EQ(call(kFflush, {kS}).v0, 0u);
  EXPECT_EQ(rd32(kS + 8), 0u);
  EXPECT_EQ(rd32(kS), kBuf);
  make_stream(0x0008, 0x100, 7);
  r = call(kFflush, {kS});
  EXPECT_EQ(r.v0, 0u);
  EXPECT_EQ(r.cycles, fflush_rounds(0));  // 34: nothing buffered
  EXPECT_EQ(rd32(kS + 8), 0x100u);
  // A stream without a state takes the current one (set up first).
  make_stream(0x0008, 0x100, 7);
  wr32(kS + 0x54, 0);
  wr32(kState + 0x38, 0);
  r = call(kFflush, {kS});
  EXPECT_EQ(r.v0, 0u);
  // 3 + 2 filling in the state, 3 + 3 to the set-up and 1 after it.
  EXPECT_EQ(r.cycles, 7 + 3 + 2 + 3 + 3 + kSetupCycles + 1 + 6 + 2 + 8 + 5);  // 142
  EXPECT_EQ(rd32(kS + 0x54), kState);
  EXPECT_EQ(rd32(kState + 0x38), 1u);
}

TEST_F(Writing, PrepareWriteCases) {
  // From the write-bit test: read-only 5 for the read-write bit; leaving
  // read mode 5 + 2 + 2, then 2 unless the extra buffer is the record's own
  // (2 to the free, 1 after it), 6 leaving it, 4 setting the write bit; 2 for
  // the buffer (2 to make one, 1 after it), 3 for the line bit, then 6 line-
  // buffered or 5 otherwise.
  // Read-only: -1, only the state filled in.
  make_stream(0x0004, 0x100, 3);
  wr32(kS + 0x54, 0);
  Call r = call(kPrepare, {kS});
  EXPECT_EQ(r.v0, ~0ull);
  EXPECT_EQ(r.cycles, kPrepareHead + 3 + 5 + kPrepareBack);  // 27
  EXPECT_EQ(rd16(kS + 0xC), 0x0004);
  EXPECT_EQ(rd32(kS + 0x54), kState);
  EXPECT_EQ(rd32(kS + 8), 3u);
  // Read-write in read mode with the record's own extra area.
  make_stream(0x0014, 0x100, 3);
  wr32(kS + 0x30, kS + 0x40);
  wr32(kS + 4, 9);
  wr32(kS, kBuf + 20);
  harness::reset_run();
  r = call(kPrepare, {kS});
  EXPECT_EQ(r.v0, 0u);
  EXPECT_EQ(r.cycles, kPrepareHead + 5 + 2 + 2 + 2 + 6 + 4 + 2 + 3 + 5 + kPrepareBack);  // 50
  EXPECT_EQ(rd32(kS + 0x30), 0u);
  EXPECT_EQ(rd16(kS + 0xC), 0x0018);
  EXPECT_EQ(rd32(kS), kBuf);
  EXPECT_EQ(rd32(kS + 4), 0u);
  EXPECT_EQ(rd32(kS + 8), 0x100u);
  // Standard output: line-buffered, room 0, line size -1024.
  make_stream(0x0009, 0x400, 3);
  r = call(kPrepare, {kS});
  EXPECT_EQ(r.v0, 0u);
  EXPECT_EQ(r.cycles, kPrepareHead + 2 + 3 + 6 + kPrepareBack);  // 30
  EXPECT_EQ(rd32(kS + 8), 0u);
  EXPECT_EQ(rd32(kS + 0x18), static_cast<u32>(-0x400));
  // Unbuffered: room 0.
  make_stream(0x000A, 1, 3);
  r = call(kPrepare, {kS});
  EXPECT_EQ(r.v0, 0u);
  EXPECT_EQ(r.cycles, kPrepareHead + 2 + 3 + 5 + kPrepareBack);  // 29
  EXPECT_EQ(rd32(kS + 8), 0u);
  // A heap extra buffer is freed.
  make_stream(0x0014, 0x100, 3);
  const u32 extra = guest_malloc(40);
  wr32(kS + 0x30, extra);
  r = call(kPrepare, {kS});
  EXPECT_EQ(r.v0, 0u);
  EXPECT_EQ(r.cycles, kPrepareHead + 5 + 2 + 2 + 2 + 2 + kFreeIntoTop + 1 + 6 + 4 + 2 + 3 + 5 + kPrepareBack);  // 95
  EXPECT_EQ(rd32(kS + 0x30), 0u);
  EXPECT_EQ(rd32(kTop), extra - 8);  // back into the top
  // No buffer yet: one is made before the room is set.
  make_stream(0x0008, 0, 3);
  wr32(kS + 0x10, 0);
  wr16(kS + 0xE, -1);
  r = call(kPrepare, {kS});
  EXPECT_EQ(r.v0, 0u);
  // The buffer, without a file, split off the top the freed extra buffer went back to.
  EXPECT_EQ(r.cycles, kPrepareHead + 2 + 2 + make_buffer_no_file(kLargeToTop + kFromTop) + 1 + 3 + 5 + kPrepareBack);
  EXPECT_NE(rd32(kS + 0x10), 0u);
  EXPECT_EQ(rd32(kS + 8), 0x400u);
}

TEST_F(Writing, MakeBufferCases) {
  // Unbuffered: the spare byte.
  make_stream(0x000A, 0, 0);
  Call r = call(kMakeBuffer, {kS});
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.cycles, kMakeBufferUnbuffered);  // 23
  EXPECT_EQ(rd32(kS + 0x10), kS + 0x43);
  EXPECT_EQ(rd32(kS), kS + 0x43);
  EXPECT_EQ(rd32(kS + 0x14), 1u);
  // No file: 0x800, a heap buffer, not line-buffered.
  make_stream(0x0008, 0, 0);
  wr16(kS + 0xE, 0xFFFF);
  r = call(kMakeBuffer, {kS});
  ASSERT_TRUE(r.finished);
  // 0x400 bytes, a large request, into the heap's first growth.
  EXPECT_EQ(r.cycles, make_buffer_no_file(kLargeToTop + grown_from_top(kFirstGrowth)));  // 280
  EXPECT_EQ(rd16(kS + 0xC), 0x0888);
  EXPECT_EQ(rd32(kS + 0x14), 0x400u);
  EXPECT_EQ(chunk_size(rd32(kS + 0x10) - 8), request_size(0x400));
  EXPECT_EQ(rd32(kS), rd32(kS + 0x10));
  EXPECT_EQ(rd32(kState + 0x3C), 0x40EE98u);
  // A character device that is a terminal: line-buffered. The buffers from
  // here on are split off the top until it is too small.
  make_stream(0x0008, 0, 0);
  r = call(kMakeBuffer, {kS});
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.cycles, make_buffer_device(kLargeToTop + kFromTop, true));  // 152
  EXPECT_EQ(rd16(kS + 0xC), 0x0889);
  // Not a terminal.
  make_stream(0x0008, 0, 0);
  g_files.results[kSysIsatty] = 0;
  r = call(kMakeBuffer, {kS});
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.cycles, make_buffer_device(kLargeToTop + kFromTop, false));
  EXPECT_EQ(rd16(kS + 0xC), 0x0888);
  // A regular file with the default seek routine: its block size. The top
  // (0x3B8 bytes left) grows by a page that joins it.
  make_stream(0x0008, 0, 0);
  wr32(kS + 0x28, 0x40FE20);
  g_files.results[0x4008C9] = 0x81A4;
  ASSERT_EQ(chunk_size(rd32(kTop)), 0x3B8u);
  r = call(kMakeBuffer, {kS});
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.cycles, make_buffer_regular(kLargeToTop + grown_from_top(kJoinGrowth)));  // 269
  EXPECT_EQ(rd16(kS + 0xC), 0x0488);
  EXPECT_EQ(rd32(kS + 0x4C), 0x400u);
  // The heap exhausted: the spare byte and unbuffered.
  reset_world();
  g_files.limit = 0;
  make_stream(0x0008, 0, 0);
  r = call(kMakeBuffer, {kS});
  ASSERT_TRUE(r.finished);
  EXPECT_EQ(r.cycles, make_buffer_no_heap(kLargeToTop + grown_and_failed(refused_growth(kSbrkFail))));  // 225
  EXPECT_EQ(rd32(kS + 0x10), kS + 0x43);
  EXPECT_EQ(rd16(kS + 0xC) & 0x2, 0x2);
  EXPECT_EQ(rd32(kS + 0x14), 1u);
}

// ---- the three modes -------------------------------------------------------------

// The built-in streams, the first block, and the set-up and clean-up fields.
const Spans kSetupWrites = {{kState + 0x38, 8}, {kState + 0x1D8, 12 + 3 * 0x58}};
Spans record(u32 stream) { return {{stream, 0x58}}; }

// What each stream, locale and memory routine may write: the records its
// arguments name, the buffer of kS (`buffer` bytes at kBuf) and the families
// above for the routines it calls.
Spans stream_writes(u32 routine, const std::vector<u64>& args, u32 buffer) {
  auto arg = [&](size_t i) { return i < args.size() ? static_cast<u32>(args[i]) : 0u; };
  switch (routine) {
    case kSetup:
      return kSetupWrites;
    case kFindFree:  // claims a built-in stream or one of a block from the heap
      return kSetupWrites + kHeapWrites;
    case kBlockAlloc:
      return kHeapWrites;
    case kStreamInit:
      return record(arg(0));
    case kCleanupCtx:
    case kCleanup:  // flushes every stream in use: the built-in ones and those of heap blocks
      return kSetupWrites + kArenaWrites;
    case kDefRead:
    case kDefWrite:
    case kDefSeek:
    case kDefClose:
      return record(arg(0)) + kWrapperWrites;
    case kWriteCtx:
    case kCloseCtx:
    case kLseekCtx:
    case kReadCtx:
    case kFstatCtx:
    case kSbrkCtx:
      return kWrapperWrites;
    case kWriteVector:  // the stream, its buffer, the pending count; prepares and flushes
      return record(arg(0)) + Spans{{kBuf, buffer}, {arg(1) + 8, 4}} + kSetupWrites + kHeapWrites;
    case kFflush:
      return arg(0) ? record(arg(0)) + kSetupWrites : kSetupWrites + kArenaWrites;
    case kPrepare:  // frees an extra buffer, makes a buffer
      return record(arg(0)) + kSetupWrites + kHeapWrites;
    case kMakeBuffer:  // the clean-up field; the status through the wrapper, the buffer from the heap
      return record(arg(0)) + Spans{{kState + 0x3C, 4}} + kHeapWrites;
    case kSetlocale:
      return {{kState + 0x30, 8}};
    case kMbtowc:  // without a result pointer, its own frame
      return arg(1) ? Spans{{arg(1), 4}} : Spans{};
    case kMemmove:
      return {{arg(0), arg(2)}};
    default:  // the walk (whose routine is the test's), localeconv, isinf, memchr
      return {};
  }
}

harness::Setup stream_setup(u32 routine, std::function<void()> prepare, std::vector<u64> args, u32 buffer = 0) {
  return harness::Setup{[prepare, args](EeContext& c) {
                          std::memset(ram(kArena), 0xA5, kArenaSize);
                          std::memset(ram(kState), 0, 0x1000);
                          std::memset(ram(kWin), 0, kWinSize);
                          fresh_heap_and_table();
                          g_files = FileLevel{};
                          g_writes.clear();
                          prepare();
                          harness::reset_run();
                          c = EeContext{};
                          c.budget = ps2::kMaxSlice;
                          for (size_t i = 0; i < args.size(); ++i) c.gpr[a0 + i].lo = args[i];
                          c.gpr[sp].lo = kSp;
                          c.gpr[s0].lo = 0x1111;
                          c.gpr[s5].lo = 0x5555;
                        },
                        {{ram(0x4F5000), 0x1000}, {ram(kArena), 0x2000}, {ram(kState), 0x1000},
                         {ram(kWin), kWinSize}, {ram(kSp - 0x400), 0x400}},
                        1000000,
                        stream_writes(routine, args, buffer)};
}

TEST_F(Writing, EveryStreamRoutineAgreesInTheThreeModes) {
  auto setup = []() { ASSERT_TRUE(call(kSetup, {kState}).finished); };
  EXPECT_TRUE(harness::same_in_all_modes(kSetup, stream_setup(kSetup, []() {}, {kState})));
  EXPECT_TRUE(harness::same_in_all_modes(kFindFree, stream_setup(kFindFree, []() {}, {kState})));
  EXPECT_TRUE(harness::same_in_all_modes(kFindFree, stream_setup(kFindFree, []() { g_files.limit = 0; }, {kState})));
  EXPECT_TRUE(harness::same_in_all_modes(kBlockAlloc, stream_setup(kBlockAlloc, []() {}, {kState, 4})));
  EXPECT_TRUE(harness::same_in_all_modes(kStreamInit, stream_setup(kStreamInit, []() {}, {kWin, 9, 1, kState})));
  EXPECT_TRUE(harness::same_in_all_modes(kWalk, stream_setup(kWalk, 
                                                    [=]() {
                                                      setup();
                                                      wr32(kStream1 + 0x38, 6);
                                                    },
                                                    {kState, 0x404040})));
  EXPECT_TRUE(harness::same_in_all_modes(kCleanupCtx, stream_setup(kCleanupCtx, setup, {kState})));
  EXPECT_TRUE(harness::same_in_all_modes(kCleanup, stream_setup(kCleanup, setup, {})));
  for (u32 routine : {kDefRead, kDefWrite, kDefSeek, kDefClose})
    EXPECT_TRUE(harness::same_in_all_modes(routine, stream_setup(routine, 
                                                        [=]() {
                                                          setup();
                                                          wr16(kStream1 + 0xC, 0x1109);
                                                        },
                                                        {kStream1, kWin, 4})));
  for (u32 routine : {kWriteCtx, kCloseCtx, kLseekCtx, kReadCtx, kFstatCtx, kSbrkCtx})
    EXPECT_TRUE(harness::same_in_all_modes(routine, stream_setup(routine, []() { g_files.error_word = 4; }, {kState, 7, kWin, 3})));
  // Writing, each buffering mode.
  EXPECT_TRUE(harness::same_in_all_modes(kWriteVector, stream_setup(kWriteVector, 
                                                           []() {
                                                             make_stream(0x0208, 0x100, 5);
                                                             make_vector({"", "abcdefgh", "xy"});
                                                           },
                                                           {kS, kVec}, 0x100)));
  EXPECT_TRUE(harness::same_in_all_modes(kWriteVector, stream_setup(kWriteVector, 
                                                           []() {
                                                             make_stream(0x0009, 0x10, 0);
                                                             wr32(kS + 0x18, static_cast<u32>(-0x10));
                                                             make_vector({"ab\ncd", "", std::string(40, 'q'), "z\n"});
                                                           },
                                                           {kS, kVec}, 0x10)));
  EXPECT_TRUE(harness::same_in_all_modes(kWriteVector, stream_setup(kWriteVector, 
                                                           []() {
                                                             make_stream(0x0008, 16, 16, kWriteHalf);
                                                             make_vector({"0123456789", "abcdefghij", std::string(40, 'L')});
                                                           },
                                                           {kS, kVec}, 16)));
  EXPECT_TRUE(harness::same_in_all_modes(kWriteVector, stream_setup(kWriteVector, 
                                                           []() {
                                                             make_stream(0x000A, 1, 0, kWriteHalf);
                                                             make_vector({std::string(3000, 'u')});
                                                           },
                                                           {kS, kVec}, 1)));
  EXPECT_TRUE(harness::same_in_all_modes(kWriteVector, stream_setup(kWriteVector, 
                                                           []() {
                                                             make_stream(0x0014, 0x100, 0);
                                                             wr32(kS + 0x10, 0);
                                                             wr16(kS + 0xE, -1);
                                                             make_vector({"abc"});
                                                           },
                                                           {kS, kVec})));
  EXPECT_TRUE(harness::same_in_all_modes(kFflush, stream_setup(kFflush, 
                                                      []() {
                                                        make_stream(0x0008, 0x100, 0, kWriteHalf);
                                                        wr32(kS, kBuf + 9);
                                                      },
                                                      {kS})));
  EXPECT_TRUE(harness::same_in_all_modes(kFflush, stream_setup(kFflush, 
                                                      [=]() {
                                                        setup();
                                                        wr32(kStream1 + 0x10, kWin);
                                                        wr32(kStream1, kWin + 3);
                                                        wr32(kStream1 + 0x24, kWriteAll);
                                                      },
                                                      {0})));
  EXPECT_TRUE(harness::same_in_all_modes(kPrepare, stream_setup(kPrepare, 
                                                       []() {
                                                         make_stream(0x0014, 0x100, 3);
                                                         wr32(kS + 0x30, guest_malloc(40));
                                                       },
                                                       {kS})));
  for (u32 fstat_mode : {0x2000u, 0x8000u})
    EXPECT_TRUE(harness::same_in_all_modes(kMakeBuffer, stream_setup(kMakeBuffer, 
                                                            [=]() {
                                                              make_stream(0x0008, 0, 0);
                                                              wr32(kS + 0x28, 0x40FE20);
                                                              g_files.results[0x4008C9] = fstat_mode;
                                                            },
                                                            {kS})));
  EXPECT_TRUE(harness::same_in_all_modes(kSetlocale, stream_setup(kSetlocale, 
                                                         []() {
                                                           std::strcpy(reinterpret_cast<char*>(ram(0x5F4F78)), "C");
                                                           std::strcpy(reinterpret_cast<char*>(ram(0x5F4F68)), "POSIX");
                                                           std::strcpy(reinterpret_cast<char*>(ram(kWin)), "POSIX");
                                                         },
                                                         {kState, 2, kWin})));
  for (u32 routine : {kLocaleconv, kLocaleconvCtx, kIsinf})
    EXPECT_TRUE(harness::same_in_all_modes(routine, stream_setup(routine, []() {}, {kState})));
  EXPECT_TRUE(harness::same_in_all_modes(kMbtowc, stream_setup(kMbtowc, []() { *ram(kWin) = 'q'; }, {kState, 0, kWin, 1})));
  EXPECT_TRUE(harness::same_in_all_modes(kMemchr, stream_setup(kMemchr, []() { *ram(kWin + 0x47) = 5; }, {kWin, 5, 0x80})));
  EXPECT_TRUE(harness::same_in_all_modes(kMemmove, stream_setup(kMemmove, []() {}, {kWin + 0x100, kWin, 0x77})));
  EXPECT_TRUE(harness::same_in_all_modes(kMemmove, stream_setup(kMemmove, []() {}, {kWin + 3, kWin, 0x77})));
}

// ---- entry sweep -------------------------------------------------------------------

// Every register a pointer to a record whose links lead back to itself, so
// every walk ends at once; a stream, a print vector with 4 bytes pending and
// every bitmap block marked, so every search ends.
constexpr u32 kSelf = kWin + 0x200;
harness::Setup sweep_setup(u64 mark, std::function<void(EeContext&)> tweak) {
  return harness::Setup{[mark, tweak](EeContext& c) {
                          std::memset(ram(kWin), 0, kWinSize);
                          std::memset(ram(kState), 0, 0x1000);
                          fresh_heap_and_table();
                          guest_malloc(16);  // a grown heap: the top is a real chunk
                          harness::reset_run();
                          wr32(kMap, 0xFFFFFFFFu);
                          g_files = FileLevel{};
                          wr32(kSelf + 8, kSelf);
                          wr32(kSelf + 12, kSelf);
                          wr32(kSelf + 0x24, kWriteAll);
                          make_stream(0x0008, 0x100, 0x100);
                          make_vector({"abcd"});
                          for (u32 r = 1; r < 32; ++r) c.gpr[r].lo = kSelf;
                          c.gpr[v0].lo = 0;
                          c.gpr[a2].lo = 4;
                          c.gpr[a0].lo = mark;
                          c.gpr[s0].lo = 0;
                          c.gpr[s1].lo = kS;
                          c.gpr[s2].lo = 0;
                          c.gpr[s3].lo = kData;
                          c.gpr[s4].lo = kSeg;
                          c.gpr[s5].lo = 1;
                          c.gpr[s6].lo = kVec;
                          c.gpr[s7].lo = 0;
                          c.gpr[sp].lo = kSp;
                          for (u32 i = 0; i < 0x100; i += 4) wr32(kSp + i, 0x1000);  // saved ra words
                          if (tweak) tweak(c);
                        },
                        {{ram(kWin), kWinSize}},
                        4000,
                        // The heap's regions and the window the registers
                        // point into; registers left 0 or 1 (s0, s2, s5, s7,
                        // v0) name the low 4 KB, 0x10010 or the 8 bytes below
                        // 0 when an entry takes them for a base.
                        kHeapWrites + Spans{{kWin, kWinSize}, {0, 0x1000}, {0x10010, 4}, {0xFFFFFFF8, 8}}};
}

template <class Info>
void expect_sweep(const std::vector<u32>& entries, u64 mark, std::function<void(EeContext&)> tweak = {}) {
  const auto failures = harness::sweep_entries<Info>(entries, sweep_setup(mark, tweak));
  EXPECT_TRUE(failures.empty()) << failures.size() << " failures";
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

TEST_F(Writing, EntrySweep) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> e40c = harness::entries_in<U40C>({{0x40ECF0, 0x40EFE0}, {0x40EFE0, 0x40F9B0},
                                                           {0x40FB20, 0x40FB30}, {0x40FC00, 0x40FC60},
                                                           {0x40FD38, 0x40FEA8}});
  const std::vector<u32> e410 = harness::entries_in<U410>({{0x411E48, 0x412010}, {0x4133F8, 0x414000}});
  // The loops of guest_memchr and guest_memmove run to a -1 mark or on a
  // count of their own: swept on their own with registers to match.
  std::vector<u32> e414 = harness::entries_in<U414>({{0x414000, 0x414228}, {0x415248, 0x415410}});
  for (u32 loop : {0x4140A4u, 0x414100u, 0x414158u, 0x41419Cu, 0x4141D4u, 0x414204u})
    std::erase(e414, kit::entry_number<0x414000>(loop));
  expect_sweep<U40C>(e40c, kSelf);
  expect_sweep<U410>(e410, kSelf);
  expect_sweep<U414>(e414, kSelf);
  auto one = [](u32 addr, u64 a0_value, u64 count, u64 v1_value) {
    expect_sweep<U414>({0, kit::entry_number<0x414000>(addr)}, a0_value, [=](EeContext& c) {
      c.gpr[a1].lo = kWin;
      c.gpr[a2].lo = count;
      c.gpr[a3].lo = kWin;
      c.gpr[v0].lo = kWin;
      c.gpr[v1].lo = v1_value;
    });
  };
  one(0x4140A4, 0x0101010101010101ull, 48, 0);
  one(0x414100, kWin, 7, ~0ull);
  one(0x414158, ~0ull, 7, kWin + 0x100);
  one(0x41419C, kWin + 0x200, 70, 0);
  one(0x4141D4, kWin + 0x200, 20, 0);
  one(0x414204, ~0ull, 7, kWin + 0x100);
}

}  // namespace
