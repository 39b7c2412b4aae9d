// The serial service's parts that need no terminal: hex text, USB ids from sysfs, the watcher.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "fake_serial_devices.h"
#include "logger/logger.h"
#include "temp_home.h"
#include "usb/usb_factory.h"
#include "usb/usb_watcher.h"

using host::UsbFactory;
using testing_support::FakeSerialDevices;
namespace fs = std::filesystem;

TEST(UsbFactoryHex, ConvertsBothWaysAndRefusesNonHex) {
    EXPECT_EQ(UsbFactory::hexStringToData("0a1B2"), (UsbFactory::Bytes{0x0A, 0x1B}));  // last digit ignored
    EXPECT_EQ(UsbFactory::hexStringToData(""), UsbFactory::Bytes{});
    EXPECT_EQ(UsbFactory::hexStringToData("0g"), std::nullopt);
    EXPECT_EQ(UsbFactory::hexStringToData("0a 1b"), std::nullopt);
    EXPECT_EQ(UsbFactory::dataToHexString(UsbFactory::Bytes{0x0A, 0x1B, 0xFF, 0x00}), "0A1BFF00");
}

namespace {

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// A sysfs tree: a USB serial adapter, a built-in UART, a Bluetooth RFCOMM port, a device with a
// broken id file.
struct SysfsFixture {
    QTemporaryDir dir;
    fs::path root{dir.path().toStdString()};

    void addTerminal(const std::string& name, const std::optional<fs::path>& deviceDir) {
        fs::path node = deviceDir ? *deviceDir / "tty" / name : root / "devices/virtual/tty" / name;
        fs::create_directories(node);
        fs::create_directories(root / "class/tty");
        fs::create_directory_symlink(fs::relative(node, root / "class/tty"), root / "class/tty" / name);
        if (deviceDir) fs::create_directory_symlink(fs::relative(*deviceDir, node), node / "device");
    }

    SysfsFixture() {
        fs::path usb = root / "devices/pci0000:00/0000:00:14.0/usb1/1-2";
        writeFile(usb / "idVendor", "10d6\n");
        writeFile(usb / "idProduct", "b00a\n");
        addTerminal("ttyACM0", usb / "1-2:1.0");
        addTerminal("ttyS0", root / "devices/platform/serial8250");
        addTerminal("rfcomm0", std::nullopt);
        fs::path broken = root / "devices/pci0000:00/usb2/2-1";
        writeFile(broken / "idVendor", "zz\n");
        writeFile(broken / "idProduct", "0001\n");
        addTerminal("ttyUSB9", broken / "2-1:1.0");
    }
};

}  // namespace

TEST(UsbFactoryVidPid, ReadsTheUsbParentOfATerminal) {
    SysfsFixture sysfs;
    UsbFactory factory(UsbFactory::Options{std::make_shared<FakeSerialDevices>()->factory(), sysfs.root.string()});
    struct Case {
        const char* path;
        bool found;
        uint16_t vid, pid;
    } cases[] = {
        {"/dev/ttyACM0", true, 0x10D6, 0xB00A},
        {"/dev/ttyS0", false, 0, 0},    // built-in port, no USB parent
        {"/dev/rfcomm0", false, 0, 0},  // Bluetooth, no device at all
        {"/dev/ttyUSB9", false, 0, 0},  // id file is not hex
        {"/dev/ttyNONE", false, 0, 0},  // no such terminal
        {"/dev/..", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        uint16_t vid = 0xBEEF, pid = 0xBEEF;
        EXPECT_EQ(factory.getVidPid(c.path, &vid, &pid), c.found) << c.path;
        EXPECT_EQ(vid, c.found ? c.vid : 0xBEEF) << c.path;  // written only on success
        EXPECT_EQ(pid, c.found ? c.pid : 0xBEEF) << c.path;
    }
    uint16_t vid = 1;
    EXPECT_FALSE(factory.getVidPid(nullptr, &vid, &vid));
    EXPECT_FALSE(factory.getVidPid("/dev/ttyACM0", nullptr, &vid));
    EXPECT_FALSE(factory.getVidPid("/dev/ttyACM0", &vid, nullptr));
    EXPECT_EQ(vid, 1);
}

namespace {

struct Recorded {
    std::mutex lock;
    std::vector<std::pair<std::string, bool>> events;
    std::set<std::thread::id> threads;

    auto callback() {
        return [this](const std::string& path, bool attached) {
            std::lock_guard g(lock);
            events.emplace_back(path, attached);
            threads.insert(std::this_thread::get_id());
        };
    }
    size_t count() {
        std::lock_guard g(lock);
        return events.size();
    }
};

}  // namespace

TEST(UsbWatcher, ReportsPresentDevicesFirstThenChangesInOrder) {
    auto devices = std::make_shared<FakeSerialDevices>();
    devices->setPresent({"/dev/ttyACM0", "/dev/ttyS0"});
    // A recorder plugged in while the present devices are listed must not be lost.
    // (A raw pointer: a shared one kept by the devices' own hook would keep them alive for ever.)
    devices->duringListing([d = devices.get()] { d->push("/dev/ttyACM1", true); });
    Recorded recorded;
    host::UsbWatcher watcher(devices->factory());
    watcher.callback = recorded.callback();
    watcher.startWatching();
    watcher.startWatching();  // a second start changes nothing

    ASSERT_TRUE(testing_support::waitUntil([&] { return recorded.count() == 3; }));
    devices->push("/dev/ttyACM0", false);
    ASSERT_TRUE(testing_support::waitUntil([&] { return recorded.count() == 4; }));
    watcher.stopWatching();
    devices->push("/dev/ttyACM1", false);  // after the stop: not reported

    EXPECT_EQ(devices->calls(), (std::vector<std::string>{"startMonitor", "presentDevices"}));
    std::lock_guard g(recorded.lock);
    EXPECT_EQ(recorded.events,
              (std::vector<std::pair<std::string, bool>>{
                  {"/dev/ttyACM0", true}, {"/dev/ttyS0", true}, {"/dev/ttyACM1", true}, {"/dev/ttyACM0", false}}));
    EXPECT_EQ(recorded.threads.size(), 1u);
    EXPECT_EQ(recorded.threads.count(std::this_thread::get_id()), 0u);
}

// A stop right after the start, before, while or after the watcher's thread begins, ends that
// thread all the same, round after round. The rounds run on a thread of their own: a stop that
// never returns fails the test instead of holding up the whole run (the hung watcher is left).
TEST(UsbWatcher, AStopRightAfterTheStartEndsTheThread) {
    auto devices = std::make_shared<FakeSerialDevices>();
    devices->setPresent({"/dev/ttyACM0"});
    auto watcher = std::make_shared<host::UsbWatcher>(devices->factory());
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread rounds([watcher, done] {
        for (int round = 0; round < 300; ++round) {
            watcher->startWatching();
            // From no pause at all up to one of a millisecond.
            std::this_thread::sleep_for(std::chrono::microseconds(round % 21 * 50));
            watcher->stopWatching();
        }
        done->set_value();
    });
    if (finished.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
        rounds.detach();
        FAIL() << "stopWatching did not return";
    }
    rounds.join();
    EXPECT_FALSE(watcher->watching());
}

TEST(UsbFactoryLog, FailuresGoToTheNativeLogUnderTheServiceTag) {
    QTemporaryDir dir;
    host::Logger::shared().configure(dir.path().toStdString(), true);
    UsbFactory factory(UsbFactory::Options{std::make_shared<FakeSerialDevices>()->factory(), "/sys"});
    EXPECT_FALSE(factory.open("/dev/no-such-tty"));
    EXPECT_EQ(factory.sendUsbHexData("/dev/no-such-tty", "00"), UsbFactory::kPortNotOpen);
    uint16_t id = 0;
    EXPECT_FALSE(factory.getVidPid(nullptr, &id, &id));
    host::Logger::shared().drain();

    std::string log;
    for (const auto& entry : fs::directory_iterator(dir.path().toStdString())) {
        std::ifstream in(entry.path());
        log.append(std::istreambuf_iterator<char>(in), {});
    }
    for (const char* line : {"[UsbFactory] [ERROR] 打开串口失败: /dev/no-such-tty",
                             "[UsbFactory] [ERROR] [sendUsbBytesData] 发送失败，串口未打开: /dev/no-such-tty",
                             "[UsbFactory] [ERROR] [getVidPid] Error: Input path, vid, or pid is null."})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST(UsbFactoryLog, AWriteThatStopsHalfwayLogsTheBytesThatWentOut) {
    QTemporaryDir dir;
    host::Logger::shared().configure(dir.path().toStdString(), true);
    // A terminal whose other end never reads: its buffer fills, then the write stalls and fails.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    std::string path = ptsname(master);
    UsbFactory factory(UsbFactory::Options{std::make_shared<FakeSerialDevices>()->factory(), "/sys"});
    ASSERT_TRUE(factory.open(path));
    EXPECT_EQ(factory.sendUsbBytesData(path, UsbFactory::Bytes(1 << 20, 0x55)), UsbFactory::kWriteFailed);
    factory.close(path);
    ::close(master);
    host::Logger::shared().drain();

    std::string log;
    for (const auto& entry : fs::directory_iterator(dir.path().toStdString())) {
        std::ifstream in(entry.path());
        log.append(std::istreambuf_iterator<char>(in), {});
    }
    std::string end = "[sendUsbBytesData] [Send End] path=" + path + ", written=";
    size_t at = log.find(end);
    ASSERT_NE(at, std::string::npos) << log;
    long written = std::strtol(log.c_str() + at + end.size(), nullptr, 10);
    EXPECT_GT(written, 0) << log;
    EXPECT_LT(written, 1 << 20) << log;
    EXPECT_NE(log.find("[sendUsbBytesData] Write Failed: " + path), std::string::npos) << log;
}
