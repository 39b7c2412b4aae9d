// Every continue opens a new recognition session, whose result times count from its own start:
// the saved transcript carries them on the recording's timeline, so they keep increasing across
// pauses and point at the audio each sentence was heard in.
#include <QTest>
#include <algorithm>
#include <cmath>

#include "pages/record_transcribe/record_transcribe_logic.h"
#include "recording_fixture.h"

using app::RecordTranscribeLogic;
using live_test::kBytesPerSecond;
using live_test::RecordingTest;
using live_test::waitUntil;

namespace {

class SessionTimes : public RecordingTest {
protected:
    static int finals(const RecordTranscribeLogic& logic) {
        int n = 0;
        for (const app::Segment& s : const_cast<RecordTranscribeLogic&>(logic).state()->savedSegments)
            n += s.attributes.isFinal ? 1 : 0;
        return n;
    }
    // Pauses, lets the tone player's queue run out with the tone `on` or off while nothing is
    // recorded, and continues.
    void pauseAndSwitchTone(RecordTranscribeLogic& logic, bool on, int sessionsClosed) {
        logic.onRestoreClick();
        ASSERT_TRUE(waitUntil([&] { return recognition.stats().closedByClient == sessionsClosed; }));
        tone.setToneOn(on);
        QTest::qWait(testing_support::TonePlayer::kDeepBufferMs + 400);
        logic.onRestoreClick();
    }
};

}  // namespace

TEST_F(SessionTimes, TwoPausesKeepTheTimesIncreasingAndOnTheirOwnAudio) {
    auto logic = RecordingTest::open<RecordTranscribeLogic>("/recordTranscribe", true);
    ASSERT_TRUE(logic);
    ASSERT_TRUE(start(*logic));
    // Two sentences with the tone, two in silence, two with the tone again.
    ASSERT_TRUE(waitUntil([&] { return finals(*logic) >= 2; }, 30000));
    const int first = finals(*logic);
    pauseAndSwitchTone(*logic, false, 1);
    ASSERT_TRUE(waitUntil([&] { return finals(*logic) >= first + 2; }, 30000));
    const int second = finals(*logic);
    pauseAndSwitchTone(*logic, true, 2);
    ASSERT_TRUE(waitUntil([&] { return finals(*logic) >= second + 2; }, 30000));
    ASSERT_TRUE(finished(logic->onEndClick()));
    EXPECT_EQ(recognition.stats().connections, 3);

    const QList<app::Segment> saved = transcript("ast_original");
    // Saved: the journal that stood in for the transcript while recording is gone.
    EXPECT_FALSE(QFile::exists(app::ProjectFileUtil::getJournalPath(project, "ast_original")));
    const QByteArray audio = live_test::readFile(file("mono_wav")->filePath).mid(44);
    ASSERT_GE(saved.size(), second + 2);
    // The first session hears the recording from its first record, before the tone has reached
    // the loopback: its sentences are judged on the audio from the tone's arrival on.
    const std::vector<float> samples = live_test::samplesOf(audio);
    qint64 toneArrives = 0;
    while (toneArrives < qint64(samples.size()) && std::abs(samples[toneArrives]) < 0.05f) ++toneArrives;
    int64_t previousEnd = 0;
    for (int i = 0; i < second + 2; ++i) {
        SCOPED_TRACE(i);
        const app::Attribute& a = saved[i].attributes;
        ASSERT_TRUE(a.isFinal && a.shorthandStart() && a.shorthandEnd());
        EXPECT_GE(*a.shorthandStart(), previousEnd);
        EXPECT_GT(*a.shorthandEnd(), *a.shorthandStart());
        previousEnd = *a.shorthandEnd();
        // The audio inside the sentence's times, away from its edges, is the session's audio.
        qint64 from = (*a.shorthandStart() + 200) * kBytesPerSecond / 1000 / 2 * 2;
        if (i < first) from = std::max(from, toneArrives * 2);
        const qint64 to = (*a.shorthandEnd() - 200) * kBytesPerSecond / 1000 / 2 * 2;
        ASSERT_LE(to, audio.size());
        if (to - from < kBytesPerSecond / 5) continue;  // too little left to judge
        const double level =
            testing_support::toneAmplitude(live_test::samplesOf(audio.mid(from, to - from)), 1000.0, 16000);
        if (i >= first && i < second)
            EXPECT_LT(level, 0.02) << "a sentence of the silent session lies on toned audio";
        else
            EXPECT_GT(level, 0.1) << "a sentence of a toned session lies on silence";
    }
}
