// The MPEG decoder's output side of unit 0x3FC000: time stamps and display
// flags, the size check, raw copies through the scratchpad channels and the
// RGB32 conversion by the IPU (one command, or two with the channel-3
// handler), run on the real IPU, DMA controller and EE kernel with both
// decoder units and unit 0x400000 real; and whole streams made by ffmpeg
// decoded through the decode entry points against ffmpeg's own decode.
// Unit 0x40C000 is a stub of this file: the 64-bit multiply multiplies,
// the formatting and print routines record their text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dmac/dmac.h"
#include "generated/helpers/ee_memory.h"
#include "hw/hw.h"
#include "hw/io.h"
#include "ipu/ipu.h"
#include "ipu/ipu_state.h"
#include "kernel/interrupts.h"
#include "kernel/kernel.h"
#include "kernel/kernel_state.h"
#include "runtime/clock.h"
#include "runtime/cop.h"
#include "tests/generated/common/fresh_machine.h"
#include "tests/generated/common/decoder_costs.h"
#include "tests/generated/common/decoder_writes.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/003fc000/label_actions.h"
#include "tests/ipu/mpeg_stream.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using UL = kit::UnitInfo<0x40C000>;
using UE = kit::UnitInfo<0x39C000>;  // recording stubs: the event handlers

constexpr u32 kMul64 = 0x40C898, kFormat = 0x40FCC8, kPrint = 0x40FB70;
constexpr u32 kCheck = 0x3FEB28, kCopy = 0x3FEBC8, kTiming = 0x3FEE20, kFrame = 0x3FEFB8, kPair = 0x3FF0D0;
constexpr u32 kCsc = 0x3FF298, kCsc2 = 0x3FF428, kHandler = 0x3FF378, kConvert = 0x3FF5D0;
constexpr u32 kDecodeRgb = 0x3F9118, kDecodePlain = 0x3F9160, kCreate = 0x3F8E98;

// Fixture addresses.
constexpr u32 kCtx = 0x01800000, kState = 0x01800100, kSlots = 0x01810000;
constexpr u32 kPic = 0x00400000, kOut = 0x00600000, kSp = 0x01F00000;
constexpr u32 kRec0 = 0x4F4E50, kRec1 = kRec0 + 0x68;
constexpr u32 kDurations = 0x4F5578, kCounter = 0x4F4D04, kStructure = 0x4F4DAC, kDone = 0x4F5480;
constexpr u32 kSizeMsg = 0x5F3D58, kCscMsg = 0x5F3D88, kPrintFmt = 0x5F39C8;
constexpr u32 kDstat = 0x1000E010;

std::string guest_string(u32 a) { return std::string(reinterpret_cast<const char*>(ram(a & 0x01FFFFFF))); }

// What the stub of unit 0x40C000 saw.
std::vector<std::string> g_printed;
std::vector<std::pair<u64, u64>> g_products;

}  // namespace

// Unit 0x40C000: the multiply gives the low 64 bits of a0 x a1, the
// formatting routine formats the game's message (two integers) on the host,
// the print routine records its string argument.
void unit_0040c000(EeContext& c, u32 e, u32 d) {
  const u32 target = e >= 1 && e <= UL::count ? UL::addr[e] : 0;
  const u64 x = c.gpr[a0].lo, y = c.gpr[a1].lo;
  if (target == kFormat) {
    char text[256];
    std::snprintf(text, sizeof text, guest_string(static_cast<u32>(c.gpr[a1].lo)).c_str(),
                  static_cast<int>(c.gpr[a2].lo), static_cast<int>(c.gpr[a3].lo));
    std::memcpy(ram(static_cast<u32>(x)), text, std::strlen(text) + 1);
  }
  if (target == kPrint) g_printed.push_back(guest_string(static_cast<u32>(y)));
  harness::stub_enter(c, target, d);
  if (target == kMul64) {
    g_products.emplace_back(x, y);
    c.gpr[v0].lo = x * y;
  }
}
HARNESS_UNIT_STEP(0040c000)

namespace {

// ---- the machine -------------------------------------------------------------------------

// The kernel delivers a pending DMAC interrupt where the guest's loop would
// leave to the run loop: at the loop heads of the conversion routines.
std::vector<u32> g_handler_entries;
u64 g_handler_total = 0;  // every entry of the handler in the process
void (*g_harness_probe)(EeContext&, u32) = nullptr;
void output_probe(EeContext& c, u32 addr) {
  g_harness_probe(c, addr);
  if (addr == kHandler) g_handler_entries.push_back(addr), ++g_handler_total;
  static constexpr u32 kHeads[] = {0x3FF2B0, 0x3FF328, 0x3FF350, 0x3FF498, 0x3FF548, 0x3FF580, 0x3FF648, 0x3FF678};
  if (std::find(std::begin(kHeads), std::end(kHeads), addr) != std::end(kHeads) && !ps2::kernel::in_handler() &&
      ps2::hw::dmac_pending() != 0)
    ps2::kernel::deliver(c);
}

void fresh_machine(EeContext& c) {
  u11_machine::fresh_machine(c, {.sp = kSp});
  dmac_reset();
  ps2::ipu::reset();
  ps2::hw::state.dstat = 0;
  c.cop0[kCop0Status] = kStatusEie | 1;  // interrupts on, as on the game's thread
  g_printed.clear();
  g_products.clear();
  g_handler_entries.clear();
}

void put_text(u32 a, const char* s) { std::memcpy(ram(a), s, std::strlen(s) + 1); }

// The decoder's globals, a context and its state with no event handlers but
// the recording ones of `events`, the duration table and the messages.
void put_state(bool events = false) {
  std::memset(ram(0x4F4000), 0, 0x2000);
  std::memset(ram(kCtx), 0, 0x200);
  std::memset(ram(kSlots), 0, 0x40);
  wr32(0x4F4BDC, kCtx);
  wr32(kCtx + 0x40, kState);
  wr64(kCtx + 0x10, ~0ull);
  wr64(kCtx + 0x18, ~0ull);
  wr64(kCtx + 0x28, ~0ull);
  wr64(kCtx + 0x30, ~0ull);
  wr32(kState + 0x80, 0xFFFFFFFFu);
  wr64(kState + 0xF0, ~0ull);
  for (u32 k = 0; k < 16; ++k) wr32(kDurations + 4 * k, 10 + 3 * k);
  put_text(kSizeMsg, "picture %d x %d does not fit\n");
  put_text(kCscMsg, "colour conversion interrupted\n");
  put_text(kPrintFmt, "%s");
  if (events)
    for (u32 n = 2; n <= 4; ++n) wr32(kState + 0x0C + 8 * n, UE::addr[n]);
}

// A picture record: size in pixels, data address, the display fields and
// distinct offset words.
struct Rec {
  u32 data = kPic, w = 32, h = 32;
  u64 stamp = 5000, second = 77;
  u32 valid = 1, type = 1, structure = 3, prog_seq = 0, prog_frame = 1, tff = 0, rff = 0;
};
void put_rec(u32 at, const Rec& r, u32 salt = 0) {
  std::memset(ram(at), 0, 0x68);
  wr32(at + 0x00, r.data);
  wr32(at + 0x04, r.w);
  wr32(at + 0x08, r.h);
  wr32(at + 0x0C, r.w / 16);
  wr32(at + 0x10, r.h / 16);
  wr64(at + 0x18, r.stamp);
  wr64(at + 0x20, r.second);
  wr32(at + 0x28, r.valid);
  const u32 fields[] = {r.type, r.structure, r.prog_seq, r.prog_frame, r.tff, r.rff};
  for (u32 i = 0; i < 6; ++i) wr32(at + 0x2C + 4 * i, fields[i]);
  for (u32 i = 0; i < 8; ++i) wr32(at + 0x44 + 4 * i, 0x1000 * (salt + 1) + i);
}
u64 packed(const Rec& r) {
  return r.type | r.structure << 3 | r.rff << 5 | r.tff << 6 | r.prog_frame << 7 | r.prog_seq << 8;
}

// Seeded bytes; `n` bytes at `at`.
std::vector<u8> seeded(u32 at, u32 n, u32 seed) {
  std::mt19937 g(seed);
  std::vector<u8> b(n);
  for (auto& x : b) x = static_cast<u8>(g());
  std::memcpy(ram(at), b.data(), n);
  return b;
}

// ---- where the output side may store --------------------------------------------------

using namespace u11_decoder;

// Where each family may store: its own words and, where its output goes,
// the output buffer the state names.
Spans output_buffer(u32 bytes) { return {{kOut, bytes}}; }
// The timing routine's three answer words and its words of the state.
const Spans kTimingWrites = Spans{{kSlots, 3 * 8}} + timing_writes(kState);
// A frame or a field pair output raw.
Spans frame_writes(u32 out_bytes = 0x1000) {
  return frame_output_writes(kCtx, kState) + finish_writes(kState) + kSprCopyRegisters + output_buffer(out_bytes);
}
Spans pair_writes() {
  return pair_output_writes(kCtx, kState, kRec0) + finish_writes(kState) + kSprCopyRegisters + output_buffer(0x1000);
}
Spans convert_writes(u32 out_bytes = 0x1000) { return kConvertWrites + output_buffer(out_bytes); }

std::vector<harness::Region> regions(u32 out_bytes = 0x1000) {
  return {{ram(0x4F4000), 0x2000}, {ram(kCtx), 0x200}, {ram(kSlots), 0x40}, {ram(kOut), out_bytes}};
}

class Output : public UnitTest<0x3F8000, 0x3FC000, 0x400000, 0x40C000, 0x39C000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    if (kit::probe_hook != &output_probe) {
      g_harness_probe = kit::probe_hook;
      kit::probe_hook = &output_probe;
    }
  }
  void TearDown() override { harness::reset_run(); }

 public:
  static harness::Setup setup(std::function<void(EeContext&)> init, Spans writes, u32 out_bytes = 0x1000) {
    return harness::Setup{[init](EeContext& c) {
                            fresh_machine(c);
                            init(c);
                          },
                          regions(out_bytes), 20000000, std::move(writes)};
  }
};

// ---- time stamps and display flags -------------------------------------------------------

struct TimingCase {
  const char* name;
  u32 interp;
  u64 stamp;
  u32 last;
  u64 period;
  u32 duration, counter, pend_state;
  u64 pend;
  u64 want;
  u32 want_counter, want_state;
  u64 want_pend;
  bool multiplies;
  u64 cycles;
};
void PrintTo(const TimingCase& k, std::ostream* os) { *os << k.name; }

// The stamp the interpolation gives, as its steps state it.
u64 interpolated(u64 period, u32 duration, u32 counter, u32 last) {
  const u64 n = sx(duration);
  const bool odd = (n & 1) && (period & 1);
  const u32 sum = static_cast<u32>((period * n) >> 1) + (odd && (counter & 1) ? 1u : 0u) + last;
  return sx(sum);
}

// No charges are stated for the output side: each count is the placed
// layout's, a cycle a word on the path taken (delay slots and the nops that
// fill a stated span included), plus the callees' own. This file's stubs
// (units 0x40C000 and 0x39C000) charge nothing.
namespace timing_charge {
// 18 to the interpolation test at 0x3FEE60, then to the pending test at
// 0x3FEF10: without interpolation through 0x3FEF00's four moves.
constexpr u64 kOff = 18 + 4;
constexpr u64 kOwnStamp = 18 + 2 + 4;   // left at 0x3FEE68
constexpr u64 kNoLast = 18 + 2 + 2 + 4;  // left at 0x3FEE70
// Interpolated: 27 to the duration test at 0x3FEE84, the product's path,
// then 4 at the join 0x3FEEF0.
constexpr u64 kEvenDuration = 27 + 3 + 2 + 4;         // 0x3FEEC0 with its call, 0x3FEECC
constexpr u64 kEvenPeriod = 27 + 3 + 4 + 4;           // 0x3FEE8C, 0x3FEEE0 with its call
constexpr u64 kBothOdd = 27 + 3 + 2 + 2 + 2 + 3 + 4;  // 0x3FEE8C, 0x3FEE98, a call, its branch, 0x3FEED4
// From 0x3FEF10: the pending test (4), its stamp test (2), taking the stamp
// (4), and 32 to pack the flags and return from 0x3FEF38.
constexpr u64 kNotArmed = 4 + 32;
constexpr u64 kArmedNoStamp = 4 + 2 + 32;
constexpr u64 kArmedApplied = 4 + 2 + 4 + 32;
}  // namespace timing_charge
using namespace timing_charge;

constexpr u64 kNone = ~0ull;
const TimingCase kTiming_[] = {
    {"a stamp of its own is kept", 1, 5000, 100, 3001, 3, 0, 0, kNone, 5000, 0, 0, kNone, false,
     kOwnStamp + kNotArmed},
    {"interpolation off leaves no stamp", 0, kNone, 100, 3001, 3, 0, 0, kNone, kNone, 0, 0, kNone, false,
     kOff + kNotArmed},
    {"no last stamp leaves none", 1, kNone, 0xFFFFFFFFu, 3001, 3, 0, 0, kNone, kNone, 0, 0, kNone, false,
     kNoLast + kNotArmed},
    {"odd product, even counter: + 4501", 1, kNone, 1000, 3001, 3, 0, 0, kNone, 5501, 1, 0, kNone, true,
     kBothOdd + kNotArmed},
    {"odd product, odd counter: + 4502", 1, kNone, 5501, 3001, 3, 1, 0, kNone, 10003, 2, 0, kNone, true,
     kBothOdd + kNotArmed},
    {"even period: no rounding, counter kept", 1, kNone, 1000, 3000, 3, 1, 0, kNone, 5500, 1, 0, kNone, true,
     kEvenPeriod + kNotArmed},
    {"even duration: no rounding, counter kept", 1, kNone, 1000, 3001, 2, 1, 0, kNone, 4001, 1, 0, kNone, true,
     kEvenDuration + kNotArmed},
    {"the sum is 32 bits, sign-extended", 1, kNone, 0x7FFFFF00u, 1000, 2, 0, 0, kNone,
     interpolated(1000, 2, 0, 0x7FFFFF00u), 0, 0, kNone, true, kEvenDuration + kNotArmed},
    {"a negative duration, shifted unsigned", 1, kNone, 5000, 1000, 0xFFFFFFFEu, 0, 0, kNone,
     interpolated(1000, 0xFFFFFFFEu, 0, 5000), 0, 0, kNone, true, kEvenDuration + kNotArmed},
    {"an armed pending stamp replaces it once", 1, 5000, 100, 3001, 3, 0, 2, 777, 777, 0, 0, kNone, false,
     kOwnStamp + kArmedApplied},
    {"an armed pending stamp wins over interpolation", 1, kNone, 1000, 3001, 3, 0, 2, 888, 888, 1, 0, kNone, true,
     kBothOdd + kArmedApplied},
    {"an armed state without a stamp keeps waiting", 1, 5000, 100, 3001, 3, 0, 2, kNone, 5000, 0, 2, kNone, false,
     kOwnStamp + kArmedNoStamp},
    {"a stamp not yet armed is not used", 1, 5000, 100, 3001, 3, 0, 1, 777, 5000, 0, 1, 777, false,
     kOwnStamp + kNotArmed},
    // Zero is a stamp like any other, on each of the three sign tests.
    {"a stamp of 0 is kept", 1, 0, 100, 3001, 3, 0, 0, kNone, 0, 0, 0, kNone, false, kOwnStamp + kNotArmed},
    {"a last stamp of 0 is interpolated from", 1, kNone, 0, 3001, 2, 1, 0, kNone, 3001, 1, 0, kNone, true,
     kEvenDuration + kNotArmed},
    {"an armed pending stamp of 0 replaces it", 1, 5000, 100, 3001, 3, 0, 2, 0, 0, 0, 0, kNone, false,
     kOwnStamp + kArmedApplied},
};

class Timing : public Output, public testing::WithParamInterface<TimingCase> {};

TEST_P(Timing, StampsFollowTheInterpolationAndThePendingStamp) {
  const TimingCase& k = GetParam();
  Rec r;
  r.stamp = k.stamp;
  const harness::Outcome o = harness::checked_run(kTiming, setup([&](EeContext& c) {
    put_state();
    put_rec(kRec0, r);
    wr32(kState + 0x70, k.interp);
    wr32(kState + 0x80, k.last);
    wr64(kState + 0x78, k.period);
    wr64(kState + 0x88, sx(k.duration));
    wr32(kState + 0x90, k.counter);
    wr32(kState + 0xF8, k.pend_state);
    wr64(kState + 0xF0, k.pend);
    c.gpr[a0].lo = kRec0;
    c.gpr[a1].lo = kSlots;
    c.gpr[a2].lo = kSlots + 8;
    c.gpr[a3].lo = kSlots + 16;
  }, kTimingWrites));
  EXPECT_EQ(o.cycles, k.cycles);
  EXPECT_EQ(rd64(kSlots), k.want);
  EXPECT_EQ(rd64(kSlots + 8), 77u);
  EXPECT_EQ(rd64(kSlots + 16), packed(r));
  EXPECT_EQ(o.ctx.gpr[v0].lo, packed(r));
  EXPECT_EQ(rd32(kState + 0x90), k.want_counter);
  EXPECT_EQ(rd32(kState + 0xF8), k.want_state);
  EXPECT_EQ(rd64(kState + 0xF0), k.want_pend);
  ASSERT_EQ(o.calls.size(), k.multiplies ? 1u : 0u);
  if (k.multiplies) {
    EXPECT_EQ(o.calls[0].target, kMul64);
    EXPECT_EQ(o.calls[0].a[0], k.period);
    EXPECT_EQ(o.calls[0].a[1], sx(k.duration));
  }
}
INSTANTIATE_TEST_SUITE_P(Output, Timing, testing::ValuesIn(kTiming_), [](const auto& i) {
  std::string n = i.param.name;
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

// Every flag lands in its own bits.
TEST_F(Output, TheDisplayFlagsPackIntoTheirBits) {
  for (u32 bit = 0; bit < 6; ++bit) {
    Rec r;
    r.type = bit == 0 ? 3 : 1;
    r.structure = bit == 1 ? 2 : 3;
    r.rff = bit == 2;
    r.tff = bit == 3;
    r.prog_frame = bit == 4;
    r.prog_seq = bit == 5;
    const harness::Outcome o = harness::checked_run(kTiming, setup([&](EeContext& c) {
      put_state();
      put_rec(kRec0, r);
      c.gpr[a0].lo = kRec0;
      c.gpr[a1].lo = kSlots;
      c.gpr[a2].lo = kSlots + 8;
      c.gpr[a3].lo = kSlots + 16;
    }, kTimingWrites));
    EXPECT_EQ(o.ctx.gpr[v0].lo, packed(r)) << bit;
    EXPECT_EQ(rd64(kSlots + 16), packed(r)) << bit;
  }
}

// ---- frame output and the size check -----------------------------------------------------

namespace output_charge {
// The fixtures' timing: no interpolation, nothing pending.
constexpr u64 kTimingPlain = u11_costs::kTimingPlain;
static_assert(kTimingPlain == kOff + kNotArmed);
// The size check: 22 words without a height limit, 23 with one; a picture
// that does not fit adds 9 around the formatting and the report, which
// prints (no event-0 handler) after its three tests: 21.
constexpr u64 kCheckCapacity = u11_costs::kSizeFits, kCheckLimits = 23, kCheckReport = 9 + 21;
// The raw copy, each DMA poll passing once (a scratchpad channel finishes
// within the store that starts it): 28 to the frame/field test; then 5 at
// 0x3FEC58 for a frame, 2 + 5 for a field without a height limit, 2 + 6
// with one; 9 to the pass loop. A pass: 4 to its column test and 3 to its
// end, with 20 nops and 37 a column when it has columns. 11 closing.
constexpr u64 kCopyFrame = 28 + 5 + 9, kCopyField = 28 + 2 + 5 + 9, kCopyFieldLimit = 28 + 2 + 6 + 9;
constexpr u64 kCopyColumn = 8 + 4 + 10 + 4 + 6 + 3 + 2;
constexpr u64 copy_cycles(u64 head, u64 passes, u64 columns) {
  return head + passes * (4 + 3 + (columns != 0 ? 20 + kCopyColumn * columns : 0)) + 11;
}
// The end of an output: 7 to the phase test, 3 to record the stop mark, 3.
constexpr u64 kFinishFirst = 7 + 3 + 3, kFinishLater = 7 + 3;
// A frame: 13 with the timing call, 31 with the size call, 3 to the fit
// test; 6 closing when it does not fit; else 3 to the validity test, 6
// closing when it is not valid; else 2 to the mode test, 2 with the copy's
// call and 6 with the tail jump.
constexpr u64 kFrameHead = 13 + kTimingPlain + 31;
constexpr u64 frame_unfit(u64 check) { return kFrameHead + check + kCheckReport + 3 + 6; }
constexpr u64 frame_invalid(u64 check) { return kFrameHead + check + 3 + 3 + 6; }
constexpr u64 frame_copied(u64 check, u64 copy, u64 finish) {
  return kFrameHead + check + 3 + 3 + 2 + 2 + copy + 6 + finish;
}
}  // namespace output_charge
using namespace output_charge;

// A frame of 2 x 2 macroblocks into a buffer with the given limits.
struct FrameRun {
  u32 max_w = 0, max_h = 0, capacity = 4;
  Rec rec;
  u32 counter = 7, phase = 1;
};
harness::Setup frame_setup(const FrameRun& k, std::vector<u8>* data) {
  return Output::setup([k, data](EeContext& c) {
    put_state();
    put_rec(kRec0, k.rec);
    *data = seeded(kPic, 0x2000, 3);
    std::memset(ram(kOut), 0xEE, 0x1000);
    wr32(kStructure, 3);
    wr32(kCounter, k.counter);
    wr32(kState + 0x08, k.phase);
    wr32(kState + 0xAC, 3);
    wr32(kState + 0xD8, 0x20000000 | kOut);
    wr32(kState + 0xDC, k.max_w);
    wr32(kState + 0xE0, k.max_h);
    wr32(kState + 0xE4, k.capacity);
    c.gpr[a0].lo = kRec0;
  }, frame_writes());
}

TEST_F(Output, AFrameIsCopiedAndItsTimingAndOffsetsRecorded) {
  FrameRun k;
  k.rec.rff = 1;
  k.rec.prog_frame = 1;
  std::vector<u8> data;
  const harness::Outcome o = harness::checked_run(kFrame, frame_setup(k, &data));
  EXPECT_EQ(o.cycles, frame_copied(kCheckCapacity, copy_cycles(kCopyFrame, 1, 2), kFinishFirst));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(std::memcmp(ram(kOut), data.data(), 4 * 384), 0);
  EXPECT_EQ(*ram(kOut + 4 * 384), 0xEE);
  EXPECT_EQ(rd64(kCtx + 0x10), 5000u);
  EXPECT_EQ(rd64(kCtx + 0x18), 77u);
  EXPECT_EQ(rd64(kCtx + 0x20), packed(k.rec));
  EXPECT_EQ(rd32(kState + 0x80), 5000u);
  EXPECT_EQ(rd64(kState + 0x88), 10u + 3 * ((packed(k.rec) >> 5) & 15));
  for (u32 i = 0; i < 6; ++i) EXPECT_EQ(rd32(kState + 0xB4 + 4 * i), 0x1000 + i) << i;
  EXPECT_EQ(rd32(kState + 0xCC), 0x1006u);
  EXPECT_EQ(rd32(kState + 0xD0), 0x1007u);
  EXPECT_EQ(rd32(kState + 0x08), 2u);
  EXPECT_EQ(rd32(kState + 0xAC), 7u);
  EXPECT_EQ(rd32(kDone), 1u);
  for (u32 t : unit_test::call_targets(o)) EXPECT_NE(t, kFormat);
}

TEST_F(Output, LaterOutputsInPhaseTwoKeepTheStopMark) {
  FrameRun k;
  k.phase = 2;
  k.counter = 12;
  std::vector<u8> data;
  const harness::Outcome o = harness::checked_run(kFrame, frame_setup(k, &data));
  EXPECT_EQ(o.cycles, frame_copied(kCheckCapacity, copy_cycles(kCopyFrame, 1, 2), kFinishLater));
  EXPECT_EQ(rd32(kState + 0xAC), 3u);
  EXPECT_EQ(rd32(kState + 0x08), 2u);
  EXPECT_EQ(rd32(kDone), 1u);
}

struct SizeCase {
  const char* name;
  u32 max_w, max_h, capacity, valid;
  bool fits, copied;
};
void PrintTo(const SizeCase& k, std::ostream* os) { *os << k.name; }
class Sizes : public Output, public testing::WithParamInterface<SizeCase> {};

TEST_P(Sizes, OnlyAPictureWithinTheLimitsIsOutput) {
  const SizeCase& k = GetParam();
  FrameRun f;
  f.max_w = k.max_w;
  f.max_h = k.max_h;
  f.capacity = k.capacity;
  f.rec.valid = k.valid;
  f.phase = 1;
  std::vector<u8> data;
  harness::Setup check = frame_setup(f, &data);
  check.writes = {};  // the message buffer lies in the check's frame
  const harness::Outcome checked = harness::checked_run(kCheck, check);
  EXPECT_EQ(checked.ctx.gpr[v0].lo, k.fits ? 1u : 0u);
  const u64 check_cycles = k.max_h != 0 ? kCheckLimits : kCheckCapacity;
  EXPECT_EQ(checked.cycles, check_cycles + (k.fits ? 0u : kCheckReport));
  const harness::Outcome o = harness::checked_run(kFrame, frame_setup(f, &data));
  EXPECT_EQ(o.cycles, !k.fits     ? frame_unfit(check_cycles)
                      : !k.copied ? frame_invalid(check_cycles)
                                  : frame_copied(check_cycles, copy_cycles(kCopyFrame, 1, 2), kFinishFirst));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(std::memcmp(ram(kOut), data.data(), 4 * 384) == 0, k.copied);
  if (!k.copied) {
    EXPECT_EQ(*ram(kOut), 0xEE);
  }
  EXPECT_EQ(rd32(kState + 0x08), k.copied ? 2u : 1u);
  EXPECT_EQ(rd32(kDone), k.copied ? 1u : 0u);
  // Timing and offsets are recorded either way.
  EXPECT_EQ(rd32(kState + 0x80), 5000u);
  EXPECT_EQ(rd32(kState + 0xB4), 0x1000u);
  const std::vector<u32> t = unit_test::call_targets(o);
  const bool reported = std::find(t.begin(), t.end(), kFormat) != t.end();
  EXPECT_EQ(reported, !k.fits);
  if (!k.fits) {
    ASSERT_EQ(o.calls.size(), 2u);
    EXPECT_EQ(o.calls[0].a[1], kSizeMsg);
    EXPECT_EQ(o.calls[0].a[2], 32u);
    EXPECT_EQ(o.calls[0].a[3], 32u);
    EXPECT_EQ(o.calls[1].target, kPrint);
    ASSERT_EQ(g_printed.size(), 1u);
    EXPECT_EQ(g_printed[0], "picture 32 x 32 does not fit\n");
  }
}
INSTANTIATE_TEST_SUITE_P(Output, Sizes,
                         testing::Values(SizeCase{"exactly the largest width and height", 32, 32, 0, 1, true, true},
                                         SizeCase{"one pixel wider", 31, 32, 100, 1, false, false},
                                         SizeCase{"one pixel taller", 32, 31, 100, 1, false, false},
                                         SizeCase{"exactly the capacity", 0, 0, 4, 1, true, true},
                                         SizeCase{"one macroblock over the capacity", 0, 0, 3, 1, false, false},
                                         SizeCase{"a picture not valid", 32, 32, 4, 0, true, false}),
                         [](const auto& i) {
                           std::string n = i.param.name;
                           std::replace(n.begin(), n.end(), ' ', '_');
                           return n;
                         });

// The size check alone, on sizes and limits with the sign bit set: every
// compare is signed, and the product's HI is the signed one.
struct SignedSizeCase {
  const char* name;
  u32 w, h, mb_w, mb_h, max_w, max_h, capacity;
  bool fits;
};
void PrintTo(const SignedSizeCase& k, std::ostream* os) { *os << k.name; }
class SignedSizes : public Output, public testing::WithParamInterface<SignedSizeCase> {};

TEST_P(SignedSizes, TheLimitsCompareSigned) {
  const SignedSizeCase& k = GetParam();
  const harness::Outcome o = harness::checked_run(kCheck, setup([&](EeContext& c) {
    put_state();
    std::memset(ram(kRec0), 0, 0x68);
    wr32(kRec0 + 0x04, k.w);
    wr32(kRec0 + 0x08, k.h);
    wr32(kRec0 + 0x0C, k.mb_w);
    wr32(kRec0 + 0x10, k.mb_h);
    wr32(kState + 0xDC, k.max_w);
    wr32(kState + 0xE0, k.max_h);
    wr32(kState + 0xE4, k.capacity);
    c.gpr[a0].lo = kRec0;
  }, {}));
  EXPECT_EQ(o.ctx.gpr[v0].lo, k.fits ? 1u : 0u);
  const u64 check_cycles = k.max_h != 0 ? kCheckLimits : kCheckCapacity;
  EXPECT_EQ(o.cycles, check_cycles + (k.fits ? 0u : kCheckReport));
  if (k.max_h == 0) {
    const i64 product = i64{static_cast<i32>(k.mb_w)} * static_cast<i32>(k.mb_h);
    EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(product)));
    EXPECT_EQ(o.ctx.hi.lo, sx(static_cast<u32>(static_cast<u64>(product) >> 32)));
  }
  EXPECT_EQ(g_printed.size(), k.fits ? 0u : 1u);
  if (!k.fits) {
    ASSERT_EQ(o.calls.size(), 2u);
    EXPECT_EQ(o.calls[0].a[2], sx(k.w));
    EXPECT_EQ(o.calls[0].a[3], sx(k.h));
  }
}
INSTANTIATE_TEST_SUITE_P(
    Output, SignedSizes,
    testing::Values(SignedSizeCase{"a negative width fits", 0xFFFFFFF0u, 32, 2, 2, 640, 480, 0, true},
                    SignedSizeCase{"a negative height fits", 32, 0x80000000u, 2, 2, 640, 480, 0, true},
                    SignedSizeCase{"a negative width limit takes nothing", 32, 32, 2, 2, 0xFFFFFFFFu, 480, 0, false},
                    SignedSizeCase{"a negative height limit takes nothing", 32, 32, 2, 2, 640, 0x80000000u, 0, false},
                    SignedSizeCase{"a negative product is within the capacity", 32, 48, 0xFFFFFFFEu, 3, 0, 0, 4, true},
                    SignedSizeCase{"a product of two negatives counts as positive", 32, 48, 0xFFFFFFFEu, 0xFFFFFFFDu,
                                   0, 0, 5, false},
                    SignedSizeCase{"a negative capacity takes nothing", 32, 32, 2, 2, 0, 0, 0x80000000u, false}),
    [](const auto& i) {
      std::string n = i.param.name;
      std::replace(n.begin(), n.end(), ' ', '_');
      return n;
    });

// A height limit lays the columns out that many macroblocks apart.
TEST_F(Output, UnderAHeightLimitColumnsAreSpacedByTheLimit) {
  FrameRun k;
  k.max_w = 64;
  k.max_h = 48;  // three macroblocks a column
  k.capacity = 100;
  std::vector<u8> data;
  const harness::Outcome o = harness::checked_run(kFrame, frame_setup(k, &data));
  EXPECT_EQ(o.cycles, frame_copied(kCheckLimits, copy_cycles(kCopyFrame, 1, 2), kFinishFirst));
  for (u32 col = 0; col < 2; ++col) {
    EXPECT_EQ(std::memcmp(ram(kOut + col * 3 * 384), data.data() + col * 2 * 384, 2 * 384), 0) << col;
    EXPECT_EQ(*ram(kOut + col * 3 * 384 + 2 * 384), 0xEE) << col;
  }
}

// The copy entered directly under a height limit with the sign bit set:
// the limit's macroblock rows (an arithmetic shift) and the products with
// it are signed, so the columns step down from the destination. The
// channels write what a host copy with the same steps writes.
TEST_F(Output, ANegativeHeightLimitStepsTheColumnsDown) {
  struct Case {
    u32 structure, max_h;
    u32 passes, rows;  // a pass's macroblock rows
    i32 step;          // bytes from one column to the next
  } cases[] = {{3, 0xFFFFFFF0u, 1, 2, -384}, {1, 0xFFFFFFE0u, 2, 1, -384}, {2, 0xFFFFFFC0u, 2, 1, -768}};
  constexpr u32 kDest = kOut + 0x800, kCapacity = 2;
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.structure << " limit " << std::hex << k.max_h);
    std::vector<u8> data;
    const harness::Outcome o = harness::checked_run(kCopy, setup([&](EeContext& c) {
      put_state();
      put_rec(kRec0, Rec{});  // 2 x 2 macroblocks
      data = seeded(kPic, 0x2000, 9);
      std::memset(ram(kOut), 0xEE, 0x1000);
      wr32(kStructure, k.structure);
      wr32(kState + 0xD8, 0x20000000 | kDest);
      wr32(kState + 0xE0, k.max_h);
      wr32(kState + 0xE4, kCapacity);
      c.gpr[a0].lo = kRec0;
    }, kSprCopyRegisters + Spans{{kOut, 0x1000}}));
    std::vector<u8> want(0x1000, 0xEE);
    const u32 bytes = 384 * k.rows;
    u32 from = 0;
    for (u32 p = 0; p < k.passes; ++p) {
      i64 at = i64{kDest - kOut} + i64{p} * kCapacity * 192;
      for (u32 col = 0; col < 2; ++col, from += bytes, at += k.step)
        std::memcpy(want.data() + at, data.data() + from, bytes);
    }
    EXPECT_EQ(std::memcmp(ram(kOut), want.data(), 0x1000), 0);
    // The column step is the last product: LO and HI of a signed multiply.
    EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(k.step)));
    EXPECT_EQ(o.ctx.hi.lo, ~0ull);
    EXPECT_EQ(o.cycles, copy_cycles(k.structure == 3 ? kCopyFrame : kCopyFieldLimit, k.passes, 2));
  }
}

// The copy is charged a column at a time; a picture without columns skips
// the column loop and copies nothing.
TEST_F(Output, TheCopyIsChargedAColumnAtATime) {
  for (u32 cols : {0u, 1u, 2u, 3u}) {
    FrameRun k;
    k.rec.w = 16 * cols;
    k.capacity = 6;
    std::vector<u8> data;
    const harness::Outcome o = harness::checked_run(kFrame, frame_setup(k, &data));
    EXPECT_EQ(o.cycles, frame_copied(kCheckCapacity, copy_cycles(kCopyFrame, 1, cols), kFinishFirst)) << cols;
    EXPECT_EQ(std::memcmp(ram(kOut), data.data(), cols * 2 * 384), 0) << cols;
    EXPECT_EQ(*ram(kOut + cols * 2 * 384), 0xEE) << cols;
    EXPECT_EQ(rd32(kDone), 1u) << cols;
  }
}

// ---- field pairs ---------------------------------------------------------------------------

// A pair: 34 with the first timing call, 9 with the second, 25 with the size
// call; 3 to the fit test, 3 to the validity test, 2 to the second field's;
// 1 + 11 closing when the second failed; else 5 to the mode test, 2 with the
// copy's call and 14 with the tail jump.
constexpr u64 kPairHead = 34 + kTimingPlain + 9 + kTimingPlain + 25;
constexpr u64 pair_unpaired(u64 check) { return kPairHead + check + 3 + 3 + 2 + 1 + 11; }
constexpr u64 pair_copied(u64 check, u64 copy, u64 finish) {
  return kPairHead + check + 3 + 3 + 2 + 5 + 2 + copy + 14 + finish;
}

struct PairCase {
  const char* name;
  u32 structure, max_h, second_valid;
};
void PrintTo(const PairCase& k, std::ostream* os) { *os << k.name; }
class Pairs : public Output, public testing::WithParamInterface<PairCase> {};

// Two fields of a 32 x 32 frame (2 columns, one macroblock row a field).
TEST_P(Pairs, BothFieldsAreTimedAndThePairCopiedThroughTheFirst) {
  const PairCase& k = GetParam();
  Rec f1, f2;
  f1.h = f2.h = 16;
  f1.structure = 1, f2.structure = 2;
  f1.stamp = 9000, f2.stamp = kNone;
  f2.second = 78;
  f2.valid = k.second_valid;
  std::vector<u8> data;
  const harness::Outcome o = harness::checked_run(kPair, setup([&](EeContext& c) {
    put_state();
    put_rec(kRec0, f1, 0);
    put_rec(kRec1, f2, 1);
    data = seeded(kPic, 0x2000, 5);
    std::memset(ram(kOut), 0xEE, 0x1000);
    wr32(kStructure, k.structure);
    wr32(kCounter, 4);
    wr32(kState + 0xBC, 0xBCBC);
    wr32(kState + 0xC8, 0xC8C8);
    wr32(kState + 0xD8, 0x20000000 | kOut);
    wr32(kState + 0xDC, k.max_h ? 32 : 0);
    wr32(kState + 0xE0, k.max_h);
    wr32(kState + 0xE4, 8);
    c.gpr[a0].lo = kRec0;
    c.gpr[a1].lo = kRec1;
  }, pair_writes()));
  const u64 check = k.max_h ? kCheckLimits : kCheckCapacity;
  // Under a height limit the copy takes its two passes.
  const u64 copy = k.max_h ? copy_cycles(kCopyFieldLimit, 2, 2) : copy_cycles(kCopyField, 1, 2);
  EXPECT_EQ(o.cycles, k.second_valid != 1 ? pair_unpaired(check) : pair_copied(check, copy, kFinishFirst));
  const u64 mark = k.structure == 2 ? 0x40 : 0;
  EXPECT_EQ(rd64(kCtx + 0x10), 9000u);
  EXPECT_EQ(rd64(kCtx + 0x20), packed(f1) | mark);
  EXPECT_EQ(rd64(kCtx + 0x28), kNone);
  EXPECT_EQ(rd64(kCtx + 0x30), 78u);
  EXPECT_EQ(rd64(kCtx + 0x38), packed(f2) | mark);
  EXPECT_EQ(rd64(kState + 0x88), 1u);
  EXPECT_EQ(rd32(kState + 0x80), 0xFFFFFFFFu);  // the second field's (absent) stamp
  EXPECT_EQ(rd32(kState + 0xB4), 0x1000u);
  EXPECT_EQ(rd32(kState + 0xB8), 0x2001u);
  EXPECT_EQ(rd32(kState + 0xBC), 0xBCBCu);
  EXPECT_EQ(rd32(kState + 0xC0), 0x1003u);
  EXPECT_EQ(rd32(kState + 0xC4), 0x2004u);
  EXPECT_EQ(rd32(kState + 0xC8), 0xC8C8u);
  EXPECT_EQ(rd32(kState + 0xCC), 0x1006u);
  EXPECT_EQ(rd32(kRec0 + 0x10), 1u);  // back to one field's height
  if (k.second_valid != 1) {
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.second_valid);
    EXPECT_EQ(*ram(kOut), 0xEE);
    EXPECT_EQ(rd32(kState + 0x08), 0u);
    EXPECT_EQ(rd32(kDone), 0u);
    return;
  }
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(rd32(kState + 0x08), 2u);
  EXPECT_EQ(rd32(kState + 0xAC), 4u);
  // Without a height limit: each column's two macroblocks one after another.
  // With one: two passes of one macroblock a column, columns
  // max_h / 16 x 192 bytes apart, the second pass 8 x 192 bytes on.
  const u32 passes = k.max_h ? 2 : 1, block = k.max_h ? 384 : 768, step = k.max_h ? (k.max_h / 16) * 192 : block;
  for (u32 p = 0; p < passes; ++p)
    for (u32 col = 0; col < 2; ++col) {
      const u32 dst = kOut + p * 8 * 192 + col * step, src = (p * 2 + col) * block;
      EXPECT_EQ(std::memcmp(ram(dst), data.data() + src, block), 0) << p << " " << col;
    }
}
// The pair's height doubled for the copy is halved back arithmetically: a
// row count with the sign bit set comes back as it was. Doubled it gives
// 0x80000000 rows, whose 384-byte blocks wrap to 0 bytes, so the copy moves
// nothing; the size check's signed product fits.
TEST_F(Output, APairsRowCountWithTheSignBitIsRestored) {
  Rec f1, f2;
  f1.h = f2.h = 16;
  f1.structure = 1, f2.structure = 2;
  const harness::Outcome o = harness::checked_run(kPair, setup([&](EeContext& c) {
    put_state();
    put_rec(kRec0, f1, 0);
    put_rec(kRec1, f2, 1);
    wr32(kRec0 + 0x10, 0xC0000000u);
    seeded(kPic, 0x2000, 5);
    std::memset(ram(kOut), 0xEE, 0x1000);
    wr32(kStructure, 1);
    wr32(kCounter, 4);
    wr32(kState + 0xD8, 0x20000000 | kOut);
    wr32(kState + 0xE4, 8);
    c.gpr[a0].lo = kRec0;
    c.gpr[a1].lo = kRec1;
  }, pair_writes()));
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(rd32(kRec0 + 0x10), 0xC0000000u);
  for (u32 i = 0; i < 0x1000; ++i) ASSERT_EQ(*ram(kOut + i), 0xEE) << i;
  EXPECT_EQ(rd32(kState + 0x08), 2u);
  EXPECT_EQ(o.cycles, pair_copied(kCheckCapacity, copy_cycles(kCopyField, 1, 2), kFinishFirst));
}

INSTANTIATE_TEST_SUITE_P(Output, Pairs,
                         testing::Values(PairCase{"top first, no height limit", 1, 0, 1},
                                         PairCase{"bottom first marks top_field_first", 2, 0, 1},
                                         PairCase{"under a height limit, two passes", 1, 32, 1},
                                         PairCase{"a failed second field is not copied", 1, 0, 0}),
                         [](const auto& i) {
                           std::string n = i.param.name;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// ---- colour conversion -------------------------------------------------------------------

struct ConvertCase {
  const char* name;
  u32 cols, rows;
};
void PrintTo(const ConvertCase& k, std::ostream* os) { *os << k.name; }

// The record of a cols x rows picture of seeded macroblocks, RGB output.
void put_convert(const ConvertCase& k, std::vector<u8>* mbs) {
  put_state(true);
  Rec r;
  r.w = 16 * k.cols;
  r.h = 16 * k.rows;
  put_rec(kRec0, r);
  const u32 n = k.cols * k.rows;
  *mbs = seeded(kPic, n * 384, n);
  std::memset(ram(kOut), 0, n * 1024 + 1024);
  wr32(kState + 0xB0, 1);
  wr32(kState + 0xD8, 0x20000000 | kOut);
}

// The IPU's conversion of every macroblock, checked against the formula.
testing::AssertionResult converted(const std::vector<u8>& mbs, u32 n) {
  for (u32 i = 0; i < n; ++i) {
    u8 want[1024];
    ipustream::csc_reference(mbs.data() + 384 * i, false, 0, 0, want);
    if (std::memcmp(ram(kOut + 1024 * i), want, 1024) != 0)
      return testing::AssertionFailure() << "macroblock " << i << " of " << n;
  }
  for (u32 i = 0; i < 1024; ++i)
    if (*ram(kOut + 1024 * n + i) != 0) return testing::AssertionFailure() << "written past the picture";
  return testing::AssertionSuccess();
}

// Each IPU and channel poll passes once: the IPU converts, and channel 3
// finishes, within the store that starts the command. Where a split's
// channel-3 interrupts come, at the poll head 0x3FF548, the kernel runs the
// handler twice: the first completion starts the second part, which has
// finished when the handler returns.
namespace convert_charge {
constexpr u64 kSyscallCost = 300;                       // PS2_SYSCALL_CYCLES unset
constexpr u64 kSyscallStub = 1 + 1 + kSyscallCost + 2;  // a word, the SYSCALL, the return
// guest_enable_dmac_locked / guest_disable_dmac_locked with EIE set: 8 to
// the DI test, one DI pass of 6, a nop, 2 with the call, 3 + 1 (EI) + 3.
constexpr u64 kLocked = 8 + 6 + 1 + 2 + kSyscallStub + 3 + 1 + 3;
// An event posted to an installed handler (0x3F9320): 4 + 3 + 6 to the
// handler's test, 2 with the call, 1 + 2 after.
constexpr u64 kEvent = 4 + 3 + 6 + 2 + 1 + 2;
constexpr u64 kSendCommand = 7 + 2;  // 0x3FD518
// One command: 6 to the BUSY poll (3), 19 with the command's call, 6 with
// the event's, 2 to the STR poll (4), 6 to the BUSY poll (3), 3 closing.
constexpr u64 kOneCommand = 6 + 3 + 19 + kSendCommand + 6 + kEvent + 2 + 4 + 6 + 3 + 3;
// The handler: 8 to the QWC test; 5 marking an error; 3 to the STR test,
// 3 to the count test, 10 starting the second part, 6 counting.
constexpr u64 kHandlerStarts = 8 + 3 + 3 + 10 + 6, kHandlerCounts = 8 + 3 + 3 + 6;
constexpr u64 kHandlerQwcLeft = 8 + 5, kHandlerStillRunning = 8 + 3 + 5;
// The split: 28 to the BUSY poll (3), 8 with AddDmacHandler, 7 with the
// enabling, 24 with the event's call, 2 to the count poll (4), 3 to the
// error test, 2 to the BUSY poll (3), 6 with the disabling, 3 with
// RemoveDmacHandler, 8 closing; and both runs of the handler.
constexpr u64 kSplit = 28 + 3 + 8 + kSyscallStub + 7 + kLocked + 24 + kEvent + 2 + 4 + 3 + 2 + 3 + 6 + kLocked + 3 +
                       kSyscallStub + 8 + kHandlerStarts + kHandlerCounts;
// A picture: 19 with event 2's call, 4 to the ECD test (7 more to reset),
// the BUSY poll (3), 6 with the BCLR's call, 3 to the BUSY poll (3), 18 to
// the count test; 5 with the one command's call and 2 jumping on, or 2 with
// the split's call; 5 with event 3's call and 8 closing.
constexpr u64 kConvertHead = 19 + kEvent + 4 + 3 + 6 + kSendCommand + 3 + 3 + 18;
constexpr u64 kConvertTail = 5 + kEvent + 8;
constexpr u64 kConvertOne = kConvertHead + 5 + kOneCommand + 2 + kConvertTail;
constexpr u64 kConvertSplit = kConvertHead + 2 + kSplit + kConvertTail;
constexpr u64 kEcdReset = 7;
}  // namespace convert_charge
using namespace convert_charge;

class Converts : public Output, public testing::WithParamInterface<ConvertCase> {};

TEST_P(Converts, EveryMacroblockArrivesAsRgb32InOneOrTwoCommands) {
  const ConvertCase& k = GetParam();
  const u32 n = k.cols * k.rows;
  const bool split = n >= 1024;
  std::vector<u8> mbs;
  u64 starts = 0, cscs = 0;
  auto init = [&](EeContext& c) {
    put_convert(k, &mbs);
    starts = dmac_start_count(3);
    cscs = ps2::ipu::state().command_counts[7];
    c.gpr[a0].lo = kRec0;
  };
  const u32 bytes = n * 1024 + 1024;
  const harness::Outcome o = harness::checked_run(kConvert, setup(init, convert_writes(bytes), bytes));
  // The same charge for any count: the guest waits, the devices convert.
  EXPECT_EQ(o.cycles, split ? kConvertSplit : kConvertOne);
  EXPECT_TRUE(converted(mbs, n));
  EXPECT_EQ(dmac_start_count(3) - starts, split ? 2u : 1u);
  EXPECT_EQ(ps2::ipu::state().command_counts[7] - cscs, split ? 2u : 1u);
  EXPECT_EQ(g_handler_entries.size(), split ? 2u : 0u);
  // Events 2 and 3 around the IPU's use, 4 once the conversion is started.
  EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{UE::addr[2], UE::addr[4], UE::addr[3]}));
  // The handler is gone and channel 3's interrupt masked again.
  EXPECT_TRUE(ps2::kernel::kstate().dmac_handlers.empty());
  EXPECT_EQ(ps2::hw::io_read32(kDstat) & (1u << 19), 0u);
  if (split) {
    const u32 first = n - 1023;
    EXPECT_EQ(rd32(0x4F55C4), kOut + first * 1024);
    EXPECT_EQ(rd32(0x4F55C8), 0xFFC0u);
    EXPECT_EQ(rd32(0x4F55CC), 0x3FFu);
    EXPECT_EQ(rd32(0x4F55C0), 2u);
    EXPECT_EQ(rd32(0x4F55B8), 0u);
    EXPECT_TRUE(g_printed.empty());
  }
  // The last command converts n macroblocks, or the second part's 1023.
  EXPECT_EQ(ps2::ipu::state().command, 0x70000000u | (split ? 1023 : n));
  // The last transfer ends at the end of the picture.
  EXPECT_EQ(dmac_channel(3).madr, kOut + n * 1024);
  EXPECT_EQ(dmac_channel(3).qwc, 0u);
}
INSTANTIATE_TEST_SUITE_P(Output, Converts,
                         testing::Values(ConvertCase{"one_macroblock", 1, 1}, ConvertCase{"mb1023_in_one_command", 33, 31},
                                         ConvertCase{"mb1024_as_1_then_1023", 32, 32},
                                         ConvertCase{"mb45x36_as_597_then_1023", 45, 36},
                                         ConvertCase{"mb2046_as_1023_twice", 62, 33}),
                         [](const auto& i) { return std::string(i.param.name); });

// An error the decoder left in the IPU is reset before the conversion, after
// event 2: the conversion still delivers every macroblock.
TEST_F(Output, AnIpuErrorIsResetBeforeTheConversion) {
  std::vector<u8> mbs;
  u32 ecd_before = 0;
  const harness::Outcome o = harness::checked_run(kConvert, setup([&](EeContext& c) {
    put_convert({"", 2, 3}, &mbs);
    // The error, MPEG-1 mode and thresholds the reset clears.
    ps2::ipu::state().ctrl |= 1u << 14 | 1u << 23;
    ps2::ipu::state().th0 = ps2::ipu::state().th1 = 0x100;
    ecd_before = ps2::hw::io_read32(0x10002010) & (1u << 14);
    c.gpr[a0].lo = kRec0;
  }, convert_writes()));
  EXPECT_EQ(o.cycles, kConvertOne + kEcdReset);
  EXPECT_NE(ecd_before, 0u);
  EXPECT_EQ(ps2::hw::io_read32(0x10002010) & (1u << 14 | 1u << 23), 0u);
  EXPECT_TRUE(converted(mbs, 6));  // with thresholds 0: every alpha 0x80
  EXPECT_EQ(ps2::ipu::state().command, 0x70000006u);
  EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{UE::addr[2], UE::addr[4], UE::addr[3]}));
}

// The picture's macroblock count is a signed product: a width and height of
// -1 and -6 macroblocks count 6, with HI 0 (an unsigned product's HI would
// not be), and the six are converted as any others.
TEST_F(Output, TheMacroblockCountIsASignedProduct) {
  std::vector<u8> mbs;
  const harness::Outcome o = harness::checked_run(kConvert, setup([&](EeContext& c) {
    put_convert({"", 2, 3}, &mbs);
    wr32(kRec0 + 0x0C, 0xFFFFFFFFu);
    wr32(kRec0 + 0x10, 0xFFFFFFFAu);
    c.gpr[a0].lo = kRec0;
  }, convert_writes()));
  EXPECT_EQ(o.cycles, kConvertOne);
  EXPECT_TRUE(converted(mbs, 6));
  EXPECT_EQ(ps2::ipu::state().command, 0x70000006u);
  EXPECT_EQ(dmac_channel(3).madr, kOut + 6 * 1024);
  EXPECT_EQ(o.ctx.lo.lo, 6u);
  EXPECT_EQ(o.ctx.hi.lo, 0u);
}

// One command's transfer: 64 quadwords a macroblock, 0xFFC0 for 1023.
TEST_F(Output, ACommandOf1023MacroblocksMoves0xFFC0Quadwords) {
  std::vector<u8> mbs;
  harness::Setup s = setup([&](EeContext& c) {
    put_convert({"", 33, 31}, &mbs);
    c.gpr[a0].lo = kOut;
    c.gpr[a1].lo = 1023;
  }, kCscWrites + output_buffer(1023 * 1024));
  // Feed the IPU by hand as the picture routine would.
  auto init = s.init;
  s.init = [&, init](EeContext& c) {
    init(c);
    ps2::hw::io_write32(0x1000B410, kPic);
    ps2::hw::io_write32(0x1000B420, 1023 * 24);
    ps2::hw::io_write32(0x1000B400, 0x101);
  };
  const harness::Outcome o = harness::checked_run(kCsc, s);
  EXPECT_EQ(o.cycles, kOneCommand);
  EXPECT_TRUE(converted(mbs, 1023));
  EXPECT_EQ(dmac_channel(3).madr, kOut + 0xFFC0 * 16);
  EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{UE::addr[4]}));
}

// One command that finds the IPU busy before and after it, and channel 3
// still waiting for input the game feeds only on a later poll: each BUSY
// poll is 3 words again, each STR poll 4.
TEST_F(Output, ACommandWaitsForTheIpuAndForChannel3) {
  struct Case {
    u32 busy_before, feed_at, busy_after;
  } cases[] = {{1, 1, 0}, {0, 2, 0}, {0, 3, 2}, {2, 2, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.busy_before << "/" << k.feed_at << "/" << k.busy_after);
    label_actions::Scope scope({{0x3FF2B0, label_actions::busy_for(k.busy_before)},
                                {0x3FF328,
                                 [feed_at = k.feed_at](u32 pass) {
                                   if (pass != feed_at) return;
                                   ps2::hw::io_write32(0x1000B410, kPic);
                                   ps2::hw::io_write32(0x1000B420, 3 * 24);
                                   ps2::hw::io_write32(0x1000B400, 0x101);
                                 }},
                                {0x3FF350, label_actions::busy_for(k.busy_after)}});
    std::vector<u8> mbs;
    const harness::Setup s = setup([&](EeContext& c) {
      label_actions::restart();
      put_convert({"", 3, 1}, &mbs);
      c.gpr[a0].lo = kOut;
      c.gpr[a1].lo = 3;
    }, kCscWrites + output_buffer(3 * 1024));
    const harness::Outcome o = harness::checked_run(kCsc, s);
    EXPECT_EQ(o.cycles, kOneCommand + 3 * k.busy_before + 4 * (k.feed_at - 1) + 3 * k.busy_after);
    EXPECT_TRUE(converted(mbs, 3));
    EXPECT_EQ(dmac_channel(3).madr, kOut + 3 * 1024);
    EXPECT_EQ(dmac_channel(3).qwc, 0u);
    EXPECT_EQ(ps2::ipu::state().command, 0x70000003u);
    EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{UE::addr[4]}));
  }
}

// The picture's two IPU waits (after the reset an error calls for, after
// BCLR) and the split's two (before it and after its count) poll while BUSY.
TEST_F(Output, ThePictureAndTheSplitPollWhileTheIpuIsBusy) {
  struct Case {
    u32 cols, rows;
    bool error;
    u32 label, extra;
  } cases[] = {{2, 3, true, 0x3FF648, 2}, {2, 3, false, 0x3FF678, 1}, {32, 32, false, 0x3FF678, 3},
               {32, 32, false, 0x3FF498, 1}, {32, 32, false, 0x3FF580, 2}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.cols << "x" << k.rows << " at " << std::hex << k.label);
    label_actions::Scope scope({{k.label, label_actions::busy_for(k.extra)}});
    const u32 n = k.cols * k.rows;
    const u32 bytes = n * 1024 + 1024;
    std::vector<u8> mbs;
    const harness::Outcome o = harness::checked_run(kConvert, setup([&](EeContext& c) {
      label_actions::restart();
      put_convert({"", k.cols, k.rows}, &mbs);
      if (k.error) ps2::ipu::state().ctrl |= 1u << 14;
      c.gpr[a0].lo = kRec0;
    }, convert_writes(bytes), bytes));
    const u64 base = n >= 1024 ? kConvertSplit : kConvertOne;
    EXPECT_EQ(o.cycles, base + (k.error ? kEcdReset : 0) + 3 * k.extra);
    EXPECT_TRUE(converted(mbs, n));
    EXPECT_EQ(unit_test::call_targets(o), (std::vector<u32>{UE::addr[2], UE::addr[4], UE::addr[3]}));
    EXPECT_EQ(ps2::ipu::state().command, 0x70000000u | (n >= 1024 ? 1023 : n));
  }
}

// The split entered directly with the IPU idle and its FIFO empty (IPU_CTRL
// reads 0 at the first poll) and the input fed only on a later count poll.
// An interrupt raised while channel 3 still waits makes the handler mark
// the error, which the split reports once both parts are done.
TEST_F(Output, TheSplitWaitsForItsInputAndReportsAnEarlyInterrupt) {
  struct Case {
    u32 feed_at;
    bool early_interrupt;
  } cases[] = {{1, false}, {2, false}, {2, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.feed_at << (k.early_interrupt ? " early" : ""));
    u32 ctrl_at_start = 1;
    label_actions::Scope scope({{0x3FF498, [&ctrl_at_start](u32 pass) {
                                   if (pass == 1) ctrl_at_start = ps2::hw::io_read32(0x10002010);
                                 }},
                                {0x3FF548, [k](u32 pass) {
                                   if (k.early_interrupt && pass == 1) ps2::hw::state.dstat |= 8;
                                   if (pass != k.feed_at) return;
                                   ps2::hw::io_write32(0x1000B410, kPic);
                                   ps2::hw::io_write32(0x1000B420, 1024 * 24);
                                   ps2::hw::io_write32(0x1000B400, 0x101);
                                 }}});
    std::vector<u8> mbs;
    const harness::Setup s = setup([&](EeContext& c) {
      label_actions::restart();
      put_convert({"", 32, 32}, &mbs);
      c.gpr[a0].lo = kOut;
      c.gpr[a1].lo = 1024;
    }, kCscWrites + kCscSplitWrites + output_buffer(1024 * 1024 + 1024), 1024 * 1024 + 1024);
    const harness::Outcome o = harness::checked_run(kCsc2, s);
    EXPECT_EQ(ctrl_at_start, 0u);
    EXPECT_TRUE(converted(mbs, 1024));
    EXPECT_EQ(rd32(0x4F55C0), 2u);
    EXPECT_EQ(rd32(0x4F55B8), k.early_interrupt ? 1u : 0u);
    EXPECT_EQ(g_printed, k.early_interrupt ? std::vector<std::string>{"colour conversion interrupted\n"}
                                           : std::vector<std::string>{});
    // Nothing is delivered at the count poll that feeds: one more pass for
    // each; the early interrupt's handler run, and the report's 5 words.
    EXPECT_EQ(o.cycles, kSplit + 4 * k.feed_at +
                            (k.early_interrupt ? kHandlerQwcLeft + 5 + u11_costs::kReport : 0));
  }
}

// After a split conversion a single one runs with no handler and no
// channel-3 interrupt: the channel's status stays set, unserved.
TEST_F(Output, ASingleConversionAfterASplitRunsWithoutTheHandler) {
  std::vector<u8> mbs;
  harness::Setup s = setup([&](EeContext& c) {
    put_convert({"", 45, 36}, &mbs);
    c.gpr[a0].lo = kRec0;
  }, convert_writes(1620 * 1024 + 1024), 1620 * 1024 + 1024);
  harness::Outcome o = harness::run(kConvert, harness::Mode::plain, s);
  ASSERT_TRUE(o.finished);
  EXPECT_EQ(o.cycles, kConvertSplit);
  ASSERT_EQ(g_handler_entries.size(), 2u);
  // The second conversion on the same kernel.
  EeContext& c = ps2::live_context;
  put_rec(kRec0, Rec{kPic, 16 * 33, 16 * 31});
  std::memset(ram(kOut), 0, 1024 * 1024);
  c.gpr[a0].lo = kRec0;
  c.gpr[sp].lo = kSp;
  c.gpr[ra].lo = 0x1000;
  c.pc = kConvert;
  harness::Outcome second;
  const u64 t0 = ps2::cycle_now();
  harness::drive(harness::Mode::plain, 20000000, second, s.writes);
  ASSERT_TRUE(second.finished);
  EXPECT_EQ(ps2::cycle_now() - t0, kConvertOne);
  EXPECT_EQ(g_handler_entries.size(), 2u);
  EXPECT_TRUE(converted(mbs, 1023));
  EXPECT_NE(ps2::hw::io_read32(kDstat) & (1u << 3), 0u);
  EXPECT_EQ(ps2::hw::io_read32(kDstat) & (1u << 19), 0u);
  EXPECT_EQ(ps2::hw::dmac_pending(), 0u);
}

// The handler entered as the kernel enters it, over the states it can find.
struct HandlerCase {
  const char* name;
  u32 qwc, str, count;
  u32 want_error, want_count;
  bool starts;
  u64 cycles;
};
void PrintTo(const HandlerCase& k, std::ostream* os) { *os << k.name; }
class Handler : public Output, public testing::WithParamInterface<HandlerCase> {};

TEST_P(Handler, CountsCompletionsAndStartsTheSecondPartOnce) {
  const HandlerCase& k = GetParam();
  u64 starts = 0;
  const harness::Outcome o = harness::checked_run(kHandler, setup([&](EeContext& c) {
    put_state();
    wr32(0x4F55C0, k.count);
    wr32(0x4F55C4, kOut + 0x4000);
    wr32(0x4F55C8, 0xFFC0);
    wr32(0x4F55CC, 0x3FF);
    ps2::hw::state.dstat = 8;
    // The channel as the interrupt finds it (its registers only). A started
    // channel is given quadwords first: one started with none is done at once.
    ps2::hw::io_write32(0x1000B010, kOut);
    ps2::hw::io_write32(0x1000B020, k.str ? 4 : k.qwc);
    if (k.str) ps2::hw::io_write32(0x1000B000, 0x100);
    ps2::hw::io_write32(0x1000B020, k.qwc);
    starts = dmac_start_count(3);
    c.cop0[kCop0Status] = 2;  // as inside a handler: EIE off
    c.gpr[a0].lo = 3;
  }, kCscHandlerWrites));
  EXPECT_EQ(o.cycles, k.cycles);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(rd32(0x4F55B8), k.want_error);
  EXPECT_EQ(rd32(0x4F55C0), k.want_count);
  EXPECT_EQ(ps2::hw::io_read32(kDstat) & 8u, 0u);
  EXPECT_EQ(dmac_start_count(3) - starts, k.starts ? 1u : 0u);
  if (k.starts) {
    // Nothing in the IPU to convert: the second part waits with its transfer set.
    EXPECT_EQ(dmac_channel(3).madr, kOut + 0x4000);
    EXPECT_EQ(dmac_channel(3).qwc, 0xFFC0u);
  }
  // EI at the end of a counted completion only.
  EXPECT_EQ((o.ctx.cop0[kCop0Status] & kStatusEie) != 0, k.want_error == 0);
}
INSTANTIATE_TEST_SUITE_P(Output, Handler,
                         testing::Values(HandlerCase{"first completion starts the second part", 0, 0, 0, 0, 1, true,
                                                     kHandlerStarts},
                                         HandlerCase{"second completion only counts", 0, 0, 1, 0, 2, false,
                                                     kHandlerCounts},
                                         HandlerCase{"quadwords left is an error", 5, 0, 0, 1, 0, false,
                                                     kHandlerQwcLeft},
                                         HandlerCase{"a channel still waiting is an error", 4, 1, 1, 1, 1, false,
                                                     kHandlerQwcLeft},
                                         HandlerCase{"a channel still running without quadwords is an error", 0, 1,
                                                     0, 1, 0, false, kHandlerStillRunning}),
                         [](const auto& i) {
                           std::string n = i.param.name;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// ---- the three modes from every entry ----------------------------------------------------

// Only this range's entries of the unit are swept.
TEST_F(Output, EveryEntryOfTheRangeStartsAtItsLabelAndEnds) {
  using UC = kit::UnitInfo<0x3FC000>;
  const std::vector<u32> mine = harness::entries_in<UC>({{0x3FEB28, 0x3FF728}});
  ASSERT_EQ(mine.size() - 1, 51u);
  std::vector<u8> mbs;
  const u64 handler_before = g_handler_total;
  harness::Setup s = setup([&](EeContext& c) {
    const u32 at = harness::sweep_address();
    put_convert({"", 2, 2}, &mbs);
    wr32(kStructure, 3);
    wr32(kState + 0xE4, 100);
    put_rec(kRec1, Rec{});
    wr32(0x4F55C0, 2);  // the split's wait is over
    // Channel 4 holds enough macroblocks for any conversion entered midway.
    ps2::hw::io_write32(0x1000B410, kPic);
    ps2::hw::io_write32(0x1000B420, 2046 * 24);
    ps2::hw::io_write32(0x1000B400, 0x101);
    // Registers the inner entries find, by routine: records, the context
    // and state, one column of one macroblock, small counts, device bases.
    u32 saved[9] = {kRec0, kRec1, 0x4F0000, kCtx, kState, kState, 1, 1, 0};
    if (at >= 0x3FEBC8 && at < 0x3FEDE8) {
      const u32 copy[9] = {kPic, kOut, 1, 384, 384, 1, 0, 1, kOut};
      std::copy(std::begin(copy), std::end(copy), saved);
    } else if (at >= 0x3FF298) {
      const u32 conv[9] = {at >= 0x3FF5D0 ? kRec0 : kOut, at >= 0x3FF5D0 ? 4u : 1u, 0x4F0000, kCtx, 0x10000000, 0, 0, 0, 0};
      std::copy(std::begin(conv), std::end(conv), saved);
    }
    for (u32 i = 0; i < 8; ++i) c.gpr[s0 + i].lo = saved[i];
    c.gpr[fp].lo = saved[8];
    const bool convert = at >= 0x3FF298;
    c.gpr[a0].lo = convert ? kOut : kRec0;
    c.gpr[a1].lo = convert ? (at >= 0x3FF428 && at < 0x3FF5D0 ? 1024 : 2) : kRec1;
    c.gpr[a2].lo = kSlots;
    c.gpr[a3].lo = kSlots + 8;
    c.gpr[t0].lo = 0x10000000;
    c.gpr[t0 + 1].lo = 0x1000B000;  // t1
    c.gpr[24].lo = 0x1000D000;      // t8
    c.gpr[25].lo = 0x0FFFFFFF;      // t9
  }, kTimingWrites + frame_writes() + pair_writes() + convert_writes());
  s.max_dispatches = 200000;
  // Besides the families' regions (the timing's answer words among them): its return
  // points store through s2 (here the words' base 0x4F0000), the output
  // frame's through fp left 0 (the low 256 bytes); the timing's inner
  // entries store their answers through registers that here hold the two
  // records and the context.
  s.writes = s.writes + Spans{{0x4F0000, 8}, {0, 0x100}, {kRec0, 2 * 0x68}} + context_records(kCtx, kState);
  s.frame = 0x120;  // the largest frame of the range
  testsupport::StderrCapture quiet;
  const std::vector<std::string> failures = harness::sweep_entries<UC>(mine, s);
  for (const std::string& f : failures) ADD_FAILURE() << f;
  // Entered at its start, the split ran with its handler: the kernel entered
  // it twice, besides the sweep's own entry.
  EXPECT_GE(g_handler_total - handler_before, 3u);
}

// ---- whole streams -------------------------------------------------------------------------

namespace whole {

constexpr u32 kWork = 0x01000000, kWorkSize = 0x00700000, kTags = 0x00100000, kData = 0x00200000;
constexpr u32 kKernLuma[8] = {0x3FB530, 0x3FB640, 0x3FB7C8, 0x3FB930, 0x3FBB28, 0x3FBC80, 0x3FBE50, 0x3FC000};
constexpr u32 kKernChroma[8] = {0x3FB5A8, 0x3FB6F8, 0x3FB878, 0x3FBA28, 0x3FBBD0, 0x3FBD68, 0x3FBF30, 0x3FC128};

// The decoder as a whole: its words and devices, the context, the work
// area (the state, the arena with the stream table and the frame stores,
// written through the uncached view too), the reference fetch's tags and
// the prediction buffer it is given (0x4F4BD4, 0x4F4BD8), and the output
// buffer of `out_bytes`.
constexpr u32 kFetchTags = 0x00180000, kPredBuffer = 0x00181000;
Spans decoder_writes(u32 out_bytes) {
  return kDecoderWords + kDecoderDevices +
         Spans{{kCtx, 0x48},          {kWork, kWorkSize}, uncached(kWork, kWorkSize), uncached(kFetchTags, kFetchTagBytes),
               {kPredBuffer, 0x300}, {kOut, out_bytes}};
}

u64 call(u32 start, std::initializer_list<u32> args, u32 out_bytes = 0) {
  const harness::Outcome o = harness::run(start, harness::Mode::plain,
                                          harness::Setup{[args](EeContext& c) {
                                                           c.gpr[sp].lo = kSp;
                                                           c.cop0[kCop0Status] = kStatusEie | 1;
                                                           u32 r = a0;
                                                           for (u32 v : args) c.gpr[r++].lo = v;
                                                         },
                                                         {},
                                                         50000000,
                                                         decoder_writes(out_bytes)});
  EXPECT_TRUE(o.finished) << std::hex << start;
  return o.ctx.gpr[v0].lo;
}

// The game's tables, a context made by the decoder's own create routine, and
// channel 4 feeding the whole stream.
void put_decoder(const std::vector<u8>& stream) {
  EeContext& c = ps2::live_context;
  fresh_machine(c);
  put_state();
  std::memset(ps2::ee_scratchpad, 0, 0x4000);
  std::memset(ram(kCtx), 0, 0x100);
  std::memset(ram(kWork), 0, 0x200);
  std::vector<u8> intra(64);
  for (int i = 0; i < 64; ++i) intra[i] = ipustream::kDefaultIntraMatrix[ipustream::kZigzag[i]];
  std::memcpy(ram(0x4F4C80), intra.data(), 64);
  std::memset(ram(0x4F4CC0), 16, 64);
  for (u32 n = 0; n < 10; ++n) wr32(0x4F5508 + 4 * n, n == 3 || n == 4 ? 0 : 1);
  for (u32 id = 0; id <= 10; ++id) wr32(0x4F5540 + 4 * id, 0x3F90D8);
  const std::pair<u32, u32> ext[] = {{1, 0x3FA2F8}, {2, 0x3FA460}, {3, 0x3FE398}, {4, 0x3FE520}, {7, 0x3FE448}, {8, 0x3FDF78}};
  for (auto [id, fn] : ext) wr32(0x4F5540 + 4 * id, fn);
  for (int i = 0; i < 8; ++i) {
    wr32(0x4F54C8 + 4 * i, kKernLuma[i]);
    wr32(0x4F54E8 + 4 * i, kKernChroma[i]);
    wr16(0x3FC2E0 + 2 * i, 255);
  }
  const u32 handlers[5] = {0x3F95B4, 0x3F95C8, 0x3F95F8, 0x3F961C, 0x3F961C};
  for (u32 i = 0; i < 5; ++i) wr32(0x5F3990 + 4 * i, handlers[i]);
  wr32(0x4F4BD0, 0x70000000);
  wr32(0x4F4BD4, kFetchTags);
  wr32(0x4F4BD8, kPredBuffer);
  ASSERT_NE(call(kCreate, {kCtx, kWork, kWorkSize}), 0u);
  // Zeros after the stream, as the game's feed goes on: the scan reads a
  // word past the sequence end code.
  std::vector<u8> padded = stream;
  padded.resize(((stream.size() + 15) & ~size_t{15}) + 64, 0);
  std::memcpy(ram(kData), padded.data(), padded.size());
  const u64 tag = (padded.size() / 16) | (u64{kData} << 32);  // refe
  std::memcpy(ram(kTags), &tag, 8);
  std::memset(ram(kTags + 8), 0, 8);
  ps2::hw::io_write32(0x1000B430, kTags);
  ps2::hw::io_write32(0x1000B420, 0);
  ps2::hw::io_write32(0x1000B400, kChcrStr | kChcrDir | (1u << 2));
}

// Every picture of the stream through one decode entry point: the output
// buffer's contents after each call.
std::vector<std::vector<u8>> decode_all(const std::vector<u8>& stream, u32 entry, u32 frames, u32 capacity,
                                        u32 bytes) {
  put_decoder(stream);
  std::vector<std::vector<u8>> out;
  const u32 state = rd32(kCtx + 0x40);
  for (u32 n = 0; n < frames; ++n) {
    std::memset(ram(kOut), 0, bytes);
    const u64 r = call(entry, {kCtx, kOut, capacity}, bytes);
    EXPECT_EQ(r, 1u) << "picture " << n;
    if (r != 1) break;
    out.emplace_back(ram(kOut), ram(kOut) + bytes);
    EXPECT_EQ(rd32(state) == 1, n + 1 == frames) << "the sequence end is reached with the last picture, " << n;
  }
  return out;
}

}  // namespace whole

struct WholeCase {
  const char* name;
  const char* args;
  u32 frames;
  u32 rows;  // macroblock rows of the frame stores: interlaced ones round up to pairs
  int width = 64, height = 48;
};
void PrintTo(const WholeCase& k, std::ostream* os) { *os << k.name; }
class Whole : public Output, public testing::WithParamInterface<WholeCase> {};

// Raw output against ffmpeg's decode in display order; RGB32 output against
// the IPU's conversion (as a formula) of the raw output. Only MPEG-2: the
// dispatcher takes pictures whose structure matches the one a picture coding
// extension recorded, so an MPEG-1 stream dispatches none.
TEST_P(Whole, EveryPictureArrivesInDisplayOrder) {
  const WholeCase& k = GetParam();
  if (const std::string why = ipustream::ffmpeg_problem(); !why.empty()) GTEST_SKIP() << why;
  const ipustream::Encoded& e =
      ipustream::encode(std::string("u11out_") + k.name, k.width, k.height, static_cast<int>(k.frames),
                        ipustream::Content::Texture, k.args);
  const ipustream::StreamInfo info = ipustream::parse_stream(e.stream);
  ASSERT_EQ(info.pictures.size(), k.frames);
  std::vector<u32> display_types(k.frames);
  {
    size_t base = 0;
    for (size_t i = 0; i < info.pictures.size(); ++i) {
      if (info.pictures[i].header.coding_type == 1 && i > 0) base = i;
      display_types[base + info.pictures[i].header.temporal_reference] = info.pictures[i].header.coding_type;
    }
  }
  testsupport::StderrCapture quiet;
  const u32 cols = static_cast<u32>(k.width / 16), mbs = cols * k.rows;
  const auto raw = whole::decode_all(e.stream, kDecodePlain, k.frames, mbs, mbs * 384);
  ASSERT_EQ(raw.size(), k.frames);
  for (u32 n = 0; n < k.frames; ++n) {
    int worst = 0;
    for (u32 mx = 0; mx < cols; ++mx)
      for (u32 my = 0; my < static_cast<u32>(k.height / 16); ++my) {
        u8 want[384];
        ipustream::macroblock_of(e.reference[n], static_cast<int>(mx), static_cast<int>(my), want);
        for (u32 i = 0; i < 384; ++i)
          worst = std::max(worst, std::abs(static_cast<int>(raw[n][384 * (k.rows * mx + my) + i]) - want[i]));
      }
    EXPECT_LE(worst, display_types[n] == 1 ? 1 : 2) << "picture " << n << " type " << display_types[n];
  }
  const auto rgb = whole::decode_all(e.stream, kDecodeRgb, k.frames, mbs, mbs * 1024);
  ASSERT_EQ(rgb.size(), k.frames);
  // Two channel-3 interrupts a picture when it takes two commands.
  EXPECT_EQ(g_handler_entries.size(), mbs >= 1024 ? 2 * k.frames : 0u);
  for (u32 n = 0; n < k.frames; ++n)
    for (u32 m = 0; m < mbs; ++m) {
      u8 want[1024];
      ipustream::csc_reference(raw[n].data() + 384 * m, false, 0, 0, want);
      ASSERT_EQ(std::memcmp(rgb[n].data() + 1024 * m, want, 1024), 0) << "picture " << n << " macroblock " << m;
    }
}
INSTANTIATE_TEST_SUITE_P(
    Output, Whole,
    testing::Values(WholeCase{"mpeg2_i", "-c:v mpeg2video -g 1 -bf 0 -q:v 4 -f mpeg2video", 2, 3},
                    WholeCase{"mpeg2_ip", "-c:v mpeg2video -g 3 -bf 0 -q:v 4 -f mpeg2video", 3, 3},
                    WholeCase{"mpeg2_ipb", "-c:v mpeg2video -g 4 -bf 1 -q:v 4 -f mpeg2video", 6, 3},
                    WholeCase{"mpeg2_ipbb_field_motion",
                              "-c:v mpeg2video -g 6 -bf 2 -flags +ildct+ilme -q:v 4 -f mpeg2video", 6, 4},
                    // 1024 macroblocks: each RGB picture in two commands.
                    WholeCase{"mpeg2_ip_512x512", "-c:v mpeg2video -g 2 -bf 0 -q:v 4 -f mpeg2video", 2, 32, 512, 512}),
    [](const auto& i) { return std::string(i.param.name); });

}  // namespace
