// Finishing work: the sync and the idle wait the GS asks for, and the
// end-of-run report. They sit above the submission, the transfers and the
// CLUT loads, which they flush and close.
#include <cstdio>

#include "gpu/gpu.h"
#include "gpu/gpu_batch.h"
#include "gpu/gpu_clut.h"
#include "gpu/gpu_decode.h"
#include "gpu/gpu_device.h"
#include "gpu/gpu_transfer.h"

using namespace ps2::gpu;
using namespace wgpu_enum;

namespace {

void on_work_done(uint32_t, WGPUStringView, void* u1, void*) {
  *static_cast<bool*>(u1) = true;
  gpu_request_end();
}

}  // namespace

void gpu_sync() {
  if (gpu_mode() == 0) return;
  gpu_commit_staged();
  gpu_flush();
  gpu_submit(nullptr);
}

void gpu_wait_idle() {
  if (gpu_mode() == 0) return;
  GpuDevice& d = gpu_device();
  gpu_commit_staged();
  gpu_flush();
  gpu_submit(nullptr);
  bool done = false;
  gpu_request_begin();
  d.api->wgpuQueueOnSubmittedWorkDone(
      d.queue, WGPUQueueWorkDoneCallbackInfo{nullptr, kCallbackAllowProcessEvents,
                                             reinterpret_cast<void*>(&on_work_done), &done, nullptr});
  gpu_poll_until(done);
}

void gpu_report_stats() {
  if (gpu_mode() == 0) return;
  const GpuDevice& d = gpu_device();
  gpu_clut_report_stats();
  gpu_decode_report_stats();
  gpu_clut_audit_close();
  std::fprintf(stderr, "[gpu] %llu submits, dispatches:", static_cast<unsigned long long>(d.stats.submits));
  for (i32 i = 0; i < kPipeCount; ++i)
    std::fprintf(stderr, " %s %llu", kGpuPipelineNames[i], static_cast<unsigned long long>(d.stats.dispatches[i]));
  std::fputc('\n', stderr);
}
