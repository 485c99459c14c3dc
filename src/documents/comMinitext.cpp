#include "documents/comMinitext.h"

#include "common/comControls.h"
#include "common/comFileHandling.h"
#include "common/comForms.h"
#include "common/comModal.h"

#include <QPushButton>

namespace kivra {

comMinitextDialog::comMinitextDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("comMinitextDialog"));
    setWindowTitle(QStringLiteral("Text"));
    registerForm(this);
    cmdCancel = addCancelOnlyButton(this);
}

bool openMinitext(const QString& filename) {
    comMinitextDialog dialog;
    dialog.filename = filename;
    dialog.sActions.clear();
    execModal(&dialog);
    return FileExists(filename);
}

} // namespace kivra
