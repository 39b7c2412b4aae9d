#pragma once
// The device popup's controller: the recorder shown, its battery refreshed at opening and every
// 3 s while open, and where the popup goes. A refresh that completes after the popup closed (or
// was opened again) changes nothing.
#include <QObject>
#include <QPointF>
#include <QQmlEngine>
#include <QRectF>
#include <QSizeF>
#include <QTimer>

#include "device_details.h"

namespace app {

namespace DevicePopupPositionEnum {
Q_NAMESPACE
QML_NAMED_ELEMENT(DevicePopupPosition)
enum Value { BottomRight, RightBottom, Left };
Q_ENUM_NS(Value)
}  // namespace DevicePopupPositionEnum
using DevicePopupPosition = DevicePopupPositionEnum::Value;

class DeviceViewLogic : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(app::DeviceDetails* details READ details CONSTANT)
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY openChanged)
public:
    static constexpr int kRefreshMs = 3000;
    static constexpr QSizeF kPopupSize{268, 278};
    static constexpr int kWindowMargin = 12;

    explicit DeviceViewLogic(QObject* parent = nullptr);

    DeviceDetails* details() { return &details_; }
    bool isOpen() const { return open_; }

    // Shows the selected recorder (the first listed when none is selected) and starts refreshing.
    Q_INVOKABLE void open();
    Q_INVOKABLE void close();
    // One battery refresh of the recorder shown; the timer calls it too.
    Q_INVOKABLE void refresh();

    // The popup's top-left for an anchor (window coordinates), held inside the window.
    Q_INVOKABLE static QPointF popupPosition(QRectF anchor, app::DevicePopupPositionEnum::Value position,
                                             QSizeF window);
    // The rail's choice: left of the entry when fewer than 260 px remain to its right.
    Q_INVOKABLE static app::DevicePopupPositionEnum::Value railPosition(qreal anchorLeft, qreal entryWidth,
                                                                        qreal windowWidth);

signals:
    void openChanged();

private:
    DeviceDetails details_;
    QTimer timer_;
    bool open_ = false;
    int opening_ = 0;  // which opening a refresh belongs to
};

}  // namespace app
