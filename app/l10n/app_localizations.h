#pragma once
// The application's text tables, English (AppLocalizationsEn) and Chinese (AppLocalizationsZh).
// Texts that the interface shows in Chinese in both languages hold the same text in both tables.
// QML reads the table in force through the singleton.
#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace app {

class AppLocalizations : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString localeName READ localeName CONSTANT)
    Q_PROPERTY(bool isChinese READ isChinese CONSTANT)
    Q_PROPERTY(QString appName READ appName CONSTANT)
    // Host menu
    Q_PROPERTY(QString menuAbout MEMBER menuAbout CONSTANT)
    Q_PROPERTY(QString menuUpdate MEMBER menuUpdate CONSTANT)
    Q_PROPERTY(QString menuSettings MEMBER menuSettings CONSTANT)
    Q_PROPERTY(QString menuOpen MEMBER menuOpen CONSTANT)
    Q_PROPERTY(QString menuExit MEMBER menuExit CONSTANT)
    // Navigation rail (the settings entry uses menuSettings)
    Q_PROPERTY(QString navRecord MEMBER navRecord CONSTANT)
    Q_PROPERTY(QString navFiles MEMBER navFiles CONSTANT)
    Q_PROPERTY(QString navDevice MEMBER navDevice CONSTANT)
    // Device popup and switch dialog (Chinese in both tables)
    Q_PROPERTY(QString deviceFamily MEMBER deviceFamily CONSTANT)
    Q_PROPERTY(QString deviceMain MEMBER deviceMain CONSTANT)
    Q_PROPERTY(QString deviceSwitchLink MEMBER deviceSwitchLink CONSTANT)
    Q_PROPERTY(QString deviceSwitchTitle MEMBER deviceSwitchTitle CONSTANT)
    Q_PROPERTY(QString deviceInfo MEMBER deviceInfo CONSTANT)
    Q_PROPERTY(QString confirm MEMBER confirm CONSTANT)
    // Home and recording screens
    Q_PROPERTY(QString usageGuide MEMBER usageGuide CONSTANT)
    Q_PROPERTY(QString switchText MEMBER switchText CONSTANT)
    Q_PROPERTY(QString cardAction MEMBER cardAction CONSTANT)
    Q_PROPERTY(QString cardMode MEMBER cardMode CONSTANT)
    Q_PROPERTY(QString cardLanguage MEMBER cardLanguage CONSTANT)
    Q_PROPERTY(QString meetingMode MEMBER meetingMode CONSTANT)
    Q_PROPERTY(QString mediaMode MEMBER mediaMode CONSTANT)
    Q_PROPERTY(QString transcribeTitle MEMBER transcribeTitle CONSTANT)
    Q_PROPERTY(QString translationTitle MEMBER translationTitle CONSTANT)
    // Language choosers, home cards and recording screens
    Q_PROPERTY(QString languageTabChinese MEMBER languageTabChinese CONSTANT)
    Q_PROPERTY(QString languageTabForeign MEMBER languageTabForeign CONSTANT)
    Q_PROPERTY(QString languageTabEthnic MEMBER languageTabEthnic CONSTANT)
    Q_PROPERTY(QString homeHint MEMBER homeHint CONSTANT)
    Q_PROPERTY(QString cardTranslationLanguage MEMBER cardTranslationLanguage CONSTANT)
    Q_PROPERTY(QString cardRealtime MEMBER cardRealtime CONSTANT)
    Q_PROPERTY(QString chipRealtimeTranscribe MEMBER chipRealtimeTranscribe CONSTANT)
    Q_PROPERTY(QString chipRealtimeTranslate MEMBER chipRealtimeTranslate CONSTANT)
    Q_PROPERTY(QString noNetworkRetry MEMBER noNetworkRetry CONSTANT)
    Q_PROPERTY(QString networkFailed MEMBER networkFailed CONSTANT)
    Q_PROPERTY(QString backText MEMBER backText CONSTANT)
    Q_PROPERTY(QString fontSizeText MEMBER fontSizeText CONSTANT)
    Q_PROPERTY(QString muteText MEMBER muteText CONSTANT)
    Q_PROPERTY(QString unmuteText MEMBER unmuteText CONSTANT)
    Q_PROPERTY(QString pauseRecording MEMBER pauseRecording CONSTANT)
    Q_PROPERTY(QString resumeRecording MEMBER resumeRecording CONSTANT)
    Q_PROPERTY(QString endRecording MEMBER endRecording CONSTANT)
    Q_PROPERTY(QString exitRecordingTitle MEMBER exitRecordingTitle CONSTANT)
    Q_PROPERTY(QString exitRecordingMessage MEMBER exitRecordingMessage CONSTANT)
    Q_PROPERTY(QString exitTranslationMessage MEMBER exitTranslationMessage CONSTANT)
    Q_PROPERTY(QString exitText MEMBER exitText CONSTANT)
    Q_PROPERTY(QString saveAndExit MEMBER saveAndExit CONSTANT)
    Q_PROPERTY(QString micPermission MEMBER micPermission CONSTANT)
    // Project list
    Q_PROPERTY(QString transcribeFile MEMBER transcribeFile CONSTANT)
    Q_PROPERTY(QString translationFile MEMBER translationFile CONSTANT)
    Q_PROPERTY(QString filterAll MEMBER filterAll CONSTANT)
    Q_PROPERTY(QString columnFilename MEMBER columnFilename CONSTANT)
    Q_PROPERTY(QString columnDuration MEMBER columnDuration CONSTANT)
    Q_PROPERTY(QString filenameHint MEMBER filenameHint CONSTANT)
    // Shared dialogs
    Q_PROPERTY(QString dialogTip MEMBER dialogTip CONSTANT)
    Q_PROPERTY(QString usbBreakMessage MEMBER usbBreakMessage CONSTANT)
    Q_PROPERTY(QString gotIt MEMBER gotIt CONSTANT)
    Q_PROPERTY(QString logout MEMBER logout CONSTANT)
    Q_PROPERTY(QString logoutMessage MEMBER logoutMessage CONSTANT)
    Q_PROPERTY(QString cancel MEMBER cancel CONSTANT)
    Q_PROPERTY(QString agreementTitle MEMBER agreementTitle CONSTANT)
    Q_PROPERTY(QString agreementLead MEMBER agreementLead CONSTANT)
    Q_PROPERTY(QString platformAgreement MEMBER platformAgreement CONSTANT)
    Q_PROPERTY(QString agreementAnd MEMBER agreementAnd CONSTANT)
    Q_PROPERTY(QString privacyAgreement MEMBER privacyAgreement CONSTANT)
    Q_PROPERTY(QString agree MEMBER agree CONSTANT)
    Q_PROPERTY(QString saveBoth MEMBER saveBoth CONSTANT)
    Q_PROPERTY(QString replace MEMBER replace CONSTANT)
    Q_PROPERTY(QString exitTitle MEMBER exitTitle CONSTANT)
    Q_PROPERTY(QString exitDuringTransfer MEMBER exitDuringTransfer CONSTANT)
    Q_PROPERTY(QString upgradeTitle MEMBER upgradeTitle CONSTANT)
    Q_PROPERTY(QString forceUpdateMessage MEMBER forceUpdateMessage CONSTANT)
    Q_PROPERTY(QString install MEMBER install CONSTANT)

public:
    const QString& localeName() const { return localeName_; }
    bool isChinese() const { return localeName_ == QLatin1String("zh"); }
    QString appName() const { return QStringLiteral("Tallivox"); }

    // Project list total, with the number of projects.
    Q_INVOKABLE QString fileTotal(int count) const;
    // Name clash of the live stream to the recorder, with the file name.
    Q_INVOKABLE QString recorderFileExists(const QString& name) const;

    // The table of a supported locale ("zh" or "en"; anything else gives English).
    static const AppLocalizations& forLocale(const QString& localeName);
    // The current table, set by the language choice at start-up.
    static const AppLocalizations& current();
    static void setCurrent(const QString& localeName);
    // Supported language codes: "en" and "zh".
    static bool isSupported(const QString& languageCode);
    static AppLocalizations* create(QQmlEngine*, QJSEngine*);

    QString menuAbout, menuUpdate, menuSettings, menuOpen, menuExit;
    QString navRecord, navFiles, navDevice;
    QString deviceFamily, deviceMain, deviceSwitchLink, deviceSwitchTitle, deviceInfo, confirm;
    QString usageGuide, switchText, cardAction, cardMode, cardLanguage, meetingMode, mediaMode, transcribeTitle,
        translationTitle;
    QString transcribeFile, translationFile, filterAll, columnFilename, columnDuration, filenameHint;
    QString dialogTip, usbBreakMessage, gotIt, logout, logoutMessage, cancel, agreementTitle, agreementLead,
        platformAgreement, agreementAnd, privacyAgreement, agree, saveBoth, replace, exitTitle, exitDuringTransfer;
    QString upgradeTitle, forceUpdateMessage, install;
    QString languageTabChinese, languageTabForeign, languageTabEthnic, homeHint, cardTranslationLanguage, cardRealtime,
        chipRealtimeTranscribe, chipRealtimeTranslate, noNetworkRetry, networkFailed, backText, fontSizeText, muteText,
        unmuteText, pauseRecording, resumeRecording, endRecording, exitRecordingTitle, exitRecordingMessage,
        exitTranslationMessage, exitText, saveAndExit, micPermission;
    // The recording's files could not be written (a full disk or another write error): after the
    // recording was stopped and saved, when nothing could be saved, and when a recording cannot start.
    QString recordDiskFullSaved, recordDiskFullNotSaved, recordWriteFailedSaved, recordWriteFailedNotSaved,
        recordStartDiskFull, recordStartFailed;
    // A save that could not write everything (a full disk, a database that refuses the write):
    // what was recorded stays on the disk and the next start finishes it.
    QString recordSaveKeptDiskFull, recordSaveKept;
    // The start-up stopped (the window shown instead of the screens), and the project list could
    // not be read.
    QString startupFailedTitle, startupFileLabel, startupDetailLabel, startupLogLabel, startupQuit,
        startupDatabaseDamaged, startupDatabaseDamagedAdvice, startupDatabaseLocked, startupDatabaseLockedAdvice,
        startupDatabaseUnavailable, startupDatabaseUnavailableAdvice, startupStepFailed, startupStepFailedAdvice,
        fileListLoadFailed;
    // Live recognition could not be opened or was lost: the recording itself goes on.
    QString liveTranscribeUnavailable, liveTranslateUnavailable;
    // A stored transcript larger than the detail screens read (TranscriptReader::kMaxBytes).
    QString transcriptTooLarge;
    // A recording cut short whose transcript a start could not read (ProjectRecovery).
    QString transcriptNotRecovered;

protected:
    explicit AppLocalizations(QString localeName);

private:
    QString localeName_;
};

// The table of a language code: "en" or "zh". Any other code gives nothing and, in `error`, a
// message that names it.
const AppLocalizations* lookupAppLocalizations(const QString& languageCode, QString* error = nullptr);

}  // namespace app
