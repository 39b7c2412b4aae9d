import QtQuick
import Tallivox

// The live waveform of a recording screen, painted over all the space it is given.
Item {
    id: view
    required property WaveformPainterState waveformState
    required property real maxBarHeight
    required property real minBarHeight
    property real spacing: 6

    WaveformPainter {
        anchors.fill: parent
        waveformState: view.waveformState
        maxBarHeight: view.maxBarHeight
        minBarHeight: view.minBarHeight
        spacing: view.spacing
    }
}
