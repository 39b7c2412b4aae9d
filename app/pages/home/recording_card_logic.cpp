/*
 * Turns a recording card's presses into edits of the shared HomeBasicCardLogic state, event
 * reports and, on Start, a new project followed by replaceAll onto the recording route. The card
 * type decides which half of the shared state (transcribe or translation fields) every getter and
 * setter touches, and the state's changed signal drives all derived properties through
 * choicesChanged. Starting goes through startRecordOrTrans or the restart timer into startRecord,
 * and the starting_ and restarting_ flags keep a second press from making a second project.
 * shown() takes the home controller's one-shot auto-restart request and fires the timer after
 * kAutoRestartDelayMs.
 */
#include "recording_card_logic.h"

#include <QCoreApplication>
#include <QPointer>

#include "l10n/app_localizations.h"

#include "pages/home/home_logic.h"
#include "pages/record_transcribe/record_transcribe_logic.h"
#include "pages/record_translation/record_translation_logic.h"
#include "router/app_router.h"
#include "store/device_state.h"
#include "store/user_info.h"
#include "utils/file_util.h"
#include "utils/guarded_future.h"
#include "utils/log_report_utils.h"
#include "utils/log_util.h"
#include "utils/network_util.h"
#include "utils/project_file_util.h"
#include "utils/toast_util.h"

namespace app {
namespace {

// How long the warning shown when startRecord cannot create a project stays up, in milliseconds.
constexpr int kStartFailureToastMs = 4000;

}  // namespace

// card_ is the controller returned by ensureRegistered, which the record screen also obtains, so
// every card edits the same state; any change to it re-emits choicesChanged so realtime, mode,
// chips, chipKey and the language type are re-read.
RecordingCardLogic::RecordingCardLogic(QObject* parent)
    : QObject(parent), card_(HomeBasicCardLogic::ensureRegistered()) {
    connect(card_->state(), &HomeBasicCardState::changed, this, &RecordingCardLogic::choicesChanged);
    connect(card_.get(), &HomeBasicCardLogic::selectedCardChanged, this, &RecordingCardLogic::selectedChanged);
    // Single shot: each trigger from shown() gives exactly one restart attempt.
    restartTimer_.setSingleShot(true);
    restartTimer_.setInterval(kAutoRestartDelayMs);
    // starting is raised before startRecord so the button stays locked while the project is
    // created; it is lowered only on failure, since on success the route replacement takes the
    // screen away.
    connect(&restartTimer_, &QTimer::timeout, this, [this] {
        setStarting(true);
        const bool started = startRecord();
        // The restart has run either way: a failed one leaves the card usable (title, start button).
        restarting_ = false;
        emit restartingChanged();
        if (!started) setStarting(false);
    });
}

// A new type changes what selected, realtime, mode, chips and chipKey read even though the shared
// state is untouched, so all three notifications go out.
void RecordingCardLogic::setCardType(RecordingCardType type) {
    if (type == cardType_) return;
    cardType_ = type;
    emit cardTypeChanged();
    emit selectedChanged();
    emit choicesChanged();
}

// The shared controller stores a single card name, so at most one card reads as selected.
bool RecordingCardLogic::selected() const { return card_->selectedCard() == typeName(); }

bool RecordingCardLogic::realtime() const {
    const HomeBasicCardState* s = card_->state();
    return cardType_ == RecordingCardType::Transcribe ? s->transcribeRealtime() : s->translationRealtime();
}

QString RecordingCardLogic::mode() const {
    const HomeBasicCardState* s = card_->state();
    return cardType_ == RecordingCardType::Transcribe ? s->transcribeMode() : s->translationMode();
}

QVariant RecordingCardLogic::transcribeLanguageType() const {
    const std::optional<int>& type = card_->state()->transcribeLanguageType;
    return type ? QVariant(*type) : QVariant();
}

QString RecordingCardLogic::typeName() const {
    return cardType_ == RecordingCardType::Transcribe ? QStringLiteral("transcribe") : QStringLiteral("translation");
}

QString RecordingCardLogic::recordingRoute() const {
    return cardType_ == RecordingCardType::Transcribe ? QStringLiteral("/recordTranscribe")
                                                      : QStringLiteral("/recordTranslation");
}

QString RecordingCardLogic::tag() const {
    return cardType_ == RecordingCardType::Transcribe ? QStringLiteral("transcribe_card")
                                                      : QStringLiteral("translation_card");
}

QString RecordingCardLogic::eventPrefix() const {
    // chooseMode, languageReported and switchRealtime append a three-digit suffix to this prefix
    // to form their event ids.
    return cardType_ == RecordingCardType::Transcribe ? QStringLiteral("FD2504001") : QStringLiteral("FD2505001");
}

QVariantList RecordingCardLogic::modes() const {
    QVariantList entries;
    // One entry per mode in the static list; the two icon paths share a stem, e.g. a mode named x
    // gives recorder-mode-x.svg and recorder-mode-x_select.svg.
    for (const RecorderModeState& m : HomeBasicCardLogic::getRecorderModeStateList()) {
        const QString name = recorderModeName(m.mode);
        const QString icon = QStringLiteral("assets/icons/common/recorder-mode-%1").arg(name);
        entries.append(QVariantMap{
            {"value", name}, {"label", m.label}, {"icon", icon + ".svg"}, {"selectedIcon", icon + "_select.svg"}});
    }
    return entries;
}

QVariantList RecordingCardLogic::chips() const {
    const HomeBasicCardState* s = card_->state();
    const auto text = [](const QString& t) { return QVariantMap{{"kind", "text"}, {"text", t}}; };
    if (cardType_ == RecordingCardType::Transcribe) {
        QVariantList list{text(s->transcribeModeLabel()), text(s->transcribeLanguageLabel())};
        if (s->transcribeRealtime()) list.append(text(QStringLiteral("实时转写")));
        return list;
    }
    // The pair follows the swap direction: source then target when sourceFirst is true, otherwise
    // the target label comes first.
    const bool sourceFirst = s->sourceFirst();
    QVariantList list{text(s->translationModeLabel()),
                      QVariantMap{{"kind", "pair"},
                                  {"first", sourceFirst ? s->translationSourceLabel() : s->translationTargetLabel()},
                                  {"second", sourceFirst ? s->translationTargetLabel() : s->translationSourceLabel()}}};
    if (s->translationRealtime()) list.append(text(QStringLiteral("实时转译")));
    return list;
}

// Example: a transcribe card with real-time on, language label L and mode label M gives
// "true-L-M"; any change to one of these values gives a different key.
QString RecordingCardLogic::chipKey() const {
    const HomeBasicCardState* s = card_->state();
    const QString on = realtime() ? QStringLiteral("true") : QStringLiteral("false");
    if (cardType_ == RecordingCardType::Transcribe)
        return QStringList{on, s->transcribeLanguageLabel(), s->transcribeModeLabel()}.join('-');
    return QStringList{on, s->translationSourceLabel(), s->translationTargetLabel(), s->translationModeLabel()}.join(
        '-');
}

// Writing the shared selection makes both cards emit selectedChanged through selectedCardChanged.
void RecordingCardLogic::press() { card_->setSelectedCard(typeName()); }

void RecordingCardLogic::chooseMode(const QString& name, const QString& label) {
    if (cardType_ == RecordingCardType::Transcribe) {
        card_->checkTranscribeRecorderMode(name);
        card_->checkTranscribeRecorderLabel(label);
    } else {
        card_->checkTranslationRecorderMode(name);
        card_->checkTranslationRecorderLabel(label);
    }
    // The report carries the mode's label, not its name.
    report(eventPrefix() + "001", {{"sceneMode", label}});
}

void RecordingCardLogic::languageReported(const QVariantMap& language) {
    const QString code = language.value("code").toString();
    const QString label = language.value("label").toString();
    // The pick is reported before the state changes; the translation card only changes its target,
    // since its source comes from the table in shown().
    report(eventPrefix() + "002", {{"language", label}});
    HomeBasicCardState* s = card_->state();
    if (cardType_ == RecordingCardType::Transcribe) {
        LogUtil::info(tag(), "transcribe language changed: " + code);
        const QVariant type = language.value("languageType");
        // A missing or null languageType clears the stored type instead of leaving the previous
        // language's value.
        s->transcribeLanguageType = type.isValid() && !type.isNull() ? std::optional<int>(type.toInt()) : std::nullopt;
        s->setTranscribeLanguageCode(code);
        s->setTranscribeLanguageLabel(label);
        s->setTranscribeLanguageGroup(language.value("group").toString());
    } else {
        s->setTranslationTargetCode(code);
        s->setTranslationTargetLabel(label);
    }
}

// The flip happens in the shared controller, so sourceFirst changes for chips and for the codes
// startRecord picks.
void RecordingCardLogic::swapDirection() { card_->translationCardLabelChecked(); }

void RecordingCardLogic::switchRealtime(bool on) {
    HomeBasicCardState* s = card_->state();
    const auto set = [this, s](bool value) {
        if (cardType_ == RecordingCardType::Transcribe)
            s->setTranscribeRealtime(value);
        else
            s->setTranslationRealtime(value);
    };
    // Turning off needs no network and takes effect at once; turning on waits for the asynchronous
    // network check.
    if (!on) {
        set(false);
        report(eventPrefix() + "004");
        return;
    }
    // The check may answer after the card is destroyed; the callback then returns before touching
    // the card or its state.
    QPointer<RecordingCardLogic> self(this);
    thenWhileAlive(NetworkUtil::isNetworkAvailable(), this, [self, set](bool available) {
        if (!self) return;
        if (!available) {
            ToastUtil::showWarning(QStringLiteral("无网络，请检查网络后重试"));
            return;
        }
        // The switch is reported and turned on only after a successful check; without a network it
        // stays off and only the warning shows.
        self->report(self->eventPrefix() + "003");
        set(true);
    });
}

void RecordingCardLogic::startRecordOrTrans() {
    // Ignores a second press while a start is under way and any press while an automatic restart
    // is pending or running.
    if (starting_ || restarting_) return;
    setStarting(true);
    if (!realtime()) {
        // Without real-time recognition the check's answer changes nothing but the warning: the
        // recording starts at once and the warning follows when the check answers, also once the
        // home screen has gone.
        NetworkUtil::isNetworkAvailable().then(QCoreApplication::instance(), [](bool available) {
            if (!available) ToastUtil::showWarning(QStringLiteral("网络连接失败，请检查网络"));
        });
        // On success starting stays true; only a failed start unlocks the button.
        if (!startRecord()) setStarting(false);
        return;
    }
    QPointer<RecordingCardLogic> self(this);
    // With real-time on, the start waits for the check; no network first turns real-time off in
    // the shared state, so startRecord passes false for realtime to the recording screen, and the
    // recording starts anyway.
    thenWhileAlive(NetworkUtil::isNetworkAvailable(), this, [self](bool available) {
        if (!self) return;
        if (!available) {
            ToastUtil::showWarning(QStringLiteral("网络连接失败，请检查网络"));
            HomeBasicCardState* s = self->card_->state();
            if (self->cardType_ == RecordingCardType::Transcribe)
                s->setTranscribeRealtime(false);
            else
                s->setTranslationRealtime(false);
        }
        if (!self->startRecord()) self->setStarting(false);
    });
}

// Returns true only after the route has been replaced; a std::exception from initProjectInfo is
// logged, shown as a warning and returns false without navigating.
bool RecordingCardLogic::startRecord() {
    const HomeBasicCardState* s = card_->state();
    const bool transcribe = cardType_ == RecordingCardType::Transcribe;
    ProjectInfo project;
    try {
        if (transcribe) {
            project = ProjectFileUtil::initProjectInfo("transcribe", s->transcribeMode(), s->transcribeLanguageCode());
        } else {
            // With the direction flipped the chosen language is spoken and the fixed one is the target.
            const bool sourceFirst = s->sourceFirst();
            const QString spoken = sourceFirst ? s->translationSourceCode() : s->translationTargetCode();
            const QString target = sourceFirst ? s->translationTargetCode() : s->translationSourceCode();
            project = ProjectFileUtil::initProjectInfo("translation", s->translationMode(), spoken, target);
        }
    } catch (const std::exception& e) {
        // The home screen stays; the user learns why nothing started.
        LogUtil::error(tag(), QStringLiteral("project not created: ") + e.what());
        const AppLocalizations& texts = AppLocalizations::current();
        ToastUtil::showWarning(
            FileUtil::isDiskFull(QString::fromUtf8(e.what())) ? texts.recordStartDiskFull : texts.recordStartFailed,
            kStartFailureToastMs);
        return false;
    }
    LogUtil::info(tag(), QString(transcribe ? "begin transcribe. projectInfo: " : "begin translation. projectInfo: ") +
                             QString::fromStdString(project.toJson().dump()));
    // The whole stack is replaced; the recording route gets the project id, the real-time flag and
    // the mode as positional arguments.
    AppRouter::instance()->replaceAll(recordingRoute(),
                                      QVariantList{QVariant::fromValue<qlonglong>(project.id), realtime(), mode()});
    return true;
}

// Each show of the card asks HomeLogic to take the auto-restart request for this card's own route,
// so only the card whose route matches restarts, and only once per arrival.
void RecordingCardLogic::shown() {
    if (cardType_ == RecordingCardType::Translation) card_->initTranslationSrcLanguageInfo();
    auto home = Registry::find<HomeLogic>();
    // A restart already pending, or no registered home controller, means nothing is restarted.
    if (restarting_ || !home || !home->takeAutoRestart(recordingRoute())) return;
    LogUtil::info(tag(), QStringLiteral("Auto restart triggered from max duration timeout"));
    // Removes the registered controller of the stopped recording of this kind before the new
    // recording is started.
    if (cardType_ == RecordingCardType::Transcribe)
        Registry::remove<RecordTranscribeLogic>();
    else
        Registry::remove<RecordTranslationLogic>();
    // restarting is raised before the timer so startRecordOrTrans ignores presses during the
    // kAutoRestartDelayMs (1000 ms) wait.
    restarting_ = true;
    emit restartingChanged();
    restartTimer_.start();
}

void RecordingCardLogic::setStarting(bool v) {
    if (v == starting_) return;
    starting_ = v;
    emit startingChanged();
}

// Both device fields are empty strings when no device is selected; the phone number comes from the
// user info singleton.
void RecordingCardLogic::report(const QString& eventId, const QVariantMap& extra) const {
    DeviceInfoPtr device = DeviceState::shared().currentSelection();
    LogReportUtils::deviceReportLog(UserInfo::instance().phone, eventId, device ? QStringLiteral("zx8") : QString(),
                                    device ? device->sn : QString(), extra);
}

}  // namespace app
