#pragma once

#include "common/comSystemError.h"
#include "platform/dao/DaoTypes.h"
#include "platform/variant/Variant.h"

#include <QString>
#include <optional>

namespace kivra {

// The mass change's work on the current record of a recordset in edit mode: both set one field
// and never store the record.

// Puts a new content into the field: "_DELETE_" (Null), "=funktion()"/"=standard" (the field's
// standard function), "=funktion(...)" or "=..." (a field function), "_FIELD_" + name (that
// field's value as text), or a typed text stored by the field's type. False when a field function
// is unknown or the field has no standard function (its message shown). An error is traced and
// leaves the field as it was; when failure is given it also receives the error, so the run that
// called can undo its work instead of storing a record without the change.
bool fillFieldWithString(const dao::RecordsetPtr& rs, const QString& field, const QString& content,
                         std::optional<RuntimeError>* failure = nullptr);

// A value put into a yes/no field, read as the field reads a typed one (yesNoFromText): a
// yes/no value, a number (not 0 is yes) or a text such as "Ja" or "Falsch"; none for Null, a
// date and any other text ("Yes", "X", "Richtig"), which the field cannot store as what it says.
std::optional<bool> yesNoOfValue(const Variant& value);

// Carries out one field function ("GROSS", "ERSETZE,NAME,ae,ä", "=funktion()" ...) on the field.
// False when the function is none of the framework's and the product's exit does not serve it,
// or when the standard function has no rule for the field. When the text holds a comma it is
// replaced by the function's name, for the caller's message. Errors reach the caller.
bool applyFieldFunction(const dao::RecordsetPtr& rs, const QString& field, QString& functionText);

} // namespace kivra
