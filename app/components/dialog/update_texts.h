/*
 * A QML singleton of fixed Chinese update strings. Each UPDATE_TEXT line declares a constant
 * property and a public static getter that returns the literal, then switches back to private.
 * create hands every engine the same instance.
 */
#pragma once
// The texts of the update notice and the update window: the same in both interface languages.
#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace app {

// The macro ends each expansion in a private section, so the public label after the #undef is
// needed for create to be reachable.
class UpdateTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
#define UPDATE_TEXT(name, value)                            \
    Q_PROPERTY(QString name READ name CONSTANT)             \
public:                                                     \
    static QString name() { return QStringLiteral(value); } \
                                                            \
private:
    UPDATE_TEXT(newVersionLead, "发现新版本 v")
    UPDATE_TEXT(cancel, "取消")
    UPDATE_TEXT(install, "安装")
    UPDATE_TEXT(changeLogTitle, "更新日志")
    UPDATE_TEXT(downloadingTitle, "正在下载安装包")
    UPDATE_TEXT(downloadedTitle, "安装包已下载，请重启应用完成更新")
    UPDATE_TEXT(pausedTitle, "网络异常，已暂停下载")
    UPDATE_TEXT(paused, "已暂停")
    UPDATE_TEXT(skipVersion, "跳过此版本")
    UPDATE_TEXT(installPackage, "安装更新包")
    UPDATE_TEXT(later, "下次再说")
    UPDATE_TEXT(restartUpdate, "重启更新")
    UPDATE_TEXT(retry, "重试")
#undef UPDATE_TEXT
public:
    // The engine arguments are ignored; C++ ownership keeps any engine from deleting the shared
    // object.
    static UpdateTexts* create(QQmlEngine*, QJSEngine*);
};

}  // namespace app
