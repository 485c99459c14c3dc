// The general print settings, their dialog, printer definitions read as settings, the printer
// operations, the printer choice and a print job on the PDF printer.

#include "PrintFixture.h"
#include "support/LogCapture.h"
#include "support/ScriptedAnswerer.h"
#include "support/Widgets.h"

#include "common/comDatabaseHandles.h"
#include "common/comMessage.h"
#include "common/comRegistry.h"
#include "platform/dao/Dao.h"
#include "platform/printer/PrintJob.h"
#include "printing/comPrinterDialog.h"
#include "printing/comPrinterOptionen.h"
#include "printing/comPrinterOptionenDialog.h"
#include "printing/comTDBGridPrinter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextDocument>

using namespace kivra;
using namespace kivra::test;

namespace {

using PrintSettingsTest = PrintFixture;
using PrinterChoice = PrintFixture;

// keysInFile() compares this text with the section header as it stands in the file, so it has to
// stay a name that is written there unescaped.
const QString kSection = QStringLiteral("DrucklistenEinstellungen");

// The printer is a parameter because its default is whichever printer is current; the other values
// are fixed. The same check serves a user without settings and a definition whose columns are
// Null, so both ways of reading must share one set of defaults.
void expectDefaults(const PrintSettings& s, const QString& printer) {
    EXPECT_EQ(s.printerName, printer);
    EXPECT_FALSE(s.printWithoutDialog);
    EXPECT_EQ(s.fontName, QStringLiteral("Arial"));
    EXPECT_EQ(s.fontSizeTitle, 12);
    EXPECT_EQ(s.fontSizeHeading, 9);
    EXPECT_EQ(s.fontSizeData, 8);
    EXPECT_TRUE(s.boldTitle);
    EXPECT_TRUE(s.boldHeading);
    EXPECT_FALSE(s.boldData);
    EXPECT_TRUE(s.underlineTitle);
    EXPECT_FALSE(s.underlineHeading);
    EXPECT_FALSE(s.underlineData);
    EXPECT_EQ(s.linesPerPage, 72);
    EXPECT_EQ(s.marginLeft, 15);
    EXPECT_EQ(s.marginTop, 10);
    EXPECT_EQ(s.spacing, 3);
    EXPECT_EQ(s.paperFormat, 1);
}

// The keys of the section in the order the settings file holds them.
QStringList keysInFile() {
    // The file is read as text, because the order of the keys is what one of the tests checks and
    // reading single settings would not show it. Without a file the list is empty, which counts as
    // "nothing stored".
    QFile file(settingsFilePath(QStringLiteral("Kivra")));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList keys;
    bool inSection = false;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QString l = line.trimmed();
        // Each header line switches the section on or off, so keys of other sections are left out.
        // Key names are percent-encoded with one Latin-1 byte for each umlaut:
        // "Schriftgr%F6%DFeTitel" becomes "SchriftgrößeTitel". Decoding the bytes as UTF-8 would
        // spoil them.
        if (l.startsWith(QLatin1Char('[')))
            inSection = l == QLatin1Char('[') + kSection + QLatin1Char(']');
        else if (inSection && l.contains(QLatin1Char('=')))
            keys << QString::fromLatin1(
                QByteArray::fromPercentEncoding(l.section(QLatin1Char('='), 0, 0).toLatin1()));
    }
    return keys;
}

// A file-dialog step that names the file and accepts.
ScriptedAnswerer::Step chooseFile(const QString& path) {
    // Captured by value: the step runs long after chooseFile() has returned, when a reference to
    // its parameter would no longer be valid.
    return [=](QDialog* d) {
        auto* dialog = qobject_cast<QFileDialog*>(d);
        EXPECT_NE(dialog, nullptr);
        // The cast gives both return statements the type int, without which the lambda's return
        // type could not be deduced. A plain EXPECT does not leave the step, so the return keeps a
        // null dialog from being used below.
        if (!dialog) return static_cast<int>(QDialog::Rejected);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Druckausgabe speichern"));
        // Qt's own file dialog has a field of this name, and filling it acts like typing the path.
        // If the field is not there, selectFile() takes its place.
        if (auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            field->setText(path);
        else
            dialog->selectFile(path);
        // Called through the QDialog pointer because accept() is protected in QFileDialog. The
        // call is virtual, so the file dialog's own handling still runs, and the result is read
        // after it.
        d->accept();
        return dialog->result();
    };
}

} // namespace

TEST_F(PrintSettingsTest, AFreshUserAndABlankPrinterReadTheDefaultsWithTheCurrentPrinter) {
    usePrinters({QStringLiteral("Laser"), QStringLiteral("Tinte")});
    // The second printer is made current, so a default that simply took the first one would be
    // noticed.
    ASSERT_TRUE(setPrinterByName(QStringLiteral("Tinte")));
    expectDefaults(getPrinterOptionen(), QStringLiteral("Tinte"));
    // A name of blanks counts as no name and gives way to the current printer.
    save(kSection, QStringLiteral("Drucker"), QStringLiteral("  "));
    EXPECT_EQ(getPrinterOptionen().printerName, QStringLiteral("Tinte"));
    // Read afresh each time: the current printer and the stored values of now.
    ASSERT_TRUE(setPrinterByName(QStringLiteral("Laser")));
    EXPECT_EQ(getPrinterOptionen().printerName, QStringLiteral("Laser"));
    // A stored name is returned even though no such printer is installed: reading the settings
    // does not check it against the list.
    save(kSection, QStringLiteral("Drucker"), QStringLiteral("Fax"));
    EXPECT_EQ(getPrinterOptionen().printerName, QStringLiteral("Fax"));
}

TEST_F(PrintSettingsTest, StoredValuesReadAsTheirTypeOrElseAsTheDefault) {
    usePrinters({QStringLiteral("Laser")});
    // A number is rounded to a whole one, halves to the even neighbour (8.5 gives 8, 9.5 gives
    // 10), and must then fit 16 bits with sign. So 32767.5 would become 32768 and falls back to
    // the default 15, and 70000 falls back to 72. Text that is no number does the same, while a
    // negative value that fits is kept.
    const struct {
        const char* key;
        const char* stored;
        int expected;
    } numbers[] = {
        {"ZeilenProSeite", "viele", 72}, {"ZeilenProSeite", "70000", 72},  {"ZeilenProSeite", "60", 60},
        {"SchriftgrößeTitel", "8.5", 8}, {"SchriftgrößeTitel", "9.5", 10}, {"SchriftgrößeTitel", "-3", -3},
        {"RandLinks", "32767", 32767},   {"RandLinks", "32767.5", 15},     {"RandLinks", "-32768", -32768},
        {"Papierformat", "2", 2},        {"Papierformat", "Quer", 1},      {"Abstand", "1e1", 10},
    };
    for (const auto& c : numbers) {
        save(kSection, QString::fromUtf8(c.key), QString::fromUtf8(c.stored));
        const PrintSettings s = getPrinterOptionen();
        // Picks the field that belongs to the key. A key without a branch of its own is read as
        // the title's font size, so a table row with a further key needs a branch here.
        const int read = QString::fromUtf8(c.key) == QStringLiteral("ZeilenProSeite") ? s.linesPerPage
                         : QString::fromUtf8(c.key) == QStringLiteral("RandLinks")    ? s.marginLeft
                         : QString::fromUtf8(c.key) == QStringLiteral("Papierformat") ? s.paperFormat
                         : QString::fromUtf8(c.key) == QStringLiteral("Abstand")      ? s.spacing
                                                                                      : s.fontSizeTitle;
        EXPECT_EQ(read, c.expected) << c.key << " = " << c.stored;
    }
    // Numbers count as true unless they are 0, and the English words are read in either letter
    // case. "Ja" is not understood and gives the default, which is false for this flag; the check
    // after the loop uses a flag whose default is true to tell a default from a plain false.
    const struct {
        const char* stored;
        bool expected;
    } flags[] = {{"1", true}, {"0", false}, {"-1", true}, {"True", true}, {"false", false}, {"Ja", false}};
    for (const auto& c : flags) {
        save(kSection, QStringLiteral("SchriftartDatenzeileFett"), QString::fromUtf8(c.stored));
        EXPECT_EQ(getPrinterOptionen().boldData, c.expected) << c.stored;
    }
    // A word in a flag whose default is true keeps true.
    save(kSection, QStringLiteral("SchriftartTitelFett"), QStringLiteral("vielleicht"));
    EXPECT_TRUE(getPrinterOptionen().boldTitle);
}

TEST_F(PrintSettingsTest, NumberBoxesStoreTheirLeadingNumber) {
    // The reader takes the longest number at the start and knows just the point as decimal sign:
    // "9,5" stops at the comma and gives 9, "12 Punkt" gives 12. Text without a leading number, or
    // none at all, gives 0.
    const struct {
        const char* typed;
        double value;
        const char* stored;
    } cases[] = {{"9,5", 9, "9"},    {"8.5", 8.5, "8.5"}, {"9.5", 9.5, "9.5"}, {"abc", 0, "0"},
                 {" -4x", -4, "-4"}, {"+.5", 0.5, "0.5"}, {"", 0, "0"},        {"12 Punkt", 12, "12"}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(numericValueOfText(QString::fromUtf8(c.typed)), c.value) << c.typed;
        // Starts from the expected value and not from the one just read, so an error in reading
        // does not hide one in writing.
        EXPECT_EQ(storedNumberText(c.value), QString::fromUtf8(c.stored)) << c.typed;
    }
}

TEST_F(PrintSettingsTest, TheDialogShowsTheSettingsAndOkStoresEveryControlInOrder) {
    usePrinters({QStringLiteral("Laser"), QStringLiteral("Tinte")});
    // No printer is stored, so the dialog must show the current one. "Tinte" is the second entry,
    // which the check for index 1 relies on.
    ASSERT_TRUE(setPrinterByName(QStringLiteral("Tinte")));
    ScriptedAnswerer answers;
    answers.then([](QDialog* d) {
        EXPECT_EQ(d->objectName(), QStringLiteral("comPrinterOptionenDialog"));
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Allgemeine Drucklisten-Einstellungen"));
        auto* printers = child<QComboBox>(d, "cbPrinter");
        EXPECT_EQ(printers->count(), 2);
        EXPECT_EQ(printers->currentIndex(), 1);
        auto* fonts = child<QComboBox>(d, "cbFont");
        EXPECT_EQ(fonts->currentText(), QStringLiteral("Arial"));
        EXPECT_EQ(child<QLineEdit>(d, "fldTitel")->text(), QStringLiteral("12"));
        EXPECT_TRUE(child<QCheckBox>(d, "chkUL1")->isChecked());
        EXPECT_TRUE(child<QRadioButton>(d, "optHoch")->isChecked());
        EXPECT_TRUE(child<QPushButton>(d, "cmdOK")->isDefault());

        printers->setCurrentIndex(0);
        child<QCheckBox>(d, "chkAuswahl")->setChecked(true);
        child<QLineEdit>(d, "fldTitel")->setText(QStringLiteral("9"));
        // Blanks around a number are allowed, and 8 is stored.
        child<QLineEdit>(d, "fldCaption")->setText(QStringLiteral(" 8 "));
        child<QLineEdit>(d, "fldData")->setText(QStringLiteral("10"));
        // The point groups thousands here, so this is one thousand and is stored without the point
        // as "1000".
        child<QLineEdit>(d, "fldZeilen")->setText(QStringLiteral("1.000"));
        child<QCheckBox>(d, "chkFett3")->setChecked(true);
        child<QCheckBox>(d, "chkUL1")->setChecked(false);
        // Clicked and not merely set, because setChecked() does not raise clicked(). It ends up as
        // "2" under Papierformat.
        QTest::mouseClick(child<QRadioButton>(d, "optQuer"), Qt::LeftButton);
        clickButton(d, "cmdOK");
        return d->result();
    });
    click(QStringLiteral("Einstellungen_Drucklisten"));
    EXPECT_EQ(answers.pending(), 0);

    // The rows stand in the order in which OK must write the keys, so a row must not be moved for
    // tidiness. Settings nobody touched, such as the margins 15 and 10, are listed too: OK writes
    // the defaults shown as stored values. Flags are written as "1" and "0".
    const struct {
        const char* key;
        const char* value;
    } stored[] = {{"Drucker", "Laser"},
                  {"SofortDrucken", "1"},
                  {"Schriftart", "Arial"},
                  {"SchriftgrößeTitel", "9"},
                  {"SchriftgrößeÜberschrift", "8"},
                  {"SchriftgrößeDatenzeile", "10"},
                  {"SchriftartTitelFett", "1"},
                  {"SchriftartÜberschriftFett", "1"},
                  {"SchriftartDatenzeileFett", "1"},
                  {"SchriftartTitelUnterstrichen", "0"},
                  {"SchriftartÜberschriftUnterstrichen", "0"},
                  {"SchriftartDatenzeileUnterstrichen", "0"},
                  {"ZeilenProSeite", "1000"},
                  {"RandLinks", "15"},
                  {"RandOben", "10"},
                  {"Abstand", "3"},
                  {"Papierformat", "2"}};
    QStringList order;
    for (const auto& s : stored) {
        EXPECT_EQ(setting(kSection, QString::fromUtf8(s.key)), QString::fromUtf8(s.value)) << s.key;
        order << QString::fromUtf8(s.key);
    }
    // Comparing the whole list checks the order and also that no further key was written to the
    // section.
    EXPECT_EQ(keysInFile(), order);

    // Reads the stored texts back through the normal reader, so what the dialog writes and what
    // the settings understand are checked against each other.
    const PrintSettings s = getPrinterOptionen();
    EXPECT_EQ(s.fontSizeTitle, 9);
    EXPECT_EQ(s.fontSizeHeading, 8);
    EXPECT_EQ(s.fontSizeData, 10);
    EXPECT_EQ(s.linesPerPage, 1000);
    EXPECT_EQ(s.paperFormat, 2);
    EXPECT_TRUE(s.printWithoutDialog);
    EXPECT_TRUE(s.boldData);
    EXPECT_FALSE(s.underlineTitle);
}

// A number box reads what is typed by the one reader of typed numbers and refuses, in the words
// of every number box (the printer definition's too), what the settings cannot hold as typed: the
// dialog stays, the focus in that box, and nothing is saved in its stead.
TEST_F(PrintSettingsTest, ANumberTheSettingsCannotHoldIsRefusedWhereItWasTyped) {
    usePrinters({QStringLiteral("Laser")});
    // Three kinds of refusal. "10,5" is readable, with the comma as decimal sign, but not whole.
    // "9.5" is not readable, as the point groups thousands: "1.000" passed in the test above. An
    // empty box is unreadable too and not taken as 0. "40000" is whole but beyond 32767.
    const struct {
        const char* box;
        const char* typed;
        const char* words;
    } cases[] = {
        {"fldTitel", "10,5",
         "Der Wert '10,5' ist keine ganze Zahl: das Feld 'Titel' nimmt nur ganze Zahlen auf. Es behält "
         "seinen "
         "bisherigen Wert."},
        {"fldZeilen", "zwei",
         "Der Wert 'zwei' ist für das Zahlenfeld 'Zeilen pro Seite' nicht lesbar. Es behält seinen "
         "bisherigen "
         "Wert."},
        {"fldData", "9.5",
         "Der Wert '9.5' ist für das Zahlenfeld 'Datenzeilen' nicht lesbar. Es behält seinen bisherigen "
         "Wert."},
        {"fldAbstand", "",
         "Der Wert '' ist für das Zahlenfeld 'Abstand' nicht lesbar. Es behält seinen bisherigen Wert."},
        {"fldRandLinks", "40000",
         "Der Wert '40000' liegt außerhalb des Zahlenbereichs des Feldes 'Rand links': es nimmt ganze Zahlen "
         "von -32768 bis 32767 auf."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        // Read before the dialog opens and compared at the end of the round. It does not matter
        // whether the key exists yet, as long as the round leaves it as it was.
        const QString before = setting(kSection, QStringLiteral("SchriftgrößeTitel"));
        ScriptedAnswerer answers;
        answers
            .then([&](QDialog* d) {
                // A valid change in another box. If the boxes were stored one after another while
                // being checked, this 11 would be saved before the faulty box was reached. In the
                // first case the next line replaces it, because the title is itself the faulty
                // box.
                child<QLineEdit>(d, "fldTitel")->setText(QStringLiteral("11"));
                child<QLineEdit>(d, c.box)->setText(QString::fromUtf8(c.typed));
                clickButton(d, "cmdOK");
                EXPECT_TRUE(d->isVisible());
                // The focus must be in the refused box once the message has gone, so the user can
                // correct the number at once.
                EXPECT_EQ(d->focusWidget(), child<QLineEdit>(d, c.box));
                clickButton(d, "cmdAbbrechen");
                return d->result();
            })
            .answer(ansOK);
        click(QStringLiteral("Einstellungen_Drucklisten"));
        EXPECT_EQ(answers.pending(), 0);
        // Text 0 belongs to the dialog; the message raised from within it is text 1.
        EXPECT_EQ(answers.texts().value(1), QString::fromUtf8(c.words));
        EXPECT_EQ(setting(kSection, QStringLiteral("SchriftgrößeTitel")), before);
    }
}

TEST_F(PrintSettingsTest, NamesNoLongerInstalledShowAsStoredAndOkKeepsThem) {
    usePrinters({QStringLiteral("Laser")});
    // Differs from the installed "Laser" in letter case alone and still counts as not installed,
    // since printer names are compared exactly.
    save(kSection, QStringLiteral("Drucker"), QStringLiteral("laser"));
    save(kSection, QStringLiteral("Schriftart"), QStringLiteral("Keine Solche Schrift"));
    ScriptedAnswerer answers;
    answers.then([](QDialog* d) {
        auto* printers = child<QComboBox>(d, "cbPrinter");
        EXPECT_EQ(printers->currentIndex(), -1);
        EXPECT_EQ(printers->currentText(), QStringLiteral("laser"));
        auto* fonts = child<QComboBox>(d, "cbFont");
        EXPECT_EQ(fonts->currentIndex(), -1);
        EXPECT_EQ(fonts->currentText(), QStringLiteral("Keine Solche Schrift"));
        // Each says so, and neither takes a typed text no entry begins with, nor the entry that
        // differs from it only in letter case when the user passes through.
        for (QComboBox* box : {printers, fonts}) {
            // Ctrl+A marks the stored name so that "qx" replaces it, and Tab then leaves the box,
            // the moment at which typed text would be taken over. Matching without regard to case
            // could turn "laser" into "Laser" at that point; the stored names checked at the end
            // show that neither happens.
            EXPECT_TRUE(box->toolTip().contains(QStringLiteral("ist nicht verfügbar")));
            box->setFocus();
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(box, QStringLiteral("qx"));
            QTest::keyClick(box, Qt::Key_Tab);
        }
        clickButton(d, "cmdOK");
        return d->result();
    });
    showPrinterOptionen();
    EXPECT_EQ(setting(kSection, QStringLiteral("Drucker")), QStringLiteral("laser"));
    EXPECT_EQ(setting(kSection, QStringLiteral("Schriftart")), QStringLiteral("Keine Solche Schrift"));
}

TEST_F(PrintSettingsTest, AbbrechenEscapeAndTheCloseBoxStoreNothing) {
    usePrinters({QStringLiteral("Laser")});
    // Three ways out that must behave alike. They are called inside the step, while the dialog is
    // still open.
    const std::function<void(QDialog*)> ends[] = {
        [](QDialog* d) { clickButton(d, "cmdAbbrechen"); },
        [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); },
        [](QDialog* d) { d->close(); },
    };
    for (const auto& end : ends) {
        ScriptedAnswerer answers;
        answers.then([&](QDialog* d) {
            // Something is changed first, so there would be a difference to store if one of the
            // ways out saved by mistake.
            child<QLineEdit>(d, "fldTitel")->setText(QStringLiteral("20"));
            QTest::mouseClick(child<QRadioButton>(d, "optQuer"), Qt::LeftButton);
            end(d);
            return d->result();
        });
        showPrinterOptionen();
        // The section must be missing altogether, not just unchanged: opening the dialog may not
        // write the defaults it shows either.
        EXPECT_TRUE(keysInFile().isEmpty()) << keysInFile().join(QLatin1Char(',')).toStdString();
    }
}

TEST_F(PrintSettingsTest, APrinterDefinitionGivesEveryFieldOfItsRowAndNoneGivesTheGeneralSettings) {
    usePrinters({QStringLiteral("Tinte")});
    // 30 marks the general settings. The definition below has 14, so the title size alone tells
    // which source was read.
    save(kSection, QStringLiteral("SchriftgrößeTitel"), QStringLiteral("30"));
    addPrinterDef(7, QStringLiteral("Breit"));
    // Each value in this row differs from the default, for example 50 lines against 72 and the
    // left margin 20 against 15. A field that was not read from the row would show up at once.
    const PrintSettings s = getPrinterDef(7);
    EXPECT_EQ(s.printerName, QStringLiteral("Laser"));
    EXPECT_TRUE(s.printWithoutDialog);
    EXPECT_EQ(s.fontName, QStringLiteral("Courier"));
    EXPECT_EQ(s.fontSizeTitle, 14);
    EXPECT_EQ(s.fontSizeHeading, 11);
    EXPECT_EQ(s.fontSizeData, 10);
    EXPECT_FALSE(s.boldTitle);
    EXPECT_FALSE(s.boldHeading);
    EXPECT_TRUE(s.boldData);
    EXPECT_FALSE(s.underlineTitle);
    EXPECT_TRUE(s.underlineHeading);
    EXPECT_TRUE(s.underlineData);
    EXPECT_EQ(s.linesPerPage, 50);
    EXPECT_EQ(s.marginLeft, 20);
    EXPECT_EQ(s.marginTop, 25);
    EXPECT_EQ(s.spacing, 5);
    EXPECT_EQ(s.paperFormat, 2);

    // Neither key 0 nor the unknown key 8 is an error; both give the general settings.
    EXPECT_EQ(getPrinterDef(0).fontSizeTitle, 30);
    EXPECT_EQ(getPrinterDef(8).fontSizeTitle, 30);
    globalDatabase->Execute(QStringLiteral("DELETE FROM PRINTDEF WHERE PRINTDEF=7"), dao::dbFailOnError);
    // The same key was read successfully before. Getting 30 now shows that no copy of the deleted
    // row is kept.
    EXPECT_EQ(getPrinterDef(7).fontSizeTitle, 30);
    EXPECT_EQ(getPrinterDef(7).printerName, QStringLiteral("Tinte"));

    // Columns without a value take the field's default, the printer the current one.
    globalDatabase->Execute(
        QStringLiteral("INSERT INTO PRINTDEF (PRINTDEF, NAME, DRUCKEN, BOLD1, BOLD2, BOLD3, "
                       "UNDERLINE1, UNDERLINE2, UNDERLINE3) "
                       "VALUES (9, 'Leer', Null, Null, Null, Null, Null, Null, Null)"),
        dao::dbFailOnError);
    // The general title size is still 30, yet 12 is expected: a column without a value takes the
    // built-in default, not the user's general setting. General settings stand in for a missing
    // row, not for missing columns.
    PrintSettings empty = getPrinterDef(9);
    expectDefaults(empty, QStringLiteral("Tinte"));
}

TEST_F(PrinterChoice, WithoutAnyPrinterNothingCanBeChosen) {
    usePrinters({});
    LogCapture logs;
    // With false the failure goes to the log and the caller gets an empty name; with true, as in
    // the block below, the user sees a message as well.
    EXPECT_EQ(stdPrinter(false), QString());
    EXPECT_EQ(
        logs.generalContaining(QStringLiteral("StdPrinter() Fehler 484: 'Es ist kein Drucker installiert.'"))
            .size(),
        1);
    {
        ScriptedAnswerer answers;
        answers.answer(1);
        EXPECT_EQ(stdPrinter(true), QString());
        EXPECT_EQ(answers.texts().value(0),
                  QStringLiteral("Unerwarteter Laufzeitfehler Nr. 484 in stdPrinter() - "
                                 "\"Es ist kein Drucker installiert.\""));
    }
    EXPECT_FALSE(setPrinterByName(QString()));
    // The settings stay readable without a printer: the name is then empty, and no message is
    // raised.
    EXPECT_EQ(getPrinterOptionen().printerName, QString());

    // The calls above have been logged too. Clearing leaves just what the dialog writes, so one
    // listing of the printers can be expected.
    logs.clear();
    ScriptedAnswerer answers;
    answers.then([](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Drucker wählen..."));
        EXPECT_EQ(child<QListWidget>(d, "lstPrinter")->count(), 0);
        // There is no entry to choose, so OK does nothing and the dialog has to be left by
        // Abbrechen.
        clickButton(d, "cmdOK");
        EXPECT_TRUE(d->isVisible());
        clickButton(d, "cmdAbbrechen");
        return d->result();
    });
    EXPECT_FALSE(showPrinterDialog(QString()));
    EXPECT_EQ(logs.trace().filter(QStringLiteral("GetPrinters()")),
              QStringList{QStringLiteral("GetPrinters() - Anzahl installierter Drucker: 0")});
}

TEST_F(PrinterChoice, NamesCompareExactlyAndTheFirstOfTwoEqualNamesWins) {
    usePrinters({QStringLiteral("Laser"), QStringLiteral("laser"), QStringLiteral("Fax")});
    EXPECT_EQ(stdPrinter(true), QStringLiteral("Laser"));
    // "LASER" equals neither "Laser" nor "laser". The failed choice must leave the current printer
    // as it was, which the next line checks.
    EXPECT_FALSE(setPrinterByName(QStringLiteral("LASER")));
    EXPECT_EQ(stdPrinter(false), QStringLiteral("Laser"));
    EXPECT_TRUE(setPrinterByName(QStringLiteral("laser")));
    EXPECT_EQ(stdPrinter(false), QStringLiteral("laser"));

    LogCapture logs;
    ScriptedAnswerer answers;
    answers.then([](QDialog* d) {
        auto* list = child<QListWidget>(d, "lstPrinter");
        EXPECT_EQ(list->count(), 3);
        EXPECT_TRUE(list->selectedItems().isEmpty());
        clickButton(d, "cmdOK"); // nothing chosen: stays open, says nothing
        EXPECT_TRUE(d->isVisible());
        d->close();
        return d->result();
    });
    // The unknown name preselects nothing, and in particular not the current printer. Closing the
    // dialog then leaves the current printer unchanged.
    EXPECT_FALSE(showPrinterDialog(QStringLiteral("LASER")));
    EXPECT_EQ(stdPrinter(false), QStringLiteral("laser"));
    EXPECT_EQ(logs.trace().filter(QStringLiteral("Drucker")),
              (QStringList{QStringLiteral("GetPrinters() - Anzahl installierter Drucker: 3"),
                           QStringLiteral("- 1. Drucker: Laser"), QStringLiteral("- 2. Drucker: laser"),
                           QStringLiteral("- 3. Drucker: Fax")}));

    // A blank name preselects the current printer; a double click chooses.
    answers.then([](QDialog* d) {
        auto* list = child<QListWidget>(d, "lstPrinter");
        // The current printer is "laser", the second entry. The blank name leads to it, whereas
        // the unknown name above led to none.
        EXPECT_EQ(list->currentRow(), 1);
        QListWidgetItem* fax = list->item(2);
        // Raising the signal by hand does not move the selection as a real double click would, so
        // the item is made current first.
        list->setCurrentItem(fax);
        emit list->itemDoubleClicked(fax);
        return d->result();
    });
    EXPECT_TRUE(showPrinterDialog(QString()));
    EXPECT_EQ(stdPrinter(false), QStringLiteral("Fax"));
}

TEST_F(PrinterChoice, OfTwoPrintersOfOneNameTheFirstIsPreselectedAndChosen) {
    // The two equal names can be told apart only by the file each one writes, which is how the
    // test finds out which was used.
    QList<printer::TestPrinter> two = {{QStringLiteral("Laser"), dataFolder() + QStringLiteral("/eins.pdf")},
                                       {QStringLiteral("Laser"), dataFolder() + QStringLiteral("/zwei.pdf")},
                                       {QStringLiteral("Fax"), dataFolder() + QStringLiteral("/fax.pdf")}};
    printer::installTestPrinters(two);
    // Another printer is made current first. Otherwise the first "Laser" could already be current
    // and the test would pass without the dialog choosing anything.
    ASSERT_TRUE(setPrinterByName(QStringLiteral("Fax")));
    ScriptedAnswerer answers;
    answers.then([](QDialog* d) {
        EXPECT_EQ(child<QListWidget>(d, "lstPrinter")->currentRow(), 0);
        clickButton(d, "cmdOK");
        return d->result();
    });
    EXPECT_TRUE(showPrinterDialog(QStringLiteral("Laser")));
    // No printer is named here: the job goes to the current one, which the dialog has just set.
    auto job = startPrintJob(1, QStringLiteral("Test"));
    ASSERT_TRUE(job);
    job->print(QStringLiteral("Erster"));
    EXPECT_TRUE(job->endDoc());
    EXPECT_TRUE(QFile::exists(dataFolder() + QStringLiteral("/eins.pdf")));
    EXPECT_FALSE(QFile::exists(dataFolder() + QStringLiteral("/zwei.pdf")));
}

TEST_F(PrinterChoice, TheSystemCollectionEndsWithThePdfPrinter) {
    // From here on the names come from the machine the test runs on. That is why only the last
    // entry is compared with a fixed name, and the standard printer is merely required to be in
    // the list.
    printer::removeTestPrinters();
    const QStringList names = printer::printerNames();
    ASSERT_FALSE(names.isEmpty());
    EXPECT_EQ(names.last(), QStringLiteral("PDF-Datei"));
    EXPECT_TRUE(names.contains(stdPrinter(false)));
}

TEST_F(PrinterChoice, AJobOnThePdfPrinterWritesTheFileTheUserChose) {
    printer::installTestPrinters({{QStringLiteral("PDF-Datei"), QString()}});
    const QString path = dataFolder() + QStringLiteral("/Liste.pdf");
    {
        // A cancelled file dialog prints nothing.
        ScriptedAnswerer answers;
        // Without a chosen file there is no job object, so callers have to test the result before
        // they print.
        answers.reject();
        EXPECT_FALSE(startPrintJob(1, QStringLiteral("Liste")));
    }
    ScriptedAnswerer answers;
    answers.then(chooseFile(path)).answer(6);
    auto job = startPrintJob(2, QStringLiteral("Liste"));
    ASSERT_TRUE(job) << answers.texts().join(QLatin1Char('|')).toStdString();
    // Positions and sizes are in millimetres. Format 2 turns the sheet, so the long side of A4,
    // 297, is the width.
    EXPECT_GT(job->width(), job->height()); // landscape A4
    EXPECT_NEAR(job->width(), 297, 0.5);
    job->setFont(QStringLiteral("Arial"), 12, true, false);
    job->setCurrentX(20);
    job->setCurrentY(20);
    // With false the line stays open and the position moves on behind the text. The next call
    // leaves it out, continues on the same line and then ends it.
    job->print(QStringLiteral("Müller"), false);
    EXPECT_GT(job->currentX(), 20);
    job->print(QStringLiteral(" und Söhne"));
    // A finished line returns to 0, not to the 20 set before the first piece. Code that prints
    // with a left margin has to set the position again for each line.
    EXPECT_EQ(job->currentX(), 0);
    EXPECT_GT(job->currentY(), 20);
    EXPECT_TRUE(job->endDoc());
    // The file can be read only after endDoc() has completed it. The two pieces must come out as
    // one line of text, with the umlauts intact.
    const QString text = pdfText(path);
    EXPECT_TRUE(text.contains(QStringLiteral("Müller und Söhne"))) << text.toStdString();
}

namespace {

// The size of a PDF's first page in points, as pdfinfo reads it ("" when it cannot).
QString pdfPageSize(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    // A missing program, a wait of more than 30 seconds and an exit code other than 0 all give an
    // empty text. The size check then fails with a blank value.
    if (!p.waitForFinished(30000) || p.exitCode() != 0) return QString();
    // "Page size:" has ten characters, so mid(10) leaves the value, and simplified() removes the
    // padding before it. Text may follow the measures, which is why the callers compare the
    // beginning.
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("Page size:"))) return line.mid(10).simplified();
    return QString();
}

} // namespace

// The print system takes no begun job back: a system printer's job is drawn on the printer's own
// page into a private file that reaches the queue whole, once, at the job's end, and never when
// the job is thrown away, left unended or refused; no case leaves a file behind.
TEST_F(PrinterChoice, ASystemPrintersJobReachesItsQueueWholeOrNotAtAll) {
    printer::installTestPrinters({{QStringLiteral("Laser"), QString(), true}});
    // What becomes of the job in each round. The last is not a stage of a job but the other way to
    // print, which takes a whole text document in a single call.
    enum End { Whole, Aborted, LeftUnended, Refused, TextDocument };
    const struct {
        const char* row;
        End end;
    } rows[] = {{"ended", Whole},
                {"thrown away", Aborted},
                {"left by its caller", LeftUnended},
                {"refused by the print system", Refused},
                {"a text document", TextDocument}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.row);
        // A new queue for each round, set up before the job begins, so files and jobs of an
        // earlier round cannot be counted again. The text given to it is the reason with which it
        // refuses.
        PrintQueueCapture queue(row.end == Refused ? QStringLiteral("Der Drucker nimmt keine Aufträge an.")
                                                   : QString());
        QString reason;
        bool ended = false;
        if (row.end == TextDocument) {
            QTextDocument document(QStringLiteral("Ein Brief an die Familie"));
            ended = printer::PrintJob::printDocument(document, QStringLiteral("Brief"), QString(), &reason);
        } else {
            // The job lives in this block alone. In the round that neither ends nor aborts it,
            // leaving the block is what discards it, so the checks for leftover files and queued
            // jobs have to stay behind the closing brace.
            auto job = printer::PrintJob::open(2, QStringLiteral("Liste"), QString(), &reason);
            ASSERT_TRUE(job) << reason.toStdString();
            // Its file is held in the temporary folder, by no name.
            EXPECT_FALSE(queue.leftovers().isEmpty());
            // The printer's own page: US Letter on its side, within its margins.
            EXPECT_NEAR(job->width(), 279.4 - 12.7, 0.1);
            EXPECT_NEAR(job->height(), 215.9 - 12.7, 0.1);
            job->print(QStringLiteral("Erste Seite"));
            job->newPage();
            job->print(QStringLiteral("Zweite Seite"));
            // The refused round ends its job in the normal way too: a refusal shows when the
            // finished file is handed over, not when the job is opened.
            if (row.end == Whole || row.end == Refused) ended = job->endDoc(&reason);
            if (row.end == Aborted) job->abort();
        }
        EXPECT_EQ(queue.leftovers(), QStringList());
        const QList<PrintQueueCapture::Job> jobs = queue.jobs();
        // The words of the print system are passed on after a sentence that names the printer, so
        // the user learns both which printer refused and why.
        if (row.end == Refused) {
            EXPECT_FALSE(ended);
            EXPECT_EQ(reason,
                      QStringLiteral("Der Druckauftrag für den Drucker 'Laser' wurde nicht angenommen: "
                                     "Der Drucker nimmt keine Aufträge an."));
        }
        // For the aborted, unended and refused jobs the queue must have received nothing at all,
        // not even the pages already drawn.
        if (row.end != Whole && row.end != TextDocument) {
            EXPECT_TRUE(jobs.isEmpty());
            continue;
        }
        EXPECT_TRUE(ended) << reason.toStdString();
        ASSERT_EQ(jobs.size(), 1);
        EXPECT_EQ(jobs[0].printer, QStringLiteral("Laser"));
        // A PDF ends with this marker, so finding it shows that the file was complete when it was
        // handed over. Trimming removes the line break that may follow it.
        EXPECT_TRUE(jobs[0].pdf.trimmed().endsWith("%%EOF"));
        const QString path = PrintQueueCapture::saved(jobs[0], QStringLiteral("gedruckt.pdf"));
        const QList<PdfWord> words = pdfWords(path);
        if (row.end == TextDocument) {
            EXPECT_EQ(jobs[0].title, QStringLiteral("Brief"));
            EXPECT_EQ(pdfPageCount(words), 1);
            EXPECT_EQ(pdfLines(words, 1).value(0).text, QStringLiteral("Ein Brief an die Familie"));
            // 612 by 792 points is 8.5 by 11 inches at 72 points to the inch: US Letter upright,
            // the printer's own paper.
            EXPECT_TRUE(pdfPageSize(path).startsWith(QStringLiteral("612 x 792 pts")))
                << pdfPageSize(path).toStdString();
            continue;
        }
        EXPECT_EQ(jobs[0].title, QStringLiteral("Liste"));
        // Both pages must arrive in the one job counted above, in the order in which they were
        // printed.
        ASSERT_EQ(pdfPageCount(words), 2);
        EXPECT_EQ(pdfLines(words, 1).value(0).text, QStringLiteral("Erste Seite"));
        EXPECT_EQ(pdfLines(words, 2).value(0).text, QStringLiteral("Zweite Seite"));
        // The job was opened with format 2, so the sheet is the same Letter paper on its side. The
        // full page is measured here, while width() and height() above give the area within the
        // margins.
        EXPECT_TRUE(pdfPageSize(path).startsWith(QStringLiteral("792 x 612 pts")))
            << pdfPageSize(path).toStdString();
    }
}
