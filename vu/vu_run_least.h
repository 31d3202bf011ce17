#pragma once
// The "[vu0-stats]" line and, when asked, the VU0 recordings; end of run.
void vu0_stats();
