#pragma once
// The agreement viewer: fetches one agreement text of the business service each time it opens
// and shows it as rich text, a loading indicator meanwhile, or a failure notice with a reload.
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <memory>

#include "components/policy/policy_document.h"

namespace app {

class PolicyPreparation;

class PolicyDialogLogic : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by PolicyDialog::show")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(app::PolicyDocument* document READ document NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QString failureText READ failureText CONSTANT)
    Q_PROPERTY(QString reloadText READ reloadText CONSTANT)
public:
    PolicyDialogLogic(QString key, QString title, bool isAuthPage);
    QString title() const { return title_; }
    // The agreement's HTML with nothing left in it that loads or runs, built for the viewer's text
    // (null until shown).
    PolicyDocument* document() const { return document_.get(); }
    bool loading() const { return loading_; }
    QString error() const { return error_; }
    bool failed() const { return !loading_ && !error_.isEmpty(); }
    bool isAuthPage() const { return isAuthPage_; }
    static QString failureText() { return QStringLiteral("加载失败。请重新尝试。"); }
    static QString reloadText() { return QStringLiteral("重新加载"); }

    void fetchContent();
    // A fetched agreement: prepared on a worker, then shown, or refused with the failure notice.
    void showAgreement(const QString& html);
    // "重新加载": the indicator again, then a new fetch.
    Q_INVOKABLE void reload();
    // A tap on a link: only http and https addresses reach the browser.
    Q_INVOKABLE void openLink(const QString& url);
    // The dialog went away: a later reply is dropped, a text still being prepared is stopped.
    void markClosed();

signals:
    void changed();

private:
    QString key_, title_;
    bool isAuthPage_ = false;
    QString error_;
    std::shared_ptr<PolicyDocument> document_;
    QPointer<PolicyPreparation> preparation_;  // the text being prepared, if any
    bool loading_ = true;
    bool closed_ = false;
};

class PolicyDialog {
public:
    // Shows the viewer as a modal dialog; completes when it is closed.
    static QFuture<void> show(const QString& key, const QString& title, bool isAuthPage = false);
};

}  // namespace app
