#pragma once
#include <QObject>

namespace app {

// The connected recorders and the selected main recorder (filled by the recorder link).
class DeviceState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
};

}  // namespace app
