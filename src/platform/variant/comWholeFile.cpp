#include "platform/variant/comWholeFile.h"
#include "platform/variant/comFileRights.h"

#include "platform/variant/comTempFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace kivra {

QString fileErrorReason(int error) {
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("Der Datenträger ist voll");
    case EFBIG:
        return QStringLiteral("Die Datei überschreitet die zulässige Größe");
    case ENOTCONN:
        return QStringLiteral("Der Datenträger ist nicht mehr verbunden (abgezogen oder ausgehängt)");
    case EACCES:
    case EPERM:
        return QStringLiteral("Keine Berechtigung");
    case EROFS:
        return QStringLiteral("Der Datenträger ist schreibgeschützt");
    case ENOENT:
        return QStringLiteral("Die Datei oder der Ordner ist nicht vorhanden");
    case ENOTDIR:
        return QStringLiteral("Ein Teil des Pfades ist kein Ordner");
    case EISDIR:
        return QStringLiteral("Der Name gehört einem Ordner");
    case EEXIST:
        return QStringLiteral("Die Datei ist bereits vorhanden");
    case ESPIPE:
        return QStringLiteral("Der Name gehört keiner gewöhnlichen Datei");
    case EIO:
        return QStringLiteral("Ein-/Ausgabefehler des Datenträgers");
    case ENAMETOOLONG:
        return QStringLiteral("Der Name ist zu lang");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("Zu viele geöffnete Dateien");
    case ELOOP:
        return QStringLiteral("Zu viele Verknüpfungen hintereinander");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("Die Datei wird gerade benutzt");
    case EXDEV:
        return QStringLiteral("Die Datei liegt auf einem anderen Datenträger");
    case ENOMEM:
        return QStringLiteral("Nicht genügend Speicher");
    case ENXIO:
    case ENODEV:
        return QStringLiteral("Das Gerät ist nicht verfügbar");
    case 0:
        return QStringLiteral("Unbekannter Fehler");
    default:
        return QStringLiteral("Systemfehler %1").arg(error);
    }
}

namespace {

// The mask as learned; -1 until the first question. Two threads that ask at once both read the
// kernel's record and store the same value.
std::atomic<int> learnedFileMask{-1};

unsigned readUserFileMask() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (!line.startsWith("Umask:")) continue;
            bool ok = false;
            const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
            if (ok) return mask & 0777;
        }
    }
    return 022;
}

} // namespace

unsigned userFileMask() {
    int mask = learnedFileMask.load(std::memory_order_acquire);
    if (mask < 0) {
        mask = static_cast<int>(readUserFileMask());
        learnedFileMask.store(mask, std::memory_order_release);
    }
    return static_cast<unsigned>(mask);
}

unsigned setUserFileMask(unsigned mask) {
    const mode_t before = ::umask(static_cast<mode_t>(mask & 0777));
    learnedFileMask.store(static_cast<int>(mask & 0777), std::memory_order_release);
    return before;
}

QString cannotWriteText(const QString& path, int error) {
    return QStringLiteral("Die Datei '%1' kann nicht geschrieben werden: %2.")
        .arg(path, fileErrorReason(error));
}

namespace {

struct HeldFiles {
    QMutex mutex;
    QHash<QString, int> paths;
    std::vector<std::function<QStringList()>> sources;
};

// Never destroyed: a database closed by the destruction of a global handle at the program's end
// still releases its file here.
HeldFiles& heldFiles() {
    static HeldFiles* const held = new HeldFiles;
    return *held;
}

QString absolute(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// The file a path names once every symbolic link on it is followed (a missing file at the end of
// the chain included: it is the one to be made). Empty, with errno, for a loop or a link that
// cannot be read. foreignLink, when given, is set to the first link of another account than the
// user or root, where the following stops (empty result).
QString followLinks(const QString& path, QString* foreignLink = nullptr) {
    QString current = absolute(path);
    for (int hops = 0; hops < 40; ++hops) {
        const QByteArray bytes = QFile::encodeName(current);
        struct stat st {};
        if (::lstat(bytes.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        if (foreignLink && st.st_uid != ::geteuid() && st.st_uid != 0) {
            *foreignLink = current;
            errno = EACCES;
            return QString();
        }
        QByteArray link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(bytes.constData(), link.data(), link.size());
        if (n < 0 || n >= link.size()) return QString();
        link.truncate(n);
        const QString to = QFile::decodeName(link);
        current = QFileInfo(to).isAbsolute()
                      ? absolute(to)
                      : absolute(QFileInfo(current).absolutePath() + QLatin1Char('/') + to);
    }
    errno = ELOOP;
    return QString();
}

// Write-protected as the user sees it: no write right for anybody, or none for this user. The
// mode bits decide even for root, who could write the file regardless.
bool writeProtected(const QByteArray& path, const struct stat& st) {
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.constData(), W_OK) != 0;
}

} // namespace

namespace {

constexpr const char* kAccessList = "system.posix_acl_access";
constexpr const char* kDefaultList = "system.posix_acl_default";

// Entries of an access list's stored form: a version word, then tag, rights and number each.
constexpr quint16 kAclUserObj = 0x01;
constexpr quint16 kAclGroupObj = 0x04;
constexpr quint16 kAclMask = 0x10;
constexpr quint16 kAclOther = 0x20;

quint16 word(const QByteArray& acl, qsizetype at) {
    return static_cast<quint16>(static_cast<unsigned char>(acl[at]) |
                                (static_cast<unsigned char>(acl[at + 1]) << 8));
}

void setWord(QByteArray& acl, qsizetype at, quint16 value) {
    acl[at] = static_cast<char>(value & 0xff);
    acl[at + 1] = static_cast<char>(value >> 8);
}

// An access list through read(buffer, size): getxattr on a name, fgetxattr on a descriptor.
template <class Read> QByteArray listBy(Read read) {
    QByteArray acl(4 + 8 * 32, '\0');
    ssize_t n = read(acl.data(), acl.size());
    if (n < 0 && errno == ERANGE) {
        n = read(nullptr, 0);
        if (n > 0) {
            acl.resize(n);
            n = read(acl.data(), acl.size());
        }
    }
    if (n < 4 || (n - 4) % 8 != 0) return QByteArray();
    acl.truncate(n);
    return acl;
}

// What a plain create with mode gives in a folder whose default access list is given: the list,
// with the owner's, the mask's (the group's without a mask) and the others' rights cut to what
// mode allows, and the mode that list stands for. With only the owner's, the group's and the
// others' entries the mode says it all, as the system then keeps no list.
NewFileRights createdUnder(const QByteArray& defaults, unsigned mode, unsigned group) {
    NewFileRights rights;
    rights.group = group;
    QByteArray acl = defaults;
    bool hasMask = false, named = false;
    for (qsizetype at = 4; at + 8 <= acl.size(); at += 8) {
        const quint16 tag = word(acl, at);
        hasMask = hasMask || tag == kAclMask;
        named = named || !(tag == kAclUserObj || tag == kAclGroupObj || tag == kAclOther);
    }
    unsigned owner = 0, groupClass = 0, other = 0;
    for (qsizetype at = 4; at + 8 <= acl.size(); at += 8) {
        const quint16 tag = word(acl, at);
        quint16 perm = word(acl, at + 2);
        if (tag == kAclUserObj)
            owner = perm &= (mode >> 6) & 7;
        else if (tag == kAclMask || (tag == kAclGroupObj && !hasMask))
            groupClass = perm &= (mode >> 3) & 7;
        else if (tag == kAclOther)
            other = perm &= mode & 7;
        setWord(acl, at + 2, perm);
    }
    rights.mode = (mode & 07000) | (owner << 6) | (groupClass << 3) | other;
    if (named) rights.acl = acl;
    return rights;
}

unsigned folderGroup(const struct stat& folder, bool found) {
    return found && (folder.st_mode & S_ISGID) ? folder.st_gid : ::getegid();
}

// kept (the rights of the file replaced) with the group and the others given no more than limit
// (the mode of what is restored or copied) gives them, the access list's mask and others' entry cut
// alike: a file restored or copied as private stays private, whatever the file it replaces let the
// family do. The owner keeps his reading and writing, his execute bit only where limit holds it: a
// letter from a stick (or from an archive that holds it as no program) over one an earlier copy
// left executable is no program either.
NewFileRights narrowedTo(NewFileRights kept, unsigned limit) {
    const unsigned ownerBits = ((limit >> 6) & 7) | 6;
    const unsigned groupBits = (limit >> 3) & 7;
    const unsigned otherBits = limit & 7;
    kept.mode &= limit | 0600;
    bool hasMask = false;
    for (qsizetype at = 4; at + 8 <= kept.acl.size(); at += 8)
        hasMask = hasMask || word(kept.acl, at) == kAclMask;
    for (qsizetype at = 4; at + 8 <= kept.acl.size(); at += 8) {
        const quint16 tag = word(kept.acl, at);
        if (tag == kAclUserObj)
            setWord(kept.acl, at + 2, word(kept.acl, at + 2) & ownerBits);
        else if (tag == kAclMask || (tag == kAclGroupObj && !hasMask))
            setWord(kept.acl, at + 2, word(kept.acl, at + 2) & groupBits);
        else if (tag == kAclOther)
            setWord(kept.acl, at + 2, word(kept.acl, at + 2) & otherBits);
    }
    return kept;
}

// Whether the user may give a file of his the group: he belongs to it (root to every one).
bool mayGiveGroup(unsigned group) {
    if (::geteuid() == 0 || ::getegid() == group) return true;
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<size_t>(std::max(count, 0)));
    const int n = groups.empty() ? 0 : ::getgroups(static_cast<int>(groups.size()), groups.data());
    return std::find(groups.begin(), groups.begin() + std::max(n, 0), static_cast<gid_t>(group)) !=
           groups.begin() + std::max(n, 0);
}

// What another account's file of one name passes on to the user's that takes its place: its
// mode, no wider than limit, in its group, where the user may give that group (else nothing: the
// family then gets what a new file gets, and says so where it matters). Never its access list,
// whose named accounts were its owner's word, not the user's.
NewFileRights passedOnByAnother(const struct stat& st, unsigned limit, const NewFileRights& made) {
    if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || !mayGiveGroup(st.st_gid)) return made;
    NewFileRights rights = made;
    rights.group = st.st_gid;
    rights.mode = st.st_mode & limit & 0777;
    return rights;
}

} // namespace

NewFileRights FolderRights::forMode(unsigned mode) const {
    if (!defaults.isEmpty()) return createdUnder(defaults, mode & 07777, group);
    return NewFileRights{mode & 07777 & ~userFileMask(), group, {}};
}

FolderRights folderRights(const QByteArray& folder) {
    const char* name = folder.isEmpty() ? "." : folder.constData();
    struct stat st {};
    const unsigned group = folderGroup(st, ::stat(name, &st) == 0);
    return FolderRights{group, listBy([name](char* buffer, size_t size) {
                            return ::getxattr(name, kDefaultList, buffer, size);
                        })};
}

NewFileRights newFileRights(const QByteArray& folder, unsigned mode) {
    return folderRights(folder).forMode(mode);
}

NewFileRights newFileRightsAt(int dir, unsigned mode) {
    struct stat st {};
    const unsigned group = folderGroup(st, ::fstat(dir, &st) == 0);
    const FolderRights rights{group, listBy([dir](char* buffer, size_t size) {
                                  return ::fgetxattr(dir, kDefaultList, buffer, size);
                              })};
    return rights.forMode(mode);
}

QByteArray accessListOf(int fd) {
    QByteArray acl =
        listBy([fd](char* buffer, size_t size) { return ::fgetxattr(fd, kAccessList, buffer, size); });
    if (acl.isEmpty() && errno == EBADF) {
        // A descriptor opened O_PATH reads its lists through the process's view of it.
        const QByteArray view = "/proc/self/fd/" + QByteArray::number(fd);
        acl = listBy([&view](char* buffer, size_t size) {
            return ::getxattr(view.constData(), kAccessList, buffer, size);
        });
    }
    return acl;
}

QByteArray accessListAt(const QByteArray& path) {
    return listBy([&path](char* buffer, size_t size) {
        return ::getxattr(path.constData(), kAccessList, buffer, size);
    });
}

NewFileRights rightsOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return NewFileRights{};
    return NewFileRights{static_cast<unsigned>(st.st_mode & 07777), static_cast<unsigned>(st.st_gid),
                         accessListOf(fd)};
}

namespace {

// folder, or where none is given the folder of path.
QByteArray folderOf(const QByteArray& folder, const QByteArray& path) {
    if (!folder.isEmpty()) return folder;
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

} // namespace

NewFileRights finalRights(const QByteArray& folder, unsigned mode, const struct stat* replaced,
                          const QByteArray& replacedPath, bool anyAccount) {
    if (anyAccount && replaced && replaced->st_uid != ::geteuid() && !replacedPath.isEmpty()) {
        const NewFileRights made = newFileRights(folderOf(folder, replacedPath), mode);
        const int old = ::open(replacedPath.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        NewFileRights rights = made;
        // Read from the file found by the name only while it is still the one looked at.
        if (old >= 0 && ::fstat(old, &st) == 0 && st.st_dev == replaced->st_dev &&
            st.st_ino == replaced->st_ino)
            rights = passedOnByAnother(st, 0777, made);
        if (old >= 0) ::close(old);
        return rights;
    }
    // A file with a second name passes nothing on: another account may have linked it there, and
    // the rights the user gave it under its other name are not his word on this one.
    if (replaced && isOwnSingleFile(*replaced)) {
        NewFileRights rights{
            static_cast<unsigned>(replaced->st_mode & 07777), static_cast<unsigned>(replaced->st_gid), {}};
        if (!replacedPath.isEmpty()) {
            const int old = ::open(replacedPath.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
            struct stat st {};
            // The rights of the file found by the name only while it is still the one looked at.
            if (old >= 0 && ::fstat(old, &st) == 0 && st.st_dev == replaced->st_dev &&
                st.st_ino == replaced->st_ino)
                rights =
                    isOwnSingleFile(st) ? rightsOf(old) : newFileRights(folderOf(folder, replacedPath), mode);
            if (old >= 0) ::close(old);
        }
        return rights;
    }
    return newFileRights(folder, mode);
}

void giveRights(int fd, const NewFileRights& rights) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return;
    // The group first, while only the user may read the file: a change of group may take the
    // set-group bit away again.
    const bool regroup = st.st_gid != rights.group;
    // A group the user no longer belongs to cannot be given: then the group the file has gets
    // none of the rights meant for the other one.
    const unsigned mode = regroup && ::fchown(fd, static_cast<uid_t>(-1), rights.group) != 0
                              ? rights.mode & ~070u
                              : rights.mode;
    // A list the file took from its folder's default goes when the rights name none: the file
    // replaced had none, and nobody it named may read the new one.
    const bool unlisted = rights.acl.isEmpty() && ::fremovexattr(fd, kAccessList) == 0;
    if ((st.st_mode & 07777) != mode || regroup || unlisted) ::fchmod(fd, mode);
    if (!rights.acl.isEmpty()) ::fsetxattr(fd, kAccessList, rights.acl.constData(), rights.acl.size(), 0);
}

NewFileRights rightsForReplacing(int dir, const char* name, const NewFileRights& made, int limit) {
    // An empty name is the file dir holds itself.
    const int old = *name ? ::openat(dir, name, O_PATH | O_NOFOLLOW | O_CLOEXEC) : dir;
    if (old < 0) return made;
    struct stat st {};
    NewFileRights rights = made;
    const unsigned cap = limit >= 0 ? static_cast<unsigned>(limit) : made.mode;
    // The whole of what the user set on his file: its mode and group as much as its list. A file
    // he took from the family (its group, or 0600) must not come back readable to them. Only a
    // file of one name is his word on this one: a second name is a link another account may have
    // made to a file of the user's it may write, under the free name of one he had kept to himself.
    const bool seen = ::fstat(old, &st) == 0;
    if (seen && isOwnSingleFile(st))
        rights = narrowedTo(rightsOf(old), cap);
    else if (seen && limit >= 0 && st.st_uid != ::geteuid())
        rights = passedOnByAnother(st, cap, made);
    if (old != dir) ::close(old);
    return rights;
}

void passOnRights(int oldDir, const char* oldName, int newDir, const char* newName, int limit) {
    const int fd = ::openat(newDir, newName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && isOwnSingleFile(st)) {
        const NewFileRights now = rightsOf(fd);
        const NewFileRights wanted = rightsForReplacing(oldDir, oldName, now, limit);
        if (wanted.mode != now.mode || wanted.group != now.group || wanted.acl != now.acl)
            giveRights(fd, wanted);
    }
    ::close(fd);
}

int createPrivateFileAt(int dir, const char* name, int flags, const NewFileRights& rights) {
    const int fd = ::openat(dir, name, flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) giveRights(fd, rights);
    return fd;
}

void keepRightsOf(int fd, const struct stat& replaced, const NewFileRights& replacedRights,
                  const NewFileRights* made) {
    if (!isOwnSingleFile(replaced)) return;
    const NewFileRights now = made ? *made : rightsOf(fd);
    if (now.mode != replacedRights.mode || now.group != replacedRights.group || now.acl != replacedRights.acl)
        giveRights(fd, replacedRights);
}

bool writeOverInPlace(int fd, const QByteArray& finalPath) {
    const int out = ::open(finalPath.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (out < 0) return false;
    auto failed = [out] {
        const int error = errno;
        ::close(out);
        errno = error;
        return false;
    };
    struct stat st {};
    if (::fstat(out, &st) != 0) return failed();
    if (!S_ISREG(st.st_mode)) {
        ::close(out);
        errno = EINVAL;
        return false;
    }
    char buffer[1 << 16];
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed();
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::pwrite(out, buffer + done, static_cast<size_t>(n - done), at + done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return failed();
            done += w;
        }
        at += n;
    }
    if (::ftruncate(out, at) != 0 || ::fsync(out) != 0) return failed();
    return ::close(out) == 0;
}

QString writtenInPlaceText(const QString& path) {
    return QStringLiteral(
               "Die Datei '%1' darf in ihrem Ordner nicht ersetzt werden und wurde deshalb an ihrer "
               "Stelle überschrieben.")
        .arg(path);
}

bool nameHolds(const QByteArray& name, int fd) {
    struct stat named {
    }, held{};
    return ::fstatat(AT_FDCWD, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(fd, &held) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

bool removeWhileHolds(const QByteArray& name, int fd) {
    if (fd < 0) return false;
    const qsizetype slash = name.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : name.left(slash);
    const QByteArray leaf = name.mid(slash + 1);
    if (leaf.isEmpty() || leaf == "." || leaf == "..") return false;
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    struct stat named {
    }, held{};
    const bool removed = ::fstatat(dir, leaf.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                         ::fstat(fd, &held) == 0 && named.st_dev == held.st_dev &&
                         named.st_ino == held.st_ino && ::unlinkat(dir, leaf.constData(), 0) == 0;
    const int error = errno;
    ::close(dir);
    errno = error;
    return removed;
}

void holdFile(const QString& path) {
    HeldFiles& held = heldFiles();
    QMutexLocker lock(&held.mutex);
    ++held.paths[absolute(path)];
}

void releaseFile(const QString& path) {
    HeldFiles& held = heldFiles();
    QMutexLocker lock(&held.mutex);
    const auto it = held.paths.find(absolute(path));
    if (it != held.paths.end() && --it.value() <= 0) held.paths.erase(it);
}

void addHeldFiles(std::function<QStringList()> source) {
    HeldFiles& held = heldFiles();
    QMutexLocker lock(&held.mutex);
    held.sources.push_back(std::move(source));
}

QString heldFileRefusal(const QString& target) {
    QStringList paths;
    std::vector<std::function<QStringList()>> sources;
    {
        HeldFiles& held = heldFiles();
        QMutexLocker lock(&held.mutex);
        paths = held.paths.keys();
        sources = held.sources;
    }
    // Asked outside the lock: a source takes locks of its own.
    for (const auto& source : sources)
        paths += source();
    const QString finalPath = followLinks(target);
    struct stat named {};
    const bool exists = !finalPath.isEmpty() && ::stat(QFile::encodeName(finalPath).constData(), &named) == 0;
    for (const QString& path : paths) {
        if (path.isEmpty()) continue;
        struct stat st {};
        const bool same = exists ? ::stat(QFile::encodeName(path).constData(), &st) == 0 &&
                                       st.st_dev == named.st_dev && st.st_ino == named.st_ino
                                 : followLinks(path) == finalPath;
        if (same)
            return QStringLiteral("Die Datei '%1' wird vom laufenden Programm benutzt (Datenbank, Log- oder "
                                  "Einstellungsdatei) und kann nicht ersetzt werden.")
                .arg(target);
    }
    return QString();
}

namespace {

// Known before a single byte is written: the file could never take the target's place.
QString targetRefusal(const QString& target, const QString& finalPath, WriteTarget kind) {
    const QByteArray finalBytes = QFile::encodeName(finalPath);
    struct stat st {};
    const bool exists = ::stat(finalBytes.constData(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        return QStringLiteral("'%1' ist ein Ordner und keine Datei.").arg(target);
    if (exists && !S_ISREG(st.st_mode))
        return QStringLiteral("'%1' ist keine gewöhnliche Datei und wird nicht ersetzt.").arg(target);
    if (kind == WriteTarget::UserChosen) {
        const QString held = heldFileRefusal(target);
        if (!held.isEmpty()) return held;
        if (exists && writeProtected(finalBytes, st))
            return QStringLiteral("Die Datei '%1' ist schreibgeschützt und wird nicht überschrieben.")
                .arg(target);
    }
    return QString();
}

} // namespace

QString userTargetRefusal(const QString& target) {
    const QString finalPath = followLinks(target);
    if (finalPath.isEmpty()) return cannotWriteText(target, errno ? errno : ELOOP);
    // A new file needs its folder, and a name the file system takes.
    const QFileInfo place(finalPath);
    if (!place.exists()) {
        if (QFile::encodeName(place.fileName()).size() > NAME_MAX)
            return cannotWriteText(target, ENAMETOOLONG);
        if (!place.absoluteDir().exists()) return cannotWriteText(target, ENOENT);
    }
    return targetRefusal(target, finalPath, WriteTarget::UserChosen);
}

int openOwnFileForWriting(const QString& target, int flags, QString* error) {
    const auto refuse = [&](int number, const QString& text) {
        if (error) *error = text;
        errno = number;
        return -1;
    };
    QString foreignLink;
    const QString finalPath = followLinks(target, &foreignLink);
    if (!foreignLink.isEmpty())
        return refuse(EACCES, QStringLiteral("'%1' ist eine Verknüpfung eines anderen Kontos und wird nicht "
                                             "verfolgt: Die Datei '%2' wird nicht geschrieben.")
                                  .arg(foreignLink, target));
    if (finalPath.isEmpty()) {
        const int number = errno ? errno : ELOOP;
        return refuse(number, cannotWriteText(target, number));
    }
    // Emptied only once it is known to be the user's: another account's file keeps its bytes.
    const bool truncate = flags & O_TRUNC;
    const int fd = ::open(QFile::encodeName(finalPath).constData(),
                          O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (flags & ~(O_TRUNC | O_CREAT)));
    if (fd < 0) {
        const int number = errno;
        return refuse(number, cannotWriteText(target, number));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || (st.st_uid != ::geteuid() && st.st_uid != 0)) {
        ::close(fd);
        return refuse(EACCES, QStringLiteral("Die Datei '%1' gehört einem anderen Konto und wird nicht "
                                             "geschrieben.")
                                  .arg(target));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (truncate && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
        const int number = errno;
        ::close(fd);
        return refuse(number, cannotWriteText(target, number));
    }
    return fd;
}

NewFileRights ownFileRights(const QByteArray& folder, const struct stat* replaced,
                            const QByteArray& replacedPath) {
    if (replaced && isOwnSingleFile(*replaced)) return finalRights(folder, 0600, replaced, replacedPath);
    // Whatever the umask lets the group do: the program's records are nobody else's business,
    // and a reader that finds one the group may write must not take it for another's.
    NewFileRights rights = newFileRights(folder, 0600);
    rights.mode = 0600;
    rights.acl.clear();
    return rights;
}

ReplacementFile::~ReplacementFile() {
    discard();
}

bool ReplacementFile::fail(int error) {
    m_error = cannotWriteText(m_target, error);
    discard();
    return false;
}

bool ReplacementFile::create(const QString& target, const QString& suffix, WriteTarget kind) {
    discard();
    m_target = target;
    m_error.clear();
    m_notice.clear();
    // Another account's link would send the user's file where that account chose.
    QString foreignLink;
    m_final = followLinks(target, &foreignLink);
    if (!foreignLink.isEmpty()) {
        m_error = QStringLiteral(
                      "'%1' ist eine Verknüpfung eines anderen Kontos und wird nicht verfolgt: Die Datei "
                      "'%2' wird nicht geschrieben.")
                      .arg(foreignLink, target);
        return false;
    }
    if (m_final.isEmpty()) return fail(errno ? errno : ELOOP);
    const QByteArray finalBytes = QFile::encodeName(m_final);
    struct stat st {};
    const bool exists = ::stat(finalBytes.constData(), &st) == 0;
    m_error = targetRefusal(target, m_final, kind);
    if (!m_error.isEmpty()) return false;
    // What a killed run of the program left in the folder goes before a new one is added.
    removeAbandonedTemporariesOnce(QFileInfo(m_final).absolutePath());
    // Only an ending the cleanup knows for ours: a temporary it would not know stays for ever.
    static const QRegularExpression ending(QStringLiteral("^\\.[A-Za-z0-9]{1,10}$"));
    const QString kept = ending.match(suffix).hasMatch() ? suffix : QString();
    // The replaced file's rights before a byte is written: in a folder others may read, a file
    // the user keeps to himself must not be readable for a moment under its temporary name.
    const QByteArray folder = QFile::encodeName(QFileInfo(m_final).absolutePath());
    const NewFileRights rights = kind == WriteTarget::Own
                                     ? ownFileRights(folder, exists ? &st : nullptr, finalBytes)
                                     : finalRights(folder, 0666, exists ? &st : nullptr, finalBytes);
    m_fd = createLockedTemporary(finalBytes, &m_temp, 0666, QFile::encodeName(kept), &rights);
    if (m_fd < 0) {
        const int error = errno;
        m_temp.clear();
        return fail(error);
    }
    return true;
}

QString ReplacementFile::tempPath() const {
    return QFile::decodeName(m_temp);
}

QByteArray ReplacementFile::descriptorPath() const {
    return m_fd < 0 ? QByteArray() : "/proc/self/fd/" + QByteArray::number(m_fd);
}

bool ReplacementFile::write(const QByteArray& bytes) {
    if (m_fd < 0) return false;
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, data, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        data += n;
        left -= n;
    }
    return true;
}

bool ReplacementFile::commit() {
    if (m_fd < 0) return false;
    // On the disk before it takes the target's name: a crash after the rename must not leave
    // the name on a file whose blocks never arrived. The lock is kept until the rename, so no
    // cleanup of another run takes the file in between.
    if (::fsync(m_fd) != 0) return fail(errno);
    // Another account may have put something else under the temporary's name: that is not
    // what was written, and it does not take the target's place.
    if (!nameHolds(m_temp, m_fd)) {
        m_error = QStringLiteral("Die Datei '%1' kann nicht ersetzt werden: Die vorläufige Datei '%2' wurde "
                                 "während des Schreibens ausgetauscht.")
                      .arg(m_target, tempPath());
        m_temp.clear(); // not ours to remove any more
        discard();
        return false;
    }
    const QByteArray finalBytes = QFile::encodeName(m_final);
    if (std::rename(m_temp.constData(), finalBytes.constData()) != 0) {
        const int error = errno;
        // A sticky folder keeps the user from replacing another account's file he may write:
        // then it is written over where it stands.
        if ((error == EPERM || error == EACCES) && writeOverInPlace(m_fd, finalBytes)) {
            m_notice = writtenInPlaceText(m_target);
            discard();
            return true;
        }
        m_error = QStringLiteral("Die Datei '%1' kann nicht ersetzt werden: %2.")
                      .arg(m_target, fileErrorReason(error));
        discard();
        return false;
    }
    m_temp.clear();
    ::close(m_fd);
    m_fd = -1;
    // The new name on the disk too; the file is in place either way, so a folder that cannot be
    // synced changes nothing of the result.
    const int dir = ::open(QFile::encodeName(QFileInfo(m_final).absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void ReplacementFile::discard() {
    // Removed while still locked, and only under the name this object made while it is the file made.
    if (!m_temp.isEmpty()) removeWhileHolds(m_temp, m_fd);
    m_temp.clear();
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* error, WriteTarget kind,
                    QString* notice) {
    ReplacementFile file;
    const bool written = file.create(path, QString(), kind) && file.write(bytes) && file.commit();
    if (!written && error) *error = file.error();
    if (notice) *notice = file.notice();
    return written;
}

} // namespace kivra
