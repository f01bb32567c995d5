// Keeps the program's threads off real-time scheduling.
//
// The media library asks for SCHED_FIFO for nearly every thread it starts (its encoder threads at
// priority 49, its audio threads at 98) and quietly carries on when that is refused, as it is for
// most desktop users. Where it is granted (a user allowed real-time priorities for audio work, a
// program run as root) its video encoder threads spin at real-time priority while they wait for
// each other: on a small machine they starve every other thread of the program and of the desktop
// (measured on two cores: no screen-share frame left the machine, the window stopped answering).
// So the program gives up real-time scheduling once, at start, before it starts any thread:
//   - RLIMIT_RTPRIO's soft limit becomes 0 (the process-wide allowance of unprivileged threads);
//   - CAP_SYS_NICE, which overrides that limit, leaves the effective and permitted sets. Those sets
//     belong to a thread and are inherited by the threads it starts, hence "before any thread".
// Ordinary priorities and nice values are untouched; programs started later get the limit but
// take capabilities anew from what they are.
#pragma once

#include "core/core_result.h"

namespace vostral::platform {

// Gives up real-time scheduling for the calling thread, the threads it starts from now on and
// the process's resource limit.
[[nodiscard]] ErrorOr<void> forgo_realtime_scheduling();

} // namespace vostral::platform
