/*
 * Reports this process's resident memory and processor load as one line of text. The CPU figure
 * keeps the previous call's clock readings, so it measures the time between two calls.
 */
#include "application_monitor.h"

#include <time.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>

namespace host {

std::string ApplicationMonitor::formatUsage(double memoryMb, double cpuPercent) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "Memory: %.2f MB | CPU: %.2f%%", memoryMb, cpuPercent);
    return buf;
}

double ApplicationMonitor::getMemoryMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            std::istringstream fields(line.substr(6));
            double kib = 0;
            // The line reads like "VmRSS:  12345 kB", so 12345 / 1024 gives about 12.06 MiB.
            if (fields >> kib) return kib / 1024.0;
        }
    }
    return 0.0;
}

double ApplicationMonitor::getCPUUsagePercent() {
    static std::mutex mutex;
    static double lastCpu = -1, lastWall = 0;
    timespec cpu{}, wall{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu) != 0 || clock_gettime(CLOCK_MONOTONIC, &wall) != 0) return 0.0;
    double cpuSec = double(cpu.tv_sec) + cpu.tv_nsec / 1e9;
    double wallSec = double(wall.tv_sec) + wall.tv_nsec / 1e9;
    std::lock_guard g(mutex);
    double percent = 0.0;
    // The first call only records a baseline and returns 0; after that, 0.5 s of CPU time over 2 s
    // of wall time gives 25%.
    if (lastCpu >= 0 && wallSec > lastWall) percent = (cpuSec - lastCpu) / (wallSec - lastWall) * 100.0;
    lastCpu = cpuSec;
    lastWall = wallSec;
    return percent < 0 ? 0.0 : percent;
}

std::string ApplicationMonitor::getResourceUsage() { return formatUsage(getMemoryMegabytes(), getCPUUsagePercent()); }

}  // namespace host
