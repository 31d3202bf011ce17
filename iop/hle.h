#pragma once
// The HLE registry: every resident IOP library export is a host handler found
// by (library, export number) and reached through the trap word
// 0xFC000000 | id that the loader and the kernel stubs write into IOP RAM.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/types.h"

namespace ps2::iop {

struct Cpu;

using HleHandler = std::function<void(Cpu&)>;

struct HleEntry {
  std::string library;
  u32 export_number = 0;
  HleHandler handler;
};

struct KernelStub {
  u32 address = 0;
  u32 id = 0;
};

inline constexpr u32 kHleTrapWord = 0xFC000000u;

}  // namespace ps2::iop

// A pair already present keeps its id and takes the new handler; a new pair
// is appended and its id is its index.
u32 hle_register(std::string_view library, u32 export_number, ps2::iop::HleHandler handler);

// The id of a registered pair, or -1; adds nothing.
i32 hle_lookup(std::string_view library, u32 export_number);

// Runs entry `id` (the trap word's low 26 bits); an id past the registry is
// the fault "bad HLE id".
void hle_dispatch(ps2::iop::Cpu& cpu, u32 id);

// Registers `handler` under ("kernel", 4096 + registry size) and writes its
// trap word into 16 fresh bytes of the kernel area; returns their address.
u32 hle_kernel_stub(ps2::iop::HleHandler handler);

// RegisterLibraryEntries: a guest library's export table.
void iop_register_library(std::string_view name, u32 table);
// A resident (host) library and its version word.
void hle_set_library_version(std::string_view name, u32 version);

// The "[iop-hle]" line of a library export, with --trace-iop-hle.
void hle_trace(const char* library, const char* export_name, const ps2::iop::Cpu& cpu);

// The placeholder body of an export without a host body.
void hle_missing_export(const std::string& library, u32 export_number, ps2::iop::Cpu& cpu);

// Read access to the tables (loader, state section, dumps, checks).
const std::vector<ps2::iop::HleEntry>& hle_registry();
const std::vector<ps2::iop::KernelStub>& hle_kernel_stubs();
const std::map<std::string, u32>& iop_guest_libraries();
const std::map<std::string, u32>& hle_library_versions();
// Guest library table as a state load restores it.
void iop_set_guest_libraries(std::map<std::string, u32> table);

// Empties the registry, its index, the stub list, the version table and the
// guest library table (the boot's first step). The missing-export set stays.
void hle_clear();

namespace ps2::iop::kernel {

// The id of a pair; an unknown pair gets a placeholder entry first.
u32 hle_id_for(std::string_view library, u32 export_number);

}  // namespace ps2::iop::kernel
