import QtQuick
import Tallivox

// The /home screen; not built yet, it shows its route's name.
PagePlaceholder {
    required property HomeLogic logic
    required property HomeState pageState
    routeName: pageState.routeName
}
