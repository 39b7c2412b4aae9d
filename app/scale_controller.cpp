#include "scale_controller.h"

#include "preferences/pref.h"

namespace app {

void ScaleController::onInit() {
    bool ok = false;
    double value = PrefUtil::getString("windowScale").value_or("1").toDouble(&ok);
    // A stored value that is not a positive number keeps the default scale.
    scale_ = ok && value > 0 ? value : 1.0;
    emit scaleChanged();
}

}  // namespace app
