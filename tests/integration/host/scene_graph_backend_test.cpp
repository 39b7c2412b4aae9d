// The window's renderer: Qt Quick's software renderer only on X11 with a software OpenGL.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickWindow>

#include "platform/scene_graph_backend.h"

namespace {

TEST(SceneGraphBackend, SoftwareRendererOnlyOnX11WithSoftwareOpenGl) {
    struct Case {
        const char* platform;
        QByteArray renderer;
        bool software;
    };
    const Case cases[] = {
        {"xcb", "llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"xcb", "softpipe", true},
        {"xcb", "Software Rasterizer", true},
        {"xcb", "Mesa DRI swrast", true},
        {"xcb", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"xcb", "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"xcb", "NVIDIA GeForce GTX 1650/PCIe/SSE2", false},
        {"xcb", "", false},  // no OpenGL at all: Qt's own choice stands
        {"wayland", "llvmpipe (LLVM 15.0.6, 256 bits)", false},
        {"offscreen", "llvmpipe (LLVM 15.0.6, 256 bits)", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::prefersSoftwareSceneGraph(QString::fromLatin1(c.platform), c.renderer), c.software)
            << c.platform << " " << c.renderer.constData();
}

// Off X11 nothing is asked of OpenGL and the renderer stays Qt's choice.
TEST(SceneGraphBackend, LeavesTheRendererOffX11) {
    ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const auto before = QQuickWindow::graphicsApi();
    host::chooseSceneGraphBackend();
    EXPECT_EQ(QQuickWindow::graphicsApi(), before);
}

}  // namespace
