/*
 * Keeps the application preferences as one flat JSON object on disk, behind a singleton
 * PreferenceStore that holds them in memory as key/value pairs in file order. open must succeed
 * before any write: until then path_ is empty and save refuses. Each set or remove that changes
 * something rewrites the whole file through FileUtil's atomic write and limits it to the owner.
 * PrefUtil adds a fixed key list and typed getters and setters, throwing on an unknown key or on a
 * stored value of another type; initPref opens the file and then writes the start-up defaults.
 * PlainPreferences reaches the store without the key list and answers a wrong type with nothing.
 */
#include "pref.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <limits>
#include <nlohmann/json.hpp>

#include "utils/app_paths.h"
#include "utils/file_util.h"
#include "utils/package_util.h"
#include "utils/theme_util.h"

namespace app {
namespace {

using json = nlohmann::ordered_json;

// Null, objects and arrays with any non-string element give nullopt, so open drops those keys.
std::optional<PrefValue> fromJson(const json& v) {
    if (v.is_boolean()) return PrefValue(v.get<bool>());
    // An unsigned number beyond the signed 64-bit range is no integer the store can hold: it is
    // kept as the real number it is, so reading it as an integer fails instead of wrapping.
    if (v.is_number_unsigned() && v.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max()))
        return PrefValue(double(v.get<uint64_t>()));
    // Unsigned numbers within range also pass here, since this test covers both signs, and are
    // stored as int64_t.
    if (v.is_number_integer()) return PrefValue(v.get<int64_t>());
    if (v.is_number_float()) return PrefValue(v.get<double>());
    if (v.is_string()) return PrefValue(QString::fromStdString(v.get<std::string>()));
    if (v.is_array()) {
        QStringList list;
        for (const auto& e : v) {
            if (!e.is_string()) return std::nullopt;
            list << QString::fromStdString(e.get<std::string>());
        }
        return PrefValue(list);
    }
    return std::nullopt;
}

// Strings and string lists go through std::string; bool, int64_t and double are handed to the JSON
// value as they are.
json toJson(const PrefValue& value) {
    return std::visit(
        [](const auto& v) -> json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, QString>) {
                return v.toStdString();
            } else if constexpr (std::is_same_v<T, QStringList>) {
                json a = json::array();
                for (const QString& s : v) a.push_back(s.toStdString());
                return a;
            } else {
                return v;
            }
        },
        value);
}

}  // namespace

// Created on first use and shared by PrefUtil and PlainPreferences.
PreferenceStore& PreferenceStore::instance() {
    static PreferenceStore store;
    return store;
}

// values_ is cleared first, so a failed open leaves an empty store, and path_ is set only on
// success, so later writes refuse. A missing file is not an error: the store starts empty and the
// file is created by the first save. The folder is limited to its owner.
bool PreferenceStore::open(const QString& filePath, QString* error) {
    values_.clear();
    QFileInfo info(filePath);
    QDir().mkpath(info.absolutePath());
    QFile::setPermissions(info.absolutePath(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (info.exists()) {
        QFile file(filePath);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read the preferences %1: %2").arg(filePath, file.errorString());
            return false;
        }
        // The preferences hold a few short values; a file far larger is not ours to load.
        QByteArray bytes = file.read(kMaxFileBytes + 1);
        if (bytes.size() > kMaxFileBytes) {
            *error = QStringLiteral("the preferences %1 are larger than %2 bytes").arg(filePath).arg(kMaxFileBytes);
            return false;
        }
        // With exceptions off, bad JSON comes back as a discarded value instead of throwing.
        json parsed = json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object()) {
            *error = QStringLiteral("the preferences %1 are not a JSON object").arg(filePath);
            return false;
        }
        for (auto it = parsed.begin(); it != parsed.end(); ++it) {
            // Values of a type we never store are left out rather than guessed at.
            if (auto v = fromJson(it.value())) values_.emplace_back(QString::fromStdString(it.key()), *v);
        }
    }
    path_ = filePath;
    return true;
}

void PreferenceStore::close() {
    path_.clear();
    values_.clear();
    unsaved_ = false;
    lastWriteError_.clear();
}

// Linear search; keys are unique because set replaces an existing pair in place.
std::optional<PrefValue> PreferenceStore::get(const QString& key) const {
    for (const auto& [k, v] : values_)
        if (k == key) return v;
    return std::nullopt;
}

// After a failed save, unsaved_ stays true, so even an unchanged value is written again to retry.
// A new key is appended at the end, which is also its place in the file.
bool PreferenceStore::set(const QString& key, const PrefValue& value) {
    for (auto& [k, v] : values_) {
        if (k == key) {
            // The start-up defaults rewrite mostly unchanged values: no file write for those.
            if (v == value && !unsaved_) return true;
            v = value;
            return save();
        }
    }
    values_.emplace_back(key, value);
    return save();
}

// A key that is not there counts as removed, with no write.
bool PreferenceStore::remove(const QString& key) {
    auto it = std::find_if(values_.begin(), values_.end(), [&](const auto& e) { return e.first == key; });
    if (it == values_.end()) return true;
    values_.erase(it);
    return save();
}

// Returns false with no error text when no file is open; otherwise the whole store is written on
// every call.
bool PreferenceStore::save() {
    if (path_.isEmpty()) return false;
    json object = json::object();
    for (const auto& [k, v] : values_) object[k.toStdString()] = toJson(v);
    // Two-space indent; invalid UTF-8 is replaced rather than throwing from dump.
    std::string text = object.dump(2, ' ', false, json::error_handler_t::replace);
    lastWriteError_.clear();
    unsaved_ = !FileUtil::writeFileAtomically(path_, QByteArray::fromStdString(text), &lastWriteError_);
    if (unsaved_) return false;
    QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

// The only keys PrefUtil accepts; PlainPreferences does not check against it.
const QStringList& PrefUtil::allowedKeys() {
    static const QStringList keys = {"appVersion",
                                     "supportPath",
                                     "themeMode",
                                     "language",
                                     "windowScale",
                                     "autoUpdate",
                                     "fileSavePath",
                                     "isLogin",
                                     "recorderIsRealSendToZX8",
                                     "playbackSpeed",
                                     "developerMode",
                                     "fontSizeMode",
                                     "developerByRecorderSkipDeviceChanged",
                                     "timeSort",
                                     "fileTypeFilter",
                                     "isDesc",
                                     "firstStartUpTIme",
                                     "userId",
                                     "session",
                                     "sign",
                                     "phone",
                                     "shouldShowUpdateNotice"};
    return keys;
}

QString PrefUtil::defaultFilePath() {
    return QDir(AppPaths::configFolder()).filePath(QStringLiteral("preferences.json"));
}

std::optional<QString> PrefUtil::initPref() { return initPref(defaultFilePath()); }

std::optional<QString> PrefUtil::initPref(const QString& filePath) {
    QString error;
    if (!PreferenceStore::instance().open(filePath, &error)) return error;
    return setDefaultValues();
}

// Every default is written even after one fails, and reason keeps the first failure's text.
// language and both developer switches keep a stored value; appVersion, supportPath, themeMode,
// fileTypeFilter and shouldShowUpdateNotice are overwritten at every start.
std::optional<QString> PrefUtil::setDefaultValues() {
    const QString support = AppPaths::supportFolder();
    const PreferenceStore& store = PreferenceStore::instance();
    QString reason;  // of the first write that failed
    auto keep = [&](bool written) {
        if (!written && reason.isEmpty()) reason = store.lastWriteError();
        return written;
    };
    bool ok = keep(setString("appVersion", PackageUtil::getPackageInfo().version));
    // The write sits left of && so it runs even when ok is already false.
    ok = keep(setString("supportPath", support)) && ok;
    ok = keep(setInt("themeMode", ThemeUtil::getThemeMode())) && ok;
    ok = keep(setString("language", getString("language").value_or("system"))) && ok;
    ok = keep(setString("fileTypeFilter", "all")) && ok;
    ok = keep(setBool("developerMode", getBool("developerMode").value_or(false))) && ok;
    ok = keep(setBool("developerByRecorderSkipDeviceChanged",
                      getBool("developerByRecorderSkipDeviceChanged").value_or(false))) &&
         ok;
    ok = keep(setBool("shouldShowUpdateNotice", true)) && ok;
    if (!ok) {
        // The writer names the file itself ("writing <path>: why"); the path is said once here.
        const QString path = store.filePath();
        const QString writerLead = "writing " + path + ": ";
        // E.g. reason "writing P: disk full" becomes "disk full", giving "cannot write the
        // preferences P: disk full".
        if (reason.startsWith(writerLead)) reason.remove(0, writerLead.size());
        return QStringLiteral("cannot write the preferences %1: %2")
            .arg(path, reason.isEmpty() ? QStringLiteral("the file is not open") : reason);
    }
    // The support folders are created only after every default was written.
    if (!FileUtil::initCreateDir(support))
        return QStringLiteral("cannot create the application folders under %1").arg(support);
    return std::nullopt;
}

void PrefUtil::checkKey(const QString& key) {
    if (!allowedKeys().contains(key))
        throw PrefArgumentError(
            QStringLiteral("Invalid key: %1. Key must be one of the allowed keys.").arg(key).toStdString());
}

// A missing key gives nullopt, but a value of another variant alternative throws instead of
// converting. E.g. windowScale stored as 2 is an int64_t, so getDouble("windowScale") throws
// PrefTypeError.
template <typename T> std::optional<T> PrefUtil::get(const QString& key, const char* typeName) {
    checkKey(key);
    auto value = PreferenceStore::instance().get(key);
    if (!value) return std::nullopt;
    if (const T* v = std::get_if<T>(&*value)) return *v;
    throw PrefTypeError(QStringLiteral("The value of %1 is not a %2").arg(key, typeName).toStdString());
}

std::optional<int64_t> PrefUtil::getInt(const QString& key) { return get<int64_t>(key, "int"); }
std::optional<bool> PrefUtil::getBool(const QString& key) { return get<bool>(key, "bool"); }
std::optional<double> PrefUtil::getDouble(const QString& key) { return get<double>(key, "double"); }
std::optional<QString> PrefUtil::getString(const QString& key) { return get<QString>(key, "String"); }
std::optional<QStringList> PrefUtil::getStringList(const QString& key) { return get<QStringList>(key, "List<String>"); }

bool PrefUtil::setInt(const QString& key, int64_t value) {
    checkKey(key);
    return PreferenceStore::instance().set(key, value);
}
bool PrefUtil::setBool(const QString& key, bool value) {
    checkKey(key);
    return PreferenceStore::instance().set(key, value);
}
bool PrefUtil::setDouble(const QString& key, double value) {
    checkKey(key);
    return PreferenceStore::instance().set(key, value);
}
bool PrefUtil::setString(const QString& key, const QString& value) {
    checkKey(key);
    return PreferenceStore::instance().set(key, value);
}
bool PrefUtil::setStringList(const QString& key, const QStringList& value) {
    checkKey(key);
    return PreferenceStore::instance().set(key, value);
}

// A missing key reads as false, but a non-bool value still throws.
bool PrefUtil::isDeveloperModeEnabled() { return getBool("developerMode").value_or(false); }
bool PrefUtil::isRecorderSkipDeviceChanged() { return getBool("developerByRecorderSkipDeviceChanged").value_or(false); }
bool PrefUtil::setRecorderSkipDeviceChanged(bool value) {
    return setBool("developerByRecorderSkipDeviceChanged", value);
}

// Missing keys and non-string values both give nullopt, and any key is accepted.
std::optional<QString> PlainPreferences::getString(const QString& key) {
    auto value = PreferenceStore::instance().get(key);
    if (!value) return std::nullopt;
    if (const QString* s = std::get_if<QString>(&*value)) return *s;
    return std::nullopt;
}

bool PlainPreferences::setString(const QString& key, const QString& value) {
    return PreferenceStore::instance().set(key, value);
}

bool PlainPreferences::remove(const QString& key) { return PreferenceStore::instance().remove(key); }

}  // namespace app
