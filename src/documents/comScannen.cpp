#include "documents/comScannen.h"

#include "common/comControls.h"
#include "common/comForms.h"

namespace kivra {

comScannen::comScannen(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("comScannen"));
    setWindowTitle(QStringLiteral("Scannen von Dokumenten"));
    registerForm(this);
    addCancelOnlyButton(this);
}

} // namespace kivra
