#pragma once
// The game's data that the formatting engine reads, as the print tests write
// it: the pad texts, the digit tables, the bit-length tables of the 64-bit
// quotient and remainder, and the jump table of directive characters.
#include <cstring>
#include <string>
#include <vector>

#include "runtime/types.h"
#include "generated/helpers/kit.h"
#include "tests/generated/common/guest_ram.h"

namespace u10_engine {

inline constexpr u32 kBlanks = 0x5F4CD0, kZeroes = 0x5F4CE0, kLower = 0x5F4D00, kUpper = 0x5F4D20;
inline constexpr u32 kJumpTable = 0x5F4D70;

// The case of each directive character, as the game's jump table holds it.
inline u32 case_of(char ch) {
  switch (ch) {
    case ' ': return 0x4108A0;
    case '#': return 0x4108B8;
    case '*': return 0x4108C8;
    case '-': return 0x4108E0;
    case '+': return 0x4108EC;
    case '.': return 0x410900;
    case '0': return 0x41098C;
    case 'L': return 0x4109D0;
    case 'h': return 0x4109E0;
    case 'l': return 0x4109F0;
    case 'q': return 0x410A24;
    case 'c': return 0x410A34;
    case 'D': return 0x410A54;
    case 'd': case 'i': return 0x410A58;
    case 'e': case 'E': case 'f': case 'g': case 'G': return 0x410A9C;
    case 'n': return 0x410C64;
    case 'O': return 0x410CB0;
    case 'o': return 0x410CB4;
    case 'p': return 0x410CE8;
    case 's': return 0x410D0C;
    case 'U': return 0x410D60;
    case 'u': return 0x410D64;
    case 'X': return 0x410D98;
    case 'x': return 0x410DA4;
    default: return ch >= '1' && ch <= '9' ? 0x410998 : 0x410F5C;
  }
}

inline void write_engine_data() {
  using namespace guest_ram;
  for (u32 i = 0; i < 16; ++i) {
    *ram(kBlanks + i) = ' ';
    *ram(kZeroes + i) = '0';
  }
  std::memcpy(ram(kLower), "0123456789abcdef", 16);
  std::memcpy(ram(kUpper), "0123456789ABCDEF", 16);
  for (u32 i = 0; i < 256; ++i) {
    *ram(0x5F4AC8 + i) = static_cast<u8>(i ? 32 - __builtin_clz(i) : 0);
    *ram(0x5F4BC8 + i) = static_cast<u8>(i ? 32 - __builtin_clz(i) : 0);
  }
  for (u32 ch = 0x20; ch <= 0x78; ++ch) wr32(kJumpTable + 4 * (ch - 0x20), case_of(static_cast<char>(ch)));
}

// guest_print_flush
inline constexpr u32 kPrintFlush = 0x410528;

}  // namespace u10_engine
