#pragma once
// What a language chooser holds: its candidate languages (entries of the language tables, never
// changed), the language it shows and the reports to its caller. Languages keep their label key;
// the shown label is looked up each time it is read, so a chooser built after a change of the
// interface language shows the labels of that language.
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

#include "models/trans_language.h"

namespace app {

class LanguageDropdownLogic : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString currentCode READ currentCode NOTIFY currentChanged)
    Q_PROPERTY(QString currentLabel READ currentLabel NOTIFY currentChanged)
    Q_PROPERTY(int currentId READ currentId NOTIFY currentChanged)

public:
    using QObject::QObject;

    QString currentCode() const { return current_ ? current_->code : QString(); }
    QString currentLabel() const;
    // The id of the shown language (its position in its table), -1 when there is none.
    int currentId() const { return currentId_; }

    // The report the caller gets after the chooser's first frame: the starting language. Only the
    // first call reports, and nothing is reported when there is no language to show.
    Q_INVOKABLE void reportStart();
    // The user picked the row with this id: it becomes the shown language and is reported, also
    // when it was shown already. An unknown id changes and reports nothing.
    Q_INVOKABLE void choose(int id);

    // A language as the caller receives it: code, label (shown text), labelKey, group and
    // languageType (null when the table gives none).
    static QVariantMap toVariant(const TransLanguage& language);

signals:
    void currentChanged();
    // Every report to the caller (see reportStart and choose).
    void changed(const QVariantMap& language);

protected:
    struct Entry {
        int id;  // position in the table
        TransLanguage language;
    };
    // The candidates, in table order (set by the subclass when it starts).
    QList<Entry> entries_;
    void setCurrent(int id);
    const Entry* entry(int id) const;
    // The rows of the given entries as the panel draws them: id, code, label, selected (the shown
    // entry itself, or with `byCode` every entry with the shown language's code).
    QVariantList rowsOf(const QList<Entry>& entries, bool byCode = false) const;

private:
    std::optional<TransLanguage> current_;
    int currentId_ = -1;
    bool startReported_ = false;
};

}  // namespace app
