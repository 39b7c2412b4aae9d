#pragma once
// A private X server (Xvfb, 1920x1080, 24 bits, no TCP) for a test or a benchmark that needs X11:
// started on the first free display number, ended with this object.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QString>
#include <optional>

#include "temp_home.h"

namespace testing_support {

class PrivateXServer {
public:
    PrivateXServer() = default;
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;
    ~PrivateXServer() {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000)) {
                process_.kill();
                process_.waitForFinished(5000);
            }
        }
    }
    // The display (":N"), or nothing when Xvfb cannot start.
    std::optional<QString> start() {
        for (int number = 90 + int(QCoreApplication::applicationPid() % 200); number < 400; ++number) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)) ||
                QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
                continue;
            const QString display = QStringLiteral(":%1").arg(number);
            process_.start(QStringLiteral("Xvfb"), {display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"});
            if (!process_.waitForStarted(5000)) return std::nullopt;
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
            if (waitUntil([&] { return QFile::exists(socket) || process_.state() == QProcess::NotRunning; }, 10000) &&
                process_.state() == QProcess::Running)
                return display;
            return std::nullopt;
        }
        return std::nullopt;
    }

private:
    QProcess process_;
};

}  // namespace testing_support
