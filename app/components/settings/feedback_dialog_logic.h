#pragma once
// The feedback dialog's controller: the chosen type, the checks before a submit, one submit at a
// time, and the close after an accepted one. It never logs the text or the contact.
#include <QFuture>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>

namespace app {

class FeedbackDialogLogic : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by DialogUtils::showFeedbackDialog")
    Q_PROPERTY(QStringList typeLabels READ typeLabels CONSTANT)
    Q_PROPERTY(int selectedType READ selectedType NOTIFY selectedTypeChanged)
    // [{label, selected}] for the type chips.
    Q_PROPERTY(QVariantList types READ types NOTIFY selectedTypeChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(int maxContentLength READ maxContentLength CONSTANT)
    Q_PROPERTY(int maxContactLength READ maxContactLength CONSTANT)
public:
    using Submit = std::function<QFuture<bool>(const QString& type, const QString& content, const QString& contact)>;
    // Long enough for any report; the contact's cap is the longest e-mail address.
    static constexpr int kMaxContentLength = 1000;
    static constexpr int kMaxContactLength = 254;

    explicit FeedbackDialogLogic(Submit submit, QObject* parent = nullptr);

    QStringList typeLabels() const;
    int selectedType() const { return selected_; }
    QVariantList types() const;
    bool busy() const { return busy_; }
    static int maxContentLength() { return kMaxContentLength; }
    static int maxContactLength() { return kMaxContactLength; }

    // Another type than the chosen one becomes the chosen one (reported); the chosen one again
    // changes nothing.
    Q_INVOKABLE void selectType(int index);
    // "提交": empty fields and a missing network stop with their toast; otherwise the submit
    // action decides, and an accepted submit asks to close. A submit while one runs is ignored.
    Q_INVOKABLE void submit(const QString& content, const QString& contact);
    // The text as the field keeps it: at most `maxLength` characters, whether typed or pasted.
    Q_INVOKABLE static QString clamp(const QString& text, int maxLength);

signals:
    void selectedTypeChanged();
    void busyChanged();
    // The submit was accepted: close the dialog.
    void accepted();

private:
    void setBusy(bool busy);

    Submit submit_;
    int selected_ = 0;
    bool busy_ = false;
};

}  // namespace app
