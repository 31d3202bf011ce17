// sysclib: the C library of the IOP kernel.
#include <initializer_list>

#include "iop/hle.h"
#include "iop/kernel/kernel.h"

namespace ps2::iop::kernel {

// The exports' places are reserved here so their ids never move; until
// their bodies are bound they answer as placeholders.
void install_sysclib() {
  hle_set_library_version("sysclib", 0x103);
  for (u32 number : {4,  5,  6,  7,  8,  10, 11, 12, 13, 14, 15, 16, 17, 19, 20, 21,
                     22, 23, 25, 27, 28, 29, 30, 32, 34, 35, 36, 38, 40, 41, 42})
    hle_id_for("sysclib", number);
}

}  // namespace ps2::iop::kernel
