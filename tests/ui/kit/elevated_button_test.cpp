/*
 * Tests VelmoraElevatedButton's colours by type, plain and hover state, its defaults, colours set
 * by the caller, enabling by tap action, and keyboard focus. loadButton builds one button at (100,
 * 100) and splices the caller's QML properties into it. coloursOf reads the current background,
 * border and text colours as ARGB numbers, and hover moves the pointer and waits until hovered
 * matches. Tests reuse one window and reload for each case, moving the pointer away afterwards so
 * the next button starts unhovered.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "quick_fixture.h"
#include "utils/theme_util.h"

using kit_testing::QuickWindow;

namespace {

// ARGB values as produced by QColor::rgba, so alpha is the top byte.
struct Colours {
    quint32 background, border, text;
};

Colours coloursOf(QQuickItem* button) {
    return {button->property("currentBackground").value<QColor>().rgba(),
            button->property("currentBorder").value<QColor>().rgba(),
            button->property("currentText").value<QColor>().rgba()};
}

// The properties are raw QML text placed inside the button's block. Returns nullptr when loading
// fails.
QQuickItem* loadButton(QuickWindow& w, const QByteArray& properties) {
    QQuickItem* root = w.load(
        "import QtQuick\nimport Tallivox\nItem { anchors.fill: parent\n"
        "property int taps: 0\n"
        "VelmoraElevatedButton { objectName: 'button'; x: 100; y: 100; text: '确定'\n" +
        properties + "\n} }");
    return root ? w.find("button") : nullptr;
}

void hover(QuickWindow& w, QQuickItem* button, bool on) {
    // From outside first: the pointer may rest where an earlier test left it, over the new button,
    // and a move to where it already is enters nothing.
    if (on) w.moveMouse(QPointF(5, 5));
    // Turning off moves to (5, 5), well outside the button at (100, 100).
    w.moveMouse(on ? QuickWindow::box(button).center() : QPointF(5, 5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->property("hovered").toBool() == on; }, 5000));
}

TEST(VelmoraElevatedButtonTest, ColoursByTypePlainAndHover) {
    struct Case {
        const char* type;
        bool plain, hovered;
        Colours expected;
    };
    // Plain buttons swap fill for outline: a white background with the type's colour as border and
    // text. Primary plain hovered uses that same blue at 0x14 alpha, while Danger plain hovered
    // keeps white. Info's text colour never changes.
    const Case cases[] = {
        {"Primary", false, false, {0xFF0571E7, 0xFF0571E7, 0xFFFFFFFF}},
        {"Primary", false, true, {0xFF2F91EC, 0xFF2F91EC, 0xFFFFFFFF}},
        {"Primary", true, false, {0xFFFFFFFF, 0xFF0571E7, 0xFF0571E7}},
        {"Primary", true, true, {0x140571E7, 0xFF2F91EC, 0xFF2F91EC}},
        {"Info", false, false, {0xFFE7E7E7, 0xFFE7E7E7, 0xE600040A}},
        {"Info", false, true, {0xFFD0D4D9, 0xFFD0D4D9, 0xE600040A}},
        {"Info", true, false, {0xFFFFFFFF, 0x42000A16, 0xE600040A}},
        {"Info", true, true, {0xFFF5F6F9, 0xFFBBC0C5, 0xE600040A}},
        {"Danger", false, false, {0xFFE24D51, 0xFFE24D51, 0xFFFFFFFF}},
        {"Danger", false, true, {0xFFFF5E5E, 0xFFFF5E5E, 0xFFFFFFFF}},
        {"Danger", true, false, {0xFFFFFFFF, 0xFFE24D51, 0xFFE24D51}},
        {"Danger", true, true, {0xFFFFFFFF, 0xFFFF5E5E, 0xFFFF5E5E}},
    };
    QuickWindow w;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + (c.plain ? " plain" : " filled") + (c.hovered ? " hovered" : ""));
        QQuickItem* button = loadButton(w, QByteArray("tapAction: () => {}; type: VelmoraElevatedButtonType.") +
                                               c.type + "; plain: " + (c.plain ? "true" : "false"));
        ASSERT_TRUE(button);
        hover(w, button, c.hovered);
        Colours got = coloursOf(button);
        EXPECT_EQ(got.background, c.expected.background);
        EXPECT_EQ(got.border, c.expected.border);
        EXPECT_EQ(got.text, c.expected.text);
        // Leaves the pointer outside so the next case's button starts unhovered.
        w.moveMouse(QPointF(5, 5));
    }
}

TEST(VelmoraElevatedButtonTest, DefaultsAndCallerColours) {
    QuickWindow w;
    // Without a type the info keys; the toolkit's padding and radius.
    QQuickItem* button = loadButton(w, "tapAction: () => {}");
    ASSERT_TRUE(button);
    // Without a type the button takes Info's 0xFFE7E7E7 background.
    EXPECT_EQ(coloursOf(button).background, 0xFFE7E7E7u);
    EXPECT_EQ(button->property("leftPadding").toReal(), 16);
    EXPECT_EQ(button->property("topPadding").toReal(), 5);

    // A transparent background outlined button: transparent until hovered.
    button = loadButton(w,
                        "tapAction: () => {}; type: VelmoraElevatedButtonType.Primary; plain: true; "
                        "backgroundColor: 'transparent'");
    ASSERT_TRUE(button);
    // The caller's transparent background holds until hover, which brings in the Primary plain
    // hover background 0x140571E7.
    EXPECT_EQ(coloursOf(button).background, 0x00000000u);
    hover(w, button, true);
    EXPECT_EQ(coloursOf(button).background, 0x140571E7u);
    hover(w, button, false);

    // Hover replacements, with the type's hover text colour; a label colour of its own stays.
    button = loadButton(w,
                        "tapAction: () => {}; type: VelmoraElevatedButtonType.Danger; "
                        "hoverBackgroundColor: '#123456'; hoverBorderColor: '#654321'");
    ASSERT_TRUE(button);
    hover(w, button, true);
    EXPECT_EQ(coloursOf(button).background, 0xFF123456u);
    EXPECT_EQ(coloursOf(button).border, 0xFF654321u);
    // Only background and border are replaced; the text keeps Danger's white hover colour.
    EXPECT_EQ(coloursOf(button).text, 0xFFFFFFFFu);
    hover(w, button, false);

    button = loadButton(w, "tapAction: () => {}; type: VelmoraElevatedButtonType.Primary; labelColor: '#FF0000'");
    ASSERT_TRUE(button);
    hover(w, button, true);
    EXPECT_EQ(coloursOf(button).text, 0xFFFF0000u);
    hover(w, button, false);
    // A caller's labelColor wins over the type's text colour both hovered and not.
    EXPECT_EQ(coloursOf(button).text, 0xFFFF0000u);
}

TEST(VelmoraElevatedButtonTest, TapsRunTheActionAndNoActionDisables) {
    QuickWindow w;
    QQuickItem* button = loadButton(w, "tapAction: () => parent.taps++");
    ASSERT_TRUE(button);
    QQuickItem* root = button->parentItem();
    w.clickItem(button);
    EXPECT_EQ(root->property("taps").toInt(), 1);

    // No tapAction, so the button is disabled.
    button = loadButton(w, "type: VelmoraElevatedButtonType.Primary");
    ASSERT_TRUE(button);
    root = button->parentItem();
    EXPECT_FALSE(button->isEnabled());
    w.moveMouse(QuickWindow::box(button).center());
    w.clickItem(button);
    // A short wait lets any queued tap run before the count is checked.
    QTest::qWait(50);
    EXPECT_EQ(root->property("taps").toInt(), 0);
    EXPECT_EQ(coloursOf(button).background, 0xFF0571E7u);  // the normal look, even under the pointer
}

// Reached with Tab, its focus shows as a ring, and Return, Enter and Space press it; a click gives
// no focus (and so no ring).
TEST(VelmoraElevatedButtonTest, TabFocusShowsARingAndKeysPressIt) {
    QuickWindow w;
    // busy is bound to taps > 2. The click makes taps 1, and Return, Enter and Space raise it to
    // 4: Space still counts although busy turned true at 3.
    QQuickItem* button = loadButton(w, "tapAction: () => parent.taps++; busy: parent.taps > 2");
    ASSERT_TRUE(button);
    QQuickItem* root = button->parentItem();
    QQuickItem* ring = kit_testing::findItem(button, "focusRing");
    ASSERT_TRUE(ring);
    w.clickItem(button);
    // A mouse click gives no active focus, so the ring stays hidden.
    EXPECT_FALSE(button->hasActiveFocus());
    EXPECT_FALSE(ring->isVisible());
    QTest::keyClick(&w.view(), Qt::Key_Tab);
    // Tab brings the button focus, and with it the ring.
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->hasActiveFocus(); }, 5000));
    EXPECT_TRUE(ring->isVisible());
    w.screenshot("elevated_button_focused");
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) QTest::keyClick(&w.view(), key);
    EXPECT_EQ(root->property("taps").toInt(), 4);
    // Busy: the spinner turns before the label.
    QQuickItem* spinner = kit_testing::findItem(button, "busySpinner");
    ASSERT_TRUE(spinner);
    EXPECT_TRUE(spinner->isVisible());
    w.screenshot("elevated_button_busy");
}

}  // namespace
