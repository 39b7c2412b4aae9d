/*
 * Gathers device facts for the account client from Qt, /proc and /sys: a device id derived from
 * /etc/machine-id, the version, a user-agent string and a platform map. Every file read goes
 * through rooted, so tests can point reads at another directory. The device id, version and user
 * agent are computed once and kept in the mutex-guarded static Caches. The test setters clear
 * them, so the next read recomputes.
 */
#include "device_util.h"

#include <QFile>
#include <QGuiApplication>
#include <QMutex>
#include <QRegularExpression>
#include <QScreen>
#include <QSysInfo>
#include <QThread>
#include <optional>

#include "build_settings.h"
#include "crypto_primitives.h"

namespace account {
namespace {
struct Caches {
    QMutex mutex;
    QString root;
    std::optional<QString> deviceId, versionName, userAgent;
};
Caches& caches() {
    static Caches c;
    return c;
}

QString rooted(const QString& path) {
    QMutexLocker lock(&caches().mutex);
    return caches().root + path;
}

QByteArray readFile(const QString& path) {
    QFile f(rooted(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString firstLine(const QString& path) { return QString::fromUtf8(readFile(path)).section('\n', 0, 0).trimmed(); }

template <typename F> QString cached(std::optional<QString> Caches::*slot, F compute) {
    {
        QMutexLocker lock(&caches().mutex);
        if (caches().*slot) return *(caches().*slot);
    }
    // Computed without the lock so a slow read does not block other callers; if two threads race,
    // the first stored value wins and both return it.
    QString value = compute();
    QMutexLocker lock(&caches().mutex);
    if (!(caches().*slot)) caches().*slot = value;
    return *(caches().*slot);
}

QString procField(const QString& path, const QString& key) {
    for (const QString& line : QString::fromUtf8(readFile(path)).split('\n'))
        if (line.startsWith(key)) return line.section(':', 1).trimmed();
    return {};
}
}  // namespace

QString DeviceUtil::deriveDeviceId(const QByteArray& machineIdText, const QByteArray& applicationId) {
    const QByteArray hex = machineIdText.trimmed();
    static const QRegularExpression form("^[0-9a-fA-F]{32}$");
    // Anything but exactly 32 hex digits after trimming, including an unreadable file, gives an
    // empty id.
    if (!form.match(QString::fromLatin1(hex)).hasMatch()) return {};
    // The machine id's 16 raw bytes key an HMAC-SHA256 of the application id, and its first 16
    // bytes become the UUID, so the id is stable per machine and application.
    QByteArray id = crypto::hmacSha256(QByteArray::fromHex(hex), applicationId).left(16);
    id[6] = char((id[6] & 0x0F) | 0x40);  // version 4
    id[8] = char((id[8] & 0x3F) | 0x80);  // RFC 4122 variant
    const QByteArray h = id.toHex();
    return QString::fromLatin1(h.mid(0, 8) + '-' + h.mid(8, 4) + '-' + h.mid(12, 4) + '-' + h.mid(16, 4) + '-' +
                               h.mid(20, 12));
}

QString DeviceUtil::getDeviceId() {
    // Builds the whole platform map only to take its systemGUID.
    return cached(&Caches::deviceId, [] { return initPlatformState().value("systemGUID").toString(); });
}

QString DeviceUtil::getVersionName() {
    return cached(&Caches::versionName, [] { return QString::fromUtf8(build_settings::kVersion); });
}

QString DeviceUtil::getUserAgent() {
    return cached(&Caches::userAgent, [] {
        QVariantMap info = getDeviceInfo();
        // Six fields joined by '|'. Empty DMI values stay as empty fields, except brand and model,
        // which getDeviceInfo replaces with a placeholder.
        return QStringList{info["brand"].toString(), info["model"].toString(), info["subModel"].toString(), "MAC",
                           getOSVersion(),           _getDeviceResolution()}
            .join('|');
    });
}

QVariantMap DeviceUtil::initPlatformState() {
    QVariantMap map;
    const QStringList version = QSysInfo::productVersion().split('.');
    map["computerName"] = QSysInfo::machineHostName();
    map["hostName"] = QSysInfo::machineHostName();
    map["arch"] = QSysInfo::currentCpuArchitecture();
    map["model"] = firstLine("/sys/class/dmi/id/product_name");
    map["modelName"] = firstLine("/sys/class/dmi/id/product_version");
    map["kernelVersion"] = QSysInfo::kernelVersion();
    // Missing version parts become 0, so "22.04" gives 22, 4 and 0.
    map["majorVersion"] = version.value(0).toInt();
    map["minorVersion"] = version.value(1).toInt();
    map["patchVersion"] = version.value(2).toInt();
    map["osRelease"] = QSysInfo::prettyProductName();
    map["activeCPUs"] = QThread::idealThreadCount();
    // MemTotal is in kB: 16318480 becomes 16710123520 bytes.
    map["memorySize"] = procField("/proc/meminfo", "MemTotal").section(' ', 0, 0).toLongLong() * 1024;
    map["cpuFrequency"] = procField("/proc/cpuinfo", "cpu MHz").toDouble();
    map["systemGUID"] = deriveDeviceId(readFile("/etc/machine-id"), build_settings::kPackageName);
    return map;
}

QString DeviceUtil::getOSVersion() { return QSysInfo::prettyProductName() + " (" + QSysInfo::kernelVersion() + ")"; }

// Binary gigabytes with two decimals: 17179869184 bytes gives "16.00 GB".
QString DeviceUtil::memoryText(qint64 bytes) { return QString::number(double(bytes) / 1073741824.0, 'f', 2) + " GB"; }

QString DeviceUtil::getMacMemoryInfo() {
    return memoryText(procField("/proc/meminfo", "MemTotal").section(' ', 0, 0).toLongLong() * 1024);
}

QString DeviceUtil::getMacCpuModel() { return procField("/proc/cpuinfo", "model name"); }

QVariantMap DeviceUtil::getDeviceInfo() {
    QString vendor = firstLine("/sys/class/dmi/id/sys_vendor");
    QString model = firstLine("/sys/class/dmi/id/product_name");
    return {{"brand", vendor.isEmpty() ? QStringLiteral("未知") : vendor},
            {"model", model.isEmpty() ? QStringLiteral("未知") : model},
            {"subModel", firstLine("/sys/class/dmi/id/product_version")}};
}

QString DeviceUtil::resolutionText(int physicalWidth, int physicalHeight, double ratio) {
    if (ratio <= 0) ratio = 1;
    // Physical pixels are divided back into logical ones, with the smaller side first: 2880 by
    // 1800 at ratio 2 gives "900*1440".
    int a = int(physicalWidth / ratio), b = int(physicalHeight / ratio);
    return QString::number(qMin(a, b)) + "*" + QString::number(qMax(a, b));
}

QString DeviceUtil::_getDeviceResolution() {
    // Only a QGuiApplication has screens, so a console process, or one without a primary screen,
    // gets "0*0".
    QScreen* screen =
        qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
    if (!screen) return QStringLiteral("0*0");
    const double ratio = screen->devicePixelRatio();
    const QSize size = screen->size();
    return resolutionText(int(size.width() * ratio), int(size.height() * ratio), ratio);
}

void DeviceUtil::setRootForTest(const QString& root) {
    // Clears the caches first so values read under the old root do not survive.
    resetCacheForTest();
    QMutexLocker lock(&caches().mutex);
    caches().root = root;
}

void DeviceUtil::resetCacheForTest() {
    QMutexLocker lock(&caches().mutex);
    caches().deviceId.reset();
    caches().versionName.reset();
    caches().userAgent.reset();
}

}  // namespace account
