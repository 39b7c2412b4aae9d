#pragma once
// Named navigation with arguments. The QML StackView follows the router's signals.
#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QVariant>

#include "app_pages.h"

namespace app {

class AppRouter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString current READ current NOTIFY currentChanged)
    Q_PROPERTY(QVariant currentArguments READ currentArguments NOTIFY currentChanged)
public:
    // A router over its own table (tests); the application uses instance().
    explicit AppRouter(std::vector<AppRoute> routes) : routes_(std::move(routes)) {}
    static AppRouter* instance();
    static AppRouter* create(QQmlEngine*, QJSEngine*);

    QString current() const { return stack_.isEmpty() ? QString() : stack_.last().name; }
    QVariant currentArguments() const { return stack_.isEmpty() ? QVariant() : stack_.last().arguments; }
    QStringList stack() const;

    // False (and nothing changes) for an unknown route.
    Q_INVOKABLE bool push(const QString& name, const QVariant& arguments = {});
    Q_INVOKABLE bool replace(const QString& name, const QVariant& arguments = {});
    Q_INVOKABLE bool replaceAll(const QString& name, const QVariant& arguments = {});
    Q_INVOKABLE bool pop();
    // The QML file of a route's page.
    Q_INVOKABLE QString pageFor(const QString& name) const;

signals:
    // op is "push", "replace" or "replaceAll"; "pop" carries the route now on top.
    void navigated(const QString& op, const QString& name, const QVariant& arguments);
    void currentChanged();

private:
    // One instance for C++ and QML alike: QML gets it through create().
    AppRouter();
    struct Entry {
        QString name;
        QVariant arguments;
    };
    bool go(const QString& op, const QString& name, const QVariant& arguments);
    // Registers the controllers of a route coming onto the stack and removes (closing them) those
    // of routes that left it.
    void bindControllers(const QString& name);
    void releaseControllers(const QStringList& leaving);
    std::vector<AppRoute> routes_;
    QList<Entry> stack_;
};

}  // namespace app
