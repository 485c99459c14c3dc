#pragma once

#include <QString>

namespace kivra::dao {

// Jet SQL text to SQLite text: [names], #m/d/yyyy# literals as day numbers, "text" literals,
// True/False/Yes/No, &, Mod, \, DISTINCTROW, TOP n, parenthesised UNION members. Jet functions
// keep their names; they are registered on every connection. Raises DaoError 3075 for a text
// it cannot read (an unclosed quote, bracket or parenthesis).
QString translateJetSql(const QString& jetSql);

// The collation "GERMAN" of text columns: case-insensitive, umlauts with their base letter
// (after it when the rest is equal), ß as ss. <0, 0, >0.
int compareGerman(const QString& a, const QString& b);

// Jet LIKE: * any text, ? one character, # one digit, [abc], [a-c], [!a-c]; case-insensitive.
bool jetLike(const QString& text, const QString& pattern);

} // namespace kivra::dao
