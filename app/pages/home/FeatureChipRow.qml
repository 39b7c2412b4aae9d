import QtQuick
import Tallivox

// One row of a card's chips: text chips and the language pair chip.
Row {
    id: row
    property var chips: []
    height: 24

    Repeater {
        model: row.chips
        delegate: FeatureChip {
            required property var modelData
            pair: modelData.kind === "pair"
            text: modelData.kind === "pair" ? "" : modelData.text
            first: modelData.kind === "pair" ? modelData.first : ""
            second: modelData.kind === "pair" ? modelData.second : ""
        }
    }
}
