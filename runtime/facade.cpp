#include <atomic>
#include "runtime/facade.h"

#include <utility>

#include "gs/command_ring.h"
#include "gs/display.h"
#include "gs/gs.h"
#include "sio2/pad.h"
#include "sio2/pad_host.h"
#include "spu2/spu2.h"
#include "vu/vu_registry.h"

namespace ps2 {

void init_gs() { gs::init(); }

bool create_presenter(const SurfaceDescriptor& desc) {
  return gs::init_presenter(desc.kind, desc.p0, desc.p1, desc.p2, desc.p3, desc.pixel_width,
                            desc.pixel_height);
}

void resize_presenter(i32 width, i32 height) {
  // A negative size from the window system would read as a huge one.
  gpu_resize_surface(width < 0 ? 0u : static_cast<u32>(width),
                     height < 0 ? 0u : static_cast<u32>(height));
}

void present_gpu() { gs::present_current(); }

bool read_display_frame(std::vector<u32>& pixels, u32& width, u32& height) {
  return gs::read_current_display(pixels, width, height);
}

void post_frame() { gs::post_present(); }

void create_gs_ring() { gs::init_gs_ring(); }

void create_vif_ring() { vif_ring.allocate(CommandRing::kDefaultBytes); }

void wait_gs_ring(i32 ms) { gs_ring.wait(ms); }

void wake_gs_ring() { gs_ring.wake(); }

double thread_wait_ms(i32 role) { return role_wait_ms(role); }

u64 vu1_interpreted_calls() { return ::vu1_interpreted_calls(); }

double gpu_time_ms() { return gs::gpu_time(); }

void input_buttons(u16 buttons, int port) { pad_set_buttons(port, buttons); }

void input_tap(u16 bits, int port) { pad_latch_edges(port, bits); }

void input_axis(int axis, u8 value, int port) { pad_set_analog(port, axis, value); }

void input_pressure(int index, u8 value, int port) { pad_set_pressure(port, index, value); }

void input_connected(int port, bool connected) { pad_set_connected(port, connected); }

u16 input_rumble(int port) { return pad_get_rumble(port); }

void set_audio_sink(AudioSink sink) { spu2_set_sink(std::move(sink)); }

namespace {
// The VIF ring's write position right after the last fence completed: while
// it has not moved, the worker has nothing of ours left to finish.
std::atomic<u64> fenced_at{~0ull};
}  // namespace

void fence_vif_worker_if_posted() {
  if (vif_ring_active() && vif_ring.write_position() == fenced_at.load(std::memory_order_relaxed)) return;
  fence_vif_worker();
}

void fence_vif_worker() {
  // The worker owns what the fence hands over, and would wait for itself.
  if (thread_role() == 1 || !vif_ring_active()) return;
  // Read before posting: a count taken later could already include this fence.
  const u32 seen = worker_fence_count.load(std::memory_order_acquire);
  // Straight to the VIF ring: post_command would follow the caller's role.
  vif_ring.post(RingCommand::Fence, 0, 0, nullptr, 0);
  fenced_at.store(vif_ring.write_position(), std::memory_order_relaxed);
  wait_counter_change(worker_fence_count, seen);
}

}  // namespace ps2
