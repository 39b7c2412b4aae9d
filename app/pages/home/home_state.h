#pragma once
// What the /home page shows: whether a recorder is connected.
#include "pages/page_state.h"

namespace app {

class HomeState : public app::PageState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
    Q_PROPERTY(bool hasDevice READ hasDevice NOTIFY hasDeviceChanged)
public:
    bool hasDevice() const { return hasDevice_; }
    void setHasDevice(bool v) {
        if (v != hasDevice_) emit hasDeviceChanged(hasDevice_ = v);
    }

signals:
    void hasDeviceChanged(bool);

private:
    bool hasDevice_ = false;
};

}  // namespace app
