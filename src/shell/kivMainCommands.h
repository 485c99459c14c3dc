#pragma once

#include <QString>

class QMdiArea;

namespace kivra {

class kivMain;

// The commands of the main window's menus and toolbar. Each runs inside the click of its item
// and returns when its dialog or run has ended. The edit menu is the child-window protocol's.

// Gives every menu item its command.
void connectMainCommands(kivMain* main);
// The command of a toolbar button, chosen by the button's key (exact comparison); any key
// without a command shows "Diese Aktion ist zur Zeit leider nicht möglich!".
void runToolbarCommand(const QString& key);

// ----- data folders and database (kivMainDataFolder.cpp) --------------------------------------

// Makes the folder (made when missing) the data folder and opens its database. Stops silently
// when the folder cannot be made, when a window refuses to close (the open database and the
// folder variables stay as they were), or when no database file is found afterwards. made: the
// user has just made the folder for a new card-index entry; a database missing there is offered
// to be made, and once it opens the folder is the start folder of the next start.
void openDataFolder(const QString& folder, bool made = false);
// Datei_Pruefen: checks every table of the open database inside a progress window.
void checkDatabase();
// Datei_Reparatur: after the user's Yes closes, compacts and reopens the database, renumbers
// the key counters and refills the print-list menu; reports whether every step succeeded.
void repairDatabases();
// Einstellungen_Ordner: the folder dialog; the chosen folder becomes the start folder, opened at
// once when the user wants it and it holds a database, otherwise at the next start.
void chooseStartFolder();

// ----- switches and windows (kivMainCommands.cpp) ----------------------------------------------

// Datei_Beenden: closes the main window as the user's close does, with the exit question.
void endProgram();

// Einstellungen_Eigenschaften_Exit and _Backup: flip the property, report it, set the mark.
void switchExitQuestion();
void switchAutoBackup();
// Fenster_Fenster(index): 1 one below the other, 2 side by side, 3 cascade, 4 icons lined up,
// 5 minimise all, 7 the start menu, 9 and 10 the previous and next child window.
void windowCommand(int index);
// Every loaded window but the main window minimised; a window that refuses is skipped.
void minimizeAllWindows();
// The loaded start menu to the front, else a new one.
void showStartMenu();
// The arrangements the frame's own tiling lacks: visible child windows one below the other
// (vertical false) or side by side (vertical true), each the area's full width or height;
// and the icons of minimised child windows lined up along the bottom edge.
void tileChildWindows(QMdiArea* area, bool sideBySide);
void arrangeChildIcons(QMdiArea* area);

// ----- help, web and logs (kivMainHelp.cpp) ----------------------------------------------------

// The local help file "kivra.chm" of the current folder, else the documentation on the web site.
void showHelp();
// Opens the page of a host setting of section "Internet"; without that host the action is not
// possible.
void openInternetPage(const QString& hostKey, const QString& page);
// Hilfe_Fernwartung: the configured remote-maintenance page; no program is started or fetched.
void openRemoteMaintenance();
// Hilfe_Fehlersuche: the item's mark is the new debug mode; switching on starts "trace.log"
// afresh and enables the repair item. The setting "Fehlersuche" is left alone.
void switchDebugMode();
// Hilfe_Log: the general log, and in debug mode the trace log, in the user's editor.
void showLogFiles();

} // namespace kivra
