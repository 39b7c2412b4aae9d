#pragma once
// Who and what this computer is. The device id is derived from /etc/machine-id with a keyed hash
// (never the raw machine id), so it is stable for this machine and this application only.
#include <QString>
#include <QVariantMap>
#include <functional>

namespace account {

class DeviceUtil {
public:
    // Cached for the process: the first call's answer (also an empty one) is kept.
    static QString getDeviceId();
    static QString getVersionName();
    static QString getUserAgent();

    static QVariantMap initPlatformState();
    // "<distribution> (<kernel version>)".
    static QString getOSVersion();
    // Physical memory as "16.00 GB".
    static QString getMacMemoryInfo();
    static QString getMacCpuModel();
    // {"brand", "model", "subModel"}.
    static QVariantMap getDeviceInfo();
    // Smaller and larger side of the primary screen in device-independent pixels: "900*1440".
    static QString _getDeviceResolution();

    // The keyed hash: HMAC-SHA256 of the application id under the 128-bit machine id, the first
    // 16 bytes formatted as a version-4 UUID. Empty for a missing or malformed machine id.
    static QString deriveDeviceId(const QByteArray& machineIdText, const QByteArray& applicationId);
    static QString memoryText(qint64 bytes);
    static QString resolutionText(int physicalWidth, int physicalHeight, double ratio);

    // Tests: where the machine id and system files are read; forgets the caches.
    static void setRootForTest(const QString& root);
    static void resetCacheForTest();
};

}  // namespace account
