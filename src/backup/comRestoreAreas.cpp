/*
 * Manages the staging folders a restore keeps inside the folders it works on: their names, the
 * proof that this program made them, their lock and their removal. areaNameAt() settles which name
 * a folder's staging folder bears, and known() remembers it by device and inode. A staging folder
 * counts as confirmed when this run vouched for it or a record file for it lies beside the
 * settings. openArea() hands out only folders that pass the checks for owner and record, and
 * clearArea() and lockArea() go through it. Names, vouches and records have to be dropped together
 * with the folder they speak of.
 */
#include "backup/comRestoreAreas.h"

#include "backup/comBackup.h"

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
#include <QSysInfo>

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

namespace {

using FolderKey = QPair<quint64, quint64>;

// Device and inode name a folder whatever path led to it, and still do after a rename. The numbers
// may be given to another folder once this one is deleted, so entries must not outlive it.
FolderKey keyOf(const struct stat& st) {
    return {quint64(st.st_dev), quint64(st.st_ino)};
}

// What this program knows of the staging folders while it runs: each folder's staging folder
// name (made here, found in the folder, or read from a restore's list), and the staging folders
// it made or the user took over, by device and inode. Nothing of it outlives the program.
struct KnownAreas {
    // Guards both tables. It is not recursive: a function has to let go of it before it calls
    // another one here that locks, as areaNameAt() does before findArea().
    QMutex lock;
    struct Name {
        QByteArray name;
        bool listed = false; // read from a restore's list: it holds whether the folder is there or not
    };
    QHash<FolderKey, Name> names; // by the folder the staging folder lies in
    QSet<FolderKey> vouched;      // the staging folders themselves
};

KnownAreas& known() {
    static KnownAreas areas;
    return areas;
}

} // namespace

// Each line of the list is the percent-encoded path of one staging folder; the result is the
// folders they lie in, the data folder first and none twice. A list that cannot be read gives the
// data folder alone.
QList<QByteArray> readAreas(int list, RecordedPaths& paths) {
    const QByteArray& own = paths.own;
    QList<QByteArray> folders{own};
    QByteArray text;
    if (!readUpTo(list, kMaxAreas, text)) return folders;
    // Split before decoding: a line break inside a path stands as %0A in the list and must not cut
    // the path in two.
    const QList<QByteArray> lines = text.split('\n');
    // The data folder's own staging folder comes first; named absolute elsewhere with the name it
    // bears here, it says where the data folder was.
    const QByteArray first = QByteArray::fromPercentEncoding(lines.first());
    // With the data folder now at /neu/daten, a first line naming the same staging folder below
    // /alt/daten sets paths.was to /alt/daten. This comes before the loop, which reads its lines
    // through paths.
    const qsizetype firstCut = first.lastIndexOf('/');
    if (first.startsWith('/') && firstCut > 0 && first.mid(firstCut + 1) == areaName(own) &&
        first.left(firstCut) != own && !insideArea(first.left(firstCut)))
        paths.was = first.left(firstCut);
    for (const QByteArray& line : lines) {
        if (line.isEmpty()) continue;
        const QByteArray area = paths.read(QByteArray::fromPercentEncoding(line));
        const QString name = QFile::decodeName(area);
        // Only paths already in their clean form count: /a/../b or /a//b is skipped, so one folder
        // cannot appear under two spellings.
        if (!QDir::isAbsolutePath(name) || QDir::cleanPath(name) != name) continue;
        const qsizetype cut = area.lastIndexOf('/');
        if (!isAreaName(area.mid(cut + 1))) continue;
        const QByteArray folder = cut == 0 ? QByteArray("/") : area.left(cut);
        // A staging folder is not itself a place to restore into, so one said to lie within
        // another is skipped.
        if (insideArea(folder)) continue;
        // Another folder's staging folder has no list of its own: its name is the one this list
        // gave it before it was made.
        if (folder != own) {
            // A folder that cannot be opened is still returned below; only its staging name is not
            // noted.
            const Fd at(zip::openFolderOwnWay(folder));
            if (at.ok()) rememberName(at.get(), area.mid(cut + 1), true);
        }
        if (!folders.contains(folder)) folders.append(folder);
    }
    return folders;
}

// The path of the file that proves a staging folder is this program's own. A name with a random
// part carries over: from kStaging + "-abc" comes "bereich-abc". The bare name is too common for
// that, so its record goes by numbers: device 2049 and inode 77 give "2049-77".
QByteArray areaRecord(const struct stat& st, const QByteArray& name) {
    const QString folder = QFileInfo(settingsFilePath(QCoreApplication::applicationName())).absolutePath() +
                           QStringLiteral("/Wiederherstellung");
    if (name.startsWith(QByteArray(kStaging) + '-') && plainPart(name))
        return encoded(folder) + "/bereich" + name.mid(qsizetype(sizeof kStaging - 1));
    return encoded(folder) + '/' + QByteArray::number(quint64(st.st_dev)) + '-' +
           QByteArray::number(quint64(st.st_ino));
}

// A later note replaces an earlier one for the same folder, the listed mark included.
void rememberName(int parent, const QByteArray& name, bool listed) {
    struct stat st {};
    if (::fstat(parent, &st) != 0) return;
    const QMutexLocker locked(&known().lock);
    known().names.insert(keyOf(st), {name, listed});
}

// Takes the numbers read before the removal, since the folder is gone by now. Record and vouch
// both have to go: a new folder that is given the same inode would otherwise pass as confirmed.
void forgetArea(const struct stat& area, const QByteArray& name) {
    ::unlink(areaRecord(area, name).constData());
    const QMutexLocker locked(&known().lock);
    known().vouched.remove(keyOf(area));
}

void vouchFor(int area) {
    struct stat st {};
    if (::fstat(area, &st) != 0) return;
    const QMutexLocker locked(&known().lock);
    known().vouched.insert(keyOf(st));
}

// The record is an empty file; that it exists and whose it is say everything. The vouch comes
// first, so when the record cannot be written the folder still counts as confirmed for the rest of
// this run. The result speaks of the record on disk alone.
bool recordArea(int area, const QByteArray& name) {
    vouchFor(area);
    struct stat st {};
    if (::fstat(area, &st) != 0) return false;
    const QByteArray record = areaRecord(st, name);
    QDir().mkpath(QFile::decodeName(record.left(record.lastIndexOf('/'))));
    const Fd fd(::open(record.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    return fd.ok() && ::fsync(fd.get()) == 0;
}

// Leaves out the vouches of this run, so it tells whether a later start of the program would still
// confirm the folder. A symbolic link in place of the record does not count.
bool areaRecordOnDisk(int area, const QByteArray& name) {
    struct stat st {};
    struct stat record {};
    return ::fstat(area, &st) == 0 && ::lstat(areaRecord(st, name).constData(), &record) == 0 &&
           S_ISREG(record.st_mode) && record.st_uid == ::geteuid();
}

QString settingsFolderNow() {
    return QFileInfo(settingsFilePath(QCoreApplication::applicationName())).absolutePath();
}

// Writes one field per line, name and value parted by a space. The values are percent-encoded, so
// a blank or line break in a path cannot upset the lines: "/a b" is written as "%2Fa%20b". A
// failure to write is not reported.
void noteOrigin(int area, bool recorded) {
    const QByteArray text = "rechner " + QSysInfo::machineHostName().toUtf8().toPercentEncoding() +
                            "\neinstellungen " + encoded(settingsFolderNow()).toPercentEncoding() +
                            "\neintrag " + (recorded ? "1" : "0") + "\n";
    const Fd fd(
        ::openat(area, kOrigin, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
    if (fd.ok() && ownFd(fd.get(), false)) writeAll(fd.get(), text);
}

// An unreadable file gives an Origin left at its defaults.
Origin readOrigin(int area) {
    Origin origin;
    const Fd fd(::openat(area, kOrigin, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    QByteArray text;
    if (!fd.ok() || !ownFd(fd.get(), false) || !readUpTo(fd.get(), 1 << 16, text)) return origin;
    int fields = 0;
    for (const QByteArray& line : text.split('\n')) {
        const qsizetype cut = line.indexOf(' ');
        const QByteArray key = line.left(cut);
        const QByteArray value = QByteArray::fromPercentEncoding(line.mid(cut + 1));
        // Also skips the empty piece after the last line break.
        if (cut <= 0) continue;
        if (key == "rechner")
            origin.computer = QString::fromUtf8(value);
        else if (key == "einstellungen")
            origin.settings = QFile::decodeName(value);
        else if (key == "eintrag")
            origin.recorded = value == "1";
        else
            continue;
        ++fields;
    }
    // The fields are filled as they are found, but a file with only two of the three lines does
    // not count as noted.
    origin.noted = fields == 3;
    return origin;
}

// The vouches are asked first, as they also cover folders whose record could not be written.
bool areaRecorded(int area, const QByteArray& name) {
    struct stat st {};
    struct stat record {};
    if (::fstat(area, &st) != 0) return false;
    {
        const QMutexLocker locked(&known().lock);
        if (known().vouched.contains(keyOf(st))) return true;
    }
    return ::lstat(areaRecord(st, name).constData(), &record) == 0 && S_ISREG(record.st_mode) &&
           record.st_uid == ::geteuid();
}

// Keyed by the folder the staging folder lies in, unlike areaRecord(), which goes by the staging
// folder itself. This file holds the name.
QByteArray areaNameRecord(int parent) {
    struct stat st {};
    if (::fstat(parent, &st) != 0) return QByteArray();
    const QString folder = QFileInfo(settingsFilePath(QCoreApplication::applicationName())).absolutePath() +
                           QStringLiteral("/Wiederherstellung");
    return encoded(folder) + "/ort-" + QByteArray::number(quint64(st.st_dev)) + '-' +
           QByteArray::number(quint64(st.st_ino));
}

// Trimming takes off the line break makeArea() writes. The name is only a hint: findArea()
// compares it with the names really present.
QByteArray recordedAreaName(int parent) {
    const QByteArray record = areaNameRecord(parent);
    if (record.isEmpty()) return QByteArray();
    const Fd fd(::open(record.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    QByteArray name;
    if (fd.ok() && ownFd(fd.get(), false)) {
        char buffer[256];
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n > 0) name = QByteArray(buffer, n).trimmed();
    }
    return name;
}

// Clears memory and disk alike, a listed name too, so that the next areaNameAt() searches the
// folder afresh.
void forgetAreaName(int parent) {
    struct stat st {};
    if (::fstat(parent, &st) == 0) {
        const QMutexLocker locked(&known().lock);
        known().names.remove(keyOf(st));
    }
    const QByteArray record = areaNameRecord(parent);
    if (!record.isEmpty()) ::unlink(record.constData());
}

// Compared in lower case, so a name written in capitals is recognised too; kStaging itself has to
// stay in lower case for this to work.
bool isAreaName(const QByteArray& name) {
    const QByteArray lower = name.toLower();
    return lower == kStaging || (lower.startsWith(QByteArray(kStaging) + '-') && plainPart(name));
}

bool insideArea(const QByteArray& path) {
    for (const QByteArray& part : path.split('/'))
        if (isAreaName(part)) return true;
    return false;
}

// A sign of ownership weaker than a record: the folder and the list in it are the user's own. The
// second stat overwrites the folder's values, so the checks on the folder have to come first.
bool holdsOwnList(int area) {
    struct stat st {};
    return ::fstat(area, &st) == 0 && S_ISDIR(st.st_mode) && showsOwnedByUser(area, st) &&
           showsClosedToOthers(area, st) && ::fstatat(area, kAreas, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           isOwn(area, st, false);
}

// A confirmed folder wins at once. Failing that, the first one that only looks like the user's own
// is returned, and openArea() tells the caller that it is unconfirmed. Folders without a list of
// their own are passed over.
QByteArray findArea(int parent) {
    const QByteArray recorded = recordedAreaName(parent);
    QByteArray unconfirmed;
    for (const QByteArray& name : namesIn(parent)) {
        if (!isAreaName(name)) continue;
        const Fd area(
            ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!area.ok() || !holdsOwnList(area.get())) continue;
        const bool confirmed = areaRecorded(area.get(), name);
        // The name older programs gave is no one's own: recorded by the folder's numbers, a folder
        // under it that they do not confirm was put or renamed there later. A random name is
        // recorded by itself, whatever numbers the folder shows now.
        if (name == recorded && !confirmed && name == kStaging) {
            logLeftAlone(name);
            continue;
        }
        if (confirmed) return name;
        if (unconfirmed.isEmpty()) unconfirmed = name;
    }
    return unconfirmed;
}

// Tries the noted name, then what the folder holds, and only with make a new name. Without make an
// empty search gives kStaging and notes nothing, so a later call is still free to choose.
QByteArray areaNameAt(int parent, bool make) {
    struct stat st {};
    if (::fstat(parent, &st) != 0) return kStaging;
    KnownAreas::Name noted;
    {
        const QMutexLocker locked(&known().lock);
        noted = known().names.value(keyOf(st));
    }
    // A name a list gave holds: the journal's paths go by it, also once its folder is gone. One
    // noted otherwise holds while its folder is there; one another program removed since gives
    // way to what the folder holds now.
    struct stat area {};
    // Only ENOENT proves the folder gone. After any other error, such as a denied access, it may
    // still be there and the name holds.
    if (noted.listed ||
        (!noted.name.isEmpty() &&
         (::fstatat(parent, noted.name.constData(), &area, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)))
        return noted.name;
    QByteArray name;
    name = findArea(parent);
    if (name.isEmpty() && !make) return kStaging;
    if (name.isEmpty()) {
        // The staging folder an older program made here, with what it may still hold, keeps its name.
        const Fd older(::openat(parent, kStaging, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (older.ok() && ownFd(older.get(), true) && areaRecorded(older.get(), kStaging)) return kStaging;
        // 64 random bits need up to 13 digits in base 36; the padding gives each name the same
        // length, so the value 35 becomes twelve zeros and a "z".
        name = QByteArray(kStaging) + '-' +
               QByteArray::number(QRandomGenerator::system()->generate64(), 36).rightJustified(13, '0');
    }
    // An unlisted new name holds only once its folder exists: until then the next call finds
    // nothing under it and chooses again. makeArea() therefore keeps to the name it was handed.
    rememberName(parent, name);
    return name;
}

QByteArray areaName(const QByteArray& folder, bool make) {
    const Fd parent(zip::openFolderOwnWay(folder));
    return parent.ok() ? areaNameAt(parent.get(), make) : QByteArray(kStaging);
}

// Tries up to ten names and returns true when the folder was made or the user's own is already
// there. On false errno tells why, unless listFirst refused.
bool makeArea(int parent, const std::function<bool(const QByteArray&)>& listFirst) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        const QByteArray name = areaNameAt(parent, true);
        // listFirst learns the name before the folder exists, so a break between the two steps
        // leaves a listed name without a folder, not a folder that no list knows.
        if (name.isEmpty() || (listFirst && !listFirst(name))) return false;
        if (::mkdirat(parent, name.constData(), 0700) == 0) {
            const Fd area(
                ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (area.ok() && ownFd(area.get(), true)) {
                // The result is not needed: without a record on disk the vouch still confirms the
                // folder during this run.
                recordArea(area.get(), name);
                const QByteArray record = areaNameRecord(parent);
                if (!record.isEmpty()) {
                    QDir().mkpath(QFile::decodeName(record.left(record.lastIndexOf('/'))));
                    writeWholeFile(QFile::decodeName(record), name + '\n', nullptr, WriteTarget::Own);
                }
            }
            return true;
        }
        // Only a name already taken is worth another try; a read-only disk, for one, would refuse
        // the next name as well.
        if (errno != EEXIST) return false;
        const Fd area(::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // The user's own leftover the start found stays for the caller to tell.
        if (area.ok() && ownFd(area.get(), true) &&
            (areaRecorded(area.get(), name) || holdsOwnList(area.get())))
            return true;
        // Another's folder under the name stays as it is and stops nothing: a new name.
        forgetAreaName(parent);
    }
    // The checks in the loop may have changed errno, so the reason is set again for the caller.
    errno = EEXIST;
    return false;
}

void removeEmptyAreas(const QByteArray& folder) {
    const Fd parent(zip::openFolderOwnWay(folder));
    if (!parent.ok()) return;
    for (const QByteArray& name : namesIn(parent.get())) {
        struct stat st {};
        if (!isAreaName(name) || ::fstatat(parent.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(st.st_mode) || !showsOwnedByUser(parent.get(), st) ||
            !showsClosedToOthers(parent.get(), st))
            continue;
        // Succeeds only on an empty folder, so one that still holds anything stays, and its record
        // with it.
        if (::unlinkat(parent.get(), name.constData(), AT_REMOVEDIR) != 0) continue;
        forgetArea(st, name);
        if (areaNameAt(parent.get()) == name) forgetAreaName(parent.get());
    }
}

// Removes the folder only when it is empty. Its numbers are read beforehand because forgetArea()
// needs them afterwards.
void removeArea(int parent, const QByteArray& named) {
    const QByteArray name = named.isEmpty() ? areaNameAt(parent) : named;
    struct stat st {};
    // Only the user's own folder: an empty folder another account made under the name stays.
    if (::fstatat(parent, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
        !showsOwnedByUser(parent, st))
        return;
    if (::unlinkat(parent, name.constData(), AT_REMOVEDIR) == 0) {
        forgetArea(st, name);
        forgetAreaName(parent);
    }
}

// An invalid result explains itself through errno: ENOENT when nothing is there, EPERM when the
// staging folder is refused. lockArea() turns these into Missing and Foreign.
Fd openArea(const QByteArray& folder, bool* unconfirmed) {
    if (unconfirmed) *unconfirmed = false;
    const Fd parent(zip::openFolderOwnWay(folder));
    if (!parent.ok()) return Fd();
    const QByteArray name = areaNameAt(parent.get());
    Fd area(::openat(parent.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!area.ok() && errno == ENOENT) return area;
    if (!area.ok() || !ownFd(area.get(), true)) {
        logLeftAlone(joined(folder, name));
        area.reset();
        // Set last, since logging and closing may change errno.
        errno = EPERM;
    } else if (!areaRecorded(area.get(), name) && unconfirmed && holdsOwnList(area.get())) {
        *unconfirmed = true;
        // No log line here: the caller asked to be told and decides itself. Without the pointer
        // the same folder is refused by the next branch.
        area.reset();
        errno = EPERM;
    } else if (!areaRecorded(area.get(), name)) {
        writeLog(
            msgText(QStringLiteral("Fehler: Der Ordner '$0' wurde nicht von einer Daten-Wiederherstellung "
                                   "dieses Programms angelegt und bleibt unberührt!"),
                    {QFile::decodeName(joined(folder, areaName(folder)))}));
        area.reset();
        errno = EPERM;
    }
    return area;
}

// With bookkeeping the journal, the lists and the marks stay, and so does the folder. Without it
// the folder goes too, but only if nothing was left behind. A remaining kJournal, kAreas,
// kFinished or kUndone is then logged and keeps the folder, so the caller has to remove those
// first.
void clearArea(const QByteArray& folder, bool bookkeeping, Cleanup& cleanup) {
    const Fd area = openArea(folder);
    if (!area.ok()) return;
    QList<QByteArray> names;
    // closedir() closes the descriptor it was given, hence the copy. The names are gathered before
    // anything is deleted, as reading a folder while it changes may skip entries or repeat them.
    if (DIR* listing = ::fdopendir(::dup(area.get()))) {
        while (const dirent* entry = ::readdir(listing)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..") names.append(name);
        }
        ::closedir(listing);
    }
    const QByteArray areaPath = joined(folder, areaName(folder));
    bool left = false;
    for (const QByteArray& name : names) {
        struct stat st {};
        // An entry may have gone since the listing.
        if (!presentAt(area.get(), name, &st)) continue;
        if (bookkeeping && (name == kJournal || name == kAreas || name == kFinished || name == kUndone ||
                            name == kCourse || name == kOrigin))
            continue;
        if (isStageName(name) && isOwn(area.get(), st, true)) {
            const Fd stage(
                ::openat(area.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!stage.ok() || !ownFd(stage.get(), true)) continue;
            // Held by the restore of a program still running.
            if (::flock(stage.get(), LOCK_EX | LOCK_NB) != 0) {
                left = true;
                continue;
            }
            cleanup.held = true;
            // Emptied first, since the removal that follows takes only an empty folder. The lock
            // is held meanwhile, so no other restore can claim the stage.
            removeTree(stage.get());
            ::unlinkat(area.get(), name.constData(), AT_REMOVEDIR);
        } else if (name == kOld && isOwn(area.get(), st, true)) {
            // Only empty: what a journal set aside there is removed by its names.
            if (::unlinkat(area.get(), name.constData(), AT_REMOVEDIR) != 0) left = true;
        } else if ((name == kJournalNew || name == kMadeFolders || name == kCourse || name == kOrigin) &&
                   showsOwnedByUser(area.get(), st) && !S_ISDIR(st.st_mode)) {
            ::unlinkat(area.get(), name.constData(), 0);
        } else {
            logLeftAlone(joined(areaPath, name));
            left = true;
        }
    }
    if (bookkeeping || left) return;
    const Fd parent(zip::openFolderOwnWay(folder));
    if (parent.ok()) removeArea(parent.get());
}

// Locks the staging folder by its file kAreas. Only Taken fills fd, and the caller then owns the
// descriptor. Busy means another holder has the lock; nothing here waits for it.
Lock lockArea(const QByteArray& folder, bool create, int& fd, int* error) {
    fd = -1;
    // Reads errno at once, before closing descriptors can change it.
    const auto failed = [error] {
        if (error) *error = errno;
        return Lock::Failed;
    };
    if (create) {
        const Fd parent(zip::openFolderOwnWay(folder));
        if (!parent.ok() || !makeArea(parent.get())) return failed();
    }
    bool unconfirmed = false;
    const Fd area = openArea(folder, &unconfirmed);
    if (unconfirmed) return Lock::Unconfirmed;
    if (!area.ok()) return errno == ENOENT ? Lock::Missing : Lock::Foreign;
    for (;;) {
        const int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
        // With create the exclusive open makes a new list; if one is there already, the plain open
        // below takes that instead.
        Fd list(::openat(area.get(), kAreas, flags | (create ? O_CREAT | O_EXCL : 0), 0600));
        if (!list.ok() && create && errno == EEXIST) list = Fd(::openat(area.get(), kAreas, flags));
        // ELOOP means a symbolic link stands in the list's place; it goes on to be logged and
        // reported as Foreign.
        if (!list.ok() && errno != ELOOP) return errno == ENOENT ? Lock::Missing : failed();
        struct stat st {};
        // The file opened was deleted meanwhile, and a lock on it would shut out nobody, so the
        // open is repeated.
        if (list.ok() && ::fstat(list.get(), &st) == 0 && removedSinceOpen(st)) continue;
        if (!list.ok() || ::fstat(list.get(), &st) != 0 || !isOwn(list.get(), st, false)) {
            logLeftAlone(joined(joined(folder, areaName(folder)), kAreas));
            return Lock::Foreign;
        }
        if (::flock(list.get(), LOCK_EX | LOCK_NB) != 0) return Lock::Busy;
        // A cleanup may have removed the list between the open and the lock.
        if (::fstat(list.get(), &st) == 0 && st.st_nlink > 0) {
            // The lock lasts as long as the descriptor stays open, so it must not be closed on
            // return.
            fd = list.release();
            return Lock::Taken;
        }
        // With create the loop goes round once more and makes a fresh list.
        if (!create) return Lock::Missing;
    }
}

} // namespace kivra::restore
