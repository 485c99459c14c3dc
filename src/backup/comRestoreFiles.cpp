/*
 * Low-level file work for a restore: every step goes through an open folder descriptor and a
 * single name, so a path swapped for a link midway cannot lead it elsewhere. openParent walks a
 * place level by level, checks ownership with ownFd and can write each folder it makes to a
 * record, flushed with fsync. The path helpers turn absolute paths into recorded ones and back, so
 * that a data folder can move between the two. Most functions report failure by their result;
 * syncAll and removeTree do what they can and stay silent.
 */
#include "backup/comRestoreFiles.h"

#include "backup/comBackup.h"
#include "backup/comRestoreAreas.h"

#include "common/comBusyCancelScope.h"
#include "common/comFolderTrust.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comRegistry.h"
#include "platform/dao/OwnFilesVfs.h"
#include "platform/variant/comFileRights.h"
#include "platform/variant/comFileSystemKinds.h"
#include "platform/zip/FolderWalk.h"
#include "platform/zip/ZipArchive.h"
#include "shell_ui/comWorkerRun.h"

#include <QCoreApplication>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kivra::restore {

// The one watcher shared by the whole process, empty until somebody assigns through the returned
// reference.
std::function<void(const QByteArray& from, const QByteArray& to)>& moveWatch() {
    static std::function<void(const QByteArray&, const QByteArray&)> watch;
    return watch;
}

bool renameIn(int fromDir, const QByteArray& from, int toDir, const QByteArray& to, unsigned flags) {
    // Called before the rename, so a watcher also hears of moves that then fail.
    if (const auto& watch = moveWatch()) watch(from, to);
    return renameWithFlags(fromDir, from.constData(), toDir, to.constData(), flags);
}

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

QByteArray joined(const QByteArray& folder, const QByteArray& name) {
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// Links are not resolved: "/a/b/../c" becomes "/a/c" by text alone, even where b is a link.
QByteArray cleanFolder(const QString& folder) {
    return encoded(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
}

QByteArray RecordedPaths::write(const QByteArray& path) const {
    if (path == own) return ".";
    // The closing slash keeps siblings apart: with own "/data", "/data/x" is written as "x", while
    // "/database/x" stays absolute.
    const QByteArray prefix = own.endsWith('/') ? own : own + '/';
    return path.startsWith(prefix) ? path.mid(prefix.size()) : path;
}

// The reverse of write, which also carries over absolute paths from a data folder's former place:
// with was "/old" and own "/new", "/old/x" reads as "/new/x". Absolute paths outside was come back
// unchanged.
QByteArray RecordedPaths::read(const QByteArray& recorded) const {
    if (recorded.isEmpty()) return recorded;
    if (!recorded.startsWith('/')) return recorded == "." ? own : joined(own, recorded);
    if (was.isEmpty() || was == own) return recorded;
    if (recorded == was) return own;
    const QByteArray prefix = was.endsWith('/') ? was : was + '/';
    return recorded.startsWith(prefix) ? joined(own, recorded.mid(prefix.size())) : recorded;
}

// A folder may be writable by neither group nor others, since whoever writes there can swap its
// entries; a file is refused only when others may write. A file with a second hard link is refused
// too, because it can be changed under its other name. Mode bits count only where the file system
// keeps them.
bool isOwn(int onFs, const struct stat& st, bool folder) {
    if (!showsOwnedByUser(onFs, st)) return false;
    const bool modes = keepsModes(onFs);
    if (folder) return S_ISDIR(st.st_mode) && (!modes || (st.st_mode & (S_IWGRP | S_IWOTH)) == 0);
    return S_ISREG(st.st_mode) && st.st_nlink == 1 && (!modes || (st.st_mode & S_IWOTH) == 0);
}

bool ownFd(int fd, bool folder) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && isOwn(fd, st, folder);
}

// True is proof of another file; false proves nothing, as a different device number or unstable
// inode numbers leave the question open.
bool numbersTellOther(int fd, const struct stat& st, quint64 dev, quint64 ino) {
    return quint64(st.st_dev) == dev && quint64(st.st_ino) != ino && keepsInodeNumbers(fd);
}

void logLeftAlone(const QByteArray& path) {
    writeLog(msgText(QStringLiteral("Fehler: '$0' stammt nicht von einer Daten-Wiederherstellung dieses "
                                    "Programms (eine Verknüpfung, ein anderer Besitzer oder für andere "
                                    "beschreibbar) und bleibt unberührt!"),
                     {QFile::decodeName(path)}));
}

bool writeAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as failure, or the loop could spin forever. What was written
        // before stays in the file.
        if (n <= 0) return false;
        p += n;
        left -= n;
    }
    return true;
}

// Reads from the start with pread, so the descriptor's position neither matters nor moves. A file
// of exactly limit bytes passes, one byte more fails; after a failure bytes may hold the part read
// so far.
bool readUpTo(int fd, qint64 limit, QByteArray& bytes) {
    bytes.clear();
    char buffer[1 << 16];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (bytes.size() + n > limit) return false;
        bytes.append(buffer, n);
        at += n;
    }
}

bool syncFolder(int fd) {
    return fd >= 0 && ::fsync(fd) == 0;
}

void syncAll(const QList<QByteArray>& folders) {
    for (const QByteArray& folder : folders) {
        const Fd fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        // Flushes the whole file system the folder lies on, thus also files written below it that
        // are closed by now.
        if (fd.ok()) ::syncfs(fd.get());
    }
}

bool plainPart(const QByteArray& part) {
    return !part.isEmpty() && part != "." && part != ".." && !part.contains('/');
}

bool isStageName(const QByteArray& name) {
    // sizeof counts the closing zero byte of the prefix, hence the - 1.
    if (name.size() != qsizetype(sizeof kStagePrefix - 1 + kStageRandom) || !name.startsWith(kStagePrefix))
        return false;
    for (qsizetype i = sizeof kStagePrefix - 1; i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name.at(i)))) return false;
    return true;
}

// Opens the folder that holds the last part, not that part itself: for parts a, b, f the result is
// b, and for a single part the root. A root passed in is duplicated, so the caller keeps its own
// descriptor.
Fd openParent(const Place& place, bool create, int root, int record) {
    Fd dir(root >= 0 ? ::fcntl(root, F_DUPFD_CLOEXEC, 0) : zip::openFolderOwnWay(place.root));
    QByteArray way;
    for (qsizetype i = 0; dir.ok() && i + 1 < place.parts.size(); ++i) {
        const char* part = place.parts.at(i).constData();
        way += (way.isEmpty() ? "" : "/") + place.parts.at(i);
        const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int next = ::openat(dir.get(), part, flags);
        if (next < 0 && errno == ENOENT && create) {
            // Percent encoding keeps blanks and line breaks in a name from splitting the record's
            // line.
            const QByteArray line = way.toPercentEncoding();
            // On the disk before the folder is made: a crash in between leaves a line without a
            // folder, never a folder without a line.
            if (record >= 0 && (!writeAll(record, "V " + line + '\n') || ::fsync(record) != 0)) return Fd();
            const bool made = ::mkdirat(dir.get(), part, 0777) == 0;
            if (made || errno == EEXIST) next = ::openat(dir.get(), part, flags);
            struct stat st {};
            // Only a folder made here gets its device and inode noted; one that appeared in the
            // meantime (EEXIST) is just opened.
            if (made && next >= 0 && record >= 0 && ::fstat(next, &st) == 0 &&
                (!writeAll(record, "O " + line + ' ' + QByteArray::number(quint64(st.st_dev)) + ' ' +
                                       QByteArray::number(quint64(st.st_ino)) + '\n') ||
                 ::fsync(record) != 0)) {
                ::close(next);
                return Fd();
            }
        }
        dir = Fd(next);
        // The first ownFolders levels must be the user's own, checked on the opened folder rather
        // than by name.
        if (dir.ok() && i < place.ownFolders && !ownFd(dir.get(), true)) {
            dir.reset();
            errno = EPERM;
        }
    }
    return dir;
}

// Links are not followed, so a dangling one counts as present. Any failure, not just a missing
// name, gives false.
bool presentAt(int dir, const QByteArray& name, struct stat* out) {
    struct stat st {};
    const bool there = ::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (out) *out = st;
    return there;
}

bool partsBelow(const QByteArray& path, const QByteArray& folder, QList<QByteArray>& parts) {
    const QByteArray prefix = folder.endsWith('/') ? folder : folder + '/';
    if (!path.startsWith(prefix) || path.size() == prefix.size()) return false;
    parts = path.mid(prefix.size()).split('/');
    // Empty parts fail as well, so "/data/a//b" is refused below "/data". parts is already filled
    // when false is returned.
    for (const QByteArray& part : parts)
        if (!plainPart(part) || isAreaName(part)) return false;
    return true;
}

QList<QByteArray> namesIn(int fd) {
    QList<QByteArray> names;
    // closedir closes only the duplicate; fd stays open for the caller. A folder that cannot be
    // listed gives the same empty list as an empty one.
    if (DIR* listing = ::fdopendir(::fcntl(fd, F_DUPFD_CLOEXEC, 0))) {
        while (const dirent* entry = ::readdir(listing)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..") names.append(name);
        }
        ::closedir(listing);
    }
    return names;
}

// Empties the folder but leaves the folder itself to the caller. Names are collected first, since
// deleting during readdir could make it skip entries.
void removeTree(int dir) {
    QList<QByteArray> names;
    if (DIR* listing = ::fdopendir(::dup(dir))) {
        while (const dirent* entry = ::readdir(listing)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..") names.append(name);
        }
        ::closedir(listing);
    }
    for (const QByteArray& name : names) {
        struct stat st {};
        if (!presentAt(dir, name, &st)) continue;
        // A link to a folder is no folder here, so it is unlinked and its target stays untouched.
        if (S_ISDIR(st.st_mode)) {
            const Fd sub(::openat(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            // Emptied first, because AT_REMOVEDIR takes only an empty folder; if something inside
            // could not be deleted, the subfolder stays.
            if (sub.ok()) removeTree(sub.get());
            ::unlinkat(dir, name.constData(), AT_REMOVEDIR);
        } else {
            ::unlinkat(dir, name.constData(), 0);
        }
    }
}

QString withoutSlash(QString path) {
    // The size check keeps the root: "/a//" becomes "/a", but "/" stays "/".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace kivra::restore
