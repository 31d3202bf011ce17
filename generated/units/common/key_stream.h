#pragma once
// The constants of the key stream that descrambles freshly loaded files
// (unit 0x398000): the seed adds an offset to the file number twice and
// multiplies the two sums by their own constants, the step multiplies the key
// by a constant and adds another. The game's values are not known here, so
// the record is marked unknown: while it is, both key routines answer as
// missing code and nothing is ever descrambled with a guessed key.
#include "runtime/types.h"

namespace key_stream {

// Each 32-bit value is built by LUI and ORI, so it acts sign-extended to 64
// bits. The step's addend is added by one DADDIU (the words the routine has
// after its call leave room for no more).
struct Constants {
  bool known;
  u32 seed_offset_a, seed_multiplier_a;  // a: through the 64-bit multiply routine
  u32 seed_offset_b, seed_multiplier_b;  // b: by shifts and adds
  u32 step_multiplier;
  i16 step_addend;
};

inline constexpr Constants kGame{false, 0, 0, 0, 0, 0, 0};

}  // namespace key_stream

// Probed builds read the record through a pointer, the game's until a test
// aims it at a record of its own; the release program reads the game's.
#ifdef TARNVIK_KIT_PROBES
namespace kit {
extern const key_stream::Constants* key_stream_constants;
}  // namespace kit
#define TU_KEY_STREAM (*kit::key_stream_constants)
#else
#define TU_KEY_STREAM key_stream::kGame
#endif
