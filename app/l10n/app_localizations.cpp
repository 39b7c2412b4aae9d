/*
 * Both text tables live for the whole process. The current locale is kept as a name at file scope,
 * and current() and create() look it up on every call. QML's singleton is the table in force when
 * create runs.
 */
#include "app_localizations.h"

#include "app_localizations_en.h"
#include "app_localizations_zh.h"

namespace app {
namespace {

AppLocalizations& table(const QString& localeName) {
    // Both tables live for the process.
    static AppLocalizationsZh* zh = new AppLocalizationsZh;
    static AppLocalizationsEn* en = new AppLocalizationsEn;
    // Every name other than "zh" gives English.
    return localeName == QLatin1String("zh") ? static_cast<AppLocalizations&>(*zh) : *en;
}

QString currentLocale = QStringLiteral("en");

}  // namespace

AppLocalizations::AppLocalizations(QString localeName) : localeName_(std::move(localeName)) {}

QString AppLocalizations::fileTotal(int count) const {
    // The count fills the %1 placeholder.
    return isChinese() ? QStringLiteral("共%1个").arg(count) : QStringLiteral("all %1 size").arg(count);
}

QString AppLocalizations::recorderFileExists(const QString& name) const {
    if (isChinese())
        return QStringLiteral("Orbelle设备已存在名为“") + name +
               QStringLiteral("”的文件，你要使用正在传输的文件进行替换吗？");
    return QStringLiteral("The Orbelle device already has a file named '") + name +
           QStringLiteral("'. Do you want to replace it with the file being transferred?");
}

const AppLocalizations& AppLocalizations::forLocale(const QString& localeName) { return table(localeName); }

const AppLocalizations& AppLocalizations::current() { return table(currentLocale); }

// The name stored comes from the table found, not from the argument. So an unsupported name leaves
// the English table's name in force.
void AppLocalizations::setCurrent(const QString& localeName) { currentLocale = table(localeName).localeName(); }

bool AppLocalizations::isSupported(const QString& languageCode) {
    return languageCode == QLatin1String("en") || languageCode == QLatin1String("zh");
}

AppLocalizations* AppLocalizations::create(QQmlEngine*, QJSEngine*) {
    AppLocalizations* t = &table(currentLocale);
    // C++ ownership keeps the QML engine from deleting a table that the statics still point to.
    QQmlEngine::setObjectOwnership(t, QQmlEngine::CppOwnership);
    return t;
}

const AppLocalizations* lookupAppLocalizations(const QString& languageCode, QString* error) {
    // Unlike forLocale, this refuses unknown codes instead of falling back to English.
    if (AppLocalizations::isSupported(languageCode)) return &AppLocalizations::forLocale(languageCode);
    if (error)
        *error = QStringLiteral(
                     "AppLocalizations.delegate failed to load unsupported locale \"%1\". "
                     "The supported locales are \"en\" and \"zh\".")
                     .arg(languageCode);
    return nullptr;
}

}  // namespace app
