// The main window's menu and toolbar commands: the dispatch, the web pages and their hosts, the
// switches, the debug mode and the window commands.

#include "MainWindowFixture.h"

#include "backup/comBackup.h"
#include "common/comAppFolder.h"
#include "common/comForms.h"
#include "common/comLogFile.h"
#include "common/comSetting.h"
#include "shell/kivMain.h"
#include "shell/kivMainCommands.h"
#include "shell/kivStartMenue.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>

using namespace kivra;

namespace {

// The one answer to a toolbar key without a command and to a web page whose host isn't set to an
// https address.
const QString notPossible = QStringLiteral("Diese Aktion ist zur Zeit leider nicht möglich!");

class Commands : public test::MainWindowFixture {
protected:
    // Returned by reference, so a test can clear the list between two commands and count only what
    // the next one opens.
    QList<QUrl>& opened() { return test::openedUrls(); }
    // With refuse set, the child window declines to be closed. The returned frame belongs to the
    // main window's client area.
    QMdiSubWindow* addChild(const QString& name, bool refuse = false) {
        return main->showChildForm(new test::TestChild(name, refuse));
    }
    QMdiSubWindow* activeSub() { return main->clientArea()->activeSubWindow(); }
};

// Three of the values are hosts to which the commands add a path. The last is the complete address
// of the remote help page and is opened as it stands.
void saveHosts(const QString& web, const QString& update, const QString& forum, const QString& remote) {
    const QString app = QStringLiteral("Kivra");
    const QString section = QStringLiteral("Internet");
    SaveSetting(app, section, QStringLiteral("Webseite"), web);
    SaveSetting(app, section, QStringLiteral("UpdateServer"), update);
    SaveSetting(app, section, QStringLiteral("ForumServer"), forum);
    SaveSetting(app, section, QStringLiteral("FernwartungSeite"), remote);
}

} // namespace

TEST_F(Commands, ToolbarKeysRunTheirCommandsAndAnyOtherKeyIsNotPossible) {
    test::ScriptedAnswerer answers;
    // Answers are the numbers a message box returns: 1 for OK, 6 for Yes, 7 for No. They are
    // queued before the command, because a box blocks until it is answered.
    answers.answer(1);
    runToolbarCommand(QStringLiteral("tlbPerson_Drucken"));
    EXPECT_EQ(answers.texts(), QStringList({notPossible}));

    main->toolbarButton(QStringLiteral("tlbPerson_Liste"))->trigger();
    EXPECT_NE(FindForm(QStringLiteral("kivPersonenliste")), nullptr);

    QString caption;
    // The caption has to be read while the dialog is open; the check below shows that the form is
    // gone once the command returns.
    answers.then([&caption](QDialog* dialog) {
        caption = dialog->windowTitle();
        return int(QDialog::Accepted);
    });
    main->toolbarButton(QStringLiteral("tlbHilfe_Info"))->trigger();
    EXPECT_EQ(caption, QStringLiteral("Info zu Kivra 2.2.0"));
    EXPECT_EQ(FindForm(QStringLiteral("comAboutDialog")), nullptr);

    // "Neu" opens a sheet for a new person; the commands whose dialogs end as cancelled (the
    // person choice, the report chooser) change nothing.
    answers.escape().escape().escape();
    for (const char* key : {"tlbPerson_Neu", "tlbPerson_Aendern", "tlbPerson_Berichte"})
        runToolbarCommand(QString::fromLatin1(key));
    click(QStringLiteral("Einstellungen_Standardwerte"));
    click(QStringLiteral("Person_Aendern"));
    // All three escapes must have been used, which shows that the dialogs really came up and were
    // cancelled instead of not appearing.
    EXPECT_EQ(answers.pending(), 0);
    ASSERT_EQ(loadedForms().size(), 3); // kivMain, the person list and the new person's sheet
    EXPECT_EQ(formName(loadedForms().at(2)), QStringLiteral("kivPersonenEigenschaften"));
}

TEST_F(Commands, WebPagesOpenOnlyOnTheirConfiguredHttpsHosts) {
    const struct {
        const char* item;
        // The index picks one entry of a menu array; -1 stands for a single item without an index.
        int index;
        const char* url;
    } pages[] = {
        {"Hilfe_Update", -1, "https://upd.example/cgibin/kivraupd.cgi?VERSION=2.2.0"},
        {"Hilfe_Internet_Item", 0, "https://web.example/kivra/hilfe.htm"},
        {"Hilfe_Internet_Item", 2, "https://web.example/index.htm"},
        {"Hilfe_Internet_Item", 3, "https://web.example/software.htm"},
        {"Hilfe_Internet_Item", 4, "https://web.example/impress.htm"},
        {"Hilfe_Internet_Item", 6, "https://upd.example/cgibin/anzeige.cgi?name=test_shell"},
        {"Hilfe_Forum", -1, "https://forum.example/servlet/JForumServlet?"},
        {"Hilfe_Fernwartung", -1, "https://web.example/hilfe/fernwartung.htm"},
        {"tlbHilfe_Hilfe", -1, "https://web.example/kivra/doku/index.htm"},
    };
    // The table mixes menu items and toolbar keys; the prefix "tlb" decides which way the command
    // is started.
    auto run = [this](const char* item, int index) {
        const QString name = QString::fromUtf8(item);
        if (name.startsWith(QLatin1String("tlb")))
            runToolbarCommand(name);
        else
            click(name, index);
    };

    // Unset, or set to anything but an https address: nothing is fetched.
    for (const QString& host : {QString(), QStringLiteral("http://web.example"), QStringLiteral("ftp://x")}) {
        saveHosts(host, host, host, host);
        test::ScriptedAnswerer answers;
        for (const auto& page : pages) {
            // One answer for each of the nine pages: every refusal must bring its own box, so the
            // texts are nine times the same sentence.
            answers.answer(1);
            run(page.item, page.index);
        }
        EXPECT_EQ(answers.texts(), QStringList(std::size(pages), notPossible)) << host.toStdString();
        EXPECT_TRUE(opened().isEmpty());
    }

    // A host with or without its trailing "/" gives the same address.
    saveHosts(QStringLiteral("https://web.example/"), QStringLiteral("https://upd.example"),
              QStringLiteral("https://forum.example"),
              QStringLiteral("https://web.example/hilfe/fernwartung.htm"));
    for (const auto& page : pages) {
        // Cleared before each command, so exactly one address per page is proven and not just a
        // total at the end.
        opened().clear();
        run(page.item, page.index);
        ASSERT_EQ(opened().size(), 1) << page.item << page.index;
        EXPECT_EQ(opened()[0].toString(), QString::fromUtf8(page.url)) << page.item << page.index;
    }
}

TEST_F(Commands, HelpPrefersTheLocalHelpFile) {
    // The help file needs no real content here; that it exists is enough to make the command open
    // it in place of the web page.
    test::writeFileBytes(test::programFolder() + QStringLiteral("/kivra.chm"), "Hilfe");
    runToolbarCommand(QStringLiteral("tlbHilfe_Hilfe"));
    ASSERT_EQ(opened().size(), 1);
    EXPECT_EQ(opened()[0], QUrl::fromLocalFile(test::programFolder() + QStringLiteral("/kivra.chm")));
    // The menu item stays disabled; only the toolbar button runs help.
    EXPECT_FALSE(main->menuItem(QStringLiteral("Hilfe_Hilfe"))->isEnabled());
}

TEST_F(Commands, TheDebugSwitchStartsTheTraceAfreshAndOffersTheRepair) {
    const QString tracePath = logFolder() + QStringLiteral("/trace.log");
    save(QStringLiteral("Global"), QStringLiteral("Fehlersuche"), QStringLiteral("Nein"));
    QAction* item = main->menuItem(QStringLiteral("Hilfe_Fehlersuche"));
    QAction* repair = main->menuItem(QStringLiteral("Datei_Reparatur"));
    EXPECT_FALSE(item->isChecked());
    ASSERT_FALSE(repair->isVisible());

    test::ScriptedAnswerer answers;
    // The second round shows that switching on works the same after switching off: the old trace
    // is dropped again and the menu marks change again.
    for (int round = 0; round < 2; ++round) {
        // Written while no trace is open, so the old line can vanish only if switching on starts
        // the file anew.
        test::writeFileBytes(tracePath, "alte Zeile\n");
        // One answer for the message on switching on, one for switching off.
        answers.answer(1).answer(1);
        click(QStringLiteral("Hilfe_Fehlersuche"));
        EXPECT_TRUE(debugMode);
        ASSERT_NE(traceLog, nullptr);
        EXPECT_TRUE(item->isChecked());
        EXPECT_TRUE(repair->isVisible());
        EXPECT_TRUE(repair->isEnabled());
        writeTrace(QStringLiteral("neue Zeile"));
        // Read while the trace is still open, so a line has to reach the file at once and not only
        // when the log is closed.
        const QByteArray trace = test::readFileBytes(tracePath);
        EXPECT_FALSE(trace.contains("alte Zeile"));
        EXPECT_TRUE(trace.contains("neue Zeile"));

        click(QStringLiteral("Hilfe_Fehlersuche"));
        EXPECT_FALSE(debugMode);
        EXPECT_EQ(traceLog, nullptr);
        EXPECT_FALSE(item->isChecked());
        // Switching off only disables the repair; it stays visible, unlike before the first
        // switch, when it was hidden.
        EXPECT_TRUE(repair->isVisible());
        EXPECT_FALSE(repair->isEnabled());
    }
    EXPECT_EQ(answers.texts(), QStringList({"Der Fehlersuch-Modus wurde eingeschaltet...",
                                            "Der Fehlersuch-Modus wurde ausgeschaltet...",
                                            "Der Fehlersuch-Modus wurde eingeschaltet...",
                                            "Der Fehlersuch-Modus wurde ausgeschaltet..."}));
    EXPECT_EQ(setting(QStringLiteral("Global"), QStringLiteral("Fehlersuche")), QStringLiteral("Nein"));
}

TEST_F(Commands, TheLogCommandShowsTheGeneralLogAndInDebugModeTheTrace) {
    generalLog = new comLogFile();
    generalLog->setFilename(test::programFolder() + QStringLiteral("/Kivra.log"));
    writeLog(QStringLiteral("Start"));
    click(QStringLiteral("Hilfe_Log"));
    EXPECT_EQ(opened(),
              QList<QUrl>({QUrl::fromLocalFile(test::programFolder() + QStringLiteral("/Kivra.log"))}));
    // The command logs itself before the file is looked at here, so the shown log contains its own
    // entry.
    EXPECT_TRUE(test::readFileBytes(generalLog->filename()).contains("Logdatei anzeigen..."));

    test::ScriptedAnswerer answers;
    answers.answer(1);
    click(QStringLiteral("Hilfe_Fehlersuche"));
    opened().clear();
    click(QStringLiteral("Hilfe_Log"));
    // In debug mode two files are opened, the general log first and the trace second.
    ASSERT_EQ(opened().size(), 2);
    EXPECT_EQ(opened()[1], QUrl::fromLocalFile(traceLog->filename()));
}

TEST_F(Commands, TheExitSwitchFlipsThePropertyAndItsMark) {
    QAction* item = main->menuItem(QStringLiteral("Einstellungen_Eigenschaften_Exit"));
    ASSERT_TRUE(item->isChecked());
    test::ScriptedAnswerer answers;
    answers.answer(1).answer(1);
    click(QStringLiteral("Einstellungen_Eigenschaften_Exit"));
    EXPECT_FALSE(item->isChecked());
    // The second argument is the value used when nothing is stored. As it is true, a false result
    // proves that the switched-off state was really saved.
    EXPECT_FALSE(getPropertyBool(QStringLiteral("Exit"), true));
    click(QStringLiteral("Einstellungen_Eigenschaften_Exit"));
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(getPropertyBool(QStringLiteral("Exit"), true));
    EXPECT_EQ(answers.texts(), QStringList({"Die gewählte Eigenschaft 'Exit' wurde ausgeschaltet.",
                                            "Die gewählte Eigenschaft 'Exit' wurde eingeschaltet."}));
}

TEST_F(Commands, TheBackupSwitchWritesNothingWhenNoJobIsPickedAndSwitchesOff) {
    QAction* item = main->menuItem(QStringLiteral("Einstellungen_Eigenschaften_Backup"));
    ASSERT_FALSE(item->isChecked());
    const QString section = comBackupAutoSection();

    // The job list left by "Abbrechen": no job, no message.
    {
        test::ScriptedAnswerer cancel;
        // The cancel button is clicked inside the open dialog, and the dialog's own result is
        // passed on as the answer.
        cancel.then([](QDialog* d) {
            d->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
            return d->result();
        });
        click(QStringLiteral("Einstellungen_Eigenschaften_Backup"));
        // Exactly one dialog was seen: the job list, with no message after it.
        EXPECT_EQ(cancel.seen().size(), 1);
    }
    EXPECT_FALSE(item->isChecked());
    // Neither the job nor the active flag may be left behind by a cancelled choice, or a later
    // start would find half a setting.
    EXPECT_TRUE(setting(section, QStringLiteral("Job")).isEmpty());
    EXPECT_TRUE(setting(section, QStringLiteral("IsActive")).isEmpty());

    // An argument of 1 switches the automatic backup on; -1, as used at the end, only asks for the
    // state. The call goes past the menu, so the item's mark is set by hand.
    comBackupAutoActive(1);
    item->setChecked(true);
    test::ScriptedAnswerer answers;
    answers.answer(1);
    click(QStringLiteral("Einstellungen_Eigenschaften_Backup"));
    EXPECT_EQ(answers.texts(),
              QStringList({"Die gewählte Eigenschaft 'Automatische Datensicherung' wurde ausgeschaltet."}));
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(comBackupAutoActive(-1));
}

TEST_F(Commands, WindowsAreTiledArrangedAndMinimised) {
    QMdiSubWindow* a = addChild(QStringLiteral("A"));
    QMdiSubWindow* b = addChild(QStringLiteral("B"));
    QMdiSubWindow* c = addChild(QStringLiteral("C"));
    const QRect area = main->clientArea()->viewport()->rect();
    ASSERT_GT(area.height(), 90);

    // Entry 1 puts the windows one below the other at full width.
    click(QStringLiteral("Fenster_Fenster"), 1);
    int height = 0;
    QList<int> tops;
    for (QMdiSubWindow* sub : {a, b, c}) {
        EXPECT_EQ(sub->x(), 0);
        EXPECT_EQ(sub->width(), area.width());
        height += sub->height();
        tops << sub->y();
    }
    // The heights must add up exactly, with no pixel lost to rounding. At a height of 400 the tops
    // are 0, 133 and 266, so the last window is 134 high and the others 133.
    EXPECT_EQ(height, area.height());
    // Which window gets which place depends on their order, so the tops are compared sorted.
    std::sort(tops.begin(), tops.end());
    EXPECT_EQ(tops, QList<int>({0, area.height() / 3, area.height() * 2 / 3}));
    // The active window takes the first place.
    EXPECT_EQ(activeSub()->y(), 0);

    // Entry 2 is the same division turned sideways: full height, and the widths add up to the
    // whole area.
    click(QStringLiteral("Fenster_Fenster"), 2);
    int width = 0;
    for (QMdiSubWindow* sub : {a, b, c}) {
        EXPECT_EQ(sub->y(), 0);
        EXPECT_EQ(sub->height(), area.height());
        width += sub->width();
    }
    EXPECT_EQ(width, area.width());

    // Entry 3 is checked only for windows that no longer lie exactly on top of each other.
    click(QStringLiteral("Fenster_Fenster"), 3);
    EXPECT_NE(a->pos(), b->pos());
    EXPECT_NE(b->pos(), c->pos());

    // Minimised windows line up along the bottom edge, from the left.
    a->showMinimized();
    b->showMinimized();
    // Moved away first, so that their places afterwards can come only from the arranging command.
    a->move(40, 10);
    b->move(90, 30);
    click(QStringLiteral("Fenster_Fenster"), 4);
    // QRect::bottom() is the last row inside, 399 for a height of 400, so 1 is added to get the
    // edge itself.
    EXPECT_EQ(a->pos(), QPoint(0, area.bottom() + 1 - a->height()));
    EXPECT_EQ(b->pos(), QPoint(a->width(), area.bottom() + 1 - b->height()));
    // Tiling leaves the row of icons free.
    click(QStringLiteral("Fenster_Fenster"), 1);
    // c is the only window not minimised, so it gets the whole area except the height of the icon
    // row.
    EXPECT_EQ(c->geometry(), QRect(0, 0, area.width(), area.height() - a->height()));

    click(QStringLiteral("Fenster_Fenster"), 5);
    for (QMdiSubWindow* sub : {a, b, c})
        EXPECT_TRUE(sub->isMinimized());
    // Entry 5 minimises the child windows, not the frame around them.
    EXPECT_FALSE(main->isMinimized());
}

TEST_F(Commands, ForwardAndBackMoveBetweenTheChildWindows) {
    QMdiSubWindow* a = addChild(QStringLiteral("A"));
    QMdiSubWindow* b = addChild(QStringLiteral("B"));
    QMdiSubWindow* c = addChild(QStringLiteral("C"));
    // Three windows are needed: with two, forward and back would lead to the same window and
    // couldn't be told apart.
    main->clientArea()->setActiveSubWindow(b);
    runToolbarCommand(QStringLiteral("tlbRückwärts"));
    const QMdiSubWindow* next = activeSub();
    EXPECT_NE(next, b);
    runToolbarCommand(QStringLiteral("tlbVorwärts"));
    EXPECT_EQ(activeSub(), b);
    click(QStringLiteral("Fenster_Fenster"), 9);
    // One step forward from b reaches the window that is neither b nor the one found by going
    // back. Entry 10 then undoes entry 9, as the toolbar pair did before.
    EXPECT_NE(activeSub(), b);
    EXPECT_NE(activeSub(), next);
    click(QStringLiteral("Fenster_Fenster"), 10);
    EXPECT_EQ(activeSub(), b);
    Q_UNUSED(a);
    Q_UNUSED(c);
}

TEST_F(Commands, ClosingAWindowBringsBackTheOneUsedBeforeIt) {
    // Made A B C D, used A C D B: the window used before the closed one comes back, not its
    // neighbour in the order the windows were made.
    QPointer<QMdiSubWindow> a = addChild(QStringLiteral("A"));
    QPointer<QMdiSubWindow> b = addChild(QStringLiteral("B"));
    QPointer<QMdiSubWindow> c = addChild(QStringLiteral("C"));
    QPointer<QMdiSubWindow> d = addChild(QStringLiteral("D"));
    // Activating them one after another sets the order of use that differs from the order in which
    // they were made.
    for (QMdiSubWindow* sub : {a.data(), c.data(), d.data(), b.data()})
        main->clientArea()->setActiveSubWindow(sub);
    b->close();
    // Closing and activating leave events behind; they have to run before the active window is
    // asked for.
    QCoreApplication::processEvents();
    EXPECT_EQ(activeSub(), d.data());
    d->close();
    QCoreApplication::processEvents();
    // With B and D gone, C is the one used last; the neighbour rule is thus tried twice, with A
    // still open.
    EXPECT_EQ(activeSub(), c.data());
}

TEST_F(Commands, TheStartMenuItemBringsTheLoadedMenuForward) {
    click(QStringLiteral("Fenster_Fenster"), 7);
    QPointer<QWidget> menu = FindForm(QStringLiteral("kivStartMenue"));
    ASSERT_TRUE(menu);
    addChild(QStringLiteral("A"));
    // Makes sure the menu isn't already in front, since otherwise the second click would prove
    // nothing.
    ASSERT_NE(activeSub()->widget(), menu);
    click(QStringLiteral("Fenster_Fenster"), 7);
    EXPECT_EQ(activeSub()->widget(), menu.data());
    // The comparison counts as 0 or 1, so the sum is the number of start menus; a second click
    // must not make another.
    int menus = 0;
    for (QWidget* form : loadedForms())
        menus += formName(form) == QLatin1String("kivStartMenue");
    EXPECT_EQ(menus, 1);
}

TEST_F(Commands, CloseCommandsCloseTheActiveOrEveryWindowButTheStartMenu) {
    QPointer<QMdiSubWindow> a = addChild(QStringLiteral("A"));
    showNewStartMenue();
    QPointer<QMdiSubWindow> b = addChild(QStringLiteral("B"));
    QPointer<QMdiSubWindow> refusing = addChild(QStringLiteral("C"), true);
    // The first command closes whichever window is active, so b is activated to make the choice
    // certain.
    main->clientArea()->setActiveSubWindow(b);

    click(QStringLiteral("Datei_Schliessen"));
    // Closed windows are deleted through deleteLater. Sending these events by hand carries the
    // deletion out now, so that the QPointers turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(a);
    EXPECT_FALSE(b);

    click(QStringLiteral("Datei_AllesSchliessen"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(a);
    // The window that refuses stays open, yet it doesn't keep A from closing.
    EXPECT_TRUE(refusing);
    EXPECT_NE(FindForm(QStringLiteral("kivStartMenue")), nullptr);
}

TEST_F(Commands, EndingTheProgramAsksFirstWhileTheExitQuestionIsOn) {
    test::ScriptedAnswerer answers;
    // With No the main window lives on and the stop flag stays unset, so the same command can be
    // given again.
    answers.answer(7);
    click(QStringLiteral("Datei_Beenden"));
    EXPECT_EQ(answers.texts(),
              QStringList({"Sind Sie sicher, \"Kivra 2.2.0  -  Stammbaum-Erstellung\" zu beenden?"}));
    ASSERT_EQ(mainForm(), main);
    EXPECT_FALSE(main->bQueryStop);

    answers.answer(6);
    click(QStringLiteral("Datei_Beenden"));
    // The main window is gone after Yes, so nothing below may use main any more.
    EXPECT_EQ(mainForm(), nullptr);
}
