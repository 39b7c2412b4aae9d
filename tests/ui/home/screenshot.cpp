#include "screenshot.h"

#include <QDir>
#include <QImage>
#include <QTest>

namespace home_testing {

void saveScreenshot(QQuickWindow& window, const QString& name) {
    const QString folder = qEnvironmentVariable("TALLIVOX_SCREENSHOT_DIR");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    QTest::qWait(50);  // let pictures decode
    window.grabWindow().save(QDir(folder).filePath(name + ".png"));
}

}  // namespace home_testing
