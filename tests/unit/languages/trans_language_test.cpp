// The language tables: the shipped assets, picker tabs, labels and broken tables.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "utils/trans_language_util.h"

using namespace app;

namespace {

// TransLanguageUtil keeps its tables and asset paths in static state, so each test resets it to
// keep loaded tables or test paths from reaching the next test.
struct Languages : ::testing::Test {
    void TearDown() override { TransLanguageUtil::resetForTest(); }
};

// Collects the codes in list order so that whole lists can be compared at once.
QStringList codes(const QList<TransLanguage>& list) {
    QStringList out;
    for (const TransLanguage& l : list) out << l.code;
    return out;
}

}  // namespace

TEST_F(Languages, ShippedAssetsLoadAndSplitIntoThePickerTabs) {
    // Before initialize, the getters return empty lists rather than failing.
    EXPECT_TRUE(TransLanguageUtil::getChineseTransLanguages().isEmpty());  // before loading
    // initialize returns nullopt on success and an error text otherwise.
    ASSERT_EQ(TransLanguageUtil::initialize(), std::nullopt);
    ASSERT_TRUE(TransLanguageUtil::isLoaded());

    const auto chinese = TransLanguageUtil::getChineseTransLanguages();
    const auto foreign = TransLanguageUtil::getForeignTransLanguages();
    const auto ethnic = TransLanguageUtil::getEthnicTransLanguages();
    ASSERT_FALSE(chinese.isEmpty());
    ASSERT_FALSE(foreign.isEmpty());
    EXPECT_TRUE(codes(ethnic).contains("cn_uyghur"));
    // The three picker tabs together hold as many entries as the transcribe table.
    EXPECT_EQ(chinese.size() + foreign.size() + ethnic.size(), TransLanguageUtil::transcribeLanguages().size());
    // Every shipped label key has a shown text.
    for (const auto* table : {&TransLanguageUtil::transcribeLanguages(), &TransLanguageUtil::translationLanguages()})
        for (const TransLanguage& l : *table)
            EXPECT_NE(TransLanguageUtil::getLocalizedLabel(l.label), l.label) << l.label.toStdString();
    // The home card's default source language is the first "src" entry.
    ASSERT_FALSE(TransLanguageUtil::translationLanguages().isEmpty());
    EXPECT_EQ(TransLanguageUtil::translationLanguages().first().group, "src");
}

TEST_F(Languages, ASecondInitializeReadsNoAsset) {
    // Both assets get the same one-entry table, read through the i18n_key and group keys.
    QTemporaryDir dir;
    const QString transcribe = dir.filePath("t.json"), translation = dir.filePath("s.json");
    for (const QString& path : {transcribe, translation}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"([{"code":"cn","i18n_key":"trans_language_cn","group":"chinese"}])");
    }
    // The paths must be set before initialize, which reads them.
    TransLanguageUtil::setAssetPathsForTest(transcribe, translation);
    ASSERT_EQ(TransLanguageUtil::initialize(), std::nullopt);
    // The files are deleted so that a second read of them would fail.
    QFile::remove(transcribe);
    QFile::remove(translation);
    // The tables are already loaded, so this call returns at once with no error, and the one entry
    // from the deleted files is still there.
    EXPECT_EQ(TransLanguageUtil::initialize(), std::nullopt);
    EXPECT_EQ(TransLanguageUtil::transcribeLanguages().size(), 1);
}

TEST_F(Languages, FilterMatchesTheStartOfTheGroupCaseSensitively) {
    // The fields are code, label, group and an optional type number.
    const QList<TransLanguage> list = {{"a", "k", "chinese_dialect", {}},
                                       {"b", "k", "Chinese", {}},
                                       {"c", "k", "foreign", {}},
                                       {"d", "k", "chinese", 3}};
    // The group must start with "chinese" exactly, so "chinese_dialect" matches but "Chinese" does
    // not.
    EXPECT_EQ(codes(TransLanguageUtil::filterLanguages(list, "chinese")), QStringList({"a", "d"}));
}

TEST_F(Languages, LabelsAreTheSameInEveryLanguageAndFallBackToTheKey) {
    // An unknown key comes back unchanged. A shown text passed in comes back as itself.
    EXPECT_EQ(TransLanguageUtil::getLocalizedLabel("trans_language_xizang"), "藏语");
    EXPECT_EQ(TransLanguageUtil::getLocalizedLabel("no_such_key"), "no_such_key");
    EXPECT_EQ(TransLanguageUtil::getLocalizedLabel("藏语"), "藏语");
}

TEST_F(Languages, ToJsonLeavesOutAMissingTypeNumber) {
    // With no type number, the map has only code, label and group. With one, it is added under
    // languageType.
    EXPECT_EQ(TransLanguage({"cn", "k", "chinese", {}}).toJson(),
              QVariantMap({{"code", "cn"}, {"label", "k"}, {"group", "chinese"}}));
    EXPECT_EQ(TransLanguage({"cn", "k", "chinese", 2}).toJson().value("languageType"), 2);
}

TEST_F(Languages, ABrokenTableIsAnErrorNamingTheFileAndLeavesTheTablesUnloaded) {
    // Each case breaks the translation table in one way: bad JSON, a wrong top-level shape, a
    // missing or non-text field, or a type that is not a whole number.
    const std::pair<const char*, const char*> cases[] = {
        {"not json", "not json at all"},
        {"not an array", R"({"code":"cn"})"},
        {"missing code", R"([{"i18n_key":"k","group":"chinese"}])"},
        {"code not text", R"([{"code":1,"i18n_key":"k","group":"chinese"}])"},
        {"missing group", R"([{"code":"cn","i18n_key":"k"}])"},
        {"type not integer", R"([{"code":"cn","i18n_key":"k","group":"chinese","language_type":"1"}])"},
        {"type a fraction", R"([{"code":"cn","i18n_key":"k","group":"chinese","language_type":1.5}])"},
        {"element not object", R"([1])"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        // Each case starts unloaded, so a failure has to come from this case's file alone.
        TransLanguageUtil::resetForTest();
        QTemporaryDir dir;
        const QString broken = dir.filePath("translation_language.json");
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        // Only the translation asset is broken. The transcribe path stays the shipped one, so the
        // error must come from the broken file.
        TransLanguageUtil::setAssetPathsForTest(TransLanguageUtil::kTranscribeAsset, broken);
        const auto error = TransLanguageUtil::initialize();
        ASSERT_TRUE(error.has_value());
        // The error text holds the broken file's full path.
        EXPECT_TRUE(error->contains(broken)) << error->toStdString();
        // Any broken table leaves nothing loaded, not only the tables that came before it.
        EXPECT_FALSE(TransLanguageUtil::isLoaded());
    }
    // A missing file is named too.
    TransLanguageUtil::resetForTest();
    // The transcribe path points at a file that does not exist, while the translation path stays
    // the shipped one.
    TransLanguageUtil::setAssetPathsForTest("/nonexistent/transcribe_language.json",
                                            TransLanguageUtil::kTranslationAsset);
    const auto error = TransLanguageUtil::initialize();
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->contains("/nonexistent/transcribe_language.json"));
}
