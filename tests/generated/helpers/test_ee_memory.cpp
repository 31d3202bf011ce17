/*
 * Tests the guest memory helpers: plain loads and stores from 1 to 16 bytes, the unaligned left
 * and right forms, and the trace lines both can print. A byte-by-byte model, itself checked
 * against a separate table, predicts what the unaligned helpers should leave in register and
 * memory. Tests put bytes straight into the host arrays, call a helper, then compare the result
 * and often the neighbouring bytes. RAM, scratchpad, watch settings and the live context are
 * shared globals; the fixture resets the watch settings but not memory, so tests fill the bytes
 * they go on to check.
 */
#include "generated/helpers/ee_memory.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/clock.h"
#include "runtime/ee_context.h"
#include "tests/support/capture_stderr.h"

namespace {

using testsupport::StderrCapture;

// The host byte behind a guest address, for the areas these tests use.
u8& host(u32 a) {
  if (a < ps2::kEeRamSize) return ps2::ee_ram[a];
  if ((a & 0xFFFFC000u) == 0x70000000u) return ps2::ee_scratchpad[a & 0x3FFFu];
  // Keeping the low 25 bits folds a mirror address onto the 32 MB of RAM, so 0xA0002010 lands on
  // offset 0x2010.
  if (a >= 0x80000000u && a <= 0xBFFFFFFFu) return ps2::ee_ram[a & 0x1FFFFFFu];
  if (a >= 0x20000000u && a <= 0x3FFFFFFFu) return ps2::ee_ram[a & 0x1FFFFFFu];
  ADD_FAILURE() << "no host byte for " << std::hex << a;
  static u8 dummy;
  return dummy;
}

// Xorshift generator with a fixed starting state, so a failing trial repeats exactly on the next
// run. The state must not be zero, since shifts and xors of zero stay zero.
struct Rng {
  u64 s = 0x9E3779B97F4A7C15ull;
  u64 next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
};

u64 sext32(u32 v) { return static_cast<u64>(static_cast<i64>(static_cast<i32>(v))); }
u8 byte_of(u64 v, u32 i) { return static_cast<u8>(v >> (8 * i)); }
u64 with_byte(u64 v, u32 i, u8 b) { return (v & ~(0xFFull << (8 * i))) | (static_cast<u64>(b) << (8 * i)); }

// ---- byte-wise reference --------------------------------------------------
// `mem` is the aligned word (W = 4) or doubleword (W = 8) under the access,
// byte 0 lowest-addressed; k = address & (W - 1). The left forms move the
// bytes from the addressed one down to the aligned start into the top of the
// register, the right forms the bytes from the addressed one up to the end
// into its bottom.

enum class Op { Lwl, Lwr, Swl, Swr, Ldl, Ldr, Sdl, Sdr };
const char* op_name(Op op) {
  static const char* const names[] = {"lwl", "lwr", "swl", "swr", "ldl", "ldr", "sdl", "sdr"};
  return names[static_cast<int>(op)];
}
// Relies on the word forms coming before the doubleword forms in Op; an operation inserted in the
// wrong half would get the wrong width.
u32 width(Op op) { return op <= Op::Swr ? 4 : 8; }
bool is_store(Op op) { return op == Op::Swl || op == Op::Swr || op == Op::Sdl || op == Op::Sdr; }
bool is_left(Op op) { return op == Op::Lwl || op == Op::Swl || op == Op::Ldl || op == Op::Sdl; }

struct RefResult {
  u64 reg;
  std::array<u8, 8> mem;
};

RefResult reference(Op op, u32 k, u64 reg, std::array<u8, 8> mem) {
  const u32 w = width(op);
  const u32 count = is_left(op) ? k + 1 : w - k;
  for (u32 i = 0; i < count; ++i) {
    const u32 mem_i = is_left(op) ? k - i : k + i;
    const u32 reg_i = is_left(op) ? w - 1 - i : i;
    if (is_store(op))
      mem[mem_i] = byte_of(reg, reg_i);
    else
      reg = with_byte(reg, reg_i, mem[mem_i]);
  }
  // Word loads write a sign-extended word, except LWR short of a full word.
  if (op == Op::Lwl || (op == Op::Lwr && k == 0)) reg = sext32(static_cast<u32>(reg));
  return {reg, mem};
}

// Dispatches to the helper under test. reg points at the low 64 bits of a register and is passed
// for stores too, which lets a test check that a store leaves it unchanged.
void run(Op op, u64* reg, u32 a) {
  switch (op) {
    case Op::Lwl: ee_lwl(reg, a); break;
    case Op::Lwr: ee_lwr(reg, a); break;
    case Op::Swl: ee_swl(reg, a); break;
    case Op::Swr: ee_swr(reg, a); break;
    case Op::Ldl: ee_ldl(reg, a); break;
    case Op::Ldr: ee_ldr(reg, a); break;
    case Op::Sdl: ee_sdl(reg, a); break;
    case Op::Sdr: ee_sdr(reg, a); break;
  }
}

// Fixture that fixes the pc, ra and frame values the trace lines print, so their text can be
// compared exactly. The watch is reset both before and after a test, so settings made in one do
// not leak into the next.
class EeMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    ps2::watch = ps2::WatchState{};
    ps2::live_context.pc = 0x00123450;
    ps2::live_context.gpr[31].lo = 0xFFFFFFFF80012345ull;
    ps2::run_state.frame = 700;
  }
  void TearDown() override { ps2::watch = ps2::WatchState{}; }
};

// ---- the byte table, transcribed, against the byte rule ---------------------

// Each row gives bytes 3..0: "Mi" is memory byte i, "Ri" register byte i.
struct TableRow {
  const char* lwl;  // register after LWL
  const char* lwr;  // register after LWR
  const char* swl;  // memory after SWL
  const char* swr;  // memory after SWR
};
// The row index is k, the address modulo 4. In row 1, LWL gives "M1 M0 R1 R0": the two bytes at
// and below the address fill the top of the register and the lower two register bytes stay.
const TableRow kByteTable[4] = {
    {"M0 R2 R1 R0", "M3 M2 M1 M0", "M3 M2 M1 R3", "R3 R2 R1 R0"},
    {"M1 M0 R1 R0", "R3 M3 M2 M1", "M3 M2 R3 R2", "R2 R1 R0 M0"},
    {"M2 M1 M0 R0", "R3 R2 M3 M2", "M3 R3 R2 R1", "R1 R0 M1 M0"},
    {"M3 M2 M1 M0", "R3 R2 R1 M3", "R3 R2 R1 R0", "R0 M2 M1 M0"},
};

// Distinct bytes so every misplaced byte shows: memory Ai, register Bi.
u32 eval_row(const std::string& row) {
  u32 v = 0;
  for (u32 cell = 0; cell < 4; ++cell) {
    // A cell and its space take three characters, so the letter is at 3 * cell and the digit right
    // after it. The first cell is byte 3, hence the shift by 3 - cell below: "M1 M0 R1 R0" gives
    // 0xA1A0B1B0.
    const u32 src = static_cast<u32>(row[3 * cell + 1] - '0');
    const u32 b = row[3 * cell] == 'M' ? 0xA0 + src : 0xB0 + src;
    v |= b << (8 * (3 - cell));
  }
  return v;
}

TEST_F(EeMemory, ByteTableAgreesWithByteRule) {
  const std::array<u8, 8> mem = {0xA0, 0xA1, 0xA2, 0xA3, 0, 0, 0, 0};
  const u64 reg = 0x00000000B3B2B1B0ull;
  for (u32 k = 0; k < 4; ++k) {
    SCOPED_TRACE("k=" + std::to_string(k));
    const TableRow& row = kByteTable[k];
    const struct {
      Op op;
      const char* cells;
    } cases[] = {{Op::Lwl, row.lwl}, {Op::Lwr, row.lwr}, {Op::Swl, row.swl}, {Op::Swr, row.swr}};
    for (const auto& c : cases) {
      SCOPED_TRACE(op_name(c.op));
      const RefResult r = reference(c.op, k, reg, mem);
      // Just the low 32 bits are compared, because the table says nothing about the sign extension
      // a load may apply above them.
      u32 got;
      if (is_store(c.op))
        std::memcpy(&got, r.mem.data(), 4);
      else
        got = static_cast<u32>(r.reg);
      EXPECT_EQ(got, eval_row(c.cells));
    }
  }
}

// At the ends of the range the unaligned forms are the plain accesses.
TEST_F(EeMemory, WholeAccessCasesArePlainLoadsAndStores) {
  const std::array<u8, 8> mem = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87};
  const u64 reg = 0x0123456789ABCDEFull;
  u64 mem64;
  u32 mem32;
  std::memcpy(&mem64, mem.data(), 8);
  std::memcpy(&mem32, mem.data(), 4);
  // LWL covers the full word when it addresses the last byte and LWR when it addresses the first,
  // so k is 3 and 0; for doublewords the pair is 7 and 0.
  EXPECT_EQ(reference(Op::Lwl, 3, reg, mem).reg, sext32(mem32));
  EXPECT_EQ(reference(Op::Lwr, 0, reg, mem).reg, sext32(mem32));
  EXPECT_EQ(reference(Op::Ldl, 7, reg, mem).reg, mem64);
  EXPECT_EQ(reference(Op::Ldr, 0, reg, mem).reg, mem64);
  for (auto [op, k] : {std::pair{Op::Swl, 3u}, {Op::Swr, 0u}, {Op::Sdl, 7u}, {Op::Sdr, 0u}}) {
    const RefResult r = reference(op, k, reg, mem);
    u64 got = 0;
    std::memcpy(&got, r.mem.data(), width(op));
    const u64 expect = width(op) == 4 ? static_cast<u32>(reg) : reg;
    EXPECT_EQ(got, expect) << op_name(op);
  }
}

// ---- the helpers against the byte rule ------------------------------------

struct Area {
  const char* name;
  u32 base;  // aligned to 16, with room for guard bytes on each side inside the area
};
// The bases reach RAM, the scratchpad and three mirror ranges. The end entries sit 0x30 bytes
// below the limit, leaving space for offset, access and trailing guard: in the aligned test the
// bytes set up from 0x01FFFFD0 + 3 - 8 stop before 0x01FFFFEB.
const Area kAreas[] = {
    {"ram", 0x00012340},
    {"ram-end", 0x01FFFFD0},
    {"scratchpad", 0x70001230},
    {"scratchpad-end", 0x70003FD0},
    {"kseg0-mirror", 0x80001000},
    {"kseg1-mirror", 0xA0002010},
    {"user-mirror", 0x20003020},
};

// Runs the eight operations at every offset in each area, eight trials apiece, with random
// register and memory contents. The expected result is computed before the helper runs, and the
// guard bytes on both sides reveal a write outside the aligned unit.
TEST_F(EeMemory, UnalignedFormsMatchByteRule) {
  Rng rng;
  const Op ops[] = {Op::Lwl, Op::Lwr, Op::Swl, Op::Swr, Op::Ldl, Op::Ldr, Op::Sdl, Op::Sdr};
  for (const Area& area : kAreas) {
    for (Op op : ops) {
      const u32 w = width(op);
      for (u32 k = 0; k < w; ++k) {
        for (int trial = 0; trial < 8; ++trial) {
          // Alternate the doubleword halves for the word forms.
          const u32 aligned = area.base + (w == 4 ? 4u * static_cast<u32>(trial & 1) : 0u);
          const u32 a = aligned + k;
          std::array<u8, 24> around{};  // 8 guard bytes, 8 accessed, 8 guard
          for (u8& b : around) b = static_cast<u8>(rng.next());
          for (u32 i = 0; i < 24; ++i) host(aligned - 8 + i) = around[i];
          Reg128 reg{rng.next(), rng.next()};
          const Reg128 before = reg;
          std::array<u8, 8> mem{};
          // around[8] is the byte at aligned, so the model sees the same eight bytes as the
          // helper. For word forms the last four are beyond the access and should come back
          // unchanged.
          std::memcpy(mem.data(), &around[8], 8);
          const RefResult want = reference(op, k, before.lo, mem);

          run(op, &reg.lo, a);

          SCOPED_TRACE(std::string(area.name) + " " + op_name(op) + " k=" + std::to_string(k) +
                       " trial=" + std::to_string(trial));
          EXPECT_EQ(reg.lo, is_store(op) ? before.lo : want.reg);
          EXPECT_EQ(reg.hi, before.hi);
          for (u32 i = 0; i < 24; ++i) {
            const bool accessed = i >= 8 && i < 8 + w;
            const u8 expect = accessed ? want.mem[i - 8] : around[i];
            ASSERT_EQ(host(aligned - 8 + i), is_store(op) ? expect : around[i]) << "byte " << i - 8;
          }
        }
      }
    }
  }
}

// LWR keeps the top half when it loads part of a word, sign-extends a whole one.
TEST_F(EeMemory, LwrUpperHalfDependsOnOffset) {
  // In the k = 1 case bytes 3..1 of 0x80000001 are 80 00 00. They fill register bytes 2..0, byte 3
  // keeps 0x55, and the upper half stays 0x11223344 even though the loaded top bit is set.
  const struct {
    u32 k;
    u32 word;
    u64 expect;
  } cases[] = {
      {0, 0x80000001u, 0xFFFFFFFF80000001ull},
      {0, 0x7FFFFFFFu, 0x000000007FFFFFFFull},
      {1, 0x80000001u, 0x1122334455800000ull},
      {3, 0xFF000000u, 0x11223344556677FFull},
  };
  for (const auto& c : cases) {
    std::memcpy(ps2::ee_ram + 0x4000, &c.word, 4);
    u64 reg = 0x1122334455667788ull;
    ee_lwr(&reg, 0x4000 + c.k);
    EXPECT_EQ(reg, c.expect) << "k=" << c.k;
  }
}

// ---- aligned loads and stores ---------------------------------------------

u64 do_load(u32 n, u32 a, u8* out16) {
  switch (n) {
    case 1: return ee_load8(a);
    case 2: return ee_load16(a);
    case 4: return ee_load32(a);
    case 8: return ee_load64(a);
    default: ee_load128(a, out16); return 0;
  }
}

// Treats src16 as little-endian memory, so a narrow store takes its first n bytes. Eight bytes are
// read up front whatever n is, and a 16-byte store uses the whole buffer.
void do_store(u32 n, u32 a, const u8* src16) {
  u64 v;
  std::memcpy(&v, src16, 8);
  switch (n) {
    case 1: ee_store8(a, static_cast<u8>(v)); break;
    case 2: ee_store16(a, static_cast<u16>(v)); break;
    case 4: ee_store32(a, static_cast<u32>(v)); break;
    case 8: ee_store64(a, v); break;
    default: ee_store128(a, src16); break;
  }
}

TEST_F(EeMemory, AlignedLoadsAndStoresReachTheRightBytes) {
  Rng rng;
  const u32 sizes[] = {1, 2, 4, 8, 16};
  // Offsets 0 and odd: the fast paths do not test alignment (128-bit: 0 only).
  const u32 offsets[] = {0, 3};
  for (const Area& area : kAreas) {
    for (u32 n : sizes) {
      for (u32 off : offsets) {
        if (n == 16 && off != 0) continue;
        const u32 a = area.base + off;
        SCOPED_TRACE(std::string(area.name) + " n=" + std::to_string(n) + " off=" + std::to_string(off));
        std::array<u8, 32> around{};
        for (u8& b : around) b = static_cast<u8>(rng.next());
        for (u32 i = 0; i < 32; ++i) host(a - 8 + i) = around[i];

        alignas(16) u8 got[16] = {};
        const u64 v = do_load(n, a, got);
        if (n <= 8) {
          // Zero-filled before the copy, so the comparison also requires the load to clear the
          // bits above n bytes.
          u64 expect = 0;
          std::memcpy(&expect, &around[8], n);
          EXPECT_EQ(v, expect);
        } else {
          EXPECT_EQ(0, std::memcmp(got, &around[8], 16));
        }

        alignas(16) u8 src[16];
        for (u8& b : src) b = static_cast<u8>(rng.next());
        do_store(n, a, src);
        for (u32 i = 0; i < 32; ++i) {
          const bool inside = i >= 8 && i < 8 + n;
          ASSERT_EQ(host(a - 8 + i), inside ? src[i - 8] : around[i]) << "byte " << static_cast<int>(i) - 8;
        }
      }
    }
  }
}

TEST_F(EeMemory, NarrowLoadsZeroExtend) {
  std::memset(ps2::ee_ram + 0x5000, 0xFF, 8);
  EXPECT_EQ(ee_load8(0x5000), 0xFFu);
  EXPECT_EQ(ee_load16(0x5000), 0xFFFFu);
  EXPECT_EQ(ee_load32(0x5000), 0xFFFFFFFFu);
}

// ---- straddling the end of RAM or the scratchpad --------------------------

TEST_F(EeMemory, AccessesPastTheEndStayInside) {
  // Each row splits an access at the end of an area: at address 0x01FFFFFE with size 4, two bytes
  // are inside RAM and two would lie past it.
  const struct {
    u32 a;
    u32 n;
    u32 inside;  // bytes before the end
  } cases[] = {
      {0x01FFFFFE, 4, 2}, {0x01FFFFFC, 8, 4}, {0x01FFFFFF, 2, 1}, {0x01FFFFFB, 8, 5},  {0x01FFFFF8, 16, 8},
      {0x70003FFE, 4, 2}, {0x70003FFC, 8, 4}, {0x70003FFF, 2, 1}, {0x70003FF9, 8, 7}, {0x70003FF8, 16, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("a=" + std::to_string(c.a) + " n=" + std::to_string(c.n));
    const bool ram = c.a < ps2::kEeRamSize;
    u8* end = ram ? ps2::ee_ram + ps2::kEeRamSize : ps2::ee_scratchpad + ps2::kScratchpadSize;
    // A wrapping or slow-path fallback would land at the start of either array.
    std::memset(ps2::ee_ram, 0x5A, 16);
    std::memset(ps2::ee_scratchpad, 0xA5, 16);
    for (u32 i = 0; i < 16; ++i) end[-16 + static_cast<int>(i)] = static_cast<u8>(0xC0 + i);

    StderrCapture cap;
    alignas(16) u8 got[16];
    // Prefilled with a nonzero value, so bytes past the end read as zero only if the load wrote
    // zeros there.
    std::memset(got, 0xEE, sizeof got);
    const u64 v = do_load(c.n, c.a, got);
    u8 loaded[16];
    if (c.n <= 8) std::memcpy(loaded, &v, 8); else std::memcpy(loaded, got, 16);
    for (u32 i = 0; i < c.n; ++i) {
      // With two bytes inside, the expected load starts CE CF, since 0xC0 + 16 - 2 is 0xCE, and
      // the bytes past the end are zero.
      const u8 expect = i < c.inside ? static_cast<u8>(0xC0 + 16 - c.inside + i) : 0;
      EXPECT_EQ(loaded[i], expect) << "loaded byte " << i;
    }

    alignas(16) u8 src[16];
    for (u32 i = 0; i < 16; ++i) src[i] = static_cast<u8>(0x10 + i);
    do_store(c.n, c.a, src);
    for (u32 i = 0; i < 16; ++i) {
      const u32 from_end = 16 - i;  // bytes from this one to the end
      // For the same case, the last two bytes of the area receive src[0] and src[1], that is 10
      // and 11. The rest of the tail keeps its marks, and the source bytes past the end are
      // dropped.
      const u8 expect = from_end <= c.inside ? src[c.inside - from_end] : static_cast<u8>(0xC0 + i);
      EXPECT_EQ(end[-16 + static_cast<int>(i)], expect) << "tail byte " << i;
    }
    for (u32 i = 0; i < 16; ++i) {
      EXPECT_EQ(ps2::ee_ram[i], 0x5A) << "ram start " << i;
      EXPECT_EQ(ps2::ee_scratchpad[i], 0xA5) << "scratchpad start " << i;
    }
    EXPECT_EQ(cap.text(), "");  // nothing went to the slow handlers
  }
}

// ---- write watch ------------------------------------------------------------

std::string watch_line(u32 a, u32 v, u32 was, const char* tag) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "[watch] write %08X = %08X (was %08X) via %s, pc 0x00123450 ra 0x80012345", a, v,
                was, tag);
  return buf;
}

TEST_F(EeMemory, AlignedStoresReportThroughWatch) {
  // The range is half open: the case at 0x100F is reported and the one at 0x1010 is not.
  ps2::watch.enabled = 1;
  ps2::watch.lower = 0x1000;
  ps2::watch.upper = 0x1010;
  alignas(16) const u8 q[16] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                                0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10};
  // value is the data to store, and expect shows its low 32 bits. The doubleword
  // 0x1122334455667788 appears as 55667788, and the quadword, taken from q, shows its first four
  // bytes, 01 02 03 04, as 04030201.
  const struct {
    u32 n;
    u32 a;
    u64 value;
    const char* expect;  // nullptr: no line
  } cases[] = {
      {1, 0x1000, 0xAB, "00001000 = 000000AB"},
      {2, 0x1002, 0xBEEF, "00001002 = 0000BEEF"},
      {4, 0x100F, 0xCAFEBABE, "0000100F = CAFEBABE"},
      {8, 0x1008, 0x1122334455667788ull, "00001008 = 55667788"},
      {16, 0x1000, 0, "00001000 = 04030201"},
      {4, 0x0FFF, 1, nullptr},
      {4, 0x1010, 1, nullptr},
      {8, 0x0FFC, 1, nullptr},  // the start alone decides
      {4, 0x70001000, 1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("n=" + std::to_string(c.n) + " a=" + std::to_string(c.a));
    const u32 old = 0x5EED0000u + c.a;
    std::memcpy(&host(c.a), &old, 4);
    StderrCapture cap;
    u8 src[16] = {};
    if (c.n == 16)
      std::memcpy(src, q, 16);
    else
      std::memcpy(src, &c.value, 8);
    do_store(c.n, c.a, src);
    const auto lines = cap.lines();
    if (c.expect == nullptr) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    ASSERT_EQ(lines.size(), 1u);
    char was[32];
    std::snprintf(was, sizeof was, " (was %08X) ", old);  // reported before the change
    EXPECT_EQ(lines[0], std::string("[watch] write ") + c.expect + was +
                            "via store, pc 0x00123450 ra 0x80012345");
  }
}

// The helpers compare the address as the guest used it; a mirror reaches RAM
// only through the slow handler, which reports with its own tag.
TEST_F(EeMemory, WatchComparesUnfoldedAddress) {
  ps2::watch.enabled = 1;
  ps2::watch.lower = 0x1000;
  ps2::watch.upper = 0x1010;
  StderrCapture cap;
  // 0x80001000 maps to RAM offset 0x1000, which is inside the watched range, but the unfolded
  // address is not. The loop below therefore forbids a "via store" line while allowing one with
  // another tag, and the last check confirms that the store still took effect.
  ee_store32(0x80001000, 7);
  const auto lines = cap.lines();
  for (const auto& l : lines) EXPECT_EQ(l.find("via store,"), std::string::npos) << l;
  EXPECT_EQ(host(0x1000), 7);
}

TEST_F(EeMemory, UnalignedStoresReportAlignedAddressAndMergedWord) {
  ps2::watch.enabled = 1;
  ps2::watch.lower = 0x2000;
  ps2::watch.upper = 0x2010;
  // merged is the low word of the aligned unit after the store. In the first row memory holds
  // 0x44332211 and the register ends in 0xAABBCCDD; bytes AA and BB replace memory bytes 1 and 0,
  // giving 0x4433AABB. For SDL and SDR the line covers just the first word of the doubleword.
  const struct {
    Op op;
    u32 a;
    u32 merged;
    bool reported;
  } cases[] = {
      {Op::Swl, 0x2001, 0x4433AABBu, true},  // bytes 1..0 <- R3..R2
      {Op::Swr, 0x2002, 0xCCDD2211u, true},  // bytes 3..2 <- R1..R0
      {Op::Swl, 0x2003, 0xAABBCCDDu, true},
      {Op::Swr, 0x200D, 0xBBCCDD55u, true},
      {Op::Sdl, 0x2008, 0x44332299u, true},  // byte 0 <- R7
      {Op::Sdl, 0x200A, 0x4499AABBu, true},  // bytes 2..0 <- R7..R5
      {Op::Sdr, 0x2009, 0xBBCCDD11u, true},
      {Op::Swr, 0x1FFF, 0, false},  // aligned word 0x1FFC is outside
      {Op::Swl, 0x2011, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(op_name(c.op)) + " a=" + std::to_string(c.a));
    const u64 mem = 0x8877665544332211ull;
    // Rounded to 8 even for word forms, so the aligned word may be either half: 0x200D lies in the
    // upper word, which holds 0x88776655.
    const u32 base = c.a & ~7u;
    std::memcpy(ps2::ee_ram + base, &mem, 8);
    u64 reg = 0x00112233AABBCCDDull;
    if (c.op == Op::Sdl) reg = 0x99AABBCCDDEEFF00ull;
    const u32 aligned = c.a & (width(c.op) == 4 ? ~3u : ~7u);
    u32 was;
    // Has to be read before the store, since the line prints the previous contents.
    std::memcpy(&was, ps2::ee_ram + aligned, 4);
    StderrCapture cap;
    run(c.op, &reg, c.a);
    const auto lines = cap.lines();
    if (!c.reported) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], watch_line(aligned, c.merged, was, "store"));
    u32 now;
    std::memcpy(&now, ps2::ee_ram + aligned, 4);
    EXPECT_EQ(now, c.merged);
  }
}

TEST_F(EeMemory, WatchOffStoresReportNothing) {
  StderrCapture cap;
  u64 reg = 0x123;
  ee_store32(0x1000, 1);
  ee_store64(0x1008, 2);
  ee_swl(&reg, 0x1001);
  ee_sdr(&reg, 0x1003);
  EXPECT_EQ(cap.text(), "");
}

// ---- pad-read trace ---------------------------------------------------------

TEST_F(EeMemory, LoadsFeedPadReadTrace) {
  const u8 pattern[8] = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x23, 0x45, 0x67};
  for (u32 base : {0x8BC780u, 0x8BC800u}) std::memcpy(ps2::ee_ram + base, pattern, 8);
  std::memcpy(ps2::ee_ram + 0x8BC7F8, pattern, 8);
  std::memcpy(ps2::ee_ram + 0x8BC808, pattern, 8);
  // Plain loads print the address as the guest gave it, mirror bits included, and the unaligned
  // forms print the aligned address. SWL and SDR are expected to produce a line although they
  // store, while the plain stores produce none. Addresses 0x8BC77C and 0x8BC880 lie outside the
  // traced areas.
  const struct {
    const char* what;
    u32 a;
    const char* expect;  // the line after "[ee-pad-read] f 700 ", nullptr: none
  } cases[] = {
      {"load32", 0xA08BC780, "addr A08BC780 bytes 4 pc 00123450 ra 80012345 dataDEADBEEF"},
      {"load128", 0x8BC800, "addr 008BC800 bytes 16 pc 00123450 ra 80012345 data"
                            "DEADBEEF01234567DEADBEEF01234567"},
      {"load8", 0x808BC7F8, "addr 808BC7F8 bytes 1 pc 00123450 ra 80012345 dataDE"},
      {"load64", 0x8BC780, "addr 008BC780 bytes 8 pc 00123450 ra 80012345 dataDEADBEEF01234567"},
      {"load32", 0x8BC880, nullptr},
      {"load32", 0x8BC77C, nullptr},
      {"lwl", 0x8BC783, "addr 008BC780 bytes 4 pc 00123450 ra 80012345 dataDEADBEEF"},
      {"ldr", 0x8BC805, "addr 008BC800 bytes 8 pc 00123450 ra 80012345 dataDEADBEEF01234567"},
      {"swl", 0x8BC781, "addr 008BC780 bytes 4 pc 00123450 ra 80012345 dataDEADBEEF"},
      {"sdr", 0x8BC780, "addr 008BC780 bytes 8 pc 00123450 ra 80012345 dataDEADBEEF01234567"},
      {"store32", 0x8BC780, nullptr},
      {"store128", 0x8BC800, nullptr},
  };
  for (bool on : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " on=" + std::to_string(on));
      ps2::watch = ps2::WatchState{};
      ps2::watch.pad_trace = on;
      // Stores below write back the same bytes, so memory stays as set up.
      StderrCapture cap;
      const std::string w = c.what;
      alignas(16) u8 blk[16];
      u64 reg = 0;
      if (w == "load8") (void)ee_load8(c.a);
      if (w == "load32") (void)ee_load32(c.a);
      if (w == "load64") (void)ee_load64(c.a);
      if (w == "load128") ee_load128(c.a, blk);
      if (w == "lwl") { reg = 0; ee_lwl(&reg, c.a); }
      if (w == "ldr") { reg = 0; ee_ldr(&reg, c.a); }
      // With offset 1, register byte 3 goes to memory byte 1 and byte 2 to memory byte 0, so
      // 0xADDE0000 puts back AD and DE.
      if (w == "swl") { reg = 0xADDE0000u; ee_swl(&reg, c.a); }  // bytes 1..0 <- R3..R2
      if (w == "sdr") { std::memcpy(&reg, pattern, 8); ee_sdr(&reg, c.a); }
      if (w == "store32") ee_store32(c.a, 0xEFBEADDEu);
      if (w == "store128") { std::memcpy(blk, pattern, 8); std::memcpy(blk + 8, pattern, 8); ee_store128(c.a, blk); }
      const auto lines = cap.lines();
      if (!on || c.expect == nullptr) {
        EXPECT_TRUE(lines.empty()) << (lines.empty() ? "" : lines[0]);
      } else {
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], std::string("[ee-pad-read] f 700 ") + c.expect);
      }
    }
  }
}

}  // namespace
