#pragma once
// The application-support folder and the folders under it.
#include <QString>

namespace app {

class AppPaths {
public:
    // The platform's application-support folder (XDG data folder of the application).
    static QString supportFolder();
    // The folder of the preference file (XDG config folder of the application).
    static QString configFolder();
};

}  // namespace app
