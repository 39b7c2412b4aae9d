/*
 * Routes native_usb_factory method calls to the UsbFactory held by the MainWindow. Each call first
 * checks that the window and its factory still exist. handleUsbCall then reads the arguments map
 * and calls the matching factory method, answering INVALID_ARGS for missing or bad arguments and
 * notImplemented for unknown methods. Device arrivals and removals arrive on the watcher's thread
 * and are re-posted to the main thread before they reach the library.
 */
#include "usb_channel.h"

#include <QCoreApplication>
#include <QPointer>
#include <limits>

#include "exported_usb_factory.h"
#include "factory/channels.h"
#include "logger/logger.h"
#include "main_window.h"
#include "simulated_serial_devices.h"
#include "usb_factory.h"

namespace host {
namespace {

using channel::MethodCall;
using channel::MethodResult;
using channel::Value;

constexpr const char* kMissingPath = "Missing 'path'";
constexpr const char* kMissingPathOrData = "Missing 'path' or 'data'";
// Used when sendUsbHexDataAndClose gets no 'timeout'.
constexpr int64_t kDefaultExchangeTimeoutMs = 500;

// A list of integers 0..255, or nothing.
std::optional<UsbFactory::Bytes> byteList(const Value* value) {
    // Any item that is not an integer in 0..255 refuses the whole list, e.g. [1, 256] gives
    // nothing rather than one byte.
    if (!value || !value->isList()) return std::nullopt;
    UsbFactory::Bytes bytes;
    bytes.reserve(value->asList().size());
    for (const Value& item : value->asList()) {
        if (!item.isInt() || item.asInt() < 0 || item.asInt() > 255) return std::nullopt;
        bytes.push_back(uint8_t(item.asInt()));
    }
    return bytes;
}

Value toList(const UsbFactory::Bytes& bytes) {
    channel::ValueList list;
    list.reserve(bytes.size());
    // Each byte widens to int for the channel's integer values.
    for (uint8_t b : bytes) list.emplace_back(int(b));
    return Value(std::move(list));
}

void handleUsbCall(const std::shared_ptr<UsbFactory>& shared, QPointer<MainWindow> weak, const MethodCall& call,
                   const MethodResult& result) {
    UsbFactory& factory = *shared;
    const std::string& m = call.method;
    if (m == "startUsbChangedMonitor") {
        // The recorder's traffic goes through the exports: a device that their I/O finds gone is
        // reported here, as this watcher reports removals.
        std::weak_ptr<UsbFactory> watching = shared;
        // Installed on every start call, even when the factory's watcher is already running and
        // keeps its earlier callback.
        setExportedPortLostListener([watching](const std::string& path) {
            if (auto factory = watching.lock()) factory->reportPortLost(path);
        });
        factory.startUsbChangedMonitor([weak](const std::string& path, bool attached) {
            // On the watcher's thread: the exports' descriptor of a removed device is stale too.
            if (!attached) closeExportedPortAfterRemoval(path);
            Value event(channel::makeMap({{"path", path}, {"attached", attached}}));
            // Queued onto the application's main thread; the event is captured by value, so it
            // does not depend on the watcher's string.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weak, event] {
                    // The window or its channel may be gone when the queued call runs, and then
                    // the event is dropped.
                    if (weak && weak->usbChannel) weak->usbChannel->invokeMethod("onUsbDeviceChanged", event);
                },
                Qt::QueuedConnection);
        });
        result.success();
        return;
    }
    if (m == "stopUsbChangedMonitor") {
        factory.stopUsbChangedMonitor();
        result.success();
        return;
    }

    const Value& args = call.arguments;
    // Arguments that are not a string-keyed map leave path empty, so every path-taking method
    // answers INVALID_ARGS.
    bool argsOk = args.isStringKeyedMap();
    std::optional<std::string> path = argsOk ? args.stringAt("path") : std::nullopt;
    auto pathOnly = [&](auto&& run) {
        if (!path) return result.error("INVALID_ARGS", kMissingPath);
        run(*path);
    };

    if (m == "open") {
        pathOnly([&](const std::string& p) { result.success(factory.open(p)); });
    } else if (m == "close") {
        pathOnly([&](const std::string& p) {
            factory.close(p);
            result.success();
        });
    } else if (m == "sendUsbHexData") {
        auto data = argsOk ? args.stringAt("data") : std::nullopt;
        if (!path || !data) return result.error("INVALID_ARGS", kMissingPathOrData);
        result.success(factory.sendUsbHexData(*path, *data));
    } else if (m == "sendUsbHexDataAndClose") {
        auto data = argsOk ? args.stringAt("data") : std::nullopt;
        if (!path || !data) return result.error("INVALID_ARGS", kMissingPathOrData);
        // An absent timeout gives 500 ms and values outside int32_t are refused. Zero or negative
        // values pass on, and then the factory reads nothing and answers the empty text.
        int64_t timeout = args.intAt("timeout").value_or(kDefaultExchangeTimeoutMs);
        if (timeout < std::numeric_limits<int32_t>::min() || timeout > std::numeric_limits<int32_t>::max())
            return result.error("INVALID_ARGS", "Invalid 'timeout'");
        // The trace is optional and empty when absent.
        std::string trace = args.stringAt("trace").value_or(std::string());
        result.success(factory.sendUsbHexDataAndClose(*path, *data, int32_t(timeout), trace));
    } else if (m == "sendUsbBytesData") {
        auto data = argsOk ? byteList(args.find("data")) : std::nullopt;
        if (!path || !data) return result.error("INVALID_ARGS", kMissingPathOrData);
        result.success(factory.sendUsbBytesData(*path, *data));
    } else if (m == "readUsbBytesData") {
        pathOnly([&](const std::string& p) { result.success(toList(factory.readBytesData(p))); });
    } else if (m == "readUsbHexData") {
        pathOnly([&](const std::string& p) { result.success(factory.readHexData(p)); });
    } else {
        result.notImplemented();
    }
}

}  // namespace

void installUsbMethodChannel(MainWindow* window, std::shared_ptr<UsbFactory> factory) {
    // The window holds one reference to the factory, and the handler takes another for each call.
    window->usbFactory = std::move(factory);
    window->usbChannel = std::make_unique<channel::MethodChannel>(window->messenger().hostSide(), "native_usb_factory");
    // The QPointer becomes null when the window is destroyed, so the handler answers UNAVAILABLE
    // instead of touching a freed window.
    QPointer<MainWindow> weak(window);
    window->usbChannel->setMethodCallHandler([weak](const MethodCall& call, const MethodResult& result) {
        if (!weak || !weak->usbFactory) {
            result.error("UNAVAILABLE", "Instance not available");
            return;
        }
        // Held for the call, so the instance outlives its operation.
        std::shared_ptr<UsbFactory> factory = weak->usbFactory;
        handleUsbCall(factory, weak, call, result);
    });
}

void registerUsbMethodChannel(MainWindow* window) {
    // Development builds may add a simulated recorder's terminal to the system's devices.
    for (const SimulatedSerialDevice& device : loadSimulatedSerialDevicesFromEnvironment())
        Logger::shared().info("UsbFactory", "simulated recorder at %s (%04x:%04x)", device.path.c_str(),
                              unsigned(device.ids.vid), unsigned(device.ids.pid));
    // The environment's devices are added before the factory is built, so they are in the list
    // from the first presentDevices call.
    UsbFactory::Options options;
    // The factory builds its device source through this callable; the udev source is wrapped so
    // that simulated terminals are listed among the present devices.
    options.deviceSource = [] { return withSimulatedSerialDevices(makeUdevSerialDeviceSource()); };
    installUsbMethodChannel(window, std::make_shared<UsbFactory>(std::move(options)));
}

}  // namespace host
