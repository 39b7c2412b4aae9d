/*
 * Holds the values the /settings page binds to, and tells QML when they change. Every setter
 * except the section pair goes through set. It stores only a differing value and emits changed, so
 * all those properties share one signal and a write of the same value emits nothing. The marked
 * section and the scrolling flag emit currentSectionChanged instead, so moving through the index
 * does not make QML re-read the other properties. versionText, versionHint and versionLink are
 * computed on each read from the status, the current version and the latest version, which makes
 * them follow any of those three changes.
 */
#pragma once
// What the /settings page shows: the account line, the two switches, the version line, the text
// scale and the section marked in the index.
#include "pages/page_state.h"
#include "services/app_updater.h"

namespace app {

class SettingsState : public app::PageState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
    Q_PROPERTY(bool autoUpdate READ autoUpdate NOTIFY changed)
    Q_PROPERTY(bool recorderIsRealSendToZX8 READ recorderIsRealSendToZX8 NOTIFY changed)
    Q_PROPERTY(app::VersionStatusEnum::Value versionStatus READ versionStatus NOTIFY changed)
    Q_PROPERTY(QString currentVersion READ currentVersion NOTIFY changed)
    Q_PROPERTY(QString maskedPhone READ maskedPhone NOTIFY changed)
    Q_PROPERTY(QString hotline READ hotline CONSTANT)
    Q_PROPERTY(double scale READ scale NOTIFY changed)
    Q_PROPERTY(QString currentSection READ currentSection NOTIFY currentSectionChanged)
    Q_PROPERTY(bool scrollingToSection READ scrollingToSection NOTIFY currentSectionChanged)
    // The version line: its leading text, the bracketed current version after a new one, the
    // link ("" when the status offers none).
    Q_PROPERTY(QString versionText READ versionText NOTIFY changed)
    Q_PROPERTY(QString versionHint READ versionHint NOTIFY changed)
    Q_PROPERTY(QString versionLink READ versionLink NOTIFY changed)
public:
    bool autoUpdate() const { return autoUpdate_; }
    bool recorderIsRealSendToZX8() const { return realSend_; }
    VersionStatus versionStatus() const { return status_; }
    QString currentVersion() const { return currentVersion_; }
    // latestVersion has no property of its own; QML sees it only through versionText.
    QString latestVersion() const { return latestVersion_; }
    QString maskedPhone() const { return maskedPhone_; }
    // Static and read from build settings, hence the CONSTANT property with no notify signal.
    static QString hotline();
    double scale() const { return scale_; }
    QString currentSection() const { return currentSection_; }
    bool scrollingToSection() const { return scrollingToSection_; }
    QString versionText() const;
    QString versionHint() const;
    QString versionLink() const;

    void setAutoUpdate(bool value) { set(autoUpdate_, value); }
    void setRecorderIsRealSendToZX8(bool value) { set(realSend_, value); }
    void setVersionStatus(VersionStatus value) { set(status_, value); }
    void setCurrentVersion(const QString& value) { set(currentVersion_, value); }
    // N of the version line: the newest entry's version code.
    void setLatestVersion(const QString& value) { set(latestVersion_, value); }
    void setMaskedPhone(const QString& value) { set(maskedPhone_, value); }
    void setScale(double value) { set(scale_, value); }
    // Both section setters compare before storing, so repeated positions reported while scrolling
    // emit nothing.
    void setCurrentSection(const QString& title) {
        if (title == currentSection_) return;
        currentSection_ = title;
        emit currentSectionChanged();
    }
    void setScrollingToSection(bool value) {
        if (value == scrollingToSection_) return;
        scrollingToSection_ = value;
        emit currentSectionChanged();
    }

signals:
    void changed();
    void currentSectionChanged();

private:
    // A generic change-check for the fields behind changed. T needs ==, and for scale_ the
    // comparison is exact, so any double that differs at all counts as a change and emits.
    template <typename T> void set(T& field, const T& value) {
        if (field == value) return;
        field = value;
        emit changed();
    }

    bool autoUpdate_ = false;
    bool realSend_ = false;
    VersionStatus status_ = VersionStatus::Normal;
    QString currentVersion_, latestVersion_, maskedPhone_;
    double scale_ = 1.0;
    // Empty until the first setCurrentSection call.
    QString currentSection_;
    bool scrollingToSection_ = false;
};

}  // namespace app
