// The big integers of the binary-to-decimal conversion (unit 0x414000):
// records and their free lists, the arithmetic against a small
// arbitrary-precision reference on host integers, the bit counts, the
// bridges between doubles and big integers and the powers of ten, the loop
// charges and the charged cycles of every routine, the three harness modes
// and the entry sweep. The soft double routines, the heap and guest_memcpy
// of unit 0x40C000 run for real; the break comes from this test's own stub
// of unit 0x400000.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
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

// Routines.
constexpr u32 kAlloc = 0x414228, kFree = 0x4142D0, kMulAdd = 0x414300, kFromDigits = 0x414418;
constexpr u32 kLeadingZeros = 0x414560, kTrailingZeros = 0x4145E8, kFromInt = 0x4146A8, kMul = 0x4146E0;
constexpr u32 kMulPow5 = 0x414910, kShiftLeft = 0x414A10, kCompare = 0x414B88, kSub = 0x414BF0;
constexpr u32 kToDouble = 0x414E18, kDoubleToBig = 0x414F98, kRatio = 0x415118, kPow10 = 0x4151D8;
constexpr u32 kDmul = 0x40D8D8, kCalloc = 0x4152F0, kMemcpy = 0x40F9B0, kDdiv = 0x40DB80;

// Guest data and the places the tests use.
constexpr u32 kPow5Table = 0x5F4F80, kTens = 0x5F4F90;
constexpr u32 kSp = 0x1F0000;
constexpr u32 kOperands = 0x700000;  // operand records written by the tests, 0x1000 bytes each
constexpr u32 kScratch = 0x710000;   // result words and digit strings

u32 g_break_limit = kArena + kArenaSize;

u64 bits(double d) { return std::bit_cast<u64>(d); }

}  // namespace

// Unit 0x400000: only the break, granted up to g_break_limit.
void unit_00400000(EeContext& c, u32 e, u32 d) {
  const u32 target = e >= 1 && e <= U400::count ? U400::addr[e] : 0;
  harness::stub_enter(c, target, d);
  if (target == kSbrk) grant_break(c, g_break_limit);
}
HARNESS_UNIT_STEP(00400000)

namespace {

// ---- a small arbitrary-precision reference --------------------------------------------

// Words least significant first, without leading zero words; zero is empty.
using Big = std::vector<u32>;

Big trimmed(Big v) {
  while (!v.empty() && v.back() == 0) v.pop_back();
  return v;
}
Big from_u64(u64 x) { return trimmed({static_cast<u32>(x), static_cast<u32>(x >> 32)}); }
Big mul_small(const Big& b, u32 m, u32 add) {
  Big r;
  u64 carry = add;
  for (u32 w : b) {
    const u64 p = static_cast<u64>(w) * m + carry;
    r.push_back(static_cast<u32>(p));
    carry = p >> 32;
  }
  if (carry) r.push_back(static_cast<u32>(carry));
  return trimmed(r);
}
Big mul(const Big& x, const Big& y) {
  Big r(x.size() + y.size(), 0);
  for (size_t i = 0; i < x.size(); ++i) {
    u64 carry = 0;
    for (size_t j = 0; j < y.size(); ++j) {
      const u64 p = static_cast<u64>(x[i]) * y[j] + r[i + j] + carry;
      r[i + j] = static_cast<u32>(p);
      carry = p >> 32;
    }
    r[i + y.size()] = static_cast<u32>(carry);
  }
  return trimmed(r);
}
Big shl(const Big& b, u32 k) {
  Big r(k / 32, 0);
  u32 carry = 0;
  for (u32 w : b) {
    const u64 x = (static_cast<u64>(w) << (k % 32)) | carry;
    r.push_back(static_cast<u32>(x));
    carry = static_cast<u32>(x >> 32);
  }
  r.push_back(carry);
  return trimmed(r);
}
int cmp(const Big& x, const Big& y) {
  if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
  for (size_t i = x.size(); i-- > 0;)
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  return 0;
}
Big sub(const Big& x, const Big& y) {  // x >= y
  Big r;
  i64 borrow = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    i64 d = static_cast<i64>(x[i]) - (i < y.size() ? y[i] : 0) - borrow;
    borrow = d < 0;
    r.push_back(static_cast<u32>(d + (borrow << 32)));
  }
  return trimmed(r);
}
Big pow5(u32 k) {
  Big r{1};
  for (u32 i = 0; i < k; ++i) r = mul_small(r, 5, 0);
  return r;
}
Big from_decimal(const std::string& digits) {
  Big r;
  for (char ch : digits) r = mul_small(r, 10, static_cast<u32>(ch - '0'));
  return r;
}
u32 bit_length(const Big& b) { return b.empty() ? 0 : 32 * static_cast<u32>(b.size() - 1) + std::bit_width(b.back()); }

// Random words whose halves are now and then zero, so that the skipped
// half-products are reached too; the top word is never zero.
Big random_big(std::mt19937& rng, size_t words) {
  Big r(words);
  for (u32& w : r) {
    w = rng();
    if (rng() % 5 == 0) w &= 0xFFFF0000u;
    if (rng() % 5 == 0) w &= 0x0000FFFFu;
  }
  while (r.back() == 0) r.back() = rng();
  return r;
}

std::string hex(const Big& b) {
  std::string s = "{";
  char buf[16];
  for (u32 w : b) {
    std::snprintf(buf, sizeof buf, " %08X", w);
    s += buf;
  }
  return s + " }";
}

// ---- guest records ------------------------------------------------------------------------

constexpr u32 kNext = 0x00, kClass = 0x04, kCapacity = 0x08, kSignF = 0x0C, kLength = 0x10, kDigits = 0x14;

u32 class_for(size_t words) {
  u32 k = 0;
  while ((size_t{1} << k) < words) ++k;
  return k;
}

// A record at `at` holding v (zero as one zero word), of class k.
u32 put_big(u32 at, const Big& v, u32 k) {
  const Big w = v.empty() ? Big{0} : v;
  wr32(at + kNext, 0);
  wr32(at + kClass, k);
  wr32(at + kCapacity, 1u << k);
  wr32(at + kSignF, 0);
  wr32(at + kLength, static_cast<u32>(w.size()));
  for (size_t i = 0; i < w.size(); ++i) wr32(at + kDigits + 4 * static_cast<u32>(i), w[i]);
  return at;
}
u32 put_big(u32 at, const Big& v) { return put_big(at, v, class_for(std::max<size_t>(v.size(), 1))); }
u32 operand(int i) { return kOperands + 0x1000 * static_cast<u32>(i); }

// The words in use, exactly as the record holds them.
Big words_of(u32 rec) {
  Big r(rd32(rec + kLength));
  for (size_t i = 0; i < r.size(); ++i) r[i] = rd32(rec + kDigits + 4 * static_cast<u32>(i));
  return r;
}
// The value, for results that may keep a zero word.
Big value_of(u32 rec) { return trimmed(words_of(rec)); }

u32 list_head(u32 k) { return rd32(rd32(kState + 0x4C) + 4 * k); }

// ---- the world -------------------------------------------------------------------------------

// A fresh library state and heap (no table, no cache), the stack, and the
// game's tables as their correctly rounded values.
void reset_world() {
  std::memset(ram(kArena), 0xA5, kArenaSize);  // calloc must do the zeroing
  std::memset(ram(kState), 0, 0x1000);
  std::memset(ram(kOperands), 0, 0x20000);
  std::memset(ram(kSp - 0x1000), 0, 0x1000);
  fresh_heap();
  g_break_limit = kArena + kArenaSize;
  wr32(kPow5Table, 5);
  wr32(kPow5Table + 4, 25);
  wr32(kPow5Table + 8, 125);
  wr32(kPow5Table + 12, 0);
  for (int i = 0; i < 24; ++i) {
    const std::string s = "1e" + std::to_string(i);
    wr64(kTens + 8 * i, bits(std::strtod(s.c_str(), nullptr)));
  }
}

std::vector<harness::Region> world_regions() {
  return {{ram(0x4F5000), 0x1000}, {ram(kArena), kArenaSize}, {ram(kState), 0x1000},
          {ram(kOperands), 0x20000}, {ram(kSp - 0x1000), 0x1000}};
}

void set_args(EeContext& c, const std::vector<u64>& args) {
  for (size_t i = 0; i < args.size(); ++i) c.gpr[a0 + i].lo = args[i];
  c.gpr[sp].lo = kSp;
}

// ---- what the routines may write --------------------------------------------------------

// The heap's own words that an allocation may store: its bins, base and
// statistics, the break wrapper's error words (the global one and the
// state's), and its arena.
const Spans kHeapWrites = {{kBins, 0x408},      {kHeapBase, 4}, {0x4F5EB0, 0x14},
                           {0x5F7118, 4},       {kState, 4},    {kArena, kArenaSize}};
// The state's table of free-list heads (made on first use) and the head of
// its power-of-five cache.
constexpr harness::Span kTableWord{kState + 0x4C, 4}, kPow5Cache{kState + 0x48, 4};

u32 list_table() { return rd32(kState + 0x4C); }
bool in_arena(u32 a) { return a >= kArena && a - kArena < kArenaSize; }

// What an allocation may store: the heap's words and the table word; with a
// table a test made outside the heap, its heads and, of each record on its
// lists, the fields from the sign on (the next user's length, sign and
// digits), or from the link on for a user that links the new record.
Spans allocation_writes(bool linked = false) {
  Spans w = kHeapWrites;
  w.push_back(kTableWord);
  const u32 table = list_table();
  if (table == 0 || in_arena(table)) return w;
  w.push_back({table, 64});
  for (u32 k = 0; k < 16; ++k)
    for (u32 r = rd32(table + 4 * k), n = 0; r != 0 && n < 64; r = rd32(r + kNext), ++n)
      if (!in_arena(r)) w.push_back(linked ? harness::Span{r, kDigits + (4u << k)}
                                           : harness::Span{r + kSignF, 8 + (4u << k)});
  return w;
}

// A record rewritten in place and freed: all of it.
harness::Span whole_record(u32 rec) { return {rec, kDigits + 4 * rd32(rec + kCapacity)}; }

// By routine, from the arguments and the records as prepared: the outputs
// they point at and the records the routine changes (an argument rewritten
// in place, the link word of one freed and its list head).
Spans bigint_writes(u32 start, const std::vector<u64>& args) {
  auto arg = [&](size_t i) { return i < args.size() ? static_cast<u32>(args[i]) : 0u; };
  switch (start) {
    case kCompare:
    case kLeadingZeros:
    case kRatio:
    case kPow10:
      return {};
    case kTrailingZeros:
      return {{arg(0), 4}};
    case kToDouble:
      return {{arg(1), 4}};
    case kFree:
      if (arg(1) == 0) return {};
      return {{arg(1), 4}, {list_table() + 4 * rd32(arg(1) + kClass), 4}};
    case kDoubleToBig:
      return Spans{{arg(2), 4}, {arg(3), 4}} + allocation_writes();
    case kMulAdd:
      return Spans{whole_record(arg(1))} + allocation_writes();
    case kMulPow5: {  // also the link of each cached power a square joins, and the new powers' links
      Spans w = {whole_record(arg(1)), kPow5Cache};
      for (u32 p = rd32(kPow5Cache.addr), n = 0; p != 0 && n < 16; p = rd32(p + kNext), ++n) w.push_back({p, 4});
      return w + allocation_writes(true);
    }
    case kShiftLeft:
      return Spans{{arg(1), 4}} + allocation_writes();
    case kMemcpy:  // measured alone for a caller's charge: its destination
      return {{arg(0), arg(2)}};
    default:  // alloc, from_int, from_digits, mul, sub: a new record
      return allocation_writes();
  }
}

// One routine on a fresh world in the three harness modes; `prepare` writes
// the operands. Memory and registers afterwards are the plain run's.
harness::Outcome run3(u32 start, const std::function<void()>& prepare, const std::vector<u64>& args) {
  harness::Setup s;
  reset_world();
  if (prepare) prepare();
  s.writes = bigint_writes(start, args);
  s.init = [&](EeContext& c) {
    reset_world();
    if (prepare) prepare();
    set_args(c, args);
  };
  s.memory = world_regions();
  s.max_dispatches = 2000000;
  return harness::checked_run(start, s);
}

// One routine on the live world, plain: v0 and the cycles it charged. It may
// store what bigint_writes names and `more`.
struct Call {
  u64 v0;
  u64 cycles;
};
Call call(u32 start, const std::vector<u64>& args, const Spans& more = {}) {
  const Spans writes = bigint_writes(start, args) + more;
  EeContext& c = ps2::live_context;
  set_args(c, args);
  c.gpr[ra].lo = 0x1000;
  c.pc = start;
  const u64 before = ps2::cycle_now();
  harness::Outcome o;
  harness::drive(harness::Mode::plain, 1000000, o, writes);
  EXPECT_TRUE(o.finished) << std::hex << start;
  return {c.gpr[v0].lo, ps2::cycle_now() - before};
}

// The cycles one call charges on a fresh world.
u64 cycles_on_fresh_world(u32 start, const std::function<void()>& prepare, const std::vector<u64>& args,
                          const Spans& more = {}) {
  harness::reset_run();
  reset_world();
  prepare();
  return call(start, args, more).cycles;
}

u32 chunk_size(u32 p) { return rd32(p - 4) & ~3u; }
u32 request_size(u32 n) { return n + 19 < 31 ? 16 : (n + 19) & ~15u; }

class BigInt : public UnitTest<0x40C000, 0x410000, 0x414000, 0x400000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    reset_world();
  }
};

// ---- records and free lists ------------------------------------------------------------------

TEST_F(BigInt, FirstAllocationMakesTheTableThenTheRecord) {
  const u32 b = static_cast<u32>(run3(kAlloc, nullptr, {kState, 3}).ctx.gpr[v0].lo);
  const u32 table = rd32(kState + 0x4C);
  ASSERT_NE(table, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_EQ(chunk_size(table), request_size(64));
  for (u32 k = 0; k < 16; ++k) EXPECT_EQ(rd32(table + 4 * k), 0u) << k;
  EXPECT_EQ(chunk_size(b), request_size(0x14 + 4 * 8));
  EXPECT_EQ(rd32(b + kNext), 0u);
  EXPECT_EQ(rd32(b + kClass), 3u);
  EXPECT_EQ(rd32(b + kCapacity), 8u);
  EXPECT_EQ(rd32(b + kSignF), 0u);
  EXPECT_EQ(rd32(b + kLength), 0u);
  for (u32 i = 0; i < 8; ++i) EXPECT_EQ(rd32(b + kDigits + 4 * i), 0u);

  // The table is made once.
  const u32 c0 = static_cast<u32>(call(kAlloc, {kState, 0}).v0);
  EXPECT_EQ(rd32(kState + 0x4C), table);
  EXPECT_EQ(chunk_size(c0), request_size(0x14 + 4));
  EXPECT_EQ(rd32(c0 + kCapacity), 1u);
}

TEST_F(BigInt, FreedRecordsComeBackFromTheirOwnClassLastInFirst) {
  const u32 k0a = static_cast<u32>(call(kAlloc, {kState, 0}).v0);
  const u32 k1 = static_cast<u32>(call(kAlloc, {kState, 1}).v0);
  const u32 k0b = static_cast<u32>(call(kAlloc, {kState, 0}).v0);
  const u32 k2 = static_cast<u32>(call(kAlloc, {kState, 2}).v0);
  for (u32 r : {k0a, k1, k0b, k2}) {
    wr32(r + kSignF, 1);
    wr32(r + kLength, 7);
    wr32(r + kDigits, 0xDEAD0000u | r);
  }
  const u32 table = rd32(kState + 0x4C);
  for (u32 r : {k0a, k1, k0b, k2}) {
    const Call f = call(kFree, {kState, r});
    EXPECT_EQ(static_cast<u32>(f.v0), table + 4 * rd32(r + kClass));  // v0 keeps the head's address
  }
  EXPECT_EQ(list_head(0), k0b);
  EXPECT_EQ(rd32(k0b + kNext), k0a);
  EXPECT_EQ(rd32(k0a + kNext), 0u);
  EXPECT_EQ(list_head(1), k1);
  EXPECT_EQ(list_head(2), k2);

  const u32 brk = rd32(kBreakWord);
  const u32 top = rd32(0x4F5A98);
  for (auto [k, want] : {std::pair{0u, k0b}, {0u, k0a}, {2u, k2}, {1u, k1}}) {
    const u32 r = static_cast<u32>(call(kAlloc, {kState, k}).v0);
    EXPECT_EQ(r, want) << "class " << k;
    EXPECT_EQ(rd32(r + kSignF), 0u);
    EXPECT_EQ(rd32(r + kLength), 0u);
    EXPECT_EQ(rd32(r + kClass), k);
    EXPECT_EQ(rd32(r + kCapacity), 1u << k);
    EXPECT_EQ(rd32(r + kDigits), 0xDEAD0000u | r);  // the old digits stay
  }
  EXPECT_EQ(list_head(0), 0u);
  EXPECT_EQ(rd32(0x4F5A98), top);  // nothing came from the heap
  EXPECT_EQ(rd32(kBreakWord), brk);
  const u32 fresh = static_cast<u32>(call(kAlloc, {kState, 0}).v0);
  EXPECT_NE(fresh, k0a);
  EXPECT_NE(fresh, k0b);
}

TEST_F(BigInt, FreeOfZeroChangesNothing) {
  // A table with one record on list 2.
  auto prepare = [] {
    wr32(kState + 0x4C, operand(1));
    wr32(operand(1) + 8, operand(0));
    put_big(operand(0), {1, 2, 3}, 2);
  };
  const harness::Outcome o = run3(kFree, prepare, {kState, 0});
  EXPECT_EQ(o.cycles, 2u + 2);  // from the placed layout: the zero test, the return
  reset_world();
  prepare();
  std::vector<std::vector<u8>> untouched;
  for (const harness::Region& r : world_regions()) untouched.emplace_back(r.data, r.data + r.size);
  EXPECT_TRUE(o.memory == untouched);
}

TEST_F(BigInt, AnExhaustedHeapGivesZeroAndTheUsersStoreThroughZero) {
  // No room for the table: the table word stays 0.
  g_break_limit = rd32(kBreakWord);
  EXPECT_EQ(call(kAlloc, {kState, 0}).v0, 0u);
  EXPECT_EQ(rd32(kState + 0x4C), 0u);

  // Room for the table but not for a record of class 15.
  reset_world();
  ASSERT_NE(call(kAlloc, {kState, 0}).v0, 0u);
  g_break_limit = rd32(kBreakWord);
  EXPECT_EQ(call(kAlloc, {kState, 15}).v0, 0u);
  EXPECT_NE(rd32(kState + 0x4C), 0u);

  // guest_bigint_from_int uses the 0 as a record, as the guest does.
  reset_world();
  g_break_limit = rd32(kBreakWord);
  std::memset(ram(0), 0, 0x20);
  EXPECT_EQ(call(kFromInt, {kState, 0x1234}, {{0x10, 8}}).v0, 0u);  // the count and word of "record" 0
  EXPECT_EQ(rd32(0x14), 0x1234u);
  EXPECT_EQ(rd32(0x10), 1u);
  std::memset(ram(0), 0, 0x20);
}

TEST_F(BigInt, FromIntGivesOneWordOfClassOne) {
  const u32 b = static_cast<u32>(run3(kFromInt, nullptr, {kState, 0xFFFFFFFFu}).ctx.gpr[v0].lo);
  EXPECT_EQ(rd32(b + kClass), 1u);
  EXPECT_EQ(rd32(b + kCapacity), 2u);
  EXPECT_EQ(words_of(b), (Big{0xFFFFFFFFu}));
}

// ---- multiply and add ------------------------------------------------------------------------

struct MulAddCase {
  Big b;
  u32 k, m, add;
};

void check_mul_add(const MulAddCase& t) {
  const u32 b = operand(0);
  const harness::Outcome o = run3(kMulAdd, [&] { put_big(b, t.b, t.k); }, {kState, b, t.m, t.add});
  const u32 r = static_cast<u32>(o.ctx.gpr[v0].lo);
  const Big want = mul_small(t.b, t.m, t.add);
  const bool carried = mul_small(t.b, t.m, 0).size() > t.b.size() || want.size() > t.b.size();
  if (!carried) {
    EXPECT_EQ(r, b);
    EXPECT_EQ(rd32(b + kLength), t.b.size());  // a zero carry leaves the length
    EXPECT_EQ(value_of(b), want) << hex(t.b) << " * " << t.m << " + " << t.add;
    return;
  }
  if (t.b.size() < (1u << t.k)) {
    EXPECT_EQ(r, b);
  } else {
    EXPECT_NE(r, b);
    EXPECT_EQ(rd32(r + kClass), t.k + 1);
    EXPECT_EQ(list_head(t.k), b);  // the old record waits on its list
  }
  EXPECT_EQ(words_of(r), want) << hex(t.b) << " * " << t.m << " + " << t.add;
}

TEST_F(BigInt, MulAddCases) {
  const MulAddCase cases[] = {
      {{5}, 0, 10, 3},                        // 53 in place
      {{0xFFFFFFFFu}, 0, 0xFFFF, 0xFFFF},     // full: into class 1
      {{0xFFFFFFFFu}, 1, 10, 9},              // room for the carry word
      {{0x12345678u, 0x9ABCDEF0u}, 1, 0, 0},  // zero carry: the same record, length 2
      {{0xFFFFFFFFu, 0xFFFFFFFFu}, 1, 0xFFFF, 0},
      {{0, 0, 1}, 2, 10, 7},
  };
  for (const MulAddCase& t : cases) check_mul_add(t);
}

TEST_F(BigInt, MulAddLeavesItsLastStepInRegisters) {
  // 0x345678 * 0x10 + 9: y = 0x56789, z = 0x34 * 0x10 + 5, no carry.
  const harness::Outcome o = run3(kMulAdd, [] { put_big(operand(0), {0x345678}, 0); }, {kState, operand(0), 0x10, 9});
  EXPECT_EQ(o.ctx.gpr[v0].lo, operand(0));
  EXPECT_EQ(o.ctx.gpr[v1].lo, 0x345u);
  EXPECT_EQ(o.ctx.gpr[a0].lo, 0x6789u);
  EXPECT_EQ(o.ctx.gpr[a1].lo, 5u);
  EXPECT_EQ(o.ctx.lo.lo, 0x340u);  // the high half's product
  EXPECT_EQ(o.ctx.hi.lo, 0u);
  EXPECT_EQ(words_of(operand(0)), (Big{0x3456789}));
}

TEST_F(BigInt, MulAddIntoTheNextClassKeepsSignAndDigits) {
  const u32 b = operand(0);
  const harness::Outcome o = run3(kMulAdd, [&] {
    put_big(b, {0x89ABCDEFu, 0xFFFFFFFFu}, 1);
    wr32(b + kSignF, 1);
  }, {kState, b, 0x100, 0x55});
  const u32 r = static_cast<u32>(o.ctx.gpr[v0].lo);
  ASSERT_NE(r, b);
  EXPECT_EQ(rd32(r + kClass), 2u);
  EXPECT_EQ(rd32(r + kCapacity), 4u);
  EXPECT_EQ(rd32(r + kSignF), 1u);
  EXPECT_EQ(words_of(r), (Big{0xABCDEF55u, 0xFFFFFF89u, 0xFF}));
  EXPECT_EQ(list_head(1), b);
}

TEST_F(BigInt, MulAddAgainstTheReference) {
  std::mt19937 rng(106);
  for (int i = 0; i < 60; ++i) {
    const Big b = random_big(rng, 1 + rng() % 12);
    check_mul_add({b, class_for(b.size()) + static_cast<u32>(rng() % 2), static_cast<u32>(rng() % 0x10000),
                   static_cast<u32>(rng() % 0x10000)});
  }
}

TEST_F(BigInt, MulAddChargesSeventeenPerWord) {
  u64 prev = 0;
  for (u32 len = 1; len <= 5; ++len) {
    const Big b(len, 0x01234567u);
    const u64 cy = cycles_on_fresh_world(kMulAdd, [&] { put_big(operand(0), b, 3); }, {kState, operand(0), 1, 0});
    if (len > 1) {
      EXPECT_EQ(cy - prev, 17u) << len;
    }
    prev = cy;
  }
}

// ---- from a digit string --------------------------------------------------------------------

TEST_F(BigInt, FromDigitsSkipsTheDecimalPointAfterNd0) {
  struct Case {
    std::string text;
    u32 nd0, nd;
    u32 klass;
  } cases[] = {
      {"123456789", 9, 9, 0},                // no digit read: t0 alone
      {"123456789.", 9, 9, 0},
      {"1234567890", 10, 10, 1},
      {"123456789012.345", 12, 15, 1},       // digits 10-12, the point skipped, 13 on
      {"123456789.0123456789", 9, 19, 2},    // the point right after the first nine
      {"98765432109876543210.98765432109876543210987654321098765432", 20, 58, 3},
  };
  for (const Case& t : cases) {
    const u32 s = kScratch;
    std::string digits = t.text;
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    const u32 first9 = static_cast<u32>(std::stoul(t.text.substr(0, 9)));
    const harness::Outcome o = run3(
        kFromDigits, [&] { std::memcpy(ram(s), t.text.c_str(), t.text.size() + 1); }, {kState, s, t.nd0, t.nd, first9});
    const u32 r = static_cast<u32>(o.ctx.gpr[v0].lo);
    EXPECT_EQ(words_of(r), from_decimal(digits.substr(0, t.nd))) << t.text;
    EXPECT_EQ(rd32(r + kClass), t.klass) << t.text;
  }
}

TEST_F(BigInt, FromDigitsChargesSevenPerClassStep) {
  // Forty digits before the point, so that nd up to 40 reads the same digits;
  // each class's list holds a record with room for them all, so that the
  // class alone differs.
  const std::string text = "1234567890123456789012345678901234567890.5";
  auto cycles = [&](u32 nd) {
    return cycles_on_fresh_world(kFromDigits, [&] {
      std::memcpy(ram(kScratch), text.c_str(), text.size() + 1);
      const u32 table = operand(2);
      wr32(kState + 0x4C, table);
      for (u32 k = 0; k < 4; ++k) {
        const u32 r = operand(3 + static_cast<int>(k));
        put_big(r, {}, 3);
        wr32(r + kClass, k);
        wr32(table + 4 * k, r);
      }
    }, {kState, kScratch, 40, nd, 123456789},
    // the table and the free records the new one is taken from
    {{operand(2), 16}, {operand(3), 0x1000}, {operand(4), 0x1000}, {operand(5), 0x1000}, {operand(6), 0x1000}});
  };
  EXPECT_EQ(cycles(19) - cycles(10), 7u);  // 2 words: one step, 3 words: two
  EXPECT_EQ(cycles(37) - cycles(19), 7u);  // 5 words: three
  EXPECT_EQ(cycles(9), cycles(1));        // one word: none
}

// ---- multiplication -------------------------------------------------------------------------

TEST_F(BigInt, MulCases) {
  struct Case {
    Big a, b;
    u32 ka, kb;
    u32 klass;
  } cases[] = {
      {{0xFFFFFFFFu}, {0xFFFFFFFFu}, 0, 0, 1},      // {1, FFFFFFFE}
      {{3}, {1, 2, 3}, 0, 2, 2},                     // the longer first; 4 words fit its class
      {{3}, {1, 2, 3, 4}, 0, 2, 3},                  // 5 words do not
      {{1, 2, 3}, {0x10000}, 2, 0, 2},
      {{0}, {0x12345678u}, 0, 0, 1},                 // zero: no word left
  };
  for (const Case& t : cases) {
    const u32 x = operand(0), y = operand(1);
    const harness::Outcome o = run3(kMul, [&] { put_big(x, t.a, t.ka); put_big(y, t.b, t.kb); }, {kState, x, y});
    const u32 r = static_cast<u32>(o.ctx.gpr[v0].lo);
    EXPECT_EQ(words_of(r), mul(trimmed(t.a), trimmed(t.b))) << hex(t.a) << " * " << hex(t.b);
    EXPECT_EQ(rd32(r + kClass), t.klass) << hex(t.a) << " * " << hex(t.b);
    EXPECT_EQ(words_of(x), t.a);
    EXPECT_EQ(words_of(y), t.b);
  }
  EXPECT_EQ(mul({0xFFFFFFFFu}, {0xFFFFFFFFu}), (Big{1, 0xFFFFFFFEu}));
}

TEST_F(BigInt, MulAgainstTheReference) {
  std::mt19937 rng(1060);
  for (int i = 0; i < 60; ++i) {
    const Big x = random_big(rng, 1 + rng() % 9), y = random_big(rng, 1 + rng() % 9);
    const u32 kx = class_for(x.size()), ky = class_for(y.size());
    const harness::Outcome o =
        run3(kMul, [&] { put_big(operand(0), x, kx); put_big(operand(1), y, ky); }, {kState, operand(0), operand(1)});
    const u32 r = static_cast<u32>(o.ctx.gpr[v0].lo);
    ASSERT_EQ(words_of(r), mul(x, y)) << hex(x) << " * " << hex(y);
    const size_t longer = std::max(x.size(), y.size());
    const u32 kl = x.size() >= y.size() ? kx : ky;
    EXPECT_EQ(rd32(r + kClass), kl + ((1u << kl) < x.size() + y.size() ? 1 : 0)) << longer;
  }
}

TEST_F(BigInt, MulChargesPerWordOfTheLongerOperand) {
  // One word more in the longer operand: a zeroed result word (7) and 20 for
  // each non-zero half of the shorter one's word.
  for (auto [w, per_word] : {std::pair{0x00010001u, 47u}, {0x00000001u, 27u}, {0x00010000u, 27u}}) {
    u64 prev = 0;
    for (u32 len = 2; len <= 4; ++len) {
      const Big x(len, 0xFFFFFFFFu);
      const u64 cy = cycles_on_fresh_world(
          kMul, [&] { put_big(operand(0), x, 3); put_big(operand(1), {w}, 0); }, {kState, operand(0), operand(1)});
      if (len > 2) {
        EXPECT_EQ(cy - prev, per_word) << std::hex << w << std::dec << " length " << len;
      }
      prev = cy;
    }
  }
}

TEST_F(BigInt, MulChargesAZeroWordOfTheShorterOperand) {
  // The step (4 at its head, 4 for the high half's test, 4 to advance), one
  // more zeroed result word (7) and one more zero word trimmed (4).
  auto cycles = [](const Big& y) {
    return cycles_on_fresh_world(
        kMul, [&] { put_big(operand(0), Big(4, 0xFFFFFFFFu), 3); put_big(operand(1), y, 2); },
        {kState, operand(0), operand(1)});
  };
  EXPECT_EQ(cycles({0x10001, 0}) - cycles({0x10001}), 23u);
  EXPECT_EQ(cycles({0x10001, 0, 0}) - cycles({0x10001, 0}), 23u);
}

// ---- powers of five ---------------------------------------------------------------------------

TEST_F(BigInt, MulPow5AgainstTheReference) {
  std::mt19937 rng(5);
  for (u32 k : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 13u, 16u, 25u, 64u, 100u, 127u, 255u, 300u}) {
    const Big b = random_big(rng, 1 + rng() % 4);
    const harness::Outcome o = run3(kMulPow5, [&] { put_big(operand(0), b); }, {kState, operand(0), k});
    EXPECT_EQ(words_of(static_cast<u32>(o.ctx.gpr[v0].lo)), mul(b, pow5(k))) << "k " << k;
  }
}

TEST_F(BigInt, MulPow5BuildsTheCacheOnDemand) {
  // k = 0: b itself, and no cache.
  put_big(operand(0), {7});
  EXPECT_EQ(call(kMulPow5, {kState, operand(0), 0}).v0, operand(0));
  EXPECT_EQ(rd32(kState + 0x48), 0u);

  // k = 5: once by 5 from the table, once by 625, which starts the cache.
  const u32 r5 = static_cast<u32>(call(kMulPow5, {kState, operand(0), 5}).v0);
  EXPECT_EQ(words_of(r5), (Big{7 * 3125}));
  const u32 p625 = rd32(kState + 0x48);
  ASSERT_NE(p625, 0u);
  EXPECT_EQ(words_of(p625), (Big{625}));
  EXPECT_EQ(rd32(p625 + kNext), 0u);
  EXPECT_EQ(list_head(0), operand(0));  // the replaced argument was freed

  // k = 12 = 3 * 4: 625 and 5^8, which joins the cache.
  put_big(operand(1), {1});
  const u32 r12 = static_cast<u32>(call(kMulPow5, {kState, operand(1), 12}).v0);
  EXPECT_EQ(words_of(r12), pow5(12));
  EXPECT_EQ(rd32(kState + 0x48), p625);
  const u32 p8 = rd32(p625 + kNext);
  ASSERT_NE(p8, 0u);
  EXPECT_EQ(words_of(p8), (Big{390625}));
  EXPECT_EQ(rd32(p8 + kNext), 0u);

  // The cached powers are used again, not rebuilt.
  put_big(operand(2), {1});
  const u32 brk = rd32(kBreakWord);
  EXPECT_EQ(words_of(static_cast<u32>(call(kMulPow5, {kState, operand(2), 8}).v0)), pow5(8));
  EXPECT_EQ(rd32(p625 + kNext), p8);
  EXPECT_EQ(rd32(p8 + kNext), 0u);
  EXPECT_EQ(rd32(kBreakWord), brk);
}

// ---- left shift ---------------------------------------------------------------------------------

TEST_F(BigInt, ShiftLeftAgainstTheReference) {
  std::mt19937 rng(32);
  for (u32 k : {0u, 1u, 5u, 31u, 32u, 33u, 63u, 64u, 95u, 100u, 200u}) {
    for (size_t len : {1u, 2u, 5u}) {
      const Big b = random_big(rng, len);
      const u32 kb = class_for(len);
      const harness::Outcome o = run3(kShiftLeft, [&] { put_big(operand(0), b, kb); }, {kState, operand(0), k});
      const u32 r = static_cast<u32>(o.ctx.gpr[v0].lo);
      EXPECT_EQ(words_of(r), shl(b, k)) << "k " << k << " " << hex(b);
      u32 klass = kb;
      while ((1u << klass) < k / 32 + len + 1) ++klass;
      EXPECT_EQ(rd32(r + kClass), klass) << "k " << k << " length " << len;
      EXPECT_EQ(list_head(kb), operand(0));  // the argument was freed
    }
  }
}

TEST_F(BigInt, ShiftLeftEdgeCases) {
  run3(kShiftLeft, [] { put_big(operand(0), {0x80000000u}); }, {kState, operand(0), 1});
  EXPECT_EQ(words_of(static_cast<u32>(ps2::live_context.gpr[v0].lo)), (Big{0, 1}));
  const harness::Outcome o = run3(kShiftLeft, [] { put_big(operand(0), {0xDEADBEEFu, 7}); }, {kState, operand(0), 32});
  EXPECT_EQ(words_of(static_cast<u32>(o.ctx.gpr[v0].lo)), (Big{0, 0xDEADBEEFu, 7}));
}

TEST_F(BigInt, ShiftLeftCharges) {
  auto cycles = [](u32 len, u32 k) {
    return cycles_on_fresh_world(kShiftLeft, [&] { put_big(operand(0), Big(len, 0x01010101u), 4); }, {kState, operand(0), k});
  };
  EXPECT_EQ(cycles(3, 1) - cycles(2, 1), 10u);     // a shifted word
  EXPECT_EQ(cycles(3, 32) - cycles(2, 32), 7u);    // a copied word
  EXPECT_EQ(cycles(2, 64) - cycles(2, 32), 7u);    // a zero word
  // Two doublings of a class-0 argument's capacity before the allocation of
  // the same class 2: 7 each.
  auto from_class = [](u32 k) {
    return cycles_on_fresh_world(kShiftLeft, [&] { put_big(operand(0), {1}, k); }, {kState, operand(0), 32});
  };
  EXPECT_EQ(from_class(0) - from_class(2), 14u);
}

// ---- comparison ---------------------------------------------------------------------------------

TEST_F(BigInt, CompareGivesTheLengthDifferenceOrTheTopDifferingWord) {
  struct Case {
    Big a, b;
    i32 want;
  } cases[] = {
      {{1, 2, 3}, {9}, 2},
      {{9}, {1, 2, 3, 4}, -3},
      {{0x7FFFFFFFu}, {0x80000000u}, -1},  // unsigned
      {{0x80000000u}, {0x7FFFFFFFu}, 1},
      {{5, 1, 7}, {4, 1, 7}, 1},           // the lowest word decides
      {{4, 1, 7}, {5, 1, 7}, -1},
      {{4, 1, 7}, {4, 1, 7}, 0},
      {{0}, {0}, 0},
  };
  for (const Case& t : cases) {
    const harness::Outcome o = run3(kCompare, [&] { put_big(operand(0), t.a); put_big(operand(1), t.b); },
                                    {operand(0), operand(1)});
    EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), t.want) << hex(t.a) << " vs " << hex(t.b);
  }
}

TEST_F(BigInt, CompareChargesEightPerEqualWord) {
  auto cycles = [](u32 len) {
    return cycles_on_fresh_world(kCompare, [&] { put_big(operand(0), Big(len, 3)); put_big(operand(1), Big(len, 3)); },
                                 {operand(0), operand(1)});
  };
  EXPECT_EQ(cycles(2) - cycles(1), 8u);
  EXPECT_EQ(cycles(5) - cycles(4), 8u);
}

// ---- subtraction -------------------------------------------------------------------------------

TEST_F(BigInt, SubAgainstTheReference) {
  std::mt19937 rng(19);
  for (int i = 0; i < 60; ++i) {
    Big x = random_big(rng, 1 + rng() % 6), y = random_big(rng, 1 + rng() % 6);
    if (i % 7 == 0) y = x;
    if (i % 7 == 1) {  // equal tops: the difference has leading zero words
      y = x;
      y[0] ^= 1;
    }
    const harness::Outcome o =
        run3(kSub, [&] { put_big(operand(0), x); put_big(operand(1), y); }, {kState, operand(0), operand(1)});
    const u32 r = static_cast<u32>(o.ctx.gpr[v0].lo);
    const int c = cmp(x, y);
    EXPECT_EQ(words_of(operand(0)), x);
    EXPECT_EQ(words_of(operand(1)), y);
    if (c == 0) {
      EXPECT_EQ(words_of(r), (Big{0}));
      EXPECT_EQ(rd32(r + kClass), 0u);
      EXPECT_EQ(rd32(r + kSignF), 0u);
      continue;
    }
    EXPECT_EQ(words_of(r), c > 0 ? sub(x, y) : sub(y, x)) << hex(x) << " - " << hex(y);
    EXPECT_EQ(rd32(r + kSignF), c < 0 ? 1u : 0u);
    EXPECT_EQ(rd32(r + kClass), class_for(c > 0 ? x.size() : y.size()));
  }
}

TEST_F(BigInt, SubCharges) {
  auto cycles = [](const Big& x, const Big& y) {
    return cycles_on_fresh_world(kSub, [&] { put_big(operand(0), x, 3); put_big(operand(1), y, 3); },
                                 {kState, operand(0), operand(1)});
  };
  const Big big{1, 2, 3, 4, 5, 0xFFFFFFFFu};
  // A word of b moves from the second loop (13) to the first (19).
  EXPECT_EQ(cycles(big, {1, 1, 1}) - cycles(big, {1, 1}), 6u);
  // A word more of a only: 13.
  Big bigger = big;
  bigger.push_back(0xFFFFFFFFu);
  EXPECT_EQ(cycles(bigger, {1, 1}) - cycles(big, {1, 1}), 13u);
  // Three zero words trimmed: 7 each (a kept unnormalized on purpose).
  EXPECT_EQ(cycles({5, 0, 0, 0}, {1}) - cycles({5, 0, 0, 1}, {1}), 21u);
}

// ---- bit counts ----------------------------------------------------------------------------------

// The charges of the two bit counts, block by block from the placed layout.
// Leading zeros: each of the four halving tests 4, or 6 when it shifts; the
// bit-31 test 4, 3 more for bit 30 when bit 31 is clear and 1 more when that
// is clear too; 2 to return.
u64 leading_zero_cycles(u32 x) {
  u64 c = 2;
  for (u32 n : {16u, 8u, 4u, 2u}) {
    const bool shifts = (x >> (32 - n)) == 0;
    c += shifts ? 6 : 4;
    if (shifts) x <<= n;
  }
  c += 4;
  if ((x >> 31) == 0) c += 3 + ((x >> 30) == 0 ? 1 : 0);
  return c;
}
// Trailing zeros: a word with one of its low three bits set 8, 11 or 12 by
// the lowest; else 4 to that test, each halving test 3 (5 when it shifts),
// the last bit's test 3 (7 when it shifts), 2 to store and 2 to return (a
// zero word stores nothing).
u64 trailing_zero_cycles(u32 x) {
  if (x & 1) return 8;
  if (x & 2) return 11;
  if (x & 4) return 12;
  u64 c = 4;
  for (u32 n : {16u, 8u, 4u, 2u}) {
    const bool shifts = (x & ((1u << n) - 1)) == 0;
    c += shifts ? 5 : 3;
    if (shifts) x >>= n;
  }
  if (x & 1) return c + 3 + 2 + 2;
  return c + 7 + (x >> 1 == 0 ? 0 : 2) + 2;
}

TEST_F(BigInt, LeadingZeroBits) {
  for (auto [x, want] : {std::pair{0u, 32u}, {1u, 31u}, {0x80000000u, 0u}, {0x10000u, 15u}, {0xFFFFu, 16u},
                         {0x40000000u, 1u}, {0x00FFFFFFu, 8u}}) {
    const harness::Outcome o = run3(kLeadingZeros, nullptr, {sx(x)});
    EXPECT_EQ(o.ctx.gpr[v0].lo, want) << std::hex << x;
  }
  // Cycles from the placed layout: five tests of 4 (6 when the shift runs),
  // then the bit-30 test (3) and 1 more for a zero word, and 2 to return.
  for (auto [x, cycles] : {std::pair{0x80000000u, 4u * 5 + 2}, {1u, 6u * 4 + 4 + 3 + 2}, {0u, 6u * 4 + 4 + 3 + 1 + 2}})
    EXPECT_EQ(run3(kLeadingZeros, nullptr, {sx(x)}).cycles, cycles) << std::hex << x;
  std::mt19937 rng(27);
  for (int i = 0; i < 300; ++i) {
    const u32 x = rng() >> (rng() % 32);
    const Call r = call(kLeadingZeros, {sx(x)});
    EXPECT_EQ(r.v0, static_cast<u64>(std::countl_zero(x))) << std::hex << x;
    EXPECT_EQ(r.cycles, leading_zero_cycles(x)) << std::hex << x;
    EXPECT_EQ(call(kLeadingZeros, {x}).v0, static_cast<u64>(std::countl_zero(x))) << std::hex << x;  // zero-extended
  }
}

TEST_F(BigInt, TrailingZeroBitsShiftTheWord) {
  struct Case {
    u32 x, want, stored;
  } cases[] = {
      {8, 3, 1}, {0x80000000u, 31, 1}, {0, 32, 0}, {0x12345, 0, 0x12345}, {2, 1, 1}, {0xC, 2, 3}, {0x30000, 16, 3},
  };
  const u32 w = kOperands;
  for (const Case& t : cases) {
    const harness::Outcome o = run3(kTrailingZeros, [&] { wr32(w, t.x); }, {w});
    EXPECT_EQ(o.ctx.gpr[v0].lo, t.want) << std::hex << t.x;
    EXPECT_EQ(rd32(w), t.stored) << std::hex << t.x;
    EXPECT_EQ(o.cycles, trailing_zero_cycles(t.x)) << std::hex << t.x;
  }
  // The model's sums for the paths of the table, counted by hand: an odd
  // word, bit 1, bit 2; 8 (4 + 3 + 3 + 3 + 5 + 7 + 2 + 2); 0x30000 (4 + 5 +
  // 3 + 3 + 3 + 3 + 2 + 2); 0 (4 + 5 + 5 + 5 + 5 + 7 + 2).
  EXPECT_EQ(trailing_zero_cycles(1), 8u);
  EXPECT_EQ(trailing_zero_cycles(2), 11u);
  EXPECT_EQ(trailing_zero_cycles(0xC), 12u);
  EXPECT_EQ(trailing_zero_cycles(8), 29u);
  EXPECT_EQ(trailing_zero_cycles(0x30000), 25u);
  EXPECT_EQ(trailing_zero_cycles(0), 33u);
  std::mt19937 rng(28);
  for (int i = 0; i < 300; ++i) {
    const u32 x = (rng() | 1) << (rng() % 32);
    wr32(w, x);
    const Call r = call(kTrailingZeros, {w});
    EXPECT_EQ(r.v0, static_cast<u64>(std::countr_zero(x))) << std::hex << x;
    EXPECT_EQ(rd32(w), x >> std::countr_zero(x)) << std::hex << x;
    EXPECT_EQ(r.cycles, trailing_zero_cycles(x)) << std::hex << x;
  }
}

// ---- doubles and big integers ----------------------------------------------------------------------

struct Split {
  Big m;
  i32 e;
  i32 nbits;
};
// The host's exact decomposition: |d| = m * 2^e with m odd, and m's bit count.
Split host_split(u64 pattern) {
  const u32 field = static_cast<u32>(pattern >> 52) & 0x7FF;
  u64 m = pattern & 0xFFFFFFFFFFFFFull;
  i32 e = field ? static_cast<i32>(field) - 1075 : -1074;
  if (field) m |= u64{1} << 52;
  const int tz = std::countr_zero(m);
  m >>= tz;
  e += tz;
  return {from_u64(m), e, static_cast<i32>(std::bit_width(m))};
}

TEST_F(BigInt, DoubleToBigintAgainstTheHostDecomposition) {
  std::vector<u64> patterns = {bits(1.0), bits(-2.0), bits(0.1), bits(3.0), bits(1e300), bits(1e-300),
                               bits(123456789.0), 0x7FEFFFFFFFFFFFFFull, 0x0010000000000000ull,
                               0x3FF0000000000001ull, 0x4330000000000000ull, 0xC340000000000000ull,
                               // subnormals
                               1, 0x000FFFFFFFFFFFFFull, 0x0000000100000000ull, 0x8000000000000003ull,
                               0x0008000000000000ull};
  std::mt19937_64 rng(64);
  for (int i = 0; i < 150; ++i) {
    u64 p = rng();
    if ((p >> 52 & 0x7FF) == 0x7FF) p ^= u64{1} << 62;
    if (i % 5 == 0) p &= ~(rng() % 2 ? 0xFFFFFFFFull : 0xFFFFFFFFFull);  // trailing zeros past the low word
    patterns.push_back(p);
  }
  const u32 pe = kScratch, pbits = kScratch + 4;
  for (u64 p : patterns) {
    if ((p & 0x7FFFFFFFFFFFFFFFull) == 0) continue;
    const harness::Outcome o = run3(kDoubleToBig, nullptr, {kState, p, pe, pbits});
    const Split want = host_split(p);
    const u32 r = static_cast<u32>(o.ctx.gpr[v0].lo);
    EXPECT_EQ(words_of(r), want.m) << std::hex << p;
    EXPECT_EQ(static_cast<i32>(rd32(pe)), want.e) << std::hex << p;
    EXPECT_EQ(static_cast<i32>(rd32(pbits)), want.nbits) << std::hex << p;
    EXPECT_EQ(rd32(r + kClass), 1u);
  }
}

TEST_F(BigInt, DoubleToBigintOfZero) {
  // Trailing zeros of a zero word count 32: e = 64 - 1074, no bits, one zero word.
  const harness::Outcome o = run3(kDoubleToBig, nullptr, {kState, 0, kScratch, kScratch + 4});
  EXPECT_EQ(words_of(static_cast<u32>(o.ctx.gpr[v0].lo)), (Big{0}));
  EXPECT_EQ(static_cast<i32>(rd32(kScratch)), -1010);
  EXPECT_EQ(static_cast<i32>(rd32(kScratch + 4)), 0);
}

// The leading 53 bits of b, truncated, as a double in [1, 2).
u64 host_leading_bits(const Big& b) {
  const u32 n = bit_length(b);
  u64 m = 0;
  for (u32 i = 0; i < 53; ++i) {
    m <<= 1;
    if (n >= 1 + i) {
      const u32 bit = n - 1 - i;
      m |= (b[bit / 32] >> (bit % 32)) & 1;
    }
  }
  return 0x3FF0000000000000ull | (m & 0xFFFFFFFFFFFFFull);
}

TEST_F(BigInt, BigintToDoubleTakesTheLeadingBits) {
  std::vector<Big> cases = {{1}, {0xFFFFFFFFu}, {0x7FF}, {0x800}, {0xFFF}, {0x1FFFFF}, {0x200000},
                            {0x12345678u, 0x1}, {0xFFFFFFFFu, 0xFFFFFFFFu, 0x400}, {0, 0, 1}};
  std::mt19937 rng(53);
  for (int i = 0; i < 80; ++i) {
    Big b = random_big(rng, 1 + rng() % 5);
    b.back() >>= rng() % 32;
    if (b.back() == 0) b.back() = 1;
    cases.push_back(b);
  }
  const u32 pk = kScratch;
  for (const Big& b : cases) {
    const harness::Outcome o = run3(kToDouble, [&] { put_big(operand(0), b); }, {operand(0), pk});
    EXPECT_EQ(o.ctx.gpr[v0].lo, host_leading_bits(b)) << hex(b);
    EXPECT_EQ(rd32(pk), static_cast<u32>(std::bit_width(b.back()))) << hex(b);
  }
  EXPECT_EQ(host_leading_bits({1}), bits(1.0));
}

TEST_F(BigInt, RatioAgainstHostDivision) {
  std::mt19937 rng(69);
  for (int i = 0; i < 80; ++i) {
    Big x = random_big(rng, 1 + rng() % 4), y = random_big(rng, 1 + rng() % 4);
    x.back() >>= rng() % 32;
    y.back() >>= rng() % 32;
    if (x.back() == 0) x.back() = 1;
    if (y.back() == 0) y.back() = 1;
    const int k = static_cast<int>(bit_length(x)) - static_cast<int>(bit_length(y));
    const double da = std::bit_cast<double>(host_leading_bits(x)), db = std::bit_cast<double>(host_leading_bits(y));
    const double want = k > 0 ? std::ldexp(da, k) / db : da / std::ldexp(db, -k);
    const harness::Outcome o =
        run3(kRatio, [&] { put_big(operand(0), x); put_big(operand(1), y); }, {operand(0), operand(1)});
    EXPECT_EQ(o.ctx.gpr[v0].lo, bits(want)) << hex(x) << " / " << hex(y);
  }
}

TEST_F(BigInt, Pow10FromTheTableThenByRepeatedMultiplication) {
  for (i32 n = 0; n < 24; ++n) {
    const harness::Outcome o = run3(kPow10, nullptr, {sx(static_cast<u32>(n))});
    EXPECT_EQ(o.ctx.gpr[v0].lo, rd64(kTens + 8 * n)) << n;
  }
  // Below 0 the word before the table.
  EXPECT_EQ(run3(kPow10, nullptr, {sx(static_cast<u32>(-1))}).ctx.gpr[v0].lo, rd64(kTens - 8));
  for (i32 n : {24, 25, 31, 50, 100, 200, 308}) {
    double v = 1.0;
    for (i32 i = 0; i < n; ++i) v *= 10.0;
    const harness::Outcome o = run3(kPow10, nullptr, {sx(static_cast<u32>(n))});
    EXPECT_EQ(o.ctx.gpr[v0].lo, bits(v)) << n;
  }
}

TEST_F(BigInt, Pow10Charges) {
  auto cycles = [](i32 n) { return cycles_on_fresh_world(kPow10, [] {}, {sx(static_cast<u32>(n))}); };
  const u64 table = cycles(0);
  for (i32 n = 1; n < 24; ++n) EXPECT_EQ(cycles(n), table) << n;
  // Each multiplication: 6 and what the soft multiply charges for it.
  for (i32 n = 24; n < 30; ++n) {
    double v = 1.0;
    for (i32 i = 0; i < n; ++i) v *= 10.0;
    const u64 dmul = cycles_on_fresh_world(kDmul, [] {}, {bits(v), bits(10.0)});
    EXPECT_EQ(cycles(n + 1) - cycles(n), 6 + dmul) << n;
  }
}

// ---- charged cycles of every routine -------------------------------------------------------------


// A table the test makes at operand(2) with two records on each list 0..3
// (operands 3 to 10), so that an allocation of those classes takes its list's
// head without the heap.
void stock_lists() {
  const u32 table = operand(2);
  wr32(kState + 0x4C, table);
  for (u32 k = 0; k < 4; ++k) {
    const u32 first = operand(3 + 2 * static_cast<int>(k)), second = operand(4 + 2 * static_cast<int>(k));
    put_big(first, {}, k);
    put_big(second, {}, k);
    wr32(first + kNext, second);
    wr32(table + 4 * k, first);
  }
}
// The head of list k as stock_lists leaves it.
u32 stocked(u32 k) { return operand(3 + 2 * static_cast<int>(k)); }

// What the routines of other families charge for the calls made here, by
// running them on the same world with the same arguments (their own tests
// assert their charges): calloc requests in order, a copy, a division, and
// the chain of multiplications by 10.0 from 1.0.
u64 calloc_cycles(const std::function<void()>& prepare, std::initializer_list<std::pair<u32, u32>> requests) {
  harness::reset_run();
  reset_world();
  if (prepare) prepare();
  u64 c = 0;
  for (auto [n, size] : requests) c += call(kCalloc, {kState, n, size}).cycles;
  return c;
}
u64 other_cycles(u32 start, const std::vector<u64>& args) {
  harness::reset_run();
  reset_world();
  return call(start, args).cycles;
}
u64 tens_chain_cycles(u32 steps) {
  u64 c = 0, v = bits(1.0);
  for (u32 i = 0; i < steps; ++i) {
    harness::reset_run();
    const Call r = call(kDmul, {v, bits(10.0)});
    c += r.cycles;
    v = r.v0;
  }
  return c;
}

// Counted block by block from the placed layout of the unit as written: one
// a word on the path taken, delay slots and the no-op words included, plus
// the callees' charges.
//   alloc from its list 23: 8 to the table test, 8 to unlink the head, 2 to
//     clear length and sign, 5 to return;
//   free 11: 9 to link the record, 2 to return;
//   mul_add of one word without a carry out 44: 16 to the loop, 17 the word
//     (stated), 2 the carry test, 9 to return;
//   mul of two one-word values, only the low half of the shorter one's word
//     not zero, 121 and the allocation: 15 to the length test, 6 to the
//     allocation's call, 11 to the zero loop, 7 a result word zeroed (stated)
//     and 3 out of it, 13 to the outer step, 8 into the low half's loop, 20
//     its word (stated) and 1 for the carry store, 4 past the zero high
//     half, 4 + 1 out of the outer loop, 4 to trim the zero top word (stated)
//     and 4 to stop, 13 to return;
//   compare 7 for unequal lengths (5 to the test, 2 to return); of one equal
//     word 21 (7 to the loop, 4 into it, 8 the word (stated), 2 to return);
//     of one differing word 22 (6 and 5 to return from the mismatch).
constexpr u64 kAllocList = 8 + 8 + 2 + 5, kFreeRecord = 9 + 2, kMulAddWord = 16 + 17 + 2 + 9;
constexpr u64 kMulLow = 15 + 6 + kAllocList + 11 + 2 * 7 + 3 + 13 + 8 + 20 + 1 + 4 + 4 + 1 + 4 + 4 + 13;
constexpr u64 kCompareLengths = 5 + 2, kCompareEqual = 7 + 4 + 8 + 2, kCompareDiffer = 7 + 4 + 6 + 5;
constexpr u64 kFromIntCycles = 6 + kAllocList + 7;  // 6 to the allocation, 7 to store and return

// guest_bigint_to_double of a record whose top word is y: 16 to the bit
// count's call and 12 to return, and between them by the leading zeros k:
// below 11 13 and 6 (no word below); above 11 6 to that test, 3 (5 with a
// word below), 11 and 4; exactly 11, 6, 3, 3 and 2.
u64 to_double_cycles(u32 y, bool word_below) {
  const u32 k = static_cast<u32>(std::countl_zero(y));
  const u64 body = k < 11 ? 13 + 6 : k > 11 ? 6 + (word_below ? 5 : 3) + 11 + 4 : 6 + 3 + 3 + 2;
  return 16 + leading_zero_cycles(y) + body + 12;
}

TEST_F(BigInt, ChargedCyclesOfEveryRoutine) {
  struct Case {
    const char* what;
    u32 start;
    std::function<void()> prepare;
    std::vector<u64> args;
    u64 cycles;
  };
  auto with = [](std::function<void()> more) {
    return [more] {
      stock_lists();
      if (more) more();
    };
  };
  const auto empty_list5 = [] {
    stock_lists();
    wr32(operand(2) + 4 * 5, 0);
  };
  const Case cases[] = {
      {"alloc, from its list", kAlloc, stock_lists, {kState, 2}, kAllocList},
      // 8 to the table test, 5 to the list's, 6 to calloc, 4 to store class
      // and capacity, 2 and 5.
      {"alloc, from the heap", kAlloc, empty_list5, {kState, 5},
       8 + 5 + 6 + 4 + 2 + 5 + calloc_cycles(empty_list5, {{1, 0x14 + 4 * 32}})},
      // 11 to the table's calloc, 3 to store and test it, then as above.
      {"alloc, first on the state", kAlloc, nullptr, {kState, 3},
       11 + 3 + 5 + 6 + 4 + 2 + 5 + calloc_cycles(nullptr, {{4, 16}, {1, 0x14 + 4 * 8}})},
      {"free", kFree, with([] { put_big(operand(0), {1}, 1); }), {kState, operand(0)}, kFreeRecord},
      {"from_int", kFromInt, stock_lists, {kState, 0x1234}, kFromIntCycles},
      {"mul_add, no carry out", kMulAdd, with([] { put_big(operand(0), {5}, 0); }), {kState, operand(0), 10, 3},
       kMulAddWord},
      // 4 to the room test, 6 to store the carry word and the length.
      {"mul_add, carry into the room", kMulAdd, with([] { put_big(operand(0), {0xFFFFFFFFu}, 1); }),
       {kState, operand(0), 10, 9}, 16 + 17 + 2 + 4 + 6 + 9},
      // 4 + 4 to the allocation, 7 to the copy of sign, length and the word,
      // 3 to the free, then 6 and 9.
      {"mul_add, into the next class", kMulAdd, with([] { put_big(operand(0), {0xFFFFFFFFu}, 0); }),
       {kState, operand(0), 10, 9},
       16 + 17 + 2 + 4 + 4 + kAllocList + 7 + other_cycles(kMemcpy, {stocked(1) + kSignF, operand(0) + kSignF, 12}) +
           3 + kFreeRecord + 6 + 9},
      // nd = 9: 26 to the class loop and 3 out of it, 6 to the allocation, 7
      // to the nd0 test, 4 to the nd test, 10 to return; nd = nd0 = 10 one
      // class step (7, stated), 7 into the digit loop, 6 to its mul_add, 5
      // after it.
      {"from_digits, nine digits", kFromDigits, with([] { std::memcpy(ram(kScratch), "123456789", 10); }),
       {kState, kScratch, 9, 9, 123456789}, 26 + 3 + 6 + kAllocList + 7 + 4 + 10},
      {"from_digits, ten digits", kFromDigits, with([] { std::memcpy(ram(kScratch), "1234567890", 11); }),
       {kState, kScratch, 10, 10, 123456789}, 26 + 7 + 3 + 6 + kAllocList + 7 + 6 + kMulAddWord + 5 + 4 + 10},
      {"mul, low half", kMul, with([] { put_big(operand(0), {3}, 0); put_big(operand(1), {5}, 0); }),
       {kState, operand(0), operand(1)}, kMulLow},
      // The swap 4 more (19); the longer one's second word 20 more in the
      // loop and a third result word zeroed.
      {"mul, longer second", kMul, with([] { put_big(operand(0), {3}, 0); put_big(operand(1), {5, 1}, 1); }),
       {kState, operand(0), operand(1)}, kMulLow + 4 + 7 + 20},
      // Only the high half: 4 past the low half, 11 into its loop, 20 + 1.
      {"mul, high half", kMul, with([] { put_big(operand(0), {3}, 0); put_big(operand(1), {0x50000}, 0); }),
       {kState, operand(0), operand(1)}, kMulLow - 8 - 21 - 4 + 4 + 11 + 21},
      // Both halves: 11 into the high half's loop and 20 + 1 instead of 4.
      {"mul, both halves", kMul, with([] { put_big(operand(0), {7}, 0); put_big(operand(1), {0x5F5E1}, 1); }),
       {kState, operand(0), operand(1)}, kMulLow - 4 + 11 + 21},
      // k = 0: 11 to the k & 3 test, 3 to k / 4's, 8 to return.
      {"mul_pow5, k = 0", kMulPow5, with([] { put_big(operand(0), {7}, 0); }), {kState, operand(0), 0}, 11 + 3 + 8},
      // k = 1: 19 to the table's multiplier, 1 after it.
      {"mul_pow5, k = 1", kMulPow5, with([] { put_big(operand(0), {7}, 1); }), {kState, operand(0), 1},
       19 + kMulAddWord + 1 + 3 + 8},
      // k = 4, no cache: 9 to start it with 625, 4 to store it, 6 to the
      // multiplication, 4 to the free, 3 to k's test.
      {"mul_pow5, k = 4, the cache started", kMulPow5, with([] { put_big(operand(0), {7}, 0); }),
       {kState, operand(0), 4}, 11 + 9 + kFromIntCycles + 4 + 6 + kMulLow + 4 + kFreeRecord + 3 + 8},
      {"mul_pow5, k = 4, cached", kMulPow5, with([] {
         put_big(operand(0), {7}, 0);
         put_big(operand(1), {625}, 1);
         wr32(kState + 0x48, operand(1));
       }), {kState, operand(0), 4}, 11 + 6 + 6 + kMulLow + 4 + kFreeRecord + 3 + 8},
      // k = 8 with only 625 cached: 3 past the clear bit, 3 back to the next
      // power, 6 to square 625, 2 + 1 to link 5^8, 6 to multiply by it (both
      // halves of 390625 are not zero).
      {"mul_pow5, k = 8, a square joins the cache", kMulPow5, with([] {
         put_big(operand(0), {7}, 0);
         put_big(operand(1), {625}, 1);
         wr32(kState + 0x48, operand(1));
       }), {kState, operand(0), 8},
       11 + 6 + 3 + 3 + 6 + kMulLow + 2 + 1 + 6 + (kMulLow - 4 + 11 + 21) + 4 + kFreeRecord + 3 + 8},
      // k = 1 of one word: 22 to the class loop, 7 a step (stated) and 3 out,
      // 6 to the allocation, 5 to the zero loop and 3 out (no zero word), 9
      // into the shift loop, 10 its word (stated) and 3 (no carry word), 4 to
      // the free, 11 to return; k = 32: 7 one zero word, 3, 5 to the copy
      // loop, 7 its word (stated).
      {"shift_left, k = 1", kShiftLeft, with([] { put_big(operand(0), {3}, 0); }), {kState, operand(0), 1},
       22 + 7 + 3 + 6 + kAllocList + 5 + 3 + 9 + 10 + 3 + 4 + kFreeRecord + 11},
      {"shift_left, k = 32", kShiftLeft, with([] { put_big(operand(0), {3}, 1); }), {kState, operand(0), 32},
       22 + 7 + 3 + 6 + kAllocList + 5 + 7 + 3 + 5 + 7 + 4 + kFreeRecord + 11},
      {"compare, lengths differ", kCompare, [] { put_big(operand(0), {1, 2}); put_big(operand(1), {1}); },
       {operand(0), operand(1)}, kCompareLengths},
      {"compare, equal", kCompare, [] { put_big(operand(0), {1}); put_big(operand(1), {1}); },
       {operand(0), operand(1)}, kCompareEqual},
      {"compare, below", kCompare, [] { put_big(operand(0), {1}); put_big(operand(1), {2}); },
       {operand(0), operand(1)}, kCompareDiffer},
      // Equal: 12 to the comparison, 5 to the allocation, 4 and 7 to return.
      {"sub, equal", kSub, with([] { put_big(operand(0), {5}, 0); put_big(operand(1), {5}, 0); }),
       {kState, operand(0), operand(1)}, 12 + kCompareEqual + 5 + kAllocList + 4 + 7},
      // a > b: 2 + 2 past the swap, 5 to the allocation, 13 to the first
      // loop, 19 its word (stated) and 3 out, 5 to the trim loop, 5 to stop
      // at a word that is not zero, 2 and 7; a < b 3 more for the swap.
      {"sub, a > b", kSub, with([] { put_big(operand(0), {7}, 0); put_big(operand(1), {5}, 0); }),
       {kState, operand(0), operand(1)}, 12 + kCompareDiffer + 2 + 2 + 5 + kAllocList + 13 + 19 + 3 + 5 + 5 + 2 + 7},
      {"sub, a < b", kSub, with([] { put_big(operand(0), {5}, 0); put_big(operand(1), {7}, 0); }),
       {kState, operand(0), operand(1)}, 12 + kCompareDiffer + 2 + 5 + 5 + kAllocList + 13 + 19 + 3 + 5 + 5 + 2 + 7},
      {"to_double, k < 11", kToDouble, [] { put_big(operand(0), {0xFFFFFFFFu}); }, {operand(0), kScratch},
       to_double_cycles(0xFFFFFFFFu, false)},
      {"to_double, k > 11", kToDouble, [] { put_big(operand(0), {1}); }, {operand(0), kScratch},
       to_double_cycles(1, false)},
      {"to_double, k > 11, a word below", kToDouble, [] { put_big(operand(0), {1, 1}); }, {operand(0), kScratch},
       to_double_cycles(1, true)},
      {"to_double, k = 11", kToDouble, [] { put_big(operand(0), {0x1FFFFF}); }, {operand(0), kScratch},
       to_double_cycles(0x1FFFFF, false)},
      // 13 to the allocation; 12 past the exponent field (11 for a
      // subnormal); a zero low word 5 and 3 to the high part's count, then 5;
      // else 14 to the low word's count (its no-op words included), 10 when
      // it shifts (4 when not) and 6; then 8 for a normal value and 11 to
      // return, or 2 + 5 to count the top word's bits and 3.
      {"double_to_bigint, 1.0", kDoubleToBig, stock_lists, {kState, bits(1.0), kScratch, kScratch + 4},
       13 + kAllocList + 12 + 5 + 3 + trailing_zero_cycles(0x100000) + 5 + 8 + 11},
      {"double_to_bigint, 0.1", kDoubleToBig, stock_lists, {kState, bits(0.1), kScratch, kScratch + 4},
       13 + kAllocList + 12 + 14 + trailing_zero_cycles(0x9999999A) + 10 + 6 + 8 + 11},
      {"double_to_bigint, odd", kDoubleToBig, stock_lists, {kState, 0x3FF0000000000001ull, kScratch, kScratch + 4},
       13 + kAllocList + 12 + 14 + trailing_zero_cycles(1) + 4 + 6 + 8 + 11},
      {"double_to_bigint, subnormal", kDoubleToBig, stock_lists, {kState, 1, kScratch, kScratch + 4},
       13 + kAllocList + 11 + 14 + trailing_zero_cycles(1) + 4 + 6 + 2 + 5 + leading_zero_cycles(1) + 3 + 11},
      // 9 and 4 to the two conversions, 10 to the scale's test, 6 to move it
      // into b's exponent (7 more into a's when it is positive), 6 to the
      // division, 6 to return.
      {"ratio, 1 / 1", kRatio, [] { put_big(operand(0), {1}); put_big(operand(1), {1}); }, {operand(0), operand(1)},
       9 + 2 * to_double_cycles(1, false) + 4 + 10 + 6 + 6 + other_cycles(kDdiv, {bits(1.0), bits(1.0)}) + 6},
      {"ratio, 3 / 1", kRatio, [] { put_big(operand(0), {3}); put_big(operand(1), {1}); }, {operand(0), operand(1)},
       9 + to_double_cycles(3, false) + 4 + to_double_cycles(1, false) + 10 + 7 + 6 +
           other_cycles(kDdiv, {bits(3.0), bits(1.0)}) + 6},
      // From the table: 6 to the test, 6 to load, 4 to return. n = 24: 6, 4
      // into the loop, 6 a step (stated) with its multiplication, 4.
      {"pow10, from the table", kPow10, nullptr, {23}, 6 + 6 + 4},
      {"pow10, 24", kPow10, nullptr, {24}, 6 + 4 + 24 * 6 + tens_chain_cycles(24) + 4},
  };
  for (const Case& k : cases) {
    const harness::Outcome o = run3(k.start, k.prepare, k.args);
    EXPECT_EQ(o.cycles, k.cycles) << k.what;
  }
}

// ---- signed and unsigned forms -------------------------------------------------------------------

// One pass of guest_bigint_mul_add over the words as the guest makes it: each
// product's low word only, 32-bit sums; the carry out.
u32 mul_add_pass(Big& w, u32 m, u32 carry) {
  for (u32& x : w) {
    const u32 y = (x & 0xFFFFu) * m + carry;
    const u32 z = (x >> 16) * m + (y >> 16);
    carry = z >> 16;
    x = (z << 16) | (y & 0xFFFFu);
  }
  return carry;
}

// m and the carry with bit 31 set: the products keep their low words, and the
// last high-half product leaves HI as a signed multiply does.
TEST_F(BigInt, MulAddWithAMultiplierOrCarryWithBit31) {
  struct Case {
    Big b;
    u32 m, add;
  } cases[] = {
      {{0x12345678u}, 0xFFFFFFF6u, 3},            // m = -10
      {{0x0000FFFFu, 0x80008000u}, 0x80000000u, 0},
      {{0x00010001u}, 7, 0xFFFFFF85u},             // a carry of -123
  };
  for (const Case& t : cases) {
    const u32 b = operand(0);
    const harness::Outcome o = run3(kMulAdd, [&] { put_big(b, t.b, 3); }, {kState, b, t.m, t.add});
    Big want = t.b;
    const u32 carry = mul_add_pass(want, t.m, t.add);
    if (carry) want.push_back(carry);
    SCOPED_TRACE(hex(t.b) + " m " + std::to_string(t.m) + " add " + std::to_string(t.add));
    EXPECT_EQ(o.ctx.gpr[v0].lo, b);  // room in class 3
    EXPECT_EQ(words_of(b), want);
    const i64 last = static_cast<i64>(t.b.back() >> 16) * static_cast<i32>(t.m);
    EXPECT_EQ(o.ctx.hi.lo, sx(static_cast<u32>(static_cast<u64>(last) >> 32)));
    EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(last)));
  }
}

// A length of -1 runs the word loop once (1 is not below -1), and the carry
// finds room (-1 is below the capacity): it lands at index -1, the length
// word, which then takes -1 + 1.
TEST_F(BigInt, MulAddWithALengthOfMinusOne) {
  const u32 b = operand(0);
  const harness::Outcome o = run3(kMulAdd, [&] {
    put_big(b, {0xFFFF0001u, 0x5555}, 1);
    wr32(b + kLength, 0xFFFFFFFFu);
  }, {kState, b, 0x10, 2});
  Big w = {0xFFFF0001u};
  const u32 carry = mul_add_pass(w, 0x10, 2);
  ASSERT_NE(carry, 0u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, b);
  EXPECT_EQ(rd32(b + kDigits), w[0]);
  EXPECT_EQ(rd32(b + kDigits + 4), 0x5555u);  // not reached
  EXPECT_EQ(rd32(b + kLength), 0u);
  EXPECT_EQ(rd32(b + kClass), 1u);
  EXPECT_EQ(rd32(b + kCapacity), 2u);
  EXPECT_EQ(rd32(kState + 0x4C), 0u);  // nothing allocated
  // One word, the carry's test, the room test and the append: as a
  // one-word record with room for its carry.
  const u64 one_word = cycles_on_fresh_world(kMulAdd, [&] { put_big(b, {0xFFFF0001u}, 1); }, {kState, b, 0x10, 2});
  EXPECT_EQ(o.cycles, one_word);
}

// Negative digit counts: (nd + 8) / 9 is a signed division (-12 / 9 = -1,
// -1 / 9 = 0), no class step, nd0 below 10 and 9 not below nd: the first
// nine digits' value alone, with no digit read.
TEST_F(BigInt, FromDigitsWithNegativeCounts) {
  struct Case {
    u32 nd0, nd;
  } cases[] = {
      {static_cast<u32>(-5), static_cast<u32>(-20)},
      {0x80000000u, static_cast<u32>(-9)},
  };
  const u64 alone = cycles_on_fresh_world(kFromDigits, [] { std::memcpy(ram(kScratch), "1", 2); },
                                          {kState, kScratch, 9, 9, 0x8765});
  for (const Case& t : cases) {
    const harness::Outcome o = run3(kFromDigits, [] { std::memcpy(ram(kScratch), "\xB5\xB5", 3); },
                                    {kState, kScratch, t.nd0, t.nd, 0x80004321u});
    const u32 r = static_cast<u32>(o.ctx.gpr[v0].lo);
    EXPECT_EQ(rd32(r + kClass), 0u) << t.nd;
    EXPECT_EQ(words_of(r), (Big{0x80004321u})) << t.nd;
    EXPECT_EQ(o.cycles, alone) << t.nd;
  }
}

// Digit bytes are loaded signed: a byte of 0xB5 adds 0xFFFFFFB5 - 0x30, before
// the decimal point and after it.
TEST_F(BigInt, FromDigitsReadsDigitBytesSigned) {
  struct Case {
    std::string text;
    u32 nd0, nd;
  } cases[] = {
      {"123456789\xB5" "1", 11, 11},
      {"123456789.\xB5\xF0", 9, 11},
  };
  for (const Case& t : cases) {
    const harness::Outcome o = run3(
        kFromDigits, [&] { std::memcpy(ram(kScratch), t.text.c_str(), t.text.size() + 1); },
        {kState, kScratch, t.nd0, t.nd, 123456789});
    Big want = {123456789};
    const size_t from = t.nd0 >= 10 ? 9 : 10;
    for (size_t i = from; i < t.text.size(); ++i) {
      const u32 d = static_cast<u32>(static_cast<i32>(static_cast<int8_t>(t.text[i])) - 0x30);
      const u32 carry = mul_add_pass(want, 10, d);
      if (carry) want.push_back(carry);
    }
    EXPECT_EQ(words_of(static_cast<u32>(o.ctx.gpr[v0].lo)), want) << hex(want);
  }
}

// The guest's shift: n = k >> 5 (arithmetic), k & 31, n + length + 1 words
// sized for, the carry word kept only when not 0; a negative n writes from
// word 0 and shortens the length.
struct GuestShift {
  Big words;   // as written, from word 0
  u32 length;  // as stored
};
GuestShift guest_shift(const Big& b, i32 k) {
  const i32 n = k >> 5;
  const u32 s = static_cast<u32>(k) & 31;
  i32 n1 = n + static_cast<i32>(b.size()) + 1;
  Big w(n > 0 ? static_cast<size_t>(n) : 0, 0);
  if (s == 0) {
    for (u32 x : b) w.push_back(x);
  } else {
    u32 carry = 0;
    for (u32 x : b) {
      w.push_back((x << s) | carry);
      carry = x >> (32 - s);
    }
    w.push_back(carry);
    if (carry) ++n1;
  }
  return {w, static_cast<u32>(n1 - 1)};
}

// Negative shift counts: n = k >> 5 is negative, so no zero words (0 is not
// below n) and no class step (n + length + 1 is at most the capacity).
TEST_F(BigInt, ShiftLeftByANegativeCount) {
  struct Case {
    Big b;
    u32 k;
    i32 k_signed;
  } cases[] = {
      {{0x80000001u, 0x40000000u}, 0xFFFFFFFFu, -1},  // n -1, by 31: the carry word shortens by one
      {{0x12345678u, 0x9ABCDEF0u}, 0xFFFFFF80u, -128},  // n -4, by 0: a copy, length -2
      {{0xF0000001u}, 0xFFFFFFE4u, -28},               // n -1, by 4
  };
  for (const Case& t : cases) {
    const u32 b = operand(0);
    const harness::Outcome o = run3(kShiftLeft, [&] { put_big(b, t.b, 2); }, {kState, b, t.k});
    const u32 r = static_cast<u32>(o.ctx.gpr[v0].lo);
    const GuestShift want = guest_shift(t.b, t.k_signed);
    SCOPED_TRACE("k " + std::to_string(t.k_signed));
    EXPECT_EQ(rd32(r + kClass), 2u);  // the argument's class
    EXPECT_EQ(rd32(r + kLength), want.length);
    for (size_t i = 0; i < want.words.size(); ++i)
      EXPECT_EQ(rd32(r + kDigits + 4 * static_cast<u32>(i)), want.words[i]) << i;
    EXPECT_EQ(list_head(2), b);  // the argument was freed
  }
  // -1 shifts by 31 as 31 does, with the same class and no zero word.
  auto cycles = [](u32 k) {
    return cycles_on_fresh_world(kShiftLeft, [&] { put_big(operand(0), {0x80000001u, 0x40000000u}, 2); },
                                 {kState, operand(0), k});
  };
  EXPECT_EQ(cycles(0xFFFFFFFFu), cycles(31));
}

// Equal lengths of -0x20000000: the words end 2 GB past the first one, in
// RAM's mirror at 0x80000000; the loop reads down from there (the lengths,
// then the signs, then the capacities) while the first word's address is
// below, unsigned.
TEST_F(BigInt, CompareWalksDownAcrossBit31) {
  struct Case {
    u32 sign_a, sign_b;
    i32 want;
    u32 at;  // the field that decides
  } cases[] = {{1, 0, 1, kSignF}, {0, 1, -1, kSignF}, {3, 3, -1, kCapacity}};
  for (const Case& t : cases) {
    const harness::Outcome o = run3(kCompare, [&] {
      put_big(operand(0), {7}, 0);
      put_big(operand(1), {7}, 1);
      for (int i : {0, 1}) wr32(operand(i) + kLength, 0xE0000000u);
      wr32(operand(0) + kSignF, t.sign_a);
      wr32(operand(1) + kSignF, t.sign_b);
    }, {operand(0), operand(1)});
    SCOPED_TRACE(t.at);
    EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), t.want);
    EXPECT_EQ(o.ctx.gpr[a0].lo, sx(0x80000000u + operand(0) + t.at));
    EXPECT_EQ(o.ctx.gpr[a1].lo, sx(0x80000000u + operand(1) + t.at));
    // As records of two or three words whose lowest ones differ.
    const Big top = t.at == kSignF ? Big{7} : Big{7, 7};
    Big lower = top, higher = top;
    lower.insert(lower.begin(), 4);
    higher.insert(higher.begin(), 5);
    EXPECT_EQ(o.cycles, cycles_on_fresh_world(kCompare, [&] { put_big(operand(0), lower); put_big(operand(1), higher); },
                                              {operand(0), operand(1)}));
  }
}

// Lengths of -1: the comparison of the lengths is signed (-1 is below 1: the
// operands swap), and so is the test of the class's capacity against their
// sum (1 is not below -2); with no word to multiply, the trim leaves the sum
// of the lengths' words, arithmetic-shifted: 0 or -2.
TEST_F(BigInt, MulWithLengthsOfMinusOne) {
  struct Case {
    u32 len_a, len_b;
    u32 klass;   // the class of the operand taken as the longer
    u32 length;  // of the result
  } cases[] = {
      {0xFFFFFFFFu, 1, 2, 0},                    // b is the longer, of class 2
      {0xFFFFFFFFu, 0xFFFFFFFFu, 1, 0xFFFFFFFEu},  // no swap: a's class 1
  };
  for (const Case& t : cases) {
    const u32 x = operand(0), y = operand(1);
    const harness::Outcome o = run3(kMul, [&] {
      put_big(x, {0x10001}, 1);
      put_big(y, {0x30003}, 2);
      wr32(x + kLength, t.len_a);
      wr32(y + kLength, t.len_b);
    }, {kState, x, y});
    const u32 r = static_cast<u32>(o.ctx.gpr[v0].lo);
    SCOPED_TRACE(t.len_b);
    EXPECT_EQ(rd32(r + kClass), t.klass);
    EXPECT_EQ(rd32(r + kCapacity), 1u << t.klass);
    EXPECT_EQ(rd32(r + kLength), t.length);
    EXPECT_EQ(rd32(r + kSignF), 0u);
    EXPECT_EQ(rd32(x + kDigits), 0x10001u);
    EXPECT_EQ(rd32(y + kDigits), 0x30003u);
  }
}

// A length of 0xE0000001 puts the top word 2 GB past the first, at its mirror
// at 0x80000000: the words below it, read while the first word's address is
// below (unsigned), are the record's length and sign.
TEST_F(BigInt, ToDoubleReadsBelowATopWordPastBit31) {
  constexpr u32 kSign = 0x13579BDFu;
  for (u32 top : {0x12345678u, 0x00012345u, 0x00000800u}) {  // 3, 15 and 20 leading zeros
    const harness::Outcome o = run3(kToDouble, [&] {
      put_big(operand(0), {top}, 0);
      wr32(operand(0) + kLength, 0xE0000001u);
      wr32(operand(0) + kSignF, kSign);
    }, {operand(0), kScratch});
    const Big seen = {kSign, 0xE0000001u, top};
    EXPECT_EQ(o.ctx.gpr[v0].lo, host_leading_bits(seen)) << std::hex << top;
    EXPECT_EQ(rd32(kScratch), static_cast<u32>(std::bit_width(top))) << std::hex << top;
    // As a three-word record of those words.
    EXPECT_EQ(o.cycles, cycles_on_fresh_world(kToDouble, [&] { put_big(operand(0), seen, 2); }, {operand(0), kScratch}));
  }
}

// guest_calloc_ctx multiplies n and size as signed words: the low word is
// the request, and HI, which nothing after it writes, keeps the signed
// product's high word.
TEST_F(BigInt, CallocMultipliesSigned) {
  struct Case {
    u32 n, size;
  } cases[] = {{0xFFFFFFFFu, 0xFFFFFFFCu}, {0x80000001u, 2}, {3, 0xAAAAAAACu}};
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << t.n << " x " << t.size);
    harness::reset_run();
    reset_world();
    const Call r = call(kCalloc, {kState, sx(t.n), sx(t.size)});
    const i64 product = static_cast<i64>(static_cast<i32>(t.n)) * static_cast<i32>(t.size);
    const u32 request = static_cast<u32>(product);
    ASSERT_NE(r.v0, 0u);
    const u32 p = static_cast<u32>(r.v0);
    EXPECT_EQ(chunk_size(p), request_size(request));
    for (u32 i = 0; i < chunk_size(p) - 4; i += 4) EXPECT_EQ(rd32(p + i), 0u) << i;
    EXPECT_EQ(ps2::live_context.hi.lo, sx(static_cast<u32>(static_cast<u64>(product) >> 32)));
    // As a request of that size.
    harness::reset_run();
    reset_world();
    const Call plain = call(kCalloc, {kState, 1, request});
    EXPECT_EQ(r.cycles, plain.cycles);
  }
}

// A borrow through a zero high half in the longer operand's upper words: the
// borrow stays -1 (an arithmetic shift) all the way up.
TEST_F(BigInt, SubCarriesTheBorrowThroughZeroHalves) {
  struct Case {
    Big x, y;
  } cases[] = {
      {{0, 0, 1}, {1}},
      {{0, 0, 0, 2}, {0x10000}},
      {{1}, {0, 0, 1}},  // swapped: sign 1
  };
  for (const Case& t : cases) {
    const harness::Outcome o = run3(kSub, [&] { put_big(operand(0), t.x); put_big(operand(1), t.y); },
                                    {kState, operand(0), operand(1)});
    const u32 r = static_cast<u32>(o.ctx.gpr[v0].lo);
    const int c = cmp(t.x, t.y);
    EXPECT_EQ(words_of(r), c > 0 ? sub(t.x, t.y) : sub(t.y, t.x)) << hex(t.x) << " - " << hex(t.y);
    EXPECT_EQ(rd32(r + kSignF), c < 0 ? 1u : 0u);
    EXPECT_EQ(words_of(operand(0)), t.x);
    EXPECT_EQ(words_of(operand(1)), t.y);
    // the last borrow, and the last high half's difference
    EXPECT_EQ(o.ctx.gpr[t5].lo, 0u);
  }
}

// ---- every entry ---------------------------------------------------------------------------------

TEST_F(BigInt, EveryEntryOfTheFamilyStartsAtItsOwnLabel) {
  // Every register a pointer into a zeroed block with non-zero words just
  // below it, so that each loop entered in the middle ends at once.
  constexpr u32 kX = 0x400;
  harness::Setup s;
  s.init = [](EeContext& c) {
    reset_world();
    std::memset(ram(0), 0, 0x2000);
    wr32(kX - 4, 1);
    wr32(kX - 8, 1);
    wr32(kX + kCapacity, 1);  // a record of class 0 there: capacities double
    for (u32 r = 1; r < 32; ++r) c.gpr[r].lo = kX;
    c.gpr[sp].lo = kSp;
  };
  s.max_dispatches = 200000;
  // The heap and the block the registers point into; taking kX for a size
  // class or a count, some entries read a "record" from the arena's fill
  // bytes past the table and store into it.
  s.writes = kHeapWrites + Spans{kTableWord, kPow5Cache, {0, 0x2000}, {0xA5A5A5A5, 0x2000}};
  s.frame = 96;  // the largest frame of the family
  std::vector<std::string> failures;
  std::vector<std::string> all_failures;
  {
    testsupport::StderrCapture quiet;  // other families' code runs on these registers too
    all_failures = harness::sweep_unit<U414>(s);
  }
  for (const std::string& f : all_failures) {
    const u32 e = static_cast<u32>(std::stoul(f.substr(6)));
    if (e == 0 || (e >= 11 && e <= 75) || e > U414::count) failures.push_back(f);
  }
  std::memset(ram(0), 0, 0x2000);
  std::string all;
  for (const std::string& f : failures) all += f + "\n";
  EXPECT_TRUE(failures.empty()) << all;
}

}  // namespace
