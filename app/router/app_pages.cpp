/*
 * Holds the process-wide route table and the helpers the router uses to find a route, build its
 * page URL and hand the page its controller. Each route names its page file, whether it sits
 * inside the frame, and the bindings that register its controllers in the Registry when the route
 * is entered; only the two sign-in routes are unframed.
 */
#include "app_pages.h"

#include <QQmlEngine>

#include "pages/auth/auth_logic.h"
#include "pages/detail_transcribe/detail_transcribe_logic.h"
#include "pages/detail_translation/detail_translation_logic.h"
#include "pages/development/development_logic.h"
#include "pages/file/file_logic.h"
#include "pages/home/home_logic.h"
#include "pages/record_transcribe/record_transcribe_logic.h"
#include "pages/record_translation/record_translation_logic.h"
#include "pages/register/register_logic.h"
#include "pages/settings/settings_logic.h"

namespace app {

const std::vector<AppRoute>& AppPages::routes() {
    // A function-local static, built on the first call and shared by every later one, so the
    // pointers find() returns into it stay valid for the process.
    static const std::vector<AppRoute> table = {
        {"/auth", "pages/auth/AuthPage.qml", false, {bindController<AuthLogic>()}},
        {"/register", "pages/register/RegisterPage.qml", false, {bindController<RegisterLogic>()}},
        {"/home", "pages/home/HomePage.qml", true, {bindController<HomeLogic>()}},
        {"/file",
         "pages/file/FilePage.qml",
         true,
         // The list's controller is shared for the process: the route finds it or registers it.
         {{typeid(FileLogic), [] { return std::static_pointer_cast<QObject>(FileLogic::shared()); }}}},
        {"/settings", "pages/settings/SettingsPage.qml", true, {bindController<SettingsLogic>()}},
        {"/development", "pages/development/DevelopmentPage.qml", true, {bindController<DevelopmentLogic>()}},
        {"/detailTranscribe",
         "pages/detail_transcribe/DetailTranscribePage.qml",
         true,
         {bindController<DetailTranscribeLogic>()}},
        {"/detailTranslation",
         "pages/detail_translation/DetailTranslationPage.qml",
         true,
         {bindController<DetailTranslationLogic>()}},
        {"/recordTranscribe",
         "pages/record_transcribe/RecordTranscribePage.qml",
         true,
         {bindController<RecordTranscribeLogic>()}},
        {"/recordTranslation",
         "pages/record_translation/RecordTranslationPage.qml",
         true,
         {bindController<RecordTranslationLogic>()}},
    };
    return table;
}

// A linear scan in which the first route of that name wins; nullptr for a name the table lacks,
// which the router reports as an unknown route.
const AppRoute* AppPages::find(const std::vector<AppRoute>& table, const QString& name) {
    for (const AppRoute& r : table)
        if (r.name == name) return &r;
    return nullptr;
}

// E.g. "pages/home/HomePage.qml" becomes "qrc:/qt/qml/Tallivox/pages/home/HomePage.qml".
QUrl AppPages::pageUrl(const QString& modulePath) { return QUrl(QStringLiteral("qrc:/qt/qml/Tallivox/") + modulePath); }

QVariantMap AppPages::pageProperties(PageLogic* logic) {
    // Null, which the router passes when a route's first controller is not a PageLogic, gives an
    // empty map.
    if (!logic) return {};
    // The registry owns both; the page only points at them.
    QQmlEngine::setObjectOwnership(logic, QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(&logic->pageState(), QQmlEngine::CppOwnership);
    return {{QStringLiteral("logic"), QVariant::fromValue(logic)},
            {QStringLiteral("pageState"), QVariant::fromValue(&logic->pageState())}};
}

}  // namespace app
