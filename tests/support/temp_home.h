#pragma once
// A private HOME and XDG folders for one test program, so nothing touches the user's files.
#include <QString>
#include <functional>

namespace testing_support {

// Points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR into a new temporary
// folder; returns it. Call before the Qt application is created.
QString useTemporaryHome();
// The folder chosen by useTemporaryHome.
QString temporaryHome();
// Runs the Qt event loop until `done` is true or the time runs out; true when done.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000);

}  // namespace testing_support
