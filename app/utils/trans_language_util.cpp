#include "trans_language_util.h"

#include <QHash>

namespace app {
namespace {

QList<TransLanguage>& translationList() {
    static QList<TransLanguage> list;
    return list;
}

}  // namespace

void TransLanguageUtil::initialize() {}

const QList<TransLanguage>& TransLanguageUtil::translationLanguages() { return translationList(); }

void TransLanguageUtil::setTranslationLanguagesForTest(QList<TransLanguage> languages) {
    translationList() = std::move(languages);
}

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
    return labels.value(key, key);
}

}  // namespace app
