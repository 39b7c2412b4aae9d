#pragma once
// Waiting in a benchmark: a figure measured past a wait that timed out would be a wrong figure,
// so the run stops with a message instead.
#include <QTest>
#include <cstdio>
#include <cstdlib>

template <typename Condition> void waitOrStop(Condition condition, int timeoutMs, const char* what) {
    if (QTest::qWaitFor(condition, timeoutMs)) return;
    std::fprintf(stderr, "benchmark stopped: timed out waiting for %s\n", what);
    std::exit(1);
}
