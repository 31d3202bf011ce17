// The movie player of unit 0x39C000 (with the harness probes): create and
// delete, the state word, the time stamps, the input ring's queries, the end
// of input, the drained test, the decode thread's body and its decode loop,
// and the decoder callbacks. The input ring, the time-stamp queue (unit
// 0x39C000) and the frame queue (unit 0x3A0000) run real; the decoder of
// unit 0x3F8000 is a stand-in that answers 0x3F9230 as a case scripts; the
// semaphores (unit 0x400000) and the copy (unit 0x40C000) are recording
// stubs, and so is RotateThreadReadyQueue 0x400090, which the yield 0x39CDB0
// jumps to.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dmac/dmac.h"
#include "hw/io.h"
#include "ipu/ipu.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using Lo = kit::UnitInfo<0x39C000>;
using U3F8 = kit::UnitInfo<0x3F8000>;

constexpr u32 kSp = 0x1F0000;
constexpr u32 kPlayer = 0x4365D0, kRing = 0x436618, kQueue = 0x436550, kDisplay = 0x436598, kFlag = 0x436590;
constexpr u32 kData = 0x600000, kTags = 0x6F0000, kStamps = 0x480000, kPictures = 0x800000, kRecords = 0xA00000;
constexpr u32 kEndCode = 0x5F6210;
constexpr u32 kCreate = 0x39E808, kRegister = 0x39E928, kStateZero = 0x39E958, kDelete = 0x39E968,
              kStop = 0x39E9A0, kState = 0x39E9B0, kSwap = 0x39E9B8, kStamp = 0x39E9C8, kQueued = 0x39EA08,
              kFree = 0x39EA28, kEndOfInput = 0x39EA60, kDrained = 0x39EB30, kThread = 0x39EB78,
              kDecode = 0x39EBE8, kSlot0 = 0x39EDD0, kSlot1 = 0x39EDE8, kSlot2 = 0x39EE18, kSlot3 = 0x39EE40,
              kSlot4 = 0x39EE68, kSlot5 = 0x39EE70, kCopyAgain = 0x39EEB8, kPlayerEnd = 0x39EFF0;
constexpr u32 kDecCreate = 0x3F8E98, kDecSlot = 0x3F92F8, kDecHandler = 0x3F8608, kDecRelease = 0x3F90D8,
              kDecEnded = 0x3F9230, kDecIdle = 0x3F9240, kDecReset = 0x3F9250, kDecPicture = 0x3F9118;
constexpr u32 kWaitSema = 0x400220, kSignalSema = 0x400200, kCreateSema = 0x4001E0, kDeleteSema = 0x4001F0,
              kMemcpy = 0x40F9B0;
constexpr u32 kRotate = 0x400090;
constexpr u32 kSema = 0x2A;
constexpr u32 kPicture = 0x118000, kRecord = 0x85740;

// What the decoder's "has it ended" query answers, in order (then 0).
struct Answers {
  std::vector<u64> ended;
  std::size_t next = 0;
} answers;

}  // namespace

void unit_003f8000(EeContext& c, u32 e, u32 d) {
  const u32 target = e >= 1 && e <= U3F8::count ? U3F8::addr[e] : 0;
  harness::stub_enter(c, target, d);
  if (target == kDecEnded) c.gpr[v0].lo = answers.next < answers.ended.size() ? answers.ended[answers.next++] : 0;
}
HARNESS_UNIT_STEP(003f8000)

namespace {

i32 word(u32 a) { return static_cast<i32>(rd32(a)); }

struct Ring {
  i32 m = 8, c = 0, queued = 0, partial = 0, s = -1;
};
void put_ring(const Ring& r) {
  std::memset(ram(kRing), 0, 0x60);
  wr32(kRing, kData);
  wr32(kRing + 4, 0x20000000u | kTags);
  wr32(kRing + 8, static_cast<u32>(r.m));
  wr32(kRing + 0xC, static_cast<u32>(r.c));
  wr32(kRing + 0x10, static_cast<u32>(r.queued));
  wr32(kRing + 0x14, static_cast<u32>(r.partial));
  wr32(kRing + 0x18, static_cast<u32>(r.s >= 0 ? r.s : r.m * 2048));
  wr32(kRing + 0x40, kSema);
  wr32(kRing + 0x44, 1);
  wr32(kRing + 0x50, kStamps);
  wr32(kRing + 0x54, 4);
}
void put_queue(i32 index, i32 filled, i32 count) {
  wr32(kQueue, kPictures);
  wr32(kQueue + 4, kRecords);
  wr32(kQueue + 8, static_cast<u32>(index));
  wr32(kQueue + 0xC, static_cast<u32>(filled));
  wr32(kQueue + 0x10, static_cast<u32>(count));
}

// Where the player's routines may store: the player with its ring, the
// stamps, the queue and its records' states, the flag, the ring's tags and
// channel 4.
Spans player_writes() {
  return {{kPlayer, 0xAC},         {kStamps, 4 * 24},     {kQueue, 0x14},    {kRecords, 4 * kRecord},
          {kFlag, 4},              {kTags, 9 * 16},       {0x20000000u | kTags, 9 * 16},
          {0x1000B000, 0x40},      {0x1000B400, 0x40},    {0x1000F590, 4},   {0x10002000, 0x20},
          {kData, 8 * 2048},       {0x4A0000, 0x100},     {0x20000000u | kRecords, 4 * kRecord}};
}

class Player : public UnitTest<0x39C000, 0x3A0000, 0x3F8000, 0x400000, 0x40C000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    harness::script(kSignalSema, {.v0 = 0x51, .writes = {}});
    harness::script(kRotate, {.v0 = 0, .writes = {}});  // no picture freed unless a case says so
    answers = {};
  }
  static harness::Setup setup(std::function<void(EeContext&)> more) {
    return {.init = from_marked(kSp,
                                [more](EeContext& c) {
                                  c.gpr[a0].lo = kPlayer;
                                  std::memset(ram(kPlayer), 0, 0x48);
                                  wr32(kPlayer + 0xA8, 0);
                                  put_ring({});
                                  put_queue(0, 0, 2);
                                  dmac_reset();
                                  ps2::ipu::reset();
                                  answers.next = 0;
                                  more(c);
                                }),
            .memory = {{ram(kPlayer), 0xAC}, {ram(kQueue), 0x14}},
            .writes = player_writes()};
  }
  static harness::Outcome run(u32 routine, std::function<void(EeContext&)> more = [](EeContext&) {}) {
    return harness::checked_run(routine, setup(std::move(more)));
  }
};

std::vector<u32> targets_but_semaphores(const harness::Outcome& o) {
  std::vector<u32> t;
  for (const auto& k : o.calls)
    if (k.target != kWaitSema && k.target != kSignalSema) t.push_back(k.target);
  return t;
}

// ---- create, registration, delete ---------------------------------------------------------------------------

TEST_F(Player, CreateRegistersTheSixCallbacksInSlotOrderAndSetsTheRingUp) {
  harness::script(kCreateSema, {.v0 = 0x33, .writes = {}});
  const harness::Outcome o = run(kCreate, [](EeContext& c) {
    wr32(kPlayer + 0xA8, 7);
    c.gpr[a1].lo = 0x1000000;
    c.gpr[a2].lo = 0x13B800;
    c.gpr[a3].lo = kData;
    c.gpr[t0].lo = kTags;
    c.gpr[t1].lo = 8;
    c.gpr[t2].lo = kStamps;
    c.gpr[t3].lo = 4;
  });
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kDecCreate, kDecSlot, kDecSlot, kDecSlot, kDecSlot, kDecSlot,
                                               kDecSlot, kCreateSema}));
  EXPECT_EQ(o.calls[0].a[0], kPlayer);
  EXPECT_EQ(o.calls[0].a[1], 0x1000000u);
  EXPECT_EQ(o.calls[0].a[2], 0x13B800u);
  EXPECT_EQ(o.calls[0].a[3], kData);
  const u32 callbacks[] = {kSlot0, kSlot1, kSlot2, kSlot3, kSlot4, kSlot5};
  for (u32 k = 0; k < 6; ++k) {
    EXPECT_EQ(o.calls[1 + k].a[0], kPlayer) << k;
    EXPECT_EQ(o.calls[1 + k].a[1], k);
    EXPECT_EQ(o.calls[1 + k].a[2], callbacks[k]);
    EXPECT_EQ(o.calls[1 + k].a[3], 0u);
  }
  EXPECT_EQ(word(kPlayer + 0xA8), 0);
  EXPECT_EQ(rd32(kRing), kData);
  EXPECT_EQ(rd32(kRing + 4), 0x20000000u | kTags);
  EXPECT_EQ(word(kRing + 8), 8);
  EXPECT_EQ(rd32(kRing + 0x40), 0x33u);
  EXPECT_EQ(rd32(kRing + 0x50), kStamps);
  EXPECT_EQ(word(kRing + 0x54), 4);
  EXPECT_EQ(word(kRing + 0x44), 1);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, sp, ra}));
}

TEST_F(Player, TheHandlerRegistrationPassesItsArgumentsOn) {
  const harness::Outcome o = run(kRegister, [](EeContext& c) {
    c.gpr[a1].lo = 0;
    c.gpr[a2].lo = 0;
    c.gpr[a3].lo = 0x39E4B8;
    c.gpr[t0].lo = 0x700000;
  });
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  ASSERT_EQ(call_targets(o), std::vector<u32>{kDecHandler});
  EXPECT_EQ(o.calls[0].a[0], kPlayer);
  EXPECT_EQ(o.calls[0].a[3], 0x39E4B8u);
  EXPECT_EQ(o.calls[0].t[0], 0x700000u);
  EXPECT_EQ(o.cycles, 4u + 4u);
}

TEST_F(Player, DeleteClosesTheRingThenReleasesTheDecoder) {
  const harness::Outcome o = run(kDelete);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kDeleteSema, kDecRelease}));
  EXPECT_EQ(o.calls[0].a[0], kSema);
  EXPECT_EQ(o.calls[1].a[0], kPlayer);
  EXPECT_EQ(ps2::hw::io_read32(0x1000B400), 5u);
}

// ---- the state word ------------------------------------------------------------------------------------------

TEST_F(Player, TheStateRoutines) {
  const struct {
    u32 routine;
    i32 before, a1;
    i32 after;
    u64 v0;
  } cases[] = {
      {kStateZero, 3, 0, 0, 0}, {kStop, 0, 0, 1, 0},  {kStop, 2, 0, 1, 0},  {kState, 2, 0, 2, 2},
      {kSwap, 2, 3, 3, 2},      {kSwap, 1, 1, 1, 1},  {kSwap, 0, -1, -1, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.routine << " " << k.before);
    const harness::Outcome o = run(k.routine, [&k](EeContext& c) {
      wr32(kPlayer + 0xA8, static_cast<u32>(k.before));
      c.gpr[a1].lo = sx(static_cast<u32>(k.a1));
    });
    EXPECT_EQ(word(kPlayer + 0xA8), k.after);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_TRUE(o.calls.empty());
  }
}

// ---- the input ring through the player ----------------------------------------------------------------------

TEST_F(Player, ATimeStampIsQueuedAtItsPositionInTheRing) {
  const harness::Outcome o = run(kStamp, [](EeContext& c) {
    std::memset(ram(kStamps), 0, 4 * 24);
    c.gpr[a1].lo = 0x1111;
    c.gpr[a2].lo = ~0ull;  // no second stamp
    c.gpr[a3].lo = kData + 0x1234;
    c.gpr[t0].lo = 0x300;
  });
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(rd64(kStamps), 0x1111u);
  EXPECT_EQ(rd64(kStamps + 8), ~0ull);
  EXPECT_EQ(rd32(kStamps + 0x10), 0x1234u);
  EXPECT_EQ(rd32(kStamps + 0x14), 0x300u);
  EXPECT_EQ(word(kRing + 0x58), 1);
  EXPECT_EQ(word(kRing + 0x5C), 1);
  // A full queue takes nothing: 0.
  const harness::Outcome full = run(kStamp, [](EeContext& c) {
    wr32(kRing + 0x58, 4);
    c.gpr[a1].lo = 1;
    c.gpr[a3].lo = kData;
    c.gpr[t0].lo = 0x10;
  });
  EXPECT_EQ(full.ctx.gpr[v0].lo, 0u);
}

// ---- the time-stamp queue: cut back, push and look-up ---------------------------------------------------------

constexpr u32 kCutBack = 0x39FB90, kPush = 0x39FCE8, kQueueSetUp = 0x39FFA0;

struct Entry {
  i64 s0 = -1, s1 = -1;
  i32 pos = 0, len = 0;
};
using Entries = std::array<Entry, 4>;
void put_entries(const Entries& e) {
  for (u32 k = 0; k < 4; ++k) {
    wr64(kStamps + 24 * k, static_cast<u64>(e[k].s0));
    wr64(kStamps + 24 * k + 8, static_cast<u64>(e[k].s1));
    wr32(kStamps + 24 * k + 0x10, static_cast<u32>(e[k].pos));
    wr32(kStamps + 24 * k + 0x14, static_cast<u32>(e[k].len));
  }
}
void expect_entries(const Entries& e) {
  for (u32 k = 0; k < 4; ++k) {
    SCOPED_TRACE(testing::Message() << "entry " << k);
    EXPECT_EQ(rd64(kStamps + 24 * k), static_cast<u64>(e[k].s0));
    EXPECT_EQ(rd64(kStamps + 24 * k + 8), static_cast<u64>(e[k].s1));
    EXPECT_EQ(word(kStamps + 24 * k + 0x10), e[k].pos);
    EXPECT_EQ(word(kStamps + 24 * k + 0x14), e[k].len);
  }
}

// The cut back as described: from the oldest entry on, each the record's
// stretch [pos, pos + len) (mod S) reaches is shortened from its front, an
// emptied one with a first stamp is cleared, and the count drops (not below
// 0); it stops at the first entry outside, empty, or on an empty record.
// Gives the charge.
u64 cut_back_model(Entries& e, i32 n, i32& used, i32 wr, i32 m, i32 rec_pos, i32 rec_len) {
  const i32 s = m * 2048;
  i32 t = (wr - used + n) % n;
  if (used <= 0) return 15;
  if (e[t].len == 0) return 23;
  if (rec_len == 0) return 25;
  u64 cycles = 13 + 15 + 2;
  for (;;) {
    Entry& x = e[t];
    const bool inside = (s + x.pos - rec_pos) % s < rec_len;
    cycles += 10;
    if (inside) {
      const i32 cut = std::min(x.len, rec_pos + rec_len - x.pos);
      x.len -= cut;
      x.pos = (x.pos + cut) % s;
      cycles += 14;
      if (x.len == 0) {
        cycles += 3;
        if (x.s0 >= 0) {
          x = Entry{};
          cycles += 5;
        }
        used = std::max(used - 1, 0);
        cycles += 5;
      }
    }
    t = (t + 1) % n;
    if (!inside) return cycles + 12;
    if (e[t].len == 0) return cycles + 14;
    cycles += 16;
  }
}

TEST_F(Player, TheCutBackShortensAndClearsTheEntriesARecordOverwrites) {
  constexpr u32 kRec = 0x4A0000;
  struct Case {
    const char* what;
    Entries e;
    i32 used, wr, m, rec_pos, rec_len;
  };
  const Entry a{0x10, 0x11, 0x100, 0x200}, b{0x20, -1, 0x300, 0x100}, c{0x30, 0x31, 0x400, 0x80},
      d{0x40, 0x41, 0x3F00, 0x80};
  const Case cases[] = {
      {"nothing queued", {a, b, c, d}, 0, 2, 8, 0x100, 0x800},
      {"the oldest empty", {a, b, Entry{}, d}, 1, 3, 8, 0x100, 0x800},
      {"an empty record", {a, b, c, d}, 2, 2, 8, 0x100, 0},
      {"the record before the oldest", {a, b, c, d}, 2, 2, 8, 0x80, 0x80},
      {"the record just past the oldest", {a, b, c, d}, 3, 3, 8, 0x300, 0x100},
      {"the front of the oldest", {a, b, c, d}, 3, 3, 8, 0x80, 0x100},
      {"the oldest to one byte", {a, b, c, d}, 3, 3, 8, 0x100, 0x1FF},
      {"the oldest whole and the next's front", {a, b, c, d}, 3, 3, 8, 0xF0, 0x220},
      {"two whole, the second without a first stamp", {a, Entry{-1, 0x21, 0x300, 0x100}, c, d}, 3, 3, 8, 0x100,
       0x300},
      {"three whole from one queued: the count stays at 0", {a, b, c, d}, 1, 1, 8, 0, 0x1000},
      {"all four, the oldest's first stamp 0", {Entry{0, 0x11, 0x100, 0x200}, b, c, Entry{0x40, 0x41, 0x480, 0x100}}, 4, 0, 8,
       0x100, 0x400},
      {"the oldest behind the write index", {a, b, c, d}, 2, 1, 8, 0x3E00, 0x180},
      {"across the area's end", {Entry{0x10, 0x11, 0x100, 0x200}, b, c, Entry{0x40, 0x41, 0x3F00, 0x280}}, 2, 1, 8, 0x3E80,
       0x200},
      {"a record across the end and the entry after it outside", {a, b, c, Entry{0x40, 0x41, 0x3F80, 0x100}}, 2, 1, 8,
       0x3F00, 0x180},
      {"one block of area", {Entry{0x10, 0x11, 0x700, 0x200}, Entry{0x20, 0x21, 0x100, 0x80}, c, d}, 2, 2, 1, 0x600, 0x400},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run(kCutBack, [&k](EeContext& c) {
      put_entries(k.e);
      wr32(kRing + 8, static_cast<u32>(k.m));
      wr32(kRing + 0x58, static_cast<u32>(k.used));
      wr32(kRing + 0x5C, static_cast<u32>(k.wr));
      wr64(kRec, 0x7777);
      wr64(kRec + 8, 0x8888);
      wr32(kRec + 0x10, static_cast<u32>(k.rec_pos));
      wr32(kRec + 0x14, static_cast<u32>(k.rec_len));
      c.gpr[a0].lo = kRing;
      c.gpr[a1].lo = kRec;
    });
    Entries want = k.e;
    i32 used = k.used;
    const u64 cycles = cut_back_model(want, 4, used, k.wr, k.m, k.rec_pos, k.rec_len);
    expect_entries(want);
    EXPECT_EQ(word(kRing + 0x58), used);
    EXPECT_EQ(word(kRing + 0x5C), k.wr);
    EXPECT_EQ(word(kRec + 0x10), k.rec_pos);  // the record only read
    EXPECT_EQ(word(kRec + 0x14), k.rec_len);
    EXPECT_EQ(o.cycles, cycles);
    EXPECT_TRUE(o.calls.empty());
    if (HasFailure()) return;
  }
}

// The push, through the time stamp's wrapper: a record with either stamp
// goes in at the write index (which wraps at N), one with neither only cuts
// the queue back; both give 1.
TEST_F(Player, APushStoresARecordWithEitherStampAndWrapsTheWriteIndex) {
  struct Case {
    const char* what;
    i64 s0, s1;
    i32 used, wr;
    bool stored;
  };
  const Case cases[] = {
      {"the first stamp", 0x1111, -1, 0, 0, true},    {"a first stamp of 0", 0, 0x2222, 1, 1, true},
      {"only the second", -1, 0x3333, 2, 3, true},     {"only the second, 0", -1, 0, 3, 2, true},
      {"neither", -1, -1, 2, 3, false},               {"neither, the first's top bit alone", INT64_MIN, -2, 1, 1, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const Entries before = {Entry{0x10, 0x11, 0x2000, 0x80}, Entry{0x20, 0x21, 0x2100, 0x80},
                            Entry{0x30, 0x31, 0x2200, 0x80}, Entry{0x40, 0x41, 0x2300, 0x80}};
    const harness::Outcome o = run(kStamp, [&](EeContext& c) {
      put_entries(before);
      wr32(kRing + 0x58, static_cast<u32>(k.used));
      wr32(kRing + 0x5C, static_cast<u32>(k.wr));
      c.gpr[a1].lo = static_cast<u64>(k.s0);
      c.gpr[a2].lo = static_cast<u64>(k.s1);
      c.gpr[a3].lo = kData + 0x1234;
      c.gpr[t0].lo = 0x300;
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    Entries want = before;  // the record's stretch [0x1234, 0x1534) is clear of the entries
    if (k.stored) want[static_cast<u32>(k.wr)] = Entry{k.s0, k.s1, 0x1234, 0x300};
    expect_entries(want);
    EXPECT_EQ(word(kRing + 0x58), k.used + (k.stored ? 1 : 0));
    EXPECT_EQ(word(kRing + 0x5C), k.stored ? (k.wr + 1) % 4 : k.wr);
    EXPECT_EQ(call_targets(o), (std::vector<u32>{kWaitSema, kSignalSema}));
    if (HasFailure()) return;
  }
}

// The look-up, through slot 5: the oldest of the queued entries whose
// stretch holds the read position (0x180 here) gives its stamps, which it
// loses, and the count drops; none gives -1 in both and leaves all alone.
TEST_F(Player, TheLookUpFindsTheOldestEntryHoldingTheReadPosition) {
  constexpr u32 kDecoderRecord = 0x4A0000;
  struct Case {
    const char* what;
    Entries e;
    i32 used, wr;
    i32 match;  // the entry, or -1
  };
  const Entry holds{0x90, 0x91, 0x100, 0x100}, ends_there{0xA0, 0xA1, 0x80, 0x100}, after{0xB0, 0xB1, 0x200, 0x100},
      wraps{0xC0, 0xC1, 0x3F00, 0x300};
  const Case cases[] = {
      {"the second of two", {after, holds, Entry{}, Entry{}}, 2, 2, 1},
      {"the only one", {Entry{}, Entry{}, holds, Entry{}}, 1, 3, 2},
      {"none of two, one ending at the position", {ends_there, after, Entry{}, Entry{}}, 2, 2, -1},
      {"the third of three from behind the write index", {wraps, Entry{}, after, ends_there}, 3, 1, 0},
      {"the older of two holding it", {Entry{}, holds, wraps, Entry{}}, 2, 3, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run(kSlot5, [&k](EeContext& c) {
      put_entries(k.e);
      wr32(kRing + 0x58, static_cast<u32>(k.used));
      wr32(kRing + 0x5C, static_cast<u32>(k.wr));
      ps2::hw::io_write32(0x1000B410, kData + 0x180);  // D4_MADR, the IPU's input FIFO empty
      std::memset(ram(kDecoderRecord), 0xEE, 0x18);
      c.gpr[a1].lo = kDecoderRecord;
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    Entries want = k.e;
    if (k.match >= 0) {
      const Entry& m = k.e[static_cast<u32>(k.match)];
      EXPECT_EQ(rd64(kDecoderRecord + 8), static_cast<u64>(m.s0));
      EXPECT_EQ(rd64(kDecoderRecord + 0x10), static_cast<u64>(m.s1));
      want[static_cast<u32>(k.match)].s0 = want[static_cast<u32>(k.match)].s1 = -1;
    } else {
      EXPECT_EQ(rd64(kDecoderRecord + 8), ~0ull);
      EXPECT_EQ(rd64(kDecoderRecord + 0x10), ~0ull);
    }
    EXPECT_EQ(rd64(kDecoderRecord), 0xEEEEEEEEEEEEEEEEull);
    expect_entries(want);
    EXPECT_EQ(word(kRing + 0x58), k.match >= 0 ? k.used - 1 : k.used);
    EXPECT_EQ(word(kRing + 0x5C), k.wr);
    if (HasFailure()) return;
  }
}

// The frame queue's set-up: the five words, then each of the a3 records'
// state word cleared (none for a count of 0 or less).
TEST_F(Player, TheFrameQueueSetUpClearsEachRecordsState) {
  for (const i32 count : {3, 1, 0, -1}) {
    SCOPED_TRACE(count);
    const harness::Outcome o = run(kQueueSetUp, [count](EeContext& c) {
      put_queue(5, 6, 7);
      for (u32 k = 0; k < 4; ++k) wr32(kRecords + k * kRecord, 0x33 + k);
      c.gpr[a0].lo = kQueue;
      c.gpr[a1].lo = kPictures + 0x40;
      c.gpr[a2].lo = kRecords;
      c.gpr[a3].lo = sx(static_cast<u32>(count));
    });
    EXPECT_EQ(rd32(kQueue), kPictures + 0x40);
    EXPECT_EQ(rd32(kQueue + 4), kRecords);
    EXPECT_EQ(word(kQueue + 8), 0);
    EXPECT_EQ(word(kQueue + 0xC), 0);
    EXPECT_EQ(word(kQueue + 0x10), count);
    for (u32 k = 0; k < 4; ++k) EXPECT_EQ(rd32(kRecords + k * kRecord), static_cast<i32>(k) < count ? 0u : 0x33 + k) << k;
    EXPECT_EQ(o.ctx.gpr[v0].lo, static_cast<u64>(std::max(count, 0)));
    EXPECT_EQ(o.cycles, count > 0 ? 12 + 8 * static_cast<u64>(count) : 9u);
  }
}

TEST_F(Player, QueuedAndFreeBytesOfTheRing) {
  const struct {
    Ring r;
    u64 queued, free;
  } cases[] = {
      {{.m = 0x100}, 0, 0x7F000},
      {{.m = 0x100, .c = 0xFE, .queued = 1, .partial = 0x100}, 0x900, 0x700 + 0x7E000},
      {{.m = 8, .queued = 6}, 0x3000, 0},
  };
  for (const auto& k : cases) {
    const harness::Outcome q = run(kQueued, [&k](EeContext&) { put_ring(k.r); });
    EXPECT_EQ(q.ctx.gpr[v0].lo, k.queued);
    EXPECT_EQ(q.ctx.gpr[sp].lo, kSp);
    const harness::Outcome f = run(kFree, [&k](EeContext&) { put_ring(k.r); });
    EXPECT_EQ(f.ctx.gpr[v0].lo, k.free);
  }
}

// The end code: the four bytes at 0x5F6210 copied into the spans (the copy
// stub's calls name them), committed, the block made whole, state 2 from 0.
// The copy makes its calls also of no bytes.
TEST_F(Player, TheEndOfInputWritesTheEndCodeAndMakesTheBlockWhole) {
  struct Case {
    const char* what;
    Ring r;
    i32 state;
    u64 v0;
    u32 size_a, size_b;  // the spans the copy gets
    i32 partial, state_after;
  };
  const Case cases[] = {
      {"room", {.c = 0, .queued = 1, .partial = 0x10}, 0, 1, 0x17F0, 0, 0x800, 2},
      // Four bytes left, three before the area's end (S is set apart from M
      // so that the spans split there) and one at its start.
      {"split 3 + 1", {.c = 0, .queued = 5, .partial = 0x7FC, .s = 0x2FFF}, 0, 1, 3, 1, 0x800, 2},
      {"three bytes left", {.c = 0, .queued = 5, .partial = 0x7FD}, 0, 0, 3, 0, 0x7FD, 0},
      {"stop asked", {.c = 0, .queued = 1}, 1, 1, 0x1800, 0, 0x800, 1},
      {"thread done", {.c = 0, .queued = 1, .partial = 0x801}, 3, 1, 0x17FF, 0, 0x1000, 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    harness::script(kMemcpy, {.v0 = 0, .writes = {}});
    const harness::Outcome o = run(kEndOfInput, [&k](EeContext&) {
      put_ring(k.r);
      wr32(kPlayer + 0xA8, static_cast<u32>(k.state));
      wr32(kEndCode, 0xB7010000);  // a sequence end code, as the game's data holds one
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(word(kRing + 0x14), k.partial);
    EXPECT_EQ(word(kPlayer + 0xA8), k.state_after);
    if (k.v0 == 0) {
      EXPECT_EQ(targets_but_semaphores(o), std::vector<u32>{});
      continue;
    }
    EXPECT_EQ(rd32(kSp - 0x40), 0xB7010000u);  // the code on the stack
    std::vector<std::pair<u64, u64>> copies;  // destination, count
    for (const auto& call : o.calls)
      if (call.target == kMemcpy) copies.push_back({call.a[0], call.a[2]});
    u64 copied = 0;
    for (const auto& [dst, n] : copies) copied += n;
    EXPECT_EQ(copied, 4u);
    ASSERT_GE(copies.size(), 2u);
    EXPECT_EQ(copies[0].first, 0x20000000u + kData + (k.size_b ? 0x2FFC : 0x800 * k.r.queued + k.r.partial));
    if (k.size_b) {
      EXPECT_EQ(copies[0], (std::pair<u64, u64>{0x20000000u + kData + 0x2FFC, 3}));
      EXPECT_EQ(copies[1], (std::pair<u64, u64>{0x20000000u + kData, 1}));
    }
  }
}

TEST_F(Player, DrainedWhenNothingIsQueuedAndTheDecoderIsIdle) {
  const struct {
    Ring r;
    u64 idle;
    u64 v0;
    bool asked;
  } cases[] = {{{.partial = 1}, 5, 0, false},
               {{.queued = 1}, 5, 0, false},
               {{}, 0, 0, true},
               {{}, 5, 1, true}};
  for (const auto& k : cases) {
    harness::script(kDecIdle, {.v0 = k.idle, .writes = {}});
    const harness::Outcome o = run(kDrained, [&k](EeContext&) { put_ring(k.r); });
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(targets_but_semaphores(o), k.asked ? std::vector<u32>{kDecIdle} : std::vector<u32>{});
  }
}

// ---- the decode thread ----------------------------------------------------------------------------------------

// The decoder at its end at once: the body resets the ring and the queue's
// indexes, runs the loop (which resets the decoder and gives 1), finds the
// queue empty and ends in state 3 with the old state.
TEST_F(Player, TheThreadBodyEndsInStateThree) {
  for (const i32 state : {0, 2}) {
    SCOPED_TRACE(state);
    const harness::Outcome o = run(kThread, [state](EeContext&) {
      answers.ended = {1};
      wr32(kPlayer + 0xA8, static_cast<u32>(state));
      put_ring({.c = 3, .queued = 2, .partial = 0x40});
      put_queue(1, 1, 2);
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, static_cast<u64>(state));
    EXPECT_EQ(word(kPlayer + 0xA8), 3);
    EXPECT_EQ(word(kRing + 0x10), 0);  // reset
    EXPECT_EQ(word(kRing + 0xC), 0);
    EXPECT_EQ(word(kQueue + 8), 0);
    EXPECT_EQ(word(kQueue + 0xC), 0);
    EXPECT_EQ(targets_but_semaphores(o), (std::vector<u32>{kDecEnded, kDecReset}));
    EXPECT_EQ(ps2::hw::io_read32(0x1000B400), 5u);  // channel 4 programmed, not started
  }
}

// The decode loop's ways out: the decoder's end (1) before anything else,
// a stop (-1) without a picture asked for.
TEST_F(Player, TheDecodeLoopEndsOnTheDecodersEndOrAStop) {
  const struct {
    const char* what;
    std::vector<u64> ended;
    i32 state;
    u64 v0;
    std::vector<u32> calls;
  } cases[] = {
      {"the decoder's end", {1}, 0, 1, {kDecEnded, kDecReset}},
      {"the decoder's end while stopping", {7}, 1, 1, {kDecEnded, kDecReset}},
      {"a stop", {0}, 1, sx(0xFFFFFFFF), {kDecEnded}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run(kDecode, [&k](EeContext&) {
      answers.ended = k.ended;
      wr32(kPlayer + 0xA8, static_cast<u32>(k.state));
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(call_targets(o), k.calls);
    EXPECT_EQ(o.calls[0].a[0], kPlayer);
    EXPECT_EQ(word(kQueue + 0xC), 0);  // no frame handed on
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, sp, ra, 24, 25}));
  }
}

// A running player with a free picture: the decoder fills it; with +8 set
// the drawing is skipped and the frame handed on (state 2, filled 1), then
// the loop yields and ends on the decoder's end.
TEST_F(Player, APictureNotToBeDrawnIsStillHandedOn) {
  const harness::Setup s = setup([](EeContext&) {
    answers.ended = {0, 1};
    wr32(kPlayer + 8, 1);
    put_queue(1, 0, 2);
    wr32(kRecords + kRecord, 0);
  });
  const harness::Outcome o = harness::checked_run(kDecode, s);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(rd32(kRecords + kRecord), 2u);
  EXPECT_EQ(word(kQueue + 0xC), 1);
  EXPECT_EQ(word(kQueue + 8), 0);
  const std::vector<u32> t = targets_but_semaphores(o);
  ASSERT_EQ(t, (std::vector<u32>{kDecEnded, kDecPicture, kRotate, kDecEnded, kDecReset}));
  EXPECT_EQ(o.calls[2].a[0], 0u);  // the yield at priority 0
  EXPECT_EQ(o.calls[1].a[0], kPlayer);
  EXPECT_EQ(o.calls[1].a[1], kPictures + kPicture);
  EXPECT_EQ(o.calls[1].a[2], 0x460u);
}

// No free picture: the wait yields until the display gives one back (the
// yield's stub frees a picture, as the handler would meanwhile); the picture
// is then decoded and handed on, and the loop ends on the decoder's end.
TEST_F(Player, AFullQueueWaitsByYielding) {
  const u8 one[4] = {1, 0, 0, 0};
  harness::script(kRotate, {.v0 = 0, .writes = {{ram(kQueue + 0xC), std::vector<u8>(one, one + 4)}}});
  const harness::Setup s = setup([](EeContext&) {
    answers.ended = {0, 1};
    wr32(kPlayer + 8, 1);
    put_queue(0, 2, 2);
    wr32(kRecords + kRecord, 0);
  });
  const harness::Outcome o = harness::checked_run(kDecode, s);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  const std::vector<u32> t = targets_but_semaphores(o);
  ASSERT_EQ(t, (std::vector<u32>{kDecEnded, kRotate, kDecPicture, kRotate, kDecEnded, kDecReset}));
  EXPECT_EQ(rd32(kRecords), 2u);     // the picture at the write index, handed on
  EXPECT_EQ(rd32(kRecords + kRecord), 0u);
  EXPECT_EQ(word(kQueue + 8), 1);
  EXPECT_EQ(word(kQueue + 0xC), 1);  // as the last yield left it
}

// Pictures to draw: for each of the two frame records 0x39D580 builds the
// upload and draw of picture i at the record's +0x40 and the draw only at
// +0x1AB40, with the picture's sizes (pw = x, ph = w); then the frame is
// handed on, the loop yields and ends on the decoder's end.
TEST_F(Player, APictureToDrawGoesToBothChainsOfEachRecord) {
  const harness::Setup s = setup([](EeContext&) {
    answers.ended = {0, 1};
    wr32(kPlayer + 0, 32);
    wr32(kPlayer + 4, 32);
    put_queue(0, 0, 2);
    wr32(kDisplay + 0x30, 640);
    wr32(kDisplay + 0x34, 224);
    for (u32 i = 0; i < 2; ++i) {
      std::memset(ram(kRecords + i * kRecord + 0x40), 0, 0x800);
      std::memset(ram(kRecords + i * kRecord + 0x1AB40), 0, 0x200);
    }
  });
  const harness::Outcome o = harness::checked_run(kDecode, s);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  for (u32 i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const u32 chains = kRecords + i * kRecord;
    EXPECT_EQ(rd64(chains + 0x40), 3u | 1u << 28);  // the upload's CNT header
    // The first macroblock's REF: picture i in place.
    EXPECT_EQ(rd64(chains + 0x40 + 16 * 9), 0x40u | 3u << 28 | u64{kPictures + i * kPicture} << 32);
    EXPECT_EQ(rd64(chains + 0x1AB40), 0xBu | 7u << 28);  // the draw only: END at once
  }
  EXPECT_EQ(rd32(kRecords), 2u);  // handed on
  EXPECT_EQ(word(kQueue + 0xC), 1);
  EXPECT_EQ(targets_but_semaphores(o), (std::vector<u32>{kDecEnded, kDecPicture, kRotate, kDecEnded, kDecReset}));
}

// A buffer count that is not above 0 (signed: -1; and 0, where the
// hand-on's division reaches its guard and the console's remainder is the
// dividend) builds no chain; the picture is still handed on.
TEST_F(Player, ABufferCountNotAboveZeroBuildsNoChain) {
  testsupport::StderrCapture quiet;
  const struct {
    i32 count, filled, index_after;
  } cases[] = {{-1, 0, 0}, {0, 1, 1}};  // filled 1 with 0: a queue of 0 is full when 0 are filled
  for (const auto& k : cases) {
    SCOPED_TRACE(k.count);
    const harness::Setup s = setup([&k](EeContext&) {
      answers.ended = {0, 1};
      wr32(kPlayer + 0, 32);
      wr32(kPlayer + 4, 32);
      put_queue(0, k.filled, k.count);
      wr32(kRecords, 0);
      wr32(kDisplay + 0x30, 640);
      wr32(kDisplay + 0x34, 224);
      for (u32 i = 0; i < 2; ++i) {
        std::memset(ram(kRecords + i * kRecord + 0x40), 0xEE, 0x800);
        std::memset(ram(kRecords + i * kRecord + 0x1AB40), 0xEE, 0x200);
      }
    });
    const harness::Outcome o = harness::checked_run(kDecode, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    for (u32 i = 0; i < 2; ++i) {
      SCOPED_TRACE(i);
      const u32 chains = kRecords + i * kRecord;
      EXPECT_EQ(rd64(chains + 0x40), 0xEEEEEEEEEEEEEEEEull);
      EXPECT_EQ(rd64(chains + 0x40 + 16 * 9), 0xEEEEEEEEEEEEEEEEull);
      EXPECT_EQ(rd64(chains + 0x1AB40), 0xEEEEEEEEEEEEEEEEull);
    }
    EXPECT_EQ(rd32(kRecords), 2u);  // handed on
    EXPECT_EQ(word(kQueue + 0xC), k.filled + 1);
    EXPECT_EQ(word(kQueue + 8), k.index_after);  // (0 + 1) mod count
    EXPECT_EQ(targets_but_semaphores(o), (std::vector<u32>{kDecEnded, kDecPicture, kRotate, kDecEnded, kDecReset}));
  }
}

// ---- the streaming loop ------------------------------------------------------------------------------------
// The loop 0x39CAC8 with the player, its input ring and the frame queue real;
// the byte ring at kBytes (header at +0xF0000: position, fill, capacity) is
// set up by the case. The blank counter 0x436580 stays 0 unless a case moves
// it, so no chunk is read; the yield's stub ends the decode thread (state 3)
// or sets the stop word, as a case scripts.

constexpr u32 kBytes = 0xB00000, kBytesHeader = kBytes + 0xF0000, kLoop = 0x39CAC8;
constexpr u32 kLeft = 0x436574, kBlanks = 0x436580, kStopWord = 0x436590, kEarlyEnd = 0x300000 - 0x642C;
constexpr u32 kCommand = 0x404BB8, kFeed = 0x3F8318, kMovieCommand = 0x39A238, kSend = 0x39A028, kField = 0x3F7060;

class Loop : public UnitTest<0x39C000, 0x3A0000, 0x3F8000, 0x400000, 0x40C000, 0x398000, 0x404000, 0x3F4000, 0x394000,
                             0x358000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    harness::script(kSignalSema, {.v0 = 0x51, .writes = {}});
    harness::script(kDecIdle, {.v0 = 0, .writes = {}});  // the decoder never idle: the wait ends on state 3
    harness::script(kField, {.v0 = 0, .writes = {}});    // the even field, against the odd one waited from
    harness::script(kFeed, {.v0 = 0, .writes = {}});     // the decoder takes nothing unless a case says so
    harness::script(0x3589B8, {.v0 = 0, .writes = {}});  // no skip
    answers = {};
  }
  // The yield's stub writes `word` to `addr` (as another thread would meanwhile).
  static void on_yield(u32 addr, u32 word) {
    const u8 b[4] = {static_cast<u8>(word), static_cast<u8>(word >> 8), static_cast<u8>(word >> 16),
                     static_cast<u8>(word >> 24)};
    harness::script(kRotate, {.v0 = 0, .writes = {{ram(addr), std::vector<u8>(b, b + 4)}}});
  }
  static harness::Setup setup(u32 left, std::function<void(EeContext&)> more = [](EeContext&) {}) {
    return {
        .init = from_marked(kSp, 0x300000,
                            [left, more](EeContext& c) {
                              c.gpr[a0].lo = kPlayer;
                              c.gpr[a1].lo = kBytes;
                              std::memset(ram(kPlayer), 0, 0x48);
                              wr32(kPlayer + 0xA8, 0);
                              put_ring({});
                              put_queue(0, 0, 2);
                              wr32(kEndCode, 0xB7010000);
                              wr32(kBytesHeader, 0);
                              wr32(kBytesHeader + 4, 0);
                              wr32(kBytesHeader + 8, 0x20000);
                              for (u32 a = 0x436570; a < 0x436598; a += 4) wr32(a, 0);
                              wr32(kLeft, left);
                              wr16(0x300000 - 0x642E, 1);  // the movie's index
                              wr16(0x300000 - 0x642C, 0);
                              wr16(0x300000 - 0x642A, 0);
                              wr32(0x300000 - 0x6468, 0x7777);
                              dmac_reset();
                              ps2::ipu::reset();
                              answers.next = 0;
                              more(c);
                            }),
        .memory = {{ram(kPlayer), 0xAC}, {ram(0x436570), 0x28}},
        .writes =
            player_writes() +
            Spans{{kBytesHeader, 0xC}, {0x43657C, 4}, {0x300000 - 0x6468, 4}, {0x300000 - 0x6EF8, 8}, {kEarlyEnd, 2}}};
  }
};

std::vector<u32> loop_targets(const harness::Outcome& o) {
  std::vector<u32> t;
  for (const auto& k : o.calls)
    if (k.target == kCommand || k.target == kRotate || k.target == kFeed || k.target == kMovieCommand ||
        k.target == kSend)
      t.push_back(k.target);
  return t;
}

// No pass of the body when fewer than 5 bytes are left, the stop word or the
// stream's error flag is set or the decode thread has ended: the stream is
// stopped, the input closed (the end code queued; state 2 unless the thread
// ended), then the wait yields until the thread ends (at once when it has).
TEST_F(Loop, WithoutDataOrWhenStoppedTheLoopGoesStraightToTheEnd) {
  const struct {
    const char* what;
    u32 left, stop, error, state;
    std::vector<u32> calls;
  } cases[] = {
      {"no data", 0, 0, 0, 0, {kCommand, kRotate}},
      {"4 bytes", 4, 0, 0, 0, {kCommand, kRotate}},
      {"the stop word", 0x100000, 1, 0, 0, {kCommand, kRotate}},
      {"a stream error", 0x100000, 0, 1, 0, {kCommand, kRotate}},
      {"the thread ended", 0x100000, 0, 0, 3, {kCommand}},
      {"5 bytes: one pass, which yields", 5, 0, 0, 0, {kRotate, kCommand}},
      {"a count with the top bit set is none", 0xFFFFFFF0, 0, 0, 0, {kCommand, kRotate}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    on_yield(kPlayer + 0xA8, 3);
    const harness::Outcome o = harness::checked_run(kLoop, setup(k.left, [&k](EeContext&) {
      wr32(kStopWord, k.stop);
      wr16(0x300000 - 0x642A, static_cast<u16>(k.error));
      wr32(kPlayer + 0xA8, k.state);
    }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    ASSERT_EQ(loop_targets(o), k.calls);
    ASSERT_FALSE(o.calls.empty());
    const harness::StubCall& end = *std::find_if(o.calls.begin(), o.calls.end(),
                                                 [](const harness::StubCall& x) { return x.target == kCommand; });
    EXPECT_EQ(end.a[0], 1u);
    EXPECT_EQ(end.a[1], 0x205Au);
    EXPECT_EQ(end.a[2], 0u);
    EXPECT_EQ(word(kRing + 0x14) + word(kRing + 0x10), 2048);  // the end code queued, its block made whole
    EXPECT_EQ(word(kPlayer + 0xA8), 3);
    EXPECT_EQ(rd32(0x300000 - 0x6468), 0u);
    EXPECT_EQ(rd16(kEarlyEnd), 0u);
    EXPECT_EQ(rd32(0x300000 - 0x6EF8), 0u);  // the pictures off
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, sp, gp, ra, 24, 25}));
  }
}

// One pass: no new blank, so no chunk read; the yield (which ends the
// thread); what the byte ring holds goes to the decoder, which takes 0x80 of
// it, consumed from the ring; the queue not full, so no display start. With
// 5 bytes then left the loop asks the thread's state (5 own cycles more than
// with 4 left, where it goes straight to the end).
TEST_F(Loop, APassFeedsTheDecoderWhatTheRingHolds) {
  u64 own_at[3] = {};
  const u32 lefts[3] = {0x100000, 0x85, 0x84};
  for (u32 n = 0; n < 3; ++n) {
    SCOPED_TRACE(lefts[n]);
    harness::reset_run();
    harness::script(kFeed, {.v0 = 0x80, .writes = {}});
    harness::script(kDecIdle, {.v0 = 0, .writes = {}});
    harness::script(kField, {.v0 = 0, .writes = {}});
    harness::script(0x3589B8, {.v0 = 0, .writes = {}});
    harness::script(kSignalSema, {.v0 = 0x51, .writes = {}});
    on_yield(kPlayer + 0xA8, 3);
    const harness::Setup s = setup(lefts[n], [](EeContext&) {
      wr32(kBytesHeader, 0x140);
      wr32(kBytesHeader + 4, 0x100);
    });
    const harness::OwnCycles r = harness::own_cycles(kLoop, kLoop, 0x39CDB0, s);
    own_at[n] = r.own;
    const harness::Outcome o = harness::checked_run(kLoop, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    ASSERT_EQ(loop_targets(o), (std::vector<u32>{kRotate, kFeed, kCommand}));
    const harness::StubCall& feed = *std::find_if(o.calls.begin(), o.calls.end(),
                                                  [](const harness::StubCall& x) { return x.target == kFeed; });
    EXPECT_EQ(feed.a[0], kPlayer);
    EXPECT_EQ(feed.a[1], kBytes + 0x40u);
    EXPECT_EQ(feed.a[2], 0x100u);
    EXPECT_EQ(feed.a[3], kBytes);
    EXPECT_EQ(feed.t[0], 0x20000u);
    EXPECT_EQ(rd32(kBytesHeader + 4), 0x80u);
    EXPECT_EQ(rd32(kBytesHeader), 0x140u);
    EXPECT_EQ(rd32(0x43657C), 0u);  // nothing read
  }
  EXPECT_EQ(own_at[1], own_at[0]);
  EXPECT_EQ(own_at[2] + 5, own_at[1]);
}

// The first full frame queue starts the display: the field change waited
// for, the blanks counted from then, the movie's command with its index
// sent; at the end the count stops.
TEST_F(Loop, TheFirstFullQueueStartsTheDisplay) {
  for (const u16 index : {u16{1}, u16{0xFFFF}}) {  // a movie's and the none index -1, sign-extended
    SCOPED_TRACE(index);
    harness::reset_run();
    harness::script(kDecIdle, {.v0 = 0, .writes = {}});
    harness::script(kField, {.v0 = 0, .writes = {}});
    harness::script(kFeed, {.v0 = 0, .writes = {}});
    harness::script(0x3589B8, {.v0 = 0, .writes = {}});
    harness::script(kSignalSema, {.v0 = 0x51, .writes = {}});
    on_yield(kPlayer + 0xA8, 3);
    const harness::Outcome o = harness::checked_run(kLoop, setup(0x100000, [index](EeContext&) {
      put_queue(0, 2, 2);
      wr32(0x300000 - 0x6468, 0);
      wr16(0x300000 - 0x642E, index);
    }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    ASSERT_EQ(loop_targets(o), (std::vector<u32>{kRotate, kMovieCommand, kSend, kCommand}));
    const auto at = [&o](u32 target) {
      return *std::find_if(o.calls.begin(), o.calls.end(), [target](const harness::StubCall& x) { return x.target == target; });
    };
    EXPECT_EQ(at(kMovieCommand).a[0], sx(static_cast<u32>(static_cast<i16>(index))));
    EXPECT_EQ(at(kField).a[0], 0u);
    EXPECT_EQ(rd32(kSp - 0xB0 + 8), 1u);  // the display-started flag in the frame
    EXPECT_EQ(rd32(0x300000 - 0x6EF8), 0u);  // counted, then stopped at the end
  }
}

// The loop's own charge without a pass of the body: 21 to the test, 2 there,
// 4 to the end's call and 3 after it, the close (4), 4 to the wait, one wait
// pass of 14 ended by 600 blanks having passed, 2 for the display off and 13
// to return.
// The count is unsigned: from 0x7FFFFD00 the limit 0x7FFFFF58 is passed at
// 0x80000000.
TEST_F(Loop, TheChargeOfTheEndAndOneWaitPass) {
  const struct {
    u32 from, after_yield;
  } cases[] = {{0, 601}, {0x7FFFFD00, 0x80000000}, {0xFFFFFF00, 0x159}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.from);
    on_yield(kBlanks, k.after_yield);
    const harness::OwnCycles r =
        harness::own_cycles(kLoop, kLoop, 0x39CDB0, setup(4, [&k](EeContext&) { wr32(kBlanks, k.from); }));
    EXPECT_TRUE(r.o.finished);
    EXPECT_EQ(loop_targets(r.o), (std::vector<u32>{kCommand, kRotate}));
    EXPECT_EQ(r.own, 21u + 2u + 4u + 3u + 4u + 4u + 14u + 2u + 13u);
  }
}

// The display falling behind (60 late blanks in a row or 0xB5 in all) or
// the stop word asks the player to stop, once the decoder's word +8 is 11 or
// more, and never sets the early-end flag; the pass goes on to its yield.
TEST_F(Loop, FallingBehindRequestsAStopOnceTheDecoderRuns) {
  const struct {
    u32 in_a_row, in_all, decoder;
    bool stop;
  } cases[] = {
      {60, 0, 11, true},   {0, 0xB5, 11, true}, {60, 0xB5, 12, true}, {59, 0xB4, 11, false},
      {60, 0, 10, false},  {0, 0xB5, 10, false}, {0, 0, 11, false},
      // counts and the decoder's word with the top bit set are below their bounds, signed
      {0x80000000, 0, 11, false}, {0, 0xFFFFFFFF, 11, false}, {60, 0, 0x80000000, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.in_a_row << " " << k.in_all << " " << k.decoder);
    harness::reset_run();
    on_yield(kPlayer + 0xA8, 3);
    const harness::Outcome o = harness::checked_run(kLoop, setup(0x100000, [&k](EeContext&) {
      wr32(0x436584, k.in_a_row);
      wr32(0x43658C, k.in_all);
      wr32(kPlayer + 8, k.decoder);
      wr32(0x300000 - 0x6468, 0);
    }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(loop_targets(o), (std::vector<u32>{kRotate, kCommand}));
    const auto stores = std::count_if(o.stores.begin(), o.stores.end(),
                                      [](const harness::Span& x) { return x.addr == kPlayer + 0xA8; });
    EXPECT_EQ(stores, k.stop ? 1 : 0);  // the stop request's state 1
    EXPECT_EQ(rd16(kEarlyEnd), 0u);
  }
}

// A new blank: the pad routine, then the skip test only once the decoder's
// word +8 is 11 or more; a skip ends the movie early and asks the player to
// stop. The byte ring has less than a chunk free, so nothing is read.
TEST_F(Loop, ASkipOnANewBlankEndsTheMovieEarly) {
  constexpr u32 kPad = 0x3970C8, kSkip = 0x3589B8;
  const struct {
    u32 decoder;
    u64 skip;
    std::vector<u32> calls;
    bool early;
  } cases[] = {
      {11, 1, {kPad, kSkip, kRotate}, true},
      {11, 0, {kPad, kSkip, kRotate}, false},
      {10, 1, {kPad, kRotate}, false},
      {0x80000000, 1, {kPad, kRotate}, false},  // the decoder's word with the top bit set is below 11, signed
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.decoder << " " << k.skip);
    harness::reset_run();
    on_yield(kPlayer + 0xA8, 3);
    harness::script(kSkip, {.v0 = k.skip, .writes = {}});
    const harness::Outcome o = harness::checked_run(kLoop, setup(0x100000, [&k](EeContext&) {
      wr32(kPlayer + 8, k.decoder);
      wr32(kBlanks, 7);
      wr32(0x300000 - 0x6468, 0);  // the start clears it: 7 is a new blank
      wr32(kBytesHeader, 0x18000);
      wr32(kBytesHeader + 4, 0x18000);  // 0x8000 free: no chunk
    }));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    std::vector<u32> t;
    for (const auto& x : o.calls)
      if (x.target == kPad || x.target == kSkip || x.target == kRotate) t.push_back(x.target);
    EXPECT_EQ(t, k.calls);
    EXPECT_EQ(rd16(kEarlyEnd), k.early ? 1u : 0u);
    const auto stores = std::count_if(o.stores.begin(), o.stores.end(),
                                      [](const harness::Span& x) { return x.addr == kPlayer + 0xA8; });
    EXPECT_EQ(stores, k.early ? 1 : 0);
    EXPECT_EQ(rd32(0x300000 - 0x6468), 0u);  // no chunk read: not moved on
  }
}

// Each entry of the loop ends: the yield ends the decode thread, which ends
// every loop of it.
TEST_F(Loop, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  on_yield(kPlayer + 0xA8, 3);
  harness::Setup s = setup(0x100000, [](EeContext& c) {
    c.gpr[s3].lo = kPlayer;
    c.gpr[s2].lo = harness::sweep_address() >= 0x39CD28 ? 3 : kBytes;
    c.gpr[s0].lo = 600;
    c.gpr[s4].lo = 0x1000;
    c.gpr[s5].lo = 0x1000;
    c.gpr[s6].lo = 0;
    c.gpr[s7].lo = 0x430000;
    c.gpr[fp].lo = 0;
    wr32(kSp + 8, 1);  // the display started
    wr32(0x300000 - 0x6468, 0);  // no new blank: no chunk read
  });
  s.max_dispatches = 2000;
  s.frame = 0xB0;
  const std::vector<u32> mine = harness::entries_in<Lo>({{kLoop, 0x39CDB0}});
  EXPECT_EQ(mine.size() - 1, 27u);
  const std::vector<std::string> f = harness::sweep_entries<Lo>(mine, s);
  for (const auto& x : f) ADD_FAILURE() << x;
}

// ---- the callbacks ----------------------------------------------------------------------------------------------

TEST_F(Player, TheCallbacks) {
  wr32(kFlag, 0);
  harness::Outcome o = run(kSlot0);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(rd32(kFlag), 1u);
  EXPECT_EQ(o.cycles, 5u);
  o = run(kSlot4);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_TRUE(o.stores.empty());
  // Slot 2 pauses the ring, slot 3 resumes it: the active flag goes 0, then 1.
  o = run(kSlot2);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(word(kRing + 0x44), 0);
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kWaitSema, kSignalSema}));
  o = run(kSlot3, [](EeContext&) { wr32(kRing + 0x44, 0); });
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(word(kRing + 0x44), 1);
  // Slot 1 yields first, then starts the DMA on the ring.
  const harness::Outcome y = run(kSlot1);
  EXPECT_EQ(y.ctx.gpr[v0].lo, 1u);
  ASSERT_FALSE(y.calls.empty());
  EXPECT_EQ(y.calls[0].target, kRotate);
  EXPECT_EQ(y.calls[0].a[0], 0u);
  EXPECT_EQ(call_targets(y), (std::vector<u32>{kRotate, kWaitSema, kSignalSema}));
}

// Slot 5: the stamps of the entry holding the decode position, into the
// decoder's record at a1 + 8 and a1 + 0x10.
TEST_F(Player, SlotFiveCopiesTheStampsOfTheDecodePosition) {
  constexpr u32 kDecoderRecord = 0x4A0000;
  const harness::Outcome o = run(kSlot5, [](EeContext& c) {
    wr32(kRing + 0x58, 1);
    wr32(kRing + 0x5C, 1);
    wr64(kStamps, 0x90);
    wr64(kStamps + 8, 0x91);
    wr32(kStamps + 0x10, 0x100);
    wr32(kStamps + 0x14, 0x200);
    ps2::hw::io_write32(0x1000B410, kData + 0x180);  // D4_MADR, the IPU's input FIFO empty
    std::memset(ram(kDecoderRecord), 0xEE, 0x18);
    c.gpr[a1].lo = kDecoderRecord;
  });
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(rd64(kDecoderRecord + 8), 0x90u);
  EXPECT_EQ(rd64(kDecoderRecord + 0x10), 0x91u);
  EXPECT_EQ(rd64(kDecoderRecord), 0xEEEEEEEEEEEEEEEEull);
}

// ---- the entry sweep ----------------------------------------------------------------------------------------

TEST_F(Player, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               c.gpr[sp].lo = kSp;
                               std::memset(ram(kPlayer), 0, 0x48);
                               wr32(kPlayer + 0xA8, 1);
                               put_ring({});
                               put_queue(0, 0, 2);
                               dmac_reset();
                               ps2::ipu::reset();
                               answers = {{1}, 0};
                               for (const u32 r : {a0, s0}) c.gpr[r].lo = kPlayer;
                               c.gpr[a1].lo = 0x4A0000;
                               c.gpr[a2].lo = 0x4A0010;
                               c.gpr[a3].lo = kData;
                               c.gpr[t0].lo = 0x4A0020;
                               c.gpr[t1].lo = 8;
                               c.gpr[t2].lo = kStamps;
                               c.gpr[t3].lo = 4;
                               for (const u32 r : {s1, s2, s3, s4, s5, s6, s7}) c.gpr[r].lo = 0;
                               const u32 at = harness::sweep_address();
                               if (at >= kCreate && at < kRegister) {
                                 c.gpr[s1].lo = kData;
                                 c.gpr[s2].lo = kTags;
                                 c.gpr[s3].lo = 8;
                                 c.gpr[s4].lo = kStamps;
                                 c.gpr[s5].lo = 4;
                               }
                               if (at >= kSlot5 && at < kCopyAgain) c.gpr[s0].lo = 0x4A0000;
                               if (at == kCreate) c.gpr[t0].lo = kTags;
                               if (at >= 0x39ECA0 && at < 0x39ED50) {  // the drawing loop
                                 c.gpr[s0].lo = kDisplay;
                                 c.gpr[v0].lo = 0x430000;
                                 c.gpr[s3].lo = kRecord;
                                 c.gpr[s6].lo = 1;
                               }
                               if (at >= kCopyAgain) {
                                 for (const u32 r : {s0, s2}) c.gpr[r].lo = 0x4A0000;
                                 for (const u32 r : {s4, s6}) c.gpr[r].lo = kData;
                               }
                             },
                         .max_dispatches = 1000,
                         .writes = player_writes(),
                         .frame = 0xC0};
  const std::vector<u32> mine = harness::entries_in<Lo>({{kCreate, kPlayerEnd}});
  EXPECT_EQ(mine.size() - 1, 74u);
  const std::vector<std::string> f = harness::sweep_entries<Lo>(mine, s);
  for (const auto& x : f) ADD_FAILURE() << x;
}

}  // namespace
