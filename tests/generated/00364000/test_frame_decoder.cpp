// The delta frame decoder of unit 0x364000 (with the harness probes) and its
// two wrappers, against frame sets of a host encoder of the 4-bit format
// under a fixture form table at 0x4FF8B0; every other unit is a recording
// stub.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "tests/generated/common/delta_encoder.h"
#include "tests/generated/common/tables_run.h"

namespace {

using namespace unit_test;
namespace dl = u13_delta;
using u13_tables::kGp;
using u13_tables::kSp;
using L = kit::UnitInfo<0x364000>;

// Runs the decoder on frame sets laid out in guest memory and compares the signed halfwords it
// writes with expected values. A set holds the frame count, 57 base values at +2, 57 end values at
// +0x74, then from +0xE6 one offset per block, counted in halfwords from the start of the set.
// Frame 0 gives the base values and the last frame the end values; a frame between adds up to 16
// coded steps of its block to the base. The tests share one path: a set is built as bytes,
// decode() places it and runs the routine, and values() reads the output back.
constexpr u32 kDecoder = 0x367D28, kThree = 0x367FE0, kFiftySeven = 0x367FE8;
constexpr u32 kTable = 0x4FF8B0;
constexpr u32 kCaseAddr[8] = {0x367EF0, 0x367EF8, 0x367F00, 0x367F08, 0x367F18, 0x367F28, 0x367F38, 0x367F8C};
constexpr u32 kP = 0x300000, kD = 0x320002;

class FrameDecoder : public u13_tables::Fixture<0x364000> {};

// Must run before the registers are used, since it writes the set, the form table and the output
// area. The 0x5A fill starts one halfword before the output and ends one after it, so a stray
// write next to the n values shows.
void place(const std::vector<u8>& set, u32 n) {
  std::memcpy(ram(kP), set.data(), set.size());
  dl::put_table(kTable, kCaseAddr);
  std::memset(ram(kD - 2), 0x5A, 2 * n + 4);
}

// The decoder through a wrapper for 3 or 57 values, else entered with a3 = n.
harness::Outcome decode(const std::vector<u8>& set, u32 n, i32 f) {
  // Only 3 and 57 have a wrapper; other counts enter the decoder itself, which takes its count
  // from a3.
  const u32 routine = n == 3 ? kThree : n == 0x39 ? kFiftySeven : kDecoder;
  return u13_tables::run_marked(
      routine,
      [&](EeContext& c) {
        place(set, n);
        c.gpr[a0].lo = kP;
        c.gpr[a1].lo = kD;
        c.gpr[a2].lo = sx(f);
        c.gpr[a3].lo = n;
      },
      {{kD, 2 * n}}, {{ram(kD - 2), 2 * n + 4}});
}

// Reads the output left by the last decode(), widened with its sign so that it compares with plain
// negative numbers.
std::vector<i32> values(u32 n) {
  std::vector<i32> v(n);
  for (u32 j = 0; j < n; ++j) v[j] = static_cast<i16>(rd16(kD + 2 * j));
  return v;
}

TEST_F(FrameDecoder, EncodedTracksDecodeAtEveryFrame) {
  struct Case {
    u32 n, frames, absolute, seed;
  };
  // The short sets sit on the edges of a block. With 17 frames, frame 16 is already the end; with
  // 18, frame 16 is coded and uses the block's full 16 steps. Sets of 0, 1 or 2 frames have no
  // coded frame at all.
  const Case cases[] = {{57, 40, 6, 11}, {3, 70, 8, 12}, {3, 18, 25, 13}, {57, 17, 5, 14},
                        {3, 300, 5, 15}, {3, 2, 10, 16}, {3, 1, 10, 17},  {3, 0, 10, 18}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "n " << k.n << " frames " << k.frames << " seed " << k.seed);
    dl::round_trip(dl::kFour, k.n, k.frames, k.absolute, k.seed, kD, kSp, decode);
  }
}

// A set of three values with one block; `records` the block's halfwords.
std::vector<u8> literal_set(u16 frames, std::vector<i16> base, std::vector<u16> records) {
  std::vector<u8> set(0xE8, 0);
  std::memcpy(&set[0], &frames, 2);
  for (u32 j = 0; j < 3; ++j) std::memcpy(&set[2 + 2 * j], &base[j], 2);
  const u16 off = 0xE8 / 2;
  std::memcpy(&set[0xE6], &off, 2);
  for (const u16 h : records) set.push_back(static_cast<u8>(h)), set.push_back(static_cast<u8>(h >> 8));
  return set;
}

// The records of RunsAbsolutesAndLengthsAsTheFormatSays.
std::vector<u16> runs_and_absolutes() {
  const dl::CodeOf& co = dl::kCodeOf;
  // Value 0: a run of form 1 (-20..-5) by the code 0x9-style run with m = 2,
  // four steps in all, then a plain absolute of 0x800 (negative with shift 4).
  dl::Bits r0;
  // The header nibble 3 is the record's length in halfwords: 4 + 4 + 4 + 16 + 4 + 12 = 44 bits,
  // rounded up to three. Value 1's record is found through it, so the size check below guards the
  // literal.
  r0.put(3, 4), r0.put(co.of[1] + 8, 4), r0.put(2, 4);
  for (u32 i = 0; i < 4; ++i) r0.put(15 - i, 4);  // -5, -6, -7, -8
  r0.put(co.of[6], 4), r0.put(0x800, 12);
  // Value 1: length 0: value 2 reads the same record.
  dl::Bits r1;
  r1.put(0, 4);
  // A form 3 field holds the step less one. The steps add up to 10 after four and 11 after five,
  // which the scale of 4 for values 1 and 2 turns into +40 and +44.
  for (u32 i = 0; i < 5; ++i) r1.put(co.of[3], 4), r1.put(i % 4, 2);  // +1, +2, +3, +4, +1
  std::vector<u16> recs = r0.hw;
  EXPECT_EQ(recs.size(), 3u);
  recs.insert(recs.end(), r1.hw.begin(), r1.hw.end());
  return recs;
}

struct FormatCase {
  i32 f;
  std::vector<i32> want;
};
// Frames stop at 5 because the literal records code only five steps. Value 0 is scaled by 16: -5
// after one step, -5 - 6 - 7 - 8 = -26 after four. The absolute at frame 5 replaces the sum
// instead of adding to it: 0x800 << 4 is 0x8000, or -32768.
const FormatCase kFormatCases[] = {
    {1, {1000 - 5 * 16, 10 + 4, -10 + 4}},
    {4, {1000 - 26 * 16, 10 + 40, -10 + 40}},
    {5, {static_cast<i16>(0x8000), 10 + 44, -10 + 44}},
};

TEST_F(FrameDecoder, RunsAbsolutesAndLengthsAsTheFormatSays) {
  // With 40 frames the end values apply only from frame 39, so the tested frames all go through
  // the records of block 0.
  const std::vector<u8> set = literal_set(40, {1000, 10, -10}, runs_and_absolutes());
  for (const FormatCase& k : kFormatCases) {
    SCOPED_TRACE(k.f);
    decode(set, 3, k.f);
    EXPECT_EQ(values(3), k.want);
  }
}

// The block's offset is an unsigned halfword count: one of 0x8004 reaches
// the records 0x10008 bytes into the set.
TEST_F(FrameDecoder, ABlockOffsetWithBit15SetReachesPast64KB) {
  std::vector<u8> set = literal_set(40, {1000, 10, -10}, {});
  constexpr u16 kOff = 0x8004;
  // Zero padding up to byte 2 * 0x8004 = 0x10008 puts the appended records exactly where the
  // offset points. Read as signed, the offset would point before the set. The whole set still ends
  // below the output at kD.
  set.resize(2u * kOff, 0);
  std::memcpy(&set[0xE6], &kOff, 2);
  for (const u16 h : runs_and_absolutes()) set.push_back(static_cast<u8>(h)), set.push_back(static_cast<u8>(h >> 8));
  for (const FormatCase& k : kFormatCases) {
    SCOPED_TRACE(k.f);
    decode(set, 3, k.f);
    EXPECT_EQ(values(3), k.want);
  }
}

TEST_F(FrameDecoder, BlockBoundariesStartAgainFromTheBaseValues) {
  // Block 0 adds 1 unit a step, block 1 subtracts 1 unit a step (by runs).
  const dl::CodeOf& co = dl::kCodeOf;
  // Builds one record for each of the three values: a single run whose count field 14 means 16
  // steps, enough for a whole block.
  auto block = [&](u32 form, u32 field) {
    std::vector<u16> out;
    for (u32 j = 0; j < 3; ++j) {
      dl::Bits r;
      r.put(0, 4), r.put(co.of[form] + 8, 4), r.put(14, 4);
      for (u32 i = 0; i < 16; ++i) r.put(field, 2);
      // The length is known only once the record is complete, so the zero nibble put first is
      // patched here. It sits in the low four bits of the first halfword; 12 + 32 bits give a
      // length of 3.
      r.hw[0] = static_cast<u16>((r.hw[0] & ~15u) | r.hw.size());
      out.insert(out.end(), r.hw.begin(), r.hw.end());
    }
    return out;
  };
  std::vector<u8> set(0xEA, 0);
  const u16 frames = 50;
  std::memcpy(&set[0], &frames, 2);
  const i16 base[3] = {0, 100, 200};
  std::memcpy(&set[2], base, 6);
  // Field 0 of form 3 is a step of +1 and field 3 of form 2 a step of -1.
  const std::vector<u16> b0 = block(3, 0), b1 = block(2, 3);
  // Two offsets make the header 0xEA bytes, so block 0 starts at halfword 0x75. Its three records
  // take 9 halfwords, which puts block 1 at 0x7E.
  const u16 off0 = 0xEA / 2, off1 = static_cast<u16>(off0 + b0.size());
  std::memcpy(&set[0xE6], &off0, 2);
  std::memcpy(&set[0xE8], &off1, 2);
  for (const u16 h : b0) set.push_back(static_cast<u8>(h)), set.push_back(static_cast<u8>(h >> 8));
  for (const u16 h : b1) set.push_back(static_cast<u8>(h)), set.push_back(static_cast<u8>(h >> 8));
  // Frame f lies in block (f - 1) / 16, so 16 is the last step of block 0 and 17 the first of
  // block 1. Only two offsets exist, so f must not pass 32.
  for (const i32 f : {1, 15, 16, 17, 18, 32}) {
    SCOPED_TRACE(f);
    decode(set, 3, f);
    // Block 1 counts from the base and not from where block 0 ended: frame 18 is two steps down,
    // giving -32, 92 and 192.
    const i32 steps = f <= 16 ? f : -(f - 16);
    EXPECT_EQ(values(3), (std::vector<i32>{steps * 16, 100 + steps * 4, 200 + steps * 4}));
  }
}

TEST_F(FrameDecoder, EndAndBaseValuesAndTheirCharges) {
  struct Case {
    u16 frames;
    i32 f;
    bool end;
  };
  // The end values apply once f reaches frames - 1, compared as signed, so a set of 0 frames gives
  // them at frame 0. The count itself is unsigned: 0x8000 frames at frame 0 still give the base.
  // No case picks a coded frame, as this set has no records.
  const Case cases[] = {{0, 0, true}, {1, 0, true}, {2, 0, false}, {2, 1, true}, {0x8000, 0, false},
                        {300, 299, true}, {300, 1000, true}};
  std::vector<u8> set(0xE8, 0);
  // Negative base values and large positive end values cannot be confused, and all 57 are filled
  // so that both wrappers can use the same set.
  for (u32 j = 0; j < 57; ++j) {
    const i16 base = static_cast<i16>(-100 * (static_cast<i32>(j) + 1)), end = static_cast<i16>(0x7000 + j);
    std::memcpy(&set[2 + 2 * j], &base, 2);
    std::memcpy(&set[0x74 + 2 * j], &end, 2);
  }
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.frames << " " << k.f);
    std::memcpy(&set[0], &k.frames, 2);
    for (const u32 n : {3u, 0x39u}) {
      const harness::Outcome o = decode(set, n, k.f);
      for (u32 j = 0; j < n; ++j)
        EXPECT_EQ(values(n)[j], k.end ? 0x7000 + static_cast<i32>(j) : -100 * static_cast<i32>(j + 1));
      // The wrapper's 2, then 28 + 8n for the end values, 22 + 8n for the base.
      EXPECT_EQ(o.cycles, 2 + (k.end ? 28u : 22u) + 8 * n);
    }
  }
}

TEST_F(FrameDecoder, EveryEntryStartsAtItsOwnLabel) {
  testsupport::StderrCapture quiet;
  dl::Bits r;
  // A header length of 0 lets each value read the same record again, so the wrapper for 57 values
  // also stays inside this set.
  r.put(0, 4), r.put(dl::kCodeOf.of[7], 4);
  for (int i = 0; i < 6; ++i) r.put(0, 16);
  const std::vector<u8> lit = literal_set(3, {1, 2, 3}, r.hw);
  harness::Setup s{.init =
                       [&](EeContext& c) {
                         c.gpr[sp].lo = kSp;
                         c.gpr[gp].lo = kGp;
                         // Room for 57 values although a3 is 3, because the swept range includes
                         // the wrapper for 57.
                         place(lit, 57);
                         c.gpr[a0].lo = kP;
                         c.gpr[a1].lo = kD;
                         c.gpr[a2].lo = 1;
                         c.gpr[a3].lo = 3;
                         // Entries inside the routine skip the code that sets these registers, so
                         // they get usable values here: s1 and t0 point at the first record, t4 at
                         // the set and t5 at the output.
                         c.gpr[s0].lo = 2;
                         c.gpr[s1].lo = kP + 0xE8;
                         c.gpr[t0].lo = kP + 0xE8;
                         c.gpr[t1].lo = 1;
                         c.gpr[t2].lo = 1;
                         c.gpr[t4].lo = kP;
                         c.gpr[t5].lo = kD;
                         c.gpr[v1].lo = 2;
                       },
                   .max_dispatches = 5000,
                   .writes = Spans{{kD, 2 * 57}},
                   .frame = 0x40};
  const std::vector<u32> mine = harness::entries_in<L>({{kDecoder, 0x367FF0}});
  EXPECT_EQ(mine.size() - 1, 15u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
