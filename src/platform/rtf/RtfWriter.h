#pragma once

#include <QByteArray>
#include <QString>

class QTextDocument;

namespace kivra::rtf {

// Writes the document as RTF of Windows-1252 with what readRtf reads: a font and a colour
// table, every run with its font, size, bold, italic, underline, strike and colour, every
// paragraph with alignment, indents and bullets. Characters outside the code page go as \uN.
QByteArray writeRtf(const QTextDocument* document);

// The text as it may stand inside RTF source: "\", "{" and "}" escaped, characters above 127 as
// \'xx (Windows-1252) or \uN, a tab as \tab, a line break (CR LF, CR or LF) as \par.
QByteArray escapeRtfText(const QString& text);

} // namespace kivra::rtf
