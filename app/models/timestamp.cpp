/*
 * Derives milliseconds, local dates and local ISO 8601 text from the stored microsecond count; the
 * text adds any leftover microseconds after the millisecond digits.
 */
#include "timestamp.h"

#include <QLocale>

#include "utils/clock.h"

namespace app {

Timestamp Timestamp::now() { return Timestamp{Clock::nowMicros()}; }

int64_t Timestamp::millisFloor() const {
    int64_t ms = micros / 1000;
    // Division truncates towards zero: for -1500 micros, ms is -1 with remainder -500, so it
    // becomes -2.
    if (micros % 1000 < 0) --ms;
    return ms;
}

QDateTime Timestamp::toLocalDateTime() const { return QDateTime::fromMSecsSinceEpoch(millisFloor(), Qt::LocalTime); }

QString Timestamp::toLocalIso8601() const {
    QString text = QLocale::c().toString(toLocalDateTime(), QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
    int64_t extra = micros - millisFloor() * 1000;
    if (extra != 0) text += QStringLiteral("%1").arg(extra, 3, 10, QLatin1Char('0'));
    return text;
}

}  // namespace app
