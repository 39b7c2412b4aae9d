#pragma once
// Colours of the recording screens that the palette does not hold.
#include <QColor>
#include <QObject>
#include <QQmlEngine>

namespace app {

class RecordScreenStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The title: 0xFF00040A at 90 %.
    Q_PROPERTY(QColor titleText READ titleText CONSTANT)
    Q_PROPERTY(QColor badgeText READ badgeText CONSTANT)
    // The toolbar's divider and the transcript's scroll thumb.
    Q_PROPERTY(QColor divider READ divider CONSTANT)
    Q_PROPERTY(QColor boxBorder READ boxBorder CONSTANT)
public:
    static RecordScreenStyle* create(QQmlEngine*, QJSEngine*) {
        static RecordScreenStyle* style = new RecordScreenStyle;  // lives for the process
        QQmlEngine::setObjectOwnership(style, QQmlEngine::CppOwnership);
        return style;
    }
    static QColor titleText() { return QColor::fromRgba(0xE600040A); }
    static QColor badgeText() { return QColor::fromRgba(0x99000A16); }
    static QColor divider() { return QColor::fromRgba(0xFFE0E3E8); }
    static QColor boxBorder() { return QColor::fromRgba(0xFFDCDFE6); }

private:
    RecordScreenStyle() = default;
};

}  // namespace app
