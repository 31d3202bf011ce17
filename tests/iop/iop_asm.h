#pragma once
// R3000 code for the IOP tests, assembled at test time with the Debian cross
// binutils (mipsel-linux-gnu-as / ld / objcopy).
#include <string>
#include <vector>

#include "runtime/types.h"

namespace iopasm {

// Whether the cross assembler can be run.
bool available();

// Assembles `source` (under .set noreorder / noat) linked at `origin` and
// returns the words of .text; an error message goes to `error` and the
// result is empty.
std::vector<u32> assemble(const std::string& source, u32 origin, std::string* error);

// Copies words into IOP RAM at address & 0x1FFFFF.
void load(const std::vector<u32>& words, u32 address);

}  // namespace iopasm

// Skips the test when the cross assembler is missing.
#define IOPASM_REQUIRE()                                                      \
  do {                                                                        \
    if (!iopasm::available()) GTEST_SKIP() << "mipsel-linux-gnu-as missing"; \
  } while (0)
