/*
 * Wraps libpulse's threaded main loop so that other threads can ask the sound server and get the
 * answer synchronously. Each query takes the loop lock and sends an operation. The operation's
 * callback fills a wait struct on the caller's stack (ListWait, OneWait or SuccessWait) and calls
 * signal(). Meanwhile waitFor or waitForAll sleep on the loop's condition until the operation
 * stops running. The context's state callback signals too, so a dropped connection wakes every
 * waiter. Three process-wide connections are kept in function statics and opened again when found
 * broken.
 */
#include "pulse_connection.h"

#include <unistd.h>

#include <future>
#include <mutex>

#include "logger/logger.h"
#include "thread_priority.h"

namespace host {
namespace {

constexpr const char* kPulseConnectionTag = "audioDeviceUtil";

// The states from which the context can still become READY; FAILED, TERMINATED and UNCONNECTED end
// every wait that checks this.
bool isGood(pa_context_state_t state) {
    return state == PA_CONTEXT_CONNECTING || state == PA_CONTEXT_AUTHORIZING || state == PA_CONTEXT_SETTING_NAME ||
           state == PA_CONTEXT_READY;
}

// Copies the fields into owned strings, so the result outlives the callback; a null name becomes
// an empty string.
PulseSinkInfo toSinkInfo(const pa_sink_info* i) {
    PulseSinkInfo info;
    info.index = i->index;
    info.name = i->name ? i->name : "";
    info.monitorSourceName = i->monitor_source_name ? i->monitor_source_name : "";
    info.sampleSpec = i->sample_spec;
    info.volume = i->volume;
    info.ownerModule = i->owner_module;
    return info;
}

PulseSourceInfo toSourceInfo(const pa_source_info* i) {
    PulseSourceInfo info;
    info.index = i->index;
    info.name = i->name ? i->name : "";
    // A source is a monitor when monitor_of_sink names a sink.
    info.isMonitor = i->monitor_of_sink != PA_INVALID_INDEX;
    info.sampleSpec = i->sample_spec;
    return info;
}

// Lives on the caller's stack while the caller sleeps in a wait; the callback fills it and wakes
// the caller through connection.
template <class T> struct ListWait {
    PulseConnection* connection;
    std::vector<T> items;
};

template <class T> struct OneWait {
    PulseConnection* connection;
    std::optional<T> item;
};

// The answers shared by the single queries and the devices' one round trip.
void takeServerInfo(pa_context*, const pa_server_info* i, void* ud) {
    // A null info leaves item empty, which callers turn into nullopt; the signal is sent either
    // way, so the waiter never sleeps on.
    auto* w = static_cast<OneWait<PulseServerInfo>*>(ud);
    if (i)
        w->item = PulseServerInfo{i->default_sink_name ? i->default_sink_name : "",
                                  i->default_source_name ? i->default_source_name : ""};
    w->connection->signal();
}

// One list answer (a sink's or a source's): each entry is kept, the end wakes the waiter.
template <class Info, class Item, Item (*convert)(const Info*)>
void appendItem(pa_context*, const Info* i, int eol, void* ud) {
    auto* w = static_cast<ListWait<Item>*>(ud);
    // libpulse calls a list callback once per entry with eol 0, then once more with eol non-zero
    // (positive at the end, negative on error); only that last call signals.
    if (eol == 0 && i)
        w->items.push_back(convert(i));
    else
        w->connection->signal();
}

// Fixed instantiations whose types match libpulse's list callbacks, shared by the list queries and
// devices().
constexpr auto appendSink = appendItem<pa_sink_info, PulseSinkInfo, toSinkInfo>;
constexpr auto appendSource = appendItem<pa_source_info, PulseSourceInfo, toSourceInfo>;

}  // namespace

std::shared_ptr<PulseConnection> PulseConnection::open(const std::string& clientName, int timeoutMs,
                                                       const std::string& threadName) {
    // Made with new rather than make_shared because the constructor is private.
    std::shared_ptr<PulseConnection> connection(new PulseConnection());
    // A failed connect drops the object, and its destructor frees whatever connect had already
    // made.
    if (!connection->connect(clientName, timeoutMs, threadName)) return nullptr;
    return connection;
}

// Each of these three accessors keeps its own static connection under its own mutex. A connection
// that is no longer READY is replaced by a fresh open. If that fails, nullptr is stored and
// returned, so the next call tries again.
std::shared_ptr<PulseConnection> PulseConnection::shared() {
    static std::mutex mutex;
    static std::shared_ptr<PulseConnection> current;
    std::lock_guard guard(mutex);
    if (!current || !current->isReady()) current = open("Tallivox");
    return current;
}

std::shared_ptr<PulseConnection> PulseConnection::capture() {
    static std::mutex mutex;
    static std::shared_ptr<PulseConnection> current;
    std::lock_guard guard(mutex);
    if (!current || !current->isReady()) current = open("Tallivox capture");
    return current;
}

std::shared_ptr<PulseConnection> PulseConnection::replay() {
    static std::mutex mutex;
    static std::shared_ptr<PulseConnection> current;
    std::lock_guard guard(mutex);
    if (!current || !current->isReady()) {
        current = open("Tallivox re-play", 5000, "tallivox-replay");
        // Runs once for each newly opened connection; eventThreadId runs code on the event thread
        // itself to learn its id.
        if (current) raiseThreadPriority(current->eventThreadId(), "Re-play thread");
    }
    return current;
}

const PulseSinkInfo* PulseDevices::sink(const std::string& name) const {
    for (const PulseSinkInfo& s : sinks)
        if (s.name == name) return &s;
    return nullptr;
}

const PulseSourceInfo* PulseDevices::source(const std::string& name) const {
    for (const PulseSourceInfo& s : sources)
        if (s.name == name) return &s;
    return nullptr;
}

// The state callback is set before the loop starts and before connecting, so no state change goes
// unsignalled. PA_CONTEXT_NOAUTOSPAWN keeps libpulse from starting a server.
bool PulseConnection::connect(const std::string& clientName, int timeoutMs, const std::string& threadName) {
    mainloop_ = pa_threaded_mainloop_new();
    if (!mainloop_) return false;
    if (!threadName.empty()) pa_threaded_mainloop_set_name(mainloop_, threadName.c_str());
    context_ = pa_context_new(pa_threaded_mainloop_get_api(mainloop_), clientName.c_str());
    if (!context_) return false;
    pa_context_set_state_callback(
        context_, [](pa_context*, void* self) { static_cast<PulseConnection*>(self)->signal(); }, this);
    if (pa_threaded_mainloop_start(mainloop_) < 0) return false;

    // From here on the loop lock is held; pa_threaded_mainloop_wait releases it while sleeping, so
    // the event thread can run the callbacks.
    Lock lock(*this);
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        Logger::shared().errorWithTag(kPulseConnectionTag, "Cannot reach the sound server: " + lastError());
        return false;
    }
    struct Deadline {
        PulseConnection* connection;
        bool expired = false;
    } deadline{this};
    // A timer on the loop bounds the wait: it sets expired and signals. With the default 5000 ms
    // the deadline is now plus 5000 × 1000 µs.
    pa_time_event* timer = pa_context_rttime_new(
        context_, pa_rtclock_now() + pa_usec_t(timeoutMs) * PA_USEC_PER_MSEC,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* ud) {
            auto* d = static_cast<Deadline*>(ud);
            d->expired = true;
            d->connection->signal();
        },
        &deadline);
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop_);
    // Wakes on each state change or on the timer. It stops on READY, on a state from which READY
    // is no longer possible, or when the deadline passes.
    while (!deadline.expired) {
        pa_context_state_t state = pa_context_get_state(context_);
        if (state == PA_CONTEXT_READY || !isGood(state)) break;
        pa_threaded_mainloop_wait(mainloop_);
    }
    // Freed while the lock is still held and before deadline leaves scope, so the timer's callback
    // can no longer reach that stack object.
    if (timer) api->time_free(timer);
    bool ready = pa_context_get_state(context_) == PA_CONTEXT_READY;
    if (!ready) Logger::shared().errorWithTag(kPulseConnectionTag, "Cannot reach the sound server: " + lastError());
    return ready;
}

// Also runs for a connection whose connect failed part way, so each pointer is checked. The state
// callback is cleared under the lock before disconnecting, so nothing signals into an object being
// destroyed. The loop is stopped only after the lock is released, as libpulse requires.
PulseConnection::~PulseConnection() {
    if (!mainloop_) return;
    if (context_) {
        {
            Lock lock(*this);
            pa_context_set_state_callback(context_, nullptr, nullptr);
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
    }
    pa_threaded_mainloop_stop(mainloop_);
    pa_threaded_mainloop_free(mainloop_);
}

bool PulseConnection::isReady() {
    Lock lock(*this);
    return context_ && pa_context_get_state(context_) == PA_CONTEXT_READY;
}

pid_t PulseConnection::eventThreadId() {
    if (!usableFromThisThread()) return 0;
    // Asked on the thread itself, which answers at its next turn, outside the lock. The request is
    // made with the lock held (the loop would otherwise run it while it is being set up), the
    // wait without.
    std::promise<pid_t> id;
    std::future<pid_t> answer = id.get_future();
    {
        Lock lock(*this);
        pa_threaded_mainloop_once_unlocked(
            mainloop_,
            [](pa_threaded_mainloop*, void* p) { static_cast<std::promise<pid_t>*>(p)->set_value(gettid()); }, &id);
    }
    return answer.get();
}

// The code reflects the context's last failed call; without a context there is no code to read.
std::string PulseConnection::lastError() { return context_ ? pa_strerror(pa_context_errno(context_)) : "no context"; }

bool PulseConnection::usableFromThisThread() {
    // Waiting on the event thread would wait for itself.
    if (pa_threaded_mainloop_in_thread(mainloop_)) {
        Logger::shared().errorWithTag(kPulseConnectionTag, "sound server call from its own event thread refused");
        return false;
    }
    return true;
}

bool PulseConnection::waitFor(pa_operation* operation) { return waitForAll({operation}); }

// Sleeps until none of the operations is running. Operation callbacks and the context's state
// callback both signal, so either kind of event wakes the wait.
bool PulseConnection::waitForAll(std::initializer_list<pa_operation*> operations) {
    auto running = [&] {
        for (pa_operation* operation : operations)
            if (operation && pa_operation_get_state(operation) == PA_OPERATION_RUNNING) return true;
        return false;
    };
    while (running()) {
        // With the context gone the remaining operations would never finish, so they are cancelled
        // and the wait ends.
        if (!isGood(pa_context_get_state(context_))) {
            for (pa_operation* operation : operations)
                if (operation) pa_operation_cancel(operation);
            break;
        }
        pa_threaded_mainloop_wait(mainloop_);
    }
    // Every non-null operation is unreffed, even after a failure, so none leaks. The result is
    // true only when all were non-null and DONE; for example, {op, nullptr} gives false even when
    // op finished.
    bool done = true;
    for (pa_operation* operation : operations) {
        if (!operation) {
            done = false;
            continue;
        }
        done = done && pa_operation_get_state(operation) == PA_OPERATION_DONE;
        pa_operation_unref(operation);
    }
    return done;
}

// Wakes only when something calls signal(): the context's state callback, or a stream state
// callback that signals.
bool PulseConnection::waitForStream(pa_stream* stream) {
    while (true) {
        pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY) return true;
        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) return false;
        if (!isGood(pa_context_get_state(context_))) return false;
        pa_threaded_mainloop_wait(mainloop_);
    }
}

// success is the server's flag, non-zero meaning the request was done.
void PulseConnection::successCallback(pa_context*, int success, void* userdata) {
    auto* wait = static_cast<SuccessWait*>(userdata);
    wait->success = success != 0;
    wait->connection->signal();
}

// Same handling for stream operations; the stream argument is not needed.
void PulseConnection::streamSuccessCallback(pa_stream*, int success, void* userdata) {
    successCallback(nullptr, success, userdata);
}

std::optional<PulseServerInfo> PulseConnection::serverInfo() {
    if (!usableFromThisThread()) return std::nullopt;
    OneWait<PulseServerInfo> wait{this, std::nullopt};
    Lock lock(*this);
    // A finished operation can still return nullopt when the server sent no info.
    if (!waitFor(pa_context_get_server_info(context_, takeServerInfo, &wait))) return std::nullopt;
    return wait.item;
}

std::optional<PulseDevices> PulseConnection::devices() {
    if (!usableFromThisThread()) return std::nullopt;
    OneWait<PulseServerInfo> server{this, std::nullopt};
    ListWait<PulseSinkInfo> sinks{this, {}};
    ListWait<PulseSourceInfo> sources{this, {}};
    Lock lock(*this);
    // All three requests are sent before the first wait, so the server answers them in one round
    // trip. Missing default info fails the whole answer, even when both lists arrived.
    if (!waitForAll({pa_context_get_server_info(context_, takeServerInfo, &server),
                     pa_context_get_sink_info_list(context_, appendSink, &sinks),
                     pa_context_get_source_info_list(context_, appendSource, &sources)}) ||
        !server.item)
        return std::nullopt;
    return PulseDevices{*server.item, std::move(sinks.items), std::move(sources.items)};
}

std::vector<PulseSinkInfo> PulseConnection::sinks() {
    if (!usableFromThisThread()) return {};
    ListWait<PulseSinkInfo> wait{this, {}};
    Lock lock(*this);
    if (!waitFor(pa_context_get_sink_info_list(context_, appendSink, &wait))) return {};
    return wait.items;
}

std::optional<PulseSinkInfo> PulseConnection::sinkByName(const std::string& name) {
    // An empty name is refused before asking. An unknown name gets only the final callback, so
    // item stays empty and nullopt is returned.
    if (!usableFromThisThread() || name.empty()) return std::nullopt;
    OneWait<PulseSinkInfo> wait{this, std::nullopt};
    Lock lock(*this);
    auto cb = [](pa_context*, const pa_sink_info* i, int eol, void* ud) {
        auto* w = static_cast<OneWait<PulseSinkInfo>*>(ud);
        if (eol == 0 && i)
            w->item = toSinkInfo(i);
        else
            w->connection->signal();
    };
    if (!waitFor(pa_context_get_sink_info_by_name(context_, name.c_str(), cb, &wait))) return std::nullopt;
    return wait.item;
}

std::vector<PulseSourceInfo> PulseConnection::sources() {
    if (!usableFromThisThread()) return {};
    ListWait<PulseSourceInfo> wait{this, {}};
    Lock lock(*this);
    if (!waitFor(pa_context_get_source_info_list(context_, appendSource, &wait))) return {};
    return wait.items;
}

std::optional<PulseSourceInfo> PulseConnection::sourceByName(const std::string& name) {
    if (!usableFromThisThread() || name.empty()) return std::nullopt;
    OneWait<PulseSourceInfo> wait{this, std::nullopt};
    Lock lock(*this);
    auto cb = [](pa_context*, const pa_source_info* i, int eol, void* ud) {
        auto* w = static_cast<OneWait<PulseSourceInfo>*>(ud);
        if (eol == 0 && i)
            w->item = toSourceInfo(i);
        else
            w->connection->signal();
    };
    if (!waitFor(pa_context_get_source_info_by_name(context_, name.c_str(), cb, &wait))) return std::nullopt;
    return wait.item;
}

bool PulseConnection::setDefaultSink(const std::string& name) {
    if (!usableFromThisThread() || name.empty()) return false;
    SuccessWait wait{this};
    Lock lock(*this);
    // Needs both the operation reaching DONE and the server's success flag; for an unknown name
    // the operation can finish with success 0.
    return waitFor(pa_context_set_default_sink(context_, name.c_str(), successCallback, &wait)) && wait.success;
}

bool PulseConnection::setSinkVolume(const std::string& name, const pa_cvolume& volume) {
    if (!usableFromThisThread() || name.empty()) return false;
    SuccessWait wait{this};
    Lock lock(*this);
    return waitFor(pa_context_set_sink_volume_by_name(context_, name.c_str(), &volume, successCallback, &wait)) &&
           wait.success;
}

bool PulseConnection::suspendSink(const std::string& name, bool suspend) {
    if (!usableFromThisThread() || name.empty()) return false;
    SuccessWait wait{this};
    Lock lock(*this);
    return waitFor(pa_context_suspend_sink_by_name(context_, name.c_str(), suspend ? 1 : 0, successCallback, &wait)) &&
           wait.success;
}

std::optional<uint32_t> PulseConnection::loadModule(const std::string& name, const std::string& arguments) {
    if (!usableFromThisThread()) return std::nullopt;
    OneWait<uint32_t> wait{this, std::nullopt};
    Lock lock(*this);
    auto cb = [](pa_context*, uint32_t index, void* ud) {
        auto* w = static_cast<OneWait<uint32_t>*>(ud);
        // The server reports a refused module as PA_INVALID_INDEX, which leaves item empty; the
        // signal is sent either way.
        if (index != PA_INVALID_INDEX) w->item = index;
        w->connection->signal();
    };
    if (!waitFor(pa_context_load_module(context_, name.c_str(), arguments.c_str(), cb, &wait))) return std::nullopt;
    return wait.item;
}

std::optional<PulseModuleInfo> PulseConnection::moduleInfo(uint32_t index) {
    // PA_INVALID_INDEX names no module, so the question is not sent.
    if (!usableFromThisThread() || index == PA_INVALID_INDEX) return std::nullopt;
    OneWait<PulseModuleInfo> wait{this, std::nullopt};
    Lock lock(*this);
    auto cb = [](pa_context*, const pa_module_info* i, int eol, void* ud) {
        auto* w = static_cast<OneWait<PulseModuleInfo>*>(ud);
        if (eol == 0 && i)
            w->item = PulseModuleInfo{i->index, i->name ? i->name : "", i->argument ? i->argument : ""};
        else
            w->connection->signal();
    };
    if (!waitFor(pa_context_get_module_info(context_, index, cb, &wait))) return std::nullopt;
    return wait.item;
}

bool PulseConnection::unloadModule(uint32_t index) {
    // PA_INVALID_INDEX is refused before asking, so only a real index reaches the server.
    if (!usableFromThisThread() || index == PA_INVALID_INDEX) return false;
    SuccessWait wait{this};
    Lock lock(*this);
    return waitFor(pa_context_unload_module(context_, index, successCallback, &wait)) && wait.success;
}

}  // namespace host
