// loadcore: caches, guest library tables and the boot mode.
#include <initializer_list>
#include <string>

#include "iop/cpu.h"
#include "iop/hle.h"
#include "iop/kernel/kernel.h"

using ps2::iop::Cpu;
using ps2::iop::kA0;
using ps2::iop::kV0;

namespace ps2::iop::kernel {

void install_loadcore() {
  hle_set_library_version("loadcore", 0x101);
  // Ids are claimed here, ahead of the def calls, so the order of this list counts.
  for (u32 number : {4, 5, 6, 7, 12, 27}) hle_id_for("loadcore", number);

  auto nothing = [](Cpu& c) { c.gpr[kV0] = 0; };
  def("loadcore", 4, "FlushIcache", nothing);
  def("loadcore", 5, "FlushDcache", nothing);
  def("loadcore", 6, "RegisterLibraryEntries", [](Cpu& c) {
    const u32 table = c.gpr[kA0];
    // The name starts at byte 12 of the table and has at most eight bytes. A full eight-byte name
    // has no NUL, so the loop bound ends it. Each address is masked, so a table near the end of
    // RAM wraps instead of reading outside it.
    std::string name;
    for (u32 i = 0; i < 8; ++i) {
      const u8 b = iop_ram[(table + 12 + i) & kIopRamMask];
      if (b == 0) break;
      name.push_back(static_cast<char>(b));
    }
    iop_register_library(name, table);
    c.gpr[kV0] = 0;
  });
  def("loadcore", 7, "ReleaseLibraryEntries", nothing);
  def("loadcore", 12, "QueryBootMode", nothing);
  def("loadcore", 27, "SetRebootTimeLibraryHandlingMode", nothing);
}

}  // namespace ps2::iop::kernel
