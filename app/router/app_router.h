#pragma once
// Named navigation with arguments. The QML StackView follows the router's signals.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <memory>
#include <typeindex>
#include <vector>

#include "app_pages.h"

namespace app {

class AppRouter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString current READ current NOTIFY currentChanged)
    Q_PROPERTY(QVariant currentArguments READ currentArguments NOTIFY currentChanged)
public:
    // What the StackView does with a navigation.
    enum class Operation { Push, Replace, ReplaceAll, Pop };
    Q_ENUM(Operation)

    // A router over its own table (tests); the application uses instance().
    explicit AppRouter(std::vector<AppRoute> routes) : routes_(std::move(routes)) {}
    static AppRouter* instance();
    static AppRouter* create(QQmlEngine*, QJSEngine*);

    QString current() const { return stack_.empty() ? QString() : stack_.back().name; }
    QVariant currentArguments() const { return stack_.empty() ? QVariant() : stack_.back().arguments; }
    QStringList stack() const;

    // False (and nothing changes) for an unknown route.
    Q_INVOKABLE bool push(const QString& name, const QVariant& arguments = {});
    Q_INVOKABLE bool replace(const QString& name, const QVariant& arguments = {});
    Q_INVOKABLE bool replaceAll(const QString& name, const QVariant& arguments = {});
    Q_INVOKABLE bool pop();

    // The page of the route on top and the properties it is made with (for a view that starts
    // after the first navigation).
    Q_INVOKABLE QUrl currentPage() const;
    Q_INVOKABLE QVariantMap currentPageProperties() const;
    // The view made `page` for the route on top. The controllers of a route that leaves are
    // closed at once but live on until its page is destroyed, so the page's bindings never reach
    // a deleted object while its leaving transition runs.
    Q_INVOKABLE void pageShown(QObject* page);
    // At exit, once the view is gone: every route leaves, its controllers are closed and let go.
    void clear();
    // Loads the pages of these routes in the background (once each), so that navigating to one
    // later only builds it. Nothing happens before the view's engine has asked for the router.
    void preload(const QStringList& names);

signals:
    // For Pop, `page` and `properties` are those of the route now on top (already shown).
    void navigated(app::AppRouter::Operation op, const QUrl& page, const QVariantMap& properties);
    void currentChanged();

private:
    // One instance for C++ and QML alike: QML gets it through create().
    AppRouter();
    struct Held {
        std::type_index type;  // as registered
        std::shared_ptr<QObject> instance;
    };
    struct Entry {
        QString name;
        QVariant arguments;
        std::vector<Held> controllers;  // kept alive while the page shows them
        QPointer<QObject> page;
    };
    PageLogic* pageLogic(const Entry& entry) const;
    bool go(Operation op, const QString& name, const QVariant& arguments);
    void announce(Operation op);
    // Closes the controllers of routes that left the stack (unless a route still on it uses the
    // same type) and lets them go with their pages.
    void release(std::vector<Entry> leaving);
    std::vector<AppRoute> routes_;
    std::vector<Entry> stack_;
    QPointer<QQmlEngine> engine_;                     // the view's, from create()
    QHash<QString, QPointer<QQmlEngine>> preloaded_;  // the engine each route's page was loaded into
};

}  // namespace app
