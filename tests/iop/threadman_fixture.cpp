/*
 * Drives the emulated IOP kernel from host code in two ways. Direct calls look an export up by
 * name in a fixed table, load the argument registers and dispatch it at once, acting on whichever
 * thread was made current by hand. Alternatively, small assembled programs reach the same exports
 * through trap words, run as spawned threads when the emulator is stepped, and record their
 * progress in a log. Both ways share the global CPU registers and scheduler state, so a test has
 * to choose the current thread before a direct call that depends on it.
 */
#include "tests/iop/threadman_fixture.h"

#include <sstream>
#include <stdexcept>

namespace threadman {

using ps2::iop::Cpu;
using ps2::iop::kA0;
using ps2::iop::kRa;
using ps2::iop::kV0;

namespace {

// Flattens the per-library lists into one, keeping their order. The entries keep only pointers to
// string literals, so they stay valid after the local lists are destroyed.
std::vector<Export> build_table() {
  struct Lib {
    const char* name;
    std::vector<std::pair<u32, const char*>> exports;
  };
  // Numbers are written out because they have gaps: thbase goes from 29 to 31, for example, so a
  // position in the list cannot stand in for the number. Names need to be unique across libraries,
  // since find_export stops at the first match and program turns each name into an assembler
  // label.
  const std::vector<Lib> libs = {
      {"sysmem",
       {{4, "AllocSysMemory"},
        {5, "FreeSysMemory"},
        {6, "QueryMemSize"},
        {7, "QueryMaxFreeMemSize"},
        {8, "QueryTotalFreeMemSize"},
        {9, "QueryBlockTopAddress"},
        {10, "QueryBlockSize"},
        {14, "Kprintf"}}},
      {"loadcore",
       {{4, "FlushIcache"},
        {5, "FlushDcache"},
        {6, "RegisterLibraryEntries"},
        {7, "ReleaseLibraryEntries"},
        {12, "QueryBootMode"},
        {27, "SetRebootTimeLibraryHandlingMode"}}},
      {"intrman",
       {{4, "RegisterIntrHandler"},
        {5, "ReleaseIntrHandler"},
        {6, "EnableIntr"},
        {7, "DisableIntr"},
        {8, "CpuDisableIntr"},
        {9, "CpuEnableIntr"},
        {17, "CpuSuspendIntr"},
        {18, "CpuResumeIntr"},
        {23, "QueryIntrContext"}}},
      {"thbase",
       {{4, "CreateThread"},
        {5, "DeleteThread"},
        {6, "StartThread"},
        {7, "StartThreadArgs"},
        {8, "ExitThread"},
        {9, "ExitDeleteThread"},
        {10, "TerminateThread"},
        {11, "iTerminateThread"},
        {12, "DisableDispatchThread"},
        {13, "EnableDispatchThread"},
        {14, "ChangeThreadPriority"},
        {15, "iChangeThreadPriority"},
        {16, "RotateThreadReadyQueue"},
        {17, "iRotateThreadReadyQueue"},
        {18, "ReleaseWaitThread"},
        {19, "iReleaseWaitThread"},
        {20, "GetThreadId"},
        {21, "CheckThreadStack"},
        {22, "ReferThreadStatus"},
        {23, "iReferThreadStatus"},
        {24, "SleepThread"},
        {25, "WakeupThread"},
        {26, "iWakeupThread"},
        {27, "CancelWakeupThread"},
        {28, "iCancelWakeupThread"},
        {29, "SuspendThread"},
        {31, "ResumeThread"},
        {33, "DelayThread"},
        {34, "GetSystemTime"},
        {35, "SetAlarm"},
        {36, "iSetAlarm"},
        {37, "CancelAlarm"},
        {38, "iCancelAlarm"},
        {39, "USec2SysClock"},
        {40, "SysClock2USec"},
        {41, "GetSystemStatusFlag"},
        {43, "GetSystemTimeLow"}}},
      {"thsemap",
       {{4, "CreateSema"},
        {5, "DeleteSema"},
        {6, "SignalSema"},
        {7, "iSignalSema"},
        {8, "WaitSema"},
        {9, "PollSema"},
        {11, "ReferSemaStatus"},
        {12, "iReferSemaStatus"}}},
      {"thevent",
       {{4, "CreateEventFlag"},
        {5, "DeleteEventFlag"},
        {6, "SetEventFlag"},
        {7, "iSetEventFlag"},
        {8, "ClearEventFlag"},
        {9, "iClearEventFlag"},
        {10, "WaitEventFlag"},
        {11, "PollEventFlag"},
        {12, "iPollEventFlag"},
        {13, "ReferEventFlagStatus"},
        {14, "iReferEventFlagStatus"}}},
      {"thmsgbx",
       {{4, "CreateMbx"},
        {5, "DeleteMbx"},
        {6, "SendMbx"},
        {7, "iSendMbx"},
        {8, "ReceiveMbx"},
        {9, "PollMbx"}}},
      {"thfpool",
       {{4, "CreateFpl"},
        {5, "DeleteFpl"},
        {6, "AllocateFpl"},
        {7, "pAllocateFpl"},
        {8, "ipAllocateFpl"},
        {9, "FreeFpl"}}},
      {"thvpool",
       {{4, "CreateVpl"},
        {5, "DeleteVpl"},
        {6, "AllocateVpl"},
        {7, "pAllocateVpl"},
        {8, "ipAllocateVpl"},
        {9, "FreeVpl"},
        {11, "ReferVplStatus"},
        {12, "iReferVplStatus"}}},
      {"sysclib", {{4, "setjmp"},           {5, "longjmp"},   {6, "_toupper"}, {7, "_tolower"},
                   {8, "look_ctype_table"}, {10, "memchr"},   {11, "memcmp"},  {12, "memcpy"},
                   {13, "memmove"},         {14, "memset"},   {15, "bcmp"},    {16, "bcopy"},
                   {17, "bzero"},           {19, "sprintf"},  {20, "strcat"},  {21, "strchr"},
                   {22, "strcmp"},          {23, "strcpy"},   {25, "index"},   {27, "strlen"},
                   {28, "strncat"},         {29, "strncmp"},  {30, "strncpy"}, {32, "strrchr"},
                   {34, "strstr"},          {35, "strtok"},   {36, "strtol"},  {38, "strtoul"},
                   {40, "_wmemcopy"},       {41, "_wmemset"}, {42, "vsprintf"}}},
      {"stdio", {{4, "printf"}, {6, "putchar"}, {7, "puts"}}},
      {"modload",
       {{7, "LoadStartModule"},
        {8, "StartModule"},
        {10, "LoadModuleBuffer"},
        {13, "SetCheckKelfPathCallback"},
        {16, "GetModuleIdList"},
        {18, "GetModuleIdListByName"},
        {17, "ReferModuleStatus"},
        {22, "SearchModuleByName"}}},
      {"vblank",
       {{4, "WaitVblankStart"},
        {5, "WaitVblankEnd"},
        {6, "WaitVblank"},
        {7, "WaitNonVblank"},
        {8, "RegisterVblankHandler"},
        {9, "ReleaseVblankHandler"}}},
      {"timrman",
       {{4, "AllocHardTimer"},
        {5, "ReferHardTimer"},
        {6, "FreeHardTimer"},
        {7, "SetTimerMode"},
        {8, "GetTimerStatus"},
        {9, "SetTimerCounter"},
        {10, "GetTimerCounter"},
        {11, "SetTimerCompare"},
        {16, "GetHardTimerIntrCode"},
        {20, "SetTimerHandler"},
        {22, "SetupHardTimer"},
        {23, "StartHardTimer"},
        {24, "StopHardTimer"}}},
      {"dmacman",
       {{16, "dmac_set_dpcr2"},
        {17, "dmac_get_dpcr2"},
        {28, "sceSetSliceDMA"},
        {32, "sceStartDMA"},
        {33, "sceSetDMAPriority"},
        {34, "sceEnableDMAChannel"},
        {35, "sceDisableDMAChannel"}}},
      {"heaplib",
       {{4, "CreateHeap"}, {5, "DeleteHeap"}, {6, "AllocHeapMemory"}, {7, "FreeHeapMemory"}}},
  };
  std::vector<Export> out;
  for (const Lib& l : libs)
    for (const auto& [n, name] : l.exports) out.push_back(Export{l.name, n, name});
  return out;
}

}  // namespace

// The table is built on the first call and lives until the process exits, so references into it,
// such as those from find_export, remain valid between tests.
const std::vector<Export>& resident_exports() {
  static const std::vector<Export> table = build_table();
  return table;
}

// Compares names alone, ignoring the library. An unknown name throws instead of returning a
// placeholder, so a misspelt export stops the test at once.
const Export& find_export(const std::string& name) {
  for (const Export& e : resident_exports())
    if (name == e.name) return e;
  throw std::runtime_error("no export " + name);
}

// Presetting v0 lets a test see whether the export wrote a result: with the default, 0xDEADBEEF
// coming back can mean that v0 was left untouched. The same value is returned, along with a
// recorded test failure, when the export is not registered.
u32 Fixture::call(const std::string& name, std::vector<u32> args, u32 v0) {
  const Export& e = find_export(name);
  const i32 id = hle_lookup(e.library, e.number);
  EXPECT_GE(id, 0) << name;
  if (id < 0) return 0xDEADBEEF;
  // Only a0 to a3 are filled, so arguments past the fourth are dropped. Unused registers are
  // zeroed to keep values from an earlier call from leaking in.
  for (size_t i = 0; i < args.size() && i < 4; ++i) iop_cpu.gpr[kA0 + i] = args[i];
  for (size_t i = args.size(); i < 4; ++i) iop_cpu.gpr[kA0 + i] = 0;
  iop_cpu.gpr[kRa] = iop_cpu.pc = 0x30000;
  iop_cpu.npc = 0x30004;
  iop_cpu.gpr[kV0] = v0;
  hle_dispatch(iop_cpu, static_cast<u32>(id));
  return iop_cpu.gpr[kV0];
}

// Creates and starts the thread, then switches to it by hand. No guest code is executed here;
// 0x30000 is the same address that call puts in pc and ra.
i32 Fixture::make_current(i32 priority) {
  const i32 t = iop_create_thread(0x30000, 0x800, priority, 0, 0, 0);
  iop_start_thread(t, 0, 0);
  enter(t);
  return t;
}

// Switches threads without running the scheduler. The id must exist, because the lookup result is
// dereferenced unchecked.
void Fixture::enter(i32 id) {
  if (IopThread* cur = iop_current_thread()) {
    // The live registers must be saved before they are overwritten below, or the outgoing thread
    // would lose its state. Only a running thread becomes ready; one that is already waiting keeps
    // its status.
    cur->context = iop_cpu;
    if (cur->status == kIopThreadRun) cur->status = kIopThreadReady;
  }
  IopThread& t = thread(id);
  t.status = kIopThreadRun;
  iop_cpu = t.context;
  iop_sched.current = id;
  // Drops any pending switch request, which could otherwise undo the choice just made.
  iop_sched.reschedule = false;
}

// Words go 4 bytes apart, so two words at 0x40000 fill 0x40000 and 0x40004. Returning the address
// lets a call be nested as an argument.
u32 Fixture::block(u32 at, std::vector<u32> words) {
  for (size_t i = 0; i < words.size(); ++i) iop_write32(at + 4 * static_cast<u32>(i), words[i]);
  return at;
}

u32 Fixture::program(u32 origin, const std::string& body) {
  // Registers the log hook on a fixture's first program, or again if the lookup no longer finds
  // it. The hook captures this fixture, so its entries land in this test's log_; thread id 0 there
  // means no thread was current.
  if (log_id_ == 0 || hle_lookup("test-threadman", 0) < 0) {
    log_id_ = hle_register("test-threadman", 0, [this](Cpu& c) {
      const IopThread* t = iop_current_thread();
      log_.emplace_back(t ? t->id : 0, c.gpr[kA0]);
    });
  }
  std::ostringstream src;
  // The nop fills the delay slot of jal. The stub words follow the code directly, one for Log and
  // one per registered export, so leave room for them when choosing origins for several programs.
  src << body << "\n jal ExitThread\n nop\n";
  src << "Log: .word " << (ps2::iop::kHleTrapWord | log_id_) << "\n";
  for (const Export& e : resident_exports()) {
    const i32 id = hle_lookup(e.library, e.number);
    // An export that is not registered gets no label, so a body cannot refer to it.
    if (id >= 0)
      src << e.name << ": .word " << (ps2::iop::kHleTrapWord | static_cast<u32>(id)) << "\n";
  }
  std::string error;
  const std::vector<u32> words = iopasm::assemble(src.str(), origin, &error);
  EXPECT_FALSE(words.empty()) << error;
  iopasm::load(words, origin);
  return origin;
}

// Unlike make_current, this leaves the current thread and live registers alone as far as its own
// steps go; the new thread gets its turn once the emulator is run.
i32 Fixture::spawn(u32 entry, i32 priority) {
  const i32 id = iop_create_thread(entry, 0x800, priority, 0, 0, 0);
  iop_start_thread(id, 0, 0);
  return id;
}

u32 Fixture::guest_fn(u32 at, std::function<void(Cpu&)> body) {
  // The counter is shared by all tests in the process and keeps rising, so each function gets its
  // own number, clear of the 0 used by the log hook.
  static u32 n = 100;
  const u32 id = hle_register("test-threadman", n++, std::move(body));
  iop_write32(at, ps2::iop::kHleTrapWord | id);
  return at;
}

}  // namespace threadman
