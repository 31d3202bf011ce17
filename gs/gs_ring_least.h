#pragma once
// GS-side services of threaded mode: the drain of the GS ring, presentation
// and the GIF path-3 hold. They stand in until the GS display, the GPU
// presenter and the GIF paths exist.
#include <functional>
#include <vector>

#include "gs/display_regs.h"
#include "runtime/types.h"

namespace ps2::gs {

// Allocates the GS ring (32 MiB).
void init_gs_ring();

// Role 2. Executes GS ring records in order; before every eighth record it
// returns Budget once `budget_ms` has passed; a Present calls `on_frame`, is
// consumed, counts as finished and returns Presented; Empty when the ring is.
Rendered drain_commands(const std::function<void(const DisplayRegs&)>& on_frame, double budget_ms);

// Emulation thread: posts the display registers as Present and waits while
// more than two posted presents are unfinished. Nothing without a GS ring.
void post_present();
// Presents posted and presents the drain has finished.
u32 presents_posted();
u32 presents_finished();

// Presents the field through the GPU.
void present_frame(const DisplayRegs& regs);
// Snapshots the display registers and presents them through the GPU.
void present_current();
// The field's picture; false when there is nothing to show.
bool read_display_deinterlaced(const DisplayRegs& regs, std::vector<u32>& pixels, u32& width,
                               u32& height);
// The WebGPU presentation surface; false unless the GS renders with the GPU alone.
bool init_presenter(u32 kind, void* p0, void* p1, void* p2, void* p3, u32 pixel_width,
                    u32 pixel_height);

}  // namespace ps2::gs

// Clears the path-3 hold state, keeping the mask.
void gif_clear_path3_hold();
// Releases held path-3 packets unless path 3 is masked.
void gif_resume_path3();
