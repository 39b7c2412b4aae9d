#pragma once
// What the hover input controls check and say. The QML controls draw; the verdicts, the messages
// and the input filter live here so that every screen gets the same rules.
#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace app {

class HoverInputRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static HoverInputRules* create(QQmlEngine*, QJSEngine*);

    // Keeps only what the field accepts: with `digitsOnly` the characters 0-9, then at most
    // `maxLength` characters (no cap when it is below 1). Pasted text is filtered, not refused.
    Q_INVOKABLE static QString accepted(const QString& text, bool digitsOnly, int maxLength);
    // Where the caret goes after filtering: past the accepted part of what stood before it.
    Q_INVOKABLE static int acceptedCursor(const QString& text, int cursor, bool digitsOnly, int maxLength);
    // The field's check: a valid password, or a phone number.
    Q_INVOKABLE static bool fails(const QString& text, bool isPassword);
    // The message under a field that lost the focus; `previous` stays when the text passes.
    Q_INVOKABLE static QString message(const QString& text, bool isPassword, bool strictPassword,
                                       const QString& previous);

private:
    HoverInputRules() = default;
};

}  // namespace app
