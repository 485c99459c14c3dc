#include "persons/kivPersonenliste.h"

#include "common/comForms.h"
#include "common/comHooks.h"
#include "common/comModal.h"

namespace kivra {

kivPersonenliste::kivPersonenliste(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("kivPersonenliste"));
    registerForm(this);
    setWindowTitle(QStringLiteral("Liste der Personen"));
    resize(pixelsFromTwips(9000), pixelsFromTwips(6000));
}

void showNewPersonenliste() {
    // Only a main window takes the list; without one none is made.
    if (!mainWindow()) return;
    if (!hooks().showChildForm) {
        traceUnfilledHook("showChildForm");
        return;
    }
    hooks().showChildForm(new kivPersonenliste());
}

} // namespace kivra
