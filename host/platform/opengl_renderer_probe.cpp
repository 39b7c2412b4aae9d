#include "opengl_renderer_probe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <cerrno>
#include <utility>

// Last: Xlib's macros (None, Bool, Status) would clash with names in the headers above. The file is
// compiled on its own for the same reason (host/CMakeLists.txt).
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

namespace host {

namespace {

// In the child: any X error or a lost connection ends it without an answer (Xlib's own handlers
// would call exit(), running the parent's exit handlers in this copy of it).
int endOnXError(Display*, XErrorEvent*) { _exit(1); }
int endOnXIoError(Display*) { _exit(1); }

// In the child: the renderer of a direct OpenGL context on the display's default screen, drawn
// into a pbuffer as an offscreen surface is; empty without one.
QByteArray askRenderer() {
    XSetErrorHandler(endOnXError);
    XSetIOErrorHandler(endOnXIoError);
    Display* display = XOpenDisplay(nullptr);
    int errorBase = 0, eventBase = 0;
    if (!display || !glXQueryExtension(display, &errorBase, &eventBase)) return {};
    const int wanted[] = {GLX_DRAWABLE_TYPE,
                          GLX_PBUFFER_BIT,
                          GLX_RENDER_TYPE,
                          GLX_RGBA_BIT,
                          GLX_RED_SIZE,
                          1,
                          GLX_GREEN_SIZE,
                          1,
                          GLX_BLUE_SIZE,
                          1,
                          None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), wanted, &count);
    if (!configs || count == 0) return {};
    GLXContext context = glXCreateNewContext(display, configs[0], GLX_RGBA_TYPE, nullptr, True);
    const int size[] = {GLX_PBUFFER_WIDTH, 1, GLX_PBUFFER_HEIGHT, 1, None};
    const GLXPbuffer surface = glXCreatePbuffer(display, configs[0], size);
    if (!context || !surface || !glXMakeContextCurrent(display, surface, surface, context)) return {};
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return name ? QByteArray(name) : QByteArray();
}

bool writeAll(int fd, const QByteArray& bytes) {
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

}  // namespace

OpenGlRendererProbe OpenGlRendererProbe::startIfUseful() {
    if (!qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("QT_QUICK_BACKEND") ||
        qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
        return {};
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb")) return {};
    return start();
}

OpenGlRendererProbe OpenGlRendererProbe::start() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return {};
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return {};
    }
    if (child == 0) {
        ::close(ends[0]);
        // The name, then the end of the pipe; nothing of the parent's exit handlers or buffers.
        _exit(writeAll(ends[1], askRenderer()) ? 0 : 1);
    }
    ::close(ends[1]);
    OpenGlRendererProbe probe;
    probe.child_ = child;
    probe.answer_ = ends[0];
    return probe;
}

OpenGlRendererProbe::OpenGlRendererProbe(OpenGlRendererProbe&& other) noexcept
    : child_(std::exchange(other.child_, -1)), answer_(std::exchange(other.answer_, -1)) {}

OpenGlRendererProbe& OpenGlRendererProbe::operator=(OpenGlRendererProbe&& other) noexcept {
    if (this != &other) {
        end();
        child_ = std::exchange(other.child_, -1);
        answer_ = std::exchange(other.answer_, -1);
    }
    return *this;
}

OpenGlRendererProbe::~OpenGlRendererProbe() { end(); }

QByteArray OpenGlRendererProbe::renderer(int waitMs) {
    if (!started()) return {};
    QByteArray name;
    bool whole = false;  // the child wrote all it had and closed the pipe
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const qint64 left = waitMs - waited.elapsed();
        if (left <= 0) break;
        pollfd ready{answer_, POLLIN, 0};
        const int n = ::poll(&ready, 1, int(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        char buffer[256];
        const ssize_t got = ::read(answer_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            whole = got == 0;
            break;
        }
        name.append(buffer, got);
    }
    int status = 0;
    // A child that wrote all has exited or is about to; one that did not answer in time is ended.
    if (!whole) ::kill(child_, SIGKILL);
    while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {}
    child_ = -1;
    ::close(std::exchange(answer_, -1));
    const bool answered = whole && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return answered ? name.trimmed() : QByteArray();
}

void OpenGlRendererProbe::end() {
    if (child_ > 0) {
        ::kill(child_, SIGKILL);
        while (::waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {}
        child_ = -1;
    }
    if (answer_ >= 0) ::close(std::exchange(answer_, -1));
}

}  // namespace host
