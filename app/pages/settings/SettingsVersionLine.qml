import QtQuick
import QtQuick.Shapes
import Tallivox

// The version line of the software update section, by the version status: the version text, the
// bracketed current version after a new one, the spinner while checking, the tick when up to
// date, and the status's link.
Row {
    id: root
    required property SettingsState pageState
    property real textScale: 1
    property bool darkGround: false
    readonly property int status: root.pageState.versionStatus
    readonly property bool newVersion: root.status === VersionStatus.HasUpdate
                                       || root.status === VersionStatus.Downloaded
    signal linkActivated()

    spacing: 8

    Text {
        objectName: "versionText"
        anchors.verticalCenter: parent.verticalCenter
        text: root.pageState.versionText
        textFormat: Text.PlainText
        font.family: ThemeUtil.fontFamily
        font.pixelSize: 14 * root.textScale
        font.weight: root.status === VersionStatus.CheckFail ? Font.Normal : Font.DemiBold
        color: SettingsStyle.pageText(root.newVersion ? "settings_page_nav_text" : "settings_page_second_text",
                                      root.darkGround)
    }

    Text {
        objectName: "versionHint"
        anchors.verticalCenter: parent.verticalCenter
        visible: root.newVersion
        text: root.pageState.versionHint
        textFormat: Text.PlainText
        font.family: ThemeUtil.fontFamily
        font.pixelSize: 14 * root.textScale
        color: ThemeUtil.getColor("auth_page_hint")
    }

    Shape {
        id: spinner
        objectName: "versionSpinner"
        anchors.verticalCenter: parent.verticalCenter
        visible: root.status === VersionStatus.Check
        width: 14
        height: 14

        ShapePath {
            strokeColor: ThemeUtil.getColor("auth_page_hint")
            strokeWidth: 2
            fillColor: KitStyle.transparent
            capStyle: ShapePath.RoundCap
            startX: 7
            startY: 1
            PathArc { x: 1; y: 7; radiusX: 6; radiusY: 6; useLargeArc: true }
        }

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: spinner.visible
        }
    }

    Text {
        objectName: "versionChecking"
        anchors.verticalCenter: parent.verticalCenter
        visible: root.status === VersionStatus.Check
        text: SettingsTexts.checking
        textFormat: Text.PlainText
        font.family: ThemeUtil.fontFamily
        font.pixelSize: 14 * root.textScale
        color: ThemeUtil.getColor("auth_page_hint")
    }

    Shape {
        objectName: "versionUpToDate"
        anchors.verticalCenter: parent.verticalCenter
        visible: root.status === VersionStatus.NoUpdate
        width: 18
        height: 18

        ShapePath {
            strokeWidth: -1
            fillColor: ThemeUtil.getColor("settings_page_blue")
            startX: 9
            startY: 1
            PathArc { x: 9; y: 17; radiusX: 8; radiusY: 8 }
            PathArc { x: 9; y: 1; radiusX: 8; radiusY: 8 }
        }
        ShapePath {
            strokeColor: ThemeUtil.getColor("white")
            strokeWidth: 1.8
            fillColor: KitStyle.transparent
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            startX: 5
            startY: 9.5
            PathLine { x: 8; y: 12.2 }
            PathLine { x: 13; y: 6.5 }
        }
    }

    SettingsLink {
        objectName: "versionLink"
        anchors.verticalCenter: parent.verticalCenter
        visible: root.pageState.versionLink !== ""
        text: root.pageState.versionLink
        textScale: root.textScale
        onActivated: root.linkActivated()
    }
}
