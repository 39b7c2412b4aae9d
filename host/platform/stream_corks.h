#pragma once
// Corks (stops) or uncorks (starts) streams of one connection together: the requests go out
// back to back and are waited for at once, so the server stops or starts each stream at the
// same moment. A recording's pause then takes the same stretch from the microphone as from the
// system audio, and the two keep their places against each other.
#include <pulse/pulseaudio.h>

#include <functional>
#include <memory>
#include <vector>

#include "pulse_connection.h"

namespace host {

class StreamCorks {
public:
    using Answer = std::function<void(bool success)>;

    // Holds the connection's lock until finish().
    explicit StreamCorks(PulseConnection& connection);
    ~StreamCorks();
    StreamCorks(const StreamCorks&) = delete;
    StreamCorks& operator=(const StreamCorks&) = delete;

    PulseConnection& connection() const { return _connection; }
    // Sends the request now; `answer` learns the outcome in finish().
    void add(pa_stream* stream, bool corked, Answer answer);
    // Waits for every answer and hands each on, then releases the lock.
    void finish();
    // One stream's request on its own: `request` adds it (or nothing) and sets its result, which
    // comes back once it has been answered.
    template <typename Request> static bool alone(PulseConnection& connection, Request&& request) {
        bool done = false;
        StreamCorks corks(connection);
        request(corks, &done);
        corks.finish();
        return done;
    }

private:
    struct Request {
        std::unique_ptr<PulseConnection::SuccessWait> wait;
        pa_operation* operation;
        Answer answer;
    };

    PulseConnection& _connection;
    std::unique_ptr<PulseConnection::Lock> _lock;
    std::vector<Request> _requests;
};

}  // namespace host
