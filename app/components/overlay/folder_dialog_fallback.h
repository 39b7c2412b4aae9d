#pragma once
// Qt's own folder dialog, which QtQuick.Dialogs shows inside the window where the desktop gives Qt
// no chooser of its own, marks the first subfolder of every folder it shows, and keeps its Open
// button off in a folder without subfolders: Open never takes the folder shown. Placed inside a
// FolderDialog, this object makes that dialog take the folder it shows until the user selects a
// subfolder in it. A desktop's own chooser is left as it is.
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

namespace app {

class FolderDialogFallback : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* dialog READ dialog WRITE setDialog NOTIFY dialogChanged)
public:
    explicit FolderDialogFallback(QObject* parent = nullptr) : QObject(parent) {}

    QObject* dialog() const { return dialog_; }
    void setDialog(QObject* dialog);

signals:
    void dialogChanged();

private slots:
    // The FolderDialog has opened: finds Qt's own dialog in its window, if that is what shows.
    void takeShownDialog();
    // Qt's dialog entered a folder: nothing is marked and the folder shown is the choice.
    void chooseFolderShown();

private:
    QPointer<QObject> dialog_;
    QPointer<QObject> shown_;  // Qt's own dialog while it serves dialog_
};

}  // namespace app
