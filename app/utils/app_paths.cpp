/*
 * Resolves the standard data and config folders, and creates owner-only folders and files.
 */
#include "app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace app {

QString AppPaths::supportFolder() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }

QString AppPaths::configFolder() { return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation); }

bool AppPaths::makePrivatePath(const QString& path) {
    if (path.isEmpty()) return false;
    QString absolute = QFileInfo(path).absoluteFilePath();
    // An existing folder is accepted as it is, so its permissions stay unchanged.
    if (QFileInfo(absolute).isDir()) return true;
    QString parent = QFileInfo(absolute).path();
    // Parents are created first, top down; recursion ends at the root, whose parent path equals
    // itself.
    if (parent != absolute && !makePrivatePath(parent)) return false;
    // Another process may create it at the same moment: what counts is that it is there.
    return QDir().mkdir(absolute, kPrivateFolder) || QFileInfo(absolute).isDir();
}

bool AppPaths::makePrivateFile(const QString& path) {
    QFile file(path);
    if (file.exists()) return file.setPermissions(kPrivateFile);
    // If another process creates the file first, NewOnly fails and the permissions are set on that
    // file instead.
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kPrivateFile) || file.setPermissions(kPrivateFile);
}

}  // namespace app
