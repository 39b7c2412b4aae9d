import QtQuick
import Tallivox

// The user guide: three sections of text and pictures on the left, scrolling without a scroll
// bar, and on the right the index of their titles, which follows the scrolling (the heading
// nearest to the window's top edge is marked) and scrolls a section's heading to the top when
// tapped. Reports its close icon as a DialogAnswer.
Rectangle {
    id: root
    objectName: "userGuide"
    signal answered(int answer)  // a DialogAnswer: Close

    // The section marked in the index.
    property int currentSection: 0
    readonly property real windowWidth: root.Window.window ? root.Window.window.width : 1100
    readonly property real windowHeight: root.Window.window ? root.Window.window.height : 700

    implicitWidth: Math.min(680, root.windowWidth - 48)
    implicitHeight: Math.min(556, root.windowHeight - 32)
    width: implicitWidth
    height: implicitHeight
    radius: 9
    color: ThemeUtil.getColor("white")

    // The headings' items, by section.
    function headings() {
        const found = []
        for (let i = 0; i < blocks.count; ++i) {
            const item = blocks.itemAt(i)
            if (item && item.isHeading) found[item.section] = item.heading
        }
        return found
    }

    function onScroll() {
        const index = SectionTracker.nearestToTopOf(root.headings(), root.windowHeight)
        if (index >= 0 && index !== root.currentSection) root.currentSection = index
    }

    function scrollToSection(index: int) {
        const heading = root.headings()[index]
        if (!heading) return
        const top = heading.mapToItem(column, 0, 0).y
        const target = Math.max(0, Math.min(top, guide.contentHeight - guide.height))
        scrollAnimation.stop()
        scrollAnimation.to = target
        scrollAnimation.start()
    }

    Text {
        id: title
        objectName: "guideTitle"
        x: 24
        y: 20
        text: SettingsTexts.guideTitle
        textFormat: Text.PlainText
        font.family: ThemeUtil.fontFamily
        font.pixelSize: 18
        font.bold: true
        color: KitStyle.strongText
    }

    DialogCloseButton {
        objectName: "guideClose"
        anchors.right: parent.right
        anchors.rightMargin: 16
        y: 18
        onClicked: root.answered(DialogAnswer.Close)
    }

    Item {
        id: body
        x: 24
        anchors.top: title.bottom
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        width: root.width - 48
        readonly property real guideWidth: (body.width - 16) * 4 / 5

        Flickable {
            id: guide
            objectName: "guideColumn"
            width: body.guideWidth
            height: body.height
            contentWidth: width
            contentHeight: column.height + 24
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            onContentYChanged: root.onScroll()

            NumberAnimation {
                id: scrollAnimation
                target: guide
                property: "contentY"
                duration: 200
                easing.type: Easing.InOutQuad
            }

            Column {
                id: column
                width: guide.width

                Repeater {
                    id: blocks
                    model: UserGuideContent.blocks
                    delegate: Column {
                        id: block
                        required property var modelData
                        readonly property bool isHeading: block.modelData.kind === GuideBlockKind.Heading
                        readonly property int section: block.modelData.section
                        readonly property Item heading: headingText
                        width: block.parent ? block.parent.width : 0
                        topPadding: block.modelData.gapAbove

                        SectionHeader {
                            id: headingText
                            objectName: block.isHeading ? "guideHeading" + block.section : ""
                            visible: block.modelData.kind === GuideBlockKind.Heading
                            width: block.width
                            text: block.modelData.text
                        }
                        SecondTitle {
                            visible: block.modelData.kind === GuideBlockKind.SubHeading
                            width: block.width
                            text: block.modelData.text
                        }
                        SectionContent {
                            visible: block.modelData.kind === GuideBlockKind.Text
                            width: block.width
                            text: block.modelData.text
                        }
                        SectionImage {
                            visible: block.modelData.kind === GuideBlockKind.Picture
                            height: block.modelData.kind === GuideBlockKind.Picture ? block.modelData.height : 0
                            width: Math.min(492, block.width)
                            path: block.modelData.kind === GuideBlockKind.Picture ? block.modelData.text : ""
                        }
                    }
                }
            }
        }

        SectionIndexBar {
            objectName: "guideIndex"
            x: body.guideWidth + 16
            y: 24
            width: body.width - x
            titles: UserGuideContent.sectionTitles
            current: UserGuideContent.sectionTitles[root.currentSection]
            onPicked: title => root.scrollToSection(UserGuideContent.sectionTitles.indexOf(title))
        }
    }
}
