// The library's protocol and bindings through the host's exported functions to a recorder on a
// pseudo-terminal: answers with faults, and a copy session with audio frames.
#include <gtest/gtest.h>

#include <future>

#include "models/usb/pcm_data.h"
#include "models/usb/protocol_util.h"
#include "sim_helpers.h"
#include "utils/native_usb_util.h"

using app::NativeUsbUtil;
using app::ProtocolUtil;
using recorder_sim::Fault;
using recorder_sim::FaultKind;
using serial_test::Clock;
using serial_test::msSince;
using json = nlohmann::ordered_json;

namespace {

// How one identification ended: a JSON object came out of the reply hex, none did, or the parser
// threw.
enum class Outcome { Object, Nothing, Raises };

// The outcome, the parsed object (set only for Outcome::Object), and the raw reply hex, which is
// kept for failure messages and for the special-bytes header check.
struct Exchange {
    Outcome outcome;
    std::optional<json> object;
    QString hex;
};

// One identification as the presence service makes it: a 62001 frame in a 300 ms exchange.
Exchange identify(const std::string& path) {
    // Each command gets a fresh random optNum.
    json command{{"opt", 62001}, {"optNum", ProtocolUtil::randomId()}};
    // result() blocks until the exchange is over; a missing reply becomes an empty string, which
    // goes to the parser like any other answer.
    QString hex =
        NativeUsbUtil::sendUsbHexDataAndClose(QString::fromStdString(path), ProtocolUtil::appendRequestData(command),
                                              NativeUsbUtil::newTraceId())
            .result()
            .value_or(QString());
    // A reply that makes the parser throw is reported as Raises instead of failing the test, and
    // its hex is kept for the message.
    try {
        auto object = ProtocolUtil::getJsonDataFromHex(hex);
        return {object ? Outcome::Object : Outcome::Nothing, object, hex};
    } catch (const std::exception&) {
        return {Outcome::Raises, std::nullopt, hex};
    }
}

// Sends the command, expects the send to report REAL_SUCCESS, then reads the answer in a second
// call; when no object parses it returns a default json, so the caller's errCode check fails
// rather than this helper throwing.
json ask(const QString& path, const json& command) {
    EXPECT_EQ(NativeUsbUtil::sendUsbHexData(path, ProtocolUtil::appendRequestData(command)).result(),
              QString("REAL_SUCCESS"));
    return ProtocolUtil::getJsonDataFromHex(NativeUsbUtil::readUsbHexData(path).result()).value_or(json());
}

}  // namespace

// One identification per reply fault, each compared with the outcome the table expects; the
// simulator's identity fields are checked whenever an object arrives.
TEST(RecorderLink, IdentificationAnswersWithEveryReplyFault) {
    struct Case {
        const char* name;
        std::optional<Fault> fault;
        Outcome outcome;
    } cases[] = {
        {"clean", std::nullopt, Outcome::Object},
        {"bad checksum", Fault{Fault::Target::Command, 62001, FaultKind::BadChecksum}, Outcome::Nothing},
        {"stray before", Fault{Fault::Target::Command, 62001, FaultKind::StrayBefore}, Outcome::Object},
        {"stray after", Fault{Fault::Target::Command, 62001, FaultKind::StrayAfter}, Outcome::Nothing},
        {"two frames", Fault{Fault::Target::Command, 62001, FaultKind::TwoFrames}, Outcome::Object},
        {"array data", Fault{Fault::Target::Command, 62001, FaultKind::NonObjectJson}, Outcome::Nothing},
        {"special bytes", Fault{Fault::Target::Command, 62001, FaultKind::SpecialBytes}, Outcome::Object},
        {"split in three", Fault{Fault::Target::Command, 62001, FaultKind::Split, 3, 15}, Outcome::Object},
        {"silence", Fault{Fault::Target::Command, 62001, FaultKind::Silence}, Outcome::Nothing},
        {"late", Fault{Fault::Target::Command, 62001, FaultKind::Delay, 700}, Outcome::Nothing},
        {"truncated", Fault{Fault::Target::Command, 62001, FaultKind::Truncated}, Outcome::Nothing},
    };
    // Each case on a recorder of its own, all at once: the exchanges only wait.
    std::vector<std::unique_ptr<serial_test::Simulator>> sims;
    // Each future yields the exchange and its duration in milliseconds, and stays in the same
    // order as cases.
    std::vector<std::future<std::pair<Exchange, double>>> results;
    for (const Case& c : cases) {
        sims.push_back(std::make_unique<serial_test::Simulator>());
        if (c.fault) sims.back()->addFault(*c.fault);
        std::string path = sims.back()->path();
        // The path is captured by copy, so the worker thread does not depend on the loop's locals
        // or on the vector of simulators growing.
        results.push_back(std::async(std::launch::async, [path] {
            auto start = Clock::now();
            Exchange e = identify(path);
            return std::make_pair(e, msSince(start));
        }));
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        auto [exchange, elapsed] = results[i].get();
        EXPECT_EQ(exchange.outcome, c.outcome) << c.name << ": " << exchange.hex.toStdString();
        // The exchange lasts its 300 ms (slices that bring bytes end early, shortening it a little).
        EXPECT_GE(elapsed, 250) << c.name;
        // Identity is checked only when an object really arrived, so a wrong outcome is reported
        // once and not again through a missing field.
        if (c.outcome == Outcome::Object && exchange.object) {
            EXPECT_EQ((*exchange.object)["sn"], "ZX8SIM000001") << c.name;
            EXPECT_EQ((*exchange.object)["fwVersion"], "2.1.0") << c.name;
            EXPECT_FALSE(exchange.object->contains("second")) << c.name;  // the first frame wins
        }
        // Compared on the parsed frame, not the JSON payload, so the header bytes themselves are
        // seen.
        if (c.fault && c.fault->kind == FaultKind::SpecialBytes) {
            // 0x0D, 0x11, 0x13 and 0xFF in the header arrived unchanged.
            auto frame = ProtocolUtil::parseHexData(exchange.hex);
            EXPECT_EQ(frame["header"]["handle"], 0x0D1113FFu);
            EXPECT_EQ(frame["header"]["sequenceId"], 0x0D13);
            EXPECT_EQ(frame["payload"]["msgID"], 0xFF);
        }
    }
}

// One whole copy session: a name check, a start with keep_old_file, three audio frames (one resent
// on request, one acknowledged late), an end, then a name check that now finds the file.
TEST(RecorderLink, CopySessionWithAudioFramesAndStatusCodes) {
    serial_test::Simulator sim;
    const QString path = QString::fromStdString(sim.path());
    ASSERT_TRUE(NativeUsbUtil::open(path).result());
    const json file{{"fileName", "会议 1.pcm"}, {"recorderTime", "2025-05-01T10:20:30.123456"}};
    // Every command carries the file's name and time; ctrl adds systemTime, ctrl and realtime, and
    // keep is added only when given. For example, command(72028, 0, 1) has ctrl 0 and
    // keep_old_file 1, while command(72034, nullopt) has neither.
    auto command = [&](int opt, std::optional<int> ctrl, std::optional<int> keep = std::nullopt) {
        json c{{"opt", opt}, {"optNum", ProtocolUtil::randomId()}};
        c.update(file);
        if (ctrl) {
            c["systemTime"] = "1746094830123";
            c["ctrl"] = *ctrl;
            c["realtime"] = 0;
        }
        if (keep) c["keep_old_file"] = *keep;
        return c;
    };

    EXPECT_EQ(ask(path, command(72034, std::nullopt))["errCode"], 0);
    EXPECT_EQ(ask(path, command(72028, 0, 1))["errCode"], 0);

    // An audio status fault: the first frame's answer has status 10000, which the loop meets by
    // sending the same frame again.
    sim.addFault({Fault::Target::Audio, 0, FaultKind::Status, 10000, 0, 1});
    QByteArray sent;
    for (int i = 0; i < 3; ++i) {
        // Bytes 0x0D, 0x11 and 0x13 go into the audio; the final comparison with sent shows they
        // reached the recorder unchanged.
        QByteArray pcm(2560, char(0x0D + i));  // CR, and then 0x0E, 0x0F
        pcm[1] = char(0x11);
        pcm[2] = char(0x13);
        QByteArray frame = app::PcmData(pcm).toBytes();
        // The third acknowledgement is held 400 ms, longer than the 100 ms passed to the call, and
        // it is still expected to arrive.
        if (i == 2) sim.setAckLatency(400);
        auto start = Clock::now();
        auto answer = [&] {
            return ProtocolUtil::getJsonDataFromHex(
                NativeUsbUtil::sendUsbBytesDataAndReadUsbHexData(path, frame, std::chrono::milliseconds(100)).result());
        };
        auto status = answer();
        ASSERT_TRUE(status) << i;
        if (i == 0) {  // "send again": the same frame once more
            EXPECT_EQ((*status)["status"], 10000);
            status = answer();
            ASSERT_TRUE(status);
        }
        EXPECT_EQ((*status)["status"], 0) << i;
        if (i == 2) EXPECT_GE(msSince(start), 395);  // a slow acknowledgement still arrives
        // Each block is added once even though the first was sent twice, so the recorder's three
        // frames and its audio must not count the repeat.
        sent.append(pcm);
    }
    EXPECT_EQ(ask(path, command(72028, 3))["errCode"], 0);
    EXPECT_EQ(ask(path, command(72034, std::nullopt))["errCode"], 2);  // the name now exists
    NativeUsbUtil::close(path).waitForFinished();

    // Read only after close has finished, so the session's end and all of its frames are recorded.
    auto sessions = sim.sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].fileName, "会议 1.pcm");
    EXPECT_EQ(sessions[0].keepOldFile, 1);
    EXPECT_TRUE(sessions[0].ended);
    EXPECT_EQ(sessions[0].audioFrames, 3);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(sessions[0].audio.data()), qsizetype(sessions[0].audio.size())),
              sent);
}
