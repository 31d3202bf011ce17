#pragma once
// The game's random draw as its routines write it after the call of
// 0x40FBD0: the seed word at gp-0x64E8 as it was before is added to v0
// (into `value`), and 5 * seed + 3 is stored back. Six words, in one order
// at every site of the units that use it; `seed` and `next` are scratch.
#include "generated/helpers/ee_access.h"
#include "generated/helpers/ee_ops.h"
#include "generated/units/common/game_records.h"
#include "runtime/ee_context.h"

namespace random_draw {

inline constexpr i32 kSeed = game_records::globals::random_seed.gp;
inline constexpr u32 kWords = 6;

inline void mix(EeContext& c, u32 value, u32 seed, u32 next) {
  constexpr u32 kGpReg = 28;
  ee::lw(c, seed, kGpReg, kSeed);
  ee::addu(c, value, value, seed);
  ee::sll(c, next, seed, 2);
  ee::addu(c, next, next, seed);
  ee::addiu(c, next, next, 3);
  ee::sw(c, next, kGpReg, kSeed);
}

}  // namespace random_draw
