#pragma once
// The request machinery of unit 0x374000 as its tests lay it out: the latch
// words below gp, the four descriptors, the 22 request slots and the
// delayed queue after them, with fixtures for the game's tables. Values in
// the tables are the tests' own: the game's come from its executable.
#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "tests/generated/00374000/remote_command_stub.h"
#include "tests/generated/common/unit_test.h"

namespace u15 {

using namespace unit_test;

inline constexpr u32 kGp = 0x5FD0F0;
inline constexpr u32 kSp = 0x1F0000;
inline constexpr u32 kLatchFlag = kGp - 0x721C, kCycleCounter = kGp - 0x7218, kLatchedValue = kGp - 0x7214;
inline constexpr u32 kDescriptors = 0x8A7900;
inline constexpr u32 kSlots = 0x8A7920, kSlotCount = 22, kSlotBytes = 8;
inline constexpr u32 kStatusCopy = 0x8A78C0;
inline constexpr u32 kQueue = 0x8A79D0, kQueueRecords = 24;
inline constexpr u32 kValueTable = 0x500758, kCodeTable = 0x500780, kSearchTable = 0x5007B0;
inline constexpr u32 kBufferBase = 0x500CB8;
inline constexpr u32 kIdleWait = 0x399FC8;
// The five search sequences of the slot choice.
inline constexpr u32 kSeqA = 0x374860, kSeqB = 0x374898, kSeqC = 0x3748D0, kSeqD = 0x374908, kSeqFreeFirst = 0x374940;

// The range table: 62 records of 16 bytes {word element array, half kind,
// half first id, half id count}.
inline constexpr u32 kRangeTable = 0x42EBD8, kRangeRecords = 62;
inline void set_range(u32 i, u32 array, u16 kind, u16 first, u16 count) {
  const u32 r = kRangeTable + 16 * i;
  wr32(r, array);
  wr16(r + 8, kind);
  wr16(r + 0xA, first);
  wr16(r + 0xC, count);
}
// Every record empty: a non-zero first id with count 0 matches no id.
inline void clear_ranges() {
  for (u32 i = 0; i < kRangeRecords; ++i) set_range(i, 0, 0, 0xFFFF, 0);
}
// Elements: word offset, half value, byte level, byte type.
struct Element {
  u32 offset;
  u16 value;
  u8 level, type;
};
inline void set_element(u32 at, Element e) {
  wr32(at, e.offset);
  wr16(at + 4, e.value);
  ram(at)[6] = e.level;
  ram(at)[7] = e.type;
}

// The gate halves and the queue mode word.
inline constexpr u32 kGateA = kGp - 0x74A0, kGateB = kGp - 0x7434, kQueueMode = kGp - 0x71B8;
inline void set_gate(u16 a, u16 b) {
  wr16(kGateA, a);
  wr16(kGateB, b);
}

inline u32 slot_addr(u32 i) { return kSlots + kSlotBytes * i; }

struct Slot {
  u16 type, id, parameter, level;
};
inline Slot slot(u32 i) { return {rd16(slot_addr(i)), rd16(slot_addr(i) + 2), rd16(slot_addr(i) + 4), rd16(slot_addr(i) + 6)}; }
inline void set_slot(u32 i, Slot s) {
  wr16(slot_addr(i), s.type);
  wr16(slot_addr(i) + 2, s.id);
  wr16(slot_addr(i) + 4, s.parameter);
  wr16(slot_addr(i) + 6, s.level);
}
// Every slot with the type its index gives; ids, parameters and levels
// marked by index so that a test sees which slot changed.
inline void fill_slots(const std::function<u16(u32)>& type_of) {
  for (u32 i = 0; i < kSlotCount; ++i)
    set_slot(i, {type_of(i), static_cast<u16>(0x100 + i), static_cast<u16>(0x200 + i), static_cast<u16>(0x300 + i)});
}

// The search table: the sequence each type 1-10 runs.
inline void place_search_table(const std::array<u32, 10>& seq) {
  for (u32 k = 0; k < 10; ++k) wr32(kSearchTable + 4 * k, seq[k]);
}
inline constexpr std::array<u32, 10> kSearchFixture = {kSeqA,  kSeqB, kSeqC, kSeqD, kSeqFreeFirst,
                                                       kSeqFreeFirst, kSeqA, kSeqB, kSeqC, kSeqD};

inline harness::Span slots_span() { return {kSlots, kSlotCount * kSlotBytes}; }
inline harness::Span latch_span() { return {kLatchFlag, 12}; }
inline harness::Span descriptors_span() { return {kDescriptors, 0x20}; }

inline std::vector<harness::Region> request_regions() {
  return {{ram(kDescriptors), 0x20 + kSlotCount * kSlotBytes + kQueueRecords * 8}, {ram(kLatchFlag), 12}};
}

// The calls of a run as targets and, for the remote command, its code:
// 0x399FC8 is shown as itself, 0x404BB8 as (command << 32 | 0x404BB8).
inline std::vector<u64> call_trace(const harness::Outcome& o) {
  std::vector<u64> t;
  for (const auto& k : o.calls)
    t.push_back(k.target == remote_command::kRoutine ? (u64{static_cast<u32>(k.a[1])} << 32) | k.target : k.target);
  return t;
}
inline u64 command(u32 code) { return (u64{code} << 32) | remote_command::kRoutine; }

// A stub's answer in v0.
inline harness::Script answer(u64 v0) {
  harness::Script s;
  s.v0 = v0;
  return s;
}

// Every unit registered, a fresh run state and command log, and the
// descriptors, slots and queue cleared.
class RequestTest : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    remote_command::reset();
    std::memset(ram(kDescriptors), 0, 0x20 + kSlotCount * kSlotBytes + kQueueRecords * 8);
  }
};

}  // namespace u15
