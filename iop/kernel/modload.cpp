// modload: loading and starting modules.
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "cdvd/cdvdman.h"
#include "iop/bus.h"
#include "iop/cpu.h"
#include "iop/hle.h"
#include "iop/kernel/console.h"
#include "iop/kernel/kernel.h"
#include "iop/loader.h"
#include "iop/threads.h"

using ps2::iop::Cpu;
using ps2::iop::kA0;
using ps2::iop::kA1;
using ps2::iop::kA2;
using ps2::iop::kA3;
using ps2::iop::kSp;
using ps2::iop::kV0;

namespace {

// Answered when an image can't be read or loaded.
constexpr i32 kErrLoad = -201;
// Answered when a start fails or no thread is running, and also by the two lookups below that find
// no module.
constexpr i32 kErrStart = -202;

void ret(Cpu& c, i32 v) { c.gpr[kV0] = static_cast<u32>(v); }

// The argument bytes, NULs included; empty unless the exact range is in RAM.
std::string argument_block(u32 length, u32 address) {
  if (length == 0 || address == 0) return {};
  // Drops the top three address bits, so 0x80100000 and 0xA0100000 both give 0x00100000. The sum
  // below is 64-bit, so a huge length can't wrap round and pass the test.
  const u32 at = address & 0x1FFFFFFFu;
  if (u64{at} + length > kIopRamSize) return {};
  return std::string(reinterpret_cast<const char*>(&iop_ram[at]), length);
}

// Stores the start result and wakes the caller with the module's id.
IopModuleStarted completion(i32 caller, u32 result_address) {
  // The thread is captured by id, not by pointer, because it may be deleted before the module's
  // start ends. The wait_kind test then keeps a thread that was released meanwhile, and now waits
  // for something else, from being woken by mistake.
  return [caller, result_address](i32 module_id, i32 result) {
    if (result_address != 0) iop_write32(result_address, static_cast<u32>(result));
    IopThread* t = iop_find_thread(caller);
    if (t && t->wait_kind == kIopWaitModule) iop_wake(*t, module_id);
  };
}

std::string lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative char values
  // other than EOF.
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

// Ids of the modules whose name equals `name`, case-blind, ascending.
std::vector<i32> modules_named(u32 name_address) {
  const std::string want = lower(iop_read_string(name_address, 64));
  std::vector<i32> ids;
  for (const auto& [id, m] : iop_module_map()) {
    if (lower(m.name) == want) ids.push_back(id);
  }
  return ids;
}

}  // namespace

namespace ps2::iop::kernel {

void install_modload() {
  hle_set_library_version("modload", 0x102);
  // 18 comes before 17 in the table, and so in the ids.
  for (u32 number : {7, 8, 10, 13, 16, 18, 17, 22}) hle_id_for("modload", number);

  def("modload", 7, "LoadStartModule", [](Cpu& c) {
    // The call blocks its caller until the module has started, so it needs a current thread to put
    // to sleep.
    const IopThread* self = iop_current_thread();
    if (!self) return ret(c, kErrStart);
    const std::string args = argument_block(c.gpr[kA1], c.gpr[kA2]);
    const std::string path = iop_read_string(c.gpr[kA0], 256);
    const i32 id = iop_read_module(path, args, completion(self->id, c.gpr[kA3]));
    // On failure the caller goes on at once with an error. Otherwise it blocks below, and the
    // module id reaches it through the wake in completion.
    if (id < 0) return ret(c, kErrLoad);
    iop_block(c, kIopWaitModule, 0);
  });
  def("modload", 8, "StartModule", [](Cpu& c) {
    // The fifth argument lies on the stack at sp + 16, above the 16 bytes the MIPS calling
    // convention reserves for a0-a3.
    const u32 result_address = iop_read32(c.gpr[kSp] + 16);
    const IopThread* self = iop_current_thread();
    if (!self) return ret(c, kErrStart);
    const std::string args = argument_block(c.gpr[kA2], c.gpr[kA3]);
    if (!ps2::iop::start_module(static_cast<i32>(c.gpr[kA0]), args,
                                completion(self->id, result_address))) {
      return ret(c, kErrStart);
    }
    iop_block(c, kIopWaitModule, 0);
  });
  def("modload", 10, "LoadModuleBuffer", [](Cpu& c) {
    const u32 p = c.gpr[kA0] & 0x1FFFFFFFu;
    if (p > kIopRamMask) return ret(c, kErrLoad);
    // The call brings no length, so the image is taken as everything from p to the end of RAM. It
    // is a copy, so writes to RAM during the load can't change the bytes being parsed. The module
    // is loaded but not started.
    const std::vector<u8> image(iop_ram + p, iop_ram + kIopRamSize);
    const i32 id = iop_load_irx(std::span<const u8>(image.data(), image.size()), "buffer");
    ret(c, id < 0 ? kErrLoad : id);
  });
  def("modload", 13, "SetCheckKelfPathCallback", [](Cpu& c) { ret(c, 0); });
  def("modload", 16, "GetModuleIdList", [](Cpu& c) {
    u32 count = 0;
    for (const auto& entry : iop_module_map()) {
      // The count runs on past the caller's capacity. With five modules and a1 = 2, two ids are
      // written and 5 is stored through a2, so the caller can tell that its list was short.
      if (count < c.gpr[kA1]) iop_write32(c.gpr[kA0] + 4 * count, static_cast<u32>(entry.first));
      ++count;
    }
    if (c.gpr[kA2] != 0) iop_write32(c.gpr[kA2], count);
    ret(c, 0);
  });
  def("modload", 18, "GetModuleIdListByName", [](Cpu& c) {
    const std::vector<i32> ids = modules_named(c.gpr[kA0]);
    // Writes at most a2 ids, while the count stored through a3 is the full number of matches.
    for (u32 i = 0; i < ids.size() && i < c.gpr[kA2]; ++i) {
      iop_write32(c.gpr[kA1] + 4 * i, static_cast<u32>(ids[i]));
    }
    if (c.gpr[kA3] != 0) iop_write32(c.gpr[kA3], static_cast<u32>(ids.size()));
    ret(c, 0);
  });
  def("modload", 17, "ReferModuleStatus", [](Cpu& c) {
    const auto it = iop_module_map().find(static_cast<i32>(c.gpr[kA0]));
    if (it == iop_module_map().end()) return ret(c, kErrStart);
    const IopModule& m = it->second;
    u8 record[80] = {};
    // The name field is 56 bytes, and at most 55 are copied into the zeroed record, so a NUL
    // always follows.
    std::memcpy(record, m.name.data(), m.name.size() < 55 ? m.name.size() : 55);
    const u32 words[6] = {static_cast<u32>(m.id), 0, m.entry, m.gp, m.base, m.size};
    for (int i = 0; i < 6; ++i) {
      // The six words fill bytes 56 to 79, lowest byte first whatever the host's byte order; a gp
      // of 0x00012340 is stored as 40 23 01 00.
      for (int b = 0; b < 4; ++b) record[56 + 4 * i + b] = static_cast<u8>(words[i] >> (8 * b));
    }
    // Cut at the end of RAM rather than wrapping to its start.
    iop_ram_store(c.gpr[kA1], record, sizeof record);
    ret(c, 0);
  });
  def("modload", 22, "SearchModuleByName", [](Cpu& c) {
    const std::vector<i32> ids = modules_named(c.gpr[kA0]);
    // Ids come in ascending order, so with several modules of one name the lowest id is answered.
    ret(c, ids.empty() ? kErrStart : ids.front());
  });
}

}  // namespace ps2::iop::kernel
