import QtQuick
import Tallivox

// The picture of a dialog's icon kind (info or warn); nothing for none.
AssetIcon {
    property int iconType: DialogIconType.Info
    visible: iconType !== DialogIconType.None
    width: 24
    height: 24
    path: iconType === DialogIconType.Warn ? "assets/icons/common/icon_warn.png"
        : iconType === DialogIconType.Info ? "assets/icons/common/icon_info.png" : ""
}
