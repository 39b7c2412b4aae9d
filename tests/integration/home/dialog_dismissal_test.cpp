// Every dialog the program shows, opened through its own caller in the real root view: Escape does
// exactly what a click outside does. The dialogs a click outside closes close on Escape too, and
// nothing else happens; the others stay open with what was typed into them, and answer nothing.
#include <QTest>

#include "components/policy/policy_dialog.h"
#include "home_fixture.h"
#include "pages/file/file_logic.h"
#include "quick_fixture.h"
#include "router/app_frame.h"
#include "utils/dialog_utils.h"
#include "utils/project_file_util.h"

using home_test::HomeTest;
using kit_testing::QuickWindow;
using testing_support::waitUntil;

namespace {

// Passes everything on to the window's overlay and notes each answer a shared dialog gives.
class AnswerRecorder : public app::OverlayPresenter {
public:
    AnswerRecorder() : inner_(current()) { install(this); }
    ~AnswerRecorder() override { uninstall(this); }
    void showToast(const app::ToastRequest& request) override {
        if (inner_) inner_->showToast(request);
    }
    void openDialog(int id, const app::DialogRequest& request, std::function<void(app::DialogAnswer)> answer) override {
        if (!inner_) return;
        inner_->openDialog(id, request, [this, answer = std::move(answer)](app::DialogAnswer a) {
            ++answers;
            answer(a);
        });
    }
    void closeDialog(int id) override {
        if (inner_) inner_->closeDialog(id);
    }
    int answers = 0;

private:
    OverlayPresenter* inner_;
};

class DialogDismissal : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        window_ = std::make_unique<QuickWindow>();
        ASSERT_TRUE(window_->load("import Tallivox\nMain {}"));
        recorder_ = std::make_unique<AnswerRecorder>();
    }
    void TearDown() override {
        recorder_.reset();
        window_.reset();
        HomeTest::TearDown();
    }
    QuickWindow& w() { return *window_; }
    bool visible(const QString& name) {
        QQuickItem* item = w().find(name);
        return item && item->isVisible();
    }
    // Replaces the stack with the route and waits until its page has come in and the page it
    // replaced is gone. A route already shown stays as it is (a second page of the route would
    // answer its controller's dialog requests too).
    void go(const QString& route, const QVariant& arguments = {}) {
        if (app::AppRouter::instance()->current() == route) return;
        if (arguments.isValid())
            app::AppRouter::instance()->replaceAll(route, arguments);
        else
            app::AppRouter::instance()->replaceAll(route);
        QQuickItem* stack = w().find("routeStack");
        ASSERT_TRUE(waitUntil(
            [&] {
                return app::AppRouter::instance()->current() == route && stack->property("currentItem").isValid() &&
                       !stack->property("busy").toBool();
            },
            5000));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        w().view().grabWindow();
    }
    void click(const QString& name) {
        QQuickItem* item = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (item = w().find(name)) && item->isVisible(); }, 5000))
            << name.toStdString();
        w().view().grabWindow();
        w().clickItem(item);
    }
    // The shown popup (a dialog or the device popup) of this name, or nullptr. The root view's
    // item is the content item's child item, not its child object.
    QObject* popup(const QString& name) {
        for (QQuickItem* top : w().view().contentItem()->childItems())
            for (QObject* o : top->findChildren<QObject*>(name))
                if (o->property("visible").toBool()) return o;
        return nullptr;
    }
    bool isOpen(const QString& name) {
        QObject* p = popup(name);
        return p && p->property("opened").toBool();
    }
    QQuickItem* inside(const QString& popupName, const QString& item) {
        QObject* p = popup(popupName);
        return p ? kit_testing::findItem(p->property("contentItem").value<QQuickItem*>(), item) : nullptr;
    }
    // What the program would show of a dialog's answer: the stored projects, the last telemetry
    // event, the route and the shared dialogs' answers.
    QString effects() {
        return QString("%1 projects | event %2 | %3 | %4 answers")
            .arg(projects().size())
            .arg(app::LogReportUtils::lastEventId(), app::AppRouter::instance()->current())
            .arg(recorder_->answers);
    }

    std::unique_ptr<QuickWindow> window_;
    std::unique_ptr<AnswerRecorder> recorder_;
};

enum class Way { Escape, ClickOutside };

struct Outcome {
    bool closed = false;
    bool nothingElse = false;  // nothing happened but the closing
    bool textKept = true;
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    return out << (o.closed ? "closed" : "kept") << (o.nothingElse ? "" : ", with effects")
               << (o.textKept ? "" : ", typed text lost");
}

}  // namespace

TEST_F(DialogDismissal, EscapeDoesWhatAClickOutsideDoesForEveryDialog) {
    app::UserInfo::instance().phone = "13800000000";
    auto& first = recorder();
    auto& second = recorder();
    ASSERT_TRUE(attach(qpath(first)));
    ASSERT_TRUE(attach(qpath(second)));
    const app::ProjectInfo plain = project(pcm(3200), "会议");
    app::ProjectInfo copying = project(pcm(3200), "传输中");
    copying.transferProgress = 1;
    app::DatabaseUtil::updateProject(copying);
    auto fileLogic = [] { return app::Registry::find<app::FileLogic>(); };
    auto onHome = [&] { go("/home"); };
    auto onFile = [&] {
        go("/file");
        ASSERT_TRUE(fileLogic());
    };

    struct Case {
        const char* name;
        std::function<void()> route;  // the screen the dialog is shown on
        std::function<void()> open;
        QString popup;  // the dialog's (or popup's) objectName
        bool closedByClickOutside;
        QString ownClose;  // for a dialog that stays: the control it closes with (empty: none)
        QString field;     // a field whose text must outlive a dialog that stays
    };
    const QList<Case> cases = {
        // The catalogue, shown by services and screens through its show calls: none closes.
        {"usb break",
         onHome,
         [] { app::DialogUtils::showUsbBreakDialog([] {}); },
         "sharedDialog",
         false,
         "dialogCloseButton",
         {}},
        {"logout",
         onHome,
         [] { app::DialogUtils::showLogoutDialog([] {}); },
         "sharedDialog",
         false,
         "dialogCloseButton",
         {}},
        {"user guide", onHome, [&] { click("usageGuide"); }, "sharedDialog", false, "guideClose", {}},
        {"agreement consent",
         onHome,
         [] { app::DialogUtils::showAgreementDialog([] {}); },
         "sharedDialog",
         false,
         "dialogCloseButton",
         {}},
        {"name clash",
         onHome,
         [] { app::DialogUtils::showCommonDialog("clash", {}, {}, {}); },
         "sharedDialog",
         false,
         "dialogCloseButton",
         {}},
        {"exit during a copy",
         onHome,
         [] { app::DialogUtils::showAppExitWhenTransFileDialog(); },
         "sharedDialog",
         false,
         "dialogCloseButton",
         {}},
        {"feedback", onHome,
         [] {
             app::DialogUtils::showFeedbackDialog(
                 [](const QString&, const QString&, const QString&) { return QtFuture::makeReadyFuture(false); });
         },
         "sharedDialog", false, "feedbackClose", "contentInput"},
        {"update window",
         onHome,
         [] {
             app::DialogUtils::openUpdateWindow(QVariantMap{{"newAppVerName", "2.0"}}, {});
         },
         "sharedDialog",
         false,
         "windowSecondary",
         {}},
        {"update notice",
         onHome,
         [] { app::DialogUtils::showUpdateNotice("2.0", "notes", [](const app::DialogUtils::Action&) {}); },
         "sharedDialog",
         false,
         "dialogCloseButton",
         {}},
        {"forced update",
         onHome,
         [] { app::DialogUtils::showForceUpdateDialog([] {}); },
         "sharedDialog",
         false,
         {},
         {}},
        {"agreement viewer",
         onHome,
         [] { app::PolicyDialog::show("pc-service-agreement", "服务协议", true); },
         "sharedDialog",
         false,
         "policyClose",
         {}},
        // The project list's dialogs: the confirmations and the name dialog close, the questions
        // about a running copy do not.
        {"delete confirmation",
         onFile,
         [&] { fileLogic()->deleteFromRow(plain.id); },
         "fileDeleteDialog",
         true,
         {},
         {}},
        {"rename", onFile, [&] { fileLogic()->renameFromRow(plain.id); }, "fileRenameDialog", true, {}, {}},
        {"delete while copying",
         onFile,
         [&] { fileLogic()->deleteFromRow(copying.id); },
         "fileTransferDialog",
         false,
         "dialogCloseButton",
         {}},
        {"rename while copying",
         onFile,
         [&] { fileLogic()->renameFromRow(copying.id); },
         "fileTransferDialog",
         false,
         "dialogCloseButton",
         {}},
        // A detail screen's delete confirmation closes.
        {"detail delete",
         [&] { go("/detailTranscribe", QVariantList{QVariant::fromValue<qlonglong>(plain.id)}); },
         [&] { click("deleteButton"); },
         "deleteDialog",
         true,
         {},
         {}},
        // The developer page's loopback dialog closes.
        {"loopback", [&] { go("/development"); }, [&] { click("loopbackRow"); }, "loopbackDialog", true, {}, {}},
        // The device popup and the switch dialog close.
        {"device popup",
         onHome,
         [&] { click(QString("navIcon%1").arg(int(app::RailEntry::Device))); },
         "deviceView",
         true,
         {},
         {}},
        {"switch dialog",
         onHome,
         [&] {
             click(QString("navIcon%1").arg(int(app::RailEntry::Device)));
             click("deviceViewSwitchLink");
         },
         "multiDeviceModal",
         true,
         {},
         {}},
        // The recording screen's exit question closes (the recording goes on).
        {"recording exit",
         [&] {
             if (app::AppRouter::instance()->current() == "/recordTranscribe") return;
             const app::ProjectInfo p = app::ProjectFileUtil::initProjectInfo("transcribe", "media", QString("cn"));
             go("/recordTranscribe", QVariantList{QVariant::fromValue<qlonglong>(p.id), false, QString("media")});
             ASSERT_TRUE(waitUntil([&] { return visible("recordContent"); }, 5000));
         },
         [&] { click("backButton"); },
         "exitDialog",
         true,
         {},
         {}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome outcomes[2];
        for (Way way : {Way::Escape, Way::ClickOutside}) {
            SCOPED_TRACE(way == Way::Escape ? "Escape" : "click outside");
            c.route();
            c.open();
            ASSERT_TRUE(waitUntil([&] { return isOpen(c.popup); }, 5000));
            if (!c.field.isEmpty()) {
                QQuickItem* field = inside(c.popup, c.field);
                ASSERT_TRUE(field);
                w().clickItem(field);
                for (char ch : std::string("still here")) QTest::keyClick(&w().view(), ch);
                ASSERT_EQ(field->property("text"), "still here");
            }
            const QString before = effects();

            if (way == Way::Escape)
                QTest::keyClick(&w().view(), Qt::Key_Escape);
            else
                w().click(QPointF(20, 680));  // on the rail's lower end, beside every dialog
            settle();
            w().view().grabWindow();
            if (QString(c.name) == "feedback" && way == Way::Escape) w().screenshot("feedback_after_escape");

            Outcome& o = outcomes[int(way)];
            o.closed = c.closedByClickOutside ? waitUntil([&] { return !isOpen(c.popup); }, 5000) : !isOpen(c.popup);
            o.nothingElse = effects() == before;
            if (!c.field.isEmpty() && !o.closed)
                o.textKept = inside(c.popup, c.field)->property("text") == "still here";
            EXPECT_EQ(o.closed, c.closedByClickOutside);
            EXPECT_TRUE(o.nothingElse) << before.toStdString() << " -> " << effects().toStdString();

            if (o.closed) continue;
            // A dialog that stays closes only by its own control (the forced update has none).
            if (c.ownClose.isEmpty()) {
                QMetaObject::invokeMethod(popup(c.popup), "close");
            } else {
                QQuickItem* own = inside(c.popup, c.ownClose);
                ASSERT_TRUE(own) << c.ownClose.toStdString();
                w().clickItem(own);
            }
            ASSERT_TRUE(waitUntil([&] { return !isOpen(c.popup); }, 5000));
        }
        EXPECT_EQ(outcomes[int(Way::Escape)], outcomes[int(Way::ClickOutside)]);
    }
}
