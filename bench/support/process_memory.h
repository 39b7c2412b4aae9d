#pragma once
// This process's memory as the system counts it (/proc/self/status), and its peak reset.
#include <QByteArray>
#include <QFile>

#include <cstdio>
#include <cstdlib>

// A field of /proc/self/status in MB ("VmRSS", "VmHWM").
inline double statusMb(const QByteArray& field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toDouble() / 1024;
    return -1;
}

// The peak from here on: the kernel forgets the one so far.
inline void resetPeak() {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (!refs.open(QIODevice::WriteOnly) || refs.write("5") != 1) {
        std::fprintf(stderr, "benchmark stopped: cannot reset the peak\n");
        std::exit(1);
    }
}
