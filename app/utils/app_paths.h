#pragma once
// The application-support folder and the folders under it.
#include <QFileDevice>
#include <QString>

namespace app {

class AppPaths {
public:
    // The platform's application-support folder (XDG data folder of the application).
    static QString supportFolder();
    // The folder of the preference file (XDG config folder of the application).
    static QString configFolder();

    // What the program keeps there is the user's own: readable by nobody else.
    static constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    static constexpr QFileDevice::Permissions kPrivateFolder = kPrivateFile | QFileDevice::ExeOwner;
    // Creates the folder and its missing parents, each new one owner-only; true when it exists
    // afterwards. Folders that exist keep their permissions.
    static bool makePrivatePath(const QString& path);
    // Makes the file owner-only, creating it empty when it is missing; false when neither works.
    static bool makePrivateFile(const QString& path);
};

}  // namespace app
