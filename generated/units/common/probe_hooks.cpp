// The hooks of the probed units: null (or the production behaviour) until a
// harness installs its own, so that a program linking the probed units runs
// as one linking the plain ones.
#include "generated/helpers/kit.h"
#include "generated/units/common/key_stream.h"
#include "runtime/fast_forward.h"

namespace kit {
void (*probe_hook)(EeContext&, u32) = nullptr;
void (*probe_frame_hook)(int) = nullptr;
void (*store_hook)(u32, u32) = nullptr;
u32 (*frame_wait_hook)(EeContext&, u32) = &ps2::fast_forward_wait_loop;
const key_stream::Constants* key_stream_constants = &key_stream::kGame;
}  // namespace kit

// Unit 0x340000's VU0 call-outs, for a test that follows them.
void (*unit_00340000_callout_probe)(EeContext&, const char*, u32) = nullptr;
