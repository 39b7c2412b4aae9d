#include "policy_dialog.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPromise>
#include <QUrl>

#include "api/business_api.h"
#include "components/policy/policy_html.h"
#include "components/policy/policy_preparation.h"
#include "utils/dialog_utils.h"
#include "utils/guarded_future.h"
#include "utils/log_util.h"
#include "utils/native_application_util.h"
#include "utils/network_util.h"
#include "utils/toast_util.h"

namespace app {

namespace {
constexpr auto kPolicyDialogTag = "PolicyDialog";
}

PolicyDialogLogic::PolicyDialogLogic(QString key, QString title, bool isAuthPage)
    : key_(std::move(key)), title_(std::move(title)), isAuthPage_(isAuthPage) {}

void PolicyDialogLogic::fetchContent() {
    QPointer<PolicyDialogLogic> self(this);
    thenWhileAlive(NetworkUtil::isNetworkAvailable(), this, [self](bool up) {
        if (!self || self->closed_) return;
        if (!up) {
            // The indicator keeps turning until the dialog is closed.
            ToastUtil::showWarning(QStringLiteral("无网络，请检查网络后重试"));
            return;
        }
        thenWhileAlive(BusinessApi::getAgreement(self->key_, self->isAuthPage_), self,
                       [self](const ApiResult<AgreementResponse>& result) {
                           if (!self || self->closed_) return;
                           if (result.ok()) {
                               self->showAgreement(result.value->value);
                               return;
                           }
                           LogUtil::info(kPolicyDialogTag, QStringLiteral("加载失败：") + result.error);
                           self->error_ = result.error.isEmpty() ? QStringLiteral("error") : result.error;
                           self->loading_ = false;
                           emit self->changed();
                       });
    });
}

void PolicyDialogLogic::showAgreement(const QString& html) {
    // Prepared on a worker; the answer comes back through the event loop. A text still prepared
    // for this dialog is not wanted any more, and a dialog closed meanwhile drops the answer. A text
    // too large to build or lay out fails like a reply that cannot be read.
    delete preparation_;
    preparation_ = new PolicyPreparation(
        html,
        [this](PolicyHtml::Prepared prepared) {
            preparation_->deleteLater();
            if (closed_) return;
            if (!prepared.refusal.isEmpty()) {
                LogUtil::info(kPolicyDialogTag, QStringLiteral("加载失败：") + prepared.refusal);
                error_ = prepared.refusal;
            } else {
                document_ = std::move(prepared.document);
                QQmlEngine::setObjectOwnership(document_.get(), QQmlEngine::CppOwnership);
                error_.clear();
            }
            loading_ = false;
            emit changed();
        },
        this);
}

void PolicyDialogLogic::markClosed() {
    closed_ = true;
    delete preparation_;
}

void PolicyDialogLogic::reload() {
    error_.clear();
    loading_ = true;
    emit changed();
    fetchContent();
}

void PolicyDialogLogic::openLink(const QString& url) {
    if (url.trimmed().isEmpty()) {
        ToastUtil::showWarning(QStringLiteral("无效的URL"));
        return;
    }
    const QString scheme = QUrl(url).scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        LogUtil::info(kPolicyDialogTag, QStringLiteral("link not opened, scheme \"%1\"").arg(scheme));
        return;
    }
    NativeUrlLauncher::openUrlonDefaultBrowser(url);
}

QFuture<void> PolicyDialog::show(const QString& key, const QString& title, bool isAuthPage) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    auto* viewer = new PolicyDialogLogic(key, title, isAuthPage);
    // The application owns it until the dialog closes, so a dialog still open at exit lets it go.
    viewer->setParent(QCoreApplication::instance());
    QQmlEngine::setObjectOwnership(viewer, QQmlEngine::CppOwnership);
    viewer->fetchContent();
    DialogUtils::showPolicyDialog(viewer, [viewer, promise] {
        viewer->markClosed();
        viewer->deleteLater();
        promise->finish();
    });
    return promise->future();
}

}  // namespace app
