// The translation recording controller through the real parts: both transcripts saved, the
// session's parameters, the direction swap, and a recording without recognition.
#include <QTest>

#include "components/trans_view/transcribe_logic.h"
#include "components/trans_view/translation_logic.h"
#include "pages/record_translation/record_translation_logic.h"
#include "recording_fixture.h"

using app::RecordTranslationLogic;
using live_test::RecordingTest;
using live_test::waitUntil;

namespace {
// Each test starts from the same card state: source first and a cn to en pair.
// translationCardLabelChecked later turns this into en to cn. open passes the same codes, so the
// controller and the card agree from the start.
class TranslationRecording : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        auto* s = card()->state();
        s->setSourceFirst(true);
        s->setTranslationSourceCode("cn");
        s->setTranslationTargetCode("en");
        s->setTranslationModeLabel("会议模式");
    }
    std::shared_ptr<RecordTranslationLogic> open(bool realtime) {
        // realtime true makes the controller connect to recognition. With false it records without
        // a session, as the last test shows with zero connections and no parameters.
        return RecordingTest::open<RecordTranslationLogic>("/recordTranslation", realtime, "media", "cn", "en");
    }
};
}  // namespace

TEST_F(TranslationRecording, ARecordingSavesTheTranscriptAndItsTranslation) {
    auto logic = open(true);
    ASSERT_TRUE(start(*logic));
    ASSERT_TRUE(record(*logic, 4.0));
    // Translations arrive after recognition and later than it, so the test polls for up to 20 s.
    // Two segments are needed for the size checks and the translation[0] access further down.
    ASSERT_TRUE(waitUntil([&] { return logic->state()->savedTranslationSegments.size() >= 2; }, 20000));
    EXPECT_GE(logic->translationLogic()->state()->segmentCount(), 2);
    // finished waits for the end click's result before the route and the toast are checked.
    ASSERT_TRUE(finished(logic->onEndClick("FD2505002002")));
    EXPECT_EQ(router()->current(), "/home");
    EXPECT_EQ(toastCount("保存成功"), 1);
    expectSavedAudio();

    // The whole recording used one recognition session. Its parameters follow the cn to en pair
    // from SetUp.
    ASSERT_EQ(sessionParams.size(), 1);
    const auto& params = sessionParams[0];
    EXPECT_EQ(params["lang"], "cn");
    EXPECT_EQ(params["language_type"], 4);
    EXPECT_EQ(params["eng_seg_weight"], 0.02);
    EXPECT_EQ(params["use_tts"], true);
    EXPECT_EQ(params["target_lang"], "en");
    EXPECT_EQ(params["trans_strategy"], 2);

    // transcript reads the saved segments of the file with the given kind. Both kinds are written
    // for a translation recording.
    const QList<app::Segment> original = transcript("ast_original");
    const QList<app::Segment> translation = transcript("ast_translation");
    ASSERT_GE(original.size(), 2);
    ASSERT_GE(translation.size(), 2);
    EXPECT_EQ(original[0].attributes.shorthandLanguage(), "cn");
    for (const app::Segment& s : translation) {
        EXPECT_EQ(s.attributes.shorthandLanguage(), "en");
        EXPECT_EQ(s.attributes.color(), "#00040A");
        EXPECT_TRUE(s.attributes.isFinal);
    }
    EXPECT_EQ(translation[0].insert, " Sentence 1.");
    // The project summary is built from the original transcript, not from the translation.
    EXPECT_EQ(stored().summary, app::RecordTranscribeLogic::summaryOf(original));
    // The translation file takes its duration from the project.
    EXPECT_EQ(file({}, "ast_translation")->duration, stored().duration);
    // The live views' controllers left with the page: a detail screen registers its own.
    EXPECT_FALSE(app::Registry::find<app::TranscribeLogic>());
    EXPECT_FALSE(app::Registry::find<app::TranslationLogic>());
}

TEST_F(TranslationRecording, TheSwapMakesTheTargetTheSpokenLanguage) {
    auto logic = open(true);
    ASSERT_TRUE(start(*logic));
    ASSERT_TRUE(record(*logic, 1.0));
    ASSERT_TRUE(waitUntil([&] { return recognition.stats().connections == 1; }));
    // With the card unchanged, changeLanguage must neither reconnect nor send new session
    // parameters.
    logic->changeLanguage(card().get());  // nothing changed
    EXPECT_EQ(sessionParams.size(), 1);

    // Flipping the card swaps the pair. The next changeLanguage rewrites the project's languages
    // and opens a second session with the reversed parameters.
    card()->translationCardLabelChecked();
    logic->changeLanguage(card().get());
    EXPECT_EQ(stored().srcLanguage, "en");
    EXPECT_EQ(stored().transLanguage, "cn");
    ASSERT_TRUE(waitUntil([&] { return recognition.stats().connections == 2; }));
    ASSERT_EQ(sessionParams.size(), 2);
    EXPECT_EQ(sessionParams[1]["lang"], "en");
    // language_type follows lang: 4 with cn in the first test, 3 here with en.
    EXPECT_EQ(sessionParams[1]["language_type"], 3);
    EXPECT_EQ(sessionParams[1]["target_lang"], "cn");

    // Results of the new session: the transcript in the former target, the translation in the source.
    ASSERT_TRUE(record(*logic, 2.0));
    // Only the newest entries are checked, since they come from the session opened after the swap.
    ASSERT_TRUE(waitUntil([&] { return !logic->state()->savedTranslationSegments.isEmpty(); }, 20000));
    EXPECT_EQ(logic->state()->savedTranslationSegments.last().attributes.shorthandLanguage(), "cn");
    EXPECT_EQ(logic->state()->savedSegments.last().attributes.shorthandLanguage(), "en");
    ASSERT_TRUE(finished(logic->onEndClick()));
}

TEST_F(TranslationRecording, WithoutRecognitionBothTranscriptsAreWrittenEmpty) {
    auto logic = open(false);
    ASSERT_TRUE(start(*logic));
    ASSERT_TRUE(record(*logic, 1.0));
    card()->translationCardLabelChecked();
    logic->changeLanguage(card().get());
    // Without recognition the swap only rewrites the project. No session is opened and no
    // parameters are sent.
    EXPECT_EQ(stored().srcLanguage, "en");  // only the project changes
    ASSERT_TRUE(finished(logic->onEndClick("FD2505002002")));
    EXPECT_TRUE(sessionParams.isEmpty());
    EXPECT_EQ(recognition.stats().connections, 0);
    expectSavedAudio();
    EXPECT_EQ(files().size(), 4);
    EXPECT_TRUE(transcript("ast_original").isEmpty());
    EXPECT_TRUE(transcript("ast_translation").isEmpty());
    // The translation file exists even though its transcript is empty.
    EXPECT_TRUE(file({}, "ast_translation").has_value());
    // An empty original transcript gives the fixed placeholder summary instead of summaryOf's
    // result.
    EXPECT_EQ(stored().summary, "暂无转写");
}
