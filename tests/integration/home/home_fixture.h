#pragma once
// The recorder fixture plus what the home tests switch: the network probe (present or absent, no
// real pings), the route stack, the shared card state, and a stand-in host for the recording
// controllers that the recording routes start.
#include <QTest>

#include "components/home_card/home_basic_card_logic.h"
#include "fake_host.h"
#include "recorder_fixture.h"
#include "router/app_router.h"
#include "utils/log_report_utils.h"
#include "utils/network_util.h"
#include "utils/trans_language_util.h"

namespace home_test {

class HomeTest : public recorder_test::RecorderTest {
protected:
    void SetUp() override {
        RecorderTest::SetUp();
        app::TransLanguageUtil::resetForTest();
        ASSERT_FALSE(app::TransLanguageUtil::initialize().has_value());
        app::LogReportUtils::setSendTimeoutsMs(200, 200);
        setNetwork(true);
        // The card state lives for the process; every test starts from a fresh one.
        app::Registry::removeType(typeid(app::HomeBasicCardLogic), true);
    }
    void TearDown() override {
        app::AppRouter::instance()->replaceAll("/auth");
        settle();
        app::NetworkUtil::resetEnvironment();
        RecorderTest::TearDown();
    }

    FakeHost host_;

    // With a network every probe answers at once (the probe runs /bin/true); without one no
    // interface has an address.
    static void setNetwork(bool present) {
        app::NetworkProbeEnvironment env = app::NetworkUtil::defaultEnvironment();
        env.hosts = {"probe-a", "probe-b"};
        env.pingProgram = "true";
        env.hasNonLoopbackAddress = [present] { return present; };
        app::NetworkUtil::setEnvironment(env);
    }

    static QList<app::ProjectInfo> projects(const QString& scene = "all") {
        return app::DatabaseUtil::searchProjects({}, true, 0, "createTime", scene);
    }
};

}  // namespace home_test
