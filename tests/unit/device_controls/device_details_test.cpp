// What the device popup and the switch dialog show for a record (texts, bar fill held to 0..1,
// colours at the thresholds) and where the popup goes in the window.
#include <gtest/gtest.h>

#include <algorithm>

#include "components/device/device_details.h"
#include "components/device/device_view_logic.h"

using namespace app;

namespace {
constexpr QRgb kRed = 0xFFE24D51, kOrange = 0xFFED912F, kGreen = 0xFF26BB4E, kBlue = 0xFF0571E7;

DeviceInfoPtr record(int battery, qint64 usedMb, qint64 totalMb) {
    auto d = std::make_shared<DeviceInfo>();
    d->path = "/dev/pts/9";
    d->name = "<b>ZX8</b>";
    d->sn = "ZX8SN01";
    d->version = "1.0.3";
    d->useBattery = battery;
    d->storageUsed = usedMb;
    d->storageTotal = totalMb;
    return d;
}
}  // namespace

TEST(DeviceDetails, BatteryBarByThresholdAndHeldToItsTrack) {
    const struct {
        int percent;
        double fill;
        QRgb colour;
    } cases[] = {{0, 0, kRed},       {9, 0.09, kRed},  {10, 0.10, kOrange}, {19, 0.19, kOrange},
                 {20, 0.20, kGreen}, {100, 1, kGreen}, {-7, 0, kRed},       {250, 1, kGreen}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        DeviceDetails details;
        details.show(record(c.percent, 0, 100));
        EXPECT_DOUBLE_EQ(details.batteryFill(), c.fill);
        EXPECT_EQ(details.batteryColor().rgba(), c.colour);
        EXPECT_EQ(details.batteryText(), QStringLiteral("电量：%1%").arg(std::clamp(c.percent, 0, 100)));
    }
}

TEST(DeviceDetails, StorageBarByRatioAndHeldToItsTrack) {
    const struct {
        int used, total;
        double fill;
        QRgb colour;
    } cases[] = {{80, 100, 0.80, kBlue}, {81, 100, 0.81, kOrange}, {100, 100, 1, kRed}, {130, 100, 1, kRed},
                 {0, 0, 0, kBlue},       {5, 0, 0, kBlue},         {-5, 100, 0, kBlue}, {5, -100, 0, kBlue}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.used << "/" << c.total);
        DeviceDetails details;
        details.show(record(50, c.used, c.total));
        EXPECT_DOUBLE_EQ(details.storageFill(), c.fill);
        EXPECT_EQ(details.storageColor().rgba(), c.colour);
    }
}

TEST(DeviceDetails, TextsOfARecordAndOfNone) {
    DeviceDetails details;
    EXPECT_FALSE(details.present());
    EXPECT_EQ(details.batteryFill(), 0);
    EXPECT_EQ(details.snText(), "SN号：");
    details.show(record(87, 1200, 30000));
    EXPECT_TRUE(details.present());
    EXPECT_EQ(details.name(), "<b>ZX8</b>");  // as it came: the view shows it as plain text
    EXPECT_EQ(details.storageText(), "存储：1.17 GB / 29.30 GB");
    EXPECT_EQ(details.snText(), "SN号：ZX8SN01");
    EXPECT_EQ(details.versionText(), "软件版本：1.0.3");
    details.show(record(87, 512, 1023));
    EXPECT_EQ(details.storageText(), "存储：512.00 MB / 1023.00 MB");
    // Values beyond what a recorder can mean are held to their range, not shown as received.
    details.show(record(-7, -5, 99999999999LL));
    EXPECT_EQ(details.batteryText(), "电量：0%");
    EXPECT_TRUE(details.storageText().startsWith("存储：0.00 MB / ")) << details.storageText().toStdString();
    EXPECT_FALSE(details.storageText().contains('-')) << details.storageText().toStdString();
    details.show(record(250, 0, 100));
    EXPECT_EQ(details.batteryText(), "电量：100%");
}

TEST(DevicePopupPlacement, BesideTheAnchorAndInsideTheWindow) {
    using P = DevicePopupPosition;
    const QSizeF window(1100, 700);
    const struct {
        const char* name;
        QRectF anchor;
        P position;
        QSizeF window;
        QPointF at;
    } cases[] = {
        // The home card: 10 px above the card, no width, the card's height: 8 px below the card.
        {"bottomRight", {100, 90, 0, 36}, P::BottomRight, window, {100, 144}},
        // The rail's device entry: the popup's bottom level with the entry's.
        {"rightBottom", {20, 600, 32, 54}, P::RightBottom, window, {70, 376}},
        {"left", {900, 600, 32, 54}, P::Left, window, {614, 376}},
        {"near the right edge", {1000, 100, 0, 36}, P::BottomRight, window, {1100 - 268 - 12, 154}},
        {"near the bottom", {100, 600, 0, 36}, P::BottomRight, window, {100, 700 - 278 - 12}},
        {"never above 12 px", {20, 40, 32, 54}, P::RightBottom, window, {70, 12}},
        {"window lower than the popup", {20, 40, 32, 54}, P::RightBottom, {1100, 200}, {70, 12}},
        {"left, with no room on the left either", {100, 600, 32, 54}, P::Left, window, {12, 376}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DeviceViewLogic::popupPosition(c.anchor, c.position, c.window), c.at);
    }
    // The rail opens it to the left when fewer than 260 px remain right of its entry.
    EXPECT_EQ(DeviceViewLogic::railPosition(20, 32, 1100), P::RightBottom);
    EXPECT_EQ(DeviceViewLogic::railPosition(20, 32, 312), P::RightBottom);
    EXPECT_EQ(DeviceViewLogic::railPosition(20, 32, 311), P::Left);
}
