#include "backup/comRestoreMoves.h"

#include "backup/comBackup.h"

#include "common/comBusyCancelScope.h"
#include "common/comFolderTrust.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comRegistry.h"
#include "platform/dao/OwnFilesVfs.h"
#include "platform/variant/comFileRights.h"
#include "platform/variant/comFileSystemKinds.h"
#include "platform/variant/comWholeFile.h"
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
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kivra::restore {

namespace {

thread_local HeldRoots* heldNow = nullptr;

} // namespace

HeldRoots::HeldRoots(const QList<JournalEntry>& entries) : m_outer(heldNow) {
    for (const JournalEntry& e : entries) {
        const QByteArray& root = e.stagedAt.root;
        if (m_fds.contains(root) || held(root) >= 0) continue;
        const int fd = zip::openFolderOwnWay(root);
        if (fd >= 0) m_fds.insert(root, fd);
    }
    heldNow = this;
}

HeldRoots::~HeldRoots() {
    heldNow = m_outer;
    for (const int fd : std::as_const(m_fds))
        ::close(fd);
}

int HeldRoots::held(const QByteArray& root) {
    for (const HeldRoots* at = heldNow; at; at = at->m_outer)
        if (const auto found = at->m_fds.constFind(root); found != at->m_fds.cend()) return found.value();
    return -1;
}

Fd openRoot(const JournalEntry& e) {
    const int held = HeldRoots::held(e.stagedAt.root);
    return Fd(held >= 0 ? ::fcntl(held, F_DUPFD_CLOEXEC, 0) : zip::openFolderOwnWay(e.stagedAt.root));
}

bool rootAtItsName(const QByteArray& root) {
    const Fd named(zip::openFolderOwnWay(root));
    if (!named.ok()) return false;
    const int held = HeldRoots::held(root);
    if (held < 0) return true;
    struct stat now {
    }, then{};
    if (::fstat(held, &then) != 0) return false;
    if (::fstat(named.get(), &now) != 0) return false;
    if (now.st_dev == then.st_dev && (now.st_ino == then.st_ino || !keepsInodeNumbers(held))) return true;
    errno = ENOENT;
    return false;
}

// Whether a file the restore moved in where nothing was is undone, when its place says so alone:
// true when its staged copy is still (or again) in the staging folder or nothing stands at its
// target, false when a way there cannot be walked (a folder swapped for a link says nothing about
// the file at its end). Nothing when something stands there: to and st then tell what.
std::optional<bool> newFileUndone(const JournalEntry& e, int root, Fd& to, struct stat& st) {
    const Fd from = openParent(e.stagedAt, false, root);
    if (from.ok() && presentAt(from.get(), e.stagedAt.name())) return true;
    to = openParent(e.targetAt, false, root);
    if (!to.ok()) return errno == ENOENT;
    if (::fstatat(to.get(), e.targetAt.name().constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    return std::nullopt;
}

bool undoneSeen(const JournalEntry& e) {
    const Fd root = openRoot(e);
    if (!root.ok()) return false;
    const Fd aside = openParent(e.oldAt, false, root.get());
    if (!aside.ok() && errno != ENOENT) return false;
    struct stat set {};
    const bool hasOld = aside.ok() && presentAt(aside.get(), e.oldAt.name(), &set);
    // What waits among the old files of a replaced file is the user's, unless it is the restored
    // one, set aside where the finish had kept another program's work under a name of its own.
    if (e.existed)
        return !hasOld || (!S_ISDIR(set.st_mode) && e.placed.known && e.placed.matches(aside.get(), set));
    if (hasOld) return true;
    Fd to;
    struct stat st {};
    if (const std::optional<bool> undone = newFileUndone(e, root.get(), to, st)) return *undone;
    return S_ISDIR(st.st_mode) || !e.placed.known || !e.placed.matches(to.get(), st);
}

Fd openMadeFolders(int root, bool create) {
    const Fd area(
        ::openat(root, areaNameAt(root).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!area.ok() || !ownFd(area.get(), true)) return Fd();
    const int flags =
        O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (create ? O_WRONLY | O_APPEND | O_CREAT : O_RDONLY);
    Fd fd(::openat(area.get(), kMadeFolders, flags, 0600));
    if (fd.ok() && !ownFd(fd.get(), false)) fd.reset();
    return fd;
}

void removeMadeFolders(const QByteArray& rootPath) {
    const Fd root(zip::openFolderOwnWay(rootPath));
    if (!root.ok()) return;
    const Fd record = openMadeFolders(root.get(), false);
    QByteArray text;
    if (!record.ok() || !readUpTo(record.get(), kMaxJournal, text)) return;
    struct Made {
        Place place;
        quint64 dev, ino;
    };
    QList<Made> made;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        QList<QByteArray> parts;
        if (fields.size() != 4 || fields.at(0) != "O" ||
            !partsBelow(joined(rootPath, QByteArray::fromPercentEncoding(fields.at(1))), rootPath, parts))
            continue;
        made.append({{rootPath, parts, 0}, fields.at(2).toULongLong(), fields.at(3).toULongLong()});
    }
    std::stable_sort(made.begin(), made.end(), [](const Made& a, const Made& b) {
        return a.place.parts.size() > b.place.parts.size();
    });
    for (const Made& m : std::as_const(made)) {
        const Fd parent = openParent(m.place, false, root.get());
        if (!parent.ok()) continue;
        const Fd folder(::openat(parent.get(), m.place.name().constData(),
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (!folder.ok() || ::fstat(folder.get(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            !showsOwnedByUser(folder.get(), st) || numbersTellOther(folder.get(), st, m.dev, m.ino))
            continue;
        ::unlinkat(parent.get(), m.place.name().constData(), AT_REMOVEDIR);
    }
}

bool ownCompanion(int dir, const QByteArray& name, struct stat* out) {
    struct stat st {};
    const bool own = presentAt(dir, name, &st) && S_ISREG(st.st_mode) && showsOwnedByUser(dir, st);
    if (out) *out = st;
    return own;
}

bool workBeside(int dir, const QByteArray& name) {
    for (const char* companion : {"-journal", "-wal"}) {
        struct stat st {};
        if (ownCompanion(dir, name + companion, &st) && st.st_size > 0) return true;
    }
    return false;
}

bool nameTaken(int dir, const QByteArray& name) {
    if (presentAt(dir, name)) return true;
    for (const char* companion : kCompanions)
        if (presentAt(dir, name + companion)) return true;
    return false;
}

bool moveCompanions(int dir, const QByteArray& from, const QByteArray& to) {
    for (const char* companion : kCompanions) {
        if (!ownCompanion(dir, from + companion)) continue;
        if (!renameIn(dir, from + companion, dir, to + companion, RENAME_NOREPLACE)) return false;
    }
    return true;
}

bool keepChanged(int dir, const JournalEntry& e, Course& course) {
    const QByteArray name = e.targetAt.name();
    struct stat st {};
    const bool whole = presentAt(dir, name, &st) && !S_ISDIR(st.st_mode);
    const QString decoded = QFile::decodeName(name);
    const qsizetype dot = decoded.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? decoded.left(dot) : decoded;
    const QString ending = dot > 0 ? decoded.mid(dot) : QString();
    const QByteArray folder = e.target.left(e.target.lastIndexOf('/') + 1);
    for (int n = 1; n < 1000; ++n) {
        const QString mark = n == 1 ? QStringLiteral(" (geändert)") : QStringLiteral(" (geändert %1)").arg(n);
        const QByteArray other = encoded(stem + mark + ending);
        if (nameTaken(dir, other)) continue;
        if (!course.note("K " + course.paths.write(e.target).toPercentEncoding() + ' ' +
                             course.paths.write(folder + other).toPercentEncoding(),
                         true))
            return false;
        if (whole && !renameIn(dir, name, dir, other, RENAME_NOREPLACE)) {
            if (errno != EEXIST) return false;
            course.note("N " + course.paths.write(folder + other).toPercentEncoding(), true);
            continue;
        }
        if (!moveCompanions(dir, name, other)) return false;
        QStringList paths;
        if (whole) {
            paths.append(QFile::decodeName(folder + other));
        } else {
            for (const char* companion : kCompanions)
                if (presentAt(dir, other + companion))
                    paths.append(QFile::decodeName(folder + other + companion));
        }
        for (const QString& path : std::as_const(paths)) {
            course.kept.append(path);
            writeLog(
                msgText(QStringLiteral("Die Datei '$0' wurde nach der Wiederherstellung von einem anderen "
                                       "Programm geändert; sie bleibt als '$1' erhalten."),
                        {QFile::decodeName(e.target), path}));
        }
        return true;
    }
    errno = EEXIST;
    return false;
}

bool placeAt(int dirFrom, const QByteArray& from, int to, const JournalEntry& e, Course& course) {
    if (workBeside(to, e.targetAt.name()) && !keepChanged(to, e, course)) return false;
    return renameIn(dirFrom, from, to, e.targetAt.name());
}

bool forward(const JournalEntry& e, qsizetype index, Course& course) {
    // A folder whose name no longer leads to it (renamed, its stick unmounted or pulled) takes no
    // further file: the restore is undone in the folder held.
    if (!rootAtItsName(e.stagedAt.root)) return false;
    const Fd root = openRoot(e);
    if (!root.ok()) return false;
    const Fd aside = openParent(e.oldAt, false, root.get());
    if (!aside.ok()) return false;
    const Fd from = openParent(e.stagedAt, false, root.get());
    const Fd record = openMadeFolders(root.get(), true);
    if (!record.ok()) return false;
    const Fd to = openParent(e.targetAt, true, root.get(), record.get());
    if (!to.ok()) return false;
    struct stat target {};
    const bool hasTarget = presentAt(to.get(), e.targetAt.name(), &target);
    const bool hasOld = presentAt(aside.get(), e.oldAt.name());
    if (!from.ok() || !presentAt(from.get(), e.stagedAt.name())) {
        // Moved: the old file set aside, or kept under a name of its own (then the file in place
        // is still the one the move put there).
        if (hasTarget && (!e.existed || hasOld || (e.placed.known && e.placed.matches(to.get(), target))))
            return true;
        errno = ENOENT;
        return false;
    }
    if (hasTarget && !hasOld) {
        // A folder swapped in since staging is nobody's to move aside; nor is a file where the
        // journal found none: set aside, an undo could not tell it from the restored one.
        if (S_ISDIR(target.st_mode)) {
            errno = EISDIR;
            return false;
        }
        if (!e.existed) {
            errno = EEXIST;
            return false;
        }
        course.begin(index);
        // Changed since the journal was written, or with work of the engine beside it: another
        // program's, which the cleanup would remove once set aside. It stays under a name of its
        // own instead.
        if (!e.replaced.matches(to.get(), target) || workBeside(to.get(), e.targetAt.name())) {
            if (!keepChanged(to.get(), e, course)) return false;
        } else if (!renameIn(to.get(), e.targetAt.name(), aside.get(), e.oldAt.name())) {
            return false;
        }
    } else if (hasTarget && !S_ISDIR(target.st_mode)) {
        // The old file is set aside, the new one not yet in: what stands at the target came from
        // another program since, and stays under a name of its own.
        course.begin(index);
        if (!keepChanged(to.get(), e, course)) return false;
    }
    course.begin(index);
    return placeAt(from.get(), e.stagedAt.name(), to.get(), e, course);
}

bool undo(const JournalEntry& e, qsizetype index, Course& course) {
    const Fd root = openRoot(e);
    // A root that cannot be reached (swapped for a link, renamed, its stick gone) hides whether
    // the entry moved: undone only when its first move never began.
    if (!root.ok()) return !course.mayHaveBegun(index);
    // Without its folder of old files the entry cannot tell whether one waits there: it counts
    // as not undone, so that nothing is removed after it.
    const Fd aside = openParent(e.oldAt, false, root.get());
    if (!aside.ok()) return !course.mayHaveBegun(index);
    const bool hasOld = presentAt(aside.get(), e.oldAt.name());
    if (e.existed) {
        if (!hasOld) {
            // Nothing set aside: the move never began, or the finish kept what stood there (another
            // program's work) under a name of its own and put the restored file in; that one goes
            // aside as a new file would.
            const Fd from = openParent(e.stagedAt, false, root.get());
            if (!e.placed.known || (from.ok() && presentAt(from.get(), e.stagedAt.name()))) return true;
            const Fd to = openParent(e.targetAt, false, root.get());
            if (!to.ok()) return errno == ENOENT;
            struct stat st {};
            if (!presentAt(to.get(), e.targetAt.name(), &st) || S_ISDIR(st.st_mode) ||
                !e.placed.matches(to.get(), st) || workBeside(to.get(), e.targetAt.name()))
                return true;
            return renameIn(to.get(), e.targetAt.name(), aside.get(), e.oldAt.name());
        }
        const Fd to = openParent(e.targetAt, true, root.get());
        if (!to.ok()) return false;
        // The file in place is no longer the one the restore put there (or the restore's never
        // came), or the engine's work lies beside it: another program's work, kept with its
        // journal beside the old file put back.
        struct stat now {};
        const Fd from = openParent(e.stagedAt, false, root.get());
        const bool moved = !from.ok() || !presentAt(from.get(), e.stagedAt.name());
        if (presentAt(to.get(), e.targetAt.name(), &now) && !S_ISDIR(now.st_mode) &&
            (!moved || !e.placed.matches(to.get(), now) || workBeside(to.get(), e.targetAt.name())) &&
            !keepChanged(to.get(), e, course))
            return false;
        return placeAt(aside.get(), e.oldAt.name(), to.get(), e, course);
    }
    // Moved in where nothing was: set aside in its old place, which the cleanup removes.
    if (hasOld) return true;
    // A way that cannot be walked is not undone, so that nothing set aside is removed after it.
    Fd to;
    struct stat st {};
    if (const std::optional<bool> undone = newFileUndone(e, root.get(), to, st)) return *undone;
    // Changed since it was put there, or with the engine's work beside it: another program's,
    // kept under a name of its own rather than set aside for the cleanup to remove.
    if (!S_ISDIR(st.st_mode) && (!e.placed.matches(to.get(), st) || workBeside(to.get(), e.targetAt.name())))
        return keepChanged(to.get(), e, course);
    return renameIn(to.get(), e.targetAt.name(), aside.get(), e.oldAt.name());
}

Course openCourse(int area, const RecordedPaths& paths, bool fresh, bool create) {
    Course course;
    course.paths = paths;
    const int flags = O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    if (fresh && ::unlinkat(area, kCourse, 0) != 0 && errno != ENOENT) return course;
    course.file = Fd(::openat(area, kCourse, flags));
    course.known = course.file.ok() && ownFd(course.file.get(), false);
    if (!course.file.ok() && errno == ENOENT && create) {
        course.file = Fd(::openat(area, kCourse, flags | O_CREAT | O_EXCL, 0600));
        if (course.file.ok()) ::fsync(course.file.get());
        course.known = fresh && course.file.ok();
    }
    if (course.file.ok() && !ownFd(course.file.get(), false)) course.file.reset();
    course.record = course.file.get();
    QByteArray text;
    if (course.known && readUpTo(course.record, kMaxJournal, text))
        for (const QByteArray& line : text.split('\n'))
            if (line.startsWith("B ")) course.begun.insert(line.mid(2).toLongLong());
    return course;
}

QList<Keep> keepsOf(const Course& course) {
    QList<Keep> keeps;
    QByteArray text;
    if (course.record < 0 || !readUpTo(course.record, kMaxJournal, text)) return keeps;
    QList<QByteArray> taken;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 2 && fields.at(0) == "N")
            taken.append(course.paths.read(QByteArray::fromPercentEncoding(fields.at(1))));
        if (fields.size() != 3 || fields.at(0) != "K") continue;
        const Keep keep{course.paths.read(QByteArray::fromPercentEncoding(fields.at(1))),
                        course.paths.read(QByteArray::fromPercentEncoding(fields.at(2)))};
        if (!std::any_of(keeps.cbegin(), keeps.cend(), [&](const Keep& k) { return k.kept == keep.kept; }))
            keeps.append(keep);
    }
    keeps.removeIf([&taken](const Keep& k) {
        if (taken.contains(k.kept)) return true;
        struct stat st {};
        bool there = ::lstat(k.kept.constData(), &st) == 0;
        for (const char* companion : kCompanions)
            there = there || ::lstat((k.kept + companion).constData(), &st) == 0;
        return !there;
    });
    return keeps;
}

void finishKeeps(const Course& course, const QList<JournalEntry>& entries) {
    for (const Keep& keep : keepsOf(course)) {
        for (const JournalEntry& e : entries) {
            if (e.target != keep.target ||
                !keep.kept.startsWith(e.target.left(e.target.lastIndexOf('/') + 1)))
                continue;
            const Fd to = openParent(e.targetAt, false);
            const QByteArray kept = keep.kept.mid(keep.kept.lastIndexOf('/') + 1);
            struct stat st {};
            if (to.ok() && !presentAt(to.get(), e.targetAt.name()) && presentAt(to.get(), kept, &st) &&
                !S_ISDIR(st.st_mode))
                moveCompanions(to.get(), e.targetAt.name(), kept);
            break;
        }
    }
}

QStringList keptNames(const Course& course) {
    QStringList names;
    for (const Keep& keep : keepsOf(course)) {
        struct stat st {};
        if (::lstat(keep.kept.constData(), &st) == 0) {
            names.append(QFile::decodeName(keep.kept));
            continue;
        }
        // Only the journal of such work was left, and kept.
        for (const char* companion : kCompanions)
            if (::lstat((keep.kept + companion).constData(), &st) == 0)
                names.append(QFile::decodeName(keep.kept + companion));
    }
    return names;
}

void markApplied(int area, Applied applied) {
    ::renameat(area, kJournal, area, applied == Applied::Finished ? kFinished : kUndone);
    syncFolder(area);
}

namespace {

// A file system that no longer answers: its stick pulled (its FUSE server ended) or failing.
bool deviceGone(int error) {
    return error == ENOTCONN || error == EIO || error == ENODEV || error == ENXIO;
}

} // namespace

Applied undoAll(const QList<JournalEntry>& entries, Course& course,
                const std::function<QString(const QByteArray& root)>& nowAt) {
    const HeldRoots roots(entries);
    bool stuck = false;
    QList<QByteArray> lost; // roots whose way is gone, told once each
    for (qsizetype j = 0; j < entries.size(); ++j) {
        const JournalEntry& back = entries.at(j);
        const bool reached = rootAtItsName(back.stagedAt.root);
        const int why = errno;
        if (!reached && !lost.contains(back.stagedAt.root)) {
            lost.append(back.stagedAt.root);
            const QString now = nowAt ? nowAt(back.stagedAt.root) : QString();
            const QString folder = QFile::decodeName(back.stagedAt.root);
            writeLog(
                !deviceGone(why)
                    ? msgText(
                          QStringLiteral("Fehler: Der Ordner '$0' wurde während der Daten-Wiederherstellung "
                                         "umbenannt oder durch eine Verknüpfung ersetzt$1; was die "
                                         "Wiederherstellung darin noch nicht ersetzt hatte, blieb dort "
                                         "unverändert."),
                          {folder, now.isEmpty() ? QString()
                                                 : msgText(QStringLiteral(" (er heißt jetzt '$0')"), {now})})
                    : msgText(QStringLiteral("Fehler: Der Ordner '$0' ist während der "
                                             "Daten-Wiederherstellung nicht mehr erreichbar: $1."),
                              {folder, fileErrorReason(why)}));
        }
        if (undo(back, j, course) && (!course.mayHaveBegun(j) || undoneSeen(back))) continue;
        stuck = true;
        const QString now = nowAt ? nowAt(back.stagedAt.root) : QString();
        const QString old = reached || now.isEmpty()
                                ? QFile::decodeName(back.old)
                                : now + QFile::decodeName(back.old.mid(back.stagedAt.root.size()));
        writeLog(msgText(QStringLiteral("Fehler: Die Datei '$0' konnte nicht zurückgestellt werden; sie "
                                        "liegt noch unter '$1'!"),
                         {QFile::decodeName(back.target), old}));
    }
    QList<QByteArray> folders;
    for (const JournalEntry& back : entries)
        if (!folders.contains(back.stagedAt.root)) folders.append(back.stagedAt.root);
    for (const QByteArray& root : std::as_const(folders))
        removeMadeFolders(root);
    return stuck ? Applied::Stuck : Applied::Undone;
}

Applied applyJournal(const QList<JournalEntry>& entries, Course& course,
                     const std::function<QString(const QByteArray& root)>& nowAt,
                     const std::function<void(qsizetype done, qsizetype total)>& step, bool mayStop) {
    const HeldRoots roots(entries);
    // Thousands of moves, each checked where it lands, take seconds.
    comTurnByClock turn;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (step) step(i, entries.size());
        turn();
        // Every move left stays in the journal, as after a kill; the next start goes on with it.
        if (mayStop && comBusyCancelScope::endRequested()) {
            writeLog(msgText(QStringLiteral("Das Programm wird beendet: $0 von $1 Dateien der abgebrochenen "
                                            "Daten-Wiederherstellung sind an ihrem Platz, den Rest bringt "
                                            "der nächste Start."),
                             {static_cast<qint32>(i), static_cast<qint32>(entries.size())}));
            return Applied::Stopped;
        }
        const JournalEntry& e = entries.at(i);
        if (forward(e, i, course)) continue;
        const int error = errno;
        writeLog(msgText(QStringLiteral("Fehler: Die Datei '$0' konnte nicht an ihren Platz gebracht werden "
                                        "($1); die Daten-Wiederherstellung wird rückgängig gemacht!"),
                         {QFile::decodeName(e.target), fileErrorReason(error)}));
        return undoAll(entries, course, nowAt);
    }
    return Applied::Finished;
}

void removeSetAside(const QList<JournalEntry>& entries) {
    for (const JournalEntry& e : entries) {
        const Fd aside = openParent(e.oldAt, false);
        struct stat st {};
        if (aside.ok() && presentAt(aside.get(), e.oldAt.name(), &st) && !S_ISDIR(st.st_mode))
            ::unlinkat(aside.get(), e.oldAt.name().constData(), 0);
    }
}

void removeAreas(const QByteArray& own, const QList<QByteArray>& folders, const QList<JournalEntry>& entries,
                 Cleanup& cleanup) {
    removeSetAside(entries);
    for (const QByteArray& folder : folders)
        if (folder != own) clearArea(folder, false, cleanup);
    clearArea(own, true, cleanup);
    const Fd area = openArea(own);
    if (!area.ok()) return;
    ::unlinkat(area.get(), kJournal, 0);
    ::unlinkat(area.get(), kFinished, 0);
    ::unlinkat(area.get(), kUndone, 0);
    syncFolder(area.get());
    // The names of the kept files go after the journal that says what happened to them, and after
    // the note of where the restore ran: a list with that note and without the course is a restore
    // cut short before its journal, never one whose cleanup was under way (see recoverLocked).
    ::unlinkat(area.get(), kOrigin, 0);
    ::unlinkat(area.get(), kCourse, 0);
    ::unlinkat(area.get(), kAreas, 0);
    const Fd parent(::open(own.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.ok()) removeArea(parent.get());
}

} // namespace kivra::restore
