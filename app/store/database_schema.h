#pragma once
// The local database's tables, indexes and SQL functions, and the mapping of each record class.
#include <QString>

#include "models/file_info.h"
#include "models/project_info.h"
#include "models/trans_task.h"
#include "record_table.h"

namespace app {

class DatabaseSchema {
public:
    // Registers the SQL functions, sets the connection's options and creates what is missing.
    static void apply(SqliteDatabase& db);
    // casefold(text) and contains_text(haystack, needle), which the tables and queries use.
    static void registerFunctions(SqliteDatabase& db);

    // The case folding that the keyword search compares under, for stored texts and keywords.
    static QString foldCase(const QString& text);

    static const RecordTable<ProjectInfo>& projects();
    static const RecordTable<FileInfo>& files();
    static const RecordTable<TransTask>& tasks();
};

}  // namespace app
