// sysmem: the IOP memory allocator.
#include <initializer_list>

#include "iop/hle.h"
#include "iop/kernel/kernel.h"

namespace ps2::iop::kernel {

// The exports' places are reserved here so their ids never move; until
// their bodies are bound they answer as placeholders.
void install_sysmem() {
  hle_set_library_version("sysmem", 0x101);
  for (u32 number : {4, 5, 6, 7, 8, 9, 10, 14}) hle_id_for("sysmem", number);
}

}  // namespace ps2::iop::kernel
