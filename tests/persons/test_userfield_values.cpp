// The person's user fields read and show each value as what their definition declares, on every
// path that writes one: the sheet (load, type, store) and the mass change (typed, copied, by a
// field function). Values another tool stored, and what the program stored, are read back with
// sqlite3 itself.

#include "PersonFixture.h"
#include "support/EditingRoads.h"
#include "support/MassChangeSteps.h"
#include "support/ScriptedAnswerer.h"

#include "binding/comZusatzfelder.h"
#include "common/comDatabaseHandles.h"
#include "common/comFolders.h"
#include "common/comForms.h"
#include "common/comMessage.h"
#include "persons/kivPersonenEigenschaften.h"
#include "persons/prgPerson.h"
#include "platform/controls/DatePicker.h"
#include "platform/dao/Dao.h"
#include "platform/variant/Variant.h"
#include "selection/comUpdate.h"
#include "selection/comUpdateDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <sqlite3.h>

using namespace kivra;
using namespace kivra::test;

namespace {

const QString seventySeven = QString(77, QLatin1Char('a'));
const QString threeHundred = QString(300, QLatin1Char('b'));

class UserFieldValues : public PersonFixture {
protected:
    void SetUp() override {
        PersonFixture::SetUp();
        globalDatabase->Execute(
            QStringLiteral(
                "INSERT INTO ZUSATZ (ART, FELDNAME01, PIC01, FELDNAME02, PIC02, FELDNAME03, PIC03, "
                "FELDNAME04, PIC04, FELDNAME05, PIC05, FELDNAME06, PIC06, FELDNAME07, PIC07, FELDNAME08, "
                "PIC08) VALUES "
                "('Person', 'Kurz', 'TEXT;30', 'Mittel', 'TEXT;100', 'Lang', 'TEXT', 'Anzahl', "
                "'ZAHL', 'Summe', 'BETRAG', 'Taufe', 'DATUM', 'Getauft', 'JN', 'Preis', 'BETRAG;8')"),
            dao::dbFailOnError);
    }
    void TearDown() override {
        for (QWidget* form : loadedForms())
            if (auto* sheet = qobject_cast<kivPersonenEigenschaften*>(form)) delete sheet->parentWidget();
        PersonFixture::TearDown();
    }

    // Another tool's write and an independent read of person 5, by sqlite3 alone.
    static void rawSet(const QString& column, const QString& value) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((kivra::dataFolder + QStringLiteral("kivra.mdb")).toUtf8().constData(), &db),
                  SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        const QByteArray sql =
            QStringLiteral("UPDATE PERSONEN SET %1 = ? WHERE KEY = 5").arg(column).toUtf8();
        ASSERT_EQ(sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr), SQLITE_OK);
        const QByteArray text = value.toUtf8();
        sqlite3_bind_text(st, 1, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
    static QString rawGet(const QString& column) {
        sqlite3* db = nullptr;
        sqlite3_open((kivra::dataFolder + QStringLiteral("kivra.mdb")).toUtf8().constData(), &db);
        sqlite3_stmt* st = nullptr;
        const QByteArray sql = QStringLiteral("SELECT %1 FROM PERSONEN WHERE KEY = 5").arg(column).toUtf8();
        QString value = QStringLiteral("<kein Satz>");
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            value = sqlite3_column_type(st, 0) == SQLITE_NULL
                        ? QStringLiteral("<Null>")
                        : QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        sqlite3_close(db);
        return value;
    }
    static kivPersonenEigenschaften* openSheet() {
        openPerson(5);
        kivPersonenEigenschaften* found = nullptr;
        for (QWidget* form : loadedForms())
            if (auto* sheet = qobject_cast<kivPersonenEigenschaften*>(form)) found = sheet;
        return found;
    }
};

// The sheet: a box shows what its column holds, whole and read by the field's type, takes what
// the field's length allows, and refuses a number it cannot read before anything is stored.
TEST_F(UserFieldValues, TheSheetShowsWhatIsStoredAndStoresWhatItReads) {
    struct Case {
        const char* what;
        const char* column;
        QString stored; // by another tool, before the sheet opens
        QString shown;  // in the box; for a yes/no box "ja" or "nein"
        QString typed;  // null: left as loaded (another field is changed to store)
        QString after;  // the column after "Übernehmen"
        QString refusal;
    };
    const Case cases[] = {
        {"77 into TEXT;30 loads whole", "FELD01", seventySeven, seventySeven, {}, seventySeven, {}},
        {"77 in TEXT;30 shortened by one", "FELD01", seventySeven, seventySeven, seventySeven.left(76),
         seventySeven,
         "Der Text für das Feld 'Kurz' ist 76 Zeichen lang: das Feld nimmt höchstens 30 Zeichen auf."},
        {"77 typed into TEXT;100", "FELD02", "kurz", "kurz", seventySeven, seventySeven, {}},
        {"77 typed into TEXT", "FELD03", "kurz", "kurz", seventySeven + "x", seventySeven + "x", {}},
        {"Zahl 2.5", "FELD04", "2.5", "2.5", {}, "2.5", {}},
        {"Zahl 3.5", "FELD04", "3.5", "3.5", {}, "3.5", {}},
        {"Zahl 2,5", "FELD04", "2,5", "2,5", {}, "2,5", {}},
        {"Zahl 2,5 retyped as shown", "FELD04", "2,5", "2,5", "2,5", "2,5", {}},
        {"Zahl typed 2.5", "FELD04", "1", "1", "2.5", "1",
         "Der Wert '2.5' ist für das Zahlenfeld 'Anzahl' nicht lesbar."},
        {"Betrag 1.250,505", "FELD05", "1.250,505", "1.250,505", {}, "1.250,505", {}},
        {"Betrag typed zwei Euro", "FELD05", "1", "1,00", "zwei Euro", "1",
         "Der Wert 'zwei Euro' ist für das Zahlenfeld 'Summe' nicht lesbar."},
        {"Zahl ' 7 ' stored as the mass change stores it", "FELD04", "1", "1", " 7 ", "7", {}},
        {"Zahl of 17 digits shown whole",
         "FELD04",
         "0,30000000000000004",
         "0,30000000000000004",
         {},
         "0,30000000000000004",
         {}},
        {"Betrag;8 shown with thousands marks", "FELD08", "37417", "37.417,00", {}, "37417", {}},
        {"Betrag;8 one digit corrected as shown", "FELD08", "37417", "37.417,00", "37.418,00", "37418", {}},
        {"Betrag;8 nine digits", "FELD08", "37417", "37.417,00", "123.456.789", "37417",
         "Der Text für das Feld 'Preis' ist 9 Zeichen lang: das Feld nimmt höchstens 8 Zeichen auf."},
        {"Datum stored in ISO form", "FELD06", "1950-03-12", "12.03.1950", {}, "1950-03-12", {}},
        {"Datum stored as a year", "FELD06", "1850", "01.01.1850", {}, "1850", {}},
        {"Datum stored as digits", "FELD06", "12031950", "12.03.1950", {}, "12031950", {}},
        {"Datum stored with three year digits", "FELD06", "12.03.195", "", {}, "12.03.195", {}},
        {"Datum stored with one year digit", "FELD06", "12.03.5", "", {}, "12.03.5", {}},
        {"Ja/Nein Wahr", "FELD07", "Wahr", "ja", {}, "Wahr", {}},
        {"Ja/Nein -1", "FELD07", "-1", "ja", {}, "-1", {}},
        {"Ja/Nein True", "FELD07", "True", "ja", {}, "True", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rawSet(QLatin1String(c.column), c.stored);
        kivPersonenEigenschaften* sheet = openSheet();
        ASSERT_NE(sheet, nullptr);
        sheet->tbsProperties->setCurrentIndex(1);
        QWidget* box = sheet->findChild<QWidget*>(QStringLiteral("zctrl") + QLatin1String(c.column).mid(4));
        ASSERT_NE(box, nullptr);
        if (auto* check = qobject_cast<QCheckBox*>(box)) {
            EXPECT_EQ(check->isChecked() ? QStringLiteral("ja") : QStringLiteral("nein"), c.shown);
        } else if (auto* picker = qobject_cast<DatePicker*>(box)) {
            // A date picker shows the day its reader reads, cleared where it reads none.
            EXPECT_EQ(picker->isNull() ? QString() : picker->date().toString(QStringLiteral("dd.MM.yyyy")),
                      c.shown);
        } else {
            auto* line = qobject_cast<QLineEdit*>(box);
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(line->text(), c.shown);
            if (!c.typed.isNull()) line->setText(c.typed);
            EXPECT_EQ(line->text(), c.typed.isNull() ? c.shown : c.typed);
        }
        if (c.typed.isNull()) sheet->fldVORNAME->setText(QStringLiteral("Hanna"));
        ScriptedAnswerer answers;
        if (!c.refusal.isEmpty()) answers.answer(1);
        // From another page: the refusal brings the box back.
        sheet->tbsProperties->setCurrentIndex(0);
        sheet->cmdApply->click();
        EXPECT_EQ(answers.texts(), c.refusal.isEmpty() ? QStringList() : QStringList(c.refusal));
        // A refused box is the one shown, the focus in it.
        if (!c.refusal.isEmpty()) EXPECT_EQ(sheet->window()->focusWidget(), box);
        EXPECT_EQ(rawGet(QLatin1String(c.column)), c.after);
        delete sheet->parentWidget();
    }
}

// Whatever keys make the text in Geburtstag, the sheet stores the day the whole text reads as, or
// refuses it at Tab and again at OK with the text left as it stands for correction, the label
// named and the form to type said, and stores nothing.
TEST_F(UserFieldValues, EveryEditingRoadOfTheBirthdayIsReadWholeOrRefusedAsItStands) {
    const double karl = dateSerial(1880, 5, 31);
    for (int road = 0; road < int(std::size(dateEditingRoads)); ++road) {
        const DateEditingRoad& r = dateEditingRoads[road];
        for (int kind = 0; kind < 3; ++kind) {
            SCOPED_TRACE(std::string(r.road) + ": " + r.script[kind]);
            rawSet(QStringLiteral("GEBURTSTAG"), QString::number(karl));
            kivPersonenEigenschaften* sheet = openSheet();
            ASSERT_NE(sheet, nullptr);
            sheet->window()->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(sheet->window()));
            DatePicker* picker = sheet->fldGEBURTSTAG;
            ASSERT_EQ(picker->editor()->text(), QStringLiteral("31.05.1880"));
            picker->editor()->setFocus(Qt::TabFocusReason);
            editAlongRoad(picker->editor(), QLatin1String(r.script[kind]));
            EXPECT_EQ(picker->editor()->text(), QLatin1String(r.left[kind]));
            ScriptedAnswerer answers;
            if (kind > 0) answers.answer(ansOK).answer(ansOK);
            QTest::keyClick(sheet->window()->focusWidget(), Qt::Key_Tab);
            sheet->cmdOK->click();
            if (kind == 0) {
                const int* day = dateEditingRoadGoodDay[road];
                EXPECT_EQ(answers.texts(), QStringList());
                EXPECT_DOUBLE_EQ(rawGet(QStringLiteral("GEBURTSTAG")).toDouble(),
                                 dateSerial(day[0], day[1], day[2]));
            } else {
                const QString words =
                    QStringLiteral("Der Wert '%1' ist für das Datumsfeld 'Geburtstag' nicht "
                                   "lesbar. Bitte ein Datum in der Form TT.MM.JJJJ eingeben.")
                        .arg(QLatin1String(r.left[kind]));
                EXPECT_EQ(answers.texts(), QStringList({words, words}));
                EXPECT_EQ(picker->editor()->text(), QLatin1String(r.left[kind]));
                EXPECT_TRUE(picker->isAncestorOf(sheet->window()->focusWidget()));
                EXPECT_DOUBLE_EQ(rawGet(QStringLiteral("GEBURTSTAG")).toDouble(), karl);
            }
            for (QWidget* form : loadedForms())
                if (auto* left = qobject_cast<kivPersonenEigenschaften*>(form)) delete left->parentWidget();
        }
    }
}

// A number field holds text: a long number typed keeps every digit (no double in between), in the
// field's form, through the sheet and the mass change alike; the sheet shows it back as stored.
TEST_F(UserFieldValues, LongNumbersKeepEveryDigitThroughTheSheetAndTheMassChange) {
    const struct {
        const char* target; // as the dialog lists it
        const char* column;
        QString typed;
        QString stored;
        QString shown; // by the sheet, once stored
    } cases[] = {
        {"Anzahl", "FELD04", "12345678901234567890", "12345678901234567890", "12345678901234567890"},
        {"Anzahl", "FELD04", "99999999999999999", "99999999999999999", "99999999999999999"},
        {"Anzahl", "FELD04", "-00012345678901234567,10", "-12345678901234567,1", "-12345678901234567,1"},
        {"Summe", "FELD05", "0,123456789012345678", "0,123456789012345678", "0,123456789012345678"},
        {"Summe", "FELD05", "12.345.678.901.234.567,89", "12345678901234567,89", "12.345.678.901.234.567,89"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const QString column = QLatin1String(c.column);
        // The sheet: typed into the box and stored.
        rawSet(column, QStringLiteral("1"));
        kivPersonenEigenschaften* sheet = openSheet();
        ASSERT_NE(sheet, nullptr);
        sheet->tbsProperties->setCurrentIndex(1);
        auto* box = sheet->findChild<QLineEdit*>(QStringLiteral("zctrl") + column.mid(4));
        ASSERT_NE(box, nullptr);
        box->setText(c.typed);
        ScriptedAnswerer none;
        sheet->cmdApply->click();
        EXPECT_EQ(none.texts(), QStringList());
        EXPECT_EQ(rawGet(column), c.stored);
        delete sheet->parentWidget();
        sheet = openSheet();
        ASSERT_NE(sheet, nullptr);
        box = sheet->findChild<QLineEdit*>(QStringLiteral("zctrl") + column.mid(4));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), c.shown);
        delete sheet->parentWidget();

        // The mass change: typed into its dialog.
        rawSet(column, QStringLiteral("1"));
        ScriptedAnswerer answers;
        answers.then(fillInMassChange(QLatin1String(c.target), c.typed)).answer(ansYes);
        comUpdateField(QStringLiteral("PERSONEN"), QStringLiteral("KEY"), {5}, false);
        EXPECT_EQ(answers.pending(), 0);
        EXPECT_EQ(rawGet(column), c.stored);
    }
}

// A date typed into a picker of the sheet that does not read is refused in the mass change's
// words where it was typed: at Tab, the focus kept in the picker, and again at OK, the sheet open
// and nothing stored, neither today (a picker ticked from none) nor the day shown before.
TEST_F(UserFieldValues, ADayTypedThatDoesNotReadIsRefusedWhereItWasTypedAndNothingIsStored) {
    struct Case {
        const char* picker;
        bool newPerson;
        const char* column; // its stored value stays
        const char* words;  // the field as the refusal names it
    };
    const Case pickers[] = {
        {"fldGEBURTSTAG", false, "GEBURTSTAG", "Geburtstag"},
        {"fldTODESTAG", false, "TODESTAG", "Todestag"},
        {"zctrl06", false, "FELD06", "Taufe"},
        {"fldGEBURTSTAG", true, nullptr, "Geburtstag"},
    };
    const int persons = count(QStringLiteral("SELECT [KEY] FROM PERSONEN"));
    for (const Case& p : pickers) {
        for (const char* typed :
             {"31.06.1950", "31.04.1920", "29.02.1951", "12.13.1950", "00.03.1950", "12.03.195"}) {
            SCOPED_TRACE(std::string(p.picker) + (p.newPerson ? " new " : " ") + typed);
            const QString before = p.column ? rawGet(QLatin1String(p.column)) : QString();
            if (p.newPerson)
                newPerson(0, 0, QString());
            else
                openPerson(5);
            kivPersonenEigenschaften* sheet = nullptr;
            for (QWidget* form : loadedForms())
                if (auto* found = qobject_cast<kivPersonenEigenschaften*>(form)) sheet = found;
            ASSERT_NE(sheet, nullptr);
            if (p.newPerson) sheet->fldSUCHCODE->setText(QStringLiteral("Neu"));
            auto* picker = sheet->findChild<DatePicker*>(QLatin1String(p.picker));
            ASSERT_NE(picker, nullptr);
            sheet->tbsProperties->setCurrentIndex(
                QLatin1String(p.picker).startsWith(QLatin1String("zctrl")) ? 1 : 0);
            sheet->window()->activateWindow();
            if (picker->isNull()) picker->checkBoxControl()->click();
            picker->editor()->setFocus();
            QTest::keyClick(picker->editor(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(picker->editor(), QLatin1String(typed));
            const QString words =
                QStringLiteral("Der Wert '%1' ist für das Datumsfeld '%2' nicht lesbar. Bitte ein Datum in "
                               "der Form TT.MM.JJJJ eingeben.")
                    .arg(typed, p.words);
            ScriptedAnswerer answers;
            answers.answer(ansOK).answer(ansOK);
            QTest::keyClick(picker->editor(), Qt::Key_Tab);
            EXPECT_TRUE(picker->isAncestorOf(sheet->window()->focusWidget()));
            // From another page: the refusal brings the picker back.
            sheet->tbsProperties->setCurrentIndex(
                QLatin1String(p.picker).startsWith(QLatin1String("zctrl")) ? 0 : 2);
            sheet->cmdOK->click();
            EXPECT_EQ(answers.texts(), QStringList({words, words}));
            EXPECT_TRUE(picker->isVisible());
            EXPECT_TRUE(picker->isAncestorOf(sheet->window()->focusWidget()));
            if (p.column) EXPECT_EQ(rawGet(QLatin1String(p.column)), before);
            EXPECT_EQ(count(QStringLiteral("SELECT [KEY] FROM PERSONEN")), persons);
            for (QWidget* form : loadedForms())
                if (auto* left = qobject_cast<kivPersonenEigenschaften*>(form)) delete left->parentWidget();
        }
    }
}

// A yes/no box ticked or cleared writes the one form the fields write.
TEST_F(UserFieldValues, AYesNoBoxWritesJOrN) {
    for (const char* stored : {"Falsch", "Wahr"}) {
        SCOPED_TRACE(stored);
        rawSet(QStringLiteral("FELD07"), QLatin1String(stored));
        kivPersonenEigenschaften* sheet = openSheet();
        ASSERT_NE(sheet, nullptr);
        sheet->tbsProperties->setCurrentIndex(1);
        auto* box = sheet->findChild<QCheckBox*>(QStringLiteral("zctrl07"));
        ASSERT_NE(box, nullptr);
        box->click();
        sheet->cmdApply->click();
        EXPECT_EQ(rawGet(QStringLiteral("FELD07")),
                  QString::fromLatin1(stored) == "Wahr" ? QStringLiteral("N") : QStringLiteral("J"));
        delete sheet->parentWidget();
    }
}

// The mass change reads what it puts into a user field by the field's declared type, typed,
// copied and by a field function alike: a value the field cannot hold as what it is stops the
// change before anything is written, naming the field.
// BERECHNE stores into a Zahl or Betrag field the number its operands mean, in their decimals and
// every digit, never the binary fraction of a double; a result beyond what it calculates exactly
// is refused with words and nothing is stored.
TEST_F(UserFieldValues, ACalculationStoresTheNumberItsOperandsMean) {
    const QString nines38(38, QLatin1Char('9'));
    const QString twenty = QStringLiteral("12345678901234567890");
    const QString beyond =
        QStringLiteral("Die Massenänderung des Feldes '%1' wurde nicht durchgeführt: Die Funktion BERECHNE "
                       "kann '%2' und '%3' nicht genau rechnen: das Ergebnis hätte mehr als 38 Stellen. Es "
                       "wurde nichts geändert.");
    const struct {
        const char* target; // as the dialog lists it
        const char* column;
        const char* keyword;
        QString a, b;    // in Kurz (FELD01) and Lang (FELD03)
        QString stored;  // the column afterwards ("vorher" when refused)
        QString refusal; // the words that refuse it; blank: stored
    } cases[] = {
        {"Anzahl", "FELD04", "Summe", "0,1", "0,2", "0,3", {}},
        {"Summe", "FELD05", "Summe", "0,1", "0,2", "0,3", {}},
        {"Summe", "FELD05", "Summe", "0,7", "0,1", "0,8", {}},
        {"Summe", "FELD05", "Summe", "1250,505", "0,001", "1250,506", {}},
        {"Anzahl", "FELD04", "Summe", twenty, "0", twenty, {}},
        {"Anzahl", "FELD04", "Addiere", twenty, "0,05", twenty + ",05", {}},
        {"Summe", "FELD05", "Produkt", "1,005", "2", "2,01", {}},
        {"Anzahl", "FELD04", "Multipliziere", "12345678901234567", "1000", "12345678901234567000", {}},
        {"Anzahl", "FELD04", "Summe", nines38, "1", "vorher", beyond.arg("Anzahl", nines38, "1")},
        {"Summe", "FELD05", "Produkt", twenty, twenty, "vorher", beyond.arg("Summe", twenty, twenty)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.keyword) + " " + c.a.toStdString() + " " + c.b.toStdString());
        const QString column = QLatin1String(c.column);
        rawSet(column, QStringLiteral("vorher"));
        rawSet(QStringLiteral("FELD01"), c.a);
        rawSet(QStringLiteral("FELD03"), c.b);
        ScriptedAnswerer answers;
        answers
            .then(
                fillInMassChange(QLatin1String(c.target),
                                 QStringLiteral("=BERECHNE,%1,FELD01,FELD03").arg(QLatin1String(c.keyword))))
            .answer(ansYes);
        if (!c.refusal.isEmpty()) answers.answer(ansOK);
        comUpdateField(QStringLiteral("PERSONEN"), QStringLiteral("KEY"), {5}, false);
        EXPECT_EQ(answers.pending(), 0);
        if (!c.refusal.isEmpty()) EXPECT_EQ(answers.texts().value(answers.texts().size() - 1), c.refusal);
        EXPECT_EQ(rawGet(column), c.stored);
        if (!c.refusal.isEmpty()) continue;
        // The sheet shows what is stored, as its number reader reads it.
        kivPersonenEigenschaften* sheet = openSheet();
        ASSERT_NE(sheet, nullptr);
        auto* box = sheet->findChild<QLineEdit*>(QStringLiteral("zctrl") + column.mid(4));
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->text().remove(QLatin1Char('.')).startsWith(c.stored)) << box->text().toStdString();
        delete sheet->parentWidget();
    }
    // A number another part computed as a double goes in by the digits it shows.
    const struct {
        double computed;
        const char* stored;
    } doubles[] = {{0.1 + 0.2, "0,3"}, {0.7 + 0.1, "0,8"}, {1e20, "100000000000000000000"}, {-0.0, "0"}};
    for (const auto& d : doubles)
        EXPECT_EQ(zusatzfeldValue(zusatzfeldTyp(QStringLiteral("BETRAG")), QStringLiteral("Summe"), 0,
                                  Variant(d.computed), {})
                      .stored.toString(),
                  QLatin1String(d.stored));
}

TEST_F(UserFieldValues, TheMassChangeReadsUserFieldsByTheirDeclaredType) {
    enum How { Typed, Copied, Function };
    struct Case {
        const char* what;
        const char* target; // as the dialog lists it
        const char* column;
        How how;
        QString content; // typed text, copied field, or function
        QString stored;  // the column afterwards, or its value before when refused
        QString refusal; // the words that refuse it; blank: stored
    };
    rawSet(QStringLiteral("MEMO"), seventySeven);
    const QString notDone =
        QStringLiteral("Die Massenänderung des Feldes '%1' wurde nicht durchgeführt: %2 Es "
                       "wurde nichts geändert.");
    const Case cases[] = {
        {"71 typed into TEXT;30", "Kurz", "FELD01", Typed, QString(71, QLatin1Char('c')), "vorher",
         "Der Text für das Feld 'Kurz' ist 71 Zeichen lang: das Feld nimmt höchstens 30 Zeichen auf."},
        {"77 copied into TEXT;30", "Kurz", "FELD01", Copied, "MEMO", "vorher",
         notDone.arg("Kurz", "Der Text für das Feld 'Kurz' ist 77 Zeichen lang: das Feld nimmt höchstens 30 "
                             "Zeichen auf.")},
        {"77 by a function into TEXT;30", "Kurz", "FELD01", Function, "=ERSETZE,MEMO,a,b", "vorher",
         notDone.arg("Kurz", "Der Text für das Feld 'Kurz' ist 77 Zeichen lang: das Feld nimmt höchstens 30 "
                             "Zeichen auf.")},
        {"300 typed into TEXT;100", "Mittel", "FELD02", Typed, threeHundred, "vorher",
         "Der Text für das Feld 'Mittel' ist 300 Zeichen lang: das Feld nimmt höchstens 100 Zeichen auf."},
        {"Zahl typed 2.5", "Anzahl", "FELD04", Typed, "2.5", "vorher",
         "Der Wert '2.5' ist für das Zahlenfeld 'Anzahl' nicht lesbar."},
        {"Zahl by a function 2,x", "Anzahl", "FELD04", Function, "=ERSETZE,FELD05,5,x", "vorher",
         notDone.arg("Anzahl", "Der Wert '2,x' ist für das Zahlenfeld 'Anzahl' nicht lesbar.")},
        {"Betrag typed zwei Euro", "Summe", "FELD05", Typed, "zwei Euro", "2,5",
         "Der Wert 'zwei Euro' ist für das Zahlenfeld 'Summe' nicht lesbar."},
        {"Datum typed 31.02.1950", "Taufe", "FELD06", Typed, "31.02.1950", "vorher",
         "Der Wert '31.02.1950' ist für das Datumsfeld 'Taufe' nicht lesbar. Bitte ein Datum in der Form "
         "TT.MM.JJJJ eingeben."},
        {"Datum typed 12.3.1950", "Taufe", "FELD06", Typed, "12.3.1950", "12.03.1950", {}},
        {"Ja/Nein typed vielleicht", "Getauft", "FELD07", Typed, "vielleicht", "vorher",
         "Der Wert 'vielleicht' ist für das Ja/Nein-Feld 'Getauft' nicht lesbar."},
        {"Ja/Nein typed Ja", "Getauft", "FELD07", Typed, "Ja", "J", {}},
        {"Ja/Nein typed Falsch", "Getauft", "FELD07", Typed, "Falsch", "N", {}},
        {"Ja/Nein copied from KIVRAUM", "Getauft", "FELD07", Copied, "KIVRAUM", "J", {}},
        {"KIVRAUM copied from the sheet's J", "KIVRAUM", "KIVRAUM", Copied, "Getauft", "1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* column : {"FELD01", "FELD02", "FELD04", "FELD06", "FELD07"})
            rawSet(QLatin1String(column), QStringLiteral("vorher"));
        rawSet(QStringLiteral("FELD05"), QStringLiteral("2,5"));
        rawSet(QStringLiteral("FELD07"), QString::fromLatin1(c.column) == "KIVRAUM" ? "J" : "vorher");
        mandantDatabase->Execute(
            QStringLiteral("UPDATE PERSONEN SET KIVRATIEFE = 3, KIVRAUM = ? WHERE KEY = 5"),
            {Variant(QString::fromLatin1(c.column) != "KIVRAUM")}, dao::dbFailOnError);
        const bool refusedInDialog = c.how == Typed && !c.refusal.isEmpty();
        ScriptedAnswerer answers;
        const QString target = QLatin1String(c.target);
        if (refusedInDialog) {
            answers
                .then([&](QDialog* dialog) {
                    fillInMassChange(target, c.content)(dialog);
                    EXPECT_TRUE(dialog->isVisible());
                    static_cast<comUpdateDialog*>(dialog)->cmdCancel->click();
                    return dialog->result();
                })
                .answer(ansOK);
        } else {
            answers
                .then(c.how == Copied ? copyInMassChange(target, c.content)
                                      : fillInMassChange(target, c.content))
                .answer(ansYes);
            if (!c.refusal.isEmpty()) answers.answer(ansOK);
        }
        comUpdateField(QStringLiteral("PERSONEN"), QStringLiteral("KEY"), {5}, false);
        EXPECT_EQ(answers.pending(), 0);
        if (!c.refusal.isEmpty()) EXPECT_EQ(answers.texts().value(answers.texts().size() - 1), c.refusal);
        const QString column = QLatin1String(c.column);
        EXPECT_EQ(rawGet(column == "KIVRAUM" ? QStringLiteral("abs(KIVRAUM)") : column), c.stored);
    }
}

} // namespace
