#pragma once
// The application's persistent settings. The restricted view (PrefUtil) accepts exactly the
// allowed keys; the plain view (PlainPreferences) takes any key. Both share one backing store,
// a typed JSON file written atomically, so neither drops the other's keys.
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>
#include <variant>

namespace app {

// A key outside the allow-list, or an unsupported value type.
class PrefArgumentError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};
// An allowed key read with another type than the one it holds.
class PrefTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using PrefValue = std::variant<int64_t, bool, double, QString, QStringList>;

class PreferenceStore {
public:
    static PreferenceStore& instance();
    static constexpr qint64 kMaxFileBytes = 1024 * 1024;
    // Loads the file; false with the reason when it exists but cannot be read or decoded, or is
    // larger than kMaxFileBytes.
    bool open(const QString& filePath, QString* error);
    bool isOpen() const { return !path_.isEmpty(); }
    std::optional<PrefValue> get(const QString& key) const;
    // Updates the value and writes the whole file; false when the file could not be written.
    bool set(const QString& key, const PrefValue& value);
    bool remove(const QString& key);
    QString filePath() const { return path_; }
    // Why the last write failed; empty after a write that succeeded.
    const QString& lastWriteError() const { return lastWriteError_; }
    // Tests only.
    void close();

private:
    bool save();
    QString path_;
    std::vector<std::pair<QString, PrefValue>> values_;
    bool unsaved_ = false;  // the last write failed: the file lags behind the values
    QString lastWriteError_;
};

class PrefUtil {
public:
    static const QStringList& allowedKeys();
    // Opens the store in the config folder and writes the start-up defaults, which also create
    // the application folders. Returns the reason of a failure, or nothing.
    static std::optional<QString> initPref();
    static std::optional<QString> initPref(const QString& filePath);
    static std::optional<QString> setDefaultValues();

    // Reads: nothing when absent; PrefArgumentError for a key outside the list; PrefTypeError for
    // a stored value of another type.
    static std::optional<int64_t> getInt(const QString& key);
    static std::optional<bool> getBool(const QString& key);
    static std::optional<double> getDouble(const QString& key);
    static std::optional<QString> getString(const QString& key);
    static std::optional<QStringList> getStringList(const QString& key);
    // Writes: the value is readable at once; false when the file could not be written.
    static bool setInt(const QString& key, int64_t value);
    static bool setBool(const QString& key, bool value);
    static bool setDouble(const QString& key, double value);
    static bool setString(const QString& key, const QString& value);
    static bool setStringList(const QString& key, const QStringList& value);

    static bool isDeveloperModeEnabled();
    static bool isRecorderSkipDeviceChanged();
    static bool setRecorderSkipDeviceChanged(bool value);
    // The preference file's default place.
    static QString defaultFilePath();

private:
    static void checkKey(const QString& key);
    template <typename T> static std::optional<T> get(const QString& key, const char* typeName);
};

// The unrestricted view: "downloaded_version", "last_used_download_dir".
class PlainPreferences {
public:
    static std::optional<QString> getString(const QString& key);
    static bool setString(const QString& key, const QString& value);
    static bool remove(const QString& key);
};

}  // namespace app
