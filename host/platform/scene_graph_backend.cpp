/*
 * Decides whether Qt Quick windows use the software scene graph. It does so only on X11, only when
 * the user named no backend, and only when the probed OpenGL renderer is a software rasteriser.
 */
#include "scene_graph_backend.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <utility>

#include "opengl_renderer_probe.h"

namespace host {

namespace {

const QString kX11 = QStringLiteral("xcb");

}  // namespace

bool isSoftwareOpenGlRenderer(const QByteArray& renderer) {
    // Lower-cased first, so "LLVMpipe" still matches.
    const QByteArray name = renderer.toLower();
    return name.contains("llvmpipe") || name.contains("softpipe") || name.contains("software rasterizer") ||
           name.contains("swrast");
}

bool prefersSoftwareSceneGraph(const QString& platformName, const QByteArray& openGlRenderer) {
    return platformName == kX11 && isSoftwareOpenGlRenderer(openGlRenderer);
}

void chooseSceneGraphBackend(OpenGlRendererProbe& probe) {
    OpenGlRendererProbe asked = std::move(probe);  // its child ends here, answered or not
    if (QGuiApplication::platformName() != kX11) return;
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND")) return;
    // renderer() waits up to kAnswerWaitMs; an empty answer matches no software name and keeps the
    // default.
    if (prefersSoftwareSceneGraph(QGuiApplication::platformName(), asked.renderer()))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

}  // namespace host
