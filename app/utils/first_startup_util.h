#pragma once
#include <QString>

namespace app {

// The installer leaves a marker file; the first launch after an installation deletes it.
class MacOsFirstLaunchChecker {
public:
    static constexpr const char* kMarkerPath = "/tmp/VelmoraRecorder/install_info.txt";
    // True when the marker was there. Only a regular file owned by this user, reached without
    // symbolic links, counts: the folder is world-writable.
    static bool isFirstLaunch(const QString& markerPath = kMarkerPath);
};

}  // namespace app
