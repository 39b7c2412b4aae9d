/*
 * Fills one localization object with the interface texts for the code "en", all in the
 * constructor. Menu, card, mode and file-list texts get English wording. Dialogs, navigation,
 * device texts, language tabs and the recording screen's controls are copied from a temporary
 * Chinese localization. The recording errors, start-up failure texts and later messages are
 * English again. Because the copies are taken after the Chinese constructor has run, a text
 * changed in those Chinese blocks changes here too, and a new field must be set in one of the two
 * ways.
 */
#include "app_localizations_en.h"

#include "app_localizations_zh.h"

namespace app {

// The code "en" goes to the base. QtTranslations::apply treats this same code as needing no Qt
// catalog, so Qt's own buttons stay in their built-in English.
AppLocalizationsEn::AppLocalizationsEn() : AppLocalizations(QStringLiteral("en")) {
    menuAbout = QStringLiteral("About Us");
    menuUpdate = QStringLiteral("update");
    menuSettings = QStringLiteral("set up");
    menuOpen = QStringLiteral("open");
    menuExit = QStringLiteral("exit");
    usageGuide = QStringLiteral("Usage Guide");
    switchText = QStringLiteral("switch");
    cardAction = QStringLiteral("action");
    cardMode = QStringLiteral("mode");
    cardLanguage = QStringLiteral("language");
    meetingMode = QStringLiteral("meeting mode");
    mediaMode = QStringLiteral("media mode");
    transcribeTitle = QStringLiteral("transcribe");
    translationTitle = QStringLiteral("translation");
    transcribeFile = QStringLiteral("transcribe file");
    translationFile = QStringLiteral("translation file");
    filterAll = QStringLiteral("all");
    columnFilename = QStringLiteral("filename");
    columnDuration = QStringLiteral("duration");
    filenameHint = QStringLiteral("please input the filename");

    // The shared dialogs speak Chinese in both languages.
    const AppLocalizationsZh zh;
    // The temporary is constructed in full before any field is read, so every copy below sees the
    // Chinese constructor's final value. It is built again each time an English object is made and
    // goes away at the end of this constructor.
    dialogTip = zh.dialogTip;
    usbBreakMessage = zh.usbBreakMessage;
    gotIt = zh.gotIt;
    logout = zh.logout;
    logoutMessage = zh.logoutMessage;
    cancel = zh.cancel;
    agreementTitle = zh.agreementTitle;
    agreementLead = zh.agreementLead;
    platformAgreement = zh.platformAgreement;
    agreementAnd = zh.agreementAnd;
    privacyAgreement = zh.privacyAgreement;
    agree = zh.agree;
    saveBoth = zh.saveBoth;
    replace = zh.replace;
    exitTitle = zh.exitTitle;
    exitDuringTransfer = zh.exitDuringTransfer;
    upgradeTitle = zh.upgradeTitle;
    forceUpdateMessage = zh.forceUpdateMessage;
    install = zh.install;
    navRecord = zh.navRecord;
    navFiles = zh.navFiles;
    navDevice = zh.navDevice;
    deviceFamily = zh.deviceFamily;
    deviceMain = zh.deviceMain;
    deviceSwitchLink = zh.deviceSwitchLink;
    deviceSwitchTitle = zh.deviceSwitchTitle;
    deviceInfo = zh.deviceInfo;
    confirm = zh.confirm;

    // Shown in Chinese in both languages.
    languageTabChinese = zh.languageTabChinese;
    languageTabForeign = zh.languageTabForeign;
    languageTabEthnic = zh.languageTabEthnic;
    homeHint = zh.homeHint;
    cardTranslationLanguage = zh.cardTranslationLanguage;
    cardRealtime = zh.cardRealtime;
    chipRealtimeTranscribe = zh.chipRealtimeTranscribe;
    chipRealtimeTranslate = zh.chipRealtimeTranslate;
    noNetworkRetry = zh.noNetworkRetry;
    networkFailed = zh.networkFailed;
    backText = zh.backText;
    fontSizeText = zh.fontSizeText;
    muteText = zh.muteText;
    unmuteText = zh.unmuteText;
    pauseRecording = zh.pauseRecording;
    resumeRecording = zh.resumeRecording;
    endRecording = zh.endRecording;
    exitRecordingTitle = zh.exitRecordingTitle;
    exitRecordingMessage = zh.exitRecordingMessage;
    exitTranslationMessage = zh.exitTranslationMessage;
    exitText = zh.exitText;
    saveAndExit = zh.saveAndExit;
    micPermission = zh.micPermission;

    // From here the texts are English again, set after the copies. Each of these fields also has
    // its own text in the Chinese constructor, so a change of meaning belongs in both files.
    recordDiskFullSaved = QStringLiteral("Disk full: the recording was stopped and saved");
    recordDiskFullNotSaved = QStringLiteral("Disk full: the recording could not be saved");
    recordWriteFailedSaved = QStringLiteral("The recording could not be written: it was stopped and saved");
    recordWriteFailedNotSaved = QStringLiteral("The recording could not be written and was not saved");
    recordStartDiskFull = QStringLiteral("Disk full: the recording cannot start");
    recordStartFailed = QStringLiteral("The recording could not start, please try again");
    // reportFailure in main.cpp runs findLanguageStep itself before building its failure view, so
    // the current localization is chosen even when the start-up stopped before the findLanguage
    // step.
    startupFailedTitle = QStringLiteral("Tallivox cannot start");
    startupFileLabel = QStringLiteral("File:");
    startupDetailLabel = QStringLiteral("Details:");
    startupLogLabel = QStringLiteral("Written to the log:");
    startupQuit = QStringLiteral("Quit");
    // Three database cases each have a statement and an advice text; a generic pair for any other
    // failed step follows them.
    startupDatabaseDamaged = QStringLiteral("The library's database file is damaged and cannot be read.");
    startupDatabaseDamagedAdvice = QStringLiteral(
        "The file has been left exactly as it is. Quit, move the file to a safe place (or put back a "
        "copy from a backup) and start Tallivox again: without the file it starts with an empty "
        "library.");
    startupDatabaseLocked = QStringLiteral("The library's database file is in use by another program.");
    startupDatabaseLockedAdvice = QStringLiteral(
        "Quit, close the other program that uses the file (or another Tallivox), then start Tallivox "
        "again.");
    startupDatabaseUnavailable = QStringLiteral("The library's database file cannot be opened.");
    startupDatabaseUnavailableAdvice = QStringLiteral(
        "Check that the folder exists, that you may write to it and that the disk is not full, then "
        "start Tallivox again.");
    startupStepFailed = QStringLiteral("A step of the start-up failed.");
    startupStepFailedAdvice = QStringLiteral("Start Tallivox again. If this happens again, send the log to support.");
    fileListLoadFailed = QStringLiteral("The file list could not be read from the database");
    // tellOfUnfinishedRecordings shows this text when recovery left projects and reported a full
    // disk, and recordSaveKept when it left projects otherwise. With zero projects left, neither
    // is shown.
    recordSaveKeptDiskFull = QStringLiteral(
        "Disk full: the recording could not be saved completely. What was recorded is kept and will "
        "be completed the next time Tallivox starts");
    recordSaveKept = QStringLiteral(
        "The recording could not be saved completely. What was recorded is kept and "
        "will be completed the next time Tallivox starts");
    liveTranscribeUnavailable = QStringLiteral("Live transcription is unavailable; the recording goes on");
    liveTranslateUnavailable = QStringLiteral("Live translation is unavailable; the recording goes on");
    // The 64 MiB figure is written into the text here and in the Chinese file alike.
    transcriptTooLarge = QStringLiteral("The transcript is larger than 64 MiB and cannot be shown");
    transcriptNotRecovered = QStringLiteral("The transcript of this interrupted recording could not be recovered");
}

}  // namespace app
