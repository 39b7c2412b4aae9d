#pragma once
// Pictures of the window for a person to look at: saved as <name>.png into the folder named by
// TALLIVOX_SCREENSHOTS when it is set, nowhere otherwise.
#include <QQuickWindow>
#include <QString>

namespace home_testing {

void saveScreenshot(QQuickWindow& window, const QString& name);
// The same in the dark theme (<name>_dark) and then the light one (<name>_light), which stays in force.
void saveScreenshotInBothThemes(QQuickWindow& window, const QString& name);

}  // namespace home_testing
