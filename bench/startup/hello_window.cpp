// The start-up benchmark's anchor: a bare Qt Quick Controls window with one Text and one Button,
// the size of Tallivox's window, on the same Qt and platform plugin. It writes "first frame" to
// its standard output after its first frame and runs until it is ended. `--font FAMILY` draws its
// text in that family instead of the desktop's (the benchmark's floor for Tallivox's own font).
// `--qml FILE` shows that file's window instead (the benchmark's floor for the login screen's
// contents).
#include <QFont>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--font")); at >= 0 && at + 1 < arguments.size())
        QGuiApplication::setFont(QFont(arguments.at(at + 1)));
    QQmlApplicationEngine engine;
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--qml")); at >= 0 && at + 1 < arguments.size())
        engine.load(QUrl::fromLocalFile(arguments.at(at + 1)));
    else
        engine.loadData(R"(
import QtQuick
import QtQuick.Controls

ApplicationWindow {
    width: 1100
    height: 700
    visible: true
    Column {
        anchors.centerIn: parent
        spacing: 12
        Text { text: "Hello" }
        Button { text: "OK" }
    }
}
)");
    auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window) {
        std::fputs("hello_window: the window could not be loaded\n", stderr);
        return 1;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [connection] {
        QObject::disconnect(*connection);
        std::fputs("first frame\n", stdout);
        std::fflush(stdout);
    });
    return app.exec();
}
