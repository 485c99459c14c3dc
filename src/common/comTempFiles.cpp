#include "common/comTempFiles.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kivra {

namespace {

// Takes the lock on a file just opened. A cleanup of another program may have locked and
// removed the file between the open and the lock: then the file has no name any more, and
// the caller opens anew. Returns 1 when locked and named, 0 to open anew, -1 on an error.
int lockNamed(int fd) {
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) return -1;
    return st.st_nlink > 0 ? 1 : 0;
}

} // namespace

int createLockedTemporary(const QByteArray& target, QByteArray* name, int mode) {
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray templ = target.left(slash + 1) + '.' + target.mid(slash + 1) + ".kivtmp-XXXXXX";
    for (;;) {
        *name = templ;
        const int fd = ::mkostemp(name->data(), O_CLOEXEC);
        if (fd < 0) return -1;
        const int locked = lockNamed(fd);
        if (locked == 1) {
            if (mode != 0600) ::fchmod(fd, static_cast<mode_t>(mode));
            return fd;
        }
        const int error = errno;
        ::close(fd);
        if (locked < 0) {
            errno = error;
            return -1;
        }
    }
}

bool isLockedTemporaryName(const char* name) {
    if (name[0] != '.') return false;
    const char* marker = std::strstr(name, ".kivtmp-");
    return marker && std::strlen(marker) == 14;
}

int removeAbandonedTemporaries(const QString& folder) {
    const QByteArray dirName = QFile::encodeName(folder);
    DIR* dir = ::opendir(dirName.constData());
    if (!dir) return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (!isLockedTemporaryName(entry->d_name)) continue;
        const int fd = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        // Only a file nobody holds; and only while the name is still this file, since its owner
        // may just have replaced a leftover under the same name.
        struct stat held {
        }, named{};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
            ::fstatat(::dirfd(dir), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_ino == held.st_ino && named.st_dev == held.st_dev &&
            ::unlinkat(::dirfd(dir), entry->d_name, 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

} // namespace kivra
