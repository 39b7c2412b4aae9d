#pragma once
// Waiting in a screen benchmark with the event loop blocking as the program's does (a wait that
// polls would add its own wake-ups to every figure): until a condition, checked at each signal of
// a sender, with a watchdog that stops the run (a figure measured past it would be wrong).
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>

template <typename Sender, typename Signal> void runUntil(const Sender* sender, Signal signal,
                                                          const std::function<bool()>& done, const char* what,
                                                          int timeoutMs = 600000) {
    QEventLoop loop;
    QObject::connect(sender, signal, &loop, [&] {
        if (done()) loop.quit();
    });
    bool timedOut = false;
    QTimer::singleShot(timeoutMs, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    if (!done()) loop.exec();
    if (timedOut) {
        std::fprintf(stderr, "benchmark stopped: timed out waiting for %s\n", what);
        std::exit(1);
    }
}

// The event loop for `ms`.
inline void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
