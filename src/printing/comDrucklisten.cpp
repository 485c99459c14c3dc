#include "printing/comDrucklisten.h"

namespace kivra {

void runDruckliste(QString&, qint32&, const QString&) {}

} // namespace kivra
