#pragma once
// The check behind the wide builds' partial copy of the record: a run made
// again starts from the kept words and from whatever the first attempt left
// in the others. That is the run from the original record when, on the path
// taken, every word not kept keeps the fields the program never writes and
// what its other fields hold at the start changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <string>

#include "runtime/ee_context.h"
#include "vu/native/vu0_native_wide.h"
#include "vu/vu_regs.h"
#include "vu/vu_start.h"

namespace vu0n_rerun {

// A word not kept and the fields of it the program may write (bit f =
// field f); words in neither list must never be written.
struct UnkeptWord {
  u32 word;
  u32 fields;
};

inline u32* field_of(VuRegs& r, u32 word) { return reinterpret_cast<u32*>(reinterpret_cast<u8*>(&r) + 16 * word); }
inline const u32* field_of(const VuRegs& r, u32 word) {
  return reinterpret_cast<const u32*>(reinterpret_cast<const u8*>(&r) + 16 * word);
}

// Runs `run` on the live record from `start`: once as it is, then twice per
// word not kept with its written fields filled (all ones, then a drawn
// word). Leaves the live record as the first run left it.
template <size_t NK, size_t NU>
void expect_unkept_words_rewritten(const VuRegs& start, void (*run)(VuRunResult&), const u8 (&kept)[NK],
                                   const UnkeptWord (&unkept)[NU], std::mt19937& g, const std::string& what) {
  VuRegs& r = ps2::live_context.vu0;
  r = start;
  VuRunResult want{0, 0, 0};
  run(want);
  const VuRegs end = r;
  for (u32 word = 0; word < sizeof(VuRegs) / 16; ++word) {
    if (std::find(std::begin(kept), std::end(kept), word) != std::end(kept)) continue;
    u32 fields = 0;
    for (const UnkeptWord& u : unkept)
      if (u.word == word) fields = u.fields;
    for (u32 f = 0; f < 4; ++f) {
      if ((fields & (1u << f)) == 0) {
        EXPECT_EQ(field_of(end, word)[f], field_of(start, word)[f])
            << what << ": word " << word << " field " << f << " written";
      }
    }
    if (fields == 0) continue;
    for (u32 fill = 0; fill < 2; ++fill) {
      r = start;
      for (u32 f = 0; f < 4; ++f)
        if (fields & (1u << f)) field_of(r, word)[f] = fill == 0 ? 0xFFFFFFFFu : static_cast<u32>(g());
      VuRunResult got{0, 0, 0};
      run(got);
      EXPECT_EQ(std::memcmp(&r, &end, sizeof r), 0) << what << ": the run reads word " << word << " as found";
      EXPECT_EQ(got.steps, want.steps) << what << ": word " << word;
      EXPECT_EQ(got.t, want.t) << what << ": word " << word;
      EXPECT_EQ(got.stalls, want.stalls) << what << ": word " << word;
    }
  }
  r = end;
}

}  // namespace vu0n_rerun
