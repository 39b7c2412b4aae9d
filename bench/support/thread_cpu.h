#pragma once
// The calling thread's processor time in milliseconds: on a busy machine the wall clock also
// counts the time the thread waited for a core, this does not.
#include <cstdio>
#include <ctime>

inline double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// How long the calling thread has waited on a run queue for a core, in milliseconds (the kernel's
// scheduler statistics; 0 where it keeps none). A stall that is neither this nor the thread's own
// processor time was spent blocked or asleep.
inline double threadRunQueueWaitMs() {
    FILE* f = std::fopen("/proc/thread-self/schedstat", "r");
    if (!f) return 0;
    unsigned long long run = 0, wait = 0;
    const bool read = std::fscanf(f, "%llu %llu", &run, &wait) == 2;
    std::fclose(f);
    return read ? double(wait) / 1e6 : 0;
}
