// Ports between workers and the event loop, with workers that outlive their ports.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <memory>
#include <thread>
#include <vector>

#include "utils/message_port.h"

using app::ReceivePort;
using app::SendPort;

// One worker sends 1..n to three ports: the open one gets every number in order; the one closed
// and the one deleted while the numbers were on their way get none.
TEST(MessagePort, MessagesArriveInOrderAndNoneAfterThePortClosedOrWent) {
    constexpr int kCount = 500;
    QList<int> open, closed;
    bool deletedHeard = false;
    ReceivePort openPort([&](const QVariant& m) { open << m.toInt(); });
    ReceivePort closedPort([&](const QVariant& m) { closed << m.toInt(); });
    auto deletedPort = std::make_unique<ReceivePort>([&](const QVariant&) { deletedHeard = true; });
    std::thread worker(
        [ports = std::vector<SendPort>{openPort.sendPort(), closedPort.sendPort(), deletedPort->sendPort()}] {
            for (int i = 1; i <= kCount; ++i)
                for (const SendPort& port : ports) port.send(i);
        });
    worker.join();
    closedPort.close();
    deletedPort.reset();
    QCoreApplication::processEvents();
    ASSERT_EQ(open.size(), kCount);
    for (int i = 0; i < kCount; ++i) ASSERT_EQ(open[i], i + 1);
    EXPECT_TRUE(closed.isEmpty());
    EXPECT_FALSE(deletedHeard);
}

// Workers sending in a tight loop while the event loop makes their ports and deletes them
// part-way through the stream, round after round. A post must never meet a freed port (run under
// the sanitizers), and nothing may arrive once a port is gone.
TEST(MessagePort, WorkersSendingWhileTheirPortsAreDeletedNeverReachAFreedPort) {
    constexpr int kRounds = 300, kWorkers = 4, kMessages = 2000;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<int> received(kWorkers, 0);
        std::vector<std::unique_ptr<ReceivePort>> ports;
        std::vector<std::thread> workers;
        for (int w = 0; w < kWorkers; ++w) {
            ports.push_back(std::make_unique<ReceivePort>([&received, w](const QVariant&) { ++received[w]; }));
            workers.emplace_back([port = ports.back()->sendPort()] {
                for (int i = 0; i < kMessages; ++i) port.send(i);
            });
        }
        // Each port goes after a few of its messages, a different few in each round, while its
        // worker is most likely still sending.
        for (int w = 0; w < kWorkers; ++w) {
            const int after = (round * 7 + w * 3) % 5;
            const QDeadlineTimer deadline(30000);
            while (received[w] < after && !deadline.hasExpired()) QCoreApplication::processEvents();
            ASSERT_GE(received[w], after);
            ports[w].reset();
            const int atDeletion = received[w];
            QCoreApplication::processEvents();
            EXPECT_EQ(received[w], atDeletion) << "round " << round << ", worker " << w;
        }
        for (std::thread& worker : workers) worker.join();
        QCoreApplication::processEvents();  // what was still on its way meets no port
    }
}
