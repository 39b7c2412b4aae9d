#include "components/overlay/folder_dialog_fallback.h"

#include <QQuickItem>
#include <QUrl>
#include <QWindow>

namespace app {

void FolderDialogFallback::setDialog(QObject* dialog) {
    if (dialog == dialog_) return;
    if (dialog_) disconnect(dialog_, nullptr, this, nullptr);
    dialog_ = dialog;
    shown_ = nullptr;
    if (dialog_) connect(dialog_, SIGNAL(visibleChanged()), this, SLOT(takeShownDialog()));
    emit dialogChanged();
}

void FolderDialogFallback::takeShownDialog() {
    if (!dialog_ || !dialog_->property("visible").toBool() || shown_) return;
    // Qt's own dialog is a popup that its FolderDialog hands to the window when it shows it.
    auto* window = dialog_->property("parentWindow").value<QWindow*>();
    if (!window) return;
    for (QObject* child : window->children()) {
        if (!child->inherits("QQuickFolderDialogImpl") || !child->property("visible").toBool()) continue;
        shown_ = child;
        // Its FolderDialog leaves it in the window when it goes, with a folder model still
        // watching its last folder: it goes with its FolderDialog instead.
        connect(dialog_, &QObject::destroyed, child, &QObject::deleteLater);
        connect(child, SIGNAL(currentFolderChanged(QUrl)), this, SLOT(chooseFolderShown()));
        chooseFolderShown();
        return;
    }
}

namespace {

// The folder list that Qt's dialog marks its rows in: the one its QML hands to the dialog's
// attached properties. Each style's variant of the dialog names the item differently.
QQuickItem* folderListOf(QObject* shown) {
    for (QObject* child : shown->children())
        if (child->inherits("QQuickFolderDialogImplAttached"))
            return qobject_cast<QQuickItem*>(child->property("folderDialogListView").value<QObject*>());
    return nullptr;
}

}  // namespace

void FolderDialogFallback::chooseFolderShown() {
    if (!shown_) return;
    // Qt marks the first subfolder (or, after going up, the folder it came from) as the current
    // row, which is what Open takes; no current row leaves the choice to the line below, and a
    // click on a row selects that folder again.
    if (QQuickItem* list = folderListOf(shown_)) list->setProperty("currentIndex", -1);
    shown_->setProperty("selectedFolder", shown_->property("currentFolder"));
}

}  // namespace app
