#pragma once
// The IOP console and the two guest printf formatters.
#include <string>
#include <string_view>

#include "runtime/types.h"

namespace ps2::iop {
struct Cpu;
}

// Feeds the line buffer: CR dropped, LF prints "[iop-tty] %s\n" up to the
// first NUL and empties it, every other byte (NUL too) is kept. The buffer
// lives for the whole run.
void iop_tty_write(std::string_view text);

// Appends the text of the format at `format` with values taken as a variadic
// call passes them: index k is register 4 + k for k <= 3, else the word at
// sp + 4k.
void iop_format_printf(std::string& out, const ps2::iop::Cpu& cpu, u32 format, u32 first_index);

// vsprintf's loop: values are consecutive words from `args`.
void iop_format_vsprintf(std::string& out, u32 format, u32 args);

// Bytes of IOP RAM at (address + i) & 0x1FFFFF up to a NUL or `limit`.
std::string iop_read_string(u32 address, u32 limit);

// Copies bytes into IOP RAM at address & 0x1FFFFF; what would pass the end
// of RAM is dropped.
void iop_ram_store(u32 address, const void* data, size_t length);
