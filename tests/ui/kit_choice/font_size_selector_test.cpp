/*
 * Drives the font-size selector popup through a small QML screen and checks the preference it
 * leaves behind. The fixture opens a preference store in a temporary folder, then loads a header
 * whose owner opens FontSizeSelectorOverlay beside an icon. Each reported choice is recorded as
 * the tag followed by the mode, and is stored through FontSizeModeUtil. Tests read the overlay's
 * isOpen and the named panel, title, bar and buttons back, covering layout, one popup at a time,
 * each way of closing and an icon that vanishes. The last two tests call FontSizeModeUtil directly
 * against preference files.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "../kit/quick_fixture.h"
#include "components/font_size_mode_util.h"
#include "preferences/pref.h"

using app::FontSizeModeUtil;
using kit_testing::QuickWindow;

namespace {

// A header with the font-size icon; the owner stores each choice as the screens do.
const QByteArray kScreen =
    "import QtQuick\nimport Tallivox\nItem { id: owner; anchors.fill: parent\n"
    "property var picked: []; property bool iconShown: true; property QtObject overlay: FontSizeSelectorOverlay\n"
    "function open(mode, tag) { FontSizeSelectorOverlay.show(loader.item, mode, m => {\n"
    "  owner.picked = owner.picked.concat([tag + m]); FontSizeModeUtil.storeMode(m) }) }\n"
    "Loader { id: loader; active: owner.iconShown; x: 700; y: 100\n"
    "  sourceComponent: Rectangle { objectName: 'fontIcon'; width: 24; height: 24; color: ThemeUtil.getColor('black') "
    "} } }";

class FontSizeSelectorTest : public ::testing::Test {
public:
    // The store must be open before the screen loads, because every choice the screen reports is
    // written through FontSizeModeUtil.storeMode.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QString error;
        ASSERT_TRUE(app::PreferenceStore::instance().open(dir.filePath("preferences.json"), &error))
            << qPrintable(error);
        owner = w.load(kScreen);
        ASSERT_TRUE(owner);
        overlay = owner->property("overlay").value<QObject*>();
        ASSERT_TRUE(overlay);
    }
    void TearDown() override {
        // Closes any popup the test left open before the store it writes to is closed.
        if (overlay) kit_testing::call(overlay, "hide");
        app::PreferenceStore::instance().close();
    }
    // Passes the mode and tag to the screen's open(); the tag lets a test tell which open call's
    // callback reported a choice.
    void open(int mode, const QString& tag = "a") { kit_testing::call(owner, "open", {mode, tag}); }
    bool isOpen() const { return overlay->property("isOpen").toBool(); }
    QQuickItem* panel() const { return w.find("fontSizePanel"); }
    QQuickItem* button(int mode) const { return w.find("fontSizeButton_" + QString::number(mode)); }
    // The screen keeps picked as a JavaScript array, so it comes back as a QJSValue and is turned
    // into a string list.
    QStringList picked() const { return owner->property("picked").value<QJSValue>().toVariant().toStringList(); }

    QTemporaryDir dir;
    // Mutable so the const lookup helpers can search the window.
    mutable QuickWindow w;
    QQuickItem* owner = nullptr;
    QObject* overlay = nullptr;
};

// QColor::rgba packs alpha in the top byte, so a fully transparent colour reads as 0x00000000.
quint32 rgba(QQuickItem* item) { return item->property("color").value<QColor>().rgba(); }

TEST_F(FontSizeSelectorTest, PanelFollowsTheIconAndMarksTheCurrentMode) {
    open(app::FontSizeMode::Large);
    ASSERT_TRUE(isOpen());
    ASSERT_TRUE(panel());
    // The panel hangs off the icon at (700, 100): left 700 - 260 = 440, top 100 + 36 = 136, 283 by
    // 116.
    EXPECT_EQ(QuickWindow::box(panel()), QRectF(700 - 260, 100 + 36, 283, 116));
    EXPECT_EQ(w.find("fontSizeTitle")->property("text").toString(), "字号大小");
    EXPECT_EQ(rgba(w.find("fontSizeTitle")), 0xE600040Au);
    QQuickItem* bar = w.find("fontSizeBar");
    EXPECT_EQ(QuickWindow::box(bar).size(), QSizeF(234, 32));
    EXPECT_EQ(rgba(bar), 0xFFE0E3E8u);

    const char* labels[] = {"标准", "大", "超大"};
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        QQuickItem* b = button(mode);
        EXPECT_EQ(QuickWindow::box(b),
                  QRectF(QuickWindow::box(bar).x() + 2 + mode * 78, QuickWindow::box(bar).y() + 2, 74, 28));
        QQuickItem* label = kit_testing::findItem(b, "fontSizeButtonLabel");
        EXPECT_EQ(label->property("text").toString(), labels[mode]);
        const bool selected = mode == app::FontSizeMode::Large;
        EXPECT_EQ(rgba(b), selected ? 0xFFFFFFFFu : 0x00000000u);
        EXPECT_EQ(rgba(label), selected ? 0xE600040Au : 0x99000A16u);
    }
    // The close icon's 24 px box: its top-right corner 10 px out of the content area's.
    EXPECT_EQ(QuickWindow::box(w.find("fontSizeClose")), QRectF(440 + 283 - 24 + 10 - 24, 136 + 10, 24, 24));
}

TEST_F(FontSizeSelectorTest, OnePopupAtATime) {
    open(app::FontSizeMode::Large, "first:");
    open(app::FontSizeMode::Small, "second:");  // ignored, mode and action alike
    EXPECT_EQ(kit_testing::findItems(w.view().contentItem(), "fontSizePanel").size(), 1);
    EXPECT_EQ(rgba(button(app::FontSizeMode::Large)), 0xFFFFFFFFu);
    w.clickItem(button(app::FontSizeMode::Medium));
    // The tag of the first open with Medium's index 1 shows that the first call's callback is the
    // one kept, not the ignored second one.
    EXPECT_EQ(picked(), QStringList{"first:1"});
    EXPECT_FALSE(isOpen());

    kit_testing::call(overlay, "hide");  // nothing open: nothing happens
    EXPECT_FALSE(isOpen());
    open(app::FontSizeMode::Small, "third:");  // a closed popup opens again
    EXPECT_TRUE(isOpen());
}

TEST_F(FontSizeSelectorTest, WaysToCloseAndWhatTheyChoose) {
    struct Case {
        const char* name;
        std::function<void(FontSizeSelectorTest&)> act;
        QStringList picked;
        int stored;  // -1: nothing stored
    };
    const Case cases[] = {
        {"a mode", [](auto& t) { t.w.clickItem(t.button(app::FontSizeMode::Small)); }, {"a0"}, 0},
        {"the mode already chosen", [](auto& t) { t.w.clickItem(t.button(app::FontSizeMode::Large)); }, {"a2"}, 2},
        {"close icon", [](auto& t) { t.w.clickItem(t.w.find("fontSizeClose")); }, {}, -1},
        {"outside the panel", [](auto& t) { t.w.click(QPointF(50, 600)); }, {}, -1},
        {"panel but no button",
         [](auto& t) { t.w.click(QuickWindow::box(t.panel()).bottomLeft() + QPointF(5, -5)); },
         {},
         -1},
        {"hide from elsewhere", [](auto& t) { kit_testing::call(t.overlay, "hide"); }, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty record and no stored mode, so a stored value of -1 means
        // the action stored nothing.
        owner->setProperty("picked", QVariantList());
        app::PreferenceStore::instance().remove("fontSizeMode");
        open(app::FontSizeMode::Large);
        ASSERT_TRUE(isOpen());
        c.act(*this);
        EXPECT_EQ(picked(), c.picked);
        const bool panelTap = QByteArray(c.name) == "panel but no button";
        // Only the tap on the panel's empty area leaves the popup open; that case hides it
        // afterwards, because the next case's open would otherwise be ignored.
        EXPECT_EQ(isOpen(), panelTap);
        EXPECT_EQ(app::PrefUtil::getInt("fontSizeMode").value_or(-1), c.stored);
        if (panelTap) kit_testing::call(overlay, "hide");
    }
}

TEST_F(FontSizeSelectorTest, IconGoneHidesThePanelUntilATapClosesTheLayer) {
    open(app::FontSizeMode::Small);
    ASSERT_TRUE(panel()->isVisible());
    owner->setProperty("iconShown", false);  // the screen changes by itself
    // The Loader removes the icon when iconShown goes false, and the test waits up to 5 s for that
    // removal.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.find("fontIcon") == nullptr; }, 5000));
    EXPECT_TRUE(isOpen());
    EXPECT_FALSE(panel()->isVisible());
    owner->setProperty("iconShown", true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.find("fontIcon") != nullptr; }, 5000));
    open(app::FontSizeMode::Medium);  // ignored: the old layer still stands
    EXPECT_FALSE(panel()->isVisible());
    // Any tap closes the hidden panel's layer, and nothing is chosen.
    w.click(QPointF(700, 500));
    EXPECT_FALSE(isOpen());
    EXPECT_TRUE(picked().isEmpty());
}

// Any stored value outside 0 to 2, or one that is not a number, reads as Small with 14 px text,
// the same as having no file.
TEST(FontSizeModeUtilTest, StoredModeAndTextSize) {
    struct Case {
        const char* stored;  // the preference file's text, nullptr for no file
        int mode, pixelSize;
    };
    const Case cases[] = {
        {nullptr, app::FontSizeMode::Small, 14},
        {R"({"fontSizeMode": 0})", app::FontSizeMode::Small, 14},
        {R"({"fontSizeMode": 1})", app::FontSizeMode::Medium, 20},
        {R"({"fontSizeMode": 2})", app::FontSizeMode::Large, 24},
        // Not a mode's index: read as the default instead of indexing past the three.
        {R"({"fontSizeMode": 3})", app::FontSizeMode::Small, 14},
        {R"({"fontSizeMode": -1})", app::FontSizeMode::Small, 14},
        {R"({"fontSizeMode": "large"})", app::FontSizeMode::Small, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "absent");
        // A fresh folder per case means a file written by one case is never read by the next.
        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.json");
        if (c.stored) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.stored);
        }
        QString error;
        ASSERT_TRUE(app::PreferenceStore::instance().open(path, &error)) << qPrintable(error);
        EXPECT_EQ(FontSizeModeUtil::storedMode(), c.mode);
        EXPECT_EQ(FontSizeModeUtil::textPixelSize(FontSizeModeUtil::storedMode()), c.pixelSize);
        // The store is closed on every pass so the next case can open its own file.
        app::PreferenceStore::instance().close();
    }
}

TEST(FontSizeModeUtilTest, StoresOnlyModes) {
    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(app::PreferenceStore::instance().open(dir.filePath("preferences.json"), &error));
    EXPECT_TRUE(FontSizeModeUtil::storeMode(app::FontSizeMode::Medium));
    // An index past the three modes is refused and leaves the stored 1 in place.
    EXPECT_FALSE(FontSizeModeUtil::storeMode(3));
    EXPECT_EQ(app::PrefUtil::getInt("fontSizeMode"), 1);
    app::PreferenceStore::instance().close();
    // Reopened from the file: the index survives.
    ASSERT_TRUE(app::PreferenceStore::instance().open(dir.filePath("preferences.json"), &error));
    EXPECT_EQ(FontSizeModeUtil::storedMode(), app::FontSizeMode::Medium);
    app::PreferenceStore::instance().close();
}

}  // namespace
