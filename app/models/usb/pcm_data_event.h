#pragma once
// One block of live PCM (16 kHz mono 16-bit little-endian) exactly as the host delivered it,
// published on the event bus by the recording screens.
#include <QByteArray>

namespace app {

struct PcmDataEvent {
    QByteArray data;
};

}  // namespace app
