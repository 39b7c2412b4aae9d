#pragma once
// The SMS-code field's feedback on the login and registration screens: an error flag for the
// frame and a message under the row, driven by edits and focus changes.
#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace app {

class CodeFieldFeedback : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by a page's state")
    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
public:
    static constexpr int kCodeLength = 6;

    using QObject::QObject;
    bool hasError() const { return hasError_; }
    QString errorText() const { return errorText_; }

    // Each edit clears the message; the flag holds unless the code is complete.
    Q_INVOKABLE void edited(const QString& code);
    // Gaining the focus clears the message; losing it judges the code.
    Q_INVOKABLE void focusChanged(bool focused, const QString& code);
    // A tab change: the message goes, the flag stays.
    Q_INVOKABLE void clearText();

signals:
    void changed();

private:
    void set(bool hasError, const QString& text);
    bool hasError_ = true;  // an empty code is not complete
    QString errorText_;
};

}  // namespace app
