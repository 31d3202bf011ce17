#pragma once
// A booted IOP for the thread-manager tests: exports called by name as a
// module's stub would, threads made current by hand, and small thread
// programs assembled at test time that call exports through trap stubs.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "iop/boot.h"
#include "iop/bus.h"
#include "iop/clock.h"
#include "iop/cpu.h"
#include "iop/hle.h"
#include "iop/iop_run.h"
#include "iop/threads.h"
#include "iop/trace.h"
#include "tests/iop/iop_asm.h"

namespace threadman {

struct Export {
  const char* library;
  u32 number;
  const char* name;
};

// Every resident export in registration order.
const std::vector<Export>& resident_exports();
// The export of that name (thread libraries, vblank and timrman).
const Export& find_export(const std::string& name);

class Fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    iop_set_trace(false, false);
    iop_reset();
    log_.clear();
  }
  void TearDown() override { iop_set_trace(false, false); }

  // Calls an export with the live registers; returns v0.
  static u32 call(const std::string& name, std::vector<u32> args = {}, u32 v0 = 0xDEADBEEF);

  // A thread of that priority made current and running, the live registers
  // its own; the thread that was current is left ready.
  static i32 make_current(i32 priority = 10);
  // Makes an existing thread current and running.
  static void enter(i32 id);
  static IopThread& thread(i32 id) { return *iop_find_thread(id); }
  static u32 saved_v0(i32 id) { return thread(id).context.gpr[ps2::iop::kV0]; }

  // Writes words at `at` and returns `at`.
  static u32 block(u32 at, std::vector<u32> words);

  // Assembles `body` at `origin`: `jal Name` reaches export Name through a
  // trap stub, `jal Log` appends (thread, a0) to log_. The thread ends with
  // ExitThread after the body.
  u32 program(u32 origin, const std::string& body);
  // A started thread running `entry`.
  static i32 spawn(u32 entry, i32 priority);
  static void run_cycles(u64 iop_cycles) { iop_run(iop_cycles * 8); }

  // A guest function at `at` whose only instruction traps to `body`.
  static u32 guest_fn(u32 at, std::function<void(ps2::iop::Cpu&)> body);

  std::vector<std::pair<i32, u32>> log_;

 private:
  u32 log_id_ = 0;
};

}  // namespace threadman
