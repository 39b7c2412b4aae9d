// The local stand-in for the cloud services, for scripts/run and manual use.
//
//   fake_cloud [--port N] [--port-file FILE] [--state FILE]
//       serves on 127.0.0.1 until stopped; writes its base address to FILE when it listens.
//   fake_cloud --state FILE --save-session PHONE --prefs PREFERENCES_FILE
//       creates a session for PHONE, keeps it in the state file and writes it to the program's
//       preferences (userId, session, sign, phone), so the next start opens the home screen.
#include <signal.h>

#include <unistd.h>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSocketNotifier>
#include <cstdio>

#include "fake_cloud.h"
#include "fake_recognition_server.h"
#include "fake_transcription.h"
#include "fake_upgrade.h"

namespace {
int stopPipe[2] = {-1, -1};
void onStop(int) {
    char b = 1;
    [[maybe_unused]] auto n = write(stopPipe[1], &b, 1);
}

int saveSession(fake_cloud::FakeCloud& cloud, const QString& state, const QString& phone, const QString& prefsPath) {
    using fake_cloud::json;
    fake_cloud::json session = cloud.issueSession(phone);
    QDir().mkpath(QFileInfo(state).absolutePath());
    QDir().mkpath(QFileInfo(prefsPath).absolutePath());
    if (!cloud.saveState(state)) {
        std::fprintf(stderr, "fake_cloud: cannot write %s\n", qPrintable(state));
        return 1;
    }
    json prefs = json::object();
    QFile in(prefsPath);
    if (in.open(QIODevice::ReadOnly)) {
        prefs = json::parse(in.readAll().toStdString(), nullptr, false);
        if (!prefs.is_object()) prefs = json::object();
    }
    prefs["userId"] = session["userid"];
    prefs["session"] = session["session"];
    prefs["sign"] = session["sign"];
    prefs["phone"] = phone.toStdString();
    QSaveFile out(prefsPath);
    if (!out.open(QIODevice::WriteOnly) || !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        std::fprintf(stderr, "fake_cloud: cannot write %s\n", qPrintable(prefsPath));
        return 1;
    }
    out.write(QByteArray::fromStdString(prefs.dump(2)));
    if (!out.commit()) return 1;
    std::printf("fake_cloud: session for %s saved\n", qPrintable(phone));
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption portOption("port", "Port on 127.0.0.1 (0: any free one).", "port", "0");
    QCommandLineOption portFileOption("port-file", "File that receives the base address.", "file");
    QCommandLineOption stateOption("state", "File that keeps accounts and sessions.", "file");
    QCommandLineOption saveOption("save-session", "Create a session for this phone number and exit.", "phone");
    QCommandLineOption prefsOption("prefs", "The program's preferences file (with --save-session).", "file");
    QCommandLineOption offerOption("offer-update", "Offer an update package of this version code.", "code");
    parser.addOptions({portOption, portFileOption, stateOption, saveOption, prefsOption, offerOption});
    parser.process(app);

    fake_cloud::FakeCloud cloud;
    const QString state = parser.value(stateOption);
    if (!state.isEmpty()) cloud.loadState(state);
    if (parser.isSet(saveOption)) {
        if (state.isEmpty() || !parser.isSet(prefsOption)) {
            std::fprintf(stderr, "fake_cloud: --save-session needs --state and --prefs\n");
            return 2;
        }
        return saveSession(cloud, state, parser.value(saveOption), parser.value(prefsOption));
    }
    cloud.addUser("13800000000", "Passw0rd!");
    fake_cloud::FakeUpgrade upgrade(cloud);
    // The recognition socket: the business service's session-address reply points at it.
    testing_support::FakeRecognitionServer recognition;
    QString recognitionError;
    if (!recognition.start(&recognitionError)) {
        std::fprintf(stderr, "fake_cloud: cannot start the recognition socket: %s\n", qPrintable(recognitionError));
        return 1;
    }
    cloud.setAstUrlSource([&recognition](const fake_cloud::json& params) {
        using Kind = testing_support::FakeRecognitionServer::SessionKind;
        return recognition.newSessionUrl(params.contains("target_lang") ? Kind::Translation : Kind::Transcribe)
            .toString();
    });
    // Cloud transcription: authorization, the storage upload (a listener of its own), callback,
    // orders and their results.
    fake_cloud::FakeTranscription transcription(cloud);
    const quint16 port = cloud.start(quint16(parser.value(portOption).toUInt()));
    if (port == 0) {
        std::fprintf(stderr, "fake_cloud: cannot listen\n");
        return 1;
    }
    if (parser.isSet(portFileOption)) {
        QSaveFile f(parser.value(portFileOption));
        if (f.open(QIODevice::WriteOnly)) {
            f.write(cloud.baseUrl().toUtf8() + "\n");
            f.commit();
        }
    }
    if (parser.isSet(offerOption)) upgrade.offer(parser.value(offerOption), "Tallivox_" + parser.value(offerOption));
    std::printf("FAKE_CLOUD_BASE=%s\n", qPrintable(cloud.baseUrl()));
    std::fflush(stdout);
    // Sessions that the program creates by logging in are kept for the next run.
    if (!state.isEmpty())
        QObject::connect(&cloud, &fake_cloud::FakeCloud::requestRecorded, &cloud,
                         [&cloud, state](const QString&) { cloud.saveState(state); });

    if (pipe(stopPipe) == 0) {
        signal(SIGTERM, onStop);
        signal(SIGINT, onStop);
        auto* notifier = new QSocketNotifier(stopPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    }
    return app.exec();
}
