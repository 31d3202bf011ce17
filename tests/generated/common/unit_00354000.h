#pragma once
// What the tests of unit 0x354000 share: the routines written so far, as
// label ranges (the entries outside them must still answer as misses), and a
// fixture with every unit registered and the scripted stand-ins cleared.
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "generated/units/common/all_entries.h"
#include "tests/generated/common/harness.h"
#include "tests/generated/common/rpc_stub.h"
#include "tests/generated/common/unit_test.h"

namespace u12_unit {

// Entry numbers after an unused [0], as harness::entries_in gives them.
inline std::vector<u32> entries() {
  return harness::entries_in<kit::UnitInfo<0x354000>>({
      {0x354000, 0x354120},  // the end of the light block loading
      {0x354120, 0x3543F0},  // the GS image block chains
      {0x3543F0, 0x354600},  // the grid entry tables
      {0x354600, 0x354BE0},  // the colour fading, the panel record
      {0x354BE0, 0x355C88},  // the panel grid screen's start and frame
      {0x355C88, 0x3564C8},  // the panel picture, the selection menu
      {0x3564C8, 0x356710},  // the figure model set-up
      {0x356710, 0x3567A8},  // the matrix and vector leaves
      {0x3567A8, 0x3568E0},  // the fixed packet pairs
      {0x3568E0, 0x356A20},  // the texture chain relocation
      {0x356A20, 0x356A70},  // the byte lookups
      {0x356A70, 0x356E38},  // the model packet preparation, the image chain uploads
      {0x356E38, 0x3572A0},  // the model banks and their slots
      {0x3572A0, 0x357640},  // boot, the exits, the one-time initialisation
      {0x357640, 0x3576C0},  // send_figure_packet
      {0x3576C0, 0x3577E8},  // the mode's frame flags
      {0x3577E8, 0x3578F0},  // the main routine, the timer wait
      {0x3578F0, 0x357A50},  // the mode dispatch, its slots and their tail
      {0x357A50, 0x357B70},  // the drawing passes
      {0x357B70, 0x357C60},  // the frame's sync, phase one and end
      {0x357C60, 0x357DD4},  // the passes' steps
      {0x357DD8, 0x357F18},  // the second figure pass, 0x357B50's annex
      {0x357F18, 0x358000},  // the table trigonometry
  });
}

// The written routines of unit 0x34C000, as entries() for unit 0x354000.
inline std::vector<u32> entries_34c000() {
  return harness::entries_in<kit::UnitInfo<0x34C000>>({
      {0x34C000, 0x34C4A0},  // the end of the ellipsoid push-out, the probe push-out
      {0x34C4A0, 0x34C508},  // joint-block finishing
      {0x34C508, 0x34CA70},  // the trailing re-aim of joints 18-20
      {0x34CA70, 0x34D258},  // the bone codes, posed flags, group points, special joint handlers
      {0x34D258, 0x34E018},  // the float joint pass
      {0x34E018, 0x34E130},  // the group vector update
      {0x34E130, 0x34E5A8},  // the descriptor end mark and synchronisation
      {0x34E5A8, 0x34E748},  // the held-condition test, the joint trail reset
      {0x34E748, 0x34E8B8},  // figure_update and its second entry
      {0x34E8B8, 0x34EF20},  // the figure base matrix, the angle-triple matrices
      {0x34EF20, 0x34F288},  // the fixed-point joint pass
      {0x34F288, 0x34F3D8},  // the attachment points
      {0x34F3D8, 0x34FA60},  // the figure reference points
      {0x34FA60, 0x34FBA0},  // the placement on the circle, the group flag test
      {0x34FBA0, 0x34FD10},  // the figure slot table
      {0x34FD10, 0x34FF10},  // the joint view transform, the marker projection
      {0x34FF10, 0x350000},  // the template packet senders
  });
}

// The written routines of unit 0x350000, as entries() for unit 0x354000.
inline std::vector<u32> entries_350000() {
  return harness::entries_in<kit::UnitInfo<0x350000>>({
      {0x350000, 0x350080},  // the end of the template sender 0x34FFC0, the quadword sender
      {0x350080, 0x3504C0},  // the vertex packet senders
      {0x3504C0, 0x350C40},  // the ribbon slots, the keep-or-reset decision
      {0x350C40, 0x3517F0},  // the ribbon's update and drawing
      {0x3517F0, 0x3519E0},  // the batch transforms, the cubic weight table
      {0x3519E0, 0x351E10},  // the two-joint animation slots
      {0x351E10, 0x352ED8},  // the aiming state's reset, the other group's figure record, the four-joint aiming
      {0x352ED8, 0x353178},  // the blend, the ramp, the light matrices
      {0x353178, 0x3533E8},  // the light flash and the light requests
      {0x3533E8, 0x353658},  // the fade enable, the grey vector, the fade of light 2
      {0x353658, 0x353668},  // reset_light_requests
      {0x353668, 0x353A70},  // the flag withdrawals, the two restores, the record update
      {0x353A70, 0x353C40},  // the light record matrices
      {0x353C40, 0x353C88},  // the ambient override, the flag requests
      {0x353C88, 0x353D58},  // the turned direction
      {0x353D58, 0x354000},  // the scale resets, the block selectors, the head of the loading
  });
}

// Float bits and back, and a four-float vector in guest memory.
inline u32 fb(float f) { return std::bit_cast<u32>(f); }
inline float bf(u32 u) { return std::bit_cast<float>(u); }
inline void put_vec(u32 at, std::array<float, 4> v) {
  for (u32 i = 0; i < 4; ++i) guest_ram::wr32(at + 4 * i, fb(v[i]));
}
inline std::array<float, 4> get_vec(u32 at) {
  std::array<float, 4> v;
  for (u32 i = 0; i < 4; ++i) v[i] = bf(guest_ram::rd32(at + 4 * i));
  return v;
}

// Rows m0-m3 applied to v as the vector transform does: m0 x + m1 y + m2 z +
// m3 w, in the host's arithmetic (exact for the tests' small binary fractions).
inline std::array<float, 4> times(const std::array<float, 4> (&rows)[4], const std::array<float, 4>& v) {
  std::array<float, 4> o{};
  for (u32 n = 0; n < 4; ++n)
    for (u32 r = 0; r < 4; ++r) o[n] += rows[r][n] * v[r];
  return o;
}

// A double held exactly, cut to a single toward zero (the console's
// product of two singles); for results inside the single range.
inline float toward_zero(double d) {
  return static_cast<float>(std::bit_cast<double>(std::bit_cast<u64>(d) & ~u64{0x1FFFFFFF}));
}

// Every byte of [at, at + n) outside the spans still holds the mark.
inline testing::AssertionResult marked_outside(u32 at, u32 n, u8 mark, const harness::Spans& spans) {
  for (u32 a = at; a < at + n; ++a) {
    bool inside = false;
    for (const harness::Span& s : spans) inside = inside || s.contains(a, 1);
    if (!inside && guest_ram::ram(a)[0] != mark)
      return testing::AssertionFailure() << "byte 0x" << std::hex << a << " changed";
  }
  return testing::AssertionSuccess();
}

// The bytes of some spans, so that each of the three modes of a run starts
// from the state a previous run left (a screen driven over many frames).
struct Saved {
  std::vector<std::pair<harness::Span, std::vector<u8>>> parts;
};
inline Saved save(const harness::Spans& spans) {
  Saved s;
  for (const harness::Span& sp : spans)
    s.parts.push_back({sp, std::vector<u8>(guest_ram::ram(sp.addr), guest_ram::ram(sp.addr) + sp.size)});
  return s;
}
inline void restore(const Saved& s) {
  for (const auto& [sp, bytes] : s.parts) std::memcpy(guest_ram::ram(sp.addr), bytes.data(), bytes.size());
}

// The game's gp from the boot entry on.
inline constexpr u32 kGp = 0x5FD0F0;

// What the selection menu's preparation (the handler of mode 14) stores: the
// chosen code, the game mode and the halfword after it, the trail length,
// the cursor and the trail table.
inline harness::Spans menu_prepare_writes() {
  return {{kGp - 0x60A0, 4}, {kGp - 0x74D0, 4}, {kGp - 0x609C, 1}, {kGp - 0x68B0, 1}, {0x1FC48E0, 44}};
}

// What the panel grid screen's start (the handler of mode 12) stores: the
// byte 0x43B800, the screen's state bytes, the game mode and the halfword
// after it, the 41 panel descriptions, the cursor record and the chosen code.
inline harness::Spans panel_start_writes() {
  return {{0x43B800, 1}, {kGp - 0x609B, 8}, {kGp - 0x74D0, 4}, {0x4562F0, 41 * 12}, {0x1FC4910, 0x20},
          {kGp - 0x6808, 4}};
}

// What a frame of the panel grid screen (mode 13) stores: its state bytes,
// the fade level, the chosen code, the drawing depth and colour, the blink
// level and step, the cursor record, the code for mode 8, and through
// menu_enter the return mode and the game mode.
inline harness::Spans panel_frame_writes() {
  return {{kGp - 0x609B, 9},  {kGp - 0x6E44, 2}, {kGp - 0x6808, 4}, {kGp - 0x69C0, 4}, {kGp - 0x69B8, 8},
          {kGp - 0x67EA, 1},  {kGp - 0x67E8, 2}, {0x1FC4910, 0x18}, {0x43B838, 4},    {kGp - 0x60A4, 4},
          {kGp - 0x74D0, 2}};
}

// What a frame of the selection menu (mode 15) stores: the cursor and the
// trail's frame counter, the trail length, the chosen code, the game mode,
// the drawing depth and the trail table.
inline harness::Spans menu_frame_writes() {
  return {{kGp - 0x68B1, 2}, {kGp - 0x609C, 1}, {kGp - 0x60A0, 4}, {kGp - 0x74D0, 2}, {kGp - 0x69C0, 4},
          {0x1FC48E0, 44}};
}

// VF0's w of 1.0 that the console wires in (the vector library's normalise
// divides it by the length).
inline void vf0_w_one(EeContext& c) { c.vu0.vf[0][3] = 0x3F800000u; }

// Registers set by table, for a sweep's set-up that gives each entry the
// roles its code expects.
inline void set_registers(EeContext& c, std::initializer_list<std::pair<u32, u64>> values) {
  for (const auto& [r, v] : values) c.gpr[r].lo = v;
}

// A run from marked registers, sp and the game's gp, with the stand-ins' log
// cleared, then `more`; it may store to `writes` besides its stack.
inline harness::Setup logged_run(u32 sp, std::function<void(EeContext&)> more, harness::Spans writes = {}) {
  return {.init = unit_test::from_marked(sp, kGp,
                                         [more](EeContext& c) {
                                           rpc_stub::clear_log();
                                           more(c);
                                         }),
          .writes = std::move(writes)};
}

// The targets of a run's stub calls, in order.
inline std::vector<u32> targets(const std::vector<harness::StubCall>& calls) {
  return unit_test::call_targets(calls);
}

// Every unit registered: the test's stand-ins (RPC_STUB_SCRIPTED_UNIT) answer
// with empty scripts and log, the others as recording stubs.
class StandIns : public testing::Test {
 protected:
  void SetUp() override {
    unit_test::use_every_unit();
    harness::reset_run();
    rpc_stub::reset();
  }
  void TearDown() override { rpc_stub::reset(); }
};

}  // namespace u12_unit
