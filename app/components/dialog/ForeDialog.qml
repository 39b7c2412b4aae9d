import QtQuick
import QtQuick.Templates as T
import Tallivox

// The forced-update frame: one install button and no way to close it.
Rectangle {
    id: root
    signal install()

    implicitWidth: 360
    implicitHeight: column.implicitHeight + 40
    width: implicitWidth
    height: implicitHeight
    radius: 12
    color: ThemeUtil.getColor("white")

    Column {
        id: column
        x: 20
        y: 20
        width: root.width - 40

        Row {
            spacing: 8
            AssetIcon {
                width: 20
                height: 20
                anchors.verticalCenter: parent.verticalCenter
                path: "assets/icons/common/icon_info.png"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: AppLocalizations.upgradeTitle
                color: KitStyle.textColor
                font: KitStyle.titleFont
            }
        }

        Item { width: 1; height: 16 }

        Text {
            width: parent.width
            text: AppLocalizations.forceUpdateMessage
            wrapMode: Text.Wrap
            color: KitStyle.textColor
            font: KitStyle.bodyFont
        }

        Item { width: 1; height: 24 }

        Item {
            width: parent.width
            height: installButton.height
            T.Button {
                id: installButton
                objectName: "installButton"
                anchors.right: parent.right
                text: AppLocalizations.install
                leftPadding: 16
                rightPadding: 16
                topPadding: 5
                bottomPadding: 5
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                implicitHeight: implicitContentHeight + topPadding + bottomPadding
                hoverEnabled: true
                font: KitStyle.bodyFont
                contentItem: Text {
                    text: installButton.text
                    font: installButton.font
                    color: ThemeUtil.getColor("feedback_dialog_sure_btn_text")
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    radius: 3
                    color: ThemeUtil.getColor("feedback_dialog_sure_btn_bg")
                }
                onClicked: root.install()

                HoverHandler {
                    cursorShape: Qt.PointingHandCursor
                }
            }
        }
    }
}
