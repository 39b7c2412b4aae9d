#pragma once
// A power cut made by copying a disk: the data folder lives on an ext4 file system in an image
// file, mounted through a loop device with a long commit interval (so that nothing reaches the
// image but what a flush sends there); the program is killed at a chosen moment and the image
// copied at once, holding what had reached the disk; the copy mounted (ext4 replays its journal
// as after a cut) is what the next start finds. Mounting needs root; where it is not allowed the
// reason is given and the test skips.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

namespace power_cut {

inline bool runTool(const QString& program, const QStringList& arguments, QString* why) {
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(program, arguments);
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        if (why) *why = program + " " + arguments.join(' ') + ": " + QString::fromLocal8Bit(tool.readAll()).trimmed();
        return false;
    }
    return true;
}

// One ext4 image and where it is mounted.
class CutDisk {
public:
    // An empty ext4 file system of `megabytes` in `image`.
    static bool make(const QString& image, int megabytes, QString* why) {
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !file.resize(qint64(megabytes) << 20)) {
            *why = "cannot make the image " + image;
            return false;
        }
        file.close();
        return runTool(QStringLiteral("mkfs.ext4"), {"-q", "-F", image}, why);
    }

    CutDisk() = default;
    CutDisk(const CutDisk&) = delete;
    CutDisk& operator=(const CutDisk&) = delete;
    ~CutDisk() { unmount(); }

    // Mounts `image` on `folder`. Nothing written there reaches the image before a flush (or
    // the unmount): the journal commits only when asked to.
    bool mount(const QString& image, const QString& folder, QString* why) {
        if (!QDir().mkpath(folder)) {
            *why = "cannot make " + folder;
            return false;
        }
        if (!runTool(QStringLiteral("mount"), {"-o", "loop,commit=600", image, folder}, why)) return false;
        folder_ = folder;
        return true;
    }
    void unmount() {
        if (folder_.isEmpty()) return;
        if (!runTool(QStringLiteral("umount"), {folder_}, nullptr))
            runTool(QStringLiteral("umount"), {"-l", folder_}, nullptr);
        folder_.clear();
    }
    const QString& folder() const { return folder_; }

private:
    QString folder_;
};

// Copies the image as it stands: what the file system had sent to its disk.
inline bool copyImage(const QString& from, const QString& to, QString* why) {
    QFile::remove(to);
    if (QFile::copy(from, to)) return true;
    *why = "cannot copy " + from + " to " + to;
    return false;
}

// Why cut disks cannot be made here, or nothing when they can.
inline std::optional<QString> cutDisksUnavailable() {
    for (const char* tool : {"mkfs.ext4", "mount", "umount"})
        if (QStandardPaths::findExecutable(tool).isEmpty() &&
            QStandardPaths::findExecutable(tool, {"/sbin", "/usr/sbin"}).isEmpty())
            return QStringLiteral("%1 is not installed").arg(tool);
    QTemporaryDir dir;
    QString why;
    CutDisk disk;
    if (!CutDisk::make(dir.filePath("probe.img"), 8, &why) ||
        !disk.mount(dir.filePath("probe.img"), dir.filePath("m"), &why))
        return "cannot mount an ext4 image (" + why + ")";
    return std::nullopt;
}

}  // namespace power_cut
