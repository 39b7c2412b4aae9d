/*
 * Builds parameterised SQL for one page of the project list and for its total. Both start from the
 * same filter on deleted, scene and user. The page adds a name match, ordering and limits; the
 * count adds a match on name or summary.
 */
#include "project_queries.h"

#include <algorithm>

#include "database_schema.h"

namespace app {
namespace {

ProjectQuery filtered(std::string head, const QString& scene, const QString& userId) {
    ProjectQuery q{std::move(head) + " WHERE \"deleted\" = 0", {}};
    // Scene all adds no condition, and an empty userId adds none either.
    if (scene != QStringLiteral("all")) {
        q.sql += " AND \"scene\" = ?";
        q.values.push_back(scene);
    }
    if (!userId.isEmpty()) {
        q.sql += " AND \"userId\" = ?";
        q.values.push_back(userId);
    }
    return q;
}

// Any other value sorts by updateTime.
const char* sortColumn(const QString& timeSort) {
    if (timeSort == QStringLiteral("createTime")) return "\"createTime\"";
    if (timeSort == QStringLiteral("lastOpenTime")) return "\"lastOpenTime\"";
    return "\"updateTime\"";
}

}  // namespace

ProjectQuery ProjectQueries::page(const QString& keyword, bool isDesc, int64_t offset, const QString& timeSort,
                                  const QString& scene, const QString& userId, int pageSize) {
    ProjectQuery q = filtered(DatabaseSchema::projects().select(), scene, userId);
    if (!keyword.isEmpty()) {
        q.sql += " AND contains_text(\"fileNameFolded\", casefold(?))";
        q.values.push_back(keyword);
    }
    // The id breaks ties between equal times, so paging neither skips nor repeats a row.
    const char* direction = isDesc ? " DESC" : " ASC";
    // Example: keyword a, descending, createTime, scene all, no user, page size 10 at offset 20
    // gives ... ORDER BY "createTime" DESC, "id" DESC LIMIT ? OFFSET ? with values a, 10, 20.
    q.sql +=
        std::string(" ORDER BY ") + sortColumn(timeSort) + direction + ", \"id\"" + direction + " LIMIT ? OFFSET ?";
    q.values.push_back(int64_t(pageSize));
    // A negative offset reads from the start.
    q.values.push_back(std::max<int64_t>(offset, 0));
    return q;
}

ProjectQuery ProjectQueries::count(const QString& keyword, const QString& scene, const QString& userId) {
    ProjectQuery q = filtered("SELECT count(*) FROM \"ProjectInfo\"", scene, userId);
    if (!keyword.isEmpty()) {
        // The count also matches summaries (folded here: only the name's folded copy is stored);
        // the page matches names only.
        q.sql +=
            " AND (contains_text(\"fileNameFolded\", casefold(?)) OR contains_text(casefold(\"summary\"), "
            "casefold(?)))";
        // Bound twice, once for each placeholder.
        q.values.push_back(keyword);
        q.values.push_back(keyword);
    }
    return q;
}

}  // namespace app
