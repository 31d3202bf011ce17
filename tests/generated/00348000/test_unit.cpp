// Unit 0x348000 on its own: the entry table, the entry sweep, and the written
// vector and matrix routines against the exact VU0 helpers, each run in the
// three modes of the harness.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "generated/helpers/ee_memory.h"
#include "generated/helpers/vu0_fast.h"
#include "generated/helpers/vu0_macro.h"
#include "generated/units/common/all_entries.h"
#include "generated/units/00348000/e_00348000.h"
#include "runtime/clock.h"
#include "runtime/dispatch.h"
#include "runtime/memory.h"
#include "runtime/options.h"
#include "tests/generated/00348000/unit348_test.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"
#include "vif/vif.h"

// The remainder step of the angle wrap lives in unit 0x404000.
HARNESS_RECORDING_STUB(00404000)
// The push-out's end: a jump into it stops the run (the real one is tested
// with unit 0x34C000).
TU_UNIT_UNWRITTEN(0034c000)

namespace {

using namespace unit348_test;

// The entry sweep compares the address being entered with this value: entries from here up get
// registers that point into a probe record, lower ones keep the plain matrix and vector arguments.
constexpr u32 kPushOut = 0x34BDD8;  // the ellipsoid push-out's head

// Routines that store only on their own stack frame, or nowhere.
const std::vector<Span> kStackOnly = {};
// The VIF0 reset: MARK, ERR and FBRST, and the FIFO its two quadwords go to.
const std::vector<Span> kVif0Reset = {{0x10003830, 4}, {0x10003820, 4}, {0x10003810, 4}, {0x10004000, 16}};

// Row vector v times the matrix m by the exact helpers; result in r.vf[9].
void ref_transform(VuRegs& r, const Q4 (&m)[4], const Q4& v) {
  // Operands go in as raw bits, not as host floats, so denormal and exponent-255 patterns reach
  // the exact helpers unchanged.
  for (int i = 0; i < 4; ++i) std::memcpy(r.vf[4 + i], m[i].v, 16);
  std::memcpy(r.vf[8], v.v, 16);
  // Mask 15 selects all four lanes. The first three steps build the sum in ACC and the last one
  // writes VF9 without storing back to ACC, so afterwards r.acc holds three products and r.vf[9]
  // all four. The tests compare ACC, the MAC flags and the status as well as the result, so the
  // order of these steps is part of the reference.
  vu0_mula_bc_exact(r, 15, Vu0BcOperands{r, 4, r.vf[8][0]});
  vu0_madda_bc_exact(r, 15, Vu0BcOperands{r, 5, r.vf[8][1]});
  vu0_madda_bc_exact(r, 15, Vu0BcOperands{r, 6, r.vf[8][2]});
  vu0_madd_bc_exact(r, 15, 9, Vu0BcOperands{r, 7, r.vf[8][3]});
}

// A matrix whose products truncate: thirds, tenths, a large and a small term.
const Q4 kMatA[4] = {qf(1.0f / 3, 0.1f, -2.5f, 0), qf(0.7f, -1.0f / 7, 3.0f, 0), qf(1e-3f, 5.5f, 0.3f, 0),
                     qf(10.25f, -20.5f, 1e6f, 1)};
// Besides serving as second operand, this matrix fills destinations before a run, so a row that a
// routine must leave alone can be recognised afterwards.
const Q4 kMatB[4] = {qf(0.9f, 0.2f, -0.4f, 0), qf(-0.3f, 1.1f, 0.6f, 0), qf(0.5f, -0.25f, 0.8f, 0),
                     qf(3.3f, 4.4f, -5.5f, 1)};

// ---- entry table ---------------------------------------------------------------------

TEST_F(Unit348, EntryTableHoldsEveryStatedNumber) {
  // Entry numbers start at 1, so addr[count] is a valid index and the last entry. Number 0 is kept
  // for addresses that have no entry, which the checks on the code-free stretches below rely on.
  EXPECT_EQ(U::count, 391u);
  EXPECT_EQ(U::addr[1], 0x348000u);
  EXPECT_EQ(U::addr[391], 0x34BFD4u);
  const struct {
    u32 addr;
    u16 number;
  } stated[] = {
      {0x349D70, 236}, {0x34A180, 252}, {0x34A570, 256}, {0x34A710, 262}, {0x34A7A8, 269}, {0x34A7D8, 270},
      {0x34A840, 273}, {0x34A868, 274}, {0x34A978, 278}, {0x34A998, 279}, {0x34A9C0, 280}, {0x34A9D8, 281},
      {0x34A9F0, 282}, {0x34AA08, 283}, {0x34AA20, 284}, {0x34AA60, 286}, {0x34AB68, 291}, {0x34AC10, 294},
      {0x34ACB8, 297}, {0x34AD60, 300}, {0x34B248, 327}, {0x34B2A0, 329}, {0x34B338, 330}, {0x34B3F8, 331},
      // reached only through the dispatcher
      {0x34A13C, 248}, {0x34A17C, 251}, {0x34A184, 253}, {0x34ADD8, 303}, {0x34AE88, 311}, {0x34AF48, 319},
  };
  for (const auto& s : stated) EXPECT_EQ(kit::entry_number<0x348000>(s.addr), s.number) << std::hex << s.addr;
  // The ten loop heads, two of them call targets too.
  for (u32 a : {0x349C80u, 0x34A154u, 0x34A7ECu, 0x34AA50u, 0x34ABDCu, 0x34AC10u, 0x34AC88u, 0x34AD30u,
                0x34B258u, 0x34B41Cu})
    EXPECT_NE(kit::entry_number<0x348000>(a), 0) << std::hex << a;
  // The four stretches without code: first and last word.
  for (u32 a : {0x34A1D0u, 0x34A2B4u, 0x34A484u, 0x34A56Cu, 0x34B0B4u, 0x34B244u, 0x34B350u, 0x34B3F4u})
    EXPECT_EQ(kit::entry_number<0x348000>(a), 0) << std::hex << a;
}

TEST_F(Unit348, BadEntriesAndStretchesMiss) {
  EXPECT_EQ(U::count, 391u);
  expect_bad_entries_refused<U>(0x348100);
  // This address is the first word of one of the four stretches that have entry number 0 in the
  // table test above.
  expect_no_code({0x34B0B4});
}

// The sweep's view of the written routines: their entries renumbered 1..n.
std::vector<u32> g_written;
// The sweep walks a dense range 1..n, while the written entries lie scattered through the unit's
// own numbers. This adapter maps one to the other and keeps bad numbers bad: 0 stays 0, and
// anything past the list becomes U::count + 1. With 94 entries listed, 95 is handed on as 392,
// which the unit's table does not hold.
void written_only(EeContext& c, u32 e, u32 d) {
  U::fn(c, e >= 1 && e < g_written.size() ? g_written[e] : (e == 0 ? 0 : U::count + 1), d);
}

TEST_F(Unit348, TheEntrySweepEntersEveryEntry) {
  testsupport::StderrCapture quiet;
  // Both lists start with a dummy at index 0 so that their positions line up with entry numbers
  // counted from 1. The two must grow together, since position i in one describes position i in
  // the other.
  g_written = {0};
  std::vector<u32> addrs = {0};
  for (u32 e = 1; e <= U::count; ++e) {
    harness::reset_run();
    EeContext& c = ps2::live_context;
    c.gpr[ra].lo = 0x1000;
    c.pc = U::addr[e];
    // A negative budget with a save due makes a written routine leave at its first budget check,
    // so probing an entry inside a loop does not run that loop out with registers nobody set up.
    // The flag is global and has to be dropped again before the next entry is judged.
    ps2::run_state.save_due = true;
    c.budget = -1;
    U::fn(c, e, 192);
    ps2::run_state.save_due = false;
    // A recorded probe is the sign that the entry has code. An entry without one must have halted,
    // and the halt text and pc are then checked below, so each entry falls into one of the two
    // groups.
    if (!harness::probes().empty()) {
      g_written.push_back(e);
      addrs.push_back(U::addr[e]);
      continue;
    }
    char want[64];
    std::snprintf(want, sizeof want, "missing code at 0x%08X (ra 0x00001000)", U::addr[e]);
    EXPECT_EQ(ps2::halt_reason(), want) << "entry " << e;
    // The low bit of pc is set when a run stops at an address it has yet to execute. The tests
    // that leave at a loop head see the same mark: 0x34A7EC is left as 0x34A7ED.
    EXPECT_EQ(c.pc, U::addr[e] + 1);
  }
  // The dummy at index 0 is not an entry, hence the 1 taken off.
  EXPECT_EQ(g_written.size() - 1, 94u) << "entries of the 42 written routines";
  // An entry may store into the block of matrices and vectors the registers
  // name, the VIF0 reset's registers and, through registers left 0, the low
  // 64 bytes; the largest frame here is the push-out head's, 0xC0 bytes. The
  // head's entries take a probe record in that block, its registers set as
  // the head sets them, and its extents at kV1.
  std::vector<Span> writes = kVif0Reset;
  writes.insert(writes.end(), {{kA, 0x1000}, {0, 0x40}});
  harness::Setup s = setup(std::move(writes), [](EeContext& c) {
    // The arguments are spread over separate areas of the permitted block, and a3 = 1 holds the
    // vertex loop to a single vertex when it is entered at its head.
    c.gpr[a0].lo = kD, c.gpr[a1].lo = kA, c.gpr[a2].lo = kB, c.gpr[a3].lo = 1;
    c.gpr[t0].lo = 1;  // one point for the bounds test
    if (harness::sweep_address() >= kPushOut) {
      // The record starts at kA + 0x400 and the largest offset used below is 0x240, so every
      // pointer set here stays inside the 0x1000 bytes from kA that the sweep may write. A new
      // offset has to respect the same limit.
      constexpr u32 r = kA + 0x400;
      wr32(r + 0x20, kV1);
      c.gpr[a0].lo = r;
      for (const auto& [reg, off] : {std::pair{s1, 0u}, {s0, 0x1F0u}, {s5, 0x190u}, {s7, 0x1A0u}, {fp, 0x1B0u},
                                     {s6, 0x240u}, {s3, 0x200u}, {s2, 0x210u}, {s4, 0x1D0u}})
        c.gpr[reg].lo = r + off;
    }
  });
  s.max_dispatches = 2000;
  s.frame = 0xC0;
  // The count passed on leaves out the dummy at index 0, so the adapter sees entries 1 to size -
  // 1.
  const auto failures = harness::sweep(&written_only, addrs.data(), static_cast<u32>(addrs.size() - 1), s);
  // The first failure is fetched behind an emptiness test because front() on an empty vector is
  // undefined, and the message operands are written with that in mind.
  EXPECT_TRUE(failures.empty()) << failures.size() << " failures, first: "
                                << (failures.empty() ? "" : failures.front());
}

// ---- transforms ---------------------------------------------------------------------------

TEST_F(Unit348, VectorTransformIsRowVectorTimesMatrix) {
  const Q4 v = qf(0.3f, -1.7f, 2.2f, 1.0f);
  VuRegs r = fresh_vu();
  // One reference run serves both destinations: the arithmetic depends on the operands and not on
  // where the result is stored.
  ref_transform(r, kMatA, v);
  for (u32 dst : {kVD, kV1}) {  // a0 = a2 allowed
    const harness::Outcome o = checked(0x34A7A8, vector_at(dst), [&](EeContext& c) {
      put_matrix(kA, kMatA);
      // The vector is written again in the setup because the second destination is the vector's
      // own address, where the run replaces it with the result.
      wrq(kV1, v.v[0], v.v[1], v.v[2], v.v[3]);
      c.gpr[a0].lo = dst, c.gpr[a1].lo = kA, c.gpr[a2].lo = kV1;
    });
    EXPECT_EQ(rdq(dst), vf(r, 9));
    EXPECT_EQ(vf(o.ctx.vu0, 9), vf(r, 9));
    EXPECT_EQ(o.ctx.vu0.mac, r.mac);
    EXPECT_EQ(o.ctx.vu0.status, r.status);
    EXPECT_EQ(std::memcmp(o.ctx.vu0.acc, r.acc, 16), 0);
    EXPECT_EQ(o.cycles, 12u);
  }
}

// The routine is a loop of four vector transforms. The reference repeats that with ref_transform
// and then compares the memory rows, the flags left by the last row and the registers the loop
// counts and steps with.
TEST_F(Unit348, MatrixProductTransformsEachRowOfTheSecondByTheFirst) {
  // Destination row i = row i of B (a2) times A (a1), A read whole first.
  VuRegs r = fresh_vu();
  Q4 want[4];
  for (int i = 0; i < 4; ++i) {
    // The register file r is not renewed between rows. The status register has sticky bits that
    // gather over the whole loop, so the final comparison holds only if the reference gathers them
    // in the same way.
    ref_transform(r, kMatA, kMatB[i]);
    want[i] = vf(r, 9);
  }
  const struct {
    const char* name;
    u32 dst;
  } cases[] = {{"separate", kD}, {"a0 = a1", kA}, {"a0 = a2", kB}};
  // Overlap with the first matrix works because all of A is in registers before any row is stored.
  // Overlap with the second works because row i of B is loaded before row i of the result replaces
  // it. Storing earlier in either sense would break one of these cases.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const harness::Outcome o = checked(0x34A7D8, matrix_at(k.dst), [&](EeContext& c) {
      put_matrix(kA, kMatA);
      put_matrix(kB, kMatB);
      c.gpr[a0].lo = k.dst, c.gpr[a1].lo = kA, c.gpr[a2].lo = kB;
    });
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rdq(k.dst + 16 * i), want[i]) << "row " << i;
    EXPECT_EQ(o.ctx.vu0.mac, r.mac);
    EXPECT_EQ(o.ctx.vu0.status, r.status);
    // The loop counts a3 down to 0 and moves the destination and second source on by four rows of
    // 16 bytes, which is the 0x40 expected below.
    EXPECT_EQ(o.ctx.gpr[a3].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[a0].lo, k.dst + 0x40u);
    EXPECT_EQ(o.ctx.gpr[a2].lo, kB + 0x40u);
    // 5 for the head, 10 for each of the four rows and 2 for the return make 47. The projection
    // test counts the same 47 for the product it ends in.
    EXPECT_EQ(o.cycles, 5u + 4u * 10u + 2u);
  }
}

// The first run goes through without a break and supplies row 3. The second is stopped after one
// row and resumed, and must end with the same row, which shows that the loop's state lives wholly
// in the context and memory.
TEST_F(Unit348, MatrixProductLeavesAtItsLoopHeadAndResumes) {
  harness::Outcome o = plain(0x34A7D8, matrix_at(kD), [](EeContext& c) {
    put_matrix(kA, kMatA);
    put_matrix(kB, kMatB);
    c.gpr[a0].lo = kD, c.gpr[a1].lo = kA, c.gpr[a2].lo = kB;
  });
  const Q4 row3 = rdq(kD + 0x30);
  harness::reset_run();
  EeContext& c = ps2::live_context;
  const harness::Setup s = setup(matrix_at(kD), [](EeContext& cc) {
    put_matrix(kA, kMatA);
    put_matrix(kB, kMatB);
    cc.gpr[a0].lo = kD, cc.gpr[a1].lo = kA, cc.gpr[a2].lo = kB;
  });
  // The context is prepared by hand here because the run has to be stopped and looked at halfway,
  // between two calls of drive on the same live context.
  s.init(c);
  c.gpr[ra].lo = 0x1000;
  c.pc = 0x34A7D8;
  harness::Outcome first;
  harness::drive(0, true, 1, first, s.writes);  // one dispatch, every budget check leaving
  EXPECT_EQ(c.pc, 0x34A7EDu);
  // Four rows less the one already done. The value also proves that the routine stopped on its
  // first return to the loop head and not at the entry.
  EXPECT_EQ(c.gpr[a3].lo, 3u);
  // Resuming uses neither a reset nor a new setup: drive goes on from the pc and registers that
  // the stopped run left. The permitted stores stay the same as before.
  harness::drive(harness::Mode::plain, 100, o, s.writes);
  EXPECT_EQ(rdq(kD + 0x30), row3);
}

// The matrix product and the vertex transform run their VU0 sequences as
// fused calls: on every host path, with operands that keep them on the fast
// forms and ones that hand them over partway (a denormal, an exponent-255
// scalar, products that underflow, sums that cancel), registers, flags and
// memory are those of the exact forms one instruction at a time.
TEST_F(Unit348, MatrixProductAndVertexMatchTheExactFormsOnEveryPath) {
#ifdef TARNVIK_VU0_FAST_SSE
  // The chosen path is process-wide state. It is remembered here and put back at the end so that
  // later tests run on the path they would have had without this one.
  const Vu0FastPath saved = vu0_fast_path();
  const Vu0FastPath paths[] = {Vu0FastPath::Sse2, Vu0FastPath::Avx2Fma, Vu0FastPath::Avx512};
#else
  // Without the SSE forms there is no path to select. One placeholder element makes the loop below
  // run once, on the portable code.
  const int paths[] = {0};
#endif
  // 0x00000003 is a denormal, which the VU0 takes as zero, while the host would count it as a
  // small value. The next two lanes are normal numbers close to the bottom of the range.
  const Q4 tiny = {{0x00000003, 0x0C000000, 0x0C000001, 0}};
  // 0x0C000000 is 2^-103 and 0x30800000 is 2^-30, so their product is 2^-133, below the smallest
  // normal single, 2^-126. Two values of this row multiplied together give 2^-206, which even the
  // host's denormals cannot hold. Both kinds of underflow occur in the case that uses it.
  const Q4 small = {{0x0C000000, 0x0C000001, 0x8C000002, 0x0C000000}};  // times 2^-30: denormal to the host
  const struct {
    const char* name;
    Q4 a[4], b[4];
  } cases[] = {
      {"ordinary", {kMatA[0], kMatA[1], kMatA[2], kMatA[3]}, {kMatB[0], kMatB[1], kMatB[2], kMatB[3]}},
      {"denormal and underflow", {tiny, kMatA[1], tiny, kMatA[3]}, {kMatB[0], tiny, kMatB[2], kMatB[3]}},
      {"all products underflow", {small, small, small, small},
       {small, {{0x30800000, 0x30800000, 0xB0800000, 0x30800000}}, small, small}},
      {"exponent 255", {kMatA[0], {{0x7F800000, 0x3F800000, 0xFF800001, 0}}, kMatA[2], kMatA[3]},
       {kMatB[0], kMatB[1], {{0x3F800000, 0x7F912345, 0x3F800000, 0x3F800000}}, kMatB[3]}},
      {"cancelling rows", {qf(1, 2, 3, 4), qf(-1, -2, -3, -4), qf(0.5f, 0, -0.0f, 0), qf(0, 0, 0, 1)},
       {qf(1, 1, 0, 0), qf(2, 2, 1, 1), qf(-0.0f, 0, 0, 0), qf(1, 1, 1, 1)}},
  };
  for (auto path : paths) {
#ifdef TARNVIK_VU0_FAST_SSE
    // A path that cannot be selected on this host is passed over, so how many forms get compared
    // depends on the processor.
    if (!vu0_select_fast_path(path)) continue;
#endif
    for (const auto& k : cases) {
      SCOPED_TRACE(k.name);
      SCOPED_TRACE(static_cast<int>(path));
      // Matrix product: destination row i = row i of B times A.
      VuRegs r = fresh_vu();
      Q4 want[4];
      for (int i = 0; i < 4; ++i) {
        // As in the plain product test, r carries its flags from row to row, so a fast form that
        // loses a sticky bit on one row is still noticed after the last.
        ref_transform(r, k.a, k.b[i]);
        want[i] = vf(r, 9);
      }
      harness::Outcome o = checked(0x34A7D8, matrix_at(kD), [&](EeContext& c) {
        put_matrix(kA, k.a);
        put_matrix(kB, k.b);
        c.gpr[a0].lo = kD, c.gpr[a1].lo = kA, c.gpr[a2].lo = kB;
      });
      for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rdq(kD + 16 * i), want[i]) << "row " << i;
      EXPECT_EQ(vf(o.ctx.vu0, 9), vf(r, 9));
      EXPECT_EQ(std::memcmp(o.ctx.vu0.acc, r.acc, 16), 0);
      EXPECT_EQ(o.ctx.vu0.mac, r.mac);
      EXPECT_EQ(o.ctx.vu0.status, r.status);
      // Vertex transform of B's rows through A, t0 = 0.
      r = fresh_vu();
      Q4 out[4];
      for (int i = 0; i < 4; ++i) {
        ref_transform(r, k.a, k.b[i]);
        // VF0.w is the constant 1, so Q becomes 1 / w of the transformed vertex. Mask 14 then
        // scales x, y and z and leaves w as it was, and the conversion with 4 fraction bits covers
        // all four lanes. A vertex that transforms to (12, 24, 6, 1) ends as (192, 384, 96, 16).
        vu0_div(r, r.vf[0][3], r.vf[9][3]);
        vu0_mul_bc_exact(r, 14, 9, Vu0BcOperands{r, 9, r.q});
        vu0_ftoi(r, 15, 10, Vu0CvtOperands{r, 9, 4});
        out[i] = vf(r, 10);
      }
      o = checked(0x34B248, vectors_at(kD, 4), [&](EeContext& c) {
        put_matrix(kA, k.a);
        put_matrix(kB, k.b);
        c.gpr[a0].lo = kD, c.gpr[a1].lo = kA, c.gpr[a2].lo = kB, c.gpr[a3].lo = 4, c.gpr[t0].lo = 0;
      });
      for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rdq(kD + 16 * i), out[i]) << "vertex " << i;
      for (u32 n : {9u, 10u}) EXPECT_EQ(vf(o.ctx.vu0, n), vf(r, n)) << "VF" << n;
      EXPECT_EQ(std::memcmp(o.ctx.vu0.acc, r.acc, 16), 0);
      // Q is left over from the last vertex, so this compares the division of row 3 in particular.
      EXPECT_EQ(o.ctx.vu0.q, r.q);
      EXPECT_EQ(o.ctx.vu0.mac, r.mac);
      EXPECT_EQ(o.ctx.vu0.status, r.status);
    }
  }
#ifdef TARNVIK_VU0_FAST_SSE
  vu0_select_fast_path(saved);
#endif
}

// ---- vector products --------------------------------------------------------------------

TEST_F(Unit348, CrossProductHasZeroW) {
  const harness::Outcome o = checked(0x34A820, vector_at(kVD), [](EeContext& c) {
    wrf(kV1, 1, 2, 3, 7);
    wrf(kV2, 4, 5, 6, 9);
    // The destination starts with eights and both inputs have a w other than 0, so the zero
    // expected in w has to be computed and stored. The other lanes are 2*6 - 3*5 = -3, 3*4 - 1*6 =
    // 6 and 1*5 - 2*4 = -3.
    wrf(kVD, 8, 8, 8, 8);
    c.gpr[a0].lo = kVD, c.gpr[a1].lo = kV1, c.gpr[a2].lo = kV2;
  });
  EXPECT_EQ(rdq(kVD), qf(-3, 6, -3, 0));
  EXPECT_EQ(o.cycles, 8u);
}

TEST_F(Unit348, DotProductAddsYThenZIntoX) {
  // 2^25 - 2^25 + 1 = 1 in this order; 2^25 + (1 - 2^25) truncates to 2.
  const harness::Outcome o = checked(0x34A840, kStackOnly, [](EeContext& c) {
    wrf(kV1, 33554432.0f, -33554432.0f, 1.0f, 0);
    wrf(kV2, 1, 1, 1, 5);
    c.gpr[a0].lo = kV1, c.gpr[a1].lo = kV2;
  });
  EXPECT_EQ(o.ctx.fpr[0], f(1.0f));
  // The whole VU0 register comes back in v0. Its x lane is the finished sum, y and z still hold
  // their single products, -2^25 and 1, and w is the second vector's own 5. A caller that reads v0
  // as a 64-bit number would therefore see the y product in the upper half.
  EXPECT_EQ(o.ctx.gpr[v0].lo, (static_cast<u64>(f(-33554432.0f)) << 32) | f(1.0f));
  EXPECT_EQ(o.ctx.gpr[v0].hi, (static_cast<u64>(f(5.0f)) << 32) | f(1.0f));
  EXPECT_EQ(o.cycles, 9u) << "one block (placed layout)";
}

TEST_F(Unit348, NormaliseThroughSqrtAndDiv) {
  // One fifth has no exact binary form, so the expected lanes are products with the truncated
  // quotient from the same division. Writing 0.6 and 0.8 as host constants could differ in the
  // last bit.
  VuRegs q = fresh_vu();
  vu0_div(q, f(1.0f), fpu_sqrt(f(25.0f)));
  const struct {
    const char* name;
    Q4 in, out;
    bool div_by_zero;
  } cases[] = {
      {"3 4 0", qf(3, 4, 0, 9), {{fpu_mul(f(3), q.q), fpu_mul(f(4), q.q), 0, 0}}, false},
      {"zero length", qf(0, 0, 0, 9), qf(0, 0, 0, 0), true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    for (u32 dst : {kVD, kV1}) {
      const harness::Outcome o = checked(0x34A868, vector_at(dst), [&](EeContext& c) {
        wrq(kV1, k.in.v[0], k.in.v[1], k.in.v[2], k.in.v[3]);
        c.gpr[a0].lo = dst, c.gpr[a1].lo = kV1;
      });
      EXPECT_EQ(rdq(dst), k.out);
      // Bit 0x20 of the status is the divide-by-zero flag. A zero vector sets it, and since Q is
      // then the largest finite value and not an infinity, zero times Q is still zero and no NaN
      // arises. The w of 9 is replaced by 0 in both cases.
      EXPECT_EQ((o.ctx.vu0.status & 0x20u) != 0, k.div_by_zero);
      EXPECT_EQ(o.cycles, 12u);
    }
  }
}

TEST_F(Unit348, TransposeInPlace) {
  const harness::Outcome o = checked(0x34A8A0, matrix_at(kA), [](EeContext& c) {
    // Each word carries its own index, so a misplaced one names where it came from. After the run
    // row 0 reads 0x100, 0x104, 0x108, 0x10C. With source and destination the same, all four rows
    // have to be loaded before the first is stored.
    for (u32 i = 0; i < 16; ++i) wr32(kA + 4 * i, 0x100 + i);
    c.gpr[a0].lo = kA, c.gpr[a1].lo = kA;
  });
  for (u32 r = 0; r < 4; ++r)
    for (u32 col = 0; col < 4; ++col) EXPECT_EQ(rd32(kA + 16 * r + 4 * col), 0x100 + 4 * col + r);
  EXPECT_EQ(o.cycles, 18u) << "one block (placed layout)";
}

// ---- rigid inverse ---------------------------------------------------------------------------

// A rotation by the angles (0.6, -1.1, 2.3) about x, then y, then z, built
// on the host, and a translation.
void rigid_fixture(Q4 (&m)[4], float tx, float ty, float tz) {
  const double ax = 0.6, ay = -1.1, az = 2.3;
  const double cx = std::cos(ax), sx_ = std::sin(ax), cy = std::cos(ay), sy = std::sin(ay);
  const double cz = std::cos(az), sz = std::sin(az);
  // Row i is where axis i goes when a row vector is multiplied by the matrix, with the turn about
  // x applied first. Row 0 is unaffected by that first turn, which is why ax does not appear in
  // it.
  const double rows[3][3] = {{cy * cz, cy * sz, -sy},
                             {sx_ * sy * cz - cx * sz, sx_ * sy * sz + cx * cz, sx_ * cy},
                             {cx * sy * cz + sx_ * sz, cx * sy * sz - sx_ * cz, cx * cy}};
  for (int i = 0; i < 3; ++i)
    m[i] = qf(static_cast<float>(rows[i][0]), static_cast<float>(rows[i][1]), static_cast<float>(rows[i][2]), 0);
  m[3] = qf(tx, ty, tz, 1);
}

float lane(const Q4& q, int i) { return std::bit_cast<float>(q.v[i]); }

TEST_F(Unit348, RigidInverseTransposesTheRotationAndTurnsTheTranslationBack) {
  Q4 src[4];
  rigid_fixture(src, 12.5f, -300.25f, 7.0f / 3);
  // Row 3 by the exact forms: the transposed rows times the translation's
  // x, y, z, subtracted from VF0.
  VuRegs r = fresh_vu();
  // VF4 to VF6 receive the columns of the source. Lane w of each takes one component of the
  // translation along, which the routine stores too.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) r.vf[4 + i][j] = src[j].v[i];
  std::memcpy(r.vf[7], src[3].v, 16);
  // Mask 14 keeps w out of all four steps. VF7 starts as the source's row 3, so its w passes
  // through untouched, while x, y and z become the products' sum and are then subtracted from VF0,
  // whose x, y and z are 0.
  vu0_mula_bc_exact(r, 14, Vu0BcOperands{r, 4, src[3].v[0]});
  vu0_madda_bc_exact(r, 14, Vu0BcOperands{r, 5, src[3].v[1]});
  vu0_madd_bc_exact(r, 14, 7, Vu0BcOperands{r, 6, src[3].v[2]});
  vu0_sub_exact(r, 14, 7, Vu0VecOperands{r, 0, 7});
  const struct {
    const char* name;
    u32 dst;
  } cases[] = {{"apart", kD}, {"in place", kA}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const harness::Outcome o = checked(0x34A8E8, matrix_at(k.dst), [&](EeContext& c) {
      put_matrix(kA, src);
      c.gpr[a0].lo = k.dst, c.gpr[a1].lo = kA;
    });
    Q4 out[4];
    for (u32 i = 0; i < 4; ++i) out[i] = rdq(k.dst + 16 * i);
    // Rows 0-2: column i of the whole source, so w holds the translation.
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(out[i], (Q4{{src[0].v[i], src[1].v[i], src[2].v[i], src[3].v[i]}})) << "row " << i;
    EXPECT_EQ(out[3], vf(r, 7));
    EXPECT_EQ(out[3].v[3], src[3].v[3]) << "w of row 3 kept";
    EXPECT_EQ(o.ctx.vu0.mac, r.mac);
    EXPECT_EQ(o.ctx.vu0.status, r.status);
    // Against the host: -(t . row j) of the source in double precision.
    for (int j = 0; j < 3; ++j) {
      double d = 0;
      for (int i = 0; i < 3; ++i) d += static_cast<double>(lane(src[3], i)) * lane(src[j], i);
      // Near 300 neighbouring singles are 2^-15, about 3e-5, apart. The tolerance thus allows
      // about three such steps for the truncating products and sums.
      EXPECT_NEAR(lane(out[3], j), -d, 1e-4) << "lane " << j;
    }
    // When the result goes elsewhere the source must survive. In place there is no source left to
    // compare.
    if (k.dst != kA) {
      for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rdq(kA + 16 * i), src[i]) << "source row " << i;
    }
    EXPECT_EQ(o.cycles, 24u) << "one block (placed layout)";
  }
}

// These inputs need no tolerance, so the host's formula can be checked bit for bit, and a second
// check applies the inverse to the source's translation and expects the origin.
TEST_F(Unit348, RigidInverseOfExactRotationsMatchesHostArithmetic) {
  // Quarter turns and permutations: every product and sum is exact, so the
  // VU0 result equals IEEE arithmetic bit for bit.
  const struct {
    const char* name;
    Q4 m[4];
  } cases[] = {
      {"identity", {qf(1, 0, 0, 0), qf(0, 1, 0, 0), qf(0, 0, 1, 0), qf(3, -4, 5, 1)}},
      {"quarter turn about z", {qf(0, 1, 0, 0), qf(-1, 0, 0, 0), qf(0, 0, 1, 0), qf(10, 20, -30, 1)}},
      {"half turn about x", {qf(1, 0, 0, 0), qf(0, -1, 0, 0), qf(0, 0, -1, 0), qf(-0.5f, 0.25f, 1024, 1)}},
      {"axes permuted", {qf(0, 0, 1, 0), qf(1, 0, 0, 0), qf(0, 1, 0, 0), qf(7, 8, 9, 2)}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    checked(0x34A8E8, matrix_at(kD), [&](EeContext& c) {
      put_matrix(kA, k.m);
      c.gpr[a0].lo = kD, c.gpr[a1].lo = kA;
    });
    const Q4& t = k.m[3];
    for (int j = 0; j < 3; ++j) {
      // For the quarter turn the translation is (10, 20, -30) and the rows are (0, 1, 0), (-1, 0,
      // 0) and (0, 0, 1), so d is 20, -10 and -30 and the inverse's row 3 begins -20, 10, 30.
      // Writing 0 - d in the comparison gives +0 where d is 0; a plain negation would give -0,
      // which has other bits.
      const float d = lane(t, 0) * lane(k.m[j], 0) + lane(t, 1) * lane(k.m[j], 1) + lane(t, 2) * lane(k.m[j], 2);
      EXPECT_EQ(rd32(kD + 0x30 + 4 * j), f(0.0f - d)) << "lane " << j;
    }
    // The last case has w = 2, so a routine that stored a constant 1 here would be found out.
    EXPECT_EQ(rd32(kD + 0x3C), t.v[3]);
    // The inverse takes the source's translation back to the origin.
    for (int j = 0; j < 3; ++j) {
      float back = std::bit_cast<float>(rd32(kD + 0x30 + 4 * j));
      // Element (i, j) of the result is element (j, i) of the source, so this sum rebuilds d for
      // lane j and cancels the -d it starts from.
      for (int i = 0; i < 3; ++i) back += lane(t, i) * std::bit_cast<float>(rd32(kD + 16 * i + 4 * j));
      EXPECT_EQ(back, 0.0f) << "lane " << j;
    }
  }
}

// ---- lane-wise routines against the exact helpers -------------------------------------------

using VecOp = void (*)(VuRegs&, u32, u32, const Vu0VecOperands&);

TEST_F(Unit348, AddSubtractMultiplyMatchTheExactForms) {
  const struct {
    u32 start;
    VecOp op;
  } cases[] = {{0x34A9C0, &vu0_add_exact}, {0x34A9D8, &vu0_sub_exact}, {0x34A9F0, &vu0_mul_exact}};
  // The lanes cover different hazards: x is inexact, y overflows when multiplied, z cancels to
  // zero when added, and w pairs a third with -1e-38, which is below the smallest normal single
  // and so a denormal.
  const Q4 x = qf(0.1f, 1e30f, -3.75f, 1.0f / 3), y = qf(0.2f, 1e30f, 3.75f, -1e-38f);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.start);
    VuRegs r = fresh_vu();
    std::memcpy(r.vf[4], x.v, 16);
    std::memcpy(r.vf[5], y.v, 16);
    // The reference uses the registers VF4, VF5 and VF6, but the comparison below goes through
    // memory and the flags, which are what a caller can observe.
    k.op(r, 15, 6, Vu0VecOperands{r, 4, 5});
    const harness::Outcome o = checked(k.start, vector_at(kVD), [&](EeContext& c) {
      wrq(kV1, x.v[0], x.v[1], x.v[2], x.v[3]);
      wrq(kV2, y.v[0], y.v[1], y.v[2], y.v[3]);
      c.gpr[a0].lo = kVD, c.gpr[a1].lo = kV1, c.gpr[a2].lo = kV2;
    });
    EXPECT_EQ(rdq(kVD), vf(r, 6));
    EXPECT_EQ(o.ctx.vu0.mac, r.mac);
    EXPECT_EQ(o.ctx.vu0.status, r.status);
    EXPECT_EQ(o.cycles, 6u);
  }
}

TEST_F(Unit348, ScaleMovesF12ThroughT0) {
  const harness::Outcome o = checked(0x34AA08, vector_at(kVD), [](EeContext& c) {
    wrf(kV1, 1.5f, -2, 0.25f, 8);
    c.fpr[12] = f(-2.0f);
    // The upper half of t0 is marked because the routine moves the whole quadword into VF5, not
    // just the scale factor.
    c.gpr[t0].hi = 0x1122334455667788ull;
    c.gpr[a0].lo = kVD, c.gpr[a1].lo = kV1;
  });
  EXPECT_EQ(rdq(kVD), qf(-3, 4, -0.5f, -16));
  EXPECT_EQ(o.ctx.gpr[t0].lo, sx(f(-2.0f)));
  // Lane x is the factor. Lane y is its sign extension, all ones since -2.0 has its top bit set,
  // and z and w are the low and high words of the mark in t0's upper half. The multiplication uses
  // lane x alone, so these leftovers do no harm to the product.
  EXPECT_EQ(vf(o.ctx.vu0, 5), (Q4{{f(-2.0f), 0xFFFFFFFFu, 0x55667788u, 0x11223344u}}));
  EXPECT_EQ(o.cycles, 6u);
}

TEST_F(Unit348, ScaleXyzKeepsW) {
  const harness::Outcome o = checked(0x34B338, vector_at(kV1), [](EeContext& c) {
    wrf(kV1, 1.5f, -2, 0.25f, 8);
    c.fpr[12] = f(4.0f);
    c.gpr[a0].lo = kV1, c.gpr[a1].lo = kV1;
  });
  // The w of 8 would be 32 if it were scaled by 4 along with the rest.
  EXPECT_EQ(rdq(kV1), qf(6, -8, 1, 8));
  EXPECT_EQ(o.cycles, 6u);
}

TEST_F(Unit348, DivisionsByF12) {
  const struct {
    u32 start;
    float d;
    Q4 out;
    bool div_by_zero;
  } cases[] = {
      {0x34A958, 4.0f, qf(0.5f, -1, 0.25f, 2), false},
      {0x34A978, 4.0f, qf(0.5f, -1, 0.25f, 8), false},
      {0x34A978, 0.0f, {{0x7FFFFFFF, 0xFFFFFFFF, 0x7FFFFFFF, f(8)}}, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.start);
    const harness::Outcome o = checked(k.start, vector_at(kV1), [&](EeContext& c) {
      // Dividing by 4 gives 0.5, -1 and 0.25. The first routine also turns w from 8 into 2, the
      // second leaves it at 8. With a divisor of 0 the quotient is the largest magnitude, and the
      // signs of the inputs survive in the results.
      wrf(kV1, 2, -4, 1, 8);
      c.fpr[12] = f(k.d);
      c.gpr[a0].lo = kV1, c.gpr[a1].lo = kV1;
    });
    EXPECT_EQ(rdq(kV1), k.out);
    EXPECT_EQ((o.ctx.vu0.status & 0x20u) != 0, k.div_by_zero);
    EXPECT_EQ(o.cycles, 8u);
  }
}

TEST_F(Unit348, BlendUsesOneMinusTFromVf0) {
  const float t = 0.3f;
  const u32 one_minus = fpu_sub(fpu_add(0, f(1.0f)), f(t));
  const Q4 A = qf(4, 8, -1, 0.1f), B = qf(1, 2, 3, 0.7f);
  Q4 want;
  // The expected value goes through the truncating helpers step by step: two products, then their
  // sum. A host expression would round to nearest, and a compiler might fuse it, so the last bit
  // could differ.
  for (int i = 0; i < 4; ++i) want.v[i] = fpu_add(fpu_mul(A.v[i], f(t)), fpu_mul(B.v[i], one_minus));
  // The destination may be a third vector or either input, so both inputs must have been read
  // before the result is stored.
  for (u32 dst : {kVD, kV1, kV2}) {
    const harness::Outcome o = checked(0x34A998, vector_at(dst), [&](EeContext& c) {
      wrq(kV1, A.v[0], A.v[1], A.v[2], A.v[3]);
      wrq(kV2, B.v[0], B.v[1], B.v[2], B.v[3]);
      c.fpr[12] = f(t);
      c.gpr[a0].lo = dst, c.gpr[a1].lo = kV1, c.gpr[a2].lo = kV2;
    });
    EXPECT_EQ(rdq(dst), want);
    EXPECT_EQ(o.ctx.gpr[t0].lo, sx(f(t)));
    EXPECT_EQ(o.cycles, 10u);
  }
}

TEST_F(Unit348, MatrixBlendTakesTFromT0AtItsSecondEntry) {
  const float t = 0.7f;
  const u32 tt = f(t), other = f(0.25f);
  const struct {
    const char* name;
    u32 start;
    u32 t_used;  // $f12 = t, t0 = 0.25 beforehand
    u64 cycles;
  } cases[] = {{"from $f12", 0x34A180, tt, 20}, {"t0 as it stands", 0x34A184, other, 19}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const u32 one_minus = fpu_sub(f(1.0f), k.t_used);
    for (u32 dst : {kD, kA}) {
      const harness::Outcome o = checked(k.start, rows012_at(dst), [&](EeContext& c) {
        put_matrix(kA, kMatA);
        put_matrix(kB, kMatB);
        // The destination is filled beforehand so that row 3 can be told apart after the run. When
        // the destination is kA, its row 3 is the one from kMatA instead.
        put_matrix(kD, kMatB);
        c.fpr[12] = tt;
        c.gpr[t0].lo = other;
        c.gpr[a0].lo = dst, c.gpr[a1].lo = kA, c.gpr[a2].lo = kB;
      });
      for (u32 r = 0; r < 3; ++r)
        for (u32 i = 0; i < 4; ++i)
          EXPECT_EQ(rd32(dst + 16 * r + 4 * i),
                    fpu_add(fpu_mul(kMatA[r].v[i], k.t_used), fpu_mul(kMatB[r].v[i], one_minus)))
              << r << " " << i;
      EXPECT_EQ(rdq(dst + 0x30), dst == kA ? kMatA[3] : kMatB[3]);
      EXPECT_EQ(o.ctx.gpr[t0].lo, k.start == 0x34A180 ? sx(tt) : other);
      EXPECT_EQ(o.cycles, k.cycles);
    }
  }
}

TEST_F(Unit348, FixedPointConversions) {
  const harness::Outcome to = checked(0x34AA88, vector_at(kVD), [](EeContext& c) {
    wrf(kV1, 1.5f, -2.25f, 1e10f, 0.03f);
    c.gpr[a0].lo = kVD, c.gpr[a1].lo = kV1;
  });
  // With 4 fraction bits 1.5 becomes 24 and -2.25 becomes -36. 1e10 is out of range and saturates,
  // and 0.03 * 16 = 0.48 is cut to 0.
  EXPECT_EQ(rdq(kVD), (Q4{{24, static_cast<u32>(-36), 0x7FFFFFFF, 0}}));
  EXPECT_EQ(to.cycles, 5u);
  const harness::Outcome from = checked(0x34AAA8, vector_at(kVD), [](EeContext& c) {
    wrq(kV1, 24, static_cast<u32>(-36), 1, 0);
    c.gpr[a0].lo = kVD, c.gpr[a1].lo = kV1;
  });
  // The way back divides by 16, so the smallest step, 1, gives 0.0625.
  EXPECT_EQ(rdq(kVD), qf(1.5f, -2.25f, 0.0625f, 0));
  EXPECT_EQ(from.cycles, 5u);
}

// ---- copies and identity ------------------------------------------------------------------------

TEST_F(Unit348, CopiesAndIdentity) {
  const harness::Outcome copy = checked(0x34AA60, matrix_at(kD + 8), [](EeContext& c) {
    put_matrix(kA, kMatA);
    // Quadword loads and stores ignore the low four address bits, so offsets of 8 and 4 reach the
    // same rows as the aligned addresses.
    c.gpr[a0].lo = kD + 8, c.gpr[a1].lo = kA + 4;  // both aligned down
  });
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rdq(kD + 16 * i), kMatA[i]);
  EXPECT_EQ(copy.ctx.gpr[t1].lo, (static_cast<u64>(kMatA[3].v[1]) << 32) | kMatA[3].v[0]);
  EXPECT_EQ(copy.cycles, 10u);

  const harness::Outcome tr = checked(0x34AA20, matrix_at(kA), [](EeContext& c) {
    put_matrix(kA, kMatA);
    // The w of 99 must not reach the matrix: row 3 gains x, y and z and keeps its own w, and the
    // other rows are passed through.
    wrf(kV1, 1, 2, 3, 99);
    c.gpr[a0].lo = kA, c.gpr[a1].lo = kA, c.gpr[a2].lo = kV1;
  });
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(rdq(kA + 16 * i), kMatA[i]);
  EXPECT_EQ(rdq(kA + 0x30), (Q4{{fpu_add(kMatA[3].v[0], f(1)), fpu_add(kMatA[3].v[1], f(2)),
                                 fpu_add(kMatA[3].v[2], f(3)), kMatA[3].v[3]}}));
  EXPECT_EQ(tr.cycles, 12u);

  const harness::Outcome id = checked(0x34AAC8, matrix_at(kD), [](EeContext& c) {
    // The destination holds other numbers first, so the zeros of the identity have to be written
    // as well as the ones.
    put_matrix(kD, kMatB);
    c.gpr[a0].lo = kD;
  });
  for (u32 i = 0; i < 4; ++i) {
    Q4 row = qf(0, 0, 0, 0);
    row.v[i] = f(1.0f);
    EXPECT_EQ(rdq(kD + 16 * i), row) << "row " << i;
  }
  EXPECT_EQ(id.cycles, 10u);
}

// ---- power ------------------------------------------------------------------------------------

TEST_F(Unit348, PowerSquaresOncePerHalving) {
  // At least one squaring takes place, so n = 0 and n = 1 give 9 just as n = 2 does. For n = 8 the
  // value goes 3, 9, 81, 6561 in three squarings, and the charge is 3 + 4 * 3 + 8 = 23.
  const struct {
    u32 n;
    float want;
    u32 squarings;
  } cases[] = {{0, 9, 1}, {1, 9, 1}, {2, 9, 1}, {8, 6561, 3}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.n);
    const harness::Outcome o = checked(0x34A148, kStackOnly, [&](EeContext& c) {
      c.fpr[12] = f(3.0f);
      c.gpr[a0].lo = k.n;
    });
    EXPECT_EQ(o.ctx.fpr[0], f(k.want));
    EXPECT_EQ(o.ctx.gpr[a0].lo, 0u);
    // The closing delay slot is the blend's first instruction.
    EXPECT_EQ(o.ctx.gpr[t0].lo, sx(f(3.0f)));
    EXPECT_EQ(o.cycles, 3u + 4u * k.squarings + 8u);
  }
}

// The entry is the return jump itself, and its delay slot at 0x34A180 is where the matrix blend
// starts. That one instruction copies $f12 to t0 and nothing else may change, so $f0 keeps its
// mark.
TEST_F(Unit348, PowerTailEntryOnlyReturns) {
  const harness::Outcome o = checked(0x34A17C, kStackOnly, [](EeContext& c) {
    c.fpr[12] = f(-1.5f);
    c.fpr[0] = 0x12345678;
  });
  EXPECT_EQ(o.ctx.gpr[t0].lo, sx(f(-1.5f)));
  EXPECT_EQ(o.ctx.fpr[0], 0x12345678u);
  EXPECT_EQ(o.cycles, 2u);
}

// ---- vertices ---------------------------------------------------------------------------------

TEST_F(Unit348, VertexTransformDividesByWAndConverts) {
  // Scale 2 with the translation (10, 20, 0): (2x + 10w, 2y + 20w, 2z, w).
  const Q4 m[4] = {qf(2, 0, 0, 0), qf(0, 2, 0, 0), qf(0, 0, 2, 0), qf(10, 20, 0, 1)};
  // With the flag at 0 all four lanes become fixed point with 4 fraction bits; with 1, z and w
  // become plain integers. Vertex (2, 4, 6, 2) transforms to (24, 48, 12, 2), and after the
  // division to (12, 24, 6) with w still 2. That gives 192, 384, then 96 and 32 or 6 and 2. The
  // flag costs one more cycle per vertex.
  const struct {
    u64 flag;
    Q4 out[3];
    u64 cycles;
  } cases[] = {
      {0, {{{192, 384, 96, 16}}, {{192, 384, 96, 32}}, {{0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0}}}, 4 + 3 * 15 + 2},
      {1, {{{192, 384, 6, 1}}, {{192, 384, 6, 2}}, {{0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0}}}, 4 + 3 * 16 + 2},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.flag);
    const harness::Outcome o = checked(0x34B248, vectors_at(kD, 3), [&](EeContext& c) {
      put_matrix(kA, m);
      wrf(kV1, 1, 2, 3, 1);
      wrf(kV1 + 0x10, 2, 4, 6, 2);
      wrf(kV1 + 0x20, 1, 1, 1, 0);  // w = 0: Q at its largest, the D flag
      c.gpr[a0].lo = kD, c.gpr[a1].lo = kA, c.gpr[a2].lo = kV1, c.gpr[a3].lo = 3, c.gpr[t0].lo = k.flag;
    });
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(rdq(kD + 16 * i), k.out[i]) << "vertex " << i;
    // The vertex with w = 0 comes last because this bit describes the latest division; a good
    // vertex after it would clear the bit again.
    EXPECT_NE(o.ctx.vu0.status & 0x20u, 0u);
    EXPECT_EQ(o.ctx.gpr[a3].lo, 0u);
    // Source and destination have moved past the three vertices, so a caller can go on with the
    // next batch without setting them again.
    EXPECT_EQ(o.ctx.gpr[a0].lo, kD + 0x30u);
    EXPECT_EQ(o.ctx.gpr[a2].lo, kV1 + 0x30u);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- one vertex --------------------------------------------------------------------------------

TEST_F(Unit348, OneVertexConvertsZAndWPlainOnlyWithA3) {
  const Q4 m[4] = {qf(2, 0, 0, 0), qf(0, 2, 0, 0), qf(0, 0, 2, 0), qf(10, 20, 0, 1)};
  // Any a3 other than 0 selects the plain conversion of z and w, which the value 7 checks. That
  // path charges 38 cycles, one more than the other.
  const struct {
    const char* name;
    Q4 in;
    u64 flag;
    Q4 out;
    bool div_by_zero;
    u64 cycles;
  } cases[] = {
      {"w 1, a3 0", qf(1, 2, 3, 1), 0, {{192, 384, 96, 16}}, false, 37},
      {"w 1, a3 1", qf(1, 2, 3, 1), 1, {{192, 384, 6, 1}}, false, 38},
      {"w 2, a3 1", qf(2, 4, 6, 2), 1, {{192, 384, 6, 2}}, false, 38},
      {"w 2, a3 7", qf(2, 4, 6, 2), 7, {{192, 384, 6, 2}}, false, 38},
      {"w 0, a3 1", qf(1, 1, 1, 0), 1, {{0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0}}, true, 38},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const harness::Outcome o = checked(0x34B2A0, vector_at(kVD), [&](EeContext& c) {
      put_matrix(kA, m);
      wrq(kV1, k.in.v[0], k.in.v[1], k.in.v[2], k.in.v[3]);
      // A marked quadword behind the destination shows whether the routine carries on like the
      // loop does.
      wrq(kVD + 0x10, 0xAA, 0xAA, 0xAA, 0xAA);
      c.gpr[a0].lo = kVD, c.gpr[a1].lo = kA, c.gpr[a2].lo = kV1, c.gpr[a3].lo = k.flag;
    });
    EXPECT_EQ(rdq(kVD), k.out);
    EXPECT_EQ(rdq(kVD + 0x10), (Q4{{0xAA, 0xAA, 0xAA, 0xAA}})) << "one vertex only";
    EXPECT_EQ((o.ctx.vu0.status & 0x20u) != 0, k.div_by_zero);
    // Unlike the loop, this routine leaves its destination pointer where it was.
    EXPECT_EQ(o.ctx.gpr[a0].lo, kVD);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Unit348, OneVertexMatchesTheLoopForOneVertex) {
  // Same registers and results as one turn of 0x34B248 with t0 = a3.
  for (u64 flag : {0u, 1u}) {
    SCOPED_TRACE(flag);
    auto init = [&](EeContext& c) {
      put_matrix(kA, kMatA);
      wrf(kV1, 0.3f, -1.7f, 2.2f, 0.9f);
      c.gpr[a0].lo = kVD, c.gpr[a1].lo = kA, c.gpr[a2].lo = kV1;
    };
    // The flag sits in a3 here, while in the loop a3 is the vertex count and t0 the flag. The
    // shared setup therefore leaves both registers out.
    const harness::Outcome one = checked(0x34B2A0, vector_at(kVD), [&](EeContext& c) { init(c), c.gpr[a3].lo = flag; });
    // The result is copied out first because the loop run that follows writes to the same address.
    const Q4 got = rdq(kVD);
    const harness::Outcome loop =
        checked(0x34B248, vector_at(kVD), [&](EeContext& c) { init(c), c.gpr[a3].lo = 1, c.gpr[t0].lo = flag; });
    EXPECT_EQ(got, rdq(kVD));
    for (u32 n = 4; n <= 10; ++n) EXPECT_EQ(vf(one.ctx.vu0, n), vf(loop.ctx.vu0, n)) << "VF" << n;
    EXPECT_EQ(one.ctx.vu0.q, loop.ctx.vu0.q);
    EXPECT_EQ(one.ctx.vu0.mac, loop.ctx.vu0.mac);
    EXPECT_EQ(one.ctx.vu0.status, loop.ctx.vu0.status);
  }
}

// ---- quadword copy and fixed point ---------------------------------------------------------------

TEST_F(Unit348, MatrixCopyByRowsCallsTheQuadwordCopyThreeTimesThenJumpsIntoIt) {
  // Three calls and a final jump each copy one row. As the last copy is a jump, it returns
  // straight to the caller, and a0 and a1 are left on the fourth row, 0x30 past the start, and not
  // behind it.
  const harness::Outcome o = checked(0x34AF48, matrix_at(kD), [](EeContext& c) {
    put_matrix(kA, kMatA);
    put_matrix(kD, kMatB);
    c.gpr[a0].lo = kD, c.gpr[a1].lo = kA;
    c.gpr[s0].lo = 0x5050505050505050ull;
  });
  ASSERT_TRUE(o.finished);
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rdq(kD + 16 * i), kMatA[i]) << "row " << i;
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rdq(kA + 16 * i), kMatA[i]) << "source row " << i;
  EXPECT_EQ(o.ctx.gpr[s0].lo, 0x5050505050505050ull);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(static_cast<u32>(o.ctx.gpr[a0].lo), kD + 0x30);
  EXPECT_EQ(static_cast<u32>(o.ctx.gpr[a1].lo), kA + 0x30);
  // The frame is already released, but its memory still holds what was saved, so the layout can be
  // read below the restored sp.
  EXPECT_EQ(rd64(kSp - 0x10), 0x1000u) << "ra in the frame";
  EXPECT_EQ(rd32(kSp - 0x18), kA) << "a1 in the frame";
  // Placed layout: 6, 7, 6 and 7 of its own, 4 for each quadword copy.
  EXPECT_EQ(o.cycles, 6u + 7u + 6u + 7u + 4u * 4u);
  // This separates the routine's own blocks, 26 cycles, from the 16 charged by the four quadword
  // copies. The address range marks which code counts as its own.
  const auto split = harness::own_cycles(
      0x34AF48, 0x34AF48, 0x34AFB0, setup(matrix_at(kD), [](EeContext& c) { c.gpr[a0].lo = kD, c.gpr[a1].lo = kA; }));
  EXPECT_EQ(split.own, 6u + 7u + 6u + 7u);
}

TEST_F(Unit348, QuadwordCopyAlignsDown) {
  const harness::Outcome o = checked(0x34AA50, vector_at(kVD + 12), [](EeContext& c) {
    wrq(kV1, 1, 2, 3, 4);
    wrq(kVD, 9, 9, 9, 9);
    c.gpr[a0].lo = kVD + 12, c.gpr[a1].lo = kV1 + 4;
  });
  EXPECT_EQ(rdq(kVD), (Q4{{1, 2, 3, 4}}));
  // a2 carried the quadword, so the four words 1, 2, 3, 4 remain there in memory order, the lowest
  // word first.
  EXPECT_EQ(o.ctx.gpr[a2].lo, 0x0000000200000001ull);
  EXPECT_EQ(o.ctx.gpr[a2].hi, 0x0000000400000003ull);
  EXPECT_EQ(o.cycles, 4u);
}

TEST_F(Unit348, FixedMatrixBecomesTransposedFloats) {
  // m[r][c] row by row at +0, the translation at +0x14.
  const i16 m[3][3] = {{4096, -2048, 1}, {32767, -32768, 0}, {-1, 12288, -4096}};
  // 16777217 is 2^24 + 1, one more than a single can represent exactly, so the expected value goes
  // through fpu_cvt_s and not through a host literal.
  const i32 t[3] = {100, -7, 16777217};
  const u32 src = kV1 + 0x20;
  const struct {
    const char* name;
    u32 start;
    std::vector<Span> writes;
    Q4 row3;
    u64 cycles;  // one block each
  } cases[] = {
      {"with the translation", 0x34A2B8, matrix_at(kD), Q4{{f(100), f(-7), fpu_cvt_s(16777217), f(1)}}, 63},
      {"rows 0-2 only", 0x34A3B8, rows012_at(kD), kMatB[3], 51},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const harness::Outcome o = checked(k.start, k.writes, [&](EeContext& c) {
      for (u32 r = 0; r < 3; ++r)
        for (u32 col = 0; col < 3; ++col) wr16(src + 2 * (3 * r + col), static_cast<u16>(m[r][col]));
      // Nine halfwords end at +0x12, and the translation needs word alignment and starts at +0x14.
      // The mark fills the gap and must not show up in any result.
      wr16(src + 0x12, 0x5555);
      for (u32 i = 0; i < 3; ++i) wr32(src + 0x14 + 4 * i, static_cast<u32>(t[i]));
      put_matrix(kD, kMatB);
      c.gpr[a0].lo = kD, c.gpr[a1].lo = src;
    });
    for (u32 r = 0; r < 3; ++r)
      for (u32 col = 0; col < 3; ++col)
        EXPECT_EQ(rd32(kD + 16 * col + 4 * r), fpu_mul(fpu_cvt_s(m[r][col]), 0x39800000u)) << r << " " << col;
    EXPECT_EQ(rd32(kD), f(1.0f));
    EXPECT_EQ(rd32(kD + 0x10), f(-0.5f)) << "m[0][1] lands in row 1";
    EXPECT_EQ(rd32(kD + 0x14), f(-8.0f)) << "-32768 / 4096";
    for (u32 r = 0; r < 3; ++r) EXPECT_EQ(rd32(kD + 16 * r + 12), 0u);
    EXPECT_EQ(rdq(kD + 0x30), k.row3);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- angle wrap -----------------------------------------------------------------------------

constexpr u32 kPeriod = kGp - 0x7930, kUpper = kGp - 0x792C, kLower = kGp - 0x7928;

TEST_F(Unit348, AngleWrapFoldsTheRemainderIntoRange) {
  // P = 2 pi, bounds +-pi; the stub's $f0 is the remainder.
  const u32 P = f(6.2831855f), hi = f(3.1415927f), lo = f(-3.1415927f);
  // The two bounds are tested strictly: a remainder equal to one of them stays as it is. 4.0 lies
  // above pi and has 2 pi subtracted, about -2.283, and -5.0 lies below -pi and has it added,
  // about 1.283.
  const struct {
    const char* name;
    u32 r;
    u32 want;
    bool last_compare;
    u64 cycles;
  } cases[] = {
      {"above", f(4.0f), fpu_sub(f(4.0f), P), true, 6 + 11},
      {"below", f(-5.0f), fpu_add(f(-5.0f), P), true, 6 + 15},
      {"inside", f(1.0f), f(1.0f), false, 6 + 14},
      {"on the upper bound", hi, hi, false, 6 + 14},
      {"on the lower bound", lo, lo, false, 6 + 14},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    auto init = [&](EeContext& c) {
      wr32(kPeriod, P), wr32(kUpper, hi), wr32(kLower, lo);
      c.fpr[12] = f(100.0f);
      c.fpr[20] = 0x13572468;
      // The script makes the stub at 0x407C50 return k.r in $f0. The fold is thus tested alone,
      // whatever remainder 100.0 would really give.
      harness::script(0x407C50, harness::Script{0, k.r, {}});
    };
    const harness::Outcome o = checked(0x34A570, kStackOnly, init);
    // This one is an assertion because the lines after it index the first call.
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, 0x407C50u);
    EXPECT_EQ(o.calls[0].f12, f(100.0f));
    EXPECT_EQ(o.calls[0].f13, P);
    EXPECT_EQ(o.ctx.fpr[0], k.want);
    EXPECT_EQ(o.ctx.fpr[1], k.r);
    EXPECT_EQ(o.ctx.fpr[13], P);
    EXPECT_EQ(o.ctx.fpr[20], 0x13572468u);
    // Bit 23 of fcr31 is the condition left by the last comparison. It is 1 where a bound was
    // exceeded and 0 where both comparisons failed, so it tells which way the routine went.
    EXPECT_EQ((o.ctx.fcr31 >> 23) & 1u, k.last_compare ? 1u : 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(rd32(kSp - 0x20), 0x1000u) << "ra saved at sp + 0";
    EXPECT_EQ(rd32(kSp - 0x10), 0x13572468u) << "$f20 saved at sp + 0x10";
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- orthonormalise --------------------------------------------------------------------------

TEST_F(Unit348, OrthonormaliseByCalls) {
  // Row 0 (2, 0, 0) normalises to x; row 1 (3, 4, 0) less 3 x gives (0, 4, 0),
  // w 7 - 0; row 2 = x cross y. A dot against the old row 0 (6) would leave
  // (-3, 4, 0), not a unit y.
  const Q4 src[4] = {qf(2, 0, 0, 5), qf(3, 4, 0, 7), qf(9, 9, 9, 9), qf(1.5f, -2, 3, 1)};
  // The nines in the source's row 2 take no part, since that row is the cross product of the first
  // two results. Row 3 is copied with its translation and w.
  const Q4 want[4] = {qf(1, 0, 0, 0), qf(0, 1, 0, 0), qf(0, 0, 1, 0), src[3]};
  const struct {
    const char* name;
    u32 dst;
  } cases[] = {{"separate", kD}, {"in place", kA}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const harness::Outcome o = checked(0x34A710, matrix_at(k.dst), [&](EeContext& c) {
      put_matrix(kA, src);
      put_matrix(kD, kMatB);
      c.gpr[a0].lo = k.dst, c.gpr[a1].lo = kA;
      // Registers 16 and 17 are s0 and s1, which the routine needs across its calls. The marks
      // show that it puts the caller's values back.
      c.gpr[16].lo = 0x1616, c.gpr[17].lo = 0x1717;
    });
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rdq(k.dst + 16 * i), want[i]) << "row " << i;
    EXPECT_EQ(rdq(kSp - 0x60), qf(0, 4, 0, 7)) << "the temporary";
    EXPECT_EQ(o.ctx.gpr[16].lo, 0x1616u);
    EXPECT_EQ(o.ctx.gpr[17].lo, 0x1717u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.fpr[12], f(3.0f)) << "the dot product passed to the scale";
    // Its blocks, then 0x34A868, 0x34A840, 0x34AA08, 0x34A9D8, 0x34A868, 0x34A820.
    EXPECT_EQ(o.cycles, (5u + 5 + 6 + 5 + 6 + 5 + 6) + (12u + 9 + 6 + 6 + 12 + 8));
  }
}

TEST_F(Unit348, OrthonormaliseMatchesItsCalleesOnAGeneralMatrix) {
  // The same chain by the routines one at a time.
  auto init = [](EeContext& c) {
    put_matrix(kA, kMatA);
    c.gpr[a0].lo = kD, c.gpr[a1].lo = kA;
  };
  checked(0x34A710, matrix_at(kD), init);
  Q4 got[4];
  // The rows are copied out before the single steps start, because those runs use the same scratch
  // memory for their own purposes.
  for (u32 i = 0; i < 4; ++i) got[i] = rdq(kD + 16 * i);

  constexpr u32 kT = kV2;
  // Row 0.
  harness::Outcome o = plain(0x34A868, vector_at(kVD), [](EeContext& c) {
    put_matrix(kA, kMatA);
    c.gpr[a0].lo = kVD, c.gpr[a1].lo = kA;
  });
  const Q4 r0 = rdq(kVD);
  EXPECT_EQ(got[0], r0);
  o = plain(0x34A840, kStackOnly, [&](EeContext& c) {
    // Each step is a run of its own, so its inputs are written again from the host copies instead
    // of being expected to survive from the step before.
    put_matrix(kA, kMatA);
    wrq(kVD, r0.v[0], r0.v[1], r0.v[2], r0.v[3]);
    // The projection is taken of the source's row 1 on the row 0 already normalised. That makes
    // the factor right without dividing by a squared length.
    c.gpr[a0].lo = kA + 0x10, c.gpr[a1].lo = kVD;
  });
  const u32 d = o.ctx.fpr[0];
  o = plain(0x34AA08, vector_at(kT), [&](EeContext& c) {
    wrq(kVD, r0.v[0], r0.v[1], r0.v[2], r0.v[3]);
    c.fpr[12] = d;
    c.gpr[a0].lo = kT, c.gpr[a1].lo = kVD;
  });
  const Q4 proj = rdq(kT);
  o = plain(0x34A9D8, vector_at(kT), [&](EeContext& c) {
    put_matrix(kA, kMatA);
    wrq(kT, proj.v[0], proj.v[1], proj.v[2], proj.v[3]);
    c.gpr[a0].lo = kT, c.gpr[a1].lo = kA + 0x10, c.gpr[a2].lo = kT;
  });
  const Q4 rest = rdq(kT);
  o = plain(0x34A868, vector_at(kVD), [&](EeContext& c) {
    wrq(kT, rest.v[0], rest.v[1], rest.v[2], rest.v[3]);
    c.gpr[a0].lo = kVD, c.gpr[a1].lo = kT;
  });
  const Q4 r1 = rdq(kVD);
  EXPECT_EQ(got[1], r1);
  // The order matters: row 0 cross row 1. Swapped operands would negate row 2 and turn the frame
  // into a mirror image.
  o = plain(0x34A820, vector_at(kVD), [&](EeContext& c) {
    wrq(kV1, r0.v[0], r0.v[1], r0.v[2], r0.v[3]);
    wrq(kT, r1.v[0], r1.v[1], r1.v[2], r1.v[3]);
    c.gpr[a0].lo = kVD, c.gpr[a1].lo = kV1, c.gpr[a2].lo = kT;
  });
  EXPECT_EQ(got[2], rdq(kVD));
  EXPECT_EQ(got[3], kMatA[3]);
}

// ---- rotation by three angles ------------------------------------------------------------------

// The routine is checked a call at a time, as the state at the sine
// helper's first entry: the rotation reached keeps its return address in a2
// and has turned the angle into pi/2 -+ angle.
TEST_F(Unit348, ThreeAnglesCallZThenYThenJumpIntoX) {
  const u32 kAngles = kV1;
  auto args = [&](EeContext& c) {
    wrf(kAngles, 0.5f, -0.25f, 1.75f, 0);
    c.gpr[a0].lo = kD, c.gpr[a1].lo = kA, c.gpr[a2].lo = kAngles;
    c.gpr[16].lo = 0x1616, c.gpr[17].lo = 0x1717;
  };
  // Each case starts where the previous rotation returned, so the three steps are examined
  // separately. The first reads from the source matrix, and the other two have a1 equal to the
  // destination and work on what is already there.
  const struct {
    const char* name;
    u32 start;
    u32 callee;
    u32 ra_after;
    u64 a1_want;
    float angle;
    u64 cycles;  // up to the rotation, then its head up to the helper
  } cases[] = {
      {"about Z first", 0x34AD60, 0x34AB68, 0x34AD88, kA, 1.75f, 10 + 12},
      {"then about Y in place", 0x34AD88, 0x34ACB8, 0x34ADA8, kD, -0.25f, 8 + 14},
      {"then on into X in place", 0x34ADA8, 0x34AC10, 0x1000, kD, 0.5f, 8 + 12},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    harness::reset_run();
    EeContext& c = ps2::live_context;
    setup(matrix_at(kD), args).init(c);
    // Entering past the head skips the code that builds the frame, so the frame is laid out by
    // hand: s0, s1 and ra at 0x10 intervals, with s0 and s1 already holding the destination and
    // the angles.
    if (k.start != 0x34AD60) {
      // The frame as the head left it.
      c.gpr[sp].lo = kSp - 0x30;
      c.gpr[16].lo = kD, c.gpr[17].lo = kAngles;
      wr64(kSp - 0x30, 0x1616), wr64(kSp - 0x20, 0x1717), wr64(kSp - 0x10, 0x1000);
    }
    c.gpr[ra].lo = k.start == 0x34AD60 ? 0x1000 : k.start;
    c.budget = 1000;
    {
      // The watch records the context at the first arrival at the helper. The run itself goes on
      // to the end, which is why the final pc is the caller's while the checks below look at the
      // recorded copy.
      const first_at::Watch helper(0x34AAF0);
      U::fn(c, kit::entry_number<0x348000>(k.start), 0);
    }
    EXPECT_EQ(c.pc, 0x1000u) << "returned to the caller";
    EXPECT_FALSE(ps2::run_state.halted.load());
    ASSERT_TRUE(first_at::seen());
    const EeContext& h = first_at::ctx();
    EXPECT_EQ(h.gpr[ra].lo, k.callee + 0x38) << "called from the rotation";
    // The rotation has no frame. It moves its return address to a2 before the call to the helper
    // overwrites ra. In the last case the address is the caller's own, because that rotation was
    // reached by a jump and not by a call.
    EXPECT_EQ(h.gpr[a2].lo, k.ra_after) << "the rotation's return address";
    EXPECT_EQ(h.gpr[a0].lo, kD);
    EXPECT_EQ(h.gpr[a1].lo, k.a1_want);
    EXPECT_EQ(h.fpr[12], prepared(kHalfPi, f(k.angle)));
    // The second number of each sum is the rotation's head: 12 cycles for an angle not below zero
    // and 14 for a negative one, which is why the step with -0.25 has 14.
    EXPECT_EQ(1000 - h.budget, static_cast<i64>(k.cycles));
    // Before the jump into the last rotation the frame is released and s0 and s1 are restored, as
    // nothing comes back here. During the first two rotations the frame still exists.
    if (k.callee == 0x34AC10) {
      EXPECT_EQ(h.gpr[sp].lo, kSp);
      EXPECT_EQ(h.gpr[16].lo, 0x1616u);
      EXPECT_EQ(h.gpr[17].lo, 0x1717u);
    } else {
      EXPECT_EQ(h.gpr[sp].lo, kSp - 0x30);
      EXPECT_EQ(h.gpr[16].lo, kD);
      EXPECT_EQ(h.gpr[17].lo, kAngles);
    }
  }
}

TEST_F(Unit348, ThreeAnglesLeaveAtTheJumpIntoX) {
  harness::reset_run();
  EeContext& c = ps2::live_context;
  setup(matrix_at(kD), [](EeContext&) { wrf(kV1, 0.5f, -0.25f, 1.75f, 0); }).init(c);
  c.gpr[sp].lo = kSp - 0x30;
  c.gpr[16].lo = kD, c.gpr[17].lo = kV1;
  wr64(kSp - 0x30, 0x1616), wr64(kSp - 0x20, 0x1717), wr64(kSp - 0x10, 0x1000);
  c.gpr[ra].lo = 0x34ADA8;
  // The block takes 8 from these 5 and leaves -3, and with a save due the run stops at the jump
  // target instead of entering it.
  c.budget = 5;  // negative after the block's 8
  ps2::run_state.save_due = true;
  testsupport::StderrCapture cap;
  U::fn(c, kit::entry_number<0x348000>(0x34ADA8), 0);
  ps2::run_state.save_due = false;
  EXPECT_EQ(c.pc, 0x34AC11u);
  EXPECT_FALSE(ps2::run_state.halted.load());
  EXPECT_EQ(c.gpr[a0].lo, kD);
  EXPECT_EQ(c.gpr[a1].lo, kD);
  EXPECT_EQ(c.fpr[12], f(0.5f));
  EXPECT_EQ(c.gpr[sp].lo, kSp);
  // The caller's address has been read back from the frame by now, so the frame is no longer
  // needed when the run resumes.
  EXPECT_EQ(c.gpr[ra].lo, 0x1000u);
  // Re-entered at the head of the rotation about X as a fresh entry: it
  // calls the sine helper with the caller's return kept in a2 and returns
  // to the caller.
  harness::Outcome o;
  {
    const first_at::Watch helper(0x34AAF0);
    // The run resumes from the stopped context, with no setup in between.
    harness::drive(harness::Mode::plain, 10, o, matrix_at(kD));
  }
  EXPECT_TRUE(o.finished);
  ASSERT_TRUE(first_at::seen());
  EXPECT_EQ(first_at::ctx().gpr[ra].lo, 0x34AC48u);
  EXPECT_EQ(first_at::ctx().gpr[a2].lo, 0x1000u);
  EXPECT_EQ(first_at::ctx().fpr[12], fpu_sub(kHalfPi, f(0.5f)));
}

// ---- single-axis rotations ----------------------------------------------------------------------

struct Axis {
  const char* name;
  u32 start;
  u32 ret;  // after the call of the sine helper
  u64 tail_cycles;  // from the return point to the return
  // The four fields set on the identity: register, mask, VSUBbc, VF4 field.
  struct {
    u32 vf, mask;
    bool sub;
    // These four steps write the sine and cosine terms over the identity. VF5 is zero, so adding a
    // field of VF4 stores it and subtracting stores its negative; field 0 is the sine and field 1
    // the cosine. For Z this makes the rows (c, s, 0, 0) and (-s, c, 0, 0).
    u32 field;
  } build[4];
  // Row (x, y, z, w) with s = 1, c = 0, as indices into (x, y, z, w, -x, -y, -z).
  int turned[4];
};
const Axis kAxes[] = {
    {"Z", 0x34AB68, 0x34ABA0, 15 + 4 * 10 + 2, {{6, 8, false, 1}, {6, 4, false, 0}, {7, 8, true, 0}, {7, 4, false, 1}},
     {5, 0, 2, 3}},
    {"X", 0x34AC10, 0x34AC48, 16 + 4 * 10 + 2, {{7, 4, false, 1}, {7, 2, false, 0}, {8, 4, true, 0}, {8, 2, false, 1}},
     {0, 6, 1, 3}},
    {"Y", 0x34ACB8, 0x34ACF0, 16 + 4 * 10 + 2, {{6, 8, false, 1}, {6, 2, true, 0}, {8, 8, false, 0}, {8, 2, false, 1}},
     {2, 1, 4, 3}},
};

TEST_F(Unit348, RotationsPrepareTheAngleForTheSineHelper) {
  const u32 half_pi = 0x3FC90FDB;
  const struct {
    const char* name;
    u32 angle;
    u32 phi;
    bool negative;
  } angles[] = {
      {"0.5", f(0.5f), fpu_sub(half_pi, f(0.5f)), false},
      {"+0", f(0.0f), half_pi, false},
      {"-0 counts as not negative", 0x80000000u, fpu_sub(half_pi, 0x80000000u), false},
      {"-0.75", f(-0.75f), fpu_add(half_pi, f(-0.75f)), true},
  };
  for (const Axis& ax : kAxes) {
    for (const auto& k : angles) {
      SCOPED_TRACE(std::string(ax.name) + " " + k.name);
      harness::reset_run();
      EeContext& c = ps2::live_context;
      setup(matrix_at(kD), [&](EeContext& cc) {
        cc.fpr[12] = k.angle;
        // The condition bit starts opposite to what the comparison should leave, and a3 gets an
        // odd number, so stale values in either cannot pass for a result.
        cc.fcr31 = k.negative ? 0 : (1u << 23);
        cc.gpr[a3].lo = 77;
      }).init(c);
      c.gpr[ra].lo = 0x1000;
      c.budget = 1000;
      {
        const first_at::Watch helper(0x34AAF0);
        U::fn(c, kit::entry_number<0x348000>(ax.start), 0);
      }
      EXPECT_EQ(c.pc, 0x1000u);
      ASSERT_TRUE(first_at::seen());
      const EeContext& h = first_at::ctx();
      EXPECT_EQ(h.gpr[ra].lo, ax.ret);
      // The helper is handed pi/2 - |angle|: a non-negative angle is subtracted and a negative one
      // added, with a3 remembering the sign. For -0.75 that is pi/2 + (-0.75), about 0.8208. The
      // value also travels through t0 to VF6.x, where this helper reads it.
      EXPECT_EQ(h.fpr[12], k.phi);
      EXPECT_EQ(h.fpr[0], half_pi);
      EXPECT_EQ(h.gpr[a3].lo, k.negative ? 1u : 0u);
      EXPECT_EQ((h.fcr31 >> 23) & 1u, k.negative ? 1u : 0u);
      EXPECT_EQ(h.gpr[a2].lo, 0x1000u);
      EXPECT_EQ(h.gpr[t0].lo, sx(k.phi));
      EXPECT_EQ(h.vu0.vf[6][0], k.phi);
      EXPECT_EQ(1000 - h.budget, k.negative ? 14 : 12);
    }
  }
}

// Entered where the sine helper returns, with s in VF4.x, c in VF4.y and VF5
// clear as it leaves them, and the caller's ra in a2.
TEST_F(Unit348, RotationsAfterTheSineHelperTurnEachRow) {
  const Q4 src[4] = {qf(1, 2, 3, 1), qf(4, 5, 6, 0.5f), qf(7, 8, 9, 2), qf(10, 11, 12, 1)};
  const struct {
    const char* name;
    u32 s, c;
  } terms[] = {{"quarter turn", f(1.0f), 0}, {"0.3 rad", f(0.29552022f), f(0.95533649f)}};
  for (const Axis& ax : kAxes) {
    for (const auto& t : terms) {
      // The same sequence by the exact helpers.
      VuRegs r = fresh_vu();
      // Lanes z and w hold odd numbers that no entry of the build list uses, so they must not
      // appear in the rotation matrix.
      r.vf[4][0] = t.s, r.vf[4][1] = t.c, r.vf[4][2] = f(-9.0f), r.vf[4][3] = f(123.0f);
      for (u32 i = 0; i < 4; ++i) r.vf[6 + i][i] = f(1.0f);
      for (const auto& b : ax.build) {
        const Vu0BcOperands o{r, 5, r.vf[4][b.field]};
        b.sub ? vu0_sub_bc_exact(r, b.mask, b.vf, o) : vu0_add_bc_exact(r, b.mask, b.vf, o);
      }
      Q4 rot[4], want[4];
      for (u32 i = 0; i < 4; ++i) rot[i] = vf(r, 6 + i);
      for (u32 i = 0; i < 4; ++i) {
        // Each source row is loaded into VF4, over the sine and cosine. The four terms therefore
        // have to be in the matrix before the first row is read.
        std::memcpy(r.vf[4], src[i].v, 16);
        vu0_mula_bc_exact(r, 15, Vu0BcOperands{r, 6, r.vf[4][0]});
        vu0_madda_bc_exact(r, 15, Vu0BcOperands{r, 7, r.vf[4][1]});
        vu0_madda_bc_exact(r, 15, Vu0BcOperands{r, 8, r.vf[4][2]});
        vu0_madd_bc_exact(r, 15, 5, Vu0BcOperands{r, 9, r.vf[4][3]});
        want[i] = vf(r, 5);
      }
      for (u32 dst : {kD, kA}) {
        SCOPED_TRACE(std::string(ax.name) + " " + t.name + (dst == kA ? " in place" : ""));
        const harness::Outcome o = checked(ax.ret, matrix_at(dst), [&](EeContext& c) {
          put_matrix(kA, src);
          c.vu0.vf[4][0] = t.s, c.vu0.vf[4][1] = t.c, c.vu0.vf[4][2] = f(-9.0f), c.vu0.vf[4][3] = f(123.0f);
          for (u32 i = 0; i < 4; ++i) c.vu0.vf[5][i] = 0;
          // VF6 to VF9 start with a wrong value in all lanes, so the routine has to write the
          // identity there itself before it sets the four terms.
          for (u32 i = 6; i < 10; ++i)
            for (u32 j = 0; j < 4; ++j) c.vu0.vf[i][j] = f(55.0f);
          c.gpr[a0].lo = dst, c.gpr[a1].lo = kA, c.gpr[a2].lo = 0x1000, c.gpr[a3].lo = 1;
        });
        for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rdq(dst + 16 * i), want[i]) << "row " << i;
        // With sine 1 and cosine 0 the result is a plain swap of lanes with signs, which can be
        // checked without the reference. About Z the row (1, 2, 3, 1) becomes (-2, 1, 3, 1).
        if (t.c == 0) {
          for (u32 i = 0; i < 4; ++i) {
            const float in[4] = {std::bit_cast<float>(src[i].v[0]), std::bit_cast<float>(src[i].v[1]),
                                 std::bit_cast<float>(src[i].v[2]), std::bit_cast<float>(src[i].v[3])};
            const float pick[7] = {in[0], in[1], in[2], in[3], -in[0], -in[1], -in[2]};
            EXPECT_EQ(rdq(dst + 16 * i), qf(pick[ax.turned[0]], pick[ax.turned[1]], pick[ax.turned[2]],
                                            pick[ax.turned[3]]))
                << "row " << i;
          }
        }
        for (u32 i = 0; i < 4; ++i) EXPECT_EQ(vf(o.ctx.vu0, 6 + i), rot[i]) << "VF" << 6 + i;
        EXPECT_EQ(vf(o.ctx.vu0, 4), src[3]);
        EXPECT_EQ(std::memcmp(o.ctx.vu0.acc, r.acc, 16), 0);
        EXPECT_EQ(o.ctx.vu0.mac, r.mac);
        EXPECT_EQ(o.ctx.vu0.status, r.status);
        EXPECT_EQ(o.ctx.gpr[a0].lo, dst);
        EXPECT_EQ(o.ctx.gpr[a1].lo, kA);
        // a2 came in with the return address and goes out as the source pointer, so the address
        // must move to ra before the loop takes the register over. a0 and a1 are not stepped.
        EXPECT_EQ(o.ctx.gpr[a2].lo, kA + 0x40u);
        EXPECT_EQ(o.ctx.gpr[a3].lo, dst + 0x40u);
        EXPECT_EQ(o.ctx.gpr[t0].lo, 0u);
        EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
        EXPECT_EQ(o.cycles, ax.tail_cycles);
      }
    }
  }
}

// ---- bounds test ----------------------------------------------------------------------------

TEST_F(Unit348, BoundsTestReturnsZeroAtTheFirstPointInside) {
  // Identity matrix; bounds (0, -1, 0, 0) and (1, 1, 0, 2) in units of w, so
  // inside means 0 < x < w, -w < y < w, 0 < w. A zero from the scaling (lower
  // x, z everywhere) and stale sticky bits must not count.
  const Q4 ident[4] = {qf(1, 0, 0, 0), qf(0, 1, 0, 0), qf(0, 0, 1, 0), qf(0, 0, 0, 1)};
  // The second point has x = 1.5, outside a fixed upper bound of 1 but inside the bound scaled by
  // its w of 2. It fails if the bounds are compared without scaling.
  const Q4 inside = qf(0.5f, 0.5f, 0, 1), inside_w2 = qf(1.5f, -1.5f, 0, 2);
  const Q4 on_x = qf(1, 0.5f, 0, 1), on_lower_x = qf(0, 0.5f, 0, 1), out_y = qf(0.5f, -3, 0, 1),
           behind = qf(-0.5f, 0.5f, 0, -1);
  const struct {
    const char* name;
    std::vector<Q4> points;
    u64 v0;
    u32 tested;  // points looked at
    u64 cycles;
  } cases[] = {
      {"strictly inside", {inside}, 0, 1, 9 + 22},
      {"inside, w 2", {inside_w2}, 0, 1, 9 + 22},
      {"on the upper x bound", {on_x}, 1, 1, 9 + 25},
      {"on the lower x bound", {on_lower_x}, 1, 1, 9 + 25},
      {"outside in y", {out_y}, 1, 1, 9 + 25},
      {"behind the eye", {behind}, 1, 1, 9 + 25},
      {"third of four inside", {on_x, out_y, inside, behind}, 0, 3, 9 + 2 * 23 + 22},
      {"none of three inside", {on_x, out_y, behind}, 1, 3, 9 + 2 * 23 + 25},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const harness::Outcome o = checked(0x34B3F8, kStackOnly, [&](EeContext& c) {
      put_matrix(kA, ident);
      wrf(kV1, 0, -1, 0, 0);
      wrf(kV2, 1, 1, 0, 2);
      for (u32 i = 0; i < k.points.size(); ++i) {
        const Q4& q = k.points[i];
        wrq(kD + 16 * i, q.v[0], q.v[1], q.v[2], q.v[3]);
      }
      // 0xFC0 sets the six sticky bits of the status register, as earlier arithmetic could have
      // left them.
      c.vu0.status = 0xFC0;
      c.gpr[a0].lo = kV1, c.gpr[a1].lo = kV2, c.gpr[a2].lo = kA, c.gpr[a3].lo = kD;
      c.gpr[t0].lo = k.points.size();
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    // On success the pointer stays on the point found and that point is still counted in t0. For
    // the third of four, a3 is kD + 0x20 and t0 is 2. If no point is inside, a3 ends behind the
    // last one and t0 is 0.
    EXPECT_EQ(o.ctx.gpr[a3].lo, kD + 16 * (k.tested - (k.v0 == 0 ? 1 : 0)));
    EXPECT_EQ(o.ctx.gpr[t0].lo, k.points.size() - k.tested + (k.v0 == 0 ? 1 : 0));
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Unit348, BoundsTestLeavesAtItsLoopHead) {
  harness::reset_run();
  EeContext& c = ps2::live_context;
  setup(kStackOnly, [](EeContext& cc) {
    const Q4 ident[4] = {qf(1, 0, 0, 0), qf(0, 1, 0, 0), qf(0, 0, 1, 0), qf(0, 0, 0, 1)};
    put_matrix(kA, ident);
    wrf(kV1, 0, -1, 0, 0);
    wrf(kV2, 1, 1, 0, 2);
    // The first point has x = 5 against a bound of 1, so the routine has to go round to its loop
    // head, where the exhausted budget stops it. The answer then depends on the second point,
    // which is read after the resume.
    wrf(kD, 5, 0, 0, 1);
    wrf(kD + 16, 0.5f, 0.5f, 0, 1);
    cc.gpr[a0].lo = kV1, cc.gpr[a1].lo = kV2, cc.gpr[a2].lo = kA, cc.gpr[a3].lo = kD, cc.gpr[t0].lo = 2;
  }).init(c);
  c.gpr[ra].lo = 0x1000;
  c.budget = -1;
  ps2::run_state.save_due = true;
  U::fn(c, kit::entry_number<0x348000>(0x34B3F8), 0);
  ps2::run_state.save_due = false;
  EXPECT_EQ(c.pc, 0x34B41Du);
  EXPECT_EQ(c.gpr[a3].lo, kD + 16u);
  EXPECT_EQ(c.gpr[t0].lo, 1u);
  harness::Outcome o;
  harness::drive(harness::Mode::plain, 100, o);
  EXPECT_TRUE(o.finished);
  EXPECT_EQ(c.gpr[v0].lo, 0u);
}

// ---- projection matrix and hor-plus --------------------------------------------------------

struct Switches {
  const char* name;
  bool horplus, fsfix;
};

// GoogleTest finds this function by argument lookup and prints the case's name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const Switches& s, std::ostream* o) { *o << s.name; }

class Projection : public Unit348, public testing::WithParamInterface<Switches> {};

TEST_P(Projection, HorplusScalesOnlyTheHorizontalTerm) {
  ps2::horplus = GetParam().horplus;
  ps2::horplus_fsfix = GetParam().fsfix;
  // $f12..$f19 and p (the caller's sp + 0).
  const float arg[8] = {1.0f, 1.0f, 1.5f, 0.25f, -0.5f, 0.1f, 100.0f, 3.0f};
  const float p = 7.0f;
  auto init = [&](EeContext& c) {
    for (u32 i = 0; i < 8; ++i) c.fpr[12 + i] = f(arg[i]);
    wr32(kSp, f(p));
    // The destination starts with other numbers, so the zero elements of the projection have to be
    // stored too.
    put_matrix(kD, kMatA);
    c.gpr[a0].lo = kD;
  };
  const harness::Outcome o = checked(0x34AFB0, matrix_at(kD), init);

  // The reference: d and e in the stated order, P and S, then P S row by row.
  EeContext fc{};
  const u32 pf = f(p), f17 = f(arg[5]), f18 = f(arg[6]), f19 = f(arg[7]);
  // fpu_div leaves its quotient in a context register, hence the scratch context. With p = 7 and
  // $f19 = 3 the divisor is 4: d is 21 * 99.9 / 4, about 524.5, and e is (0.7 - 300) / 4, about
  // -74.8. The operations follow the routine's order because every one of them truncates.
  fpu_div(fc, 0, fpu_mul(fpu_mul(pf, f19), fpu_sub(f18, f17)), fpu_sub(pf, f19));
  const u32 d = fc.fpr[0];
  fpu_div(fc, 0, fpu_sub(fpu_mul(pf, f17), fpu_mul(f18, f19)), fpu_sub(pf, f19));
  const u32 e = fc.fpr[0];
  // 0x3F400000 is 0.75. The expectation looks at horplus alone, so the case with fsfix on and
  // horplus off must give the unscaled matrix.
  const u32 sx0 = GetParam().horplus ? fpu_mul(f(arg[1]), 0x3F400000u) : f(arg[1]);
  const Q4 S[4] = {{{sx0, 0, 0, 0}}, {{0, f(arg[2]), 0, 0}}, {{0, 0, d, 0}}, {{f(arg[3]), f(arg[4]), e, f(1)}}};
  // The last two rows of P swap z and w. Row 2 of the product is therefore S's row 3, (0.25, -0.5,
  // e, 1), and row 3 is S's row 2, (0, 0, d, 0).
  const Q4 P[4] = {{{f(arg[0]), 0, 0, 0}}, {{0, f(arg[0]), 0, 0}}, {{0, 0, 0, f(1)}}, {{0, 0, f(1), 0}}};
  VuRegs r = fresh_vu();
  for (u32 i = 0; i < 4; ++i) {
    ref_transform(r, S, P[i]);
    EXPECT_EQ(rdq(kD + 16 * i), vf(r, 9)) << "row " << i;
  }
  // A second check that does not go through the reference: $f12 and $f13 are both 1, so the first
  // element is the horizontal factor itself.
  EXPECT_EQ(rd32(kD), GetParam().horplus ? 0x3F400000u : 0x3F800000u);
  // Saved registers come back; the first block stays at 34 cycles.
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  // The 47 at the end equals the matrix product's full charge, and each 10 in the doubled term
  // equals that of the identity routine.
  EXPECT_EQ(o.cycles, 34u + 10u + 10u + 11u + 2u * 10u + 47u);
}

INSTANTIATE_TEST_SUITE_P(Switches, Projection,
                         testing::Values(Switches{"off", false, false}, Switches{"horplus", true, false},
                                         Switches{"fsfix", false, true}, Switches{"both", true, true}),
                         [](const testing::TestParamInfo<Switches>& i) { return std::string(i.param.name); });

TEST_F(Unit348, ProjectionCallsLeaveAndResumeAtTheirReturnPoints) {
  // Every call unwinds (depth 192) in the three-mode comparison; here the
  // first call's return point is the stated entry.
  EXPECT_EQ(kit::entry_number<0x348000>(0x34B038), 324);
  harness::reset_run();
  const harness::Outcome o = harness::run(0x34AFB0, harness::Mode::depth192, setup(matrix_at(kD), [](EeContext& c) {
                                            c.fpr[12] = c.fpr[13] = f(1.0f);
                                            wr32(kSp, f(7.0f));
                                            c.gpr[a0].lo = kD;
                                          }));
  EXPECT_TRUE(o.finished);
  EXPECT_EQ(rd32(kD), 0x3F800000u);
}

// ---- VIF0 and VU0 reset -------------------------------------------------------------------------

TEST_F(Unit348, ResetClearsVif0AndFeedsItsFifo) {
  auto init = [](EeContext&) {
    // The register gets a value of its own first, so the later reading can show that it was
    // changed by the reset and the FIFO.
    vif_write_reg(0, 0x30, 0x55);
    wrq(0x4F5710, (0x07u << 24) | 0x1234, 0, 0, 0);  // MARK 0x1234, three NOPs
    wrq(0x4F5720, 0, 0, 0, 0);
  };
  EXPECT_TRUE(harness::same_in_all_modes(0x34B488, setup(kVif0Reset, init)));
  // The counter is read after the three-mode comparison, whose runs feed the FIFO as well. The log
  // capture starts here for the same reason, so one more MARK and one log line are expected from
  // the single run below.
  const u64 marks = vif_command_count(0, 0x07);
  testsupport::StderrCapture cap;
  const harness::Outcome o = plain(0x34B488, kVif0Reset, init);
  const auto lines = cap.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "[vu0] cfc2 28");
  EXPECT_TRUE(o.finished);
  EXPECT_EQ(ee_load32(0x10003820), 0u);
  EXPECT_EQ(ee_load32(0x10003830), 0x1234u);  // cleared first, then set by the FIFO's MARK
  EXPECT_EQ(vif_command_count(0, 0x07), marks + 1);
  EXPECT_EQ(o.ctx.gpr[v1].lo, 2u);
  EXPECT_EQ(o.cycles, 23u);
}

}  // namespace
