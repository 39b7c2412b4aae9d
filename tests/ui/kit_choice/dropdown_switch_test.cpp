/*
 * Drives the choice controls of the Tallivox module through QuickWindow with real clicks, moves
 * and keys. CommonDropdown sits in a Loader inside an owner that writes each report back to its
 * own value and counts the reports. The DropdownTest fixture reads the field, the visible panels
 * and their entries by objectName, and checks geometry, colours and pictures. CommonSwitch is
 * loaded with an owner that either follows the report or ignores it. The last test reaches the
 * checkbox and the switch with Tab and checks their focus rings and the Space key.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "../kit/quick_fixture.h"

using kit_testing::QuickWindow;

namespace {

// An owner that keeps its own value, as the recording cards do, and counts the reports.
QByteArray dropdownSnippet(const QByteArray& items) {
    // The Loader bound to shown lets a test remove the dropdown while its list is open. onChanged
    // counts the report, keeps the value and writes it back to mode.
    return "import QtQuick\nimport Tallivox\nItem { id: owner; anchors.fill: parent\n"
           "property string mode: 'meeting'; property int reports: 0; property string reported\n"
           "property bool shown: true\n"
           "Loader { active: owner.shown; x: 100; y: 120; sourceComponent: CommonDropdown {\n"
           "objectName: 'dropdown'; value: owner.mode; items: " +
           items +
           "\nonChanged: item => { owner.reports++; owner.reported = item.value; owner.mode = item.value } } } }";
}

// Each entry has a normal icon and a selected icon, so the tests can tell the selected look from
// the plain look.
const QByteArray kTwoItems =
    "[{ value: 'meeting', label: '会议', icon: 'assets/icons/home/check.svg', selectedIcon: "
    "'assets/icons/common/switch-on.svg' },"
    " { value: 'media', label: '媒体', icon: 'assets/icons/home/down.svg', selectedIcon: "
    "'assets/icons/common/switch-off.svg' }]";
// Four entries with empty icons: more than the capped panel height can show, so the list must
// scroll.
const QByteArray kFourItems =
    "[{ value: 'a', label: 'A', icon: '', selectedIcon: '' }, { value: 'b', label: 'B', icon: '', selectedIcon: '' },"
    " { value: 'c', label: 'C', icon: '', selectedIcon: '' }, { value: 'd', label: 'D', icon: '', selectedIcon: '' }]";

// Colours are compared as packed 32-bit ARGB values.
quint32 rgba(QQuickItem* item, const char* property) { return item->property(property).value<QColor>().rgba(); }
// The border is a grouped property; its colour is read through the QObject behind it.
quint32 borderOf(QQuickItem* rect) {
    QObject* border = rect->property("border").value<QObject*>();
    return border->property("color").value<QColor>().rgba();
}

class DropdownTest : public ::testing::Test {
public:
    // Loading replaces any earlier snippet in the same window; dropdown is null when loading
    // fails.
    QQuickItem* load(const QByteArray& items = kTwoItems) {
        owner = w.load(dropdownSnippet(items));
        dropdown = owner ? w.find("dropdown") : nullptr;
        return dropdown;
    }
    bool isOpen() const { return dropdown->property("isOpen").toBool(); }
    QQuickItem* field() const { return w.find("dropdownField"); }
    // Panels still drawn (a removed layer is hidden at once and deleted later).
    QList<QQuickItem*> panels() const {
        QList<QQuickItem*> shown;
        for (QQuickItem* p : kit_testing::findItems(w.view().contentItem(), "dropdownPanel"))
            if (p->isVisible()) shown << p;
        return shown;
    }
    QQuickItem* entry(const QString& value) const {
        QList<QQuickItem*> open = panels();
        // Looks only in the first visible panel; null while the list is closed.
        return open.isEmpty() ? nullptr : kit_testing::findItem(open.first(), "dropdownEntry_" + value);
    }
    QString fieldLabel() const { return w.find("dropdownFieldLabel")->property("text").toString(); }
    QString arrow() const { return w.find("dropdownArrow")->property("path").toString(); }
    int reports() const { return owner->property("reports").toInt(); }
    // Clicking the field must open exactly one panel before a test goes on.
    void open() {
        w.clickItem(field());
        ASSERT_TRUE(isOpen());
        ASSERT_EQ(panels().size(), 1);
    }

    // Mutable because the const helpers need the non-const view() for the content item.
    mutable QuickWindow w;
    QQuickItem* owner = nullptr;
    QQuickItem* dropdown = nullptr;
};

TEST_F(DropdownTest, ClosedFieldShowsTheChosenEntry) {
    ASSERT_TRUE(load());
    // The field sits at the Loader's position and is 220 by 32.
    EXPECT_EQ(QuickWindow::box(field()), QRectF(100, 120, 220, 32));
    EXPECT_EQ(fieldLabel(), "会议");
    EXPECT_EQ(w.find("dropdownFieldIcon")->property("path").toString(), "assets/icons/home/check.svg");
    EXPECT_EQ(arrow(), "assets/icons/home/down.svg");
    EXPECT_EQ(borderOf(field()), 0x42000A16u);
    EXPECT_FALSE(w.find("dropdownShadow")->isVisible());
    EXPECT_TRUE(panels().isEmpty());

    // The pointer on the field turns the border blue; leaving turns it back.
    w.moveMouse(QPointF(5, 5));
    w.moveMouse(QuickWindow::box(field()).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return dropdown->property("fieldHovered").toBool(); }, 5000));
    EXPECT_EQ(borderOf(field()), 0xFF0571E7u);
    w.moveMouse(QPointF(5, 5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dropdown->property("fieldHovered").toBool(); }, 5000));
    EXPECT_EQ(borderOf(field()), 0x42000A16u);
}

TEST_F(DropdownTest, OpenListSitsUnderTheFieldWithTheSelectedEntryMarked) {
    ASSERT_TRUE(load());
    open();
    EXPECT_EQ(arrow(), "assets/images/settings/arrow_up.png");
    EXPECT_TRUE(w.find("dropdownShadow")->isVisible());
    EXPECT_EQ(rgba(w.find("dropdownShadow"), "color"), 0xFFCBE5FFu);
    EXPECT_EQ(borderOf(field()), 0xFF0571E7u);

    QQuickItem* panel = panels().first();
    // The panel starts 6 px below the field (120 + 32 + 6 = 158). Its height is 6 padding + 28 + 2
    // spacing + 28 + 6 padding = 70, under the 72 px cap.
    EXPECT_EQ(QuickWindow::box(panel), QRectF(100, 158, 220, 70));  // two entries fit under 72 px
    EXPECT_EQ(borderOf(panel), 0xFFDCDCDCu);

    QQuickItem* meeting = entry("meeting");
    QQuickItem* media = entry("media");
    ASSERT_TRUE(meeting && media);
    // The entries are inset by the 6 px padding: x 100 + 6 = 106, width 220 - 12 = 208, top 158 +
    // 6 = 164.
    EXPECT_EQ(QuickWindow::box(meeting), QRectF(106, 164, 208, 28));
    EXPECT_EQ(QuickWindow::box(media).top(), 164 + 28 + 2);
    EXPECT_EQ(rgba(meeting, "color"), 0xFFE8F4FFu);
    EXPECT_EQ(rgba(kit_testing::findItem(meeting, "dropdownEntryLabel"), "color"), 0xFF0571E7u);
    EXPECT_EQ(kit_testing::findItem(meeting, "dropdownEntryIcon")->property("path").toString(),
              "assets/icons/common/switch-on.svg");
    EXPECT_EQ(rgba(media, "color"), 0xFFFFFFFFu);
    EXPECT_EQ(kit_testing::findItem(media, "dropdownEntryIcon")->property("path").toString(),
              "assets/icons/home/down.svg");

    // Hover marks the entry under the pointer only; the selected look wins over the hovered one.
    w.moveMouse(QuickWindow::box(media).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return dropdown->property("hoveredValue").toString() == "media"; }, 5000));
    EXPECT_EQ(rgba(media, "color"), 0xFFF5F6F9u);
    w.moveMouse(QuickWindow::box(meeting).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return dropdown->property("hoveredValue").toString() == "meeting"; }, 5000));
    // Leaving media restores its white, and meeting keeps its selected colour even under the
    // pointer.
    EXPECT_EQ(rgba(media, "color"), 0xFFFFFFFFu);
    EXPECT_EQ(rgba(meeting, "color"), 0xFFE8F4FFu);
}

TEST_F(DropdownTest, ChoosingReportsTheEntryAndCloses) {
    struct Case {
        const char* chosen;
        const char* label;
    };
    // The entry already selected is reported too.
    for (const Case& c : {Case{"media", "媒体"}, Case{"meeting", "会议"}}) {
        SCOPED_TRACE(c.chosen);
        ASSERT_TRUE(load());
        open();
        w.clickItem(entry(c.chosen));
        EXPECT_EQ(reports(), 1);
        EXPECT_EQ(owner->property("reported").toString(), c.chosen);
        EXPECT_FALSE(isOpen());
        EXPECT_TRUE(panels().isEmpty());
        EXPECT_EQ(fieldLabel(), c.label);
        EXPECT_EQ(arrow(), "assets/icons/home/down.svg");
    }
}

TEST_F(DropdownTest, TapsThatCloseWithoutAChoice) {
    struct Case {
        const char* name;
        std::function<QPointF(QuickWindow&)> where;
        bool staysOpen;
    };
    const Case cases[] = {
        {"outside the panel", [](QuickWindow&) { return QPointF(600, 500); }, false},
        {"on the field again", [](QuickWindow& w) { return QuickWindow::box(w.find("dropdownField")).center(); },
         false},
        // The panel's padding below the last entry hits no entry and does not reach the closing area.
        {"panel padding", [](QuickWindow&) { return QPointF(200, 158 + 67); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(load());
        open();
        w.click(c.where(w));
        EXPECT_EQ(isOpen(), c.staysOpen);
        EXPECT_EQ(panels().size(), c.staysOpen ? 1 : 0);
        EXPECT_EQ(reports(), 0);
        EXPECT_EQ(fieldLabel(), "会议");
        if (!c.staysOpen) {
            EXPECT_EQ(arrow(), "assets/icons/home/down.svg");
            EXPECT_FALSE(w.find("dropdownShadow")->isVisible());
        }
    }
    // Closed by an outside tap with the pointer off the field: the border is back at rest.
    EXPECT_EQ(borderOf(field()), 0xFF0571E7u);  // still open after the padding tap
    // The outside tap closes the list with the pointer away from the field, so the border returns
    // to rest.
    w.click(QPointF(600, 500));
    EXPECT_EQ(borderOf(field()), 0x42000A16u);
}

TEST_F(DropdownTest, EscapeClosesTheListAsATapOutsideDoes) {
    ASSERT_TRUE(load());
    open();
    ASSERT_EQ(panels().size(), 1);
    QTest::keyClick(&w.view(), Qt::Key_Escape);
    EXPECT_FALSE(isOpen());
    EXPECT_EQ(panels().size(), 0);
    EXPECT_EQ(reports(), 0);
    EXPECT_EQ(fieldLabel(), "会议");
}

TEST_F(DropdownTest, ReopeningLeavesOneListAndDiscardRemovesIt) {
    ASSERT_TRUE(load());
    open();
    kit_testing::call(dropdown, "showOverlay");
    // A second call while the list is open still leaves one visible panel.
    kit_testing::call(dropdown, "showOverlay");
    EXPECT_EQ(panels().size(), 1);
    // Once queued events have run, only one panel is in the tree at all, hidden or not.
    QTest::qWait(0);
    EXPECT_EQ(kit_testing::findItems(w.view().contentItem(), "dropdownPanel").size(), 1);

    owner->setProperty("shown", false);  // the owner drops the control while its list is open
    ASSERT_TRUE(QTest::qWaitFor([&] { return panels().isEmpty(); }, 5000));
    // With the control gone, no panel or closing area remains to turn this tap into a report.
    w.click(QPointF(600, 500));  // nothing left to take the tap
    EXPECT_EQ(reports(), 0);
}

TEST_F(DropdownTest, ValueIsReadOnceAndLongListsScroll) {
    ASSERT_TRUE(load(kFourItems));
    // The dropdown took value when it was created; changing mode afterwards leaves selectedValue
    // as it was.
    owner->setProperty("mode", "c");  // the owner's later value does not move the selection
    EXPECT_EQ(dropdown->property("selectedValue").toString(), "meeting");
    // 'meeting' matches none of a to d, so the field shows no label.
    EXPECT_FALSE(w.find("dropdownFieldLabel")->isVisible());  // 'meeting' names no entry here

    open();
    QQuickItem* panel = panels().first();
    // Four entries need 6 + 4 × 28 + 3 × 2 + 6 = 130 px, so the panel stops at 72 and the list
    // scrolls.
    EXPECT_EQ(panel->height(), 72);
    QQuickItem* list = kit_testing::findItem(panel, "dropdownList");
    EXPECT_GT(list->property("contentHeight").toReal(), list->height());
    // Scrolls to the end so that entry d is in view before it is clicked.
    list->setProperty("contentY", list->property("contentHeight").toReal() - list->height());
    QTest::qWait(0);
    w.clickItem(entry("d"));
    EXPECT_EQ(owner->property("reported").toString(), "d");
    EXPECT_EQ(fieldLabel(), "D");
}

// A switch that the owner may or may not follow.
QByteArray switchSnippet(bool value, bool ownerFollows) {
    // The reports are kept as a JS array that gets a new value on each report. When ownerFollows
    // is set, the owner also takes the reported value as its own.
    return QByteArray(
               "import QtQuick\nimport Tallivox\nItem { id: owner; anchors.fill: parent\n"
               "property bool on: ") +
           (value ? "true" : "false") +
           "; property var reported: []\n"
           "CommonSwitch { objectName: 'switch'; x: 50; y: 60; value: owner.on\n"
           "onChanged: v => { owner.reported = owner.reported.concat([v]);" +
           (ownerFollows ? " owner.on = v" : "") + " } } }";
}

TEST(CommonSwitchTest, TapReportsTheNegationAndShowsOnlyTheOwnersValue) {
    struct Case {
        bool value, ownerFollows;
        const char* shownAfter;
    };
    // When the owner ignores the report, the picture keeps the old value. When it follows, the
    // picture flips.
    const Case cases[] = {
        {true, false, "assets/icons/common/switch-on.svg"},
        {false, false, "assets/icons/common/switch-off.svg"},
        {true, true, "assets/icons/common/switch-off.svg"},
        {false, true, "assets/icons/common/switch-on.svg"},
    };
    QuickWindow w;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value ? "on" : "off") + (c.ownerFollows ? ", owner follows" : ""));
        QQuickItem* owner = w.load(switchSnippet(c.value, c.ownerFollows));
        ASSERT_TRUE(owner);
        QQuickItem* sw = w.find("switch");
        QQuickItem* picture = w.find("switchPicture");
        EXPECT_EQ(QuickWindow::box(sw), QRectF(50, 60, 36, 20));
        EXPECT_EQ(picture->property("path").toString(),
                  c.value ? "assets/icons/common/switch-on.svg" : "assets/icons/common/switch-off.svg");
        w.clickItem(sw);
        // The var property holds a JS array, which is read through QJSValue to get a list.
        const QVariantList reported = owner->property("reported").value<QJSValue>().toVariant().toList();
        ASSERT_EQ(reported.size(), 1);
        EXPECT_EQ(reported.first().toBool(), !c.value);
        EXPECT_EQ(picture->property("path").toString(), c.shownAfter);
        EXPECT_EQ(picture->property("status").toInt(), 1);  // Image.Ready: the picture is in the build
    }
}

}  // namespace

namespace {

// The checkbox and the switch are reached with Tab, show the kit's focus ring (3 px outside what
// they draw) and report Space as a tap; a click reports without giving focus.
TEST(KitToggleFocusTest, TabShowsTheRingAndSpaceReportsAsATap) {
    struct Case {
        const char* name;
        QByteArray control;  // with its report handler
        QRectF ring;         // in the window
    };
    const Case cases[] = {
        {"checkbox", "ImageCheckbox { objectName: 'toggle'; x: 50; y: 60; onToggled: v => owner.reports++ }",
         QRectF(48, 58, 22, 22)},
        {"switch", "CommonSwitch { objectName: 'toggle'; x: 50; y: 60; onChanged: v => owner.reports++ }",
         QRectF(47, 57, 42, 26)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh small window, so Tab starts with nothing focused.
        QuickWindow w(200, 140);
        QQuickItem* owner = w.load(
            "import QtQuick\nimport Tallivox\nItem { id: owner; anchors.fill: parent\n"
            "property int reports: 0\n" +
            c.control + " }");
        ASSERT_TRUE(owner);
        QQuickItem* toggle = w.find("toggle");
        QQuickItem* ring = kit_testing::findItem(toggle, "focusRing");
        ASSERT_TRUE(ring);
        // A click reports but leaves the focus where it was, so the ring stays hidden.
        w.clickItem(toggle);
        EXPECT_EQ(owner->property("reports").toInt(), 1);
        EXPECT_FALSE(toggle->hasActiveFocus());
        EXPECT_FALSE(ring->isVisible());

        QTest::keyClick(&w.view(), Qt::Key_Tab);
        ASSERT_TRUE(QTest::qWaitFor([&] { return toggle->hasActiveFocus(); }, 5000));
        EXPECT_TRUE(ring->isVisible());
        // The ring is 3 px outside the drawn box on each side. For the switch, (50, 60, 36, 20)
        // grows to (47, 57, 42, 26). For the checkbox, the ring (48, 58, 22, 22) surrounds 16 by
        // 16 drawn at (51, 61).
        EXPECT_EQ(QuickWindow::box(ring), c.ring);
        w.screenshot(QString("focus_ring_") + c.name);
        // Space reports once more, like a tap, bringing the count to 2.
        QTest::keyClick(&w.view(), Qt::Key_Space);
        EXPECT_EQ(owner->property("reports").toInt(), 2);
    }
}

}  // namespace
