// Both slots' panels 0x3CC3E0 of unit 0x3CC000 (with the harness probes).
// Units 0x3CC000 and 0x3D0000 run real, the panel picture 0x3CC260 among
// them, watched at its entry; units 0x398000 (a packet an open), 0x3AC000,
// 0x3B8000 and 0x3C8000 answer call by call; every other unit is a
// recording stub. The match record, the progress counts, the game-state
// bytes and the per-slot status records are fixtures.
#include <cstdio>
#include <map>
#include <string>

#include "generated/units/00398000/e_00398000.h"
#include "generated/units/003ac000/e_003ac000.h"
#include "generated/units/003b8000/e_003b8000.h"
#include "generated/units/003c8000/e_003c8000.h"
#include "tests/generated/003cc000/sequence_packets.h"
#include "tests/generated/common/zeroed_registers.h"

// Runs the routine that draws both slots' panels and checks which pictures it asks for, in what
// order and with which arguments. A case is laid into guest memory by put and its scripted answers
// are queued by the fixture's setup. During the run the probe hook and the call observer append to
// one shared trace, while calls to recording stubs are picked out of the outcome afterwards, so
// the two lists are compared separately. Further tests compare the drawn packets with lone
// sprites, check which slot's status record is read, and enter the routine at its inner addresses.
ANSWERS_IN_TURN_UNIT(00398000)
ANSWERS_IN_TURN_UNIT(003ac000)
ANSWERS_IN_TURN_UNIT(003b8000)
ANSWERS_IN_TURN_UNIT(003c8000)

namespace {

using namespace draw_test;
using namespace sequence_packets;

// The match record holds its two slot records from +32 on, 28 bytes apart: 0x440D08 and 0x440D24,
// the addresses that appear in the expected node checks.
constexpr u32 kM = 0x440CE8, kSlotPanels = 0x3CC3E0, kPanel = 0x3CC260, kStatus = 0x879640;
// The counts are consecutive signed halfwords, slot s at kCounts + 2 * s; the suppress value is a
// single halfword.
constexpr u32 kCounts = kGp - 28232, kSuppress = kGp - 29756;
constexpr u32 kValue = 0x3AF2E0, kSecond = 0x3AF308, kState = 0x3AF330, kNodeCheck = 0x3CBE88;
constexpr u32 kReady = 0x3BBFD0, kBanner = 0x3BC828, kWaiting = 0x3BBD88, kHint = 0x3C6C60, kAltPanel = 0x3BEAB0;

// The run's calls of interest in order, the panel picture's among them.
std::vector<std::string> trace;
// The record pointer is kept apart from the trace, since it must be kM for every panel and would
// only lengthen each expected line.
std::vector<u64> panel_m;
void (*previous_probe)(EeContext&, u32) = nullptr;

// Upper case without padding, so a sign-extended argument shows as sixteen digits and a
// zero-extended one stays short. The expected strings rely on that difference. Sixteen digits and
// the terminator fit in the 24 bytes.
std::string hex(u64 v) {
  char b[24];
  std::snprintf(b, sizeof b, "%llX", static_cast<unsigned long long>(v));
  return b;
}

// The panel picture runs real and so leaves no stub record; its arguments are read from the
// registers when the probe reports its entry address. The line reads slot, flag, first value,
// second value.
void watch_panel(EeContext& c, u32 a) {
  if (a == kPanel) {
    trace.push_back("panel " + hex(c.gpr[a1].lo) + " " + hex(c.gpr[a2].lo) + " " + hex(c.gpr[a3].lo) + " " +
                    hex(c.gpr[t0].lo));
    panel_m.push_back(c.gpr[a0].lo);
  }
  // The hook that was installed before still sees every address, including those of no interest
  // here, so the harness's own probing goes on undisturbed.
  previous_probe(c, a);
}

// Notes the stub calls that matter as they come, with their arguments.
std::vector<u64> colour_at_call;
// Receives the calls of the units that answer in turn. The colour is noted for each of them,
// traced or not, so that the test can show it was already set before the first such call.
void note_call(EeContext& c, u32 target) {
  colour_at_call.push_back(rd64(kColour));
  const auto r = [&](u32 n) { return hex(c.gpr[n].lo); };
  if (target == kValue || target == kSecond || target == kState)
    trace.push_back(hex(target) + " " + r(a0) + " " + r(a1));
  else if (target == kNodeCheck || target == kReady)
    trace.push_back(hex(target) + " " + r(a0));
  else if (target == kWaiting)
    trace.push_back(hex(target) + " " + r(a0) + " " + r(a1) + " " + r(a2));
}

// The calls of the recording stubs (their units give no observer).
std::vector<std::string> with_stubs(const harness::Outcome& o) {
  // Works from the finished run's call list. The order among these calls is known, but not how
  // they interleave with the trace.
  std::vector<std::string> t;
  for (const auto& k : o.calls) {
    if (k.target == kBanner)
      t.push_back(hex(k.target) + " " + hex(k.a[0]) + " " + hex(k.a[1]) + " " + hex(k.a[2]) + " " + hex(k.a[3]));
    else if (k.target == kHint)
      t.push_back(hex(k.target) + " " + hex(k.a[0]) + " " + hex(k.a[1]) + " " + hex(k.a[2]) + " " + hex(k.a[3]) +
                  " " + hex(k.t[0]) + " " + hex(k.t[1]));
    else if (k.target == kAltPanel)
      t.push_back(hex(k.target) + " " + hex(k.a[0]) + " " + hex(k.a[1]) + " " + hex(k.a[2]) + " " + hex(k.a[3]));
  }
  return t;
}

struct Slot {
  // Kind 1 draws the value panels and kind 2 the waiting picture or the banner; other values, -1
  // and 0x101 among them, draw nothing, so the full word is compared.
  u32 kind = 0;
  // Signed: 2 and above, exactly 1, and 0 or below take three different paths for kind 1, and
  // -32768 belongs to the last.
  i16 count = 0;
  u32 first = 0, second = 0;  // +16, +20
  i16 status = 0;             // the status record's halfword +38
};

struct Case {
  const char* what;
  Slot slot[2] = {};
  // With these defaults, a kind 1 slot whose count is 0 or below also draws the hint. Mode 5 or a
  // nonzero alt leaves it out.
  u8 mode = 2, no_extra = 0, alt = 0;
  i16 suppress = 0;
  u32 paused = 0;
  // Keyed by call target, with the return values given out in the order listed.
  std::map<u32, std::vector<u64>> answers = {};
  std::vector<std::string> want = {};  // the calls in order, recording stubs' last
  std::vector<std::string> want_stubs = {};  // the recording stubs' calls in order
  u32 own = 0;                          // 0: not checked
  // Bytes the banner stub stores while it is being called, which lets a case change the state
  // halfway through the routine.
  std::vector<std::pair<u32, u8>> banner_writes = {};
};

void put(const Case& k) {
  // Gives all 96 bytes of the record a nonconstant pattern first, so a read from a wrong offset
  // does not find a convenient zero. The fields that matter are then written over it.
  for (u32 b = 0; b < 96; ++b) ram(kM)[b] = static_cast<u8>(0x31 + 7 * b);
  wr32(kM + 20, 0x5A);  // both panels skip the node check of the picture
  wr32(kM + 24, 0x5B);
  wr32(kM + 28, k.paused);
  for (u32 s = 0; s < 2; ++s) {
    // Slot records are 28 bytes long: +12 is the kind, +16 and +20 the two values.
    const u32 r = kM + 32 + 28 * s;
    wr32(r + 12, k.slot[s].kind);
    wr32(r + 16, k.slot[s].first);
    wr32(r + 20, k.slot[s].second);
    wr16(kCounts + 2 * s, static_cast<u16>(k.slot[s].count));
    wr16(kStatus + 47264 * s + 38, static_cast<u16>(k.slot[s].status));
    // The halfwords on either side of the status get values of their own, so a read two bytes off
    // would not match the scripted state.
    wr16(kStatus + 47264 * s + 36, 0x7A7A);
    wr16(kStatus + 47264 * s + 40, 0x7B7B);
  }
  wr16(kSuppress, static_cast<u16>(k.suppress));
  ram(0x43B7F8)[0] = k.mode;
  ram(0x43B7FA)[0] = k.no_extra;
  ram(0x43B800)[0] = k.alt;
  wr32(kDepth, 0x80012345);
  wr64(kColour, 0x1122334455667788ull);
}

class SlotPanels : public Draw {
 protected:
  void SetUp() override {
    Draw::SetUp();
    // Saved before the new hook is installed; the other way round watch_panel would be its own
    // predecessor and call itself without end.
    previous_probe = kit::probe_hook;
    kit::probe_hook = &watch_panel;
  }
  void TearDown() override {
    kit::probe_hook = previous_probe;
    // The observer and the hook are globals, so they are put back here; otherwise later tests
    // would go on writing to this trace.
    answers_in_turn::observe = nullptr;
    Draw::TearDown();
  }

  // The returned init holds a reference to the case, so the case must outlive each run made from
  // the setup.
  harness::Setup setup(const Case& k) {
    return {.init = from_marked(kSp, kGp,
                                [&k](EeContext& c) {
                                  own_packets();
                                  images();
                                  // Cleared inside init and not in the test body, because one
                                  // setup may run more than once and each run has to start with an
                                  // empty trace.
                                  trace.clear();
                                  panel_m.clear();
                                  colour_at_call.clear();
                                  answers_in_turn::observe = note_call;
                                  // Replaces the queue of every target the case names. Targets it
                                  // does not name keep whatever was queued before, which is why
                                  // the tests clear the table first.
                                  for (const auto& [target, vs] : k.answers) {
                                    std::vector<answers_in_turn::Answer> a;
                                    for (u64 v : vs) a.push_back({v, 0});
                                    answers_in_turn::answers[target] = a;
                                  }
                                  // Guest addresses are turned into host pointers, with a one-byte
                                  // write for each entry.
                                  std::vector<std::pair<u8*, std::vector<u8>>> w;
                                  for (const auto& [at, b] : k.banner_writes) w.push_back({ram(at), {b}});
                                  harness::script(kBanner, {.v0 = 0, .f0 = 0, .writes = w});
                                  put(k);
                                  c.gpr[a0].lo = kM;
                                }),
            .writes = kWrites};
  }
};

// The two hints differ in the second argument alone, 0x3E for slot 0 and 0x1E0 for slot 1.
const std::string kHintSlot0 = "3C6C60 5205C8 3E 15E A 5 172", kHintSlot1 = "3C6C60 5205C8 1E0 15E A 5 172";


// For kind 1, a count of 2 or more asks both values for flag 1, draws, then does the same for flag
// 0. Count 1 takes the flag-1 panel from the record, and skips it when the asked value equals the
// stored one, unless the alternate layout is on. Stored words compare sign-extended: 0x80000066
// matches 0xFFFFFFFF80000066 but not 0x80000066. A count of 0 or less draws a single flag-0 panel,
// whose values come from the state when the node check returns 0, the state is not negative and it
// equals the status halfword.
TEST_F(SlotPanels, EachSlotDrawsWhatItsKindAndCountCallFor) {
  // As a state this is negative, which ends the state checks after one call and falls back to the
  // record's own values.
  const u64 minus1 = ~0ull;
  // State answers are split into an arithmetic shift and a mask: 0xFFFFFFFFFFFFFFB3 is -77, and
  // -77 >> 3 is -10, printed as FFFFFFFFFFFFFFF6, while 0x12F & 7 is 7. For kind 2, a ready slot
  // with the extras byte set draws the banner, after which that byte and the pause word are read
  // again; the waiting picture follows if both are then zero. Without the banner the waiting
  // picture needs the same two zeros, ready or not.
  const std::vector<Case> cases = {
      {.what = "nothing for kinds 0 and 3", .slot = {{.kind = 0}, {.kind = 3, .count = 2}}, .own = 68},
      {.what = "kind -1 draws nothing", .slot = {{.kind = 0xFFFFFFFF, .count = 5}, {.kind = 0x101}}, .own = 68},
      {.what = "kind 1, count 2",
       .slot = {{.kind = 1, .count = 2, .first = 0x66, .second = 0x77}, {}},
       .answers = {{kValue, {0x41, 0x43}}, {kSecond, {0x52, 0x54}}},
       .want = {"3AF2E0 0 1", "3AF308 0 1", "panel 0 1 41 52", "3AF2E0 0 0", "3AF308 0 0", "panel 0 0 43 54"},
       .own = 98},
      {.what = "kind 1 on slot 1, count 0x7FFF",
       .slot = {{}, {.kind = 1, .count = 0x7FFF}},
       .answers = {{kValue, {0x41, 0x43}}, {kSecond, {0x52, 0x54}}},
       .want = {"3AF2E0 1 1", "3AF308 1 1", "panel 1 1 41 52", "3AF2E0 1 0", "3AF308 1 0", "panel 1 0 43 54"}},
      {.what = "count 1, value unchanged: straight to the pair",
       .slot = {{.kind = 1, .count = 1, .first = 0x80000066, .second = 0x77}, {}},
       .answers = {{kValue, {0xFFFFFFFF80000066ull, 0x43}}, {kSecond, {0x54}}},
       .want = {"3AF2E0 0 0", "3AF2E0 0 0", "3AF308 0 0", "panel 0 0 43 54"}},
      {.what = "count 1, value changed",
       .slot = {{.kind = 1, .count = 1, .first = 0x80000066, .second = 0x77}, {}},
       .answers = {{kValue, {0x80000066, 0x43}}, {kSecond, {0x54}}},
       .want = {"3AF2E0 0 0", "panel 0 1 FFFFFFFF80000066 77", "3AF2E0 0 0", "3AF308 0 0", "panel 0 0 43 54"}},
      {.what = "count 1, value unchanged, the alternate layout",
       .slot = {{.kind = 1, .count = 1, .first = 0x66, .second = 0x77}, {}},
       .alt = 0x80,
       .answers = {{kValue, {0x66, 0x43}}, {kSecond, {0x54}}},
       .want = {"3AF2E0 0 0", "panel 0 1 66 77", "3AF2E0 0 0", "3AF308 0 0", "panel 0 0 43 54"},
       .want_stubs = {"3BEAB0 0 1 66 77", "3BEAB0 0 0 43 54"}},
      {.what = "count 0, the node check passing: the values",
       .slot = {{.kind = 1, .count = 0, .first = 0x80000123, .second = 0x456}, {}},
       .answers = {{kNodeCheck, {1}}},
       .want = {"3CBE88 440D08", "panel 0 0 FFFFFFFF80000123 456"},
       .want_stubs = {kHintSlot0},
       .own = 97},
      {.what = "count -32768 in mode 5: no hint",
       .slot = {{.kind = 1, .count = -32768, .first = 0x11, .second = 0x22}, {}},
       .mode = 5,
       .answers = {{kNodeCheck, {0x100000000ull}}},
       .want = {"3CBE88 440D08", "panel 0 0 11 22"},
       .own = 85},
      {.what = "a negative state: the values, the hint in mode 6",
       .slot = {{}, {.kind = 1, .count = 0, .first = 0x11, .second = 0x22}},
       .mode = 6,
       .answers = {{kNodeCheck, {0}}, {kState, {minus1}}},
       .want = {"3CBE88 440D24", "3AF330 1 0", "panel 1 0 11 22"},
       .want_stubs = {kHintSlot1}},
      {.what = "a state of 0, the status halfword differing",
       .slot = {{.kind = 1, .count = 0, .first = 0x11, .second = 0x22, .status = -0x7EDD}, {}},
       .answers = {{kNodeCheck, {0}}, {kState, {0, 0x8123}}},
       .want = {"3CBE88 440D08", "3AF330 0 0", "3AF330 0 0", "panel 0 0 11 22"},
       .want_stubs = {kHintSlot0}},
      {.what = "the status halfword matching: u >> 3 and v & 7",
       .slot = {{.kind = 1, .count = 0, .first = 0x11, .second = 0x22, .status = -0x7EDD}, {}},
       .answers = {{kNodeCheck, {0}}, {kState, {0, 0xFFFFFFFFFFFF8123ull, 0xFFFFFFFFFFFFFFB3ull, 0x12F}}},
       .want = {"3CBE88 440D08", "3AF330 0 0", "3AF330 0 0", "3AF330 0 0", "3AF330 0 0",
                "panel 0 0 FFFFFFFFFFFFFFF6 7"},
       .want_stubs = {kHintSlot0}},
      {.what = "slot 1's status record, the alternate layout: no hint",
       .slot = {{.status = 0x3333}, {.kind = 1, .count = 0, .first = 0x11, .second = 0x22, .status = 0x2A5}},
       .alt = 1,
       .answers = {{kNodeCheck, {0}}, {kState, {0x7FFFFFFF, 0x2A5, 0x2A5, 0x2A5}}},
       .want = {"3CBE88 440D24", "3AF330 1 0", "3AF330 1 0", "3AF330 1 0", "3AF330 1 0", "panel 1 0 54 5"},
       .want_stubs = {"3BEAB0 1 0 54 5"}},
      {.what = "kind 2 suppressed", .slot = {{.kind = 2}, {.kind = 2}}, .suppress = -32768, .own = 68},
      {.what = "kind 2 not ready: waiting at 60",
       .slot = {{.kind = 2}, {}},
       .answers = {{kReady, {0}}},
       .want = {"3BBFD0 0", "3BBD88 0 3C 168"},
       .own = 87},
      {.what = "kind 2 on slot 1 not ready: waiting at 380",
       .slot = {{}, {.kind = 2}},
       .answers = {{kReady, {0}}},
       .want = {"3BBFD0 1", "3BBD88 1 17C 168"}},
      {.what = "kind 2 not ready, paused", .slot = {{.kind = 2}, {}}, .paused = 1, .answers = {{kReady, {0}}},
       .want = {"3BBFD0 0"}},
      {.what = "kind 2 not ready, no extras", .slot = {{.kind = 2}, {}}, .no_extra = 0x80,
       .answers = {{kReady, {0}}}, .want = {"3BBFD0 0"}},
      {.what = "kind 2 ready, paused", .slot = {{.kind = 2}, {}}, .paused = 0x80000000u,
       .answers = {{kReady, {0x100000000ull}}}, .want = {"3BBFD0 0"}},
      {.what = "kind 2 ready: the waiting picture", .slot = {{.kind = 2}, {}}, .answers = {{kReady, {1}}},
       .want = {"3BBFD0 0", "3BBD88 0 3C 168"}},
      {.what = "kind 2 ready, no extras: the banner",
       .slot = {{}, {.kind = 2}},
       .no_extra = 1,
       .answers = {{kReady, {1}}},
       .want = {"3BBFD0 1"},
       .want_stubs = {"3BC828 1 1E0 190 3"}},
      {.what = "the banner clearing the byte: the waiting picture after it",
       .slot = {{.kind = 2}, {}},
       .no_extra = 1,
       .answers = {{kReady, {1}}},
       .want = {"3BBFD0 0", "3BBD88 0 3C 168"},
       .want_stubs = {"3BC828 0 A0 190 3"},
       .banner_writes = {{0x43B7FA, 0}}},
      {.what = "the banner clearing the byte and pausing: M + 28 read again",
       .slot = {{.kind = 2}, {}},
       .no_extra = 1,
       .answers = {{kReady, {1}}},
       .want = {"3BBFD0 0"},
       .want_stubs = {"3BC828 0 A0 190 3"},
       .banner_writes = {{0x43B7FA, 0}, {kM + 28, 1}}},
      {.what = "both slots: kind 1 then kind 2",
       .slot = {{.kind = 1, .count = 3, .first = 0x66, .second = 0x77}, {.kind = 2}},
       .answers = {{kValue, {0x41, 0x43}}, {kSecond, {0x52, 0x54}}, {kReady, {0}}},
       .want = {"3AF2E0 0 1", "3AF308 0 1", "panel 0 1 41 52", "3AF2E0 0 0", "3AF308 0 0", "panel 0 0 43 54",
                "3BBFD0 1", "3BBD88 1 17C 168"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    harness::reset_run();
    // Drops answers that the previous case left unused, which a target not named by this case
    // would otherwise still receive.
    answers_in_turn::answers.clear();
    const harness::Setup s = setup(k);
    const harness::Outcome o = harness::checked_run(kSlotPanels, s);
    EXPECT_EQ(trace, k.want);
    EXPECT_EQ(with_stubs(o), k.want_stubs);
    for (u64 m : panel_m) EXPECT_EQ(m, kM);
    // The colour stays at the drawing value after the routine, whereas the depth checked next is
    // returned to the caller's.
    EXPECT_EQ(rd64(kColour), 0x80808080ull);
    EXPECT_EQ(rd32(kDepth), 0x80012345u);
    // The fixture starts with another colour, so this holds just when the routine sets it before
    // its first answered call.
    for (u64 col : colour_at_call) EXPECT_EQ(col, 0x80808080ull);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    // Registers 16 to 23 and 30 are the callee-saved s0 to s7 and fp, which the loop uses for its
    // own pointers and must restore.
    for (const u32 r : {16u, 17u, 18u, 19u, 20u, 21u, 22u, 23u, 30u}) EXPECT_EQ(o.ctx.gpr[r].lo, harness::register_mark(r)) << r;
    if (k.own) {
      // The first run has consumed the answers, so the cycle count gets a newly filled set and
      // takes the same path.
      answers_in_turn::answers.clear();
      EXPECT_EQ(harness::own_cycles(kSlotPanels, kSlotPanels, 0x3CC6C8, setup(k)).own, k.own);
    }
  }
}

// A drawn panel leaves its packet where a panel picture alone would: the
// flag-1 panel at (41, 238), the pair's at (138, 264), both at depth 0xFFFF0.
TEST_F(SlotPanels, TheDrawnPanelsAreThePicturesSprites) {
  images();
  const u32 i = 0x13;  // the code of (5, 2)
  const std::vector<u8> first = sprite_alone(0x300 + i, 76, 41, 238, 0xFFFF0, 0x80808080ull);
  const std::vector<u8> second = sprite_alone(0x300 + i, 76, 138, 264, 0xFFFF0, 0x80808080ull);
  // Both panels are given the pair (5, 2), so the two packets share one image and differ by
  // position.
  Case k{.what = "kind 1, count 2", .slot = {{.kind = 1, .count = 2}, {}},
         .answers = {{kValue, {5, 5}}, {kSecond, {2, 2}}}};
  harness::reset_run();
  answers_in_turn::answers.clear();
  harness::Setup s = setup(k);
  // The original init is copied into the lambda before s.init is overwritten, and runs first so
  // that the table entries below are not covered by its fixtures.
  s.init = [init = s.init, i](EeContext& c) {
    init(c);
    // The lookup goes in steps: (5, 2) is entry 8 * 5 + 2 = 42 of a word table, that entry points
    // to a record whose byte +4 is the code 0x13, and the code selects an 8-byte image entry that
    // holds 0x313.
    wr32(0x415840 + 4 * (8 * 5 + 2), 0x600000);
    ram(0x600004)[0] = static_cast<u8>(i);
    wr32(0x5206B8 + 8 * i, 0x300 + i);
  };
  const harness::Outcome o = harness::checked_run(kSlotPanels, s);
  // Stops here on a wrong count, since the packet numbers below assume four opens per panel with
  // the sprite in the third: 2 for the first panel and 2 + 4 = 6 for the second.
  ASSERT_EQ(opens(o, kOpen1), 8u);  // four for each of the two panels
  EXPECT_EQ(bytes(kPackets + 2 * kPacketBytes, kPacketBytes), first);
  EXPECT_EQ(bytes(kPackets + 6 * kPacketBytes, kPacketBytes), second);
  EXPECT_EQ(rd32(kDepth), 0x80012345u);
}

// The status record's address: 0x879640 + 47264 s + 38, from slot 1 on the
// other record.
TEST_F(SlotPanels, TheStatusHalfwordIsTheSlotsOwn) {
  for (const u32 s : {0u, 1u}) {
    SCOPED_TRACE(s);
    // The second state answer matches the status of the slot being drawn, and the next two then
    // give 8 >> 3 = 1 and 9 & 7 = 1.
    Case k{.what = "slot", .answers = {{kNodeCheck, {0}}, {kState, {0, 0x1234, 8, 9}}}};
    k.slot[s] = {.kind = 1, .count = 0, .first = 0x11, .second = 0x22, .status = 0x1234};
    // One off from the matching value. If the other slot's record were read, the match would fail
    // and the panel would show 11 and 22 from the record instead of 1 and 1.
    k.slot[1 - s].status = 0x1235;
    harness::reset_run();
    answers_in_turn::answers.clear();
    harness::checked_run(kSlotPanels, setup(k));
    ASSERT_FALSE(trace.empty());
    // The panel comes after the node check and the four state calls, so it is the last line of the
    // trace.
    EXPECT_EQ(trace.back(), "panel " + hex(s) + " 0 1 1");
  }
}

TEST_F(SlotPanels, EveryEntrySweeps) {
  testsupport::StderrCapture quiet;
  using U = kit::UnitInfo<0x3CC000>;
  const std::vector<u32> entries = harness::entries_in<U>({{0x3CC3E0, 0x3CC6C8}});
  EXPECT_EQ(entries.size() - 1, 21u);
  // Static, so the init lambda can use it without capturing it.
  static const Case k{.what = "sweep", .slot = {{.kind = 1, .count = 0}, {.kind = 2}}};
  const harness::Setup setup{.init =
                                 [](EeContext& c) {
                                   zero_registers(c, kSp, kGp);
                                   own_packets();
                                   images();
                                   // Init runs for each entry of the sweep, and the probe hook is
                                   // still installed; without clearing, the trace would grow
                                   // through the whole sweep.
                                   trace.clear();
                                   panel_m.clear();
                                   put(k);
                                   // the loop on its last turn
                                   c.gpr[a0].lo = kM;
                                   // Slot index 1 with the matching pointers: s3 at slot 1's
                                   // record, kM + 60, and t0 at its count. An entry inside the
                                   // loop then finishes after this slot instead of running on
                                   // beyond the second record.
                                   c.gpr[s1].lo = 1;
                                   c.gpr[s2].lo = kM;
                                   c.gpr[s3].lo = kM + 60;
                                   c.gpr[s4].lo = 0x43B7F8;
                                   c.gpr[s5].lo = 0x440000;
                                   c.gpr[s6].lo = 320;
                                   c.gpr[s7].lo = 0x520000;
                                   c.gpr[fp].lo = kCounts;
                                   c.gpr[t0].lo = kCounts + 2;
                                   // Fills the 0xA0-byte frame, so an entry past the register
                                   // saves reloads a known value at the exit.
                                   for (u32 b = 0; b < 0xA0; b += 8) wr64(kSp + b, 0x1000);
                                 },
                             .max_dispatches = 20000,
                             .writes = kWrites + Spans{{kColour, 8}},
                             .frame = 0xA0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(entries, setup)));
}

}  // namespace
