#pragma once
// The transcript text sizes: the popup's labels, the size each mode draws at, and the mode kept in
// the preference "fontSizeMode" as its index.
#include <QObject>
#include <QQmlEngine>
#include <QString>

#include "kit_enums.h"

namespace app {

class FontSizeModeUtil : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The popup's title.
    Q_PROPERTY(QString title READ title CONSTANT)
public:
    static FontSizeModeUtil* create(QQmlEngine*, QJSEngine*);

    static QString title();
    // "标准", "大", "超大"; the empty string for a value outside the three.
    Q_INVOKABLE static QString label(int mode);
    // 14, 20 or 24 px; a value outside the three draws at the small size.
    Q_INVOKABLE static int textPixelSize(int mode);
    // The stored mode; Small when none is stored, or when what is stored is no mode's index.
    Q_INVOKABLE static int storedMode();
    // Keeps the mode's index; false when the value is no mode or the preferences could not be written.
    Q_INVOKABLE static bool storeMode(int mode);

private:
    FontSizeModeUtil() = default;
};

}  // namespace app
