import QtQuick
import QtQuick.Controls
import Tallivox

// The download icon of a detail screen's header with its menu: "音频+文档", "音频" and "文档", or
// "音频" alone without a transcript; `selected` passes the chosen kind on. The menu is worked with
// the pointer only: a tap outside closes it, no key does.
Item {
    id: root
    property bool audioOnly: false
    readonly property var labels: audioOnly ? [DetailTexts.audio] : [DetailTexts.audioAndDoc, DetailTexts.audio, DetailTexts.doc]
    readonly property var values: audioOnly ? ["download_audio"] : ["download_all", "download_audio", "download_doc"]
    signal selected(string kind)

    objectName: "downloadMenu"
    width: 24
    height: 24

    ClickableSvgWidget {
        id: icon
        objectName: "downloadButton"
        anchors.fill: parent
        direction: ArrowDirection.Bottom
        icon: "assets/icons/detail_transcribe/download.svg"
        hoverIcon: "assets/icons/detail_transcribe/download_hover.svg"
        tooltip: DetailTexts.download
        onTap: menu.opened ? menu.close() : root.openMenu()
    }

    function openMenu() {
        const at = root.mapToItem(Overlay.overlay, 0, 0)
        menu.x = at.x - 220 + 24
        menu.y = at.y + root.height + 4
        menu.open()
    }

    Popup {
        id: menu
        parent: Overlay.overlay
        width: 220
        height: root.labels.length * 36 + 12
        padding: 6
        modal: true
        dim: false
        closePolicy: Popup.CloseOnPressOutside
        Overlay.modal: Item {}
        background: Rectangle {
            objectName: "downloadPopup"
            radius: 6
            color: ThemeUtil.getColor("white")
            border.width: 1
            border.color: LiveStyle.boxBorder
        }
        contentItem: DetailDownloadRows {
            labels: root.labels
            values: root.values
            onPicked: kind => {
                menu.close()
                root.selected(kind)
            }
        }
    }
}
