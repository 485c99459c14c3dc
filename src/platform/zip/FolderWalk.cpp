#include "platform/zip/FolderWalk.h"

#include "platform/variant/comWholeFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kivra::zip {

namespace {

// Links a walk follows at most on one way, as the system does.
constexpr int kMostHops = 40;

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Whose links and folders a walk trusts: the user's own and the system's.
bool trusted(uid_t owner) {
    return owner == ::geteuid() || owner == 0;
}

FolderId idOf(const struct stat& st) {
    return {st.st_dev, st.st_ino};
}

// The text of the link name in dir, when it is a link of a trusted owner, read from the link
// itself so that a name swapped after the check is never the one read. errno ELOOP for another
// account's link, EINVAL for no link.
bool trustedLinkText(int dir, const QByteArray& name, QByteArray& text) {
    const Fd link(::openat(dir, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!link.ok() || ::fstat(link.get(), &st) != 0) return false;
    if (!S_ISLNK(st.st_mode)) {
        errno = EINVAL;
        return false;
    }
    if (!trusted(st.st_uid)) {
        errno = ELOOP;
        return false;
    }
    char target[PATH_MAX];
    const ssize_t length = ::readlinkat(link.get(), "", target, sizeof target - 1);
    if (length <= 0) return false;
    text = QByteArray(target, length);
    return true;
}

// The folder a path leads to from dir (an absolute one from the root), each name opened without
// following a link but the trusted ones, whose own text is walked by the same rule.
Fd openFolderPath(int dir, const QByteArray& path, int& hops) {
    Fd at(path.startsWith('/') ? ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
          : dir == AT_FDCWD    ? ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                               : ::fcntl(dir, F_DUPFD_CLOEXEC, 0));
    for (const QByteArray& part : path.split('/')) {
        if (!at.ok()) break;
        if (part.isEmpty() || part == ".") continue;
        Fd next(::openat(at.get(), part.constData(), kFolderFlags));
        if (!next.ok() && (errno == ELOOP || errno == ENOTDIR)) {
            QByteArray text;
            if (!trustedLinkText(at.get(), part, text)) {
                if (errno == EINVAL) errno = ENOTDIR;
                return Fd();
            }
            if (++hops > kMostHops) {
                errno = ELOOP;
                return Fd();
            }
            next = openFolderPath(at.get(), text, hops);
        }
        at = std::move(next);
    }
    return at;
}

} // namespace

int openSubfolder(int dir, const QByteArray& name, bool followOwnLinks, FolderId* id) {
    Fd folder(::openat(dir, name.constData(), kFolderFlags));
    if (!folder.ok() && followOwnLinks && (errno == ELOOP || errno == ENOTDIR)) {
        QByteArray text;
        if (!trustedLinkText(dir, name, text)) {
            if (errno == EINVAL) errno = ENOTDIR;
            return -1;
        }
        int hops = 1;
        folder = openFolderPath(dir, text, hops);
        struct stat st {};
        if (folder.ok() && (::fstat(folder.get(), &st) != 0 || !trusted(st.st_uid))) {
            folder.reset();
            errno = EPERM;
        }
    }
    struct stat st {};
    if (!folder.ok() || ::fstat(folder.get(), &st) != 0) return -1;
    if (id) *id = idOf(st);
    return folder.release();
}

int openFolderOwnWay(const QByteArray& path) {
    int hops = 0;
    Fd folder = openFolderPath(AT_FDCWD, path.isEmpty() ? QByteArray(".") : path, hops);
    // Reached through a link: only to a folder of the user's own (or the system's).
    struct stat st {};
    if (folder.ok() && hops > 0 && (::fstat(folder.get(), &st) != 0 || !trusted(st.st_uid))) {
        errno = EPERM;
        return -1;
    }
    return folder.release();
}

int openFileIn(int dir, const QByteArray& name, struct stat* opened) {
    Fd fd(::openat(dir, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.ok() && errno == ELOOP) {
        // Followed from the link's own inode, proved the user's, so that a link swapped in after
        // the check is never the one followed.
        const Fd link(::openat(dir, name.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        char target[PATH_MAX];
        ssize_t length = -1;
        if (link.ok() && ::fstat(link.get(), &st) == 0 && S_ISLNK(st.st_mode) && st.st_uid == ::geteuid())
            length = ::readlinkat(link.get(), "", target, sizeof target - 1);
        if (length > 0) {
            target[length] = '\0';
            fd = Fd(::openat(dir, target, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        } else {
            errno = ELOOP;
        }
    }
    if (!fd.ok()) return -1;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    if (opened) *opened = st;
    return fd.release();
}

QString folderLeftOutReason(int error) {
    switch (error) {
    case ELOOP:
        return QStringLiteral("eine Verknüpfung eines anderen Kontos oder Verknüpfungen im Kreis");
    case EPERM:
        return QStringLiteral("eine Verknüpfung zu einem Ordner eines anderen Kontos");
    case EEXIST:
        return QStringLiteral("eine Verknüpfung zu einem Ordner, der schon gesichert wird (im Kreis)");
    case EXDEV:
        return QStringLiteral("der Ordner wurde während der Sicherung ausgetauscht");
    default:
        return fileErrorReason(error);
    }
}

FolderWalk::FolderWalk(const QString& top) : m_path(top) {
    // Another account's link at the top, where a folder of the set stood, would carry the user's
    // files from (or to) wherever that account chose.
    m_top = Fd(openFolderOwnWay(QFile::encodeName(top)));
    struct stat st {};
    if (m_top.ok() && ::fstat(m_top.get(), &st) == 0)
        m_id = idOf(st);
    else
        m_error = errno;
    if (!m_error) return;
    m_top.reset();
}

Fd FolderWalk::openFolder(const QString& relative, const FolderId* expected) const {
    Fd at(m_top.ok() ? ::fcntl(m_top.get(), F_DUPFD_CLOEXEC, 0) : -1);
    FolderId id = m_id;
    for (const QByteArray& part : QFile::encodeName(relative).split('/')) {
        if (!at.ok()) break;
        if (part.isEmpty() || part == ".") continue;
        if (part == "..") {
            errno = EINVAL;
            return Fd();
        }
        at = Fd(openSubfolder(at.get(), part, true, &id));
    }
    if (at.ok() && expected && !(id == *expected)) {
        errno = EXDEV;
        return Fd();
    }
    return at;
}

int FolderWalk::openFile(const QString& relative, struct stat* st, const FolderId* folder) const {
    const qsizetype cut = relative.lastIndexOf(QLatin1Char('/'));
    const QByteArray name = QFile::encodeName(relative.mid(cut + 1));
    if (name.isEmpty() || name == "." || name == "..") {
        errno = EINVAL;
        return -1;
    }
    const Fd dir = openFolder(cut < 0 ? QString() : relative.left(cut), folder);
    if (!dir.ok()) return -1;
    return openFileIn(dir.get(), name, st);
}

bool listFolderAt(int dir, QList<WalkEntry>& entries) {
    DIR* listing = ::fdopendir(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
    if (!listing) return false;
    // The copy shares its offset with dir: a listing before this one left it at the end.
    ::rewinddir(listing);
    QList<QByteArray> names;
    errno = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") names.append(name);
    }
    const bool read = errno == 0;
    ::closedir(listing);
    if (!read) return false;
    std::sort(names.begin(), names.end());
    for (const QByteArray& name : std::as_const(names)) {
        struct stat st {};
        if (::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        WalkEntry e;
        e.name = name;
        if (S_ISREG(st.st_mode)) {
            e.isFile = true;
        } else if (S_ISDIR(st.st_mode)) {
            e.isFolder = true;
            e.id = idOf(st);
        } else if (S_ISLNK(st.st_mode)) {
            e.isLink = true;
            struct stat to {};
            // Dangling links and links to devices or sockets are nothing to copy.
            if (::fstatat(dir, name.constData(), &to, 0) != 0) continue;
            if (S_ISREG(to.st_mode)) {
                if (st.st_uid != ::geteuid()) continue;
                e.isFile = true;
            } else if (S_ISDIR(to.st_mode)) {
                const Fd folder(openSubfolder(dir, name, true, &e.id));
                if (folder.ok())
                    e.isFolder = true;
                else
                    e.leftOut = folderLeftOutReason(errno);
            } else {
                continue;
            }
        } else {
            continue; // devices, sockets, pipes
        }
        entries.append(e);
    }
    return true;
}

} // namespace kivra::zip
