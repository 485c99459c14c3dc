#pragma once

#include <QList>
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

// ---- The place directory PLZORT (LAND, PLZ, ORT, VORWAHL) ----

// A place as the lookup, the pick and the place editor hand it out. IsValid: the place is
// complete and may be taken over; when false the caller changes nothing.
struct LandPLZOrt {
    QString Land;
    QString PLZ;
    QString Ort;
    QString Vorwahl;
    bool IsValid = false;
};

// Completes a place from the field just left ("LAND", "PLZ" or "ORT"); the other three texts
// are the sheet's country (in capitals), postal code and town. May open the place list to pick
// among the towns of one postal code.
LandPLZOrt comReferenzdatenLookupPlace(const QString& changed, const QString& land, const QString& plz,
                                       const QString& ort);
// The place list in select mode over the main window; country and postal code make their first
// place current. l_sSQL restricts the list: only the lookup passes one, callers pass "".
LandPLZOrt comReferenzdatenSelectPlace(const QString& l_Land, const QString& l_plz,
                                       const QString& l_sSQL = QString());
LandPLZOrt comReferenzdatenNewPlace();
bool comReferenzdatenEditPlace(const QString& land, const QString& plz, const QString& ort);
bool comReferenzdatenDeletePlace(const QString& land, const QString& plz, const QString& ort);
// The marked places of the place list: one question for all, deleted together or not at all, then
// one broadcast. False when the user declined or the deletion failed.
bool comReferenzdatenDeletePlaces(const QList<LandPLZOrt>& places);
LandPLZOrt comReferenzdatenShowPlaceProperties(const QString& l_Land, const QString& l_plz,
                                               const QString& l_ort);
bool comReferenzdatenPlaceExists(const QString& land, const QString& plz, const QString& ort);
// The postal-code length to allow for a country, at most maximum; 0 means no limit.
int comReferenzdatenGetPLZLength(const QString& country, int maximum);

} // namespace kivra
