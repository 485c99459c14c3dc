#pragma once

#include <QString>

namespace kivra {

// One access routine per program option: a negative argument reads, any other value writes;
// boolean options take 1 for on. Installation options live in the settings store, data options
// in table OPTIONEN of the current data folder.

// Program-wide flags the access routines keep current (set at start as well).
extern int placementFlags;
extern bool centreWindows;
extern bool listsMaximized;
extern bool autoBerufActive;
extern bool autoNotizActive;

int comOptStartWindow(int value);
double comOptScaleFactor(double factor);
int comOptFensterposition(int value);
bool comOptListenMaximieren(int value);
bool comOptReiterModern(int value);
bool comOptLogbuch(int value);
bool comOptFarbverlauf(int value);
QString comOptLandeskennzeichen(const QString& value);
QString comOptStandardwaehrung(const QString& value);
bool comOptFormatBLZ(int value);
bool comOptAutoReferenz(int index, int value);
QString comOptGetValue(const QString& tag, const QString& defaultValue);
void comOptSetValue(const QString& tag, const QString& value);
QString comOptReadValue(const QString& tag, const QString& defaultValue);
void comOptWriteValue(const QString& value, const QString& tag);
void comOptSetStdWert(const QString& value, const QString& key, const QString& field);

} // namespace kivra
