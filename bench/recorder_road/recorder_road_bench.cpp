// Goals: a copy at a 1 MB/s link with 2 ms acknowledgement latency reaches at least 90% of what one
// frame in flight allows (2,560 bytes per round trip: the frame across, the answer delay, the answer
// back; printed as copy_over_bound). Beside it: the program's turnaround per frame as the simulator
// sees it (an answer's last byte out to the next frame's first byte in) next to the same turnaround
// of two bare threads on a pseudo-terminal (the terminal's delivery both ways and two wake-ups, no
// work), measured right after each copy: on a quiet machine the gap between the two medians is the
// copy's own time per frame. A live stream of 32,000 bytes per second
// for 60 s drops no chunk and queues at most 2 chunks; a recorder is listed about the two 300 ms
// exchanges (plus the 500 ms wait after the first answer) after it arrives, within 50 ms more.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "../support/median.h"
#include "preferences/pref.h"
#include "recorder_simulator.h"
#include "services/usb/usb_service.h"
#include "services/usb/usb_transfer_file_service.h"
#include "services/usb/usb_transfer_pcm_service.h"
#include "store/device_state.h"
#include "store/registry.h"
#include "usb/simulated_serial_devices.h"
#include "utils/database_util.h"
#include "utils/file_util.h"

namespace {

QTemporaryDir* g_dir = nullptr;

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    return true;
}

// Runs the event loop until the future has finished, sleeping between events as the program's
// event loop does (a polling wait would wake this thread a thousand times a second beside the copy).
template <typename T> bool waitForFuture(const QFuture<T>& future, int timeoutMs) {
    QFutureWatcher<T> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcher<T>::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished()) loop.exec();
    return future.isFinished();
}

// Starts a simulator and lists it as the selected recorder; gives its path.
QString listRecorder(recorder_sim::RecorderSimulator& sim) {
    host::addSimulatedSerialDevice({sim.slavePath()});
    app::DeviceState* state = &app::DeviceState::shared();
    auto device = std::make_shared<app::DeviceInfo>();
    device->path = QString::fromStdString(sim.slavePath());
    state->updateDeviceList({device});
    state->updateSelectedDevice(device);
    return device->path;
}

// The bare turnaround of a pseudo-terminal, in microseconds: one thread writes a 29-byte answer on
// the master side every 4.6 ms (a frame's time on the link) and times until the first byte of the
// 2,577-byte frame that a second thread, blocked in poll() on the raw slave side, writes back at
// once. Both sides wait in poll() as the simulator and the program do; the answering side runs at
// the simulator's priority (`realtime`: as raised by raiseThreadPriority). Each round's time in
// microseconds; none when no terminal could be made.
std::vector<double> ptyTurnaroundUs(int rounds, bool realtime) {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return {};
    int slave = ::open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (slave < 0) {
        ::close(master);
        return {};
    }
    termios tio{};
    ::tcgetattr(slave, &tio);
    ::cfmakeraw(&tio);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::tcsetattr(slave, TCSANOW, &tio);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    std::atomic<bool> done{false};
    std::thread program([&] {
        const std::vector<uint8_t> frame(2577, 0x11);
        std::vector<uint8_t> in(4096);
        while (!done) {
            pollfd p{slave, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            if (::read(slave, in.data(), in.size()) <= 0) continue;
            size_t sent = 0;
            while (sent < frame.size()) {
                ssize_t n = ::write(slave, frame.data() + sent, frame.size() - sent);
                if (n > 0)
                    sent += size_t(n);
                else {
                    pollfd o{slave, POLLOUT, 0};
                    ::poll(&o, 1, 50);
                }
            }
        }
    });
    std::vector<double> samplesUs;
    std::thread recorder([&] {
        if (realtime) {
            sched_param param{};
            param.sched_priority = sched_get_priority_min(SCHED_FIFO);
            pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
        }
        const uint8_t answer[29] = {0xAA};
        std::vector<uint8_t> in(4096);
        for (int i = 0; i < rounds; ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(4600));
            while (::read(master, in.data(), in.size()) > 0) {}
            const auto start = std::chrono::steady_clock::now();
            if (::write(master, answer, sizeof answer) != ssize_t(sizeof answer)) continue;
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0) continue;
            samplesUs.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        }
    });
    recorder.join();
    done = true;
    program.join();
    ::close(slave);
    ::close(master);
    return samplesUs;
}

app::ProjectInfo wavProject(int audioBytes) {
    app::ProjectInfo p;
    p.fileName = QStringLiteral("bench %1").arg(QDateTime::currentMSecsSinceEpoch());
    app::DatabaseUtil::insertProject(p);
    QString path = g_dir->filePath(QStringLiteral("p%1.wav").arg(p.id));
    QFile wav(path);
    wav.open(QIODevice::WriteOnly);
    wav.write(QByteArray(44 + audioBytes, '\x11'));
    wav.close();
    app::FileInfo row;
    row.projectInfoId = p.id;
    row.fileType = "audio";
    row.audioType = "mono_wav";
    row.filePath = path;
    app::DatabaseUtil::insertFileInfo(p, row);
    return p;
}

}  // namespace

static void CopyThroughput(benchmark::State& state) {
    recorder_sim::RecorderSimulator sim;
    if (!sim.start()) return state.SkipWithError(sim.error().c_str());
    constexpr double kLinkRate = 1'000'000;  // bytes per second each way
    constexpr int kAckMs = 2;
    sim.setLinkRate(int(kLinkRate));
    sim.setAckLatency(kAckMs);
    const bool realtime = sim.raiseThreadPriority();
    state.counters["sim_realtime"] = realtime;
    listRecorder(sim);
    const int audioBytes = 400 * 2560;
    double seconds = 0;
    const auto lateBefore = sim.answerLateness();
    // Each copy's turnaround median, then the bare terminal's right after it: the two alternate,
    // so both meet the same load of the machine.
    std::vector<double> copyP50, ptyP50;
    for (auto _ : state) {
        app::ProjectInfo p = wavProject(audioBytes);
        const auto turnaroundsBefore = sim.turnarounds();
        QElapsedTimer timer;
        timer.start();
        QFuture<int> copy =
            app::UsbTransferFileService::instance().send(p, std::make_shared<app::UsbTransferFileAbortController>());
        if (!waitForFuture(copy, 120'000)) return state.SkipWithError("copy did not end");
        seconds += timer.elapsed() / 1000.0;
        state.PauseTiming();
        const auto turnarounds = sim.turnarounds();
        const std::vector<double> copySamples(turnarounds.samplesUs.begin() + turnaroundsBefore.count,
                                              turnarounds.samplesUs.end());
        const std::vector<double> ptySamples = ptyTurnaroundUs(400, realtime);
        if (!copySamples.empty() && !ptySamples.empty()) {
            copyP50.push_back(median(copySamples));
            ptyP50.push_back(median(ptySamples));
        }
        state.ResumeTiming();
    }
    const double bytesPerSecond = audioBytes * double(state.iterations()) / seconds;
    // One frame in flight, as the simulator's link enforces it: the 2,577-byte audio frame crosses
    // at the link rate, the recorder answers 2 ms after it has arrived, and its 29-byte answer
    // crosses back. The handshake, status and end exchanges are left out, so the bound is generous.
    const double frameSeconds = 2577.0 / kLinkRate + kAckMs / 1000.0 + 29.0 / kLinkRate;
    const double oneInFlight = 2560.0 / frameSeconds;
    state.counters["copy_KBps"] = bytesPerSecond / 1024.0;
    state.counters["bound_KBps"] = oneInFlight / 1024.0;
    state.counters["copy_over_bound"] = bytesPerSecond / oneInFlight;
    // The anchor of this run: how late the simulator itself handed its answers over (its thread
    // waking late on a busy machine). That time is the test recorder's, not the copy's; the bound
    // with it added is what this run's simulator allowed.
    const double frames = double(state.iterations()) * audioBytes / 2560.0;
    const double lateSeconds = std::chrono::duration<double>(sim.answerLateness() - lateBefore).count();
    const double allowed = 2560.0 / (frameSeconds + lateSeconds / frames);
    state.counters["sim_late_us_per_frame"] = lateSeconds / frames * 1e6;
    state.counters["copy_over_sim_allowed"] = bytesPerSecond / allowed;
    if (!copyP50.empty()) {
        // Medians of the rounds' medians: the busy machine's long waits for a processor stay out.
        // No difference of the two is printed: on a loaded machine the bare terminal's threads
        // wait for a processor longer than the copy's, and the difference reads negative.
        state.counters["turnaround_p50_us"] = median(copyP50);
        state.counters["pty_turnaround_p50_us"] = median(ptyP50);
    }
    host::clearSimulatedSerialDevices();
}
BENCHMARK(CopyThroughput)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

static void LiveStreamSixtySeconds(benchmark::State& state) {
    recorder_sim::RecorderSimulator sim;
    if (!sim.start()) return state.SkipWithError(sim.error().c_str());
    listRecorder(sim);
    for (auto _ : state) {
        app::ProjectInfo p = wavProject(0);
        app::UsbTransferPcmService stream;
        QFuture<bool> init = stream.init(p);
        waitFor([&] { return init.isFinished(); }, 10'000);
        if (!init.result()) return state.SkipWithError("stream did not start");
        // 1,280 bytes every 40 ms: 32,000 bytes per second, as the capture delivers them.
        QTimer feed;
        feed.setTimerType(Qt::PreciseTimer);
        int fed = 0;
        QObject::connect(&feed, &QTimer::timeout, [&] {
            stream.send(QByteArray(1280, char(fed)));
            ++fed;
        });
        feed.start(40);
        waitFor([&] { return fed >= int(state.range(0)) * 25; }, int(state.range(0)) * 1000 + 5000);
        feed.stop();
        QFuture<bool> end = stream.end();
        waitFor([&] { return end.isFinished(); }, 20'000);
        state.counters["chunks"] = stream.counters().totalChunks;
        state.counters["lost"] = stream.counters().lostPackets;
        state.counters["dropped"] = stream.counters().droppedChunks;
        state.counters["queue_high_water"] = stream.counters().queueHighWater;
        state.counters["received_bytes"] = double(sim.sessions().back().audio.size());
        state.counters["end_accepted"] = end.result();
    }
    host::clearSimulatedSerialDevices();
}
BENCHMARK(LiveStreamSixtySeconds)->Arg(60)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

static void ArrivalToListed(benchmark::State& state) {
    app::UsbService& service = app::UsbService::instance();
    service.setTimingForTest({.identifyRetryWaitMs = 500});
    app::DeviceState* deviceState = &app::DeviceState::shared();
    double totalMs = 0;
    for (auto _ : state) {
        recorder_sim::RecorderSimulator sim;
        if (!sim.start()) return state.SkipWithError(sim.error().c_str());
        host::addSimulatedSerialDevice({sim.slavePath()});
        const QString path = QString::fromStdString(sim.slavePath());
        QElapsedTimer timer;
        timer.start();
        service._onDeviceChanged(path, true);
        bool listed = waitFor(
            [&] {
                for (const auto& d : deviceState->deviceList())
                    if (d->path == path) return true;
                return false;
            },
            10'000);
        totalMs += timer.nsecsElapsed() / 1e6;
        if (!listed) return state.SkipWithError("not listed");
        service._onDeviceChanged(path, false);
        waitFor([&] { return service.isIdle(); }, 5000);
        host::clearSimulatedSerialDevices();
    }
    const double meanMs = totalMs / double(state.iterations());
    // Nominal: two exchanges of at most 300 ms and the 500 ms wait after the first answer.
    state.counters["arrival_to_listed_ms"] = meanMs;
}
BENCHMARK(ArrivalToListed)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    app::PrefUtil::initPref(dir.filePath("preferences.json"));
    app::PrefUtil::setString("supportPath", dir.filePath("support"));
    app::FileUtil::initCreateDir(dir.filePath("support"));
    app::DatabaseUtil::initDatabase();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
