#pragma once

#include <QString>

namespace kivra {

// The file-dialog filter ("description|patterns") of a kind of file, given as a pattern
// ("*.log") or as a label ("Logdateien"); both compared with exact case. An unknown "*.ext"
// gives "EXT-Dateien (*.ext)|*.ext", anything else "Alle Dateien (*.*)|*.*". Callers offering
// several kinds join the filters with "|".
QString getFileFilter(const QString& kind);

// Expands the placeholders of the path, logs the request and hands an existing file (or a web
// address) to the desktop; a missing file gives "Datei '$0' nicht gefunden!".
void openDocument(const QString& path);
// A web page of the maker: openDocument of the address.
void openUrl(const QString& address);
// Shows an HTML page; for now always through openDocument.
void showHtmlPage(const QString& address, const QString& title);

} // namespace kivra
