/*
 * Backs the feedback dialog. It keeps the chosen type's index, checks the fields, and sends
 * through the injected Submit function, one submission at a time. submit() sets busy, asks whether
 * the network is available, then calls submit_. Each reply comes back through thenWhileAlive,
 * guarded by a QPointer. Every reply path clears busy, and only a true result emits accepted.
 */
#include "feedback_dialog_logic.h"

#include <QPointer>

#include "settings_texts.h"
#include "utils/guarded_future.h"
#include "utils/log_report_utils.h"
#include "utils/network_util.h"
#include "utils/toast_util.h"

namespace app {

FeedbackDialogLogic::FeedbackDialogLogic(Submit submit, QObject* parent)
    : QObject(parent), submit_(std::move(submit)) {}

QStringList FeedbackDialogLogic::typeLabels() const { return SettingsTexts::feedbackTypes(); }

// This is rebuilt on each read. With selected_ at 2, only the third map has selected true.
QVariantList FeedbackDialogLogic::types() const {
    QVariantList out;
    const QStringList labels = typeLabels();
    for (int i = 0; i < labels.size(); ++i) out << QVariantMap{{"label", labels[i]}, {"selected", i == selected_}};
    return out;
}

void FeedbackDialogLogic::selectType(int index) {
    const QStringList labels = typeLabels();
    // An out-of-range index or the current one changes nothing: no signal and no report.
    if (index < 0 || index >= labels.size() || index == selected_) return;
    selected_ = index;
    emit selectedTypeChanged();
    // The report carries the type's label, not its index.
    LogReportUtils::settingReportLog(QStringLiteral("FD2508005002"),
                                     {{QStringLiteral("questionType:"), labels[index]}});
}

QString FeedbackDialogLogic::clamp(const QString& text, int maxLength) {
    // A maxLength of zero or less means no cap.
    if (maxLength <= 0 || text.size() <= maxLength) return text;
    // Example: a 1001-unit text with a cap of 1000 keeps 1000 units. If unit 999 is a high
    // surrogate, it is dropped and 999 remain.
    QString kept = text.left(maxLength);
    // Never keep half of a surrogate pair.
    if (kept.back().isHighSurrogate()) kept.chop(1);
    return kept;
}

void FeedbackDialogLogic::setBusy(bool busy) {
    if (busy_ == busy) return;
    busy_ = busy;
    emit busyChanged();
}

void FeedbackDialogLogic::submit(const QString& content, const QString& contact) {
    // While a submission runs, further calls return here without a toast.
    if (busy_) return;
    if (content.isEmpty()) {
        ToastUtil::showWarning(SettingsTexts::emptyContent());
        return;
    }
    if (contact.isEmpty()) {
        ToastUtil::showWarning(SettingsTexts::emptyContact());
        return;
    }
    setBusy(true);
    // value() gives an empty label if selected_ were ever out of range.
    const QString type = typeLabels().value(selected_);
    // The fields are clamped again here, so an unclamped text cannot exceed the caps.
    const QString text = clamp(content, kMaxContentLength);
    const QString address = clamp(contact, kMaxContactLength);
    // The callbacks may run after the logic is gone, so each one checks this pointer first.
    QPointer<FeedbackDialogLogic> self(this);
    thenWhileAlive(NetworkUtil::isNetworkAvailable(), this, [self, type, text, address](bool online) {
        if (!self) return;
        if (!online) {
            ToastUtil::showWarning(SettingsTexts::noNetworkRetry());
            self->setBusy(false);
            return;
        }
        // Without a submit action, busy is cleared and nothing is sent.
        if (!self->submit_) {
            self->setBusy(false);
            return;
        }
        thenWhileAlive(self->submit_(type, text, address), self.data(), [self](bool ok) {
            if (!self) return;
            self->setBusy(false);
            // On failure the dialog stays open, and busy is already cleared so the user can retry.
            if (!ok) return;
            emit self->accepted();
            LogReportUtils::settingReportLog(QStringLiteral("FD2508005003"));
        });
    });
}

}  // namespace app
