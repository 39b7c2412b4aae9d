#pragma once
// What the common window frame shows for a route: the rail or not, dimmed or not, and which rail
// entry is marked. The frame's QML asks; the answers live here so tests can check them.
#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace app {

namespace RailEntryEnum {
Q_NAMESPACE
QML_NAMED_ELEMENT(RailEntry)
enum Value { None, Record, Files, Settings, Device };
Q_ENUM_NS(Value)
}  // namespace RailEntryEnum
using RailEntry = RailEntryEnum::Value;

class AppFrame : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Laid over the rail, the top strip and the panel's margins on a locked route.
    Q_PROPERTY(QColor dimColor READ dimColor CONSTANT)
public:
    static AppFrame* create(QQmlEngine*, QJSEngine*);

    // The sign-in routes show no rail and no top strip.
    Q_INVOKABLE static bool isSignInRoute(const QString& route);
    // On a locked route the frame is dimmed and the rail takes no taps or keys.
    Q_INVOKABLE static bool isLockedRoute(const QString& route);
    // The rail entry marked on a route (None when no entry is).
    Q_INVOKABLE static app::RailEntryEnum::Value selectedEntry(const QString& route);
    // The picture of a rail icon: the "_y" variants when selected, "_hover" ones under the pointer.
    Q_INVOKABLE static QString navIconPath(const QString& icon, bool selected, bool hovered);

    static QColor dimColor() { return QColor::fromRgba(0x99000A16); }
    // A rail tap: replaces the current route by the entry's, also when it is current already
    // (Files once its list has loaded afresh).
    // The device entry opens no route.
    Q_INVOKABLE static void openEntry(app::RailEntryEnum::Value entry);

private:
    AppFrame() = default;
};

}  // namespace app
