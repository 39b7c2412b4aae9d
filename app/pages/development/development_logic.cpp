/*
 * Backs the development page. onInit loads the record-without-device switch from preferences. A
 * loopback test first checks that the typed path is a serial device node, then runs its commands
 * on a std::thread. The worker sends each numbered frame, decodes the answer and posts logging and
 * progress back to the event loop as queued calls, ending with finishRun. stop_, and the joins in
 * the destructor and before a new run, keep at most one worker alive.
 */
#include "development_logic.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <QFileInfo>
#include <QPointer>
#include <chrono>

#include "models/usb/protocol_util.h"
#include "preferences/pref.h"
#include "utils/log_util.h"
#include "utils/native_usb_util.h"
#include "utils/toast_util.h"

namespace app {

namespace {

const QString kDevelopmentLogicTag = QStringLiteral("UsbLoopbackTest");
const QString kPathHint = QStringLiteral("/dev/ttyACM0");

// Unix98 pseudo-terminal slaves (/dev/pts/N): majors 136-143, not listed in sysfs.
constexpr unsigned kPtySlaveFirstMajor = 136, kPtySlaveLastMajor = 143;
// /dev/tty, /dev/console and /dev/ptmx: terminals of the process, not ports.
constexpr unsigned kTtyAuxMajor = 5;

// Asks sysfs which subsystem the character device belongs to. /sys/dev/char/major:minor/subsystem
// is a link whose last component names it, and only "tty" counts. A device without that entry is
// not of the tty class.
bool isTtyClassDevice(dev_t rdev) {
    QFileInfo subsystem(QStringLiteral("/sys/dev/char/%1:%2/subsystem").arg(major(rdev)).arg(minor(rdev)));
    return subsystem.exists() && QFileInfo(subsystem.symLinkTarget()).fileName() == QLatin1String("tty");
}

}  // namespace

DevelopmentLogic::DevelopmentLogic() : PageLogic(state_) {}

DevelopmentLogic::~DevelopmentLogic() {
    // A run still going ends after its current exchange (at most the host's answer window).
    stop_ = true;
    if (worker_.joinable()) worker_.join();
}

void DevelopmentLogic::onInit() { state_.setEnableRecordWithoutDevice(PrefUtil::isRecorderSkipDeviceChanged()); }

void DevelopmentLogic::setEnableRecordWithoutDevice(bool value) {
    state_.setEnableRecordWithoutDevice(value);
    if (!PrefUtil::setRecorderSkipDeviceChanged(value))
        LogUtil::error(QStringLiteral("development"), QStringLiteral("enableRecordWithoutDevice not stored"));
    LogUtil::info(QStringLiteral("development"),
                  QStringLiteral("enableRecordWithoutDevice updated by: ") + (value ? "true" : "false"));
}

QString DevelopmentLogic::serialPortProblem(const QString& path) {
    if (path.isEmpty()) return QStringLiteral("串口路径不能为空");
    // Links such as /dev/serial/by-id/... are followed; what they lead to must be under /dev too.
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty()) return QStringLiteral("串口不存在：%1").arg(path);
    if (!target.startsWith(QLatin1String("/dev/")))
        return QStringLiteral("不是串口设备（应在 /dev 下，如 %1）：%2").arg(kPathHint, path);
    struct stat st {};
    if (::stat(QFile::encodeName(target).constData(), &st) != 0) return QStringLiteral("串口不存在：%1").arg(path);
    // A character device counts when sysfs puts it in the tty class or its major is a
    // pseudo-terminal slave's. Major 5 is excluded even though it is tty-class, so /dev/tty is
    // refused while /dev/ttyACM0 passes.
    const bool serial = S_ISCHR(st.st_mode) && major(st.st_rdev) != kTtyAuxMajor &&
                        (isTtyClassDevice(st.st_rdev) ||
                         (major(st.st_rdev) >= kPtySlaveFirstMajor && major(st.st_rdev) <= kPtySlaveLastMajor));
    if (!serial) return QStringLiteral("不是串口设备（如 %1）：%2").arg(kPathHint, path);
    return {};
}

DevelopmentLogic::LoopbackStart DevelopmentLogic::startLoopbackTest(const QString& typedPath) {
    const QString path = typedPath.trimmed();
    if (path.isEmpty()) {
        ToastUtil::showSnackbar(QStringLiteral("错误"), QStringLiteral("串口路径不能为空"), 3000);
        return LoopbackStart::EmptyPath;
    }
    return testUsbLoopback(path);
}

DevelopmentLogic::LoopbackStart DevelopmentLogic::testUsbLoopback(const QString& path) {
    // Busy is checked before the path, so a second start during a run changes neither the status
    // nor the running thread.
    if (state_.loopbackRunning()) {
        LogUtil::warning(kDevelopmentLogicTag,
                         QStringLiteral("已有 USB Loopback 测试在进行，未开始新的测试，path: ") + path);
        return LoopbackStart::Busy;
    }
    if (QString problem = serialPortProblem(path); !problem.isEmpty()) {
        LogUtil::error(kDevelopmentLogicTag, QStringLiteral("USB Loopback 测试未开始：") + problem);
        // A refusal sets running to false and the done count to 0, with the problem as the page's
        // status.
        state_.setLoopback(false, 0, problem);
        return LoopbackStart::NotSerialPort;
    }
    // Running becomes false only when finishRun runs, and the worker posts that call as its last
    // step. So this join waits at most for the thread to return.
    if (worker_.joinable()) worker_.join();  // the last run's thread, already past its end
    const QString traceId = NativeUsbUtil::newTraceId();
    LogUtil::info(kDevelopmentLogicTag, QStringLiteral("开始 USB Loopback 测试，path: ") + path);
    state_.setLoopback(true, 0, QStringLiteral("USB 回环测试进行中：0/%1").arg(kLoopbackCommands));
    stop_ = false;
    // path and traceId are captured by value, so the worker holds its own copies of the strings.
    worker_ = std::thread([this, path, traceId] { runLoopback(path, traceId); });
    return LoopbackStart::Started;
}

// Worker thread: each log line and each step's progress goes to the event loop, in order.
void DevelopmentLogic::runLoopback(QString path, QString traceId) {
    // A queued invocation runs each step on this object's thread in posting order. So state_ and
    // the log are touched only there, and a progress line never overtakes its send line.
    auto post = [this](std::function<void()> step) {
        QMetaObject::invokeMethod(this, std::move(step), Qt::QueuedConnection);
    };
    // stop_ is read only between commands; a stop asked during an exchange takes effect after that
    // send returns.
    for (int i = 0; i < kLoopbackCommands && !stop_; ++i) {
        const QString frame =
            ProtocolUtil::appendRequestData(nlohmann::ordered_json{{"opt", kLoopbackOpt}, {"optNum", i + 1}});
        post([i, frame] { LogUtil::info(kDevelopmentLogicTag, QStringLiteral("[%1] 发送: %2").arg(i).arg(frame)); });
        std::optional<QString> answer;
        try {
            // result() blocks the worker until the send finishes. An exception is logged and
            // leaves answer empty, which the step below reports as no answer.
            answer = NativeUsbUtil::sendUsbHexDataAndClose(path, frame, traceId).result();
        } catch (const std::exception& e) {
            const QString why = QString::fromUtf8(e.what());
            post([i, why] {
                LogUtil::error(kDevelopmentLogicTag, QStringLiteral("[%1] 发送失败: %2").arg(i).arg(why));
            });
        }
        QString data;
        // data stays empty, logged as no response, for a missing or empty answer. A decode error
        // or a null object gives the text "null", which still counts as a response.
        if (answer && !answer->isEmpty()) {
            try {
                auto object = ProtocolUtil::getJsonDataFromHex(*answer);
                data = object ? QString::fromStdString(object->dump()) : QStringLiteral("null");
            } catch (const std::exception&) {
                data = QStringLiteral("null");
            }
        }
        const QString received = answer ? *answer : QStringLiteral("null");
        post([this, i, received, data] {
            LogUtil::info(kDevelopmentLogicTag, QStringLiteral("[%1] 接收: %2").arg(i).arg(received));
            if (!data.isEmpty())
                LogUtil::info(kDevelopmentLogicTag, QStringLiteral("[%1] 响应数据: %2").arg(i).arg(data));
            else
                LogUtil::error(kDevelopmentLogicTag, QStringLiteral("[%1] 无响应或异常").arg(i));
            // Progress is set inside the posted step, so the count moves only after that
            // exchange's log lines.
            state_.setLoopback(true, i + 1,
                               QStringLiteral("USB 回环测试进行中：%1/%2").arg(i + 1).arg(kLoopbackCommands));
        });
        // A 30 ms pause between commands and none after the last: 100 commands add 99 pauses,
        // about 3 s on top of the exchanges.
        if (i + 1 < kLoopbackCommands) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    post([this] { finishRun(); });
}

void DevelopmentLogic::finishRun() {
    LogUtil::info(kDevelopmentLogicTag, QStringLiteral("USB Loopback 测试完成"));
    // Running turns false while the count reached so far is kept, read back from the state.
    state_.setLoopback(
        false, state_.loopbackDone(),
        QStringLiteral("USB 回环测试完成：%1/%2，结果见日志").arg(state_.loopbackDone()).arg(kLoopbackCommands));
}

}  // namespace app
