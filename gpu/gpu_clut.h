#pragma once
// CLUT loads into GPU CLUT slots, the repeat-skip and CLUT-cache models and
// the CLUT audit. Render thread only.
#include "runtime/types.h"

namespace ps2::gpu {

struct GpuBatch;

// Called by the flush with the batch about to be drawn: audit records of
// its primitives in the audited frames.
void gpu_clut_audit_collect(const GpuBatch& b);
// Called by the submission after the work went out: audit records written,
// the cache model reduced to the current slot.
void gpu_clut_after_submit();
// The "[o1a]" and "[o1b]" end-of-run lines.
void gpu_clut_report_stats();
// Closes the audit file at the end of the run.
void gpu_clut_audit_close();

}  // namespace ps2::gpu
