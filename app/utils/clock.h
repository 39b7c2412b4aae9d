#pragma once
// The library's one source of "now", so tests can set the time.
#include <QDateTime>
#include <chrono>
#include <functional>

namespace app {

class Clock {
public:
    static QDateTime now() { return override() ? override()() : QDateTime::currentDateTime(); }
    // Microseconds since the Unix epoch; millisecond steps while a test sets the time.
    static qint64 nowMicros() {
        if (override()) return override()().toMSecsSinceEpoch() * 1000;
        using namespace std::chrono;
        return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    }
    // Tests only: an empty function restores the system clock.
    static void setOverride(std::function<QDateTime()> fn) { override() = std::move(fn); }

private:
    static std::function<QDateTime()>& override() {
        static std::function<QDateTime()> fn;
        return fn;
    }
};

}  // namespace app
