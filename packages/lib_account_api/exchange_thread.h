#pragma once
// Runs the service clients' exchanges on a thread of their own: the reply arrives, its body is
// gathered piece by piece and its bounds are kept there (watchReply), so a body of megabytes costs
// the event loop nothing while it comes in. The caller gets the whole outcome on its own thread.
// The thread and its network access go with the application object.
#include <QObject>
#include <functional>

#include "bounded_reply.h"

class QNetworkAccessManager;

namespace account {

class ExchangeThread {
public:
    // Makes the request on the exchange thread's network access; nullptr when it cannot be made.
    using Send = std::function<QNetworkReply*(QNetworkAccessManager&)>;

    // Sends with `send` under `bounds`; `done` runs once on the thread of `context`, which must live
    // until then (it is not called when the context is gone).
    static void start(Send send, const ExchangeBounds& bounds, QObject* context,
                      std::function<void(const ExchangeOutcome&)> done);
};

}  // namespace account
