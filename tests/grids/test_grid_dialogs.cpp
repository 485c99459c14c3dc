// The three settings dialogs of a main list over a real settings file and a recordset of a real
// database: what they show for the stored keys, what OK writes back, and that every other way out
// writes nothing.

#include "common/comForms.h"
#include "common/comHooks.h"
#include "common/comRegistry.h"
#include "grids/comGridDialogParts.h"
#include "grids/comTDBGridLayout.h"
#include "grids/comTDBGridOptionen2Dialog.h"
#include "grids/comTDBGridOptionenDialog.h"
#include "grids/comTDBGridSpaltenDefDialog.h"
#include "support/DbFixture.h"
#include "support/ScriptedAnswerer.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace kivra;

namespace {

// Seeds keys of one list section with store(), opens a dialog through Shown or through the
// comTDBGridLayout openers, works its widgets and reads the same section back with stored() and
// exists(). Tests that open a dialog twice on one section depend on the order: the second opening
// sees what the first OK wrote. Tests on an empty section need it to hold no keys when they begin,
// since they take what they see as the dialog's own defaults.
const QString kApp = QStringLiteral("Kivra");
const QString kList = QStringLiteral("Testliste");
// Passed as the default on reading, so this text comes back for an absent key and for a stored
// empty text alike. Only exists() tells those two apart.
const QString kMissing = QStringLiteral("<fehlt>");

void store(const QString& key, const QString& value) {
    SaveSetting(kApp, kList, key, value);
}

QString stored(const QString& key) {
    return GetSetting(kApp, kList, key, kMissing);
}

// Whether the key exists at all, a stored empty text included (which reads as any default).
bool exists(const QString& key) {
    // Must name the same file and group that SaveSetting writes for kApp and kList, otherwise the
    // checks for absent keys would pass without proving anything.
    QSettings file(settingsFilePath(kApp), QSettings::IniFormat);
    file.beginGroup(kList);
    return file.contains(key);
}

// Checks presence and value separately, because a value of "" can be told from an absent key only
// by both together. Keys and values are read as UTF-8, which the umlaut in ZeileGrün needs. A
// mismatch doesn't end the loop, so one run reports each wrong key by name.
void expectStored(std::initializer_list<std::pair<const char*, const char*>> keys) {
    for (const auto& [key, value] : keys) {
        const QString name = QString::fromUtf8(key);
        EXPECT_TRUE(exists(name)) << key;
        // An expected "" means the key is there but empty, and such a key reads as the default.
        // For MarkierteZeile:Hintergrund the comparison is therefore against <fehlt>, after
        // exists() has shown the key is present.
        const QString expected = *value ? QString::fromUtf8(value) : kMissing;
        EXPECT_EQ(stored(name), expected) << key;
    }
}

// Gives each call a new database file, liste1.mdb, liste2.mdb and so on, so a call doesn't meet
// the table of an earlier one. The static pointer keeps the latest database referenced after the
// return, and the next call replaces it. The field order matters to tests that look at list
// positions: KEY is 0 and GEBURTSTAG is 2.
dao::RecordsetPtr personsRecordset() {
    static int files = 0;
    static dao::DatabasePtr db;
    db = test::createTestDatabase(QStringLiteral("liste%1.mdb").arg(++files));
    test::makeTable(db, QStringLiteral("PERSONEN"),
                    {{"KEY", dao::dbLong},
                     {"NAME", dao::dbText, 30},
                     {"GEBURTSTAG", dao::dbDate},
                     {"KIVRAUM", dao::dbBoolean},
                     {"BETRAG", dao::dbDouble},
                     {"NOTIZ", dao::dbMemo},
                     {"KZ", dao::dbText, 5}});
    return db->OpenRecordset(QStringLiteral("SELECT * FROM PERSONEN"));
}

// Holds a dialog that is open without being modal, so a test can work its widgets line by line.
// The second-stage constructor() has to run before show(). The dialog is destroyed with this
// object, which is why tests that reopen a dialog put each opening in a block of its own.
template <typename Dialog> struct Shown {
    template <typename... Args> explicit Shown(Args&&... args) {
        dialog.constructor(std::forward<Args>(args)...);
        dialog.show();
        // Delivers the events that showing has posted, so the expectations meet a dialog that has
        // settled.
        QApplication::processEvents();
    }
    Dialog dialog;
    Dialog* operator->() { return &dialog; }
};

using Optionen = Shown<comTDBGridOptionenDialog>;
using Optionen2 = Shown<comTDBGridOptionen2Dialog>;
using SpaltenDef = Shown<comTDBGridSpaltenDefDialog>;

// Stands in for typing and leaving a field without moving the focus. setText() emits neither
// textEdited nor editingFinished, so both are emitted by hand, in the order a user would cause
// them. setText() also passes by any validator, which lets a test hand in text that couldn't be
// typed.
void leave(QLineEdit* field, const QString& text) {
    field->setText(text);
    emit field->textEdited(text);
    emit field->editingFinished();
}

// Reads the colour a field is painted on. The fldBack fields serve as samples of their line, so
// their palette carries the line's background and, through textColour(), its text colour too.
QColor base(QLineEdit* field) {
    return field->palette().color(QPalette::Base);
}
QColor textColour(QLineEdit* field) {
    return field->palette().color(QPalette::Text);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Listen-Einstellungen: Allgemein
// ---------------------------------------------------------------------------------------------

TEST(GridOptionenDialog, AnEmptySectionShowsTheDefaultsAndOkStoresEveryKey) {
    // With no key stored, what the widgets show here are the defaults. The colour lines are
    // indexed 0 Filterbar, 1 Zeile1, 2 Zeile2, 3 ZeileHighlight, 4 ZeileBlau, 5 ZeileRot, 6
    // ZeileGelb, 7 ZeileGrün, 8 MarkierteZeile; the later tests of this dialog use the same
    // numbers.
    Optionen d(kList, personsRecordset());
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Listen-Einstellungen"));
    EXPECT_EQ(d->fldNAME->text(), kList);
    EXPECT_EQ(d->fldLayout->currentText(), QStringLiteral("flach"));
    EXPECT_EQ(d->fldTooltips->currentText(), QStringLiteral("ja (in der Zelle)"));
    for (QCheckBox* box :
         {d->chkRahmen, d->chkZeilenlinien, d->chkSpaltenlinien, d->chkZeilenfarben, d->chkZellenfarben,
          d->chkZeilenfarbenWechselnd, d->chkMehrfachauswahl, d->chkScrollAutomatik})
        EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
    EXPECT_FALSE(d->chkFilterbar->isChecked());
    // Checked and locked, because row lines are on by default and force column lines on.
    EXPECT_FALSE(d->chkSpaltenlinien->isEnabled());
    // The first five boxes are on and the last three off, which OK writes below as the mask
    // 11111000.
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(d->chkToolbar[static_cast<size_t>(k)]->isChecked(), k < 5) << k;
    // The samples of the styles bold by default.
    for (int i : {3, 5, 7})
        EXPECT_TRUE(d->fldBack[static_cast<size_t>(i)]->font().bold()) << i;
    EXPECT_FALSE(d->fldBack[4]->font().bold());
    for (int i : {4, 5, 7, 8})
        EXPECT_EQ(d->fldBack[static_cast<size_t>(i)]->text(), QStringLiteral("FFFFFF")) << i;
    // A dialog counts as cancelled from the start and only OK changes that, so closing it by
    // another route needs no code to mark it.
    EXPECT_TRUE(d->wasCanceled());
    // Reading wrote nothing.
    EXPECT_FALSE(exists(QStringLiteral("Erscheinung")));

    // click() runs the handler before it returns, so the flag, the visibility and the stored keys
    // can be checked at once.
    d->cmdOK->click();
    EXPECT_FALSE(d->wasCanceled());
    EXPECT_FALSE(d->isVisible());
    expectStored({{"Erscheinung", "0"},
                  {"Rahmen", "Ja"},
                  {"Filterbar", "Nein"},
                  {"Zeilenlinien", "Ja"},
                  {"Spaltenlinien", "Ja"},
                  {"Zeilenfarben", "Ja"},
                  {"Zeilenfarben abwechselnd", "Ja"},
                  {"Zellenfarben", "Ja"},
                  {"Zellentooltips", "1"},
                  {"Mehrfachauswahl", "Ja"},
                  {"Scroll-Automatik", "Ja"},
                  {"Toolbar", "11111000"},
                  {"Filterbar:Hintergrund", "EEEEEE"},
                  {"Filterbar:Schriftfarbe", "000000"},
                  {"Zeile1:Hintergrund", "FFFFFF"},
                  {"Zeile1:Schriftfarbe", "000000"},
                  {"Zeile2:Hintergrund", "F3F3EB"},
                  {"Zeile2:Schriftfarbe", "000000"},
                  {"MarkierteZeile:Hintergrund", ""},
                  {"MarkierteZeile:Schriftfarbe", "FFFFFF"},
                  {"ZeileHighlight:Hintergrund", "DDDDDD"},
                  {"ZeileHighlight:Schriftfarbe", "0000FF"},
                  {"ZeileHighlight:Kursiv", "Nein"},
                  {"ZeileHighlight:Fett", "Ja"},
                  {"ZeileBlau:Hintergrund", ""},
                  {"ZeileBlau:Fett", "Nein"},
                  {"ZeileRot:Hintergrund", ""},
                  {"ZeileRot:Schriftfarbe", "CC0000"},
                  {"ZeileRot:Fett", "Ja"},
                  {"ZeileGelb:Hintergrund", "666666"},
                  {"ZeileGelb:Schriftfarbe", "FFFF00"},
                  {"ZeileGrün:Hintergrund", ""},
                  {"ZeileGrün:Schriftfarbe", "00A800"},
                  {"ZeileGrün:Fett", "Ja"}});
    // Empty rule rows leave no key behind, not even an empty one.
    for (int k = 1; k <= 9; ++k)
        EXPECT_FALSE(exists(QStringLiteral("RowMark%1").arg(k))) << k;
}

// The toolbar setting may be a word or a mask with one digit per box. 3D and flach turn on all
// eight, Mini the first five, ohne and Nein none. A short mask is filled up with zeros on the
// right: 101 becomes 10100000.
TEST(GridOptionenDialog, ToolbarWordsAndMasksLoadAndOkWritesEightCharacters) {
    const struct {
        const char* stored;
        const char* boxes;
    } cases[] = {{"3D", "11111111"},       {"flach", "11111111"}, {"Mini", "11111000"}, {"ohne", "00000000"},
                 {"10100000", "10100000"}, {"101", "10100000"},   {"Nein", "00000000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Each round overwrites the key before a new dialog reads it, so the mask the previous OK
        // wrote doesn't carry over.
        store(QStringLiteral("Toolbar"), QString::fromUtf8(c.stored));
        Optionen d(kList, dao::RecordsetPtr());
        QString shown;
        for (QCheckBox* box : d->chkToolbar)
            shown += box->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
        EXPECT_EQ(shown, QString::fromUtf8(c.boxes));
        d->cmdOK->click();
        // OK replaces the word by its mask: a stored Mini comes back as 11111000.
        EXPECT_EQ(stored(QStringLiteral("Toolbar")), QString::fromUtf8(c.boxes));
    }
}

// Only the exact spellings Ja and Nein count; another spelling gives the key's default. Rahmen and
// Filterbar are stored in lower case with the opposite meaning of their defaults, so a reader that
// ignored case would fail on both.
TEST(GridOptionenDialog, YesNoKeysReadExactlyAndRowLinesForceColumnLines) {
    store(QStringLiteral("Zeilenlinien"), QStringLiteral("Ja"));
    store(QStringLiteral("Spaltenlinien"), QStringLiteral("Nein"));
    store(QStringLiteral("Rahmen"), QStringLiteral("nein"));  // yes under the default yes
    store(QStringLiteral("Filterbar"), QStringLiteral("ja")); // no under the default no
    Optionen d(kList, dao::RecordsetPtr());
    EXPECT_TRUE(d->chkZeilenlinien->isChecked());
    // Stored as Nein, but shown checked because the row lines are on. The stored value is
    // overruled at loading, not just at a click.
    EXPECT_TRUE(d->chkSpaltenlinien->isChecked());
    EXPECT_FALSE(d->chkSpaltenlinien->isEnabled());
    EXPECT_TRUE(d->chkRahmen->isChecked());
    EXPECT_FALSE(d->chkFilterbar->isChecked());
    // Row lines off: column lines free again, keeping their state.
    d->chkZeilenlinien->click();
    EXPECT_TRUE(d->chkSpaltenlinien->isEnabled());
    EXPECT_TRUE(d->chkSpaltenlinien->isChecked());
    // Turning the row lines on again brings the forced state back, so OK stores Ja for the column
    // lines although the section held Nein.
    d->chkZeilenlinien->click();
    d->cmdOK->click();
    EXPECT_EQ(stored(QStringLiteral("Zeilenlinien")), QStringLiteral("Ja"));
    EXPECT_EQ(stored(QStringLiteral("Spaltenlinien")), QStringLiteral("Ja"));
    EXPECT_EQ(stored(QStringLiteral("Rahmen")), QStringLiteral("Ja"));
    EXPECT_EQ(stored(QStringLiteral("Filterbar")), QStringLiteral("Nein"));
}

// A value no entry has is not lost to "-1": OK gives back what was read.
TEST(GridOptionenDialog, AnUnmatchedAppearanceOrTipModeIsWrittenBackAsRead) {
    // Neither value belongs to an entry of its list, so both lists open with nothing selected. The
    // value read has to be kept beside the list, since index -1 can't reproduce it.
    store(QStringLiteral("Erscheinung"), QStringLiteral("5"));
    store(QStringLiteral("Zellentooltips"), QStringLiteral("x"));
    {
        Optionen d(kList, dao::RecordsetPtr());
        EXPECT_EQ(d->fldLayout->currentIndex(), -1);
        EXPECT_EQ(d->fldTooltips->currentIndex(), -1);
        d->cmdOK->click();
    }
    EXPECT_EQ(stored(QStringLiteral("Erscheinung")), QStringLiteral("5"));
    EXPECT_EQ(stored(QStringLiteral("Zellentooltips")), QStringLiteral("x"));
    // The one-page dialog keeps the same rule, and key by key: Zellentooltips gets a choice and is
    // written as 2, while the untouched Erscheinung stays 5.
    Optionen2 d(kList, dao::RecordsetPtr());
    EXPECT_EQ(d->fldLayout->currentIndex(), -1);
    d->fldTooltips->setCurrentIndex(2);
    d->cmdOK->click();
    EXPECT_EQ(stored(QStringLiteral("Erscheinung")), QStringLiteral("5"));
    EXPECT_EQ(stored(QStringLiteral("Zellentooltips")), QStringLiteral("2"));
}

// ---------------------------------------------------------------------------------------------
// Zeilenmarkierungen
// ---------------------------------------------------------------------------------------------

TEST(GridOptionenDialog, RulesLoadIntoTheirRowsAndOkStoresThemWithoutGaps) {
    // A rule is field, length, operator, value and style, parted by |, and RowMark n fills row n -
    // 1. Operator and style may be stored in more than one form: gleich selects the entry with the
    // sign =, and the style 4 selects Rot. RowMark5 is blank and RowMark9 names no field, so
    // neither counts as a rule.
    store(QStringLiteral("RowMark1"), QStringLiteral("NAME|3|gleich|Abc|4"));
    store(QStringLiteral("RowMark3"), QStringLiteral("FEHLT|  |=|x|Rot"));
    store(QStringLiteral("RowMark5"), QStringLiteral("   "));
    store(QStringLiteral("RowMark9"), QStringLiteral("|||ohne Feld|Fett"));
    {
        Optionen d(kList, personsRecordset());
        EXPECT_EQ(d->fldFeld[0]->currentText(), QStringLiteral("NAME"));
        EXPECT_EQ(d->fldOperator[0]->currentText(), QStringLiteral("=  (gleich)"));
        EXPECT_EQ(d->fldWert[0]->currentText(), QStringLiteral("Abc"));
        EXPECT_EQ(d->fldFarbe[0]->currentText(), QStringLiteral("Rot"));
        EXPECT_EQ(d->fldFeld[1]->currentIndex(), -1);
        // A field the recordset lacks stays the row's field.
        EXPECT_EQ(d->fldFeld[2]->currentText(), QStringLiteral("FEHLT"));
        // The unknown name is added to the list of its own row only, so the other rows don't offer
        // a field the recordset lacks.
        EXPECT_EQ(d->fldFeld[1]->findText(QStringLiteral("FEHLT")), -1);
        EXPECT_EQ(d->fldFeld[8]->currentIndex(), -1);
        // The list follows the recordset's field order with no blank entry in front, so the third
        // field is at index 2.
        EXPECT_EQ(d->fldFeld[0]->itemText(2), QStringLiteral("GEBURTSTAG"));
        d->cmdOK->click();
    }
    // Untouched rows go back as stored, renumbered.
    EXPECT_EQ(stored(QStringLiteral("RowMark1")), QStringLiteral("NAME|3|gleich|Abc|4"));
    // RowMark3 moves up to 2 with its blanks and its sign intact, because the row is written from
    // the text it was read from and not put together again from the widgets.
    EXPECT_EQ(stored(QStringLiteral("RowMark2")), QStringLiteral("FEHLT|  |=|x|Rot"));
    // OK also removes the numbers no longer used. Without that the old RowMark3 would be read
    // again next time as a second copy of the rule.
    for (int k = 3; k <= 9; ++k)
        EXPECT_FALSE(exists(QStringLiteral("RowMark%1").arg(k))) << k;

    {
        // Opens on the renumbered rules, so NAME is now in row 0 and FEHLT in row 1.
        Optionen d(kList, personsRecordset());
        // An edited row keeps its length and writes the operator's sign and the style's name.
        d->fldWert[0]->setEditText(QStringLiteral("Neu"));
        // A new row with a field only; the Delete key clears the second.
        d->fldFeld[4]->setCurrentIndex(d->fldFeld[4]->findText(QStringLiteral("GEBURTSTAG")));
        d->fldFeld[1]->setFocus();
        QTest::keyClick(d->fldFeld[1], Qt::Key_Delete);
        // Without a field the row is no rule any more, whatever its other parts hold. That is why
        // GEBURTSTAG from row 4 ends up as RowMark2 below.
        EXPECT_EQ(d->fldFeld[1]->currentIndex(), -1);
        d->cmdOK->click();
    }
    // Editing the value alone rewrites the whole row: gleich turns into =, and 4 into Rot, while
    // the length 3 is kept.
    EXPECT_EQ(stored(QStringLiteral("RowMark1")), QStringLiteral("NAME|3|=|Neu|Rot"));
    // Empty parts keep their separators, four for five parts, so each part stays at its place when
    // the rule is read.
    EXPECT_EQ(stored(QStringLiteral("RowMark2")), QStringLiteral("GEBURTSTAG||||"));
    EXPECT_FALSE(exists(QStringLiteral("RowMark3")));
}

// A | inside a value would split the stored rule in the wrong place and push the style out of
// position. The test has to send keys, because text set by a call doesn't pass through the check
// on typing.
TEST(GridOptionenDialog, ARuleValueRefusesTheSeparator) {
    Optionen d(kList, personsRecordset());
    d->tbsOptions->setCurrentIndex(1);
    EXPECT_TRUE(d->tabControl[1]->isVisible());
    // The page in the background is disabled as well as out of view. Tests that click on another
    // page must therefore switch to it first.
    EXPECT_FALSE(d->tabControl[0]->isEnabled());
    d->fldWert[0]->setFocus();
    QTest::keyClicks(d->fldWert[0]->lineEdit(), QStringLiteral("a|b"));
    EXPECT_EQ(d->fldWert[0]->currentText(), QStringLiteral("ab"));
}

// ---------------------------------------------------------------------------------------------
// Farben
// ---------------------------------------------------------------------------------------------

TEST(GridOptionenDialog, LeavingAColourFieldCompletesItsCode) {
    Optionen d(kList, dao::RecordsetPtr());
    // A short code is filled from the left, with F for a background and 0 for a text colour: ab
    // becomes FFFFAB or 0000AB. Of seven digits the last six stay, so 1234567 becomes 234567. An
    // empty field becomes white or black, and letters are put in upper case.
    const struct {
        int line;
        bool background;
        const char* typed;
        const char* shown;
    } cases[] = {{0, true, "ab", "FFFFAB"}, {0, false, "ab", "0000AB"}, {6, true, "1234567", "234567"},
                 {6, false, "", "000000"},  {3, true, "", "FFFFFF"},    {3, true, "00ff00", "00FF00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        QLineEdit* field =
            c.background ? d->fldBack[static_cast<size_t>(c.line)] : d->fldColor[static_cast<size_t>(c.line)];
        leave(field, QString::fromUtf8(c.typed));
        EXPECT_EQ(field->text(), QString::fromUtf8(c.shown));
    }
    // The sample follows: line 3 green on its own background.
    EXPECT_EQ(base(d->fldBack[3]), QColor(0, 255, 0));
    EXPECT_EQ(textColour(d->fldBack[6]), QColor(0, 0, 0));
    // Only hexadecimal digits can be typed.
    d->tbsOptions->setCurrentIndex(2);
    // Emptied first, so that what the field holds afterwards is just what the typing let through:
    // g and Z are dropped from 1g2Z3.
    d->fldColor[1]->clear();
    QTest::keyClicks(d->fldColor[1], QStringLiteral("1g2Z3"));
    EXPECT_EQ(d->fldColor[1]->text(), QStringLiteral("123"));
}

// Alternating needs two rows that look different. Both have the default text colour 000000, so
// setting the second background to the first one's FFFFFF makes them equal.
TEST(GridOptionenDialog, EqualRowColoursSwitchAlternatingOff) {
    store(QStringLiteral("Zeile2:Hintergrund"), QStringLiteral("FFFFFF"));
    store(QStringLiteral("Zeilenfarben abwechselnd"), QStringLiteral("Ja"));
    Optionen d(kList, dao::RecordsetPtr());
    // At the opening: disabled, its check kept.
    EXPECT_FALSE(d->chkZeilenfarbenWechselnd->isEnabled());
    EXPECT_TRUE(d->chkZeilenfarbenWechselnd->isChecked());
    // The second row now differs from the first, which frees the box.
    leave(d->fldBack[2], QStringLiteral("EEEEEE"));
    EXPECT_TRUE(d->chkZeilenfarbenWechselnd->isEnabled());
    EXPECT_TRUE(d->chkZeilenfarbenWechselnd->isChecked());
    leave(d->fldBack[1], QStringLiteral("EEEEEE"));
    EXPECT_FALSE(d->chkZeilenfarbenWechselnd->isEnabled());
    // When an edit makes the rows equal, the check is taken away, unlike at the opening, where it
    // is kept.
    EXPECT_FALSE(d->chkZeilenfarbenWechselnd->isChecked());
}

// A background that stood for "none of its own" stays none unless the user changes it; Highlight
// and Gelb keep their colour even where it equals the first row's.
TEST(GridOptionenDialog, BlankBackgroundsStayBlankAndStyleColoursStayTheirs) {
    // White written out in the key is a background of its own, unlike the missing key of
    // ZeileBlau. OK has to write FFFFFF for the one and an empty text for the other.
    store(QStringLiteral("ZeileRot:Hintergrund"), QStringLiteral("FFFFFF"));
    // Shown as black but written back as XYZ at the end, because the field isn't edited or left in
    // this test.
    store(QStringLiteral("Zeile1:Schriftfarbe"), QStringLiteral("XYZ"));
    {
        Optionen d(kList, dao::RecordsetPtr());
        // A code that is not hexadecimal is black.
        EXPECT_EQ(textColour(d->fldBack[1]), QColor(Qt::black));
        leave(d->fldBack[1], QStringLiteral("EEEEEE"));
        leave(d->fldBack[3], QStringLiteral("EEEEEE"));
        leave(d->fldBack[6], QStringLiteral("EEEEEE"));
        // Typed white is the user's own white.
        leave(d->fldBack[7], QStringLiteral("FFFFFF"));
        // click() does nothing on a disabled button, and the boxes of the colour page are disabled
        // while another page is in front.
        d->tbsOptions->setCurrentIndex(2);
        d->chkKursiv[4]->click();
        EXPECT_TRUE(d->fldBack[4]->font().italic());
        d->cmdOK->click();
    }
    expectStored({{"Zeile1:Hintergrund", "EEEEEE"},
                  {"Zeile1:Schriftfarbe", "XYZ"},
                  {"MarkierteZeile:Hintergrund", ""},
                  {"ZeileHighlight:Hintergrund", "EEEEEE"},
                  {"ZeileBlau:Hintergrund", ""},
                  {"ZeileBlau:Kursiv", "Ja"},
                  {"ZeileRot:Hintergrund", "FFFFFF"},
                  {"ZeileGelb:Hintergrund", "EEEEEE"},
                  {"ZeileGrün:Hintergrund", "FFFFFF"}});
}

TEST(GridOptionenDialog, ADoubleClickPicksTheColourAndCancellingChangesNothing) {
    Optionen d(kList, dao::RecordsetPtr());
    d->fldColor[4]->clear();
    // Declared outside the answer because the lambda fills it by reference while the colour dialog
    // is open, and it is compared after that dialog has closed.
    QColor preset;
    test::ScriptedAnswerer answers;
    // The answers are used up in order, one for each colour dialog: the first double click is
    // cancelled, the second confirmed.
    answers
        .then([&](QDialog* dialog) {
            auto* colours = qobject_cast<QColorDialog*>(dialog);
            EXPECT_NE(colours, nullptr);
            // EXPECT_NE doesn't stop the answer, so the pointer is tested again before use. The
            // dialog has to be closed in either case, or the double click wouldn't return.
            if (colours) preset = colours->currentColor();
            dialog->reject();
            return static_cast<int>(QDialog::Rejected);
        })
        .then([&](QDialog* dialog) {
            auto* colours = qobject_cast<QColorDialog*>(dialog);
            if (colours) colours->setCurrentColor(QColor(0x00, 0x80, 0xFF));
            dialog->accept();
            return static_cast<int>(QDialog::Accepted);
        });
    // The field has the focus: the colour dialog taking it is no leaving of the field.
    d->tbsOptions->setCurrentIndex(2);
    d->activateWindow();
    // A field holds the focus only in an active window. Without it the colour dialog would take no
    // focus away and the check below would pass without testing anything, so these two steps end
    // the test if they fail.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d.dialog));
    d->fldColor[4]->setFocus();
    ASSERT_TRUE(d->fldColor[4]->hasFocus());
    QTest::mouseDClick(d->fldColor[4], Qt::LeftButton);
    // The emptied field has no colour to offer, so the colour dialog starts on black.
    EXPECT_EQ(preset, QColor(Qt::black));
    // Still empty and not 000000: had the loss of focus counted as leaving the field, its code
    // would have been completed.
    EXPECT_EQ(d->fldColor[4]->text(), QString());
    QTest::mouseDClick(d->fldBack[4], Qt::LeftButton);
    // The chosen colour is written as six upper-case digits, 0, 128 and 255 giving 0080FF, and the
    // sample takes it at once.
    EXPECT_EQ(d->fldBack[4]->text(), QStringLiteral("0080FF"));
    EXPECT_EQ(base(d->fldBack[4]), QColor(0x00, 0x80, 0xFF));
}

// ---------------------------------------------------------------------------------------------
// The openers, and every way out but OK
// ---------------------------------------------------------------------------------------------

TEST(GridSettingsOpeners, OnlyOkConfirmsAndEveryOtherWayWritesNothing) {
    // Goes through the layout object, whose openers run each dialog until it is answered and
    // return whether OK was used. One layout and one recordset serve all openings, so a cancelled
    // dialog must leave nothing behind that a later one would store.
    comTDBGridLayout layout;
    layout.setSection(kList);
    const dao::RecordsetPtr rs = personsRecordset();
    store(QStringLiteral("Column01"), QStringLiteral("Name|NAME|Text|1500"));
    // Builds an answer that first changes whatever it can and then leaves by the given route.
    // Without the changes, a dialog that wrongly stored its fields on cancelling could write back
    // the old values and go unnoticed. The lambda keeps only the pointer, which is enough because
    // the callers pass string literals.
    const auto editAnd = [](const char* button) {
        return [button](QDialog* dialog) {
            for (QCheckBox* box : dialog->findChildren<QCheckBox*>())
                if (box->isEnabled()) box->click();
            for (QLineEdit* field : dialog->findChildren<QLineEdit*>())
                if (!field->isReadOnly()) field->setText(QStringLiteral("123456"));
            if (qstrcmp(button, "escape") == 0)
                QTest::keyClick(dialog, Qt::Key_Escape);
            else if (qstrcmp(button, "close") == 0)
                dialog->close();
            else
                dialog->findChild<QPushButton*>(QString::fromLatin1(button))->click();
            return dialog->result();
        };
    };
    for (const char* way : {"cmdCancel", "escape", "close"}) {
        SCOPED_TRACE(way);
        // A new answerer for each round, so answers left over from one way out can't reach the
        // next.
        test::ScriptedAnswerer answers;
        answers.then(editAnd(way)).then(editAnd(way)).then(editAnd(way));
        EXPECT_FALSE(layout.OptionenShowDialog(rs));
        EXPECT_FALSE(layout.OptionenShowDialog2(rs));
        EXPECT_FALSE(layout.SpaltenDefShowDialog(rs, QString()));
        // Ends the test when a dialog didn't open, because the lines below index the list of seen
        // dialogs.
        ASSERT_EQ(answers.seen().size(), 3);
        EXPECT_EQ(answers.seen()[0].objectName, QStringLiteral("comTDBGridOptionenDialog"));
        EXPECT_EQ(answers.seen()[1].objectName, QStringLiteral("comTDBGridOptionen2Dialog"));
        EXPECT_EQ(answers.seen()[2].objectName, QStringLiteral("comTDBGridSpaltenDefDialog"));
    }
    // OK would have created this key even without an edit, so its absence shows that none of the
    // rounds stored anything.
    EXPECT_FALSE(exists(QStringLiteral("Rahmen")));
    EXPECT_EQ(stored(QStringLiteral("Column01")), QStringLiteral("Name|NAME|Text|1500"));

    test::ScriptedAnswerer answers;
    answers.then(editAnd("cmdOK")).then(editAnd("cmdOK")).then(editAnd("cmdOK"));
    EXPECT_TRUE(layout.OptionenShowDialog(rs));
    EXPECT_TRUE(layout.OptionenShowDialog2(rs));
    EXPECT_TRUE(layout.SpaltenDefShowDialog(rs, QString()));
    EXPECT_EQ(stored(QStringLiteral("Zeile1:Hintergrund")), QStringLiteral("123456"));
    // Title, width and condition were overwritten while field and type stayed. The fifth part is
    // style and condition joined by a colon; with no style chosen it is just :123456.
    EXPECT_EQ(stored(QStringLiteral("Column01")), QStringLiteral("123456|NAME|Text|123456|:123456"));
}

// ---------------------------------------------------------------------------------------------
// The one-page dialog
// ---------------------------------------------------------------------------------------------

TEST(GridOptionen2Dialog, AnEmptySectionShowsTheDefaultsAndOkStoresThem) {
    // Unlike the tabbed dialog, this one has no box that is off by default, so one loop over all
    // its check boxes will do.
    Optionen2 d(kList, personsRecordset());
    for (QCheckBox* box : d.dialog.findChildren<QCheckBox*>())
        EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
    EXPECT_FALSE(d->chkSpaltenlinien->isEnabled());
    EXPECT_EQ(d->fldLayout->currentText(), QStringLiteral("flach"));
    EXPECT_EQ(d->fldTooltips->currentText(), QStringLiteral("ja (in der Zelle)"));
    EXPECT_EQ(d->fldBack[3]->text(), QStringLiteral("FFFFFF"));
    EXPECT_EQ(d->fldColor[3]->text(), QStringLiteral("FFFFFF"));
    EXPECT_EQ(base(d->fldBack[2]), QColor(0xF3, 0xF3, 0xEB));
    d->cmdOK->click();
    // Toolbar is a plain yes or no in this dialog, where the tabbed one writes eight digits to the
    // same key.
    expectStored({{"Erscheinung", "0"},
                  {"Rahmen", "Ja"},
                  {"Toolbar", "Ja"},
                  {"Zeilenlinien", "Ja"},
                  {"Spaltenlinien", "Ja"},
                  {"Zeilenfarben abwechselnd", "Ja"},
                  {"Zellenfarben", "Ja"},
                  {"Zellentooltips", "1"},
                  {"Mehrfachauswahl", "Ja"},
                  {"Scroll-Automatik", "Ja"},
                  {"Zeile1:Hintergrund", "FFFFFF"},
                  {"Zeile1:Schriftfarbe", "000000"},
                  {"Zeile2:Hintergrund", "F3F3EB"},
                  {"Zeile2:Schriftfarbe", "000000"},
                  {"MarkierteZeile:Hintergrund", ""},
                  {"MarkierteZeile:Schriftfarbe", "FFFFFF"}});
    // Settings without a control in this dialog are left alone, so OK can't overwrite what the
    // tabbed dialog stored for them.
    EXPECT_FALSE(exists(QStringLiteral("Filterbar")));
    EXPECT_FALSE(exists(QStringLiteral("ZeileHighlight:Hintergrund")));
}

// Starts with two rows of equal colours and alternating stored as Nein, then lets only the second
// row's text colour differ. The comparison therefore has to cover text colours as well as
// backgrounds.
TEST(GridOptionen2Dialog, ToolbarIsYesOrNoAndColoursFollowTheSameRules) {
    store(QStringLiteral("Toolbar"), QStringLiteral("Nein"));
    store(QStringLiteral("Zeile2:Hintergrund"), QStringLiteral("FFFFFF"));
    store(QStringLiteral("Zeilenfarben abwechselnd"), QStringLiteral("Nein"));
    store(QStringLiteral("MarkierteZeile:Hintergrund"), QStringLiteral("0000FF"));
    {
        Optionen2 d(kList, dao::RecordsetPtr());
        EXPECT_FALSE(d->chkToolbar->isChecked());
        EXPECT_FALSE(d->chkZeilenfarbenWechselnd->isEnabled());
        EXPECT_FALSE(d->chkZeilenfarbenWechselnd->isChecked());
        leave(d->fldColor[2], QStringLiteral("abc"));
        EXPECT_EQ(d->fldColor[2]->text(), QStringLiteral("000ABC"));
        EXPECT_TRUE(d->chkZeilenfarbenWechselnd->isEnabled());
        // As soon as the rows differ the box is freed and also checked, though Nein was stored and
        // nobody clicked it. OK then writes Ja.
        EXPECT_TRUE(d->chkZeilenfarbenWechselnd->isChecked());
        leave(d->fldBack[3], QStringLiteral("FFFFFF")); // equal to its text colour: none of its own
        d->chkToolbar->click();
        d->cmdOK->click();
    }
    expectStored({{"Toolbar", "Ja"},
                  {"Zeile2:Schriftfarbe", "000ABC"},
                  {"Zeilenfarben abwechselnd", "Ja"},
                  {"MarkierteZeile:Hintergrund", ""}});
}

// ---------------------------------------------------------------------------------------------
// Spalten-Definitionen
// ---------------------------------------------------------------------------------------------

TEST(GridSpaltenDefDialog, DefinitionsLoadAndUntouchedOnesGoBackAsStored) {
    // A definition is title, field, type, width, style:condition and the fixed mark, parted by |,
    // and ColumnNN fills row NN - 1. The gaps, the missing title in 06, the unknown field in 07
    // and the missing field in 20 each test a different rule, and 30 lies beyond the dialog's 24
    // rows.
    store(QStringLiteral("Column02"), QStringLiteral("Name|name|Text|1500||Fixiert"));
    store(QStringLiteral("Column05"), QStringLiteral("Geb|GEBURTSTAG|Datum|1005|ZelleGrün:Monat"));
    store(QStringLiteral("Column06"), QStringLiteral("|KZ|Text|500"));
    store(QStringLiteral("Column07"), QStringLiteral("Alt|FEHLT|Nummer|900"));
    store(QStringLiteral("Column20"), QStringLiteral("Titel ohne Feld||Text|900"));
    store(QStringLiteral("Column30"), QStringLiteral("Spät|NAME|Text|100"));
    {
        SpaltenDef d(kList, personsRecordset(), QString());
        EXPECT_EQ(d->fldTitel[1]->text(), QStringLiteral("Name"));
        // The list shows field names in lower case, whatever case the definition or the recordset
        // uses.
        EXPECT_EQ(d->fldSpalte[1]->currentText(), QStringLiteral("name"));
        EXPECT_EQ(d->fldSpalte[1]->itemText(0), QStringLiteral("key"));
        EXPECT_EQ(d->fldStil[4]->currentText(), QStringLiteral("ZelleGrün"));
        EXPECT_EQ(d->fldBedingung[4]->currentText(), QStringLiteral("Monat"));
        EXPECT_EQ(d->fldTyp[4]->currentText(), QStringLiteral("Datum"));
        EXPECT_EQ(d->fldSpalte[5]->currentText(), QStringLiteral("kz"));
        EXPECT_EQ(d->fldSpalte[6]->currentText(), QStringLiteral("fehlt"));
        EXPECT_EQ(d->fldTitel[19]->text(), QStringLiteral("Titel ohne Feld"));
        // Rows are counted from 1 here, while the widget arrays start at 0.
        EXPECT_EQ(d->currentRow(), 1);
        d->cmdOK->click();
    }
    // Keeps its lower-case name and its fixed mark, since an untouched row is written from its
    // stored text.
    EXPECT_EQ(stored(QStringLiteral("Column01")), QStringLiteral("Name|name|Text|1500||Fixiert"));
    EXPECT_EQ(stored(QStringLiteral("Column02")),
              QStringLiteral("Geb|GEBURTSTAG|Datum|1005|ZelleGrün:Monat"));
    EXPECT_EQ(stored(QStringLiteral("Column03")), QStringLiteral("|KZ|Text|500"));
    EXPECT_EQ(stored(QStringLiteral("Column04")), QStringLiteral("Alt|FEHLT|Nummer|900"));
    // Titel ohne Feld is dropped for want of a field, and the old numbers up to 24 are cleared so
    // that no definition is left twice.
    for (int n = 5; n <= 24; ++n)
        EXPECT_FALSE(exists(QStringLiteral("Column%1").arg(n, 2, 10, QLatin1Char('0')))) << n;
    EXPECT_EQ(stored(QStringLiteral("Column30")), QStringLiteral("Spät|NAME|Text|100"));

    {
        SpaltenDef d(kList, personsRecordset(), QString());
        // The rows have closed up by now: row 0 is Name, row 1 Geb with its style and condition,
        // row 2 KZ.
        d->fldBreite[0]->setText(QStringLiteral("1800"));
        d->fldBedingung[1]->setEditText(QStringLiteral("   "));
        d->fldStil[2]->setCurrentIndex(0);
        d->cmdOK->click();
    }
    // Edited: the fixed mark stays; a blank condition stores no cell style; a style without
    // condition is not stored.
    EXPECT_EQ(stored(QStringLiteral("Column01")), QStringLiteral("Name|NAME|Text|1800||Fixiert"));
    EXPECT_EQ(stored(QStringLiteral("Column02")), QStringLiteral("Geb|GEBURTSTAG|Datum|1005"));
    EXPECT_EQ(stored(QStringLiteral("Column03")), QStringLiteral("|KZ|Text|500"));
}

TEST(GridSpaltenDefDialog, RowsCloseUpAndDefinitionsBeyondTheDialogStay) {
    for (int n = 1; n <= 30; ++n)
        store(QStringLiteral("FamilieColumn%1").arg(n, 2, 10, QLatin1Char('0')),
              QStringLiteral("T%1|NAME|Text|%1").arg(n));
    {
        SpaltenDef d(kList, personsRecordset(), QStringLiteral("Familie"));
        // Works on the third definition. Clearing its field empties the rest of the row as well,
        // and OK then closes the gap.
        d->fldSpalte[2]->setFocus();
        QTest::keyClick(d->fldSpalte[2], Qt::Key_Delete);
        EXPECT_EQ(d->fldTitel[2]->text(), QString());
        EXPECT_EQ(d->fldTyp[2]->currentIndex(), -1);
        d->cmdOK->click();
    }
    // Numbers 1 and 2 stay as they were; from 3 on each key holds the definition that followed it,
    // so 03 holds T4 and 23 holds T24.
    for (int n = 1; n <= 23; ++n)
        EXPECT_EQ(stored(QStringLiteral("FamilieColumn%1").arg(n, 2, 10, QLatin1Char('0'))),
                  QStringLiteral("T%1|NAME|Text|%1").arg(n < 3 ? n : n + 1));
    EXPECT_FALSE(exists(QStringLiteral("FamilieColumn24")));
    // Definitions past the 24th don't move up into the free number: 24 stays empty and 25 keeps
    // T25.
    for (int n = 25; n <= 30; ++n)
        EXPECT_EQ(stored(QStringLiteral("FamilieColumn%1").arg(n)),
                  QStringLiteral("T%1|NAME|Text|%1").arg(n));
    // The prefix is part of the key, so work on Familie leaves the list's plain Column keys alone.
    EXPECT_FALSE(exists(QStringLiteral("Column01")));
}

// Choosing a field fills in only what the row doesn't have yet. The title is the field name with a
// capital first letter; type and width follow from the field's type and, for text, its size.
TEST(GridSpaltenDefDialog, LeavingTheFieldListProposesTitleTypeAndWidth) {
    SpaltenDef d(kList, personsRecordset(), QString());
    const auto choose = [&](int e, const char* field) {
        QComboBox* list = d->fldSpalte[static_cast<size_t>(e)];
        list->setCurrentIndex(list->findText(QString::fromUtf8(field)));
        // Selecting by code moves no focus, so the step that normally runs on leaving the list is
        // called directly.
        d->validateField(e);
    };
    choose(0, "geburtstag");
    EXPECT_EQ(d->fldTitel[0]->text(), QStringLiteral("Geburtstag"));
    EXPECT_EQ(d->fldTyp[0]->currentText(), QStringLiteral("Datum"));
    EXPECT_EQ(d->fldBreite[0]->text(), QStringLiteral("1200"));
    // A type chosen beforehand stays: NAME is a text field, yet the row keeps Uhrzeit and only the
    // width is proposed.
    d->fldTyp[1]->setCurrentIndex(4);
    choose(1, "name");
    EXPECT_EQ(d->fldTyp[1]->currentText(), QStringLiteral("Uhrzeit"));
    EXPECT_EQ(d->fldBreite[1]->text(), QStringLiteral("2500"));
    d->fldTitel[2]->setText(QStringLiteral("Eigen"));
    d->fldBreite[2]->setText(QStringLiteral("77"));
    // Title and width are already filled and stay, so just the type is added.
    choose(2, "kivraum");
    EXPECT_EQ(d->fldTitel[2]->text(), QStringLiteral("Eigen"));
    EXPECT_EQ(d->fldTyp[2]->currentText(), QStringLiteral("Ja/Nein"));
    EXPECT_EQ(d->fldBreite[2]->text(), QStringLiteral("77"));
    // KZ with 5 characters gets 1000 where NAME with 30 got 2500; the memo field gets 3000, the
    // whole number 1000 and the double 1200.
    const std::pair<const char*, const char*> proposals[] = {
        {"kz", "1000"}, {"notiz", "3000"}, {"key", "1000"}, {"betrag", "1200"}};
    for (int k = 0; k < 4; ++k) {
        choose(3 + k, proposals[k].first);
        EXPECT_EQ(d->fldBreite[static_cast<size_t>(3 + k)]->text(), QString::fromUtf8(proposals[k].second));
    }
    // Leaving it through the focus does the same.
    d->fldSpalte[8]->setCurrentIndex(d->fldSpalte[8]->findText(QStringLiteral("betrag")));
    QFocusEvent out(QEvent::FocusOut);
    // Sent straight to the list, so the test doesn't depend on the window being active.
    // sendEvent() returns after the handler has run.
    QApplication::sendEvent(d->fldSpalte[8], &out);
    EXPECT_EQ(d->fldTyp[8]->currentText(), QStringLiteral("Betrag"));
}

// Fills all 24 rows, so an insertion has to push one out at the end. Each definition carries the
// fixed mark, which shows whether the stored text moves along with the visible fields.
TEST(GridSpaltenDefDialog, InsertMovesTheRowsAndTheirStoredTextDown) {
    for (int n = 1; n <= 24; ++n)
        store(QStringLiteral("Column%1").arg(n, 2, 10, QLatin1Char('0')),
              QStringLiteral("T%1|NAME|Text|%1||Fixiert").arg(n));
    {
        SpaltenDef d(kList, personsRecordset(), QString());
        d->fldTitel[2]->setFocus();
        QApplication::processEvents();
        QFocusEvent in(QEvent::FocusIn);
        // Sent by hand because setFocus() brings no focus event while the window isn't active, and
        // the current row is taken from that event.
        QApplication::sendEvent(d->fldTitel[2], &in);
        EXPECT_EQ(d->currentRow(), 3);
        d->cmdInsert->click();
        // The insertion opens an empty row at the current one: T3 goes from index 2 to 3, and T23
        // from 22 to the last index, 23.
        EXPECT_EQ(d->fldTitel[2]->text(), QString());
        EXPECT_EQ(d->fldSpalte[2]->currentIndex(), -1);
        EXPECT_EQ(d->fldTitel[3]->text(), QStringLiteral("T3"));
        EXPECT_EQ(d->fldTitel[23]->text(), QStringLiteral("T23"));
        d->cmdOK->click();
    }
    // The moved rows are untouched: their fixed mark goes with them; the former 24th is gone.
    for (int n = 1; n <= 23; ++n)
        EXPECT_EQ(stored(QStringLiteral("Column%1").arg(n, 2, 10, QLatin1Char('0'))),
                  QStringLiteral("T%1|NAME|Text|%1||Fixiert").arg(n));
    EXPECT_FALSE(exists(QStringLiteral("Column24")));
}

// The dialogs stand over the main window, give a right click on their free surface to the edit
// menu, and leave no hourglass behind after OK.
TEST(GridSettingsOpeners, DialogsStandOverTheMainWindowAndHandRightClicksToTheEditMenu) {
    QWidget main;
    main.setObjectName(QStringLiteral("kivMain"));
    registerForm(&main);
    QStringList popups;
    // Records the form handed to the hook and not the widget that was clicked, so the names also
    // show that a click on an inner surface is reported for its dialog.
    hooks().showEditPopup = [&](QWidget* form, const QMouseEvent* event) {
        if (event->button() == Qt::RightButton) popups.append(form->objectName());
    };
    comTDBGridLayout layout;
    layout.setSection(kList);
    test::ScriptedAnswerer answers;
    const auto rightClickAndOk = [&](QDialog* dialog) {
        EXPECT_EQ(dialog->parentWidget(), &main);
        // The openers are given no parent, so the dialogs must have found the main window among
        // the registered forms.
        QWidget* surface = dialog->findChild<QWidget*>(QStringLiteral("tabControl(0)"));
        // In a dialog with pages the first page covers the free surface and has to receive the
        // click; a dialog without one is clicked itself, near its corner.
        QTest::mouseClick(surface ? surface : dialog, Qt::RightButton, {}, QPoint(2, 2));
        dialog->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        return dialog->result();
    };
    answers.then(rightClickAndOk).then(rightClickAndOk).then(rightClickAndOk);
    EXPECT_TRUE(layout.OptionenShowDialog(dao::RecordsetPtr()));
    EXPECT_TRUE(layout.OptionenShowDialog2(dao::RecordsetPtr()));
    EXPECT_TRUE(layout.SpaltenDefShowDialog(dao::RecordsetPtr(), QString()));
    // The hook is global and holds a reference to the local list, so it has to be removed before
    // this test ends.
    hooks().showEditPopup = nullptr;
    // Exactly one entry per dialog, in the order of opening: a click handled twice, by the page
    // and by the dialog, would show up as a double name.
    EXPECT_EQ(popups, QStringList({QStringLiteral("comTDBGridOptionenDialog"),
                                   QStringLiteral("comTDBGridOptionen2Dialog"),
                                   QStringLiteral("comTDBGridSpaltenDefDialog")}));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
