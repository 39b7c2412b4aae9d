/*
 * Keeps the host's shown texts, built from the defaults once, on first use.
 */
#include "host_texts.h"

#include "build_settings.h"

namespace host {

HostTexts HostTexts::defaults() {
    return {build_settings::kAppName, "关于我们", "更新", "设置", "打开", "退出", build_settings::kCopyrightTip};
}

HostTexts& HostTexts::current() {
    static HostTexts texts = defaults();
    return texts;
}

}  // namespace host
