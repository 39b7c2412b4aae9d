/*
 * Declares the application's name, package name, version and build number, fetched through one
 * static call.
 */
#pragma once
#include <QString>

namespace app {

struct PackageInfo {
    QString appName;
    QString packageName;
    QString version;
    QString buildNumber;
};

class PackageUtil {
public:
    static PackageInfo getPackageInfo();
};

}  // namespace app
