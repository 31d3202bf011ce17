// The ten per-mode fillers of the control record at 0x43B7F8 in unit
// 0x3B8000 (0x3B9AE0-0x3BA118). Units 0x35C000 (the count 0x35CCE0),
// 0x3BC000 (0x3BFA48) and 0x3CC000 (0x3CCFF8, 0x3CD678, 0x3CD288) are the
// stand-ins of filler_cases.h, which record like the stubs and let a test see
// or spoil the registers and the record at each call; every other unit is a
// recording stub. The small-data bytes the fillers copy and the record's other
// bytes are fixtures, and 0x3CD288's v0 = 2 is the stub's scripted answer.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <vector>

#include "tests/generated/003b8000/filler_cases.h"
#include "tests/generated/common/answers_in_turn.h"
#include "tests/generated/common/store_order.h"
#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;
using namespace filler_cases;

constexpr u32 kGp = 0x5FD0F0, kSp = 0x1F0000;
constexpr u32 gp_at(i32 off) { return static_cast<u32>(static_cast<i64>(kGp) + off); }

constexpr u32 kRecordBytes = 0x60, kLatch = gp_at(kLatchOff);

// The record before a run: every byte distinct and non-zero.
std::array<u8, kRecordBytes> record_before() {
  std::array<u8, kRecordBytes> r{};
  for (u32 i = 0; i < kRecordBytes; ++i) r[i] = static_cast<u8>(0xC1 + 5 * i);
  return r;
}

// A small-data byte of the fixture with `flip` applied (0xC0 turns bit 7
// over and keeps the eight distinct, and apart from 0, 1, 2 and 5); any
// other byte as it is.
u8 small_value(u8 v, u8 flip) {
  for (const auto& [off, w] : kSmall)
    if (w == v) return static_cast<u8>(v ^ flip);
  return v;
}

harness::Setup filler_setup(u64 mask, u8 flip = 0) {
  harness::reset_run();
  script_callees();
  return {.init = from_marked(kSp, kGp,
                              [mask, flip](EeContext& c) {
                                std::memset(guest_ram::ram(kGp - 0x8000), 0, 0x8000);
                                for (const auto& [off, v] : kSmall) ram(gp_at(off))[0] = static_cast<u8>(v ^ flip);
                                wr16(kLatch, 0x7777);
                                const std::array<u8, kRecordBytes> r = record_before();
                                std::memcpy(ram(kRecord), r.data(), r.size());
                                c.gpr[a0].lo = kRecord;
                                c.gpr[a1].lo = mask;
                              }),
          .memory = {{guest_ram::ram(kRecord), kRecordBytes}, {guest_ram::ram(kLatch), 2}},
          .writes = {{kRecord, kRecordBytes}, {kLatch, 2}}};
}

// What the record should hold after `f`.
std::array<u8, kRecordBytes> record_after(const Filler& f, u8 flip = 0) {
  std::array<u8, kRecordBytes> r = record_before();
  for (u32 i = 0; i < 14; ++i) r[1 + i] = small_value(f.bytes[i], flip);
  if (f.tail == Tail::halves) {
    std::memcpy(r.data() + 0x40, kHalfwords, sizeof kHalfwords);
    r[0x1F] = 0;
    const u32 word = 0xF0;
    std::memcpy(r.data() + 0x50, &word, 4);
  }
  return r;
}

std::array<u8, kRecordBytes> record_now() {
  std::array<u8, kRecordBytes> r{};
  std::memcpy(r.data(), ram(kRecord), r.size());
  return r;
}

class Fillers : public testing::Test {
 protected:
  void SetUp() override { use_every_unit(); }
};

TEST_F(Fillers, EachFillerWritesItsBytesCountsPerSideAndLeavesThrough0x3CD288) {
  for (const Filler& f : kFillers) {
    if (f.tail == Tail::none) continue;
    for (const u8 flip : {u8{0}, u8{0xC0}})
    for (const u64 mask : {u64{1}, u64{2}, u64{3}, u64{0}, u64{0x103}, u64{0xFFFFFFFF00000003}}) {
      SCOPED_TRACE(testing::Message() << std::hex << f.start << " mask " << mask << " flip " << u32{flip});
      const harness::Outcome o = harness::checked_run(f.start, filler_setup(mask, flip));
      const bool both = mask == 3;
      ASSERT_EQ(call_targets(o), callees_of(f, mask));
      EXPECT_EQ(o.calls[0].a[0], 0u);
      EXPECT_EQ(o.calls[0].a[1], mask);
      if (both) {
        EXPECT_EQ(o.calls[1].a[0], 2u);
        EXPECT_EQ(o.calls[1].a[1], 3u);
      }
      EXPECT_EQ(record_now(), record_after(f, flip));
      EXPECT_EQ(rd16(kLatch), 0x7777u);
      EXPECT_EQ(o.cycles, cycles_of(f, mask));
      // The jump leaves with the caller's return and the frame undone, and
      // 0x3CD288's v0 is the result.
      EXPECT_EQ(o.ctx.gpr[v0].lo, 2u);
      EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      EXPECT_EQ(o.ctx.gpr[s0].lo, harness::register_mark(s0));
      EXPECT_EQ(o.ctx.gpr[s1].lo, harness::register_mark(s1));
      EXPECT_EQ(o.calls.back().depth + 1, o.calls[0].depth) << "a jump at the routine's own depth, not a call";
    }
  }
}

TEST_F(Fillers, TheLastFillerOnlyFillsSetsTheLatchAndReturnsTheCopiedByte) {
  const Filler& f = kFillers[9];
  for (const u64 mask : {u64{1}, u64{3}}) {
    SCOPED_TRACE(mask);
    const harness::Outcome o = harness::checked_run(f.start, filler_setup(mask));
    EXPECT_TRUE(o.calls.empty()) << "neither counts, nor clears, nor leaves through 0x3CD288";
    EXPECT_EQ(record_now(), record_after(f));
    EXPECT_EQ(rd16(kLatch), 1u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, u64{g98});
    EXPECT_EQ(o.ctx.gpr[v1].lo, 2u);
    EXPECT_EQ(o.ctx.gpr[a1].lo, 1u);
    EXPECT_EQ(o.cycles, f.cycles);
    EXPECT_EQ(o.ctx.gpr[a0].lo, kRecord);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, gp, ra}));
  }
}

TEST_F(Fillers, TheTwoHalfwordFillersLeaveTheSameRecordAndRegisters) {
  for (const u64 mask : {u64{1}, u64{2}, u64{3}}) {
    SCOPED_TRACE(mask);
    const harness::Outcome b = harness::checked_run(0x3B9B90, filler_setup(mask));
    const std::array<u8, kRecordBytes> after_b = record_now();
    const harness::Outcome c = harness::checked_run(0x3B9C80, filler_setup(mask));
    EXPECT_EQ(record_now(), after_b);
    EXPECT_TRUE(harness::same_context(b.ctx, c.ctx));
    ASSERT_EQ(b.calls.size(), c.calls.size());
    for (size_t i = 0; i < b.calls.size(); ++i) {
      EXPECT_EQ(b.calls[i].target, c.calls[i].target);
      EXPECT_EQ(b.calls[i].a[0], c.calls[i].a[0]);
      EXPECT_EQ(b.calls[i].a[1], c.calls[i].a[1]);
    }
    EXPECT_EQ(b.cycles, c.cycles);
    // +0x40 to +0x4A: 0, 100, 0x180 twice; +0x4C = 0; the word +0x50 = 0xF0.
    const u16 want[7] = {0, 100, 0x180, 0, 100, 0x180, 0};
    for (u32 i = 0; i < 7; ++i) EXPECT_EQ(rd16(kRecord + 0x40 + 2 * i), want[i]) << i;
    EXPECT_EQ(rd32(kRecord + 0x50), 0xF0u);
    EXPECT_EQ(ram(kRecord + 0x1F)[0], 0u);
    EXPECT_EQ(ram(kRecord + 0x4E)[0], record_before()[0x4E]) << "the byte after +0x4C kept";
    // The loop's registers after its second pass.
    EXPECT_EQ(c.ctx.lo.lo, 6u);
    EXPECT_EQ(c.ctx.gpr[a2].lo, 2u);
    EXPECT_EQ(c.ctx.gpr[a1].lo, 0u);
    EXPECT_EQ(c.ctx.gpr[t4].lo, 6u);
    EXPECT_EQ(c.calls[c.calls.size() - 2].target, kHalves);
  }
}

// The record as each callee found it, by target (the last call's view).
std::map<u32, std::array<u8, kRecordBytes>> g_seen;

void see_and_spoil(EeContext& c, u32 target) {
  std::memcpy(g_seen[target].data(), ram(kRecord), kRecordBytes);
  if (target == kCount) {
    // A callee may leave anything in v1 and a0: the value register must be set again.
    c.gpr[v1].lo = 0x4444;
    c.gpr[a0].lo = 0x5555;
  }
}

TEST_F(Fillers, AfterEachCountTheValueRegisterIsSetAgain) {
  for (const Filler& f : kFillers) {
    if (f.tail == Tail::none) continue;
    for (const u64 mask : {u64{1}, u64{3}}) {
      SCOPED_TRACE(testing::Message() << std::hex << f.start << " mask " << mask);
      answers_in_turn::observe = &see_and_spoil;
      const harness::Outcome o = harness::checked_run(f.start, filler_setup(mask));
      answers_in_turn::observe = nullptr;
      EXPECT_EQ(o.calls.size(), (mask == 3 ? 2u : 1u) + (f.tail == Tail::plain ? 2u : 3u));
      EXPECT_EQ(record_now(), record_after(f));
    }
  }
}

TEST_F(Fillers, TheBytesAreWrittenBeforeTheSlotsAreClearedAndTheHalfwordsBefore0x3BFA48) {
  for (const Filler& f : kFillers) {
    if (f.tail == Tail::none) continue;
    SCOPED_TRACE(testing::Message() << std::hex << f.start);
    g_seen.clear();
    answers_in_turn::observe = &see_and_spoil;
    harness::checked_run(f.start, filler_setup(1));
    answers_in_turn::observe = nullptr;
    // At the count nothing is written yet; at 0x3CCFF8 the fourteen bytes
    // are, with the last one stored in the call's delay slot.
    EXPECT_EQ(g_seen[kCount], record_before());
    std::array<u8, kRecordBytes> filled = record_before();
    for (u32 i = 0; i < 14; ++i) filled[1 + i] = f.bytes[i];
    EXPECT_EQ(g_seen[kClear], filled);
    if (f.tail == Tail::extra) {
      EXPECT_EQ(g_seen[kExtra], filled);
    }
    if (f.tail == Tail::halves) {
      // 0x3BFA48 finds the six halfwords and +0x4C, but not yet +0x1F or +0x50.
      std::array<u8, kRecordBytes> halves = filled;
      const u16 h[7] = {0, 100, 0x180, 0, 100, 0x180, 0};
      std::memcpy(halves.data() + 0x40, h, sizeof h);
      EXPECT_EQ(g_seen[kHalves], halves);
    }
    EXPECT_EQ(g_seen[kLeave], record_after(f)) << "the record is complete at the jump";
  }
}

TEST_F(Fillers, TheLastFillerReturnsTheCopiedByteUnsigned) {
  harness::Setup s = filler_setup(1);
  s.init = [init = s.init](EeContext& c) {
    init(c);
    ram(gp_at(-0x7498))[0] = 0xB7;
  };
  const harness::Outcome o = harness::checked_run(0x3BA118, s);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0xB7u);
  EXPECT_EQ(ram(kRecord + 0xD)[0], 0xB7u);
}

TEST_F(Fillers, TheLastFillerStoresInItsOwnOrder) {
  const harness::Outcome o = harness::checked_run(0x3BA118, filler_setup(1));
  std::vector<u32> want;
  for (u32 off : {7u, 0xBu, 1u, 2u, 3u, 4u, 5u, 6u, 8u, 0xCu, 9u, 0xAu, 0xDu, 0xEu}) want.push_back(kRecord + off);
  want.push_back(kLatch);
  EXPECT_EQ(store_order::addresses(o), want);
  ASSERT_EQ(o.stores.size(), want.size());
  for (size_t i = 0; i + 1 < o.stores.size(); ++i) EXPECT_EQ(o.stores[i].size, 1u) << i;
  EXPECT_EQ(o.stores.back().size, 2u);
}

}  // namespace
