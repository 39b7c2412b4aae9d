import QtQuick

// Every picture of the build's assets goes through here: `path` is the asset path
// ("assets/icons/common/icon_info.png"); the picture is decoded at twice its drawn size, so it
// stays sharp on a 2x screen. An empty path shows nothing.
Image {
    id: root
    property string path

    source: path === "" ? "" : "qrc:/" + path
    sourceSize.width: root.width * 2
    sourceSize.height: root.height * 2
}
