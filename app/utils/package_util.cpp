/*
 * Fills PackageInfo from the build's compiled-in constants; nothing is read at run time.
 */
#include "package_util.h"

#include "build_settings.h"

namespace app {

PackageInfo PackageUtil::getPackageInfo() {
    return {build_settings::kAppName, build_settings::kPackageName, build_settings::kVersion,
            build_settings::kBuildNumber};
}

}  // namespace app
