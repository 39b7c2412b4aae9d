#pragma once
// The renderer the window is drawn with. On X11 without a graphics processor, OpenGL is Mesa's
// software rasteriser, and Qt Quick's OpenGL renderer draws the whole window for every frame:
// a playing transcript costs several times a bare window there. Qt Quick's software renderer
// repaints only what changed, so the window takes it in that case.
#include <QByteArray>
#include <QString>

namespace host {

class OpenGlRendererProbe;

// Whether an OpenGL renderer string names a software rasteriser (Mesa's llvmpipe, softpipe or
// swrast).
bool isSoftwareOpenGlRenderer(const QByteArray& renderer);

// Whether the window should be drawn by Qt Quick's software renderer: on X11 ("xcb") with a
// software OpenGL renderer.
bool prefersSoftwareSceneGraph(const QString& platformName, const QByteArray& openGlRenderer);

// Sets the software renderer for the windows made from now on where the above holds. It reads
// the OpenGL renderer from `probe` (started at the program's start; see opengl_renderer_probe.h)
// only on X11, and leaves the choice to the user who named a backend (QT_QUICK_BACKEND,
// QSG_RHI_BACKEND). Call after the application is made and before the first window; the probe's
// child is ended in any case.
void chooseSceneGraphBackend(OpenGlRendererProbe& probe);

}  // namespace host
