#pragma once
// The LZ stream format of lz_decompress (unit 0x364000) written by tests:
// tokens packed under flag bytes. Test code only; the game has no
// compressor.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "runtime/types.h"

namespace lz_stream {

using Bytes = std::vector<u8>;

// A token of the format: a literal byte, or a reference of `len` bytes from
// `dist` back (1..0x800, 1..0x20; the fields hold 0 for the largest).
struct Token {
  bool literal;
  u8 byte;
  u32 dist, len;
};

// Packs tokens in groups of up to seven under one flag byte (bit k for the
// k-th token, the stop mark above the last), then the end flag 0.
inline Bytes pack(const std::vector<Token>& tokens, u32 per_group = 7) {
  Bytes s;
  for (std::size_t g = 0; g < tokens.size(); g += per_group) {
    const std::size_t n = std::min<std::size_t>(per_group, tokens.size() - g);
    u32 flag = 1u << n;
    for (std::size_t k = 0; k < n; ++k)
      if (tokens[g + k].literal) flag |= 1u << k;
    s.push_back(static_cast<u8>(flag));
    for (std::size_t k = 0; k < n; ++k) {
      const Token& t = tokens[g + k];
      if (t.literal) {
        s.push_back(t.byte);
      } else {
        const u32 code = (t.len & 0x1F) << 11 | (t.dist & 0x7FF);
        s.push_back(static_cast<u8>(code >> 8));
        s.push_back(static_cast<u8>(code));
      }
    }
  }
  s.push_back(0);
  return s;
}

// Greedy encoder: the longest earlier match within 0x800 bytes (up to 0x20
// long, at least 3), else a literal.
inline std::vector<Token> encode(const Bytes& in) {
  std::vector<Token> t;
  for (std::size_t i = 0; i < in.size();) {
    u32 best = 0, dist = 0;
    for (u32 d = 1; d <= 0x800 && d <= i; ++d) {
      u32 n = 0;
      while (n < 0x20 && i + n < in.size() && in[i + n] == in[i + n - d]) ++n;
      if (n > best) best = n, dist = d;
    }
    if (best >= 3) {
      t.push_back({false, 0, dist, best});
      i += best;
    } else {
      t.push_back({true, in[i], 0, 0});
      ++i;
    }
  }
  return t;
}

}  // namespace lz_stream
