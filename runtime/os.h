#pragma once

// Operating-system services beyond the standard library.
namespace ps2::os {

// CPU time used by this process so far (all threads, user and system), in
// seconds; 0 when the system cannot tell.
double process_cpu_seconds();

}  // namespace ps2::os
