#pragma once

#include <QString>

namespace kivra {

void comReferenzdatenEditBerufe();
void comReferenzdatenEditNotizvorlagen(const QString& suffix);
void comReferenzdatenShowOrtsverzeichnis();

// The refresh broadcasts after a value list or a place changed: every loaded window that
// offers updateRefDat or updatePLZ hears it; the others are skipped.
void comReferenzdatenNotifyUpdate(const QString& value);
void comReferenzdatenNotifyPLZUpdate(const QString& country, const QString& postalCode, const QString& town);

} // namespace kivra
