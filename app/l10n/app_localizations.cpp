#include "app_localizations.h"

namespace app {
namespace {
const AppLocalizations* currentTable = nullptr;
}

const AppLocalizations& AppLocalizations::forLocale(const QString& localeName) {
    static const AppLocalizations zh(QStringLiteral("zh"));
    static const AppLocalizations en(QStringLiteral("en"));
    return localeName == QLatin1String("zh") ? zh : en;
}

const AppLocalizations& AppLocalizations::current() { return currentTable ? *currentTable : forLocale("en"); }

void AppLocalizations::setCurrent(const QString& localeName) { currentTable = &forLocale(localeName); }

}  // namespace app
