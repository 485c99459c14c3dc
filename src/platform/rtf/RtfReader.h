#pragma once

#include <QByteArray>
#include <QString>

class QTextDocument;

namespace kivra::rtf {

// Groups nested deeper than this are read as if their braces were not there: their text is
// dropped, the reading goes on. Real documents stay far below it.
inline constexpr int maxGroupDepth = 200;

// Twips per document unit: the document measures in pixels of 96 dpi.
inline constexpr double twipsPerPixel = 15.0;

// Reads RTF into the document (cleared first): the font and colour tables, character formats
// (\f \fs \b \i \ul \strike \cf), paragraphs (\ql \qc \qr \qj \li \fi, bullets of \pn), \par
// \line \tab, \'xx in Windows-1252 and \uN. Everything else, pictures and objects included, is
// skipped and never run or fetched. The reading is a loop over the bytes with a stack of group
// states, so no input can exhaust the call stack. False, with the reason in error, when the
// text is not RTF at all (it must begin with "{\rtf").
bool readRtf(const QByteArray& rtf, QTextDocument* document, QString* error = nullptr);

} // namespace kivra::rtf
