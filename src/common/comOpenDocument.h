#pragma once

#include <QString>

namespace kivra {

// The file-dialog filter ("description|patterns") of a kind of file, given as a pattern
// ("*.log") or as a label ("Logdateien"); both compared with exact case. An unknown "*.ext"
// gives "EXT-Dateien (*.ext)|*.ext", anything else "Alle Dateien (*.*)|*.*". Callers offering
// several kinds join the filters with "|".
QString getFileFilter(const QString& kind);

// Opens a file, folder or web address for the user: expands the placeholders, logs the request
// and hands it to the desktop, a rich-text file to our own editor while "UseMiniText" is on. A
// missing file gives "Datei '$0' nicht gefunden!"; programs, scripts and desktop entries are
// never started. When the desktop has no program for a file, its folder opens instead.
void openDocument(const QString& path);
// A web page of the maker: openDocument of the address.
void openUrl(const QString& address);
// Shows an HTML page in the internal browser (modal, captioned with title when it is not
// blank) while "InternalBrowser" is on, otherwise through openDocument.
void showHtmlPage(const QString& address, const QString& title);

} // namespace kivra
