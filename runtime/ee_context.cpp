/*
 * Holds the live EE context and copies the general, floating-point and related registers between
 * it and a thread's stored context.
 */
#include "runtime/ee_context.h"

#include <cstring>

namespace ps2 {

EeContext live_context{};

void ee_context_to_thread(const EeContext& live, EeThreadContext& thread) {
  std::memcpy(thread.gpr, live.gpr, sizeof thread.gpr);
  thread.hi = live.hi;
  thread.lo = live.lo;
  thread.sa = live.sa;
  thread.pc = live.pc & ~1u;  // an unwind request is never stored with a thread
  std::memcpy(thread.fpr, live.fpr, sizeof thread.fpr);
  thread.acc = live.acc;
  thread.fcr31 = live.fcr31;
}

// The live cop0 and vu0 state is not written here, so it carries over from one thread to the next.
void ee_context_from_thread(EeContext& live, const EeThreadContext& thread) {
  std::memcpy(live.gpr, thread.gpr, sizeof live.gpr);
  live.hi = thread.hi;
  live.lo = thread.lo;
  live.sa = thread.sa;
  live.pc = thread.pc;
  std::memcpy(live.fpr, thread.fpr, sizeof live.fpr);
  live.acc = thread.acc;
  live.fcr31 = thread.fcr31;
}

}  // namespace ps2
