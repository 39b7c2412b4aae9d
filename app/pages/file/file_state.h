#pragma once
// What the /file page shows: the loaded rows (a list model), the count, the filter, the sort, the
// search keyword, the selection and the pointer and menu flags.
#include <QAbstractListModel>
#include <QHash>
#include <QList>

#include "models/project_info.h"
#include "pages/page_state.h"

namespace app {

// The loaded projects in query order, one row per project id. Rows carry what a table row draws,
// the texts ready-made; `selected` follows the state's selection.
class FileListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("part of FileState")
public:
    enum Role {
        ProjectIdRole = Qt::UserRole + 1,
        FileNameRole,
        NameStyledRole,  // the name as escaped styled text, the keyword's occurrences marked
        SummaryRole,
        SceneRole,
        TransferProgressRole,
        TransferPercentRole,
        SpeedTextRole,
        DurationSizeRole,
        TimeTextRole,
        SelectedRole,
        AudioOnlyRole,  // no transcript: only the audio can be exported
    };
    explicit FileListModel(class FileState& state) : state_(state) {}

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<ProjectInfo>& rows() const { return rows_; }
    bool contains(int64_t id) const { return indexOf_.contains(id); }
    const ProjectInfo* find(int64_t id) const;
    void clear();
    // Appends the projects not listed yet; returns those appended.
    QList<ProjectInfo> append(const QList<ProjectInfo>& projects);
    // Replaces the row with the record's id, if listed.
    void replace(const ProjectInfo& project);
    // Why a project without a summary has a transcript that cannot be shown: its summary line
    // says so, as its detail screen does, rather than that it has no transcript.
    enum class TranscriptNote {
        None,
        TooLarge,      // its document is larger than the screens read
        NotRecovered,  // a start could not read the journal of the recording cut short
    };
    void setTranscriptNote(int64_t id, TranscriptNote note);
    // The rows' time texts and highlights depend on the sort key and the keyword.
    void refreshAll(const QList<int>& roles);

private:
    FileState& state_;
    QList<ProjectInfo> rows_;
    QHash<int64_t, int> indexOf_;
    QHash<int64_t, TranscriptNote> transcriptNotes_;  // only the projects with a note
};

class FileState : public app::PageState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its controller")
    Q_PROPERTY(app::FileListModel* projectList READ projectList CONSTANT)
    // Rows listed so far.
    Q_PROPERTY(int loadedCount READ loadedCount NOTIFY loadedCountChanged)
    Q_PROPERTY(double totalCount READ totalCountValue NOTIFY totalCountChanged)
    Q_PROPERTY(QString currentFilterButton READ currentFilterButton NOTIFY currentFilterButtonChanged)
    Q_PROPERTY(QString searchKey READ searchKey NOTIFY searchKeyChanged)
    Q_PROPERTY(QString sortKey READ sortKey NOTIFY sortKeyChanged)
    Q_PROPERTY(bool isDescending READ isDescending NOTIFY isDescendingChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY hasMoreChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    Q_PROPERTY(int selectionSize READ selectionSize NOTIFY selectionChanged)
    // The header's count: the selected projects of the current scene filter.
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    // The one selected project (0 unless exactly one is selected).
    Q_PROPERTY(double singleSelectedId READ singleSelectedIdValue NOTIFY selectionChanged)
    // The one selected project has no transcript (false unless exactly one is selected).
    Q_PROPERTY(bool singleSelectedAudioOnly READ singleSelectedAudioOnly NOTIFY selectionChanged)
    Q_PROPERTY(bool isSelectAll READ isSelectAll NOTIFY isSelectAllChanged)
    Q_PROPERTY(double hoveredProjectId READ hoveredProjectIdValue NOTIFY hoveredProjectIdChanged)
    Q_PROPERTY(bool headerHover READ headerHover NOTIFY headerHoverChanged)
    Q_PROPERTY(bool sortHover READ sortHover NOTIFY sortHoverChanged)
    Q_PROPERTY(bool moreHover READ moreHover NOTIFY moreHoverChanged)
    Q_PROPERTY(bool menuOpen READ menuOpen NOTIFY menuChanged)
    Q_PROPERTY(double menuProjectId READ menuProjectIdValue NOTIFY menuChanged)
public:
    static constexpr int kPageSize = 20;

    FileState() : model_(*this) {
        // The rows belong to the state, never to a QML engine that reads them.
        model_.setParent(this);
        QQmlEngine::setObjectOwnership(&model_, QQmlEngine::CppOwnership);
        connect(&model_, &QAbstractItemModel::rowsInserted, this, &FileState::loadedCountChanged);
        connect(&model_, &QAbstractItemModel::modelReset, this, &FileState::loadedCountChanged);
    }
    int loadedCount() const { return int(model_.rows().size()); }
    // QML reads counts and project ids as numbers.
    double totalCountValue() const { return double(totalCount_); }
    double singleSelectedIdValue() const { return double(singleSelectedId()); }
    double hoveredProjectIdValue() const { return double(hoveredProjectId_); }
    double menuProjectIdValue() const { return double(menuProjectId_); }

    FileListModel* projectList() { return &model_; }
    const FileListModel& model() const { return model_; }
    FileListModel& model() { return model_; }

    qint64 totalCount() const { return totalCount_; }
    void setTotalCount(qint64 v) { set(totalCount_, v, &FileState::totalCountChanged); }
    QString currentFilterButton() const { return currentFilterButton_; }
    void setCurrentFilterButton(const QString& v) {
        set(currentFilterButton_, v, &FileState::currentFilterButtonChanged);
        emit selectionChanged();  // the header's count follows the filter
    }
    QString searchKey() const { return searchKey_; }
    void setSearchKey(const QString& v) { set(searchKey_, v, &FileState::searchKeyChanged); }
    QString sortKey() const { return sortKey_; }
    void setSortKey(const QString& v) { set(sortKey_, v, &FileState::sortKeyChanged); }
    bool isDescending() const { return isDescending_; }
    void setIsDescending(bool v) { set(isDescending_, v, &FileState::isDescendingChanged); }
    bool hasMore() const { return hasMore_; }
    void setHasMore(bool v) { set(hasMore_, v, &FileState::hasMoreChanged); }
    bool isLoading() const { return isLoading_; }
    void setIsLoading(bool v) { set(isLoading_, v, &FileState::isLoadingChanged); }
    bool isSelectAll() const { return isSelectAll_; }
    void setIsSelectAll(bool v) { set(isSelectAll_, v, &FileState::isSelectAllChanged); }
    qint64 hoveredProjectId() const { return hoveredProjectId_; }
    void setHoveredProjectId(qint64 v) { set(hoveredProjectId_, v, &FileState::hoveredProjectIdChanged); }
    bool headerHover() const { return headerHover_; }
    void setHeaderHover(bool v) { set(headerHover_, v, &FileState::headerHoverChanged); }
    bool sortHover() const { return sortHover_; }
    void setSortHover(bool v) { set(sortHover_, v, &FileState::sortHoverChanged); }
    bool moreHover() const { return moreHover_; }
    void setMoreHover(bool v) { set(moreHover_, v, &FileState::moreHoverChanged); }
    bool menuOpen() const { return menuOpen_; }
    qint64 menuProjectId() const { return menuProjectId_; }
    void setMenu(bool open, qint64 projectId) {
        if (open == menuOpen_ && projectId == menuProjectId_) return;
        menuOpen_ = open;
        menuProjectId_ = projectId;
        emit menuChanged();
    }

    // Index of the next page to load (plain).
    int currentPage = 0;

    // The selection, by project id, in the order the projects were selected; each record as it
    // was when it was selected.
    const QList<int64_t>& selectionOrder() const { return selectionOrder_; }
    const QHash<int64_t, ProjectInfo>& selectedProjects() const { return selected_; }
    bool isSelected(int64_t id) const { return selected_.contains(id); }
    bool hasSelection() const { return !selected_.isEmpty(); }
    int selectionSize() const { return int(selected_.size()); }
    int selectedCount() const;
    qint64 singleSelectedId() const { return selected_.size() == 1 ? selectionOrder_.first() : 0; }
    bool singleSelectedAudioOnly() const;
    void select(const ProjectInfo& project);
    // Adds every project not selected yet, with one change notice.
    void selectMany(const QList<ProjectInfo>& projects);
    void deselect(int64_t id);
    void clearSelection();

signals:
    void loadedCountChanged();
    void totalCountChanged();
    void currentFilterButtonChanged();
    void searchKeyChanged();
    void sortKeyChanged();
    void isDescendingChanged();
    void hasMoreChanged();
    void isLoadingChanged();
    void selectionChanged();
    void isSelectAllChanged();
    void hoveredProjectIdChanged();
    void headerHoverChanged();
    void sortHoverChanged();
    void moreHoverChanged();
    void menuChanged();

private:
    template <typename T> void set(T& field, const T& value, void (FileState::*changed)()) {
        if (field == value) return;
        field = value;
        emit(this->*changed)();
    }
    void selectionEdited(int64_t id);

    FileListModel model_;
    qint64 totalCount_ = 0;
    QString currentFilterButton_ = QStringLiteral("all");
    QString searchKey_;
    QString sortKey_ = QStringLiteral("updateTime");
    bool isDescending_ = true;
    bool hasMore_ = true;
    bool isLoading_ = false;
    bool isSelectAll_ = false;
    qint64 hoveredProjectId_ = 0;
    bool headerHover_ = false;
    bool sortHover_ = false;
    bool moreHover_ = false;
    bool menuOpen_ = false;
    qint64 menuProjectId_ = 0;
    QHash<int64_t, ProjectInfo> selected_;
    QList<int64_t> selectionOrder_;
};

}  // namespace app
