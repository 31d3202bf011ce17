#pragma once
#include <cstdint>
#include <string>

// Operating-system services beyond the standard library, and the file
// queries every part of the program shares (os_files.cpp, the same on every
// system).
namespace ps2::os {

// The size of the file at `path`; false, with `size` untouched, when the
// system cannot tell (no such file, no permission).
bool file_size(const std::string& path, std::uint64_t& size);

// CPU time used by this process so far (all threads, user and system), in
// seconds; 0 when the system cannot tell.
double process_cpu_seconds();

// Memory the process holds resident, in bytes; 0 when the system cannot tell.
std::uint64_t working_set_bytes();

// The processor the calling thread runs on right now; 0 when unknown.
unsigned current_processor();

// Reads the instruction pointer of one other thread while the process runs.
// Made on the thread to be sampled; sampled from any other thread.
class ThreadSampler {
 public:
  ThreadSampler() = default;
  ~ThreadSampler();
  ThreadSampler(const ThreadSampler&) = delete;
  ThreadSampler& operator=(const ThreadSampler&) = delete;

  // Takes the calling thread as the target; false when it cannot be sampled.
  bool attach_current_thread();
  void detach();
  bool attached() const { return attached_; }
  // The target's instruction pointer at this moment; false when it could not
  // be read (this sample is then skipped) and when called on the target
  // itself. Never allocates.
  bool sample(std::uint64_t& ip);

 private:
  bool attached_ = false;
  std::uintptr_t handle_ = 0;
};

struct ModuleInfo {
  std::uint64_t base = 0;
  std::string file;  // empty when unknown
};

// The loaded module (program or library image) that holds `address`; false
// (and base 0) when none does, as for heap and stack addresses.
bool module_of(std::uint64_t address, ModuleInfo& out);

// The base address of the program's own executable; 0 when unknown.
std::uint64_t program_base();

// The program module's instance handle as a window system wants it next to a
// native window (Windows); null where there is no such thing.
void* program_instance_handle();

}  // namespace ps2::os
