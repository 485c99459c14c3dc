#pragma once

#include "platform/dao/DaoTypes.h"

#include <QList>
#include <QString>

class QTableView;

namespace kivra {

// Prints the visible columns of the grid over a clone of the recordset: every row, or only
// the rows of the selection when one is given. The printer dialog comes first unless the
// general print settings print without it; a cancelled dialog prints nothing.
void printGridRecordset(const QString& title, QTableView* grid, const dao::RecordsetPtr& rs,
                        const QList<dao::Bookmark>* selection);

} // namespace kivra
