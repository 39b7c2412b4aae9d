/*
 * Loads the transcription and translation language tables from JSON assets into one process-wide
 * Tables and serves them. initialize reads both assets through readAsset and marks the tables
 * loaded only when both succeed. The getters return what was read, and the tab lists filter the
 * transcription table by group prefix. Test hooks swap the asset paths or a list, and resetForTest
 * restores every default.
 */
#include "trans_language_util.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace app {
namespace {

// The paths start at the asset constants; setAssetPathsForTest changes them and a reset restores
// them.
struct Tables {
    QString transcribePath = TransLanguageUtil::kTranscribeAsset;
    QString translationPath = TransLanguageUtil::kTranslationAsset;
    QList<TransLanguage> transcribe;
    QList<TransLanguage> translation;
    bool loaded = false;
};

Tables& tables() {
    static Tables t;
    return t;
}

// One asset as a list of languages, or the reason it cannot be read (with the file named).
std::optional<QString> readAsset(const QString& path, QList<TransLanguage>& out) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString("language table %1: %2").arg(path, file.errorString());
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return QString("language table %1: %2").arg(path, parseError.errorString());
    if (!document.isArray()) return QString("language table %1: not a JSON array").arg(path);
    QList<TransLanguage> languages;
    const QJsonArray array = document.array();
    for (qsizetype i = 0; i < array.size(); ++i) {
        std::optional<TransLanguage> language =
            array.at(i).isObject() ? TransLanguage::fromJson(array.at(i).toObject()) : std::nullopt;
        // Example: an entry at index 3 that is not an object, or that fromJson rejects, gives
        // "language table <path>: entry 3 is not a language".
        if (!language) return QString("language table %1: entry %2 is not a language").arg(path).arg(i);
        languages.append(*language);
    }
    // out is replaced only after every entry has converted, so a bad entry leaves the previous
    // list untouched.
    out = std::move(languages);
    return std::nullopt;
}

}  // namespace

std::optional<QString> TransLanguageUtil::initialize() {
    Tables& t = tables();
    // Once loaded, later calls read nothing, even after the asset paths change.
    if (t.loaded) return std::nullopt;
    // The transcription table is read first. If the translation asset then fails, the new
    // transcription list stays but loaded remains false, and the next call reads both again.
    if (auto error = readAsset(t.transcribePath, t.transcribe)) return error;
    if (auto error = readAsset(t.translationPath, t.translation)) return error;
    t.loaded = true;
    return std::nullopt;
}

bool TransLanguageUtil::isLoaded() { return tables().loaded; }

const QList<TransLanguage>& TransLanguageUtil::transcribeLanguages() { return tables().transcribe; }

const QList<TransLanguage>& TransLanguageUtil::translationLanguages() { return tables().translation; }

QList<TransLanguage> TransLanguageUtil::filterLanguages(const QList<TransLanguage>& list, const QString& prefix) {
    QList<TransLanguage> result;
    // The prefix match is case-sensitive; an empty prefix keeps every entry, in the table's order.
    for (const TransLanguage& language : list)
        if (language.group.startsWith(prefix)) result.append(language);
    return result;
}

QList<TransLanguage> TransLanguageUtil::getChineseTransLanguages() {
    return filterLanguages(tables().transcribe, "chinese");
}

QList<TransLanguage> TransLanguageUtil::getForeignTransLanguages() {
    return filterLanguages(tables().transcribe, "foreign");
}

QList<TransLanguage> TransLanguageUtil::getEthnicTransLanguages() {
    return filterLanguages(tables().transcribe, "ethnic");
}

void TransLanguageUtil::setTranslationLanguagesForTest(QList<TransLanguage> languages) {
    // Does not set loaded, so a later initialize replaces this list.
    tables().translation = std::move(languages);
}

void TransLanguageUtil::setAssetPathsForTest(const QString& transcribe, const QString& translation) {
    tables().transcribePath = transcribe;
    tables().translationPath = translation;
}

// Resets the paths to the asset constants, empties both lists and clears loaded.
void TransLanguageUtil::resetForTest() { tables() = Tables(); }

QString TransLanguageUtil::getLocalizedLabel(const QString& key) {
    // The same shown texts in every interface language.
    static const QHash<QString, QString> labels = {
        {"trans_language_cn", "普通话"},        {"trans_language_cn_or_en", "中英混说"},
        {"trans_language_cantonese", "粤语"},   {"trans_language_sichuan", "四川话"},
        {"trans_language_chongqing", "重庆话"}, {"trans_language_henan", "河南话"},
        {"trans_language_tianjin", "天津话"},   {"trans_language_hebei", "河北话"},
        {"trans_language_dong_bei", "东北话"},  {"trans_language_shandong", "山东话"},
        {"trans_language_taiyuan", "太原话"},   {"trans_language_yunnan", "云南话"},
        {"trans_language_guizhou", "贵州话"},   {"trans_language_gansu", "甘肃话"},
        {"trans_language_en", "英语"},          {"trans_language_ja", "日语"},
        {"trans_language_ko", "韩语"},          {"trans_language_ru", "俄语"},
        {"trans_language_fr", "法语"},          {"trans_language_es", "西班牙语"},
        {"trans_language_de", "德语"},          {"trans_language_it", "意大利语"},
        {"trans_language_ar", "阿拉伯语"},      {"trans_language_vi", "越南语"},
        {"trans_language_xizang", "藏语"},      {"trans_language_wei_wu_er", "维吾尔语"},
    };
    // A key with no entry comes back unchanged, so the caller shows the raw key.
    return labels.value(key, key);
}

}  // namespace app
