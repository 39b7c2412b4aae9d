// The entry the host calls when its window exists.
#include <QMetaObject>
#include <QTimer>

#include "channel/host_context.h"
#include "main.h"
#include "utils/heap_release.h"

extern "C" __attribute__((visibility("default"))) void tallivox_app_main(channel::HostContext* context) {
    // Freed memory goes back to the system rather than staying at the process's peak.
    app::HeapRelease::fixThresholds();
    context->stop = [] { app::AppMain::instance().stop(); };
    channel::HostContext copy = *context;
    // Only posted: the host registers its channel handlers before this runs.
    QTimer::singleShot(0, [copy] { app::AppMain::instance().start(copy); });
}
