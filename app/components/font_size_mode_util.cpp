#include "font_size_mode_util.h"

#include "preferences/pref.h"

namespace app {

namespace {

const char* const kPreferenceKey = "fontSizeMode";

struct ModeRow {
    const char* label;
    int textPixelSize;
};
// In the order of FontSizeMode.
const ModeRow kModes[] = {{"标准", 14}, {"大", 20}, {"超大", 24}};

bool isMode(int64_t mode) { return mode >= FontSizeMode::Small && mode <= FontSizeMode::Large; }

}  // namespace

FontSizeModeUtil* FontSizeModeUtil::create(QQmlEngine*, QJSEngine*) {
    static FontSizeModeUtil* util = new FontSizeModeUtil;  // lives for the process
    QQmlEngine::setObjectOwnership(util, QQmlEngine::CppOwnership);
    return util;
}

QString FontSizeModeUtil::title() { return QStringLiteral("字号大小"); }

QString FontSizeModeUtil::label(int mode) { return isMode(mode) ? QString::fromUtf8(kModes[mode].label) : QString(); }

int FontSizeModeUtil::textPixelSize(int mode) {
    return kModes[isMode(mode) ? mode : FontSizeMode::Small].textPixelSize;
}

int FontSizeModeUtil::storedMode() {
    // A hand-edited or foreign file may hold anything under the key: such a value reads as Small
    // rather than indexing past the three modes.
    try {
        const std::optional<int64_t> stored = PrefUtil::getInt(QString::fromLatin1(kPreferenceKey));
        if (stored && isMode(*stored)) return static_cast<int>(*stored);
    } catch (const PrefTypeError&) {}
    return FontSizeMode::Small;
}

bool FontSizeModeUtil::storeMode(int mode) {
    if (!isMode(mode)) return false;
    return PrefUtil::setInt(QString::fromLatin1(kPreferenceKey), mode);
}

}  // namespace app
