#pragma once
// The service stand-ins (accounts, business, recognition socket) as a process of their own, the
// program tools/fake_cloud, as the real services run on other machines: the work they do to read
// the audio and answer it is not the program's, and stays out of its CPU figures.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

class CloudProcess {
public:
    ~CloudProcess() {
        if (server_.state() == QProcess::NotRunning) return;
        server_.terminate();
        if (!server_.waitForFinished(5000)) server_.kill();
        server_.waitForFinished(5000);
    }

    // Saves a session for `phone` in a state file under `folder`, then serves with that state.
    bool start(const QString& folder, const QString& phone, QString* error) {
        const QString state = folder + "/fake_cloud.json";
        const QString prefs = folder + "/fake_cloud_prefs.json";
        QProcess save;
        save.setProcessChannelMode(QProcess::ForwardedChannels);
        save.start(FAKE_CLOUD_PROGRAM, {"--state", state, "--save-session", phone, "--prefs", prefs});
        if (!save.waitForFinished(20000) || save.exitStatus() != QProcess::NormalExit || save.exitCode() != 0) {
            *error = "the session could not be saved: " + save.errorString();
            return false;
        }
        QFile file(prefs);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = "no session in " + prefs;
            return false;
        }
        const QJsonObject saved = QJsonDocument::fromJson(file.readAll()).object();
        userId = saved.value("userId").toString();
        session = saved.value("session").toString();

        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server_.start(FAKE_CLOUD_PROGRAM, {"--state", state});
        const QByteArray prefix = "FAKE_CLOUD_BASE=";
        while (server_.waitForReadyRead(20000) || server_.canReadLine()) {
            if (!server_.canReadLine()) continue;
            const QByteArray line = server_.readLine().trimmed();
            if (!line.startsWith(prefix)) continue;
            baseUrl = QString::fromUtf8(line.mid(prefix.size()));
            // Nothing more is read from it: its output leaves the program's event loop alone.
            server_.closeReadChannel(QProcess::StandardOutput);
            return true;
        }
        *error = "the stand-in did not start: " + server_.errorString();
        return false;
    }

    QString baseUrl, userId, session;

private:
    QProcess server_;
};
