#pragma once
#include "runtime/types.h"

// Where the host's time goes, per component; inert unless PS2_COST is set.
enum CostId : i32 {
  kCostEeDispatchRuntime = 0,
  kCostIopSync,
  kCostVu0Exact,
  kCostVu1Entry,
  kCostIopExecute,
  kCostIopHle,
  kCostGifGs,
  kCostDmac,
  kCostVif,
  kCostGpuSubmitCpu,
  kCostGpuPollWait,
  kCostGpuPresentCpu,
  kCostSwRaster,
  kCostSpu2Audio,
  kCostHostPresent,
  kCostHostPace,
  kCostVu0Dispatch,
  kCostIdCount
};

const char* cost_name(i32 id);

// Whether PS2_COST was present when first asked (read once per process).
bool cost_enabled();

namespace cost_detail {
// The once-taken answer, kept inline so a disabled scope costs one test.
inline const bool& enabled_flag() {
  static const bool enabled = cost_enabled();
  return enabled;
}
}  // namespace cost_detail

// A measured region: entered by the constructor, left by the destructor.
// Scopes nest per thread; each id sums its exclusive time and its entries.
class CostScope {
 public:
  explicit CostScope(i32 id) : enabled_(cost_detail::enabled_flag()), id_(id) {
    if (enabled_) enter();
  }
  ~CostScope() {
    if (enabled_) leave();
  }
  CostScope(const CostScope&) = delete;
  CostScope& operator=(const CostScope&) = delete;

 private:
  void enter();
  void leave();

  bool enabled_;
  i32 id_;
  CostScope* parent_ = nullptr;
  u64 child_ns_ = 0;
  u64 start_ns_ = 0;
};

// true: take the snapshot; false: print the differences since it.
void report_costs(bool start);

// The process-wide totals, for checks.
u64 cost_total_ns(i32 id);
u64 cost_total_calls(i32 id);
