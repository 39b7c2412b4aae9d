// The detail controllers over a stand-in player: the highlight rule (the first sentence holding
// the position; none between sentences, and none on returning into the last one), the steps, the
// slider, the rates, the text size, the session expiry, the delete, and damaged or missing files.
#include <sys/inotify.h>
#include <unistd.h>

#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include "components/trans_view/transcribe_logic.h"
#include "components/trans_view/translation_logic.h"
#include "detail_fixture.h"
#include "l10n/app_localizations.h"
#include "loaded_machine.h"
#include "pages/detail_transcribe/detail_transcribe_logic.h"
#include "pages/detail_transcribe/segment_timeline.h"
#include "pages/detail_transcribe/transcript_reader.h"
#include "pages/detail_translation/detail_translation_logic.h"
#include "preferences/pref.h"
#include "services/session_event_bus.h"
#include "store/registry.h"
#include "utils/download_util.h"
#include "utils/project_file_util.h"
#include "utils/project_recovery.h"

using namespace detail_test;
using app::DetailAudioPlayer;
using app::DetailTranscribeLogic;
using app::DetailTranslationLogic;
using app::LogReportUtils;

namespace {

// Records what the screen asks; the test plays the player's part by emitting its events.
class FakePlayer : public DetailAudioPlayer {
public:
    // The most recently constructed player, which is the one the current screen made.
    static inline FakePlayer* last = nullptr;
    // Live instances, used to prove that leaving a screen destroys its player.
    static inline int alive = 0;
    FakePlayer() { last = this, ++alive; }
    ~FakePlayer() override { --alive; }
    void play(const QString& path, qint64 from) override { plays << qMakePair(path, from); }
    void pause() override { ++pauses; }
    void stop() override { ++stops; }
    void seek(qint64 ms) override { seeks << ms; }
    void setRate(double r) override { rate_ = r, rates << r; }
    double rate() const override { return rate_; }
    // Playing state and position come only from events the test emits, never from these.
    bool isPlaying() const override { return false; }
    qint64 position() const override { return 0; }

    QList<QPair<QString, qint64>> plays;
    QList<qint64> seeks;
    QList<double> rates;
    int pauses = 0, stops = 0;
    double rate_ = 1.0;
};

// A final segment from start to end in milliseconds; a missing end leaves the segment without an
// end.
app::Segment timed(qint64 start, std::optional<qint64> end, const char* text = "句子。\n") {
    return app::Segment{QString::fromUtf8(text),
                        app::Attribute({.isFinal = true, .shorthandStart = start, .shorthandEnd = end})};
}

class DetailLogic : public store_test::StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // Each screen opened gets a FakePlayer in place of a real one.
        DetailAudioPlayer::setFactory([] { return std::make_unique<FakePlayer>(); });
        bus = app::Registry::put(std::make_shared<app::SessionEventBus>(), true);
        LogReportUtils::setSendTimeoutsMs(100, 100);
    }
    void TearDown() override {
        // Leaves any detail route so its controller and player are released while the factory is
        // still set; qWait(0) lets pending events run.
        app::AppRouter::instance()->replaceAll("/auth");
        QTest::qWait(0);
        DetailAudioPlayer::setFactory(nullptr);
        StoreTest::TearDown();
    }
    // Opens the route as the list does, finds the controller in the registry, starts its load and
    // waits up to 20 s; on failure it records the failure and returns what it found, possibly
    // null.
    template <typename Logic = DetailTranscribeLogic> std::shared_ptr<Logic> openLoaded(const app::ProjectInfo& p) {
        EXPECT_TRUE(open(p));
        auto logic = app::Registry::find<Logic>();
        EXPECT_TRUE(logic);
        if (logic) {
            logic->initProjectAndJsonInfo();
            EXPECT_TRUE(QTest::qWaitFor([&] { return logic->state()->loaded(); }, 20000));
        }
        return logic;
    }
    static FakePlayer& player() { return *FakePlayer::last; }
    // Reads a key from the last event's udmap, or from the event itself when it has none; empty
    // when the key is absent.
    static QString udmapValue(const char* key) {
        const auto& event = LogReportUtils::lastEvent();
        const auto& udmap = event.contains("udmap") ? event["udmap"] : event;
        return udmap.contains(key) ? QString::fromStdString(udmap[key].get<std::string>()) : QString();
    }
    std::shared_ptr<app::SessionEventBus> bus;
    // Installed for each test's lifetime, so the screens' toasts land here.
    Toasts toasts;
};

TEST(SegmentTimeline, FirstSegmentHoldingTheMomentWins) {
    const QList<app::Segment> segments = {timed(0, 5000),      timed(5200, 12000),         timed(12600, 20000),
                                          timed(19000, 25000), timed(30000, std::nullopt), timed(40000, 39000),
                                          timed(41000, 50000), timed(42000, 43000)};
    const app::SegmentTimeline timeline(segments);
    // 5000 still holds the first segment; 5001 and 12500 fall in pauses of 200 ms and 600 ms;
    // 19500 lies in segments 2 and 3 and the first wins; 30000 has no end and 40000..39000 ends
    // before it starts, so neither ever holds; 42500 lies in 6 and 7 and 6 wins.
    const std::pair<qint64, int> cases[] = {
        {-1, -1},   {0, 0},     {5000, 0},   {5001, -1},  {5200, 1},   {12500, -1}, {12600, 2}, {19500, 2},
        {20000, 2}, {20001, 3}, {25001, -1}, {30000, -1}, {39500, -1}, {42500, 6},  {50000, 6}, {50001, -1},
    };
    for (auto [t, index] : cases) EXPECT_EQ(timeline.find(t), index) << t;
    EXPECT_EQ(app::SegmentTimeline(QList<app::Segment>{}).find(0), -1);
}

// A pause under 100 ms between two sentences keeps the one before highlighted, so the highlight
// moves to the next in one change; a longer pause, or one before the first or after the last
// sentence, highlights nothing.
TEST(SegmentTimeline, AShortPauseBetweenSentencesBelongsToTheOneBefore) {
    const QList<app::Segment> segments = {timed(100, 280),  timed(300, 580),   timed(600, 880),
                                          timed(980, 1200), timed(1301, 1500), timed(1700, 1900)};
    const app::SegmentTimeline timeline(segments);
    // 880 to 980 is a 100 ms pause and 979 stays on 2; 1200 to 1301 is 101 ms and 1201 already
    // gives -1; before 100 and after 1900 nothing is highlighted.
    const std::pair<qint64, int> cases[] = {
        {50, -1}, {100, 0},   {281, 0},   {299, 0},  {300, 1},   {590, 1},  {599, 1},  {881, 2},   {979, 2},
        {980, 3}, {1201, -1}, {1300, -1}, {1301, 4}, {1600, -1}, {1700, 5}, {1900, 5}, {1901, -1}, {1990, -1},
    };
    for (auto [t, index] : cases) EXPECT_EQ(timeline.find(t), index) << t;
}

TEST_F(DetailLogic, HighlightFollowsPositionAndStaysOffOnReturningIntoTheLastOne) {
    ProjectSpec spec;
    spec.original = QList<app::Segment>{timed(0, 5000), timed(5200, 12000), timed(12600, 20000)};
    auto logic = openLoaded(makeProject(spec));
    auto* view = logic->transcribeLogic()->state();
    struct Step {
        qint64 position;
        int screenIndex, viewIndex;
    };
    // The screen keeps the last highlighted index through pauses while the view shows -1; after
    // 5300, 5100 and 5300 again, the view stays off because the return is into the sentence
    // highlighted last.
    const Step steps[] = {
        {1000, 0, 0},
        {5100, 0, -1},
        {5200, 1, 1},
        {12000, 1, 1},
        {12500, 1, -1},
        {12600, 2, 2},
        {5300, 1, 1},
        {5100, 1, -1},
        {5300, 1, -1},  // back into the sentence highlighted last: no
                        // highlight until another one
        {13000, 2, 2},
    };
    for (const Step& s : steps) {
        logic->onPosition(s.position);
        EXPECT_EQ(logic->state()->playbackPosition(), s.position);
        EXPECT_EQ(logic->state()->currentSegmentIndex(), s.screenIndex) << s.position;
        EXPECT_EQ(view->currentSegmentIndex(), s.viewIndex) << s.position;
    }
}

TEST_F(DetailLogic, StepsWrapAndSliderSeeksWholeSeconds) {
    ProjectSpec spec;
    auto logic = openLoaded(makeProject(spec));
    // With 55000 ms, a step is 15000 ms: 40000 rewinds to 25000, 20000 forwards to 35000, and
    // steps past either end stop at 0 or 55000.
    logic->state()->setAudioDuration(55000);
    struct Case {
        const char* name;
        qint64 from;
        std::function<void()> act;
        qint64 to;
        QString event;  // empty: nothing reported
    };
    // Forward at 55000 wraps to 0 without an event; the slider's 37.9 s becomes 37000 ms, whole
    // seconds only.
    const Case cases[] = {
        {"rewind near the start", 10000, [&] { logic->rewind(); }, 0, "FD2507002008"},
        {"rewind", 40000, [&] { logic->rewind(); }, 25000, "FD2507002008"},
        {"forward to the end", 50000, [&] { logic->fastForward(); }, 55000, "FD2507002007"},
        {"forward", 20000, [&] { logic->fastForward(); }, 35000, "FD2507002007"},
        {"forward at the end wraps", 55000, [&] { logic->fastForward(); }, 0, ""},
        {"slider", 0, [&] { logic->sliderMoved(37.9); }, 37000, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logic->state()->setPlaybackPosition(c.from);
        // Counted per case so each expects exactly zero or one new event.
        const int before = LogReportUtils::acceptedEvents();
        c.act();
        EXPECT_EQ(logic->state()->playbackPosition(), c.to);
        EXPECT_EQ(player().seeks.last(), c.to);
        EXPECT_EQ(LogReportUtils::acceptedEvents() - before, c.event.isEmpty() ? 0 : 1);
        if (!c.event.isEmpty()) EXPECT_EQ(LogReportUtils::lastEventId(), c.event);
    }
    EXPECT_EQ(logic->state()->positionSeconds(), 37.0);
}

TEST_F(DetailLogic, RatesStartAtNormalSilentlyAndReadTheSameInEveryLocale) {
    const QLocale before;
    // German formats 1.25 as "1,25"; the rate text must still use a point.
    QLocale::setDefault(QLocale(QLocale::German));  // a decimal comma
    const int events = LogReportUtils::acceptedEvents();
    auto logic = openLoaded(makeProject({}));
    // Opening sets the player's rate once, to 1.0, without reporting it.
    EXPECT_EQ(player().rates, QList<double>{1.0});
    EXPECT_EQ(LogReportUtils::acceptedEvents(), events) << "the opening reports no rate";
    EXPECT_EQ(logic->state()->rateText(), "1.0");
    const std::pair<double, const char*> rates[] = {{0.75, "0.75"}, {1.0, "1.0"},   {1.25, "1.25"},
                                                    {1.5, "1.5"},   {1.75, "1.75"}, {2.0, "2.0"}};
    for (auto [rate, text] : rates) {
        logic->setPlaybackSpeed(rate);
        EXPECT_EQ(player().rate(), rate);
        EXPECT_EQ(logic->state()->rateText(), text);
        EXPECT_EQ(LogReportUtils::lastEventId(), "FD2507002006");
        EXPECT_EQ(udmapValue("speed"), text);
        EXPECT_EQ(udmapValue("fileType"), "录音转写");
    }
    // A rate outside the menu leaves playbackRate at 2.0, the last one set.
    logic->setPlaybackSpeed(5.0);  // not a rate of the menu
    EXPECT_EQ(logic->state()->playbackRate(), 2.0);
    // Playing sets the rate again when the player starts.
    logic->setPlaybackSpeed(1.25);
    // Stands for a player that drops to 1.0; playingChanged(true) must make the screen set 1.25
    // again.
    player().rate_ = 1.0;
    logic->playAudio();
    ASSERT_EQ(player().plays.size(), 1);
    EXPECT_TRUE(player().plays[0].first.endsWith(".wav"));
    emit player().playingChanged(true);
    EXPECT_EQ(player().rate(), 1.25);
    EXPECT_TRUE(logic->state()->isPlaying());
    // Restored before the next opening so only the checks above ran under German.
    QLocale::setDefault(before);
    // A new opening starts at the normal rate again.
    auto again = openLoaded(makeProject({}));
    EXPECT_EQ(again->state()->playbackRate(), 1.0);
}

TEST_F(DetailLogic, FontSizeIsStoredAndTheNextScreenStartsWithIt) {
    auto logic = openLoaded(makeProject({}));
    // Mode 0 before any pick; the pick is stored in the fontSizeMode preference.
    EXPECT_EQ(logic->state()->fontSizeModeValue(), 0);
    logic->fontSizePicked(2);
    EXPECT_EQ(app::PrefUtil::getInt("fontSizeMode"), 2);
    EXPECT_EQ(LogReportUtils::lastEventId(), "FD2507004003");
    EXPECT_EQ(udmapValue("fontSize"), "超大");
    // The next screen, of the other scene, starts from the stored mode 2.
    auto translation = openLoaded<DetailTranslationLogic>(makeProject({.scene = "translation"}));
    EXPECT_EQ(translation->state()->fontSizeModeValue(), 2);
    translation->fontSizePicked(1);
    EXPECT_EQ(udmapValue("fontSize"), "大");
    EXPECT_EQ(udmapValue("fileType"), "同声转译");
}

TEST_F(DetailLogic, SessionExpiryStopsAndClosingReleasesThePlayer) {
    auto logic = openLoaded(makeProject({}));
    logic->playAudio();
    logic->onPosition(1500);
    // Expiry stops the player once and moves the position back to 0.
    bus->notifySessionExpired();
    EXPECT_EQ(player().stops, 1);
    EXPECT_EQ(logic->state()->playbackPosition(), 0);
    const int alive = FakePlayer::alive;
    // Leaving the route destroys this screen's one player and removes its TranscribeLogic from the
    // registry.
    app::AppRouter::instance()->replaceAll("/file");
    EXPECT_EQ(FakePlayer::alive, alive - 1);
    EXPECT_FALSE(app::Registry::find<app::TranscribeLogic>());
}

TEST_F(DetailLogic, DeleteTellsTheTruth) {
    // Done: rows and folder gone, then the list.
    const app::ProjectInfo p = makeProject({});
    auto logic = openLoaded(p);
    ASSERT_TRUE(QDir(p.path).exists());
    // Success: toast, event and row removal happen before the folder goes.
    EXPECT_TRUE(logic->confirmDelete());
    EXPECT_EQ(toasts.texts, QStringList{"删除成功"});
    EXPECT_EQ(LogReportUtils::lastEventId(), "FD2507004002");
    EXPECT_FALSE(app::DatabaseUtil::findProjectById(p.id));
    // The folder follows the rows once their deletion is on the disk.
    EXPECT_TRUE(
        testing_support::waitUntil([&] { return !QDir(p.path).exists(); }, testing_support::kLoadedMachineWaitMs));
    EXPECT_EQ(app::AppRouter::instance()->current(), "/file");

    // Failed: everything stays, the screen says so and stays.
    toasts.texts.clear();
    const app::ProjectInfo q = makeProject({});
    auto other = openLoaded(q);
    const int events = LogReportUtils::acceptedEvents();
    // A closed database makes the deletion fail; reopen restores it for the checks below.
    app::DatabaseUtil::closeForTest();
    EXPECT_FALSE(other->confirmDelete());
    reopen();
    EXPECT_EQ(toasts.texts, QStringList{"删除失败，请稍后重试"});
    EXPECT_EQ(LogReportUtils::acceptedEvents(), events);
    EXPECT_TRUE(app::DatabaseUtil::findProjectById(q.id));
    // The project keeps its two file rows: the WAV and the transcript that makeProject stored.
    EXPECT_EQ(app::DatabaseUtil::findByProjectInfoId(q.id).size(), 2);
    EXPECT_TRUE(QDir(q.path).exists());
    EXPECT_EQ(app::AppRouter::instance()->current(), "/detailTranscribe");
}

TEST_F(DetailLogic, MissingAudioOrDamagedTranscriptKeepTheRestWorking) {
    struct Case {
        const char* name;
        ProjectSpec spec;
        bool audio, transcriptShown;
        QString transcriptMessage;
    };
    ProjectSpec noWav;
    noWav.wav = false;
    ProjectSpec damaged;
    damaged.originalBytes = "[{\"insert\": \"半句";
    ProjectSpec notArray;
    notArray.originalBytes = "{\"insert\": 1}";
    ProjectSpec none;
    none.original.reset();
    none.summary = "暂无转写";
    // A recording cut off right after its header: 44 bytes, whose data chunk says 0 or more than
    // the file holds; and one whose header has a list chunk before its empty data chunk.
    const QByteArray header = toneWav().left(44);
    ProjectSpec headerOnly;
    // The data chunk size set to 0.
    headerOnly.wavBytes = header.left(40) + QByteArray(4, '\0');
    ProjectSpec headerClaimingSamples;
    headerClaimingSamples.wavBytes = header;
    ProjectSpec listThenEmptyData;
    // A 12-byte LIST chunk (tag, size 4, INFO) goes in ahead of the data chunk header.
    listThenEmptyData.wavBytes = header.left(36) + QByteArray("LIST\x04\x00\x00\x00INFO", 12) + header.mid(36);
    const Case cases[] = {
        {"missing WAV", noWav, false, true, ""},
        {"WAV header without samples", headerOnly, false, true, ""},
        {"WAV header promising samples it lacks", headerClaimingSamples, false, true, ""},
        {"WAV with a list chunk and no samples", listThenEmptyData, false, true, ""},
        {"damaged transcript", damaged, true, false, "转写文件已损坏，无法显示"},
        {"transcript of another shape", notArray, true, false, "转写文件已损坏，无法显示"},
        {"no transcript", none, true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto logic = openLoaded(makeProject(c.spec));
        auto* s = logic->state();
        EXPECT_TRUE(s->loaded());
        EXPECT_EQ(s->audioAvailable(), c.audio);
        EXPECT_EQ(s->audioMessage().isEmpty(), c.audio);
        // Every WAV given as bytes is one the screen reports as unplayable.
        if (c.spec.wavBytes) EXPECT_EQ(s->audioMessage(), "音频文件无法播放");
        EXPECT_EQ(s->transcriptMessage(), c.transcriptMessage);
        EXPECT_EQ(logic->transcribeLogic()->state()->segmentCount(), c.transcriptShown ? 3 : 0);
        logic->playAudio();
        EXPECT_EQ(player().plays.size(), c.audio ? 1 : 0);
        logic->onPosition(300);  // nothing to highlight without a transcript
        // 300 lies in the first tone, 200 to 800, so index 0 when a transcript is shown.
        EXPECT_EQ(s->currentSegmentIndex(), c.transcriptShown ? 0 : -1);
        // A tap on a sentence: a file that holds no samples has no place beyond its start.
        logic->seekTo(2600);
        // 2600 ms shows as 00:02 of 3400 ms shown as 00:03; an unplayable file stays at 00:00,
        // while a missing WAV still takes the position.
        EXPECT_EQ(s->timeText(), c.spec.wavBytes ? "00:00 / 00:03" : "00:02 / 00:03");
    }
}

TEST_F(DetailLogic, TranscriptsArriveFromAWorkerAndAClosedScreenGetsNone) {
    const app::ProjectInfo p = makeProject({});
    // The screen opened with its read under way: a worker that ends the read before the call
    // returns (its result then arrives at once) is given another turn.
    auto openWhileReading = [&]() -> std::shared_ptr<DetailTranscribeLogic> {
        // Up to 20 openings; each leaves the previous screen, so every try has a new controller.
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (!open(p)) return nullptr;
            auto opened = app::Registry::find<DetailTranscribeLogic>();
            opened->initProjectAndJsonInfo();
            if (opened->readingTranscripts()) return opened;
        }
        return nullptr;
    };
    auto logic = openWhileReading();
    ASSERT_TRUE(logic);
    EXPECT_FALSE(logic->state()->loaded()) << "the screen keeps its empty panel while the worker reads";
    EXPECT_EQ(logic->transcribeLogic()->state()->segmentCount(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return logic->state()->loaded(); }, 20000));
    EXPECT_EQ(logic->transcribeLogic()->state()->segmentCount(), 3);
    // Three sentences and the 3400 ms length arrive with the worker's result.
    EXPECT_EQ(logic->state()->segments->size(), 3);
    EXPECT_EQ(logic->state()->audioDuration(), kAudioMs);
    EXPECT_TRUE(logic->state()->audioAvailable());

    // Closed while its read runs: the result goes nowhere, and the controller stays as it was.
    auto closing = openWhileReading();
    ASSERT_TRUE(closing);
    // Leaving the route while its read runs; the controller is held by closing, so it can still be
    // inspected.
    app::AppRouter::instance()->replaceAll("/file");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !closing->readingTranscripts(); }, 20000));
    EXPECT_FALSE(closing->state()->loaded());
    // No segment list at all, not even an empty one.
    EXPECT_FALSE(closing->state()->segments);
    EXPECT_EQ(closing->transcribeLogic()->state()->segmentCount(), 0);

    // Gone while its read runs: nothing arrives at it, and the next screen loads as usual.
    ASSERT_TRUE(open(p));
    // A weak pointer, so the pending read is shown not to keep the controller alive.
    std::weak_ptr<DetailTranscribeLogic> gone = app::Registry::find<DetailTranscribeLogic>();
    gone.lock()->initProjectAndJsonInfo();
    app::AppRouter::instance()->replaceAll("/file");
    QTest::qWait(0);
    EXPECT_TRUE(gone.expired());
    auto next = openLoaded(makeProject({}));
    EXPECT_EQ(next->transcribeLogic()->state()->segmentCount(), 3);
}

TEST_F(DetailLogic, ATranscriptAboveTheBoundIsRefusedUnread) {
    const app::ProjectInfo p = makeProject({});
    QString path;
    for (const app::FileInfo& row : app::DatabaseUtil::findByProjectInfoId(p.id))
        if (row.jsonType == "ast_original") path = row.filePath;
    // One byte over the bound: 64 MiB + 1, that is 67,108,865 bytes.
    ASSERT_TRUE(QFile(path).resize(app::TranscriptReader::kMaxBytes + 1));
    // Refused by its size: the file is neither opened nor read (the system reports each).
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(path).constData(), IN_OPEN | IN_ACCESS), 0);
    const app::TranscriptRead read = app::TranscriptReader::readFile(path);
    EXPECT_EQ(read.problem, app::TranscriptRead::Problem::TooLarge);
    EXPECT_EQ(read.logLine,
              QStringLiteral("transcript too large: %1, %2 bytes").arg(path).arg(app::TranscriptReader::kMaxBytes + 1));
    char events[4096];
    // A negative result means no open or access event was recorded: the size alone decided.
    EXPECT_LT(::read(watch, events, sizeof events), 0) << "the file was opened or read";
    ::close(watch);

    auto logic = openLoaded(p);
    // The audio still plays; only the transcript gives the too-large notice.
    EXPECT_EQ(logic->state()->transcriptMessage(), app::AppLocalizations::current().transcriptTooLarge);
    EXPECT_EQ(logic->transcribeLogic()->state()->segmentCount(), 0);
    EXPECT_TRUE(logic->state()->audioAvailable());
    // The notice names the bound in the unit it is counted in.
    static_assert(app::TranscriptReader::kMaxBytes == 64 * 1024 * 1024);
    EXPECT_EQ(app::AppLocalizations::forLocale("zh").transcriptTooLarge, "转写文件超过 64 MiB，无法显示");
    EXPECT_EQ(app::AppLocalizations::forLocale("en").transcriptTooLarge,
              "The transcript is larger than 64 MiB and cannot be shown");
}

// A recording cut short whose transcript document, or whose journal, is above the bound: the
// start's recovery keeps it unread and cannot sum it up, so the project has no summary; its screen
// still says why, not that there is no transcript.
TEST_F(DetailLogic, ARecoveredTranscriptAboveTheBoundGivesItsNotice) {
    struct Case {
        const char* name;
        bool documentTooLarge;  // else the journal is
        QString message;
    };
    const Case cases[] = {
        {"document too large", true, app::AppLocalizations::current().transcriptTooLarge},
        {"journal too large", false, app::AppLocalizations::current().transcriptNotRecovered},
    };
    for (const Case& c : cases)
        for (const char* scene : {"transcribe", "translation"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + scene);
            // The project is set up in files only; the recovery below finds and records it.
            const app::ProjectInfo p = app::ProjectFileUtil::initProjectInfo(
                scene, "media", QString("cn"),
                QString(scene) == "translation" ? std::optional<QString>("en") : std::nullopt);
            QFile wav(app::ProjectFileUtil::getAudioAbsolutePath(p, "mono_wav"));
            ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
            wav.write(toneWav());
            wav.close();
            QFile large(c.documentTooLarge ? app::ProjectFileUtil::getJsonAbsolutePath(p, "ast_original")
                                           : app::ProjectFileUtil::getJournalPath(p, "ast_original"));
            ASSERT_TRUE(large.open(QIODevice::WriteOnly));
            // The document or the journal is one byte over the bound.
            ASSERT_TRUE(large.resize(app::TranscriptReader::kMaxBytes + 1));
            large.close();
            QFuture<app::RecoveryOutcome> recovery = app::ProjectRecovery::recoverInterruptedProjectsInBackground();
            ASSERT_TRUE(QTest::qWaitFor([&] { return recovery.isFinished(); }, 20000));
            // Exactly this project is recovered, with an empty summary since its transcript stays
            // unread.
            ASSERT_EQ(recovery.result().recovered.size(), 1);
            EXPECT_EQ(app::DatabaseUtil::findProjectById(p.id)->summary, "");

            // Each scene opens with its own controller type.
            auto logic = QString(scene) == "translation" ? openLoaded<DetailTranslationLogic>(p) : openLoaded(p);
            ASSERT_TRUE(logic);
            // No transcript shown, and the notice says why rather than that there is none.
            EXPECT_FALSE(logic->state()->hasTranscribe());
            EXPECT_EQ(logic->state()->transcriptMessage(), c.message);
            EXPECT_TRUE(logic->state()->audioAvailable());
        }
    EXPECT_EQ(app::AppLocalizations::forLocale("zh").transcriptNotRecovered, "录音中断，转写内容未能恢复");
    EXPECT_EQ(app::AppLocalizations::forLocale("en").transcriptNotRecovered,
              "The transcript of this interrupted recording could not be recovered");
}

TEST_F(DetailLogic, TheTranslationStaysWhenTheOriginalCannotBeShown) {
    struct Case {
        const char* name;
        ProjectSpec spec;
        QString message;
    };
    ProjectSpec damaged;
    damaged.scene = "translation";
    damaged.originalBytes = "[{\"insert\": \"半句";
    damaged.translation = QList<app::Segment>{timed(0, 4000, " First.\n"), timed(5200, 12000, " Second.\n")};
    // A copy of damaged with both the bytes and the segments removed, so no original file is
    // written.
    ProjectSpec missing = damaged;
    missing.originalBytes.clear();
    missing.original.reset();
    const Case cases[] = {
        {"damaged original", damaged, "转写文件已损坏，无法显示"},
        {"no original", missing, "转写文件不存在"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto logic = openLoaded<DetailTranslationLogic>(makeProject(c.spec));
        EXPECT_EQ(logic->state()->transcriptMessage(), c.message);
        EXPECT_EQ(logic->translationLogic()->state()->segmentCount(), 2);
        // Only the column whose list was loaded highlights.
        logic->onPosition(6000);
        EXPECT_EQ(logic->translationLogic()->state()->currentSegmentIndex(), 1);
        EXPECT_EQ(logic->state()->currentTranslationIndex(), 1);
        EXPECT_EQ(logic->transcribeLogic()->state()->currentSegmentIndex(), -1);
        EXPECT_EQ(logic->state()->currentSegmentIndex(), -1);
    }
}

TEST_F(DetailLogic, TranslationColumnsHighlightEachOnTheirOwn) {
    ProjectSpec spec;
    spec.scene = "translation";
    spec.original = QList<app::Segment>{timed(0, 5000), timed(5200, 12000)};
    spec.translation = QList<app::Segment>{timed(0, 4000, " First.\n"), timed(5200, 12000, " Second.\n")};
    auto logic = openLoaded<DetailTranslationLogic>(makeProject(spec));
    auto* original = logic->transcribeLogic()->state();
    auto* translated = logic->translationLogic()->state();
    // At 4500 the original still holds its first sentence while the translation's 4000 to 5200
    // pause gives -1.
    const std::tuple<qint64, int, int> steps[] = {{1000, 0, 0}, {4500, 0, -1}, {6000, 1, 1}};
    for (auto [t, o, tr] : steps) {
        logic->onPosition(t);
        EXPECT_EQ(original->currentSegmentIndex(), o) << t;
        EXPECT_EQ(translated->currentSegmentIndex(), tr) << t;
    }
    EXPECT_EQ(logic->state()->currentTranslationIndex(), 1);
    // While playing, the position is read again when either column or the clock would change.
    const std::pair<qint64, qint64> moments[] = {{0, 1000},      {3999, 4000},   {4000, 4001},
                                                 {4001, 5000},   {5000, 5001},   {5001, 5200},
                                                 {11999, 12000}, {12000, 12001}, {12001, 13000}};
    for (auto [t, next] : moments) EXPECT_EQ(logic->nextShownChange(t), next) << t;
    logic->pauseAudio();
    // Pausing reports the translation scene's file type.
    EXPECT_EQ(udmapValue("fileType"), "同声转译");

    // Without a stored translation only the original column fills and highlights.
    ProjectSpec alone = spec;
    // Without a stored translation the translation column gets no list.
    alone.translation.reset();
    auto single = openLoaded<DetailTranslationLogic>(makeProject(alone));
    EXPECT_EQ(single->translationLogic()->state()->segmentCount(), 0);
    single->onPosition(6000);
    EXPECT_EQ(single->transcribeLogic()->state()->currentSegmentIndex(), 1);
    EXPECT_EQ(single->translationLogic()->state()->currentSegmentIndex(), -1);
}

TEST_F(DetailLogic, DownloadChoiceExportsTheOpenProject) {
    // Returns the chosen folder at once, with no dialog.
    struct Picker : app::FolderPicker {
        QString folder;
        QFuture<std::optional<QString>> pickFolder(const std::optional<QString>&) override {
            return QtFuture::makeReadyFuture(std::optional<QString>(folder));
        }
    };
    const app::ProjectInfo project = makeProject({});
    auto logic = openLoaded(project);
    QTemporaryDir out;
    auto picker = std::make_shared<Picker>();
    picker->folder = out.path();
    app::DownloadUtil::setFolderPicker(picker);
    std::optional<bool> ended;
    auto c = QObject::connect(app::DownloadUtil::instance(), &app::DownloadUtil::exportEnded,
                              [&](bool succeeded) { ended = succeeded; });
    const int events = LogReportUtils::acceptedEvents();
    // One event is reported when the choice is made, before the export ends.
    logic->downloadChosen("download_audio");
    EXPECT_EQ(LogReportUtils::acceptedEvents(), events + 1);
    EXPECT_EQ(LogReportUtils::lastEventId(), "FD2507004001");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.has_value(); }, 5000));
    QObject::disconnect(c);
    app::DownloadUtil::setFolderPicker(nullptr);
    EXPECT_TRUE(*ended);
    const QString wavPath = app::ProjectFileUtil::getAudioAbsolutePath(project, "mono_wav");
    // The export puts the WAV, under its own file name, in a folder named after the project.
    QFile copy(out.filePath(app::DownloadUtil::folderNameFor(project.fileName) + "/" + QFileInfo(wavPath).fileName()));
    QFile original(wavPath);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), original.readAll());
    // A successful export shows no toast.
    EXPECT_TRUE(toasts.texts.isEmpty());
}

TEST_F(DetailLogic, AProjectThatIsGoneShowsWhyAndStays) {
    app::ProjectInfo gone;
    // An id with no stored row, so the screen loads a project that is not there.
    gone.id = 987654;
    gone.scene = "transcribe";
    auto logic = openLoaded(gone);
    EXPECT_TRUE(logic->state()->loaded());
    EXPECT_EQ(logic->state()->transcriptMessage(), "文件不存在");
    EXPECT_FALSE(logic->state()->audioAvailable());
    // With no audio available, playing asks nothing of the player.
    logic->playAudio();
    EXPECT_TRUE(player().plays.isEmpty());
    EXPECT_EQ(app::AppRouter::instance()->current(), "/detailTranscribe");
}

}  // namespace
