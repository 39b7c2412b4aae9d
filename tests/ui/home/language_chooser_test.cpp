// The language choosers: the language they start on, what they report, their tabs and panels,
// driven by clicks in an offscreen window.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "components/language_dropdown/transcribe_dropdown_logic.h"
#include "components/language_dropdown/translation_dropdown_logic.h"
#include "l10n/app_localizations.h"
#include "quick_fixture.h"
#include "screenshot.h"
#include "utils/trans_language_util.h"

using app::TranscribeDropdownLogic;
using app::TransLanguageUtil;
using app::TranslationDropdownLogic;
using kit_testing::QuickWindow;

namespace {

// Fixture that reloads the language table before every test and sets the interface locale to "zh".
// TearDown sets "zh" again, so a test that switches to "en" leaves no other locale behind for the
// next test.
class LanguageChooser : public ::testing::Test {
protected:
    // resetForTest comes before initialize so each test reads the table afresh. The test requires
    // initialize to return an empty optional and stops at once otherwise, since every case below
    // depends on the table's labels.
    void SetUp() override {
        TransLanguageUtil::resetForTest();
        ASSERT_FALSE(TransLanguageUtil::initialize().has_value());
        app::AppLocalizations::setCurrent("zh");
    }
    void TearDown() override { app::AppLocalizations::setCurrent("zh"); }
};

// Gives the "label" of each row map in row order. A row without that key gives an empty string, so
// the list always has as many entries as there are rows.
QStringList labelsOf(const QVariantList& rows) {
    QStringList labels;
    for (const QVariant& row : rows) labels << row.toMap().value("label").toString();
    return labels;
}

// Gives the labels of only the rows whose "selected" is true. An empty list means nothing is
// marked; one entry, such as {"英语"}, means exactly that row is marked.
QStringList selectedOf(const QVariantList& rows) {
    QStringList labels;
    for (const QVariant& row : rows)
        if (row.toMap().value("selected").toBool()) labels << row.toMap().value("label").toString();
    return labels;
}

// Each case starts a transcription chooser from a group, a code and an optional type. It then
// checks the shown label, the marked tab, the first row of the listed tab, and which row is
// marked. An unmatched code or type falls back to 普通话. The tab follows the group even when the
// label does not, as in "unknown code": 普通话 is shown, but the foreign list starting with 英语 is
// listed.
TEST_F(LanguageChooser, TranscriptionStartsOnTheGivenLanguageOrTheFirstChinese) {
    struct Case {
        const char* name;
        QString group, code;
        QVariant type;
        QString label, tab;
        QString firstRow;  // first row of the tab's list
    };
    const Case cases[] = {
        {"nothing given", "", "", {}, "普通话", "chinese", "普通话"},
        {"code without group", "", "en", {}, "普通话", "chinese", "普通话"},
        {"foreign language", "foreign", "en", {}, "英语", "foreign", "英语"},
        {"told apart by type", "chinese", "cn", 2, "中英混说", "chinese", "普通话"},
        {"type matches no entry", "chinese", "cn", 7, "普通话", "chinese", "普通话"},
        {"code of another tab", "ethnic", "ja", {}, "日语", "ethnic", "藏语"},
        {"unknown code", "foreign", "xx", {}, "普通话", "foreign", "英语"},
        // A group word that is not a tab: the Chinese list, no tab marked.
        {"not a tab", "chinese_north", "cn_henan", {}, "河南话", "chinese_north", "普通话"},
    };
    // SCOPED_TRACE puts the case name in every failure message, so a failed expectation names its
    // case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TranscribeDropdownLogic logic;
        logic.start(c.group, c.code, c.type);
        EXPECT_EQ(logic.currentLabel(), c.label);
        EXPECT_EQ(logic.selectedTab(), c.tab);
        EXPECT_EQ(labelsOf(logic.rows()).value(0), c.firstRow);
        const QStringList selected = selectedOf(logic.rows());
        // A row is marked only when the shown label is in the listed tab. In "unknown code", 普通话
        // is shown while the foreign list is listed, so nothing may be marked. In "told apart by
        // type", type 2 picks 中英混说 inside the Chinese list, so that one row must be marked.
        if (labelsOf(logic.rows()).contains(c.label))
            EXPECT_EQ(selected, QStringList{c.label});
        else
            EXPECT_TRUE(selected.isEmpty());
    }
}

// The translation chooser must list the shared table minus its "src" entries, whatever code it
// starts on. An empty code and the unknown "zz" both show 英语, while "ja" and "cn" show their own
// labels. In every case, exactly the shown label is marked.
TEST_F(LanguageChooser, TranslationListsNoSourceEntryAndStartsOnTheCode) {
    const QList<app::TransLanguage>& table = TransLanguageUtil::translationLanguages();
    int sources = 0;
    // The bool comparison adds 0 or 1, so this counts the entries in group "src".
    for (const app::TransLanguage& l : table) sources += l.group == "src";
    // With no source entries at all, the count check below could not show that anything is left
    // out.
    ASSERT_GT(sources, 0);

    struct Case {
        QString code, label;
    };
    for (const Case& c : {Case{"", "英语"}, Case{"ja", "日语"}, Case{"cn", "普通话"}, Case{"zz", "英语"}}) {
        SCOPED_TRACE(c.code.toStdString());
        TranslationDropdownLogic logic;
        logic.start(c.code);
        EXPECT_EQ(logic.currentLabel(), c.label);
        EXPECT_EQ(logic.count(), table.size() - sources);
        // Each row's "id" is used as an index into the shared table, so every listed id must lead
        // to an entry outside "src".
        for (const QVariant& row : logic.rows()) EXPECT_NE(table.at(row.toMap().value("id").toInt()).group, "src");
        EXPECT_EQ(selectedOf(logic.rows()), QStringList{c.label});
    }

    // The source entries keep their own labels: nothing in the shared table is rewritten.
    EXPECT_EQ(table.first().label, "trans_language_cn");
}

// The start is not reported by start() itself, and reportStart() reports it only once however
// often it is called. After that, choose() reports every pick, the already shown one included. An
// id that matches no row reports nothing and leaves the current id as it was.
TEST_F(LanguageChooser, ReportsTheStartOnceThenEveryPickAndNothingForAnUnknownRow) {
    TranscribeDropdownLogic logic;
    QSignalSpy reports(&logic, &TranscribeDropdownLogic::changed);
    logic.start("foreign", "ja", {});
    // start() only sets the language; the signal waits for reportStart().
    EXPECT_EQ(reports.count(), 0);
    logic.reportStart();
    logic.reportStart();
    ASSERT_EQ(reports.count(), 1);
    // Each report carries one argument, a map with the keys code, label, labelKey and group.
    const QVariantMap start = reports.at(0).at(0).toMap();
    EXPECT_EQ(start.value("code"), "ja");
    EXPECT_EQ(start.value("label"), "日语");
    EXPECT_EQ(start.value("labelKey"), "trans_language_ja");
    EXPECT_EQ(start.value("group"), "foreign");

    const int current = logic.currentId();
    logic.choose(current);  // the language already shown still reports
    logic.choose(9999);
    // Two reports: the start and the repeated pick of "ja". The call with 9999 added none.
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.at(1).at(0).toMap().value("code"), "ja");
    EXPECT_EQ(logic.currentId(), current);
}

// A window with one chooser; `taps` and `last` record its reports.
QQuickItem* loadChooser(QuickWindow& w, const QByteArray& type, const QByteArray& settings) {
    // The type and settings are pasted inside the chooser's braces, so settings must be QML
    // property assignments separated by ";". onChanged counts reports on the root Item through
    // parent and keeps the last language map there.
    return w.load(
        "import QtQuick\nimport Tallivox\nItem { anchors.fill: parent\n"
        "property int reports: 0\nproperty var last: null\n" +
        type + " { objectName: 'chooser'; " + settings +
        "\n onChanged: language => { parent.reports++; parent.last = language } } }");
}

// Waits for the next frame, so items made or moved by the last event have their places.
void nextFrame(QuickWindow& w) {
    // The spy is made before update(), so the swap cannot slip past it. The result of wait is
    // ignored, so a frame that never comes costs 5 s and nothing more.
    QSignalSpy swapped(&w.view(), &QQuickWindow::frameSwapped);
    w.view().update();
    swapped.wait(5000);
}

// The visible row with the label, laid out.
QQuickItem* rowLabelled(QuickWindow& w, const QString& label) {
    // Waiting one frame first lets rows made by the last click get their places. Hidden rows are
    // skipped, so rows of another tab are not found. It returns nullptr when nothing matches,
    // which the qWaitFor loops keep polling.
    nextFrame(w);
    for (QQuickItem* row : kit_testing::findItems(w.view().contentItem(), "languageRow"))
        if (row->property("label").toString() == label && row->isVisible()) return row;
    return nullptr;
}

TEST_F(LanguageChooser, TabsRowsAndTheTapOutsideDrivenByClicks) {
    QuickWindow w;
    QQuickItem* root = loadChooser(w, "TranscribeDropdown", "x: 300; y: 100; width: 220");
    ASSERT_TRUE(root);
    QQuickItem* chooser = w.find("chooser");
    // The starting language is reported once, after the first frame.
    ASSERT_TRUE(QTest::qWaitFor([&] { return root->property("reports").toInt() == 1; }, 5000));
    EXPECT_EQ(root->property("last").toMap().value("label"), "普通话");

    w.clickItem(w.find("transcribeField"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return chooser->property("panelOpen").toBool(); }, 5000));
    nextFrame(w);
    QQuickItem* panel = w.find("panelBackground");
    ASSERT_TRUE(panel);
    const QRectF box = QuickWindow::box(panel);
    // The panel keeps the chooser's x of 300 and width of 220. Its top is 100 + 32 + 8 = 140, and
    // its height is 226, so it reaches down to 366.
    EXPECT_EQ(box, QRectF(300, 100 + 32 + 8, 220, 226));
    // This saves nothing unless TALLIVOX_SCREENSHOTS is set.
    home_testing::saveScreenshot(w.view(), "transcribe_chooser_chinese");

    // The foreign tab: marked, with its list; the panel opens again at once.
    w.clickItem(w.find("languageTab_foreign"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowLabelled(w, "日语") != nullptr; }, 5000));
    EXPECT_TRUE(chooser->property("panelOpen").toBool());
    EXPECT_TRUE(kit_testing::findItem(w.find("languageTab_foreign"), "tabBar")->isVisible());
    EXPECT_FALSE(kit_testing::findItem(w.find("languageTab_chinese"), "tabBar")->isVisible());
    // 粤语 is not found here because rowLabelled ignores rows that are not visible.
    EXPECT_FALSE(rowLabelled(w, "粤语"));
    home_testing::saveScreenshot(w.view(), "transcribe_chooser_foreign");

    // Picking a row reports it, closes the panel and puts its label in the field.
    w.clickItem(rowLabelled(w, "日语"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return root->property("reports").toInt() == 2; }, 5000));
    EXPECT_EQ(root->property("last").toMap().value("code"), "ja");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !chooser->property("panelOpen").toBool(); }, 5000));
    EXPECT_EQ(w.find("transcribeField")->findChild<QQuickItem*>("fieldLabel")->property("text"), "日语");

    // The same language again still reports; it stays marked on its tab.
    w.clickItem(w.find("transcribeField"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowLabelled(w, "日语") != nullptr; }, 5000));
    // Reopening shows the foreign tab again, with 日语 still marked.
    EXPECT_EQ(rowLabelled(w, "日语")->property("selected"), true);
    w.clickItem(rowLabelled(w, "日语"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return root->property("reports").toInt() == 3; }, 5000));

    // A tap outside closes the panel and reports nothing; it reaches nothing below either.
    w.clickItem(w.find("transcribeField"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return chooser->property("panelOpen").toBool(); }, 5000));
    nextFrame(w);
    // The point (900, 600) lies outside both the chooser (x 300 to 520) and the panel, which ends
    // at y 366.
    w.click(QPointF(900, 600));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !chooser->property("panelOpen").toBool(); }, 5000));
    // qWait(0) runs pending events, so a late report would already be counted when reports is
    // checked.
    QTest::qWait(0);
    EXPECT_EQ(root->property("reports").toInt(), 3);
}

// Ten visible rows would not fit below y 500. The panel takes only the 700 - 500 - 32 - 8 = 160 px
// left, and its list then needs a scroll bar.
TEST_F(LanguageChooser, PanelNearTheBottomTakesTheRoomLeftAndScrolls) {
    QuickWindow w;
    ASSERT_TRUE(loadChooser(w, "TranscribeDropdown", "x: 100; y: 500; width: 220; visibleRows: 10"));
    w.clickItem(w.find("transcribeField"));
    QQuickItem* panel = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (panel = w.find("panelBackground")) && panel->isVisible(); }, 5000));
    EXPECT_EQ(panel->height(), 700 - 500 - 32 - 8);
    nextFrame(w);
    QQuickItem* list = w.find("languageList");
    ASSERT_TRUE(list);
    // Content taller than the list shows the list has to scroll, and the scroll bar must then be
    // visible.
    EXPECT_GT(list->property("contentHeight").toReal(), list->height());
    EXPECT_TRUE(w.find("listScrollBar")->isVisible());

    // The ethnic tab's list is laid out flat, without a scroll bar.
    w.clickItem(w.find("languageTab_ethnic"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowLabelled(w, "藏语") != nullptr; }, 5000));
    // The ethnic list fits in the same panel, so its scroll bar is hidden.
    EXPECT_FALSE(w.find("listScrollBar")->isVisible());
}

// Both cases use a field at x 400 that is 94 wide. Aligned right, the 220-wide panel starts at 400
// + 94 - 220 = 274, so both right edges meet at 494. Aligned left, it starts at 400.
TEST_F(LanguageChooser, TranslationPanelAlignsWithTheFieldEdge) {
    struct Case {
        bool alignRight;
        qreal x;
    };
    // This logic object is used only for its row count, which sizes the expected panel: count * 28
    // + 12 high, with its top at 60 + 38 = 98.
    TranslationDropdownLogic counter;
    counter.start({});
    for (const Case& c : {Case{true, 400 + 94 - 220}, Case{false, 400}}) {
        SCOPED_TRACE(c.alignRight);
        QuickWindow w;
        QQuickItem* root = loadChooser(w, "TranslationDropdown",
                                       QByteArray("x: 400; y: 60; width: 94; initialCode: 'fr'; alignRight: ") +
                                           (c.alignRight ? "true" : "false"));
        ASSERT_TRUE(root);
        // initialCode 'fr' is reported once as the start.
        ASSERT_TRUE(QTest::qWaitFor([&] { return root->property("reports").toInt() == 1; }, 5000));
        EXPECT_EQ(root->property("last").toMap().value("code"), "fr");
        w.clickItem(w.find("translationField"));
        QQuickItem* panel = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (panel = w.find("panelBackground")) && panel->isVisible(); }, 5000));
        EXPECT_EQ(QuickWindow::box(panel), QRectF(c.x, 60 + 38, 220, counter.count() * 28 + 12));
        EXPECT_EQ(rowLabelled(w, "法语")->property("selected"), true);
        if (c.alignRight) home_testing::saveScreenshot(w.view(), "translation_chooser");
    }
}

// Under both "zh" and "en", the test expects the same field label 英语 and the same tab titles, 中文,
// 外语 and 民族语. Changing the interface locale must leave these texts as they are.
TEST_F(LanguageChooser, TabsAndLabelsInBothInterfaceLanguages) {
    for (const char* locale : {"zh", "en"}) {
        SCOPED_TRACE(locale);
        app::AppLocalizations::setCurrent(locale);
        QuickWindow w;
        ASSERT_TRUE(loadChooser(w, "TranscribeDropdown", "x: 10; y: 10; initialGroup: 'foreign'; initialCode: 'en'"));
        EXPECT_EQ(w.find("transcribeField")->findChild<QQuickItem*>("fieldLabel")->property("text"), "英语");
        w.clickItem(w.find("transcribeField"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return rowLabelled(w, "法语") != nullptr; }, 5000));
        QStringList tabs;
        for (const char* group : {"chinese", "foreign", "ethnic"}) {
            QQuickItem* tab = w.find(QString("languageTab_") + group);
            ASSERT_TRUE(tab);
            // Each tab's title is read from the text of its first child item.
            tabs << tab->childItems().first()->property("text").toString();
        }
        EXPECT_EQ(tabs, QStringList({"中文", "外语", "民族语"}));
    }
}

}  // namespace
