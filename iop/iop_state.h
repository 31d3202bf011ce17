#pragma once
// The "iop" save-state section: the live registers, IOP RAM, the kernel
// tables ("iopkern") and the IOP's own sections nested inside it.
namespace ps2::state {
class Stream;
}
struct IopThread;
struct IopModule;

// Saving is refused inside a guest call ("the IOP is inside a guest call")
// and while a module's entry runs ("an IOP module is still starting").
void iop_serialize(ps2::state::Stream& s);
// "iopkern": threads, modules, guest libraries, heap, interrupt handlers,
// events and scalars; a load re-links every import stub by name and export.
void iop_kernel_serialize(ps2::state::Stream& s);
void iop_thread_serialize(ps2::state::Stream& s, IopThread& t);
void iop_module_serialize(ps2::state::Stream& s, IopModule& m);
