/*
 * Turns a stored print list into a print job and hands it to the list printer. runDruckliste
 * obtains a key, through the chooser dialog if none was given, and lets makeDrucklisteSpec
 * assemble the SQL text for the main rows and, where the list names a second table, for the detail
 * rows. The helpers before it settle the filter condition, the sort and the number columns. A
 * definition that cannot be opened travels up as DrucklisteDefinitionError and becomes a message;
 * a plain false ends the run silently.
 */
#include "printing/comDrucklisten.h"

#include "binding/comZusatzfelder.h"
#include "common/comConvert.h"
#include "common/comDBFunctions.h"
#include "common/comDatabaseHandles.h"
#include "common/comHooks.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comSystemError.h"
#include "common/comText.h"
#include "platform/dao/Dao.h"
#include "printing/comTDBGridPrinter.h"
#include "selection/comFilter.h"
#include "selection/prgKomfortfilter.h"

#include <QRegularExpression>

namespace kivra {

namespace {

// Opens one of the definition queries and trades a DaoError for DrucklisteDefinitionError, so the
// caller can show the user the statement that failed. Other exception types pass through unchanged
// and end in the general handler of runDruckliste.
dao::RecordsetPtr openDefinition(const QString& statement) {
    try {
        // Thrown inside the try on purpose: a missing database then takes the same way out as a
        // query that fails.
        if (!globalDatabase)
            throw dao::DaoError(3420, QStringLiteral("Objekt ist ungültig oder nicht mehr festgelegt."));
        return globalDatabase->OpenRecordset(statement, dao::dbOpenDynaset, dao::dbOnlyQuery);
    } catch (const dao::DaoError&) {
        throw DrucklisteDefinitionError{statement};
    }
}

// A text column of the current row, Null as empty text.
QString textOf(const dao::RecordsetPtr& rs, const QString& column) {
    const Variant v = rs->value(column);
    return v.isNull() || v.isEmpty() ? QString() : v.toString();
}

// The main statement's condition from the list's filter choice, or from the main-table row when
// the list has none. False when the user cancelled a dialog on the way: nothing is printed.
bool filterCondition(const QString& filter, const QString& fixedWhere, const QString& mainTable,
                     QString& condition) {
    // The upper-case name serves both the filter dialog and the TABLENAME lookup in FILTER.
    const QString table = mainTable.toUpper();
    // The fixed condition counts only here. Every other filter choice replaces it rather than
    // adding to it.
    if (IsEmptyOrNull(filter)) {
        condition = IsEmptyOrNull(fixedWhere) ? QString() : fixedWhere;
        return true;
    }
    if (filter == QLatin1String("[Filterliste]")) {
        QString where;
        QString name;
        if (!comFilterSelect(table, where, name)) return false;
        condition = IsEmptyOrNull(where) ? QString() : where;
        return true;
    }
    // A named filter: "Filter: Kunden" looks up the row of FILTER whose AUSWAHL is "Kunden" for
    // this table.
    if (filter.startsWith(QLatin1String("Filter:"))) {
        // The name always starts at the ninth character, after "Filter: ".
        const QString name = filter.mid(8);
        const QString stored =
            DLookUp(QStringLiteral("[WHERE]"),
                    QStringLiteral("SELECT [WHERE] FROM FILTER WHERE TABLENAME=") + dao::sqlQuote(table) +
                        QStringLiteral(" AND AUSWAHL=") + dao::sqlQuote(name),
                    globalDatabase, Variant(QString()))
                .toString();
        // A filter that is not found, or is stored blank, does not stop the run: the list prints
        // without a condition.
        if (IsEmptyOrNull(stored)) {
            condition.clear();
            return true;
        }
        // The stored text is not SQL yet and has to be translated. An empty translation counts as
        // a cancelled run, unlike the empty stored text above, which means no restriction.
        condition = prgKomfortfilterTranslate(stored, nullptr);
        return !condition.isEmpty();
    }
    // Any other text is taken as a finished SQL condition and goes into the statement as it
    // stands.
    condition = filter;
    return true;
}

// The list's sort with each user field read as its kind, so that "12.03.1850" comes before
// "01.01.1980" and 9 before 10: a term that names a column ("FELD06", "PERSONEN.FELD06 DESC") is
// read by the column's own reader; any other term, and a sort with a call in it, stays as written.
QString orderByKind(const QString& order, const QString& mainTable) {
    const QString art = zusatzfeldArtOfTable(mainTable);
    // The sort is split at its commas further down, which would tear a call such as "IIF(A,B,C)"
    // apart; one bracket therefore leaves the whole sort untouched.
    if (art.isEmpty() || order.contains(QLatin1Char('('))) return order;
    // For "PERSONEN.FELD06 DESC" group 1 is "PERSONEN.FELD06", group 2 the bare column "FELD06"
    // and group 3 " DESC". Group 2 finds the reading, group 1 goes into the SQL value, and group 3
    // is put back behind it so the direction survives.
    static const QRegularExpression term(
        QStringLiteral("^\\s*((?:\\w+\\.)?\\[?(\\w+)\\]?)(\\s+(?:ASC|DESC))?\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    QStringList terms = order.split(QLatin1Char(','));
    for (QString& t : terms) {
        const QRegularExpressionMatch m = term.match(t);
        if (!m.hasMatch()) continue;
        const ZusatzfeldReading reading = zusatzfeldReading(art, m.captured(2));
        if (reading.kind != ZusatzfeldReading::Kind::Text)
            t = reading.sqlValue(m.captured(1)) + m.captured(3);
    }
    return terms.join(QLatin1Char(','));
}

// The printed fields (joined by "|") that the main table keeps as text of a number: its number
// user fields.
QStringList textNumberFields(const QString& fields, const QString& mainTable) {
    const QString art = zusatzfeldArtOfTable(mainTable);
    QStringList numbers;
    if (art.isEmpty()) return numbers;
    for (const QString& f : fields.split(QLatin1Char('|')))
        if (zusatzfeldReading(art, f).kind == ZusatzfeldReading::Kind::Number) numbers << f;
    return numbers;
}

} // namespace

// Builds the job in a fixed order: list row, relation row, condition, extra condition, sort, then
// details. The job is written only after the last point that can return false, so a cancelled run
// leaves it as it was; the name may already be set by then.
bool makeDrucklisteSpec(const QString& category, qint32 lstkey, const QString& extraWhere, QString& name,
                        drucklisteSpec& job) {
    dao::RecordsetPtr list =
        openDefinition(QStringLiteral("SELECT * FROM DRUCKLISTEN WHERE [LSTKEY]=") + QString::number(lstkey));
    if (list->isEOF()) {
        dao::closeQuietly(list);
        return false;
    }
    name = textOf(list, QStringLiteral("NAME"));
    const QString mainTable = textOf(list, QStringLiteral("TABELLE1"));
    const QString detailTable = textOf(list, QStringLiteral("TABELLE2"));
    if (mainTable.isEmpty()) {
        dao::closeQuietly(list);
        return false;
    }

    dao::RecordsetPtr relation =
        openDefinition(QStringLiteral("SELECT * FROM RELATIONEN WHERE [category]=") +
                       dao::sqlQuote(category) + QStringLiteral(" AND [tabelle1]=") +
                       dao::sqlQuote(mainTable) + QStringLiteral(" AND [select] <> ''"));
    QString statement;
    QString condition;
    // Without a relation row the whole main table is read, and the list's own filter is not
    // consulted.
    if (relation->isEOF()) {
        statement = QStringLiteral("SELECT * FROM ") + mainTable;
    } else {
        const QString from = textOf(relation, QStringLiteral("From"));
        statement = QStringLiteral("SELECT ") + textOf(relation, QStringLiteral("Select")) +
                    QStringLiteral(" FROM ") + (IsEmptyOrNull(from) ? mainTable : from);
        if (!filterCondition(textOf(list, QStringLiteral("FILTER")),
                             textOf(relation, QStringLiteral("where")), mainTable, condition)) {
            dao::closeQuietly(relation);
            dao::closeQuietly(list);
            return false;
        }
        // The condition must stay the very end of the statement until the extra condition is
        // added, because that step cuts it off again by its length.
        if (!condition.isEmpty()) statement += QStringLiteral(" WHERE ") + condition;
    }
    // With the condition "A=1 OR B=2" and the extra condition "C=3" the statement ends in "WHERE
    // (A=1 OR B=2) AND (C=3)".
    if (!IsEmptyOrNull(extraWhere)) {
        // Each condition in its own brackets, so an OR in the list's filter cannot take the
        // extra condition into one of its branches.
        if (!condition.isEmpty())
            statement = statement.left(statement.size() - condition.size()) + QLatin1Char('(') + condition +
                        QStringLiteral(") AND (") + extraWhere + QLatin1Char(')');
        else if (statement.contains(QLatin1String("WHERE")))
            statement += QStringLiteral(" AND (") + extraWhere + QLatin1Char(')');
        else
            statement += QStringLiteral(" WHERE (") + extraWhere + QLatin1Char(')');
    }
    const QString order1 = textOf(list, QStringLiteral("ORDER1"));
    if (!order1.isEmpty()) {
        // A sort without blank, bracket or dot is a bare column and gets the main table in front,
        // so "NAME" becomes "PERSONEN.NAME". This keeps it unambiguous when the relation joins
        // several tables.
        if (containsAnyChar(order1, QStringLiteral(" ().")))
            statement += QStringLiteral(" ORDER BY ") + orderByKind(order1, mainTable);
        else
            statement +=
                QStringLiteral(" ORDER BY ") + orderByKind(mainTable + QLatin1Char('.') + order1, mainTable);
    }
    dao::closeQuietly(relation);

    job = drucklisteSpec();
    job.main.printdef = textOf(list, QStringLiteral("PRINTDEF"));
    job.main.fields = textOf(list, QStringLiteral("felder1"));
    job.main.sizes = textOf(list, QStringLiteral("format1"));
    job.main.headings = textOf(list, QStringLiteral("header1"));
    job.main.statement = statement;
    job.main.textNumbers = textNumberFields(job.main.fields, mainTable);
    job.main.last =
        list->value(QStringLiteral("SUMMEN")).toBool() ? QStringLiteral("Ja") : QStringLiteral("Nein");

    if (!detailTable.isEmpty()) {
        dao::RecordsetPtr link = openDefinition(QStringLiteral("SELECT * FROM RELATIONEN WHERE TABELLE1=") +
                                                dao::sqlQuote(mainTable) + QStringLiteral(" AND TABELLE2=") +
                                                dao::sqlQuote(detailTable));
        // Without a link row the detail level stays empty, and its empty statement tells that
        // there are no details.
        if (!link->isEOF()) {
            QString detail;
            if (detailTable == QLatin1String("BEZIEHUNGEN"))
                detail =
                    callHook(hooks().relationSQL, "relationSQL", QString(), QStringLiteral("Beziehungen"), 0);
            else
                detail = QStringLiteral("SELECT * FROM ") + detailTable + QStringLiteral(" WHERE ") +
                         textOf(link, QStringLiteral("key2")) + QStringLiteral("=[KEY]");
            const QString order2 = textOf(list, QStringLiteral("ORDER2"));
            if (!order2.isEmpty()) detail += QStringLiteral(" ORDER BY ") + orderByKind(order2, detailTable);
            job.detail.fields = textOf(list, QStringLiteral("felder2"));
            job.detail.sizes = textOf(list, QStringLiteral("format2"));
            job.detail.headings = textOf(list, QStringLiteral("header2"));
            job.detail.statement = detail;
            // The link's two keys form a pair: key1 is the main column whose value stands in for
            // "[KEY]", key2 the detail column compared with it above.
            job.detail.last = textOf(link, QStringLiteral("key1"));
        }
        dao::closeQuietly(link);
    }
    dao::closeQuietly(list);
    return true;
}

// A choice made in the dialog is written back through both references, so the caller knows which
// list ran. A key other than 0 skips the dialog.
void runDruckliste(QString& category, qint32& lstkey, const QString& extraWhere) {
    if (lstkey == 0) {
        lstkey = selectDruckliste(category);
        if (lstkey == 0) return;
    }
    QString name;
    drucklisteSpec job;
    try {
        if (!makeDrucklisteSpec(category, lstkey, extraWhere, name, job)) return;
    } catch (const DrucklisteDefinitionError& failed) {
        showMessage(
            msgText(QStringLiteral("Die Drucklisten-Definition ist offensichtlich fehlerhaft! ('$0')"),
                    {failed.statement}),
            msgInformation);
        return;
    } catch (...) {
        const RuntimeError error = currentFailure();
        writeLog(errorLogLine(QStringLiteral("runDruckliste"), error));
        showMessage(msgText(QStringLiteral("Leider ist folgender unerwarteter Fehler aufgetreten:\r\n$0"),
                            {error.description}),
                    msgInformation);
        return;
    }
    // Outside the try, so a failure while printing is not caught here but reaches the caller.
    printDruckliste(name, job);
}

} // namespace kivra
