// Telemetry events reach the stand-in in their envelope; the senders' queue is capped.
#include "cloud_fixture.h"
#include "utils/log_report_utils.h"

using app::LogReportUtils;

namespace {
class TelemetryTest : public CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        // Collects the answer text of each send in the order the answers arrive.
        LogReportUtils::setSendTimeoutsMs(500, 2000);
        LogReportUtils::setAnswerObserver([this](const QString& a) { answers << a; });
    }
    void TearDown() override {
        // Removed because the observer captures this fixture.
        LogReportUtils::setAnswerObserver(nullptr);
        CloudTest::TearDown();
    }
    QStringList answers;
};
}  // namespace

TEST_F(TelemetryTest, EventArrivesInItsEnvelope) {
    app::UserInfo::instance().phone = kPhone;
    // The extra map's fileType repeats a key the builder already sets.
    LogReportUtils::fileReportLog("FD2506004001", QString("f1"), QString("translation"), {{"fileType", "x"}, {"n", 3}});
    LogReportUtils::authReportLog("FD2502001001");
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 2; }, testing_support::kLoadedMachineWaitMs));
    EXPECT_EQ(answers[0], R"({"code":"0","desc":"ok"})");
    ASSERT_EQ(cloud.telemetryBodies().size(), 2);
    fake_cloud::json first;
    // Bodies may arrive in either order, so the file event is found by its id.
    for (const auto& body : cloud.telemetryBodies())
        if (body["body"][0]["event"][0]["id"] == "FD2506004001") first = body;
    ASSERT_FALSE(first.is_null());
    const auto& header = first["header"];
    QStringList keys;
    for (const auto& [k, v] : header.items()) keys << QString::fromStdString(k);
    EXPECT_EQ(keys,
              QStringList({"platform", "app_ver", "os_release", "client_ts", "appid", "duid", "net_type", "udp"}));
    EXPECT_EQ(header["platform"], "linux");
    const auto& event = first["body"][0]["event"][0];
    QStringList udmap;
    for (const auto& [k, v] : event["udmap"].items()) udmap << QString::fromStdString(k);
    // An extra key repeating a builder key replaces its value in place.
    EXPECT_EQ(udmap, QStringList({"account", "time", "version", "fileId", "fileType", "n"}));
    EXPECT_EQ(event["udmap"]["fileType"], "x");
    EXPECT_EQ(event["udmap"]["account"], kPhone);
    EXPECT_TRUE(event.contains("sid"));
    auto log = cloud.requestsTo("/log")[0];
    EXPECT_EQ(log.headers["platform"], "linux");
    EXPECT_TRUE(log.headers["udp"].startsWith("{cpu: "));
}

// The header is filled before the first event is stamped, so no event is older than client_ts.
// (One run can miss the clock's turn between the two; many first events in a row do not.)
TEST_F(TelemetryTest, NoEventIsOlderThanTheHeader) {
    const int droppedBefore = LogReportUtils::droppedEvents();
    const int events = 300;
    for (int i = 0; i < events; ++i) {
        // Each pass starts from a reset, so its event is the first after the header is filled.
        LogReportUtils::resetForTest();
        LogReportUtils::settingReportLog("FD2508001001");
        const qint64 sid = std::stoll(LogReportUtils::lastEvent()["sid"].get<std::string>());
        const qint64 clientTs = std::stoll(LogReportUtils::headerMap()["client_ts"].get<std::string>());
        // Both sid and client_ts are decimal strings and compared as numbers.
        ASSERT_GE(sid, clientTs) << "event " << i;
    }
    const int dropped = LogReportUtils::droppedEvents() - droppedBefore;
    // Every event that was not dropped gets exactly one answer.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return answers.size() == events - dropped; }, testing_support::kLoadedMachineWaitMs));
}

TEST_F(TelemetryTest, QueueIsCappedAndDropsAreCounted) {
    // Each send fails, so events can pile up in the queue.
    cloud.setFault("/log", fake_cloud::Fault::Close);
    const int droppedBefore = LogReportUtils::droppedEvents();
    const int events = LogReportUtils::kQueueCap + 20;
    for (int i = 0; i < events; ++i) LogReportUtils::settingReportLog("FD2508001001");
    const int dropped = LogReportUtils::droppedEvents() - droppedBefore;
    // Up to kSenders * 2 events may leave the queue to the senders while the loop fills it, so
    // fewer than 20 may be dropped.
    EXPECT_GE(dropped, 20 - LogReportUtils::kSenders * 2);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return answers.size() == events - dropped; }, testing_support::kLoadedMachineWaitMs));
    // Each answer is the error text of a failed send.
    for (const QString& answer : answers) EXPECT_TRUE(answer.startsWith("异常: "));
}

TEST(TelemetrySize, RoundsUpToKiB) {
    // Sizes round up to whole KiB: 1 and 1024 bytes give 1, 1025 gives 2.
    EXPECT_EQ(LogReportUtils::sizeInKiB(1), 1);
    EXPECT_EQ(LogReportUtils::sizeInKiB(1024), 1);
    EXPECT_EQ(LogReportUtils::sizeInKiB(1025), 2);
}
