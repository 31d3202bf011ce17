// The bit-stream layer of the picture codec (unit 0x3E8000): the open, the
// position, byte count and wrap count, the advance over the ring, the bit
// writer with its byte stuffing, the pad, the long write, the marker, field
// and string writers that do not stuff, the bit and byte readers with the
// skip of a stuffed byte, the align and the byte skip; the header skip and
// the end check. Each run in the three modes; the stream's buffer and state
// are what a run may store to.
#include <gtest/gtest.h>

#include "tests/generated/common/jpeg_fixture.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace jpeg_fixture;

constexpr u32 kOpen = 0x3E8AD8, kPosition = 0x3E8AF8, kProduced = 0x3E8B08, kWrapCount = 0x3E8B40,
              kAdvance = 0x3E8B48, kPut = 0x3E8B98, kPad = 0x3E8C40, kGet = 0x3E8C60, kAlign = 0x3E8CE0,
              kPutLong = 0x3E8D18, kMarker = 0x3E8D80, kField = 0x3E8DB0, kString = 0x3E8DF0,
              kGetLong = 0x3E8E48, kBit = 0x3E8EB0, kByte = 0x3E8F20, kSkip = 0x3E8F58, kSkipHeader = 0x3E80E0,
              kEndCheck = 0x3E80E8, kCheckEnd = 0x3E8A90;

constexpr u32 kBuf = 0x100000, kSize = 0x40, kSource = 0x100100;

class Stream_ : public StreamTest<kBuf, kSize> {
 protected:
  static Spans writes() { return Spans{{kBuf, kSize}, {kFlag, 4}} + stream_writes(); }
  // One run of `routine` with up to two arguments.
  static harness::Outcome run(u32 routine, u32 x = 0, u32 y = 0) {
    return call(routine, [x, y](EeContext& c) {
      c.gpr[a0].lo = sx(x);
      c.gpr[a1].lo = sx(y);
    }, writes());
  }
  static std::vector<u8> bytes(u32 n) { return get_bytes(kBuf, n); }
  static void put(std::vector<u8> b) { put_bytes(kBuf, b); }
};

TEST_F(Stream_, TheOpenSetsEveryWordOfTheStream) {
  set_stream({1, 2, 3, 4, 5});
  const harness::Outcome o = call(kOpen, [](EeContext& c) {
    c.gpr[a0].lo = 0x123450;
    c.gpr[a1].lo = 0x300;
  }, stream_writes());
  EXPECT_EQ(o.ctx.gpr[v0].lo, 8u);
  const Stream s = stream();
  EXPECT_EQ(s.start, 0x123450u);
  EXPECT_EQ(s.end, 0x123750u);
  EXPECT_EQ(s.current, 0x123450u);
  EXPECT_EQ(s.bits, 8);
  EXPECT_EQ(s.wraps, 0);
  ASSERT_EQ(o.stores.size(), 5u);
  const u32 order[] = {kBits, kEnd, kCurrent, kStart, kWraps};
  for (u32 i = 0; i < 5; ++i) EXPECT_EQ(o.stores[i].addr, order[i]) << i;
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, gp, sp, ra}));
  EXPECT_EQ(own(kOpen, kOpen + 0x20, [](EeContext& c) { c.gpr[a0].lo = 0x123450; }, stream_writes()), 8u);
}

TEST_F(Stream_, PositionBytesAndWrapsCountFullTurnsOfTheRing) {
  set_stream({kBuf, kBuf + kSize, kBuf + 0x13, 8, 3});
  EXPECT_EQ(run(kPosition).ctx.gpr[v0].lo, 0x13u);
  EXPECT_EQ(run(kWrapCount).ctx.gpr[v0].lo, 3u);
  EXPECT_EQ(run(kProduced).ctx.gpr[v0].lo, 3 * kSize + 0x13);
  EXPECT_EQ(run(0x3E80C0).ctx.gpr[v0].lo, 3 * kSize + 0x13) << "the encoder's size";
  set_stream({kBuf, kBuf + kSize, kBuf + 0x13, 8, -1});
  EXPECT_EQ(run(kWrapCount).ctx.gpr[v0].lo, sx(0xFFFFFFFF)) << "signed";
  EXPECT_EQ(run(kProduced).ctx.gpr[v0].lo, sx(0x13u - kSize)) << "less one turn";
  EXPECT_EQ(own(kPosition, kPosition + 0x10, {}, writes()), 4u);
  EXPECT_EQ(own(kWrapCount, kWrapCount + 0x8, {}, writes()), 2u);
}

TEST_F(Stream_, TheAdvanceWrapsAtTheEndAndCountsTheTurn) {
  set_stream({kBuf, kBuf + kSize, kBuf + kSize - 2, 3, 2});
  run(kAdvance);
  EXPECT_EQ(stream().current, kBuf + kSize - 1);
  EXPECT_EQ(stream().bits, 3) << "the bit count is the writer's";
  run(kAdvance);
  Stream s = stream();
  EXPECT_EQ(s.current, kBuf);
  EXPECT_EQ(s.bits, 8);
  EXPECT_EQ(s.wraps, 3);
  EXPECT_EQ(s.start, kBuf);
  EXPECT_EQ(s.end, kBuf + kSize);
}

TEST_F(Stream_, AWrittenByteOfOnesIsFollowedByAZeroByte) {
  std::memset(ram(kBuf), 0xAA, kSize);
  run(kPut, 0xFF, 8);
  EXPECT_EQ(bytes(3), (std::vector<u8>{0xFF, 0x00, 0xAA}));
  EXPECT_EQ(stream().current, kBuf + 2);
  EXPECT_EQ(stream().bits, 8);
  // Also for a byte of ones completed in pieces, not for any other byte.
  run(kPut, 0x3, 2);
  run(kPut, 0x7F, 6);
  EXPECT_EQ(bytes(5), (std::vector<u8>{0xFF, 0x00, 0xFF, 0x00, 0xAA}));
  EXPECT_EQ(stream().current, kBuf + 4) << "0b11 then 0b111111 is 0xFF: stuffed";
  run(kPut, 0x3, 2);
  run(kPut, 0x3E, 6);
  EXPECT_EQ(bytes(6), (std::vector<u8>{0xFF, 0x00, 0xFF, 0x00, 0xFE, 0xAA})) << "0xFE: not stuffed";
  EXPECT_EQ(stream().current, kBuf + 5);
}

TEST_F(Stream_, TheBitWriteClearsTheFreeBitsAndPlacesTheValueBelowTheUsedOnes) {
  std::memset(ram(kBuf), 0x5A, kSize);
  run(kPut, 0x1FD, 3);  // only the low 3 bits: 101
  EXPECT_EQ(bytes(1)[0], 0xA0);
  EXPECT_EQ(stream().bits, 5);
  run(kPut, 0x2, 2);  // 10
  EXPECT_EQ(bytes(1)[0], 0xB0);
  EXPECT_EQ(stream().bits, 3);
  run(kPut, 0x0, 3);  // 000 completes 0xB0
  EXPECT_EQ(bytes(2), (std::vector<u8>{0xB0, 0x5A}));
  EXPECT_EQ(stream().current, kBuf + 1);
}

TEST_F(Stream_, ThePadFillsWithOnesAndStuffsAFullByte) {
  std::memset(ram(kBuf), 0xAA, kSize);
  run(kPad);
  EXPECT_EQ(stream().current, kBuf) << "a fresh byte: nothing written";
  EXPECT_EQ(bytes(1)[0], 0xAA);
  run(kPut, 0x5, 3);
  run(kPad);
  EXPECT_EQ(bytes(2), (std::vector<u8>{0xBF, 0xAA}));
  EXPECT_EQ(stream().current, kBuf + 1);
  run(kPut, 0x7, 3);
  run(kPad);
  EXPECT_EQ(bytes(4), (std::vector<u8>{0xBF, 0xFF, 0x00, 0xAA}));
  EXPECT_EQ(stream().current, kBuf + 3);
}

TEST_F(Stream_, TheLongWriteGoesMostSignificantFirstAcrossBytes) {
  run(kPutLong, 0xABCDE, 20);
  EXPECT_EQ(bytes(3), (std::vector<u8>{0xAB, 0xCD, 0xE0}));
  EXPECT_EQ(stream().current, kBuf + 2);
  EXPECT_EQ(stream().bits, 4);
  run(kPutLong, 0xFFF, 12);  // 1111 completes 0xEF, then 0xFF and its zero
  EXPECT_EQ(bytes(5), (std::vector<u8>{0xAB, 0xCD, 0xEF, 0xFF, 0x00}));
  EXPECT_EQ(stream().current, kBuf + 5);
  run(kPutLong, 0x89ABCDEF, 32);
  EXPECT_EQ(bytes(9), (std::vector<u8>{0xAB, 0xCD, 0xEF, 0xFF, 0x00, 0x89, 0xAB, 0xCD, 0xEF}));
  // The host's writer agrees on a longer mix.
  BitWriter w;
  const u32 v[][2] = {{0x5, 3}, {0x1FFFF, 17}, {0x0, 1}, {0xFF, 8}, {0x3, 2}, {0x12345, 19}, {0x7F, 7}};
  SetUp();
  for (const auto& k : v) {
    w.put(k[0], k[1]);
    run(kPutLong, k[0], k[1]);
  }
  EXPECT_EQ(bytes(static_cast<u32>(w.out.size())), w.out);
  EXPECT_EQ(stream().current, kBuf + w.out.size());
  EXPECT_EQ(stream().bits, static_cast<i16>(8 - w.n));
}

TEST_F(Stream_, ALongWriteOfNoBitsOnlyClearsTheFreeBits) {
  wr8(kBuf, 0xFF);
  set_stream({kBuf, kBuf + kSize, kBuf, 3, 0});
  const harness::Outcome o = run(kPutLong, 0x7, 0);
  EXPECT_EQ(bytes(2), (std::vector<u8>{0xF8, 0x00}));
  EXPECT_EQ(stream().bits, 3);
  EXPECT_EQ(stream().current, kBuf);
  EXPECT_TRUE(o.calls.empty());
}

TEST_F(Stream_, MarkersFieldsAndStringsAreNotStuffed) {
  std::memset(ram(kBuf), 0xAA, kSize);
  run(kMarker, 0x1FF);
  EXPECT_EQ(bytes(2), (std::vector<u8>{0xFF, 0xAA}));
  run(kField, 0xFFFF);
  EXPECT_EQ(bytes(4), (std::vector<u8>{0xFF, 0xFF, 0xFF, 0xAA}));
  put_bytes(kSource, {0xFF, 0xFF, 0x12});
  call(kString, [](EeContext& c) {
    c.gpr[a0].lo = kSource;
    c.gpr[a1].lo = 3;
  }, writes());
  EXPECT_EQ(bytes(7), (std::vector<u8>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x12, 0xAA}));
  EXPECT_EQ(stream().current, kBuf + 6);
  call(kString, [](EeContext& c) {
    c.gpr[a0].lo = kSource;
    c.gpr[a1].lo = 0;
  }, writes());
  EXPECT_EQ(stream().current, kBuf + 6) << "no bytes";
  // Each pads a partial byte with ones first.
  run(kPut, 0, 1);
  run(kField, 0x1234);
  EXPECT_EQ(get_bytes(kBuf + 6, 4), (std::vector<u8>{0x7F, 0x12, 0x34, 0xAA}));
}

TEST_F(Stream_, ReadingTheLastBitOfAByteOfOnesSkipsTheNextByte) {
  put({0xFF, 0x00, 0x12, 0xFF, 0x34, 0x56});
  EXPECT_EQ(run(kGetLong, 0, 0).ctx.gpr[v0].lo, 0u) << "a read of no bits";
  EXPECT_EQ(stream().bits, 8);
  EXPECT_EQ(run(kGet, 4).ctx.gpr[v0].lo, 0xFu);
  EXPECT_EQ(run(kGet, 4).ctx.gpr[v0].lo, 0xFu);
  EXPECT_EQ(stream().current, kBuf + 2) << "the stuffed zero skipped";
  EXPECT_EQ(run(kGetLong, 8).ctx.gpr[v0].lo, 0x12u);
  for (u32 i = 0; i < 7; ++i) EXPECT_EQ(run(kBit).ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(stream().current, kBuf + 3);
  EXPECT_EQ(run(kBit).ctx.gpr[v0].lo, 1u);
  EXPECT_EQ(stream().current, kBuf + 5) << "the byte after the 0xFF skipped";
  EXPECT_EQ(stream().bits, 8);
  EXPECT_EQ(run(kGetLong, 3).ctx.gpr[v0].lo, 0x2u);
}

TEST_F(Stream_, TheLongReadJoinsPiecesMostSignificantFirst) {
  put({0xAB, 0xCD, 0xEF, 0x12, 0x34});
  EXPECT_EQ(run(kGetLong, 4).ctx.gpr[v0].lo, 0xAu);
  EXPECT_EQ(run(kGetLong, 20).ctx.gpr[v0].lo, 0xBCDEFu);
  EXPECT_EQ(stream().current, kBuf + 3);
  EXPECT_EQ(run(kGetLong, 16).ctx.gpr[v0].lo, 0x1234u);
}

TEST_F(Stream_, TheByteReadAndTheAlignDoNotSkip) {
  put({0xFF, 0x00, 0x77, 0x88});
  EXPECT_EQ(run(kByte).ctx.gpr[v0].lo, 0xFFu);
  EXPECT_EQ(stream().current, kBuf + 1);
  EXPECT_EQ(run(kByte).ctx.gpr[v0].lo, 0x00u);
  // The align on a fresh byte does nothing; on a partial one it moves on without looking.
  run(kAlign);
  EXPECT_EQ(stream().current, kBuf + 2);
  put({0xFF, 0x00, 0xFF, 0x88});
  set_stream({kBuf, kBuf + kSize, kBuf + 2, 3, 0});
  run(kAlign);
  EXPECT_EQ(stream().current, kBuf + 3);
  EXPECT_EQ(stream().bits, 8);
  // The byte read aligns first.
  set_stream({kBuf, kBuf + kSize, kBuf + 2, 5, 0});
  EXPECT_EQ(run(kByte).ctx.gpr[v0].lo, 0x88u);
}

TEST_F(Stream_, TheSkipsMoveByWholeBytes) {
  set_stream({kBuf, kBuf + kSize, kBuf + 1, 4, 0});
  run(kSkip, 5);
  EXPECT_EQ(stream().current, kBuf + 7) << "aligned, then five";
  run(kSkip, 0);
  EXPECT_EQ(stream().current, kBuf + 7);
  set_stream({kBuf, kBuf + 0x300, kBuf, 8, 0});
  call(kSkipHeader, {}, Spans{{kBuf, 0x300}} + stream_writes());
  EXPECT_EQ(stream().current, kBuf + kHeaderBytes);
  EXPECT_EQ(stream().wraps, 0);
  set_stream({kBuf, kBuf + kSize, kBuf, 8, 0});
  call(kSkipHeader, {}, writes());
  EXPECT_EQ(stream().current, kBuf + kHeaderBytes % kSize);
  EXPECT_EQ(stream().wraps, static_cast<i16>(kHeaderBytes / kSize));
}

TEST_F(Stream_, TheEndCheckWantsTheEndMarkerAndNoWrap) {
  const struct {
    std::vector<u8> data;
    i16 wraps;
    u32 end, check;
  } cases[] = {{{0xFF, 0xD9}, 0, 0, 0}, {{0xFF, 0xD8}, 0, 1, 1}, {{0x00, 0xD9}, 0, 1, 1}, {{0xFF, 0xD9}, 1, 0, 1},
               {{0xFF, 0xD9}, -1, 0, 1}};  // a negative count of turns is not 0 either
  for (const auto& k : cases) {
    put(k.data);
    set_stream({kBuf, kBuf + kSize, kBuf, 8, k.wraps});
    EXPECT_EQ(run(kEndCheck).ctx.gpr[v0].lo, k.end);
    set_stream({kBuf, kBuf + kSize, kBuf, 8, k.wraps});
    EXPECT_EQ(run(kCheckEnd).ctx.gpr[v0].lo, k.check);
  }
}

TEST_F(Stream_, WritingPastTheEndStartsAgainAndCounts) {
  set_stream({kBuf, kBuf + 4, kBuf, 8, 0});
  run(kPutLong, 0x01020304, 32);
  EXPECT_EQ(stream().current, kBuf);
  EXPECT_EQ(stream().wraps, 1);
  run(kPutLong, 0x05, 8);
  EXPECT_EQ(bytes(4), (std::vector<u8>{0x05, 0x02, 0x03, 0x04}));
  EXPECT_EQ(run(kProduced).ctx.gpr[v0].lo, 5u);
}

// Every entry of the stream routines, entered as a sweep does: each ends,
// and stores only to the stream.
TEST_F(Stream_, EveryEntryEndsWithinTheStream) {
  using U = kit::UnitInfo<0x3E8000>;
  const harness::Setup s{.init = sweep_registers,
                         .max_dispatches = 3000,
                         .writes = writes(),
                         .frame = 0x100};
  testsupport::StderrCapture quiet;  // entries past a return point end in the register dump of a miss
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(
      harness::entries_in<U>({{0x3E80C0, 0x3E8120}, {0x3E8A90, 0x3E8FA0}}), s)));
}

}  // namespace
