import QtQuick
import QtQuick.Window

Window {
    id: panel
    required property string appName
    required property string versionText
    required property string smallPrint

    width: 420
    height: 240
    minimumWidth: 420; maximumWidth: 420
    minimumHeight: 240; maximumHeight: 240
    title: appName
    flags: Qt.Dialog | Qt.WindowStaysOnTopHint | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    color: palette.window

    // Escape closes the panel as its close button does.
    Item {
        anchors.fill: parent
        focus: true
        Keys.onEscapePressed: panel.close()
    }

    Column {
        anchors.fill: parent
        anchors.topMargin: 85
        spacing: 2
        Text {
            objectName: "nameLine"
            width: panel.width; height: 20
            text: panel.appName
            textFormat: Text.PlainText
            font.bold: true; font.pixelSize: 16
            horizontalAlignment: Text.AlignHCenter
        }
        Text {
            objectName: "versionLine"
            width: panel.width; height: 18
            text: "Version " + panel.versionText
            textFormat: Text.PlainText
            font.pixelSize: 13
            horizontalAlignment: Text.AlignHCenter
        }
    }
    Text {
        objectName: "smallPrintLine"
        x: 20; y: panel.height - 60; width: panel.width - 40; height: 40
        text: panel.smallPrint
        textFormat: Text.PlainText
        font.pixelSize: 12
        wrapMode: Text.WordWrap
        maximumLineCount: 2
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
    }
}
