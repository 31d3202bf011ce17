// The entry lists of the game's units: counts, order and range against the
// fixed table, the kinds kept beside them, every entry of an unwritten routine
// answering as a miss, and cross-unit calls resolved from the callee's list.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "generated/units/common/all_entries.h"
#include "generated/units/00340000/e_00340000.h"
#include "generated/units/common/units.h"
#include "runtime/clock.h"
#include "runtime/dispatch.h"
#include "tests/generated/common/guest_ram.h"
#include "tests/generated/common/harness.h"
#include "tests/support/capture_stderr.h"

namespace {

struct UnitRow {
  u32 base;
  u32 count;
};

// The game's fixed entry counts, unit by unit.
constexpr UnitRow kCounts[kUnitCount] = {
    {0x340000, 413}, {0x344000, 326}, {0x348000, 391}, {0x34C000, 335}, {0x350000, 326}, {0x354000, 470},
    {0x358000, 438}, {0x35C000, 406}, {0x360000, 410}, {0x364000, 351}, {0x368000, 329}, {0x36C000, 455},
    {0x370000, 219}, {0x374000, 332}, {0x378000, 465}, {0x37C000, 361}, {0x380000, 182}, {0x384000, 261},
    {0x388000, 338}, {0x38C000, 275}, {0x390000, 146}, {0x394000, 275}, {0x398000, 298}, {0x39C000, 439},
    {0x3A0000, 284}, {0x3A4000, 263}, {0x3A8000, 475}, {0x3AC000, 380}, {0x3B0000, 384}, {0x3B4000, 402},
    {0x3B8000, 471}, {0x3BC000, 436}, {0x3C0000, 271}, {0x3C4000, 384}, {0x3C8000, 361}, {0x3CC000, 279},
    {0x3D0000, 325}, {0x3D4000, 365}, {0x3D8000, 296}, {0x3DC000, 296}, {0x3E0000, 189}, {0x3E4000, 390},
    {0x3E8000, 315}, {0x3EC000, 293}, {0x3F0000, 448}, {0x3F4000, 320}, {0x3F8000, 302}, {0x3FC000, 346},
    {0x400000, 421}, {0x404000, 390}, {0x408000, 153}, {0x40C000, 221}, {0x410000, 323}, {0x414000, 93},
};

// Every unit has its list; the three of the first subsystem have routines
// written, and so have the units below; their own tests sweep their entries.
constexpr std::size_t kFirstListed = 3;  // first unit after the first subsystem's
constexpr u32 kPartlyWritten[] = {0x34C000, 0x350000, 0x354000, 0x358000, 0x35C000, 0x360000, 0x364000, 0x368000, 0x36C000, 0x370000, 0x374000, 0x378000, 0x37C000, 0x380000, 0x384000, 0x388000, 0x38C000, 0x390000, 0x394000, 0x398000, 0x39C000, 0x3A0000, 0x3A4000, 0x3A8000, 0x3AC000, 0x3B0000, 0x3B4000, 0x3B8000, 0x3BC000, 0x3C0000, 0x3C4000, 0x3C8000, 0x3CC000, 0x3D0000, 0x3D4000, 0x3D8000, 0x3DC000, 0x3E0000, 0x3E4000, 0x3E8000, 0x3EC000, 0x3F0000, 0x3F4000, 0x3F8000, 0x3FC000, 0x400000, 0x404000, 0x408000, 0x40C000, 0x410000, 0x414000};

bool partly_written(u32 base) {
  for (u32 b : kPartlyWritten)
    if (b == base) return true;
  return false;
}

// One unit's list as the tests see it.
struct List {
  u32 base;
  const kit::Entry* entries;
  std::size_t size;
};

template <u32 Base>
List list_of() {
  using I = kit::UnitInfo<Base>;
  return List{Base, I::entries, std::size(I::entries)};
}

template <std::size_t... I>
std::vector<List> all_lists(std::index_sequence<I...>) {
  return {list_of<0x34C000u + 0x4000u * I>()...};
}

// The units whose routines are all unwritten.
const std::vector<List>& lists() {
  static const std::vector<List> l = all_lists(std::make_index_sequence<kUnitCount - kFirstListed>{});
  return l;
}

// Every listed unit, by its place in the table.
const List& list_at(std::size_t i) {
  static const List first[kFirstListed] = {list_of<0x340000u>(), list_of<0x344000u>(), list_of<0x348000u>()};
  return i < kFirstListed ? first[i] : lists()[i - kFirstListed];
}

std::string hex(u32 v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", v);
  return b;
}

TEST(UnitLists, CountsOrderAndRangeMatchTheFixedTable) {
  u32 total = 0;
  for (std::size_t i = 0; i < kUnitCount; ++i) {
    const UnitRow& row = kCounts[i];
    SCOPED_TRACE(hex(row.base));
    const UnitRecord& u = unit_table[i];
    ASSERT_EQ(u.guest_base, row.base);
    ASSERT_EQ(u.guest_size, 0x4000u);
    total += row.count;
    const List& l = list_at(i);
    ASSERT_EQ(l.base, row.base);
    ASSERT_EQ(l.size, row.count);
    ASSERT_NE(u.step, nullptr);
    // The record's word table numbers exactly the listed addresses, 1..N in order.
    u32 numbered = 0;
    for (u32 w = 0; w < 0x4000 / 4; ++w) {
      const u16 e = u.entries[w];
      if (e == 0) continue;
      ++numbered;
      ASSERT_LE(e, row.count);
      EXPECT_EQ(l.entries[e - 1].addr, row.base + 4 * w) << "entry " << e;
    }
    EXPECT_EQ(numbered, row.count);
    for (std::size_t k = 0; k < l.size; ++k) {
      const u32 a = l.entries[k].addr;
      EXPECT_EQ(a & 3u, 0u) << hex(a);
      EXPECT_GE(a, row.base);
      EXPECT_LT(a, row.base + 0x4000);
      if (k > 0) {
        EXPECT_GT(a, l.entries[k - 1].addr);
      }
    }
  }
  EXPECT_EQ(total, 18117u);
}

TEST(UnitLists, TheLastUnitEndsWhereItsCodeEnds) {
  using I = kit::UnitInfo<0x414000>;
  EXPECT_EQ(I::addr[I::count], 0x415648u);
  EXPECT_LT(I::addr[I::count], 0x415660u);
}

TEST(UnitLists, ReturnPointsFollowTheirCallSites) {
  std::size_t with_site = 0;
  std::vector<List> all = lists();
  for (std::size_t i = 0; i < kFirstListed; ++i) all.push_back(list_at(i));
  for (const List& l : all) {
    for (std::size_t k = 0; k < l.size; ++k) {
      const kit::Entry& e = l.entries[k];
      if (e.site == 0) continue;
      ++with_site;
      EXPECT_EQ(e.kind, kit::Kind::return_point) << hex(e.addr);
      EXPECT_EQ(e.addr, e.site + 8) << hex(e.addr) << " site " << hex(e.site);
    }
  }
  EXPECT_GT(with_site, 0u);
}

// Every entry of every unit with nothing written answers as the dispatcher's
// miss for its own address; 0 and N + 1 are bad entries. Nothing crashes.
TEST(UnitLists, EveryEntryOfAnUnwrittenRoutineReportsAMiss) {
  register_static_units();
  for (std::size_t i = kFirstListed; i < kUnitCount; ++i) {
    const UnitRecord& u = unit_table[i];
    const List& l = lists()[i - kFirstListed];
    if (partly_written(u.guest_base)) continue;
    SCOPED_TRACE(hex(u.guest_base));
    std::vector<std::string> reasons;
    std::vector<u32> pcs;
    {
      testsupport::StderrCapture cap;
      for (u32 e = 0; e <= l.size + 1; ++e) {
        harness::reset_run();
        EeContext& c = ps2::live_context;
        c.gpr[31].lo = 0x1000;
        u.fn(c, e, 0);
        reasons.push_back(ps2::halt_reason());
        pcs.push_back(c.pc);
      }
    }
    EXPECT_EQ(reasons.front(), "bad entry");
    EXPECT_EQ(reasons.back(), "bad entry");
    for (u32 e = 1; e <= l.size; ++e) {
      const u32 a = l.entries[e - 1].addr;
      ASSERT_EQ(reasons[e], "missing code at " + hex(a) + " (ra 0x00001000)") << "entry " << e;
      ASSERT_EQ(pcs[e], a + 1);
    }
  }
}

// The head of the vector angle at the top of unit 0x354000 goes on in unit
// 0x358000 on the same frame, by the entry of each of its three paths, and
// the whole routine returns to its caller with the stack as it was.
TEST(UnitLists, TheVectorAngleHeadGoesOnInItsTail) {
  register_static_units();
  using L = kit::UnitInfo<0x354000>;
  const struct {
    u64 x, y;
    u64 angle;  // with the ratio table's entry 438 (for 3 / 7) zero
  } cases[] = {{5, 5, 0x2000}, {7, 3, 0}, {3, 7, 0x4000}};
  for (const auto& k : cases) {
    harness::reset_run();
    EeContext& c = ps2::live_context;
    guest_ram::wr16(0x4FC680 + 2 * 438, 0);
    c.gpr[31].lo = 0x1000;
    c.gpr[29].lo = 0x1F0000;
    c.gpr[4].lo = k.x;
    c.gpr[5].lo = k.y;
    L::fn(c, kit::entry_of<0x354000>(0x357FA0), 0);
    EXPECT_EQ(ps2::halt_reason(), "");
    EXPECT_EQ(c.pc, 0x1000u);
    EXPECT_EQ(c.gpr[29].lo, 0x1F0000u);
    EXPECT_EQ(c.gpr[2].lo, k.angle);
  }
}

// A routine of a small unit here calls into two real units by guest address;
// the entry numbers come from the callees' lists at compile time, so each
// callee reports the miss at exactly the called address.
// (0x3CA798 opens the board state machine's play block, and 0x347FE4, the
// last entry of unit 0x344000, sits in a range not written yet.)
constexpr u32 kCalleeA = kit::UnitInfo<0x3C8000>::addr[kit::entry_number<0x3C8000>(0x3CA798)];
constexpr u32 kCalleeB = kit::UnitInfo<0x344000>::addr[kit::UnitInfo<0x344000>::count];

}  // namespace

namespace tu_entries {
using namespace kit::ek;
inline constexpr kit::Entry e_00200000[] = {
    {0x200000, S, CALL},
    {0x200010, S, RET, 0x200008},
    {0x200020, S, CALL},
    {0x200030, S, RET, 0x200028},
};
}  // namespace tu_entries
TU_UNIT_ENTRIES(00200000, 4, tu_entries::e_00200000)

#define ROUTINES(X) X(0x200000, 0x200020) X(0x200020, 0x200040)
TU_UNIT_BEGIN(00200000, ROUTINES)
TU_ROUTINE(0x200000)
  TU_ENTRY(0x200000)
  TU_JAL(0x200008, kCalleeA, )
  TU_JR_RA(0x200010, )
TU_ROUTINE_END
TU_ROUTINE(0x200020)
  TU_ENTRY(0x200020)
  TU_JAL(0x200028, kCalleeB, )
  TU_JR_RA(0x200030, )
TU_ROUTINE_END
TU_UNIT_END(00200000)
#undef ROUTINES

namespace {

TEST(UnitLists, CrossUnitCallsEnterTheCalleeAtItsListedNumber) {
  register_static_units();
  for (auto [start, callee] : {std::pair{0x200000u, kCalleeA}, std::pair{0x200020u, kCalleeB}}) {
    SCOPED_TRACE(hex(callee));
    harness::reset_run();
    EeContext& c = ps2::live_context;
    c.gpr[31].lo = 0x1000;
    testsupport::StderrCapture cap;
    unit_00200000(c, kit::entry_number<0x200000>(start), 0);
    const auto lines = cap.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "[ee] no translated code at " + hex(callee) + " (ra " + hex(start + 16) + ")");
  }
}

}  // namespace
