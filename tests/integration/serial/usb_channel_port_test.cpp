// The channel's port table and the exports' table are separate, and a removed device's
// descriptors are closed in both, so a re-plugged recorder is never held by a stale one.
#include <gtest/gtest.h>

#include "fake_serial_devices.h"
#include "main_window.h"
#include "sim_helpers.h"
#include "temp_home.h"
#include "usb/usb_bridge.h"
#include "usb/usb_channel.h"
#include "usb/usb_factory.h"

using channel::makeMap;
using channel::MethodReply;
using channel::Value;
using testing_support::waitUntil;

namespace {

std::string take(char* text) {
    std::string copy = text ? text : "(null)";
    ffi_free_string(text);
    return copy;
}

}  // namespace

TEST(UsbChannelPorts, TablesAreSeparateAndRemovalClosesBoth) {
    serial_test::Simulator sim;
    const std::string path = sim.path();
    auto devices = std::make_shared<testing_support::FakeSerialDevices>();
    host::MainWindow window;
    host::installUsbMethodChannel(
        &window, std::make_shared<host::UsbFactory>(host::UsbFactory::Options{devices->factory(), "/sys"}));
    channel::MethodChannel app(window.messenger().appSide(), "native_usb_factory");
    std::vector<Value> events;
    app.setMethodCallHandler([&](const channel::MethodCall& call, const channel::MethodResult& result) {
        events.push_back(call.arguments);
        result.success();
    });
    auto call = [&](const std::string& method, Value args = {}) {
        auto future = app.invoke(method, std::move(args));
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, 10000)) << method;
        return future.result();
    };
    Value emptyWrite = makeMap({{"path", path}, {"data", ""}});

    // Opened through the channel only: the exports do not see it, and the reverse.
    EXPECT_EQ(call("open", makeMap({{"path", path}})).value, Value(true));
    EXPECT_EQ(take(ffi_send_usb_hex_data(path.c_str(), "")), "REAL_PORT_NOT_OPEN");
    EXPECT_EQ(call("close", makeMap({{"path", path}})).kind, MethodReply::Kind::Success);
    EXPECT_TRUE(ffi_open_usb(path.c_str()));
    EXPECT_EQ(call("sendUsbHexData", emptyWrite).value, Value("REAL_PORT_NOT_OPEN"));

    EXPECT_EQ(call("open", makeMap({{"path", path}})).value, Value(true));
    EXPECT_EQ(call("sendUsbHexData", emptyWrite).value, Value("REAL_SUCCESS"));  // nothing written, still success
    EXPECT_EQ(take(ffi_send_usb_hex_data(path.c_str(), "")), "REAL_SUCCESS");

    EXPECT_TRUE(call("startUsbChangedMonitor").ok());
    devices->push(path, false);
    ASSERT_TRUE(waitUntil([&] { return events.size() == 1; }));
    EXPECT_EQ(events[0], Value(makeMap({{"path", path}, {"attached", false}})));
    EXPECT_EQ(call("sendUsbHexData", emptyWrite).value, Value("REAL_PORT_NOT_OPEN"));
    EXPECT_EQ(take(ffi_send_usb_hex_data(path.c_str(), "")), "REAL_PORT_NOT_OPEN");
}
