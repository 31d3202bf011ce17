#pragma once
// What the tests of unit 0x3AC000 share: the game's gp and a stack, and the
// ranges of the routines written so far (every other entry still misses).
#include <cstring>
#include <utility>
#include <vector>

#include "tests/generated/common/unit_test.h"

namespace u3ac000 {

using namespace guest_ram;

using L = kit::UnitInfo<0x3AC000>;
inline constexpr u32 kGp = 0x5FD0F0, kSp = 0x1F0000;

// The handle rows: three 12-byte slots a player, the handle in each first word.
inline constexpr u32 kHandles = 0x4177E8;
inline constexpr u32 handle(u32 i, u32 j) { return kHandles + 36 * i + 12 * j; }

// The four player records.
inline constexpr u32 kP0 = 0x879640, kRecordBytes = 0xB8A0;
inline constexpr u32 record(u32 i) { return kP0 + kRecordBytes * i; }

// A registered or fresh model for the model routines: the control block C
// (what 0x3B87B0 answers), the image B with n + 98 entries (entry k's
// parent word -1 unless set), the per-model word P+8, the word D and the
// node words T; the joint tables name node 17 - t for joint t and entry
// b % count for node b, every entry's parent joint node 0. The scripts
// hold until the next reset_run.
inline constexpr u32 kControl = 0x8D8200, kImage = 0x700000, kPerModel = 0x8DA000, kDWord = 0x8D9000;
inline constexpr u32 kNodeWords = 0x720000, kJointNodes = 0x51DE50, kNodeEntry = 0x437FF8, kEntryNode = 0x437E70;
inline constexpr u32 kKindOffsets = 0x439A80, kOffsets107 = 0x4396C0, kOffsets = 0x439000;
inline void place_model(i32 n, bool registered, u32 image = kImage) {
  std::memset(ram(kControl), 0, 0x294);
  wr32(kControl + 0, registered ? 1 : 0);
  wr32(kControl + 4, static_cast<u32>(n));
  wr32(kControl + 8, image);
  std::memset(ram(image), 0, 0x7C);
  wr32(image + 0x10, static_cast<u32>(n));
  const i32 count = n + 98;
  for (i32 k = 0; k < count; ++k) {
    const u32 e = image + 0x7C + 32 * static_cast<u32>(k);
    wr32(e, 0xFFFFFFFF);
    for (u32 w = 1; w < 8; ++w) wr32(e + 4 * w, 0x1000 * static_cast<u32>(k) + w);
    if (registered) wr32(kControl + 0xC + 4 * static_cast<u32>(k), e);
  }
  wr32(kPerModel + 8, 0x00AB0C0D);
  wr32(kDWord, 0x10);
  for (u32 t = 0; t < 18; ++t) ram(kJointNodes + t)[0] = static_cast<u8>(17 - t);
  for (u32 b = 0; b < 24; ++b) wr32(kNodeEntry + 4 * b, count > 0 ? b % static_cast<u32>(count) : 0);
  for (u32 k = 0; k < 8; ++k) wr32(kEntryNode + 4 * k, 0);
  for (u32 kind = 0; kind < 24; ++kind) wr32(kKindOffsets + 4 * kind, kOffsets);
  for (u32 b = 0; b < 24; ++b)
    for (u32 h = 0; h < 3; ++h) {
      wr16(kOffsets + 8 * b + 2 * h, static_cast<u16>(0x8000 + 0x100 * b + h));
      wr16(kOffsets107 + 8 * b + 2 * h, static_cast<u16>(0x100 * b + h));
    }
  harness::script(0x3B87B0, {.v0 = kControl, .f0 = 0, .writes = {}});
  harness::script(0x3B87C8, {.v0 = kPerModel, .f0 = 0, .writes = {}});
  harness::script(0x3B8798, {.v0 = kDWord, .f0 = 0, .writes = {}});
  harness::script(0x3B87F8, {.v0 = kNodeWords, .f0 = 0, .writes = {}});
}

// Where the model routines write: the block, the images, D, T, the end
// words at 0x8D7E50 and the record.
inline harness::Spans model_writes(u32 rec) {
  return {{kControl, 0x294}, {kImage, 0x20000}, {kDWord, 4}, {kNodeWords, 0x400}, {0x8D7E50, 0x10}, {rec, kRecordBytes}};
}

// The written routines' ranges, a row a family.
inline std::vector<u32> written() {
  return harness::entries_in<L>({{0x3AC000, 0x3AC018},
                                 {0x3AC018, 0x3AC558},
                                 {0x3AC558, 0x3AC9D8},
                                 {0x3AC9D8, 0x3ACEE0},
                                 {0x3ACEE0, 0x3AD240},
                                 {0x3AD8E0, 0x3B0000}});
}

}  // namespace u3ac000
