#include "backup/comBackup.h"

#include "backup/comRestoreRecovery.h"
#include "backup/comRestoreTransaction.h"

#include "common/comBusyCancelScope.h"
#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comFileHandling.h"
#include "common/comFolderTrust.h"
#include "common/comFolders.h"
#include "common/comHooks.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "common/comSystemError.h"
#include "platform/dao/Database.h"
#include "platform/dao/OwnFilesVfs.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/variant/comCodepage.h"
#include "platform/variant/comFileSystemKinds.h"
#include "platform/zip/FolderWalk.h"
#include "shell_ui/comProgressIndicator.h"
#include "shell_ui/comSelectDialogs.h"
#include "shell_ui/comWorkerRun.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QWidget>
#include <algorithm>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace kivra {

namespace {

bool tellUnrecordedRestore(const QString& folder);

const QString kDatabaseName = QStringLiteral("kivra.mdb");

bool lineKey(const QString& line, const char* key, QString& value) {
    const QLatin1String k(key);
    if (!line.startsWith(k)) return false;
    value = line.mid(k.size()).trimmed();
    return true;
}

QString inFolder(const QString& folder, const QString& name) {
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))) return folder + name;
    return folder + QLatin1Char('/') + name;
}

// The absolute, cleaned form of a folder or file, for telling whether two name the same.
QString plainPath(const QString& path) {
    QString local;
    if (!localPath(path, local)) return QString();
    return QDir::cleanPath(QFileInfo(local).absoluteFilePath());
}

// A file name of a copy step names one file of its folders: no folder part, nothing leading up.
bool isPlainFileName(const QString& name) {
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           name != QLatin1String(".") && name != QLatin1String("..");
}

// A journal or write-ahead log beside a database belongs to the database it was written for:
// restored next to another one (the open one above all) it would be played into that one.
bool isJournalName(const QString& name) {
    for (const char* suffix : dao::kCompanionEndings)
        if (name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive)) return true;
    return false;
}

// Whether path names a log file this program has open: replaced, its later lines would go to the
// file taken away, and its lock with it.
bool isRunningLog(const QString& path) {
    for (const comLogFile* log : {generalLog, traceLog})
        if (log && !log->filename().isEmpty() && sameFileOnDisk(path, log->filename())) return true;
    return false;
}

void logRunningLogKept(const QString& path) {
    writeLog(msgText(
        QStringLiteral("Die Logdatei '$0' des laufenden Programms wird nicht wiederhergestellt."), {path}));
}

// True when the file opens as a database of ours (it holds the person table) and passes the
// quick check; id gets its identity ("" when it has none). Any SQLite file passes the check, and
// one of another program put in place would leave the folder without persons. Runs on a thread
// of its own with its own connection.
bool quickCheck(const QString& path, QString& id) {
    dao::Workspace workspace;
    const dao::DatabasePtr db = workspace.OpenDatabase(path, false, true);
    const dao::RecordsetPtr rs =
        db->OpenRecordset(QStringLiteral("PRAGMA quick_check"), dao::dbOpenSnapshot, dao::dbReadOnly);
    const bool ok = !rs->isEOF() &&
                    rs->value(QStringLiteral("quick_check")).toString() == QLatin1String("ok") &&
                    db->HasTable(QStringLiteral("PERSONEN"));
    rs->Close();
    if (ok) {
        try {
            id = DLookUp(QStringLiteral("VALUE"),
                         QStringLiteral("SELECT [VALUE] FROM OPTIONEN WHERE [TAG]='UniqueDatabaseID'"), db,
                         QString())
                     .toString()
                     .trimmed();
        } catch (...) {
            // A database without options has no identity.
        }
    }
    db->Close();
    return ok;
}

bool checkDatabase(const QString& path, QString& id) {
    id.clear();
    bool ok = false;
    try {
        // The quick check reads the whole file, seconds for a large one: the window keeps its turns.
        comRunInWorker([&](const WorkerStop&) { ok = quickCheck(path, id); });
    } catch (...) {
        writeTrace(errorLogLine(QStringLiteral("comBackupRestore"), currentFailure(),
                                QStringLiteral(" bei '") + path + QLatin1Char('\'')));
        id.clear();
        return false;
    }
    return ok;
}

bool isDatabaseName(const QString& name, const QString& dbName) {
    return !dbName.isEmpty() && name == dbName;
}

// Another spelling of the database's name: on a file system that does not tell cases apart (a
// stick, a network share) it is the database, which would be replaced without being checked.
bool isDatabaseSpelling(const QString& name, const QString& dbName) {
    if (dbName.isEmpty() || name == dbName || name.compare(dbName, Qt::CaseInsensitive) != 0) return false;
    writeLog(
        msgText(QStringLiteral("Fehler: Die Datei '$0' wird nicht wiederhergestellt: Sie trägt den Namen "
                               "der Datenbank '$1' in anderer Schreibweise!"),
                {name, dbName}));
    return true;
}

// The restore's own staging folders are named so at any depth; a file brought in under that
// name would be taken for the bookkeeping of a restore. In any case: on a file system that does
// not tell cases apart (a stick, a network share) another spelling names the same folder.
bool isStagingPath(const QString& relative) {
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    const QStringList parts = relative.split(separators);
    return std::any_of(parts.begin(), parts.end(),
                       [](const QString& part) { return isRestoreStagingName(part); });
}

void logStagingEntry(const QString& name, const QString& from) {
    writeLog(
        msgText(QStringLiteral("Fehler: Der Eintrag '$0' aus '$1' wird nicht wiederhergestellt: '$2' ist "
                               "der Name der Ablage der Daten-Wiederherstellung!"),
                {name, from, restoreStagingName()}));
}

// The file a path names once every symbolic link on it is followed (a missing file at the end
// included); "" when the links lead in a circle or cannot be read, or when one is another
// account's: whoever may write into the data folder could have put it in the database's place
// to have the restore replace a file of the user's elsewhere.
QString followLinks(const QString& path) {
    QString current = QFileInfo(path).absoluteFilePath();
    for (int hops = 0; hops < 40; ++hops) {
        const QByteArray bytes = QFile::encodeName(current);
        struct stat st {};
        if (::lstat(bytes.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return QDir::cleanPath(current);
        if (st.st_uid != ::geteuid() && st.st_uid != 0) return QString();
        QByteArray link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(bytes.constData(), link.data(), static_cast<size_t>(link.size()));
        if (n < 0 || n >= link.size()) return QString();
        link.truncate(n);
        const QString to = QFile::decodeName(link);
        // A relative link goes on from the folder the link lies in as the system finds it: ".."
        // in it leads out of that folder, not out of a link on the way to it.
        QString folder = QFileInfo(current).absolutePath();
        if (char* real = ::realpath(QFile::encodeName(folder).constData(), nullptr)) {
            folder = QFile::decodeName(real);
            std::free(real);
        }
        current =
            QFileInfo(QDir::isAbsolutePath(to) ? to : folder + QLatin1Char('/') + to).absoluteFilePath();
    }
    return QString();
}

// Copies a staged file (the program's own, in its staging folder, open as fd) to another
// staging folder, its rights given to the copy through the copy's descriptor; false (traced)
// when it cannot. The copy (a database of gigabytes) runs beside the window; a stop asked
// meanwhile is the restore's to look at once it is done.
bool copyStaged(int fd, const QString& staged, const QString& into) {
    try {
        if (fd < 0) throw RuntimeException(runtimeErrorFromErrno(errno));
        FileCopyOpenedBeside(fd, staged, into, [] {
            comBusyCancelScope::letEventsRun();
            return false;
        });
    } catch (...) {
        writeTrace(errorLogLine(QStringLiteral("comBackupRestore"), currentFailure(),
                                QStringLiteral(" bei '") + into + QLatin1Char('\'')));
        return false;
    }
    return true;
}

// The folder dir is open on by the path the system knows it under (no link on it); "" when the
// system cannot tell.
QString realFolderPath(int dir) {
    char path[PATH_MAX];
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(dir);
    const ssize_t n = ::readlink(self.constData(), path, sizeof path - 1);
    if (n <= 0 || path[0] != '/') return QString();
    return QFile::decodeName(QByteArray(path, n));
}

// Where a file of a step goes below root, its way walked as the backup's walk read it: a folder
// on the way may be the user's own link to a folder of his own (the walk's own rule), which is
// entered, so that the file comes back where the backup found it; another account's link, a
// link to another account's folder, a file on the way or a folder in the file's place blocks
// it. A file behind a link lands in the folder the link leads to, named by its real path: the
// restore moves and undoes it there without following any link.
struct Landing {
    QString blocked;  // what stands in the way; "" when nothing does
    QString folder;   // the folder the rest of the way starts from: root, or where a link led
    QString rest;     // the names from there, no link on their way
    zip::FolderId id; // of the folder a link led to
    qint64 room = -1; // the bytes free in the file system of the folder a link led to
    QString target() const { return folder + QLatin1Char('/') + rest; }
};

Landing landingOf(const QString& root, const QString& relative) {
    Landing landing{QString(), root, relative};
    zip::Fd at(zip::openFolderOwnWay(QFile::encodeName(root)));
    if (!at.ok()) return landing; // the staging of root tells why
    QString rootReal;
    QString path = root;
    const QStringList parts = relative.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QByteArray name = QFile::encodeName(parts.at(i));
        path += QLatin1Char('/') + parts.at(i);
        struct stat st {};
        // Missing: the rest of the way is made by the restore, as real folders.
        if (::fstatat(at.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return landing;
        if (i + 1 == parts.size()) {
            if (S_ISDIR(st.st_mode)) landing.blocked = path;
            return landing;
        }
        if (S_ISDIR(st.st_mode)) {
            at = zip::Fd(
                ::openat(at.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        } else if (S_ISLNK(st.st_mode)) {
            at = zip::Fd(zip::openSubfolder(at.get(), name, true));
            const QString real = at.ok() ? realFolderPath(at.get()) : QString();
            if (real.isEmpty()) {
                landing.blocked = path;
                return landing;
            }
            if (rootReal.isEmpty()) {
                const zip::Fd top(zip::openFolderOwnWay(QFile::encodeName(root)));
                rootReal = top.ok() ? realFolderPath(top.get()) : QString();
            }
            const QString below = parts.mid(i + 1).join(QLatin1Char('/'));
            // A link to a folder inside root keeps the file in root's staging: its way named
            // without the link.
            if (!rootReal.isEmpty() && (real == rootReal || real.startsWith(rootReal + QLatin1Char('/')))) {
                landing.folder = root;
                landing.rest =
                    (real == rootReal ? QString() : real.mid(rootReal.size() + 1) + QLatin1Char('/')) + below;
            } else {
                struct stat reached {};
                if (::fstat(at.get(), &reached) != 0) {
                    landing.blocked = path;
                    return landing;
                }
                landing.folder = real;
                landing.rest = below;
                landing.id = {reached.st_dev, reached.st_ino};
                landing.room = zip::freeSpaceAt(at.get());
            }
        } else {
            landing.blocked = path;
            return landing;
        }
        if (!at.ok()) {
            landing.blocked = path;
            return landing;
        }
    }
    return landing;
}

// A folder an archive's entries land in whose file system lacks the room they need there.
struct RoomShort {
    QString folder;
    qint64 need = 0;
    qint64 room = 0;
};

// Whether the entries of archive, with the sizes they declare, fit where they land below root:
// every entry is unpacked into root's staging folder first, so root's file system needs room for
// all of them (beside the files they replace, which stay until the end); an entry behind the
// user's link to a folder on another file system is copied on into a staging folder there, so
// that file system needs room for those entries again. Where a folder lies is read through the
// descriptors the walk of each entry's way opens. Empty when all fit, or when the archive or a
// figure cannot be read (the unpacking then tells).
std::optional<RoomShort> roomShort(const QString& archive, const QString& root) {
    QList<zip::DeclaredEntry> entries;
    if (!zip::declaredEntries(archive, entries)) return std::nullopt;
    const zip::Fd top(zip::openFolderOwnWay(QFile::encodeName(root)));
    struct stat rootStat {};
    if (!top.ok() || ::fstat(top.get(), &rootStat) != 0) return std::nullopt;
    struct Need {
        QString folder;
        qint64 need = 0;
        qint64 room = -1;
    };
    QList<std::pair<dev_t, Need>> needs{{rootStat.st_dev, {root, 0, zip::freeSpaceAt(top.get())}}};
    // The entries of one folder land alike: its way is walked once.
    QHash<QString, Landing> landings;
    for (const zip::DeclaredEntry& entry : std::as_const(entries)) {
        needs.first().second.need += entry.size;
        const qsizetype slash = entry.name.lastIndexOf(QLatin1Char('/'));
        if (slash < 0) continue;
        const QString folder = entry.name.left(slash);
        auto found = landings.constFind(folder);
        if (found == landings.cend()) found = landings.insert(folder, landingOf(root, entry.name));
        const Landing& landing = found.value();
        if (!landing.blocked.isEmpty() || landing.folder == root || landing.id.dev == rootStat.st_dev)
            continue;
        const auto same = std::find_if(needs.begin(), needs.end(),
                                       [&landing](const auto& n) { return n.first == landing.id.dev; });
        if (same != needs.end())
            same->second.need += entry.size;
        else
            needs.append({landing.id.dev, {landing.folder, entry.size, landing.room}});
    }
    for (const auto& [dev, n] : std::as_const(needs))
        if (n.room >= 0 && n.need > n.room) return RoomShort{n.folder, n.need, n.room};
    return std::nullopt;
}

// Moves the staged file relative of the staging folder from into the staging folder to as
// rest, making its folders there; a copy through the descriptor where the two lie on different
// file systems. False when it could not be moved (the staged file stays for the cleanup).
bool moveStaged(int from, const QString& fromPath, const QString& relative, int to, const QString& toPath,
                const QString& rest) {
    const auto openWay = [](int dir, const QStringList& parts, bool create) {
        zip::Fd at(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
        for (qsizetype i = 0; at.ok() && i + 1 < parts.size(); ++i) {
            const QByteArray name = QFile::encodeName(parts.at(i));
            if (create && ::mkdirat(at.get(), name.constData(), 0700) != 0 && errno != EEXIST)
                return zip::Fd();
            at = zip::Fd(
                ::openat(at.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        }
        return at;
    };
    const QStringList fromParts = relative.split(QLatin1Char('/'));
    const QStringList toParts = rest.split(QLatin1Char('/'));
    const zip::Fd source = openWay(from, fromParts, false);
    const zip::Fd target = openWay(to, toParts, true);
    if (!source.ok() || !target.ok()) return false;
    const QByteArray fromName = QFile::encodeName(fromParts.last());
    const QByteArray toName = QFile::encodeName(toParts.last());
    if (::renameat(source.get(), fromName.constData(), target.get(), toName.constData()) == 0) return true;
    if (errno != EXDEV) return false;
    const zip::Fd file(
        ::openat(source.get(), fromName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!copyStaged(file.get(), fromPath + QLatin1Char('/') + relative, toPath + QLatin1Char('/') + rest))
        return false;
    ::unlinkat(source.get(), fromName.constData(), 0);
    return true;
}

// The bytes of a regular file of the user's own, opened without following a link and without
// waiting on a pipe; false when it is anything else or holds more than most bytes.
bool readOwnFile(const QString& local, qint64 most, QByteArray& bytes) {
    bytes.clear();
    const zip::Fd fd(
        ::open(QFile::encodeName(local).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd.ok() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || !showsOwnedByUser(fd.get(), st) ||
        st.st_size > most)
        return false;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (bytes.size() + n > most) return false;
        bytes.append(buffer, n);
    }
}

// The restore's state while the databases are closed. Every step is staged first; the files go
// into place together at the end, or none of them.
struct RestoreRun {
    QString job;
    QString dataFolder;   // the open data folder, cleaned
    QString databasePath; // its database, cleaned
    QString openId;       // the open database's identity, read before closing
    qint16 mode = 0;
    bool incomplete = false;
    QString candidate;      // the staged database that is to replace the open one
    QString databaseTarget; // the file the open database's name leads to through its links
    RestoreTransaction* transaction = nullptr;
    // The restore's own scope: an Escape in any of its turns, its helpers' included, is its stop.
    const comBusyCancelScope* running = nullptr;
    // What was to be put in place and could not be (a file, or an archive or folder whose files
    // all stayed out), in the order met: the end of the restore names them.
    QStringList leftOut;
    // The staging folders beside the folders the user's links lead to, by those folders.
    QHash<QString, QString> linkedStages;

    // The files that stayed out because they are the open database under another name: the
    // database came back under its own, and the end names each of them.
    QStringList databaseAliases;
    // The mode each staged file holds in the backup, by its staged path.
    QHash<QString, unsigned> entryModes;
    int entryModeOf(const QString& staged) const {
        const auto found = entryModes.constFind(staged);
        return found == entryModes.cend() ? -1 : static_cast<int>(found.value());
    }

    // The old paths of the open data folder a set named (a stick back under another mount
    // point, a folder moved), each with the folder it was restored into ("" where the user said
    // no): asked once per restore.
    QHash<QString, QString> movedFolders;

    // A step's folder as it is to be restored into: where it is missing and lies at or below a
    // missing folder of the open data folder's name, the user is asked whether that is the open
    // data folder under its old path; then the open one takes its place. The database's identity
    // is checked as for any set (one of another data base is asked about again).
    QString relocated(const QString& source) {
        if (source.isEmpty() || PathExists(source)) return source;
        const QString name = QFileInfo(dataFolder).fileName();
        for (QString at = QDir::cleanPath(source); !at.isEmpty() && at != QLatin1String("/");
             at = QFileInfo(at).path()) {
            if (QFileInfo(at).fileName() != name || at == QDir::cleanPath(dataFolder) || PathExists(at))
                continue;
            if (!movedFolders.contains(at)) {
                const bool same =
                    askYesNo(msgText(QStringLiteral(
                                         "Der Ordner '$0', aus dem der Datensicherungssatz stammt, ist nicht "
                                         "vorhanden. Der geöffnete Datenordner '$1' trägt denselben Namen: "
                                         "Sind es dieselben Daten unter einem anderen Pfad (etwa ein "
                                         "USB-Stick, der nun unter einem anderen Namen eingebunden ist, oder "
                                         "ein verschobener Ordner)?\r\n\r\nSoll in den Ordner '$1' "
                                         "wiederhergestellt werden?"),
                                     {at, dataFolder}),
                             7);
                movedFolders.insert(at, same ? dataFolder : QString());
                if (same)
                    writeLog(msgText(QStringLiteral("Der Ordner '$0' des Datensicherungssatzes wird in den "
                                                    "geöffneten Datenordner '$1' wiederhergestellt."),
                                     {at, dataFolder}));
            }
            const QString into = movedFolders.value(at);
            return into.isEmpty() ? source : into + source.mid(at.size());
        }
        return source;
    }

    void missed(const QString& what) {
        if (!leftOut.contains(what)) leftOut.append(what);
    }

    // The user stopped the restore: what is staged is dropped, nothing goes into place.
    bool stopped() const { return running && running->canceled(); }

    // The name of the open database relative to a folder being restored into, "" when it does
    // not lie below it.
    QString databaseNameBelow(const QString& folder) const {
        const QString root = plainPath(folder);
        if (root.isEmpty() || databasePath.isEmpty()) return QString();
        const QString relative = QDir(root).relativeFilePath(databasePath);
        if (relative.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(relative)) return QString();
        return relative;
    }

    // Whether target is the open database under another name (a link on the way to it, or one
    // through a folder link the backup followed): put in place there, it would take the
    // database's place unchecked, or cut its link. The database comes back under its own name.
    bool isDatabaseElsewhere(const QString& target) {
        if (databaseTarget.isEmpty() || !sameFileOnDisk(target, databaseTarget)) return false;
        writeLog(msgText(QStringLiteral("Die Datei '$0' ist die Datenbank unter einem anderen Namen und wird "
                                        "nur als '$1' wiederhergestellt."),
                         {target, databasePath}));
        if (!databaseAliases.contains(target)) databaseAliases.append(target);
        return true;
    }

    // Whether a file is to be restored over target, by the overwrite choice.
    bool wanted(const QString& target, const QString& from, qint16 choice) const {
        const QString plain = plainPath(target);
        const bool exists =
            QFileInfo::exists(target) || QFileInfo(target).isSymLink() || transaction->has(plain);
        if (!exists || choice == 2) return true;
        if (choice == 3) return false;
        return askYesNo(
            msgText(QStringLiteral(
                        "Soll die bereits existierende Datei '$0' mit der Datei '$1' überschrieben werden?"),
                    {target, from}));
    }

    // A staged database becomes the candidate when it opens and, when it comes from another data
    // folder, the user confirms. False: the step restores nothing.
    bool takeCandidate(const QString& staged, const QString& stepName) {
        QString id;
        const bool opens = checkDatabase(staged, id);
        if (stopped()) return false;
        if (!opens) {
            writeLog(msgText(
                QStringLiteral("Fehler: Die gesicherte Datenbank des Datensicherungssatzes '$0' lässt sich "
                               "nicht öffnen; die Datenbank im Ordner '$1' bleibt unverändert!"),
                {stepName, dataFolder}));
            incomplete = true;
            missed(databasePath);
            return true; // the step's other files are restored all the same
        }
        if (id != openId &&
            !askYesNo(
                msgText(QStringLiteral("Die Datensicherung '$0' stammt aus einer anderen Datenbasis. Soll "
                                       "die Datenbasis im Ordner '$1' damit wirklich überschrieben werden?"),
                        {job, dataFolder}),
                7)) {
            writeLog(msgText(QStringLiteral("Fehler: Der Datensicherungssatz '$0' stammt aus einer anderen "
                                            "Datenbasis und wurde nicht wiederhergestellt!"),
                             {stepName}));
            incomplete = true;
            return false;
        }
        if (databaseTarget.isEmpty()) {
            writeLog(msgText(QStringLiteral("Fehler: Die Verknüpfung '$0' führt im Kreis, kann nicht "
                                            "gelesen werden oder gehört einem anderen Benutzer; die "
                                            "Datenbank bleibt unverändert!"),
                             {databasePath}));
            incomplete = true;
            missed(databasePath);
            return true;
        }
        QString into = staged;
        if (databaseTarget != databasePath) {
            // A linked database is replaced where it lies, the link stays: the new file waits in
            // the staging folder beside that one, on its file system.
            const QString stage = stageFor(QFileInfo(databaseTarget).absolutePath());
            if (stage.isEmpty()) {
                incomplete = true;
                missed(databasePath);
                return true;
            }
            into = stage + QLatin1Char('/') + QFileInfo(databaseTarget).fileName();
            const zip::Fd from(::open(QFile::encodeName(staged).constData(),
                                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (!copyStaged(from.get(), staged, into)) {
                writeLog(
                    msgText(QStringLiteral("Fehler: Die Datenbank '$0' kann nicht bereitgestellt werden!"),
                            {databaseTarget}));
                incomplete = true;
                missed(databasePath);
                return true;
            }
        }
        candidate = into;
        transaction->add(into, databaseTarget, entryModeOf(staged));
        return true;
    }

    // The database is replaced only while no journal lies beside it, which would be played into
    // the new file.
    bool keepCandidate() {
        if (candidate.isEmpty()) return true;
        if (!QFileInfo::exists(databasePath + QStringLiteral("-journal")) &&
            !QFileInfo::exists(databaseTarget + QStringLiteral("-journal")) &&
            !QFileInfo::exists(databasePath + QStringLiteral("-wal")) &&
            !QFileInfo::exists(databaseTarget + QStringLiteral("-wal")))
            return true;
        writeLog(msgText(QStringLiteral("Fehler: Die Datenbank '$0' wurde nicht ersetzt, weil eine "
                                        "Journaldatei neben ihr liegt oder die gesicherte Datenbank "
                                        "beschädigt ist!"),
                         {databasePath}));
        transaction->drop(databaseTarget);
        candidate.clear();
        missed(databasePath);
        return false;
    }

    // Hands the staged files of a step to the transaction, unless their place is taken by a
    // folder or lies behind a file or a link.
    qint32 addStaged(const QString& stage, const QString& root, const QString& from, const QString& dbName) {
        qint32 count = 0;
        comTurnByClock turn;
        // Listed whole first: files behind a link leave the staging folder for another one.
        QStringList files;
        QDirIterator it(stage, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            turn();
            files.append(it.next());
        }
        for (const QString& file : std::as_const(files)) {
            turn();
            QString staged = file;
            const QString relative = QDir(stage).relativeFilePath(staged);
            // The database was taken or refused on its own.
            if (relative == dbName) continue;
            if (isStagingPath(relative)) {
                logStagingEntry(relative, from);
                missed(root + QLatin1Char('/') + relative);
                continue;
            }
            const Landing landing = landingOf(root, relative);
            if (!landing.blocked.isEmpty() || isStagingPath(landing.rest)) {
                writeLog(msgText(
                    QStringLiteral("Fehler: Der Eintrag '$0' im Archiv '$1' wird nicht entpackt: An "
                                   "seiner Stelle steht eine Datei, ein Ordner oder eine "
                                   "Verknüpfung ('$2')!"),
                    {relative, from, landing.blocked.isEmpty() ? landing.target() : landing.blocked}));
                missed(root + QLatin1Char('/') + relative);
                continue;
            }
            if (isDatabaseElsewhere(root + QLatin1Char('/') + relative)) continue;
            if (landing.folder != root) {
                // Behind the user's own link to a folder outside root: staged beside that folder,
                // on its file system, so that the move into place is a rename there.
                const QString other = linkedStage(landing.folder, landing.id);
                if (other.isEmpty() || !moveStaged(transaction->stageFolderFd(stage), stage, relative,
                                                   transaction->stageFolderFd(other), other, landing.rest)) {
                    missed(root + QLatin1Char('/') + relative);
                    continue;
                }
                staged = other + QLatin1Char('/') + landing.rest;
            }
            const QString target = landing.target();
            if (!transaction->has(target)) ++count;
            transaction->add(staged, target, entryModeOf(file));
        }
        return count;
    }

    // The staging folder beside a folder a link of the user's leads to, one for the restore; ""
    // when the folder that holds it is not the one the link led to (its name swapped since).
    QString linkedStage(const QString& folder, const zip::FolderId& id) {
        const auto found = linkedStages.constFind(folder);
        if (found != linkedStages.cend()) return found.value();
        QString stage = stageFor(folder);
        if (!stage.isEmpty()) {
            const zip::Fd area(::openat(transaction->stageFolderFd(stage), "..",
                                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            const zip::Fd holder(area.ok() ? ::openat(area.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                           : -1);
            struct stat st {};
            if (!holder.ok() || ::fstat(holder.get(), &st) != 0 ||
                !(zip::FolderId{st.st_dev, st.st_ino} == id)) {
                writeLog(msgText(
                    QStringLiteral("Fehler: Im Ordner '$0' kann nicht wiederhergestellt werden!"), {folder}));
                stage.clear();
            }
        }
        linkedStages.insert(folder, stage);
        return stage;
    }

    QString stageFor(const QString& root) {
        const QString stage = transaction->stageFolder(root);
        if (stage.isEmpty())
            writeLog(msgText(QStringLiteral("Fehler: Im Ordner '$0' kann nicht wiederhergestellt werden!"),
                             {root}));
        return stage;
    }

    qint32 restoreZip(const RestoreStep& step, const QString& folder, const QString& source,
                      const BackupProgress& progress, int number) {
        const QString archive = inFolder(folder, step.file);
        if (!FileExists(archive)) {
            writeLog(QStringLiteral("Fehler: Die komprimierte Sicherungsdatei '") + archive +
                     QStringLiteral("' ist nicht vorhanden!"));
            missed(archive);
            return 0;
        }
        const QString root = plainPath(source);
        // Refused before anything is unpacked: the archive, with its sizes as it declares them,
        // must fit beside the files it replaces, on each file system its entries land on.
        // The directory of thousands of entries is read and their ways walked beside the window.
        std::optional<RoomShort> tight;
        comRunInWorker([&](const WorkerStop&) { tight = roomShort(archive, root); });
        if (stopped()) return 0;
        if (tight) {
            const QString text = msgText(
                QStringLiteral(
                    "Die Sicherungsdatei '$0' braucht entpackt $1 MB, im Ordner '$2' sind aber nur $3 "
                    "MB frei. Der Datensicherungssatz '$4' wird nicht wiederhergestellt!"),
                {archive, QString::number((tight->need + (1 << 20) - 1) >> 20), tight->folder,
                 QString::number(tight->room >> 20), step.name});
            writeLog(QStringLiteral("Fehler: ") + text);
            showMessage(text, msgExclamation);
            missed(archive);
            return 0;
        }
        const QString stage = stageFor(root);
        if (stage.isEmpty()) {
            missed(archive);
            return 0;
        }
        // Unpacked below the folder made, whatever its name leads to by then.
        const int stageFd = transaction->stageFolderFd(stage);
        const ZipProgress percent = [&progress, number](int p) {
            if (progress) progress(number, p);
        };
        const QString dbName = databaseNameBelow(source);
        auto wantedEntry = [this, &root, &archive](const QString& name) {
            return wanted(root + QLatin1Char('/') + name, archive + QLatin1Char('/') + name, mode);
        };
        // The choice was asked once for the whole restore; the staging folder is always new.
        qint16 always = 2;
        qint32 count = 0;
        QStringList refused;
        QHash<QString, unsigned> modes;
        // Each unpacked entry's mode, by where it was staged.
        const auto noteModes = [&] {
            for (auto it = modes.cbegin(); it != modes.cend(); ++it)
                entryModes.insert(stage + QLatin1Char('/') + it.key(), it.value());
            modes.clear();
        };
        if (!dbName.isEmpty()) {
            // The database first: whether the step is restored at all may hang on it.
            comUnzipFiles(
                archive, stage, {}, always, {}, nullptr,
                [&](const QString& name) { return name == dbName && wantedEntry(name); }, true, stageFd,
                &refused, &modes);
            noteModes();
            if (stopped()) return 0;
            const QString staged = stage + QLatin1Char('/') + dbName;
            if (QFileInfo::exists(staged)) {
                const bool had = transaction->has(databaseTarget);
                if (!takeCandidate(staged, step.name)) return 0;
                if (!had && transaction->has(databaseTarget)) ++count;
            }
        }
        comUnzipFiles(
            archive, stage, percent, always, {}, nullptr,
            [&](const QString& name) {
                if (isDatabaseName(name, dbName)) return false;
                if (isDatabaseSpelling(name, dbName)) {
                    missed(root + QLatin1Char('/') + name);
                    return false;
                }
                if (isStagingPath(name)) {
                    logStagingEntry(name, archive);
                    missed(root + QLatin1Char('/') + name);
                    return false;
                }
                if (isJournalName(name)) {
                    writeLog(msgText(QStringLiteral("Fehler: Die Journaldatei '$0' im Archiv '$1' wird nicht "
                                                    "wiederhergestellt!"),
                                     {name, archive}));
                    missed(root + QLatin1Char('/') + name);
                    return false;
                }
                if (isRunningLog(root + QLatin1Char('/') + name)) {
                    logRunningLogKept(root + QLatin1Char('/') + name);
                    return false;
                }
                return wantedEntry(name);
            },
            false, stageFd, &refused, &modes);
        noteModes();
        if (stopped()) return 0;
        for (const QString& name : std::as_const(refused))
            missed(name == archive ? archive : root + QLatin1Char('/') + name);
        return count + addStaged(stage, root, archive, dbName);
    }

    qint32 restoreCopy(const RestoreStep& step, const QStringList& names, const QString& folder,
                       const QString& source) {
        const QString dbName = databaseNameBelow(source);
        const QString root = plainPath(source);
        QString stage;
        qint32 count = 0;
        QStringList added;
        // Thousands of small files, each staged beside the window once it is begun: between them
        // the windows get their turn by the clock, and an Escape there stops the restore.
        comTurnByClock turn;
        for (const QString& name : names) {
            turn();
            if (stopped()) return count;
            if (!isPlainFileName(name) || isJournalName(name)) {
                writeLog(
                    msgText(QStringLiteral("Fehler: Die Datei '$0' wird nicht wiederhergestellt: Ihr Name "
                                           "führt aus dem Ordner '$1' hinaus oder ist eine Journaldatei!"),
                            {name, source}));
                missed(inFolder(source, name));
                continue;
            }
            const QString from = inFolder(folder, name);
            if (isStagingPath(name)) {
                logStagingEntry(name, folder);
                missed(inFolder(source, name));
                continue;
            }
            if (isDatabaseSpelling(name, dbName)) {
                missed(inFolder(source, name));
                continue;
            }
            if (!FileExists(from)) {
                writeLog(msgText(QStringLiteral("Fehler: Die gesicherte Datei '$0' ist nicht vorhanden!"),
                                 {from}));
                missed(inFolder(source, name));
                continue;
            }
            const QString target = inFolder(source, name);
            if (isRunningLog(target)) {
                logRunningLogKept(target);
                continue;
            }
            // Staged before the question: a folder the restore cannot write into (another
            // account's link in its place) asks nothing about the files behind it.
            if (stage.isEmpty()) stage = stageFor(root);
            if (stage.isEmpty()) {
                missed(source);
                return count;
            }
            if (!wanted(target, from, mode == 0 ? 1 : mode)) continue;
            const QString staged = stage + QLatin1Char('/') + name;
            try {
                // Only the user's own copy, never through another account's link: the backup
                // folder may be shared.
                struct stat held {};
                const zip::Fd source(zip::openListedFile(folder, name, &held));
                if (!source.ok() || !showsOwnedByUser(source.get(), held))
                    throw RuntimeException(source.ok() || errno == ELOOP || errno == EINVAL
                                               ? runtimeError(75)
                                               : runtimeErrorFromErrno(errno));
                // The copy keeps its rights, but no more than the user's new files get. It runs
                // beside the window; a stop meanwhile drops it with everything staged.
                if (!FileCopyOpenedBeside(source.get(), from, staged, comBusyCancelScope::letEventsRun,
                                          zip::userFileMask()))
                    return count;
                // A copy on a stick holds no mode: what the stick shows is none to restore by.
                if (const int mode = heldMode(source.get(), held); mode >= 0) entryModes.insert(staged, mode);
            } catch (...) {
                writeLog(errorLogLine(QStringLiteral("comBackupRestore"), currentFailure(),
                                      QStringLiteral(" bei '") + target + QLatin1Char('\'')));
                missed(target);
                continue;
            }
            if (name == dbName) {
                // The step may hang on its database.
                const bool had = transaction->has(databaseTarget);
                if (!takeCandidate(staged, step.name)) {
                    for (const QString& other : added)
                        transaction->drop(other);
                    return 0;
                }
                if (!had && transaction->has(databaseTarget)) ++count;
                continue;
            }
            if (isDatabaseElsewhere(target)) continue;
            const QString blocked = landingOf(root, name).blocked;
            if (!blocked.isEmpty()) {
                writeLog(
                    msgText(QStringLiteral("Fehler: Die Datei '$0' wird nicht wiederhergestellt: An ihrer "
                                           "Stelle steht ein Ordner ('$1')!"),
                            {name, blocked}));
                missed(target);
                continue;
            }
            added.append(root + QLatin1Char('/') + name);
            if (!transaction->has(added.last())) ++count;
            transaction->add(staged, added.last(), entryModeOf(staged));
        }
        return count;
    }
};

// Marks the run of a backup or a restore; one at a time.
int& busyDepth() {
    static int depth = 0;
    return depth;
}

// The files an undo or a finish kept under names of their own, as the end of a box.
QString keptFilesWord(const QStringList& kept) {
    if (kept.isEmpty()) return QString();
    return QStringLiteral("\r\n\r\n") +
           msgText(QStringLiteral("Diese Dateien hat ein anderes Programm nach der Wiederherstellung "
                                  "geändert; sie wurden nicht ersetzt, sondern unter eigenem Namen "
                                  "aufbewahrt:\r\n\r\n$0"),
                   {kept.join(QStringLiteral("\r\n"))});
}

} // namespace

BackupBusy::BackupBusy() : m_taken(busyDepth() == 0) {
    if (m_taken) ++busyDepth();
}

BackupBusy::~BackupBusy() {
    if (m_taken) --busyDepth();
}

bool comBackupIsRunning() {
    return busyDepth() > 0;
}

RestoreSet readRestoreSet(const QString& path, bool withFiles) {
    RestoreSet set;
    QString local;
    if (!localPath(path, local)) return set;
    QByteArray bytes;
    if (!readOwnFile(local, kRestoreSetMostBytes, bytes)) return set;
    set.readable = true;
    const QString bakFolder = QFileInfo(local).absolutePath();
    // Whole lines in the code page they were written in; a line ends at CR, LF or both. One pass
    // over the text, a line at a time: a file at the size cap may hold millions of lines, which
    // are never listed, and the windows get their turns by the clock between the lines that say
    // something (blank ones cost nothing to pass).
    const QString text = fromWindows1252(bytes);
    bytes.clear();
    QString stepName, source, folder;
    int stepNumber = 0;
    comTurnByClock turn;
    const qsizetype size = text.size();
    for (qsizetype at = 0; at < size;) {
        qsizetype end = at;
        while (end < size && text.at(end) != QLatin1Char('\r') && text.at(end) != QLatin1Char('\n'))
            ++end;
        const QStringView raw = QStringView(text).mid(at, end - at).trimmed();
        at = end + 1;
        if (end < size && text.at(end) == QLatin1Char('\r') && at < size && text.at(at) == QLatin1Char('\n'))
            ++at;
        if (raw.isEmpty()) continue;
        turn();
        const QString line = raw.toString();
        QString value;
        if (lineKey(line, "[BackupDate]", value)) {
            set.date = value;
        } else if (lineKey(line, "[BackupJob]", value)) {
            set.job = value;
        } else if (lineKey(line, "[Step]", value)) {
            stepName = value;
            ++stepNumber;
            ++set.stepLines;
        } else if (lineKey(line, "[Source]", value)) {
            source = value;
        } else if (lineKey(line, "[Target]", value)) {
            folder = value;
        } else if (lineKey(line, "[zipFile]", value)) {
            // An archive moved with its restore-set file is found beside it.
            if (!FileExists(inFolder(folder, value)) && FileExists(inFolder(bakFolder, value)))
                folder = bakFolder;
            set.steps.append({stepName, folder, value, source, true, stepNumber});
        } else if (lineKey(line, "[Files]", value)) {
            set.steps.append({stepName, folder, value.isEmpty() ? QStringLiteral("*.*") : value, source,
                              false, stepNumber});
        } else if (withFiles && FileExists(inFolder(folder, line))) {
            set.files.append({stepNumber, line});
        }
    }
    return set;
}

void comBackupRestore(const QString& bakPath, QProgressBar* progressBar, const BackupProgress& progress,
                      QWidget* setNumberBox) {
    if (!FileExists(bakPath)) return;
    BackupBusy busy;
    if (!busy.taken()) return;
    // The set file names where the archives lie and where they go: whoever may change its
    // folder, or one of those, decides what the restore writes. Asked before anything is read.
    QString refusal;
    if (!comFolderTrust(QFileInfo(bakPath).absolutePath(), &refusal)) {
        writeLog(QStringLiteral("Fehler: ") + refusal);
        showMessage(refusal, msgExclamation);
        return;
    }
    const RestoreSet set = readRestoreSet(bakPath, true);
    if (!set.readable) {
        showMessage(msgText(QStringLiteral("Der Wiederherstellungssatz '$0' wird nicht gelesen: Er ist keine "
                                           "Datei des Benutzers oder zu groß!"),
                            {bakPath}),
                    msgExclamation);
        return;
    }
    // The user's own set file that others may rewrite decides as much as its folder.
    if (!comFileTrust(bakPath, &refusal)) {
        writeLog(QStringLiteral("Fehler: ") + refusal);
        showMessage(refusal, msgExclamation);
        return;
    }
    for (const RestoreStep& step : set.steps) {
        for (const QString& stored : {step.folder, step.source}) {
            const QString folder = expandPlaceholdersWithoutCreating(stored);
            if (IsEmptyOrNull(folder) || comFolderTrust(folder, &refusal)) continue;
            writeLog(QStringLiteral("Fehler: ") + refusal);
            showMessage(refusal, msgExclamation);
            return;
        }
        // An archive of the user's holds the names its files are written under, as the set file
        // does (another account's is refused where it is opened).
        const QString archive =
            step.zip ? inFolder(expandPlaceholdersWithoutCreating(step.folder), step.file) : QString();
        if (archive.isEmpty() || !FileExists(archive) || QFileInfo(archive).ownerId() != ::geteuid() ||
            comFileTrust(archive, &refusal))
            continue;
        writeLog(QStringLiteral("Fehler: ") + refusal);
        showMessage(refusal, msgExclamation);
        return;
    }

    RestoreRun run;
    run.job = set.job;
    for (const RestoreStep& step : set.steps) {
        if (!step.zip) continue;
        run.mode = static_cast<qint16>(comSelectOption3(
            QStringLiteral("Hinweis, falls Datei bereits existiert"),
            QStringLiteral("Dateien immer überschreiben"), QStringLiteral("Dateien niemals überschreiben"),
            QStringLiteral("Wiederherstellungs-Optionen")));
        if (run.mode == 0) return;
        break;
    }
    run.databasePath = plainPath(mainDBPath);
    run.databaseTarget = followLinks(run.databasePath);
    run.dataFolder = QFileInfo(run.databasePath).absolutePath();
    run.openId = callHook(hooks().uniqueDatabaseID, "uniqueDatabaseID", QString()).trimmed();

    callHook(hooks().closeDatabases, "closeDatabases");
    // A restore cut short that these settings do not know keeps a new one from beginning: it is
    // offered first, to be finished here or, where it cannot be, with what to do.
    if (tellUnrecordedRestore(run.dataFolder)) comBackupFinishRestore(run.dataFolder);
    // Escape stops the restore while its files are only staged: the staged ones are dropped and
    // the data stay as they were. Once they go into place nothing stops it any more, and an
    // Escape then is told so at once; the end says what happened.
    std::optional<comBusyCancelScope> running(std::in_place);
    run.running = &*running;
    auto transaction = std::make_unique<RestoreTransaction>(run.dataFolder);
    run.transaction = transaction.get();
    qint32 total = 0;
    bool stopped = false;
    bool late = false;
    QStringList kept;
    QStringList narrowed;
    bool failed = !transaction->isOpen();
    bool stuck = false;
    // Why nothing was restored, for the box at the end.
    QString why = transaction->error();
    if (failed) writeLog(QStringLiteral("Fehler: ") + why);
    if (!failed) try {
            if (progressBar) {
                progressBar->setMinimum(0);
                progressBar->setMaximum(static_cast<int>(set.steps.size()) * 100);
                progressBar->setValue(0);
            }
            writeLog(QStringLiteral("===== Datenwiederherstellung '") + set.job +
                     QStringLiteral("' gestartet ====="));
            int number = 0;
            for (const RestoreStep& step : set.steps) {
                ++number;
                comBusyCancelScope::letEventsRun();
                if (run.stopped()) break;
                // The archives' folder is only read: a missing one is told, not made.
                const QString folder = expandPlaceholdersWithoutCreating(step.folder);
                const QString source = run.relocated(expandPlaceholdersWithoutCreating(step.source));
                if (setNumberBox) setNumberBox->setProperty("text", QString::number(number));
                if (IsEmptyOrNull(folder) || IsEmptyOrNull(source)) {
                    writeLog(msgText(
                        QStringLiteral("Fehler: Der Datensicherungssatz '$0' nennt keinen Quell- oder "
                                       "Sicherungs-Ordner und wurde nicht wiederhergestellt!"),
                        {step.name}));
                    run.incomplete = true;
                    run.missed(step.name);
                    continue;
                }
                writeLog(QStringLiteral("*** Datensicherungssatz '") + step.name + QStringLiteral("' ..."));
                writeLog(QStringLiteral(" - Quelle: '") + inFolder(folder, step.file) + QLatin1Char('\''));
                writeLog(QStringLiteral(" - Ziel: '") + source + QLatin1Char('\''));
                if (!PathExists(source)) MakePath(source);
                if (!PathExists(source)) {
                    writeLog(QStringLiteral("Fehler: Datenwiederherstellung in den Ordner '") + source +
                             QStringLiteral("' ist nicht möglich!"));
                    run.incomplete = true;
                    run.missed(msgText(QStringLiteral("$0 (der Ordner ist nicht vorhanden und kann nicht "
                                                      "angelegt werden)"),
                                       {source}));
                } else if (!PathExists(folder)) {
                    writeLog(QStringLiteral("Fehler: Der Datensicherungs-Ordner '") + folder +
                             QStringLiteral("' ist nicht vorhanden!"));
                    run.incomplete = true;
                    run.missed(folder);
                } else {
                    qint32 count = 0;
                    if (step.zip) {
                        count = run.restoreZip(step, folder, source, progress, number);
                    } else {
                        QStringList names;
                        for (const auto& [stepNumber, name] : set.files)
                            if (stepNumber == number) names.append(name);
                        count = run.restoreCopy(step, names, folder, source);
                    }
                    if (run.stopped()) break;
                    writeLog(QStringLiteral(" - Es ") + comBackupWereFor(count) + QLatin1Char(' ') +
                             comBackupFilesCount(count) + QStringLiteral(" wiederhergestellt."));
                    total += count;
                    if (count == 0) run.incomplete = true;
                }
                if (progressBar) progressBar->setValue(number * 100);
            }
            // The last moment a stop leaves everything as it was.
            stopped = run.stopped();
            writeLog(stopped ? QStringLiteral("===== Die Datenwiederherstellung wurde abgebrochen. =====")
                             : QStringLiteral("===== Datenwiederherstellung '") + set.job +
                                   QStringLiteral("' beendet ====="));
        } catch (...) {
            // A restore cut short by an error changes nothing.
            writeLog(errorLogLine(QStringLiteral("comBackupRestore"), currentFailure()));
            failed = true;
            why = QStringLiteral(
                "Ein Fehler hat sie abgebrochen; es wurde keine Datei ersetzt (siehe Logdatei).");
        }
    {
        // From here the files go into place, and the files they replaced are given back: past
        // stopping.
        std::optional<comBusyCancelScope::PastStopping> placing;
        if (!failed && !stopped) {
            placing.emplace();
            if (!run.keepCandidate()) {
                --total;
                run.incomplete = true;
            }
            // Every file at once, with both handles closed.
            if (!transaction->commit()) {
                failed = true;
                why = transaction->error();
                stuck = transaction->stuck();
            }
            kept = transaction->kept();
            narrowed = transaction->narrowed();
        }
        // The staging folders go before the databases open again.
        run.transaction = nullptr;
        transaction.reset();
        late = placing && placing->late();
    }
    run.running = nullptr;
    running.reset();
    if (failed || stopped) {
        total = 0;
        run.incomplete = true;
    }
    if (progressBar) progressBar->setValue(progressBar->maximum());

    {
        // Opened again also when the program is being ended: its exit work needs them.
        const comBusyCancelScope::RunsWhole reopening;
        if (!callHook(hooks().openDatabases, "openDatabases", false))
            writeLog(msgText(QStringLiteral("Fehler: Nach der Datenwiederherstellung '$0' konnte die "
                                            "Datenbank nicht wieder geöffnet werden!"),
                             {set.job}));
    }
    if (stopped) {
        showMessage(QStringLiteral("Die Daten-Wiederherstellung wurde abgebrochen. Es wurde keine Datei "
                                   "ersetzt: Die Daten sind unverändert."),
                    msgExclamation);
        return;
    }
    if (failed || (total < 1 && run.leftOut.isEmpty())) {
        if (why.isEmpty())
            why = QStringLiteral("Keine Datei der Datensicherung wurde übernommen: Sie fehlten, waren nicht "
                                 "lesbar oder sollten nicht überschrieben werden (siehe Logdatei).");
        // Some files are already the backup's, others as before: no "none".
        showMessage((stuck ? QStringLiteral("Die Daten-Wiederherstellung ist NICHT abgeschlossen: Einige "
                                            "Dateien sind schon die der Datensicherung, andere noch die "
                                            "bisherigen!\r\n\r\n")
                           : QStringLiteral("Es wurden KEINE Dateien wiederhergestellt!\r\n\r\n")) +
                        why + keptFilesWord(kept),
                    msgExclamation);
        return;
    }
    // An Escape while the files went into place stopped nothing: the end says what happened.
    const QString lateWord =
        late ? QStringLiteral("Der Abbruch kam zu spät: Die Dateien wurden bereits ersetzt.\r\n") : QString();
    // Each file left out for being the database under another name, by its name.
    QString aliasWord;
    if (!run.databaseAliases.isEmpty()) {
        QStringList aliases = run.databaseAliases;
        aliases.sort();
        aliasWord =
            msgText(run.databaseAliases.size() == 1
                        ? QStringLiteral("\r\n\r\nNicht wiederhergestellt wurde die Datei '$1': Sie ist "
                                         "die Datenbank '$0' unter einem anderen Namen, die nur unter "
                                         "ihrem eigenen Namen wiederhergestellt wird.")
                        : QStringLiteral("\r\n\r\nNicht wiederhergestellt wurden diese Dateien: Sie sind "
                                         "die Datenbank '$0' unter anderen Namen, die nur unter ihrem "
                                         "eigenen Namen wiederhergestellt wird:\r\n$1"),
                    {run.databasePath, aliases.join(QStringLiteral("\r\n"))});
    }
    // Each file put in place with fewer rights than the backup holds, with both and why (the
    // first of them; every one in the log).
    QString narrowedWord;
    if (!narrowed.isEmpty()) {
        constexpr qsizetype kNamed = 10;
        const QString head = QStringLiteral("Mit weniger Rechten als in der Sicherung wiederhergestellt:");
        writeLog(head + QStringLiteral("\r\n") + narrowed.join(QStringLiteral("\r\n")));
        narrowedWord = QStringLiteral("\r\n\r\n") + head + QStringLiteral("\r\n") +
                       narrowed.mid(0, kNamed).join(QStringLiteral("\r\n"));
        if (narrowed.size() > kNamed)
            narrowedWord += msgText(QStringLiteral("\r\n... und $0 weitere (siehe Logdatei)"),
                                    {static_cast<qint32>(narrowed.size() - kNamed)});
    }
    if (!run.leftOut.isEmpty()) {
        // Never told as a success: the box names what stayed out (the first of them, the rest
        // are in the log).
        constexpr qsizetype kNamed = 10;
        QStringList leftOut = run.leftOut;
        leftOut.sort();
        QString names = leftOut.mid(0, kNamed).join(QStringLiteral("\r\n"));
        if (run.leftOut.size() > kNamed)
            names += msgText(QStringLiteral("\r\n... und $0 weitere"),
                             {static_cast<qint32>(run.leftOut.size() - kNamed)});
        if (askYesNo(lateWord + msgText(QStringLiteral(
                                            "Die Daten-Wiederherstellung ist unvollständig: $0 $1 "
                                            "wiederhergestellt, folgende NICHT:\r\n\r\n$2$3$4\r\n\r\nSoll "
                                            "die Logdatei angezeigt werden?"),
                                        {comBackupFilesCount(total), comBackupWereFor(total), names,
                                         aliasWord, narrowedWord}),
                     7) &&
            generalLog)
            generalLog->EditLog();
        return;
    }
    showMessage(lateWord +
                    msgText(QStringLiteral("Die Daten-Wiederherstellung wurde erfolgreich "
                                           "durchgeführt! ($0 wiederhergestellt)"),
                            {comBackupFilesCount(total)}) +
                    aliasWord + narrowedWord,
                aliasWord.isEmpty() && narrowedWord.isEmpty() ? msgInformation : msgExclamation);
    if (run.incomplete &&
        askYesNo(QStringLiteral("Nicht von allen Datensicherungssätzen wurde eine Daten-Wiederherstellung "
                                "durchgeführt. Soll die Logdatei angezeigt werden?"),
                 7) &&
        generalLog)
        generalLog->EditLog();
}

} // namespace kivra

namespace kivra {

namespace {

// Tells a restore cut short in folder that these settings do not know: which case it is, what
// state the data are in and what "Nein" leaves; offers to finish it where nobody else could have
// put or renamed its staging folders, and says what to do where others could. True when the user
// let this program take it over.
// A stick or a disk mounted without uid= keeps no owners and no sticky bit: what makes its folder
// the user's alone is his trust or a mount for him alone.
QString ownMountAdvice() {
    return QStringLiteral("Dieser Datenträger merkt sich keine Besitzer und kann kein Sticky-Bit tragen: "
                          "Vertrauen Sie dem Ordner, wenn das Programm beim nächsten Start danach fragt, "
                          "oder lassen Sie den Datenträger nur für Ihr Konto einhängen (etwa mit der "
                          "Einhängeoption uid= und der Nummer Ihres Kontos).");
}

bool tellUnrecordedRestore(const QString& folder) {
    const UnrecordedRestore found = comBackupUnrecordedRestore(folder);
    QString origin;
    switch (found.origin) {
    case UnrecordedRestore::Unknown:
        origin = QStringLiteral("Wo sie lief, ist nicht vermerkt (ein älteres Programm; mit anderen "
                                "Einstellungen, auf einem anderen Rechner, oder ihr Eintrag in diesen "
                                "Einstellungen fehlt).");
        break;
    case UnrecordedRestore::OtherComputer:
        origin = msgText(QStringLiteral("Sie lief auf einem anderen Rechner ('$0')."), {found.originName});
        break;
    case UnrecordedRestore::OtherSettings:
        origin = msgText(QStringLiteral("Sie lief mit anderen Einstellungen ('$0'), etwa unter einem anderen "
                                        "Benutzerkonto."),
                         {found.originName});
        break;
    case UnrecordedRestore::RecordNotWritten:
        origin = QStringLiteral("Sie lief mit diesen Einstellungen, die aber während der Wiederherstellung "
                                "nicht beschrieben werden konnten.");
        break;
    case UnrecordedRestore::RecordLost:
        origin =
            QStringLiteral("Sie lief mit diesen Einstellungen, doch ihr Eintrag darin fehlt inzwischen.");
        break;
    }
    QString state;
    QString no;
    switch (found.state) {
    case UnrecordedRestore::None:
        return false;
    case UnrecordedRestore::Staged:
    case UnrecordedRestore::Journaled:
        state = QStringLiteral(
            "Sie wurde abgebrochen, bevor eine Datei ersetzt wurde: Die Daten sind unverändert.");
        no =
            QStringLiteral("Die Daten bleiben unverändert, die ausgepackten Dateien bleiben in ihrer Ablage");
        break;
    case UnrecordedRestore::Moving:
        state = QStringLiteral(
            "Sie wurde mitten im Ersetzen der Dateien abgebrochen: Die Daten sind nur zum Teil "
            "wiederhergestellt, die Datenbank und die Dateien können teils aus der "
            "Datensicherung, teils vom Stand davor stammen.");
        no = QStringLiteral("Die Daten bleiben in diesem halb wiederhergestellten Zustand, die ersetzten "
                            "Dateien bleiben in ihrer Ablage");
        break;
    case UnrecordedRestore::Finished:
        state = QStringLiteral(
            "Alle Dateien wurden ersetzt: Die Daten sind wiederhergestellt, nur ihre Ablage ist "
            "noch übrig.");
        no = QStringLiteral("Die Daten bleiben so, nur ihre Ablage bleibt liegen");
        break;
    case UnrecordedRestore::Undone:
        state = QStringLiteral(
            "Sie wurde rückgängig gemacht: Die Daten sind wie vor der Wiederherstellung, nur ihre "
            "Ablage ist noch übrig.");
        no = QStringLiteral("Die Daten bleiben so, nur ihre Ablage bleibt liegen");
        break;
    case UnrecordedRestore::Settled:
        state = QStringLiteral(
            "Sie wurde abgeschlossen oder rückgängig gemacht: Die Daten sind vollständig, nur ihre "
            "Ablage ist noch übrig.");
        no = QStringLiteral("Die Daten bleiben so, nur ihre Ablage bleibt liegen");
        break;
    }
    const QString text =
        msgText(QStringLiteral(
                    "Im Ordner '$0' liegt eine abgebrochene Daten-Wiederherstellung, die diese Einstellungen "
                    "nicht kennen. $1 $2 Ihre Ablage liegt in '$3'."),
                {folder, origin, state, found.area});
    // Only what a start or a restore here really does: each asks again; the settings it ran with
    // finish it unasked where they recorded it.
    const QString again =
        (found.recordedThere && (found.origin == UnrecordedRestore::OtherComputer ||
                                 found.origin == UnrecordedRestore::OtherSettings)
             ? QStringLiteral(" Mit jenen Einstellungen geöffnet, führt das Programm sie ohne Frage zu Ende.")
             : QString());
    if (!found.canTakeOver && found.ownersNotKept) {
        showMessage(
            text + msgText(QStringLiteral(
                               "\r\n\r\nAndere können in $0 schreiben, und Sie haben ihnen nicht vertraut; "
                               "sie wird daher nicht von hier aus zu Ende geführt. $1. $2 Dann bietet "
                               "das Programm sie beim nächsten Öffnen der Datenbank dieses Ordners und "
                               "vor der nächsten Daten-Wiederherstellung an.$3"),
                           {found.othersWrite, no, ownMountAdvice(), again}),
            msgExclamation);
        return false;
    }
    if (!found.canTakeOver) {
        showMessage(text +
                        msgText(QStringLiteral(
                                    "\r\n\r\nAndere können in $0 schreiben und hätten ihre Ablage umbenennen "
                                    "oder austauschen können; sie wird daher nicht von hier aus zu Ende "
                                    "geführt. $1, bis nur noch Sie in diesen Ordner schreiben können oder "
                                    "er das Sticky-Bit trägt (chmod +t, bei einem Ordner, der Ihnen gehört); "
                                    "dann bietet das Programm sie beim nächsten Öffnen der Datenbank dieses "
                                    "Ordners und vor der nächsten Daten-Wiederherstellung an.$2"),
                                {found.othersWrite, no, again}),
                    msgExclamation);
        return false;
    }
    return askYesNo(text +
                        msgText(QStringLiteral("\r\n\r\nMit „Nein“: $0; das Programm fragt beim nächsten "
                                               "Öffnen der Datenbank dieses Ordners und vor der nächsten "
                                               "Daten-Wiederherstellung wieder.$1"),
                                {no, again}) +
                        QStringLiteral("\r\n\r\nSoll sie jetzt von hier aus zu Ende geführt werden?"),
                    7) &&
           comBackupTakeOverRestore(folder);
}

} // namespace

namespace {

void finishRestoreHeld(const QString& dataFolder) {
    int files = 0;
    QStringList kept;
    const QString folder = QDir::cleanPath(dataFolder);
    RestoreRecovery outcome = RestoreRecovery::Nothing;
    const QString writers = comBackupRestoreUntrustedWriters(dataFolder);
    if (!writers.isEmpty()) {
        showMessage(msgText(QStringLiteral("Im Ordner '$0' liegt eine abgebrochene Daten-Wiederherstellung. "
                                           "Andere können in '$0' schreiben ($1), und Sie haben ihnen nicht "
                                           "vertraut; sie wird daher weder zu Ende geführt noch rückgängig "
                                           "gemacht, die Daten bleiben, wie sie sind, ihre Ablage liegt in "
                                           "'$2'. $3"),
                            {folder, writers, restoreStagingFolder(folder), ownMountAdvice()}),
                    msgExclamation);
        return;
    }
    {
        // Thousands of files take their time: the window shows from the moment a leftover is
        // found, and how far its moves are.
        std::optional<ProgressIndicatorGuard> shown;
        const auto progress = [&shown, &folder](int done, int total) {
            if (!shown) {
                shown.emplace();
                comProgressIndicatorStart(
                    QStringLiteral("Daten-Wiederherstellung abschließen"), 1, true, false, mainWindow(), 250,
                    msgText(QStringLiteral("Eine abgebrochene Daten-Wiederherstellung im Ordner '$0' wird "
                                           "zu Ende geführt..."),
                            {folder}));
                comProgressIndicatorSetText(
                    0, msgText(QStringLiteral("Eine abgebrochene Daten-Wiederherstellung im Ordner '$0' wird "
                                              "zu Ende geführt..."),
                               {folder}));
            }
            if (total > 0) comProgressIndicatorSetProgressBounds(0, total, done);
        };
        outcome = comBackupRecoverRestore(dataFolder, &files, &kept, progress);
    }
    const QString keptWord = keptFilesWord(kept);
    switch (outcome) {
    case RestoreRecovery::Nothing:
        if (tellUnrecordedRestore(folder)) finishRestoreHeld(dataFolder);
        return;
    case RestoreRecovery::Discarded:
        showMessage(msgText(QStringLiteral("Eine abgebrochene Daten-Wiederherstellung im Ordner '$0' wurde "
                                           "verworfen. Die Daten sind unverändert."),
                            {folder}),
                    msgExclamation);
        return;
    case RestoreRecovery::Finished:
        showMessage(msgText(QStringLiteral("Eine abgebrochene Daten-Wiederherstellung im Ordner '$0' wurde "
                                           "abgeschlossen ($1 wiederhergestellt)."),
                            {folder, comBackupFilesCount(files)}) +
                        keptWord,
                    kept.isEmpty() ? msgInformation : msgExclamation);
        return;
    case RestoreRecovery::Undone:
        showMessage(
            msgText(QStringLiteral("Eine abgebrochene Daten-Wiederherstellung im Ordner '$0' konnte "
                                   "nicht abgeschlossen werden und wurde rückgängig gemacht. Die Daten "
                                   "sind wie vor der Wiederherstellung (siehe Logdatei)."),
                    {folder}) +
                keptWord,
            msgExclamation);
        return;
    case RestoreRecovery::Stopped: // the program is being ended; the log says how far it came
        return;
    case RestoreRecovery::Stuck:
        showMessage(
            msgText(QStringLiteral("Eine abgebrochene Daten-Wiederherstellung im Ordner '$0' konnte "
                                   "weder abgeschlossen noch rückgängig gemacht werden. Einige Dateien "
                                   "liegen noch im Ordner '$1' (siehe Logdatei)."),
                    {folder, restoreStagingFolder(folder)}) +
                keptWord,
            msgExclamation);
        return;
    }
}

} // namespace

bool comBackupFinishRestore(const QString& dataFolder) {
    for (;;) {
        const RestoreStartLock lock(dataFolder);
        if (lock.taken()) {
            finishRestoreHeld(dataFolder);
            return true;
        }
        const QString who =
            lock.holder().isEmpty() ? QString() : msgText(QStringLiteral(" ($0)"), {lock.holder()});
        const QString text = msgText(
            QStringLiteral("Im Ordner '$0' führt ein anderes Programm$1 gerade eine abgebrochene "
                           "Daten-Wiederherstellung zu Ende oder sieht nach, ob eine zu Ende zu führen ist. "
                           "Der Ordner wird erst geöffnet, wenn es damit fertig ist.\r\n\r\nJetzt erneut "
                           "versuchen?"),
            {QDir::cleanPath(dataFolder), who});
        writeLog(text);
        if (!askYesNo(text, 6)) {
            writeLog(msgText(QStringLiteral("Der Ordner '$0' wird nicht geöffnet."),
                             {QDir::cleanPath(dataFolder)}));
            return false;
        }
    }
}

} // namespace kivra
