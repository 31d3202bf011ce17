#pragma once
// What the tests of unit 0x3CC000's drawing sequences share: unit 0x398000
// answers each display-list open with a packet address of its own (list 1
// from kPackets, list 0 from kPackets + 0x1000, sixteen each), so that every packet of a
// sequence stays where it was written, and the sprite 0x3CE258 drawn alone
// gives the packet a sequence's sprite must leave. A test file that
// includes this defines the stand-in with ANSWERS_IN_TURN_UNIT(00398000).
#include <cstring>
#include <vector>

#include "tests/generated/003cc000/draw_test.h"
#include "tests/generated/common/answers_in_turn.h"

namespace sequence_packets {

using namespace draw_test;

inline constexpr u32 kPackets = 0x210000, kPacketBytes = 0x100, kPalettes = 0x520638, kSpriteAt = 0x3CE258;

inline std::vector<u8> bytes(u32 at, u32 n) { return std::vector<u8>(ram(at), ram(at) + n); }

// Packet k of a run on list 1 (or 0) at kPackets + 0x100·k (list 0 from 0x1000 on).
inline void own_packets() {
  answers_in_turn::restart();
  std::vector<answers_in_turn::Answer> one, zero;
  for (u32 k = 0; k < 16; ++k) {
    one.push_back({kPackets + kPacketBytes * k, 0});
    zero.push_back({kPackets + 0x1000 + kPacketBytes * k, 0});
  }
  answers_in_turn::answers[kOpen1] = one;
  answers_in_turn::answers[kOpen0] = zero;
  std::memset(ram(kPackets), 0xEE, 0x2000);
}

inline const Spans kWrites = kDrawWrites + Spans{{kPackets, 0x2000}};

// Image records with distinct words and the palette words.
inline void images() {
  for (u32 n = 0; n < 0x110; ++n)
    for (u32 w = 0; w < 8; ++w) wr32(image(n) + 4 * w, 0x01000000u * (w + 1) + 0x100 * n + 7);
  for (u32 p = 0; p < 8; ++p) wr32(kPalettes + 4 * p, 0x90 + 3 * p);
}

inline u32 opens(const harness::Outcome& o, u32 open) {
  u32 n = 0;
  for (const auto& k : o.calls) n += k.target == open;
  return n;
}

// The sprite 0x3CE258 run by itself on list 1: its packet, from a fresh list.
inline std::vector<u8> sprite_alone(u64 image_index, u64 palette, u64 x, u64 y, u32 depth, u64 colour) {
  harness::reset_run();
  const harness::Setup s{.init = unit_test::from_marked(kSp, kGp,
                                                        [=](EeContext& c) {
                                                          own_packets();
                                                          images();
                                                          wr32(kDepth, depth);
                                                          wr64(kColour, colour);
                                                          c.gpr[4].lo = 1;
                                                          c.gpr[5].lo = image_index;
                                                          c.gpr[6].lo = palette;
                                                          c.gpr[7].lo = x;
                                                          c.gpr[8].lo = y;
                                                        }),
                         .writes = kWrites};
  harness::checked_run(kSpriteAt, s);
  return bytes(kPackets, kPacketBytes);
}

}  // namespace sequence_packets
