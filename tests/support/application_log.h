#pragma once
// Turns the library's file log on in the test's private home, for tests that read what was logged.
// Header only: the test programs that use it link the library themselves.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "utils/file_util.h"
#include "utils/log_util.h"

namespace testing_support {

inline void turnOnApplicationLog() {
    QDir().mkpath(QFileInfo(app::FileUtil::getFlagFilePath()).absolutePath());
    QFile flag(app::FileUtil::getFlagFilePath());
    if (flag.open(QIODevice::WriteOnly | QIODevice::Truncate)) flag.write(R"({"log_enable": 1})");
    flag.close();
    app::LogUtil::init(app::FileUtil::getApplicationLogPath());
}

}  // namespace testing_support
