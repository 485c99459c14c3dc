#pragma once

#include "platform/variant/Variant.h"

#include <QByteArray>
#include <QString>

namespace kivra::isam {

// How the file writers spell values that are not text, the same in every format that writes
// text: "." decimals (up to 15 significant digits), dates as yyyy-mm-dd with " hh:mm:ss" when
// the time is not midnight, yes/no as -1 and 0 as they are stored. Null and Empty give "".
QString exportValueText(const Variant& value);

// Windows-1252 bytes of the text; false when a character lies outside the code page (the row
// is then refused rather than written with a character lost).
bool encodeWindows1252(const QString& text, QByteArray& out);

} // namespace kivra::isam
