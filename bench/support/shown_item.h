#pragma once
// Finding a named item in a screen benchmark's view, and whether it is shown: visible, with the
// route stack's transition over.
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

inline QQuickItem* findNamedItem(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* found = findNamedItem(child, name)) return found;
    return nullptr;
}

inline bool itemShown(QQuickWindow* window, const QString& name) {
    QQuickItem* item = findNamedItem(window->contentItem(), name);
    QQuickItem* stack = findNamedItem(window->contentItem(), QStringLiteral("routeStack"));
    return item && item->isVisible() && stack && !stack->property("busy").toBool();
}
