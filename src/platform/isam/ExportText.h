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

// A text holding a NUL (an edit box keeps one from pasted text), for a format that reads it as the
// text's end or cannot carry it at all (named by format, e.g. "dBase"): refuses the row as
// valueNotWhole does, rather than let the file cut the text there.
void refuseNul(const QString& field, const Variant& value, const QString& text, const QString& format);

} // namespace kivra::isam
