// Test entry: a private home, an offscreen GUI application, then GoogleTest.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QGuiApplication>
#include <cstdlib>

#include "temp_home.h"

// Set by each program's generated file (tallivox_gtest in tests/CMakeLists.txt).
extern const char* const tallivoxTestEnv;
extern const char* const tallivoxTestBinDir;

int main(int argc, char** argv) {
    // Variables a test program asks for (tallivox_gtest ENV), separated by "|".
    for (const QByteArray& entry : QByteArray(tallivoxTestEnv).split('|')) {
        int eq = entry.indexOf('=');
        if (eq > 0) setenv(entry.left(eq).constData(), entry.mid(eq + 1).constData(), 1);
    }
    setenv("TALLIVOX_BIN_DIR", tallivoxTestBinDir, 0);
    testing_support::useTemporaryHome();
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The screens are tested with Qt's own dialogs: a platform theme named by the desktop's
    // environment (QT_QPA_PLATFORMTHEME=gtk3) would open its own, which needs a display.
    unsetenv("QT_QPA_PLATFORMTHEME");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName("Tallivox");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
