/*
 * Reads the machine's model and memory size from Linux pseudo-files. Each returns an empty string
 * when its file cannot be opened or, for memory, holds no MemTotal line.
 */
#include "system_info.h"

#include <QFile>

namespace app {

QString SystemInfo::deviceModel() {
    QFile f(QStringLiteral("/sys/class/dmi/id/product_name"));
    if (!f.open(QIODevice::ReadOnly)) return QString();
    // Only the first line is used, and trimming drops its newline.
    return QString::fromUtf8(f.readLine()).trimmed();
}

QString SystemInfo::memoryGigabytes() {
    QFile f(QStringLiteral("/proc/meminfo"));
    if (!f.open(QIODevice::ReadOnly)) return QString();
    for (QByteArray line = f.readLine(); !line.isEmpty(); line = f.readLine()) {
        if (line.startsWith("MemTotal:")) {
            // The value after "MemTotal:" is in kB, e.g. "MemTotal:  16303452 kB" gives the token
            // 16303452, and 16303452 / 1048576 rounds to "15.5".
            double kib = line.mid(9).trimmed().split(' ').value(0).toDouble();
            return QString::number(kib / 1024.0 / 1024.0, 'f', 1);
        }
    }
    return QString();
}

}  // namespace app
