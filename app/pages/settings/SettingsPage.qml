import QtQuick
import Tallivox

// The /settings screen; not built yet, it shows its route's name.
PagePlaceholder {
    required property SettingsLogic logic
    required property SettingsState pageState
    routeName: pageState.routeName
}
