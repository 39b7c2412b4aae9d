#pragma once
// The one controller of the home cards' choices, shared for the process by both cards, the
// recording screens and the login session (registered permanently; a second registration keeps
// the first).
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <memory>

#include "home_basic_card_state.h"
#include "models/trans_language.h"
#include "store/registry.h"

namespace app {

namespace RecorderModeEnum {
Q_NAMESPACE
QML_NAMED_ELEMENT(RecorderMode)
enum Value { Meeting, Media };
Q_ENUM_NS(Value)
}  // namespace RecorderModeEnum
using RecorderMode = RecorderModeEnum::Value;

// The stored name of a mode: "meeting" or "media".
QString recorderModeName(RecorderMode mode);

// One entry of the mode chooser.
struct RecorderModeState {
    RecorderMode mode;
    QString label;  // in the interface language
};

class HomeBasicCardLogic : public QObject, public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("registered by the home cards")
    Q_PROPERTY(app::HomeBasicCardState* state READ state CONSTANT)
    Q_PROPERTY(QString selectedCard READ selectedCard WRITE setSelectedCard NOTIFY selectedCardChanged)

public:
    explicit HomeBasicCardLogic(QObject* parent = nullptr);

    // Registers a new controller permanently unless one is registered; gives the registered one.
    static std::shared_ptr<HomeBasicCardLogic> ensureRegistered();

    HomeBasicCardState* state() const { return state_.get(); }
    QString selectedCard() const { return selectedCard_; }
    void setSelectedCard(const QString& card);

    // The first "src" entry of the translation table becomes the fixed source language; nothing
    // changes when the table has none.
    void initTranslationSrcLanguageInfo(const QList<TransLanguage>& translationTable);
    void initTranslationSrcLanguageInfo();  // with TransLanguageUtil's table
    // Meeting then media, labelled in the interface language.
    static QList<RecorderModeState> getRecorderModeStateList();

    Q_INVOKABLE void checkTranscribeRecorderMode(const QString& name) { state_->setTranscribeMode(name); }
    Q_INVOKABLE void checkTranscribeRecorderLabel(const QString& label) { state_->setTranscribeModeLabel(label); }
    Q_INVOKABLE void checkTranslationRecorderMode(const QString& name) { state_->setTranslationMode(name); }
    Q_INVOKABLE void checkTranslationRecorderLabel(const QString& label) { state_->setTranslationModeLabel(label); }
    // Flips the translation direction; codes and labels stay.
    Q_INVOKABLE void translationCardLabelChecked() { state_->setSourceFirst(!state_->sourceFirst()); }

signals:
    void selectedCardChanged();

private:
    std::unique_ptr<HomeBasicCardState> state_;
    QString selectedCard_;
};

}  // namespace app
