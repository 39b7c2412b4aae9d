import QtQuick
import Tallivox

// The picture of a dialog's icon kind (info or warn); nothing for none.
Image {
    property int iconType: DialogIconType.Info
    visible: iconType !== DialogIconType.None
    width: 24
    height: 24
    sourceSize: Qt.size(48, 48)
    source: iconType === DialogIconType.Warn ? "qrc:/assets/icons/common/icon_warn.png"
          : iconType === DialogIconType.Info ? "qrc:/assets/icons/common/icon_info.png" : ""
}
