/*
 * Gives a dialog its own edit session and ends that session before the base class finishes the
 * dialog, whatever the result.
 */
#include "binding/comPropertyDialog.h"

namespace kivra {

comPropertyDialog::comPropertyDialog(QWidget* parent, const QString& name, const QString& loadStep,
                                     const QString& kind, Qt::WindowFlags flags)
    : comDialogForm(parent, name, kind, flags), m_edit(name, loadStep) {}

void comPropertyDialog::done(int result) {
    m_edit.cancel();
    comDialogForm::done(result);
}

} // namespace kivra
