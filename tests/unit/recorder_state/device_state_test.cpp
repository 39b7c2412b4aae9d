// The recorder list, the selection and its stream.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "models/usb/device_info.h"
#include "store/device_state.h"

using app::DeviceInfo;
using app::DeviceInfoPtr;
using app::DeviceState;

namespace {

DeviceInfoPtr recorder(const QString& path, const QString& sn = "SN") {
    auto d = std::make_shared<DeviceInfo>();
    d->path = path;
    d->sn = sn;
    return d;
}

struct Fixture {
    DeviceState state;
    QList<DeviceInfoPtr> emitted;
    int selectionChanges = 0;
    Fixture() {
        QObject::connect(&state, &DeviceState::selectedDeviceEmitted, [this](DeviceInfoPtr d) { emitted << d; });
        QObject::connect(&state, &DeviceState::selectedDeviceChanged, [this] { ++selectionChanges; });
    }
    void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
};

}  // namespace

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

TEST(DeviceInfo, JsonFormAndCleanText) {
    DeviceInfo d;
    d.path = "/dev/ttyACM0";
    EXPECT_EQ(d.toJson().dump(),
              R"({"path":"/dev/ttyACM0","vendorId":null,"productId":null,"name":"","model":"zx8","sn":"","version":"",)"
              R"("totalBattery":100,"useBattery":0,"storageTotal":0,"storageUsed":0})");
    EXPECT_EQ(DeviceInfo::cleanText(QString("ZX8\r\nX-Injected: 1\x1b[2J") + QChar(0x2028) + "A\u00e9"),
              QString("ZX8X-Injected: 1[2JA\u00e9"));
}
