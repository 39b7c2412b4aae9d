#pragma once
// What a recording card on the home screen does with the user's choices: it writes them into the
// shared card state, reports them, and starts a recording of its kind (a new project, then the
// recording screen replaces the whole navigation stack). A start that is under way ignores
// further presses, so a double click makes one project.
#include <QObject>
#include <QQmlEngine>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <memory>

#include "components/home_card/home_basic_card_logic.h"

namespace app {

namespace RecordingCardTypeEnum {
Q_NAMESPACE
QML_NAMED_ELEMENT(RecordingCardType)
enum Value { Transcribe, Translation };
Q_ENUM_NS(Value)
}  // namespace RecordingCardTypeEnum
using RecordingCardType = RecordingCardTypeEnum::Value;

class RecordingCardLogic : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(app::RecordingCardTypeEnum::Value cardType READ cardType WRITE setCardType NOTIFY cardTypeChanged)
    Q_PROPERTY(app::HomeBasicCardLogic* card READ card CONSTANT)
    Q_PROPERTY(bool starting READ starting NOTIFY startingChanged)
    Q_PROPERTY(bool restarting READ restarting NOTIFY restartingChanged)
    Q_PROPERTY(bool selected READ selected NOTIFY selectedChanged)
    Q_PROPERTY(bool realtime READ realtime NOTIFY choicesChanged)
    Q_PROPERTY(QString mode READ mode NOTIFY choicesChanged)
    Q_PROPERTY(QVariantList modes READ modes CONSTANT)
    Q_PROPERTY(QVariantList chips READ chips NOTIFY choicesChanged)
    Q_PROPERTY(QString chipKey READ chipKey NOTIFY choicesChanged)
    Q_PROPERTY(QVariant transcribeLanguageType READ transcribeLanguageType NOTIFY choicesChanged)

public:
    static constexpr int kAutoRestartDelayMs = 1000;

    // Registers the shared card controller when none is (and the source language of the
    // translation card from the table).
    explicit RecordingCardLogic(QObject* parent = nullptr);

    RecordingCardType cardType() const { return cardType_; }
    void setCardType(RecordingCardType type);
    HomeBasicCardLogic* card() const { return card_.get(); }
    bool starting() const { return starting_; }
    bool restarting() const { return restarting_; }
    bool selected() const;
    bool realtime() const;
    QString mode() const;
    // The card state's transcription language type, null when unset.
    QVariant transcribeLanguageType() const;
    // "transcribe" or "translation": the card type as the card state stores it.
    QString typeName() const;
    // "/recordTranscribe" or "/recordTranslation".
    QString recordingRoute() const;

    // The mode chooser's entries: {value: mode name, label, icon, selectedIcon}.
    QVariantList modes() const;
    // The marquee: [{text}] chips for the transcribe card; for the translation card the mode chip,
    // then {first, second} for the language pair, then the real-time chip.
    QVariantList chips() const;
    // Changes whenever a value the marquee shows changes: switch, language label(s), mode label.
    QString chipKey() const;

    // A press anywhere on the card makes it the selected card.
    Q_INVOKABLE void press();
    Q_INVOKABLE void chooseMode(const QString& name, const QString& label);
    // A language chooser's report (its start and every pick).
    Q_INVOKABLE void languageReported(const QVariantMap& language);
    Q_INVOKABLE void swapDirection();
    // The real-time switch: off at once; on only with a network.
    Q_INVOKABLE void switchRealtime(bool on);
    // The Start button.
    Q_INVOKABLE void startRecordOrTrans();
    // Called when the card shows: the translation card takes the fixed source language from the
    // table, and the automatic restart starts when the home screen was entered with it for this
    // card's route (once per arrival).
    Q_INVOKABLE void shown();
    // Creates the project and opens the recording screen. False when the project could not be
    // made: a warning says why (a full disk or another failure) and the home screen stays.
    bool startRecord();

signals:
    void cardTypeChanged();
    void startingChanged();
    void restartingChanged();
    void selectedChanged();
    void choicesChanged();

private:
    void setStarting(bool v);
    void report(const QString& eventId, const QVariantMap& extra = {}) const;
    QString tag() const;
    QString eventPrefix() const;

    RecordingCardType cardType_ = RecordingCardType::Transcribe;
    std::shared_ptr<HomeBasicCardLogic> card_;
    bool starting_ = false;
    bool restarting_ = false;
    QTimer restartTimer_;
};

}  // namespace app
