import QtQuick
import Tallivox

// The detail screens' picture with a line under it: no transcript, or why it cannot be shown.
Column {
    id: panel
    property string text
    // The line's objectName, for tests.
    property string textName: "emptyText"

    spacing: 12
    AssetIcon {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 80
        height: 80
        path: "assets/icons/record_transcribe/icon_no_transcribe.png"
    }
    Text {
        objectName: panel.textName
        anchors.horizontalCenter: parent.horizontalCenter
        text: panel.text
        textFormat: Text.PlainText
        font: KitStyle.bodyFont
        color: LiveStyle.greyText
    }
}
