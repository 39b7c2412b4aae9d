#pragma once
// The project list's SQL: one page and the count, built from fixed fragments; every outside
// value (scene, user, keyword) is a bound parameter and the sort comes from a fixed list.
#include <QString>
#include <string>
#include <vector>

#include "record_table.h"

namespace app {

struct ProjectQuery {
    std::string sql;
    std::vector<SqlValue> values;  // in parameter order

    void bindTo(SqliteStatement& statement) const {
        for (size_t i = 0; i < values.size(); ++i) bindValue(statement, int(i) + 1, values[i]);
    }
};

class ProjectQueries {
public:
    // `userId` empty: every user's projects.
    static ProjectQuery page(const QString& keyword, bool isDesc, int64_t offset, const QString& timeSort,
                             const QString& scene, const QString& userId, int pageSize);
    static ProjectQuery count(const QString& keyword, const QString& scene, const QString& userId);
};

}  // namespace app
