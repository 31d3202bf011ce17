#pragma once
// What the tests of unit 0x3C8000's board share: the guest addresses, the
// ranges of the routines written so far (every other entry still misses)
// and a fixture over every unit (0x3C8000 real, the rest recording stubs).
#include <vector>

#include "tests/generated/common/unit_test.h"

namespace board_test {

using namespace unit_test;
using L = kit::UnitInfo<0x3C8000>;

inline constexpr u32 kSp = 0x1F0000, kGp = 0x5FD0F0;
inline constexpr u32 kNodes = 0x440A68, kInitialKinds = 0x520460, kPairs = 0x520488, kState = 0x43B7F8;
inline constexpr u32 kColour = kGp - 27064, kDepth = kGp - 27072;

// The written routines' ranges, a row a family's stretch. The state
// machine's play block (0x3CA798-0x3CAF0F) and its blocks at
// 0x3CB148-0x3CB3A7 are not written: their entries miss.
inline std::vector<u32> written() {
  return harness::entries_in<L>({
      {0x3C8000, 0x3C8A50},  // lists: the share-list row's second half, the record tables and the row loops
      {0x3C8A50, 0x3C9358},  // screen: the records screen's entry and frame step
      {0x3C9358, 0x3C9518},  // lookups: the store, the wrappers, the set-ups, the marker and the reset
      {0x3C9518, 0x3C9888},  // board: the list step and the board set-up
      {0x3C9888, 0x3C98E8},  // lookups: the timer preset and the two kind tests
      {0x3C98E8, 0x3C9E70},  // board: the cursor refresh, the rolling value and the cursor move
      {0x3C9E70, 0x3C9ED8},  // lookups: the byte pair and the slot state record
      {0x3C9ED8, 0x3CA418},  // buttons: the per-slot button step
      {0x3CA418, 0x3CA470},  // lookups: the end counter clear and the pad filter
      {0x3CA470, 0x3CA798},  // slots: the state machine's entry and set-up block
      {0x3CAF10, 0x3CB148},  // slots: the value block
      {0x3CB3A8, 0x3CB508},  // slots: the tail
      {0x3CB508, 0x3CB8E0},  // match: the slot set-up and the slot hand-over
      {0x3CB8E0, 0x3CB900},  // records: the slot-record setter
      {0x3CB900, 0x3CBE18},  // step: the match frame step
      {0x3CBE18, 0x3CBFB8},  // records: the classifier, the accessors, the mask and the index
      {0x3CBFB8, 0x3CC000},  // records: the kind icon's first half
  });
}

class Board : public EveryUnitTest<kSp, kGp> {};

}  // namespace board_test
