#pragma once
#include <QObject>

#include "store/registry.h"

namespace app {

// The interface text scale, read from "windowScale" when registered.
class ScaleController : public QObject, public Controller {
    Q_OBJECT
    Q_PROPERTY(double scale READ scale NOTIFY scaleChanged)
public:
    double scale() const { return scale_; }
    void onInit() override;

signals:
    void scaleChanged();

private:
    double scale_ = 1.0;
};

}  // namespace app
