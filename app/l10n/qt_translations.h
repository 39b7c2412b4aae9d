#pragma once
// Qt's own texts in the interface's language: the buttons and labels of what Qt draws itself,
// such as the folder dialog where the desktop gives Qt no chooser. They come from the catalogs
// that Qt's translations package installs (Debian: qt6-translations-l10n).
#include <QString>

namespace app {

class QtTranslations {
public:
    // Installs the catalogs of `languageCode` ("zh", "en") in place of those installed before.
    // English is Qt's own language and needs none. False, with the reason in `error`, when the
    // language's catalogs cannot be loaded; Qt's texts are English then.
    static bool apply(const QString& languageCode, QString* error = nullptr);
    // The language whose catalogs are installed; empty when none are.
    static QString installedLanguage();
};

}  // namespace app
