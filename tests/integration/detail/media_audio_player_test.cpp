// The detail screens' player as the program plays with it: Qt's GStreamer player on a private
// sound server. A position asked for before the file can seek (the first play from a tapped
// sentence, a seek while the file opens) is where the playing starts, and no position from
// before it is reported on the way.
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>

#include "detail_fixture.h"
#include "pages/detail_transcribe/detail_audio_player.h"
#include "pulse_server.h"

using app::MediaAudioPlayer;

namespace {

class MediaPlayerPositions : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sound = new testing_support::PulseServer;
        QString error;
        ASSERT_TRUE(sound->start(&error)) << error.toStdString();
    }
    static void TearDownTestSuite() {
        delete sound;
        sound = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        QFile wav(path());
        ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
        ASSERT_EQ(wav.write(detail_test::toneWav()), detail_test::toneWav().size());
    }
    QString path() const { return folder.filePath("tones.wav"); }

    static inline testing_support::PulseServer* sound = nullptr;
    QTemporaryDir folder;
};

// The program's backend, not another that Qt could pick: it reports the file loaded before the
// file can seek.
bool gstreamerBackendLoaded() {
    QFile maps("/proc/self/maps");
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libgstreamermediaplugin");
}

TEST_F(MediaPlayerPositions, PlayingStartsWhereItWasAskedToEvenBeforeTheFileCanSeek) {
    struct Case {
        const char* name;
        std::function<void(MediaAudioPlayer&, const QString&)> start;
        qint64 from;
    };
    const Case cases[] = {
        {"the first play from a position", [](MediaAudioPlayer& p, const QString& file) { p.play(file, 2600); }, 2600},
        {"a seek while the file opens",
         [](MediaAudioPlayer& p, const QString& file) {
             p.play(file, 0);
             p.seek(1400);
         },
         1400},
        {"a play from a position after the end",
         [](MediaAudioPlayer& p, const QString& file) {
             QSignalSpy completed(&p, &app::DetailAudioPlayer::completed);
             p.play(file, 2600);
             ASSERT_TRUE(completed.wait(10000));
             p.play(file, 1400);
         },
         1400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MediaAudioPlayer player;
        QList<qint64> positions;
        QObject::connect(&player, &app::DetailAudioPlayer::positionChanged, &player,
                         [&](qint64 ms) { positions << ms; });
        QString failure;
        QObject::connect(&player, &app::DetailAudioPlayer::failed, &player,
                         [&](const QString& reason) { failure = reason; });
        c.start(player, path());
        positions.clear();  // from the last play on
        ASSERT_TRUE(QTest::qWaitFor([&] { return !positions.isEmpty() && positions.last() >= c.from + 300; }, 10000))
            << QDebug::toString(positions).toStdString();
        EXPECT_TRUE(player.isPlaying());
        EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
        EXPECT_TRUE(std::all_of(positions.begin(), positions.end(), [&](qint64 at) { return at >= c.from; }))
            << QDebug::toString(positions).toStdString();
        player.stop();
    }
    EXPECT_TRUE(gstreamerBackendLoaded());
}

}  // namespace
