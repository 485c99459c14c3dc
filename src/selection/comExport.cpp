#include "selection/comExport.h"

#include "common/comLogFile.h"

namespace kivra {

void comExportDoExport(const dao::RecordsetPtr&, const QList<dao::Bookmark>*, const QString& name) {
    writeLog(QStringLiteral("comExportDoExport: ") + name);
}

void comExportFromDefinition() {}

} // namespace kivra
