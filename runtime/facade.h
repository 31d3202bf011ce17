#pragma once
// What the host front end calls to reach the machine: one thin forwarder per
// need, so the host never touches the GS, the rings, the SPU2 or the pads.
// The drain and the worker body (`render_pending`, `vif_worker_main`) and the
// worker's wait (`vu_worker_wait_ms`) come with runtime/vif_worker.h.
#include <vector>

#include "gpu/gpu.h"
#include "runtime/types.h"
#include "runtime/vif_worker.h"
#include "spu2/spu2.h"

namespace ps2 {

// Display and presentation.
void init_gs();
// True when the GPU presentation surface was made; false: present through SDL.
bool create_presenter(const SurfaceDescriptor& desc);
void resize_presenter(i32 width, i32 height);
void present_gpu();
bool read_display_frame(std::vector<u32>& pixels, u32& width, u32& height);
// Threaded mode, from the frame hook: posts the field and paces.
void post_frame();

// Rings and threads.
void create_gs_ring();
// From then on the emulation thread's posts go to the worker.
void create_vif_ring();
void wait_gs_ring(i32 ms);
void wake_gs_ring();

// Statistics.
// Role 0 emulation, 1 worker, 2 render.
double thread_wait_ms(i32 role);
u64 vu1_interpreted_calls();
double gpu_time_ms();

// Pads (ports 0 and 1; note the argument orders) and audio.
void input_buttons(u16 buttons, int port);
// Latched until the next pad poll.
void input_tap(u16 bits, int port);
void input_axis(int axis, u8 value, int port);
void input_pressure(int index, u8 value, int port);
void input_connected(int port, bool connected);
// Bit 0 the small motor, bits 8-15 the large motor's level.
u16 input_rumble(int port);
void set_audio_sink(AudioSink sink);

// When the worker runs: posts Fence straight to the VIF ring and returns once
// the worker has executed it, so everything posted before has run. Nothing
// without a VIF ring, and nothing on the worker itself (it owns what the fence
// hands over).
void fence_vif_worker();
// The same, unless nothing was posted to the VIF ring since the last fence:
// for the emulation thread's accesses to VU1 memory, which are frequent.
void fence_vif_worker_if_posted();

}  // namespace ps2
