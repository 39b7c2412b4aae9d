import QtQuick
import Tallivox

// The /development screen; not built yet, it shows its route's name.
PagePlaceholder {
    required property DevelopmentLogic logic
    required property DevelopmentState pageState
    routeName: pageState.routeName
}
