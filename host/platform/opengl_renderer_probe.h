#pragma once
// The name of the OpenGL renderer a window on X11 would get, asked in a short child process: the
// driver that answers (Mesa's llvmpipe is most of LLVM) stays in the process that loads it, some
// 55 MiB, though the window may then be drawn without OpenGL. The child is forked at the start of
// the program, before any thread, and asks while the program makes its application; the program
// reads the answer when it must choose, before its first window.
#include <sys/types.h>

#include <QByteArray>

namespace host {

class OpenGlRendererProbe {
public:
    // Bound of the wait for the child's answer: a driver that takes longer is taken as none.
    static constexpr int kAnswerWaitMs = 3000;

    // Forks the child when the answer may matter: an X display named, and neither a platform other
    // than X11 nor a renderer named by the user (QT_QPA_PLATFORM, QT_QUICK_BACKEND,
    // QSG_RHI_BACKEND). Call it before the program starts any thread.
    static OpenGlRendererProbe startIfUseful();
    // Forks the child unconditionally (it asks the display in DISPLAY).
    static OpenGlRendererProbe start();

    OpenGlRendererProbe() = default;
    OpenGlRendererProbe(OpenGlRendererProbe&& other) noexcept;
    OpenGlRendererProbe& operator=(OpenGlRendererProbe&& other) noexcept;
    OpenGlRendererProbe(const OpenGlRendererProbe&) = delete;
    OpenGlRendererProbe& operator=(const OpenGlRendererProbe&) = delete;
    // A child still asking is ended.
    ~OpenGlRendererProbe();

    // Whether a child was started (and not yet read).
    bool started() const { return child_ > 0; }
    // The renderer's name, waiting for it up to `waitMs`; empty when there is no OpenGL on the
    // display, the child failed or did not answer in time, or none was started. Ends the child.
    QByteArray renderer(int waitMs = kAnswerWaitMs);

private:
    void end();

    pid_t child_ = -1;
    int answer_ = -1;  // the read end of the child's pipe
};

}  // namespace host
