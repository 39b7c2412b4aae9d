#pragma once
// The transcription language chooser: the transcription table's languages in three tabs by the
// start of their group (Chinese, foreign, ethnic).
#include "language_dropdown_logic.h"

namespace app {

class TranscribeDropdownLogic : public app::LanguageDropdownLogic {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString selectedTab READ selectedTab WRITE selectTab NOTIFY rowsChanged)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)

public:
    static inline const QString kChinese = QStringLiteral("chinese");
    static inline const QString kForeign = QStringLiteral("foreign");
    static inline const QString kEthnic = QStringLiteral("ethnic");

    explicit TranscribeDropdownLogic(QObject* parent = nullptr);

    // Takes the three lists from the table and the starting language: with a group and a code,
    // the tab of that group and the first language of the Chinese, foreign, then ethnic list with
    // that code and language type (null for none); otherwise, or when none matches, the first
    // Chinese language.
    Q_INVOKABLE void start(const QString& initialGroup, const QString& initialCode,
                           const QVariant& initialLanguageType);

    QString selectedTab() const { return selectedTab_; }
    void selectTab(const QString& tab);
    // The rows of the selected tab: the foreign or ethnic list for those tabs, else the Chinese.
    QVariantList rows() const;

signals:
    void rowsChanged();

private:
    QList<Entry> chinese_, foreign_, ethnic_;
    QString selectedTab_ = kChinese;
};

}  // namespace app
