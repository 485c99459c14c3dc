// The delivered kivinit.def: a new database made from it holds every table, column, index and
// delivered row of its source, and nothing is refused on the way.

#include "DbTestSupport.h"
#include "database/comDBMCreate.h"
#include "database/comDefinitionSource.h"
#include "platform/dao/Dao.h"
#include "shell_ui/comProgressLogger.h"
#include "support/TestEnv.h"

#include <QMap>
#include <QSet>
#include <gtest/gtest.h>

using namespace kivra;
using namespace kivra::test;

class DeliveredDefinition : public DatabaseTest {};

namespace {

// Marks null visibly, so that it differs from an empty string when rows are compared as joined
// text.
QString text(const Variant& v) {
    return v.isNull() ? QStringLiteral("<Null>") : v.toString();
}

} // namespace

TEST_F(DeliveredDefinition, NewDatabaseHoldsEveryTableColumnIndexAndRow) {
    // Must exist before the database is created, since the check near the end searches the
    // messages logged during creation.
    LogCapture log(LogCapture::GeneralOnly);
    QStringList errors;
    // The expectations come from the parsed source text, while the database is built from the
    // delivered definition, so a difference between the two shows up here.
    const DefinitionSource source =
        parseDefinitionSource(deliveredSourceText(), QStringLiteral("kivinit.txt"), errors);
    ASSERT_TRUE(errors.isEmpty());
    const QString path = dataFolder() + QStringLiteral("/kivra.mdb");
    comProgressLoggerStart(QStringLiteral("Erzeuge Hauptdatenbank '") + path + QStringLiteral("':"),
                           QStringLiteral("Datenbank-Operationen"));
    ASSERT_TRUE(comDBMInternalCreateDatabase(deliveredDefinition(), path));

    dao::DatabasePtr db = openTestDatabase(path, true);
    // Jet ignores case in table names, so both sides are put in upper case. Comparing sets reports
    // missing tables as well as surplus ones.
    QSet<QString> want, have;
    for (const DefinitionTable& t : source.tables)
        want << t.name.toUpper();
    for (const QString& t : tableNames(db))
        have << t.toUpper();
    EXPECT_EQ(have, want);
    EXPECT_FALSE(have.contains(QStringLiteral("USTSATZ")));

    for (const DefinitionTable& t : source.tables) {
        SCOPED_TRACE(t.name.toStdString());
        const dao::TableDef def = db->TableDefs(t.name);
        // Stops the test on a mismatch, because the loop below uses the source's column positions
        // to index the table's fields.
        ASSERT_EQ(def.FieldCount(), t.columns.size());
        QSet<QString> wantIndexes;
        for (int i = 0; i < t.columns.size(); ++i) {
            const DefinitionColumn& c = t.columns[i];
            // Columns are matched by position, so their order must agree with the source too.
            const dao::Field f = def.Fields(i);
            SCOPED_TRACE(c.name.toStdString());
            EXPECT_EQ(f.Name(), c.name);
            EXPECT_EQ(f.Type(), c.type);
            if (c.type == defText) {
                EXPECT_EQ(f.Size(), c.size);
            }
            if (c.type == defText || c.type == defMemo) {
                EXPECT_TRUE(f.AllowZeroLength());
            }
            EXPECT_FALSE(f.Required());
            // A column without a default in the source must report an empty DefaultValue.
            EXPECT_EQ(f.DefaultValue(), c.defaultValue.value_or(QString()));
            // A column flagged this way gets an index of its own, named after the column.
            if (c.indexPos > 0) wantIndexes << c.name;
        }
        // Holds the field lists of the indexes declared separately. An index not found here is
        // expected to cover just the column it is named after, so one called KEY must have the
        // single field KEY.
        QMap<QString, QStringList> severalColumns;
        for (const DefinitionIndex& ix : t.indexes) {
            wantIndexes << ix.name;
            severalColumns.insert(ix.name, ix.fields);
        }
        QSet<QString> haveIndexes;
        for (const dao::Index& ix : def.Indexes()) {
            haveIndexes << ix.Name();
            EXPECT_EQ(ix.fieldNames(), severalColumns.value(ix.Name(), QStringList{ix.Name()}));
            EXPECT_FALSE(ix.Unique());
            EXPECT_FALSE(ix.Primary());
        }
        EXPECT_EQ(haveIndexes, wantIndexes);
    }

    for (const DefinitionRows& fill : source.fills) {
        SCOPED_TRACE(fill.table.toStdString());
        // Each row becomes one string with its values joined by a bar. The query below has no
        // ORDER BY, so the rows must also come back in the order of the source.
        QStringList wantRows;
        for (const QList<Variant>& row : fill.rows) {
            QStringList values;
            for (const Variant& v : row)
                values << text(v);
            wantRows << values.join(QLatin1Char('|'));
        }
        QStringList columns;
        // The brackets let column names that are reserved words in Jet SQL, such as Select, pass
        // through the query.
        for (const QString& c : fill.columns)
            columns << QLatin1Char('[') + c + QLatin1Char(']');
        EXPECT_EQ(rowsOf(db, QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) +
                                 QStringLiteral(" FROM [") + fill.table + QLatin1Char(']')),
                  wantRows);
        // The progress line ends with the number of rows, so a table filled with three rows reads
        // "...3".
        EXPECT_TRUE(progressLines().contains(QStringLiteral("Fülle Tabelle '") + fill.table +
                                             QStringLiteral("' ...") + QString::number(fill.rows.size())));
    }
    EXPECT_EQ(rowsOf(db, QStringLiteral("SELECT TAG, VALUE FROM META_INF")), QStringList{"VERSION|2.2.0"});
    // A refused row would be logged under this text, so nothing may match.
    EXPECT_TRUE(log.generalContaining(QStringLiteral("comDBMCopyRecord() Fehler")).isEmpty());
    db->Close();
}

TEST_F(DeliveredDefinition, RowsTheOtherPartsRelyOn) {
    const QString path = dataFolder() + QStringLiteral("/kivra.mdb");
    // Builds its own database, so this test does not depend on the one above having run.
    ASSERT_TRUE(comDBMInternalCreateDatabase(deliveredDefinition(), path));
    dao::DatabasePtr db = openTestDatabase(path, true);
    // The option stores the list position, so each start window's key is its position.
    EXPECT_EQ(
        rowsOf(db, QStringLiteral(
                       "SELECT KEY, SORT FROM COMBOBOXSRC WHERE CATEGORY='Startfenster' ORDER BY SORT")),
        QStringList({"0|0", "1|1", "2|2", "3|3"}));
    // The main window has key 3, the last of the four positions checked above.
    EXPECT_EQ(rowsOf(db, QStringLiteral("SELECT KEY FROM COMBOBOXSRC WHERE CATEGORY='Startfenster' AND "
                                        "VALUE = 'Hauptfenster'")),
              QStringList{"3"});
    EXPECT_EQ(rowsOf(db, QStringLiteral(
                             "SELECT KEY, VALUE FROM COMBOBOXSRC WHERE CATEGORY='Geschlecht' ORDER BY SORT")),
              QStringList({"M|Mann", "W|Frau"}));
    // Only the presence of entries is checked for these categories, not their content.
    for (const char* category : {"Zusatzformat", "Fontweight", "Textalign"})
        EXPECT_FALSE(rowsOf(db, QStringLiteral("SELECT * FROM COMBOBOXSRC WHERE CATEGORY='%1'")
                                    .arg(QLatin1String(category)))
                         .isEmpty())
            << category;
    // Going by copyRecord's test, where a counter at 1000 yields 1001, a counter starting at 999
    // makes 1000 the first new key.
    EXPECT_EQ(rowsOf(db, QStringLiteral("SELECT KEYNAME, KeyValue FROM NUMMERN ORDER BY KEYNAME")),
              QStringList({"FIKEY|999", "LSTKEY|999", "REPKEY|999"}));
    // Both kinds of new record must carry exactly one default for LAND, and it must be DE.
    for (const char* kind : {"NeuePerson", "NeuePLZ"})
        EXPECT_EQ(rowsOf(db, QStringLiteral("SELECT VALTEXT FROM STDWERTE WHERE [KEY]='%1' AND FIELD='LAND'")
                                 .arg(QLatin1String(kind))),
                  QStringList{"DE"});
    EXPECT_FALSE(rowsOf(db, QStringLiteral("SELECT * FROM STDWERTE WHERE [KEY]='NeuerBericht'")).isEmpty());
    // Comparing with an empty string also leaves out rows where Select is null, since a comparison
    // with null is never true. Exactly these two categories may remain.
    EXPECT_EQ(
        rowsOf(db, QStringLiteral("SELECT CATEGORY, TABELLE1, [Select] FROM RELATIONEN WHERE [select] <> '' "
                                  "ORDER BY CATEGORY")),
        QStringList({"Person|PERSONEN|*", "Person (Liste)|PERSONEN|*"}));
    // Two relations join these tables over the same pair of keys, so the identical row is expected
    // twice. The comparison is between lists, so losing one of them fails.
    EXPECT_EQ(rowsOf(db, QStringLiteral("SELECT key1, key2 FROM RELATIONEN WHERE TABELLE1='PERSONEN' AND "
                                        "TABELLE2='DOKUMENTE'")),
              QStringList({"KEY|KEY", "KEY|KEY"}));
    // The euro is the only currency delivered, with factor 1 to itself.
    EXPECT_EQ(rowsOf(db, QStringLiteral("SELECT CURRENCY, EUROFAKTOR FROM EURO")), QStringList{"EUR|1"});
    EXPECT_FALSE(rowsOf(db, QStringLiteral("SELECT * FROM ANREDE")).isEmpty());
    db->Close();
}
