#include "database/comDBMMaintenance.h"

#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comFileHandling.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comSetting.h"
#include "common/comSystemError.h"
#include "database/comDBManagement.h"
#include "database/comPrimaryKey.h"
#include "platform/dao/Dao.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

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

void removeDatabaseFile(const QString& path) {
    if (QFileInfo::exists(path)) FileDelete(path, false);
    QFile::remove(path + QStringLiteral("-journal"));
}

// Moves a database file together with its rollback journal, so a half-written change stays
// with the file it belongs to.
bool moveDatabaseFile(const QString& from, const QString& to) {
    errno = 0;
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        const RuntimeError e = runtimeErrorFromErrno(errno);
        reportCompactError(e.number, e.description);
        return false;
    }
    const QString journal = from + QStringLiteral("-journal");
    if (QFileInfo::exists(journal)) {
        QFile::remove(to + QStringLiteral("-journal"));
        if (!QFile::rename(journal, to + QStringLiteral("-journal"))) {
            ::rename(QFile::encodeName(to).constData(), QFile::encodeName(from).constData());
            reportCompactError(runtimeError(75).number, runtimeError(75).description);
            return false;
        }
    }
    return true;
}

// Nobody may be using the file: a fresh connection must get the exclusive lock at once.
bool databaseIsFree(const QString& dbPath) {
    try {
        dao::Workspace probe;
        dao::DatabasePtr db = probe.OpenDatabase(dbPath, true);
        db->Close();
        return true;
    } catch (const dao::DaoError& e) {
        reportCompactError(e);
        return false;
    }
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
    const qint32 next = comPrimaryKeyReadNextValue(counterKey, m_db, name);
    if (next == 0) {
        writeLog(QStringLiteral("Schwerer Fehler in Tabelle '") + name +
                 QStringLiteral("': Neue Schlüssel sind ungültig bzw. können nicht mehr erstellt werden!"));
        defective(name);
        return;
    }
    writeLog(QStringLiteral("- Der nächste Schlüssel ist # ") + QString::number(next));
    walkForDuplicates(name, indexName, rs);
}

void TableCheck::walkForDuplicates(const QString& name, const QString& key, const dao::RecordsetPtr& rs) {
    try {
        if (rs->isBOF() && rs->isEOF()) return;
        rs->MoveFirst();
        qint32 previous = -1;
        while (!rs->isEOF()) {
            const qint32 value = CLngErrorless(rs->value(key));
            if (value == previous) {
                writeLog(QStringLiteral("Schwerer Fehler in Tabelle '") + name +
                         QStringLiteral("': Doppelter Schlüssel ") + QString::number(previous) +
                         QStringLiteral(" vorhanden!"));
                defective(name);
                rs->MoveLast();
            }
            previous = value;
            rs->MoveNext();
            QCoreApplication::processEvents();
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

bool comDBMCompactDatabase(const QString& what, const QString& givenPath) {
    writeLog(QStringLiteral("Komprimiere ") + what + QStringLiteral(" '") + givenPath + QStringLiteral("'"));
    // The compacted file replaces the one a link points to; the link stays a link.
    const QFileInfo given(givenPath);
    const QString dbPath = given.isSymLink() && given.exists() ? given.canonicalFilePath() : givenPath;
    // The file is moved aside and written anew: a file or folder that may not be written stays as
    // it is (a read-only file would otherwise come back writable).
    const QString why = dao::whyNotWritable(dbPath);
    if (!why.isEmpty()) {
        showMessage(
            msgText(QStringLiteral("Die Datenbank '$0' kann nicht komprimiert werden: $1"), {dbPath, why}),
            msgCritical);
        writeLog(QStringLiteral("Komprimieren NICHT erfolgreich!"));
        return false;
    }
    const QString copy = compactCopyPath(dbPath);
    if (!databaseIsFree(dbPath)) return false;
    removeDatabaseFile(copy);
    if (!moveDatabaseFile(dbPath, copy)) return false;

    // The engine writes one file format; the setting is kept for the options dialog.
    if (getPropertyBool(QStringLiteral("Jet40"), true)) setPropertyBool(QStringLiteral("Jet40"), true);
    bool compacted = false;
    try {
        dao::Workspace ws;
        ws.CompactDatabase(copy, dbPath, QString::fromLatin1(dao::dbLangGeneral), dao::dbVersion40);
        const QString verdict = integrityOf(dbPath);
        compacted = verdict == QLatin1String("ok");
        if (!compacted) reportCompactError(dao::err::NotADatabase, verdict);
    } catch (const dao::DaoError& e) {
        reportCompactError(e);
    }
    if (compacted) return true;

    writeLog(QStringLiteral("Komprimieren NICHT erfolgreich!"));
    removeDatabaseFile(dbPath);
    moveDatabaseFile(copy, dbPath);
    return false;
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
