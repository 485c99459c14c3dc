#pragma once

#include "platform/isam/ExportWriter.h"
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

// The refusal of a row with a value its target field cannot take whole (a text longer than the
// field, a fraction in a whole-number field, a time in a field for the day): names the value (the
// start of a long one) and the field, why reads on after a colon. An export counts such a row as
// not transferred rather than write the value cut or rounded.
IsamError valueNotWhole(const QString& field, const Variant& value, const QString& why);

} // namespace kivra::isam
