#include "printing/comDrucklisten.h"

namespace kivra {

void runDruckliste(QString&, qint32&, const QString&) {}

qint32 selectDruckliste(QString&) {
    return 0;
}

} // namespace kivra
