// The cloud transcription queue against the stand-in: a real database file and project folders,
// the business service with its transcription calls, and the storage listener.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "fake_cloud.h"
#include "fake_transcription.h"
#include "lib_account_api/service_urls.h"
#include "preferences/pref.h"
#include "services/trans/trans_task_manager.h"
#include "store/secret_store.h"
#include "store/user_info.h"
#include "utils/database_util.h"
#include "utils/file_util.h"
#include "utils/http_util.h"
#include "utils/log_util.h"
#include "utils/project_file_util.h"

using namespace app;
using fake_cloud::FakeStorage;
using fake_cloud::FakeTranscription;
using fake_cloud::Fault;
using Step = FakeTranscription::Step;

namespace {

// The same phone number is used to obtain the session from the fake cloud and is stored as the
// signed-in user's phone.
constexpr const char* kPhone = "13812345678";

// rawExec opens its own connection, separate from the app's, with a 5 s busy timeout, so it waits
// for locks the app holds instead of failing with SQLITE_BUSY. The SQL error text, if any, is
// printed with the failed expectation and then freed.
void rawExec(const QString& databaseFile, const QString& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(databaseFile.toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// sentence() builds one final segment: start and end in ms, the sentence index as custom data, a
// role id with the role name "说话人" followed by that id, and shorthand type "1" when the segment
// belongs to a translation.
Segment sentence(const QString& text, int64_t start, int64_t end, const QString& index, const QString& role,
                 const QString& language, bool translation) {
    Attribute a({.isFinal = true});
    a.setShorthandStart(start);
    a.setShorthandEnd(end);
    a.setShorthandLanguage(language);
    a.setCustom(index);
    a.setShorthandRoleId(role);
    a.setShorthandRole("说话人" + role);
    if (translation) a.setShorthandType("1");
    return Segment{text, a};
}

// The stand-in's fixture as the documents must hold it: fractions of milliseconds cut off, two
// separators where both the sentence group and the speaker change.
QList<Segment> expectedDocument(const QString& language, bool translation) {
    // The separator is a final newline segment. The three sentences span 0–1520, 1520–3000 and
    // 3200–4800 ms, and only the third belongs to speaker 2.
    const Segment separator{QStringLiteral("\n"), Attribute({.isFinal = true})};
    const QStringList texts = translation ? QStringList{"Hello everyone.", "We meet today.", "OK."}
                                          : QStringList{"大家好。", "今天开会。", "好的。"};
    return {sentence(texts[0], 0, 1520, "0", "1", language, translation),
            sentence(texts[1], 1520, 3000, "1", "1", language, translation), separator, separator,
            sentence(texts[2], 3200, 4800, "2", "2", language, translation)};
}

}  // namespace

// Fixture: runs the fake cloud on a real port with the app's base URL pointed at it, and keeps
// preferences, the support folder and the database inside a temporary directory. It signs in and
// shortens the manager's timing, so queue runs finish well within the tests' waits.
class TransQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(cloud.start(), 0);
        // The base URL variable is set right after the cloud starts, before any network setup;
        // start() returning 0 aborts the test.
        qputenv(account::ServiceUrls::kBaseVariable, cloud.baseUrl().toUtf8());
        // initPref and initDatabase are asserted false, so false is their success result. The
        // database path depends on supportPath, so that preference is set first.
        ASSERT_FALSE(PrefUtil::initPref(dir.filePath("preferences.json")));
        support = dir.filePath("support");
        ASSERT_TRUE(PrefUtil::setString("supportPath", support));
        ASSERT_TRUE(FileUtil::initCreateDir(support));
        ASSERT_FALSE(DatabaseUtil::initDatabase());
        SecretStore::setInstance(std::make_shared<PreferencesSecretStore>());
        HttpUtil::instance().setBounds({500, 3000, 1024 * 1024});
        HttpUtil::instance().setUploadBounds({500, 4000, 1024 * 1024});
        signIn();
        // The poll interval is 40 ms and there are two retry waits of 10 and 20 ms. The fault test
        // expects three attempts per task.
        TransTaskManager::Timing timing;
        timing.pollIntervalMs = 40;
        timing.retryWaitsMs = {10, 20};
        timing.result = {10, 6};
        manager.setTiming(timing);
    }
    void TearDown() override {
        // Both fakes record protocol violations, and any violation fails the test. Afterwards the
        // database and preferences are closed and UserInfo is reset, so the next test starts
        // signed out.
        EXPECT_TRUE(cloud.violations().isEmpty()) << cloud.violations().join("\n").toStdString();
        EXPECT_TRUE(transcription->violations().isEmpty()) << transcription->violations().join("\n").toStdString();
        DatabaseUtil::closeForTest();
        PreferenceStore::instance().close();
        UserInfo::instance() = UserInfo();
    }
    void signIn() {
        // The fake cloud issues a session for kPhone, and its userid and session fields are copied
        // into UserInfo, which the manager reads to decide whose tasks it may run.
        auto session = cloud.issueSession(kPhone);
        UserInfo::instance().userId = QString::fromStdString(session["userid"].get<std::string>());
        UserInfo::instance().session = QString::fromStdString(session["session"].get<std::string>());
        UserInfo::instance().phone = kPhone;
    }
    QString databaseFile() const { return QDir(support).filePath("database/tallivox.db"); }

    // A recorded project with its Opus file listed before its WAV file, and a pending task for it.
    struct Queued {
        ProjectInfo project;
        FileInfo wav;
        QByteArray audio;
        // taskId stays 0 when no task row was found for the project.
        int64_t taskId = 0;
    };
    Queued queue(const std::optional<QString>& target = std::nullopt, qsizetype audioBytes = 48000,
                 const QString& status = "pending", const QString& userId = QString()) {
        Queued q;
        // With a target language the project is a "translation" project; otherwise it is a
        // "transcribe" one. Its duration is fixed at 4900 ms.
        q.project = ProjectFileUtil::initProjectInfo(target ? "translation" : "transcribe", "meeting", "cn", target);
        q.project.duration = 4900;
        DatabaseUtil::updateProject(q.project);
        // The WAV bytes are 44 'H' bytes followed by audioBytes bytes of 0x11. From offset 44,
        // every 97th byte is set to the low byte of its offset, so the MD5 depends on the content.
        // With the default 48000, the file is 48044 bytes.
        q.audio = QByteArray(44, 'H') + QByteArray(audioBytes, '\x11');
        for (qsizetype i = 44; i < q.audio.size(); i += 97) q.audio[i] = char(i);
        writeFile(ProjectFileUtil::getAudioAbsolutePath(q.project, "mono_opus"), "opus");
        writeFile(ProjectFileUtil::getAudioAbsolutePath(q.project, "mono_wav"), q.audio);
        // The Opus record is created before the WAV record, so the manager must pick the WAV file
        // by its type, not by its position.
        ProjectFileUtil::initOpusAudioFile(q.project, 4900);
        q.wav = ProjectFileUtil::initWavAudioFile(q.project, 4900);
        const QString owner = userId.isEmpty() ? *UserInfo::instance().userId : userId;
        // "order" is quoted because it is an SQL keyword. The order equals the project id, and the
        // owner is the signed-in user unless userId is given, which lets a test queue another
        // user's task.
        rawExec(databaseFile(),
                QStringLiteral("INSERT INTO TransTask (createTime, \"order\", projectId, status, userId) "
                               "VALUES (1, %1, %2, '%3', '%4')")
                    .arg(q.project.id)
                    .arg(q.project.id)
                    .arg(status, owner));
        q.taskId = taskIdFor(q.project.id);
        return q;
    }
    // writeFile truncates any existing file. The ASSERT only returns from this helper, so the
    // calling test carries on after a failed open.
    static void writeFile(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    int64_t taskIdFor(int64_t projectId) {
        auto t = statusOf(projectId);
        return t ? t->id : 0;
    }
    // The task of the project, whatever its status; none once removed.
    std::optional<TransTask> statusOf(int64_t projectId) {
        // statusOf opens a fresh connection per call and reads only the first matching row. It
        // returns nullopt both when the database cannot be opened and when the task has been
        // removed.
        sqlite3* db = nullptr;
        std::optional<TransTask> out;
        if (sqlite3_open(databaseFile().toUtf8().constData(), &db) != SQLITE_OK) return out;
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT id, status FROM TransTask WHERE projectId = ?", -1, &s, nullptr);
        sqlite3_bind_int64(s, 1, projectId);
        if (sqlite3_step(s) == SQLITE_ROW) {
            out = TransTask();
            out->id = sqlite3_column_int64(s, 0);
            out->status = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
        }
        sqlite3_finalize(s);
        sqlite3_close(db);
        return out;
    }
    // Waits until the project's task is removed or has reached `status`. The loop sleeps only
    // while no event is due (QTest::qWaitFor naps between rounds, which would slow the upload's
    // hand-over to the network thread), and reads the database every 20 ms.
    bool settles(int64_t projectId, const QString& status, int ms = 30000) {
        auto settled = [&] {
            auto t = statusOf(projectId);
            // An empty status means the task row must be gone, which is how completion shows.
            // Otherwise the status must match and the manager must have finished its run.
            return status.isEmpty() ? !t.has_value() : t && t->status == status && !manager.isProcessing();
        };
        QElapsedTimer clock, sinceCheck;
        clock.start();
        sinceCheck.start();
        while (clock.elapsed() < ms) {
            // processEvents blocks for at most 20 ms while no event is due, so queued network work
            // is handled as soon as it arrives.
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
            if (sinceCheck.elapsed() >= 20) {
                if (settled()) return true;
                sinceCheck.restart();
            }
        }
        // One last check after the deadline, so a change that landed in the final round still
        // counts.
        return settled();
    }
    // Only records whose fileType is "json" count as documents.
    QList<FileInfo> documents(int64_t projectId) {
        QList<FileInfo> out;
        for (const FileInfo& f : DatabaseUtil::findByProjectInfoId(projectId))
            if (f.fileType == "json") out << f;
        return out;
    }
    int requests(const char* path) { return cloud.requestsTo(path).size(); }
    // Result polls are counted by path prefix, because each order is polled at its own path, which
    // an exact-path lookup would miss.
    int resultRequests() {
        int n = 0;
        for (const fake_cloud::RecordedRequest& r : cloud.requests())
            n += r.path.startsWith("/VarnekAIService/v1/varnekAudios/") ? 1 : 0;
        return n;
    }

    QTemporaryDir dir;
    QString support;
    fake_cloud::FakeCloud cloud;
    FakeTranscription* transcription = new FakeTranscription(cloud);  // owned by the stand-in
    // Members are destroyed in reverse order, so the manager is destroyed before the fake cloud
    // and the temporary directory it uses.
    TransTaskManager manager;
};

TEST_F(TransQueueTest, TranscribesAndTranslatesEndToEnd) {
    // Logging on, to see that the storage grant's tokens never reach the log.
    static QTemporaryDir logs;
    FileUtil::writeFlagJson(1);
    LogUtil::init(logs.path());
    // The translation comes back only after two extra polls, and order ids carry a prefix with
    // '/', '#' and a space.
    transcription->setTranslationLatePolls(2);
    transcription->setOrderIdPrefix("order/#1 ");  // must travel percent-encoded
    QStringList secrets;
    struct Case {
        std::optional<QString> target;
        QStringList jsonTypes;
    };
    // The transcribe-only case expects one "smooth" document. The case with target "en" expects
    // "smooth" and "translation".
    for (const Case& c : {Case{std::nullopt, {"smooth"}}, Case{QStringLiteral("en"), {"smooth", "translation"}}}) {
        SCOPED_TRACE(c.target.value_or("none").toStdString());
        const int uploadsBefore = transcription->storage().uploads().size();
        Queued q = queue(c.target);
        QSignalSpy published(&manager, &TransTaskManager::taskPublished);
        manager._processQueue();
        manager._processQueue();  // a run under way: this one ends at once
        // An empty status waits for the task row to be removed, which is what a completed task
        // shows.
        ASSERT_TRUE(settles(q.project.id, {}));

        // One upload of the WAV file (not the Opus one), streamed whole, with the grant's fields.
        ASSERT_EQ(transcription->storage().uploads().size(), uploadsBefore + 1);
        const fake_cloud::StoredUpload& upload = transcription->storage().uploads().last();
        EXPECT_EQ(upload.fileName, q.wav.fileName);
        EXPECT_EQ(upload.fileSize, q.audio.size());
        EXPECT_EQ(upload.fileMd5, QCryptographicHash::hash(q.audio, QCryptographicHash::Md5).toHex());
        EXPECT_TRUE(upload.query.value("signature").startsWith("sig+/="));  // arrived as granted
        // mid(6) drops the six-character "sig+/=" prefix. The remainder and the accessKeyId are
        // collected, and the log must contain neither of them.
        secrets << upload.query.value("signature").mid(6) << upload.query.value("accessKeyId");

        ProjectInfo project = *DatabaseUtil::findProjectById(q.project.id);
        EXPECT_TRUE(project.orderId.startsWith("order/#1 "));
        EXPECT_TRUE(project.projectId.startsWith("project-"));
        // The last poll must use the stored orderId, and the WAV record takes the objectId from
        // the upload.
        EXPECT_EQ(transcription->polledOrderIds().last(), project.orderId);
        for (const FileInfo& f : DatabaseUtil::findByProjectInfoId(q.project.id))
            if (f.audioType == "mono_wav") EXPECT_EQ(f.objectId, upload.objectId);

        // Each document once (a translation that came late did not record the transcript again),
        // equal to the fixture converted.
        QList<FileInfo> docs = documents(q.project.id);
        ASSERT_EQ(docs.size(), c.jsonTypes.size());
        for (const FileInfo& doc : docs) {
            SCOPED_TRACE(doc.jsonType->toStdString());
            EXPECT_TRUE(c.jsonTypes.contains(*doc.jsonType));
            QFile file(doc.filePath);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            EXPECT_EQ(doc.size, bytes.size());
            // Both documents are compared with language "cn". The translation document holds the
            // English texts and carries the translation type on each sentence.
            EXPECT_EQ(Segment::decodeDocument(bytes), expectedDocument("cn", doc.jsonType == "translation"));
        }
        // Published as it started and as it ended.
        ASSERT_GE(published.size(), 2);
        EXPECT_EQ(published.first()[0].value<TransTask>().status, "processing");
        EXPECT_EQ(published.last()[0].value<TransTask>().status, "completed");
    }
    // Each of the two cases needs exactly one authorization and creates one order.
    EXPECT_EQ(requests("/cloud/v2/authorization"), 2);
    EXPECT_EQ(transcription->ordersCreated(), 2);
    LogUtil::flush();
    QString logText;
    // All files in the log directory are read after the flush, whatever their names.
    for (const QString& name : QDir(logs.path()).entryList(QDir::Files)) {
        QFile f(QDir(logs.path()).filePath(name));
        if (f.open(QIODevice::ReadOnly)) logText += QString::fromUtf8(f.readAll());
    }
    EXPECT_TRUE(logText.contains("/storage/upload"));
    for (const QString& secret : secrets)
        EXPECT_FALSE(logText.contains(secret)) << "in the log: " << secret.toStdString();
    FileUtil::writeFlagJson(0);
}

TEST_F(TransQueueTest, EachFaultEndsFailedAfterThreeAttemptsWithNothingWritten) {
    struct Case {
        const char* name;
        std::function<void(FakeTranscription&)> inject;
        qsizetype audioBytes = 48000;
        bool ordered = false;  // the fault comes after the order: the attempts reuse it
        bool resent = false;   // a closed connection: the request may go out twice per attempt
    };
    // These helpers turn a step and a fault, a storage fault, or a step and a refusal code into an
    // injector that is applied to the freshly reset transcription fake.
    auto business = [](Step step, Fault fault) { return [=](FakeTranscription& t) { t.setFault(step, fault); }; };
    auto storage = [](FakeStorage::Fault fault) { return [=](FakeTranscription& t) { t.storage().setFault(fault); }; };
    auto code = [](Step step, const char* c) { return [=](FakeTranscription& t) { t.setCode(step, c); }; };
    const std::vector<Case> cases = {
        {"authorization 500", business(Step::Authorization, Fault::Status500)},
        {"authorization hang", business(Step::Authorization, Fault::Hang)},
        {"authorization close", business(Step::Authorization, Fault::Close), 48000, false, true},
        {"authorization non-JSON", business(Step::Authorization, Fault::NonJson)},
        {"authorization wrong types", business(Step::Authorization, Fault::WrongTypes)},
        {"authorization refused", code(Step::Authorization, "100001")},
        {"upload 500", storage(FakeStorage::Fault::Status500)},
        {"upload hang", storage(FakeStorage::Fault::Hang)},
        {"upload close", storage(FakeStorage::Fault::Close)},
        {"upload non-JSON", storage(FakeStorage::Fault::NonJson)},
        {"upload wrong types", storage(FakeStorage::Fault::WrongTypes)},
        {"upload refused", storage(FakeStorage::Fault::CodeRefused)},
        {"upload refused half-way", storage(FakeStorage::Fault::RefuseHalfway), 8 * 1024 * 1024},
        {"callback 500", business(Step::Callback, Fault::Status500)},
        {"callback refused", code(Step::Callback, "200001")},
        {"order close", business(Step::Order, Fault::Close)},
        {"order wrong types", business(Step::Order, Fault::WrongTypes)},
        {"order refused", code(Step::Order, "300001")},
        {"result hang", business(Step::Result, Fault::Hang), 48000, true},
        {"result non-JSON", business(Step::Result, Fault::NonJson), 48000, true},
        {"result wrong types", business(Step::Result, Fault::WrongTypes), 48000, true},
        {"result failed", code(Step::Result, "300500"), 48000, true},
        {"result never ready", [](FakeTranscription& t) { t.setPendingPolls(-1); }, 48000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Faults and fake state are cleared before each case. The counters are sampled first, so
        // only this task's requests are counted.
        cloud.clearFaults();
        transcription->reset();
        c.inject(*transcription);
        const int authorizations = requests("/cloud/v2/authorization");
        const int polls = resultRequests();
        Queued q = queue(std::nullopt, c.audioBytes);
        manager._processQueue();
        ASSERT_TRUE(settles(q.project.id, "failed"));
        // Three attempts; after an order, the later attempts wait for the same order. (The network
        // layer sends a request once more when a kept-alive connection closes before any answer.)
        const int sent = requests("/cloud/v2/authorization") - authorizations;
        // Before an order exists, each of the three attempts authorizes once. A closed connection
        // can resend, allowing up to 6. After an order, only the first attempt authorizes, and the
        // later attempts poll the same order, at least three polls in all.
        EXPECT_GE(sent, c.ordered ? 1 : 3);
        EXPECT_LE(sent, c.ordered ? 1 : c.resent ? 6 : 3);
        EXPECT_EQ(transcription->ordersCreated(), c.ordered ? 1 : 0);
        if (c.ordered) EXPECT_GE(resultRequests() - polls, 3);
        // A failed task leaves neither a json record nor a json file in the project folder.
        EXPECT_TRUE(documents(q.project.id).isEmpty());
        EXPECT_EQ(QDir(q.project.path).entryList({"*.json"}, QDir::Files), QStringList());
        EXPECT_TRUE(transcription->violations().isEmpty()) << transcription->violations().join("\n").toStdString();
    }
}

TEST_F(TransQueueTest, AFailedAttemptIsRetriedAndAFailedWriteIsNeverCompleted) {
    // Two refused authorizations, then the chain goes through on the third attempt.
    transcription->setCode(Step::Authorization, "100001", 2);
    Queued retried = queue();
    manager._processQueue();
    ASSERT_TRUE(settles(retried.project.id, {}));
    EXPECT_EQ(requests("/cloud/v2/authorization"), 3);
    EXPECT_EQ(documents(retried.project.id).size(), 1);

    // The transcript cannot be written (a folder holds its name): the task is not completed, no
    // record points at a missing file, and the attempts reuse the one order.
    Queued blocked = queue();
    // A directory is created at the smooth document's path, so writing the transcript fails and
    // the task must end "failed" with no record.
    const QString smooth = QDir(blocked.project.path)
                               .filePath(ProjectFileUtil::getFileNameByProjectInfo(
                                   blocked.project, "json", std::nullopt, QStringLiteral("smooth")));
    ASSERT_TRUE(QDir().mkpath(smooth));
    manager._processQueue();
    ASSERT_TRUE(settles(blocked.project.id, "failed"));
    EXPECT_TRUE(documents(blocked.project.id).isEmpty());
    // Two orders in total: one for the first task, and one for the blocked task that all its
    // attempts reuse.
    EXPECT_EQ(transcription->ordersCreated(), 2);
}

TEST_F(TransQueueTest, NothingRunsLoggedOutAndOnlyTheSignedInUsersTasksRun) {
    Queued other = queue(std::nullopt, 48000, "pending", "someone-else");
    Queued mine = queue();
    // UserInfo is cleared before _initialize, so the manager starts with no user. For 300 ms,
    // several 40 ms poll periods, it must send nothing and publish nothing.
    UserInfo::instance() = UserInfo();  // logged out at start-up
    QSignalSpy published(&manager, &TransTaskManager::taskPublished);
    manager._initialize();
    EXPECT_TRUE(manager.isInitialized());
    QTest::qWait(300);  // several poll periods
    EXPECT_TRUE(cloud.requests().isEmpty());
    EXPECT_EQ(statusOf(mine.project.id)->status, "pending");
    EXPECT_TRUE(published.isEmpty());

    // Signing in is enough for the running manager to pick up the signed-in user's task on its
    // own. The other user's task stays pending, and only one authorization is sent.
    signIn();
    ASSERT_TRUE(settles(mine.project.id, {}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !manager.isProcessing(); }, 5000));
    EXPECT_EQ(statusOf(other.project.id)->status, "pending");
    EXPECT_EQ(requests("/cloud/v2/authorization"), 1);
}

TEST_F(TransQueueTest, AfterACrashTheTaskIsPendingAgainAndItsOrderIsReused) {
    // A first process ordered and then gave up waiting; the task was left "processing".
    transcription->setPendingPolls(-1);
    Queued q = queue();
    manager._processQueue();
    ASSERT_TRUE(settles(q.project.id, "failed"));
    ASSERT_EQ(transcription->ordersCreated(), 1);
    rawExec(databaseFile(), QStringLiteral("UPDATE TransTask SET status = 'processing' WHERE id = %1").arg(q.taskId));

    // The next start resets it and waits for the stored order instead of ordering again.
    transcription->setPendingPolls(0);
    TransTaskManager restarted;
    // The new manager gets the same timing values as SetUp, given as an aggregate.
    restarted.setTiming({40, {10, 20}, {10, 6}});
    restarted._initialize();
    ASSERT_TRUE(settles(q.project.id, {}));
    // The one authorization and one order are those of the first run. The restarted manager reuses
    // the stored order without authorizing or ordering again.
    EXPECT_EQ(transcription->ordersCreated(), 1);
    EXPECT_EQ(requests("/cloud/v2/authorization"), 1);
    EXPECT_EQ(documents(q.project.id).size(), 1);
}

TEST_F(TransQueueTest, ATaskWithoutItsProjectOrItsWavFileCountsAsDone) {
    Queued deleted = queue();
    DatabaseUtil::deleteProject(deleted.project.id);
    // Only the Opus file is recorded: the cloud gets nothing else.
    Queued opusOnly = queue();
    for (FileInfo& f : DatabaseUtil::findByProjectInfoId(opusOnly.project.id))
        if (f.audioType == "mono_wav") {
            // Marking the WAV record's fileType "removed" leaves only the Opus file recorded.
            f.fileType = "removed";
            DatabaseUtil::updateFile(f);
        }
    manager._processQueue();
    ASSERT_TRUE(settles(deleted.project.id, {}));
    ASSERT_TRUE(settles(opusOnly.project.id, {}));
    // Both tasks are removed as done, and not a single request reaches the fake cloud.
    EXPECT_TRUE(cloud.requests().isEmpty());
}
