#pragma once

#include <QString>

namespace kivra {

// The card index of data folders ("Kartei"): up to ten named data folders in the settings
// section "KarteiListe", entry NN ("01" to "10") with the values NN + "Kartei" (name), "Ordner"
// (folder), "Hintergrundfarbe" (RRGGBB or empty) and "Hintergrundbild" (logo, in placeholder
// form). An entry is in use when both its name and its folder are non-blank. Entry "01" is the
// standard entry the start routine writes.

constexpr int karteiMaxEntries = 10;

// Writes one entry: name and folder, and colour and picture unless they are exactly "(leer)"
// (an empty text empties them). Number "00" takes the first of "01" to "10" whose name or folder
// is blank. Returns the number written, or "" when a new entry finds every number in use (then
// nothing is written).
QString comKarteiSave(const QString& name, const QString& folder, const QString& colour,
                      const QString& picture, const QString& number);
// The detail dialog for a new entry; the folder of the saved entry, "" when cancelled. When the
// card index is full the user is told so and nothing is written. number gets the saved entry's.
QString comKarteiNew(QString* number = nullptr);
// The detail dialog for an existing entry; true when it was saved.
bool comKarteiEdit(const QString& number);
// The detail dialog of an entry ("00" a new one); the folder of the saved entry ending with a
// separator, "" when cancelled. saved gets the number the entry was saved under.
QString comKarteiShowDetails(const QString& number, QString* saved = nullptr);
// Removes the entry's name and folder; its colour and picture stay until the number is reused.
void comKarteiDelete(const QString& number);
// The list dialog; the folder of the chosen entry ending with a separator, "" when cancelled.
QString comKarteiSelect();

// The number as the settings name it ("01" ... "10").
QString karteiNumber(int index);
// The value NN + what ("Kartei", "Ordner", "Hintergrundfarbe", "Hintergrundbild") of an entry.
QString karteiValue(const QString& number, const QString& what);
// The first number whose entry is free, "" when all ten are in use.
QString karteiFreeNumber();
// The folder with a separator appended unless it ends with one; an empty text stays empty.
QString karteiFolderWithSeparator(const QString& folder);
// The name a folder's entry gets when the user gives none: the folder's last part.
QString karteiNameOfFolder(const QString& folder);
// Whether any entry is in use. The start lists every folder whose database it opened, so a card
// index without one tells that no database was ever opened here.
bool karteiHasEntries();
// The number of the first entry in use whose folder is the folder (written with or without a
// trailing separator, with "\" or "/", or another name of the same folder on the disk); "" when
// no entry names it.
QString karteiEntryOf(const QString& folder);

// Every data folder the user opened or made stays in the card index: a folder that no entry
// names yet becomes a new entry named after its last part; one that an entry names already is
// left as it is. With standard, the folder the program starts with, entry "01" is the standard
// entry: while it names that folder or is free it is written as "Standard" with the folder (its
// colour and picture kept), but an entry "01" naming another folder is never overwritten. Returns
// the number of the entry that names the folder; "" when the card index is full (nothing written).
QString comKarteiKeepFolder(const QString& folder, bool standard);
// The start folder chosen by the user: entry "01" becomes "Standard" with the folder, its colour
// and picture kept. The folder entry "01" named before stays listed, as a new entry, unless
// another entry names it too or the card index is full.
void comKarteiSetStandard(const QString& folder);

} // namespace kivra
