#pragma once

#include <QtGlobal>

namespace kivra {

// Named printer definitions (table PRINTDEF): list, choose, new, edit, delete, refresh.

// The list of printer definitions, to manage them.
void showPrinterDefListe();
// The list to choose one, the given key preselected; the chosen key, or what the list holds when
// closed otherwise (0 after "Abbrechen" or a deletion). Callers take only a result above 0.
qint32 selectPrinterDef(qint32 l_printdef);
void newPrinterDef();
void editPrinterDef(qint32 printdef);
// Deletes the definition, after the question when ask is true; print lists naming it print with
// the general settings from then on.
void deletePrinterDef(qint32 printdef, bool ask);
// The property dialog of one definition (0: a new one); an open list reloads when it was changed.
void showPrinterDefEigenschaften(qint32 l_printdef);
// Reloads the open list of printer definitions, if any; the key is not used.
void refreshPrinterDefListe(qint32 printdef = 0);

} // namespace kivra
