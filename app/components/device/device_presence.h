#pragma once
// What the device entry and the device card need to know of the connected recorders, kept up to
// date from DeviceState, and the first steps of a switch that both start.
#include <QObject>
#include <QQmlEngine>
#include <optional>

namespace app {

class DevicePresence : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count NOTIFY changed)
    // A recorder is selected (the selection itself, not the fallback to the first recorder).
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY changed)
    // Two or more recorders: the switch button and link are active.
    Q_PROPERTY(bool canSwitch READ canSwitch NOTIFY changed)
public:
    explicit DevicePresence(QObject* parent = nullptr);

    int count() const;
    bool hasSelection() const;
    bool canSwitch() const { return count() >= 2; }

    // Opening the switch dialog: its telemetry event and a battery refresh of the selected
    // recorder, not waited for.
    Q_INVOKABLE static void beginSwitch();
    // The switch action: makes the recorder at `path` the main one (by the record now listed
    // there). With `logTag`, logs the switch under it. False when no recorder is listed there.
    static bool selectByPath(const QString& path, const QString& logTag = {});
    // The same for a recorder known by its record: only when the record listed at `path` is still
    // that recorder (the same serial number), not another one plugged into the port since.
    static bool selectSame(const QString& path, const QString& sn, const QString& logTag = {});

signals:
    void changed();

private:
    static bool select(const QString& path, const std::optional<QString>& sn, const QString& logTag);
};

}  // namespace app
