// The window while the detail screen opens a large transcript, next to an opening without one
// (the anchor, measured in the same run): the longest the event loop stood still between two
// ticks of a 16 ms timer (a frame's time), and the time until a frame shows the screen's body.
// The clock runs until the tick after that frame, so a stall that the first frame itself causes
// (laying out the text) is counted. Documents: 200 MB of transcript, 200 MB of garbage, one
// paragraph (no line break) of 0.3, 1, 3 and 60 MB, and 60 MB with a break every five sentences.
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
#include "../support/shown_item.h"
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

QQuickView* view = nullptr;

// A transcript document of about `megabytes` MB: one block of sentences repeated. Without
// `breakEvery` no sentence carries a line break, so the whole document is one paragraph.
QByteArray transcriptBytes(double megabytes, int breakEvery = 0) {
    QList<Segment> block;
    for (int i = 0; i < 2000; ++i) {
        const bool breaks = breakEvery > 0 && i % breakEvery == breakEvery - 1;
        block.append({QString(60, QChar(0x4E00 + i % 2000)) + (breaks ? QStringLiteral("。\n") : QStringLiteral("。")),
                      Attribute({.isFinal = true,
                                 .shorthandStart = i * 3000,
                                 .shorthandEnd = i * 3000 + 2800,
                                 .shorthandLanguage = "cn",
                                 .color = "#00040A"})});
    }
    const QByteArray encoded = Segment::encodeDocument(block);
    const QByteArray inner = encoded.mid(1, encoded.size() - 2);  // without the brackets
    // Whole blocks, or the first sentences of one for a document smaller than a block.
    const qsizetype wanted = qsizetype(megabytes * 1e6);
    if (wanted < encoded.size()) return Segment::encodeDocument(block.first(wanted * block.size() / encoded.size()));
    QByteArray out("[");
    while (out.size() < qsizetype(megabytes * 1e6)) {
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
        case 3: made[kind] = storedProject(transcriptBytes(0.3)); break;
        case 4: made[kind] = storedProject(transcriptBytes(1)); break;
        case 5: made[kind] = storedProject(transcriptBytes(3)); break;
        case 6: made[kind] = storedProject(transcriptBytes(60, 5)); break;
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
    case 3: return "0.3 MB, one paragraph";
    case 4: return "1 MB, one paragraph; goal: longest_stall_ms <= 100";
    case 5: return "3 MB, one paragraph; goal: longest_stall_ms <= 100";
    case 6: return "60 MB, a break every five sentences";
    default: return "60 MB, one paragraph; goal: longest_stall_ms <= 1000";
    }
}

// Opens the screen of a project and waits until its body has been drawn.
void openAndShow(const ProjectInfo& p) {
    AppRouter::instance()->replaceAll("/detailTranscribe", QVariantList{QVariant::fromValue<qlonglong>(p.id)});
    waitOrStop([] { return itemShown(view, "detailContent"); }, 600000, "the detail screen");
    QTest::qWait(100);
}

void openLargeTranscript(benchmark::State& state) {
    const ProjectInfo& p = project(state.range(0));
    // The screen's types are loaded by a first opening, not measured, so the anchor (measured
    // first) does not carry what every later opening finds done.
    static const bool warm = (openAndShow(project(0)), true);
    (void)warm;
    double worstStallMs = 0, loadMs = 0;
    QString message;
    for (auto _ : state) {
        AppRouter::instance()->replaceAll("/home");
        QTest::qWait(100);
        QElapsedTimer sinceTick, total;
        qint64 stall = 0, shownAt = -1;
        int ticksAfterShown = 0;
        QTimer ticker;
        ticker.setInterval(16);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            stall = std::max(stall, sinceTick.restart());
            if (shownAt >= 0) ++ticksAfterShown;
        });
        // The first frame drawn with the body shown (and its text laid out).
        QObject::connect(view, &QQuickWindow::frameSwapped, &ticker, [&] {
            if (shownAt < 0 && itemShown(view, "detailContent")) shownAt = total.elapsed();
        });
        sinceTick.start();
        total.start();
        ticker.start();
        AppRouter::instance()->replaceAll("/detailTranscribe", QVariantList{QVariant::fromValue<qlonglong>(p.id)});
        waitOrStop([&] { return shownAt >= 0 && ticksAfterShown > 0; }, 600000, "a frame of the detail screen");
        ticker.stop();
        const qint64 elapsed = shownAt;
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
    ->Arg(4)
    ->Arg(5)
    ->Arg(6)
    ->Arg(7)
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
    view = &quick;
    showMainInView(quick);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    AppRouter::instance()->replaceAll("/auth");
    DetailAudioPlayer::setFactory(nullptr);
    return 0;
}
