#pragma once
#include <QString>
#include <optional>

namespace app {

// The local database.
class DatabaseUtil {
public:
    // Opens the database in the "database" folder; the reason of a failure, or nothing.
    static std::optional<QString> initDatabase();
};

}  // namespace app
