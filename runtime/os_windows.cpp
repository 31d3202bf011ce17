/*
 * Answers the process and module queries through the Win32 API, and samples another thread by
 * suspending it. Attaching stores a real handle to the calling thread, which the sampler owns
 * until detach closes it. Sampling suspends that thread, reads its control registers and resumes
 * it before looking at the result.
 */
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <psapi.h>

#ifdef _MSC_VER
#pragma comment(lib, "psapi.lib")
#endif

#include "runtime/os.h"

namespace ps2::os {

namespace {
// FILETIME counts 100-nanosecond ticks.
double filetime_seconds(const FILETIME& t) {
  // The two halves are joined into one 64-bit count: a low part of 10000000 with a high part of 0
  // is 1 second.
  ULARGE_INTEGER v;
  v.LowPart = t.dwLowDateTime;
  v.HighPart = t.dwHighDateTime;
  return static_cast<double>(v.QuadPart) * 1e-7;
}
}  // namespace

double process_cpu_seconds() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0.0;
  return filetime_seconds(kernel) + filetime_seconds(user);
}

std::uint64_t working_set_bytes() {
  PROCESS_MEMORY_COUNTERS pmc{};
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof(pmc))) return 0;
  return static_cast<std::uint64_t>(pmc.WorkingSetSize);
}

unsigned current_processor() { return static_cast<unsigned>(GetCurrentProcessorNumber()); }

ThreadSampler::~ThreadSampler() { detach(); }

bool ThreadSampler::attach_current_thread() {
  detach();  // a second attach must not leak the first handle
  // GetCurrentThread returns a pseudo handle that means whichever thread uses it, so the sampling
  // thread needs a real duplicate.
  HANDLE real = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &real,
                       THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION, FALSE, 0))
    return false;
  handle_ = reinterpret_cast<std::uintptr_t>(real);
  attached_ = true;
  return true;
}

// Clearing attached_ makes a second call harmless to the handle, so the destructor may follow an
// explicit detach.
void ThreadSampler::detach() {
  if (attached_) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  attached_ = false;
  handle_ = 0;
}

bool ThreadSampler::sample(std::uint64_t& ip) {
  if (!attached_) return false;
  HANDLE h = reinterpret_cast<HANDLE>(handle_);
  // A thread that suspends itself never wakes to resume.
  if (GetThreadId(h) == GetCurrentThreadId()) return false;
  if (SuspendThread(h) == static_cast<DWORD>(-1)) return false;
  // Nothing between suspend and resume may allocate or take a lock: the stopped thread could be
  // holding it, and neither would move again.
  CONTEXT ctx{};
  ctx.ContextFlags = CONTEXT_CONTROL;
  const BOOL ok = GetThreadContext(h, &ctx);
  ResumeThread(h);
  // Tested only after ResumeThread, so a failed read does not leave the target suspended.
  if (!ok) return false;
#if defined(_M_X64) || defined(__x86_64__)
  ip = ctx.Rip;
#elif defined(_M_ARM64) || defined(__aarch64__)
  ip = ctx.Pc;
#else
  ip = ctx.Eip;
#endif
  return true;
}

bool module_of(std::uint64_t address, ModuleInfo& out) {
  out.base = 0;
  out.file.clear();
  // A null name means the program itself, whatever the flags say.
  if (address == 0) return false;
  // Only addresses inside a loaded image count: heap and stack have an
  // allocation base too, but no module.
  HMODULE module = nullptr;
  // UNCHANGED_REFCOUNT takes no reference on the module, so there is none to release.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(address)), &module) ||
      !module)
    return false;
  out.base = reinterpret_cast<std::uintptr_t>(module);
  char name[MAX_PATH + 1] = {};
  const DWORD n = GetModuleFileNameA(module, name, MAX_PATH);
  // A result of MAX_PATH means the name was cut; it is then left empty, while the base still
  // counts as found.
  if (n > 0 && n < MAX_PATH) out.file.assign(name, n);
  return true;
}

std::uint64_t program_base() { return reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr)); }

void* program_instance_handle() { return GetModuleHandleW(nullptr); }

}  // namespace ps2::os
#endif
