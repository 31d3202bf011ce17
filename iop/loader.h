#pragma once
// The IRX loader: loads a relocatable IOP module into the heap, relocates it,
// links its imports and starts it on a thread of its own.
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "runtime/types.h"

struct IopModule {
  i32 id = 0;
  std::string name;
  u32 base = 0;
  u32 size = 0;  // image size n; the heap block is n + 64 bytes
  u32 entry = 0;
  u32 gp = 0;
};

// Told (module id, entry function's result) when the module's thread returns.
using IopModuleStarted = std::function<void(i32 module_id, i32 result)>;

// Loads and, when that worked, starts the module; the id or -1.
i32 iop_load_module(std::span<const u8> image, const std::string& path, std::string_view args,
                    IopModuleStarted on_started);
// Loads without starting; the id or -1 (with the reason on stderr).
i32 iop_load_irx(std::span<const u8> image, const std::string& path);
// The module name a path gives: cdrom0:\MODULES\PADDRV.IRX;1 -> PADDRV.
std::string iop_module_name(std::string_view path);

std::map<i32, IopModule>& iop_module_map();
// The path each module was loaded under (argv[0]); not saved.
std::map<i32, std::string>& iop_module_paths();
// Next module id; the boot sets it to 1.
i32& iop_module_id_counter();
// Empties both tables and sets the counter to 1.
void iop_modules_clear();

// The end-of-run module and thread lines.
void iop_dump();

namespace ps2::iop {
// Builds argv and starts the module's entry on a new thread (priority 8,
// stack 0x4000); false for an unknown module or one without an entry.
bool start_module(i32 module_id, std::string_view args, IopModuleStarted on_started);
}  // namespace ps2::iop
