/*
 * Holds the single kernel state object that kstate hands out by reference.
 */
#include "kernel/kernel_state.h"

namespace ps2::kernel {

namespace {
KernelState g_kernel;
}  // namespace

KernelState& kstate() { return g_kernel; }

}  // namespace ps2::kernel
