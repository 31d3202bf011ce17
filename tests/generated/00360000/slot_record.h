#pragma once
// What the tests of the slot records' transition and channels share: the
// record under test with its sub-record, the kind byte tables behind the
// getters of unit 0x364000 (game data: fixtures), the suspend words and the
// guards' scripted answers.
#include <cstring>
#include <utility>

#include "generated/units/common/slot_record.h"
#include "tests/generated/common/tables_run.h"

namespace u13_slot_record {

using namespace u13_tables;
namespace sr = slot_record;

inline constexpr u32 kR = sr::record(2);
inline constexpr u32 kP = 0x1C0000;  // the sub-record at R+0xC0
inline constexpr u32 kSuspendA = kGp - 0x7210, kSuspendB = kGp - 0x720C;
inline constexpr u32 kKind = 0x41;  // the record's kind in the fixtures
// The channels' guest data: the byte tables A and B, the level factor and
// the halfword whose value 5 blanks the sequence output.
inline constexpr u32 kTableA = 0x4161A0, kTableB = 0x4161B8;
inline constexpr u32 kLevelFactor = kGp - 0x7FE0, kBlank = kGp - 0x74D0;
inline constexpr u32 kLevelCall = 0x351A60, kSyncHalf = 0x365520, kSyncByte = 0x365610;
inline constexpr u32 kGuardLevels = 0x3A9520, kForceLevels = 0x3E9500, kGuardUpdate = 0x3A9698;

// The kind byte getters and the tables they read.
struct Getter {
  u32 start, table;
};
inline constexpr Getter kGetTransition{0x366590, sr::kKindBytes[3]};  // value started by flag 0x800
inline constexpr Getter kGetAlternate{0x3665B8, sr::kKindBytes[4]};   // value started by flag bit 2
inline constexpr Getter kGetChoice{0x366568, sr::kKindBytes[2]};      // value chosen when the hold runs out
inline constexpr Getter kGetAllA{0x366540, sr::kKindBytes[0]};
inline constexpr Getter kGetAllB{0x366518, sr::kKindBytes[1]};

// The record cleared around the fields in play, its kind, the sub-record's
// flag words and the suspend words 0.
inline void place_record(u32 kind = kKind) {
  std::memset(ram(kR), 0, 0x100);
  std::memset(ram(kR + 0xB040), 0, 0x100);
  wr16(kR + sr::kKind, kind);
  wr32(kR + sr::kSubRecord, kP);
  std::memset(ram(kP), 0, 0x30);
  wr32(kSuspendA, 0);
  wr32(kSuspendB, 0);
}

// A recording stub's answer in v0.
inline void answer(u32 target, u64 v0) {
  harness::Script s;
  s.v0 = v0;
  harness::script(target, std::move(s));
}

// The byte the getter answers for the fixture's kind.
inline void set_kind_byte(const Getter& g, i32 v, u32 kind = kKind) { *ram(g.table + kind) = static_cast<u8>(v); }

}  // namespace u13_slot_record
