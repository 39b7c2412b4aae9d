// The window while the detail screen opens a large transcript, next to an opening without one
// (the anchor, measured in the same run): the longest the event loop stood still between two
// ticks of a 16 ms timer (a frame's time), and the time until the screen shows its body.
// Documents: 200 MB of transcript, 200 MB of garbage, and 60 MB of transcript.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>
#include <map>

#include "../support/main_in_view.h"
#include "../support/silent_detail_player.h"
#include "../support/wait_or_stop.h"
#include "pages/detail_transcribe/detail_audio_player.h"
#include "pages/detail_transcribe/detail_transcribe_logic.h"
#include "preferences/pref.h"
#include "router/app_router.h"
#include "store/registry.h"
#include "temp_home.h"
#include "utils/database_util.h"
#include "utils/file_util.h"
#include "utils/project_file_util.h"
#include "utils/theme_util.h"

using namespace app;

namespace {

// A transcript document of about `megabytes` MB: one block of sentences repeated.
QByteArray transcriptBytes(int megabytes) {
    QList<Segment> block;
    for (int i = 0; i < 2000; ++i)
        block.append(
            {QString(60, QChar(0x4E00 + i % 2000)) + QStringLiteral("。"), Attribute({.isFinal = true,
                                                                                      .shorthandStart = i * 3000,
                                                                                      .shorthandEnd = i * 3000 + 2800,
                                                                                      .shorthandLanguage = "cn",
                                                                                      .color = "#00040A"})});
    const QByteArray encoded = Segment::encodeDocument(block);
    const QByteArray inner = encoded.mid(1, encoded.size() - 2);  // without the brackets
    QByteArray out("[");
    while (out.size() < qsizetype(megabytes) * 1000 * 1000) {
        if (out.size() > 1) out += ',';
        out += inner;
    }
    return out + ']';
}

QByteArray garbageBytes(int megabytes) {
    QByteArray out("[{\"insert\": ");
    out += QByteArray(qsizetype(megabytes) * 1000 * 1000, 'x');
    return out;
}

ProjectInfo storedProject(const QByteArray& document) {
    ProjectInfo p = ProjectFileUtil::initProjectInfo("transcribe", "media", QString("cn"));
    ProjectFileUtil::initWavAudioFile(p, 1000);
    if (!document.isEmpty()) {
        FileInfo row = ProjectFileUtil::initJsonFileByJsonTypeAndStruct(p, "ast_original", {});
        QFile f(row.filePath);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(document) != document.size()) {
            std::fprintf(stderr, "benchmark stopped: cannot write %s\n", qPrintable(row.filePath));
            std::exit(1);
        }
    }
    p.summary = document.isEmpty() ? QStringLiteral("暂无转写") : QStringLiteral("会议");
    p.duration = 1000;
    DatabaseUtil::updateProject(p);
    return p;
}

const ProjectInfo& project(int64_t kind) {
    static std::map<int64_t, ProjectInfo> made;
    if (!made.count(kind)) {
        switch (kind) {
        case 0: made[kind] = storedProject({}); break;
        case 1: made[kind] = storedProject(transcriptBytes(200)); break;
        case 2: made[kind] = storedProject(garbageBytes(200)); break;
        default: made[kind] = storedProject(transcriptBytes(60)); break;
        }
    }
    return made[kind];
}

const char* label(int64_t kind) {
    switch (kind) {
    case 0: return "anchor: no transcript";
    case 1: return "200 MB transcript";
    case 2: return "200 MB of garbage";
    default: return "60 MB transcript";
    }
}

void openLargeTranscript(benchmark::State& state) {
    const ProjectInfo& p = project(state.range(0));
    double worstStallMs = 0, loadMs = 0;
    QString message;
    for (auto _ : state) {
        AppRouter::instance()->replaceAll("/home");
        QTest::qWait(100);
        QElapsedTimer sinceTick, total;
        qint64 stall = 0;
        QTimer ticker;
        ticker.setInterval(16);
        QObject::connect(&ticker, &QTimer::timeout, [&] { stall = std::max(stall, sinceTick.restart()); });
        sinceTick.start();
        total.start();
        ticker.start();
        AppRouter::instance()->replaceAll("/detailTranscribe", QVariantList{QVariant::fromValue<qlonglong>(p.id)});
        waitOrStop(
            [] {
                auto logic = Registry::find<DetailTranscribeLogic>();
                return logic && logic->state()->loaded();
            },
            120000, "the detail screen");
        const qint64 elapsed = total.elapsed();
        QTest::qWait(50);  // the tick after the last step
        ticker.stop();
        state.SetIterationTime(elapsed / 1e3);
        worstStallMs = std::max(worstStallMs, double(stall));
        loadMs += elapsed;
        message = Registry::find<DetailTranscribeLogic>()->state()->transcriptMessage();
    }
    state.counters["longest_stall_ms"] = worstStallMs;
    state.counters["shown_after_ms"] = loadMs / double(state.iterations());
    state.SetLabel(QString("%1%2").arg(label(state.range(0)), message.isEmpty() ? "" : ": " + message).toStdString());
    AppRouter::instance()->replaceAll("/home");
}
BENCHMARK(openLargeTranscript)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    testing_support::useTemporaryHome();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName("Tallivox");
    DetailAudioPlayer::setFactory([] { return std::make_unique<SilentDetailPlayer>(); });

    QTemporaryDir temp;
    PrefUtil::initPref(temp.filePath("preferences.json"));
    PrefUtil::setString("supportPath", temp.filePath("support"));
    FileUtil::initCreateDir(temp.filePath("support"));
    DatabaseUtil::initDatabase();

    QQuickView quick;
    showMainInView(quick);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    AppRouter::instance()->replaceAll("/auth");
    DetailAudioPlayer::setFactory(nullptr);
    return 0;
}
