#pragma once

#include <QString>

namespace kivra {

// The value lists that feed the combo boxes: a list is a table, its value column and a kind
// (the value of ART that selects its rows; a blank kind makes the whole table one list). Only
// the two tables that hold value lists are accepted: "VORLAGEN" with "VORLAGE" and
// "ZUSATZLISTEN" with "INHALT" (names compared without case); any other pair is refused and
// logged, so no caller's text ever becomes part of a statement.
// referenceListNames gives the accepted pair in our spelling; on a refusal it logs and answers
// false.
bool referenceListNames(const QString& table, const QString& column, QString& sqlTable, QString& sqlColumn);
// The list's rows as a condition, "[ART]='kind'", or "" for a blank kind.
QString referenceKindCondition(const QString& kind);
// The condition of one value of the list: "[ART]='kind' AND [column]='value'", or the value
// alone for a blank kind; column is one that referenceListNames gave.
QString referenceValueCondition(const QString& column, const QString& value, const QString& kind);

// True when a row of the list holds the value, compared without case; an error counts as not
// found.
bool comReferenzdatenExists(const QString& value, const QString& table, const QString& column,
                            const QString& kind);
// Offers a value that the list lacks to the list (unless noAsk, after a question) and tells
// every window. True when the value was added; an empty or known value, a No, a refused list
// and a failed insert (logged) give false.
bool comReferenzdatenAddIfMissing(const QString& value, const QString& table, const QString& column,
                                  const QString& kind, bool noAsk);

// The value-list window of the professions, the document categories and the note templates
// ("Notiz-" + suffix), modal over the main window.
void comReferenzdatenEditBerufe();
void comReferenzdatenEditDokumenttypen();
void comReferenzdatenEditNotizvorlagen(const QString& suffix);
void comReferenzdatenShowOrtsverzeichnis();

// The refresh broadcasts after a value list or a place changed: every loaded window that
// offers updateRefDat or updatePLZ hears it; the others are skipped.
void comReferenzdatenNotifyUpdate(const QString& value);
void comReferenzdatenNotifyPLZUpdate(const QString& country, const QString& postalCode, const QString& town);

} // namespace kivra
