// The hover input field and container with real clicks, keys and pastes: the focus-then-error
// rule, the messages, the input filter, the eye toggle and the clear button.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include "quick_fixture.h"
#include "utils/theme_util.h"

using kit_testing::QuickWindow;

namespace {

// The tests compare theme key names read from the field's borderKey property, not colours. The
// drawn colour is checked once, against the theme.
const char* const kNormal = "auth_page_input_border";
const char* const kHover = "settings_page_blue_border";
const char* const kFocus = "auth_page_blue";
const char* const kError = "auth_page_input_error";

// The field under test at (40, 40) and a plain text input below it that takes the focus away.
QQuickItem* loadField(QuickWindow& w, const QByteArray& properties) {
    // The properties are spliced into the snippet as raw QML, so they must be valid property
    // assignments separated by semicolons.
    QQuickItem* root = w.load(
        "import QtQuick\nimport Tallivox\nItem { anchors.fill: parent\n"
        "HoverInputField { objectName: 'field'; x: 40; y: 40; width: 300\n" +
        properties +
        "\n}\n"
        "TextInput { objectName: 'other'; x: 40; y: 300; width: 300; height: 30 }\n}");
    // Null when the snippet fails to load; the errors are then on stderr.
    return root ? w.find("field") : nullptr;
}

QString key(QQuickItem* field) { return field->property("borderKey").toString(); }
QString message(QQuickItem* field) { return field->property("errorText").toString(); }
// The field's inner text input, which receives the clicks and keys.
QQuickItem* input(QuickWindow& w) { return w.find("input"); }

void focusField(QuickWindow& w) {
    w.clickItem(input(w));
    ASSERT_TRUE(QTest::qWaitFor([&] { return input(w)->hasActiveFocus(); }, 5000));
}
// Clicking the other input takes the focus away. The pointer then leaves both items so that hover
// cannot mask the error border.
void blurField(QuickWindow& w) {
    w.clickItem(w.find("other"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !input(w)->hasActiveFocus(); }, 5000));
    w.moveMouse(QPointF(600, 600));
}
void type(QuickWindow& w, const QString& text) {
    // Each character is sent as a Latin-1 key, which is enough for the ASCII digits and letters
    // typed here.
    for (QChar c : text) QTest::keyClick(&w.view(), c.toLatin1());
}
void paste(QuickWindow& w, const QString& text) {
    // The field's input filter, not the clipboard, decides how much of the pasted text is kept.
    QGuiApplication::clipboard()->setText(text);
    QTest::keySequence(&w.view(), QKeySequence::Paste);
}

}  // namespace

TEST(HoverInputFieldTest, PhoneFieldShowsErrorsOnlyAfterItHadTheFocus) {
    QuickWindow w;
    QQuickItem* field = loadField(w, "hintText: '请输入手机号'; digitsOnly: true; maxLength: 11");
    ASSERT_TRUE(field);
    // Never focused: normal border and no message although the text is empty.
    EXPECT_EQ(key(field), kNormal);
    EXPECT_EQ(message(field), "");

    focusField(w);
    // The click left the pointer on the field; moving it away keeps the border at the focus key
    // instead of hover.
    w.moveMouse(QPointF(600, 600));
    EXPECT_EQ(key(field), kFocus);
    type(w, "1380");
    EXPECT_EQ(key(field), kFocus);  // failing text, but no error while focused
    EXPECT_EQ(message(field), "");

    blurField(w);
    EXPECT_EQ(key(field), kError);
    EXPECT_EQ(message(field), "手机号格式不正确，请重新输入");
    // Checks the colour actually drawn by the inner box, not only the key name.
    EXPECT_EQ(w.find("box")->property("border").value<QObject*>()->property("color").value<QColor>().rgba(),
              app::ThemeUtil::getColor(kError).rgba());

    w.screenshot("hover_input_phone_error");
    // The pointer on the field: the hover colour, the message stays.
    w.moveMouse(QuickWindow::box(field).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return key(field) == kHover; }, 5000));
    EXPECT_EQ(message(field), "手机号格式不正确，请重新输入");

    // Emptied: the empty-number message; a valid number: normal border, message cleared by the focus.
    focusField(w);
    // Select-all then Backspace empties the field, which gives the empty-number message instead of
    // the format message.
    QTest::keyClick(&w.view(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&w.view(), Qt::Key_Backspace);
    blurField(w);
    EXPECT_EQ(message(field), "请输入手机号");
    focusField(w);
    type(w, "13800000000");
    blurField(w);
    EXPECT_EQ(key(field), kNormal);
    EXPECT_EQ(message(field), "");
}

TEST(HoverInputFieldTest, PasswordMessagesByRule) {
    struct Case {
        bool strict;
        QString typed;
        const char* border;
        QString message;
    };
    // In login mode (strict false), only an empty password gets a message; other failures show the
    // border alone. In strict mode, "abcdefg" passes the 6-16 length but uses one kind of
    // character, so it fails the two-of-three rule; "abc#12" has letters, digits and a special
    // character, so it passes.
    const Case cases[] = {
        {false, "abc", kError, ""},  // the login screen shows the border only
        {false, "", kError, "请输入密码"},
        {false, "abc123", kNormal, ""},
        {true, "abc", kError, "请输入6-16位密码"},
        {true, "abcdefg", kError, "密码需满足“包含字母、数字、特殊字符的2种”"},
        {true, "", kError, "请输入6-16位密码"},
        {true, "abc#12", kNormal, ""},
    };
    QuickWindow w;
    // One window serves every case, and each loadField replaces the previous field.
    for (const Case& c : cases) {
        SCOPED_TRACE((c.strict ? "strict '" : "login '") + c.typed.toStdString() + "'");
        QQuickItem* field =
            loadField(w, QByteArray("isPassword: true; obscureText: true; maxLength: 16; strictPassword: ") +
                             (c.strict ? "true" : "false"));
        ASSERT_TRUE(field);
        focusField(w);
        type(w, c.typed);
        blurField(w);
        EXPECT_EQ(key(field), c.border);
        EXPECT_EQ(message(field), c.message);
        if (c.strict && c.typed == "abcdefg") w.screenshot("hover_input_password_error");
    }
}

TEST(HoverInputFieldTest, TypedAndPastedTextKeepsWhatTheFieldAccepts) {
    struct Case {
        const char* properties;
        QString typed, pasted, expected;
    };
    // Example for the first case: typing "1a3" keeps "13", and the paste adds the digits
    // 80000000099. Thirteen digits are cut to 11, which gives "13800000000". In the third case, 4
    // + 18 characters are cut to the first 16.
    const Case cases[] = {
        {"digitsOnly: true; maxLength: 11", "1a3", "8-0000 0000 99x", "13800000000"},
        {"digitsOnly: true; maxLength: 6", "", "code: 975310!", "975310"},
        {"isPassword: true; maxLength: 16", "Pass", "word#1234567890123", "Password#1234567"},
    };
    QuickWindow w;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.properties);
        QQuickItem* field = loadField(w, c.properties);
        ASSERT_TRUE(field);
        focusField(w);
        type(w, c.typed);
        paste(w, c.pasted);
        EXPECT_EQ(field->property("text").toString(), c.expected);
        // The cursor ends right after the kept text.
        EXPECT_EQ(input(w)->property("cursorPosition").toInt(), c.expected.size());
    }
}

TEST(HoverInputFieldTest, EyeToggleAndClearButton) {
    QuickWindow w;
    QQuickItem* field = loadField(w, "isPassword: true; obscureText: true");
    ASSERT_TRUE(field);
    QQuickItem* eye = w.find("eyeToggle");
    // Password echo mode is 2; Normal, checked below, is 0.
    EXPECT_EQ(input(w)->property("echoMode").toInt(), 2);  // TextInput.Password
    EXPECT_EQ(eye->property("path").toString(), "assets/images/auth/close_eye.png");
    w.clickItem(eye);
    EXPECT_FALSE(field->property("obscure").toBool());
    EXPECT_EQ(input(w)->property("echoMode").toInt(), 0);
    // The click left the pointer on the eye, so it shows the hovered open picture until the
    // pointer moves off.
    EXPECT_EQ(eye->property("path").toString(), "assets/images/auth/open_eye_hover.png");  // pointer on it
    w.moveMouse(QPointF(600, 600));
    EXPECT_EQ(eye->property("path").toString(), "assets/images/auth/open_eye.png");

    field = loadField(w, "digitsOnly: true; maxLength: 11");
    ASSERT_TRUE(field);
    QQuickItem* clear = w.find("clearButton");
    // The clear button is hidden while the text is empty and appears after the first character.
    EXPECT_FALSE(clear->isVisible());
    focusField(w);
    type(w, "1");
    EXPECT_TRUE(clear->isVisible());
    w.clickItem(clear);
    EXPECT_EQ(field->property("text").toString(), "");
    EXPECT_FALSE(clear->isVisible());
    EXPECT_TRUE(input(w)->hasActiveFocus());  // the tap took no focus
}

TEST(HoverContainerTest, OwnersErrorShowsOnlyAfterTheFocusAndFocusIsReported) {
    QuickWindow w;
    QQuickItem* root = w.load(
        "import QtQuick\nimport Tallivox\nItem { anchors.fill: parent\n"
        "property var reports: []\n"
        "HoverContainer { objectName: 'frame'; x: 40; y: 40; hasError: true\n"
        "  onFocusChange: (f) => reports.push(f)\n"
        "  TextInput { objectName: 'inner'; anchors.fill: parent } }\n"
        "TextInput { objectName: 'other'; x: 40; y: 300; width: 300; height: 30 }\n}");
    ASSERT_TRUE(root);
    QQuickItem* frame = w.find("frame");
    // The container's default height when nothing sets it.
    EXPECT_EQ(frame->height(), 41);
    EXPECT_EQ(key(frame), kNormal);  // an error before any focus stays hidden
    w.clickItem(w.find("inner"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return key(frame) == kFocus; }, 5000));
    w.clickItem(w.find("other"));
    w.moveMouse(QPointF(600, 600));
    ASSERT_TRUE(QTest::qWaitFor([&] { return key(frame) == kError; }, 5000));
    // Clearing hasError restores the normal key at once, with no wait.
    frame->setProperty("hasError", false);
    EXPECT_EQ(key(frame), kNormal);
    // One report on gaining focus and one on losing it, in that order.
    EXPECT_EQ(root->property("reports").toList(), QVariantList({true, false}));
}

TEST(ImageCheckboxTest, ReportsTheNegatedValueAndDrawsByState) {
    QuickWindow w;
    QQuickItem* root = w.load(
        "import QtQuick\nimport Tallivox\nItem { anchors.fill: parent\n"
        "property var reports: []\n"
        "ImageCheckbox { objectName: 'box'; x: 40; y: 40; onToggled: (v) => reports.push(v) } }");
    ASSERT_TRUE(root);
    QQuickItem* box = w.find("box");
    EXPECT_EQ(box->property("shownImage").toString(), "assets/images/auth/uncheck.svg");
    w.clickItem(box);
    // Clicked while unchecked with the pointer still on it: the hover picture.
    EXPECT_EQ(box->property("shownImage").toString(), "assets/images/auth/hovercheck.svg");
    EXPECT_EQ(root->property("reports").toList(), QVariantList({true}));
    // The checkbox only reports the negated value; checked changes only when the owner sets it.
    EXPECT_FALSE(box->property("checked").toBool());  // the owner keeps the value
    box->setProperty("checked", true);
    EXPECT_EQ(box->property("shownImage").toString(), "assets/images/auth/checked.svg");
    w.clickItem(box);
    // Now checked, so the negation reported is false.
    EXPECT_EQ(root->property("reports").toList(), QVariantList({true, false}));
}
