// stdio: console output.
#include <initializer_list>

#include "iop/hle.h"
#include "iop/kernel/kernel.h"

namespace ps2::iop::kernel {

// The exports' places are reserved here so their ids never move; until
// their bodies are bound they answer as placeholders.
void install_stdio() {
  hle_set_library_version("stdio", 0x102);
  for (u32 number : {4, 6, 7}) hle_id_for("stdio", number);
}

}  // namespace ps2::iop::kernel
