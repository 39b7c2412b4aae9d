import QtQuick
import QtQuick.Controls
import Tallivox

// The library's root: the pages of the route stack.
Item {
    id: root
    anchors.fill: parent

    StackView {
        id: stack
        objectName: "routeStack"
        anchors.fill: parent
    }

    // Toasts and shared dialogs over every screen.
    AppOverlay {}

    function pageUrl(name) {
        return Qt.resolvedUrl(AppRouter.pageFor(name))
    }

    function show(op, name, args) {
        const props = { routeName: name, routeArguments: args }
        if (op === "push") stack.push(pageUrl(name), props)
        else if (op === "replace") stack.replace(pageUrl(name), props)
        else if (op === "pop") stack.pop()
        else stack.replace(null, pageUrl(name), props)
    }

    Connections {
        target: AppRouter
        function onNavigated(op, name, args) { root.show(op, name, args) }
    }

    Component.onCompleted: if (AppRouter.current !== "") show("replaceAll", AppRouter.current, AppRouter.currentArguments)
}
