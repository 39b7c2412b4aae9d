import QtQuick
import QtQuick.Controls
import Tallivox

// Shows a dialog frame modally over the whole window, centred, on a 54 % black barrier. The
// frame's closeRequested(result) closes it; `finished` reports the result (undefined when the
// dialog was dismissed by a click outside or Escape). Escape closes it exactly when a click outside
// does, as `dismissible` says; the frames leave Escape to it and never close on it themselves.
Popup {
    id: dialog
    property bool dismissible: false
    property int fadeInMs: 150
    property var result: undefined
    // The content item as set (see below), for its size.
    property Item frame: null
    // The size of what it shows. A frame declared inside the dialog sits in a holder that takes
    // the frame's implicit size; a frame with only a width and a height has none, and is measured
    // itself.
    readonly property Item declaredFrame: dialog.contentChildren.length === 1 ? dialog.contentChildren[0] : null
    readonly property real frameWidth: !dialog.frame ? 0
        : dialog.frame.implicitWidth > 0 ? dialog.frame.implicitWidth
        : dialog.declaredFrame ? dialog.declaredFrame.width : 0
    readonly property real frameHeight: !dialog.frame ? 0
        : dialog.frame.implicitHeight > 0 ? dialog.frame.implicitHeight
        : dialog.declaredFrame ? dialog.declaredFrame.height : 0

    signal finished(var result)

    function done(value) {
        result = value
        close()
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    // Centred at the size of what it shows (by implicit size alone, a frame without one would
    // leave the popup empty, its corner at the window's centre).
    implicitWidth: dialog.frameWidth + dialog.leftPadding + dialog.rightPadding
    implicitHeight: dialog.frameHeight + dialog.topPadding + dialog.bottomPadding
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
    onContentItemChanged: {
        contentLink.target = contentItem
        dialog.frame = contentItem
    }
    Component.onCompleted: {
        contentLink.target = contentItem
        dialog.frame = contentItem
    }

    onClosed: finished(result)
}
