// The project list controller over a real store: paging (also between equal times), overtaken
// loads, search and count, the selection by id, preferences, rename, delete and the dialogs asked.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <algorithm>
#include <set>

#include "file_list_fixture.h"
#include "l10n/app_localizations.h"
#include "loaded_machine.h"
#include "pages/detail_transcribe/transcript_reader.h"
#include "recording_presenter.h"
#include "utils/file_util.h"

using namespace app;
using file_testing::await;
using file_testing::FileListTest;

namespace {

QDateTime at(int minute) { return store_test::shanghai(2025, 3, 1, 9, minute); }

}  // namespace

TEST_F(FileListTest, PagingWithEqualTimesListsEveryProjectOnceInKeyAndIdOrder) {
    struct Case {
        int projects;
        int distinctTimes;  // projects share these times in turn
        const char* sortKey;
        bool descending;
        int pages;  // non-empty pages
    };
    const Case cases[] = {
        {40, 1, "updateTime", true, 2}, {45, 3, "createTime", false, 3}, {21, 2, "lastOpenTime", true, 2},
        {20, 1, "createTime", true, 1}, {0, 1, "updateTime", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.projects << " projects, " << c.sortKey);
        for (auto page = DatabaseUtil::searchProjects("", true, 0, "updateTime", "all"); !page.isEmpty();
             page = DatabaseUtil::searchProjects("", true, 0, "updateTime", "all"))
            for (const auto& p : page) DatabaseUtil::deleteProject(p.id);
        for (int i = 0; i < c.projects; ++i) add(QString("p%1").arg(i), at(i % c.distinctTimes));
        logic().sortByTime(c.sortKey);
        if (state().isDescending() != c.descending) logic().sortType();
        loadAll();
        const QList<int64_t> ids = listedIds();
        EXPECT_EQ(ids.size(), c.projects);
        EXPECT_EQ(std::set<int64_t>(ids.begin(), ids.end()).size(), size_t(c.projects));
        EXPECT_EQ(state().currentPage, c.pages);
        EXPECT_EQ(state().totalCount(), c.projects);
        // Sorted by the time, then by the id, in the one direction.
        const auto& rows = state().model().rows();
        for (qsizetype i = 1; i < rows.size(); ++i) {
            auto key = [&](const ProjectInfo& p) { return std::pair(p.createTime, p.id); };
            EXPECT_EQ(key(rows[i - 1]) < key(rows[i]), !c.descending) << i;
        }
    }
}

TEST_F(FileListTest, APageOfAnOvertakenQueryIsDropped) {
    for (int i = 0; i < 30; ++i) add(i % 2 ? QString("odd %1").arg(i) : QString("even %1").arg(i), at(i));
    await(logic().initProjects());
    // A page is under way when the keyword changes and the list is reset.
    QFuture<void> scrolled = logic().loadMoreProjects();
    const int before = logic().generation();
    logic().inputOnTextChanged("odd");
    QFuture<void> searched = logic().initProjects();
    await(scrolled);
    await(searched);
    EXPECT_GT(logic().generation(), before);
    EXPECT_EQ(listedIds().size(), 15);
    for (const QString& name : listedNames()) EXPECT_TRUE(name.startsWith("odd")) << name.toStdString();
    EXPECT_EQ(state().totalCount(), 15);
    EXPECT_FALSE(state().isLoading());
}

TEST_F(FileListTest, KeywordListsNamesAndCountsNamesAndSummariesLiterally) {
    add("Alpha Review", at(1));
    add("Beta", at(2), "translation", "weekly review notes");
    add("50% done_ok", at(3));
    add("50x doneXok", at(4));
    add("  two  blanks", at(5));
    struct Case {
        const char* keyword;
        QStringList listed;
        int count;
    };
    const Case cases[] = {
        {"REVIEW", {"Alpha Review"}, 2},  // any letter case; the count also matches summaries
        {"weekly", {}, 0},                // summaries only: nothing listed, the empty state
        {"50%", {"50% done_ok"}, 1},      // % and _ are plain characters
        {"e_o", {"50% done_ok"}, 1},
        {"  two", {"  two  blanks"}, 1},  // searched as typed, blanks included
        {"", {"  two  blanks", "50x doneXok", "50% done_ok", "Beta", "Alpha Review"}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyword);
        logic().inputOnTextChanged(c.keyword);
        await(logic().initProjects());
        if (state().hasMore()) await(logic().loadMoreProjects());
        EXPECT_EQ(listedNames(), c.listed);
        EXPECT_EQ(state().totalCount(), c.count);
    }
}

TEST_F(FileListTest, SelectionGoesByIdAndSelectAllTakesPagesAsTheyLoad) {
    for (int i = 0; i < 45; ++i) add(QString("p%1").arg(i), at(i), i % 3 ? "transcribe" : "translation");
    await(logic().initProjects());
    logic().toggleSelectAll(true);
    EXPECT_EQ(state().selectionSize(), 20);
    await(logic().loadMoreProjects());
    EXPECT_EQ(state().selectionSize(), 40);
    EXPECT_EQ(state().loadedCount(), 40);

    // A selected row whose record changes is still deselected by its id.
    const int64_t id = listedIds().first();
    DatabaseUtil::updateProjectAttributes(id, {.transferPercent = 40, .transferProgress = 1});
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().model().find(id)->transferPercent == 40; }, 3000));
    logic().toggleProjectSelection(id, false);
    EXPECT_FALSE(state().isSelected(id));
    EXPECT_EQ(state().selectionSize(), 39);

    // A new filter empties the selection; in select-all mode its rows join as they load.
    logic().updateButtonFilter("translation");
    await(logic().initProjects());
    EXPECT_EQ(state().selectionSize(), 15);
    EXPECT_EQ(state().selectedCount(), 15);
    logic().toggleSelectAll(false);
    EXPECT_FALSE(state().hasSelection());

    // Opening a row's menu empties the selection; its close resets the menu flags.
    logic().toggleProjectSelection(listedIds().first(), true);
    logic().menuOpened(listedIds().first());
    EXPECT_FALSE(state().hasSelection());
    EXPECT_TRUE(state().menuOpen());
    logic().menuClosed();
    EXPECT_FALSE(state().menuOpen());
    EXPECT_EQ(state().menuProjectId(), 0);
}

TEST_F(FileListTest, FilterSortAndDirectionAreKeptInThePreferences) {
    logic().updateButtonFilter("transcribe");
    logic().sortByTime("createTime");
    logic().sortType();
    EXPECT_EQ(PrefUtil::getString("fileTypeFilter"), "transcribe");
    EXPECT_EQ(PrefUtil::getString("timeSort"), "createTime");
    EXPECT_EQ(PrefUtil::getBool("isDesc"), false);
    FileLogic next;
    next.onInit();
    EXPECT_EQ(next.state()->currentFilterButton(), "transcribe");
    EXPECT_EQ(next.state()->sortKey(), "createTime");
    EXPECT_FALSE(next.state()->isDescending());
    EXPECT_EQ(next.loadSortByTime(), 0);
}

TEST_F(FileListTest, RenameKeepsTrimmedNamesAndRefusesUnusableOrTakenOnes) {
    ProjectInfo project = addWithFolder();
    ProjectInfo other = addWithFolder();  // the same day: a sibling folder
    await(logic().initProjects());
    const QString ownFolder = QFileInfo(project.path).fileName();
    struct Case {
        QString typed;
        bool closes;
        QString storedName;  // empty: unchanged
    };
    const Case cases[] = {
        {"   ", false, {}},            // nothing left: the dialog stays
        {project.fileName, true, {}},  // the same name: nothing written
        {"a.b", false, {}},            // forbidden characters
        {"..", false, {}},
        {"x/y", false, {}},
        {QFileInfo(other.path).fileName(), false, {}},      // a folder of that name exists
        {QString(ownFolder).replace('_', ':'), false, {}},  // cleans to its own folder's name
        {"  Weekly sync  ", true, "Weekly sync"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        EXPECT_EQ(logic().confirmRename(project.id, c.typed), c.closes);
        // The rename runs on the next turn of the event loop.
        const QString expected = c.storedName.isEmpty() ? project.fileName : c.storedName;
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return DatabaseUtil::findProjectById(project.id)->fileName == expected; }, 3000));
        if (c.storedName.isEmpty()) EXPECT_TRUE(QDir(project.path).exists());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().model().find(project.id)->fileName == "Weekly sync"; }, 3000));
    // The folder moves once the rows that name it are on the disk.
    const ProjectInfo renamed = *DatabaseUtil::findProjectById(project.id);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QDir(renamed.path).exists(); }, testing_support::kLoadedMachineWaitMs));
    EXPECT_FALSE(QDir(project.path).exists());
    EXPECT_TRUE(renamed.path.startsWith(fileRoot()));
}

TEST_F(FileListTest, DeletesOneOrTheSelectionAndReloads) {
    QList<ProjectInfo> made;
    for (int i = 0; i < 5; ++i) made << addWithFolder();
    await(logic().initProjects());
    QSignalSpy asked(&logic(), &FileLogic::dialogRequested);

    logic().deleteFromRow(made[0].id);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0][0].value<FileDialog>(), FileDialog::DeleteConfirm);
    logic().dialogAnswered(false);  // cancelled: nothing goes
    EXPECT_TRUE(DatabaseUtil::findProjectById(made[0].id));
    logic().deleteFromRow(made[0].id);
    logic().dialogAnswered(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().loadedCount() == 4; }, 3000));
    EXPECT_FALSE(DatabaseUtil::findProjectById(made[0].id));
    // The folder follows the rows once their deletion is on the disk.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QDir(made[0].path).exists(); }, testing_support::kLoadedMachineWaitMs));

    logic().toggleProjectSelection(made[1].id, true);
    logic().toggleProjectSelection(made[2].id, true);
    logic().deleteFromSelectionBar();
    EXPECT_EQ(asked.last()[1].toString(), "是否删除：2个所选文件？");
    logic().dialogAnswered(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().loadedCount() == 2 && !state().isLoading(); }, 3000));
    EXPECT_FALSE(state().hasSelection());
    EXPECT_FALSE(state().isSelectAll());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QDir(made[2].path).exists(); }, testing_support::kLoadedMachineWaitMs));
}

TEST_F(FileListTest, ACopyUnderWayIsAskedAboutAndReadAfresh) {
    const ProjectInfo a = add("a", at(1));
    const ProjectInfo b = add("b", at(2));
    await(logic().initProjects());
    QSignalSpy asked(&logic(), &FileLogic::dialogRequested);
    struct Case {
        std::function<void()> act;  // asks for one dialog
        FileDialog kind;
        QString title;
    };
    // Selected while idle; the copy of "b" starts afterwards: the selection bar reads it afresh.
    logic().toggleProjectSelection(a.id, true);
    logic().toggleProjectSelection(b.id, true);
    DatabaseUtil::updateProjectAttributes(b.id, {.transferProgress = 1});
    ASSERT_TRUE(QTest::qWaitFor([&] { return state().model().find(b.id)->transferProgress == 1; }, 3000));
    const Case cases[] = {
        {[&] { logic().deleteFromSelectionBar(); }, FileDialog::TransferringDelete, "是否删除: “2个所选文件”？"},
        {[&] { logic().deleteFromRow(b.id); }, FileDialog::TransferringDelete, "是否删除: “b”？"},
        {[&] { logic().renameFromRow(b.id); }, FileDialog::TransferringRename, "提示"},
        {[&] { logic().renameFromRow(a.id); }, FileDialog::Rename, "文件名称"},
    };
    for (const Case& c : cases) {
        asked.clear();
        c.act();
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked[0][0].value<FileDialog>(), c.kind);
        EXPECT_EQ(asked[0][1].toString(), c.title);
        logic().dialogAnswered(false);
    }
    // "继续重命名" opens the name dialog with the record read again.
    asked.clear();
    logic().renameFromRow(b.id);
    logic().dialogAnswered(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.size() == 2; }, 3000));
    EXPECT_EQ(asked[1][0].value<FileDialog>(), FileDialog::Rename);
    EXPECT_EQ(asked[1][3].toString(), "b");
}

TEST_F(FileListTest, ExportAndCopyAreUnavailableUntilTheirServicesAreSet) {
    const ProjectInfo a = add("a", at(1));
    await(logic().initProjects());
    EXPECT_FALSE(logic().canExport());
    EXPECT_FALSE(logic().canSendToRecorder());
    logic().exportFromRow(a.id, "download_all");  // does nothing, and says nothing succeeded
    QList<QString> kinds;
    logic().setExporter([&](const QList<ProjectInfo>& projects, const QString& kind) {
        kinds << kind + ":" + projects.first().fileName;
        return QtFuture::makeReadyFuture();
    });
    EXPECT_TRUE(logic().canExport());
    logic().toggleProjectSelection(a.id, true);
    logic().exportSelection("download_audio");
    EXPECT_EQ(kinds, QList<QString>{"download_audio:a"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state().hasSelection(); }, 3000));
}

TEST_F(FileListTest, AListThatCannotBeReadSaysSoOnceUntilALoadSucceeds) {
    RecordingPresenter presenter;
    add("kept", at(1));
    const QString told = AppLocalizations::current().fileListLoadFailed;
    // Another program takes the table away: every read of the list fails.
    store_test::rawExec(databaseFile(), "ALTER TABLE ProjectInfo RENAME TO ProjectInfoAway");
    await(logic().initProjects());
    logic().inputOnTextChanged("k");  // a search typed letter by letter fails again, quietly
    await(logic().initProjects());
    EXPECT_EQ(presenter.toasts, QStringList{told});
    EXPECT_FALSE(state().hasMore());

    store_test::rawExec(databaseFile(), "ALTER TABLE ProjectInfoAway RENAME TO ProjectInfo");
    logic().inputOnTextChanged("");
    loadAll();
    EXPECT_EQ(listedNames(), QStringList{"kept"});
    // After a list that loaded, a new failure is told again.
    store_test::rawExec(databaseFile(), "ALTER TABLE ProjectInfo RENAME TO ProjectInfoAway");
    await(logic().initProjects());
    EXPECT_EQ(presenter.toasts, QStringList({told, told}));
    store_test::rawExec(databaseFile(), "ALTER TABLE ProjectInfoAway RENAME TO ProjectInfo");
}

// A recording whose transcript is too large to read, or whose transcript a start could not
// recover, has no summary; its row says what its detail screen says, not that there is no
// transcript.
TEST_F(FileListTest, ARowWithoutSummaryWhoseTranscriptIsTooLargeSaysSo) {
    struct Case {
        const char* name;
        QString summary;
        qint64 documentBytes;  // -1: no document
        QString shown;
        bool journalUnread = false;  // the start kept a journal it could not read
    };
    const QString tooLarge = AppLocalizations::current().transcriptTooLarge;
    const QString notRecovered = AppLocalizations::current().transcriptNotRecovered;
    const Case cases[] = {
        {"too large, no summary", "", TranscriptReader::kMaxBytes + 1, tooLarge},
        {"at the bound, no summary", "", TranscriptReader::kMaxBytes, "暂无转写"},
        {"small, no summary", "", 2, "暂无转写"},
        {"too large with a summary", "第一句话。", TranscriptReader::kMaxBytes + 1, "第一句话。"},
        {"journal unread, no document", "", -1, notRecovered, true},
        {"journal unread, an empty document", "", 2, notRecovered, true},
        {"journal unread, a document with text", "第一句话。", 2, "第一句话。", true},
    };
    QHash<int64_t, const Case*> made;
    for (const Case& c : cases) {
        ProjectInfo p = addWithFolder();
        if (c.journalUnread) {  // a file of the folder without a row
            QFile unread(QDir(p.path).filePath("p_ast_original.unread.journal"));
            ASSERT_TRUE(unread.open(QIODevice::WriteOnly));
        }
        if (c.documentBytes >= 0) addFile(p, "p_ast_original.json", "[]", "json", "ast_original");
        if (c.documentBytes >= 0)
            ASSERT_TRUE(QFile::resize(QDir(p.path).filePath("p_ast_original.json"), c.documentBytes));
        p.summary = c.summary;
        p.complete = true;
        DatabaseUtil::updateProject(p);
        made.insert(p.id, &c);
    }
    loadAll();
    auto shown = [&](int64_t id) {
        const auto& rows = state().model().rows();
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].id == id)
                return state().model().data(state().model().index(i), FileListModel::SummaryRole).toString();
        return QString("(not listed)");
    };
    for (auto it = made.cbegin(); it != made.cend(); ++it) {
        SCOPED_TRACE(it.value()->name);
        EXPECT_EQ(shown(it.key()), it.value()->shown);
    }

    // The document shrinks to a readable size and the project is summed up again: the row follows.
    const int64_t id = made.key(&cases[0]);
    ProjectInfo p = *DatabaseUtil::findProjectById(id);
    for (const FileInfo& row : DatabaseUtil::findByProjectInfoId(id)) ASSERT_TRUE(QFile::resize(row.filePath, 2));
    p.summary = "";
    p.fileName = "renamed";
    DatabaseUtil::updateProject(p);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(id) == "暂无转写"; }, 20000)) << shown(id).toStdString();
}
