#include "platform/variant/comTempFiles.h"
#include "platform/variant/comFileSystemKinds.h"
#include "platform/variant/comWholeFile.h"
#include "platform/variant/comWrittenNames.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

// The six characters come from the process and a counter, not from the random source: a pass
// names thousands of files, and the exclusive create still refuses a name that is taken (by
// another program, or a leftover), upon which the next one is tried.
void nextTemporaryName(char* tail) {
    static std::atomic<quint64> counter{0};
    static const quint64 process = static_cast<quint64>(::getpid()) * 0x9E3779B97F4A7C15ull;
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    quint64 v = process + counter.fetch_add(1, std::memory_order_relaxed) * 0xD1B54A32D192ED03ull;
    v ^= v >> 29;
    for (int i = 0; i < 6; ++i) {
        tail[i] = digits[v % 62];
        v /= 62;
    }
}

QByteArray temporaryNameFor(const QByteArray& target) {
    const qsizetype slash = target.lastIndexOf('/');
    return target.left(slash + 1) + '.' + target.mid(slash + 1) + ".kivtmp-XXXXXX";
}

constexpr int kNameAttempts = 1000000;

} // namespace

int createLockedTemporary(const QByteArray& target, QByteArray* name, int mode, const QByteArray& suffix,
                          const NewFileRights* rights) {
    const qsizetype slash = target.lastIndexOf('/');
    const NewFileRights given = rights ? *rights
                                       : finalRights(slash < 0    ? QByteArray(".")
                                                     : slash == 0 ? QByteArray("/")
                                                                  : target.left(slash),
                                                     static_cast<unsigned>(mode), nullptr);
    *name = temporaryNameFor(target) + suffix;
    char* tail = name->data() + name->size() - suffix.size() - 6;
    for (int attempt = 0;; ++attempt) {
        if (attempt == kNameAttempts) {
            errno = EEXIST;
            return -1;
        }
        nextTemporaryName(tail);
        // Never through a link planted at the name: the exclusive create refuses one. Locked while
        // only the user may open it, and given its rights only then: the lock waits for a cleanup
        // of the user's own, and a group that may open the file could otherwise hold it for good.
        const int fd = ::open(name->constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        const int locked = lockNamed(fd);
        if (locked == 1) {
            giveRights(fd, given);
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

int createUnnamedTemporary(const QByteArray& target, int mode) {
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
    // Readable too: a page that cannot replace another's is copied over it from here.
    const int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) return -1;
    // Locked before it has a name, so no cleanup can take it once it has one.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            const int error = errno;
            ::close(fd);
            errno = error;
            return -1;
        }
    }
    return fd;
}

bool nameUnnamedTemporary(int fd, const QByteArray& target) {
    // Through the process's own view of the descriptor: linking the descriptor itself needs a
    // privilege the program does not have.
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, self, AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) == 0;
}

bool nameUnnamedAsTemporary(int fd, const QByteArray& target, QByteArray* name) {
    *name = temporaryNameFor(target);
    char* tail = name->data() + name->size() - 6;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        nextTemporaryName(tail);
        if (nameUnnamedTemporary(fd, *name)) return true;
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}

bool isLockedTemporaryName(const char* name) {
    if (name[0] != '.') return false;
    const char* marker = std::strstr(name, ".kivtmp-");
    if (!marker) return false;
    const size_t length = std::strlen(marker);
    if (length == 14) return true;
    // An ending after the six characters: "." and letters or digits only.
    if (length < 16 || length > 25 || marker[14] != '.') return false;
    for (const char* c = marker + 15; *c; ++c)
        if (!std::isalnum(static_cast<unsigned char>(*c))) return false;
    return true;
}

bool isArchiveMarkName(const char* name) {
    if (!isLockedTemporaryName(name)) return false;
    const QByteArray mark(name);
    const qsizetype tail = mark.indexOf(".kivtmp-");
    return mark.startsWith(".Backup") && mark.size() == tail + 14 && mark.left(tail).endsWith(".zip");
}

namespace {

// Removes name in folder when it is a regular file of this account that no running program
// holds (neither a whole-file lock nor a lock on any of its bytes, as the database engine takes),
// and only while the name is still the file looked at: its owner may just have put a new one in
// its place. With singleName also only a file of one name (see removeAbandonedTemporaries).
bool unlinkOwnUnheld(int folder, const char* name, bool singleName,
                     const std::function<void(int folderFd, const char* name)>& beforeRemoval = {},
                     const std::function<bool(const char* name, const struct stat& st)>& fits = {}) {
    const int fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat held {
    }, named{};
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    const bool removed =
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        showsOwnedByUser(fd, held) && (!singleName || held.st_nlink == 1) && (!fits || fits(name, held)) &&
        ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type == F_UNLCK &&
        ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == held.st_ino &&
        named.st_dev == held.st_dev && (beforeRemoval ? (beforeRemoval(folder, name), true) : true) &&
        ::unlinkat(folder, name, 0) == 0;
    ::close(fd);
    return removed;
}

} // namespace

DIR* openFolderListing(int folderFd) {
    const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return nullptr;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) ::close(listFd);
    return dir;
}

int removeAbandonedTemporaries(const QString& folder, QList<QByteArray>* removed,
                               const std::function<void(const char* name)>& seen,
                               const std::function<void(int folderFd, const char* name)>& beforeRemoval) {
    const int folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return 0;
    const int count = removeAbandonedTemporariesAt(folderFd, removed, seen, beforeRemoval);
    ::close(folderFd);
    return count;
}

int removeAbandonedTemporariesAt(int folderFd, QList<QByteArray>* removed,
                                 const std::function<void(const char* name)>& seen,
                                 const std::function<void(int folderFd, const char* name)>& beforeRemoval,
                                 const std::function<bool(const char* name)>& passOver) {
    DIR* dir = openFolderListing(folderFd);
    if (!dir) return 0;
    // Closed also when a caller's seen ends the listing by throwing.
    const std::unique_ptr<DIR, int (*)(DIR*)> closing(dir, ::closedir);
    int count = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (!isLockedTemporaryName(entry->d_name)) {
            if (seen) seen(entry->d_name);
            continue;
        }
        if (passOver && passOver(entry->d_name)) continue;
        // Another account's leftover in a shared folder is its own to clear. A temporary has one
        // name: a second one is a link someone made to a file of the user's, not a leftover, and
        // its name must not pass for one (a backup's sweep acts on the names of the marks it
        // removed).
        if (unlinkOwnUnheld(::dirfd(dir), entry->d_name, true, beforeRemoval)) {
            ++count;
            if (removed) removed->append(QByteArray(entry->d_name));
        }
    }
    return count;
}

int openWithoutWaiting(int dir, const char* name, int flags, mode_t mode) {
    const int fd = ::openat(dir, name, flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
        const int error = errno;
        ::close(fd);
        errno = S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) ? error : ESPIPE;
        return -1;
    }
    if (!(flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool openWithoutWaiting(QFile& file, const QString& path, int flags) {
    const int fd = openWithoutWaiting(AT_FDCWD, QFile::encodeName(path).constData(), flags);
    if (fd < 0) return false;
    const int access = flags & O_ACCMODE;
    const QIODevice::OpenMode mode = access == O_RDWR     ? QIODevice::ReadWrite
                                     : access == O_WRONLY ? QIODevice::WriteOnly
                                                          : QIODevice::ReadOnly;
    if (file.open(fd, mode | ((flags & O_APPEND) ? QIODevice::Append : QIODevice::NotOpen),
                  QFileDevice::AutoCloseHandle))
        return true;
    ::close(fd);
    errno = EBADF;
    return false;
}

QString heldByText(const QString& name, uid_t owner) {
    return QStringLiteral("'%1' gehört %2").arg(name, accountWords(owner));
}

QString heldByText(const QString& name) {
    struct stat st {};
    if (::lstat(QFile::encodeName(name).constData(), &st) != 0) return QStringLiteral("'%1'").arg(name);
    return heldByText(name, st.st_uid);
}

QString accountWords(uid_t uid) {
    // The reentrant look-up: words are made on any thread.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* pw = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &pw) == 0 && pw && pw->pw_name)
        return QStringLiteral("dem Konto '%1'").arg(QString::fromLocal8Bit(pw->pw_name));
    return QStringLiteral("dem Konto Nr. %1").arg(uid);
}

namespace {

// The state of what stands at path, not followed if a link, judged through a descriptor of its
// own (a file system's kind is asked of the file, not of its name): fd (O_PATH) and st, or -1.
int lookAt(const QByteArray& path, struct stat* st, bool* absent) {
    const int fd = ::open(path.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    const bool found = fd >= 0 && ::fstat(fd, st) == 0;
    if (absent) *absent = fd < 0 && errno == ENOENT;
    if (!found && fd >= 0) ::close(fd);
    return found ? fd : -1;
}

} // namespace

bool isOwnFileAt(const QByteArray& path, bool* absent) {
    struct stat st {};
    const int fd = lookAt(path, &st, absent);
    if (fd < 0) return false;
    const bool own = S_ISREG(st.st_mode) && showsOwnedByUser(fd, st);
    ::close(fd);
    return own;
}

bool isOwnSingleFile(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1;
}

bool isOwnSingleFile(int fd, const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_nlink == 1 && showsOwnedByUser(fd, st);
}

bool isOwnSingleFileAt(const QByteArray& path, bool* absent) {
    struct stat st {};
    const int fd = lookAt(path, &st, absent);
    if (fd < 0) return false;
    const bool own = isOwnSingleFile(fd, st);
    ::close(fd);
    return own;
}

int removeOwnNamesAt(int folderFd, const std::function<bool(const char* name)>& isOwnName,
                     const std::function<bool(const char* name, const struct stat& st)>& fits) {
    DIR* dir = openFolderListing(folderFd);
    if (!dir) return 0;
    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0 &&
            isOwnName(entry->d_name))
            names.append(QByteArray(entry->d_name));
    int count = 0;
    for (const QByteArray& name : names)
        if (unlinkOwnUnheld(::dirfd(dir), name.constData(), false, {}, fits)) ++count;
    ::closedir(dir);
    return count;
}

bool removeOwnFileAt(const QString& path, bool singleName) {
    const QFileInfo info(path);
    const QByteArray name = QFile::encodeName(info.fileName());
    if (name.isEmpty() || name == "." || name == "..") return false;
    const int folderFd =
        ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return false;
    const bool removed = unlinkOwnUnheld(folderFd, name.constData(), singleName);
    ::close(folderFd);
    return removed;
}

void removeAbandonedTemporariesOnce(const QString& folder) {
    static QMutex mutex;
    static QSet<QString> cleaned;
    // A folder reached again under another spelling (a case-blind stick keeps "fotos" as "Fotos")
    // is the one cleaned: through a FUSE stick's other spelling the locks of the temporaries this
    // program still holds there do not show, and they would go as abandoned.
    static WrittenNames spellings;
    const QString key = folder.isEmpty() ? QStringLiteral(".") : folder;
    {
        QMutexLocker lock(&mutex);
        if (cleaned.contains(key)) return;
        cleaned.insert(key);
        if (!spellings.takenBy(QFileInfo(key).absoluteFilePath()).isEmpty()) return;
        spellings.add(QFileInfo(key).absoluteFilePath());
    }
    const int folderFd = ::open(QFile::encodeName(key).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return;
    removeAbandonedTemporariesAt(folderFd, nullptr, {}, {}, isArchiveMarkName);
    ::close(folderFd);
}

} // namespace kivra
