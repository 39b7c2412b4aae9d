#pragma once
// The switch dialog's controller: a copy of the recorder list taken at opening, the highlighted
// recorder with its battery refreshed (at opening, on a row tap and every 3 s), and the
// confirmation, which checks that the highlighted recorder is still connected (its path and serial number).
#include <QObject>
#include <QQmlEngine>
#include <QTimer>
#include <QVariantList>

#include "device_details.h"

namespace app {

class MultiDeviceDialogLogic : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // {name, path, selected} per recorder of the copied list.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(app::DeviceDetails* details READ details CONSTANT)
    // Where a confirmed switch is logged ("DeviceView" from the rail's popup); empty: not logged.
    Q_PROPERTY(QString switchLogTag MEMBER switchLogTag_ NOTIFY switchLogTagChanged)
public:
    static constexpr int kRefreshMs = 3000;

    explicit MultiDeviceDialogLogic(QObject* parent = nullptr);

    QVariantList rows() const;
    DeviceDetails* details() { return &details_; }
    const QList<DeviceInfoPtr>& devices() const { return devices_; }

    Q_INVOKABLE void open();
    // Closing by the icon or a tap outside: no telemetry.
    Q_INVOKABLE void close();
    Q_INVOKABLE void tapRow(int index);
    // "Cancel": its telemetry event; the view closes.
    Q_INVOKABLE void cancel();
    // "Confirm": true when the switch was made and the dialog closes; false when nothing is
    // highlighted or the highlighted recorder is gone (then the list is read again).
    Q_INVOKABLE bool confirm();
    // A battery refresh of the highlighted recorder; the timer calls it too.
    Q_INVOKABLE void refresh();

signals:
    void rowsChanged();
    void switchLogTagChanged();

private:
    void refreshDevice(DeviceInfoPtr device);
    void highlight(DeviceInfoPtr device);

    QList<DeviceInfoPtr> devices_;
    DeviceInfoPtr earlier_;  // the main recorder when the dialog opened (or the refused one)
    DeviceDetails details_;  // the highlighted recorder
    QString switchLogTag_;
    QTimer timer_;
    bool open_ = false;
    int opening_ = 0;
};

}  // namespace app
