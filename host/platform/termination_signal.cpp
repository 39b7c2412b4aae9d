#include "termination_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

namespace host {
namespace {

int terminationPipe[2] = {-1, -1};

void onTermination(int) {
    char b = 1;
    // Only async-signal-safe calls here; the event loop does the rest.
    [[maybe_unused]] ssize_t n = write(terminationPipe[1], &b, 1);
}

}  // namespace

void quitOnTerminationSignal() {
    if (terminationPipe[0] >= 0 || pipe2(terminationPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char b;
        while (read(terminationPipe[0], &b, 1) > 0) {}
        // exit(), not quit(): quit() first asks the windows to close, and the main window
        // refuses (closing only hides it).
        QCoreApplication::exit(0);
    });
    struct sigaction action {};
    action.sa_handler = onTermination;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace host
