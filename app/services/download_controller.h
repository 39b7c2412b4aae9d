#pragma once
// The observable progress of a package download as the update window shows it. The window and
// the updater share the instance registered in the dependency registry.
#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace app {

namespace DownloadStatusEnum {
Q_NAMESPACE
QML_NAMED_ELEMENT(DownloadStatus)
// Not started (or cancelled), running, finished and verified, failed.
enum Value { Init, Downloading, Completed, Error };
Q_ENUM_NS(Value)
}  // namespace DownloadStatusEnum
using DownloadStatus = DownloadStatusEnum::Value;

class DownloadController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the registered controller is handed over")
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(qint64 timeLeftSeconds READ timeLeftSeconds NOTIFY changed)
    Q_PROPERTY(QString timeLeftText READ timeLeftText NOTIFY changed)
    Q_PROPERTY(int status READ statusValue NOTIFY changed)
public:
    using QObject::QObject;
    double progress() const { return progress_; }
    qint64 timeLeftSeconds() const { return timeLeft_; }
    QString timeLeftText() const { return timeLeftText_; }
    DownloadStatus status() const { return status_; }
    int statusValue() const { return status_; }

    // Limited to 0..1.
    void updateProgress(double fraction);
    void updateTimeLeft(qint64 seconds);
    // "" under one second, "剩余下载时间: 59 秒", "剩余下载时间: 1 分 1 秒".
    QString formattedTimeLeft() const;
    void updateStatus(DownloadStatus status);
    void updateDownLoadFinished();

signals:
    void changed();

private:
    double progress_ = 0;
    qint64 timeLeft_ = 0;
    QString timeLeftText_;
    DownloadStatus status_ = DownloadStatus::Init;
};

}  // namespace app
