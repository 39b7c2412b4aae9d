/*
 * Controls the transcript detail screen: it loads a project's rows from the database, reads the
 * stored transcript on a worker, plays the project's mono WAV file, and keeps the highlighted
 * sentence in step with the audio. onInit builds the player and a PositionFollower, which asks
 * nextShownChange when the shown state next changes and sends moved to onPosition. onPosition
 * stores the position and moves the highlight through the TranscribeLogic registered for the page.
 * onClose stops the reader and the player and removes the view controller; results arriving after
 * that are dropped through closed_ and thenWhileAlive.
 */
#include "detail_transcribe_logic.h"

#include <QFileInfo>

#include "components/trans_view/transcribe_logic.h"
#include "l10n/app_localizations.h"
#include "pages/detail_transcribe/wav_probe.h"
#include "pages/record_transcribe/record_screen_logic.h"
#include "preferences/pref.h"
#include "router/app_router.h"
#include "services/session_event_bus.h"
#include "store/registry.h"
#include "utils/database_util.h"
#include "utils/download_util.h"
#include "utils/file_util.h"
#include "utils/guarded_future.h"
#include "utils/heap_release.h"
#include "utils/log_report_utils.h"
#include "utils/log_util.h"
#include "utils/project_recovery.h"
#include "utils/toast_util.h"
#include "utils/worker_thread.h"

namespace app {

namespace {
// Replaces the whole route stack with the file list, so there is nothing to go back to; does
// nothing when no router exists.
void goToList() {
    if (auto* router = AppRouter::instance()) router->replaceAll(QStringLiteral("/file"));
}

QString rowsJson(const QList<FileInfo>& rows) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const FileInfo& row : rows) list.push_back(row.toJson());
    return QString::fromStdString(list.dump());
}

// The stored transcript row; readsTranscript and finishLoad both use this test, so reads and rows
// pair up in the same order.
bool isOriginalRow(const FileInfo& row) {
    return row.fileType == QStringLiteral("json") && row.jsonType == QStringLiteral("ast_original");
}
}  // namespace

DetailTranscribeLogic::DetailTranscribeLogic()
    : DetailTranscribeLogic(std::make_unique<DetailTranscribeState>(), {kTag, QStringLiteral("transcribe"), true}) {}

// The state is dereferenced for PageLogic before it moves into state_; moving a unique_ptr leaves
// the object where it is, so both refer to the same state.
DetailTranscribeLogic::DetailTranscribeLogic(std::unique_ptr<DetailTranscribeState> state, Flavour flavour)
    : PageLogic(*state), state_(std::move(state)), flavour_(std::move(flavour)) {}

// The screen's transcript, its rows and what the reader's worker allocated are freed with the
// controller, the last of the screen to go: the memory goes back to the system on the next turn.
DetailTranscribeLogic::~DetailTranscribeLogic() { HeapRelease::releaseSoon(); }

void DetailTranscribeLogic::registerViewLogics() {
    transcribeLogic_ = Registry::put(std::make_shared<TranscribeLogic>());
    QPointer<DetailTranscribeLogic> self(this);
    // The QPointer makes a sentence click after the controller is gone do nothing.
    transcribeLogic_->onSeekAudioPosition = [self](qint64 ms) {
        if (self) self->seekTo(ms);
    };
}

// The view controllers leave the registry with the page, so the next screen that shows a
// transcript registers its own.
void DetailTranscribeLogic::disposeViewLogics() {
    if (!transcribeLogic_) return;
    // Cleared first so nothing from the view reaches this controller while it is disposed.
    transcribeLogic_->onSeekAudioPosition = nullptr;
    transcribeLogic_->dispose();
    // Removed only while the registry still holds this page's controller, so one registered since
    // by another screen stays.
    if (Registry::find<TranscribeLogic>() == transcribeLogic_) Registry::remove<TranscribeLogic>();
}

void DetailTranscribeLogic::onInit() {
    registerViewLogics();
    player_ = DetailAudioPlayer::make();
    // The follower is given the player by reference, which is why onClose resets it before the
    // player.
    follower_ = std::make_unique<PositionFollower>(*player_, [this](qint64 t) { return nextShownChange(t); });
    // Must come after follower_ is built, since its moved signal is connected here.
    connectPlayer();
    // The rate starts at 1.0 every time; the opening reports no rate change.
    applyRate(1.0);
    int mode = 0;
    try {
        mode = int(PrefUtil::getInt(QStringLiteral("fontSizeMode")).value_or(0));
    } catch (const std::exception&) {
        mode = 0;  // an unreadable preference reads as small
    }
    // Modes 0 to 2 are used as they are; anything else, e.g. 5 or -1, gives 0. Passing false means
    // restoring the preference does not write it back.
    setFontSizeMode(mode >= 0 && mode <= 2 ? mode : 0, false);
    // Playback stops when the session expires; without a registered bus no connection is made.
    if (auto bus = Registry::find<SessionEventBus>())
        sessionConnection_ = connect(bus.get(), &SessionEventBus::isSessionExpiredChanged, this, [this](bool expired) {
            if (expired) stopAudio();
        });
}

void DetailTranscribeLogic::onRouteArguments(const QVariant& arguments) {
    // The project id is the first element of the argument list; an empty list or a non-number
    // gives 0.
    state_->projectId = arguments.toList().value(0).toLongLong();
}

void DetailTranscribeLogic::onClose() {
    // Set first, so a read finishing later does not call finishLoad.
    closed_ = true;
    WorkerThread::stop(reader_);  // a read under way is dropped; files not yet read stay unread
    disconnect(sessionConnection_);
    if (player_) {
        follower_.reset();
        // Disconnected before stop(), so the player's last signals do not reach the state; the
        // state is set to not playing by hand below.
        player_->disconnect(this);
        player_->stop();
        player_.reset();  // the sound device is released with the screen
    }
    state_->setIsPlaying(false);
    disposeViewLogics();
}

void DetailTranscribeLogic::connectPlayer() {
    // rateOnPlay_ is set only by playAudio; until then, the start of playing leaves the rate
    // alone.
    connect(player_.get(), &DetailAudioPlayer::playingChanged, this, [this](bool playing) {
        state_->setIsPlaying(playing);
        // The rate is set again each time playing begins: a new source starts at the normal rate.
        if (playing && rateOnPlay_ && player_->rate() != state_->playbackRate())
            player_->setRate(state_->playbackRate());
    });
    connect(player_.get(), &DetailAudioPlayer::durationChanged, this,
            [this](qint64 ms) { state_->setAudioDuration(ms); });
    connect(follower_.get(), &PositionFollower::moved, this, &DetailTranscribeLogic::onPosition);
    // The end of the file puts the shown position back to 0, which is where playAudio starts next.
    connect(player_.get(), &DetailAudioPlayer::completed, this, [this] { state_->setPlaybackPosition(0); });
    connect(player_.get(), &DetailAudioPlayer::failed, this, [this](const QString& reason) {
        LogUtil::error(flavour_.tag, QStringLiteral("player error: ") + reason);
        state_->setIsPlaying(false);
        state_->setAudioMessage(QStringLiteral("音频文件无法播放"));
    });
}

void DetailTranscribeLogic::initProjectAndJsonInfo() {
    // Loads at most once per screen: not after loading, not while the worker reads, not after
    // close.
    if (state_->loaded() || loading_ || closed_) return;
    std::optional<ProjectInfo> project;
    QList<FileInfo> rows;
    try {
        project = DatabaseUtil::findProjectById(state_->projectId);
        LogUtil::info(flavour_.tag, QStringLiteral("project loaded: ") +
                                        (project ? QString::fromStdString(project->toJson().dump()) : "null"));
        // Rows are read only for a found project; an exception in the row query keeps the project
        // with no rows.
        if (project) rows = DatabaseUtil::findByProjectInfoId(state_->projectId);
    } catch (const std::exception& e) {
        LogUtil::error(flavour_.tag, QStringLiteral("project load failed: ") + e.what());
    }
    if (!project) {
        // Nothing to show or play: the screen says so and the back button leads to the list.
        state_->setAudioMessage(QStringLiteral("音频文件不存在"));
        state_->setLoaded(QStringLiteral("文件不存在"));
        return;
    }
    state_->projectInfo = *project;
    state_->fileInfos = rows;
    if (flavour_.logFileRows) LogUtil::info(flavour_.tag, QStringLiteral("fileInfos loaded: ") + rowsJson(rows));
    transcribeLogic_->project = *project;

    QList<TranscriptReader::Request> transcripts;
    for (const FileInfo& row : rows)
        if (const TranscriptReader::Prepare prepare = readsTranscript(row)) transcripts.append({row.filePath, prepare});
    if (transcripts.isEmpty()) {
        // With nothing to read, the load finishes at once on this thread.
        finishLoad(rows, {});
        return;
    }
    // The documents are read, parsed and prepared for the views on a worker; the screen keeps its
    // empty panel meanwhile.
    loading_ = true;
    thenWhileAlive(TranscriptReader::read(transcripts, &reader_), this,
                   [this, rows](const std::shared_ptr<QList<TranscriptRead>>& reads) {
                       // Cleared even when the result is dropped, so with a null result a later
                       // call may start the load again.
                       loading_ = false;
                       if (!closed_ && reads) finishLoad(rows, std::move(*reads));
                   });
}

void DetailTranscribeLogic::finishLoad(const QList<FileInfo>& rows, QList<TranscriptRead> reads) {
    qsizetype next = 0;
    // A document too large to read is a transcript all the same, whatever the summary says (a
    // recovered recording's may be empty).
    bool tooLarge = false;
    for (const FileInfo& row : rows) {
        // next moves only on transcript rows, so the k-th transcript row gets reads[k]; for rows
        // [audio, transcript] with one read, the audio row gets null and the transcript row gets
        // reads[0].
        TranscriptRead* read = readsTranscript(row) && next < reads.size() ? &reads[next++] : nullptr;
        tooLarge = tooLarge || (read && isOriginalRow(row) && read->problem == TranscriptRead::Problem::TooLarge);
        loadRow(row, read);
    }
    if (!state_->audioFile) {
        state_->setAudioMessage(QStringLiteral("音频文件不存在"));
    } else {
        const QFileInfo wav(state_->audioFile->filePath);
        if (!wav.isFile() || !wav.isReadable()) {
            state_->setAudioMessage(QStringLiteral("音频文件不存在或无法读取"));
        } else {
            QString problem;
            const std::optional<WavFormat> format = WavProbe::read(wav.filePath(), &problem);
            // A header that parses with zero frames marks the file empty, and seekTo then pins
            // every seek to 0.
            audioHoldsNothing_ = format && format->frames == 0;
            if (audioHoldsNothing_) problem = QStringLiteral("holds no samples");
            if (!problem.isEmpty()) {
                LogUtil::error(flavour_.tag, QStringLiteral("audio file cannot be played (") + problem +
                                                 QStringLiteral("): ") + wav.filePath());
                state_->setAudioMessage(QStringLiteral("音频文件无法播放"));
            }
            // The length of what the file holds, as the player will report it: a recording cut
            // short is shorter than its row says.
            if (format) state_->setAudioDuration(format->durationMs());
        }
    }
    // A project whose summary promises a transcript that cannot be read says so.
    if (state_->hasTranscribe() && !state_->segments && transcriptMessage_.isEmpty())
        transcriptMessage_ = QStringLiteral("转写文件不存在");
    // So does a recording cut short whose transcript a start could not recover (it has no summary).
    const bool notRecovered = !tooLarge && state_->projectInfo->summary.isEmpty() &&
                              ProjectRecovery::transcriptNotRecovered(*state_->projectInfo);
    // Replaces any transcript message set earlier.
    if (notRecovered) transcriptMessage_ = AppLocalizations::current().transcriptNotRecovered;
    // A message is passed only when a transcript is expected, too large or not recovered;
    // otherwise the screen loads without one.
    state_->setLoaded(state_->hasTranscribe() || tooLarge || notRecovered ? transcriptMessage_ : QString());
}

TranscriptReader::Prepare DetailTranscribeLogic::readsTranscript(const FileInfo& row) const {
    // Only the stored transcript row is read, with TranscribeLogic's preparation done as part of
    // the read.
    return isOriginalRow(row) ? &TranscribeLogic::prepareStoredSegments : nullptr;
}

const QList<Segment>* DetailTranscribeLogic::readSegments(const TranscriptRead* read, QString* reason) const {
    if (!read) return nullptr;
    if (!read->logLine.isEmpty()) LogUtil::error(flavour_.tag, read->logLine);
    // The reason is written only when no segments came out; the log line is written either way.
    if (!read->segments && reason) *reason = TranscriptReader::problemText(read->problem);
    return read->segments ? &*read->segments : nullptr;
}

bool DetailTranscribeLogic::loadRow(const FileInfo& row, TranscriptRead* read) {
    if (isOriginalRow(row)) {
        // An unreadable transcript still counts as handled, and its reason is left in
        // transcriptMessage_ for finishLoad.
        if (!readSegments(read, &transcriptMessage_)) return true;
        state_->segments = std::move(read->segments);
        timeline_ = std::move(read->timeline);
        transcribeLogic_->handlePreparedSegments(std::move(read->shown));
        return true;
    }
    if (row.fileType == QStringLiteral("audio") && row.audioType == QStringLiteral("mono_wav")) {
        // With several mono WAV rows the last one wins; its stored duration, or 0, shows until
        // finishLoad reads the file's header.
        state_->audioFile = row;
        state_->setAudioDuration(row.duration.value_or(0));
        return true;
    }
    return false;
}

void DetailTranscribeLogic::report(const QString& eventId, const QVariantMap& extra) const {
    // Before the project loads, the event is still reported, with an empty file id.
    const QString fileId = state_->projectInfo ? state_->projectInfo->fileId : QString();
    LogReportUtils::fileReportLog(eventId, fileId, flavour_.fileType, extra);
}

void DetailTranscribeLogic::playAudio() {
    if (!state_->audioFile || !player_) return;
    LogUtil::info(flavour_.tag, QStringLiteral("playAudio, audio path: ") + state_->audioFile->filePath);
    // The path is logged before this check, so a refused play still leaves a log line.
    if (!state_->audioAvailable()) return;
    rateOnPlay_ = true;
    player_->play(state_->audioFile->filePath, state_->playbackPosition());
    report(QStringLiteral("FD2507002003"));
}

void DetailTranscribeLogic::pauseAudio() {
    if (player_) player_->pause();
    report(QStringLiteral("FD2507002004"));
}

void DetailTranscribeLogic::stopAudio() {
    if (player_) player_->stop();
    state_->setPlaybackPosition(0);
}

void DetailTranscribeLogic::seekTo(qint64 ms) {
    // An empty file has no position but 0.
    if (audioHoldsNothing_) ms = 0;
    // The highlight follows at once: a player that has not opened the file yet reports nothing.
    onPosition(ms);
    // The shown position and highlight always move; the player seeks only when the file can be
    // played.
    if (player_ && state_->audioAvailable() && state_->audioFile) player_->seek(ms);
}

void DetailTranscribeLogic::rewind() {
    // Steps back kStepMs, clamped at 0.
    seekTo(std::max<qint64>(0, state_->playbackPosition() - kStepMs));
    report(QStringLiteral("FD2507002008"));
}

void DetailTranscribeLogic::fastForward() {
    const qint64 duration = state_->audioDuration();
    // At or past the end a press goes back to 0, e.g. at 60000 of a 60000 ms file; otherwise it
    // steps kStepMs, clamped at the duration.
    if (state_->playbackPosition() >= duration) {
        seekTo(0);  // the step wraps to the start
        return;
    }
    seekTo(std::min(state_->playbackPosition() + kStepMs, duration));
    report(QStringLiteral("FD2507002007"));
}

void DetailTranscribeLogic::applyRate(double rate) {
    if (player_) player_->setRate(rate);
    state_->setPlaybackRate(rate);
}

void DetailTranscribeLogic::setPlaybackSpeed(double rate) {
    // The negated range also refuses NaN; 0.75 and 2.0 themselves are accepted.
    if (!(rate >= 0.75 && rate <= 2.0)) return;
    applyRate(rate);
    report(QStringLiteral("FD2507002006"), {{QStringLiteral("speed"), DetailTranscribeState::rateText(rate)}});
}

void DetailTranscribeLogic::setFontSizeMode(int mode, bool save) {
    state_->setFontSizeModeValue(mode);
    if (save) PrefUtil::setInt(QStringLiteral("fontSizeMode"), mode);
}

void DetailTranscribeLogic::fontSizePicked(int mode) {
    setFontSizeMode(mode);
    report(QStringLiteral("FD2507004003"), {{QStringLiteral("fontSize"), RecordScreenLogic::fontSizeLabel(mode)}});
}

// Whole seconds only: 12.7 gives 12000 ms.
void DetailTranscribeLogic::sliderMoved(double seconds) { seekTo(qint64(seconds) * 1000); }

void DetailTranscribeLogic::sliderDragStarted() { report(QStringLiteral("FD2507002001")); }

void DetailTranscribeLogic::sliderDragEnded() { report(QStringLiteral("FD2507002002")); }

void DetailTranscribeLogic::back() {
    stopAudio();
    report(QStringLiteral("FD2507001002"));
    goToList();
}

void DetailTranscribeLogic::downloadChosen(const QString& kind) {
    std::optional<ProjectInfo> project;
    try {
        // The project is read from the database again, and a missing one gives a warning; the
        // event is reported either way.
        project = DatabaseUtil::findProjectById(state_->projectId);
    } catch (const std::exception& e) {
        LogUtil::error(flavour_.tag, QStringLiteral("findProjectById failed: ") + e.what());
    }
    if (project)
        DownloadUtil::action({*project}, kind);
    else
        ToastUtil::showWarning(QStringLiteral("文件不存在"));
    report(QStringLiteral("FD2507004001"));
}

bool DetailTranscribeLogic::deleteProject() {
    // Playback stops before the delete, also when the delete then fails.
    stopAudio();
    try {
        DatabaseUtil::deleteProject(state_->projectId);
    } catch (const std::exception& e) {
        LogUtil::error(flavour_.tag, QStringLiteral("delete failed: ") + e.what());
        ToastUtil::showWarning(QStringLiteral("删除失败，请稍后重试"));
        return false;
    }
    ToastUtil::showSuccess(QStringLiteral("删除成功"));
    return true;
}

bool DetailTranscribeLogic::confirmDelete() {
    // Reporting and leaving happen only after a successful delete; on failure the screen stays,
    // showing deleteProject's warning.
    if (!deleteProject()) return false;
    report(QStringLiteral("FD2507004002"));
    goToList();
    return true;
}

void DetailTranscribeLogic::onPosition(qint64 ms) {
    state_->setPlaybackPosition(ms);
    syncHighlight(ms);
}

// Returns the index to keep as current. With current 3, a t inside sentence 4 scrolls to 4 and
// returns 4, while a t between sentences scrolls -1 and returns 3.
int DetailTranscribeLogic::syncColumn(const SegmentTimeline& timeline, int current, qint64 t,
                                      const std::function<void(int)>& scroll) {
    const int found = timeline.find(t);
    if (found < 0) {
        scroll(-1);  // between sentences: no highlight; the index is kept
        return current;
    }
    if (found != current) scroll(found);
    return found;
}

qint64 DetailTranscribeLogic::nextShownChange(qint64 t) const {
    // The next whole second after t: 2500 gives 3000, and 3000 gives 4000. With a transcript, an
    // earlier sentence change is returned instead.
    const qint64 nextSecond = (t / 1000 + 1) * 1000;
    return state_->segments ? std::min<qint64>(nextSecond, timeline_.nextChange(t)) : nextSecond;
}

void DetailTranscribeLogic::syncHighlight(qint64 t) {
    // Without segments there is no timeline to search.
    if (!state_->segments) return;
    const int index = syncColumn(timeline_, state_->currentSegmentIndex(), t,
                                 [this](int i) { transcribeLogic_->scrollToSegment(i); });
    state_->setCurrentSegmentIndex(index);
}

}  // namespace app
