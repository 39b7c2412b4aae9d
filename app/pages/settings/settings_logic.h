#pragma once
// The controller of the /settings page: the account and its logout, the live-sending and
// auto-install switches, the manual update check, the user guide, feedback and the agreements,
// and the section the index marks.
#include <QFuture>
#include <QPointer>
#include <QVariantList>
#include <optional>

#include "pages/page_logic.h"
#include "pages/settings/settings_state.h"
#include "services/app_updater.h"

namespace app {

// The agreements of the "关于我们" section.
namespace AgreementKindEnum {
Q_NAMESPACE
QML_NAMED_ELEMENT(AgreementKind)
enum Value { Service, Privacy, OpenSource };
Q_ENUM_NS(Value)
}  // namespace AgreementKindEnum
using AgreementKind = AgreementKindEnum::Value;

// The kind of a feedback contact.
enum class InputType { Email, Phone, Qq, Error };

class SettingsLogic : public app::PageLogic {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
public:
    SettingsLogic();
    SettingsState* state() { return &state_; }

    void onInit() override;
    void onReady() override;

    // The button "退出登录": reported, then the confirmation.
    Q_INVOKABLE void logoutPressed();
    // The confirmation's action: the copies to the recorder stop, the event, then logOut.
    void confirmLogout();
    // Ends the session at the service when there is one (whatever it answers), then "/auth" and
    // the local session cleared. Completes once the local state is cleared.
    QFuture<void> logOut();

    Q_INVOKABLE void toggleRealSend();
    void setRecorderIsRealSendToZX8(bool value);
    Q_INVOKABLE void toggleAutoUpdate();
    void setAutoUpdate(bool value);

    Q_INVOKABLE void openUserGuide();
    Q_INVOKABLE void openFeedback();
    // The feedback dialog's submit action: true when the service accepted the report.
    QFuture<bool> feedback(const QString& type, const QString& content, const QString& contact);
    static InputType detectInputType(const QString& contact);
    Q_INVOKABLE void openAgreement(app::AgreementKindEnum::Value kind);

    // The version line's link, by the status it shows.
    Q_INVOKABLE void versionLinkPressed();
    // The manual check; completes when the status has its answer (at once without network).
    QFuture<void> checkUpdate();
    std::optional<AppUpdateEntry> getLatestVersionData() const;
    // The update window's actions.
    void immediateUpdate();
    void install();
    void cancelDownload();

    // The index: `items` holds the six sections' elements in screen order.
    Q_INVOKABLE void updateCurrentSection(const QVariantList& items, double windowHeight);
    // A tap on the index entry `title`: marked at once; the scroll's passing positions change
    // nothing until endScrollToSection.
    Q_INVOKABLE void beginScrollToSection(const QString& title);
    Q_INVOKABLE void endScrollToSection();

private:
    void openUpdateWindow();
    void finishCheck(const AppUpdateCheck& reply);

    SettingsState state_;
    std::optional<AppUpdateCheck> latestResponse_;
    bool loggingOut_ = false;
    bool checking_ = false;
};

}  // namespace app
