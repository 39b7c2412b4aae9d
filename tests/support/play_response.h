#pragma once
// How soon a detail screen's play is heard, and whether from the sentence it should be: a stored
// project whose sentences are one second each, each a tone of its own (sentence_tones.h), played
// through the screen's controller and its player on the private sound server, heard at the
// speakers' monitor. Each measurement leads the player to a place in the middle of a sentence,
// then presses: play after a pause, play after a tap on another sentence while paused, or a seek
// (a tap) while playing; the press's moment is taken on the steady clock and the first tone heard
// after it is found on the monitor's own time line. Used by the detail tests and the benchmark.
#include <QList>
#include <QString>
#include <QTest>
#include <chrono>
#include <memory>
#include <optional>
#include <random>

#include "loaded_machine.h"
#include "models/struct/segment.h"
#include "pages/detail_transcribe/detail_transcribe_logic.h"
#include "pulse_server.h"
#include "pulse_streams.h"
#include "sentence_tones.h"
#include "utils/database_util.h"
#include "utils/project_file_util.h"

namespace testing_support {

inline constexpr int kToneSentenceMs = 1000;

// A complete transcription project of `seconds` one-second sentences, its WAV and transcript
// written and its rows stored.
inline app::ProjectInfo sentenceToneProject(int seconds) {
    app::ProjectInfo p = app::ProjectFileUtil::initProjectInfo("transcribe", "media", QString("cn"));
    QFile wav(app::ProjectFileUtil::getAudioAbsolutePath(p, "mono_wav"));
    if (wav.open(QIODevice::WriteOnly)) wav.write(sentenceTonesWav(seconds, kToneSentenceMs));
    wav.close();
    app::ProjectFileUtil::initWavAudioFile(p, int64_t(seconds) * kToneSentenceMs);
    QList<app::Segment> transcript;
    for (int i = 0; i < seconds; ++i)
        transcript << app::Segment{QStringLiteral("第%1句。").arg(i + 1),
                                   app::Attribute({.isFinal = true,
                                                   .shorthandStart = int64_t(i) * kToneSentenceMs,
                                                   .shorthandEnd = int64_t(i + 1) * kToneSentenceMs - 1,
                                                   .shorthandLanguage = "cn"})};
    app::ProjectFileUtil::initJsonFileByJsonTypeAndStruct(p, "ast_original", transcript);
    p.summary = QStringLiteral("第1句。");
    p.duration = int64_t(seconds) * kToneSentenceMs;
    p.complete = true;
    app::DatabaseUtil::updateProject(p);
    return p;
}

enum class PlayKind { AfterPause, AfterTapWhilePaused, AfterSeekWhilePlaying };

inline const char* kindName(PlayKind kind) {
    switch (kind) {
    case PlayKind::AfterPause: return "play after a pause";
    case PlayKind::AfterTapWhilePaused: return "play after a tap while paused";
    case PlayKind::AfterSeekWhilePlaying: return "seek while playing";
    }
    return "";
}

struct PlayHeard {
    double expected = 0;              // the tone of the sentence that should play
    std::optional<double> frequency;  // the first tone heard after the press; none: silence
    double afterMs = -1;              // from the press to its start
    double clockOffMs = 0;            // the player's position less the place heard, just after
    QString problem;                  // the measurement itself could not be made
    bool right(double withinMs) const { return frequency == expected && afterMs <= withinMs; }
};

class PlayResponseProbe {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kListenMs = 600;  // how long after a press a tone counts as heard

    PlayResponseProbe(app::DetailTranscribeLogic& logic, PulseServer& sound, std::mt19937& random)
        : logic_(logic), sound_(sound), random_(random) {}

    bool listen() {
        monitor_ = std::make_unique<SourceRecorder>("speakers.monitor");
        std::string error;
        return monitor_->start(&error) && sound_.wakeSink("speakers");
    }

    PlayHeard measure(PlayKind kind) {
        PlayHeard heard;
        app::DetailAudioPlayer& player = *logic_.player();
        const qint64 length = logic_.state()->audioDuration();
        const int sentences = int(length / kToneSentenceMs);
        if (!logic_.state()->isPlaying()) logic_.playAudio();
        if (!wait([&] { return logic_.state()->isPlaying(); })) return fail("the player does not play");
        // Room for the measurement before the end.
        if (player.position() > length - 4 * kToneSentenceMs) logic_.seekTo(anotherSentence(0, sentences));
        // The middle of a sentence, some time after the last jump.
        const qint64 from = player.position();
        if (!wait([&] {
                const qint64 at = player.position();
                return at >= from + 250 && at % kToneSentenceMs >= 200 && at % kToneSentenceMs <= kToneSentenceMs - 400;
            }))
            return fail("the position does not move");
        std::optional<double> still;
        Clock::time_point press;
        qint64 place = 0;  // where the press should play from
        if (kind == PlayKind::AfterSeekWhilePlaying) {
            const int current = int(player.position() / kToneSentenceMs);
            const int target = anotherSentence(current, sentences);
            heard.expected = sentenceTone(target);
            still = sentenceTone(current);
            place = qint64(target) * kToneSentenceMs;
            press = Clock::now();
            logic_.seekTo(qint64(target) * kToneSentenceMs);
        } else {
            logic_.pauseAudio();
            if (!waitForSilence()) return fail("still heard after the pause");
            place = logic_.state()->playbackPosition();
            int target = int(place / kToneSentenceMs);
            if (kind == PlayKind::AfterTapWhilePaused) {
                target = anotherSentence(target, sentences);
                place = qint64(target) * kToneSentenceMs;
                logic_.seekTo(place);  // as a tap on the sentence
            }
            heard.expected = sentenceTone(target);
            press = Clock::now();
            logic_.playAudio();
        }
        heard = hear(heard, press, still);
        // The position the screen is given, against the place heard by then.
        if (heard.frequency) {
            const qint64 position = player.position();
            const Clock::time_point asked = Clock::now();
            const Clock::time_point onset = press + std::chrono::microseconds(qint64(heard.afterMs * 1000));
            heard.clockOffMs = double(position - place) - msBetween(onset, asked);
        }
        return heard;
    }

    // The anchor: a bare playback stream of a tone opened at the press, with the server's own
    // start-up amount, heard the same way. The player is paused meanwhile.
    PlayHeard measureBareStream() {
        PlayHeard heard;
        if (logic_.state()->isPlaying()) logic_.pauseAudio();
        if (!waitForSilence()) return fail("still heard after the pause");
        heard.expected = kSentenceTones[std::size(kSentenceTones) - 1];
        TonePlayer tone(heard.expected, kSentenceToneAmplitude, PulseServer::kSpeakers, 48000,
                        TonePlayer::kShallowBufferMs);
        const Clock::time_point press = Clock::now();
        std::string error;
        if (!tone.start(&error)) return fail(QString::fromStdString(error));
        return hear(heard, press, std::nullopt);
    }

private:
    static bool wait(const std::function<bool()>& done) { return QTest::qWaitFor(done, kLoadedMachineWaitMs); }
    // The first tone heard after the press.
    PlayHeard hear(PlayHeard heard, Clock::time_point press, std::optional<double> still) {
        const size_t heardFrom = monitor_->sampleAt(press);
        const auto until = size_t(SourceRecorder::kRate) * kListenMs / 1000;
        if (!wait([&] { return monitor_->samples().size() >= heardFrom + until; })) return fail("the monitor stopped");
        const std::vector<float> samples = monitor_->samples();
        const HeardTone tone =
            firstSentenceTone(std::span(samples).first(heardFrom + until), heardFrom, SourceRecorder::kRate, still);
        heard.frequency = tone.frequency;
        // The window it was found in holds it for at least its second half.
        if (tone.frequency)
            heard.afterMs = msBetween(press, monitor_->timeOfSample(tone.at + SourceRecorder::kRate / 200));
        return heard;
    }
    static double msBetween(Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration<double, std::milli>(to - from).count();
    }
    PlayHeard fail(const QString& why) {
        PlayHeard heard;
        heard.problem = why;
        return heard;
    }
    // 30 ms of silence heard after now.
    bool waitForSilence() {
        const size_t from = monitor_->sampleAt(Clock::now());
        const size_t span = SourceRecorder::kRate * 30 / 1000;
        return wait([&] {
            const std::vector<float> samples = monitor_->samples();
            return samples.size() >= from + span && rms(std::span(samples).last(span)) < 0.01;
        });
    }
    // A sentence away from `current`, not near the end, whose tone differs from the current one's,
    // the next one's and the first sentence's: hearing any of those instead shows.
    int anotherSentence(int current, int sentences) {
        std::uniform_int_distribution<int> pick(0, sentences - 4);
        for (;;) {
            const int s = pick(random_);
            const double tone = sentenceTone(s);
            if (tone != sentenceTone(current) && tone != sentenceTone(current + 1) && tone != sentenceTone(0)) return s;
        }
    }

    app::DetailTranscribeLogic& logic_;
    PulseServer& sound_;
    std::mt19937& random_;
    std::unique_ptr<SourceRecorder> monitor_;
};

}  // namespace testing_support
