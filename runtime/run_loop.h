#pragma once
// The emulation thread's loop and the once-per-field vertical blank.
#include <functional>
#include <string>

#include "runtime/types.h"

namespace ps2 {

// Turns until the run is halted, then writes the end-of-run reports; 0.
int run_emulation();

// The action of event 0: one field.
void vblank();

// Called with (is_load, ok) on the emulation thread once the request is served.
using StateOpCallback = std::function<void(bool is_load, bool ok)>;

// Posts a save (kind 0) or a load (kind 1) for the run loop; false while
// another request is pending or for any other kind, and then the callback is
// never called.
bool request_state_op(int kind, const std::string& path, StateOpCallback callback);

// The presentation options word, handed on to the presenter unchanged.
void set_blit_options(u32 value);
u32 blit_options();

// Installed by the host front end: presentation and pacing, once per field.
extern std::function<void()> frame_hook;

// One picture as a binary PPM (three low bytes of each pixel); false when the
// file cannot be created.
bool write_ppm(const std::string& path, const u32* pixels, u32 width, u32 height);

}  // namespace ps2
