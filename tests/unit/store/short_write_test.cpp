// Writes the system cuts short: on a small file system that fills up, and under a file-size limit
// (RLIMIT_FSIZE in a child process, no privilege needed). A short write is a failure with its
// reason, and whatever file was at the path before is left exactly as it was.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "utils/file_util.h"

using app::FileUtil;

namespace {

constexpr qsizetype kDocumentBytes = 7000;

QByteArray shortWriteRead(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool shortWritePut(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

// Every name in the folder, hidden ones too: a temporary file left behind shows here.
QStringList shortWriteEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A tmpfs of 64 KiB over a temporary folder; unmounted lazily at the end.
class SmallDisk : public testing::Test {
protected:
    void TearDown() override {
        if (mounted_) ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }
    bool mount(std::string* why) {
        if (::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") !=
            0) {
            *why = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            return false;
        }
        return mounted_ = true;
    }
    qint64 freeBytes() const {
        struct statvfs st {};
        ::statvfs(QFile::encodeName(dir_.path()).constData(), &st);
        return qint64(st.f_bavail) * qint64(st.f_frsize);
    }
    // Fills the disk with pages, then frees `leave` bytes of them.
    void fillLeaving(qint64 leave) {
        int n = 0;
        while (shortWritePut(path(QString("filler%1").arg(n)), QByteArray(4096, 'f'))) ++n;
        QFile::remove(path(QString("filler%1").arg(n)));  // the one that did not fit
        for (qint64 freed = 0; freed < leave && n > 0; freed += 4096) QFile::remove(path(QString("filler%1").arg(--n)));
        fillers_ = n;
    }
    void emptyFillers() {
        for (int i = 0; i < fillers_; ++i) QFile::remove(path(QString("filler%1").arg(i)));
    }
    QString path(const QString& name) const { return dir_.filePath(name); }

    QTemporaryDir dir_;
    bool mounted_ = false;
    int fillers_ = 0;
};

}  // namespace

TEST_F(SmallDisk, AWriteThatDoesNotFitFailsAndLeavesTheFormerFile) {
    std::string why;
    if (!mount(&why)) GTEST_SKIP() << why;
    struct Case {
        const char* name;
        qint64 free;
        QByteArray former;  // empty: no file before
    };
    const Case cases[] = {
        {"4096 bytes free, a file before", 4096, "former document"},
        {"4096 bytes free, no file before", 4096, {}},
        {"nothing free, a file before", 0, "former document"},
        {"nothing free, no file before", 0, {}},
    };
    const QByteArray document(kDocumentBytes, 'd');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString doc = path("doc.json");
        QFile::remove(doc);
        if (!c.former.isEmpty()) ASSERT_TRUE(shortWritePut(doc, c.former));
        fillLeaving(c.free);
        ASSERT_LE(freeBytes(), c.free);
        const QStringList before = shortWriteEntries(dir_.path());

        QString error;
        EXPECT_FALSE(FileUtil::writeFileAtomically(doc, document, &error));
        EXPECT_TRUE(error.contains("ENOSPC")) << error.toStdString();
        EXPECT_TRUE(error.contains(doc)) << error.toStdString();
        EXPECT_EQ(shortWriteRead(doc), c.former.isEmpty() ? QByteArray("<missing>") : c.former);
        EXPECT_EQ(shortWriteEntries(dir_.path()), before);  // no temporary file left
        std::printf("[ figure ] %s: %lld of %lld bytes at the path, write reported failed (%s)\n", c.name,
                    qint64(FileUtil::getFileSize(doc).value_or(0)), qint64(kDocumentBytes), qPrintable(error));

        // With room again the same write goes through whole.
        emptyFillers();
        EXPECT_TRUE(FileUtil::writeFileAtomically(doc, document, &error)) << error.toStdString();
        EXPECT_EQ(shortWriteRead(doc), document);
    }
}

namespace {

struct LimitedWrite {
    bool ok = false;
    QString error;
};

// writeFileAtomically in a child process whose files may not grow beyond `limit` bytes; with
// SIGXFSZ ignored a write past the limit is cut short and the next one fails with EFBIG.
LimitedWrite writeUnderFileSizeLimit(const QString& path, const QByteArray& bytes, rlim_t limit) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {false, "no pipe"};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit r{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &r);
        QString error;
        const bool ok = FileUtil::writeFileAtomically(path, bytes, &error);
        const QByteArray reply = QByteArray(ok ? "1" : "0") + error.toUtf8();
        [[maybe_unused]] auto n = ::write(pipeFds[1], reply.constData(), size_t(reply.size()));
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    QByteArray reply;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        reply.append(buffer, n);
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (reply.isEmpty()) return {false, "the child gave no answer"};
    return {reply.startsWith('1'), QString::fromUtf8(reply.mid(1))};
}

}  // namespace

TEST(ShortWrite, AWriteCutOffByAFileSizeLimitFailsAndLeavesTheFormerFile) {
    struct Case {
        const char* name;
        rlim_t limit;
        QByteArray former;
        bool fits;
    };
    const Case cases[] = {
        {"cut at 4096 bytes, a file before", 4096, "former document", false},
        {"cut at 4096 bytes, no file before", 4096, {}, false},
        {"nothing may be written", 0, "former document", false},
        {"room for all of it", 8192, "former document", true},
    };
    const QByteArray document(kDocumentBytes, 'd');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString doc = dir.filePath("doc.json");
        if (!c.former.isEmpty()) ASSERT_TRUE(shortWritePut(doc, c.former));
        const QStringList before = shortWriteEntries(dir.path());

        const LimitedWrite result = writeUnderFileSizeLimit(doc, document, c.limit);
        EXPECT_EQ(result.ok, c.fits) << result.error.toStdString();
        if (c.fits) {
            EXPECT_EQ(shortWriteRead(doc), document);
            continue;
        }
        EXPECT_TRUE(result.error.contains("EFBIG")) << result.error.toStdString();
        EXPECT_EQ(shortWriteRead(doc), c.former.isEmpty() ? QByteArray("<missing>") : c.former);
        EXPECT_EQ(shortWriteEntries(dir.path()), before);
        std::printf("[ figure ] %s: %lld of %lld bytes at the path, write reported failed (%s)\n", c.name,
                    qint64(FileUtil::getFileSize(doc).value_or(0)), qint64(kDocumentBytes), qPrintable(result.error));
    }
}
