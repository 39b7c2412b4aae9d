#pragma once
// One connection to the sound server (PulseAudio, or PipeWire's pulse server) with its own
// event thread. The query and control calls below wait for the server's answer; they may be
// called from any thread except the connection's own event thread (never from a libpulse
// callback). Streams run their callbacks on the event thread.
#include <pulse/pulseaudio.h>
#include <sys/types.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct PulseServerInfo {
    std::string defaultSinkName;
    std::string defaultSourceName;
};

struct PulseSinkInfo {
    uint32_t index = PA_INVALID_INDEX;
    std::string name;
    std::string monitorSourceName;
    pa_sample_spec sampleSpec{};
    pa_cvolume volume{};
    uint32_t ownerModule = PA_INVALID_INDEX;
};

struct PulseModuleInfo {
    uint32_t index = PA_INVALID_INDEX;
    std::string name;
    std::string arguments;
};

struct PulseSourceInfo {
    uint32_t index = PA_INVALID_INDEX;
    std::string name;
    bool isMonitor = false;
    pa_sample_spec sampleSpec{};
};

// The server's defaults with every sink and source, as one answer.
struct PulseDevices {
    PulseServerInfo server;
    std::vector<PulseSinkInfo> sinks;
    std::vector<PulseSourceInfo> sources;

    const PulseSinkInfo* sink(const std::string& name) const;
    const PulseSourceInfo* source(const std::string& name) const;
};

class PulseConnection {
public:
    // A new ready connection, or nothing when no server answers in time. Never starts a server.
    // `threadName` names its event thread (at most 15 characters), else libpulse's name stays.
    static std::shared_ptr<PulseConnection> open(const std::string& clientName, int timeoutMs = 5000,
                                                 const std::string& threadName = {});
    // The device helpers' connection, opened again when the last one broke; nothing without a server.
    static std::shared_ptr<PulseConnection> shared();
    // The captures' connection, shared by the microphone and the system audio and kept between
    // recordings, so that a start finds it ready; opened again when the last one broke. Opening
    // it records nothing: only a capture's start creates streams.
    static std::shared_ptr<PulseConnection> capture();
    // The re-play's connection, kept between recordings like the captures' one. Its event thread
    // ("tallivox-replay") does nothing else, so neither the recording's work nor its pauses hold
    // the re-play up, and runs above ordinary threads where the system allows it, so that a busy
    // machine does not hold it up either.
    static std::shared_ptr<PulseConnection> replay();

    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    bool isReady();
    // The event thread's id (gettid), 0 when it cannot be learned.
    pid_t eventThreadId();

    std::optional<PulseServerInfo> serverInfo();
    // The defaults, sinks and sources asked together: one wait for the server instead of three.
    std::optional<PulseDevices> devices();
    std::vector<PulseSinkInfo> sinks();
    std::optional<PulseSinkInfo> sinkByName(const std::string& name);
    std::vector<PulseSourceInfo> sources();
    std::optional<PulseSourceInfo> sourceByName(const std::string& name);
    bool setDefaultSink(const std::string& name);
    bool setSinkVolume(const std::string& name, const pa_cvolume& volume);
    bool suspendSink(const std::string& name, bool suspend);
    // The module's index, or nothing when the server refused it.
    std::optional<uint32_t> loadModule(const std::string& name, const std::string& arguments);
    std::optional<PulseModuleInfo> moduleInfo(uint32_t index);
    bool unloadModule(uint32_t index);

    // For streams: the event loop, its lock, and waiting for a stream state or an operation.
    pa_threaded_mainloop* mainloop() const { return mainloop_; }
    pa_context* context() const { return context_; }
    class Lock {
    public:
        explicit Lock(PulseConnection& c) : m_(c.mainloop_) { pa_threaded_mainloop_lock(m_); }
        ~Lock() { pa_threaded_mainloop_unlock(m_); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* m_;
    };
    // With the lock held: waits for the operation to end; true when it ran to its end.
    bool waitFor(pa_operation* operation);
    // With the lock held: waits for operations sent together; true when each ran to its end.
    // A null operation (one the context refused to send) counts as failed.
    bool waitForAll(std::initializer_list<pa_operation*> operations);
    // With the lock held: waits until the stream is ready or has failed.
    bool waitForStream(pa_stream* stream);
    // Wakes every waiter; for callbacks on the event thread.
    void signal() { pa_threaded_mainloop_signal(mainloop_, 0); }
    // A success callback for operations whose only result is success or failure.
    static void successCallback(pa_context*, int success, void* userdata);
    static void streamSuccessCallback(pa_stream*, int success, void* userdata);
    struct SuccessWait {
        PulseConnection* connection;
        bool success = false;
    };

    std::string lastError();

private:
    PulseConnection() = default;
    bool connect(const std::string& clientName, int timeoutMs, const std::string& threadName);
    bool usableFromThisThread();

    pa_threaded_mainloop* mainloop_ = nullptr;
    pa_context* context_ = nullptr;
};

}  // namespace host
