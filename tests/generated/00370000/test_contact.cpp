// The contact test 0x371D68 of unit 0x370000 (with the harness probes): the
// clearing of both records' outcome fields, the two-bit answer of 0x3772B0,
// the passes of A on B and B on A through the chain of tests, a hit's flags
// and copies, the near or far field of the GuardedEntry 0x36C1A0 answers
// (three calls per hit) choosing the record of the table at 0x46BE78, and the
// closing flag. The entry and the table are game data the tests place.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "generated/units/common/object_records.h"
#include "tests/generated/common/tables_run.h"
#include "tests/generated/common/object_unit_checks.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace u14_checks;
using V = kit::UnitInfo<0x370000>;

constexpr u32 kContact = 0x371D68, kContactEnd = 0x3720C8;
// kD is the word that the entry's distance is compared with, addressed relative to gp. kRecords is
// the base of a table with a stride of 0x38 bytes.
constexpr u32 kA = kR0, kB = kR1, kD = kGp - 0x74C8, kRecords = 0x46BE78;
const u32 kCatalogA = object_records::catalog::record(40), kCatalogB = object_records::catalog::record(41);
const u32 kG = object_records::guarded::entry(5);

constexpr u32 kAnswer = 0x3772B0, kEntry = 0x36C1A0;

// A hit of A on B waits on the answer: both in play, masks that meet, X+0xCA set; the entry's near
// field 3, far field 5 and distance 10 against D = 10.
void place(const std::function<void()>& more) {
  // The clearing comes first, since everything after it builds on zeroed records. The halfword at
  // +0xB134 lies far beyond the 0x500 bytes cleared and needs its own write.
  for (const u32 r : {kA, kB}) {
    std::memset(ram(r), 0, 0x500);
    wr16(r + 0xB134, 0);
    ram(r + 0x127)[0] = 1;
    // Bit 0 is set both in +0xD0 of the acting record and in +0xCC of the other, so the masks meet
    // in either direction.
    wr16(r + 0xD0, 1);
    wr16(r + 0xCC, 1);
    wr16(r + 0xCA, 1);
    wr16(r + 0xC4, 0x55);
    // The value 9 differs from the 4 that a hit may store here, so TheMarkOfTheRecordActedOn can
    // tell a kept mark from a written one.
    wr16(r + 0x14E, 9);
    // The 0xEE bytes stand in fields that the routine must clear at the start; a test that finds 0
    // there knows that the clearing took place.
    ram(r + 0x13B)[0] = ram(r + 0x12F)[0] = ram(r + 0x132)[0] = ram(r + 0x133)[0] = 0xEE;
    wr16(r + 0x14C, 0xEEEE);
  }
  wr32(kA + 0xC0, kCatalogA);
  wr32(kB + 0xC0, kCatalogB);
  for (const u32 cat : {kCatalogA, kCatalogB}) std::memset(ram(cat), 0, object_records::catalog::kSize);
  // The two bytes differ in their top bit to show sign extension when a hit copies them to the
  // other record's +0x14C: 0xF0 arrives as 0xFFF0, 0x07 as 0x0007.
  ram(kCatalogA + 0x2E)[0] = 0xF0;
  ram(kCatalogB + 0x2E)[0] = 0x07;
  ram(kA + 0x11B)[0] = 0x21;
  ram(kB + 0x11B)[0] = 0x12;
  std::memset(ram(kG), 0, object_records::guarded::kSize);
  wr16(kG + 4, 3);
  wr16(kG + 6, 5);
  wr16(kG + 8, 10);
  // D equals the entry's distance, and only a greater distance selects the far field, so the
  // default is the near field, 3.
  wr32(kD, 10);
  // The case's own changes run last so that they override the defaults; an empty function leaves
  // the defaults as they are.
  if (more) more();
}

// The spans the routine may write in one record. Some join neighbouring fields: +0xF3 with +0xF4
// and +0xF5, +0x132 with +0x133, and +0x14C with +0x14E.
Spans record_writes(u32 r) {
  return {{r + 0xF1, 1}, {r + 0xF3, 3}, {r + 0x11C, 1}, {r + 0x12F, 1}, {r + 0x132, 2},
          {r + 0x13B, 1}, {r + 0x14C, 4}, {r + 0x18C, 4}};
}
const Spans kWrites = record_writes(kA) + record_writes(kB);

// What a hit of X on Y leaves, with the record chosen by field v (0: none) and the far flag.
std::vector<Field> acting() { return {{0xF1, 1, 1}, {0xF4, 1, 1}, {0xF5, 1, 1}, {0x132, 1, 1}}; }
// The fields of the record that x acted on. The copied values come from x, so they depend on which
// record it is. With v = 3 the pointer is 0x46BE78 + 3 * 0x38 = 0x46BF20; v = 0 means that a null
// pointer is stored.
std::vector<Field> acted_on(u32 x, u32 v, bool far) {
  return {{0xF3, 1, 1},
          {0x12F, 1, 1},
          {0x14C, 2, x == kA ? 0xFFF0u : 0x0007u},
          {0x11C, 1, x == kA ? 0x21u : 0x12u},
          {0x18C, 4, v == 0 ? 0 : kRecords + 0x38 * v},
          {0x13B, 1, far ? 1u : 0u}};
}
const std::vector<Field> kUntouched = {{0xF1, 1, 0}, {0xF3, 1, 0}, {0xF4, 1, 0}, {0xF5, 1, 0}, {0x12F, 1, 0},
                                       {0x132, 1, 0}, {0x13B, 1, 0}, {0x14C, 2, 0}, {0x18C, 4, 0}};

// The stubbed units hold the two callees: 0x36C1A0 in unit 0x36C000 and 0x3772B0 in unit 0x374000.
class Contact : public UnitTest<0x370000, 0x36C000, 0x374000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
  static harness::Outcome run(u64 m, std::function<void()> more) {
    // Bit 0 of m allows the pass of A on B and bit 1 that of B on A. The entry script returns the
    // same kG for each call, so a case changes the outcome by editing that one entry.
    harness::script(kAnswer, {.v0 = m});
    harness::script(kEntry, {.v0 = kG});
    return u13_tables::run_marked(
        kContact,
        [more](EeContext& c) {
          pair_registers(c);
          place(more);
        },
        kWrites, {{ram(kA), 0x500}, {ram(kB), 0x500}});
  }
};

// Each call for the entry passes the acting record, the other record and the acting record's
// catalog, so the arguments show which way the pass went.
std::vector<Call> hit_calls(u32 x, u32 y, u32 entries) {
  std::vector<Call> calls;
  for (u32 i = 0; i < entries; ++i) calls.push_back({kEntry, x, y, x == kA ? kCatalogA : kCatalogB});
  return calls;
}

TEST_F(Contact, WhoActsOnWhom) {
  const Call answer{kAnswer, kA, kB, kA + 0x39C, kB + 0x39C};
  // The answer is put in front because 0x3772B0 is asked first, and asked even when no pass
  // follows.
  auto with = [&answer](std::vector<Call> more) {
    more.insert(more.begin(), answer);
    return more;
  };
  auto both = [](std::vector<Call> a, const std::vector<Call>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const struct {
    const char* what;
    u64 m;
    std::function<void()> set;
    bool a_acts, b_acts;
  } cases[] = {
      {"m = 0: no pass", 0, {}, false, false},
      {"m = 1: A on B", 1, {}, true, false},
      {"m = 2: B on A", 2, {}, false, true},
      {"m = 3: both, A's +0xF1 from the first pass does not block B", 3, {}, true, true},
      {"an earlier act (+0xF1 set) blocks", 1, [] { ram(kA + 0xF1)[0] = 1; }, false, false},
      {"X out of play", 1, [] { ram(kA + 0x127)[0] = 0; }, false, false},
      {"Y out of play", 1, [] { ram(kB + 0x127)[0] = 0; }, false, false},
      {"masks that do not meet", 1, [] { wr16(kB + 0xCC, 6); }, false, false},
      {"masks meeting only above bit 2", 1, [] {
         // Only bits 0 to 2 of the masks count: 0x18 & 0x18 is nonzero, yet there is no hit.
         wr16(kA + 0xD0, 0x18);
         wr16(kB + 0xCC, 0x18);
       }, false, false},
      {"Y+0x11A = 2 adds bit 0 to the mask", 1, [] {
         // Without the added bit, 0x8 & 1 is 0 and the pass would end; with it, 0x9 & 1 meets at
         // bit 0.
         wr16(kA + 0xD0, 0x8);
         ram(kB + 0x11A)[0] = 2;
       }, true, false},
      {"Y+0xB134 blocks", 1, [] { wr16(kB + 0xB134, 0x8000); }, false, false},
      {"Y+0x139 set with X+0xCA set does not block", 1, [] { ram(kB + 0x139)[0] = 1; }, true, false},
      {"X+0xCA = 0 with Y+0x139 set blocks", 1, [] {
         // The byte at Y+0x139 blocks only while X+0xCA is 0, so both have to change from the
         // defaults here.
         wr16(kA + 0xCA, 0);
         ram(kB + 0x139)[0] = 1;
       }, false, false},
      {"X+0x2A = 0x1D with +0x10C at 0x12A2 blocks", 1, [] {
         // The blocked range of +0x10C is 0x12A2 to 0x12A5 with both ends included, and it applies
         // only while X+0x2A is 0x1D. The cases test each end and its outer neighbour.
         wr16(kA + 0x2A, 0x1D);
         wr16(kA + 0x10C, 0x12A2);
       }, false, false},
      {"... at 0x12A5 blocks", 1, [] {
         wr16(kA + 0x2A, 0x1D);
         wr16(kA + 0x10C, 0x12A5);
       }, false, false},
      {"... at 0x12A6 does not", 1, [] {
         wr16(kA + 0x2A, 0x1D);
         wr16(kA + 0x10C, 0x12A6);
       }, true, false},
      {"... at 0x12A1 does not", 1, [] {
         wr16(kA + 0x2A, 0x1D);
         wr16(kA + 0x10C, 0x12A1);
       }, true, false},
      {"+0x10C in range without 0x1D", 1, [] { wr16(kA + 0x10C, 0x12A3); }, true, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run(k.m, k.set);
    // The expected order is fixed: the calls of A on B come before those of B on A.
    std::vector<Call> calls = {};
    if (k.a_acts) calls = both(calls, hit_calls(kA, kB, 3));
    if (k.b_acts) calls = both(calls, hit_calls(kB, kA, 3));
    expect_calls(o, with(calls));
    if (k.a_acts) {
      expect_fields(kA, acting(), "A acting");
      expect_fields(kB, acted_on(kA, 3, false), "B acted on");
    }
    // When both act, each record carries both sets of fields. They share no offset, so acting and
    // acted_on can be checked on the same record.
    if (k.b_acts) {
      expect_fields(kB, acting(), "B acting");
      expect_fields(kA, acted_on(kB, 3, false), "A acted on");
    }
    if (!k.a_acts && !k.b_acts) {
      // These zeros replace the 0xEE seeds, so the clearing happens even without a pass. +0xF1 is
      // left out because one case sets it beforehand.
      expect_fields(kB, {{0xF3, 1, 0}, {0x12F, 1, 0}, {0x14C, 2, 0}, {0x18C, 4, 0}, {0x132, 1, 0}});
      expect_fields(kA, {{0xF3, 1, 0}, {0x12F, 1, 0}, {0x14C, 2, 0}, {0x18C, 4, 0}, {0x132, 1, 0}});
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // The saved registers s0 to s7 are not in the list, so they have to come back unchanged.
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, sp, gp, ra}));
  }
}

TEST_F(Contact, TheExtraTestsOfCodes0x10FAnd0x907) {
  const struct {
    const char* what;
    // The code goes into X+0xD0, the field that also serves as the mask. Both codes have bits 0 to
    // 2 set, so they meet Y's mask of 1 and reach the extra tests.
    u16 code;
    u8 d5, b135;
    i16 c;
    // For 0x10F with Y+0xD5 = 0xE, a c from lo to hi - 5 prevents the hit: with 10 and 20, 15 is
    // excluded and 16 passes. With hi = 12 the upper end is 7, below lo, so the range is empty.
    u8 lo, hi;
    u32 flags;  // Y's catalog word +0x04
    bool hit;
  } cases[] = {
      {"0x10F, c = lo is excluded", 0x10F, 0xE, 0, 10, 10, 20, 0, false},
      {"0x10F, c = hi - 5 is excluded", 0x10F, 0xE, 0, 15, 10, 20, 0, false},
      {"0x10F, c = hi - 4 passes", 0x10F, 0xE, 0, 16, 10, 20, 0, true},
      {"0x10F, c below lo passes", 0x10F, 0xE, 0, 9, 10, 20, 0, true},
      {"0x10F, a negative c is below lo", 0x10F, 0xE, 0, -3, 10, 20, 0, true},
      {"0x10F, outside but Y+0x135 set", 0x10F, 0xE, 1, 16, 10, 20, 0, false},
      {"0x10F, hi - 5 below lo: only Y+0x135 decides (0)", 0x10F, 0xE, 0, 10, 10, 12, 0, true},
      {"0x10F, hi - 5 below lo: only Y+0x135 decides (1)", 0x10F, 0xE, 1, 10, 10, 12, 0, false},
      {"0x10F without Y+0xD5 = 0xE: no range", 0x10F, 0xD, 0, 10, 10, 20, 0, true},
      {"0x907 without +0x135 or the flag", 0x907, 0, 0, 0, 0, 0, 0, false},
      {"0x907 with Y+0x135", 0x907, 0, 1, 0, 0, 0, 0, true},
      {"0x907 with the flag 0x400", 0x907, 0, 0, 0, 0, 0, 0x400, true},
      {"0x907 with other flags", 0x907, 0, 0, 0, 0, 0, ~0x400u, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run(1, [&k] {
      wr16(kA + 0xD0, k.code);
      ram(kB + 0xD5)[0] = k.d5;
      ram(kB + 0x135)[0] = k.b135;
      wr16(kB + 0xC4, static_cast<u16>(k.c));
      ram(kCatalogB + 0x19)[0] = k.lo;
      ram(kCatalogB + 0x1A)[0] = k.hi;
      wr32(kCatalogB + 4, k.flags);
    });
    // A hit makes four calls, the answer and three for the entry; a pass that is blocked leaves
    // only the answer.
    EXPECT_EQ(o.calls.size(), k.hit ? 4u : 1u);
    EXPECT_EQ(ram(kA + 0xF1)[0], k.hit ? 1 : 0);
    EXPECT_EQ(ram(kB + 0x12F)[0], k.hit ? 1 : 0);
  }
}

TEST_F(Contact, TheFieldOfTheEntryChoosesTheRecord) {
  const struct {
    const char* what;
    u16 distance, near, far;
    u32 d;
    // The third call is made only when a record is chosen; a field of 0 or 0x592 stops after two.
    u32 entries;  // calls of 0x36C1A0
    u32 v;        // the field read (0: no record)
    // Set only if the far field also yields a record; a far field of 0 or 0x592 leaves the flag at
    // 0 although the distance was greater.
    bool far_flag;
  } cases[] = {
      {"G+8 = D: near", 10, 3, 5, 10, 3, 3, false},
      {"G+8 > D: far", 11, 3, 5, 10, 3, 5, true},
      {"G+8 above D only unsigned", 0x8000, 3, 5, 0x7FFF, 3, 5, true},
      {"G+8 < D: near", 9, 3, 5, 10, 3, 3, false},
      {"near field 0x592: no record", 10, 0x592, 5, 10, 2, 0, false},
      {"near field 0: no record", 10, 0, 5, 10, 2, 0, false},
      {"far field 0x592: no record, no far flag", 11, 3, 0x592, 10, 2, 0, false},
      {"far field 0: no record, no far flag", 11, 3, 0, 10, 2, 0, false},
      {"far field 0x1000", 11, 3, 0x1000, 10, 3, 0x1000, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run(1, [&k] {
      // The distance is compared unsigned: 0x8000 against 0x7FFF counts as greater and selects the
      // far field, where a signed reading would select the near one.
      wr16(kG + 8, k.distance);
      wr16(kG + 4, k.near);
      wr16(kG + 6, k.far);
      wr32(kD, k.d);
      // A stale pointer is planted so that the cases without a record show that the routine stores
      // 0 there.
      wr32(kB + 0x18C, 0xDEAD);
    });
    std::vector<Call> calls = {{kAnswer}};
    for (const Call& h : hit_calls(kA, kB, k.entries)) calls.push_back(h);
    expect_calls(o, calls);
    expect_fields(kB, acted_on(kA, k.v, k.far_flag));
  }
}

TEST_F(Contact, TheMarkOfTheRecordActedOn) {
  const struct {
    const char* what;
    i16 ca;
    u8 b135;
    u8 b139;
    u16 mark;
  } cases[] = {
      {"X+0xCA set", 1, 0, 0, 4},
      {"X+0xCA set with Y+0x139", 1, 0, 1, 4},
      {"Y+0x135 set", 0, 1, 0, 4},
      {"neither: +0x14E kept", 0, 0, 0, 9},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    run(1, [&k] {
      wr16(kA + 0xCA, static_cast<u16>(k.ca));
      ram(kB + 0x135)[0] = k.b135;
      ram(kB + 0x139)[0] = k.b139;
    });
    // The mark becomes 4 when X+0xCA or Y+0x135 is nonzero; otherwise the 9 from place stays.
    EXPECT_EQ(rd16(kB + 0x14E), k.mark);
    // The hit is checked as well, so that a kept mark can't come from a pass that never took
    // place.
    EXPECT_EQ(ram(kA + 0xF1)[0], 1);
  }
}

TEST_F(Contact, TheClosingFlagByEqualityOnly) {
  const struct {
    const char* what;
    u64 m;
    // The halfword is signed and the catalog byte unsigned: -1 is not equal to 0xFF (255), while
    // 200 equals the byte 200.
    i16 ca, cb;  // +0xC4
    u8 na, nb;   // the catalog bytes +0x2D
    u8 flag_a, flag_b;
  } cases[] = {
      {"both equal", 0, 7, 200, 7, 200, 1, 1},
      {"one less, one more", 0, 6, 201, 7, 200, 0, 0},
      {"a negative +0xC4 never equals the byte", 0, -1, 0, 0xFF, 0, 0, 1},
      {"the acting record never gets it", 1, 7, 7, 7, 7, 0, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    run(k.m, [&k] {
      wr16(kA + 0xC4, static_cast<u16>(k.ca));
      wr16(kB + 0xC4, static_cast<u16>(k.cb));
      ram(kCatalogA + 0x2D)[0] = k.na;
      ram(kCatalogB + 0x2D)[0] = k.nb;
    });
    // Here 0 is also a written value, since place seeds the flag with 0xEE. A gets 0 in the last
    // case although 7 equals 7, because it acted.
    EXPECT_EQ(ram(kA + 0x133)[0], k.flag_a);
    EXPECT_EQ(ram(kB + 0x133)[0], k.flag_b);
    // No case here has B acting on A, so these fields of A hold what the initial clearing left.
    EXPECT_EQ(ram(kA + 0x13B)[0], 0);
    EXPECT_EQ(rd16(kA + 0x14C), 0);
  }
}

TEST_F(Contact, ChargesOfACallWithoutPasses) {
  // The frame, the clearing and the answer (40), the constants (10), two passes that end at the m
  // test (2 × 35), the closing loop without flags (9 + 7) and the exit (12).
  EXPECT_EQ(run(0, [] {}).cycles, 148u);
}

TEST_F(Contact, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  // An answer of 3 allows both passes, so a sweep entered near the start can run through the whole
  // routine.
  harness::script(kAnswer, {.v0 = 3});
  harness::script(kEntry, {.v0 = kG});
  harness::Setup s{.init =
                       [](EeContext& c) {
                         place({});
                         // Entries past the start restore registers from a frame that they never
                         // saved. The frame is zeroed first, then the return address is placed in
                         // it.
                         std::memset(ram(kSp), 0, 0xB0);
                         wr64(kSp + 0xA0, 0x1000);  // ra in the frame
                         pair_registers(c);
                         // These values stand in for what the earlier code would have left in the
                         // registers. They come after pair_registers so that nothing replaces
                         // them.
                         c.gpr[s0].lo = kA;
                         c.gpr[s1].lo = kB;
                         c.gpr[s2].lo = 2;
                         c.gpr[s6].lo = kA;
                         c.gpr[s7].lo = kB;
                         c.gpr[v0].lo = kG;
                       },
                   .max_dispatches = 1000,
                   .writes = kWrites,
                   .frame = 0xB0};
  const std::vector<u32> mine = harness::entries_in<V>({{kContact, kContactEnd}});
  EXPECT_EQ(mine.size() - 1, 10u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<V>(mine, s)));
}

}  // namespace
