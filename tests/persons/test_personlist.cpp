// The person list, the parent picker and the selection dialog in the running program.

#include "PersonFixture.h"
#include "support/DbFixture.h"
#include "support/FastTypist.h"
#include "support/LogCapture.h"
#include "support/MassChangeSteps.h"
#include "support/ScriptedAnswerer.h"
#include "support/TestEnv.h"
#include "support/TurnLedger.h"
#include "support/UserFieldColumns.h"

#include "common/comBusyCancelScope.h"
#include "common/comConvert.h"
#include "common/comDatabaseHandles.h"
#include "common/comFolders.h"
#include "common/comForms.h"
#include "common/comMessage.h"
#include "common/comModal.h"
#include "common/comTickCount.h"
#include "database/comDBManagement.h"
#include "grids/comGridMarks.h"
#include "persons/kivPersonSelect.h"
#include "persons/kivPersonenEigenschaften.h"
#include "persons/kivPersonenliste.h"
#include "persons/kivReferenzPersonenliste.h"
#include "persons/prgPerson.h"
#include "platform/dao/Dao.h"
#include "platform/dao/JetSql.h"
#include "platform/dao/OwnFilesVfs.h"
#include "platform/dao/RowSource.h"
#include "platform/grid/KivGridView.h"
#include "platform/grid/RecordsetTableModel.h"
#include "shell/prgMain.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using namespace kivra;
using namespace kivra::test;

namespace {

const QString head = QStringLiteral("SELECT *, [LAND] & \"-\" & [PLZ] As _LANDPLZ FROM PERSONEN ");
const QString unknownName = QStringLiteral("Der von Ihnen eingegebene Name ist nicht bekannt!");

// The fixture's persons with places: 5 and 6 in Germany, 1 in Vienna without a country.
class PersonList : public PersonFixture {
protected:
    void SetUp() override {
        PersonFixture::SetUp();
        mandantDatabase->Execute(QStringLiteral("UPDATE PERSONEN SET LAND='DE' WHERE [KEY] IN (5, 6)"));
        mandantDatabase->Execute(QStringLiteral("UPDATE PERSONEN SET PLZ='1010' WHERE [KEY]=1"));
    }

    // As another tool may leave the file: the person table's KEY column without a declared type.
    static void untypeKeyColumn() {
        globalDatabase->Close();
        EXPECT_TRUE(
            test::untypeWholeNumberColumn(mainDBPath, QStringLiteral("PERSONEN"), QStringLiteral("KEY")));
        ASSERT_EQ(comDBMOpenDatabase(globalDatabase, mainDBPath, false), QStringLiteral("opened"));
        mandantDatabase = globalDatabase;
    }
    static kivPersonenliste* openList() {
        showPersonList();
        return qobject_cast<kivPersonenliste*>(FindForm(QStringLiteral("kivPersonenliste")));
    }
    static void closeList(kivPersonenliste* list) {
        formWindow(list)->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // One field of every row, in the list's order.
    static QStringList values(const kivPersonenliste* list, const char* field) {
        QStringList out;
        const int index = list->datListe->fieldIndex(QLatin1String(field));
        for (int row = 0; row < list->rowCount(); ++row)
            out << CStrErrorless(list->datListe->value(row, index));
        return out;
    }
    static int columnOf(const kivPersonenliste* list, const char* field) {
        for (int i = 0; i < list->dbgListe->columnCount(); ++i)
            if (list->dbgListe->column(i).dataField == QLatin1String(field)) return i;
        return -1;
    }
    static void selectKey(kivPersonenliste* list, int key) {
        const int index = list->datListe->fieldIndex(QStringLiteral("KEY"));
        for (int row = 0; row < list->rowCount(); ++row)
            if (CLngErrorless(list->datListe->value(row, index)) == key)
                list->dbgListe->setCurrentBookmark(list->datListe->bookmark(row));
    }
    static QString panel(const kivPersonenliste* list, const char* key) {
        auto* label = list->statusbar->findChild<QLabel*>(QLatin1String(key));
        return label && !label->isHidden() ? label->text() : QString();
    }
    // Persons 100 onwards named "P000100" and so on, as over a large file, where the keys'
    // reading while idle stops at its first long step (switched back when the result goes).
    [[nodiscard]] static std::shared_ptr<void> addNumberedPersonsAsOverALargeFile(int persons) {
        dao::setIdleKeyReading(false);
        std::shared_ptr<void> idleAgain(nullptr, [](void*) { dao::setIdleKeyReading(true); });
        dao::WriteTransaction many;
        for (int key = 100; key < 100 + persons; ++key)
            addPerson(key, QStringLiteral("P%1").arg(key, 6, 10, QLatin1Char('0')));
        many.commit();
        return idleAgain;
    }
    // Escape at the first turn a parent picker gives the windows, as the user stops its look for
    // the parent chosen before; placed tells whether it was pressed.
    static void escapeThePickersLook(SteppedTickSource& clock, bool& placed) {
        placed = false;
        comTurnByClock::stepWatch() = [&clock, &placed](int) {
            if (placed) return;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* picker = qobject_cast<kivReferenzPersonenliste*>(w)) {
                    placed = true;
                    clock.advance(comBusyCancelScope::escapeAfterMs + 1000);
                    QCoreApplication::postEvent(
                        picker->dbgListe, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
                }
        };
    }
    // A person's mother as the sqlite3 program reads her from the file ("" for none).
    static QString storedMother(int key) {
        QProcess tool;
        tool.start(
            QStringLiteral("sqlite3"),
            {mainDBPath, QStringLiteral("SELECT ifnull(MKEY, '') FROM PERSONEN WHERE KEY = %1").arg(key)});
        EXPECT_TRUE(tool.waitForFinished() && tool.exitCode() == 0)
            << tool.readAllStandardError().constData();
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }
    // Answers a mass change: in its dialog (after look has seen it as it opens) the field is chosen,
    // the content typed and OK pressed; the question to begin is answered yes, its notice OK.
    static void answerMassChange(ScriptedAnswerer& answers, const QString& field, const QString& content,
                                 const std::function<void(QDialog*)>& look = {}) {
        const ScriptedAnswerer::Step fillIn = fillInMassChange(field, content);
        answers
            .then([=](QDialog* dialog) {
                if (look) look(dialog);
                return fillIn(dialog);
            })
            .answer(ansYes)
            .answer(ansOK);
    }
};

TEST_F(PersonList, StatementTextsAndTheComputedCountryPostcode) {
    const struct {
        const char* condition;
        const char* field;
        bool ascending;
        QString expected;
    } cases[] = {
        {"", "NAME", true, head + QStringLiteral(" ORDER BY NAME")},
        {"", "NAME", false, head + QStringLiteral(" ORDER BY NAME DESC")},
        {"", "_LANDPLZ", false, head + QStringLiteral(" ORDER BY LAND  DESC, PLZ  DESC")},
        {"", "_LANDPLZ", true, head + QStringLiteral(" ORDER BY LAND , PLZ ")},
        {"PLZ LIKE '8*'", "SUCHCODE", true, head + QStringLiteral("WHERE PLZ LIKE '8*' ORDER BY SUCHCODE")},
        {"", "", true, head},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            kivPersonenliste::listStatement(QLatin1String(c.condition), QLatin1String(c.field), c.ascending),
            c.expected)
            << c.field;

    kivPersonenliste* list = openList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->windowTitle(), QStringLiteral("Liste der Personen"));
    EXPECT_EQ(list->statement(), head + QStringLiteral(" ORDER BY SUCHCODE"));
    EXPECT_EQ(values(list, "SUCHCODE"), QStringList({"Kind", "Kind2", "Muster", "Mutter", "Ohne", "Vater"}));
    EXPECT_EQ(panel(list, "recordcount"), QStringLiteral(" Angezeigte Datensätze: 6 "));
    // A second call brings the open list to the front instead of opening another.
    showPersonList();
    int lists = 0;
    for (QWidget* form : loadedForms())
        lists += formName(form) == QLatin1String("kivPersonenliste");
    EXPECT_EQ(lists, 1);

    // The delivered layout has the country and postal code column; two clicks sort descending.
    const int landPlz = columnOf(list, "_LANDPLZ");
    ASSERT_GE(landPlz, 0);
    EXPECT_EQ(list->dbgListe->column(landPlz).caption, QStringLiteral("Land-PLZ"));
    list->headClick(landPlz);
    list->headClick(landPlz);
    EXPECT_EQ(list->statement(), head + QStringLiteral(" ORDER BY LAND  DESC, PLZ  DESC"));
    EXPECT_EQ(values(list, "_LANDPLZ").mid(0, 3), QStringList({"DE-80331", "DE-80331", "-1010"}));
    closeList(list);
    EXPECT_EQ(setting(QStringLiteral("Personenliste"), QStringLiteral("ListeSortCol")),
              QString::number(landPlz));
    EXPECT_EQ(setting(QStringLiteral("Personenliste"), QStringLiteral("ListeSortAsc")),
              QStringLiteral("False"));
}

// The sort by country and postal code walks the definition's index of both; the list shows the
// same rows in the same order as the sort of every row did without it, ties in stored order.
TEST_F(PersonList, CountryPostcodeSortByTheIndexListsWhatTheFullSortListed) {
    const dao::TableDef persons = mandantDatabase->TableDefs(QStringLiteral("PERSONEN"));
    ASSERT_TRUE(std::any_of(persons.Indexes().begin(), persons.Indexes().end(), [](const dao::Index& i) {
        return i.Name() == QLatin1String("LANDPLZ") && i.fieldNames() == QStringList({"LAND", "PLZ"});
    }));
    // Many equal pairs, spelled differently in case and accents, with empty and missing values;
    // the keys run against the stored order.
    const char* countries[] = {"DE", "de", "AT", nullptr, "Ö", "ö", "CH"};
    const char* codes[] = {"80331", "8033", "1010", nullptr, "80331", "", "9"};
    for (int i = 0; i < 60; ++i) {
        const char* country = countries[(i * 5) % 7];
        const char* code = codes[(i * 3) % 7];
        mandantDatabase->Execute(
            QStringLiteral("INSERT INTO PERSONEN ([KEY], SUCHCODE, LAND, PLZ) VALUES (?, ?, ?, ?)"),
            {Variant(1000 - i), Variant(QStringLiteral("P%1").arg(i % 9)),
             country ? Variant(QString::fromUtf8(country)) : Variant::null(),
             code ? Variant(QString::fromUtf8(code)) : Variant::null()},
            dao::dbFailOnError);
    }
    const struct {
        bool ascending;
        const char* where;
    } cases[] = {
        {true, ""},
        {false, ""},
        {true, "PLZ LIKE '8*'"},
        {false, "PLZ LIKE '8*'"},
        {false, "LAND LIKE 'de'"},
        {false, "SUCHCODE > 'P3'"},
    };
    kivPersonenliste* list = openList();
    const QString landPlz = QString::number(columnOf(list, "_LANDPLZ"));
    closeList(list);
    const auto shown = [&](bool ascending, const char* where) {
        save(QStringLiteral("Personenliste"), QStringLiteral("ListeSortCol"), landPlz);
        save(QStringLiteral("Personenliste"), QStringLiteral("ListeSortAsc"),
             ascending ? QStringLiteral("True") : QStringLiteral("False"));
        save(QStringLiteral("Personenliste"), QStringLiteral("LoadFilter"), QStringLiteral("True"));
        save(QStringLiteral("Personenliste"), QStringLiteral("Where"), QLatin1String(where));
        kivPersonenliste* shownList = openList();
        const QStringList rows = QStringList({panel(shownList, "recordcount")}) + values(shownList, "KEY");
        EXPECT_EQ(shownList->sortField(), QStringLiteral("_LANDPLZ"));
        EXPECT_EQ(shownList->condition(), QLatin1String(where));
        closeList(shownList);
        return rows;
    };
    std::vector<QStringList> byIndex;
    for (const auto& c : cases)
        byIndex.push_back(shown(c.ascending, c.where));
    mandantDatabase->Execute(QStringLiteral("DROP INDEX [PERSONEN.LANDPLZ]"));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(byIndex[i], shown(cases[i].ascending, cases[i].where))
            << cases[i].ascending << " " << cases[i].where;
}

TEST_F(PersonList, FilterBarTermsAreJoinedQuotedAndReplaceTheCondition) {
    addPerson(7, QStringLiteral("O'Neil"));
    mandantDatabase->Execute(QStringLiteral("UPDATE PERSONEN SET LAND='IE', PLZ='8000' WHERE [KEY]=7"));
    kivPersonenliste* list = openList();
    ASSERT_NE(list, nullptr);
    const int name = columnOf(list, "SUCHCODE");
    const int landPlz = columnOf(list, "_LANDPLZ");
    list->toolbarButton(2);
    ASSERT_TRUE(list->dbgListe->filterBarVisible());

    const struct {
        const char* name;
        const char* landPlz;
        const char* where;
    } cases[] = {
        // Country and postal code apart, for their index; what the column shows still decides
        // for a country that holds a "-" itself.
        {"O'Neil", "IE-8",
         "SUCHCODE LIKE 'O''Neil*' AND ([LAND] = 'IE' AND [PLZ] LIKE '8*' OR [LAND] LIKE 'IE-*' AND "
         "([LAND] & \"-\" & [PLZ]) LIKE 'IE-8*')"},
        {"", "de", "[LAND] LIKE 'de*'"},
        {"", "DE-", "([LAND] = 'DE' OR [LAND] LIKE 'DE-*' AND ([LAND] & \"-\" & [PLZ]) LIKE 'DE-*')"},
        {"", "-1", "(([LAND] Is Null OR [LAND] = '') AND [PLZ] LIKE '1*')"},
        // A postal code alone, which no country begins with.
        {"", "8", "[PLZ] LIKE '8*'"},
        // A wildcard in the country's part: only what the column shows can tell.
        {"", "D?-8", "([LAND] & \"-\" & [PLZ]) LIKE 'D?-8*'"},
        {"   ", "", ""},
    };
    for (const auto& c : cases) {
        list->dbgListe->setFilterText(name, QString::fromUtf8(c.name));
        list->dbgListe->setFilterText(landPlz, QLatin1String(c.landPlz));
        EXPECT_EQ(list->getFilterbarWhere(), QLatin1String(c.where)) << c.name << c.landPlz;
    }
    // Control characters (a NUL above all) never reach the statement: the list filters by the
    // rest, without a message.
    {
        ScriptedAnswerer none;
        list->dbgListe->setFilterText(name, QStringLiteral("O'N") + QChar(0) + QStringLiteral("eil\x01"));
        list->dbgListe->setFilterText(landPlz, QStringLiteral("\t"));
        EXPECT_EQ(list->getFilterbarWhere(), QStringLiteral("SUCHCODE LIKE 'O''Neil*'"));
        list->headClick(name);
        EXPECT_TRUE(none.seen().isEmpty());
        EXPECT_EQ(values(list, "SUCHCODE"), QStringList({"O'Neil"}));
    }

    // A heading click takes the texts: only O'Neil is left, named "Filterbar" in the status bar.
    list->dbgListe->setFilterText(name, QStringLiteral("O'Neil"));
    list->dbgListe->setFilterText(landPlz, QStringLiteral("IE-8"));
    list->headClick(name);
    EXPECT_EQ(values(list, "SUCHCODE"), QStringList({"O'Neil"}));
    EXPECT_EQ(list->filterName(), QStringLiteral("Filterbar"));
    EXPECT_EQ(panel(list, "filter"), QStringLiteral(" Filter: Filterbar "));
    EXPECT_TRUE(list->ascending()) << "a click that changes the filter sorts ascending";
    list->headClick(name);
    EXPECT_FALSE(list->ascending()) << "the same texts again only reverse the order";

    // Removing the filter empties the bar and keeps the sort.
    list->toolbarButton(3);
    EXPECT_EQ(list->dbgListe->filterText(name), QString());
    EXPECT_EQ(list->rowCount(), 7);
    EXPECT_FALSE(list->ascending());
    EXPECT_EQ(panel(list, "filter"), QString());
    closeList(list);
}

// The filter bar finds what each column shows: a text column its texts (by the index of the
// column), a date column a typed beginning of the date as shown, a yes/no column its words;
// never the numbers stored underneath (29292, Muster's birthday, begins with "2").
TEST_F(PersonList, TheFilterBarFindsWhatEachColumnShows) {
    mandantDatabase->Execute(QStringLiteral("UPDATE PERSONEN SET KIVRAUM = True WHERE [KEY] IN (1, 2)"));
    mandantDatabase->Execute(QStringLiteral("UPDATE PERSONEN SET KIVRAUM = False WHERE [KEY] NOT IN (1, 2)"));
    // Another tool's yes: any number but 0.
    mandantDatabase->Execute(QStringLiteral("UPDATE PERSONEN SET KIVRAUM = 1 WHERE [KEY] = 2"));
    kivPersonenliste* list = openList();
    ASSERT_NE(list, nullptr);
    list->toolbarButton(2);
    ASSERT_TRUE(list->dbgListe->filterBarVisible());
    const struct {
        const char* field;
        const char* typed;
        QStringList found;
        // The column's text of the day a date column reads the typed text as (the date reader's
        // reading, as the sheet's); null: the typed text begins what the column shows.
        const char* day = nullptr;
    } cases[] = {
        {"SUCHCODE", "kind", {"Kind", "Kind2"}},
        {"GEBURTSTAG", "12.03.1980", {"Muster"}, "12.03.1980"},
        {"GEBURTSTAG", "12.03", {"Muster"}},
        {"GEBURTSTAG", "2", {}},
        {"GEBURTSTAG", "1980", {"Muster"}, "??.??.1980"},
        {"GEBURTSTAG", "12.3.1980", {"Muster"}, "12.03.1980"},
        {"GEBURTSTAG", "12.03.80", {"Muster"}, "12.03.1980"},
        {"GEBURTSTAG", "120380", {"Muster"}, "12.03.1980"},
        {"GEBURTSTAG", "12031980", {"Muster"}, "12.03.1980"},
        {"GEBURTSTAG", "13.3.1980", {}, "13.03.1980"},
        {"GEBURTSTAG", "31.02.1980", {}},
        {"KIVRAUM", "Ja", {"Kind", "Vater"}},
        {"KIVRAUM", "n", {"Kind2", "Muster", "Mutter", "Ohne"}},
        {"KIVRAUM", "-1", {}},
        {"KIVRAUM", "*", {"Kind", "Kind2", "Muster", "Mutter", "Ohne", "Vater"}},
    };
    // What each column shows, with every row listed.
    std::map<QString, std::vector<std::pair<QString, QString>>> shown;
    for (const auto& c : cases) {
        const int column = columnOf(list, c.field);
        ASSERT_GE(column, 0) << c.field;
        auto& cells = shown[QLatin1String(c.field)];
        if (!cells.empty()) continue;
        const QStringList names = values(list, "SUCHCODE");
        for (int row = 0; row < list->rowCount(); ++row)
            cells.emplace_back(names[row], list->dbgListe->cellText(row, column));
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        const int column = columnOf(list, c.field);
        list->dbgListe->setFilterText(column, QLatin1String(c.typed));
        QTest::keyClick(list->dbgListe->filterBarEdit(column), Qt::Key_Return);
        QStringList found = values(list, "SUCHCODE");
        found.sort();
        EXPECT_EQ(found, c.found);
        QStringList byShown;
        for (const auto& [name, text] : shown[QLatin1String(c.field)])
            if (dao::jetLike(text, QLatin1String(c.day ? c.day : c.typed) + QLatin1Char('*')))
                byShown << name;
        byShown.sort();
        EXPECT_EQ(found, byShown);
        // Enter in an empty list's bar removes the filter: each case starts without one.
        list->toolbarButton(3);
    }
    // A text column's term stays the plain LIKE an index on the column serves.
    list->dbgListe->setFilterText(columnOf(list, "SUCHCODE"), QStringLiteral("Ki"));
    EXPECT_EQ(list->getFilterbarWhere(), QStringLiteral("SUCHCODE LIKE 'Ki*'"));
    closeList(list);
}

// A date typed into the filter bar finds the days a user means by it: a year its year, a month
// and year that month, a day and month that day of every year, a two-digit year every year that
// ends in it; a beginning of the shown date keeps finding what it shows, and a whole date in any
// form its day, also in a column that shows the time.
TEST_F(PersonList, TheFilterBarFindsTheDaysATypedDateMeans) {
    const struct {
        int key;
        const char* name;
        double born;
    } persons[] = {
        {10, "Berta", dateSerial(1980, 1, 1)},
        {11, "Carl", joinDayAndTime(dateSerial(1980, 12, 31), timeSerial(23, 0, 0))},
        {12, "Dora", dateSerial(1980, 3, 15)},
        {13, "Emil", dateSerial(1880, 3, 12)},
        {14, "Frida", dateSerial(2019, 3, 12)},
        {15, "Gustav", dateSerial(1850, 3, 3)},
        {16, "Hanna", dateSerial(850, 3, 12)},
        {17, "Ida", joinDayAndTime(dateSerial(1899, 12, 29), timeSerial(6, 0, 0))},
        {18, "Jakob", dateSerial(1919, 7, 5)},
        // Another tool's day number beyond the calendar: no typed date finds it or stops the list.
        {19, "Otto", 3000000},
    };
    for (const auto& p : persons) {
        addPerson(p.key, QLatin1String(p.name));
        mandantDatabase->Execute(QStringLiteral("UPDATE PERSONEN SET GEBURTSTAG = ? WHERE [KEY] = ?"),
                                 {Variant::fromDate(p.born), Variant(p.key)}, dao::dbFailOnError);
    }
    // Another tool's texts in the date column, found for the days the date reader reads in them.
    addPerson(20, QStringLiteral("Paul"));
    addPerson(21, QStringLiteral("Rosa"));
    ASSERT_TRUE(
        storeAsAnotherTool(mainDBPath, QStringLiteral("UPDATE PERSONEN SET GEBURTSTAG = '  12.3.1980 ' "
                                                      "WHERE [KEY] = 20; UPDATE PERSONEN SET "
                                                      "GEBURTSTAG = '31.12.1899 10:00' WHERE [KEY] = 21;")));
    ScriptedAnswerer none;
    kivPersonenliste* list = openList();
    ASSERT_NE(list, nullptr);
    list->toolbarButton(2);
    const int column = columnOf(list, "GEBURTSTAG");
    ASSERT_GE(column, 0);
    // A year before 1000 shows with four digits, which the mass change reads back as that day.
    const int hanna = int(values(list, "SUCHCODE").indexOf(QStringLiteral("Hanna")));
    ASSERT_GE(hanna, 0);
    EXPECT_EQ(list->dbgListe->cellText(hanna, column), QStringLiteral("12.03.0850"));
    EXPECT_EQ(dateFromTypedText(list->dbgListe->cellText(hanna, column)), dateSerial(850, 3, 12));

    const auto found = [&](const QString& typed) {
        list->dbgListe->setFilterText(column, typed);
        QTest::keyClick(list->dbgListe->filterBarEdit(column), Qt::Key_Return);
        QStringList names = values(list, "SUCHCODE");
        names.sort();
        // Enter in an empty list's bar removes the filter: each case starts without one.
        list->toolbarButton(3);
        return names;
    };
    const struct {
        const char* typed;
        QStringList found;
    } cases[] = {
        {"1980", {"Berta", "Carl", "Dora", "Muster", "Paul"}},
        {"1850", {"Gustav"}},
        {"0850", {"Hanna"}},
        {"1899", {"Ida", "Rosa"}},
        {"12.1899", {"Ida", "Rosa"}},
        {"31.12.1899", {"Rosa"}},
        {"03.1980", {"Dora", "Muster", "Paul"}},
        {"3.1980", {"Dora", "Muster", "Paul"}},
        {"03.80", {"Dora", "Emil", "Muster", "Paul"}},
        {"3.80", {"Dora", "Emil", "Muster", "Paul"}},
        {"07.1919", {"Jakob"}},
        {"12.3.", {"Emil", "Frida", "Hanna", "Muster", "Paul"}},
        {"3.3.", {"Gustav"}},
        {"12.03.80", {"Emil", "Muster", "Paul"}},
        {"12.3.80", {"Emil", "Muster", "Paul"}},
        {"120380", {"Emil", "Muster", "Paul"}},
        {"12.03.19", {"Frida", "Muster"}},
        {"05.07.19", {"Jakob"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(found(QLatin1String(c.typed)), c.found);
    }
    // A column that shows the time too finds the whole day of a date typed in any form.
    KivGridColumn withTime = list->dbgListe->column(column);
    withTime.numberFormat = QStringLiteral("dd.mm.yyyy hh:nn");
    list->dbgListe->setColumn(column, withTime);
    for (const char* typed : {"31.12.1980", "31121980", "1980-12-31", "31.12.80"}) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(found(QLatin1String(typed)), QStringList{"Carl"});
    }
    EXPECT_EQ(found(QStringLiteral("29.12.1899")), QStringList{"Ida"});
    EXPECT_TRUE(none.seen().isEmpty());
    closeList(list);
}

// The list settings offer any kind for any field: in each the filter bar finds what the column
// shows of a date, a yes/no, a number or a text, and the country and postal code column its
// "DE-80331". A day number beyond the calendar (another tool's), shown as a number only, is
// found by no typed date and stops no filter.
TEST_F(PersonList, TheFilterBarFindsWhatEveryColumnKindShowsOfEveryFieldType) {
    const char* stored[] = {
        "GEBURTSTAG = 3000000, KIVRAUM = True, KIVRATIEFE = -3 WHERE [KEY] = 1",
        "GEBURTSTAG = 29292.5, KIVRAUM = True, KIVRATIEFE = 12 WHERE [KEY] = 2",
        "GEBURTSTAG = -1, KIVRAUM = False, KIVRATIEFE = 0 WHERE [KEY] = 3",
        "GEBURTSTAG = 11438, KIVRAUM = False WHERE [KEY] = 4",
        "KIVRAUM = False, KIVRATIEFE = 29292 WHERE [KEY] = 5",
    };
    for (const char* v : stored)
        mandantDatabase->Execute(QStringLiteral("UPDATE PERSONEN SET ") + QLatin1String(v));
    mandantDatabase->Execute(QStringLiteral("UPDATE PERSONEN SET LAND = 'CH', PLZ = '8000' WHERE [KEY] = 4"));
    kivPersonenliste* list = openList();
    ASSERT_NE(list, nullptr);
    list->toolbarButton(2);
    const int column = columnOf(list, "GEBURTSTAG");
    ASSERT_GE(column, 0);
    const KivGridColumn delivered = list->dbgListe->column(column);
    // The formats of the kinds "Text" and "Nummer" (none), "Datum", "Uhrzeit", "Ja/Nein", "Betrag".
    const char* formats[] = {"", "dd.mm.yyyy", "hh:mm", "Yes/No", "#,##0.00"};
    const char* fields[] = {"GEBURTSTAG", "KIVRAUM", "KIVRATIEFE", "VKEY", "SUCHCODE"};
    const QStringList typed = {"12.03", "31", "-", "2", "1", "N", "J", "29", "12:00", "K", "*"};
    test::ScriptedAnswerer none;
    const auto findsWhatItShows = [&](int at, const QStringList& texts,
                                      const std::function<bool(int)>& neverFound) {
        list->toolbarButton(3);
        const QStringList names = values(list, "SUCHCODE");
        QStringList shown;
        for (int row = 0; row < list->rowCount(); ++row)
            shown << list->dbgListe->cellText(row, at);
        for (const QString& text : texts) {
            SCOPED_TRACE(text.toStdString());
            list->dbgListe->setFilterText(at, text);
            QTest::keyClick(list->dbgListe->filterBarEdit(at), Qt::Key_Return);
            QStringList found = values(list, "SUCHCODE");
            found.sort();
            QStringList byShown;
            for (int row = 0; row < names.size(); ++row)
                if (!neverFound(row) && !shown[row].isEmpty() &&
                    dao::jetLike(shown[row], text + QLatin1Char('*')))
                    byShown << names[row];
            byShown.sort();
            EXPECT_EQ(found, byShown) << "shown: " << shown.join(QLatin1Char('|')).toStdString();
            list->toolbarButton(3);
        }
    };
    for (const char* field : fields)
        for (const char* format : formats) {
            SCOPED_TRACE(std::string(field) + " '" + format + "'");
            KivGridColumn c = delivered;
            c.dataField = QLatin1String(field);
            c.numberFormat = QLatin1String(format);
            list->dbgListe->setColumn(column, c);
            const bool showsDate = (*format == 0 && QLatin1String(field) == QLatin1String("GEBURTSTAG")) ||
                                   QLatin1String(format) == QLatin1String("dd.mm.yyyy") ||
                                   QLatin1String(format) == QLatin1String("hh:mm");
            // Vater's birthday lies beyond the calendar.
            const QStringList keys = values(list, "KEY");
            findsWhatItShows(column, typed, [&](int row) {
                return showsDate && QLatin1String(field) == QLatin1String("GEBURTSTAG") &&
                       keys[row] == QLatin1String("1");
            });
        }
    list->dbgListe->setColumn(column, delivered);
    findsWhatItShows(columnOf(list, "_LANDPLZ"), {"DE-8", "de-80331", "-", "-1", "D", "CH-8", "D?-8", "?"},
                     [](int) { return false; });
    // A postal code typed alone, which begins no country, finds the postal codes.
    const int landPlz = columnOf(list, "_LANDPLZ");
    for (const char* typed : {"8", "80", "1010", "9"}) {
        SCOPED_TRACE(typed);
        list->toolbarButton(3);
        const QStringList names = values(list, "SUCHCODE");
        const QStringList codes = values(list, "PLZ");
        QStringList byCode;
        for (int row = 0; row < names.size(); ++row)
            if (codes[row].startsWith(QLatin1String(typed))) byCode << names[row];
        list->dbgListe->setFilterText(landPlz, QLatin1String(typed));
        QTest::keyClick(list->dbgListe->filterBarEdit(landPlz), Qt::Key_Return);
        QStringList found = values(list, "SUCHCODE");
        found.sort();
        byCode.sort();
        EXPECT_EQ(found, byCode);
        if (QLatin1String(typed) == QLatin1String("8")) EXPECT_FALSE(found.isEmpty());
    }
    list->toolbarButton(3);
    EXPECT_TRUE(none.seen().isEmpty()) << none.seen().first().text.toStdString();
    closeList(list);
}

// A user field's column sorts and finds by the field's own reader, whatever the column's kind:
// a date by its day (12.03.1850 before 01.01.1980), a number by its number (-3, 2, 9, 10, 100),
// and what reads as nothing (an empty text, Null, another tool's "ca. 1850") together before
// the rest, after them when descending. The date's filter bar finds the days a text means, as
// the birthday's does, and keeps finding what the column shows.
TEST_F(PersonList, AUserFieldsColumnSortsAndFindsAsItsKind) {
    storeUserFieldPersons(mandantDatabase);
    QStringList ours;
    for (const UserFieldPerson& p : userFieldPersons())
        ours << QString::fromUtf8(p.name);
    kivPersonenliste* list = openList();
    ASSERT_NE(list, nullptr);
    list->toolbarButton(2);
    const int column = columnOf(list, "GEBURTSTAG");
    ASSERT_GE(column, 0);
    const std::map<QString, QString> formats{{QStringLiteral("Datum"), QStringLiteral("dd.mm.yyyy")},
                                             {QStringLiteral("Nummer"), QString()},
                                             {QStringLiteral("Betrag"), QStringLiteral("#,##0.00")}};
    // The persons of the table in the list's order.
    const auto shownOrder = [&] {
        QStringList order;
        for (const QString& name : values(list, "SUCHCODE"))
            if (ours.contains(name)) order << name;
        return order;
    };
    const auto sorted = [](QStringList names) {
        names.sort();
        return names;
    };
    ScriptedAnswerer none;
    for (const UserFieldColumn& c : userFieldColumns()) {
        SCOPED_TRACE(c.field);
        KivGridColumn shown = list->dbgListe->column(column);
        shown.dataField = QLatin1String(c.field);
        shown.caption = QLatin1String(c.caption);
        shown.numberFormat = formats.at(QLatin1String(c.kind));
        list->dbgListe->setColumn(column, shown);
        // By the name first, so that the column's first click sorts it ascending.
        list->headClick(0);
        list->headClick(column);
        ASSERT_TRUE(list->ascending());
        QStringList order = shownOrder();
        EXPECT_EQ(sorted(order.mid(0, c.unread.size())), sorted(c.unread));
        EXPECT_EQ(order.mid(c.unread.size()), c.ascending);
        list->headClick(column);
        ASSERT_FALSE(list->ascending());
        order = shownOrder();
        QStringList descending = c.ascending;
        std::reverse(descending.begin(), descending.end());
        EXPECT_EQ(order.mid(0, descending.size()), descending);
        EXPECT_EQ(sorted(order.mid(descending.size())), sorted(c.unread));
        if (QLatin1String(c.kind) != QLatin1String("Datum")) continue;
        // Typed into the list sorted by the date, a year finds its first day there.
        list->headClick(column);
        ASSERT_TRUE(list->ascending());
        list->dbgListe->setFocus();
        QTest::keyClicks(list->dbgListe, QStringLiteral("1980"));
        EXPECT_EQ(panel(list, "std"), QStringLiteral("Suche '1980'"));
        EXPECT_EQ(list->getReportkey().value_or(0), 101);
        for (const UserFieldSearch& search : userFieldDateSearches()) {
            SCOPED_TRACE(search.typed);
            list->dbgListe->setFilterText(column, QLatin1String(search.typed));
            QTest::keyClick(list->dbgListe->filterBarEdit(column), Qt::Key_Return);
            EXPECT_EQ(sorted(values(list, "SUCHCODE")), sorted(search.found));
            list->toolbarButton(3);
        }
    }
    EXPECT_TRUE(none.seen().isEmpty());
    closeList(list);
}

// Enter in the filter bar filters and keeps the list's sort, also when it clears the filter.
TEST_F(PersonList, EnterInTheFilterBarKeepsTheSort) {
    kivPersonenliste* list = openList();
    ASSERT_NE(list, nullptr);
    const int name = columnOf(list, "SUCHCODE");
    const int place = columnOf(list, "WOHNORT");
    list->headClick(place);
    list->headClick(place);
    ASSERT_FALSE(list->ascending());
    list->toolbarButton(2);
    for (const char* typed : {"K", ""}) {
        SCOPED_TRACE(typed);
        list->dbgListe->setFilterText(name, QLatin1String(typed));
        QTest::keyClick(list->dbgListe->filterBarEdit(name), Qt::Key_Return);
        EXPECT_FALSE(list->ascending());
        EXPECT_EQ(list->rowCount(), *typed ? 2 : 6);
    }
    closeList(list);
    EXPECT_EQ(setting(QStringLiteral("Personenliste"), QStringLiteral("ListeSortCol")),
              QString::number(place));
}

TEST_F(PersonList, AStoredFilterThatFailsIsDroppedWithAMessageAndAStrayColumnFallsBackToTheFirst) {
    save(QStringLiteral("Personenliste"), QStringLiteral("LoadFilter"), QStringLiteral("True"));
    save(QStringLiteral("Personenliste"), QStringLiteral("Where"), QStringLiteral("NICHTDA = 1"));
    save(QStringLiteral("Personenliste"), QStringLiteral("Filter"), QStringLiteral("Alt"));
    save(QStringLiteral("Personenliste"), QStringLiteral("ListeSortCol"), QStringLiteral("12"));
    ScriptedAnswerer answers;
    answers.answer(1);
    kivPersonenliste* list = openList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_TRUE(
        answers.seen().first().text.startsWith(QStringLiteral("Fehler beim Anwenden des Filters!\r\n'")));
    EXPECT_TRUE(answers.seen().first().text.endsWith(QStringLiteral(
        "'\r\nÜberprüfen Sie bitte die Filterdefinition! Die Filterbedingung wird nun entfernt!")));
    EXPECT_EQ(answers.seen().first().icon, int(QMessageBox::Critical));
    EXPECT_EQ(list->rowCount(), 6);
    EXPECT_EQ(list->condition(), QString());
    EXPECT_EQ(panel(list, "filter"), QString());
    EXPECT_EQ(list->sortColumn(), 0);
    closeList(list);
    EXPECT_EQ(setting(QStringLiteral("Personenliste"), QStringLiteral("Where")), QString());
    EXPECT_EQ(setting(QStringLiteral("Personenliste"), QStringLiteral("ListeSortCol")), QStringLiteral("0"));

    // A statement the layer refuses (two statements in one) is the same kind of failure.
    save(QStringLiteral("Personenliste"), QStringLiteral("Where"),
         QStringLiteral("1=1; DELETE FROM PERSONEN"));
    ScriptedAnswerer again;
    again.answer(1);
    list = openList();
    EXPECT_EQ(again.seen().size(), 1);
    EXPECT_EQ(list->rowCount(), 6);
    closeList(list);
    EXPECT_EQ(count(QStringLiteral("SELECT [KEY] FROM PERSONEN")), 6);

    // Without a filter none is blamed: persons that cannot be read are named with their file.
    save(QStringLiteral("Personenliste"), QStringLiteral("Where"), QString());
    mandantDatabase->DeleteTableDef(QStringLiteral("PERSONEN"));
    ScriptedAnswerer unreadable;
    unreadable.answer(1);
    list = openList();
    ASSERT_EQ(unreadable.seen().size(), 1);
    EXPECT_TRUE(unreadable.seen().first().text.startsWith(QStringLiteral("Die Personen der Datenbank '") +
                                                          mandantDatabase->Name() +
                                                          QStringLiteral("' können nicht gelesen werden: ")))
        << unreadable.seen().first().text.toStdString();
    EXPECT_TRUE(unreadable.seen().first().text.endsWith(
        QStringLiteral("\r\nPrüfen Sie die Datenbank mit 'Datenbanken reparieren' oder stellen Sie sie aus "
                       "einer Datensicherung wieder her.")));
    EXPECT_EQ(list->rowCount(), 0);
    closeList(list);
}

// The dotted frame of the current row: pixels of the row's text colour along the top of its first
// cell, where no other row has any.
static int framePixels(KivGridView* grid, int row) {
    const QImage image = grid->viewport()->grab().toImage();
    const int column = grid->horizontalHeader()->logicalIndex(0);
    const QRect cell = grid->visualRect(grid->model()->index(row, column));
    const QColor pen = grid->cellStyle(row, column).foreground.value_or(QColor(Qt::black));
    int framed = 0;
    for (int x = cell.left(); x <= cell.right() && x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, cell.top());
        if (qAbs(c.red() - pen.red()) + qAbs(c.green() - pen.green()) + qAbs(c.blue() - pen.blue()) < 60)
            ++framed;
    }
    return framed;
}

// After every kind of new rows (a heading sort, the filter bar, F5) the person who was current
// stays current and is seen so, or, when the new rows do not hold her, none is and the commands say
// so instead of acting on the first row.
TEST_F(PersonList, ACommandActsOnlyOnTheRowSeenAsCurrentAfterNewRows) {
    kivPersonenliste* list = openList();
    ASSERT_NE(list, nullptr);
    KivGridView* grid = list->dbgListe;
    const int name = columnOf(list, "SUCHCODE");
    ASSERT_GE(name, 0);
    auto currentRowFramed = [&] {
        const int row = grid->currentIndex().row();
        QApplication::processEvents();
        const int other = row == 0 ? 1 : 0;
        return row >= 0 && framePixels(grid, row) > 3 && framePixels(grid, other) == 0;
    };
    selectKey(list, 4);
    grid->clearMarks();
    ASSERT_EQ(list->getReportkey(), 4);
    EXPECT_TRUE(currentRowFramed());

    struct Case {
        const char* reset;
        std::function<void()> run;
        int current; // 0: none
    };
    const Case cases[] = {
        {"heading sort", [&] { list->headClick(name); }, 4},
        {"heading sort back", [&] { list->headClick(name); }, 4},
        {"F5", [&] { QTest::keyClick(grid, Qt::Key_F5); }, 4},
        {"filter bar holding her",
         [&] {
             list->toolbarButton(2);
             grid->setFilterText(name, QStringLiteral("M"));
             list->headClick(name);
         },
         4},
        {"filter bar without her",
         [&] {
             grid->setFilterText(name, QStringLiteral("K"));
             list->headClick(name);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reset);
        c.run();
        EXPECT_EQ(list->getReportkey(), c.current);
        if (c.current) {
            EXPECT_TRUE(currentRowFramed());
        }
    }
    // No current row: "Details/Ändern" and "Löschen" say so and open or delete nobody.
    ASSERT_GT(list->rowCount(), 0);
    ScriptedAnswerer answers;
    answers.answer(1).answer(1);
    list->cmdAendern->click();
    list->cmdLoeschen->click();
    EXPECT_EQ(answers.texts(),
              QStringList(2, QStringLiteral("Es ist keine Person ausgewählt. Bitte zuerst eine Person in der "
                                            "Liste auswählen.")));
    EXPECT_EQ(FindForm(QStringLiteral("kivPersonenEigenschaften")), nullptr);
    EXPECT_EQ(count(QStringLiteral("SELECT [KEY] FROM PERSONEN")), 6);
    closeList(list);
}

// A window that the refresh reaches types an Escape at the list, as a user does while a large
// list is read again after the change was stored.
class EscapeDuringRefresh : public KeyListener {
public:
    EscapeDuringRefresh(QWidget* target, SteppedTickSource& clock)
        : KeyListener(QStringLiteral("Horcher")), m_target(target), m_clock(clock) {}
    void updateKEY(qint32 key) override {
        KeyListener::updateKEY(key);
        m_clock.advance(comBusyCancelScope::escapeAfterMs + 1000);
        QCoreApplication::postEvent(m_target,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    }

private:
    QWidget* m_target;
    SteppedTickSource& m_clock;
};

TEST_F(PersonList, TwoMarkedRowsStartTheMassChangeAndAnEscapeDuringTheRefreshComesTooLate) {
    SteppedTickSource clock(1000);
    kivPersonenliste* list = openList();
    ASSERT_NE(list, nullptr);
    EscapeDuringRefresh listener(list->dbgListe, clock);
    const qint32 first =
        CLngErrorless(list->datListe->value(1, list->datListe->fieldIndex(QStringLiteral("KEY"))));
    const qint32 second =
        CLngErrorless(list->datListe->value(3, list->datListe->fieldIndex(QStringLiteral("KEY"))));
    list->dbgListe->addMark(list->datListe->bookmark(1));
    list->dbgListe->addMark(list->datListe->bookmark(3));
    ScriptedAnswerer answers;
    answerMassChange(answers, QStringLiteral("ZUSATZ"), QStringLiteral("frei"), [](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Massenänderung Einzelfeld"));
    });
    list->cmdAendern->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(answers.pending(), 0);
    EXPECT_EQ(answers.texts().last(), QStringLiteral("Der Abbruch kam zu spät: die Massenänderung des Feldes "
                                                     "'ZUSATZ' war bereits durchgeführt."));
    EXPECT_EQ(listener.heard, QList<int>({0}));
    EXPECT_EQ(FindForm(QStringLiteral("kivPersonenliste")), list);
    EXPECT_TRUE(formWindow(list)->isVisible());
    EXPECT_EQ(count(QStringLiteral("SELECT [KEY] FROM PERSONEN WHERE ZUSATZ = 'frei' AND [KEY] IN (") +
                    QString::number(first) + QStringLiteral(", ") + QString::number(second) +
                    QStringLiteral(")")),
              2);
    closeList(list);
}

// The keys of hundreds of marked persons are read with the window's turn between bounded steps,
// and the mass change reaches exactly the persons marked.
TEST_F(PersonList, ManyMarkedKeysAreReadWithTheWindowsTurnBetweenBoundedSteps) {
    {
        dao::WriteTransaction many;
        // Search terms in the opposite order of the keys: the list's order is not the table's.
        for (int key = 100; key < 1000; ++key)
            addPerson(key, QStringLiteral("P%1").arg(1999 - key));
        many.commit();
    }
    kivPersonenliste* list = openList();
    ASSERT_NE(list, nullptr);
    const int keyField = list->datListe->fieldIndex(QStringLiteral("KEY"));
    QList<qint32> marked;
    for (int row = 0; row < list->rowCount(); row += 2) {
        list->dbgListe->addMark(list->datListe->bookmark(row));
        marked << CLngErrorless(list->datListe->value(row, keyField));
    }
    ASSERT_GT(marked.size(), comTurnByClock::maxStepsBetweenTurns);
    ScriptedAnswerer answers;
    answerMassChange(answers, QStringLiteral("ZUSATZ"), QStringLiteral("frei"));
    {
        test::TurnLedger ledger;
        list->cmdAendern->click();
        EXPECT_GE(ledger.steppedTurns(), 1);
        EXPECT_LE(ledger.mostStepsBetweenTurns(), comTurnByClock::maxStepsBetweenTurns);
    }
    EXPECT_EQ(answers.pending(), 0);
    std::sort(marked.begin(), marked.end());
    QList<qint32> changed;
    auto rs = mandantDatabase->OpenRecordset(
        QStringLiteral("SELECT [KEY] FROM PERSONEN WHERE ZUSATZ = 'frei' ORDER BY [KEY]"),
        dao::dbOpenSnapshot);
    for (; !rs->isEOF(); rs->MoveNext())
        changed << CLngErrorless(rs->Fields(0).Value());
    EXPECT_EQ(changed, marked);
    closeList(list);
}

// The mass change offers the user fields under the captions the user gave them.
TEST_F(PersonList, TheMassChangeOffersTheUserFieldsUnderTheirCaptions) {
    globalDatabase->Execute(QStringLiteral("DELETE FROM ZUSATZ WHERE ART='Person'"));
    globalDatabase->Execute(QStringLiteral(
        "INSERT INTO ZUSATZ (ART, FELDNAME01, FELDNAME02) VALUES ('Person', 'Taufdatum', 'Name')"));
    kivPersonenliste* list = openList();
    ASSERT_NE(list, nullptr);
    list->dbgListe->addMark(list->datListe->bookmark(1));
    list->dbgListe->addMark(list->datListe->bookmark(3));
    const qint32 first =
        CLngErrorless(list->datListe->value(1, list->datListe->fieldIndex(QStringLiteral("KEY"))));
    std::map<QString, QString> shown; // text -> column
    ScriptedAnswerer answers;
    answerMassChange(answers, QStringLiteral("Taufdatum"), QStringLiteral("Ostern"), [&](QDialog* dialog) {
        auto* felder = dialog->findChild<QComboBox*>(QStringLiteral("cbFelder"));
        for (int i = 0; i < felder->count(); ++i)
            shown[felder->itemText(i)] = felder->itemData(i).toString();
    });
    list->cmdAendern->click();
    QCoreApplication::processEvents();
    // A caption as another field's name names its column too; a field without caption keeps its name.
    EXPECT_EQ(shown[QStringLiteral("Taufdatum")], QStringLiteral("FELD01"));
    EXPECT_EQ(shown[QStringLiteral("Name (FELD02)")], QStringLiteral("FELD02"));
    EXPECT_EQ(shown[QStringLiteral("NAME")], QStringLiteral("NAME"));
    EXPECT_EQ(shown[QStringLiteral("FELD03")], QStringLiteral("FELD03"));
    EXPECT_EQ(shown.count(QStringLiteral("FELD01")), 0u);
    EXPECT_EQ(answers.texts().value(1),
              QStringLiteral("Jetzt mit der Massenänderung des Feldes 'Taufdatum' beginnen?"));
    EXPECT_EQ(answers.texts().value(2),
              QStringLiteral("Die Massenänderung des Feldes 'Taufdatum' wurde durchgeführt!"));
    EXPECT_EQ(count(QStringLiteral("SELECT [KEY] FROM PERSONEN WHERE FELD01 = 'Ostern' AND [KEY]=") +
                    QString::number(first)),
              1);
    closeList(list);
}

// Nobody becomes his own father or mother by a mass change, whatever form the new content has:
// a typed key among the marked persons, a person's own key copied, or a field function that gives
// the person's own key stops the change before anything is written. A change that is stored is
// said to be done.
TEST_F(PersonList, AMassChangeNeverMakesAPersonHisOwnParent) {
    const struct {
        const char* field;
        const char* typed;    // typed content, or
        const char* copied;   // the field copied
        const char* parents2; // after the change; none when refused
        const char* parents3;
    } cases[] = {
        {"VKEY", "3", nullptr, nullptr, nullptr},
        {"MKEY", nullptr, "KEY", nullptr, nullptr},
        {"VKEY", "=ERSETZE,KEY,x,y", nullptr, nullptr, nullptr},
        {"MKEY", "=funktion(ERSETZE,KEY,x,y)", nullptr, nullptr, nullptr},
        {"VKEY", "=ERSETZE,ZUSATZ,x,y", nullptr, nullptr, nullptr}, // ZUSATZ holds the key
        {"MKEY", "=BERECHNE,Summe,KEY,0", nullptr, nullptr, nullptr},
        {"VKEY", "5", nullptr, "5/4", "5/4"},
        {"VKEY", "=BERECHNE,Summe,KEY,3", nullptr, "5/4", "6/4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " <- " + (c.typed ? c.typed : c.copied));
        mandantDatabase->Execute(
            QStringLiteral("UPDATE PERSONEN SET VKEY = 1, MKEY = 4 WHERE [KEY] IN (2, 3)"));
        for (const char* key : {"2", "3"})
            mandantDatabase->Execute(
                QStringLiteral("UPDATE PERSONEN SET ZUSATZ = '%1' WHERE [KEY] = %1").arg(QLatin1String(key)));
        kivPersonenliste* list = openList();
        ASSERT_NE(list, nullptr);
        for (const int key : {2, 3}) {
            selectKey(list, key);
            list->dbgListe->addMark(list->dbgListe->currentBookmark());
        }
        ScriptedAnswerer answers;
        answers
            .then(c.copied ? copyInMassChange(QLatin1String(c.field), QLatin1String(c.copied))
                           : fillInMassChange(QLatin1String(c.field), QLatin1String(c.typed)))
            .answer(ansYes)
            .answer(ansOK);
        list->cmdAendern->click();
        EXPECT_EQ(answers.pending(), 0);
        if (!c.parents2) {
            EXPECT_EQ(answers.texts().last(),
                      QStringLiteral(
                          "Die Massenänderung des Feldes '%1' wurde nicht durchgeführt: eine Person kann "
                          "nicht ihr eigener Vater oder ihre eigene Mutter sein. Es wurde nichts geändert.")
                          .arg(QLatin1String(c.field)));
            EXPECT_EQ(parents(2), QStringLiteral("1/4"));
            EXPECT_EQ(parents(3), QStringLiteral("1/4"));
        } else {
            EXPECT_EQ(answers.texts().last(),
                      QStringLiteral("Die Massenänderung des Feldes '%1' wurde durchgeführt!")
                          .arg(QLatin1String(c.field)));
            EXPECT_EQ(parents(2), QLatin1String(c.parents2));
            EXPECT_EQ(parents(3), QLatin1String(c.parents3));
        }
        closeList(list);
    }
}

TEST_F(PersonList, RefreshSelectsTheNewestPersonOrKeepsThePlace) {
    kivPersonenliste* list = openList();
    ASSERT_NE(list, nullptr);
    // The newest key handed out is selected wherever it sorts.
    addPerson(9, QStringLiteral("Zacharias"));
    mandantDatabase->Execute(QStringLiteral("INSERT INTO NUMMERN (KEYNAME, KeyValue) VALUES ('KEY', 9)"));
    ASSERT_EQ(list->getReportkey(), 2);
    list->updateKEY(9);
    EXPECT_EQ(list->getReportkey(), 9);
    ASSERT_EQ(list->dbgListe->marks().count(), 1);
    EXPECT_EQ(list->dbgListe->currentBookmark(), list->dbgListe->marks().item(0));

    // The last row deleted: the new last row is current.
    mandantDatabase->Execute(QStringLiteral("DELETE FROM PERSONEN WHERE [KEY]=9"));
    list->updateKEY(0);
    EXPECT_EQ(list->rowCount(), 6);
    EXPECT_EQ(list->getReportkey(), 1);
    closeList(list);
}

TEST_F(PersonList, AnEscapeClosesAListWithManyMarksOnlyAfterAQuestion) {
    struct Case {
        int marks;
        int answer; // to the question; 0: none is asked
        bool closes;
    };
    const Case cases[] = {{0, 0, true}, {1, 0, true}, {3, ansNo, false}, {3, ansYes, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.marks) + " marks, answer " + std::to_string(c.answer));
        kivPersonenliste* list = openList();
        ASSERT_NE(list, nullptr);
        list->dbgListe->clearMarks();
        for (int row = 0; row < c.marks; ++row)
            list->dbgListe->addMark(list->datListe->bookmark(row));
        ScriptedAnswerer answers;
        if (c.answer) answers.answer(c.answer);
        QTest::keyClick(list->dbgListe, Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(answers.pending(), 0);
        if (c.answer)
            EXPECT_EQ(answers.texts(),
                      QStringList(QStringLiteral("Soll die Liste geschlossen werden? Die "
                                                 "Markierung von 3 Personen geht dabei verloren.")));
        EXPECT_EQ(FindForm(QStringLiteral("kivPersonenliste")) == nullptr, c.closes);
        if (!c.closes) closeList(list);
    }
}

TEST_F(PersonList, DeletingWithoutMarksTakesTheCurrentRowAndEmptyListsOfferNothing) {
    kivPersonenliste* list = openList();
    ASSERT_NE(list, nullptr);
    selectKey(list, 6);
    list->dbgListe->clearMarks();
    ScriptedAnswerer answers;
    answers.answer(6);
    list->cmdLoeschen->click();
    EXPECT_FALSE(exists(6));
    EXPECT_EQ(list->rowCount(), 5);

    mandantDatabase->Execute(QStringLiteral("DELETE FROM DOKUMENTE"));
    mandantDatabase->Execute(QStringLiteral("DELETE FROM PERSONEN"));
    list->updateKEY(0);
    EXPECT_EQ(list->rowCount(), 0);
    for (QPushButton* b : {list->cmdAendern, list->cmdLoeschen, list->cmdKivra, list->cmdKivraum})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(list->cmdNeu->isEnabled());
    closeList(list);
}

// A key another tool stored as no whole number within 32 bits names no person, nor does a text in
// a KEY column without a declared type (the statements by key 6 meet Ohne's number, not the text),
// and a key two persons hold names neither alone: every command that takes the keys of the list
// or the picker refuses it, naming the persons, and acts on no other person in its place (2.5 was
// rounded into Kind's 2, 2^31 and Null into none, the text '6' taken for Ohne, the doubled 2 took
// both).
TEST_F(PersonList, AKeyThatNamesNoPersonIsRefusedByEveryCommandAndNeverRounded) {
    const QString unusable = QStringLiteral(
        "Die Person 'Kind2' (%1) hat keinen gültigen Schlüssel. Der Befehl wird nicht ausgeführt.");
    const struct {
        const char* stored; // Kind2's KEY as another tool wrote it
        QString refused;
        bool untyped = false; // the KEY column without a declared type first
    } keys[] = {
        {"2.5", unusable.arg(QStringLiteral("2,5"))},
        {"Null", unusable.arg(QStringLiteral("leer"))},
        {"2147483648", unusable.arg(QStringLiteral("2147483648"))},
        {"2",
         QStringLiteral("Mehrere Personen haben denselben Schlüssel: 'Kind' (2), 'Kind2' (2). Der Befehl "
                        "wird nicht ausgeführt.")},
        {"'6'", unusable.arg(QStringLiteral("6")), true},
    };
    const auto rowOf = [](const kivPersonenliste* list, const QString& name) {
        const int field = list->datListe->fieldIndex(QStringLiteral("SUCHCODE"));
        for (int row = 0; row < list->rowCount(); ++row)
            if (CStrErrorless(list->datListe->value(row, field)) == name) return row;
        return -1;
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.stored);
        if (k.untyped) untypeKeyColumn();
        mandantDatabase->Execute(QStringLiteral("UPDATE PERSONEN SET [KEY] = ") + QLatin1String(k.stored) +
                                     QStringLiteral(" WHERE SUCHCODE = 'Kind2'"),
                                 dao::dbFailOnError);
        // The text stays a text beside Ohne's number: a statement by key 6 meets Ohne alone.
        if (k.untyped) ASSERT_EQ(count(QStringLiteral("SELECT * FROM PERSONEN WHERE [KEY]=6")), 1);
        const QString& refused = k.refused;
        const int persons = count(QStringLiteral("SELECT * FROM PERSONEN"));
        kivPersonenliste* list = openList();
        ASSERT_NE(list, nullptr);
        const int kind2 = rowOf(list, QStringLiteral("Kind2"));
        ASSERT_GE(kind2, 0);
        const struct {
            const char* command;
            std::function<void()> run;
        } commands[] = {
            {"Löschen, Kind2 current",
             [&] {
                 list->dbgListe->clearMarks();
                 list->dbgListe->setCurrentBookmark(list->datListe->bookmark(kind2));
                 list->cmdLoeschen->click();
             }},
            {"Löschen, Kind2 and Vater marked",
             [&] {
                 list->dbgListe->clearMarks();
                 list->dbgListe->addMark(list->datListe->bookmark(kind2));
                 list->dbgListe->addMark(list->datListe->bookmark(rowOf(list, QStringLiteral("Vater"))));
                 list->cmdLoeschen->click();
             }},
            {"mass change, Kind2 and Muster marked",
             [&] {
                 list->dbgListe->clearMarks();
                 list->dbgListe->addMark(list->datListe->bookmark(kind2));
                 list->dbgListe->addMark(list->datListe->bookmark(rowOf(list, QStringLiteral("Muster"))));
                 list->cmdAendern->click();
             }},
            {"Ändern, Kind2 current",
             [&] {
                 list->dbgListe->clearMarks();
                 list->dbgListe->setCurrentBookmark(list->datListe->bookmark(kind2));
                 list->cmdAendern->click();
             }},
        };
        for (const auto& c : commands) {
            SCOPED_TRACE(c.command);
            ScriptedAnswerer answers;
            answers.answer(ansOK);
            c.run();
            EXPECT_EQ(answers.pending(), 0);
            EXPECT_EQ(answers.texts(), QStringList({refused}));
            EXPECT_EQ(count(QStringLiteral("SELECT * FROM PERSONEN")), persons);
            EXPECT_EQ(count(QStringLiteral("SELECT * FROM PERSONEN WHERE SUCHCODE IN ('Kind', 'Ohne')")), 2)
                << "Kind and Ohne stay";
            EXPECT_EQ(count(QStringLiteral("SELECT * FROM PERSONEN WHERE ZUSATZ Is Not Null")), 0);
            EXPECT_EQ(FindForm(QStringLiteral("kivPersonenEigenschaften")), nullptr);
        }
        closeList(list);

        // The picker refuses the row and stays open for another choice.
        ScriptedAnswerer answers;
        bool stayedOpen = false;
        answers
            .then([&](QDialog* dialog) {
                auto* picker = qobject_cast<kivReferenzPersonenliste*>(dialog);
                picker->dbgListe->setCurrentBookmark(
                    picker->datListe->bookmark(rowOf(picker, QStringLiteral("Kind2"))));
                picker->cmdOK->click();
                stayedOpen = picker->isVisible();
                picker->cmdSchliessen->click();
                return 0;
            })
            .answer(ansOK);
        const ReferencePersonChoice choice = selectReferencePerson(0, QStringLiteral("Person"));
        EXPECT_TRUE(stayedOpen);
        EXPECT_FALSE(choice.valid);
        EXPECT_EQ(answers.texts().mid(1), QStringList({refused}));
    }
}

// Keys typed faster than the search answers, Return among them, all reach the list in order: the
// whole text is searched, and Return takes the row it found (the list opens that person's sheet,
// the picker returns that person).
TEST_F(PersonList, KeysTypedFasterThanTheSearchReachTheListAndThePickerInOrder) {
    const struct {
        bool picker;
        const char* typed;
        const char* searched;
        qint32 key;
    } cases[] = {
        {false, "mutt\r", "MUTT", 4},
        {false, "kind2\r", "KIND2", 3},
        {true, "kind2\r", "KIND2", 3},
        {true, "vat\r", "VAT", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const QString typed = QString::fromLatin1(c.typed);
        const QString searched = QStringLiteral("Suche '") + QLatin1String(c.searched) + QLatin1Char('\'');
        if (!c.picker) {
            kivPersonenliste* list = openList();
            ASSERT_NE(list, nullptr);
            list->dbgListe->setFocus();
            postTyped(list->dbgListe, typed);
            letTypingRunOut();
            EXPECT_EQ(panel(list, "std"), searched);
            auto* sheet =
                qobject_cast<kivPersonenEigenschaften*>(FindForm(QStringLiteral("kivPersonenEigenschaften")));
            ASSERT_NE(sheet, nullptr);
            EXPECT_EQ(sheet->key, c.key);
            formWindow(sheet)->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            closeList(list);
            continue;
        }
        ScriptedAnswerer answers;
        QString shown;
        answers.then([&](QDialog* dialog) {
            auto* picker = qobject_cast<kivReferenzPersonenliste*>(dialog);
            picker->dbgListe->setFocus();
            postTyped(picker->dbgListe, typed);
            letTypingRunOut();
            shown = panel(picker, "std");
            return dialog->result();
        });
        const ReferencePersonChoice choice = selectReferencePerson(0, QStringLiteral("Person"));
        EXPECT_EQ(shown, searched);
        EXPECT_TRUE(choice.valid);
        EXPECT_EQ(choice.key, c.key);
    }
}

// ---- the picker ----

TEST_F(PersonList, TheFatherPickerListsNoSexBlankAndMaleAndReturnsTheCurrentRow) {
    const char* sexes[][2] = {{"1", nullptr}, {"2", " "}, {"3", "M"}, {"4", "W"}, {"5", "W"}, {"6", "W"}};
    for (const auto& s : sexes)
        mandantDatabase->Execute(QStringLiteral("UPDATE PERSONEN SET GESCHLECHT=? WHERE [KEY]=") +
                                     QLatin1String(s[0]),
                                 {s[1] ? Variant(QLatin1String(s[1])) : Variant::null()});
    mandantDatabase->Execute(QStringLiteral("UPDATE PERSONEN SET WEBNAME='Papa' WHERE [KEY]=1"));
    ScriptedAnswerer answers;
    QStringList listed;
    answers.then([&](QDialog* dialog) {
        auto* picker = qobject_cast<kivReferenzPersonenliste*>(dialog);
        EXPECT_EQ(picker->windowTitle(), QStringLiteral("Den Vater auswählen..."));
        listed = values(picker, "SUCHCODE");
        // The given key is preselected; marks play no part.
        EXPECT_EQ(picker->getReportkey(), 3);
        picker->dbgListe->addMark(picker->datListe->bookmark(0));
        picker->dbgListe->addMark(picker->datListe->bookmark(1));
        selectKey(picker, 1);
        picker->cmdOK->click();
        return 1;
    });
    const ReferencePersonChoice choice = selectReferencePerson(3, QStringLiteral("Vater"));
    EXPECT_EQ(listed, QStringList({"Kind", "Kind2", "Vater"}));
    EXPECT_TRUE(choice.valid);
    EXPECT_EQ(choice.key, 1);
    EXPECT_EQ(choice.name, QStringLiteral("Papa"));
    EXPECT_EQ(setting(QStringLiteral("ReferenzPersonenliste"), QStringLiteral("Where")),
              QStringLiteral("geschlecht is null or geschlecht = \" \" or geschlecht = \"M\""));
}

TEST_F(PersonList, ThePickerTakesAMissingShortNameAsEmptyAndCancellingKeepsTheKey) {
    mandantDatabase->Execute(QStringLiteral("UPDATE PERSONEN SET GESCHLECHT='W'"));
    ScriptedAnswerer answers;
    answers
        .then([](QDialog* dialog) {
            auto* picker = qobject_cast<kivReferenzPersonenliste*>(dialog);
            EXPECT_EQ(picker->windowTitle(), QStringLiteral("Die Mutter auswählen..."));
            EXPECT_EQ(picker->rowCount(), 6);
            selectKey(picker, 4);
            picker->cmdOK->click();
            return 1;
        })
        .then([](QDialog* dialog) {
            auto* picker = qobject_cast<kivReferenzPersonenliste*>(dialog);
            EXPECT_EQ(picker->windowTitle(), QStringLiteral("Person auswählen"));
            picker->cmdSchliessen->click();
            return 0;
        });
    const ReferencePersonChoice mother = selectReferencePerson(0, QStringLiteral("Mutter"));
    EXPECT_TRUE(mother.valid);
    EXPECT_EQ(mother.key, 4);
    EXPECT_EQ(mother.name, QString());
    EXPECT_EQ(setting(QStringLiteral("ReferenzPersonenliste"), QStringLiteral("Where")),
              QStringLiteral("geschlecht = \"W\""));

    const ReferencePersonChoice none = selectReferencePerson(5, QStringLiteral("vater"));
    EXPECT_FALSE(none.valid);
    EXPECT_EQ(none.key, 5);
}

// Nobody is his own parent: the picker of a person's father or mother leaves that person out,
// together with the kind's condition; rows whose key is Null stay listed (and are refused when
// chosen).
TEST_F(PersonList, ThePickerOfAParentLeavesThePersonOut) {
    mandantDatabase->Execute(QStringLiteral("UPDATE PERSONEN SET GESCHLECHT='M'"));
    addPerson(7, QStringLiteral("Ohne Nummer"));
    mandantDatabase->Execute(QStringLiteral("UPDATE PERSONEN SET [KEY] = Null WHERE [KEY] = 7"));
    const struct {
        qint32 person;
        const char* kind;
        QStringList listed;
    } cases[] = {
        {1, "Vater", {"Kind", "Kind2", "Muster", "Mutter", "Ohne", "Ohne Nummer"}},
        {3, "Vater", {"Kind", "Muster", "Mutter", "Ohne", "Ohne Nummer", "Vater"}},
        {0, "Vater", {"Kind", "Kind2", "Muster", "Mutter", "Ohne", "Ohne Nummer", "Vater"}},
        {4, "Mutter", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.person);
        ScriptedAnswerer answers;
        QStringList listed;
        answers.then([&](QDialog* dialog) {
            auto* picker = qobject_cast<kivReferenzPersonenliste*>(dialog);
            listed = values(picker, "SUCHCODE");
            picker->cmdSchliessen->click();
            return 0;
        });
        selectReferencePerson(0, QLatin1String(c.kind), c.person);
        listed.sort();
        EXPECT_EQ(listed, c.listed);
    }
    // The kind's condition is stored as it was, without the person left out.
    EXPECT_EQ(setting(QStringLiteral("ReferenzPersonenliste"), QStringLiteral("Where")),
              QStringLiteral("geschlecht = \"W\""));
}

// ---- the selection dialog ----

TEST_F(PersonList, TheSelectionDialogChoosesByNameOrNumber) {
    addPerson(7, QStringLiteral("Müller, Otto"));
    addPerson(8, QStringLiteral("Müller, Anna"));
    struct Case {
        const char* name;
        const char* number;
        int key;           // returned; 0 stays open and is cancelled
        bool message;      // the unknown-name message
        const char* shown; // the name box afterwards
    } cases[] = {
        {"mül", "", 8, false, "Müller, Anna"}, {"", "3", 3, false, "Kind2"}, {"", "999", 0, true, ""},
        {"Zander", "", 0, true, "Zander"},     {"", "", 0, false, ""},
    };
    for (const Case& c : cases) {
        ScriptedAnswerer answers;
        QString shown;
        answers.then([&](QDialog* dialog) {
            auto* select = qobject_cast<kivPersonSelect*>(dialog);
            EXPECT_EQ(select->fldSUCHCODE->count(), 8);
            EXPECT_EQ(select->fldSUCHCODE->currentText(), QString());
            select->fldSUCHCODE->setEditText(QString::fromUtf8(c.name));
            select->fldKEY->setText(QLatin1String(c.number));
            // Enter confirms from the box the user typed in.
            QWidget* typedIn =
                *c.number ? static_cast<QWidget*>(select->fldKEY) : select->fldSUCHCODE->lineEdit();
            QTest::keyClick(typedIn, Qt::Key_Return);
            shown = select->fldSUCHCODE->currentText();
            if (select->isVisible()) select->cmdCancel->click();
            return select->result();
        });
        if (c.message) answers.answer(1);
        EXPECT_EQ(selectPerson(), c.key) << c.name << c.number;
        EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.name << c.number;
        EXPECT_EQ(answers.texts().mid(1), c.message ? QStringList({unknownName}) : QStringList())
            << c.name << c.number;
    }
}

} // namespace

// A filter whose rows lie far apart in the list's order and outnumber what the list reads at its
// open: every place that would read the keys left (the look for the person current before, the
// scroll bar's thumb at the bottom and the grid's paint there, a click on a row not yet read)
// reads them only as a command. The stop is placed at the first turn the reading gives the
// windows: there the wait for a stray key is over, and Escape is pressed twice at the list. The
// reading stops, says so, and the second Escape, queued during it, is dropped with the command's
// input instead of closing the list. Unstopped, the same reading ends where the user asked.
TEST_F(PersonList, KeysLeftAfterAFilterAreReadOnlyAsACommandThatEscapeStopsAndTheListStaysOpen) {
    SteppedTickSource clock(1000);
    constexpr int persons = 12000;
    const std::shared_ptr<void> idleAgain = addNumberedPersonsAsOverALargeFile(persons);
    mandantDatabase->Execute(QStringLiteral("UPDATE PERSONEN SET WOHNORT='Berlin' WHERE [KEY] >= 100 AND "
                                            "([KEY] Mod 5) = 0"),
                             dao::dbFailOnError);
    const int berlin = persons / 5;
    const int lastBerliner = 100 + persons - 5;
    const QString stopped = QStringLiteral("Der Befehl wurde abgebrochen.");
    auto* status = mainWindow()->findChild<QLabel*>(QStringLiteral("StatusText"));
    ASSERT_NE(status, nullptr);

    enum Place { FindAfterFilter, Thumb, ClickOnUnreadRow };
    const struct {
        const char* place;
        Place where;
    } places[] = {{"the person current before, after a filter", FindAfterFilter},
                  {"the thumb dragged to the bottom, the grid painted there", Thumb},
                  {"a click on a row not read", ClickOnUnreadRow}};
    for (const auto& p : places) {
        for (const bool escape : {true, false}) {
            SCOPED_TRACE(std::string(p.place) + (escape ? ", stopped" : ", run to its end"));
            kivPersonenliste* list = openList();
            ASSERT_NE(list, nullptr);
            KivGridView* grid = list->dbgListe;
            const int place = columnOf(list, "WOHNORT");
            ASSERT_GE(place, 0);
            list->toolbarButton(2);
            const int keyField = list->datListe->fieldIndex(QStringLiteral("KEY"));
            if (p.where == FindAfterFilter) {
                // The user went to the last person of Berlin in the whole list.
                const dao::RecordsetPtr rows = list->datListe->recordset();
                ASSERT_TRUE(rows->readKeys(INT_MAX, {}));
                for (int row = list->rowCount() - 1; row >= 0; --row)
                    if (CLngErrorless(list->datListe->value(row, keyField)) == lastBerliner) {
                        grid->setCurrentIndex(grid->model()->index(row, 0));
                        break;
                    }
                ASSERT_EQ(list->getReportkey(), lastBerliner);
            }
            bool placed = false;
            QString said;
            int turns = 0;
            int mostSteps = 0;
            comTurnByClock::stepWatch() = [&](int steps) {
                ++turns;
                mostSteps = std::max(mostSteps, steps);
                if (placed || !escape) return;
                placed = true;
                clock.advance(comBusyCancelScope::escapeAfterMs + 1000);
                for (int i = 0; i < 2; ++i)
                    QCoreApplication::postEvent(
                        grid, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
                // Read once the turn has run: the word of the running command.
                QTimer::singleShot(0, status, [&] { said = status->text(); });
            };
            grid->setFilterText(place, QStringLiteral("Berlin"));
            list->applyFilterBar();
            ASSERT_EQ(list->rowCount(), berlin);
            // Counted without reading the keys.
            EXPECT_EQ(panel(list, "recordcount"), QStringLiteral(" Angezeigte Datensätze: %1 ").arg(berlin));
            const dao::RecordsetPtr rows = list->datListe->recordset();
            if (p.where != FindAfterFilter) {
                ASSERT_FALSE(rows->positionKnown(berlin - 1)) << "the keys were all read at the open";
                if (p.where == Thumb) {
                    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
                    grid->viewport()->repaint();
                    // The paint showed the rows it could not fill empty and read no key.
                    EXPECT_FALSE(rows->positionKnown(berlin - 1));
                    EXPECT_TRUE(list->datListe->readPending());
                    QCoreApplication::processEvents();
                } else {
                    grid->setCurrentIndex(grid->model()->index(berlin - 1, 0));
                }
            }
            comTurnByClock::stepWatch() = {};
            // The reading gave the windows their turn, at most a bounded count of keys apart.
            EXPECT_GE(turns, 1);
            EXPECT_LE(mostSteps, comTurnByClock::maxStepsBetweenTurns);
            QCoreApplication::processEvents();
            ASSERT_EQ(FindForm(QStringLiteral("kivPersonenliste")), list);
            EXPECT_TRUE(formWindow(list)->isVisible());
            if (escape) {
                EXPECT_TRUE(placed);
                EXPECT_EQ(said, QStringLiteral("Der Befehl läuft noch. Mit Esc kann er abgebrochen werden."));
                EXPECT_EQ(status->text(), stopped);
                EXPECT_FALSE(rows->positionKnown(berlin - 1));
                if (p.where == FindAfterFilter) EXPECT_EQ(list->getReportkey(), 0);
                if (p.where == Thumb) {
                    // The grid shows the last rows it knows, none left empty.
                    const int bottom = grid->rowAt(grid->viewport()->height() - 1);
                    const int shown = bottom < 0 ? berlin - 1 : bottom;
                    EXPECT_TRUE(rows->positionKnown(shown));
                }
                if (p.where == ClickOnUnreadRow) EXPECT_NE(grid->currentIndex().row(), berlin - 1);
            } else {
                EXPECT_NE(status->text(), stopped);
                if (p.where == FindAfterFilter) EXPECT_EQ(list->getReportkey(), lastBerliner);
                if (p.where == Thumb) {
                    // The rows at the bottom show their persons.
                    grid->viewport()->repaint();
                    const int bottom = grid->rowAt(grid->viewport()->height() - 1);
                    const int shown = bottom < 0 ? berlin - 1 : bottom;
                    EXPECT_GT(shown, berlin - grid->visibleRowCount() - 2);
                    EXPECT_GT(CLngErrorless(list->datListe->value(shown, keyField)), 0);
                }
                if (p.where == ClickOnUnreadRow) EXPECT_EQ(list->getReportkey(), lastBerliner);
            }
            status->clear();
            closeList(list);
        }
    }
}

// "Mutter..." and "Vater..." open the picker on the parent the person has. Over a large file the
// look for her is a command, which Escape stops at its first turn; then, as when she is not among
// the picker's rows at all, no row is current, and Return picks nobody: the parent stays as
// stored, and the first row (which the user never chose) is not stored in her place.
TEST_F(PersonList, AParentPickerWhoseLookIsStoppedOrFindsNobodyPicksNobody) {
    SteppedTickSource clock(1000);
    constexpr int persons = 12000;
    const std::shared_ptr<void> idleAgain = addNumberedPersonsAsOverALargeFile(persons);
    // The last row in the picker's order.
    const int last = 100 + persons - 1;
    const struct {
        const char* what;
        bool father;
        bool stopped;
        int parent;      // stored before
        const char* sex; // every person's but the parent's
        const char* his; // the parent's: another sex leaves him out of the picker
    } cases[] = {
        {"Mutter, the look stopped", false, true, last, "W", "W"},
        {"Vater, the look stopped", true, true, last, "M", "M"},
        {"Mutter, not among the rows", false, false, 5, "W", "M"},
        {"Vater, not among the rows", true, false, 4, "M", "W"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mandantDatabase->Execute(QStringLiteral("UPDATE PERSONEN SET GESCHLECHT = ?"), {Variant(c.sex)},
                                 dao::dbFailOnError);
        mandantDatabase->Execute(QStringLiteral("UPDATE PERSONEN SET GESCHLECHT = ? WHERE [KEY] = ?"),
                                 {Variant(c.his), Variant::fromLong(c.parent)}, dao::dbFailOnError);
        mandantDatabase->Execute(
            QStringLiteral("UPDATE PERSONEN SET VKEY = Null, MKEY = Null WHERE [KEY] = 6"),
            dao::dbFailOnError);
        mandantDatabase->Execute(
            QStringLiteral("UPDATE PERSONEN SET %1 = ? WHERE [KEY] = 6").arg(c.father ? "VKEY" : "MKEY"),
            {Variant::fromLong(c.parent)}, dao::dbFailOnError);
        const QString before = parents(6);
        openPerson(6);
        auto* sheet =
            qobject_cast<kivPersonenEigenschaften*>(FindForm(QStringLiteral("kivPersonenEigenschaften")));
        ASSERT_NE(sheet, nullptr);
        sheet->selectTab(4);
        bool placed = false;
        if (c.stopped) escapeThePickersLook(clock, placed);
        ScriptedAnswerer answers;
        bool current = true;
        answers.then([&](QDialog* dialog) {
            auto* picker = qobject_cast<kivReferenzPersonenliste*>(dialog);
            if (!picker) return 0;
            QCoreApplication::processEvents();
            current = picker->dbgListe->currentIndex().isValid();
            EXPECT_EQ(picker->getReportkey(), 0);
            picker->dbgListe->setFocus();
            QTest::keyClick(picker->dbgListe, Qt::Key_Return);
            // Return reached OK, which closed the picker having picked nobody.
            EXPECT_FALSE(picker->isVisible());
            return picker->result();
        });
        (c.father ? sheet->cmdVKEYSeek : sheet->cmdMKEYSeek)->click();
        comTurnByClock::stepWatch() = {};
        EXPECT_EQ(answers.pending(), 0);
        EXPECT_EQ(placed, c.stopped);
        EXPECT_FALSE(current);
        EXPECT_EQ(parents(6), before);
        delete sheet->parentWidget();
    }
}

// Letters typed into a list without a current row reach the list's own search, whatever left it
// without one: the parent picker whose look for the parent was stopped, the person list after
// "Filter entfernen", a list whose search found nobody. The row found becomes current and is
// highlighted alone; a text that finds nobody leaves no row current or highlighted and says so,
// and Return then picks nobody (the mother as the file holds her) and opens nobody's sheet.
TEST_F(PersonList, LettersTypedWhereNoRowIsCurrentReachTheSearchAndReturnTakesOnlyTheRowItFound) {
    SteppedTickSource clock(1000);
    constexpr int persons = 12000;
    const std::shared_ptr<void> idleAgain = addNumberedPersonsAsOverALargeFile(persons);
    // The parent chosen before lies far on in the picker's order.
    const int far = 100 + persons - 1;
    addPerson(20, QStringLiteral("Ziegler, Anna"));
    addPerson(21, QStringLiteral("Zimmermann, Clara"));
    const QString nothingFound = QStringLiteral("' – nichts gefunden");
    enum Start { LookStopped, OneRowCurrent, FilterRemoved };
    const struct {
        const char* what;
        bool picker;
        Start start;
        const char* typed;
        QString word;
        qint32 found; // the key of the row current after the letters, 0 none
    } cases[] = {
        {"picker, look stopped", true, LookStopped, "zimm", "Suche 'ZIMM'", 21},
        {"picker, its one row current, nobody found", true, OneRowCurrent, "geb01",
         "Suche 'GEB01" + nothingFound, 0},
        {"list, filter removed", false, FilterRemoved, "zimm", "Suche 'ZIMM'", 21},
        {"list, filter removed, nobody found", false, FilterRemoved, "zimq", "Suche 'ZIMQ" + nothingFound, 0},
        {"list, nobody found, then letters after Backspaces", false, FilterRemoved, "zimq\b\b\bie",
         "Suche 'ZIE'", 20},
    };
    // What the list shows after the letters: its word, the current person, the highlighted rows.
    const auto expectShown = [](const auto& c, kivPersonenliste* list) {
        EXPECT_EQ(panel(list, "std"), c.word);
        EXPECT_EQ(list->getReportkey(), c.found);
        const QList<int> highlighted = gridMarkedRows(list->dbgListe);
        const QModelIndexList selected = list->dbgListe->selectionModel()->selectedIndexes();
        if (c.found) {
            EXPECT_EQ(highlighted, QList<int>{list->dbgListe->currentIndex().row()});
        } else {
            EXPECT_TRUE(highlighted.isEmpty());
            EXPECT_TRUE(selected.isEmpty());
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString typed = QString::fromLatin1(c.typed);
        if (!c.picker) {
            kivPersonenliste* list = openList();
            ASSERT_NE(list, nullptr);
            list->toolbarButton(2);
            list->dbgListe->setFilterText(columnOf(list, "SUCHCODE"), QStringLiteral("Mutter"));
            list->applyFilterBar();
            ASSERT_EQ(list->rowCount(), 1);
            list->toolbarButton(3);
            ASSERT_GT(list->rowCount(), persons);
            ASSERT_FALSE(list->dbgListe->currentIndex().isValid());
            postTyped(list->dbgListe, typed);
            letTypingRunOut();
            expectShown(c, list);
            ScriptedAnswerer answers;
            if (!c.found) answers.answer(ansOK);
            QTest::keyClick(list->dbgListe, Qt::Key_Return);
            auto* sheet =
                qobject_cast<kivPersonenEigenschaften*>(FindForm(QStringLiteral("kivPersonenEigenschaften")));
            if (c.found) {
                ASSERT_NE(sheet, nullptr);
                EXPECT_EQ(sheet->key, c.found);
                delete sheet->parentWidget();
            } else {
                EXPECT_EQ(sheet, nullptr);
                EXPECT_EQ(answers.texts(),
                          QStringList{"Es ist keine Person ausgewählt. Bitte zuerst eine Person in der Liste "
                                      "auswählen."});
            }
            closeList(list);
            continue;
        }
        // The mother of person 6: the stopped look starts from the one she has, far on among
        // women; the one row is her sister, the only woman, while she has no mother yet.
        const bool stopped = c.start == LookStopped;
        mandantDatabase->Execute(QStringLiteral("UPDATE PERSONEN SET GESCHLECHT = ?"),
                                 {Variant(stopped ? "W" : "M")}, dao::dbFailOnError);
        mandantDatabase->Execute(QStringLiteral("UPDATE PERSONEN SET GESCHLECHT = 'W' WHERE [KEY] = 20"),
                                 dao::dbFailOnError);
        mandantDatabase->Execute(QStringLiteral("UPDATE PERSONEN SET VKEY = Null, MKEY = ? WHERE [KEY] = 6"),
                                 {stopped ? Variant::fromLong(far) : Variant::null()}, dao::dbFailOnError);
        const QString before = storedMother(6);
        openPerson(6);
        auto* sheet =
            qobject_cast<kivPersonenEigenschaften*>(FindForm(QStringLiteral("kivPersonenEigenschaften")));
        ASSERT_NE(sheet, nullptr);
        sheet->selectTab(4);
        bool placed = false;
        if (stopped) escapeThePickersLook(clock, placed);
        ScriptedAnswerer answers;
        answers.then([&](QDialog* dialog) {
            auto* picker = qobject_cast<kivReferenzPersonenliste*>(dialog);
            if (!picker) return 0;
            QCoreApplication::processEvents();
            comTurnByClock::stepWatch() = {};
            EXPECT_EQ(picker->dbgListe->currentIndex().isValid(), !stopped);
            picker->dbgListe->setFocus();
            postTyped(picker->dbgListe, typed);
            letTypingRunOut();
            expectShown(c, picker);
            QTest::keyClick(picker->dbgListe, Qt::Key_Return);
            EXPECT_FALSE(picker->isVisible());
            return picker->result();
        });
        sheet->cmdMKEYSeek->click();
        comTurnByClock::stepWatch() = {};
        EXPECT_EQ(answers.pending(), 0);
        EXPECT_EQ(placed, stopped);
        EXPECT_EQ(storedMother(6), c.found ? QString::number(c.found) : before);
        delete sheet->parentWidget();
    }
}

// A pipe at the journal's name when the list reads (as another account toggles one there) keeps
// the persons from being read while the database is whole: with a filter and without, the words
// name that file and stop there, advising no repair or restore and dropping no filter; the list
// reads again once the pipe is gone.
TEST_F(PersonList, AFileBesideTheDatabaseThatIsNotTheUsersIsNamedWithoutAdvisingARepair) {
    const QByteArray journal = QFile::encodeName(mainDBPath + QStringLiteral("-journal"));
    kivPersonenliste* list = openList();
    ASSERT_NE(list, nullptr);
    const int name = columnOf(list, "SUCHCODE");
    ASSERT_GE(name, 0);
    list->toolbarButton(2);
    for (const char* filter : {"", "M"}) {
        SCOPED_TRACE(filter);
        if (!FindForm(QStringLiteral("kivPersonenliste"))) {
            list = openList();
            ASSERT_NE(list, nullptr);
            if (!list->dbgListe->filterBarVisible()) list->toolbarButton(2);
        }
        list->dbgListe->setFilterText(name, QString::fromLatin1(filter));
        // A journal of the user's own there as the layer looks, a pipe as the engine opens it.
        test::writeFileBytes(QFile::decodeName(journal), QByteArray(512, 'x'));
        dao::setCheckedOpenStep([&](const char* opened) {
            if (QByteArray(opened) != journal) return;
            ::unlink(opened);
            ::mkfifo(opened, 0666);
        });
        ScriptedAnswerer answers;
        answers.answer(1);
        list->applyFilterBar();
        dao::setCheckedOpenStep({});
        ASSERT_EQ(answers.seen().size(), 1);
        const QString said = answers.seen().first().text;
        EXPECT_TRUE(said.startsWith(QStringLiteral("Die Personen der Datenbank '"))) << qPrintable(said);
        EXPECT_TRUE(said.contains(QFile::decodeName(journal))) << qPrintable(said);
        EXPECT_FALSE(said.contains(QStringLiteral("reparieren"))) << qPrintable(said);
        EXPECT_FALSE(said.contains(QStringLiteral("Datensicherung"))) << qPrintable(said);
        EXPECT_FALSE(said.contains(QStringLiteral("Filter"))) << qPrintable(said);
        ::unlink(journal.constData());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (!FindForm(QStringLiteral("kivPersonenliste"))) list = openList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->rowCount(), 6);
    closeList(list);
}
