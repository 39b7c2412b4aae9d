/*
 * Exercises CustomPopupMenu and the row controls used in it through QML snippets loaded into a
 * test window. menuSnippet builds a menu holding a download sub-menu row and three actions, with
 * an owner that records each action and counts onMenuClosed reports. The fixture loads that
 * snippet, opens the menu by clicking its anchor, and looks up panels by name among the visible
 * items only, because a closed layer can linger hidden. The tests check placement against the room
 * below and the alignment, which taps close and report once, that keys do nothing, row looks and
 * hover, and the sub-menu's open and close timing. Two more tests check the standalone row
 * controls' colours by state and the rate labels.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "../kit/quick_fixture.h"

using kit_testing::QuickWindow;

namespace {

// A project row's more menu: the download sub-menu first, then three actions. Every action
// closes the menu first, as the menu's owners do; the owner counts the closing reports.
QByteArray menuSnippet(int itemCount, bool alignLeft, QPointF at, int anchorWidth, const QByteArray& subItems) {
    // The sub-menu always gets the three values both, audio and doc, whatever its labels, so entry
    // i reports values[i]; the one-label test relies on that mapping.
    return "import QtQuick\nimport Tallivox\nItem { id: owner; anchors.fill: parent\n"
           "property int closes: 0; property var actions: []\n"
           "function did(a) { owner.actions = owner.actions.concat([a]) }\n"
           "CustomPopupMenu { objectName: 'menu'; x: " +
           QByteArray::number(at.x()) + "; y: " + QByteArray::number(at.y()) +
           "; itemCount: " + QByteArray::number(itemCount) + "; alignLeft: " + (alignLeft ? "true" : "false") +
           "\n onMenuClosed: owner.closes++\n"
           " Rectangle { width: " +
           QByteArray::number(anchorWidth) +
           "; height: 24; color: ThemeUtil.getColor('black') }\n"
           " menuContent: Component { Column { id: col; required property var closeMenu\n"
           "  HoverSubMenuItem { objectName: 'download'; text: '下载'; items: " +
           subItems +
           "; values: ['both', 'audio', 'doc']\n"
           "   onSelected: v => owner.did('download:' + v); onClose: col.closeMenu() }\n"
           "  HoverMenuItem { objectName: 'rename'; text: '重命名'; icon: 'assets/icons/home/check.svg'\n"
           "   onTap: { col.closeMenu(); owner.did('rename') } }\n"
           "  HoverMenuItem { objectName: 'copy'; text: '音频导入录音笔'; onTap: { col.closeMenu(); owner.did('copy') "
           "} }\n"
           "  HoverMenuItem { objectName: 'delete'; text: '删除'; onTap: { col.closeMenu(); owner.did('delete') } }\n"
           " } } } }";
}

// The default sub-menu labels, one for each value in the snippet.
const QByteArray kThreeLabels = "['音频+文档', '音频', '文档']";

class PopupMenuTest : public ::testing::Test {
public:
    QQuickItem* load(int itemCount = 4, bool alignLeft = false, QPointF at = {500, 100}, int anchorWidth = 24,
                     const QByteArray& subItems = kThreeLabels) {
        // The pointer is parked in the corner before each load, so a pointer left over the
        // previous case's rows does not start the new menu hovered.
        w.moveMouse(QPointF(2, 2));
        owner = w.load(menuSnippet(itemCount, alignLeft, at, anchorWidth, subItems));
        // Stays null when the snippet fails to load; callers assert on the returned menu.
        menu = owner ? w.find("menu") : nullptr;
        return menu;
    }
    // Panels still drawn (a removed layer is hidden at once and deleted later).
    QQuickItem* shown(const char* name) const {
        // More than one item with the name can exist while a removed layer waits for deletion, so
        // only a visible one counts.
        for (QQuickItem* p : kit_testing::findItems(w.view().contentItem(), name))
            if (p->isVisible()) return p;
        return nullptr;
    }
    QQuickItem* panel() const { return shown("popupMenuPanel"); }
    QQuickItem* subPanel() const { return shown("subMenuPanel"); }
    QQuickItem* inMenu(const char* name) const { return kit_testing::findItem(panel(), name); }
    bool isOpen() const { return menu->property("isOpen").toBool(); }
    int closes() const { return owner->property("closes").toInt(); }
    QStringList actions() const { return owner->property("actions").value<QJSValue>().toVariant().toStringList(); }
    void openMenu() {
        // Clicking the anchor item opens the menu; both asserts stop the test if it did not open.
        w.clickItem(menu);
        ASSERT_TRUE(isOpen());
        ASSERT_TRUE(panel());
    }
    void restOnDownloadRow() {
        w.moveMouse(QuickWindow::box(inMenu("subMenuRow")).center());
        // The sub-menu opens only after the pointer rests on the row, hence the wait of up to 5 s
        // rather than an immediate check.
        ASSERT_TRUE(QTest::qWaitFor([&] { return subPanel() != nullptr; }, 5000));
    }

    mutable QuickWindow w;
    QQuickItem* owner = nullptr;
    QQuickItem* menu = nullptr;
};

TEST_F(PopupMenuTest, PlacementAgainstTheRoomBelowAndTheAlignment) {
    // The window is 700 px high; the anchor's area is 40 px high unless its child is larger.
    struct Case {
        const char* name;
        int itemCount;
        bool alignLeft;
        QPointF at;
        int anchorWidth;
        QRectF panel;
    };
    // Four rows make the panel 4 * 39 = 156 px. Going up, its bottom sits at y + 51: at 504 it
    // spans 399 to 555. Going down, its top sits at y + 40 - 51: at 503 it spans 492 to 648.
    // Unaligned panels start 200 px left of the anchor, and aligned ones start at it.
    const Case cases[] = {
        {"room equal to the menu: upwards", 4, false, {500, 504}, 24, {300, 504 - 156 + 51, 220, 156}},
        {"one pixel more: downwards", 4, false, {500, 503}, 24, {300, 503 + 40 - 51, 220, 156}},
        {"aligned left, three rows", 3, true, {500, 100}, 24, {500, 100 + 40 - 51, 220, 117}},
        {"one row at the window's bottom", 1, true, {500, 660}, 24, {500, 660 - 39 + 51, 220, 39}},
        // A 108 px anchor: the menu spans from 200 px left of it to 20 px right of its left edge.
        {"wide anchor", 4, false, {500, 100}, 108, {300, 100 + 40 - 51, 220, 156}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(load(c.itemCount, c.alignLeft, c.at, c.anchorWidth));
        openMenu();
        EXPECT_EQ(QuickWindow::box(panel()), c.panel);
        // The panel's right edge ends 20 px past the anchor's left edge, or 220 px past it when
        // aligned left, because the panel is 220 wide.
        EXPECT_EQ(QuickWindow::box(panel()).right() - QuickWindow::box(menu).left(), c.alignLeft ? 220 : 20);
        // A tap in the far corner closes the menu before the next case loads a new one.
        w.click(QPointF(5, 5));
        EXPECT_FALSE(isOpen());
    }
}

TEST_F(PopupMenuTest, TapsThatCloseAndReportOnce) {
    struct Case {
        const char* name;
        std::function<QPointF(PopupMenuTest&)> where;
        bool staysOpen;
        QStringList actions;
    };
    const Case cases[] = {
        // The covering area takes the tap on the anchor: it only closes, and does not reopen.
        {"anchor again", [](auto& t) { return QuickWindow::box(t.menu).center(); }, false, {}},
        {"outside", [](auto&) { return QPointF(50, 650); }, false, {}},
        {"a row", [](auto& t) { return QuickWindow::box(t.inMenu("rename")).center(); }, false, {"rename"}},
        {"the last row", [](auto& t) { return QuickWindow::box(t.inMenu("delete")).center(); }, false, {"delete"}},
        // Below the last row: inside the panel, on no row.
        {"panel, no row",
         [](auto& t) { return QuickWindow::box(t.panel()).bottomLeft() + QPointF(100, -3); },
         true,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(load());
        openMenu();
        w.click(c.where(*this));
        EXPECT_EQ(isOpen(), c.staysOpen);
        EXPECT_EQ(panel() != nullptr, c.staysOpen);
        EXPECT_EQ(actions(), c.actions);
        // Every case that closes reports exactly once, and the tap that leaves the menu open
        // reports nothing yet.
        EXPECT_EQ(closes(), c.staysOpen ? 0 : 1);
        // A close callback called again on a closed menu reports nothing more.
        kit_testing::call(menu, "hideMenu");
        // In the case that stayed open, this call is the one that closes it, so the count reaches
        // 1 either way.
        EXPECT_EQ(closes(), 1);
    }
}

// The menu is worked with the pointer only: with the menu and its sub-menu open, no key closes,
// moves or chooses anything, and the menu takes no keyboard focus.
TEST_F(PopupMenuTest, KeysLeaveTheOpenMenuAlone) {
    ASSERT_TRUE(load());
    openMenu();
    restOnDownloadRow();
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Down, Qt::Key_Up, Qt::Key_Left, Qt::Key_Return, Qt::Key_Enter,
                        Qt::Key_Space, Qt::Key_Tab})
        QTest::keyClick(&w.view(), key);
    // Delivers any work the key presses queued before the state is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(isOpen());
    EXPECT_TRUE(panel());
    EXPECT_TRUE(subPanel());
    EXPECT_EQ(closes(), 0);
    EXPECT_TRUE(actions().isEmpty());
    ASSERT_TRUE(panel());
    const QQuickItem* layer = panel()->parentItem();
    // Walks up from the focused item to the root; if the panel's layer appears anywhere in that
    // chain, the menu would be holding focus.
    for (const QQuickItem* item = w.view().activeFocusItem(); item; item = item->parentItem())
        EXPECT_NE(item, layer) << "the menu's layer holds the keyboard focus";
}

TEST_F(PopupMenuTest, RowsLookAndHover) {
    ASSERT_TRUE(load());
    openMenu();
    const QRectF box = QuickWindow::box(panel());
    QQuickItem* download = inMenu("download");
    // Rows are inset 6 px inside the 220 px panel, so they are 220 - 2 * 6 = 208 wide and 36 high.
    EXPECT_EQ(QuickWindow::box(inMenu("subMenuRow")), QRectF(box.x() + 6, box.y() + 6, 208, 36));
    QQuickItem* rename = inMenu("rename");
    QQuickItem* renameRow = kit_testing::findItem(rename, "menuItemRow");
    // The rename row starts where the download item ends, so rows stack with no gap.
    EXPECT_EQ(QuickWindow::box(renameRow), QRectF(box.x() + 6, QuickWindow::box(download).bottom(), 208, 36));
    EXPECT_TRUE(kit_testing::findItem(rename, "menuItemIcon")->isVisible());
    // An item given no icon hides its icon slot.
    EXPECT_FALSE(kit_testing::findItem(inMenu("copy"), "menuItemIcon")->isVisible());
    QQuickItem* label = kit_testing::findItem(rename, "menuItemLabel");
    EXPECT_EQ(label->property("text").toString(), "重命名");
    EXPECT_EQ(label->property("color").value<QColor>().rgba(), 0xE600040Au);
    EXPECT_EQ(QuickWindow::box(label).left(), box.x() + 6 + 8 + 16 + 6);

    // At rest the row's background is fully transparent; only hovering tints it.
    EXPECT_EQ(renameRow->property("color").value<QColor>().alpha(), 0);
    w.moveMouse(QuickWindow::box(renameRow).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rename->property("hovered").toBool(); }, 5000));
    EXPECT_EQ(renameRow->property("color").value<QColor>().rgba(), 0xFFF5F5F5u);
    EXPECT_EQ(closes(), 0);
}

TEST_F(PopupMenuTest, SubMenuOpensOnRestAndAChoiceClosesEverything) {
    ASSERT_TRUE(load());
    openMenu();
    restOnDownloadRow();
    QQuickItem* download = inMenu("download");
    QQuickItem* row = inMenu("subMenuRow");
    // While the sub-menu is open from a rest on the row, the row keeps its hover tint.
    EXPECT_EQ(row->property("color").value<QColor>().rgba(), 0xFFF5F5F5u);
    // Left of the row, its right edge on the row's left edge; three entries in a 6 px margin.
    const QRectF rowBox = QuickWindow::box(download);
    // The sub-panel is 232 wide, and three entries at 36 each plus 12 px of margin make it 120
    // high.
    EXPECT_EQ(QuickWindow::box(subPanel()), QRectF(rowBox.left() - 232, rowBox.top(), 232, 12 + 3 * 36));
    const char* labels[] = {"音频+文档", "音频", "文档"};
    for (int i = 0; i < 3; ++i) {
        QQuickItem* entry = kit_testing::findItem(subPanel(), "subMenuEntry_" + QString::number(i));
        ASSERT_TRUE(entry);
        EXPECT_EQ(kit_testing::findItem(entry, "subMenuEntryLabel")->property("text").toString(), labels[i]);
    }

    // Straight across into the sub-menu: it stays, and the row is no longer marked.
    QQuickItem* audio = kit_testing::findItem(subPanel(), "subMenuEntry_1");
    w.moveMouse(QuickWindow::box(audio).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return download->property("subMenuHovered").toBool(); }, 5000));
    // The extra 400 ms shows that the sub-menu does not close on a timer once the pointer is
    // inside it.
    QTest::qWait(400);
    ASSERT_TRUE(subPanel());
    EXPECT_EQ(row->property("color").value<QColor>().alpha(), 0);

    w.clickItem(audio);
    EXPECT_EQ(actions(), QStringList{"download:audio"});
    EXPECT_EQ(subPanel(), nullptr);
    EXPECT_FALSE(isOpen());
    // One choice in the sub-menu closes the sub-menu and the menu together, with a single close
    // report.
    EXPECT_EQ(closes(), 1);
}

TEST_F(PopupMenuTest, SubMenuStaysWhileThePointerComesBackAndGoesWhenItStaysAway) {
    ASSERT_TRUE(load());
    openMenu();
    restOnDownloadRow();
    QQuickItem* row = inMenu("subMenuRow");
    // 40 px beyond the panel's bottom-right corner, which is outside the menu and outside the
    // sub-menu that opens to the left.
    const QPointF away = QuickWindow::box(panel()).bottomRight() + QPointF(40, 40);

    // Out and straight back: the wait ends with the pointer on the row.
    w.moveMouse(away);
    w.moveMouse(QuickWindow::box(row).center());
    // The pointer is back on the row before the wait starts, so the sub-menu should survive the
    // brief absence.
    QTest::qWait(400);
    EXPECT_NE(subPanel(), nullptr);

    // Away from both: the sub-menu goes, the menu stays.
    w.moveMouse(away);
    // With the pointer staying away, the sub-menu closes by itself within the wait, while the menu
    // stays open.
    EXPECT_TRUE(QTest::qWaitFor([&] { return subPanel() == nullptr; }, 5000));
    EXPECT_TRUE(isOpen());

    // Back on the row opens it again; a tap outside closes the menu and, with it, the sub-menu.
    restOnDownloadRow();
    w.click(QPointF(50, 650));
    EXPECT_FALSE(isOpen());
    EXPECT_TRUE(QTest::qWaitFor([&] { return subPanel() == nullptr; }, 5000));
    EXPECT_EQ(closes(), 1);
    EXPECT_TRUE(actions().isEmpty());
}

TEST_F(PopupMenuTest, OneLabelSubMenuKeepsTheMenuHeight) {
    ASSERT_TRUE(load(4, false, {500, 100}, 24, "['音频']"));
    openMenu();
    restOnDownloadRow();
    // With one label the sub-panel is 12 + 36 = 48 high, while the main panel keeps its 4 * 39 =
    // 156.
    EXPECT_EQ(subPanel()->height(), 12 + 36);
    EXPECT_EQ(panel()->height(), 4 * 39);
    w.clickItem(kit_testing::findItem(subPanel(), "subMenuEntry_0"));
    // The single entry reports values[0], which is both, even though its label says audio.
    EXPECT_EQ(actions(), QStringList{"download:both"});
}

// The row controls used outside the menu: their look by state, selected over hovered.
TEST(MenuRowControlsTest, LooksByStateAndTaps) {
    QuickWindow w;
    QQuickItem* root = w.load(
        "import QtQuick\nimport Tallivox\nColumn { x: 20; y: 20; spacing: 4; property int taps: 0\n"
        "SpeedMenuItem { objectName: 'speed'; speed: 1.25; width: 120 }\n"
        "SpeedMenuItem { objectName: 'speedSelected'; speed: 1; selected: true; width: 120 }\n"
        "SelectableHoverListItem { objectName: 'list'; text: 'ZX8 录音笔 一个很长很长很长很长很长很长的名字'; onTap: "
        "parent.taps++ }\n"
        "SelectableHoverListItem { objectName: 'listSelected'; text: 'ZX8'; selected: true; onTap: parent.taps++ }\n"
        "SelectableHoverItem { objectName: 'chip'; text: '功能建议'; onTap: parent.taps++ }\n"
        "SelectableHoverItem { objectName: 'chipSelected'; text: '其他'; selected: true }\n"
        "HoverItem { objectName: 'hoverItem'; text: '音频'; onTap: parent.taps++ } }");
    ASSERT_TRUE(root);
    struct Case {
        const char* name;
        quint32 rest, hovered;  // background
        quint32 text;
        const char* label;
    };
    const Case cases[] = {
        {"speed", 0xFFFFFFFF, 0xFFF5F6F9, 0xE600040A, "speedLabel"},
        {"speedSelected", 0xFFECF2FE, 0xFFECF2FE, 0xFF0571E7, "speedLabel"},
        {"list", 0xFFFFFFFF, 0xFFF5F6F9, 0xE600040A, "listItemLabel"},
        {"listSelected", 0xFFE8F4FF, 0xFFE8F4FF, 0xFF0571E7, "listItemLabel"},
        {"chip", 0xFFF5F6F9, 0xFFEFF7FF, 0xFF00040A, "chipLabel"},
        {"chipSelected", 0xFFEFF7FF, 0xFFEFF7FF, 0xFF0571E7, "chipLabel"},
        {"hoverItem", 0x00000000, 0xFFF5F5F5, 0xFF00040A, "hoverItemLabel"},
    };
    auto colour = [](QQuickItem* item) { return item->property("color").value<QColor>().rgba(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QQuickItem* item = w.find(c.name);
        ASSERT_TRUE(item);
        // The pointer is moved clear first, so each control is seen at rest before it is hovered.
        w.moveMouse(QPointF(600, 600));
        // Colours are polled because they update after the pointer moves; on failure the colour
        // actually seen is printed in hex.
        ASSERT_TRUE(QTest::qWaitFor([&] { return colour(item) == c.rest; }, 5000)) << std::hex << colour(item);
        w.moveMouse(QuickWindow::box(item).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return colour(item) == c.hovered; }, 5000)) << std::hex << colour(item);
        QQuickItem* label = kit_testing::findItem(item, c.label);
        EXPECT_TRUE(QTest::qWaitFor([&] { return colour(label) == c.text; }, 5000)) << std::hex << colour(label);
    }
    // The list row keeps a fixed 208 by 28 size even with a long name.
    EXPECT_EQ(QuickWindow::box(w.find("list")).size(), QSizeF(208, 28));
    EXPECT_EQ(w.find("chip")->width(), 80);
    EXPECT_EQ(w.find("hoverItem")->height(), 36);
    EXPECT_EQ(w.find("chipSelected")->property("border").value<QObject*>()->property("color").value<QColor>().rgba(),
              0xFF0571E7u);
    // A long recorder name stays on one line, cut.
    EXPECT_TRUE(kit_testing::findItem(w.find("list"), "listItemLabel")->property("truncated").toBool());

    // Five controls are clicked, and each tap handler adds one to taps.
    for (const char* name : {"list", "listSelected", "chip", "hoverItem", "speed"}) w.clickItem(w.find(name));
    EXPECT_EQ(root->property("taps").toInt(), 4);  // the rate row has no tap of its own
}

TEST(MenuRowControlsTest, RateLabels) {
    QuickWindow w;
    // Whole rates gain a .0 before the X, and other rates keep their own decimals.
    const std::pair<const char*, const char*> cases[] = {
        {"1", "1.0X"}, {"1.25", "1.25X"}, {"2", "2.0X"}, {"0.75", "0.75X"}, {"1.5", "1.5X"}};
    for (const auto& [speed, label] : cases) {
        SCOPED_TRACE(speed);
        // Each load replaces the window's content, so every rate is checked on a fresh item 32 px
        // high.
        QQuickItem* root =
            w.load(QByteArray("import QtQuick\nimport Tallivox\nSpeedMenuItem { speed: ") + speed + " }");
        ASSERT_TRUE(root);
        EXPECT_EQ(kit_testing::findItem(root, "speedLabel")->property("text").toString(), label);
        EXPECT_EQ(root->height(), 32);
    }
}

}  // namespace
