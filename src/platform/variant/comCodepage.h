#pragma once

#include <QByteArray>
#include <QString>

namespace kivra {

// Windows-1252, the code page of the files whose format ties them to the ANSI code page
// (tree pages, templates, list definitions).
QString fromWindows1252(const QByteArray& bytes);

enum class Unmappable {
    HtmlReference, // "&#NNNN;" for a character outside the code page (HTML files)
    Fail           // report failure; nothing is silently dropped
};

// Encodes text; with Unmappable::Fail, *ok turns false on the first character outside the code
// page and the result holds "?" there.
QByteArray toWindows1252(const QString& text, Unmappable mode = Unmappable::Fail, bool* ok = nullptr);

// Encodes text onto the end of out, as toWindows1252 does, without a copy of its own; returns
// how many characters lay outside the code page.
qsizetype appendWindows1252(QByteArray& out, QStringView text, Unmappable mode);

// True when every character of the text exists in Windows-1252.
bool fitsWindows1252(const QString& text);

} // namespace kivra
