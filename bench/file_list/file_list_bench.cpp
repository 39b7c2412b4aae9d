// The project list at 100,000 projects, each figure next to its goal and to an anchor measured in
// the same run: the first page without a keyword, page 50, a keyword's first page with the count
// (anchor: plain SQLite LIKE over the same table), the first read of the list's index in memory,
// the database's size against the same rows in a plain table, and the frame time of the real list
// screen scrolling while pages load.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "pages/file/file_logic.h"
#include "router/app_router.h"
#include "store/database_schema.h"
#include "store/project_queries.h"
#include "store/project_search_index.h"
#include "store/registry.h"
#include "store/user_info.h"
#include "utils/clock.h"
#include "utils/database_util.h"
#include "utils/theme_util.h"

using namespace app;

namespace {

constexpr int kProjects = 100000;
const char* const kWords[] = {"Quarterly", "review",    "meeting", "design", "Budget",   "sync",
                              "roadmap",   "Interview", "lecture", "notes",  "Planning", "retro"};

QString cjk(std::mt19937& rng, int count) {
    std::uniform_int_distribution<int> pick(0x4E00, 0x4E00 + 1500);
    QString text;
    for (int i = 0; i < count; ++i) text += QChar(pick(rng));
    return text;
}

// One database of 100,000 projects (as the store bench makes them: names in two scripts,
// summaries of 200 characters, nine in ten of the user "u1").
class Database {
public:
    static QString file() {
        static Database db;
        return db.dir_.filePath("tallivox.db");
    }

private:
    Database() {
        if (auto error = DatabaseUtil::initDatabase(dir_.path())) qFatal("%s", qPrintable(*error));
        std::mt19937 rng(42);
        auto t = std::make_shared<QDateTime>(QDateTime::fromSecsSinceEpoch(1700000000));
        Clock::setOverride([t] { return *t = t->addMSecs(7); });
        for (int i = 0; i < kProjects; ++i) {
            ProjectInfo p;
            p.fileName = i % 2 == 0 ? QString("%1 %2 %3").arg(kWords[rng() % 12], kWords[rng() % 12]).arg(i)
                                    : cjk(rng, 4 + int(rng() % 6)) + (i % 7 == 1 ? QStringLiteral("会议") : QString());
            while (p.summary.size() < 200)
                p.summary += (rng() % 10 < 7) ? cjk(rng, 8) : QString(" ") + kWords[rng() % 12] + " ";
            p.summary.truncate(200);
            p.scene = i % 10 < 7 ? "transcribe" : "translation";
            p.mode = "meeting";
            p.userId = i % 10 == 9 ? "u2" : "u1";
            p.fileId = QString("00000000-0000-4000-8000-%1").arg(i, 12, 10, QChar('0'));
            p.path = "/home/user/.local/share/Tallivox/file/2025/03/01/" + p.fileName;
            p.duration = 60000 + i;
            p.size = 1000000 + i;
            DatabaseUtil::insertProject(p);
        }
        Clock::setOverride({});
        UserInfo::instance().userId = "u1";
        // The list's index in memory is read on the first count (searchIndexLoad measures that).
        DatabaseUtil::getTotalProjectNum({}, "all");
    }
    QTemporaryDir dir_;
};

void ensureOpen() { Database::file(); }

// The list's own path: a reset and its first page with the count, as the controller runs it.
void listFirstPage(benchmark::State& state, const QString& keyword) {
    ensureOpen();
    qsizetype listed = 0;
    int64_t total = 0;
    for (auto _ : state) {
        listed = DatabaseUtil::searchProjects(keyword, true, 0, "updateTime", "all").size();
        total = DatabaseUtil::getTotalProjectNum(keyword, "all");
    }
    state.counters["listed"] = double(listed);
    state.counters["counted"] = double(total);
}

void firstPageNoKeyword_goal5ms(benchmark::State& state) { listFirstPage(state, ""); }
BENCHMARK(firstPageNoKeyword_goal5ms)->Unit(benchmark::kMillisecond);

void page50NoKeyword_goal5ms(benchmark::State& state) {
    ensureOpen();
    for (auto _ : state)
        benchmark::DoNotOptimize(DatabaseUtil::searchProjects("", true, 50 * 20, "updateTime", "all").size());
}
BENCHMARK(page50NoKeyword_goal5ms)->Unit(benchmark::kMillisecond);

void keywordPageAndCount_goal30ms(benchmark::State& state) {
    const char* const keywords[] = {"review", "会议", "zzqx", "re"};
    listFirstPage(state, keywords[state.range(0)]);
    state.SetLabel(std::string("keyword ") + keywords[state.range(0)]);
}
BENCHMARK(keywordPageAndCount_goal30ms)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// Anchor: plain SQLite LIKE (ASCII case folding only, % and _ as wildcards) on the same table,
// through a connection of its own.
void anchorPlainLikePageAndCount(benchmark::State& state) {
    ensureOpen();
    sqlite3* db = nullptr;
    sqlite3_open_v2(Database::file().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* page = nullptr;
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT * FROM ProjectInfo WHERE deleted = 0 AND userId = 'u1' AND fileName LIKE ?1 "
                       "ORDER BY updateTime DESC LIMIT 20",
                       -1, &page, nullptr);
    sqlite3_prepare_v2(db,
                       "SELECT count(*) FROM ProjectInfo WHERE deleted = 0 AND userId = 'u1' AND "
                       "(fileName LIKE ?1 OR summary LIKE ?1)",
                       -1, &count, nullptr);
    for (auto _ : state) {
        for (sqlite3_stmt* s : {page, count}) {
            sqlite3_bind_text(s, 1, "%review%", -1, SQLITE_STATIC);
            while (sqlite3_step(s) == SQLITE_ROW) {}
            sqlite3_reset(s);
        }
    }
    sqlite3_finalize(page);
    sqlite3_finalize(count);
    sqlite3_close(db);
    state.SetLabel("keyword review");
}
BENCHMARK(anchorPlainLikePageAndCount)->Unit(benchmark::kMillisecond);

// Anchor: the same page and count in the store's SQL (folded names, summaries folded as they
// are read: the way a search goes inside a write transaction), on a connection of its own.
void anchorStoreSqlPageAndCount(benchmark::State& state) {
    ensureOpen();
    SqliteDatabase db;
    db.open(Database::file());
    DatabaseSchema::registerFunctions(db);
    int64_t counted = 0;
    for (auto _ : state) {
        ProjectQuery page = ProjectQueries::page("review", true, 0, "updateTime", "all", "u1", 20);
        auto p = db.prepare(page.sql);
        page.bindTo(p);
        p.run();
        ProjectQuery count = ProjectQueries::count("review", "all", "u1");
        auto c = db.prepare(count.sql);
        count.bindTo(c);
        counted = c.scalarInt();
    }
    state.counters["counted"] = double(counted);
    state.SetLabel("keyword review");
}
BENCHMARK(anchorStoreSqlPageAndCount)->Unit(benchmark::kMillisecond);

// Reading the index in memory whole (once per run, on the first search or count), and the
// memory its texts take.
void searchIndexLoad(benchmark::State& state) {
    ensureOpen();
    SqliteDatabase db;
    db.open(Database::file());
    ProjectSearchIndex index;
    for (auto _ : state) index.load(db);
    state.counters["projects"] = double(index.size());
    state.counters["text_MiB"] = double(index.textBytes()) / 1048576.0;
}
BENCHMARK(searchIndexLoad)->Unit(benchmark::kMillisecond);

// The database file against the same rows in a plain table without indexes or folded copies.
void databaseSize_goalAtMost2xPlain(benchmark::State& state) {
    ensureOpen();
    QTemporaryDir dir;
    const QString plain = dir.filePath("plain.db");
    double ratio = 0, storeMiB = 0, plainMiB = 0;
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open(plain.toUtf8().constData(), &db);
        const QByteArray attach = "ATTACH '" + Database::file().toUtf8() + "' AS store";
        sqlite3_exec(db, attach.constData(), nullptr, nullptr, nullptr);
        sqlite3_exec(db,
                     "CREATE TABLE p AS SELECT id, complete, createTime, deleted, duration, fileId, fileName, "
                     "lastOpenTime, mode, orderId, path, projectId, scene, size, sn, srcLanguage, summary, "
                     "transLanguage, transProgress, transferPercent, transferProgress, transferSpeedBps, "
                     "updateTime, userId FROM store.ProjectInfo",
                     nullptr, nullptr, nullptr);
        sqlite3_exec(db, "DETACH store", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "VACUUM", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        sqlite3* store = nullptr;
        sqlite3_open(Database::file().toUtf8().constData(), &store);
        sqlite3_exec(store, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        sqlite3_close(store);
        storeMiB = double(QFileInfo(Database::file()).size()) / 1048576.0;
        plainMiB = double(QFileInfo(plain).size()) / 1048576.0;
        ratio = storeMiB / plainMiB;
        QFile::remove(plain);
    }
    state.counters["store_MiB"] = storeMiB;
    state.counters["plain_MiB"] = plainMiB;
    state.counters["ratio"] = ratio;
}
BENCHMARK(databaseSize_goalAtMost2xPlain)->Iterations(1)->Unit(benchmark::kMillisecond);

// The real list screen in an offscreen window, scrolled 400 px a frame through the rows while
// pages load: the mean and the slowest frame (goal under 16 ms), next to the same window drawing
// frames without scrolling (anchor).
void scrollFrames_goalUnder16ms(benchmark::State& state) {
    ensureOpen();
    ThemeUtil::buildTheme();
    QQuickView view;
    view.resize(1200, 800);
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    auto logic = FileLogic::shared();
    QQmlComponent component(view.engine());
    component.setData("import Tallivox\nFilePage { }", QUrl(QStringLiteral("qrc:/bench/Snippet.qml")));
    QVariantMap properties = {{"logic", QVariant::fromValue(logic.get())},
                              {"pageState", QVariant::fromValue(logic->state())}};
    std::unique_ptr<QObject> root(component.createWithInitialProperties(properties));
    auto* page = qobject_cast<QQuickItem*>(root.get());
    if (!page) {
        state.SkipWithError(qPrintable(component.errorString()));
        return;
    }
    page->setParentItem(view.contentItem());
    page->setSize(QSizeF(1200, 800));
    view.show();
    auto* list = page->findChild<QQuickItem*>("fileList");
    auto frame = [&] {
        QElapsedTimer t;
        t.start();
        view.grabWindow();
        QCoreApplication::processEvents();
        return double(t.nsecsElapsed()) / 1e6;
    };
    while (logic->state()->loadedCount() == 0) QCoreApplication::processEvents();
    double still = 0, mean = 0, slowest = 0;
    int frames = 0, slowestAt = -1;
    std::vector<double> times;
    for (auto _ : state) {
        for (int i = 0; i < 30; ++i) still += frame();
        still /= 30;
        for (int i = 0; i < 600; ++i) {
            list->setProperty("contentY", list->property("contentY").toDouble() + 400);
            const double ms = frame();
            mean += ms;
            times.push_back(ms);
            if (ms > slowest) {
                slowest = ms;
                slowestAt = frames;
            }
            ++frames;
        }
    }
    state.counters["still_frame_ms"] = still;
    state.counters["scroll_mean_frame_ms"] = frames ? mean / frames : 0;
    state.counters["scroll_slowest_frame_ms"] = slowest;
    state.counters["slowest_frame_number"] = slowestAt;
    // On a shared machine a single frame can lose the processor: the 99th percentile and the
    // frames over the goal tell a slow frame of ours from one that waited.
    std::sort(times.begin(), times.end());
    state.counters["scroll_p99_frame_ms"] = times.empty() ? 0 : times[times.size() * 99 / 100];
    state.counters["frames_over_16ms"] =
        double(std::count_if(times.begin(), times.end(), [](double t) { return t > 16; }));
    state.counters["rows_loaded"] = logic->state()->loadedCount();
}
BENCHMARK(scrollFrames_goalUnder16ms)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Registry::clear();
    DatabaseUtil::closeForTest();
    return 0;
}
