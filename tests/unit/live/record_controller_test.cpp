// The recording controllers' arithmetic: the recording time, its limit, its text and the summary.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "../app_core/fake_host.h"
#include "pages/record_transcribe/record_transcribe_logic.h"
#include "utils/overlay_presenter.h"

using namespace app;

// The rows imply 32 bytes per millisecond: 566,399,984 / 32 = 17,699,999.5, which rounds to
// 17,700,000. The next row, 16 bytes less, gives 17,699,999.
TEST(RecordingTime, RoundedMillisecondsReachTheLimit) {
    struct Row {
        qint64 bytes, ms;
        bool stops;
    } rows[] = {
        {566'399'984, 17'700'000, true},  // 17,699,999.5 ms rounds up
        {566'399'968, 17'699'999, false},
        {16, 1, false},  // 0.5 ms: half away from zero
        {0, 0, false},
    };
    for (const Row& row : rows) {
        const qint64 ms = RecordTranscribeLogic::durationOfBytes(row.bytes);
        EXPECT_EQ(ms, row.ms) << row.bytes;
        // The limit is reached at 17,700,000 and not at 17,699,999, so together with >= these rows
        // pin kMaxDurationMs to exactly 17,700,000.
        EXPECT_EQ(ms >= RecordTranscribeLogic::kMaxDurationMs, row.stops) << row.bytes;
    }
}

TEST(RecordingTime, FormattedWithTwoDigitsAndUnlimitedHours) {
    EXPECT_EQ(RecordTranscribeLogic::formatTime(0), "00:00:00");
    // 3,723,999 ms is 3,723 whole seconds plus 999 ms, so 1 h 2 min 3 s. The leftover milliseconds
    // are dropped, not rounded up to 04.
    EXPECT_EQ(RecordTranscribeLogic::formatTime(3'723'999), "01:02:03");
    // Hours are neither wrapped at 24 nor cut to two digits.
    EXPECT_EQ(RecordTranscribeLogic::formatTime(qint64(123) * 3'600'000), "123:00:00");
}

TEST(RecordingSummary, WholeSegmentsUntilFiftyUnits) {
    auto segments = [](QList<int> lengths) {
        QList<Segment> list;
        for (int n : lengths) {
            Segment s;
            // Each segment is n copies of one basic-plane character, so the summary's size counts
            // characters and UTF-16 units alike.
            s.insert = QString(n, QChar(u'字'));
            list << s;
        }
        return list;
    };
    // 30 + 30 = 60 reaches 50 after the second segment, so the third is left out and no segment is
    // cut.
    EXPECT_EQ(RecordTranscribeLogic::summaryOf(segments({30, 30, 30})).size(), 60);
    // A single segment longer than the bound is kept whole rather than cut at 50.
    EXPECT_EQ(RecordTranscribeLogic::summaryOf(segments({120})).size(), 120);
    // 20 units stay below 50, so both segments are taken.
    EXPECT_EQ(RecordTranscribeLogic::summaryOf(segments({10, 10})).size(), 20);
    EXPECT_EQ(RecordTranscribeLogic::summaryOf({}), "");
}

namespace {
// Installs itself as the overlay presenter for its lifetime and records the text of each toast, so
// a test can count warnings. Dialogs are ignored.
struct ToastRecorder : OverlayPresenter {
    ToastRecorder() { install(this); }
    ~ToastRecorder() override { uninstall(this); }
    void showToast(const ToastRequest& request) override { toasts << request.text; }
    void openDialog(int, const DialogRequest&, std::function<void(DialogAnswer)>) override {}
    void closeDialog(int) override {}
    QStringList toasts;
};
}  // namespace

TEST(RecordingMicrophone, AnActiveMicrophoneIsCheckedAgainAtTheNextBuildUntilTheWarningWasShown) {
    FakeHost host;
    // The host reports the microphone as active, so no warning is due and the check is not marked
    // done.
    host.answers["checkMicActive"] = channel::MethodReply::success(true);
    ToastRecorder presenter;
    RecordTranscribeLogic logic;
    logic.enterRoute("/recordTranscribe", QVariantList{1, false, "meeting"});
    for (int build = 1; build <= 2; ++build) {
        logic.checkMicrophoneOnce();
        // The check reaches the host asynchronously, so the test waits for the call count to match
        // the build number before it goes on.
        ASSERT_TRUE(testing_support::waitUntil([&] { return host.count("checkMicActive") == build; }));
        // Delivers the reply, so an active microphone leaves the logic ready to ask again at the
        // next build.
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(presenter.toasts.isEmpty());
    // From now on the microphone is reported inactive, so the next check shows the warning.
    host.answers["checkMicActive"] = channel::MethodReply::success(false);
    logic.checkMicrophoneOnce();
    ASSERT_TRUE(testing_support::waitUntil([&] { return presenter.toasts.size() == 1; }));
    // Once the warning has been shown, further checks do not call the host: the count stays at the
    // three calls made above.
    for (int build = 0; build < 3; ++build) logic.checkMicrophoneOnce();
    QCoreApplication::processEvents();
    EXPECT_EQ(host.count("checkMicActive"), 3);
    EXPECT_EQ(presenter.toasts, QStringList{"请打开麦克风权限"});
}

TEST(RecordingMicrophone, TheCheckRunsOnceWhenTheScreenOpensAndOnlyInMeetingMode) {
    FakeHost host;
    host.answers["checkMicActive"] = channel::MethodReply::success(false);
    ToastRecorder presenter;
    for (const char* mode : {"meeting", "media"}) {
        SCOPED_TRACE(mode);
        // The host and the presenter are shared across both modes, so their counts are cleared to
        // judge each mode on its own.
        host.counts.clear();
        presenter.toasts.clear();
        // A fresh logic per mode, so the once-only state starts unset each time.
        RecordTranscribeLogic logic;
        logic.enterRoute("/recordTranscribe", QVariantList{1, false, mode});
        // Three calls stand for redraws of the screen. In meeting mode only the first reaches the
        // host.
        for (int redraw = 0; redraw < 3; ++redraw) logic.checkMicrophoneOnce();
        const bool meeting = QString(mode) == "meeting";
        // In media mode the wait for 0 succeeds at once. The events processed below then make sure
        // no late call slips in before the count is checked again.
        ASSERT_TRUE(testing_support::waitUntil([&] { return host.count("checkMicActive") == (meeting ? 1 : 0); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(host.count("checkMicActive"), meeting ? 1 : 0);
        EXPECT_EQ(presenter.toasts, meeting ? QStringList{"请打开麦克风权限"} : QStringList{});
    }
}
