// Frames the window draws, counted as the screens' benchmarks count them (each frame the window
// swaps), beside a bare window of the same size in the same run, with the renderer and the frame
// pacing the program chooses (run it under Xvfb with QT_QPA_PLATFORM=xcb for the figures on X11,
// where the software renderer has no vertical sync):
// - while nothing on the screen changes: the detail screen during the cut of a 60 MB paragraph at
//   its lines (the worker's batches), next to the bare window at rest over the same time (goal:
//   no frame);
// - while something moves: a page change to the project list, whose spinner turns while the list
//   loads, and the bare window's own animations (a busy indicator and a timed move), next to the
//   display's refresh rate (goal: no more frames a second than the display shows).
// With TALLIVOX_SCREENSHOTS set it saves pictures of these screens there first.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <vector>

#include "../../host/platform/frame_pacer.h"
#include "../../host/platform/opengl_renderer_probe.h"
#include "../../host/platform/scene_graph_backend.h"
#include "../support/bench_data_folder.h"
#include "../support/blocking_wait.h"
#include "../support/main_in_view.h"
#include "../support/median.h"
#include "../support/sentence_block.h"
#include "../support/shown_item.h"
#include "../support/silent_detail_player.h"
#include "../support/wait_or_stop.h"
#include "components/trans_view/transcribe_logic.h"
#include "pages/detail_transcribe/detail_audio_player.h"
#include "pages/detail_transcribe/detail_transcribe_logic.h"
#include "router/app_router.h"
#include "store/registry.h"
#include "temp_home.h"
#include "utils/database_util.h"
#include "utils/project_file_util.h"

using namespace app;

namespace {

QQuickView* view = nullptr;  // the program's Main
QQuickView* bare = nullptr;  // the anchor: a bare window of the same size
QQuickItem* bareRoot = nullptr;
constexpr int kMovingWindowMs = 1000;

double refreshRate() {
    const double hz = view->screen()->refreshRate();
    return hz >= 1 ? hz : 60;
}

// The frames a window swaps, with when each came.
class FrameLog {
public:
    explicit FrameLog(QQuickWindow* window) {
        clock_.start();
        connection_ =
            QObject::connect(window, &QQuickWindow::frameSwapped, [this] { at_.push_back(clock_.elapsed()); });
    }
    ~FrameLog() { QObject::disconnect(connection_); }
    int count() const { return int(at_.size()); }
    // Frames a second while frames came: over the time from the first to the last.
    double drawingRate() const {
        if (at_.size() < 2) return 0;
        return double(at_.size() - 1) * 1000.0 / std::max<qint64>(1, at_.back() - at_.front());
    }

private:
    QElapsedTimer clock_;
    std::vector<qint64> at_;
    QMetaObject::Connection connection_;
};

// Runs the event loop until `done`, checked every 100 ms.
void runUntil(const std::function<bool()>& done, int timeoutMs, const char* what) {
    QTimer check;
    check.start(100);
    runUntil(&check, &QTimer::timeout, done, what, timeoutMs);
}

// A stored transcript of about `megabytes` MB in one paragraph (no sentence breaks a line).
ProjectInfo storedParagraph(double megabytes) {
    const QByteArray encoded = Segment::encodeDocument(sentenceBlock(0));
    const QByteArray inner = encoded.mid(1, encoded.size() - 2);
    QByteArray document("[");
    while (document.size() < qsizetype(megabytes * 1e6)) {
        if (document.size() > 1) document += ',';
        document += inner;
    }
    document += ']';
    ProjectInfo p = ProjectFileUtil::initProjectInfo("transcribe", "media", QString("cn"));
    ProjectFileUtil::initWavAudioFile(p, 1000);
    const FileInfo row = ProjectFileUtil::initJsonFileByJsonTypeAndStruct(p, "ast_original", {});
    QFile f(row.filePath);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(document) != document.size()) {
        std::fprintf(stderr, "benchmark stopped: cannot write %s\n", qPrintable(row.filePath));
        std::exit(1);
    }
    p.summary = QStringLiteral("会议");
    p.duration = 1000;
    DatabaseUtil::updateProject(p);
    return p;
}

// The project of one 60 MB paragraph, made once.
const ProjectInfo& paragraphProject() {
    static const ProjectInfo p = storedParagraph(60);
    return p;
}

void goHome() {
    AppRouter::instance()->replaceAll("/home");
    runUntil([] { return itemShown(view, "homeContent"); }, 60000, "the home screen");
    runFor(500);
}

// The detail screen of a 60 MB paragraph, from a second after the first frame that shows it until
// its cut at the lines is over: the frames it swaps meanwhile (the reader does nothing), next to
// the bare window at rest over the same time in the same rounds; and the frames of the half second
// after, when the cut rows are taken in.
void framesWhileTheCutRuns(benchmark::State& state) {
    const ProjectInfo& p = paragraphProject();
    std::vector<double> rates, anchorRates, seconds, after;
    for (auto _ : state) {
        goHome();
        AppRouter::instance()->replaceAll("/detailTranscribe", QVariantList{QVariant::fromValue<qlonglong>(p.id)});
        runUntil([] { return itemShown(view, "detailContent"); }, 120000, "the detail screen");
        runFor(1000);  // the rows in sight are cut and drawn
        const ParagraphListModel* rows =
            Registry::find<DetailTranscribeLogic>()->transcribeLogic()->state()->paragraphs();
        if (rows->cutComplete()) {
            state.SkipWithError("the cut was over within a second of the first frame");
            return;
        }
        QElapsedTimer cutting;
        cutting.start();
        int frames = 0, framesAfter = 0;
        QObject counter;
        QObject::connect(view, &QQuickWindow::frameSwapped, &counter,
                         [&] { ++(rows->cutComplete() ? framesAfter : frames); });
        runUntil([rows] { return rows->cutComplete(); }, 600000, "the cut at the lines");
        const double s = cutting.elapsed() / 1e3;
        runFor(500);
        FrameLog anchor(bare);
        runFor(int(s * 1000));
        rates.push_back(frames / s);
        anchorRates.push_back(anchor.count() / s);
        seconds.push_back(s);
        after.push_back(framesAfter);
        state.SetIterationTime(s);
    }
    state.counters["frames_per_s"] = median(rates);
    state.counters["max_frames_per_s"] = *std::max_element(rates.begin(), rates.end());
    state.counters["bare_window_frames_per_s"] = median(anchorRates);
    state.counters["cut_s"] = median(seconds);
    state.counters["frames_after_cut"] = median(after);
    state.SetLabel("nothing on the screen changes; goal: frames_per_s = 0");
    goHome();
}
BENCHMARK(framesWhileTheCutRuns)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

// A page change to the project list (its spinner turns while the list loads), next to the bare
// window's busy indicator and a timed move of a rectangle, each over a second, in the same rounds:
// frames a second while frames come, beside the display's refresh rate.
void framesOfMovingPictures(benchmark::State& state) {
    QQuickItem* spinner = bareRoot->findChild<QQuickItem*>("spinner");
    QObject* glide = bareRoot->findChild<QObject*>("glide");
    std::vector<double> page, pageFrames, indicator, timed;
    for (auto _ : state) {
        goHome();
        {
            FrameLog log(view);
            AppRouter::instance()->replaceAll("/file");
            runFor(kMovingWindowMs);
            page.push_back(log.drawingRate());
            pageFrames.push_back(log.count());
        }
        {
            FrameLog log(bare);
            spinner->setProperty("running", true);
            runFor(kMovingWindowMs);
            spinner->setProperty("running", false);
            indicator.push_back(log.drawingRate());
        }
        runFor(200);
        {
            FrameLog log(bare);
            QMetaObject::invokeMethod(glide, "restart");
            runFor(kMovingWindowMs);
            timed.push_back(log.drawingRate());
        }
        state.SetIterationTime(kMovingWindowMs / 1e3);
    }
    state.counters["page_change_frames_per_s"] = median(page);
    state.counters["page_change_max_frames_per_s"] = *std::max_element(page.begin(), page.end());
    state.counters["page_change_frames"] = median(pageFrames);
    state.counters["bare_busy_indicator_frames_per_s"] = median(indicator);
    state.counters["bare_timed_move_frames_per_s"] = median(timed);
    state.counters["display_hz"] = refreshRate();
    state.SetLabel("goal: frames_per_s <= display_hz");
    goHome();
}
BENCHMARK(framesOfMovingPictures)->Iterations(5)->UseManualTime()->Unit(benchmark::kSecond);

// With TALLIVOX_SCREENSHOTS set, pictures of what the figures count, saved there before the runs
// (a grab draws a frame of its own): the project list 100 ms after the page change, the detail
// screen of the 60 MB paragraph while it is cut and once it is cut.
void savePictures() {
    const QString folder = qEnvironmentVariable("TALLIVOX_SCREENSHOTS");
    if (folder.isEmpty()) return;
    const auto save = [&](const QString& name) { view->grabWindow().save(folder + "/" + name + ".png"); };
    goHome();
    AppRouter::instance()->replaceAll("/file");
    runFor(100);
    save(QStringLiteral("frames_page_change_to_the_list"));
    goHome();
    const ProjectInfo& p = paragraphProject();
    AppRouter::instance()->replaceAll("/detailTranscribe", QVariantList{QVariant::fromValue<qlonglong>(p.id)});
    runUntil([] { return itemShown(view, "detailContent"); }, 120000, "the detail screen");
    runFor(1000);
    const ParagraphListModel* rows = Registry::find<DetailTranscribeLogic>()->transcribeLogic()->state()->paragraphs();
    if (!rows->cutComplete()) save(QStringLiteral("frames_detail_during_the_cut"));
    runUntil([rows] { return rows->cutComplete(); }, 600000, "the cut at the lines");
    runFor(500);
    save(QStringLiteral("frames_detail_after_the_cut"));
    goHome();
}

}  // namespace

int main(int argc, char** argv) {
    // As the program does: the renderer is asked in a child forked before any thread.
    host::OpenGlRendererProbe renderer = host::OpenGlRendererProbe::startIfUseful();
    testing_support::useTemporaryHome();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName("Tallivox");
    host::chooseSceneGraphBackend(renderer);
    DetailAudioPlayer::setFactory([] { return std::make_unique<SilentDetailPlayer>(); });
    BenchDataFolder data;

    QQuickView quick;
    view = &quick;
    showMainInView(quick);
    host::paceFramesWhereUnsynced(&quick);

    QQuickView anchor;
    bare = &anchor;
    anchor.resize(1100, 700);
    anchor.show();
    waitOrStop([&] { return anchor.isExposed(); }, 5000, "the bare window");
    QQmlComponent bareContent(anchor.engine());
    bareContent.setData(R"(
import QtQuick
import QtQuick.Controls
Rectangle {
    anchors.fill: parent
    color: "white"
    Rectangle {
        width: 40; height: 40; color: "steelblue"
        NumberAnimation on x { objectName: "glide"; running: false; from: 0; to: 600; duration: 1000 }
    }
    BusyIndicator { objectName: "spinner"; anchors.centerIn: parent; running: false }
}
)",
                        QUrl(QStringLiteral("qrc:/bench/Bare.qml")));
    bareRoot = qobject_cast<QQuickItem*>(bareContent.create());
    if (!bareRoot) {
        std::fprintf(stderr, "benchmark stopped: %s\n", qPrintable(bareContent.errorString()));
        return 1;
    }
    bareRoot->setParentItem(anchor.contentItem());
    host::paceFramesWhereUnsynced(&anchor);

    std::fprintf(stderr, "display %.0f Hz, software renderer %s, frames paced %s\n", refreshRate(),
                 quick.rendererInterface()->graphicsApi() == QSGRendererInterface::Software ? "yes" : "no",
                 quick.findChild<QObject*>(QStringLiteral("framePacer")) ? "yes" : "no");
    savePictures();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    AppRouter::instance()->replaceAll("/auth");
    DetailAudioPlayer::setFactory(nullptr);
    return 0;
}
