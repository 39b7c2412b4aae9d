import QtQuick
import Tallivox

// The /register screen; not built yet, it shows its route's name.
PagePlaceholder {
    required property RegisterLogic logic
    required property RegisterState pageState
    routeName: pageState.routeName
}
