// The recorder list, the selection and its stream.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <limits>
#include <stdexcept>

#include "models/usb/device_info.h"
#include "store/device_state.h"

using app::DeviceInfo;
using app::DeviceInfoPtr;
using app::DeviceState;

namespace {

// Builds a fresh shared record holding only a path and a serial; the tests compare pointers, so
// two calls with one path give two distinct records.
DeviceInfoPtr recorder(const QString& path, const QString& sn = "SN") {
    auto d = std::make_shared<DeviceInfo>();
    d->path = path;
    d->sn = sn;
    return d;
}

// Keeps every payload of selectedDeviceEmitted in order, and counts selectedDeviceChanged
// separately, so the stream and the change notice can be told apart.
struct Fixture {
    DeviceState state;
    QList<DeviceInfoPtr> emitted;
    int selectionChanges = 0;
    Fixture() {
        QObject::connect(&state, &DeviceState::selectedDeviceEmitted, [this](DeviceInfoPtr d) { emitted << d; });
        QObject::connect(&state, &DeviceState::selectedDeviceChanged, [this] { ++selectionChanges; });
    }
    // Three event-loop turns let queued emissions arrive; without them the stream would look
    // empty, since nothing is emitted inside an update call.
    void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
};

}  // namespace

// Three updates (a, a again, null) put three entries on the stream, repeats included.
// selectedDeviceChanged fires only for a → a? no: it fires for the move to a and the move to null,
// giving 2.
TEST(DeviceState, EveryUpdateEmitsLaterAlsoTheSameRecorderAndNothing) {
    Fixture f;
    auto a = recorder("/dev/ttyACM0");
    f.state.updateDeviceList({a});
    f.state.updateSelectedDevice(a);
    EXPECT_TRUE(f.emitted.isEmpty());  // delivered in a later step
    f.state.updateSelectedDevice(a);
    f.state.updateSelectedDevice(nullptr);
    f.settle();
    EXPECT_EQ(f.emitted, (QList<DeviceInfoPtr>{a, a, nullptr}));
    EXPECT_EQ(f.selectionChanges, 2);  // observers only hear real changes
}

// With no selection made, selectedDevice() answers the first record and stores it. That fires
// selectedDeviceChanged once but puts nothing on the stream, so stream listeners never hear of
// this fallback.
TEST(DeviceState, TheGetterFallsBackToTheFirstRecorderSilently) {
    Fixture f;
    auto a = recorder("/dev/ttyACM0"), b = recorder("/dev/ttyACM1");
    f.state.updateDeviceList({a, b});
    EXPECT_EQ(f.state.selectedDevice(), a);
    EXPECT_EQ(f.state.currentSelection(), a);  // stays set
    f.settle();
    EXPECT_TRUE(f.emitted.isEmpty());
    EXPECT_EQ(f.selectionChanges, 1);
}

// A new list holding a new record at the selected path swaps it into the selection, and the stream
// stays quiet. Pointer a2 replacing a shows the record is replaced, not merely kept.
TEST(DeviceState, AReidentifiedRecordReplacesTheSelectedOne) {
    Fixture f;
    auto a = recorder("/dev/ttyACM0", "old"), b = recorder("/dev/ttyACM1");
    f.state.updateDeviceList({a, b});
    f.state.updateSelectedDevice(a);
    f.settle();
    f.emitted.clear();
    auto a2 = recorder("/dev/ttyACM0", "new");
    f.state.updateDeviceList({a2, b});
    EXPECT_EQ(f.state.currentSelection(), a2);
    f.settle();
    EXPECT_TRUE(f.emitted.isEmpty());
}

// A record with only a path set serialises its defaults: null vendor and product ids, model "zx8",
// battery total 100, zeros elsewhere.
TEST(DeviceInfo, JsonFormAndCleanText) {
    DeviceInfo d;
    d.path = "/dev/ttyACM0";
    EXPECT_EQ(d.toJson().dump(),
              R"({"path":"/dev/ttyACM0","vendorId":null,"productId":null,"name":"","model":"zx8","sn":"","version":"",)"
              R"("totalBattery":100,"useBattery":0,"storageTotal":0,"storageUsed":0})");
    // cleanText drops CR, LF, ESC and the line separator but keeps printable text, including the
    // "[2J" after the removed escape and the accented letter.
    EXPECT_EQ(DeviceInfo::cleanText(QString("ZX8\r\nX-Injected: 1\x1b[2J") + QChar(0x2028) + "A\u00e9"),
              QString("ZX8X-Injected: 1[2JA\u00e9"));
    // Bidirectional controls would reorder what the user reads.
    const QString reordered = QString("ZX8") + QChar(0x202E) + "NS" + QChar(0x200F) + QChar(0x2066) + "01" +
                              QChar(0x2069) + QChar(0x061C) + QChar(0x200E) + QChar(0x202A);
    // Every bidirectional mark, embedding and isolate here is removed, leaving the letters and
    // digits in stored order.
    EXPECT_EQ(DeviceInfo::cleanText(reordered), QString("ZX8NS01"));
}

// A recorder's answer is read in 64 bits, held to what it can mean, and refused when a text is
// oversized or a field has another type.
TEST(DeviceInfo, AnswerFieldsIn64BitsAndOversizedTextsRefused) {
    using json = nlohmann::ordered_json;
    // The values sit past 32 bits, below zero and past qint64 (2^64 − 1), beside a text, a
    // numeric-looking string and a null.
    const json answer = json::parse(R"({"storageTotal":99999999999,"batCap":4294967297,"neg":-7,
        "huge":18446744073709551615,"text":"abc","number":"12","missing":null})");
    // One integer field: the key, the 64-bit value expected from integerField, and the battery
    // percent computed from that value.
    struct IntCase {
        const char* key;
        qint64 value;
        int percent;
    };
    // The 2^64 − 1 value clamps to the qint64 maximum; null and absent keys both read as 0.
    // batteryPercent clamps into 0..100, so −7 gives 0 and each large value gives 100.
    const IntCase ints[] = {
        {"storageTotal", 99999999999LL, 100},
        {"batCap", 4294967297LL, 100},
        {"neg", -7, 0},
        {"huge", std::numeric_limits<qint64>::max(), 100},
        {"missing", 0, 0},
        {"absent", 0, 0},
    };
    for (const IntCase& c : ints) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(DeviceInfo::integerField(answer, c.key), c.value);
        EXPECT_EQ(DeviceInfo::batteryPercent(DeviceInfo::integerField(answer, c.key)), c.percent);
    }
    // No conversion across types: the string "12" is refused as an integer and a number is refused
    // as text, each by throwing. An absent text key reads as "".
    EXPECT_THROW(DeviceInfo::integerField(answer, "number"), std::runtime_error);
    EXPECT_THROW(DeviceInfo::textField(answer, "neg"), std::runtime_error);
    EXPECT_EQ(DeviceInfo::textField(answer, "text"), "abc");
    EXPECT_EQ(DeviceInfo::textField(answer, "absent"), "");

    // A serial of exactly kMaxTextChars characters is kept whole. The 10240-character one throws,
    // and the message names the key, its length and the cap, given as 256.
    const json longest{{"sn", std::string(DeviceInfo::kMaxTextChars, 'S')}};
    EXPECT_EQ(DeviceInfo::textField(longest, "sn").size(), DeviceInfo::kMaxTextChars);
    const json oversized{{"sn", std::string(10 * 1024, 'S')}};
    try {
        DeviceInfo::textField(oversized, "sn");
        ADD_FAILURE() << "a 10 kB serial number was taken";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "\"sn\" is 10240 characters long, more than 256");
    }
}
