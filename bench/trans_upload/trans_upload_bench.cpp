// The cloud queue's upload of the largest WAV file a recording makes (566 MB, four hours) to the
// storage stand-in on 127.0.0.1, next to its anchor: a plain streamed POST of the same file to the
// same listener. Each reports its throughput and how far resident memory grew while it ran.
//
//   build/bench/trans_upload/trans_upload_bench
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <functional>

#include "api/cbb_api.h"
#include "fake_storage.h"

namespace {

// TALLIVOX_BENCH_WAV_MB makes a smaller file for a quick look.
const qint64 kWavBytes = qEnvironmentVariableIntValue("TALLIVOX_BENCH_WAV_MB") > 0
                             ? qint64(qEnvironmentVariableIntValue("TALLIVOX_BENCH_WAV_MB")) * 1000 * 1000
                             : 566LL * 1000 * 1000;

// Reads the VmRSS line in kB: "VmRSS:\t  123456 kB" loses its six-character prefix, trims to
// "123456 kB" and its first word gives 123456; -1 when the file cannot be opened or has no such
// line.
long residentKb() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// The storage stand-in on a thread of its own, so the client's event loop is the client's alone.
struct StorageThread {
    // Points at the storage built on that thread's stack, so it is valid only while that thread's
    // event loop keeps the lambda running.
    QThread* thread = nullptr;
    fake_cloud::FakeStorage* storage = nullptr;
    QString uploadUrl, drainUrl;

    // The storage is built inside the new thread so its objects belong to that thread; setting
    // `ready` is the lambda's last use of this local, and start does not return before that.
    void start() {
        std::atomic<bool> ready = false;
        thread = QThread::create([this, &ready] {
            fake_cloud::FakeStorage s;
            s.start();
            s.setHashing(false);  // the anchor's drain does not hash either
            storage = &s;
            uploadUrl = s.uploadUrl();
            drainUrl = s.drainUrl();
            ready = true;
            QEventLoop loop;
            QObject::connect(QThread::currentThread(), &QThread::finished, &loop, &QEventLoop::quit);
            loop.exec();
        });
        thread->start();
        while (!ready) QThread::msleep(1);
    }
    // Runs addGrant on the storage thread and blocks until it is done, so the grant exists before
    // the upload that needs it starts.
    void addGrant(const fake_cloud::StorageGrant& grant) {
        QMetaObject::invokeMethod(
            storage, [this, grant] { storage->addGrant(grant); }, Qt::BlockingQueuedConnection);
    }
} storageThread;

// Made once and kept in a temporary directory for the whole run: a 1 MiB patterned block is
// written until kWavBytes, the last write cut short, so 566,000,000 bytes is 539 full blocks and
// 817,536 bytes more. If the file cannot be opened, the path is still returned and never retried.
const QString& wavFile() {
    static QTemporaryDir dir;
    static QString path;
    if (path.isEmpty()) {
        path = dir.filePath("four_hours.wav");
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return path;
        QByteArray block(1 << 20, '\0');
        for (int i = 0; i < block.size(); ++i) block[i] = char((i * 31) & 0xff);
        for (qint64 written = 0; written < kWavBytes;) {
            const qint64 n = qMin<qint64>(block.size(), kWavBytes - written);
            f.write(block.constData(), n);
            written += n;
        }
    }
    return path;
}

// Runs `send` until `done` holds, sampling resident memory every 10 ms; seconds taken.
double measure(const std::function<void()>& send, const std::function<bool()>& done, long* peakGrowthKb) {
    const long before = residentKb();
    long peak = before;
    QTimer sampler;
    // The sampler fires only while the loop below processes events, so every sample falls inside
    // the transfer.
    QObject::connect(&sampler, &QTimer::timeout, [&] { peak = qMax(peak, residentKb()); });
    sampler.start(10);
    QElapsedTimer clock;
    clock.start();
    send();
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double seconds = clock.nsecsElapsed() / 1e9;
    // A last sample catches growth after the final tick; what is kept is the largest growth over
    // all iterations.
    peak = qMax(peak, residentKb());
    *peakGrowthKb = qMax(*peakGrowthKb, peak - before);
    return seconds;
}

// Written by plainStreamedPost and read by cbbUploadFile, which is registered after it; it stays 0
// when the anchor does not run, and then no ratio is reported.
double anchorBytesPerSecond = 0;

void plainStreamedPost(benchmark::State& state) {
    QNetworkAccessManager network;
    long growthKb = 0;
    double seconds = 0;
    for (auto _ : state) {
        // A fresh device each iteration, which the network manager reads as it sends; deleteLater
        // frees it together with the reply on a later event pass.
        auto* file = new QFile(wavFile());
        file->open(QIODevice::ReadOnly);
        QNetworkReply* reply = nullptr;
        QNetworkRequest request{QUrl(storageThread.drainUrl)};
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
        const double s =
            measure([&] { reply = network.post(request, file); }, [&] { return reply->isFinished(); }, &growthKb);
        if (reply->error() != QNetworkReply::NoError) state.SkipWithError(qPrintable(reply->errorString()));
        state.SetIterationTime(s);
        seconds += s;
        reply->deleteLater();
        file->deleteLater();
    }
    // Throughput over all iterations: three posts of 566,000,000 bytes in 1.5 s in total give
    // about 1.13e9 bytes per second.
    anchorBytesPerSecond = double(kWavBytes) * double(state.iterations()) / seconds;
    state.SetBytesProcessed(int64_t(kWavBytes) * state.iterations());
    state.counters["rssGrowthMB"] = double(growthKb) / 1024;
}
// With manual time an iteration counts only the seconds measure returns, not opening the file or
// building the request.
BENCHMARK(plainStreamedPost)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void cbbUploadFile(benchmark::State& state) {
    long growthKb = 0;
    double seconds = 0;
    int n = 0;
    for (auto _ : state) {
        // Each iteration gets a new key (bench-key-1, bench-key-2, …) and its own grant, matching
        // the headers sent below.
        const QString key = QStringLiteral("bench-key-%1").arg(++n);
        storageThread.addGrant({"audio/bench", "benchapp", key, "1", "uuid", "signature"});
        QFuture<app::ApiResult<app::StorageBaseResponse<app::StorageResponseInfo>>> upload;
        const double s = measure(
            [&] {
                upload = app::CbbApi::uploadFile(wavFile(), {{"path", "audio/bench"}}, storageThread.uploadUrl,
                                                 {{"appId", "benchapp"},
                                                  {"accessKeyId", key},
                                                  {"utc", "1"},
                                                  {"uuid", "uuid"},
                                                  {"signature", "signature"}});
            },
            [&] { return upload.isFinished(); }, &growthKb);
        // An iteration counts as stored only when the result is ok and its code is "000000".
        if (!upload.result().ok() || upload.result().value->code != "000000")
            state.SkipWithError("the upload was not stored");
        state.SetIterationTime(s);
        seconds += s;
    }
    const double bytesPerSecond = double(kWavBytes) * double(state.iterations()) / seconds;
    state.SetBytesProcessed(int64_t(kWavBytes) * state.iterations());
    state.counters["rssGrowthMB"] = double(growthKb) / 1024;
    // A ratio of 0.9 means this upload moved 90% of the plain post's bytes per second.
    if (anchorBytesPerSecond > 0) state.counters["ofAnchor"] = bytesPerSecond / anchorBytesPerSecond;
}
BENCHMARK(cbbUploadFile)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

// The application object comes first, the storage thread and the file are ready before any timing,
// and the thread is stopped and joined after the benchmarks so the storage is destroyed on its own
// thread.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    storageThread.start();
    wavFile();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    storageThread.thread->quit();
    storageThread.thread->wait();
    return 0;
}
