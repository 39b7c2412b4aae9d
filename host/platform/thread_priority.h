#pragma once
// Raises one thread of this process above the ordinary ones, as far as an unprivileged desktop
// program may: real-time round-robin where the process may ask for it itself (RLIMIT_RTPRIO or the
// privilege), else through RealtimeKit on the system bus, else a lower nice value within
// RLIMIT_NICE. A thread that gets none of these stays as it was. One log line says which it got.
#include <sys/types.h>

#include <string>

namespace host {

enum class ThreadPriority { RealTime, HighPriority, Normal };

// `tid`: the thread's id as the kernel knows it (gettid); `what`: the thread's name in the log.
ThreadPriority raiseThreadPriority(pid_t tid, const std::string& what);

}  // namespace host
