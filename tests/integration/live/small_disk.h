#pragma once
// A small tmpfs mounted over a folder for the length of a test, run full the way a disk does: out
// of bytes (fill) or out of files (useUpFiles). Mounting needs root or a mount namespace's rights;
// where they are missing, mount() says why and the test skips.
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStorageInfo>
#include <cerrno>
#include <cstring>
#include <string>

namespace live_test {

class SmallDisk {
public:
    SmallDisk() = default;
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    ~SmallDisk() { unmount(); }

    // A tmpfs of `options` (such as "size=1m") over the folder, which is left empty on it.
    bool mount(const QString& folder, const char* options, std::string* why) {
        root_ = QFile::encodeName(folder);
        if (::mount("tmpfs", root_.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options) != 0) {
            *why = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            return false;
        }
        folder_ = folder;
        return true;
    }
    // Lazily: files the host may still hold open stay valid until closed.
    void unmount() {
        if (!folder_.isEmpty()) ::umount2(root_.constData(), MNT_DETACH);
        folder_.clear();
    }

    // Writes a filler file until no more than `leave` bytes are free.
    bool fill(qint64 leave) {
        QFile filler(fillerPath());
        if (!filler.open(QIODevice::Append)) return false;
        const QByteArray page(4096, 'x');
        while (free() > leave && filler.write(page) == page.size() && filler.flush()) {}
        return true;
    }
    bool unfill() { return QFile::remove(fillerPath()); }
    qint64 free() const {
        QStorageInfo disk(folder_);
        disk.refresh();
        return disk.bytesAvailable();
    }

    // Makes empty files until the disk has no file left to give, then removes `leave` of them:
    // bytes stay free, and exactly `leave` more files can be made.
    bool useUpFiles(int leave) {
        const QString folder = QDir(folder_).filePath("file-filler");
        if (!QDir().mkpath(folder)) return false;
        for (;; ++made_) {
            const QByteArray path = QFile::encodeName(QDir(folder).filePath(QString::number(made_)));
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0) {
                if (errno != ENOSPC) return false;
                break;
            }
            ::close(fd);
        }
        for (int i = 0; i < leave; ++i)
            if (!QFile::remove(QDir(folder).filePath(QString::number(--made_)))) return false;
        return true;
    }
    bool releaseFiles() {
        made_ = 0;
        return QDir(QDir(folder_).filePath("file-filler")).removeRecursively();
    }

private:
    QString fillerPath() const { return QDir(folder_).filePath("filler"); }

    QString folder_;
    QByteArray root_;
    int made_ = 0;
};

}  // namespace live_test
