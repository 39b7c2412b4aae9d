#pragma once
#include <QObject>
#include <QTimer>

namespace app {

// Appends the host's memory and processor figures to logs/monitor.log every 5 s while the
// log switch is on.
class MonitorService : public QObject {
    Q_OBJECT
public:
    static MonitorService& instance();
    void actuator();
    QString monitorFilePath() const;
    // One cycle now (the timer calls this).
    void cycle();

private:
    QTimer timer_;
};

}  // namespace app
