// A password login that the account service refuses with a 4 MB reply, as the login screen sends
// it (AccountSdk::loginByPassword): the event loop's processor time from the request until the
// answer (in rounds without the ticks), and the longest time it stands still between two ticks of
// a 1 ms timer, next to the same login refused with a small reply, measured the same way in
// alternating rounds of the same run (medians). Two shapes: status 200 with a refusing code and a
// large "data", and status 500 with a large text. The stand-in serves from a thread of its own, so
// its work is not counted.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <nlohmann/json.hpp>
#include <vector>

#include "../support/cloud_thread.h"
#include "../support/median.h"
#include "../support/thread_cpu.h"
#include "fake_cloud.h"
#include "lib_account_api/account_sdk.h"
#include "lib_account_api/config_options.h"
#include "lib_account_api/service_urls.h"

namespace {

constexpr const char* kLoginPath = "/login/account/byPwd";
constexpr const char* kPhone = "13812345678";

struct Login {
    double cpuMs = 0;
    qint64 stallMs = 0;
    QString code;
};

// One refused login in a blocking event loop, ticked every millisecond; or, for its processor
// time, not ticked (the ticks' own cost grows with the time the answer takes).
Login login(const QString& publicKey, const QString& rCode, bool ticked) {
    Login l;
    QEventLoop loop;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] { l.stallMs = std::max(l.stallMs, sinceTick.restart()); });
    double startCpu = 0;
    QTimer::singleShot(0, &loop, [&] {
        sinceTick.start();
        if (ticked) ticker.start();
        startCpu = threadCpuMs();
        account::AccountSdk::loginByPassword(kPhone, "Wrong#Pass1", publicKey, rCode, 604800)
            .then(&loop, [&](const QVariantMap& r) {
                l.cpuMs = threadCpuMs() - startCpu;
                l.code = r["code"].toString();
                loop.quit();
            });
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    if (ticked) l.stallMs = std::max(l.stallMs, sinceTick.elapsed());
    return l;
}

// 4 MB of text with a secret, in the refusing reply's "data" (status 200) or as the whole body (500).
QByteArray answerText(int status, qsizetype bytes) {
    const std::string padding(size_t(std::max<qsizetype>(bytes - 120, 0)), 'p');
    if (status == 200)
        return QByteArray::fromStdString(nlohmann::json{
            {"code", "110102"}, {"desc", "密码错误"}, {"data", {{"token", "T0KEN"}, {"padding", padding}}}}
                                             .dump());
    return "<html><body>token=T0KEN " + QByteArray::fromStdString(padding) + "</body></html>";
}

// Arg 0: the reply's status; Arg 1: its size in bytes.
void BM_RefusedLoginReply(benchmark::State& state) {
    const int status = int(state.range(0));
    const qsizetype bytes = state.range(1);
    CloudThread cloud;
    cloud.run([](fake_cloud::FakeCloud& c) { c.addUser(kPhone, "Secret#Pass1"); });
    qputenv(account::ServiceUrls::kBaseVariable, cloud.baseUrl.toUtf8());
    account::AccountSdk::init(account::ConfigOptions::fromBuildSettings());
    QFuture<QVariantMap> keyFuture = account::AccountSdk::getPublicKey();
    while (!keyFuture.isFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const auto data = nlohmann::json::parse(keyFuture.result()["data"].toString().toStdString(), nullptr, false);
    if (!data.is_object()) {
        state.SkipWithError("no public key");
        return;
    }
    const QString publicKey = QString::fromStdString(data.value("pukey", "")),
                  rCode = QString::fromStdString(data.value("rcode", ""));
    const QByteArray small = answerText(status, 200), large = answerText(status, bytes);
    std::vector<double> cpu, stalls, anchorCpu, anchorStalls;
    for (auto _ : state) {
        cloud.run([&](fake_cloud::FakeCloud& c) { c.setAnswer(kLoginPath, status, small); });
        const Login anchor = login(publicKey, rCode, true);
        const Login anchorUnticked = login(publicKey, rCode, false);
        cloud.run([&](fake_cloud::FakeCloud& c) { c.setAnswer(kLoginPath, status, large); });
        const Login big = login(publicKey, rCode, true);
        const Login bigUnticked = login(publicKey, rCode, false);
        const QString expected = status == 200 ? QStringLiteral("110102") : QString::number(status);
        if (anchor.code != expected || big.code != expected) {
            state.SkipWithError(qPrintable("unexpected answer " + anchor.code + " / " + big.code));
            break;
        }
        anchorCpu.push_back(anchorUnticked.cpuMs);
        anchorStalls.push_back(double(anchor.stallMs));
        cpu.push_back(bigUnticked.cpuMs);
        stalls.push_back(double(big.stallMs));
    }
    state.counters["event_loop_cpu_ms"] = median(cpu);
    state.counters["anchor_event_loop_cpu_ms"] = median(anchorCpu);
    state.counters["longest_stall_ms"] = median(stalls);
    state.counters["anchor_longest_stall_ms"] = median(anchorStalls);
    state.counters["MB"] = bytes / 1e6;
}
BENCHMARK(BM_RefusedLoginReply)->Args({200, 4000000})->Args({500, 4000000})->Iterations(7)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("Tallivox");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
