#include "ReportTestSupport.h"

#include "common/comFolderTrust.h"
#include "common/comSystemError.h"
#include "reports/comRowTemplate.h"
#include "reports/comTemplateEngine.h"
#include "reports/comTemplateVariables.h"
#include "support/DbFixture.h"
#include "support/LogCapture.h"
#include "support/ScriptedAnswerer.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace kivra {
namespace {

using TemplateEngine = test::ReportTest;

TEST(TemplateReading, ReadUntilNeverGoesBack) {
    const struct {
        const char* text;
        const char* end;
        const char* result;
        bool found;
        const char* rest;
    } cases[] = {
        {"SELECT 1</source>x", "</source>", "SELECT 1", true, "x"},
        // The "<" in front breaks the candidate "<<" and takes the end text's "<" with it.
        {"a<</source>x", "</source>", "a<</source>x", false, ""},
        {"a</sour", "</source>", "a", false, ""},
        {"ab", "<", "ab", false, ""},
        {"<", "<", "", true, ""},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        qsizetype pos = 0;
        bool found = false;
        EXPECT_EQ(readUntil(text, pos, QString::fromLatin1(c.end), &found), QString::fromLatin1(c.result))
            << c.text;
        EXPECT_EQ(found, c.found) << c.text;
        EXPECT_EQ(text.mid(pos), QString::fromLatin1(c.rest)) << c.text;
    }
}

TEST(TemplateReading, VariableMarkersRescanTheChangedText) {
    QList<TemplateVariable> t = {TemplateVariable{},
                                 {QStringLiteral("A"), QStringLiteral("<vari")},
                                 {QStringLiteral("B"), QStringLiteral("b")},
                                 {QStringLiteral("C"), QStringLiteral("<variable>B</variable>!")}};
    const struct {
        const char* text;
        const char* result;
    } cases[] = {
        // A value may complete a marker with the text behind it, or hold markers of its own.
        {"x<variable>A</variable>able>B</variable>y", "xby"},
        {"<variable>C</variable><variable>C</variable>", "b!b!"},
        // A closing marker in front of the first opening one stops the filling.
        {"</variable><variable>B</variable>", "</variable><variable>B</variable>"},
        {"<variable>B</variable></variable><variable>B</variable>", "b</variable><variable>B</variable>"},
    };
    for (const auto& c : cases) {
        QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(replaceVariables(text, t), QString()) << c.text;
        EXPECT_EQ(text, QString::fromLatin1(c.result)) << c.text;
    }
}

TEST_F(TemplateEngine, LiteralTextAndOrdinaryTags) {
    variables.append({QStringLiteral("Farbe"), QStringLiteral("rot")});
    const struct {
        QByteArray templ;
        QByteArray expected;
    } cases[] = {
        // Bytes 0 and 26 vanish, a TAB becomes three blanks, other bytes stay as they are.
        {QByteArray("a\0b\x1a\tc\r\nd\xe4\x80\x81\n", 13), QByteArray("ab   c\r\nd\xe4\x80\x81\n")},
        // A line break behind a tag goes only when more than blanks follows it.
        {"<p>\r\nText</p>\r\n", "<p>Text</p>\r\n"},
        {"<p>\r\n   </p>", "<p>\r\n   </p>"},
        {"<p>\r\n \tx</p>", "<p>    x</p>"},
        // Markers in an ordinary tag are filled; other tags pass as they stand.
        {"<td bgcolor='<variable>Farbe</variable>'>x</td>", "<td bgcolor='rot'>x</td>"},
        {"<!-- Kommentar --><Value>NAME</Value>", "<!-- Kommentar --><Value>NAME</Value>"},
        {"<resetfunction></resetfunction>", "</resetfunction>"},
        // A tag cut off by the end writes nothing; a whole closing tag at the end is written.
        {"abc</td>", "abc</td>"},
        {"abc<td", "abc"},
        {"abc<td <variable>Farbe</variable>", "abc"},
        {"<variable>Farbe</variable> <variable>fehlt</variable>.", "rot ."},
    };
    for (const auto& c : cases) {
        QByteArray out;
        EXPECT_EQ(run(c.templ, &out), QString()) << c.templ.constData();
        EXPECT_EQ(out, c.expected) << c.templ.constData();
    }
    EXPECT_TRUE(existsVariable(variables, QStringLiteral("fehlt")));
}

TEST_F(TemplateEngine, TabsInBodiesStayTabs) {
    QByteArray out;
    EXPECT_EQ(
        run("<source>SELECT * FROM PERSONEN WHERE [KEY]=1</source><repeat>\t<value>NAME</value>\r\n</repeat>"
            "<loopvon>1</loopvon><loopbis>2</loopbis><loop>\t$loop$</loop>",
            &out),
        QString());
    EXPECT_EQ(out, QByteArray("\tAbel\r\n\t1\t2"));
}

TEST_F(TemplateEngine, RowLoopWithCountsConditionsAndRunningNumbers) {
    variables.append({QStringLiteral("Leer"), QString()});
    variables.append({QStringLiteral("Voll"), QStringLiteral("ja")});
    QByteArray out;
    const QByteArray templ =
        "<setcount>10</setcount><source>SELECT * FROM PERSONEN ORDER BY [KEY]</source>\r\n"
        "<repeat>\r\n"
        "<count>1</count>/<variable>LfdNr</variable> <value>NAME</value>"
        "<ifOK>!<variable>Leer</variable><variable>Voll</variable></ifOK>"
        "<ifOK><variable>Leer</variable>?</ifOK>\r\n"
        "</repeat>"
        "<repeat><variable>LfdNr</variable></repeat>"
        "<count>5</count>|"
        "<ifOK><variable>Leer</variable><variable>Voll</variable>A</ifOK>"
        "<ifOK>\r\n<variable>Voll</variable>B</ifOK>"
        "<ifOK>C</ifOK>";
    EXPECT_EQ(run(templ, &out), QString());
    EXPECT_EQ(out, QByteArray("\r\n11/1 Abel!ja\r\n12/2 Berg!ja\r\n13/3 Cramer!ja\r\n456"
                              "18|"
                              "jaB"));
}

TEST_F(TemplateEngine, SourcesTakeTheFilterOnlyWithoutAnExactWhere) {
    QStringList opened;
    hooks().templateRecordFunction = [&](dao::Recordset& rs, const QString& name, QList<TemplateVariable>&) {
        if (name == QLatin1String("merke")) opened << rs.Name();
        return true;
    };
    variables.append({QStringLiteral("filterClause"), QStringLiteral("NAME='Berg'")});
    const struct {
        const char* statement;
        const char* opened;
        const char* names;
    } cases[] = {
        {"SELECT * FROM PERSONEN ORDER BY NAME", "SELECT * FROM PERSONEN  WHERE NAME='Berg' ORDER BY NAME",
         "Berg,"},
        {"SELECT * FROM PERSONEN where NAME<>'Abel'",
         "SELECT * FROM PERSONEN  WHERE NAME='Berg' AND ( NAME<>'Abel') ", "Berg,"},
        {"SELECT * FROM PERSONEN WHERE NAME<>'Abel' ORDER BY NAME DESC",
         "SELECT * FROM PERSONEN WHERE NAME<>'Abel' ORDER BY NAME DESC", "Cramer,Berg,"},
    };
    for (const auto& c : cases) {
        opened.clear();
        QByteArray out;
        EXPECT_EQ(run("<setfunction>merke</setfunction><source>" + QByteArray(c.statement) +
                          "</source><repeat><value>NAME</value>,</repeat>",
                      &out),
                  QString());
        EXPECT_EQ(out, QByteArray(c.names)) << c.statement;
        ASSERT_FALSE(opened.isEmpty());
        EXPECT_EQ(opened.first(), QString::fromLatin1(c.opened));
    }
}

TEST_F(TemplateEngine, StatementsThatNoHandleOpens) {
    dao::DatabasePtr second = test::createTestDatabase(QStringLiteral("global.mdb"));
    databases = {db, second};
    QByteArray out;
    const QString answer = run("vorher<source>SELECT * FROM FEHLT\r\n  WHERE X=1 </source>nachher", &out);
    EXPECT_TRUE(
        answer.startsWith(QStringLiteral("Der SQL Befehl 'SELECT * FROM FEHLT   WHERE X=1' konnte nicht "
                                         "verarbeitet werden. \r\nMöglicher Fehler: '")))
        << answer.toStdString();
    EXPECT_EQ(answer.count(QStringLiteral("\r\noder '")), 1) << answer.toStdString();
    EXPECT_EQ(out, QByteArray("vorher"));

    // Long statements are cut to 600 characters; a statement that would write is refused.
    const QByteArray longStatement = "SELECT * FROM FEHLT WHERE NAME='" + QByteArray(700, 'x') + "'";
    const QString cut = run("<source>" + longStatement + "</source>");
    EXPECT_TRUE(
        cut.contains(QString::fromLatin1(longStatement.left(600)) + QStringLiteral(".....\r\n' konnte")))
        << cut.toStdString();
    EXPECT_TRUE(
        run("<source>DELETE FROM PERSONEN</source>").startsWith(QStringLiteral("Der SQL Befehl 'DELETE")));
    EXPECT_TRUE(run("<source>SELECT * FROM PERSONEN; DELETE FROM PERSONEN</source>")
                    .startsWith(QStringLiteral("Der SQL Befehl 'SELECT")));
    EXPECT_EQ(db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN"))->RecordCount(), 3);
    second->Close();
}

TEST_F(TemplateEngine, FailuresThatEndTheRun) {
    const struct {
        const char* templ;
        const char* answer;
        const char* written;
    } cases[] = {
        {"a<repeat>x</repeat>b", "Befehl <repeat> ohne vorige Angabe einer Datenquelle!", "a"},
        {"a<value>NAME</value>b", "Befehl <value> ohne vorige Angabe einer Datenquelle!", "a"},
        {"a<loopvon>5</loopvon><loopbis>5</loopbis><loop>x</loop>b",
         "Befehl <loop> ohne vorige Angabe des Bereichs!", "a"},
        {"a<valuesubst>M</valuesubst>b", "Falsche Verwendung des Befehls <valuesubst>M !", "a"},
        {"<source>SELECT * FROM PERSONEN</source>a<value>FEHLT</value>b",
         "Fehler beim Lesen des Feldes 'FEHLT':\r\n'Element in dieser Auflistung nicht gefunden.'", "a"},
        {"<source>SELECT * FROM PERSONEN ORDER BY "
         "[KEY]</source><repeat><value>NAME</value><value>NAME,</value>|</repeat>",
         "Fehler beim Lesen des Feldes 'NAME,'!", ""},
    };
    for (const auto& c : cases) {
        QByteArray out;
        EXPECT_EQ(run(c.templ, &out), QString::fromUtf8(c.answer)) << c.templ;
        EXPECT_EQ(out, QByteArray(c.written)) << c.templ;
    }
}

TEST_F(TemplateEngine, ValueTagsOutsideRowsAndTheSetTag) {
    db->Execute(QStringLiteral("UPDATE PERSONEN SET NOTIZ=? WHERE [KEY]=1"),
                {Variant(QStringLiteral("Zeile 1\r\nZeile 2"))});
    QByteArray out;
    EXPECT_EQ(run("<set>X=NAME</set><variable>X</variable>|"
                  "<source>SELECT * FROM PERSONEN ORDER BY [KEY]</source>"
                  "<value>NAME,20</value>|<value>NOTIZ</value>|<value>BETRAG,,,0.00</value>|"
                  "<set>X=VORNAME,8,r</set><variable>X</variable>|"
                  "<repeat></repeat><value>NAME</value>|<set>X=NAME</set><variable>X</variable>",
                  &out),
              QString());
    EXPECT_EQ(out, QByteArray("|Abel|Zeile 1<br>Zeile 2|1,50|    Anna||    Anna"));
}

TEST_F(TemplateEngine, DetailSourcesAndDetailRows) {
    test::makeTable(db, QStringLiteral("KINDER"), {{"ELTERN", dao::dbLong}, {"KIND", dao::dbText, 20}});
    db->Execute(QStringLiteral("INSERT INTO KINDER VALUES (1, 'Kai')"));
    db->Execute(QStringLiteral("INSERT INTO KINDER VALUES (1, 'Kim')"));
    db->Execute(QStringLiteral("INSERT INTO KINDER VALUES (3, 'Ute')"));
    QByteArray out;
    EXPECT_EQ(run("<source>SELECT * FROM PERSONEN ORDER BY [KEY]</source><repeat><value>NAME</value>:"
                  "<source>SELECT * FROM KINDER WHERE ELTERN=<value>KEY</value> ORDER BY KIND</source>"
                  "<repeatdetails> <detailvalue>KIND</detailvalue></repeatdetails>"
                  "<source>SELECT 2</source><repeatdetails>!</repeatdetails>;</repeat>",
                  &out),
              QString());
    EXPECT_EQ(out, QByteArray("Abel: Kai Kim<source>SELECT 2</source><repeatdetails>!</repeatdetails>;"
                              "Berg:<source>SELECT 2</source><repeatdetails>!</repeatdetails>;"
                              "Cramer: Ute<source>SELECT 2</source><repeatdetails>!</repeatdetails>;"));

    // A person's value that reads as a detail block or statement is written as it stands; the
    // row's own detail markers are the ones that count.
    db->Execute(QStringLiteral("UPDATE PERSONEN SET NOTIZ='n' WHERE [KEY]=1"));
    db->Execute(QStringLiteral(
        "UPDATE PERSONEN SET NOTIZ='<repeatdetails><detailvalue>KIND</detailvalue></repeatdetails>' WHERE "
        "[KEY]=2"));
    db->Execute(QStringLiteral("UPDATE PERSONEN SET NOTIZ='<source>SELECT 1</source>' WHERE [KEY]=3"));
    out.clear();
    EXPECT_EQ(run("<source>SELECT * FROM PERSONEN ORDER BY [KEY]</source><repeat><value>NOTIZ</value>:"
                  "<source>SELECT * FROM KINDER WHERE ELTERN=<value>KEY</value> ORDER BY KIND</source>"
                  "<repeatdetails> <detailvalue>KIND</detailvalue></repeatdetails>;</repeat>",
                  &out),
              QString());
    EXPECT_EQ(out, QByteArray("n: Kai Kim;"
                              "<repeatdetails><detailvalue>KIND</detailvalue></repeatdetails>:;"
                              "<source>SELECT 1</source>: Ute;"));

    // A detail statement that fails on the third row ends the run there.
    out.clear();
    const QString answer =
        run("<valuesubst>Anna=KIND</valuesubst><valuesubst>Bernd=ELTERN</valuesubst>"
            "<source>SELECT * FROM PERSONEN ORDER BY [KEY]</source><repeat><value>NAME</value>"
            "<source>SELECT <value>VORNAME</value> FROM KINDER</source>;</repeat>",
            &out);
    EXPECT_TRUE(answer.startsWith(QStringLiteral("Der SQL Befehl 'SELECT Clara FROM KINDER'")))
        << answer.toStdString();
    EXPECT_EQ(out, QByteArray("Abel;Berg;"));
}

TEST_F(TemplateEngine, NumberLoops) {
    variables.append({QStringLiteral("Wert02"), QStringLiteral("3")});
    variables.append({QStringLiteral("Wert03"), QStringLiteral("-1")});
    variables.append({QStringLiteral("Wert04"), QStringLiteral("x")});
    variables.append({QStringLiteral("Wert05"), QStringLiteral("0,5")});
    const struct {
        const char* templ;
        const char* expected;
    } cases[] = {
        {"<loopvon>01</loopvon><loopbis>12</loopbis><loop>\r\n$loop$,</loop>",
         "01,02,03,04,05,06,07,08,09,10,11,12,"},
        {"<loopvon>8</loopvon><loopbis>11</loopbis><loop>$loop$,</loop>", "8,9,10,11,"},
        {"<loopvon>0098</loopvon><loopbis>1001</loopbis><loopcheck>leer:Wert$loop$</loopcheck><loop>$loop$</"
         "loop>",
         ""},
        {"<loopvon>-2</loopvon><loopbis>1</loopbis><loop>$loop$,</loop>", "-02,-01,00,01,"},
        {"<loopvon>01</loopvon><loopbis>06</loopbis><loopcheck>NULL:Wert$loop$</loopcheck>"
         "<loop>$loop$=<variable>Wert$loop$</variable>,</loop>"
         "<loop>$loop$</loop>",
         "02=3,05=0,5,010203040506"},
        {"<loopvon>1</loopvon><loopbis>3</loopbis><loopcheck>null:</loopcheck><loop>$loop$</loop>|"
         "<loopcheck>Leer:</loopcheck><loop>$loop$</loop>|<loopcheck>Wert0$loop$</loopcheck><loop>$loop$</"
         "loop>",
         "|123|23"},
    };
    for (const auto& c : cases) {
        QByteArray out;
        EXPECT_EQ(run(c.templ, &out), QString()) << c.templ;
        EXPECT_EQ(out, QByteArray(c.expected)) << c.templ;
    }
}

// A loop that asks for a new name in each pass appends a row per pass; the lookups go through an
// index that reads each row once, so the work grows with the passes (a scan per pass, or an
// index read anew per pass, grew with their square: seven seconds for 32,767 passes).
TEST_F(TemplateEngine, ALoopOverNewNamesTakesTimeInProportionToItsPasses) {
    const qsizetype before = variables.size();
    for (const char* templ :
         {"<loopvon>1</loopvon><loopbis>32767</loopbis><loop><variable>Y$loop$</variable></loop>",
          "<loopvon>1</loopvon><loopbis>32767</loopbis><loopcheck>X$loop$</loopcheck>"
          "<loop>$loop$</loop>"}) {
        const quint64 indexedBefore = VariableIndex::rowsIndexed();
        const qsizetype rowsBefore = variables.size();
        QByteArray out;
        EXPECT_EQ(run(templ, &out), QString()) << templ;
        const quint64 indexed = VariableIndex::rowsIndexed() - indexedBefore;
        EXPECT_GE(indexed, quint64(32767)) << templ;
        EXPECT_LE(indexed, quint64(2 * (rowsBefore + 32767) + 1000)) << templ;
        EXPECT_EQ(out, QByteArray()) << templ;
    }
    EXPECT_EQ(variables.size(), before + 2 * 32767) << "every name asked for is in the table afterwards";
    EXPECT_EQ(variables.last().name, QStringLiteral("X32767"));
}

TEST_F(TemplateEngine, SumRowsAfterEachRepeat) {
    QByteArray out;
    EXPECT_EQ(run("<source>SELECT * FROM PERSONEN ORDER BY [KEY]</source><setsummen>|2|3|</setsummen>"
                  "<repeat><ifOK><variable>LfdNr</variable></ifOK><value>NAME</"
                  "value>;<value>BETRAG,5,r,0.00</value>;"
                  "<value>VORNAME</value>\r\n</repeat>"
                  "<repeat><value>NAME</value>;<value>BETRAG</value>;<value>VORNAME</value>\r\n</repeat>",
                  &out),
              QString());
    // The sum row fills variables but leaves conditional blocks as they stand.
    EXPECT_EQ(out, QByteArray("1Abel; 1,50;Anna\r\n2Berg; 2,00;Bernd\r\n3Cramer;     ;Clara\r\n"
                              "<ifOK>3</ifOK><b>SUMMEN:</b>;<b> 3,50</b>;<b>Anzahl: 3</b>\r\n"
                              "Abel;1,5;Anna\r\nBerg;2;Bernd\r\nCramer;;Clara\r\n"
                              "<b>SUMMEN:</b>;<b>3,5</b>;<b>Anzahl: 3</b>\r\n"));
}

TEST_F(TemplateEngine, MarkersThatHoldThemselvesEndTheRun) {
    variables.append({QStringLiteral("X"), QStringLiteral("a<variable>X</variable>")});
    QByteArray out;
    EXPECT_EQ(run("vorher<variable>Y</variable><b <variable>X</variable>>nachher", &out),
              QStringLiteral(
                  "Fehler: Der Platzhalter '<variable>X</variable>' enthält sich selbst, Datei wurde nicht "
                  "vollständig erstellt!"));
    EXPECT_EQ(out, QByteArray("vorher"));

    // A field's value is a person's text, never a marker: one that holds its own marker is
    // written as it stands.
    db->Execute(QStringLiteral("UPDATE PERSONEN SET NOTIZ='<value>NOTIZ</value>' WHERE [KEY]=2"));
    EXPECT_EQ(
        run("<source>SELECT * FROM PERSONEN ORDER BY [KEY]</source><repeat><value>NOTIZ</value>|</repeat>",
            &out),
        QString());
    EXPECT_EQ(out, QByteArray("|<value>NOTIZ</value>||"));
}

TEST_F(TemplateEngine, VariableListingAndTheProductsFunctions) {
    variables = {TemplateVariable{QStringLiteral("KEY"), QStringLiteral("7")},
                 TemplateVariable{QStringLiteral("Name"), QStringLiteral("<b>Ä</b>")},
                 TemplateVariable{QStringLiteral(" "), QStringLiteral("leer")},
                 TemplateVariable{QStringLiteral("Z"), QString()}};
    QStringList called;
    hooks().templateSetFunction = [&](const QString& name, QList<TemplateVariable>&) {
        called << "set:" + name;
    };
    hooks().templateFunction = [&](const QString& name, QIODevice& out, QList<TemplateVariable>&) {
        called << "function:" + name;
        out.write("[product]");
    };
    QByteArray out;
    EXPECT_EQ(run("a<function>ALLEVARIABLEN</function>b<function>Tabelle</function>c"
                  "<setfunction> </setfunction><setfunction>Eltern</setfunction>",
                  &out, QStringLiteral(".lst"), true),
              QString());
    EXPECT_EQ(out,
              QByteArray("a<tr>\r\n<td class='daten'>&lt;Name&gt;</td>\r\n<td class='daten'>Name</td>\r\n"
                         "<td class='daten'><b>\xc4</b>&nbsp;</td>\r\n</tr>\r\n"
                         "<tr>\r\n<td class='daten'>&lt;Z&gt;</td>\r\n<td class='daten'>Z</td>\r\n"
                         "<td class='daten'>&nbsp;</td>\r\n</tr>\r\n"
                         "b[product]c"));
    EXPECT_EQ(called, QStringList({QStringLiteral("function:Tabelle"), QStringLiteral("set:Eltern")}));
}

TEST_F(TemplateEngine, UserFieldsAndRecordFunctionFailures) {
    test::makeTable(db, QStringLiteral("ADRESSEN"), {{"KEY", dao::dbLong}, {"FELD01", dao::dbText, 20}});
    db->Execute(QStringLiteral("INSERT INTO ADRESSEN VALUES (1, 'x')"));
    QStringList calls;
    hooks().templateRecordFunction = [&](dao::Recordset&, const QString& name, QList<TemplateVariable>&) {
        calls << name;
        if (name == QLatin1String("kaputt")) throw dao::DaoError(3021);
        return true;
    };
    EXPECT_EQ(run("<source>SELECT * FROM ADRESSEN\r\nORDER BY KEY</source><source>SELECT * FROM (ADRESSEN) "
                  "A</source><source>SELECT * FROM PERSONEN</source>"),
              QString());
    // The table name is the word after "FROM " with its "(" taken out.
    EXPECT_EQ(calls,
              QStringList({QStringLiteral("ADRESSENZusatzfelder"), QStringLiteral("ADRESSEN)Zusatzfelder")}));

    // The record function's failure for a row leaves the run as an error with its number.
    try {
        run("<source>SELECT * FROM PERSONEN</source><setfunction>kaputt</setfunction><repeat>x</repeat>");
        ADD_FAILURE() << "no exception";
    } catch (const RuntimeException& e) {
        EXPECT_EQ(e.number(), 3021);
        EXPECT_FALSE(e.description().isEmpty());
    }
}

TEST_F(TemplateEngine, CodePageOfTemplateAndOutput) {
    variables.append({QStringLiteral("Omega"), QStringLiteral("Ω")});
    variables.append({QStringLiteral("Euro"), QStringLiteral("€ ä")});
    test::LogCapture log(test::LogCapture::GeneralOnly);
    QByteArray out;
    EXPECT_EQ(run("\xe4<variable>Euro</variable>|<variable>Omega</variable><variable>Omega</variable>", &out),
              QString());
    EXPECT_EQ(out, QByteArray("\xe4\x80 \xe4|&#937;&#937;"));
    EXPECT_EQ(run("<variable>Omega</variable>\x80", &out, QStringLiteral(".lst")), QString());
    EXPECT_EQ(out, QByteArray("?\x80"));
    EXPECT_EQ(log.generalContaining(QStringLiteral("Windows-1252")).size(), 2)
        << log.general().join('\n').toStdString();
    EXPECT_EQ(log.generalContaining(QStringLiteral(": 2 Zeichen")).size(), 1);
    // Transliterated, "€" becomes "EUR" and umlauts plain letters.
    EXPECT_EQ(run("\xe4<variable>Euro</variable>", &out, QStringLiteral(".htt"), true), QString());
    EXPECT_EQ(out, QByteArray("aeEUR ae"));
}

TEST_F(TemplateEngine, TemplateAndOutputFiles) {
    const QString output = outputPath();
    // A missing template leaves the output alone.
    test::writeFileBytes(output, "alt");
    EXPECT_EQ(generateReportFile(test::dataFolder() + QStringLiteral("/fehlt.htt"), output, databases,
                                 variables, false, false),
              QStringLiteral("Die Berichtvorlage '") + test::dataFolder() +
                  QStringLiteral("/fehlt.htt' ist nicht vorhanden!"));
    EXPECT_EQ(test::readFileBytes(output), QByteArray("alt"));

    // Append writes behind the existing bytes; without it only this run's bytes stay.
    test::writeFileBytes(templatePath(), "neu\r\n");
    EXPECT_EQ(generateReportFile(templatePath(), output, databases, variables, false, true), QString());
    EXPECT_EQ(test::readFileBytes(output), QByteArray("altneu\r\n"));
    EXPECT_EQ(generateReportFile(templatePath(), output, databases, variables, false, false), QString());
    EXPECT_EQ(test::readFileBytes(output), QByteArray("neu\r\n"));

    // An output in a missing folder cannot be opened.
    const QString nowhere = test::dataFolder() + QStringLiteral("/fehlt/bericht.html");
    const QString answer = generateReportFile(templatePath(), nowhere, databases, variables, false, false);
    EXPECT_TRUE(answer.startsWith(QStringLiteral("Fehler beim Öffnen der Berichtdatei '") + nowhere +
                                  QStringLiteral("':\r\n'")))
        << answer.toStdString();

    {
        test::RightsEnforced rights;
        if (!rights.enforced()) GTEST_SKIP() << "file rights cannot be enforced here";
        // An unreadable template leaves the output alone.
        test::writeFileBytes(output, "alt");
        ::chmod(QFile::encodeName(templatePath()).constData(), 0);
        const QString unreadable =
            generateReportFile(templatePath(), output, databases, variables, false, false);
        EXPECT_TRUE(unreadable.startsWith(QStringLiteral("Fehler beim Öffnen der Berichtvorlage '") +
                                          templatePath() + QStringLiteral("':\r\n'")))
            << unreadable.toStdString();
        EXPECT_EQ(test::readFileBytes(output), QByteArray("alt"));
        ::chmod(QFile::encodeName(templatePath()).constData(), 0644);

        // An output in a folder that cannot be changed is not deleted, but still holds only
        // the new bytes.
        const QString folder = test::dataFolder() + QStringLiteral("/fest");
        QDir().mkpath(folder);
        const QString fixed = folder + QStringLiteral("/bericht.html");
        test::writeFileBytes(fixed, "ein langer alter Bericht");
        ::chmod(QFile::encodeName(folder).constData(), 0555);
        EXPECT_EQ(generateReportFile(templatePath(), fixed, databases, variables, false, false), QString());
        EXPECT_EQ(test::readFileBytes(fixed), QByteArray("neu\r\n"));
        ::chmod(QFile::encodeName(folder).constData(), 0755);
    }
}

// An access list that lets account uid write besides the owner's, group's and others' rights.
bool letAccountWrite(const QString& path, quint32 uid) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0) return false;
    QByteArray list;
    const auto put = [&list](quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            list.append(static_cast<char>((value >> (8 * i)) & 0xff));
    };
    const auto entry = [&](quint16 tag, quint16 rights, quint32 id) {
        put(tag, 2);
        put(rights, 2);
        put(id, 4);
    };
    put(2, 4);
    entry(0x01, (st.st_mode >> 6) & 7, 0xffffffffu);
    entry(0x02, 6, uid);
    entry(0x04, (st.st_mode >> 3) & 7, 0xffffffffu);
    entry(0x10, 6, 0xffffffffu);
    entry(0x20, st.st_mode & 7, 0xffffffffu);
    return ::setxattr(name.constData(), "system.posix_acl_access", list.constData(), list.size(), 0) == 0;
}

// Account and group 1001 as the program names them.
QString account1001() {
    const passwd* pw = ::getpwuid(1001);
    return pw ? QStringLiteral("das Konto '%1'").arg(QString::fromLocal8Bit(pw->pw_name))
              : QStringLiteral("das Konto Nr. 1001");
}
QString group1001() {
    const group* gr = ::getgrgid(1001);
    return gr ? QStringLiteral("die Gruppe '%1'").arg(QString::fromLocal8Bit(gr->gr_name))
              : QStringLiteral("die Gruppe Nr. 1001");
}

// A template decides what the report writes. The run may go on beside the window, so it asks
// nothing: a template others may change (the group with another member, every account, an
// access list's entry, its owner) is refused naming them until the user trusted them, and a link
// of another account is never followed; the output is then left as it was. The user's own
// template, also through his own link, is read. Accounts other than the user are handed files as
// root; without root those rows are skipped.
TEST_F(TemplateEngine, ATemplateOthersMayChangeIsReadOnlyOnceTheUserTrustsThem) {
    const bool asRoot = ::geteuid() == 0;
    struct Case {
        const char* what;
        bool needsRoot;
        uid_t owner; // of the template, or of the link to it; kKeep: the user's
        gid_t group; // kKeep: as made
        mode_t mode;
        bool acl;      // an access list lets account 1001 write
        bool link;     // the template is named through a link
        QString named; // who the refusal names; empty: read
    };
    constexpr unsigned kKeep = static_cast<unsigned>(-1);
    const Case cases[] = {
        {"the user's own, 0600", false, kKeep, kKeep, 0600, false, false, QString()},
        {"the user's own link to his own", false, kKeep, kKeep, 0600, false, true, QString()},
        {"writable by all", false, kKeep, kKeep, 0666, false, false, QStringLiteral("alle Konten")},
        {"a group with another member may write", true, kKeep, 1001, 0660, false, false, group1001()},
        {"the user's alone by its mode, an access list lets another write", true, kKeep, kKeep, 0600, true,
         false, account1001()},
        {"another account's", true, 1001, kKeep, 0644, false, false, account1001()},
        {"another account's link to the user's own", true, 1001, kKeep, 0600, false, true, QString()},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !asRoot) continue;
        const QString file = test::dataFolder() + QStringLiteral("/vorlage%1.htt").arg(++number);
        const QString name =
            c.link ? test::dataFolder() + QStringLiteral("/verweis%1.htt").arg(number) : file;
        test::writeFileBytes(file, "neu");
        const QByteArray bytes = QFile::encodeName(file);
        ASSERT_EQ(::chmod(bytes.constData(), c.mode), 0);
        if (c.link) {
            ASSERT_TRUE(QFile::link(file, name));
            ASSERT_EQ(::lchown(QFile::encodeName(name).constData(), c.owner, c.group), 0);
        } else {
            ASSERT_EQ(::chown(bytes.constData(), c.owner, c.group), 0);
        }
        if (c.acl) ASSERT_TRUE(letAccountWrite(file, 1001));
        const QString output = outputPath();
        test::writeFileBytes(output, "alt");
        const QString answer = generateReportFile(name, output, databases, variables, false, false);
        const bool foreignLink = c.link && c.owner != kKeep;
        if (c.named.isEmpty() && !foreignLink) {
            EXPECT_EQ(answer, QString());
            EXPECT_EQ(test::readFileBytes(output), QByteArray("neu"));
            continue;
        }
        EXPECT_EQ(answer,
                  foreignLink
                      ? QStringLiteral("Die Datei '%1' wird nicht benutzt: Sie ist eine Verknüpfung, die "
                                       "%2 angelegt hat, und wird nicht verfolgt.")
                            .arg(name, account1001())
                      : QStringLiteral("Die Datei '%1' wird nicht benutzt: Außer Ihnen darf sie auch "
                                       "ändern: %2. Ihnen haben Sie bei dieser Datei nicht vertraut.")
                            .arg(file, c.named));
        EXPECT_EQ(test::readFileBytes(output), QByteArray("alt"));
        if (foreignLink) continue;
        // Trusted where the question may be asked, the run reads it; asked once.
        test::ScriptedAnswerer answers;
        answers.answer(6);
        QString refusal;
        const int fd = openTrustedFile(name, true, &refusal);
        EXPECT_GE(fd, 0) << refusal.toStdString();
        if (fd >= 0) ::close(fd);
        ASSERT_EQ(answers.pending(), 0);
        EXPECT_TRUE(answers.texts().first().startsWith(
            QStringLiteral("Die Datei '%1' darf außer Ihnen auch ändern: %2.").arg(file, c.named)))
            << answers.texts().first().toStdString();
        EXPECT_EQ(generateReportFile(name, output, databases, variables, false, false), QString());
        EXPECT_EQ(test::readFileBytes(output), QByteArray("neu"));
    }
}

// An existing output appended to is written through the user's own link only: another account's
// link to the user's private file is refused and the file keeps its bytes.
TEST_F(TemplateEngine, AnOutputThatIsAnotherAccountsLinkIsNotAppendedTo) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a link to another account";
    test::writeFileBytes(templatePath(), "neu");
    const QString diary = test::dataFolder() + QStringLiteral("/tagebuch.txt");
    test::writeFileBytes(diary, "privat");
    ASSERT_EQ(::chmod(QFile::encodeName(diary).constData(), 0600), 0);
    const QString output = outputPath();
    QFile::remove(output);
    ASSERT_TRUE(QFile::link(diary, output));
    ASSERT_EQ(::lchown(QFile::encodeName(output).constData(), 1001, static_cast<gid_t>(-1)), 0);
    EXPECT_EQ(
        generateReportFile(templatePath(), output, databases, variables, false, true),
        QStringLiteral("Fehler beim Öffnen der Berichtdatei '%1':\r\n''%1' ist eine Verknüpfung eines "
                       "anderen Kontos und wird nicht verfolgt: Die Datei '%1' wird nicht geschrieben.'")
            .arg(output));
    EXPECT_EQ(test::readFileBytes(diary), QByteArray("privat"));
}

TEST_F(TemplateEngine, OutputThatCannotBeWritten) {
    // A full device takes no byte: the literal text's failure ends the run with its text.
    test::writeFileBytes(templatePath(), "Text");
    const QString answer =
        generateReportFile(templatePath(), QStringLiteral("/dev/full"), databases, variables, false, true);
    EXPECT_TRUE(
        answer.startsWith(QStringLiteral("Die Berichtdatei '/dev/full' konnte nicht bearbeitet werden. \r\n"
                                         "Ursache: '")))
        << answer.toStdString();
    // Rows that cannot be written end it as an error.
    test::writeFileBytes(templatePath(), "<source>SELECT * FROM PERSONEN</source><repeat>" +
                                             QByteArray(40000, 'x') + "</repeat>");
    EXPECT_THROW(
        generateReportFile(templatePath(), QStringLiteral("/dev/full"), databases, variables, false, true),
        RuntimeException);
}

// A row body is read once and filled from its pieces; the rows must come out as the marker by
// marker replacing gives them, also where a field or a variable brings markers of its own.
TEST_F(TemplateEngine, RowsReadOnceMatchTheMarkerByMarkerFilling) {
    variables.append({QStringLiteral("Klasse"), QStringLiteral("z")});
    variables.append({QStringLiteral("\u00c4rger"), QStringLiteral("gro\u00df")});
    variables.append({QStringLiteral("L"), QStringLiteral("l")});
    db->Execute(QStringLiteral("UPDATE PERSONEN SET NOTIZ='<variable>Klasse</variable>' WHERE [KEY]=2"));
    db->Execute(QStringLiteral("UPDATE PERSONEN SET NOTIZ='a>b' WHERE [KEY]=3"));
    const QByteArray source = "<source>SELECT * FROM PERSONEN ORDER BY [KEY]</source>";
    const struct {
        QByteArray body;
        QByteArray expected;
    } cases[] = {
        // Names ignore case, also beyond ASCII; a field holding a marker keeps it as text.
        {"<repeat><tr class='<variable>klasse</variable>'><variable>\xc4RGER</variable>|<value>NOTIZ</value>|"
         "<value>NAME</value>\r\n</repeat>",
         "<tr class='z'>gro\xdf||Abel\r\n<tr class='z'>gro\xdf|<variable>Klasse</variable>|Berg\r\n"
         "<tr class='z'>gro\xdf|a>b|Cramer\r\n"},
        // A variable that completes a value tag begun in the text.
        {"<repeat><va<variable>L</variable>ue>NAME</value>;</repeat>", "Abel;Berg;Cramer;"},
        // A block that passes once its sum has a value.
        {"<setsummen>|1|</setsummen><repeat><value>BETRAG</value><ifOK>+<variable>_Summe_1</variable></ifOK>"
         "\r\n</repeat>",
         "1,5\r\n2+1,5\r\n+3,5\r\n<b>3,5</b><ifOK>+3,5</ifOK>\r\n"},
    };
    for (const auto& c : cases) {
        QByteArray out;
        EXPECT_EQ(run(source + c.body, &out), QString()) << c.body.constData();
        EXPECT_EQ(out, c.expected) << c.body.constData();
    }
}

// Number and date patterns of value tags, in rows and in the sum row, read as numbers, dates and
// texts: the bytes are those the formatting gave when it read each pattern for every value (the
// weekday that of the day shown: 29.12.1899 was a Friday).
TEST_F(TemplateEngine, FormattedRowsKeepTheirBytes) {
    db->Execute(
        QStringLiteral("UPDATE PERSONEN SET GEBURTSTAG = 45000.75, VORNAME = '1.234,5' WHERE [KEY] = 1"));
    db->Execute(QStringLiteral("UPDATE PERSONEN SET GEBURTSTAG = -1.5, BETRAG = -1234.565, VORNAME = "
                               "'05.03.2025' WHERE [KEY] = 2"));
    addPerson(4, QStringLiteral("Dorn"), QStringLiteral("x"), QStringLiteral("M"),
              Variant(999999999999999.0));
    addPerson(5, QStringLiteral("Eck"), QString(), QStringLiteral("W"), Variant(0.0));
    const QByteArray templ =
        "<source>SELECT * FROM PERSONEN ORDER BY [KEY]</source><setsummen>|1|2|</setsummen><repeat>"
        "<value>BETRAG,14,r,#,##0.00</value>|<value>BETRAG,,,0.0#;(0.0#);\"null\"</value>|"
        "<value>GEBURTSTAG,,,DD.MM.YYYY</value>|<value>GEBURTSTAG,24,z,dddd, d. mmmm yyyy hh:nn</value>|"
        "<value>VORNAME,,,#,##0.00</value>|<value>VORNAME,,,ddd d. mmm yy</value>\r\n</repeat>";
    const QByteArray expected = "          1,50|1,5|15.03.2023|Mittwoch, 15. M\xe4"
                                "rz 2023 18:00|1.234,50|Mo 18. Mai 03\r\n"
                                "     -1.234,57|(1234,57)|29.12.1899|Freitag, 29. Dezember 1899 "
                                "12:00|5.032.025,00|Mi 5. Mrz 25\r\n"
                                "              |||                        |Clara|Clara\r\n"
                                "999.999.999.999.999,00|999999999999999,0||                        |x|x\r\n"
                                "          0,00|null||                        ||\r\n"
                                "<b>999.999.999.998.766,00</b>|<b>999999999998766,0</b>|<b>&nbsp;</"
                                "b>|<b>&nbsp;</b>|<b>&nbsp;</b>|<b>&nbsp;</b>\r\n";
    QByteArray out;
    EXPECT_EQ(run(templ, &out), QString());
    EXPECT_EQ(out, expected);
}

} // namespace
} // namespace kivra
