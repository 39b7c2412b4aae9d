// Outside JSON nested a million levels deep, as arrays and as objects, through every reader of it:
// the business and update replies, the recognition messages, a stored transcript and a journal
// line each refuse it with a reason that says so, the log's reader shows it bounded, and none of
// them exhausts a stack. (The account client's replies: tests/integration/cloud.)
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "lib_account_api/depth_limited_json.h"
#include "lib_account_api/logged_body.h"
#include "models/cbb/ast_message.h"
#include "models/struct/segment.h"
#include "services/update_api.h"
#include "utils/http_reply_body.h"
#include "utils/transcript_journal.h"

namespace {

constexpr int kMillionLevels = 1000 * 1000;

struct DeepShape {
    const char* name;
    QByteArray value;
};

QByteArray deepArrays(int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); }
QByteArray deepObjects(int depth) { return QByteArray("{\"a\":").repeated(depth) + "1" + QByteArray(depth, '}'); }

// A reader with the deep value put where it reads, giving its reason for the refusal (empty when
// it took the text).
struct DeepReader {
    const char* name;
    std::function<QString(const QByteArray& deep)> refusal;
    QString reason;  // the refusal holds this
};

const QString kTooDeep = account::DepthLimitedJson::tooDeepReason();

QString journalRefusal(const QByteArray& deep) {
    QTemporaryDir folder;
    QFile file(folder.filePath("journal.jsonl"));
    if (!file.open(QIODevice::WriteOnly)) return "cannot write the journal";
    file.write(R"({"i":0,"segment":{"insert":"kept","attributes":{"is-final":true}}})"
               "\n");
    file.write(R"({"i":1,"segment":{"attributes":{"is-final":true}},"extra":)" + deep + "}\n");
    file.close();
    const app::TranscriptJournal::Contents read = app::TranscriptJournal::readContents(file.fileName());
    if (read.segments.size() != 1 || read.segments[0].insert != "kept") return "the readable line was lost";
    return read.firstSkipped;
}

QString transcriptRefusal(const QByteArray& deep) {
    try {
        app::Segment::decodeDocument(R"([{"insert":"a","attributes":{"is-final":true},"extra":)" + deep + "}]");
    } catch (const app::TranscriptFormatError& e) {
        return QString::fromStdString(e.what());
    }
    return {};
}

}  // namespace

TEST(DeepJson, EveryReaderRefusesAMillionLevels) {
    const DeepShape shapes[] = {{"arrays", deepArrays(kMillionLevels)}, {"objects", deepObjects(kMillionLevels)}};
    const DeepReader readers[] = {
        {"business reply",
         [](const QByteArray& deep) {
             return app::HttpReplyBodyReader::read(R"({"code":"000000","data":)" + deep + "}").error;
         },
         kTooDeep},
        {"update reply",
         [](const QByteArray& deep) {
             QList<app::AppUpdateEntry> entries;
             const app::AppUpdateResponse r =
                 app::UpdateApi::fromJson(R"({"code":"000000","data":)" + deep + "}", &entries);
             return r.code == "-1" ? r.message : QString();
         },
         kTooDeep},
        {"recognition message",
         [](const QByteArray& deep) {
             const app::AstMessage m = app::AstMessage::parse(R"({"action":"result","data":)" + deep + "}", true, true);
             return m.kind == app::AstMessage::Kind::ParseError ? m.error : QString();
         },
         "nesting too deep"},
        {"stored transcript", transcriptRefusal, kTooDeep},
        {"journal line", journalRefusal, kTooDeep},
    };
    for (const DeepShape& shape : shapes) {
        for (const DeepReader& reader : readers) {
            SCOPED_TRACE(std::string(reader.name) + ", " + shape.name);
            const QString refusal = reader.refusal(shape.value);
            EXPECT_TRUE(refusal.contains(reader.reason)) << refusal.left(300).toStdString();
        }
        // The log shows such a body as the text it is: its beginning, bounded, with its length.
        SCOPED_TRACE(shape.name);
        const QString logged = account::LoggedBody::text(shape.value);
        EXPECT_LE(logged.size(), account::LoggedBody::kMaxChars + 30);
        EXPECT_TRUE(logged.endsWith(QString("(%1 bytes)").arg(shape.value.size()))) << logged.right(40).toStdString();
    }
}

// The bound refuses only what is deeper than any real document: a value at the bound is read.
TEST(DeepJson, NestingUpToTheBoundIsRead) {
    const int bound = account::DepthLimitedJson::kMaxDepth;
    struct Case {
        QByteArray text;
        bool read;
    } cases[] = {
        {deepArrays(bound), true},
        {deepObjects(bound), true},
        {deepArrays(bound + 1), false},
        {deepObjects(bound + 1), false},
        {"[1,2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.left(40).toStdString());
        QString error;
        const auto value = account::DepthLimitedJson::parse(c.text, &error);
        EXPECT_EQ(!value.is_discarded(), c.read) << error.toStdString();
        EXPECT_EQ(error.isEmpty(), c.read);
    }
}
