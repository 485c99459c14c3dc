#include "backup/comRestoreTransaction.h"

#include "backup/comBackup.h"
#include "backup/comRestoreMoves.h"
#include "backup/comRestoreRecovery.h"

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
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kivra {

using namespace restore;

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
                                       "die diese Einstellungen nicht kennen und die nicht übernommen "
                                       "wurde; eine neue kann erst beginnen, wenn sie zu Ende geführt "
                                       "ist. Das Programm bietet das beim Öffnen der Datenbank dieses "
                                       "Ordners und vor jeder Daten-Wiederherstellung an, wo nur Sie ihre "
                                       "Ablage umbenennen können!"),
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
    m_areaName = areaName(m_folder);
    // A start that does not know this restore tells from this where it ran.
    noteOrigin(area.get(), areaRecordOnDisk(area.get(), areaName(m_folder)));
    m_folders.append(m_folder);
    writeAll(m_lock,
             RecordedPaths{m_folder, {}}.write(joined(m_folder, areaName(m_folder))).toPercentEncoding() +
                 '\n');
    syncListBeside(m_lock);
}

RestoreTransaction::~RestoreTransaction() {
    // The own staging folders are let go first: the cleanup takes only those nobody holds.
    for (const int stage : std::as_const(m_stageLocks))
        ::close(stage);
    if (m_lock < 0) return;
    const QByteArray ownArea = m_areaName.isEmpty() ? areaName(m_folder) : m_areaName;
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
    // A file system that keeps an open file's name until it is closed (a FUSE mount hides it
    // under another name) leaves the list in the staging folder until then: the folder goes now,
    // by rmdir alone, which takes it only empty.
    if (!m_stuck && !ownArea.isEmpty()) {
        const Fd parent(zip::openFolderOwnWay(m_folder));
        if (parent.ok()) removeArea(parent.get(), ownArea);
    }
}

QString RestoreTransaction::stageFolder(const QString& root) {
    if (m_lock < 0) return QString();
    const QByteArray folder = cleanFolder(root);
    if (insideArea(folder)) return QString();
    {
        // Listed before it is made, so that the next start finds it whenever this program dies.
        const bool listed = m_folders.contains(folder);
        const auto list = [&](const QByteArray& name) {
            return listed ||
                   (writeAll(m_lock,
                             RecordedPaths{m_folder, {}}.write(joined(folder, name)).toPercentEncoding() +
                                 '\n') &&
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

void RestoreTransaction::add(const QString& staged, const QString& target, int entryMode) {
    drop(target);
    m_moveOf.insert(target, m_moves.size());
    m_moves.append({staged, target, entryMode});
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

namespace {

// "rw-r-----"
QString modeText(unsigned mode) {
    QString text;
    for (int shift = 6; shift >= 0; shift -= 3) {
        text += (mode >> shift) & 4 ? QLatin1Char('r') : QLatin1Char('-');
        text += (mode >> shift) & 2 ? QLatin1Char('w') : QLatin1Char('-');
        text += (mode >> shift) & 1 ? QLatin1Char('x') : QLatin1Char('-');
    }
    return text;
}

// What a staged file (staged, in the folder stagedDir) lacks of entryMode, the mode its backup
// holds, where the file comes back into a folder shared with a group (setgid, as the staging
// folders below it are) and no file of the same name passed its rights on, so that the umask
// took from the new file what the family had: "rw-r----- statt rw-rw---- (<why>)". Empty where
// nothing was taken, where the mode is not known, where the file system keeps no modes (a stick
// shows every file alike), and where the user's own file it replaces was narrower: that is his
// word on it.
QString narrowedWord(int stagedDir, const struct stat& staged, int entryMode, const struct stat* replaced) {
    struct stat folder {};
    if (entryMode < 0 || !keepsModes(stagedDir) || ::fstat(stagedDir, &folder) != 0 ||
        !(folder.st_mode & S_ISGID))
        return QString();
    const unsigned entry = static_cast<unsigned>(entryMode) & 0777;
    const unsigned now = staged.st_mode & 0777;
    if ((entry & ~now) == 0) return QString();
    // The file replaced passed its rights on where the new one took its group.
    if (replaced && S_ISREG(replaced->st_mode) && replaced->st_nlink == 1 &&
        replaced->st_gid == staged.st_gid && (replaced->st_mode & 0777 & ~now & entry) == 0)
        return QString();
    return QStringLiteral("%1 statt %2 (so viel erhalten neue Dateien bei Ihrer Dateimaske (umask) %3)")
        .arg(modeText(now), modeText(entry),
             QString::number(userFileMask(), 8).rightJustified(4, QLatin1Char('0')));
}

} // namespace

bool RestoreTransaction::commit() {
    if (m_lock < 0) return false;
    if (m_moves.isEmpty()) return true;
    const QByteArray journal = joined(joined(m_folder, m_areaName), kJournal);
    const auto failed = [this, &journal](const QString& why) {
        m_error =
            msgText(QStringLiteral("Das Journal der Daten-Wiederherstellung '$0' kann nicht geschrieben "
                                   "werden ($1); es wurde nichts verändert."),
                    {QFile::decodeName(journal), why});
        writeLog(QStringLiteral("Fehler: ") + m_error);
        return false;
    };
    QList<JournalEntry> entries;
    QStringList narrowed;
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
                return failed(fileErrorReason(errno));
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
            return failed(msgText(QStringLiteral("der Weg zu '$0' ist nicht begehbar ($1)"),
                                  {QFile::decodeName(e.target), fileErrorReason(errno)}));
        e.existed =
            to.ok() && ::fstatat(to.get(), e.targetAt.name().constData(), &present, AT_SYMLINK_NOFOLLOW) == 0;
        if (e.existed) e.replaced = Identity::of(present);
        if (to.ok() && !e.existed && errno != ENOENT) return failed(fileErrorReason(errno));
        // What the move will put in place, whole by now: an undo or a finish tells by it whether
        // another program changed the file since.
        const Fd stagedIn = openParent(e.stagedAt, false);
        // A file of the user's own that the restored one replaces passes its access list on, as
        // every other replacement does: whom the user shut out of it stays shut out. The staged
        // file lies in the staging folder, where the unpacking found no old file to take it from.
        // Within what the backup holds: a file the family shared comes back theirs whatever the
        // umask takes from new files, and one the backup holds no mode for keeps what it had.
        if (stagedIn.ok() && e.existed && S_ISREG(present.st_mode))
            passOnRights(to.get(), e.targetAt.name().constData(), stagedIn.get(),
                         e.stagedAt.name().constData(), modeLimitOf(m.entryMode));
        struct stat staged {};
        if (!stagedIn.ok() ||
            ::fstatat(stagedIn.get(), e.stagedAt.name().constData(), &staged, AT_SYMLINK_NOFOLLOW) != 0)
            return failed(fileErrorReason(errno));
        if (const QString why =
                narrowedWord(stagedIn.get(), staged, m.entryMode, e.existed ? &present : nullptr);
            !why.isEmpty())
            narrowed.append(QStringLiteral("'%1': %2").arg(m.target, why));
        e.placed = Identity::of(staged);
        entries.append(e);
        text += journalLine(e, RecordedPaths{m_folder, {}});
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
    if (!area.ok()) return failed(fileErrorReason(errno));
    Fd fd(::openat(area.get(), kJournalNew, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.ok() && errno == EEXIST && ::unlinkat(area.get(), kJournalNew, 0) == 0)
        fd =
            Fd(::openat(area.get(), kJournalNew, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    // The course begins empty, on the disk before the journal that it follows.
    Course course = openCourse(area.get(), RecordedPaths{m_folder, {}}, true);
    const bool written = course.known && fd.ok() && writeAll(fd.get(), text) && ::fsync(fd.get()) == 0 &&
                         syncFolder(area.get());
    const int error = errno;
    fd.reset();
    if (!written || ::renameat(area.get(), kJournalNew, area.get(), kJournal) != 0) {
        ::unlinkat(area.get(), kCourse, 0);
        const QString why = fileErrorReason(written ? errno : error);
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
    // Held from here on: a folder renamed or unmounted during the moves is told from its name.
    const HeldRoots held(entries);
    const Applied applied = applyJournal(entries, course, nowAt);
    m_kept = course.kept;
    if (applied == Applied::Finished) m_narrowed = narrowed;
    syncBeside();
    m_stuck = applied == Applied::Stuck;
    if (!m_stuck) markApplied(area.get(), applied);
    // The data folder's name may no longer lead to it (renamed, its stick unmounted or pulled):
    // the words say where the work was done and how it is finished.
    const bool named = rootAtItsName(m_folder);
    const int why = errno;
    const QString folder = QFile::decodeName(m_folder);
    const QString staging = QFile::decodeName(joined(m_folder, m_areaName));
    QString where;
    if (!named && applied == Applied::Undone)
        where = msgText(QStringLiteral(" Der Ordner '$0' ist unter diesem Namen nicht mehr zu erreichen "
                                       "($1): Er wurde umbenannt, oder sein Datenträger wurde ausgehängt; "
                                       "die Dateien wurden dort zurückgestellt, wo er jetzt ist."),
                        {folder, fileErrorReason(why)});
    else if (!named)
        where = msgText(QStringLiteral(" Der Ordner '$0' ist nicht mehr zu erreichen ($1). Der nächste Start "
                                       "des Programms mit dem Ordner wieder an seinem Platz (den Stick "
                                       "wieder angesteckt) führt die Wiederherstellung zu Ende."),
                        {folder, fileErrorReason(why)});
    if (applied == Applied::Undone)
        m_error =
            QStringLiteral("Eine Datei konnte nicht an ihren Platz gebracht werden; alle Dateien wurden "
                           "zurückgestellt, die Daten sind wie vor der Wiederherstellung (siehe Logdatei).") +
            where;
    else if (m_stuck)
        m_error =
            msgText(QStringLiteral("Eine Datei konnte nicht an ihren Platz gebracht werden, und nicht alle "
                                   "ersetzten Dateien konnten zurückgestellt werden; sie liegen noch im "
                                   "Ordner '$0' (siehe Logdatei)."),
                    {staging}) +
            (where.isEmpty() ? QStringLiteral(" Der nächste Start des Programms führt die Wiederherstellung "
                                              "zu Ende.")
                             : where);
    return applied == Applied::Finished;
}

} // namespace kivra
