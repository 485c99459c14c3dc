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

} // namespace kivra
