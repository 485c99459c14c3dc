// Search as you type and marking of the list grids: the selection controller over a real
// database file, a KivGridView under the offscreen platform and a status bar of labels.

#include "common/comBusyCancelScope.h"
#include "common/comControls.h"
#include "grids/comGridMarks.h"
#include "grids/comTDBGridSelController.h"
#include "platform/dao/JetSql.h"
#include "platform/grid/KivGridView.h"
#include "platform/grid/RecordsetTableModel.h"
#include "shell_ui/comStatusBarController.h"
#include "support/DbFixture.h"
#include "support/FastTypist.h"
#include "support/LogCapture.h"
#include "support/ScriptedAnswerer.h"
#include "support/TurnLedger.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyleOptionSlider>
#include <QTest>
#include <gtest/gtest.h>

using namespace kivra;

namespace {

dao::DatabasePtr namesDatabase(const QStringList& names) {
    // One file per fixture, so a table of cases may build several in one test.
    static int files = 0;
    dao::DatabasePtr db = test::createTestDatabase(QStringLiteral("liste%1.mdb").arg(++files));
    test::makeTable(db, QStringLiteral("PERSONEN"), {{"KEY", dao::dbLong}, {"NAME", dao::dbText, 40}},
                    {QStringLiteral("KEY")});
    dao::RecordsetPtr rs = db->OpenRecordset(QStringLiteral("PERSONEN"), dao::dbOpenTable);
    dao::jetWorkspace.BeginTrans();
    int key = 0;
    for (const QString& name : names) {
        rs->AddNew();
        rs->setValue(QStringLiteral("KEY"), Variant(++key));
        rs->setValue(QStringLiteral("NAME"), Variant(name));
        rs->Update();
    }
    dao::jetWorkspace.CommitTrans();
    rs->Close();
    return db;
}

QStringList numberedNames(int n) {
    QStringList names;
    for (int i = 0; i < n; ++i)
        names << QStringLiteral("Name%1").arg(i, 5, 10, QLatin1Char('0'));
    return names;
}

// A list window in small: the grid over PERSONEN ordered by NAME, its status bar and controller,
// the grid's key and mouse events handed to the controller as the list windows do.
struct ListFixture {
    explicit ListFixture(const QStringList& names, bool statusBar = true, int height = 300) {
        db = namesDatabase(names);
        rs = db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN ORDER BY NAME"));
        model.setRecordset(rs);
        grid.setRows(&model);
        grid.resize(400, height);
        bar.addWidget(std = new QLabel(&bar));
        std->setObjectName(QStringLiteral("std"));
        auto* count = new QLabel(&bar);
        count->setObjectName(QStringLiteral("recordcount"));
        bar.addWidget(count);
        barCtrl.initialize(&bar);
        controller = std::make_unique<comTDBGridSelController>(&grid, &model, statusBar ? &barCtrl : nullptr);
        controller->searchFieldChanged(QStringLiteral("NAME"));
        grid.setKeyDownHandler([this](QKeyEvent* e) { return controller->handleKeyDown(e); });
        grid.setMouseDownHandler([this](Qt::MouseButton b, Qt::KeyboardModifiers m, const QPoint& p) {
            return controller->handleMouseDown(b == Qt::LeftButton    ? 1
                                               : b == Qt::RightButton ? 2
                                                                      : 4,
                                               vbShiftState(m), p.x(), p.y());
        });
        grid.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&grid));
        if (grid.rowCount() > 0) grid.setCurrentIndex(grid.model()->index(0, 0));
    }
    ~ListFixture() {
        controller.reset();
        rs->Close();
        db->Close();
    }
    bool key(int code, int shift = 0) { return controller->handleKeyDown(code, shift); }
    void type(const QString& keys) {
        for (const QChar c : keys)
            key(c.unicode());
    }
    QString name(int row) const { return grid.model()->index(row, 1).data().toString(); }
    QString currentName() const { return name(grid.currentIndex().row()); }
    QStringList markedNames() const {
        QStringList out;
        for (int row : gridMarkedRows(&grid))
            out << name(row);
        return out;
    }
    QPoint rowCentre(int row) const {
        const QRect r = grid.visualRect(grid.model()->index(row, 1));
        return grid.viewport()->mapTo(&grid, r.center());
    }
    void click(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, modifiers,
                          grid.viewport()->mapFrom(&grid, rowCentre(row)));
    }

    dao::DatabasePtr db;
    dao::RecordsetPtr rs;
    RecordsetTableModel model;
    KivGridView grid;
    QStatusBar bar;
    QLabel* std = nullptr;
    comStatusBarController barCtrl;
    std::unique_ptr<comTDBGridSelController> controller;
};

const QStringList people = {"Albers",     "Maier",     "Müller", "Mülheim", "O'Brien",
                            "Stern*chen", "Sternberg", "Zabel",  "Ma#x",    "Ma[y]"};

} // namespace

TEST(SearchAsYouType, TypingFindsTheRecordAndMarksItAlone) {
    ListFixture list(people);
    test::ScriptedAnswerer none;
    EXPECT_TRUE(list.key('M'));
    EXPECT_TRUE(list.key(186)); // Ü
    EXPECT_TRUE(list.key('L'));
    EXPECT_EQ(list.controller->searchText(), QStringLiteral("MÜL"));
    EXPECT_EQ(list.std->text(), QStringLiteral("Suche 'MÜL'"));
    EXPECT_EQ(list.currentName(), QStringLiteral("Mülheim"));
    EXPECT_EQ(list.markedNames(), QStringList{"Mülheim"});

    // Backspace takes the last character back and searches the rest.
    EXPECT_TRUE(list.key(8));
    EXPECT_EQ(list.std->text(), QStringLiteral("Suche 'MÜ'"));
    // A one-character text emptied: the status blanks and the grid goes to the first non-empty name.
    list.key(8);
    list.key(8);
    EXPECT_EQ(list.std->text(), QString());
    EXPECT_EQ(list.currentName(), QStringLiteral("Albers"));
    EXPECT_EQ(list.markedNames(), QStringList{"Albers"});
}

TEST(SearchAsYouType, KeysAddTheirCharactersByTheGermanTable) {
    const struct {
        QList<QPair<int, int>> keys; // code, shift
        QString text;
        QString found; // "" : not checked
    } cases[] = {
        {{{'S', 1}, {'T', 0}, {'E', 0}, {'R', 0}, {'N', 0}, {187, 1}}, "STERN*", "Stern*chen"},
        {{{'O', 0}, {191, 1}}, "O'", "O'Brien"},
        {{{'M', 0}, {'A', 0}, {191, 0}}, "MA#", "Ma#x"},
        {{{'M', 0}, {'A', 0}, {56, 6}}, "MA", ""},  // AltGr+8 is no search key
        {{{'M', 0}, {'A', 0}, {219, 6}}, "MA", ""}, // nor AltGr+ß
        {{{'X', 0}, {51, 1}}, "X§", ""},            // Shift+3
        {{{48, 1}, {49, 1}, {55, 1}}, "=!/", ""},   // the shifted digit row
        {{{222, 0}, {192, 0}, {219, 0}, {219, 1}}, "ÄÖß?", ""},
        {{{188, 0}, {190, 0}, {189, 0}, {188, 1}, {190, 1}, {189, 1}}, ",.-;:_", ""},
        {{{'A', 0}, {96, 0}, {105, 0}, {'1', 0}}, "A1", ""}, // keypad digits add nothing
        {{{'Q', 6}}, "@", ""},                               // AltGr+Q
        {{{'Q', 4}, {'Q', 3}}, "", ""},                      // Alt alone, Shift+Ctrl: nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.text));
        ListFixture list(people);
        test::ScriptedAnswerer none;
        for (const auto& k : c.keys)
            EXPECT_TRUE(list.key(k.first, k.second));
        EXPECT_EQ(list.controller->searchText(), c.text);
        if (!c.found.isEmpty()) {
            EXPECT_EQ(list.currentName(), c.found);
            EXPECT_EQ(list.markedNames(), QStringList{c.found});
        }
    }
}

// Keys typed faster than the search answers wait in the queue while it runs: each of them still
// reaches the grid, in the order typed, and the text searched is the whole text typed.
TEST(SearchAsYouType, KeysQueuedWhileTheSearchRunsAllReachItInOrder) {
    const struct {
        const char* typed;
        const char* searched;
        const char* found;
    } cases[] = {
        {"müller", "MÜLLER", "Müller"},     {"mül", "MÜL", "Mülheim"}, {"zx\b", "Z", "Zabel"},
        {"SteRn*", "STERN*", "Stern*chen"}, {"ma#", "MA#", "Ma#x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ListFixture list(people);
        test::ScriptedAnswerer none;
        test::postTyped(&list.grid, QString::fromUtf8(c.typed));
        test::letTypingRunOut();
        EXPECT_EQ(list.controller->searchText(), QString::fromUtf8(c.searched));
        EXPECT_EQ(list.std->text(),
                  QStringLiteral("Suche '") + QString::fromUtf8(c.searched) + QLatin1Char('\''));
        EXPECT_EQ(list.currentName(), QString::fromUtf8(c.found));
        EXPECT_EQ(list.markedNames(), QStringList{QString::fromUtf8(c.found)});
    }
}

TEST(SearchAsYouType, KeysTheWindowHandlesItself) {
    ListFixture list(people);
    test::ScriptedAnswerer none;
    EXPECT_FALSE(list.key(46)) << "Delete on an empty search deletes the record";
    EXPECT_FALSE(list.key(45)) << "Insert always goes to the window";
    EXPECT_TRUE(list.key(8)) << "Backspace on an empty search is taken";
    list.type(QStringLiteral("Z"));
    EXPECT_TRUE(list.key(46)) << "Delete with a search text only clears it";
    EXPECT_EQ(list.controller->searchText(), QString());
    EXPECT_EQ(list.currentName(), QStringLiteral("Zabel"));
    EXPECT_TRUE(list.key(45, 1)) << "with Shift every key is taken";
    EXPECT_TRUE(list.key(16, 1));

    // Enter and the other keys below Insert: taken while fewer than two rows are marked.
    list.controller->doUnmarkAll();
    EXPECT_TRUE(list.key(13));
    list.grid.addMark(list.model.bookmark(0));
    EXPECT_TRUE(list.key(13));
    list.grid.addMark(list.model.bookmark(1));
    EXPECT_FALSE(list.key(13));

    // No current row: a letter is taken all the same, and searched.
    list.grid.setCurrentIndex(QModelIndex());
    EXPECT_TRUE(list.key('A'));
    EXPECT_EQ(list.controller->searchText(), QStringLiteral("A"));
    EXPECT_EQ(list.currentName(), QStringLiteral("Albers"));
}

TEST(SearchAsYouType, ArrowsMoveAndEnterAndEscapeReachTheDialog) {
    ListFixture list(people);
    test::ScriptedAnswerer none;
    QTest::keyClick(&list.grid, Qt::Key_Down);
    EXPECT_EQ(list.grid.currentIndex().row(), 1);
    QTest::keyClick(&list.grid, Qt::Key_Up);
    EXPECT_EQ(list.grid.currentIndex().row(), 0);
    for (const Qt::Key k : {Qt::Key_Return, Qt::Key_Escape}) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(&list.grid, &press);
        EXPECT_FALSE(press.isAccepted()) << "the dialog's buttons get the key";
    }
}

TEST(SearchAsYouType, HomeAndEndShowTheEndsOfTheList) {
    {
        ListFixture list(numberedNames(3), true, 600);
        list.type(QStringLiteral("N"));
        list.grid.setCurrentIndex(list.grid.model()->index(1, 0));
        EXPECT_TRUE(list.key(35));
        EXPECT_EQ(list.grid.currentIndex().row(), 2);
        EXPECT_EQ(list.grid.firstVisibleBookmark(), list.model.bookmark(0));
        EXPECT_EQ(list.controller->searchText(), QString());
        EXPECT_EQ(list.markedNames(), QStringList{"Name00002"});
    }
    ListFixture list(numberedNames(100));
    const int visible = list.grid.visibleRowCount();
    ASSERT_GT(visible, 3);
    EXPECT_TRUE(list.key(35, 2)) << "End works under any shift state";
    EXPECT_EQ(list.grid.currentIndex().row(), 99);
    EXPECT_EQ(list.markedNames(), QStringList{"Name00099"});
    EXPECT_TRUE(list.key(36));
    EXPECT_EQ(list.grid.currentIndex().row(), 0);
    EXPECT_EQ(list.grid.firstVisibleBookmark(), list.model.bookmark(0));
    EXPECT_EQ(list.markedNames(), QStringList{"Name00000"});
}

// The keys up to the end are read as a command: a stop of it (the program being ended here, as
// an Escape after the wait would) ends the reading, and the list stays where it was.
TEST(SearchAsYouType, EndReadsTheKeysAsACommandAndAStopKeepsThePlace) {
    ListFixture list(numberedNames(100));
    list.grid.setCurrentIndex(list.grid.model()->index(3, 0));
    const dao::Bookmark first = list.grid.firstVisibleBookmark();
    comBusyCancelScope::endAll();
    EXPECT_TRUE(list.key(35, 2));
    comBusyCancelScope::resumeAll();
    EXPECT_EQ(list.grid.currentIndex().row(), 3);
    EXPECT_EQ(list.grid.firstVisibleBookmark(), first);
    EXPECT_TRUE(list.key(35, 2));
    EXPECT_EQ(list.grid.currentIndex().row(), 99);
}

TEST(SearchAsYouType, TheSearchColumnIsCheckedAndAQualifiedNameRetried) {
    const struct {
        QString column;
        QString found;
        bool traced;
    } cases[] = {
        {"NAME,KEY", "Sternberg", false},
        {"name", "Sternberg", false},
        {"PERSONEN.NAME", "Sternberg", true},
        {"", "Albers", false},
        {"VORNAME", "Albers", false},
        {"NAME] LIKE '*' OR [KEY", "Albers", false},
        {"X') OR (1=1 --.NAME", "Albers", false},
    };
    test::LogCapture log(test::LogCapture::TraceOnly);
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.column));
        ListFixture list(people);
        log.clear();
        list.controller->searchFieldChanged(c.column);
        list.type(QStringLiteral("STERNB"));
        EXPECT_EQ(list.controller->searchText(), QStringLiteral("STERNB"));
        EXPECT_EQ(list.currentName(), c.found);
        EXPECT_EQ(list.markedNames(), QStringList{c.found});
        const QStringList traced = log.trace().filter(QStringLiteral("setSearchString() Fehler 3345 in "));
        if (c.traced) {
            ASSERT_FALSE(traced.isEmpty());
            EXPECT_TRUE(
                traced.first().endsWith(QStringLiteral("setSearchString() Fehler 3345 in [PERSONEN.NAME] "
                                                       "LIKE 'S*'")))
                << qPrintable(traced.first());
        } else {
            EXPECT_TRUE(traced.isEmpty()) << qPrintable(traced.join(QLatin1Char('\n')));
        }
    }
}

// Search as you type in a list sorted by a date, a yes/no or a number finds what the sort column
// shows in its format ("12.03", "N" for "Nein", "2,5"), never the number stored under it; a day
// number beyond the calendar, which shows as a number only, is found by no typed text.
TEST(SearchAsYouType, FindsWhatTheSortColumnShowsInItsFormat) {
    dao::DatabasePtr db = test::createTestDatabase(QStringLiteral("gezeigt.mdb"));
    test::makeTable(db, QStringLiteral("PERSONEN"),
                    {{"KEY", dao::dbLong},
                     {"NAME", dao::dbText, 40},
                     {"GEBURTSTAG", dao::dbDate},
                     {"KIVRAUM", dao::dbBoolean},
                     {"BETRAG", dao::dbDouble}});
    const char* rows[] = {
        "1, 'Albers', 29292, -1, 2.5", "2, 'Berger', 29292.5, 0, 1234.5", "3, 'Claas', 3000000, 0, -3",
        "4, 'Dorn', -1, -1, 0.25",     "5, 'Ernst', NULL, NULL, NULL",    "6, 'Fink', 11438, 0, 29292",
    };
    for (const char* row : rows)
        db->Execute(
            QStringLiteral("INSERT INTO PERSONEN (KEY, NAME, GEBURTSTAG, KIVRAUM, BETRAG) VALUES (%1)")
                .arg(QLatin1String(row)));
    const struct {
        const char* field;
        const char* format; // the kinds "Text" and "Nummer" have none
    } columns[] = {
        {"GEBURTSTAG", ""},       {"GEBURTSTAG", "dd.mm.yyyy"}, {"GEBURTSTAG", "#,##0.00"},
        {"KIVRAUM", ""},          {"KIVRAUM", "Yes/No"},        {"BETRAG", ""},
        {"BETRAG", "dd.mm.yyyy"},
    };
    const QStringList typed = {"12.03", "2", "29", "3", "-", "N", "J", "2,5", "1.2", "25.04.1931"};
    // The German keys of the characters typed.
    const auto keysOf = [](const QString& text) {
        QList<int> codes;
        for (const QChar c : text)
            codes << (c == QLatin1Char('.')   ? 190
                      : c == QLatin1Char(',') ? 188
                      : c == QLatin1Char('-') ? 189
                                              : int(c.toUpper().unicode()));
        return codes;
    };
    test::ScriptedAnswerer none;
    for (const auto& column : columns) {
        const QString field = QLatin1String(column.field);
        RecordsetTableModel model;
        KivGridView grid;
        dao::RecordsetPtr rs =
            db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN ORDER BY ") + field, dao::dbOpenDynaset);
        model.setRecordset(rs);
        grid.setRows(&model);
        grid.addColumn({QStringLiteral("Name"), QStringLiteral("NAME")});
        KivGridColumn shown{QStringLiteral("Gezeigt"), field};
        shown.numberFormat = QLatin1String(column.format);
        grid.addColumn(shown);
        grid.resize(400, 300);
        grid.show();
        comTDBGridSelController controller(&grid, &model, nullptr);
        controller.searchFieldChanged(field);
        for (const QString& text : typed) {
            SCOPED_TRACE(field.toStdString() + " '" + column.format + "' " + text.toStdString());
            controller.clearSearchString();
            grid.setCurrentIndex(grid.model()->index(grid.rowCount() - 1, 0));
            for (const int code : keysOf(text))
                controller.handleKeyDown(code, 0);
            ASSERT_EQ(controller.searchText(), text.toUpper());
            // The first row in the list's order that shows the text at its start; without one
            // no row is current.
            QString expected;
            for (int row = 0; row < grid.rowCount(); ++row) {
                const bool dateBeyondCalendar = grid.cellText(row, 0) == QLatin1String("Claas") &&
                                                field == QLatin1String("GEBURTSTAG") &&
                                                QLatin1String(column.format) != QLatin1String("#,##0.00");
                if (!dateBeyondCalendar && dao::jetLike(grid.cellText(row, 1), text + QLatin1Char('*'))) {
                    expected = grid.cellText(row, 0);
                    break;
                }
            }
            const int current = grid.currentIndex().row();
            EXPECT_EQ(current < 0 ? QString() : grid.cellText(current, 0), expected)
                << "shown: " << (current < 0 ? std::string() : grid.cellText(current, 1).toStdString());
        }
        rs->Close();
    }
    EXPECT_TRUE(none.seen().isEmpty());
    db->Close();
}

// Search as you type in a list sorted by a date reads the typed date as the filter bar does: a
// year stands on the first row of that year, a month and year on that month's first row, a
// two-digit year on the first year that ends in it.
TEST(SearchAsYouType, ATypedDateFindsTheFirstRowOfTheDaysItMeans) {
    dao::DatabasePtr db = test::createTestDatabase(QStringLiteral("tage.mdb"));
    test::makeTable(db, QStringLiteral("PERSONEN"),
                    {{"KEY", dao::dbLong}, {"NAME", dao::dbText, 40}, {"GEBURTSTAG", dao::dbDate}});
    const struct {
        const char* name;
        double born;
    } rows[] = {
        {"Albers", joinDayAndTime(dateSerial(1899, 12, 29), timeSerial(6, 0, 0))},
        {"Berger", dateSerial(1880, 3, 12)},
        {"Claas", dateSerial(1931, 4, 25)},
        {"Dorn", dateSerial(1980, 1, 1)},
        {"Ernst", dateSerial(1980, 3, 15)},
    };
    int key = 0;
    for (const auto& r : rows)
        db->Execute(QStringLiteral("INSERT INTO PERSONEN (KEY, NAME, GEBURTSTAG) VALUES (?, ?, ?)"),
                    {Variant(++key), Variant(QLatin1String(r.name)), Variant::fromDate(r.born)});
    RecordsetTableModel model;
    KivGridView grid;
    dao::RecordsetPtr rs =
        db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN ORDER BY GEBURTSTAG"), dao::dbOpenDynaset);
    model.setRecordset(rs);
    grid.setRows(&model);
    grid.addColumn({QStringLiteral("Name"), QStringLiteral("NAME")});
    KivGridColumn born{QStringLiteral("Geboren"), QStringLiteral("GEBURTSTAG")};
    born.numberFormat = QStringLiteral("dd.mm.yyyy");
    grid.addColumn(born);
    grid.resize(400, 300);
    grid.show();
    comTDBGridSelController controller(&grid, &model, nullptr);
    controller.searchFieldChanged(QStringLiteral("GEBURTSTAG"));
    const struct {
        const char* typed;
        const char* found;
    } cases[] = {
        {"1980", "Dorn"}, {"3.1980", "Ernst"}, {"1931", "Claas"}, {"03.80", "Berger"}, {"25.4.", "Claas"},
    };
    test::ScriptedAnswerer none;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        controller.clearSearchString();
        grid.setCurrentIndex(grid.model()->index(grid.rowCount() - 1, 0));
        for (const QChar ch : QString::fromLatin1(c.typed))
            controller.handleKeyDown(ch == QLatin1Char('.') ? 190 : int(ch.unicode()), 0);
        EXPECT_EQ(grid.cellText(grid.currentIndex().row(), 0), QLatin1String(c.found));
    }
    EXPECT_TRUE(none.seen().isEmpty());
    rs->Close();
    db->Close();
}

TEST(SearchAsYouType, WithoutAStatusBarItSearchesTheSameAndF5RenewsTheClone) {
    ListFixture list(people, false);
    test::ScriptedAnswerer none;
    list.type(QStringLiteral("ZA"));
    EXPECT_EQ(list.currentName(), QStringLiteral("Zabel"));
    EXPECT_EQ(list.std->text(), QString());

    // Another record arrives behind the list's back; F5 reads the list again, drops the marks
    // and searches through the new rows.
    list.db->Execute(QStringLiteral("INSERT INTO PERSONEN (KEY, NAME) VALUES (99, 'Quandt')"));
    const dao::RecordsetPtr before = list.controller->searchClone();
    const int placeBefore = list.grid.currentIndex().row();
    EXPECT_TRUE(list.key(116));
    EXPECT_NE(list.controller->searchClone(), before);
    EXPECT_EQ(gridMarkedCount(&list.grid), 0);
    EXPECT_EQ(list.grid.rowCount(), people.size() + 1);
    // The current row keeps its place in the requeried rows, and the bound cursor, which the
    // commands act on, stands on it: no command acts on a first row nobody chose.
    EXPECT_EQ(list.grid.currentIndex().row(), placeBefore);
    EXPECT_EQ(list.rs->AbsolutePosition(), placeBefore);
    // The search text outlives the requery until a key that ends it.
    EXPECT_EQ(list.controller->searchText(), QStringLiteral("ZA"));
    EXPECT_TRUE(list.key(40));
    list.type(QStringLiteral("QU"));
    EXPECT_EQ(list.currentName(), QStringLiteral("Quandt"));
    EXPECT_EQ(list.markedNames(), QStringList{"Quandt"});
}

// Letters typed at the grid reach the search whether a row is current or not, with a status bar
// or without; the row found becomes current and marked alone, a text that finds nobody leaves
// no row current, marked or selected and says so. A grid whose owner takes no letters moves
// nowhere on them: the view's own search never runs.
TEST(SearchAsYouType, LettersWithOrWithoutACurrentRowSearchAndAMissLeavesNoRowCurrent) {
    const struct {
        const char* what;
        bool bar;
        bool current; // the first row current before
        bool owner;   // the grid's keys go to the controller
        const char* typed;
        QString word;
        QString found; // "" none current
    } cases[] = {
        {"no row current", true, false, true, "ZA", "Suche 'ZA'", "Zabel"},
        {"no row current, without a status bar", false, false, true, "MÜL", "", "Mülheim"},
        {"a row current, nobody found", true, true, true, "ZX", "Suche 'ZX' – nichts gefunden", ""},
        {"no row current, nobody found", true, false, true, "Q", "Suche 'Q' – nichts gefunden", ""},
        {"a row current, nobody found, without a status bar", false, true, true, "ZX", "", ""},
        // The view's own search would find the row whose first column (KEY) shows 8: Zabel.
        {"no row current, a grid taking no letters", true, false, false, "8", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ListFixture list(people, c.bar);
        test::ScriptedAnswerer none;
        if (!c.owner) list.grid.setKeyDownHandler(nullptr);
        if (!c.current) list.grid.setCurrentIndex(QModelIndex());
        list.grid.setFocus();
        for (const QChar letter : QString::fromUtf8(c.typed))
            QTest::keyClick(&list.grid, static_cast<Qt::Key>(letter.unicode()), Qt::NoModifier);
        EXPECT_EQ(list.std->text(), c.word);
        EXPECT_EQ(list.grid.currentIndex().isValid() ? list.currentName() : QString(), c.found);
        EXPECT_EQ(list.markedNames(), c.found.isEmpty() ? QStringList() : QStringList{c.found});
        if (c.found.isEmpty()) EXPECT_TRUE(list.grid.selectionModel()->selectedIndexes().isEmpty());
    }
}

// After a search that found nobody, a key that moves to a row (Shift too) ends the search: the word about the
// miss goes, and the next letter begins a new search rather than lengthening the missed one.
TEST(SearchAsYouType, APageKeyAfterAMissEndsTheSearch) {
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } moves[] = {{Qt::Key_PageDown, Qt::NoModifier},
                 {Qt::Key_PageUp, Qt::NoModifier},
                 {Qt::Key_Down, Qt::ShiftModifier},
                 {Qt::Key_PageDown, Qt::ShiftModifier}};
    for (const auto& move : moves) {
        SCOPED_TRACE(QKeySequence(move.key | move.modifiers).toString().toStdString());
        ListFixture list(people, true, 120);
        test::ScriptedAnswerer none;
        list.grid.setFocus();
        for (const QChar letter : QStringLiteral("ZX"))
            QTest::keyClick(&list.grid, static_cast<Qt::Key>(letter.unicode()), Qt::NoModifier);
        ASSERT_EQ(list.std->text(), QStringLiteral("Suche 'ZX' – nichts gefunden"));
        QTest::keyClick(&list.grid, move.key, move.modifiers);
        EXPECT_TRUE(list.grid.currentIndex().isValid());
        EXPECT_EQ(list.std->text(), QString());
        QTest::keyClick(&list.grid, Qt::Key_S, Qt::NoModifier);
        EXPECT_EQ(list.std->text(), QStringLiteral("Suche 'S'"));
        EXPECT_EQ(list.currentName(), QStringLiteral("Stern*chen"));
    }
}

// A letter whose search the user stopped is taken back, and the word says again what the text
// before it found: a miss stays a miss, with no row current.
TEST(SearchAsYouType, AStoppedSearchAfterAMissStillSaysItFoundNobody) {
    ListFixture list(people);
    test::ScriptedAnswerer none;
    list.type(QStringLiteral("ZX"));
    ASSERT_EQ(list.std->text(), QStringLiteral("Suche 'ZX' – nichts gefunden"));
    comBusyCancelScope::endAll();
    list.key('Y');
    comBusyCancelScope::resumeAll();
    EXPECT_EQ(list.controller->searchText(), QStringLiteral("ZX"));
    EXPECT_EQ(list.std->text(), QStringLiteral("Suche 'ZX' – nichts gefunden"));
    EXPECT_FALSE(list.grid.currentIndex().isValid());
}

TEST(SearchAsYouType, F5WritesTheCountAndNoMarks) {
    ListFixture list(people);
    test::ScriptedAnswerer none;
    list.type(QStringLiteral("M"));
    EXPECT_TRUE(list.key(168));
    EXPECT_EQ(list.bar.findChild<QLabel*>(QStringLiteral("recordcount"))->text(),
              QStringLiteral(" Angezeigte Datensätze: 10 "));
}

TEST(RowMarking, APlainClickAsksBeforeDroppingCtrlMarks) {
    const struct {
        int ctrlMarks;
        int answer;       // 0: no question
        bool onlyClicked; // else the Ctrl marks stay
    } cases[] = {
        {3, 6, true},
        {3, 7, false},
        {2, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        ListFixture list(people);
        for (int row = 0; row < c.ctrlMarks; ++row)
            list.click(row, Qt::ControlModifier);
        EXPECT_TRUE(list.controller->ctrlMarked());
        EXPECT_EQ(gridMarkedCount(&list.grid), c.ctrlMarks);
        test::ScriptedAnswerer answers;
        if (c.answer) answers.answer(c.answer);
        list.click(4);
        EXPECT_EQ(answers.pending(), 0);
        if (c.answer) {
            ASSERT_EQ(answers.seen().size(), 1);
            EXPECT_EQ(answers.seen()[0].text,
                      QStringLiteral("Achtung: alle bisher markierten Datensätze verlieren "
                                     "so ihre Markierung! Trotzdem fortfahren?"));
            EXPECT_EQ(answers.seen()[0].defaultAnswer, 7);
        }
        const QStringList expected =
            c.onlyClicked ? QStringList{list.name(4)} : QStringList{list.name(0), list.name(1), list.name(2)};
        EXPECT_EQ(list.markedNames(), expected);
        if (c.answer == 6) EXPECT_EQ(list.currentName(), list.name(4));
    }
}

TEST(RowMarking, CornerHeadingAndRightButton) {
    ListFixture list(people);
    test::ScriptedAnswerer none;
    list.type(QStringLiteral("M"));
    // The right button changes neither the marks nor the search.
    QTest::mouseClick(list.grid.viewport(), Qt::RightButton, Qt::NoModifier,
                      list.grid.viewport()->mapFrom(&list.grid, list.rowCentre(6)));
    EXPECT_EQ(list.controller->searchText(), QStringLiteral("M"));
    const QStringList marked = list.markedNames();
    EXPECT_EQ(marked.size(), 1);

    // The corner cell marks every record.
    EXPECT_FALSE(list.controller->handleMouseDown(1, 0, 1, 1));
    EXPECT_EQ(gridMarkedCount(&list.grid), people.size());
    EXPECT_EQ(list.controller->searchText(), QString());
    // A heading click clears ctrlMarked, and marks stay.
    list.click(0, Qt::ControlModifier);
    EXPECT_TRUE(list.controller->ctrlMarked());
    const int headingY = list.grid.horizontalHeader()->geometry().center().y();
    list.controller->handleMouseDown(1, 0, list.rowCentre(0).x(), headingY);
    EXPECT_FALSE(list.controller->ctrlMarked());
    EXPECT_EQ(gridMarkedCount(&list.grid), people.size() - 1);
}

// Only a press on the grid's own corner cell (left of the headings) marks every row: a press on
// the scroll bar (its thumb at the top lies level with the headings and the filter strip, its
// track below), on a heading or in the filter strip marks nothing, with the filter bar on or off.
TEST(RowMarking, OnlyThePressOnTheCornerCellMarksAll) {
    enum Place { Corner, Thumb, Track, Heading, HeadingsEnd, FilterStrip };
    const struct {
        const char* where;
        Place place;
        bool marksAll;
    } presses[] = {
        {"Ecke", Corner, true},
        {"Schieber oben", Thumb, false},
        {"Bahn", Track, false},
        {"Spaltenkopf", Heading, false},
        {"Kopfzeile rechts der Spalten", HeadingsEnd, false},
        {"Filterzeile", FilterStrip, false},
    };
    for (const bool filterBar : {true, false}) {
        for (const auto& p : presses) {
            if (p.place == FilterStrip && !filterBar) continue;
            SCOPED_TRACE(std::string(p.where) + (filterBar ? " mit Filterleiste" : " ohne Filterleiste"));
            ListFixture list(numberedNames(200));
            list.grid.setFilterBarVisible(filterBar);
            list.grid.setColumnWidth(0, 40);
            list.grid.setColumnWidth(1, 120);
            QCoreApplication::processEvents();
            test::ScriptedAnswerer none;
            QScrollBar* bar = list.grid.verticalScrollBar();
            ASSERT_TRUE(bar->isVisible());
            QWidget* target = nullptr;
            QPoint at;
            switch (p.place) {
            case Corner: {
                // The cell left of the headings, above the row headers.
                const QRect headings = list.grid.horizontalHeader()->geometry();
                target = &list.grid;
                at = QPoint(list.grid.verticalHeader()->geometry().center().x(), headings.center().y());
                if (QWidget* under = list.grid.childAt(at)) {
                    at = under->mapFrom(&list.grid, at);
                    target = under;
                }
                break;
            }
            case Thumb: {
                QStyleOptionSlider option;
                option.initFrom(bar);
                option.orientation = Qt::Vertical;
                option.minimum = bar->minimum();
                option.maximum = bar->maximum();
                option.sliderPosition = bar->sliderPosition();
                option.sliderValue = bar->value();
                option.pageStep = bar->pageStep();
                option.singleStep = bar->singleStep();
                const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                                 QStyle::SC_ScrollBarSlider, bar);
                target = bar;
                at = QPoint(thumb.center().x(), thumb.top() + 1);
                break;
            }
            case Track:
                target = bar;
                at = QPoint(bar->width() / 2, bar->height() * 3 / 4);
                break;
            case Heading:
                target = list.grid.horizontalHeader()->viewport();
                at = QPoint(list.grid.horizontalHeader()->sectionViewportPosition(1) + 5,
                            list.grid.horizontalHeader()->height() / 2);
                break;
            case HeadingsEnd: {
                // The headings' room right of the last column.
                QHeaderView* headings = list.grid.horizontalHeader();
                const int last = headings->logicalIndex(headings->count() - 1);
                const int end = headings->sectionViewportPosition(last) + headings->sectionSize(last);
                ASSERT_LT(end + 4, headings->viewport()->width());
                target = headings->viewport();
                at = QPoint(end + 2, headings->height() / 2);
                break;
            }
            case FilterStrip:
                target = list.grid.filterBarEdit(1);
                at = QPoint(5, 3);
                break;
            }
            ASSERT_TRUE(target);
            QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, at);
            QTest::mouseMove(target, at + QPoint(0, 20));
            QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, at + QPoint(0, 20));
            EXPECT_EQ(gridMarkedCount(&list.grid) == 200, p.marksAll) << gridMarkedCount(&list.grid);
        }
    }
}

TEST(RowMarking, MarkAllAsksAboveFiveThousandAndNeverDoubles) {
    const struct {
        int records;
        int answer;
        int marked;
    } cases[] = {
        {5000, 0, 5000},
        {5001, 7, 1},
        {5001, 6, 5001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.records);
        ListFixture list(numberedNames(c.records));
        list.controller->doMark(0);
        list.controller->doMark(-1);
        EXPECT_EQ(gridMarkedCount(&list.grid), 1);
        test::ScriptedAnswerer answers;
        if (c.answer) answers.answer(c.answer);
        EXPECT_TRUE(list.key('A', 2));
        EXPECT_EQ(answers.pending(), 0);
        EXPECT_EQ(answers.seen().size(), c.answer ? 1 : 0);
        EXPECT_EQ(gridMarkedCount(&list.grid), c.marked);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        // A second mark-all over the marks adds no copies.
        if (c.records == 5000) {
            list.controller->doMarkAll();
            EXPECT_EQ(gridMarkedCount(&list.grid), 5000);
            EXPECT_EQ(static_cast<int>(QSet<dao::Bookmark>(list.grid.marks().items().begin(),
                                                           list.grid.marks().items().end())
                                           .size()),
                      5000);
        }
        list.controller->doUnmarkAll();
        EXPECT_EQ(gridMarkedCount(&list.grid), 0);
        EXPECT_FALSE(list.controller->ctrlMarked());
    }
}

// Marking every row of a long list gives the window its turn between bounded steps, its input held
// back meanwhile; the marks are every row once, in the list's order, as without the turns.
TEST(RowMarking, MarkAllOfALongListTurnsBetweenBoundedSteps) {
    // Enough rows that the steps alone, however fast, call for turns.
    constexpr int rows = 70000;
    ListFixture list(numberedNames(rows));
    test::ScriptedAnswerer answers;
    answers.answer(6);
    test::TurnLedger ledger;
    list.controller->doMarkAll();
    EXPECT_EQ(answers.pending(), 0);
    EXPECT_GT(ledger.steppedTurns(), 0);
    EXPECT_LE(ledger.mostStepsBetweenTurns(), comTurnByClock::maxStepsBetweenTurns);
    ASSERT_EQ(gridMarkedCount(&list.grid), rows);
    ASSERT_EQ(list.grid.marks().count(), rows);
    for (int row = 0; row < rows; ++row)
        ASSERT_EQ(list.grid.marks().item(row), list.model.bookmark(row)) << row;
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(KeyTable, QtKeysBecomeTheGermanLayoutsCodes) {
    const struct {
        int qtKey;
        Qt::KeyboardModifiers modifiers;
        int code;
        int shift;
    } cases[] = {
        {Qt::Key_A, Qt::NoModifier, 65, 0},
        {Qt::Key_A, Qt::ShiftModifier, 65, 1},
        {Qt::Key_Adiaeresis, Qt::NoModifier, 222, 0},
        {Qt::Key_Odiaeresis, Qt::NoModifier, 192, 0},
        {Qt::Key_Udiaeresis, Qt::ShiftModifier, 186, 1},
        {Qt::Key_ssharp, Qt::NoModifier, 219, 0},
        {Qt::Key_Plus, Qt::NoModifier, 187, 0},
        {Qt::Key_NumberSign, Qt::NoModifier, 191, 0},
        {Qt::Key_Comma, Qt::NoModifier, 188, 0},
        {Qt::Key_Period, Qt::NoModifier, 190, 0},
        {Qt::Key_Minus, Qt::NoModifier, 189, 0},
        {Qt::Key_Exclam, Qt::ShiftModifier, 49, 1},
        {Qt::Key_Exclam, Qt::NoModifier, 49, 1},
        {Qt::Key_section, Qt::ShiftModifier, 51, 1},
        {Qt::Key_Apostrophe, Qt::ShiftModifier, 191, 1},
        {Qt::Key_Asterisk, Qt::ShiftModifier, 187, 1},
        {Qt::Key_Question, Qt::ShiftModifier, 219, 1},
        {Qt::Key_5, Qt::KeypadModifier, 101, 0},
        {Qt::Key_0, Qt::KeypadModifier, 96, 0},
        {Qt::Key_9, Qt::KeypadModifier, 105, 0},
        {Qt::Key_Plus, Qt::KeypadModifier, 107, 0},
        {Qt::Key_At, Qt::NoModifier, 81, 6},
        {Qt::Key_At, Qt::ControlModifier | Qt::AltModifier, 81, 6},
        {Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier, 81, 6},
        {Qt::Key_F5, Qt::NoModifier, 116, 0},
        {Qt::Key_Refresh, Qt::NoModifier, 168, 0},
        {Qt::Key_Home, Qt::NoModifier, 36, 0},
        {Qt::Key_Delete, Qt::NoModifier, 46, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.qtKey);
        QKeyEvent event(QEvent::KeyPress, c.qtKey, c.modifiers);
        int code = -1;
        int shift = -1;
        vbKeyEvent(&event, code, shift);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(shift, c.shift);
    }
}

TEST(KeyTable, TypedKeysReachTheSearchThroughTheGrid) {
    ListFixture list(people);
    test::ScriptedAnswerer none;
    QTest::keyClick(&list.grid, Qt::Key_M);
    QTest::keyClick(&list.grid, Qt::Key_Udiaeresis);
    QTest::keyClick(&list.grid, Qt::Key_L, Qt::ShiftModifier);
    EXPECT_EQ(list.controller->searchText(), QStringLiteral("MÜL"));
    EXPECT_EQ(list.currentName(), QStringLiteral("Mülheim"));
}
