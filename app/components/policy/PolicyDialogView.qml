import QtQuick
import QtQuick.Controls
import Tallivox

// The agreement viewer's frame: title, close icon, and the loading indicator, the agreement's
// rich text or the failure notice with its reload button. The controller outlives the frame
// while the frame closes, but the frame never assumes it is there.
Rectangle {
    id: root
    property PolicyDialogLogic viewer
    readonly property bool loading: root.viewer ? root.viewer.loading : false
    readonly property bool failed: root.viewer ? root.viewer.failed : false
    signal answered(int answer)  // a DialogAnswer

    implicitWidth: 680
    implicitHeight: 556
    width: implicitWidth
    height: implicitHeight
    radius: 9
    color: ThemeUtil.getColor("white")

    Text {
        id: title
        objectName: "policyTitle"
        x: 24
        y: 20
        width: root.width - 48 - 24
        text: root.viewer ? root.viewer.title : ""
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.family: KitStyle.titleFont.family
        font.pixelSize: 18
        font.bold: true
        color: KitStyle.textColor
    }

    DialogCloseButton {
        objectName: "policyClose"
        anchors.right: parent.right
        anchors.rightMargin: 16
        y: 18
        onClicked: root.answered(DialogAnswer.Close)
    }

    Item {
        id: body
        x: 24
        anchors.top: title.bottom
        anchors.topMargin: 16
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: root.width - 48

        BusyIndicator {
            objectName: "policyLoading"
            anchors.centerIn: parent
            running: root.loading
            visible: root.loading
        }

        Flickable {
            id: scroll
            objectName: "policyScroll"
            anchors.fill: parent
            visible: !root.loading && !root.failed
            clip: true
            contentWidth: width
            contentHeight: content.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}

            PolicyTextView {
                id: content
                objectName: "policyContent"
                width: parent.width
                height: implicitHeight
                viewportY: scroll.contentY
                viewportHeight: scroll.height
                document: root.viewer ? root.viewer.document : null
                // The font the text was built in on the worker, so it is not set again.
                font: KitStyle.bodyFont
                color: KitStyle.textColor
                onLinkActivated: (link) => { if (root.viewer) root.viewer.openLink(link) }
            }
        }

        Column {
            objectName: "policyFailure"
            anchors.centerIn: parent
            visible: root.failed
            spacing: 16

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.viewer ? root.viewer.failureText : ""
                textFormat: Text.PlainText
                font: KitStyle.bodyFont
                color: KitStyle.textColor
            }
            VelmoraElevatedButton {
                objectName: "policyReload"
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.viewer ? root.viewer.reloadText : ""
                backgroundColor: ThemeUtil.getColor("feedback_dialog_sure_btn_bg")
                hoverBackgroundColor: ThemeUtil.getColor("feedback_dialog_sure_btn_bg")
                labelColor: ThemeUtil.getColor("feedback_dialog_sure_btn_text")
                tapAction: () => { if (root.viewer) root.viewer.reload() }
            }
        }
    }
}
