#pragma once

#include <QString>

namespace kivra {

// Writes one entry of the card index of data folders (section "KarteiListe"): name and folder,
// and colour and picture unless they are exactly "(leer)". Number "00" takes the first of
// "01" to "10" whose name or folder is blank. Returns the number written.
QString comKarteiSave(const QString& name, const QString& folder, const QString& colour,
                      const QString& picture, const QString& number);

} // namespace kivra
