// The host's serial port service against a recorder on a pseudo-terminal: read and exchange
// windows, byte integrity, a device that goes away, stops reading or floods, and locking.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <atomic>
#include <future>
#include <random>
#include <thread>

#include "sim_helpers.h"
#include "usb/usb_factory.h"

using host::UsbFactory;
using namespace serial_test;

TEST(SerialPort, ReadWaitsAboutASecondForAFirstByteThenEndsAfterTheLast) {
    Simulator sim;
    UsbFactory factory;
    ASSERT_TRUE(factory.open(sim.path()));
    ASSERT_TRUE(factory.open(sim.path()));  // already open: still true

    auto start = Clock::now();
    EXPECT_TRUE(factory.readBytesData(sim.path()).empty());
    EXPECT_GE(msSince(start), 950);
    EXPECT_LT(msSince(start), 3000);

    Bytes twenty(20);
    for (size_t i = 0; i < twenty.size(); ++i) twenty[i] = uint8_t(0x0D + i);
    start = Clock::now();
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sim.sendRaw(twenty);
    });
    UsbFactory::Bytes got = factory.readBytesData(sim.path());
    late.join();
    EXPECT_EQ(got, twenty);
    EXPECT_GE(msSince(start), 295);
    EXPECT_LT(msSince(start), 950);  // ended after the bytes, not at the first-byte limit
}

TEST(SerialPort, ExchangeCollectsForItsWholeTimeOutOnADescriptorOfItsOwn) {
    Simulator sim;
    UsbFactory factory;
    struct Case {
        int timeoutMs;
        int answerDelayMs;  // -1: no answer
        bool answered;
    } cases[] = {{300, 20, true}, {300, -1, false}, {0, 0, false}, {120, 400, false}};
    int optNum = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeoutMs);
        sim.clearFaults();
        if (c.answerDelayMs < 0)
            sim.addFault({recorder_sim::Fault::Target::AnyFrame, 0, recorder_sim::FaultKind::Silence});
        else
            sim.addFault({recorder_sim::Fault::Target::AnyFrame, 0, recorder_sim::FaultKind::Delay, c.answerDelayMs});
        ASSERT_TRUE(factory.open(sim.path()));
        int frames = sim.framesReceived();

        auto start = Clock::now();
        std::string hex = factory.sendUsbHexDataAndClose(sim.path(), toHex(infoCommand(++optNum)), c.timeoutMs, "t");
        double elapsed = msSince(start);

        // Silence does not end it early (slices that bring bytes end early, shortening it a little).
        EXPECT_GE(elapsed, c.answered ? c.timeoutMs * 0.8 : c.timeoutMs - 5);
        EXPECT_LT(elapsed, c.timeoutMs + 700);
        // Written also when there is no time to read.
        EXPECT_TRUE(sim.waitFor([&] { return sim.framesReceived() == frames + 1; }));
        auto objects = answerObjects(hex);
        if (c.answered) {
            ASSERT_EQ(objects.size(), 1u);
            EXPECT_EQ(objects[0]["optNum"], optNum);
            EXPECT_EQ(objects[0]["sn"], "ZX8SIM000001");
        } else {
            EXPECT_EQ(hex, "");
        }
        // The table's descriptor was closed at the start.
        EXPECT_FALSE(factory.isOpen(sim.path()));
        EXPECT_EQ(factory.sendUsbBytesData(sim.path(), {0x01}), UsbFactory::kPortNotOpen);
        // Let a late answer pass before the next case.
        sim.waitFor([&] { return !sim.log().empty() && sim.log().back().text.rfind("tx", 0) == 0; }, 1000);
    }
}

TEST(SerialPort, EveryByteValuePassesUnchangedBothWays) {
    // A bare terminal in its default (cooked) settings: only the port's own setup makes it raw.
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    std::string path = ptsname(master);
    // Reads `count` bytes, then listens a little longer for bytes that should not be there.
    auto readMaster = [&](size_t count) {
        Bytes got;
        auto start = Clock::now();
        auto settled = Clock::time_point::max();
        while (Clock::now() < settled && msSince(start) < 5000) {
            if (got.size() >= count && settled == Clock::time_point::max())
                settled = Clock::now() + std::chrono::milliseconds(100);
            uint8_t buffer[512];
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0) {
                ssize_t n = ::read(master, buffer, sizeof buffer);
                if (n > 0) got.insert(got.end(), buffer, buffer + n);
            }
        }
        return got;
    };
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[size_t(i)] = uint8_t(i);

    UsbFactory factory;
    ASSERT_TRUE(factory.open(path));
    EXPECT_EQ(factory.sendUsbBytesData(path, all), UsbFactory::kSuccess);
    EXPECT_EQ(readMaster(all.size()), all);  // nothing added (no CR before LF, no echo)

    ASSERT_EQ(::write(master, all.data(), all.size()), 256);
    EXPECT_EQ(factory.readBytesData(path), all);  // nothing dropped or translated

    // The exchange sets up its own descriptor the same way.
    factory.close(path);
    auto answer = std::async(std::launch::async, [&] {
        return factory.sendUsbHexDataAndClose(path, UsbFactory::dataToHexString(all), 600, "bytes");
    });
    Bytes sent = readMaster(all.size());
    EXPECT_EQ(sent, all);
    ASSERT_EQ(::write(master, all.data(), all.size()), 256);
    EXPECT_EQ(answer.get(), UsbFactory::dataToHexString(all));
    ::close(master);
}

TEST(SerialPort, OpenRefusesWhatIsNotATerminal) {
    QTemporaryDir dir;
    std::string file = dir.filePath("plain").toStdString(), fifo = dir.filePath("fifo").toStdString();
    ::close(::open(file.c_str(), O_CREAT | O_WRONLY, 0600));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    UsbFactory factory;
    for (const std::string& path :
         {std::string("/dev/null"), file, fifo, dir.path().toStdString(), std::string("/dev/no-such-tty")}) {
        auto start = Clock::now();
        EXPECT_FALSE(factory.open(path)) << path;
        EXPECT_LT(msSince(start), 1000) << path;
        EXPECT_EQ(factory.sendUsbHexDataAndClose(path, "00", 50, "t"), "") << path;
    }
}

TEST(SerialPort, AnUnpluggedDeviceFailsWritesAndEndsReads) {
    Simulator sim;
    UsbFactory factory;
    std::string path = sim.path();
    ASSERT_TRUE(factory.open(path));
    EXPECT_EQ(factory.sendUsbBytesAndReadHex(path, infoCommand(1)).empty(), false);
    sim.unplug();

    EXPECT_EQ(factory.sendUsbBytesData(path, infoCommand(2)), UsbFactory::kWriteFailed);
    auto start = Clock::now();
    EXPECT_TRUE(factory.readBytesData(path).empty());
    EXPECT_LT(msSince(start), 500);  // a hung-up device is not waited for
    EXPECT_EQ(factory.sendUsbHexDataAndClose(path, toHex(infoCommand(3)), 300, "t"), "");
    EXPECT_FALSE(factory.open(path));  // the terminal is gone
}

TEST(SerialPort, ADeviceThatStopsReadingFailsTheWriteInBoundedTime) {
    Simulator sim;
    sim.addFault({recorder_sim::Fault::Target::AnyFrame, 0, recorder_sim::FaultKind::StopReading});
    UsbFactory factory;
    ASSERT_TRUE(factory.open(sim.path()));
    EXPECT_FALSE(factory.sendUsbBytesAndReadHex(sim.path(), infoCommand(1)).empty());

    UsbFactory::Bytes block(64 * 1024, 0x42);
    std::string result;
    for (int i = 0; i < 16 && result != UsbFactory::kWriteFailed; ++i) {
        auto start = Clock::now();
        result = factory.sendUsbBytesData(sim.path(), block);
        EXPECT_LT(msSince(start), 5000);
    }
    EXPECT_EQ(result, UsbFactory::kWriteFailed);  // not a success with bytes left behind
    sim.checkViolations = false;                  // the simulator never read the rest
}

TEST(SerialPort, AFloodingDeviceCannotHoldThePathOrGrowMemory) {
    struct Case {
        int gapMs;  // 0: as fast as the link goes; else a trickle that never pauses for a slice
        bool atByteCap;
    } cases[] = {{0, true}, {4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gapMs);
        Simulator sim;
        sim.addFault({recorder_sim::Fault::Target::AnyFrame, 0, recorder_sim::FaultKind::Flood, 0, c.gapMs});
        UsbFactory factory;
        ASSERT_TRUE(factory.open(sim.path()));
        auto start = Clock::now();
        std::string hex = factory.sendUsbBytesAndReadHex(sim.path(), infoCommand(1));
        EXPECT_LT(msSince(start), UsbFactory::kReadDeadlineMs + 1000);
        if (c.atByteCap) {
            // A read also ends at a quiet slice, and a loaded machine can hold the simulator's
            // thread that long: read on while the flood lasts until one read stops at the cap.
            // No read ever takes more than the cap or outlasts the deadline.
            for (int read = 1; read < 40 && hex.size() < 2 * UsbFactory::kMaxReadBytes; ++read) {
                EXPECT_LE(hex.size(), 2 * UsbFactory::kMaxReadBytes);
                start = Clock::now();
                hex = factory.readHexData(sim.path());
                EXPECT_LT(msSince(start), UsbFactory::kReadDeadlineMs + 1000);
            }
            EXPECT_EQ(hex.size(), 2 * UsbFactory::kMaxReadBytes);
        } else {
            // The endless trickle ends at the deadline (or at a pause of the simulator), never later.
            EXPECT_LT(hex.size(), 2 * UsbFactory::kMaxReadBytes);
        }
        sim.stopFlood();
    }
}

TEST(SerialPort, OperationsOnOnePathRunOneAtATimeButOtherPathsGoOn) {
    Simulator a, b;
    a.addFault({recorder_sim::Fault::Target::AnyFrame, 0, recorder_sim::FaultKind::Delay, 700});
    UsbFactory factory;
    ASSERT_TRUE(factory.open(a.path()));

    // A write and read on A is in progress once the simulator has the command.
    auto reading =
        std::async(std::launch::async, [&] { return factory.sendUsbBytesAndReadHex(a.path(), infoCommand(7)); });
    ASSERT_TRUE(a.waitFor([&] { return a.commands().size() == 1; }));

    // B reads for its whole time-out; 300 ms leaves a loaded simulator time to answer and still
    // ends well before A's 700 ms answer.
    auto otherPath = std::async(std::launch::async, [&] {
        std::string hex = factory.sendUsbHexDataAndClose(b.path(), toHex(infoCommand(8)), 300, "b");
        return std::make_pair(hex, Clock::now());
    });
    factory.close(a.path());  // waits for the read: the descriptor is not closed under it
    auto closedAt = Clock::now();

    std::string answer = reading.get();
    auto objects = answerObjects(answer);
    ASSERT_EQ(objects.size(), 1u) << answer;
    EXPECT_EQ(objects[0]["optNum"], 7);
    auto [hexB, doneB] = otherPath.get();
    auto objectsB = answerObjects(hexB);
    ASSERT_EQ(objectsB.size(), 1u) << hexB;
    EXPECT_EQ(objectsB[0]["optNum"], 8);
    EXPECT_LT(doneB, closedAt);  // B did not wait for A
    EXPECT_FALSE(factory.isOpen(a.path()));
}

// Many threads on two recorders: frames never interleave on a link (the simulator checks every
// frame) and each write-and-read gets its own answer. Run under ThreadSanitizer as well.
TEST(SerialPort, ConcurrentCallersKeepFramesWholeAndAnswersMatched) {
    Simulator sims[2];
    UsbFactory factory;
    std::atomic<int> matched{0}, optNums{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random{unsigned(t)};
            for (int i = 0; i < 15; ++i) {
                const std::string& path = sims[random() % 2].slavePath();
                int optNum = ++optNums;
                switch (random() % 4) {
                case 0: factory.close(path); break;
                case 1: {
                    std::string hex = factory.sendUsbHexDataAndClose(path, toHex(infoCommand(optNum)), 40, "s");
                    for (const Json& o : answerObjects(hex)) matched += o["optNum"] == optNum;
                    break;
                }
                default: {
                    factory.open(path);
                    std::string hex = factory.sendUsbBytesAndReadHex(path, infoCommand(optNum));
                    if (hex == UsbFactory::kPortNotOpen) break;  // closed by another thread meanwhile
                    auto objects = answerObjects(hex);
                    ASSERT_FALSE(objects.empty()) << hex;
                    EXPECT_EQ(objects.back()["optNum"], optNum);
                    ++matched;
                }
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_GT(matched.load(), 20);
}
