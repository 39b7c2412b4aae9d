/*
 * Keeps at most one catalog of Qt's own translations installed on the application, for the
 * interface's language, and reports which one. apply swaps catalogs and remembers the result in a
 * process-wide record.
 */
#include "qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace app {
namespace {

// The QPointer turns null if the application object deletes its child; installedLanguage then
// reports none.
struct InstalledQtCatalog {
    QPointer<QTranslator> translator;  // a child of the application object
    QString language;
};

InstalledQtCatalog& installedQtCatalog() {
    static InstalledQtCatalog installed;
    return installed;
}

}  // namespace

bool QtTranslations::apply(const QString& languageCode, QString* error) {
    InstalledQtCatalog& installed = installedQtCatalog();
    // For example, after apply("zh") a second apply("zh") returns here. A following apply("en")
    // removes and deletes the Chinese catalog and installs none, so installedLanguage returns
    // empty.
    if (installed.translator && installed.language == languageCode) return true;
    if (installed.translator) {
        QCoreApplication::removeTranslator(installed.translator);
        delete installed.translator;
    }
    installed.language.clear();
    if (languageCode == QLatin1String("en") || !QCoreApplication::instance()) return true;
    auto* translator = new QTranslator(QCoreApplication::instance());
    // "qt_<locale>" names the catalogs of every Qt module (qtbase, qtdeclarative ...), which load with it.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // The old catalog is already gone, so a failed load leaves Qt's texts in English.
    if (!translator->load(QLocale(languageCode), QStringLiteral("qt"), QStringLiteral("_"), folder) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        if (error)
            *error = QStringLiteral("Qt's translations for \"%1\" are missing in %2 (package qt6-translations-l10n)")
                         .arg(languageCode, folder);
        return false;
    }
    installed.translator = translator;
    installed.language = languageCode;
    return true;
}

QString QtTranslations::installedLanguage() {
    return installedQtCatalog().translator ? installedQtCatalog().language : QString();
}

}  // namespace app
