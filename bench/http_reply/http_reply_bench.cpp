// An agreement reply of 8 MB and one just under the 16 MiB reply cap, fetched as the agreement
// viewer fetches it (BusinessApi::getAgreement, before login): the longest time the event loop
// stands still between two ticks of a 1 ms timer, from the request until a second after the
// answer (so the log's next flush is counted too), next to a small agreement measured the same
// way in alternating rounds of the same run (medians); and the event loop's processor time from the
// request until the answer, measured in rounds without the ticks, next to the small agreement's.
// The event loop blocks as the program's does; the stand-in serves from a thread of its own, so its
// work stands nothing still here.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "../support/cloud_thread.h"
#include "../support/median.h"
#include "../support/thread_cpu.h"
#include "api/business_api.h"
#include "fake_cloud.h"
#include "lib_account_api/service_urls.h"
#include "temp_home.h"
#include "utils/file_util.h"
#include "utils/log_util.h"

namespace {

// Agreement text as the service writes it: paragraphs of Chinese clauses, `bytes` long in UTF-8.
QString agreementOfBytes(qsizetype bytes) {
    QString clause;
    for (int k = 0; k < 60; ++k) clause += QChar(0x4E00 + (k * 37) % 2000);
    clause = QStringLiteral("<p>") + clause + QStringLiteral("。</p>");
    const qsizetype clauseBytes = clause.toUtf8().size();
    const qsizetype clauses = bytes / clauseBytes;
    return clause.repeated(clauses) + QString(bytes - clauses * clauseBytes, QLatin1Char('a'));
}

struct Fetch {
    qint64 stallMs = 0;
    qint64 answerMs = 0;
    double cpuMs = 0;  // the event loop's processor time from the request until the answer (unticked)
    bool ok = false;
};

// One fetch of the agreement `key` in a blocking event loop, ticked every millisecond; or, for its
// processor time, not ticked (the ticks' own cost grows with the time the answer takes).
Fetch fetch(const QString& key, bool ticked) {
    Fetch f;
    QEventLoop loop;
    QElapsedTimer sinceTick, sinceStart;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] { f.stallMs = std::max(f.stallMs, sinceTick.restart()); });
    double startCpu = 0;
    QTimer::singleShot(0, &loop, [&] {
        sinceStart.start();
        sinceTick.start();
        if (ticked) ticker.start();
        startCpu = threadCpuMs();
        app::BusinessApi::getAgreement(key, true).then(&loop, [&](const app::ApiResult<app::AgreementResponse>& r) {
            f.answerMs = sinceStart.elapsed();
            f.cpuMs = threadCpuMs() - startCpu;
            f.ok = r.ok();
            // A second more: the log's flush of what the answer logged.
            QTimer::singleShot(1100, &loop, &QEventLoop::quit);
        });
    });
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    if (ticked) f.stallMs = std::max(f.stallMs, sinceTick.elapsed());
    return f;
}

// Arg 0: the agreement's size in bytes; Arg 1: the application log on (1) or off (0, the default).
void BM_AgreementReplyStall(benchmark::State& state) {
    const qsizetype bytes = state.range(0);
    const bool logOn = state.range(1) == 1;
    app::LogUtil::resetForTest();
    app::FileUtil::writeFlagJson(logOn ? 1 : 0);
    app::LogUtil::init(app::FileUtil::getApplicationLogPath());
    CloudThread cloud;
    cloud.run([&](fake_cloud::FakeCloud& c) {
        c.setAgreementText("small", agreementOfBytes(2000));
        c.setAgreementText("large", agreementOfBytes(bytes));
    });
    qputenv(account::ServiceUrls::kBaseVariable, cloud.baseUrl.toUtf8());
    std::vector<double> stalls, answers, cpu, anchorStalls, anchorAnswers, anchorCpu;
    for (auto _ : state) {
        const Fetch anchor = fetch("small", true);
        const Fetch large = fetch("large", true);
        const Fetch anchorUnticked = fetch("small", false);
        const Fetch largeUnticked = fetch("large", false);
        if (!anchor.ok || !large.ok || !anchorUnticked.ok || !largeUnticked.ok) {
            state.SkipWithError("an agreement was not answered");
            break;
        }
        anchorStalls.push_back(double(anchor.stallMs));
        anchorAnswers.push_back(double(anchor.answerMs));
        stalls.push_back(double(large.stallMs));
        answers.push_back(double(large.answerMs));
        anchorCpu.push_back(anchorUnticked.cpuMs);
        cpu.push_back(largeUnticked.cpuMs);
    }
    state.counters["longest_stall_ms"] = median(stalls);
    state.counters["anchor_longest_stall_ms"] = median(anchorStalls);
    state.counters["answer_ms"] = median(answers);
    state.counters["anchor_answer_ms"] = median(anchorAnswers);
    state.counters["event_loop_cpu_ms"] = median(cpu);
    state.counters["anchor_event_loop_cpu_ms"] = median(anchorCpu);
    state.counters["MB"] = bytes / 1e6;
    state.SetLabel(logOn ? "log on" : "log off");
    app::LogUtil::resetForTest();
}
constexpr qsizetype kJustUnderTheCap = 16 * 1024 * 1024 - 4096;
BENCHMARK(BM_AgreementReplyStall)
    ->Args({8000000, 0})
    ->Args({kJustUnderTheCap, 0})
    ->Args({8000000, 1})
    ->Args({kJustUnderTheCap, 1})
    ->Iterations(5)
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    testing_support::useTemporaryHome();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("Tallivox");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
