#pragma once
// Fixtures of what the panel flags and the ranking read: the sides' mode
// bytes (the signed byte +0x402 of the side records at 0x879640 + 0xB8A0 *
// side), the slot bytes at gp-0x6388 + side that 0x3ADDD8 reads, and the
// four 48-byte panel records at 0x440940 + 0x60 * side + 0x30 * slot. Every
// word of a panel record and the bytes around the mode and slot bytes hold
// marks of their own, so that a wrong offset or width shows; a flag word
// holds a mark that is neither 0 nor 1 until a routine writes it.
#include <array>

#include "tests/generated/003c0000/panel_records.h"
#include "tests/generated/common/unit_test.h"

namespace flags_fixtures {

// The records' places are panel_records'; here kPanelBytes spans all four.
using panel_records::kPanels;
using panel_records::panel;
inline constexpr u32 kPanelBytes = 4 * panel_records::kPanelBytes;
inline constexpr i32 kSlotBytes = -0x6388;  // from gp

inline u32 flag_word(u32 side, u32 slot) { return panel(side, slot) + 0x08; }
inline u32 mode_byte(u32 side) { return panel_records::side_record(side) + 0x402; }
inline u32 slot_byte(u32 gp, u32 side) { return gp + kSlotBytes + side; }

// The mark of word `off` of panel record (side, slot).
inline u32 panel_mark(u32 side, u32 slot, u32 off) { return 0x0D5A0000u | side << 12 | slot << 8 | off; }

inline void put8(u32 a, u8 v) { *unit_test::ram(a) = v; }

inline void write_panels() {
  for (u32 side = 0; side < 2; ++side)
    for (u32 slot = 0; slot < 2; ++slot)
      for (u32 off = 0; off < 0x30; off += 4) unit_test::wr32(panel(side, slot) + off, panel_mark(side, slot, off));
}

// Every word of the four records as write_panels left them, but the flag
// words: `flags` (side 0 slot 0, side 0 slot 1, side 1 slot 0, side 1 slot 1).
inline bool panels_hold(const std::array<u32, 4>& flags) {
  for (u32 side = 0; side < 2; ++side)
    for (u32 slot = 0; slot < 2; ++slot)
      for (u32 off = 0; off < 0x30; off += 4) {
        const u32 want = off == 0x08 ? flags[2 * side + slot] : panel_mark(side, slot, off);
        if (unit_test::rd32(panel(side, slot) + off) != want) return false;
      }
  return true;
}

// The mode bytes of both sides; the bytes +0x400, +0x401, +0x403 and +0x404
// around each hold `beside`.
inline void write_modes(u8 mode0, u8 mode1, u8 beside = 0x5C) {
  for (u32 side = 0; side < 2; ++side) {
    for (u32 k = 0; k < 5; ++k) put8(mode_byte(side) - 2 + k, beside);
    put8(mode_byte(side), side == 0 ? mode0 : mode1);
  }
}

// The slot bytes of both sides, with marks in the bytes before and after.
inline void write_slot_bytes(u32 gp, u8 slot0, u8 slot1) {
  put8(slot_byte(gp, 0) - 1, 0xA7);
  put8(slot_byte(gp, 0), slot0);
  put8(slot_byte(gp, 1), slot1);
  put8(slot_byte(gp, 2), 0x7A);
}

// Where the flag loop may store: the four flag words.
inline harness::Spans flag_words() {
  return {{flag_word(0, 0), 4}, {flag_word(0, 1), 4}, {flag_word(1, 0), 4}, {flag_word(1, 1), 4}};
}

}  // namespace flags_fixtures
