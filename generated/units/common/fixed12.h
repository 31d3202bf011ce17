#pragma once
// The game's 4.12 fixed-point quotient as its geometry code forms it, for
// the units that share that code (0x398000 and the tail in 0x39C000).
#include "generated/helpers/ee_ops.h"

namespace fixed12 {

// p = p / 4096 toward zero: a negative p gets 4095 added before the shift.
inline void quotient(EeContext& c, u32 p, u32 t) {
  ee::sra(c, t, p, 31);
  ee::srl(c, t, t, 20);
  ee::addu(c, p, p, t);
  ee::sra(c, p, p, 12);
}

// d = p / 4096 toward zero on 64 bits.
inline void quotient64(EeContext& c, u32 d, u32 p, u32 t) {
  ee::dsra32(c, t, p, 31);
  ee::dsrl32(c, t, t, 20);
  ee::daddu(c, t, p, t);
  ee::dsra(c, d, t, 12);
}

}  // namespace fixed12
