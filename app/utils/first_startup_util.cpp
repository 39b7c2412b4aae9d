/*
 * Detects and consumes an installer's marker file. The marker's folder is opened without following
 * a final link, and the entry is examined and deleted relative to that open folder. The result is
 * true only for a regular file owned by the current user.
 */
#include "first_startup_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "log_util.h"

namespace app {

bool MacOsFirstLaunchChecker::isFirstLaunch(const QString& markerPath) {
    QByteArray path = markerPath.toLocal8Bit();
    // Walk every folder without following links, then look at the file itself.
    QByteArray folder = path.left(path.lastIndexOf('/'));
    if (folder.isEmpty()) folder = "/";
    int dirFd = open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (dirFd < 0) {
        // A missing folder means no marker, so it is quietly not a first launch.
        if (errno == ENOENT) return false;
        LogUtil::error("MacFirstLaunchChecker",
                       QStringLiteral("初次启动检查错误: ") + QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    QByteArray name = path.mid(path.lastIndexOf('/') + 1);
    struct stat st {};
    bool present = fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    // errno is saved right away because the logging below could change it.
    int statError = errno;
    bool ours = present && S_ISREG(st.st_mode) && st.st_uid == getuid();
    if (!present && statError != ENOENT)
        LogUtil::error("MacFirstLaunchChecker",
                       QStringLiteral("初次启动检查错误: ") + QString::fromLocal8Bit(std::strerror(statError)));
    // A failed deletion is only printed; the launch still counts as first.
    if (ours && unlinkat(dirFd, name.constData(), 0) != 0)
        std::fprintf(stderr, "Delete VelmoraRecorder_install_info.txt failed: %s\n", std::strerror(errno));
    close(dirFd);
    return ours;
}

}  // namespace app
