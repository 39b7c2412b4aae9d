#pragma once
// The texts of the settings screen, the feedback dialog and the user guide: the same in both
// interface languages.
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>

namespace app {

class SettingsTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
#define SETTINGS_TEXT(name, value)                          \
    Q_PROPERTY(QString name READ name CONSTANT)             \
public:                                                     \
    static QString name() { return QStringLiteral(value); } \
                                                            \
private:
    // Section titles of the settings screen, in screen order.
    SETTINGS_TEXT(accountTitle, "我的账号")
    SETTINGS_TEXT(transferTitle, "传输设置")
    SETTINGS_TEXT(helpTitle, "使用帮助")
    SETTINGS_TEXT(feedbackTitle, "信息反馈")
    SETTINGS_TEXT(updateTitle, "软件更新")
    SETTINGS_TEXT(aboutTitle, "关于我们")
    SETTINGS_TEXT(logout, "退出登录")
    SETTINGS_TEXT(realSend, "录音实时传输文件")
    SETTINGS_TEXT(realSendHint, "内录中，将正在内录的文件实时传输至录音笔")
    SETTINGS_TEXT(guideLink, "Orbelle使用说明")
    SETTINGS_TEXT(hotlineLead, "客服热线: ")
    SETTINGS_TEXT(feedbackLink, "意见反馈")
    SETTINGS_TEXT(autoInstall, "自动安装更新")
    SETTINGS_TEXT(autoInstallHint, "如关闭自动安装，你仍会收到新版本提示，但需手动点击“重启更新”后才可升级")
    SETTINGS_TEXT(serviceAgreement, "服务协议")
    SETTINGS_TEXT(privacyAgreement, "隐私协议")
    SETTINGS_TEXT(openSourceStatement, "开源软件申明")
    SETTINGS_TEXT(fontCredit, "使用了“MiSans字体”")
    SETTINGS_TEXT(checking, "检查中...")
    // Feedback dialog
    SETTINGS_TEXT(typeLabel, "问题类型")
    SETTINGS_TEXT(contentLabel, "反馈内容")
    SETTINGS_TEXT(contentHint, "请描述您遇到的问题，以便我们为您提供更好的服务")
    SETTINGS_TEXT(contactLabel, "联系方式（手机/QQ/邮箱）")
    SETTINGS_TEXT(contactHint, "请输入手机号、QQ 或者邮箱")
    SETTINGS_TEXT(cancel, "取消")
    SETTINGS_TEXT(submit, "提交")
    // User guide
    SETTINGS_TEXT(guideTitle, "使用帮助")
#undef SETTINGS_TEXT
public:
    static SettingsTexts* create(QQmlEngine*, QJSEngine*);

    // The six section titles of the settings screen, in screen order.
    Q_INVOKABLE static QStringList sectionTitles();
    // The place of a section title in screen order; -1 for another text.
    Q_INVOKABLE static int sectionIndex(const QString& title) { return sectionTitles().indexOf(title); }
    // The four feedback types, in their order.
    Q_INVOKABLE static QStringList feedbackTypes();

    // Toasts and messages.
    static QString noNetworkRetry() { return QStringLiteral("无网络，请检查网络后重试"); }
    static QString networkFailed() { return QStringLiteral("网络连接失败，请检查网络"); }
    static QString wrongContact() { return QStringLiteral("请输入正确的联系方式"); }
    static QString submitted() { return QStringLiteral("提交成功"); }
    static QString submitFailed() { return QStringLiteral("提交失败"); }
    static QString emptyContent() { return QStringLiteral("请输入反馈内容"); }
    static QString emptyContact() { return QStringLiteral("请输入联系方式"); }
    static QString checkFailed() { return QStringLiteral("检查更新失败"); }

private:
    SettingsTexts() = default;
};

}  // namespace app
