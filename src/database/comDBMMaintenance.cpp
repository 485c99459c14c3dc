#include "database/comDBMMaintenance.h"

#include "common/comBusyCancelScope.h"
#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comFileHandling.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comRegistry.h"
#include "common/comSetting.h"
#include "common/comStoredKey.h"
#include "common/comSystemError.h"
#include "common/comTempFiles.h"
#include "database/comDBManagement.h"
#include "database/comPrimaryKey.h"
#include "platform/dao/Dao.h"
#include "platform/dao/OwnFilesVfs.h"
#include "platform/variant/comWholeFile.h"
#include "platform/variant/comWorkFolder.h"
#include "shell_ui/comWorkerRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QCryptographicHash>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace kivra {

namespace {

// ---- compaction ----------------------------------------------------------------------------

void reportCompactError(int number, const QString& description) {
    showMessage(msgText(QStringLiteral("Unerwarteter Laufzeitfehler Nr. $1 in $0 - \"$2\""),
                        {QStringLiteral("comDBMCompactDatabase()"), Variant::fromLong(number), description}),
                msgCritical);
}

void reportCompactError(const dao::DaoError& e) {
    reportCompactError(e.number(), e.description());
}

bool isNoRoom(int error) {
    return error == ENOSPC || error == EDQUOT;
}

// A disk without room for the compacted copy: what it needs, and that nothing changed (every step
// that can meet a full disk comes before the rename that puts the copy in place). folderFd holds
// the folder the copy was written in.
void reportNoRoom(const QString& dbPath, int folderFd) {
    struct stat db {};
    const qint64 size = ::stat(QFile::encodeName(dbPath).constData(), &db) == 0 ? db.st_size : 0;
    struct statvfs fs {};
    const qint64 free = folderFd >= 0 && ::fstatvfs(folderFd, &fs) == 0
                            ? static_cast<qint64>(fs.f_bavail) * static_cast<qint64>(fs.f_frsize)
                            : -1;
    const auto megabytes = [](qint64 bytes) { return QString::number((bytes + (1 << 20) - 1) >> 20); };
    // What is free is named only where it is less: a quota may refuse what the disk would take.
    const QString room = free >= 0 && free < size
                             ? msgText(QStringLiteral(", frei sind nur $0 MB"), {QString::number(free >> 20)})
                             : QString();
    showMessage(
        msgText(QStringLiteral("Die Datenbank '$0' kann nicht komprimiert werden: Auf dem Datenträger "
                               "ist nicht genug Platz frei. Die komprimierte Kopie braucht etwa so viel "
                               "freien Platz, wie die Datenbank groß ist ($1 MB)$2. Die Datenbank ist "
                               "unverändert."),
                {dbPath, megabytes(size), room}),
        msgExclamation);
}

// The engine's own verdict on the written file: "ok" or the list of its damages.
QString integrityOf(const QString& dbPath) {
    dao::Workspace ws;
    dao::DatabasePtr db = ws.OpenDatabase(dbPath, false, true);
    dao::RecordsetPtr rs =
        db->OpenRecordset(QStringLiteral("PRAGMA integrity_check"), dao::dbOpenSnapshot, dao::dbReadOnly);
    QStringList findings;
    for (; !rs->isEOF(); rs->MoveNext())
        findings.append(CStrErrorless(rs->value(QStringLiteral("integrity_check"))));
    rs->Close();
    db->Close();
    return findings.join(QStringLiteral("; "));
}

// The rows of every table of an open database; empty when it cannot be read whole (a name that
// cannot stand in brackets counts as unreadable).
std::map<QString, qint64> tableRows(const dao::DatabasePtr& db) {
    std::map<QString, qint64> rows;
    try {
        for (const dao::TableDef& table : db->TableDefs()) {
            const QString name = table.Name();
            if (name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive)) continue;
            if (name.contains(QLatin1Char(']'))) return {};
            rows[name.toUpper()] = db->countRows(name);
        }
    } catch (const dao::DaoError&) {
        return {};
    }
    return rows;
}

// The same of a database file, opened to read.
std::map<QString, qint64> tableRows(const QString& path) {
    try {
        dao::Workspace ws;
        dao::DatabasePtr db = ws.OpenDatabase(path, false, true);
        std::map<QString, qint64> rows = tableRows(db);
        db->Close();
        return rows;
    } catch (const dao::DaoError&) {
        return {};
    }
}

bool isOwnFile(const QString& path) {
    return isOwnFileAt(QFile::encodeName(path));
}

// The file under this name as the program saw it: its size and time of change. Not its device
// or inode, which a stick or a share mounted again shows anew; not its content, which would be
// read through a descriptor of the database itself (the copy may be a second name of it), whose
// closing ends the locks this process holds on it.
QString fingerprintOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return QString();
    return QStringLiteral("%1:%2.%3").arg(st.st_size).arg(st.st_mtim.tv_sec).arg(st.st_mtim.tv_nsec);
}

// A compaction that ended records the copy it left: the database held the same data then, so
// the next compaction may replace that copy. The record names the copy by its path.
QString copyRecordKey(const QString& copy) {
    return QString::fromLatin1(
        QCryptographicHash::hash(QFile::encodeName(copy), QCryptographicHash::Sha1).toHex());
}

bool copyIsRecorded(const QString& copy) {
    const QString recorded =
        GetSetting(QStringLiteral("Kivra"), QStringLiteral("Komprimieren"), copyRecordKey(copy), QString());
    return !recorded.isEmpty() && recorded == fingerprintOf(copy);
}

// The names the compaction makes in its own folder for the database file leaf: the compacted
// file, the copy of the database on its way beside it, and the engine's journals of both.
// Nothing else in that folder is the compaction's to remove.
bool isCompactionName(const QByteArray& leaf, const char* name) {
    static const char* const tails[] = {"", "-journal", "-wal", "-shm"};
    for (const QByteArray& file : {leaf, leaf + ".kopie"})
        for (const char* tail : tails)
            if (file + tail == name) return true;
    return false;
}

// The compaction's own folder beside the database, made 0700 under a name nobody can foresee
// (what another account puts under the compaction's names can neither block nor catch it). The
// engine writes the compacted file and its journal only in there, through the process's view of
// the folder's descriptor: a folder renamed and replaced meanwhile in a shared folder without the
// sticky bit leads no page elsewhere. The folder carries its own bookkeeping (OwnWorkFolder), by
// which the start after a run killed meanwhile finds it beside the database whatever settings it
// runs with and wherever the stick it lies on is mounted; the record in the settings names it
// with its bookkeeping's token and only confirms.
class CompactArea {
public:
    CompactArea() = default;
    CompactArea(const CompactArea&) = delete;
    CompactArea& operator=(const CompactArea&) = delete;
    ~CompactArea() {
        if (m_parentFd >= 0) ::close(m_parentFd);
    }

    // Makes the folder beside dbPath; false with errno.
    bool make(const QString& dbPath) {
        const QFileInfo info(dbPath);
        m_parent = dbPath.contains(QLatin1Char('/')) ? info.absolutePath() : QDir::currentPath();
        // Spelled as the engine spells it once it has followed every link on the way: only names
        // below this one are opened through the folder's descriptor.
        const QString real = QFileInfo(m_parent).canonicalFilePath();
        if (!real.isEmpty()) m_parent = real;
        m_parentFd = ::open(QFile::encodeName(m_parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_parentFd < 0) return false;
        m_leaf = QFile::encodeName(info.fileName());
        if (!m_folder.make(m_parentFd, areaPrefix(dbPath).constData())) return false;
        m_fd = m_folder.fd();
        m_path = m_parent + QLatin1Char('/') + QFile::decodeName(m_folder.name());
        SaveSetting(QStringLiteral("Kivra"), QStringLiteral("Komprimieren"), areaKey(dbPath), m_path);
        SaveSetting(QStringLiteral("Kivra"), QStringLiteral("Komprimieren"), identityKey(dbPath),
                    QString::fromLatin1(m_folder.token()));
        // The process's own view of the folder, which no rename of names outside leads elsewhere.
        const QString view = QStringLiteral("/proc/self/fd/%1").arg(m_fd);
        m_engine = QFileInfo(view).isDir() ? view : m_path;
        return true;
    }

    int fd() const { return m_fd; }
    // The path of the folder a failed make() saw not shown as the user's own, and whose it showed.
    QString refusedName() const {
        return m_folder.refusedName().isEmpty()
                   ? QString()
                   : m_parent + QLatin1Char('/') + QFile::decodeName(m_folder.refusedName());
    }
    uid_t foreignOwner() const { return m_folder.foreignOwner(); }
    // The folder the work folder lies in (-1 before make).
    int parentFd() const { return m_parentFd; }
    // A file in the folder as the program's system calls name it (the process's view of the
    // folder), and as the engine and messages name it (the engine opens it through the folder's
    // descriptor while a FolderByDescriptor lives).
    QString engineName(const QString& name) const { return m_engine + QLatin1Char('/') + name; }
    QString shownName(const QString& name) const { return m_path + QLatin1Char('/') + name; }
    const QString& path() const { return m_path; }

    // Removes what the compaction put in the folder (only the user's own files nobody holds),
    // the folder while it is still the one made here and holds nothing else, and its record.
    void remove(const QString& dbPath) {
        if (m_fd >= 0) {
            const QByteArray leaf = m_leaf;
            m_folder.remove([&leaf](const char* name) { return isCompactionName(leaf, name); });
            m_fd = -1;
        }
        DeleteSetting(QStringLiteral("Kivra"), QStringLiteral("Komprimieren"), areaKey(dbPath));
        DeleteSetting(QStringLiteral("Kivra"), QStringLiteral("Komprimieren"), identityKey(dbPath));
    }

    // The record's key for the database at dbPath (the file a link leads to: the start asks by
    // the link's name).
    static QString areaKey(const QString& dbPath) {
        const QString real = QFileInfo(dbPath).canonicalFilePath();
        return QStringLiteral("Ordner_") +
               QString::fromLatin1(QCryptographicHash::hash(QFile::encodeName(real.isEmpty() ? dbPath : real),
                                                            QCryptographicHash::Sha1)
                                       .toHex());
    }

    // The key of the token the folder's bookkeeping holds, recorded with its name.
    static QString identityKey(const QString& dbPath) { return areaKey(dbPath) + QStringLiteral("_Kennung"); }

    // What the folder's names for the database at dbPath begin with.
    static QByteArray areaPrefix(const QString& dbPath) {
        return QFile::encodeName(QLatin1String(kCompactTempPrefix) + QFileInfo(dbPath).fileName()) + '-';
    }

private:
    QString m_parent;
    int m_parentFd = -1;
    QByteArray m_leaf;
    OwnWorkFolder m_folder;
    QString m_path;
    QString m_engine;
    int m_fd = -1;
};

// The compaction's temporary in its own folder, made empty here and held open. It has the
// database's rights, group and access list before the engine writes a page into it: no account
// that may not read the database may open it meanwhile. The descriptor, or -1 with errno.
int makeCompactTemp(const QString& dbPath, const CompactArea& area, const QString& name) {
    const QByteArray dbName = QFile::encodeName(dbPath);
    struct stat db {};
    const bool known = ::stat(dbName.constData(), &db) == 0;
    // The database's own rights, whoever made it: the family keeps the database another member
    // made and this one repairs (its mode and group; a file of two names passes none on). Without
    // them, those every new file of the user's gets there, as a new database does.
    const NewFileRights rights = finalRights(QFile::encodeName(QFileInfo(dbPath).absolutePath()), 0666,
                                             known ? &db : nullptr, dbName, true);
    return createPrivateFileAt(area.fd(), QFile::encodeName(name).constData(), O_RDWR, rights);
}

bool syncPath(const QString& path, bool folder) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          (folder ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// What the compaction found on its thread, reported on the GUI thread.
struct Compaction {
    QString verdict;              // "ok", or why the compacted file is not taken
    bool copyReplaceable = false; // no earlier copy, or one the database is proven to hold
    QString copyNote;             // why the pre-compaction copy is missing, for the log
    RuntimeError failure{};       // a file operation that failed after the check
    bool noRoom = false;          // a step that failed for want of room on the disk
};

// Compacts the database held into temp (held open as tempFd) and checks the result: the engine's
// verdict and the rows of every table, which must be those of the database.
void compactAndCheck(const dao::DatabasePtr& held, const QString& temp, int tempFd, const QString& copy,
                     Compaction& c) {
    dao::Workspace::CompactDatabase(held, temp);
    if (::fsync(tempFd) != 0) {
        c.noRoom = isNoRoom(errno);
        c.verdict = QStringLiteral("Die komprimierte Datei kann nicht gesichert werden.");
        return;
    }
    c.verdict = integrityOf(temp);
    if (c.verdict != QLatin1String("ok")) return;
    const std::map<QString, qint64> rows = tableRows(held);
    if (rows.empty() || tableRows(temp) != rows) {
        c.verdict = QStringLiteral("Die komprimierte Datei enthält nicht dieselben Zeilen.");
        return;
    }
    // Another account's file under the copy's name is not an earlier copy: it stays.
    c.copyReplaceable =
        !QFileInfo::exists(copy) || (isOwnFile(copy) && (copyIsRecorded(copy) || tableRows(copy) == rows));
}

// Copies the file behind from into a new file to, with its rights and access list.
bool copyFileFrom(int from, const QString& to) {
    struct stat st {};
    if (::fstat(from, &st) != 0) return false;
    NewFileRights rights = finalRights(QFile::encodeName(QFileInfo(to).absolutePath()), 0600, &st);
    if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) rights = rightsOf(from);
    const int out = createPrivateFileAt(AT_FDCWD, QFile::encodeName(to).constData(), O_WRONLY, rights);
    if (out < 0) return false;
    char buffer[1 << 16];
    off_t at = 0;
    bool ok = true;
    for (;;) {
        const ssize_t n = ::pread(from, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (::write(out, buffer, static_cast<size_t>(n)) != n) {
            ok = false;
            break;
        }
        at += n;
    }
    ok = ok && ::fsync(out) == 0;
    // What is removed is the file made here, not what another put under the name meanwhile.
    if (!ok) removeWhileHolds(QFile::encodeName(to), out);
    ::close(out);
    return ok;
}

// The database before the compaction stays beside it under the copy's name: linked, so the
// database keeps its name all the time, or copied through database (a descriptor opened before
// the database was held: a descriptor of it opened and closed now would end the hold) where the
// file system has no links. fresh is the name it takes first, one of the compaction's own.
void keepCopy(int database, const QString& dbPath, const QString& copy, const QString& fresh, Compaction& c) {
    const QByteArray from = QFile::encodeName(dbPath), to = QFile::encodeName(fresh);
    const QString folder = QFileInfo(dbPath).absolutePath();
    const bool linked = ::link(from.constData(), to.constData()) == 0;
    if (!linked && !copyFileFrom(database, fresh)) {
        c.copyNote = QStringLiteral("Die Kopie '") + copy + QStringLiteral("' kann nicht angelegt werden.");
        return;
    }
    // The name is removed again only while it holds what was made here: the database's own file
    // (linked) or the copy.
    const int made = linked ? database : ::open(to.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    const auto removeMade = [&] { removeWhileHolds(to, made); };
    const auto closeMade = [&] {
        if (!linked && made >= 0) ::close(made);
    };
    // A link is the database's own file, written to the disk at every commit: only its name is.
    if (!syncPath(folder, true)) {
        removeMade();
        closeMade();
        c.copyNote = QStringLiteral("Die Kopie '") + copy + QStringLiteral("' kann nicht angelegt werden.");
        return;
    }
    SaveSetting(QStringLiteral("Kivra"), QStringLiteral("Komprimieren"), copyRecordKey(copy),
                fingerprintOf(fresh));
    if (::rename(to.constData(), QFile::encodeName(copy).constData()) != 0) {
        removeMade();
        c.copyNote = QStringLiteral("Die Kopie '") + copy + QStringLiteral("' kann nicht angelegt werden.");
    }
    closeMade();
}

// ---- check ---------------------------------------------------------------------------------

// The counters and the tables whose key column they number.
struct CounterOfTable {
    const char* table;
    const char* key;
};
const CounterOfTable tableCounters[] = {
    {"PERSONEN", "KEY"},   {"DOKUMENTE", "DKEY"},    {"DRUCKLISTEN", "LSTKEY"}, {"FILTER", "FIKEY"},
    {"REPORTS", "REPKEY"}, {"PRINTDEF", "PRINTDEF"}, {"BACKUPJOBS", "JOBKEY"},  {"BACKUP", "BAKKEY"},
};

bool isSystemTable(const QString& name) {
    return name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive);
}

QString errorNumber(const dao::DaoError& e) {
    return QString::number(e.number());
}

class TableCheck {
public:
    TableCheck(const dao::DatabasePtr& db, bool checkKeys, const QString& exemptList)
        : m_db(db), m_checkKeys(checkKeys), m_exemptList(exemptList) {}

    void run(const dao::TableDef& table);
    bool ok() const { return m_ok; }
    QString defectList() const { return m_defectList; }
    // The words for each table whose counter has no key left to hand out.
    const QStringList& blocked() const { return m_blocked; }
    // The words for each finding that harms nothing and needs no backup (a lagging counter).
    const QStringList& notes() const { return m_notes; }

private:
    void defective(const QString& name) {
        m_ok = false;
        m_defectList += name + QStringLiteral(", ");
    }
    void checkIndex(const dao::TableDef& table, const dao::Index& index, const dao::RecordsetPtr& rs);
    void walkForDuplicates(const QString& name, const QString& key, const dao::RecordsetPtr& rs);

    dao::DatabasePtr m_db;
    bool m_checkKeys;
    QString m_exemptList;
    bool m_ok = true;
    QString m_defectList;
    QStringList m_blocked;
    QStringList m_notes;
};

void TableCheck::run(const dao::TableDef& table) {
    const QString name = table.Name();
    const bool system = isSystemTable(name) || table.Attributes() != 0;
    try {
        m_db->OpenRecordset(sqlName(name), dao::dbOpenSnapshot, dao::dbReadOnly)->Close();
    } catch (const dao::DaoError& e) {
        const QString line = QStringLiteral("Fehler ") + errorNumber(e) +
                             QStringLiteral(" beim Öffnen der ") +
                             (system ? QStringLiteral("SystemTabelle '") : QStringLiteral("Tabelle '")) +
                             name + QStringLiteral("': '") + e.description() + QStringLiteral("'");
        if (e.number() == dao::err::NoReadPermission) {
            if (system)
                writeTrace(line);
            else
                writeLog(line);
        } else {
            writeLog(QStringLiteral("Fehler ") + errorNumber(e) +
                     QStringLiteral(" beim Öffnen der Tabelle '") + name + QStringLiteral("': '") +
                     e.description() + QStringLiteral("'"));
            defective(name);
        }
        return;
    }

    // The duplicate walk needs equal keys side by side: the rows come in the order of the
    // table's own key.
    const QString counterKey = tableCounterKey(name);
    QString sql = QStringLiteral("SELECT * FROM ") + sqlName(name);
    if (!system && m_checkKeys && !counterKey.isEmpty() && FieldExists(m_db, name, counterKey))
        sql += QStringLiteral(" ORDER BY ") + sqlName(counterKey);

    dao::RecordsetPtr rs;
    try {
        rs = m_db->OpenRecordset(sql, dao::dbOpenSnapshot, dao::dbReadOnly);
    } catch (const dao::DaoError& e) {
        writeLog(QStringLiteral("Fehler ") + errorNumber(e) +
                 QStringLiteral(" beim OpenRecordset für die Tabelle '") + name + QStringLiteral("': '") +
                 e.description() + QStringLiteral("'"));
        defective(name);
        return;
    }
    try {
        if (!rs->isEOF()) rs->MoveLast();
    } catch (const dao::DaoError& e) {
        writeLog(QStringLiteral("Fehler ") + errorNumber(e) + QStringLiteral(" beim Lesen der Tabelle '") +
                 name + QStringLiteral("': '") + e.description() + QStringLiteral("'"));
        defective(name);
        rs->Close();
        return;
    }

    const QString okLine =
        QStringLiteral("Die Tabelle '") + name + QStringLiteral("' scheint in Ordnung zu sein!");
    if (system) {
        writeTrace(QStringLiteral("Die SystemTabelle '") + name +
                   QStringLiteral("' scheint in Ordnung zu sein!"));
    } else if (name.startsWith(QLatin1String("temp"))) {
        writeTrace(QStringLiteral("Die temporäre Tabelle '") + name +
                   QStringLiteral("' scheint in Ordnung zu sein!"));
    } else if (m_exemptList.contains(name + QLatin1Char('|'))) {
        writeLog(okLine);
    } else {
        writeLog(okLine);
        for (const dao::Index& index : table.Indexes())
            checkIndex(table, index, rs);
    }
    rs->Close();
}

void TableCheck::checkIndex(const dao::TableDef& table, const dao::Index& index,
                            const dao::RecordsetPtr& rs) {
    const QString name = table.Name();
    const QString indexName = index.Name();
    // A one-column index is named after its column; one over several columns (the definition's
    // sort orders) has a name of its own, and the file holds no index over a missing column.
    const bool valid = index.fieldNames().size() > 1 || FieldExists(m_db, name, indexName);
    if (!valid) {
        writeLog(QStringLiteral("- Ungültiger Index '") + indexName + QStringLiteral("' in Tabelle '") +
                 name + QStringLiteral("'!"));
        defective(name);
        return;
    }
    writeLog(QStringLiteral("- Index '") + indexName + QStringLiteral("' in Tabelle '") + name +
             QStringLiteral("' vorhanden."));
    // Only the table's own key is numbered by a counter; other long-integer columns (a father's
    // key, a job's key in its sets) repeat by design.
    const QString counterKey = tableCounterKey(name);
    if (!m_checkKeys || counterKey.isEmpty() || indexName.compare(counterKey, Qt::CaseInsensitive) != 0)
        return;
    try {
        if (table.Fields(indexName).Type() != dao::dbLong) return;
    } catch (const dao::DaoError&) {
        return;
    }
    const comPrimaryKeyNext peek = comPrimaryKeyPeekNext(counterKey, m_db, name);
    if (peek.blockedBy != 0 || peek.counterUnread) {
        // The table is sound, yet no new record can be stored: the words name what blocks, as the
        // refusal of a new record does, and send nobody to a backup.
        const QString key = name + QLatin1Char('.') + indexName;
        const QString text = peek.counterUnread ? comPrimaryKeyUnreadCounterText(key, peek.unreadCounter)
                                                : comPrimaryKeyNoNextKeyText(key, peek.blockedBy);
        writeLog(QStringLiteral("Fehler: ") + text);
        m_blocked.append(text);
        walkForDuplicates(name, indexName, rs);
        return;
    }
    if (peek.value == 0) {
        writeLog(QStringLiteral("Schwerer Fehler in Tabelle '") + name +
                 QStringLiteral("': Neue Schlüssel sind ungültig bzw. können nicht mehr erstellt werden!"));
        defective(name);
        return;
    }
    const qint32 next = peek.value;
    if (peek.lagging) {
        // New keys step over the rows the counter lags behind: nothing is lost, and the repair
        // sets the counter; the user is told so, not sent to a backup.
        const QString text =
            msgText(QStringLiteral(
                        "Der Schlüsselzähler für '$0' steht hinter dem größten Schlüssel der Tabelle; neue "
                        "Schlüssel werden dennoch darüber vergeben (der nächste ist $1). 'Datenbanken "
                        "reparieren' setzt den Zähler."),
                    {name + QLatin1Char('.') + indexName, QString::number(next)});
        writeLog(QStringLiteral("- ") + text);
        m_notes.append(text);
    }
    writeLog(QStringLiteral("- Der nächste Schlüssel ist # ") + QString::number(next));
    walkForDuplicates(name, indexName, rs);
}

void TableCheck::walkForDuplicates(const QString& name, const QString& key, const dao::RecordsetPtr& rs) {
    try {
        if (rs->isBOF() && rs->isEOF()) return;
        rs->MoveFirst();
        // Keys are compared as stored: 2.5 is no second key 2, nor are two keys beyond 32 bits
        // one key 0.
        std::optional<qint32> previous = -1;
        // The windows' turns come through the running command's one pump, by the clock.
        comTurnByClock turn;
        while (!rs->isEOF()) {
            const std::optional<qint32> value = keyFromStored(rs->value(key));
            if (value && value == previous) {
                writeLog(QStringLiteral("Schwerer Fehler in Tabelle '") + name +
                         QStringLiteral("': Doppelter Schlüssel ") + QString::number(*previous) +
                         QStringLiteral(" vorhanden!"));
                defective(name);
                rs->MoveLast();
            }
            previous = value;
            rs->MoveNext();
            turn();
        }
    } catch (const dao::DaoError& e) {
        writeLog(QStringLiteral("Fehler ") + errorNumber(e) + QStringLiteral(" beim Lesen der Tabelle '") +
                 name + QStringLiteral("': '") + e.description() + QStringLiteral("'"));
        defective(name);
    }
}

} // namespace

QString tableCounterKey(const QString& table) {
    for (const CounterOfTable& c : tableCounters)
        if (table.compare(QLatin1String(c.table), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(c.key);
    return QString();
}

QString compactCopyPath(const QString& dbPath) {
    const QFileInfo info(dbPath);
    const QString folder = dbPath.contains(QLatin1Char('/')) ? info.path() : QDir::currentPath();
    return folder + QStringLiteral("/backupCompact_") + info.fileName();
}

QString compactTempPath(const QString& dbPath) {
    const QFileInfo info(dbPath);
    const QString folder = dbPath.contains(QLatin1Char('/')) ? info.path() : QDir::currentPath();
    return folder + QLatin1Char('/') + QLatin1String(kCompactTempPrefix) + info.fileName();
}

bool comDBMCompactDatabase(const QString& what, const QString& givenPath) {
    writeLog(QStringLiteral("Komprimiere ") + what + QStringLiteral(" '") + givenPath + QStringLiteral("'"));
    // The compacted file replaces the one a link points to; the link stays a link.
    const QFileInfo given(givenPath);
    const QString dbPath = given.isSymLink() && given.exists() ? given.canonicalFilePath() : givenPath;
    // The file is written anew: a file or folder that may not be written stays as it is (a
    // read-only file would otherwise come back writable).
    const QString why = dao::whyNotWritable(dbPath);
    if (!why.isEmpty()) {
        showMessage(
            msgText(QStringLiteral("Die Datenbank '$0' kann nicht komprimiert werden: $1"), {dbPath, why}),
            msgCritical);
        writeLog(QStringLiteral("Komprimieren NICHT erfolgreich!"));
        return false;
    }
    // The database keeps its name and its data at every moment, whenever the program is ended:
    // the compacted file is written under a name of its own beside it, checked, and only then
    // renamed over it. The copy of the database before that is made in the same way. Leftovers
    // of earlier runs go before the database is held: no file of it may be opened and closed
    // while it is held (a leftover may be a second name of it), since closing any descriptor of
    // a file ends every lock this process holds on it.
    const QString copy = compactCopyPath(dbPath);
    const QString leaf = QFileInfo(dbPath).fileName();
    Compaction c;
    CompactArea area;
    const int tempFd = area.make(dbPath) ? makeCompactTemp(dbPath, area, leaf) : -1;
    if (tempFd < 0) {
        const int error = errno;
        const RuntimeError failure = runtimeErrorFromErrno(error);
        const QString shown = area.fd() >= 0 ? area.shownName(leaf) : compactTempPath(dbPath);
        area.remove(dbPath);
        if (isNoRoom(error))
            reportNoRoom(dbPath, area.parentFd());
        else if (!area.refusedName().isEmpty())
            showMessage(msgText(QStringLiteral(
                                    "Die Datenbank '$0' kann nicht komprimiert werden: Der Arbeitsordner "
                                    "'$1', den Kivra dafür angelegt hat, gehört laut Dateisystem $2, nicht "
                                    "Ihnen. Auf diesem Laufwerk kann Kivra seine Arbeitsdateien nicht vor "
                                    "anderen Konten schützen. Die Datenbank ist unverändert."),
                                {dbPath, area.refusedName(), accountWords(area.foreignOwner())}),
                        msgExclamation);
        else
            reportCompactError(failure.number,
                               failure.description + QStringLiteral(" - '") + shown + QLatin1Char('\''));
        writeLog(QStringLiteral("Komprimieren NICHT erfolgreich!"));
        return false;
    }
    const QString temp = area.shownName(leaf);
    const int database =
        openWithoutWaiting(AT_FDCWD, QFile::encodeName(dbPath).constData(), O_RDONLY | O_NOFOLLOW);
    // The database is held exclusively from before the copy until after the rename: another
    // program can neither write into it while it is copied nor after, into the file that is
    // then set aside. One that holds it now is named, and the file stays as it is.
    dao::Workspace holding;
    dao::DatabasePtr held;
    try {
        held = holding.OpenDatabase(dbPath, true);
    } catch (const dao::DaoError& e) {
        reportCompactError(e);
        ::close(tempFd);
        if (database >= 0) ::close(database);
        area.remove(dbPath);
        return false;
    }
    // The engine writes one file format; the setting is kept for the options dialog.
    if (getPropertyBool(QStringLiteral("Jet40"), true)) setPropertyBool(QStringLiteral("Jet40"), true);
    std::optional<dao::DaoError> thrown;
    try {
        // Once begun the compaction runs to its end (it copies, checks and renames in one go):
        // an Escape meanwhile is told that it can no longer be stopped, never that it stopped.
        comRunPastStopping([&] {
            const dao::FolderByDescriptor pinned(area.fd(), area.path());
            compactAndCheck(held, temp, tempFd, copy, c);
            if (c.verdict != QLatin1String("ok")) return;
            // A journal beside the database would be played into the compacted file.
            if (QFileInfo::exists(dbPath + QStringLiteral("-journal"))) {
                c.verdict = QStringLiteral("Die Datenbank hat ein offenes Journal.");
                return;
            }
            // Only the file made here becomes the database.
            if (!nameHolds(QFile::encodeName(area.engineName(leaf)), tempFd)) {
                c.verdict = QStringLiteral("Die komprimierte Datei wurde ersetzt.");
                return;
            }
            if (c.copyReplaceable)
                keepCopy(database, dbPath, copy, area.engineName(leaf + QStringLiteral(".kopie")), c);
            errno = 0;
            // Out of the compaction's own folder by its descriptor: the name moved is the file made.
            if (::renameat(area.fd(), QFile::encodeName(leaf).constData(), AT_FDCWD,
                           QFile::encodeName(dbPath).constData()) != 0) {
                c.noRoom = isNoRoom(errno);
                c.failure = runtimeErrorFromErrno(errno);
                return;
            }
            syncPath(QFileInfo(dbPath).absolutePath(), true);
        });
    } catch (const dao::DaoError& e) {
        thrown = e;
        c.noRoom = e.number() == dao::err::DiskFull;
    }
    ::close(tempFd);
    // Let go only now: the name holds the compacted file, and the file set aside is left alone.
    dao::closeQuietly(held);
    if (database >= 0) ::close(database);
    // Empty after a compaction that ended; what a failed one wrote goes with it (before the free
    // room is told).
    area.remove(dbPath);
    if (c.noRoom)
        reportNoRoom(dbPath, area.parentFd());
    else if (thrown)
        reportCompactError(*thrown);
    else if (c.verdict != QLatin1String("ok"))
        reportCompactError(dao::err::NotADatabase, c.verdict);
    else if (c.failure.number != 0)
        reportCompactError(c.failure.number, c.failure.description);
    if (!thrown && !c.copyReplaceable && c.verdict == QLatin1String("ok"))
        writeLog(msgText(QStringLiteral("Die Datei '$0' bleibt erhalten: Es ist nicht belegt, dass die "
                                        "Datenbank dieselben Daten enthält."),
                         {copy}));
    if (!c.copyNote.isEmpty()) writeLog(c.copyNote);
    if (!thrown && c.verdict == QLatin1String("ok") && c.failure.number == 0) return true;

    writeLog(QStringLiteral("Komprimieren NICHT erfolgreich!"));
    return false;
}

QString comDBMCompactLeftover(const QString& givenPath) {
    // What a compaction cut short left under the program's own names goes, unless a compaction
    // is running now (it holds the database) or another account's file stands there. A linked
    // database is compacted where it lies: its leftovers lie there too.
    const QFileInfo given(givenPath);
    const QString dbPath = given.isSymLink() && given.exists() ? given.canonicalFilePath() : givenPath;
    const QFileInfo info(dbPath);
    struct stat database {};
    if (dao::lockHolder(dbPath).isEmpty() && ::stat(QFile::encodeName(dbPath).constData(), &database) == 0) {
        const QString folder = info.absolutePath();
        const QByteArray own = QFile::encodeName(QLatin1String(kCompactTempPrefix) + info.fileName());
        // A second name of the database (the copy linked just before a run was killed) goes like
        // any leftover; the database's last name stays, whatever it is called (a link may lead to
        // a file under one of the compaction's names). Looked at without opening it: closing a
        // descriptor of the database would end the locks this process may hold on it.
        const auto sparing = [&](int in, const char* name) {
            struct stat st {};
            return ::fstatat(in, name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                   !(st.st_dev == database.st_dev && st.st_ino == database.st_ino && st.st_nlink <= 1);
        };
        // The folder is opened once: every name below is looked at and removed in it.
        const int parent = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (parent >= 0) {
            // Files of the compaction's name beside the database (from before it had a folder).
            removeOwnNamesAt(parent, [&](const char* name) {
                return qstrncmp(name, own.constData(), static_cast<uint>(own.size())) == 0 &&
                       sparing(parent, name);
            });
            // The compaction's own folders, found beside the database by their names and their
            // bookkeeping; a record in the settings names one with its token, which must then
            // match. What another account made or renamed there is none of ours.
            const QString key = CompactArea::areaKey(dbPath);
            const QString record =
                GetSetting(QStringLiteral("Kivra"), QStringLiteral("Komprimieren"), key, QString());
            const QByteArray token = GetSetting(QStringLiteral("Kivra"), QStringLiteral("Komprimieren"),
                                                CompactArea::identityKey(dbPath), QString())
                                         .toLatin1();
            const QByteArray leaf = QFile::encodeName(info.fileName());
            const bool recordGone = removeOwnWorkFolders(
                parent, CompactArea::areaPrefix(dbPath).constData(),
                [&](int area, const char* n) { return isCompactionName(leaf, n) && sparing(area, n); },
                record.isEmpty() ? QByteArray() : QFile::encodeName(QFileInfo(record).fileName()), token);
            ::close(parent);
            // The record goes with its folder, and when it names none of ours (any longer).
            if (!record.isEmpty() && recordGone) {
                DeleteSetting(QStringLiteral("Kivra"), QStringLiteral("Komprimieren"), key);
                DeleteSetting(QStringLiteral("Kivra"), QStringLiteral("Komprimieren"),
                              CompactArea::identityKey(dbPath));
            }
        }
    }
    const QString copy = compactCopyPath(dbPath);
    // Another account's file under the copy's name is none of the program's.
    if (!isOwnFile(copy) || copyIsRecorded(copy)) return QString();
    std::map<QString, qint64> inCopy, inDatabase;
    // Read whole whatever is pressed meanwhile: a stopped count would hide the copy's data.
    comRunPastStopping([&] {
        inCopy = tableRows(copy);
        if (!inCopy.empty()) inDatabase = tableRows(dbPath);
    });
    // A copy that holds no readable data leaves nothing to say.
    qint64 copyRows = 0;
    for (const auto& [table, rows] : inCopy)
        copyRows += rows;
    if (copyRows == 0) return QString();
    bool held = !inDatabase.empty();
    for (const auto& [table, rows] : inCopy) {
        const auto found = inDatabase.find(table);
        if (found == inDatabase.end() || found->second < rows) held = false;
    }
    if (held) return QString();
    return msgText(QStringLiteral("Die Datei '$0' enthält Daten, die in der Datenbank '$1' fehlen: Sie "
                                  "stammt von einer Komprimierung, die nicht zu Ende kam. Die Daten stehen "
                                  "in '$0'; die Datei wird nicht gelöscht."),
                   {copy, dbPath});
}

bool comDBMCheckDatabase(const dao::DatabasePtr& db, bool checkKeys, const QString& exemptList) {
    writeLog(QStringLiteral("Die Tabellen der Datenbank '") + (db ? db->Name() : QString()) +
             QStringLiteral("' werden geprüft..."));
    TableCheck check(db, checkKeys, exemptList);
    std::vector<dao::TableDef> tables;
    try {
        if (db) tables = db->TableDefs();
    } catch (const dao::DaoError& e) {
        writeLog(QStringLiteral("Fehler ") + errorNumber(e) + QStringLiteral(": '") + e.description() +
                 QStringLiteral("'"));
    }
    for (const dao::TableDef& table : tables)
        check.run(table);

    if (check.ok() && !check.blocked().isEmpty()) {
        showMessage(msgText(QStringLiteral("Die Tabellen der Datenbank scheinen in Ordnung zu sein.")) +
                        QStringLiteral("\r\n") +
                        (check.blocked() + check.notes()).join(QStringLiteral("\r\n")),
                    msgExclamation);
        return false;
    }
    if (check.ok() && !check.notes().isEmpty()) {
        QStringList words = check.notes();
        if (db && db->isReadOnly()) words << comDBMReadOnlyNotice(db);
        showMessage(msgText(QStringLiteral("Die Tabellen der Datenbank scheinen in Ordnung zu sein.")) +
                        QStringLiteral("\r\n") + words.join(QStringLiteral("\r\n")),
                    msgInformation);
        return true;
    }
    if (check.ok() && db && db->isReadOnly()) {
        showMessage(msgText(QStringLiteral("Die Tabellen der Datenbank scheinen in Ordnung zu sein.")) +
                        QStringLiteral("\r\n") + comDBMReadOnlyNotice(db),
                    msgExclamation);
        return true;
    }
    if (check.ok()) {
        showMessage(msgText(QStringLiteral("Die Datenbank scheint völlig in Ordnung zu sein!")),
                    msgInformation);
        return true;
    }
    QString defects = check.defectList();
    defects.chop(2);
    if (defects.contains(QLatin1Char(',')))
        showMessage(
            msgText(QStringLiteral("Die Tabellen '$0' sind defekt! Bitte entweder eine Datensicherung "
                                   "zurückspielen oder die Datenbank versuchen zu reparieren."),
                    {defects}),
            msgCritical);
    else
        showMessage(msgText(QStringLiteral("Die Tabelle '$0' ist defekt! Bitte entweder eine Datensicherung "
                                           "zurückspielen oder die Datenbank versuchen zu reparieren."),
                            {defects}),
                    msgExclamation);
    if (generalLog) generalLog->EditLog();
    return false;
}

} // namespace kivra
