#include "scene_graph_backend.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace host {

namespace {

const QString kX11 = QStringLiteral("xcb");

// The renderer of the OpenGL a window would get, or empty when there is none.
QByteArray openGlRenderer() {
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface)) return {};
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    QByteArray renderer(name ? name : "");
    context.doneCurrent();
    return renderer;
}

}  // namespace

bool isSoftwareOpenGlRenderer(const QByteArray& renderer) {
    const QByteArray name = renderer.toLower();
    return name.contains("llvmpipe") || name.contains("softpipe") || name.contains("software rasterizer") ||
           name.contains("swrast");
}

bool prefersSoftwareSceneGraph(const QString& platformName, const QByteArray& openGlRenderer) {
    return platformName == kX11 && isSoftwareOpenGlRenderer(openGlRenderer);
}

void chooseSceneGraphBackend() {
    if (QGuiApplication::platformName() != kX11) return;
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND")) return;
    if (prefersSoftwareSceneGraph(QGuiApplication::platformName(), openGlRenderer()))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

}  // namespace host
