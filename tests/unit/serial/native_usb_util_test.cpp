// The library's bindings of the host's serial functions: by-name lookup in the process, ownership
// of every text the host returns, missing names, and the device-change channel.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <cstring>
#include <mutex>
#include <thread>

#include "channel/method_channel.h"
#include "temp_home.h"
#include "usb/usb_bridge.h"
#include "utils/host_channels.h"
#include "utils/native_usb_util.h"

using app::NativeUsbUtil;
using testing_support::waitUntil;

namespace {

// Host functions wrapped to count calls and to see every text pointer in and out.
namespace spy {
// Guards returned, freed, hostCalls and nullResults; each spy that touches them takes it first.
std::mutex lock;
// returned holds each text the host gave the library, and freed holds each pointer the library
// gave back to freeString, both in call order, so the test can compare the two lists directly.
std::vector<void*> returned, freed;
// Counts every call that goes through track or open, which lets a test prove that the host was
// never reached.
int hostCalls = 0;
// When set, track frees the host's text itself and hands the library a null pointer, as if the
// host had answered nothing.
bool nullResults = false;
// Set by exchange so a test can read the time-out the library chose.
int32_t lastTimeout = 0;
// Names listed here resolve to null in lookup, as if the process lacked them.
std::set<std::string> missing;

// Counts the call, then either records the text for the later comparison with freed or, under
// nullResults, releases it here so that nothing leaks while the library sees null.
char* track(char* text) {
    std::lock_guard g(lock);
    ++hostCalls;
    if (nullResults) {
        ffi_free_string(text);
        return nullptr;
    }
    returned.push_back(text);
    return text;
}
// Each text spy forwards its arguments unchanged to the real host function and passes the result
// through track.
char* sendHex(const char* p, const char* h) { return track(ffi_send_usb_hex_data(p, h)); }
char* readHex(const char* p) { return track(ffi_read_usb_hex_data(p)); }
char* exchange(const char* p, const char* h, int32_t t, const char* trace) {
    lastTimeout = t;
    return track(ffi_send_usb_hex_data_and_close(p, h, t, trace));
}
char* bytesAndRead(const char* p, const uint8_t* b, int32_t n) {
    return track(ffi_send_usb_bytes_and_read_usb_hex(p, b, n));
}
// open returns a bool and no text, so it is only counted.
bool open(const char* p) {
    std::lock_guard g(lock);
    ++hostCalls;
    return ffi_open_usb(p);
}
// The pointer is recorded under the lock, but the real free runs after the lock is released.
void freeString(char* text) {
    {
        std::lock_guard g(lock);
        freed.push_back(text);
    }
    ffi_free_string(text);
}
// This is the resolver handed to the library. A name in missing, or a name not in the table, gives
// null. Close and vid/pid map straight to the real functions, uncounted.
void* lookup(const char* name) {
    if (missing.count(name)) return nullptr;
    static const std::map<std::string, void*> table = {
        {"ffi_send_usb_hex_data", reinterpret_cast<void*>(&sendHex)},
        {"ffi_read_usb_hex_data", reinterpret_cast<void*>(&readHex)},
        {"ffi_send_usb_hex_data_and_close", reinterpret_cast<void*>(&exchange)},
        {"ffi_send_usb_bytes_and_read_usb_hex", reinterpret_cast<void*>(&bytesAndRead)},
        {"ffi_open_usb", reinterpret_cast<void*>(&open)},
        {"ffi_free_string", reinterpret_cast<void*>(&freeString)},
        {"ffi_close_usb", reinterpret_cast<void*>(&ffi_close_usb)},
        {"ffi_get_vid_pid", reinterpret_cast<void*>(&ffi_get_vid_pid)},
    };
    auto it = table.find(name);
    return it == table.end() ? nullptr : it->second;
}
}  // namespace spy

// Installs spy::lookup for the scope of one test and hands the library an empty lookup when the
// test ends.
struct SpyLookup {
    SpyLookup() { NativeUsbUtil::setSymbolLookupForTest(spy::lookup); }
    ~SpyLookup() { NativeUsbUtil::setSymbolLookupForTest({}); }
};

// A path no terminal exists at, so every operation takes its not-open branch.
const QString kNoPort = QStringLiteral("/dev/no-such-tty");

}  // namespace

// No spy is installed here, so the library binds the real functions itself. check runs once on the
// main thread and once on a new thread, and must give the same answers both times.
TEST(NativeUsbUtil, BindsTheHostFunctionsByNameInEachThread) {
    auto check = [] {
        EXPECT_FALSE(NativeUsbUtil::open(kNoPort).result());
        EXPECT_EQ(NativeUsbUtil::sendUsbHexData(kNoPort, "aaff").result(), QString("REAL_PORT_NOT_OPEN"));
        EXPECT_EQ(NativeUsbUtil::readUsbHexData(kNoPort).result(), QString(""));
        EXPECT_EQ(NativeUsbUtil::sendUsbBytesDataAndReadUsbHexData(kNoPort, QByteArray("\x01", 1)).result(),
                  QString("REAL_PORT_NOT_OPEN"));
        EXPECT_EQ(NativeUsbUtil::getVidPid(kNoPort).result(), std::nullopt);
        NativeUsbUtil::close(kNoPort).waitForFinished();
    };
    check();
    std::thread worker(check);
    worker.join();

    QString trace = NativeUsbUtil::newTraceId();
    // The id must be eight lower-case hex digits, a dash and one more hex digit.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]$").match(trace).hasMatch()) << trace.toStdString();
}

// For each of the four text-returning calls, the host's pointer must be freed exactly once. Under
// nullResults, sendUsbHexData and sendUsbHexDataAndClose give nullopt, while the two reads give an
// empty string.
TEST(NativeUsbUtil, EveryHostTextIsFreedOnceAndNullResultsFallBack) {
    SpyLookup spyLookup;
    EXPECT_EQ(NativeUsbUtil::sendUsbHexData(kNoPort, "00").result(), QString("REAL_PORT_NOT_OPEN"));
    EXPECT_EQ(NativeUsbUtil::readUsbHexData(kNoPort).result(), QString(""));
    EXPECT_EQ(NativeUsbUtil::sendUsbHexDataAndClose(kNoPort, "00", "trace-1").result(), QString(""));
    // 300 is the time-out passed when the caller gives none.
    EXPECT_EQ(spy::lastTimeout, 300);
    EXPECT_EQ(NativeUsbUtil::sendUsbBytesDataAndReadUsbHexData(kNoPort, QByteArray(3, '\x13')).result(),
              QString("REAL_PORT_NOT_OPEN"));
    {
        std::lock_guard g(spy::lock);
        EXPECT_EQ(spy::returned.size(), 4u);
        // Four calls give four texts; equal lists mean each text was freed once, in the same
        // order.
        EXPECT_EQ(spy::freed, spy::returned);
        spy::returned.clear();
        spy::freed.clear();
        spy::nullResults = true;
    }
    EXPECT_EQ(NativeUsbUtil::sendUsbHexData(kNoPort, "00").result(), std::nullopt);
    EXPECT_EQ(NativeUsbUtil::readUsbHexData(kNoPort).result(), QString(""));
    EXPECT_EQ(NativeUsbUtil::sendUsbHexDataAndClose(kNoPort, "00", "t").result(), std::nullopt);
    EXPECT_EQ(NativeUsbUtil::sendUsbBytesDataAndReadUsbHexData(kNoPort, QByteArray(1, '\0')).result(), QString(""));
    std::lock_guard g(spy::lock);
    // Only null pointers reached the library, so it freed nothing.
    EXPECT_TRUE(spy::freed.empty());
    spy::nullResults = false;
}

// With ffi_open_usb missing, open throws. With ffi_free_string missing, a text call also throws
// before calling the host. An empty byte list returns without any host call, so hostCalls stays
// unchanged.
TEST(NativeUsbUtil, AMissingNameFailsTheOperationBeforeTheHostIsCalled) {
    SpyLookup spyLookup;
    spy::missing = {"ffi_open_usb", "ffi_free_string"};
    int callsBefore = spy::hostCalls;
    EXPECT_THROW(NativeUsbUtil::open(kNoPort).result(), app::NativeUsbBindingError);
    // The host's text could not be handed back: the host is not called at all.
    EXPECT_THROW(NativeUsbUtil::readUsbHexData(kNoPort).result(), app::NativeUsbBindingError);
    // An empty byte list needs no host.
    EXPECT_EQ(NativeUsbUtil::sendUsbBytesDataAndReadUsbHexData(kNoPort, {}).result(), QString(""));
    EXPECT_EQ(spy::hostCalls, callsBefore);

    // Looked up again at the next use.
    spy::missing.clear();
    // The failed lookup is not remembered: the names resolve again, and open reaches the host
    // once.
    EXPECT_FALSE(NativeUsbUtil::open(kNoPort).result());
    EXPECT_EQ(spy::hostCalls, callsBefore + 1);
}

// The test plays the host on native_usb_factory; its handler accepts only the first
// startUsbChangedMonitor and answers UNAVAILABLE after that.
TEST(NativeUsbUtil, DeviceChangesArriveThroughTheChannel) {
    QObject context;
    channel::Messenger messenger(&context);
    channel::MethodChannel host(messenger.hostSide(), "native_usb_factory");
    app::HostChannels::install(&messenger.appSide());

    bool started = false;
    host.setMethodCallHandler([&](const channel::MethodCall& call, const channel::MethodResult& result) {
        if (call.method != "startUsbChangedMonitor") return result.notImplemented();
        if (started) return result.error("UNAVAILABLE", "Instance not available");
        started = true;
        result.success();
    });
    std::vector<std::pair<QString, bool>> changes;
    NativeUsbUtil::listenToUsbChanges(
        [&](const QString& path, bool attached) { changes.emplace_back(path, attached); });

    auto first = NativeUsbUtil::startUsbChangedMonitor();
    ASSERT_TRUE(waitUntil([&] { return first.isFinished(); }));
    EXPECT_TRUE(first.result().ok());
    auto second = NativeUsbUtil::startUsbChangedMonitor();
    ASSERT_TRUE(waitUntil([&] { return second.isFinished(); }));
    EXPECT_EQ(second.result().errorCode, "UNAVAILABLE");

    using channel::makeMap;
    std::vector<channel::MethodReply> replies;
    auto send = [&](const char* method, channel::Value args) {
        host.invokeMethod(method, std::move(args), [&](const channel::MethodReply& r) { replies.push_back(r); });
    };
    send("onUsbDeviceChanged", makeMap({{"path", "/dev/ttyACM0"}, {"attached", false}}));
    send("onUsbDeviceChanged", makeMap({{"path", 1}, {"attached", true}}));
    send("onUsbDeviceChanged", makeMap({{"path", "/dev/ttyACM1"}}));
    send("onUsbDeviceChanged", channel::Value("/dev/ttyACM1"));
    send("somethingElse", makeMap({{"path", "/dev/ttyACM2"}, {"attached", true}}));
    ASSERT_TRUE(waitUntil([&] { return replies.size() == 5; }));

    // Only a map with a text path and a bool attached reaches the listener. A numeric path, a
    // missing attached, or non-map arguments get error replies, while an unknown method gets a
    // null success.
    EXPECT_EQ(changes, (std::vector<std::pair<QString, bool>>{{"/dev/ttyACM0", false}}));
    EXPECT_TRUE(replies[0].ok() && replies[0].value.isNull());
    for (int i : {1, 2, 3}) EXPECT_EQ(replies[size_t(i)].kind, channel::MethodReply::Kind::Error) << i;
    EXPECT_TRUE(replies[4].ok() && replies[4].value.isNull());
}
