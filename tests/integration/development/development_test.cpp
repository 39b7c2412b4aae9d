// The developer page: the loopback run against the recorder simulator (every exchange logged, the
// event loop free while it runs, one run at a time), the serial-port check of the typed path, the
// switch's preference, and the page drawn offscreen with its dialog.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QQmlContext>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "application_log.h"
#include "kit/quick_fixture.h"
#include "pages/development/development_logic.h"
#include "preferences/pref.h"
#include "sim_helpers.h"
#include "utils/file_util.h"
#include "utils/log_util.h"

using app::DevelopmentLogic;
using Start = app::DevelopmentLogic::LoopbackStart;

namespace {

// Flushes first so lines still buffered reach disk, then joins every desktop_*.log in the log
// folder into one string and skips files that will not open. Counts taken on it include lines from
// earlier tests unless the caller cuts off what was already there, as the serial-port test does.
QString applicationLog() {
    app::LogUtil::flush();
    QString all;
    for (const QFileInfo& f :
         QDir(app::FileUtil::getApplicationLogPath()).entryInfoList({"desktop_*.log"}, QDir::Files)) {
        QFile file(f.absoluteFilePath());
        if (file.open(QIODevice::ReadOnly)) all += QString::fromUtf8(file.readAll());
    }
    return all;
}

// Each test points the preferences at a file in the home folder and turns the application log on;
// a value other than nullopt from initPref stops the test before it runs.
class Development : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(app::PrefUtil::initPref(QDir::home().filePath("development_prefs.json")), std::nullopt);
        testing_support::turnOnApplicationLog();
    }
};

}  // namespace

TEST_F(Development, LoopbackRunsHundredExchangesOnAWorkerAndRefusesASecondStart) {
    serial_test::Simulator sim;
    // A recorder answers on its own hardware whatever the computer's load: each exchange waits
    // only 300 ms for the answer, which a simulator descheduled on a busy machine can miss.
    sim.raiseThreadPriority();
    DevelopmentLogic logic;
    logic.onInit();
    const QString path = QString::fromStdString(sim.path());
    // The event loop keeps turning while exchanges block the worker.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5);

    ASSERT_EQ(logic.testUsbLoopback(path), Start::Started);
    EXPECT_TRUE(logic.state()->loopbackRunning());
    // The second start while running is refused as Busy; it is logged as "已有…" and not as a start,
    // so the start line is counted once.
    EXPECT_EQ(logic.testUsbLoopback(path), Start::Busy);
    // At least three exchanges are waited for, so that the queued call below lands while the run
    // is still going.
    ASSERT_TRUE(QTest::qWaitFor([&] { return logic.state()->loopbackDone() >= 3; }, 20000));
    // A queued call is served in the middle of the run.
    bool served = false;
    QMetaObject::invokeMethod(
        &logic, [&] { served = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return served; }, 1000));
    EXPECT_TRUE(logic.state()->loopbackRunning());
    // The whole run may take up to 120 s on a slow machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !logic.state()->loopbackRunning(); }, 120000));
    EXPECT_GT(ticks, 100);

    EXPECT_EQ(logic.state()->loopbackDone(), DevelopmentLogic::kLoopbackCommands);
    EXPECT_TRUE(logic.state()->loopbackStatus().contains("完成")) << logic.state()->loopbackStatus().toStdString();
    const QString log = applicationLog();
    EXPECT_EQ(log.count("开始 USB Loopback 测试，path: " + path), 1);
    // Sent, received and answered lines are each expected exactly 100 times, numbered from [0] to
    // [99].
    EXPECT_EQ(log.count("] 发送: "), 100);
    EXPECT_EQ(log.count("] 接收: "), 100);
    EXPECT_EQ(log.count("] 响应数据: "), 100) << "the simulator answers every loopback command";
    EXPECT_TRUE(log.contains("[0] 发送: ") && log.contains("[99] 响应数据: "));
    EXPECT_TRUE(log.contains(R"("opt":72028)"));
    EXPECT_EQ(log.count("USB Loopback 测试完成"), 1);
    EXPECT_TRUE(log.contains("已有 USB Loopback 测试在进行"));
    // A new run starts once the first has ended.
    EXPECT_EQ(logic.testUsbLoopback(path), Start::Started);
}

TEST_F(Development, OnlyASerialPortsDeviceNodeIsOpened) {
    serial_test::Simulator sim;
    QTemporaryDir dir;
    const QString regular = dir.filePath("port");
    // An empty regular file, which must be refused though it exists.
    QFile(regular).open(QIODevice::WriteOnly);
    const QString linkToPty = dir.filePath("pty-link");
    // A link to the simulator's terminal; the path passed is padded with a space and a tab to show
    // it is trimmed.
    QFile::link(QString::fromStdString(sim.path()), linkToPty);
    // What the log held before, so the counts below cover only this test's lines.
    const QString before = applicationLog();
    struct Case {
        QString path;
        Start start;
    } cases[] = {
        {regular, Start::NotSerialPort},          // a regular file outside /dev
        {dir.path(), Start::NotSerialPort},       // a directory
        {"/dev/pts", Start::NotSerialPort},       // a directory under /dev
        {"/dev/null", Start::NotSerialPort},      // a character device that is no terminal
        {"/dev/ptmx", Start::NotSerialPort},      // the pseudo-terminal multiplexer
        {"/dev/ttyNOPE9", Start::NotSerialPort},  // nothing there
        {"   ", Start::EmptyPath},
        {"", Start::EmptyPath},
        {" " + linkToPty + "\t", Start::Started},  // trimmed; the link leads into /dev/pts
    };
    for (const Case& c : cases) {
        // A new logic for each case, so a run started by one case cannot make the next answer
        // Busy.
        DevelopmentLogic logic;
        EXPECT_EQ(logic.startLoopbackTest(c.path), c.start) << c.path.toStdString();
        if (c.start == Start::NotSerialPort) {
            EXPECT_FALSE(logic.state()->loopbackRunning());
            EXPECT_FALSE(logic.state()->loopbackStatus().isEmpty()) << "a refusal is shown";
        }
    }
    const QString log = applicationLog().mid(before.size());
    EXPECT_EQ(log.count("开始 USB Loopback 测试"), 1) << "only the terminal was tried";
    // Six: one per NotSerialPort case; the two blank paths are refused as EmptyPath and add none
    // to this count.
    EXPECT_EQ(log.count("USB Loopback 测试未开始"), 6);
}

TEST_F(Development, SwitchIsStoredAndShownByANewPage) {
    // Both values go through, so a stored true cannot pass the false round by chance.
    for (bool value : {true, false}) {
        {
            DevelopmentLogic logic;
            logic.onInit();
            logic.setEnableRecordWithoutDevice(value);
            EXPECT_EQ(logic.state()->enableRecordWithoutDevice(), value);
        }
        DevelopmentLogic again;
        again.onInit();
        EXPECT_EQ(again.state()->enableRecordWithoutDevice(), value);
        EXPECT_EQ(app::PrefUtil::isRecorderSkipDeviceChanged(), value);
    }
    // Only the true round is checked in the log.
    EXPECT_TRUE(applicationLog().contains("enableRecordWithoutDevice updated by: true"));
}

TEST_F(Development, PageShowsTheRowsTheDialogAndTheRunsEnd) {
    serial_test::Simulator sim;
    DevelopmentLogic logic;
    logic.onInit();
    kit_testing::QuickWindow window(800, 500);
    // The names set here are the ones the loaded QML binds as logic and pageState.
    window.engine()->rootContext()->setContextProperty("devLogic", &logic);
    window.engine()->rootContext()->setContextProperty("devState", logic.state());
    ASSERT_TRUE(
        window.load("import QtQuick\nimport Tallivox\nItem { anchors.fill: parent\n"
                    "DevelopmentPage { width: 800; height: 500; logic: devLogic; pageState: devState }\n"
                    "AppOverlay {} }"));
    window.screenshot("development_page");

    // A click toggles the switch, so the expected value is the opposite of what it was, whichever
    // that is.
    const bool before = logic.state()->enableRecordWithoutDevice();
    window.clickItem(window.find("recordWithoutDeviceSwitch"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return logic.state()->enableRecordWithoutDevice() != before; }, 2000));
    EXPECT_EQ(app::PrefUtil::isRecorderSkipDeviceChanged(), !before);

    window.clickItem(window.find("loopbackRow"));
    QQuickItem* field = nullptr;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (field = window.find("loopbackPathField")) && field->isVisible(); }, 2000));
    EXPECT_EQ(field->property("placeholderText").toString(), "/dev/ttyACM0");
    window.screenshot("development_loopback_dialog");
    // A blank path: the dialog closes and an error snackbar shows at the top for 3 s.
    field->setProperty("text", "  ");
    window.clickItem(window.find("loopbackStart"));
    QQuickItem* snackbar = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (snackbar = window.find("snackbar")) != nullptr; }, 2000));
    EXPECT_EQ(kit_testing::findItem(snackbar, "snackbarTitle")->property("text"), "错误");
    EXPECT_EQ(kit_testing::findItem(snackbar, "snackbarMessage")->property("text"), "串口路径不能为空");
    EXPECT_EQ(snackbar->findChild<QObject*>("snackbarTimer")->property("interval"), 3000);
    // The snackbar sits 10 px from the window's top; no toast shows, so the error is given only
    // once.
    EXPECT_EQ(kit_testing::QuickWindow::box(snackbar).top(), 10);
    EXPECT_FALSE(window.find("toast"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QQuickItem* closed = window.find("loopbackPathField");
            return !closed || !closed->isVisible();
        },
        2000));
    window.screenshot("development_empty_path_snackbar");
    EXPECT_FALSE(logic.state()->loopbackRunning());

    window.clickItem(window.find("loopbackRow"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (field = window.find("loopbackPathField")) && field->isVisible(); }, 2000));
    // /dev/null is refused after the dialog: a status is shown and no run starts.
    field->setProperty("text", "/dev/null");
    window.clickItem(window.find("loopbackStart"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !logic.state()->loopbackStatus().isEmpty(); }, 2000));
    EXPECT_FALSE(logic.state()->loopbackRunning());

    window.clickItem(window.find("loopbackRow"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (field = window.find("loopbackPathField")) && field->isVisible(); }, 2000));
    field->setProperty("text", QString::fromStdString(sim.path()));
    // Return in the field starts the run as the start button does.
    QTest::keyClick(&window.view(), Qt::Key_Return);
    // Two exchanges done before the screenshot, so the status reads as in progress.
    ASSERT_TRUE(QTest::qWaitFor([&] { return logic.state()->loopbackDone() >= 2; }, 20000));
    window.screenshot("development_loopback_running");
    EXPECT_TRUE(window.find("loopbackStatus")->property("text").toString().contains("进行中"));
    // Leaving the page ends the run after its current exchange.
}
