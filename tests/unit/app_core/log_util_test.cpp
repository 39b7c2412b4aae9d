/*
 * Tests the logging switch and the buffered log file output. The switch is read from a JSON flag
 * file through Config::logEnable: of the cases tried only the integer 1 turns it on, and other
 * content is rewritten to log_enable 0 while other keys stay. LogUtil and Clock hold process-wide
 * state, so LogUtilTest resets the logger, the clock override and the log folder before and after
 * each test. FileLogOutputBuffered holds lines until a flush, writes them with CRLF ends into a
 * per-day file named from the clock at flush time, keeps at most kMaxBufferedLines, and reports
 * the lines this bound cost in a warning line once writing succeeds.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>

#include "config/config.h"
#include "small_disk.h"
#include "stderr_capture.h"
#include "temp_home.h"
#include "utils/app_paths.h"
#include "utils/clock.h"
#include "utils/file_util.h"
#include "utils/log_util.h"

using namespace app;

namespace {

// Creates the flag file's folder first, since nothing else may have made it yet; Truncate replaces
// any earlier content.
void writeFlag(const QByteArray& text) {
    QDir().mkpath(QFileInfo(FileUtil::getFlagFilePath()).absolutePath());
    QFile f(FileUtil::getFlagFilePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

QByteArray readAll(const QString& path) {
    // A missing or unreadable file reads as empty, which the tests take as "nothing written".
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString logFolder() { return FileUtil::getApplicationLogPath(); }

// Each test starts with no logger, no log files and the real clock, whatever ran before it.
class LogUtilTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // Static so that SetUp and TearDown share one reset; the folder is removed so no test sees
    // another's files.
    static void reset() {
        LogUtil::resetForTest();
        Clock::setOverride({});
        QDir(logFolder()).removeRecursively();
    }
};

}  // namespace

TEST(LogSwitch, FlagFileTable) {
    struct Case {
        const char* content;  // nullptr: no file
        bool on;
        const char* rewritten;  // expected "log_enable" after the read, nullptr: untouched
    } cases[] = {
        {nullptr, false, "0"},
        {R"({"log_enable": 1})", true, nullptr},
        {R"({"log_enable": 0})", false, nullptr},
        {R"({"log_enable": "1"})", false, "0"},
        {R"({"log_enable": true})", false, "0"},
        {R"({"log_enable": 2})", false, "0"},
        {R"({})", false, "0"},
        {R"(not json)", false, "0"},
    };
    for (const Case& c : cases) {
        // Removes the file first so that no case sees the previous case's rewrite.
        QFile::remove(FileUtil::getFlagFilePath());
        if (c.content) writeFlag(c.content);
        EXPECT_EQ(Config::logEnable(), c.on) << (c.content ? c.content : "(absent)");
        // Reads the file again after logEnable, to see what the check left in it; an absent file
        // afterwards reads with log_enable 0.
        auto after = FileUtil::readFlagJson();
        if (c.rewritten) {
            EXPECT_EQ(after["log_enable"].dump(), c.rewritten) << (c.content ? c.content : "(absent)");
        }
    }
}

TEST(LogSwitch, RewriteKeepsOtherKeys) {
    writeFlag(R"({"other": "kept", "log_enable": "yes"})");
    EXPECT_FALSE(Config::logEnable());
    auto after = FileUtil::readFlagJson();
    EXPECT_EQ(after["other"], "kept");
    EXPECT_EQ(after["log_enable"], 0);
    // Looks for a newline followed by two spaces and a quote in the rewritten file.
    EXPECT_TRUE(readAll(FileUtil::getFlagFilePath()).contains("\n  \""));  // two-space indent
}

TEST_F(LogUtilTest, SwitchedOffWritesNothingAndNeverFails) {
    // Logging before init is dropped, and with no flag file init writes nothing at all to the
    // folder.
    LogUtil::info("main", "before init is dropped");
    QFile::remove(FileUtil::getFlagFilePath());
    LogUtil::init(logFolder());
    LogUtil::info("main", "x");
    LogUtil::dispose();
    EXPECT_TRUE(QDir(logFolder()).entryList(QDir::Files).isEmpty());
}

TEST_F(LogUtilTest, LinesLandInTheDaysFileWithCrLfAfterAFlush) {
    writeFlag(R"({"log_enable": 1})");
    // Fixed clock: 9:05:03 and 42 ms show as 09:05:03.042 in both lines, and the date as
    // 2025-03-07 in the file name.
    Clock::setOverride([] { return QDateTime(QDate(2025, 3, 7), QTime(9, 5, 3, 42)); });
    LogUtil::init(logFolder());
    LogUtil::info("main", "x");
    LogUtil::error("Isolate", "two\nlines");
    QString file = QDir(logFolder()).filePath("desktop_2025-03-07.log");
    EXPECT_TRUE(readAll(file).isEmpty());  // buffered until the flush
    // The test never calls flush here, so the lines must reach the file through a flush that comes
    // on its own within 3000 ms.
    ASSERT_TRUE(testing_support::waitUntil([&] { return !readAll(file).isEmpty(); }, 3000));
    // The newline inside "two\nlines" stays a bare LF; only the end of each line is CRLF.
    EXPECT_EQ(readAll(file), QByteArray("2025-03-07 09:05:03.042 [INFO] main: x\r\n"
                                        "2025-03-07 09:05:03.042 [ERROR] Isolate: two\nlines\r\n"));
    Clock::setOverride({});
}

TEST_F(LogUtilTest, LinesBufferedBeforeMidnightGoToTheNewDaysFile) {
    writeFlag(R"({"log_enable": 1})");
    QDateTime now(QDate(2025, 3, 7), QTime(23, 59, 59, 500));
    Clock::setOverride([&] { return now; });
    LogUtil::init(logFolder());
    LogUtil::warning("main", "late");
    // The clock passes midnight between buffering and flushing; the line keeps its 23:59:59.500
    // stamp but lands in the 2025-03-08 file.
    now = QDateTime(QDate(2025, 3, 8), QTime(0, 0, 0, 200));
    LogUtil::flush();
    EXPECT_TRUE(readAll(QDir(logFolder()).filePath("desktop_2025-03-07.log")).isEmpty());
    EXPECT_EQ(readAll(QDir(logFolder()).filePath("desktop_2025-03-08.log")),
              QByteArray("2025-03-07 23:59:59.500 [WARNING] main: late\r\n"));
    Clock::setOverride({});
}

TEST_F(LogUtilTest, WorkerRecordsBecomeIsolateLines) {
    writeFlag(R"({"log_enable": 1})");
    LogUtil::init(logFolder());
    QList<QVariant> received;
    // The listener records every message and hands each to mainIsolateReceivePortListener, also
    // the progress map that is no log record.
    ReceivePort port([&](const QVariant& m) {
        received << m;
        LogUtil::mainIsolateReceivePortListener(m);
    });
    SendPort send = port.sendPort();
    // The records are sent from another thread through the SendPort and become lines on the event
    // loop's thread.
    std::thread worker([&] {
        LogUtil::isolateInfo(send, "UsbService", "a");
        LogUtil::isolateWarning(send, "UsbService", "b");
        LogUtil::isolateError(send, "UsbService", "c");
        send.send(QVariantMap{{"type", "progress"}});  // not a log record: ignored here
    });
    worker.join();
    ASSERT_TRUE(testing_support::waitUntil([&] { return received.size() == 4; }));
    // received[3] is the progress map, which isIsolateMessageLogType rejects, so only three lines
    // are written, each prefixed "Isolate: UsbService:".
    EXPECT_FALSE(LogUtil::isIsolateMessageLogType(received[3]));
    LogUtil::flush();
    QString text = QString::fromUtf8(
        readAll(QDir(logFolder()).filePath(FileLogOutputBuffered::fileNameFor(QDate::currentDate()))));
    QStringList lines = text.split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith("[INFO] Isolate: UsbService: a"));
    EXPECT_TRUE(lines[1].endsWith("[WARNING] Isolate: UsbService: b"));
    EXPECT_TRUE(lines[2].endsWith("[ERROR] Isolate: UsbService: c"));
}

TEST_F(LogUtilTest, AFolderThatCannotBeWrittenKeepsABoundedBuffer) {
    writeFlag(R"({"log_enable": 1})");
    QString blocked = testing_support::temporaryHome() + "/not-a-folder";
    // A plain file at the folder's path makes every write fail; after kMaxBufferedLines + 50
    // outputs and a failed flush the buffer holds exactly kMaxBufferedLines.
    QFile(blocked).open(QIODevice::WriteOnly);  // a file where the folder should be
    FileLogOutputBuffered output(blocked);
    for (int i = 0; i < FileLogOutputBuffered::kMaxBufferedLines + 50; ++i) output.output("line");
    output.flush();
    EXPECT_EQ(output.bufferedLines(), FileLogOutputBuffered::kMaxBufferedLines);
}

// The log folder on a small disk that runs full: lines pile up past the buffer's bound, then a
// little space comes back, then all of it. The file only ever holds whole lines, each once, in
// order, and the lines the bound cost are counted in the first line that could be written.
TEST_F(LogUtilTest, AFullDiskLeavesOnlyWholeLinesWrittenOnceAndCountsWhatWasDropped) {
    QDir().mkpath(logFolder());
    live_test::SmallDisk disk;
    std::string why;
    // The test needs a small filesystem mounted over the log folder; when mounting fails, the
    // reason goes into the skip message.
    if (!disk.mount(logFolder(), "size=4m", &why)) GTEST_SKIP() << why;
    QDateTime now(QDate(2025, 3, 7), QTime(9, 5, 3, 42));
    Clock::setOverride([&] { return now; });
    const QString file = QDir(logFolder()).filePath("desktop_2025-03-07.log");
    auto contents = [&] { return QString::fromUtf8(readAll(file)); };
    {
        FileLogOutputBuffered output(logFolder());
        ASSERT_TRUE(disk.fill(0));
        constexpr int kDropped = 3;
        // total = kMaxBufferedLines + 3: the three lines output after the refused flush go beyond
        // the bound.
        const int total = FileLogOutputBuffered::kMaxBufferedLines + kDropped;
        const QString padding(60, 'x');
        auto line = [&](int i) {
            output.output(CustomLogPrinter::format(now, LogLevel::Info, "main", QString("line %1 ").arg(i) + padding));
        };
        for (int i = 0; i < FileLogOutputBuffered::kMaxBufferedLines; ++i) line(i);
        {
            testing_support::StderrCapture errors;
            // StderrCapture keeps the refused flush's message out of the test's own output.
            output.flush();  // refused: the lines after it are dropped while the disk refuses them
        }
        for (int i = FileLogOutputBuffered::kMaxBufferedLines; i < total; ++i) line(i);
        output.flush();
        EXPECT_TRUE(contents().isEmpty());
        // Still at the bound after three more lines: room for them was made by dropping lines.
        EXPECT_EQ(output.bufferedLines(), FileLogOutputBuffered::kMaxBufferedLines);

        // A page comes free: as many whole lines as fit, the half line that did not is cut back.
        ASSERT_TRUE(disk.unfill());
        // Emptied and filled again, leaving the page of space the comment above describes.
        ASSERT_TRUE(disk.fill(4096));
        {
            // The write stopped part-way: the reason is the system's.
            testing_support::StderrCapture errors;
            output.flush();
            EXPECT_EQ(errors.text(), std::string("Log write error: ") + std::strerror(ENOSPC) + "\n");
        }
        const QString partly = contents();
        ASSERT_FALSE(partly.isEmpty());
        // Ending with CRLF shows the line the disk cut off was taken back out, not left half
        // written.
        EXPECT_TRUE(partly.endsWith("\r\n")) << qPrintable(partly.right(80));
        EXPECT_LT(output.bufferedLines(), FileLogOutputBuffered::kMaxBufferedLines);
        // A flush on the still-full disk must neither add lines nor repeat the ones already
        // written.
        output.flush();  // still full: nothing more, nothing again
        EXPECT_EQ(contents(), partly);

        ASSERT_TRUE(disk.unfill());
        output.flush();
        EXPECT_EQ(output.bufferedLines(), 0);
        const QStringList lines = contents().split("\r\n", Qt::SkipEmptyParts);
        // All buffered lines plus the notice, which carries the clock time and the count 3.
        ASSERT_EQ(lines.size(), FileLogOutputBuffered::kMaxBufferedLines + 1);
        EXPECT_EQ(lines[0],
                  "2025-03-07 09:05:03.042 [WARNING] LogUtil: 3 lines dropped while the log could not be "
                  "written");
        for (int i = 1; i < lines.size(); ++i)
            ASSERT_EQ(lines[i],
                      QString("2025-03-07 09:05:03.042 [INFO] main: line %1 ").arg(kDropped + i - 1) + padding);
    }
    Clock::setOverride({});
}

// A burst of lines between two flushes, on a disk that takes them all: the notice says that the
// queue was full, not that the disk refused.
TEST_F(LogUtilTest, ABurstBeyondTheBoundIsCountedAsAFullQueue) {
    QDateTime now(QDate(2025, 3, 7), QTime(9, 5, 3, 42));
    Clock::setOverride([&] { return now; });
    FileLogOutputBuffered output(logFolder());
    for (int i = 0; i < FileLogOutputBuffered::kMaxBufferedLines + 5; ++i) output.output(QString("line %1").arg(i));
    output.flush();
    const QStringList lines = QString::fromUtf8(readAll(QDir(logFolder()).filePath("desktop_2025-03-07.log")))
                                  .split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), FileLogOutputBuffered::kMaxBufferedLines + 1);
    EXPECT_EQ(lines[0], "2025-03-07 09:05:03.042 [WARNING] LogUtil: 5 lines dropped because the log queue was full");
    EXPECT_EQ(lines[1], "line 5");
    Clock::setOverride({});
}
