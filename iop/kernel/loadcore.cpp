// loadcore: caches, guest library tables and the boot mode.
#include <initializer_list>

#include "iop/hle.h"
#include "iop/kernel/kernel.h"

namespace ps2::iop::kernel {

// The exports' places are reserved here so their ids never move; until
// their bodies are bound they answer as placeholders.
void install_loadcore() {
  hle_set_library_version("loadcore", 0x101);
  for (u32 number : {4, 5, 6, 7, 12, 27}) hle_id_for("loadcore", number);
}

}  // namespace ps2::iop::kernel
