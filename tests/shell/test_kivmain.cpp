/*
 * Checks the main window from construction to closing: its menus, toolbar and status bar, the
 * placement and look taken from stored settings, the menu of print lists read from the database,
 * and the rules for closing it. Settings, picture files and database rows are prepared first,
 * because the constructor reads them. In the closing tests the window lives on the heap behind a
 * QPointer, since a successful close deletes it later through the event queue. The tests also
 * watch mainForm(), which must give null once the window is closed or its construction has failed.
 */
#include "ShellFixture.h"

#include "backup/comBackup.h"
#include "common/comForms.h"
#include "common/comSetting.h"
#include "shell/kivMain.h"
#include "support/ScriptedAnswerer.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QImage>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QToolBar>

using namespace kivra;

namespace {

class MainWindow : public test::ShellFixture {};

// A child window that may refuse the close request, and records whether it was destroyed.
class RefusingChild : public QWidget {
public:
    explicit RefusingChild(bool refuse) : m_refuse(refuse) {}
    // Counts the close requests, so a test can tell that a window was asked exactly once.
    int asked = 0;

protected:
    // Ignoring the event keeps the window open and makes close() return false. Accepting it agrees
    // to the closing.
    void closeEvent(QCloseEvent* e) override {
        ++asked;
        if (m_refuse)
            e->ignore();
        else
            e->accept();
    }

private:
    bool m_refuse;
};

} // namespace

TEST_F(MainWindow, MenusToolbarAndStatusBarAreAsDesigned) {
    kivMain w;
    QStringList tops;
    // Name and caption are joined so that one comparison checks both, together with the order of
    // the menus.
    for (QAction* a : w.menuBar()->actions())
        tops << a->objectName() + QLatin1Char('=') + a->text();
    EXPECT_EQ(tops, QStringList({"Datei=&Datei", "Bearbeiten=&Bearbeiten", "Person=&Person",
                                 "Einstellungen=&Einstellungen", "Fenster=&Fenster", "Hilfe=&Hilfe"}));

    // Bits for visible, enabled and checkable. V | E gives 3, and 0 stands for an item that is
    // hidden and disabled.
    enum { V = 1, E = 2, C = 4 };
    // A number in brackets picks one item of a group that shares a name, like the second argument
    // of menuItem() further down. Person_Drucken_Liste(1) is visible but disabled because the
    // database has no person lists yet.
    const struct {
        const char* name;
        const char* caption;
        const char* shortcut;
        int state;
    } items[] = {
        {"Datei_Öffnen", "&Öffnen...", "Ctrl+O", V | E},
        {"Datei_Sicherung", "Daten&sicherung", "", V | E},
        {"Datei_Reparatur", "Datenbanken &reparieren", "", 0},
        {"Datei_Separator_Importieren", "", "", 0},
        {"Datei_Importieren", "&Importieren...", "", 0},
        {"Datei_Beenden", "Programm &beenden", "F3", V | E},
        {"Bearbeiten_Bearbeiten(3)", "&Einfügen", "Ctrl+V", V | E},
        {"Bearbeiten_Bearbeiten(8)", "&Filtern...", "Ctrl+F", V | E},
        {"Bearbeiten_Bearbeiten(10)", "&Exportieren...", "", V | E},
        {"Person_Neu", "&Neu...", "F4", V | E},
        {"Person_Liste", "&Liste...", "Ctrl+L", V | E},
        {"Person_Drucken_Liste(1)", "Personenliste", "", V},
        {"Person_Drucken_Liste(9)", "", "", 0},
        {"Einstellungen_Referenzdaten_Postleitzahlen", "&Ortsverzeichnis", "", V | E},
        {"Einstellungen_ZusatzfelderPerson", "&Zusatzfelder 'Person'...", "", V | E},
        {"Einstellungen_Eigenschaften_Exit", "Vor Kivra beenden warnen", "", V | E | C},
        {"Einstellungen_Eigenschaften_Backup", "Automatische Datensicherung", "", V | E | C},
        {"Fenster_Fenster(3)", "Ü&berlappend", "", V | E},
        {"Fenster_Fenster(7)", "S&tartmenü anzeigen", "F12", V | E},
        {"Fenster_Fenster(9)", "Vorwärts", "Ctrl+Shift+F6", V | E},
        {"Fenster_Fenster(10)", "Rückwärts", "Ctrl+F6", V | E},
        {"Hilfe_Hilfe", "&Hilfethemen", "F1", V},
        {"Hilfe_Neues", "&Neues...", "", V},
        {"Hilfe_Internet_Item(6)", "&Anzeige", "", V | E},
        {"Hilfe_Fehlersuche", "&Fehlersuch-Modus", "", V | E | C},
        {"Hilfe_Info", "&Info...", "", V | E},
    };
    for (const auto& it : items) {
        // The names contain umlauts, as in Datei_Öffnen, and are stored as UTF-8. Reading them as
        // Latin-1 would turn each umlaut into two characters and the item would not be found.
        const QString name = QString::fromUtf8(it.name);
        QAction* a = w.menuItem(name);
        // Stops here if the item is missing, because the lines below use the pointer.
        ASSERT_TRUE(a) << it.name;
        EXPECT_EQ(a->text(), QString::fromUtf8(it.caption)) << it.name;
        EXPECT_EQ(a->shortcut().toString(), QString::fromUtf8(it.shortcut)) << it.name;
        EXPECT_EQ(a->isVisible(), bool(it.state & V)) << it.name;
        EXPECT_EQ(a->isEnabled(), bool(it.state & E)) << it.name;
        // The masked value for C is 4, not 1, so it is turned into a bool before it is compared.
        EXPECT_EQ(a->isCheckable(), bool(it.state & C)) << it.name;
    }
    EXPECT_TRUE(w.menuItem(QStringLiteral("Bearbeiten_Bearbeiten"), 7)->isSeparator());
    EXPECT_TRUE(w.menuItem(QStringLiteral("Hilfe_Internet_Item"), 1)->isSeparator());
    EXPECT_FALSE(w.menuItem(QStringLiteral("Hilfe_Fehlersuche"))->isChecked());
    EXPECT_EQ(w.menu(QStringLiteral("Datei_Sicherung"))->actions().size(), 2);

    auto* toolbar = w.findChild<QToolBar*>(QStringLiteral("tlbGlobal"));
    ASSERT_TRUE(toolbar);
    QStringList keys;
    // The list also fixes the order of the buttons from left to right.
    for (QAction* a : toolbar->actions())
        keys << a->objectName();
    EXPECT_EQ(keys, QStringList({"tlbBearbeiten_Berichte", "tlbBearbeiten_Filter", "tlbPerson_Neu",
                                 "tlbPerson_Aendern", "tlbPerson_Liste", "tlbPerson_Berichte",
                                 "tlbHilfe_Hilfe", "tlbHilfe_Info", "tlbRückwärts", "tlbVorwärts"}));
    EXPECT_EQ(w.toolbarButton(QStringLiteral("tlbRückwärts"))->toolTip(),
              QStringLiteral("Zum vorherigen Fenster gehen"));
    // The inactive picture differs from the active one.
    const QIcon icon = w.toolbarButton(QStringLiteral("tlbPerson_Neu"))->icon();
    EXPECT_NE(icon.pixmap(24, QIcon::Normal).toImage(), icon.pixmap(24, QIcon::Disabled).toImage());

    EXPECT_EQ(w.panelText(QStringLiteral("UserID")), QStringLiteral("(User ID)"));
    EXPECT_EQ(w.panelText(QStringLiteral("Mandant")), QStringLiteral("(Mandant)"));
    EXPECT_EQ(w.panelText(QStringLiteral("Datum")),
              QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("Mandant"))->toolTip(),
              QStringLiteral("Aktueller Mandant"));
    // The spaces at both ends must survive, so the panel may not trim its text.
    w.setPanelText(QStringLiteral("Mandant"), QStringLiteral("  /Daten/Kivra  "));
    EXPECT_EQ(w.panelText(QStringLiteral("Mandant")), QStringLiteral("  /Daten/Kivra  "));
}

TEST_F(MainWindow, FirstStartCentresTheDesignSizeAndWritesOnlyThePictureDefault) {
    kivMain w;
    // Without a stored placement the window takes the size of the design.
    EXPECT_EQ(formWidth(&w), 13200);
    EXPECT_EQ(formHeight(&w), 9900);
    const QRect screen = QApplication::primaryScreen()->geometry();
    // Halving odd sizes and the window frame can shift the centre slightly, hence the tolerance of
    // 2 pixels.
    EXPECT_NEAR(w.frameGeometry().center().x(), screen.center().x(), 2);
    EXPECT_NEAR(w.frameGeometry().center().y(), screen.center().y(), 2);
    // Building the window must not store a colour. The picture name is the one default that is
    // written.
    EXPECT_FALSE(stored(QStringLiteral("Eigenschaften"), QStringLiteral("Hintergrundfarbe")));
    EXPECT_EQ(setting(QStringLiteral("Eigenschaften"), QStringLiteral("Hintergrundbild")),
              QStringLiteral("logo.jpg"));
    // The default names logo.jpg, but this test puts no such file in place, so the area stays
    // without a picture.
    EXPECT_TRUE(w.clientArea()->backgroundPicture().isNull());
    EXPECT_TRUE(w.menuItem(QStringLiteral("Einstellungen_Eigenschaften_Exit"))->isChecked());
    EXPECT_FALSE(w.menuItem(QStringLiteral("Einstellungen_Eigenschaften_Backup"))->isChecked());
}

TEST_F(MainWindow, LaterStartsTakeTheStoredPlacementAndLook) {
    // A stored version is part of what sets this apart from the first start tested above.
    save(QStringLiteral("Global"), QStringLiteral("Version"), QStringLiteral("2.2.0"));
    const QString section = QStringLiteral("MainForm");
    save(section, QStringLiteral("left"), QStringLiteral("1500"));
    save(section, QStringLiteral("top"), QStringLiteral("750"));
    save(section, QStringLiteral("width"), QStringLiteral("9000"));
    save(section, QStringLiteral("height"), QStringLiteral("6000"));
    // The value asks for a minimized window. The window must still not come up minimized, which is
    // checked below.
    save(section, QStringLiteral("windowState"), QStringLiteral("1"));
    // The digits are read in the order red, green, blue, so FF0000 must become QColor(255, 0, 0).
    save(QStringLiteral("Eigenschaften"), QStringLiteral("Hintergrundfarbe"), QStringLiteral("FF0000"));
    save(QStringLiteral("Eigenschaften"), QStringLiteral("Hintergrundbild"), QStringLiteral("bild.png"));
    save(QStringLiteral("Eigenschaften"), QStringLiteral("Quandor"), QStringLiteral("Ja"));
    save(QStringLiteral("Eigenschaften"), QStringLiteral("Exit"), QStringLiteral("Nein"));
    // The unusual size of 20 by 10 identifies the picture when it is read back from the client
    // area.
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(test::programFolder() + QStringLiteral("/bild.png")));
    // Must come before the window is built, because the check mark of the backup item is set from
    // it.
    comBackupAutoActive(1);

    kivMain w;
    EXPECT_EQ(formLeft(&w), 1500);
    EXPECT_EQ(formTop(&w), 750);
    EXPECT_EQ(formWidth(&w), 9000);
    EXPECT_EQ(formHeight(&w), 6000);
    EXPECT_FALSE(w.windowState() & Qt::WindowMinimized);
    EXPECT_EQ(w.clientArea()->background().color(), QColor(255, 0, 0));
    EXPECT_EQ(w.clientArea()->backgroundPicture().size(), QSize(20, 10));
    // These items are hidden and disabled in the design test. With the settings stored above they
    // can be seen and used.
    for (const char* name : {"Datei_Reparatur", "Datei_Importieren"}) {
        EXPECT_TRUE(w.menuItem(QString::fromUtf8(name))->isVisible()) << name;
        EXPECT_TRUE(w.menuItem(QString::fromUtf8(name))->isEnabled()) << name;
    }
    EXPECT_TRUE(w.menuItem(QStringLiteral("Datei_Separator_Importieren"))->isVisible());
    EXPECT_FALSE(w.menuItem(QStringLiteral("Einstellungen_Eigenschaften_Exit"))->isChecked());
    EXPECT_TRUE(w.menuItem(QStringLiteral("Einstellungen_Eigenschaften_Backup"))->isChecked());
}

TEST_F(MainWindow, ABrokenLookKeepsTheDesign) {
    // Both files exist but hold plain text, so the loading itself fails, which is different from a
    // missing file.
    save(QStringLiteral("Eigenschaften"), QStringLiteral("Hintergrundbild"), QStringLiteral("kaputt.jpg"));
    test::writeFileBytes(test::programFolder() + QStringLiteral("/kaputt.jpg"), "kein Bild");
    test::writeFileBytes(test::programFolder() + QStringLiteral("/kivra.ico"), "kein Icon");
    kivMain w;
    EXPECT_TRUE(w.clientArea()->backgroundPicture().isNull());
    // An icon without a picture has no sizes. A non-empty list therefore shows that the unreadable
    // file did not replace the icon with an empty one.
    EXPECT_FALSE(w.windowIcon().availableSizes().isEmpty());
}

TEST_F(MainWindow, AUserIconReplacesTheProgramIcon) {
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    // The file must be written before the window is built, as the constructor loads it.
    ASSERT_TRUE(red.save(test::programFolder() + QStringLiteral("/kivra.ico"), "ICO"));
    kivMain w;
    // The picture is one colour throughout, so a single pixel in the middle is enough.
    EXPECT_EQ(w.windowIcon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
}

TEST_F(MainWindow, PrintListMenuFollowsTheDatabase) {
    // Twelve lists are more than the nine items can show, so the last three must be left out. The
    // list numbered 300 has another category and must not appear either.
    for (int i = 1; i <= 12; ++i)
        addPrintList(100 + i, QStringLiteral("Liste %1").arg(i), QStringLiteral("Person"));
    addPrintList(300, QStringLiteral("Fremd"), QStringLiteral("Bericht"));
    kivMain w;
    auto item = [&w](int i) { return w.menuItem(QStringLiteral("Person_Drucken_Liste"), i); };
    for (int i = 1; i <= 9; ++i) {
        EXPECT_EQ(item(i)->text(), QStringLiteral("Liste %1").arg(i));
        // The item carries the key of its list and not its position: item 1 holds "101".
        EXPECT_EQ(item(i)->data().toString(), QString::number(100 + i));
        EXPECT_TRUE(item(i)->isVisible() && item(i)->isEnabled()) << i;
    }
    // The nine list items and two further entries make 11. The surplus lists must not add any.
    EXPECT_EQ(w.menu(QStringLiteral("Person_Drucken"))->actions().size(), 11);

    // Three lists after there were more: items 4 to 9 go.
    removePrintLists();
    for (int i = 1; i <= 3; ++i)
        addPrintList(200 + i, QStringLiteral("Neu %1").arg(i), QStringLiteral("Person"));
    // The rows were changed behind the window's back, so the menu has to be filled again before it
    // is checked.
    w.fillPrintListMenu(QStringLiteral("Person"));
    EXPECT_EQ(item(3)->text(), QStringLiteral("Neu 3"));
    for (int i = 4; i <= 9; ++i)
        EXPECT_FALSE(item(i)->isVisible() || item(i)->isEnabled()) << i;

    // Another category changes nothing, and a quote in it is no SQL.
    w.fillPrintListMenu(QStringLiteral("Bericht"));
    // Put into the query as it is, the quote would end the SQL string early and make the statement
    // fail.
    w.fillPrintListMenu(QStringLiteral("Per'son"));
    EXPECT_EQ(item(1)->text(), QStringLiteral("Neu 1"));

    // A database without person lists shows the designed item, not the old keys.
    removePrintLists();
    w.fillPrintListMenu(QStringLiteral("Person"));
    EXPECT_EQ(item(1)->text(), QStringLiteral("Personenliste"));
    EXPECT_TRUE(item(1)->isVisible());
    EXPECT_FALSE(item(1)->isEnabled());
    // The old key must be gone too, or the designed item would still point to a list that has been
    // removed.
    EXPECT_FALSE(item(1)->data().isValid());
    for (int i = 2; i <= 9; ++i)
        EXPECT_FALSE(item(i)->isVisible() || item(i)->isEnabled()) << i;
}

TEST_F(MainWindow, ReadingThePrintListsFailsToTheCaller) {
    // The constructor reads the print lists, so closing the database first makes it throw.
    globalDatabase->Close();
    EXPECT_ANY_THROW(kivMain w);
    // When a constructor throws, the destructor of that class does not run. The pointer to the
    // main window must be null all the same, or later code would use an object that never came to
    // exist.
    EXPECT_EQ(mainForm(), nullptr);
}

TEST_F(MainWindow, TheExitQuestionAnsweredNoKeepsTheProgram) {
    // The QPointer becomes null if the window is deleted, so the check further down can tell
    // whether it survived.
    QPointer<kivMain> w = new kivMain();
    w->show();
    QSignalSpy unloaded(w.data(), &kivMain::unloaded);
    test::ScriptedAnswerer answers;
    // 7 is the answer No, and the question must also offer it as its default.
    answers.answer(7);
    // Set to true beforehand so that the check after close() can see it being reset.
    w->bQueryStop = true;
    EXPECT_FALSE(w->close());
    // Stops here unless exactly one question was asked, because the lines below read the first
    // entry.
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_EQ(answers.seen()[0].text,
              QStringLiteral("Sind Sie sicher, \"Kivra 2.2.0  -  Stammbaum-Erstellung\" zu beenden?"));
    EXPECT_EQ(answers.seen()[0].defaultAnswer, 7);
    EXPECT_FALSE(w->bQueryStop);
    EXPECT_TRUE(w && w->isVisible());
    EXPECT_EQ(unloaded.count(), 0);
    // A close that was called off must not store the placement.
    EXPECT_FALSE(stored(QStringLiteral("MainForm"), QStringLiteral("width")));
    EXPECT_EQ(mainForm(), w.data());
}

TEST_F(MainWindow, WithoutTheExitPropertyTheWindowClosesAndStoresItsPlacement) {
    // With "Nein" no question is expected, so no answers are prepared.
    save(QStringLiteral("Eigenschaften"), QStringLiteral("Exit"), QStringLiteral("Nein"));
    QPointer<kivMain> w = new kivMain();
    w->show();
    QSignalSpy unloaded(w.data(), &kivMain::unloaded);
    EXPECT_TRUE(w->close());
    EXPECT_EQ(unloaded.count(), 1);
    // The stored width is in the unit of formWidth(), so it matches the 13200 of the first-start
    // test.
    EXPECT_EQ(setting(QStringLiteral("MainForm"), QStringLiteral("width")), QStringLiteral("13200"));
    EXPECT_EQ(setting(QStringLiteral("MainForm"), QStringLiteral("windowState")), QStringLiteral("0"));
    // The main window is signed off at once, before the object itself is deleted.
    EXPECT_EQ(mainForm(), nullptr);
    QApplication::processEvents();
    // processEvents() alone does not carry out deferred deletions outside a running event loop, so
    // they are sent explicitly. After that the QPointer must be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
}

TEST_F(MainWindow, ALogOutClosesWithoutTheQuestionAndUnloadsEveryWindow) {
    // The Exit property is not stored here, so a plain close() would ask, as the test of the exit
    // question shows.
    QPointer<kivMain> w = new kivMain();
    w->show();
    QPointer<QWidget> child = new QWidget();
    w->showChildForm(child);
    QPointer<QWidget> loose = new QWidget();
    loose->setObjectName(QStringLiteral("comBrowser"));
    // This window is not a child of the main window. Registering it makes it one of the program's
    // known forms, which have to be unloaded as well.
    registerForm(loose);
    // Turns closing into deletion, so the QPointer shows whether the window was really closed.
    loose->setAttribute(Qt::WA_DeleteOnClose);
    loose->show();
    QSignalSpy unloaded(w.data(), &kivMain::unloaded);

    EXPECT_TRUE(w->closeWithoutQuestion());
    EXPECT_EQ(unloaded.count(), 1);
    // The child is gone as soon as the call returns, while the loose window is deleted only once
    // the deferred deletions are sent.
    EXPECT_TRUE(child.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(loose.isNull());
    EXPECT_TRUE(stored(QStringLiteral("MainForm"), QStringLiteral("left")));
}

TEST_F(MainWindow, OneChildRefusingKeepsEveryWindow) {
    save(QStringLiteral("Eigenschaften"), QStringLiteral("Exit"), QStringLiteral("Nein"));
    QPointer<kivMain> w = new kivMain();
    w->show();
    // The willing child is shown first, so closing the children one by one would already have
    // destroyed it when the second one refuses.
    auto* first = new RefusingChild(false);
    auto* second = new RefusingChild(true);
    QPointer<QWidget> firstAlive = first;
    w->showChildForm(first);
    w->showChildForm(second);
    EXPECT_FALSE(w->close());
    // Both children were asked once, yet even the one that agreed stays open: all of them are
    // asked before any is closed.
    EXPECT_EQ(first->asked, 1);
    EXPECT_EQ(second->asked, 1);
    EXPECT_FALSE(firstAlive.isNull());
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(w->clientArea()->subWindowList().size(), 2);
    // The main window must not count as unloaded after a refusal, so that it can go on working and
    // be closed later.
    EXPECT_FALSE(w->isUnloaded());
}

TEST_F(MainWindow, TheWindowMenuListsTheOpenChildWindows) {
    kivMain w;
    w.show();
    auto* child = new QWidget();
    child->setWindowTitle(QStringLiteral("Liste der Personen"));
    w.showChildForm(child);
    QMenu* menu = w.menu(QStringLiteral("Fenster"));
    // The signal is emitted by hand because the window list is built when the menu is about to
    // open, and the test does not open it.
    Q_EMIT menu->aboutToShow();
    // Guards the access to positions 10 and 11. Positions 0 to 9 come before the separator, and
    // the first open window follows it.
    ASSERT_GE(menu->actions().size(), 12);
    EXPECT_TRUE(menu->actions().at(10)->isSeparator());
    EXPECT_EQ(menu->actions().at(11)->text(), QStringLiteral("&1 Liste der Personen"));
    // The second signal must replace the list and not add to it, so the count stays at 12.
    Q_EMIT menu->aboutToShow();
    EXPECT_EQ(menu->actions().size(), 12);
}
