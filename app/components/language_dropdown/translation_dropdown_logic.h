#pragma once
// The translation target chooser: the translation table's languages without its "src" entries.
#include "language_dropdown_logic.h"

namespace app {

class TranslationDropdownLogic : public app::LanguageDropdownLogic {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)

public:
    explicit TranslationDropdownLogic(QObject* parent = nullptr);

    // Takes the list from the table and starts on the first language with the code, or the first
    // of the list when the code is empty or unknown.
    Q_INVOKABLE void start(const QString& initialCode);
    // Every language of the list; highlighted are those with the shown language's code.
    QVariantList rows() const { return rowsOf(entries_, true); }
    int count() const { return int(entries_.size()); }

signals:
    void rowsChanged();
};

}  // namespace app
