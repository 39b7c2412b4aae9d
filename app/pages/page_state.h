#pragma once
// What every page's state shows: the route it was entered by. A page's own `XxxState` adds its
// observable values as typed properties.
#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace app {

class PageState : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString routeName READ routeName NOTIFY routeNameChanged)
public:
    using QObject::QObject;
    QString routeName() const { return routeName_; }
    void setRouteName(const QString& name) {
        if (name == routeName_) return;
        routeName_ = name;
        emit routeNameChanged();
    }

signals:
    void routeNameChanged();

private:
    QString routeName_;
};

}  // namespace app
