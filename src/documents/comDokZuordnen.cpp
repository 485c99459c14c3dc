#include "documents/comDokZuordnen.h"

#include "common/comControls.h"
#include "common/comForms.h"

#include <QPushButton>

namespace kivra {

comDokZuordnen::comDokZuordnen(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("comDokZuordnen"));
    setWindowTitle(QStringLiteral("Dokument zuordnen"));
    registerForm(this);
    cmdCancel = addCancelOnlyButton(this);
}

} // namespace kivra
