import QtQuick
import QtQuick.Window
import Tallivox

// Every picture of the build's assets goes through here: `path` is the asset path
// ("assets/icons/common/icon_info.png"); the picture is decoded at the size it is shown on this
// screen (device pixel ratio included), never larger than its own pixels. An empty path shows
// nothing.
Image {
    id: root
    property string path

    source: root.path === "" ? "" : "qrc:/" + root.path
    sourceSize: AssetImages.decodeSize(root.path, root.width, root.height, Screen.devicePixelRatio)
}
