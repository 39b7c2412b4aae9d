#pragma once
// The library's one source of "now", so tests can set the time.
#include <QDateTime>
#include <functional>

namespace app {

class Clock {
public:
    static QDateTime now() { return override() ? override()() : QDateTime::currentDateTime(); }
    // Tests only: an empty function restores the system clock.
    static void setOverride(std::function<QDateTime()> fn) { override() = std::move(fn); }

private:
    static std::function<QDateTime()>& override() {
        static std::function<QDateTime()> fn;
        return fn;
    }
};

}  // namespace app
