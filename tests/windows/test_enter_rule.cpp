// Enter follows one rule in every dialog, however its buttons were made: it presses the button
// that has the focus, and the default button while the focus is in a field.

#include "shell/MainWindowFixture.h"

#include "backup/comBackupJobs.h"
#include "backup/comBackupSatz.h"
#include "common/comDatabaseHandles.h"
#include "common/comForms.h"
#include "database/comKartei.h"
#include "database/comKarteiDetails.h"
#include "database/comKarteiListe.h"
#include "documents/comDokumentEigenschaften.h"
#include "grids/comMarkieren.h"
#include "persons/kivPersonenEigenschaften.h"
#include "persons/kivPersonenliste.h"
#include "persons/kivReferenzPersonenliste.h"
#include "persons/prgPerson.h"
#include "platform/controls/DatePicker.h"
#include "refdata/comReferenzdatenEigenschaften.h"
#include "refdata/comReferenzdatenListe.h"
#include "refdata/comReferenzdatenPLZListe.h"
#include "selection/comFilterDialog.h"
#include "support/ScriptedAnswerer.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <functional>

using namespace kivra;
using namespace kivra::test;

namespace {

struct EnterCase {
    const char* name; // and how its buttons are made
    std::function<QWidget*()> open;
    const char* field;     // a field to leave the focus in; nullptr: the window has none
    const char* byDefault; // the button Enter presses from that field; "" none
};

template <typename T> QWidget* plain() {
    return new T;
}

void useEntry() {
    const QString folder = test::dataFolder() + QStringLiteral("/Kartei 1");
    QDir().mkpath(folder);
    comKarteiSave(QStringLiteral("Familie Mustermann"), folder, QString(), QString(), QStringLiteral("00"));
}

QWidget* sheet() {
    newPerson(0, 0, QString());
    for (QWidget* form : loadedForms())
        if (auto* found = qobject_cast<kivPersonenEigenschaften*>(form)) return found;
    return nullptr;
}

const EnterCase enterCases[] = {
    {"comMarkieren (the form kit)", plain<comMarkieren>, nullptr, ""},
    {"comReferenzdatenListe (the list base)",
     [] {
         auto* d = new comReferenzdatenListe;
         d->constructor(QStringLiteral("VORLAGEN"), QStringLiteral("VORLAGE"), QStringLiteral("Beruf"),
                        QStringLiteral("Beruf"), QStringLiteral("Nein"));
         return static_cast<QWidget*>(d);
     },
     nullptr, ""},
    {"comFilterDialog (list dialog buttons)",
     [] {
         auto* d = new comFilterDialog;
         d->constructor(QStringLiteral("PERSONEN"));
         return static_cast<QWidget*>(d);
     },
     nullptr, ""},
    {"comKarteiListe (the list base)",
     [] {
         useEntry();
         return static_cast<QWidget*>(new comKarteiListe);
     },
     nullptr, ""},
    {"kivPersonenliste (the form kit)", plain<kivPersonenliste>, nullptr, ""},
    {"comDokumentEigenschaften (the property base)",
     [] {
         mandantDatabase->Execute(
             QStringLiteral("INSERT INTO DOKUMENTE (DKEY, FILENAME, KATEGORIE, KEYTYPE, [KEY]) "
                            "VALUES (1, '[Dokumente]/Brief.odt', 'Brief', 'KEY', 1)"));
         auto* d = new comDokumentEigenschaften;
         d->constructor(1, 1, QStringLiteral("KEY"), {}, QString(), QString(), QString(), QString());
         return static_cast<QWidget*>(d);
     },
     "fldVERMERK", "cmdOK"},
    {"kivPersonenEigenschaften (own button maker, no dialog)", sheet, "fldNAME", "cmdOK"},
    {"comReferenzdatenEigenschaften (the property base)",
     [] {
         auto* d = new comReferenzdatenEigenschaften;
         d->constructor(QString(), QStringLiteral("ZUSATZLISTEN"), QStringLiteral("INHALT"),
                        QStringLiteral("Farben"), QStringLiteral("Farben"));
         return static_cast<QWidget*>(d);
     },
     "fldREFDAT", "cmdOK"},
    {"comKarteiDetails (the form kit)",
     [] {
         useEntry();
         auto* d = new comKarteiDetails;
         d->constructor(QStringLiteral("01"));
         return static_cast<QWidget*>(d);
     },
     "fldNAME", "cmdOK"},
    {"comBackupSatz (the property base)", plain<comBackupSatz>, "fldNAME", "cmdOK"},
};

// Every button only says that it ran: what it would do plays no part here.
void recordClicks(QWidget* window, QString& ran) {
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
        QObject::disconnect(b, &QAbstractButton::clicked, nullptr, nullptr);
        QObject::connect(b, &QAbstractButton::clicked, b, [b, &ran] { ran = b->objectName(); });
    }
}

QString enterIn(QWidget* focus, QString& ran) {
    ran.clear();
    focus->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    if (QApplication::focusWidget() != focus) return QStringLiteral("(no focus)");
    QTest::keyClick(focus, Qt::Key_Return);
    QApplication::processEvents();
    return ran;
}

// A case's window shown and active; null when it did not open or become active.
QPointer<QWidget> openActive(const std::function<QWidget*()>& open) {
    QPointer<QWidget> window = open();
    if (!window) return window;
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window->window())) return nullptr;
    return window;
}

void closeCase(const QPointer<QWidget>& window) {
    if (window) {
        window->hide();
        delete window.data();
    }
    QApplication::processEvents();
}

class EnterRule : public MainWindowFixture {};

} // namespace

TEST_F(EnterRule, EnterPressesTheFocusedButtonAndTheDefaultOneFromAField) {
    for (const EnterCase& c : enterCases) {
        SCOPED_TRACE(c.name);
        const QPointer<QWidget> window = openActive(c.open);
        ASSERT_TRUE(window);
        QString ran;
        recordClicks(window, ran);
        int buttons = 0;
        for (QPushButton* b : window->findChildren<QPushButton*>()) {
            if (!b->isVisible() || !b->isEnabled() || b->focusPolicy() == Qt::NoFocus) continue;
            ++buttons;
            EXPECT_EQ(enterIn(b, ran), b->objectName()) << "focus on " << b->objectName().toStdString();
        }
        EXPECT_GE(buttons, 2);
        if (c.field) {
            auto* field = window->findChild<QWidget*>(QLatin1String(c.field));
            ASSERT_TRUE(field);
            // Back in a field after the buttons had the focus: the default button again.
            EXPECT_EQ(enterIn(field, ran), QLatin1String(c.byDefault));
        }
        closeCase(window);
    }
}

namespace {

QWidget* personList() {
    showNewPersonenliste();
    for (QWidget* form : loadedForms())
        if (auto* found = qobject_cast<kivPersonenliste*>(form)) return found;
    return nullptr;
}

// A list whose default button opens the current row, and that button.
struct GridEnterCase {
    const char* name;
    std::function<QWidget*()> open;
    const char* byDefault;
};

const GridEnterCase gridEnterCases[] = {
    {"kivPersonenliste in the window area", personList, "cmdAendern"},
    {"kivReferenzPersonenliste",
     [] {
         auto* d = new kivReferenzPersonenliste;
         d->constructor(0, QStringLiteral("Mutter"));
         return static_cast<QWidget*>(d);
     },
     "cmdOK"},
};

} // namespace

// Enter in the grid opens the current person, also after the focus was on a button of the list
// (Tab there and back) and on another one: a button's focus never takes the default for good.
TEST_F(EnterRule, EnterInAPersonListOpensThePersonAfterTheFocusWasOnAButton) {
    mandantDatabase->Execute(QStringLiteral(
        "INSERT INTO PERSONEN ([KEY], SUCHCODE, GESCHLECHT) VALUES (1, 'Mustermann, Erika', 'W')"));
    for (const GridEnterCase& c : gridEnterCases) {
        SCOPED_TRACE(c.name);
        const QPointer<QWidget> window = openActive(c.open);
        ASSERT_TRUE(window);
        QString ran;
        recordClicks(window, ran);
        auto* grid = window->findChild<QWidget*>(QStringLiteral("dbgListe"));
        ASSERT_TRUE(grid);
        auto* byDefault = window->findChild<QPushButton*>(QLatin1String(c.byDefault));
        ASSERT_TRUE(byDefault);
        ASSERT_TRUE(byDefault->isEnabled());
        EXPECT_EQ(enterIn(grid, ran), QLatin1String(c.byDefault)) << "before any button had the focus";
        for (QPushButton* b : window->findChildren<QPushButton*>()) {
            if (!b->isVisible() || !b->isEnabled() || b->focusPolicy() == Qt::NoFocus) continue;
            b->setFocus(Qt::TabFocusReason);
            QApplication::processEvents();
            EXPECT_EQ(enterIn(grid, ran), QLatin1String(c.byDefault))
                << "after the focus was on " << b->objectName().toStdString();
        }
        closeCase(window);
    }
}

namespace {

// A list whose "Ändern" opens an editor with a field to change, and the list reloaded after it.
struct ReloadCase {
    const char* name;
    std::function<QWidget*()> open;
    const char* field;
};

const ReloadCase reloadCases[] = {
    {"comReferenzdatenPLZListe Ortsverzeichnis",
     [] {
         globalDatabase->Execute(QStringLiteral("DELETE FROM PLZORT"));
         globalDatabase->Execute(QStringLiteral(
             "INSERT INTO PLZORT (LAND, PLZ, ORT, VORWAHL) VALUES ('DE', '80331', 'München', '089')"));
         auto* d = new comReferenzdatenPLZListe;
         d->constructor(QString(), QString(), false, QString());
         return static_cast<QWidget*>(d);
     },
     "fldVORWAHL"},
    {"comReferenzdatenListe Beruf",
     [] {
         globalDatabase->Execute(QStringLiteral("DELETE FROM VORLAGEN WHERE ART = 'Beruf'"));
         globalDatabase->Execute(
             QStringLiteral("INSERT INTO VORLAGEN (ART, VORLAGE, SORT) VALUES ('Beruf', 'Lehrerin', 1)"));
         auto* d = new comReferenzdatenListe;
         d->constructor(QStringLiteral("VORLAGEN"), QStringLiteral("VORLAGE"), QStringLiteral("Beruf"),
                        QStringLiteral("Beruf"), QStringLiteral("Nein"));
         return static_cast<QWidget*>(d);
     },
     "fldREFDAT"},
    {"comBackupJobs",
     [] {
         globalDatabase->Execute(QStringLiteral("DELETE FROM BACKUPJOBS"));
         globalDatabase->Execute(
             QStringLiteral("INSERT INTO BACKUPJOBS (JOBKEY, NAME) VALUES (1, 'Wochensicherung')"));
         return static_cast<QWidget*>(new comBackupJobs);
     },
     "fldNAME"},
};

} // namespace

// A change made with the mouse reloads the list; the focus stays on "Ändern", so Enter opens the
// editor again rather than pressing the closing button the focus would have fallen to.
TEST_F(EnterRule, AfterAChangeTheFocusStaysAndEnterOpensTheEditorAgain) {
    for (const ReloadCase& c : reloadCases) {
        SCOPED_TRACE(c.name);
        const QPointer<QWidget> window = openActive(c.open);
        ASSERT_TRUE(window);
        auto* aendern = window->findChild<QPushButton*>(QStringLiteral("cmdAendern"));
        ASSERT_TRUE(aendern);
        ASSERT_TRUE(aendern->isEnabled());
        ScriptedAnswerer answers;
        answers.then([&c](QDialog* editor) {
            auto* field = editor->findChild<QLineEdit*>(QLatin1String(c.field));
            EXPECT_TRUE(field);
            if (field) field->setText(field->text() + QStringLiteral("9"));
            editor->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
            return editor->result();
        });
        QTest::mouseClick(aendern, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_EQ(answers.pending(), 0);
        QWidget* focus = window->focusWidget();
        EXPECT_EQ(focus, aendern) << "the focus is on " << (focus ? focus->objectName().toStdString() : "");
        answers.reject();
        if (focus) QTest::keyClick(focus, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(answers.pending(), 0) << "Enter opened no editor";
        EXPECT_TRUE(window && window->isVisible());
        closeCase(window);
    }
}

namespace {

// Enter in the person sheet by the kind of control that has the focus: a line and a date box
// store and close the sheet (OK), the memo takes a new line, the family list opens the relative
// as a double-click does.
struct SheetEnterCase {
    const char* kind;
    int tab;
    std::function<QWidget*(kivPersonenEigenschaften*)> control;
    const char* pressed; // the button Enter presses, "" none
    bool newLine;        // the memo holds a new line
    bool opensRelative;  // a sheet of the father opened
};

const SheetEnterCase sheetEnterCases[] = {
    {"line field", 1, [](kivPersonenEigenschaften* s) { return static_cast<QWidget*>(s->fldNAME); }, "cmdOK",
     false, false},
    {"date box", 1, [](kivPersonenEigenschaften* s) { return static_cast<QWidget*>(s->fldGEBURTSTAG); },
     "cmdOK", false, false},
    {"memo", 3, [](kivPersonenEigenschaften* s) { return static_cast<QWidget*>(s->fldMEMO); }, "", true,
     false},
    {"family list", 4, [](kivPersonenEigenschaften* s) { return static_cast<QWidget*>(s->dbgFamilie); }, "",
     false, true},
};

QList<kivPersonenEigenschaften*> openSheets() {
    QList<kivPersonenEigenschaften*> sheets;
    for (QWidget* form : loadedForms())
        if (auto* sheet = qobject_cast<kivPersonenEigenschaften*>(form); sheet && sheet->isVisible())
            sheets.append(sheet);
    return sheets;
}

} // namespace

TEST_F(EnterRule, EnterInThePersonSheetFollowsTheControlThatHasTheFocus) {
    mandantDatabase->Execute(QStringLiteral(
        "INSERT INTO PERSONEN ([KEY], SUCHCODE, NAME) VALUES (2, 'Mustermann, Max', 'Mustermann')"));
    mandantDatabase->Execute(QStringLiteral("INSERT INTO PERSONEN ([KEY], SUCHCODE, NAME, VKEY) VALUES (1, "
                                            "'Mustermann, Erika', 'Mustermann', 2)"));
    for (const SheetEnterCase& c : sheetEnterCases) {
        SCOPED_TRACE(c.kind);
        const QPointer<QWidget> window = openActive([] {
            openPerson(1);
            return static_cast<QWidget*>(FindForm(QStringLiteral("kivPersonenEigenschaften")));
        });
        ASSERT_TRUE(window);
        auto* sheet = qobject_cast<kivPersonenEigenschaften*>(window.data());
        ASSERT_TRUE(sheet);
        sheet->selectTab(c.tab);
        QApplication::processEvents();
        QString ran;
        for (QPushButton* b : {sheet->cmdOK, sheet->cmdCancel, sheet->cmdApply}) {
            QObject::disconnect(b, &QAbstractButton::clicked, nullptr, nullptr);
            QObject::connect(b, &QAbstractButton::clicked, b, [b, &ran] { ran = b->objectName(); });
        }
        QWidget* control = c.control(sheet);
        if (auto* list = qobject_cast<QAbstractItemView*>(control)) {
            ASSERT_GT(list->model()->rowCount(), 0) << "the family list shows the father";
            list->setCurrentIndex(list->model()->index(0, 0));
        }
        control->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus == control || control->isAncestorOf(focus));
        const int sheetsBefore = openSheets().size();
        QTest::keyClick(focus, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(ran, QLatin1String(c.pressed));
        EXPECT_EQ(sheet->fldMEMO->toPlainText().contains(QLatin1Char('\n')), c.newLine);
        EXPECT_EQ(openSheets().size() > sheetsBefore, c.opensRelative);
        for (kivPersonenEigenschaften* open : openSheets())
            delete formWindow(open);
        QApplication::processEvents();
    }
}

// Alt and the memo tab's letter show the memo and put the focus into it: what is typed next is
// the memo's.
TEST_F(EnterRule, AltAndATabsLetterTakeTheFocusIntoItsPage) {
    const QPointer<QWidget> window = openActive(sheet);
    ASSERT_TRUE(window);
    auto* person = qobject_cast<kivPersonenEigenschaften*>(window.data());
    ASSERT_TRUE(person);
    person->fldNAME->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    QTest::keyClick(person->fldNAME, Qt::Key_M, Qt::AltModifier);
    QApplication::processEvents();
    EXPECT_EQ(person->selectedTab(), 3);
    EXPECT_EQ(QApplication::focusWidget(), person->fldMEMO);
    closeCase(window);
}
