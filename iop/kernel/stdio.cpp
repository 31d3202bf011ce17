// stdio: console output.
#include <initializer_list>
#include <string>

#include "iop/cpu.h"
#include "iop/hle.h"
#include "iop/kernel/console.h"
#include "iop/kernel/kernel.h"

using ps2::iop::Cpu;
using ps2::iop::kA0;
using ps2::iop::kV0;

namespace ps2::iop::kernel {

void install_stdio() {
  hle_set_library_version("stdio", 0x102);
  for (u32 number : {4, 6, 7}) hle_id_for("stdio", number);

  def("stdio", 4, "printf", [](Cpu& c) {
    std::string text;
    // The 1 goes with a single fixed argument, the format in a0; sprintf has two and passes 2.
    iop_format_printf(text, c, c.gpr[kA0], 1);
    iop_tty_write(text);
    // Every byte counts, CRs included, though the console drops them.
    c.gpr[kV0] = static_cast<u32>(text.size());
  });
  def("stdio", 6, "putchar", [](Cpu& c) {
    // Just the low byte is printed, but the whole of a0 is returned: 0x141 prints 'A' and answers
    // 0x141.
    const char byte = static_cast<char>(c.gpr[kA0] & 0xFF);
    iop_tty_write(std::string_view(&byte, 1));
    c.gpr[kV0] = c.gpr[kA0];
  });
  def("stdio", 7, "puts", [](Cpu& c) {
    // The string is read with a limit of 4096, so a missing NUL can't run on endlessly.
    std::string text = iop_read_string(c.gpr[kA0], 4096);
    text.push_back('\n');
    iop_tty_write(text);
    c.gpr[kV0] = 0;
  });
}

}  // namespace ps2::iop::kernel
