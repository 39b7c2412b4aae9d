import QtQuick
import Tallivox

// The font size button of a recording screen's header: 24 x 24 with the tooltip "字体大小" below.
ClickableSvgWidget {
    id: button
    objectName: "fontSizeButton"
    width: 24
    height: 24
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
    direction: ArrowDirection.Bottom
    icon: "assets/icons/detail_transcribe/font-size.svg"
    hoverIcon: "assets/icons/detail_transcribe/font-size_hover.svg"
    tooltip: AppLocalizations.fontSizeText
    // The popup it opens has its close icon under the bubble.
    onTap: button.hideTooltip()
}
