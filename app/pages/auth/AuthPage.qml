import QtQuick
import Tallivox

// The /auth screen; not built yet, it shows its route's name.
PagePlaceholder {
    required property AuthLogic logic
    required property AuthState pageState
    routeName: pageState.routeName
}
