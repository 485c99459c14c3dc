#pragma once

namespace kivra {

// Fixes the German regional rules (decimal comma, dd.mm.yyyy) whatever the environment says and
// loads Qt's German texts, so standard buttons read "OK", "Abbrechen", "Ja", "Nein"; the C
// library keeps "." numbers, so numbers inside files never take the user's locale.
// Call once after the application object exists.
void installGermanEnvironment();

} // namespace kivra
