#pragma once
// Nothing of the user's for a benchmark that runs the host: private home and data folders, no
// desktop sound server, the offscreen platform unless one is asked for. Call before the
// application object is made; the folder lives until the program ends.
#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>

inline void usePrivateHome() {
    static QTemporaryDir home(QDir::tempPath() + "/tallivox-bench-home-XXXXXX");
    setenv("HOME", qPrintable(home.path()), 1);
    setenv("XDG_DATA_HOME", qPrintable(home.path() + "/data"), 1);
    setenv("XDG_CONFIG_HOME", qPrintable(home.path() + "/config"), 1);
    setenv("XDG_RUNTIME_DIR", qPrintable(home.path()), 1);
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
}
