// The harness's own checks on synthetic unit C: each fault is caught, in the
// modes that can see it, naming its address; the same routine without the
// fault, and the forms that look alike but are sound, pass.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "tests/generated/helpers/synthetic/entries.h"
#include "tests/generated/common/fresh_machine.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;
using C = kit::UnitInfo<0x110000>;

constexpr u32 kOut = 0x200000, kSp = 0x1F0000;

class KitChecks : public UnitTest<0x110000> {
 protected:
  static harness::Setup stores(u32 at, bool both, std::vector<harness::Span> writes) {
    harness::Setup s{[at, both](EeContext& c) {
                       c.gpr[a0].lo = at;
                       c.gpr[a1].lo = 0x12345678;
                       c.gpr[a2].lo = both;
                       c.gpr[sp].lo = kSp;
                     },
                     {}};
    s.writes = std::move(writes);
    return s;
  }
  // The live context as `stores` leaves it, at the routine, for a drive.
  static void live_stores(u32 at, bool both) {
    harness::reset_run();
    EeContext& c = ps2::live_context;
    stores(at, both, {}).init(c);
    c.gpr[ra].lo = 0x1000;
    c.pc = 0x110000;
  }
  // A run of the framed routine that may store `frame` bytes above its sp.
  static harness::Setup framed(u32 frame) {
    return harness::Setup{.init =
                              [](EeContext& c) {
                                c.gpr[a1].lo = 7;
                                c.gpr[sp].lo = kSp;
                              },
                          .frame = frame};
  }
  static harness::Setup loop(u32 passes, u32 outer = 0) {
    return harness::Setup{[passes, outer](EeContext& c) {
                            c.gpr[a0].lo = passes;
                            c.gpr[s0].lo = outer;
                            c.gpr[sp].lo = kSp;
                          },
                          {}};
  }
};

constexpr harness::Mode kModes[] = {harness::Mode::plain, harness::Mode::depth192, harness::Mode::forced_leave};

TEST_F(KitChecks, StoresInsideTheDeclaredRegionsPassAndTheirListIsKept) {
  for (harness::Mode m : kModes) {
    SCOPED_TRACE(harness::mode_name(m));
    const harness::Outcome o = harness::run(0x110000, m, stores(kOut, true, {{kOut, 8}}));
    EXPECT_TRUE(o.finished);
    EXPECT_TRUE(o.faults.empty());
    ASSERT_EQ(o.stores.size(), 2u);
    EXPECT_EQ(o.stores[1].addr, kOut + 4);
    EXPECT_EQ(o.stores[1].size, 4u);
  }
}

TEST_F(KitChecks, AStorePastTheRecordFailsEveryModeNamingItsAddress) {
  for (harness::Mode m : kModes) {
    SCOPED_TRACE(harness::mode_name(m));
    EXPECT_NONFATAL_FAILURE(harness::run(0x110000, m, stores(kOut, true, {{kOut, 4}})),
                            "store of 4 bytes at 0x00200004 outside the regions the test declares");
  }
  // The same routine without the second store passes with the same region.
  EXPECT_TRUE(harness::run(0x110000, harness::Mode::plain, stores(kOut, false, {{kOut, 4}})).faults.empty());
}

TEST_F(KitChecks, TheStackBelowSpNeedsNoDeclarationButSpItselfDoes) {
  struct Case {
    u32 at;
    bool stray;
  } cases[] = {{kSp - 8, false}, {kSp - harness::kStackWindow, false}, {kSp, true},
               {kSp - harness::kStackWindow - 4, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.at);
    if (k.stray)
      EXPECT_NONFATAL_FAILURE(harness::run(0x110000, harness::Mode::plain, stores(k.at, false, {})), "outside");
    else
      EXPECT_TRUE(harness::run(0x110000, harness::Mode::plain, stores(k.at, false, {})).faults.empty());
  }
}

TEST_F(KitChecks, ALoopWithoutItsBudgetCheckFailsUnderForcedLeave) {
  EXPECT_NONFATAL_FAILURE(harness::run(0x110040, harness::Mode::forced_leave, loop(3)),
                          "label 0x00110044 reached twice in one run of its routine");
  // It computes the same as the sound loop, so the other modes cannot tell.
  const harness::Outcome plain = harness::run(0x110040, harness::Mode::plain, loop(3));
  EXPECT_TRUE(plain.faults.empty());
  EXPECT_EQ(plain.ctx.gpr[v0].lo, 3u);
}

TEST_F(KitChecks, SoundLoopsLeaveOncePerPassUnderForcedLeave) {
  struct Case {
    const char* what;
    u32 start;
    harness::Setup setup;
    u64 v0, v1;
  } cases[] = {{"a backward branch", 0x110020, loop(3), 3, 0},
               {"a JR back to its own head", 0x110060, loop(3), 3, 0},
               {"a loop whose body calls", 0x1100A0, loop(0, 3), 2, 3}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_TRUE(harness::same_in_all_modes(k.start, k.setup));
    const harness::Outcome o = harness::run(k.start, harness::Mode::forced_leave, k.setup);
    EXPECT_TRUE(o.faults.empty());
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.ctx.gpr[v1].lo, k.v1);
    EXPECT_GE(o.dispatches, 3u);  // every pass back left the unit
  }
}

TEST_F(KitChecks, TheSweepFindsTheLoopWithoutItsCheck) {
  std::vector<std::string> failures;
  const std::vector<u32> entry = harness::entries_in<C>({{0x110040, 0x110044}});
  EXPECT_NONFATAL_FAILURE(failures = harness::sweep_entries<C>(entry, loop(3)), "label 0x00110044 reached twice");
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<C>(harness::entries_in<C>({{0x110020, 0x110040}}), loop(3))));
}

TEST_F(KitChecks, ADriveChecksTheStoresOfWhatItRunsInEveryMode) {
  for (harness::Mode m : kModes) {
    SCOPED_TRACE(harness::mode_name(m));
    live_stores(kOut, true);
    harness::Outcome bad;
    EXPECT_NONFATAL_FAILURE(harness::drive(m, 100, bad, {{kOut, 4}}),
                            "store of 4 bytes at 0x00200004 outside the regions the test declares");
    EXPECT_EQ(bad.faults.size(), 1u);
    // Without the second store the same regions pass, and its store is listed.
    live_stores(kOut, false);
    harness::Outcome ok;
    harness::drive(m, 100, ok, {{kOut, 4}});
    EXPECT_TRUE(ok.finished);
    EXPECT_TRUE(ok.faults.empty());
    ASSERT_EQ(ok.stores.size(), 1u);
    EXPECT_EQ(ok.stores[0].addr, kOut);
  }
  // Given no regions, a drive allows the stack alone; so does the other form.
  live_stores(kOut, false);
  harness::Outcome none;
  EXPECT_NONFATAL_FAILURE(harness::drive(harness::Mode::plain, 100, none), "store of 4 bytes at 0x00200000");
  live_stores(kOut, false);
  EXPECT_NONFATAL_FAILURE(harness::drive(192, true, 100, none), "store of 4 bytes at 0x00200000");
  live_stores(kSp - 8, false);
  harness::Outcome stack;
  harness::drive(192, true, 100, stack);
  EXPECT_TRUE(stack.faults.empty());
}

TEST_F(KitChecks, TheWholeMachineChecksTheStoresOfWhatItRuns) {
  for (harness::Mode m : kModes) {
    SCOPED_TRACE(harness::mode_name(m));
    for (const bool both : {true, false}) {
      harness::reset_run();
      EeContext& c = ps2::live_context;
      u11_machine::fresh_machine(c, {.sp = kSp});
      stores(kOut, both, {}).init(c);
      c.gpr[ra].lo = 0x1000;
      c.pc = 0x110000;
      u11_machine::Turns t;
      if (both) {
        EXPECT_NONFATAL_FAILURE(t = u11_machine::drive(m, 100, {{kOut, 4}}), "store of 4 bytes at 0x00200004");
        EXPECT_EQ(t.faults.size(), 1u);
      } else {
        t = u11_machine::drive(m, 100, {{kOut, 4}});
        EXPECT_TRUE(t.faults.empty());
      }
      EXPECT_TRUE(t.finished);
    }
  }
}

TEST_F(KitChecks, TheSweepNamesTheEntryAndTheAddressOfAStrayStore) {
  const std::vector<u32> entry = harness::entries_in<C>({{0x110000, 0x110004}});
  const std::vector<std::string> bad = harness::sweep_entries<C>(entry, stores(kOut, true, {{kOut, 4}}));
  ASSERT_EQ(bad.size(), 1u);
  EXPECT_EQ(bad[0], "entry 1 (0x110000): store of 4 bytes at 0x00200004 outside the regions the test declares");
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<C>(entry, stores(kOut, false, {{kOut, 4}}))));
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<C>(entry, stores(kOut, true, {{kOut, 8}}))));
}

TEST_F(KitChecks, ARunEnteredPastAPrologueMayStoreOnlyIntoTheFrameItDeclares) {
  // Designated members: the frame given, the bound left as it is.
  EXPECT_EQ(framed(16).max_dispatches, harness::Setup{}.max_dispatches);
  for (harness::Mode m : kModes) {
    SCOPED_TRACE(harness::mode_name(m));
    const harness::Outcome o = harness::run(0x1100E4, m, framed(16));
    EXPECT_TRUE(o.finished);
    EXPECT_TRUE(o.faults.empty());
    ASSERT_EQ(o.stores.size(), 1u);
    EXPECT_EQ(o.stores[0].addr, kSp + 8);
    for (u32 frame : {0u, 8u})
      EXPECT_NONFATAL_FAILURE(harness::run(0x1100E4, m, framed(frame)), "store of 4 bytes at 0x001F0008");
    // Entered at its start, the routine makes the frame below sp itself.
    EXPECT_TRUE(harness::run(0x1100E0, m, framed(0)).faults.empty());
  }
  // A drive takes the frame above the sp it starts with.
  for (u32 frame : {16u, 0u}) {
    harness::reset_run();
    EeContext& c = ps2::live_context;
    framed(0).init(c);
    c.gpr[ra].lo = 0x1000;
    c.pc = 0x1100E4;
    harness::Outcome o;
    if (frame)
      harness::drive(harness::Mode::forced_leave, 100, o, {}, frame);
    else
      EXPECT_NONFATAL_FAILURE(harness::drive(harness::Mode::forced_leave, 100, o, {}, frame), "0x001F0008");
    EXPECT_EQ(o.faults.empty(), frame != 0);
  }
  // So does the sweep, for each entry it enters past the prologue.
  const std::vector<u32> entries = harness::entries_in<C>({{0x1100E0, 0x1100F0}});
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<C>(entries, framed(16))));
  const std::vector<std::string> bad = harness::sweep_entries<C>(entries, framed(0));
  ASSERT_EQ(bad.size(), 1u);
  EXPECT_EQ(bad[0], "entry 2 (0x1100e4): store of 4 bytes at 0x001F0008 outside the regions the test declares");
}

TEST_F(KitChecks, ARegisterTheCallerKeepsChangedOnReturnFailsNamingIt) {
  EeContext entry{};
  harness::mark_registers(entry);
  EXPECT_TRUE(harness::callers_registers_kept(0x3D17A0, entry, entry));
  const std::pair<u32, const char*> kept[] = {{s0, " s0 "}, {s3, " s3 "}, {s7, " s7 "},
                                              {gp, " gp "}, {sp, " sp "}, {fp, " fp "}};
  for (const auto& [r, name] : kept) {
    SCOPED_TRACE(name);
    EeContext now = entry;
    now.gpr[r].lo ^= 0x8000000000000000ull;
    const testing::AssertionResult low = harness::callers_registers_kept(0x3D17A0, entry, now);
    EXPECT_FALSE(low);
    EXPECT_NE(std::string(low.message()).find(name), std::string::npos) << low.message();
    // A quadword restore from the wrong slot: only the upper half differs.
    now = entry;
    now.gpr[r].hi ^= 1;
    EXPECT_FALSE(harness::callers_registers_kept(0x3D17A0, entry, now));
  }
  for (const u32 f : {20u, 25u, 31u}) {
    EeContext now = entry;
    now.fpr[f] ^= 0x80000000u;
    const testing::AssertionResult r = harness::callers_registers_kept(0x3D17A0, entry, now);
    EXPECT_FALSE(r) << f;
    EXPECT_NE(std::string(r.message()).find(" f" + std::to_string(f) + " "), std::string::npos) << r.message();
  }
  // What a caller does not keep may change, upper halves included.
  EeContext now = entry;
  for (const u32 r : {at, v0, v1, a0, a3, t0, t7, t8, t9, k0, k1, ra}) {
    now.gpr[r].lo = ~now.gpr[r].lo;
    now.gpr[r].hi = ~now.gpr[r].hi;
  }
  for (u32 f = 0; f < 20; ++f) now.fpr[f] = ~now.fpr[f];
  EXPECT_TRUE(harness::callers_registers_kept(0x3D17A0, entry, now));
}

TEST_F(KitChecks, TheCallersRegistersAreHeldWhereTheRunMakesItsOwnFrame) {
  // 0x3D17A0 is a call target; 0x3D1868, its copy loop's head, restores
  // from the frame a run there starts inside.
  EXPECT_TRUE(harness::keeps_callers_registers(0x3D17A0));
  EXPECT_FALSE(harness::keeps_callers_registers(0x3D1868));
  // Outside the game's units (these synthetic ones) no convention is held.
  EXPECT_FALSE(harness::keeps_callers_registers(0x1100A0));
}

TEST_F(KitChecks, AFamilysRowExemptsOnlyTheRegistersItNames) {
  // 0x404000, the body of the IOP reset, restores the frame its head made.
  const kit::SavedChange row = harness::saved_change(0x404000);
  EXPECT_EQ(row.gprs, 1u << s0 | 1u << s1 | 1u << sp);
  EXPECT_EQ(row.fprs, 0u);
  EXPECT_EQ(harness::saved_change(0x3D17A0).gprs, 0u);
  EeContext entry{};
  harness::mark_registers(entry);
  EeContext now = entry;
  now.gpr[s0].lo = 1;
  now.gpr[sp].lo += 0x40;
  EXPECT_TRUE(harness::callers_registers_kept(0x404000, entry, now));
  EXPECT_FALSE(harness::callers_registers_kept(0x3D17A0, entry, now));
  now.gpr[s2].lo = 2;
  EXPECT_FALSE(harness::callers_registers_kept(0x404000, entry, now));
  // Every row names a routine's entry and says why.
  for (const kit::SavedChange& r : harness::saved_changes()) {
    EXPECT_GE(r.routine, 0x340000u);
    EXPECT_NE((r.gprs & harness::kKeptGprs) | (r.fprs & harness::kKeptFprs) | r.uppers, 0u) << std::hex << r.routine;
    EXPECT_GT(std::string(r.why).size(), 20u) << std::hex << r.routine;
  }
}

}  // namespace
