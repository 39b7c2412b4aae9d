import QtQuick
import QtQuick.Controls
import Tallivox

// Shows a dialog frame modally over the whole window, centred, on a 54 % black barrier. The
// frame's closeRequested(result) closes it; `finished` reports the result (undefined when the
// dialog was dismissed by a click outside or Escape, which only `dismissible` allows).
Popup {
    id: dialog
    property bool dismissible: false
    property int fadeInMs: 150
    property var result: undefined

    signal finished(var result)

    function done(value) {
        result = value
        close()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    dim: true
    focus: true
    padding: 0
    background: null
    closePolicy: dismissible ? (Popup.CloseOnEscape | Popup.CloseOnPressOutside) : Popup.NoAutoClose

    Overlay.modal: Rectangle {
        color: KitStyle.barrierColor
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: dialog.fadeInMs }
    }

    // The content is a deferred property: set in a declaration, it arrives without a change
    // signal, so a binding on it would keep the placeholder item. Follow it by hand instead.
    Connections {
        id: contentLink
        target: null
        ignoreUnknownSignals: true
        function onCloseRequested(value) { dialog.done(value) }
    }
    onContentItemChanged: contentLink.target = contentItem
    Component.onCompleted: contentLink.target = contentItem

    onClosed: finished(result)
}
