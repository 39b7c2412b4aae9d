// Pictures are decoded at the size they are shown, device pixels included, never larger than
// their own pixels.
#include <gtest/gtest.h>

#include "components/asset_images.h"
#include "quick_fixture.h"

using namespace app;

TEST(AssetImages, DecodeSizeFollowsTheShownSize) {
    struct Case {
        const char* path;
        qreal width, height, ratio;
        QSize expected;  // invalid: the picture's own size
    } cases[] = {
        {"assets/icons/common/icon_info.png", 24, 24, 1, QSize(24, 24)},  // a 48 px picture drawn at 24
        {"assets/icons/common/icon_info.png", 24, 24, 2, QSize()},        // exactly its own pixels
        {"assets/icons/common/icon_info.png", 30, 30, 2, QSize()},        // drawn larger: never upscaled
        {"assets/images/auth/auth_bg.png", 1100, 700, 1, QSize()},        // the 960 x 600 background
        {"assets/images/home/device-info.png", 410, 410, 1.5, QSize(615, 615)},
        {"assets/icons/home/down.svg", 12, 12, 1, QSize(12, 12)},  // SVG: always the shown size
        {"assets/icons/home/down.svg", 12.5, 12, 2, QSize(25, 24)},
        {"assets/icons/common/icon_info.png", 0, 24, 1, QSize()},  // not laid out yet
        {"assets/icons/no_such_picture.png", 24, 24, 1, QSize()},
        {"", 24, 24, 1, QSize()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AssetImages::decodeSize(c.path, c.width, c.height, c.ratio), c.expected)
            << c.path << " " << c.width << "x" << c.height << " @" << c.ratio;
}

TEST(AssetIcon, LoadsPicturesAtTheShownSizeNeverLarger) {
    kit_testing::QuickWindow window;
    const qreal ratio = window.view().devicePixelRatio();
    struct Case {
        const char* qml;
        QSize shown, own;  // own: empty for SVG, which has no pixels of its own
    } cases[] = {
        // The login background fills the window: decoded once at its own 960 x 600.
        {"AssetIcon { anchors.fill: parent; fillMode: Image.PreserveAspectCrop;"
         " path: \"assets/images/auth/auth_bg.png\" }",
         QSize(1100, 700), QSize(960, 600)},
        {"AssetIcon { width: 24; height: 24; path: \"assets/icons/common/icon_info.png\" }", QSize(24, 24),
         QSize(48, 48)},
        {"AssetIcon { width: 410; height: 410; fillMode: Image.PreserveAspectFit;"
         " path: \"assets/images/home/device-info.png\" }",
         QSize(410, 410), QSize(820, 820)},
        {"AssetIcon { width: 16; height: 16; path: \"assets/icons/home/down.svg\" }", QSize(16, 16), QSize()},
    };
    for (const Case& c : cases) {
        QQuickItem* root =
            window.load(QByteArray("import QtQuick\nimport Tallivox\nItem { anchors.fill: parent; ") + c.qml + " }");
        ASSERT_NE(root, nullptr) << c.qml;
        QQuickItem* icon = root->childItems().value(0);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->property("status").toInt(), 1) << c.qml;  // Image.Ready
        // Decoded at the device pixels it covers, never past its own pixels.
        QSize loaded = (QSizeF(c.shown) * ratio).toSize();
        if (!c.own.isEmpty() && (loaded.width() >= c.own.width() || loaded.height() >= c.own.height())) loaded = c.own;
        EXPECT_EQ(QSizeF(icon->implicitWidth(), icon->implicitHeight()).toSize(), loaded) << c.qml << " @" << ratio;
    }
    window.screenshot("asset_icons");
}

TEST(RoundedPicture, CutsTheCornersOfAnOpaquePicture) {
    kit_testing::QuickWindow window(200, 120);
    // The login background is opaque to its corners; drawn on black with and without a radius.
    QQuickItem* root = window.load(
        "import QtQuick\nimport Tallivox\nRectangle { anchors.fill: parent; color: \"black\"\n"
        "RoundedPicture { objectName: 'rounded'; x: 10; y: 10; width: 60; height: 60; radius: 12;"
        " path: \"assets/images/auth/auth_bg.png\" }\n"
        "RoundedPicture { objectName: 'square'; x: 100; y: 10; width: 60; height: 60;"
        " path: \"assets/images/auth/auth_bg.png\" } }");
    ASSERT_NE(root, nullptr);
    const QImage shot = window.view().grabWindow();
    const qreal ratio = shot.devicePixelRatio();
    auto at = [&](qreal x, qreal y) { return shot.pixelColor(QPointF(x * ratio, y * ratio).toPoint()); };
    const QColor black(Qt::black);
    for (QPointF corner : {QPointF(11, 11), QPointF(68, 11), QPointF(11, 68), QPointF(68, 68)})
        EXPECT_EQ(at(corner.x(), corner.y()), black) << corner.x() << "," << corner.y();
    EXPECT_NE(at(40, 40), black);   // the picture inside
    EXPECT_NE(at(40, 11), black);   // and along its edges between the corners
    EXPECT_NE(at(101, 11), black);  // no radius: square corners
    window.screenshot("rounded_picture");
}
