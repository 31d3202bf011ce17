// modload: loading and starting modules.
#include <initializer_list>

#include "iop/hle.h"
#include "iop/kernel/kernel.h"

namespace ps2::iop::kernel {

// The exports' places are reserved here so their ids never move; until
// their bodies are bound they answer as placeholders.
void install_modload() {
  hle_set_library_version("modload", 0x102);
  // 18 comes before 17 in the table, and so in the ids.
  for (u32 number : {7, 8, 10, 13, 16, 18, 17, 22}) hle_id_for("modload", number);
}

}  // namespace ps2::iop::kernel
