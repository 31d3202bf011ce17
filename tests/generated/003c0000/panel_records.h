#pragma once
// The four panel records (0x440940 + 0x60 side + 0x30 slot, 48 bytes of
// signed words) and the two side records (0x879640 + 0xB8A0 side) as the
// tests of unit 0x3C0000 write and read them, with the slot bytes at
// 0x43B834 + 2 side + slot. A record is written whole: the fields a test
// does not name hold marks of their own, so that a wrong offset shows. The
// other fixtures of this folder take the records' places from here.
#include <array>

#include "tests/generated/common/guest_ram.h"
#include "tests/generated/common/marked_areas.h"

namespace panel_records {

inline constexpr u32 kPanels = 0x440940, kPanelBytes = 0x30;
inline constexpr u32 kSideRecords = 0x879640, kSideStride = 0xB8A0;
inline constexpr u32 kSlotBytes = 0x43B834;

constexpr u32 panel(u32 side, u32 slot) { return kPanels + 0x60 * side + kPanelBytes * slot; }
constexpr u32 side_record(u32 side) { return kSideRecords + kSideStride * side; }
constexpr u32 slot_byte(u32 side, u32 slot) { return kSlotBytes + 2 * side + slot; }

// The word fields of a panel record by offset.
enum Field : u32 { kItem = 0x00, kFirst = 0x0C, kSecond = 0x10, kThird = 0x14, kFirstCopy = 0x18,
                   kSecondCopy = 0x1C, kCounter = 0x28 };

struct Panel {
  i32 item, first, second, third, first_copy, second_copy, counter;
};

// All four records' bytes marked, then the named fields of each.
inline const marked_areas::Area kPanelArea{kPanels, 4 * kPanelBytes};

inline void write_panel(u32 side, u32 slot, const Panel& p) {
  const u32 at = panel(side, slot);
  guest_ram::wr32(at + kItem, static_cast<u32>(p.item));
  guest_ram::wr32(at + kFirst, static_cast<u32>(p.first));
  guest_ram::wr32(at + kSecond, static_cast<u32>(p.second));
  guest_ram::wr32(at + kThird, static_cast<u32>(p.third));
  guest_ram::wr32(at + kFirstCopy, static_cast<u32>(p.first_copy));
  guest_ram::wr32(at + kSecondCopy, static_cast<u32>(p.second_copy));
  guest_ram::wr32(at + kCounter, static_cast<u32>(p.counter));
}

// Records in the order (0, 0), (0, 1), (1, 0), (1, 1).
inline void write_panels(const std::array<Panel, 4>& p) {
  marked_areas::fill(kPanelArea);
  for (u32 k = 0; k < 4; ++k) write_panel(k >> 1, k & 1, p[k]);
}

// What a run leaves in the records: the marks with these fields.
inline void put_panel(marked_areas::Image& im, u32 side, u32 slot, const Panel& p) {
  const u32 at = panel(side, slot);
  im.put32(at + kItem, static_cast<u32>(p.item));
  im.put32(at + kFirst, static_cast<u32>(p.first));
  im.put32(at + kSecond, static_cast<u32>(p.second));
  im.put32(at + kThird, static_cast<u32>(p.third));
  im.put32(at + kFirstCopy, static_cast<u32>(p.first_copy));
  im.put32(at + kSecondCopy, static_cast<u32>(p.second_copy));
  im.put32(at + kCounter, static_cast<u32>(p.counter));
}

// The side record's fields the panel values use: +0x00 the selected slot
// (signed halfword), +0x3F4..+0x3FC the copies, +0x401 a signed byte,
// +0x40C a word. The bytes 0x3F0..0x40F around them are marked.
inline constexpr u32 kSideFieldsAt = 0x3F0, kSideFieldsBytes = 0x20;
inline marked_areas::Area side_fields(u32 side) { return {side_record(side) + kSideFieldsAt, kSideFieldsBytes}; }
inline marked_areas::Area side_head(u32 side) { return {side_record(side), 4}; }

inline void write_side(u32 side, i16 selected, i8 byte401) {
  marked_areas::fill(side_fields(side));
  marked_areas::fill(side_head(side));
  guest_ram::wr16(side_record(side), static_cast<u16>(selected));
  guest_ram::ram(side_record(side) + 0x401)[0] = static_cast<u8>(byte401);
}

// The slot bytes (0, 0), (0, 1), (1, 0), (1, 1), between marked neighbours.
inline const marked_areas::Area kSlotByteArea{kSlotBytes - 2, 8};
inline void write_slot_bytes(const std::array<u8, 4>& b) {
  marked_areas::fill(kSlotByteArea);
  for (u32 k = 0; k < 4; ++k) guest_ram::ram(kSlotBytes + k)[0] = b[k];
}

}  // namespace panel_records
