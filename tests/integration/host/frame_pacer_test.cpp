// The window's frames paced at the display's refresh rate: an animation that asks for its next
// frame from each frame it draws (the busy indicator) draws no two frames closer than a refresh
// interval, and still moves.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QTest>
#include <memory>
#include <vector>

#include "platform/frame_pacer.h"

namespace {

TEST(FramePacer, AnAnimationAskingForEveryFrameDrawsAtMostAtTheDisplaysRate) {
    QQuickView view;
    view.resize(200, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QQmlComponent component(view.engine());
    component.setData("import QtQuick\nimport QtQuick.Controls\nBusyIndicator { running: true }",
                      QUrl(QStringLiteral("qrc:/test/Spinner.qml")));
    std::unique_ptr<QQuickItem> spinner(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_TRUE(spinner) << component.errorString().toStdString();
    new host::FramePacer(&view);
    std::vector<qint64> begins;  // when each frame began, in ns
    QElapsedTimer clock;
    clock.start();
    QObject::connect(
        &view, &QQuickWindow::beforeFrameBegin, &view, [&] { begins.push_back(clock.nsecsElapsed()); },
        Qt::DirectConnection);
    spinner->setParentItem(view.contentItem());
    ASSERT_TRUE(QTest::qWaitFor([&] { return begins.size() >= 20; }, 20000)) << "the indicator turns";
    const double hz = view.screen()->refreshRate() >= 1 ? view.screen()->refreshRate() : 60;
    const qint64 intervalNs = qint64(1e9 / hz);
    for (size_t i = 2; i < begins.size(); ++i)  // the first frames show the indicator itself
        EXPECT_GE(begins[i] - begins[i - 1], intervalNs) << "frame " << i;
}

}  // namespace
