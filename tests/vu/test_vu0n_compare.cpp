// The comparison of a native VU0 run with the interpreter: a run that agrees
// reports nothing, a spoilt one is reported by area and offset in the order
// EeContext, data memory, steps, t, stalls, and the process goes on.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "runtime/ee_context.h"
#include "vu/vu0_compare.h"
#include "vu/vu_asm.h"
#include "vu/vu_exact.h"
#include "vu/vu_memory.h"
#include "vu/vu_start.h"

namespace {

using namespace vuasm;

constexpr u32 kOne = 0x3F800000u;
constexpr u32 kEntry = 0x100;
constexpr u32 kVu0At = offsetof(EeContext, vu0);

// Faults a stand-in native run can add; several may be combined.
enum Fault : u32 {
  kNone = 0,
  kStatusBit = 1,    // status bit 6 flipped
  kMacBit = 2,       // MAC bit 12 flipped
  kDataByte = 4,     // data byte 0x123 flipped
  kT = 8,            // t one more
  kSteps = 16,       // steps one more
  kStalls = 32,      // stalls one more
  kEeGpr = 64,       // an EE register byte outside VuRegs
  kReserved = 128,   // the last reserved byte of VuRegs
};

u32 g_fault = kNone;
int g_native_runs = 0;

// The interpreter itself, then spoilt as asked.
void stand_in(VuRunResult& out, u32 entry) {
  ++g_native_runs;
  const VuExactResult r = vu_exact_run(0, entry);
  out = {r.steps, r.t, r.stalls};
  VuRegs& v = ps2::live_context.vu0;
  if (g_fault & kStatusBit) v.status ^= 1u << 6;
  if (g_fault & kMacBit) v.mac ^= 1u << 12;
  if (g_fault & kDataByte) vu0_data[0x123] ^= 0x10;
  if (g_fault & kT) out.t += 1;
  if (g_fault & kSteps) out.steps += 1;
  if (g_fault & kStalls) out.stalls += 1;
  if (g_fault & kEeGpr) reinterpret_cast<u8*>(&ps2::live_context.gpr[3])[5] ^= 1;
  if (g_fault & kReserved) v.reserved[11] ^= 0x80;
}

class Vu0Compare : public ::testing::Test {
 protected:
  VuRegs& r = ps2::live_context.vu0;

  void SetUp() override {
    std::memset(&ps2::live_context, 0, sizeof ps2::live_context);
    r.vf[0][3] = kOne;
    std::memset(vu0_micro, 0, kVu0MemSize);
    std::memset(vu0_data, 0, kVu0MemSize);
    // ADD.x sets flags, the LQ lands one stall cycle after it is used.
    place(vu0_micro, 0xFFF, kEntry,
          {{ADD(X, 1, 2, 3), LQ(XYZW, 4, 0, 2)},
           {NOP, NOP_L},
           {NOP, NOP_L},
           {ADD(Y, 5, 4, 4), NOP_L},
           {NOP | kEBit, IADDIU(2, 2, 7)},
           {NOP, NOP_L}});
    vu_code_written(0);
    r.vf[2][0] = 0xBF800000u;
    r.vf[3][0] = 0x3F000000u;
    for (u32 k = 0; k < 16; ++k) vu0_data[32 + k] = static_cast<u8>(0x40 + k);
    vu0_data[0x123] = 0x5A;
    g_fault = kNone;
    g_native_runs = 0;
  }
};

TEST_F(Vu0Compare, IdenticalRunsReportNoDifferenceAndTheNativeOutcomeStands) {
  const Vu0RunCounters before = vu0_run_counters;
  const Vu0Difference d = vu0_compare(stand_in, kEntry, vu0_reference);
  EXPECT_EQ(d.area, Vu0DiffArea::kNone) << vu0_diff_area_name(d.area) << " " << d.offset;
  EXPECT_EQ(d.offset, 0u);
  EXPECT_EQ(g_native_runs, 1);
  EXPECT_EQ(d.native.steps, d.reference.steps);
  EXPECT_EQ(d.native.steps, 6u);
  EXPECT_EQ(d.native.t, 22u);
  EXPECT_EQ(d.reference.stalls, d.native.stalls);
  EXPECT_EQ(r.vf[1][0], 0xBF000000u);
  EXPECT_EQ(r.vi[2], 7);
  EXPECT_EQ(r.tpc, kEntry + 0x30);
  EXPECT_EQ(vu0_reference_run, 0);
  // Counting is the caller's business.
  EXPECT_EQ(vu0_run_counters.checked, before.checked);
  EXPECT_EQ(vu0_run_counters.native_calls, before.native_calls);
  EXPECT_EQ(vu0_run_counters.interp_calls, before.interp_calls);
}

TEST_F(Vu0Compare, TheReferenceStartsFromTheSavedState) {
  // The stand-in runs first and adds 7 to VI02; the interpreter must start
  // from the value before it, or the two would not agree.
  r.vi[2] = 3;
  const Vu0Difference d = vu0_compare(stand_in, kEntry, vu0_reference);
  EXPECT_EQ(d.area, Vu0DiffArea::kNone);
  EXPECT_EQ(r.vi[2], 10);
}

struct FaultCase {
  const char* name;
  u32 fault;
  Vu0DiffArea area;
  u32 offset;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class Vu0CompareFault : public Vu0Compare, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(Vu0CompareFault, FirstDifferenceWithAreaOffsetAndBothTriples) {
  const FaultCase& c = GetParam();
  g_fault = c.fault;
  const Vu0Difference d = vu0_compare(stand_in, kEntry, vu0_reference);
  EXPECT_EQ(d.area, c.area) << vu0_diff_area_name(d.area);
  EXPECT_EQ(d.offset, c.offset);
  EXPECT_EQ(d.reference.steps, 6u);
  EXPECT_EQ(d.reference.t, 22u);
  EXPECT_EQ(d.native.steps, 6u + ((c.fault & kSteps) ? 1u : 0u));
  EXPECT_EQ(d.native.t, 22u + ((c.fault & kT) ? 1u : 0u));
  EXPECT_EQ(d.native.stalls, d.reference.stalls + ((c.fault & kStalls) ? 1u : 0u));
  // The process goes on with the interpreter's state.
  EXPECT_EQ(vu0_data[0x123], 0x5A);
  EXPECT_EQ(vu0_reference_run, 0);
  const Vu0Difference again = (g_fault = kNone, vu0_compare(stand_in, kEntry, vu0_reference));
  EXPECT_EQ(again.area, Vu0DiffArea::kNone);
}

const u32 kStatus = kVu0At + offsetof(VuRegs, status);
const u32 kMac = kVu0At + offsetof(VuRegs, mac);

INSTANTIATE_TEST_SUITE_P(
    Faults, Vu0CompareFault,
    ::testing::Values(FaultCase{"status_bit", kStatusBit, Vu0DiffArea::kContext, kStatus},
                      FaultCase{"mac_bit", kMacBit, Vu0DiffArea::kContext, kMac + 1},
                      FaultCase{"ee_register", kEeGpr,
                                Vu0DiffArea::kContext,
                                static_cast<u32>(offsetof(EeContext, gpr) + 3 * sizeof(EeContext{}.gpr[0]) + 5)},
                      FaultCase{"reserved_byte", kReserved, Vu0DiffArea::kContext,
                                kVu0At + static_cast<u32>(offsetof(VuRegs, reserved)) + 11},
                      FaultCase{"data_byte", kDataByte, Vu0DiffArea::kData, 0x123},
                      FaultCase{"steps", kSteps, Vu0DiffArea::kSteps, 0},
                      FaultCase{"t", kT, Vu0DiffArea::kT, 0},
                      FaultCase{"stalls", kStalls, Vu0DiffArea::kStalls, 0},
                      // The first area in comparison order wins.
                      FaultCase{"context_before_data", kDataByte | kMacBit, Vu0DiffArea::kContext, kMac + 1},
                      FaultCase{"lowest_offset_first", kStatusBit | kMacBit, Vu0DiffArea::kContext, kMac + 1},
                      FaultCase{"data_before_t", kDataByte | kT, Vu0DiffArea::kData, 0x123},
                      FaultCase{"steps_before_t", kSteps | kT | kStalls, Vu0DiffArea::kSteps, 0},
                      FaultCase{"t_before_stalls", kT | kStalls, Vu0DiffArea::kT, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Vu0DiffAreaName, EveryArea) {
  EXPECT_STREQ(vu0_diff_area_name(Vu0DiffArea::kNone), "none");
  EXPECT_STREQ(vu0_diff_area_name(Vu0DiffArea::kContext), "context");
  EXPECT_STREQ(vu0_diff_area_name(Vu0DiffArea::kData), "data");
  EXPECT_STREQ(vu0_diff_area_name(Vu0DiffArea::kSteps), "steps");
  EXPECT_STREQ(vu0_diff_area_name(Vu0DiffArea::kT), "t");
  EXPECT_STREQ(vu0_diff_area_name(Vu0DiffArea::kStalls), "stalls");
}

}  // namespace
