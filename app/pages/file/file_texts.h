#pragma once
// The project list's texts that are the same in every language, and the formatting of sizes,
// speeds and names for its rows.
#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace app {

class FileTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
#define FILE_TEXT(name, text)                              \
    Q_PROPERTY(QString name READ name CONSTANT)            \
public:                                                    \
    static QString name() { return QStringLiteral(text); } \
                                                           \
private:
    FILE_TEXT(noData, "暂无数据")
    FILE_TEXT(noTranscript, "暂无转写")
    FILE_TEXT(selectedPrefix, "已选中 ")
    FILE_TEXT(selectedSuffix, " 项")
    FILE_TEXT(download, "下载")
    FILE_TEXT(rename, "重命名")
    FILE_TEXT(sendToRecorder, "音频导入录音笔")
    FILE_TEXT(deleteText, "删除")
    FILE_TEXT(cancel, "取消")
    FILE_TEXT(confirm, "确定")
    FILE_TEXT(exportAll, "音频+文档")
    FILE_TEXT(exportAudio, "音频")
    FILE_TEXT(exportDoc, "文档")
    FILE_TEXT(renameTitle, "文件名称")
    FILE_TEXT(renameNote, "文件名最多支持50个字符")
    FILE_TEXT(deleteBody, "文件将彻底删除")
    FILE_TEXT(transferringDeleteBody, "当前文件正在文件传输中，删除文件将会中断文件传输")
    FILE_TEXT(transferringRenameTitle, "提示")
    FILE_TEXT(transferringRenameBody, "当前文件正在文件传输中，需要中断文件传输才可进行重命名")
    FILE_TEXT(continueRename, "继续重命名")
    FILE_TEXT(progressPrefix, "传输进度: ")
    FILE_TEXT(speedPrefix, "传输速率: ")
#undef FILE_TEXT
public:
    static FileTexts* create(QQmlEngine*, QJSEngine*) {
        static FileTexts* texts = new FileTexts;  // lives for the process
        QQmlEngine::setObjectOwnership(texts, QQmlEngine::CppOwnership);
        return texts;
    }

    // 0 -> "0.00B"; below 1024 "1023.0B"; below 1 MiB "1.0KB"; from 1 MiB "4768.4MB".
    static QString sizeText(int64_t bytes);
    // Below 1024 "1023 B/S"; below 1 MiB "1.5 KB/S"; from 1 MiB "1.5 MB/S".
    static QString speedText(int64_t bytesPerSecond);
    // The name as escaped styled text: with a keyword, each occurrence found case-insensitively
    // from the start (no overlaps) is drawn in `match`, as the name spells it.
    static QString nameStyled(const QString& name, const QString& keyword, const QColor& match);
    // "是否删除：“name”？" for one project, "是否删除：n个所选文件？" for several.
    static QString deleteTitle(int count, const QString& name);
    // "是否删除: “name”？" and "是否删除: “n个所选文件”？".
    static QString transferringDeleteTitle(int count, const QString& name);
    // The exported kinds' labels, by kind.
    Q_INVOKABLE static QString exportLabel(const QString& kind);
    // A project without a transcript (its summary empty or "暂无转写") exports its audio only.
    static bool audioOnly(const QString& summary) { return summary.isEmpty() || summary == noTranscript(); }
    // The kinds a project's download menus offer, in menu order, and their labels.
    Q_INVOKABLE static QStringList exportKinds(bool audioOnly);
    Q_INVOKABLE static QStringList exportLabels(bool audioOnly);

private:
    FileTexts() = default;
};

}  // namespace app
