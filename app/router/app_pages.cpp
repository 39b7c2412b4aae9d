#include "app_pages.h"

namespace app {

const std::vector<AppRoute>& AppPages::routes() {
    // Pages not built yet show a placeholder.
    static const std::vector<AppRoute> table = {
        {"/auth", "PlaceholderPage.qml", false},
        {"/register", "PlaceholderPage.qml", false},
        {"/home", "PlaceholderPage.qml", true},
        {"/file", "PlaceholderPage.qml", true},
        {"/settings", "PlaceholderPage.qml", true},
        {"/development", "PlaceholderPage.qml", true},
        {"/detailTranscribe", "PlaceholderPage.qml", true},
        {"/detailTranslation", "PlaceholderPage.qml", true},
        {"/recordTranscribe", "PlaceholderPage.qml", true},
        {"/recordTranslation", "PlaceholderPage.qml", true},
    };
    return table;
}

const AppRoute* AppPages::find(const std::vector<AppRoute>& table, const QString& name) {
    for (const AppRoute& r : table)
        if (r.name == name) return &r;
    return nullptr;
}

}  // namespace app
