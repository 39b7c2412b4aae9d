#pragma once
// Short notices near the top of the window: no identity, no queue; each call shows its own toast
// (or snackbar) for its time. Call on the event loop.
#include <QString>

namespace app {

class ToastUtil {
public:
    static void showSuccess(const QString& text);
    static void showInfo(const QString& text);
    static void showWarning(const QString& text, int durationMs = 1000);
    // How long a warning about a recording's files stays (a save that failed or was kept for a
    // later start): a longer text, read once.
    static constexpr int kRecordingWarningMs = 4000;
    // A bar across the top of the window with a title over its message.
    static void showSnackbar(const QString& title, const QString& message, int durationMs = 3000);
};

}  // namespace app
