// Goals: building a 2,577-byte audio frame, building a JSON command frame and parsing an answer
// under 20 us each; an answer returned about one 10 ms read slice after it arrived; a watcher
// that costs no processor time while nothing happens.
#include <benchmark/benchmark.h>
#include <time.h>

#include <QCoreApplication>
#include <thread>

#include "models/usb/pcm_data.h"
#include "models/usb/protocol_util.h"
#include "recorder_simulator.h"
#include "usb/usb_factory.h"

using app::ProtocolUtil;
using json = nlohmann::ordered_json;

static void BuildAudioFrame(benchmark::State& state) {
    QByteArray pcm(2560, '\x21');
    for (auto _ : state) {
        QByteArray frame = app::PcmData(pcm).toBytes();
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BuildAudioFrame)->Unit(benchmark::kMicrosecond);

static void BuildCommandFrame(benchmark::State& state) {
    for (auto _ : state) {
        json command{{"opt", 72028},
                     {"optNum", 4711},
                     {"fileName", "2025-05-01 会议记录.pcm"},
                     {"recorderTime", "2025-05-01T10:20:30.123"},
                     {"systemTime", "1746094830123"},
                     {"ctrl", 0},
                     {"realtime", 0}};
        QString hex = ProtocolUtil::appendRequestData(command);
        benchmark::DoNotOptimize(hex);
    }
}
BENCHMARK(BuildCommandFrame)->Unit(benchmark::kMicrosecond);

static void ParseAnswer(benchmark::State& state) {
    json answer{{"opt", 62001},         {"optNum", 5},           {"errCode", 0},
                {"sn", "ZX8SIM000001"}, {"otaVersion", "1.0.3"}, {"fwVersion", "2.1.0"},
                {"bleName", "ZX8-SIM"}, {"storageTotal", 30000}, {"storageUsed", 1200}};
    QString hex = ProtocolUtil::appendRequestData(answer).toUpper();
    for (auto _ : state) {
        auto object = ProtocolUtil::getJsonDataFromHex(hex);
        benchmark::DoNotOptimize(object);
    }
}
BENCHMARK(ParseAnswer)->Unit(benchmark::kMicrosecond);

// Time from the simulator handing the answer's last byte to the terminal until the write-and-read
// returns with it: the read ends at the first empty 10 ms slice after the answer.
static void ExchangeReturnLatency(benchmark::State& state) {
    recorder_sim::RecorderSimulator sim;
    if (!sim.start()) return state.SkipWithError(sim.error().c_str());
    host::UsbFactory factory;
    factory.open(sim.slavePath());
    QByteArray frame =
        QByteArray::fromHex(ProtocolUtil::appendRequestData(json{{"opt", 62014}, {"optNum", 1}}).toLatin1());
    host::UsbFactory::Bytes bytes(frame.begin(), frame.end());
    double totalMs = 0;
    for (auto _ : state) {
        std::string hex = factory.sendUsbBytesAndReadHex(sim.slavePath(), bytes);
        auto returned = recorder_sim::RecorderSimulator::Clock::now();
        auto answered = sim.lastAnswerAt();
        if (hex.empty() || !answered) return state.SkipWithError("no answer");
        double ms = std::chrono::duration<double, std::milli>(returned - *answered).count();
        totalMs += ms;
        state.SetIterationTime(ms / 1000);
    }
    state.counters["latency_ms"] = totalMs / double(state.iterations());
}
BENCHMARK(ExchangeReturnLatency)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

// Processor time of the whole process while the real udev watcher waits for 2 s.
static void WatcherIdleCpu(benchmark::State& state) {
    for (auto _ : state) {
        host::UsbFactory factory;
        factory.startUsbChangedMonitor([](const std::string&, bool) {});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // past the start-up listing
        timespec before{}, after{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &before);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &after);
        double cpuMs = (after.tv_sec - before.tv_sec) * 1e3 + (after.tv_nsec - before.tv_nsec) / 1e6;
        state.counters["idle_cpu_ms_per_2s"] = cpuMs;
        factory.stopUsbChangedMonitor();
    }
}
BENCHMARK(WatcherIdleCpu)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
