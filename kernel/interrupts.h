#pragma once

namespace ps2::kernel {

// Whether the kernel has an interrupt, a fired alarm or a thread switch to
// deliver; asked at every budget check of translated code.
bool interrupt_pending();

}  // namespace ps2::kernel
