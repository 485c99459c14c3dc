#pragma once

#include <QList>
#include <QString>

namespace kivra {

void comReferenzdatenEditBerufe();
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
