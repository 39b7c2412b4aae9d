import QtQuick
import Tallivox

// The /recordTranslation screen; not built yet, it shows its route's name.
PagePlaceholder {
    required property RecordTranslationLogic logic
    required property RecordTranslationState pageState
    routeName: pageState.routeName
}
