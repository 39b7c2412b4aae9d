import QtQuick
import Tallivox

// A picture of the guide: 492 px wide at the given height.
AssetIcon {
    width: 492
    fillMode: Image.PreserveAspectFit
}
