/*
 * Answers the frame's questions about a route by comparing its name with fixed route strings, and
 * turns a rail tap into a router replace. Only the Files entry waits: it reloads the project list
 * first and replaces the route once that future completes, with the router as the continuation's
 * context.
 */
#include "app_frame.h"

#include "app_router.h"
#include "pages/file/file_logic.h"
#include "store/registry.h"
#include "utils/log_report_utils.h"

namespace app {

AppFrame* AppFrame::create(QQmlEngine*, QJSEngine*) { return new AppFrame; }

bool AppFrame::isSignInRoute(const QString& route) { return route == "/auth" || route == "/register"; }

bool AppFrame::isLockedRoute(const QString& route) {
    return route == "/recordTranscribe" || route == "/recordTranslation" || route == "/detailTranscribe" ||
           route == "/detailTranslation";
}

// Each record route marks Record and each detail route marks Files; the sign-in routes and any
// other name give None.
RailEntry AppFrame::selectedEntry(const QString& route) {
    if (route == "/home" || route == "/recordTranscribe" || route == "/recordTranslation") return RailEntry::Record;
    if (route == "/file" || route == "/detailTranscribe" || route == "/detailTranslation") return RailEntry::Files;
    if (route == "/settings") return RailEntry::Settings;
    return RailEntry::None;
}

// QString::replace changes every ".svg" in the path: "nav/file.svg" becomes "nav/file_hover_y.svg"
// when selected and hovered, "nav/file_y.svg" when only selected, and stays as it is when neither.
QString AppFrame::navIconPath(const QString& icon, bool selected, bool hovered) {
    QString path = icon;
    const QString suffix = selected ? (hovered ? "_hover_y.svg" : "_y.svg") : (hovered ? "_hover.svg" : ".svg");
    return path.replace(".svg", suffix);
}

void AppFrame::openEntry(RailEntry entry) {
    switch (entry) {
    case RailEntry::Record: AppRouter::instance()->replace("/home"); break;
    case RailEntry::Files:
        // The list is loaded afresh before its route opens.
        FileLogic::shared()->initProjects().then(AppRouter::instance(),
                                                 [] { AppRouter::instance()->replace("/file"); });
        break;
    case RailEntry::Settings:
        AppRouter::instance()->replace("/settings");
        LogReportUtils::settingReportLog("FD2508001001");
        break;
    case RailEntry::Device:
    case RailEntry::None: break;
    }
}

}  // namespace app
