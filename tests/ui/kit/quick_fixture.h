#pragma once
// An offscreen window that loads a QML snippet importing the Tallivox module.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <memory>

namespace kit_testing {

class QuickWindow {
public:
    QuickWindow(int width = 1100, int height = 700);
    ~QuickWindow();
    // Creates the snippet's root item inside the window; nullptr (and the errors on stderr) when
    // it does not load.
    QQuickItem* load(const QByteArray& qml);
    QQuickView& view() { return view_; }
    QQmlEngine* engine() { return view_.engine(); }
    QQuickItem* find(const QString& objectName) const;
    // The item's box in window coordinates.
    static QRectF box(const QQuickItem* item);

    void moveMouse(QPointF windowPos);
    void click(QPointF windowPos);
    void clickItem(const QQuickItem* item);
    // Presses Tab and returns the item that has the keyboard focus then.
    QQuickItem* tab();
    // True when exactly one focus ring is shown and it surrounds the focused item: what a person
    // sees of the keyboard focus on a control that is not a text field.
    bool focusRingAroundFocus() const;
    // With TALLIVOX_SCREENSHOTS set, saves the window there as <name>.png for a look.
    void screenshot(const QString& name);

private:
    QQuickView view_;
    std::unique_ptr<QQmlComponent> component_;
    QQuickItem* root_ = nullptr;
};

// Depth-first search of the visual tree below `from` (popups and overlay items included when
// `from` is the window's content item).
QQuickItem* findItem(QQuickItem* from, const QString& objectName);
QList<QQuickItem*> findItems(QQuickItem* from, const QString& objectName);

// Calls a QML function of `object` and returns its result.
QVariant call(QObject* object, const char* function, const QVariantList& args = {});

}  // namespace kit_testing
