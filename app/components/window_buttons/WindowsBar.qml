import QtQuick

// The top strip over the whole window width: 8 px, none on the sign-in routes.
Item {
    id: root
    property bool signIn: false
    implicitHeight: root.signIn ? 0 : 8
}
