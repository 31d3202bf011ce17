// The routines of unit 0x3B4000 on the two player records (with the harness
// probes): the key copy, the derived vectors, the +0x401 test, the opponent
// test, the placement from a pairing entry, the variant test, the pairing
// search, the standard placement, the pair update calls and the character
// reload of one and of both players. Every other unit is a recording stub.
// The player records, the keys, the pairing entries and the slot code table
// are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/003b4000/unit_3b4000.h"

namespace {

using namespace unit_test;
using namespace u3b4000;

// Runs the routines that fill, compare and reload the two player records, and checks the fields,
// calls and cycle counts they leave. Most tests number the record bytes first, write the few
// fields a case needs over them, run one entry address and compare both changed and untouched
// fields. The placement tests build on one another: the standard placement and the pairing search
// end in the same fields and the same refreshed vectors as the placement from a single entry.
// Guest memory and the scripted stub answers are shared state, so each case sets its own inputs
// before the run.
constexpr u32 kP0 = 0x879640, kRecordBytes = 0xB8A0;
// The records lie back to back, so record(1) is 0x879640 + 0xB8A0 = 0x884EE0. Callers pass 0 or 1.
constexpr u32 record(u32 p) { return kP0 + kRecordBytes * p; }

using Placement = EveryUnitTest<kSp, kGp>;

// Both records with every byte of their first 0x800 numbered.
void numbered() {
  // Neighbouring bytes differ by 3 and the two records by 0x11 at the same offset, so a copy from
  // the wrong place or the wrong record shows. Offset 0x28 of record 0, for example, holds 0x79
  // and offset 0x29 holds 0x7C.
  for (u32 p = 0; p < 2; ++p)
    for (u32 i = 0; i < 0x800; ++i) ram(record(p) + i)[0] = static_cast<u8>(0x11 * p + 3 * i + 1);
}

// A halfword +0x2A of exactly 15 lets the routine copy a key to +0x28, and the halfword +0x1E
// chooses between the two keys. Kind 0x800F copies nothing, so the whole halfword is compared and
// not just its low bits.
TEST_F(Placement, AKind15RecordTakesItsKeyByItsPlayerNumber) {
  const struct {
    u16 kind, number;
    bool copies;
  } cases[] = {{15, 0, true}, {15, 1, true}, {14, 1, false}, {0x800F, 0, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.kind << " " << k.number);
    const u32 r = record(0);
    const harness::Outcome o = run(0x3B4D50,
                                   [&](EeContext& c) {
                                     numbered();
                                     wr16(r + 0x2A, k.kind);
                                     wr16(r + 0x1E, k.number);
                                     wr16(gp_at(-0x6330), 0x8123);
                                     wr16(gp_at(-0x632E), 0x7456);
                                     c.gpr[a0].lo = r;
                                   },
                                   {{r + 0x28, 2}});
    // The shift binds before the OR, so this is the little-endian halfword 0x7C79 that the
    // numbering left at +0x28.
    const u16 untouched = static_cast<u16>((3 * 0x28 + 1) | (3 * 0x29 + 1) << 8);  // the numbered bytes
    EXPECT_EQ(rd16(r + 0x28), k.copies ? (k.number ? 0x7456 : 0x8123) : untouched);
    // After a copy a0 holds the address of the first key, even when the second one was taken;
    // without a copy it still holds the record.
    EXPECT_EQ(o.ctx.gpr[a0].lo, k.copies ? gp_at(-0x6330) : r);
    EXPECT_EQ(o.cycles, k.copies ? 10u : 6u);
  }
}

TEST_F(Placement, TheVectorsAndCopiesComeFromTheTwoPositionWordsOfEachRecord) {
  // The spans leave out the word at +0x520, between the two copied words, which the routine must
  // not touch.
  const harness::Spans vectors = {{record(0) + 0x51C, 4},  {record(0) + 0x524, 4}, {record(0) + 0x6B8, 12},
                                  {record(0) + 0x708, 12}, {record(1) + 0x51C, 4}, {record(1) + 0x524, 4},
                                  {record(1) + 0x6B8, 12}, {record(1) + 0x708, 12}};
  const harness::Outcome o = run(
      0x3B4DC0,
      [](EeContext& c) {
        numbered();
        for (u32 p = 0; p < 2; ++p) {
          // The values are 500 and -500 here and the two signed extremes in the next line, so a
          // copy that changed or clipped a word would be noticed.
          wr32(record(p) + 0x04, p ? 0xFFFFFE0C : 0x000001F4);
          wr32(record(p) + 0x0C, p ? 0x80000000 : 0x7FFFFFFF);
        }
        // The records go in with player 1 first; both must be filled from their own words
        // whichever comes first.
        c.gpr[a0].lo = record(1);
        c.gpr[a1].lo = record(0);
      },
      vectors);
  for (u32 p = 0; p < 2; ++p) {
    SCOPED_TRACE(p);
    const u32 r = record(p), x = rd32(r + 0x04), z = rd32(r + 0x0C);
    // Each record's +0x04 and +0x0C are copied three times. The vectors at +0x6B8 and +0x708 also
    // get fixed middle words, -1051 and -1425, whereas the pair at +0x51C and +0x524 gets none.
    const std::pair<u32, u32> want[] = {{0x51C, x},
                                        {0x524, z},
                                        {0x6B8, x},
                                        {0x6BC, static_cast<u32>(-1051)},
                                        {0x6C0, z},
                                        {0x708, x},
                                        {0x70C, static_cast<u32>(-1425)},
                                        {0x710, z}};
    for (const auto& [off, v] : want) EXPECT_EQ(rd32(r + off), v) << std::hex << off;
    // The expected word is put together from four numbered bytes, lowest address first; for record
    // 0 they are 0x61, 0x64, 0x67 and 0x6A, which makes 0x6A676461. Each byte is cut to 8 bits
    // before it is scaled, as the numbering does.
    EXPECT_EQ(rd32(r + 0x520), 0x01000000u * static_cast<u8>(0x11 * p + 3 * 0x523 + 1) +
                                   0x10000u * static_cast<u8>(0x11 * p + 3 * 0x522 + 1) +
                                   0x100u * static_cast<u8>(0x11 * p + 3 * 0x521 + 1) +
                                   static_cast<u8>(0x11 * p + 3 * 0x520 + 1))
        << "the word between the copies";
  }
  // The middle term is counted once per record, so the total is 6 + 2 * 18 + 5 = 47.
  EXPECT_EQ(o.cycles, 6u + 2 * (2 + 13 + 3) + 5);
}

TEST_F(Placement, TheByte401TestAndTheOpponentTest) {
  // The answer is 1 for a zero byte and 0 otherwise; 0x80 shows that the top bit counts like the
  // others.
  for (const auto& [b, want] : {std::pair<u8, u64>{0, 1}, {1, 0}, {0x80, 0}}) {
    // The init capture makes a plain copy, because C++17 does not let a lambda capture a
    // structured binding by name.
    const harness::Outcome o = run(0x3B4E00, [b = b](EeContext& c) {
      ram(record(1) + 0x401)[0] = b;
      c.gpr[a0].lo = record(1);
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, want);
    EXPECT_EQ(o.cycles, 3u);
  }
  // The answer is 1 when one player's kind is 19 and the other player's +0x2E is 0x6A or 0x6C. A
  // match in the same record does not count: in the last case player 0 has both 19 and 0x6A, but
  // player 1 holds 0x806A, so the answer is 0. Kind 0x8013 fails too, as whole halfwords are
  // compared.
  const struct {
    u16 kind0, kind1, opp0, opp1;  // +0x2A and +0x2E of players 0 and 1
    u64 want;
  } cases[] = {{19, 0, 0, 0x6A, 1},    {19, 0, 0, 0x6C, 1},     {19, 19, 0x6B, 0x6D, 0}, {0, 19, 0x6A, 0, 1},
               {0, 19, 0x6C, 0x6A, 1}, {20, 18, 0x6A, 0x6A, 0}, {0x8013, 0, 0, 0x6A, 0}, {19, 0, 0x6A, 0x806A, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.kind0 << " " << k.kind1 << " " << k.opp0 << " " << k.opp1);
    // No argument registers are set, since the routine finds both records at their fixed
    // addresses.
    const harness::Outcome o = run(0x3B4E10, [&](EeContext&) {
      wr16(record(0) + 0x2A, k.kind0);
      wr16(record(1) + 0x2A, k.kind1);
      wr16(record(0) + 0x2E, k.opp0);
      wr16(record(1) + 0x2E, k.opp1);
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
  }
}

TEST_F(Placement, AnEntryPlacesBothRecordsAndGoesOnAtTheVectors) {
  // This is the second 28-byte entry of the table, so code that used the table's start instead of
  // a2 would read other bytes.
  constexpr u32 kEntry = 0x43A180 + 28;
  // The second z of x's half with the top bit set too: read signed.
  for (const u16 z0 : {u16{0x0108}, u16{0x8108}})
  for (const auto& [x_p, y_p] : {std::pair<u32, u32>{0, 1}, {1, 0}}) {
    // Each value of z0 runs with the records in both orders, which shows that the entry's first
    // half goes to the first argument and not to player 0.
    SCOPED_TRACE(testing::Message() << x_p << " " << z0);
    const u32 x = record(x_p), y = record(y_p);
    // The spans list the fields written for both records: positions and their copies as words, the
    // five halfwords, and the two 12-byte vectors.
    harness::Spans writes;
    for (u32 r : {x, y}) {
      for (u32 off : {0x04u, 0x0Cu, 0x51Cu, 0x524u}) writes.push_back({r + off, 4});
      for (u32 off : {0x18u, 0x1Au, 0x1Cu, 0x3Cu, 0x40u}) writes.push_back({r + off, 2});
      writes.push_back({r + 0x6B8, 12});
      writes.push_back({r + 0x708, 12});
    }
    const harness::Outcome o = run(
        0x3B4E80,
        [&](EeContext& c) {
          numbered();
          // Filling the entry with its own numbering first makes a read from a wrong offset
          // visible; the fields that matter are then written over it.
          for (u32 i = 0; i < 28; ++i) ram(kEntry + i)[0] = static_cast<u8>(0x40 + i);
          wr16(kEntry + 0x06, 0x8006);
          wr16(kEntry + 0x08, z0);
          wr16(kEntry + 0x0A, 0x800A);
          wr16(kEntry + 0x12, 0xFF12);
          wr16(kEntry + 0x14, 0x7F14);
          wr16(kEntry + 0x16, 0x0016);
          c.gpr[a0].lo = x;
          c.gpr[a1].lo = y;
          c.gpr[a2].lo = kEntry;
        },
        writes);
    // The extra parentheses keep the commas of the braced list from being taken as macro argument
    // separators.
    ASSERT_EQ(call_targets(o), (std::vector<u32>{0x368398, 0x368398}));
    EXPECT_EQ(o.calls[0].a[0], x);
    EXPECT_EQ(o.calls[0].a[1], y);
    EXPECT_EQ(o.calls[1].a[0], y);
    EXPECT_EQ(o.calls[1].a[1], x);
    const struct {
      u32 r, px, pz;
      u16 h;
    } want[2] = {{x, sx(0xFFFF8006) & 0xFFFFFFFF, static_cast<u32>(static_cast<i16>(z0)), 0x800A}, {y, 0xFFFFFF12, 0x7F14, 0x0016}};
    // Positions are halfwords in the entry and signed words in the record, so 0x8006 becomes
    // 0xFFFF8006 while 0x7F14 stays 0x7F14. The third value is copied unwidened to three
    // halfwords, and +0x18 and +0x1C are cleared.
    for (const auto& w : want) {
      EXPECT_EQ(rd32(w.r + 0x04), w.px);
      EXPECT_EQ(rd32(w.r + 0x0C), w.pz);
      EXPECT_EQ(rd32(w.r + 0x51C), w.px) << "the vectors of 0x3B4DC0";
      EXPECT_EQ(rd32(w.r + 0x524), w.pz);
      EXPECT_EQ(rd32(w.r + 0x6B8), w.px);
      EXPECT_EQ(rd32(w.r + 0x710), w.pz);
      for (u32 off : {0x1Au, 0x3Cu, 0x40u}) EXPECT_EQ(rd16(w.r + off), w.h) << off;
      for (u32 off : {0x18u, 0x1Cu}) EXPECT_EQ(rd16(w.r + off), 0) << off;
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// An answer of 0 means that both variants fit and 1 that at least one does not. The record's +0x26
// is cut to its low three bits, so 0xFFFB fits 3, but the entry's value is not cut: 0x8003 does
// not fit 3. An entry value of 0xFFFF fits whatever the record holds.
TEST_F(Placement, TheVariantTestComparesTheLowThreeBitsUnlessTheEntrySaysAny) {
  constexpr u32 kEntry = 0x43A180;
  const struct {
    u16 var_a, var_b, entry_a, entry_b;
    u64 want;
    u64 cycles;
  } cases[] = {
      {0x0003, 0x0005, 3, 5, 0, 17},      {0xFFFB, 0x0005, 3, 5, 0, 17},           {0x0003, 0x0004, 3, 5, 1, 17},
      {0x0002, 0x0005, 3, 5, 1, 17},      {0x0002, 0x0004, 0xFFFF, 0xFFFF, 0, 10}, {0x0002, 0x0005, 0xFFFF, 5, 0, 14},
      {0x0002, 0x0005, 3, 0xFFFF, 1, 13}, {0x0003, 0x0005, 0x8003, 5, 1, 17}, {0x0003, 0x0005, 3, 0x8005, 1, 17},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.var_a << " " << k.var_b << " " << k.entry_a << " " << k.entry_b);
    const harness::Outcome o = run(0x3B4F40, [&](EeContext& c) {
      wr16(record(0) + 0x26, k.var_a);
      wr16(record(1) + 0x26, k.var_b);
      wr16(kEntry + 0x02, k.entry_a);
      wr16(kEntry + 0x0E, k.entry_b);
      c.gpr[a0].lo = record(0);
      c.gpr[a1].lo = record(1);
      c.gpr[a2].lo = kEntry;
    });
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.want);
    // The cost depends on which entry values are 0xFFFF and not on the outcome: a first variant
    // that does not fit takes the same 17 cycles as two that do.
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// One pairing entry: each half's kind, variant, two positions and the value
// for +0x1A, +0x3C and +0x40.
struct Half {
  // A kind of 0xFFFF in either half of an entry ends the table.
  u16 kind, variant, x, z, h;
};
// The halves start at +0 and +0x0C of the 28-byte entry. The halfword at +4 of each half and the
// last four bytes keep the fill pattern, so using them by mistake would give a value no case
// expects.
void pairing(u32 table, u32 i, Half a, Half b) {
  const u32 e = table + 28 * i;
  for (u32 k = 0; k < 28; ++k) ram(e + k)[0] = static_cast<u8>(0xA0 + k);
  for (const auto& [off, h] : {std::pair<u32, Half>{0, a}, {0x0C, b}}) {
    wr16(e + off + 0, h.kind);
    wr16(e + off + 2, h.variant);
    wr16(e + off + 6, h.x);
    wr16(e + off + 8, h.z);
    wr16(e + off + 0x0A, h.h);
  }
}

// What the placement routines may write in both records.
harness::Spans placed_fields() {
  // The list covers both records, because either of them can be given the first half of an entry.
  harness::Spans w;
  for (u32 p = 0; p < 2; ++p) {
    const u32 r = record(p);
    for (u32 off : {0x04u, 0x0Cu, 0x51Cu, 0x524u, 0xB12Cu}) w.push_back({r + off, 4});
    for (u32 off : {0x18u, 0x1Au, 0x1Cu, 0x3Cu, 0x40u}) w.push_back({r + off, 2});
    w.push_back({r + 0x6B8, 12});
    w.push_back({r + 0x708, 12});
  }
  return w;
}

constexpr u32 kPairing = 0x43A180, kModeByte = 0x43B7F8;

// A = player 0 (kind 0x8021, variant 3 in 0xFFF3), B = player 1 (kind
// 0x0013, variant 5); both +0xB12C words set, the rest numbered.
TEST_F(Placement, ThePairingSearchClearsBothWordsFirstAndPlacesOnlyForItsTable) {
  // Player 0's variant is 3, from 0xFFF3, and player 1's is 5. The positions depend on the half
  // and not on the player, so one table of expected values serves both orders. In same_a and
  // same_b the variants fit only the exchanged order, and 0x7777 is a kind that neither player
  // has.
  const Half none{0x7777, 0, 0, 0, 0}, end{0xFFFF, 0, 0, 0, 0};
  const Half a_first{0x8021, 3, 0x8106, 0x0208, 0x830A}, b_second{0x0013, 5, 0x7F12, 0xFF14, 0x0416};
  const Half b_first{0x0013, 5, 0x8106, 0x0208, 0x830A}, a_second{0x8021, 3, 0x7F12, 0xFF14, 0x0416};
  const Half same_a{0x8021, 5, 0x1006, 0x1008, 0x100A}, same_b{0x8021, 3, 0x1012, 0x1014, 0x1016};
  const Half any_a{0x8021, 0xFFFF, 0x8106, 0x0208, 0x830A}, any_b{0x8021, 0xFFFF, 0x7F12, 0xFF14, 0x0416};
  // The search gives up at once if either +0x127 byte is 0 or the mode byte is 8; 0x80 counts as
  // active and mode 0x88 is not 8. A match is recorded and answered with 1 for either table, but
  // the records are placed just for kPairing.
  const struct {
    const char* what;
    u32 table;
    u16 kind_b;
    u8 active_a, active_b, mode;
    std::vector<std::pair<Half, Half>> entries;
    u64 v0;
    int matched;      // the entry recorded, -1 none
    bool exchanged;   // recorded (and placed) as (B, A)
    bool placed;
    u64 cycles;
  } cases[] = {
      {"an empty table", kPairing, 0x0013, 1, 1, 3, {{end, b_second}}, 0, -1, false, false, 60},
      {"the second half ends the table", kPairing, 0x0013, 1, 1, 3, {{a_first, end}}, 0, -1, false, false, 62},
      {"A not active", kPairing, 0x0013, 0, 1, 3, {{a_first, b_second}}, 0, -1, false, false, 39},
      {"B not active", kPairing, 0x0013, 0x80, 0, 3, {{a_first, b_second}}, 0, -1, false, false, 42},
      {"mode 8", kPairing, 0x0013, 1, 1, 8, {{a_first, b_second}}, 0, -1, false, false, 46},
      // a direct match whose variants fail; the exchanged order would pass
      // and is not tried: the next entry is
      {"a direct match failing the variant test", kPairing, 0x8021, 1, 1, 0x88,
       {{same_a, same_b}, {any_a, any_b}}, 1, 1, false, true, 44 + 38 + 143},
      {"the exchanged order", kPairing, 0x0013, 1, 1, 3, {{none, none}, {b_first, a_second}}, 1, 1, true, true,
       44 + 12 + 163},
      {"another table", 0x43B140, 0x0013, 1, 1, 3, {{a_first, b_second}}, 1, 0, false, false, 97},
      // both kinds are the entry's first: neither order matches, the next entry ends the table
      {"both kinds the first half's", kPairing, 0x8021, 1, 1, 3, {{a_first, b_second}}, 0, -1, false, false, 60 + 16},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const u32 a = record(0), b = record(1);
    const harness::Outcome o = run(
        0x3B4F88,
        [&](EeContext& c) {
          numbered();
          wr16(a + 0x2A, 0x8021);
          wr16(b + 0x2A, k.kind_b);
          wr16(a + 0x26, 0xFFF3);
          wr16(b + 0x26, 0x0005);
          // The active bytes are written after the numbering, which would otherwise leave its own
          // values at +0x127.
          ram(a + 0x127)[0] = k.active_a;
          ram(b + 0x127)[0] = k.active_b;
          // Both words start non-zero, so reading 0 after a run without a match proves that they
          // were cleared, even when the search gave up early.
          wr32(a + 0xB12C, 0xB12C0000);
          wr32(b + 0xB12C, 0x8000B12C);
          ram(kModeByte)[0] = k.mode;
          for (u32 i = 0; i < k.entries.size(); ++i) pairing(k.table, i, k.entries[i].first, k.entries[i].second);
          // An end entry follows the scripted ones, so a search that finds no match stops there
          // and does not run into old memory.
          pairing(k.table, static_cast<u32>(k.entries.size()), end, end);
          c.gpr[a0].lo = a;
          c.gpr[a1].lo = b;
          c.gpr[a2].lo = k.table;
        },
        placed_fields());
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // With no match the index is -1 and this address wraps to one entry before the table; the
    // checks below then expect 0 and do not use it.
    const u32 e = k.table + 28 * static_cast<u32>(k.matched);
    // The word +0xB12C of the record that took the first half holds the entry's address, and the
    // other record's holds the address of the second half, 0x0C further on.
    const u32 x = k.exchanged ? b : a, y = k.exchanged ? a : b;
    EXPECT_EQ(rd32(x + 0xB12C), k.matched < 0 ? 0 : e);
    EXPECT_EQ(rd32(y + 0xB12C), k.matched < 0 ? 0 : e + 0x0C);
    if (!k.placed) {
      EXPECT_TRUE(o.calls.empty());
      for (u32 r : {a, b}) {
        // The numbering is rebuilt and compared over 0x800 bytes, so one changed field would fail.
        // The bytes the setup wrote over are taken from memory, and the words at +0xB12C lie
        // beyond this range.
        std::vector<u8> want(0x800);
        for (u32 i = 0; i < 0x800; ++i) want[i] = static_cast<u8>(0x11 * (r == b) + 3 * i + 1);
        for (u32 off : {0x26u, 0x27u, 0x2Au, 0x2Bu}) want[off] = ram(r + off)[0];
        want[0x127] = ram(r + 0x127)[0];
        EXPECT_EQ(std::memcmp(ram(r), want.data(), 0x800), 0) << "the record is not placed";
      }
      continue;
    }
    ASSERT_EQ(call_targets(o), (std::vector<u32>{0x368398, 0x368398}));
    EXPECT_EQ(o.calls[0].a[0], x);
    EXPECT_EQ(o.calls[0].a[1], y);
    // The first half's values belong to x and the second half's to y, whichever players those are.
    const struct {
      u32 r, px, pz;
      u16 h;
    } want[2] = {{x, 0xFFFF8106, 0x0208, 0x830A}, {y, 0x7F12, 0xFFFFFF14, 0x0416}};
    for (const auto& w : want) {
      EXPECT_EQ(rd32(w.r + 0x04), w.px);
      EXPECT_EQ(rd32(w.r + 0x0C), w.pz);
      EXPECT_EQ(rd32(w.r + 0x708), w.px) << "the vectors refreshed";
      for (u32 off : {0x1Au, 0x3Cu, 0x40u}) EXPECT_EQ(rd16(w.r + off), w.h) << off;
    }
  }
}

// A is moved by f, B stays; the last call's order follows the side gp-0x6338.
TEST_F(Placement, TheStandardPlacementReachesTheViewCallsWithBothPositions) {
  // Any non-zero f puts A at z 1500 instead of -1500, and 0xFFFFFFFF00000000 shows that the upper
  // 32 bits are tested too.
  const struct {
    u64 f;
    u16 side;
    u32 z;
    u64 cycles;
  } cases[] = {{0, 0, static_cast<u32>(-1500), 109},
               {0, 0x8000, static_cast<u32>(-1500), 110},
               {1, 0, 1500, 108},
               {0xFFFFFFFF00000000ull, 1, 1500, 109}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.f << " " << k.side);
    // A is player 1 here, so code that took player 0 as the one to move would fail.
    const u32 a = record(1), b = record(0);
    const harness::Outcome o = run(
        0x3B5150,
        [&](EeContext& c) {
          numbered();
          wr16(gp_at(-0x6338), k.side);
          c.gpr[a0].lo = a;
          c.gpr[a1].lo = b;
          c.gpr[a2].lo = k.f;
        },
        placed_fields());
    ASSERT_EQ(call_targets(o), (std::vector<u32>{0x368398, 0x368398, 0x3D22E0, 0x3D2330}));
    EXPECT_EQ(o.calls[0].a[0], a);
    EXPECT_EQ(o.calls[0].a[1], b);
    EXPECT_EQ(o.calls[1].a[0], b);
    EXPECT_EQ(o.calls[1].a[1], a);
    EXPECT_EQ(o.calls[2].a[0], a);
    EXPECT_EQ(o.calls[2].a[1], b);
    EXPECT_EQ(o.calls[2].a[2], 90u);
    // With a side of 0 the last call gets B, A and 1; with another value, 0x8000 included, it gets
    // A, B and 0. The fourth argument is 0 either way.
    const u64 last[4] = {k.side ? a : b, k.side ? b : a, k.side ? 0u : 1u, 0};
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(o.calls[3].a[i], last[i]) << i;
    // nothing stores after the first view call: what it saw is what is left
    EXPECT_EQ(rd32(a + 0x04), static_cast<u32>(-500));
    // The move comes after the vectors were filled with z 0 and changes just +0x0C and +0x710.
    // With f = 1 both of these read 1500, while the copies at +0x524 and +0x6C0 still read 0.
    EXPECT_EQ(rd32(a + 0x0C), k.z);
    EXPECT_EQ(rd32(a + 0x710), k.z);
    EXPECT_EQ(rd32(a + 0x6C0), 0u) << "copied before the move";
    EXPECT_EQ(rd32(a + 0x524), 0u);
    EXPECT_EQ(rd32(a + 0x51C), static_cast<u32>(-500));
    EXPECT_EQ(rd32(b + 0x04), 500u);
    EXPECT_EQ(rd32(b + 0x0C), 0u);
    EXPECT_EQ(rd32(b + 0x51C), 500u);
    EXPECT_EQ(rd32(b + 0x710), 0u);
    for (u32 r : {a, b})
      for (u32 off : {0x18u, 0x1Au, 0x1Cu, 0x3Cu, 0x40u}) EXPECT_EQ(rd16(r + off), 0) << off;
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

TEST_F(Placement, ThePairUpdateCallsTheModesRoutineAndGoesOnAtTheLastOne) {
  // Mode 8 chooses the second call, and both 9 and 0x88 take the other routine, so the whole byte
  // is compared.
  const struct {
    u8 mode;
    u32 middle;
    u64 cycles;
  } cases[] = {{8, 0x3E9628, 29}, {9, 0x371B18, 26}, {0x88, 0x371B18, 26}};
  for (const auto& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.mode));
    const harness::Outcome o = run(0x3B5270, [&](EeContext& c) {
      ram(kModeByte)[0] = k.mode;
      c.gpr[a0].lo = record(1);
      c.gpr[a1].lo = record(0);
    });
    ASSERT_EQ(call_targets(o), (std::vector<u32>{0x341AE8, k.middle, 0x372BA8, 0x35C238, 0x366ED0, 0x3DB690}));
    // Just the second and third calls are checked for the two records, in the order they were
    // passed in.
    for (u32 i : {1u, 2u}) {
      EXPECT_EQ(o.calls[i].a[0], record(1));
      EXPECT_EQ(o.calls[i].a[1], record(0));
    }
    // The routine for mode 8 also takes a third argument, which must be 0; for the other one a2 is
    // not checked.
    if (k.mode == 8) {
      EXPECT_EQ(o.calls[1].a[2], 0u);
    }
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(o.stores.empty() || o.stores.front().addr >= kSp - harness::kStackWindow);
  }
}

// The slot code table's words are numbered by their addresses; n is what
// 0x3ADF30 gives, taken as a signed halfword.
void slot_codes() {
  // Each word carries its own offset, so the word at 0x440940 holds 0xC0DE0940 and an argument
  // tells which address was read.
  for (u32 at = 0x440900; at < 0x440A00; at += 4) wr32(at, 0xC0DE0000 + at - 0x440000);
}

TEST_F(Placement, TheReloadTakesTheCharacterFromTheSlotCodeTable) {
  const struct {
    u32 p;
    u64 given;
    // The answer is cut to its low 16 bits and taken as signed: 0x00010000 gives 0 and 0xFFFF
    // gives -1.
    i32 n;
  } cases[] = {{0, 1, 1}, {1, 0x00010000, 0}, {1, 0xFFFF, -1}, {0, 0xFFFFFFFF80000001ull, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.p << " " << k.given);
    // The record stays the same while p changes, which keeps the record address and the player
    // number apart as two independent arguments.
    const u32 x = record(1);
    harness::script(0x3ADF30, {.v0 = k.given});
    const harness::Outcome o = run(0x3B5C10,
                                   [&](EeContext& c) {
                                     numbered();
                                     slot_codes();
                                     c.gpr[a0].lo = x;
                                     c.gpr[a1].lo = k.p;
                                   },
                                   {{x, 4}});
    EXPECT_EQ(rd16(x + 0x00), static_cast<u16>(k.n));
    // The second halfword is n with its lowest bit flipped: 1 gives 0, 0 gives 1, and -1 gives
    // 0xFFFE.
    EXPECT_EQ(rd16(x + 0x02), static_cast<u16>(k.n ^ 1));
    // A player's part of the table is 0x60 bytes and a row 0x30. For p = 1 and n = -1 the row is
    // 0x440940 + 0x60 - 0x30 = 0x440970, the same as for p = 0 and n = 1.
    const u32 row = static_cast<u32>(0x440940 + 0x60 * static_cast<i32>(k.p) + 0x30 * k.n);
    ASSERT_EQ(call_targets(o), (std::vector<u32>{0x3ADF30, 0x35C8D0, 0x3ADB98, 0x35C850, 0x368168}));
    EXPECT_EQ(o.calls[0].a[0], k.p);
    EXPECT_EQ(o.calls[1].a[0], x);
    EXPECT_EQ(o.calls[1].a[1], sx(rd32(row)));
    EXPECT_EQ(o.calls[1].a[2], sx(rd32(row + 4)));
    EXPECT_EQ(o.calls[2].a[0], x);
    EXPECT_EQ(o.calls[3].a[0], x);
    EXPECT_EQ(o.calls[3].a[1], 0u);
    EXPECT_EQ(o.calls[4].a[0], x);
    EXPECT_EQ(o.ctx.lo.lo, 0x60u * k.p) << "p x 0x60 by MULT";
    EXPECT_EQ(o.ctx.lo.hi, sx(static_cast<u32>(0x30 * k.n))) << "n x 0x30 by MULT1";
    EXPECT_EQ(o.cycles, 37u);
  }
}

// Each pass makes the five calls of the single reload and then four of its own. The record's
// halfword +0x20 supplies the player number, n comes from 0x3ADF30, and the key 2 * n + p is
// handed to two of the later calls.
TEST_F(Placement, BothPlayersAreReloadedInTurn) {
  // With n this far below 0 the row lies outside the numbered table, so the two codes are not
  // compared here; the next test does that.
  harness::script(0x3ADF30, {.v0 = 0x8002});  // n = -0x7FFE
  harness::script(0x367310, {.v0 = 0xFFFFFFFF80000077ull});
  const harness::Outcome o = run(0x3B5CA8,
                                 [](EeContext&) {
                                   numbered();
                                   slot_codes();
                                   // Crossing the numbers makes the first pass work with 1 and the
                                   // second with 0, so using the loop position as the player
                                   // number would fail.
                                   wr16(record(0) + 0x20, 0x0001);  // the records' own numbers, crossed
                                   wr16(record(1) + 0x20, 0x0000);
                                   wr16(gp_at(-0x6334), 0x5555);
                                 },
                                 {{record(0), 4}, {record(1), 4}, {gp_at(-0x6334), 2}});
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(rd16(gp_at(-0x6334)), 0) << "the pair flag cleared first";
  const u32 five[5] = {0x3ADF30, 0x35C8D0, 0x3ADB98, 0x35C850, 0x368168};
  std::vector<u32> want;
  for (u32 x = 0; x < 2; ++x) {
    want.insert(want.end(), five, five + 5);
    want.insert(want.end(), {0x3D31F8, 0x367310, 0x3AF540, 0x3AFDA8});
  }
  ASSERT_EQ(call_targets(o), want);
  for (u32 x = 0; x < 2; ++x) {
    SCOPED_TRACE(x);
    // There are nine calls to a pass, so the second pass starts at index 9.
    const harness::StubCall* k = &o.calls[9 * x];
    // The arithmetic is 64 bits wide and wraps, so n = -32766 and p = 1 give -65531 in
    // sign-extended form. That no longer fits a halfword, so a key cut to 16 bits would fail.
    const u64 p = x ? 0 : 1, n = sx(0xFFFF8002), key = 2 * n + p;
    EXPECT_EQ(k[0].a[0], p);
    EXPECT_EQ(k[1].a[0], record(x));
    EXPECT_EQ(rd16(record(x)), 0x8002);
    EXPECT_EQ(k[5].a[0], p);
    EXPECT_EQ(k[5].a[1], 2u);
    EXPECT_EQ(k[6].a[0], key);
    EXPECT_EQ(k[7].a[0], record(x));
    EXPECT_EQ(k[7].a[1], 0u);
    // The answer of 0x367310 is passed on whole to both later calls, upper 32 bits included.
    EXPECT_EQ(k[7].a[2], 0xFFFFFFFF80000077ull);
    EXPECT_EQ(k[8].a[0], p);
    EXPECT_EQ(k[8].a[1], key);
    EXPECT_EQ(k[8].a[2], 0xFFFFFFFF80000077ull);
  }
  EXPECT_EQ(o.cycles, 141u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

// Negative numbers +0x20 are taken signed: each pass hands them on
// sign-extended and its reload reads the row 0x60 p before the table.
TEST_F(Placement, BothPlayersReloadsTakeNegativeNumbersSigned) {
  harness::script(0x3ADF30, {.v0 = 3});
  harness::script(0x367310, {.v0 = 0x77});
  const u16 numbers[2] = {0xFFFF, 0xFFFE};
  const harness::Outcome o = run(0x3B5CA8,
                                 [&](EeContext&) {
                                   numbered();
                                   // The numbered range starts lower than in the tests above,
                                   // since a negative player number leads to rows before the
                                   // table's base.
                                   for (u32 at = 0x440800; at < 0x440A00; at += 4) wr32(at, 0xC0DE0000 + at - 0x440000);
                                   wr16(record(0) + 0x20, numbers[0]);
                                   wr16(record(1) + 0x20, numbers[1]);
                                 },
                                 {{record(0), 4}, {record(1), 4}, {gp_at(-0x6334), 2}});
  ASSERT_EQ(o.calls.size(), 18u);
  for (u32 x = 0; x < 2; ++x) {
    SCOPED_TRACE(x);
    const harness::StubCall* k = &o.calls[9 * x];
    const i32 p = static_cast<i16>(numbers[x]);
    // For -1 the row is 0x440940 - 0x60 + 0x90 = 0x440970, and for -2 it is 0x440910; read
    // unsigned, 0xFFFF would lead far beyond the numbered words.
    const u32 row = static_cast<u32>(0x440940 + 0x60 * p + 0x30 * 3);
    EXPECT_EQ(k[0].a[0], sx(static_cast<u32>(p)));
    EXPECT_EQ(k[1].target, 0x35C8D0u);
    EXPECT_EQ(k[1].a[1], sx(0xC0DE0000 + row - 0x440000));
    EXPECT_EQ(k[1].a[2], sx(0xC0DE0000 + row + 4 - 0x440000));
    EXPECT_EQ(k[5].a[0], sx(static_cast<u32>(p)));
    // The keys are 5 and 4 here, small positive numbers although p is negative.
    EXPECT_EQ(k[6].a[0], sx(static_cast<u32>(2 * 3 + p)));
    EXPECT_EQ(k[8].a[0], sx(static_cast<u32>(p)));
  }
}

TEST_F(Placement, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = harness::entries_in<L>({{0x3B4D50, 0x3B52F0}, {0x3B5C10, 0x3B5DB0}});
  EXPECT_EQ(entries.size() - 1, 12u + 17 + 17);
  harness::Spans writes = {{gp_at(-0x6334), 2}};
  for (u32 p = 0; p < 2; ++p) {
    // The sweep passes through all these routines, so the first 0x800 bytes of each record are
    // opened as a whole instead of field by field.
    writes.push_back({record(p), 0x800});
    writes.push_back({record(p) + 0xB12C, 4});
  }
  harness::Setup s{
      .init = from_marked(kSp, kGp,
                          [](EeContext& c) {
                            numbered();
                            for (u32 p = 0; p < 2; ++p) {
                              wr16(record(p) + 0x00, 2);
                              wr16(record(p) + 0x20, static_cast<u16>(p));
                            }
                            slot_codes();
                            harness::script(0x3ADF30, {.v0 = 1});
                            // Each entry is an end entry, so a search that is entered halfway
                            // stops at the first one it reads.
                            for (u32 i = 0; i < 3; ++i) pairing(kPairing, i, {0xFFFF, 0, 0, 0, 0}, {0xFFFF, 0, 0, 0, 0});
                            for (u32 off = 0; off < 0xA0; off += 8) wr64(kSp + off, 0x1000);
                            // These are defaults for entries that skip the code which sets the
                            // registers. The address tests that follow replace some of them, so
                            // they have to come after the loop.
                            const std::pair<u32, u64> regs[] = {{a0, record(0)}, {a1, record(1)}, {a2, 0x43A180},
                                                                {s0, record(0)}, {s1, record(1)}, {s2, 0x43A180},
                                                                {t0, 0x6A},      {t1, 0x6C},      {a3, 19}};
                            for (const auto& [r, v] : regs) c.gpr[r].lo = v;
                            // At this entry of the opponent test the record registers hold
                            // offsets, 0 and 0xB8A0, and a2 holds the base address they are added
                            // to.
                            if (harness::sweep_address() == 0x3B4E30) {
                              c.gpr[a0].lo = 0;
                              c.gpr[a1].lo = kRecordBytes;
                              c.gpr[a2].lo = kP0;
                            }
                            // In these two places of the vector routine s0 has to be a small
                            // number; the default would leave a record address in it.
                            if (harness::sweep_address() == 0x3B4DD8 || harness::sweep_address() == 0x3B4DE0)
                              c.gpr[s0].lo = 1;
                            const u32 at = harness::sweep_address();
                            if (at >= 0x3B4F88 && at < 0x3B5150) {  // the pairing search's registers
                              // In the search s0 and s5 point at the two halves of the current
                              // entry, 0x0C apart, while s1 to s4 hold the two records twice over.
                              const std::pair<u32, u64> search[] = {
                                  {s0, kPairing}, {s5, kPairing + 0x0C}, {s1, record(0)}, {s2, record(1)},
                                  {s3, record(0)}, {s4, record(1)},      {s6, 0x10000},   {s7, 1},
                                  {fp, ~0ull}};
                              for (const auto& [r, v] : search) c.gpr[r].lo = v;
                            }
                            if (at >= 0x3B5C10 && at < 0x3B5CA8) c.gpr[s1].lo = 1;
                            // This is the same 1 that 0x3ADF30 is scripted to answer.
                            if (at == 0x3B5C30) c.gpr[v0].lo = 1;
                            if (at >= 0x3B5CA8) {
                              // From here on s2 and s3 are the two records, replacing the default
                              // that put the pairing table in s2.
                              c.gpr[s2].lo = record(0);
                              c.gpr[s3].lo = record(1);
                            }
                          }),
      .writes = writes,
      .frame = 0xA0};
  const std::vector<std::string> failures = harness::sweep_entries<L>(entries, s);
  // Failures are added one by one without stopping, so a single run names all the entries that
  // went wrong.
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

}  // namespace
