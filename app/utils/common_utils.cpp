/*
 * Formats storage sizes for display with two decimal places.
 */
#include "common_utils.h"

namespace app {

QString CommonUtils::deviceStorageFormat(double megabytes) {
    // 1023.5 exceeds 1023, giving "1.00 GB".
    if (megabytes > 1023) return QString::number(megabytes / 1024, 'f', 2) + QStringLiteral(" GB");
    return QString::number(megabytes, 'f', 2) + QStringLiteral(" MB");
}

}  // namespace app
