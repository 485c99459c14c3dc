#include "backup/comBackup.h"

#include "common/comAppFolder.h"
#include "common/comBusyCancelScope.h"
#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comFileHandling.h"
#include "common/comFolderTrust.h"
#include "common/comFolders.h"
#include "common/comForms.h"
#include "common/comHooks.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comRegistry.h"
#include "common/comSetting.h"
#include "common/comSystemError.h"
#include "common/comTempFiles.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/variant/comClock.h"
#include "platform/variant/comCodepage.h"
#include "platform/variant/comFileSystemKinds.h"
#include "platform/variant/comWholeFile.h"
#include "shell_ui/comProgressIndicator.h"
#include "shell_ui/comWorkerRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSet>
#include <QWidget>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <list>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kivra {

namespace {

QString app() {
    return QCoreApplication::applicationName();
}

// A set as the run holds it once the databases are closed.
struct BackupSet {
    QString name;
    QString source; // as stored, placeholders kept
    QString mask;
    QString target; // as stored
    bool zip = false;
    bool allFiles = true;
    bool withSubfolders = false;
};

QString stamp() {
    return currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

QString withoutTrailingSeparator(const QString& path) {
    if (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\')))
        return path.left(path.size() - 1);
    return path;
}

// The lock that orders the runs writing set files into one folder. It only keeps the user's own
// runs apart, so it lies where only the user writes (his own folder for the program's locks),
// named by the backup folder's device and inode: nothing another account makes in the backup
// folder is waited on or can take the lock's place, and every run of the user on that folder
// meets at the same file, whatever path it came by. The holder removes the file before it lets
// go; a run that waited and finds its file gone opens anew.
class SetFolderLock {
public:
    SetFolderLock() = default;
    SetFolderLock(const SetFolderLock&) = delete;
    SetFolderLock& operator=(const SetFolderLock&) = delete;
    ~SetFolderLock() {
        if (m_fd < 0) return;
        // Only while the name is still this lock file.
        removeWhileHolds(m_name, m_fd);
        ::close(m_fd);
    }

    // False with errno when the lock cannot be had.
    bool take(int folder) {
        struct stat st {};
        if (::fstat(folder, &st) != 0) return false;
        const QString own = ownLockFolder();
        if (own.isEmpty()) return false;
        const QByteArray name = QFile::encodeName(own) + "/Sicherungssatz-" +
                                QByteArray::number(quint64(st.st_dev)) + '-' +
                                QByteArray::number(quint64(st.st_ino)) + ".kivlock";
        for (;;) {
            const int fd =
                openWithoutWaiting(AT_FDCWD, name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
            if (fd < 0) return false;
            while (::flock(fd, LOCK_EX) != 0)
                if (errno != EINTR) {
                    const int error = errno;
                    ::close(fd);
                    errno = error;
                    return false;
                }
            if (nameHolds(name, fd)) {
                m_fd = fd;
                m_name = name;
                return true;
            }
            // Removed by the run that held it: the same name anew.
            ::close(fd);
        }
    }

private:
    int m_fd = -1;
    QByteArray m_name;
};

// The restore-set file: one entry a line in Windows-1252 with CR LF, no prefix. Entries are
// written as they are; only a line break inside one becomes a blank, since it would end the
// line. The lines are kept until every set of the run was backed up and written together then,
// under a locked temporary name renamed into place: a set file never describes an archive that
// is not whole, and a run killed halfway leaves only a temporary that the next run removes.
class RestoreSetFile {
public:
    explicit RestoreSetFile(const QString& path) : m_path(path) {}
    RestoreSetFile(const RestoreSetFile&) = delete;
    RestoreSetFile& operator=(const RestoreSetFile&) = delete;

    // Keeps the lines together. Strict: false (nothing kept) when one holds a character the code
    // page lacks, since a restore could not find that path again; otherwise "?" stands there.
    bool writeLines(const QStringList& lines, bool strict = true) {
        QByteArray bytes;
        for (QString line : lines) {
            line.replace(QLatin1String("\r\n"), QLatin1String(" "));
            line.replace(QLatin1Char('\r'), QLatin1Char(' '));
            line.replace(QLatin1Char('\n'), QLatin1Char(' '));
            bool ok = true;
            bytes += toWindows1252(line, Unmappable::Fail, &ok);
            if (!ok && strict) return false;
            bytes += "\r\n";
        }
        m_bytes += bytes;
        return true;
    }

    // Writes the file whole; false when it could not be: told at once, or with quietly kept for
    // failureText().
    bool commit(bool quietly = false) {
        m_quiet = quietly;
        m_failure.clear();
        QString local;
        if (!localPath(m_path, local)) {
            report(runtimeError(52));
            return false;
        }
        const QByteArray target = QFile::encodeName(local);
        QByteArray temporary;
        // Nobody else's to read until its rights are known: a set file carried on keeps its own,
        // a new one gets those of any new file (the umask decides who may read it).
        const qsizetype cut = target.lastIndexOf('/');
        const QByteArray folderName =
            cut < 0 ? QByteArray(".") : (cut == 0 ? QByteArray("/") : target.left(cut));
        const NewFileRights hidden{0600, newFileRights(folderName).group, {}};
        const int fd = createLockedTemporary(target, &temporary, 0600, QByteArray(), &hidden);
        if (fd < 0) {
            report(runtimeErrorFromErrno(errno));
            return false;
        }
        // A second run in the same second adds its lines to the set file of the first. Only to
        // the user's own file: the name is known ahead, and another account's file there would
        // slip its lines into the user's set, a pipe would hold the run for ever. The read, the
        // append and the rename hold the folder's set lock: two runs that both read the old file
        // would each rename their own over it, and one archive would be named by no set.
        const QByteArray leaf = target.mid(cut + 1);
        const int folder = ::open(folderName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        std::optional<SetFolderLock> lock(std::in_place);
        if (folder < 0 || !lock->take(folder)) {
            const int error = errno;
            lock.reset();
            if (folder >= 0) ::close(folder);
            ::unlink(temporary.constData());
            ::close(fd);
            report(runtimeErrorFromErrno(error));
            return false;
        }
        // Another account's file under the name is not the set file: the next free name, as an
        // archive takes one ("Backup…_1.bak"), is the set's. Something else of the user's there (a
        // link, a pipe) is replaced.
        QByteArray bytes;
        QByteArray name = leaf;
        bool fresh = false, chosen = false;
        int lookError = EEXIST;
        bool carried = false;
        NewFileRights carriedRights;
        // The first name another account holds: when every name is held, the words say whose.
        QByteArray held;
        uid_t holder = 0;
        const qsizetype dot = leaf.lastIndexOf('.');
        for (int n = 0; n < 1000 && !chosen; ++n) {
            name = n == 0 ? leaf : leaf.left(dot) + '_' + QByteArray::number(n) + leaf.mid(dot);
            struct stat st {};
            if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                fresh = chosen = errno == ENOENT;
                lookError = errno;
                break;
            }
            if (showsOwnedByUser(folder, st)) {
                chosen = true;
                const int old = S_ISREG(st.st_mode) ? ::openat(folder, name.constData(),
                                                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
                                                    : -1;
                QFile existing;
                if (old >= 0 && ::fstat(old, &st) == 0 && S_ISREG(st.st_mode) && showsOwnedByUser(old, st) &&
                    st.st_size <= kRestoreSetMostBytes &&
                    existing.open(old, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
                    bytes = existing.readAll();
                    // The file carried on keeps its rights, group and access list.
                    carriedRights = rightsOf(old);
                    carried = true;
                }
                if (old >= 0) ::close(old);
                break;
            }
            if (held.isEmpty()) {
                held = name;
                holder = st.st_uid;
            }
        }
        giveRights(fd, carried ? carriedRights : newFileRights(folderName));
        bytes += m_bytes;
        const char* p = bytes.constData();
        qsizetype left = bytes.size();
        int error = chosen ? 0 : lookError;
        while (left > 0 && error == 0) {
            const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                error = n < 0 ? errno : ENOSPC;
                break;
            }
            p += n;
            left -= n;
        }
        if (error == 0 && ::fsync(fd) != 0) error = errno;
        // Only the file written takes the set file's name: the temporary's name may hold another
        // account's file by now, which is not the program's to move or remove. A name found free
        // is taken only while it is: what appeared there meanwhile stays.
        const bool ours = nameHolds(temporary, fd);
        if (error == 0 && !ours) error = EEXIST;
        // The marks of the archives the file names learn its name before it takes it: a run
        // killed after the rename leaves marks whose archives the next run finds named.
        if (error == 0 && beforePlacing) beforePlacing(folderName + '/' + name);
        if (error == 0 && !renameWithFlags(AT_FDCWD, temporary.constData(), folder, name.constData(),
                                           fresh ? RENAME_NOREPLACE : 0))
            error = errno;
        if (error != 0 && ours) removeWhileHolds(temporary, fd);
        ::close(fd);
        lock.reset(); // lets the next run read what this one wrote
        ::close(folder);
        if (error != 0 && !chosen && lookError == EEXIST && !held.isEmpty()) {
            report(msgText(
                QStringLiteral("Alle ihre Namen bis '$0' sind belegt ($1)."),
                {QFile::decodeName(name), heldByText(QFile::decodeName(folderName + '/' + held), holder)}));
            return false;
        }
        if (error != 0) {
            report(runtimeErrorFromErrno(error));
            return false;
        }
        return true;
    }

private:
    // A set file refused (no room, another account's lock, a folder that cannot be written) is
    // no unexpected fault: the box says what stood in the way.
    void report(const RuntimeError& err) { report(err.description); }
    void report(const QString& why) {
        m_failure =
            msgText(QStringLiteral("Die Wiederherstellungsdatei '$0' kann nicht geschrieben werden: $1"),
                    {m_path, why});
        if (!m_quiet) showMessage(m_failure, msgCritical);
    }

public:
    // Why the last commit failed, in the words the box says.
    const QString& failureText() const { return m_failure; }
    const QString& path() const { return m_path; }
    // The file is to be written into folder instead, under its name.
    void moveInto(const QString& folder) {
        m_path = withoutTrailingSeparator(folder) + QLatin1Char('/') + QFileInfo(m_path).fileName();
    }

    // Runs once the file's name is chosen, just before the file takes it, with its path.
    std::function<void(const QByteArray& path)> beforePlacing;

private:
    QString m_path;
    QByteArray m_bytes;
    QString m_failure;
    bool m_quiet = false;
};

// The sets of a job, read whole before the databases close; false when the job has none.
bool readSets(qint32 jobKey, QList<BackupSet>& sets) {
    const dao::RecordsetPtr rs = globalDatabase->OpenRecordset(
        QStringLiteral("SELECT * FROM BACKUP WHERE JOBKEY=") + QString::number(jobKey), dao::dbOpenSnapshot);
    // Older databases lack ALLES: every copy set then copies all files.
    const bool hasAll = rs->fieldNames().contains(QStringLiteral("ALLES"), Qt::CaseInsensitive);
    while (!rs->isEOF()) {
        BackupSet set;
        set.name = CStrErrorless(rs->value(QStringLiteral("NAME"))).trimmed();
        set.source = CStrErrorless(rs->value(QStringLiteral("QUELLE"))).trimmed();
        set.mask = CStrErrorless(rs->value(QStringLiteral("DATEIEN"))).trimmed();
        set.target = CStrErrorless(rs->value(QStringLiteral("ZIEL"))).trimmed();
        set.zip = CBoolErrorless(rs->value(QStringLiteral("ZIP")));
        set.allFiles = hasAll ? CBoolErrorless(rs->value(QStringLiteral("ALLES"))) : true;
        set.withSubfolders = CBoolErrorless(rs->value(QStringLiteral("ORDNER")));
        sets.append(set);
        rs->MoveNext();
    }
    rs->Close();
    return !sets.isEmpty();
}

void stampJob(qint32 jobKey) {
    const dao::RecordsetPtr rs = globalDatabase->OpenRecordset(
        QStringLiteral("SELECT * FROM BACKUPJOBS WHERE [JOBKEY]=") + QString::number(jobKey),
        dao::dbOpenDynaset);
    if (!rs->isEOF()) {
        rs->Edit();
        rs->setValue(QStringLiteral("DATUM"), Variant::fromDate(dateFromQDateTime(currentDateTime())));
        rs->Update();
    }
    rs->Close();
}

// The name of an archive being written, held from before the first byte until the archive is
// whole (in a job: until the restore-set file names it): a mark (a locked temporary named after
// the archive) says to a later leftover sweep that the archive's name and temporaries belong to a
// running program, and an empty file made with O_EXCL holds the name itself, so two runs in one
// second, in one program or in two, never pick the same one. The mark comes first: a placeholder
// never stands without its mark. What the mark has seen is written into it as it happens, so
// that the sweep after a kill knows what the name holds: "R" once the name is the run's own (from
// then on, whatever stands under it is the run's placeholder or its archive), "S <path>" once the
// restore-set file that names the archive is about to take that path.
const QByteArray kReservedLine = QByteArrayLiteral("R");
const QByteArray kSetFileTag = QByteArrayLiteral("S ");

class ArchiveReservation {
public:
    ArchiveReservation() = default;
    ArchiveReservation(const ArchiveReservation&) = delete;
    ArchiveReservation& operator=(const ArchiveReservation&) = delete;
    ~ArchiveReservation() { release(false); }

    // The first of name, name_1, name_2 … (before ".zip") that is free in folder, taken; name is
    // set to it. False with errno when none could be taken.
    bool take(const QString& folder, QString& name) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const QString base = dot > 0 ? name.left(dot) : name;
        const QString ext = dot > 0 ? name.mid(dot) : QString();
        for (int n = 0; n < 100000; ++n) {
            const QString candidate = n == 0 ? name : base + QLatin1Char('_') + QString::number(n) + ext;
            const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + candidate);
            m_markFd = createLockedTemporary(path, &m_mark, 0600);
            if (m_markFd < 0) return false;
            const int fd = createPrivateFileAt(AT_FDCWD, path.constData(), O_WRONLY,
                                               newFileRights(QFile::encodeName(folder)));
            if (fd >= 0) {
                struct stat st {};
                if (::fstat(fd, &st) == 0) {
                    // Held open until released: its number stands while it is held, also on a
                    // file system that numbers its files anew as it likes (a FUSE mount).
                    m_heldFd = fd;
                    m_path = path;
                    m_dev = st.st_dev;
                    m_ino = st.st_ino;
                    name = candidate;
                    note(kReservedLine);
                    return true;
                }
                ::close(fd);
                ::unlink(path.constData());
            }
            const int error = fd >= 0 ? EIO : errno;
            dropMark();
            if (error != EEXIST) {
                errno = error;
                return false;
            }
            struct stat st {};
            if (m_held.isEmpty() && ::lstat(path.constData(), &st) == 0 && st.st_uid != ::geteuid()) {
                m_held = QFile::decodeName(path);
                m_holder = st.st_uid;
            }
            m_last = candidate;
        }
        errno = EEXIST;
        return false;
    }

    // When take found every name taken: the words naming the last name tried and the first one
    // another account holds; "" when none of them was another account's.
    QString allTakenWords() const {
        if (m_held.isEmpty()) return QString();
        return msgText(QStringLiteral("Alle Namen bis '$0' sind belegt ($1)."),
                       {m_last, heldByText(m_held, m_holder)});
    }

    // The archive is whole under its name: the placeholder is no longer the run's to remove; the
    // mark stays until release.
    void placed() {
        m_path.clear();
        if (m_heldFd >= 0) ::close(m_heldFd);
        m_heldFd = -1;
    }

    // Appends a line to the mark, on the disk before it returns.
    void note(const QByteArray& line) {
        if (m_markFd < 0) return;
        const QByteArray bytes = line + '\n';
        const off_t end = ::lseek(m_markFd, 0, SEEK_END);
        if (end >= 0 && ::pwrite(m_markFd, bytes.constData(), size_t(bytes.size()), end) == bytes.size())
            ::fsync(m_markFd);
    }

    // Ends the hold; without written the placeholder goes, when it is still the empty file made.
    void release(bool written) {
        if (!written && !m_path.isEmpty()) {
            struct stat st {};
            if (::lstat(m_path.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0 &&
                st.st_dev == m_dev && st.st_ino == m_ino)
                ::unlink(m_path.constData());
        }
        m_path.clear();
        if (m_heldFd >= 0) ::close(m_heldFd);
        m_heldFd = -1;
        dropMark();
    }

private:
    void dropMark() {
        if (m_markFd < 0) return;
        // Only the mark still held: a name another program put in its place stays.
        struct stat held {};
        struct stat named {};
        if (::fstat(m_markFd, &held) == 0 && ::lstat(m_mark.constData(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            ::unlink(m_mark.constData());
        ::close(m_markFd);
        m_markFd = -1;
    }

    QByteArray m_mark;
    int m_markFd = -1;
    QString m_held;
    uid_t m_holder = 0;
    QString m_last;
    QByteArray m_path;
    int m_heldFd = -1;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
};

// Whether a listed file is a database of the user's: the user's own, beginning as a database
// does. A journal beside anything else (another account may put one beside any file in a shared
// folder) says nothing.
bool isUsersDatabase(const zip::FileEntry& file) {
    struct stat st {};
    const int fd = zip::openEntry(file, &st);
    if (fd < 0) return false;
    static const char kHeader[] = "SQLite format 3";
    char head[sizeof kHeader] = {};
    const bool database = showsOwnedByUser(fd, st) && ::pread(fd, head, sizeof head, 0) == sizeof head &&
                          std::memcmp(head, kHeader, sizeof kHeader) == 0;
    ::close(fd);
    return database;
}

// A database among the set's files whose journal or write-ahead log is still there: another
// program holds it, or one was cut off while writing; its file alone would be a torn copy.
QString databaseInUse(const QString& source, const QString& mask, bool withSubfolders,
                      const QString& target) {
    QString local, localTarget;
    if (!localPath(source, local)) return QString();
    QStringList skip;
    if (localPath(target, localTarget)) skip.append(localTarget);
    QList<zip::FileEntry> files;
    zip::collectFiles(
        local, withSubfolders, [&mask](const QString& name) { return matchesFilePattern(name, mask); }, skip,
        files);
    // Only a journal of the user's own: another account may put an empty one beside the database.
    for (const zip::FileEntry& f : files)
        for (const char* suffix : {"-journal", "-wal"})
            if (isOwnFileAt(QFile::encodeName(f.path + QLatin1String(suffix))) && isUsersDatabase(f))
                return f.path;
    return QString();
}

// The folder a path names as the file system resolves it (links followed, "." and ".." taken),
// the part not yet made appended as written.
QString resolvedFolder(const QString& path) {
    QString local;
    if (!localPath(path, local)) return QString();
    QFileInfo info(QDir::cleanPath(QFileInfo(local).absoluteFilePath()));
    QStringList missing;
    while (!info.exists() && !info.isRoot()) {
        missing.prepend(info.fileName());
        const QString parent = info.absolutePath();
        if (parent == info.absoluteFilePath()) break;
        info = QFileInfo(parent);
    }
    QString folder = info.canonicalFilePath();
    if (folder.isEmpty()) folder = info.absoluteFilePath();
    for (const QString& part : missing)
        folder = QDir::cleanPath(folder + QLatin1Char('/') + part);
    return folder;
}

// Whether two paths name one folder; letter case counts where the file system counts it, and
// a folder reached through a link or another spelling is the same folder.
bool sameFolder(const QString& a, const QString& b) {
    const QString first = resolvedFolder(a);
    return !first.isEmpty() && first == resolvedFolder(b);
}

// Whether the abandoned mark (in the folder open as folderFd, whose path is folder) held the name
// of archive, and no restore-set file it was to be named in names it (see ArchiveReservation).
bool archiveUnnamed(int folderFd, const QByteArray& mark, const QByteArray& archive, const QString& folder) {
    const int fd = openWithoutWaiting(folderFd, mark.constData(), O_RDONLY | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st {};
    QByteArray bytes;
    if (::fstat(fd, &st) == 0 && isOwnSingleFile(fd, st) && st.st_size <= 65536) {
        bytes.resize(st.st_size);
        const ssize_t n = ::pread(fd, bytes.data(), size_t(bytes.size()), 0);
        bytes.resize(n < 0 ? 0 : n);
    }
    ::close(fd);
    const QList<QByteArray> lines = bytes.split('\n');
    if (!lines.contains(kReservedLine)) return false;
    const QString name = QFile::decodeName(archive);
    for (const QByteArray& line : lines) {
        if (!line.startsWith(kSetFileTag)) continue;
        const RestoreSet set = readRestoreSet(QFile::decodeName(line.mid(kSetFileTag.size())), false);
        for (const RestoreStep& step : set.steps)
            if (step.zip && step.file == name && sameFolder(step.folder, folder)) return false;
    }
    return true;
}

// Leftovers of a backup killed in folder: its locked temporaries (the restore-set file's and the
// marks of archives being written) that no running program holds; and, for each archive whose
// mark was found abandoned just now, what that run left of it: the temporaries libzip was
// writing ("NAME.XXXXXX") and the empty file that held the name. Nothing else: a user's file of
// that shape has no mark of ours, and a link or another account's file is never ours.
void removeBackupLeftovers(const QString& folder) {
    QString local;
    if (!localPath(folder, local)) return;
    static const QByteArray markTail = ".kivtmp-";
    static const QRegularExpression temporary(QStringLiteral("^[A-Za-z0-9]{6}$"));
    // An archive's leftovers go while the abandoned mark that names them is still there: a run
    // killed on the way leaves the mark, and the next run clears them then.
    removeAbandonedTemporaries(local, nullptr, {}, [&local](int folderFd, const char* markName) {
        // ".<archive>.kivtmp-XXXXXX"
        const auto archiveOf = [](const QByteArray& mark) {
            return mark.mid(1, mark.size() - 1 - markTail.size() - 6);
        };
        if (!isArchiveMarkName(markName)) return;
        const QByteArray mark(markName);
        const QByteArray archive = archiveOf(mark);
        // A listing of its own: the caller's is still being read.
        const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (listFd < 0) return;
        DIR* dir = ::fdopendir(listFd);
        if (!dir) {
            ::close(listFd);
            return;
        }
        QList<QByteArray> names;
        while (const dirent* entry = ::readdir(dir))
            names.append(QByteArray(entry->d_name));
        // Another mark of the same name may be a running program's that took the archive's name
        // again: the leftovers wait for the last of its marks.
        for (const QByteArray& name : std::as_const(names)) {
            if (name != mark && isLockedTemporaryName(name.constData()) && archiveOf(name) == archive) {
                ::closedir(dir);
                return;
            }
        }
        // A mark that held the archive's name: whatever of the user's stands there now is the
        // killed run's, whole or not, and is kept only when a restore-set file names it.
        // Through the sweeps' one way: each file looked at through a descriptor, and removed only
        // while its name still holds that file.
        if (archiveUnnamed(folderFd, mark, archive, local) &&
            removeOwnNamesAt(
                ::dirfd(dir), [&archive](const char* name) { return archive == name; },
                [](const char*, const struct stat& st) { return st.st_nlink == 1 && st.st_size > 0; }) > 0)
            writeLog(msgText(QStringLiteral("Fehler: Das Archiv '$0' einer abgebrochenen Datensicherung "
                                            "wurde entfernt, da keine Wiederherstellungsdatei es nennt!"),
                             {local + QLatin1Char('/') + QFile::decodeName(archive)}));
        removeOwnNamesAt(
            ::dirfd(dir),
            [&](const char* entry) {
                const QByteArray name(entry);
                return name == archive ||
                       (name.size() == archive.size() + 7 && name.startsWith(archive + '.') &&
                        temporary.match(QString::fromLatin1(name.mid(archive.size() + 1))).hasMatch());
            },
            [&archive](const char* name, const struct stat& st) {
                return st.st_nlink == 1 && (archive != name || st.st_size == 0);
            });
        ::closedir(dir);
    });
}

// Removes an archive this run wrote that no restore-set file will name: the restore list would
// never offer it and no later run would remove it. Only the user's own file there.
void removeUnnamedArchive(const QString& target, const QString& archive) {
    QString local;
    if (!localPath(target + QLatin1Char('/') + archive, local)) return;
    if (removeOwnFileAt(local))
        writeLog(msgText(QStringLiteral("Fehler: Das Archiv '$0' wurde wieder entfernt, da keine "
                                        "Wiederherstellungsdatei es nennen kann!"),
                         {local}));
}

bool runSetLogged(const QString& routine, const std::function<bool()>& body) {
    try {
        return body();
    } catch (...) {
        writeLog(errorLogLine(routine, currentFailure()));
        return false;
    }
}

} // namespace

QString comBackupAutoSection() {
    return QStringLiteral("AutoBackup\\") +
           QString::fromLatin1(
               callHook(hooks().uniqueDatabaseID, "uniqueDatabaseID", QString()).toUtf8().toHex().toUpper());
}

namespace {

// The settings group of the open database's backup; "" while no database is open or it gives no
// identity: then no folder is remembered, and none of another database is read.
QString restoreFolderSection() {
    if (!globalDatabase) return QString();
    try {
        return comBackupAutoSection();
    } catch (...) {
        writeLog(errorLogLine(QStringLiteral("comBackupRestoreFolder"), currentFailure()));
        return QString();
    }
}

void rememberRestoreFolderIn(const QString& section, const QString& folder) {
    if (!section.isEmpty() && !IsEmptyOrNull(folder))
        SaveSetting(app(), section, QStringLiteral("RestoreOrdner"), folder);
}

// A set of a job: an archive it writes keeps its mark in marks (see ArchiveReservation) until the
// job's restore-set file names it; without marks the mark goes once the archive is whole.
bool runSet(const QString& sourceFolder, const QString& fileMask, const QString& targetFolder, bool zip,
            bool allFiles, bool withSubfolders, QString& archiveName, const ZipProgress& progress,
            QWidget* statusBox, bool* incomplete, FilesCopyTally* copies,
            std::list<ArchiveReservation>* marks) {
    if (incomplete) *incomplete = false;
    if (copies) *copies = {};
    const QString source = withoutTrailingSeparator(sourceFolder);
    const QString target = withoutTrailingSeparator(targetFolder);
    const QString mask = fileMask.isEmpty() ? QStringLiteral("*.*") : fileMask;
    const QString pattern = source + QLatin1Char('/') + mask;

    // Checked before anything is made: a set that cannot run leaves no folder behind.
    if (!PathExists(source)) {
        writeLog(QStringLiteral("Fehler: Datensicherung '") + pattern + QStringLiteral("' nicht möglich!"));
        return false;
    }
    // "*" and "Bild*" name files as on Linux, where many have no dot; a plain name without a
    // dot or a wildcard was never a pattern.
    if (!mask.contains(QLatin1Char('.')) && !mask.contains(QLatin1Char('*')) &&
        !mask.contains(QLatin1Char('?'))) {
        writeLog(QStringLiteral("Fehler: Dateiangabe '") + mask + QStringLiteral("' nicht korrekt!"));
        return false;
    }
    if (sameFolder(source, target)) {
        writeLog(QStringLiteral("Fehler: Datensicherung in den Quell-Ordner '") + target +
                 QStringLiteral("' nicht möglich!"));
        return false;
    }
    if (!PathExists(target)) MakePath(target);
    if (!PathExists(target)) {
        writeLog(QStringLiteral("Fehler: Datensicherung in Ordner '") + target +
                 QStringLiteral("' nicht möglich!"));
        return false;
    }
    // Whoever may change the source or the target acts through the set: only with the user's trust.
    for (const QString& folder : {source, target}) {
        QString refusal;
        if (!comFolderTrust(folder, &refusal)) {
            writeLog(QStringLiteral("Fehler: ") + refusal);
            return false;
        }
    }
    // Every file of the set is listed and looked at for a journal beside it: thousands of files
    // take seconds, so the window keeps its turns meanwhile. A stop asked then ends the set here.
    QString busy;
    if (comRunInWorker(
            [&](const WorkerStop&) { busy = databaseInUse(source, mask, withSubfolders, target); })) {
        // A set that fails says why, whichever stop it was.
        writeLog(msgText(QStringLiteral("Die Datensicherung '$0' wurde abgebrochen."), {pattern}));
        return false;
    }
    if (!busy.isEmpty()) {
        // Who holds it, where the system tells; a journal left by a program that was killed has
        // no holder.
        const QString holder = dao::lockHolder(busy);
        writeLog(holder.isEmpty()
                     ? msgText(QStringLiteral("Fehler: Die Datenbank '$0' ist noch in Benutzung!"), {busy})
                     : msgText(QStringLiteral("Fehler: Die Datenbank '$0' ist noch in Benutzung durch $1!"),
                               {busy, holder}));
        return false;
    }
    writeLog(QStringLiteral("Datensicherung gestartet..."));
    writeLog(QStringLiteral(" - Quelle: '") + pattern + QLatin1Char('\''));
    writeLog(QStringLiteral(" - Ziel: '") + target + QLatin1Char('\''));

    if (zip) {
        removeBackupLeftovers(target);
        QString localTarget;
        ArchiveReservation own;
        ArchiveReservation& reservation = marks ? marks->emplace_back() : own;
        // The mark of an archive not written goes with it.
        const auto dropMark = [&] {
            if (marks) marks->pop_back();
        };
        if (!localPath(target, localTarget) || !reservation.take(localTarget, archiveName)) {
            const int number = errno;
            const QString taken = number == EEXIST ? reservation.allTakenWords() : QString();
            writeLog(msgText(QStringLiteral("Fehler: Im Ordner '$0' kann kein Archiv angelegt werden: $1"),
                             {target, taken.isEmpty() ? runtimeErrorFromErrno(number).description : taken}));
            dropMark();
            return false;
        }
        const QString archivePath = target + QLatin1Char('/') + archiveName;
        int leftOut = 0;
        qint32 count = 0;
        try {
            count = comZipFiles(pattern, archivePath, withSubfolders, progress, true, &leftOut);
        } catch (...) {
            reservation.release(false);
            dropMark();
            throw;
        }
        if (count > 0 && marks) {
            reservation.placed();
        } else {
            reservation.release(count > 0);
            if (count <= 0) dropMark();
        }
        if (count <= 0) return false;
        writeLog(QStringLiteral(" - Es ") + comBackupWereFor(count) + QLatin1Char(' ') +
                 comBackupFilesCount(count) + QStringLiteral(" gesichert."));
        if (leftOut > 0) {
            writeLog(msgText(QStringLiteral("Fehler: $0 Ordner $1 nicht gesichert (siehe oben)!"),
                             {leftOut, comBackupWereFor(leftOut)}));
            if (incomplete) *incomplete = true;
        }
        return true;
    }
    // Each copy answers 0 when nothing failed (the changed files' copy: the number of files it could
    // not copy).
    FilesCopyTally tally;
    const bool ok = allFiles
                        ? FilesCopy(pattern, target, withSubfolders, 0, &tally) == 0
                        : FilesCopyChanged(pattern, target, withSubfolders, statusBox, 0, 0, &tally) == 0;
    writeLog(QStringLiteral(" - Es ") + comBackupWereFor(tally.copied) + QLatin1Char(' ') +
             comBackupFilesCount(tally.copied) + QStringLiteral(" kopiert."));
    if (copies) *copies = tally;
    return ok && !tally.stopped;
}

} // namespace

bool comBackupRunSet(const QString& sourceFolder, const QString& fileMask, const QString& targetFolder,
                     bool zip, bool allFiles, bool withSubfolders, QString& archiveName,
                     const ZipProgress& progress, QWidget* statusBox, bool* incomplete,
                     FilesCopyTally* copies) {
    return runSet(sourceFolder, fileMask, targetFolder, zip, allFiles, withSubfolders, archiveName, progress,
                  statusBox, incomplete, copies, nullptr);
}

namespace {

// An Escape while the last archive was being finished: nothing was left to stop.
const QString kLateStop =
    QStringLiteral("Der Abbruch kam zu spät: Die Datensicherung war bereits abgeschlossen.");

QString keptCopiesWords(const QList<std::pair<QString, qint64>>& kept) {
    // One sentence a target folder: two copy sets into one folder are one word.
    QStringList folders;
    QHash<QString, qint64> counts;
    for (const auto& [folder, count] : kept) {
        if (!counts.contains(folder)) folders.append(folder);
        counts[folder] += count;
    }
    QString words;
    for (const QString& folder : std::as_const(folders))
        words += msgText(
            QStringLiteral(" Es $0 $1 in den Ordner '$2' kopiert; die kopierten Dateien bleiben "
                           "erhalten."),
            {comBackupWereFor(counts.value(folder)), comBackupFilesCount(counts.value(folder)), folder});
    return words;
}

} // namespace

bool comBackupRunJob(qint32 jobKey, const QString& jobName, QProgressBar* progressBar,
                     const BackupProgress& progress, QWidget* statusBox, QWidget* setNumberBox) {
    BackupBusy busy;
    if (!busy.taken()) return false;
    QList<BackupSet> sets;
    QString bakFolder;
    // Taken while the database is open: the database file's own set closes it for its copy.
    const QString restoreSection = restoreFolderSection();
    try {
        if (!globalDatabase) throw dao::DaoError(3420);
        if (!readSets(jobKey, sets)) {
            showMessage(QStringLiteral("In diesem Auftrag wurde noch kein Datensicherungssatz definiert!"),
                        msgInformation);
            return false;
        }
    } catch (...) {
        writeLog(errorLogLine(QStringLiteral("comBackupRunJob"), currentFailure()));
        return false;
    }
    bakFolder = expandPlaceholders(sets.first().target);
    if (!PathExists(bakFolder)) MakePath(bakFolder);
    if (!PathExists(bakFolder)) {
        showMessage(
            msgText(QStringLiteral("Der Ordner '$0' existiert nicht und konnte auch nicht erstellt werden!"),
                    {bakFolder}),
            msgInformation);
        return false;
    }
    // Asked while the databases are still open, before anything is written or removed: the
    // folder of the restore-set file and the sets' folders. A set in a folder the user does not
    // trust fails its turn below; without the restore-set file's folder nothing runs.
    {
        QString refusal;
        if (!comFolderTrust(bakFolder, &refusal)) {
            writeLog(QStringLiteral("Fehler: ") + refusal);
            showMessage(refusal, msgExclamation);
            return false;
        }
        QStringList told;
        for (const BackupSet& set : sets) {
            for (const QString& stored : {set.source, set.target}) {
                const QString folder = expandPlaceholdersWithoutCreating(stored);
                if (IsEmptyOrNull(folder) || comFolderTrust(folder, &refusal) || told.contains(refusal))
                    continue;
                told.append(refusal);
                showMessage(refusal, msgExclamation);
            }
        }
    }
    removeBackupLeftovers(bakFolder);

    // From here the databases are closed; whatever happens, they are opened again below.
    callHook(hooks().closeDatabases, "closeDatabases");
    bool failed = false;
    bool stopped = false;
    bool late = false;
    // Stopped after an archive was finished and named, before the next set began: nothing was
    // discarded.
    bool betweenSets = false;
    // The copy set under way when the job was stopped: its copied files stay (it has no archive to
    // discard), and the last word says so.
    std::optional<std::pair<QString, FilesCopyTally>> stoppedCopy;
    // The files the copy sets before the stop copied (target, count): they stay too, whichever
    // set was stopped, and the last word says so.
    QList<std::pair<QString, qint64>> keptCopies;
    // Escape stops the job: the archive being packed is dropped whole, the sets before it stay
    // named in the restore set file, and no set after it runs.
    std::optional<comBusyCancelScope> running(std::in_place);
    try {
        if (progressBar) {
            progressBar->setMinimum(0);
            progressBar->setMaximum(static_cast<int>(sets.size()) * 100);
            progressBar->setValue(0);
        }
        RestoreSetFile bak(withoutTrailingSeparator(bakFolder) + QStringLiteral("/Backup") + stamp() +
                           QStringLiteral(".bak"));
        bak.writeLines({QStringLiteral("[BackupDate]") + dateToText(todayAsDate()),
                        QStringLiteral("[BackupJob]") + jobName},
                       false);
        writeLog(QStringLiteral("===== Datensicherungsauftrag '") + jobName +
                 QStringLiteral("' gestartet ====="));
        int number = 0;
        // A run that packed no archive leaves no set file: it would list a restore of nothing.
        bool named = false;
        // The archives the set file names (target, name), removed again when it cannot be written.
        QList<std::pair<QString, QString>> archives;
        // Their marks, held until the set file names them (or they are removed): a run killed
        // before leaves marks by which the next run finds its archives named by no set file.
        std::list<ArchiveReservation> marks;
        bak.beforePlacing = [&marks](const QByteArray& path) {
            for (ArchiveReservation& mark : marks)
                mark.note(kSetFileTag + path);
        };
        for (const BackupSet& set : sets) {
            ++number;
            // A stop that reaches the turn before a set (the Escape of the set before, still on its
            // way) ends the job there: the set is not begun, so it has nothing to discard.
            if (running->pollCanceled()) {
                writeLog(QStringLiteral("===== Die Datensicherung wurde abgebrochen. ====="));
                failed = stopped = true;
                betweenSets = true;
                break;
            }
            // Only looked at here: a mistyped source must fail its set, not come into being, and a
            // target is made by the set once its checks passed.
            const QString source = expandPlaceholdersWithoutCreating(set.source);
            const QString target = expandPlaceholdersWithoutCreating(set.target);
            if (setNumberBox) setNumberBox->setProperty("text", QString::number(number));
            if (IsEmptyOrNull(source) || IsEmptyOrNull(target)) {
                // Skipped, but never in silence: the run is not whole.
                writeLog(msgText(QStringLiteral("Fehler: Der Datensicherungssatz '$0' hat keinen Quell- oder "
                                                "Ziel-Ordner und wurde nicht gesichert!"),
                                 {set.name}));
                failed = true;
                continue;
            }
            writeLog(QStringLiteral("*** Datensicherungssatz '") + set.name + QStringLiteral("' ..."));
            QString archive = QStringLiteral("Backup") + stamp() + QStringLiteral(".zip");
            const ZipProgress percent = [&progress, number](int p) {
                if (progress) progress(number, p);
            };
            bool incomplete = false;
            bool finished = false;
            FilesCopyTally copies;
            const bool ok = runSetLogged(QStringLiteral("comBackupRunSet"), [&] {
                return runSet(source, set.mask, target, set.zip, set.allFiles, set.withSubfolders, archive,
                              percent, statusBox, &incomplete, &copies, &marks);
            });
            // An archive that left folders out is still restorable: named, and the run told as
            // not whole.
            if (incomplete) failed = true;
            if (!ok) {
                failed = true;
            } else if (set.zip &&
                       !bak.writeLines(
                           {QStringLiteral("[Step]") + set.name, QStringLiteral("[Source]") + set.source,
                            QStringLiteral("[Target]") + target, QStringLiteral("[zipFile]") + archive})) {
                // A restore could not read the names back; the archive alone is no restorable set.
                writeLog(msgText(QStringLiteral("Fehler: Der Datensicherungssatz '$0' kann nicht in die "
                                                "Wiederherstellungsdatei eingetragen werden: Sein Name oder "
                                                "seine Ordner enthalten Zeichen außerhalb von Windows-1252!"),
                                 {set.name}));
                removeUnnamedArchive(target, archive);
                marks.pop_back();
                failed = true;
            } else if (set.zip) {
                named = true;
                archives.append({target, archive});
                finished = true;
            }
            if (progressBar) progressBar->setValue(number * 100);
            // A stop that came while the last archive was being finished (its last write, its
            // rename) stopped nothing: that archive is whole and named, the job is done.
            if (finished && number == static_cast<int>(sets.size()) && running->canceled()) {
                late = true;
                break;
            }
            if (running->canceled()) {
                writeLog(QStringLiteral("===== Die Datensicherung wurde abgebrochen. ====="));
                failed = stopped = true;
                if (!set.zip) stoppedCopy.emplace(target, copies);
                betweenSets = finished;
                break;
            }
            if (!set.zip && copies.copied > 0) keptCopies.append({target, copies.copied});
        }
        writeLog(QStringLiteral("===== Datensicherungsauftrag '") + jobName +
                 QStringLiteral("' beendet ====="));
        if (named && !bak.commit(true)) {
            failed = true;
            late = false;
            // The archives written are whole: the set file beside one of them (a stick full or
            // pulled out under the first set's folder) keeps them restorable rather than lost.
            QString said = bak.failureText();
            QString placedIn;
            for (const auto& [folder, archive] : std::as_const(archives)) {
                if (sameFolder(folder, bakFolder) || sameFolder(folder, QFileInfo(bak.path()).absolutePath()))
                    continue;
                bak.moveInto(folder);
                if (bak.commit(true)) {
                    placedIn = folder;
                    break;
                }
            }
            if (placedIn.isEmpty()) {
                for (const auto& [folder, archive] : std::as_const(archives))
                    removeUnnamedArchive(folder, archive);
            } else {
                // The refusal's reason may end without a stop: the next sentence must not run on.
                if (!said.endsWith(QLatin1Char('.')) && !said.endsWith(QLatin1Char('!')) &&
                    !said.endsWith(QLatin1Char('?')))
                    said += QLatin1Char('.');
                said +=
                    msgText(QStringLiteral(" Sie wurde stattdessen als '$0' neben die Archive geschrieben, "
                                           "die erhalten bleiben."),
                            {bak.path()});
                rememberRestoreFolderIn(restoreSection, placedIn);
            }
            showMessage(said, msgCritical);
        } else if (named) {
            rememberRestoreFolderIn(restoreSection, bakFolder);
        }
        if (late) writeLog(kLateStop);
        if (progressBar) progressBar->setValue(progressBar->maximum());
    } catch (...) {
        writeLog(errorLogLine(QStringLiteral("comBackupRunJob"), currentFailure()));
        failed = true;
    }

    running.reset();
    {
        // Opened again also when the program is being ended: its exit work needs them.
        const comBusyCancelScope::RunsWhole reopening;
        if (callHook(hooks().openDatabases, "openDatabases", false) && globalDatabase) {
            // Stamped also when sets failed: DATUM records the last run.
            try {
                stampJob(jobKey);
            } catch (...) {
                writeLog(errorLogLine(QStringLiteral("comBackupRunJob"), currentFailure()));
            }
        } else {
            writeLog(msgText(
                QStringLiteral("Fehler: Nach der Datensicherung '$0' konnte die Datenbank nicht wieder "
                               "geöffnet werden; der Zeitpunkt der Datensicherung wurde nicht gespeichert!"),
                {jobName}));
        }
    }

    if (stopped) {
        // What the stop discarded, then every copy set's files that stay where they were copied.
        QString word;
        if (stoppedCopy) {
            word = QStringLiteral("Die Datensicherung wurde abgebrochen.");
            keptCopies.append({stoppedCopy->first, stoppedCopy->second.copied});
        } else if (betweenSets) {
            word = QStringLiteral("Die Datensicherung wurde abgebrochen. Die fertigen Archive bleiben "
                                  "erhalten, die übrigen Datensicherungssätze wurden nicht gesichert.");
        } else {
            word = QStringLiteral("Die Datensicherung wurde abgebrochen. Das begonnene Archiv wurde "
                                  "verworfen, die älteren Archive bleiben erhalten.");
        }
        showMessage(word + keptCopiesWords(keptCopies), msgExclamation);
    } else if (failed) {
        if (askYesNo(
                (late ? kLateStop + QStringLiteral("\r\n") : QString()) +
                    QStringLiteral("Die Datensicherung war zumindest teilweise fehlerhaft. Soll die Logdatei "
                                   "angezeigt werden?"),
                7) &&
            generalLog)
            generalLog->EditLog();
    } else if (progressBar) {
        showMessage((late ? kLateStop + QStringLiteral("\r\n") : QString()) +
                        QStringLiteral("Die Datensicherung wurde erfolgreich durchgeführt!"),
                    msgInformation);
    } else if (late) {
        showMessage(kLateStop, msgInformation);
    }
    return !failed;
}

QString comBackupFilesCount(qint64 count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" Datei") : QStringLiteral(" Dateien"));
}

QString comBackupWereFor(qint64 count) {
    return count == 1 ? QStringLiteral("wurde") : QStringLiteral("wurden");
}

QString comBackupRestoreFolder() {
    const QString fallback = expandPlaceholdersWithoutCreating(QStringLiteral("[Kartei]\\Backup"));
    const QString section = restoreFolderSection();
    if (section.isEmpty()) return fallback;
    QString last = GetSetting(app(), section, QStringLiteral("RestoreOrdner"), QString());
    while (last.size() > 1 && (last.endsWith(QLatin1Char('/')) || last.endsWith(QLatin1Char('\\'))))
        last.chop(1);
    QString local;
    if (IsEmptyOrNull(last) || !localPath(last, local) || !QFileInfo(local).isDir()) return fallback;
    return last;
}

void comBackupRememberRestoreFolder(const QString& folder) {
    rememberRestoreFolderIn(restoreFolderSection(), folder);
}

bool comBackupAddToRestoreSet(const QString& path, const QStringList& lines) {
    RestoreSetFile file(path);
    file.writeLines(lines, false);
    return file.commit();
}

namespace {

bool deleteRows(const QStringList& statements) {
    if (!askYesNo(QStringLiteral("Soll der aktuell markierte Eintrag wirklich gelöscht werden?"), 7))
        return false;
    try {
        if (!globalDatabase) throw dao::DaoError(3420);
        dao::WriteTransaction transaction;
        for (const QString& sql : statements)
            globalDatabase->Execute(sql, dao::dbFailOnError);
        transaction.commit();
        return true;
    } catch (...) {
        const RuntimeError error = currentFailure();
        showMessage(msgText(QStringLiteral("Fehler beim Löschen: '$0'"), {error.description}), msgCritical);
        return false;
    }
}

} // namespace

bool comBackupDeleteSet(qint32 setKey) {
    return deleteRows({QStringLiteral("DELETE FROM BACKUP WHERE [BAKKEY]=") + QString::number(setKey)});
}

bool comBackupDeleteJob(qint32 jobKey) {
    return deleteRows({QStringLiteral("DELETE FROM BACKUP WHERE [JOBKEY]=") + QString::number(jobKey),
                       QStringLiteral("DELETE FROM BACKUPJOBS WHERE [JOBKEY]=") + QString::number(jobKey)});
}

namespace {

void runAutoBackup() {
    if (getPropertyBool(QStringLiteral("AutoBackup"), false)) {
        DeleteSetting(app(), QStringLiteral("Eigenschaften"), QStringLiteral("AutoBackup"));
        comBackupAutoActive(1);
    }
    if (!comBackupAutoActive(-1)) return;
    const QString section = comBackupAutoSection();
    const qint64 today = QDate(1899, 12, 30).daysTo(currentDate());
    const qint64 last = CLngErrorless(
        GetSetting(app(), section, QStringLiteral("LastBackupDate"), QString::number(today - 1)));
    const bool eachStop = GetSettingBool(app(), section, QStringLiteral("EachStop"), false);
    if (last >= today && !eachStop) return;

    const qint32 job = comBackupAutoJob();
    if (DCount(QStringLiteral("SELECT * FROM BACKUP WHERE JOBKEY=") + QString::number(job), globalDatabase) ==
        0) {
        comBackupAutoActive(0);
        return;
    }
    bool ok = false;
    {
        comProgressIndicatorLayout(QStringLiteral("0"), QString());
        comProgressIndicatorStart(QStringLiteral("Automatische Datensicherung..."), 0, false, false,
                                  FindForm(QStringLiteral("kivMain")), 100, QString());
        ProgressIndicatorGuard guard;
        comProgressIndicatorSetText(0, msgText(QStringLiteral("Die automatische Datensicherung läuft...")) +
                                           QStringLiteral("   ") +
                                           msgText(QStringLiteral("Bitte warten...")));
        ok = comBackupRunJob(job, QStringLiteral("Automatische Datensicherung"));
    }
    // Kept only after a whole run, so a failed or unfinished one is tried again at the next exit.
    if (ok) SaveSetting(app(), section, QStringLiteral("LastBackupDate"), QString::number(today));
}

} // namespace

void comBackupAuto() {
    // Runs while the program ends: a failure (a database that cannot be written has no identity
    // to name the settings by) is logged, and the program still ends.
    try {
        runAutoBackup();
    } catch (...) {
        writeLog(errorLogLine(QStringLiteral("comBackupAuto"), currentFailure()));
    }
}

bool comBackupAutoActive(int mode) {
    const QString section = comBackupAutoSection();
    if (mode < 0) return GetSettingBool(app(), section, QStringLiteral("IsActive"), false);
    SaveSettingBool(app(), section, QStringLiteral("IsActive"), mode == 1);
    return mode == 1;
}

qint32 comBackupAutoJob() {
    const QString section = comBackupAutoSection();
    const qint32 job = CLngErrorless(GetSetting(app(), section, QStringLiteral("Job"), QStringLiteral("0")));
    const qint32 older = CLngErrorless(
        GetSetting(app(), QStringLiteral("Global"), QStringLiteral("AutoBackupJob"), QStringLiteral("0")));
    if (job != 0 || older <= 0) return job;
    SaveSetting(app(), QStringLiteral("Global"), QStringLiteral("AutoBackupJob"), QStringLiteral("0"));
    DeleteSetting(app(), QStringLiteral("Global"), QStringLiteral("AutoBackupJob"));
    DeleteSetting(app(), QStringLiteral("Global"), QStringLiteral("AutoBackupDate"));
    DeleteSetting(app(), QStringLiteral("Eigenschaften"), QStringLiteral("AutoBackup"));
    SaveSetting(app(), section, QStringLiteral("Job"), QString::number(older));
    return older;
}

} // namespace kivra
