#pragma once
// The packets a run left in the packet buffer of packet_buffer.h, split at
// the ends its close calls were given, and the fields of the flat-colour
// primitives of unit 0x3E0000 read back from them: the tag's high half (the
// primitive's kind), the colour and the XY words.
#include <vector>

#include "tests/generated/common/guest_ram.h"
#include "tests/generated/common/harness.h"
#include "tests/generated/common/packet_buffer.h"

namespace flat_packets {

// The tag's high half of each primitive: line between corners, line between
// points, four-vertex strip.
inline constexpr u32 kCornerLine = 0x5120C000, kPointLine = 0x5160C000, kStrip = 0x71224000;

struct Packet {
  u32 at;
  std::vector<u64> words;
  u32 kind() const { return static_cast<u32>(words.at(0) >> 32); }
  // 0xRRGGBBAA from the two RGBAQ words.
  u32 colour() const {
    const u64 rg = words.at(6), ba = words.at(7);
    return static_cast<u32>((rg & 0xFF) << 24 | ((rg >> 32) & 0xFF) << 16 | (ba & 0xFF) << 8 | ((ba >> 32) & 0xFF));
  }
  // The k-th vertex's XY word (X in the low half, Y in the high half).
  u64 xy(u32 k) const { return words.at(8 + 2 * k); }
  u64 z(u32 k) const { return words.at(9 + 2 * k); }
};

// The packets from `start`, one per close call of the run, in order.
inline std::vector<Packet> closed(const harness::Outcome& o, u32 start) {
  std::vector<Packet> r;
  u32 at = start;
  for (const harness::StubCall& k : o.calls) {
    if (k.target != packet_buffer::kClose) continue;
    const u32 end = static_cast<u32>(k.a[0]);
    Packet p{at, {}};
    for (u32 a = at; a < end; a += 8) p.words.push_back(guest_ram::rd64(a));
    r.push_back(p);
    at = end;
  }
  return r;
}

// An XY word from two 32-bit coordinates.
inline u64 xy(u32 x, u32 y) { return static_cast<u64>(y) << 32 | x; }

}  // namespace flat_packets
