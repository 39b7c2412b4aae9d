#pragma once
// The controller of the project list (/file): loads the current user's projects twenty at a time,
// follows every loaded row's record, filters by scene and keyword, sorts by one of three times,
// keeps a selection by project id, and carries out the rows' actions. One instance lives in the
// registry for the process: the page, the rail's Files entry and the pop-up menu's owner share it.
#include <QFuture>
#include <QTimer>
#include <QVariantList>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "pages/file/file_state.h"
#include "pages/page_logic.h"

namespace app {

class ProjectWatch;
class UsbTransferFileAbortController;

namespace FileDialogEnum {
Q_NAMESPACE
QML_NAMED_ELEMENT(FileDialog)
// The page's dialogs that the controller asks for.
enum Kind {
    DeleteConfirm,       // one or several projects; answered true runs the delete
    TransferringDelete,  // a project (or several) being copied to the recorder
    TransferringRename,  // rename a project being copied
    Rename,              // the name dialog
};
Q_ENUM_NS(Kind)
}  // namespace FileDialogEnum
using FileDialog = FileDialogEnum::Kind;

// What the list needs of the copy-to-recorder queue, which lives elsewhere. Until one is set the
// list offers no copy and aborts nothing.
class FileTransferQueue {
public:
    virtual ~FileTransferQueue() = default;
    virtual bool isRunning() const = 0;
    virtual bool isTaskTransfering(int64_t projectId) const = 0;
    virtual QFuture<void> abortTaskByProjectId(int64_t projectId) = 0;
    // Queues a copy of the project's audio.
    virtual void add(int64_t projectId) = 0;
};

// Exports projects to a folder the user picks, with a kind ("download_all", "download_audio",
// "download_doc"); completes when the export has returned.
using FileExporter = std::function<QFuture<void>(const QList<ProjectInfo>& projects, const QString& kind)>;

class FileLogic : public app::PageLogic {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("shared through the registry")
    // Whether the export and the copy to the recorder are available (their services are set).
    Q_PROPERTY(bool canExport READ canExport NOTIFY actionsChanged)
    Q_PROPERTY(bool canSendToRecorder READ canSendToRecorder NOTIFY actionsChanged)
public:
    static constexpr int kSearchDebounceMs = 500;

    FileLogic();
    ~FileLogic() override;
    FileState* state() { return &state_; }
    // The registered controller, registered for the process when none is.
    static std::shared_ptr<FileLogic> shared();

    void onInit() override;
    void onReady() override;

    // Empties the list and loads the first page. Keeps the selection.
    QFuture<void> initProjects();
    // Loads the next page unless paging has ended or a page is loading.
    QFuture<void> loadMoreProjects();
    Q_INVOKABLE void reload() { initProjects(); }
    Q_INVOKABLE void loadMore() { loadMoreProjects(); }

    // The search field: its text changed; its editing value (text, caret, selection) changed,
    // which restarts the search's 500 ms wait; its clear icon.
    Q_INVOKABLE void inputOnTextChanged(const QString& text);
    Q_INVOKABLE void inputOnEdited();
    Q_INVOKABLE void inputOnClear();
    Q_INVOKABLE void search() { initProjects(); }

    Q_INVOKABLE void updateButtonFilter(const QString& scene);
    Q_INVOKABLE void sortByTime(const QString& sortKey);
    Q_INVOKABLE void sortType();
    // [{value, label}] of the time drop-down; the index of the current sort key (1 when none).
    Q_INVOKABLE QVariantList getFileTimeList();
    Q_INVOKABLE int loadSortByTime();

    Q_INVOKABLE void setHeaderHover(bool hover) { state_.setHeaderHover(hover); }
    Q_INVOKABLE void setSortHover(bool hover) { state_.setSortHover(hover); }
    Q_INVOKABLE void setMoreHover(bool hover) { state_.setMoreHover(hover); }
    Q_INVOKABLE void tableRowOnHover(qint64 projectId, bool hover);

    Q_INVOKABLE void toggleProjectSelection(qint64 projectId, bool selected);
    Q_INVOKABLE void toggleSelectAll(bool selectAll);

    // Opens the project's detail screen.
    Q_INVOKABLE void tableRowOnClick(qint64 projectId);

    // A row's more menu opened (empties the selection) or closed.
    Q_INVOKABLE void menuOpened(qint64 projectId);
    Q_INVOKABLE void menuClosed() { state_.setMenu(false, 0); }

    // Rename from a row's menu or from the selection bar (the one selected project): asks about
    // a running copy first, else opens the name dialog.
    Q_INVOKABLE void renameFromRow(qint64 projectId);
    Q_INVOKABLE void renameSelected() { renameFromRow(state_.singleSelectedId()); }
    // The name dialog's confirm button; true when the dialog is to close.
    Q_INVOKABLE bool confirmRename(qint64 projectId, const QString& text);
    // Checks a new name; false (with a warning toast) when it has a forbidden character, gives no
    // usable folder name, or a folder of that name exists beside the project's.
    bool isCreateDirectory(const ProjectInfo& project, const QString& name);
    // Renames the project (folder, files and name); true on success.
    QFuture<bool> rename(const ProjectInfo& project, const QString& name);

    Q_INVOKABLE void deleteFromRow(qint64 projectId);
    Q_INVOKABLE void deleteFromSelectionBar();
    QFuture<void> deleteProject(int64_t projectId);
    QFuture<void> batchDelete();

    // The answer to the dialog last asked for: true runs its action.
    Q_INVOKABLE void dialogAnswered(bool accepted);

    // Export and copy to the recorder; they do nothing while their services are absent.
    Q_INVOKABLE void exportFromRow(qint64 projectId, const QString& kind);
    Q_INVOKABLE void exportSelection(const QString& kind);
    Q_INVOKABLE void sendToRecorder(qint64 projectId);
    bool canExport() const { return bool(exporter_); }
    bool canSendToRecorder() const { return bool(transferQueue_); }
    // Copies the project's audio to the selected recorder (a task of the send-to-recorder queue):
    // refused with a toast when no recorder is connected or the project is being copied; while
    // the copy runs, quitting asks first. Fails when the copy fails or is aborted.
    QFuture<void> transfer2ZX8(const ProjectInfo& project, std::shared_ptr<UsbTransferFileAbortController> controller);
    void setExporter(FileExporter exporter);
    void setTransferQueue(std::shared_ptr<FileTransferQueue> queue);

    // The generation of the list: every reset starts a new one, and a page of an older one is
    // dropped when it arrives.
    int generation() const { return generation_; }

signals:
    void dialogRequested(app::FileDialogEnum::Kind kind, const QString& title, qint64 projectId, const QString& name);
    // The search field is to be emptied.
    void searchFieldCleared();
    void actionsChanged();

private:
    struct PageQuery {
        int generation;
        QString keyword, sortKey, scene;
        bool isDescending;
        int64_t offset;
    };
    void applyPage(const PageQuery& query, const QList<ProjectInfo>& page, int64_t total);
    void watch(const QList<ProjectInfo>& projects);
    void noteTranscript(const ProjectInfo& project);
    void requestDialog(FileDialog kind, const QString& title, std::function<void()> onAccept, qint64 projectId = 0,
                       const QString& name = {});
    std::optional<ProjectInfo> listedOrStored(int64_t projectId) const;
    QFuture<void> abortCopies(const QList<int64_t>& projectIds);
    void exportProjects(const QList<ProjectInfo>& projects, const QString& kind, const QString& eventId);

    FileState state_;
    QTimer searchDebounce_;
    QString searchFieldText_;
    QVariantList fileTimeList_;
    int generation_ = 0;
    bool loadFailureShown_ = false;  // the list's failure to load was told and none has loaded since
    std::shared_ptr<QPromise<void>> loading_;
    std::vector<std::shared_ptr<QPromise<void>>> overtaken_;
    std::unordered_map<int64_t, std::unique_ptr<ProjectWatch>> watches_;
    std::function<void()> pendingDialogAction_;
    FileExporter exporter_;
    std::shared_ptr<FileTransferQueue> transferQueue_;
};

}  // namespace app
