#pragma once
// The timeline's guest memory as the tests of unit 0x3BC000 write it: the
// state record at 0x439C60 (only the fields the timeline routines name are
// theirs; the rest of the record, shared with other code, is filled with
// distinct bytes that must stay), the table of 8-byte records at 0x440818
// ended by the time 0xFFFF, and the game's table of case addresses at
// 0x51F2B0, all fixtures.
#include <cstring>
#include <vector>

#include "tests/generated/common/unit_test.h"

namespace timeline_fixtures {

using namespace guest_ram;

inline constexpr u32 kState = 0x439C60, kStateBytes = 0x40;
inline constexpr u32 kMask = kState + 0x10, kNow = kState + 0x18, kAccumulator = kState + 0x20;
inline constexpr u32 kStage = kState + 0x22, kFlag23 = kState + 0x23, kBits = kState + 0x24, kFlag37 = kState + 0x37;
inline constexpr u32 kTable = 0x440818, kKinds = 0x51F2B0;
inline constexpr u32 kEnd = 0xFFFF;

struct Record {
  u16 time, kind;
  u32 value;
};

// The record's bytes before a run: each byte its own value, none zero.
inline u8 state_fill(u32 a) { return static_cast<u8>(0xA1 + (a - kState) * 3); }

inline void fill_state() {
  for (u32 a = kState; a < kState + kStateBytes; ++a) *ram(a) = state_fill(a);
}

// The record as filled, with the named fields changed.
inline std::vector<u8> state_bytes() { return std::vector<u8>(ram(kState), ram(kState) + kStateBytes); }
inline std::vector<u8> filled_state() {
  std::vector<u8> b(kStateBytes);
  for (u32 i = 0; i < kStateBytes; ++i) b[i] = state_fill(kState + i);
  return b;
}
inline void write_state(const std::vector<u8>& b) { std::memcpy(ram(kState), b.data(), kStateBytes); }

// A field of the record's bytes `b`, by its guest address.
inline void put8(std::vector<u8>& b, u32 a, u8 v) { b[a - kState] = v; }
inline void put16(std::vector<u8>& b, u32 a, u16 v) { std::memcpy(&b[a - kState], &v, 2); }
inline void put32(std::vector<u8>& b, u32 a, u32 v) { std::memcpy(&b[a - kState], &v, 4); }
inline void put64(std::vector<u8>& b, u32 a, u64 v) { std::memcpy(&b[a - kState], &v, 8); }

// The fields the timeline's checks read (the mask, the stage, the +0x23 flag,
// the flag bits), as the tests of their callers set them.
inline void write_checked(u64 mask, u8 stage, u8 flag) {
  wr64(kMask, mask);
  *ram(kStage) = stage;
  *ram(kFlag23) = flag;
}
inline void write_checked(u64 mask, u8 stage, u8 flag, u8 bits) {
  write_checked(mask, stage, flag);
  *ram(kBits) = bits;
}

// The records, then the end marker (a kind and value of its own after it,
// which nothing may read as a record).
inline void write_table(const std::vector<Record>& records) {
  u32 a = kTable;
  for (const Record& r : records) {
    wr16(a, r.time);
    wr16(a + 2, r.kind);
    wr32(a + 4, r.value);
    a += 8;
  }
  wr16(a, kEnd);
  wr16(a + 2, 1);
  wr32(a + 4, 0x5EEDF00D);
  wr64(a + 8, 0x0001000000010010ull);  // a due kind-1 record past the end
}

inline void write_kinds(const std::vector<u32>& cases) {
  for (u32 k = 0; k < cases.size(); ++k) wr32(kKinds + 4 * k, cases[k]);
}

}  // namespace timeline_fixtures
