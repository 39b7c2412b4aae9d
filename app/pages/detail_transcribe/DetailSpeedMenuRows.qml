pragma ComponentBehavior: Bound

import QtQuick
import Tallivox

// The rows of the speed menu: one per rate, the current one marked.
Column {
    id: rows
    property list<real> rates
    property real currentRate: 1
    signal picked(real rate)

    Repeater {
        model: rows.rates
        SpeedMenuItem {
            id: rateItem
            required property real modelData
            required property int index
            objectName: "speedItem" + rateItem.index
            width: rows.width
            speed: rateItem.modelData
            selected: rateItem.modelData === rows.currentRate
            TapHandler {
                onTapped: rows.picked(rateItem.speed)
            }
        }
    }
}
