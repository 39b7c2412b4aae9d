/*
 * Plain holder for the home cards' choices. Every setter goes through assign, which emits the one
 * changed signal only when the value really differs, and every property names that signal as its
 * notify. Thus each real change re-reads all bound properties, and a call that sets several fields
 * emits once per field that actually changed. transcribeLanguageType stands outside this scheme.
 */
#pragma once
// The home cards' choices: recording modes, languages, translation direction and real-time
// switches. Kept in memory for the process; nothing is stored in the preferences.
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <optional>

namespace app {

// QML cannot construct it; the instance it uses comes from HomeBasicCardLogic's state property,
// which owns it through a unique_ptr.
class HomeBasicCardState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by HomeBasicCardLogic")
    Q_PROPERTY(QString transcribeMode READ transcribeMode WRITE setTranscribeMode NOTIFY changed)
    Q_PROPERTY(QString transcribeModeLabel READ transcribeModeLabel WRITE setTranscribeModeLabel NOTIFY changed)
    Q_PROPERTY(QString translationMode READ translationMode WRITE setTranslationMode NOTIFY changed)
    Q_PROPERTY(QString translationModeLabel READ translationModeLabel WRITE setTranslationModeLabel NOTIFY changed)
    Q_PROPERTY(
        QString transcribeLanguageCode READ transcribeLanguageCode WRITE setTranscribeLanguageCode NOTIFY changed)
    Q_PROPERTY(
        QString transcribeLanguageLabel READ transcribeLanguageLabel WRITE setTranscribeLanguageLabel NOTIFY changed)
    Q_PROPERTY(
        QString transcribeLanguageGroup READ transcribeLanguageGroup WRITE setTranscribeLanguageGroup NOTIFY changed)
    Q_PROPERTY(bool transcribeRealtime READ transcribeRealtime WRITE setTranscribeRealtime NOTIFY changed)
    Q_PROPERTY(bool sourceFirst READ sourceFirst WRITE setSourceFirst NOTIFY changed)
    Q_PROPERTY(
        QString translationSourceLabel READ translationSourceLabel WRITE setTranslationSourceLabel NOTIFY changed)
    Q_PROPERTY(QString translationSourceCode READ translationSourceCode WRITE setTranslationSourceCode NOTIFY changed)
    Q_PROPERTY(
        QString translationTargetLabel READ translationTargetLabel WRITE setTranslationTargetLabel NOTIFY changed)
    Q_PROPERTY(QString translationTargetCode READ translationTargetCode WRITE setTranslationTargetCode NOTIFY changed)
    Q_PROPERTY(bool translationRealtime READ translationRealtime WRITE setTranslationRealtime NOTIFY changed)

public:
    using QObject::QObject;

    // The getters return the stored values as they are; they have no defaults of their own beyond
    // the member initializers below.
    QString transcribeMode() const { return transcribeMode_; }
    QString transcribeModeLabel() const { return transcribeModeLabel_; }
    QString translationMode() const { return translationMode_; }
    QString translationModeLabel() const { return translationModeLabel_; }
    QString transcribeLanguageCode() const { return transcribeLanguageCode_; }
    QString transcribeLanguageLabel() const { return transcribeLanguageLabel_; }
    QString transcribeLanguageGroup() const { return transcribeLanguageGroup_; }
    bool transcribeRealtime() const { return transcribeRealtime_; }
    bool sourceFirst() const { return sourceFirst_; }
    QString translationSourceLabel() const { return translationSourceLabel_; }
    QString translationSourceCode() const { return translationSourceCode_; }
    QString translationTargetLabel() const { return translationTargetLabel_; }
    QString translationTargetCode() const { return translationTargetCode_; }
    bool translationRealtime() const { return translationRealtime_; }

    // Setters take any string. The mode names written through checkTranscribeRecorderMode are not
    // checked against recorderModeName's "meeting" or "media".
    void setTranscribeMode(const QString& v) { assign(transcribeMode_, v); }
    void setTranscribeModeLabel(const QString& v) { assign(transcribeModeLabel_, v); }
    void setTranslationMode(const QString& v) { assign(translationMode_, v); }
    void setTranslationModeLabel(const QString& v) { assign(translationModeLabel_, v); }
    void setTranscribeLanguageCode(const QString& v) { assign(transcribeLanguageCode_, v); }
    void setTranscribeLanguageLabel(const QString& v) { assign(transcribeLanguageLabel_, v); }
    void setTranscribeLanguageGroup(const QString& v) { assign(transcribeLanguageGroup_, v); }
    void setTranscribeRealtime(bool v) { assign(transcribeRealtime_, v); }
    // HomeBasicCardLogic::translationCardLabelChecked writes the negation here, so one call flips
    // the direction and a second call restores it.
    void setSourceFirst(bool v) { assign(sourceFirst_, v); }
    void setTranslationSourceLabel(const QString& v) { assign(translationSourceLabel_, v); }
    // initTranslationSrcLanguageInfo sets the code before the label, so bindings see one changed
    // signal with the new code and the old label first.
    void setTranslationSourceCode(const QString& v) { assign(translationSourceCode_, v); }
    void setTranslationTargetLabel(const QString& v) { assign(translationTargetLabel_, v); }
    void setTranslationTargetCode(const QString& v) { assign(translationTargetCode_, v); }
    void setTranslationRealtime(bool v) { assign(translationRealtime_, v); }

    // The language type of the transcription language: a plain value, not observed.
    std::optional<int> transcribeLanguageType;

signals:
    // One notice for every field: the cards and screens read several fields together.
    void changed();

private:
    // Works for both QString and bool fields through operator==; setting "meeting" over "meeting"
    // emits nothing.
    template <typename T> void assign(T& field, const T& value) {
        if (field == value) return;
        // The field is written before the signal, so handlers of changed already read the new
        // value.
        field = value;
        emit changed();
    }

    // Starts equal to recorderModeName(RecorderMode::Meeting), so a fresh state already names the
    // meeting mode.
    QString transcribeMode_ = QStringLiteral("meeting");
    // A fixed literal, not an AppLocalizations text, so it stays until a check call replaces it,
    // even when the interface language differs.
    QString transcribeModeLabel_ = QStringLiteral("会议模式");
    QString translationMode_ = QStringLiteral("meeting");
    QString translationModeLabel_ = QStringLiteral("会议模式");
    // Transcription language fields stay empty until a setter fills them; readers must expect
    // empty codes and labels.
    QString transcribeLanguageCode_;
    QString transcribeLanguageLabel_;
    QString transcribeLanguageGroup_;
    bool transcribeRealtime_ = false;
    // True means the source language is shown first.
    bool sourceFirst_ = true;
    // Translation source and target stay empty until set. The source is filled by
    // initTranslationSrcLanguageInfo only when the table has a "src" entry.
    QString translationSourceLabel_;
    QString translationSourceCode_;
    QString translationTargetLabel_;
    QString translationTargetCode_;
    bool translationRealtime_ = false;
};

}  // namespace app
