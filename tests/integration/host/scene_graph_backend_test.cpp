// The window's renderer: Qt Quick's software renderer only on X11 with a software OpenGL.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QQuickWindow>
#include <memory>

#include "platform/opengl_renderer_probe.h"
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
    host::OpenGlRendererProbe none;
    host::chooseSceneGraphBackend(none);
    EXPECT_EQ(QQuickWindow::graphicsApi(), before);
}

// The renderer is asked in a child process; a child that gets no answer (here an X server that
// takes the connection and never replies) holds the start no longer than the bound, and is ended.
TEST(SceneGraphBackend, AProbeWithoutAnswerEndsAtItsBound) {
    QLocalServer silent;
    int number = 500;
    while (number < 600 && (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)) ||
                            !silent.listen(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))))
        ++number;
    if (!silent.isListening()) GTEST_SKIP() << "no X socket could be made";
    std::vector<std::unique_ptr<QLocalSocket>> taken;
    QObject::connect(&silent, &QLocalServer::newConnection, [&] {
        while (QLocalSocket* s = silent.nextPendingConnection()) taken.emplace_back(s);
    });
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("DISPLAY", QByteArray(":") + QByteArray::number(number));
    host::OpenGlRendererProbe probe = host::OpenGlRendererProbe::start();
    if (display.isNull())
        qunsetenv("DISPLAY");
    else
        qputenv("DISPLAY", display);
    ASSERT_TRUE(probe.started());
    QElapsedTimer waited;
    waited.start();
    EXPECT_EQ(probe.renderer(300), QByteArray());
    EXPECT_GE(waited.elapsed(), 300);
    EXPECT_LT(waited.elapsed(), host::OpenGlRendererProbe::kAnswerWaitMs);
    EXPECT_FALSE(probe.started()) << "the child is ended";
}

}  // namespace
