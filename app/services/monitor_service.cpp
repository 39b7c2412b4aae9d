/*
 * Records resource usage to monitor.log in the application log directory. actuator prepares the
 * file and starts a 5 s timer. Each timeout runs cycle, which asks the native side for usage and,
 * when the reply arrives, appends one timestamped line.
 */
#include "monitor_service.h"

#include <QDir>
#include <QFile>

#include "config/config.h"
#include "utils/app_paths.h"
#include "utils/clock.h"
#include "utils/file_util.h"
#include "utils/guarded_future.h"
#include "utils/log_util.h"
#include "utils/native_application_util.h"

namespace app {

MonitorService& MonitorService::instance() {
    static MonitorService service;
    return service;
}

QString MonitorService::monitorFilePath() const { return FileUtil::getApplicationLogPath() + "/monitor.log"; }

// Does nothing while logging is off. Each call empties an existing log, so lines from an earlier
// run are dropped. The timer is configured only when it is not already running, and
// UniqueConnection keeps a repeated connect from linking cycle twice.
void MonitorService::actuator() {
    if (!Config::logEnable()) return;
    QString path = monitorFilePath();
    AppPaths::makePrivatePath(QFileInfo(path).absolutePath());
    if (QFile::exists(path)) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.close();
    }
    AppPaths::makePrivateFile(path);
    if (!timer_.isActive()) {
        timer_.setInterval(5000);
        connect(&timer_, &QTimer::timeout, this, &MonitorService::cycle, Qt::UniqueConnection);
        timer_.start();
    }
    LogUtil::info("monitorService", "MonitorService started, writing to: " + path);
}

void MonitorService::cycle() {
    thenWhileAlive(NativeApplicationUtil::getResourceUsage(), this, [this](const channel::MethodReply& reply) {
        // An error reply is logged and nothing is written for that cycle. A reply whose value is
        // not a string is written as "unknown".
        if (reply.kind == channel::MethodReply::Kind::Error) {
            LogUtil::warning("monitorService", "Resource usage failed: " + QString::fromStdString(reply.describe()));
            return;
        }
        QString usage =
            reply.value.isString() ? QString::fromStdString(reply.value.asString()) : QStringLiteral("unknown");
        QString line = "[" + Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + "] " + usage + "\n";
        QFile file(monitorFilePath());
        // The file is reopened for every line in append mode with private permissions. An open
        // failure, a failed write or a failed flush each log a warning with the file's error text.
        bool opened = file.open(QIODevice::WriteOnly | QIODevice::Append, AppPaths::kPrivateFile);
        if (!opened || file.write(line.toUtf8()) < 0 || !file.flush())
            LogUtil::warning("monitorService", "Resource usage failed: " + file.errorString());
    });
}

}  // namespace app
