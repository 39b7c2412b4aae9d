/*
 * Checks the logger that the host owns through one shared instance across every test here. Each
 * test configures it with a folder and an on/off switch, logs, calls drain, and then reads today's
 * file back. One configuration carries on into the next test until that test configures again. The
 * last test mounts a one-megabyte disk on the log folder and fills it, to see how the logger
 * handles write failures.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <thread>

#include "logger/logger.h"
#include "small_disk.h"
#include "stderr_capture.h"
#include "temp_home.h"

using host::Logger;

namespace {
// Each test gets its own folder, nested one level under a folder that does not exist yet, so
// configure has to create the missing parents.
QString folder(const char* name) { return testing_support::temporaryHome() + "/" + name + "/nested"; }
QString todaysFile(const QString& dir) {
    return dir + "/" +
           QString::fromStdString(Logger::fileNameForDate(QDate::currentDate().toString("yyyy-MM-dd").toStdString()));
}
// An unreadable or missing file gives an empty list, and SkipEmptyParts drops the empty piece
// after the final newline.
QStringList linesOf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}
}  // namespace

TEST(HostLogger, OffUntilConfiguredThenOneFormattedLinePerCall) {
    Logger& log = Logger::shared();
    // This line comes before any configure, so it is expected to be dropped; three lines are
    // asserted below, not four.
    log.infoWithTag("UsbFactory", "dropped");
    QString dir = folder("a");
    log.configure(dir.toStdString(), true);
    log.infoWithTag("UsbFactory", "text");
    // The arguments are substituted only once, so a "%s" inside an argument string reaches the
    // file as written.
    log.error("speaker_capture", "code %d: %s", -5, "%s stays literal");
    log.warningWithTag("x", "100% plain, %n never formatted");
    // Called before each read of the file, so that every line logged so far is expected to be on
    // disk.
    log.drain();
    QStringList lines = linesOf(todaysFile(dir));
    ASSERT_EQ(lines.size(), 3);
    // A timestamp with milliseconds, then two empty bracket fields, comes before the tag and the
    // level.
    QRegularExpression stamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[\] \[\] )");
    for (const QString& l : lines) EXPECT_TRUE(stamp.match(l).hasMatch()) << qPrintable(l);
    EXPECT_TRUE(lines[0].endsWith("[] [] [UsbFactory] [INFO] text"));
    EXPECT_TRUE(lines[1].endsWith("[speaker_capture] [ERROR] code -5: %s stays literal"));
    EXPECT_TRUE(lines[2].endsWith("[x] [WARNING] 100% plain, %n never formatted"));
}

TEST(HostLogger, SwitchedOffWritesNothingAndReconfiguringAppends) {
    Logger& log = Logger::shared();
    QString off = folder("off");
    // Switched off, the logger does not even create the folder.
    log.configure(off.toStdString(), false);
    log.infoWithTag("t", "nothing");
    log.drain();
    EXPECT_FALSE(QDir(off).exists());

    QString dir = folder("b");
    log.configure(dir.toStdString(), true);
    log.infoWithTag("t", "one");
    // Configuring the same folder again appends to today's file, giving one line plus one line,
    // two in all.
    log.configure(dir.toStdString(), true);
    log.infoWithTag("t", "two");
    log.drain();
    EXPECT_EQ(linesOf(todaysFile(dir)).size(), 2);
}

TEST(HostLogger, LinesOfEachThreadKeepTheirOrder) {
    Logger& log = Logger::shared();
    QString dir = folder("threads");
    log.configure(dir.toStdString(), true);
    // That makes 6 × 300 = 1800 lines, and each thread's index must go up by one from 0 within the
    // file.
    constexpr int kThreads = 6, kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < kLines; ++i) log.info("t", "%d %d", t, i);
        });
    for (auto& th : threads) th.join();
    log.drain();
    QStringList lines = linesOf(todaysFile(dir));
    ASSERT_EQ(lines.size(), kThreads * kLines);
    std::vector<int> next(kThreads, 0);
    for (const QString& l : lines) {
        // The text after "[INFO] " splits into the thread number and the index; any other count of
        // parts means two lines were mixed together.
        QStringList parts = l.section("[INFO] ", 1).split(' ');
        ASSERT_EQ(parts.size(), 2) << qPrintable(l);  // never interleaved
        int t = parts[0].toInt(), i = parts[1].toInt();
        EXPECT_EQ(i, next[t]++);
    }
}

TEST(HostLogger, TheLogFolderIsPrivateAndAFailureGivesTheSystemsReason) {
    Logger& log = Logger::shared();
    QString dir = folder("private");
    log.configure(dir.toStdString(), true);
    log.infoWithTag("t", "one");
    log.drain();
    // Masking with 0x7077 keeps the owner, group and other bits, so the folder must be rwx for its
    // owner only and the file rw for its owner only.
    EXPECT_EQ(QFileInfo(dir).permissions() & 0x7077, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(QFileInfo(todaysFile(dir)).permissions() & 0x7077, QFile::ReadOwner | QFile::WriteOwner);

    // A folder that cannot exist: below a plain file.
    QString file = testing_support::temporaryHome() + "/plain";
    QFile(file).open(QIODevice::WriteOnly);
    // Returns the system's error message when the folder cannot be made, and nothing for a folder
    // that already exists.
    auto failure = Logger::createLogFolder((file + "/logs").toStdString());
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(*failure, std::strerror(ENOTDIR));
    EXPECT_FALSE(Logger::createLogFolder(dir.toStdString()).has_value());
}

// The log folder on a small disk that runs full: one page left, then none, then room again. The
// file only ever holds whole lines, each once and in order; the lines it could not take are
// counted in a line of their own before the next one it takes, and the reason goes to standard
// error once.
TEST(HostLogger, AFullDiskLeavesOnlyWholeLinesAndCountsTheDroppedOnes) {
    const QString dir = folder("small-disk");
    QDir().mkpath(dir);
    live_test::SmallDisk disk;
    std::string why;
    // Mounting needs privileges the runner may lack, so the test is skipped with the reason
    // instead of failing.
    if (!disk.mount(dir, "size=1m", &why)) GTEST_SKIP() << why;
    Logger& log = Logger::shared();
    log.configure(dir.toStdString(), true);
    log.drain();
    const QString file = todaysFile(dir);
    const std::string padding(80, 'x');
    int next = 0;
    auto write = [&](int count) {
        for (int i = 0; i < count; ++i) log.info("t", "line %d %s", next++, padding.c_str());
        log.drain();
    };
    testing_support::StderrCapture errors;

    // Leaves 4096 bytes free, while each line is over 80 bytes of padding plus its stamp and tags.
    ASSERT_TRUE(disk.fill(4096));
    write(100);  // a page holds some 30 of them
    const int fitted = int(linesOf(file).size());
    ASSERT_GT(fitted, 0);
    ASSERT_LT(fitted, 100);
    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // A trailing newline shows that a partly written last line was removed.
    EXPECT_TRUE(raw.readAll().endsWith('\n'));  // the line that did not fit was cut off again
    raw.close();

    ASSERT_TRUE(disk.unfill());
    // With no room at all, all 10 lines are dropped and the count stays the same.
    ASSERT_TRUE(disk.fill(0));
    write(10);
    EXPECT_EQ(linesOf(file).size(), fitted);

    ASSERT_TRUE(disk.unfill());
    write(2);
    const QStringList lines = linesOf(file);
    ASSERT_EQ(lines.size(), fitted + 3);
    const QString body = QString(" ") + QString::fromStdString(padding);
    for (int i = 0; i < fitted; ++i) EXPECT_TRUE(lines[i].endsWith(QString("[t] [INFO] line %1").arg(i) + body)) << i;
    // With, say, 30 lines fitted, 100 − 30 = 70 are dropped in the first batch and 10 in the
    // second, so 80 = 110 − 30.
    EXPECT_TRUE(lines[fitted].endsWith(QString("[] [] [Logger] [WARNING] %1 lines dropped while the log could not be "
                                               "written")
                                           .arg(110 - fitted)))
        << qPrintable(lines[fitted]);
    // The numbering goes on from next, so the first line taken after the notice is number 110.
    EXPECT_TRUE(lines[fitted + 1].endsWith("[t] [INFO] line 110" + body));
    EXPECT_TRUE(lines[fitted + 2].endsWith("[t] [INFO] line 111" + body));
    // Dozens of writes failed, yet the reason must appear once.
    EXPECT_EQ(errors.text(), std::string("Native log write error: ") + std::strerror(ENOSPC) + "\n");
}
