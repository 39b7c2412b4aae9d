/*
 * Hosts QML snippets in one shown QQuickView whose engine has the theme built, the module's import
 * path and a file selector. Each load replaces the previous snippet's root. Items are found by
 * objectName with a pre-order search from the content item, and their boxes are mapped to window
 * coordinates. Pointer actions go to the centres of those boxes. A free helper calls a QML
 * function through the meta-object system with QVariant arguments.
 */
#include "quick_fixture.h"

#include <QQmlFileSelector>
#include <QTest>
#include <cstdio>

#include "utils/theme_util.h"

namespace kit_testing {

QuickWindow::QuickWindow(int width, int height) {
    app::ThemeUtil::buildTheme();
    view_.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The program's engine (a QQmlApplicationEngine) selects files by the style, so Qt's own
    // dialogs show the style's variant (Fusion here); a plain view's engine would show another.
    new QQmlFileSelector(view_.engine(), &view_);
    view_.resize(width, height);
    view_.show();
    if (!QTest::qWaitForWindowExposed(&view_)) std::fprintf(stderr, "the test window was not exposed\n");
}

// Runs before the members are destroyed, so the root goes before its component and the view.
QuickWindow::~QuickWindow() { delete root_; }

QQuickItem* QuickWindow::load(const QByteArray& qml) {
    // The old root leaves the tree first, because find searches the whole content item and would
    // otherwise also see the previous snippet's items.
    delete root_;
    root_ = nullptr;
    component_ = std::make_unique<QQmlComponent>(view_.engine());
    component_->setData(qml, QUrl(QStringLiteral("qrc:/kit_test/Snippet.qml")));
    QObject* object = component_->create();
    root_ = qobject_cast<QQuickItem*>(object);
    if (!root_) {
        std::fprintf(stderr, "%s\n", qPrintable(component_->errorString()));
        delete object;
        return nullptr;
    }
    root_->setParentItem(view_.contentItem());
    // Lets queued events run once before the caller inspects the new items.
    QTest::qWait(0);
    return root_;
}

QQuickItem* QuickWindow::find(const QString& objectName) const { return findItem(view_.contentItem(), objectName); }

QQuickItem* findItem(QQuickItem* from, const QString& objectName) {
    if (!from) return nullptr;
    if (from->objectName() == objectName) return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* found = findItem(child, objectName)) return found;
    return nullptr;
}

QList<QQuickItem*> findItems(QQuickItem* from, const QString& objectName) {
    QList<QQuickItem*> found;
    if (!from) return found;
    if (from->objectName() == objectName) found << from;
    for (QQuickItem* child : from->childItems()) found << findItems(child, objectName);
    return found;
}

QRectF QuickWindow::box(const QQuickItem* item) {
    // Only the origin is mapped, so the box assumes the item and its parents are neither scaled
    // nor rotated.
    return QRectF(item->mapToScene(QPointF(0, 0)), QSizeF(item->width(), item->height()));
}

void QuickWindow::moveMouse(QPointF windowPos) { QTest::mouseMove(&view_, windowPos.toPoint()); }

void QuickWindow::click(QPointF windowPos) { QTest::mouseClick(&view_, Qt::LeftButton, {}, windowPos.toPoint()); }

void QuickWindow::screenshot(const QString& name) {
    const QString folder = qEnvironmentVariable("TALLIVOX_SCREENSHOTS");
    if (!folder.isEmpty()) view_.grabWindow().save(folder + "/" + name + ".png");
}

void QuickWindow::clickItem(const QQuickItem* item) { click(box(item).center()); }

QQuickItem* QuickWindow::tab() {
    QTest::keyClick(&view_, Qt::Key_Tab);
    return view_.activeFocusItem();
}

bool QuickWindow::focusRingAroundFocus() const {
    const QQuickItem* focused = view_.activeFocusItem();
    if (!focused) return false;
    QList<QQuickItem*> shown;
    for (QQuickItem* ring : findItems(view_.contentItem(), "focusRing"))
        if (ring->isVisible() && ring->width() > 0 && ring->height() > 0) shown << ring;
    return shown.size() == 1 && box(shown[0]).contains(box(focused).center());
}

QVariant call(QObject* object, const char* function, const QVariantList& args) {
    QVariant result;
    QGenericArgument a[3];
    QVariant copies[3];
    // Arguments past the third are dropped. Each one is copied into a local QVariant, so the
    // generic arguments point at storage that outlives the call.
    for (int i = 0; i < args.size() && i < 3; ++i) {
        copies[i] = args[i];
        a[i] = Q_ARG(QVariant, copies[i]);
    }
    QMetaObject::invokeMethod(object, function, Q_RETURN_ARG(QVariant, result), a[0], a[1], a[2]);
    return result;
}

}  // namespace kit_testing
