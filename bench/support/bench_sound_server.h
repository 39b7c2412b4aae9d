#pragma once
// A private sound server for a benchmark, as a user's machine has one; a server that cannot start
// stops the run with a message.
#include <cstdio>
#include <cstdlib>

#include "pulse_server.h"

inline void startOrStop(testing_support::PulseServer& sound) {
    QString error;
    if (sound.start(&error)) return;
    std::fprintf(stderr, "benchmark stopped: no sound server: %s\n", qPrintable(error));
    std::exit(1);
}
