#include "reports/comReport.h"

namespace kivra {

QString comReportCreate(const QString&, QList<TemplateVariable>&, qint32&, QString&) {
    return QString();
}

} // namespace kivra
