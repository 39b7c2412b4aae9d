#pragma once
// Recording lengths as "mm:ss", or "hh:mm:ss" from one hour on.
#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>

namespace app {

class DurationUtil {
public:
    // Nothing gives "00:00".
    static QString formatMilliseconds(std::optional<int64_t> milliseconds);
    static QString formatDuration(std::chrono::milliseconds duration);
};

}  // namespace app
