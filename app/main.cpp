#include "main.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLocale>
#include <QPromise>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSysInfo>
#include <QThread>
#include <cstdio>

#include "build_settings.h"
#include "l10n/app_localizations.h"
#include "l10n/qt_translations.h"
#include "lib_account_api/account_sdk.h"
#include "pages/file/trans_file_manage.h"
#include "platform/system_info.h"
#include "preferences/pref.h"
#include "router/app_router.h"
#include "scale_controller.h"
#include "services/app_updater.h"
#include "services/monitor_service.h"
#include "services/session_event_bus.h"
#include "services/trans/trans_task_manager.h"
#include "services/usb/usb_service.h"
#include "startup_failure.h"
#include "store/index.h"
#include "store/login_session_manager.h"
#include "store/registry.h"
#include "store/sample_projects.h"
#include "utils/app_paths.h"
#include "utils/clock.h"
#include "utils/database_util.h"
#include "utils/date_util.h"
#include "utils/file_util.h"
#include "utils/first_startup_util.h"
#include "utils/host_channels.h"
#include "utils/log_report_utils.h"
#include "utils/log_util.h"
#include "utils/native_application_util.h"
#include "utils/native_audio_util.h"
#include "utils/package_util.h"
#include "utils/project_recovery.h"
#include "utils/temporary_file_sweep.h"
#include "utils/theme_util.h"
#include "utils/toast_util.h"
#include "utils/trans_language_util.h"

namespace app {
namespace {

using Failure = StartupSequence::Failure;

QFuture<Failure> replyStep(QFuture<channel::MethodReply> reply, bool requireSuccess) {
    return reply.then(QtFuture::Launch::Sync, [requireSuccess](const channel::MethodReply& r) -> Failure {
        if (requireSuccess && !r.ok()) return QString::fromStdString(r.describe());
        return std::nullopt;
    });
}

const char* const kInterfaceUrl = "qrc:/qt/qml/Tallivox/qml/Main.qml";
const char* const kFailureUrl = "qrc:/qt/qml/Tallivox/qml/StartupFailureView.qml";

int interruptPipe[2] = {-1, -1};

void onInterrupt(int) {
    char b = 1;
    [[maybe_unused]] auto n = write(interruptPipe[1], &b, 1);
}

}  // namespace

AppMain& AppMain::instance() {
    static AppMain* main = new AppMain;  // lives for the process
    return *main;
}

Language AppMain::findLanguage(const QString& stored, const QString& systemLocaleName) {
    for (Language l : kLanguages)
        if (languageCode(l) == stored) {
            if (l != Language::system) return l;
            break;
        }
    QString part = systemLocaleName.section('_', 0, 0);
    for (Language l : kLanguages)
        if (l != Language::system && languageCode(l) == part) return l;
    return Language::english;
}

void AppMain::start(const channel::HostContext& context) {
    context_ = context;
    if (context.messenger && !HostChannels::installed()) HostChannels::install(context.messenger);
    loadInterfaceAhead();
    buildSteps();
    sequence_.run([this](Failure failure) {
        if (failure) {
            reportFailure(*failure);
            return;
        }
        showInterface();
        tellOfUnfinishedRecordings();
        watchInterrupt();
        // The Exit item ends the program through the event loop: write what the log still holds.
        connect(qApp, &QCoreApplication::aboutToQuit, this, [] { LogUtil::dispose(); });
        emit started();
    });
}

void AppMain::buildSteps() {
    sequence_ = StartupSequence();
    initialRoute_.clear();
    // Qt's locale data is built in: nothing to load for date formatting.
    sequence_.add("loadDateFormatting", [] { return Failure(); });
    sequence_.add("initPref", [] { return PrefUtil::initPref(); });
    sequence_.add("initLog", [] {
        LogUtil::init(FileUtil::getApplicationLogPath());
        return Failure();
    });
    // Not awaited: the worker sweeps while the start-up goes on.
    sequence_.add("removeStaleTemporaryFiles", [] {
        TemporaryFileSweep::startAtLaunch();
        return Failure();
    });
    sequence_.add("initStore", [] {
        Store::init();
        return Failure();
    });
    sequence_.add("checkFirstLaunch", [this] {
        checkFirstLaunch();
        return Failure();
    });
    sequence_.add("initDatabase", [] {
        Failure failure = DatabaseUtil::initDatabase();
        if (!failure) SampleProjects::fillFromEnvironment();  // development builds only
        return failure;
    });
    // The store's log begun off the event loop; then the moves and removals of files that a cut
    // left recorded with their commits are carried out, before anything reads the projects.
    sequence_.addAsync("finishFileChanges", [] {
        return DatabaseUtil::whenReady()
            .then(QtFuture::Launch::Sync,
                  [] {
                      try {
                          return DatabaseUtil::finishPendingFileChanges();
                      } catch (const std::exception& e) {
                          LogUtil::error("main", QStringLiteral("recorded file changes not read: ") + e.what());
                          return QtFuture::makeReadyFuture(FileChangesOutcome{});
                      }
                  })
            .unwrap()
            .then(QtFuture::Launch::Sync, [](const FileChangesOutcome&) -> Failure {
                return std::nullopt;  // what could not be done is logged and tried again at the next start
            });
    });
    // Before the recorder link resets stuck copies and before any screen lists the projects.
    // A recording it cannot finish yet stays for the next start; the interface says so.
    recoveryFailures_ = {};
    sequence_.addAsync("recoverInterruptedProjects", [this] {
        // The projects' files are read on a worker: a long meeting's documents must not hold the
        // window still.
        return ProjectRecovery::recoverInterruptedProjectsInBackground().then(
            QtFuture::Launch::Sync, [this](const RecoveryOutcome& outcome) -> Failure {
                recoveryFailures_ = outcome.failures;
                return std::nullopt;
            });
    });
    sequence_.add("findLanguage", [this] {
        findLanguageStep();
        return Failure();
    });
    sequence_.addAsync("initApplicationChannel", [] {
        return replyStep(NativeApplicationUtil::init(NativeApplicationUtil::menuTextsFor(AppLocalizations::current())),
                         true);
    });
    // The audio side's answer is not looked at; a failed call still stops the start-up.
    sequence_.addAsync("initAudioChannel", [] {
        return NativeAudioUtil::init().then(QtFuture::Launch::Sync, [](const channel::MethodReply& r) -> Failure {
            if (r.kind == channel::MethodReply::Kind::Error) return QString::fromStdString(r.describe());
            return std::nullopt;
        });
    });
    sequence_.add("buildTheme", [] {
        ThemeUtil::buildTheme();
        return Failure();
    });
    sequence_.add("initTransLanguages", [] { return TransLanguageUtil::initialize(); });
    sequence_.add("initTransTaskManager", [] {
        TransTaskManager::init();
        return Failure();
    });
    sequence_.add("initUsbService", [] {
        UsbService::instance().init();
        // The session's expiry and the logout stop the copies to the recorder.
        TransferFileManage::stopOnSessionEnd();
        return Failure();
    });
    sequence_.add("initAccountSdk", [] {
        account::AccountSdk::init(account::ConfigOptions::fromBuildSettings());
        return Failure();
    });
    sequence_.add("checkUpdate", [this] {
        checkUpdate();
        return Failure();
    });
    sequence_.add("startMonitor", [] {
        MonitorService::instance().actuator();
        return Failure();
    });
    sequence_.add("logSystemInfo", [this] {
        logSystemInfo();
        return Failure();
    });
    sequence_.add("registerControllers", [] {
        Registry::put(std::make_shared<ScaleController>(), true);
        Registry::put(std::make_shared<SessionEventBus>(), true);
        return Failure();
    });
    sequence_.addAsync("initialRoute", [this] {
        return LoginSessionManager::firstRoute().then(QtFuture::Launch::Sync, [this](const QString& route) -> Failure {
            initialRoute_ = route;
            // Nothing in the program links to the developer page: a development build opens it
            // first when TALLIVOX_START_ROUTE=/development (scripts/run --development).
            if (build_settings::kDevelopmentBuild &&
                qEnvironmentVariable("TALLIVOX_START_ROUTE") == QLatin1String("/development"))
                initialRoute_ = QStringLiteral("/development");
            return std::nullopt;
        });
    });
    sequence_.add("applyThemeMode", [] {
        ThemeUtil::applyThemeMode(ThemeUtil::getThemeMode());
        return Failure();
    });
}

void AppMain::reportFailure(const QString& reason) {
    std::fprintf(stderr, "Tallivox start-up failed: %s\n", qPrintable(reason));
    // The language and the theme, whose own steps may not have run yet.
    findLanguageStep();
    ThemeUtil::buildTheme();
    ThemeUtil::applyThemeMode(ThemeUtil::getThemeMode());
    const bool database = !sequence_.executed().isEmpty() && sequence_.executed().last() == "initDatabase";
    delete failure_;
    failure_ = new StartupFailure(reason, database ? DatabaseUtil::lastOpenFailure() : std::nullopt, this);
    failure_->logFile = LogUtil::errorToFileNow("main", failure_->logText());
    emit failed(reason);
    if (!showFailure()) QCoreApplication::exit(2);
}

bool AppMain::showFailure() {
    if (!context_.engine || !context_.contentItem) return false;
    delete interfaceLoad_;
    QQmlComponent component(context_.engine, QUrl(kFailureUrl));
    QObject* object = component.createWithInitialProperties({{"failure", QVariant::fromValue(failure_.data())}},
                                                            context_.engine->rootContext());
    auto* view = qobject_cast<QQuickItem*>(object);
    if (!view) {
        std::fprintf(stderr, "Tallivox: the failure could not be shown: %s\n", qPrintable(component.errorString()));
        delete object;
        return false;
    }
    ThemeUtil::paintWindow(context_.contentItem->window());
    view->setParentItem(context_.contentItem);
    view->setParent(context_.contentItem);
    view->forceActiveFocus();
    root_ = view;
    return true;
}

void AppMain::checkFirstLaunch() {
    if (!MacOsFirstLaunchChecker::isFirstLaunch()) return;
    LogReportUtils::firstStartupReportLog();
    PrefUtil::setString("firstStartUpTIme", DateUtil::formatDate(Clock::now()));
}

void AppMain::findLanguageStep() {
    Language language = findLanguage(PrefUtil::getString("language").value_or("system"), QLocale::system().name());
    QString code = languageCode(language);
    QLocale::setDefault(QLocale(code));
    AppLocalizations::setCurrent(code);
    QString error;
    if (!QtTranslations::apply(code, &error)) LogUtil::warning("main", error);
}

void AppMain::checkUpdate() {
    // Nothing has started a download yet: the parts that cut-short downloads left go now.
    AppUpdater::instance().removePartialPackages();
    // Starts after the first frame; without a window (tests) right after start-up.
    QQuickWindow* window = context_.contentItem ? context_.contentItem->window() : nullptr;
    if (!window) {
        QMetaObject::invokeMethod(
            this, [] { AppUpdater::instance().startAutoUpdateChecker(); }, Qt::QueuedConnection);
        return;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(
        window, &QQuickWindow::frameSwapped, this,
        [connection] {
            disconnect(*connection);
            AppUpdater::instance().startAutoUpdateChecker();
        },
        Qt::QueuedConnection);
}

QString AppMain::systemInfoText() {
    const QString eq(80, '='), dash(80, '-');
    PackageInfo info = PackageUtil::getPackageInfo();
    QStringList lines = {
        eq,
        "appInfo:",
        dash,
        "appName: " + info.appName,
        "packageName: " + info.packageName,
        "version: " + info.version,
        "buildNumber: " + info.buildNumber,
        dash,
        "systemInfo:",
        dash,
        "operatingSystem: " + QSysInfo::kernelType(),
        "operatingSystemVersion: " + QSysInfo::prettyProductName() + " (kernel " + QSysInfo::kernelVersion() + ")",
        "numberOfProcessors: " + QString::number(QThread::idealThreadCount()),
        "localeName: " + QLocale::system().name(),
        "deviceModel: " + SystemInfo::deviceModel(),
        "osVersion: " + QSysInfo::productVersion(),
        "computerName: " + QSysInfo::machineHostName(),
        "memory: " + SystemInfo::memoryGigabytes() + " GB",
        dash,
        "startTime: " + Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
        eq,
    };
    return lines.join('\n') + '\n';
}

void AppMain::logSystemInfo() {
    try {
        LogUtil::info("main", systemInfoText());
    } catch (...) {
        // The block is informative only.
    }
}

void AppMain::loadInterfaceAhead() {
    if (!context_.engine || !context_.contentItem || interfaceLoad_) return;
    // The engine keeps the loaded types: the component that builds the interface finds them there,
    // or waits for the loading still under way.
    interfaceLoad_ =
        new QQmlComponent(context_.engine, QUrl(kInterfaceUrl), QQmlComponent::Asynchronous, context_.engine);
}

void AppMain::showInterface() {
    AppRouter::instance()->replaceAll(initialRoute_);
    if (!context_.engine || !context_.contentItem) return;
    QQmlComponent component(context_.engine, QUrl(kInterfaceUrl));
    delete interfaceLoad_;
    QObject* object = component.beginCreate(context_.engine->rootContext());
    root_ = qobject_cast<QQuickItem*>(object);
    if (!root_) {
        std::fprintf(stderr, "Tallivox: the interface could not be built: %s\n", qPrintable(component.errorString()));
        delete object;
        QCoreApplication::exit(2);
        return;
    }
    ThemeUtil::paintWindow(context_.contentItem->window());
    root_->setParentItem(context_.contentItem);
    root_->setParent(context_.contentItem);
    component.completeCreate();
}

void AppMain::tellOfUnfinishedRecordings() {
    if (recoveryFailures_.projects == 0) return;
    const AppLocalizations& texts = AppLocalizations::current();
    ToastUtil::showWarning(recoveryFailures_.diskFull ? texts.recordSaveKeptDiskFull : texts.recordSaveKept,
                           ToastUtil::kRecordingWarningMs);
}

void AppMain::stop() {
    interruptNotifier_.reset();
    delete root_;
    // Pages that left the stack earlier are only scheduled for deletion; they go now, while the
    // engine they were made by still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    AppRouter::instance()->clear();
    Registry::dispose();
}

void AppMain::watchInterrupt() {
    if (interruptNotifier_ || pipe2(interruptPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    interruptNotifier_ = std::make_unique<QSocketNotifier>(interruptPipe[0], QSocketNotifier::Read);
    connect(interruptNotifier_.get(), &QSocketNotifier::activated, this, [] {
        char b;
        while (read(interruptPipe[0], &b, 1) > 0) {}
        LogUtil::dispose();
        QCoreApplication::exit(0);
    });
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace app
