// The recording controllers' arithmetic: the recording time, its limit, its text and the summary.
#include <gtest/gtest.h>

#include "pages/record_transcribe/record_transcribe_logic.h"

using namespace app;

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
        EXPECT_EQ(ms >= RecordTranscribeLogic::kMaxDurationMs, row.stops) << row.bytes;
    }
}

TEST(RecordingTime, FormattedWithTwoDigitsAndUnlimitedHours) {
    EXPECT_EQ(RecordTranscribeLogic::formatTime(0), "00:00:00");
    EXPECT_EQ(RecordTranscribeLogic::formatTime(3'723'999), "01:02:03");
    EXPECT_EQ(RecordTranscribeLogic::formatTime(qint64(123) * 3'600'000), "123:00:00");
}

TEST(RecordingSummary, WholeSegmentsUntilFiftyUnits) {
    auto segments = [](QList<int> lengths) {
        QList<Segment> list;
        for (int n : lengths) {
            Segment s;
            s.insert = QString(n, QChar(u'字'));
            list << s;
        }
        return list;
    };
    EXPECT_EQ(RecordTranscribeLogic::summaryOf(segments({30, 30, 30})).size(), 60);
    EXPECT_EQ(RecordTranscribeLogic::summaryOf(segments({120})).size(), 120);
    EXPECT_EQ(RecordTranscribeLogic::summaryOf(segments({10, 10})).size(), 20);
    EXPECT_EQ(RecordTranscribeLogic::summaryOf({}), "");
}
