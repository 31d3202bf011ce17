#pragma once
// Per-command counts of VIF0 and VIF1; end of run.
void vif_stats();
