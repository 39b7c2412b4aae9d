#pragma once
#include <QString>

namespace app {

class CommonUtils {
public:
    // A size in megabytes: above 1023 as gigabytes ("1.00 GB"), else "1023.00 MB".
    static QString deviceStorageFormat(double megabytes);
};

}  // namespace app
