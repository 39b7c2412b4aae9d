// Recorders arriving and leaving: identification against the simulator, the list and the
// selection, refusals, faults, the battery refresh and the start-up clean-up.
#include "recorder_fixture.h"
#include "services/usb/port_leases.h"

using app::DeviceInfoPtr;
using app::UsbService;
using recorder_sim::Fault;
using recorder_sim::FaultKind;
using recorder_test::RecorderTest;
using recorder_test::waitUntil;

namespace {

// Collects every selected-device emission for as long as the object lives, with a null entry when
// the selection is cleared. The destructor disconnects because the lambda captures `this`, so it
// must not outlive the test's scope.
struct Emissions {
    QList<DeviceInfoPtr> values;
    QMetaObject::Connection c;
    explicit Emissions(app::DeviceState& s) {
        c = QObject::connect(&s, &app::DeviceState::selectedDeviceEmitted, [this](DeviceInfoPtr d) { values << d; });
    }
    ~Emissions() { QObject::disconnect(c); }
};

// Maps devices to their paths and null entries to "null", so that expectations such as {a, b,
// "null"} can compare a cleared selection as plain text.
QStringList paths(const QList<DeviceInfoPtr>& list) {
    QStringList out;
    for (const auto& d : list) out << (d ? d->path : QStringLiteral("null"));
    return out;
}

}  // namespace

// Covers the order of the list and how the selection moves: the first arrival is selected and
// emitted, and removing the selected recorder hands the selection to the next remaining one.
TEST_F(RecorderTest, ArrivalsAreListedInOrderAndRemovalsMoveTheSelection) {
    auto& a = recorder();
    auto& b = recorder();
    recorder_sim::DeviceInfo info;
    // Both fields carry control bytes. The expectations below show that CR, LF and the escape byte
    // are removed while the printable text around them stays.
    info.sn = "SN\r\nX-Evil: 1";
    info.bleName = "Pen\x1b[31m";
    a.setDeviceInfo(info);
    Emissions emitted(state());

    ASSERT_TRUE(attach(qpath(a)));
    ASSERT_TRUE(attach(qpath(b)));
    ASSERT_EQ(paths(state().deviceList()), (QStringList{qpath(a), qpath(b)}));
    DeviceInfoPtr first = state().deviceList().first();
    EXPECT_EQ(first->sn, "SNX-Evil: 1");  // control characters never reach headers or logs
    EXPECT_EQ(first->name, "Pen[31m");
    // Fields left unset in `info` come from the simulator's defaults: version, battery 87, and
    // storage 30000 total with 1200 used.
    EXPECT_EQ(first->version, "1.0.3");
    EXPECT_EQ(first->useBattery, 87);
    EXPECT_EQ(first->storageTotal, 30000);
    EXPECT_EQ(first->storageUsed, 1200);
    // Attaching b emits nothing, because a is still selected.
    EXPECT_EQ(paths(emitted.values), QStringList{qpath(a)});  // only the arrival that left one recorder

    // Removing a recorder that is not selected leaves the emissions unchanged.
    UsbService::instance()._onDeviceChanged(qpath(b), false);  // not the selected one
    settle();
    EXPECT_EQ(paths(emitted.values), QStringList{qpath(a)});
    ASSERT_TRUE(attach(qpath(b)));
    // Removing the selected a moves the selection to b and emits it. Removing b afterwards empties
    // the list and emits null.
    UsbService::instance()._onDeviceChanged(qpath(a), false);  // the selected one
    settle();
    EXPECT_EQ(state().currentSelection()->path, qpath(b));
    UsbService::instance()._onDeviceChanged(qpath(b), false);
    settle();
    EXPECT_EQ(paths(emitted.values), (QStringList{qpath(a), qpath(b), "null"}));
    EXPECT_TRUE(state().deviceList().isEmpty());
    ASSERT_TRUE(attach(qpath(a)));
    // An arrival into an empty list selects and emits it again, so the last emission is a.
    EXPECT_EQ(paths(emitted.values).last(), qpath(a));  // exactly one again: selected and emitted
}

// What a recorder says is held to what it can mean: no negative or wrapped numbers, no text that
// reorders what the user reads, and an oversized answer is refused instead of listed.
TEST_F(RecorderTest, HostileAnswersAreHeldToTheirRangeOrRefused) {
    // When `listed` is false, identification must refuse the recorder, and the remaining fields go
    // unchecked.
    struct Case {
        const char* name;
        recorder_sim::DeviceInfo info;
        bool listed;
        int battery;
        qint64 storageTotal;
        QString sn;
    };
    // Starts from a default DeviceInfo and changes one field, so each case differs from the
    // defaults in exactly that field.
    auto with = [](auto change) {
        recorder_sim::DeviceInfo info;
        change(info);
        return info;
    };
    // A negative charge clamps to 0. 4294967297 clamps to 100 instead of wrapping to 1 as a 32-bit
    // truncation would. Storage keeps its full 64-bit value. The directional marks are removed
    // from the serial number.
    const Case cases[] = {
        {"negative charge", with([](auto& i) { i.batCap = -7; }), true, 0, 30000, "ZX8SIM000001"},
        {"charge past 32 bits", with([](auto& i) { i.batCap = 4294967297LL; }), true, 100, 30000, "ZX8SIM000001"},
        {"storage past 32 bits", with([](auto& i) { i.storageTotal = 99999999999LL; }), true, 87, 99999999999LL,
         "ZX8SIM000001"},
        {"bidirectional controls", with([](auto& i) { i.sn = "ZX8\u202E10\u200FNS"; }), true, 87, 30000, "ZX810NS"},
        {"10 kB serial number", with([](auto& i) { i.sn = std::string(10 * 1024, 'S'); }), false, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& sim = recorder();
        sim.setDeviceInfo(c.info);
        // Uses a longer wait, since even the refused 10 kB answer must end its identification
        // before the timeout.
        ASSERT_EQ(attach(qpath(sim), 20000), c.listed);
        if (!c.listed) continue;
        DeviceInfoPtr d = state().deviceList().last();
        EXPECT_EQ(d->useBattery, c.battery);
        EXPECT_EQ(d->storageTotal, c.storageTotal);
        EXPECT_EQ(d->sn, c.sn);
    }
}

TEST_F(RecorderTest, RefusedPortsNeverReachTheRecorder) {
    // Placed into `sims_` directly, so the host has no USB ids for this path. `other` is
    // registered with a different id pair.
    auto& unknown = *sims_.emplace_back(std::make_unique<serial_test::Simulator>());  // no USB ids
    auto& other = *sims_.emplace_back(std::make_unique<serial_test::Simulator>());
    host::addSimulatedSerialDevice({other.path(), {0x1234, 0xB00A}});
    const QString bluetooth = QStringLiteral("/dev/cu.Bluetooth-Incoming-Port");
    host::addSimulatedSerialDevice({bluetooth.toStdString()});
    host::addSimulatedSerialDevice({"/dev/cu.debug-console"});
    for (const QString& path : {qpath(unknown), qpath(other), bluetooth, QStringLiteral("/dev/cu.debug-console")})
        EXPECT_FALSE(attach(path)) << path.toStdString();
    // Zero frames shows that refusal happens before any byte is written to either port.
    EXPECT_EQ(unknown.framesReceived() + other.framesReceived(), 0);
    EXPECT_TRUE(state().deviceList().isEmpty());
}

// Every fault must end identification. Only the fault cases marked listed may produce a list
// entry.
TEST_F(RecorderTest, IdentificationFaultsLeaveNoEntryAndNoHang) {
    struct Case {
        const char* name;
        Fault fault;
        bool listed;
    } cases[] = {
        {"silence", {Fault::Target::Command, 62001, FaultKind::Silence}, false},
        {"bad checksum", {Fault::Target::Command, 62001, FaultKind::BadChecksum}, false},
        {"answer only on the second try", {Fault::Target::Command, 62001, FaultKind::Silence, 0, 0, 1}, true},
        {"split answer", {Fault::Target::Command, 62001, FaultKind::Split, 3, 15}, true},
        {"battery silent", {Fault::Target::Command, 62014, FaultKind::Silence}, true},
    };
    for (const Case& c : cases) {
        auto& sim = recorder();
        sim.addFault(c.fault);
        EXPECT_EQ(attach(qpath(sim)), c.listed) << c.name;
        // A silent battery query still lists the recorder, but with battery 0 instead of the
        // default 87.
        if (c.listed)
            EXPECT_EQ(state().deviceList().last()->useBattery, std::string(c.name) == "battery silent" ? 0 : 87);
    }
    // Stray bytes before the answer: whatever the parser makes of them, the queue goes on.
    auto& stray = recorder();
    // The result for this recorder is left unchecked. Only the recorder that follows matters.
    stray.addFault({Fault::Target::Command, 62001, FaultKind::StrayBefore});
    attach(qpath(stray));
    auto& next = recorder();
    // If this next recorder is still identified, the stray bytes did not stall the identification
    // queue.
    EXPECT_TRUE(attach(qpath(next)));
}

TEST_F(RecorderTest, ARecorderRemovedDuringItsIdentificationIsDropped) {
    auto& sim = recorder();
    bool ended = false;
    auto c = QObject::connect(&UsbService::instance(), &UsbService::identificationFinished, [&] { ended = true; });
    // The arrival is processed before the removal, so identification is under way when the
    // recorder leaves.
    UsbService::instance()._onDeviceChanged(qpath(sim), true);
    settle();
    UsbService::instance()._onDeviceChanged(qpath(sim), false);
    // identificationFinished still fires for a dropped recorder. Waiting on it avoids racing the
    // checks below.
    ASSERT_TRUE(waitUntil([&] { return ended; }, 10000));
    QObject::disconnect(c);
    settle();
    EXPECT_TRUE(state().deviceList().isEmpty());
    EXPECT_EQ(state().currentSelection(), nullptr);
}

TEST_F(RecorderTest, BatteryRefreshKeepsOffAPortInUseAndKeepsNonZeroValues) {
    auto& sim = recorder();
    ASSERT_TRUE(attach(qpath(sim)));
    DeviceInfoPtr device = state().deviceList().first();
    recorder_sim::DeviceInfo info;
    info.batCap = 55;
    // A zero storageUsed is reported, and the refresh must keep the earlier 1200 instead.
    info.storageUsed = 0;
    sim.setDeviceInfo(info);
    auto done = UsbService::instance().updateDeviceBattery(device);
    // The battery worker counts as work: the service is idle only once it has ended.
    EXPECT_FALSE(UsbService::instance().isIdle());
    ASSERT_TRUE(waitUntil([&] { return done.isFinished(); }));
    ASSERT_TRUE(waitUntil([] { return UsbService::instance().isIdle(); }));
    EXPECT_EQ(device->useBattery, 55);
    EXPECT_EQ(device->storageUsed, 1200);  // a zero leaves the value

    // While a transfer holds the port, the refresh never closes it.
    ASSERT_TRUE(host::exportedUsbFactory().open(sim.path()));
    app::PortLeases::acquire(qpath(sim));
    const int frames = sim.framesReceived();
    // With the lease held, the refresh finishes without sending any frame and leaves the port
    // open.
    auto skipped = UsbService::instance().updateDeviceBattery(device);
    ASSERT_TRUE(waitUntil([&] { return skipped.isFinished(); }));
    app::PortLeases::release(qpath(sim));
    EXPECT_EQ(sim.framesReceived(), frames);
    EXPECT_TRUE(host::exportedUsbFactory().isOpen(sim.path()));
    // The test opened the port itself, so it closes it here.
    host::exportedUsbFactory().close(sim.path());
}

TEST_F(RecorderTest, AnArrivalOnALeasedPortIsIdentifiedWhenTheLeaseEnds) {
    auto& kept = recorder();
    auto& gone = recorder();
    // While leased, arrivals are neither listed nor sent a single frame.
    for (auto* sim : {&kept, &gone}) app::PortLeases::acquire(qpath(*sim));
    EXPECT_FALSE(attach(qpath(kept)));
    EXPECT_FALSE(attach(qpath(gone)));
    EXPECT_EQ(kept.framesReceived() + gone.framesReceived(), 0);
    // gone is unplugged while still leased. Once the leases are released, only kept should be
    // identified.
    UsbService::instance()._onDeviceChanged(qpath(gone), false);  // unplugged while leased
    settle();

    bool identified = false;
    auto c = QObject::connect(&UsbService::instance(), &UsbService::identificationFinished,
                              [&](const QString& p, bool listed) { identified |= p == qpath(kept) && listed; });
    app::PortLeases::release(qpath(gone));
    app::PortLeases::release(qpath(kept));
    EXPECT_TRUE(waitUntil([&] { return identified; }, 10000));
    QObject::disconnect(c);
    ASSERT_TRUE(waitUntil([] { return UsbService::instance().isIdle(); }, 10000));
    // gone never reaches the list and never receives a frame, even though its lease ended too.
    EXPECT_EQ(paths(state().deviceList()), QStringList{qpath(kept)});
    EXPECT_EQ(gone.framesReceived(), 0);
}

TEST_F(RecorderTest, StartUpMarksStuckCopiesFailedAndOnlyLogsAStoreFailure) {
    app::ProjectInfo stuck = project(QByteArray(10, 'a')), done = project(QByteArray(10, 'b'));
    // In the live stream tests, progress 1 marks a copy under way, 2 a finished one and -1 a
    // failed one.
    app::DatabaseUtil::updateProjectAttributes(stuck.id, {.transferProgress = 1});
    app::DatabaseUtil::updateProjectAttributes(done.id, {.transferProgress = 2});
    UsbService::instance()._fixStuckTransfers();
    EXPECT_EQ(stored(stuck.id).transferProgress, -1);
    EXPECT_EQ(stored(done.id).transferProgress, 2);

    // With the store closed, the clean-up's update cannot succeed. The call must only log that,
    // not throw.
    app::DatabaseUtil::closeForTest();
    EXPECT_NO_THROW(UsbService::instance()._fixStuckTransfers());
    ASSERT_FALSE(app::DatabaseUtil::initDatabase());
}

TEST(SimulatedRecorderVariable, ParsesPathsWithOptionalHexIds) {
    // Entries are separated by commas. A path may be followed by a hex vid and pid, and the hex is
    // read case-insensitively.
    auto parsed = host::parseSimulatedSerialDevices("/dev/pts/3,/dev/pts/4:1a2B:0001");
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), 2u);
    EXPECT_EQ((*parsed)[0].path, "/dev/pts/3");
    // An entry without ids gets the same default pair that `recorder()` relies on.
    EXPECT_EQ((*parsed)[0].ids.vid, 0x10D6);
    EXPECT_EQ((*parsed)[0].ids.pid, 0xB00A);
    EXPECT_EQ((*parsed)[1].ids.vid, 0x1A2B);
    EXPECT_EQ((*parsed)[1].ids.pid, 0x0001);
    // Refused inputs: a relative path, a single id, non-hex digits, a five-digit id, and a bare
    // root.
    for (const char* bad : {"pts/3", "/dev/pts/3:10d6", "/dev/pts/3:10d6:zz", "/dev/pts/3:10d6:12345", "/"})
        EXPECT_FALSE(host::parseSimulatedSerialDevices(bad)) << bad;
}
