/*
 * Gives a test program one private home folder and lets tests wait on conditions by running the Qt
 * event loop. The folder is created once per process and its path is remembered for temporaryHome.
 */
#include "temp_home.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <cstdlib>

namespace testing_support {
namespace {
QString& home() {
    static QString path;
    return path;
}
}  // namespace

QString useTemporaryHome() {
    // Being static, the folder is made on the first call, shared by later calls, and removed when
    // the program exits.
    static QTemporaryDir dir(QDir::tempPath() + "/tallivox-test-XXXXXX");
    home() = dir.path();
    QDir root(dir.path());
    for (const char* sub : {"config", "data", "run", "tmp"}) root.mkpath(sub);
    // Owner-only access, as the XDG base directory rules require of a runtime folder.
    QFile::setPermissions(root.filePath("run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setenv("HOME", qPrintable(dir.path()), 1);
    setenv("XDG_CONFIG_HOME", qPrintable(root.filePath("config")), 1);
    setenv("XDG_DATA_HOME", qPrintable(root.filePath("data")), 1);
    setenv("XDG_RUNTIME_DIR", qPrintable(root.filePath("run")), 1);
    return dir.path();
}

QString temporaryHome() { return home(); }

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        // done() is checked first, so a condition already true succeeds even with a zero timeout.
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

}  // namespace testing_support
