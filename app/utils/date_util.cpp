/*
 * Formats times in local time through the C locale, so the patterns always print ASCII digits;
 * getCurrentDate formats the application clock's current time.
 */
#include "date_util.h"

#include <QLocale>

#include "clock.h"

namespace app {

QString DateUtil::formatDate(const QDateTime& time) {
    return formatDateWithFormat(time, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString DateUtil::formatDateWithFormat(const QDateTime& time, const QString& pattern) {
    return QLocale::c().toString(time.toLocalTime(), pattern);
}

QString DateUtil::getCurrentDate() { return formatDateWithFormat(Clock::now(), QStringLiteral("yyyy_MM_dd HH:mm")); }

}  // namespace app
