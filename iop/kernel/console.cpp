/*
 * Turns guest printf formats into host text and moves bytes between guest RAM and the host. Both
 * formatters copy the format out of RAM, walk it once and hand each ordinary conversion to
 * format_value, which has host_spec rebuild the spec before the host's snprintf sees it. They
 * differ in where values come from and in how they treat %p and unknown letters. Their text is
 * appended to the caller's string, while iop_tty_write keeps one line buffer shared by all its
 * callers.
 */
#include "iop/kernel/console.h"

#include <cstdio>
#include <cstring>

#include "iop/bus.h"
#include "iop/cpu.h"

using ps2::iop::Cpu;

namespace {

constexpr u32 kFormatLimit = 1024;
constexpr u32 kStringLimit = 256;
constexpr size_t kConversionBuffer = 512;

std::string& line_buffer() {
  static std::string line;
  return line;
}

// One conversion through the host, cut at its first NUL (so at most 511).
template <typename T>
void convert(std::string& out, const std::string& spec, T value) {
  char buffer[kConversionBuffer];
  const int n = std::snprintf(buffer, sizeof buffer, spec.c_str(), value);
  if (n <= 0) return;
  // snprintf returns the length it wanted, which can pass the buffer, so the bytes present are
  // counted instead. A plain %c of 0 gives n = 1 and appends nothing.
  out.append(buffer, std::strlen(buffer));
}

bool is_flag(char c) { return c == ' ' || c == '#' || c == '+' || c == '-' || c == '0'; }
bool is_digit_or_dot(char c) { return (c >= '0' && c <= '9') || c == '.'; }

// What reaches the host: flags first, at most one '.', and no number above
// 1024 (the first 511 characters come out the same; a huge width would make
// the host pad for seconds). Anything else is printed as written.
bool host_spec(const std::string& spec, std::string& clean) {
  size_t i = 1;
  clean.assign(1, '%');
  while (i < spec.size() && is_flag(spec[i])) clean.push_back(spec[i++]);
  bool dot = false;
  while (i < spec.size()) {
    if (spec[i] == '.') {
      // Both callers let several dots through, so "%1.2.3d" gets this far and is printed as
      // written.
      if (dot) return false;
      dot = true;
      clean.push_back(spec[i++]);
      continue;
    }
    // iop_format_vsprintf lets flags and digits mix, so a late flag, as in "%5-d", ends here.
    if (!(spec[i] >= '0' && spec[i] <= '9')) return false;
    u64 n = 0;
    while (i < spec.size() && spec[i] >= '0' && spec[i] <= '9') {
      // Growth stops once n passes 1024, so a long run of digits cannot overflow: 99999 stops at
      // 9999 and comes out as 1024.
      if (n <= 1024) n = n * 10 + static_cast<u64>(spec[i] - '0');
      ++i;
    }
    clean += std::to_string(n > 1024 ? 1024 : n);
  }
  return true;
}

void format_value(std::string& out, const std::string& written, char letter, u32 value) {
  std::string spec;
  if (!host_spec(written, spec)) {
    out += written;
    out.push_back(letter);
    return;
  }
  switch (letter) {
    case 'd':
    case 'i':
      convert(out, spec + 'd', static_cast<int>(static_cast<i32>(value)));
      break;
    case 'u':
    case 'x':
    case 'X':
    case 'o':
      convert(out, spec + letter, static_cast<unsigned>(value));
      break;
    case 'c':
      convert(out, spec + 'c', static_cast<int>(value & 0xFF));
      break;
    case 's': {
      const std::string text = iop_read_string(value, kStringLimit);
      convert(out, spec + 's', text.c_str());
      break;
    }
    default:
      break;
  }
}

}  // namespace

std::string iop_read_string(u32 address, u32 limit) {
  std::string s;
  for (u32 i = 0; i < limit; ++i) {
    const u8 b = iop_ram[(address + i) & kIopRamMask];
    if (b == 0) break;
    s.push_back(static_cast<char>(b));
  }
  return s;
}

void iop_ram_store(u32 address, const void* data, size_t length) {
  const u32 at = address & kIopRamMask;
  // Unlike iop_read_string, which wraps to the start of RAM, a copy stops at the end.
  const size_t room = kIopRamSize - at;
  std::memcpy(&iop_ram[at], data, length < room ? length : room);
}

void iop_tty_write(std::string_view text) {
  std::string& line = line_buffer();
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      std::fprintf(stderr, "[iop-tty] %s\n", line.c_str());
      line.clear();
      continue;
    }
    // Text without a newline waits here, so one printed line can be built by several calls.
    line.push_back(c);
  }
}

void iop_format_printf(std::string& out, const Cpu& cpu, u32 format, u32 first_index) {
  const std::string f = iop_read_string(format, kFormatLimit);
  u32 k = first_index;
  auto next = [&]() -> u32 {
    // With first_index 1 the values come from registers 5, 6 and 7, then from sp + 16, sp + 20 and
    // on.
    const u32 v = k <= 3 ? cpu.gpr[4 + k] : iop_read32(cpu.gpr[29] + 4 * k);
    ++k;
    return v;
  };
  size_t i = 0;
  while (i < f.size()) {
    const char c = f[i++];
    if (c != '%') {
      out.push_back(c);
      continue;
    }
    std::string spec = "%";
    while (i < f.size() && is_flag(f[i])) spec.push_back(f[i++]);
    while (i < f.size() && is_digit_or_dot(f[i])) spec.push_back(f[i++]);
    while (i < f.size() && (f[i] == 'h' || f[i] == 'l')) ++i;
    // A format that ends inside a conversion, such as "50%", loses that conversion and keeps the
    // text before it.
    if (i >= f.size()) return;
    const char letter = f[i++];
    switch (letter) {
      case '%':
        out.push_back('%');
        break;
      case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': case 'c': case 's':
        format_value(out, spec, letter, next());
        break;
      case 'p':
        // Flags and width are ignored here: 0x1234 prints as 00001234, where iop_format_vsprintf
        // gives 0x1234.
        convert(out, std::string("%08x"), static_cast<unsigned>(next()));
        break;
      default:
        // No value is taken, so the following conversions still get their own; iop_format_vsprintf
        // spends a word here.
        out += spec;
        out.push_back(letter);
        break;
    }
  }
}

void iop_format_vsprintf(std::string& out, u32 format, u32 args) {
  const std::string f = iop_read_string(format, kFormatLimit);
  u32 p = args;
  size_t i = 0;
  while (i < f.size()) {
    const char c = f[i++];
    if (c != '%') {
      out.push_back(c);
      continue;
    }
    std::string spec = "%";
    while (i < f.size() && (is_flag(f[i]) || is_digit_or_dot(f[i]))) spec.push_back(f[i++]);
    while (i < f.size() && (f[i] == 'h' || f[i] == 'l')) ++i;
    if (i >= f.size()) return;
    const char letter = f[i++];
    if (letter == '%') {
      out.push_back('%');
      continue;
    }
    const u32 value = iop_read32(p);
    p += 4;
    switch (letter) {
      case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': case 'c': case 's':
        format_value(out, spec, letter, value);
        break;
      case 'p': {
        // Built here: host runtimes disagree on %p, and a guest word is no
        // host pointer.
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "0x%x", static_cast<unsigned>(value));
        out += buffer;
        break;
      }
      default:
        // No host conversion for the rest (%n would write, %f would read a
        // double): the conversion is printed as written, its word spent.
        out += spec;
        out.push_back(letter);
        break;
    }
  }
}
