#pragma once
// A recording fixture with the whole program's QML in an offscreen window, for tests that drive
// the screens as a user does.
#include <QQuickItem>
#include <memory>

#include "quick_fixture.h"
#include "recording_fixture.h"

namespace live_test {

class RoadWindowTest : public RecordingTest {
protected:
    // The window with the program's root loaded; false when it did not load.
    bool openWindow() {
        window_ = std::make_unique<kit_testing::QuickWindow>();
        return window_->load("import Tallivox\nMain {}");
    }
    void TearDown() override {
        window_.reset();
        RecordingTest::TearDown();
    }
    kit_testing::QuickWindow& w() { return *window_; }
    bool visible(const QString& name) {
        QQuickItem* item = w().find(name);
        return item && item->isVisible();
    }
    // The item shows and the route stack has finished bringing its page in.
    bool settled(const QString& name) {
        return testing_support::waitUntil(
            [&] {
                QQuickItem* stack = w().find("routeStack");
                return visible(name) && stack && !stack->property("busy").toBool();
            },
            20000);
    }

    std::unique_ptr<kit_testing::QuickWindow> window_;
};

}  // namespace live_test
