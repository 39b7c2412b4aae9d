// The detail screens' player as the program plays with it, on a private sound server, heard at the
// speakers' monitor: the place it starts from (a play from a position, a seek at once after the
// play, a play after the end, a pause at the end), the rates (each sentence heard at its own pitch and at the rate's
// pace, the rate changed before or while playing), damaged files played to what they hold, and
// what cannot be played said rather than left silent.
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>

#include "detail_fixture.h"
#include "loaded_machine.h"
#include "pages/detail_transcribe/sound_server_player.h"
#include "pulse_server.h"
#include "pulse_streams.h"
#include "sentence_tones.h"

using app::DetailAudioPlayer;
using app::SoundServerPlayer;
using testing_support::kLoadedMachineWaitMs;
using testing_support::SourceRecorder;

namespace {

constexpr int kSentenceMs = 1000;
constexpr int kSentences = 4;

class SoundServerPlayback : public detail_test::WithSoundServer<::testing::Test> {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        path = write("tones.wav", testing_support::sentenceTonesWav(kSentences, kSentenceMs));
    }
    QString write(const QString& name, const QByteArray& bytes) {
        QFile wav(folder.filePath(name));
        EXPECT_TRUE(wav.open(QIODevice::WriteOnly));
        EXPECT_EQ(wav.write(bytes), bytes.size());
        return wav.fileName();
    }
    // Listens at the speakers from now on, the sink woken so that what is played is heard at once.
    std::unique_ptr<SourceRecorder> listen() {
        auto monitor = std::make_unique<SourceRecorder>("speakers.monitor");
        std::string error;
        EXPECT_TRUE(monitor->start(&error)) << error;
        EXPECT_TRUE(sound->wakeSink("speakers"));
        return monitor;
    }
    // Waits until the player has played the file to its end; false when it failed or never ended.
    static bool playsToTheEnd(DetailAudioPlayer& player, QString* failure = nullptr) {
        QSignalSpy completed(&player, &DetailAudioPlayer::completed);
        QSignalSpy failed(&player, &DetailAudioPlayer::failed);
        (void)QTest::qWaitFor([&] { return !completed.isEmpty() || !failed.isEmpty(); }, kLoadedMachineWaitMs);
        if (!failed.isEmpty() && failure) *failure = failed.first().first().toString();
        return !completed.isEmpty() && failed.isEmpty();
    }

    QTemporaryDir folder;
    QString path;
};

// Where each sentence tone starts at the monitor, in samples, heard one after the other from
// `from` on; the list ends at the first that is not heard.
QList<size_t> sentenceOnsets(const std::vector<float>& samples, size_t from, int sentences) {
    QList<size_t> onsets;
    std::optional<double> still;
    for (int k = 0; k < sentences; ++k) {
        const testing_support::HeardTone heard =
            testing_support::firstSentenceTone(samples, from, SourceRecorder::kRate, still);
        if (heard.frequency != testing_support::sentenceTone(k)) break;
        onsets << heard.at;
        from = heard.at;
        still = heard.frequency;
    }
    return onsets;
}

double samplesToMs(size_t samples) { return double(samples) * 1000 / SourceRecorder::kRate; }

TEST_F(SoundServerPlayback, PlayingStartsWhereItWasAskedTo) {
    struct Case {
        const char* name;
        std::function<void(SoundServerPlayer&, const QString&)> start;
        qint64 from;
    };
    const Case cases[] = {
        {"the first play from a position", [](SoundServerPlayer& p, const QString& file) { p.play(file, 2600); }, 2600},
        {"a seek at once after the play",
         [](SoundServerPlayer& p, const QString& file) {
             p.play(file, 0);
             p.seek(1400);
         },
         1400},
        {"a play from a position after the end",
         [](SoundServerPlayer& p, const QString& file) {
             p.play(file, 3600);
             ASSERT_TRUE(playsToTheEnd(p));
             p.play(file, 1400);
         },
         1400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundServerPlayer player;
        QList<qint64> positions;
        QObject::connect(&player, &DetailAudioPlayer::positionChanged, &player, [&](qint64 ms) { positions << ms; });
        QSignalSpy failed(&player, &DetailAudioPlayer::failed);
        auto monitor = listen();
        c.start(player, path);
        const size_t started = monitor->samples().size();
        positions.clear();  // from the last play on
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                positions << player.position();
                return positions.last() >= c.from + 300;
            },
            kLoadedMachineWaitMs))
            << QDebug::toString(positions).toStdString();
        EXPECT_TRUE(player.isPlaying());
        EXPECT_TRUE(failed.isEmpty());
        EXPECT_TRUE(std::all_of(positions.begin(), positions.end(), [&](qint64 at) { return at >= c.from; }))
            << QDebug::toString(positions).toStdString();
        // The sentence at the place is the first heard.
        ASSERT_TRUE(QTest::qWaitFor([&] { return samplesToMs(monitor->samples().size() - started) > 500; },
                                    kLoadedMachineWaitMs));
        const auto heard = testing_support::firstSentenceTone(monitor->samples(), started, SourceRecorder::kRate);
        EXPECT_EQ(heard.frequency, testing_support::sentenceTone(c.from / kSentenceMs));
        player.stop();
    }
}

TEST_F(SoundServerPlayback, EachRateKeepsThePitchAndTakesItsPace) {
    struct Case {
        const char* name;
        double before, during;  // the rate set before the play, and from 200 ms into the second sentence
    };
    const Case cases[] = {{"2x", 2.0, 2.0}, {"0.75x", 0.75, 0.75}, {"1.5x from the second sentence", 1.0, 1.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundServerPlayer player;
        player.setRate(c.before);
        auto monitor = listen();
        const size_t started = monitor->samples().size();
        player.play(path, 0);
        qint64 changedAt = 0;
        if (c.during != c.before) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return player.position() >= kSentenceMs + 200; }, kLoadedMachineWaitMs));
            player.setRate(c.during);
            changedAt = player.position();
        }
        ASSERT_TRUE(playsToTheEnd(player));
        const std::vector<float> samples = monitor->samples();
        const QList<size_t> onsets = sentenceOnsets(samples, started, kSentences);
        ASSERT_EQ(onsets.size(), kSentences) << "each sentence heard at its own pitch, in turn";
        // From the second sentence's start to the last's: at the rate, or partly at each. A server
        // held up by a loaded machine may add a stall of a few hundred milliseconds.
        const double expected = c.during == c.before
                                    ? (kSentences - 2) * kSentenceMs / c.before
                                    : double(changedAt - kSentenceMs) / c.before +
                                          double(kSentenceMs * (kSentences - 1) - changedAt) / c.during;
        EXPECT_NEAR(samplesToMs(onsets[kSentences - 1] - onsets[1]), expected, std::max(0.15 * expected, 150.0));
    }
}

TEST_F(SoundServerPlayback, ADamagedFilePlaysWhatItHoldsToItsEnd) {
    // Two sentences in a file whose header claims four, or a placeholder length: both are heard
    // in full, the position reaches the second, and the file ends as a whole file does.
    const QByteArray two = testing_support::sentenceTonesWav(2, kSentenceMs);
    auto withDataLength = [&](quint32 length) {
        QByteArray bytes = two;
        qToLittleEndian(length, bytes.data() + 40);
        return bytes;
    };
    const std::pair<const char*, QByteArray> cases[] = {
        {"cut short", withDataLength(quint32(two.size() - 44) * 2)},
        {"a placeholder length", withDataLength(0xFFFFFFF0)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const QString damaged = write(QString(name) + ".wav", bytes);
        SoundServerPlayer player;
        QSignalSpy durations(&player, &DetailAudioPlayer::durationChanged);
        auto monitor = listen();
        const size_t started = monitor->samples().size();
        player.play(damaged, 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return player.position() >= kSentenceMs + 700; }, kLoadedMachineWaitMs));
        QString failure;
        ASSERT_TRUE(playsToTheEnd(player, &failure)) << failure.toStdString();
        EXPECT_FALSE(player.isPlaying());
        EXPECT_EQ(player.position(), 0);
        ASSERT_FALSE(durations.isEmpty());
        EXPECT_EQ(durations.last().first().toLongLong(), 2 * kSentenceMs);
        const std::vector<float> samples = monitor->samples();
        const QList<size_t> onsets = sentenceOnsets(samples, started, 2);
        ASSERT_EQ(onsets.size(), 2);
        EXPECT_NEAR(samplesToMs(onsets[1] - onsets[0]), kSentenceMs, 100);
    }
}

TEST_F(SoundServerPlayback, ThePositionWaitsForTheSound) {
    // The speakers held suspended while the play starts: nothing is heard, and the position stays
    // at the start until the sound runs; from then on it follows what is heard.
    ASSERT_TRUE(sound->pactl({"suspend-sink", testing_support::PulseServer::kSpeakers, "1"}));
    const std::shared_ptr<void> resumed(nullptr, [](void*) {  // whatever fails below
        sound->pactl({"suspend-sink", testing_support::PulseServer::kSpeakers, "0"});
    });
    SoundServerPlayer player;
    player.play(path, 0);
    QTest::qWait(600);  // nothing should happen meanwhile
    EXPECT_LT(player.position(), 50) << "nothing was heard yet";
    auto monitor = listen();  // the speakers resume
    const size_t from = monitor->samples().size();
    testing_support::HeardTone first;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            first = testing_support::firstSentenceTone(monitor->samples(), from, SourceRecorder::kRate);
            return first.frequency.has_value();
        },
        kLoadedMachineWaitMs));
    EXPECT_EQ(first.frequency, testing_support::sentenceTone(0));
    const auto heardFrom = monitor->timeOfSample(first.at);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return std::chrono::steady_clock::now() - heardFrom > std::chrono::milliseconds(400); },
                        kLoadedMachineWaitMs));
    const qint64 position = player.position();
    const double heardMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - heardFrom).count();
    EXPECT_NEAR(double(position), heardMs, 150) << "the position against the time the file has been heard";
}

TEST_F(SoundServerPlayback, PausedAtTheEndTheFileEndsOnlyOncePlayedOn) {
    SoundServerPlayer player;
    QSignalSpy completed(&player, &DetailAudioPlayer::completed);
    player.play(path, 0);
    player.pause();
    player.seek(kSentences * kSentenceMs);  // the fast-forward step to the end
    QTest::qWait(300);                      // nothing should happen meanwhile
    EXPECT_TRUE(completed.isEmpty());
    EXPECT_EQ(player.position(), kSentences * kSentenceMs);
    player.play(path, 0);
    EXPECT_TRUE(playsToTheEnd(player));
    EXPECT_EQ(player.position(), 0);
}

TEST_F(SoundServerPlayback, WhatCannotBePlayedIsSaid) {
    const QString notWav = write("notes.wav", QByteArray("ID3\x03") + QByteArray(4000, '\x55'));
    struct Case {
        const char* name;
        QString file;
        QByteArray server;  // PULSE_SERVER while the player is made; the private one when empty
    };
    const Case cases[] = {
        {"no sound server", path, "unix:" + folder.filePath("no-server").toUtf8()},
        {"a missing file", folder.filePath("gone.wav"), {}},
        {"not a WAV", notWav, {}},
    };
    const QByteArray server = qgetenv("PULSE_SERVER");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.server.isEmpty()) qputenv("PULSE_SERVER", c.server);
        SoundServerPlayer player;
        QSignalSpy failed(&player, &DetailAudioPlayer::failed);
        player.play(c.file, 0);
        qputenv("PULSE_SERVER", server);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !failed.isEmpty(); }, kLoadedMachineWaitMs));
        EXPECT_FALSE(failed.first().first().toString().isEmpty());
        EXPECT_FALSE(player.isPlaying());
    }
}

TEST_F(SoundServerPlayback, AServerThatGoesAwayWhilePlayingIsSaid) {
    const QByteArray server = qgetenv("PULSE_SERVER");
    testing_support::PulseServer other;  // points PULSE_SERVER at itself
    QString error;
    ASSERT_TRUE(other.start(&error)) << error.toStdString();
    SoundServerPlayer player;
    QSignalSpy failed(&player, &DetailAudioPlayer::failed);
    player.play(path, 0);
    qputenv("PULSE_SERVER", server);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.position() >= 300; }, kLoadedMachineWaitMs));
    other.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failed.isEmpty(); }, kLoadedMachineWaitMs));
    EXPECT_FALSE(player.isPlaying());
}

}  // namespace
