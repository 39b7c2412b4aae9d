import QtQuick
import QtQuick.Controls
import Tallivox

// The library's root: the pages of the route stack.
Item {
    id: root
    anchors.fill: parent

    // Every route's page sits in the common frame; it follows the route on top.
    FramedPage {
        id: frame
        objectName: "framedPage"
        anchors.fill: parent
        route: AppRouter.current

        StackView {
            id: stack
            objectName: "routeStack"
            anchors.fill: parent
            // Pages change at once. A leaving page is deleted later in the event loop, so its
            // bindings still reach its controllers until it is gone (AppRouter.pageShown).
            pushEnter: null
            pushExit: null
            popEnter: null
            popExit: null
            replaceEnter: null
            replaceExit: null
        }
    }

    // Toasts and shared dialogs over every screen.
    AppOverlay {}

    function show(op: int, page: url, properties: var) {
        let item = null
        switch (op) {
        case AppRouter.Push: item = stack.push(page, properties); break
        case AppRouter.Replace: item = stack.replace(page, properties); break
        case AppRouter.ReplaceAll: item = stack.replace(null, page, properties); break
        case AppRouter.Pop: stack.pop(); return
        }
        AppRouter.pageShown(item)
    }

    Connections {
        target: AppRouter
        function onNavigated(op, page, properties) { root.show(op, page, properties) }
    }

    Component.onCompleted: {
        if (AppRouter.current !== "")
            show(AppRouter.ReplaceAll, AppRouter.currentPage(), AppRouter.currentPageProperties())
    }
}
