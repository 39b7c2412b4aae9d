#pragma once
// The English and Chinese text tables.
#include <QString>

namespace app {

class AppLocalizations {
public:
    explicit AppLocalizations(QString localeName) : localeName_(std::move(localeName)) {}
    const QString& localeName() const { return localeName_; }
    bool isChinese() const { return localeName_ == QLatin1String("zh"); }
    QString appName() const { return QStringLiteral("Tallivox"); }

    // The table of a supported locale ("zh" or "en"; anything else gives English).
    static const AppLocalizations& forLocale(const QString& localeName);
    // The current table, set by the language choice at start-up.
    static const AppLocalizations& current();
    static void setCurrent(const QString& localeName);

private:
    QString localeName_;
};

}  // namespace app
