#include "platform_util.h"

#include <QSysInfo>
#include <QtGlobal>

#include "package_util.h"

namespace app {

QString PlatformUtil::getAppVersion() {
    PackageInfo info = PackageUtil::getPackageInfo();
    return info.version + "+" + info.buildNumber;
}

QString PlatformUtil::userAgent() {
    // The platform word stays "macos": the business service knows the client by it.
    return QStringLiteral("Qt/") + QString::fromLatin1(qVersion()).section(' ', 0, 0) + " (macos " +
           QSysInfo::prettyProductName() + ")";
}

}  // namespace app
