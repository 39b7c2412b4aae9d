#include "device_switching.h"

#include <QCoreApplication>

#include "pulse_connection.h"

namespace host {

DeviceSwitching::DeviceSwitching(std::shared_ptr<PulseConnection> connection)
    : connection_(std::move(connection)), self_(std::make_shared<std::atomic<DeviceSwitching*>>(this)) {}

DeviceSwitching::~DeviceSwitching() {
    stopObservingOutputDeviceChange();
    *self_ = nullptr;
}

void DeviceSwitching::startObservingOutputDeviceChange() {
    if (observing_ || !connection_) return;
    PulseConnection::Lock lock(*connection_);
    // The server event covers a change of the default sink; it is handed to the main thread.
    pa_context_set_subscribe_callback(
        connection_->context(),
        [](pa_context*, pa_subscription_event_type_t type, uint32_t, void* ud) {
            if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SERVER) return;
            auto self = *static_cast<std::shared_ptr<std::atomic<DeviceSwitching*>>*>(ud);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self] {
                    if (DeviceSwitching* observer = *self) observer->handleOutputDeviceChanged();
                },
                Qt::QueuedConnection);
        },
        &self_);
    observing_ = true;
    // Not waited for: its answer changes nothing, and the server handles the connection's
    // requests in the order they were sent.
    if (pa_operation* operation =
            pa_context_subscribe(connection_->context(), PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr))
        pa_operation_unref(operation);
}

void DeviceSwitching::stopObservingOutputDeviceChange() {
    if (!observing_) return;
    observing_ = false;
    PulseConnection::Lock lock(*connection_);
    pa_context_set_subscribe_callback(connection_->context(), nullptr, nullptr);
    PulseConnection::SuccessWait wait{connection_.get()};
    connection_->waitFor(pa_context_subscribe(connection_->context(), PA_SUBSCRIPTION_MASK_NULL,
                                              PulseConnection::successCallback, &wait));
}

}  // namespace host
