/*
 * Pins down the GS register file: the byte layout of its structs, what a write to each general
 * register changes, and how the privileged registers, events, vertical blank and traces respond.
 * Tests drive it through write_reg, write_priv and on_vblank, then look at the global regs and
 * priv_regs, at read_priv, at captured stderr and at the interrupt lines recorded by an observer.
 * All of that state is global, so the fixture resets the GS before each test and empties the
 * record afterwards. Tests that loop over cases call SetUp() again where a case needs a fresh
 * start.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "gs/gs.h"
#include "gs/local_memory.h"
#include "gs/regs.h"
#include "hw/hw.h"
#include "tests/support/capture_stderr.h"
#include "tests/support/env.h"

// Every raise the GS makes is recorded with its line.
namespace {
std::vector<u32> raised_lines;
void record_raise(u32 line) { raised_lines.push_back(line); }
// The comma expression stores the observer and then yields true, so a namespace-scope constant is
// enough to install it before the test bodies run.
const bool spy_installed = (ps2::hw::intc_raise_observer = &record_raise, true);
}  // namespace

namespace {

namespace gs = ps2::gs;
using gs::Context;
using gs::Regs;
using gs::Vertex;

// ---- stored layouts ----

static_assert(sizeof(Regs) == 2536);
// The save state copies Regs byte for byte, so moving a field here also changes the saved format.
static_assert(offsetof(Regs, prim) == 0);
static_assert(offsetof(Regs, prmode) == 8);
static_assert(offsetof(Regs, prmodecont) == 16);
static_assert(offsetof(Regs, rgbaq) == 24);
static_assert(offsetof(Regs, st) == 32);
static_assert(offsetof(Regs, uv) == 40);
static_assert(offsetof(Regs, fog) == 48);
static_assert(offsetof(Regs, texclut) == 56);
static_assert(offsetof(Regs, scanmsk) == 64);
static_assert(offsetof(Regs, texa) == 72);
static_assert(offsetof(Regs, fogcol) == 80);
static_assert(offsetof(Regs, dimx) == 88);
static_assert(offsetof(Regs, dthe) == 96);
static_assert(offsetof(Regs, colclamp) == 104);
static_assert(offsetof(Regs, pabe) == 112);
static_assert(offsetof(Regs, bitbltbuf) == 120);
static_assert(offsetof(Regs, trxpos) == 128);
static_assert(offsetof(Regs, trxreg) == 136);
static_assert(offsetof(Regs, trxdir) == 144);
static_assert(offsetof(Regs, ctx) == 152);
// The second context starts at 256 and takes 104 bytes, so it ends at 360, exactly where q begins.
static_assert(offsetof(Regs, ctx) + sizeof(Context) == 256);
static_assert(offsetof(Regs, q) == 360);
static_assert(offsetof(Regs, vq) == 364);
// From 364 to 484 there are 120 bytes, which is three vertices of 40 bytes each.
static_assert(offsetof(Regs, vertex_count) == 484);
static_assert(offsetof(Regs, clut) == 488);
// 488 plus 2048 bytes gives 2536, so the palette is the last member and nothing follows it.
static_assert(sizeof(Regs::clut) == 512 * 4);

static_assert(sizeof(Context) == 104);
static_assert(offsetof(Context, tex0) == 0);
static_assert(offsetof(Context, clamp) == 8);
static_assert(offsetof(Context, tex1) == 16);
static_assert(offsetof(Context, reserved) == 24);
static_assert(offsetof(Context, xyoffset) == 32);
static_assert(offsetof(Context, miptbp1) == 40);
static_assert(offsetof(Context, miptbp2) == 48);
static_assert(offsetof(Context, scissor) == 56);
static_assert(offsetof(Context, alpha) == 64);
static_assert(offsetof(Context, test) == 72);
static_assert(offsetof(Context, fba) == 80);
static_assert(offsetof(Context, frame) == 88);
static_assert(offsetof(Context, zbuf) == 96);

static_assert(sizeof(Vertex) == 40);
static_assert(offsetof(Vertex, x) == 0);
static_assert(offsetof(Vertex, y) == 4);
static_assert(offsetof(Vertex, z) == 8);
static_assert(offsetof(Vertex, rgba) == 12);
static_assert(offsetof(Vertex, q) == 16);
static_assert(offsetof(Vertex, s) == 20);
static_assert(offsetof(Vertex, t) == 24);
static_assert(offsetof(Vertex, u) == 28);
static_assert(offsetof(Vertex, v) == 32);
static_assert(offsetof(Vertex, f) == 36);

constexpr u32 kCsr = gs::kCsrAddr;
constexpr u32 kImr = gs::kImrAddr;
constexpr u32 kBusdir = gs::kBusdirAddr;
constexpr u32 kSiglblid = gs::kSiglblidAddr;
// An event's mask bit in IMR lies eight places above its CSR bit: SIGNAL 0x1 is masked by 0x100,
// FINISH 0x2 by 0x200 and VSYNC 0x8 by 0x800.
constexpr u64 kSignalBit = 1;
constexpr u64 kFinishBit = 2;
constexpr u64 kVsyncBit = 8;
constexpr u64 kFieldBit = 1ull << 13;
// A set IMR bit blocks the interrupt, so zero lets every event raise.
constexpr u64 kUnmaskAll = 0;

u64 csr() { return gs::read_priv(kCsr); }

class GsRegs : public ::testing::Test {
 protected:
  void SetUp() override {
    gs::reset();
    // Cleared after the reset, so that raises left from an earlier test or made during the reset
    // are not counted.
    raised_lines.clear();
  }
  static size_t raises() { return raised_lines.size(); }
};

// ---- bits per pixel ----

TEST(GsBitsPerPixel, ListedCodesHaveTheirDepthAndEveryOtherCodeIs32) {
  struct Row {
    u32 psm;
    u32 bits;
  };
  const Row listed[] = {
      {gs::PSMCT32, 32}, {gs::PSMCT24, 24}, {gs::PSMCT16, 16}, {gs::PSMCT16S, 16},
      {gs::PSMT8, 8},    {gs::PSMT4, 4},    {gs::PSMT8H, 8},   {gs::PSMT4HL, 4},
      {gs::PSMT4HH, 4},  {gs::PSMZ32, 32},  {gs::PSMZ24, 24},  {gs::PSMZ16, 16},
      {gs::PSMZ16S, 16},
  };
  for (u32 psm = 0; psm < 256; ++psm) {
    // 32 is the default, so a code missing from the table must also answer 32 and not zero.
    u32 expected = 32;
    for (const Row& r : listed) {
      if (r.psm == psm) expected = r.bits;
    }
    EXPECT_EQ(gs::bits_per_pixel(psm), expected) << "psm 0x" << std::hex << psm;
  }
  // These show that the code is compared whole: 0x80000013 must not be cut down to its low byte
  // 0x13.
  for (u32 psm : {59u, 0x3Bu, 0x100u, 0x80000013u, 0xFFFFFFFFu}) {
    EXPECT_EQ(gs::bits_per_pixel(psm), 32u) << "psm 0x" << std::hex << psm;
  }
}

// ---- counting and the state generation ----

bool keeps_generation(u32 reg) {
  // Switches on the full number, not on its low seven bits. 0x81 therefore steps the generation
  // although 0x01 does not, and so do numbers that name no register.
  switch (reg) {
    case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x0A: case 0x0C: case 0x0D:
      return true;
    default:
      return false;
  }
}

TEST_F(GsRegs, EveryNumberCountsUnderItsLowSevenBitsAndStepsTheGenerationUnlessAVertexOrAttribute) {
  gs::write_priv(kImr, 0x7F00);  // the event registers may raise nothing here
  std::vector<u32> numbers;
  for (u32 r = 0; r < 0x80; ++r) numbers.push_back(r);
  for (u32 r : {0x80u, 0x81u, 0x84u, 0xC5u, 0x1234u, 0xFFFFFFFFu}) numbers.push_back(r);
  for (u32 reg : numbers) {
    SCOPED_TRACE(reg);
    // Both counters are read just before the write and compared as differences, since earlier
    // writes have already moved them.
    const u64 count = gs::write_count(reg & 0x7F);
    const u32 gen = gs::state_generation();
    gs::write_reg(reg, 0);
    EXPECT_EQ(gs::write_count(reg & 0x7F), count + 1);
    // The subtraction is unsigned, so a step across the 32-bit wrap still gives 1.
    EXPECT_EQ(gs::state_generation() - gen, keeps_generation(reg) ? 0u : 1u);
  }
}

TEST_F(GsRegs, NumbersAbove0x7FOnlyCountAndDoNotStoreIntoTheirLowRegister) {
  // The fields are set directly, without write_reg, so that a store through the low seven bits
  // would replace a known value.
  gs::regs.rgbaq = 0x1111;
  gs::regs.prim = 0x2222;
  gs::write_reg(0x81, 0xFFFF);  // low bits name RGBAQ
  gs::write_reg(0x80, 0xFFFF);  // low bits name PRIM
  EXPECT_EQ(gs::regs.rgbaq, 0x1111u);
  EXPECT_EQ(gs::regs.prim, 0x2222u);
}

// ---- stores ----

struct StoreCase {
  u32 reg;
  // Each row sets exactly one of the two member pointers; ctx matters only when field is the one
  // set.
  u64 Regs::*shared;   // a register outside the contexts, or null
  u64 Context::*field;  // a context register, or null
  int ctx;
};

TEST_F(GsRegs, EachStoredRegisterLandsInItsFieldAndNowhereElse) {
  const StoreCase cases[] = {
      {0x00, &Regs::prim, nullptr, 0},       {0x01, &Regs::rgbaq, nullptr, 0},
      {0x02, &Regs::st, nullptr, 0},         {0x03, &Regs::uv, nullptr, 0},
      {0x06, nullptr, &Context::tex0, 0},    {0x07, nullptr, &Context::tex0, 1},
      {0x08, nullptr, &Context::clamp, 0},   {0x09, nullptr, &Context::clamp, 1},
      {0x0A, &Regs::fog, nullptr, 0},        {0x14, nullptr, &Context::tex1, 0},
      {0x15, nullptr, &Context::tex1, 1},    {0x18, nullptr, &Context::xyoffset, 0},
      {0x19, nullptr, &Context::xyoffset, 1}, {0x1A, &Regs::prmodecont, nullptr, 0},
      {0x1B, &Regs::prmode, nullptr, 0},     {0x1C, &Regs::texclut, nullptr, 0},
      {0x22, &Regs::scanmsk, nullptr, 0},    {0x34, nullptr, &Context::miptbp1, 0},
      {0x35, nullptr, &Context::miptbp1, 1}, {0x36, nullptr, &Context::miptbp2, 0},
      {0x37, nullptr, &Context::miptbp2, 1}, {0x3B, &Regs::texa, nullptr, 0},
      {0x3D, &Regs::fogcol, nullptr, 0},     {0x40, nullptr, &Context::scissor, 0},
      {0x41, nullptr, &Context::scissor, 1}, {0x42, nullptr, &Context::alpha, 0},
      {0x43, nullptr, &Context::alpha, 1},   {0x44, &Regs::dimx, nullptr, 0},
      {0x45, &Regs::dthe, nullptr, 0},       {0x46, &Regs::colclamp, nullptr, 0},
      {0x47, nullptr, &Context::test, 0},    {0x48, nullptr, &Context::test, 1},
      {0x49, &Regs::pabe, nullptr, 0},       {0x4A, nullptr, &Context::fba, 0},
      {0x4B, nullptr, &Context::fba, 1},     {0x4C, nullptr, &Context::frame, 0},
      {0x4D, nullptr, &Context::frame, 1},   {0x4E, nullptr, &Context::zbuf, 0},
      {0x4F, nullptr, &Context::zbuf, 1},    {0x50, &Regs::bitbltbuf, nullptr, 0},
      {0x51, &Regs::trxpos, nullptr, 0},     {0x52, &Regs::trxreg, nullptr, 0},
      {0x53, &Regs::trxdir, nullptr, 0},
  };
  // All eight bytes differ, so a store that drops, swaps or narrows part of the value fails the
  // comparison.
  const u64 value = 0xA5C3'0F1E'7B2D'4869ull;
  for (const StoreCase& c : cases) {
    SCOPED_TRACE(c.reg);
    // Starting each case from zero lets one comparison of the whole struct also catch a stray
    // write to another field or to the other context.
    std::memset(&gs::regs, 0, sizeof gs::regs);
    gs::write_reg(c.reg, value);
    Regs expected{};
    if (c.shared) expected.*c.shared = value;
    if (c.field) expected.ctx[c.ctx].*c.field = value;
    EXPECT_EQ(std::memcmp(&gs::regs, &expected, sizeof expected), 0);
  }
}

TEST_F(GsRegs, UnknownNumbersChangeNothing) {
  // Non-zero contents make an accidental clear as visible as an accidental store.
  gs::regs.clut[7] = 9;
  gs::regs.prim = 3;
  const Regs before = gs::regs;
  for (u32 reg : {0x0Bu, 0x0Eu, 0x0Fu, 0x10u, 0x13u, 0x1Du, 0x21u, 0x23u, 0x33u, 0x38u,
                  0x3Cu, 0x3Eu, 0x55u, 0x5Fu, 0x63u, 0x7Fu}) {
    SCOPED_TRACE(reg);
    gs::write_reg(reg, ~0ull);
    EXPECT_EQ(std::memcmp(&gs::regs, &before, sizeof before), 0);
  }
  EXPECT_TRUE(raised_lines.empty());
}

TEST_F(GsRegs, Tex2TakesPsmAndClutFieldsAndKeepsTheRestOfTex0) {
  struct Case {
    u32 reg;
    int ctx;
  };
  for (const Case c : {Case{gs::kTEX2_1, 0}, Case{gs::kTEX2_2, 1}}) {
    SCOPED_TRACE(c.reg);
    const u64 tex0 = 0x0123'4567'89AB'CDEFull;
    const u64 tex2 = 0xFEDC'BA98'7654'3210ull;
    // Both contexts start with the same value, so a merge into the wrong one shows up in either
    // check.
    gs::regs.ctx[0].tex0 = tex0;
    gs::regs.ctx[1].tex0 = tex0;
    gs::write_reg(c.reg, tex2);
    // TEX2 supplies bits 20 to 25 and 37 to 63, and TEX0 keeps the others. With these inputs the
    // kept part is 0x00000007880BCDEF, the new part is 0xFEDCBA8002500000, and the result is
    // 0xFEDCBA878A5BCDEF.
    EXPECT_EQ(gs::regs.ctx[c.ctx].tex0,
              (tex0 & 0x0000001FFC0FFFFFull) | (tex2 & 0xFFFFFFE003F00000ull));
    EXPECT_EQ(gs::regs.ctx[1 - c.ctx].tex0, tex0);
  }
  // Every bit belongs to exactly one side of the merge.
  gs::regs.ctx[0].tex0 = 0;
  gs::write_reg(gs::kTEX2_1, ~0ull);
  EXPECT_EQ(gs::regs.ctx[0].tex0, 0xFFFFFFE003F00000ull);
  gs::regs.ctx[0].tex0 = ~0ull;
  gs::write_reg(gs::kTEX2_1, 0);
  EXPECT_EQ(gs::regs.ctx[0].tex0, 0x0000001FFC0FFFFFull);
}

TEST_F(GsRegs, PrimDiscardsAHalfBuiltPrimitive) {
  gs::write_reg(gs::kPRIM, 3);  // triangle
  gs::write_reg(gs::kXYZ2, 0x10);
  gs::write_reg(gs::kXYZ2, 0x20);
  EXPECT_EQ(gs::regs.vertex_count, 2);
  // The same value as before: the write itself empties the queue, even when the primitive type
  // does not change.
  gs::write_reg(gs::kPRIM, 3);
  EXPECT_EQ(gs::regs.vertex_count, 0);
}

TEST_F(GsRegs, VertexRegistersSplitTheirValueAndTakeFogFromTheRightPlace) {
  struct Case {
    const char* name;
    u32 reg;
    u64 value;
    u32 x, y, z;
    u8 f;
  };
  // FOG carries its value in the top byte. The XYZ registers have no fog of their own and must
  // pick up this 0x5A, while the XYZF registers must ignore it.
  const u64 fog = 0x5Aull << 56;
  // X is the low 16 bits and Y the next 16. The first and third rows hold the same bits,
  // 0xC3ABCDEF12345678: XYZF2 reads them as a 24-bit Z of 0xABCDEF with fog 0xC3, and XYZ2 as a
  // 32-bit Z of 0xC3ABCDEF with fog 0x5A.
  const Case cases[] = {
      {"XYZF2", gs::kXYZF2, 0xC3'ABCDEF'1234'5678ull, 0x5678, 0x1234, 0xABCDEF, 0xC3},
      {"XYZF3", gs::kXYZF3, 0x01'FFFFFF'FFFF'0000ull, 0x0000, 0xFFFF, 0xFFFFFF, 0x01},
      {"XYZ2", gs::kXYZ2, 0xC3AB'CDEF'1234'5678ull, 0x5678, 0x1234, 0xC3ABCDEF, 0x5A},
      {"XYZ3", gs::kXYZ3, 0xFFFF'FFFF'0001'8000ull, 0x8000, 0x0001, 0xFFFFFFFF, 0x5A},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Writing PRIM also drops the vertex left by the previous case, so the new one always lands in
    // vq[0].
    gs::write_reg(gs::kPRIM, 3);  // a triangle: the first vertex waits
    gs::write_reg(gs::kFOG, fog);
    gs::write_reg(c.reg, c.value);
    const Vertex& v = gs::regs.vq[0];
    EXPECT_EQ(v.x, c.x);
    EXPECT_EQ(v.y, c.y);
    EXPECT_EQ(v.z, c.z);
    EXPECT_EQ(v.f, c.f);
  }
}

// ---- the sequence trace ----

std::string trace_line(u32 reg, u64 value) {
  char buf[64];
  // The cast matches the argument to %llX on platforms where u64 is a different 64-bit type.
  std::snprintf(buf, sizeof buf, "[gs] w %02X %016llX", reg, static_cast<unsigned long long>(value));
  return buf;
}

TEST_F(GsRegs, SequenceTraceIsSilentWithoutTheVariable) {
  testsupport::unset_env("PS2_TRACE_GSSEQ");
  testsupport::StderrCapture cap;
  for (u32 i = 0; i < 10; ++i) gs::write_reg(gs::kRGBAQ, i);
  EXPECT_EQ(cap.text(), "");
}

TEST_F(GsRegs, SequenceTracePrintsFromTheNumberedCallOn) {
  // Counting starts at 1, so the first two writes stay silent and the third is the first one
  // printed. The third goes to 0x7F, which stores nothing, so the trace covers unknown numbers
  // too.
  testsupport::set_env("PS2_TRACE_GSSEQ", "3");
  testsupport::StderrCapture cap;
  gs::write_reg(gs::kRGBAQ, 1);
  gs::write_reg(gs::kST, 2);
  gs::write_reg(0x7F, 0xFEDCBA9876543210ull);
  gs::write_reg(gs::kUV, 4);
  gs::write_reg(gs::kTEXA, 5);
  EXPECT_EQ(cap.lines(), (std::vector<std::string>{trace_line(0x7F, 0xFEDCBA9876543210ull),
                                                   trace_line(0x03, 4), trace_line(0x3B, 5)}));
}

TEST_F(GsRegs, SequenceTraceWindowHoldsOneHundredThousandCalls) {
  testsupport::set_env("PS2_TRACE_GSSEQ", "2");
  testsupport::StderrCapture cap;
  // The window opens at call 2 and closes after call 100,001. Of the 100,002 calls, the first
  // falls before it and the last after it, which leaves exactly 100,000 lines.
  for (u64 i = 1; i <= 100'002; ++i) gs::write_reg(gs::kRGBAQ, i);
  const std::vector<std::string> lines = cap.lines();
  ASSERT_EQ(lines.size(), 100'000u);
  EXPECT_EQ(lines.front(), trace_line(1, 2));
  EXPECT_EQ(lines.back(), trace_line(1, 100'001));
}

// ---- SIGNAL, FINISH, LABEL ----

TEST_F(GsRegs, SignalMergesSigidUnderTheMaskSetsCsrBit0AndRaisesUnlessMasked) {
  struct Case {
    const char* name;
    u64 imr;
    size_t raises;
  };
  for (const Case& c : {Case{"unmasked", kUnmaskAll, 1}, Case{"masked by IMR bit 8", 0x100, 0},
                        Case{"other bits masked", 0x7E00, 1}}) {
    SCOPED_TRACE(c.name);
    // Starts every case with clear event bits, so that the previous SIGNAL does not affect this
    // one.
    SetUp();
    gs::write_priv(kImr, c.imr);
    gs::write_priv(kSiglblid, 0xAAAA'AAAA'BBBB'BBBBull);
    // The low word is the new id and the high word the mask of bits to replace. Under the mask
    // 0x0000FFFF, 0xBBBBBBBB takes only 0x5678 and becomes 0xBBBB5678, and the upper half of
    // SIGLBLID stays as it was.
    gs::write_reg(gs::kSIGNAL, 0x0000'FFFF'1234'5678ull);
    EXPECT_EQ(gs::read_priv(kSiglblid), 0xAAAA'AAAA'BBBB'5678ull);
    EXPECT_EQ(csr() & 0x1F, kSignalBit);
    EXPECT_EQ(raises(), c.raises);
    EXPECT_EQ(raised_lines, std::vector<u32>(c.raises, 0));
  }
}

TEST_F(GsRegs, LabelMergesLblidAndRaisesNothing) {
  gs::write_priv(kImr, kUnmaskAll);
  gs::write_priv(kSiglblid, 0xAAAA'AAAA'BBBB'BBBBull);
  // The same merge as SIGNAL, but into the upper half: the mask 0xFF00FF00 takes 0x12 and 0x56
  // from the id and keeps the two 0xAA bytes between them.
  gs::write_reg(gs::kLABEL, 0xFF00'FF00'1234'5678ull);
  EXPECT_EQ(gs::read_priv(kSiglblid), 0x12AA'56AA'BBBB'BBBBull);
  EXPECT_EQ(csr() & 0x1F, 0u);
  EXPECT_TRUE(raised_lines.empty());
}

TEST_F(GsRegs, FinishEventsQueueWhileUnacknowledgedAndComeBackOnePerAcknowledgement) {
  gs::write_priv(kImr, kUnmaskAll);
  gs::write_reg(gs::kFINISH, 0);
  gs::write_reg(gs::kFINISH, 0);
  EXPECT_EQ(csr() & kFinishBit, kFinishBit);
  EXPECT_EQ(raises(), 1u);  // the second only queues

  gs::write_priv(kCsr, kFinishBit);  // acknowledge the first: the second returns
  EXPECT_EQ(csr() & kFinishBit, kFinishBit);
  EXPECT_EQ(raises(), 2u);

  gs::write_priv(kCsr, kFinishBit);  // acknowledge the second: clear
  EXPECT_EQ(csr() & kFinishBit, 0u);
  EXPECT_EQ(raises(), 2u);

  gs::write_priv(kCsr, kFinishBit);  // nothing more queued
  EXPECT_EQ(csr() & kFinishBit, 0u);
  EXPECT_EQ(raises(), 2u);
}

TEST_F(GsRegs, QueuedFinishUnderItsMaskSetsTheBitWithoutRaising) {
  gs::write_priv(kImr, 0x200);  // FINISH masked
  // Both events go in while masked, so the first sets the bit and the second waits in the queue.
  // Releasing it sets the bit again but must respect the mask just as a direct FINISH does.
  gs::write_event_reg(gs::kFINISH, 0);
  gs::write_event_reg(gs::kFINISH, 0);
  gs::write_priv(kCsr, kFinishBit);
  EXPECT_EQ(csr() & kFinishBit, kFinishBit);
  EXPECT_TRUE(raised_lines.empty());
}

TEST_F(GsRegs, AcknowledgingAnotherEventDoesNotReleaseAQueuedFinish) {
  gs::write_priv(kImr, kUnmaskAll);
  gs::write_reg(gs::kFINISH, 0);
  gs::write_reg(gs::kFINISH, 0);
  gs::write_reg(gs::kSIGNAL, 0);
  // Drops the raises from the set-up, so the check below sees only what the acknowledgement
  // causes.
  raised_lines.clear();
  gs::write_priv(kCsr, kSignalBit);
  EXPECT_EQ(csr() & 0x1F, kFinishBit);
  EXPECT_TRUE(raised_lines.empty());
}

// ---- CSR and IMR writes ----

TEST_F(GsRegs, CsrEventBitsAreWriteOneToClearAndOtherBitsIgnoreWrites) {
  struct Case {
    const char* name;
    u64 write;
    u64 events_after;
  };
  // The last row writes ones everywhere except bits 0 to 4, which would clear events, and bit 9,
  // which would reset the GS.
  const Case cases[] = {
      {"zero changes nothing", 0, kSignalBit | kFinishBit | kVsyncBit},
      {"signal", kSignalBit, kFinishBit | kVsyncBit},
      {"finish and vsync", kFinishBit | kVsyncBit, kSignalBit},
      {"all five", 0x1F, 0},
      {"bits above the events", ~0x21Full, kSignalBit | kFinishBit | kVsyncBit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    gs::write_reg(gs::kSIGNAL, 0);
    gs::write_reg(gs::kFINISH, 0);
    gs::on_vblank(true);
    // Taken after the vertical blank, because that toggles FIELD and the upper bits must compare
    // equal.
    const u64 before = csr();
    gs::write_priv(kCsr, c.write);
    EXPECT_EQ(csr() & 0x1F, c.events_after);
    EXPECT_EQ(csr() & ~0x1Full, before & ~0x1Full);
    EXPECT_TRUE(raised_lines.empty());  // all masked since the reset
  }
}

TEST_F(GsRegs, CsrResetClearsTheRegistersButKeepsClutMemoryAndPrivilegedState) {
  gs::write_priv(kImr, 0x1234);
  gs::write_priv(kSiglblid, 0x1111'2222'3333'4444ull);
  gs::write_priv(kBusdir, 1);
  gs::write_priv(0x12000000, 0x55);  // PMODE
  gs::write_priv(0x12000090, 0x66);  // DISPFB2
  gs::on_vblank(true);
  // FIELD survives the reset, so its current value becomes part of the expected CSR.
  const u64 field = csr() & kFieldBit;
  gs::write_reg(gs::kFINISH, 0);
  gs::write_reg(gs::kFINISH, 0);  // queued
  // Leaves one vertex of a triangle waiting, so the reset has a non-zero vertex_count to clear.
  gs::write_reg(gs::kPRIM, 3);
  gs::write_reg(gs::kXYZ2, 0x10);
  gs::write_reg(gs::kTEX0_2, 0x77);
  gs::regs.q = 0x3F800000;
  // The pattern runs from 1 to 1534 and never hits zero, so a cleared entry cannot pass for a kept
  // one.
  for (u32 i = 0; i < 512; ++i) gs::regs.clut[i] = i * 3 + 1;
  const Regs before = gs::regs;
  gs::local_memory()[0x1234] = 0x42;
  gs::local_memory()[gs::kLocalMemorySize - 1] = 0x43;
  const u32 gen = gs::state_generation();
  // The mask 0x1234 leaves bit 11 clear, so the vertical blank above did raise. Emptying the
  // record makes the later check count only raises from the reset.
  raised_lines.clear();

  gs::write_priv(kCsr, 1u << 9);

  EXPECT_EQ(csr(), gs::kCsrAfterReset | field);
  // Everything in Regs is expected to be zero except the palette, which is copied from the
  // snapshot taken before the reset.
  Regs expected{};
  std::memcpy(expected.clut, before.clut, sizeof expected.clut);
  EXPECT_EQ(std::memcmp(&gs::regs, &expected, sizeof expected), 0);
  EXPECT_EQ(gs::state_generation(), gen + 1);
  EXPECT_EQ(gs::local_memory()[0x1234], 0x42);
  EXPECT_EQ(gs::local_memory()[gs::kLocalMemorySize - 1], 0x43);
  EXPECT_EQ(gs::read_priv(kImr), 0x1234u);
  EXPECT_EQ(gs::read_priv(kSiglblid), 0x1111'2222'3333'4444ull);
  EXPECT_EQ(gs::read_priv(kBusdir), 1u);
  EXPECT_EQ(gs::priv_regs.pmode, 0x55u);
  EXPECT_EQ(gs::priv_regs.dispfb[1], 0x66u);
  EXPECT_EQ(gs::priv_regs.pending_finish, 0u);
  EXPECT_TRUE(raised_lines.empty());

  // The queue went with the reset: the next FINISH raises, its
  // acknowledgement brings nothing back.
  gs::write_priv(kImr, kUnmaskAll);
  gs::write_reg(gs::kFINISH, 0);
  gs::write_priv(kCsr, kFinishBit);
  EXPECT_EQ(csr() & kFinishBit, 0u);
  EXPECT_EQ(raises(), 1u);
}

TEST_F(GsRegs, AcknowledgeAndResetInOneWriteEndsWithTheResetValue) {
  gs::write_priv(kImr, kUnmaskAll);
  gs::write_reg(gs::kFINISH, 0);
  gs::write_reg(gs::kFINISH, 0);
  raised_lines.clear();
  // The acknowledgement takes effect first and the reset second. In the opposite order the queue
  // would already be empty and nothing would raise.
  gs::write_priv(kCsr, kFinishBit | (1u << 9));
  EXPECT_EQ(csr() & ~kFieldBit, gs::kCsrAfterReset);
  EXPECT_EQ(raises(), 1u);  // the queued FINISH came back before the reset
  EXPECT_EQ(gs::priv_regs.pending_finish, 0u);
}

TEST_F(GsRegs, ImrWriteRaisesAtOnceWhenASetEventLosesItsMask) {
  struct Case {
    const char* name;
    u64 imr;
    size_t raises;
  };
  // SIGNAL and VSYNC are set in every case and FINISH is not. Each mask value clears one bit of
  // 0x7F00, so 0x7D00 unmasks only FINISH and raises nothing. Unmasking two set events at once
  // still raises a single time.
  const Case cases[] = {
      {"all still masked", 0x7F00, 0},
      {"signal unmasked", 0x7E00, 1},
      {"only finish unmasked, finish not set", 0x7D00, 0},
      {"vsync unmasked", 0x7700, 1},
      {"everything unmasked", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    gs::write_reg(gs::kSIGNAL, 0);
    gs::on_vblank(true);
    ASSERT_TRUE(raised_lines.empty());
    gs::write_priv(kImr, c.imr);
    EXPECT_EQ(gs::read_priv(kImr), c.imr);
    EXPECT_EQ(raises(), c.raises);
  }
}

// ---- reads ----

TEST_F(GsRegs, ReadPrivAnswersFourRegistersAndZeroForEverythingElse) {
  // Gives all fifteen display registers a non-zero value, so a read that returned the stored
  // contents would fail the zero checks below.
  for (u32 off = 0; off <= 0xE0; off += 0x10) gs::write_priv(0x12000000 + off, 0xDEAD0000 + off);
  gs::write_priv(kImr, 0x7A00);
  gs::write_priv(kBusdir, 0x1);
  gs::write_priv(kSiglblid, 0x0102'0304'0506'0708ull);
  struct Case {
    const char* name;
    u32 addr;
    u64 expected;
  };
  // Reads match the exact address: CSR + 4 answers zero, although a write four bytes past PMODE
  // still reaches PMODE.
  std::vector<Case> cases = {
      {"csr", kCsr, gs::kCsrAfterReset},
      {"imr", kImr, 0x7A00},
      {"busdir", kBusdir, 1},
      {"siglblid", kSiglblid, 0x0102'0304'0506'0708ull},
      {"csr + 4", kCsr + 4, 0},
      {"imr + 8", kImr + 8, 0},
      {"siglblid + 1", kSiglblid + 1, 0},
      {"unused 0x1020", 0x12001020, 0},
      {"unused 0x1FF0", 0x12001FF0, 0},
      {"unused 0x0100", 0x12000100, 0},
  };
  for (u32 off = 0; off <= 0xE0; off += 0x10) cases.push_back({"display register", 0x12000000 + off, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(c.addr);
    EXPECT_EQ(gs::read_priv(c.addr), c.expected);
  }
}

TEST_F(GsRegs, DisplayRegistersAreStoredInTheirSlots) {
  u64 values[15];
  for (u32 i = 0; i < 15; ++i) {
    values[i] = 0x100 + i;
    gs::write_priv(0x12000000 + i * 0x10, values[i]);
  }
  // A reference to the live registers, so the last check sees the write made after the array was
  // filled.
  const gs::PrivRegs& p = gs::priv_regs;
  // Listed in address order, which alternates the pairs: 0x70 is dispfb[0], 0x80 display[0], 0x90
  // dispfb[1] and 0xA0 display[1].
  const u64 stored[15] = {p.pmode,      p.smode1,     p.smode2,  p.srfsh,   p.synch1,
                          p.synch2,     p.syncv,      p.dispfb[0], p.display[0], p.dispfb[1],
                          p.display[1], p.extbuf,     p.extdata, p.extwrite, p.bgcolor};
  for (u32 i = 0; i < 15; ++i) EXPECT_EQ(stored[i], values[i]) << "index " << i;
  // Low address bits do not select another register on a write.
  gs::write_priv(0x12000004, 0x999);
  EXPECT_EQ(p.pmode, 0x999u);
}

// ---- vertical blank ----

TEST_F(GsRegs, VblankStartTogglesFieldSetsVsyncAndRaisesUnlessMasked) {
  struct Case {
    const char* name;
    u64 imr;
    size_t raises;
  };
  for (const Case& c : {Case{"masked", 0x0800, 0}, Case{"unmasked", 0x7700, 1}}) {
    SCOPED_TRACE(c.name);
    SetUp();
    gs::write_priv(kImr, c.imr);
    const u64 field = csr() & kFieldBit;
    gs::on_vblank(true);
    EXPECT_NE(csr() & kFieldBit, field);
    EXPECT_EQ(csr() & kVsyncBit, kVsyncBit);
    EXPECT_EQ(raises(), c.raises);
    // The second start flips FIELD back. It also raises again although VSYNC was never
    // acknowledged, unlike FINISH, which queues while its bit is set.
    gs::on_vblank(true);
    EXPECT_EQ(csr() & kFieldBit, field);
    EXPECT_EQ(raises(), 2 * c.raises);
  }
}

TEST_F(GsRegs, VblankEndDoesNothing) {
  gs::write_priv(kImr, kUnmaskAll);
  // Compares the whole CSR, so neither FIELD nor an event bit may move at the end of the blank.
  const u64 before = csr();
  gs::on_vblank(false);
  EXPECT_EQ(csr(), before);
  EXPECT_TRUE(raised_lines.empty());
}

TEST_F(GsRegs, ResetKeepsFieldDisplayRegistersAndSiglblid) {
  gs::on_vblank(true);
  gs::write_priv(kImr, 0);
  gs::write_priv(kSiglblid, 5);
  gs::write_priv(0x12000070, 0x77);  // DISPFB1
  gs::write_reg(gs::kFINISH, 0);
  gs::write_reg(gs::kFINISH, 0);
  gs::regs.clut[3] = 1;
  gs::local_memory()[64] = 1;
  // Goes further than a reset through CSR bit 9: it also clears the palette and local memory and
  // puts IMR back to its reset value. The display registers, SIGLBLID and FIELD stay in both
  // cases.
  gs::reset();
  EXPECT_EQ(csr(), gs::kCsrAfterReset | kFieldBit);
  EXPECT_EQ(gs::read_priv(kImr), gs::kImrAfterReset);
  EXPECT_EQ(gs::read_priv(kSiglblid), 5u);
  EXPECT_EQ(gs::priv_regs.dispfb[0], 0x77u);
  EXPECT_EQ(gs::priv_regs.pending_finish, 0u);
  EXPECT_EQ(gs::regs.clut[3], 0u);
  EXPECT_EQ(gs::local_memory()[64], 0u);
  EXPECT_EQ(gs::primitive_count(), 0u);
}

// ---- the display trace ----

TEST_F(GsRegs, DisplayTracePrintsTheSixTracedRegistersWhenTheyChange) {
  testsupport::set_env("PS2_TRACE_DISPLAY", "1");
  // Indexed by address step, so entry 7 stands for 0x12000070. An empty name marks a register that
  // must print nothing even when it changes.
  const char* names[15] = {"pmode",  "",     "smode2", "", "", "", "", "dispfb1",
                           "display1", "dispfb2", "display2", "", "", "", ""};
  for (u32 i = 0; i < 15; ++i) {
    SCOPED_TRACE(i);
    const u32 addr = 0x12000000 + i * 0x10;
    // Wider than 32 bits, so a trace that cut the value short would not match.
    const u64 value = 0xABCDEF0123ull + i;
    {
      testsupport::StderrCapture cap;
      gs::write_priv(addr, value);
      std::vector<std::string> expected;
      if (*names[i]) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "[gs] %s 0x%llX", names[i], static_cast<unsigned long long>(value));
        expected.push_back(buf);
      }
      EXPECT_EQ(cap.lines(), expected);
    }
    testsupport::StderrCapture again;
    gs::write_priv(addr, value);  // unchanged: silent
    EXPECT_EQ(again.text(), "");
  }
}

TEST_F(GsRegs, DisplayTraceIsSilentWithoutTheVariable) {
  testsupport::unset_env("PS2_TRACE_DISPLAY");
  testsupport::StderrCapture cap;
  // Every register gets a value of its own, so this loop would print if the trace were on.
  for (u32 i = 0; i < 15; ++i) gs::write_priv(0x12000000 + i * 0x10, 0x1234 + i);
  EXPECT_EQ(cap.text(), "");
}

}  // namespace
