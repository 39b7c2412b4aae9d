#include "app_paths.h"

#include <QStandardPaths>

namespace app {

QString AppPaths::supportFolder() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }

QString AppPaths::configFolder() { return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation); }

}  // namespace app
