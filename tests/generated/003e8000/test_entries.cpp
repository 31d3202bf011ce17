// The entries of the codec's two units: every entry this work writes
// (unit 0x3E4000 from 0x3E6AA8 to its end, unit 0x3E8000 from its start to
// 0x3E8FA0) enters at its own label, ends within a bound and stores only to
// the codec's regions; every other entry of both units still answers as a
// miss at its own address.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/generated/common/jpeg_fixture.h"
#include "tests/support/capture_stderr.h"
#include "generated/units/003e4000/u_003e4000_packet_encoder.h"
#include "generated/units/003e8000/u_003e8000_codec.h"

namespace {

using namespace jpeg_fixture;
using Codec = kit::UnitInfo<0x3E8000>;
using Stages = kit::UnitInfo<0x3E4000>;

// Where the saved and pointer registers of an inner entry point: 2 MB the
// sweep may store to, the picture base and the packet's word addresses too.
constexpr u32 kPointers = 0x1800000, kPointerSpan = 0x200000;

// The arguments each routine start is entered with: its own kind of value
// (a buffer, a component, a table, a count); the stream open on 0x40 bytes
// at 0x100000, the picture base and the packet pointers at kPointers.
void start_registers(EeContext& c) {
  sweep_registers(c);
  for (const u32 r : {a0, a1, a2, a3}) c.gpr[r].lo = 0;
  c.fpr[12] = c.fpr[13] = 0x3F800000;
  wr32(kPicture, kPointers);
  wr32(kGp - 0x6064, kPointers);
  for (u32 off = 0x6084; off >= 0x6068; off -= 4) wr32(kGp - off, kPointers + 0x100);
  for (u32 i = 0; i < 0x100; i += 4) wr32(kSp + i, 3);
  const struct {
    u32 at, a0, a1, a2;
  } args[] = {
      {0x3E8050, kPointers, 0x100000, 0x40}, {0x3E8A18, kPointers, 0x100000, 0x40},
      {0x3E8120, kDhtDcY + 5, kDhtDcY + 0x15, 0}, {0x3E8440, kYBlocks, 0, 0},
      {0x3E8AD8, 0x100000, 0x40, 0}, {0x3E8B98, 3, 3, 0}, {0x3E8C60, 3, 0, 0}, {0x3E8E48, 3, 0, 0},
      {0x3E8D18, 0x123, 11, 0}, {0x3E8D80, 3, 0, 0}, {0x3E8DB0, 3, 0, 0}, {0x3E8DF0, kDhtDcY, 3, 0},
      {0x3E8F58, 3, 0, 0}, {0x3E6AA8, kPointers, 0, 0}, {0x3E6AB0, kPointers + 0x40, 1, 0},
      {0x3E6B10, kPointers, 0, 0}, {0x3E6DA0, kPointers, 0, 0}, {0x3E7210, kPointers, 0, 0},
      {0x3E7270, kPointers, 0, 0}, {0x3E7A40, 1, 2, 0}, {0x3E7AD0, kYBlocks, 0, 0},
  };
  for (const auto& k : args)
    if (k.at == harness::sweep_address()) {
      c.gpr[a0].lo = k.a0;
      c.gpr[a1].lo = k.a1;
      c.gpr[a2].lo = k.a2;
    }
}

Spans entry_writes() {
  return work_writes() + stream_writes() +
         Spans{{0x100000, 0x40}, {kPointers - kPointerSpan / 2, kPointerSpan}, {kGp - 0x6084, 0x24}};
}

// The entries of the routine starts in `starts`, less `but`.
template <class Info>
std::vector<u32> starts_of(std::initializer_list<u32> starts, std::initializer_list<u32> but) {
  std::vector<u32> e = {0};
  for (u32 i = 1; i <= Info::count; ++i)
    for (const u32 a : starts)
      if (Info::addr[i] == a && std::find(but.begin(), but.end(), a) == but.end()) e.push_back(i);
  return e;
}

class Entries : public CodecTest {};

// Every entry of the bit-stream routines, with small counts in the saved
// registers; every other routine's start with arguments of its kind. The
// inner entries of the block, picture and packet routines and the starts of
// the two whole-picture loops (0x3E7FE0 and 0x3E8980, hundreds of
// macroblocks) are left to the runs of their own tests.
TEST_F(Entries, TheStreamEntriesAndTheRoutineStartsEndWithinTheCodecsRegions) {
  testsupport::StderrCapture quiet;  // entries past a return point end in the register dump of a miss
  const harness::Setup inner{.init = sweep_registers, .max_dispatches = 300000, .writes = entry_writes(), .frame = 0x100};
  for (const auto& f : harness::sweep_entries<Codec>(
           harness::entries_in<Codec>({{0x3E80C0, 0x3E8120}, {0x3E8A90, 0x3E8FA0}}), inner))
    ADD_FAILURE() << f;
  const harness::Setup starts{.init = start_registers, .max_dispatches = 300000, .writes = entry_writes()};
#define U25_START_(first, end) first,
  const std::vector<u32> codec = starts_of<Codec>({ROUTINES_003E8000_CODEC(U25_START_)}, {0x3E8000, 0x3E8980});
  const std::vector<u32> stages = starts_of<Stages>({ROUTINES_003E4000_PACKET_ENCODER(U25_START_)}, {0x3E7FE0});
  EXPECT_EQ(codec.size() - 1, 30u);
  EXPECT_EQ(stages.size() - 1, 13u);
  for (const auto& f : harness::sweep_entries<Codec>(codec, starts)) ADD_FAILURE() << f;
  for (const auto& f : harness::sweep_entries<Stages>(stages, starts)) ADD_FAILURE() << f;
#undef U25_START_
}

TEST_F(Entries, TheOtherEntriesStillMiss) {
  // The codec and the bowling routines (entries 115-198) and the bowling
  // rules (199-315): every entry of the unit.
  const std::vector<u32> codec =
      harness::entries_in<Codec>({{0x3E8000, 0x3E8FA0}, {0x3E8FA0, 0x3EA050}, {0x3EA050, 0x3EC000}});
  // Unit 0x3E4000's other written routines: the easing loop's tail, the
  // ground grid, the rotating box, the target marker, the aim line, the overlay's driver, the text library, the selection screen's pieces and its state machine.
  const std::vector<u32> stages = harness::entries_in<Stages>(
      {{0x3E4000, 0x3E4100}, {0x3E4100, 0x3E4FA0}, {0x3E4FA0, 0x3E5A98}, {0x3E5A98, 0x3E6AA8}, {0x3E6AA8, 0x3E8000}});
  EXPECT_EQ(codec.size() - 1, 114u + 84u + 117u);
  EXPECT_EQ(stages.size() - 1, 144u + 121u + 125u);
  EXPECT_EQ(Codec::count, 315u);
  EXPECT_EQ(Stages::count, 390u);
  EXPECT_EQ(unit_test::expect_misses_outside<Codec>(codec), Codec::count - 114 - 84 - 117);
  EXPECT_EQ(unit_test::expect_misses_outside<Stages>(stages), Stages::count - 144 - 121 - 125);
}

}  // namespace
