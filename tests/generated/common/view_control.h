#pragma once
// What the tests of unit 0x38C000's view control share: the fixture's gp and
// sp, the control block and the small-data words they write, the two fixed
// actor records and their object records, the channel weights, and a
// test-made sine table.
#include <cstring>
#include <initializer_list>
#include <vector>

#include "generated/units/common/game_records.h"
#include "tests/generated/common/unit_test.h"

namespace view_control {

using namespace unit_test;
namespace gl = game_records::globals;
namespace cb = game_records::control;

inline constexpr u32 kGp = 0x600000, kSp = 0x1F0000;
inline constexpr u32 kCb = cb::kAddress, kCbBytes = cb::countdown_c8.end();
inline constexpr u32 kObjects = 0x100000;  // the fixture's two object records
inline constexpr u32 kX = game_records::actor::kFirst, kY = game_records::actor::kSecond;

inline u32 g(const game_records::Global& w) { return kGp + static_cast<u32>(w.gp); }
inline i32 s32(u32 a) { return static_cast<i32>(rd32(a)); }

inline Spans control_writes() {
  return {{kCb, kCbBytes}, {g(gl::blend_enable), 4}, {g(gl::sequence_countdown), 4}, {g(gl::sequence_step), 4},
          {g(gl::word_6fac), 4}, {g(gl::word_6fbc), 4}, {g(gl::clamped_value), 4},
          {game_records::focal_blocks::kFirst, 0x18}, {game_records::focal_blocks::kSecond, 0x18}};
}

// What the reference step 0x38EC08 writes when it runs on X and Y: the
// reference block and its copy, its words of the small-data area
// (gp-0x6FA0 to gp-0x6F74) and the two records' +0xE0 marks.
inline Spans reference_writes() {
  namespace rf = game_records::reference;
  return {{rf::kAddress, rf::kPrevious - rf::kAddress + 0x20},
          {g(gl::actor0_code), static_cast<u32>(gl::word_6f74.gp - gl::actor0_code.gp) + 4},
          {kX + game_records::actor::count_e0.off, 2},
          {kY + game_records::actor::count_e0.off, 2}};
}

// What the reference step reads back from its last call, cleared: the
// reference block and its copy, and gp-0x6FA0 to gp-0x6F70.
inline void clear_reference_words() {
  namespace rf = game_records::reference;
  std::memset(ram(rf::kAddress), 0, rf::kPrevious - rf::kAddress + 0x20);
  std::memset(ram(g(gl::actor0_code)), 0, static_cast<u32>(gl::no_fit.gp - gl::actor0_code.gp) + 4);
}

// The two focal parameter blocks, cleared: the focal clamp scales their
// floats in place, so what an earlier test left would differ by mode.
inline void clear_focal_blocks() {
  std::memset(ram(game_records::focal_blocks::kFirst), 0, 0x18);
  std::memset(ram(game_records::focal_blocks::kSecond), 0, 0x18);
}

// Actor records X and Y with object records of the given kinds (bits 23..31).
inline void place_kinds(u32 kind_x, u32 kind_y) {
  namespace ac = game_records::actor;
  wr32(kX + ac::object.off, kObjects);
  wr32(kY + ac::object.off, kObjects + 0x40);
  wr32(kObjects + game_records::object::class_word.off, kind_x << 23);
  wr32(kObjects + 0x40 + game_records::object::class_word.off, kind_y << 23);
}

// Channel weights 0..4 and the saved ones.
inline void put_weights(std::initializer_list<i32> w) {
  u32 i = 0;
  for (i32 v : w) wr32(kCb + cb::weights.at(i++), static_cast<u32>(v));
}
inline std::vector<i32> weights_at(const game_records::Field& f) {
  std::vector<i32> w;
  for (u32 i = 0; i < 5; ++i) w.push_back(s32(kCb + f.at(i)));
  return w;
}

// A test-made table: entry i holds (13 i mod 8000) - 4000, distinct for
// every index, so that the index read is visible.
inline i32 table_entry(u32 i) { return static_cast<i32>(13 * i % 8000) - 4000; }
inline void place_sine_table() {
  namespace sn = game_records::sine;
  for (u32 i = 0; i < sn::kEntries; ++i) {
    const i16 v = static_cast<i16>(table_entry(i));
    std::memcpy(ram(sn::kAddress + 2 * i), &v, 2);
  }
}

// The game's table of the stream decoder's channel handlers, as the tests
// expect it: channel ch to the handler of accumulator ch (unit 0x390000).
inline constexpr u32 kChannelHandler[8] = {0x392660, 0x392680, 0x3926A4, 0x3926C8,
                                           0x3926EC, 0x392710, 0x392734, 0x392750};
inline void place_channel_handlers() {
  for (u32 ch = 0; ch < 8; ++ch) wr32(game_records::stream::kHandlers + 4 * ch, kChannelHandler[ch]);
}

}  // namespace view_control
