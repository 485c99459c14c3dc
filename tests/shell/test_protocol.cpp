// The child-window protocol: menu state, the commands on the active window, the popup, the
// question before closing and the refresh broadcasts, with small windows standing in for the
// person windows.

#include "ProtocolWindows.h"
#include "ShellFixture.h"
#include "support/LogCapture.h"

#include "backup/comBackupJobDetails.h"
#include "common/comFormMembers.h"
#include "common/comForms.h"
#include "common/comModal.h"
#include "documents/comDokumentEigenschaften.h"
#include "grids/comGridMarks.h"
#include "grids/comMarkieren.h"
#include "persons/kivPersonenEigenschaften.h"
#include "persons/kivPersonenliste.h"
#include "persons/kivReferenzPersonenliste.h"
#include "platform/dao/Database.h"
#include "platform/dao/Recordset.h"
#include "printing/comDrucklistenDialog.h"
#include "printing/comPrinterDefListe.h"
#include "refdata/comReferenzdatenListe.h"
#include "refdata/comReferenzdatenPLZListe.h"
#include "reports/comReportDialog.h"
#include "selection/comFilterDialog.h"
#include "shell/kivMain.h"
#include "shell/kivStartMenue.h"
#include "shell/prgGlobal.h"
#include "support/ScriptedAnswerer.h"

#include <QAction>
#include <QApplication>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTest>

#include <type_traits>

using namespace kivra;
using test::heard;
using test::ListWindow;
using test::SheetWindow;

namespace {

// The box text shown when the active window cannot serve a command. The tests below compare it
// whole, so a change of wording in the program fails here.
const QString notPossible = QStringLiteral("Diese Aktion ist zur Zeit leider nicht möglich!");

// The fixture leaves it to each test to open the main window, because the commands and broadcasts
// also have to work on windows that stand alone.
class Protocol : public test::ShellFixture {
protected:
    // The list behind heard() is shared by all tests, so it is emptied before each one; otherwise
    // a broadcast recorded earlier would turn up in a later comparison.
    void SetUp() override {
        ShellFixture::SetUp();
        heard().clear();
    }

    kivMain* openMain() {
        auto* main = new kivMain();
        test::activate(main);
        return main;
    }

    // The enabled edit items by number, and B/F for the report and filter buttons.
    static QString editState(kivMain* main) {
        // The order is fixed (items ascending, then B, then F, parted by blanks), so one string
        // comparison covers the whole state. With items 5 and 6 and the report button enabled the
        // result is "5 6 B"; with nothing enabled it is empty.
        QStringList on;
        // Items 4 and 7 are not queried, so their state cannot show up in an expectation.
        for (int i : {1, 2, 3, 5, 6, 8, 9, 10})
            if (main->menuItem(QStringLiteral("Bearbeiten_Bearbeiten"), i)->isEnabled())
                on << QString::number(i);
        if (main->toolbarButton(QStringLiteral("tlbBearbeiten_Berichte"))->isEnabled())
            on << QStringLiteral("B");
        if (main->toolbarButton(QStringLiteral("tlbBearbeiten_Filter"))->isEnabled())
            on << QStringLiteral("F");
        return on.join(QLatin1Char(' '));
    }

    // The frame's window items: S Datei_Schliessen, A Datei_AllesSchliessen, B Datei_Sicherung,
    // R Datei_Reparatur, 9 and 10 of Fenster, V and Z the two toolbar buttons.
    static QString frameState(kivMain* main) {
        // The order of this table is the order of the letters in the result, so an expectation
        // must name them as S A B R 9 10 V Z, leaving out the disabled ones.
        const struct {
            const char* letter;
            QAction* item;
        } items[] = {
            {"S", main->menuItem(QStringLiteral("Datei_Schliessen"))},
            {"A", main->menuItem(QStringLiteral("Datei_AllesSchliessen"))},
            {"B", main->menuItem(QStringLiteral("Datei_Sicherung"))},
            {"R", main->menuItem(QStringLiteral("Datei_Reparatur"))},
            {"9", main->menuItem(QStringLiteral("Fenster_Fenster"), 9)},
            {"10", main->menuItem(QStringLiteral("Fenster_Fenster"), 10)},
            {"V", main->toolbarButton(QStringLiteral("tlbVorwärts"))},
            {"Z", main->toolbarButton(QStringLiteral("tlbRückwärts"))},
        };
        QStringList on;
        for (const auto& i : items)
            if (i.item->isEnabled()) on << QString::fromLatin1(i.letter);
        return on.join(QLatin1Char(' '));
    }

    // Closes the window that frames the form, as a user would, and returns only once the closing
    // has been worked off. Treat the form pointer as dangling afterwards.
    static void closeChild(QWidget* form) {
        formWindow(form)->close();
        // A deletion asked for with deleteLater() waits for the event loop, and a plain
        // processEvents() called from a test does not carry it out. Sending the DeferredDelete
        // events by hand does, so the form is gone before the menus are compared.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    // Replaces the marks by exactly the given rows; an empty list leaves none marked. The current
    // row stays as it was, which the export tests rely on.
    static void selectRows(QTableView* grid, const QList<int>& rows) {
        grid->selectionModel()->clearSelection();
        // The flags add each row to those before it and widen column 0 to the whole row. With a
        // clearing flag only the last row of the list would stay marked.
        for (int row : rows)
            grid->selectionModel()->select(grid->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
};

} // namespace

// Reports one window name after another and reads which items are enabled. Since the same main
// window serves all cases, each one also proves that items of the case before are switched off
// again: "1 2 3" follows directly on "5 6 9 10 B".
TEST_F(Protocol, EditItemsFollowWhatTheReportedWindowOffers) {
    kivMain* main = openMain();
    auto* list = new ListWindow();
    auto* sheet = new SheetWindow();
    new test::FailingWindow();
    new test::ClipboardWindow();
    main->showChildForm(list);
    main->showChildForm(sheet);

    // A reported name may carry "#" and a number. The last case has no window name at all and must
    // simply leave everything disabled, just like the start menu and the main window themselves.
    const struct {
        const char* reported;
        int sheetTab;
        const char* enabled;
    } cases[] = {
        {"kivPersonenliste", 0, "5 6 8 9 10 B F"},
        // The sheet on a tab without grid offers only its report members.
        {"kivPersonenEigenschaften", 0, "6 B"},
        {"kivPersonenEigenschaften#1", 1, "5 6 9 10 B"},
        {"ClipboardWindow", 0, "1 2 3"},
        // A member that throws is not offered.
        {"FailingWindow", 0, ""},
        {"kivStartMenue", 0, ""},
        {"kivMain", 0, ""},
        {"#1", 0, ""},
    };
    for (const auto& c : cases) {
        // The tab has to be set before the report, because the probes ask the sheet for its state
        // at that moment: tab 0 gives "6 B", tab 1 with its grid gives "5 6 9 10 B".
        sheet->tab = c.sheetTab;
        updateMainMenus(QString::fromUtf8(c.reported));
        EXPECT_EQ(editState(main), QString::fromLatin1(c.enabled)) << c.reported;
    }
    // Probes only ask: the list's filter ran never.
    EXPECT_EQ(list->filterRuns, 0);
    // Without this check the zero above would prove little, since it would also hold if the filter
    // had never been asked about.
    EXPECT_GT(list->filterProbes, 0);
}

// Two windows share one name. The first stays on its tab without a grid, the second goes to tab 1,
// so the answer tells which one was asked: "6 B" is the first, "5 6 9 10 B" would be the second.
TEST_F(Protocol, ProbesGoToTheFirstWindowOfTheNameNotTheActiveOne) {
    kivMain* main = openMain();
    auto* first = new SheetWindow();
    auto* second = new SheetWindow();
    main->showChildForm(first);
    main->showChildForm(second);
    second->tab = 1;
    // The second sheet is made active explicitly, so that being active and being first point to
    // different windows.
    main->clientArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(formWindow(second)));
    updateMainMenus(QStringLiteral("kivPersonenEigenschaften#1"));
    EXPECT_EQ(editState(main), QStringLiteral("6 B"));
}

TEST_F(Protocol, ChildWindowsReportThemselvesAsTheyComeAndGo) {
    kivMain* main = openMain();
    updateMainMenus(QStringLiteral("kivMain"));
    // With no child window open, the backup is the only one of these items that can be used.
    EXPECT_EQ(frameState(main), QStringLiteral("B"));

    // The start menu and the hidden picture holder never count as open windows.
    showNewStartMenue();
    // A bare widget is enough here, since the picture holder is told apart by its object name. It
    // has no parent, so the test deletes it itself at the end.
    auto* pictures = new QWidget();
    pictures->setObjectName(QStringLiteral("comTDBGridImages"));
    registerForm(pictures);
    updateMainMenus(QStringLiteral("kivStartMenue"));
    EXPECT_EQ(frameState(main), QStringLiteral("B"));
    EXPECT_EQ(editState(main), QString());

    // Activation reports without any call of the window's own.
    auto* list = new ListWindow();
    main->showChildForm(list);
    // The first child window turns the picture round: closing, the window items and the two
    // toolbar buttons become usable, and the backup goes off because a window is open.
    EXPECT_EQ(frameState(main), QStringLiteral("S A 9 10 V Z"));
    EXPECT_EQ(editState(main), QStringLiteral("5 6 8 9 10 B F"));
    auto* sheet = new SheetWindow();
    main->showChildForm(sheet);
    // The edit items now answer for the newly activated sheet, whose first tab offers only the
    // report members, no longer for the list.
    EXPECT_EQ(editState(main), QStringLiteral("6 B"));

    // One of two child windows closes: the other still holds records, so no backup.
    closeChild(sheet);
    EXPECT_EQ(frameState(main), QStringLiteral("S A 9 10 V Z"));

    // The last child window closes while start menu and picture holder stay loaded.
    main->menuItem(QStringLiteral("Datei_Reparatur"))->setEnabled(true);
    // Datei_Reparatur was switched on by hand just before. Its absence from the expected "B"
    // therefore proves that the menu update switches it off, which could not be told if it had
    // been off all along.
    closeChild(list);
    EXPECT_EQ(frameState(main), QStringLiteral("B"));
    EXPECT_EQ(editState(main), QString());
    // Deleted only after the last comparison, because the holder must still be loaded while the
    // last child window closes.
    delete pictures;
}

// The greyed Datensicherung says why: its tip in the menu, and the status bar while the Datei menu
// is open; with the windows closed it is usable again and says nothing.
TEST_F(Protocol, AGreyedBackupSaysWhyInItsTipAndTheStatusBar) {
    kivMain* main = openMain();
    QAction* backup = main->menuItem(QStringLiteral("Datei_Sicherung"));
    QMenu* file = main->menu(QStringLiteral("Datei"));
    const QString why = QStringLiteral("Datensicherung und Wiederherstellung sind erst möglich, wenn alle "
                                       "Fenster geschlossen sind (Datei › Alles schliessen).");
    auto* list = new ListWindow();
    main->showChildForm(list);
    // The order of the cases matters: the second closes the list that the first needs open.
    const struct {
        const char* state;
        bool open;
    } cases[] = {{"Personenliste offen", true}, {"alle Fenster geschlossen", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        if (!c.open) closeChild(list);
        EXPECT_EQ(backup->isEnabled(), !c.open);
        EXPECT_TRUE(file->toolTipsVisible());
        EXPECT_EQ(backup->statusTip(), c.open ? why : QString());
        // The tip the menu shows is the one set on the item, not its caption.
        EXPECT_EQ(backup->toolTip() == why, c.open);
        // The panel is emptied first, so that a text found after aboutToShow can only come from
        // the opening of the menu.
        main->setPanelText(QStringLiteral("StatusText"), QString());
        // Emitting the menu's signals stands in for opening and closing it, so no popup has to
        // appear on screen.
        emit file->aboutToShow();
        EXPECT_EQ(main->panelText(QStringLiteral("StatusText")), c.open ? why : QString());
        emit file->aboutToHide();
        // The reason must not outlast the menu, so the panel is empty after closing in both cases.
        EXPECT_EQ(main->panelText(QStringLiteral("StatusText")), QString());
    }
}

// The second argument names a window that is still loaded but on its way out. Leaving it out of
// the count gives the state of an empty frame, "B".
TEST_F(Protocol, AnUnloadingWindowPassingItselfNoLongerCounts) {
    kivMain* main = openMain();
    auto* list = new ListWindow();
    main->showChildForm(list);
    updateMainMenus(QStringLiteral("kivMain"), list);
    EXPECT_EQ(frameState(main), QStringLiteral("B"));
    updateMainMenus(QStringLiteral("kivMain"));
    // The exception holds for that one call only: the list is still open, so the next report
    // without the argument counts it again.
    EXPECT_EQ(frameState(main), QStringLiteral("S A 9 10 V Z"));
}

// Menu item 8 and the filter button must lead to the same command, so the one counter goes up by
// one for each of them.
TEST_F(Protocol, MenuItemsAndButtonsRunTheirCommandOnTheActiveChildWindow) {
    kivMain* main = openMain();
    auto* list = new ListWindow();
    main->showChildForm(list);
    main->menuItem(QStringLiteral("Bearbeiten_Bearbeiten"), 8)->trigger();
    EXPECT_EQ(list->filterRuns, 1);
    main->toolbarButton(QStringLiteral("tlbBearbeiten_Filter"))->trigger();
    EXPECT_EQ(list->filterRuns, 2);

    // The report button on a list whose current record has key 0.
    list->key = 0;
    // The answer has to be scripted before the trigger, because the message box is modal and would
    // otherwise wait for a user.
    test::ScriptedAnswerer answers;
    answers.answer(1);
    main->toolbarButton(QStringLiteral("tlbBearbeiten_Berichte"))->trigger();
    EXPECT_EQ(answers.texts(), QStringList{notPossible});
}

// Each case is tested twice: by asking for the report arguments directly, and by running the whole
// command on the active window. A key of 0, a member that throws and a window without the members
// must all end in the same message.
TEST_F(Protocol, ReportsNeedAKeyOtherThanZero) {
    const struct {
        const char* what;
        // A factory instead of a finished window, so that each window exists only during its own
        // case and cannot be taken for the active one in another.
        std::function<QWidget*()> make;
        bool runs;
        const char* category;
        const char* keyText;
    } cases[] = {
        {"list with key 42", [] { return new ListWindow(); }, true, "Person (Liste)", "42"},
        {"list with key 0",
         [] {
             auto* w = new ListWindow(0);
             w->key = 0;
             return w;
         },
         false, "", ""},
        {"member throws", [] { return new test::FailingWindow(); }, false, "", ""},
        {"member lacking", [] { return new QWidget(); }, false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget* window = c.make();
        QString category;
        QList<TemplateVariable> variables;
        EXPECT_EQ(reportArgumentsOfForm(window, category, variables), c.runs);
        if (c.runs) {
            EXPECT_EQ(category, QString::fromUtf8(c.category));
            // ASSERT rather than EXPECT, because the next lines index the list and would read past
            // its end if it were empty.
            ASSERT_EQ(variables.size(), 1);
            EXPECT_EQ(variables[0].name, QStringLiteral("KEY"));
            // The key travels as text, so the number 42 of the list has to arrive as "42".
            EXPECT_EQ(variables[0].value, QString::fromLatin1(c.keyText));
        }

        test::activate(window);
        test::ScriptedAnswerer answers;
        if (c.runs)
            answers.then([](QDialog* dialog) {
                // The dialog is only identified and then rejected, so the test stops at the report
                // chooser.
                EXPECT_EQ(dialog->objectName(), QStringLiteral("comReportDialog"));
                dialog->reject();
                return int(QDialog::Rejected);
            });
        else
            answers.answer(1);
        doReportsOfActiveForm();
        if (!c.runs) {
            ASSERT_EQ(answers.seen().size(), 1);
            EXPECT_EQ(answers.seen()[0].text, notPossible);
            EXPECT_EQ(answers.seen()[0].icon, int(QMessageBox::Information));
        }
        // Nothing may be left of the script. In the case that runs, this is the real proof that
        // the dialog came up, since the checks inside the function above are simply skipped if it
        // is never called.
        EXPECT_EQ(answers.pending(), 0);
        delete window;
    }
}

// The rows of the list window carry the bookmarks 100, 101 and so on, so marking rows 1 and 3 has
// to give 101 and 103. No value, as opposed to an empty list, means that there is no selection to
// print; a single marked row counts as none.
TEST_F(Protocol, PrintTakesTheMarkedRowsOnlyFromTwoOn) {
    ListWindow list(4);
    const struct {
        QList<int> marked;
        std::optional<QList<dao::Bookmark>> printed;
    } cases[] = {
        {{}, std::nullopt},
        {{2}, std::nullopt},
        {{1, 3}, QList<dao::Bookmark>{101, 103}},
    };
    for (const auto& c : cases) {
        selectRows(list.dbgListe, c.marked);
        EXPECT_EQ(printSelectionOfGrid(list.dbgListe), c.printed) << c.marked.size();
    }

    // A window without a grid just now is told so; one without the members ends silently.
    SheetWindow sheet;
    test::activate(&sheet);
    {
        // The inner block ends the scripted answers before the bare widget gets its turn.
        test::ScriptedAnswerer answers;
        answers.answer(1);
        doPrintOfActiveForm();
        EXPECT_EQ(answers.texts(), QStringList{notPossible});
    }
    // No answers are scripted for the bare widget, since neither command may put up a box on it.
    QWidget plain;
    test::activate(&plain);
    doPrintOfActiveForm();
    doExportOfActiveForm();
}

TEST_F(Protocol, ExportMarksTheCurrentRowWhenNoneIsMarked) {
    test::LogCapture logs;
    ListWindow list(4);
    test::activate(&list);
    // The current row is set first and the marks are cleared after it, because setting the current
    // index in a view can also select its row. In the other order the list would not be without
    // marks.
    list.dbgListe->setCurrentIndex(list.model->index(2, 0));
    selectRows(list.dbgListe, {});
    doExportOfActiveForm();
    // Row 2 has the bookmark 102, so the current row was really marked in the grid and not merely
    // exported.
    EXPECT_EQ(gridMarkedBookmarks(list.dbgListe), QList<dao::Bookmark>{102});
    EXPECT_TRUE(logs.trace().contains(QStringLiteral("comExportDoExport: Kategorie: Person (Liste)")));

    // Marked rows are taken as they are; a blank category gives an empty name.
    selectRows(list.dbgListe, {0, 3});
    list.category = QStringLiteral("  ");
    doExportOfActiveForm();
    // Row 2 is still the current one but is not added: the current row is used only when no row is
    // marked.
    EXPECT_EQ(gridMarkedBookmarks(list.dbgListe), (QList<dao::Bookmark>{100, 103}));
    // The comparison is with a whole log entry, so the line of the first export, which goes on
    // with a category, does not satisfy it.
    EXPECT_TRUE(logs.trace().contains(QStringLiteral("comExportDoExport: ")));

    SheetWindow sheet;
    test::activate(&sheet);
    test::ScriptedAnswerer answers;
    answers.answer(1);
    doExportOfActiveForm();
    EXPECT_EQ(answers.texts(), QStringList{notPossible});
}

// A list without a current row (a filter took it away) and without marks has nothing to export:
// the user is told so, and no export starts that would write a file of headings only.
TEST_F(Protocol, AnExportWithNothingChosenSaysSoAndStartsNone) {
    test::LogCapture logs;
    ListWindow list(4);
    test::activate(&list);
    // An invalid index takes the current row away although the grid still has four rows.
    list.dbgListe->setCurrentIndex(QModelIndex());
    selectRows(list.dbgListe, {});
    test::ScriptedAnswerer answers;
    answers.answer(1);
    doExportOfActiveForm();
    EXPECT_EQ(answers.texts(),
              QStringList{QStringLiteral("Es ist keine Zeile ausgewählt. Bitte zuerst eine Zeile "
                                         "in der Liste auswählen oder markieren.")});
    EXPECT_EQ(answers.seen()[0].icon, int(QMessageBox::Information));
    // The command must not mark a row of its own choosing as a way out.
    EXPECT_TRUE(gridMarkedBookmarks(list.dbgListe).isEmpty());
    // Here the filter looks for part of an entry, so an export line would be found whatever
    // category it names.
    EXPECT_TRUE(logs.trace().filter(QStringLiteral("comExportDoExport")).isEmpty());
}

// The marking dialog comes first, and the window is asked for its controller only after OK. The
// counter controllerAsked makes that order visible.
TEST_F(Protocol, MarkRunsTheChoiceOnTheActiveWindowsController) {
    ListWindow list(5);
    test::activate(&list);
    // Builds a scripted user who picks the option of the given object name and presses OK. The
    // pointer is kept by the returned function, so pass string literals, which outlive it.
    auto choose = [](const char* option) {
        return [option](QDialog* d) {
            d->findChild<QRadioButton*>(QString::fromLatin1(option))->setChecked(true);
            d->findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
            return 0;
        };
    };

    // Cancelled: nothing is asked of the window.
    selectRows(list.dbgListe, {1});
    {
        test::ScriptedAnswerer answers;
        answers.reject();
        doMarkOfActiveForm();
    }
    EXPECT_EQ(list.controllerAsked, 0);
    EXPECT_EQ(gridMarkedRows(list.dbgListe), QList<int>{1});

    // The list is activated again before each run, because a dialog has been open in between and
    // the command works on whichever window is active.
    test::activate(&list);
    {
        test::ScriptedAnswerer answers;
        answers.then(choose("optAlle"));
        doMarkOfActiveForm();
    }
    EXPECT_EQ(gridMarkedCount(list.dbgListe), 5);
    test::activate(&list);
    {
        test::ScriptedAnswerer answers;
        answers.then(choose("optKeine"));
        doMarkOfActiveForm();
    }
    EXPECT_EQ(gridMarkedCount(list.dbgListe), 0);
    // One question for each of the two confirmed runs and none for the cancelled one.
    EXPECT_EQ(list.controllerAsked, 2);

    // A window with no controller just now is left alone.
    SheetWindow sheet;
    test::activate(&sheet);
    test::ScriptedAnswerer answers;
    answers.then(choose("optAlle"));
    doMarkOfActiveForm();
    // The dialog was confirmed with "all", yet no row is marked, because the sheet had no
    // controller to pass the choice to.
    EXPECT_EQ(gridMarkedCount(sheet.dbgFamilie), 0);
}

TEST_F(Protocol, OnlyTheRightButtonPopsUpTheEditMenu) {
    kivMain* main = openMain();
    auto* list = new ListWindow();
    main->showChildForm(list);
    // Reporting the main window switches all edit items off. Whatever is enabled after the popup
    // was therefore enabled by the popup's own probing.
    updateMainMenus(QStringLiteral("kivMain"));
    QMenu* menu = main->menu(QStringLiteral("Bearbeiten"));
    // The right button has to come last: once the menu is open it stays visible, and the check for
    // another button after it would fail.
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::MiddleButton, Qt::RightButton}) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), button, button,
                          Qt::NoModifier);
        showEditPopup(list->dbgListe, &press);
        EXPECT_EQ(menu->isVisible(), button == Qt::RightButton) << int(button);
    }
    // The popup's items are probed for the clicked window and run on the active one.
    EXPECT_EQ(editState(main), QStringLiteral("5 6 8 9 10 B F"));
    // A chosen item closes the popup before its command runs.
    menu->hide();
    main->menuItem(QStringLiteral("Bearbeiten_Bearbeiten"), 8)->trigger();
    EXPECT_EQ(list->filterRuns, 1);
}

TEST_F(Protocol, ChangesNotStoredAreDiscardedOnlyAfterYes) {
    SheetWindow sheet;
    // With the button disabled there are no changes, so the result is false without a question; no
    // answer is scripted for one.
    EXPECT_FALSE(askDiscardChanges(&sheet, 0));

    sheet.cmdApply->setEnabled(true);
    // The function returns whether the window has to stay open: answer 7 keeps it (true), answer 6
    // gives the changes up (false).
    const struct {
        int answer;
        bool staysOpen;
    } cases[] = {{7, true}, {6, false}};
    for (const auto& c : cases) {
        test::ScriptedAnswerer answers;
        answers.answer(c.answer);
        EXPECT_EQ(askDiscardChanges(&sheet, 0), c.staysOpen);
        ASSERT_EQ(answers.seen().size(), 1);
        EXPECT_EQ(
            answers.seen()[0].text,
            QStringLiteral("Sie haben Änderungen an den Daten vorgenommen! Wollen Sie diese verwerfen?"));
        // The preset answer is the one that keeps the window open, so a hasty Enter loses no
        // input.
        EXPECT_EQ(answers.seen()[0].defaultAnswer, 7);
    }
    // Disabled with its window, the button still tells of the changes.
    sheet.setEnabled(false);
    // In Qt a child of a disabled window reports itself as disabled too, so asking only
    // isEnabled() would miss the changes. The question must still come, and answer 7 must still
    // keep the window.
    test::ScriptedAnswerer answers;
    answers.answer(7);
    EXPECT_TRUE(askDiscardChanges(&sheet, 0));
}

TEST_F(Protocol, BroadcastsReachEveryLoadedWindowInLoadOrder) {
    test::LogCapture logs;
    kivMain* main = openMain();
    auto* list = new ListWindow();
    main->showChildForm(list);
    auto* failing = new test::FailingWindow();
    auto* sheet = new SheetWindow();
    // Hiding does not unload: the sheet is still expected among the receivers.
    sheet->hide();

    // A modal dialog open at the time hears it too; the failing window is skipped and logged.
    test::ScriptedAnswerer answers;
    // The broadcast is sent from inside the running dialog, because only then is a modal dialog
    // open to hear it.
    answers.then([](QDialog*) {
        notifyUpdateKEY(7);
        return 0;
    });
    test::ListDialog dialog(QStringLiteral("kivReferenzPersonenliste"));
    execModal(&dialog);
    // The order is that of creation: list, sheet, dialog. The failing window stands between list
    // and sheet, so the sheet's entry shows that its error does not end the round.
    EXPECT_EQ(heard(), (QStringList{"kivPersonenliste:updateKEY 7", "kivPersonenEigenschaften:updateKEY 7",
                                    "kivReferenzPersonenliste:updateKEY 7"}));
    EXPECT_TRUE(logs.general().contains(
        QStringLiteral("FailingWindow.updateKEY() Fehler 3021: 'Kein aktueller Datensatz.'")));

    // Emptied so that the next comparison holds only the broadcasts that follow.
    heard().clear();
    notifyUpdateDKEY(3);
    notifyUpdateRefDat(QStringLiteral("Bäcker"));
    notifyUpdatePLZ(QStringLiteral("D"), QStringLiteral("12345"), QStringLiteral("Ort"));
    notifyUpdateSatz(2);
    // The field definitions go to the person sheets only, though the list has the member.
    notifyUpdateZusatzfelderPerson();
    // Five broadcasts were sent but only four entries are expected, as updateSatz leaves none. The
    // dialog still hears updatePLZ although its modal run is over, because the object itself lives
    // on.
    EXPECT_EQ(heard(), (QStringList{"kivPersonenEigenschaften:updateDKEY 3",
                                    "kivPersonenEigenschaften:updateRefDat Bäcker",
                                    "kivReferenzPersonenliste:updatePLZ D 12345 Ort",
                                    "kivPersonenEigenschaften:updateZusatzfelderPerson"}));
    // These two were never handed to the main window, so the test removes them.
    delete failing;
    delete sheet;
}

TEST_F(Protocol, ARefreshOfOneListDialogReachesItOnlyWhenLoaded) {
    // No dialog of that name exists yet, so the call has to end quietly. The text names the
    // member, the pointer is the one to be called.
    refreshListDialog(QStringLiteral("comReportDialog"), "updateReport", &comFormRefresh::updateReport);
    EXPECT_TRUE(heard().isEmpty());
    test::ListDialog other(QStringLiteral("comFilterDialog"));
    test::ListDialog reports(QStringLiteral("comReportDialog"));
    refreshListDialog(QStringLiteral("comReportDialog"), "updateReport", &comFormRefresh::updateReport);
    // The filter dialog is loaded, yet this call leaves no entry in the comparison below; it must
    // still come to an orderly end.
    refreshListDialog(QStringLiteral("comFilterDialog"), "updateFilterliste",
                      &comFormRefresh::updateFilterliste);
    EXPECT_EQ(heard(), QStringList{"comReportDialog:updateReport"});
    // Override cursors are stacked in Qt. A null pointer means that each one set has been taken
    // back, also by the calls that recorded nothing.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Every window of the program that the protocol names offers its members: it derives from the
// interface and declares the member itself, so a window that lost its member stops compiling
// here instead of falling silently back to "not offered".
namespace {

// Declared without a body, so that anything but the member functions matched below stops the
// compilation.
template <typename> struct MemberOwner;
// Takes the class out of the type of a member pointer. The pattern covers neither const nor
// noexcept members: adding one of these to a window's member breaks the build here.
template <typename Owner, typename Result, typename... Parameters>
struct MemberOwner<Result (Owner::*)(Parameters...)> {
    using type = Owner;
};

// Rests on a rule of the language: &Window::member has the type of the class that declares the
// member, not of the one it is named through. If a window does not declare doFilter, the pointer
// belongs to comFormCommands and the result is false. A declaration in a class between window and
// interface counts as offered.
template <typename Window, typename Interface, auto member> constexpr bool offers() {
    using Owner = typename MemberOwner<decltype(member)>::type;
    return std::is_base_of_v<Interface, Window> && !std::is_same_v<Owner, Interface>;
}

// The full set a person list needs; it spans both interfaces, since updateKEY belongs to the
// refresh side. A single member left to the interface makes the whole result false.
template <typename Window> constexpr bool offersTheListMembers() {
    using C = comFormCommands;
    return offers<Window, C, &Window::doFilter>() && offers<Window, C, &Window::getExportDBGrid>() &&
           offers<Window, C, &Window::getExportRecordset>() &&
           offers<Window, C, &Window::getMarkierenSelectionController>() &&
           offers<Window, C, &Window::getReportkey>() && offers<Window, C, &Window::getReportKeyType>() &&
           offers<Window, C, &Window::getReportCategory>() &&
           offers<Window, comFormRefresh, &Window::updateKEY>();
}

// Each of the three is negated on its own, so declaring just one of them is enough to make this
// false.
template <typename Window> constexpr bool offersNoClipboardMember() {
    using C = comFormCommands;
    return !offers<Window, C, &Window::doCut>() && !offers<Window, C, &Window::doCopy>() &&
           !offers<Window, C, &Window::doPaste>();
}

using R = comFormRefresh;
using C = comFormCommands;
static_assert(offersTheListMembers<kivPersonenliste>() && offersNoClipboardMember<kivPersonenliste>());
static_assert(offersTheListMembers<kivReferenzPersonenliste>());
// The sheet offers everything a list does except the filter, in agreement with the cases above,
// where its grid tab enables neither item 8 nor F.
static_assert(
    offers<kivPersonenEigenschaften, C, &kivPersonenEigenschaften::getMarkierenSelectionController>() &&
    offers<kivPersonenEigenschaften, C, &kivPersonenEigenschaften::getReportkey>() &&
    offers<kivPersonenEigenschaften, C, &kivPersonenEigenschaften::getReportKeyType>() &&
    offers<kivPersonenEigenschaften, C, &kivPersonenEigenschaften::getReportCategory>() &&
    offers<kivPersonenEigenschaften, C, &kivPersonenEigenschaften::getExportDBGrid>() &&
    offers<kivPersonenEigenschaften, C, &kivPersonenEigenschaften::getExportRecordset>() &&
    offers<kivPersonenEigenschaften, R, &kivPersonenEigenschaften::updateDKEY>() &&
    offers<kivPersonenEigenschaften, R, &kivPersonenEigenschaften::updateKEY>() &&
    offers<kivPersonenEigenschaften, R, &kivPersonenEigenschaften::updateRefDat>() &&
    offers<kivPersonenEigenschaften, R, &kivPersonenEigenschaften::updateZusatzfelderPerson>() &&
    !offers<kivPersonenEigenschaften, C, &kivPersonenEigenschaften::doFilter>() &&
    offersNoClipboardMember<kivPersonenEigenschaften>());
// From here on each window is held only to the one refresh member by which its broadcast or list
// refresh reaches it.
static_assert(offers<comReferenzdatenListe, R, &comReferenzdatenListe::updateRefDat>());
static_assert(offers<comDokumentEigenschaften, R, &comDokumentEigenschaften::updateRefDat>());
static_assert(offers<comReferenzdatenPLZListe, R, &comReferenzdatenPLZListe::updatePLZ>());
static_assert(offers<comBackupJobDetails, R, &comBackupJobDetails::updateSatz>());
static_assert(offers<comFilterDialog, R, &comFilterDialog::updateFilterliste>());
static_assert(offers<comDrucklistenDialog, R, &comDrucklistenDialog::updateDruckliste>());
static_assert(offers<comPrinterDefListe, R, &comPrinterDefListe::updatePrinterDefListe>());
static_assert(offers<comReportDialog, R, &comReportDialog::updateReport>());
// The report chooser's own getReportkey is the chosen report, no answer to the frame's report
// command: the chooser takes no part in the window commands.
static_assert(!std::is_base_of_v<comFormCommands, comReportDialog>);

} // namespace
