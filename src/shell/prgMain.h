#pragma once

#include <QString>

namespace kivra {

// The start routine: logs, folders, splash, database, options, grid check, main window, card
// index entry "01", what's new, start window. True when it left the main window open; then
// the program runs on in the event loop until the main window unloads. Any failure ends the
// start with a message; nothing aborts the process.
bool Main();

// Sets up the general log (and, when the setting asks for it once, the trace log) and
// answers the debug mode. An empty logName is the application title.
bool initLogging(const QString& logName);

// Opens the database of mainDBPath into both handles, creating, converting or choosing
// another folder as the user wants. False leaves both handles empty.
bool Main_OpenDB();
// Whether the last Main_OpenDB (or the first of reopenMainDB) gave up because creating the
// database failed.
extern bool creationFailed;
// Set while the data folder to open is one the user has just made for a new card-index entry:
// a database missing there is offered to be made, not reported as lost.
extern bool newDataFolder;
// Closes and opens the database of mainDBPath again; when that fails, falls back to the folder
// the user had (previousFolder, ending with a separator) while its database is there, else to
// the configured data folder. True when the requested database opened.
bool reopenMainDB(const QString& previousFolder = QString());
// Closes both database handles; the workspace stays open.
void closeAllDatabases();
// Unloads every loaded window but the main window (and the start menu unless asked to).
void closeAllForms(bool includeStartMenu);
// Opens the start window the property StartWindow names.
void showStartWindow();
// Brings the person list to the front, or opens it.
void showPersonList();
// Opens "neues.chm" when it exists; otherwise, with askWeb, the maker's update page.
void showWhatsNew(bool askWeb);
// The identity of the open database, created once per database.
QString getUniqueDatabaseID();

} // namespace kivra
