import QtQuick
import Tallivox

// The /detailTranscribe screen; not built yet, it shows its route's name.
PagePlaceholder {
    required property DetailTranscribeLogic logic
    required property DetailTranscribeState pageState
    routeName: pageState.routeName
}
