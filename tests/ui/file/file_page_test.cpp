// The project list as a person drives it, offscreen in the real root view, on a store of a few
// hundred generated projects: the rail opens it loaded, paging to the end, search with its count,
// filter and sort kept in the preferences, select-all while pages load, the row menu, rename,
// delete, the detail screen; the events reach the telemetry stand-in. Screenshots in both themes.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QTest>
#include <set>

#include "fake_cloud.h"
#include "fake_host.h"
#include "file_list_fixture.h"
#include "l10n/app_localizations.h"
#include "lib_account_api/service_urls.h"
#include "loaded_machine.h"
#include "models/struct/segment.h"
#include "pages/detail_transcribe/transcript_reader.h"
#include "pages/file/file_texts.h"
#include "quick_fixture.h"
#include "router/app_frame.h"
#include "router/app_router.h"
#include "screenshot.h"
#include "utils/download_util.h"
#include "utils/log_report_utils.h"

using namespace app;
using kit_testing::QuickWindow;

namespace {

// Every wait of these tests is for something that happens: the list's loads, the dialogs, the
// exports (the first opening of the list loads the whole window's QML).
constexpr int kFilePageWait = testing_support::kLoadedMachineWaitMs;

class FilePage : public file_testing::FileListTest {
protected:
    void SetUp() override {
        FileListTest::SetUp();
        ASSERT_NE(cloud.start(), 0);
        qputenv(account::ServiceUrls::kBaseVariable, cloud.baseUrl().toUtf8());
        LogReportUtils::setAnswerObserver([this](const QString&) { ++answers; });
        ASSERT_TRUE(w.load("import Tallivox\nMain {}"));
    }
    void TearDown() override {
        router->replaceAll("/auth");
        EXPECT_TRUE(QTest::qWaitFor([&] { return !page(); }, kFilePageWait));
        LogReportUtils::setAnswerObserver(nullptr);
        FileListTest::TearDown();
    }
    // `count` projects a minute apart, every third a translation; "review" in every fifth name.
    void generate(int count) {
        for (int i = 0; i < count; ++i)
            add(i % 5 ? QString("项目 %1").arg(i) : QString("Review %1").arg(i),
                store_test::shanghai(2025, 3, 1, 9, 0).addSecs(60 * i), i % 3 ? "transcribe" : "translation",
                i % 2 ? QString("摘要 %1").arg(i) : QString());
    }
    // Opens the list from the rail, as a person would, and waits for its rows.
    // The rail loads the list, then the controller's first ready step, the page once drawn and
    // the time drop-down's first report each load it again; the test goes on after the last.
    void openFromRail() {
        router->replaceAll("/home");
        QTest::qWait(0);
        const auto before = Registry::find<FileLogic>();
        const int expected = before ? before->generation() + 3 : 4;
        w.clickItem(w.find(QString("navIcon%1").arg(int(RailEntry::Files))));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return router->current() == "/file" && page() && shared().generation() >= expected && !st().isLoading();
            },
            kFilePageWait));
        settle();
    }
    FileLogic& shared() { return *Registry::find<FileLogic>(); }
    FileState& st() { return *shared().state(); }
    QQuickItem* page() { return w.find("filePage"); }
    QQuickItem* list() { return w.find("fileList"); }
    QQuickItem* row(int i) { return w.find(QString("fileRow_%1").arg(i)); }
    QQuickItem* in(QQuickItem* from, const char* name) { return kit_testing::findItem(from, name); }
    void settle() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !st().isLoading(); }, kFilePageWait)) << "the list is still loading";
        w.view().grabWindow();
    }
    void scrollToEnd() {
        list()->setProperty("contentY", list()->property("contentHeight").toDouble() - list()->height());
        settle();
    }
    // Types into the focused field, one key a character (any script).
    void type(const QString& text) {
        for (QChar c : text) QTest::sendKeyEvent(QTest::Click, &w.view(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    void typeSearch(const QString& text) {
        w.clickItem(w.find("fileSearchField"));
        type(text);
    }
    void clickAt(QQuickItem* item, qreal x) { w.click(QuickWindow::box(item).topLeft() + QPointF(x, 39)); }
    QStringList toasts() {
        QStringList texts;
        for (QQuickItem* t : kit_testing::findItems(w.view().contentItem(), "toast"))
            texts << t->property("text").toString();
        return texts;
    }
    std::set<std::string> eventIds() {
        std::set<std::string> ids;
        for (const auto& body : cloud.telemetryBodies())
            ids.insert(body["body"][0]["event"][0]["id"].get<std::string>());
        return ids;
    }
    fake_cloud::json event(const std::string& id) {
        for (const auto& body : cloud.telemetryBodies())
            if (body["body"][0]["event"][0]["id"] == id) return body["body"][0]["event"][0]["udmap"];
        return {};
    }
    void shot(const QString& name) { home_testing::saveScreenshotInBothThemes(w.view(), "file_" + name); }
    int qtDialogsInWindow() {
        const QObjectList children = w.view().children();
        return int(std::count_if(children.begin(), children.end(),
                                 [](QObject* o) { return o->inherits("QQuickFolderDialogImpl"); }));
    }
    // The folder list of Qt's own folder dialog; each style's variant of the dialog names it its way.
    QQuickItem* folderList() {
        QQuickItem* list = w.find("folderDialogListView");
        return list ? list : w.find("fileDialogListView");
    }
    // The row of that list showing this folder name.
    QQuickItem* folderRow(const QString& name) {
        for (int i = 0; QQuickItem* row = w.find(QString("folderDialogDelegate%1").arg(i)); ++i)
            if (row->property("fileName") == name) return row;
        return nullptr;
    }
    // The items below `from` that are of the C++ class `className`, in tree order.
    static QList<QQuickItem*> itemsOf(QQuickItem* from, const char* className) {
        QList<QQuickItem*> found, items{from};
        while (!items.isEmpty()) {
            QQuickItem* item = items.takeFirst();
            if (item->inherits(className)) found << item;
            items << item->childItems();
        }
        return found;
    }
    // The visible button of the open folder dialog with this text.
    QQuickItem* dialogButton(const QString& text) {
        for (QQuickItem* button : itemsOf(w.view().contentItem(), "QQuickAbstractButton"))
            if (button->isVisible() && button->property("text") == text) return button;
        return nullptr;
    }

    // Clicks the open folder dialog's Open once it is on; true when the export it starts succeeds.
    bool openAndAwaitExport() {
        QQuickItem* open = dialogButton("Open");
        if (!open) return false;
        if (!QTest::qWaitFor([&] { return open->isEnabled(); }, kFilePageWait)) ADD_FAILURE() << "Open is off";
        bool ended = false, succeeded = false;
        auto watch = QObject::connect(DownloadUtil::instance(), &DownloadUtil::exportEnded, [&](bool ok) {
            ended = true;
            succeeded = ok;
        });
        w.clickItem(open);
        const bool answered = QTest::qWaitFor([&] { return ended; }, kFilePageWait);
        QObject::disconnect(watch);
        return answered && succeeded;
    }

    fake_cloud::FakeCloud cloud;
    FakeHost host;
    QuickWindow w{1200, 800};
    AppRouter* router = AppRouter::instance();
    int answers = 0;
};

}  // namespace

TEST_F(FilePage, RailOpensTheLoadedListAndScrollingPagesToTheEnd) {
    generate(300);
    int loadedWhenOpened = -1;
    QObject::connect(router, &AppRouter::currentChanged, &w.view(), [&] {
        if (router->current() == "/file") loadedWhenOpened = Registry::find<FileLogic>()->state()->loadedCount();
    });
    openFromRail();
    EXPECT_EQ(loadedWhenOpened, 20);  // the rail waited for the first page
    EXPECT_EQ(w.find("fileCount")->property("text").toString(), AppLocalizations::current().fileTotal(300));
    // Newest first by modification time.
    EXPECT_EQ(in(row(0), "rowName")->property("text").toString(), "项目&nbsp;299");
    EXPECT_EQ(in(row(0), "rowTime")->property("text").toString(), "2025-03-01 13:59:00");
    shot("list");
    // While more pages may come the list ends in a footer whose spinner shows while a page loads.
    auto* footer = list()->property("footerItem").value<QQuickItem*>();
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(footer->height(), 16 + 24 + 16);
    bool spinnerShownWhileLoading = false;
    QObject::connect(&st(), &FileState::isLoadingChanged, &w.view(), [&] {
        if (st().isLoading()) spinnerShownWhileLoading = w.find("fileListSpinner")->isVisible();
    });
    // The next page comes while a screen of rows is still below the view, before it reaches the end.
    const double height = list()->height();
    list()->setProperty("contentY", list()->property("contentHeight").toDouble() - 2 * height + 10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return st().loadedCount() == 40; }, kFilePageWait));
    settle();
    EXPECT_LT(list()->property("contentY").toDouble() + height, list()->property("contentHeight").toDouble() - height);
    int pages = 2;
    while (st().hasMore() && pages < 40) {
        scrollToEnd();
        ++pages;
    }
    EXPECT_EQ(st().loadedCount(), 300);
    EXPECT_EQ(st().currentPage, 15);
    EXPECT_FALSE(st().hasMore());
    EXPECT_EQ(list()->property("count").toInt(), 300);
    EXPECT_TRUE(spinnerShownWhileLoading);
    EXPECT_EQ(footer->height(), 0);
    EXPECT_FALSE(footer->isVisible());
    // Rows that scrolled out were reused for others: back at the top they show the first projects.
    list()->setProperty("contentY", 0);
    settle();
    EXPECT_EQ(in(row(0), "rowName")->property("text").toString(), "项目&nbsp;299");
    EXPECT_EQ(in(row(1), "rowName")->property("text").toString(), "项目&nbsp;298");
    EXPECT_EQ(in(row(2), "rowTime")->property("text").toString(), "2025-03-01 13:57:00");
}

TEST_F(FilePage, SearchFilterAndSortFollowTheControlsAndAreKept) {
    generate(60);
    openFromRail();
    typeSearch("REVIEW");
    ASSERT_TRUE(QTest::qWaitFor([&] { return st().totalCount() == 12 && !st().isLoading(); }, kFilePageWait));
    EXPECT_EQ(st().loadedCount(), 12);
    EXPECT_EQ(w.find("fileCount")->property("text").toString(), AppLocalizations::current().fileTotal(12));
    EXPECT_TRUE(in(row(0), "rowName")->property("text").toString().contains(">Review</font>"));
    EXPECT_TRUE(w.find("fileSearchClear")->isVisible());
    // A keyword that matches nothing: the empty state.
    type("zzz");
    ASSERT_TRUE(QTest::qWaitFor([&] { return st().totalCount() == 0 && !st().hasMore(); }, kFilePageWait));
    settle();
    EXPECT_TRUE(w.find("fileEmpty")->isVisible());
    shot("no_match");
    w.clickItem(w.find("fileSearchClear"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return st().totalCount() == 60; }, kFilePageWait));
    EXPECT_EQ(w.find("fileSearchField")->property("text").toString(), "");

    w.clickItem(w.find("filter_translation"));
    settle();
    EXPECT_EQ(st().totalCount(), 20);
    EXPECT_EQ(PrefUtil::getString("fileTypeFilter"), "translation");
    w.clickItem(w.find("fileSortDirection"));
    settle();
    EXPECT_FALSE(st().isDescending());
    EXPECT_EQ(PrefUtil::getBool("isDesc"), false);
    EXPECT_EQ(in(row(0), "rowName")->property("text").toString(), "Review&nbsp;0");
    w.clickItem(w.find("fileTimeBox"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.find("fileTimeEntry_createTime") != nullptr; }, kFilePageWait));
    w.view().grabWindow();
    w.clickItem(w.find("fileTimeEntry_createTime"));
    settle();
    EXPECT_EQ(st().sortKey(), "createTime");
    EXPECT_EQ(PrefUtil::getString("timeSort"), "createTime");
    EXPECT_EQ(w.find("fileTimeLabel")->property("text").toString(), "创建时间");

    ASSERT_TRUE(QTest::qWaitFor([&] { return eventIds().count("FD2506003001") && eventIds().count("FD2506001001"); },
                                kFilePageWait));
    const std::set<std::string> ids = eventIds();
    for (const char* id : {"FD2506001001", "FD2506002003", "FD2506003001", "FD2506003002"})
        EXPECT_TRUE(ids.count(id)) << id;
    const auto searched = event("FD2506001001");
    EXPECT_TRUE(searched["searchContent"] == "REVIEW" || searched["searchContent"] == "REVIEWzzz" ||
                searched["searchContent"] == "")
        << searched.dump();
}

TEST_F(FilePage, SelectAllTakesPagesAsTheyLoadAndTheBarDeletesThem) {
    generate(50);
    openFromRail();
    EXPECT_EQ(w.find("fileSelectAll")->property("path").toString(), "");  // no box with the pointer away
    w.moveMouse(QuickWindow::box(w.find("fileSelectAll")).center());
    w.clickItem(w.find("fileSelectAll"));
    EXPECT_EQ(st().selectionSize(), 20);
    EXPECT_EQ(w.find("fileHeaderCount")->isVisible(), true);
    scrollToEnd();
    EXPECT_EQ(st().selectionSize(), 40);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.find("barDelete")->isVisible(); }, kFilePageWait));
    EXPECT_FALSE(w.find("barRename")->isVisible());
    EXPECT_TRUE(w.find("barDownload")->isEnabled());
    shot("selection");
    w.clickItem(w.find("fileSelectAll"));
    EXPECT_FALSE(st().hasSelection());

    // Two boxes, then the bar's delete with its confirmation.
    list()->setProperty("contentY", 0);
    settle();
    w.moveMouse(QuickWindow::box(row(0)).center());
    clickAt(row(0), 18);
    clickAt(row(1), 18);
    ASSERT_EQ(st().selectionSize(), 2);
    const QList<int64_t> chosen = st().selectionOrder();
    w.clickItem(w.find("barDelete"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.find("fileDeleteConfirm") && w.find("fileDeleteConfirm")->isVisible(); },
                                kFilePageWait));
    EXPECT_EQ(in(w.find("fileDeleteConfirm"), "confirmTitle")->property("text").toString(), "是否删除：2个所选文件？");
    shot("delete_confirm");
    w.clickItem(w.find("fileDeleteOk"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return st().totalCount() == 48 && !st().isLoading(); }, kFilePageWait));
    for (int64_t id : chosen) EXPECT_FALSE(DatabaseUtil::findProjectById(id));
    EXPECT_FALSE(st().hasSelection());
    ASSERT_TRUE(QTest::qWaitFor([&] { return eventIds().count("FD2506005002"); }, kFilePageWait));
    EXPECT_EQ(event("FD2506005002")["fileNumber"], 2);
}

TEST_F(FilePage, RowMenuRenamesDeletesAndTheRowOpensItsDetail) {
    QList<ProjectInfo> made;
    for (int i = 0; i < 3; ++i) made << addWithFolder();
    openFromRail();
    auto openMenu = [&](int i) {
        w.moveMouse(QuickWindow::box(row(i)).center());
        w.clickItem(in(row(i), "rowMore"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return st().menuOpen(); }, kFilePageWait));
        w.view().grabWindow();
    };
    // A dialog of the page sits in the middle of the window at its content's size.
    auto expectCentred = [&](const char* dialogName) {
        auto* dialog = page()->findChild<QObject*>(dialogName);
        ASSERT_TRUE(dialog) << dialogName;
        auto* content = dialog->property("contentItem").value<QQuickItem*>();
        ASSERT_TRUE(content) << dialogName;
        EXPECT_GE(content->width(), 400) << dialogName;
        EXPECT_GE(content->height(), 150) << dialogName;
        const QPointF centre = QuickWindow::box(content).center();
        EXPECT_NEAR(centre.x(), w.view().width() / 2.0, 0.5) << dialogName;
        EXPECT_NEAR(centre.y(), w.view().height() / 2.0, 0.5) << dialogName;
    };
    openMenu(0);
    EXPECT_EQ(st().menuProjectId(), made[2].id);
    EXPECT_TRUE(w.find("menuSend")->isEnabled());
    EXPECT_TRUE(w.find("menuDownload")->isEnabled());
    shot("menu_open");
    w.clickItem(w.find("popupMenuOutside"));
    EXPECT_FALSE(st().menuOpen());
    EXPECT_EQ(st().menuProjectId(), 0);

    // Rename: refused names keep the dialog open with their warning; a good one is stored trimmed.
    openMenu(0);
    w.clickItem(w.find("menuRename"));
    QQuickItem* field = w.find("fileRenameField");
    ASSERT_TRUE(QTest::qWaitFor([&] { return field && field->isVisible(); }, kFilePageWait));
    EXPECT_EQ(field->property("text").toString(), made[2].fileName);
    shot("rename_dialog");
    expectCentred("fileRenameDialog");
    struct Case {
        QString typed, toast;
    };
    const Case refused[] = {{"a.b", "文件名称不能包含字符\".\",\"*\",\"/\",\"\\\""},
                            {QFileInfo(made[1].path).fileName(), "已存在同名文件。"}};
    for (const Case& c : refused) {
        field->setProperty("text", c.typed);
        w.clickItem(w.find("fileRenameOk"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return toasts().contains(c.toast); }, kFilePageWait))
            << c.toast.toStdString();
        EXPECT_TRUE(field->isVisible());  // the dialog stays
    }
    field->setProperty("text", "");
    type("  周会 ");
    QTest::keyClick(&w.view(), Qt::Key_Return);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return DatabaseUtil::findProjectById(made[2].id)->fileName == "周会"; }, kFilePageWait));
    EXPECT_TRUE(QTest::qWaitFor([&] { return toasts().contains("文件名修改成功"); }, kFilePageWait));
    EXPECT_EQ(st().model().find(made[2].id)->fileName, "周会");

    // Delete from the menu, with its confirmation.
    openMenu(1);
    w.clickItem(w.find("menuDelete"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return w.find("fileDeleteOk") && w.find("fileDeleteOk")->isVisible(); }, kFilePageWait));
    EXPECT_EQ(in(w.find("fileDeleteConfirm"), "confirmTitle")->property("text").toString(),
              "是否删除：“" + made[1].fileName + "”？");
    expectCentred("fileDeleteDialog");
    w.clickItem(w.find("fileDeleteOk"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return st().totalCount() == 2 && !st().isLoading(); }, kFilePageWait));
    // The folder follows the rows once their deletion is on the disk.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QDir(made[1].path).exists(); }, kFilePageWait));

    // A tap on the row opens its detail screen.
    settle();
    clickAt(row(0), 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return router->current() == "/detailTranscribe"; }, kFilePageWait));
    EXPECT_EQ(router->stack(), QStringList{"/detailTranscribe"});

    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return eventIds().count("FD2507001001") && eventIds().count("FD2506004003") &&
                   eventIds().count("FD2506004002");
        },
        kFilePageWait));
    EXPECT_EQ(event("FD2506004002")["newFileName"], "周会");
    EXPECT_EQ(event("FD2506004003")["fileId"], made[1].fileId.toStdString());
    EXPECT_EQ(event("FD2507001001")["fileId"], made[2].fileId.toStdString());
    EXPECT_EQ(event("FD2507001001")["fileType"], "录音转写");
}

// The questions asked while a copy of the project runs close by each of their buttons and by
// their close icon; only "删除" deletes, and only "继续重命名" goes on to the name dialog.
TEST_F(FilePage, TheQuestionsAboutARunningCopyCloseByEachOfTheirButtons) {
    ProjectInfo copying = addWithFolder();
    copying.transferProgress = 1;
    DatabaseUtil::updateProject(copying);
    openFromRail();
    QObject* question = page()->findChild<QObject*>("fileTransferDialog");
    ASSERT_TRUE(question);
    auto shown = [](QObject* dialog) { return dialog->property("opened").toBool(); };
    struct Case {
        const char* name;
        bool rename;         // the rename question, else the delete question
        const char* button;  // in the question's frame
        bool deletes, asksName;
    };
    const Case cases[] = {
        {"delete, close icon", false, "dialogCloseButton", false, false},
        {"delete, cancel", false, "dialogAction0", false, false},
        {"rename, close icon", true, "dialogCloseButton", false, false},
        {"rename, cancel", true, "dialogAction0", false, false},
        {"rename, continue", true, "dialogAction1", false, true},
        {"delete, delete", false, "dialogAction1", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.rename)
            shared().renameFromRow(copying.id);
        else
            shared().deleteFromRow(copying.id);
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown(question); }, kFilePageWait));
        w.view().grabWindow();
        w.clickItem(in(question->property("contentItem").value<QQuickItem*>(), c.button));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !question->property("visible").toBool(); }, kFilePageWait));
        QObject* nameDialog = page()->findChild<QObject*>("fileRenameDialog");
        const bool asked = QTest::qWaitFor([&] { return shown(nameDialog); }, c.asksName ? kFilePageWait : 0);
        EXPECT_EQ(asked, c.asksName);
        if (asked) {
            w.clickItem(w.find("fileRenameCancel"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !nameDialog->property("visible").toBool(); }, kFilePageWait));
        }
        EXPECT_EQ(
            QTest::qWaitFor([&] { return !DatabaseUtil::findProjectById(copying.id); }, c.deletes ? kFilePageWait : 0),
            c.deletes);
    }
}

// The export through the window's own folder dialog, its progress card and success box; the copy
// to the recorder from the row menu without a recorder.
TEST_F(FilePage, RowMenuExportsThroughTheFolderDialogAndSendsToTheRecorder) {
    ProjectInfo made = addWithFolder();
    const QByteArray audio(123'457, '\x3c');
    addFile(made, "a_mono.wav", audio, "audio", "mono_wav");
    addFile(made, "orig.json", Segment::encodeDocument({Segment{QString("转写内容"), {}}}), "json", "ast_original");
    const QString target = temp_.filePath("exported");
    QDir().mkpath(target);
    openFromRail();

    bool asked = false;
    auto c = QObject::connect(DownloadUtil::instance(), &DownloadUtil::folderRequested, [&] { asked = true; });
    shared().exportFromRow(made.id, "download_all");
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked; }, kFilePageWait));
    QObject::disconnect(c);
    // The window's folder dialog answers through the export's bridge.
    ASSERT_TRUE(w.find("exportHost")->findChild<QObject*>("exportFolderDialog"));
    DownloadUtil::instance()->folderChosen(QUrl::fromLocalFile(target));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.find("exportSuccess"); }, kFilePageWait));
    shot("export_success");
    const QString folder = target + "/" + made.fileName;
    QFile wav(folder + "/a_mono.wav"), txt(folder + "/" + made.fileName + ".txt");
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly) && txt.open(QIODevice::ReadOnly));
    EXPECT_EQ(wav.readAll(), audio);
    EXPECT_EQ(txt.readAll(), QString("转写内容").toUtf8());
    EXPECT_EQ(PlainPreferences::getString(DownloadUtil::kLastFolderKey), target);
    // The success box leaves by itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.find("exportSuccess"); }, kFilePageWait));

    // The progress card of a running export.
    DownloadUtil::instance()->setProgress(true, 42);
    w.view().grabWindow();
    EXPECT_TRUE(w.find("exportProgress")->isVisible());
    shot("export_progress");
    DownloadUtil::instance()->setProgress(false, 0);

    // The copy to the recorder from the menu: without a recorder the queued copy says so.
    w.moveMouse(QuickWindow::box(row(0)).center());
    w.clickItem(in(row(0), "rowMore"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return st().menuOpen(); }, kFilePageWait));
    w.clickItem(w.find("menuSend"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return toasts().contains("请先连接设备"); }, kFilePageWait));
    EXPECT_EQ(DatabaseUtil::findProjectById(made.id)->transferProgress, 0);

    ASSERT_TRUE(QTest::qWaitFor([&] { return eventIds().count("FD2506004001") && eventIds().count("FD2506006001"); },
                                kFilePageWait));
    EXPECT_EQ(event("FD2506004001")["fileType"], "音频+文档");
    EXPECT_EQ(event("FD2506006001")["fileId"], made.fileId.toStdString());
}

// The desktop's folder dialog itself, driven as a user drives it: offscreen there is no native
// dialog, so the window shows Qt's own, which opens at the last export folder. Picking a folder
// and Open exports into it; Cancel and Escape export nothing and show no success.
TEST_F(FilePage, TheFolderDialogIsDrivenByClicksAndKeys) {
    ProjectInfo made = addWithFolder();
    const QByteArray audio(5000, '\x5a');
    addFile(made, "a_mono.wav", audio, "audio", "mono_wav");
    const QString parent = temp_.filePath("exports"), target = parent + "/chosen";
    ASSERT_TRUE(QDir().mkpath(target));
    openFromRail();

    auto button = [&](const QString& text) { return dialogButton(text); };
    struct Case {
        const char* name;
        std::function<void()> answer;
        bool exported;
    };
    const Case cases[] = {
        {"a folder clicked, then Open",
         [&] {
             QQuickItem* entry = nullptr;
             ASSERT_TRUE(QTest::qWaitFor(
                 [&] { return (entry = w.find("folderDialogDelegate0")) && entry->isVisible(); }, kFilePageWait));
             w.view().grabWindow();
             w.clickItem(entry);
             QObject* dialog = w.find("exportHost")->findChild<QObject*>("exportFolderDialog");
             ASSERT_TRUE(QTest::qWaitFor(
                 [&] { return dialog->property("selectedFolder").toUrl().toLocalFile() == target; }, kFilePageWait))
                 << dialog->property("selectedFolder").toUrl().toString().toStdString();
             w.view().grabWindow();
             w.clickItem(button("Open"));
         },
         true},
        {"Cancel", [&] { w.clickItem(button("Cancel")); }, false},
        {"Escape", [&] { QTest::keyClick(&w.view(), Qt::Key_Escape); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(target).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(target));
        PlainPreferences::setString(DownloadUtil::kLastFolderKey, parent);
        bool ended = false, succeeded = false;
        auto watch = QObject::connect(DownloadUtil::instance(), &DownloadUtil::exportEnded, [&](bool ok) {
            ended = true;
            succeeded = ok;
        });
        shared().exportFromRow(made.id, "download_audio");
        ASSERT_TRUE(QTest::qWaitFor([&] { return button("Cancel") != nullptr; }, kFilePageWait));
        w.view().grabWindow();
        shot(QString("folder_dialog_") + (c.exported ? "open" : "cancel"));
        c.answer();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !button("Cancel"); }, kFilePageWait));
        if (c.exported) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, kFilePageWait));
            EXPECT_TRUE(succeeded);
            QFile wav(target + "/" + made.fileName + "/a_mono.wav");
            ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
            EXPECT_EQ(wav.readAll(), audio);
            EXPECT_EQ(PlainPreferences::getString(DownloadUtil::kLastFolderKey), target);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !w.find("exportSuccess"); }, kFilePageWait));
        } else {
            // (The next case's dialog opening shows that the picker was freed.)
            ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, kFilePageWait));
            EXPECT_FALSE(succeeded);
            EXPECT_FALSE(w.find("exportSuccess"));
            EXPECT_TRUE(QDir(target).isEmpty());
            EXPECT_EQ(PlainPreferences::getString(DownloadUtil::kLastFolderKey), parent);
            EXPECT_TRUE(toasts().isEmpty());
            EXPECT_TRUE(QTest::qWaitFor([&] { return qtDialogsInWindow() == 0; }, kFilePageWait))
                << qtDialogsInWindow();
        }
        QObject::disconnect(watch);
    }
    // Freed after Escape too.
    shared().exportFromRow(made.id, "download_audio");
    ASSERT_TRUE(QTest::qWaitFor([&] { return button("Cancel") != nullptr; }, kFilePageWait));
    w.clickItem(button("Cancel"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !button("Cancel"); }, kFilePageWait));
}

// Qt's own folder dialog (offscreen there is no desktop chooser) takes the folder it shows unless
// a subfolder is selected: with no subfolder Open works, with subfolders none is taken unasked,
// a clicked subfolder is taken, and a folder entered by a double click is the one shown then. Each
// dialog goes when its export has its answer.
TEST_F(FilePage, TheFallbackFolderDialogTakesTheFolderShownUnlessASubfolderIsSelected) {
    ProjectInfo made = addWithFolder();
    addFile(made, "a_mono.wav", QByteArray(3000, '\x21'), "audio", "mono_wav");
    openFromRail();
    enum class Action { None, Click, DoubleClick };
    struct Case {
        const char* name;
        QStringList subfolders;
        Action action;
        QString picked;  // relative to the folder the dialog opens at
    } cases[] = {
        {"no subfolder, Open", {}, Action::None, ""},
        {"subfolders, Open without a choice", {"alpha", "beta"}, Action::None, ""},
        {"subfolders, the second clicked", {"alpha", "beta"}, Action::Click, "beta"},
        {"subfolders, the second entered", {"alpha", "beta"}, Action::DoubleClick, "beta"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString start = temp_.filePath(QString("pick%1").arg(++n));
        for (const QString& sub : c.subfolders) ASSERT_TRUE(QDir().mkpath(start + "/" + sub));
        ASSERT_TRUE(QDir().mkpath(start));
        PlainPreferences::setString(DownloadUtil::kLastFolderKey, start);
        shared().exportFromRow(made.id, "download_audio");
        QObject* dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                dialog = w.find("exportHost")->findChild<QObject*>("exportFolderDialog");
                return dialog && dialogButton("Open");
            },
            kFilePageWait));
        // The folder's rows are listed before the user acts.
        QQuickItem* rows = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                rows = folderList();
                return rows && rows->property("count").toInt() == c.subfolders.size() &&
                       std::all_of(c.subfolders.begin(), c.subfolders.end(),
                                   [&](const QString& name) { return folderRow(name) != nullptr; });
            },
            kFilePageWait));
        w.view().grabWindow();
        if (c.action == Action::None && c.subfolders.isEmpty()) shot("fallback_folder_dialog_empty");
        if (c.action == Action::None && !c.subfolders.isEmpty()) {
            EXPECT_EQ(rows->property("currentIndex").toInt(), -1) << "a subfolder is marked unasked";
            shot("fallback_folder_dialog");
        }
        if (c.action != Action::None) {
            // Found by its name, not by its place in the list.
            QQuickItem* second = folderRow("beta");
            ASSERT_TRUE(second);
            if (c.action == Action::Click) {
                w.clickItem(second);
            } else {
                QTest::mouseDClick(&w.view(), Qt::LeftButton, {}, QuickWindow::box(second).center().toPoint());
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] { return dialog->property("currentFolder").toUrl().toLocalFile() == start + "/beta"; },
                    kFilePageWait));
            }
            w.view().grabWindow();
            if (c.action == Action::Click) shot("fallback_folder_dialog_subfolder");
        }
        ASSERT_TRUE(openAndAwaitExport());
        const QString picked = QDir::cleanPath(start + "/" + c.picked);
        EXPECT_TRUE(QFile::exists(picked + "/" + made.fileName + "/a_mono.wav"));
        QStringList exported;
        QDirIterator it(start, {"a_mono.wav"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) exported << QDir(start).relativeFilePath(it.next());
        EXPECT_EQ(exported.size(), 1) << exported.join(", ").toStdString();
        EXPECT_EQ(PlainPreferences::getString(DownloadUtil::kLastFolderKey).value_or("").toStdString(),
                  picked.toStdString());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialogButton("Open") && !w.find("exportSuccess"); }, kFilePageWait));
        // Qt's dialog goes with its FolderDialog, not left in the window for each export.
        EXPECT_TRUE(QTest::qWaitFor([&] { return qtDialogsInWindow() == 0; }, kFilePageWait)) << qtDialogsInWindow();
    }
}

// After going up a level with the path bar (its up button, or the crumb of the folder above) no
// row is marked, as after entering a folder: Open takes the folder shown. A folder clicked then is
// marked and taken; a folder entered by a double click is the one shown and taken.
TEST_F(FilePage, TheFallbackFolderDialogMarksNoRowAfterGoingUp) {
    ProjectInfo made = addWithFolder();
    addFile(made, "a_mono.wav", QByteArray(2000, '\x33'), "audio", "mono_wav");
    openFromRail();
    enum class Up { Button, Crumb };
    enum class Then { Open, ClickThenOpen, EnterThenOpen };
    struct Case {
        const char* name;
        Up up;
        Then then;
        QString picked;  // relative to the folder above the one the dialog opens at
    } cases[] = {
        {"up button, Open", Up::Button, Then::Open, ""},
        {"crumb of the folder above, Open", Up::Crumb, Then::Open, ""},
        {"up, a folder clicked, Open", Up::Button, Then::ClickThenOpen, "zeta"},
        {"up, a folder entered, Open", Up::Button, Then::EnterThenOpen, "zeta"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The dialog opens in "inner", the second of three folders.
        const QString aboveName = QString("up%1").arg(++n), above = temp_.filePath(aboveName);
        for (const char* sub : {"alpha", "inner/one", "inner/two", "zeta/deep"})
            ASSERT_TRUE(QDir().mkpath(above + "/" + sub));
        PlainPreferences::setString(DownloadUtil::kLastFolderKey, above + "/inner");
        shared().exportFromRow(made.id, "download_audio");
        QObject* dialog = nullptr;
        QQuickItem* pathBar = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                dialog = w.find("exportHost")->findChild<QObject*>("exportFolderDialog");
                const auto bars = itemsOf(w.view().contentItem(), "QQuickFolderBreadcrumbBar");
                pathBar = bars.isEmpty() ? nullptr : bars.first();
                return dialog && pathBar && pathBar->isVisible() && folderRow("two");
            },
            kFilePageWait));
        w.view().grabWindow();
        if (c.up == Up::Button) {
            w.clickItem(pathBar->property("upButton").value<QQuickItem*>());
        } else {
            QQuickItem* crumb = nullptr;
            for (QQuickItem* button : itemsOf(pathBar, "QQuickAbstractButton"))
                if (button->isVisible() && button->property("text") == aboveName) crumb = button;
            ASSERT_TRUE(crumb);
            w.clickItem(crumb);
        }
        // The folder above is shown with its three folders, none of them marked.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return dialog->property("currentFolder").toUrl().toLocalFile() == above && folderList() &&
                       folderList()->property("count").toInt() == 3 && folderRow("alpha") && folderRow("inner") &&
                       folderRow("zeta");
            },
            kFilePageWait))
            << dialog->property("currentFolder").toUrl().toString().toStdString();
        w.view().grabWindow();
        EXPECT_EQ(folderList()->property("currentIndex").toInt(), -1) << "a folder is marked after going up";
        for (const char* name : {"alpha", "inner", "zeta"})
            EXPECT_FALSE(folderRow(name)->property("highlighted").toBool()) << name << " is marked";
        if (c.then == Then::Open)
            shot(QString("fallback_folder_dialog_up_") + (c.up == Up::Button ? "button" : "crumb"));

        if (c.then == Then::ClickThenOpen) {
            w.clickItem(folderRow("zeta"));
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return dialog->property("selectedFolder").toUrl().toLocalFile() == above + "/zeta"; },
                kFilePageWait));
            w.view().grabWindow();
            EXPECT_TRUE(folderRow("zeta")->property("highlighted").toBool());
        } else if (c.then == Then::EnterThenOpen) {
            QTest::mouseDClick(&w.view(), Qt::LeftButton, {}, QuickWindow::box(folderRow("zeta")).center().toPoint());
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    return dialog->property("currentFolder").toUrl().toLocalFile() == above + "/zeta" &&
                           folderRow("deep");
                },
                kFilePageWait));
            w.view().grabWindow();
            EXPECT_EQ(folderList()->property("currentIndex").toInt(), -1);
            EXPECT_FALSE(folderRow("deep")->property("highlighted").toBool());
        }
        ASSERT_TRUE(openAndAwaitExport());
        const QString picked = QDir::cleanPath(above + "/" + c.picked);
        QStringList exported;
        QDirIterator it(above, {"a_mono.wav"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) exported << it.next();
        EXPECT_EQ(exported, QStringList{picked + "/" + made.fileName + "/a_mono.wav"})
            << exported.join(", ").toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialogButton("Open") && !w.find("exportSuccess"); }, kFilePageWait));
    }
}

// Where the window's folder dialog opens: the stored folder, else (the stored folder gone, or none
// stored and no Downloads folder) the home folder, never the program's working folder or the
// dialog's previous folder.
TEST_F(FilePage, TheFolderDialogOpensAtTheStoredFolderOrHome) {
    ProjectInfo made = addWithFolder();
    const QString stored = temp_.filePath("stored");
    ASSERT_TRUE(QDir().mkpath(stored));
    ASSERT_FALSE(QDir(QDir::homePath() + "/Downloads").exists());
    DownloadUtil::resetDefaultFolderForTest();
    openFromRail();
    struct Case {
        const char* name;
        std::optional<QString> stored;
        QString opensAt;
    } cases[] = {
        {"the stored folder", stored, stored},
        {"the stored folder is gone", temp_.filePath("gone"), QDir::homePath()},
        {"nothing stored, no Downloads", std::nullopt, QDir::homePath()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored)
            PlainPreferences::setString(DownloadUtil::kLastFolderKey, *c.stored);
        else
            PlainPreferences::remove(DownloadUtil::kLastFolderKey);
        bool ended = false;
        auto watch = QObject::connect(DownloadUtil::instance(), &DownloadUtil::exportEnded, [&] { ended = true; });
        shared().exportFromRow(made.id, "download_audio");
        QObject* dialog = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                dialog = w.find("exportHost")->findChild<QObject*>("exportFolderDialog");
                return dialog && dialog->property("visible").toBool();
            },
            kFilePageWait));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return QDir::cleanPath(dialog->property("currentFolder").toUrl().toLocalFile()) ==
                       QDir::cleanPath(c.opensAt);
            },
            kFilePageWait))
            << dialog->property("currentFolder").toUrl().toString().toStdString();
        QMetaObject::invokeMethod(dialog, "reject");
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, kFilePageWait));
        QObject::disconnect(watch);
    }
}

// The bar's download with one project selected: an 88 x 24 box whose menu opens at its left edge
// with the kinds the project offers, chosen with the pointer. Like every pop-up menu it takes no
// keys: the box is no Tab stop, and Escape, the arrows and Return leave the open menu as it is.
TEST_F(FilePage, TheBarsDownloadForOneProjectIsAMenuOfItsKinds) {
    struct FolderAnswer : FolderPicker {
        QString folder;
        QFuture<std::optional<QString>> pickFolder(const std::optional<QString>&) override {
            return QtFuture::makeReadyFuture(std::optional<QString>(folder));
        }
    };
    auto picker = std::make_shared<FolderAnswer>();
    picker->folder = temp_.filePath("bar");
    DownloadUtil::setFolderPicker(picker);
    const std::shared_ptr<void> restorePicker(nullptr, [](void*) { DownloadUtil::setFolderPicker(nullptr); });
    auto made = [&](const QString& name, const QString& summary, const QDateTime& time) {
        ProjectInfo p = add(name, time, "transcribe", summary);
        EXPECT_TRUE(QDir().mkpath(p.path));
        addFile(p, "a_mono.wav", QByteArray(4000, '\x11'), "audio", "mono_wav");
        if (!summary.isEmpty())
            addFile(p, "orig.json", Segment::encodeDocument({Segment{summary, {}}}), "json", "ast_original");
        return p;
    };
    const ProjectInfo full = made("full", "摘要", store_test::shanghai(2025, 3, 1, 9, 0));
    const ProjectInfo bare = made("bare", "", store_test::shanghai(2025, 3, 1, 9, 1));
    openFromRail();

    auto rowOf = [&](const ProjectInfo& p) -> QQuickItem* {
        for (int i = 0; QQuickItem* r = row(i); ++i)
            if (r->property("projectId").toLongLong() == p.id) return r;
        return nullptr;
    };
    auto exported = [&] {
        QStringList out;
        QDirIterator it(picker->folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) out << QDir(picker->folder).relativeFilePath(it.next());
        out.sort();
        return out;
    };
    auto panel = [&] { return w.find("popupMenuPanel"); };
    struct Case {
        const char* name;
        const ProjectInfo& project;
        QStringList labels;
        int row;  // the row clicked
        QStringList files;
    } cases[] = {
        {"audio and document", full, {"音频+文档", "音频", "文档"}, 0, {"full", "full/a_mono.wav", "full/full.txt"}},
        {"audio", full, {"音频+文档", "音频", "文档"}, 1, {"full", "full/a_mono.wav"}},
        {"document", full, {"音频+文档", "音频", "文档"}, 2, {"full", "full/full.txt"}},
        {"no transcript: audio only", bare, {"音频"}, 0, {"bare", "bare/a_mono.wav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(picker->folder).removeRecursively();
        QDir().mkpath(picker->folder);
        settle();
        QQuickItem* r = rowOf(c.project);
        ASSERT_TRUE(r);
        w.moveMouse(QuickWindow::box(r).center());
        clickAt(r, 18);
        ASSERT_EQ(st().selectionSize(), 1);
        QQuickItem* box = w.find("barDownloadOne");
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return box->isVisible() && !w.find("barDownload")->isVisible(); }, kFilePageWait));
        w.view().grabWindow();  // the bar's row places the box once it is drawn
        EXPECT_EQ(QuickWindow::box(box).size(), QSizeF(88, 24));
        if (&c == &cases[0]) shot("bar_download_one");

        EXPECT_FALSE(box->property("activeFocusOnTab").toBool());

        bool ended = false;
        auto watch = QObject::connect(DownloadUtil::instance(), &DownloadUtil::exportEnded, [&] { ended = true; });
        const QString kind = FileTexts::exportKinds(c.labels.size() == 1)[c.row];
        w.clickItem(box);
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel(); },
                                    kFilePageWait));  // the first menu is slow to make under the sanitizers
        // Keys change nothing: the menu stays open, no row is chosen, the selection stays.
        for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Down, Qt::Key_Up, Qt::Key_Return, Qt::Key_Space})
            QTest::keyClick(&w.view(), key);
        QCoreApplication::processEvents();
        EXPECT_TRUE(panel());
        EXPECT_TRUE(w.find("barDownloadMenu")->property("isOpen").toBool());
        EXPECT_FALSE(ended);
        EXPECT_EQ(st().selectionSize(), 1);
        EXPECT_TRUE(kit_testing::findItems(panel(), "focusRing").isEmpty());
        w.view().grabWindow();
        // At the box's left edge, 39 px a row, the project's kinds.
        EXPECT_EQ(QuickWindow::box(panel()).left(), QuickWindow::box(box).left());
        EXPECT_EQ(panel()->height(), 39 * c.labels.size());
        QStringList labels;
        for (QQuickItem* label : kit_testing::findItems(panel(), "menuItemLabel"))
            labels << label->property("text").toString();
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(st().selectionSize(), 1);
        if (c.labels.size() == 3 && c.row == 0) shot("bar_download_menu");
        w.clickItem(w.find("barDownloadItem_" + kind));
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, kFilePageWait));
        QObject::disconnect(watch);
        EXPECT_FALSE(panel());
        EXPECT_FALSE(st().menuOpen());
        EXPECT_EQ(exported(), c.files);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !st().hasSelection(); }, kFilePageWait));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !w.find("exportSuccess"); }, kFilePageWait));
    }
}

TEST_F(FilePage, NoProjectsShowTheEmptyState) {
    openFromRail();
    EXPECT_TRUE(w.find("fileEmpty")->isVisible());
    EXPECT_FALSE(w.find("fileList")->isVisible());
    EXPECT_EQ(w.find("fileCount")->property("text").toString(), AppLocalizations::current().fileTotal(0));
    shot("empty");
}

// The row of a recording whose transcript is too large to read says so, as its detail screen does;
// so does the row of one whose transcript a start could not recover.
TEST_F(FilePage, ARowWhoseTranscriptIsTooLargeSaysSo) {
    ProjectInfo p = addWithFolder();
    addFile(p, "p_ast_original.json", "[]", "json", "ast_original");
    ASSERT_TRUE(QFile::resize(QDir(p.path).filePath("p_ast_original.json"), TranscriptReader::kMaxBytes + 1));
    p.fileName = "长会议";
    p.complete = true;
    DatabaseUtil::updateProject(p);
    ProjectInfo lost = addWithFolder();
    QFile unread(QDir(lost.path).filePath("p_ast_original.unread.journal"));
    ASSERT_TRUE(unread.open(QIODevice::WriteOnly));
    lost.fileName = "中断的会议";
    lost.complete = true;
    DatabaseUtil::updateProject(lost);
    add("短会议", store_test::shanghai(2025, 3, 1, 9, 0));
    openFromRail();
    auto summaryOf = [&](int64_t id) {
        for (int i = 0; i < st().model().rows().size(); ++i)
            if (st().model().rows()[i].id == id) return in(row(i), "rowSummary")->property("text").toString();
        return QString("(not listed)");
    };
    ASSERT_TRUE(row(0) && row(1) && row(2));
    EXPECT_EQ(summaryOf(p.id), AppLocalizations::current().transcriptTooLarge);
    EXPECT_EQ(summaryOf(lost.id), AppLocalizations::current().transcriptNotRecovered);
    for (const ProjectInfo& other : st().model().rows())
        if (other.id != p.id && other.id != lost.id) EXPECT_EQ(summaryOf(other.id), "暂无转写");
    shot("row_transcript_too_large");
}
