#pragma once
// The controller of the /development page: the record-without-recorder switch (its preference)
// and the USB loopback test, a run of 100 commands to a serial port whose every exchange goes to
// the application log. The run goes on a worker thread (each exchange blocks for the host's answer
// window) and reports its progress to the state; one run at a time.
#include <atomic>
#include <thread>

#include "pages/development/development_state.h"
#include "pages/page_logic.h"

namespace app {

class DevelopmentLogic : public app::PageLogic {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
public:
    // What a loopback start came to.
    enum class LoopbackStart { Started, EmptyPath, NotSerialPort, Busy };
    Q_ENUM(LoopbackStart)

    static constexpr int kLoopbackCommands = 100;
    static constexpr int kLoopbackOpt = 72028;

    DevelopmentLogic();
    ~DevelopmentLogic() override;
    DevelopmentState* state() { return &state_; }

    void onInit() override;

    // The switch: sets the state, stores the preference and logs the new value.
    Q_INVOKABLE void setEnableRecordWithoutDevice(bool value);
    // The dialog's "开始测试" with the text as typed: an empty (blank) path shows the error
    // snackbar; otherwise as testUsbLoopback.
    Q_INVOKABLE app::DevelopmentLogic::LoopbackStart startLoopbackTest(const QString& typedPath);
    // Starts the run on `path` unless one runs or the path is not a serial port's device node
    // (under /dev, a character device of the tty kind); a refusal is shown on the page and logged.
    LoopbackStart testUsbLoopback(const QString& path);

    // Why `path` is not a serial port's device node, or the empty text when it is one.
    static QString serialPortProblem(const QString& path);

private:
    void runLoopback(QString path, QString traceId);
    void finishRun();

    DevelopmentState state_;
    std::thread worker_;
    std::atomic<bool> stop_{false};
};

}  // namespace app
