#pragma once
// Local-time formatting with all-digit patterns (ASCII digits whatever the locale).
#include <QDateTime>
#include <QString>

namespace app {

class DateUtil {
public:
    // "yyyy-MM-dd HH:mm:ss"
    static QString formatDate(const QDateTime& time);
    static QString formatDateWithFormat(const QDateTime& time, const QString& pattern);
    // The current local time as "yyyy_MM_dd HH:mm".
    static QString getCurrentDate();
};

}  // namespace app
