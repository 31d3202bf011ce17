// The "eehw" save-state section.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "hw/hw.h"
#include "hw/io.h"
#include "state/stream.h"

namespace {

namespace hw = ps2::hw;
using ps2::state::Reader;
using ps2::state::Writer;

// The fixed parts in bytes: three register words, three CRT words and four timers of 32 bytes. The
// map sits between the registers and the CRT words with a size that varies, a 4-byte count plus 12
// bytes an entry, so what follows it has to be addressed from the computed map size.
constexpr std::size_t kTag = 8;
constexpr std::size_t kRegs = 12;
constexpr std::size_t kCrt = 12;
constexpr std::size_t kTimers = 128;

// Copied with memcpy because the section has no padding: a u64 sits at offset 28, for one. The
// offset isn't checked, so the caller must know the buffer is long enough.
u32 word_at(const std::vector<u8>& b, std::size_t off) {
  u32 v;
  std::memcpy(&v, b.data() + off, 4);
  return v;
}
u64 dword_at(const std::vector<u8>& b, std::size_t off) {
  u64 v;
  std::memcpy(&v, b.data() + off, 8);
  return v;
}

// An empty result means fn returned without throwing. An exception that isn't a runtime_error
// passes through and fails the test.
template <class Fn>
std::string error_of(Fn fn) {
  try {
    fn();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

class HwState : public testing::Test {
 protected:
  void SetUp() override {
    hw::state = hw::HwState{};
    // The map is held outside hw::state, so assigning a fresh state doesn't empty it.
    hw::io_unmodelled_map().clear();
  }

  // Every field of the section set to a value of its own.
  static void fill() {
    hw::state.intc_status = 0x0000020C;
    // The status with bit 12 added, so a save that took the latch for the status would show at
    // offset 8.
    hw::state.intc_latch = 0x0000120C;
    hw::state.intc_mask = 0x00001F0D;
    hw::state.dstat = 0x03FF0021;
    hw::state.crt_interlace = 1;
    hw::state.crt_mode = 3;
    hw::state.crt_field = 1;
    for (u32 n = 0; n < 4; ++n) {
      hw::EeTimer& t = hw::state.timers[n];
      t.mode = 0x180 + n;
      t.compare = 0x1000 + n;
      t.hold = 0x2000 + n;
      t.reserved0 = 0;
      // Wider than 32 bits for each timer, so a base cycle cut down to one word would be noticed.
      t.base_cycle = 0x0000000123456789ull * (n + 1);
      t.stored_count = 0x30 + n;
      t.reserved1 = 0;
    }
    // Listed out of order because the section must come out sorted by address. 0xFFFFFFFF would
    // expose a sign extension when the value is widened to eight bytes.
    hw::io_unmodelled_map() = {{0x1000F510, 0x11}, {0x1000F100, 0xFFFFFFFF}, {0x12000000, 7}};
  }

  static std::vector<u8> save() {
    Writer w;
    hw::serialize(w);
    return w.buffer;
  }
};

TEST_F(HwState, SectionLayoutFieldByField) {
  fill();
  const std::vector<u8> b = save();
  const std::size_t map_bytes = 4 + 3 * 12;
  // 8 + 12 + 40 + 12 + 128 = 200 bytes. A mismatch ends the test here, since the reads below don't
  // check bounds.
  ASSERT_EQ(b.size(), kTag + kRegs + map_bytes + kCrt + kTimers);
  EXPECT_EQ(std::memcmp(b.data(), "eehw\0\0\0\0", 8), 0);
  EXPECT_EQ(word_at(b, 8), 0x0000020Cu) << "INTC status";
  EXPECT_EQ(word_at(b, 12), 0x00001F0Du) << "INTC mask";
  EXPECT_EQ(word_at(b, 16), 0x03FF0021u) << "D_STAT";
  EXPECT_EQ(word_at(b, 20), 3u) << "map count";
  EXPECT_EQ(word_at(b, 24), 0x1000F100u) << "ascending addresses";
  EXPECT_EQ(dword_at(b, 28), 0xFFFFFFFFu);
  EXPECT_EQ(word_at(b, 36), 0x1000F510u);
  EXPECT_EQ(word_at(b, 48), 0x12000000u);
  const std::size_t crt = kTag + kRegs + map_bytes;
  EXPECT_EQ(word_at(b, crt), 1u);
  EXPECT_EQ(word_at(b, crt + 4), 3u);
  EXPECT_EQ(word_at(b, crt + 8), 1u);
  const std::size_t timers = crt + kCrt;
  for (u32 n = 0; n < 4; ++n) {
    const std::size_t t = timers + 32 * n;
    EXPECT_EQ(word_at(b, t + 0), 0x180 + n) << n;
    EXPECT_EQ(word_at(b, t + 4), 0x1000 + n) << n;
    EXPECT_EQ(word_at(b, t + 8), 0x2000 + n) << n;
    EXPECT_EQ(dword_at(b, t + 16), 0x0000000123456789ull * (n + 1)) << n;
    EXPECT_EQ(word_at(b, t + 24), 0x30 + n) << n;
  }
}

TEST_F(HwState, RoundTripRestoresEverythingButTheLatch) {
  fill();
  const std::vector<u8> b = save();
  const hw::HwState saved = hw::state;
  const std::map<u32, u64> saved_map = hw::io_unmodelled();

  // The load starts from values unlike the saved ones, so a field it skipped couldn't pass by
  // still holding the old value.
  hw::state = hw::HwState{};
  hw::state.intc_latch = 0x8;
  hw::state.timers[2].mode = 0xFFF;
  hw::io_unmodelled_map() = {{0x10000000, 1}};
  Reader r(b.data(), b.data() + b.size());
  hw::serialize(r);
  EXPECT_EQ(r.remaining(), 0u) << "reads exactly what was written";
  EXPECT_EQ(hw::state.intc_status, saved.intc_status);
  EXPECT_EQ(hw::state.intc_mask, saved.intc_mask);
  EXPECT_EQ(hw::state.dstat, saved.dstat);
  EXPECT_EQ(hw::state.crt_interlace, saved.crt_interlace);
  EXPECT_EQ(hw::state.crt_mode, saved.crt_mode);
  EXPECT_EQ(hw::state.crt_field, saved.crt_field);
  EXPECT_EQ(std::memcmp(hw::state.timers, saved.timers, sizeof saved.timers), 0);
  EXPECT_EQ(hw::io_unmodelled(), saved_map) << "the old map is replaced";
  EXPECT_EQ(hw::state.intc_latch, 0x8u) << "the latch stays as it was";
  // And written again it gives the same bytes.
  EXPECT_EQ(save(), b);
}

TEST_F(HwState, EmptyMapRoundTrips) {
  const std::vector<u8> b = save();
  EXPECT_EQ(b.size(), kTag + kRegs + 4 + kCrt + kTimers);
  hw::io_unmodelled_map() = {{0x10000000, 1}};
  Reader r(b.data(), b.data() + b.size());
  hw::serialize(r);
  EXPECT_TRUE(hw::io_unmodelled().empty());
}

TEST_F(HwState, AnotherSectionsTagIsRefused) {
  Writer w;
  w.section("dmac");
  // As long as a filled section, 200 bytes, so it is the tag that fails and not the length.
  w.buffer.resize(200, 0);
  Reader r(w.buffer.data(), w.buffer.data() + w.buffer.size());
  EXPECT_EQ(error_of([&] { hw::serialize(r); }), "state section mismatch at eehw");
}

TEST_F(HwState, EveryCutFailsAsTruncated) {
  fill();
  const std::vector<u8> b = save();
  // Inside the tag, the registers, the map count, an entry, the CRT values
  // and the last timer.
  const std::size_t cuts[] = {0, 5, 10, 22, 30, b.size() - kTimers - 4, b.size() - 1};
  // For 200 bytes the two computed cuts are 68, where the last CRT word starts, and 199, one byte
  // short of the end.
  for (std::size_t cut : cuts) {
    Reader r(b.data(), b.data() + cut);
    EXPECT_EQ(error_of([&] { hw::serialize(r); }), "state file is truncated") << cut;
  }
}

TEST_F(HwState, AnAbsurdMapCountIsTruncatedNotAllocated) {
  fill();
  std::vector<u8> b = save();
  const u32 absurd = 0xFFFFFFF0;
  // Overwrites the count at offset 20. That many 12-byte entries would take over 51 GB while only
  // 176 bytes follow, so the load has to run out of input instead of reserving memory by the
  // count.
  std::memcpy(b.data() + kTag + kRegs, &absurd, 4);
  Reader r(b.data(), b.data() + b.size());
  EXPECT_EQ(error_of([&] { hw::serialize(r); }), "state file is truncated");
}

}  // namespace
