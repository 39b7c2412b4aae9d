#pragma once
// Memory and processor usage of this process, as the resource monitor asks for it.
#include <string>

namespace host {

class ApplicationMonitor {
public:
    // "Memory: %.2f MB | CPU: %.2f%%"
    static std::string getResourceUsage();
    // Resident memory in MiB from /proc/self/status; 0 when it cannot be read.
    static double getMemoryMegabytes();
    // Process CPU time since the previous call as a percentage of one processor (may exceed 100).
    static double getCPUUsagePercent();
    static std::string formatUsage(double memoryMb, double cpuPercent);
};

}  // namespace host
