#pragma once

#include <QString>

namespace kivra {

// The file-dialog filter ("description|patterns") of a kind of file, given as a pattern
// ("*.log") or as a label ("Logdateien"); both compared with exact case. An unknown "*.ext"
// gives "EXT-Dateien (*.ext)|*.ext", anything else "Alle Dateien (*.*)|*.*". Callers offering
// several kinds join the filters with "|".
QString getFileFilter(const QString& kind);

} // namespace kivra

namespace kivra {

// Opens a file (placeholders expanded) or a web address with the program the desktop
// associates with it; a missing file shows "Datei '$0' nicht gefunden!".
void openDocument(const QString& path);
// A web page of the maker: openDocument of the address.
void openUrl(const QString& address);
// An HTML page: shown through openDocument.
void showHtmlPage(const QString& address, const QString& title);

} // namespace kivra
