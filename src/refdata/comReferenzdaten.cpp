#include "refdata/comReferenzdaten.h"

#include "common/comHooks.h"

namespace kivra {

void comReferenzdatenEditBerufe() {}

void comReferenzdatenEditNotizvorlagen(const QString&) {}

void comReferenzdatenShowOrtsverzeichnis() {}

void comReferenzdatenNotifyUpdate(const QString& value) {
    callHook(hooks().notifyUpdateRefDat, "notifyUpdateRefDat", value);
}

void comReferenzdatenNotifyPLZUpdate(const QString& country, const QString& postalCode, const QString& town) {
    callHook(hooks().notifyUpdatePLZ, "notifyUpdatePLZ", country, postalCode, town);
}

// ---- The place directory ----

LandPLZOrt comReferenzdatenLookupPlace(const QString&, const QString& land, const QString& plz,
                                       const QString& ort) {
    return LandPLZOrt{land, plz, ort, QString(), false};
}

LandPLZOrt comReferenzdatenSelectPlace(const QString& l_Land, const QString& l_plz, const QString&) {
    return LandPLZOrt{l_Land, l_plz, QString(), QString(), false};
}

LandPLZOrt comReferenzdatenNewPlace() {
    return LandPLZOrt{};
}

bool comReferenzdatenEditPlace(const QString&, const QString&, const QString&) {
    return false;
}

bool comReferenzdatenDeletePlace(const QString&, const QString&, const QString&) {
    return false;
}

LandPLZOrt comReferenzdatenShowPlaceProperties(const QString&, const QString&, const QString&) {
    return LandPLZOrt{};
}

bool comReferenzdatenPlaceExists(const QString&, const QString&, const QString&) {
    return false;
}

int comReferenzdatenGetPLZLength(const QString&, int) {
    return 0;
}

} // namespace kivra
