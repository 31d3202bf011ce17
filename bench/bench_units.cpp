// Whole translated routines of the real unit table at work, each entered
// through the dispatcher as the run loop enters guest code, on fixtures
// written here. Counters: ee_cycles_per_s (EE cycles charged per host second),
// x_real_time (that over the console's 294,912,000) and ns_per_instr (the kit
// charges one cycle per executed word, so the charge is the instruction
// count). Before timing, each fixture's charge is checked once against what
// its unit test expects and its result against the work it states.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dmac/dmac.h"
#include "generated/helpers/ee_memory.h"
#include "runtime/clock.h"
#include "runtime/dispatch.h"
#include "runtime/memory.h"
#include "tests/generated/00410000/engine_data.h"
#include "tests/generated/common/fixed_point.h"
#include "tests/generated/common/guest_ram.h"

namespace {

using namespace guest_ram;

constexpr double kConsoleHz = 294912000.0;
constexpr i32 kBudget = 1 << 30;  // never runs out within a pass
constexpr u32 kReturn = 0x1000;   // the idle loop's address: JR ra ends the activation
constexpr u32 kSp = 0x1F0000, kGp = 0x300000;
constexpr u32 kGameGp = 0x5FD0F0;  // the game's gp from its boot entry on
constexpr int a0 = 4, a1 = 5, a2 = 6, a3 = 7, t0 = 8, t1 = 9, t2 = 10, t3 = 11, sp = 29, gp = 28, v0 = 2;

// One entry as the run loop makes it: the dispatcher at depth 0. Answers the
// cycles charged, or ~0 when the routine did not return.
u64 enter(EeContext& c, u32 pc) {
  c.budget = kBudget;
  c.pc = pc;
  c.gpr[31].lo = kReturn;
  ee_dispatch(c, 0, 0);
  if (c.pc != kReturn) return ~u64{0};
  return static_cast<u64>(kBudget - c.budget);
}

EeContext& fresh() {
  static bool registered = false;
  if (!registered) register_static_units(), registered = true;
  EeContext& c = ps2::live_context;
  c.gpr[sp].lo = kSp;
  c.gpr[gp].lo = kGp;
  return c;
}

// The first pass checks the charge and the result; the timed passes follow.
// `pass` runs the fixture once and answers its cycles; `wrong` names what
// the first pass got wrong, or is empty.
template <class Pass, class Check>
void timed(benchmark::State& state, u64 want, Pass pass, Check wrong) {
  const u64 got = pass();
  if (got != want) {
    const std::string why = "charged " + std::to_string(got) + " cycles, the unit test expects " + std::to_string(want);
    state.SkipWithError(why.c_str());
    return;
  }
  if (const std::string why = wrong(); !why.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  u64 total = 0;
  for (auto _ : state) total += pass();
  using C = benchmark::Counter;
  state.counters["ee_cycles_per_s"] = C(static_cast<double>(total), C::kIsRate);
  state.counters["x_real_time"] = C(static_cast<double>(total) / kConsoleHz, C::kIsRate);
  state.counters["ns_per_instr"] = C(static_cast<double>(total) * 1e-9, C::kIsRate | C::kInvert);
  state.counters["cycles_per_pass"] = static_cast<double>(want);
}

std::string none() { return {}; }

// ---- the library's memory routines (unit 0x40C000) ----------------------------------

constexpr u32 kMemcpy = 0x40F9B0, kMemset = 0x40FA60, kStrcmp = 0x40FFD4;

// Fixture MemcpyOf64K: 64 KB of bytes (37 i + 11) at 0x100000, copied to
// 0x200000, both 16-aligned. The copy model of Bytes.MemcpyTableAgainstHostMemcpy:
// 4 + 4 + 1 + 11 a 32-byte round + 3, then 4 and the return's 2.
constexpr u32 kSrc = 0x100000, kDst = 0x200000, k64K = 0x10000;
constexpr u64 kMemcpy64KCycles = 4 + 4 + 1 + 11 * (k64K / 32) + 3 + 4 + 2;

void BM_Memcpy64K(benchmark::State& state) {
  EeContext& c = fresh();
  for (u32 i = 0; i < k64K; ++i) *ram(kSrc + i) = static_cast<u8>(37 * i + 11);
  std::memset(ram(kDst), 0, k64K);
  timed(
      state, kMemcpy64KCycles,
      [&c] {
        c.gpr[a0].lo = kDst, c.gpr[a1].lo = kSrc, c.gpr[a2].lo = k64K;
        return enter(c, kMemcpy);
      },
      [] { return std::memcmp(ram(kDst), ram(kSrc), k64K) == 0 ? none() : "the copy differs"; });
}
BENCHMARK(BM_Memcpy64K);

// Fixture MemsetOf64K: 64 KB at 0x200000 (16-aligned) set to 0x5A. The fill
// model of Bytes.MemsetTableAgainstHostMemset: 4 + 2 + 6, 3 + 7 a 32-byte
// round + 2, then 3, 2 and the return's 2.
constexpr u64 kMemset64KCycles = 4 + 2 + 6 + 3 + 7 * (k64K / 32) + 2 + 3 + 2 + 2;

void BM_Memset64K(benchmark::State& state) {
  EeContext& c = fresh();
  std::memset(ram(kDst), 0, k64K);
  timed(
      state, kMemset64KCycles,
      [&c] {
        c.gpr[a0].lo = kDst, c.gpr[a1].lo = 0x5A, c.gpr[a2].lo = k64K;
        return enter(c, kMemset);
      },
      [] {
        for (u32 i = 0; i < k64K; ++i)
          if (*ram(kDst + i) != 0x5A) return std::string("the fill differs");
        return none();
      });
}
BENCHMARK(BM_Memset64K);

// Fixture EqualStrings255: two equal strings of 255 letters ('a' + i % 26)
// and their zero at 0x100000 and 0x100400, both 16-aligned, the bytes past
// the zero equal too. The compare model of Bytes.StrcmpTableAgainstHostStrcmp:
// 4 + 5 + 4 + 2, 7 + 4 a quadword without the zero, 7 + 5 the one with it,
// the return's 2.
constexpr u32 kStrP = 0x100000, kStrQ = 0x100400, kStrLen = 255;
constexpr u64 kStrcmp255Cycles = 4 + 5 + 4 + 2 + 11 * (kStrLen / 16) + 7 + 5 + 2;

void BM_Strcmp255(benchmark::State& state) {
  EeContext& c = fresh();
  for (u32 s : {kStrP, kStrQ}) {
    for (u32 i = 0; i < 0x110; ++i) *ram(s + i) = static_cast<u8>('a' + i % 26);
    *ram(s + kStrLen) = 0;
  }
  timed(
      state, kStrcmp255Cycles,
      [&c] {
        c.gpr[a0].lo = kStrP, c.gpr[a1].lo = kStrQ;
        return enter(c, kStrcmp);
      },
      [&c] { return c.gpr[v0].lo == 0 ? none() : "the strings compare unequal"; });
}
BENCHMARK(BM_Strcmp255);

// ---- soft doubles (unit 0x40C000) ------------------------------------------------------

constexpr u32 kDmul = 0x40D8D8, kDdiv = 0x40DB80;
constexpr u64 kOne = 0x3FF0000000000000, kThree = 0x4008000000000000, kThird = 0x3FD5555555555555;

// Fixture OneTimesOne: 1.0 x 1.0, the product path with four left shifts:
// 338, as SoftDoubleMul.MultiplyChargesItsStatedPathCosts asserts.
void BM_SoftDoubleMultiply(benchmark::State& state) {
  EeContext& c = fresh();
  timed(
      state, 338,
      [&c] {
        c.gpr[a0].lo = kOne, c.gpr[a1].lo = kOne;
        return enter(c, kDmul);
      },
      [&c] { return c.gpr[v0].lo == kOne ? none() : "1 x 1 is not 1"; });
}
BENCHMARK(BM_SoftDoubleMultiply);

// Fixture OneByThree: 1.0 / 3.0. The divide model of
// SoftDoubleMul.DivideChargesItsStatedPathCosts: 48 (the numerator doubled),
// 31 quotient bits set at 8 and 30 clear at 5, less 1, 9 for the rounding and
// the call, 4, two unpacks of 21 and a pack of 53: 553.
void BM_SoftDoubleDivide(benchmark::State& state) {
  EeContext& c = fresh();
  timed(
      state, 48 + 8 * 31 + 5 * 30 - 1 + 9 + 4 + 21 + 21 + 53,
      [&c] {
        c.gpr[a0].lo = kOne, c.gpr[a1].lo = kThree;
        return enter(c, kDdiv);
      },
      [&c] { return c.gpr[v0].lo == kThird ? none() : "1 / 3 is not the host's third"; });
}
BENCHMARK(BM_SoftDoubleDivide);

// ---- formatted output (units 0x40C000, 0x410000) -----------------------------------------

constexpr u32 kSprintf = 0x40FCC8;
constexpr u32 kStatePtr = 0x4F5A8C, kMbMax = 0x4F5EE8, kState = 0x500000;
constexpr u32 kOut = 0x120000, kFmt = 0x130000, kStrings = 0x140000;

// Fixture FrameLine: sprintf into 0x120000 of the format below with 1234,
// -42, "ok", 0xBEEF and 99 (a0-a1 the buffer and format, a2-t1 the
// arguments); the library state at 0x500000, set up, one-byte characters;
// the engine's tables as the print tests write them.
constexpr char kLine[] = "frame %d: %5d objects, %-6s|%08x|%u%%\n";

void BM_SprintfLine(benchmark::State& state) {
  EeContext& c = fresh();
  std::memset(ram(kState), 0, 0x6000);
  wr32(kStatePtr, kState);
  wr32(kMbMax, 1);
  wr32(kState + 0x38, 1);
  u10_engine::write_engine_data();
  std::memcpy(ram(kFmt), kLine, sizeof kLine);
  std::memcpy(ram(kStrings), "ok", 3);
  char want[128];
  std::snprintf(want, sizeof want, kLine, 1234, -42, "ok", 0xBEEFu, 99u);
  auto pass = [&c] {
    c.gpr[a0].lo = kOut, c.gpr[a1].lo = kFmt;
    c.gpr[a2].lo = 1234, c.gpr[a3].lo = static_cast<u64>(i64{-42}), c.gpr[t0].lo = kStrings;
    c.gpr[t1].lo = 0xBEEF, c.gpr[t2].lo = 99;
    c.gpr[sp].lo = kSp;
    return enter(c, kSprintf);
  };
  // No unit test asserts this line's total: the charge is checked to be the
  // same on every pass instead.
  const u64 first = pass();
  timed(state, first, pass, [&want] {
    const std::string got(reinterpret_cast<const char*>(ram(kOut)));
    return got == want ? none() : "printed \"" + got + "\"";
  });
}
BENCHMARK(BM_SprintfLine);

// ---- the movie player's byte ring (unit 0x39C000) ----------------------------------------

constexpr u32 kFree = 0x39E718, kCommit = 0x39E748, kReadable = 0x39E790, kConsume = 0x39E7E0;
constexpr u32 kRing = 0x600000, kCap = 0xF0000, kHeader = kRing + kCap, kWord = 0x500000;
constexpr u32 kRounds = 256, kChunk = 0x200;

// Fixture RingRounds: the ring of ByteRing at 0x600000 (capacity 0xF0000,
// header after it) from write position 0x100 and fill 0x80; a round asks the
// free span (11), commits 0x200 (18), asks the readable span (18) and
// consumes 0x200 (9), the costs ByteRing.FreeSpaceAndReadableData and
// ByteRing.CommitAndConsumeStopAtWhatThereIs assert. 256 rounds a pass, the
// write position wrapping.
void BM_ByteRingRounds(benchmark::State& state) {
  EeContext& c = fresh();
  timed(
      state, u64{kRounds} * (11 + 18 + 18 + 9),
      [&c] {
        wr32(kHeader, 0x100), wr32(kHeader + 4, 0x80), wr32(kHeader + 8, kCap);
        u64 sum = 0;
        for (u32 r = 0; r < kRounds; ++r) {
          c.gpr[a0].lo = kRing, c.gpr[a1].lo = kWord;
          sum += enter(c, kFree);
          c.gpr[a0].lo = kRing, c.gpr[a1].lo = kChunk;
          sum += enter(c, kCommit);
          c.gpr[a0].lo = kRing, c.gpr[a1].lo = kWord;
          sum += enter(c, kReadable);
          c.gpr[a0].lo = kRing, c.gpr[a1].lo = kChunk;
          sum += enter(c, kConsume);
        }
        return sum;
      },
      [] {
        const u32 wpos = (0x100 + kRounds * kChunk) % kCap;
        return rd32(kHeader) == wpos && rd32(kHeader + 4) == 0x80 ? none() : "the ring ends elsewhere";
      });
}
BENCHMARK(BM_ByteRingRounds);

// ---- 4.12 geometry (unit 0x398000) -------------------------------------------------------

using fixed_point::Mat;
constexpr u32 kMulABC = 0x39A670, kShort = 0x39B1E0;
constexpr u32 kBatch = 64, kMatA = 0x110000, kMatB = 0x118000, kMatC = 0x120000;

// Fixture ProductBatch: 64 pairs of matrices from fixed_point::Values(18111)
// (A at 0x110000, B at 0x118000, C to 0x120000, 0x40 apart), each C = A.B at
// 242, as Products.MatrixProductsMatchTheReference asserts.
void BM_MatrixProductBatch(benchmark::State& state) {
  EeContext& c = fresh();
  fixed_point::Values val(18111);
  std::vector<Mat> as, bs;
  for (u32 i = 0; i < kBatch; ++i) {
    as.push_back(val.mat()), bs.push_back(val.mat());
    fixed_point::put(kMatA + 0x40 * i, as.back());
    fixed_point::put(kMatB + 0x40 * i, bs.back());
  }
  timed(
      state, u64{kBatch} * 242,
      [&c] {
        u64 sum = 0;
        for (u32 i = 0; i < kBatch; ++i) {
          c.gpr[a0].lo = kMatA + 0x40 * i, c.gpr[a1].lo = kMatB + 0x40 * i, c.gpr[a2].lo = kMatC + 0x40 * i;
          sum += enter(c, kMulABC);
        }
        return sum;
      },
      [&as, &bs] {
        for (u32 i = 0; i < kBatch; ++i)
          if (fixed_point::get_mat(kMatC + 0x40 * i) != fixed_point::mul(as[i], bs[i])) return std::string("a product differs");
        return none();
      });
}
BENCHMARK(BM_MatrixProductBatch);

// Fixture ShortVectorBatch: 256 short vectors (three halfwords, 8 bytes
// apart at 0x110000) from fixed_point::Values(242) by one of its matrices at
// 0x100000, the results to 0x120000 (16 apart), each at 76, as
// Products.ShortVectorsByAMatrixOrTheCurrentTransform asserts.
constexpr u32 kVecs = 256, kMat = 0x100000, kVecIn = 0x110000, kVecOut = 0x120000;

void BM_ShortVectorBatch(benchmark::State& state) {
  EeContext& c = fresh();
  fixed_point::Values val(242);
  const Mat m = val.mat();
  fixed_point::put(kMat, m);
  std::vector<fixed_point::Vec> vs;
  for (u32 i = 0; i < kVecs; ++i) {
    const std::array<i16, 3> v = {val.element(), val.element(), val.element()};
    fixed_point::put(kVecIn + 8 * i, v);
    vs.push_back({v[0], v[1], v[2]});
  }
  timed(
      state, u64{kVecs} * 76,
      [&c] {
        u64 sum = 0;
        for (u32 i = 0; i < kVecs; ++i) {
          c.gpr[a0].lo = kMat, c.gpr[a1].lo = kVecIn + 8 * i, c.gpr[a2].lo = kVecOut + 16 * i;
          sum += enter(c, kShort);
        }
        return sum;
      },
      [&m, &vs] {
        for (u32 i = 0; i < kVecs; ++i)
          if (fixed_point::get_vec(kVecOut + 16 * i) != fixed_point::transform(m, vs[i]))
            return std::string("a transform differs");
        return none();
      });
}
BENCHMARK(BM_ShortVectorBatch);

// ---- the 0x480-byte block (unit 0x35C000) ------------------------------------------------

constexpr u32 kPack = 0x35EBA0, kUnpack = 0x35EC98, kBlock = 0x5F7300, kBlockBytes = 0x480, kBlockTail = 0x44D;
struct Area {
  u32 addr, size;
};
constexpr Area kAreas[] = {{0x439C60, 0x68}, {0x440D58, 0xC8}, {0x415D60, 0x116}, {0x46BC70, 0x206}};

// Fixture BlockRoundTrip: the four game areas of Block filled from
// std::mt19937(0x13135), then the block's tail (0x44D-0x47F at 0x5F7300)
// from the same generator; a pass packs the areas into the block and unpacks
// it back. The pack's 30727, as Block.PackThenUnpackRestoresTheAreasWhateverTheTailHeld
// asserts with the cache write-back stubbed, and the real write-back stub
// 0x400460: 4 and the system call's 300, as
// U11Stubs.EveryStubPassesItsNumberAndChangesOnlyV0AndV1 asserts; the
// unpack's 24966.
void BM_BlockPackUnpack(benchmark::State& state) {
  EeContext& c = fresh();
  std::mt19937 rng(0x13135);
  std::vector<u8> want;
  for (const Area& a : kAreas)
    for (u32 i = 0; i < a.size; ++i) want.push_back(*ram(a.addr + i) = static_cast<u8>(rng()));
  for (u32 i = kBlockTail; i < kBlockBytes; ++i) *ram(kBlock + i) = static_cast<u8>(rng());
  timed(
      state, 30727 + 4 + 300 + 24966,
      [&c] {
        c.gpr[a0].lo = kBlock;
        const u64 pack = enter(c, kPack);
        c.gpr[a0].lo = kBlock;
        return pack + enter(c, kUnpack);
      },
      [&c, &want] {
        u32 at = 0;
        for (const Area& a : kAreas) {
          if (std::memcmp(ram(a.addr), want.data() + at, a.size) != 0) return std::string("an area differs");
          at += a.size;
        }
        return c.gpr[v0].lo == 1 ? none() : "the block was refused";
      });
}
BENCHMARK(BM_BlockPackUnpack);

// ---- the DMA packet pushed into the MFIFO ring (unit 0x35C000) ---------------------------

// Units 0x358000 and 0x35C000 hold no routine that appends tags to a chain
// in memory; the one that builds a DMA packet is mfifo_prime: a tag from a
// template record through 0x398718, its ID cleared, and the eight quadwords
// sent from the scratchpad into the ring by fromSPR. Every caller (the frame
// loop's timer wait among them) enters it through the branch at 0x35DA70.
constexpr u32 kPrimeBranch = 0x35DA70;
constexpr u32 kTemplate16 = 0x4362A0 + 16 * 0x10;
constexpr u32 kVif1Ring = 0x300000, kRingBytes = 0x80;
constexpr u32 kDCtrl = 0x1000E000, kDRbsr = 0x1000E040, kDRbor = 0x1000E050;
constexpr u32 kVif1Chcr = 0x10009000, kFromSprMadr = 0x1000D010;
constexpr u32 kRingRoom = 0x70000010, kDrainChannel = 0x70000014, kNotedChannel = 0x70000018;
constexpr u8 kPrimeTemplate[16] = {0x11, 0x22, 0x00, 0x30, 0x44, 0x55, 0x66, 0x77,
                                   0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};

// Fixture PrimedVif1Ring: the template record 16 (the 16 bytes above, at
// 0x4363A0) as Rings.PrimePushesOnePacketIntoTheRingThroughItsBranch has
// 0x398718 copy it; a VIF1 ring at 0x300000 (D_RBOR 0x300000, D_RBSR
// 0x3FFF0, D_CTRL 0x09) with fromSPR's MADR at its base, 0x100 quadwords of
// room noted at 0x70000010, VIF1 named the drain at 0x70000014, no channel
// noted at 0x70000018; quadwords 1-7 of the packet at 0x70000110 hold bytes
// (q * 16 + i) ^ 0xA5. Each pass puts MADR and the room back and pushes
// one packet. The charges: the branch's 2 and the routine's 25 (that test),
// spr_area_setup with no area and no noted channel 30 + 6
// (Header.AreaSetupLaysOutTheAreasAndReturnsTheCallersArea), 0x398718's 11
// (Templates.AppendingTwiceMakesTwoRefTagsOnePointer), the ring transfer
// with the remembered room enough 10 + 8 + 4 + 14
// (Unit1.RingTransferMakesRoomThenStarts) and the fromSPR wait's one turn
// 7 + 2 (Unit1.BusyWaitsChargeTheirTurnsExactly): 119.
void BM_MfifoPrimePacket(benchmark::State& state) {
  EeContext& c = fresh();
  dmac_reset();
  std::memcpy(ram(kTemplate16), kPrimeTemplate, 16);
  dmac_write_reg(kDRbor, kVif1Ring);
  dmac_write_reg(kDRbsr, 0x3FFF0);
  dmac_write_reg(kDCtrl, 0x09);
  ee_store32(kDrainChannel, kVif1Chcr);
  ee_store32(kNotedChannel, 0);
  u8 want[kRingBytes];
  std::memcpy(want, kPrimeTemplate, 16);
  want[2] = want[3] = 0;  // the tag's ID cleared: refe
  for (u32 i = 16; i < kRingBytes; ++i) {
    want[i] = static_cast<u8>(i ^ 0xA5);
    ee_store8(0x70000100 + i, want[i]);
  }
  std::memset(ram(kVif1Ring), 0, kRingBytes);
  timed(
      state, 2 + 25 + 30 + 6 + 11 + (10 + 8 + 4 + 14) + (7 + 2),
      [&c] {
        dmac_write_reg(kFromSprMadr, kVif1Ring);
        ee_store32(kRingRoom, 0x100);
        c.gpr[sp].lo = kSp;
        return enter(c, kPrimeBranch);
      },
      [&want] {
        if (std::memcmp(ram(kVif1Ring), want, kRingBytes) != 0) return std::string("the ring holds another packet");
        if (dmac_read_reg(kFromSprMadr) != kVif1Ring + kRingBytes) return std::string("fromSPR stopped elsewhere");
        return ee_load32(kRingRoom) == 0x100 - 8 ? none() : "the room was not counted down";
      });
}
BENCHMARK(BM_MfifoPrimePacket);

// ---- a frame of the game-mode dispatcher (unit 0x354000) ---------------------------------

// Mode 14 is the one mode whose handler's whole call tree is written: eleven
// of the other slots call handlers not yet written, and the handlers of
// slots 4, 10, 12, 13 and 15 reach unwritten routines (0x35A6A0 at 0x3BA818
// or 0x3C18B8, 0x354BE0 at 0x3BFBB0, 0x355D90 at 0x3BF2F8, ...), so they
// would measure the halt. Those calls are direct and bound at link time, so
// no entry of the dispatcher's table can stand in for them.
constexpr u32 kModeDispatch = 0x3578F0, kModeSlot0 = 0x35792C, kModeTable = 0x4FB970;
constexpr u32 kGameMode = kGameGp - 0x74D0, kSubMode = kGameGp - 0x74CE, kMenuChosen = kGameGp - 0x60A0;
constexpr u32 kTrailLength = kGameGp - 0x609C, kMenuCursor = kGameGp - 0x68B0, kTrail = 0x1FC48E0;
constexpr u32 kFrameFlags = kGameGp - 0x65F0, kSwitch = kGameGp - 0x741C;
constexpr u32 kCmdPointer = kGameGp - 0x6F00, kCmdCount = kGameGp - 0x6F04, kTransferOffset = kGameGp - 0x6F1C;
constexpr u32 kCmdStream = 0x436500;

// Fixture ModeFourteenFrame: the game mode 14 at gp-0x74D0 (gp 0x5FD0F0);
// the dispatch table at 0x4FB970 sending mode m to slot m (0x35792C + 16m);
// the command stream at 0x436500 with 40 counted and the transfer offset
// 0x1234; the menu's words marked (chosen 7, sub-mode 9, trail length 3,
// cursor 5, trail words 0xEEEEEEEE, the frame flags and the switch word
// 0xEE bytes). A pass: 0x3ADFA8 switches off, slot 14 runs the menu's
// preparation (0x39A140 writes command 0x43, game mode 15, nothing chosen,
// the trail 0-10), and the flags of mode 15 end at the switch test. The
// charges: the dispatch, slot and tail 4 + 5 + 6 + 4 + 5, the handler's own
// 72 and the flags' early return 15 (Modes.EachModeReachesTheHandlerOfItsSlot,
// its callees' stubs charging nothing), 0x3ADFA8's 2
// (Sets.TheGpAccessorsReadAndWriteTheirBytes), 0x39A140's 9 + 2
// (Commands.TheX43CommandEndsInTheLoadersClear) and 0x3ADFC0's 5 + 4 with
// the switch off (Sets.TheSwitchTestCallsOnlyWhenOn): 133.
void BM_ModeDispatchFrame(benchmark::State& state) {
  EeContext& c = fresh();
  for (u32 m = 0; m < 17; ++m) wr32(kModeTable + 4 * m, kModeSlot0 + 16 * m);
  wr32(kMenuChosen, 7);
  wr16(kSubMode, 9);
  *ram(kTrailLength) = 3;
  *ram(kMenuCursor) = 5;
  std::memset(ram(kTrail), 0xEE, 44);
  std::memset(ram(kFrameFlags), 0xEE, 16);
  std::memset(ram(kSwitch), 0xEE, 4);
  std::memset(ram(kCmdStream), 0xEE, 0x40);
  timed(
      state, 4 + 5 + 6 + 4 + 72 + 5 + 15 + 2 + (9 + 2) + (5 + 4),
      [&c] {
        wr16(kGameMode, 14);
        wr32(kCmdPointer, kCmdStream), wr32(kCmdCount, 40), wr32(kTransferOffset, 0x1234);
        c.gpr[sp].lo = kSp, c.gpr[gp].lo = kGameGp;
        return enter(c, kModeDispatch);
      },
      [] {
        if (rd16(kGameMode) != 15 || rd16(kSubMode) != 0) return std::string("the mode is not the menu's");
        if (rd32(kMenuChosen) != 0xFFFFFFFFu || *ram(kTrailLength) != 0 || *ram(kMenuCursor) != 0)
          return std::string("the menu was not prepared");
        for (u32 k = 0; k < 11; ++k)
          if (rd32(kTrail + 4 * k) != k) return std::string("the trail differs");
        if (*ram(kCmdStream) != 0x43 || *ram(kCmdStream + 1) != 0xEE || rd32(kCmdPointer) != kCmdStream + 1 ||
            rd32(kCmdCount) != 41 || rd32(kTransferOffset) != 0)
          return std::string("command 0x43 was not written");
        for (u32 i = 0; i < 16; ++i)
          if (*ram(kFrameFlags + i) != 0) return std::string("the frame flags were not cleared");
        return rd32(kSwitch) == 0 ? none() : "the switch is on";
      });
}
BENCHMARK(BM_ModeDispatchFrame);

}  // namespace
