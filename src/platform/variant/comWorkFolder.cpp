#include "platform/variant/comWorkFolder.h"
#include "platform/variant/comFileSystemKinds.h"
#include "platform/variant/comTempFiles.h"
#include "platform/variant/comWholeFile.h"

#include <QList>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kivra {

namespace {

// The bookkeeping file of a working folder: its presence is what makes a folder one of ours.
constexpr char kMark[] = ".kivra-arbeitsordner";
constexpr int kNameAttempts = 100;

bool isDot(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// Characters nobody can foresee: another account that could foresee the names could take each
// of them first.
QByteArray unforeseeable(int length) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray text(length, '\0');
    for (char& c : text)
        c = letters[QRandomGenerator::system()->bounded(int(sizeof letters - 1))];
    return text;
}

// Whether folderFd holds a folder that may be one of ours: this account's, on the device of the
// folder around it (no mount point) and, where modes are kept, closed to others.
bool ownFolderShape(int parentFd, int folderFd) {
    struct stat st {
    }, parent{};
    return ::fstat(folderFd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           ::fstat(parentFd, &parent) == 0 && st.st_dev == parent.st_dev && showsClosedToOthers(folderFd, st);
}

// Whether st of fd is bookkeeping of ours: this account's regular file of one name, closed to
// others where modes are kept.
bool ownMarkShape(int fd, const struct stat& st) {
    return isOwnSingleFile(st) && showsClosedToOthers(fd, st);
}

// Takes the lock on a bookkeeping file opened: 1 when locked and it still has its name, 0 when a
// sweep removed it meanwhile, -1 when another program holds it (or on an error).
int lockMark(int fd, bool wait) {
    while (::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0)
        if (errno != EINTR) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return -1;
    return st.st_nlink > 0 ? 1 : 0;
}

// Whether name in folderFd still is the file fd holds (both seen now, on one mount).
bool nameStillHolds(int folderFd, const char* name, int fd) {
    struct stat named {
    }, held{};
    return ::fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &held) == 0 &&
           named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

// Removes the empty folder name in parentFd only while the name is still the folder folderFd
// holds: another account that can write the parent may have put its own there meanwhile.
bool removeFolderIfStill(int parentFd, const char* name, int folderFd) {
    return nameStillHolds(parentFd, name, folderFd) && ::unlinkat(parentFd, name, AT_REMOVEDIR) == 0;
}

// The names in folderFd besides "." and ".."; false when it cannot be listed.
bool listNames(int folderFd, QList<QByteArray>* names) {
    DIR* dir = openFolderListing(folderFd);
    if (!dir) return false;
    while (const dirent* entry = ::readdir(dir))
        if (!isDot(entry->d_name)) names->append(QByteArray(entry->d_name));
    ::closedir(dir);
    return true;
}

} // namespace

OwnWorkFolder::~OwnWorkFolder() {
    release();
}

void OwnWorkFolder::release() {
    if (m_markFd >= 0) ::close(m_markFd);
    if (m_fd >= 0) ::close(m_fd);
    m_markFd = m_fd = -1;
    m_parentFd = -1;
    m_name.clear();
    m_token.clear();
}

bool OwnWorkFolder::make(int parentFd, const char* prefix) {
    release();
    m_refusedName.clear();
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const QByteArray name = QByteArray(prefix) + unforeseeable(6);
        // 0700 whatever the umask takes: the umask only ever takes away.
        if (::mkdirat(parentFd, name.constData(), 0700) != 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        const int fd = ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            // A sweep took the empty folder first: the next name.
            if (errno == ENOENT) continue;
            return false;
        }
        if (!ownFolderShape(parentFd, fd)) {
            // The folder just made does not show as the user's own: the file system shows another
            // owner (a share or FUSE mount that maps accounts its own way), or another account put
            // its own under the name in that moment. Either way no folder made here would ever
            // show as ours: no further try, and the name goes again while it is an empty folder
            // and still the one opened (another account's own folder holds what it put there).
            struct stat st {};
            m_foreignOwner = ::fstat(fd, &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
            m_refusedName = name;
            removeFolderIfStill(parentFd, name.constData(), fd);
            ::close(fd);
            errno = EPERM;
            return false;
        }
        // The bookkeeping goes in first, locked before it holds anything: a run killed from here
        // on leaves a folder the next start knows for one of ours.
        const QByteArray token = unforeseeable(16);
        const QByteArray text = token + '\n';
        const int mark = createPrivateFileAt(fd, kMark, O_RDWR,
                                             NewFileRights{0600, static_cast<unsigned>(::getegid()), {}});
        // Not waited for: where the file system shows every file to others (a stick), another
        // account could open the bookkeeping and hold its lock for good. A sweep that holds it
        // removes it; either way the next name.
        const int locked = mark >= 0 ? lockMark(mark, false) : -1;
        const bool held = locked < 0 && mark >= 0 && errno == EWOULDBLOCK;
        const bool written =
            locked == 1 && ::write(mark, text.constData(), static_cast<size_t>(text.size())) == text.size();
        const int error = errno;
        if (written) return hold(parentFd, fd, mark, name, token);
        // Nothing of it stays: the bookkeeping made here, then the folder, each while its name
        // is still what was made.
        if (mark >= 0) {
            if (nameStillHolds(fd, kMark, mark)) ::unlinkat(fd, kMark, 0);
            ::close(mark);
        }
        removeFolderIfStill(parentFd, name.constData(), fd);
        ::close(fd);
        // A sweep of another program removed or held it meanwhile, or another account held it:
        // the next name.
        if (locked == 0 || held || (mark < 0 && error == ENOENT)) continue;
        errno = error;
        return false;
    }
    errno = EEXIST;
    return false;
}

bool OwnWorkFolder::open(int parentFd, const char* name, const QByteArray& recordedToken) {
    release();
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    if (!ownFolderShape(parentFd, fd)) {
        ::close(fd);
        return false;
    }
    const int mark = openWithoutWaiting(fd, kMark, O_RDONLY | O_NOFOLLOW);
    if (mark < 0) {
        // Without bookkeeping only an empty folder is one of ours.
        QList<QByteArray> names;
        if (errno != ENOENT || !listNames(fd, &names) || !names.isEmpty()) {
            ::close(fd);
            return false;
        }
        return hold(parentFd, fd, -1, name, QByteArray());
    }
    struct stat st {};
    char text[64] = {};
    const bool own = ::fstat(mark, &st) == 0 && ownMarkShape(mark, st) && lockMark(mark, false) == 1;
    const ssize_t n = own ? ::pread(mark, text, sizeof text - 1, 0) : -1;
    const QByteArray token = n > 0 ? QByteArray(text, n).trimmed() : QByteArray();
    // A record names the token its run wrote; a bookkeeping written by a run killed before its
    // token was in names none.
    if (!own || n < 0 || (!recordedToken.isEmpty() && !token.isEmpty() && token != recordedToken)) {
        ::close(mark);
        ::close(fd);
        return false;
    }
    return hold(parentFd, fd, mark, name, token);
}

bool OwnWorkFolder::hold(int parentFd, int fd, int mark, const QByteArray& name, const QByteArray& token) {
    m_parentFd = parentFd;
    m_fd = fd;
    m_markFd = mark;
    m_name = name;
    m_token = token;
    return true;
}

bool OwnWorkFolder::remove(const std::function<bool(const char* name)>& isOwnName) {
    if (m_fd < 0) return false;
    removeOwnNamesAt(m_fd,
                     [&](const char* entry) { return std::strcmp(entry, kMark) != 0 && isOwnName(entry); });
    // Whatever else is in it (nothing of ours) keeps the folder, and with it its bookkeeping.
    QList<QByteArray> names;
    bool onlyMark = listNames(m_fd, &names);
    for (const QByteArray& name : std::as_const(names))
        if (name != kMark) onlyMark = false;
    bool removed = false;
    if (onlyMark) {
        // The bookkeeping goes while this object holds it (the name still the file locked here),
        // and only then the folder.
        const bool markGone = m_markFd < 0
                                  ? names.isEmpty()
                                  : nameStillHolds(m_fd, kMark, m_markFd) && ::unlinkat(m_fd, kMark, 0) == 0;
        if (m_markFd >= 0) ::close(m_markFd);
        m_markFd = -1;
        removed = markGone && removeFolderIfStill(m_parentFd, m_name.constData(), m_fd);
    }
    release();
    return removed;
}

bool removeOwnWorkFolders(int parentFd, const char* prefix,
                          const std::function<bool(int folderFd, const char* name)>& isOwnName,
                          const QByteArray& recordedName, const QByteArray& recordedToken) {
    QList<QByteArray> found;
    if (DIR* dir = openFolderListing(parentFd)) {
        const size_t length = std::strlen(prefix);
        while (const dirent* entry = ::readdir(dir))
            if (std::strncmp(entry->d_name, prefix, length) == 0 && std::strlen(entry->d_name) == length + 6)
                found.append(QByteArray(entry->d_name));
        ::closedir(dir);
    }
    bool recordedGone = true;
    for (const QByteArray& name : std::as_const(found)) {
        const bool recorded = !recordedName.isEmpty() && name == recordedName;
        OwnWorkFolder folder;
        if (!folder.open(parentFd, name.constData(), recorded ? recordedToken : QByteArray())) {
            if (recorded) recordedGone = false;
            continue;
        }
        const int folderFd = folder.fd();
        const bool removed = folder.remove([&](const char* entry) { return isOwnName(folderFd, entry); });
        if (recorded && !removed) recordedGone = false;
    }
    return recordedGone;
}

} // namespace kivra
