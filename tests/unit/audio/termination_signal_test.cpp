#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <csignal>

#include "platform/termination_signal.h"

// SIGTERM ends the event loop normally, so the clean-up that follows the loop runs.
TEST(TerminationSignal, EndsTheEventLoopInOrder) {
    host::quitOnTerminationSignal();
    bool cleanedUp = false;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] { cleanedUp = true; });
    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    QTimer::singleShot(20000, [] { QCoreApplication::exit(3); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(cleanedUp);
}
