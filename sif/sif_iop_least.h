#pragma once
// The SIF's IOP side; nothing installed yet.
namespace ps2::sif {
void install_iop_side();
}  // namespace ps2::sif
