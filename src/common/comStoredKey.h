#pragma once

#include "platform/variant/Variant.h"

#include <optional>

namespace kivra {

// A stored key as the key it names: a whole number within 32 bits; none for Null, a fraction, a
// number beyond 32 bits or any text. Never rounds, as CLngErrorless does: another tool may have
// stored 2.5, which names no row, least of all row 2. Nor is a stored text a key: a column
// without a declared type holds the text '3' beside the number 3, and only the number is row 3
// for the statements that look a key up.
std::optional<qint32> keyFromStored(const Variant& value);
// A key as typed into a text box (or kept in a column of texts): decimal digits with an optional
// sign and blanks around, within 32 bits; none for anything else ("2.5", "3x", "").
std::optional<qint32> keyFromText(const QString& text);

} // namespace kivra
