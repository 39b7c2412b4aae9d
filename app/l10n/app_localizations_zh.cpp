/*
 * Fills one localization object with the Chinese interface texts for the code "zh", all in the
 * constructor. Besides serving the Chinese interface, the object is the source the English
 * constructor copies for its dialogs, navigation, device texts, language tabs and recording
 * controls. A text changed in those blocks here therefore shows in both languages. The recording
 * errors, start-up failure texts and later messages below have separate English counterparts.
 */
#include "app_localizations_zh.h"

namespace app {

// The English constructor builds a temporary of this type each time it runs, so this constructor
// must set every field that the English one copies.
AppLocalizationsZh::AppLocalizationsZh() : AppLocalizations(QStringLiteral("zh")) {
    menuAbout = QStringLiteral("关于我们");
    menuUpdate = QStringLiteral("更新");
    menuSettings = QStringLiteral("设置");
    // The navigation and device texts up to confirm are copied by the English constructor, unlike
    // the menu texts around them, which it sets in English.
    navRecord = QStringLiteral("录音");
    navFiles = QStringLiteral("文件");
    navDevice = QStringLiteral("已连接设备");
    // Kept as a name rather than a translation; through the copy, the English interface shows the
    // same value.
    deviceFamily = QStringLiteral("Orbelle");
    deviceMain = QStringLiteral("主控设备");
    deviceSwitchLink = QStringLiteral("切换");
    deviceSwitchTitle = QStringLiteral("切换主控设备");
    deviceInfo = QStringLiteral("设备信息");
    confirm = QStringLiteral("确认");
    menuOpen = QStringLiteral("打开");
    menuExit = QStringLiteral("退出");
    usageGuide = QStringLiteral("使用指南");
    switchText = QStringLiteral("切换");
    cardAction = QStringLiteral("开始");
    cardMode = QStringLiteral("录音模式");
    cardLanguage = QStringLiteral("转写语言");
    meetingMode = QStringLiteral("会议模式");
    mediaMode = QStringLiteral("音视频模式");
    transcribeTitle = QStringLiteral("录音转写");
    translationTitle = QStringLiteral("同声转译");
    transcribeFile = QStringLiteral("录音转写");
    translationFile = QStringLiteral("同声转译");
    filterAll = QStringLiteral("全部");
    columnFilename = QStringLiteral("文件名");
    columnDuration = QStringLiteral("时长/大小");
    filenameHint = QStringLiteral("请输入文件名称");

    // The dialog texts through install are copied into the English localization unchanged.
    dialogTip = QStringLiteral("提示");
    usbBreakMessage = QStringLiteral("设备连接异常，已自动保存录音");
    gotIt = QStringLiteral("知道了");
    logout = QStringLiteral("退出登录");
    logoutMessage = QStringLiteral("退出登录后，将无法使用本程序中的所有功能。");
    cancel = QStringLiteral("取消");
    agreementTitle = QStringLiteral("平台协议及隐私协议");
    agreementLead = QStringLiteral("登录即代表你已阅读并同意 ");
    platformAgreement = QStringLiteral("平台协议");
    agreementAnd = QStringLiteral(" 和 ");
    privacyAgreement = QStringLiteral("隐私协议");
    agree = QStringLiteral("同意");
    saveBoth = QStringLiteral("保存两者");
    replace = QStringLiteral("替换");
    exitTitle = QStringLiteral("退出");
    exitDuringTransfer = QStringLiteral("文件传输中，关闭会导致文件传输中断，是否退出？");
    upgradeTitle = QStringLiteral("升级提示");
    forceUpdateMessage = QStringLiteral("为不影响功能正常使用（话术待pm确定）");
    install = QStringLiteral("安装");

    // This block, through micPermission, is copied into the English localization too.
    languageTabChinese = QStringLiteral("中文");
    languageTabForeign = QStringLiteral("外语");
    languageTabEthnic = QStringLiteral("民族语");
    homeHint = QStringLiteral("开启内录功能，需要先连接VelmoraAI录音笔Orbelle");
    cardTranslationLanguage = QStringLiteral("转译语言");
    cardRealtime = QStringLiteral("录音实时转文字");
    chipRealtimeTranscribe = QStringLiteral("实时转写");
    chipRealtimeTranslate = QStringLiteral("实时转译");
    noNetworkRetry = QStringLiteral("无网络，请检查网络后重试");
    networkFailed = QStringLiteral("网络连接失败，请检查网络");
    backText = QStringLiteral("返回");
    fontSizeText = QStringLiteral("字体大小");
    muteText = QStringLiteral("静音");
    unmuteText = QStringLiteral("取消静音");
    pauseRecording = QStringLiteral("暂停录音");
    resumeRecording = QStringLiteral("继续录音");
    endRecording = QStringLiteral("结束录音");
    exitRecordingTitle = QStringLiteral("退出录音");
    exitRecordingMessage = QStringLiteral("确定退出录音吗？");
    exitTranslationMessage = QStringLiteral("确定退出翻译吗？");
    exitText = QStringLiteral("退出");
    saveAndExit = QStringLiteral("保存并退出");
    micPermission = QStringLiteral("请打开麦克风权限");
    // From here each text has its own English counterpart, so the two files change together when a
    // meaning changes.
    recordDiskFullSaved = QStringLiteral("磁盘空间不足，录音已停止并保存");
    recordDiskFullNotSaved = QStringLiteral("磁盘空间不足，录音未能保存");
    recordWriteFailedSaved = QStringLiteral("录音文件写入失败，录音已停止并保存");
    recordWriteFailedNotSaved = QStringLiteral("录音文件写入失败，录音未能保存");
    recordStartDiskFull = QStringLiteral("磁盘空间不足，无法开始录音");
    recordStartFailed = QStringLiteral("无法开始录音，请重试");
    // Shown on the start-up failure path, which sets the language before building its view.
    startupFailedTitle = QStringLiteral("Tallivox 无法启动");
    startupFileLabel = QStringLiteral("文件：");
    startupDetailLabel = QStringLiteral("详细信息：");
    startupLogLabel = QStringLiteral("已写入日志：");
    startupQuit = QStringLiteral("退出");
    startupDatabaseDamaged = QStringLiteral("资料库的数据库文件已损坏，无法读取。");
    startupDatabaseDamagedAdvice = QStringLiteral(
        "该文件保持原样，未被修改。请退出，将该文件移到安全的位置（或放回备份中的副本），然后重新启动 "
        "Tallivox：没有该文件时，程序将以空的资料库启动。");
    startupDatabaseLocked = QStringLiteral("资料库的数据库文件正被其他程序占用。");
    startupDatabaseLockedAdvice =
        QStringLiteral("请退出，关闭正在使用该文件的其他程序（或另一个 Tallivox），然后重新启动 Tallivox。");
    startupDatabaseUnavailable = QStringLiteral("无法打开资料库的数据库文件。");
    startupDatabaseUnavailableAdvice =
        QStringLiteral("请检查该文件夹是否存在、是否有写入权限以及磁盘是否已满，然后重新启动 Tallivox。");
    startupStepFailed = QStringLiteral("启动过程中的一个步骤失败。");
    startupStepFailedAdvice = QStringLiteral("请重新启动 Tallivox。如果问题再次出现，请将日志发送给客服。");
    fileListLoadFailed = QStringLiteral("无法从数据库读取文件列表");
    // Recovery's outcome picks between this text and recordSaveKept: this one when the disk was
    // full.
    recordSaveKeptDiskFull =
        QStringLiteral("磁盘空间不足，录音未能完整保存。已录制的内容已保留，将在下次启动 Tallivox 时完成保存");
    recordSaveKept = QStringLiteral("录音未能完整保存。已录制的内容已保留，将在下次启动 Tallivox 时完成保存");
    liveTranscribeUnavailable = QStringLiteral("实时转写连接失败，录音继续进行");
    liveTranslateUnavailable = QStringLiteral("实时翻译连接失败，录音继续进行");
    // The 64 MiB figure appears in both languages' texts.
    transcriptTooLarge = QStringLiteral("转写文件超过 64 MiB，无法显示");
    transcriptNotRecovered = QStringLiteral("录音中断，转写内容未能恢复");
}

}  // namespace app
