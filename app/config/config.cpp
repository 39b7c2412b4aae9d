/*
 * Reads the log switch from the flag file, writing 0 whenever the file is missing or does not hold
 * the number 0 or 1.
 */
#include "config.h"

#include <QFile>

#include "utils/file_util.h"

namespace app {

bool Config::logEnable() {
    if (!QFile::exists(FileUtil::getFlagFilePath())) {
        FileUtil::writeFlagJson(0);
        return false;
    }
    auto flag = FileUtil::readFlagJson();
    if (flag.is_object()) {
        auto it = flag.find("log_enable");
        if (it != flag.end() && it->is_number()) {
            // A value such as 2 or 0.5 falls through to the rewrite.
            double v = it->get<double>();
            if (v == 1) return true;
            if (v == 0) return false;
        }
    }
    FileUtil::writeFlagJson(0);
    return false;
}

}  // namespace app
