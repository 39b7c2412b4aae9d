/*
 * Tries three ways to raise a thread and stops at the first that works: setting SCHED_RR directly,
 * asking RealtimeKit over the system D-Bus, then lowering the nice value with setpriority. Each
 * way is capped by kRealTimePriority or kHighPriorityNice and by the process's resource limits,
 * and one log line under one tag reports the result.
 */
#include "thread_priority.h"

#include <sched.h>
#include <sys/resource.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "logger/logger.h"

namespace host {
namespace {

constexpr const char* kThreadPriorityTag = "speaker_capture";
// What sound servers give their own threads.
constexpr int kRealTimePriority = 5;
constexpr int kHighPriorityNice = -11;

bool roundRobin(pid_t tid, int priority) {
    sched_param param{};
    param.sched_priority = priority;
    // Reset on fork: a program started from this thread runs as any other.
    return sched_setscheduler(tid, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0;
}

// Reads one RealtimeKit property with the standard Properties.Get call and waits at most 1000 ms.
// An error reply, an empty reply or a value that is not a number gives nothing.
std::optional<qlonglong> kitProperty(QDBusConnection& bus, const char* name) {
    QDBusMessage get = QDBusMessage::createMethodCall("org.freedesktop.RealtimeKit1", "/org/freedesktop/RealtimeKit1",
                                                      "org.freedesktop.DBus.Properties", "Get");
    get << QStringLiteral("org.freedesktop.RealtimeKit1") << QString::fromLatin1(name);
    const QDBusMessage reply = bus.call(get, QDBus::Block, 1000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    bool ok = false;
    const qlonglong value = qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

bool kitCall(QDBusConnection& bus, const char* method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.RealtimeKit1", "/org/freedesktop/RealtimeKit1",
                                                       "org.freedesktop.RealtimeKit1", method);
    call.setArguments(arguments);
    return bus.call(call, QDBus::Block, 1000).type() == QDBusMessage::ReplyMessage;
}

// RealtimeKit, the desktop's broker of priorities: real time for a process that bounds its
// real-time CPU time (RLIMIT_RTTIME), else a high priority.
std::optional<ThreadPriority> askRealtimeKit(pid_t tid, std::string* detail) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return std::nullopt;
    const auto maxPriority = kitProperty(bus, "MaxRealtimePriority");
    const auto maxRtTime = kitProperty(bus, "RTTimeUSecMax");
    if (maxPriority && maxRtTime && *maxPriority > 0 && *maxRtTime > 0) {
        rlimit limit{};
        // An unbounded RLIMIT_RTTIME, or one above RTTimeUSecMax, is lowered to RTTimeUSecMax
        // microseconds for both the soft and the hard limit. A failure here is not checked; the
        // request below then decides.
        if (getrlimit(RLIMIT_RTTIME, &limit) == 0 &&
            (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > rlim_t(*maxRtTime))) {
            limit.rlim_cur = limit.rlim_max = rlim_t(*maxRtTime);
            setrlimit(RLIMIT_RTTIME, &limit);
        }
        // The smaller of 5 and RealtimeKit's maximum: a MaxRealtimePriority of 20 asks for 5, and
        // a maximum of 3 asks for 3.
        const int priority = int(std::min<qlonglong>(kRealTimePriority, *maxPriority));
        if (kitCall(bus, "MakeThreadRealtime", {quint64(tid), quint32(priority)})) {
            *detail = "real-time round-robin " + std::to_string(priority) + " (RealtimeKit)";
            return ThreadPriority::RealTime;
        }
    }
    // The higher of -11 and MinNiceLevel: -15 gives -11 and -5 gives -5. A missing property counts
    // as 0, which fails the nice < 0 test, so no call is made.
    const int nice = int(std::max<qlonglong>(kHighPriorityNice, kitProperty(bus, "MinNiceLevel").value_or(0)));
    if (nice < 0 && kitCall(bus, "MakeThreadHighPriority", {quint64(tid), qint32(nice)})) {
        *detail = "nice " + std::to_string(nice) + " (RealtimeKit)";
        return ThreadPriority::HighPriority;
    }
    return std::nullopt;
}

}  // namespace

ThreadPriority raiseThreadPriority(pid_t tid, const std::string& what) {
    Logger& log = Logger::shared();
    // Refused up front because sched_setscheduler and setpriority would take 0 to mean the calling
    // thread.
    if (tid <= 0) {
        log.warningWithTag(kThreadPriorityTag, what + " at normal priority: thread unknown");
        return ThreadPriority::Normal;
    }
    rlimit rtLimit{};
    // The soft RLIMIT_RTPRIO caps the priority at 5. A limit of 3 gives 3, and an unlimited or
    // unreadable limit gives 5. A limit of 0 gives 0, so the attempt falls back to 5 in case
    // privilege allows it.
    const int allowed = getrlimit(RLIMIT_RTPRIO, &rtLimit) == 0 && rtLimit.rlim_cur != RLIM_INFINITY
                            ? int(std::min<rlim_t>(rtLimit.rlim_cur, kRealTimePriority))
                            : kRealTimePriority;
    // Without the limit the privilege may still allow it.
    if (roundRobin(tid, allowed > 0 ? allowed : kRealTimePriority)) {
        log.info(kThreadPriorityTag, "%s at real-time round-robin %d", what.c_str(),
                 allowed > 0 ? allowed : kRealTimePriority);
        return ThreadPriority::RealTime;
    }
    std::string detail;
    if (const auto kit = askRealtimeKit(tid, &detail)) {
        log.infoWithTag(kThreadPriorityTag, what + " at " + detail);
        return *kit;
    }
    // RLIMIT_NICE allows nice values down to 20 - its value.
    rlimit niceLimit{};
    // With RLIMIT_NICE 31 this gives 20 - 31 = -11. The clamp at 40 keeps the result at -20 or
    // higher, and an unlimited or unreadable limit gives -11.
    const int lowest = getrlimit(RLIMIT_NICE, &niceLimit) == 0 && niceLimit.rlim_cur != RLIM_INFINITY
                           ? 20 - int(std::min<rlim_t>(niceLimit.rlim_cur, 40))
                           : kHighPriorityNice;
    const int nice = std::max(kHighPriorityNice, lowest);
    // getpriority may return -1 as a real value, so only a set errno marks a failure.
    errno = 0;
    const int current = getpriority(PRIO_PROCESS, id_t(tid));
    // The nice value is set only when it is negative and lower than the current one, or when the
    // current one is unknown; a thread already at -15 is left unchanged.
    if (nice < 0 && (errno != 0 || nice < current) && setpriority(PRIO_PROCESS, id_t(tid), nice) == 0) {
        log.info(kThreadPriorityTag, "%s at nice %d", what.c_str(), nice);
        return ThreadPriority::HighPriority;
    }
    log.warningWithTag(kThreadPriorityTag, what + " at normal priority: the system allows no higher one");
    return ThreadPriority::Normal;
}

}  // namespace host
