#pragma once
// The business service's cloud transcription calls for the stand-in: upload authorization (whose
// address points at a FakeStorage of its own), upload callback, order creation and order results
// built from a fixture. It checks what the client sends (the object id the storage gave, the keys
// of each request) and injects faults per step.
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include "fake_cloud.h"
#include "fake_storage.h"

namespace fake_cloud {

class FakeTranscription : public QObject {
    Q_OBJECT
public:
    enum class Step { Authorization, Upload, Callback, Order, Result };

    // Adds the routes to `cloud` and starts the storage listener.
    explicit FakeTranscription(FakeCloud& cloud);

    FakeStorage& storage() { return storage_; }
    // A transport fault on a business step (Upload: use storage().setFault).
    void setFault(Step step, Fault fault);
    // The business code a step answers instead of "000000", for the next `times` requests of the
    // step (-1: all of them; Result: polls).
    void setCode(Step step, const QString& code, int times = -1) { codes_[step] = {code, times}; }
    // "300008" (not ready) answers before each order's result; -1: it never gets ready.
    void setPendingPolls(int polls) { pendingPolls_ = polls; }
    // Ready answers of a translation order that still lack the translation.
    void setTranslationLatePolls(int polls) { translationLatePolls_ = polls; }
    // Back to the defaults: no faults or codes, one "not ready" poll, no orders known.
    void reset();
    // Order ids are this text followed by a number.
    void setOrderIdPrefix(const QString& prefix) { orderIdPrefix_ = prefix; }

    // The results every order gets: {"issmooth", ..., "datalist": [...]}.
    static json transcriptFixture();
    static json translationFixture();

    int ordersCreated() const { return orders_.size(); }
    // The order ids polled, decoded from the request path, in order.
    const QStringList& polledOrderIds() const { return polled_; }
    // Its own checks and the storage's.
    QStringList violations() const { return violations_ + storage_.violations(); }

    static QString resultPath(const QString& orderId);

private:
    json route(const QHttpServerRequest& request, const RecordedRequest& record);
    // The refusal a step answers now, or null.
    json codeReply(Step step, bool ist);

    FakeCloud& cloud_;
    FakeStorage storage_;
    struct Code {
        QString code;
        int times = -1;
    };
    QHash<Step, Code> codes_;
    Fault resultFault_ = Fault::None;
    int pendingPolls_ = 1;
    int translationLatePolls_ = 0;
    QString orderIdPrefix_ = QStringLiteral("order-");
    struct Order {
        bool translation = false;
        int polls = 0;
    };
    QHash<QString, Order> orders_;
    QStringList polled_;
    QStringList violations_;
    int nextId_ = 1;
};

}  // namespace fake_cloud
