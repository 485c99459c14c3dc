#include "refdata/comReferenzdaten.h"

#include "shell/prgGlobal.h"

namespace kivra {

void comReferenzdatenEditBerufe() {}

void comReferenzdatenEditNotizvorlagen(const QString&) {}

void comReferenzdatenShowOrtsverzeichnis() {}

void comReferenzdatenNotifyUpdate(const QString& value) {
    notifyUpdateRefDat(value);
}

void comReferenzdatenNotifyPLZUpdate(const QString& country, const QString& postalCode, const QString& town) {
    notifyUpdatePLZ(country, postalCode, town);
}

} // namespace kivra
