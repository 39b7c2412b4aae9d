#include "file_util.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "app_paths.h"
#include "log_util.h"
#include "preferences/pref.h"

namespace app {

QString FileUtil::getFlagFilePath() {
    return QDir(AppPaths::supportFolder()).filePath(QStringLiteral("database/flag.json"));
}

nlohmann::ordered_json FileUtil::readFlagJson() {
    QFile file(getFlagFilePath());
    if (!file.exists()) return nlohmann::ordered_json::object();
    if (!file.open(QIODevice::ReadOnly)) {
        LogUtil::error("fileUtil", "readFlagJson error: " + file.errorString());
        return nlohmann::ordered_json::object();
    }
    QByteArray bytes = file.readAll();
    auto parsed = nlohmann::ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (parsed.is_discarded()) {
        LogUtil::error("fileUtil", QStringLiteral("readFlagJson error: invalid JSON"));
        return nlohmann::ordered_json::object();
    }
    return parsed;
}

bool FileUtil::writeFlagJson(int value) {
    nlohmann::ordered_json object = readFlagJson();
    if (!object.is_object()) object = nlohmann::ordered_json::object();
    object["log_enable"] = value;
    QString path = getFlagFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    std::string text = object.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return writeFileAtomically(path, QByteArray::fromStdString(text));
}

QString FileUtil::getApplicationLogPath() { return QDir(AppPaths::supportFolder()).filePath(QStringLiteral("logs")); }

QString FileUtil::getNativeLogPath() {
    QString support = PrefUtil::getString("supportPath").value_or(QString());
    return support.isEmpty() ? QStringLiteral("logs") : QDir(support).filePath(QStringLiteral("logs"));
}

bool FileUtil::initCreateDir(const QString& supportPath) {
    bool ok = true;
    for (const char* name : {"database", "audio", "logs", "file"}) ok = QDir(supportPath).mkpath(name) && ok;
    return ok;
}

bool FileUtil::writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

}  // namespace app
