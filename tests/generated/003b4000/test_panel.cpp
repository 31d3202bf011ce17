// The mode step with its mode-8 tail, the frame-count split and the
// three-number panel of unit 0x3B4000 (with the harness probes). Every other
// unit is a recording stub whose answers the cases script. The mode byte,
// the state halfwords, the numbers, the blink byte and counter and the glyph
// table are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/003b4000/unit_3b4000.h"

namespace {

using namespace unit_test;
using namespace u3b4000;

// Runs three routines from fixed entry addresses over fixture memory and compares their stores,
// stub calls, registers and cycle counts with values worked out on the host. In each case the init
// lambda fills guest memory and argument registers, the harness runs the code, and the checks read
// the returned outcome together with the memory the run left behind. Because that memory is
// shared, each init writes the inputs its case depends on, with markers where an untouched word
// must show. The last test starts the same address range at its inner entries as well, so it has
// to supply registers and stack slots by hand.
constexpr u32 kMode = 0x43B7F8, kState = gp_at(-0x74CE), kSix = gp_at(-0x74D0), kArg = gp_at(-0x7414);
constexpr u32 kNumbers[3] = {0x43B838, 0x43B83E, 0x43B844};
constexpr u32 kBlink = 0x43B817, kCounter = 0x43B848, kGlyphs = 0x51E5C8;

using Panel = EveryUnitTest<kSp, kGp>;

// ---- the frame-count split ------------------------------------------------------------------------

TEST_F(Panel, TheSplitAgreesWithTheHostsUnsignedArithmeticAndStoresInItsOrder) {
  // The three result words lie 16 bytes apart and get different markers, so a store that is
  // missing or goes through the wrong pointer shows in the values read back.
  constexpr u32 kM = 0x600000, kS = 0x600010, kH = 0x600020;
  // The counts sit around the edges: 59 and 60 for the first whole second, 3600 for the first
  // minute, 359999 and 360000 on either side of the bound. The last two have the top bit set, so a
  // signed comparison would take them for negative and let them past the bound.
  for (u32 frames : {0u, 59u, 60u, 3600u, 123456u, 359999u, 360000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(frames);
    const harness::Outcome o = harness::checked_run(0x3B6388, {.init = from_marked(kSp, kGp,
                                                                                   [&](EeContext& c) {
                                                                                     wr32(kM, 0xAAAAAAAA);
                                                                                     wr32(kS, 0xBBBBBBBB);
                                                                                     wr32(kH, 0xCCCCCCCC);
                                                                                     // A 32-bit value goes into the 64-bit register
                                                                                     // sign-extended, so 0x80000000 arrives as
                                                                                     // 0xFFFFFFFF80000000.
                                                                                     c.gpr[a0].lo = sx(frames);
                                                                                     c.gpr[a1].lo = kM;
                                                                                     c.gpr[a2].lo = kS;
                                                                                     c.gpr[a3].lo = kH;
                                                                                   }),
                                                               .writes = {{kM, 4}, {kS, 4}, {kH, 4}}});
    // Counts from 360000 up are cut to 359999, which also keeps x * 100 at 35999900 or less,
    // inside 32 bits.
    const u32 x = frames < 360000u ? frames : 359999u;
    // The hundredths are taken from the frame count, not from the seconds. For 123456 frames h is
    // 205760 and s is 2057, which gives 34 minutes, 17 seconds and 60 hundredths.
    const u32 h = x * 100u / 60u, s = x / 60u;
    EXPECT_EQ(rd32(kM), s / 60u);
    EXPECT_EQ(rd32(kS), s % 60u);
    EXPECT_EQ(rd32(kH), h % 100u);
    ASSERT_EQ(o.stores.size(), 5u);
    // The hundredths and seconds words are each stored twice, with the minutes word between them;
    // the values read above are those of the second stores.
    const u32 order[5] = {kH, kS, kM, kS, kH};
    for (u32 i = 0; i < 5; ++i) {
      EXPECT_EQ(o.stores[i].addr, order[i]) << i;
      EXPECT_EQ(o.stores[i].size, 4u) << i;
    }
    // the last divisions leave their quotients and remainders in both pipes
    EXPECT_EQ(o.ctx.lo.lo, sx(h / 100u));
    EXPECT_EQ(o.ctx.hi.lo, sx(h % 100u));
    EXPECT_EQ(o.ctx.lo.hi, sx(s / 60u));
    EXPECT_EQ(o.ctx.hi.hi, sx(s % 60u));
    // The registers left behind are part of the result: a0 ends with the cut count and v1 with the
    // whole seconds.
    EXPECT_EQ(o.ctx.gpr[a0].lo, sx(x));
    EXPECT_EQ(o.ctx.gpr[v1].lo, sx(s));
    // The cost is the same for each count in the list, whether it was cut or not.
    EXPECT_EQ(o.cycles, 28u);
  }
  // 99:59.98 at the bound
  harness::reset_run();
  harness::checked_run(0x3B6388, {.init = from_marked(kSp, kGp,
                                                      [&](EeContext& c) {
                                                        c.gpr[a0].lo = 0xFFFFFFFF;
                                                        c.gpr[a1].lo = kM;
                                                        c.gpr[a2].lo = kS;
                                                        c.gpr[a3].lo = kH;
                                                      }),
                                  .writes = {{kM, 4}, {kS, 4}, {kH, 4}}});
  EXPECT_EQ(rd32(kM), 99u);
  EXPECT_EQ(rd32(kS), 59u);
  // 359999 * 100 / 60 rounds down to 599998, so the last pair is 98 and not 99.
  EXPECT_EQ(rd32(kH), 98u);
}

// ---- the three-number panel ---------------------------------------------------------------------------

TEST_F(Panel, ThePanelDrawsFiveTextsAndTheMarkedNumberBlinksAfterTheCountdown) {
  // The blink byte names a number from 1 to 3, and 0 names none. The counter drops by one while it
  // is above 0 as a signed word, and the named number blinks when the result has the bit of value
  // 4 set: 5 becomes 4 and blinks, 4 becomes 3 and does not. 0xFFFFFFFF and 0x80000005 are
  // negative, so they stay as they are, and both have that bit.
  const struct {
    u8 blink;
    u32 counter, after;
    bool blinks;
  } cases[] = {{0, 5, 4, false}, {2, 5, 4, true},
               {2, 4, 3, false}, {3, 13, 12, true},
               {1, 0, 0, false}, {2, 0xFFFFFFFF, 0xFFFFFFFF, true},
               {1, 1, 0, false}, {1, 0x80000005, 0x80000005, true}};
  // Digits 2, 5 and 9 and remainders 34, 67 and 87, all apart; C above
  // 0x7FFF, read unsigned. The second set: A and B above 0x7FFF (digits 7
  // and 3, remainders 89 and 45), C 1621.
  const u16 sets[2][3] = {{1234, 567, 40987}, {36789, 52345, 1621}};
  for (const auto& numbers : sets)
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << numbers[0] << " " << int{k.blink} << " " << k.counter);
    // The setup is kept in a variable because the cycle measurement at the end of the case needs
    // the same one as the checked run.
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [&](EeContext&) {
                                                 for (u32 i = 0; i < 3; ++i) wr16(kNumbers[i], numbers[i]);
                                                 ram(kBlink)[0] = k.blink;
                                                 wr32(kCounter, k.counter);
                                                 // The ten glyph words run from 0x100 to 0x199 in
                                                 // steps of 0x11, so an argument shows which digit
                                                 // was looked up and cannot be mistaken for the 14 of
                                                 // a blink.
                                                 for (u32 d = 0; d < 10; ++d) wr32(kGlyphs + 4 * d, 0x100 + 0x11 * d);
                                               }),
                           .writes = {{kCounter, 4}}};
    const harness::Outcome o = harness::checked_run(0x3B6408, s);
    EXPECT_EQ(rd32(kCounter), k.after);
    // A wrong number of calls must stop the test here, since the loop below indexes five of them.
    ASSERT_EQ(call_targets(o), std::vector<u32>(5, 0x3C6C60));
    u32 glyph[3];
    // The hundreds digit selects the glyph and higher digits are dropped: 1234 gives digit 2 and
    // glyph 0x122, while its remainder 34 travels in t2.
    for (u32 i = 0; i < 3; ++i) glyph[i] = 0x100 + 0x11 * ((numbers[i] / 100) % 10);
    // The byte counts from 1 and the array from 0, so a byte of 3 replaces the glyph of the last
    // number.
    if (k.blinks) glyph[k.blink - 1] = 14;
    const struct {
      u32 a0, a1, a2, a3, t0, t1;
      bool t2_set;
      u32 t2;
    } want[5] = {{0x51E5F0, 10, 6, glyph[0], 253, 360, true, numbers[0] % 100u},
                 {0x51E5F0, 10, 6, glyph[1], 337, 360, true, numbers[1] % 100u},
                 {0x51E600, 10, 6, 9, 312, 360, false, 0},
                 {0x51E610, 10, 4, 14, 285, 390, false, 0},
                 {0x51E5F0, 10, 4, glyph[2], 301, 410, true, numbers[2] % 100u}};
    for (u32 i = 0; i < 5; ++i) {
      SCOPED_TRACE(i);
      const harness::StubCall& call = o.calls[i];
      EXPECT_EQ(call.a[0], want[i].a0);
      EXPECT_EQ(call.a[1], want[i].a1);
      EXPECT_EQ(call.a[2], want[i].a2);
      EXPECT_EQ(call.a[3], want[i].a3);
      EXPECT_EQ(call.t[0], want[i].t0);
      EXPECT_EQ(call.t[1], want[i].t1);
      // The third and fourth calls carry no number, so what t2 holds there is left open.
      if (want[i].t2_set) {
        EXPECT_EQ(call.t[2], want[i].t2);
      }
    }
    // the copy of the glyph table in the frame
    for (u32 d = 0; d < 10; ++d) EXPECT_EQ(rd32(kSp - 0x80 + 16 + 4 * d), 0x100 + 0x11 * d);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // The routine must hand the saved registers back with the marks they held before the run.
    for (const u32 r : {s0, s1, s2}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r)) << "s" << r - s0;
    // To the counter test 65 (the guard's five words among them), its store
    // 1, the blink byte 3, its bit 3 and the store of 14 3, the texts and
    // the epilogue 59.
    const u64 blink = k.blink == 0 ? 0 : 3 + (k.blinks ? 3 : 0);
    // Blink byte 2 with counter 5 adds up to 65 + 1 + 3 + 6 + 59 = 134; blink byte 0 with the same
    // counter gives 128. The one for the store falls away when the counter is 0 or negative.
    EXPECT_EQ(harness::own_cycles(0x3B6408, 0x3B6408, 0x3B6620, s).own,
              65 + (static_cast<i32>(k.counter) > 0 ? 1 : 0) + 3 + blink + 59);
  }
}

// ---- the mode step ----------------------------------------------------------------------------------

TEST_F(Panel, TheModeStepFollowsItsStateAndTheModeByte) {
  // State 0 makes the start calls, becomes 1 and does the work of state 1 in the same run; state 2
  // calls 0x3B90C0 and stays 2; 3 and 0xFFFF do nothing. Modes 3 and 5 ask 0x3C4C40, and an answer
  // of exactly 1 puts 6 in the second halfword. The answer 0x100000001 does not, so all 64 bits
  // count, and mode 0x83 is not taken for 3.
  const struct {
    const char* what;
    u16 state;
    u8 mode;
    u64 answer;  // of 0x3C4C40 and 0x3F1570
    std::vector<u32> calls;
    u16 state_after, six;
  } cases[] = {
      {"start in mode 8 runs on into the tail",
       0,
       8,
       1,
       {0x39A140, 0x3CD6E8, 0x3C4AE0, 0x3BAA90, 0x3F1570, 0x3B90C0},
       1,
       0x7777},
      {"start in mode 8, the tail answered 0", 0, 8, 0, {0x39A140, 0x3CD6E8, 0x3C4AE0, 0x3BAA90, 0x3F1570}, 1, 0x7777},
      {"start in mode 3", 0, 3, 1, {0x39A140, 0x3CD6E8, 0x3C4AE0, 0x3BAA90, 0x3C4C40}, 1, 6},
      {"start in mode 5", 0, 5, 1, {0x39A140, 0x3CD6E8, 0x3C4AE0, 0x3BAA90, 0x3C4C40}, 1, 6},
      {"start in mode 0", 0, 0, 1, {0x39A140, 0x3C4AE0, 0x3BAA90}, 1, 0x7777},
      {"running in mode 5, answer 1", 1, 5, 1, {0x3C4C40}, 1, 6},
      {"running in mode 5, answer 2", 1, 5, 2, {0x3C4C40}, 1, 0x7777},
      {"running in mode 3, answer 0x100000001", 1, 3, 0x100000001, {0x3C4C40}, 1, 0x7777},
      {"running in mode 4", 1, 4, 1, {}, 1, 0x7777},
      {"running in mode 0x83", 1, 0x83, 1, {}, 1, 0x7777},
      {"leaving", 2, 3, 1, {0x3B90C0}, 2, 0x7777},
      {"state 3", 3, 3, 1, {}, 3, 0x7777},
      {"a negative state", 0xFFFF, 3, 1, {}, 0xFFFF, 0x7777},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Both routines get the same scripted answer, which is unambiguous because no case expects
    // both to be called.
    harness::script(0x3C4C40, {.v0 = k.answer, .f0 = 0, .writes = {}});
    harness::script(0x3F1570, {.v0 = k.answer, .f0 = 0, .writes = {}});
    const harness::Outcome o = harness::checked_run(0x3B6258, {.init = from_marked(kSp, kGp,
                                                                                   [&](EeContext&) {
                                                                                     wr16(kState, k.state);
                                                                                     // 0x7777 is a marker: finding it afterwards means
                                                                                     // the halfword was not written.
                                                                                     wr16(kSix, 0x7777);
                                                                                     // The top bit is set so that the argument check
                                                                                     // below can tell a sign-extended load from a
                                                                                     // zero-extended one.
                                                                                     wr32(kArg, 0x8123ABCD);
                                                                                     ram(kMode)[0] = k.mode;
                                                                                   }),
                                                               .writes = {{kState, 2}, {kSix, 2}}});
    EXPECT_EQ(call_targets(o), k.calls);
    EXPECT_EQ(rd16(kState), k.state_after);
    EXPECT_EQ(rd16(kSix), k.six);
    for (const harness::StubCall& call : o.calls) {
      if (call.target == 0x3C4C40 || call.target == 0x3F1570) {
        EXPECT_EQ(call.a[0], sx(0x8123ABCD));
      }
      if (call.target == 0x3F1570) {
        // The second argument is the address of the mode byte, not its value.
        EXPECT_EQ(call.a[1], kMode);
      }
      if (call.target == 0x3B90C0) {
        EXPECT_EQ(call.a[0], 3u);
      }
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // This picks out the one case in which 0x3F1570 answered 0 and was the last call, so its 0
    // must still be in v0 on return.
    if (k.calls.size() == 5 && k.calls[4] == 0x3F1570) {
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0u) << "the tail's answer";
    }
  }
}

TEST_F(Panel, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries = harness::entries_in<L>({{0x3B6228, 0x3B6620}});
  EXPECT_EQ(entries.size() - 1, 15u);
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         // An entry in the middle of a routine skips the stores of
                                         // the prologue, so the stack slots need known contents
                                         // beforehand.
                                         for (u32 off = 0; off < 0x80; off += 8) wr64(kSp + off, 0x1000);
                                         ram(kMode)[0] = 3;
                                         // These stand for what earlier code or a caller would
                                         // have set. The three result pointers match the span of
                                         // 0x24 bytes at 0x600000 below, which ends just after the
                                         // word at 0x600020.
                                         const std::pair<u32, u64> regs[] = {{s0, 0x51E5F0}, {s1, kMode},
                                                                             {a1, 0x600000}, {a2, 0x600010},
                                                                             {a3, 0x600020}, {t0, 100}};
                                         for (const auto& [r, v] : regs) c.gpr[r].lo = v;
                                         // From this address on, inside the panel routine, s1 has
                                         // to be a small number and not the mode byte's address.
                                         // The line must follow the loop, which would overwrite
                                         // it.
                                         if (harness::sweep_address() >= 0x3B6588) c.gpr[s1].lo = 12;
                                       }),
                   .writes = {{kState, 2}, {kSix, 2}, {kCounter, 4}, {0x600000, 0x24}},
                   .frame = 0x80};
  const std::vector<std::string> failures = harness::sweep_entries<L>(entries, s);
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

}  // namespace
