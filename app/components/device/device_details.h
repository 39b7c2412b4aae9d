#pragma once
// The rows that the device popup and the switch dialog show for one recorder: battery, storage,
// serial number and software version, with the bars' fill and colour. Recorder text is handed to
// QML as it came (QML shows it as plain text); fills are held to 0..1 whatever the recorder says.
#include <QColor>
#include <QObject>
#include <QQmlEngine>

#include "models/usb/device_info.h"

namespace app {

class DeviceDetails : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the device controls")
    Q_PROPERTY(bool present READ present NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString path READ path NOTIFY changed)
    Q_PROPERTY(QString batteryText READ batteryText NOTIFY changed)
    Q_PROPERTY(double batteryFill READ batteryFill NOTIFY changed)
    Q_PROPERTY(QColor batteryColor READ batteryColor NOTIFY changed)
    Q_PROPERTY(QString storageText READ storageText NOTIFY changed)
    Q_PROPERTY(double storageFill READ storageFill NOTIFY changed)
    Q_PROPERTY(QColor storageColor READ storageColor NOTIFY changed)
    Q_PROPERTY(QString snText READ snText NOTIFY changed)
    Q_PROPERTY(QString versionText READ versionText NOTIFY changed)
public:
    using QObject::QObject;

    // Shows `device` (nothing for null), reading its values now: call again after a refresh.
    void show(DeviceInfoPtr device);
    const DeviceInfoPtr& device() const { return device_; }

    bool present() const { return device_ != nullptr; }
    QString name() const { return device_ ? device_->name : QString(); }
    QString path() const { return device_ ? device_->path : QString(); }
    QString batteryText() const;
    double batteryFill() const { return device_ ? batteryFillOf(device_->useBattery) : 0; }
    QColor batteryColor() const { return batteryColorOf(device_ ? device_->useBattery : 0); }
    QString storageText() const;
    double storageFill() const { return device_ ? storageFillOf(device_->storageUsed, device_->storageTotal) : 0; }
    QColor storageColor() const;
    QString snText() const { return QStringLiteral("SN号：") + (device_ ? device_->sn : QString()); }
    QString versionText() const { return QStringLiteral("软件版本：") + (device_ ? device_->version : QString()); }

    // Up to 9 red, 10 to 19 orange, 20 and more green.
    static QColor batteryColorOf(int percent);
    static double batteryFillOf(int percent);
    // used / total held to 0..1; 0 when total is 0 or less.
    static double storageFillOf(qint64 usedMb, qint64 totalMb);
    // Above 80 % orange, full (or beyond) red, else blue; by the unclamped ratio.
    static QColor storageColorOf(qint64 usedMb, qint64 totalMb);

    // The grey track under both bars.
    static QColor trackColor() { return QColor::fromRgba(0xFFE7E7E7); }

signals:
    void changed();

private:
    DeviceInfoPtr device_;
};

}  // namespace app
