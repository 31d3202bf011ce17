// intrman: interrupt handlers and the CPU interrupt switch.
#include <initializer_list>

#include "iop/hle.h"
#include "iop/kernel/kernel.h"

namespace ps2::iop::kernel {

// The exports' places are reserved here so their ids never move; until
// their bodies are bound they answer as placeholders.
void install_intrman() {
  hle_set_library_version("intrman", 0x102);
  for (u32 number : {4, 5, 6, 7, 8, 9, 17, 18, 23}) hle_id_for("intrman", number);
}

}  // namespace ps2::iop::kernel
