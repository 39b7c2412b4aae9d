// Recordings cut short: the transcript journal, and the start-up recovery of an incomplete
// project from the files a killed recording left behind.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <functional>
#include <optional>
#include <thread>

#include "disk_call_log.h"
#include "models/cbb/ast_segment_util.h"
#include "pages/detail_transcribe/transcript_reader.h"
#include "store_fixture.h"
#include "utils/damaged_document.h"
#include "utils/log_util.h"
#include "utils/project_file_util.h"
#include "utils/project_recovery.h"
#include "utils/transcript_journal.h"

using namespace app;
using store_test::StoreTest;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
uint32_t le32(const QByteArray& b, int at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(b[at + i]);
    return v;
}

// The header a recording's WAV file has until it is closed: RIFF size 36, data length 0.
QByteArray openWavHeader() {
    QByteArray h("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x80\x3e\0\0\0\x7d\0\0\x02\0\x10\0data\0\0\0\0", 44);
    return h;
}

// Opus records: a 2-byte big-endian length and that many bytes.
QByteArray opusRecords(int count, int packet = 60) {
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += QByteArray(1, char(packet >> 8)) + char(packet & 0xff) + QByteArray(packet, 'o');
    return out;
}

// Runs the event loop until `done` or 20 s have passed.
bool waitForRecovery(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(20000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    return done();
}

// The last flush of `path` before call `before`; calls.size() when there is none.
size_t lastFlushOf(const std::vector<testing_support::DiskCall>& calls, const QString& path, size_t before) {
    size_t found = calls.size();
    for (size_t i = 0; i < before && i < calls.size(); ++i)
        if (calls[i].path == path &&
            (calls[i].kind == testing_support::DiskCall::DataSync || calls[i].kind == testing_support::DiskCall::Sync))
            found = i;
    return found;
}

// The last call of `kind` on `path` before call `before`; calls.size() when there is none.
size_t lastCallOf(const std::vector<testing_support::DiskCall>& calls, testing_support::DiskCall::Kind kind,
                  const QString& path, size_t before) {
    size_t found = calls.size();
    for (size_t i = 0; i < before && i < calls.size(); ++i)
        if (calls[i].kind == kind && calls[i].path == path) found = i;
    return found;
}

Segment finalSegment(const QString& text, int64_t start, int64_t end) {
    return {text, Attribute({.isFinal = true, .shorthandStart = start, .shorthandEnd = end, .color = "#00040A"})};
}
Segment partialSegment(const QString& text, int64_t start) {
    return {text, Attribute({.isFinal = false, .shorthandStart = start, .color = "#00040A"})};
}

// The library's log, switched on into a folder of its own while it lives.
class RecoveryLog {
public:
    RecoveryLog() {
        LogUtil::resetForTest();
        FileUtil::writeFlagJson(1);
        LogUtil::init(folder_.path());
    }
    ~RecoveryLog() {
        FileUtil::writeFlagJson(0);
        LogUtil::resetForTest();
    }
    QString text() const {
        LogUtil::flush();
        QString text;
        for (const QString& name : QDir(folder_.path()).entryList(QDir::Files))
            text += QString::fromUtf8(readAll(QDir(folder_.path()).filePath(name)));
        return text;
    }

private:
    QTemporaryDir folder_;
};

class RecoveryTest : public StoreTest {
protected:
    // A project as the home card made it, and the files a recording killed after `dataBytes` of
    // audio left in its folder.
    ProjectInfo interrupted(const QString& scene, qsizetype dataBytes) {
        ProjectInfo p = ProjectFileUtil::initProjectInfo(
            scene, "meeting", QString("cn"), scene == "translation" ? std::optional<QString>("en") : std::nullopt);
        writeAll(ProjectFileUtil::getAudioAbsolutePath(p, "mono_wav"), openWavHeader() + QByteArray(dataBytes, '\x11'));
        return p;
    }
    // The journal of a live transcript that went: final A, partial B, final B, a language change
    // (closes B's paragraph), partial C: the journal keeps A and B with its line break.
    void journal(const ProjectInfo& p, const QString& jsonType) {
        QList<Segment> saved;
        TranscriptJournal j;
        ASSERT_TRUE(j.open(ProjectFileUtil::getJournalPath(p, jsonType)));
        for (const Segment& s : {finalSegment("今天我们讨论进度。", 0, 1600), partialSegment("下周", 1600),
                                 finalSegment("下周上线。", 1600, 3200), partialSegment("再", 3200)}) {
            AstSegmentUtil::addSavedSegment(saved, s);
            j.update(saved);
            if (s.insert == "下周上线。") {
                AstSegmentUtil::closeParagraph(saved);
                j.update(saved);
            }
        }
    }
    static QList<Segment> document(const FileInfo& row) { return Segment::decodeDocument(readAll(row.filePath)); }
    static std::optional<FileInfo> row(const QList<FileInfo>& rows, const QString& audioType, const QString& jsonType) {
        for (const FileInfo& r : rows)
            if (jsonType.isEmpty() ? r.audioType == audioType : r.jsonType == jsonType) return r;
        return std::nullopt;
    }

    // Three final sentences; a case's journal holds the first `journalled` of them.
    static QList<Segment> threeSentences() {
        return {finalSegment("今天我们讨论进度。", 0, 1600), finalSegment("下周上线。\n", 1600, 3200),
                finalSegment("谢谢大家。", 3200, 4800)};
    }
    // A document and a journal as a cut-short save can leave them.
    struct DocumentCase {
        const char* name;
        QString scene;
        std::optional<QByteArray> document;  // what the document holds; none: the file is gone
        int journalled;                      // segments the journal holds; -1: no journal
        bool documentKept;
        QString summary;
    };
    // Leaves the case's documents (recorded by the save when `rowSaved`) and journals, recovers,
    // and checks that each document is the one kept or the journal's, with its row and size.
    void recoverDocuments(const DocumentCase& c, bool rowSaved) {
        const QList<Segment> three = threeSentences();
        ProjectInfo p = interrupted(c.scene, 64000);
        writeAll(ProjectFileUtil::getAudioAbsolutePath(p, "mono_opus"), opusRecords(5));
        if (rowSaved) {
            ProjectFileUtil::initWavAudioFile(p, 2000);
            ProjectFileUtil::initOpusAudioFile(p, 2000);
        }
        QStringList types = {"ast_original"};
        if (c.scene == "translation") types << "ast_translation";
        for (const QString& type : types) {
            const QString path = ProjectFileUtil::getJsonAbsolutePath(p, type);
            writeAll(path, c.document.value_or("[]"));
            if (rowSaved) ProjectFileUtil::initExistingJsonFile(p, type);
            if (!c.document) QFile::remove(path);
            if (c.journalled < 0) continue;
            TranscriptJournal j;
            ASSERT_TRUE(j.open(ProjectFileUtil::getJournalPath(p, type)));
            j.update(three.mid(0, c.journalled));
        }

        ASSERT_EQ(ProjectRecovery::recoverInterruptedProjects().size(), 1);
        const ProjectInfo stored = *DatabaseUtil::findProjectById(p.id);
        EXPECT_TRUE(stored.complete);
        EXPECT_EQ(stored.summary, c.summary);
        const QList<FileInfo> rows = DatabaseUtil::findByProjectInfoId(p.id);
        ASSERT_EQ(rows.size(), 2 + types.size());
        for (const QString& type : types) {
            SCOPED_TRACE(type.toStdString());
            const FileInfo document = *row(rows, {}, type);
            EXPECT_EQ(document.filePath, ProjectFileUtil::getJsonAbsolutePath(p, type));
            EXPECT_EQ(document.size, QFileInfo(document.filePath).size());
            if (c.documentKept)
                EXPECT_EQ(readAll(document.filePath), *c.document);
            else
                EXPECT_EQ(RecoveryTest::document(document), three.mid(0, c.journalled));
            EXPECT_FALSE(QFile::exists(ProjectFileUtil::getJournalPath(p, type)));
        }
    }
};

}  // namespace

TEST(TranscriptJournal, KeepsFinalSegmentsAsTheyArriveAndSurvivesACutLastLine) {
    QTemporaryDir dir;
    const QString path = dir.filePath("p_ast_original.journal");
    TranscriptJournal journal;
    ASSERT_TRUE(journal.open(path));
    QList<Segment> saved;
    struct Step {
        Segment segment;
        bool closeParagraph;
        int kept;  // final segments the journal holds afterwards
    };
    const std::vector<Step> steps = {
        {partialSegment("今天", 0), false, 0},
        {finalSegment("今天我们讨论进度。", 0, 1600), false, 1},
        {partialSegment("下周", 1600), false, 1},
        {partialSegment("下周上", 1600), true, 2},  // the closed paragraph makes it final
        {finalSegment("再见。", 3200, 4800), false, 3},
        {finalSegment("谢谢。", 4800, 6400), true, 4},  // a final segment rewritten with its line break
    };
    for (const Step& step : steps) {
        AstSegmentUtil::addSavedSegment(saved, step.segment);
        journal.update(saved);
        if (step.closeParagraph) {
            AstSegmentUtil::closeParagraph(saved);
            journal.update(saved);
        }
        const QList<Segment> read = TranscriptJournal::read(path);
        ASSERT_EQ(read.size(), step.kept) << step.segment.insert->toStdString();
        EXPECT_EQ(read, saved.mid(0, step.kept));
    }
    EXPECT_EQ(TranscriptJournal::read(path).last().insert, "谢谢。\n");
    EXPECT_EQ(QFile(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    // A power cut in the middle of the last line: the lines before it still count.
    journal.close();
    QByteArray bytes = readAll(path);
    writeAll(path, bytes.left(bytes.size() - 5));
    EXPECT_EQ(TranscriptJournal::read(path), saved.mid(0, 3) << finalSegment("谢谢。", 4800, 6400));
    EXPECT_TRUE(TranscriptJournal::read(dir.filePath("missing.journal")).isEmpty());
}

// A journal a disk fault garbled: read line by line within the bound, every unusable line
// counted, and one above the bound not read at all.
TEST(TranscriptJournal, IsReadLineByLineWithinTheBound) {
    QTemporaryDir dir;
    const QList<Segment> two = {finalSegment("今天我们讨论进度。", 0, 1600), finalSegment("下周上线。\n", 1600, 3200)};
    QByteArray good;
    {
        TranscriptJournal journal;
        ASSERT_TRUE(journal.open(dir.filePath("good.journal")));
        journal.update(two);
        journal.close();
        good = readAll(dir.filePath("good.journal"));
    }
    const qsizetype firstLine = good.indexOf('\n') + 1;
    struct Case {
        const char* name;
        std::function<void(const QString& path)> make;
        QList<Segment> segments;
        qint64 skipped;
        bool tooLarge;
    };
    const std::vector<Case> cases = {
        {"garbage lines between good ones",
         [&](const QString& path) {
             QByteArray bytes = good.left(firstLine);
             for (int i = 0; i < 100000; ++i) bytes += "\x01garbage\n";
             writeAll(path, bytes + R"({"i": 7, "segment": {}})" + "\n" + good.mid(firstLine));
         },
         two, 100001, false},
        {"one long line without its end",
         [&](const QString& path) { writeAll(path, good + QByteArray(3 * 1024 * 1024, '{')); }, two, 0, false},
        {"just within the bound",
         [&](const QString& path) {
             writeAll(path, good);
             ASSERT_TRUE(QFile(path).resize(TranscriptJournal::kMaxBytes));  // zeros: one line cut short
         },
         two, 0, false},
        {"above the bound",
         [&](const QString& path) {
             writeAll(path, good);
             ASSERT_TRUE(QFile(path).resize(2LL * 1024 * 1024 * 1024));  // sparse, as a disk fault leaves it
         },
         {},
         0,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("case.journal");
        c.make(path);
        const TranscriptJournal::Contents contents = TranscriptJournal::readContents(path);
        EXPECT_EQ(contents.segments, c.segments);
        EXPECT_EQ(contents.skippedLines, c.skipped);
        EXPECT_EQ(contents.tooLarge, c.tooLarge);
        const QString notice = contents.notice(path);
        EXPECT_EQ(notice.isEmpty(), c.skipped == 0 && !c.tooLarge) << notice.toStdString();
        if (c.skipped) EXPECT_TRUE(notice.startsWith(QString::number(c.skipped) + " unreadable journal lines"));
        EXPECT_EQ(TranscriptJournal::read(path), c.segments);
        QFile::remove(path);
    }
}

// A document a power cut left short, cut at each of its bytes: the segments before the cut are read
// whole, and the text of every segment is found, the torn one as far as it reached the disk; a
// document garbled in the middle is not taken for a cut one.
TEST(DamagedDocument, ACutDocumentGivesItsWholeSegmentsAndEveryTextItHolds) {
    const QList<Segment> segments = {finalSegment("他说\"好\"。\n", 0, 1600), finalSegment("🎉 下周上线。", 1600, 3200),
                                     partialSegment("谢谢", 3200)};
    for (const bool escaped : {false, true}) {
        SCOPED_TRACE(escaped ? "escaped as ASCII" : "UTF-8");
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        for (const Segment& s : segments) array.push_back(s.toJson());
        const QByteArray whole = QByteArray::fromStdString(array.dump(-1, ' ', escaped));
        for (qsizetype cut = 0; cut < whole.size(); ++cut) {
            SCOPED_TRACE(cut);
            const QByteArray left = whole.left(cut);
            const DamagedDocument document = DamagedDocument::read(left);
            EXPECT_TRUE(document.onlyCutShort);
            ASSERT_LE(document.segments.size(), segments.size());
            EXPECT_EQ(document.segments, segments.mid(0, document.segments.size()));
            // A segment is whole once its closing brace reached the disk.
            EXPECT_EQ(document.segments.size(), std::count(left.begin(), left.end(), '}') / 2);
            ASSERT_LE(document.texts.size(), segments.size());
            for (qsizetype i = 0; i < document.texts.size(); ++i) {
                const QString own = *segments[i].insert;
                if (i + 1 < document.texts.size()) EXPECT_EQ(document.texts[i], own);
                EXPECT_TRUE(own.startsWith(document.texts[i])) << document.texts[i].toStdString();
            }
        }
        EXPECT_EQ(DamagedDocument::read(whole.left(whole.size() - 1)).texts,
                  QStringList({*segments[0].insert, *segments[1].insert, *segments[2].insert}));
    }
    const QByteArray one = Segment::encodeDocument(segments.mid(0, 1));
    for (const QByteArray& garbled : {"{" + one, one.left(one.size() - 1) + ",x", one.left(20) + "\x01" + one.mid(21),
                                      QByteArray("[{\"insert\":\"a\"},"), one + one}) {
        SCOPED_TRACE(garbled.toStdString());
        EXPECT_FALSE(DamagedDocument::read(garbled).onlyCutShort);
    }
}

TEST_F(RecoveryTest, AnInterruptedRecordingIsFinishedAsItsSaveWouldHaveFinishedIt) {
    struct Case {
        const char* name;
        QString scene;
        qsizetype dataBytes;  // audio the killed recording left, a torn last sample included
        bool recognised;      // live recognition kept a journal
        bool wavRowSaved;     // the save had stored the WAV row when it was cut short
        int64_t duration;
        int rowsAdded;
        bool opusLeft = true;  // the host had made its Opus file
    };
    const std::vector<Case> cases = {
        {"transcript", "transcribe", 3 * 32000 + 17, true, false, 3000, 3},
        {"without recognition", "transcribe", 31999, false, false, 0, 3},
        {"translation", "translation", 70001, true, false, 2000, 4},
        {"save cut short", "transcribe", 64000, true, true, 2000, 2},
        {"no Opus file", "transcribe", 64000, true, false, 2000, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectInfo p = interrupted(c.scene, c.dataBytes);
        const QString wavPath = ProjectFileUtil::getAudioAbsolutePath(p, "mono_wav");
        const QString opusPath = ProjectFileUtil::getAudioAbsolutePath(p, "mono_opus");
        if (c.opusLeft) writeAll(opusPath, opusRecords(5) + QByteArray("\x00\x3c", 2) + "torn");
        if (c.recognised) {
            journal(p, "ast_original");
            if (c.scene == "translation") journal(p, "ast_translation");
        }
        if (c.wavRowSaved) ProjectFileUtil::initWavAudioFile(p, c.duration);

        const QList<RecoveredProject> recovered = ProjectRecovery::recoverInterruptedProjects();
        ASSERT_EQ(recovered.size(), 1);
        EXPECT_EQ(recovered[0].projectId, p.id);
        EXPECT_EQ(recovered[0].duration, c.duration);
        EXPECT_EQ(recovered[0].fileRows, c.rowsAdded);

        // The WAV holds whole samples and says so; the Opus file ends with a whole record.
        const qsizetype data = c.dataBytes - c.dataBytes % 2;
        const QByteArray wav = readAll(wavPath);
        ASSERT_EQ(wav.size(), 44 + data);
        EXPECT_EQ(le32(wav, 40), uint32_t(data));
        EXPECT_EQ(le32(wav, 4), uint32_t(36 + data));
        EXPECT_EQ(QFile::exists(opusPath), c.opusLeft);
        if (c.opusLeft) EXPECT_EQ(readAll(opusPath), opusRecords(5));

        const ProjectInfo stored = *DatabaseUtil::findProjectById(p.id);
        EXPECT_TRUE(stored.complete);
        EXPECT_EQ(stored.duration, c.duration);
        EXPECT_EQ(stored.size, 44 + data);
        // A row for every file there is, and only for those.
        const QList<FileInfo> rows = DatabaseUtil::findByProjectInfoId(p.id);
        ASSERT_EQ(rows.size(), (c.scene == "translation" ? 4 : 3) - (c.opusLeft ? 0 : 1));
        for (const FileInfo& r : rows) EXPECT_TRUE(QFileInfo(r.filePath).isFile()) << r.filePath.toStdString();
        EXPECT_EQ(row(rows, "mono_wav", {})->size, 44 + data);
        EXPECT_EQ(row(rows, "mono_opus", {}).has_value(), c.opusLeft);
        if (c.opusLeft) {
            EXPECT_EQ(row(rows, "mono_opus", {})->size, opusRecords(5).size());
            EXPECT_EQ(row(rows, "mono_opus", {})->duration, c.duration);
        }
        const QList<Segment> transcript = document(*row(rows, {}, "ast_original"));
        EXPECT_EQ(row(rows, {}, "ast_original")->duration, c.duration);
        if (c.recognised) {
            ASSERT_EQ(transcript.size(), 2);
            EXPECT_EQ(transcript[0].insert, "今天我们讨论进度。");
            EXPECT_EQ(transcript[1].insert, "下周上线。\n");
            EXPECT_EQ(transcript[1].attributes.shorthandStart(), 1600);
            EXPECT_EQ(stored.summary, "今天我们讨论进度。下周上线。\n");
        } else {
            EXPECT_TRUE(transcript.isEmpty());
            EXPECT_EQ(stored.summary, "暂无转写");
        }
        if (c.scene == "translation") EXPECT_EQ(document(*row(rows, {}, "ast_translation")).size(), 2);
        // The journals were stand-ins for the transcript files and are gone.
        EXPECT_FALSE(QFile::exists(ProjectFileUtil::getJournalPath(p, "ast_original")));
        EXPECT_FALSE(QFile::exists(ProjectFileUtil::getJournalPath(p, "ast_translation")));

        // A second start finds nothing to do.
        EXPECT_TRUE(ProjectRecovery::recoverInterruptedProjects().isEmpty());
        EXPECT_EQ(DatabaseUtil::findByProjectInfoId(p.id).size(), rows.size());

        // The recovered project is a project like any other: it can be renamed.
        ASSERT_TRUE(store_test::awaited(DatabaseUtil::renameFileName(stored, QString("renamed ") + c.name)));
        for (const FileInfo& r : DatabaseUtil::findByProjectInfoId(p.id))
            EXPECT_TRUE(QFileInfo(r.filePath).isFile()) << r.filePath.toStdString();
    }
}

TEST_F(RecoveryTest, ProjectsWithoutAUsableRecordingStayAsTheyAreAndTheOthersAreRecovered) {
    struct Case {
        const char* name;
        std::function<void(const QString& wavPath)> leave;
    };
    const QString outside = temp_.filePath("outside.wav");
    writeAll(outside, openWavHeader() + QByteArray(32000, '\x11'));
    const std::vector<Case> cases = {
        {"no WAV file", [](const QString& path) { QFile::remove(path); }},
        {"shorter than a header", [](const QString& path) { writeAll(path, openWavHeader().left(30)); }},
        {"not a WAV file", [](const QString& path) { writeAll(path, QByteArray(2000, 'x')); }},
        {"a link out of the project folder",
         [outside](const QString& path) {
             QFile::remove(path);
             ASSERT_EQ(::symlink(outside.toUtf8().constData(), path.toUtf8().constData()), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectInfo left = interrupted("transcribe", 32000);
        const QString wavPath = ProjectFileUtil::getAudioAbsolutePath(left, "mono_wav");
        c.leave(wavPath);
        const QByteArray before = readAll(wavPath);
        ProjectInfo good = interrupted("transcribe", 32000);

        RecoveryFailures failures;
        const QList<RecoveredProject> recovered = ProjectRecovery::recoverInterruptedProjects(&failures);
        ASSERT_EQ(recovered.size(), 1);
        EXPECT_EQ(recovered[0].projectId, good.id);
        EXPECT_EQ(failures.projects, 0);  // nothing a later start could finish
        EXPECT_FALSE(DatabaseUtil::findProjectById(left.id)->complete);
        EXPECT_TRUE(DatabaseUtil::findByProjectInfoId(left.id).isEmpty());
        EXPECT_EQ(readAll(wavPath), before);
        DatabaseUtil::deleteProject(left.id);
    }
    EXPECT_EQ(readAll(outside), openWavHeader() + QByteArray(32000, '\x11'));

    // A finished recording is never touched, whatever its files say.
    ProjectInfo done = interrupted("transcribe", 32000);
    done.complete = true;
    DatabaseUtil::updateProject(done);
    EXPECT_TRUE(ProjectRecovery::recoverInterruptedProjects().isEmpty());
    EXPECT_EQ(le32(readAll(ProjectFileUtil::getAudioAbsolutePath(done, "mono_wav")), 40), 0u);
}

TEST_F(RecoveryTest, TheSummaryComesFromTheTranscriptTheSaveStoredOrElseFromTheJournal) {
    // A translation recording whose save stored the audio rows and the transcript, with one
    // partial segment at its end, and then failed at the translation.
    QList<Segment> saved;
    for (const Segment& s : {finalSegment("今天我们讨论进度。", 0, 1600), finalSegment("下周上线。\n", 1600, 3200),
                             partialSegment("再", 3200)})
        AstSegmentUtil::addSavedSegment(saved, s);
    struct Case {
        const char* name;
        bool transcriptRowSaved;
        bool transcriptJournalKept;  // an earlier save removed it once its document was written
        QString summary;
    };
    const std::vector<Case> cases = {
        {"document and journal", true, true, "今天我们讨论进度。下周上线。\n再"},
        {"document without its journal", true, false, "今天我们讨论进度。下周上线。\n再"},
        {"journal only", false, true, "今天我们讨论进度。下周上线。\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectInfo p = interrupted("translation", 64000);
        writeAll(ProjectFileUtil::getAudioAbsolutePath(p, "mono_opus"), opusRecords(5));
        journal(p, "ast_original");
        journal(p, "ast_translation");
        p.duration = 2000;
        ProjectFileUtil::initWavAudioFile(p, 2000);
        ProjectFileUtil::initOpusAudioFile(p, 2000);
        if (c.transcriptRowSaved) ProjectFileUtil::initJsonFileByJsonTypeAndStruct(p, "ast_original", saved);
        if (!c.transcriptJournalKept) QFile::remove(ProjectFileUtil::getJournalPath(p, "ast_original"));

        const QList<RecoveredProject> recovered = ProjectRecovery::recoverInterruptedProjects();
        ASSERT_EQ(recovered.size(), 1);
        const ProjectInfo stored = *DatabaseUtil::findProjectById(p.id);
        EXPECT_TRUE(stored.complete);
        EXPECT_EQ(stored.summary, c.summary);
        const QList<FileInfo> rows = DatabaseUtil::findByProjectInfoId(p.id);
        ASSERT_EQ(rows.size(), 4);
        EXPECT_EQ(document(*row(rows, {}, "ast_original")).size(), c.transcriptRowSaved ? 3 : 2);
        EXPECT_EQ(document(*row(rows, {}, "ast_translation")).size(), 2);
        EXPECT_FALSE(QFile::exists(ProjectFileUtil::getJournalPath(p, "ast_original")));
        EXPECT_FALSE(QFile::exists(ProjectFileUtil::getJournalPath(p, "ast_translation")));
    }
}

TEST_F(RecoveryTest, AStartThatCannotWriteLeavesEverythingForTheNextOneAndSaysWhy) {
    struct Case {
        const char* name;
        const char* refusal;  // what the database answers to a new file row
        bool diskFull;
    };
    const std::vector<Case> cases = {
        {"full disk", "database or disk is full", true},
        {"other failure", "disk I/O error", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<ProjectInfo> left;
        for (const QString scene : {"transcribe", "translation"}) {
            ProjectInfo p = interrupted(scene, 64000);
            writeAll(ProjectFileUtil::getAudioAbsolutePath(p, "mono_opus"), opusRecords(5));
            journal(p, "ast_original");
            if (scene == "translation") journal(p, "ast_translation");
            left << p;
        }
        store_test::rawExec(databaseFile(), QStringLiteral("CREATE TRIGGER refuse_rows BEFORE INSERT ON FileInfo "
                                                           "BEGIN SELECT RAISE(ABORT, '%1'); END;")
                                                .arg(c.refusal)
                                                .toUtf8()
                                                .constData());
        QList<QByteArray> before;
        auto keptFiles = [](const ProjectInfo& p) {
            QStringList paths = {ProjectFileUtil::getAudioAbsolutePath(p, "mono_opus"),
                                 ProjectFileUtil::getJournalPath(p, "ast_original")};
            if (p.scene == "translation") paths << ProjectFileUtil::getJournalPath(p, "ast_translation");
            return paths;
        };
        for (const ProjectInfo& p : left)
            for (const QString& path : keptFiles(p)) before << readAll(path);

        RecoveryFailures failures;
        EXPECT_TRUE(ProjectRecovery::recoverInterruptedProjects(&failures).isEmpty());
        EXPECT_EQ(failures.projects, 2);
        EXPECT_EQ(failures.diskFull, c.diskFull);
        qsizetype at = 0;
        for (const ProjectInfo& p : left) {
            EXPECT_FALSE(DatabaseUtil::findProjectById(p.id)->complete);
            EXPECT_TRUE(DatabaseUtil::findByProjectInfoId(p.id).isEmpty());
            // The audio keeps every sample; the journals and the Opus file are as they were.
            EXPECT_EQ(readAll(ProjectFileUtil::getAudioAbsolutePath(p, "mono_wav")).size(), 44 + 64000);
            for (const QString& path : keptFiles(p)) EXPECT_EQ(readAll(path), before[at++]) << path.toStdString();
        }

        store_test::rawExec(databaseFile(), "DROP TRIGGER refuse_rows;");
        EXPECT_EQ(ProjectRecovery::recoverInterruptedProjects(&failures).size(), 2);
        EXPECT_EQ(failures.projects, 0);
        for (const ProjectInfo& p : left) {
            const ProjectInfo stored = *DatabaseUtil::findProjectById(p.id);
            EXPECT_TRUE(stored.complete);
            EXPECT_EQ(stored.summary, "今天我们讨论进度。下周上线。\n");
            EXPECT_EQ(DatabaseUtil::findByProjectInfoId(p.id).size(), p.scene == "translation" ? 4 : 3);
        }
    }
}

TEST_F(RecoveryTest, ADocumentFoundOnTheDiskIsNeverReplacedByLess) {
    // A save whose documents and journal removal reached the disk while a power cut took back its
    // last commits (rows and "complete"), and the other ways a document and a journal can meet.
    const QList<Segment> three = threeSentences();
    const QByteArray unreadable = R"([{"insert":"今天我们讨论)";
    const QString allThree = "今天我们讨论进度。下周上线。\n谢谢大家。", firstTwo = "今天我们讨论进度。下周上线。\n";
    const std::vector<DocumentCase> cases = {
        {"journal removed", "transcribe", Segment::encodeDocument(three), -1, true, allThree},
        {"journal shorter", "transcribe", Segment::encodeDocument(three), 1, true, allThree},
        {"journal as long", "transcribe", Segment::encodeDocument(three.mid(0, 2)), 2, true, firstTwo},
        {"journal longer", "transcribe", Segment::encodeDocument(three.mid(0, 1)), 2, false, firstTwo},
        {"unreadable document, journal", "transcribe", unreadable, 2, false, firstTwo},
        {"unreadable document, no journal", "transcribe", unreadable, -1, true, "暂无转写"},
        {"translation, journals removed", "translation", Segment::encodeDocument(three), -1, true, allThree},
    };
    for (const DocumentCase& c : cases) {
        SCOPED_TRACE(c.name);
        recoverDocuments(c, false);
    }
}

// The content decides, not the counts: a journal replaces a document only where the document is
// missing, unreadable or empty, or where the journal continues it (its last segment perhaps
// revised since). A journal whose text the kept transcript lacks stays beside the project, and the
// log says so; so does a document cut short that holds text the transcript written in its place
// lacks.
TEST_F(RecoveryTest, RecoveryKeepsEveryText) {
    const QList<Segment> three = threeSentences();
    auto blank = [](int n) {
        QList<Segment> segments;
        for (int i = 0; i < n; ++i) segments << finalSegment("", i * 100, i * 100 + 100);
        return segments;
    };
    const QList<Segment> fourShort = {finalSegment("好的", 0, 100), finalSegment("嗯", 100, 200),
                                      finalSegment("对", 200, 300), finalSegment("再见", 300, 400)};
    const QString allThree = "今天我们讨论进度。下周上线。\n谢谢大家。";
    // A save made while the last sentence was still partial (a stop that failed and let the
    // recording go on), and the journal the stream went on to write: the sentence final, its
    // paragraph closed, two more after it.
    const QList<Segment> earlier = three.mid(0, 2) << partialSegment("谢谢", 3200);
    const QList<Segment> five = three + QList<Segment>{finalSegment("下次见。", 4800, 6400),
                                                       finalSegment("最后请大家把周报发到群里，谢谢。\n", 6400, 9600)};
    QList<Segment> revised = five;
    revised[2].insert = "谢谢大家。\n";
    struct Case {
        const char* name;
        std::optional<QList<Segment>> document;  // none: no document on the disk
        QList<Segment> journalled;
        bool documentKept;  // the project keeps the document; else the journal's transcript
        bool journalKeptBeside;
        bool garbled = false;                                    // a line of the journal cannot be read
        int documentLeftPercent = 100;                           // a power cut left this share of the document's bytes
        std::optional<QList<Segment>> recovered = std::nullopt;  // kept instead: what a cut document holds whole
        bool documentKeptBeside = false;                         // the cut document holds text kept nowhere else
    };
    const std::vector<Case> cases = {
        {"five empty segments", three, blank(5), true, false},
        {"four short other segments", three, fourShort, true, true},
        {"the same count, other text", three, fourShort.mid(0, 3), true, true},
        {"the journal continues the document", three.mid(0, 2), three, false, false},
        {"a longer journal that does not continue it", three.mid(0, 1), fourShort, true, true},
        {"an empty document", QList<Segment>(), three, false, false},
        {"no document", std::nullopt, three, false, false},
        {"a journal of what the document holds", three, three.mid(0, 2), true, false},
        {"a journal with a line that cannot be read", three, three.mid(0, 2), true, true, true},
        {"the journal revised the document's last segment", earlier, revised, false, false},
        {"the journal closed the document's last paragraph", three, revised.mid(0, 4), false, false},
        {"the document's last segment is nowhere in the journal", earlier,
         three.mid(0, 2) << finalSegment("好的。", 3200, 4000), true, true},
        {"a cut document that holds a segment the journal lacks", five, five.mid(0, 3), false, false, false, 80,
         five.mid(0, 4), true},
        {"a cut document whose text the journal holds", five, five, false, false, false, 50},
        {"a cut document and a journal of other text", five, fourShort, false, true, false, 80, five.mid(0, 4), true},
    };
    // The log tells where a journal with other text went.
    RecoveryLog log;
    for (const bool rowSaved : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (rowSaved ? ", row saved" : ", no row"));
            if (rowSaved && !c.document) continue;  // covered by the table of documents stored with their rows
            ProjectInfo p = interrupted("transcribe", 64000);
            const QString path = ProjectFileUtil::getJsonAbsolutePath(p, "ast_original");
            QByteArray documentBytes;
            if (c.document) {
                documentBytes = Segment::encodeDocument(*c.document);
                documentBytes.truncate(documentBytes.size() * c.documentLeftPercent / 100);
                writeAll(path, documentBytes);
                if (rowSaved) ProjectFileUtil::initExistingJsonFile(p, "ast_original");
            }
            if (c.recovered) {  // what is whole in the cut document, and what is not
                ASSERT_TRUE(documentBytes.contains(c.recovered->last().insert->toUtf8()));
                ASSERT_FALSE(documentBytes.contains(c.document->at(c.recovered->size()).insert->toUtf8()));
            }
            const QString journalPath = ProjectFileUtil::getJournalPath(p, "ast_original");
            {
                TranscriptJournal j;
                ASSERT_TRUE(j.open(journalPath));
                j.update(c.journalled);
            }
            if (c.garbled) writeAll(journalPath, readAll(journalPath) + "{\"i\": 2, \"segment\": \x01\n");
            const QByteArray journalBytes = readAll(journalPath);

            const qsizetype logBefore = log.text().size();
            ASSERT_EQ(ProjectRecovery::recoverInterruptedProjects().size(), 1);
            const ProjectInfo stored = *DatabaseUtil::findProjectById(p.id);
            EXPECT_TRUE(stored.complete);
            const QList<Segment> kept = c.recovered ? *c.recovered : c.documentKept ? *c.document : c.journalled;
            EXPECT_EQ(Segment::decodeDocument(readAll(path)), kept);
            EXPECT_EQ(stored.summary, AstSegmentUtil::summaryOf(kept));
            if (c.documentKept && *c.document == three) EXPECT_EQ(stored.summary, allThree);
            EXPECT_FALSE(QFile::exists(journalPath));
            const QString logged = log.text().mid(logBefore);
            const QString keptJournal = ProjectRecovery::keptJournalPath(journalPath);
            EXPECT_EQ(QFile::exists(keptJournal), c.journalKeptBeside);
            if (c.journalKeptBeside) {
                EXPECT_EQ(readAll(keptJournal), journalBytes);
                EXPECT_EQ(TranscriptJournal::read(keptJournal), c.journalled);
            }
            EXPECT_EQ(logged.contains("kept as " + keptJournal), c.journalKeptBeside);
            // A cut document holding text found nowhere else stays beside the project, as it was.
            const QString keptDocument = ProjectRecovery::keptDocumentPath(path);
            EXPECT_EQ(QFile::exists(keptDocument), c.documentKeptBeside);
            if (c.documentKeptBeside) EXPECT_EQ(readAll(keptDocument), documentBytes);
            EXPECT_EQ(logged.contains("kept as " + keptDocument), c.documentKeptBeside) << logged.toStdString();
            DatabaseUtil::deleteProject(p.id);
        }
}

// The audio the killed recording left (its last writes possibly still in the page cache) and
// the repair's own writes are on the disk before the commit that marks the project complete, and
// that commit before the journals go; on the start's way, with the files handled on a worker, too.
TEST_F(RecoveryTest, TheFinishedProjectIsOnTheDiskBeforeItsJournalsGo) {
    for (const bool atStart : {false, true}) {
        SCOPED_TRACE(atStart ? "the start's recovery" : "a plain recovery");
        ProjectInfo p = interrupted("translation", 64001);
        writeAll(ProjectFileUtil::getAudioAbsolutePath(p, "mono_opus"), opusRecords(5) + "torn");
        journal(p, "ast_original");
        journal(p, "ast_translation");
        const QString wal = QFileInfo(databaseFile() + "-wal").canonicalFilePath();
        ASSERT_FALSE(wal.isEmpty());
        std::vector<testing_support::DiskCall> calls;
        {
            testing_support::DiskCallLog log;
            if (atStart) {
                QFuture<RecoveryOutcome> recovery = ProjectRecovery::recoverInterruptedProjectsInBackground();
                EXPECT_FALSE(recovery.isFinished()) << "the files are handled on a worker";
                ASSERT_TRUE(waitForRecovery([&] { return recovery.isFinished(); }));
                EXPECT_EQ(recovery.result().recovered.size(), 1);
                EXPECT_EQ(recovery.result().failures.projects, 0);
            } else {
                ASSERT_EQ(ProjectRecovery::recoverInterruptedProjects().size(), 1);
            }
            calls = log.calls();
        }
        ASSERT_TRUE(DatabaseUtil::findProjectById(p.id)->complete);
        const QString folder = QFileInfo(p.path).canonicalFilePath() + "/";
        size_t firstRemoval = calls.size();
        for (const QString type : {"ast_original", "ast_translation"}) {
            SCOPED_TRACE(type.toStdString());
            const QString journal = folder + QFileInfo(ProjectFileUtil::getJournalPath(p, type)).fileName();
            const size_t removal = testing_support::indexOfDiskCall(calls, testing_support::DiskCall::Unlink, journal);
            ASSERT_LT(removal, calls.size());
            EXPECT_TRUE(testing_support::flushedBefore(calls, wal, removal));
            firstRemoval = std::min(firstRemoval, removal);
        }
        // The commit that marks the project complete is the last write of the database's log
        // before the journals go, and the thread that removes them puts it on the disk first: a
        // flush of the log that thread begins after that write and that returns before the journals
        // go. (The checkpointer's thread may flush the log meanwhile, which is no flush of the
        // commit.) At the start that thread is the store's worker, never the event loop.
        ASSERT_LT(firstRemoval, calls.size());
        const std::thread::id remover = calls[firstRemoval].thread;
        EXPECT_EQ(remover == std::this_thread::get_id(), !atStart);
        const size_t commitWrite = lastCallOf(calls, testing_support::DiskCall::Write, wal, firstRemoval);
        ASSERT_LT(commitWrite, calls.size()) << "no commit before the journals go";
        const auto removersCall = [&](size_t from, std::initializer_list<testing_support::DiskCall::Kind> kinds) {
            for (size_t i = from; i < calls.size(); ++i)
                if (calls[i].path == wal && calls[i].thread == remover &&
                    std::count(kinds.begin(), kinds.end(), calls[i].kind))
                    return i;
            return calls.size();
        };
        const size_t commit =
            removersCall(commitWrite + 1, {testing_support::DiskCall::DataSync, testing_support::DiskCall::Sync});
        ASSERT_LT(commit, firstRemoval) << "the commit is not flushed by the journals' thread before they go";
        EXPECT_LT(removersCall(commit + 1, {testing_support::DiskCall::Flushed}), firstRemoval)
            << "the commit's flush returns after the journals go";
        for (const char* audioType : {"mono_wav", "mono_opus"}) {
            SCOPED_TRACE(audioType);
            const QString audio = folder + QFileInfo(ProjectFileUtil::getAudioAbsolutePath(p, audioType)).fileName();
            const size_t flush = lastFlushOf(calls, audio, commit);
            ASSERT_LT(flush, commit) << "the audio is not flushed before the commit";
            EXPECT_EQ(calls[flush].thread == std::this_thread::get_id(), !atStart);
        }
        // The WAV header's patch is among what was flushed.
        if (!atStart)
            EXPECT_TRUE(testing_support::flushedBefore(
                calls, folder + QFileInfo(ProjectFileUtil::getAudioAbsolutePath(p, "mono_wav")).fileName(), commit));
    }
}

TEST_F(RecoveryTest, ADocumentStoredWithItsRowGivesWayOnlyToAJournalThatHoldsMore) {
    // A save cut short after it stored a document and its row (a power cut took back what the
    // document held, or the document went), and a journal that holds as much, more or less.
    const QList<Segment> three = threeSentences();
    const QByteArray unreadable = R"([{"insert":"今天我们讨论)";
    const QString allThree = "今天我们讨论进度。下周上线。\n谢谢大家。", firstTwo = "今天我们讨论进度。下周上线。\n";
    const std::vector<DocumentCase> cases = {
        {"journal longer", "transcribe", Segment::encodeDocument(three.mid(0, 1)), 2, false, firstTwo},
        {"empty document", "transcribe", Segment::encodeDocument({}), 2, false, firstTwo},
        {"unreadable document", "transcribe", unreadable, 2, false, firstTwo},
        {"document gone", "transcribe", std::nullopt, 2, false, firstTwo},
        {"journal as long", "transcribe", Segment::encodeDocument(three.mid(0, 2)), 2, true, firstTwo},
        {"journal shorter", "transcribe", Segment::encodeDocument(three), 2, true, allThree},
        {"unreadable document, no journal", "transcribe", unreadable, -1, true, "暂无转写"},
        {"translation, journals longer", "translation", Segment::encodeDocument(three.mid(0, 1)), 3, false, allThree},
    };
    for (const DocumentCase& c : cases) {
        SCOPED_TRACE(c.name);
        recoverDocuments(c, true);
    }
}

TEST_F(RecoveryTest, ADocumentAboveTheBoundIsKeptAsItIsAndNeverRead) {
    // A document larger than the screens read (a sparse file: its size costs no disk) beside the
    // journal or without one, recorded by the save or not.
    const QList<Segment> two = {finalSegment("今天我们讨论进度。", 0, 1600), finalSegment("下周上线。\n", 1600, 3200)};
    struct Case {
        const char* name;
        bool rowSaved;
        bool journalled;
        QString summary;  // the journal's, or none: there is a transcript that cannot be summed up
    };
    const std::vector<Case> cases = {
        {"no row, no journal", false, false, ""},
        {"no row, journal", false, true, "今天我们讨论进度。下周上线。\n"},
        {"row, journal", true, true, "今天我们讨论进度。下周上线。\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectInfo p = interrupted("transcribe", 64000);
        writeAll(ProjectFileUtil::getAudioAbsolutePath(p, "mono_opus"), opusRecords(5));
        const QString path = ProjectFileUtil::getJsonAbsolutePath(p, "ast_original");
        writeAll(path, "[");
        ASSERT_TRUE(QFile(path).resize(TranscriptReader::kMaxBytes + 1));
        if (c.rowSaved) ProjectFileUtil::initExistingJsonFile(p, "ast_original");
        if (c.journalled) {
            TranscriptJournal j;
            ASSERT_TRUE(j.open(ProjectFileUtil::getJournalPath(p, "ast_original")));
            j.update(two);
        }
        // The system reports every opening and read of the document.
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(path).constData(), IN_OPEN | IN_ACCESS | IN_MODIFY), 0);

        QFuture<RecoveryOutcome> recovery = ProjectRecovery::recoverInterruptedProjectsInBackground();
        ASSERT_TRUE(waitForRecovery([&] { return recovery.isFinished(); }));
        ASSERT_EQ(recovery.result().recovered.size(), 1);
        char events[4096];
        EXPECT_LT(::read(watch, events, sizeof events), 0) << "the document was opened, read or written";
        ::close(watch);

        const ProjectInfo stored = *DatabaseUtil::findProjectById(p.id);
        EXPECT_TRUE(stored.complete);
        EXPECT_EQ(stored.summary, c.summary);
        const QList<FileInfo> rows = DatabaseUtil::findByProjectInfoId(p.id);
        ASSERT_EQ(rows.size(), 3);
        EXPECT_EQ(row(rows, {}, "ast_original")->filePath, path);
        EXPECT_EQ(row(rows, {}, "ast_original")->size, TranscriptReader::kMaxBytes + 1);
        EXPECT_EQ(QFileInfo(path).size(), TranscriptReader::kMaxBytes + 1);
        EXPECT_FALSE(QFile::exists(ProjectFileUtil::getJournalPath(p, "ast_original")));
        DatabaseUtil::deleteProject(p.id);
    }
}

// A journal larger than a start reads (a sparse file past its first lines, as a disk fault or a
// runaway stream leaves it): never read, kept beside the project under a name that says so, and
// no empty document written in place of a transcript nobody read. The project is complete with its
// audio, and says that its transcript was not recovered.
TEST_F(RecoveryTest, AJournalAboveTheBoundIsKeptUnreadAndTheProjectSaysSo) {
    const QList<Segment> two = {finalSegment("今天我们讨论进度。", 0, 1600), finalSegment("下周上线。\n", 1600, 3200)};
    struct Case {
        const char* name;
        std::optional<QList<Segment>> document;  // none: no document on the disk
        bool notRecovered;                       // nothing of the transcript could be shown
    };
    const std::vector<Case> cases = {
        {"no document", std::nullopt, true},
        {"an empty document", QList<Segment>(), true},
        {"a document with text", two, false},
    };
    RecoveryLog log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectInfo p = interrupted("transcribe", 64000);
        writeAll(ProjectFileUtil::getAudioAbsolutePath(p, "mono_opus"), opusRecords(5));
        const QString path = ProjectFileUtil::getJsonAbsolutePath(p, "ast_original");
        if (c.document) writeAll(path, Segment::encodeDocument(*c.document));
        const QString journalPath = ProjectFileUtil::getJournalPath(p, "ast_original");
        {
            TranscriptJournal j;
            ASSERT_TRUE(j.open(journalPath));
            j.update(two);
        }
        ASSERT_TRUE(QFile(journalPath).resize(TranscriptJournal::kMaxBytes + 1));
        const qsizetype logBefore = log.text().size();

        QFuture<RecoveryOutcome> recovery = ProjectRecovery::recoverInterruptedProjectsInBackground();
        ASSERT_TRUE(waitForRecovery([&] { return recovery.isFinished(); }));
        ASSERT_EQ(recovery.result().recovered.size(), 1);
        EXPECT_EQ(recovery.result().recovered[0].fileRows, c.document ? 3 : 2);

        const ProjectInfo stored = *DatabaseUtil::findProjectById(p.id);
        EXPECT_TRUE(stored.complete);
        EXPECT_EQ(stored.summary, AstSegmentUtil::summaryOf(c.document.value_or(QList<Segment>())));
        const QList<FileInfo> rows = DatabaseUtil::findByProjectInfoId(p.id);
        EXPECT_EQ(rows.size(), c.document ? 3 : 2);
        for (const FileInfo& r : rows) EXPECT_TRUE(QFileInfo(r.filePath).isFile()) << r.filePath.toStdString();
        EXPECT_EQ(QFile::exists(path), c.document.has_value());
        if (c.document) EXPECT_EQ(Segment::decodeDocument(readAll(path)), *c.document);

        // The journal, as it was, under its new name; the log says where.
        const QString unread = ProjectRecovery::unreadJournalPath(journalPath);
        EXPECT_TRUE(unread.endsWith("_ast_original.unread.journal"));
        EXPECT_FALSE(QFile::exists(journalPath));
        EXPECT_EQ(QFileInfo(unread).size(), TranscriptJournal::kMaxBytes + 1);
        EXPECT_TRUE(log.text().mid(logBefore).contains("kept as " + unread));
        EXPECT_TRUE(ProjectRecovery::transcriptNotRecovered(stored));
        EXPECT_EQ(stored.summary.isEmpty(), c.notRecovered);

        // Renamed, the project still says so.
        const std::optional<ProjectInfo> renamed =
            store_test::awaited(DatabaseUtil::renameFileName(stored, QString("renamed ") + c.name));
        ASSERT_TRUE(renamed);
        EXPECT_TRUE(ProjectRecovery::transcriptNotRecovered(*renamed));
        EXPECT_TRUE(store_test::awaited(DatabaseUtil::deleteProject(p.id)));
    }
}
