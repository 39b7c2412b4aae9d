#pragma once
// The program's Main.qml in a shown 1100x700 view, as the screen benchmarks measure it.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <cstdio>

#include "utils/theme_util.h"
#include "wait_or_stop.h"

// Builds the theme, shows `view` and puts Main in it; stops the run with a message when Main
// cannot be made.
inline void showMainInView(QQuickView& view) {
    app::ThemeUtil::buildTheme();
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.resize(1100, 700);
    view.show();
    waitOrStop([&] { return view.isExposed(); }, 5000, "the window to show");
    QQmlComponent main(view.engine());
    main.setData("import Tallivox\nMain {}", QUrl(QStringLiteral("qrc:/bench/Root.qml")));
    auto* root = qobject_cast<QQuickItem*>(main.create());
    if (!root) {
        std::fprintf(stderr, "benchmark stopped: %s\n", qPrintable(main.errorString()));
        std::exit(1);
    }
    root->setParentItem(view.contentItem());
}
