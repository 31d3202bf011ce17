// sysclib: the C library of the IOP kernel.
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "iop/bus.h"
#include "iop/cpu.h"
#include "iop/hle.h"
#include "iop/kernel/console.h"
#include "iop/kernel/kernel.h"
#include "iop/kernel/sysclib.h"

using ps2::iop::Cpu;
using ps2::iop::kA0;
using ps2::iop::kA1;
using ps2::iop::kA2;
using ps2::iop::kV0;

namespace {

// Guest address where a strtok call with a0 = 0 resumes; 0 means no string is in progress.
u32 g_strtok_position = 0;

// Clears the top three address bits, so that 0x80001000 and 0xA0001000 both lead to RAM offset
// 0x1000.
constexpr u32 kTop3 = 0x1FFFFFFF;

void ret(Cpu& c, u32 v) { c.gpr[kV0] = v; }
// Reduces a host comparison to -1, 0 or 1, since the C standard fixes just the sign of strcmp's
// result, not its size.
void ret_sign(Cpu& c, int v) { c.gpr[kV0] = static_cast<u32>(v < 0 ? -1 : (v > 0 ? 1 : 0)); }

// Overlap-safe move: straight in RAM when both exact ranges fit, else byte by
// byte over the bus in the direction that keeps overlaps right.
void move(u32 d, u32 s, u32 n) {
  // The ends are computed in 64 bits; in 32 bits a large n could wrap and make a range look as if
  // it fitted.
  const u64 dend = u64{d & kTop3} + n;
  const u64 send = u64{s & kTop3} + n;
  if (dend <= kIopRamSize && send <= kIopRamSize) {
    std::memmove(&iop_ram[d & kTop3], &iop_ram[s & kTop3], n);
    return;
  }
  // Going up is right when the target lies below the source. For s = 100, d = 102, n = 4 the bytes
  // must go from the top, 103 to 105 first, or 102 would be overwritten before it is read.
  if (d < s) {
    for (u32 i = 0; i < n; ++i) iop_write8(d + i, iop_read8(s + i));
  } else {
    for (u32 i = n; i-- > 0;) iop_write8(d + i, iop_read8(s + i));
  }
}

void fill(u32 a, u8 value, u32 n) {
  // The fast path needs the whole range inside RAM; otherwise every byte goes over the bus.
  if (u64{a & kTop3} + n <= kIopRamSize) {
    std::memset(&iop_ram[a & kTop3], value, n);
    return;
  }
  for (u32 i = 0; i < n; ++i) iop_write8(a + i, value);
}

// Direct RAM byte; reads past the end of RAM give 0.
u8 ram_byte(u32 base, u32 i) {
  // The base is masked but the sum is not, so an index that runs past the end of RAM reads 0
  // instead of wrapping to the start.
  const u64 at = u64{base & kIopRamMask} + i;
  return at < kIopRamSize ? iop_ram[at] : 0;
}

void store_with_nul(u32 at, const std::string& s) {
  iop_ram_store(at, s.c_str(), s.size() + 1);
}

// Builds the class bits of one character: 'A' gives 0x41 (upper case and hex digit), 'g' gives
// 0x02, a tab gives 0x28 (space and control).
u32 ctype_bits(u8 c) {
  u32 bits = 0;
  if (c >= 'A' && c <= 'Z') bits |= 0x01;
  if (c >= 'a' && c <= 'z') bits |= 0x02;
  if (c >= '0' && c <= '9') bits |= 0x04;
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) bits |= 0x08;
  // Punctuation is a printable character that is no letter or digit, so this test must follow the
  // three that set bits 0x01, 0x02 and 0x04.
  if (c >= 0x21 && c <= 0x7E && !(bits & 0x07)) bits |= 0x10;
  if (c <= 0x1F || c == 0x7F) bits |= 0x20;
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) bits |= 0x40;
  return bits;
}

// strtol/strtoul over the host with a 32-bit long's limits.
u32 parse(Cpu& c, bool is_signed) {
  const u32 a0 = c.gpr[kA0];
  const std::string s = iop_read_string(a0, 256);
  const int base = static_cast<int>(c.gpr[kA2]);
  char* end = nullptr;
  u32 value = 0;
  const bool base_ok = base == 0 || (base >= 2 && base <= 36);
  // A base outside 0 and 2 to 36 never reaches the host. The value stays 0 and the end pointer is
  // a0, as if nothing had been parsed.
  if (!base_ok) {
    end = const_cast<char*>(s.c_str());
  } else if (is_signed) {
    // The host parses in 64 bits and the result is then clamped: "3000000000" gives 0x7FFFFFFF.
    // Input too big even for 64 bits saturates there and lands on the same limits.
    const long long v = std::strtoll(s.c_str(), &end, base);
    if (v > 0x7FFFFFFFLL) value = 0x7FFFFFFFu;
    else if (v < -0x80000000LL) value = 0x80000000u;
    else value = static_cast<u32>(static_cast<i32>(v));
  } else {
    // Parse the magnitude, then apply the sign modulo 2^32.
    const char* p = s.c_str();
    auto space = [](char ch) { return ch == ' ' || (ch >= 0x09 && ch <= 0x0D); };
    while (space(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // After the sign only the digits may follow (the host would skip more).
    const bool digits_follow = *p != 0 && !space(*p) && *p != '+' && *p != '-';
    const unsigned long long v = digits_follow ? std::strtoull(p, &end, base) : 0;
    // Without digits the end goes back to the start of the string, before any spaces or sign. The
    // first test must come first, as end is still null when strtoull was not called.
    if (!digits_follow || end == p) {
      end = const_cast<char*>(s.c_str());
      value = 0;
    } else {
      value = v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<u32>(v);
      // "-1" becomes 0xFFFFFFFF. A magnitude over 32 bits keeps the limit and is not negated.
      if (negative && v <= 0xFFFFFFFFull) value = 0u - value;
    }
  }
  // The host end pointer becomes a guest address by its offset: "  42x" in base 10 ends at a0 + 4.
  if (c.gpr[kA1] != 0) iop_write32(c.gpr[kA1], a0 + static_cast<u32>(end - s.c_str()));
  return value;
}

void strtok_body(Cpu& c) {
  // A non-zero a0 starts a new string and 0 goes on from the saved position. For "a,b" with the
  // set ",", the first call puts a NUL at offset 1, saves offset 2 and returns offset 0. The
  // second returns offset 2 and saves offset 3, the final NUL. The third finds that NUL and
  // returns 0.
  u32 p = c.gpr[kA0] != 0 ? c.gpr[kA0] : g_strtok_position;
  const std::string set = iop_read_string(c.gpr[kA1], 256);
  auto in_set = [&](u32 b) { return b != 0 && set.find(static_cast<char>(b)) != std::string::npos; };
  while (p != 0 && iop_read8(p) != 0 && !set.empty() && in_set(iop_read8(p))) ++p;
  // Also reached when just delimiters were left; clearing the position makes further calls with a0
  // = 0 return 0.
  if (p == 0 || iop_read8(p) == 0) {
    g_strtok_position = 0;
    return ret(c, 0);
  }
  u32 q = p;
  while (iop_read8(q) != 0 && !in_set(iop_read8(q))) ++q;
  // At the string's own NUL, q is not moved on, so the next call can't read past the end.
  if (iop_read8(q) != 0) {
    iop_write8(q, 0);
    ++q;
  }
  g_strtok_position = q;
  ret(c, p);
}

// index / strrchr / strstr answer a0 + position in the string read.
u32 at_or_zero(u32 a0, size_t pos) { return pos == std::string::npos ? 0 : a0 + static_cast<u32>(pos); }

}  // namespace

u32& iop_strtok_position() { return g_strtok_position; }

namespace ps2::iop::kernel {

void install_sysclib() {
  hle_set_library_version("sysclib", 0x103);
  for (u32 number : {4,  5,  6,  7,  8,  10, 11, 12, 13, 14, 15, 16, 17, 19, 20, 21,
                     22, 23, 25, 27, 28, 29, 30, 32, 34, 35, 36, 38, 40, 41, 42})
    hle_id_for("sysclib", number);
  g_strtok_position = 0;

  // Registers ra, sp, fp, s0-s7 and gp, in the order of the 48-byte jump buffer. setjmp and
  // longjmp both go by this table, so a change here alters the buffer layout for both.
  static constexpr int kJmpRegs[12] = {31, 29, 30, 16, 17, 18, 19, 20, 21, 22, 23, 28};
  def("sysclib", 4, "setjmp", [](Cpu& c) {
    for (int i = 0; i < 12; ++i) iop_write32(c.gpr[kA0] + 4 * i, c.gpr[kJmpRegs[i]]);
    ret(c, 0);
  });
  def("sysclib", 5, "longjmp", [](Cpu& c) {
    const u32 buffer = c.gpr[kA0];
    const u32 value = c.gpr[kA1];
    for (int i = 0; i < 12; ++i) c.gpr[kJmpRegs[i]] = iop_read32(buffer + 4 * i);
    // Execution resumes at the restored ra, just after the setjmp call; pc and npc must move
    // together.
    c.pc = c.gpr[31];
    c.npc = c.pc + 4;
    // 0 is turned into 1, because a 0 from setjmp means the direct return.
    ret(c, value == 0 ? 1 : value);
  });
  def("sysclib", 6, "_toupper", [](Cpu& c) {
    const u8 b = c.gpr[kA0] & 0xFF;
    ret(c, (b >= 'a' && b <= 'z') ? b - 0x20 : b);
  });
  def("sysclib", 7, "_tolower", [](Cpu& c) {
    const u8 b = c.gpr[kA0] & 0xFF;
    ret(c, (b >= 'A' && b <= 'Z') ? b + 0x20 : b);
  });
  def("sysclib", 8, "look_ctype_table", [](Cpu& c) { ret(c, ctype_bits(c.gpr[kA0] & 0xFF)); });
  def("sysclib", 10, "memchr", [](Cpu& c) {
    const u32 a = c.gpr[kA0];
    const u32 want = c.gpr[kA1] & 0xFF;
    for (u32 i = 0; i < c.gpr[kA2]; ++i) {
      if (iop_read8(a + i) == want) return ret(c, a + i);
    }
    ret(c, 0);
  });
  def("sysclib", 11, "memcmp", [](Cpu& c) {
    for (u32 i = 0; i < c.gpr[kA2]; ++i) {
      // The result is the difference of the first unequal bytes, not just a sign: 1 against 3
      // gives 0xFFFFFFFE.
      const i32 x = static_cast<i32>(iop_read8(c.gpr[kA0] + i));
      const i32 y = static_cast<i32>(iop_read8(c.gpr[kA1] + i));
      if (x != y) return ret(c, static_cast<u32>(x - y));
    }
    ret(c, 0);
  });
  // Shared by memcpy, memmove and _wmemcopy, so all three handle overlapping ranges.
  auto copy = [](Cpu& c) {
    move(c.gpr[kA0], c.gpr[kA1], c.gpr[kA2]);
    ret(c, c.gpr[kA0]);
  };
  def("sysclib", 12, "memcpy", copy);
  def("sysclib", 13, "memmove", copy);
  def("sysclib", 14, "memset", [](Cpu& c) {
    fill(c.gpr[kA0], c.gpr[kA1] & 0xFF, c.gpr[kA2]);
    ret(c, c.gpr[kA0]);
  });
  // Reads RAM directly through ram_byte, unlike memcmp, and tells just equal (0) from different
  // (1).
  def("sysclib", 15, "bcmp", [](Cpu& c) {
    for (u32 i = 0; i < c.gpr[kA2]; ++i) {
      if (ram_byte(c.gpr[kA0], i) != ram_byte(c.gpr[kA1], i)) return ret(c, 1);
    }
    ret(c, 0);
  });
  // The source comes first here, hence the swapped registers. v0 is left as it was.
  def("sysclib", 16, "bcopy", [](Cpu& c) { move(c.gpr[kA1], c.gpr[kA0], c.gpr[kA2]); });
  def("sysclib", 17, "bzero", [](Cpu& c) {
    const u32 at = c.gpr[kA0] & kIopRamMask;
    // The length is cut to what is left of RAM, so an oversized count can't write beyond the host
    // array.
    const u32 room = kIopRamSize - at;
    std::memset(&iop_ram[at], 0, c.gpr[kA1] < room ? c.gpr[kA1] : room);
  });
  def("sysclib", 19, "sprintf", [](Cpu& c) {
    std::string text;
    iop_format_printf(text, c, c.gpr[kA1], 2);
    // The text is complete before the first byte is stored, so the target may overlap the format
    // or a string argument. The length returned leaves out the NUL.
    store_with_nul(c.gpr[kA0], text);
    ret(c, static_cast<u32>(text.size()));
  });
  def("sysclib", 20, "strcat", [](Cpu& c) {
    // Both strings are read before anything is written, so appending a string to itself ends
    // properly.
    const std::string d = iop_read_string(c.gpr[kA0], 4096);
    const std::string s = iop_read_string(c.gpr[kA1], 4096);
    store_with_nul(c.gpr[kA0] + static_cast<u32>(d.size()), s);
    ret(c, c.gpr[kA0]);
  });
  def("sysclib", 21, "strchr", [](Cpu& c) {
    const u32 want = c.gpr[kA1] & 0xFF;
    for (u32 p = c.gpr[kA0];; ++p) {
      const u32 b = iop_read8(p);
      // Tested before the end check, so a search for 0 finds the terminator's address; index and
      // strrchr answer 0 in that case.
      if (b == want) return ret(c, p);
      if (b == 0) return ret(c, 0);
    }
  });
  def("sysclib", 22, "strcmp", [](Cpu& c) {
    const std::string a = iop_read_string(c.gpr[kA0], 4096);
    const std::string b = iop_read_string(c.gpr[kA1], 4096);
    ret_sign(c, std::strcmp(a.c_str(), b.c_str()));
  });
  def("sysclib", 23, "strcpy", [](Cpu& c) {
    store_with_nul(c.gpr[kA0], iop_read_string(c.gpr[kA1], 4096));
    ret(c, c.gpr[kA0]);
  });
  def("sysclib", 25, "index", [](Cpu& c) {
    const std::string s = iop_read_string(c.gpr[kA0], 4096);
    const char want = static_cast<char>(c.gpr[kA1] & 0xFF);
    ret(c, want == 0 ? 0 : at_or_zero(c.gpr[kA0], s.find(want)));
  });
  def("sysclib", 27, "strlen",
      [](Cpu& c) { ret(c, static_cast<u32>(iop_read_string(c.gpr[kA0], 65536).size())); });
  def("sysclib", 28, "strncat", [](Cpu& c) {
    const std::string d = iop_read_string(c.gpr[kA0], 4096);
    std::string s;
    for (u32 i = 0; i < c.gpr[kA2]; ++i) {
      const u8 b = iop_ram[(c.gpr[kA1] + i) & kIopRamMask];
      if (b == 0) break;
      s.push_back(static_cast<char>(b));
    }
    // A NUL is stored even when the a2 limit cut the source: "ab" plus "cde" with a limit of 2
    // gives "abcd".
    store_with_nul(c.gpr[kA0] + static_cast<u32>(d.size()), s);
    ret(c, c.gpr[kA0]);
  });
  def("sysclib", 29, "strncmp", [](Cpu& c) {
    const std::string a = iop_read_string(c.gpr[kA0], 4096);
    const std::string b = iop_read_string(c.gpr[kA1], 4096);
    ret_sign(c, std::strncmp(a.c_str(), b.c_str(), c.gpr[kA2]));
  });
  def("sysclib", 30, "strncpy", [](Cpu& c) {
    const u32 n = c.gpr[kA2];
    // Once the source's NUL is seen, the rest is filled with zeros without reading on: "ab" with n
    // = 5 writes a, b, 0, 0, 0. With n = 2, no NUL is written.
    bool ended = false;
    for (u32 i = 0; i < n; ++i) {
      u32 b = 0;
      if (!ended) {
        b = iop_ram[(c.gpr[kA1] + i) & kIopRamMask];
        ended = b == 0;
      }
      iop_write8(c.gpr[kA0] + i, b);
    }
    ret(c, c.gpr[kA0]);
  });
  def("sysclib", 32, "strrchr", [](Cpu& c) {
    const std::string s = iop_read_string(c.gpr[kA0], 4096);
    const char want = static_cast<char>(c.gpr[kA1] & 0xFF);
    ret(c, want == 0 ? 0 : at_or_zero(c.gpr[kA0], s.rfind(want)));
  });
  def("sysclib", 34, "strstr", [](Cpu& c) {
    const std::string s = iop_read_string(c.gpr[kA0], 4096);
    const std::string p = iop_read_string(c.gpr[kA1], 4096);
    // An empty pattern matches at position 0 and so returns a0.
    ret(c, at_or_zero(c.gpr[kA0], s.find(p)));
  });
  def("sysclib", 35, "strtok", strtok_body);
  def("sysclib", 36, "strtol", [](Cpu& c) { ret(c, parse(c, true)); });
  def("sysclib", 38, "strtoul", [](Cpu& c) { ret(c, parse(c, false)); });
  def("sysclib", 40, "_wmemcopy", copy);
  def("sysclib", 41, "_wmemset", [](Cpu& c) {
    // a2 counts bytes but whole words are written, so a length of 5 stores 8 bytes.
    for (u32 off = 0; off < c.gpr[kA2]; off += 4) {
      iop_write32(c.gpr[kA0] + off, c.gpr[kA1]);
      // Stops after offset 0xFFFFFFFC; adding 4 would wrap off to 0, and the loop would never end
      // for lengths above that.
      if (off > 0xFFFFFFFBu) break;
    }
    ret(c, c.gpr[kA0]);
  });
  def("sysclib", 42, "vsprintf", [](Cpu& c) {
    std::string text;
    // The arguments come from the guest address in a2, so no register state is passed.
    iop_format_vsprintf(text, c.gpr[kA1], c.gpr[kA2]);
    store_with_nul(c.gpr[kA0], text);
    ret(c, static_cast<u32>(text.size()));
  });
}

}  // namespace ps2::iop::kernel
