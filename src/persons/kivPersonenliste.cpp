#include "persons/kivPersonenliste.h"

#include "common/comForms.h"

#include "shell/kivMain.h"

namespace kivra {

kivPersonenliste::kivPersonenliste(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("kivPersonenliste"));
    registerForm(this);
    setWindowTitle(QStringLiteral("Liste der Personen"));
    resize(pixelsFromTwips(9000), pixelsFromTwips(6000));
}

void showNewPersonenliste() {
    if (kivMain* main = mainForm()) main->showChildForm(new kivPersonenliste());
}

} // namespace kivra
