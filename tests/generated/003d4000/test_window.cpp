// The lanes run in a window around the view, 0x3D5E80 of unit 0x3D4000, with
// the object-list walk it ends with. Units 0x3D0000 (the gate 0x3D2110
// answering a script in turn, the object and scene hand-overs, the record
// hand-over 0x3D17A0, which notes the copy it is given) and 0x364000 (the
// view matrix 0x366EB8 written at a0) are this test's stand-ins; the identity
// of 0x354000 is a recording stub. The gp constants, the view matrix, the
// lanes, the members, the object table and the slot records are fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "generated/units/003d0000/e_003d0000.h"
#include "generated/units/00364000/e_00364000.h"
#include "tests/generated/003d4000/unit_3d4000.h"
#include "tests/generated/common/services_test.h"
#include "tests/support/capture_stderr.h"

namespace window_stand_in {

inline std::array<u32, 16> view{};
inline std::vector<u32> busy;  // the gate's answers in turn (0 past the list)
inline std::size_t gated = 0;
inline std::vector<std::vector<u8>> copies;  // what each record hand-over was given at a0
// The object call for `at` sets the half at `lane` to `to`.
struct Shrink {
  // Both `at` and `lane` are guest addresses: `at` is compared with the member in a0, and `lane`
  // is the start of a lane record, where its count half lies. Only the low 16 bits of `to` are
  // stored.
  u32 at, lane, to;
};
inline std::vector<Shrink> shrinks;
// The n-th record hand-over leaves the word at `count_at` as `counts_after[n]`
// (untouched past the list).
inline u32 count_at = 0;
inline std::vector<u32> counts_after;

// Each setup calls this first, so a second run of the same setup counts gates and copies from zero
// again. The view, the busy list and `count_at` are kept: window_setup assigns the first two after
// the restart, and `count_at` is read only while counts_after has an entry left.
inline void restart() {
  gated = 0;
  copies.clear();
  shrinks.clear();
  counts_after.clear();
}

template <u32 Base>
void enter(EeContext& c, u32 e, u32 d) {
  using I = kit::UnitInfo<Base>;
  // Entries are numbered from 1. An entry outside the table gives target 0, which matches none of
  // the branches below.
  const u32 target = e >= 1 && e <= I::count ? I::addr[e] : 0;
  harness::stub_enter(c, target, d);
  const u32 a0 = static_cast<u32>(c.gpr[4].lo);
  if (target == 0x366EB8) {
    std::memcpy(guest_ram::ram(a0), view.data(), 64);
  } else if (target == 0x3D2110) {
    // The answer goes back in v0. The index counts gate calls over the whole run, not per lane, so
    // the list in a scene follows the order in which the members are visited.
    c.gpr[2].lo = gated < busy.size() ? busy[gated] : 0;
    ++gated;
  } else if (target == 0x3D1160) {
    // The store happens during the object call, that is, while the member loop is between two
    // reads of its count. This lets a test change the count under a running loop.
    for (const Shrink& k : shrinks)
      if (a0 == k.at) guest_ram::wr16(k.lane, k.to);
  } else if (target == 0x3D17A0) {
    // The bytes are taken at the time of the call because the routine builds each record in the
    // same frame buffer, at kWsp + 0x40, and the next hand-over overwrites it.
    copies.emplace_back(guest_ram::ram(a0), guest_ram::ram(a0) + 0x150);
    // The copy is already in the list, so the n-th hand-over sees size n and takes answer n - 1.
    // With two answers, a third call leaves the count word alone.
    if (copies.size() <= counts_after.size()) guest_ram::wr32(count_at, counts_after[copies.size() - 1]);
  }
}

}  // namespace window_stand_in

void unit_003d0000(EeContext& c, u32 e, u32 d) { window_stand_in::enter<0x3D0000>(c, e, d); }
HARNESS_UNIT_STEP(003d0000)
void unit_00364000(EeContext& c, u32 e, u32 d) { window_stand_in::enter<0x364000>(c, e, d); }
HARNESS_UNIT_STEP(00364000)

namespace {

using namespace services_test;

// kEnd is the end of the address range given to own_cycles and entries_in, so only the routine's
// own code is counted and swept.
constexpr u32 kWindow = 0x3D5E80, kEnd = 0x3D6208;
constexpr u32 kGate = 0x3D2110, kIdentity = 0x356710, kObjectCall = 0x3D1160, kScene = 0x3D10D0,
              kHandOver = 0x3D17A0, kView = 0x366EB8;
// kWsp is the stack pointer inside the routine, 0x280 below the caller's. The matrix lies at +0,
// the record copy at +0x40 to +0x190, and the table of four slot record addresses straight after
// it.
constexpr u32 kLanes = 0x444CD0, kMembers = 0x270000, kArg = 0x230000, kTable = 0x600000, kWsp = kSp - 0x280;

// Game data as fixtures.
constexpr float kCx = 1000.0f, kCz = -2000.0f, c6C = 5000.0f, c68 = 12000.0f, c64 = -5000.0f;
// Pairs with a key of c60 or more are skipped. The other two shape the weight, ((c5C - key + c58)
// / c58) squared.
constexpr float c60 = 100.0f, c5C = 50.0f, c58 = 20.0f;

// `count` is the raw half and may be negative when read as signed. `depths` holds the members
// really placed, so a positive count must not exceed its size: model() indexes depths by the
// count.
struct Lane {
  u16 count;
  float pos, speed;
  std::vector<float> depths;
};

// `slot` is stored in the record that `index` names, not in the pair. When two pairs share an
// index, both use the slot of the later one.
struct Pair {
  float key;
  u32 index, slot;
};

struct Scene {
  std::vector<Lane> lanes;  // ten
  std::vector<u32> busy;
  std::vector<Pair> pairs;
  i32 table_count;
};

class Window : public Fixture<0x3D4000, 0x3D0000, 0x364000, 0x354000> {};

// Lanes are 0x800 apart and members 0x70, so a lane has room for 18 members before it runs into
// the next. Ten lanes fill exactly the 0x5000 bytes that are captured.
u32 member(u32 n, u32 j) { return kMembers + 0x800 * n + 0x70 * j; }
u32 slot_record(u32 s) { return kArg + 0x1C0 + 0x70 * s; }
// Neighbouring bytes differ by 7 and the pattern shifts every 0x200 bytes, so a store or copy at a
// wrong offset shows up in the comparison.
u8 fill(u32 a) { return static_cast<u8>(0x4D + 7 * a + (a >> 9)); }

// Builds guest memory and registers for one scene. The allowed writes are the ten lane records
// and, in each placed member, only the words at +0x50 and +0x58. The captured lane area reaches
// past the lanes to 0x438, so the bytes behind them are compared too.
harness::Setup window_setup(const Scene& k) {
  harness::Spans writes = {{kLanes, 0x398}};
  for (u32 n = 0; n < 10; ++n)
    for (u32 j = 0; j < k.lanes[n].depths.size(); ++j)
      writes = writes + harness::Spans{{member(n, j) + 0x50, 4}, {member(n, j) + 0x58, 4}};
  return {.init = from_marked(kSp, kGp,
                              [k](EeContext& c) {
                                window_stand_in::restart();
                                window_stand_in::busy = k.busy;
                                // The elements get distinct values, then 12 and 14 become the
                                // window's centre in x and z. Reading another element as the
                                // centre would move the folds and fail the comparison.
                                for (u32 i = 0; i < 16; ++i) window_stand_in::view[i] = bits(0.125f * i - 1.0f);
                                window_stand_in::view[12] = bits(kCx);
                                window_stand_in::view[14] = bits(kCz);
                                for (u32 a = kLanes; a < kLanes + 0x438; ++a) ram(a)[0] = fill(a);
                                for (u32 a = kMembers; a < kMembers + 0x5000; ++a) ram(a)[0] = fill(a);
                                for (u32 n = 0; n < 10; ++n) {
                                  const Lane& l = k.lanes[n];
                                  const u32 at = kLanes + 0x5C * n;
                                  wr16(at, l.count);
                                  wrf(at + 4, l.pos);
                                  wrf(at + 8, l.speed);
                                  for (u32 j = 0; j < l.depths.size(); ++j) {
                                    wr32(at + 0x0C + 4 * j, member(n, j));
                                    wrf(member(n, j) + 0x58, l.depths[j]);
                                  }
                                }
                                wrf(kGp - 0x7C6C, c6C);
                                wrf(kGp - 0x7C68, c68);
                                wrf(kGp - 0x7C64, c64);
                                wrf(kGp - 0x7C60, c60);
                                wrf(kGp - 0x7C5C, c5C);
                                wrf(kGp - 0x7C58, c58);
                                // The object table: records with their slot numbers, the pairs.
                                wr32(kGp - 0x6970, kTable);
                                for (u32 a = kTable + 0x300; a < kTable + 0x300 + 0x150 * 4; ++a) ram(a)[0] = fill(a);
                                for (u32 i = 0; i < k.pairs.size(); ++i) {
                                  wrf(kTable + 0x19300 + 8 * i, k.pairs[i].key);
                                  wr32(kTable + 0x19304 + 8 * i, k.pairs[i].index);
                                  // An index of 0xFFFFFFFF wraps to the record before the first,
                                  // whose slot word is at kTable + 0x2F4. The count is written
                                  // there after this loop and so decides that record's slot.
                                  wr32(kTable + 0x300 + 0x150 * k.pairs[i].index + 0x144, k.pairs[i].slot);
                                }
                                wr32(kTable + 0x2F4, static_cast<u32>(k.table_count));
                                for (u32 s = 0; s < 4; ++s) {
                                  wr32(slot_record(s) + 0x34, 0x3400 + s);
                                  wr32(slot_record(s) + 0x38, 0x3800 + s);
                                  wr32(slot_record(s) + 0x10, 0x1000 + s);
                                }
                                c.gpr[a0].lo = kArg;
                                // Distinct patterns in f20 to f24 show that the routine restores
                                // each saved register from its own place.
                                for (u32 f = 20; f <= 24; ++f) c.fpr[f] = 0x01010101u * f;
                              }),
          .memory = {{ram(kLanes), 0x438}, {ram(kMembers), 0x5000}},
          .writes = writes};
}

// The expected end state as full images of the lane and member areas, with the cycles spent in the
// routine and the number of gate calls.
struct Model {
  std::vector<u8> lanes, members;
  u64 cycles = 0;
  u32 gates = 0;
};

// Moves a value at most one span of c68 towards the window, with strict comparisons, so a value
// exactly on an edge stays. Around 1000, 51000 lies 50000 away and becomes 39000, still outside.
// The cycles are 3 when above or inside and 5 when below.
u32 fold(u32 v, u32 centre, u64& cycles) {
  const u32 d = fpu_sub(v, centre);
  if (lt(bits(c6C), d)) {
    cycles += 3;
    return fpu_sub(v, bits(c68));
  }
  cycles += 3;
  if (lt(d, bits(c64))) {
    cycles += 2;
    return fpu_add(v, bits(c68));
  }
  return v;
}

// Recomputes the run on the host. It starts from the same fill as the setup and writes only what
// the routine or the setup stores, so an unexpected store differs from the image. The scene must
// have ten lanes.
Model model(const Scene& k) {
  Model m;
  m.lanes.resize(0x438);
  m.members.resize(0x5000);
  for (u32 i = 0; i < 0x438; ++i) m.lanes[i] = fill(kLanes + i);
  for (u32 i = 0; i < 0x5000; ++i) m.members[i] = fill(kMembers + i);
  auto put = [](std::vector<u8>& v, u32 off, u32 w, u32 n = 4) { std::memcpy(&v[off], &w, n); };
  // The cost outside the loops, 72 cycles. An empty lane adds 6 + 3 + 12 = 21, so ten empty lanes
  // inside the window and an empty table come to 282.
  m.cycles = 28 + 6 + 4 + 5 + 12 + 17;
  std::size_t gate = 0;
  for (u32 n = 0; n < 10; ++n) {
    const Lane& l = k.lanes[n];
    const u32 at = 0x5C * n;
    put(m.lanes, at, l.count, 2);
    put(m.lanes, at + 8, bits(l.speed));
    for (u32 j = 0; j < l.depths.size(); ++j) put(m.lanes, at + 0x0C + 4 * j, member(n, j));
    m.cycles += 6;
    const u32 pos = fold(bits(l.pos), bits(kCx), m.cycles);
    put(m.lanes, at + 4, pos);
    m.cycles += 7 + 5;
    // Read as signed: 0xFFFF is -1 and 0x8000 is -32768, and both give no members.
    const i16 count = static_cast<i16>(l.count);
    if (count > 0) m.cycles += 1;
    for (i32 j = 0; j < count; ++j) {
      m.cycles += 5 + 3 + 4 + 6 + 5 + 4;
      u32 depth = bits(l.depths[j]);
      const bool busy = gate < k.busy.size() && k.busy[gate] != 0;
      ++gate;
      // A busy answer skips only the advance. The member's depth is still folded, and both the
      // depth and the lane's folded position are still stored.
      if (!busy) {
        depth = fpu_add(bits(l.speed), depth);
        m.cycles += 4;
      }
      depth = fold(depth, bits(kCz), m.cycles);
      const u32 mo = member(n, j) - kMembers;
      put(m.members, mo + 0x58, depth);
      put(m.members, mo + 0x50, pos);
    }
  }
  m.gates = static_cast<u32>(gate);
  if (k.table_count > 0) {
    m.cycles += 1;
    for (i32 i = 0; i < k.table_count; ++i) {
      m.cycles += 12 + 110 + 14 + 5;
      // The key must be strictly below the threshold. A pair at or above it costs only the cycles
      // already added.
      if (lt(bits(k.pairs[i].key), bits(c60))) {
        m.cycles += 20 + 16 + 2;
        u32 w = fpu_add(fpu_sub(bits(c5C), bits(k.pairs[i].key)), bits(c58));
        EeContext c{};
        fpu_div(c, 0, w, bits(c58));
        w = fpu_mul(c.fpr[0], c.fpr[0]);
        m.cycles += lt(bits(1.0f), w) ? 2 : 4 + (lt(w, 0) ? 1 : 0);
      }
    }
  }
  return m;
}

// With the fixture constants, key 60 gives (50 - 60 + 20) / 20 = 0.5, squared 0.25. Key 0 gives
// 3.5, squared 12.25, cut to 1. Key 90 gives -1, whose square is 1 without the cut.
float weight(float key) {
  EeContext c{};
  u32 w = fpu_add(fpu_sub(bits(c5C), bits(key)), bits(c58));
  fpu_div(c, 0, w, bits(c58));
  w = fpu_mul(c.fpr[0], c.fpr[0]);
  if (lt(bits(1.0f), w)) return 1.0f;
  return value(w);
}

// Seven members in lanes 0, 1, 2 and 4 reach both edges of the depth window, -7000 and 3000, from
// inside and outside. Pairs 1 and 2 share record 0; pair 1 is skipped for its key, so the slot of
// pair 2, written last, is the one that counts.
Scene scene() {
  Scene k;
  k.lanes.resize(10);
  // Positions against the x window around 1000: the edges exactly, past
  // them by one place, several spans away.
  k.lanes[0] = {2, kCx + 5000.0f, 250.0f, {2000.0f, -6000.0f}};
  k.lanes[1] = {1, value(up(kCx + 5000.0f)), -300.0f, {2900.0f}};
  k.lanes[2] = {3, kCx + 50000.0f, 1500.0f, {2999.0f, -7000.0f, 40000.0f}};
  k.lanes[3] = {0, kCx - 5000.0f, 10.0f, {}};
  k.lanes[4] = {1, kCx - 5000.25f, -10.0f, {-6995.0f}};
  k.lanes[5] = {0xFFFF, -90000.0f, 1.0f, {}};  // a negative count: no members
  k.lanes[6] = {0x8000, 0.0f, 1.0f, {}};
  for (u32 n = 7; n < 10; ++n) k.lanes[n] = {0, 1000.0f + n, 2.0f, {}};
  // Busy for the second and the fifth member only.
  k.busy = {0, 1, 0, 0, 1, 0, 0};
  k.pairs = {{60.0f, 2, 1}, {100.0f, 0, 0}, {0.0f, 0, 3}, {90.0f, 3, 2}};
  k.table_count = 4;
  return k;
}

// Compares the run with the model, then checks selected results against literal values, so that a
// mistake shared by the model and the routine would still show.
TEST_F(Window, FoldsLanesAdvancesMembersAndWalksTheTable) {
  const Scene k = scene();
  const harness::Setup s = window_setup(k);
  const harness::Outcome o = harness::checked_run(kWindow, s);
  const Model m = model(k);
  u3d4000::expect_same(o.memory[0], m.lanes, kLanes);
  u3d4000::expect_same(o.memory[1], m.members, kMembers);
  EXPECT_EQ(window_stand_in::gated, m.gates);
  EXPECT_EQ(m.gates, 7u);
  // Stated outright: the edges stay, past them one span, far off one span only.
  EXPECT_EQ(rd32(kLanes + 4), bits(kCx + 5000.0f));
  EXPECT_EQ(rd32(kLanes + 0x5C + 4), fpu_sub(up(kCx + 5000.0f), bits(c68)));
  EXPECT_EQ(rd32(kLanes + 0x5C * 2 + 4), bits(kCx + 50000.0f - 12000.0f));
  EXPECT_EQ(rd32(kLanes + 0x5C * 3 + 4), bits(kCx - 5000.0f));
  EXPECT_EQ(rd32(kLanes + 0x5C * 4 + 4), bits(kCx - 5000.25f + 12000.0f));
  EXPECT_EQ(rd32(member(0, 1) + 0x58), bits(-6000.0f)) << "busy: not advanced, inside the window";
  EXPECT_EQ(rd32(member(0, 0) + 0x58), bits(2000.0f + 250.0f));
  EXPECT_EQ(rd32(member(4, 0) + 0x58), bits(-6995.0f - 10.0f + 12000.0f)) << "advanced past the lower edge";
  EXPECT_EQ(rd32(member(1, 0) + 0x58), bits(2900.0f - 300.0f));
  // 2999 + 1500 = 4499 is 6499 above the centre of -2000, so one span comes off and -7501 remains.
  EXPECT_EQ(rd32(member(2, 0) + 0x58), bits(2999.0f + 1500.0f - 12000.0f)) << "advanced past the upper edge";
  EXPECT_EQ(rd32(member(2, 1) + 0x58), bits(-7000.0f)) << "busy: at the lower edge, not moved";
  // The calls: the view, per member the gate, the identity and the object;
  // then the identity and the scene object 1, and the hand-overs.
  std::vector<u32> want = {kView};
  // Call 0 is the view, then member j takes calls 1 + 3j (gate), 2 + 3j (identity) and 3 + 3j
  // (object), up to call 21. The closing identity and scene are 22 and 23, and the hand-overs
  // start at 24.
  for (u32 j = 0; j < 7; ++j) want.insert(want.end(), {kGate, kIdentity, kObjectCall});
  want.insert(want.end(), {kIdentity, kScene, kHandOver, kHandOver, kHandOver});
  EXPECT_EQ(call_targets(o), want);
  EXPECT_EQ(o.calls[0].a[0], kWsp);
  for (u32 j = 0; j < 7; ++j) {
    const harness::StubCall& oc = o.calls[3 + 3 * j];
    EXPECT_EQ(oc.a[1], kWsp);
    EXPECT_EQ(oc.f12, bits(1.0f));
    EXPECT_EQ(o.calls[2 + 3 * j].a[0], kWsp);
  }
  EXPECT_EQ(o.calls[3].a[0], member(0, 0));
  EXPECT_EQ(o.calls[21].a[0], member(4, 0));
  const harness::StubCall& sc = o.calls[23];
  EXPECT_EQ(sc.a[0], 1u);
  EXPECT_EQ(sc.a[1], kWsp);
  EXPECT_EQ(sc.f12, bits(1.0f));
  // The hand-overs: pairs 0, 2 and 3 (the key equal to the threshold
  // skipped), their slots' records, the weights clamped at 1.0 only.
  const Pair* used[3] = {&k.pairs[0], &k.pairs[2], &k.pairs[3]};
  ASSERT_EQ(window_stand_in::copies.size(), 3u);
  for (u32 h = 0; h < 3; ++h) {
    SCOPED_TRACE(h);
    const harness::StubCall& c = o.calls[24 + h];
    const u32 slot = used[h]->slot;
    EXPECT_EQ(c.a[0], kWsp + 0x40);
    EXPECT_EQ(c.a[1], 0x3800 + slot);
    EXPECT_EQ(c.a[2], 4u);
    EXPECT_EQ(c.a[3], 0x1000 + slot);
    EXPECT_EQ(c.f13, bits(used[h]->key));
    EXPECT_EQ(c.f12, bits(weight(used[h]->key)));
    std::vector<u8> want_copy(ram(kTable + 0x300 + 0x150 * used[h]->index),
                              ram(kTable + 0x300 + 0x150 * used[h]->index) + 0x150);
    // The copy equals the table record except for three words at its end: +0x140 takes the word at
    // +0x34 of the slot's record, and the slot number at +0x144 and the word at +0x148 become
    // zero.
    const u32 kind = 0x3400 + slot, zero = 0;
    std::memcpy(&want_copy[0x140], &kind, 4);
    std::memcpy(&want_copy[0x144], &zero, 4);
    std::memcpy(&want_copy[0x148], &zero, 4);
    EXPECT_EQ(window_stand_in::copies[h], want_copy);
  }
  EXPECT_EQ(o.calls[26].f12, bits(weight(90.0f)));
  EXPECT_EQ(weight(0.0f), 1.0f);
  EXPECT_EQ(weight(60.0f), 0.25f);
  // The slot table in the frame.
  for (u32 n = 0; n < 4; ++n) EXPECT_EQ(rd32(kWsp + 0x190 + 4 * n), slot_record(n)) << n;
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  for (u32 f = 20; f <= 24; ++f) EXPECT_EQ(o.ctx.fpr[f], 0x01010101u * f);
  EXPECT_EQ(harness::own_cycles(kWindow, kWindow, kEnd, s).own, m.cycles);
}

// Counts of 0 and -1 must act alike: no hand-over and the same cycles. The literal 282 pins the
// model's fixed cost as well as the routine's.
TEST_F(Window, EmptyLanesAndAnEmptyTable) {
  Scene k = scene();
  for (Lane& l : k.lanes) l = {0, 1000.0f, 1.0f, {}};
  for (i32 count : {0, -1}) {
    SCOPED_TRACE(count);
    k.table_count = count;
    const harness::Setup s = window_setup(k);
    const harness::Outcome o = harness::checked_run(kWindow, s);
    EXPECT_EQ(call_targets(o), (std::vector<u32>{kView, kIdentity, kScene}));
    const Model m = model(k);
    u3d4000::expect_same(o.memory[0], m.lanes, kLanes);
    EXPECT_EQ(harness::own_cycles(kWindow, kWindow, kEnd, s).own, 282u);
    EXPECT_EQ(m.cycles, 282u);
  }
}

TEST_F(Window, TheCountIsReadAgainAfterEachMember) {
  Scene k = scene();
  for (Lane& l : k.lanes) l = {0, 1000.0f, 1.0f, {}};
  k.lanes[2] = {3, 1000.0f, 100.0f, {10.0f, 20.0f, 30.0f}};
  k.table_count = 0;
  harness::Setup s = window_setup(k);
  // The extra step must run after the setup's own init, whose restart clears the shrink list.
  s.init = harness::chained(s.init, [](EeContext&) {
             window_stand_in::shrinks = {{member(2, 0), kLanes + 0x5C * 2, 1}};
           }).init;
  const harness::Outcome o = harness::checked_run(kWindow, s);
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kView, kGate, kIdentity, kObjectCall, kIdentity, kScene}))
      << "the member loop ends once the count read again is 1";
  // The first gate answer is 0, so the member advances by the lane's speed, 10 + 100, before the
  // object call lowers the count.
  EXPECT_EQ(rd32(member(2, 0) + 0x58), bits(110.0f));
  EXPECT_EQ(rd32(member(2, 1) + 0x58), bits(20.0f)) << "not reached";
  EXPECT_EQ(rd32(member(2, 2) + 0x58), bits(30.0f));
}

TEST_F(Window, ACountReadAgainAsNegativeEndsTheLane) {
  // After the first member the count half becomes 0x8000 (-32768): the loop
  // ends. Should it run on, the second member's call sets it to 0.
  Scene k = scene();
  for (Lane& l : k.lanes) l = {0, 1000.0f, 1.0f, {}};
  k.lanes[2] = {3, 1000.0f, 100.0f, {10.0f, 20.0f, 30.0f}};
  k.table_count = 0;
  harness::Setup s = window_setup(k);
  s.init = harness::chained(s.init, [](EeContext&) {
             window_stand_in::shrinks = {{member(2, 0), kLanes + 0x5C * 2, 0x8000},
                                         {member(2, 1), kLanes + 0x5C * 2, 0}};
           }).init;
  const harness::Outcome o = harness::checked_run(kWindow, s);
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kView, kGate, kIdentity, kObjectCall, kIdentity, kScene}));
  // The run as the model's with one member, but the count half left 0x8000.
  Scene one = k;
  // A count of 1 gives the model the one pass that really happens. The two bytes set next are
  // 0x8000 in little-endian order, as the object call leaves the half.
  one.lanes[2].count = 1;
  Model m = model(one);
  m.lanes[0x5C * 2] = 0x00;
  m.lanes[0x5C * 2 + 1] = 0x80;
  for (u32 j = 1; j < 3; ++j) {  // as placed, not reached
    // The model writes depths only for members it visits, so the two the setup placed beyond the
    // count are added by hand.
    const u32 d = bits(k.lanes[2].depths[j]);
    std::memcpy(&m.members[member(2, j) - kMembers + 0x58], &d, 4);
  }
  u3d4000::expect_same(o.memory[0], m.lanes, kLanes);
  u3d4000::expect_same(o.memory[1], m.members, kMembers);
  EXPECT_EQ(rd32(member(2, 0) + 0x58), bits(110.0f));
  EXPECT_EQ(rd32(member(2, 1) + 0x58), bits(20.0f)) << "not reached";
  EXPECT_EQ(harness::own_cycles(kWindow, kWindow, kEnd, s).own, m.cycles);
}

// The walk over a record below the table (index -1, whose slot word is the
// table's count, 1) and over a count that the first hand-over leaves negative.
TEST_F(Window, TheWalksIndexAndReloadedCountAreSigned) {
  Scene k = scene();
  for (Lane& l : k.lanes) l = {0, 1000.0f, 1.0f, {}};
  {
    SCOPED_TRACE("index -1");
    k.pairs = {{60.0f, 0xFFFFFFFFu, 1}};
    k.table_count = 1;
    harness::Setup s = window_setup(k);
    s.init = harness::chained(s.init, [](EeContext&) {
               // The record at index -1 occupies the 0x150 bytes just below kTable + 0x300. The
               // fill runs over the count at +0x2F4, so the count has to be written again
               // afterwards.
               for (u32 a = kTable + 0x1B0; a < kTable + 0x300; ++a) ram(a)[0] = fill(a);
               wr32(kTable + 0x2F4, 1);
             }).init;
    const harness::Outcome o = harness::checked_run(kWindow, s);
    EXPECT_EQ(call_targets(o), (std::vector<u32>{kView, kIdentity, kScene, kHandOver}));
    ASSERT_EQ(window_stand_in::copies.size(), 1u);
    std::vector<u8> want(ram(kTable + 0x1B0), ram(kTable + 0x300));
    const u32 kind = 0x3401, zero = 0;
    std::memcpy(&want[0x140], &kind, 4);
    std::memcpy(&want[0x144], &zero, 4);
    std::memcpy(&want[0x148], &zero, 4);
    EXPECT_EQ(window_stand_in::copies[0], want);
    EXPECT_EQ(o.calls[3].a[1], 0x3801u) << "slot 1, from the table's count";
    EXPECT_EQ(o.calls[3].f12, bits(weight(60.0f)));
    // The index is multiplied by the record size as a signed number: -1 times 0x150 is -0x150,
    // whose high word is all ones. An unsigned product would leave 0x14F in HI.
    EXPECT_EQ(o.ctx.hi.lo, ~u64{0}) << "HI of -1 times 0x150";
    EXPECT_EQ(o.ctx.lo.lo, sx(0xFFFFFEB0u));
    EXPECT_EQ(harness::own_cycles(kWindow, kWindow, kEnd, s).own, model(k).cycles);
  }
  {
    SCOPED_TRACE("the count left at -2^31");
    k.pairs = {{60.0f, 2, 1}, {0.0f, 0, 3}, {90.0f, 3, 2}};
    k.table_count = 3;
    harness::Setup s = window_setup(k);
    s.init = harness::chained(s.init, [](EeContext&) {
               window_stand_in::count_at = kTable + 0x2F4;
               // The first hand-over leaves the count at -2^31, which must end the walk as a
               // signed value. The 0 is there for a walk that goes on: the second hand-over would
               // then stop it.
               window_stand_in::counts_after = {0x80000000u, 0};
             }).init;
    const harness::Outcome o = harness::checked_run(kWindow, s);
    EXPECT_EQ(call_targets(o), (std::vector<u32>{kView, kIdentity, kScene, kHandOver}));
    EXPECT_EQ(rd32(kTable + 0x2F4), 0x80000000u);
    Scene first = k;
    first.table_count = 1;
    EXPECT_EQ(harness::own_cycles(kWindow, kWindow, kEnd, s).own, model(first).cycles);
  }
}

// Starts at every label in the routine, including those inside loops, where the registers and
// frame would normally come from earlier code. The init therefore supplies values with which the
// code from any label finds valid memory and ends soon.
TEST_F(Window, EveryEntryStartsAtItsLabelAndEnds) {
  testsupport::StderrCapture quiet;
  constexpr u32 kScratch = 0x200000, kScratchBytes = 0x2000;
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         window_stand_in::restart();
                                         window_stand_in::busy = {};
                                         std::memset(ram(kScratch), 0, kScratchBytes);
                                         std::memset(ram(kLanes), 0, 0x398);
                                         // Twenty pointers from +0x0C fill a lane record up to its
                                         // end at 0x5C, so whatever member is loaded lies in the
                                         // scratch.
                                         for (u32 n = 0; n < 10; ++n)
                                           for (u32 j = 0; j < 20; ++j) wr32(kLanes + 0x5C * n + 0x0C + 4 * j, kScratch);
                                         // This also clears the count at +0x2F4, so the table walk
                                         // ends at its next test.
                                         std::memset(ram(kTable), 0, 0x400);
                                         // An entry past the prologue has not lowered sp, so its
                                         // frame begins at kSp itself and is filled there.
                                         for (u32 off = 0; off < 0x280; off += 8) wr64(kSp + off, 0x1000);
                                         wr32(kGp - 0x6970, kTable);
                                         for (u32 r = 1; r < 32; ++r)
                                           if (r != sp && r != gp && r != ra) c.gpr[r].lo = kScratch;
                                         c.gpr[s3].lo = 9;  // the last lane
                                         c.gpr[s4].lo = 10;
                                         c.gpr[s5].lo = 0x5C;
                                         c.gpr[s6].lo = kLanes;
                                         c.gpr[s2].lo = 0;
                                         c.gpr[v1].lo = 0;
                                         c.gpr[t0].lo = kTable;
                                         // From 0x3D6068 on, s0 and s1 serve the table walk: s0 is
                                         // the record copy in the frame and s1 is 1, already past
                                         // the empty table. Before that they are a lane and a
                                         // member.
                                         c.gpr[s0].lo = harness::sweep_address() >= 0x3D6068 ? kSp + 0x40 : kLanes;
                                         c.gpr[s1].lo = harness::sweep_address() >= 0x3D6068 ? 1 : kScratch;
                                         c.lo.lo = 0;
                                         if (harness::sweep_address() == 0x3D6098) {  // the copy's pointers
                                           c.gpr[v1].lo = kTable + 0x300;
                                           // The source pointer in v1 starts at record 0 and v0
                                           // lies 0x140 further on, the part of the record copied
                                           // unchanged. With the general scratch values in these
                                           // registers the copy would not have this range.
                                           c.gpr[v0].lo = kTable + 0x440;
                                           c.gpr[a1].lo = kSp + 0x40;
                                         }
                                       }),
                   .max_dispatches = 200000,
                   .writes = {{kScratch, kScratchBytes}, {kLanes, 0x398}},
                   .frame = 0x280};
  const std::vector<u32> mine = harness::entries_in<kit::UnitInfo<0x3D4000>>({{kWindow, kEnd}});
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<kit::UnitInfo<0x3D4000>>(mine, s)));
  // The list also holds entry 0, which is no label, so one is taken off its size.
  EXPECT_EQ(mine.size() - 1, 12u);
}

}  // namespace
