/*
 * Carries a recording screen's own behaviour around a RecordTranscribeLogic set from the view:
 * start once, elapsed whole seconds, exit-dialog answers, header language picks, swap and text
 * size. The recording is held by QPointer, so each method checks it and does nothing once it is
 * unset or destroyed. The shared card controller holds the language state that both the home cards
 * and this screen edit, and the waveform controller is kept registered for the screen's lifetime.
 * Event ids start with FD2504 or FD2505, chosen by the translation flag.
 */
#include "record_screen_logic.h"

#include "components/home_card/home_basic_card_logic.h"
#include "pages/record_translation/record_translation_logic.h"
#include "preferences/pref.h"
#include "store/device_state.h"
#include "store/user_info.h"
#include "utils/guarded_future.h"
#include "utils/log_report_utils.h"

namespace app {

RecordScreenLogic::RecordScreenLogic(QObject* parent)
    : QObject(parent),
      card_(HomeBasicCardLogic::ensureRegistered()),
      waveform_(WaveformPainterLogic::ensureRegistered()) {
    // The stored text size is used only when it is 0, 1 or 2; a missing or out-of-range value
    // falls back to 0.
    const std::optional<int64_t> stored = PrefUtil::getInt(QStringLiteral("fontSizeMode"));
    fontSizeMode_ = stored && *stored >= 0 && *stored <= 2 ? int(*stored) : 0;
}

RecordScreenLogic::~RecordScreenLogic() {
    // Removes the waveform controller only while the registry still holds the one this screen got,
    // so a controller registered later is left in place.
    if (Registry::find<WaveformPainterLogic>() == waveform_) Registry::remove<WaveformPainterLogic>();
}

void RecordScreenLogic::setRecording(RecordTranscribeLogic* recording) {
    if (recording == recording_) return;
    // Cuts the old recording's duration connection first so it can no longer move this screen's
    // elapsed text.
    disconnect(durationConnection_);
    recording_ = recording;
    // Seeded from the current duration so a newly set recording shows the right second without
    // waiting for the next audio block.
    shownSecond_ = recording_ ? recording_->state()->recordDuration() / 1000 : 0;
    // The duration grows with every block of audio; the text shows whole seconds.
    if (recording_)
        durationConnection_ = connect(recording_->state(), &RecordTranscribeState::recordDurationChanged, this, [this] {
            const qint64 second = recording_ ? recording_->state()->recordDuration() / 1000 : 0;
            // Example: at 61500 ms the second is 61; further blocks inside second 61 emit nothing,
            // and the first at 62000 ms emits once.
            if (second == shownSecond_) return;
            shownSecond_ = second;
            emit elapsedChanged();
        });
    emit recordingChanged();
    emit elapsedChanged();
}

void RecordScreenLogic::setTranslation(bool translation) {
    if (translation == translation_) return;
    translation_ = translation;
    // The translation flag shares recordingChanged, so enableTrans and meetingMode are re-read
    // too.
    emit recordingChanged();
}

bool RecordScreenLogic::enableTrans() const { return recording_ && recording_->state()->enableTrans; }

bool RecordScreenLogic::meetingMode() const {
    return recording_ && recording_->state()->mode == QStringLiteral("meeting");
}

QString RecordScreenLogic::elapsed() const {
    return recording_ ? recording_->getFormattedTime() : RecordTranscribeLogic::formatTime(0);
}

void RecordScreenLogic::start() {
    // started_ makes repeat calls no-ops even before the first has finished; ready turns true only
    // when initProjectAndJsonInfo resolves while the screen is still alive.
    if (started_ || !recording_) return;
    started_ = true;
    QPointer<RecordScreenLogic> self(this);
    thenWhileAlive(recording_->initProjectAndJsonInfo(), this, [self] {
        if (!self || self->ready_) return;
        self->ready_ = true;
        emit self->readyChanged();
    });
}

void RecordScreenLogic::checkMicrophone() {
    if (recording_) recording_->checkMicrophoneOnce();
}

void RecordScreenLogic::back() { reportRecord(prefix() + "003001"); }

void RecordScreenLogic::exitAnswered(ExitChoice choice) {
    if (!recording_) return;
    // Cancel and CloseButton only report; Exit reports and then calls onExist; SaveAndExit hands
    // its event id to onEndClick instead of reporting here; Dismissed does nothing.
    switch (choice) {
    case ExitChoice::Cancel: reportRecord(prefix() + "003002"); break;
    case ExitChoice::Exit:
        reportRecord(prefix() + "003004");
        recording_->onExist();
        break;
    case ExitChoice::SaveAndExit: recording_->onEndClick(prefix() + "003005"); break;
    case ExitChoice::CloseButton: reportRecord(prefix() + "003003"); break;
    case ExitChoice::Dismissed: break;
    }
}

void RecordScreenLogic::end() {
    if (recording_) recording_->onEndClick(prefix() + "002002");
}

QVariant RecordScreenLogic::transcribeLanguageType() const {
    const std::optional<int>& type = card_->state()->transcribeLanguageType;
    return type ? QVariant(*type) : QVariant();
}

void RecordScreenLogic::languageReported(const QVariantMap& language) {
    // The chooser's first report is its starting language; it is swallowed, so it neither edits
    // state nor reports.
    if (!chooserStartSeen_) {
        chooserStartSeen_ = true;
        return;
    }
    if (!recording_) return;
    HomeBasicCardState* s = card_->state();
    const QString code = language.value("code").toString();
    const QString label = language.value("label").toString();
    if (!translation_) {
        const QVariant type = language.value("languageType");
        s->transcribeLanguageType = type.isValid() && !type.isNull() ? std::optional<int>(type.toInt()) : std::nullopt;
        s->setTranscribeLanguageCode(code);
        s->setTranscribeLanguageLabel(label);
        s->setTranscribeLanguageGroup(language.value("group").toString());
        // The language the recording already has is no change to report.
        if (recording_->changeLanguage(code))
            reportSetting(QStringLiteral("FD2504005001"), {{"language", label}}, true);
        return;
    }
    s->setTranslationTargetCode(code);
    s->setTranslationTargetLabel(label);
    // The cast succeeds only when the recording is a RecordTranslationLogic; otherwise the pick
    // changes only the card state and nothing is reported.
    auto* translation = qobject_cast<RecordTranslationLogic*>(recording_.data());
    if (translation && translation->changeLanguage(card_.get()))
        reportSetting(QStringLiteral("FD2505005001"), {{"language", label}}, false);
}

void RecordScreenLogic::swap() {
    card_->translationCardLabelChecked();
    if (auto* translation = qobject_cast<RecordTranslationLogic*>(recording_.data()))
        translation->changeLanguage(card_.get());
}

void RecordScreenLogic::fontSizePicked(int mode) {
    // Out-of-range modes are ignored; picking the current mode again still saves and reports it.
    if (mode < 0 || mode > 2) return;
    if (mode != fontSizeMode_) {
        fontSizeMode_ = mode;
        emit fontSizeModeChanged();
    }
    PrefUtil::setInt(QStringLiteral("fontSizeMode"), mode);
    reportSetting(prefix() + "004001", {{"fontSize", fontSizeLabel(mode)}}, false);
}

QString RecordScreenLogic::fontSizeLabel(int mode) {
    switch (mode) {
    case 1: return QStringLiteral("大");
    case 2: return QStringLiteral("超大");
    default: return QStringLiteral("标准");
    }
}

void RecordScreenLogic::reportRecord(const QString& eventId) const {
    DeviceInfoPtr device = DeviceState::shared().currentSelection();
    const HomeBasicCardState* s = card_->state();
    LogReportUtils::recordReportLog(
        eventId, UserInfo::instance().phone, recording_ ? recording_->state()->projectInfo.fileId : QString(),
        device ? QStringLiteral("zx8") : QString(), translation_ ? s->translationModeLabel() : s->transcribeModeLabel(),
        device ? device->sn : QString());
}

void RecordScreenLogic::reportSetting(const QString& eventId, const QVariantMap& extra, bool hasPlatform) const {
    DeviceInfoPtr device = DeviceState::shared().currentSelection();
    LogReportUtils::recordSettingReportLog(eventId, device ? QStringLiteral("zx8") : QString(),
                                           device ? device->sn : QString(), std::nullopt, extra, hasPlatform);
}

}  // namespace app
