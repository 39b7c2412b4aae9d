/*
 * Holds the connection's lock from construction until finish(), so the cork requests that add()
 * sends go out back to back. finish() is also run by the destructor; it waits on each request's
 * own success wait in order and hands the outcome to that request's answer.
 */
#include "stream_corks.h"

namespace host {

StreamCorks::StreamCorks(PulseConnection& connection)
    : _connection(connection), _lock(std::make_unique<PulseConnection::Lock>(connection)) {}

StreamCorks::~StreamCorks() { finish(); }

void StreamCorks::add(pa_stream* stream, bool corked, Answer answer) {
    auto wait = std::make_unique<PulseConnection::SuccessWait>(PulseConnection::SuccessWait{&_connection});
    pa_operation* operation =
        stream ? pa_stream_cork(stream, corked ? 1 : 0, PulseConnection::streamSuccessCallback, wait.get()) : nullptr;
    _requests.push_back({std::move(wait), operation, std::move(answer)});
}

void StreamCorks::finish() {
    if (!_lock) return;
    // Each is waited for, also after a failure, so that none answers into a finished wait.
    for (Request& request : _requests) {
        const bool done = request.operation && _connection.waitFor(request.operation) && request.wait->success;
        if (request.answer) request.answer(done);
    }
    _requests.clear();
    _lock.reset();
}

}  // namespace host
