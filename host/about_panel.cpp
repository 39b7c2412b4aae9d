/*
 * Builds the About panel from a QML file, passes its texts as initial properties, and ties each
 * window's lifetime to its visibility.
 */
#include "about_panel.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

namespace host {

QString aboutVersionText() {
    QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("1.0.0") : version;
}

QObject* showCustomAboutPanel(QQmlEngine* engine, const QString& name, const QString& version,
                              const QString& smallPrint) {
    if (!engine) return nullptr;
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/TallivoxHost/qml/AboutPanel.qml")));
    QObject* panel = component.createWithInitialProperties(
        {{"appName", name}, {"versionText", version}, {"smallPrint", smallPrint}});
    // A failure to load or create the panel is logged with the component's error text and yields
    // null.
    if (!panel) {
        qWarning("About panel: %s", qPrintable(component.errorString()));
        return nullptr;
    }
    // Ownership stays with C++, so the QML engine's garbage collector does not delete the panel;
    // only the deleteLater below frees a window.
    QQmlEngine::setObjectOwnership(panel, QQmlEngine::CppOwnership);
    if (auto* window = qobject_cast<QQuickWindow*>(panel)) {
        // Each panel is its own; closing it frees it.
        QObject::connect(window, &QQuickWindow::visibleChanged, window, [window](bool visible) {
            if (!visible) window->deleteLater();
        });
        window->show();
        window->raise();
        window->requestActivate();
    }
    return panel;
}

}  // namespace host
