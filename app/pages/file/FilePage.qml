import QtQuick
import Tallivox

// The /file screen; not built yet, it shows its route's name.
PagePlaceholder {
    required property FileLogic logic
    required property FileState pageState
    routeName: pageState.routeName
}
