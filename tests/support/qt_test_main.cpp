// Test entry: a private home, an offscreen GUI application, then GoogleTest.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cstdlib>

#include "temp_home.h"

int main(int argc, char** argv) {
    testing_support::useTemporaryHome();
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName("Tallivox");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
