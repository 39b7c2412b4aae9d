import QtQuick
import QtQuick.Controls
import Tallivox

// The /settings screen: six sections one below the other in a scrolled column (the account with
// the logout, live sending to the recorder, the user guide, feedback, software update, the
// agreements) and on the right the section index, which follows the scroll position and scrolls
// to a section when tapped. Texts and index bars follow the window scale.
Rectangle {
    id: page
    required property SettingsLogic logic
    required property SettingsState pageState
    readonly property real textScale: page.pageState.scale
    readonly property bool dark: ThemeUtil.dark
    readonly property var sectionItems: [account, transfer, help, feedback, update, about]
    readonly property real windowHeight: page.Window.window ? page.Window.window.height : 700

    radius: 12
    color: page.dark ? SettingsStyle.darkPage : ThemeUtil.getColor("white")

    function updateCurrentSection() {
        page.logic.updateCurrentSection(page.sectionItems, page.windowHeight)
    }

    function scrollToSection(title: string) {
        const index = SettingsTexts.sectionIndex(title)
        const section = page.sectionItems[index]
        // Stopping a scroll still running ends its guard (onStopped), so it goes before the new
        // guard is raised.
        scrollAnimation.stop()
        page.logic.beginScrollToSection(title)
        if (!section) {
            page.logic.endScrollToSection()
            return
        }
        const max = Math.max(0, sections.contentHeight - sections.height)
        const target = Math.max(0, Math.min(max, section.mapToItem(column, 0, 0).y + column.y))
        if (Math.abs(target - sections.contentY) < 0.5) {
            page.logic.endScrollToSection()
            return
        }
        scrollAnimation.to = target
        scrollAnimation.start()
    }

    // Once the page has been laid out.
    Timer {
        interval: 0
        running: true
        onTriggered: page.updateCurrentSection()
    }

    Flickable {
        id: sections
        objectName: "settingsColumn"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.y + column.height + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        onContentYChanged: page.updateCurrentSection()
        ScrollBar.vertical: ScrollBar {}

        NumberAnimation {
            id: scrollAnimation
            target: sections
            property: "contentY"
            duration: 200
            easing.type: Easing.InOutQuad
            onStopped: page.logic.endScrollToSection()
        }

        Column {
            id: column
            x: 48
            y: 32
            width: 666
            spacing: 0

            SectionWidget {
                id: account
                objectName: "sectionAccount"
                width: column.width
                title: SettingsTexts.accountTitle
                textScale: page.textScale
                darkGround: page.dark

                Text {
                    objectName: "accountPhone"
                    text: page.pageState.maskedPhone
                    textFormat: Text.PlainText
                    font.family: ThemeUtil.fontFamily
                    font.pixelSize: 18 * page.textScale
                    color: SettingsStyle.pageText("settings_page_second_text", page.dark)
                }
                Item { width: 1; height: 16 }
                VelmoraElevatedButton {
                    objectName: "logoutButton"
                    text: SettingsTexts.logout
                    type: VelmoraElevatedButtonType.Info
                    plain: true
                    font.family: ThemeUtil.fontFamily
                    font.pixelSize: 14 * page.textScale
                    tapAction: () => page.logic.logoutPressed()
                }
            }

            SettingsDivider {}

            SectionWidget {
                id: transfer
                objectName: "sectionTransfer"
                width: column.width
                title: SettingsTexts.transferTitle
                textScale: page.textScale
                darkGround: page.dark

                SettingsCheckRow {
                    objectName: "realSendRow"
                    width: column.width
                    checked: page.pageState.recorderIsRealSendToZX8
                    label: SettingsTexts.realSend
                    hint: SettingsTexts.realSendHint
                    textScale: page.textScale
                    darkGround: page.dark
                    onToggled: page.logic.toggleRealSend()
                }
            }

            SettingsDivider {}

            SectionWidget {
                id: help
                objectName: "sectionHelp"
                width: column.width
                title: SettingsTexts.helpTitle
                textScale: page.textScale
                darkGround: page.dark

                SettingsLink {
                    objectName: "guideLink"
                    text: SettingsTexts.guideLink
                    textScale: page.textScale
                    onActivated: page.logic.openUserGuide()
                }
            }

            SettingsDivider {}

            SectionWidget {
                id: feedback
                objectName: "sectionFeedback"
                width: column.width
                title: SettingsTexts.feedbackTitle
                textScale: page.textScale
                darkGround: page.dark

                Text {
                    objectName: "hotline"
                    text: SettingsTexts.hotlineLead + page.pageState.hotline
                    textFormat: Text.PlainText
                    font.family: ThemeUtil.fontFamily
                    font.pixelSize: 14 * page.textScale
                    color: SettingsStyle.pageText("settings_page_second_text", page.dark)
                }
                Item { width: 1; height: 12 }
                SettingsLink {
                    objectName: "feedbackLink"
                    text: SettingsTexts.feedbackLink
                    textScale: page.textScale
                    onActivated: page.logic.openFeedback()
                }
            }

            SettingsDivider {}

            SectionWidget {
                id: update
                objectName: "sectionUpdate"
                width: column.width
                title: SettingsTexts.updateTitle
                textScale: page.textScale
                darkGround: page.dark

                SettingsVersionLine {
                    objectName: "versionLine"
                    pageState: page.pageState
                    textScale: page.textScale
                    darkGround: page.dark
                    onLinkActivated: page.logic.versionLinkPressed()
                }
                Item { width: 1; height: 16 }
                SettingsCheckRow {
                    objectName: "autoUpdateRow"
                    width: column.width
                    checked: page.pageState.autoUpdate
                    label: SettingsTexts.autoInstall
                    hint: SettingsTexts.autoInstallHint
                    textScale: page.textScale
                    darkGround: page.dark
                    onToggled: page.logic.toggleAutoUpdate()
                }
            }

            SettingsDivider {}

            SectionWidget {
                id: about
                objectName: "sectionAbout"
                width: column.width
                title: SettingsTexts.aboutTitle
                textScale: page.textScale
                darkGround: page.dark

                Column {
                    spacing: 12
                    SettingsLink {
                        objectName: "serviceAgreementLink"
                        text: SettingsTexts.serviceAgreement
                        textScale: page.textScale
                        onActivated: page.logic.openAgreement(AgreementKind.Service)
                    }
                    SettingsLink {
                        objectName: "privacyAgreementLink"
                        text: SettingsTexts.privacyAgreement
                        textScale: page.textScale
                        onActivated: page.logic.openAgreement(AgreementKind.Privacy)
                    }
                    SettingsLink {
                        objectName: "openSourceLink"
                        text: SettingsTexts.openSourceStatement
                        textScale: page.textScale
                        onActivated: page.logic.openAgreement(AgreementKind.OpenSource)
                    }
                    Text {
                        objectName: "fontCredit"
                        text: SettingsTexts.fontCredit
                        textFormat: Text.PlainText
                        font.family: ThemeUtil.fontFamily
                        font.pixelSize: 14 * page.textScale
                        color: SettingsStyle.pageText("auth_page_gray", page.dark)
                    }
                }
            }
        }
    }

    SectionIndexBar {
        objectName: "settingsIndex"
        anchors.top: parent.top
        anchors.topMargin: 32
        anchors.right: parent.right
        anchors.rightMargin: 121
        titles: SettingsTexts.sectionTitles()
        current: page.pageState.currentSection
        textScale: page.textScale
        darkGround: page.dark
        onPicked: title => page.scrollToSection(title)
    }
}
