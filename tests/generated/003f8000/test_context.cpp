// The MPEG decoder's context, events, work memory and messages, and its
// picture dispatcher (unit 0x3F8000), against recording stubs of the bit
// stream and picture layers (unit 0x3FC000), of the print routines (unit
// 0x40C000) and of the game's event handlers (unit 0x39C000). Every routine
// that calls or loops runs in the three modes of the harness.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dmac/dmac.h"
#include "generated/helpers/ee_memory.h"
#include "ipu/ipu.h"
#include "tests/generated/common/decoder_costs.h"
#include "tests/generated/common/decoder_writes.h"
#include "tests/generated/common/stub_calls.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

// Units the routines of 0x3F8000 call, besides 0x3FC000 below.
HARNESS_RECORDING_STUB(0039c000)
HARNESS_RECORDING_STUB(003ec000)
HARNESS_RECORDING_STUB(003f0000)
HARNESS_RECORDING_STUB(003f4000)
HARNESS_RECORDING_STUB(00400000)
HARNESS_RECORDING_STUB(00404000)
HARNESS_RECORDING_STUB(00408000)
HARNESS_RECORDING_STUB(0040c000)
HARNESS_RECORDING_STUB(00410000)
HARNESS_RECORDING_STUB(00414000)

namespace {

// What a call of the 0x3FC000 stub does beyond recording, one per call.
struct Act {
  u64 v0 = 0;
  int structure = -1;  // picture_structure written to 0x4F4DAC when >= 0
  bool stop = false;   // raises the stop flag 0x4F5480
};
std::map<u32, std::deque<Act>> g_acts;

}  // namespace

// Unit 0x3FC000: records, then plays the next act queued for the target.
// A header scan past the queued pictures ends the stream: a sequence end
// with the stop flag raised, so that a dispatcher gone wrong still returns.
void unit_003fc000(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<0x3FC000>;
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  harness::stub_enter(c, target, d);
  auto it = g_acts.find(target);
  const bool none = it == g_acts.end() || it->second.empty();
  if (none && target == 0x3FDCC8) {
    c.gpr[2].lo = 0;
    ee_store32(0x4F5480, 1);
  }
  if (none) return;
  const Act a = it->second.front();
  it->second.pop_front();
  c.gpr[2].lo = a.v0;
  if (a.structure >= 0) ee_store32(0x4F4DAC, static_cast<u32>(a.structure));
  if (a.stop) ee_store32(0x4F5480, 1);
}
HARNESS_UNIT_STEP(003fc000)

namespace {

using namespace unit_test;
using U = kit::UnitInfo<0x3F8000>;

// Routines of other units this code calls.
constexpr u32 kSetMpeg1 = 0x3FC2F8, kIpuSync = 0x3FFB10, kResetTables = 0x3FFB78, kNextPicture = 0x3FDCC8,
              kPrepare = 0x3FE770, kDecode = 0x3FE5D0, kDisplayable = 0x3FE6B8, kOutFrame = 0x3FEFB8,
              kOutFields = 0x3FF0D0, kPrint = 0x40FB70, kFormat = 0x40FCC8;
// Game data: the print format, messages and the handler table.
constexpr u32 kPrintFormat = 0x5F39C8, kMsgTooSmall = 0x5F3900, kMsgArena = 0x5F3928, kMsgAlign = 0x5F3948,
              kMsgPair = 0x5F39A8, kHandlerTable = 0x5F3990;
// Decoder words.
constexpr u32 kCurrent = 0x4F4BDC, kMbBase = 0x4F4BD0, kRefill = 0x4F4C24, kCounter = 0x4F4D04,
              kSecondField = 0x4F4D1C, kStructure = 0x4F4DAC, kStop = 0x4F5480, kMpeg2 = 0x4F54B0,
              kRecords = 0x4F4E50;
// Fixture addresses: the context, the work area (state first), handlers.
constexpr u32 kCtx = 0x100000, kState = 0x100100, kSp = 0x1F0000;
const u32 kH0 = kit::UnitInfo<0x39C000>::addr[1], kH1 = kit::UnitInfo<0x39C000>::addr[2],
          kH2 = kit::UnitInfo<0x39C000>::addr[4];

// Words through the EE address space: device registers as well as RAM.
u32 rd(u32 a) { return ee_load32(a); }
void wr(u32 a, u32 v) { ee_store32(a, v); }

void clear_fixtures() {
  for (u32 base : {0x100000u, 0x4F0000u, 0x5F0000u}) std::memset(ps2::ee_ram + base, 0, 0x10000);
  std::memset(ps2::ee_ram + 0x1E0000, 0, 0x20000);
  // A handler where a missing state would lead: a missing state must not
  // be read as a state at address 0.
  std::memset(ps2::ee_ram, 0, 0x100);
  for (u32 n = 0; n <= 6; ++n) wr(0x0C + 8 * n, kit::UnitInfo<0x39C000>::addr[1]);
  dmac_reset();
  ps2::ipu::reset();
  g_acts.clear();
  // The handler table: sequence end, then the three picture handlers; the
  // fifth word (D pictures) takes the last one.
  const u32 table[5] = {0x3F95B4, 0x3F95C8, 0x3F95F8, 0x3F961C, 0x3F961C};
  for (u32 i = 0; i < 5; ++i) wr(kHandlerTable + 4 * i, table[i]);
}

std::vector<harness::Region> regions() {
  std::vector<harness::Region> r;
  for (u32 base : {0x100000u, 0x4F0000u, 0x5F0000u}) r.push_back({ps2::ee_ram + base, 0x10000});
  r.push_back({ps2::ee_ram + 0x1E0000, 0x20000});
  return r;
}

// ---- where each routine family may store ---------------------------------------------

using u11_decoder::Spans;
using harness::operator+;

// Records the fixture places: an arena record and picture records.
constexpr u32 kArena = 0x100080, kPictureRecord = 0x100200, kPictureRecordStep = 0x80;

// The DMA channels toIPU (3), fromIPU (4) and toSPR (9) and IPU_CTRL.
constexpr u32 kD3Chcr = 0x1000B000, kD3Qwc = 0x1000B020, kD4Chcr = 0x1000B400, kD4Qwc = 0x1000B420,
              kD9Chcr = 0x1000D400, kD9Qwc = 0x1000D420, kIpuCtrl = 0x10002010;
const Spans kDmaStopWrites = {{kD3Chcr, 4}, {kD3Qwc, 4}, {kD4Chcr, 4}, {kD4Qwc, 4}};
const Spans kStopAllWrites = {{kRefill, 4}, {0x4F4E3C, 4}, {kD3Chcr, 4}, {kD4Chcr, 4}, {kD9Chcr, 4},
                              {kD3Qwc, 4},  {kD4Qwc, 4},    {kD9Qwc, 4},  {kIpuCtrl, 4}};
// Reset: the status, count and phase, the stop mark and +0x80; the
// context's picture number; the picture counter and the MPEG-2 flag.
const Spans kResetWrites = Spans{{kState, 12}, {kState + 0x80, 4}, {kState + 0xAC, 4}, {kCtx + 0x08, 4},
                                 {kCounter, 4}, {kMpeg2, 4}} +
                           kStopAllWrites;
// The first two words of each macroblock work record and their index.
const Spans kMbWorkWrites = {{0x4F51F8, 8}, {0x4F5338, 8}, {0x4F5478, 4}};
// Word +0x28 of the records behind the pointers 0x4F4C00, 0x4F4C0C,
// 0x4F4C18, 0x4F4C04, 0x4F4C10 and 0x4F4C1C (records 0, 3, 6, 1, 4, 7).
Spans invalidate_writes(u32 first, u32 step) {
  Spans r;
  for (u32 k : {0u, 3u, 6u, 1u, 4u, 7u}) r.push_back({first + step * k + 0x28, 4});
  return r;
}
const Spans kArenaWrites = {{kArena, 16}};
// Create: the context, the state (0x118 bytes at the work area rounded up
// to a multiple of 4: the fixtures' work areas start at kState or kState + 1), the current context, the record pointers and,
// through the calls, reset, the macroblock records and the nine picture
// records' valid words.
const Spans kCreateWrites = Spans{{kCtx, 0x48}, {kState, 4 + 0x118}, {kCurrent, 4}, {0x4F4C00, 9 * 4}} +
                            kResetWrites + kMbWorkWrites + invalidate_writes(kRecords, 0x68);
// The event slots (+0x0C + 8n, n = 0-6).
const Spans kCallbackWrites = {{kState + 0x0C, 7 * 8}};
// Picture record set-up: +0x04 to +0x10 and the valid word +0x28.
const Spans kPictureRecordWrites = {{kPictureRecord + 0x04, 16}, {kPictureRecord + 0x28, 4}};
// The decode entry points, the dispatcher and its picture routines: the
// state's status, count and phase, counters, output mode and output target;
// the context's picture number; the picture counter, second-field flag and
// stop flag.
const Spans kDispatcherWrites = {{kState, 12},        {kState + 0xA0, 12}, {kState + 0xB0, 4}, {kState + 0xD8, 16},
                                 {kCtx + 0x08, 4},    {kCounter, 4},       {kSecondField, 4}, {kStop, 4}};

// What the routine that holds `start` may store besides the stack; the
// status queries, the events and the messages store nothing else.
Spans writes_of(u32 start) {
  const struct {
    u32 first, end;
    const Spans& writes;
  } families[] = {
      {0x3F8E48, 0x3F8E98, kDmaStopWrites},       {0x3F8E98, 0x3F90D8, kCreateWrites},
      {0x3F9118, 0x3F9230, kDispatcherWrites},    {0x3F9250, 0x3F9290, kResetWrites},
      {0x3F92F8, 0x3F9320, kCallbackWrites},      {0x3F9440, 0x3F94F8, kArenaWrites},
      {0x3F94F8, 0x3F9A48, kDispatcherWrites},    {0x3F9A48, 0x3F9A98, kMbWorkWrites},
      {0x3F9A98, 0x3F9B10, kStopAllWrites},       {0x3F9C88, 0x3F9CA8, kPictureRecordWrites},
  };
  for (const auto& f : families)
    if (start >= f.first && start < f.end) return f.writes;
  if (start >= 0x3F9290 && start < 0x3F92F8) return invalidate_writes(kPictureRecord, kPictureRecordStep);
  return {};
}

harness::Setup setup(u32 start, std::function<void(EeContext&)> init) {
  return harness::Setup{[init](EeContext& c) {
                          clear_fixtures();
                          c.gpr[sp].lo = kSp;
                          if (init) init(c);
                        },
                        regions(), 100000, writes_of(start)};
}

// Charged cycles: the descriptions state none, so the expectations follow
// from the placed layout of the unit (one a word, delay slots included);
// the stand-ins and stubs charge nothing. The post and report costs are
// the decoder's, in common/decoder_costs.h; besides them the routines share a
// progress tick (its post inside) and the IPU stop of reset.
namespace cost = u11_costs;
constexpr u64 kTickCycles = 9 + cost::kPostHandled, kStopAllCycles = 18, kResetCycles = 16 + kStopAllCycles;

// A context with its state at kState, as the dispatcher tests want it:
// no limits, the phase and structure given, event 1 to kH1.
void put_context(u32 structure, u32 phase = 1) {
  wr(kCtx + 0x40, kState);
  wr(kState + 0x08, phase);
  for (u32 off : {0x94u, 0x98u, 0x9Cu}) wr(kState + off, 0xFFFFFFFF);
  wr(kState + 0xD4, structure);
  wr(kState + 0x0C + 8, kH1);
  wr(kCurrent, kCtx);
}

void queue(u32 target, std::vector<Act> acts) {
  auto& q = g_acts[target];
  q.insert(q.end(), acts.begin(), acts.end());
}

class Context : public UnitTest<0x3F8000, 0x3FC000, 0x39C000, 0x3EC000, 0x3F0000, 0x3F4000, 0x400000, 0x404000,
                                 0x408000, 0x40C000, 0x410000, 0x414000> {
 public:
  static harness::Outcome plain(u32 start, std::function<void(EeContext&)> init) {
    return harness::run(start, harness::Mode::plain, setup(start, std::move(init)));
  }
  // All three modes first, then the plain outcome.
  static harness::Outcome checked(u32 start, std::function<void(EeContext&)> init) {
    return harness::checked_run(start, setup(start, std::move(init)));
  }
};

// ---- entries ----------------------------------------------------------------------------

constexpr u32 kFirst = 0x3F8E48, kEnd = 0x3F9CA8;

TEST_F(Context, EveryEntryOfTheRangeIsWrittenAndTheGapsHoldNone) {
  u32 n = 0;
  for (u32 e = 1; e <= U::count; ++e) {
    if (U::addr[e] < kFirst || U::addr[e] >= kEnd) continue;
    ++n;
    harness::reset_run();
    testsupport::StderrCapture quiet;
    EeContext& c = ps2::live_context;
    c.gpr[ra].lo = 0x1000;
    c.pc = U::addr[e];
    ps2::run_state.save_due = true;
    c.budget = -1;
    U::fn(c, e, 192);
    ps2::run_state.save_due = false;
    ASSERT_FALSE(harness::probes().empty()) << std::hex << U::addr[e];
    EXPECT_EQ(harness::probes().front(), U::addr[e]);
  }
  EXPECT_EQ(n, 77u);
  for (u32 a = 0x3F90E0; a < 0x3F9118; a += 4) EXPECT_EQ(kit::entry_number<0x3F8000>(a), 0) << std::hex << a;
  for (u32 a = 0x3F9394; a < 0x3F9440; a += 4) EXPECT_EQ(kit::entry_number<0x3F8000>(a), 0) << std::hex << a;
  for (u32 a = 0x3F9BA8; a < 0x3F9C88; a += 4) EXPECT_EQ(kit::entry_number<0x3F8000>(a), 0) << std::hex << a;
}

TEST_F(Context, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  harness::Setup s = setup(0, [](EeContext& c) {
    put_context(3);
    c.gpr[a0].lo = kCtx;
    c.gpr[a1].lo = 0x100400;
    c.gpr[a2].lo = 0x1000;
    c.gpr[s0].lo = kCtx, c.gpr[s1].lo = kState, c.gpr[s3].lo = 0x4F0000, c.gpr[s4].lo = kHandlerTable;
    harness::script(kNextPicture, {0, 0, {{ps2::ee_ram + kStop, {1, 0, 0, 0}}}});
  });
  s.max_dispatches = 5000;
  // Any entry may store what its family does; the registers point into the
  // context block at kCtx (the context, its state, arena and picture records).
  s.writes = kDmaStopWrites + kCreateWrites + kDispatcherWrites + kResetWrites + kCallbackWrites + kArenaWrites +
             kMbWorkWrites + kStopAllWrites + kPictureRecordWrites +
             invalidate_writes(kPictureRecord, kPictureRecordStep) + Spans{{kCtx, 0x600}};
  // The callback set takes a1 = 0x100400 as its event number; the picture
  // output's return points find s0 = kCtx where their head left 0x4F0000.
  s.writes.push_back({kState + 0x0C + 8 * 0x100400, 8});
  s.writes.push_back({kCtx + 0x4D1C, 4});
  const auto failures = harness::sweep_entries<U>(harness::entries_in<U>({{kFirst, kEnd}}), s);
  harness::script(kNextPicture, {});
  EXPECT_TRUE(harness::no_failures(failures));
}

// ---- creation ----------------------------------------------------------------------------

// Garbage in the context and the work area, so that every stated store shows.
void fill_garbage() {
  std::memset(ps2::ee_ram + kCtx, 0xA5, 0x48);
  std::memset(ps2::ee_ram + kState, 0xA5, 0x800);
}

TEST_F(Context, CreateLaysOutTheStateInTheWorkArea) {
  // Work area at kState + 1: the state starts at kState + 4.
  const u32 st = kState + 4, work = kState + 1, size = 0x2000;
  const harness::Outcome o = checked(0x3F8E98, [&](EeContext& c) {
    fill_garbage();
    wr(kMbBase, 0x1A0000);
    c.gpr[a0].lo = kCtx, c.gpr[a1].lo = work, c.gpr[a2].lo = size;
  });
  const u32 base = st + 0x118, arena_size = size - 3 - 0x118;
  const u32 table = (base + 7) & ~7u, top = table + 0x600;
  EXPECT_EQ(o.ctx.gpr[v0].lo, top);
  // The context.
  for (u32 off : {0x00u, 0x04u, 0x08u}) EXPECT_EQ(rd(kCtx + off), 0u) << std::hex << off;
  EXPECT_EQ(rd64(kCtx + 0x10), ~u64{0});
  EXPECT_EQ(rd64(kCtx + 0x18), ~u64{0});
  EXPECT_EQ(rd64(kCtx + 0x20), 0u);
  EXPECT_EQ(rd64(kCtx + 0x28), ~u64{0});
  EXPECT_EQ(rd64(kCtx + 0x30), ~u64{0});
  EXPECT_EQ(rd64(kCtx + 0x38), 0u);
  EXPECT_EQ(rd(kCtx + 0x40), st);
  EXPECT_EQ(rd(kCurrent), kCtx);
  // The state: reset counters, handlers, the stream table, the output side.
  const struct {
    u32 off, value;
  } words[] = {
      {0x00, 0},          {0x04, 0},          {0x08, 0},          {0x0C, 0},          {0x14, 0},
      {0x1C, 0x3FA540},   {0x24, 0x3FA550},   {0x2C, 0},          {0x34, 0},          {0x3C, 0},
      {0x44, table},      {0x48, 0},          {0x70, 0},          {0x80, 0xFFFFFFFF}, {0x90, 0},
      {0x94, 0xFFFFFFFF}, {0x98, 0xFFFFFFFF}, {0x9C, 0xFFFFFFFF}, {0xAC, 0},          {0xB0, 1},
      {0xF8, 0},          {0xFC, 0},          {0x100, 0},         {0x104, 0},         {0x108, base},
      {0x10C, arena_size}, {0x110, top},      {0x114, top},
  };
  for (const auto& w : words) EXPECT_EQ(rd(st + w.off), w.value) << "+0x" << std::hex << w.off;
  for (u32 off = 0xB4; off <= 0xE8; off += 4) EXPECT_EQ(rd(st + off), 0u) << "+0x" << std::hex << off;
  EXPECT_EQ(rd64(st + 0x78), 0u);
  EXPECT_EQ(rd64(st + 0x88), 0u);
  EXPECT_EQ(rd64(st + 0xF0), ~u64{0});
  // The arguments of events 2 and 3 are not set.
  EXPECT_EQ(rd(st + 0x20), 0xA5A5A5A5u);
  EXPECT_EQ(rd(st + 0x28), 0xA5A5A5A5u);
  // The nine picture records and the macroblock work records.
  for (u32 k = 0; k < 9; ++k) EXPECT_EQ(rd(0x4F4C00 + 4 * k), kRecords + 0x68 * k) << k;
  EXPECT_EQ(rd(0x4F51F8), 0x1A0000u);
  EXPECT_EQ(rd(0x4F51FC), 0x1A1800u);
  EXPECT_EQ(rd(0x4F5338), 0x1A1B00u);
  EXPECT_EQ(rd(0x4F533C), 0x1A3300u);
  // MPEG-1 mode for the work records, the IPU stopped, MPEG-1 again.
  EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{kSetMpeg1, kIpuSync, kSetMpeg1}));
  EXPECT_EQ(o.calls[0].a[0], 1u);
  EXPECT_EQ(o.calls[1].a[0], 0u);
  EXPECT_EQ(o.calls[2].a[0], 1u);
  EXPECT_EQ(rd(kRefill), 1u);
  // 116 of its own around the arena's set-up (5), the stream table's
  // allocation (22), the macroblock records (17), reset and the
  // invalidation of nine null pointers (16).
  EXPECT_EQ(o.cycles, 116 + 5 + 22 + 17 + kResetCycles + 16);
}

// A size with bit 31 set is not below the state's 0x118 bytes (unsigned):
// the state is laid out as for any size, with the arena's size as given
// less the padding and the state.
TEST_F(Context, CreateTakesASizeWithBit31) {
  const u32 st = kState + 4, work = kState + 1;
  auto create = [&](u32 size) {
    return checked(0x3F8E98, [=](EeContext& c) {
      fill_garbage();
      wr(kMbBase, 0x1A0000);
      c.gpr[a0].lo = kCtx, c.gpr[a1].lo = work, c.gpr[a2].lo = sx(size);
    });
  };
  const harness::Outcome plain = create(0x2000);
  for (u32 size : {0x80002000u, 0x9FFF0000u}) {
    SCOPED_TRACE(testing::Message() << std::hex << size);
    const harness::Outcome o = create(size);
    const u32 base = st + 0x118, table = (base + 7) & ~7u, top = table + 0x600;
    EXPECT_EQ(o.ctx.gpr[v0].lo, top);
    EXPECT_EQ(rd(kCtx + 0x40), st);
    EXPECT_EQ(rd(kCurrent), kCtx);
    EXPECT_EQ(rd(st + 0x44), table);
    EXPECT_EQ(rd(st + 0x108), base);
    EXPECT_EQ(rd(st + 0x10C), size - 3 - 0x118);
    EXPECT_EQ(rd(st + 0x110), top);
    EXPECT_EQ(rd(st + 0x114), top);
    EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{kSetMpeg1, kIpuSync, kSetMpeg1}));
    EXPECT_EQ(o.cycles, plain.cycles);
  }
}

TEST_F(Context, CreateRefusesAWorkAreaTooSmallAfterAlignment) {
  const struct {
    const char* name;
    u32 size;
  } cases[] = {
      {"0x117 usable bytes", 3 + 0x117},
      {"smaller than the alignment padding", 2},
      {"nothing", 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const harness::Outcome o = checked(0x3F8E98, [&](EeContext& c) {
      fill_garbage();
      c.gpr[a0].lo = kCtx, c.gpr[a1].lo = kState + 1, c.gpr[a2].lo = k.size;
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    for (u32 off = 0; off < 0x48; off += 4) EXPECT_EQ(rd(kCtx + off), 0xA5A5A5A5u) << std::hex << off;
    EXPECT_EQ(rd(kCurrent), 0u);
    // No context yet: the message goes to the print routine.
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, kPrint);
    EXPECT_EQ(o.calls[0].a[0], sx(kPrintFormat));
    EXPECT_EQ(o.calls[0].a[1], sx(kMsgTooSmall));
    EXPECT_EQ(o.cycles, 30 + cost::kReportNoContext);
  }
}

TEST_F(Context, CreateWithExactlyTheStateHasAnEmptyArena) {
  // 0x118 usable bytes: created, but the stream table does not fit.
  const harness::Outcome o = checked(0x3F8E98, [&](EeContext& c) {
    c.gpr[a0].lo = kCtx, c.gpr[a1].lo = kState, c.gpr[a2].lo = 0x118;
  });
  EXPECT_EQ(o.ctx.gpr[v0].lo, kState + 0x118);
  EXPECT_EQ(rd(kState + 0x44), 0u);
  EXPECT_EQ(rd(kState + 0x114), kState + 0x118);
  const auto prints = stub_calls_to(o, kPrint);
  ASSERT_EQ(prints.size(), 1u);
  EXPECT_EQ(prints[0].a[1], sx(kMsgArena));
  // As a full creation, with the refused allocation (26 and the report).
  EXPECT_EQ(o.cycles, 116 + 5 + (26 + cost::kReportNoContext) + 17 + kResetCycles + 16);
}

// ---- the arena --------------------------------------------------------------------------------

TEST_F(Context, ArenaInitAndResetKeepTheMark) {
  harness::Outcome o = checked(0x3F9440, [](EeContext& c) {
    c.gpr[a0].lo = kArena, c.gpr[a1].lo = 0x101000, c.gpr[a2].lo = 0x800;
  });
  EXPECT_EQ(rd(kArena + 0), 0x101000u);
  EXPECT_EQ(rd(kArena + 4), 0x800u);
  EXPECT_EQ(rd(kArena + 8), 0x101000u);
  EXPECT_EQ(rd(kArena + 12), 0x101000u);
  EXPECT_EQ(o.cycles, 5u);
  o = checked(0x3F9468, [](EeContext& c) {
    wr(kArena + 8, 0x101400);
    wr(kArena + 12, 0x101100);
    c.gpr[a0].lo = kArena;
  });
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x101100u);
  EXPECT_EQ(rd(kArena + 8), 0x101100u);
  EXPECT_EQ(o.cycles, 3u);
}

TEST_F(Context, ArenaAllocAlignsAndRefusesWhatDoesNotFit) {
  const struct {
    const char* name;
    u32 base, size, top, want, align;
    u32 start, new_top;  // start 0: refused, top unchanged
  } cases[] = {
      {"rounded up", 0x1000, 0x50, 0x1001, 0x10, 0x40, 0x1040, 0x1050},
      {"one byte short", 0x1000, 0x4F, 0x1001, 0x10, 0x40, 0, 0x1001},
      {"aligned already", 0x1000, 0x100, 0x1040, 0x20, 0x40, 0x1040, 0x1060},
      {"alignment 1", 0x1000, 0x100, 0x1003, 5, 1, 0x1003, 0x1008},
      {"nothing at the very end", 0x1000, 0x50, 0x1050, 0, 0x10, 0x1050, 0x1050},
      {"rounding past the end", 0x1000, 0x50, 0x1041, 0, 0x40, 0, 0x1041},
      {"a size that wraps past 4 GB", 0x1000, 0x100, 0x1001, 0xFFFFFFF0, 0x40, 0, 0x1001},
      // Addresses either side of 0x80000000: the divide, the multiply and
      // both compares are unsigned.
      {"an end past 0x80000000", 0x7FFFFF00, 0x200, 0x7FFFFF01, 0x40, 0x40, 0x7FFFFF40, 0x7FFFFF80},
      {"a block across 0x80000000", 0x7FFFFF00, 0x200, 0x7FFFFF81, 0x80, 0x40, 0x7FFFFFC0, 0x80000040},
      {"rounded up to 0x80000000", 0x7FFFFF00, 0x200, 0x7FFFFFC5, 0x40, 0x40, 0x80000000, 0x80000040},
      {"alignment 1 above 0x80000000", 0x7FFFFF00, 0x200, 0x80000003, 5, 1, 0x80000003, 0x80000008},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const harness::Outcome o = checked(0x3F9478, [&](EeContext& c) {
      wr(kArena + 0, k.base), wr(kArena + 4, k.size), wr(kArena + 8, k.top), wr(kArena + 12, k.base);
      c.gpr[a0].lo = kArena, c.gpr[a1].lo = sx(k.want), c.gpr[a2].lo = k.align;
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.start == 0 ? 0 : sx(k.start));
    EXPECT_EQ(rd(kArena + 8), k.new_top);
    EXPECT_EQ(rd(kArena + 0), k.base);
    EXPECT_EQ(rd(kArena + 4), k.size);
    // LO and HI of the start's signed product, quotient x alignment.
    const u32 q = static_cast<u32>((u64{k.top} + k.align - 1) / k.align);
    const i64 product = i64{static_cast<i32>(q)} * i64{static_cast<i32>(k.align)};
    EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(product)));
    EXPECT_EQ(o.ctx.hi.lo, sx(static_cast<u32>(static_cast<u64>(product) >> 32)));
    if (k.start == 0) {
      ASSERT_EQ(o.calls.size(), 1u);
      EXPECT_EQ(o.calls[0].target, kPrint);
      EXPECT_EQ(o.calls[0].a[1], sx(kMsgArena));
      EXPECT_EQ(o.cycles, 26 + cost::kReportNoContext);
    } else {
      EXPECT_TRUE(o.calls.empty());
      EXPECT_EQ(o.cycles, 22u);
    }
  }
}

TEST_F(Context, ArenaAllocWithAlignmentZeroReachesTheBreak) {
  testsupport::StderrCapture cap;
  const harness::Outcome o = plain(0x3F9478, [](EeContext& c) {
    wr(kArena + 0, 0x1000), wr(kArena + 4, 0x50), wr(kArena + 8, 0x1000);
    c.gpr[a0].lo = kArena, c.gpr[a1].lo = 0x100, c.gpr[a2].lo = 0;
  });
  EXPECT_TRUE(o.finished);
  const auto lines = cap.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "[ee] break at 0x003F9494 (ra 0x00001000)");
}

// ---- events ------------------------------------------------------------------------------------

TEST_F(Context, SetCallbackReturnsTheHandlerItReplaces) {
  harness::Outcome o = checked(0x3F92F8, [](EeContext& c) {
    wr(kCtx + 0x40, kState);
    wr(kState + 0x0C + 8 * 5, kH2);
    c.gpr[a0].lo = kCtx, c.gpr[a1].lo = 5, c.gpr[a2].lo = kH0, c.gpr[a3].lo = 0x77;
  });
  EXPECT_EQ(o.ctx.gpr[v0].lo, kH2);
  EXPECT_EQ(rd(kState + 0x0C + 8 * 5), kH0);
  EXPECT_EQ(rd(kState + 0x10 + 8 * 5), 0x77u);
  EXPECT_EQ(o.cycles, 7u);
  // Installing 0 disables the event: the post answers 0 without a call.
  o = checked(0x3F92F8, [](EeContext& c) {
    wr(kCtx + 0x40, kState);
    wr(kState + 0x0C + 8 * 1, kH1);
    c.gpr[a0].lo = kCtx, c.gpr[a1].lo = 1, c.gpr[a2].lo = 0, c.gpr[a3].lo = 0;
  });
  EXPECT_EQ(o.ctx.gpr[v0].lo, kH1);
  EXPECT_EQ(rd(kState + 0x14), 0u);
}

TEST_F(Context, PostEventCallsTheHandlerWithContextRecordAndArgument) {
  harness::script(kH2, {0x4455, 0, {}});
  const harness::Outcome o = checked(0x3F9320, [](EeContext& c) {
    wr(kCtx + 0x40, kState);
    wr(kState + 0x0C + 8 * 4, kH2);
    wr(kState + 0x10 + 8 * 4, 0x99);
    wr(0x100800, 4);
    c.gpr[a0].lo = kCtx, c.gpr[a1].lo = 0x100800;
  });
  harness::script(kH2, {});
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x4455u);
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].target, kH2);
  EXPECT_EQ(o.calls[0].a[0], kCtx);
  EXPECT_EQ(o.calls[0].a[1], 0x100800u);
  EXPECT_EQ(o.calls[0].a[2], 0x99u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.cycles, cost::kPostHandled);
}

TEST_F(Context, PostEventAnswersZeroWithoutAContextStateOrHandler) {
  const struct {
    const char* name;
    u32 ctx, state, handler;
    u64 cycles;  // each test that fails leaves sooner
  } cases[] = {
      {"no context", 0, kState, kH2, 6},
      {"no state", kCtx, 0, kH2, 9},
      {"no handler", kCtx, kState, 0, 15},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const harness::Outcome o = checked(0x3F9320, [&](EeContext& c) {
      wr(kCtx + 0x40, k.state);
      wr(kState + 0x0C + 8 * 3, k.handler);
      wr(0x100800, 3);
      c.gpr[a0].lo = k.ctx, c.gpr[a1].lo = 0x100800, c.gpr[v0].lo = 0x1234;
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Context, TheProgressTickPostsEventOneFromTheStack) {
  harness::script(kH1, {7, 0, {}});
  const harness::Outcome o = checked(0x3F9370, [](EeContext& c) {
    wr(kCtx + 0x40, kState);
    wr(kState + 0x14, kH1);
    wr(kState + 0x18, 0x55);
    c.gpr[a0].lo = kCtx;
  });
  harness::script(kH1, {});
  EXPECT_EQ(o.ctx.gpr[v0].lo, 7u);
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].target, kH1);
  EXPECT_EQ(o.calls[0].a[1], kSp - 0x30);
  EXPECT_EQ(o.calls[0].a[2], 0x55u);
  EXPECT_EQ(rd(kSp - 0x30), 1u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.cycles, kTickCycles);
}

// ---- messages ------------------------------------------------------------------------------------

TEST_F(Context, ReportGoesThroughEventZeroWhenAHandlerIsInstalled) {
  const harness::Outcome o = checked(0x3F9B50, [](EeContext& c) {
    put_context(3);
    wr(kState + 0x0C, kH0);
    wr(kState + 0x10, 0x31);
    c.gpr[a0].lo = 0x5F3A00;
  });
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].target, kH0);
  EXPECT_EQ(o.calls[0].a[0], kCtx);
  EXPECT_EQ(o.calls[0].a[1], kSp - 0x20);
  EXPECT_EQ(o.calls[0].a[2], 0x31u);
  EXPECT_EQ(rd(kSp - 0x20), 0u);
  EXPECT_EQ(rd(kSp - 0x1C), 0x5F3A00u);
  EXPECT_EQ(o.cycles, cost::kReportPosted);
}

TEST_F(Context, ReportPrintsWithoutAContextStateOrHandler) {
  const struct {
    const char* name;
    u32 current, state, handler;
    u64 cycles;  // each test passed costs 3
  } cases[] = {
      {"before any context", 0, kState, kH0, cost::kReportNoContext},
      {"no state", kCtx, 0, kH0, cost::kReportNoContext + 3},
      {"no event-0 handler", kCtx, kState, 0, cost::kReportNoContext + 6},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const harness::Outcome o = checked(0x3F9B50, [&](EeContext& c) {
      wr(kCurrent, k.current);
      wr(kCtx + 0x40, k.state);
      wr(kState + 0x0C, k.handler);
      c.gpr[a0].lo = 0x5F3A00;
    });
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, kPrint);
    EXPECT_EQ(o.calls[0].a[0], sx(kPrintFormat));
    EXPECT_EQ(o.calls[0].a[1], 0x5F3A00u);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Context, ReportFormatFormatsOnTheStackThenReports) {
  const harness::Outcome o = checked(0x3F9B20, [](EeContext& c) {
    put_context(3);
    wr(kState + 0x0C, kH0);
    c.gpr[a0].lo = 0x5F3948, c.gpr[a1].lo = 0x20100020;
  });
  ASSERT_EQ(o.calls.size(), 2u);
  const u32 buffer = kSp - 0x110;
  EXPECT_EQ(o.calls[0].target, kFormat);
  EXPECT_EQ(o.calls[0].a[0], buffer);
  EXPECT_EQ(o.calls[0].a[1], 0x5F3948u);
  EXPECT_EQ(o.calls[0].a[2], 0x20100020u);
  EXPECT_EQ(o.calls[1].target, kH0);
  EXPECT_EQ(rd(buffer - 0x20 + 4), buffer);  // the report's record holds the text's address
  EXPECT_EQ(o.cycles, 11 + cost::kReportPosted);
}

// ---- reset, status, records, IPU stops -------------------------------------------------------

TEST_F(Context, ResetClearsTheCountersAndLeavesMpeg1Mode) {
  const harness::Outcome o = checked(0x3F9250, [](EeContext& c) {
    put_context(3, 2);
    for (u32 off : {0x00u, 0x04u, 0xACu, 0x80u, 0x84u}) wr(kState + off, 0x33);
    wr(kCtx + 0x08, 9);
    wr(kCounter, 12), wr(kMpeg2, 1), wr(kRefill, 0), wr(0x4F4E3C, 5);
    c.gpr[a0].lo = kCtx;
  });
  for (u32 off : {0x00u, 0x04u, 0x08u, 0xACu}) EXPECT_EQ(rd(kState + off), 0u) << std::hex << off;
  EXPECT_EQ(rd(kState + 0x80), 0xFFFFFFFFu);
  EXPECT_EQ(rd(kState + 0x84), 0x33u);
  EXPECT_EQ(rd(kCtx + 0x08), 0u);
  EXPECT_EQ(rd(kCounter), 0u);
  EXPECT_EQ(rd(kMpeg2), 0u);
  EXPECT_EQ(rd(kRefill), 1u);
  EXPECT_EQ(rd(0x4F4E3C), 0u);
  EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{kIpuSync, kSetMpeg1}));
  EXPECT_EQ(o.calls[1].a[0], 1u);
  EXPECT_EQ(o.cycles, kResetCycles);
}

TEST_F(Context, StopAllClearsTheThreeChannelsAndResetsTheIpu) {
  const harness::Outcome o = checked(0x3F9A98, [](EeContext& c) {
    for (u32 ch : {0x1000B000u, 0x1000B400u, 0x1000D400u}) {
      wr(ch + 0x20, 0x30);
      wr(ch + 0x10, 0x200000);
    }
    c.gpr[a0].lo = 5;
  });
  for (u32 ch : {0x1000B000u, 0x1000B400u, 0x1000D400u}) {
    EXPECT_EQ(rd(ch) & 0x100u, 0u) << std::hex << ch;
    EXPECT_EQ(rd(ch + 0x20), 0u) << std::hex << ch;
  }
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].target, kIpuSync);
  EXPECT_EQ(o.calls[0].a[0], 0u);
  EXPECT_EQ(o.cycles, kStopAllCycles);
}

TEST_F(Context, DmaStopKeepsTheOtherChannelBitsThenResetsTheTables) {
  const harness::Outcome o = checked(0x3F8E48, [](EeContext& c) {
    wr(0x1000B000, 0x0C);  // chain mode bits, stopped
    wr(0x1000B020, 0x10);
    wr(0x1000B400, 0x05);
    wr(0x1000B420, 0x20);
    (void)c;
  });
  EXPECT_EQ(rd(0x1000B000), 0x0Cu);
  EXPECT_EQ(rd(0x1000B400), 0x05u);
  EXPECT_EQ(rd(0x1000B020), 0u);
  EXPECT_EQ(rd(0x1000B420), 0u);
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].target, kResetTables);
  EXPECT_EQ(o.cycles, 14u);
}

TEST_F(Context, StatusAndTheFirstPictureFlag) {
  harness::Outcome o = checked(0x3F9230, [](EeContext& c) {
    put_context(3);
    wr(kState, 1);
    c.gpr[a0].lo = kCtx;
  });
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(o.cycles, 3u);
  for (u32 handled : {0u, 1u, 0x80000000u}) {
    o = checked(0x3F9240, [&](EeContext& c) {
      put_context(3);
      wr(kState + 4, handled);
      c.gpr[a0].lo = kCtx;
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, handled == 0 ? 1u : 0u) << handled;
    EXPECT_EQ(o.cycles, 4u);
  }
  o = checked(0x3F90D8, nullptr);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(o.cycles, 2u);
}

TEST_F(Context, InvalidateSkipsNullPointersAndStoreC) {
  const harness::Outcome o = checked(0x3F9290, [](EeContext& c) {
    // Records at 0x100200 + 0x80 k behind the nine pointers; the frame
    // record of store B (pointer 0x4C04) is missing.
    for (u32 k = 0; k < 9; ++k) {
      const u32 rec = kPictureRecord + kPictureRecordStep * k;
      wr(0x4F4C00 + 4 * k, k == 1 ? 0 : rec);
      wr(rec + 0x28, 1);
    }
    wr(0x100000 + 0x28, 1);  // what a null pointer would reach
    c.gpr[a0].lo = 0x1234;
  });
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  for (u32 k = 0; k < 9; ++k) {
    const bool cleared = k != 1 && k != 2 && k != 5 && k != 8;
    EXPECT_EQ(rd(kPictureRecord + kPictureRecordStep * k + 0x28), cleared ? 0u : 1u) << "record " << k;
  }
  EXPECT_EQ(rd(0x100028), 1u);
  // 16, and one for each of the five records cleared.
  EXPECT_EQ(o.cycles, 16u + 5);
}

// Sizes by arithmetic shifts; the valid word cleared, the others kept.
TEST_F(Context, PictureRecordSizesUseArithmeticShifts) {
  const struct {
    u32 w, h, mbw, mbh;
  } cases[] = {{720, 480, 45, 30}, {64, 48, 4, 3}, {0x3F, 0x1F, 3, 1}, {0xFFFFFFE0, 16, 0xFFFFFFFE, 1},
               {32, 0xFFFFFFF1, 2, 0xFFFFFFFF}, {0x80000000, 0x80000010, 0xF8000000, 0xF8000001}};
  for (const auto& k : cases) {
    const harness::Outcome o = checked(0x3F9C88, [&](EeContext& c) {
      std::memset(ps2::ee_ram + kPictureRecord, 0xEE, 0x68);
      c.gpr[a0].lo = kPictureRecord, c.gpr[a1].lo = sx(k.w), c.gpr[a2].lo = sx(k.h);
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(rd(kPictureRecord + 0x04), k.w);
    EXPECT_EQ(rd(kPictureRecord + 0x08), k.h);
    EXPECT_EQ(rd(kPictureRecord + 0x0C), k.mbw);
    EXPECT_EQ(rd(kPictureRecord + 0x10), k.mbh);
    EXPECT_EQ(rd(kPictureRecord), 0xEEEEEEEEu);
    EXPECT_EQ(rd(kPictureRecord + 0x28), 0u) << "the valid word";
    EXPECT_EQ(rd(kPictureRecord + 0x2C), 0xEEEEEEEEu);
    EXPECT_EQ(o.cycles, 8u);
  }
}

// ---- decode entry points and the dispatcher -------------------------------------------------

TEST_F(Context, DecodeEntryPointsRecordTheOutputTarget) {
  // Each entry point's own words around the dispatcher's 70 for one scan
  // that finds the sequence end (its flush finding nothing pending: 17).
  const struct {
    const char* name;
    u32 start, a1, a2, a3;
    u32 mode, addr, width, height, capacity;
    u64 own_cycles;
  } cases[] = {
      {"buffer", 0x3F9118, 0x01100040, 300, 0, 1, 0x21100040, 0, 0, 300, 18},
      {"buffer, plain", 0x3F9160, 0x80100000, 300, 0, 0, 0x20100000, 0, 0, 300, 17},
      {"rectangle", 0x3F91A8, 0x00100000, 45, 30, 0, 0x20100000, 720, 480, 1350, 20},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const harness::Outcome o = checked(k.start, [&](EeContext& c) {
      put_context(3);
      for (u32 off : {0xB0u, 0xDCu, 0xE0u}) wr(kState + off, 0x77);
      queue(kNextPicture, {{0, -1, true}});
      c.gpr[a0].lo = kCtx, c.gpr[a1].lo = k.a1, c.gpr[a2].lo = k.a2, c.gpr[a3].lo = k.a3;
    });
    EXPECT_EQ(rd(kState + 0xB0), k.mode);
    EXPECT_EQ(rd(kState + 0xD8), k.addr);
    EXPECT_EQ(rd(kState + 0xDC), k.width);
    EXPECT_EQ(rd(kState + 0xE0), k.height);
    EXPECT_EQ(rd(kState + 0xE4), k.capacity);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(o.cycles, k.own_cycles + 70);
  }
}

// Macroblock counts with bit 31 set: the sizes are shifted as they are and
// the capacity is the signed product's low word; HI keeps its high word.
TEST_F(Context, RectangleCountsWithBit31) {
  const struct {
    u32 w, h;
  } cases[] = {{0xFFFFFFFDu, 30}, {45, 0x80000001u}, {0xFFFFFFFEu, 0xFFFFFFFDu}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.w << " x " << k.h);
    const harness::Outcome o = checked(0x3F91A8, [&](EeContext& c) {
      put_context(3);
      for (u32 off : {0xB0u, 0xDCu, 0xE0u}) wr(kState + off, 0x77);
      queue(kNextPicture, {{0, -1, true}});
      c.gpr[a0].lo = kCtx, c.gpr[a1].lo = 0x00100000, c.gpr[a2].lo = sx(k.w), c.gpr[a3].lo = sx(k.h);
    });
    const i64 product = static_cast<i64>(static_cast<i32>(k.w)) * static_cast<i32>(k.h);
    EXPECT_EQ(rd(kState + 0xB0), 0u);
    EXPECT_EQ(rd(kState + 0xD8), 0x20100000u);
    EXPECT_EQ(rd(kState + 0xDC), k.w << 4);
    EXPECT_EQ(rd(kState + 0xE0), k.h << 4);
    EXPECT_EQ(rd(kState + 0xE4), static_cast<u32>(product));
    EXPECT_EQ(o.ctx.hi.lo, sx(static_cast<u32>(static_cast<u64>(product) >> 32)));
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(o.cycles, 20u + 70);  // as for any rectangle
  }
}

TEST_F(Context, ABadOutputAddressIsReportedAndNothingDecoded) {
  const harness::Outcome o = checked(0x3F9118, [](EeContext& c) {
    put_context(3);
    wr(kState, 1);
    wr(kStop, 5);
    c.gpr[a0].lo = kCtx, c.gpr[a1].lo = 0x00100020, c.gpr[a2].lo = 100;
  });
  EXPECT_EQ(o.ctx.gpr[v0].lo, ~u64{0});
  EXPECT_EQ(rd(kState), 0u);
  EXPECT_EQ(rd(kStop), 5u);
  ASSERT_FALSE(o.calls.empty());
  EXPECT_EQ(o.calls[0].target, kFormat);
  EXPECT_EQ(o.calls[0].a[1], kMsgAlign);
  EXPECT_EQ(o.calls[0].a[2], 0x20100020u);
  EXPECT_TRUE(stub_calls_to(o, kNextPicture).empty());
  // 18 of the entry point, 30 of the dispatcher around the formatted
  // report (11 and a print: a context with no event-0 handler).
  EXPECT_EQ(o.cycles, 18 + 30 + cost::kFormatReport);
}

// Runs the dispatcher on the context with scans, preparations and outputs
// queued; `more` adds to the fixture.
harness::Outcome run_dispatcher(u32 structure, std::vector<Act> scans, std::function<void()> more,
                                harness::Outcome (*how)(u32, std::function<void(EeContext&)>)) {
  return how(0x3F94F8, [=](EeContext& c) {
    put_context(structure);
    wr(kState + 0xD8, 0x20100000);
    queue(kNextPicture, scans);
    if (more) more();
    c.gpr[a0].lo = kCtx;
  });
}

TEST_F(Context, FramePicturesAreHandledInOneStepUntilTheStopFlag) {
  // I, P, B frames; the third output raises the stop flag.
  const harness::Outcome o = run_dispatcher(
      3, {{1, 3}, {2, 3}, {3, 3}},
      [] {
        queue(kPrepare, {{1}, {1}, {1}});
        queue(kDecode, {{1}, {1}, {0}});
        queue(kDisplayable, {{0}, {0}, {0, -1, true}});
        wr(kCounter, 10);
        wr(kState + 0xAC, 4);
        wr(kStop, 1);  // left by the previous call
      },
      &Context::checked);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{kNextPicture, kPrepare, kDecode, kDisplayable, kNextPicture, kPrepare,
                                          kDecode, kDisplayable, kNextPicture, kPrepare, kDecode, kDisplayable}));
  const auto decodes = stub_calls_to(o, kDecode);
  const auto shown = stub_calls_to(o, kDisplayable);
  for (u32 i = 0; i < 3; ++i) {
    EXPECT_EQ(decodes[i].a[0], 10 + i);
    EXPECT_EQ(decodes[i].a[1], i);
    EXPECT_EQ(shown[i].a[0], 10 + i);
  }
  for (const auto& p : stub_calls_to(o, kPrepare)) EXPECT_EQ(p.a[0], 0u);
  EXPECT_EQ(rd(kCounter), 13u);
  EXPECT_EQ(rd(kState + 0x04), 3u);
  EXPECT_EQ(rd(kCtx + 0x08), 12u - 4u);
  EXPECT_EQ(rd(kState + 0xA0), 1u);
  EXPECT_EQ(rd(kState + 0xA4), 1u);
  EXPECT_EQ(rd(kState + 0xA8), 1u);
  EXPECT_EQ(rd(kState), 0u);
}

TEST_F(Context, AnIPictureRestartsTheCountersAndTheFirstPictureSetsThePhase) {
  const harness::Outcome o = run_dispatcher(
      3, {{2, 3}, {1, 3}},
      [] {
        wr(kState + 0x08, 0);
        wr(kCtx + 0x08, 9);
        wr(kState + 0xA0, 4), wr(kState + 0xA4, 5), wr(kState + 0xA8, 6);
        queue(kPrepare, {{1}, {1}});
        queue(kDecode, {{1}, {1}});
        queue(kDisplayable, {{0}, {0, -1, true}});
      },
      &Context::checked);
  EXPECT_EQ(rd(kState + 0x08), 1u);
  EXPECT_EQ(rd(kState + 0xA0), 1u);
  EXPECT_EQ(rd(kState + 0xA4), 0u);
  EXPECT_EQ(rd(kState + 0xA8), 0u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
}

TEST_F(Context, ALimitOfZeroPreparesEachPictureAndTicksOncePerPicture) {
  // P pictures limited to 0: each is prepared and passed on, never decoded.
  const harness::Outcome o = run_dispatcher(
      3, {{1, 3}, {2, 3}, {2, 3}, {3, 3}},
      [] {
        wr(kState + 0x98, 0);
        queue(kPrepare, {{1}, {0x5A}, {1}, {1}});
        queue(kDecode, {{1}, {1}});
        queue(kDisplayable, {{0}, {0}, {0}, {0, -1, true}});
      },
      &Context::checked);
  EXPECT_EQ(stub_calls_to(o, kPrepare).size(), 4u);
  EXPECT_EQ(stub_calls_to(o, kDecode).size(), 2u);
  EXPECT_EQ(stub_calls_to(o, kDisplayable).size(), 4u);
  EXPECT_EQ(stub_calls_to(o, kH1).size(), 2u);
  EXPECT_EQ(rd(kState + 0xA4), 2u);
  EXPECT_EQ(rd(kState + 0x04), 4u);
  // The ticks come between the preparation and the output of each P picture.
  EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{kNextPicture, kPrepare, kDecode, kDisplayable, kNextPicture, kPrepare, kH1,
                                          kDisplayable, kNextPicture, kPrepare, kH1, kDisplayable, kNextPicture,
                                          kPrepare, kDecode, kDisplayable}));
}

TEST_F(Context, FramePictureResultIsThePreparationWhenNotDecoded) {
  // Past the limit the preparation's own value comes back; entering after
  // the call into the picture layer.
  for (u32 prepared : {0u, 0x5Au}) {
    const harness::Outcome o = checked(0x3F9670, [=](EeContext& c) {
      put_context(3);
      queue(kPrepare, {{prepared}});
      c.gpr[a0].lo = kCtx, c.gpr[a1].lo = 3, c.gpr[a2].lo = 3;
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, prepared);
    EXPECT_EQ(stub_calls_to(o, kH1).size(), 1u);
    EXPECT_EQ(o.cycles, 44 + kTickCycles);
  }
  // Within the limit: 1 only when prepared and decoded.
  // 45 to the preparation and on to the output; 6 more for the decode.
  const struct {
    u64 prepared, decoded, result;
    size_t decodes;
    u64 cycles;
  } cases[] = {{0, 1, 0, 0, 45}, {1, 0, 0, 1, 51}, {1, 7, 1, 1, 51},
               {1, 0xFFFFFFFF80000000ull, 1, 1, 51}, {1, ~0ull, 1, 1, 51}};  // answers below 0 are not 0 either
  for (const auto& k : cases) {
    const harness::Outcome o = checked(0x3F9670, [=](EeContext& c) {
      put_context(3);
      queue(kPrepare, {{k.prepared}});
      queue(kDecode, {{k.decoded}});
      c.gpr[a0].lo = kCtx, c.gpr[a1].lo = 2, c.gpr[a2].lo = 3;
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.result);
    EXPECT_EQ(stub_calls_to(o, kDecode).size(), k.decodes);
    EXPECT_TRUE(stub_calls_to(o, kH1).empty());
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Context, FramePictureAfterTheDecodeCallKeepsTheCounterDuringASecondField) {
  // Entered at the return point after the decode: result from v0, then the
  // output; with the second-field flag set the counters stay.
  // Any answer but 0 counts as decoded, one below 0 as well.
  for (u64 answer : {9ull, 0xFFFFFFFF80000000ull})
  for (u32 second : {0u, 1u}) {
    const harness::Outcome o = checked(0x3F96E0, [=](EeContext& c) {
      put_context(3);
      wr(kCounter, 7), wr(kState + 4, 2), wr(kSecondField, second);
      c.gpr[s0].lo = kCtx, c.gpr[s1].lo = kState, c.gpr[s3].lo = 0x4F0000, c.gpr[v0].lo = answer;
      c.gpr[sp].lo = kSp - 0x60;
      ee_store64(kSp - 0x60 + 0x50, 0x1000);
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(rd(kCounter), second ? 7u : 8u);
    EXPECT_EQ(rd(kState + 4), second ? 2u : 3u);
    EXPECT_EQ(rd(kCtx + 8), 7u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(Context, FieldPicturesAreHandledInPairs) {
  // Top field first (+0xD4 = 1): the second field must be a bottom field.
  const harness::Outcome o = run_dispatcher(
      1, {{1, 1}, {1, 2}, {3, 1}, {3, 2}},
      [] {
        queue(kPrepare, {{1}, {1}, {1}, {1}});
        queue(kDecode, {{0}, {1}, {1}, {1}});
        queue(kDisplayable, {{0}, {0, -1, true}});
        wr(kCounter, 3);
      },
      &Context::checked);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  const auto prep = stub_calls_to(o, kPrepare);
  ASSERT_EQ(prep.size(), 4u);
  EXPECT_EQ(prep[0].a[0], 0u);
  EXPECT_EQ(prep[1].a[0], 1u);
  EXPECT_EQ(prep[2].a[0], 0u);
  EXPECT_EQ(prep[3].a[0], 1u);
  const auto shown = stub_calls_to(o, kDisplayable);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].a[0], 3u);
  EXPECT_EQ(shown[1].a[0], 4u);
  EXPECT_EQ(rd(kCounter), 5u);
  EXPECT_EQ(rd(kState + 4), 2u);
  EXPECT_EQ(rd(kSecondField), 0u);
  EXPECT_EQ(rd(kState + 0xA0), 1u);
  EXPECT_EQ(rd(kState + 0xA8), 1u);
}

TEST_F(Context, FieldPairsPastTheLimitTickOncePerPair) {
  const harness::Outcome o = run_dispatcher(
      2, {{3, 2}, {3, 1}, {3, 2}, {3, 1}, {0, -1, true}},
      [] {
        wr(kState + 0x9C, 0);
        queue(kPrepare, {{1}, {1}, {1}, {1}});
      },
      &Context::checked);
  EXPECT_TRUE(stub_calls_to(o, kDecode).empty());
  EXPECT_EQ(stub_calls_to(o, kH1).size(), 2u);
  EXPECT_EQ(stub_calls_to(o, kDisplayable).size(), 2u);
  EXPECT_EQ(rd(kState + 0xA8), 2u);
}

TEST_F(Context, ASecondFieldOfTheWrongParityStartsANewPair) {
  // Top, top: the second top field is dispatched again as a first field,
  // without a new scan; the result -1 is the dispatcher's "again".
  const harness::Outcome o = run_dispatcher(
      1, {{1, 1}, {2, 1}, {2, 2}},
      [] {
        queue(kPrepare, {{1}, {1}, {1}});
        queue(kDecode, {{1}, {1}, {1}});
        queue(kDisplayable, {{0, -1, true}});
      },
      &Context::checked);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(stub_calls_to(o, kNextPicture).size(), 3u);
  // First field of the I picture, then the P picture as a new pair.
  const auto prep = stub_calls_to(o, kPrepare);
  ASSERT_EQ(prep.size(), 3u);
  EXPECT_EQ(prep[0].a[0], 0u);
  EXPECT_EQ(prep[1].a[0], 0u);
  EXPECT_EQ(prep[2].a[0], 1u);
  EXPECT_EQ(stub_calls_to(o, kDisplayable).size(), 1u);
  // The new pair goes through the handler of the type the dispatcher
  // scanned last (the I picture's), whose counters restart again.
  EXPECT_EQ(rd(kState + 0xA0), 1u);
  EXPECT_EQ(rd(kState + 0xA4), 0u);
  const auto prepared = stub_calls_to(o, kDecode);
  ASSERT_EQ(prepared.size(), 3u);
}

TEST_F(Context, ASequenceEndInsideAFieldPairFlushes) {
  const harness::Outcome o = checked(0x3F97C8, [](EeContext& c) {
    put_context(1);
    wr(kState + 4, 3);  // a picture pending
    wr(kStructure, 1);
    wr(kCounter, 6);
    queue(kPrepare, {{1}});
    queue(kDecode, {{1}});
    queue(kNextPicture, {{0, 3}});
    c.gpr[a0].lo = kCtx, c.gpr[a1].lo = 0, c.gpr[a2].lo = sx(0xFFFFFFFF);
  });
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(rd(kState), 1u);
  EXPECT_EQ(rd(kState + 4), 0u);
  // The flush found the second field pending: the pair is reported, not output.
  const auto reports = stub_calls_to(o, kPrint);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].a[1], kMsgPair);
  EXPECT_TRUE(stub_calls_to(o, kOutFrame).empty());
  EXPECT_TRUE(stub_calls_to(o, kOutFields).empty());
  EXPECT_EQ(rd(kSecondField), 0u);
  // 53 of its own through the first field's decode to the flush: 28 of the
  // flush's own, 18 of output_last's around its report (printed: no event-0
  // handler).
  EXPECT_EQ(o.cycles, 53 + 28 + 18 + cost::kReport);
}

// With nothing pending the flush writes no v1: the first field's structure
// word, loaded for the parity test, reaches the caller sign-extended.
TEST_F(Context, ASequenceEndWithNothingPendingLeavesTheStructureWordInV1) {
  const harness::Outcome o = checked(0x3F97C8, [](EeContext& c) {
    put_context(0x80000001);
    wr(kState + 4, 0);
    wr(kStructure, 1);
    wr(kCounter, 6);
    queue(kPrepare, {{1}});
    queue(kDecode, {{1}});
    queue(kNextPicture, {{0, 3}});
    c.gpr[a0].lo = kCtx, c.gpr[a1].lo = 0, c.gpr[a2].lo = sx(0xFFFFFFFF);
  });
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(o.ctx.gpr[v1].lo, 0xFFFFFFFF80000001ull);
  EXPECT_EQ(rd(kState), 1u);
  EXPECT_EQ(rd(kState + 4), 0u);
  EXPECT_TRUE(stub_calls_to(o, kPrint).empty());
  EXPECT_TRUE(stub_calls_to(o, kOutFrame).empty());
  EXPECT_TRUE(stub_calls_to(o, kOutFields).empty());
}

TEST_F(Context, FieldPicturesDecodeBelowASignedLimitOrWithoutOne) {
  // Decodable: limit -1, or count < limit as signed words. Against the
  // flush after the first field: 1 more for the compare when there is a
  // limit, 4 fewer without the decode call (0x3F9848-0x3F9857).
  const struct {
    const char* name;
    u32 count, limit;
    bool decoded;
  } cases[] = {
      {"no limit", 0, 0xFFFFFFFF, true},
      {"a limit of -2", 0, 0xFFFFFFFE, false},
      {"the most negative limit", 0, 0x80000000, false},
      {"count below the limit", 0, 1, true},
      {"count at the limit", 1, 1, false},
      {"a limit of 0x7FFFFFFF", 0x7FFFFFFE, 0x7FFFFFFF, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const harness::Outcome o = checked(0x3F97C8, [&](EeContext& c) {
      put_context(1);
      wr(kState + 4, 3);
      wr(kStructure, 1);
      wr(kCounter, 6);
      queue(kPrepare, {{1}});
      queue(kDecode, {{1}});
      queue(kNextPicture, {{0, 3}});
      c.gpr[a0].lo = kCtx, c.gpr[a1].lo = sx(k.count), c.gpr[a2].lo = sx(k.limit);
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(rd(kState), 1u);
    EXPECT_EQ(stub_calls_to(o, kDecode).size(), k.decoded ? 1u : 0u);
    EXPECT_EQ(o.cycles, 53 + 28 + 18 + cost::kReport + (k.limit != 0xFFFFFFFF ? 1 : 0) - (k.decoded ? 0 : 4));
  }
}

TEST_F(Context, PicturesOfAnotherStructureAreScannedThrough) {
  const struct {
    const char* name;
    u32 first;
  } cases[] = {{"frames in a field sequence", 1}, {"no first structure yet", 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const harness::Outcome o = run_dispatcher(k.first, {{1, 3}, {2, 3}, {3, 3}, {0, 3, true}}, nullptr,
                                              &Context::checked);
    EXPECT_EQ(stub_calls_to(o, kNextPicture).size(), 4u);
    EXPECT_TRUE(stub_calls_to(o, kPrepare).empty());
    EXPECT_EQ(rd(kState), 1u);  // the sequence end was dispatched
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  }
}

TEST_F(Context, PictureTypesFiveAndAboveRunNoHandler) {
  const harness::Outcome o = run_dispatcher(3, {{5, 3}, {7, 3, true}}, nullptr, &Context::checked);
  EXPECT_EQ(stub_calls_to(o, kNextPicture).size(), 2u);
  EXPECT_TRUE(stub_calls_to(o, kPrepare).empty());
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  // 20 to the loop, 18 for each scan and its tests, 10 to return.
  EXPECT_EQ(o.cycles, 20u + 2 * 18 + 10);
}

TEST_F(Context, TheHandlerTableDecidesWhichHandlerRuns) {
  // P pictures sent to the first handler: the counters restart at each.
  const harness::Outcome o = run_dispatcher(
      3, {{2, 3}},
      [] {
        wr(kHandlerTable + 8, 0x3F95C8);
        wr(kState + 0xA4, 5);
        wr(kState + 0x94, 0);  // the first handler's limit
        queue(kPrepare, {{1}});
        queue(kDisplayable, {{0, -1, true}});
      },
      &Context::checked);
  EXPECT_EQ(rd(kState + 0xA0), 1u);
  EXPECT_EQ(rd(kState + 0xA4), 0u);
  EXPECT_TRUE(stub_calls_to(o, kDecode).empty());
  EXPECT_EQ(stub_calls_to(o, kH1).size(), 1u);
}

TEST_F(Context, AHandlerAddressWithoutCodeStopsWithTheMissReport) {
  testsupport::StderrCapture cap;
  const harness::Outcome o = run_dispatcher(3, {{1, 3}}, [] { wr(kHandlerTable + 4, 0x3F9600); }, &Context::plain);
  EXPECT_TRUE(o.halted);
  EXPECT_FALSE(o.finished);
  const auto lines = cap.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].rfind("[ee] no translated code at 0x003F9600", 0), 0u) << lines[0];
}

TEST_F(Context, TheSequenceEndFlushesTheLastPictureOnce) {
  // Two sequence ends in a row: the second flush finds nothing pending.
  const harness::Outcome o = run_dispatcher(
      3, {{0, 3}, {0, 3, true}},
      [] {
        wr(kState + 4, 2);
        wr(kCounter, 9);
        wr(0x4F4C04, 0x100300);
        wr(kState + 0xAC, 1);
      },
      &Context::checked);
  const auto out = stub_calls_to(o, kOutFrame);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].a[0], 0x100300u);
  EXPECT_EQ(out[0].a[1], 8u);
  EXPECT_EQ(rd(kState + 4), 0u);
  EXPECT_EQ(rd(kCtx + 8), 8u);
  EXPECT_EQ(rd(kState), 1u);
}

TEST_F(Context, FlushNeedsAPictureAndAStartedPhase) {
  // 17 with nothing pending, 20 before any phase; an output: 28 and the
  // frame's output_last (22).
  const struct {
    u32 handled, phase;
    u64 result;
    u64 cycles;
  } cases[] = {{0, 1, 0, 17}, {1, 0, 0, 20}, {1, 2, 1, 28 + 22}};
  for (const auto& k : cases) {
    const harness::Outcome o = checked(0x3F9940, [=](EeContext& c) {
      put_context(3, k.phase);
      wr(kStructure, 3);
      wr(kState + 4, k.handled);
      wr(kCounter, 4);
      c.gpr[a0].lo = kCtx;
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.result);
    EXPECT_EQ(stub_calls_to(o, kOutFrame).size(), k.result);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Context, OutputLastPicksTheFrameOrTheFieldPairOfStoreB) {
  harness::script(kOutFields, {0x66, 0, {}});
  harness::Outcome o = checked(0x3F99C0, [](EeContext& c) {
    wr(kStructure, 2);
    wr(0x4F4C10, 0x100400), wr(0x4F4C1C, 0x100480);
    c.gpr[a0].lo = 5;
  });
  harness::script(kOutFields, {});
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].target, kOutFields);
  EXPECT_EQ(o.calls[0].a[0], 0x100400u);
  EXPECT_EQ(o.calls[0].a[1], 0x100480u);
  EXPECT_EQ(o.calls[0].a[2], 4u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x66u);
  EXPECT_EQ(o.cycles, 21u);
  // An incomplete pair: reported through event 0, flag cleared, nothing output.
  o = checked(0x3F99C0, [](EeContext& c) {
    put_context(3);
    wr(kState + 0x0C, kH0);
    wr(kSecondField, 1);
    c.gpr[a0].lo = 5;
  });
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].target, kH0);
  EXPECT_EQ(rd(kSp - 0x20 - 0x20 + 4), kMsgPair);
  EXPECT_EQ(rd(kSecondField), 0u);
  EXPECT_EQ(o.cycles, 18 + cost::kReportPosted);
}

TEST_F(Context, FieldPicturesResumeAfterTheSecondScan) {
  // Entered where the scan for the second field returns: a bottom field
  // after a top-field first picture completes the pair.
  const struct {
    const char* name;
    u32 structure;
    u64 result;
    size_t shown;
    u64 decoded = 1;  // the decode's answer: any but 0 counts
  } cases[] = {{"the other parity", 2, 1, 1},
               {"the same parity", 1, ~u64{0}, 0},
               {"the other parity, decoded below 0", 2, 1, 1, 0xFFFFFFFF80000000ull}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const harness::Outcome o = checked(0x3F9860, [&](EeContext& c) {
      put_context(1);
      wr(kStructure, k.structure);
      wr(kSecondField, 1);
      wr(kCounter, 2);
      queue(kPrepare, {{1}});
      queue(kDecode, {{k.decoded}});
      c.gpr[v0].lo = 3;
      c.gpr[s0].lo = kCtx, c.gpr[s1].lo = kState, c.gpr[s2].lo = 1, c.gpr[s3].lo = 0x4F0000, c.gpr[s6].lo = 1;
      c.gpr[sp].lo = kSp - 0x80;
      ee_store64(kSp - 0x80 + 0x70, 0x1000);
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.result);
    EXPECT_EQ(stub_calls_to(o, kDisplayable).size(), k.shown);
    EXPECT_EQ(rd(kSecondField), k.shown ? 0u : 1u);
    EXPECT_EQ(rd(kCounter), k.shown ? 3u : 2u);
    if (k.shown) {
      EXPECT_EQ(stub_calls_to(o, kPrepare).at(0).a[0], 1u);
    }
    EXPECT_TRUE(stub_calls_to(o, kH1).empty());
  }
}

TEST_F(Context, TheMacroblockWorkRecordsTakeTheirBuffersFromTheBase) {
  const harness::Outcome o = checked(0x3F9A48, [](EeContext& c) {
    wr(kMbBase, 0x70000000);
    wr(0x4F5478, 1);
    (void)c;
  });
  EXPECT_EQ(rd(0x4F51F8), 0x70000000u);
  EXPECT_EQ(rd(0x4F51FC), 0x70001800u);
  EXPECT_EQ(rd(0x4F5338), 0x70001B00u);
  EXPECT_EQ(rd(0x4F533C), 0x70003300u);
  EXPECT_EQ(rd(0x4F5478), 0u);
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].target, kSetMpeg1);
  EXPECT_EQ(o.calls[0].a[0], 1u);
  EXPECT_EQ(o.cycles, 17u);
}

TEST_F(Context, PostEventTakesTheSlotOfTheRecordsFirstWord) {
  for (u32 n = 0; n <= 6; ++n) {
    const harness::Outcome o = checked(0x3F9320, [=](EeContext& c) {
      wr(kCtx + 0x40, kState);
      for (u32 k = 0; k <= 6; ++k) {
        wr(kState + 0x0C + 8 * k, k == n ? kH2 : kH0);
        wr(kState + 0x10 + 8 * k, 0x40 + k);
      }
      wr(0x100800, n);
      c.gpr[a0].lo = kCtx, c.gpr[a1].lo = 0x100800;
    });
    ASSERT_EQ(o.calls.size(), 1u) << n;
    EXPECT_EQ(o.calls[0].target, kH2) << n;
    EXPECT_EQ(o.calls[0].a[2], 0x40u + n) << n;
  }
}

TEST_F(Context, TheDispatcherResumesAfterTheScanAtItsReturnPoint) {
  // Entered where the header scan returns: a frame P picture of the right
  // structure is dispatched to the second handler.
  const harness::Outcome o = checked(0x3F9578, [](EeContext& c) {
    put_context(3);
    wr(kStructure, 3);
    queue(kPrepare, {{1}});
    queue(kDecode, {{1}});
    queue(kDisplayable, {{0, -1, true}});
    c.gpr[v0].lo = 2;
    c.gpr[s0].lo = kCtx, c.gpr[s1].lo = kState, c.gpr[s3].lo = 0x4F0000, c.gpr[s4].lo = kHandlerTable;
    c.gpr[sp].lo = kSp - 0x70;
    ee_store64(kSp - 0x70 + 0x60, 0x1000);
  });
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(rd(kState + 0xA4), 1u);
  EXPECT_TRUE(stub_calls_to(o, kNextPicture).empty());
  // 26 of the dispatcher's around guest_mpeg_picture's 12 and the frame's
  // 49 (no limit: straight to the decode).
  EXPECT_EQ(o.cycles, 26u + 12 + 49 + 9);
}

}  // namespace
