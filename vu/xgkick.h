#pragma once
// XGKICK: a GIF packet out of VU data memory into path 1.
#include "runtime/types.h"

// Set while the check's reference run is in progress: kicks send nothing.
extern u8 vu_xgkick_silent;

// Native programs' kick: unit 0 uses VU0 data memory, any other VU1's.
void vu_xgkick(u32 vu, u32 qaddr);
// Copies the whole packet from `qaddr` up to its EOP tag (wrapping, at most
// `quadwords`) and hands it to the GIF at once.
void vu_send_gif_packet(const u8* data, u32 quadwords, u32 qaddr);
