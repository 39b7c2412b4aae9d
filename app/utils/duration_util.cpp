/*
 * Formats millisecond counts as clock text, padding each field to two digits and leaving out the
 * hours field when it is zero.
 */
#include "duration_util.h"

namespace app {

QString DurationUtil::formatMilliseconds(std::optional<int64_t> milliseconds) {
    if (!milliseconds) return QStringLiteral("00:00");
    return formatDuration(std::chrono::milliseconds(*milliseconds));
}

QString DurationUtil::formatDuration(std::chrono::milliseconds duration) {
    using namespace std::chrono;
    auto two = [](int64_t n) { return QString::number(n).rightJustified(2, '0'); };
    // Hours are not wrapped, so 100 hours prints as "100:00:00". For example, 3,725,000 ms gives 1
    // h, 62 % 60 = 2 min and 3725 % 60 = 5 s, which prints as "01:02:05".
    int64_t hours = duration_cast<std::chrono::hours>(duration).count();
    int64_t minutes = duration_cast<std::chrono::minutes>(duration).count() % 60;
    int64_t seconds = duration_cast<std::chrono::seconds>(duration).count() % 60;
    if (hours == 0) return two(minutes) + ':' + two(seconds);
    return two(hours) + ':' + two(minutes) + ':' + two(seconds);
}

}  // namespace app
