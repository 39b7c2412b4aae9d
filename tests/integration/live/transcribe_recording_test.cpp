// The transcribe recording controller through the real parts: files and rows of a saved recording,
// pause and continue, the microphone, a language change, every way of ending, and live sending.
#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <iostream>

#include "application_log.h"
#include "components/trans_view/transcribe_logic.h"
#include "l10n/app_localizations.h"
#include "loaded_machine.h"
#include "pages/record_transcribe/record_transcribe_logic.h"
#include "pages/record_translation/record_translation_logic.h"
#include "recording_fixture.h"
#include "services/usb/usb_transfer_pcm_service.h"

using app::RecordTranscribeLogic;
using live_test::kBytesPerSecond;
using live_test::RecordingTest;
using live_test::waitUntil;
using testing_support::FakeRecognitionServer;

namespace {
QString applicationLog() {
    QFile log(QDir(app::FileUtil::getApplicationLogPath())
                  .filePath(app::FileLogOutputBuffered::fileNameFor(QDate::currentDate())));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

class TranscribeRecording : public RecordingTest {
protected:
    std::shared_ptr<RecordTranscribeLogic> open(bool realtime, const QString& mode = "meeting") {
        return RecordingTest::open<RecordTranscribeLogic>("/recordTranscribe", realtime, mode);
    }
};
}  // namespace

TEST_F(TranscribeRecording, ARecordingWithRecognitionSavesItsFilesAndRows) {
    card()->state()->transcribeLanguageType = 2;
    auto logic = open(true);
    ASSERT_TRUE(logic);
    ASSERT_TRUE(start(*logic));
    ASSERT_TRUE(record(*logic, 4.0));
    ASSERT_TRUE(waitUntil([&] { return recognition.stats().finalResults >= 2; }, 20000));
    const int liveSegments = logic->transcribeLogic()->state()->segmentCount();
    EXPECT_GE(liveSegments, 2);
    ASSERT_TRUE(finished(logic->onEndClick("FD2504002002")));

    EXPECT_EQ(router()->current(), "/home");
    EXPECT_FALSE(router()->currentArguments().isValid());
    EXPECT_EQ(toastCount("保存成功"), 1);
    expectSavedAudio();
    EXPECT_GE(stored().duration, 4000);
    EXPECT_EQ(recognition.stats().badFrames, 0);
    // One session, asked with the card's language type.
    ASSERT_EQ(sessionParams.size(), 1);
    EXPECT_EQ(sessionParams[0]["lang"], "cn");
    EXPECT_EQ(sessionParams[0]["language_type"], 2);
    EXPECT_FALSE(sessionParams[0].contains("target_lang"));

    // The saved transcript: final sentences, at most one partial one last, all in the saved colour.
    const QList<app::Segment> saved = transcript("ast_original");
    ASSERT_GE(saved.size(), 2);
    for (int i = 0; i < saved.size(); ++i) {
        EXPECT_EQ(saved[i].attributes.color(), "#00040A") << i;
        EXPECT_EQ(saved[i].attributes.shorthandLanguage(), "cn") << i;
        if (i + 1 < saved.size()) EXPECT_TRUE(saved[i].attributes.isFinal) << i;
    }
    EXPECT_EQ(saved[0].insert, "今天我们讨论进度。");
    EXPECT_EQ(stored().summary, RecordTranscribeLogic::summaryOf(saved));
    EXPECT_TRUE(stored().summary.startsWith("今天我们讨论进度。"));
    EXPECT_EQ(file({}, "ast_original")->duration, stored().duration);
}

TEST_F(TranscribeRecording, ASlowSessionAddressLosesNoAudioToRecognition) {
    // The business service takes 600 ms for the session's address; the loop runs meanwhile.
    cloud.setAstUrlSource([this](const fake_cloud::json& params) {
        sessionParams << params;
        QTest::qWait(600);
        return recognition.newSessionUrl(FakeRecognitionServer::SessionKind::Transcribe).toString();
    });
    auto logic = open(true);
    ASSERT_TRUE(start(*logic));
    ASSERT_TRUE(record(*logic, 1.0));
    ASSERT_TRUE(waitUntil([&] { return recognition.framesInLastSession() > 0; }));
    ASSERT_TRUE(finished(logic->onEndClick()));
    // The session's first record is the recording's first.
    const QByteArray records = live_test::readFile(file("mono_opus")->filePath);
    ASSERT_GT(records.size(), 2);
    const int first = 2 + (uint8_t(records[0]) << 8 | uint8_t(records[1]));
    EXPECT_EQ(recognition.firstFrameOfLastSession().toHex(), records.left(first).toHex());
    EXPECT_EQ(recognition.stats().badFrames, 0);
}

TEST_F(TranscribeRecording, PauseCountsNoTimeAndContinueOpensANewSession) {
    auto logic = open(true);
    ASSERT_TRUE(start(*logic));
    ASSERT_TRUE(record(*logic, 1.0));
    ASSERT_TRUE(waitUntil([&] { return recognition.stats().connections == 1; }));
    logic->onRestoreClick();
    EXPECT_FALSE(logic->state()->isRecording());
    ASSERT_TRUE(waitUntil([&] { return recognition.stats().closedByClient == 1; }));
    // While paused the host sends nothing: a second of the tone adds no time.
    QTest::qWait(300);  // blocks already on their way
    const qint64 atPause = logic->pcmByteCount();
    QTest::qWait(1000);
    EXPECT_EQ(logic->pcmByteCount(), atPause);

    logic->onRestoreClick();
    EXPECT_TRUE(logic->state()->isRecording());
    ASSERT_TRUE(record(*logic, 1.0));
    ASSERT_TRUE(waitUntil([&] { return recognition.stats().connections == 2; }));
    EXPECT_EQ(sessionParams.size(), 2);  // a new address for the new session
    ASSERT_TRUE(finished(logic->onEndClick()));
    expectSavedAudio();
    // The file holds what was counted (and what came until the host stopped), never the pause.
    const qint64 wavData = live_test::readFile(file("mono_wav")->filePath).size() - 44;
    EXPECT_GE(wavData, logic->pcmByteCount());
    EXPECT_LT(wavData, logic->pcmByteCount() + kBytesPerSecond * 6 / 10);
}

TEST_F(TranscribeRecording, TheMicrophoneIsMixedInOnlyAfterItIsSwitchedOn) {
    auto logic = open(false);
    ASSERT_TRUE(start(*logic));
    ASSERT_TRUE(record(*logic, 1.0));
    const qint64 switchedAt = logic->pcmByteCount();
    logic->onMuteClick();  // meeting mode: the check runs first
    ASSERT_TRUE(waitUntil([&] { return !logic->state()->isMute(); }));
    // The sine source may take up to 2 s for its first data; the system audio does not wait.
    ASSERT_TRUE(record(*logic, 3.0));
    ASSERT_TRUE(finished(logic->onEndClick()));

    const QByteArray data = live_test::readFile(file("mono_wav")->filePath).mid(44);
    const auto before = live_test::samplesOf(data.mid(kBytesPerSecond / 4, kBytesPerSecond / 2));
    const double mic = testing_support::PulseServer::kMicrophoneFrequency;
    EXPECT_LT(testing_support::toneAmplitude(before, mic, 16000), 0.01);
    // Its strongest half second after the switch.
    double micLevel = 0, systemLevel = 0;
    for (qint64 at = switchedAt; at + kBytesPerSecond / 2 <= data.size(); at += kBytesPerSecond / 8) {
        const auto after = live_test::samplesOf(data.mid(at, kBytesPerSecond / 2));
        if (double level = testing_support::toneAmplitude(after, mic, 16000); level > micLevel) {
            micLevel = level;
            systemLevel = testing_support::toneAmplitude(after, 1000.0, 16000);
        }
    }
    EXPECT_GT(micLevel, 0.05);
    EXPECT_GT(systemLevel, 0.1);  // the system audio stays
}

TEST_F(TranscribeRecording, ALanguageChangeReconnectsOnlyWhenTheLanguageChanged) {
    auto logic = open(true);
    ASSERT_TRUE(start(*logic));
    ASSERT_TRUE(record(*logic, 2.0));
    ASSERT_TRUE(waitUntil([&] { return recognition.stats().resultsSent >= 2; }));
    logic->changeLanguage("cn");  // the same language: nothing happens
    EXPECT_EQ(sessionParams.size(), 1);
    logic->changeLanguage("en");
    ASSERT_TRUE(waitUntil([&] { return recognition.stats().connections == 2; }));
    ASSERT_EQ(sessionParams.size(), 2);
    EXPECT_EQ(sessionParams[1]["lang"], "en");
    EXPECT_EQ(stored().srcLanguage, "en");
    // Another language that shares its code with the current one is a change too.
    card()->state()->transcribeLanguageType = 1;
    logic->changeLanguage("cn");
    ASSERT_TRUE(waitUntil([&] { return recognition.stats().connections == 3; }));
    card()->state()->transcribeLanguageType = 2;
    logic->changeLanguage("cn");
    ASSERT_TRUE(waitUntil([&] { return recognition.stats().connections == 4; }));
    ASSERT_EQ(sessionParams.size(), 4);
    EXPECT_EQ(sessionParams[3]["lang"], "cn");
    EXPECT_EQ(sessionParams[3]["language_type"], 2);
    logic->changeLanguage("cn");  // the same pair again: nothing happens
    EXPECT_EQ(sessionParams.size(), 4);
    // The paragraph was closed: the last segment before the change ends with a line break.
    const auto& live = logic->transcribeLogic()->state()->segments();
    ASSERT_FALSE(live.isEmpty());
    EXPECT_TRUE(live.last().insert->endsWith("\n"));
    EXPECT_TRUE(live.last().attributes.isFinal);
    ASSERT_TRUE(finished(logic->onEndClick()));
}

TEST_F(TranscribeRecording, EveryWayOfEndingSavesOnce) {
    enum class Way { Button, ExitHook, MaximumLength, RecorderRemoved, SessionExpired };
    struct Row {
        const char* name;
        Way way;
        bool toast;
        QVariant home;  // the arguments "/home" opens with
        QString nameSuffix;
    } rows[] = {
        {"button", Way::Button, true, {}, ""},
        {"exit hook", Way::ExitHook, true, {}, ""},
        {"maximum length", Way::MaximumLength, false, QVariantMap{{"autoRestart", true}, {"from", "/recordTranscribe"}},
         "_自动保存"},
        {"recorder removed", Way::RecorderRemoved, false, {}, ""},
        {"session expired", Way::SessionExpired, false, {}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        presenter_.toasts.clear();
        presenter_.dialogs.clear();
        presenter_.choices = {app::DialogAnswer::Confirm};
        auto logic = open(false);
        ASSERT_TRUE(start(*logic));
        const QString name = project.fileName;
        if (row.way == Way::MaximumLength) logic->maxDurationMs = 1000;
        ASSERT_TRUE(record(*logic, row.way == Way::MaximumLength ? 0.5 : 1.0));
        switch (row.way) {
        case Way::Button: logic->onEndClick("FD2504002002"); break;
        case Way::ExitHook: app::NativeApplicationUtil::runExitProcedure(); break;
        case Way::MaximumLength: break;  // the limit stops it
        case Way::RecorderRemoved: state().updateSelectedDevice(nullptr); break;
        case Way::SessionExpired: app::Registry::find<app::SessionEventBus>()->notifySessionExpired(); break;
        }
        ASSERT_TRUE(waitUntil([&] { return logic->isEnding(); }));
        // A second ending of another kind while the first saves changes nothing.
        auto again = logic->onEndClick("FD2504002002");
        ASSERT_TRUE(finished(again));
        ASSERT_TRUE(waitUntil([&] { return router()->current() == "/home"; }, 20000));
        EXPECT_EQ(router()->currentArguments(), row.home);
        expectSavedAudio();
        EXPECT_EQ(files().size(), 3);  // WAV, Opus and the transcript, once each
        EXPECT_EQ(stored().fileName, name + row.nameSuffix);
        EXPECT_EQ(stored().summary, "暂无转写");
        EXPECT_EQ(toastCount("保存成功"), row.toast ? 1 : 0);
        EXPECT_EQ(presenter_.dialogs.size(), row.way == Way::RecorderRemoved ? 1u : 0u);
        EXPECT_FALSE(app::NativeApplicationUtil::hasBeforeExitHook());  // the page closed and took its action
        if (row.way == Way::SessionExpired) app::Registry::removeType(typeid(app::SessionEventBus), false);
        if (row.way == Way::SessionExpired) app::Registry::put(std::make_shared<app::SessionEventBus>(), true);
    }
}

TEST_F(TranscribeRecording, LiveSendingStreamsTheRecordingToTheRecorderByteForByte) {
    auto& sim = recorder();
    ASSERT_TRUE(attach(qpath(sim)));
    // The recorder answers slowly: audio of the stream's start must reach neither the recorder nor
    // the recognition session.
    sim.addFault(*recorder_sim::Fault::parse("opt=72034:delay=250"));
    sim.addFault(*recorder_sim::Fault::parse("opt=72028:delay=250"));
    ASSERT_TRUE(app::PrefUtil::setBool("recorderIsRealSendToZX8", true));
    testing_support::turnOnApplicationLog();
    auto logic = open(true);
    ASSERT_TRUE(start(*logic));
    EXPECT_TRUE(logic->state()->isPcmSendReady);
    const qint64 beforeStream = logic->pcmByteCount();
    // The log names the recorder the stream goes to by its whole record.
    app::LogUtil::flush();
    const QString selected = QString::fromStdString(app::DeviceState::shared().selectedDevice()->toJson().dump());
    EXPECT_TRUE(
        applicationLog().contains("recordTranscribe: recorderIsRealSendToZX8, selectedDevice: " + selected + "\r\n"))
        << selected.toStdString();
    app::LogUtil::dispose();
    app::LogUtil::resetForTest();
    ASSERT_TRUE(record(*logic, 2.5));
    ASSERT_TRUE(finished(logic->onEndClick("FD2504002002")));
    ASSERT_TRUE(waitUntil([&] { return !sim.sessions().empty() && sim.sessions().back().ended; }, 10000));

    const QByteArray wavData = live_test::readFile(file("mono_wav")->filePath).mid(44);
    const recorder_sim::Session session = sim.sessions().back();
    const QByteArray streamed = received(session);
    // The file from the stream's start to its very end, in order, nothing before it. The
    // capture's answer can come a few blocks after the stream went live, so the stream's first
    // byte lies at or before the count read once the start completed.
    const qint64 streamStart = wavData.size() - streamed.size();
    EXPECT_GE(streamStart, 0);
    EXPECT_LE(streamStart, beforeStream);
    EXPECT_EQ(wavData.mid(streamStart), streamed);
    EXPECT_EQ(session.controls, (std::vector<int>{0, 3}));
    EXPECT_EQ(stored().transferProgress, 2);
    // The Opus records made while the stream started reached no session (counted from the
    // stream's first byte, for the same reason).
    const int opusRecords = live_test::decodableRecords(live_test::readFile(file("mono_opus")->filePath));
    EXPECT_LE(recognition.stats().goodFrames, opusRecords - int(streamStart / 1280) + 2);
    EXPECT_EQ(recognition.stats().badFrames, 0);
}

// Two pauses with the microphone on (the mix then holds audio back): the recorder's copy is the
// file from the stream's start to its end, and each pause command follows the audio before it.
TEST_F(TranscribeRecording, LiveSendingKeepsEveryByteAcrossPausesWithTheMicrophoneOn) {
    auto& sim = recorder();
    ASSERT_TRUE(attach(qpath(sim)));
    ASSERT_TRUE(app::PrefUtil::setBool("recorderIsRealSendToZX8", true));
    auto logic = open(false);
    ASSERT_TRUE(start(*logic));
    ASSERT_TRUE(logic->state()->isPcmSendReady);
    const qint64 beforeStream = logic->pcmByteCount();
    logic->onMuteClick();
    ASSERT_TRUE(waitUntil([&] { return !logic->state()->isMute(); }));
    ASSERT_TRUE(record(*logic, 2.5));  // the sine source may take up to 2 s for its first data
    auto controls = [&] {
        const std::vector<recorder_sim::Session> sessions = sim.sessions();
        return sessions.empty() ? std::vector<int>{} : sessions.back().controls;
    };
    std::vector<qint64> countedWhilePaused;
    for (size_t pause = 1; pause <= 2; ++pause) {
        logic->onRestoreClick();
        ASSERT_TRUE(waitUntil([&] { return controls().size() == 2 * pause; }));
        QTest::qWait(300);  // time for any block still on its way
        countedWhilePaused.push_back(logic->pcmByteCount());
        logic->onRestoreClick();
        ASSERT_TRUE(waitUntil([&] { return controls().size() == 2 * pause + 1; }));
        ASSERT_TRUE(record(*logic, 1.0));
    }
    ASSERT_TRUE(finished(logic->onEndClick()));
    ASSERT_TRUE(waitUntil([&] { return !sim.sessions().empty() && sim.sessions().back().ended; }, 10000));

    const QByteArray wavData = live_test::readFile(file("mono_wav")->filePath).mid(44);
    const recorder_sim::Session session = sim.sessions().back();
    const QByteArray streamed = received(session);
    const qint64 streamStart = wavData.size() - streamed.size();
    std::cout << "recorder's copy across two pauses: " << streamed.size() << " bytes received, "
              << wavData.size() - std::min(streamStart, beforeStream) << " WAV data bytes from the stream's start ("
              << wavData.size() << " in all)" << std::endl;
    EXPECT_GE(streamStart, 0);
    EXPECT_LE(streamStart, beforeStream);
    EXPECT_EQ(wavData.mid(streamStart), streamed);
    ASSERT_EQ(session.controls, (std::vector<int>{0, 1, 2, 1, 2, 3}));
    for (size_t pause = 0; pause < 2; ++pause) {
        SCOPED_TRACE(pause);
        const size_t before = size_t(countedWhilePaused[pause] - streamStart);
        EXPECT_EQ(session.audioAtControl[1 + 2 * pause], before);  // the pause
        EXPECT_EQ(session.audioAtControl[2 + 2 * pause], before);  // the resume
    }
    EXPECT_EQ(stored().transferProgress, 2);
}

TEST_F(TranscribeRecording, ARecorderRecordingByItselfAbandonsTheProject) {
    auto& sim = recorder();
    ASSERT_TRUE(attach(qpath(sim)));
    sim.setFileStatus(recorder_sim::FileStatus::RecordingByItself);
    ASSERT_TRUE(app::PrefUtil::setBool("recorderIsRealSendToZX8", true));
    auto logic = open(false);
    start(*logic);
    ASSERT_TRUE(waitUntil([&] { return router()->current() == "/home"; }, 20000));
    EXPECT_FALSE(app::DatabaseUtil::findProjectById(project.id));
    EXPECT_TRUE(waitUntil([&] { return !QDir(project.path).exists(); }, testing_support::kLoadedMachineWaitMs));
    EXPECT_EQ(toastCount("结束设备端录制后，开启本次录音"), 1);
    EXPECT_EQ(toastCount("保存成功"), 0);
}

TEST_F(TranscribeRecording, AMissingProjectGoesHomeWithoutRecording) {
    ASSERT_TRUE(router()->replaceAll("/recordTranscribe", QVariantList{qint64(999999), true, "meeting"}));
    auto logic = app::Registry::find<RecordTranscribeLogic>();
    auto started = logic->initProjectAndJsonInfo();
    ASSERT_TRUE(waitUntil([&] { return started.isFinished(); }));
    EXPECT_THROW(started.waitForFinished(), std::runtime_error);
    EXPECT_EQ(router()->current(), "/home");
    EXPECT_EQ(presenter_.toasts.size(), 1u);
    EXPECT_EQ(recognition.stats().connections, 0);
}

TEST_F(TranscribeRecording, RecognitionFaultsKeepTheRecordingGoingUntilTheNetworkCheckReconnects) {
    // No network and a refused session at the start: the recording runs without recognition and
    // the network check warns at every round.
    app::NetworkProbeEnvironment offline = app::NetworkUtil::defaultEnvironment();
    offline.hasNonLoopbackAddress = [] { return false; };
    app::NetworkUtil::setEnvironment(offline);
    recognition.setFault(FakeRecognitionServer::Fault::RefuseConnection);
    auto logic = open(true);
    ASSERT_TRUE(start(*logic));
    ASSERT_TRUE(waitUntil([&] { return toastCount("网络连接失败，请检查网络") >= 1; }, 10000));
    EXPECT_FALSE(logic->recognition()->isConnected());
    EXPECT_TRUE(logic->state()->isRecording());

    // The network and the service come back: the next check opens a session on a new address.
    recognition.setFault(FakeRecognitionServer::Fault::None);
    app::NetworkProbeEnvironment online = offline;
    online.hasNonLoopbackAddress = [] { return true; };
    online.hosts = {"127.0.0.1"};
    online.pingProgram = "true";
    app::NetworkUtil::setEnvironment(online);
    // A result sent is not yet one received: the screen has a final one before the service goes.
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto& segments = logic->transcribeLogic()->state()->segments();
            return std::any_of(segments.begin(), segments.end(),
                               [](const app::Segment& s) { return s.attributes.isFinal; });
        },
        15000));
    EXPECT_EQ(sessionParams.size(), 2);
    // Recognition worked again, so losing it for good is told again (once more).
    const QString warning = app::AppLocalizations::current().liveTranscribeUnavailable;
    EXPECT_EQ(toastCount(warning), 1);
    QSignalSpy failures(logic->recognition(), &app::RecognitionConnection::openFailed);
    recognition.stop();
    ASSERT_TRUE(waitUntil([&] { return failures.count() >= 1; }, 15000));
    // The warning follows the failure through the event loop.
    EXPECT_TRUE(waitUntil([&] { return toastCount(warning) == 2; }, 5000));
    EXPECT_EQ(toastCount(warning), 2);
    ASSERT_TRUE(finished(logic->onEndClick()));
    EXPECT_FALSE(transcript("ast_original").isEmpty());
}

// Recognition that cannot be had (a refused session, no address from the business service, a
// session dropped by a service that then refuses) is told once, in the screen's words, and the
// recording goes on: each network check tries again without a second warning, and the saved
// recording holds all the audio counted.
TEST_F(TranscribeRecording, RecognitionThatCannotBeHadIsToldOnceAndTheRecordingGoesOn) {
    enum class Failure { Refused, NoAddress, Dropped };
    struct Row {
        const char* name;
        Failure failure;
        bool translation;
    } rows[] = {
        {"session refused", Failure::Refused, false},
        {"no session address", Failure::NoAddress, false},
        {"translation session refused", Failure::Refused, true},
        {"session dropped for good", Failure::Dropped, false},  // last: the stand-in stays down
    };
    const app::AppLocalizations& texts = app::AppLocalizations::current();
    auto asked = [&] { return cloud.requestsTo("/Korvane/v1/ast").size(); };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        presenter_.toasts.clear();
        cloud.clearFaults();
        recognition.setFault(row.failure == Failure::Refused ? FakeRecognitionServer::Fault::RefuseConnection
                                                             : FakeRecognitionServer::Fault::None);
        if (row.failure == Failure::NoAddress) cloud.setFault("/Korvane/v1/ast", fake_cloud::Fault::Status500);
        const qsizetype askedBefore = asked();
        std::shared_ptr<RecordTranscribeLogic> logic;
        if (row.translation) {
            card()->state()->setTranslationSourceCode("cn");
            card()->state()->setTranslationTargetCode("en");
            logic = RecordingTest::open<app::RecordTranslationLogic>("/recordTranslation", true, "media", "cn", "en");
        } else {
            logic = open(true);
        }
        ASSERT_TRUE(logic);
        QSignalSpy failures(logic->recognition(), &app::RecognitionConnection::openFailed);
        ASSERT_TRUE(start(*logic));
        if (row.failure == Failure::Dropped) {
            ASSERT_TRUE(waitUntil([&] { return recognition.stats().resultsSent >= 1; }, 10000));
            EXPECT_EQ(presenter_.toasts.size(), 0u);  // a working session warns of nothing
            recognition.stop();                       // its session ends, new ones are refused
        }
        // Two failed openings: the start's (or the first after the drop) and the network check's.
        ASSERT_TRUE(waitUntil([&] { return failures.count() >= 2; }, 20000));
        EXPECT_GE(asked() - askedBefore, row.failure == Failure::Dropped ? 3 : 2);  // each with a new address
        const QString warning = row.translation ? texts.liveTranslateUnavailable : texts.liveTranscribeUnavailable;
        EXPECT_EQ(toastCount(warning), 1);
        EXPECT_FALSE(logic->recognition()->isConnected());
        EXPECT_TRUE(logic->state()->isRecording());
        ASSERT_TRUE(record(*logic, 0.5));  // the audio never stopped for it

        ASSERT_TRUE(finished(logic->onEndClick()));
        EXPECT_EQ(router()->current(), "/home");
        EXPECT_EQ(toastCount("保存成功"), 1);
        EXPECT_EQ(toastCount(warning), 1);
        for (const QString& toast : presenter_.toasts) EXPECT_FALSE(toast.isEmpty());
        expectSavedAudio();
        // The file holds the audio counted through the failures (the host's stop may cut its last
        // few milliseconds on a busy machine: that is the host's, not recognition's).
        const qint64 wavData = live_test::readFile(file("mono_wav")->filePath).size() - 44;
        EXPECT_GE(wavData, logic->pcmByteCount() - kBytesPerSecond / 10);
        // The stored length covers that audio, failures included (whole seconds; how long the
        // failures took depends on the machine's load).
        EXPECT_GE(stored().duration, (logic->pcmByteCount() - kBytesPerSecond / 10) / kBytesPerSecond * 1000);
    }
}

// A change of the selected recorder during a live-streamed recording saves it and shows the
// lost-connection dialog. The stream's recorder gets nothing more: neither the one the user
// switched away from nor one that went away; only after a failed stop does a recorder that is
// still connected get the end command. An unplugged recorder is noticed by the host itself.
TEST_F(TranscribeRecording, ARecorderSwitchedAwayOrGoneGetsNoEndCommand) {
    enum class Change { Switched, Removed, UnpluggedUnreported };
    struct Row {
        const char* name;
        Change change;
        bool hostStopFails;
        std::vector<int> controls;  // what the stream's recorder received
    } rows[] = {
        {"switched away", Change::Switched, false, {0}},
        {"switched away after a failed stop", Change::Switched, true, {0, 3}},
        {"removed", Change::Removed, false, {0}},
        {"removed after a failed stop", Change::Removed, true, {0}},
        {"unplugged without a system report", Change::UnpluggedUnreported, false, {0}},
    };
    ASSERT_TRUE(app::PrefUtil::setBool("recorderIsRealSendToZX8", true));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        presenter_.dialogs.clear();
        presenter_.toasts.clear();
        state().updateDeviceList({});
        state().updateSelectedDevice(nullptr);
        settle();
        auto& streamed = recorder();
        auto& other = recorder();
        ASSERT_TRUE(attach(qpath(streamed)));
        ASSERT_TRUE(attach(qpath(other)));
        auto device = [&](const serial_test::Simulator& sim) {
            for (const app::DeviceInfoPtr& d : state().deviceList())
                if (d->path == qpath(sim)) return d;
            return app::DeviceInfoPtr();
        };
        state().updateSelectedDevice(device(streamed));
        settle();
        auto logic = open(false);
        ASSERT_TRUE(start(*logic));
        ASSERT_TRUE(logic->state()->isPcmSendReady);
        ASSERT_TRUE(record(*logic, 0.5));
        if (row.hostStopFails) {
            auto stopped = app::NativeAudioUtil::stopRecorder();  // the controller's own stop then fails
            ASSERT_TRUE(waitUntil([&] { return stopped.isFinished(); }, 10000));
        }
        switch (row.change) {
        case Change::Switched: state().updateSelectedDevice(device(other)); break;
        case Change::Removed: app::UsbService::instance()._onDeviceChanged(qpath(streamed), false); break;
        case Change::UnpluggedUnreported: streamed.unplug(); break;
        }
        ASSERT_TRUE(waitUntil([&] { return logic->isEnding(); }, 20000));
        // The ending includes the stream's own end; an unplugged recorder's port is closed by the
        // host before that end has marked the stream.
        ASSERT_TRUE(finished(logic->onEndClick()));
        ASSERT_TRUE(waitUntil([&] { return router()->current() == "/home" || !presenter_.dialogs.empty(); }, 20000));
        ASSERT_TRUE(waitUntil([&] { return !host::exportedUsbFactory().isOpen(streamed.path()); }, 20000));
        settle();
        ASSERT_FALSE(streamed.sessions().empty());
        EXPECT_EQ(streamed.sessions().back().controls, row.controls);
        EXPECT_TRUE(other.sessions().empty());
        EXPECT_EQ(toastCount("保存成功"), 0);
        if (!row.hostStopFails) {
            EXPECT_EQ(presenter_.dialogs, std::vector<QString>{"设备连接异常，已自动保存录音"});
            expectSavedAudio();
        }
        if (row.change == Change::Switched) {
            EXPECT_EQ(state().deviceList().size(), 2);
        } else {
            // The home screen no longer lists it, and the stream is marked failed.
            EXPECT_FALSE(device(streamed));
            EXPECT_EQ(state().deviceList().size(), 1);
        }
        if (!row.hostStopFails) EXPECT_EQ(stored().transferProgress, -1);
        router()->replaceAll("/auth");
        settle();
    }
}
