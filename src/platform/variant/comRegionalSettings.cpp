/*
 * Holds one program-wide set of regional settings, handed out and replaced as whole copies.
 */
#include "platform/variant/comRegionalSettings.h"

namespace kivra {

namespace {
RegionalSettings& current() {
    // Built at the first call, so static initialisers elsewhere can already read it.
    static RegionalSettings settings;
    return settings;
}
} // namespace

RegionalSettings regionalSettings() {
    return current();
}

void setRegionalSettings(const RegionalSettings& settings) {
    current() = settings;
}

} // namespace kivra
