// The device controls against recorders listed by UsbService from pty simulators: the rail's
// device entry and popup, the switch dialog (confirm, cancel, a recorder removed while it is
// open), the battery refresh and the home card.
#include <QDate>
#include <QDir>
#include <QQuickWindow>
#include <QTest>

#include "../kit/quick_fixture.h"
#include "application_log.h"
#include "components/device/device_view_logic.h"
#include "components/device/multi_device_dialog_logic.h"
#include "fake_host.h"
#include "recorder_fixture.h"
#include "router/app_frame.h"
#include "router/app_router.h"

using app::DeviceInfoPtr;
using app::DeviceState;
using app::RailEntry;
using kit_testing::findItem;
using kit_testing::findItems;
using kit_testing::QuickWindow;
using recorder_test::waitUntil;

namespace {

struct DeviceControls : recorder_test::RecorderTest {
    std::unique_ptr<QuickWindow> w;

    void loadFrame(int width = 1100) {
        w = std::make_unique<QuickWindow>(width, 700);
        ASSERT_TRUE(w->load("import Tallivox\nMain {}"));
        app::AppRouter::instance()->replaceAll("/home");
        rendered();
    }
    void rendered() {
        QTest::qWait(0);
        w->view().grabWindow();
    }
    QQuickItem* find(const char* name) const { return findItem(w->view().contentItem(), name); }
    // On screen: a closed popup's items may linger until the event loop deletes them.
    bool shown(const char* name) const {
        QQuickItem* item = find(name);
        return item && item->isVisible();
    }
    // Closed (after the popup's exit transition, if the style has one).
    bool gone(const char* name) const {
        return waitUntil([&] { return !shown(name); }, 3000);
    }
    QString textOf(const char* name) const {
        QQuickItem* item = find(name);
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    }
    // A listed recorder with this name and battery.
    QString plugIn(const std::string& name, int battery = 87, const std::string& sn = {}) {
        auto& sim = recorder();
        recorder_sim::DeviceInfo info;
        info.bleName = name;
        info.sn = sn.empty() ? "SN-" + name : sn;
        info.batCap = battery;
        sim.setDeviceInfo(info);
        EXPECT_TRUE(attach(qpath(sim)));
        return qpath(sim);
    }
    void tapDeviceEntry() {
        w->clickItem(find("navIcon4"));
        rendered();
    }
    // The rail's popup, then its switch link.
    QQuickItem* openSwitchDialog() {
        tapDeviceEntry();
        if (!shown("deviceViewSwitchLink")) return nullptr;
        w->clickItem(find("deviceViewSwitchLink"));
        rendered();
        return find("multiDeviceDialog");
    }
    app::MultiDeviceDialogLogic* dialogLogic() {
        QQuickItem* dialog = find("multiDeviceDialog");
        return dialog ? dialog->property("logic").value<app::MultiDeviceDialogLogic*>() : nullptr;
    }
    int rowCount() {
        return int(findItems(w->view().contentItem(), "multiDeviceRow0").size() +
                   findItems(w->view().contentItem(), "multiDeviceRow1").size());
    }
    void closePopups() {
        w->click({600, 10});
        rendered();
    }

    FakeHost host;
};

struct Emissions {
    QList<DeviceInfoPtr> values;
    QMetaObject::Connection c;
    Emissions() {
        c = QObject::connect(&DeviceState::shared(), &DeviceState::selectedDeviceEmitted,
                             [this](DeviceInfoPtr d) { values << d; });
    }
    ~Emissions() { QObject::disconnect(c); }
};

}  // namespace

TEST_F(DeviceControls, TheRailsDeviceEntryOpensThePopupOnlyWithARecorder) {
    loadFrame();
    tapDeviceEntry();
    EXPECT_TRUE(gone("deviceViewPanel"));

    plugIn("<b>Pen</b>", 9);
    tapDeviceEntry();
    ASSERT_TRUE(shown("deviceViewPanel"));
    QQuickItem* name = find("deviceViewName");
    EXPECT_EQ(name->property("text").toString(), "<b>Pen</b>");
    EXPECT_EQ(name->property("textFormat").toInt(), Qt::PlainText);
    EXPECT_EQ(textOf("batteryText"), "电量：9%");
    EXPECT_EQ(textOf("storageText"), "存储：1.17 GB / 29.30 GB");
    EXPECT_EQ(textOf("snText"), "SN号：SN-<b>Pen</b>");
    EXPECT_EQ(textOf("versionText"), "软件版本：1.0.3");
    // Beside the entry, its bottom level with the entry's (the anchor is 20 px above it).
    const QRectF entry = QuickWindow::box(find("navIcon4"));
    EXPECT_EQ(QuickWindow::box(find("deviceViewPanel")),
              QRectF(entry.x() + entry.width() + 18, entry.y() - 20 + entry.height() - 278, 268, 278));

    // One recorder: the link is there but inert, and a tap on it keeps the popup.
    QQuickItem* link = find("deviceViewSwitchLink");
    EXPECT_TRUE(link->isVisible());
    EXPECT_FALSE(link->property("active").toBool());
    w->clickItem(link);
    rendered();
    EXPECT_TRUE(shown("deviceViewPanel"));
    EXPECT_TRUE(gone("multiDeviceDialog"));
    // A tap on the panel closes it.
    w->clickItem(find("batteryText"));
    rendered();
    EXPECT_TRUE(gone("deviceViewPanel"));

    plugIn("Second");
    tapDeviceEntry();
    EXPECT_TRUE(find("deviceViewSwitchLink")->property("active").toBool());
    w->view().grabWindow().save("device_popup_two_recorders.png");
    w->clickItem(find("deviceViewSwitchLink"));
    rendered();
    EXPECT_TRUE(gone("deviceViewPanel"));
    ASSERT_TRUE(shown("multiDeviceDialog"));
    EXPECT_EQ(rowCount(), 2);
    EXPECT_EQ(textOf("multiDeviceName"), "<b>Pen</b>");  // the main recorder is highlighted
    // The kit's list rows, the highlighted one marked; a tap moves the mark.
    auto background = [&](const char* row) { return find(row)->property("color").value<QColor>().rgba(); };
    EXPECT_EQ(find("multiDeviceRow0")->size(), QSizeF(208, 28));
    EXPECT_TRUE(waitUntil([&] { return background("multiDeviceRow0") == 0xFFE8F4FF; }));
    EXPECT_EQ(background("multiDeviceRow1"), 0xFFFFFFFF);
    w->clickItem(find("multiDeviceRow1"));
    EXPECT_EQ(textOf("multiDeviceName"), "Second");
    EXPECT_TRUE(waitUntil([&] { return background("multiDeviceRow1") == 0xFFE8F4FF; }));
    w->clickItem(find("multiDeviceRow0"));
    EXPECT_TRUE(waitUntil([&] { return background("multiDeviceRow1") == 0xFFFFFFFF; }));
    QTest::qWait(200);  // the dialog's fade-in, for the picture only
    w->view().grabWindow().save("device_switch_dialog_two_recorders.png");
}

// Escape closes the popup and the switch dialog, which opens in the middle of the window.
TEST_F(DeviceControls, EscapeClosesThePopupAndTheCentredSwitchDialog) {
    plugIn("First");
    plugIn("Second");
    loadFrame();
    tapDeviceEntry();
    ASSERT_TRUE(shown("deviceViewPanel"));
    QTest::keyClick(&w->view(), Qt::Key_Escape);
    EXPECT_TRUE(gone("deviceViewPanel"));

    QQuickItem* dialog = openSwitchDialog();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(waitUntil([&] { return dialog->isVisible() && dialog->opacity() == 1; }));
    const QPointF centre = QuickWindow::box(dialog).center();
    EXPECT_NEAR(centre.x(), 550, 0.5);
    EXPECT_NEAR(centre.y(), 350, 0.5);
    QTest::keyClick(&w->view(), Qt::Key_Escape);
    EXPECT_TRUE(gone("multiDeviceDialog"));
}

TEST_F(DeviceControls, InANarrowWindowThePopupOpensLeftOfTheEntry) {
    plugIn("Pen");
    loadFrame(300);
    tapDeviceEntry();
    QQuickItem* panel = find("deviceViewPanel");
    ASSERT_TRUE(panel);
    const QRectF entry = QuickWindow::box(find("navIcon4"));
    EXPECT_EQ(QuickWindow::box(panel).bottom(), entry.y() - 20 + entry.height());
    EXPECT_EQ(QuickWindow::box(panel).x(), 12);
    closePopups();
}

TEST_F(DeviceControls, ConfirmSelectsTheHighlightedRecorderOnceAndCancelChangesNothing) {
    testing_support::turnOnApplicationLog();
    const QString first = plugIn("First");
    const QString second = plugIn("Second");
    loadFrame();
    ASSERT_EQ(DeviceState::shared().selectedDevice()->path, first);

    // Cancel after highlighting the other recorder: nothing changes.
    ASSERT_TRUE(openSwitchDialog());
    w->clickItem(find("multiDeviceRow1"));
    EXPECT_EQ(textOf("multiDeviceName"), "Second");
    {
        Emissions emitted;
        w->clickItem(find("multiDeviceCancel"));
        rendered();
        QTest::qWait(0);
        EXPECT_TRUE(emitted.values.isEmpty());
    }
    EXPECT_TRUE(gone("multiDeviceDialog"));
    EXPECT_EQ(DeviceState::shared().selectedDevice()->path, first);

    // Confirm: selected and emitted once; the dialog closes.
    ASSERT_TRUE(openSwitchDialog());
    w->clickItem(find("multiDeviceRow1"));
    {
        Emissions emitted;
        w->clickItem(find("multiDeviceConfirm"));
        rendered();
        ASSERT_TRUE(waitUntil([&] { return !emitted.values.isEmpty(); }));
        QTest::qWait(0);
        ASSERT_EQ(emitted.values.size(), 1);
        EXPECT_EQ(emitted.values.first()->path, second);
    }
    EXPECT_TRUE(gone("multiDeviceDialog"));
    EXPECT_EQ(DeviceState::shared().currentSelection()->path, second);
    // A switch made from the rail's popup is logged.
    app::LogUtil::flush();
    QFile log(QDir(app::FileUtil::getApplicationLogPath())
                  .filePath(app::FileLogOutputBuffered::fileNameFor(QDate::currentDate())));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains("[INFO] DeviceView: 切换到设备: Second"));
    app::LogUtil::dispose();
    app::LogUtil::resetForTest();

    // Confirming the main recorder selects it again, and the stream says so.
    ASSERT_TRUE(openSwitchDialog());
    Emissions emitted;
    w->clickItem(find("multiDeviceConfirm"));
    ASSERT_TRUE(waitUntil([&] { return !emitted.values.isEmpty(); }));
    EXPECT_EQ(emitted.values.first()->path, second);
    EXPECT_EQ(find("toast"), nullptr);
}

TEST_F(DeviceControls, ARecorderRemovedWhileTheDialogIsOpenIsRefusedAndTheListReadAgain) {
    // The chosen recorder's serial number is still listed (another port): the check is by port.
    const QString first = plugIn("First");
    const QString second = plugIn("Second", 87, "SN-same");
    const QString third = plugIn("Third", 87, "SN-same");
    loadFrame();
    ASSERT_TRUE(openSwitchDialog());
    w->clickItem(find("multiDeviceRow1"));
    // The copied list does not follow removals while the dialog is open.
    app::UsbService::instance()._onDeviceChanged(second, false);
    app::UsbService::instance()._onDeviceChanged(first, false);
    settle();
    rendered();
    EXPECT_EQ(dialogLogic()->devices().size(), 3);

    Emissions emitted;
    w->clickItem(find("multiDeviceConfirm"));
    rendered();
    QTest::qWait(0);
    EXPECT_TRUE(emitted.values.isEmpty());
    QQuickItem* toast = find("toast");  // the window's own presenter shows it
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->property("text").toString(), "切换失败");
    ASSERT_TRUE(shown("multiDeviceDialog"));  // stays open with the list of now
    ASSERT_EQ(dialogLogic()->devices().size(), 1);
    EXPECT_EQ(dialogLogic()->devices().first()->path, third);
    EXPECT_EQ(textOf("multiDeviceName"), "Third");
    EXPECT_EQ(DeviceState::shared().selectedDevice()->path, third);
    closePopups();
    EXPECT_TRUE(gone("multiDeviceDialog"));
}

TEST_F(DeviceControls, AnotherRecorderOnTheChosenPortIsRefused) {
    // Recorder A leaves and B arrives on the same port while the dialog is open: confirming A must
    // not select B.
    const QString port = plugIn("Alpha", 87, "SN-A");
    plugIn("Other");
    loadFrame();
    ASSERT_TRUE(openSwitchDialog());
    w->clickItem(find("multiDeviceRow0"));
    ASSERT_EQ(dialogLogic()->devices().first()->sn, "SN-A");
    app::UsbService::instance()._onDeviceChanged(port, false);
    settle();
    recorder_sim::DeviceInfo b;
    b.bleName = "Bravo";
    b.sn = "SN-B";
    sims_.front()->setDeviceInfo(b);
    ASSERT_TRUE(attach(port));
    ASSERT_EQ(DeviceState::shared().deviceList().last()->sn, "SN-B");

    Emissions emitted;
    w->clickItem(find("multiDeviceConfirm"));
    rendered();
    QTest::qWait(0);
    EXPECT_TRUE(emitted.values.isEmpty());
    QQuickItem* toast = find("toast");
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->property("text").toString(), "切换失败");
    EXPECT_NE(DeviceState::shared().selectedDevice()->sn, "SN-B");
    closePopups();
    EXPECT_TRUE(gone("multiDeviceDialog"));
}

TEST_F(DeviceControls, ThePopupFollowsTheBatteryWhileOpenAndIgnoresALateRefresh) {
    auto& sim = recorder();
    ASSERT_TRUE(attach(qpath(sim)));
    DeviceInfoPtr device = DeviceState::shared().selectedDevice();
    app::DeviceViewLogic logic;
    logic.open();
    ASSERT_TRUE(waitUntil([&] { return app::UsbService::instance().isIdle(); }));
    EXPECT_EQ(logic.details()->batteryText(), "电量：87%");

    recorder_sim::DeviceInfo info;
    info.batCap = 42;
    sim.setDeviceInfo(info);
    int rebuilt = 0;
    QObject::connect(logic.details(), &app::DeviceDetails::changed, [&] { ++rebuilt; });
    logic.refresh();  // what the 3-second timer does
    ASSERT_TRUE(waitUntil([&] { return rebuilt == 1; }));
    EXPECT_EQ(logic.details()->batteryText(), "电量：42%");

    // A refresh that completes after the popup closed changes nothing on it.
    info.batCap = 30;
    sim.setDeviceInfo(info);
    logic.refresh();
    logic.close();
    ASSERT_TRUE(waitUntil([&] { return device->useBattery == 30; }));
    QTest::qWait(0);
    EXPECT_EQ(rebuilt, 1);
}

TEST_F(DeviceControls, TheHomeCardOpensThePopupBelowItAndSwitchesWithTwoRecorders) {
    w = std::make_unique<QuickWindow>(1100, 700);
    ASSERT_TRUE(w->load("import QtQuick\nimport Tallivox\nItem { DeviceInfoCard { x: 100; y: 90 } }"));
    rendered();
    EXPECT_FALSE(find("deviceCardInfo")->isVisible());
    EXPECT_FALSE(find("deviceCardSwitch")->isEnabled());

    plugIn("Pen");
    rendered();
    EXPECT_TRUE(find("deviceCardInfo")->isVisible());
    EXPECT_FALSE(find("deviceCardSwitch")->isEnabled());  // one recorder: inert
    w->clickItem(find("deviceCardInfo"));
    rendered();
    ASSERT_TRUE(shown("deviceViewPanel"));
    EXPECT_EQ(QuickWindow::box(find("deviceViewPanel")).topLeft(), QPointF(100, 90 + 36 + 8));
    EXPECT_FALSE(find("deviceViewSwitchLink")->isVisible());
    closePopups();

    plugIn("Second");
    rendered();
    ASSERT_TRUE(find("deviceCardSwitch")->isEnabled());
    w->clickItem(find("deviceCardSwitch"));
    rendered();
    ASSERT_TRUE(shown("multiDeviceDialog"));
    EXPECT_EQ(rowCount(), 2);
    // A tap outside closes it; nothing is selected anew.
    Emissions emitted;
    w->click({5, 5});
    rendered();
    QTest::qWait(0);
    EXPECT_TRUE(gone("multiDeviceDialog"));
    EXPECT_TRUE(emitted.values.isEmpty());
}
