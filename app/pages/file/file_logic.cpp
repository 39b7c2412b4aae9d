/*
 * Drives the file list page. It loads projects page by page from the database into the state's
 * model and watches each loaded project for changes. It also handles search, filter and sort (kept
 * as preferences), selection, rename, delete, export and copying to the recorder. A reload bumps
 * generation_ so a late page of an older query is dropped, and callers of the older load are
 * finished with the newer one. Confirmations go out through dialogRequested and come back to
 * dialogAnswered, with one pending action at a time.
 */
#include "file_logic.h"

#include <QDir>
#include <QPromise>

#include "l10n/app_localizations.h"
#include "pages/detail_transcribe/transcript_reader.h"
#include "pages/file/file_texts.h"
#include "pages/file/trans_file_manage.h"
#include "preferences/pref.h"
#include "router/app_router.h"
#include "services/usb/usb_transfer_file_service.h"
#include "store/device_state.h"
#include "store/registry.h"
#include "utils/database_util.h"
#include "utils/dialog_utils.h"
#include "utils/download_util.h"
#include "utils/file_util.h"
#include "utils/log_report_utils.h"
#include "utils/log_util.h"
#include "utils/native_application_util.h"
#include "utils/project_recovery.h"
#include "utils/toast_util.h"

namespace app {
namespace {

constexpr const char* kFileLogicTag = "fileLogic";

// An already finished future, returned when there is nothing to wait for, so callers can chain on
// the result either way.
QFuture<void> done() { return QtFuture::makeReadyFuture(); }

// Joins ids as "[a, b, c]" for the report log; an empty list gives "[]".
QString listText(const QStringList& items) { return "[" + items.join(", ") + "]"; }

}  // namespace

FileLogic::FileLogic() : PageLogic(state_) {
    // Each edit restarts this single-shot timer, so the search runs once, kSearchDebounceMs after
    // the last keystroke.
    searchDebounce_.setSingleShot(true);
    searchDebounce_.setInterval(kSearchDebounceMs);
    // The rows' highlights follow the keyword as typed, their time texts the sort key.
    connect(&state_, &FileState::searchKeyChanged, this,
            [this] { state_.model().refreshAll({FileListModel::NameStyledRole}); });
    connect(&state_, &FileState::sortKeyChanged, this,
            [this] { state_.model().refreshAll({FileListModel::TimeTextRole}); });
    connect(&searchDebounce_, &QTimer::timeout, this, [this] {
        // The search and its report run once per pause in typing, with the field's text as it was
        // typed.
        search();
        LogReportUtils::fileReportLog("FD2506001001", std::nullopt, std::nullopt,
                                      {{QStringLiteral("searchContent"), searchFieldText_}});
    });
}

FileLogic::~FileLogic() = default;

// One FileLogic is shared through the Registry. The first call builds it, wires the exporter and
// transfer queue, then registers it; later calls return that same instance.
std::shared_ptr<FileLogic> FileLogic::shared() {
    if (std::shared_ptr<FileLogic> existing = Registry::find<FileLogic>()) return existing;
    auto logic = std::make_shared<FileLogic>();
    logic->setExporter(
        [](const QList<ProjectInfo>& projects, const QString& kind) { return DownloadUtil::action(projects, kind); });
    logic->setTransferQueue(TransferFileManage::forList(logic.get()));
    return Registry::put(logic, true);
}

void FileLogic::onInit() {
    // A missing or empty preference falls back to the default, so a stored empty string never
    // becomes the sort key or the filter.
    auto text = [](const char* key, const QString& fallback) {
        std::optional<QString> v = PrefUtil::getString(QString::fromLatin1(key));
        return v && !v->isEmpty() ? *v : fallback;
    };
    state_.setSortKey(text("timeSort", QStringLiteral("updateTime")));
    state_.setCurrentFilterButton(text("fileTypeFilter", QStringLiteral("all")));
    state_.setIsDescending(PrefUtil::getBool(QStringLiteral("isDesc")).value_or(true));
}

void FileLogic::onReady() {
    LogUtil::info(kFileLogicTag, QStringLiteral("onReady"));
    initProjects();
}

// ---- loading ----

QFuture<void> FileLogic::initProjects() {
    ++generation_;  // a page of the query before this one is dropped when it arrives
    // Whoever waits for an overtaken load waits for this one instead.
    if (loading_) overtaken_.push_back(std::move(loading_));
    // Model, watches and paging are reset before loading, so the first page starts at offset 0 and
    // rows of the old query stop being watched.
    state_.model().clear();
    watches_.clear();
    state_.setTotalCount(0);
    state_.currentPage = 0;
    // hasMore must be true and isLoading false here, or loadMoreProjects would return at once
    // without loading.
    state_.setHasMore(true);
    state_.setIsLoading(false);
    state_.setHoveredProjectId(0);
    return loadMoreProjects();
}

QFuture<void> FileLogic::loadMoreProjects() {
    // A finished future is returned without loading once the end was reached or a load is already
    // running; a reset clears both flags.
    if (!state_.hasMore() || state_.isLoading()) return done();
    state_.setIsLoading(true);
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    loading_ = promise;
    // The query is captured with its generation and offset now, so page 2 starts at 2 * kPageSize
    // even if the state changes before the read.
    const PageQuery query{generation_,           state_.searchKey(),
                          state_.sortKey(),      state_.currentFilterButton(),
                          state_.isDescending(), int64_t(state_.currentPage) * FileState::kPageSize};
    // The page is read on the next turn of the event loop; a reset before then makes it stale.
    QTimer::singleShot(0, this, [this, query, promise] {
        if (query.generation != generation_) return;  // its waiters moved on to the newer load
        QList<ProjectInfo> page;
        // The previous total is kept for an empty page; the count query runs only when rows came
        // back.
        int64_t total = state_.totalCount();
        bool failed = false;
        try {
            page = DatabaseUtil::searchProjects(query.keyword, query.isDescending, query.offset, query.sortKey,
                                                query.scene);
            if (!page.isEmpty()) total = DatabaseUtil::getTotalProjectNum(query.keyword, query.scene);
        } catch (const std::exception& e) {
            LogUtil::error(kFileLogicTag, "loadMoreProjects error: " + QString::fromUtf8(e.what()));
            failed = true;
        }
        if (failed) {
            state_.setHasMore(false);  // a reset tries again
            // Said once; the loads that fail after it (a search typed letter by letter) stay quiet
            // until one succeeds.
            if (!loadFailureShown_) ToastUtil::showWarning(AppLocalizations::current().fileListLoadFailed);
            loadFailureShown_ = true;
        } else {
            loadFailureShown_ = false;
            applyPage(query, page, total);
        }
        state_.setIsLoading(false);
        // loading_ is cleared only if no newer load has replaced it.
        if (loading_ == promise) loading_.reset();
        promise->finish();
        // Promises of overtaken loads finish here, once the newer page is applied. A stale load
        // returns above without finishing its own promise, which then waits in overtaken_.
        for (auto& waiting : std::exchange(overtaken_, {})) waiting->finish();
    });
    return promise->future();
}

void FileLogic::applyPage(const PageQuery&, const QList<ProjectInfo>& page, int64_t total) {
    // An empty page marks the end of the list; the total and currentPage stay as they were.
    if (page.isEmpty()) {
        state_.setHasMore(false);
        return;
    }
    // With select-all on, newly loaded rows join the selection too.
    if (state_.isSelectAll()) state_.selectMany(page);
    // Only the rows that append returns get watched and counted.
    const QList<ProjectInfo> appended = state_.model().append(page);
    state_.setTotalCount(total);
    watch(appended);
    ++state_.currentPage;
}

// Only a project without a summary is looked at: a recording's save or recovery that could not
// read its transcript leaves it empty, and the list would otherwise say there is none.
void FileLogic::noteTranscript(const ProjectInfo& project) {
    using Note = FileListModel::TranscriptNote;
    Note note = Note::None;
    if (project.summary.isEmpty()) {
        try {
            // A row holding the original transcript whose file is above the reader's size bound
            // makes the note TooLarge. A database error is logged and leaves the decision to the
            // recovery check.
            for (const FileInfo& row : DatabaseUtil::findByProjectInfoId(project.id))
                if (row.jsonType == QStringLiteral("ast_original") && TranscriptReader::isTooLarge(row.filePath))
                    note = Note::TooLarge;
        } catch (const std::exception& e) {
            LogUtil::error(kFileLogicTag, "findByProjectInfoId error: " + QString::fromUtf8(e.what()));
        }
        // TooLarge takes precedence over NotRecovered. A project with a summary always gets None,
        // which clears any earlier note.
        if (note == Note::None && ProjectRecovery::transcriptNotRecovered(project)) note = Note::NotRecovered;
    }
    state_.model().setTranscriptNote(project.id, note);
}

void FileLogic::watch(const QList<ProjectInfo>& projects) {
    for (const ProjectInfo& p : projects) {
        noteTranscript(p);
        std::unique_ptr<ProjectWatch> w;
        try {
            // A project whose watch cannot be made stays listed, with its note, but gets no live
            // updates.
            w = DatabaseUtil::watchProjectById(p.id);
        } catch (const std::exception& e) {
            LogUtil::error(kFileLogicTag, "watchProjectById error: " + QString::fromUtf8(e.what()));
            continue;
        }
        // Each change replaces the row and recomputes its note. The connection ends with the watch
        // object when watches_ drops it on the next reset.
        connect(w.get(), &ProjectWatch::projectChanged, this, [this](const ProjectInfo& record) {
            state_.model().replace(record);
            noteTranscript(record);
        });
        // Keyed by project id, so a project that arrives twice keeps one watch.
        watches_[p.id] = std::move(w);
    }
}

// ---- search, filter, sort ----

void FileLogic::inputOnTextChanged(const QString& text) {
    searchFieldText_ = text;
    // The key is set at once so row highlights follow each keystroke; the database search waits
    // for the debounce.
    state_.setSearchKey(text);
    inputOnEdited();
}

void FileLogic::inputOnEdited() { searchDebounce_.start(); }

void FileLogic::inputOnClear() {
    emit searchFieldCleared();
    searchFieldText_.clear();
    state_.setSearchKey(QString());
    inputOnEdited();
}

void FileLogic::updateButtonFilter(const QString& scene) {
    state_.setCurrentFilterButton(scene);
    // The event id is chosen by scene: "all", "transcribe", or any other scene.
    LogReportUtils::fileReportLog(scene == QStringLiteral("all")          ? "FD2506002001"
                                  : scene == QStringLiteral("transcribe") ? "FD2506002002"
                                                                          : "FD2506002003");
    PrefUtil::setString(QStringLiteral("fileTypeFilter"), scene);
    // The selection is cleared because it no longer matches the filtered list, which is reloaded
    // from its first page.
    state_.clearSelection();
    initProjects();
}

void FileLogic::sortByTime(const QString& sortKey) {
    LogReportUtils::settingReportLog(sortKey == QStringLiteral("createTime")   ? "FD2506003001"
                                     : sortKey == QStringLiteral("updateTime") ? "FD2506003002"
                                                                               : "FD2506003003");
    state_.setSortKey(sortKey);
    PrefUtil::setString(QStringLiteral("timeSort"), sortKey);
    initProjects();
}

void FileLogic::sortType() {
    state_.setIsDescending(!state_.isDescending());
    PrefUtil::setBool(QStringLiteral("isDesc"), state_.isDescending());
    initProjects();
}

QVariantList FileLogic::getFileTimeList() {
    // Built once and cached for later calls.
    if (fileTimeList_.isEmpty()) {
        const std::pair<const char*, const char*> entries[] = {
            {"createTime", "创建时间"}, {"updateTime", "修改时间"}, {"lastOpenTime", "打开时间"}};
        for (const auto& [value, label] : entries)
            fileTimeList_.append(QVariantMap{{"value", QString::fromUtf8(value)}, {"label", QString::fromUtf8(label)}});
    }
    return fileTimeList_;
}

int FileLogic::loadSortByTime() {
    const QVariantList items = getFileTimeList();
    for (int i = 0; i < items.size(); ++i)
        if (items[i].toMap().value("value").toString() == state_.sortKey()) return i;
    // A stored key that is none of the three shows index 1, the updateTime entry.
    return 1;
}

// ---- pointer, selection, menu ----

void FileLogic::tableRowOnHover(qint64 projectId, bool hover) {
    // Leaving a row clears the hover only if that row is still the hovered one, so a leave
    // arriving after the next row's enter does not erase it.
    if (hover)
        state_.setHoveredProjectId(projectId);
    else if (state_.hoveredProjectId() == projectId)
        state_.setHoveredProjectId(0);
}

void FileLogic::toggleProjectSelection(qint64 projectId, bool selected) {
    if (!selected) {
        state_.deselect(projectId);
        return;
    }
    // A project missing from the model cannot be selected.
    if (const ProjectInfo* row = state_.model().find(projectId)) state_.select(*row);
}

void FileLogic::toggleSelectAll(bool selectAll) {
    // Select-all replaces the selection with every loaded row; pages loaded later join it through
    // applyPage.
    state_.setIsSelectAll(selectAll);
    state_.clearSelection();
    if (selectAll) state_.selectMany(state_.model().rows());
}

void FileLogic::menuOpened(qint64 projectId) {
    state_.setMenu(true, projectId);
    state_.clearSelection();
}

void FileLogic::tableRowOnClick(qint64 projectId) {
    const ProjectInfo* row = state_.model().find(projectId);
    if (!row) return;
    ProjectInfo project = *row;
    try {
        // A failure to store the open time is logged, and the project opens anyway.
        DatabaseUtil::updateLatestOpenTimeProject(project);
    } catch (const std::exception& e) {
        LogUtil::error(kFileLogicTag, "updateLatestOpenTimeProject error: " + QString::fromUtf8(e.what()));
    }
    LogReportUtils::fileReportLog("FD2507001001", project.fileId, project.scene);
    // Scene "transcribe" opens the transcript detail and any other scene the translation detail,
    // with the project id as the route's argument.
    AppRouter::instance()->replaceAll(project.scene == QStringLiteral("transcribe")
                                          ? QStringLiteral("/detailTranscribe")
                                          : QStringLiteral("/detailTranslation"),
                                      QVariantList{QVariant::fromValue<qlonglong>(project.id)});
}

// ---- dialogs ----

void FileLogic::requestDialog(FileDialog kind, const QString& title, std::function<void()> onAccept, qint64 projectId,
                              const QString& name) {
    // A new request replaces any unanswered action, so only the latest dialog's accept does
    // anything.
    pendingDialogAction_ = std::move(onAccept);
    emit dialogRequested(kind, title, projectId, name);
}

void FileLogic::dialogAnswered(bool accepted) {
    // The action is taken out before it runs, so an action that opens another dialog keeps that
    // dialog's new pending action. A repeated answer finds nothing to run.
    std::function<void()> action = std::move(pendingDialogAction_);
    pendingDialogAction_ = nullptr;
    if (accepted && action) action();
}

std::optional<ProjectInfo> FileLogic::listedOrStored(int64_t projectId) const {
    // The loaded row is preferred, then the database. A lookup error is logged and gives nothing.
    if (const ProjectInfo* row = state_.model().find(projectId)) return *row;
    try {
        return DatabaseUtil::findProjectById(projectId);
    } catch (const std::exception& e) {
        LogUtil::error(kFileLogicTag, "findProjectById error: " + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

QFuture<void> FileLogic::abortCopies(const QList<int64_t>& projectIds) {
    if (!transferQueue_) return done();
    QList<QFuture<void>> aborts;
    for (int64_t id : projectIds)
        if (transferQueue_->isTaskTransfering(id)) aborts.append(transferQueue_->abortTaskByProjectId(id));
    if (aborts.isEmpty()) return done();
    // whenAll's list of futures is discarded; the empty continuation only turns it into a
    // QFuture<void> tied to this object's context.
    return QtFuture::whenAll(aborts.begin(), aborts.end()).then(this, [](const QList<QFuture<void>>&) {});
}

// ---- rename ----

void FileLogic::renameFromRow(qint64 projectId) {
    std::optional<ProjectInfo> project = listedOrStored(projectId);
    if (!project) return;
    // The name is read from the database again after the abort, so the dialog shows the stored
    // name rather than the one listed earlier.
    auto openNameDialog = [this](int64_t id) {
        std::optional<ProjectInfo> fresh;
        try {
            fresh = DatabaseUtil::findProjectById(id);
        } catch (const std::exception& e) {
            LogUtil::error(kFileLogicTag, "findProjectById error: " + QString::fromUtf8(e.what()));
        }
        if (fresh) requestDialog(FileDialog::Rename, FileTexts::renameTitle(), nullptr, fresh->id, fresh->fileName);
    };
    // A transferProgress of 1 is treated as a copy in progress. Such a rename asks first, aborts
    // the copy and only then opens the name dialog.
    if (project->transferProgress != 1) {
        requestDialog(FileDialog::Rename, FileTexts::renameTitle(), nullptr, project->id, project->fileName);
        return;
    }
    const int64_t id = project->id;
    requestDialog(FileDialog::TransferringRename, FileTexts::transferringRenameTitle(), [this, id, openNameDialog] {
        abortCopies({id}).then(this, [id, openNameDialog] { openNameDialog(id); });
    });
}

bool FileLogic::confirmRename(qint64 projectId, const QString& text) {
    const QString name = text.trimmed();
    // A blank name returns false and keeps the dialog open. Every true return closes it, including
    // a project gone meanwhile or an unchanged name.
    if (name.isEmpty()) return false;
    std::optional<ProjectInfo> project = listedOrStored(projectId);
    if (!project) return true;  // gone meanwhile: nothing to rename
    if (name == project->fileName) {
        ToastUtil::showInfo(QStringLiteral("文件名修改成功"));
        return true;
    }
    // An invalid name, or one already taken by a sibling, shows a warning and keeps the dialog
    // open.
    if (!isCreateDirectory(*project, name)) return false;
    const ProjectInfo target = *project;
    // The rename runs on the next turn of the event loop, after the dialog has taken its answer.
    QTimer::singleShot(0, this, [this, target, name] { rename(target, name); });
    return true;
}

bool FileLogic::isCreateDirectory(const ProjectInfo& project, const QString& name) {
    const QString folderName = FileUtil::sanitizeFileName(name);
    // "." and ".." (and nothing at all) would name the parent folders, not a sibling.
    if (!FileUtil::isValidFileName(name) || folderName.isEmpty() || folderName == QStringLiteral(".") ||
        folderName == QStringLiteral("..")) {
        ToastUtil::showWarning(QStringLiteral("文件名称不能包含字符\".\",\"*\",\"/\",\"\\\""));
        return false;
    }
    try {
        // Trailing spaces and one trailing slash are stripped, so "x/proj/ " gives the folder
        // "x/proj" and the parent "x".
        QString folder = project.path;
        while (!folder.isEmpty() && folder.back().isSpace()) folder.chop(1);
        if (folder.endsWith('/')) folder.chop(1);
        const QString parent = QFileInfo(folder).path();
        // Any existing entry with the sanitized name beside the folder blocks the rename.
        if (FileUtil::pathExists(QDir(parent).filePath(folderName))) {
            ToastUtil::showWarning(QStringLiteral("已存在同名文件。"));
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        LogUtil::info(kFileLogicTag, " Exception: " + QString::fromUtf8(e.what()));
        return false;
    }
}

QFuture<bool> FileLogic::rename(const ProjectInfo& project, const QString& name) {
    // Told once the rows and the files both have the new name. The rename's future finishes on
    // the event loop; a program that ends first cancels it, and nothing is told.
    QPointer<FileLogic> self(this);
    return DatabaseUtil::renameFileName(project, name)
        .then(QtFuture::Launch::Sync, [self, fileId = project.fileId, name](const std::optional<ProjectInfo>& renamed) {
            if (!renamed) {
                ToastUtil::showInfo(QStringLiteral("文件名修改失败"));
                return false;
            }
            if (self) self->state_.model().replace(*renamed);
            LogReportUtils::fileReportLog("FD2506004002", fileId, std::nullopt, {{"newFileName", name}});
            ToastUtil::showInfo(QStringLiteral("文件名修改成功"));
            return true;
        });
}

// ---- delete ----

void FileLogic::deleteFromRow(qint64 projectId) {
    std::optional<ProjectInfo> project = listedOrStored(projectId);
    if (!project) return;
    const int64_t id = project->id;
    // A project being copied asks through the transferring dialog, aborts its copy and deletes
    // only after the abort ends.
    if (project->transferProgress == 1) {
        requestDialog(FileDialog::TransferringDelete, FileTexts::transferringDeleteTitle(1, project->fileName),
                      [this, id] { abortCopies({id}).then(this, [this, id] { deleteProject(id); }); });
        return;
    }
    requestDialog(FileDialog::DeleteConfirm, FileTexts::deleteTitle(1, project->fileName),
                  [this, id] { deleteProject(id); });
}

void FileLogic::deleteFromSelectionBar() {
    const QList<int64_t> ids = state_.selectionOrder();
    if (ids.isEmpty()) return;
    // Whether a copy runs is read afresh: the selected records are as they were when selected.
    QHash<int64_t, ProjectInfo> current;
    for (int64_t id : ids)
        if (std::optional<ProjectInfo> p = listedOrStored(id)) current.insert(id, *p);
    QString name;
    if (ids.size() == 1) {
        const int64_t id = ids.first();
        const ProjectInfo* row = state_.model().find(id);
        // The name is filled in only for a single selection; with several projects the titles get
        // an empty name.
        name = row ? row->fileName : QStringLiteral("未知文件");
        // A single project mid-copy clears the selection itself, since deleteProject deselects
        // only that one id.
        if (current.contains(id) && current[id].transferProgress == 1) {
            requestDialog(FileDialog::TransferringDelete, FileTexts::transferringDeleteTitle(1, name), [this, id] {
                abortCopies({id}).then(this, [this, id] {
                    state_.clearSelection();
                    state_.setIsSelectAll(false);
                    deleteProject(id);
                });
            });
            return;
        }
    }
    // A selected project that is neither listed nor stored any more is left out of this check.
    const bool anyTransferring =
        std::any_of(current.begin(), current.end(), [](const ProjectInfo& p) { return p.transferProgress == 1; });
    if (anyTransferring) {
        requestDialog(FileDialog::TransferringDelete, FileTexts::transferringDeleteTitle(int(ids.size()), name),
                      [this, ids] { abortCopies(ids).then(this, [this] { batchDelete(); }); });
        return;
    }
    requestDialog(FileDialog::DeleteConfirm, FileTexts::deleteTitle(int(ids.size()), name), [this] { batchDelete(); });
}

namespace {
// The rows of a deleted project are gone at once; its folder follows off the event loop. Nothing
// when the rows could not be deleted.
std::optional<QFuture<bool>> deleteRowsThenFolder(int64_t projectId) {
    try {
        return DatabaseUtil::deleteProject(projectId);
    } catch (const std::exception& e) {
        LogUtil::error(kFileLogicTag, "deleteProject error: " + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}
}  // namespace

QFuture<void> FileLogic::deleteProject(int64_t projectId) {
    std::optional<ProjectInfo> project = listedOrStored(projectId);
    // The project is read before its rows are deleted, so its fileId is still there for the
    // report.
    std::optional<QFuture<bool>> folder = deleteRowsThenFolder(projectId);
    state_.deselect(projectId);
    const QString fileId = project ? project->fileId : QString();
    // The list is read again now; the operation ends once the folder is gone too.
    QFuture<void> listed =
        initProjects().then(this, [fileId] { LogReportUtils::fileReportLog("FD2506004003", fileId); });
    if (!folder) return listed;
    // Finishes as soon as both the reload and the folder removal have.
    return QtFuture::whenAll(listed, *folder).then(QtFuture::Launch::Sync, [](const auto&) {});
}

QFuture<void> FileLogic::batchDelete() {
    QStringList fileIds;
    QList<QFuture<bool>> folders;
    for (int64_t id : state_.selectionOrder()) {
        // Each id of selectionOrder indexes selectedProjects. Only projects whose rows were
        // actually deleted reach the report and the list of folders to wait for.
        const ProjectInfo& p = state_.selectedProjects()[id];
        if (std::optional<QFuture<bool>> folder = deleteRowsThenFolder(id)) {
            folders << *folder;
            fileIds << p.fileId;
        }
    }
    LogReportUtils::fileReportLog("FD2506005002", listText(fileIds), std::nullopt,
                                  {{"fileNumber", int(fileIds.size())}});
    // Select-all is turned off before the reload, so applyPage does not select the fresh first
    // page.
    state_.setIsSelectAll(false);
    state_.clearSelection();
    QFuture<void> listed = initProjects();
    if (folders.isEmpty()) return listed;
    return QtFuture::whenAll(listed, QtFuture::whenAll(folders.begin(), folders.end()))
        .then(QtFuture::Launch::Sync, [](const auto&) {});
}

// ---- export and copy to the recorder ----

void FileLogic::setExporter(FileExporter exporter) {
    exporter_ = std::move(exporter);
    // Each setter emits actionsChanged for every change, including a null exporter or queue.
    emit actionsChanged();
}

void FileLogic::setTransferQueue(std::shared_ptr<FileTransferQueue> queue) {
    transferQueue_ = std::move(queue);
    emit actionsChanged();
}

void FileLogic::exportProjects(const QList<ProjectInfo>& projects, const QString& kind, const QString& eventId) {
    // Without an exporter or projects nothing happens, not even a report.
    if (!exporter_ || projects.isEmpty()) return;
    // The selection is cleared only once the export's future finishes, while the report below is
    // sent right away.
    exporter_(projects, kind).then(this, [this] {
        state_.setIsSelectAll(false);
        state_.clearSelection();
    });
    QStringList fileIds;
    for (const ProjectInfo& p : projects) fileIds << p.fileId;
    QVariantMap extra{{"fileType", FileTexts::exportLabel(kind)}};
    // The selection event reports the list of ids and their number; any other event reports the
    // first project's fileId.
    if (eventId == QStringLiteral("FD2506005001")) {
        extra.insert("fileNumber", int(fileIds.size()));
        LogReportUtils::fileReportLog(eventId, listText(fileIds), std::nullopt, extra);
    } else {
        LogReportUtils::fileReportLog(eventId, fileIds.first(), std::nullopt, extra);
    }
}

void FileLogic::exportFromRow(qint64 projectId, const QString& kind) {
    if (std::optional<ProjectInfo> p = listedOrStored(projectId)) exportProjects({*p}, kind, "FD2506004001");
}

void FileLogic::exportSelection(const QString& kind) {
    QList<ProjectInfo> listed;
    // Only selected projects still in the model are exported.
    for (int64_t id : state_.selectionOrder())
        if (const ProjectInfo* row = state_.model().find(id)) listed.append(*row);
    exportProjects(listed, kind, "FD2506005001");
}

QFuture<void> FileLogic::transfer2ZX8(const ProjectInfo& project,
                                      std::shared_ptr<UsbTransferFileAbortController> controller) {
    // The copy is refused with a warning, and a finished future, when no device is listed or the
    // project is already being copied.
    if (DeviceState::shared().deviceList().isEmpty()) {
        ToastUtil::showWarning(QStringLiteral("请先连接设备"));
        return done();
    }
    if (project.transferProgress == 1) {
        ToastUtil::showWarning(QStringLiteral("该文件正在传输中"));
        return done();
    }
    // The controller's address identifies this copy's exit hook, so clearing it removes only the
    // hook this copy set.
    const void* owner = controller.get();
    NativeApplicationUtil::setBeforeExitHook([] { return DialogUtils::showAppExitWhenTransFileDialog(); }, owner);
    return UsbTransferFileService::instance()
        .send(project, std::move(controller))
        .then(QtFuture::Launch::Sync, [owner](QFuture<int> copy) {
            NativeApplicationUtil::clearBeforeExitHook(owner);
            copy.waitForFinished();  // passes a failure on; the result code is not used
        });
}

void FileLogic::sendToRecorder(qint64 projectId) {
    if (!transferQueue_) return;
    // While the queue runs, a new project is refused with a warning instead of being queued.
    if (transferQueue_->isRunning()) {
        ToastUtil::showWarning(QStringLiteral("等待传输"));
        return;
    }
    std::optional<ProjectInfo> p = listedOrStored(projectId);
    if (!p) return;
    LogReportUtils::fileReportLog("FD2506006001", p->fileId);
    transferQueue_->add(p->id);
}

}  // namespace app
