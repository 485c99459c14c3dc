/*
 * Runs the list editor of one reference-data table modally, on a dialog that lives for one call.
 */
#include "shell/prgFunctions.h"

#include "common/comModal.h"
#include "refdata/comReferenzdatenListe.h"

namespace kivra {

void showReferenceList(const QString& table, const QString& field, const QString& kind, const QString& title,
                       const QString& sort, int maxLen, int maxLen2) {
    comReferenzdatenListe list;
    // A limit of 0 or below keeps the dialog's own value.
    if (maxLen > 0) list.MaxLen = maxLen;
    if (maxLen2 > 0) list.MaxLen2 = maxLen2;
    list.constructor(table, field, kind, title, sort);
    execModal(&list);
}

int importTable(const dao::DatabasePtr&, const QString&, const QString&, bool) {
    return 0;
}

} // namespace kivra
