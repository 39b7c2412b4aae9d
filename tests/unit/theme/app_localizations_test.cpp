/*
 * Checks the two localization tables against fixed texts. Each text property is read by name
 * through the meta-object in English and in Chinese, and the number of text properties is compared
 * with the case list. The texts that take arguments are checked, and so is the lookup by language
 * code together with the process-wide current table. Because of the property count, a new text
 * property with no case here fails the first test. The last test changes the current table and
 * leaves it on English.
 */
#include <gtest/gtest.h>

#include <QMetaProperty>

#include "l10n/app_localizations.h"
#include "l10n/app_localizations_en.h"
#include "l10n/app_localizations_zh.h"

using app::AppLocalizations;

namespace {

// Read through the meta-object, as QML reads them.
QString textOf(const AppLocalizations& table, const char* name) {
    const QMetaObject* meta = table.metaObject();
    int index = meta->indexOfProperty(name);
    // A name with no matching property gives this marker text instead of an empty string, so a
    // misspelt case fails its comparison rather than matching an empty expected text.
    if (index < 0) return QStringLiteral("<missing %1>").arg(name);
    return meta->property(index).read(&table).toString();
}

TEST(AppLocalizationsTest, EveryTextInBothLanguages) {
    struct Case {
        const char* name;
        const char* en;
        const char* zh;
    };
    // Each case holds a property name and its expected English and Chinese texts. Names must match
    // the declared properties exactly, and the list length must equal the count of text properties
    // taken below.
    const Case cases[] = {
        {"appName", "Tallivox", "Tallivox"},
        {"menuAbout", "About Us", "关于我们"},
        {"menuUpdate", "update", "更新"},
        {"menuSettings", "set up", "设置"},
        {"menuOpen", "open", "打开"},
        {"menuExit", "exit", "退出"},
        {"usageGuide", "Usage Guide", "使用指南"},
        {"switchText", "switch", "切换"},
        {"cardAction", "action", "开始"},
        {"cardMode", "mode", "录音模式"},
        {"cardLanguage", "language", "转写语言"},
        {"meetingMode", "meeting mode", "会议模式"},
        {"mediaMode", "media mode", "音视频模式"},
        {"transcribeTitle", "transcribe", "录音转写"},
        {"translationTitle", "translation", "同声转译"},
        {"transcribeFile", "transcribe file", "录音转写"},
        {"translationFile", "translation file", "同声转译"},
        {"filterAll", "all", "全部"},
        {"columnFilename", "filename", "文件名"},
        {"columnDuration", "duration", "时长/大小"},
        {"filenameHint", "please input the filename", "请输入文件名称"},
        // The shared dialogs speak Chinese in both languages.
        {"dialogTip", "提示", "提示"},
        {"usbBreakMessage", "设备连接异常，已自动保存录音", "设备连接异常，已自动保存录音"},
        {"gotIt", "知道了", "知道了"},
        {"logout", "退出登录", "退出登录"},
        {"logoutMessage", "退出登录后，将无法使用本程序中的所有功能。", "退出登录后，将无法使用本程序中的所有功能。"},
        {"cancel", "取消", "取消"},
        {"agreementTitle", "平台协议及隐私协议", "平台协议及隐私协议"},
        {"agreementLead", "登录即代表你已阅读并同意 ", "登录即代表你已阅读并同意 "},
        {"platformAgreement", "平台协议", "平台协议"},
        {"agreementAnd", " 和 ", " 和 "},
        {"privacyAgreement", "隐私协议", "隐私协议"},
        {"agree", "同意", "同意"},
        {"saveBoth", "保存两者", "保存两者"},
        {"replace", "替换", "替换"},
        {"exitTitle", "退出", "退出"},
        {"exitDuringTransfer", "文件传输中，关闭会导致文件传输中断，是否退出？",
         "文件传输中，关闭会导致文件传输中断，是否退出？"},
        {"upgradeTitle", "升级提示", "升级提示"},
        {"forceUpdateMessage", "为不影响功能正常使用（话术待pm确定）", "为不影响功能正常使用（话术待pm确定）"},
        {"install", "安装", "安装"},
        // The rail's tooltips other than Settings, the device popup and the switch dialog.
        {"navRecord", "录音", "录音"},
        {"navFiles", "文件", "文件"},
        {"navDevice", "已连接设备", "已连接设备"},
        {"deviceFamily", "Orbelle", "Orbelle"},
        {"deviceMain", "主控设备", "主控设备"},
        {"deviceSwitchLink", "切换", "切换"},
        {"deviceSwitchTitle", "切换主控设备", "切换主控设备"},
        {"deviceInfo", "设备信息", "设备信息"},
        {"confirm", "确认", "确认"},
        // Language choosers, home cards and recording screens.
        {"languageTabChinese", "中文", "中文"},
        {"languageTabForeign", "外语", "外语"},
        {"languageTabEthnic", "民族语", "民族语"},
        {"homeHint", "开启内录功能，需要先连接VelmoraAI录音笔Orbelle",
         "开启内录功能，需要先连接VelmoraAI录音笔Orbelle"},
        {"cardTranslationLanguage", "转译语言", "转译语言"},
        {"cardRealtime", "录音实时转文字", "录音实时转文字"},
        {"chipRealtimeTranscribe", "实时转写", "实时转写"},
        {"chipRealtimeTranslate", "实时转译", "实时转译"},
        {"noNetworkRetry", "无网络，请检查网络后重试", "无网络，请检查网络后重试"},
        {"networkFailed", "网络连接失败，请检查网络", "网络连接失败，请检查网络"},
        {"backText", "返回", "返回"},
        {"fontSizeText", "字体大小", "字体大小"},
        {"muteText", "静音", "静音"},
        {"unmuteText", "取消静音", "取消静音"},
        {"pauseRecording", "暂停录音", "暂停录音"},
        {"resumeRecording", "继续录音", "继续录音"},
        {"endRecording", "结束录音", "结束录音"},
        {"exitRecordingTitle", "退出录音", "退出录音"},
        {"exitRecordingMessage", "确定退出录音吗？", "确定退出录音吗？"},
        {"exitTranslationMessage", "确定退出翻译吗？", "确定退出翻译吗？"},
        {"exitText", "退出", "退出"},
        {"saveAndExit", "保存并退出", "保存并退出"},
        {"micPermission", "请打开麦克风权限", "请打开麦克风权限"},
    };
    // forLocale hands out references, so both tables are read in place and the test owns neither.
    const AppLocalizations& en = AppLocalizations::forLocale("en");
    const AppLocalizations& zh = AppLocalizations::forLocale("zh");
    for (const Case& c : cases) {
        // The property name goes into the failure message so a wrong text points at its case.
        // fromUtf8 is needed because the expected literals hold Chinese text as UTF-8 bytes.
        EXPECT_EQ(textOf(en, c.name), QString::fromUtf8(c.en)) << c.name;
        EXPECT_EQ(textOf(zh, c.name), QString::fromUtf8(c.zh)) << c.name;
    }
    // Every text property of the table is covered above.
    int textProperties = 0;
    // Counts QString-typed properties, leaving out localeName and the objectName inherited from
    // QObject, which are not display texts. Adding one text property to the class raises this
    // count by one and fails the check until a case is added above.
    for (int i = 0; i < en.metaObject()->propertyCount(); ++i)
        if (en.metaObject()->property(i).metaType() == QMetaType::fromType<QString>() &&
            QByteArray(en.metaObject()->property(i).name()) != "localeName" &&
            QByteArray(en.metaObject()->property(i).name()) != "objectName")
            ++textProperties;
    EXPECT_EQ(textProperties, int(std::size(cases)));
}

// Texts that take arguments are methods, not properties, so the property count in the first test
// leaves them out.
TEST(AppLocalizationsTest, TextsWithPlaceholders) {
    const AppLocalizations& en = AppLocalizations::forLocale("en");
    const AppLocalizations& zh = AppLocalizations::forLocale("zh");
    // The count is written as plain decimal digits inside each language's sentence, with no
    // padding.
    EXPECT_EQ(en.fileTotal(12), "all 12 size");
    EXPECT_EQ(zh.fileTotal(12), "共12个");
    // The file name goes in unchanged, with its space and Chinese characters. English wraps it in
    // straight single quotes and Chinese in full-width double quotes.
    EXPECT_EQ(en.recorderFileExists("会议 1"),
              "The Orbelle device already has a file named '会议 1'. Do you want to replace it with the file being "
              "transferred?");
    EXPECT_EQ(zh.recorderFileExists("会议 1"),
              "Orbelle设备已存在名为“会议 1”的文件，你要使用正在传输的文件进行替换吗？");
}

TEST(AppLocalizationsTest, LookupByLanguageCode) {
    QString error;
    // dynamic_cast checks that each code yields the concrete class for that language, not only
    // some table.
    EXPECT_NE(dynamic_cast<const app::AppLocalizationsEn*>(app::lookupAppLocalizations("en", &error)), nullptr);
    EXPECT_NE(dynamic_cast<const app::AppLocalizationsZh*>(app::lookupAppLocalizations("zh", &error)), nullptr);
    // Two successful lookups leave the error text empty.
    EXPECT_TRUE(error.isEmpty());
    // Unlike forLocale, this lookup gives null for an unsupported code. The error message quotes
    // that code.
    EXPECT_EQ(app::lookupAppLocalizations("fr", &error), nullptr);
    EXPECT_TRUE(error.contains("\"fr\"")) << error.toStdString();

    // The start-up's table choice: anything unsupported reads English; the current table follows.
    EXPECT_FALSE(AppLocalizations::forLocale("fr").isChinese());
    // setCurrent changes process-wide state that current() reads. The test ends on "en" so any
    // later test in the binary sees English.
    AppLocalizations::setCurrent("zh");
    EXPECT_TRUE(AppLocalizations::current().isChinese());
    AppLocalizations::setCurrent("en");
    EXPECT_EQ(AppLocalizations::current().localeName(), "en");
}

}  // namespace
