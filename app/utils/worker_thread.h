#pragma once
// Worker threads of the recorder link. A worker runs one function on a thread of its own; it
// gets its inputs as values and talks to the event loop only through a SendPort. Stopping is
// cooperative: stop() asks, and the worker checks stopRequested() between its steps (a serial
// call under way completes first). The thread object deletes itself when the function returns, or
// with the application object when the event loop has ended first.
// Workers run at a lower priority than the event loop: on a busy machine, or one with few cores,
// the loop that draws the window and answers the user gets a core before a worker that reads or
// cuts a long transcript.
#include <QPointer>
#include <QString>
#include <QThread>
#include <functional>

namespace app {

class WorkerThread {
public:
    // How long the application object's end waits for a worker that is still running, unless the
    // worker's start gives its own bound.
    static constexpr int kEndWaitMs = 1000;
    // The end bound of a worker that lays out text: the application object's end waits until it
    // has stopped (at its next check), however long a busy machine makes that; left running, it
    // would use the fonts and palette that the process's exit destroys under it.
    static constexpr int kWaitUntilEnded = -1;
    // How much nicer than the event loop's thread a worker runs (at most the system's nicest).
    static constexpr int kNicenessAboveEventLoop = 5;
    // Starts `body` on a new thread named `name`; `finished` (optional) runs on the event loop
    // once the thread has ended. The application object's end waits up to `endWaitMs` for it
    // (`kWaitUntilEnded`: without a bound).
    static QPointer<QThread> start(const QString& name, std::function<void()> body, std::function<void()> finished = {},
                                   int endWaitMs = kEndWaitMs);
    static void stop(const QPointer<QThread>& thread);
    // On the worker: whether the event loop asked it to stop.
    static bool stopRequested();
    // On the worker: sleeps in short slices; false when a stop was asked meanwhile.
    static bool sleepUnlessStopped(int ms);
};

}  // namespace app
