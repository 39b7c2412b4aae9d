// Qt's own folder dialog, which shows where the desktop gives Qt no chooser (offscreen it always
// does), speaks the interface's language: its buttons follow the language whose Qt translations
// are installed, also when that changes.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "l10n/qt_translations.h"
#include "quick_fixture.h"

namespace {

// The texts of the visible buttons below `from`.
QStringList visibleButtonTexts(QQuickItem* from) {
    QStringList texts;
    QList<QQuickItem*> items{from};
    while (!items.isEmpty()) {
        QQuickItem* item = items.takeFirst();
        if (item->inherits("QQuickAbstractButton") && item->isVisible()) texts << item->property("text").toString();
        items << item->childItems();
    }
    return texts;
}

TEST(QtOwnTexts, TheFallbackFolderDialogsButtonsFollowTheLanguage) {
    QTemporaryDir folder;
    struct Case {
        const char* language;
        const char* open;
        const char* cancel;
    } cases[] = {{"zh", "打开", "取消"}, {"en", "Open", "Cancel"}, {"zh", "打开", "取消"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        QString error;
        ASSERT_TRUE(app::QtTranslations::apply(c.language, &error)) << error.toStdString();
        kit_testing::QuickWindow w(900, 600);
        // Made once the snippet is in the window, as the export makes it: the dialog opens in that window.
        QQuickItem* root = w.load(
            "import QtQuick\nimport Tallivox\nItem { property bool open: false\n"
            "Loader { active: parent.open; sourceComponent: ExportFolderPicker { firstFolder: \"" +
            QUrl::fromLocalFile(folder.path()).toString().toUtf8() + "\" } } }");
        ASSERT_TRUE(root);
        root->setProperty("open", true);
        QStringList texts;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                texts = visibleButtonTexts(w.view().contentItem());
                return texts.contains(QString::fromUtf8(c.cancel));
            },
            5000))
            << texts.join(", ").toStdString();
        EXPECT_TRUE(texts.contains(QString::fromUtf8(c.open))) << texts.join(", ").toStdString();
        w.view().grabWindow();
        w.screenshot(QStringLiteral("fallback_folder_dialog_") + c.language);
    }
    app::QtTranslations::apply("en");
}

}  // namespace
