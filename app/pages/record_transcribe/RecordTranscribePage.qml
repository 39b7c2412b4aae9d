import QtQuick
import Tallivox

// The /recordTranscribe screen; not built yet, it shows its route's name.
PagePlaceholder {
    required property RecordTranscribeLogic logic
    required property RecordTranscribeState pageState
    routeName: pageState.routeName
}
