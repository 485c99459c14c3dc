#include "selection/comExport.h"

#include "common/comBusyCancelScope.h"
#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comFileHandling.h"
#include "common/comFolders.h"
#include "common/comFunctions.h"
#include "common/comInputBox.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "common/comRegistry.h"
#include "common/comSystemError.h"
#include "platform/dao/DaoError.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "platform/dao/Workspace.h"
#include "platform/isam/ExportText.h"
#include "platform/isam/ExportWriter.h"
#include "platform/variant/comFileSystemKinds.h"
#include "platform/variant/comTempFiles.h"
#include "platform/variant/comWholeFile.h"
#include "selection/comExportFelderUndZiel.h"
#include "selection/comExportQuelle.h"
#include "selection/prgKomfortfilter.h"
#include "shell_ui/comProgressLogger.h"
#include "shell_ui/comWorkerRun.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace kivra {

namespace {

const QString kTableError =
    QStringLiteral("Es ist ein Fehler beim Anlegen der Tabelle aufgetreten: \r\nFehler '$0'");

void showTableError(const QString& description) {
    showMessage(msgText(kTableError, {description}), msgCritical);
}

// The writer of a file format, by the word that names it; none for the formats this program
// cannot write.
std::optional<isam::ExportFormat> writerFormat(const QString& listText) {
    if (listText.contains(QLatin1String("Access"))) return std::nullopt;
    // The memo file beside the table differs: dBase III's, dBase IV's (also 5.0's), FoxPro's.
    if (listText.contains(QLatin1String("dBase")))
        return listText.contains(QLatin1String("III")) ? isam::ExportFormat::DBase
                                                       : isam::ExportFormat::DBaseIV;
    if (listText.contains(QLatin1String("Excel"))) return isam::ExportFormat::Excel;
    if (listText.contains(QLatin1String("FoxPro"))) return isam::ExportFormat::FoxPro;
    if (listText.contains(QLatin1String("Lotus WJ")) || listText.contains(QLatin1String("Lotus WK")) ||
        listText.contains(QLatin1String("Paradox")))
        return std::nullopt;
    if (listText.contains(QLatin1String("HTML"))) return isam::ExportFormat::Html;
    if (listText.contains(QLatin1String("Text"))) return isam::ExportFormat::Text;
    return std::nullopt;
}

// What the copy hands on: the rows stored and the rows lost with the first reason.
struct CopyResult {
    int rows = 0;
    int failed = 0;
    QString firstError;
};

// Where the copied rows go: a table of a database or an export file. It counts the rows that
// were not stored whole, each in its place among the rows, so the first reason named is the
// first row's.
class RowSink {
public:
    virtual ~RowSink() = default;
    // Takes one row, one value per target field; throws when the row was not stored whole (and
    // for a stop).
    virtual void store(std::vector<Variant> values) = 0;
    // A row that was not stored whole: its source could not be read or the target refused it.
    virtual void fail(const QString& reason) { countFailure(reason); }
    // Every row taken is stored or counted.
    virtual void flush() {}
    CopyResult& result() { return m_result; }

protected:
    void countFailure(const QString& reason) {
        if (m_result.failed++ == 0) m_result.firstError = reason;
    }

private:
    CopyResult m_result;
};

// A field of the target table takes a value only whole: the engine would round a fraction in a
// whole-number field (a stored key 2.5 into another person's 2) and refuse a text longer than a
// text field without naming either.
void checkFits(const dao::Field& field, const Variant& value) {
    if (value.isNull() || value.isEmpty()) return;
    double lo = 0, hi = 0;
    switch (field.Type()) {
    case dao::dbText:
        if (field.Size() > 0 && value.toString().size() > field.Size())
            throw isam::valueNotWhole(
                field.Name(), value, QStringLiteral("länger als die %1 Zeichen des Felds").arg(field.Size()));
        return;
    case dao::dbCurrency: {
        // Four decimals; the engine rounds the rest away.
        double d = 0;
        if (value.isNumeric() && !value.isDate() && !value.isBoolean()) d = value.number();
        if (std::isfinite(d) && std::round(d * 10000.0) / 10000.0 != d)
            throw isam::valueNotWhole(field.Name(), value, QStringLiteral("mehr als 4 Nachkommastellen"));
        return;
    }
    case dao::dbByte:
        hi = 255;
        break;
    case dao::dbInteger:
        lo = -32768.0, hi = 32767.0;
        break;
    case dao::dbLong:
        lo = -2147483648.0, hi = 2147483647.0;
        break;
    case dao::dbBigInt:
        lo = -9223372036854775808.0, hi = 9223372036854775807.0;
        break;
    default:
        return;
    }
    double d = 0;
    if (value.isNumeric())
        d = value.number();
    else if (!textToNumber(value.toString(), d))
        throw isam::valueNotWhole(field.Name(), value, QStringLiteral("keine Zahl"));
    if (d != std::floor(d))
        throw isam::valueNotWhole(field.Name(), value, QStringLiteral("keine ganze Zahl"));
    if (!(d >= lo && d <= hi))
        throw isam::valueNotWhole(field.Name(), value, QStringLiteral("außerhalb des Bereichs des Felds"));
}

// Rows stored beside the window a block at a time: storing them waits on the disk (a database
// engine spills its pages of a large transaction to the file, a file writer's writes wait on a
// busy disk) and grows with the rows, while the window keeps its turns by the clock and reads the
// next block from the source between them. The source stays with the window's thread, whose
// handles the worker never touches; the target is the worker's while it runs.
class BlockSink : public RowSink {
public:
    BlockSink() { m_since.start(); }
    void store(std::vector<Variant> values) override {
        m_block.push_back({std::move(values), QString(), false});
        if (blockDue()) flush();
    }
    void fail(const QString& reason) override {
        m_block.push_back({{}, reason, true});
        if (blockDue()) flush();
    }
    // Stores the rows taken so far beside the window; a stop asked meanwhile ends the block
    // between two rows and throws the stop, which leaves the target as it was.
    void flush() override {
        std::vector<Row> block;
        block.swap(m_block);
        m_since.restart();
        if (block.empty()) return;
        const bool stopped = comRunInWorker([this, &block](const WorkerStop& stop) {
            for (const Row& row : block) {
                if (stop.load()) return;
                if (row.failed) {
                    countFailure(row.reason);
                    continue;
                }
                try {
                    storeRow(row.values);
                } catch (...) {
                    countFailure(currentFailure().description);
                }
            }
        });
        if (stopped) throw dao::DaoError(dao::err::Cancelled);
    }

protected:
    // Stores one row on the worker; throws when it was not stored whole.
    virtual void storeRow(const std::vector<Variant>& values) = 0;

private:
    struct Row {
        std::vector<Variant> values;
        QString reason;
        bool failed = false;
    };
    // A block is handed on by the clock, and held small enough that wide rows never fill the
    // memory.
    static constexpr qint64 blockMs = 100;
    static constexpr size_t blockRows = 4096;

    bool blockDue() const { return m_block.size() >= blockRows || m_since.elapsed() >= blockMs; }

    std::vector<Row> m_block;
    QElapsedTimer m_since;
};

// The rows of a table of another database.
class TableSink : public BlockSink {
public:
    explicit TableSink(dao::RecordsetPtr target) : m_target(std::move(target)) {}

private:
    void storeRow(const std::vector<Variant>& values) override {
        // Checked before the row is begun, so a refused row leaves nothing in the target.
        for (size_t i = 0; i < values.size(); ++i)
            checkFits(m_target->Fields(static_cast<int>(i)), values[i]);
        m_target->AddNew();
        try {
            for (size_t i = 0; i < values.size(); ++i)
                m_target->Fields(static_cast<int>(i)).setValue(values[i]);
            m_target->Update();
        } catch (...) {
            try {
                m_target->CancelUpdate();
            } catch (...) {
                // Nothing is pending any more.
            }
            throw;
        }
    }

    dao::RecordsetPtr m_target;
};

// The rows of an export file (dBase, a workbook, a page, a text).
class WriterSink : public BlockSink {
public:
    explicit WriterSink(isam::ExportWriter& writer) : m_writer(writer) {}

private:
    void storeRow(const std::vector<Variant>& values) override { m_writer.row(values); }

    isam::ExportWriter& m_writer;
};

// A chosen field: where its value is read and what the target field is.
struct CopyField {
    int source = -1; // index in the source recordset, -1 when it has no such field
    int sourceType = dao::dbText;
    int targetType = dao::dbText;
    int targetSize = 0;
    bool holdsTimes = false; // a date column with a time of day in some row
};

std::vector<CopyField> copyFields(const dao::RecordsetPtr& rs, const QStringList& fields) {
    std::vector<CopyField> out;
    const QStringList names = rs->fieldNames();
    // A computed column of a query learns its type from its first value: read the current row
    // once before the types are taken.
    if (!rs->isBOF() && !rs->isEOF() && rs->FieldCount() > 0) {
        try {
            rs->Fields(0).Value();
        } catch (...) {
            // Without a readable row the types stay as the query declares them.
        }
    }
    for (const QString& name : fields) {
        CopyField f;
        for (int i = 0; i < names.size(); ++i)
            if (names[i].compare(name, Qt::CaseInsensitive) == 0) f.source = i;
        if (f.source >= 0) {
            const dao::Field field = rs->Fields(f.source);
            f.sourceType = field.Type();
            f.targetSize = field.Size();
            // A column whose type nothing told (only Null seen so far) is taken as memo, which
            // holds whatever comes.
            if (f.sourceType < 0) {
                f.sourceType = dao::dbMemo;
                f.targetSize = 0;
            }
            f.targetType = f.sourceType;
        }
        out.push_back(f);
    }
    return out;
}

// The value a target field receives for the source value by the two field types.
Variant convertValue(const Variant& value, const CopyField& f) {
    if (f.sourceType == dao::dbText && f.targetType == dao::dbDate) {
        if (value.isNull()) return value;
        return Variant(timeFromText(value, Variant(QString())));
    }
    // A text goes on whole, also one longer than its field (another tool stored it, or a
    // computed column's first value set the size): a file takes it as it is, a target that
    // cannot refuses the row and names it.
    return value;
}

// Hands the current source row to the target.
void comExportCopyRecord(const dao::RecordsetPtr& rs, RowSink& sink, const std::vector<CopyField>& fields) {
    try {
        std::vector<Variant> values;
        values.reserve(fields.size());
        for (const CopyField& f : fields)
            values.push_back(f.source < 0 ? Variant::null() : convertValue(rs->Fields(f.source).Value(), f));
        sink.store(std::move(values));
    } catch (...) {
        // A stop by the user ends the copy; the rows after it would only fail one by one.
        const RuntimeError failure = currentFailure();
        if (failure.number == dao::err::Cancelled) throw;
        sink.fail(failure.description);
    }
}

// Walks the rows to export: every row from the first, or the selection's in its order. visit
// reads the current row and tells whether the walk goes on; a bookmark that leads nowhere goes
// to missed with the reason; after each row passed goes on (false ends the walk).
template <typename Visit, typename Missed, typename Passed>
void walkExportRows(const dao::RecordsetPtr& rs, const QList<dao::Bookmark>* selection, Visit visit,
                    Missed missed, Passed passed) {
    if (!selection) {
        // Every row from the first, also when an earlier reader left the recordset past its end.
        if (!(rs->isBOF() && rs->isEOF())) rs->MoveFirst();
        for (; !rs->isEOF(); rs->MoveNext()) {
            visit();
            if (!passed()) return;
        }
        return;
    }
    for (const dao::Bookmark bookmark : *selection) {
        try {
            rs->setBookmark(bookmark);
            visit();
        } catch (...) {
            const RuntimeError failure = currentFailure();
            if (failure.number == dao::err::Cancelled) throw;
            missed(failure.description);
        }
        if (!passed()) return;
    }
}

// A date field's column holds a time when a row has one: a format whose date fields hold only the
// day then writes the column so that it keeps them. Decided before the first row is written, by
// one walk that ends once every date column has shown a time; the user can stop it as the copy.
void markDateColumnsWithTimes(const dao::RecordsetPtr& rs, const QList<dao::Bookmark>* selection,
                              std::vector<CopyField>& fields) {
    std::vector<CopyField*> open;
    for (CopyField& f : fields)
        if (f.source >= 0 && f.targetType == dao::dbDate) open.push_back(&f);
    if (open.empty()) return;
    dao::ReadTransaction reading(rs);
    comBusyCancelScope scanning;
    walkExportRows(
        rs, selection,
        [&] {
            for (auto it = open.begin(); it != open.end();) {
                const Variant v = rs->Fields((*it)->source).Value();
                double days = 0;
                const bool timed = v.isNumeric()
                                       ? v.number() != std::floor(v.number())
                                       : !v.isNull() && !v.isEmpty() && textToDate(v.toString(), days) &&
                                             days != std::floor(days);
                if (!timed) {
                    ++it;
                    continue;
                }
                (*it)->holdsTimes = true;
                it = open.erase(it);
            }
        },
        [](const QString&) {},
        [&] {
            if (scanning.pollCanceled()) throw dao::DaoError(dao::err::Cancelled);
            return !open.empty();
        });
}

CopyResult comExportCopyRecords(const dao::RecordsetPtr& rs, const QList<dao::Bookmark>* selection,
                                const std::vector<CopyField>& fields, RowSink& sink) {
    CopyResult& result = sink.result();
    // One read lock for the whole walk instead of one per row.
    dao::ReadTransaction reading(rs);
    // The rows of a query are read ahead: the walk may run no statement for long, whose turns
    // would show the window and see a stop. The walk takes them itself, in the command's scope.
    comBusyCancelScope copying;
    walkExportRows(
        rs, selection, [&] { comExportCopyRecord(rs, sink, fields); },
        [&sink](const QString& reason) { sink.fail(reason); },
        [&result, &copying] {
            ++result.rows;
            comProgressLoggerCount(result.rows, false);
            if (copying.pollCanceled()) throw dao::DaoError(dao::err::Cancelled);
            return true;
        });
    sink.flush();
    comProgressLoggerCount(result.rows, true);
    return result;
}

// The last word of an export that ran to its end; lateFor names the target when the user asked
// for a stop once the target could no longer be spared (it was being written in place).
// shortfall says what the file holds less than the values gave it, beyond the rows left out.
void reportEnd(const CopyResult& result, const QString& lateFor = QString(),
               const QString& shortfall = QString()) {
    const QString late = lateFor.isEmpty() ? QString() : comLateStopWords(lateFor) + QStringLiteral("\r\n");
    const QString also = shortfall.isEmpty() ? QString() : QStringLiteral("\r\n") + shortfall;
    if (result.failed == 0) {
        showMessage(late + (shortfall.isEmpty() ? QStringLiteral("Export erfolgreich abgeschlossen!")
                                                : QStringLiteral("Export abgeschlossen.") + also),
                    msgInformation);
        return;
    }
    showMessage(late +
                    msgText(QStringLiteral("Der Export ist unvollständig: $0 von $1 Datensätzen wurden nicht "
                                           "übertragen.\r\nFehler '$2'"),
                            {Variant(result.failed), Variant(result.rows), Variant(result.firstError)}) +
                    also,
                msgCritical);
}

// The last word of an export the user stopped: nothing of it was put in place, and the target
// is as it was before.
void tellStep(ExportStep step) {
    if (const auto& watch = exportStepWatch()) watch(step);
}

void reportStopped(const QString& kept) {
    showMessage(QStringLiteral("Der Export wurde abgebrochen. ") + kept, msgInformation);
}

// The new table: one field per chosen field, by its target name, with the source field's type
// and size; texts allow the empty text.
dao::TableDef comExportCreateTableDef(const dao::DatabasePtr& db, const std::vector<CopyField>& fields,
                                      const QStringList& targetNames) {
    dao::TableDef def = db->CreateTableDef(QStringLiteral("temp"));
    // The target is the user's file for other programs.
    def.setPortable(true);
    for (size_t i = 0; i < fields.size(); ++i) {
        const CopyField& f = fields[i];
        dao::Field field = def.CreateField(targetNames[static_cast<int>(i)], f.targetType,
                                           f.targetType == dao::dbText ? f.targetSize : 0);
        if (f.targetType == dao::dbText || f.targetType == dao::dbMemo) field.setAllowZeroLength(true);
        field.setOrdinalPosition(static_cast<int>(i));
        def.AppendField(field);
    }
    return def;
}

// What the user is told once the play-back of a journal beside the target was refused: the file is
// unusable until then (every later opening refuses it, or would play the journal into it). Another
// account's journal is that account's to settle. The user's own journal holds the only way back
// to a whole file (the failed write left the file half changed): removed, the file would stay
// malformed and lose its other tables, so the words say what failed and that the next export
// into the file plays it back once the cause is gone.
QString unusableTargetText(const QString& path, const QString& refused) {
    const QString real = QFileInfo(path).canonicalFilePath();
    const QString journal = (real.isEmpty() ? path : real) + QStringLiteral("-journal");
    if (isOwnFileAt(QFile::encodeName(journal)))
        return QStringLiteral(
                   "Die Datenbank '%1' kann nicht verwendet werden, bis ihr Journal '%2' zurückgespielt "
                   "wurde. %3\r\nEntfernen Sie das Journal nicht: ohne es bliebe die Datenbank beschädigt. "
                   "Beheben Sie die Ursache (z. B. schaffen Sie Platz auf dem Datenträger) und exportieren "
                   "Sie dann erneut in diese Datenbank: das Journal wird dabei zurückgespielt.")
            .arg(path, journal, refused);
    return QStringLiteral(
               "Die Datenbank '%1' kann nicht verwendet werden, bis ihr Journal '%2' zurückgespielt "
               "oder von seinem Besitzer entfernt wurde. %3")
        .arg(path, journal, refused);
}

// What a stopped or failed export leaves of its target is thrown away beside the window, past
// stopping: the rollback of its transaction (every row copied so far, and the old table dropped in
// it), closing the file, and playing back a journal the engine could not put back itself (a
// failing disk leaves the file grown and its journal beside it; the play-back makes the file as it
// was before the export, and no journal is left for another program to meet). Each waits on the
// disk, for seconds after a large export. The workspace lets go of the database here first: its
// list of databases is the window's. The reason a play-back was refused (a journal that is no file
// of the user's own is never played back), empty when none was.
QString discardTarget(dao::DatabasePtr& db, dao::RecordsetPtr& target, std::unique_ptr<dao::WriteLock>& lock,
                      const QString& path) {
    if (db) db->leaveWorkspace();
    QString refused;
    comDiscardBeside([&] {
        target.reset();
        lock.reset();
        dao::closeQuietly(db);
        try {
            dao::playBackLeftJournal(path);
        } catch (const dao::DaoError& e) {
            refused = e.description();
        }
    });
    db.reset();
    if (!refused.isEmpty()) writeLog(QStringLiteral("comExport: ") + refused);
    return refused;
}

void exportToAccess(dao::Workspace& ws, const dao::RecordsetPtr& rs, const QList<dao::Bookmark>* selection,
                    const std::vector<CopyField>& fields, const QStringList& targetNames,
                    const QString& format) {
    dao::DatabasePtr db;
    QString path;
    while (!db) {
        path = FileOpen(QStringLiteral("Microsoft Access (*.mdb)|*.mdb|Alle Dateien (*.*)|*.*"),
                        QStringLiteral("Microsoft Access-Datenbank auswählen..."), exportFolder(), QString(),
                        nullptr, false);
        if (IsEmptyOrNull(path)) return;
        if (QFileInfo(path).isDir()) {
            showTableError(QStringLiteral("'%1' ist ein Ordner und keine Datenbankdatei.").arg(path));
            continue;
        }
        // The program's own database as target would have its tables replaced under the running
        // program; a write-protected file is the user's no to any change. The file formats refuse
        // the same (and the logs and settings) in their writers.
        if (const QString refused = userTargetRefusal(path); !refused.isEmpty()) {
            showTableError(refused);
            continue;
        }
        try {
            if (QFileInfo::exists(path)) {
                // A journal that a write cut short left beside the file is played back as it opens,
                // which waits on the disk: beside the window, before.
                QString refused;
                comRunPastStopping([&path, &refused] {
                    try {
                        dao::playBackLeftJournal(path);
                    } catch (const dao::DaoError& e) {
                        refused = e.description();
                    }
                });
                // The file stays unusable until the journal is settled: said at once, and the
                // user names another target.
                if (!refused.isEmpty()) {
                    writeLog(QStringLiteral("comExport: ") + refused);
                    showTableError(unusableTargetText(path, refused));
                    continue;
                }
                db = ws.OpenDatabase(path, false, false);
            } else {
                if (!askYesNo(QStringLiteral("Die Datenbankdatei existiert noch nicht! Jetzt anlegen?")))
                    continue;
                db = ws.CreateDatabase(path, QString::fromLatin1(dao::dbLangGeneral),
                                       format == QLatin1String("Access 97") ? dao::dbVersion30 : 0);
            }
        } catch (...) {
            showTableError(currentFailure().description);
        }
    }

    std::unique_ptr<dao::WriteLock> lock;
    dao::RecordsetPtr target;
    QString tableName;
    bool tableExisted = false;
    // The command runs from the first table name the user gives to the commit: one scope, so the
    // wait for a stray key is taken once, at its start, and an Escape in any later step (the old
    // table's drop included) stops it.
    std::optional<comBusyCancelScope> running;
    bool stoppedEarly = false;
    try {
        dao::TableDef def = comExportCreateTableDef(db, fields, targetNames);
        while (!target && !stoppedEarly) {
            const QString table = InputBox(QStringLiteral("Geben Sie bitte den Tabellennamen an:"), QString(),
                                           QStringLiteral("Export"));
            if (table.isEmpty()) {
                running.reset();
                if (const QString refused = discardTarget(db, target, lock, path); !refused.isEmpty())
                    showTableError(unusableTargetText(path, refused));
                return;
            }
            if (!running) running.emplace();
            // Dropping the old table, making the new one and filling it is one transaction of
            // the target: a failure or a stop on the way leaves the old table as it was.
            try {
                lock = std::make_unique<dao::WriteLock>(db);
                dao::TableDef attempt = def;
                attempt.setName(table);
                tableName = table;
                tableExisted = TableExists(db, table);
                // Dropping a large table reads every page of it: beside the window. The drop is
                // one statement, so a stop meanwhile is looked at once it has returned; the
                // rollback then puts the old table back.
                if (tableExisted) {
                    tellStep(ExportStep::DropOldTable);
                    comRunInWorker([&db, &table](const WorkerStop&) { db->DeleteTableDef(table); });
                    if (running->pollCanceled()) throw dao::DaoError(dao::err::Cancelled);
                }
                db->AppendTableDef(attempt);
                target = db->OpenRecordset(table, dao::dbOpenTable);
            } catch (...) {
                // The rollback puts back the old table dropped above: beside the window.
                const RuntimeError failure = currentFailure();
                comDiscardBeside([&target, &lock] {
                    target.reset();
                    lock.reset();
                });
                if (failure.number == dao::err::Cancelled) {
                    stoppedEarly = true;
                } else {
                    // The box and the next name are the user's again, without the busy pointer:
                    // the command begins anew with the next name.
                    running.reset();
                    showTableError(failure.description);
                }
            }
        }
    } catch (...) {
        const QString description = currentFailure().description;
        running.reset();
        const QString refused = discardTarget(db, target, lock, path);
        showTableError(refused.isEmpty()
                           ? description
                           : description + QStringLiteral("\r\n") + unusableTargetText(path, refused));
        return;
    }

    const QString kept =
        tableExisted ? msgText(QStringLiteral("Die Tabelle '$0' in der Datenbank '$1' bleibt, wie sie war."),
                               {tableName, path})
                     : msgText(QStringLiteral("Die Tabelle '$0' wurde in der Datenbank '$1' nicht angelegt."),
                               {tableName, path});
    CopyResult result;
    bool late = false;
    bool broke = stoppedEarly;
    bool stopped = stoppedEarly;
    QString failed;
    if (!stoppedEarly) {
        try {
            TableSink sink(target);
            tellStep(ExportStep::CopyRows);
            result = comExportCopyRecords(rs, selection, fields, sink);
            // The commit waits on the disk and can no longer be stopped: it runs beside the
            // window, and an Escape meanwhile comes too late and is said so.
            {
                const comBusyCancelScope::PastStopping past;
                tellStep(ExportStep::PastStopping);
                late = comRunPastStopping([&target, &lock] {
                           target->Close();
                           lock->commit();
                       }) ||
                       past.late();
            }
            running->workDone();
            late = running->finishTurn() || late;
        } catch (...) {
            // Stopped by the user (or the source or the commit failed): the target's transaction
            // is not committed, so its old table stays as it was.
            const RuntimeError failure = currentFailure();
            broke = true;
            stopped = failure.number == dao::err::Cancelled;
            failed = failure.description;
        }
    }
    running.reset();
    if (broke) {
        // A journal that could not be played back leaves the table as the failed write left it:
        // its reason is said instead of the old table being kept.
        const QString refused = discardTarget(db, target, lock, path);
        const QString unusable = refused.isEmpty() ? QString() : unusableTargetText(path, refused);
        if (stopped)
            reportStopped(refused.isEmpty() ? kept : unusable);
        else
            showTableError(refused.isEmpty() ? failed : failed + QStringLiteral("\r\n") + unusable);
        return;
    }
    lock.reset();
    dao::closeQuietly(db);
    reportEnd(result, late ? path : QString());
}

// The folders a file export is writing into, remembered in the settings while it runs: a run that
// was killed leaves its hidden temporary there (hundreds of megabytes for a large export), and the
// next start sweeps the folders still named. One value, each folder as its identity (device and
// inode, so that the sweep knows it looks at the folder it wrote into) and its name, encoded.
const QString kExportsRunningKey = QStringLiteral("ExportLaeuft");

struct ExportFolderMark {
    QString identity;
    QString path;
};

QList<ExportFolderMark> exportFoldersRunning() {
    QList<ExportFolderMark> marks;
    const QString value = GetSetting(QStringLiteral("Kivra"), QStringLiteral("Global"), kExportsRunningKey);
    for (const QString& entry : value.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype colon = entry.indexOf(QLatin1Char(':'));
        if (colon <= 0) continue;
        marks.append({entry.left(colon),
                      QString::fromUtf8(QByteArray::fromPercentEncoding(entry.mid(colon + 1).toLatin1()))});
    }
    return marks;
}

void saveExportFoldersRunning(const QList<ExportFolderMark>& marks) {
    QStringList entries;
    for (const ExportFolderMark& m : marks)
        entries.append(m.identity + QLatin1Char(':') +
                       QString::fromLatin1(m.path.toUtf8().toPercentEncoding()));
    if (entries.isEmpty())
        DeleteSetting(QStringLiteral("Kivra"), QStringLiteral("Global"), kExportsRunningKey);
    else
        SaveSetting(QStringLiteral("Kivra"), QStringLiteral("Global"), kExportsRunningKey,
                    entries.join(QLatin1Char(';')));
}

QString folderIdentity(const struct stat& st) {
    return QStringLiteral("%1-%2").arg(quint64(st.st_dev)).arg(quint64(st.st_ino));
}

// Whether the folder open as fd (its state st) is another one than the mark's: only where the file
// system keeps inode numbers, and the device is the one recorded, does a new inode number say so.
// A stick plugged in again, a share mounted anew, numbers its files anew, under another device
// number or the one it had before (a FUSE mount's number is handed out again): there the path
// names the folder, and the sweep takes nothing but the user's own temporaries no program holds,
// whichever folder it is.
bool isOtherFolderThanMarked(int fd, const struct stat& st, const QString& identity) {
    if (!keepsInodeNumbers(fd)) return false;
    const qsizetype dash = identity.indexOf(QLatin1Char('-'));
    bool devRead = false, inoRead = false;
    const quint64 dev = identity.left(dash).toULongLong(&devRead);
    const quint64 ino = identity.mid(dash + 1).toULongLong(&inoRead);
    if (dash <= 0 || !devRead || !inoRead) return false;
    return dev == quint64(st.st_dev) && ino != quint64(st.st_ino);
}

// Whether the folder holds a temporary of the user's that another run of the program still writes
// (what a sweep left is held): its folder stays named until that run has ended, or been killed.
bool holdsOwnTemporaries(int folderFd) {
    const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return false;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return false;
    }
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        if (!isLockedTemporaryName(entry->d_name) || isArchiveMarkName(entry->d_name)) continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            showsOwnedByUser(::dirfd(dir), st)) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// Drops the marks gone from the settings' list as it stands now: another run may have named a
// folder since this one read it.
void forgetExportFolders(const QList<ExportFolderMark>& gone) {
    QList<ExportFolderMark> marks = exportFoldersRunning();
    marks.removeIf([&gone](const ExportFolderMark& m) {
        return std::any_of(gone.begin(), gone.end(), [&m](const ExportFolderMark& g) {
            return g.identity == m.identity && g.path == m.path;
        });
    });
    saveExportFoldersRunning(marks);
}

// The dBase pairs whose two moves are under way: a kill between them leaves the new memo file
// beside the old table, and the next start puts the new table in place too. One value, each pair
// as its fields, encoded; a pair whose folder a start could not reach carries a last field once
// the user was told of it, and stays until a start reaches the folder again.
const QString kPairsMovingKey = QStringLiteral("ExportPaar");
const QString kPairToldField = QStringLiteral("genannt");

QString pairEntry(const isam::PairMove& pair) {
    QStringList fields;
    for (const QString& field : {pair.tableTemporary, pair.table, pair.memo})
        fields.append(QString::fromLatin1(field.toUtf8().toPercentEncoding()));
    fields.append(QString::fromLatin1(pair.memoTag.toHex()));
    fields.append(QString::number(pair.tableSize));
    return fields.join(QLatin1Char('|'));
}

std::optional<isam::PairMove> pairOfEntry(const QString& entry, bool* told = nullptr) {
    const QStringList fields = entry.split(QLatin1Char('|'));
    if (fields.size() != 5 && !(fields.size() == 6 && fields[5] == kPairToldField)) return std::nullopt;
    if (told) *told = fields.size() == 6;
    const auto text = [](const QString& f) {
        return QString::fromUtf8(QByteArray::fromPercentEncoding(f.toLatin1()));
    };
    bool read = false;
    isam::PairMove pair{text(fields[0]), text(fields[1]), text(fields[2]),
                        QByteArray::fromHex(fields[3].toLatin1()), fields[4].toLongLong(&read)};
    if (!read) return std::nullopt;
    return pair;
}

QStringList pairsMoving() {
    return GetSetting(QStringLiteral("Kivra"), QStringLiteral("Global"), kPairsMovingKey)
        .split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

void savePairsMoving(const QStringList& entries) {
    if (entries.isEmpty())
        DeleteSetting(QStringLiteral("Kivra"), QStringLiteral("Global"), kPairsMovingKey);
    else
        SaveSetting(QStringLiteral("Kivra"), QStringLiteral("Global"), kPairsMovingKey,
                    entries.join(QLatin1Char(';')));
}

// Keeps the writer's pair named in the settings from just before its first move to its end.
std::function<void(const isam::PairMove*)> pairMoveRecorder() {
    auto named = std::make_shared<QString>();
    return [named](const isam::PairMove* pair) {
        QStringList entries = pairsMoving();
        if (!named->isEmpty()) entries.removeAll(*named);
        named->clear();
        if (pair) {
            *named = pairEntry(*pair);
            entries.append(*named);
        }
        savePairsMoving(entries);
    };
}

// What a start says of a pair it found in the state given; empty where there is nothing to say.
QString pairWords(isam::PairState state, const isam::PairMove& pair) {
    switch (state) {
    case isam::PairState::Completed:
        return msgText(QStringLiteral("Ein Export in die dBase-Datei '$0' wurde abgebrochen, nachdem ihre "
                                      "Memodatei '$1' schon ersetzt war. Die neue Tabelle ist nun auch an "
                                      "ihrem Platz: beide Dateien sind vollständig und passen zusammen."),
                       {pair.table, pair.memo});
    case isam::PairState::Mixed:
        return msgText(QStringLiteral("Ein Export in die dBase-Datei '$0' wurde abgebrochen, nachdem ihre "
                                      "Memodatei '$1' schon ersetzt war, und die neue Tabelle ist nicht mehr "
                                      "vorhanden. Die beiden Dateien passen nicht zusammen: die Memotexte "
                                      "der Tabelle sind falsch. Bitte exportieren Sie die Daten erneut."),
                       {pair.table, pair.memo});
    case isam::PairState::Away:
        return msgText(
            QStringLiteral("Ein Export in die dBase-Datei '$0' wurde abgebrochen, während sie und ihre "
                           "Memodatei '$1' ersetzt wurden. Der Ordner '$2' ist jetzt nicht erreichbar (ein "
                           "Datenträger, der nicht oder unter einem anderen Pfad angeschlossen ist). Bis "
                           "die neue Tabelle an ihrem Platz ist, passen die beiden Dateien womöglich nicht "
                           "zusammen: die Memotexte der Tabelle können falsch sein. Das Programm stellt sie "
                           "beim ersten Start an ihren Platz, bei dem der Ordner wieder unter '$2' "
                           "erreichbar ist. Sonst exportieren Sie die Daten bitte erneut."),
            {pair.table, pair.memo, QFileInfo(pair.table).absolutePath()});
    default:
        return QString();
    }
}

// Settles the pairs a kill left between their moves, and says what it found. A pair whose folder
// cannot be reached stays named for a later start; the user hears of it once.
void settlePairsMoving() {
    const QStringList entries = pairsMoving();
    if (entries.isEmpty()) return;
    QStringList settled;
    QStringList nowTold;
    for (const QString& entry : entries) {
        bool told = false;
        const std::optional<isam::PairMove> pair = pairOfEntry(entry, &told);
        const isam::PairState state = pair ? isam::settlePairMove(*pair) : isam::PairState::NotMoved;
        if (state == isam::PairState::Held) continue;
        if (state == isam::PairState::Away) {
            if (told) continue;
            nowTold.append(entry);
        } else {
            settled.append(entry);
        }
        const QString words = pair ? pairWords(state, *pair) : QString();
        if (words.isEmpty()) continue;
        writeLog(words);
        showMessage(words, state == isam::PairState::Completed ? msgInformation : msgExclamation);
    }
    QStringList left = pairsMoving();
    for (const QString& entry : std::as_const(settled))
        left.removeAll(entry);
    for (QString& entry : left)
        if (nowTold.contains(entry)) entry += QLatin1Char('|') + kPairToldField;
    savePairsMoving(left);
}

// The target's folder named in the settings for the life of the mark (the export's run).
class ExportFolderRunning {
public:
    explicit ExportFolderRunning(const QString& target) {
        // The real folder: the sweep opens it without following a link.
        const QString folder = QFileInfo(QFileInfo(target).absolutePath()).canonicalFilePath();
        struct stat st {};
        if (folder.isEmpty()) return;
        if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
        m_mark = {folderIdentity(st), folder};
        QList<ExportFolderMark> marks = exportFoldersRunning();
        for (const ExportFolderMark& m : marks)
            if (m.identity == m_mark.identity && m.path == m_mark.path) return; // named already
        marks.append(m_mark);
        saveExportFoldersRunning(marks);
    }
    ~ExportFolderRunning() {
        if (m_mark.identity.isEmpty()) return;
        // Another run exporting into the same folder keeps it named: killed, it leaves its
        // temporary there too.
        const int fd = ::open(QFile::encodeName(m_mark.path).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        const bool othersWrite = fd >= 0 && holdsOwnTemporaries(fd);
        if (fd >= 0) ::close(fd);
        if (!othersWrite) forgetExportFolders({m_mark});
    }
    ExportFolderRunning(const ExportFolderRunning&) = delete;
    ExportFolderRunning& operator=(const ExportFolderRunning&) = delete;

private:
    ExportFolderMark m_mark;
};

void exportToFile(const dao::RecordsetPtr& rs, const QList<dao::Bookmark>* selection,
                  std::vector<CopyField> fields, const QStringList& targetNames, const QString& format) {
    const ExportTargetFormat f = exportFormatOf(format);
    const std::optional<isam::ExportFormat> kind = writerFormat(format);
    const QString filter = format + QStringLiteral(" (") + f.pattern + QStringLiteral(")|") + f.pattern;
    // Declared before the writer: it is forgotten once the writer has gone (finished or thrown
    // away) with its temporary.
    std::optional<ExportFolderRunning> running;
    std::unique_ptr<isam::ExportWriter> writer;
    QString target;
    bool existed = false;
    while (!writer) {
        const QString path =
            FileSave(filter, QStringLiteral("Datei speichern"), exportFolder(), QString(), nullptr, true);
        if (IsEmptyOrNull(path)) return;
        QString work = path;
        if (!f.extension.isEmpty() && f.extension.size() < path.size() &&
            path.toUpper().endsWith(f.extension.toUpper()))
            work.chop(f.extension.size());
        const QString table = fileNameOfPath(work);
        // A workbook's sheet holds 1,048,576 rows, the field names' row among them: a longer
        // selection would fill the sheet and fail only at its end. Said before the file is begun.
        if (kind == isam::ExportFormat::Excel &&
            !rowsFitFormat((selection ? selection->size() : rs->RecordCount()) + qint64(1),
                           kWorkbookSheetRows, QStringLiteral("Excel (.xlsx)"), path))
            return;
        try {
            if (!kind) throw isam::IsamError(QStringLiteral("Dieses Format kann nicht geschrieben werden."));
            // The new file's temporary sweeps what killed runs left in its folder, the new
            // table of a pair cut short between its moves among them: the pair is settled first.
            settlePairsMoving();
            auto candidate = isam::createExportWriter(*kind);
            existed = QFileInfo::exists(path);
            // Named before the writer makes its temporary there.
            running.emplace(path);
            candidate->recordPairMove(pairMoveRecorder());
            candidate->begin(path, table);
            writer = std::move(candidate);
            target = path;
        } catch (...) {
            running.reset();
            showTableError(currentFailure().description);
        }
    }
    CopyResult result;
    bool late = false;
    try {
        // The look for times, the rows and the end are one command: the wait for a stray key is
        // taken once, at its start, the status bar's word stays from one step to the next, an
        // Escape in any step before the end stops it, and one during the end is said to have come
        // too late.
        {
            comBusyCancelScope running;
            // A dBase date field holds the day only: a column with times goes in a form that
            // holds them.
            if (isam::isDbaseFormat(*kind)) {
                tellStep(ExportStep::LookForTimes);
                markDateColumnsWithTimes(rs, selection, fields);
            }
            for (size_t i = 0; i < fields.size(); ++i)
                writer->field({targetNames[static_cast<int>(i)], fields[i].targetType, fields[i].targetSize,
                               fields[i].holdsTimes});
            WriterSink sink(*writer);
            tellStep(ExportStep::CopyRows);
            result = comExportCopyRecords(rs, selection, fields, sink);
            // The end packs and checks the whole file (hundreds of megabytes for a large
            // workbook): it runs beside the window, which keeps its turns. Once begun it puts the
            // file in place and cannot be stopped any more.
            {
                const comBusyCancelScope::PastStopping past;
                tellStep(ExportStep::PastStopping);
                late = comRunPastStopping([&writer] { writer->finish(); }) || past.late();
            }
            running.workDone();
            late = running.finishTurn() || late;
        }
        if (const QString notice = writer->notice(); !notice.isEmpty()) {
            writeLog(notice);
            showMessage(notice, msgInformation);
        }
    } catch (...) {
        // A writer left unfinished is thrown away as it stands and puts nothing in place of the
        // target: after a stop by the user the old file stays, and the user is told so.
        const RuntimeError failure = currentFailure();
        comDiscardBeside([&writer] { writer.reset(); });
        if (failure.number != dao::err::Cancelled)
            showTableError(failure.description);
        else
            reportStopped(existed
                              ? msgText(QStringLiteral("Die Datei '$0' bleibt, wie sie war."), {target})
                              : msgText(QStringLiteral("Die Datei '$0' wurde nicht angelegt."), {target}));
        return;
    }
    reportEnd(result, late ? target : QString(), writer->shortfall());
}

} // namespace

const QList<ExportTargetFormat>& exportTargetFormats() {
    static const QList<ExportTargetFormat> formats = [] {
        QList<ExportTargetFormat> list;
        const auto add = [&list](const char* text, const char* probe, const char* pattern, const char* ext) {
            list.append({QString::fromUtf8(text), QString::fromUtf8(probe), QString::fromUtf8(pattern),
                         QString::fromUtf8(ext)});
        };
        add("Access 2000", "", "*.mdb", "");
        add("Access 97", "", "*.mdb", "");
        add("dBase 5.0", "", "*.dbf", ".DBF");
        add("dBase IV", "", "*.dbf", ".DBF");
        add("dBase III", "", "*.dbf", ".DBF");
        // Excel is written as a workbook of today's format.
        add("Excel 8.0", "export.xls", "*.xlsx", ".XLSX");
        add("Excel 5.0", "export.xls", "*.xlsx", ".XLSX");
        add("Excel 4.0", "", "*.xlsx", ".XLSX");
        add("Excel 3.0", "", "*.xlsx", ".XLSX");
        add("Outlook 9.0", "", "*.*", "");
        add("Exchange 4.0", "", "*.*", "");
        add("FoxPro 3.0", "", "*.dbf", ".DBF");
        add("FoxPro 2.6", "", "*.dbf", ".DBF");
        add("FoxPro 2.5", "", "*.dbf", ".DBF");
        add("FoxPro 2.0", "", "*.dbf", ".DBF");
        add("Lotus WJ3", "export.wj3", "*.wj*", "");
        add("Lotus WJ2", "", "*.wj*", "");
        add("Lotus WK4", "export.wk4", "*.wk*", "");
        add("Lotus WK3", "export.wk3", "*.wk*", "");
        add("Lotus WK1", "", "*.wk*", "");
        add("Paradox 7.X", "", "*.db", ".DB");
        add("Paradox 5.X", "", "*.db", ".DB");
        add("Paradox 4.X", "", "*.db", ".DB");
        add("Paradox 3.X", "", "*.db", ".DB");
        add("HTML Export", "", "*.html", "");
        add("Text", "", "*.txt", "");
        return list;
    }();
    return formats;
}

ExportTargetFormat exportFormatOf(const QString& listText) {
    // The pattern and the extension follow the first word the text contains.
    static const QList<std::pair<QString, ExportTargetFormat>> byWord = {
        {QStringLiteral("Access"), {QString(), QString(), QStringLiteral("*.mdb"), QString()}},
        {QStringLiteral("dBase"), {QString(), QString(), QStringLiteral("*.dbf"), QStringLiteral(".DBF")}},
        {QStringLiteral("Excel"), {QString(), QString(), QStringLiteral("*.xlsx"), QStringLiteral(".XLSX")}},
        {QStringLiteral("FoxPro"), {QString(), QString(), QStringLiteral("*.dbf"), QStringLiteral(".DBF")}},
        {QStringLiteral("Lotus WJ"), {QString(), QString(), QStringLiteral("*.wj*"), QString()}},
        {QStringLiteral("Lotus WK"), {QString(), QString(), QStringLiteral("*.wk*"), QString()}},
        {QStringLiteral("Paradox"), {QString(), QString(), QStringLiteral("*.db"), QStringLiteral(".DB")}},
        {QStringLiteral("HTML"), {QString(), QString(), QStringLiteral("*.html"), QString()}},
        {QStringLiteral("Text"), {QString(), QString(), QStringLiteral("*.txt"), QString()}},
    };
    for (const auto& [word, f] : byWord) {
        if (listText.contains(word)) {
            ExportTargetFormat out = f;
            out.listText = listText;
            return out;
        }
    }
    return {listText, QString(), QStringLiteral("*.*"), QString()};
}

bool exportFormatWritable(const QString& listText) {
    if (listText.contains(QLatin1String("Access"))) return true;
    const std::optional<isam::ExportFormat> kind = writerFormat(listText);
    return kind && isam::exportWriterBuiltIn(*kind);
}

std::function<void(ExportStep)>& exportStepWatch() {
    static std::function<void(ExportStep)> watch;
    return watch;
}

QString exportFolder() {
    // The user's files belong beside his data, never into the program's folder; without an
    // "Exports" folder there the dialog opens in the data folder itself.
    return GetSetting(QStringLiteral("Kivra"), QStringLiteral("Global"), QStringLiteral("ExportOrdner"),
                      dataFolder + (dataFolder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) +
                          QStringLiteral("Exports"));
}

void comExportSweepAbandonedTemporaries() {
    // Before the sweep, which would take the new table of a pair cut short for a leftover.
    settlePairsMoving();
    QList<ExportFolderMark> marks = exportFoldersRunning();
    if (marks.isEmpty()) return;
    QList<ExportFolderMark> done;
    for (const ExportFolderMark& m : std::as_const(marks)) {
        const int fd =
            ::open(QFile::encodeName(m.path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            // Not there now (a stick not plugged in): looked at again at the next start.
            if (!(errno == ENOENT || errno == ENODEV || errno == EIO || errno == ENXIO)) done.append(m);
            continue;
        }
        // Only the folder the export wrote into: another one put under its name since is no
        // place the program knows of.
        struct stat st {};
        if (::fstat(fd, &st) != 0 || isOtherFolderThanMarked(fd, st, m.identity)) {
            done.append(m);
        } else {
            removeAbandonedTemporariesAt(fd, nullptr, {}, {}, isArchiveMarkName);
            // A run of the program still writing there (a second start while the first exports)
            // keeps the folder named for the start after it is gone.
            if (!holdsOwnTemporaries(fd)) done.append(m);
        }
        ::close(fd);
    }
    forgetExportFolders(done);
}

QStringList comExportTargetNames(const QStringList& fields, const QString& format) {
    // Only a dBase table's field names are that short; a heading of a workbook, a page or an
    // Access table keeps the whole name.
    const std::optional<isam::ExportFormat> kind = writerFormat(format);
    const int length = kind && isam::isDbaseFormat(*kind) ? 8 : 0;
    QStringList targets;
    for (const QString& field : fields) {
        QString name = field;
        const qsizetype point = name.indexOf(QLatin1Char('.'));
        if (point >= 0) name = name.mid(point + 1) + QLatin1Char('_') + name.left(point);
        if (length > 0) name = name.left(length);
        const QString whole = name;
        int n = 1;
        for (bool found = true; found;) {
            found = false;
            for (const QString& earlier : targets) {
                if (earlier.compare(name, Qt::CaseInsensitive) != 0) continue;
                const QString digits = QString::number(n++);
                name = length > 0 ? name.left(length - digits.size()) + digits : whole + digits;
                found = true;
            }
        }
        targets.append(name);
    }
    return targets;
}

void comExportToTarget(dao::Workspace& ws, const dao::RecordsetPtr& rs, const QList<dao::Bookmark>* selection,
                       const QStringList& fields, const QString& format) {
    try {
        const QStringList targetNames = comExportTargetNames(fields, format);
        const std::vector<CopyField> copy = copyFields(rs, fields);
        if (format.contains(QLatin1String("Access")))
            exportToAccess(ws, rs, selection, copy, targetNames, format);
        else
            exportToFile(rs, selection, copy, targetNames, format);
    } catch (...) {
        writeLog(errorLogLine(QStringLiteral("comExportToTarget"), currentFailure()));
    }
}

void comExportDoExport(const dao::RecordsetPtr& rs, const QList<dao::Bookmark>* bookmarks,
                       const QString& name) {
    writeTrace(QStringLiteral("comExportDoExport: ") + name);
    try {
        // A window that gave no recordset has nothing to export.
        if (!rs) throw RuntimeException(runtimeError(91));
        auto dialog = std::make_unique<comExportFelderUndZiel>(mainWindow());
        dialog->constructor(rs, name);
        execModal(dialog.get());
        if (dialog->wasCanceled()) return;
        QStringList fields;
        dialog->fillFields(fields);
        const QString format = dialog->getDBFormat();
        dialog.reset();
        comExportToTarget(jetWorkspace, rs, bookmarks, fields, format);
    } catch (...) {
        writeLog(errorLogLine(QStringLiteral("comExportDoExport"), currentFailure()));
    }
}

QString comExportAskParameters(const QString& statement) {
    QString sql = statement;
    qsizetype start = 0;
    for (;;) {
        const qsizetype open = sql.indexOf(QLatin1String("[?"), start);
        if (open < 0) return sql;
        const qsizetype close = sql.indexOf(QLatin1String("?]"), start + 2);
        if (close < 0) {
            showMessage(
                QStringLiteral("Beginnendes '[?' ohne endendes '?]' gefunden! Bitte überprüfen Sie die "
                               "Definition!"),
                msgCritical);
            return QString();
        }
        if (close < open) {
            showMessage(
                QStringLiteral("Fehler mit '[?' und '?]' Paaren! Bitte überprüfen Sie die Definition!"),
                msgCritical);
            return QString();
        }
        const QString prompt = sql.mid(open + 2, close - open - 2);
        const QString answer = InputBox(prompt);
        if (answer.isEmpty()) return QString();
        // The answer stays a value wherever the statement puts it: quotes doubled inside a text,
        // a plain number or a whole text outside one.
        const QString value =
            sqlValueInContext(answer, sqlLiteralContextAfter(sql.left(open)), /*plainNumbers=*/true);
        sql.replace(open, close + 2 - open, value);
        start = open + value.size();
    }
}

void comExportFromDefinition() {
    for (;;) {
        QString name;
        {
            comExportQuelle dialog(mainWindow());
            execModal(&dialog);
            name = dialog.retVal;
        }
        if (name.isEmpty()) return;
        dao::RecordsetPtr rs;
        std::optional<comBusyCancelScope> running;
        try {
            if (!globalDatabase || !mandantDatabase) throw RuntimeException(runtimeError(91));
            const QString lookup = QStringLiteral("SELECT * FROM EXPDEFS WHERE NAME = ?");
            const Variant manddb =
                DLookUp(QStringLiteral("MANDDB"), lookup, globalDatabase, Variant(true), {name});
            const bool onMandant = manddb.isNull() || manddb.isEmpty() || manddb.toBool();
            const Variant stored =
                DLookUp(QStringLiteral("SQLSTMT"), lookup, globalDatabase, Variant(QString()), {name});
            const QString sql = comExportAskParameters(stored.isNull() ? QString() : stored.toString());
            if (sql.isEmpty()) return;
            // The stored query is data: it opens only as one read-only query.
            running.emplace();
            rs = (onMandant ? mandantDatabase : globalDatabase)
                     ->OpenRecordset(sql, dao::dbOpenDynaset, dao::dbReadOnly | dao::dbOnlyQuery);
            // All of the query runs now, where it can be stopped, and not while the next dialog
            // waits for the user.
            rs->RecordCount();
            running.reset();
        } catch (...) {
            // The user stopped the query: the export ends before it asked for anything more.
            if (running && running->canceled()) return;
            showMessage(msgText(QStringLiteral("Fehler beim Öffnen der Datenquelle! \r\nFehler '$0'"),
                                {currentFailure().description}),
                        msgCritical);
            continue;
        }
        comExportDoExport(rs, nullptr, name);
        // Closed with its database meanwhile, perhaps.
        dao::closeQuietly(rs);
        return;
    }
}

} // namespace kivra
