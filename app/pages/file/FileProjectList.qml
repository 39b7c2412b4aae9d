import QtQuick
import QtQuick.Controls
import Tallivox

// The list of project rows with its paging footer. It lives in a file without bound components
// because a list view cannot create a bound footer ("Cannot instantiate bound component outside
// its creation context"): the footer would never appear.
ListView {
    id: list
    required property FileState pageState

    // While more pages may come, a footer after the last row: a spinner while a page loads.
    // The footer reads the list through its attached view, a reference the linter can check.
    footer: Item {
        id: footerItem
        readonly property FileState pageState: (footerItem.ListView.view as FileProjectList)?.pageState ?? null
        width: footerItem.ListView.view.width
        height: footerItem.pageState?.hasMore ? 16 + 24 + 16 : 0
        visible: footerItem.pageState?.hasMore ?? false
        BusyIndicator {
            objectName: "fileListSpinner"
            anchors.centerIn: parent
            width: 24
            height: 24
            running: footerItem.pageState?.isLoading ?? false
            visible: footerItem.pageState?.isLoading ?? false
        }
    }
}
