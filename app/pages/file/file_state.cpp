/*
 * Backs the project list's QML rows and the selection, which is keyed by project id. FileListModel
 * keeps rows in load order, with an index from id to row, and drops duplicates when a page is
 * appended. Some of its roles read FileState (search key, sort key, selection), so a change there
 * is pushed out as dataChanged on those roles. FileState keeps the selected projects by id, plus
 * the order they were picked. Single edits refresh one row and bulk edits refresh every row's
 * selected role; each change emits selectionChanged.
 */
#include "file_state.h"

#include "l10n/app_localizations.h"
#include "pages/file/file_style.h"
#include "pages/file/file_texts.h"
#include "utils/date_util.h"
#include "utils/duration_util.h"

namespace app {

// ---- rows ----

QHash<int, QByteArray> FileListModel::roleNames() const {
    return {{ProjectIdRole, "projectId"},
            {FileNameRole, "fileName"},
            {NameStyledRole, "nameStyled"},
            {SummaryRole, "summary"},
            {SceneRole, "scene"},
            {TransferProgressRole, "transferProgress"},
            {TransferPercentRole, "transferPercent"},
            {SpeedTextRole, "speedText"},
            {DurationSizeRole, "durationSize"},
            {TimeTextRole, "timeText"},
            {SelectedRole, "selected"},
            {AudioOnlyRole, "audioOnly"}};
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const ProjectInfo& p = rows_[index.row()];
    switch (role) {
    // The id goes out as a double so QML receives a plain number.
    case ProjectIdRole: return double(p.id);
    case FileNameRole: return p.fileName;
    case NameStyledRole: return FileTexts::nameStyled(p.fileName, state_.searchKey(), FileStyle::match());
    case SummaryRole:
        // Fallback order: the stored summary, then the row's transcript note, then the
        // no-transcript text.
        if (!p.summary.isEmpty()) return p.summary;
        switch (transcriptNotes_.value(p.id, TranscriptNote::None)) {
        case TranscriptNote::TooLarge: return AppLocalizations::current().transcriptTooLarge;
        case TranscriptNote::NotRecovered: return AppLocalizations::current().transcriptNotRecovered;
        case TranscriptNote::None: break;
        }
        return FileTexts::noTranscript();
    case SceneRole: return p.scene;
    case TransferProgressRole: return int(p.transferProgress);
    case TransferPercentRole: return int(p.transferPercent);
    case SpeedTextRole: return FileTexts::speedText(p.transferSpeedBps);
    case DurationSizeRole: return DurationUtil::formatMilliseconds(p.duration) + " / " + FileTexts::sizeText(p.size);
    case TimeTextRole: {
        const QString& key = state_.sortKey();
        // The shown time follows the sort key. createTime and updateTime show those fields; any
        // other key, empty included, shows lastOpenTime.
        const Timestamp& t = key == QStringLiteral("createTime")   ? p.createTime
                             : key == QStringLiteral("updateTime") ? p.updateTime
                                                                   : p.lastOpenTime;
        return DateUtil::formatDate(t.toLocalDateTime());
    }
    case SelectedRole: return state_.isSelected(p.id);
    case AudioOnlyRole: return FileTexts::audioOnly(p.summary);
    default: return {};
    }
}

const ProjectInfo* FileListModel::find(int64_t id) const {
    auto it = indexOf_.find(id);
    // The pointer points into rows_ and is only valid until the rows change.
    return it == indexOf_.end() ? nullptr : &rows_[*it];
}

void FileListModel::clear() {
    // An empty model skips the reset, so views are not reset for nothing.
    if (rows_.isEmpty()) return;
    beginResetModel();
    rows_.clear();
    indexOf_.clear();
    transcriptNotes_.clear();
    endResetModel();
}

QList<ProjectInfo> FileListModel::append(const QList<ProjectInfo>& projects) {
    QList<ProjectInfo> fresh;
    // A project is kept only if it is not already listed and not repeated earlier in the same
    // page. For example, with {1,2} listed, a page of {2,3,3} inserts only 3, at row 2.
    for (const ProjectInfo& p : projects)
        if (!indexOf_.contains(p.id) && std::none_of(fresh.begin(), fresh.end(), [&](auto& f) { return f.id == p.id; }))
            fresh.append(p);
    if (fresh.isEmpty()) return fresh;
    // The last inserted row is the old size plus the fresh count minus one; with 2 rows and 1
    // fresh, that is row 2.
    beginInsertRows({}, int(rows_.size()), int(rows_.size() + fresh.size() - 1));
    for (const ProjectInfo& p : fresh) {
        indexOf_.insert(p.id, int(rows_.size()));
        rows_.append(p);
    }
    endInsertRows();
    return fresh;
}

void FileListModel::replace(const ProjectInfo& project) {
    auto it = indexOf_.find(project.id);
    // Projects that are not listed are ignored rather than added.
    if (it == indexOf_.end()) return;
    rows_[*it] = project;
    emit dataChanged(index(*it), index(*it));
}

void FileListModel::setTranscriptNote(int64_t id, TranscriptNote note) {
    auto it = indexOf_.find(id);
    // Nothing is emitted when the row is absent or the note is unchanged; None removes the entry,
    // so absence means None.
    if (it == indexOf_.end() || transcriptNotes_.value(id, TranscriptNote::None) == note) return;
    if (note == TranscriptNote::None)
        transcriptNotes_.remove(id);
    else
        transcriptNotes_.insert(id, note);
    emit dataChanged(index(*it), index(*it), {SummaryRole});
}

void FileListModel::refreshAll(const QList<int>& roles) {
    if (!rows_.isEmpty()) emit dataChanged(index(0), index(int(rows_.size()) - 1), roles);
}

// ---- selection ----

int FileState::selectedCount() const {
    if (currentFilterButton_ == QStringLiteral("all")) return int(selected_.size());
    // For any filter other than "all", only selected projects of that scene are counted.
    // "transcribe" counts transcribe, and every other filter counts translation.
    const QString scene = currentFilterButton_ == QStringLiteral("transcribe") ? QStringLiteral("transcribe")
                                                                               : QStringLiteral("translation");
    return int(
        std::count_if(selected_.begin(), selected_.end(), [&](const ProjectInfo& p) { return p.scene == scene; }));
}

bool FileState::singleSelectedAudioOnly() const {
    return selected_.size() == 1 && FileTexts::audioOnly(selected_.cbegin()->summary);
}

void FileState::select(const ProjectInfo& project) {
    // Selecting an already-selected project changes nothing and emits nothing.
    if (selected_.contains(project.id)) return;
    selected_.insert(project.id, project);
    selectionOrder_.append(project.id);
    selectionEdited(project.id);
}

void FileState::selectMany(const QList<ProjectInfo>& projects) {
    bool added = false;
    for (const ProjectInfo& p : projects) {
        if (selected_.contains(p.id)) continue;
        selected_.insert(p.id, p);
        selectionOrder_.append(p.id);
        added = true;
    }
    // A batch that adds nothing emits nothing; otherwise it refreshes all rows once and emits one
    // signal.
    if (!added) return;
    model_.refreshAll({FileListModel::SelectedRole});
    emit selectionChanged();
}

void FileState::deselect(int64_t id) {
    if (!selected_.remove(id)) return;
    selectionOrder_.removeOne(id);
    selectionEdited(id);
}

void FileState::clearSelection() {
    if (selected_.isEmpty()) return;
    selected_.clear();
    selectionOrder_.clear();
    model_.refreshAll({FileListModel::SelectedRole});
    emit selectionChanged();
}

void FileState::selectionEdited(int64_t id) {
    if (const ProjectInfo* row = model_.find(id)) {
        // The row number is the pointer's offset into the contiguous rows. A selected project that
        // is not listed only emits selectionChanged.
        const int at = int(row - model_.rows().constData());
        emit model_.dataChanged(model_.index(at), model_.index(at), {FileListModel::SelectedRole});
    }
    emit selectionChanged();
}

}  // namespace app
