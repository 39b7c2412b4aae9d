#pragma once
// A private PulseAudio server for one test program: its own folder, socket and runtime folder,
// a null sink "speakers" standing for the loudspeakers and a 440 Hz sine source "microphone".
// Starting it points PULSE_SERVER at it, so nothing reaches a developer's own sound server.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace testing_support {

class PulseServer {
public:
    static constexpr const char* kSpeakers = "speakers";
    static constexpr const char* kMicrophone = "microphone";
    static constexpr double kMicrophoneFrequency = 440.0;

    PulseServer();
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    // Starts the server and waits until it answers; the reason is in `error` on failure. Without
    // module loading, clients cannot load modules (such as a null sink) after start-up.
    bool start(QString* error, bool allowModuleLoading = true);
    // The rate of "speakers" from the next start on (48 kHz unless set).
    void setSpeakersRate(int rate) { speakersRate_ = rate; }
    void stop();
    QString socketPath() const;
    QString logText() const;

    // pactl against this server; nothing when it fails.
    std::optional<QString> pactl(const QStringList& arguments) const;
    QString defaultSink() const;
    QString defaultSource() const;
    QStringList sinkNames() const;
    // The rate a sink runs at now (the server may change it for the first stream it gets).
    std::optional<int> sinkRate(const QString& sink) const;
    // The first channel's volume, 1.0 being the normal volume.
    std::optional<double> sinkVolume(const QString& sink) const;
    bool setSinkVolume(const QString& sink, double volume) const;
    // An idle null sink renders up to 2 s ahead; a suspend and resume restarts its clock so new
    // low-latency streams on it (or its monitor) run at once.
    bool wakeSink(const QString& sink) const;
    // Gives the server's threads called `threadName` (as "pipe-source") the real-time priority
    // the server gives a device's own threads: a pipe source's thread keeps an ordinary one, so on
    // a busy machine its blocks would come late where a device's do not. False where none was
    // raised (no such thread, or the system does not allow it).
    bool raiseThreads(const QString& threadName) const;

private:
    std::unique_ptr<QTemporaryDir> dir_;
    QProcess process_;
    int speakersRate_ = 48000;
};

}  // namespace testing_support
