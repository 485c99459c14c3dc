#pragma once

#include "platform/variant/Variant.h"

#include <optional>

namespace kivra {

// A stored key (or its digits in a text box) as the key it names: a whole number within 32 bits,
// or a text of decimal digits with an optional sign; none for Null, a fraction, a number beyond
// 32 bits or any other text. Never rounds, as CLngErrorless does: another tool may have stored
// 2.5, which names no row, least of all row 2.
std::optional<qint32> keyFromStored(const Variant& value);

} // namespace kivra
