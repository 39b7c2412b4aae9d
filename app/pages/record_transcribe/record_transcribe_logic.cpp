#include "record_transcribe_logic.h"

#include <QJsonDocument>
#include <cmath>

#include "api/business_api.h"
#include "build_settings.h"
#include "components/home_card/home_basic_card_logic.h"
#include "components/trans_view/transcribe_logic.h"
#include "components/waveform_painter/waveform_painter_logic.h"
#include "models/cbb/ast_message.h"
#include "models/cbb/ast_request_params.h"
#include "models/cbb/ast_segment_util.h"
#include "models/usb/pcm_data_event.h"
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
#include "utils/log_report_utils.h"
#include "utils/log_util.h"
#include "utils/native_application_util.h"
#include "utils/native_audio_util.h"
#include "utils/network_util.h"
#include "utils/project_file_util.h"
#include "utils/toast_util.h"

namespace app {

// What a save needs once the recording has ended: a copy of the recording's data, so the save
// finishes when the page (and this controller) is gone in the meantime.
struct RecordTranscribeLogic::Session {
    ProjectInfo project;
    QList<Segment> segments;
    bool enableTrans = false;
    bool isSendToRecorder = false;
    std::shared_ptr<UsbTransferPcmService> usbPcm;
};

namespace {
QString projectJson(const ProjectInfo& p) { return QString::fromStdString(p.toJson().dump()); }

void goHome(const QVariant& arguments = {}) {
    if (auto* router = AppRouter::instance()) router->replaceAll("/home", arguments);
}

// The end command to the recorder; its failure never stops a save.
QFuture<void> endPcmSend(std::shared_ptr<UsbTransferPcmService> usbPcm) {
    LogUtil::info(RecordTranscribeLogic::kTag, "begin end pcm send......");
    return usbPcm->end().then(QtFuture::Launch::Sync,
                              [](bool) { LogUtil::info(RecordTranscribeLogic::kTag, "pcm send end"); });
}
}  // namespace

RecordTranscribeLogic::RecordTranscribeLogic() : PageLogic(state_) {
    networkTimer_.setInterval(kNetworkCheckMs);
    connect(&networkTimer_, &QTimer::timeout, this, &RecordTranscribeLogic::networkCheck);
    recognition_ = new RecognitionConnection(
        kTag, build_settings::kDevelopmentBuild ? WebSocketUtil::developmentPolicy() : WebSocketUtil::releasePolicy(),
        [this](const QByteArray& data, bool isText) { onMessage(data, isText); }, this);
}

RecordTranscribeLogic::~RecordTranscribeLogic() = default;

void RecordTranscribeLogic::onRouteArguments(const QVariant& arguments) {
    const QVariantList list = arguments.toList();
    state_.projectId = list.value(0).toLongLong();
    state_.enableTrans = list.value(1).toBool();
    state_.mode = list.value(2).toString();
}

void RecordTranscribeLogic::onInit() {
    transcribeLogic_ = Registry::put(std::make_shared<TranscribeLogic>());
    usbPcm_ = std::make_shared<UsbTransferPcmService>();
    pcmByteCount_ = 0;
    state_.setRecordDuration(0);
    LogUtil::info(kTag, QStringLiteral("onInit. projectId: %1, enableTrans: %2")
                            .arg(state_.projectId)
                            .arg(state_.enableTrans ? "true" : "false"));
    try {
        state_.isSendToRecorder = PrefUtil::getBool("recorderIsRealSendToZX8").value_or(false);
    } catch (const std::exception& e) {
        state_.isSendToRecorder = false;  // an unreadable preference reads as off
    }

    if (auto bus = Registry::find<SessionEventBus>())
        sessionConnection_ = connect(bus.get(), &SessionEventBus::isSessionExpiredChanged, this, [this](bool expired) {
            if (expired) stopAudio();
        });
    disconnect(deviceConnection_);
    deviceConnection_ = connect(&DeviceState::shared(), &DeviceState::selectedDeviceEmitted, this,
                                [this](DeviceInfoPtr) { onEndClick({}, true); });
    if (state_.enableTrans) networkTimer_.start();

    QPointer<RecordTranscribeLogic> self(this);
    NativeApplicationUtil::setBeforeExitHook([self]() -> QFuture<bool> {
        if (!self) return QtFuture::makeReadyFuture(true);
        return self->onEndClick().then(QtFuture::Launch::Sync, [] { return true; });
    });
    exitHookSet_ = true;
}

void RecordTranscribeLogic::onClose() {
    if (transcribeLogic_) transcribeLogic_->dispose();
    if (!ending_) AudioService::instance().close();
    disconnect(pcmConnection_);
    disconnect(opusConnection_);
    disconnect(sessionConnection_);
    disconnect(deviceConnection_);
    networkTimer_.stop();
    recognition_->close();
    if (exitHookSet_) NativeApplicationUtil::clearBeforeExitHook();
    exitHookSet_ = false;
}

QFuture<void> RecordTranscribeLogic::initProjectAndJsonInfo() {
    std::optional<ProjectInfo> project;
    try {
        project = DatabaseUtil::findProjectById(state_.projectId);
    } catch (const std::exception& e) {
        LogUtil::error(kTag, QStringLiteral("project load failed: ") + e.what());
    }
    if (!project) {
        // Nothing to record into: the screen cannot go on.
        ToastUtil::showWarning(QStringLiteral("项目不存在"));
        goHome();
        return QtFuture::makeExceptionalFuture(std::make_exception_ptr(std::runtime_error("project not found")));
    }
    state_.projectInfo = *project;
    transcribeLogic_->project = *project;
    LogUtil::info(kTag, "project loaded: " + projectJson(*project));
    LogUtil::info(kTag, "_startRecorder, project: " + projectJson(*project));

    if (state_.enableTrans) {
        state_.savedSegments.clear();
        transcribeLogic_->state()->change([](QList<Segment>& list) {
            list.clear();
            return 0;
        });
        connectWebsocket();
    }
    AudioService& audio = AudioService::instance();
    audio.startRecording(state_.projectInfo, !state_.isMute());
    pcmByteCount_ = 0;
    state_.setRecordDuration(0);
    pcmConnection_ = connect(audio.pcmStream(), &BlockStream::data, this, &RecordTranscribeLogic::onPcm);

    QPointer<RecordTranscribeLogic> self(this);
    auto subscribeOpus = [self] {
        if (!self || self->ending_) return;
        if (self->state_.enableTrans)
            self->opusConnection_ = connect(AudioService::instance().opusStream(), &BlockStream::data, self,
                                            &RecordTranscribeLogic::onOpus);
        self->report("FD2504002001", self->state_.mode == "meeting" ? "会议模式" : "音视频模式");
    };
    if (!state_.isSendToRecorder) {
        LogUtil::info(kTag, "recorder pcm send to device is not enabled!");
        subscribeOpus();
        return QtFuture::makeReadyFuture();
    }
    return usbPcm_
        ->init(state_.projectInfo,
               [self] {
                   if (self) self->onExist();
               })
        .then(this, [self, subscribeOpus](bool ready) {
            if (!self) return;
            self->state_.isPcmSendReady = ready;
            LogUtil::info(kTag, QStringLiteral("recorderIsRealSendToZX8, usbTransPcmSendService init result: %1")
                                    .arg(ready ? "true" : "false"));
            if (ready)
                if (DeviceInfoPtr device = DeviceState::shared().selectedDevice())
                    LogUtil::info(kTag, "recorderIsRealSendToZX8, selectedDevice: " + device->toString());
            subscribeOpus();
        });
}

void RecordTranscribeLogic::onPcm(const QByteArray& block) {
    if (ending_) return;  // nothing counts after the latch
    QMetaObject::invokeMethod(
        this, [block] { EventUtil::publishEvent(PcmDataEvent{block}); }, Qt::QueuedConnection);
    if (state_.isPcmSendReady) usbPcm_->send(block);
    pcmByteCount_ += block.size();
    state_.setRecordDuration(durationOfBytes(pcmByteCount_));
    if (state_.recordDuration() >= maxDurationMs) {
        LogUtil::info(kTag, "已达到最大录音时长限制，自动结束录音");
        stopAudio(state_.projectInfo.fileName + "_自动保存", true);
    }
}

void RecordTranscribeLogic::onOpus(const QByteArray& record) {
    if (state_.enableTrans && !ending_) recognition_->sendOpus(record);
}

void RecordTranscribeLogic::onMessage(const QByteArray& data, bool isText) {
    const AstMessage message = AstMessage::receive(data, isText, kTag, true);
    if (message.kind != AstMessage::Kind::Result) return;
    const AstResultResponse& result = message.response.result;
    if (message.response.type != "transcript") return;
    QString language;
    if (auto card = Registry::find<HomeBasicCardLogic>()) language = card->state()->transcribeLanguageCode();
    transcribeLogic_->handleAstTranscribeStructEvent(result, language);
    AstSegmentUtil::addSavedSegment(state_.savedSegments, AstSegmentUtil::savedTranscriptSegment(result, language));
}

QFuture<void> RecordTranscribeLogic::connectWebsocket() {
    std::optional<int> languageType;
    const auto params = astSessionParams(transcribeSessionParams(state_.projectInfo.srcLanguage, languageType));
    auto future = recognition_->open([params] {
        return BusinessApi::getAstUrl(params).then(QtFuture::Launch::Sync, [](const ApiResult<QString>& r) {
            const QString url = r.value.value_or(QString());
            LogUtil::info(kTag, "get websocket url success. url: " + WebSocketUtil::addressForLog(url));
            return url;
        });
    });
    return future.then(QtFuture::Launch::Sync, [](const WebSocketUtil::ConnectResult& r) {
        if (!r.ok) LogUtil::info(kTag, "WebSocket connection failed: " + r.error + "\n");
    });
}

void RecordTranscribeLogic::networkCheck() {
    QPointer<RecordTranscribeLogic> self(this);
    NetworkUtil::isNetworkAvailable().then(this, [self](bool available) {
        if (!self || self->ending_) return;
        if (!available) {
            ToastUtil::showWarning(QStringLiteral("网络连接失败，请检查网络"));
            return;
        }
        if (self->state_.isRecording() && !self->recognition_->isConnected()) self->connectWebsocket();
    });
}

void RecordTranscribeLogic::closeRecognition() { recognition_->close(); }

void RecordTranscribeLogic::onRestoreClick() {
    if (ending_) return;
    auto waveform = Registry::find<WaveformPainterLogic>();
    const QString label = cardModeLabel();
    if (state_.isRecording()) {
        if (waveform) waveform->pause();
        LogUtil::info(kTag, "recorder is pause...");
        if (state_.enableTrans) closeRecognition();
        NativeAudioUtil::pauseRecorder();
        if (state_.isSendToRecorder) usbPcm_->pause();
        report("FD2504002003", label);
    } else {
        LogUtil::info(kTag, "recorder is resume...");
        if (waveform) waveform->resume();
        NativeAudioUtil::resumeRecorder();
        if (state_.isSendToRecorder) usbPcm_->resume();
        if (state_.enableTrans) connectWebsocket();
        report("FD2504002004", label);
    }
    state_.setIsRecording(!state_.isRecording());
}

void RecordTranscribeLogic::onMuteClick() {
    if (ending_) return;
    if (!state_.isMute()) {
        LogUtil::info(kTag, "开启静音");
        NativeAudioUtil::switchMicRecorder(false);
        state_.setIsMute(true);
        LogReportUtils::recordSettingReportLog("FD2504007002", {}, {}, state_.projectInfo.fileId);
        emit rebuildRequested();
        return;
    }
    LogUtil::info(kTag, "关闭静音");
    auto unmute = [this] {
        NativeAudioUtil::switchMicRecorder(true);
        state_.setIsMute(false);
        LogReportUtils::recordSettingReportLog("FD2504007001", {}, {}, state_.projectInfo.fileId);
        emit rebuildRequested();
    };
    if (state_.mode != "meeting") return unmute();
    QPointer<RecordTranscribeLogic> self(this);
    NativeAudioUtil::checkMicActive().then(this, [self, unmute](const HostBool& active) {
        if (!self || self->ending_) return;
        if (!active.value) {
            ToastUtil::showWarning(QStringLiteral("请打开麦克风权限"));
            return;
        }
        unmute();
    });
}

void RecordTranscribeLogic::changeLanguage(const QString& languageCode) {
    if (ending_) return;
    // Only a real change costs a new session.
    if (state_.projectInfo.srcLanguage == languageCode) return;
    state_.projectInfo.srcLanguage = languageCode;
    try {
        DatabaseUtil::updateProject(state_.projectInfo);
    } catch (const std::exception& e) {
        LogUtil::error(kTag, QStringLiteral("WebSocket connection failed: ") + e.what());
        return;
    }
    closeRecognition();
    splitParagraph();
    connectWebsocket();
}

void RecordTranscribeLogic::splitParagraph() {
    if (transcribeLogic_) transcribeLogic_->splitParagraph();
    AstSegmentUtil::closeParagraph(state_.savedSegments);
}

bool RecordTranscribeLogic::beginEnding() {
    if (ending_) return false;
    ending_ = true;
    LogUtil::info(kTag, "recorder is end...");
    state_.setIsRecording(false);
    networkTimer_.stop();
    disconnect(pcmConnection_);
    disconnect(opusConnection_);
    return true;
}

QString RecordTranscribeLogic::summaryOf(const QList<Segment>& segments) {
    QString summary;
    for (const Segment& s : segments) {
        summary += s.insert.value_or(QString());
        if (summary.size() >= 50) break;
    }
    return summary;
}

QFuture<void> RecordTranscribeLogic::onEndClick(const QString& id, bool isDeviceDetached) {
    if (!beginEnding()) return QtFuture::makeReadyFuture();
    if (state_.enableTrans) {
        closeRecognition();
        LogUtil::info(kTag, "websocket is closed");
    }
    auto session = std::make_shared<Session>(
        Session{state_.projectInfo, state_.savedSegments, state_.enableTrans, state_.isSendToRecorder, usbPcm_});
    const QString label = cardModeLabel();
    bool realtime = false;
    if (auto card = Registry::find<HomeBasicCardLogic>()) realtime = card->state()->transcribeRealtime();
    QPointer<RecordTranscribeLogic> self(this);
    return AudioService::instance().stopRecording([session, id, isDeviceDetached, label, realtime, self](
                                                      bool success, int64_t duration, int64_t) -> QFuture<void> {
        if (!success) {
            LogUtil::error(kTag, "save failed.");
            auto done = session->isSendToRecorder ? endPcmSend(session->usbPcm) : QtFuture::makeReadyFuture();
            return done.then(QtFuture::Launch::Sync, [] { goHome(); });
        }
        ProjectInfo& p = session->project;
        p.summary = session->enableTrans ? summaryOf(session->segments) : QStringLiteral("暂无转写");
        p.transProgress = 0;
        p.complete = true;
        try {
            ProjectFileUtil::initWavAudioFile(p, duration);
            ProjectFileUtil::initOpusAudioFile(p, duration);
            ProjectFileUtil::initJsonFileByJsonTypeAndStruct(p, "ast_original", session->segments);
            p.duration = duration;
            DatabaseUtil::updateProject(p);
        } catch (const std::exception& e) {
            LogUtil::error(kTag, QStringLiteral("onEndClick error: ") + e.what());
            return QtFuture::makeReadyFuture();
        }
        if (isDeviceDetached) {
            if (auto waveform = Registry::find<WaveformPainterLogic>()) waveform->pause();
            DialogUtils::showUsbBreakDialog([] { goHome(); });
            return QtFuture::makeReadyFuture();
        }
        ToastUtil::showSuccess(QStringLiteral("保存成功"));
        if (!id.isEmpty() && self)
            self->report(id, label,
                         {{"duration", qint64(duration)},
                          {"fileName", p.fileName},
                          {"transcriptionMethod", realtime ? QStringLiteral("实时转文字") : QStringLiteral("无转写")}});
        auto done = session->isSendToRecorder ? endPcmSend(session->usbPcm) : QtFuture::makeReadyFuture();
        return done.then(QtFuture::Launch::Sync, [] { goHome(); });
    });
}

QFuture<void> RecordTranscribeLogic::stopAudio(const QString& newName, bool isAutoStop) {
    if (!beginEnding()) return QtFuture::makeReadyFuture();
    auto session = std::make_shared<Session>(
        Session{state_.projectInfo, state_.savedSegments, state_.enableTrans, state_.isSendToRecorder, usbPcm_});
    if (state_.enableTrans) {
        closeRecognition();
        LogUtil::info(kTag, "websocket is closed");
    }
    const QString from = pageState().routeName();
    auto ended = session->isSendToRecorder ? endPcmSend(session->usbPcm) : QtFuture::makeReadyFuture();
    return ended
        .then(QtFuture::Launch::Sync,
              [session, newName, isAutoStop, from] {
                  return AudioService::instance().stopRecording(
                      [session, newName, isAutoStop, from](bool success, int64_t duration, int64_t) {
                          if (!success) {
                              LogUtil::error(kTag, "save failed.");
                              goHome();
                              return QtFuture::makeReadyFuture();
                          }
                          ProjectInfo& p = session->project;
                          p.summary = session->enableTrans ? summaryOf(session->segments) : QStringLiteral("暂无转写");
                          p.transProgress = 0;
                          p.complete = true;
                          p.duration = duration;
                          try {
                              ProjectFileUtil::initWavAudioFile(p, duration);
                              ProjectFileUtil::initOpusAudioFile(p, duration);
                              ProjectFileUtil::initJsonFileByJsonTypeAndStruct(p, "ast_original", session->segments);
                              if (!newName.isEmpty()) p.fileName = newName;
                              DatabaseUtil::updateProject(p);
                          } catch (const std::exception& e) {
                              LogUtil::error(kTag, QStringLiteral("stopAudio error: ") + e.what());
                              return QtFuture::makeReadyFuture();
                          }
                          if (isAutoStop)
                              goHome(QVariantMap{{"autoRestart", true}, {"from", from}});
                          else
                              goHome();
                          return QtFuture::makeReadyFuture();
                      });
              })
        .unwrap();
}

void RecordTranscribeLogic::onExist() {
    if (!beginEnding()) return;
    LogUtil::info(kTag, "recorder is exist...");
    const bool send = state_.isSendToRecorder;
    const int64_t projectId = state_.projectInfo.id;
    if (state_.enableTrans) closeRecognition();
    auto exited = send ? usbPcm_->exit().then(QtFuture::Launch::Sync, [](bool) {}) : QtFuture::makeReadyFuture();
    exited.then(QtFuture::Launch::Sync, [projectId] {
        return AudioService::instance().stopRecording([projectId](bool, int64_t, int64_t) {
            try {
                DatabaseUtil::deleteProject(projectId);
            } catch (const std::exception& e) {
                LogUtil::error(kTag, QStringLiteral("delete project failed: ") + e.what());
            }
            goHome();
            return QtFuture::makeReadyFuture();
        });
    });
}

qint64 RecordTranscribeLogic::durationOfBytes(qint64 bytes) { return qint64(std::llround(bytes / 32000.0 * 1000)); }

QString RecordTranscribeLogic::formatTime(qint64 ms) {
    const qint64 seconds = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QChar('0'))
        .arg(seconds / 60 % 60, 2, 10, QChar('0'))
        .arg(seconds % 60, 2, 10, QChar('0'));
}

QString RecordTranscribeLogic::getFormattedTime() const { return formatTime(state_.recordDuration()); }

QString RecordTranscribeLogic::cardModeLabel() const {
    if (auto card = Registry::find<HomeBasicCardLogic>()) return card->state()->transcribeModeLabel();
    return QStringLiteral("会议模式");
}

void RecordTranscribeLogic::report(const QString& eventId, const QString& sceneMode, const QVariantMap& extra) {
    DeviceInfoPtr device = DeviceState::shared().currentSelection();
    LogReportUtils::recordReportLog(eventId, UserInfo::instance().phone, state_.projectInfo.fileId,
                                    device ? QStringLiteral("zx8") : QString(), sceneMode,
                                    device ? device->sn : QString(), extra);
}

}  // namespace app
