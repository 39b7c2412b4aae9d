/*
 * Gives QML fixed Chinese strings and colours through one process-wide singleton. The DETAIL_TEXT
 * macro declares a constant property with a static getter for each text, and each colour has a
 * constant property backed by a static function. create() hands QML the same heap object on every
 * call and marks it C++-owned, so the engine never deletes it.
 */
#pragma once
// The detail screens' texts and colours: the same in both interface languages and themes.
#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace app {

class DetailTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
#define DETAIL_TEXT(name, value)                            \
    Q_PROPERTY(QString name READ name CONSTANT)             \
public:                                                     \
    static QString name() { return QStringLiteral(value); } \
                                                            \
private:
    DETAIL_TEXT(back, "返回")
    DETAIL_TEXT(download, "下载")
    DETAIL_TEXT(deleteText, "删除")
    DETAIL_TEXT(fontSize, "字体大小")
    DETAIL_TEXT(rewind, "快退")
    DETAIL_TEXT(fastForward, "快进")
    DETAIL_TEXT(play, "播放")
    DETAIL_TEXT(pause, "暂停")
    DETAIL_TEXT(noTranscribe, "当前音频暂无转写结果")
    DETAIL_TEXT(deleteContent, "文件将彻底删除")
    DETAIL_TEXT(cancel, "取消")
    DETAIL_TEXT(audioAndDoc, "音频+文档")
    DETAIL_TEXT(audio, "音频")
    DETAIL_TEXT(doc, "文档")
#undef DETAIL_TEXT
    Q_PROPERTY(QColor speedHover READ speedHover CONSTANT)
    Q_PROPERTY(QColor deleteRed READ deleteRed CONSTANT)
    Q_PROPERTY(QColor deleteLabel READ deleteLabel CONSTANT)
    Q_PROPERTY(QColor scrollThumb READ scrollThumb CONSTANT)
    Q_PROPERTY(QColor menuText READ menuText CONSTANT)
    Q_PROPERTY(QColor menuHover READ menuHover CONSTANT)
    Q_PROPERTY(QColor menuDisabledText READ menuDisabledText CONSTANT)
public:
    static DetailTexts* create(QQmlEngine*, QJSEngine*) {
        static DetailTexts* texts = new DetailTexts;  // lives for the process
        QQmlEngine::setObjectOwnership(texts, QQmlEngine::CppOwnership);
        return texts;
    }
    // "是否删除：“name”？"
    Q_INVOKABLE static QString deleteTitle(const QString& name) {
        // Puts the name between corner quotes and ends with a full-width question mark: "会议" gives
        // "是否删除：“会议”？".
        return QStringLiteral("是否删除：“") + name + QStringLiteral("”？");
    }
    // The box behind the speed button while the pointer is over it.
    static QColor speedHover() { return QColor::fromRgba(0xFFF5F6F9); }
    // QColor::fromRgba reads each value as 0xAARRGGBB, so the first two hex digits are the alpha.
    static QColor deleteRed() { return QColor::fromRgba(0xFFE24D51); }
    static QColor deleteLabel() { return QColor::fromRgba(0xFFFFFFFF); }
    static QColor scrollThumb() { return QColor::fromRgba(0xFFE0E3E8); }
    static QColor menuText() { return QColor::fromRgba(0xFF00040A); }
    static QColor menuHover() { return QColor::fromRgba(0xFFF5F5F5); }
    static QColor menuDisabledText() { return QColor::fromRgba(0x6600040A); }

private:
    DetailTexts() = default;
};

}  // namespace app
