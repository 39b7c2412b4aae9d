/*
 * Answers whether the desktop prefers a dark appearance and signals when that answer may have
 * changed. The constructor reads the settings portal's colour-scheme once. It then subscribes to
 * the portal's SettingChanged signal and filters application palette changes, and both paths emit
 * changed. prefersDark checks a test override first, then a definite portal answer, and otherwise
 * compares the palette's window and text lightness.
 */
#include "system_color_scheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace app {
namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");
constexpr int kPortalTimeoutMs = 300;  // read once at start-up: a missing portal must not hold it up

// The portal nests the value in one or two variants, depending on its version.
QVariant unwrap(QVariant value) {
    while (value.userType() == qMetaTypeId<QDBusVariant>()) value = qvariant_cast<QDBusVariant>(value).variant();
    // Each pass strips one QDBusVariant layer: a reply of variant(variant(uint 1)) takes two
    // passes and returns the uint 1, and a plain value comes back unchanged.
    return value;
}

}  // namespace

SystemColorScheme* SystemColorScheme::instance() {
    static SystemColorScheme* scheme = new SystemColorScheme;  // lives for the process
    return scheme;
}

SystemColorScheme::SystemColorScheme() {
    // Blocks for up to kPortalTimeoutMs; with no session bus or no portal the answer stays empty
    // and the palette decides.
    portalScheme_ = readPortalScheme();
    // Later switches reach onPortalSettingChanged through this subscription; if connect returns
    // false, only the palette path reports changes.
    QDBusConnection::sessionBus().connect(kPortalService, kPortalPath, kSettingsInterface,
                                          QStringLiteral("SettingChanged"), this,
                                          SLOT(onPortalSettingChanged(QString, QString, QDBusVariant)));
    // Without a QGuiApplication at this point, palette changes are never watched, since the filter
    // is installed only here in the one constructor call.
    if (qGuiApp) qGuiApp->installEventFilter(this);
}

bool SystemColorScheme::eventFilter(QObject* watched, QEvent* event) {
    // A platform theme that follows the desktop changes the application palette.
    if (watched == qGuiApp && event->type() == QEvent::ApplicationPaletteChange) emit changed();
    return QObject::eventFilter(watched, event);
}

std::optional<uint> SystemColorScheme::readPortalScheme() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return std::nullopt;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("Read"));
    call << kAppearance << kColorScheme;
    QDBusMessage reply = bus.call(call, QDBus::Block, kPortalTimeoutMs);
    // An error reply, a timeout or an empty argument list all give no answer rather than a guess.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    bool ok = false;
    // toUInt fails for a value that is not a number, which then also counts as no answer.
    uint scheme = unwrap(reply.arguments().constFirst()).toUInt(&ok);
    return ok ? std::optional<uint>(scheme) : std::nullopt;
}

bool SystemColorScheme::prefersDark() const {
    if (testOverride_) return *testOverride_;
    // A portal value of 0, any other number or no portal value at all falls through to the
    // palette.
    if (portalScheme_ == 1u) return true;
    if (portalScheme_ == 2u) return false;
    // Example: window lightness 40 and text lightness 230 give dark; the same values swapped give
    // light.
    QPalette palette = QGuiApplication::palette();
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

void SystemColorScheme::setPrefersDarkForTest(bool dark) {
    testOverride_ = dark;
    emit changed();
}

// Other settings share this signal, so only appearance/color-scheme is taken. A value that is not
// a number clears the portal answer and hands the decision back to the palette. changed is emitted
// even when the value did not change.
void SystemColorScheme::onPortalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    if (group != kAppearance || key != kColorScheme) return;
    bool ok = false;
    uint scheme = unwrap(value.variant()).toUInt(&ok);
    portalScheme_ = ok ? std::optional<uint>(scheme) : std::nullopt;
    emit changed();
}

}  // namespace app
