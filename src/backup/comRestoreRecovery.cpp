#include "backup/comRestoreRecovery.h"

#include "backup/comBackup.h"
#include "backup/comRestoreFiles.h"
#include "backup/comRestoreMoves.h"

#include "common/comBusyCancelScope.h"
#include "common/comFolderTrust.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comRegistry.h"
#include "platform/dao/OwnFilesVfs.h"
#include "platform/variant/comFileRights.h"
#include "platform/variant/comFileSystemKinds.h"
#include "platform/variant/comTempFiles.h"
#include "platform/variant/comWholeFile.h"
#include "platform/zip/FolderWalk.h"
#include "platform/zip/ZipArchive.h"
#include "shell_ui/comWorkerRun.h"

#include <QCoreApplication>
#include <QDateTime>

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

namespace kivra {

namespace {

using namespace restore;

void logStuck(const QByteArray& own, const QByteArray& area) {
    writeLog(msgText(QStringLiteral("Fehler: Eine abgebrochene Daten-Wiederherstellung im Ordner '$0' konnte "
                                    "weder abgeschlossen noch rückgängig gemacht werden; die "
                                    "zurückgestellten Dateien liegen in '$1'!"),
                     {QFile::decodeName(own), QFile::decodeName(area)}));
}

// Whether the course of a restore's moves in area notes a move begun. The course is on the disk
// before the journal that it follows, so a course without such a note (or none) is a restore that
// touched nothing in place, whether it was killed before its journal or as it put it in place.
bool movesBegun(int area, const QByteArray& own) {
    return !openCourse(area, RecordedPaths{own, {}}, false, false).begun.isEmpty();
}

RestoreRecovery recoverLocked(const QByteArray& own, int list, int* files, QStringList& kept,
                              const std::function<void(int done, int total)>& progress) {
    RecordedPaths paths{own, {}};
    const QList<QByteArray> folders = readAreas(list, paths);
    const Fd area = openArea(own);
    if (!area.ok()) return RestoreRecovery::Nothing;
    if (progress) progress(0, 0);
    QList<JournalEntry> entries;
    RestoreRecovery outcome = RestoreRecovery::Nothing;
    const QByteArray path = joined(own, areaName(own));
    // What the run that was cut short kept for other programs, and how far its moves came; made
    // only for a journal that is played, nothing is added beside one that is refused.
    Course course;
    const std::pair<const char*, RestoreRecovery> applied[] = {{kFinished, RestoreRecovery::Finished},
                                                               {kUndone, RestoreRecovery::Undone}};
    for (const auto& [name, result] : applied) {
        const JournalState state = readJournal(area.get(), name, joined(path, name), paths, folders, entries);
        // Nothing of a refused one is touched: the staged files may be all that is left.
        if (state == JournalState::Refused) return RestoreRecovery::Nothing;
        if (state == JournalState::None) continue;
        course = openCourse(area.get(), paths, false, false);
        outcome = result;
        break;
    }
    // An undo is trusted only where its files show it: a move counted undone while its folder
    // could not be reached is undone now, before the staging folder with the user's old files
    // goes.
    if (outcome == RestoreRecovery::Undone) {
        const HeldRoots roots(entries);
        if (!std::all_of(entries.cbegin(), entries.cend(), undoneSeen)) {
            writeLog(msgText(QStringLiteral("Die Daten-Wiederherstellung im Ordner '$0' galt als rückgängig "
                                            "gemacht, doch nicht jede ersetzte Datei ist zurück; sie wird "
                                            "jetzt rückgängig gemacht."),
                             {QFile::decodeName(own)}));
            course = openCourse(area.get(), paths, false);
            if (undoAll(entries, course) == Applied::Stuck) {
                if (files) *files = static_cast<int>(entries.size());
                kept = keptNames(course);
                logStuck(own, path);
                return RestoreRecovery::Stuck;
            }
        }
    }
    if (outcome == RestoreRecovery::Nothing) {
        switch (readJournal(area.get(), kJournal, joined(path, kJournal), paths, folders, entries)) {
        case JournalState::Refused:
            return RestoreRecovery::Nothing;
        case JournalState::None:
            break;
        case JournalState::Whole: {
            course = openCourse(area.get(), paths, false);
            finishKeeps(course, entries);
            const Applied done = applyJournal(
                entries, course, {},
                [&progress](qsizetype moved, qsizetype total) {
                    if (progress) progress(static_cast<int>(moved), static_cast<int>(total));
                },
                true);
            syncAll(folders);
            if (done == Applied::Stopped) {
                if (files) *files = static_cast<int>(entries.size());
                return RestoreRecovery::Stopped;
            }
            // Nothing is removed while a file waits in the staging folders to be put back.
            if (done == Applied::Stuck) {
                if (files) *files = static_cast<int>(entries.size());
                kept = keptNames(course);
                logStuck(own, path);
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
    // A list and the note of where the restore ran, without a move begun: the restore was cut
    // short before its journal took effect, the data are as they were. With a move begun, or with
    // the list alone, its cleanup was under way after settled moves (the cleanup takes the note
    // first): the data are what the restore left, not "as they were".
    const bool staging =
        outcome == RestoreRecovery::Nothing && !movesBegun(area.get(), own) && presentAt(area.get(), kOrigin);
    Cleanup cleanup;
    // Thousands of files set aside or staged go beside the window, which keeps showing.
    comRunPastStopping([&] { removeAreas(own, folders, entries, cleanup); });
    if (outcome == RestoreRecovery::Nothing && (cleanup.held || staging))
        outcome = RestoreRecovery::Discarded;
    return outcome;
}

// Who besides the user could have put or renamed a staging folder in folder (open as fd): ""
// when nobody, that is when the folder is his and nobody else may write into it, or when others
// may write into it but its sticky bit keeps them from renaming or removing what is his (a family
// folder) and it belongs to him or to root. Who may write is read as the trust of folders reads
// it: a group the umask lets write that holds nobody else (the user's own group) is no other
// account. A stick or a disk mounted without uid= carries no sticky bit and shows no owner: there
// those who may write are the ones the user trusts or not (asked once), and ownersNotKept tells
// a refusal so.
QString othersWhoCouldMove(int fd, const QByteArray& folder, bool& ownersNotKept) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) return QFile::decodeName(folder);
    if ((st.st_mode & S_ISVTX) != 0 && (st.st_uid == ::geteuid() || st.st_uid == 0) && keepsModes(fd))
        return QString();
    const QString others = folderOtherWriters(QFile::decodeName(folder));
    if (others.isEmpty() || keepsOwners(fd)) return others;
    if (comFolderTrust(QFile::decodeName(folder))) return QString();
    ownersNotKept = true;
    return others;
}

// The staging folder of folder when it is the program's own kind (a real folder of the user's,
// closed to others where the file system shows it, holding his list) but has no record in this
// settings folder; parent gets the folder.
Fd openUnrecordedArea(const QByteArray& folder, Fd* parent = nullptr) {
    Fd dir(zip::openFolderOwnWay(folder));
    if (!dir.ok()) return Fd();
    const QByteArray name = areaNameAt(dir.get());
    Fd area(::openat(dir.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!area.ok() || !holdsOwnList(area.get()) || areaRecorded(area.get(), name)) return Fd();
    if (parent) *parent = std::move(dir);
    return area;
}

// Whether the area holds a staging folder, whoever's: what a restore staged before its first move.
bool holdsStageFolder(int area) {
    DIR* listing = openFolderListing(area);
    if (!listing) return false;
    bool found = false;
    while (const dirent* entry = ::readdir(listing))
        if (isStageName(QByteArray(entry->d_name))) {
            found = true;
            break;
        }
    ::closedir(listing);
    return found;
}

// Whether a file of the area is the user's own regular file that nobody else can write.
bool ownFileAt(int area, const char* name) {
    struct stat st {};
    return presentAt(area, name, &st) && isOwn(area, st, false);
}

// Whether the moves of the journal in area (the data folder own's staging folder, its list open
// as list) replaced nothing yet, as the course of the moves (its text) and the files tell.
bool nothingReplaced(int area, const QByteArray& own, int list, const QByteArray& course) {
    QList<qsizetype> begun;
    for (const QByteArray& line : course.split('\n')) {
        if (line.startsWith("K ")) return false;
        if (line.startsWith("B ")) begun.append(line.mid(2).toLongLong());
    }
    if (begun.isEmpty()) return true;
    RecordedPaths paths{own, {}};
    const QList<QByteArray> folders = readAreas(list, paths);
    QList<JournalEntry> entries;
    const QByteArray path = joined(joined(own, areaName(own)), kJournal);
    if (readJournal(area, kJournal, path, paths, folders, entries) != JournalState::Whole) return false;
    for (const qsizetype index : std::as_const(begun)) {
        if (index < 0 || index >= entries.size()) return false;
        const JournalEntry& e = entries.at(index);
        const Fd staged = openParent(e.stagedAt, false);
        const Fd aside = openParent(e.oldAt, false);
        if (!staged.ok() || !presentAt(staged.get(), e.stagedAt.name()) ||
            (aside.ok() && presentAt(aside.get(), e.oldAt.name())))
            return false;
    }
    return true;
}

} // namespace

using namespace restore;

QString comBackupRestoreUntrustedWriters(const QString& dataFolder) {
    if (dataFolder.trimmed().isEmpty()) return QString();
    const QByteArray own = cleanFolder(dataFolder);
    const Fd dir(zip::openFolderOwnWay(own));
    if (!dir.ok() || !openArea(own).ok()) return QString();
    bool ownersNotKept = false;
    const QString others = othersWhoCouldMove(dir.get(), own, ownersNotKept);
    return ownersNotKept ? others : QString();
}

RestoreRecovery comBackupRecoverRestore(const QString& dataFolder, int* files, QStringList* kept,
                                        const std::function<void(int done, int total)>& progress) {
    if (files) *files = 0;
    if (kept) kept->clear();
    QStringList keptHere;
    if (dataFolder.trimmed().isEmpty()) return RestoreRecovery::Nothing;
    // Where its bookkeeping shows no owner, only the user's trust in the folder makes it his.
    if (!comBackupRestoreUntrustedWriters(dataFolder).isEmpty()) return RestoreRecovery::Nothing;
    const QByteArray own = cleanFolder(dataFolder);
    int list = -1;
    RestoreRecovery outcome = RestoreRecovery::Nothing;
    const Lock lock = lockArea(own, false, list);
    switch (lock) {
    case Lock::Taken:
        outcome = recoverLocked(own, list, files, keptHere, progress);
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
        if (progress && area.ok()) progress(0, 0);
        Cleanup cleanup;
        comRunPastStopping([&] { clearArea(own, false, cleanup); });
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
    if ((lock == Lock::Taken || lock == Lock::Missing) && outcome != RestoreRecovery::Stuck &&
        outcome != RestoreRecovery::Stopped)
        removeEmptyAreas(own);
    const QString folder = QDir::toNativeSeparators(withoutSlash(dataFolder));
    switch (outcome) {
    case RestoreRecovery::Nothing:
    case RestoreRecovery::Stuck:   // logged where it stopped
    case RestoreRecovery::Stopped: // likewise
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
        // The course notes each entry before its first move: an entry without such a note was not
        // touched, one with it only when its staged file is still staged and nothing of its target
        // was set aside or kept (a journal of an older program, without a course, may have moved
        // any).
        QByteArray course;
        const Fd courseFd(ownFileAt(area.get(), kCourse)
                              ? ::openat(area.get(), kCourse, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
                              : -1);
        if (found.state == UnrecordedRestore::Moving && courseFd.ok() &&
            readUpTo(courseFd.get(), kMaxJournal, course) &&
            nothingReplaced(area.get(), own, list.get(), course))
            found.state = UnrecordedRestore::Journaled;
    }
    if (found.state == UnrecordedRestore::None) {
        if (ownFileAt(area.get(), kFinished))
            found.state = UnrecordedRestore::Finished;
        else if (ownFileAt(area.get(), kUndone))
            found.state = UnrecordedRestore::Undone;
    }
    // Without a journal nothing was moved, whatever was staged: a list beside the note of where
    // the restore ran or beside a staging folder (killed before its first move) is a restore that
    // left the data unchanged. The course of begun moves without its journal is the cleanup's: the
    // moves were settled before it began; so is the list alone, which the cleanup takes last.
    const Origin origin = readOrigin(area.get());
    if (found.state == UnrecordedRestore::None)
        found.state =
            !movesBegun(area.get(), own) && (ownFileAt(area.get(), kOrigin) || holdsStageFolder(area.get()))
                ? UnrecordedRestore::Staged
                : UnrecordedRestore::Settled;
    found.recordedThere = origin.noted && origin.recorded;
    if (!origin.noted) {
        found.origin = UnrecordedRestore::Unknown;
    } else if (origin.computer != QSysInfo::machineHostName()) {
        found.origin = UnrecordedRestore::OtherComputer;
        found.originName = origin.computer;
    } else if (origin.settings != settingsFolderNow()) {
        found.origin = UnrecordedRestore::OtherSettings;
        found.originName = origin.settings;
    } else {
        found.origin = origin.recorded ? UnrecordedRestore::RecordLost : UnrecordedRestore::RecordNotWritten;
    }
    found.area = QFile::decodeName(joined(own, areaName(own)));
    // Taken over here only where nobody else could have put or renamed any of its staging folders.
    RecordedPaths paths{own, {}};
    found.othersWrite = othersWhoCouldMove(parent.get(), own, found.ownersNotKept);
    QString where = QFile::decodeName(own);
    for (const QByteArray& folder : readAreas(list.get(), paths)) {
        if (!found.othersWrite.isEmpty() || folder == own) continue;
        const Fd other(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!other.ok()) continue; // nothing of it is there to be moved
        const Fd otherArea(::openat(other.get(), areaNameAt(other.get()).constData(),
                                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        found.othersWrite = othersWhoCouldMove(other.get(), folder, found.ownersNotKept);
        if (found.othersWrite.isEmpty() && otherArea.ok() && !ownFd(otherArea.get(), true))
            found.othersWrite = QStringLiteral("ein anderes Konto");
        where = QFile::decodeName(folder);
    }
    found.canTakeOver = found.othersWrite.isEmpty();
    if (!found.canTakeOver)
        found.othersWrite = msgText(QStringLiteral("'$0' ($1)"), {where, found.othersWrite});
    return found;
}

bool comBackupTakeOverRestore(const QString& dataFolder) {
    if (!comBackupUnrecordedRestore(dataFolder).canTakeOver) return false;
    const QByteArray own = cleanFolder(dataFolder);
    const Fd area = openUnrecordedArea(own);
    const Fd list(area.ok() ? ::openat(area.get(), kAreas, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
                            : -1);
    if (!list.ok()) return false;
    RecordedPaths paths{own, {}};
    for (const QByteArray& folder : readAreas(list.get(), paths)) {
        const Fd other(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        const QByteArray name = other.ok() ? areaNameAt(other.get()) : QByteArray();
        const Fd otherArea(other.ok() ? ::openat(other.get(), name.constData(),
                                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                                      : -1);
        if (otherArea.ok() && ownFd(otherArea.get(), true)) recordArea(otherArea.get(), name);
    }
    writeLog(msgText(QStringLiteral("Die abgebrochene Daten-Wiederherstellung '$0' wird von hier aus "
                                    "zu Ende geführt."),
                     {QFile::decodeName(joined(own, areaName(own)))}));
    return true;
}

namespace {

constexpr char kStartLock[] = ".kivra-startsperre";

// Whether name in folder is still the file fd holds (its holder removes it when it lets go).
bool lockNameHolds(int folder, int fd) {
    struct stat held {
    }, named{};
    return ::fstat(fd, &held) == 0 && ::fstatat(folder, kStartLock, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

constexpr char kHolderStart[] = "Programm Nr. ";

// Whether the file at the lock's name holds what a holder of it writes: nothing yet, a holder's
// line (or the start of one, while it is written).
bool holdsLockText(int fd) {
    QByteArray text(1025, '\0');
    const ssize_t n = ::pread(fd, text.data(), static_cast<size_t>(text.size()), 0);
    if (n < 0 || n > 1024) return false;
    text.truncate(n);
    if (text.contains('\0') || text.trimmed().contains('\n')) return false;
    return text.startsWith(kHolderStart) || QByteArray(kHolderStart).startsWith(text);
}

QString holderText() {
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    return msgText(QLatin1String(kHolderStart) + QStringLiteral("$0 auf dem Rechner '$1' unter $2, seit $3"),
                   {static_cast<qint32>(::getpid()), QString::fromLocal8Bit(host), accountWords(::geteuid()),
                    QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))});
}

} // namespace

namespace {

std::function<void()>& startLockWatch() {
    static std::function<void()> watch;
    return watch;
}

} // namespace

void setStartLockWatch(std::function<void()> watch) {
    startLockWatch() = std::move(watch);
}

RestoreStartLock::RestoreStartLock(const QString& dataFolder) {
    if (dataFolder.trimmed().isEmpty()) return;
    m_folder = zip::openFolderOwnWay(cleanFolder(dataFolder));
    if (m_folder < 0) return;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd =
            ::openat(m_folder, kStartLock, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0) {
            writeLog(msgText(
                QStringLiteral("Die Startsperre '$0' kann nicht angelegt werden: $1"),
                {QDir(dataFolder).filePath(QString::fromLatin1(kStartLock)), fileErrorReason(errno)}));
            return;
        }
        if (const auto& watch = startLockWatch()) watch();
        struct stat st {};
        const bool seen = ::fstat(fd, &st) == 0;
        // Its holder let go and removed it between the open and this look.
        if (seen && removedSinceOpen(st)) {
            ::close(fd);
            continue;
        }
        // A file of the user's under a second name (another account that may write it can link it
        // here), one others may write, or one that holds anything but a holder's line (a letter of
        // the user's renamed onto the name) is not the program's lock: writing the holder would
        // empty it.
        if (!seen || !isOwn(fd, st, false) || !holdsLockText(fd)) {
            ::close(fd);
            writeLog(msgText(
                QStringLiteral("Unter dem Namen der Startsperre liegt die Datei '$0', die nicht von diesem "
                               "Programm stammt (eine Datei eines anderen Kontos, eine Datei mit weiteren "
                               "Namen, für andere beschreibbar oder mit anderem Inhalt); sie bleibt "
                               "unberührt, und der Ordner wird ohne Startsperre geöffnet."),
                {QDir(dataFolder).filePath(QString::fromLatin1(kStartLock))}));
            return;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            QByteArray text(1024, '\0');
            const ssize_t n = ::pread(fd, text.data(), static_cast<size_t>(text.size()), 0);
            text.truncate(n > 0 ? n : 0);
            ::close(fd);
            m_holder = QString::fromUtf8(text).trimmed();
            m_taken = false;
            return;
        }
        // Its holder let go and removed it meanwhile: the lock is on a file without the name.
        if (!lockNameHolds(m_folder, fd)) {
            ::close(fd);
            continue;
        }
        const QByteArray text = holderText().toUtf8();
        if (::ftruncate(fd, 0) == 0)
            (void)!::pwrite(fd, text.constData(), static_cast<size_t>(text.size()), 0);
        m_fd = fd;
        return;
    }
}

RestoreStartLock::~RestoreStartLock() {
    // Removed while still held, and only while the name is the file held.
    if (m_fd >= 0 && lockNameHolds(m_folder, m_fd)) ::unlinkat(m_folder, kStartLock, 0);
    if (m_fd >= 0) ::close(m_fd);
    if (m_folder >= 0) ::close(m_folder);
}

} // namespace kivra
