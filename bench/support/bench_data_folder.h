#pragma once
// The preferences, the support folder and the database of a benchmark, in a temporary folder of
// its own, as the program's start makes them in the user's data folder. A database that cannot be
// opened stops the run with a message.
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "preferences/pref.h"
#include "utils/database_util.h"
#include "utils/file_util.h"

class BenchDataFolder {
public:
    BenchDataFolder() {
        app::PrefUtil::initPref(temp_.filePath("preferences.json"));
        app::PrefUtil::setString("supportPath", temp_.filePath("support"));
        app::FileUtil::initCreateDir(temp_.filePath("support"));
        if (const std::optional<QString> failure = app::DatabaseUtil::initDatabase()) {
            std::fprintf(stderr, "benchmark stopped: no database: %s\n", qPrintable(*failure));
            std::exit(1);
        }
    }

    QString path() const { return temp_.path(); }

private:
    QTemporaryDir temp_;
};
