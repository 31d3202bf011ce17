#pragma once
// What the tests of the GIF packet writers share: the packet buffer's get
// routine 0x399520 and close routine 0x399650 (unit 0x398000) answered by
// the recording stub with a buffer B (or 0) and a marked close result, B
// filled with a mark, and the words a run left at B compared with every
// byte after them still the mark.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "tests/generated/common/harness.h"
#include "tests/generated/common/unit_test.h"

namespace packet_words {

inline constexpr u32 kGet = 0x399520, kClose = 0x399650;
inline constexpr u32 kBuffer = 0x220000;  // B
inline constexpr u32 kArea = 0x100;       // bytes watched from B
inline constexpr u64 kCloseAnswer = 0x8BD310;
inline constexpr u8 kMark = 0xEE;

// Fills the watched area with the mark and scripts the two routines: the
// get routine answers `buffer` (B or 0).
inline void prepare(u32 buffer) {
  std::memset(guest_ram::ram(kBuffer), kMark, kArea);
  harness::script(kGet, {.v0 = buffer, .f0 = 0, .writes = {}});
  harness::script(kClose, {.v0 = kCloseAnswer, .f0 = 0, .writes = {}});
}

// The words at B are `want`, each stored once as one doubleword in
// ascending order; nothing after them changed.
inline void expect_packet(const harness::Outcome& o, const std::vector<u64>& want) {
  for (u32 i = 0; i < want.size(); ++i)
    EXPECT_EQ(guest_ram::rd64(kBuffer + 8 * i), want[i]) << std::hex << "word at B+0x" << 8 * i;
  for (u32 i = 8 * static_cast<u32>(want.size()); i < kArea; ++i)
    ASSERT_EQ(guest_ram::ram(kBuffer)[i], kMark) << "B+" << i;
  std::vector<u32> at;
  for (const harness::Span& s : o.stores)
    if (s.addr >= kBuffer && s.addr < kBuffer + kArea) {
      EXPECT_EQ(s.size, 8u);
      at.push_back(s.addr);
    }
  ASSERT_EQ(at.size(), want.size());
  for (u32 i = 0; i < at.size(); ++i) EXPECT_EQ(at[i], kBuffer + 8 * i) << "store " << i;
}

// The run asked for the buffer and closed it at B + bytes, returning the
// close's answer; or, with no buffer, asked only and returned 0.
inline void expect_closed(const harness::Outcome& o, u32 bytes) {
  ASSERT_EQ(unit_test::call_targets(o), (std::vector<u32>{kGet, kClose}));
  EXPECT_EQ(o.calls[1].a[0], kBuffer + bytes) << "closed at B + the packet's length";
  EXPECT_EQ(o.ctx.gpr[2].lo, kCloseAnswer) << "the close's answer is the result";
}

inline void expect_nothing_written(const harness::Outcome& o) {
  ASSERT_EQ(unit_test::call_targets(o), (std::vector<u32>{kGet}));
  EXPECT_EQ(o.ctx.gpr[2].lo, 0u);
  for (u32 i = 0; i < kArea; ++i) ASSERT_EQ(guest_ram::ram(kBuffer)[i], kMark) << "B+" << i;
  for (const harness::Span& s : o.stores) EXPECT_FALSE(s.addr >= kBuffer && s.addr < kBuffer + kArea);
}

// The RGBAQ pair of a colour 0xRRGGBBAA: R | G << 32, B | A << 32.
inline std::vector<u64> rgbaq(u32 c) {
  return {(c >> 24) | static_cast<u64>((c >> 16) & 0xFF) << 32, ((c >> 8) & 0xFF) | static_cast<u64>(c & 0xFF) << 32};
}

}  // namespace packet_words
