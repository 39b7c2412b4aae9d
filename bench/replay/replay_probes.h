#pragma once
// What the re-play benchmark runs beside the program: a bare client re-play (parec into pacat, as a
// user would set one up by hand), busy threads that bring the machine to a given load, and the
// machine's load as it was during a measurement.
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "../support/median.h"

namespace replay_bench {

// Threads ready to run now, this reader left out (the fourth field of /proc/loadavg).
inline int runnableThreads() {
    FILE* f = std::fopen("/proc/loadavg", "r");
    if (!f) return 0;
    double a = 0, b = 0, c = 0;
    int running = 0, total = 0;
    const int got = std::fscanf(f, "%lf %lf %lf %d/%d", &a, &b, &c, &running, &total);
    std::fclose(f);
    return got == 5 ? std::max(0, running - 1) : 0;
}

inline double loadAverage() {
    double load[1] = {-1};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// Spinning threads, as other programs keep the machine busy.
class BusyLoops {
public:
    explicit BusyLoops(int n) {
        for (int i = 0; i < n; ++i)
            threads_.emplace_back([this] {
                volatile uint64_t x = 0;
                while (!stop_) x = x + 1;
            });
    }
    ~BusyLoops() {
        stop_ = true;
        for (auto& t : threads_) t.join();
    }
    int count() const { return int(threads_.size()); }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// How many busy threads bring the machine to `load` runnable threads: what runs now is sampled
// for a second (its median), the rest is made up.
inline int busyLoopsFor(int load) {
    if (load <= 0) return 0;
    std::vector<double> samples;
    for (int i = 0; i < 20; ++i) {
        samples.push_back(runnableThreads());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::max(0, load - int(median(samples)));
}

// The runnable threads, sampled every 100 ms while it lives: the load a measurement ran at.
class LoadWatch {
public:
    LoadWatch()
        : thread_([this] {
              while (!stop_) {
                  samples_.push_back(runnableThreads());
                  std::this_thread::sleep_for(std::chrono::milliseconds(100));
              }
          }) {}
    ~LoadWatch() { finish(); }
    double finish() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return median(samples_);
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<double> samples_;
    std::thread thread_;
};

// The bare client re-play: `parec` reading `source` with 10 ms of latency, piped into `pacat`
// playing on `sink` with a 40 ms buffer, in the re-play's own format (44.1 kHz stereo, 16 bits).
class BareReplay {
public:
    BareReplay(std::string source, std::string sink) : source_(std::move(source)), sink_(std::move(sink)) {}
    ~BareReplay() { stop(); }
    bool start(std::string* error) {
        const QStringList format{"--format=s16le", "--rate=44100", "--channels=2", "--raw"};
        parec_.setStandardOutputProcess(&pacat_);
        parec_.setStandardErrorFile(QProcess::nullDevice());
        pacat_.setStandardErrorFile(QProcess::nullDevice());
        pacat_.start("pacat", QStringList{"--device=" + QString::fromStdString(sink_), "--latency-msec=40"} + format);
        parec_.start("parec", QStringList{"--device=" + QString::fromStdString(source_), "--latency-msec=10"} + format);
        if (!parec_.waitForStarted(10000) || !pacat_.waitForStarted(10000)) {
            *error = "parec or pacat did not start";
            return false;
        }
        return true;
    }
    void stop() {
        for (QProcess* p : {&parec_, &pacat_}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(5000)) p->kill();
            p->waitForFinished(5000);
        }
    }

private:
    std::string source_, sink_;
    QProcess parec_, pacat_;
};

}  // namespace replay_bench
