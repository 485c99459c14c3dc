#pragma once

#include "binding/comZusatzfelder.h"
#include "common/comConvert.h"
#include "common/comSystemError.h"
#include "platform/dao/DaoTypes.h"
#include "platform/dao/Field.h"
#include "platform/variant/Variant.h"

#include <QString>
#include <optional>

namespace kivra {

// The mass change's work on the current record of a recordset in edit mode: both set one field
// and never store the record.

// Puts a new content into the field: "_DELETE_" (Null), "=funktion()"/"=standard" (the field's
// standard function), "=funktion(...)" or "=..." (a field function), "_FIELD_" + name (that
// field's value), or a typed text, each read by valueForField. False when a field function
// is unknown or the field has no standard function (its message shown). An error is traced and
// leaves the field as it was; when failure is given it also receives the error, so the run that
// called can undo its work instead of storing a record without the change. With declared the
// field is a user field whose definition says what it holds: every content is read by
// valueForUserField instead.
bool fillFieldWithString(const dao::RecordsetPtr& rs, const QString& field, const QString& content,
                         std::optional<RuntimeError>* failure = nullptr,
                         const ZusatzfeldDefinition* declared = nullptr);

// The value a field takes for a typed text, a copied value or a field function's result, read by
// the reader of the field's type: a text whole, when it fits the field's size; a yes/no value by
// yesNoOfValue; a number by numberFromTypedText (a capital O typed for a zero forgiven in
// fractional fields), a whole number only into a whole-number field; a date by dateFromTypedText.
// Nothing (Null, a blank text) is Null in a number or date field. A value the field cannot take
// as what it is (a text longer than the field, a text that is no number, a fraction into a
// whole-number field, a date or a yes/no value in a number field, a number beyond the field's
// range, a day and month without a year) raises a refusal, runtime error 13 with a text that
// names the value and the field; nothing is stored then.
Variant valueForField(const dao::Field& f, const Variant& value);
// The value a user field of a declared type takes (a text column holding a date, a number, a
// yes/no value or a text of a length): read by zusatzfeldValue, a date text as the date fields
// read a typed one; what the field cannot take as what it is raises the refusal of valueForField,
// its words naming the field by its caption.
Variant valueForUserField(const dao::Field& f, const ZusatzfeldDefinition& declared, const Variant& value);

// Whether a failure of fillFieldWithString is a refusal of valueForField or of a field function's
// argument, whose text says what was refused; any other failure is unexpected.
bool isFieldRefusal(const RuntimeError& error);

// A value put into a yes/no field: a yes/no value, a number (not 0 is yes), a text that
// numberFromTypedText reads, or a word as a yes/no column shows it ("Ja", "Falsch", yesNoFromText);
// none for Null, a date and any other text ("Yes", "X", "Richtig", "0.0"), which the field cannot
// store as what it says.
std::optional<bool> yesNoOfValue(const Variant& value);

// Carries out one field function ("GROSS", "ERSETZE,NAME,ae,ä", "=funktion()" ...) on the field.
// False when the function is none of the framework's and the product's exit does not serve it,
// or when the standard function has no rule for the field. When the text holds a comma it is
// replaced by the function's name, for the caller's message. Errors reach the caller.
bool applyFieldFunction(const dao::RecordsetPtr& rs, const QString& field, QString& functionText,
                        const ZusatzfeldDefinition* declared = nullptr);

} // namespace kivra
