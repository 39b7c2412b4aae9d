#include "database_util.h"

namespace app {

std::optional<QString> DatabaseUtil::initDatabase() { return std::nullopt; }

}  // namespace app
