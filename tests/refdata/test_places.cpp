// The place directory: completing a place from the field just left, the pick from the place list,
// its upkeep, the place editor and the postal-code lengths.

#include "common/comDatabaseHandles.h"
#include "common/comFolders.h"
#include "common/comRegistry.h"
#include "common/comSetting.h"
#include "grids/comGridMarks.h"
#include "platform/dao/Dao.h"
#include "platform/grid/KivGridView.h"
#include "refdata/comReferenzdaten.h"
#include "refdata/comReferenzdatenPLZEigenschaften.h"
#include "refdata/comReferenzdatenPLZListe.h"
#include "shell/MainWindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <sqlite3.h>

using namespace kivra;
using namespace kivra::test;

namespace {

// Seeds a scratch PLZORT table with three places and drives the real place dialogs against it,
// checking the returned places, the table and the stored settings. Each test queues its steps on a
// ScriptedAnswerer before calling the function that opens a modal, and the modals take the steps
// in the order they appear. A step may itself click a button that opens another modal, so the
// answers for nested dialogs are queued after the step that triggers them. Steps write into locals
// of the test, which are compared once the modal call has returned. The expected row numbers rely
// on the directory's order by LAND, PLZ and ORT.
class Places : public MainWindowFixture {
protected:
    // The base setup runs first because addPlace writes through globalDatabase. The seed has one
    // postal code with a single town and one with two, so both the direct completion and the pick
    // can be reached. Sorted, the rows are 0 = A, 1 = B, 2 = München, since 12345 comes before
    // 80331.
    void SetUp() override {
        MainWindowFixture::SetUp();
        addPlace("DE", "80331", "München", "089");
        addPlace("DE", "12345", "A", "01");
        addPlace("DE", "12345", "B", "02");
    }
    // Values are bound as parameters, so quotes and umlauts need no escaping. A place added under
    // AT or CH sorts before the DE seed and shifts the seed's row numbers.
    static void addPlace(const QString& land, const QString& plz, const QString& ort,
                         const QString& vorwahl) {
        globalDatabase->Execute(
            QStringLiteral("INSERT INTO PLZORT (LAND, PLZ, ORT, VORWAHL) VALUES (?, ?, ?, ?)"),
            {land, plz, ort, vorwahl}, dao::dbFailOnError);
    }
    // Reads the table afresh and not the grid, so it shows what was really stored. Each place
    // becomes one string such as "DE-80331 München", which leaves out VORWAHL.
    static QStringList places() {
        QStringList out;
        dao::RecordsetPtr rs = globalDatabase->OpenRecordset(
            QStringLiteral("SELECT * FROM PLZORT ORDER BY LAND, PLZ, ORT"), dao::dbOpenSnapshot);
        for (; !rs->isEOF(); rs->MoveNext())
            out << rs->value(QStringLiteral("LAND")).toString() + QLatin1Char('-') +
                       rs->value(QStringLiteral("PLZ")).toString() + QLatin1Char(' ') +
                       rs->value(QStringLiteral("ORT")).toString();
        return out;
    }
    // The towns the list shows, in its order.
    static QStringList towns(const comReferenzdatenPLZListe& list) {
        QStringList out;
        for (int row = 0; row < list.rowCount(); ++row)
            out << list.dbgListe->cellText(row, 2);
        return out;
    }
    // A trigger refuses changes of PLZORT with that town, as a locked row would.
    static void refuse(const char* when, const QString& town) {
        // The trigger is created over a separate SQLite connection to the same file and becomes
        // part of its schema, so it also applies to statements run through globalDatabase.
        // ASSERT_EQ leaves only this helper when it fails; the calling test goes on.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(mainDBPath().toUtf8().constData(), &db), SQLITE_OK);
        // A DELETE trigger has only an OLD row, while INSERT and UPDATE have a NEW one, hence the
        // choice of prefix. refuse("DELETE", "B") yields refuse_DELETE with the condition OLD.ORT
        // = 'B'. The town is placed inside an SQL literal, so it must not contain an apostrophe.
        // The text in RAISE is what the delete tests later expect in the error message.
        const QByteArray sql =
            QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE %1 ON PLZORT WHEN %2.ORT = '%3' "
                           "BEGIN SELECT RAISE(ABORT, 'gesperrt'); END")
                .arg(QString::fromLatin1(when), QLatin1String(qstrcmp(when, "DELETE") == 0 ? "OLD" : "NEW"),
                     town)
                .toUtf8();
        // EXPECT and not ASSERT, so that the connection is closed even if the trigger could not be
        // created.
        EXPECT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    static QString mainDBPath() { return kivra::dataFolder + QStringLiteral("kivra.mdb"); }
    // Returns "-" for a key that was never stored, which lets a test tell a missing setting from a
    // stored one.
    static QString placeSetting(const QString& key) {
        return GetSetting(QStringLiteral("Kivra"), QStringLiteral("Referenzdaten"), key, QStringLiteral("-"));
    }

    // Runs f on the place list the next modal shows, then closes it with the button given.
    template <typename F> static ScriptedAnswerer::Step onList(F f) {
        // The callable is copied into the step, but what it captures by reference still belongs to
        // the test, so those locals must outlive the modal call.
        return [f](QDialog* d) {
            // If some other dialog appears, the failure names its class and the step answers 0
            // without running the callable on a wrong object.
            auto* list = qobject_cast<comReferenzdatenPLZListe*>(d);
            if (!list) {
                ADD_FAILURE() << "expected the place list, got " << d->metaObject()->className();
                return 0;
            }
            f(*list);
            return list->result();
        };
    }
    // visualRect gives viewport coordinates, so the click must go to the viewport and not to the
    // grid itself. The row has to be scrolled into view for the click to hit it.
    static void clickRow(comReferenzdatenPLZListe& list, int row) {
        QWidget* cells = list.dbgListe->viewport();
        const QRect r = list.dbgListe->visualRect(list.dbgListe->model()->index(row, 2));
        QTest::mouseClick(cells, Qt::LeftButton, Qt::NoModifier, r.center());
    }
};

// One lookup with its expected outcome. The strings are UTF-8 and are converted with fromUtf8. The
// field named in changed decides which of the other fields may be completed, so equal input can
// give different results.
struct LookupCase {
    const char* changed;
    const char* land;
    const char* plz;
    const char* ort;
    const char* expected; // Land|PLZ|Ort|Vorwahl
    bool valid;
};

} // namespace

TEST_F(Places, LookupCompletesThePlaceFromTheFieldLeft) {
    // Leaving ORT can fill an empty country or postal code, leaving PLZ can fill or replace the
    // town, and leaving LAND only confirms a complete match. The town must match as spelled:
    // "muenchen" does not find "München". Where nothing matches, the typed fields come back
    // unchanged with an empty Vorwahl. Postal code 12345 is left out because its two towns would
    // open the pick list, and no answers are queued here.
    const LookupCase cases[] = {
        {"ORT", "", "80331", "München", "DE|80331|München|089", true},
        {"ORT", "DE", "", "München", "DE|80331|München|089", true},
        {"PLZ", "DE", "80331", "", "DE|80331|München|089", true},
        {"ORT", "", "80331", "muenchen", "|80331|muenchen|", false},
        {"LAND", "", "80331", "München", "|80331|München|", false},
        {"PLZ", "DE", "", "München", "DE||München|", false},
        {"ORT", "DE", "80331", "", "DE|80331||", false},
        {"LAND", "DE", "80331", "München", "DE|80331|München|089", true},
        // the typed town is replaced by the postal code's one town
        {"PLZ", "DE", "80331", "Xdorf", "DE|80331|München|089", true},
        {"ORT", "DE", "80331", "Xdorf", "DE|80331|Xdorf|", false},
        {"LAND", "DE", "80331", "Xdorf", "DE|80331|Xdorf|", false},
        // a postal code the directory does not know: the typed place stands
        {"PLZ", "DE", "99999", "Neudorf", "DE|99999|Neudorf|", true},
        {"PLZ", "DE", "99999", "", "DE|99999||", false},
        {"ORT", "", "80331", "O'Dorf", "|80331|O'Dorf|", false},
    };
    for (const LookupCase& c : cases) {
        const LandPLZOrt p =
            comReferenzdatenLookupPlace(QString::fromUtf8(c.changed), QString::fromUtf8(c.land),
                                        QString::fromUtf8(c.plz), QString::fromUtf8(c.ort));
        // The four fields are joined so that one comparison covers the whole place; the streamed
        // input tells which table row failed.
        EXPECT_EQ(QStringList({p.Land, p.PLZ, p.Ort, p.Vorwahl}).join(QLatin1Char('|')),
                  QString::fromUtf8(c.expected))
            << c.changed << " " << c.land << " " << c.plz << " " << c.ort;
        EXPECT_EQ(p.IsValid, c.valid) << c.changed << " " << c.land << " " << c.plz << " " << c.ort;
    }
}

TEST_F(Places, APostalCodeOfSeveralTownsIsPickedFromThoseTownsOnly) {
    // A descending sort on another column is stored beforehand. The pick opened by a lookup must
    // neither follow these values nor overwrite them.
    save(QStringLiteral("Referenzdaten"), QStringLiteral("OrtSortCol"), QStringLiteral("3"));
    save(QStringLiteral("Referenzdaten"), QStringLiteral("OrtSortAsc"), QStringLiteral("False"));
    ScriptedAnswerer answers;
    QStringList shown, afterClick;
    bool busy = false;
    answers.then(onList([&](comReferenzdatenPLZListe& list) {
        // A wait cursor is in force while the pick is open, and the check after the lookup makes
        // sure it was taken back.
        busy = QGuiApplication::overrideCursor() != nullptr;
        shown = towns(list);
        // The signal is emitted directly, without a mouse event on the header. In the upkeep list
        // two clicks on the town column would end in descending order, B before A; here the order
        // must stay A, B.
        list.dbgListe->horizontalHeader()->sectionClicked(2);
        list.dbgListe->horizontalHeader()->sectionClicked(2);
        afterClick = towns(list);
        // Row 1 is B. Selecting it has to be enough, because the list is then left with cancel.
        clickRow(list, 1);
        list.cmdCancel->click();
    }));
    const LandPLZOrt p = comReferenzdatenLookupPlace(QStringLiteral("PLZ"), QStringLiteral("DE"),
                                                     QStringLiteral("12345"), QString());
    EXPECT_TRUE(busy);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(shown, QStringList({"A", "B"}));
    EXPECT_EQ(afterClick, QStringList({"A", "B"}));
    // The clicked town makes the lookup's place whole, though the pick was cancelled.
    EXPECT_EQ(QStringList({p.Land, p.PLZ, p.Ort, p.Vorwahl}), QStringList({"DE", "12345", "B", "02"}));
    EXPECT_TRUE(p.IsValid);
    EXPECT_EQ(placeSetting(QStringLiteral("OrtSortCol")), QStringLiteral("3"));
    EXPECT_EQ(placeSetting(QStringLiteral("OrtSortAsc")), QStringLiteral("False"));
    // Column settings are not stored by this pick either, so the key still gives the "-" of a
    // missing entry.
    EXPECT_EQ(placeSetting(QStringLiteral("OrtColumn0")), QStringLiteral("-"));
}

TEST_F(Places, ThePickGivesTheClickedOrChosenPlace) {
    ScriptedAnswerer answers;
    QString current;
    // Two picks are queued for the two SelectPlace calls: the first is cancelled after a click,
    // the second is closed by a double click on row 2, München, which accepts the row without the
    // OK button.
    answers
        .then(onList([&](comReferenzdatenPLZListe& list) {
            EXPECT_EQ(list.windowTitle(), QStringLiteral("Ort auswählen"));
            EXPECT_TRUE(list.cmdOK->isVisible());
            // the first place of the postal code given is current
            current = list.dbgListe->cellText(list.dbgListe->currentIndex().row(), 2);
            clickRow(list, 0);
            list.cmdCancel->click();
        }))
        .then(onList([&](comReferenzdatenPLZListe& list) {
            clickRow(list, 2);
            QTest::mouseDClick(list.dbgListe->viewport(), Qt::LeftButton, Qt::NoModifier,
                               list.dbgListe->visualRect(list.dbgListe->model()->index(2, 2)).center());
        }));
    const LandPLZOrt cancelled =
        comReferenzdatenSelectPlace(QStringLiteral("DE"), QStringLiteral("12345"), QString());
    EXPECT_EQ(current, QStringLiteral("A"));
    // Unlike the lookup, a cancelled SelectPlace reports IsValid false, yet it still carries the
    // clicked place. Callers must therefore test IsValid and not whether the fields are filled.
    EXPECT_FALSE(cancelled.IsValid);
    EXPECT_EQ(QStringList({cancelled.Land, cancelled.PLZ, cancelled.Ort, cancelled.Vorwahl}),
              QStringList({"DE", "12345", "A", "01"}));
    const LandPLZOrt chosen = comReferenzdatenSelectPlace(QString(), QString(), QString());
    EXPECT_TRUE(chosen.IsValid);
    EXPECT_EQ(chosen.Ort, QStringLiteral("München"));
    EXPECT_EQ(chosen.Vorwahl, QStringLiteral("089"));
    // A postal code the directory does not hold: no place is current, and OK takes none.
    bool none = false;
    answers.then(onList([&](comReferenzdatenPLZListe& list) {
        none = !list.dbgListe->currentIndex().isValid();
        // OK without a current row leaves the dialog open, so the step has to cancel to let the
        // modal call return.
        list.cmdOK->click();
        EXPECT_TRUE(list.isVisible());
        list.cmdCancel->click();
    }));
    EXPECT_FALSE(
        comReferenzdatenSelectPlace(QStringLiteral("DE"), QStringLiteral("99999"), QString()).IsValid);
    EXPECT_TRUE(none);
}

TEST_F(Places, DeletingAsksAndRunsInATransaction) {
    refuse("DELETE", QStringLiteral("B"));
    ScriptedAnswerer answers;
    // 7 is No and 6 is Yes. The first call is declined, the second deletes München, the third is
    // confirmed but hits the trigger, and the last answer, 1, closes the error message that
    // follows.
    answers.answer(7).answer(6).answer(6).answer(1);
    EXPECT_FALSE(comReferenzdatenDeletePlace(QStringLiteral("DE"), QStringLiteral("80331"),
                                             QStringLiteral("München")));
    EXPECT_EQ(places().size(), 3);
    EXPECT_TRUE(comReferenzdatenDeletePlace(QStringLiteral("DE"), QStringLiteral("80331"),
                                            QStringLiteral("München")));
    EXPECT_EQ(places(), QStringList({"DE-12345 A", "DE-12345 B"}));
    EXPECT_FALSE(
        comReferenzdatenDeletePlace(QStringLiteral("DE"), QStringLiteral("12345"), QStringLiteral("B")));
    EXPECT_EQ(places(), QStringList({"DE-12345 A", "DE-12345 B"}));
    // The count is asserted before indexing, so a missing message ends the test here and does not
    // read past the end of the list.
    ASSERT_EQ(answers.seen().size(), 4);
    EXPECT_EQ(answers.seen()[0].text,
              QStringLiteral("Soll der Ort 'DE-80331 München' wirklich gelöscht werden?"));
    EXPECT_EQ(answers.seen()[0].defaultAnswer, 7);
    EXPECT_EQ(answers.seen()[3].text, QStringLiteral("Fehler beim Löschen: 'gesperrt'"));
    EXPECT_EQ(answers.seen()[3].icon, 3); // QMessageBox::Critical
    // The transaction ended: later changes are kept.
    addPlace("AT", "1010", "Wien", "01");
    // Two places were left after the one successful delete, and Wien makes three.
    EXPECT_EQ(places().size(), 3);
}

TEST_F(Places, PostalCodeLengthsComeFromTheCountryTableOrTheProperties) {
    // Without a country the length is 0, even though a maximum of 10 is passed.
    EXPECT_EQ(comReferenzdatenGetPLZLength(QString(), 10), 0);
    EXPECT_EQ(getProperty(QStringLiteral("PLZ.Länge.DE"), noInitDefault), QStringLiteral("5"));
    EXPECT_EQ(getProperty(QStringLiteral("PLZ.Länge.AT"), noInitDefault), QStringLiteral("4"));
    EXPECT_EQ(getProperty(QStringLiteral("PLZ.Länge.CH"), noInitDefault), QStringLiteral("4"));
    EXPECT_EQ(comReferenzdatenGetPLZLength(QStringLiteral("DE"), 10), 5);
    // A country with neither table entry nor property gets the passed maximum, and that value is
    // also written as its property, so asking has a lasting side effect.
    EXPECT_EQ(comReferenzdatenGetPLZLength(QStringLiteral("XX"), 10), 10);
    EXPECT_EQ(getProperty(QStringLiteral("PLZ.Länge.XX"), noInitDefault), QStringLiteral("10"));
    // The second argument is an upper bound: a stored 12 comes back as 10.
    setProperty(QStringLiteral("PLZ.Länge.YY"), QStringLiteral("12"));
    EXPECT_EQ(comReferenzdatenGetPLZLength(QStringLiteral("YY"), 10), 10);
    // Leading digits are enough, so "7 Stellen" counts as 7. Text without them, like "sieben"
    // below, gives the maximum.
    setProperty(QStringLiteral("PLZ.Länge.YY"), QStringLiteral("7 Stellen"));
    EXPECT_EQ(comReferenzdatenGetPLZLength(QStringLiteral("YY"), 10), 7);
    setProperty(QStringLiteral("PLZ.Länge.YY"), QStringLiteral("sieben"));
    EXPECT_EQ(comReferenzdatenGetPLZLength(QStringLiteral("YY"), 10), 10);
    // The country table comes first.
    globalDatabase->Execute(QStringLiteral("INSERT INTO LAND (KEY, PLZLEN) VALUES ('DE', 4)"));
    EXPECT_EQ(comReferenzdatenGetPLZLength(QStringLiteral("DE"), 10), 4);
    // The bound applies to the country table too: its 4 is cut to 3.
    EXPECT_EQ(comReferenzdatenGetPLZLength(QStringLiteral("DE"), 3), 3);
}

namespace {

// Fills the place editor the next modal shows and presses OK.
ScriptedAnswerer::Step fillEditor(const QString& land, const QString& plz, const QString& ort,
                                  const QString& vorwahl, QString* title = nullptr) {
    // Everything is captured by value, including the title pointer, so the strings may be
    // temporaries but the variable behind title must live until the modal call is over.
    return [=](QDialog* d) {
        auto* editor = qobject_cast<comReferenzdatenPLZEigenschaften*>(d);
        if (!editor) {
            ADD_FAILURE() << "expected the place editor, got " << d->metaObject()->className();
            return 0;
        }
        if (title) *title = editor->windowTitle();
        // Country and postal code are disabled when an existing place is edited. Their arguments
        // are then ignored, which is why callers that change a place pass empty strings for them.
        if (editor->fldLAND->isEnabled()) editor->fldLAND->setText(land);
        if (editor->fldPLZ->isEnabled()) editor->fldPLZ->setText(plz);
        editor->fldORT->setText(ort);
        editor->fldVORWAHL->setText(vorwahl);
        // OK is pressed once only, so the values given must pass the editor's checks for the
        // dialog to close.
        editor->cmdOK->click();
        return editor->result();
    };
}

} // namespace

TEST_F(Places, UpkeepSortsByTheClickedColumnAndKeepsItsSettings) {
    addPlace("AT", "1010", "Wien", "01");
    ScriptedAnswerer answers;
    QStringList statements;
    answers.then(onList([&](comReferenzdatenPLZListe& list) {
        EXPECT_EQ(list.windowTitle(), QStringLiteral("Ortsverzeichnis"));
        EXPECT_FALSE(list.cmdOK->isVisible());
        EXPECT_EQ(list.cmdCancel->text(), QStringLiteral("Schliessen"));
        EXPECT_TRUE(list.cmdAendern->isDefault());
        EXPECT_EQ(towns(list), QStringList({"Wien", "A", "B", "München"}));
        QHeaderView* heads = list.dbgListe->horizontalHeader();
        // The statement is collected after each header click, so the list below shows every change
        // of order and not just the last one.
        statements << list.statement();
        heads->sectionClicked(0); // counts as PLZ: the same column, so the order turns
        statements << list.statement();
        // A newly clicked column starts ascending, although the previous order was descending.
        // Only a repeated click on the same column turns the direction, and VORWAHL below starts
        // ascending again for the same reason.
        heads->sectionClicked(2);
        statements << list.statement();
        EXPECT_EQ(towns(list), QStringList({"A", "B", "München", "Wien"}));
        heads->sectionClicked(2);
        statements << list.statement();
        heads->sectionClicked(3);
        statements << list.statement();
        list.cmdCancel->click();
    }));
    comReferenzdatenShowOrtsverzeichnis();
    EXPECT_EQ(statements,
              QStringList({"SELECT * FROM PLZORT ORDER BY LAND, PLZ, ORT",
                           "SELECT * FROM PLZORT ORDER BY LAND DESC, PLZ DESC, ORT DESC",
                           "SELECT * FROM PLZORT ORDER BY ORT", "SELECT * FROM PLZORT ORDER BY ORT DESC",
                           "SELECT * FROM PLZORT ORDER BY VORWAHL"}));
    // The stored sort is that of the last click: column 3, ascending. The upkeep list also stores
    // its column settings, which the pick of a lookup does not.
    EXPECT_EQ(placeSetting(QStringLiteral("OrtSortCol")), QStringLiteral("3"));
    EXPECT_EQ(placeSetting(QStringLiteral("OrtSortAsc")), QStringLiteral("True"));
    EXPECT_NE(placeSetting(QStringLiteral("OrtColumn2")), QStringLiteral("-"));
    // A stored column the list does not have falls back to the first.
    save(QStringLiteral("Referenzdaten"), QStringLiteral("OrtSortCol"), QStringLiteral("9"));
    answers.then(onList([&](comReferenzdatenPLZListe& list) {
        // The direction stored by the first run is still True, so the fallback to column 0 gives
        // the plain ascending order by LAND, PLZ and ORT.
        EXPECT_EQ(list.sortColumn(), 0);
        EXPECT_EQ(list.statement(), QStringLiteral("SELECT * FROM PLZORT ORDER BY LAND, PLZ, ORT"));
        list.cmdCancel->click();
    }));
    comReferenzdatenShowOrtsverzeichnis();
}

TEST_F(Places, DeletingMarkedRowsDeletesThoseRowsOnly) {
    addPlace("AT", "1010", "Wien", "01");
    ScriptedAnswerer answers;
    answers
        .then(onList([&](comReferenzdatenPLZListe& list) {
            // A, B, München marked (the list starts with Wien)
            for (int row : {1, 2, 3})
                list.dbgListe->addMark(list.dbgListe->rows()->bookmark(row));
            // The click returns only after the confirmation has been answered with the queued 6
            // and the list has been reloaded, so the remaining towns can be read on the next line.
            list.cmdLoeschen->click();
            EXPECT_EQ(towns(list), QStringList({"Wien"}));
            list.cmdCancel->click();
        }))
        .answer(6);
    comReferenzdatenShowOrtsverzeichnis();
    EXPECT_EQ(places(), QStringList({"AT-1010 Wien"}));
    // Entry 0 is the list itself and entry 1 the question. Three marked rows lead to a single
    // question, with No as its default.
    ASSERT_EQ(answers.seen().size(), 2);
    EXPECT_EQ(answers.seen()[1].text,
              QStringLiteral("Sind Sie sicher, alle markierten Datensätze unwiederbringlich zu löschen?"));
    EXPECT_EQ(answers.seen()[1].defaultAnswer, 7);
}

// Without a mark and without a current row no place is chosen: the user is told so, and nothing
// is deleted or asked.
TEST_F(Places, DeletingWithNothingChosenSaysSo) {
    ScriptedAnswerer answers;
    answers
        .then(onList([&](comReferenzdatenPLZListe& list) {
            // Clearing the current index leaves neither mark nor selection. The command is then
            // called directly, so the result does not depend on whether the delete button is
            // enabled; click() on a disabled button would do nothing.
            list.dbgListe->setCurrentIndex(QModelIndex());
            list.loeschen();
            list.cmdCancel->click();
        }))
        .answer(1);
    comReferenzdatenShowOrtsverzeichnis();
    EXPECT_EQ(places().size(), 3);
    EXPECT_EQ(answers.texts().last(),
              QStringLiteral("Es ist keine Zeile ausgewählt. Bitte zuerst eine Zeile in "
                             "der Liste auswählen oder markieren."));
}

TEST_F(Places, MarkedRowsAreDeletedAllOrNone) {
    refuse("DELETE", QStringLiteral("B"));
    ScriptedAnswerer answers;
    answers
        .then(onList([&](comReferenzdatenPLZListe& list) {
            // Rows 0 to 2 are A, B and München, and the trigger refuses B. Whatever was deleted
            // along with it must be rolled back, so all three places are still there afterwards.
            for (int row : {0, 1, 2})
                list.dbgListe->addMark(list.dbgListe->rows()->bookmark(row));
            list.cmdLoeschen->click();
            list.cmdCancel->click();
        }))
        .answer(6)
        .answer(1);
    comReferenzdatenShowOrtsverzeichnis();
    EXPECT_EQ(places().size(), 3);
    EXPECT_EQ(answers.seen().last().text, QStringLiteral("Fehler beim Löschen: 'gesperrt'"));
}

TEST_F(Places, ANewPlaceBecomesCurrentAndAChangeIsStored) {
    ScriptedAnswerer answers;
    QString current, title, changed;
    answers
        .then(onList([&](comReferenzdatenPLZListe& list) {
            // The click runs the whole first editor step, so the list has been reloaded when the
            // current row is read. CH sorts before DE, which puts Zürich in row 0, the row that is
            // double-clicked next.
            list.cmdNeu->click();
            current = list.dbgListe->cellText(list.dbgListe->currentIndex().row(), 2);
            // a double click in the upkeep list changes the place
            const QRect r = list.dbgListe->visualRect(list.dbgListe->model()->index(0, 2));
            QTest::mouseClick(list.dbgListe->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
            QTest::mouseDClick(list.dbgListe->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
            changed = list.dbgListe->cellText(list.dbgListe->currentIndex().row(), 2);
            list.cmdCancel->click();
        }))
        .then(fillEditor(QStringLiteral("CH"), QStringLiteral("8001"), QStringLiteral("Zürich"), QString()))
        .then(fillEditor(QString(), QString(), QStringLiteral("Z"), QStringLiteral("0"), &title));
    comReferenzdatenShowOrtsverzeichnis();
    EXPECT_EQ(current, QStringLiteral("Zürich"));
    EXPECT_EQ(title, QStringLiteral("Ort bearbeiten..."));
    EXPECT_EQ(changed, QStringLiteral("Z"));
    // The change keeps the key part CH-8001 and replaces the town, so there are four places and
    // not five.
    EXPECT_EQ(places(), QStringList({"CH-8001 Z", "DE-12345 A", "DE-12345 B", "DE-80331 München"}));
}

TEST_F(Places, TheEditorChecksTheNewPlaceBeforeStoringIt) {
    ScriptedAnswerer answers;
    QStringList titles;
    int limitDE = -1, limitNone = -1;
    QString typed;
    answers
        .then([&](QDialog* d) {
            auto& e = *qobject_cast<comReferenzdatenPLZEigenschaften*>(d);
            titles << e.windowTitle();
            EXPECT_EQ(e.fldLAND->text(), QStringLiteral("DE")); // the new place's default
            // The default country is removed first, so that leaving the empty field shows the
            // limit for no country before "de" is typed.
            e.fldLAND->clear();
            // The limit is updated as the focus leaves the country field, and focus changes reach
            // the fields only in an active window.
            QApplication::setActiveWindow(&e);
            e.fldLAND->setFocus();
            e.fldPLZ->setFocus();
            limitNone = e.postalCodeLimit();
            e.fldLAND->setFocus();
            QTest::keyClicks(e.fldLAND, QStringLiteral("de"));
            e.fldPLZ->setFocus();
            limitDE = e.postalCodeLimit();
            // Seven digits are typed against a limit of 5, so only 80331 stays in the field.
            QTest::keyClicks(e.fldPLZ, QStringLiteral("8033199"));
            typed = e.fldPLZ->text();
            e.fldORT->setText(QStringLiteral("München"));
            // The three OK clicks run through the checks in turn: a duplicate, a missing town,
            // then a valid place. The first two each open a message, answered by the queued 1, and
            // leave the editor open for the next attempt.
            e.cmdOK->click(); // exists
            e.fldORT->clear();
            e.cmdOK->click(); // no town
            e.fldORT->setText(QStringLiteral("Perlach"));
            e.cmdOK->click();
            return e.result();
        })
        .answer(1)
        .answer(1);
    const LandPLZOrt p = comReferenzdatenNewPlace();
    EXPECT_EQ(titles, QStringList({"Neuer Ort..."}));
    EXPECT_EQ(limitNone, 0);
    EXPECT_EQ(limitDE, 5);
    EXPECT_EQ(typed, QStringLiteral("80331"));
    ASSERT_EQ(answers.seen().size(), 3);
    EXPECT_EQ(answers.seen()[1].text, QStringLiteral("Diese Land/PLZ-Kombination existiert bereits!"));
    EXPECT_EQ(
        answers.seen()[2].text,
        QStringLiteral("Sie müssen für den Ort sowohl PLZ wie auch Landeskennzahl und Ortsnamen eingeben!"));
    EXPECT_EQ(answers.seen()[2].icon, 3);
    EXPECT_TRUE(p.IsValid);
    // The country typed as "de" comes back as "DE". Perlach is accepted beside München under the
    // same postal code, so the town belongs to the duplicate check, and an empty Vorwahl is
    // allowed.
    EXPECT_EQ(QStringList({p.Land, p.PLZ, p.Ort, p.Vorwahl}), QStringList({"DE", "80331", "Perlach", ""}));
    EXPECT_EQ(places().size(), 4);
}

TEST_F(Places, AFailedStoreKeepsTheEditorOpenAndCancellingStoresNothing) {
    // The trigger looks at the new row, so it lets the editor open on A and refuses only the
    // change to Y.
    refuse("UPDATE", QStringLiteral("Y"));
    ScriptedAnswerer answers;
    bool stillOpen = false, greyed = false;
    answers
        .then([&](QDialog* d) {
            auto& e = *qobject_cast<comReferenzdatenPLZEigenschaften*>(d);
            greyed = !e.fldLAND->isEnabled() && !e.fldPLZ->isEnabled();
            e.fldORT->setText(QStringLiteral("Y"));
            e.cmdOK->click();
            stillOpen = e.isVisible();
            // After the failed store the dialog is still open; cancelling ends it, and EditPlace
            // reports false with the table unchanged.
            e.cmdCancel->click();
            return e.result();
        })
        .answer(1);
    EXPECT_FALSE(
        comReferenzdatenEditPlace(QStringLiteral("DE"), QStringLiteral("12345"), QStringLiteral("A")));
    EXPECT_TRUE(greyed);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(answers.seen()[1].text,
              QStringLiteral(
                  "Es ist ein Fehler beim Speichern aufgetreten! Der Datensatz wurde nicht gespeichert!"));
    EXPECT_EQ(places(), QStringList({"DE-12345 A", "DE-12345 B", "DE-80331 München"}));
}

TEST_F(Places, KeysAndThePopupRunTheListsCommands) {
    ScriptedAnswerer answers;
    LandPLZOrt nested;
    answers
        .then(onList([&](comReferenzdatenPLZListe& list) {
            // the sheet's handlers may fire again under the open pick: no second lookup runs
            nested = comReferenzdatenLookupPlace(QStringLiteral("PLZ"), QStringLiteral("DE"),
                                                 QStringLiteral("80331"), QString());
            list.dbgListe->setCurrentIndex(list.dbgListe->model()->index(0, 0));
            QTest::keyClick(list.dbgListe, Qt::Key_Delete); // asks for A, No
            QTest::keyClick(list.dbgListe, Qt::Key_Insert); // the editor, cancelled
            list.mnuAllesLoeschen->trigger();               // No
            // Still two rows: the declined delete, the cancelled editor and the declined deletion
            // of everything changed nothing.
            EXPECT_EQ(list.rowCount(), 2);
            list.mnuAllesLoeschen->trigger(); // Yes
            EXPECT_EQ(list.rowCount(), 0);
            EXPECT_FALSE(list.cmdAendern->isEnabled());
            EXPECT_FALSE(list.cmdLoeschen->isEnabled());
            list.cmdOK->click(); // nothing to take: the list stays open
            EXPECT_TRUE(list.isVisible());
            list.cmdCancel->click();
        }))
        .answer(7)
        .reject()
        .answer(7)
        .answer(6);
    comReferenzdatenLookupPlace(QStringLiteral("PLZ"), QStringLiteral("DE"), QStringLiteral("12345"),
                                QString());
    EXPECT_FALSE(nested.IsValid);
    EXPECT_TRUE(nested.Ort.isEmpty());
    QStringList seen;
    // Message boxes are recorded with their text, while for dialogs without one the title is used,
    // so a single list can show the order of all modals.
    for (const ModalSeen& s : answers.seen())
        seen << (s.text.isEmpty() ? s.title : s.text);
    EXPECT_EQ(seen, QStringList({"Ort auswählen", "Soll der Ort 'DE-12345 A' wirklich gelöscht werden?",
                                 "Neuer Ort...",
                                 "Sollen wirklich ALLE Datensätze in dieser Tabelle gelöscht werden?",
                                 "Sollen wirklich ALLE Datensätze in dieser Tabelle gelöscht werden?"}));
    EXPECT_EQ(answers.seen()[3].defaultAnswer, 7);
    // The pick showed only the two towns of 12345, yet München is gone as well: the command
    // empties the whole table and not just the rows in view.
    EXPECT_TRUE(places().isEmpty());
}

TEST_F(Places, OnAReadOnlyDatabaseTheEditorOnlyShows) {
    // The writable handle is closed before the same file is opened read-only, and both global
    // handles are set to the new connection so that neither keeps pointing at the closed one.
    globalDatabase->Close();
    globalDatabase = dao::jetWorkspace.OpenDatabase(mainDBPath(), false, true);
    mandantDatabase = globalDatabase;
    ScriptedAnswerer answers;
    QString title;
    bool okEnabled = true;
    // The answer to the warning is queued ahead of the editor step, because the modals take their
    // steps strictly in order.
    answers.answer(1).then([&](QDialog* d) {
        auto& e = *qobject_cast<comReferenzdatenPLZEigenschaften*>(d);
        title = e.windowTitle();
        okEnabled = e.cmdOK->isEnabled();
        e.cmdCancel->click();
        return e.result();
    });
    // The warning of the failed edit comes as the dialog loads, before it is shown.
    const LandPLZOrt p = comReferenzdatenShowPlaceProperties(QString(), QString(), QString());
    EXPECT_EQ(title, QStringLiteral("Neuer Ort...  (schreibgeschützt)"));
    EXPECT_FALSE(okEnabled);
    EXPECT_FALSE(p.IsValid);
}

TEST_F(Places, AChangeKeepsTheFirstVisibleRowAndTheChangedPlaceCurrent) {
    // Postal codes 1000 to 1059 have equal length and AT sorts before DE, so row i holds "Ort i".
    // With the seed there are 63 rows, enough below row 30 for it to be scrolled to the top.
    for (int i = 0; i < 60; ++i)
        addPlace(QStringLiteral("AT"), QString::number(1000 + i), QStringLiteral("Ort %1").arg(i), QString());
    ScriptedAnswerer answers;
    int firstBefore = -1, firstAfter = -1, currentAfter = -1;
    answers
        .then(onList([&](comReferenzdatenPLZListe& list) {
            KivGridView* grid = list.dbgListe;
            grid->setFirstVisibleBookmark(grid->rows()->bookmark(30));
            grid->setCurrentIndex(grid->model()->index(33, 0));
            // The top row is read after the current row was set, because moving to row 33 could
            // itself have scrolled the grid. rowAt(0) is the row at the upper edge of the
            // viewport.
            firstBefore = grid->rowAt(0);
            list.cmdAendern->click();
            firstAfter = grid->rowAt(0);
            currentAfter = grid->currentIndex().row();
            list.cmdCancel->click();
        }))
        .then(fillEditor(QString(), QString(), QStringLiteral("Ort 33"), QStringLiteral("0333")));
    comReferenzdatenShowOrtsverzeichnis();
    EXPECT_EQ(firstBefore, 30);
    EXPECT_EQ(firstAfter, 30);
    EXPECT_EQ(currentAfter, 33);
    // The lookup goes back to the directory for the place, which shows that the new Vorwahl was
    // stored and not merely displayed.
    EXPECT_EQ(comReferenzdatenLookupPlace(QStringLiteral("ORT"), QStringLiteral("AT"), QStringLiteral("1033"),
                                          QStringLiteral("Ort 33"))
                  .Vorwahl,
              QStringLiteral("0333"));
}
