// The host side of `native_usb_factory`: argument errors, answers on a port that is not open,
// and the hand-off of watcher events to the main thread.
#include <gtest/gtest.h>

#include <QThread>

#include "fake_serial_devices.h"
#include "main_window.h"
#include "temp_home.h"
#include "usb/usb_channel.h"
#include "usb/usb_factory.h"

using channel::makeMap;
using channel::MethodReply;
using channel::Value;
using testing_support::waitUntil;

namespace {

// Installs the host side of native_usb_factory on a MainWindow, with a UsbFactory over fake
// devices, and keeps the app-side channel the tests speak through.
struct ChannelFixture {
    // Shared with the factory, so that tests can still set present devices and push events after
    // installation.
    std::shared_ptr<testing_support::FakeSerialDevices> devices =
        std::make_shared<testing_support::FakeSerialDevices>();
    host::MainWindow window;
    // Declared after window because members are built in declaration order and this one needs
    // window's messenger.
    channel::MethodChannel app{window.messenger().appSide(), "native_usb_factory"};

    ChannelFixture() {
        host::installUsbMethodChannel(
            &window, std::make_shared<host::UsbFactory>(host::UsbFactory::Options{devices->factory(), "/sys"}));
    }

    // Waits up to ten seconds; on time-out the expectation fails and an empty reply is returned so
    // the remaining checks still run.
    MethodReply call(const std::string& method, Value args = {}) {
        auto future = app.invoke(method, std::move(args));
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, 10000)) << method;
        return future.isFinished() ? future.result() : MethodReply{};
    }
};

// Wraps a brace list as a channel list value, e.g. list({1, 256}).
Value list(std::initializer_list<Value> items) { return Value(channel::ValueList(items)); }

}  // namespace

// Each case must get INVALID_ARGS with its own message and a null value. A missing, non-text or
// non-map path gives the path message. Hex methods need text data and byte methods need integers
// from 0 to 255, so 256, -1 and 1.5 are refused. A time-out of 1<<40 gets a message of its own.
TEST(UsbChannel, RefusesMissingOrMistypedArguments) {
    ChannelFixture f;
    const std::string path = "Missing 'path'", pathOrData = "Missing 'path' or 'data'";
    struct Case {
        const char* method;
        Value args;
        std::string message;
    } cases[] = {
        {"open", Value(), path},
        {"open", makeMap({{"path", 5}}), path},
        {"close", list({"path"}), path},
        {"readUsbHexData", makeMap({{"data", "00"}}), path},
        {"readUsbBytesData", makeMap({{"path", Value()}}), path},
        {"sendUsbHexData", makeMap({{"path", "/dev/x"}}), pathOrData},
        {"sendUsbHexData", makeMap({{"data", "00"}}), pathOrData},
        {"sendUsbHexDataAndClose", makeMap({{"path", "/dev/x"}, {"data", 1}}), pathOrData},
        {"sendUsbBytesData", makeMap({{"path", "/dev/x"}, {"data", "0102"}}), pathOrData},
        {"sendUsbBytesData", makeMap({{"path", "/dev/x"}, {"data", list({1, 256})}}), pathOrData},
        {"sendUsbBytesData", makeMap({{"path", "/dev/x"}, {"data", list({-1})}}), pathOrData},
        {"sendUsbBytesData", makeMap({{"path", "/dev/x"}, {"data", list({1.5})}}), pathOrData},
        {"sendUsbHexDataAndClose", makeMap({{"path", "/dev/x"}, {"data", "00"}, {"timeout", int64_t(1) << 40}}),
         "Invalid 'timeout'"},
    };
    for (const Case& c : cases) {
        MethodReply reply = f.call(c.method, c.args);
        EXPECT_EQ(reply.kind, MethodReply::Kind::Error) << c.method;
        EXPECT_EQ(reply.errorCode, "INVALID_ARGS") << c.method;
        EXPECT_EQ(reply.errorMessage, c.message) << c.method;
        EXPECT_TRUE(reply.value.isNull()) << c.method;
    }
    // An unknown method is NotImplemented rather than an argument error.
    EXPECT_EQ(f.call("flush", makeMap({{"path", "/dev/x"}})).kind, MethodReply::Kind::NotImplemented);
}

// A port that cannot be used still gives success replies that carry values. Data that is not hex,
// such as "xy", gives REAL_WRITE_FAILED even though the port is also not open.
TEST(UsbChannel, PortFailuresAreAnswersNotErrors) {
    ChannelFixture f;
    Value noPort = makeMap({{"path", "/dev/no-such-tty"}});
    EXPECT_EQ(f.call("open", noPort).value, Value(false));
    EXPECT_TRUE(f.call("close", noPort).ok());
    EXPECT_EQ(f.call("sendUsbHexData", makeMap({{"path", "/dev/no-such-tty"}, {"data", "0d"}})).value,
              Value("REAL_PORT_NOT_OPEN"));
    EXPECT_EQ(f.call("sendUsbHexData", makeMap({{"path", "/dev/no-such-tty"}, {"data", "xy"}})).value,
              Value("REAL_WRITE_FAILED"));
    EXPECT_EQ(f.call("sendUsbBytesData", makeMap({{"path", "/dev/no-such-tty"}, {"data", list({0, 255})}})).value,
              Value("REAL_PORT_NOT_OPEN"));
    EXPECT_EQ(f.call("readUsbHexData", noPort).value, Value(""));
    EXPECT_EQ(f.call("readUsbBytesData", noPort).value, list({}));
    // A time-out that is not an integer and a trace that is not text count as absent.
    EXPECT_EQ(f.call("sendUsbHexDataAndClose",
                     makeMap({{"path", "/dev/no-such-tty"}, {"data", "0d"}, {"timeout", "soon"}, {"trace", 3}}))
                  .value,
              Value(""));
}

// Both devices already present must be reported as attached first, then the pushed changes in
// order. The handler checks that every event arrives on the main thread.
TEST(UsbChannel, DeviceEventsReachTheLibraryFromTheMainThreadInOrder) {
    ChannelFixture f;
    f.devices->setPresent({"/dev/ttyACM0", "/dev/ttyUSB1"});
    std::vector<Value> events;
    bool allOnMain = true;
    QThread* mainThread = QThread::currentThread();
    f.app.setMethodCallHandler([&](const channel::MethodCall& call, const channel::MethodResult& result) {
        allOnMain = allOnMain && QThread::currentThread() == mainThread;
        if (call.method == "onUsbDeviceChanged") events.push_back(call.arguments);
        result.success();
    });

    EXPECT_TRUE(f.call("startUsbChangedMonitor").ok());
    // Waiting for the two present devices before pushing keeps the expected order fixed.
    ASSERT_TRUE(waitUntil([&] { return events.size() == 2; }));
    f.devices->push("/dev/ttyACM0", false);
    f.devices->push("/dev/ttyACM2", true);
    ASSERT_TRUE(waitUntil([&] { return events.size() == 4; }));
    EXPECT_TRUE(f.call("stopUsbChangedMonitor").ok());

    EXPECT_EQ(events, (std::vector<Value>{makeMap({{"path", "/dev/ttyACM0"}, {"attached", true}}),
                                          makeMap({{"path", "/dev/ttyUSB1"}, {"attached", true}}),
                                          makeMap({{"path", "/dev/ttyACM0"}, {"attached", false}}),
                                          makeMap({{"path", "/dev/ttyACM2"}, {"attached", true}})}));
    EXPECT_TRUE(allOnMain);
}
