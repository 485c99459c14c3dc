#pragma once

#include <QString>

namespace kivra {

// Keeping the print lists (table DRUCKLISTEN): choosing one is selectDruckliste in
// comDrucklisten.h; these are the rest.

// The property dialog for a new list of the category.
void newDruckliste(const QString& category);
// The property dialog of a stored list, with the list's own category.
void editDruckliste(qint32 lstkey);
// The property dialog (lstkey 0: a new list); an open list dialog reloads when it was changed.
void showDrucklistenEigenschaften(qint32 lstkey, const QString& category);
// Deletes the list, after the question when ask is true; a failure is rolled back and shown.
void deleteDruckliste(qint32 lstkey, bool ask);
// Reloads the open print-list dialog, if any.
void refreshDrucklistenDialog();

} // namespace kivra
