#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace app {

struct AppRoute {
    QString name;
    QString page;   // QML file of the page in the Tallivox module
    bool framed;    // shown inside the common frame with the navigation rail
};

class AppPages {
public:
    static const std::vector<AppRoute>& routes();
    static const AppRoute* find(const QString& name);
};

}  // namespace app
