#include "audio_channel.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <cerrno>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "channels.h"
#include "logger/logger.h"
#include "main_window.h"
#include "native_audio_factory.h"
#include "platform/device_util.h"
#include "platform/pulse_connection.h"
#include "utils/audio_util.h"

namespace host {
namespace {

channel::Value stopResultValue(const StopResult& r) {
    return channel::makeMap({{"success", r.success}, {"duration", r.duration}, {"size", r.size}});
}

struct StartArguments {
    bool recorderMic;
    std::string recorderPath, wavFilePath, opusFilePath;
};

std::optional<StartArguments> parseStart(const channel::Value& args) {
    if (!args.isStringKeyedMap()) return std::nullopt;
    auto mic = args.boolAt("recorderMic");
    auto folder = args.stringAt("recorderPath");
    auto wav = args.stringAt("wavFilePath");
    auto opus = args.stringAt("opusFilePath");
    if (!mic || !folder || !wav || !opus) return std::nullopt;
    return StartArguments{*mic, *folder, *wav, *opus};
}

// The audio threads only post; the library receives the bytes on the main thread, in order.
NativeAudioFactory::ByteCallback postToApp(QPointer<MainWindow> window, const char* method) {
    return [window, method](std::span<const uint8_t> bytes) {
        channel::Bytes copy(bytes.begin(), bytes.end());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [window, method, copy = std::move(copy)]() mutable {
                if (window && window->audioChannel)
                    window->audioChannel->invokeMethod(method, channel::Value(std::move(copy)));
            },
            Qt::QueuedConnection);
    };
}

// "onRecordError": {"code": "DISK_FULL" or "WRITE_FAILED", "message": the system's text}. Sent at
// once from the main thread, so it goes before the answer of a call being handled (the stop's);
// from an audio thread it is posted like the audio.
std::function<void(int)> postErrorToApp(QPointer<MainWindow> window) {
    return [window](int error) {
        const bool full = error == ENOSPC || error == EDQUOT;
        channel::Value event =
            channel::makeMap({{"code", full ? "DISK_FULL" : "WRITE_FAILED"}, {"message", std::strerror(error)}});
        auto send = [window, event] {
            if (window && window->audioChannel) window->audioChannel->invokeMethod("onRecordError", event);
        };
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;  // the program is ending
        if (QThread::currentThread() == app->thread())
            send();
        else
            QMetaObject::invokeMethod(app, send, Qt::QueuedConnection);
    };
}

// The answer of a call that ends a part of the recording (pause, resume, stop) goes behind the
// audio posted so far: a block travels through the main thread's queue before it is sent, so an
// answer sent at once would overtake the last blocks that the recording's file already holds.
// Answered this way, the library has every block of a part before it learns that the part ended.
void answerBehindAudio(const channel::MethodResult& result, channel::Value value) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        result.success(value);
        return;
    }
    QMetaObject::invokeMethod(
        app, [result, value = std::move(value)] { result.success(value); }, Qt::QueuedConnection);
}

// Starts and stops run on a pool of their own, so the window can wait for exactly these before it
// tears down the capture and the loopback.
QThreadPool& captureStarts() {
    static QThreadPool pool;
    return pool;
}

// A capture's start waits for the sound server many times over (streams, the default output,
// volumes), and a stop waits for the disk to take the recording's files (on a slow card, seconds),
// so both run on a worker thread and the window goes on drawing meanwhile. Calls that arrive
// while one runs wait for its answer and are then handled in the order they came.
// The answers they hold live as long as the channel's handler, never longer: an answer given after
// the window and its messenger have gone would travel through freed memory.
struct PendingCalls {
    bool busy = false;
    std::optional<channel::MethodResult> running;  // the call whose job runs on the pool
    std::deque<std::pair<channel::MethodCall, channel::MethodResult>> waiting;
};

void dispatch(const QPointer<MainWindow>& weak, const std::shared_ptr<PendingCalls>& pending,
              const channel::MethodCall& call, const channel::MethodResult& result);
// Runs a job that waits for the sound server or the disk on the pool and answers with its value.
void runOffTheWindow(const QPointer<MainWindow>& weak, const std::shared_ptr<PendingCalls>& pending,
                     const channel::MethodResult& result, std::function<channel::Value()> job);

void handle(MainWindow* window, const QPointer<MainWindow>& weak, const std::shared_ptr<PendingCalls>& pending,
            const channel::MethodCall& call, const channel::MethodResult& result) {
    const std::string& method = call.method;
    const channel::Value& args = call.arguments;
    std::shared_ptr<NativeAudioFactory>& factory = window->nativeAudioFactory;

    if (method == "init") {
        auto path = args.isStringKeyedMap() ? args.stringAt("blackHolePath") : std::nullopt;
        auto reserve = args.isStringKeyedMap() ? args.boolAt("reserveStageAudio") : std::nullopt;
        if (!path || !reserve) {
            result.error("INVALID_ARGS", "Missing paths");
            return;
        }
        // A recording of the controller being replaced is ended and its files closed first.
        if (factory) factory.reset();
        factory = std::make_shared<NativeAudioFactory>(*path, *reserve);
        factory->setPcmCallback(postToApp(weak, "onPcmData"));
        factory->setOpusCallback(postToApp(weak, "onOpusData"));
        factory->setErrorCallback(postErrorToApp(weak));
        result.success(true);
        // The captures' and the re-play's connections open now, off the window's thread, so that
        // a tap on Start finds them ready. They only connect: nothing is recorded before a start.
        captureStarts().start([] {
            PulseConnection::capture();
            PulseConnection::replay();
        });
    } else if (method == "startRecorder") {
        auto start = parseStart(args);
        if (!start) {
            result.error("INVALID_ARGUMENTS", "缺少参数");
            return;
        }
        if (!factory) {
            result.success(false);
            return;
        }
        runOffTheWindow(weak, pending, result, [factory = factory, start = *start] {
            return channel::Value(
                factory->startRecorder(start.recorderMic, start.recorderPath, start.wavFilePath, start.opusFilePath));
        });
    } else if (method == "switchMicRecorder") {
        auto mic = args.isStringKeyedMap() ? args.boolAt("recorderMic") : std::nullopt;
        result.success(factory && mic ? factory->switchMicRecorder(*mic) : false);
    } else if (method == "pauseRecorder") {
        answerBehindAudio(result, factory ? factory->pauseRecorder() : false);
    } else if (method == "resumeRecorder") {
        answerBehindAudio(result, factory ? factory->resumeRecorder() : false);
    } else if (method == "stopRecorder") {
        Logger::shared().infoWithTag("native_factory", "stopRecorder...");
        if (!factory) {
            answerBehindAudio(result, stopResultValue(StopResult::failure()));
            return;
        }
        // The captures stop at once; the files are closed and flushed on the pool, and the answer,
        // posted after that, still goes behind the audio the captures posted; a write error found
        // by the close is posted before it.
        factory->stopCaptures();
        runOffTheWindow(weak, pending, result,
                        [factory = factory] { return stopResultValue(factory->stopRecorder()); });
    } else if (method == "getWavDuration") {
        auto path = args.isStringKeyedMap() ? args.stringAt("path") : std::nullopt;
        if (!path) {
            result.error("INVALID_ARGUMENTS", "Missing 'path'");
            return;
        }
        int64_t duration = AudioUtil::getWavDuration(*path);
        if (duration < 0)
            result.error("INVALID_FILE", "Failed to get duration");
        else
            result.success(duration);
    } else if (method == "checkMicActive") {
        result.success(DeviceUtil::microphoneIsActive());
    } else {
        result.notImplemented();
    }
}

void runOffTheWindow(const QPointer<MainWindow>& weak, const std::shared_ptr<PendingCalls>& pending,
                     const channel::MethodResult& result, std::function<channel::Value()> job) {
    pending->busy = true;
    pending->running = result;
    std::weak_ptr<PendingCalls> calls = pending;
    captureStarts().start([job = std::move(job), weak, calls] {
        channel::Value value = job();
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;  // the program is ending
        QMetaObject::invokeMethod(
            app,
            [value = std::move(value), weak, calls] {
                const std::shared_ptr<PendingCalls> pending = calls.lock();
                if (!pending) return;  // the channel went, and its calls were answered with it
                if (pending->running) pending->running->success(value);
                pending->running.reset();
                pending->busy = false;
                while (!pending->busy && !pending->waiting.empty()) {
                    auto [call, waitingResult] = std::move(pending->waiting.front());
                    pending->waiting.pop_front();
                    dispatch(weak, pending, call, waitingResult);
                }
            },
            Qt::QueuedConnection);
    });
}

void dispatch(const QPointer<MainWindow>& weak, const std::shared_ptr<PendingCalls>& pending,
              const channel::MethodCall& call, const channel::MethodResult& result) {
    if (pending->busy) {
        pending->waiting.emplace_back(call, result);
        return;
    }
    MainWindow* strong = weak.data();
    if (!strong) {
        result.error("UNAVAILABLE", "Instance not available");
        return;
    }
    handle(strong, weak, pending, call, result);
}

}  // namespace

void waitForCaptureStarts() { captureStarts().waitForDone(); }

channel::MethodCallHandler audioMethodCallHandler(QPointer<MainWindow> window) {
    auto pending = std::make_shared<PendingCalls>();
    return [window, pending](const channel::MethodCall& call, const channel::MethodResult& result) {
        dispatch(window, pending, call, result);
    };
}

void registerAudioMethodChannel(MainWindow* window) {
    window->audioChannel =
        std::make_unique<channel::MethodChannel>(window->messenger().hostSide(), "native_audio_factory");
    window->audioChannel->setMethodCallHandler(audioMethodCallHandler(QPointer<MainWindow>(window)));
}

}  // namespace host
