/*
 * Saves PNG grabs of the window into the folder named by TALLIVOX_SCREENSHOTS and does nothing
 * when that variable is unset. It creates the folder when missing, and waits 300 ms before each
 * grab. The two-theme variant applies theme mode 2 and then mode 1, saving after each.
 */
#include "screenshot.h"

#include <QDir>
#include <QImage>
#include <QTest>

#include "utils/theme_util.h"

namespace home_testing {

void saveScreenshot(QQuickWindow& window, const QString& name) {
    const QString folder = qEnvironmentVariable("TALLIVOX_SCREENSHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    QTest::qWait(300);  // let pictures decode and dialogs finish fading in
    window.grabWindow().save(QDir(folder).filePath(name + ".png"));
}

void saveScreenshotInBothThemes(QQuickWindow& window, const QString& name) {
    if (qEnvironmentVariableIsEmpty("TALLIVOX_SCREENSHOTS")) return;
    app::ThemeUtil::applyThemeMode(2);
    saveScreenshot(window, name + "_dark");
    app::ThemeUtil::applyThemeMode(1);
    saveScreenshot(window, name + "_light");
}

}  // namespace home_testing
