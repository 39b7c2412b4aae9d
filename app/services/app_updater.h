#pragma once

namespace app {

// The self-updater.
class AppUpdater {
public:
    static AppUpdater& instance();
    void startAutoUpdateChecker();
    bool started() const { return started_; }

private:
    bool started_ = false;
};

}  // namespace app
