// recorder_sim: a recorder on a pseudo-terminal for running Tallivox without the hardware.
// Prints the terminal's path, then answers until interrupted.
//
//   recorder_sim [--sn TEXT] [--fw TEXT] [--battery N] [--file-status ready|recording|exists]
//                [--fault TARGET:KIND[=N][,gap=MS][,times=N]]... [--link-rate BYTES_PER_S]
//                [--ack-latency MS] [--log FILE] [--audio-dir DIR]
//   TARGET: opt=<command> | audio | frame=<n> | any
//   KIND:   silence delay badchecksum truncated split straybefore strayafter twoframes nonobject
//           specialbytes refuse status unplug stopreading flood
#include <signal.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "recorder_simulator.h"

namespace {

// Set only by the signal handler; volatile sig_atomic_t is the type a handler may write and main
// may read without tearing.
volatile sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

int usage(const char* message) {
    // Every error path in main returns this, so any bad option, unopenable log or failed start
    // exits with status 2.
    std::fprintf(stderr, "recorder_sim: %s\n(see the head of tools/recorder_sim/main.cpp for the options)\n", message);
    return 2;
}

// A file name from a session's file name: letters, digits, '-', '_' and '.', nothing else.
std::string safeName(const std::string& name, int index) {
    // The index prefix keeps sessions with the same file name from overwriting each other; e.g.
    // name "a/b.wav" with index 3 becomes "3_a_b.wav".
    std::string out = std::to_string(index) + "_";
    for (char c : name)
        out += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.') ? c : '_';
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    recorder_sim::DeviceInfo info;
    recorder_sim::RecorderSimulator sim;
    std::string logPath, audioDir;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Every option takes a value, so an option left last on the command line with nothing
        // after it is rejected.
        if (i + 1 >= argc) return usage(("missing value for " + arg).c_str());
        std::string value = argv[++i];
        try {
            if (arg == "--sn")
                info.sn = value;
            else if (arg == "--fw")
                info.fwVersion = value;
            else if (arg == "--battery")
                info.batCap = std::stoi(value);
            else if (arg == "--file-status") {
                if (value == "ready")
                    sim.setFileStatus(recorder_sim::FileStatus::Ready);
                else if (value == "recording")
                    sim.setFileStatus(recorder_sim::FileStatus::RecordingByItself);
                else if (value == "exists")
                    sim.setFileStatus(recorder_sim::FileStatus::NameExists);
                else
                    return usage("unknown file status");
            } else if (arg == "--fault") {
                // An empty result means the text did not parse; --fault may be repeated, and each
                // parsed fault is added.
                auto fault = recorder_sim::Fault::parse(value);
                if (!fault) return usage(("bad fault: " + value).c_str());
                sim.addFault(*fault);
            } else if (arg == "--link-rate")
                sim.setLinkRate(std::stoi(value));
            else if (arg == "--ack-latency")
                sim.setAckLatency(std::stoi(value));
            else if (arg == "--log")
                logPath = value;
            else if (arg == "--audio-dir")
                audioDir = value;
            else
                return usage(("unknown option " + arg).c_str());
        } catch (const std::exception&) {
            // std::stoi throws on text that does not start with a number or is out of int range; a
            // trailing suffix such as "12x" still parses as 12.
            return usage(("bad number for " + arg).c_str());
        }
    }
    // Applied after the loop, so --sn, --fw and --battery may come in any order.
    sim.setDeviceInfo(info);

    std::ofstream logFile;
    if (!logPath.empty()) {
        // Append mode keeps earlier runs' lines in the same file.
        logFile.open(logPath, std::ios::app);
        if (!logFile) return usage("cannot open the log file");
    }
    sim.setLogSink([&](const recorder_sim::LogLine& line) {
        // With no --log, lines go to stderr, because stdout carries only the terminal path.
        std::ostream& out = logFile.is_open() ? static_cast<std::ostream&>(logFile) : std::cerr;
        out << "[" << std::fixed << line.ms << " ms] " << line.text << std::endl;
    });
    int sessionIndex = 0;
    if (!audioDir.empty())
        sim.setSessionSink([&](const recorder_sim::Session& session) {
            // sessionIndex is captured by reference and pre-incremented, so the first session's
            // file starts with "1_".
            std::ofstream out(audioDir + "/" + safeName(session.fileName, ++sessionIndex), std::ios::binary);
            out.write(reinterpret_cast<const char*>(session.audio.data()), std::streamsize(session.audio.size()));
        });

    if (!sim.start()) return usage(sim.error().c_str());
    // Flushed at once so a process reading this output through a pipe gets the path without
    // waiting for a buffer to fill.
    std::printf("%s\n", sim.slavePath().c_str());
    std::fflush(stdout);

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    while (!g_stop) pause();
    // sim is declared before logFile, so it outlives it; stop runs while the sinks' captured
    // locals still exist.
    sim.stop();
    return 0;
}
