#pragma once
// The calling thread's processor time in milliseconds: on a busy machine the wall clock also
// counts the time the thread waited for a core, this does not.
#include <ctime>

inline double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}
