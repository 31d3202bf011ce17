#pragma once
// The displayed picture: the field's display registers as a snapshot, its
// geometry, the software read-out with field blending, and the presents that
// travel to the render thread.
#include <vector>

#include "gs/display_regs.h"
#include "runtime/types.h"

namespace ps2::gs {

// What a field's display registers show.
struct DisplayGeometry {
  bool shown;     // a read circuit is enabled
  u32 circuit;    // 1 or 2
  u64 dispfb;
  u64 display;
  u32 lines;      // output lines before vertical magnification
  u32 width;
  u32 height;
  bool field_mode;  // SMODE2 INT and FFMD
};

// The privileged display registers now, FIELD in SMODE2 bit 63.
DisplayRegs display_snapshot();
DisplayGeometry display_geometry(const DisplayRegs& regs, bool pal);

// Emulation thread: posts the snapshot as Present and waits while more than
// two posted presents are unshown. Nothing without a GS ring.
void post_present();
// Presents posted and presents the drain has shown.
u32 presents_posted();
u32 presents_finished();
// Render thread: one Present shown.
void note_present_finished();

// Presents the field through the GPU; false without a presentation surface,
// true when there is nothing to show.
bool present_frame(const DisplayRegs& regs);
// Snapshots the display registers and presents them.
void present_current();
// The field's picture as RGBA words (red in bits 0-7, alpha 0xFF); false when
// there is none.
bool read_display(const DisplayRegs& regs, std::vector<u32>& pixels, u32& width, u32& height);
// As read_display, blended with the previous field in field mode.
bool read_display_deinterlaced(const DisplayRegs& regs, std::vector<u32>& pixels, u32& width,
                               u32& height);
bool read_current_display(std::vector<u32>& pixels, u32& width, u32& height);
bool read_current_display_deinterlaced(std::vector<u32>& pixels, u32& width, u32& height);
// The WebGPU presentation surface; false unless the GS renders with the GPU alone.
bool init_presenter(u32 kind, void* p0, void* p1, void* p2, void* p3, u32 pixel_width,
                    u32 pixel_height);
// Estimated GPU time so far, in milliseconds.
double gpu_time();

}  // namespace ps2::gs
