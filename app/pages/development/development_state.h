#pragma once
// What the /development page shows: the record-without-recorder switch and the loopback run.
#include "pages/page_state.h"

namespace app {

class DevelopmentState : public app::PageState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
    Q_PROPERTY(bool enableRecordWithoutDevice READ enableRecordWithoutDevice NOTIFY enableRecordWithoutDeviceChanged)
    Q_PROPERTY(bool loopbackRunning READ loopbackRunning NOTIFY loopbackChanged)
    Q_PROPERTY(int loopbackDone READ loopbackDone NOTIFY loopbackChanged)
    Q_PROPERTY(QString loopbackStatus READ loopbackStatus NOTIFY loopbackChanged)
public:
    bool enableRecordWithoutDevice() const { return enableRecordWithoutDevice_; }
    void setEnableRecordWithoutDevice(bool v) {
        if (v != enableRecordWithoutDevice_) emit enableRecordWithoutDeviceChanged(enableRecordWithoutDevice_ = v);
    }
    bool loopbackRunning() const { return loopbackRunning_; }
    // Exchanges finished in the current (or last) run.
    int loopbackDone() const { return loopbackDone_; }
    // The run's progress, end or refusal as shown under the loopback row; empty before a run.
    QString loopbackStatus() const { return loopbackStatus_; }
    void setLoopback(bool running, int done, const QString& status) {
        if (running == loopbackRunning_ && done == loopbackDone_ && status == loopbackStatus_) return;
        loopbackRunning_ = running;
        loopbackDone_ = done;
        loopbackStatus_ = status;
        emit loopbackChanged();
    }

signals:
    void enableRecordWithoutDeviceChanged(bool);
    void loopbackChanged();

private:
    bool enableRecordWithoutDevice_ = false;
    bool loopbackRunning_ = false;
    int loopbackDone_ = 0;
    QString loopbackStatus_;
};

}  // namespace app
