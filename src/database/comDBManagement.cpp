#include "database/comDBManagement.h"

#include "common/comBusyCancelScope.h"
#include "common/comFileHandling.h"
#include "common/comFileSystem.h"
#include "common/comFunctions.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "common/comSystemError.h"
#include "common/comText.h"
#include "database/comDBMConvert.h"
#include "database/comDBMCreate.h"
#include "database/comDBMNewDB.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/OwnFilesVfs.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/variant/comFileSystemKinds.h"
#include "platform/variant/comTempFiles.h"
#include "platform/variant/comWholeFile.h"
#include "shell_ui/comProgressLogger.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace kivra {

namespace {

const QString caption = QStringLiteral("Datenbank-Operationen");

// The digit texts of the dot-separated parts, without leading zeros.
QStringList numberParts(const QString& version) {
    QStringList parts;
    for (const QString& piece : version.split(QLatin1Char('.'))) {
        QString digits;
        for (const QChar c : piece)
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
        while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
            digits.remove(0, 1);
        parts << (digits.isEmpty() ? QStringLiteral("0") : digits);
    }
    return parts;
}

// The table without which no window of the program works: every version of ours had it, and the
// conversion carries it over first. A file that lacks it is not opened as it is and not converted.
const QString kPersonTable = QStringLiteral("PERSONEN");
// Where every version of ours keeps its version record.
const QString kVersionTable = QStringLiteral("META_INF");

// Why an opened file cannot be used whatever its version says, with what the user can do about it;
// an empty why when its content can be used. A file with neither our version table nor our person
// table is another program's file, not an older one of ours: it is left as it is.
struct ContentProblem {
    QString why;
    QString remedy;
};

ContentProblem contentProblem(const dao::DatabasePtr& db) {
    const QString backup = QStringLiteral("Stellen Sie sie aus einer Datensicherung wieder her.");
    bool persons = false;
    bool versions = false;
    try {
        persons = db->HasTable(kPersonTable);
        versions = persons || db->HasTable(kVersionTable);
    } catch (const dao::DaoError& e) {
        // The list of tables itself cannot be read.
        return {e.description(), backup};
    }
    if (persons) return {};
    if (!versions)
        return {msgText(QStringLiteral("Sie ist keine Datenbank dieses Programms (ihr fehlen die Tabellen $0 "
                                       "und $1)."),
                        {kPersonTable, kVersionTable}),
                QStringLiteral("Sie wird nicht konvertiert; ihr Inhalt bleibt unverändert.")};
    return {msgText(QStringLiteral("Die Tabelle $0 fehlt; die Datei wurde beschädigt oder von einem "
                                   "anderen Programm verändert."),
                    {kPersonTable}),
            backup};
}

} // namespace

QString strNumber(qint64 n) {
    return (n >= 0 ? QStringLiteral(" ") : QString()) + QString::number(n);
}

void logUnexpected(const QString& routine, const QString& middle, qint64 number, const QString& description) {
    writeLog(routine + QStringLiteral("() - Unerwarteter ") + middle + QStringLiteral(" ") +
             strNumber(number) + QStringLiteral(" '") + description + QStringLiteral("'"));
}

void closeLogged(const dao::DatabasePtr& db, const QString& routine) {
    if (!db) return;
    try {
        db->Close();
    } catch (const dao::DaoError& e) {
        writeLog(errorLogLine(routine, failureOf(e), QStringLiteral(" beim Schliessen der Datenbank")));
    }
}

int compareVersionNumbers(const QString& a, const QString& b) {
    QStringList pa = numberParts(a), pb = numberParts(b);
    while (pa.size() < pb.size())
        pa << QStringLiteral("0");
    while (pb.size() < pa.size())
        pb << QStringLiteral("0");
    for (int i = 0; i < pa.size(); ++i) {
        // Digit texts without leading zeros compare as numbers by length, then digit by digit.
        if (pa[i].size() != pb[i].size()) return pa[i].size() < pb[i].size() ? -1 : 1;
        const int c = pa[i].compare(pb[i]);
        if (c != 0) return c < 0 ? -1 : 1;
    }
    return 0;
}

QString comDBMReadDBVersion(const dao::DatabasePtr& db) {
    QString version;
    try {
        dao::RecordsetPtr rs =
            db->OpenRecordset(QStringLiteral("SELECT VALUE FROM META_INF WHERE TAG='VERSION'"),
                              dao::dbOpenSnapshot, dao::dbReadOnly);
        if (!rs->isEOF()) {
            const Variant v = rs->value(QStringLiteral("VALUE"));
            if (v.isString())
                version = v.text();
            else if (!v.isNull() && !v.isEmpty())
                version = QStringLiteral("???");
        }
        rs->Close();
    } catch (const dao::DaoError&) {
        // No table, no row or no database: no version.
    }
    return version.left(10);
}

QString comDBMIsCorrectDBVersion(const dao::DatabasePtr& db) {
    const QString stored = comDBMReadDBVersion(db);
    if (stored == dbSchemaVersion) return QStringLiteral("opened");
    // By numbers, not by their digits as one text: "2.10.0" is newer than "2.2.0".
    if (compareVersionNumbers(stored, dbSchemaVersion) > 0) {
        writeLog(QStringLiteral("comDBMIsCorrectDBVersion() DB-Version '") + stored +
                 QStringLiteral("' > '") + dbSchemaVersion + QStringLiteral("'"));
        return QStringLiteral("error");
    }
    return QStringLiteral("wrong version");
}

QString comDBMReadOnlyNotice(const dao::DatabasePtr& db) {
    if (!db || !db->isReadOnly()) return QString();
    QString why = dao::whyNotWritable(db->Name());
    if (why.isEmpty()) why = QStringLiteral("Sie wurde nur zum Lesen geöffnet.");
    return msgText(QStringLiteral("Die Datenbank '$0' kann nur gelesen werden: $1\r\nÄnderungen können nicht "
                                  "gespeichert werden."),
                   {db->Name(), why});
}

QString comDBMNetworkNotice(const QString& path) {
    const QString kind = networkFileSystemOf(path);
    if (kind.isEmpty()) return QString();
    return msgText(
        QStringLiteral("Die Datenbank '$0' liegt auf einem Netzlaufwerk ($1). Dort sind die Sperren "
                       "der Datenbank nicht verlässlich: Arbeiten mehrere Programme zugleich mit "
                       "ihr, kann sie beschädigt werden. Arbeiten Sie dort nur mit einem Programm "
                       "zur Zeit, oder legen Sie den Datenordner auf ein lokales Laufwerk."),
        {path, kind});
}

QString comDBMDefinitionFileFailure(const QString& defPath, int number, const QString& description) {
    if (number == 3024)
        return msgText(QStringLiteral("Die Definitionsdatei '$0' fehlt! Die Aktion wird abgebrochen!"),
                       {defPath});
    return msgText(
        QStringLiteral("Die Definitionsdatei '$0' ist beschädigt und kann nicht gelesen werden: $1\r\n"
                       "Die Aktion wird abgebrochen! Bitte installieren Sie das Programm neu."),
        {defPath, description});
}

QString comDBMOpenDatabase(dao::DatabasePtr& db, const QString& path, bool interactive, QString* why) {
    int attempt = 1;
    if (why) why->clear();
    QString result = QStringLiteral("error");
    db.reset();
    // An empty file holds no database, not an old one to convert: it counts as missing, and
    // the creation keeps it aside as it does a damaged file.
    const QFileInfo file(path);
    if (file.isSymLink() && !file.exists()) {
        // A link whose database is gone (a share not mounted, a moved file): said plainly, the
        // creation keeps the link aside.
        showMessage(msgText(QStringLiteral(
                                "Die Datenbank '$0' ist eine Verknüpfung auf '$1', die nicht vorhanden ist."),
                            {path, file.symLinkTarget()}),
                    msgExclamation);
        return QStringLiteral("missing");
    }
    if (file.isFile() && file.size() == 0) {
        writeLog(QStringLiteral("comDBMOpenDatabase() Die Datei '") + path + QStringLiteral("' ist leer."));
        return QStringLiteral("missing");
    }
    while (true) {
        bool failed = false;
        int number = 0;
        QString description;
        comBusyCancelScope::letEventsRun();
        try {
            // The layer reads the file once while opening, without waiting for a lock held elsewhere,
            // so a busy, foreign or damaged file fails here.
            db = dao::jetWorkspace.OpenDatabase(path, false, false);
        } catch (const dao::DaoError& e) {
            failed = true;
            number = e.number();
            description = e.description();
            db.reset();
        }
        comBusyCancelScope::letEventsRun();
        if (failed) {
            if (number == 3024) {
                result = QStringLiteral("missing");
            } else if (number == 3044) {
                showMessage(description, msgInformation);
                result = QStringLiteral("missing");
            } else {
                writeLog(QStringLiteral("comDBMOpenDatabase() - Unerwarteter ") + QString::number(attempt) +
                         QStringLiteral(". Fehler ") + QString::number(number) + QStringLiteral(" '") +
                         description + QStringLiteral("'"));
                ++attempt;
                if (attempt < 5) {
                    Wait(100);
                    continue;
                }
                if (number == 3045) {
                    result = QStringLiteral("exclusiv");
                    // The layer's words, where they say more than that the file is in use: who holds it.
                    if (why && description != dao::DaoError::withArg(number, path).description())
                        *why = description;
                } else {
                    showMessage(description, msgCritical);
                    if (why) *why = description;
                }
            }
            break;
        }
        // Looked at before the version: another program's file must not be offered for conversion.
        if (const ContentProblem problem = contentProblem(db); !problem.why.isEmpty()) {
            if (interactive)
                showMessage(
                    msgText(QStringLiteral("Die Datenbank '$0' kann nicht verwendet werden: $1\r\n$2"),
                            {path, problem.why, problem.remedy}),
                    msgExclamation);
            dao::closeQuietly(db);
            db.reset();
            result = QStringLiteral("error");
            if (why) *why = problem.why;
            break;
        }
        const QString v = comDBMIsCorrectDBVersion(db);
        if (v == QLatin1String("wrong version")) {
            if (interactive) {
                const bool yes = askYesNo(
                    msgText(QStringLiteral(
                                "Die Datenbank im Verzeichnis '$0' muss wegen der Programm-Aktualisierung in "
                                "ein neues Format konvertiert werden! Haben Sie Ihre Daten gesichert und "
                                "wollen die Konvertierung jetzt starten?"),
                            {GetFolder(path)}),
                    ansNo);
                result = yes ? QStringLiteral("wrong version") : QStringLiteral("error");
                if (!yes && why)
                    *why = QStringLiteral("Sie hat ein älteres Format und wurde nicht konvertiert.");
            } else {
                result = QStringLiteral("wrong version");
            }
            dao::closeQuietly(db);
            db.reset();
        } else if (v == QLatin1String("error")) {
            if (interactive) {
                showMessage(msgText(QStringLiteral(
                                        "Die Datenbank im Verzeichnis '$0' ist offensichtlich NEUER als die "
                                        "aktuelle Programm-Version $1 und kann deshalb mit dieser "
                                        "Programm-Version nicht bearbeitet werden!"),
                                    {GetFolder(path), dbSchemaVersion}),
                            msgExclamation);
            }
            dao::closeQuietly(db);
            db.reset();
            result = QStringLiteral("error");
            if (why)
                *why =
                    msgText(QStringLiteral("Sie ist neuer als die Programm-Version $0."), {dbSchemaVersion});
        } else {
            result = QStringLiteral("opened");
            // Told once, when the user opens it; the writes that follow are refused with 3027.
            const QString notice = comDBMReadOnlyNotice(db);
            if (interactive && !notice.isEmpty()) showMessage(notice, msgExclamation);
            // Once per file and run, in the log, and to the user who opens it.
            static QSet<QString> told;
            const QString network = comDBMNetworkNotice(path);
            if (!network.isEmpty() && !told.contains(path)) {
                told.insert(path);
                if (interactive)
                    showMessage(network, msgExclamation); // writes the log line too
                else
                    writeLog(network);
            }
        }
        break;
    }
    if (result == QLatin1String("error"))
        writeLog(QStringLiteral("Fehler in comDBMOpenDatabase('") + path + QStringLiteral("')"));
    else
        writeTrace(QStringLiteral("comDBMOpenDatabase('") + path + QStringLiteral("') = '") + result +
                   QStringLiteral("'"));
    return result;
}

QString comDBMShowNewDBDialog(const QString& path, const QString& why, bool running, bool newFolder) {
    comDBMNewDB dialog(nullptr, path, why, running, newFolder);
    execModal(&dialog);
    return dialog.getResult();
}

QString comDBMBackupPath(const QString& dbPath, const QString& prefix, const QString& stamp) {
    const QString folder = GetFolder(dbPath);
    const QString name = prefix + stamp + QStringLiteral("_") + GetFileName(dbPath);
    return folder.trimmed().isEmpty() ? name : folder + QStringLiteral("/") + name;
}

namespace {

// Renames from to to without replacing anything there; false with errno.
bool renameAlone(const QString& from, const QString& to) {
    return renameNoReplace(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD,
                           QFile::encodeName(to).constData());
}

bool standsAt(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace

QString heldBackupNamesText(const QString& held) {
    return QStringLiteral("Alle Namen für die Sicherungskopie sind belegt (%1).").arg(heldByText(held));
}

QString comDBMFreeBackupPath(const QString& dbPath, const QString& prefix, QString* held) {
    const QDateTime now = QDateTime::fromString(comDBMBackupStamp(), QStringLiteral("yyyyMMddHHmmss"));
    QString first;
    for (int second = 0; second < 60; ++second) {
        const QString path =
            comDBMBackupPath(dbPath, prefix, now.addSecs(second).toString(QStringLiteral("yyyyMMddHHmmss")));
        QString taken = standsAt(path) ? path : QString();
        for (const char* ending : dao::kCompanionEndings)
            if (taken.isEmpty() && standsAt(path + QLatin1String(ending)))
                taken = path + QLatin1String(ending);
        if (taken.isEmpty()) return path;
        if (first.isEmpty()) first = taken;
    }
    if (held) *held = first;
    return QString();
}

QString comDBMSetDatabaseAside(const QString& dbPath, const QString& prefix, const QString& failure) {
    QString held;
    const QString backup = comDBMFreeBackupPath(dbPath, prefix, &held);
    if (backup.isEmpty()) {
        comProgressLoggerAdd(msgText(failure, {heldBackupNamesText(held)}), true);
        return QString();
    }
    comProgressLoggerAdd(QStringLiteral("Sichere bestehende Datenbank '") + dbPath +
                         QStringLiteral("' nach '") + backup + QStringLiteral("':"));
    QString error;
    if (!renameDatabaseFile(dbPath, backup, &error)) {
        comProgressLoggerAdd(msgText(failure, {error}), true);
        return QString();
    }
    return backup;
}

bool renameDatabaseFile(const QString& from, const QString& to, QString* error) {
    const auto refuse = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    if (QFileInfo::exists(to))
        return refuse(QStringLiteral("Die Datei '") + to + QStringLiteral("' existiert bereits."));
    // The engine's files beside the database move with it: a database read without its journal
    // or write-ahead log lacks what was written last, and a log left behind would be played into
    // whatever database takes the name next. One that is not the user's own is not moved.
    QList<const char*> companions;
    for (const char* ending : dao::kCompanionEndings) {
        bool absent = false;
        if (isOwnSingleFileAt(QFile::encodeName(from + QLatin1String(ending)), &absent)) {
            companions.append(ending);
            if (standsAt(to + QLatin1String(ending)))
                return refuse(QStringLiteral("Die Datei '") + to + QLatin1String(ending) +
                              QStringLiteral("' existiert bereits."));
        } else if (!absent) {
            return refuse(dao::foreignBesideText(from + QLatin1String(ending)));
        }
    }
    // A link moves itself, even when what it names is gone.
    if (!renameAlone(from, to)) return refuse(fileErrorReason(errno));
    for (qsizetype i = 0; i < companions.size(); ++i) {
        const QLatin1String ending(companions.at(i));
        if (renameAlone(from + ending, to + ending)) continue;
        // Without its journal the file would be read half-written: everything goes back.
        for (qsizetype j = i - 1; j >= 0; --j)
            renameAlone(to + QLatin1String(companions.at(j)), from + QLatin1String(companions.at(j)));
        renameAlone(to, from);
        return refuse(QStringLiteral("Das Journal '") + from + ending +
                      QStringLiteral("' lässt sich nicht umbenennen."));
    }
    return true;
}

bool deleteDatabaseFile(const QString& path) {
    if (QFileInfo::exists(path)) FileDelete(path, false);
    // Only the user's own files beside it: the engine's work of the database just removed.
    for (const char* ending : dao::kCompanionEndings)
        removeOwnFileAt(path + QLatin1String(ending), true);
    return !QFileInfo::exists(path);
}

bool restoreDatabaseFile(const QString& dbPath, const QString& backup) {
    QString error;
    bool restored = deleteDatabaseFile(dbPath);
    if (!restored)
        error = QStringLiteral("Die Datei '") + dbPath + QStringLiteral("' lässt sich nicht löschen.");
    else
        restored = renameDatabaseFile(backup, dbPath, &error);
    if (!restored) {
        showMessage(
            msgText(QStringLiteral("Die bisherige Datenbank konnte nicht wiederhergestellt werden und liegt "
                                   "jetzt unter '$0'.\r\nFehler '$1'"),
                    {backup, error}),
            msgCritical);
    }
    return restored;
}

bool comDBMCreateWithProgress(const QString& what, const QString& dbPath, const QString& defFile) {
    comProgressLoggerStart(
        QStringLiteral("Erzeuge ") + what + QStringLiteral(" '") + dbPath + QStringLiteral("':"), caption);
    // A data folder that does not exist yet is made, so the file can be created in it.
    const QString folder = GetFolder(dbPath);
    if (!folder.trimmed().isEmpty() && !PathExists(folder)) MakePath(folder);
    const QString why = dao::whyNotWritable(dbPath, true);
    if (!why.isEmpty()) {
        comProgressLoggerAdd(
            msgText(QStringLiteral("Die Datenbank '$0' kann nicht erstellt werden: $1"), {dbPath, why}),
            true);
        return false;
    }
    // A file that could not be opened (damaged, of another format, newer) is kept aside
    // instead of having the new tables built into it.
    QString backup;
    if (QFileInfo::exists(dbPath) || QFileInfo(dbPath).isSymLink()) {
        backup = comDBMSetDatabaseAside(
            dbPath, QStringLiteral("backupNew_"),
            QStringLiteral("Fehler beim Sichern der bestehenden Datenbank: \r\nFehler '$0'"));
        if (backup.isEmpty()) return false;
        comProgressLoggerAdd(QString());
    }
    const bool created = comDBMInternalCreateDatabase(defFile, dbPath);
    if (!created && !backup.isEmpty()) restoreDatabaseFile(dbPath, backup);
    return created;
}

bool comDBMConvertWithProgress(const QString& what, const QString& dbPath, const QString& defFile) {
    comProgressLoggerStart(QStringLiteral("Konvertiere ") + what + QStringLiteral(" '") + dbPath +
                               QStringLiteral("':"),
                           caption);
    return comDBMInternalConvertDatabaseV2x(defFile, dbPath);
}

} // namespace kivra
