#include "record_transcribe_logic.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "api/business_api.h"
#include "build_settings.h"
#include "components/home_card/home_basic_card_logic.h"
#include "components/trans_view/transcribe_logic.h"
#include "components/waveform_painter/waveform_painter_logic.h"
#include "l10n/app_localizations.h"
#include "models/cbb/ast_message.h"
#include "models/cbb/ast_request_params.h"
#include "models/cbb/ast_segment_util.h"
#include "models/json_values.h"
#include "models/usb/pcm_data_event.h"
#include "pages/file/trans_file_manage.h"
#include "preferences/pref.h"
#include "router/app_router.h"
#include "services/audio/audio_service.h"
#include "services/audio/recognition_connection.h"
#include "services/session_event_bus.h"
#include "services/usb/usb_transfer_pcm_service.h"
#include "store/device_state.h"
#include "store/user_info.h"
#include "utils/database_util.h"
#include "utils/dialog_utils.h"
#include "utils/file_util.h"
#include "utils/guarded_future.h"
#include "utils/log_report_utils.h"
#include "utils/log_util.h"
#include "utils/native_application_util.h"
#include "utils/native_audio_util.h"
#include "utils/network_util.h"
#include "utils/project_file_util.h"
#include "utils/toast_util.h"

namespace app {

struct RecordTranscribeLogic::Session {
    QString tag;
    ProjectInfo project;
    QList<Segment> segments;
    std::optional<QList<Segment>> translation;
    bool enableTrans = false;
    bool isSendToRecorder = false;
    std::shared_ptr<UsbTransferPcmService> usbPcm;
    Ending how;
    QString from;  // the route, for the automatic restart
    QString sceneMode, transcriptionMethod;
    std::optional<HostRecordError> writeFailure = {};  // the host could not write every sample
};

namespace {
QString projectJson(const ProjectInfo& p) { return QString::fromStdString(p.toJson().dump()); }

void goHome(const QVariant& arguments = {}) {
    if (auto* router = AppRouter::instance()) router->replaceAll("/home", arguments);
}

// The exit command to the recorder's live stream (the recording is abandoned). The continuations
// hold the stream, so it finishes when the page has gone in the meantime.
QFuture<void> exitLiveStream(const std::shared_ptr<UsbTransferPcmService>& usbPcm) {
    return usbPcm->exit().then(QtFuture::Launch::Sync, [usbPcm](bool) {}).onFailed([usbPcm] {});
}

bool isListed(const QString& path) {
    const QList<DeviceInfoPtr> list = DeviceState::shared().deviceList();
    return std::any_of(list.begin(), list.end(), [&](const DeviceInfoPtr& d) { return d && d->path == path; });
}

// The end of the live stream once the host has stopped. Its failure is logged and never stops the
// save. After a change of the selected recorder nothing goes to the stream's recorder, except the
// end command after a failed stop when that recorder is still connected; a recorder that is gone
// gets nothing at all.
QFuture<void> finishLiveStream(const QString& tag, const std::shared_ptr<UsbTransferPcmService>& usbPcm,
                               bool deviceDetached, bool hostStopped) {
    if (deviceDetached && (hostStopped || !isListed(usbPcm->devicePath())))
        return usbPcm->abandon().then(QtFuture::Launch::Sync, [usbPcm] {}).onFailed([usbPcm] {});
    LogUtil::info(tag, "begin end pcm send......");
    return usbPcm->end()
        .then(QtFuture::Launch::Sync, [tag, usbPcm](bool) { LogUtil::info(tag, "pcm send end"); })
        .onFailed([tag, usbPcm](const std::exception& e) {
            LogUtil::error(tag, QStringLiteral("pcm send end error: ") + e.what());
        })
        .onFailed([tag, usbPcm] { LogUtil::error(tag, QStringLiteral("pcm send end error: unknown")); });
}
}  // namespace

RecordTranscribeLogic::RecordTranscribeLogic()
    : RecordTranscribeLogic(std::make_unique<RecordTranscribeState>(),
                            {kTag, "FD2504002001", "FD2504002003", "FD2504002004", "FD2504007001", "FD2504007002",
                             "WebSocket connection failed: ", &AppLocalizations::liveTranscribeUnavailable}) {}

RecordTranscribeLogic::RecordTranscribeLogic(std::unique_ptr<RecordTranscribeState> state, Flavour flavour)
    : PageLogic(*state), state_(std::move(state)), flavour_(std::move(flavour)) {
    networkTimer_.setInterval(kNetworkCheckMs);
    connect(&networkTimer_, &QTimer::timeout, this, &RecordTranscribeLogic::networkCheck);
    recognition_ = new RecognitionConnection(
        flavour_.tag,
        build_settings::kDevelopmentBuild ? WebSocketUtil::developmentPolicy() : WebSocketUtil::releasePolicy(),
        [this](const QByteArray& data, bool isText) {
            const AstMessage message = AstMessage::receive(data, isText, flavour_.tag, flavour_.tag == kTag);
            // Results arrive again: a later loss is worth telling.
            if (message.kind == AstMessage::Kind::Result) recognitionWarned_ = false;
            handleMessage(message);
        },
        this);
    connect(recognition_, &RecognitionConnection::openFailed, this, &RecordTranscribeLogic::onRecognitionFailed);
}

RecordTranscribeLogic::~RecordTranscribeLogic() = default;

void RecordTranscribeLogic::registerViewLogics() {
    transcribeLogic_ = Registry::put(std::make_shared<TranscribeLogic>());
}

void RecordTranscribeLogic::clearLiveLists() {
    state_->savedSegments.clear();
    transcribeLogic_->state()->change([](QList<Segment>& list) {
        list.clear();
        return 0;
    });
}

// The view controllers leave the registry with the page, so the next screen that shows a
// transcript registers its own instead of finding this recording's.
void RecordTranscribeLogic::disposeViewLogics() {
    if (!transcribeLogic_) return;
    transcribeLogic_->dispose();
    if (Registry::find<TranscribeLogic>() == transcribeLogic_) Registry::remove<TranscribeLogic>();
}

void RecordTranscribeLogic::startJournals() {
    journal_.open(ProjectFileUtil::getJournalPath(state_->projectInfo, QStringLiteral("ast_original")));
}

void RecordTranscribeLogic::closeJournals() { journal_.close(); }

AstResultResponse RecordTranscribeLogic::onRecordingTimeline(const AstResultResponse& result) const {
    return AstSegmentUtil::onRecordingTimeline(result, recognition_->sessionStartMs());
}

void RecordTranscribeLogic::logInit() {
    LogUtil::info(flavour_.tag, QStringLiteral("onInit. projectId: %1, enableTrans: %2")
                                    .arg(state_->projectId)
                                    .arg(state_->enableTrans ? "true" : "false"));
}

void RecordTranscribeLogic::onInit() {
    registerViewLogics();
    usbPcm_ = std::make_shared<UsbTransferPcmService>();
    pcmByteCount_ = 0;
    state_->setRecordDuration(0);
    try {
        setFontSizeMode(int(PrefUtil::getInt("fontSizeMode").value_or(0)), false);
    } catch (const std::exception&) {
        setFontSizeMode(0, false);  // an unreadable preference reads as small
    }
    try {
        state_->isSendToRecorder = PrefUtil::getBool("recorderIsRealSendToZX8").value_or(false);
    } catch (const std::exception&) {
        state_->isSendToRecorder = false;  // an unreadable preference reads as off
    }

    if (auto bus = Registry::find<SessionEventBus>())
        sessionConnection_ = connect(bus.get(), &SessionEventBus::isSessionExpiredChanged, this, [this](bool expired) {
            if (expired) stopAudio();
        });
    disconnect(deviceConnection_);
    deviceConnection_ = connect(&DeviceState::shared(), &DeviceState::selectedDeviceEmitted, this,
                                [this](DeviceInfoPtr) { onEndClick({}, true); });

    QPointer<RecordTranscribeLogic> self(this);
    NativeApplicationUtil::setBeforeExitHook(
        [self]() -> QFuture<bool> {
            if (!self) return QtFuture::makeReadyFuture(true);
            // An end already under way is waited for: the exit goes on once the recording is saved.
            return self->onEndClick().then(QtFuture::Launch::Sync, [] { return true; });
        },
        this);
    exitHookSet_ = true;
}

// The route's arguments arrive after onInit: what depends on them starts here.
void RecordTranscribeLogic::onRouteArguments(const QVariant& arguments) {
    const QVariantList list = arguments.toList();
    state_->projectId = list.value(0).toLongLong();
    state_->enableTrans = list.value(1).toBool();
    state_->mode = list.value(2).toString();
    logInit();
    if (state_->enableTrans && !isEnding()) networkTimer_.start();
}

void RecordTranscribeLogic::onClose() {
    disposeViewLogics();
    if (!isEnding()) AudioService::instance().close();
    disconnect(pcmConnection_);
    disconnect(opusConnection_);
    disconnect(sessionConnection_);
    disconnect(deviceConnection_);
    disconnect(errorConnection_);
    networkTimer_.stop();
    recognition_->close();
    if (exitHookSet_) NativeApplicationUtil::clearBeforeExitHook(this);
    exitHookSet_ = false;
}

QFuture<void> RecordTranscribeLogic::initProjectAndJsonInfo() {
    const QString tag = flavour_.tag;
    std::optional<ProjectInfo> project;
    try {
        project = DatabaseUtil::findProjectById(state_->projectId);
    } catch (const std::exception& e) {
        LogUtil::error(tag, QStringLiteral("project load failed: ") + e.what());
    }
    if (!project) {
        // Nothing to record into: the screen cannot go on.
        ToastUtil::showWarning(QStringLiteral("项目不存在"));
        goHome();
        return QtFuture::makeExceptionalFuture(std::make_exception_ptr(std::runtime_error("project not found")));
    }
    state_->projectInfo = *project;
    transcribeLogic_->project = *project;
    checkMicrophoneOnce();
    LogUtil::info(tag, "project loaded: " + projectJson(*project));
    LogUtil::info(tag, "_startRecorder, project: " + projectJson(*project));

    if (state_->enableTrans) {
        clearLiveLists();
        startJournals();
        // Records made while the session opens are kept for it (RecognitionConnection).
        connectWebsocket();
    }
    return startCapture();
}

QFuture<void> RecordTranscribeLogic::startCapture() {
    const QString tag = flavour_.tag;
    AudioService& audio = AudioService::instance();
    disconnect(errorConnection_);
    errorConnection_ =
        connect(audio.errors(), &RecordErrorNotifier::writeFailed, this, &RecordTranscribeLogic::onWriteFailed);
    // The start completes once the host has answered, so the screen shows the recording only
    // while the capture runs; the host starts it off the window's thread.
    QFuture<void> captured = audio.startRecording(state_->projectInfo, !state_->isMute())
                                 .then(QtFuture::Launch::Sync, [](const HostBool&) {})
                                 .onFailed([] {});
    pcmByteCount_ = 0;
    state_->setRecordDuration(0);
    pcmConnection_ = connect(audio.pcmStream(), &BlockStream::data, this, &RecordTranscribeLogic::onPcm);
    // Every record is counted from the start, so a session knows where in the recording it began.
    // From the first record on, records go to recognition: those made while the live stream to
    // the recorder starts belong to the session too.
    opusRecords_ = 0;
    opusConnection_ = connect(audio.opusStream(), &BlockStream::data, this, &RecordTranscribeLogic::onOpus);

    QPointer<RecordTranscribeLogic> self(this);
    auto started = [self] {
        if (self && !self->isEnding()) self->report(self->flavour_.startEvent, self->modeSceneLabel());
    };
    if (!state_->isSendToRecorder) {
        LogUtil::info(tag, "recorder pcm send to device is not enabled!");
        started();
        return captured;
    }
    // No copy to the recorder may run while the live stream uses it.
    auto ready = TransferFileManage::instance()
                     .abortAllTasks()
                     .then(this,
                           [self]() -> QFuture<bool> {
                               if (!self) return QtFuture::makeReadyFuture(false);
                               return self->usbPcm_->init(self->state_->projectInfo, [self] {
                                   if (self) self->onExist();
                               });
                           })
                     .unwrap();
    QFuture<void> streamed = thenWhileAlive(ready, this, [self, started, tag](bool ready) {
        if (!self) return;
        self->state_->isPcmSendReady = ready && !self->isEnding();
        LogUtil::info(tag, QStringLiteral("recorderIsRealSendToZX8, usbTransPcmSendService init result: %1")
                               .arg(ready ? "true" : "false"));
        if (ready)
            if (DeviceInfoPtr device = DeviceState::shared().selectedDevice())
                LogUtil::info(tag, "recorderIsRealSendToZX8, selectedDevice: " +
                                       QString::fromStdString(dumpJson(device->toJson())));
        started();
    });
    return captured.then(QtFuture::Launch::Sync, [streamed] { return streamed; }).unwrap();
}

void RecordTranscribeLogic::onWriteFailed(const HostRecordError& error) {
    LogUtil::error(flavour_.tag, "recording files not written (" + error.code + "): " + error.message);
    // An end under way reads the failure when the host's stop answers.
    if (!isEnding()) onEndClick();
}

void RecordTranscribeLogic::onPcm(const QByteArray& block) {
    if (isEnding()) {
        // Nothing counts after the latch, but the host's last blocks are in the recording's file
        // and so belong to the recorder's copy too: they come before the stop's answer.
        if (state_->isPcmSendReady) usbPcm_->send(block);
        return;
    }
    // The bus hands the event to the waveform in a later step of the event loop: deferring the
    // publication as well would cost every block a second wake-up of the loop.
    EventUtil::publishEvent(PcmDataEvent{block});
    if (state_->isPcmSendReady) usbPcm_->send(block);
    pcmByteCount_ += block.size();
    state_->setRecordDuration(durationOfBytes(pcmByteCount_));
    if (state_->recordDuration() >= maxDurationMs) {
        LogUtil::info(flavour_.tag, "已达到最大录音时长限制，自动结束录音");
        stopAudio(state_->projectInfo.fileName + "_自动保存", true);
    }
}

void RecordTranscribeLogic::onOpus(const QByteArray& record) {
    const qint64 position = opusRecords_++ * kOpusRecordMs;
    if (state_->enableTrans && !isEnding()) recognition_->sendOpus(record, position);
}

void RecordTranscribeLogic::handleMessage(const AstMessage& message) {
    if (message.kind != AstMessage::Kind::Result || message.response.type != "transcript") return;
    const AstResultResponse result = onRecordingTimeline(message.response.result);
    QString language;
    if (auto card = Registry::find<HomeBasicCardLogic>()) language = card->state()->transcribeLanguageCode();
    transcribeLogic_->handleAstTranscribeStructEvent(result, language);
    AstSegmentUtil::addSavedSegment(state_->savedSegments, AstSegmentUtil::savedTranscriptSegment(result, language));
    journal_.update(state_->savedSegments);
}

QFuture<ApiResult<QString>> RecordTranscribeLogic::requestSessionAddress() {
    std::optional<int> languageType;
    if (auto card = Registry::find<HomeBasicCardLogic>()) languageType = card->state()->transcribeLanguageType;
    sessionLanguageType_ = languageType;
    return BusinessApi::getAstUrl(
        astSessionParams(transcribeSessionParams(state_->projectInfo.srcLanguage, languageType)));
}

QFuture<void> RecordTranscribeLogic::connectWebsocket() {
    QPointer<RecordTranscribeLogic> self(this);
    auto future = recognition_->open([self]() -> QFuture<QString> {
        if (!self) return QtFuture::makeReadyFuture(QString());
        return self->requestSessionAddress().then(
            QtFuture::Launch::Sync, [](const ApiResult<QString>& r) { return r.value.value_or(QString()); });
    });
    const QString tag = flavour_.tag, failure = flavour_.connectFailure;
    return future.then(QtFuture::Launch::Sync, [tag, failure](const WebSocketUtil::ConnectResult& r) {
        if (!r.ok) LogUtil::info(tag, failure + r.error + "\n");
    });
}

void RecordTranscribeLogic::networkCheck() {
    QPointer<RecordTranscribeLogic> self(this);
    thenWhileAlive(NetworkUtil::isNetworkAvailable(), this, [self](bool available) {
        if (!self || self->isEnding()) return;
        if (!available) {
            ToastUtil::showWarning(QStringLiteral("网络连接失败，请检查网络"));
            return;
        }
        if (self->state_->isRecording() && !self->recognition_->isConnected()) self->connectWebsocket();
    });
}

void RecordTranscribeLogic::closeRecognition() { recognition_->close(); }

void RecordTranscribeLogic::onRecognitionFailed(const QString& reason) {
    if (isEnding() || recognitionWarned_) return;
    recognitionWarned_ = true;
    LogUtil::error(flavour_.tag, "live recognition unavailable, recording goes on: " + reason);
    const AppLocalizations& texts = AppLocalizations::current();
    ToastUtil::showWarning(flavour_.unavailable ? texts.*flavour_.unavailable : texts.networkFailed);
}

void RecordTranscribeLogic::onRestoreClick() {
    if (isEnding()) return;
    auto waveform = Registry::find<WaveformPainterLogic>();
    const QString label = sessionSceneMode();
    if (state_->isRecording()) {
        if (waveform) waveform->pause();
        LogUtil::info(flavour_.tag, "recorder is pause...");
        if (state_->enableTrans) closeRecognition();
        followHost(NativeAudioUtil::pauseRecorder(), &UsbTransferPcmService::pause);
        report(flavour_.pauseEvent, label);
    } else {
        LogUtil::info(flavour_.tag, "recorder is resume...");
        if (waveform) waveform->resume();
        followHost(NativeAudioUtil::resumeRecorder(), &UsbTransferPcmService::resume);
        if (state_->enableTrans) connectWebsocket();
        report(flavour_.resumeEvent, label);
    }
    state_->setIsRecording(!state_->isRecording());
}

// The host answers a pause or resume after the audio it made before: the live stream pauses
// behind the last block of the recording's part and resumes in the order of the clicks.
void RecordTranscribeLogic::followHost(QFuture<HostBool> answer, void (UsbTransferPcmService::*step)()) {
    if (!state_->isSendToRecorder) return;
    answer.then(QtFuture::Launch::Sync, [usbPcm = usbPcm_, step](const HostBool&) { (usbPcm.get()->*step)(); })
        .onFailed([] {});
}

void RecordTranscribeLogic::onMuteClick() {
    if (isEnding()) return;
    DeviceInfoPtr device = DeviceState::shared().currentSelection();
    const QString model = device ? QStringLiteral("zx8") : QString(), sn = device ? device->sn : QString();
    if (!state_->isMute()) {
        LogUtil::info(flavour_.tag, "开启静音");
        NativeAudioUtil::switchMicRecorder(false);
        state_->setIsMute(true);
        LogReportUtils::recordSettingReportLog(flavour_.micOffEvent, model, sn, state_->projectInfo.fileId);
        emit rebuildRequested();
        return;
    }
    LogUtil::info(flavour_.tag, "关闭静音");
    auto unmute = [this, model, sn] {
        NativeAudioUtil::switchMicRecorder(true);
        state_->setIsMute(false);
        LogReportUtils::recordSettingReportLog(flavour_.micOnEvent, model, sn, state_->projectInfo.fileId);
        emit rebuildRequested();
    };
    if (state_->mode != "meeting") return unmute();
    QPointer<RecordTranscribeLogic> self(this);
    thenWhileAlive(NativeAudioUtil::checkMicActive(), this, [self, unmute](const HostBool& active) {
        if (!self || self->isEnding()) return;
        if (!active.value) {
            ToastUtil::showWarning(QStringLiteral("请打开麦克风权限"));
            return;
        }
        unmute();
    });
}

void RecordTranscribeLogic::checkMicrophoneOnce() {
    // Asked at every build of the screen until the warning has been shown once.
    if (micWarned_ || micCheckRunning_ || state_->mode != "meeting") return;
    micCheckRunning_ = true;
    QPointer<RecordTranscribeLogic> self(this);
    thenWhileAlive(NativeAudioUtil::checkMicActive(), this, [self](const HostBool& active) {
        if (!self) return;
        self->micCheckRunning_ = false;
        if (active.value || self->micWarned_) return;
        self->micWarned_ = true;
        ToastUtil::showWarning(QStringLiteral("请打开麦克风权限"));
    });
}

void RecordTranscribeLogic::setFontSizeMode(int mode, bool save) {
    if (mode < 0 || mode > 2) return;  // small, medium and large only
    state_->setFontSizeMode(mode);
    if (save) PrefUtil::setInt("fontSizeMode", mode);
}

bool RecordTranscribeLogic::changeLanguage(const QString& languageCode) {
    // Only a real change: another code, or the same code with another type ("cn" is both Mandarin
    // and mixed Chinese and English) than the session was asked for.
    std::optional<int> languageType;
    if (auto card = Registry::find<HomeBasicCardLogic>()) languageType = card->state()->transcribeLanguageType;
    const bool sameType = !sessionLanguageType_ || *sessionLanguageType_ == languageType;
    if (isEnding() || (state_->projectInfo.srcLanguage == languageCode && sameType)) return false;
    applyLanguages(languageCode, std::nullopt);
    return true;
}

void RecordTranscribeLogic::applyLanguages(const std::optional<QString>& source, const std::optional<QString>& target) {
    if (source) state_->projectInfo.srcLanguage = source;
    if (target) state_->projectInfo.transLanguage = target;
    try {
        DatabaseUtil::updateProject(state_->projectInfo);
    } catch (const std::exception& e) {
        LogUtil::error(flavour_.tag, QStringLiteral("language not stored: ") + e.what());
        return;
    }
    if (!state_->enableTrans) return;
    closeRecognition();
    splitParagraph();
    connectWebsocket();
}

void RecordTranscribeLogic::splitParagraph() {
    if (transcribeLogic_) transcribeLogic_->splitParagraph();
    AstSegmentUtil::closeParagraph(state_->savedSegments);
    journal_.update(state_->savedSegments);
}

QString RecordTranscribeLogic::summaryOf(const QList<Segment>& segments) { return AstSegmentUtil::summaryOf(segments); }

bool RecordTranscribeLogic::latch() {
    if (isEnding()) return false;
    ending_ = QtFuture::makeReadyFuture();
    state_->setIsRecording(false);
    networkTimer_.stop();
    disconnect(opusConnection_);  // the PCM stream closes by itself with the host's stop
    disconnect(errorConnection_);
    if (state_->enableTrans) closeRecognition();
    closeJournals();  // they hold every final segment: the save writes the transcript from here
    return true;
}

QFuture<void> RecordTranscribeLogic::onEndClick(const QString& id, bool isDeviceDetached) {
    return end({id, isDeviceDetached, {}, false, true});
}

QFuture<void> RecordTranscribeLogic::stopAudio(const QString& newName, bool isAutoStop) {
    return end({{}, false, newName, isAutoStop, false});
}

QFuture<void> RecordTranscribeLogic::end(const Ending& how) {
    if (isEnding()) return *ending_;
    LogUtil::info(flavour_.tag, "recorder is end...");
    latch();
    if (state_->enableTrans) LogUtil::info(flavour_.tag, "websocket is closed");
    auto session = std::make_shared<Session>(Session{
        flavour_.tag, state_->projectInfo, state_->savedSegments, savedTranslation(), state_->enableTrans,
        state_->isSendToRecorder, usbPcm_, how, pageState().routeName(), sessionSceneMode(), transcriptionMethod()});
    // The documents are written and flushed while the host flushes the audio.
    std::shared_ptr<RecordingSave> save = RecordingSave::begin(
        {session->tag, session->project, session->segments, session->translation, session->enableTrans, how.newName});
    ending_ = AudioService::instance().stopRecording([session, save](bool success, int64_t duration, int64_t) {
        // The host tells of a failed write before it answers the stop.
        session->writeFailure = AudioService::instance().writeFailure();
        return save->finish(success, duration, session->writeFailure)
            .then(QtFuture::Launch::Sync,
                  [session](const RecordingSaveOutcome& outcome) { return afterSave(session, outcome); })
            .unwrap();
    });
    return *ending_;
}

// The one save of a recording (RecordingSave): every flush runs off the event loop, so the window
// goes on drawing through a slow disk, and "complete" is committed only once the files it stands
// for are on the disk. What is left to the screen is what the user sees.
QFuture<void> RecordTranscribeLogic::afterSave(std::shared_ptr<Session> session, const RecordingSaveOutcome& outcome) {
    const AppLocalizations& texts = AppLocalizations::current();
    const std::optional<HostRecordError>& failure = session->writeFailure;
    switch (outcome.kind) {
    case RecordingSaveOutcome::Kind::NotStopped:
        LogUtil::error(session->tag, "save failed.");
        if (failure)
            ToastUtil::showWarning(failure->diskFull() ? texts.recordDiskFullNotSaved : texts.recordWriteFailedNotSaved,
                                   ToastUtil::kRecordingWarningMs);
        return finishSave(session, false, QVariantMap());
    case RecordingSaveOutcome::Kind::Kept:
        // The project stays incomplete with its audio and journals: the next start finishes it.
        ToastUtil::showWarning(outcome.diskFull ? texts.recordSaveKeptDiskFull : texts.recordSaveKept,
                               ToastUtil::kRecordingWarningMs);
        return finishSave(session, true, QVariantMap());
    case RecordingSaveOutcome::Kind::Saved: break;
    }
    session->project = outcome.project;
    return afterComplete(session);
}

QFuture<void> RecordTranscribeLogic::afterComplete(std::shared_ptr<Session> session) {
    const Ending& how = session->how;
    const AppLocalizations& texts = AppLocalizations::current();
    const std::optional<HostRecordError>& failure = session->writeFailure;
    const ProjectInfo& p = session->project;
    // What was written is saved, with its own length; the user learns that it ends early.
    if (failure)
        ToastUtil::showWarning(failure->diskFull() ? texts.recordDiskFullSaved : texts.recordWriteFailedSaved,
                               ToastUtil::kRecordingWarningMs);
    if (how.deviceDetached) {
        if (auto waveform = Registry::find<WaveformPainterLogic>()) waveform->pause();
        DialogUtils::showUsbBreakDialog([] { goHome(); });
        return finishSave(session, true, QVariant());  // no end command to the recorder
    }
    if (how.toast && !failure) ToastUtil::showSuccess(QStringLiteral("保存成功"));
    if (!how.reportId.isEmpty())
        reportFor(p.fileId, how.reportId, session->sceneMode,
                  {{"duration", qint64(p.duration)},
                   {"fileName", p.fileName},
                   {"transcriptionMethod", session->transcriptionMethod}});
    QVariantMap home;
    if (how.autoStop) home = {{"autoRestart", true}, {"from", session->from}};
    return finishSave(session, true, home);
}

QFuture<void> RecordTranscribeLogic::finishSave(std::shared_ptr<Session> session, bool hostStopped, QVariant home) {
    auto done = session->isSendToRecorder
                    ? finishLiveStream(session->tag, session->usbPcm, session->how.deviceDetached, hostStopped)
                    : QtFuture::makeReadyFuture();
    return done.then(QtFuture::Launch::Sync, [home] {
        if (home.isNull()) return;
        const QVariantMap arguments = home.toMap();
        goHome(arguments.isEmpty() ? QVariant() : QVariant(arguments));
    });
}

void RecordTranscribeLogic::onExist() {
    if (!latch()) return;
    LogUtil::info(flavour_.tag, "recorder is exist...");
    const int64_t projectId = state_->projectInfo.id;
    const QString tag = flavour_.tag;
    auto exited = state_->isSendToRecorder ? exitLiveStream(usbPcm_) : QtFuture::makeReadyFuture();
    ending_ = exited
                  .then(QtFuture::Launch::Sync,
                        [projectId, tag] {
                            return AudioService::instance().stopRecording([projectId, tag](bool, int64_t, int64_t) {
                                try {
                                    DatabaseUtil::deleteProject(projectId);
                                } catch (const std::exception& e) {
                                    LogUtil::error(tag, QStringLiteral("delete project failed: ") + e.what());
                                }
                                goHome();
                                return QtFuture::makeReadyFuture();
                            });
                        })
                  .unwrap();
}

qint64 RecordTranscribeLogic::durationOfBytes(qint64 bytes) { return qint64(std::llround(bytes / 32000.0 * 1000)); }

QString RecordTranscribeLogic::formatTime(qint64 ms) {
    const qint64 seconds = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QChar('0'))
        .arg(seconds / 60 % 60, 2, 10, QChar('0'))
        .arg(seconds % 60, 2, 10, QChar('0'));
}

QString RecordTranscribeLogic::getFormattedTime() const { return formatTime(state_->recordDuration()); }

QString RecordTranscribeLogic::modeSceneLabel() const {
    return state_->mode == "meeting" ? QStringLiteral("会议模式") : QStringLiteral("音视频模式");
}

QString RecordTranscribeLogic::sessionSceneMode() const {
    if (auto card = Registry::find<HomeBasicCardLogic>()) return card->state()->transcribeModeLabel();
    return QStringLiteral("会议模式");
}

QString RecordTranscribeLogic::transcriptionMethod() const {
    bool realtime = false;
    if (auto card = Registry::find<HomeBasicCardLogic>()) realtime = card->state()->transcribeRealtime();
    return realtime ? QStringLiteral("实时转文字") : QStringLiteral("无转写");
}

void RecordTranscribeLogic::report(const QString& eventId, const QString& sceneMode, const QVariantMap& extra) const {
    reportFor(state_->projectInfo.fileId, eventId, sceneMode, extra);
}

void RecordTranscribeLogic::reportFor(const QString& fileId, const QString& eventId, const QString& sceneMode,
                                      const QVariantMap& extra) {
    DeviceInfoPtr device = DeviceState::shared().currentSelection();
    LogReportUtils::recordReportLog(eventId, UserInfo::instance().phone, fileId,
                                    device ? QStringLiteral("zx8") : QString(), sceneMode,
                                    device ? device->sn : QString(), extra);
}

}  // namespace app
