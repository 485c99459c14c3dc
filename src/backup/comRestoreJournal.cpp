#include "backup/comRestoreJournal.h"

#include "backup/comBackup.h"

#include "common/comBusyCancelScope.h"
#include "common/comFolderTrust.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comRegistry.h"
#include "platform/dao/OwnFilesVfs.h"
#include "platform/variant/comFileRights.h"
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

namespace kivra {

namespace {

const char kStaging[] = ".kivra-wiederherstellung";
const char kHeader[] = "KIVRA-WIEDERHERSTELLUNG 1";
const char kEnd[] = "ENDE";
const char kJournal[] = "journal";
const char kJournalNew[] = "journal.neu";
// The journal once its moves were all done, or all undone: only the cleanup is left.
const char kFinished[] = "abgeschlossen";
const char kUndone[] = "rueckgaengig";
const char kAreas[] = "bereiche";
const char kOld[] = "alt";
// The folders the moves made on the way to their targets, one line before each is made and one
// with its device and inode once made: an undo removes only those it can prove, and only empty.
const char kMadeFolders[] = "ordner";
// The course of the moves, written as they go: "B <n>" before the n-th entry's first move (a move
// the next start finds without it never began), "K <target> <kept>" before a file of another
// program is set aside under a name of its own (durable before the rename, so that the next start
// names it whatever stops the program), "N <kept>" when that name was taken meanwhile.
const char kCourse[] = "verlauf";
// The files an engine keeps beside a database for its unfinished or unsaved work: they belong
// to the one database whose name they extend, and go wherever it goes.
constexpr const auto& kCompanions = dao::kCompanionEndings;
const char kStagePrefix[] = "neu-";
constexpr int kStageRandom = 6;
// Three paths a file: far beyond any restore, and a start never reads more than this.
constexpr qint64 kMaxJournal = qint64(64) << 20;
constexpr qint64 kMaxAreas = qint64(1) << 20;

using zip::Fd;

std::function<void(const QByteArray& from, const QByteArray& to)>& moveWatch() {
    static std::function<void(const QByteArray&, const QByteArray&)> watch;
    return watch;
}

// Every rename of the moves and their undo goes through here, so that a test can stop the
// program before any one of them.
bool renameIn(int fromDir, const QByteArray& from, int toDir, const QByteArray& to, unsigned flags = 0) {
    if (const auto& watch = moveWatch()) watch(from, to);
    return ::renameat2(fromDir, from.constData(), toDir, to.constData(), flags) == 0;
}

// The staging folder's name in the folder parent is open on (see below).
QByteArray areaNameAt(int parent, bool make = false);
QByteArray areaName(const QByteArray& folder, bool make = false);
// Notes the name of the staging folder in the folder parent is open on, for the rest of the run.
void rememberName(int parent, const QByteArray& name, bool listed = false);
// Whether name is the name of a staging folder, in any case (a file system may not tell them
// apart); inside: whether a part of path is one.
bool isAreaName(const QByteArray& name);
bool insideArea(const QByteArray& path);

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

QByteArray joined(const QByteArray& folder, const QByteArray& name) {
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// The absolute, cleaned form of a folder, as the list of staging folders records it.
QByteArray cleanFolder(const QString& folder) {
    return encoded(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
}

// The program's own bookkeeping: of the kind asked for (never a link) and owned by this user; a
// folder (made 0700) writable by nobody else, a file of one name (another account's hard link to
// it would be a second) that not everybody may write. A file's group bits are the umask's, which
// a file made 0600 never has; inside a folder only the user may enter they open it to nobody.
// Anything else in its place was put there by someone else.
bool isOwn(const struct stat& st, bool folder) {
    if (st.st_uid != ::geteuid()) return false;
    if (folder) return S_ISDIR(st.st_mode) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    return S_ISREG(st.st_mode) && st.st_nlink == 1 && (st.st_mode & S_IWOTH) == 0;
}

bool ownFd(int fd, bool folder) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && isOwn(st, folder);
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
        if (n <= 0) return false;
        p += n;
        left -= n;
    }
    return true;
}

// At most limit bytes from the start of fd; false when it holds more or cannot be read.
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

// Every file system a restore touched, made durable at once.
void syncAll(const QList<QByteArray>& folders) {
    for (const QByteArray& folder : folders) {
        const Fd fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (fd.ok()) ::syncfs(fd.get());
    }
}

bool plainPart(const QByteArray& part) {
    return !part.isEmpty() && part != "." && part != ".." && !part.contains('/');
}

bool isStageName(const QByteArray& name) {
    if (name.size() != qsizetype(sizeof kStagePrefix - 1 + kStageRandom) || !name.startsWith(kStagePrefix))
        return false;
    for (qsizetype i = sizeof kStagePrefix - 1; i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name.at(i)))) return false;
    return true;
}

// A file as a folder it hangs below and the names on the way from there. The first ownFolders
// folders on the way must be the program's own: those of its bookkeeping.
struct Place {
    QByteArray root;
    QList<QByteArray> parts;
    int ownFolders = 0;

    QByteArray name() const { return parts.last(); }
};

// The folder that holds place's file, walked from root (an open folder, or -1 for place's root
// by its name) one name at a time without following a link, so that a folder swapped for a link
// on the way stops the walk. create makes missing folders (with the user's usual rights).
// record (an open file, or -1) notes each folder made, on the disk before the folder is made.
Fd openParent(const Place& place, bool create, int root = -1, int record = -1) {
    Fd dir(root >= 0 ? ::fcntl(root, F_DUPFD_CLOEXEC, 0) : zip::openFolderOwnWay(place.root));
    QByteArray way;
    for (qsizetype i = 0; dir.ok() && i + 1 < place.parts.size(); ++i) {
        const char* part = place.parts.at(i).constData();
        way += (way.isEmpty() ? "" : "/") + place.parts.at(i);
        const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int next = ::openat(dir.get(), part, flags);
        if (next < 0 && errno == ENOENT && create) {
            const QByteArray line = way.toPercentEncoding();
            if (record >= 0 && (!writeAll(record, "V " + line + '\n') || ::fsync(record) != 0)) return Fd();
            const bool made = ::mkdirat(dir.get(), part, 0777) == 0;
            if (made || errno == EEXIST) next = ::openat(dir.get(), part, flags);
            struct stat st {};
            if (made && next >= 0 && record >= 0 && ::fstat(next, &st) == 0 &&
                (!writeAll(record, "O " + line + ' ' + QByteArray::number(quint64(st.st_dev)) + ' ' +
                                       QByteArray::number(quint64(st.st_ino)) + '\n') ||
                 ::fsync(record) != 0)) {
                ::close(next);
                return Fd();
            }
        }
        dir = Fd(next);
        if (dir.ok() && i < place.ownFolders && !ownFd(dir.get(), true)) {
            dir.reset();
            errno = EPERM;
        }
    }
    return dir;
}

bool presentAt(int dir, const QByteArray& name, struct stat* out = nullptr) {
    struct stat st {};
    const bool there = ::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (out) *out = st;
    return there;
}

// The parts of path below folder; false when it does not lie below it or a part is empty, "."
// or ".." or the name of a staging folder in any case (a file system may not tell them apart).
bool partsBelow(const QByteArray& path, const QByteArray& folder, QList<QByteArray>& parts) {
    const QByteArray prefix = folder.endsWith('/') ? folder : folder + '/';
    if (!path.startsWith(prefix) || path.size() == prefix.size()) return false;
    parts = path.mid(prefix.size()).split('/');
    for (const QByteArray& part : parts)
        if (!plainPart(part) || isAreaName(part)) return false;
    return true;
}

// The identity of the file a move puts in place (the staged file, which the move renames): a
// file at the target that is not this one any more (another program wrote or replaced it since)
// is that program's work, which neither an undo nor a finish may replace or remove.
struct Identity {
    bool known = false; // journals of older programs lack it
    quint64 ino = 0;
    qint64 size = 0;
    qint64 seconds = 0;
    qint64 nanoseconds = 0;

    static Identity of(const struct stat& st) {
        return {true, quint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec),
                qint64(st.st_mtim.tv_nsec)};
    }
    bool matches(const struct stat& st) const {
        return !known || (quint64(st.st_ino) == ino && qint64(st.st_size) == size &&
                          qint64(st.st_mtim.tv_sec) == seconds && qint64(st.st_mtim.tv_nsec) == nanoseconds);
    }
};

// One move of the journal: old keeps the file that target had, until the end.
struct JournalEntry {
    QByteArray staged;
    QByteArray target;
    QByteArray old;
    bool existed = false;
    Identity placed;
    Identity replaced; // the file that stood at the target when the journal was written
    Place stagedAt;
    Place targetAt;
    Place oldAt;
};

QByteArray journalLine(const JournalEntry& e) {
    QByteArray line = "D " + e.staged.toPercentEncoding() + ' ' + e.target.toPercentEncoding() + ' ' +
                      e.old.toPercentEncoding() + ' ' + (e.existed ? '1' : '0');
    for (const Identity* id : {&e.placed, &e.replaced})
        if (e.placed.known && (id == &e.placed || e.existed))
            line += ' ' + QByteArray::number(id->ino) + ' ' + QByteArray::number(id->size) + ' ' +
                    QByteArray::number(id->seconds) + ' ' + QByteArray::number(id->nanoseconds);
    return line + '\n';
}

// Reads the identity of a journal line's last four fields; false when they are no numbers.
bool readIdentity(const QList<QByteArray>& fields, Identity& out) {
    bool ok[4] = {};
    out.ino = fields.at(0).toULongLong(&ok[0]);
    out.size = fields.at(1).toLongLong(&ok[1]);
    out.seconds = fields.at(2).toLongLong(&ok[2]);
    out.nanoseconds = fields.at(3).toLongLong(&ok[3]);
    out.known = ok[0] && ok[1] && ok[2] && ok[3];
    return out.known;
}

// The folder whose staging folder holds path (one of folders), and the place of path in it:
// below a "neu-XXXXXX" folder (staged) or as a number in "alt" (old).
bool placeBookkeeping(const QByteArray& path, const QList<QByteArray>& folders, bool staged, Place& place) {
    for (const QByteArray& folder : folders) {
        const QByteArray areaLeaf = areaName(folder);
        const QByteArray area = joined(folder, areaLeaf);
        QList<QByteArray> parts;
        if (!partsBelow(path, area, parts)) continue;
        if (staged ? parts.size() < 2 || !isStageName(parts.first())
                   : parts.size() != 2 || parts.first() != kOld || parts.last().toULongLong() == 0 ||
                         QByteArray::number(parts.last().toULongLong()) != parts.last())
            return false;
        parts.prepend(areaLeaf);
        place = {folder, parts, 2};
        return true;
    }
    return false;
}

// Places an entry: its staged file and its old one in the same staging folder, its target
// inside the folder that staging folder belongs to. Why names the fault when it cannot be.
bool placeEntry(JournalEntry& e, const QList<QByteArray>& folders, QString& why) {
    const auto fault = [&why](const QByteArray& path) {
        why = msgText(QStringLiteral("der Eintrag '$0' liegt nicht in seinem Ordner"),
                      {QFile::decodeName(path)});
        return false;
    };
    if (!placeBookkeeping(e.staged, folders, true, e.stagedAt)) return fault(e.staged);
    if (!placeBookkeeping(e.old, {e.stagedAt.root}, false, e.oldAt)) return fault(e.old);
    QList<QByteArray> parts;
    if (!partsBelow(e.target, e.stagedAt.root, parts)) return fault(e.target);
    e.targetAt = {e.stagedAt.root, parts, 0};
    return true;
}

// Whether each folder on the way of an entry is a real folder (the bookkeeping's own), before
// anything is moved.
bool entryWayClear(const JournalEntry& e, QString& why) {
    for (const Place* place : {&e.stagedAt, &e.oldAt}) {
        if (openParent(*place, false).ok() || errno == ENOENT) continue;
        why = msgText(QStringLiteral("der Ordner von '$0' ist keiner dieses Programms"),
                      {QFile::decodeName(place == &e.stagedAt ? e.staged : e.old)});
        return false;
    }
    if (openParent(e.targetAt, false).ok() || errno == ENOENT) return true;
    why = msgText(QStringLiteral("auf dem Weg zu '$0' steht eine Verknüpfung oder eine Datei"),
                  {QFile::decodeName(e.target)});
    return false;
}

enum class JournalState { None, Whole, Refused };

// The journal of the staging folder area (an open folder), read only when it is the program's:
// its header first, its size capped, every entry inside its folders. A torn or foreign journal,
// or one entry outside, refuses it whole.
JournalState readJournal(int area, const char* name, const QByteArray& path, const QList<QByteArray>& folders,
                         QList<JournalEntry>& entries) {
    const Fd fd(::openat(area, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd.ok() && errno == ENOENT) return JournalState::None;
    QString why;
    struct stat st {};
    if (!fd.ok() || ::fstat(fd.get(), &st) != 0 || !isOwn(st, false)) {
        logLeftAlone(path);
        return JournalState::Refused;
    }
    QByteArray head(qsizetype(sizeof kHeader), '\0');
    QByteArray text;
    const ssize_t n = ::pread(fd.get(), head.data(), static_cast<size_t>(head.size()), 0);
    if (n != head.size() || !head.startsWith(kHeader) || head.back() != '\n') {
        why = QStringLiteral("es hat nicht die Form eines Journals");
    } else if (st.st_size > kMaxJournal || !readUpTo(fd.get(), kMaxJournal, text)) {
        why = QStringLiteral("es ist zu groß");
    } else {
        bool ended = false;
        const QList<QByteArray> lines = text.split('\n');
        for (qsizetype i = 1; i < lines.size() && why.isEmpty(); ++i) {
            const QByteArray& line = lines.at(i);
            // The last line's end without the end mark: the journal was cut off.
            if (line.isEmpty() && i + 1 == lines.size()) break;
            if (line == kEnd) {
                ended = i + 2 == lines.size() && lines.last().isEmpty();
                break;
            }
            const QList<QByteArray> parts = line.split(' ');
            Identity placed, replaced;
            if ((parts.size() != 5 && parts.size() != 9 && parts.size() != 13) || parts.at(0) != "D" ||
                (parts.at(4) != "0" && parts.at(4) != "1") ||
                (parts.size() >= 9 && !readIdentity(parts.mid(5, 4), placed)) ||
                (parts.size() == 13 && !readIdentity(parts.mid(9, 4), replaced))) {
                why = QStringLiteral("es hat nicht die Form eines Journals");
                break;
            }
            JournalEntry e{QByteArray::fromPercentEncoding(parts.at(1)),
                           QByteArray::fromPercentEncoding(parts.at(2)),
                           QByteArray::fromPercentEncoding(parts.at(3)),
                           parts.at(4) == "1",
                           placed,
                           replaced,
                           {},
                           {},
                           {}};
            if (placeEntry(e, folders, why)) entries.append(e);
        }
        if (why.isEmpty() && !ended) why = QStringLiteral("es ist unvollständig");
        for (qsizetype i = 0; i < entries.size() && why.isEmpty(); ++i)
            entryWayClear(entries.at(i), why);
    }
    if (why.isEmpty()) return JournalState::Whole;
    entries.clear();
    writeLog(msgText(QStringLiteral("Fehler: Das Journal der Daten-Wiederherstellung '$0' wird nicht "
                                    "ausgeführt, $1; es wurde nichts verschoben!"),
                     {QFile::decodeName(path), why}));
    return JournalState::Refused;
}

// The folder an entry's three places hang below, opened once: a name of the way to it swapped
// for a link between the opens would otherwise lead its target elsewhere than its bookkeeping.
Fd openRoot(const JournalEntry& e) {
    return Fd(zip::openFolderOwnWay(e.stagedAt.root));
}

// The record of the folders made in the staging folder below root (an open folder): opened for
// appending (made when create), or for reading; only when it is the program's own.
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

// Removes the folders the moves below root made, deepest first: each only while it is still
// the one made (device and inode), the user's, and empty (a folder with anything in it fails
// the removal, so nothing is deleted by a listing).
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
            st.st_uid != ::geteuid() || quint64(st.st_dev) != m.dev || quint64(st.st_ino) != m.ino)
            continue;
        ::unlinkat(parent.get(), m.place.name().constData(), AT_REMOVEDIR);
    }
}

// The course of a restore's moves as the data folder's staging folder records it (kCourse), and
// the files this run kept for other programs.
struct Course {
    Fd file;               // the record, appended to; not ok where it could not be opened
    int record = -1;       // file's descriptor
    bool known = false;    // the record was written from the first move on
    QSet<qsizetype> begun; // the entries whose first move began
    QStringList kept;      // the files kept under names of their own in this run

    bool note(const QByteArray& line, bool durable) {
        return record >= 0 && writeAll(record, line + '\n') && (!durable || ::fsync(record) == 0);
    }
    // Before an entry's first move. A kill cannot lose a written line; the rename it precedes is
    // what a start reads it against.
    void begin(qsizetype index) {
        if (!begun.contains(index) && note("B " + QByteArray::number(index), false)) begun.insert(index);
    }
    // Whether a move of the entry may have happened (always, for a course not recorded).
    bool mayHaveBegun(qsizetype index) const { return !known || begun.contains(index); }
};

// A companion the engine of this user could have written: the user's own regular file. Anything
// else at such a name (another account's file, a link, a FIFO) is never played back by the
// program's engine, and is not the settling's to move either.
bool ownCompanion(int dir, const QByteArray& name, struct stat* out = nullptr) {
    struct stat st {};
    const bool own = presentAt(dir, name, &st) && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
    if (out) *out = st;
    return own;
}

// Whether the engine left work of the database at dir/name beside it: a journal or a log with
// anything in it, which the next opening would play into whatever database then bears the name.
bool workBeside(int dir, const QByteArray& name) {
    for (const char* companion : {"-journal", "-wal"}) {
        struct stat st {};
        if (ownCompanion(dir, name + companion, &st) && st.st_size > 0) return true;
    }
    return false;
}

// Whether name or a companion of it stands in dir.
bool nameTaken(int dir, const QByteArray& name) {
    if (presentAt(dir, name)) return true;
    for (const char* companion : kCompanions)
        if (presentAt(dir, name + companion)) return true;
    return false;
}

// Moves the companions of from in dir to those of to (the database went first): a journal stays
// with its database.
bool moveCompanions(int dir, const QByteArray& from, const QByteArray& to) {
    for (const char* companion : kCompanions) {
        if (!ownCompanion(dir, from + companion)) continue;
        if (!renameIn(dir, from + companion, dir, to + companion, RENAME_NOREPLACE)) return false;
    }
    return true;
}

// Keeps a file at an entry's target that is another program's work (written or put there since
// the restore's move, or with its journal beside it) under a name of its own beside it, with its
// journal: "<name> (geändert)<ending>", then "(geändert 2)" and on; where only a journal of such
// work is left, that alone. Each name is in the course before the rename, so the next start names
// it whatever stops this one. The name taken goes to the course's kept files and the log. False
// (errno) when it could not be renamed: then it must not be replaced either.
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
        if (!course.note("K " + e.target.toPercentEncoding() + ' ' + (folder + other).toPercentEncoding(),
                         true))
            return false;
        if (whole && !renameIn(dir, name, dir, other, RENAME_NOREPLACE)) {
            if (errno != EEXIST) return false;
            course.note("N " + (folder + other).toPercentEncoding(), true);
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

// Puts the file at from in dirFrom at an entry's target: a journal or log of another database
// left there goes aside first (kept), so that no database comes beside work that is not its own.
bool placeAt(int dirFrom, const QByteArray& from, int to, const JournalEntry& e, Course& course) {
    if (workBeside(to, e.targetAt.name()) && !keepChanged(to, e, course)) return false;
    return renameIn(dirFrom, from, to, e.targetAt.name());
}

// The move of one entry, where it stopped: the old file aside first, then the new one in. A
// staged file that is gone counts as moved only when the move's result is there. The place of
// the old file is opened first, which proves the root is the one of the program's bookkeeping
// before a folder is made on the target's way.
bool forward(const JournalEntry& e, qsizetype index, Course& course) {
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
        if (hasTarget && (!e.existed || hasOld || (e.placed.known && e.placed.matches(target)))) return true;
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
        if (!e.replaced.matches(target) || workBeside(to.get(), e.targetAt.name())) {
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
    // A root that cannot be reached (swapped for a link) hides whether the entry moved: undone
    // only when its first move never began.
    if (!root.ok()) return errno == ENOENT || !course.mayHaveBegun(index);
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
                !e.placed.matches(st) || workBeside(to.get(), e.targetAt.name()))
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
            (!moved || !e.placed.matches(now) || workBeside(to.get(), e.targetAt.name())) &&
            !keepChanged(to.get(), e, course))
            return false;
        return placeAt(aside.get(), e.oldAt.name(), to.get(), e, course);
    }
    // Moved in where nothing was: set aside in its old place, which the cleanup removes.
    if (hasOld) return true;
    const Fd from = openParent(e.stagedAt, false, root.get());
    if (from.ok() && presentAt(from.get(), e.stagedAt.name())) return true;
    // A way that cannot be walked (a folder swapped for a link) says nothing about the file at
    // its end: not undone, so that nothing set aside is removed after it.
    const Fd to = openParent(e.targetAt, false, root.get());
    if (!to.ok()) return errno == ENOENT;
    struct stat st {};
    if (::fstatat(to.get(), e.targetAt.name().constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    // Changed since it was put there, or with the engine's work beside it: another program's,
    // kept under a name of its own rather than set aside for the cleanup to remove.
    if (!S_ISDIR(st.st_mode) && (!e.placed.matches(st) || workBeside(to.get(), e.targetAt.name())))
        return keepChanged(to.get(), e, course);
    return renameIn(to.get(), e.targetAt.name(), aside.get(), e.oldAt.name());
}

// The course of the moves in the staging folder area, opened for appending when it is the
// program's own: known when it was there (a restore of this program wrote it before its first
// move), made empty otherwise so that this run's keeps are recorded, with its lines read in.
Course openCourse(int area, bool fresh, bool create = true) {
    Course course;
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

// The files the course kept for other programs that are still there, each once, in the order
// they were kept; keeps paired with the target they came from (torn: its journal still there).
struct Keep {
    QByteArray target;
    QByteArray kept;
};
QList<Keep> keepsOf(const Course& course) {
    QList<Keep> keeps;
    QByteArray text;
    if (course.record < 0 || !readUpTo(course.record, kMaxJournal, text)) return keeps;
    QList<QByteArray> taken;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 2 && fields.at(0) == "N")
            taken.append(QByteArray::fromPercentEncoding(fields.at(1)));
        if (fields.size() != 3 || fields.at(0) != "K") continue;
        const Keep keep{QByteArray::fromPercentEncoding(fields.at(1)),
                        QByteArray::fromPercentEncoding(fields.at(2))};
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

// Finishes a keep a kill cut between the database and its journal: the journal still at the
// target, where no file stands any more, goes to the kept database.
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

enum class Applied { Finished, Undone, Stuck };

// Marks the journal's moves as all done (or all undone) before anything is removed: a program
// killed in the cleanup leaves a journal that is not played again.
void markApplied(int area, Applied applied) {
    ::renameat(area, kJournal, area, applied == Applied::Finished ? kFinished : kUndone);
    syncFolder(area);
}

// Finishes the journal's moves, or undoes them all when one fails. Stuck: an old file could not
// be put back either; then the journal and the staging folders stay for the next start. nowAt
// names where a folder the moves lost their way to stands now, where this run can tell.
Applied applyJournal(const QList<JournalEntry>& entries, Course& course,
                     const std::function<QString(const QByteArray& root)>& nowAt = {}) {
    // Thousands of moves, each checked where it lands, take seconds.
    comTurnByClock turn;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        turn();
        const JournalEntry& e = entries.at(i);
        if (forward(e, i, course)) continue;
        const int error = errno;
        writeLog(msgText(QStringLiteral("Fehler: Die Datei '$0' konnte nicht an ihren Platz gebracht werden "
                                        "($1); die Daten-Wiederherstellung wird rückgängig gemacht!"),
                         {QFile::decodeName(e.target), QString::fromLocal8Bit(std::strerror(error))}));
        bool stuck = false;
        QList<QByteArray> lost; // roots whose way is gone, told once each
        for (qsizetype j = 0; j < entries.size(); ++j) {
            const JournalEntry& back = entries.at(j);
            const bool reached = openRoot(back).ok() || errno == ENOENT;
            if (!reached && !lost.contains(back.stagedAt.root)) {
                lost.append(back.stagedAt.root);
                const QString now = nowAt ? nowAt(back.stagedAt.root) : QString();
                writeLog(msgText(
                    QStringLiteral(
                        "Fehler: Der Ordner '$0' wurde während der Daten-Wiederherstellung "
                        "umbenannt oder durch eine Verknüpfung ersetzt$1; was die Wiederherstellung "
                        "darin noch nicht ersetzt hatte, blieb dort unverändert."),
                    {QFile::decodeName(back.stagedAt.root),
                     now.isEmpty() ? QString() : msgText(QStringLiteral(" (er heißt jetzt '$0')"), {now})}));
            }
            if (undo(back, j, course)) continue;
            stuck = true;
            const QString now = nowAt ? nowAt(back.stagedAt.root) : QString();
            const QString old = reached || now.isEmpty()
                                    ? QFile::decodeName(back.old)
                                    : now + QFile::decodeName(back.old.mid(back.stagedAt.root.size()));
            writeLog(msgText(QStringLiteral("Fehler: Die Datei '$0' konnte nicht zurückgestellt werden; sie "
                                            "liegt noch unter '$1'!"),
                             {QFile::decodeName(back.target), old}));
        }
        QList<QByteArray> roots;
        for (const JournalEntry& back : entries)
            if (!roots.contains(back.stagedAt.root)) roots.append(back.stagedAt.root);
        for (const QByteArray& root : std::as_const(roots))
            removeMadeFolders(root);
        return stuck ? Applied::Stuck : Applied::Undone;
    }
    return Applied::Finished;
}

// The folders whose staging folders the list names (read from the locked list itself); a line
// that is no clean absolute path of a staging folder is dropped.
QList<QByteArray> readAreas(int list, const QByteArray& own) {
    QList<QByteArray> folders{own};
    QByteArray text;
    if (!readUpTo(list, kMaxAreas, text)) return folders;
    for (const QByteArray& line : text.split('\n')) {
        if (line.isEmpty()) continue;
        const QByteArray area = QByteArray::fromPercentEncoding(line);
        const QString name = QFile::decodeName(area);
        if (!QDir::isAbsolutePath(name) || QDir::cleanPath(name) != name) continue;
        const qsizetype cut = area.lastIndexOf('/');
        if (!isAreaName(area.mid(cut + 1))) continue;
        const QByteArray folder = cut == 0 ? QByteArray("/") : area.left(cut);
        if (insideArea(folder)) continue;
        // Another folder's staging folder has no list of its own: its name is the one this list
        // gave it before it was made.
        if (folder != own) {
            const Fd at(zip::openFolderOwnWay(folder));
            if (at.ok()) rememberName(at.get(), area.mid(cut + 1), true);
        }
        if (!folders.contains(folder)) folders.append(folder);
    }
    return folders;
}

// The record of the staging folders this program made: an empty file for each, named by the
// folder's device and inode, in the user's own settings folder, where no other account writes.
// It confirms a staging folder found in its data folder; a folder without one (another settings
// folder, the folder come back on another device, a settings folder that could not be written)
// is told at the start and taken over on request, never acted on unasked.
QByteArray areaRecord(const struct stat& st) {
    const QString folder = QFileInfo(settingsFilePath(QCoreApplication::applicationName())).absolutePath() +
                           QStringLiteral("/Wiederherstellung");
    return encoded(folder) + '/' + QByteArray::number(quint64(st.st_dev)) + '-' +
           QByteArray::number(quint64(st.st_ino));
}

using FolderKey = QPair<quint64, quint64>;

FolderKey keyOf(const struct stat& st) {
    return {quint64(st.st_dev), quint64(st.st_ino)};
}

// What this program knows of the staging folders while it runs: each folder's staging folder
// name (made here, found in the folder, or read from a restore's list), and the staging folders
// it made or the user took over, by device and inode. Nothing of it outlives the program.
struct KnownAreas {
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

void rememberName(int parent, const QByteArray& name, bool listed) {
    struct stat st {};
    if (::fstat(parent, &st) != 0) return;
    const QMutexLocker locked(&known().lock);
    known().names.insert(keyOf(st), {name, listed});
}

// A staging folder removed is vouched for no more: its inode may come back as another one's.
void forgetArea(const struct stat& area) {
    ::unlink(areaRecord(area).constData());
    const QMutexLocker locked(&known().lock);
    known().vouched.remove(keyOf(area));
}

void vouchFor(int area) {
    struct stat st {};
    if (::fstat(area, &st) != 0) return;
    const QMutexLocker locked(&known().lock);
    known().vouched.insert(keyOf(st));
}

// Noted in the settings too when they can be written, so that a start after a crash finishes or
// undoes the restore unasked; the restore itself never depends on it.
void recordArea(int area) {
    vouchFor(area);
    struct stat st {};
    if (::fstat(area, &st) != 0) return;
    const QByteArray record = areaRecord(st);
    QDir().mkpath(QFile::decodeName(record.left(record.lastIndexOf('/'))));
    const Fd fd(::open(record.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.ok()) ::fsync(fd.get());
}

bool areaRecorded(int area) {
    struct stat st {};
    struct stat record {};
    if (::fstat(area, &st) != 0) return false;
    {
        const QMutexLocker locked(&known().lock);
        if (known().vouched.contains(keyOf(st))) return true;
    }
    return ::lstat(areaRecord(st).constData(), &record) == 0 && S_ISREG(record.st_mode) &&
           record.st_uid == ::geteuid();
}

// The record of the staging folder's name a restore took in the folder parent is open on, by
// that folder's device and inode: where it names a folder, only the one recorded with it counts.
QByteArray areaNameRecord(int parent) {
    struct stat st {};
    if (::fstat(parent, &st) != 0) return QByteArray();
    const QString folder = QFileInfo(settingsFilePath(QCoreApplication::applicationName())).absolutePath() +
                           QStringLiteral("/Wiederherstellung");
    return encoded(folder) + "/ort-" + QByteArray::number(quint64(st.st_dev)) + '-' +
           QByteArray::number(quint64(st.st_ino));
}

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

void forgetAreaName(int parent) {
    struct stat st {};
    if (::fstat(parent, &st) == 0) {
        const QMutexLocker locked(&known().lock);
        known().names.remove(keyOf(st));
    }
    const QByteArray record = areaNameRecord(parent);
    if (!record.isEmpty()) ::unlink(record.constData());
}

bool isAreaName(const QByteArray& name) {
    const QByteArray lower = name.toLower();
    return lower == kStaging || (lower.startsWith(QByteArray(kStaging) + '-') && plainPart(name));
}

bool insideArea(const QByteArray& path) {
    for (const QByteArray& part : path.split('/'))
        if (isAreaName(part)) return true;
    return false;
}

// The names in the folder fd is open on.
QList<QByteArray> namesIn(int fd) {
    QList<QByteArray> names;
    if (DIR* listing = ::fdopendir(::fcntl(fd, F_DUPFD_CLOEXEC, 0))) {
        while (const dirent* entry = ::readdir(listing)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..") names.append(name);
        }
        ::closedir(listing);
    }
    return names;
}

// A staging folder as the program leaves it in a data folder: a folder of the user's own that
// only he may enter (0700), holding the program's list of staging folders as a file of his own.
bool holdsOwnList(int area) {
    struct stat st {};
    return ::fstat(area, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0 && ::fstatat(area, kAreas, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           isOwn(st, false);
}

// The staging folder of a restore in the folder parent is open on, found by listing the folder
// for the program's names: wherever the folder is mounted and whichever settings the program
// runs with, what a restore left there is found where it lies. One the settings name goes first,
// and is taken only while it is the one recorded with the name; one the settings confirm comes
// before one they do not know.
QByteArray findArea(int parent) {
    const QByteArray recorded = recordedAreaName(parent);
    QByteArray unconfirmed;
    for (const QByteArray& name : namesIn(parent)) {
        if (!isAreaName(name)) continue;
        const Fd area(
            ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!area.ok() || !holdsOwnList(area.get())) continue;
        const bool confirmed = areaRecorded(area.get());
        if (name == recorded && !confirmed) {
            // Not the folder the settings recorded under this name: put or renamed there later.
            logLeftAlone(name);
            continue;
        }
        if (confirmed) return name;
        if (unconfirmed.isEmpty()) unconfirmed = name;
    }
    return unconfirmed;
}

// The staging folder's name: ".kivra-wiederherstellung-" and letters nobody can foresee, so that
// nothing another account makes in a shared folder stops a restore there. A staging folder a
// restore left is found in the folder itself (the data folder's by its list, another folder's by
// the list that names it), whatever the settings; a folder without one has the name older
// programs gave it.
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
        if (older.ok() && ownFd(older.get(), true) && areaRecorded(older.get())) return kStaging;
        name = QByteArray(kStaging) + '-' +
               QByteArray::number(QRandomGenerator::system()->generate64(), 36).rightJustified(13, '0');
    }
    rememberName(parent, name);
    return name;
}

QByteArray areaName(const QByteArray& folder, bool make) {
    const Fd parent(zip::openFolderOwnWay(folder));
    return parent.ok() ? areaNameAt(parent.get(), make) : QByteArray(kStaging);
}

// Makes the staging folder in parent and records it; true when it was made or was there.
// listFirst, when given, gets the name before the folder is made (false stops). What another
// account made under the name is left alone: its name is forgotten and a new one taken.
bool makeArea(int parent, const std::function<bool(const QByteArray&)>& listFirst = {}) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        const QByteArray name = areaNameAt(parent, true);
        if (name.isEmpty() || (listFirst && !listFirst(name))) return false;
        if (::mkdirat(parent, name.constData(), 0700) == 0) {
            const Fd area(
                ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (area.ok() && ownFd(area.get(), true)) {
                recordArea(area.get());
                const QByteArray record = areaNameRecord(parent);
                if (!record.isEmpty()) {
                    QDir().mkpath(QFile::decodeName(record.left(record.lastIndexOf('/'))));
                    writeWholeFile(QFile::decodeName(record), name + '\n', nullptr, WriteTarget::Own);
                }
            }
            return true;
        }
        if (errno != EEXIST) return false;
        const Fd area(::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // The user's own leftover the start found stays for the caller to tell.
        if (area.ok() && ownFd(area.get(), true) && (areaRecorded(area.get()) || holdsOwnList(area.get())))
            return true;
        // Another's folder under the name stays as it is and stops nothing: a new name.
        forgetAreaName(parent);
    }
    errno = EEXIST;
    return false;
}

// Removes the empty staging folders of the user's own (0700) in folder that a restore killed
// before it put its list there left, with their records: by rmdir alone, which takes no folder
// with anything in it.
void removeEmptyAreas(const QByteArray& folder) {
    const Fd parent(zip::openFolderOwnWay(folder));
    if (!parent.ok()) return;
    for (const QByteArray& name : namesIn(parent.get())) {
        struct stat st {};
        if (!isAreaName(name) || ::fstatat(parent.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
            continue;
        if (::unlinkat(parent.get(), name.constData(), AT_REMOVEDIR) != 0) continue;
        forgetArea(st);
        if (areaNameAt(parent.get()) == name) forgetAreaName(parent.get());
    }
}

// Removes the empty staging folder of parent, its record and its name.
void removeArea(int parent) {
    const QByteArray name = areaNameAt(parent);
    struct stat st {};
    // Only the user's own folder: an empty folder another account made under the name stays.
    if (::fstatat(parent, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::geteuid())
        return;
    if (::unlinkat(parent, name.constData(), AT_REMOVEDIR) == 0) {
        forgetArea(st);
        forgetAreaName(parent);
    }
}

// Empties a folder of a restore's staging, which only this program writes into (it is made
// 0700 in the staging folder): nothing in it is followed, a link goes as a link.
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
        if (S_ISDIR(st.st_mode)) {
            const Fd sub(::openat(dir, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (sub.ok()) removeTree(sub.get());
            ::unlinkat(dir, name.constData(), AT_REMOVEDIR);
        } else {
            ::unlinkat(dir, name.constData(), 0);
        }
    }
}

struct Cleanup {
    bool held = false; // a restore's staged files were there
};

// The staging folder of folder, opened when it is the program's own; missing: not ok and errno
// ENOENT, anything else is logged. unconfirmed, when given, is set for a staging folder of the
// user's own with the program's list that nothing here confirms (a restore of other settings, or
// of the folder on another device): not opened, and not logged, since the start tells it.
Fd openArea(const QByteArray& folder, bool* unconfirmed = nullptr) {
    if (unconfirmed) *unconfirmed = false;
    const Fd parent(zip::openFolderOwnWay(folder));
    if (!parent.ok()) return Fd();
    const QByteArray name = areaNameAt(parent.get());
    Fd area(::openat(parent.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!area.ok() && errno == ENOENT) return area;
    if (!area.ok() || !ownFd(area.get(), true)) {
        logLeftAlone(joined(folder, name));
        area.reset();
        errno = EPERM;
    } else if (!areaRecorded(area.get()) && unconfirmed && holdsOwnList(area.get())) {
        *unconfirmed = true;
        area.reset();
        errno = EPERM;
    } else if (!areaRecorded(area.get())) {
        writeLog(
            msgText(QStringLiteral("Fehler: Der Ordner '$0' wurde nicht von einer Daten-Wiederherstellung "
                                   "dieses Programms angelegt und bleibt unberührt!"),
                    {QFile::decodeName(joined(folder, areaName(folder)))}));
        area.reset();
        errno = EPERM;
    }
    return area;
}

// Removes what a restore makes in the staging folder of folder: its staging folders that no
// running program holds, the empty old folder, a half journal, and the staging folder itself
// once empty. Anything else there stays and is logged. bookkeeping: the journal and the list
// stay for the caller, which removes them last.
void clearArea(const QByteArray& folder, bool bookkeeping, Cleanup& cleanup) {
    const Fd area = openArea(folder);
    if (!area.ok()) return;
    QList<QByteArray> names;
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
        if (!presentAt(area.get(), name, &st)) continue;
        if (bookkeeping &&
            (name == kJournal || name == kAreas || name == kFinished || name == kUndone || name == kCourse))
            continue;
        if (isStageName(name) && isOwn(st, true)) {
            const Fd stage(
                ::openat(area.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!stage.ok() || !ownFd(stage.get(), true)) continue;
            // Held by the restore of a program still running.
            if (::flock(stage.get(), LOCK_EX | LOCK_NB) != 0) {
                left = true;
                continue;
            }
            cleanup.held = true;
            removeTree(stage.get());
            ::unlinkat(area.get(), name.constData(), AT_REMOVEDIR);
        } else if (name == kOld && isOwn(st, true)) {
            // Only empty: what a journal set aside there is removed by its names.
            if (::unlinkat(area.get(), name.constData(), AT_REMOVEDIR) != 0) left = true;
        } else if ((name == kJournalNew || name == kMadeFolders || name == kCourse) &&
                   st.st_uid == ::geteuid() && !S_ISDIR(st.st_mode)) {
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

// Removes what the journal set aside: the replaced files once the moves are done, the new ones
// once they were undone.
void removeSetAside(const QList<JournalEntry>& entries) {
    for (const JournalEntry& e : entries) {
        const Fd aside = openParent(e.oldAt, false);
        struct stat st {};
        if (aside.ok() && presentAt(aside.get(), e.oldAt.name(), &st) && !S_ISDIR(st.st_mode))
            ::unlinkat(aside.get(), e.oldAt.name().constData(), 0);
    }
}

// The end of a restore whose journal is marked applied (or that has none): what the journal set
// aside, every staging folder the list names, the data folder's own last, its bookkeeping at the
// very end.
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
    // The names of the kept files go after the journal that says what happened to them.
    ::unlinkat(area.get(), kCourse, 0);
    ::unlinkat(area.get(), kAreas, 0);
    const Fd parent(::open(own.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.ok()) removeArea(parent.get());
}

enum class Lock { Taken, Missing, Foreign, Unconfirmed, Busy, Failed };

// Takes the lock of a restore in the staging folder of folder (made when create). Missing: no
// list there; Foreign: the folder or the list is not the program's; Unconfirmed: the user's own
// that nothing here confirms (see openArea); Busy: another program's restore holds it; Failed:
// the folder cannot be written, error gets why.
Lock lockArea(const QByteArray& folder, bool create, int& fd, int* error = nullptr) {
    fd = -1;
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
        Fd list(::openat(area.get(), kAreas, flags | (create ? O_CREAT | O_EXCL : 0), 0600));
        if (!list.ok() && create && errno == EEXIST) list = Fd(::openat(area.get(), kAreas, flags));
        if (!list.ok() && errno != ELOOP) return errno == ENOENT ? Lock::Missing : failed();
        struct stat st {};
        if (!list.ok() || ::fstat(list.get(), &st) != 0 || !isOwn(st, false)) {
            logLeftAlone(joined(joined(folder, areaName(folder)), kAreas));
            return Lock::Foreign;
        }
        if (::flock(list.get(), LOCK_EX | LOCK_NB) != 0) return Lock::Busy;
        // A cleanup may have removed the list between the open and the lock.
        if (::fstat(list.get(), &st) == 0 && st.st_nlink > 0) {
            fd = list.release();
            return Lock::Taken;
        }
        if (!create) return Lock::Missing;
    }
}

RestoreRecovery recoverLocked(const QByteArray& own, int list, int* files, QStringList& kept) {
    const QList<QByteArray> folders = readAreas(list, own);
    const Fd area = openArea(own);
    if (!area.ok()) return RestoreRecovery::Nothing;
    QList<JournalEntry> entries;
    RestoreRecovery outcome = RestoreRecovery::Nothing;
    const QByteArray path = joined(own, areaName(own));
    // What the run that was cut short kept for other programs, and how far its moves came; made
    // only for a journal that is played, nothing is added beside one that is refused.
    Course course;
    const std::pair<const char*, RestoreRecovery> applied[] = {{kFinished, RestoreRecovery::Finished},
                                                               {kUndone, RestoreRecovery::Undone}};
    for (const auto& [name, result] : applied) {
        const JournalState state = readJournal(area.get(), name, joined(path, name), folders, entries);
        // Nothing of a refused one is touched: the staged files may be all that is left.
        if (state == JournalState::Refused) return RestoreRecovery::Nothing;
        if (state == JournalState::None) continue;
        course = openCourse(area.get(), false, false);
        outcome = result;
        break;
    }
    if (outcome == RestoreRecovery::Nothing) {
        switch (readJournal(area.get(), kJournal, joined(path, kJournal), folders, entries)) {
        case JournalState::Refused:
            return RestoreRecovery::Nothing;
        case JournalState::None:
            break;
        case JournalState::Whole: {
            course = openCourse(area.get(), false);
            finishKeeps(course, entries);
            const Applied done = applyJournal(entries, course);
            syncAll(folders);
            // Nothing is removed while a file waits in the staging folders to be put back.
            if (done == Applied::Stuck) {
                if (files) *files = static_cast<int>(entries.size());
                kept = keptNames(course);
                writeLog(msgText(QStringLiteral("Fehler: Eine abgebrochene Daten-Wiederherstellung im Ordner "
                                                "'$0' konnte weder abgeschlossen noch rückgängig gemacht "
                                                "werden; die zurückgestellten Dateien liegen in '$1'!"),
                                 {QFile::decodeName(own), QFile::decodeName(path)}));
                return RestoreRecovery::Stuck;
            }
            markApplied(area.get(), done);
            outcome = done == Applied::Finished ? RestoreRecovery::Finished : RestoreRecovery::Undone;
            break;
        }
        }
    }
    if (files && outcome != RestoreRecovery::Nothing) *files = static_cast<int>(entries.size());
    kept = keptNames(course);
    for (const QString& name : std::as_const(kept))
        if (!course.kept.contains(name))
            writeLog(msgText(QStringLiteral("Die Datei '$0' eines anderen Programms wurde von der "
                                            "abgebrochenen Daten-Wiederherstellung unter eigenem Namen "
                                            "aufbewahrt."),
                             {name}));
    // A list without the course of any moves: the restore was cut short before its journal, the
    // data are as they were (with the course, its cleanup was under way after settled moves).
    const bool staging = outcome == RestoreRecovery::Nothing && !presentAt(area.get(), kCourse);
    Cleanup cleanup;
    removeAreas(own, folders, entries, cleanup);
    if (outcome == RestoreRecovery::Nothing && (cleanup.held || staging))
        outcome = RestoreRecovery::Discarded;
    return outcome;
}

// Whether folder (open as fd) is the user's alone: his own, and nobody else may write into it,
// so that no other account could have put or renamed anything there. Who may write is read as
// the trust of folders reads it: a group the umask lets write that holds nobody else (the
// user's own group) is no other account.
bool usersAlone(int fd, const QByteArray& folder) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           folderOtherWriters(QFile::decodeName(folder)).isEmpty();
}

// The staging folder of folder when it is the program's own kind (a real folder of the user's
// that nobody else can write) but has no record in this settings folder; parent gets the folder.
Fd openUnrecordedArea(const QByteArray& folder, Fd* parent = nullptr) {
    Fd dir(zip::openFolderOwnWay(folder));
    if (!dir.ok()) return Fd();
    Fd area(::openat(dir.get(), areaNameAt(dir.get()).constData(),
                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!area.ok() || !holdsOwnList(area.get()) || areaRecorded(area.get())) return Fd();
    if (parent) *parent = std::move(dir);
    return area;
}

// Whether a file of the area is the user's own regular file that nobody else can write.
bool ownFileAt(int area, const char* name) {
    struct stat st {};
    return presentAt(area, name, &st) && isOwn(st, false);
}

QString withoutSlash(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

QString restoreStagingName() {
    return QLatin1String(kStaging);
}

void setRestoreMoveWatch(std::function<void(const QByteArray& from, const QByteArray& to)> watch) {
    moveWatch() = std::move(watch);
}

bool isRestoreStagingName(const QString& name) {
    return isAreaName(QFile::encodeName(name));
}

QString restoreStagingFolder(const QString& folder) {
    return QFile::decodeName(joined(cleanFolder(folder), areaName(cleanFolder(folder))));
}

RestoreRecovery comBackupRecoverRestore(const QString& dataFolder, int* files, QStringList* kept) {
    if (files) *files = 0;
    if (kept) kept->clear();
    QStringList keptHere;
    if (dataFolder.trimmed().isEmpty()) return RestoreRecovery::Nothing;
    const QByteArray own = cleanFolder(dataFolder);
    int list = -1;
    RestoreRecovery outcome = RestoreRecovery::Nothing;
    const Lock lock = lockArea(own, false, list);
    switch (lock) {
    case Lock::Taken:
        outcome = recoverLocked(own, list, files, keptHere);
        if (kept) *kept = keptHere;
        ::close(list);
        break;
    case Lock::Missing: {
        // No list: a restore killed before it wrote one left at most its staging folders. A
        // journal without one may have moved files, from staging folders the start cannot all
        // know: then nothing is removed.
        const Fd area = openArea(own);
        for (const char* name : {kJournal, kFinished, kUndone}) {
            if (!area.ok() || !presentAt(area.get(), name)) continue;
            writeLog(msgText(QStringLiteral("Fehler: Das Journal der Daten-Wiederherstellung '$0' hat keine "
                                            "Liste seiner Ordner; es wird nicht ausgeführt, und nichts wird "
                                            "entfernt!"),
                             {QFile::decodeName(joined(joined(own, areaName(own)), name))}));
            return RestoreRecovery::Nothing;
        }
        Cleanup cleanup;
        clearArea(own, false, cleanup);
        if (cleanup.held) outcome = RestoreRecovery::Discarded;
        break;
    }
    case Lock::Foreign:
    case Lock::Unconfirmed: // told by the start, taken over on request
    case Lock::Busy:
    case Lock::Failed:
        break;
    }
    // Not while another program's restore runs here: its staging folder may be a moment old.
    if ((lock == Lock::Taken || lock == Lock::Missing) && outcome != RestoreRecovery::Stuck)
        removeEmptyAreas(own);
    const QString folder = QDir::toNativeSeparators(withoutSlash(dataFolder));
    switch (outcome) {
    case RestoreRecovery::Nothing:
    case RestoreRecovery::Stuck: // logged where it stopped
        break;
    case RestoreRecovery::Discarded:
        writeLog(msgText(
            QStringLiteral("Eine abgebrochene Daten-Wiederherstellung im Ordner '$0' wurde verworfen; "
                           "die Dateien sind unverändert."),
            {folder}));
        break;
    case RestoreRecovery::Finished:
        writeLog(msgText(QStringLiteral("Eine abgebrochene Daten-Wiederherstellung im Ordner '$0' wurde "
                                        "abgeschlossen ($1)."),
                         {folder, comBackupFilesCount(files ? *files : 0)}));
        break;
    case RestoreRecovery::Undone:
        writeLog(
            msgText(QStringLiteral("Eine abgebrochene Daten-Wiederherstellung im Ordner '$0' wurde "
                                   "rückgängig gemacht; die Dateien sind wie vor der Wiederherstellung."),
                    {folder}));
        break;
    }
    return outcome;
}

UnrecordedRestore comBackupUnrecordedRestore(const QString& dataFolder) {
    UnrecordedRestore found;
    if (dataFolder.trimmed().isEmpty()) return found;
    const QByteArray own = cleanFolder(dataFolder);
    Fd parent;
    const Fd area = openUnrecordedArea(own, &parent);
    // Only what the program's list of staging folders stands beside: a folder of the user's that
    // merely bears the name says nothing.
    if (!area.ok() || !ownFileAt(area.get(), kAreas)) return found;
    const Fd list(::openat(area.get(), kAreas, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    // A restore still running elsewhere holds the list.
    if (!list.ok() || ::flock(list.get(), LOCK_SH | LOCK_NB) != 0) return found;
    QByteArray text;
    if (ownFileAt(area.get(), kJournal)) {
        const Fd journal(::openat(area.get(), kJournal, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (journal.ok() && readUpTo(journal.get(), kMaxJournal, text) &&
            text.startsWith(QByteArray(kHeader) + '\n'))
            found.state = UnrecordedRestore::Moving;
    }
    if (found.state == UnrecordedRestore::None) {
        if (ownFileAt(area.get(), kFinished))
            found.state = UnrecordedRestore::Finished;
        else if (ownFileAt(area.get(), kUndone))
            found.state = UnrecordedRestore::Undone;
    }
    // Without a journal nothing was moved, whatever was staged: also a list alone (killed before
    // its first staging folder) is a restore that left the data unchanged. The course of the
    // moves without its journal is the cleanup's: the moves were settled before it began.
    if (found.state == UnrecordedRestore::None)
        found.state = ownFileAt(area.get(), kCourse) ? UnrecordedRestore::Settled : UnrecordedRestore::Staged;
    found.area = QFile::decodeName(joined(own, areaName(own)));
    // Taken over here only where nobody else could have made any of its staging folders.
    found.canTakeOver = usersAlone(parent.get(), own);
    for (const QByteArray& folder : readAreas(list.get(), own)) {
        if (!found.canTakeOver || folder == own) continue;
        const Fd other(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const Fd otherArea(other.ok() ? ::openat(other.get(), areaNameAt(other.get()).constData(),
                                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                                      : -1);
        if (!other.ok() || !usersAlone(other.get(), folder) ||
            (otherArea.ok() && !ownFd(otherArea.get(), true)))
            found.canTakeOver = false;
    }
    return found;
}

bool comBackupTakeOverRestore(const QString& dataFolder) {
    if (!comBackupUnrecordedRestore(dataFolder).canTakeOver) return false;
    const QByteArray own = cleanFolder(dataFolder);
    const Fd area = openUnrecordedArea(own);
    const Fd list(area.ok() ? ::openat(area.get(), kAreas, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
                            : -1);
    if (!list.ok()) return false;
    for (const QByteArray& folder : readAreas(list.get(), own)) {
        const Fd other(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const Fd otherArea(other.ok() ? ::openat(other.get(), areaNameAt(other.get()).constData(),
                                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                                      : -1);
        if (otherArea.ok() && ownFd(otherArea.get(), true)) recordArea(otherArea.get());
    }
    writeLog(msgText(QStringLiteral("Die abgebrochene Daten-Wiederherstellung '$0' wird von hier aus "
                                    "zu Ende geführt."),
                     {QFile::decodeName(joined(own, areaName(own)))}));
    return true;
}

namespace {

// The sync of the list of staging folders, which waits on a busy disk (the first of a restore
// for over half a second): beside the window, whose turns may stop the restore (taken by the
// restore's next look at its stop; the list is written whole all the same).
bool syncListBeside(int list) {
    bool synced = false;
    comRunInWorker([list, &synced](const WorkerStop&) { synced = ::fsync(list) == 0; });
    return synced;
}

} // namespace

RestoreTransaction::RestoreTransaction(const QString& dataFolder) : m_folder(cleanFolder(dataFolder)) {
    comBackupRecoverRestore(dataFolder);
    int error = 0;
    const Lock lock = lockArea(m_folder, true, m_lock, &error);
    if (lock != Lock::Taken) {
        m_lock = -1;
        const QString folder = withoutSlash(dataFolder);
        switch (lock) {
        case Lock::Busy:
            m_error = msgText(QStringLiteral("Im Ordner '$0' läuft bereits eine Daten-Wiederherstellung!"),
                              {folder});
            break;
        case Lock::Unconfirmed:
            m_error =
                msgText(QStringLiteral("Im Ordner '$0' liegt noch eine abgebrochene Daten-Wiederherstellung, "
                                       "die in diesen Einstellungen nicht verzeichnet ist; sie wird beim "
                                       "nächsten Start des Programms angeboten!"),
                        {folder});
            break;
        case Lock::Foreign:
        case Lock::Missing:
            m_error = msgText(QStringLiteral("Im Ordner '$0' liegt unter dem Namen der Ablage einer "
                                             "Daten-Wiederherstellung etwas, das nicht von diesem Programm "
                                             "stammt (siehe Logdatei)!"),
                              {folder});
            break;
        case Lock::Failed:
        case Lock::Taken:
            m_error =
                msgText(QStringLiteral("Im Ordner '$0' kann die Ablage der Daten-Wiederherstellung nicht "
                                       "angelegt werden: $1."),
                        {folder, fileErrorReason(error ? error : EIO)});
            break;
        }
        return;
    }
    // What a restore cut short left and the start could not finish stays for the user: a new
    // journal and list would take the place of the old ones, and its old files' names those of
    // the files the old journal set aside.
    struct stat st {};
    const Fd area = openArea(m_folder);
    const bool left = !area.ok() || (::fstat(m_lock, &st) == 0 && st.st_size > 0) ||
                      presentAt(area.get(), kJournal) || presentAt(area.get(), kFinished) ||
                      presentAt(area.get(), kUndone) || presentAt(area.get(), kOld);
    if (left) {
        ::close(m_lock);
        m_lock = -1;
        m_error =
            msgText(QStringLiteral("Im Ordner '$0' liegt noch eine abgebrochene Daten-Wiederherstellung, "
                                   "die nicht abgeschlossen werden konnte (siehe Logdatei)!"),
                    {withoutSlash(dataFolder)});
        return;
    }
    ::ftruncate(m_lock, 0);
    m_folders.append(m_folder);
    writeAll(m_lock, joined(m_folder, areaName(m_folder)).toPercentEncoding() + '\n');
    syncListBeside(m_lock);
}

RestoreTransaction::~RestoreTransaction() {
    // The own staging folders are let go first: the cleanup takes only those nobody holds.
    for (const int stage : std::as_const(m_stageLocks))
        ::close(stage);
    if (m_lock < 0) return;
    if (!m_stuck) {
        Cleanup cleanup;
        QList<JournalEntry> entries;
        comTurnByClock turn;
        for (const QByteArray& old : std::as_const(m_setAside)) {
            turn();
            JournalEntry e;
            if (placeBookkeeping(old, m_folders, false, e.oldAt)) entries.append(e);
        }
        // The files set aside, the replaced database among them, are hundreds of megabytes to
        // give back to a busy disk: the window keeps its turns meanwhile, and an Escape learns
        // that the cleanup cannot be stopped.
        try {
            comRunPastStopping([&] { removeAreas(m_folder, m_folders, entries, cleanup); });
        } catch (...) {
            // What stays is taken by the cleanup of the next start.
        }
    }
    ::close(m_lock);
}

QString RestoreTransaction::stageFolder(const QString& root) {
    if (m_lock < 0) return QString();
    const QByteArray folder = cleanFolder(root);
    if (insideArea(folder)) return QString();
    {
        // Listed before it is made, so that the next start finds it whenever this program dies.
        const bool listed = m_folders.contains(folder);
        const auto list = [&](const QByteArray& name) {
            return listed || (writeAll(m_lock, joined(folder, name).toPercentEncoding() + '\n') &&
                              syncListBeside(m_lock));
        };
        const Fd parent(zip::openFolderOwnWay(folder));
        if (!parent.ok() || !makeArea(parent.get(), list)) return QString();
        if (!listed) m_folders.append(folder);
    }
    const Fd area = openArea(folder);
    if (!area.ok()) return QString();
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray name = kStagePrefix;
        for (int i = 0; i < kStageRandom; ++i)
            name += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
        if (::mkdirat(area.get(), name.constData(), 0700) != 0) {
            if (errno == EEXIST) continue;
            return QString();
        }
        // Held while this program lives, so that another one's start leaves it alone.
        Fd stage(::openat(area.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!stage.ok() || ::flock(stage.get(), LOCK_EX | LOCK_NB) != 0) return QString();
        struct stat st {};
        if (::fstat(stage.get(), &st) != 0 || st.st_nlink == 0) continue;
        m_stageLocks.append(stage.release());
        m_stagePaths.append(QFile::decodeName(joined(joined(folder, areaName(folder)), name)));
        return m_stagePaths.last();
    }
    return QString();
}

int RestoreTransaction::stageFolderFd(const QString& stage) const {
    const qsizetype at = m_stagePaths.indexOf(stage);
    return at < 0 ? -1 : m_stageLocks.at(at);
}

void RestoreTransaction::add(const QString& staged, const QString& target) {
    drop(target);
    m_moveOf.insert(target, m_moves.size());
    m_moves.append({staged, target});
}

void RestoreTransaction::drop(const QString& target) {
    const auto found = m_moveOf.constFind(target);
    if (found == m_moveOf.cend()) return;
    const qsizetype at = found.value();
    m_moveOf.erase(found);
    m_moves.removeAt(at);
    for (qsizetype i = at; i < m_moves.size(); ++i)
        m_moveOf[m_moves.at(i).target] = i;
}

bool RestoreTransaction::has(const QString& target) const {
    return m_moveOf.contains(target);
}

bool RestoreTransaction::commit() {
    if (m_lock < 0) return false;
    if (m_moves.isEmpty()) return true;
    const QByteArray journal = joined(joined(m_folder, areaName(m_folder)), kJournal);
    const auto failed = [this, &journal](const QString& why) {
        m_error =
            msgText(QStringLiteral("Das Journal der Daten-Wiederherstellung '$0' kann nicht geschrieben "
                                   "werden ($1); es wurde nichts verändert."),
                    {QFile::decodeName(journal), why});
        writeLog(QStringLiteral("Fehler: ") + m_error);
        return false;
    };
    QList<JournalEntry> entries;
    QByteArray text = QByteArray(kHeader) + '\n';
    int number = 0;
    comTurnByClock turn;
    for (const Move& m : std::as_const(m_moves)) {
        turn();
        // The old file waits in the staging folder of the new one: the same file system.
        JournalEntry e;
        e.staged = encoded(m.staged);
        e.target = encoded(m.target);
        QString why;
        if (!placeBookkeeping(e.staged, m_folders, true, e.stagedAt))
            return failed(
                msgText(QStringLiteral("'$0' liegt nicht im Ordner seiner Bereitstellung"), {m.staged}));
        if (number == 0 || e.stagedAt.root != entries.last().stagedAt.root) {
            const Fd area = openArea(e.stagedAt.root);
            if (!area.ok() || (::mkdirat(area.get(), kOld, 0700) != 0 && errno != EEXIST))
                return failed(QString::fromLocal8Bit(std::strerror(errno)));
        }
        e.old = joined(joined(joined(e.stagedAt.root, areaName(e.stagedAt.root)), kOld),
                       QByteArray::number(++number));
        if (!placeEntry(e, m_folders, why)) return failed(why);
        // A file already in an old file's place is one another restore set aside and still needs.
        const Fd aside = openParent(e.oldAt, false);
        if (!aside.ok() || presentAt(aside.get(), e.oldAt.name()))
            return failed(msgText(QStringLiteral("'$0' ist schon belegt"), {QFile::decodeName(e.old)}));
        // Whether the target is there, told only by a walk that got there: a link on the way
        // (another account swapping a folder) is no "not there", and a file recorded absent
        // would be taken for the restored one by an undo.
        const Fd to = openParent(e.targetAt, false);
        struct stat present {};
        if (!to.ok() && errno != ENOENT)
            return failed(
                msgText(QStringLiteral("der Weg zu '$0' ist nicht begehbar ($1)"),
                        {QFile::decodeName(e.target), QString::fromLocal8Bit(std::strerror(errno))}));
        e.existed =
            to.ok() && ::fstatat(to.get(), e.targetAt.name().constData(), &present, AT_SYMLINK_NOFOLLOW) == 0;
        if (e.existed) e.replaced = Identity::of(present);
        if (to.ok() && !e.existed && errno != ENOENT)
            return failed(QString::fromLocal8Bit(std::strerror(errno)));
        // What the move will put in place, whole by now: an undo or a finish tells by it whether
        // another program changed the file since.
        const Fd stagedIn = openParent(e.stagedAt, false);
        // A file of the user's own that the restored one replaces passes its access list on, as
        // every other replacement does: whom the user shut out of it stays shut out. The staged
        // file lies in the staging folder, where the unpacking found no old file to take it from.
        if (stagedIn.ok() && e.existed && S_ISREG(present.st_mode))
            passOnRights(to.get(), e.targetAt.name().constData(), stagedIn.get(),
                         e.stagedAt.name().constData());
        struct stat staged {};
        if (!stagedIn.ok() ||
            ::fstatat(stagedIn.get(), e.stagedAt.name().constData(), &staged, AT_SYMLINK_NOFOLLOW) != 0)
            return failed(QString::fromLocal8Bit(std::strerror(errno)));
        e.placed = Identity::of(staged);
        entries.append(e);
        text += journalLine(e);
        if (text.size() > kMaxJournal - 16) return failed(QStringLiteral("zu viele Dateien"));
    }
    text += QByteArray(kEnd) + '\n';
    // Every staged file is on the disk before the journal names it. A sync of the file system
    // waits for every write still on its way there, also other programs', seconds on a busy
    // disk: the window keeps its turns meanwhile, and the sync, past stopping, is never said to
    // be stopped.
    const auto syncBeside = [this] { comRunPastStopping([this] { syncAll(m_folders); }); };
    syncBeside();
    const Fd area = openArea(m_folder);
    if (!area.ok()) return failed(QString::fromLocal8Bit(std::strerror(errno)));
    Fd fd(::openat(area.get(), kJournalNew, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.ok() && errno == EEXIST && ::unlinkat(area.get(), kJournalNew, 0) == 0)
        fd =
            Fd(::openat(area.get(), kJournalNew, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    // The course begins empty, on the disk before the journal that it follows.
    Course course = openCourse(area.get(), true);
    const bool written = course.known && fd.ok() && writeAll(fd.get(), text) && ::fsync(fd.get()) == 0 &&
                         syncFolder(area.get());
    const int error = errno;
    fd.reset();
    if (!written || ::renameat(area.get(), kJournalNew, area.get(), kJournal) != 0) {
        ::unlinkat(area.get(), kCourse, 0);
        const QString why = QString::fromLocal8Bit(std::strerror(written ? errno : error));
        ::unlinkat(area.get(), kJournalNew, 0);
        return failed(why);
    }
    syncFolder(area.get());
    for (const JournalEntry& e : std::as_const(entries))
        m_setAside.append(e.old);
    // Where each staging folder is now, read from the folder held open: a folder renamed while
    // the restore ran is named where it went.
    const auto nowAt = [this](const QByteArray& root) {
        for (qsizetype i = 0; i < m_stageLocks.size(); ++i) {
            // "<root>/<staging folder>/neu-XXXXXX", read from the path this run made it under: the
            // staging folder's name is looked up by the folder's identity, which a swapped folder
            // no longer has.
            const QByteArray stagePath = encoded(m_stagePaths.at(i));
            const qsizetype leaf = stagePath.lastIndexOf('/');
            const qsizetype area = leaf > 0 ? stagePath.lastIndexOf('/', leaf - 1) : -1;
            if (area <= 0 || stagePath.left(area) != root) continue;
            char now[4096];
            const QByteArray link = "/proc/self/fd/" + QByteArray::number(m_stageLocks.at(i));
            const ssize_t n = ::readlink(link.constData(), now, sizeof now - 1);
            if (n <= 0) return QString();
            // ".../<folder>/.kivra-wiederherstellung/neu-XXXXXX"
            const QString there = QFile::decodeName(QByteArray(now, n));
            const qsizetype cut =
                there.lastIndexOf(QLatin1Char('/'), there.lastIndexOf(QLatin1Char('/')) - 1);
            return cut > 0 && there.left(cut) != QFile::decodeName(root) ? there.left(cut) : QString();
        }
        return QString();
    };
    const Applied applied = applyJournal(entries, course, nowAt);
    m_kept = course.kept;
    syncBeside();
    m_stuck = applied == Applied::Stuck;
    if (!m_stuck) markApplied(area.get(), applied);
    if (applied == Applied::Undone)
        m_error =
            QStringLiteral("Eine Datei konnte nicht an ihren Platz gebracht werden; alle Dateien wurden "
                           "zurückgestellt, die Daten sind wie vor der Wiederherstellung (siehe Logdatei).");
    else if (m_stuck)
        m_error =
            msgText(QStringLiteral("Eine Datei konnte nicht an ihren Platz gebracht werden, und nicht alle "
                                   "ersetzten Dateien konnten zurückgestellt werden; sie liegen noch im "
                                   "Ordner '$0' (siehe Logdatei)."),
                    {QFile::decodeName(joined(m_folder, areaName(m_folder)))});
    return applied == Applied::Finished;
}

} // namespace kivra
