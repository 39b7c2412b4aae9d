// Cost of one log line at the caller: the library's log with the switch on and off, and the
// host's log (formatting on the caller's thread; the write happens on its writer thread).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "logger/logger.h"
#include "temp_home.h"
#include "utils/file_util.h"
#include "utils/log_util.h"

static void BM_AppLogLineOff(benchmark::State& state) {
    for (auto _ : state) app::LogUtil::info("UsbService", "read 42 bytes from /dev/ttyACM0");
}

static void BM_AppLogLineOn(benchmark::State& state) {
    app::FileLogOutputBuffered output(testing_support::temporaryHome() + "/app-logs");
    int n = 0;
    for (auto _ : state) {
        output.output(app::CustomLogPrinter::format(QDateTime::currentDateTime(), app::LogLevel::Info, "UsbService",
                                                    "read 42 bytes from /dev/ttyACM0"));
        if (++n % 10000 == 0) output.flush();  // the 1-second flush, so the buffer stays realistic
    }
    output.flush();
}

static void BM_HostLogLineAtCaller(benchmark::State& state) {
    host::Logger& log = host::Logger::shared();
    log.configure((testing_support::temporaryHome() + "/host-logs").toStdString(), true);
    for (auto _ : state) log.info("UsbFactory", "read %d bytes from %s", 42, "/dev/ttyACM0");
    log.drain();
}

BENCHMARK(BM_AppLogLineOff);
BENCHMARK(BM_AppLogLineOn);
BENCHMARK(BM_HostLogLineAtCaller)->Iterations(20000);

int main(int argc, char** argv) {
    testing_support::useTemporaryHome();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("Tallivox");
    app::LogUtil::init(app::FileUtil::getApplicationLogPath());  // no flag file: switched off
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
