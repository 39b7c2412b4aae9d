#pragma once
// An instant with microsecond precision, stored as microseconds since the Unix epoch (UTC) and
// shown in local time.
#include <QDateTime>
#include <QString>
#include <compare>
#include <cstdint>

namespace app {

struct Timestamp {
    int64_t micros = 0;

    static Timestamp now();
    static Timestamp fromMicros(int64_t micros) { return Timestamp{micros}; }
    static Timestamp fromDateTime(const QDateTime& time) { return Timestamp{time.toMSecsSinceEpoch() * 1000}; }

    // Whole milliseconds since the epoch, rounded towards minus infinity.
    int64_t millisFloor() const;
    QDateTime toLocalDateTime() const;
    // Local time without a zone: 2025-03-01T09:05:07.250, with three more digits when the
    // microsecond part is not zero (2025-03-01T09:05:07.250431).
    QString toLocalIso8601() const;

    auto operator<=>(const Timestamp&) const = default;
};

}  // namespace app
