#include "printing/comTDBGridPrinter.h"

namespace kivra {

void printGridRecordset(const QString&, QTableView*, const dao::RecordsetPtr&, const QList<dao::Bookmark>*) {}

} // namespace kivra
