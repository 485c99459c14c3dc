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

} // namespace kivra
