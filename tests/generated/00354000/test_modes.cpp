// The mode dispatch of unit 0x354000 with its seventeen slots and their
// shared tail, and the mode's frame flags (with the harness probes); every
// other unit is a recording stub. The jump tables at 0x4FB970 and 0x4FB950
// and the byte at 0x43B7F8 are game data: fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/unit_00354000.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;
using Modes = u12_unit::StandIns;
using L = kit::UnitInfo<0x354000>;

constexpr u32 kFlags = 0x3576C0, kDispatch = 0x3578F0, kSlot0 = 0x35792C;
constexpr u32 kDispatchTable = 0x4FB970, kCaseTable = 0x4FB950, kFlagBByte = 0x43B7F8;
constexpr u32 kMode = 0x5F5C20, kN = 0x5F6B00, kFlagA = 0x5F6B04, kFlagB = 0x5F6B08, kFlagC = 0x5F6B0C;
constexpr u32 kSp = 0x1F0000;
constexpr u32 kCallFlags = 0x3AE670, kCaseA = 0x3ABC80, kAsk = 0x3ADFC0, kClear = 0x3ADFA8;
constexpr u32 kMenuPrepare = 0x355D30, kMenuPrepareCall = 0x39A140;

// The handler each slot calls, by slot.
constexpr u32 kHandler[17] = {0x3B9628, 0x3B9178, 0x3BCC88, 0x3BD2E0, 0x35A6A0, 0x3CB900, 0x3C8A50, 0x3C8A88, 0x3ABBD0,
                              0x3B4B20, 0x3B6258, 0x3BB310, 0x354BE0, 0x354D68, 0x355D30, 0x355D90, 0x3E5A98};
// Fixture cases for modes 4-11: the three cases and the flag-C step itself.
constexpr u32 kCase[8] = {0x357758, 0x357768, 0x357784, 0x3577A0, 0x357758, 0x357768, 0x357784, 0x3577A0};

void place_tables(const u32 (&slot_of_mode)[17]) {
  for (u32 m = 0; m < 17; ++m) wr32(kDispatchTable + 4 * m, kSlot0 + 16 * slot_of_mode[m]);
  for (u32 i = 0; i < 8; ++i) wr32(kCaseTable + 4 * i, kCase[i]);
}

constexpr u32 kIdentity[17] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
constexpr u32 kReversed[17] = {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};

Spans flag_writes() { return {{kN, 16}}; }

harness::Setup flags_setup(std::function<void(EeContext&)> more) {
  return {.init = from_marked(kSp, u12_unit::kGp,
                              [more](EeContext& c) {
                                place_tables(kIdentity);
                                std::memset(ram(kN), 0xEE, 16);
                                more(c);
                              }),
          .writes = flag_writes()};
}

void script_v0(u32 target, u64 v0) {
  harness::Script s;
  s.v0 = v0;
  harness::script(target, s);
}

// ---- mode_frame_flags ----------------------------------------------------------------------

struct Flags {
  u32 n, a, b, c;
};
Flags read_flags() { return {rd32(kN), rd32(kFlagA), rd32(kFlagB), rd32(kFlagC)}; }

// What the description gives for a mode, with the fixture's cases.
Flags want_flags(i32 mode, bool asked, bool case_a_zero, u8 byte) {
  if (!asked) return {0, 0, 0, 0};
  Flags f{mode == 5 ? 4u : (mode == 4 || mode == 8 || mode == 11) ? 2u : 0u, 0, 0, 0};
  const u32 k = static_cast<u32>(mode - 4);
  if (k < 8 && kCase[k] == 0x357768 && case_a_zero) f.a = 1;
  if (k < 8 && kCase[k] == 0x357784 && byte == 8) f.b = 1;
  f.c = (mode == 4 || mode == 6 || mode == 7 || mode == 8 || mode == 11) ? 1 : 0;
  return f;
}

TEST_F(Modes, FrameFlagsForEveryMode) {
  for (const bool asked : {true, false}) {
    for (const bool case_a_zero : {true, false}) {
      for (const u8 byte : {u8{8}, u8{7}}) {
        for (i32 mode = -1; mode <= 17; ++mode) {
          SCOPED_TRACE(testing::Message() << "mode " << mode << " asked " << asked << " case A 0 " << case_a_zero
                                          << " byte " << int{byte});
          const harness::Outcome o = harness::checked_run(kFlags, flags_setup([=](EeContext& c) {
                                                            c.gpr[a0].lo = sx(static_cast<u32>(mode));
                                                            script_v0(kAsk, asked ? 1 : 0);
                                                            script_v0(kCaseA, case_a_zero ? 0 : 1);
                                                            ram(kFlagBByte)[0] = byte;
                                                          }));
          const Flags got = read_flags(), want = want_flags(mode, asked, case_a_zero, byte);
          EXPECT_EQ(got.n, want.n);
          EXPECT_EQ(got.a, want.a);
          EXPECT_EQ(got.b, want.b);
          EXPECT_EQ(got.c, want.c);
          ASSERT_FALSE(o.calls.empty());
          EXPECT_EQ(o.calls[0].target, kAsk);
          EXPECT_EQ(o.calls[0].a[0], sx(static_cast<u32>(mode)));
          const u32 k = static_cast<u32>(mode - 4);
          std::vector<u32> more;
          if (asked && k < 8 && kCase[k] == 0x357758) more.push_back(kCallFlags);
          if (asked && k < 8 && kCase[k] == 0x357768) more.push_back(kCaseA);
          ASSERT_EQ(o.calls.size(), 1 + more.size());
          for (std::size_t i = 0; i < more.size(); ++i) EXPECT_EQ(o.calls[1 + i].target, more[i]);
          if (!asked) {
            EXPECT_EQ(o.ctx.gpr[v0].lo, 5u) << "the early return's leftover";
            EXPECT_EQ(o.cycles, 15u);
          }
          EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
          if (HasFailure()) return;
        }
      }
    }
  }
}

TEST_F(Modes, FrameFlagsCharges) {
  const struct {
    i32 mode;
    u64 cycles;
  } cases[] = {{0, 36}, {5, 44}};
  for (const auto& k : cases) {
    const i32 mode = k.mode;
    const harness::Outcome o = harness::checked_run(kFlags, flags_setup([mode](EeContext& c) {
                                                      c.gpr[a0].lo = static_cast<u64>(mode);
                                                      script_v0(kAsk, 1);
                                                      script_v0(kCaseA, 0);
                                                    }));
    EXPECT_EQ(o.cycles, k.cycles) << "mode " << mode;
  }
}

// ---- mode_dispatch -------------------------------------------------------------------------

// What the handlers of modes 12-15 in this unit may store.
Spans screen_writes() {
  return u12_unit::panel_start_writes() + u12_unit::panel_frame_writes() + u12_unit::menu_prepare_writes() +
         u12_unit::menu_frame_writes();
}

// The first call each of the handlers of slots 12-15 makes.
constexpr u32 kFirstCall[4] = {0x39A140, 0x3B1378, kMenuPrepareCall, 0x3C4868};

harness::Setup dispatch_setup(i16 mode, const u32 (&table)[17], Spans more = {}) {
  return {.init = from_marked(kSp, u12_unit::kGp,
                              [mode, &table](EeContext&) {
                                place_tables(table);
                                std::memcpy(ram(kMode), &mode, 2);
                                script_v0(kAsk, 0);  // the flags routine returns at once
                              }),
          .writes = flag_writes() + more};
}

// A mode outside 0-16 calls no handler; the flags routine gets it sign-extended.
TEST_F(Modes, ModesOutsideTheTableCallNoHandler) {
  for (const i16 mode : {i16{-1}, i16{17}, i16{-32768}, i16{0x7FFF}}) {
    SCOPED_TRACE(mode);
    const harness::Outcome o = harness::checked_run(kDispatch, dispatch_setup(mode, kIdentity));
    ASSERT_EQ(o.calls.size(), 2u);
    EXPECT_EQ(o.calls[0].target, kClear);
    EXPECT_EQ(o.calls[1].target, kAsk);
    EXPECT_EQ(o.calls[1].a[0], sx(static_cast<u32>(static_cast<i32>(mode))));
    EXPECT_EQ(o.calls[1].depth, 1u) << "mode_frame_flags runs at the dispatcher's own depth";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // The dispatch's blocks, the tail's and the flags routine's early return.
    EXPECT_EQ(o.cycles, 4u + 5u + 5u + 15u);
  }
}

// Each mode through the fixture table reaches its slot's handler.
TEST_F(Modes, EachModeReachesTheHandlerOfItsSlot) {
  for (const auto* table : {&kIdentity, &kReversed}) {
    for (u32 mode = 0; mode < 17; ++mode) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << (table == &kIdentity ? "" : " reversed"));
      const u32 slot = (*table)[mode];
      const u32 handler = kHandler[slot];
      if (handler == kMenuPrepare) {
        // The menu's preparation runs here: its own call, then the flags of
        // the mode 15 it set.
        const harness::Outcome o = harness::checked_run(
            kDispatch, dispatch_setup(static_cast<i16>(mode), *table, u12_unit::menu_prepare_writes()));
        ASSERT_EQ(o.calls.size(), 3u);
        EXPECT_EQ(o.calls[1].target, kMenuPrepareCall);
        EXPECT_EQ(o.calls[2].target, kAsk);
        EXPECT_EQ(o.calls[2].a[0], 15u);
        EXPECT_EQ(rd16(kMode), 15u);
        // As the other slots, with the handler's own 72 in place of a stub's call.
        EXPECT_EQ(o.cycles, 4u + 5u + 6u + 4u + 72u + 5u + 15u);
        continue;
      }
      if (kit::unit_of(handler) == 0x354000) {
        // The screens' handlers run here: their first call, then the flags
        // of the mode they leave (their own tests count their cycles).
        harness::Setup s = dispatch_setup(static_cast<i16>(mode), *table, screen_writes());
        s.init = [init = s.init](EeContext& c) {
          init(c);
          *ram(u12_unit::kGp - 0x609A) = 0;  // the panel grid's restart flag
          *ram(u12_unit::kGp - 0x6095) = 0;  // its skip flag, the menu's background
        };
        const harness::Outcome o = harness::checked_run(kDispatch, s);
        ASSERT_GE(o.calls.size(), 3u);
        EXPECT_EQ(o.calls[1].target, kFirstCall[slot - 12]);
        EXPECT_EQ(o.calls.back().target, kAsk);
        EXPECT_EQ(o.calls.back().a[0], u64{rd16(kMode)});
        if (slot == 12) {
          EXPECT_EQ(rd16(kMode), 13u);
        }
        continue;
      }
      const harness::Setup s = dispatch_setup(static_cast<i16>(mode), *table);
      const harness::Outcome o = harness::checked_run(kDispatch, s);
      ASSERT_EQ(o.calls.size(), 3u);
      EXPECT_EQ(o.calls[1].target, handler);
      EXPECT_EQ(o.calls[1].a[0], u64{kSlot0 + 16 * slot}) << "the slot's own address";
      EXPECT_EQ(o.calls[2].target, kAsk);
      EXPECT_EQ(o.calls[2].a[0], u64{mode});
      // The dispatch's blocks with the table jump, the slot's call and branch
      // (slot 16 runs on into the tail), the tail and the early return.
      EXPECT_EQ(o.cycles, 4u + 5u + 6u + (slot < 16 ? 4u : 3u) + 5u + 15u);
    }
  }
}

// A handler that changes the mode: the flags follow the new mode at once.
TEST_F(Modes, AHandlerThatChangesTheModeSetsItsFlags) {
  const struct {
    i16 from, to;
    Flags want;
  } cases[] = {{0, 5, {4, 0, 0, 0}}, {2, 11, {2, 0, 0, 1}}, {16, -1, {0, 0, 0, 0}}, {4, 0, {0, 0, 0, 0}}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.from << " -> " << k.to);
    harness::Setup s = dispatch_setup(k.from, kIdentity, {{kMode, 2}});
    const auto init = s.init;
    const i16 to = k.to;
    const u32 handler = kHandler[k.from];
    s.init = [init, to, handler](EeContext& c) {
      init(c);
      script_v0(kAsk, 1);
      harness::Script change;
      change.writes.push_back({ram(kMode), {static_cast<u8>(to), static_cast<u8>(static_cast<u16>(to) >> 8)}});
      harness::script(handler, change);
      script_v0(kCaseA, 1);
    };
    const harness::Outcome o = harness::checked_run(kDispatch, s);
    ASSERT_GE(o.calls.size(), 3u);
    EXPECT_EQ(o.calls[2].target, kAsk);
    EXPECT_EQ(o.calls[2].a[0], sx(static_cast<u32>(static_cast<i32>(to))));
    const Flags got = read_flags();
    EXPECT_EQ(got.n, k.want.n);
    EXPECT_EQ(got.c, k.want.c);
  }
}

// ---- the entry sweep -----------------------------------------------------------------------

TEST_F(Modes, TheEntrySweepEndsFromEveryEntry) {
  const std::vector<u32> mine = harness::entries_in<L>({{kFlags, 0x3577E8}, {kDispatch, 0x357A50}});
  EXPECT_EQ(mine.size() - 1, 8u + 36u);
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               place_tables(kIdentity);
                               script_v0(kAsk, 1);
                               c.gpr[sp].lo = kSp;
                               c.gpr[gp].lo = u12_unit::kGp;
                               c.gpr[s0].lo = 5;
                               c.gpr[a0].lo = 5;
                               wr64(kSp, 0x1000);  // the ra a made frame holds
                               wr64(kSp + 16, 0x1000);
                             },
                         .max_dispatches = 1000,
                         .writes = flag_writes() + screen_writes(),  // the handlers of slots 12-15
                         .frame = 32};
  testsupport::StderrCapture quiet;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
