#pragma once
// The library starts once per process: a start-up test starts it anew from closed stores, an empty
// registry and no stored preferences, whatever ran before it.
#include <QFile>

#include "preferences/pref.h"
#include "store/registry.h"
#include "utils/database_util.h"
#include "utils/log_util.h"
#include "utils/theme_util.h"

inline void resetLibraryForStart() {
    app::DatabaseUtil::closeForTest();
    app::LogUtil::resetForTest();
    app::PreferenceStore::instance().close();
    QFile::remove(app::PrefUtil::defaultFilePath());
    app::Registry::clear();
    app::ThemeUtil::resetForTest();
}
