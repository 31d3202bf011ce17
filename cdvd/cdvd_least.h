#pragma once
// The cdvdman library's installation; nothing registered yet.
namespace ps2::iop::kernel {
void install_cdvd();
}  // namespace ps2::iop::kernel
