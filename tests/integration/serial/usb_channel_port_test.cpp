// The channel's port table and the exports' table are separate, and a removed device's
// descriptors are closed in both, so a re-plugged recorder is never held by a stale one. A device
// that the exports' I/O finds gone is reported removed through the channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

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

// Without device events (containers, minimal systems) an unplugged recorder is noticed by the
// I/O that fails on it: each way of talking to it (or of opening its vanished device node) reports
// one removal, as the watcher would, and
// the system's own removal afterwards is not reported twice.
TEST(UsbChannelPorts, FailedIoOnAnUnpluggedRecorderIsReportedAsItsRemovalOnce) {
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
    auto started = app.invoke("startUsbChangedMonitor", Value());
    ASSERT_TRUE(waitUntil([&] { return started.isFinished(); }));
    // Removals of `path` among the events from `from` on (an unplugged terminal's path is reused).
    auto removalsOf = [&](const std::string& path, size_t from) {
        return std::count(events.begin() + qsizetype(from), events.end(),
                          Value(makeMap({{"path", path}, {"attached", false}})));
    };
    const std::string info = serial_test::toHex(serial_test::infoCommand(7));

    struct Case {
        const char* name;
        bool unplugFirst;  // else the recorder goes away instead of answering
        std::function<std::string(const char* path)> call;
        std::string answer;
    } cases[] = {
        {"write", true, [&](const char* p) { return take(ffi_send_usb_hex_data(p, info.c_str())); },
         "REAL_WRITE_FAILED"},
        {"read", true, [&](const char* p) { return take(ffi_read_usb_hex_data(p)); }, ""},
        {"open", true,
         [&](const char* p) {
             ffi_close_usb(p);
             return std::string(ffi_open_usb(p) ? "open" : "not open");
         },
         "not open"},
        {"write and read", false,
         [&](const char* p) {
             recorder_sim::Bytes frame = serial_test::infoCommand(8);
             return take(ffi_send_usb_bytes_and_read_usb_hex(p, frame.data(), int32_t(frame.size())));
         },
         ""},
        {"exchange", false,
         [&](const char* p) { return take(ffi_send_usb_hex_data_and_close(p, info.c_str(), 300, "t")); }, ""},
    };
    std::vector<std::string> paths;
    std::vector<std::unique_ptr<serial_test::Simulator>> sims;  // kept, so no row reuses a path
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serial_test::Simulator& sim = *sims.emplace_back(std::make_unique<serial_test::Simulator>());
        sim.checkViolations = false;
        const std::string path = sim.path();
        paths.push_back(path);
        const size_t from = events.size();
        ASSERT_TRUE(ffi_open_usb(path.c_str()));
        if (c.unplugFirst)
            sim.unplug();
        else
            sim.addFault({recorder_sim::Fault::Target::AnyFrame, 0, recorder_sim::FaultKind::Unplug});
        EXPECT_EQ(c.call(path.c_str()), c.answer);
        ASSERT_TRUE(waitUntil([&] { return removalsOf(path, from) == 1; }));
        // The stale descriptor is closed: later calls fail at once and report nothing more.
        EXPECT_EQ(take(ffi_send_usb_hex_data(path.c_str(), info.c_str())), "REAL_PORT_NOT_OPEN");
        EXPECT_EQ(take(ffi_read_usb_hex_data(path.c_str())), "");
        EXPECT_EQ(events.size(), from + 1);
    }

    // The system's removal of a path already reported is not reported again; an arrival is, and
    // the path can then be lost anew.
    const std::string& last = paths.back();
    const Value arrival(makeMap({{"path", last}, {"attached", true}}));
    const Value removal(makeMap({{"path", last}, {"attached", false}}));
    devices->push(last, false);
    devices->push(last, true);
    devices->push(last, false);
    ASSERT_TRUE(
        waitUntil([&] { return events.size() >= 2 && events.back() == removal && events.end()[-2] == arrival; }));
    EXPECT_EQ(events.size(), std::size(cases) + 2);
}
