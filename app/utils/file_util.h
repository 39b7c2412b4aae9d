#pragma once
// File and folder helpers of the library.
#include <QString>
#include <nlohmann/json.hpp>

namespace app {

class FileUtil {
public:
    // flag.json: the log switch, in the "database" folder under the support folder.
    static QString getFlagFilePath();
    // The decoded object; an empty object when absent, unreadable or not valid JSON.
    static nlohmann::ordered_json readFlagJson();
    // Sets "log_enable" and rewrites the file, keeping the other keys of a valid object.
    static bool writeFlagJson(int value);

    // "logs" under the support folder.
    static QString getApplicationLogPath();
    // "logs" under the folder of the preference "supportPath" (the host's log folder).
    static QString getNativeLogPath();
    // Creates "database", "audio", "logs" and "file" under `supportPath`; false when one fails.
    static bool initCreateDir(const QString& supportPath);

    // Writes bytes through a temporary file and a rename, so a reader never sees half a file.
    static bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr);
};

}  // namespace app
