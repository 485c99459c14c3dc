#include "printing/comDruckvorschau.h"

namespace kivra {

comDruckvorschau::comDruckvorschau(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Druckvorschau"));
}

void comDruckvorschau::setCloseWithoutConfirm(bool bConfirm) {
    closeWithoutConfirm = bConfirm;
}

} // namespace kivra
