// The record copier between two real databases.

#include "DbTestSupport.h"
#include "database/comDBMCopyRecords.h"
#include "database/comDBMCreate.h"
#include "platform/dao/Dao.h"
#include "shell/comProgressLogger.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace kivra;
using namespace kivra::test;

class CopyRecords : public DatabaseTest {};

namespace {

// Builds a database the way the program does, from a definition text, and returns it open; the
// caller closes it. META_INF is put in front because creation fails on a definition that lacks
// this table. The tables argument follows the same layout, with each column indented under its
// table.
dao::DatabasePtr makeDatabase(const QString& name, const QString& tables) {
    const QString path = dataFolder() + QLatin1Char('/') + name;
    const QString def = writeDefinition(
        QStringLiteral("table META_INF\n    TAG text\n    VALUE text\n") + tables, name + ".def");
    // A failed creation is only recorded here, because the ASSERT macros cannot be used in a
    // function that returns a value.
    EXPECT_TRUE(comDBMInternalCreateDatabase(def, path));
    return openTestDatabase(path);
}

} // namespace

// A plain field maps to itself unless a field with a double underscore claims the same target:
// NAME next to NAME__ yields only NAME__>NAME. Two such fields may share one target, as X__ and
// __X do, and the pairs keep the order of the source fields.
TEST_F(CopyRecords, FieldMapTakesDoubleUnderscoreNames) {
    const struct {
        QStringList source;
        QStringList pairs; // source>target
    } cases[] = {
        {{"NAME", "X"}, {"NAME>NAME", "X>X"}},
        {{"NAME", "NAME__"}, {"NAME__>NAME"}},
        {{"A__B"}, {"A__B>AB"}},
        {{"X", "X__", "__X"}, {"X__>X", "__X>X"}},
    };
    for (const auto& c : cases) {
        QStringList pairs;
        for (const CopyFieldPair& p : copyFieldMap(c.source))
            pairs << p.source + QLatin1Char('>') + p.target;
        EXPECT_EQ(pairs, c.pairs) << c.source.join(',').toStdString();
    }
}

// Of four source rows two are stored, one is skipped for its key and one is refused, so the result
// is 1 while the progress line shows 2.
TEST_F(CopyRecords, AdaptsValuesSkipsKnownKeysAndCountsOnlyStoredRows) {
    GeneralLog log;
    comProgressLoggerStart(QStringLiteral("Start"), QString());
    dao::DatabasePtr from =
        makeDatabase(QStringLiteral("quelle.mdb"),
                     QStringLiteral("table S\n    K long\n    NAME text 80\n    NAME__ text 80\n"
                                    "    A__B text\n    NOTE memo\n    DAT text\n    ZEIT text\n"
                                    "    PFLICHT text\n    NUR text\n"));
    dao::DatabasePtr to =
        makeDatabase(QStringLiteral("ziel.mdb"),
                     QStringLiteral("table T\n    K long indexed\n    NAME text 10\n    AB text\n"
                                    "    NOTE text 5\n    DAT date\n    ZEIT date\n"
                                    "    PFLICHT text nonempty\n    EXTRA text\n"));
    // NAME__ supplies the target's NAME even when it is Null: row 2 ends with Null, not with the
    // 'x' from NAME. In row 1 'Ersatzname Zwei' is cut to 10 characters and 'memo lang' to 5,
    // which keeps the blank in 'memo '.
    for (const char* row : {"1, 'alt', 'Ersatzname Zwei', 'ab', 'memo lang', '12.03.2005', '9:5', 'p', 'nur'",
                            "2, 'x', Null, Null, Null, '2005-03-12 14:30', 'abc', 'p', Null",
                            "1, 'doppelt', 'doppelt', 'x', 'x', Null, Null, 'p', Null",
                            "3, 'leer', 'leer', 'x', 'x', Null, Null, '', Null"})
        from->Execute(
            QStringLiteral("INSERT INTO S (K, NAME, NAME__, A__B, NOTE, DAT, ZEIT, PFLICHT, NUR) VALUES (") +
                QLatin1String(row) + QLatin1Char(')'),
            dao::dbFailOnError);
    // This line must be the last one in the progress log when the copy starts, because the copier
    // appends its count to it.
    comProgressLoggerAdd(QStringLiteral("Kopiere T..."));
    dao::RecordsetPtr source = from->OpenRecordset(QStringLiteral("S"), dao::dbOpenTable);
    dao::RecordsetPtr target = to->OpenRecordset(QStringLiteral("T"), dao::dbOpenTable);
    target->setIndex(QStringLiteral("K"));
    // Row 3 repeats a key already copied; row 4 holds an empty text where none is allowed. A
    // text without a date goes through the time reader, which reads no digits as midnight.
    EXPECT_EQ(comDBMCopyRecords(source, target, QStringLiteral("K")), 1);
    target->Close();
    source->Close();
    EXPECT_EQ(rowsOf(to, QStringLiteral("SELECT K, NAME, AB, NOTE, DAT, ZEIT, EXTRA FROM T ORDER BY K")),
              QStringList({"1|Ersatzname|ab|memo |12.03.2005|09:05:00|<Null>",
                           "2|<Null>|<Null>|<Null>|12.03.2005 14:30:00|00:00:00|<Null>"}));
    const QStringList lines = progressLines();
    // The count stays on the table's line; the refusal follows it.
    const qsizetype at = lines.indexOf(QStringLiteral("Kopiere T...2"));
    ASSERT_GE(at, 0);
    EXPECT_TRUE(lines.value(at + 1).startsWith(QStringLiteral("comDBMCopyRecord() Fehler 3315: '")));
    // The refusal is written to both places, the progress window and the general log, and only
    // once in the latter.
    EXPECT_EQ(log.containing(QStringLiteral("comDBMCopyRecord() Fehler 3315: '")).size(), 1);
    from->Close();
    to->Close();
}

// Both tables lie in one database here, which the copier accepts. The 0 must be appended to the
// progress line even though no row was visited, so that the line does not stay open-ended.
TEST_F(CopyRecords, EmptySourceShowsTheCountZero) {
    comProgressLoggerStart(QStringLiteral("Start"), QString());
    dao::DatabasePtr db = makeDatabase(QStringLiteral("eins.mdb"),
                                       QStringLiteral("table S\n    X text\ntable T\n    X text\n"));
    comProgressLoggerAdd(QStringLiteral("Kopiere..."));
    dao::RecordsetPtr source = db->OpenRecordset(QStringLiteral("S"), dao::dbOpenTable);
    dao::RecordsetPtr target = db->OpenRecordset(QStringLiteral("T"), dao::dbOpenTable);
    EXPECT_EQ(comDBMCopyRecords(source, target, QString()), 0);
    EXPECT_EQ(progressLines().last(), QStringLiteral("Kopiere...0"));
    target->Close();
    source->Close();
    db->Close();
}
