#pragma once

#include <QString>

struct sqlite3;

namespace kivra::dao {

// Registers the collation GERMAN, Jet LIKE and the Jet functions on a connection. SQLite result
// code.
int registerJetFunctions(sqlite3* db);

// Format(number, pattern) with German regional settings: named formats ("Short Date",
// "Standard", "Currency", "Yes/No" ...), date patterns (dd.mm.yyyy hh:nn:ss, dddd, mmmm ...) and
// number patterns (0, #, ".", ",", %; sections by ";"). An empty pattern gives the plain text.
QString jetFormat(double value, const QString& pattern);
// Format(text, pattern): ">" upper case, "<" lower case, "@" places.
QString jetFormatText(const QString& value, const QString& pattern);

} // namespace kivra::dao
