// The commands of the main window's menus and toolbar: which routine each item calls with
// which arguments, the two property switches and the window commands.

#include "shell/kivMainCommands.h"

#include "backup/comBackup.h"
#include "binding/comZusatzfelder.h"
#include "common/comConvert.h"
#include "common/comDatabaseHandles.h"
#include "common/comForms.h"
#include "common/comLogFile.h"
#include "common/comMessage.h"
#include "common/comOptionen.h"
#include "common/comRegistry.h"
#include "common/comSetting.h"
#include "common/comText.h"
#include "database/comKartei.h"
#include "persons/prgPerson.h"
#include "printing/comDrucklisten.h"
#include "printing/comPrinterDef.h"
#include "printing/comPrinterOptionen.h"
#include "refdata/comReferenzdaten.h"
#include "reports/comReport.h"
#include "selection/comExport.h"
#include "shell/comAbout.h"
#include "shell/kivMain.h"
#include "shell/kivStartMenue.h"
#include "shell/prgFunctions.h"
#include "shell/prgGlobal.h"
#include "shell/prgMain.h"
#include "shell_ui/comOptionenDialog.h"

#include <QAction>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <functional>

namespace kivra {

namespace {

// A command that fails unexpectedly ends with its error logged and shown; the event loop never
// sees it.
void runCommand(const QString& routine, const std::function<void()>& command) {
    // The catch-all also takes exceptions that are not RuntimeError: currentFailure() turns
    // whatever is in flight into one. The log entry comes before the message box, so the error is
    // already on record while the box waits for the user.
    try {
        command();
    } catch (...) {
        const RuntimeError error = currentFailure();
        writeLog(errorLogLine(routine, error));
        showMessage(msgText(QStringLiteral("Unerwarteter Laufzeitfehler Nr. $1 in $0 - \"$2\""),
                            {routine, error.number, error.description}),
                    msgCritical);
    }
}

// The routine name and the command are moved or copied into the slot, so both outlive this call.
// The main window is the connection's context object: once it is destroyed, Qt drops the
// connection and no command runs for it. A null item is passed over, so a name the menu lacks
// leaves no command and raises no error.
void connectItem(kivMain* main, QAction* item, const QString& routine, std::function<void()> command) {
    if (!item) return;
    QObject::connect(item, &QAction::triggered, main,
                     [routine, command = std::move(command)] { runCommand(routine, command); });
}

// The item's name also becomes the routine name in the log and the error box: "Datei_Neu" is
// reported as "kivMain.Datei_Neu". Array items use the other overload, because their action is
// looked up by name and index.
void connectItem(kivMain* main, const QString& name, std::function<void()> command) {
    connectItem(main, main->menuItem(name), QStringLiteral("kivMain.") + name, std::move(command));
}

// A key of 0 names no particular list; the numbered menu items pass the key they carry.
void printList(const QString& category, qint32 key, bool refillMenu) {
    QString chosenCategory = category;
    qint32 lstkey = key;
    runDruckliste(chosenCategory, lstkey, QString());
    // The main window is looked up after the run, not before it, since mainForm() is null once the
    // window is no longer loaded. The refill is for "Person" whatever the category was, as the
    // numbered items hold that category's lists.
    if (refillMenu)
        if (kivMain* main = mainForm()) main->fillPrintListMenu(QStringLiteral("Person"));
}

// A card-index entry left without a choice opens nothing.
void openDataFolderOf(const QString& folder, bool made = false) {
    // The flag made is passed on unchanged: Datei_Neu sets it, Datei_Öffnen leaves it false, so
    // only a new entry gets the treatment of a folder just made.
    if (!IsEmptyOrNull(folder)) openDataFolder(folder, made);
}

// Asks the active child to close; its closeEvent may refuse, and then it simply stays. Without an
// active child the command does nothing.
void closeActiveChild() {
    kivMain* main = mainForm();
    if (!main) return;
    if (QMdiSubWindow* sub = main->clientArea()->activeSubWindow()) sub->close();
}

void changePerson() {
    // A key of 0 stands for no person chosen and ends the command without opening a sheet.
    const qint32 key = selectPerson();
    if (key != 0) openPerson(key);
}

void personReports() {
    // Empty starting values for the call; whatever it leaves in them is dropped when the command
    // returns.
    QList<TemplateVariable> variables;
    qint32 repkey = 0;
    QString filterSpec;
    comReportCreate(QStringLiteral("Person"), variables, repkey, filterSpec);
}

void editUserFields() {
    // The notification is sent only when the dialog returns true, so a dialog left without a
    // result causes no update.
    if (showZusatzfelderDialog(QStringLiteral("Person"), QStringLiteral("Personendatensätze"), 16, false))
        notifyUpdateZusatzfelderPerson();
}

QString app() {
    return QCoreApplication::applicationName();
}

} // namespace

// Needs the menus built beforehand, because items are found by name at this moment. Call it once
// per window: the connections are not unique, so a second call would make one click run its
// command twice.
void connectMainCommands(kivMain* main) {
    connectItem(main, QStringLiteral("Datei_Neu"), [] { openDataFolderOf(comKarteiNew(), true); });
    connectItem(main, QStringLiteral("Datei_Öffnen"), [] { openDataFolderOf(comKarteiSelect()); });
    connectItem(main, QStringLiteral("Datei_Schliessen"), closeActiveChild);
    connectItem(main, QStringLiteral("Datei_AllesSchliessen"), [] { closeAllForms(false); });
    connectItem(main, QStringLiteral("Datei_Sicherung_Backup"), [] { comBackupSelectJob(0); });
    connectItem(main, QStringLiteral("Datei_Sicherung_Restore"), comBackupShowRestoreList);
    connectItem(main, QStringLiteral("Datei_Pruefen"), checkDatabase);
    connectItem(main, QStringLiteral("Datei_Reparatur"), repairDatabases);
    connectItem(main, QStringLiteral("Datei_Drucken"), [] { printList(QString(), 0, true); });
    connectItem(main, QStringLiteral("Datei_Importieren"),
                [] { importTable(mandantDatabase, QStringLiteral("PERSONEN"), QString(), true); });
    connectItem(main, QStringLiteral("Datei_Exportieren"), comExportFromDefinition);
    connectItem(main, QStringLiteral("Datei_Beenden"), endProgram);

    connectItem(main, QStringLiteral("Person_Neu"), [] { newPerson(0, 0, QString()); });
    connectItem(main, QStringLiteral("Person_Aendern"), changePerson);
    connectItem(main, QStringLiteral("Person_Liste"), showPersonList);
    for (int i = 1; i <= 9; ++i) {
        QAction* item = main->menuItem(QStringLiteral("Person_Drucken_Liste"), i);
        // The key is read from the item's data() at the click, not here, so a later
        // fillPrintListMenu takes effect without connecting again. The menu is not refilled after
        // such a run, unlike after Datei_Drucken and Person_Drucklisten.
        connectItem(main, item, QStringLiteral("kivMain.Person_Drucken_Liste"), [item] {
            printList(QStringLiteral("Person"), CLngErrorless(item->data().toString()), false);
        });
    }
    connectItem(main, QStringLiteral("Person_Drucklisten"),
                [] { printList(QStringLiteral("Person"), 0, true); });
    connectItem(main, QStringLiteral("Person_Berichte"), personReports);

    connectItem(main, QStringLiteral("Einstellungen_Referenzdaten_Postleitzahlen"),
                comReferenzdatenShowOrtsverzeichnis);
    connectItem(main, QStringLiteral("Einstellungen_Referenzdaten_Berufe"), comReferenzdatenEditBerufe);
    connectItem(main, QStringLiteral("Einstellungen_Referenzdaten_Notizvorlagen"),
                [] { comReferenzdatenEditNotizvorlagen(QStringLiteral("P")); });
    connectItem(main, QStringLiteral("Einstellungen_ZusatzfelderPerson"), editUserFields);
    connectItem(main, QStringLiteral("Einstellungen_Optionen"), comOptShowDialog);
    connectItem(main, QStringLiteral("Einstellungen_Eigenschaften_Exit"), switchExitQuestion);
    connectItem(main, QStringLiteral("Einstellungen_Eigenschaften_Backup"), switchAutoBackup);
    connectItem(main, QStringLiteral("Einstellungen_Ordner"), chooseStartFolder);
    connectItem(main, QStringLiteral("Einstellungen_Drucklisten"), showPrinterOptionen);
    connectItem(main, QStringLiteral("Einstellungen_Druckerdefinitionen"), showPrinterDefListe);

    // Indexes 6 and 8 are left out; windowCommand has no case for them either.
    for (int index : {1, 2, 3, 4, 5, 7, 9, 10}) {
        connectItem(main, main->menuItem(QStringLiteral("Fenster_Fenster"), index),
                    QStringLiteral("kivMain.Fenster_Fenster"), [index] { windowCommand(index); });
    }

    connectItem(main, QStringLiteral("Hilfe_Hilfe"), showHelp);
    connectItem(main, QStringLiteral("Hilfe_Neues"), [] { showWhatsNew(true); });
    connectItem(main, QStringLiteral("Hilfe_Update"), [] {
        openInternetPage(QStringLiteral("UpdateServer"),
                         QStringLiteral("/cgibin/kivraupd.cgi?VERSION=2.2.0"));
    });
    // The host column holds the key of a host setting, not a host name; openInternetPage looks the
    // host up when the item is clicked. Item 6 is connected separately below, since its page ends
    // in the program file's name and cannot stand in a constant table.
    const struct {
        int index;
        const char* host;
        const char* page;
    } webPages[] = {
        {0, "Webseite", "/kivra/hilfe.htm"},
        {2, "Webseite", "/index.htm"},
        {3, "Webseite", "/software.htm"},
        {4, "Webseite", "/impress.htm"},
    };
    for (const auto& web : webPages) {
        // Both strings are captured by value: the table and the loop reference are gone by the
        // time an item is clicked.
        const QString host = QString::fromLatin1(web.host);
        const QString page = QString::fromLatin1(web.page);
        connectItem(main, main->menuItem(QStringLiteral("Hilfe_Internet_Item"), web.index),
                    QStringLiteral("kivMain.Hilfe_Internet_Item"),
                    [host, page] { openInternetPage(host, page); });
    }
    connectItem(main, main->menuItem(QStringLiteral("Hilfe_Internet_Item"), 6),
                QStringLiteral("kivMain.Hilfe_Internet_Item"), [] {
                    openInternetPage(QStringLiteral("UpdateServer"),
                                     QStringLiteral("/cgibin/anzeige.cgi?name=") + programFileBaseName());
                });
    connectItem(main, QStringLiteral("Hilfe_Fehlersuche"), switchDebugMode);
    connectItem(main, QStringLiteral("Hilfe_Log"), showLogFiles);
    connectItem(main, QStringLiteral("Hilfe_Forum"), [] {
        openInternetPage(QStringLiteral("ForumServer"), QStringLiteral("/servlet/JForumServlet?"));
    });
    connectItem(main, QStringLiteral("Hilfe_Fernwartung"), openRemoteMaintenance);
    connectItem(main, QStringLiteral("Hilfe_Info"), [] { comAboutShow(QString(), QStringLiteral("kivra")); });
}

// Looks the key up in a table and runs the command under runCommand, so a failure is handled as
// for a menu item. All buttons share one routine name in the log, unlike the menu items, which
// report their own.
void runToolbarCommand(const QString& key) {
    const struct {
        const char* key;
        std::function<void()> command;
    } buttons[] = {
        {"tlbBearbeiten_Berichte", doReportsOfActiveForm},
        {"tlbBearbeiten_Filter", doFilterOfActiveForm},
        {"tlbPerson_Neu", [] { newPerson(0, 0, QString()); }},
        {"tlbPerson_Aendern", changePerson},
        {"tlbPerson_Liste", showPersonList},
        {"tlbPerson_Berichte", personReports},
        {"tlbHilfe_Hilfe", showHelp},
        {"tlbHilfe_Info", [] { comAboutShow(QString(), QStringLiteral("kivra")); }},
        {"tlbRückwärts", [] { windowCommand(10); }},
        {"tlbVorwärts", [] { windowCommand(9); }},
    };
    for (const auto& button : buttons) {
        // Two keys contain umlauts, so the literals must be decoded as UTF-8; read as Latin-1,
        // "tlbRückwärts" would never match.
        if (key == QString::fromUtf8(button.key)) {
            runCommand(QStringLiteral("kivMain.tlbGlobal_ButtonClick"), button.command);
            return;
        }
    }
    showNotPossible();
}

void endProgram() {
    kivMain* main = mainForm();
    if (!main) return;
    // Must be set before close(), which delivers the close event before it returns.
    main->bQueryStop = true;
    main->close();
}

// ----- switches --------------------------------------------------------------------------------

void switchExitQuestion() {
    kivMain* main = mainForm();
    if (!main) return;
    QAction* item = main->menuItem(QStringLiteral("Einstellungen_Eigenschaften_Exit"));
    // The item's own click has flipped its mark already; the property decides.
    item->setChecked(toggleProperty(QStringLiteral("Exit"), !item->isChecked(), true));
}

void switchAutoBackup() {
    kivMain* main = mainForm();
    if (!main) return;
    QAction* item = main->menuItem(QStringLiteral("Einstellungen_Eigenschaften_Backup"));
    // The mark the item carried before its click flipped it.
    const bool wasOn = !item->isChecked();
    // Puts the old mark back while the job dialog is open, so that leaving without a choice needs
    // no further undoing.
    item->setChecked(wasOn);

    const QString name = msgText(QStringLiteral("Automatische Datensicherung"));
    bool on = false;
    QString stateWord = QStringLiteral("ausgeschaltet");
    // Switching on needs a job first; switching off skips the dialog and leaves the stored job as
    // it is.
    if (!wasOn) {
        qint32 job = comBackupAutoJob();
        // With no job stored yet, the dialog starts at job 1.
        if (job == 0) job = 1;
        job = comBackupSelectJob(job);
        // No job chosen: nothing is saved, no message appears and the mark stays off as restored
        // above.
        if (job <= 0) return;
        // The job is stored before the property is switched on below, so the property is not
        // turned on without a job on record.
        SaveSetting(app(), comBackupAutoSection(), QStringLiteral("Job"), QString::number(job));
        on = true;
        stateWord = QStringLiteral("eingeschaltet");
    }
    // The mark follows the state this call returns, not the state asked for.
    const bool state = comBackupAutoActive(on ? 1 : 0);
    showMessage(
        msgText(QStringLiteral("Die gewählte Eigenschaft '$0' wurde $1."), {name, msgText(stateWord)}),
        msgInformation);
    item->setChecked(state);
}

// ----- windows ---------------------------------------------------------------------------------

void windowCommand(int index) {
    kivMain* main = mainForm();
    if (!main) return;
    QMdiArea* area = main->clientArea();
    switch (index) {
    case 1:
        tileChildWindows(area, false);
        break;
    case 2:
        tileChildWindows(area, true);
        break;
    case 3:
        area->cascadeSubWindows();
        break;
    case 4:
        arrangeChildIcons(area);
        break;
    case 5:
        minimizeAllWindows();
        break;
    case 7:
        showStartMenu();
        break;
    case 9:
        // Ctrl+Shift+F6
        area->activatePreviousSubWindow();
        break;
    case 10:
        // Ctrl+F6
        area->activateNextSubWindow();
        break;
    default:
        break;
    }
}

void minimizeAllWindows() {
    for (QWidget* form : loadedForms()) {
        // The main window is itself among the loaded forms; minimising it would take the whole
        // frame away.
        if (formName(form) == QLatin1String("kivMain")) continue;
        // The try block stands inside the loop so that one window's failure does not keep the rest
        // from being minimised.
        try {
            setFormWindowState(form, 1);
        } catch (...) {
        }
    }
}

void showStartMenu() {
    if (QWidget* menu = FindForm(QStringLiteral("kivStartMenue")))
        bringFormToFront(menu);
    else
        showNewStartMenue();
}

namespace {

// The child windows a tiling arranges: shown and not minimised, the active one first, then the
// others from the top of the stack down.
QList<QMdiSubWindow*> tiledWindows(QMdiArea* area) {
    QList<QMdiSubWindow*> windows;
    // Qt's stacking order lists the topmost window last, hence the walk from the end: a stack of
    // A, B, C with C on top gives C, B, A.
    const QList<QMdiSubWindow*> stack = area->subWindowList(QMdiArea::StackingOrder);
    for (auto it = stack.crbegin(); it != stack.crend(); ++it) {
        QMdiSubWindow* sub = *it;
        if (!sub->isVisible() || sub->isMinimized()) continue;
        // A maximised window is restored first, so that the geometry set by the tiling applies to
        // a normal window.
        if (sub->isMaximized()) sub->showNormal();
        windows.append(sub);
    }
    return windows;
}

// The row of icons at the bottom is kept free while minimised windows lie there.
int iconRowHeight(QMdiArea* area) {
    // The tallest minimised window decides; without one the height stays 0 and the tiling gets the
    // full area.
    int height = 0;
    for (QMdiSubWindow* sub : area->subWindowList())
        if (sub->isVisible() && sub->isMinimized()) height = qMax(height, sub->height());
    return height;
}

} // namespace

void tileChildWindows(QMdiArea* area, bool sideBySide) {
    const QList<QMdiSubWindow*> windows = tiledWindows(area);
    if (windows.isEmpty()) return;
    const QRect free = area->viewport()->rect().adjusted(0, 0, 0, -iconRowHeight(area));
    const int count = static_cast<int>(windows.size());
    for (int i = 0; i < count; ++i) {
        QRect place;
        if (sideBySide) {
            // Both edges come from the same formula, multiplying before dividing, so one window's
            // right edge is the next one's left edge and rounding leaves no gap. A width of 1000
            // with three windows gives edges 0, 333, 666 and 1000, so the last window is one pixel
            // wider.
            const int left = free.left() + free.width() * i / count;
            const int right = free.left() + free.width() * (i + 1) / count;
            place = QRect(left, free.top(), right - left, free.height());
        } else {
            // The same division for the height: 500 pixels and three windows give edges 0, 166,
            // 333 and 500.
            const int top = free.top() + free.height() * i / count;
            const int bottom = free.top() + free.height() * (i + 1) / count;
            place = QRect(free.left(), top, free.width(), bottom - top);
        }
        windows.at(i)->setGeometry(place);
    }
}

void arrangeChildIcons(QMdiArea* area) {
    const QRect room = area->viewport()->rect();
    int x = room.left();
    // QRect::bottom() is the last row inside the rectangle; adding 1 gives the edge just below it,
    // from which heights can be subtracted directly.
    int bottom = room.bottom() + 1;
    int rowHeight = 0;
    // Creation order keeps each icon's place independent of which window was active last.
    for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::CreationOrder)) {
        if (!sub->isVisible() || !sub->isMinimized()) continue;
        const QSize size = sub->size();
        // Starts a new row above when the icon would pass the right edge. In an area 500 wide,
        // icons of 160 go to 0, 160 and 320; the fourth would end at 640 and wraps. The first test
        // keeps an icon wider than the area in the row it starts, instead of leaving an empty row.
        if (x > room.left() && x + size.width() > room.right() + 1) {
            x = room.left();
            // The finished row's tallest icon sets how far the next row moves up: from 400 to 370
            // with icons 30 high.
            bottom -= rowHeight;
            rowHeight = 0;
        }
        // Icons of different heights in a row share the bottom edge, not the top one.
        sub->move(x, bottom - size.height());
        x += size.width();
        rowHeight = qMax(rowHeight, size.height());
    }
}

} // namespace kivra
