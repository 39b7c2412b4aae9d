import QtQuick
import Tallivox

// The /home screen: with a recorder connected the recorder card, the two recording cards and a
// picture of the recorder; without one the product title and the hint to connect it. The
// "使用指南" button opens the user guide in both.
Rectangle {
    id: page
    required property HomeLogic logic
    required property HomeState pageState

    radius: 12
    color: ThemeUtil.scaffoldBackgroundColor

    Loader {
        objectName: "homeContent"
        anchors.fill: parent
        sourceComponent: page.pageState.hasDevice ? withRecorder : withoutRecorder
    }

    Component {
        id: withRecorder
        // Scrolls sideways when the window is too narrow.
        Flickable {
            objectName: "homeCards"
            contentWidth: Math.max(width, cards.width + 80)
            contentHeight: height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Row {
                id: cards
                x: Math.max(80, (parent.width - width) / 2)
                anchors.verticalCenter: parent.verticalCenter
                Column {
                    id: firstColumn
                    spacing: 24
                    DeviceInfoCard {}
                    TranscribeCard { objectName: "transcribeCard" }
                }
                Item { width: 60; height: 1 }
                Item {
                    width: 268
                    height: firstColumn.height
                    TranslationCard {
                        objectName: "translationCard"
                        anchors.bottom: parent.bottom
                    }
                }
                Item { width: 60; height: 1 }
                Item {
                    width: 410
                    height: firstColumn.height
                    AssetIcon {
                        objectName: "deviceImages"
                        anchors.centerIn: parent
                        width: 410
                        height: 410
                        fillMode: Image.PreserveAspectFit
                        path: "assets/images/home/device-info.png"
                    }
                }
            }
        }
    }

    Component {
        id: withoutRecorder
        Item {
            Row {
                objectName: "homeHint"
                anchors.centerIn: parent
                width: 653
                spacing: 43
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 653 - 43 - 278
                    spacing: 20
                    Row {
                        spacing: 8
                        AssetIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 30
                            height: 30
                            path: "assets/icons/home/small-icon.png"
                        }
                        Text {
                            objectName: "productTitle"
                            anchors.verticalCenter: parent.verticalCenter
                            text: AppLocalizations.appName
                            textFormat: Text.PlainText
                            font.family: KitStyle.bodyFont.family
                            font.pixelSize: 22
                            font.weight: Font.DemiBold
                            color: ThemeUtil.getColor("home_device_card_title_font")
                        }
                    }
                    Text {
                        objectName: "connectHint"
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: AppLocalizations.homeHint
                        textFormat: Text.PlainText
                        font.family: KitStyle.bodyFont.family
                        font.pixelSize: 16
                        color: LiveStyle.greyText
                    }
                }
                AssetIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 278
                    height: 120
                    path: "assets/icons/home/device-pc.png"
                }
            }
        }
    }

    VelmoraElevatedButton {
        objectName: "usageGuide"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 24
        width: 88
        height: 32
        type: VelmoraElevatedButtonType.Primary
        plain: true
        backgroundColor: "transparent"
        labelColor: ThemeUtil.dark ? LiveStyle.darkThemeBlue : LiveStyle.blue
        text: AppLocalizations.usageGuide
        tapAction: () => page.logic.openUserGuide()
    }
}
