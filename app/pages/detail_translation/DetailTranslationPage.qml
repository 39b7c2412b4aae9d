import QtQuick
import Tallivox

// The /detailTranslation screen; not built yet, it shows its route's name.
PagePlaceholder {
    required property DetailTranslationLogic logic
    required property DetailTranslationState pageState
    routeName: pageState.routeName
}
