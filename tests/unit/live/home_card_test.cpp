// The home cards' shared choices.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "components/home_card/home_basic_card_logic.h"
#include "utils/trans_language_util.h"

using namespace app;

namespace {

// Each test leaves shared state behind: TearDown empties the registry and resets the translation
// language table, so a controller registered by one test or a table set by another never reaches
// the next.
struct HomeCard : ::testing::Test {
    void TearDown() override {
        Registry::clear();
        TransLanguageUtil::setTranslationLanguagesForTest({});
    }
};

}  // namespace

TEST_F(HomeCard, StartsWithTheInitialChoices) {
    HomeBasicCardLogic logic;
    HomeBasicCardState* s = logic.state();
    EXPECT_EQ(s->transcribeMode(), "meeting");
    EXPECT_EQ(s->transcribeModeLabel(), "会议模式");
    EXPECT_EQ(s->translationMode(), "meeting");
    EXPECT_EQ(s->translationModeLabel(), "会议模式");
    EXPECT_TRUE(s->transcribeLanguageCode().isEmpty());
    EXPECT_FALSE(s->transcribeLanguageType.has_value());
    EXPECT_TRUE(s->sourceFirst());
    EXPECT_FALSE(s->transcribeRealtime());
    EXPECT_FALSE(s->translationRealtime());
    EXPECT_TRUE(logic.selectedCard().isEmpty());
}

TEST_F(HomeCard, ASecondRegistrationKeepsTheFirstControllerAndItsChoices) {
    auto first = HomeBasicCardLogic::ensureRegistered();
    // The mode is chosen through the controller and the target code set on its state, so both
    // kinds of choice are checked after the second registration.
    first->checkTranscribeRecorderMode("media");
    first->state()->setTranslationTargetCode("en");
    // The first instance is still in the registry, so this returns that same pointer instead of a
    // new controller with the initial choices.
    auto second = HomeBasicCardLogic::ensureRegistered();
    EXPECT_EQ(first, second);
    // A new instance offered to the registry is dropped as well.
    EXPECT_EQ(Registry::put(std::make_shared<HomeBasicCardLogic>(), true), first);
    EXPECT_EQ(second->state()->transcribeMode(), "media");
    EXPECT_EQ(second->state()->translationTargetCode(), "en");
}

TEST_F(HomeCard, SwappingTheDirectionTwiceRestoresItAndKeepsLanguages) {
    HomeBasicCardLogic logic;
    logic.state()->setTranslationSourceCode("cn");
    logic.state()->setTranslationTargetCode("en");
    QSignalSpy spy(logic.state(), &HomeBasicCardState::changed);
    // Each call flips sourceFirst and emits changed once, two signals for two calls, while the
    // source and target codes stay where they were.
    logic.translationCardLabelChecked();
    EXPECT_FALSE(logic.state()->sourceFirst());
    logic.translationCardLabelChecked();
    EXPECT_TRUE(logic.state()->sourceFirst());
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(logic.state()->translationSourceCode(), "cn");
    EXPECT_EQ(logic.state()->translationTargetCode(), "en");
}

TEST_F(HomeCard, TheSourceLanguageIsTheFirstSrcEntryOfTheTable) {
    HomeBasicCardLogic logic;
    logic.state()->setTranslationSourceCode("keep");
    logic.state()->setTranslationSourceLabel("kept");
    // No "src" entry: nothing changes.
    TransLanguageUtil::setTranslationLanguagesForTest({{"en", "trans_language_en", "target", {}}});
    // With no "src" row the call leaves the code and label set before it untouched.
    logic.initTranslationSrcLanguageInfo();
    EXPECT_EQ(logic.state()->translationSourceCode(), "keep");
    EXPECT_EQ(logic.state()->translationSourceLabel(), "kept");

    TransLanguageUtil::setTranslationLanguagesForTest({{"en", "trans_language_en", "target", {}},
                                                       {"cn", "trans_language_cn", "src", 1},
                                                       {"ja", "trans_language_ja", "src", {}}});
    // Two rows are marked "src" and the first, "cn", wins over "ja"; its label is the localized
    // text of its key.
    logic.initTranslationSrcLanguageInfo();
    EXPECT_EQ(logic.state()->translationSourceCode(), "cn");
    EXPECT_EQ(logic.state()->translationSourceLabel(), "普通话");
}

TEST_F(HomeCard, ModeListIsMeetingThenMedia) {
    auto list = HomeBasicCardLogic::getRecorderModeStateList();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].mode, RecorderMode::Meeting);
    EXPECT_EQ(list[1].mode, RecorderMode::Media);
    EXPECT_EQ(recorderModeName(list[0].mode), "meeting");
    EXPECT_EQ(recorderModeName(list[1].mode), "media");
    EXPECT_FALSE(list[0].label.isEmpty());
    // A known key maps to its localized label, while an unknown key comes back unchanged.
    EXPECT_EQ(TransLanguageUtil::getLocalizedLabel("trans_language_xizang"), "藏语");
    EXPECT_EQ(TransLanguageUtil::getLocalizedLabel("unknown_key"), "unknown_key");
}
